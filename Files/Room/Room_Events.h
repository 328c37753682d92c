// Performing object events: finding an instance's handler through the
// parent chain, the rules that hold a perform back (a pending room change,
// a pending code error, the depth limit), the resolvers and runs through
// which the frame's walks perform one event on many instances, and
// timeline moments. The event types and the current event are
// Code/Event.h's.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Support/RunSwitches.h"

class CInstance;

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
// moves (Code/Event.h), so it is always the one Event_Find gives,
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
