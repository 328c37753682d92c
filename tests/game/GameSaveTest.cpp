// The save file "Fennigrow_Save" as the outside sees it: Python writes the
// saves the game reads (base64 of a CRLF INI text) and reads what the game
// writes (base64, then configparser). The game's units run in the booted
// game with its controller as self.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Function/Function_Ini.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"
#include "game/GameSave.h"
#include "support/BuiltinCall.h"

using namespace game_test;

namespace {

using V = EGameVar;

// A save with a language, so the game stays in the intro room.
constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    EXPECT_TRUE(bool(file)) << path;
}

// The booted game with its controller, for calling units directly.
class GameSaveTest : public testing::Test {
protected:
    void Boot(SHarnessBoot boot)
    {
        SHarnessDataFile file = GameFile();
        file.boot = std::move(boot);
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(m_globe, nullptr);
    }

    std::string SavePath() const { return m_harness->SavePath(kSaveName); }
    std::string Saved() const { return ReadWholeFile(SavePath()); }
    double Global(V slot) const { return Game_Real(*Game_Global(slot)); }

    // Game start and the intro room's creation code over the save file.
    void ReadSaveAsAtStart(const std::string& bytes)
    {
        WriteFile(SavePath(), bytes);
        lcl_Object_obj_globe_Other_2(m_globe, m_globe);
        lcl_Room_rm_intro_Create(m_globe, m_globe);
    }

    std::unique_ptr<CEngineHarness> m_harness;
    CInstance* m_globe = nullptr;
};

} // namespace

// A first start creates the file and writes only the marker: one line,
// no line end, base64 of CR LF lines with quoted values. Numbers are
// written as `string` makes them.
TEST_F(GameSaveTest, AFirstStartWritesOneEncodedLineWithTheMarker)
{
    Boot({});
    EXPECT_EQ(ReadSave(Saved()), "lines 1 crlf 1\nOther/FGRW=\"1\"\n") << Saved();
    EXPECT_EQ(Saved().find_first_of("\r\n"), std::string::npos);
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::award), i)), 0.0) << i;
    EXPECT_EQ(Global(V::hi_score), 0.0);
    EXPECT_DOUBLE_EQ(Global(V::music), 0.6);
    EXPECT_DOUBLE_EQ(Global(V::sounds), 0.6);
    EXPECT_EQ(Global(V::is_spanish), -1.0);
    EXPECT_EQ(Global(V::level_complete), 0.0);

    Game_SaveNumber(m_globe, m_globe, "Options", "MusicGain", ScriptValue::FromReal(0.6));
    Game_SaveNumber(m_globe, m_globe, "Trophy", "2", ScriptValue::FromReal(1));
    EXPECT_EQ(ReadSave(Saved()), "lines 1 crlf 1\nOther/FGRW=\"1\"\nOptions/MusicGain=\"0.60\"\nTrophy/2=\"1\"\n");
    const ScriptValue* file = Game_Global(V::current_file);
    EXPECT_STREQ(ScriptValue_GetText(file), "") << "emptied by the saving close";
}

// What a hand-edited save can hold comes back inside the game's bounds.
TEST_F(GameSaveTest, StoredValuesAreClampedAndRoundedWhenRead)
{
    Boot(WithSave(SaveLine(kEnglishSave)));
    const auto award = [](int32_t i) { return Game_Real(*Game_Element(Game_Global(V::award), i)); };
    const auto global = [](V slot) { return [slot] { return Game_Real(*Game_Global(slot)); }; };
    const struct {
        const char* ini;
        std::function<double()> read;
        double expected;
    } kCases[] = {
        {"[Options]\nMusicGain=\"0.63\"", global(V::music), 0.6},
        {"[Options]\nMusicGain=\"1.7\"", global(V::music), 1},
        {"[Options]\nSoundsGain=\"0.25\"", global(V::sounds), 0.2},
        {"[Scores]\nStory=\"12000000\"", global(V::hi_score), 10000000},
        {"[Scores]\nStory=\"-5\"", global(V::hi_score), 0},
        {"[Scores]\nSurvival=\"1234.5\"", global(V::hi_score_2), 1234},
        {"[Trophy]\n3=\"0.7\"", [&] { return award(3); }, 1},
        {"[Trophy]\n3=\"0.4\"", [&] { return award(3); }, 0},
        {"[Stats]\nships_d=\"2000000\"", global(V::ships_d), 1000000},
        {"[Options]\nLang=\"2\"", global(V::is_spanish), 1},
        {"[Options]\nLang=\"-7\"", global(V::is_spanish), -1},
        {"[Levels]\nComplete=\"9\"", global(V::level_complete), 5},
        {"[Levels]\nComplete=\"-2\"", global(V::level_complete), 0},
        {"[Levels]\nComplete=\"2.5\"", global(V::level_complete), 2},
        {"[Levels]\nComplete=\"3.5\"", global(V::level_complete), 4},
        {"[Levels]\nComplete=\"many\"", global(V::level_complete), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ini);
        ReadSaveAsAtStart(SaveLine(c.ini));
        EXPECT_DOUBLE_EQ(c.read(), c.expected);
    }

    // Only the first line is decoded; a text that is not base64 reads as
    // an empty save.
    ReadSaveAsAtStart(SaveLine("[Levels]\nComplete=\"3\"") + "\n" + SaveLine("[Levels]\nComplete=\"1\""));
    EXPECT_EQ(Global(V::level_complete), 3.0);
    ReadSaveAsAtStart("\x01garbage, not a save\n[Levels]\nComplete=4\n");
    EXPECT_EQ(Global(V::level_complete), 0.0);
    EXPECT_DOUBLE_EQ(Global(V::music), 0.6);
    EXPECT_EQ(Global(V::is_spanish), -1.0);
    EXPECT_EQ(Global(V::hi_score), 0.0);
}

// Saving writes the whole INI text again: keys other units wrote stay.
TEST_F(GameSaveTest, SavingKeepsEveryOtherKey)
{
    Boot(WithSave(SaveLine("[Custom]\nnote=\"kept\"\n[Trophy]\n1=\"1\"\n[Options]\nLang=\"1\"")));
    Game_SaveNumber(m_globe, m_globe, "Scores", "Story", ScriptValue::FromReal(12450));
    EXPECT_EQ(ReadSave(Saved()),
              "lines 1 crlf 1\nCustom/note=\"kept\"\nTrophy/1=\"1\"\nOptions/Lang=\"1\"\nOther/FGRW=\"1\"\n"
              "Scores/Story=\"12450\"\n");
}

// A save that exists but cannot be opened (here every text file is
// taken) is read as empty once, with one report, and the next saving
// close leaves it as it was; a later open that succeeds saves again.
TEST_F(GameSaveTest, ASaveThatCannotBeOpenedIsLeftAsItWas)
{
    const std::string save = SaveLine("[Options]\nLang=\"0\"\nMusicGain=\"0.9\"");
    Boot(WithSave(save));
    const std::string before = Saved();
    std::vector<ScriptValue> held;
    for (int32_t i = 0; i < 31; ++i) {
        ScriptValue name;
        ScriptValue_SetString(&name, ("held" + std::to_string(i)).c_str());
        held.push_back(Builtin_Call("file_text_open_write", {name}));
        ASSERT_GE(Game_Real(held.back()), 1.0) << i;
    }
    const size_t errorsBefore = Count(m_harness->ErrorOutput(), "ERROR!!!");
    Game_Script(lcl_Script_open_savefile, m_globe, m_globe, kSaveName);
    EXPECT_EQ(Count(m_harness->ErrorOutput(), "ERROR!!!"), errorsBefore + 1) << m_harness->ErrorOutput();
    EXPECT_DOUBLE_EQ(INI_ReadReal("Options", "MusicGain", 0.6), 0.6) << "read as empty";
    for (const ScriptValue& file : held) Builtin_Call("file_text_close", {file});
    Game_Script(lcl_Script_ini_write_real2, m_globe, m_globe, "Trophy", "7", 1);
    Game_Script(lcl_Script_close_savefile, m_globe, m_globe, 1);
    EXPECT_EQ(Saved(), before) << "the unread save is not replaced";
    EXPECT_EQ(Count(m_harness->ErrorOutput(), "ERROR!!!"), errorsBefore + 1) << m_harness->ErrorOutput();

    Game_SaveNumber(m_globe, m_globe, "Trophy", "7", ScriptValue::FromReal(1));
    EXPECT_EQ(ReadSave(Saved()), "lines 1 crlf 1\nOptions/Lang=\"0\"\nOptions/MusicGain=\"0.9\"\nOther/FGRW=\"1\"\n"
                                 "Trophy/7=\"1\"\n");
}

// ========================================================= a full disk

namespace {

constexpr const char* kChildVariable = "ZQ_TEST_GAME_SAVE_CHILD";

} // namespace

// Run by FileSizeLimitKeepsTheOldSave in a child: the save is rewritten
// under a file-size limit below the new text's length.
TEST_F(GameSaveTest, DISABLED_ChildSavesOverTheFileSizeLimit)
{
    ASSERT_NE(getenv(kChildVariable), nullptr) << "started only by FileSizeLimitKeepsTheOldSave";
    Boot(WithSave(SaveLine(kEnglishSave)));
    const std::string before = Saved();
    const size_t errorsBefore = m_harness->ErrorOutput().size();
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit lowered{rlim_t(before.size()), limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    Game_SaveNumber(m_globe, m_globe, "Stats", "ships_d", ScriptValue::FromReal(123456));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(Saved(), before);
    const std::string reported = m_harness->ErrorOutput().substr(errorsBefore);
    fprintf(stderr, "%s", reported.c_str());
    EXPECT_EQ(Count(reported, "_WriteFile"), 1u) << reported;
    EXPECT_EQ(Count(reported, "\n"), 1u) << reported;
}

TEST(GameSave, FileSizeLimitKeepsTheOldSave)
{
    const SChildRun run = RunChild("GameSaveTest.DISABLED_ChildSavesOverTheFileSizeLimit", kChildVariable);
    EXPECT_EQ(run.status, 0) << run.errors;
}
