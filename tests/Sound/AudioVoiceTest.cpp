// The audio system's voices on the test output device, pumped between
// frames: an effect rendered against numpy from its WAV image, voice
// stealing by priority (first of equals, soft-stopped voices first, none
// lower: -1), the soft stop's two silent frames, stale voice ids, the
// channel count, and the failure answers of a play.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Option/Options.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// The device and the WAV image share this rate, so one input sample gives one output frame. The
// sample-by-sample comparison with numpy relies on that, since resampling would blur it.
constexpr int32_t kRate = 22050;
// Stereo frames per rendered block: a block holds 512 floats, left and right interleaved.
constexpr int32_t kFrameSamples = 256;

// A mono 16-bit WAV image of `frames` random samples (seeded), written by
// Python's wave module.
std::vector<uint8_t> PythonWav(int32_t frames, int32_t seed)
{
    const char* const script = R"(
import io, random, struct, sys, wave
frames, rate, seed = map(int, open(sys.argv[1]).read().split())
random.seed(seed)
out = io.BytesIO()
w = wave.open(out, 'wb')
w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(b''.join(struct.pack('<h', random.randint(-20000, 20000)) for _ in range(frames)))
w.close()
print(out.getvalue().hex())
)";
    // The script opens its first argument as a file, which is how the input text reaches it. It
    // answers in hex because the result comes back as text.
    std::string out;
    const std::string input = std::to_string(frames) + " " + std::to_string(kRate) + " " + std::to_string(seed);
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    std::vector<uint8_t> bytes;
    // Two hex digits make one byte, so "52" becomes 0x52. The loop ends at the newline that print
    // adds, and the i + 1 test keeps an odd last character from being read as a pair.
    for (size_t i = 0; i + 1 < out.size() && out[i] != '\n'; i += 2)
        bytes.push_back(uint8_t(std::stoi(out.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Each test loads its sounds, plays them and then advances by Frame(), so nothing is mixed or
// ticked between two calls unless the test asks for it.
class AudioVoiceTest : public CAudioTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartAudio({.rate = kRate, .clock = 7000000})); }

    // The sounds in order (sound id = index), each playing `wav` unless it
    // names no data, with the groups "grp_main" and "grp_late".
    void LoadSounds(const std::vector<SWrittenSound>& sounds, const std::vector<uint8_t>& wav)
    {
        // One WAV is the whole data list, so any data index above 0 names no data. Group index 1,
        // "grp_late", is the one the tests find not loaded.
        LoadSoundFile({{sounds.begin(), sounds.end()}, {"grp_main", "grp_late"}, {wav}});
    }
    // `count` looping effects named "snd<i>" on the one WAV.
    void LoadEffects(int32_t count, float gain = 1.0f)
    {
        std::vector<SWrittenSound> sounds(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            sounds[size_t(i)].name = "snd" + std::to_string(i);
            sounds[size_t(i)].gain = gain;
        }
        // 2205 samples, a little over eight blocks of 256.
        LoadSounds(sounds, PythonWav(kRate / 10, 1));
    }

    // The samples one frame renders, then the frame's tick.
    static std::vector<float> Frame()
    {
        // Rendering comes before the tick so that the tick sees what the block did to the sources:
        // a sound that ran out in this block is already finished when Frame() returns.
        std::vector<float> samples = AudioTest_Render(kFrameSamples);
        Audio_Tick();
        return samples;
    }
};

TEST_F(AudioVoiceTest, AnEffectRendersAsItsWaveTimesGainAtHalfPowerEachSide)
{
    const std::vector<uint8_t> wav = PythonWav(1000, 7);
    SWrittenSound sound;
    sound.gain = 0.5f;
    LoadSounds({sound}, wav);
    Audio_Tick();
    const int32_t id = Audio_PlaySound(0, 0, 1.0f);
    ASSERT_GE(id, kVoiceIdBase + 1);
    std::vector<float> out;
    // Five blocks make 1280 frames, so the last 280 must be silent: the expected array is zero
    // beyond the 1000 samples of the WAV.
    for (int32_t frame = 0; frame < 5; ++frame) {
        const std::vector<float> block = Frame();
        out.insert(out.end(), block.begin(), block.end());
    }
    EXPECT_FALSE(Audio_IsPlaying(id));  // 1000 samples end inside 1280
    const char* const script = R"(
import io, sys, wave, numpy as np
data = open(sys.argv[1], 'rb').read()
n = int.from_bytes(data[:4], 'little')
w = wave.open(io.BytesIO(data[4:4 + n]))
pcm = np.frombuffer(w.readframes(w.getnframes()), '<i2').astype(np.float64) / 32768.0
got = np.frombuffer(data[4 + n:], '<f4').astype(np.float64).reshape(-1, 2)
want = np.zeros_like(got)
want[:len(pcm), 0] = want[:len(pcm), 1] = pcm * 0.5 / np.sqrt(2.0)
print(float(np.max(np.abs(got - want))))
)";
    // Layout read by the script: a four-byte length, the WAV image, then the rendered floats. The
    // script decodes the length and floats as little-endian, while memcpy writes them in the
    // host's order.
    std::string input(4, '\0');
    const uint32_t n = uint32_t(wav.size());
    memcpy(input.data(), &n, 4);
    input.append(wav.begin(), wav.end());
    input.append(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(float));
    std::string result;
    ASSERT_TRUE(Oracle_RunPython(script, input, &result)) << result;
    // The largest single error, about a third of one 16-bit step (1/32768 is roughly 3.05e-5).
    EXPECT_LT(std::stod(result), 1e-5) << result;
}

TEST_F(AudioVoiceTest, AFullPoolGivesTheLowestPriorityFirstOfEqualsAndSoftStoppedFirst)
{
    LoadEffects(4);
    std::vector<int32_t> ids;
    // 128 plays fill the pool. Voices 10 and 20 get priority 1 and the rest 5, so a play at 3 can
    // take only those two.
    for (int32_t i = 0; i < 128; ++i) ids.push_back(Audio_PlaySound(i % 4, 1, i == 10 || i == 20 ? 1.0f : 5.0f));
    for (int32_t id : ids) ASSERT_GT(id, kVoiceIdBase);
    Frame();

    const int32_t first = Audio_PlaySound(3, 1, 3.0f);  // takes voice 10
    ASSERT_GT(first, ids.back());
    EXPECT_FALSE(Audio_IsPlaying(ids[10]));
    EXPECT_FALSE(Audio_Exists(ids[10]));
    EXPECT_TRUE(Audio_IsPlaying(ids[20]));
    const int32_t second = Audio_PlaySound(3, 1, 3.0f);  // takes voice 20
    ASSERT_GT(second, first);
    EXPECT_FALSE(Audio_IsPlaying(ids[20]));
    EXPECT_EQ(Audio_PlaySound(3, 1, 3.0f), -1) << "nothing lower than 3: equals are not taken";
    EXPECT_EQ(Audio_PlaySound(3, 1, 0.5f), -1);

    // Voice 50 has priority 5, above the 4 of the next play, so it can be taken only because it is
    // stopping. By priority alone one of the two voices at 3 would go.
    Audio_StopSound(ids[50]);
    const int32_t third = Audio_PlaySound(2, 1, 4.0f);  // the soft-stopped voice, not a 3
    ASSERT_GT(third, second);
    EXPECT_TRUE(Audio_IsPlaying(first));
    EXPECT_TRUE(Audio_IsPlaying(second));
    EXPECT_TRUE(Audio_IsPlaying(third));
    // A soft stop ends its voice at the second tick, so three frames are enough to expose a stop
    // count left over from voice 50.
    Frame();
    EXPECT_TRUE(Audio_IsPlaying(third)) << "the stolen voice's pending stop does not end the new play";
    Frame();
    Frame();
    EXPECT_TRUE(Audio_IsPlaying(third));
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i != 10 && i != 20 && i != 50) {
            EXPECT_TRUE(Audio_IsPlaying(ids[i])) << i;
        }
    }
}

TEST_F(AudioVoiceTest, ASoftStopIsSilentForTwoFramesThenFinishes)
{
    LoadEffects(1);
    // Asking for a voice does not claim it: the play below lands in the same record, as the
    // voiceId check confirms. The pointer then lets the test watch fields that no id lookup shows.
    CAudioVoice* voice = Audio_AllocateVoice(0, 1.0f);  // the record the play takes
    ASSERT_NE(voice, nullptr);
    const int32_t id = Audio_PlaySound(0, 1, 1.0f);
    ASSERT_EQ(voice->voiceId, id);
    EXPECT_FALSE(AudioTest_Silent(Frame()));

    Audio_StopSound(id);
    // The voice stops counting as playing at once, by voice id and by sound id 0 alike, though its
    // record stays active until the second tick.
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_FALSE(Audio_IsPlaying(0));
    EXPECT_EQ(voice->stopping, 1);
    EXPECT_EQ(voice->gain, 0.0f);
    Frame();  // the mixer ramps the gain down over this block, no click
    EXPECT_TRUE(voice->active);
    EXPECT_EQ(voice->stopping, 2);
    EXPECT_TRUE(AudioTest_Silent(Frame())) << "still on its looping source, at gain 0";
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->stopping, 0);
    Audio_StopSound(id);  // stale: nothing
    EXPECT_FALSE(voice->active);

    const int32_t again = Audio_PlaySound(0, 1, 1.0f);
    EXPECT_EQ(voice->voiceId, again) << "the finished record is reused";
    // A reused record gets a higher id, so the old id cannot match the new play.
    EXPECT_GT(again, id);
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_TRUE(Audio_IsPlaying(again));
}

TEST_F(AudioVoiceTest, TheChannelCountRoundsUpToFourAndRebuildsOnlyOnAChange)
{
    LoadEffects(1);
    const int32_t before = Audio_PlaySound(0, 1, 1.0f);
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    // 5 rounds up to 8. The rebuild also ends the voice that was playing.
    Audio_SetChannelCount(5);
    EXPECT_EQ(debug.text, "Audio setting channel count to 8\n");
    EXPECT_FALSE(Audio_IsPlaying(before));
    // Both requests come to 8, the present count, so the log must still hold just the one line.
    Audio_SetChannelCount(5);
    Audio_SetChannelCount(8);
    EXPECT_EQ(debug.text, "Audio setting channel count to 8\n");
    for (int32_t i = 0; i < 8; ++i) EXPECT_GT(Audio_PlaySound(0, 1, 1.0f), kVoiceIdBase) << i;
    // The ninth play has the same priority as the other eight, so it cannot steal a voice.
    EXPECT_EQ(Audio_PlaySound(0, 1, 1.0f), -1) << "eight sources";
    Audio_SetChannelCount(1);
    EXPECT_TRUE(debug.Holds("Audio setting channel count to 4\n")) << debug.text;
}

TEST_F(AudioVoiceTest, APlayThatCannotStartAnswersZeroOrMinusOne)
{
    // Sound 0 keeps the defaults and is the control that does play; the other three each fail for
    // a different reason.
    std::vector<SWrittenSound> sounds(4);
    sounds[1].name = "snd_late";
    sounds[1].group = 1;
    sounds[2].name = "snd_nodata";
    sounds[2].dataIndex = 5;
    sounds[3].name = "snd_stream";
    sounds[3].kind = kSoundKindCompressed;
    LoadSounds(sounds, PythonWav(100, 2));
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    // An unknown sound answers 0, whereas a known sound that cannot start answers -1.
    EXPECT_EQ(Audio_PlaySound(99, 0, 1.0f), 0);
    EXPECT_TRUE(debug.Holds("Error: no sound exists for soundid 99\n")) << debug.text;
    EXPECT_EQ(Audio_PlaySound(1, 0, 1.0f), -1);
    EXPECT_TRUE(debug.Holds("snd_late: Audio Group 1 is not loaded\n")) << debug.text;
    EXPECT_EQ(Audio_PlaySound(2, 0, 1.0f), -1) << "no buffer";
    EXPECT_EQ(Audio_PlaySound(3, 0, 1.0f), -1) << "no stream";
    EXPECT_GT(Audio_PlaySound(0, 0, 1.0f), kVoiceIdBase);

    NewAudioFlag = false;
    EXPECT_EQ(Audio_PlaySound(0, 0, 1.0f), -1);
    // The flag is global, so it is set back for later tests. The check before it is an EXPECT,
    // which lets this line run even on a failure.
    NewAudioFlag = true;
}

TEST_F(AudioVoiceTest, ExistsOnlyForFilledSlotsAndSoundingVoices)
{
    LoadEffects(2);
    const int32_t id = Audio_PlaySound(1, 1, 1.0f);
    // With two sounds loaded, 2 is the first empty slot, and id + 1 has not been handed out yet.
    const struct {
        int32_t id;
        bool exists;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {100000, false}, {200000, false},
                 {250000, false}, {300000, false}, {399999, false}, {id, true}, {id + 1, false}};
    for (const auto& c : cases) EXPECT_EQ(Audio_Exists(c.id), c.exists) << c.id;
    EXPECT_EQ(Audio_GetType(0), 0);
    EXPECT_EQ(Audio_GetType(id), 0);
    EXPECT_EQ(Audio_GetType(7), -1);
}

TEST_F(AudioVoiceTest, PauseAndResumeFollowTheSource)
{
    LoadEffects(1);
    const int32_t id = Audio_PlaySound(0, 1, 1.0f);
    // Pausing by sound id reaches the voice playing that sound, which the next line reads back by
    // voice id.
    Audio_PauseSound(0);
    EXPECT_TRUE(Audio_IsPaused(id));
    EXPECT_TRUE(Audio_IsPlaying(id)) << "a paused voice still sounds";
    EXPECT_TRUE(AudioTest_Silent(Frame()));
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(0));
    EXPECT_FALSE(AudioTest_Silent(Frame()));
    Audio_StopAll(true);
    EXPECT_FALSE(Audio_IsPlaying(0));
    // The very next block is already silent, with no ramp as after a soft stop.
    EXPECT_TRUE(AudioTest_Silent(Frame()));
}

TEST_F(AudioVoiceTest, OpenALErrorsAreLoggedWithTheirLabel)
{
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    ALint state = 0;
    // 0xFFFF names no source, so the query leaves AL_INVALID_NAME pending. OpenAL holds an error
    // until it is read, so each query is followed by its own check.
    alGetSourcei(0xFFFF, AL_SOURCE_STATE, &state);
    Audio_CheckALError("here");
    alGetSourcei(0xFFFF, AL_SOURCE_STATE, &state);
    Audio_CheckALError(nullptr);
    // The check before this one cleared the error, so this call adds no line, and the exact
    // comparison below would show one.
    Audio_CheckALError("none pending");
    const std::string code = std::to_string(AL_INVALID_NAME);
    EXPECT_EQ(debug.text, "OpenAL error: " + code + " (here)\nOpenAL error: " + code + "\n");
    EXPECT_NE(Audio_GetOutputDeviceName(), nullptr);
}

}  // namespace
