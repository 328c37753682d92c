// The game's units of compiled code: one row per unit, in code-entry order
// (row i is code entry i and link-table entry i). The one table both the
// game library (the link record's function table) and the data-file
// builder (code indices of objects, rooms and placed instances) read.
//
// Order: the 73 scripts by name (byte order); the object events by object
// index, then event type, then subtype; room creation code by room index;
// placed-instance creation code by the instance's number. The rows are
// written once, in game/GameUnitRows.h, which also makes the units'
// functions and the link record's function table.
//
// Includes nothing of the engine: the builder links no engine code.
#pragma once

#include <cstdint>

enum EGameUnitKind : int32_t {
    kGameUnitScript = 0,
    kGameUnitObjectEvent = 1,
    kGameUnitRoomCreation = 2,
    kGameUnitInstanceCreation = 3,
};

// The event numbers of the unit names' event words.
enum EGameEventType : int32_t {
    kGameEventCreate = 0,
    kGameEventDestroy = 1,
    kGameEventAlarm = 2,
    kGameEventStep = 3,
    kGameEventCollision = 4,
    kGameEventMouse = 6,
    kGameEventOther = 7,
    kGameEventDraw = 8,
};

struct SGameUnit {
    const char* name;  // "lcl_Script_scr_pause", "lcl_Object_obj_globe_Other_2", ...
    int32_t kind;
    // The object index (events), the room index (room and instance code),
    // -1 for scripts.
    int32_t owner;
    // Event type and subtype (events only; 0 otherwise).
    int32_t eventType;
    int32_t subtype;
    // The placed instance's number in the name (instance code only; 0
    // otherwise): its id is 100000 + number.
    int32_t instance;
};

constexpr int32_t kGameUnitCount = 307;
extern const SGameUnit kGameUnits[kGameUnitCount];

// Code indices; -1 when the game has no such unit. Instance code is found
// by the placed instance's number (282-301), not by its id.
int32_t GameUnit_ObjectEvent(int32_t object, int32_t eventType, int32_t subtype);
int32_t GameUnit_RoomCreation(int32_t room);
int32_t GameUnit_InstanceCreation(int32_t instance);
// The script's code index by its bare name ("scr_pause"); it is also the
// script's slot in the script chunk.
int32_t GameUnit_Script(const char* name);
// The bare script name of a script row ("scr_pause" for
// "lcl_Script_scr_pause"); null for any other row or index.
const char* GameUnit_ScriptName(int32_t code);
