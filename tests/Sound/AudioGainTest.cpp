// Gain, pitch, length and track position on the test output device: fades
// counted in frames of the game's speed, gains above 1 kept at once but not
// reached by a fade, plays (voice ids) against sounds (sound ids), emitter
// factors, group gains, pitch limits, lengths from buffers and from stream
// facts, and track positions of sounds, plays, streams and queues.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Option/Options.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Gain.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALc_Internal.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "Sound/ogg_support.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"
#include "support/SoundChunkWriter.h"

namespace {

constexpr int32_t kRate = 44100;

// A PCM RIFF/WAVE image of `frames` frames of silence.
std::vector<uint8_t> WaveImage(int32_t frames, int32_t channels, int32_t bits, int32_t rate)
{
    const size_t dataBytes = size_t(frames) * size_t(channels * bits / 8);
    return WaveImage_Pcm(channels, bits, rate, std::vector<uint8_t>(dataBytes, bits == 8 ? 0x80 : 0));
}

float SourceFloat(const CAudioVoice* voice, ALenum param)
{
    ALfloat value = -1.0f;
    alGetSourcef(Audio_VoiceSource(voice), param, &value);
    return value;
}

// The gain last given to a voice's source (AL_GAIN answers the gain of the
// last mixed block).
float SourceGain(const CAudioVoice* voice)
{
    const ALsource* source = AL_FindSource(CurrentALContext.load(), Audio_VoiceSource(voice));
    return source != nullptr ? source->targetGain : -1.0f;
}

class AudioGainTest : public CAudioTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartAudio({.rate = kRate, .clock = 5000000, .manualPasses = true}));
        m_room.speed = 60;
        Run_CurrentRoom = &m_room;
        DebugConsole = &m_debug;
    }
    void TearDown() override
    {
        Run_CurrentRoom = nullptr;
        CAudioTest::TearDown();
    }

    // A sound of each image in order; from `lateFrom` on they are in group
    // 1, which is never loaded, so they have no buffer.
    void LoadSounds(const std::vector<std::vector<uint8_t>>& images, size_t lateFrom)
    {
        SSoundFile file{{}, {"grp_main", "grp_late"}, {images.begin(), images.end()}};
        for (size_t i = 0; i < images.size(); ++i) {
            SWrittenSound sound;
            sound.name = "snd" + std::to_string(i);
            sound.group = i < lateFrom ? 0 : 1;
            sound.dataIndex = int32_t(i);
            file.sounds.push_back(sound);
        }
        LoadSoundFile(file);
        Audio_Tick();
    }
    // Two one-second effects and two sounds of the unloaded group.
    void LoadEffects()
    {
        const std::vector<uint8_t> wav = WaveImage(kRate, 1, 16, kRate);
        LoadSounds({wav, wav, wav, wav}, 2);
    }
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            AudioTest_Render(256);
            Audio_Tick();
        }
    }

    CRoom m_room;
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
};

// 1000 ms at 60 frames per second: 1000 / (1000 / 60) = 1000 / 16 = 62
// frames. Less than a frame still fades over one.
TEST_F(AudioGainTest, AFadeMovesTheGainInFramesOfTheGameSpeed)
{
    LoadEffects();
    const CSoundAsset* sound = Audio_GetSound(0);
    const CAudioVoice* voice = Audio_FindVoice(Audio_PlaySound(0, 1, 1.0f));
    ASSERT_NE(voice, nullptr);

    Audio_SetSoundGain(0, 0.5f, 1000);
    EXPECT_EQ(sound->gainStepsLeft, 62);
    EXPECT_FLOAT_EQ(sound->gainStep, -0.5f / 62.0f);
    Frames(61);
    EXPECT_EQ(sound->gainStepsLeft, 1);
    EXPECT_NEAR(sound->gain, 1.0f - 61.0f * 0.5f / 62.0f, 1e-5f);
    EXPECT_NEAR(SourceGain(voice), sound->gain, 1e-6f) << "the voice follows its sound";
    Frames(1);
    EXPECT_NEAR(Audio_GetSoundGain(0), 0.5f, 1e-5f);
    Frames(3);
    EXPECT_NEAR(Audio_GetSoundGain(0), 0.5f, 1e-5f) << "the fade has ended";

    Audio_SetSoundGain(0, 1.0f, 10);
    EXPECT_EQ(sound->gainStepsLeft, 1);
    Frames(1);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 1.0f);

    Audio_SetSoundGain(0, -3.0f, 0);
    EXPECT_EQ(Audio_GetSoundGain(0), 0.0f) << "no gain below 0";
}

TEST_F(AudioGainTest, AGainAboveOneIsKeptAtOnceButAFadeStopsAtOne)
{
    LoadEffects();
    const CAudioVoice* voice = Audio_FindVoice(Audio_PlaySound(0, 1, 1.0f));
    ASSERT_NE(voice, nullptr);
    Audio_SetSoundGain(0, 2.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 2.0f);
    EXPECT_FLOAT_EQ(SourceGain(voice), 2.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 2.0f) << "no fade runs: the tick leaves it";

    Audio_SetSoundGain(0, 0.5f, 0);
    Audio_SetSoundGain(0, 2.0f, 100);  // 6 frames of +0.25
    Frames(6);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 1.0f);

    // A gain given at once ends a running fade, even when it is the gain
    // the sound has.
    Audio_SetSoundGain(0, 0.0f, 1000);
    Audio_SetSoundGain(0, 1.0f, 0);
    Frames(3);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 1.0f);
}

// A voice id changes one play; a sound id the sound, which every play of
// it multiplies with its own gain and its emitter's.
TEST_F(AudioGainTest, AVoiceIdGainsOnePlayAndASoundIdEveryPlay)
{
    LoadEffects();
    const int32_t firstId = Audio_PlaySound(0, 1, 1.0f);
    const int32_t secondId = Audio_PlaySound(0, 1, 1.0f);
    CAudioVoice* first = Audio_FindVoice(firstId);
    CAudioVoice* second = Audio_FindVoice(secondId);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CAudioEmitter emitter;
    emitter.gain = 0.5f;
    second->emitter = &emitter;

    Audio_SetSoundGain(firstId, 0.25f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(firstId), 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(secondId), 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 1.0f);
    EXPECT_FLOAT_EQ(SourceGain(first), 0.25f);

    Audio_SetSoundGain(0, 0.8f, 0);
    EXPECT_FLOAT_EQ(SourceGain(first), 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(SourceGain(second), 0.8f * 0.5f);

    Audio_SetSoundGain(secondId, 0.0f, 1000);
    EXPECT_EQ(second->gainStepsLeft, 62);
    EXPECT_EQ(first->gainStepsLeft, 0);
    EXPECT_EQ(Audio_GetSound(0)->gainStepsLeft, 0);
    Frames(31);
    EXPECT_NEAR(Audio_GetSoundGain(secondId), 0.5f, 1e-5f);
    EXPECT_NEAR(SourceGain(second), 0.8f * 0.5f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(firstId), 0.25f);

    EXPECT_EQ(Audio_GetSoundGain(kVoiceIdBase + 999), 0.0f) << "no such play";
    EXPECT_EQ(Audio_GetSoundGain(77), 0.0f) << "no such sound";
    second->emitter = nullptr;
}

TEST_F(AudioGainTest, AGroupGainReachesEverySoundOfTheGroupAlone)
{
    LoadEffects();
    Audio_SetGroupGain(1, 0.3f, 0);
    const float want[] = {1.0f, 1.0f, 0.3f, 0.3f};
    for (int32_t id = 0; id < 4; ++id) EXPECT_FLOAT_EQ(Audio_GetSoundGain(id), want[id]) << id;
    Audio_SetGroupGain(0, 0.0f, 1000);
    EXPECT_EQ(Audio_GetSound(0)->gainStepsLeft, 62);
    EXPECT_EQ(Audio_GetSound(1)->gainStepsLeft, 62);
    EXPECT_EQ(Audio_GetSound(2)->gainStepsLeft, 0);
}

// Pitch lies in [0.0039, 256]. A play pitched by its voice id sounds at
// that pitch whatever its emitter's; pitching the sound multiplies each
// play's emitter pitch in.
TEST_F(AudioGainTest, PitchIsClampedAndOnlyASoundIdAppliesTheEmitterPitch)
{
    LoadEffects();
    const struct {
        float given, kept;
    } limits[] = {{1000.0f, 256.0f}, {0.0f, 0.0039f}, {-2.0f, 0.0039f}, {1.5f, 1.5f}};
    for (const auto& c : limits) {
        Audio_SetSoundPitch(1, c.given);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(1), c.kept) << c.given;
    }

    const int32_t plainId = Audio_PlaySound(0, 1, 1.0f);
    const int32_t emittedId = Audio_PlaySound(0, 1, 1.0f);
    CAudioVoice* plain = Audio_FindVoice(plainId);
    CAudioVoice* emitted = Audio_FindVoice(emittedId);
    ASSERT_NE(emitted, nullptr);
    CAudioEmitter emitter;
    emitter.pitch = 2.0f;
    emitted->emitter = &emitter;

    Audio_SetSoundPitch(emittedId, 1.5f);
    EXPECT_FLOAT_EQ(SourceFloat(emitted, AL_PITCH), 1.5f);
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(emittedId), 1.5f);
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), 1.0f) << "the sound keeps its pitch";
    EXPECT_FLOAT_EQ(SourceFloat(plain, AL_PITCH), 1.0f);

    Audio_SetSoundPitch(0, 0.5f);
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), 0.5f);
    EXPECT_FLOAT_EQ(SourceFloat(plain, AL_PITCH), 0.5f);
    EXPECT_FLOAT_EQ(SourceFloat(emitted, AL_PITCH), 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(emittedId), 1.5f) << "the play's own pitch stays";
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(kVoiceIdBase + 999), 1.0f);
    emitted->emitter = nullptr;
}

// size / channels / (bytes a sample) / rate, from the buffer; a buffer
// without data has no length (it has no channels to divide by).
TEST_F(AudioGainTest, LengthComesFromTheBufferOrTheStreamAndIsUnknownWithout)
{
    const std::vector<uint8_t> mono = WaveImage(kRate, 1, 16, kRate);
    LoadSounds({mono, WaveImage(11025, 2, 16, 22050), WaveImage(4410, 1, 8, kRate), mono}, 3);
    const float want[] = {1.0f, 0.5f, 0.1f};
    for (int32_t id = 0; id < 3; ++id) EXPECT_NEAR(Audio_GetSoundLength(id), want[id], 1e-6f) << id;
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(3), -1.0f) << "group 1 is not loaded: no buffer";
    const int32_t voice = Audio_PlaySound(1, 0, 1.0f);
    EXPECT_NEAR(Audio_GetSoundLength(voice), 0.5f, 1e-6f) << "a play stands for its sound";

    ALuint empty = 0;
    alGenBuffers(1, &empty);
    auto* dataless = new CSoundAsset;
    dataless->alBuffer = int32_t(empty);
    Audio_SoundTable(SOUND_TABLE_BUFFERS).push_back(dataless);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(kBufferSoundIdBase), -1.0f);

    const std::vector<uint8_t> ogg = OggTest_ReadFile(OggTest_Path("mono48.ogg"));
    const int32_t stream = OggTest_AddStream(OggTest_CompressedSound("mono48", ogg));
    EXPECT_NEAR(Audio_GetSoundLength(stream), 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(55), -1.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(kVoiceIdBase + 999), -1.0f);
    NewAudioFlag = false;
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), -1.0f) << "the system is off";
}

TEST_F(AudioGainTest, ThePositionOfASoundIdIsWhereItsPlaysStart)
{
    LoadSounds({WaveImage(22050, 1, 16, kRate), WaveImage(100, 1, 16, kRate), WaveImage(100, 1, 16, kRate)}, 2);
    EXPECT_EQ(Audio_GetTrackPos(0), 0.0f);
    audio_sound_set_track_position(0, 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
    audio_sound_set_track_position(0, 0.75f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f) << "past the 0.5 s length: unchanged";
    audio_sound_set_track_position(2, 0.0f);
    EXPECT_EQ(Audio_GetTrackPos(2), 0.0f) << "no buffer, no length, no position";

    const int32_t voice = Audio_PlaySound(0, 0, 1.0f);
    Frames(1);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.25f + 256.0f / kRate, 1.5f / kRate) << "a play starts there";
    audio_sound_set_track_position(voice, 0.1f);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.1f, 1.0f / kRate);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f) << "moving a play leaves its sound";
    audio_sound_set_track_position(0, -1.0f);
    EXPECT_EQ(Audio_GetTrackPos(0), 0.0f);

    // With the system off a sound has no position to give or take.
    audio_sound_set_track_position(0, 0.25f);
    NewAudioFlag = false;
    EXPECT_EQ(Audio_GetTrackPos(0), 0.0f);
    audio_sound_set_track_position(0, 0.125f);
    NewAudioFlag = true;
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
}

TEST_F(AudioGainTest, AQueueIdRefusesAPositionWithALine)
{
    LoadEffects();
    audio_sound_set_track_position(kQueueIdBase, 1.0f);
    EXPECT_EQ(m_debug.text, "Error: audio_sound_set_track_position not supported on sound queues.\n");
    EXPECT_EQ(Audio_GetTrackPos(kQueueIdBase), 0.0f) << "no voice plays it";
}

// A stream's position counts the whole buffers played before the current
// one, so after the last (partial) buffer it runs past the end: a play
// that does not loop reports the length, a looping one the remainder. A
// looping play moved to 0.02 s counts on from there.
TEST_F(AudioGainTest, AStreamedPlayPastItsEndReportsTheLengthOrWraps)
{
    const std::vector<uint8_t> ogg = OggTest_ReadFile(OggTest_Path("blip.ogg"));
    const int32_t stream = OggTest_AddStream(OggTest_CompressedSound("blip", ogg));
    const float length = 2205.0f / kRate;
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        const int32_t voice = Audio_PlaySound(stream, loop ? 1 : 0, 1.0f);
        ASSERT_GT(voice, kVoiceIdBase);
        g_OggAudio.RunPasses();
        AudioTest_Render(10000);
        const float want = loop ? std::fmod(10000.0f / kRate, length) : length;
        EXPECT_NEAR(Audio_GetTrackPos(voice), want, 2.0f / kRate);
        EXPECT_NEAR(Audio_GetSoundLength(stream), length, 1e-6f);
        if (loop) {
            // A seek restarts the count of played buffers from there.
            audio_sound_set_track_position(voice, 0.02f);
            g_OggAudio.RunPasses();
            AudioTest_Render(441);
            EXPECT_NEAR(Audio_GetTrackPos(voice), 0.03f, 2.0f / kRate);
        }
        Audio_StopSound(voice);
        for (int32_t i = 0; i < 4; ++i) {
            Audio_Tick();
            g_OggAudio.RunPasses();
        }
        Audio_Tick();
    }
}

}  // namespace
