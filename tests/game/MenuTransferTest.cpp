// The menu's save export and import, dormant on this platform (no file
// access: has_SAF 0) and woken here with has_SAF 1 and the two extension
// stubs bound to test functions that answer as a platform would: a picked
// text or one of the picker's words, -1 while busy, then done. Questions
// are answered through the panels' response file; the save file is read
// back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Function/Function_Event.h"
#include "MenuTestSupport.h"
#include "support/PanelAnswers.h"

using namespace game_test;

namespace {

// What the stubs answer, in call order, and what they were asked.
struct SStubs {
    std::deque<double> reals;
    std::deque<std::string> texts;
    std::vector<std::string> calls;
};
SStubs* s_stubs = nullptr;

std::string CallText(const char* name, int32_t count, const ScriptValue* arguments)
{
    std::string text = std::string(name) + "(";
    for (int32_t i = 0; i < count; ++i) {
        char number[32];
        if (i > 0) text += ", ";
        if (arguments[i].Kind() == KIND_STRING) {
            text += "\"" + std::string(ScriptValue_GetText(&arguments[i])) + "\"";
        } else {
            snprintf(number, sizeof number, "%g", Game_Real(arguments[i]));
            text += number;
        }
    }
    return text + ")";
}

void StubReal(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* arguments)
{
    s_stubs->calls.push_back(CallText("real", count, arguments));
    double answer = 0;
    if (!s_stubs->reals.empty()) {
        answer = s_stubs->reals.front();
        s_stubs->reals.pop_front();
    }
    *result = ScriptValue::FromReal(answer);
}

void StubString(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* arguments)
{
    s_stubs->calls.push_back(CallText("string", count, arguments));
    std::string answer;
    if (!s_stubs->texts.empty()) {
        answer = s_stubs->texts.front();
        s_stubs->texts.pop_front();
    }
    ScriptValue_CreateString(result, answer.c_str());
}

constexpr const char* kPickedIni = "[Other]\nFGRW=\"1\"\n[Options]\nLang=\"0\"\n[Scores]\nStory=\"2468\"\n";
constexpr const char* kNotValid = "The file is not a valid save file for this game! No changes made.";
constexpr const char* kCantLoad = "The file could not be loaded.";

class MenuTransferTest : public ScreenTest {
protected:
    void SetUp() override { s_stubs = &m_stubs; }
    void TearDown() override { s_stubs = nullptr; }

    // The menu with the file access the platform would report, and the
    // stubs bound.
    void Start(bool fileAccess)
    {
        Boot(kEnglishSave, {"show_question_async", "show_message_async", "audio_stop_all"});
        Go(kMenuRoom);
        Code_Function_Replace("extension_stubfunc_real", StubReal);
        Code_Function_Replace("extension_stubfunc_string", StubString);
        SetGlobal(V::has_SAF, fileAccess ? 1 : 0);
        m_menu = Screen(kMenuObject);
    }

    void Perform(int32_t event) { Fast_EventUser(m_menu, m_menu, event); }
    double Alarm(int32_t alarm) const { return Builtin(m_menu, B::alarm, alarm); }
    std::string SaveBytes() const { return ReadWholeFile(m_harness->SavePath(kSaveName)); }

    // The import as far as the picker's answer (alarm 1, two steps on).
    void PickFile(const std::string& answer)
    {
        m_stubs.texts.push_back(answer);
        Perform(0);
        EXPECT_EQ(Alarm(1), 2);
        m_harness->Step(2);
    }

    SStubs m_stubs;
    CInstance* m_menu = nullptr;
};

} // namespace

// Without file access neither user event arms an alarm or asks anything.
TEST_F(MenuTransferTest, DormantWithoutFileAccess)
{
    Start(false);
    Perform(0);
    Perform(9);
    EXPECT_EQ(Alarm(0), -1);
    EXPECT_EQ(Alarm(1), -1);
    m_harness->Step(4);
    EXPECT_TRUE(m_stubs.calls.empty());
}

// The picker's answers that are not a valid save: the words end quietly
// or with their message (error through the extension, noSAF through the
// built-in), an empty text fails the check; nothing is written.
TEST_F(MenuTransferTest, AnswersThatImportNothing)
{
    const struct {
        const char* answer;
        const char* extensionMessage;  // shown through the extension, or null
        bool builtinMessage;
    } kCases[] = {
        {"canceled", nullptr, false}, {"empty", nullptr, false}, {"error", kCantLoad, false},
        {"", kNotValid, false},       {"noSAF", nullptr, true},
    };
    CPanelAnswersScope answers("");
    Start(true);
    const std::string before = SaveBytes();
    for (const auto& test : kCases) {
        m_stubs.calls.clear();
        const size_t messages = Calls("show_message_async(");
        PickFile(test.answer);
        std::vector<std::string> expected = {"real(0)", "string()"};
        if (test.extensionMessage != nullptr)
            expected.push_back("real(\"" + std::string(test.extensionMessage) + "\", 0)");
        EXPECT_EQ(m_stubs.calls, expected) << test.answer;
        EXPECT_EQ(Calls("show_message_async(") - messages, test.builtinMessage ? 1u : 0u) << test.answer;
        EXPECT_EQ(Calls("show_question_async("), 0u) << test.answer;
        EXPECT_EQ(Slot(m_menu, V::dlgImport), -1) << test.answer;
    }
    EXPECT_EQ(SaveBytes(), before);
}

// A valid save asks first; "no" leaves everything as it was.
TEST_F(MenuTransferTest, ANoKeepsTheSave)
{
    CPanelAnswersScope answers("question: no\n");
    Start(true);
    const std::string before = SaveBytes();
    PickFile(SaveLine(kPickedIni));
    EXPECT_EQ(Calls("show_question_async(\"Importing this save file will overwrite your current one."), 1u);
    m_harness->Step(3);
    EXPECT_EQ(Slot(m_menu, V::dlgImport), -1);
    EXPECT_EQ(SaveBytes(), before);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
}

// "Yes" writes the picked text as the save, stops every sound and
// restarts the game in room 0, which reads it.
TEST_F(MenuTransferTest, AYesImportsAndRestarts)
{
    CPanelAnswersScope answers("question: yes\n");
    Start(true);
    const std::string picked = SaveLine(kPickedIni);
    PickFile(picked);
    m_harness->Step(3);
    EXPECT_EQ(SaveBytes(), picked);
    EXPECT_EQ(Calls("audio_stop_all()"), 1u);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kIntroRoom);
    EXPECT_EQ(Global(V::hi_score), 2468);
}

// The export hands over the save file's text encoded once more, polls
// every two steps while the platform answers -1, and shows the platform's
// message when it answers 0.
TEST_F(MenuTransferTest, TheExportPollsUntilDone)
{
    Start(true);
    const std::string saved = SaveBytes();
    std::string encoded;
    ASSERT_TRUE(Oracle_RunPython("import base64, sys\nsys.stdout.write(base64.b64encode(open(sys.argv[1], 'rb')"
                                 ".read()).decode())\n",
                                 saved, &encoded));
    m_stubs.reals = {0, -1, 0};
    m_stubs.texts = {"Exported."};
    Perform(9);
    EXPECT_EQ(Alarm(0), 2);
    m_harness->Step(4);
    const std::vector<std::string> expected = {"real(\"" + encoded + "\", \"Fennigrow Save File\", 0)", "real()",
                                               "real()", "string(0)", "real(\"Exported.\", 0)"};
    EXPECT_EQ(m_stubs.calls, expected);
    EXPECT_LE(Alarm(0), 0) << "not armed again";
}
