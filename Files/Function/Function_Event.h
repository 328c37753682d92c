// Events by number, alarms, variables by name and the game speed: thin
// built-ins over the event dispatch (Code/Event.h), the instance table, the
// variable access by id (Variable/Variable.h) and the game's frame clock.
//
// What each one reaches when its target is missing is part of the
// behaviour: the event built-ins do nothing, the existence tests answer
// false, the reads undefined and the writes nothing; only a negative game
// speed is reported.
//
// The miscellaneous registration (Function_Misc) adds them to the built-in
// table, wrapping those that read self or other (the event and alarm
// built-ins and variable_instance_exists) in ZQOnInstances: code that runs
// on the global object or a method's this object has no object of its
// own, so it fires no event, has no alarms and names no instance as self.
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// User event n is the Other event kUserEventFirst + n.
constexpr int32_t kUserEventFirst = 10;

// Refusal of a negative (or not-a-number) game speed; not fatal.
constexpr const char* kGameSpeedBackwardsMessage = "game_set_speed() - game time can't run backwards";

// game_set_speed and game_get_speed units.
constexpr int32_t kGameSpeedFramesPerSecond = 0;
constexpr int32_t kGameSpeedMicroseconds = 1;

// The built-ins, named F_ + the built-in's words capitalised.
void F_EventInherited(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_EventPerform(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_EventUser(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_EventPerformObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_AlarmSet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_AlarmGet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_VariableGlobalExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_VariableGlobalGet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_VariableGlobalSet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_VariableInstanceExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_VariableInstanceGet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_VariableInstanceSet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_VariableInstanceGetNames(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameSetSpeed(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameGetSpeed(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// ------------------------------------------------- direct-call entries ---
// The event built-ins for compiled game code, with plain arguments. self is
// a game instance or null (nothing happens); other goes to the event's
// code unchanged.

// event_user(n): the Other event kUserEventFirst + n of self's object,
// found through its parents.
void Fast_EventUser(CInstance* self, CInstance* other, int32_t n);
// event_perform(type, numb): that event of self's object.
void Fast_EventPerform(CInstance* self, CInstance* other, int32_t type, int32_t numb);
// event_perform_object(obj, type, numb): the event of object obj (through
// obj's parents) run on self.
void Fast_EventPerformObject(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t numb);
// event_inherited(): the running event of the parent of the object whose
// handler runs, on self. Nothing outside an object event, for an object
// without a parent, or a parent index that names no object.
void Fast_EventInherited(CInstance* self, CInstance* other);
