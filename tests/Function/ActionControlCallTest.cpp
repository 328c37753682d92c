// The control actions that need no running game, called through the
// action registration with an instance of the instance world as self:
// running a script with exactly five arguments, the sound actions on
// sounds that do not exist under both audio systems, the cursor, the CD
// and the game requests, and calls that are refused and change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../Code/ErrorTestSupport.h"
#include "../Room/InstanceBuiltinsTestSupport.h"
#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Script_Main.h"
#include "Function/Function_Action.h"
#include "Function/Function_ActionControl.h"
#include "Graphics/Graphics_Window.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"

namespace {

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// An instance world with the actions registered in an empty table and the
// runtime-error report written to the error console, not shown.
class ActionControlCall : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        Runner_ShowErrors = false;
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitActionFunctions();
        m_self = Make(AddObject(-1), 100, 50);
    }

    void TearDown() override
    {
        Code_Function_Free();
        Code_Function_Table = m_table;
        ActionRelative = false;
        CInstanceWorld::TearDown();
    }

    ScriptValue Act(const char* name, std::vector<ScriptValue> args = {})
    {
        return CallBuiltin(name, m_self, m_self, std::move(args));
    }

    // What the error console received since the last call.
    std::string Reports()
    {
        const std::string logged = m_errors.Logged();
        const std::string fresh = logged.substr(m_seen);
        m_seen = logged.size();
        return fresh;
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
    CInstance* m_self = nullptr;
    size_t m_seen = 0;
};

// ================================================================ scripts

std::vector<std::string> g_calls;

// Records its argument count and arguments; answers the count times 10.
ScriptValue* RecordArguments(CInstance* self, CInstance*, ScriptValue* result, int32_t argc, ScriptValue** args)
{
    std::string call = std::to_string(argc) + ":";
    for (int32_t i = 0; i < argc; ++i) {
        const ScriptValue& value = *args[i];
        if (value.Kind() == KIND_STRING) call += std::string(" '") + ScriptValue_GetText(&value) + "'";
        else if (value.Kind() == KIND_NUMBER) call += " " + std::to_string(int(value.real));
        else call += " undefined";
    }
    g_calls.push_back(call + (self != nullptr ? " on self" : ""));
    *result = ScriptValue::FromReal(argc * 10.0);
    return result;
}

// Fails as running code fails: the error is left pending for the caller.
ScriptValue* Fail(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    g_calls.push_back("fails");
    Error_Quiet = true;
    VM_Error(nullptr, "the script broke");
    Error_Quiet = false;
    return result;
}

TCompiledCodeFunction AsEntry(TCompiledScriptFunction function)
{
    return reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(function));
}

const SCompiledFunction kScripts[] = {{"lcl_record", AsEntry(RecordArguments)}, {"lcl_fail", AsEntry(Fail)}};

// The two compiled scripts in the table while the scope lives.
class CScriptsScope {
public:
    CScriptsScope()
    {
        constexpr int32_t kCount = 2;
        Script_Table.scripts =
            static_cast<CScript**>(MemoryManager_Alloc(kCount * sizeof(CScript*), __FILE__, __LINE__, true));
        Script_Table.names = static_cast<char**>(MemoryManager_Alloc(kCount * sizeof(char*), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < kCount; ++i) {
            Script_Table.scripts[i] = new CScript(kScripts[i].unitName, i);
            Script_Table.scripts[i]->compiled = &kScripts[i];
        }
        Script_Table.count = kCount;
        g_calls.clear();
    }
    ~CScriptsScope() { Script_Reset(); }
    CScriptsScope(const CScriptsScope&) = delete;
    CScriptsScope& operator=(const CScriptsScope&) = delete;
};

}  // namespace

// The script always gets five arguments, copies whose strings stay the
// caller's; its result is the action's. A script that fails is reported
// again, not fatally; a script that does not exist is reported; a call
// short of the script and its five arguments runs nothing.
TEST_F(ActionControlCall, ExecuteScriptPassesFiveArguments)
{
    CScriptsScope scripts;
    const ScriptValue word = Text("word");
    const ScriptValue result = Act("action_execute_script", {Real(0), word, Real(2), ScriptValue(), Real(4), word});
    EXPECT_EQ(Number(result), 50.0);
    EXPECT_STREQ(ScriptValue_GetText(&word), "word") << "the caller's string outlives the copies";
    EXPECT_EQ(Number(Act("action_execute_script", {Real(0), Real(1), Real(0), Real(0), Real(0), Real(0)})), 50.0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"5: 'word' 2 undefined 4 'word' on self", "5: 1 0 0 0 0 on self"}));
    EXPECT_EQ(Reports(), "");

    g_calls.clear();
    Act("action_execute_script", {Real(1), Real(0), Real(0), Real(0), Real(0), Real(0)});
    EXPECT_EQ(g_calls, std::vector<std::string>{"fails"});
    const std::string failed = Reports();
    EXPECT_NE(failed.find("the script broke"), std::string::npos) << failed;
    EXPECT_FALSE(Error_Quitting) << "reported again without ending the game";

    g_calls.clear();
    const ScriptValue missing = Act("action_execute_script", {Real(7), Real(0), Real(0), Real(0), Real(0), Real(0)});
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
    EXPECT_NE(Reports().find("Trying to execute non-existing script."), std::string::npos);
    Act("action_execute_script", {Real(0), Real(1), Real(2), Real(3), Real(4)});
    EXPECT_NE(Reports().find("action_execute_script() - wrong number of arguments"), std::string::npos);
    EXPECT_TRUE(g_calls.empty());
}

// Under the older sound interface a missing sound is reported by playing
// and stopping; under the newer audio system it is not; it never plays.
TEST_F(ActionControlCall, SoundActionsOnMissingSounds)
{
    const bool saved = NewAudioFlag;
    for (const bool newAudio : {false, true}) {
        NewAudioFlag = newAudio;
        Act("action_sound", {Real(7), Real(1)});
        const std::string played = Reports();
        Act("action_end_sound", {Real(7)});
        const std::string stopped = Reports();
        Fast_ActionSound(m_self, 7, false);
        Fast_ActionEndSound(m_self, 7);
        const std::string direct = Reports();
        EXPECT_EQ(played.find("Trying to play non-existing sound.") != std::string::npos, !newAudio) << played;
        EXPECT_EQ(stopped.find("Trying to stop non-existing sound.") != std::string::npos, !newAudio) << stopped;
        EXPECT_EQ(direct.find("Trying to play non-existing sound.") != std::string::npos, !newAudio) << direct;
        EXPECT_EQ(Number(Act("action_if_sound", {Real(7)})), 0.0) << newAudio;
        EXPECT_EQ(Number(Act("action_if_sound", {Real(-1)})), 0.0) << newAudio;
        EXPECT_EQ(Reports(), "") << "asking is never reported";
    }
    NewAudioFlag = saved;
}

// The cursor action sets the cursor sprite, the show-cursor option and
// the system pointer together; the CD is present and never plays; the game
// requests wait for the end of the frame.
TEST_F(ActionControlCall, CursorCdAndGameRequests)
{
    const int32_t cursorSprite = Run_CursorSprite;
    const bool showCursor = Options.showCursor;
    Act("action_set_cursor", {Real(5), Real(0)});
    EXPECT_EQ(Run_CursorSprite, 5);
    EXPECT_FALSE(Options.showCursor);
    EXPECT_EQ(Window_GetCursor(), -1);
    Act("action_set_cursor", {Real(-1), Real(0.5)});
    EXPECT_EQ(Run_CursorSprite, -1);
    EXPECT_TRUE(Options.showCursor) << "any amount above 0 shows it";
    EXPECT_EQ(Window_GetCursor(), 0);
    Run_CursorSprite = cursorSprite;
    Options.showCursor = showCursor;

    EXPECT_EQ(Number(Act("action_cd_present")), 1.0);
    for (const char* command : {"action_cd_stop", "action_cd_pause", "action_cd_resume"})
        EXPECT_EQ(Act(command).Kind(), KIND_UNDEFINED) << command;
    EXPECT_EQ(Act("action_cd_play", {Real(1), Real(3)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Number(Act("action_cd_playing")), 0.0);

    Act("action_end_game");
    EXPECT_EQ(Run_PendingRoom, kRoomChangeEndGame);
    Act("action_restart_game");
    EXPECT_EQ(Run_PendingRoom, kRoomChangeRestartGame);
    Fast_ActionEndGame(m_self);
    EXPECT_EQ(Run_PendingRoom, kRoomChangeEndGame);
    Fast_ActionRestartGame(m_self);
    EXPECT_EQ(Run_PendingRoom, kRoomChangeRestartGame);
    EXPECT_EQ(Reports(), "");
}

// Too few arguments, an argument of a kind the action cannot read, an
// alarm outside 0 to 11 and a call without an instance: each leaves the
// alarms and the timeline as they were.
TEST_F(ActionControlCall, RefusedCallsChangeNothing)
{
    m_self->SetAlarm(0, 7);
    m_self->timeline_index = 2;
    m_self->timeline_position = 3.0f;
    const auto unchanged = [this](const char* what) {
        for (int32_t i = 0; i < kInstanceAlarmCount; ++i) EXPECT_EQ(m_self->GetAlarm(i), i == 0 ? 7 : -1) << what;
        EXPECT_EQ(m_self->timeline_index, 2) << what;
        EXPECT_FLOAT_EQ(m_self->timeline_position, 3.0f) << what;
        EXPECT_FALSE(m_self->timeline_running) << what;
    };
    Act("action_set_alarm", {Real(4)});
    EXPECT_NE(Reports().find("action_set_alarm() - wrong number of arguments"), std::string::npos);
    unchanged("too few arguments");
    for (const double alarm : {12.0, -1.0, 1e12}) Act("action_set_alarm", {Real(4), Real(alarm)});
    Fast_ActionSetAlarm(m_self, 4, 12);
    Fast_ActionSetAlarm(nullptr, 4, 0);
    unchanged("alarms outside 0 to 11");
    for (const char* action : {"action_set_timeline", "action_timeline_set", "action_timeline_start"})
        CallBuiltin(action, nullptr, nullptr, {Real(0), Real(0), Real(0), Real(0)});
    unchanged("no instance");

    Act("action_set_timeline", {Real(5), Text("far")});
    EXPECT_NE(Reports().find("action_set_timeline"), std::string::npos);
    unchanged("a text for the position");
    Error_Quitting = false;

    ActionRelative = true;
    m_self->SetAlarm(1, 2147483000);
    Act("action_set_alarm", {Real(1000), Real(1)});
    EXPECT_EQ(m_self->GetAlarm(1), 2147483647) << "a relative count stays in range";
}
