// The game's units as functions, each named as its unit. Scripts take the
// five-argument script form and answer their result; events and creation
// code take (self, other). Every unit keeps a CGameUnitFrame on its own
// stack for its whole run, so a runtime error shows the chain of units.
#pragma once

#include <cstdint>

#include "Code/StackTrace.h"
#include "game/GameLink.h"
#include "game/GameUnitNames.h"

class CInstance;
struct ScriptValue;

// Pushes the unit's stack-trace frame; its end pops it on every exit.
class CGameUnitFrame {
public:
    explicit CGameUnitFrame(const char* unitName) : m_frame{Game_StackTraceHead, unitName, 0}
    {
        Game_StackTraceHead = &m_frame;
    }
    ~CGameUnitFrame() { Game_StackTraceHead = m_frame.previous; }
    CGameUnitFrame(const CGameUnitFrame&) = delete;
    CGameUnitFrame& operator=(const CGameUnitFrame&) = delete;

    // The source line of the statement about to run.
    void Statement(int32_t line) { m_frame.statement = line; }

private:
    SStackTraceFrame m_frame;
};

#define GAME_SCRIPT(script)                                                                                \
    ScriptValue* GAME_SCRIPT_FUNCTION(script)(CInstance* self, CInstance* other, ScriptValue* result, \
                                              int32_t argumentCount, ScriptValue** arguments);
#define GAME_EVENT(object, index, Event, subtype) \
    void GAME_EVENT_FUNCTION(object, Event, subtype)(CInstance* self, CInstance* other);
#define GAME_ROOM(room, index) void GAME_ROOM_FUNCTION(room)(CInstance* self, CInstance* other);
#define GAME_INSTANCE(room, index, number) \
    void GAME_INSTANCE_FUNCTION(room, number)(CInstance* self, CInstance* other);
#include "game/GameUnitRows.h"
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM
#undef GAME_INSTANCE
