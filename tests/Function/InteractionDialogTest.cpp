// The dialog block of the interaction built-ins: its registration ahead of
// the key and mouse built-ins, the lines of the built-ins that do nothing
// here, and, in a running game whose panels answer from a response file
// (RUNNER_PANEL_ANSWERS), the modal message, the asynchronous dialogs with
// their event 63 maps, the deprecated blocking forms and the file panels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Debug/AsyncEventCapture.h"
#include "Debug/InputQuery.h"
#include "Function/Function_Dialog.h"
#include "Function/Function_Interaction.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Run/Run_Async.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"
#include "support/PanelAnswers.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Two kinds of test share this code. The table tests register the interaction built-ins alone,
// call them by name and look at the return value, the debug console and the latched key state. The
// game tests queue panel answers first, boot a small game whose first step runs the test's lambda,
// and check the captured values only after stepping. Input state, dialog queue and built-in table
// are globals, so fixtures and scope objects set them up around each test.
constexpr int32_t kAnyKey = 1;

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// A value without a text gives a readable placeholder, so a wrong result kind fails the comparison
// with a clear message instead of building a std::string from a null pointer.
std::string TextOf(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "(not a text)";
}

// ============================================================ registration

struct SRegistered {
    // Rows are compared with the table entry at the same index, so the order of the list is part
    // of what is checked.
    const char* name;
    int32_t count;
};

// The block as it stands before keyboard_get_numlock.
const SRegistered kDialogBlock[] = {
    {"splash_set_caption", 1},     {"splash_set_fullscreen", 1},  {"splash_set_border", 1},
    {"splash_set_size", 2},        {"splash_set_adapt", 1},       {"splash_set_top", 1},
    {"splash_set_color", 1},       {"splash_set_main", 1},        {"splash_set_scale", 1},
    {"splash_set_cursor", 1},      {"splash_set_interrupt", 1},   {"splash_set_stop_key", 1},
    {"splash_set_stop_mouse", 1},  {"splash_show_video", 2},      {"splash_show_image", 2},
    {"splash_show_text", 2},       {"show_video", 3},             {"show_image", 3},
    {"show_text", 4},              {"show_message", 1},           {"show_question", 1},
    {"show_message_async", 1},     {"show_question_async", 1},    {"show_error", 2},
    {"show_info", 0},              {"load_info", 1},              {"highscore_add", 2},
    {"highscore_add_current", 0},  {"highscore_value", 1},        {"highscore_name", 1},
    {"highscore_clear", 0},        {"draw_highscore", 4},         {"highscore_show", 1},
    {"highscore_show_ext", 7},     {"highscore_set_background", 1}, {"highscore_set_border", 1},
    {"highscore_set_colors", 3},   {"highscore_set_font", 3},     {"highscore_set_strings", 3},
    {"show_message_ext", 4},       {"message_background", 1},     {"message_button", 1},
    {"message_text_font", 4},      {"message_button_font", 4},    {"message_input_font", 4},
    {"message_alpha", 1},          {"message_mouse_color", 1},    {"message_input_color", 1},
    {"message_position", 2},       {"message_size", 2},           {"message_caption", 2},
    {"show_menu", 2},              {"show_menu_pos", 4},          {"get_integer", 2},
    {"get_integer_async", 2},      {"get_string", 2},             {"get_string_async", 2},
    {"get_login_async", 2},        {"get_color", 1},              {"get_open_filename", 2},
    {"get_save_filename", 2},      {"get_open_filename_ext", 4},  {"get_save_filename_ext", 4},
    {"get_directory", 1},          {"get_directory_alt", 2},
};

// The interaction built-ins alone in the built-in table.
class InteractionDialogTable : public testing::Test {
protected:
    // Runs after the members are constructed, so the guards exist before these globals change and
    // the console pointer refers to a live object. Registration starts in the newer format; a test
    // that needs the older one calls Register again.
    void SetUp() override
    {
        Runner_ShowErrors = false;
        DebugConsole = &m_debug;
        Register(true);
    }
    // The latched keys are global, and a key left held by HoldKey would otherwise reach the next
    // test.
    void TearDown() override { IO_Reset(); }

    // The table is emptied first so that the new entries start at index 0, and the format is set
    // before the registration because the set of registered names depends on it.
    void Register(bool newFormat)
    {
        Code_Function_Free();
        Run_NewFormat = newFormat;
        InitInteractionFunctions();
    }

    // One latch with the A key held.
    static void HoldKey()
    {
        // Both raw flags are written, then IO_Update latches them into the state that IO_KeyDown
        // reads. Without the update the built-ins under test would have no held key to clear.
        IO_RawKeyState.pressed['A'] = 1;
        IO_RawKeyState.held['A'] = 1;
        IO_Update();
    }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
    TErrStreamConsole m_debug;
};

// The same prefix must come out for both formats, since only names after the dialog block differ
// between them.
TEST_F(InteractionDialogTable, RegistersTheDialogBlockFirst)
{
    for (bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat ? "newer format" : "older format");
        Register(newFormat);
        // An assertion that stops the test, because the loop and the check after it index the
        // entries. The count must be strictly greater: the block fills indices 0 to 64, and entry
        // 65 is read as well.
        ASSERT_GT(Code_Function_Table.count, int32_t(std::size(kDialogBlock)));
        for (size_t i = 0; i < std::size(kDialogBlock); ++i) {
            const SBuiltinFunction& entry = Code_Function_Table.entries[i];
            EXPECT_STREQ(entry.name, kDialogBlock[i].name) << "entry " << i;
            EXPECT_EQ(entry.argumentCount, kDialogBlock[i].count) << kDialogBlock[i].name;
        }
        EXPECT_STREQ(Code_Function_Table.entries[std::size(kDialogBlock)].name, "keyboard_get_numlock");
        int32_t gesture = -1;
        if (!newFormat) {
            // The older format is pinned by its total. The newer one is pinned by the position of
            // a late name instead, so its total may change without failing here.
            EXPECT_EQ(Code_Function_Table.count, 108);
        } else {
            ASSERT_TRUE(Code_Function_Find("gpio_set_mode", &gesture));
            // Expects gpio_set_mode at index 96: counting it and one more name gives 96 + 2 = 98
            // entries at indices 0 to 97.
            EXPECT_EQ(gesture + 2, 98) << "98 interaction names before the gestures";
        }
    }
}

// Each line word for word, once a call; no argument is read, so a call
// without any works.
TEST_F(InteractionDialogTable, BuiltinsWithoutWorkPrintTheirLine)
{
    // The three shapes of answer: an undefined value, the number 0 and the empty text. The switch
    // below checks the kind as well as the value, so an undefined result does not pass for a zero.
    enum EResult { kNone, kZero, kEmpty };
    const struct {
        const char* name;
        // Compared including its line end. An empty string means that the built-in has to stay
        // silent, because the two calls together must then print nothing.
        const char* line;
        EResult result;
        // Whether the key held before the calls must be up afterwards. Built-ins that only change
        // a setting leave the input alone, while show_menu, for instance, drops it.
        bool clearsInput;
    } cases[] = {
        {"show_info", "show_info(str) not supported\n", kNone, true},
        {"load_info", "load_info(str) not supported\n", kZero, false},
        {"show_menu", "show_menu(str,default) not implemented.\n", kZero, true},
        {"show_menu_pos", "show_menu_pos(X,Y,str,default) not implemented.\n", kZero, true},
        {"get_color", "get_color(def) is not implemented\n", kZero, true},
        {"get_directory", "get_directory(dname) not implemented.\n", kEmpty, true},
        {"get_directory_alt", "get_directory_alt(capt,root) not implemented.\n", kEmpty, true},
        {"message_text_font", "message_text_font(name,size,color,style) not impleneted\n", kNone, false},
        {"message_button_font", "message_button_font(name,size,color,style) not impleneted\n", kNone, false},
        {"message_input_font", "message_input_font(name,size,color,style) not impleneted\n", kNone, false},
        {"message_alpha", "message_alpha(alpha) not impleneted\n", kNone, false},
        {"message_mouse_color", "message_mouse_color(col) not impleneted\n", kNone, false},
        {"message_input_color", "message_input_color(col) not impleneted\n", kNone, false},
        {"message_position", "message_position(x,y) not impleneted\n", kNone, false},
        {"message_size", "message_size(w,h)not impleneted\n", kNone, false},
        {"message_caption", "message_caption(show,str) not impleneted\n", kNone, false},
        {"splash_set_size", "", kNone, false},
        {"splash_set_stop_mouse", "", kNone, false},
    };
    for (const auto& c : cases) {
        // Latched anew for each case, because a clearing built-in in the case before has released
        // the key.
        HoldKey();
        // A console of its own for each case, so the text compared below holds the output of these
        // two calls and nothing from earlier rows.
        TErrStreamConsole debug;
        DebugConsole = &debug;
        // Only the first result is kept. The second call is there for its output: it must print
        // the line again, so a message shown just once per run would fail.
        const ScriptValue first = Builtin_Call(c.name);
        Builtin_Call(c.name);
        EXPECT_EQ(std::string(debug.Text()), std::string(c.line) + c.line) << c.name;
        switch (c.result) {
        case kNone: EXPECT_EQ(first.Kind(), uint32_t(KIND_UNDEFINED)) << c.name; break;
        case kZero:
            EXPECT_EQ(first.Kind(), uint32_t(KIND_NUMBER)) << c.name;
            EXPECT_EQ(first.real, 0.0) << c.name;
            break;
        case kEmpty: EXPECT_EQ(TextOf(first), "") << c.name; break;
        }
        EXPECT_EQ(IO_KeyDown('A'), !c.clearsInput) << c.name;
        // The local console ends with this iteration, so the global pointer goes back to the
        // fixture's console before that.
        DebugConsole = &m_debug;
    }
    // The lines belong on the debug console alone; none of them may count as a logged error.
    EXPECT_EQ(m_errors.Logged(), "");
}

// The players show nothing here and report success: no message, and the
// input is cleared as after a shown splash.
TEST_F(InteractionDialogTable, SplashAndShowBuiltinsClearInput)
{
    // Each row passes as many arguments as the registration declares, unlike the calls without
    // arguments in the test above.
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
    } cases[] = {
        {"splash_show_video", {Text("intro.mp4"), ScriptValue::FromReal(1)}},
        {"splash_show_image", {Text("intro.png"), ScriptValue::FromReal(30)}},
        {"splash_show_text", {Text("intro.txt"), ScriptValue::FromReal(30)}},
        {"show_video", Builtin_Reals({0, 1, 0})},
        {"show_image", {Text("a.png"), ScriptValue::FromReal(0), ScriptValue::FromReal(5)}},
        {"show_text", {Text("a.txt"), ScriptValue::FromReal(1), ScriptValue::FromReal(0xFF), ScriptValue::FromReal(5)}},
    };
    for (const auto& c : cases) {
        // The key has to be down before the call, or the check that it is up afterwards would pass
        // without the built-in doing anything.
        HoldKey();
        const ScriptValue result = Builtin_Call(c.name, c.args);
        EXPECT_EQ(result.Kind(), uint32_t(KIND_UNDEFINED)) << c.name;
        EXPECT_FALSE(IO_KeyDown('A')) << c.name;
    }
    EXPECT_EQ(m_errors.Logged(), "");
}

TEST_F(InteractionDialogTable, ShowErrorReportsItsMessage)
{
    Builtin_Call("show_error", {Text("Level file damaged"), ScriptValue::FromReal(0)});
    // Searched as a part of the log, so text that the error report puts around the message does
    // not matter.
    EXPECT_NE(m_errors.Logged().find("Level file damaged"), std::string::npos) << m_errors.Logged();
    EXPECT_FALSE(Error_Quitting) << "not fatal unless abort is set";
}

// ====================================================== in a running game

// A game whose one instance runs the test's step action in the first frame
// and keeps the map of every dialog event (63) it gets.
class DialogGame {
public:
    // The game description, with both event handlers, must be complete before the harness is built
    // from it, which is why the harness is created last and through a pointer. The handlers
    // capture this, so the object has to stay at its address while the game lives.
    DialogGame(bool newFormat, std::function<void()> firstStep)
    {
        SHarnessGame game;
        game.newFormat = newFormat;
        SHarnessObject object;
        object.name = "obj_dialogs";
        object.events.push_back({EVENT_STEP, 0, [this, firstStep](CInstance*, CInstance*) {
                                     // The step event runs every frame, but the action must run
                                     // once: a test that steps three frames would otherwise open
                                     // its dialogs three times and use up the answers.
                                     if (!m_stepped) firstStep();
                                     m_stepped = true;
                                 }});
        object.events.push_back({EVENT_OTHER, kDialogEvent, [this](CInstance*, CInstance*) {
                                     // Copied while the event runs, so the checks made after
                                     // stepping read these snapshots and do not depend on what the
                                     // global map holds by then.
                                     m_events.push_back(AsyncEvent_Snapshot(Async_LoadMap, kDialogEvent));
                                 }});
        game.objects.push_back(object);
        game.rooms.push_back(HarnessRoom("rm_dialogs", {HarnessPlaced(0, 100001)}));
        m_harness = std::make_unique<CEngineHarness>(game);
    }

    CEngineHarness& Harness() { return *m_harness; }
    const std::vector<SAsyncEvent>& Events() const { return m_events; }

private:
    bool m_stepped = false;
    std::vector<SAsyncEvent> m_events;
    // Declared last and so destroyed first: a handler that still runs while the game shuts down
    // finds the flag and the event list alive.
    std::unique_ptr<CEngineHarness> m_harness;
};

// The status of the request with that id; -1 when there is none.
int32_t StatusOf(int32_t id)
{
    // Walks the global request list by id. Asynchronous dialogs are kept there as requests, so
    // this shows whether a dialog is still waiting before its event has arrived.
    for (const HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next)
        if (request->id == id) return request->status;
    return -1;
}

// The error window shows the text form of any value; "#" breaks the line
// only in games of the older format. The key held when it closes does not
// reach the game.
TEST(InteractionDialogGame, ShowMessageShowsTheTextFormAndClearsInput)
{
    for (bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat ? "newer format" : "older format");
        // Opened inside the loop so that each format starts with a full set of three answers, one
        // for each show_message call.
        CPanelAnswersScope answers("error: ok\nerror: ok\nerror: ok\n");
        // Neither 0 nor 1, so both checks fail if the step action never ran.
        double heldBefore = -1, heldAfter = -1;
        DialogGame game(newFormat, [&] {
            // Read before the first message to show that the key did reach the game; only then
            // does the 0 after the message prove that it was cleared.
            heldBefore = Builtin_Call("keyboard_check", Builtin_Reals({kAnyKey})).real;
            Builtin_Call("show_message", Builtin_Reals({3}));
            heldAfter = Builtin_Call("keyboard_check", Builtin_Reals({kAnyKey})).real;
            Builtin_Call("show_message", Builtin_Reals({2.5}));
            Builtin_Call("show_message", {Text("one#two\\#three")});
        });
        ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
        // Pressed after the boot and before the step, so the first frame, which runs the action,
        // sees the key held.
        game.Harness().KeyDown(SDLK_a);
        game.Harness().Step(1);
        EXPECT_EQ(heldBefore, 1.0);
        EXPECT_EQ(heldAfter, 0.0);
        // The script text is one#two\#three. In the older format the bare # becomes a carriage
        // return and \# becomes a plain #; the newer format shows every character as it is.
        const std::string third = newFormat ? "one#two\\#three" : "one\rtwo#three";
        // Searched as one piece, so the three messages must appear in this order with nothing
        // between them. A whole number shows no decimals, while 2.5 shows two.
        const std::string shown = "Loomcraft: 3\nLoomcraft: 2.50\nLoomcraft: " + third + "\n";
        EXPECT_NE(game.Harness().ErrorOutput().find(shown), std::string::npos) << game.Harness().ErrorOutput();
        EXPECT_EQ(game.Harness().ErrorOutput().find("Panels:"), std::string::npos) << "every answer was used";
    }
}

// One dialog on screen at a time: the second message waits for the first
// one's answer. Every answer comes as event 63 with its own id; a
// deprecated blocking form queues its notice as a message nobody holds the
// id of; a text entry answers the text and its number.
TEST(InteractionDialogGame, AsynchronousDialogsAnswerThroughEvent63)
{
    // One line for each panel in the order they open: first message, second message, deprecation
    // notice, integer entry, text entry. The last line has no text after its colon and stands for
    // an empty entry.
    CPanelAnswersScope answers("error: ok\nerror: ok\nerror: ok\ntext: 42\ntext:\n");
    std::vector<double> ids;
    ScriptValue question;
    std::string notice, noticeCaption, firstCaption, runnerCaption;
    int32_t firstStatus = -1, secondStatus = -1;
    DialogGame game(false, [&] {
        runnerCaption = CaptionText != nullptr ? CaptionText : "Made with Loomcraft: Studio";
        ids.push_back(Builtin_Call("show_message_async", {Text("first")}).real);
        // The queue head is read directly after each call, while it is the dialog that was just
        // queued. A later read would find another one there, or none.
        if (DialogQueue != nullptr) firstCaption = DialogQueue->caption;
        ids.push_back(Builtin_Call("show_message_async", Builtin_Reals({2})).real);
        // Taken inside the action, because after the three steps below both messages are answered
        // and the difference between them is gone.
        firstStatus = StatusOf(int32_t(ids[0]));
        secondStatus = StatusOf(int32_t(ids[1]));
        // Changed between two dialogs, so the first one must carry the old caption and the notice
        // the new one.
        Builtin_Call("window_set_caption", {Text("Chapter 2")});
        // Returns an undefined value straight away, and its own text appears nowhere in the
        // notice.
        question = Builtin_Call("show_question", {Text("not read")});
        if (DialogQueue != nullptr) {
            notice = DialogQueue->message;
            noticeCaption = DialogQueue->caption;
        }
        ids.push_back(Builtin_Call("get_integer_async", {Text("How many?"), ScriptValue::FromReal(7)}).real);
        ids.push_back(Builtin_Call("get_string_async", {Text("Name?"), Text("Zoe")}).real);
    });
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    game.Harness().Step(3);

    ASSERT_EQ(ids.size(), 4u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(firstStatus, kHttpStatusComplete) << "the first message was shown and answered at once";
    EXPECT_EQ(secondStatus, kHttpStatusPending) << "the second waits for the first one's event";
    EXPECT_EQ(question.Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(notice,
              "'show_question' has been deprecated on this platform.\nPlease use 'show_question_async' instead.");
    EXPECT_EQ(firstCaption, runnerCaption);
    EXPECT_EQ(noticeCaption, "Chapter 2") << "the dialogs follow the window caption";

    const std::vector<SAsyncEvent>& events = game.Events();
    // Stops the test on any other count, since the checks below index events 0 to 4.
    ASSERT_EQ(events.size(), 5u) << game.Harness().ErrorOutput();
    const std::vector<std::string> messageKeys = {"id", "status"};
    // A text entry's map has two keys more than a message's: the entered text and its value as a
    // number.
    const std::vector<std::string> textKeys = {"id", "result", "status", "value"};
    EXPECT_EQ(events[0].Keys(), messageKeys);
    EXPECT_EQ(events[0].Number("id"), ids[0]);
    EXPECT_EQ(events[1].Number("id"), ids[1]);
    EXPECT_EQ(events[2].Keys(), messageKeys);
    for (double id : ids) EXPECT_NE(events[2].Number("id"), id) << "nobody holds the notice's id";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(events[i].Number("status"), 1) << "event " << i;

    EXPECT_EQ(events[3].Keys(), textKeys);
    // The notice takes events[2] but has no entry in ids, so from here on the indices differ by
    // one: ids[2] belongs to events[3] and ids[3] to events[4].
    EXPECT_EQ(events[3].Number("id"), ids[2]);
    EXPECT_EQ(events[3].Text("result"), "42");
    EXPECT_EQ(events[3].Number("value"), 42);
    EXPECT_EQ(events[3].Number("status"), 1);
    EXPECT_EQ(events[4].Number("id"), ids[3]);
    // The call offered Zoe as its second argument, yet an empty entry comes back empty and is not
    // replaced by it.
    EXPECT_EQ(events[4].Text("result"), "");
    EXPECT_EQ(events[4].Number("status"), 0) << "an empty answer";
}

// A cancelled panel answers the empty text; a chosen file can then be
// opened by its full path, though it lies outside every folder of the
// game, for reading after an open panel and for writing after a save panel.
TEST(InteractionDialogGame, ChosenFilesOpenByTheirPath)
{
    CTempDir outside;
    // The space in the name checks that an answer line is taken up to its end and not just to the
    // first blank.
    const std::string chosen = outside.File("chosen level.txt");
    const std::string exported = outside.File("export.txt");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the game opens the file.
    std::ofstream(chosen) << "level 7\n";
    CPanelAnswersScope answers("open: cancel\nopen: " + chosen + "\nsave: " + exported + "\n");
    std::string cancelled = "-", opened, read, saved;
    // Start values that fail their checks if the action never runs: 0 is not below 0, and -1 is
    // not at least 0. The "-" in cancelled does the same for the empty text.
    double unlistedFile = 0, readFile = -1;
    DialogGame game(false, [&] {
        // Tried before any panel has opened. The same path is opened again after the panel
        // returned it, so the difference comes from the choice and not from the file.
        unlistedFile = Builtin_Call("file_text_open_read", {Text(chosen.c_str())}).real;
        cancelled = TextOf(Builtin_Call("get_open_filename", {Text("Levels|*.txt"), Text("")}));
        opened = TextOf(Builtin_Call("get_open_filename_ext",
                                     {Text("Levels|*.txt"), Text(""), Text(outside.Path().c_str()), Text("Load")}));
        readFile = Builtin_Call("file_text_open_read", {Text(opened.c_str())}).real;
        read = TextOf(Builtin_Call("file_text_read_string", Builtin_Reals({readFile})));
        Builtin_Call("file_text_close", Builtin_Reals({readFile}));
        saved = TextOf(Builtin_Call("get_save_filename", {Text(""), Text("export.txt")}));
        const double out = Builtin_Call("file_text_open_write", {Text(saved.c_str())}).real;
        Builtin_Call("file_text_write_string", {ScriptValue::FromReal(out), Text("exported")});
        // Closed before the action ends, so that the text is complete on disk when ReadWholeFile
        // looks at it after the step.
        Builtin_Call("file_text_close", Builtin_Reals({out}));
    });
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    game.Harness().Step(1);
    EXPECT_LT(unlistedFile, 0) << "before the panel the path maps nowhere";
    EXPECT_EQ(cancelled, "");
    EXPECT_EQ(opened, chosen);
    EXPECT_GE(readFile, 0);
    EXPECT_EQ(read, "level 7");
    EXPECT_EQ(saved, exported);
    EXPECT_EQ(ReadWholeFile(exported), "exported");
}

// The engine-drawn window does not tell which button closed it.
TEST(InteractionDialogGame, ShowMessageExtAnswersZero)
{
    // Two different buttons, so a constant 0 can be told from a result that follows the answer.
    CPanelAnswersScope answers("box: 2\nbox: 3\n");
    std::vector<ScriptValue> results;
    DialogGame game(false, [&] {
        for (int32_t i = 0; i < 2; ++i) {
            results.push_back(
                Builtin_Call("show_message_ext", {Text("Continue?"), Text("Yes"), Text("No"), Text("Maybe")}));
        }
    });
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    game.Harness().Step(1);
    // Checked first because the loop below would pass without testing anything if the list were
    // empty.
    ASSERT_EQ(results.size(), 2u);
    for (const ScriptValue& result : results) {
        EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
        EXPECT_EQ(result.real, 0.0);
    }
}

}  // namespace
