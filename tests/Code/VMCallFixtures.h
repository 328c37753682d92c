// Programs of calls for the shared fixtures (VMFixtures.h, which defines
// SVMFixture before including this): each leaves one value and reports
// nothing in a game that has no scripts and prepares no extension
// function, and each is a seed of the bytecode fuzz target.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/VM_Instruction.h"
#include "support/VMAssembler.h"

inline void AddCallFixtures(std::vector<SVMFixture>* fixtures)
{
    constexpr uint32_t I = VM_TYPE_INT32, V = VM_TYPE_VARIABLE;
    // An extension function that was not prepared answers real 0; 500000,
    // which pre-decoding binds as it binds script ids, names function 0.
    fixtures->push_back({"an unprepared extension function gives real 0",
                         VMAssembler()
                             .PushI(3)
                             .PushI(4)
                             .Conv(I, V)
                             .Call(500007, 1)
                             .PopLocal(0)
                             .Call(500000, 0)
                             .PopNull(V)
                             .Conv(I, V)
                             .PushLocal(0)
                             .Operator(VM_OP_ADD, V, V),
                         KIND_NUMBER, 3});
}
