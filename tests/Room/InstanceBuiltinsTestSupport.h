// Shared by the instance and activation built-in tests: a built-in of the
// running game's table called by name as the interpreter calls it, with
// self and other, and the ids of the running room's two lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

// The result starts undefined, the built-in is the current one for the
// argument getters' texts, and the texts they made are released after.
inline ScriptValue CallBuiltin(const char* name, CInstance* self, CInstance* other, std::vector<ScriptValue> args = {})
{
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    SBuiltinFunction* entry = Code_Function_Entry(id);
    ScriptValue result;
    if (entry == nullptr) return result;
    SBuiltinFunction* previous = Code_Function_Current;
    const int32_t mark = Code_Args_ScratchMark();
    Code_Function_Current = entry;
    entry->function(&result, self, other, int32_t(args.size()), args.data());
    Code_Function_Current = previous;
    Code_Args_ReleaseScratch(mark);
    return result;
}

// A number result; NaN for any other kind, which no expectation matches.
inline double Number(const ScriptValue& value)
{
    return value.Kind() == KIND_NUMBER ? value.real : __builtin_nan("");
}

inline ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

inline std::vector<int32_t> ListIds(const SRoomInstanceList& list)
{
    std::vector<int32_t> ids;
    for (const CInstance* i = list.first; i != nullptr; i = i->listNext) ids.push_back(i->id);
    return ids;
}

inline std::vector<int32_t> ActiveIds()
{
    return Run_CurrentRoom != nullptr ? ListIds(Run_CurrentRoom->activeInstances) : std::vector<int32_t>{};
}

inline std::vector<int32_t> DeactivatedIds()
{
    return Run_CurrentRoom != nullptr ? ListIds(Run_CurrentRoom->deactivatedInstances) : std::vector<int32_t>{};
}
