// Shared by the call and return tests: a fixture whose built-ins trace
// their calls, and an assembled game whose entries are also its scripts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Function.h"
#include "Code/Script_Main.h"
#include "Code/VM_Arguments.h"
#include "Code/VM_Exec.h"
#include "VMPushTestSupport.h"
#include "support/VMAssembler.h"

// Built-in ids of the fixture's table.
constexpr int32_t kBuiltinTrace = 0;  // "trace": records its arguments, writes nothing
constexpr int32_t kBuiltinTwice = 1;  // "twice": twice its first argument
constexpr int32_t kBuiltinProbe = 2;  // "probe": records the running call's state
constexpr int32_t kScriptId = 100000;

// What "probe" saw: the self it was called with, the running frame's
// locals, the argument count, its stack size, what the locals hold in
// variable 0 ("-" without locals), the name the frame runs under, how
// far above the stack's start the fast loop grows it, and how far above
// the stack's start the running call's record lies (the call left at least
// the headroom free below it).
struct SProbe {
    const void* self;
    ZQObjectBase* locals;
    int32_t argumentCount;
    int32_t stackSize;
    std::string local0;
    std::string code;
    int64_t headroom;
    int64_t recordRoom;
};

inline std::vector<std::string>& CallTrace()
{
    static std::vector<std::string> lines;
    return lines;
}

inline std::vector<SProbe>& Probes()
{
    static std::vector<SProbe> probes;
    return probes;
}

inline void BuiltinTrace(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    std::string line = "trace(";
    for (int32_t i = 0; i < argc; ++i) line += (i > 0 ? ", " : "") + Describe(args[i]);
    CallTrace().push_back(line + ")");
}

inline void BuiltinTwice(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromReal(2 * args[0].real);
}

inline void BuiltinProbe(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    const SVMFrame* frame = VM_CurrentFrame;
    std::string local0 = "-";
    if (frame->locals != nullptr) {
        const ScriptValue* cell = Variable_GetSlotCell(frame->locals, 0);
        local0 = cell != nullptr ? Describe(*cell) : "none";
        if (cell != nullptr && cell->Kind() == KIND_OBJECT && cell->obj != nullptr && cell->obj->className != nullptr)
            local0 += std::string(" ") + cell->obj->className;
    }
    const char* name = VM_FrameName(frame) != nullptr ? VM_FrameName(frame) : "(null)";
    Probes().push_back({self, frame->locals, ArgumentCount, frame->stackSize, local0, name,
                        int64_t(frame->headroomEnd - frame->stack),
                        int64_t(reinterpret_cast<const uint8_t*>(frame->record) - frame->stack)});
}

// A local variable of a locals object as the tables write it.
inline std::string LocalText(ZQObjectBase* locals, int32_t slot = 0)
{
    return Describe(*Variable_GetSlotCell(locals, slot));
}

class CVMCallTest : public CVMInstructionTest {
public:
    void SetUp() override
    {
        CVMInstructionTest::SetUp();
        Code_Function_Free();
        Code_Function_Add("trace", BuiltinTrace, kArgCountAny, false);
        Code_Function_Add("twice", BuiltinTwice, 1, false);
        Code_Function_Add("probe", BuiltinProbe, kArgCountAny, false);
        CallTrace().clear();
        Probes().clear();
    }

    void TearDown() override
    {
        Code_Function_Free();
        CallTrace().clear();
        Probes().clear();
        CVMInstructionTest::TearDown();
    }
};

// An assembled game whose entry i is also script i ("scr_<i>", call id
// 100000 + i).
class CScriptGame {
public:
    explicit CScriptGame(const std::vector<VMAssembler>& entries, SAssembledGameSetup setup = {})
        : m_game(entries, WithScripts(setup))
    {
    }

    ScriptValue Run(int32_t entry = 0, const SVMRun& run = {}) { return m_game.Run(entry, run); }
    CScript* Script(int32_t index) const { return Script_Data(index); }
    CCode* Entry(int32_t index) const { return m_game.Entry(index); }

private:
    static SAssembledGameSetup WithScripts(SAssembledGameSetup setup)
    {
        setup.scripts = true;
        return setup;
    }

    CAssembledGame m_game;
};
