// Performing object events: finding handlers through the parent chain,
// and running them with the depth guard and the room-change rule.
#include "Room/Room_Events.h"

#include "Animation/SkeletonHooks.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Script_Main.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Hooks.h"
#include "Room/Room_State.h"
#include "Support/RoomSpeed.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

constexpr const char* kRecursionMessage =
    "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";

// Event types that still run while a room change is pending, by type.
constexpr bool kRunsDuringRoomChange[kObjectEventTypeCount] = {
    true,   // Create
    true,   // Destroy
    true,   // Alarm
    false,  // Step
    false,  // Collision
    false,  // Keyboard
    false,  // Mouse
    true,   // Other
    false,  // Draw
    false,  // Key Press
    false,  // Key Release
    false,  // 11
    false,  // Clean Up (exempt from the rule)
    false,  // 13
    true,   // Pre-Create
};

// During a room change only persistent instances, or any instance of a
// persistent room, still receive events.
bool CurrentRoomIsPersistent()
{
    return Run_CurrentRoom != nullptr && Run_CurrentRoom->persistent;
}

// Saves the event context and sets it for one handler; the destructor puts
// it back, also when the handler is left early.
class CEventContextScope {
public:
    explicit CEventContextScope(const SEventContext& context) : m_saved(Event_Context) { Event_Context = context; }
    ~CEventContextScope() { Event_Context = m_saved; }
    CEventContextScope(const CEventContextScope&) = delete;
    CEventContextScope& operator=(const CEventContextScope&) = delete;

private:
    SEventContext m_saved;
};

// One nested perform: the depth counted and the context set while its
// handler runs.
class CPerformScope {
public:
    explicit CPerformScope(const SEventContext& context) : m_context(context) { ++Event_Depth; }
    ~CPerformScope() { --Event_Depth; }
    CPerformScope(const CPerformScope&) = delete;
    CPerformScope& operator=(const CPerformScope&) = delete;

private:
    CEventContextScope m_context;
};

// Steps 1 and 2 of a perform: the room-change rule and the Clean Up rule.
// Self may be the global object or a method's this object, carried typed as
// an instance: only a checked instance has a persistent flag to read.
bool PerformAllowed(CInstance* self, int32_t type)
{
    if (Run_PendingRoom != kRoomChangeNone) {
        const CInstance* instance = ZQGetInstance(self);
        const bool selfPersistent = instance != nullptr && instance->persistent;
        if (!Event_AllowedDuringRoomChange(type, selfPersistent, CurrentRoomIsPersistent())) return false;
    }
    return type != EVENT_CLEAN_UP || !Code_ErrorPending;
}

// Steps 4 and 5 of a perform, once the handler is found: guard the depth,
// run it in its context.
void RunFoundHandler(CEvent* event, int32_t holder, CInstance* self, CInstance* other, int32_t type,
                     int32_t subtype)
{
    if (event == nullptr) return;
    if (Event_Depth >= kEventDepthLimit) {
        Error_ShowRuntime(kRecursionMessage, true);
        return;
    }
    CPerformScope perform(SEventContext{holder, type, subtype});
    event->Execute(self, other);
}

// Steps 3 to 5: find the handler, then run it.
void RunHandler(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    int32_t holder = -1;
    CEvent* event = Event_Find(objectIndex, type, subtype, &holder);
    RunFoundHandler(event, holder, self, other, type, subtype);
}

// Event_PerformResolved step by step: the rules, the look-up, the depth
// guard and Code_Execute.
[[gnu::noinline]] void PerformResolvedFully(CEventResolver* resolver, CInstance* instance, CInstance* other)
{
    const int32_t type = resolver->Type();
    if (!PerformAllowed(instance, type)) return;
    int32_t holder = -1;
    CEvent* event = resolver->Find(instance->object_index, &holder);
    RunFoundHandler(event, holder, instance, other, type, resolver->Subtype());
}

}  // namespace

// ============================================================= dispatch ===

CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* holder)
{
    if (holder != nullptr) *holder = -1;
    CObject* object = Object_Get(objectIndex);
    return object != nullptr ? object->GetEventInherited(type, subtype, holder) : nullptr;
}

bool Event_AllowedDuringRoomChange(int32_t type, bool selfPersistent, bool roomPersistent)
{
    if (type == EVENT_CLEAN_UP) return true;
    if (!selfPersistent && !roomPersistent) return false;
    return uint32_t(type) < uint32_t(kObjectEventTypeCount) && kRunsDuringRoomChange[type];
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (PerformAllowed(self, type)) RunHandler(self, other, objectIndex, type, subtype);
}

// Code that runs on the global object or a method's this object has no
// object of its own, so it performs nothing on itself.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    CInstance* instance = ZQGetInstance(self);
    if (instance != nullptr) PerformEvent(instance, other, instance->object_index, type, subtype);
}

void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    RunHandler(self, other, objectIndex, type, subtype);
}

CEventResolver::CEventResolver(int32_t type, int32_t subtype)
    : m_type(type), m_subtype(subtype), m_keep(uint32_t(type) < uint32_t(kObjectEventTypeCount) && subtype >= 0)
{
    Forget();
}

// An empty slot names an index below every object's: its answer, no
// handler, is already the right one.
void CEventResolver::Forget()
{
    m_generation = Object_EventGeneration;
    for (SEntry& entry : m_entries) entry = SEntry{INT32_MIN, -1, nullptr, nullptr};
}

CEvent* CEventResolver::FindAgain(int32_t objectIndex, int32_t* holder)
{
    if (!m_keep) return Event_Find(objectIndex, m_type, m_subtype, holder);
    if (m_generation != Object_EventGeneration) Forget();
    SEntry& entry = m_entries[uint32_t(objectIndex) % kSlots];
    entry.event = Event_Find(objectIndex, m_type, m_subtype, &entry.holder);
    const bool direct = entry.event != nullptr && m_type != EVENT_CLEAN_UP;
    entry.function = direct ? Code_CompiledFunctionOf(entry.event->code) : nullptr;
    entry.objectIndex = objectIndex;
    *holder = entry.holder;
    return entry.event;
}

void CEventPerformRun::Perform(CInstance* self, CInstance* other)
{
    PerformOf(self->object_index, self, other);
}

void CEventPerformRun::PerformFully(CInstance* self, CInstance* other)
{
    Leave();
    PerformResolvedFully(m_resolver, self, other);
}

void CEventPerformRun::Leave()
{
    if (!m_entered) return;
    m_entered = false;
    ActionRelative = m_savedRelative;
    --Event_Depth;
    Event_Context = m_savedContext;
}

void Event_PerformResolved(CEventResolver* resolver, CInstance* self, CInstance* other)
{
    CInstance* instance = ZQGetInstance(self);
    if (instance == nullptr) return;
    CEventPerformRun run(resolver);
    run.Perform(instance, other);
}

void Event_PerformAll(int32_t type, int32_t subtype)
{
    if (Run_PendingRoom != kRoomChangeNone || Run_CurrentRoom == nullptr) return;
    CEventResolver resolver(type, subtype);
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->listNext;
        if (!instance->marked && !instance->deactivated) Event_PerformResolved(&resolver, instance, instance);
        instance = next;
    }
}

void Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    if (Run_PendingRoom != kRoomChangeNone) return;
    CTimeLine* line = TimeLine_Get(timeline);
    if (line == nullptr) return;
    if (line->GetEntryCount(moment) <= 0) return;
    CEventContextScope context(SEventContext{timeline, EVENT_TIMELINE_MOMENT, line->GetTime(moment)});
    // A moment runs its entries in the order they were added: the loaded
    // handler first, then scripts added at run time. Code may add entries
    // or delete the timeline while it runs, so the timeline is looked up
    // again for every entry.
    for (int32_t i = 0; (line = TimeLine_Get(timeline)) != nullptr && i < line->GetEntryCount(moment); ++i) {
        const TimeLineEntry entry = line->GetEntries(moment)[i];
        if (entry.event != nullptr) {
            if (entry.event->code != nullptr) entry.event->Execute(self, other);
        } else {
            ScriptValue result;
            Script_Perform(entry.script, self, other, 0, &result, nullptr);
        }
    }
}

namespace {

CInstance* SkeletonDrawInstance()
{
    return CurrentDrawInstance;
}

void PerformSkeletonEvent(CInstance* instance, int32_t subtype)
{
    Event_Perform(instance, instance, EVENT_OTHER, subtype);
}

bool CurrentRoomSpeed(int32_t* speed)
{
    if (Run_CurrentRoom == nullptr) return false;
    *speed = Run_CurrentRoom->speed;
    return true;
}

}  // namespace

void Room_InstallHandlers()
{
    Skeleton_SetEventHandler({SkeletonDrawInstance, PerformSkeletonEvent});
    FrameClock_SetRoomSpeedReader(CurrentRoomSpeed);
}
