// The dialog bridges answered from a response file: each kind of panel
// completes its dialog request with the status and answer bytes its reader
// expects, passwords never reach a console, the error window logs and
// completes a pending request (and under "-headless" only logs), and the
// message box takes the file's button without entering its loop.
#include <gtest/gtest.h>

#include <string>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Debug/InputQuery.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerPanels.h"
#include "Platform/Console.h"
#include "Platform/PlatformWindow.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/PanelAnswers.h"

namespace {

// A dialog request as the input-query module queues one: no URL, no
// buffer, pending.
class CDialogRequest {
public:
    // Every address argument is null, so the buffer stays null until a dialog's answer is stored.
    CDialogRequest() : m_request(new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false)) {}
    ~CDialogRequest()
    {
        // The request is unlinked before it is deleted, so nothing that walks the linked requests
        // can reach freed memory.
        HttpRequest_Unlink(m_request);
        delete m_request;
    }
    // The object owns its request, and a copy would unlink and delete the same one twice.
    CDialogRequest(const CDialogRequest&) = delete;
    CDialogRequest& operator=(const CDialogRequest&) = delete;

    int32_t Id() const { return m_request->id; }
    const HTTP_REQ_CONTEXT& operator*() const { return *m_request; }
    // Builds the text from the received count instead of stopping at a zero byte, so separators
    // and terminators stay visible: a login of bob and secret comes back as 11 bytes, 3 + 1 + 6 +
    // 1. A null buffer gives an empty string, which differs from an answer of one zero byte.
    std::string Answer() const
    {
        return m_request->buffer != nullptr ? std::string(reinterpret_cast<const char*>(m_request->buffer),
                                                          size_t(m_request->received))
                                            : std::string();
    }

private:
    HTTP_REQ_CONTEXT* m_request;
};

// Gives debug, error and silent output a console each, so a test can tell where a line was logged.
// The dialog ids and run flags are globals that outlive a test, hence the resets on both sides.
class PanelBridgesTest : public testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_debug;
        ErrorConsole = &m_errors;
        SilentConsole = &m_silent;
        DialogCurrentId = -1;
        Mac_PendingDialogId = -1;
    }
    void TearDown() override
    {
        DialogCurrentId = -1;
        Mac_PendingDialogId = -1;
        Runner_Headless = false;
        Run_Running = false;
    }
    // Joins the three consoles, so one search for a password covers them all.
    std::string Everything() const
    {
        return std::string(m_debug.Text()) + m_errors.Text() + m_silent.Text();
    }

    // TearDown leaves the console globals alone although they point at members of this fixture;
    // putting them back is left to this guard.
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_debug;
    TErrStreamConsole m_errors;
    TErrStreamConsole m_silent;
};

// The panel call takes no id, so the current dialog id has to be set first for the answer to find
// its request.
void ShowText(int32_t id)
{
    DialogCurrentId = id;
    Mac_ShowInputPanel(nullptr, "Name?", "preset");
}

void ShowQuestion(int32_t id)
{
    DialogCurrentId = id;
    Mac_ShowQuestionPanel("Sure?");
}

// The message and login calls take the request id as an argument, so no global is set beforehand.
void ShowMessage(int32_t id) { Platform_ShowMessageAsync("Title", "Hello", id); }

void ShowLogin(int32_t id) { Platform_ShowLoginAsync("preset-user", "preset-pw", id); }

} // namespace

// Each case supplies one response line, shows one dialog and checks the request straight after the
// call returns, with no event loop run in between. A line of the wrong kind counts as a cancel.
TEST_F(PanelBridgesTest, EachKindCompletesItsRequestWithItsStatusAndAnswer)
{
    using namespace std::string_literals;
    const struct {
        const char* label;
        const char* line;
        void (*show)(int32_t id);
        int32_t status;
        // A std::string, because the expected answers contain zero bytes that a C string
        // comparison would stop at. A cancelled text is one zero byte, a cancelled login two: an
        // empty name and an empty password.
        std::string answer;
    } cases[] = {
        {"text", "text: hello\n", ShowText, 1, "hello\0"s},
        {"empty text", "text:\n", ShowText, 0, "\0"s},
        {"text cancelled by a wrong line", "question: yes\n", ShowText, 0, "\0"s},
        {"yes", "question: yes\n", ShowQuestion, 1, "1\0"s},
        {"no", "question: no\n", ShowQuestion, 0, "0\0"s},
        {"message", "error: ok\n", ShowMessage, 1, "OK\0"s},
        {"login", "login: bob\tsecret\n", ShowLogin, 1, "bob\0secret\0"s},
        {"login cancelled by a wrong line", "text: secret\n", ShowLogin, 0, "\0\0"s},
    };
    for (const auto& c : cases) {
        // A fresh scope for each case, so every dialog starts from its own line.
        CPanelAnswersScope answers(c.line);
        CDialogRequest request;
        c.show(request.Id());
        EXPECT_EQ((*request).status, kHttpStatusComplete) << c.label;
        EXPECT_EQ((*request).httpStatus, c.status) << c.label;
        EXPECT_EQ(request.Answer(), c.answer) << c.label;
        EXPECT_EQ(DialogCurrentId, -1) << c.label;
        EXPECT_EQ(Mac_PendingDialogId, -1) << c.label;
    }
    // Checked once after the loop, when the consoles hold the output of all the cases. The last
    // case puts "secret" in a line of the wrong kind, so quoting a rejected line in the log would
    // fail here too.
    const std::string logged = Everything();
    EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("preset-pw"), std::string::npos) << logged;
}

// With no file and no display the login panel is cancelled; its preset
// password is neither answered nor logged.
TEST_F(PanelBridgesTest, ADefaultLoginNeitherAnswersNorLogsThePassword)
{
    CNoPanelAnswersScope noFile;
    CDialogRequest request;
    ShowLogin(request.Id());
    EXPECT_EQ((*request).httpStatus, 0);
    // Two empty strings with their terminators; the preset user name is not answered either.
    EXPECT_EQ(request.Answer(), std::string(2, '\0'));
    EXPECT_NE(std::string(m_errors.Text()).find("the login panel takes its default (cancel)"), std::string::npos);
    EXPECT_EQ(Everything().find("preset-pw"), std::string::npos) << Everything();
}

// Answers with no dialog current, or for a request that is gone, change
// nothing.
TEST_F(PanelBridgesTest, AnswersWithoutTheirRequestAreIgnored)
{
    // SetUp left the current dialog id at -1, so the two answers below have no request to go to,
    // although this one is pending.
    CDialogRequest request;
    InputQuery_OnTextEntered("late");
    InputQuery_OnQuestionAnswered(1);
    EXPECT_EQ((*request).status, kHttpStatusPending);
    InputQuery_CompleteRequest(request.Id() + 1000, 1, String_Duplicate("nobody"));
    EXPECT_EQ((*request).status, kHttpStatusPending);
}

TEST_F(PanelBridgesTest, TheErrorWindowLogsAndCompletesAPendingRequest)
{
    // The second line is there to show that the window takes exactly one.
    CPanelAnswersScope answers("error: ok\nquestion: yes\n");
    CDialogRequest request;
    // The error window is given no id; it finds the request to complete through this global.
    Mac_PendingDialogId = request.Id();
    Platform_ShowErrorWindow("Unable to find game!!: x.ios");
    EXPECT_STREQ(m_errors.Text(), "Loomcraft: Unable to find game!!: x.ios\n");
    EXPECT_EQ((*request).httpStatus, 1);
    // The length of 3 takes in the terminator after "OK".
    EXPECT_EQ(request.Answer(), std::string("OK", 3));
    EXPECT_EQ(Mac_PendingDialogId, -1);
    EXPECT_TRUE(Panels_AskQuestion("t", "q")) << "the next line is the question's";
}

TEST_F(PanelBridgesTest, UnderHeadlessTheErrorWindowOnlyLogs)
{
    // The only line belongs to the question asked at the end, which could not be answered yes from
    // it if the window had used it up.
    CPanelAnswersScope answers("question: yes\n");
    Runner_Headless = true;
    Platform_ShowErrorWindow("boom");
    EXPECT_STREQ(m_errors.Text(), "Loomcraft: boom\n");
    EXPECT_TRUE(Panels_AskQuestion("t", "q")) << "the window took no line";
}

TEST_F(PanelBridgesTest, TheMessageBoxTakesTheFilesButtonWithoutItsLoop)
{
    Mac_RunnerAppDelegate delegate(false);
    // Mac_ShowMessage has no delegate parameter and reaches the box through this global.
    Mac_Delegate = &delegate;
    // Needed for the box to be answered at all; with the flag false the call only logs, as the end
    // of this test shows.
    Run_Running = true;
    {
        CPanelAnswersScope answers("box: 2\nbox: 3\n");
        EXPECT_EQ(Mac_ShowMessage("Save?", "Yes", "No", ""), 0);
        // The file counts buttons from 1 and nButtonHit from 0, so "box: 2" gives 1. The return
        // value is 0 either way.
        EXPECT_EQ(delegate.windowMessage().nButtonHit, 1);
        EXPECT_FALSE(delegate.windowMessage().bIsInMessageMode);
        EXPECT_FALSE(Run_Paused);
        EXPECT_EQ(delegate.windowMessage().message, "Save?");

        // Buttons with empty text are not shown, so button 3 cannot be taken and the choice falls
        // to "Only", at index 1.
        EXPECT_EQ(Mac_ShowMessage("Again?", "", "Only", ""), 0);
        EXPECT_EQ(delegate.windowMessage().nButtonHit, 1) << "the first shown button";
        EXPECT_NE(std::string(m_errors.Text()).find("shows no button 3"), std::string::npos) << m_errors.Text();
    }
    Run_Running = false;
    EXPECT_EQ(Mac_ShowMessage("Bye", "OK", "", ""), 0);
    // The whole debug text is compared, so the two boxes before must have written nothing there.
    EXPECT_STREQ(m_debug.Text(), "Messages are disabled whilst game is quitting on Mac (Bye)\n");
    EXPECT_EQ(delegate.windowMessage().message, "Again?") << "nothing kept while quitting";
}
