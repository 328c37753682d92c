// The older back end's music: MP3 files decoded and mixed by the engine's
// own mixer, read back from the test device: the tone's pitch and level,
// the music volume, silence after stop and while paused, seamless loops,
// the copy kept after the file goes, MIDI names and the error lines.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/AudioDevice.h"
#include "Platform/MemoryManager.h"
#include "Runner/LoadGame.h"
#include "Sound/Sound_Main.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/audio_test_support.h"
#include "Base/ScriptValue.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kRate = 48000;

std::string Fixture(const char* name) { return std::string(TEST_MP3_FIXTURE_DIR) + "/" + name; }

bool CopyFile(const std::string& from, const std::string& to)
{
    const std::string bytes = ReadWholeFile(from);
    return !bytes.empty() && WriteWholeFile(to, bytes);
}

// One channel of interleaved stereo.
std::vector<float> Channel(const std::vector<float>& stereo, int32_t channel)
{
    std::vector<float> out;
    for (size_t i = size_t(channel); i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

double Rms(const std::vector<float>& samples, size_t from = 0, size_t count = SIZE_MAX)
{
    const size_t end = std::min(samples.size(), count == SIZE_MAX ? samples.size() : from + count);
    double sum = 0.0;
    for (size_t i = from; i < end; ++i) sum += double(samples[i]) * samples[i];
    return end > from ? std::sqrt(sum / double(end - from)) : 0.0;
}

// The frequency from the rising zero crossings between the first and the
// last one.
double Frequency(const std::vector<float>& samples)
{
    long first = -1;
    long last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (first < 0) first = long(i);
            else ++crossings;
            last = long(i);
        }
    }
    return last > first ? crossings * double(kRate) / double(last - first) : 0.0;
}

class MusicPlayer : public testing::Test {
protected:
    void SetUp() override
    {
        Test_ResetEngine();
        ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
        DebugConsole = &m_debug;
        ErrorConsole = &m_error;
        // The player looks beside the game data file when the bundle has
        // no such file: a folder private to this process.
        m_savedGamePath = Runner_GameFilePath;
        Runner_GameFilePath = String_Duplicate(m_temp.File("game.ios").c_str());
        ASSERT_TRUE(Sound_Prepare());
        ASSERT_NE(TheSoundHardware, nullptr);
    }
    void TearDown() override
    {
        Test_ResetEngine();
        MemoryManager_Free(Runner_GameFilePath);
        Runner_GameFilePath = m_savedGamePath;
    }

    // A fixture placed beside the game file under the given name.
    std::string Place(const char* fixture, const char* name)
    {
        const std::string path = m_temp.File(name);
        EXPECT_TRUE(CopyFile(Fixture(fixture), path)) << fixture;
        return path;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
    CRecordingConsole m_error;
    CTempDir m_temp;
    char* m_savedGamePath = nullptr;
};

// The 1 s stereo tone at amplitude 0.5 comes out at 440 Hz (resampled from
// 44.1 to 48 kHz) with its level, scaled by the music volume; the file is
// looked up by its lower-cased name.
TEST_F(MusicPlayer, AToneSoundsAtItsPitchAndTheMusicVolume)
{
    Place("tone440.mp3", "tone.mp3");
    Sound_Play("Tone.mp3", -1, false);
    ASSERT_TRUE(Sound_IsPlaying("Tone.mp3", -1)) << m_debug.text;
    const std::vector<float> out = AudioTest_Render(kRate / 2);
    for (int32_t channel = 0; channel < 2; ++channel) {
        const std::vector<float> samples = Channel(out, channel);
        EXPECT_NEAR(Frequency(samples), 440.0, 2.0) << channel;
        EXPECT_NEAR(Rms(samples, kRate / 10), 0.5 / std::sqrt(2.0), 0.03) << channel;
    }

    TheSoundHardware->SetMusicVolume(0, 0.25f);
    SoundTick();
    // The mixer ramps a gain change over the next block.
    AudioTest_Render(480);
    const std::vector<float> quiet = Channel(AudioTest_Render(kRate / 5), 0);
    EXPECT_NEAR(Rms(quiet, kRate / 20), 0.25 * 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(MusicPlayer, StopSilencesAndPauseHoldsUntilResume)
{
    Place("tone440.mp3", "tone.mp3");
    Sound_Play("tone.mp3", -1, true);
    EXPECT_GT(Rms(AudioTest_Render(4800)), 0.2);

    TheSoundHardware->PauseMusic();
    EXPECT_FALSE(Sound_IsPlaying("tone.mp3", -1));
    EXPECT_TRUE(AudioTest_Silent(AudioTest_Render(4800)));
    TheSoundHardware->ResumeMusic();
    EXPECT_TRUE(Sound_IsPlaying("tone.mp3", -1));
    EXPECT_GT(Rms(AudioTest_Render(4800)), 0.2);

    Sound_Stop("tone.mp3", -1);
    EXPECT_FALSE(Sound_IsPlaying("tone.mp3", -1));
    EXPECT_FALSE(HostMusicPlayer.IsPlaying());
    EXPECT_TRUE(AudioTest_Silent(AudioTest_Render(4800)));
}

// Looping, the 440 whole periods follow each other with no gap at the
// seam; once, the music ends after its second and no longer counts as
// playing.
TEST_F(MusicPlayer, ALoopRunsOnWithoutAGapAndASinglePlayEnds)
{
    Place("tone440.mp3", "tone.mp3");
    Sound_Play("tone.mp3", -1, true);
    const std::vector<float> looped = Channel(AudioTest_Render(kRate * 5 / 2), 0);
    // Past the decoder's first frame, every 10 ms holds the tone.
    for (size_t from = 2400; from + 480 <= looped.size(); from += 480) {
        ASSERT_GT(Rms(looped, from, 480), 0.3) << "at frame " << from;
    }
    EXPECT_NEAR(Frequency(std::vector<float>(looped.begin() + 2400, looped.end())), 440.0, 2.0);
    EXPECT_TRUE(Sound_IsPlaying("tone.mp3", -1));

    Sound_Play("tone.mp3", -1, false);
    AudioTest_Render(kRate * 11 / 10);
    EXPECT_FALSE(Sound_IsPlaying("tone.mp3", -1));
    EXPECT_TRUE(AudioTest_Silent(AudioTest_Render(4800)));
}

// The player keeps its own copy of the file: it plays on when the file goes,
// and playing the same path again (in any case) loads nothing.
TEST_F(MusicPlayer, TheMusicIsACopyAndTheSamePathIsNotLoadedAgain)
{
    const std::string path = Place("tone440.mp3", "tone.mp3");
    Sound_Play("tone.mp3", -1, false);
    remove(path.c_str());
    EXPECT_GT(Rms(AudioTest_Render(4800)), 0.2);
    Sound_Play("TONE.mp3", -1, false);
    EXPECT_EQ(HostMusicPlayer.Loads(), 1);
    EXPECT_EQ(HostMusicPlayer.Plays(), 2);
    EXPECT_GT(Rms(AudioTest_Render(4800)), 0.2);
}

// A MIDI name plays the MP3 file of the same name; the mono 22.05 kHz
// theme reaches both channels at 440 Hz.
TEST_F(MusicPlayer, AMidiNamePlaysTheMp3OfTheSameName)
{
    Place("theme.mp3", "theme.mp3");
    Sound_Play("theme.mid", -1, false);
    EXPECT_TRUE(Sound_IsPlaying("theme.mid", -1));
    EXPECT_EQ(TheSoundHardware->CurrentMusicName(), "theme.mp3");
    const std::vector<float> out = AudioTest_Render(kRate / 4);
    EXPECT_NEAR(Frequency(Channel(out, 0)), 440.0, 3.0);
    EXPECT_GT(Rms(Channel(out, 1), 2400), 0.1);
}

// A file that cannot be opened or decoded: the error line for the player
// that could not be made (with the reason) and again for the play; nothing
// sounds and the player holds no file.
TEST_F(MusicPlayer, AnUnreadableOrUndecodableFileIsLoggedAndStaysSilent)
{
    Place("garbage.mp3", "noise.mp3");
    for (const char* name : {"noise.mp3", "absent.mp3"}) {
        SCOPED_TRACE(name);
        m_debug.text.clear();
        Sound_Play(name, -1, true);
        EXPECT_FALSE(Sound_IsPlaying(name, -1));
        EXPECT_STREQ(HostMusicPlayer.Path(), "");
        EXPECT_TRUE(m_debug.Holds("Error loading the MP3 file " + m_temp.File(name) + ": ")) << m_debug.text;
        EXPECT_TRUE(m_debug.Holds(std::string("Error loading the MP3 file ") + name + "\n"));
        EXPECT_TRUE(AudioTest_Silent(AudioTest_Render(4800)));
    }
    // A good file after a bad one plays.
    Place("tone440.mp3", "tone.mp3");
    Sound_Play("tone.mp3", -1, false);
    EXPECT_TRUE(Sound_IsPlaying("tone.mp3", -1));
}

} // namespace
