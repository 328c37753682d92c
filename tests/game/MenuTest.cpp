// The main menu of the built game driven by mouse clicks on its keys and
// by the keyboard: the rooms each action opens with one click sound, the
// upper band that opens the trophies, the back keys that quit, the
// volumes stored in the save file as Python reads it, and the language
// switch that restarts the room without restarting the song.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MenuTestSupport.h"

using namespace game_test;

namespace {

// Where the menu's keys stand (room 2 as built, without the save-transfer
// keys); the volume keys are half-width, lower half on the left.
constexpr int32_t kStoryKey[2] = {270, 280};
constexpr int32_t kSurvivalKey[2] = {370, 280};
constexpr int32_t kMusicUpKey[2] = {295, 325};
constexpr int32_t kSoundsDownKey[2] = {345, 325};
constexpr int32_t kLanguageKey[2] = {270, 365};
constexpr int32_t kCreditsKey[2] = {370, 365};
constexpr int32_t kTrophiesKey[2] = {270, 405};
constexpr int32_t kCastleKey[2] = {370, 290};

class MenuTest : public ScreenTest {
protected:
    void Start(const std::string& ini = kEnglishSave)
    {
        Boot(ini, {"audio_pause_sound", "audio_resume_sound", "room_restart"});
        Go(kMenuRoom);
    }

    void ClickKey(const int32_t (&key)[2]) { Click(key[0], key[1]); }

    // One click of the key: the room it leads to and one click sound.
    void ExpectLeadsTo(const int32_t (&key)[2], int32_t room)
    {
        const size_t clicks = Clicks();
        ClickKey(key);
        EXPECT_EQ(m_harness->Room(), room) << key[0] << ", " << key[1];
        EXPECT_EQ(Clicks(), clicks + 1) << key[0] << ", " << key[1];
    }

    size_t SongStarts() const { return Calls("audio_play_sound(10, 1, 1)"); }
};

} // namespace

// Survival opens the map choice and its castle enters room 6 in survival;
// Story enters room 6 in story mode; the trophies and credits rooms lead
// back to the menu by a click and by Escape. One click sound each.
TEST_F(MenuTest, EachActionOpensItsRoomWithOneClick)
{
    Start();
    ExpectLeadsTo(kSurvivalKey, kMapRoom);
    ExpectLeadsTo(kCastleKey, kCastleRoom);
    EXPECT_EQ(Global(V::story_mode), 0);
    Go(kMenuRoom);
    ExpectLeadsTo(kStoryKey, kCastleRoom);
    EXPECT_EQ(Global(V::story_mode), 1);
    Go(kMenuRoom);
    EXPECT_EQ(Global(V::story_mode), 0) << "the menu's room start clears the run";
    ExpectLeadsTo(kTrophiesKey, kTrophyRoom);
    const size_t clicks = Clicks();
    Click(600, 450);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
    EXPECT_EQ(Clicks(), clicks + 1);
    ExpectLeadsTo(kCreditsKey, kCreditsRoom);
    Press(SDLK_ESCAPE);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
    EXPECT_EQ(Clicks(), clicks + 3);
}

// A release in the band above y 220, strictly inside x 1 to 639, opens the
// trophies without a click; on or outside the band's edges nothing.
TEST_F(MenuTest, AReleaseInTheUpperBandOpensTheTrophies)
{
    const struct {
        int32_t x, y, room;
    } kCases[] = {{320, 220, kMenuRoom}, {1, 100, kMenuRoom}, {639, 100, kMenuRoom}, {320, 219, kTrophyRoom}};
    Start();
    for (const auto& at : kCases) {
        Click(at.x, at.y);
        EXPECT_EQ(m_harness->Room(), at.room) << at.x << ", " << at.y;
    }
    EXPECT_EQ(Clicks(), 0u);
}

// Backspace and Escape end the game from the menu.
TEST_F(MenuTest, BackKeysQuit)
{
    for (int32_t key : {SDLK_BACKSPACE, SDLK_ESCAPE}) {
        Start();
        m_harness->KeyDown(key);
        m_harness->Step(1);
        m_harness->KeyUp(key);
        EXPECT_EQ(m_harness->Step(3), 1) << key;
        EXPECT_EQ(m_harness->TraceLines().back(), "loop stopped");
        m_harness.reset();
    }
}

// From a stored music volume of 0: ten raises start the song once and
// store 0.10 to 1.00; the eleventh wraps to 0, stores it and pauses the
// song. Each press clicks, the sounds being on.
TEST_F(MenuTest, MusicVolumeStepsAndWraps)
{
    Start("[Options]\nLang=\"0\"\nMusicGain=\"0\"\n");
    ASSERT_EQ(SongStarts(), 0u) << "no song with the music off";
    const char* const kStored[] = {"0.10", "0.20", "0.30", "0.40", "0.50", "0.60", "0.70", "0.80", "0.90", "1.00"};
    for (const char* stored : kStored) {
        ClickKey(kMusicUpKey);
        EXPECT_TRUE(SavedHas(std::string("Options/MusicGain=\"") + stored + "\"")) << stored << "\n" << Saved();
    }
    EXPECT_EQ(SongStarts(), 1u);
    EXPECT_EQ(Calls("audio_resume_sound(10)"), 9u);
    ClickKey(kMusicUpKey);
    EXPECT_TRUE(SavedHas("Options/MusicGain=\"0\"")) << Saved();
    EXPECT_EQ(Global(V::music), 0);
    EXPECT_EQ(Calls("audio_pause_sound(10)"), 1u);
    EXPECT_EQ(Clicks(), 11u);
}

// Sounds at 0.1 lowered: 0, stored, and no click (the test comes after
// the step).
TEST_F(MenuTest, SoundsLoweredToNothingDoNotClick)
{
    Start("[Options]\nLang=\"0\"\nSoundsGain=\"0.1\"\n");
    ClickKey(kSoundsDownKey);
    EXPECT_EQ(Global(V::sounds), 0);
    EXPECT_TRUE(SavedHas("Options/SoundsGain=\"0\"")) << Saved();
    EXPECT_EQ(Clicks(), 0u);
}

// The language key stores the other language and restarts the room, whose
// menu now speaks Spanish; the song goes on.
TEST_F(MenuTest, TheLanguageKeyRestartsTheRoomInSpanish)
{
    Start();
    ASSERT_EQ(SongStarts(), 1u);
    EXPECT_EQ(Text(Screen(kMenuObject), V::str_story), "Story");
    ClickKey(kLanguageKey);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
    EXPECT_EQ(Calls("room_restart()"), 1u);
    EXPECT_TRUE(SavedHas("Options/Lang=\"1\"")) << Saved();
    EXPECT_EQ(Global(V::is_spanish), 1);
    CInstance* menu = Screen(kMenuObject);
    EXPECT_EQ(Text(menu, V::str_story), "Cuento");
    EXPECT_EQ(Text(menu, V::str_lang), "English#•Español•");
    EXPECT_EQ(SongStarts(), 1u) << "the song keeps playing";
    EXPECT_EQ(Clicks(), 1u);
}
