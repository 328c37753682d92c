// Argument getters: how a built-in reads its arguments. One getter per
// target type converts element `index` of the argument array or reports a
// wrong kind in a fixed wording and answers its fallback. No getter changes
// the argument, takes it over or checks the index: a built-in reads only
// indexes below the argument count it was given.
//
// The kinds that convert: number, bool, int32, int64, string and object
// (through the object runtime's ToNumber), and ptr; which ones each getter
// accepts:
//
//   getter          number  bool  int32  int64  string/object  ptr  fallback
//   ZQGetInt32        y      y     y      y       y             -    0
//   ZQGetUint32       y      y     y      y       y             -    0
//   ZQGetInt64        y      y     y      y       y             -    0
//   ZQGetReal         y      y     y      y       y             -    0.0
//   ZQGetFloat        y      y     y      y       -             -    0.0
//   ZQGetBool         y      y     y      y       -             -    false
//   ZQGetString       y      y     y      y       y             -    null
//   ZQGetPtrOrInt     y      -     y      y       -             y    -1
//   ZQGetPtr          -      -     -      -       -             y    null
//
// Doubles become integers truncated toward zero to 64 bits (NaN and values
// outside the range give INT64_MIN), and the 32-bit getters keep the low
// 32 bits. A rejected kind goes through Error_Fatal with the getter's text,
// filled with the current built-in's name, the argument number (index + 1)
// and the kind's name; the getter answers its fallback when the report
// returns.
#pragma once

#include <cstdint>

#include "Code/Code_Function.h"

struct ScriptValue;
class ZQObjectBase;

int32_t ZQGetInt32(const ScriptValue* args, int32_t index);
uint32_t ZQGetUint32(const ScriptValue* args, int32_t index);
int64_t ZQGetInt64(const ScriptValue* args, int32_t index);
double ZQGetReal(const ScriptValue* args, int32_t index);
float ZQGetFloat(const ScriptValue* args, int32_t index);
// A number is true above 0.5 (NaN too); a bool is true unless 0.0 or NaN;
// integers are true above 0.
bool ZQGetBool(const ScriptValue* args, int32_t index);
// A string answers its own characters (null when it has no text), which
// live as long as the argument. Any other accepted kind answers a new text
// of its text form ("3", "2.50"), which lives until the scratch mark taken
// before it is released: VM_CallBuiltin releases the texts of a call when
// the built-in returns.
const char* ZQGetString(const ScriptValue* args, int32_t index);
intptr_t ZQGetPtrOrInt(const ScriptValue* args, int32_t index);
void* ZQGetPtr(const ScriptValue* args, int32_t index);

// The texts made by ZQGetString. A caller of built-ins takes a mark before
// the call and releases the texts made since then after it; both sit on
// the path of every built-in call, so the common case (no text made) stays
// inline.
extern int32_t Code_Args_ScratchCount;
void Code_Args_FreeScratch(int32_t mark);

inline int32_t Code_Args_ScratchMark()
{
    return Code_Args_ScratchCount;
}

inline void Code_Args_ReleaseScratch(int32_t mark)
{
    if (Code_Args_ScratchCount > mark) Code_Args_FreeScratch(mark);
}

// ------------------------------------------------------- self and other
// Code runs on a script object: a game instance, or a plain object such as
// the global object (global initialisation, top-level scripts, room
// creation code while the collector is on) or a method's this object. The
// code and built-in signatures carry that object typed CInstance* whatever
// its kind, so nothing may read instance fields through that type until
// ZQGetInstance has checked the kind.

// The form in which code is handed an object that need not be an instance.
CInstance* Code_Args_ObjectAsSelf(ZQObjectBase* object);

// How a built-in reads self or other: the object when it is a game
// instance; null for null and for every other kind of object, which has
// no instance fields. A built-in treats null as "no calling instance":
// it changes nothing and gives its neutral result.
CInstance* ZQGetInstance(CInstance* selfOrOther);

// A built-in that reads self or other, run on both as ZQGetInstance
// answers them. Registration tables wrap every such built-in in it, so
// its body only ever sees a game instance or null.
template <TBuiltinFunction Builtin>
void ZQOnInstances(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                   ScriptValue* arguments)
{
    Builtin(result, ZQGetInstance(self), ZQGetInstance(other), argumentCount, arguments);
}
