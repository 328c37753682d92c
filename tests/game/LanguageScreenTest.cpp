// The language room of the built game, from no save: a -playback click on
// English stores the language (read by Python) and leads through the
// intro to the menu; Spanish is stored the same way; Escape ends the game.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "MenuTestSupport.h"

using namespace game_test;

namespace {

class LanguageScreenTest : public ScreenTest {
protected:
    // No save; the input of a -playback record written from the script.
    void StartWithPlayback(const std::string& script)
    {
        const std::string record = m_dir.File("input.rec");
        std::string error;
        ASSERT_TRUE(EngineHarness_WritePlayback(record, script, &error)) << error;
        SHarnessDataFile file = GameFile();
        file.boot.arguments = {"-playback", record};
        file.boot.tracedBuiltins = {"audio_play_sound", "room_goto"};
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        ASSERT_EQ(m_harness->Room(), kLanguageRoom);
    }

    CTempDir m_dir;
};

} // namespace

// English: Lang "0" in the save, room 0 and its intro, then the menu.
TEST_F(LanguageScreenTest, APlaybackClickOnEnglishLeadsToTheMenu)
{
    StartWithPlayback("frames 200\n3 mouse 256 280\n3 button 1 down\n4 button 1 up\n");
    CInstance* screen = Screen(kLanguageObject);
    EXPECT_EQ(Text(screen, V::str_title), "Language/Idioma");
    EXPECT_EQ(Text(screen, V::str_spanish), "Español");
    m_harness->Step(4);
    EXPECT_EQ(m_harness->Room(), kIntroRoom);
    EXPECT_EQ(Global(V::is_spanish), 0);
    EXPECT_TRUE(SavedHas("Options/Lang=\"0\"")) << Saved();
    EXPECT_EQ(Clicks(), 1u);
    m_harness->Step(150);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
}

// Spanish: Lang "1" and room 0; the texts did not change with it.
TEST_F(LanguageScreenTest, SpanishIsStoredAsOne)
{
    StartWithPlayback("frames 10\n3 mouse 384 280\n3 button 1 down\n4 button 1 up\n");
    m_harness->Step(4);
    EXPECT_EQ(m_harness->Room(), kIntroRoom);
    EXPECT_EQ(Global(V::is_spanish), 1);
    EXPECT_TRUE(SavedHas("Options/Lang=\"1\"")) << Saved();
}

// Escape ends the game here, as the runner's loop stopping shows.
TEST_F(LanguageScreenTest, EscapeEndsTheGame)
{
    StartWithPlayback("frames 10\n3 key 27 down\n4 key 27 up\n");
    EXPECT_EQ(m_harness->Step(10), 4);
    EXPECT_EQ(m_harness->TraceLines().back(), "loop stopped");
}
