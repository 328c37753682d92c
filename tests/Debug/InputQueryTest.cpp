// The asynchronous dialogs from queuing to event 63: one dialog on screen
// at a time in queue order, each kind's answer map, the login's split
// answer freeing the queue for the next dialog, and no password on any
// console line. Panels answer from a response file (RUNNER_PANEL_ANSWERS).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Debug/AsyncEventCapture.h"
#include "Debug/InputQuery.h"
#include "Platform/Console.h"
#include "Run/Run_Async.h"
#include "support/ConsoleGuard.h"
#include "support/PanelAnswers.h"

namespace {

class InputQueryTest : public CAsyncEventCapture {
protected:
    void SetUp() override
    {
        CAsyncEventCapture::SetUp();
        DebugConsole = &m_debug;
        ErrorConsole = &m_errors;
        SilentConsole = &m_silent;
        InputQuery_Reset();
    }
    void TearDown() override
    {
        InputQuery_Reset();
        CAsyncEventCapture::TearDown();
    }

    std::string Logged() const { return std::string(m_debug.Text()) + m_errors.Text() + m_silent.Text(); }

    static const HTTP_REQ_CONTEXT* Find(int32_t id)
    {
        for (const HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next)
            if (request->id == id) return request;
        return nullptr;
    }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_debug;
    TErrStreamConsole m_errors;
    TErrStreamConsole m_silent;
};

}  // namespace

// The second message waits in the queue, unshown, until the first one's
// answer has been taken by the asynchronous stage; the answers arrive in
// queue order and the queue ends empty.
TEST_F(InputQueryTest, ASecondMessageWaitsForTheFirstOnesEvent)
{
    CPanelAnswersScope answers("error: ok\nerror: ok\n");
    const int32_t first = InputQuery_ShowMessageAsync("Title", "one");
    const int32_t second = InputQuery_ShowMessageAsync("Title", "two");
    EXPECT_EQ(second, first + 1);
    ASSERT_NE(Find(first), nullptr);
    ASSERT_NE(Find(second), nullptr);
    EXPECT_EQ(Find(first)->status, kHttpStatusComplete);
    EXPECT_EQ(Find(second)->status, kHttpStatusPending);

    HandleAsyncEvents();
    const std::vector<SAsyncEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].subtype, kDialogEvent);
        EXPECT_EQ(events[i].Keys(), (std::vector<std::string>{"id", "status"}));
        EXPECT_EQ(events[i].Number("id"), first + int32_t(i));
        EXPECT_EQ(events[i].Number("status"), 1);
    }
    EXPECT_EQ(DialogQueue, nullptr);
    EXPECT_EQ(HttpRequestList, nullptr);
    EXPECT_EQ(DialogCurrentId, -1);
}

// Text and question answers: "result" the text, "value" it read as a
// number, "status" 1 for a text that is not empty or a yes.
TEST_F(InputQueryTest, AnswerMapsOfTextAndQuestionDialogs)
{
    const struct {
        const char* label;
        const char* line;
        bool question;
        const char* result;
        double value;
        double status;
    } cases[] = {
        {"empty text", "text:\n", false, "", 0, 0},
        {"integer", "text: 42\n", false, "42", 42, 1},
        {"word", "text: hello\n", false, "hello", 0, 1},
        {"question no", "question: no\n", true, "0", 0, 0},
        {"question yes", "question: yes\n", true, "1", 1, 1},
    };
    for (const auto& c : cases) {
        CPanelAnswersScope answers(c.line);
        const int32_t id = c.question ? InputQuery_ShowQuestionAsync("Title", "Sure?")
                                      : InputQuery_GetStringAsync("Title", "Name?", "preset");
        HandleAsyncEvents();
        const std::vector<SAsyncEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u) << c.label;
        EXPECT_EQ(events[0].Keys(), (std::vector<std::string>{"id", "result", "status", "value"})) << c.label;
        EXPECT_EQ(events[0].Number("id"), id) << c.label;
        EXPECT_EQ(events[0].Text("result"), c.result) << c.label;
        EXPECT_EQ(events[0].Number("value"), c.value) << c.label;
        EXPECT_EQ(events[0].Number("status"), c.status) << c.label;
    }
}

// The login panel completes its request: the answer splits into user name
// and password, and the dialog queued behind it is shown and answered in
// turn. Neither the preset nor the entered password reaches a console.
TEST_F(InputQueryTest, ALoginAnswerSplitsAndFreesTheQueue)
{
    const struct {
        const char* label;
        const char* line;
        const char* user;
        const char* password;
        double status;
    } cases[] = {
        {"ok", "login: bob\tsecret-pw\nerror: ok\n", "bob", "secret-pw", 1},
        {"cancel (a line of another kind)", "text: secret-pw\nerror: ok\n", "", "", 0},
    };
    for (const auto& c : cases) {
        CPanelAnswersScope answers(c.line);
        const int32_t login = InputQuery_GetLoginAsync("preset-user", "preset-pw");
        const int32_t message = InputQuery_ShowMessageAsync("Title", "after");
        ASSERT_NE(Find(message), nullptr) << c.label;
        EXPECT_EQ(Find(message)->status, kHttpStatusPending) << c.label;

        HandleAsyncEvents();
        const std::vector<SAsyncEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 2u) << c.label;
        EXPECT_EQ(events[0].Keys(), (std::vector<std::string>{"id", "password", "status", "username"})) << c.label;
        EXPECT_EQ(events[0].Number("id"), login) << c.label;
        EXPECT_EQ(events[0].Text("username"), c.user) << c.label;
        EXPECT_EQ(events[0].Text("password"), c.password) << c.label;
        EXPECT_EQ(events[0].Number("status"), c.status) << c.label;
        EXPECT_EQ(events[1].Number("id"), message) << c.label;
        EXPECT_EQ(DialogQueue, nullptr) << c.label;
    }
    const std::string logged = Logged();
    EXPECT_EQ(logged.find("secret-pw"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("preset-pw"), std::string::npos) << logged;
}

// The blocking question answers the caller only: a dialog on screen stays
// current and pending.
TEST_F(InputQueryTest, TheBlockingQuestionLeavesTheDialogOnScreen)
{
    CPanelAnswersScope answers("question: yes\nquestion: no\n");
    auto* onScreen = new DIALOG_REQ_CONTEXT(kDialogQuestion, "Title", "Pending?", nullptr);
    DialogCurrentId = onScreen->id;
    EXPECT_TRUE(InputQuery_AskQuestion("Title", "Really?"));
    EXPECT_EQ(DialogCurrentId, onScreen->id);
    EXPECT_EQ(onScreen->status, kHttpStatusPending);
    EXPECT_FALSE(InputQuery_AskQuestion("Title", "Again?"));
    HttpRequest_Unlink(onScreen);
    delete onScreen;
}

// The reset drops queued dialogs from both lists.
TEST_F(InputQueryTest, ResetDropsQueuedDialogs)
{
    CPanelAnswersScope answers("error: ok\nerror: ok\n");
    InputQuery_ShowMessageAsync("Title", "one");
    InputQuery_ShowMessageAsync("Title", "two");
    InputQuery_Reset();
    EXPECT_EQ(DialogQueue, nullptr);
    EXPECT_EQ(HttpRequestList, nullptr);
    EXPECT_EQ(DialogCurrentId, -1);
}
