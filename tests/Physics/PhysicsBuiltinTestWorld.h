// The physics test world with the 98 physics built-ins in a table of their
// own, called by name as the interpreter calls them, with a chosen self.
#pragma once

#include <initializer_list>
#include <vector>

#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_Physics.h"
#include "PhysicsTestWorld.h"
#include "support/BuiltinCall.h"

class CPhysicsBuiltinTestWorld : public CPhysicsTestWorld {
protected:
    void SetUp() override
    {
        CPhysicsTestWorld::SetUp();
        InitPhysicsFunctions();
    }

    // The built-in's result; self and other are what the call runs on.
    static ScriptValue CallWith(const char* name, std::vector<ScriptValue> args, CInstance* self,
                                CInstance* other = nullptr)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        SBuiltinFunction* entry = Code_Function_Entry(id);
        ScriptValue result;
        if (entry == nullptr) return result;
        SBuiltinFunction* previous = Code_Function_Current;
        const int32_t mark = Code_Args_ScratchMark();
        Code_Function_Current = entry;
        entry->function(&result, self, other != nullptr ? other : self, int32_t(args.size()), args.data());
        Code_Function_Current = previous;
        Code_Args_ReleaseScratch(mark);
        return result;
    }

    // What Call answers for a result left undefined.
    static constexpr double kUndefined = -12345.0;

    static double Call(const char* name, std::initializer_list<double> args = {}, CInstance* self = nullptr)
    {
        const ScriptValue result = CallWith(name, Builtin_Reals(args), self);
        return result.Kind() == KIND_NUMBER ? result.real : kUndefined;
    }

    // What was reported since the last TakeErrors.
    std::string TakeErrors()
    {
        std::string text = m_errors.Text() + size_t(m_seen);
        m_seen = m_errors.Length();
        return text;
    }

    int32_t m_seen = 0;

    CBuiltinTableScope m_table;
};
