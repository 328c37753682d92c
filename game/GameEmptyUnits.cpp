// The units whose logic the game does not have yet: each keeps its frame
// for its run and does nothing else; a script answers the real 0.
#include "Base/ScriptValue.h"
#include "game/GameUnitFunctions.h"

#define GAME_SCRIPT(script)                                                                           \
    ScriptValue* GAME_SCRIPT_FUNCTION(script)(CInstance*, CInstance*, ScriptValue* result, int32_t, \
                                              ScriptValue**)                                          \
    {                                                                                                 \
        CGameUnitFrame frame(GAME_SCRIPT_NAME(script));                                               \
        if (result != nullptr) *result = ScriptValue::FromReal(0);                                    \
        return result;                                                                                \
    }
#define GAME_EVENT(object, index, Event, subtype)                                   \
    void GAME_EVENT_FUNCTION(object, Event, subtype)(CInstance*, CInstance*)        \
    {                                                                               \
        CGameUnitFrame frame(GAME_EVENT_NAME(object, Event, subtype));              \
    }
#define GAME_ROOM(room, index)                                  \
    void GAME_ROOM_FUNCTION(room)(CInstance*, CInstance*)       \
    {                                                           \
        CGameUnitFrame frame(GAME_ROOM_NAME(room));             \
    }
#define GAME_INSTANCE(room, index, number)                              \
    void GAME_INSTANCE_FUNCTION(room, number)(CInstance*, CInstance*)   \
    {                                                                   \
        CGameUnitFrame frame(GAME_INSTANCE_NAME(room, number));         \
    }
#include "game/GameUnitRows.h"
