#include "game/GameUnits.h"

#include <cstring>

#include "game/GameUnitNames.h"

namespace {

constexpr size_t kScriptPrefixLength = sizeof GAME_SCRIPT_NAME() - 1;

#define GAME_SCRIPT(script) +1
#define GAME_EVENT(object, index, Event, subtype) +1
#define GAME_ROOM(room, index) +1
#define GAME_INSTANCE(room, index, number) +1
constexpr int32_t kRowCount = 0
#include "game/GameUnitRows.h"
    ;
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM
#undef GAME_INSTANCE
// A missing row would leave a zero-filled entry at the end of the table.
static_assert(kRowCount == kGameUnitCount, "one row per unit");

bool IsScript(int32_t code)
{
    return code >= 0 && code < kGameUnitCount && kGameUnits[code].kind == kGameUnitScript;
}

// The first row of the kind whose owner and numbers match; -1 for none.
int32_t FindRow(int32_t kind, int32_t owner, int32_t eventType, int32_t subtype, int32_t instance)
{
    for (int32_t i = 0; i < kGameUnitCount; ++i) {
        const SGameUnit& unit = kGameUnits[i];
        if (unit.kind == kind && unit.owner == owner && unit.eventType == eventType && unit.subtype == subtype &&
            unit.instance == instance)
            return i;
    }
    return -1;
}

} // namespace

#define GAME_SCRIPT(script) {GAME_SCRIPT_NAME(script), kGameUnitScript, -1, 0, 0, 0},
#define GAME_EVENT(object, index, Event, subtype) \
    {GAME_EVENT_NAME(object, Event, subtype), kGameUnitObjectEvent, index, kGameEvent##Event, subtype, 0},
#define GAME_ROOM(room, index) {GAME_ROOM_NAME(room), kGameUnitRoomCreation, index, 0, 0, 0},
#define GAME_INSTANCE(room, index, number) \
    {GAME_INSTANCE_NAME(room, number), kGameUnitInstanceCreation, index, 0, 0, number},
const SGameUnit kGameUnits[kGameUnitCount] = {
#include "game/GameUnitRows.h"
};
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM
#undef GAME_INSTANCE

int32_t GameUnit_ObjectEvent(int32_t object, int32_t eventType, int32_t subtype)
{
    return FindRow(kGameUnitObjectEvent, object, eventType, subtype, 0);
}

int32_t GameUnit_RoomCreation(int32_t room)
{
    return FindRow(kGameUnitRoomCreation, room, 0, 0, 0);
}

int32_t GameUnit_InstanceCreation(int32_t instance)
{
    // Instance code rows carry their room as owner; the number alone names
    // the placed instance.
    for (int32_t i = 0; i < kGameUnitCount; ++i)
        if (kGameUnits[i].kind == kGameUnitInstanceCreation && kGameUnits[i].instance == instance) return i;
    return -1;
}

int32_t GameUnit_Script(const char* name)
{
    if (name == nullptr) return -1;
    // The scripts are the table's first rows.
    for (int32_t i = 0; IsScript(i); ++i)
        if (strcmp(GameUnit_ScriptName(i), name) == 0) return i;
    return -1;
}

const char* GameUnit_ScriptName(int32_t code)
{
    return IsScript(code) ? kGameUnits[code].name + kScriptPrefixLength : nullptr;
}
