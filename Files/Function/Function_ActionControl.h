// The control actions (Function_ActionControl.cpp): sounds, rooms, alarms,
// timelines, game control, resources, conditions, scripts, the audio-CD
// actions, the cursor and web pages. Their built-in bodies are declared in
// Function_ActionBodies.h; these are the direct-call forms that compiled
// game code calls with typed arguments. Each behaves as its built-in does
// on self (a game instance or null: nothing happens, a condition is false).
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// The priority of a sound started by action_sound on the newer audio
// system.
constexpr float kActionSoundPriority = 1.0f;

// An alarm set with the relative flag adds to its current count only when
// that count is running (0 or more): a stopped alarm (-1) starts afresh.
void Fast_ActionSound(CInstance* self, int32_t sound, bool loop);
void Fast_ActionEndSound(CInstance* self, int32_t sound);
void Fast_ActionNextRoom(CInstance* self);
void Fast_ActionSetAlarm(CInstance* self, int32_t steps, int32_t alarm);
void Fast_ActionEndGame(CInstance* self);
void Fast_ActionRestartGame(CInstance* self);

// Operation 1: fewer than `number` live instances of the object (its
// descendants included), 2: more, anything else: exactly that many.
bool Fast_ActionIfNumber(CInstance* self, int32_t object, double number, int32_t operation);
// The data-structure comparison of the two values within Math_Epsilon;
// operation 1: less, 2: greater, 3: less or equal, 4: greater or equal,
// anything else: equal.
bool Fast_ActionIfVariable(CInstance* self, const ScriptValue* variable, const ScriptValue* value,
                           int32_t operation);
