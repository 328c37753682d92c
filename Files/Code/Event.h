// Object events: the handlers objects and timelines hold, finding the
// handler for an instance through the parent chain, performing events, and
// the display names of events.
//
// The event context names the innermost event being performed; the
// runtime-error report and the event built-ins read it. Every perform
// saves it before a handler runs and restores it after, whether the
// handler finished normally or after a reported error.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Object/Object_Class.h"
#include "Support/RunSwitches.h"

class CDataImage;
class CInstance;

// Event type numbers.
constexpr int32_t EVENT_CREATE = 0;
constexpr int32_t EVENT_DESTROY = 1;
constexpr int32_t EVENT_ALARM = 2;
constexpr int32_t EVENT_STEP = 3;
constexpr int32_t EVENT_COLLISION = 4;
constexpr int32_t EVENT_KEYBOARD = 5;
constexpr int32_t EVENT_MOUSE = 6;
constexpr int32_t EVENT_OTHER = 7;
constexpr int32_t EVENT_DRAW = 8;
constexpr int32_t EVENT_KEY_PRESS = 9;
constexpr int32_t EVENT_KEY_RELEASE = 10;
constexpr int32_t EVENT_CLEAN_UP = 12;
constexpr int32_t EVENT_PRE_CREATE = 14;
// The type a timeline moment runs as; its subtype is the moment's step.
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;
// Other-event subtypes from here up are asynchronous events.
constexpr int32_t EVENT_OTHER_FIRST_ASYNC = 60;

// The innermost event being performed: object index (a timeline moment: the
// timeline index), type and subtype. Saved before a handler runs and
// restored after it, as one record; -1 while no event runs.
struct SEventContext {
    int32_t object;
    int32_t type;
    int32_t subtype;
};
extern SEventContext Event_Context;
// The context's fields by the names the rest of the engine reads and
// writes; bound once, they compile to the fields themselves.
inline int32_t& Event_CurrentObject = Event_Context.object;
inline int32_t& Event_CurrentType = Event_Context.type;
inline int32_t& Event_CurrentSubtype = Event_Context.subtype;
// The current action index that the error report shows plus one (built-in
// variable event_action). Nothing in this runner changes it from 0.
extern int32_t Event_CurrentAction;

// Handlers being performed, nested; timeline moments do not count.
extern int32_t Event_Depth;
// The deepest nesting of performs: the next one is refused and reported.
constexpr int32_t kEventDepthLimit = 32;

// ------------------------------------------------------------- handlers ---

// One event handler of an object or a timeline moment: the code it runs.
class CEvent {
public:
    CEvent() = default;
    // Deletes the code.
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Reads the handler's action list at file offset `record` of the data
    // image: {u32 action count, u32 file offsets of the action records},
    // the code index being the i32 at offset 32 of the first action. The
    // handler gets a new code entry for that index, replacing the one it
    // had; a list without actions leaves it without code. The entry is
    // made in codeSpace when given (sizeof(CCode) bytes inside the
    // handler's own block, holding no live entry once the old one is
    // gone), else in a block of its own. False, with the
    // handler unchanged, when a record does not lie inside the image (the
    // image records the failure).
    bool LoadFromChunk(CDataImage& image, uint32_t record, void* codeSpace = nullptr);
    // Loaded code needs no compiling.
    bool Compile() { return true; }
    // Runs the code for self and other into a scratch result, with the
    // actions' relative flag cleared for its duration.
    void Execute(CInstance* self, CInstance* other);

    // Null is ignored.
    static void Delete(CEvent* event);

    // Owned. Replaced only after Object_EventGeneration moves: resolvers
    // keep the function it calls.
    CCode* code = nullptr;
};

// Called when an object's events are cleared; handlers keep nothing that
// needs it.
inline void Event_ClearHook(CEvent*) {}

// ------------------------------------------------------------- dispatch ---

// The handler of the object for the event, inherited as
// CObject::GetEventInherited finds it; holder (may be null) receives the
// index of the object that has it, -1 with none. Null for an object index
// that names no object.
CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* holder);

// Whether an event may run while a room change is pending: only Create,
// Destroy, Alarm, Other and Pre-Create, and only for a persistent instance
// or in a persistent room. Clean Up is not subject to the rule.
bool Event_AllowedDuringRoomChange(int32_t type, bool selfPersistent, bool roomPersistent);

// Performs the event of the object (self's own, an ancestor's, or another
// object's) for self and other:
//   - while a room change is pending, only as Event_AllowedDuringRoomChange
//     lets it;
//   - a Clean Up event not while a code error is pending;
//   - nothing without a handler;
//   - at kEventDepthLimit nested performs the handler does not run and
//     "PerformEvent recursion depth failure - check for infinite loops,
//     check objects for parenting" is reported as a fatal runtime error.
// The event context is (the object that has the handler, type, subtype)
// while the handler runs.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);

// PerformEvent with the instance as self and its own object; nothing for a
// null instance or for an object that is not an instance (the global object
// or a method's this object carried as self).
void Event_Perform(CInstance* instance, CInstance* other, int32_t type, int32_t subtype);

// PerformEvent without the room-change and Clean Up rules (asynchronous and
// network events).
void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);

// The handlers of one event for the instances of one walk, each object's
// looked up once. An object's answer is kept until Object_EventGeneration
// moves (Object/Object_Class.h), so it is always the one Event_Find gives,
// also after a handler of the walk changed parents or handlers. With a type
// outside 0 to 14 or a negative subtype nothing is kept, so every look-up
// still reports.
class CEventResolver {
public:
    CEventResolver(int32_t type, int32_t subtype);
    // Slots are chosen by object index; an index is kept with its answer.
    // A handler's code changes only with the generation, so the function
    // kept with it stays the one its code calls.
    struct SEntry {
        int32_t objectIndex;
        int32_t holder;
        CEvent* event;
        // Code_CompiledFunctionOf the handler's code, which a perform may
        // call straight; null without one, and for Clean Up, whose rule
        // reads the pending code error on every call.
        TCompiledCodeFunction function;
    };

    // Event_Find(objectIndex, type, subtype, holder).
    CEvent* Find(int32_t objectIndex, int32_t* holder)
    {
        const SEntry* entry = Kept(objectIndex);
        if (entry == nullptr) return FindAgain(objectIndex, holder);
        *holder = entry->holder;
        return entry->event;
    }
    // The answer kept for the object, still the one Event_Find gives; null
    // when it has to be looked up again. A resolver that keeps nothing has
    // only empty slots, whose answer is right for the index they name.
    const SEntry* Kept(int32_t objectIndex) const
    {
        const SEntry& entry = m_entries[uint32_t(objectIndex) % kSlots];
        if (m_generation != Object_EventGeneration || entry.objectIndex != objectIndex) return nullptr;
        return &entry;
    }
    int32_t Type() const { return m_type; }
    int32_t Subtype() const { return m_subtype; }

private:
    static constexpr int32_t kSlots = 16;

    void Forget();
    // Event_Find, keeping the answer when it may be kept.
    CEvent* FindAgain(int32_t objectIndex, int32_t* holder);

    int32_t m_type;
    int32_t m_subtype;
    bool m_keep;
    uint32_t m_generation = 0;
    SEntry m_entries[kSlots];
};

// Event_Perform(instance, other, resolver's type, resolver's subtype), the
// handler found through the resolver; nothing for what Event_Perform skips.
void Event_PerformResolved(CEventResolver* resolver, CInstance* instance, CInstance* other);

// Event_PerformResolved on one instance after another, as a walk over
// instances performs them. Where handlers in a row run their kept
// functions straight, the perform's state (the depth, the actions'
// relative flag saved, the context) is entered once for the row and left
// after it: each handler still starts with its own context, the flag clear
// and the depth one deeper, and nothing runs between two handlers of a
// walk that could see the difference. Any other perform leaves the row
// first, and so does the end of the run.
class CEventPerformRun {
public:
    explicit CEventPerformRun(CEventResolver* resolver) : m_resolver(resolver) {}
    ~CEventPerformRun() { Leave(); }
    CEventPerformRun(const CEventPerformRun&) = delete;
    CEventPerformRun& operator=(const CEventPerformRun&) = delete;

    // Event_PerformResolved(resolver, self, other); self is not null.
    void Perform(CInstance* self, CInstance* other);
    // The same, where objectIndex is self's object index. The common case,
    // inline for the walks: no room change pending, depth to spare, and a
    // function kept with the handler, run straight. All else takes the
    // whole perform, whose steps give the same answers.
    void PerformOf(int32_t objectIndex, CInstance* self, CInstance* other)
    {
        const CEventResolver::SEntry* kept = m_resolver->Kept(objectIndex);
        if (kept != nullptr && kept->event == nullptr) return;
        if (kept == nullptr || kept->function == nullptr || Run_PendingRoom != kRoomChangeNone ||
            (!m_entered && Event_Depth >= kEventDepthLimit)) {
            PerformFully(self, other);
            return;
        }
        Enter(kept->holder);
        ActionRelative = false;
        Code_ErrorPending = false;  // as Code_Execute clears it
        kept->function(self, other);
    }

private:
    // Leaves the row and performs step by step.
    void PerformFully(CInstance* self, CInstance* other);
    // The same steps as a single perform's scopes, split at the row's ends.
    void Enter(int32_t holder)
    {
        if (!m_entered) {
            m_savedContext = Event_Context;
            m_savedRelative = ActionRelative;
            ++Event_Depth;
            m_entered = true;
        }
        Event_Context = SEventContext{holder, m_resolver->Type(), m_resolver->Subtype()};
    }
    void Leave();

    CEventResolver* m_resolver;
    bool m_entered = false;
    bool m_savedRelative = false;
    SEventContext m_savedContext = {-1, -1, -1};
};

// Performs the event on every instance of the running room that is neither
// destroyed nor deactivated, as self and other, walking the active list
// from its head; instances inserted later in the list during the walk are
// included. Nothing while a room change is pending or without a room.
void Event_PerformAll(int32_t type, int32_t subtype);

// Runs moment `moment` of the timeline for self and other, with the event
// context (timeline, EVENT_TIMELINE_MOMENT, the moment's step). Nothing
// while a room change is pending, for a timeline or moment that does not
// exist, or a moment without a handler.
void Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// ---------------------------------------------------------------- names ---

// Long description of an event for error texts ("Create Event", "Alarm
// Event for alarm 3", "Keyboard Event for <Left> Key", ...); a collision
// names the other object. The text lives in one buffer that the next call
// overwrites.
const char* Event_GetDescription(int32_t type, int32_t subtype);

// Names used in the descriptions; "<unknown>" outside their tables. The key
// name of a formatted code lives in one buffer that the next call
// overwrites.
const char* Event_GetKeyName(int32_t keyCode);
const char* Event_GetMouseEventName(int32_t subtype);
const char* Event_GetOtherEventName(int32_t subtype);
const char* Event_GetAsyncEventName(int32_t subtype);

// Short name of an event ("Create", "Alarm 3", "BeginStep", "press <Left>",
// the other object's name for a collision, ...); "<Unknown Event>" for any
// other type. Formatted names live in one buffer that the next call
// overwrites.
const char* Event_GetShortName(int32_t type, int32_t subtype);
// "Begin" for 1, "End" for 2, the empty text for any other step kind.
const char* Event_GetStepKindName(int32_t kind);
