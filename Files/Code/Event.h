// Object events, the types: event numbers, the handlers objects and
// timelines hold, the event being performed, and the display names of
// events. Finding a handler for an instance and performing it is the
// world's (Room/Room_Events.h), since a perform reads the room and the
// object tables.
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

// Moves on every change that can change what CObject::GetEventInherited
// answers: a definition made, cleared, loaded or deleted, a parent set, a
// handler slot made, loaded or deleted, a handler loaded or deleted. Code
// changes handlers and parents only through those members, so an answer
// found under an unchanged value still holds (CEventResolver,
// Room/Room_Events.h). It lives with the handlers, which move it
// themselves.
extern uint32_t Object_EventGeneration;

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
