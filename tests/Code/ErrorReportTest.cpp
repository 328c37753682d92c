// The runtime-error report: framing, showing and keeping, the dialog
// layout, the fatal rule, and the interpreter's and Error_Fatal's endings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Event.h"
#include "Code/StackTrace.h"
#include "Code/VM_Exec.h"
#include "ErrorTestSupport.h"
#include "Host/Panels.h"
#include "IO/IO_Main.h"
#include "Object/Object_Class.h"
#include "Run/Run_Loop.h"
#include "support/PanelAnswers.h"

namespace {

// The frame of a report: a line of 92 hashes, the header with the message, a second line of
// hashes, then a line of 92 dashes with the call stack below it. The tests build whole reports
// from these pieces and compare them exactly, so a changed width or newline fails most of them.
const std::string kHashes = std::string(92, '#') + "\n";
const std::string kDashes = std::string(92, '-') + "\n";

// Three compiled functions deep: a script called from a script called from
// an object's Step event, the innermost without a statement number.
struct SThreeDeepStack {
    // Each frame points to its caller, so the list runs inner, middle, outer. The pointers refer
    // to members of this same object, and a copy of the struct would still point into the
    // original.
    SStackTraceFrame outer{nullptr, "lcl_Object_obj_player_Step_0", 12};
    SStackTraceFrame middle{&outer, "lcl_Script_scr_move", 3};
    SStackTraceFrame inner{&middle, "lcl_Script_scr_clamp", -1};
    SStackTraceFrame* head = &inner;

    // The stack part as the report must print it, innermost call first. A statement number of -1
    // leaves out the bracketed line number.
    static std::string Lines()
    {
        return kDashes + "called from - lcl_Script_scr_clamp\n" + "called from - lcl_Script_scr_move (line 3)\n" +
               "called from - lcl_Object_obj_player_Step_0 (line 12)\n";
    }
};

// Runs each test with a three-deep call stack and one object named obj_player.
class ErrorReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The object table is a global that may already exist. It is created here only when
        // missing, and TearDown frees it only in that case, so a table made elsewhere survives.
        m_madeObjects = ObjectTable == nullptr;
        if (m_madeObjects) Object_Init();
        m_player = Object_Add();
        ASSERT_GE(m_player, 0);
        ObjectTable->Find(m_player)->SetName("obj_player");
        // StackTrace_Head takes the address of the variable that holds the innermost frame, not
        // the frame itself, hence the separate head member.
        StackTrace_Head = &m_stack.head;
    }
    void TearDown() override
    {
        if (m_madeObjects) Object_FreeAll();
    }

    // Sets the globals from which the report header is made. For a timeline moment the object
    // number is read as a time line and the subtype as the time step.
    void SetEvent(int32_t object, int32_t type, int32_t subtype)
    {
        Event_CurrentObject = object;
        Event_CurrentType = type;
        Event_CurrentSubtype = subtype;
    }

    CErrorStateGuard m_errors;
    SThreeDeepStack m_stack;
    bool m_madeObjects = false;
    int32_t m_player = -1;
};

TEST_F(ErrorReportTest, GoldenReportsOfEventsTimelineMomentsAndScripts)
{
    const struct {
        const char* label;
        int32_t type;
        int32_t subtype;
        bool fatal;
        const char* message;
        std::string header;
    } cases[] = {
        {"object event, fatal", EVENT_STEP, 0, true, "Divide by zero",
         "FATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_player:\n\n\nDivide by zero"},
        {"object event", EVENT_ALARM, 3, false, "Variable not set",
         "ERROR in\naction number 1\nof Alarm Event for alarm 3\nfor object obj_player:\n\n\nVariable not set"},
        {"timeline moment, fatal", EVENT_TIMELINE_MOMENT, 40, true, "Array index out of range",
         "FATAL ERROR in\naction number 1\nat time step40\nof time line <undefined>:\n\n\nArray index out of range"},
        {"timeline moment", EVENT_TIMELINE_MOMENT, 0, false, "Sound not found",
         "ERROR in\naction number 1\nat time step0\nof time line <undefined>:\n\n\nSound not found"},
        {"script in a key press, fatal", EVENT_KEY_PRESS, 37, true,
         "draw_sprite argument 3 incorrect type (array) expecting a Number (ZQGI32)",
         "FATAL ERROR in\naction number 1\nof Key Press Event for <Left> Key\nfor object obj_player:\n\n\n"
         "draw_sprite argument 3 incorrect type (array) expecting a Number (ZQGI32)"},
        {"script in a user event", EVENT_OTHER, 12, false, "Creating instance for non-existing object: 99",
         "ERROR in\naction number 1\nof Other Event: User Defined 2\nfor object obj_player:\n\n\n"
         "Creating instance for non-existing object: 99"},
    };
    for (const auto& c : cases) {
        // A new guard for each case, since a fatal case leaves Error_Quitting set and later errors
        // would then be dropped. The switches and the stack head are set after it, because it
        // starts from its own state.
        CErrorStateGuard fresh;
        Console_Headless = true;  // a non-fatal report only logs and goes on
        StackTrace_Head = &m_stack.head;
        // A timeline moment gets 2, which names no time line here, so its header says <undefined>.
        // The other cases use the test's object.
        SetEvent(c.type == EVENT_TIMELINE_MOMENT ? 2 : m_player, c.type, c.subtype);
        Error_ShowRuntime(c.message, c.fatal);

        std::string report = kHashes + c.header + "\n" + kHashes + SThreeDeepStack::Lines();
        EXPECT_EQ(CErrorStateGuard::LastShown(), report) << c.label;
        // The console gets the same report with a prefix and one newline more, while the text kept
        // as last shown has neither.
        EXPECT_EQ(fresh.Logged(), "ERROR!!! :: " + report + "\n") << c.label;
        EXPECT_TRUE(Error_Occurred) << c.label;
        // Headless, only a fatal error makes the game quit: it sets Error_Quitting and asks for
        // the quit room change. A non-fatal one is recorded and the game goes on.
        EXPECT_EQ(Error_Quitting, c.fatal) << c.label;
        EXPECT_EQ(Run_PendingRoom, c.fatal ? kRoomChangeQuit : kRoomChangeNone) << c.label;
    }
}

TEST_F(ErrorReportTest, EventDescriptionsOfTheHeader)
{
    // Each type reads its subtype in its own way: an alarm number, a key code, an object index or
    // an event number. User events start at 10, so 25 is User Defined 15. Subtypes and types
    // without a name must give a placeholder, down to -1.
    const struct {
        int32_t type;
        int32_t subtype;
        const char* text;
    } cases[] = {
        {EVENT_CREATE, 0, "Create Event"},
        {EVENT_DESTROY, 0, "Destroy Event"},
        {EVENT_ALARM, 11, "Alarm Event for alarm 11"},
        {EVENT_STEP, 2, " Step Event2"},
        {EVENT_COLLISION, 9999, "Collision Event with <undefined>"},
        {EVENT_KEYBOARD, 97, "Keyboard Event for Keypad-1 Key"},
        {EVENT_KEY_PRESS, 65, "Key Press Event for A-key Key"},
        {EVENT_KEY_RELEASE, 115, "Key Release Event for F4 Key"},
        {EVENT_KEYBOARD, 200, "Keyboard Event for <unknown> Key"},
        {EVENT_KEYBOARD, 111, "Keyboard Event for Keypad / Key"},
        {EVENT_MOUSE, 61, "Mouse Event for Mouse Wheel Down"},
        {EVENT_MOUSE, 20, "Mouse Event for <unknown>"},
        {EVENT_OTHER, 25, "Other Event: User Defined 15"},
        {EVENT_OTHER, 59, "Other Event: <unknown>"},
        {EVENT_OTHER, 62, "Async Event: HTTP"},
        {EVENT_OTHER, 64, "Async Event: <unknown>"},
        {EVENT_DRAW, 0, "Draw Event"},
        {EVENT_CLEAN_UP, 0, "<Unknown Event>"},
        {EVENT_PRE_CREATE, 0, "PreCreate Event"},
        {11, 0, "<Unknown Event>"},
        {-1, -1, "<Unknown Event>"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Event_GetDescription(c.type, c.subtype), c.text) << c.type << "," << c.subtype;
    // A collision's subtype is the index of the other object. The index 9999 in the list gives
    // <undefined>, and an existing one gives the object's name.
    EXPECT_STREQ(Event_GetDescription(EVENT_COLLISION, m_player), "Collision Event with obj_player");
}

TEST_F(ErrorReportTest, OnlyTheFirstFatalErrorIsShown)
{
    Console_Headless = true;
    SetEvent(m_player, EVENT_CREATE, 0);
    Error_ShowRuntime("first", true);
    // Copied into strings of the test's own, so that a later report cannot change what is
    // compared.
    std::string first = CErrorStateGuard::LastShown();
    std::string logged = m_errors.Logged();
    // After a fatal error all further reports are dropped, whether fatal or not and through either
    // function. Neither the kept text nor the log may change.
    Error_ShowRuntime("second", true);
    Error_ShowRuntime("third", false);
    Error_Show("plain", false);
    EXPECT_NE(first.find("\n\n\nfirst\n"), std::string::npos);
    EXPECT_EQ(CErrorStateGuard::LastShown(), first);
    EXPECT_EQ(m_errors.Logged(), logged);
}

TEST_F(ErrorReportTest, EmptyStackAndNoMessageGiveTheBareFrame)
{
    Console_Headless = true;
    StackTrace_Head = nullptr;
    SetEvent(m_player, EVENT_DRAW, 0);
    // A null message counts as empty text. The header then ends in four newlines, three before the
    // message and one that closes it, and with no stack nothing follows the dashes.
    Error_ShowRuntime(nullptr, false);
    EXPECT_EQ(CErrorStateGuard::LastShown(),
              kHashes + "ERROR in\naction number 1\nof Draw Event\nfor object obj_player:\n\n\n\n" + kHashes + kDashes);
}

TEST_F(ErrorReportTest, AnOverlongHeaderIsCutAndTheStackStillFollows)
{
    Console_Headless = true;
    SetEvent(-1, -1, -1);
    std::string message(40000, 'x');
    Error_ShowRuntime(message.c_str(), false);
    std::string header = "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\n";
    // The header with its message holds at most kErrorHeaderSize - 1 characters, so the x's fill
    // just what the fixed words leave. The closing newline, the hashes and the stack are added
    // after the cut and stay whole.
    header += std::string(kErrorHeaderSize - 1 - header.size(), 'x');
    EXPECT_EQ(CErrorStateGuard::LastShown(), kHashes + header + "\n" + kHashes + SThreeDeepStack::Lines());
}

// The dialog is the error window, answered here from a response file: it
// logs the laid-out text and takes one line.
TEST_F(ErrorReportTest, NonFatalErrorsEndTheGameUnlessHeadlessOrDialogsAreOff)
{
    // The file holds a single answer, enough for the one case that opens the dialog. The end of
    // the test depends on that.
    CPanelAnswersScope answers("error: ok\n");
    const struct {
        const char* label;
        bool headless;
        bool dialogs;
        bool allFatal;
        bool quits;
        bool dialogShown;
    } cases[] = {
        {"dialog shown", false, true, false, true, true},
        {"-headless", true, true, false, false, false},
        {"-noerrors", false, false, false, false, false},
        {"every error fatal", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        CErrorStateGuard fresh;
        Console_Headless = c.headless;
        Runner_ShowErrors = c.dialogs;
        Error_AllFatal = c.allFatal;
        // Taken after the new guard is in place. A shown dialog gets newly laid-out text, so a
        // changed pointer tells that it was opened.
        char* before = Error_Dialog.text;
        // Makes A a held key before the error. Without the IO_Update the key would not count as
        // down yet, and the check after the report would prove nothing.
        IO_RawKeyState.pressed['A'] = 1;
        IO_RawKeyState.held['A'] = 1;
        IO_Update();
        Error_Show("Unable to find sprite", false);
        EXPECT_FALSE(IO_KeyDown('A')) << c.label << ": a key held over the report is let go";
        EXPECT_EQ(Error_Quitting, c.quits) << c.label;
        EXPECT_EQ(Run_PendingRoom, c.quits ? kRoomChangeQuit : kRoomChangeNone) << c.label;
        EXPECT_EQ(CErrorStateGuard::LastShown(), "Unable to find sprite") << c.label;
        EXPECT_EQ(Error_Dialog.text != before, c.dialogShown) << c.label;
        const std::string line = "ERROR!!! :: Unable to find sprite\n";
        if (c.dialogShown) {
            EXPECT_TRUE(Error_Dialog.mayContinue) << c.label;
            // The order matters: the window logs its laid-out text first, and the plain console
            // line follows once the dialog has been answered.
            EXPECT_EQ(fresh.Logged(), "Loomcraft: " + std::string(Error_Dialog.text) + "\n" + line) << c.label;
        } else {
            EXPECT_EQ(fresh.Logged(), line) << c.label;
        }
    }
    IO_Reset();
    // Asks for one more answer on purpose. The complaint that no line is left proves that the
    // shown dialog took the only one; the other cases, which must not open a dialog, are checked
    // by their unchanged text pointer.
    Panels_ShowError("t", "only the shown dialog took a line");
    EXPECT_NE(m_errors.Logged().find("no line left"), std::string::npos) << m_errors.Logged();
}

// Error_Show still keeps the text and sets Error_Occurred while quiet. Error_Fatal in the same
// mode leaves Error_Occurred alone, as a later test checks.
TEST_F(ErrorReportTest, TheQuietFlagSilencesTheConsoleLineOnly)
{
    Console_Headless = true;
    Error_Quiet = true;
    Error_Show("watch failed", false);
    EXPECT_EQ(m_errors.Logged(), "");
    EXPECT_EQ(CErrorStateGuard::LastShown(), "watch failed");
    EXPECT_TRUE(Error_Occurred);
}

TEST_F(ErrorReportTest, TheDialogBreaksLinesAndExpandsTabsWhateverTheLength)
{
    // The layout puts this rule of 43 underscores above every message, even an empty one.
    const std::string underline = "\r\n" + std::string(43, '_') + "\r\n";
    // Two break characters in a row, in any mix, make one line break: three newlines give two
    // breaks, a pair and a single. A tab becomes seven spaces wherever it stands, so 5000 tabs
    // grow to 35000 characters and the buffer has to allow for that growth.
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"a\r\nb\n\nc", "a\r\nb\r\nc"},
        {"a\rb\n\rc", "a\r\nb\r\nc"},
        {"a\n\n\nb", "a\r\n\r\nb"},
        {"x\ty", "x       y"},
        {"end\n", "end\r\n"},
        {"", ""},
        {std::string(5000, '\t'), std::string(35000, ' ')},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Error_ShowDialog(c.message.c_str(), true)) << "no debugger: the window aborts";
        ASSERT_NE(Error_Dialog.text, nullptr);
        // Only the first 20 characters go into the failure message, since one case is 5000 tabs
        // long.
        EXPECT_EQ(std::string(Error_Dialog.text), underline + c.shown) << c.message.substr(0, 20);
    }
}

// ---------------------------------------------------------- fatal endings

TEST_F(ErrorReportTest, QuietErrorsShowNothingAndMarkTheCodeAsFailed)
{
    Error_Quiet = true;
    Error_FatalEndsProcess = true;  // would end the process if reached
    SVMFrame frame{};
    // Values other than the expected results, so that the checks below can see VM_Error change
    // them.
    frame.codeSize = 96;
    frame.pc = 12;
    frame.depth = 3;
    VM_Error(&frame, "DoAdd :2: undefined value %s", "x");
    // The position moves from 12 to the code size, 96, and the stack depth drops from 3 to 0,
    // which leaves the interpreter nothing more to run in this frame.
    EXPECT_EQ(frame.pc, 96);
    EXPECT_EQ(frame.depth, 0);
    EXPECT_TRUE(Code_ErrorPending);
    // Cleared so that the second check can pass only if Error_Fatal sets the flag itself.
    Code_ErrorPending = false;
    Error_Fatal("Divide by zero");
    EXPECT_TRUE(Code_ErrorPending);
    // Quiet or not, the text is kept for Error_GetLastError. Only the log, Error_Occurred and the
    // room change stay untouched.
    EXPECT_STREQ(Error_GetLastError(), "Divide by zero");
    EXPECT_EQ(m_errors.Logged(), "");
    EXPECT_FALSE(Error_Occurred);
    EXPECT_EQ(Run_PendingRoom, kRoomChangeNone);
}

TEST_F(ErrorReportTest, InAChainedGameFatalErrorsEndOnlyTheGame)
{
    Console_Headless = true;
    Run_ChainedGame = true;
    // Set to show that a chained game takes precedence: both functions return here and ask for the
    // end of the game instead of ending the process.
    Error_FatalEndsProcess = true;
    SVMFrame frame{};
    VM_Error(&frame, "stack underflow");
    EXPECT_EQ(Run_PendingRoom, kRoomChangeEndGame);
    EXPECT_TRUE(Code_ErrorPending);
    EXPECT_TRUE(Error_Quitting);
    // The flag and the room request are cleared between the two halves, but Error_Quitting stays
    // set. Error_Fatal must therefore ask for the end of the game even when it is already
    // quitting.
    Code_ErrorPending = false;
    Run_PendingRoom = kRoomChangeNone;
    Error_Fatal("Divide by zero");
    EXPECT_EQ(Run_PendingRoom, kRoomChangeEndGame);
    EXPECT_FALSE(Code_ErrorPending) << "Error_Fatal does not mark the code";
}

TEST(VMLocalsTest, ALocalsObjectHasUnsetSlotsAndNoOuterScope)
{
    ZQObjectBase* locals = VM_CreateLocals(5);
    ASSERT_NE(locals, nullptr);
    EXPECT_STREQ(locals->className, "Locals");
    // The object states five slots but has no slot array yet, so code that indexes slots must
    // check the pointer and cannot rely on the count.
    EXPECT_EQ(locals->slotCount, 5u);
    EXPECT_EQ(locals->defaultKind, uint32_t(KIND_UNSET));
    EXPECT_EQ(locals->slots, nullptr);
    EXPECT_EQ(locals->outerScope, nullptr);
    EXPECT_EQ(locals->classKind, OBJECT_KIND_PLAIN);
    // The caller owns the locals object and has to free it.
    ZQObjectBase::Free(locals);
}

using ErrorReportDeathTest = ErrorReportTest;

// EXPECT_EXIT runs each block in a child process, so the switch set inside does not reach this
// process. The two endings differ by exit status: 1 from Error_Fatal and 255 from VM_Error.
TEST_F(ErrorReportDeathTest, FatalErrorsEndTheProcessWithTheirStatuses)
{
    EXPECT_EXIT(
        {
            Error_FatalEndsProcess = true;
            Error_Fatal("Divide by zero");
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            Error_FatalEndsProcess = true;
            SVMFrame frame{};
            VM_Error(&frame, "DoCall :: unknown function");
        },
        testing::ExitedWithCode(255), "");
}

}  // namespace
