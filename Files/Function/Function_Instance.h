// The instance built-ins: find, count, create, copy, destroy and change
// instances, the position commands, and activation and deactivation; with
// the direct-call variants that compiled game code calls with plain
// arguments instead of going through the built-in table.
//
// Targets: -3 all, -1 self, -2 other, from 100000 an instance id, any other
// value from 0 an object with its descendants. A live instance is neither
// marked for destruction nor deactivated; queries and counts see only live
// instances, through the instance walk (Room/InstanceIterator.h), which
// also finds instances that changed object or were activated during the
// current stage.
//
// Deactivation changes an instance's flag at once; its move between the
// room's active and deactivated lists waits for the end of the stage
// (Run_PendingActivations).
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// The number of live instances of the target; 0 for self and other, which
// only instance_number resolves, and for targets that name nothing.
int32_t Instance_CountActive(int32_t target);
// Destroys the target's live instances: with executeEvent each runs
// Destroy and Clean Up once (Command_DestroyInstance), without only Clean
// Up. They are marked and leave the room after the stage.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool executeEvent);

// -------------------------------------------------- direct-call variants
// Fast_GameEnd is the frame loop's (Run/Run_Loop.h).

bool Fast_InstanceExists(CInstance* self, CInstance* other, int32_t target);
int32_t Fast_InstanceNumber(CInstance* self, CInstance* other, int32_t target);
// The new instance's id, -1 when the object does not exist; always an id,
// whatever the object-model flag.
int32_t Fast_InstanceCreate(int32_t object, float x, float y);
// instance_destroy with argc values: none destroys self with events; the
// first is the target, the second whether events run.
void Fast_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, ScriptValue** args);
void Fast_RoomGotoNext();
void Fast_GameRestart();
