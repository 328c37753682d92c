// The panels' answers: the response file line by line, the defaults for a
// missing, mismatched or invalid line or for no file and no display (each
// with an error-console line that never repeats an answer), and our own
// entry window driven by queued events under the offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Host/Panels.h"
#include "Host/Window.h"
#include "Platform/Console.h"
#include "support/ConsoleGuard.h"
#include "support/PanelAnswers.h"

namespace {

// Every panel kind once, in a fixed order, with what it answered.
struct SAllAnswers {
    // The starting values differ from what a panel's default gives (true where it is false,
    // "unset" where it is empty, no box answer where there is one), so a panel that leaves its
    // result untouched is noticed.
    bool question = true;
    bool textOk = true;
    std::string text = "unset";
    bool loginOk = true;
    std::string user = "unset", password = "unset";
    bool openOk = true;
    std::string openPath = "unset";
    bool saveOk = true;
    std::string savePath = "unset";
    bool boxAnswered = false;
    int32_t box = 0;
};

// The order of the calls is the order in which the answer files below must list their lines:
// error, question, text, login, open, save, box. The error panel returns nothing here but still
// uses up a line.
SAllAnswers AskEveryKind()
{
    SAllAnswers a;
    Panels_ShowError("title", "message");
    a.question = Panels_AskQuestion("title", "Really?");
    a.textOk = Panels_GetText("title", "Name?", "preset", &a.text);
    // The preset password is passed in so that a test can check that it never reaches a console.
    a.loginOk = Panels_GetLogin("title", "preset-user", "preset-password", &a.user, &a.password);
    a.openOk = Panels_OpenFile("Open", "/tmp", "a.txt", {"txt"}, &a.openPath);
    a.saveOk = Panels_SaveFile("Save", "/tmp", "b.txt", {}, &a.savePath);
    a.boxAnswered = Panels_AnswerBox(&a.box);
    return a;
}

class PanelsTest : public testing::Test {
protected:
    // Errors get a buffer of their own, so a test can demand that it stays empty or count its
    // lines. The debug and silent consoles share the other one. m_consoles is constructed with the
    // fixture, before these pointers change.
    void SetUp() override
    {
        ErrorConsole = &m_errors;
        DebugConsole = &m_debug;
        SilentConsole = &m_debug;
    }
    std::string Errors() const { return m_errors.Text(); }
    std::string AllLogged() const { return std::string(m_errors.Text()) + m_debug.Text(); }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
    TErrStreamConsole m_debug;
};

// Counts line ends, so a last line without one would not be counted.
int32_t CountLines(const std::string& text)
{
    int32_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

} // namespace

TEST_F(PanelsTest, EachKindTakesItsLineInOrder)
{
    // Mixes in a carriage return before a line end and an empty line, neither of which may disturb
    // the order. The doubled and trailing spaces of the text must survive, and the tab parts the
    // user name from the password, which may itself hold a space.
    CPanelAnswersScope answers("error: ok\n"
                               "question: yes\r\n"
                               "\n"
                               "text: two  words \n"
                               "login: bob\tse cret\n"
                               "open: /data/a b.txt\n"
                               "save: cancel\n"
                               "box: 3\n");
    const SAllAnswers a = AskEveryKind();
    EXPECT_TRUE(a.question);
    EXPECT_TRUE(a.textOk);
    EXPECT_EQ(a.text, "two  words ");
    EXPECT_TRUE(a.loginOk);
    EXPECT_EQ(a.user, "bob");
    EXPECT_EQ(a.password, "se cret");
    EXPECT_TRUE(a.openOk);
    EXPECT_EQ(a.openPath, "/data/a b.txt");
    EXPECT_FALSE(a.saveOk);
    // Cancelling still writes the result: the path becomes empty and does not stay "unset".
    EXPECT_EQ(a.savePath, "");
    EXPECT_TRUE(a.boxAnswered);
    EXPECT_EQ(a.box, 3);
    EXPECT_EQ(Errors(), "");
}

// The file is read once: changing it afterwards changes nothing until the
// panels are reset.
TEST_F(PanelsTest, TheFileIsReadOnceAndAnEmptyTextIsAnAnswer)
{
    CTempDir dir;
    const std::string path = dir.File("answers.txt");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a panel reads it.
    std::ofstream(path) << "text:\nquestion: no\n";
    CEnvironmentScope variable(kPanelAnswersVariable, path.c_str());
    Panels_Reset();
    std::string text = "unset";
    EXPECT_TRUE(Panels_GetText("t", "p", "preset", &text));
    EXPECT_EQ(text, "");
    std::ofstream(path) << "question: yes\n";
    EXPECT_FALSE(Panels_AskQuestion("t", "q"));
    EXPECT_EQ(Errors(), "");
    Panels_Reset();
    EXPECT_TRUE(Panels_AskQuestion("t", "q"));
    // Forgets this file's answers, so that they do not carry over into the next test.
    Panels_Reset();
}

TEST_F(PanelsTest, WrongMissingOrInvalidLinesGiveTheDefaultsAndSayWhich)
{
    // A line that does not fit is used up all the same, so panel n keeps reading line n and one
    // mistake does not shift the rest. Seven panels therefore give seven error lines. The last
    // four have the right kind but no valid answer: a login without a tab, an empty path, a blank
    // path, and a button number past 3.
    CPanelAnswersScope answers("question: yes\n"        // read by the error window: another kind
                               "login: eve\tpa55word\n" // read by the question
                               "txt: hello\n"           // read by the text panel: an unknown kind
                               "login: no-tab\n"
                               "open:\n"
                               "save: \n"
                               "box: 4\n");
    const SAllAnswers a = AskEveryKind();
    EXPECT_FALSE(a.question);
    EXPECT_FALSE(a.textOk);
    EXPECT_EQ(a.text, "");
    EXPECT_FALSE(a.loginOk);
    EXPECT_EQ(a.user, "");
    EXPECT_EQ(a.password, "");
    EXPECT_FALSE(a.openOk);
    EXPECT_FALSE(a.saveOk);
    // The box has no cancelled state: its default is a real answer, button 1, so the call still
    // returns true.
    EXPECT_TRUE(a.boxAnswered);
    EXPECT_EQ(a.box, 1);
    const std::string errors = Errors();
    EXPECT_EQ(CountLines(errors), 7) << errors;
    EXPECT_NE(errors.find("line 1 of the answer file is for another kind of panel: the error panel takes its "
                          "default (ok)"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("line 2 of the answer file is for another kind of panel: the question panel takes its "
                          "default (no)"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("line 4 of the answer file holds no valid answer: the login panel takes its default "
                          "(cancel)"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("line 7 of the answer file holds no valid answer: the box panel takes its default "
                          "(button 1)"),
              std::string::npos)
        << errors;
    // The login line was read by the question panel, so even a line rejected for its kind must not
    // be quoted in the message.
    EXPECT_EQ(errors.find("pa55word"), std::string::npos);
    EXPECT_EQ(errors.find("eve"), std::string::npos);

    // Past the last line every panel takes its default.
    Panels_ShowError("title", "message");
    EXPECT_NE(Errors().find("Panels: the answer file has no line left: the error panel takes its default (ok)\n"),
              std::string::npos);
}

// The test program has no display (offscreen driver), so without a file
// every panel takes its default and says so.
TEST_F(PanelsTest, NoFileAndNoDisplayGiveTheDefaultsWithALineEach)
{
    CNoPanelAnswersScope noFile;
    EXPECT_FALSE(Panels_HaveDisplay());
    const SAllAnswers a = AskEveryKind();
    EXPECT_FALSE(a.question);
    EXPECT_FALSE(a.textOk);
    EXPECT_FALSE(a.loginOk);
    EXPECT_EQ(a.password, "");
    EXPECT_FALSE(a.openOk);
    EXPECT_FALSE(a.saveOk);
    EXPECT_TRUE(a.boxAnswered);
    EXPECT_EQ(a.box, 1);
    EXPECT_EQ(CountLines(Errors()), 7) << Errors();
    EXPECT_NE(Errors().find("Panels: no display and no answer file (RUNNER_PANEL_ANSWERS): the login panel takes "
                            "its default (cancel)\n"),
              std::string::npos)
        << Errors();
    // Checks the debug and silent output too, not just the errors.
    EXPECT_EQ(AllLogged().find("preset-password"), std::string::npos);
}

TEST_F(PanelsTest, AnUnreadableFileCountsAsNone)
{
    CTempDir dir;
    // The variable names a file that is never created. Two messages are expected: one naming the
    // file that cannot be read, then the usual one for having no answer file.
    CEnvironmentScope variable(kPanelAnswersVariable, dir.File("absent.txt").c_str());
    Panels_Reset();
    int32_t button = 0;
    EXPECT_TRUE(Panels_AnswerBox(&button));
    EXPECT_EQ(button, 1);
    EXPECT_NE(Errors().find("absent.txt cannot be read"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("no display and no answer file"), std::string::npos) << Errors();
    Panels_Reset();
}

// ====================================================== the entry window

namespace {

// The event holds its text in a fixed array, so snprintf cuts a longer text to fit and ends it
// with a zero. Keep the pieces short, since a cut could split a multi-byte character.
void PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

// Queues the press without a release. The tests push their events before opening the window,
// because Panels_RunEntryWindow returns only once the entry has ended.
void PushKey(SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

class EntryWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(HostWindow_InitVideo(false)); }
    // Empties the queue first: a quit event left over from one test would cancel the entry window
    // of the next.
    void TearDown() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        HostWindow_QuitVideo();
    }
};

} // namespace

TEST_F(EntryWindowTest, TypingTabAndReturnFillTheFields)
{
    // Typing adds to the preset text, so "ann" and "e" give "anne". After the tab, three
    // backspaces clear "old". The next backspace must remove both bytes of the accented character,
    // leaving "s", and "t" then makes "st"; removing a single byte would leave a broken character
    // in between.
    SPanelField fields[] = {{"User name", "ann", false}, {"Password", "old", true}};
    PushText("e");
    PushKey(SDLK_TAB);
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_BACKSPACE);
    PushText("s\xC3\xA9");  // a two-byte character
    PushKey(SDLK_BACKSPACE);
    PushText("t");
    PushKey(SDLK_RETURN);
    EXPECT_TRUE(Panels_RunEntryWindow("Log in", "Who are you?", fields, 2));
    EXPECT_EQ(fields[0].text, "anne");
    EXPECT_EQ(fields[1].text, "st");
}

TEST_F(EntryWindowTest, EscapeAndQuitCancelAndTheQuitIsPostedAgain)
{
    SPanelField field{"Text", "kept", false};
    PushText("x");
    PushKey(SDLK_ESCAPE);
    EXPECT_FALSE(Panels_RunEntryWindow("t", "p", &field, 1));

    // The window takes the quit event to cancel itself, then has to post it again, or the program
    // around it would never learn that it was asked to quit.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(Panels_RunEntryWindow("t", "p", &field, 1));
    SDL_PumpEvents();
    // With no buffer, SDL_PeepEvents just counts the matching events and leaves them queued, so 1
    // means the quit was posted again exactly once.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
}
