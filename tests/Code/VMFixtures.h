// Small bytecode programs with the result each leaves, shared by the
// interpreter's tests (run under both loops, with and without the
// collector) and by the test that keeps the bytecode fuzz target's seeds
// equal to them.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/ScriptValue.h"
#include "support/VMAssembler.h"

// Pairs small bytecode programs with the result each should leave, so that several tests can run
// the same list. The kind says which expected value counts: the real for numbers and bools, the
// text for strings, the integer for int64. The list is built afresh on each call, first from the
// programs written out here, then by handing it to the operator and call helpers. Entries are
// filled by position, so the member order matters and a later value needs the earlier ones spelled
// out.
struct SVMFixture {
    const char* name;
    VMAssembler code;
    uint32_t kind;          // of the result
    double real = 0;        // numbers and bools
    const char* text = "";  // strings
    // Kept apart from real because a double holds whole numbers exactly only up to 2^53.
    int64_t integer = 0;    // int64
};

// AddOperatorFixtures: programs of arithmetic, comparison and conversion.
#include "VMOperatorFixtures.h"
// AddCallFixtures: programs of calls.
#include "VMCallFixtures.h"

inline std::vector<SVMFixture> VMFixtures()
{
    // Pop and PushVar take a slot with this base added, while PushGlobal, PushLocal and PopLocal
    // take the bare number: g + 3 and PushGlobal(3) name the same slot.
    constexpr int32_t g = kVMSlotIdBase;
    std::vector<SVMFixture> fixtures;
    fixtures.push_back({"nothing pushed leaves the result", VMAssembler(), KIND_NUMBER, kUntouchedResult});
    fixtures.push_back({"an int32 through a global",
                        VMAssembler().PushI(7).Pop(-5, g + 0, VM_TYPE_INT32).PushGlobal(0), KIND_NUMBER, 7});
    fixtures.push_back({"a double through a local",
                        VMAssembler().PushDouble(2.5).Pop(-7, g + 1, VM_TYPE_DOUBLE).PushLocal(1), KIND_NUMBER, 2.5});
    fixtures.push_back({"a string through a local",
                        VMAssembler().PushString("hello").Pop(-7, g + 2, VM_TYPE_STRING).PushLocal(2), KIND_STRING, 0,
                        "hello"});
    // Both values are still on the stack at the end, 1 below 2; taking the bottom one would give
    // 1.
    fixtures.push_back({"the top of several values",
                        VMAssembler()
                            .PushI(1)
                            .Pop(-5, g + 3, VM_TYPE_INT32)
                            .PushI(2)
                            .Pop(-5, g + 4, VM_TYPE_INT32)
                            .PushGlobal(3)
                            .PushGlobal(4),
                        KIND_NUMBER, 2});
    // The pushed 0 makes BF jump, so the store of 4 is passed over and global 5 keeps 3.
    fixtures.push_back({"a branch over an assignment",
                        VMAssembler()
                            .PushI(3)
                            .Pop(-5, g + 5, VM_TYPE_INT32)
                            .PushI(0)
                            .BF("skip")
                            .PushI(4)
                            .Pop(-5, g + 5, VM_TYPE_INT32)
                            .Label("skip")
                            .PushGlobal(5),
                        KIND_NUMBER, 3});
    fixtures.push_back({"a local pop and a duplicated string",
                        VMAssembler()
                            .PushString("s")
                            .Pop(-7, g + 3, VM_TYPE_STRING)
                            .PushLocal(3)
                            .PopLocal(4)
                            .PushLocal(4)
                            .Dup(VM_TYPE_VARIABLE)
                            .PopNull(VM_TYPE_VARIABLE),
                        KIND_STRING, 0, "s"});
    // The value goes on the stack before the index: 9, then 2, stores 9 in element 2. The read
    // needs only the index.
    fixtures.push_back({"an array element",
                        VMAssembler()
                            .PushI(9)
                            .PushI(2)
                            .Pop(-5, g + 7, VM_TYPE_INT32, true)
                            .PushI(2)
                            .PushVar(-5, g + 7, true),
                        KIND_NUMBER, 9});
    fixtures.push_back({"a bool", VMAssembler().PushBool(true).Pop(-5, g + 8, VM_TYPE_BOOL).PushGlobal(8), KIND_BOOL,
                        1});
    // Bit 40 lies outside an int32, so a narrowed value would show up as 0.
    fixtures.push_back({"an int64 stays one",
                        VMAssembler().PushInt64(int64_t(1) << 40).Pop(-5, g + 9, VM_TYPE_INT64).PushGlobal(9),
                        KIND_INT64, 0, "", int64_t(1) << 40});
    // The break words stand between the push and its pop, so the 6 must survive on the stack
    // across both.
    fixtures.push_back({"break words without a breakpoint run as nothing",
                        VMAssembler()
                            .PushI(6)
                            .Break(0)
                            .Break(0x1234)
                            .Pop(-5, g + 10, VM_TYPE_INT32)
                            .PushGlobal(10),
                        KIND_NUMBER, 6});
    // PopLocal empties the stack before the condition is pushed. The condition is a constant 0, so
    // a BT that wrongly jumped would loop forever instead of leaving 1.
    fixtures.push_back({"a conditional branch back not taken",
                        VMAssembler()
                            .PushI(1)
                            .Pop(-5, g + 11, VM_TYPE_INT32)
                            .Label("top")
                            .PushGlobal(11)
                            .PopLocal(5)
                            .PushI(0)
                            .BT("top")
                            .PushLocal(5),
                        KIND_NUMBER, 1});
    AddOperatorFixtures(&fixtures);
    AddCallFixtures(&fixtures);
    return fixtures;
}
