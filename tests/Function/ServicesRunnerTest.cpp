// The runner-steering built-ins: the one-frame pause event through the
// window's focus, the application surface and release-mode switches, URL
// opening through a fake handler, the virtual keys and the script calls
// queued from other threads.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Code/Script_Main.h"
#include "Function/Function_DS.h"
#include "Function/Services_Builtins.h"
#include "Function/Services_Runner.h"
#include "Host/Workspace.h"
#include "IO/IO_VirtualKeys.h"
#include "Networking/ScriptCallQueue.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Draw.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

using TBody = void (*)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*);

// Calls a built-in's body directly, with no self or other instance and without looking it up by
// name. The vector is taken by value, so a string argument stays the caller's to free after the
// call. A string result is the caller's to free as well.
ScriptValue CallBody(TBody body, std::vector<ScriptValue> args = {})
{
    ScriptValue result;
    body(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    return result;
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// Errors go to a console the test reads; no dialog is shown.
class ServicesRunner : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        ErrorConsole = &m_errors;
        DebugConsole = &m_debug;
    }
    // What the error console received since the last call.
    std::string TakeErrors()
    {
        // The console's text keeps growing, so m_seen marks how far earlier calls have read. If 40
        // characters were seen and 55 are there now, the last 15 are returned. With nothing new,
        // substr at the very end gives an empty string.
        const std::string all = m_errors.Text();
        const std::string fresh = all.substr(m_seen);
        m_seen = all.size();
        return fresh;
    }

    // Declared first, so it is built before SetUp replaces the console globals and destroyed after
    // the two consoles below.
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
    TErrStreamConsole m_debug;
    size_t m_seen = 0;
};

}  // namespace

// ================================================================ pause

TEST(ServicesRunnerPause, FocusLostPausesForExactlyOneFrame)
{
    // The step handler holds this vector by reference, so it is declared before the harness and
    // outlives it.
    std::vector<double> seen;
    SHarnessGame game;
    game.objects = {{"obj_watch",
                     {{EVENT_STEP, 0, [&seen](CInstance*, CInstance*) {
                           // One reading is taken per frame, so the position in seen is the frame
                           // number.
                           seen.push_back(CallBody(F_OsIsPaused).real);
                       }}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    // SDL_PushEvent returns 1 only when the event was queued; 0 means it was filtered out and a
    // negative value is an error. A failed ASSERT here leaves only the lambda, not the test.
    auto push = [](uint8_t windowEvent) {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = windowEvent;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    };
    const std::string registered = "Pause event has been registered for this frame\n";
    const std::string unregistered = "Pause event has been unregistered\n";

    // One frame runs before the focus is lost, to give a reading of the unpaused state.
    harness.Step(1);
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    harness.Step(3);
    // Frame 1 ran before the event and reads 0, frame 2 takes the event and reads 1, and frames 3
    // and 4 read 0 again although the focus never came back.
    EXPECT_EQ(seen, (std::vector<double>{0, 1, 0, 0}));
    std::string log = harness.DebugOutput();
    EXPECT_NE(log.find(registered), std::string::npos) << log;
    EXPECT_NE(log.find(unregistered), std::string::npos) << log;
    EXPECT_LT(log.find(registered), log.find(unregistered));

    // The focus back before the next frame cancels the event.
    seen.clear();
    // Both events are queued before the next Step, so the same frame handles the loss and the
    // gain.
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    harness.Step(2);
    EXPECT_EQ(seen, (std::vector<double>{0, 0}));
    // The log is the same as before, so a cancelled request writes neither the registered nor the
    // unregistered message.
    EXPECT_EQ(harness.DebugOutput(), log);
}

TEST(ServicesRunnerPause, SetPausedRequestsAndCancels)
{
    // A request becomes the paused state through OS_UpdatePauseEvent, which this test calls itself
    // because no harness is running frames. OS_SetPaused(false) works at both points: it ends a
    // pause that has already begun, and it drops a request that the update has not yet taken up.
    OS_SetPaused(true);
    OS_UpdatePauseEvent();
    EXPECT_TRUE(OS_IsPaused());
    OS_SetPaused(false);
    EXPECT_FALSE(OS_IsPaused());
    OS_RequestPauseEvent();
    OS_SetPaused(false);
    OS_UpdatePauseEvent();
    EXPECT_FALSE(OS_IsPaused());
}

// ====================================================== surface and mode

TEST_F(ServicesRunner, SurfaceEnableTakesOnlyFlagsAboveOneHalf)
{
    ApplicationSurface.width = 320;
    ApplicationSurface.height = 200;
    ApplicationSurface.enabled = true;
    // The flag must be greater than 0.5, so exactly 0.5 switches the surface off. Switching off
    // stores the current 320 by 200 as the requested size.
    CallBody(F_ApplicationSurfaceEnable, {ScriptValue::FromReal(0.5)});
    EXPECT_FALSE(ApplicationSurface.enabled);
    EXPECT_EQ(ApplicationSurface.requestedWidth, 320);
    EXPECT_EQ(ApplicationSurface.requestedHeight, 200);
    EXPECT_EQ(CallBody(F_ApplicationSurfaceIsEnabled).real, 0.0);

    // A disabled surface keeps the size saved before.
    ApplicationSurface.width = 640;
    // The width was changed to 640 while the surface was off. Switching it on at 0.51 still leaves
    // 320 requested, so the later width is not picked up.
    CallBody(F_ApplicationSurfaceEnable, {ScriptValue::FromReal(0.51)});
    EXPECT_TRUE(ApplicationSurface.enabled);
    EXPECT_EQ(ApplicationSurface.requestedWidth, 320);
    EXPECT_EQ(CallBody(F_ApplicationSurfaceIsEnabled).real, 1.0);

    CallBody(F_ApplicationSurfaceDrawEnable, {ScriptValue::FromReal(0.5)});
    EXPECT_FALSE(ApplicationSurface.drawEnabled);
    CallBody(F_ApplicationSurfaceDrawEnable, {ScriptValue::FromReal(1)});
    EXPECT_TRUE(ApplicationSurface.drawEnabled);
    // The surface is a global, so it is reset to keep these sizes and flags out of later tests.
    ApplicationSurface_Reset();
}

TEST_F(ServicesRunner, ReleaseModeSwitchesGridChecks)
{
    // The table is swapped for an empty one, so DS_InitFunctions fills a private table for
    // Builtin_Call to search by name. At the end the private table must be freed before the saved
    // one is put back, or the free would hit the saved table instead.
    const SBuiltinTable saved = Code_Function_Table;
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    DS_Reset();
    DS_InitFunctions();
    // Here 0.5 already counts as true, unlike the surface switches above, which need more than
    // 0.5. Release mode turns the checks off, so 1 and 0.5 expect silence while 0.49 and 0 expect
    // a report.
    const struct {
        double flag;
        bool reports;
    } cases[] = {{1, false}, {0.5, false}, {0.49, true}, {0, true}};
    for (const auto& c : cases) {
        CallBody(F_LclReleaseMode, {ScriptValue::FromReal(c.flag)});
        EXPECT_EQ(RunnerChecksEnabled, c.reports) << c.flag;
        // No grid 42 exists after DS_Reset, so the call is wrong in each round and only the checks
        // decide whether it is reported.
        Builtin_Call("ds_grid_set", Builtin_Reals({42, 0, 0, 1}));
        // TakeErrors returns only this round's text, so the report from 0.49 cannot satisfy the
        // round for 0.
        EXPECT_EQ(TakeErrors().find("Data structure with index does not exist.") != std::string::npos, c.reports)
            << c.flag;
    }
    Runner_SetReleaseMode(true);
    DS_Reset();
    Code_Function_Free();
    Code_Function_Table = saved;
}

TEST_F(ServicesRunner, FixedAnswers)
{
    EXPECT_EQ(CallBody(F_CodeIsCompiled).real, 1.0);
    EXPECT_EQ(CallBody(F_WindowHasFocus).real, 1.0);
    ScriptValue domain = CallBody(F_UrlGetDomain, {ScriptValue::FromReal(0)});
    EXPECT_STREQ(ScriptValue_GetText(&domain), "localhost");
    ScriptValue_Free(&domain);
    ScriptValue args = CallBody(F_ZqgPlayerLaunchArgs);
    EXPECT_STREQ(ScriptValue_GetText(&args), "");
    ScriptValue_Free(&args);
}

// ================================================================ URLs

namespace {

// A fake xdg-open first on PATH appends "<count>:<argument>" lines.
class CFakeHandler {
public:
    CFakeHandler() : m_path("PATH", nullptr)
    {
        const char* path = getenv("PATH");
        const std::string old = path != nullptr ? path : "/usr/bin:/bin";
        FILE* file = fopen(m_dir.File("xdg-open").c_str(), "w");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            fprintf(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s:%%s\\n' \"$#\" \"$a\" >> '%s'; done\n",
                    m_dir.File("record.txt").c_str());
            fclose(file);
        }
        // fopen creates the file without execute permission, and a search along PATH needs it to
        // run the script.
        EXPECT_EQ(chmod(m_dir.File("xdg-open").c_str(), 0755), 0);
        m_path.Set((m_dir.Path() + ":" + old).c_str());
    }
    // What was opened since the last call, once every start has ended.
    std::string Take()
    {
        // The handler runs as a separate process, so the record is read only after it has ended;
        // an earlier read could miss its line.
        HostWorkspace_ReapHandlers(true);
        const std::string all = ReadWholeFile(m_dir.File("record.txt"));
        const std::string fresh = all.substr(m_seen);
        m_seen = all.size();
        return fresh;
    }

private:
    CTempDir m_dir;
    CEnvironmentScope m_path;
    size_t m_seen = 0;
};

}  // namespace

TEST_F(ServicesRunner, UrlOpenRulesAndTexts)
{
    CFakeHandler handler;
    CTempDir game, save;
    CGameFolderScope folders(game.Path() + "/", save.Path() + "/");
    // The file is left empty because only its existence in the save folder matters. It lets the
    // bare name notes.txt open as a full path, while absent.txt is refused.
    FILE* file = fopen(save.File("notes.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);

    const std::string missing = "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                                "saved or included file.";
    // An empty opened means that no handler may start, and an empty error means that nothing at
    // all may be reported. FILE: in capitals is still recognised as the file protocol, and C:x
    // counts as having no protocol despite its colon.
    const struct {
        TBody body;
        std::vector<const char*> args;  // null: a real argument
        std::string opened;
        std::string error;
    } cases[] = {
        {F_UrlOpen, {"https://example.org/a b"}, "1:https://example.org/a b\n", ""},
        {F_UrlOpenExt, {"https://example.org/", "_blank"}, "1:https://example.org/\n", ""},
        {F_UrlOpenFull, {"http://example.org/", "_self", "opts"}, "1:http://example.org/\n", ""},
        {F_UrlOpen, {"notes.txt"}, "1:" + save.File("notes.txt") + "\n", ""},
        {F_UrlOpen, {"absent.txt"}, "", missing},
        {F_UrlOpen, {"FILE:/etc/hostname"}, "", "file URI protocol not support."},
        {F_UrlOpen, {"C:x"}, "", missing},
        {F_UrlOpen, {"https://a/", "b"}, "", "Illegal argument count"},
        {F_UrlOpen, {nullptr}, "", "Illegal argument type"},
        // Other schemes are the platform's to refuse: nothing starts.
        {F_UrlOpen, {"mailto:someone@example.org"}, "", "mailto:someone@example.org"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptValue> args;
        // A null entry becomes the number 3, which reaches the argument type check instead of the
        // URL rules.
        for (const char* a : c.args) args.push_back(a != nullptr ? Text(a) : ScriptValue::FromReal(3));
        const ScriptValue result = CallBody(c.body, args);
        for (ScriptValue& a : args) ScriptValue_Free(&a);
        const std::string label = c.args.empty() || c.args[0] == nullptr ? "real" : c.args[0];
        // The result is the number 0 whether the URL was opened or refused, so the outcome shows
        // only in the handler's record and the error console.
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << label;
        EXPECT_EQ(result.real, 0.0) << label;
        EXPECT_EQ(handler.Take(), c.opened) << label;
        const std::string errors = TakeErrors();
        if (c.error.empty()) {
            EXPECT_EQ(errors, "") << label;
        } else {
            EXPECT_NE(errors.find(c.error), std::string::npos) << label << ": " << errors;
        }
    }
}

// ========================================================== virtual keys

TEST_F(ServicesRunner, VirtualKeysFillReuseAndRefuseBadHandles)
{
    IO_CreateVirtualButtons();
    auto add = [](int32_t x) {
        return CallBody(F_VirtualKeyAdd, Builtin_Reals({double(x), 20, 30, 40, 65})).real;
    };
    // Handles start at 1 and are given out in order. Passing the handle as x gives each button its
    // own left edge, which the check of the right edge below relies on.
    for (int32_t i = 1; i <= kIOVirtualButtons; ++i) ASSERT_EQ(add(i), i);
    // A full pool answers -1 and reports no error.
    EXPECT_EQ(add(0), -1);
    EXPECT_EQ(TakeErrors(), "");
    // Handle 5 is stored at index 4. Its right edge is x plus width, 5 + 30 = 35, and its bottom
    // is y plus height, 20 + 40 = 60.
    const IO_VirtualButton* key = IO_GetVirtualButton(4);
    EXPECT_EQ(key->flags, kIOVirtualButtonInUse);
    EXPECT_EQ(key->right, 5 + 30);
    EXPECT_EQ(key->bottom, 20 + 40);
    EXPECT_EQ(key->key, 65);

    CallBody(F_VirtualKeyShow, Builtin_Reals({5}));
    EXPECT_EQ(key->flags, kIOVirtualButtonInUse | kIOVirtualButtonShown);
    CallBody(F_VirtualKeyHide, Builtin_Reals({5}));
    EXPECT_EQ(key->flags, kIOVirtualButtonInUse);
    CallBody(F_VirtualKeyDelete, Builtin_Reals({5}));
    EXPECT_EQ(key->flags, 0);
    // The deleted slot is the only free one, so its handle 5 comes back although x is now 7.
    EXPECT_EQ(add(7), 5);

    for (TBody body : {F_VirtualKeyShow, F_VirtualKeyHide, F_VirtualKeyDelete}) {
        // Handles 0 and -1 lie below the first valid one. Refusing 129 relies on the pool holding
        // no more than 128 buttons.
        for (double handle : {0.0, 129.0, -1.0}) {
            CallBody(body, Builtin_Reals({handle}));
            EXPECT_NE(TakeErrors().find("Illegal virtual key handle"), std::string::npos) << handle;
        }
    }
    // The refused calls changed nothing: all slots are in use and none is shown, including the one
    // that was refilled.
    for (int32_t i = 0; i < kIOVirtualButtons; ++i) EXPECT_EQ(IO_GetVirtualButton(i)->flags, kIOVirtualButtonInUse);
    IO_FreeVirtualButtons();
}

// ========================================================== script calls

namespace {

// Only the test's own thread touches this list, since the pushing thread merely queues calls, so
// it needs no lock.
std::vector<std::string> g_calls;

// Records "<unit>(<arguments>)", a number as its value, a text quoted.
template <int32_t Unit>
ScriptValue* RecordCall(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc, ScriptValue** args)
{
    std::string call = std::to_string(Unit) + "(";
    for (int32_t i = 0; i < argc; ++i) {
        const char* text = ScriptValue_GetText(args[i]);
        // std::to_string writes six decimals, so the arguments "first" and 2.5 are recorded by
        // unit 0 as 0('first',2.500000).
        call += (i > 0 ? "," : "") + (text != nullptr ? "'" + std::string(text) + "'" : std::to_string(args[i]->real));
    }
    g_calls.push_back(call + (self == nullptr && other == nullptr ? ")" : ") with an instance"));
    return result;
}

// Fails as running code fails: the error is left pending for the caller.
ScriptValue* FailingCall(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    // Recorded before the error is raised, so the failed call still shows its place in the order.
    g_calls.push_back("fails");
    Error_Quiet = true;
    VM_Error(nullptr, "queued script broke");
    Error_Quiet = false;
    return result;
}

TCompiledCodeFunction AsEntry(TCompiledScriptFunction function)
{
    // The cast goes through a plain void function pointer because the two signatures differ. The
    // result may only be called after it is converted back to the function's real type.
    return reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(function));
}

// The position in this array is the script index that ScriptCallQueue_Push is given below.
const SCompiledFunction kUnits[] = {{"lcl_Script_a", AsEntry(RecordCall<0>)},
                                    {"lcl_Script_b", AsEntry(FailingCall)},
                                    {"lcl_Script_c", AsEntry(RecordCall<2>)}};

// Three compiled scripts in the table, removed again at the end.
class CScriptTableScope {
public:
    CScriptTableScope()
    {
        // Must match the number of entries in kUnits, which the loop indexes with it.
        const int32_t count = 3;
        Script_Table.scripts =
            static_cast<CScript**>(MemoryManager_Alloc(count * sizeof(CScript*), __FILE__, __LINE__, true));
        Script_Table.names = static_cast<char**>(MemoryManager_Alloc(count * sizeof(char*), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < count; ++i) {
            Script_Table.scripts[i] = new CScript(kUnits[i].unitName, i);
            Script_Table.scripts[i]->compiled = &kUnits[i];
        }
        Script_Table.count = count;
    }
    ~CScriptTableScope() { Script_Reset(); }
};

}  // namespace

TEST_F(ServicesRunner, QueuedCallsRunInOrderAtTheNextStage)
{
    CScriptTableScope scripts;
    ScriptCallQueue_Init();
    g_calls.clear();
    ScriptCallQueue_RunPending();
    EXPECT_TRUE(g_calls.empty());

    std::thread pusher([] {
        ScriptValue args[2] = {Text("first"), ScriptValue::FromReal(2.5)};
        ScriptCallQueue_Push(0, 2, args);
        ScriptCallQueue_Push(1, 0, nullptr);
        // Passing args + 1 with a count of 1 hands over only the number 2.5.
        ScriptCallQueue_Push(2, 1, args + 1);
        ScriptCallQueue_Push(0, 0, nullptr);
        // The string is freed before any call has run, so the expected 'first' also proves that
        // the queue keeps its own copy.
        ScriptValue_Free(&args[0]);
    });
    pusher.join();
    // The join guarantees that all four pushes are done, so an empty list shows that pushing alone
    // runs nothing.
    EXPECT_TRUE(g_calls.empty());
    ScriptCallQueue_RunPending();
    // The calls run in the order they were pushed, and the failure of script 1 does not stop the
    // two behind it. Its error is reported without setting Error_Quitting.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"0('first',2.500000)", "fails", "2(2.500000)", "0()"}));
    EXPECT_NE(TakeErrors().find("queued script broke"), std::string::npos);
    EXPECT_FALSE(Error_Quitting);

    g_calls.clear();
    // A second run finds the queue empty, so each call runs once, the failed one included.
    ScriptCallQueue_RunPending();
    EXPECT_TRUE(g_calls.empty());
    ScriptCallQueue_Reset();
    DS_Reset();
}
