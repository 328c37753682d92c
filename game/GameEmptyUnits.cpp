// The units whose logic the game does not have yet: each keeps its frame
// for its run and does nothing else; a script answers the real 0. A unit
// marked in GameBuiltUnits.h is written elsewhere and gets no body here.
#include "Base/ScriptValue.h"
#include "game/GameBuiltUnits.h"
#include "game/GameUnitFunctions.h"

// GAME_UNLESS_BUILT(function) is GAME_KEEP, or GAME_DROP when the function
// is marked: the mark's "~," shifts GAME_DROP into the second place.
#define GAME_SECOND(first, second, ...) second
#define GAME_PICK(...) GAME_SECOND(__VA_ARGS__)
#define GAME_PASTE(a, b) a##b
#define GAME_MARK(function) GAME_PASTE(GAME_BUILT_, function)
#define GAME_UNLESS_BUILT(function) GAME_PICK(GAME_MARK(function) GAME_DROP, GAME_KEEP, ~)
#define GAME_KEEP(make, ...) make(__VA_ARGS__)
#define GAME_DROP(make, ...)

#define GAME_EMPTY_SCRIPT(script)                                                                     \
    ScriptValue* GAME_SCRIPT_FUNCTION(script)(CInstance*, CInstance*, ScriptValue* result, int32_t, \
                                              ScriptValue**)                                          \
    {                                                                                                 \
        CGameUnitFrame frame(GAME_SCRIPT_NAME(script));                                               \
        if (result != nullptr) *result = ScriptValue::FromReal(0);                                    \
        return result;                                                                                \
    }
#define GAME_EMPTY_EVENT(object, Event, subtype)                                    \
    void GAME_EVENT_FUNCTION(object, Event, subtype)(CInstance*, CInstance*)        \
    {                                                                               \
        CGameUnitFrame frame(GAME_EVENT_NAME(object, Event, subtype));              \
    }
#define GAME_EMPTY_ROOM(room)                                   \
    void GAME_ROOM_FUNCTION(room)(CInstance*, CInstance*)       \
    {                                                           \
        CGameUnitFrame frame(GAME_ROOM_NAME(room));             \
    }
#define GAME_EMPTY_INSTANCE(room, number)                               \
    void GAME_INSTANCE_FUNCTION(room, number)(CInstance*, CInstance*)   \
    {                                                                   \
        CGameUnitFrame frame(GAME_INSTANCE_NAME(room, number));         \
    }

#define GAME_SCRIPT(script) GAME_UNLESS_BUILT(GAME_SCRIPT_FUNCTION(script))(GAME_EMPTY_SCRIPT, script)
#define GAME_EVENT(object, index, Event, subtype) \
    GAME_UNLESS_BUILT(GAME_EVENT_FUNCTION(object, Event, subtype))(GAME_EMPTY_EVENT, object, Event, subtype)
#define GAME_ROOM(room, index) GAME_UNLESS_BUILT(GAME_ROOM_FUNCTION(room))(GAME_EMPTY_ROOM, room)
#define GAME_INSTANCE(room, index, number) \
    GAME_UNLESS_BUILT(GAME_INSTANCE_FUNCTION(room, number))(GAME_EMPTY_INSTANCE, room, number)
#include "game/GameUnitRows.h"
