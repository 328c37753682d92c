/*
 * Calls built-ins by name outside the interpreter, and swaps the global built-in table for an
 * empty one for a scope's lifetime. Both put back the global state they change.
 */
#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Code/Code_Args.h"
#include "Code/Code_Function.h"

ScriptValue Builtin_Call(const char* name, std::vector<ScriptValue> args)
{
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    SBuiltinFunction* entry = Code_Function_Entry(id);
    ScriptValue result;
    if (entry == nullptr) return result;
    SBuiltinFunction* previous = Code_Function_Current;
    // Only scratch texts made after this mark are released, so a caller's own survive a nested
    // call.
    const int32_t mark = Code_Args_ScratchCount;
    Code_Function_Current = entry;
    entry->function(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    Code_Function_Current = previous;
    Code_Args_FreeScratch(mark);
    return result;
}

std::vector<ScriptValue> Builtin_Reals(std::initializer_list<double> values)
{
    std::vector<ScriptValue> args;
    for (double value : values) args.push_back(ScriptValue::FromReal(value));
    return args;
}

CBuiltinTableScope::CBuiltinTableScope() : m_saved(Code_Function_Table)
{
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
}

CBuiltinTableScope::~CBuiltinTableScope()
{
    // The free must come first: after the restore it would act on the saved table.
    Code_Function_Free();
    Code_Function_Table = m_saved;
}
