// Emitters, the listener and falloff on the test output device: the
// emitter table's slots, every falloff model over a table of distances
// against the mixer's numpy model, an emitter heard moved only after the
// tick, pitch and gain of emitters, the listener's maps and master gain,
// listener masks that silence a voice and give it back without a restart,
// the failure answers of positional plays, and the voices an emitter lets
// go when it is freed, its sound ends or its voice is taken for a stream.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Option/Options.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "Sound/ogg_support.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/SoundChunkWriter.h"

namespace {

// Device and effects run at the same rate, so at pitch 1 a block of 256 frames uses up 256 frames
// of a sound and the tests can count in samples.
constexpr int32_t kRate = 22050;
// Longer than the 100 frames of the short sound, which therefore ends within one block, and far
// shorter than the 2,205 of the looping one.
constexpr int32_t kFrameSamples = 256;
// Every sample of the effects is half of full scale, so a rendered
// channel is 0.5 x that channel's gain.
constexpr int16_t kLevel = 16384;
// 16384 / 32768. With a constant level, a rendered sample shows the channel's gain directly,
// whatever part of the sound is playing.
constexpr double kHalf = 0.5;

// Sound ids of the fixture.
constexpr int32_t kLoop = 0;   // 2,205 frames, played looping
constexpr int32_t kLate = 1;   // in group 1, never loaded
constexpr int32_t kShort = 2;  // 100 frames, ends inside one block

// A mono 16-bit RIFF/WAVE image of `frames` samples at kLevel.
std::vector<uint8_t> LevelWav(int32_t frames)
{
    // A constant signal also makes successive blocks comparable: two blocks differ only if a gain
    // or pan changed, not because the loop moved on.
    return WaveImage_Mono16(kRate, std::vector<int16_t>(size_t(frames), kLevel));
}

// A source as the mixer's model sees it: the listener at the origin
// facing -z. The engine's listener faces +z with +y up, so a world
// position (x, y, z) lies at (-x, y, -z) in the model.
struct SModelCase {
    // Kept in the engine's coordinates, so one case can drive both the emitter and the model;
    // ModelGains does the turn into the model's axes.
    float world[3];
    ALenum model;
    float ref, max, rolloff;
    float gain;
};

// The front-left and front-right gains of each case from mixer_model.py.
std::vector<std::array<double, 2>> ModelGains(const std::vector<SModelCase>& cases)
{
    // All cases go to Python as one JSON text and come back as one line per case, so the
    // interpreter starts once for a whole table.
    std::ostringstream j;
    // Nine significant digits are enough to carry any float through text without change, so the
    // model works on the same numbers as the mixer.
    j.precision(9);
    j << "{\"mode\":\"gains\",\"cases\":[";
    for (size_t i = 0; i < cases.size(); ++i) {
        const SModelCase& c = cases[i];
        // Negating x and z is the half turn about y between the two listeners: (6, 0, 8) is sent
        // as (-6, 0, -8). Inner and outer angles of 360 leave the sound cone without effect.
        j << (i ? "," : "") << "{\"position\":[" << -c.world[0] << "," << c.world[1] << "," << -c.world[2]
          << "],\"gain\":" << c.gain << ",\"model\":" << c.model << ",\"ref\":" << c.ref << ",\"max\":" << c.max
          << ",\"rolloff\":" << c.rolloff << ",\"inner\":360,\"outer\":360,\"outerGain\":0,\"minGain\":0,"
          << "\"maxGain\":1,\"pitch\":1}";
    }
    j << "]}";
    std::string out;
    EXPECT_TRUE(
        Oracle_RunPython(ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Sound/mixer_model.py"), j.str(), &out))
        << out;
    // The answer is read by position, one "left right" pair to a line. Callers check the number of
    // pairs against their cases before they index into the result.
    std::istringstream lines(out);
    std::vector<std::array<double, 2>> gains;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::array<double, 2> pair{};
        words >> pair[0] >> pair[1];
        gains.push_back(pair);
    }
    return gains;
}

class AudioEmitterTest : public CAudioTest {
protected:
    // The device has to run before the sounds are loaded, and a fatal failure while starting it
    // ends SetUp here instead of loading into a device that never started.
    void SetUp() override
    {
        // Streams advance only when a frame runs the passes.
        ASSERT_NO_FATAL_FAILURE(StartAudio({.rate = kRate, .clock = 7000000, .manualPasses = true}));
        LoadSounds();
    }

    // Builds a three-sound file in the order of the id constants. The loop uses the first wave
    // image of 2,205 frames, the short sound picks the second through its data index, and the late
    // sound belongs to the second group, grp_late.
    void LoadSounds()
    {
        std::vector<std::optional<SWrittenSound>> sounds(3, SWrittenSound{});
        sounds[kLoop]->name = "snd_loop";
        sounds[kLate]->name = "snd_late";
        sounds[kLate]->group = 1;
        sounds[kShort]->name = "snd_short";
        sounds[kShort]->dataIndex = 1;
        LoadSoundFile({sounds, {"grp_main", "grp_late"}, {LevelWav(kRate / 10), LevelWav(100)}});
    }

    // The samples of one rendered block (interleaved left, right).
    static std::vector<float> Render() { return AudioTest_Render(kFrameSamples); }
    // One game frame: the stream passes, a block, then the tick.
    static std::vector<float> Frame()
    {
        // The passes run first so that a stream has decoded data for the block about to be
        // rendered. The tick comes last, so a change it hands to OpenAL is heard in the next block
        // at the earliest.
        g_OggAudio.RunPasses();
        std::vector<float> samples = Render();
        Audio_Tick();
        return samples;
    }
    // The voice is looked up afresh on each call, so the id must belong to a voice that still
    // exists.
    static ALuint SourceOf(int32_t voiceId) { return Audio_VoiceSource(Audio_FindVoice(voiceId)); }
    static float SourceFloat(int32_t voiceId, ALenum param)
    {
        ALfloat value = -1.0f;
        alGetSourcef(SourceOf(voiceId), param, &value);
        return value;
    }
    static ALint SourceInt(int32_t voiceId, ALenum param)
    {
        // OpenAL leaves the variable untouched when a query fails. -1 would not do as the starting
        // value, because a source's distance model can really be -1 here; -99 is expected nowhere.
        ALint value = -99;
        alGetSourcei(SourceOf(voiceId), param, &value);
        return value;
    }
    // Silences an effect's voice at once, without a fade, so the next render has only the next
    // voice in it. For a streamed voice the same call is merely a request, as the stream tests
    // show.
    static void HardStop(int32_t voiceId) { Audio_StopVoice(Audio_FindVoice(voiceId), true); }
    // The source record of a voice (its position has no getter).
    static const ALsource* SourceRecord(int32_t voiceId)
    {
        // Goes through the context's own list of sources by name and answers null when no record
        // matches, which callers check before reading.
        for (const ALsource* s = alcGetCurrentContext()->sourceHead; s != nullptr; s = s->next)
            if (s->id == SourceOf(voiceId)) return s;
        return nullptr;
    }
    // Copies the three floats so that positions can be compared, and printed on failure, as whole
    // vectors.
    static std::vector<float> SourcePosition(const ALsource* source)
    {
        return std::vector<float>(source->position, source->position + 3);
    }
};

// ---------------------------------------------------------- the table ---

TEST_F(AudioEmitterTest, CreateTakesTheFirstFreeSlotAndGrowsByEight)
{
    // The ids are the slot numbers themselves, handed out from 0 upwards.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    Audio_SetEmitterGain(2, 0.5f);
    Audio_SetEmitterPosition(2, 1.0f, 2.0f, 3.0f);
    // Slot 2 was given a gain and a position just before, so leftovers would show when it is used
    // again.
    Audio_FreeEmitter(2);
    EXPECT_FALSE(Audio_EmitterExists(2));
    EXPECT_EQ(Audio_GetEmitterGain(2), 0.0f) << "a freed emitter answers the defaults of a bad id";
    EXPECT_EQ(Audio_CreateEmitter(), 2);
    EXPECT_EQ(Audio_GetEmitterGain(2), 1.0f) << "a reused slot starts afresh";
    // Filled with nines, so a getter that wrote nothing would leave a sum of 27 instead of 0.
    float position[3] = {9, 9, 9};
    Audio_GetEmitterPosition(2, position);
    EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
    for (int32_t i = 5; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(Audio_CreateEmitter(), 8) << "a full table of eight grows";
    // After growing by eight the table has 16 slots: 9 lies inside it but was not created, 16 is
    // the first number past the end, and -1 and 1000 are far from any slot.
    for (int32_t id : {-1, 9, 16, 1000}) EXPECT_FALSE(Audio_EmitterExists(id)) << id;

    // While either switch turns audio off, an existing emitter is reported as absent and getters
    // answer as for a bad id. The emitters themselves are kept: slot 0 is there again once both
    // switches are back.
    NewAudioFlag = false;
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    EXPECT_FALSE(Audio_EmitterExists(0));
    EXPECT_EQ(Audio_GetEmitterListenerMask(0), 1);
    NewAudioFlag = true;
    AudioDisabled = true;
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    EXPECT_FALSE(Audio_EmitterExists(0));
    AudioDisabled = false;
    EXPECT_TRUE(Audio_EmitterExists(0));
}

TEST_F(AudioEmitterTest, GettersOfABadIdAnswerTheirDefaults)
{
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, 1.0f, -2.0f, 3.5f);
    Audio_SetEmitterVelocity(e, 4.0f, 5.0f, -6.0f);
    Audio_SetEmitterListenerMask(e, 6);
    float position[3], velocity[3];
    Audio_GetEmitterPosition(e, position);
    Audio_GetEmitterVelocity(e, velocity);
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1.0f, -2.0f, 3.5f}));
    EXPECT_EQ(std::vector<float>(velocity, velocity + 3), (std::vector<float>{4.0f, 5.0f, -6.0f}));
    EXPECT_EQ(Audio_GetEmitterListenerMask(e), 6);
    // Three ways to be bad: below the table, inside it but not created (e + 1), and beyond its
    // end. `velocity` still holds 4, 5 and -6 on the first pass, so the zero sum proves that the
    // getter clears its output.
    for (int32_t bad : {-1, e + 1, 64}) {
        Audio_SetEmitterPosition(bad, 7.0f, 7.0f, 7.0f);  // nothing, no crash
        Audio_GetEmitterVelocity(bad, velocity);
        EXPECT_EQ(velocity[0] + velocity[1] + velocity[2], 0.0f) << bad;
        // The defaults are not alike: a bad id has gain 0, yet pitch 1 and mask 1.
        EXPECT_EQ(Audio_GetEmitterGain(bad), 0.0f) << bad;
        EXPECT_EQ(Audio_GetEmitterPitch(bad), 1.0f) << bad;
        EXPECT_EQ(Audio_GetEmitterListenerMask(bad), 1) << bad;
    }
}

// ------------------------------------------------------------ falloff ---

TEST_F(AudioEmitterTest, EveryFalloffModelMatchesTheMixerModelOverDistance)
{
    // The position in this array is the engine's own model number, 0 to 6, which the loop below
    // passes to Audio_SetFalloffModel.
    const ALenum kAL[] = {AL_NONE,
                          AL_INVERSE_DISTANCE,
                          AL_INVERSE_DISTANCE_CLAMPED,
                          AL_LINEAR_DISTANCE,
                          AL_LINEAR_DISTANCE_CLAMPED,
                          AL_EXPONENT_DISTANCE,
                          AL_EXPONENT_DISTANCE_CLAMPED};
    // Chosen around the reference of 50 and the maximum of 400: inside the reference, exactly on
    // it, two between and one beyond. The outer ones are where a clamped model parts from its
    // unclamped twin.
    const float kDistances[] = {10.0f, 50.0f, 120.0f, 300.0f, 600.0f};
    const float kRef = 50.0f, kMax = 400.0f, kRolloff = 0.8f;
    std::vector<SModelCase> cases;
    // 0.6 and 0.8 are the sides of a 3-4-5 triangle, so (0.6d, 0, 0.8d) lies exactly d away and to
    // one side, which tests pan and falloff together.
    for (ALenum model : kAL)
        for (float d : kDistances) cases.push_back({{0.6f * d, 0.0f, 0.8f * d}, model, kRef, kMax, kRolloff, 1.0f});
    const std::vector<std::array<double, 2>> want = ModelGains(cases);
    ASSERT_EQ(want.size(), cases.size());

    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterFalloff(e, kRef, kMax, kRolloff);
    for (size_t i = 0; i < cases.size(); ++i) {
        const SModelCase& c = cases[i];
        // The cases lie model by model, five distances each, so whole division recovers the
        // number: case 12 is model 2 at its third distance. The inverse model there gives 50 / (50
        // + 0.8 x 70), about 0.47, before panning.
        const int32_t model = int32_t(i / std::size(kDistances));
        Audio_SetFalloffModel(model);
        EXPECT_EQ(alcGetCurrentContext()->distanceModel, c.model);
        Audio_SetEmitterPosition(e, c.world[0], c.world[1], c.world[2]);
        const int32_t id = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
        ASSERT_GT(id, kVoiceIdBase);
        EXPECT_EQ(SourceInt(id, AL_DISTANCE_MODEL), c.model);
        const std::vector<float> block = Render();
        const std::string label = "model " + std::to_string(model) + " distance " + std::to_string(c.world[2] / 0.8f);
        for (size_t k = 0; k < block.size(); ++k) {
            // Samples alternate left and right, as the model's pair does, so k % 2 chooses the
            // channel. The whole block is compared, so a new voice must start at its final gain
            // without a ramp.
            ASSERT_NEAR(block[k], kHalf * want[i][k % 2], 1e-6) << label << " sample " << k;
        }
        // Without the stop the voices of successive cases would add up in the mix.
        HardStop(id);
    }
}

TEST_F(AudioEmitterTest, BeforeAnyModelAFarSoundIsAsLoudAsANearOne)
{
    // Both beyond the reference distance in one direction: only falloff
    // could tell them apart.
    const int32_t near = Audio_PlaySoundAt(kLoop, 90.0f, 0.0f, 120.0f, 100.0f, 100000.0f, 1.0f, 1, 1.0f);
    ASSERT_GT(near, kVoiceIdBase);
    EXPECT_EQ(SourceInt(near, AL_DISTANCE_MODEL), AL_NONE);
    EXPECT_EQ(SourceInt(near, AL_SOURCE_RELATIVE), 0);
    const std::vector<float> nearBlock = Render();
    HardStop(near);
    const int32_t far = Audio_PlaySoundAt(kLoop, 30000.0f, 0.0f, 40000.0f, 100.0f, 100000.0f, 1.0f, 1, 1.0f);
    ASSERT_GT(far, kVoiceIdBase);
    const std::vector<float> farBlock = Render();
    // Two silent blocks would be equal too, so the near one is checked for sound before they are
    // compared.
    EXPECT_FALSE(AudioTest_Silent(nearBlock));
    ASSERT_EQ(nearBlock.size(), farBlock.size());
    for (size_t k = 0; k < nearBlock.size(); ++k) ASSERT_NEAR(nearBlock[k], farBlock[k], 1e-7) << k;

    // With a model, one ten times the reference distance away plays at a
    // tenth.
    Audio_SetFalloffModel(2);
    // The far voice was still looping; it is stopped so that the faded one is measured alone.
    // (600, 0, 800) is 1,000 away with reference 100, hence 100 / 1000.
    HardStop(far);
    const int32_t faded = Audio_PlaySoundAt(kLoop, 600.0f, 0.0f, 800.0f, 100.0f, 100000.0f, 1.0f, 1, 1.0f);
    const std::vector<float> fadedBlock = Render();
    EXPECT_NEAR(fadedBlock[0], nearBlock[0] * 0.1, 1e-6);
    EXPECT_NEAR(fadedBlock[1], nearBlock[1] * 0.1, 1e-6);
    EXPECT_EQ(SourceInt(faded, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
}

TEST_F(AudioEmitterTest, AnUnknownModelIsReportedAtEveryPositionalPlayAndAttenuatesNothing)
{
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    Audio_SetFalloffModel(3);
    EXPECT_EQ(debug.text, "");
    // The number is stored although OpenAL has no model for it. Engine and context then disagree:
    // the context stays on model 3 while the engine reports -1 for each positional play.
    Audio_SetFalloffModel(7);
    EXPECT_EQ(debug.text, "Attempting to set audio falloff to unknown model\n");
    EXPECT_EQ(alcGetCurrentContext()->distanceModel, AL_LINEAR_DISTANCE) << "OpenAL keeps the model it had";
    debug.text.clear();

    const int32_t at = Audio_PlaySoundAt(kLoop, 0.0f, 0.0f, 5000.0f, 100.0f, 1000.0f, 1.0f, 1, 1.0f);
    EXPECT_EQ(debug.text, "Audio falloff is an unknown model\n");
    // The voice starts all the same, and its source carries -1 as model. The mixer treats that as
    // no attenuation, which the comparison with AL_NONE at distance 5,000 confirms.
    EXPECT_EQ(SourceInt(at, AL_DISTANCE_MODEL), -1);
    const std::vector<float> block = Render();
    HardStop(at);
    const std::vector<std::array<double, 2>> want = ModelGains({{{0, 0, 5000}, AL_NONE, 100, 1000, 1, 1}});
    ASSERT_EQ(want.size(), 1u);
    EXPECT_NEAR(block[0], kHalf * want[0][0], 1e-6);
    EXPECT_NEAR(block[1], kHalf * want[0][1], 1e-6);

    debug.text.clear();
    const int32_t on = Audio_PlaySoundOn(Audio_CreateEmitter(), kLoop, 1, 1.0f);
    EXPECT_GT(on, kVoiceIdBase);
    EXPECT_EQ(debug.text, "Audio falloff is an unknown model\n");
    EXPECT_EQ(Audio_GetFalloffModelAL(), -1);

    // A number below the range counts as unknown just like 7 above it, and neither sticks: setting
    // 6, the highest valid number, restores a proper model.
    Audio_SetFalloffModel(-1);
    EXPECT_EQ(Audio_GetFalloffModelAL(), -1);
    Audio_SetFalloffModel(6);
    EXPECT_EQ(Audio_GetFalloffModelAL(), AL_EXPONENT_DISTANCE_CLAMPED);
}

// ----------------------------------------------------------- emitters ---

TEST_F(AudioEmitterTest, AMovedEmitterIsHeardMovedOnlyAfterTheTick)
{
    Audio_SetFalloffModel(2);
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, 200.0f, 0.0f, 0.0f);
    const int32_t id = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    ASSERT_GT(id, kVoiceIdBase);
    const std::vector<float> first = Frame();
    ASSERT_GT(first[0], first[1]) << "+x lies on the listener's left";
    // At 200 with reference 100: half the gain, all on one side.
    EXPECT_NEAR(first[0], kHalf * 0.5, 1e-6);

    Audio_SetEmitterPosition(e, -200.0f, 0.0f, 0.0f);
    // A second block without a tick. Because the effect is a constant level it must equal the
    // first one exactly, although the loop has moved on by 256 frames.
    EXPECT_EQ(Render(), first) << "not moved before the tick";
    Audio_Tick();
    Frame();  // the pan ramps across this block
    const std::vector<float> moved = Frame();
    // The new position is the mirror image of the old one, so once the ramp is over the left and
    // right channels must simply have changed places.
    for (size_t k = 0; k < moved.size(); k += 2) {
        ASSERT_FLOAT_EQ(moved[k], first[k + 1]) << k;
        ASSERT_FLOAT_EQ(moved[k + 1], first[k]) << k;
    }
}

TEST_F(AudioEmitterTest, EmitterPitchMultipliesTheSoundsAndANegativeGainIsIgnored)
{
    // The sound's own pitch and the emitter's are multiplied: 1.5 x 2.0 = 3.0 on the source.
    Audio_GetSound(kLoop)->pitch = 1.5f;
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterPitch(e, 2.0f);
    const int32_t first = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    EXPECT_FLOAT_EQ(SourceFloat(first, AL_PITCH), 3.0f);

    const int32_t f = Audio_CreateEmitter();
    const int32_t second = Audio_PlaySoundOn(f, kLoop, 1, 1.0f);
    EXPECT_FLOAT_EQ(SourceFloat(second, AL_PITCH), 1.5f);
    // No tick lies between this call and the check, so pitch reaches voices already playing at
    // once, unlike position and gain, which wait for the tick.
    Audio_SetEmitterPitch(f, 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(second, AL_PITCH), 3.0f) << "the emitter's playing voices are re-pitched";
    // A negative pitch is ignored: the emitter keeps 2.0 and its voice stays at 3.0. The gain
    // further down behaves the same way and keeps 0.5.
    Audio_SetEmitterPitch(f, -1.0f);
    EXPECT_EQ(Audio_GetEmitterPitch(f), 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(second, AL_PITCH), 3.0f);

    Audio_SetEmitterGain(e, 0.5f);
    Audio_SetEmitterGain(e, -1.0f);
    EXPECT_EQ(Audio_GetEmitterGain(e), 0.5f);
}

TEST_F(AudioEmitterTest, EmitterGainEntersTheVoiceGainAtTheTick)
{
    const int32_t e = Audio_CreateEmitter();
    // Straight ahead of the listener, so both channels carry sound and the first and last sample
    // can each be compared with their counterpart.
    Audio_SetEmitterPosition(e, 0.0f, 0.0f, 50.0f);
    Audio_GetSound(kLoop)->gain = 0.8f;
    const int32_t id = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    ASSERT_GT(id, kVoiceIdBase);
    const std::vector<float> loud = Frame();
    Audio_SetEmitterGain(e, 0.25f);
    Frame();  // still the old gain; the tick hands over the new one
    Frame();  // ramps to it
    // The third block after the change is the first with a steady gain. Its last sample is checked
    // as well as its first, which would differ if the ramp were still running.
    const std::vector<float> quiet = Frame();
    ASSERT_NE(loud[0], 0.0f);
    EXPECT_NEAR(quiet[0], loud[0] * 0.25f, 1e-6);
    EXPECT_NEAR(quiet.back(), loud.back() * 0.25f, 1e-6);
}

TEST_F(AudioEmitterTest, FalloffReachesTheEmittersSoundingVoices)
{
    const int32_t e = Audio_CreateEmitter();
    const int32_t id = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    EXPECT_EQ(SourceFloat(id, AL_REFERENCE_DISTANCE), 100.0f);
    EXPECT_EQ(SourceFloat(id, AL_MAX_DISTANCE), 100000.0f);
    // Like pitch, falloff is written to the sounding voice's source in the call itself; the three
    // reads below follow without a tick.
    Audio_SetEmitterFalloff(e, 20.0f, 300.0f, 2.5f);
    EXPECT_EQ(SourceFloat(id, AL_REFERENCE_DISTANCE), 20.0f);
    EXPECT_EQ(SourceFloat(id, AL_MAX_DISTANCE), 300.0f);
    EXPECT_EQ(SourceFloat(id, AL_ROLLOFF_FACTOR), 2.5f);

    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    // The value is passed on to OpenAL, which refuses it, and the engine turns that error into the
    // line checked next. The voice must be playing for this, as it is its source that is updated.
    Audio_SetEmitterFalloff(e, -1.0f, 300.0f, 1.0f);
    EXPECT_EQ(debug.text, "Error updating emitter\n") << "OpenAL refuses a negative distance";
}

// ------------------------------------------------------------ listener ---

TEST_F(AudioEmitterTest, ListenerDataAndInfoAreMapsOfListenerZeroOnly)
{
    // Read before anything is set: the listener starts out looking along +z with +y up.
    const CDS_Map* start = DS_GetMap(Audio_GetListenerData(0));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(ScriptValue_ToReal(start->FindValue("lookat_z")), 1.0);
    EXPECT_EQ(ScriptValue_ToReal(start->FindValue("up_y")), 1.0);

    Audio_SetListenerPosition(0, 1, 2, 3);
    Audio_SetListenerVelocity(0, 4, 5, 6);
    Audio_SetListenerOrientation(0, 7, 8, 9, 10, 11, 12);
    // Only listener 0 exists. The 99s must not appear in the map, nor in the OpenAL context after
    // the tick.
    Audio_SetListenerPosition(1, 99, 99, 99);
    const int32_t data = Audio_GetListenerData(0);
    const CDS_Map* map = DS_GetMap(data);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 12);
    const char* const kKeys[] = {"x",        "y",        "z",        "vx",   "vy",   "vz",
                                 "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
    // The setters were given 1 to 12 in the order of the keys, so a swapped pair of entries shows
    // up as a wrong number and not just as a missing key.
    for (int32_t i = 0; i < 12; ++i) {
        ScriptValue* value = map->FindValue(kKeys[i]);
        ASSERT_NE(value, nullptr) << kKeys[i];
        EXPECT_EQ(value->Kind(), uint32_t(KIND_NUMBER)) << kKeys[i];
        EXPECT_EQ(ScriptValue_ToReal(value), double(i + 1)) << kKeys[i];
    }
    EXPECT_EQ(Audio_GetListenerData(1), -1);
    EXPECT_EQ(Audio_GetListenerData(-1), -1);

    const CDS_Map* info = DS_GetMap(Audio_GetListenerInfo(0));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Size(), 3);
    EXPECT_STREQ(ScriptValue_GetText(info->FindValue("name")), "default");
    EXPECT_EQ(ScriptValue_ToReal(info->FindValue("mask")), 1.0);
    EXPECT_EQ(ScriptValue_ToReal(info->FindValue("index")), 0.0);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerCount(), 1);

    // The tick hands the listener to OpenAL.
    Audio_Tick();
    const ALCcontext* context = alcGetCurrentContext();
    EXPECT_EQ(std::vector<float>(context->listenerPosition, context->listenerPosition + 3),
              (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(context->listenerVelocity, context->listenerVelocity + 3),
              (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(std::vector<float>(context->listenerAt, context->listenerAt + 3), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(std::vector<float>(context->listenerUp, context->listenerUp + 3), (std::vector<float>{10, 11, 12}));
}

TEST_F(AudioEmitterTest, MasterGainIsListenerZerosAndNeverNegative)
{
    EXPECT_EQ(Audio_GetMasterGain(0), 1.0f);
    Audio_SetMasterGain(0, 0.5f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.5f);
    // The gain is in the OpenAL context at once, with no tick in between, whereas position,
    // velocity and orientation are handed over by the tick.
    EXPECT_EQ(alcGetCurrentContext()->listenerGain, 0.5f);
    Audio_SetMasterGain(1, 0.25f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.5f);
    // Another listener's gain reads as 0, not as the 0.25 just offered, and listener 0 keeps its
    // own.
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
    // A negative gain is raised to 0 and stored, while a negative emitter gain is dropped and the
    // old value kept.
    Audio_SetMasterGain(0, -3.0f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    EXPECT_EQ(alcGetCurrentContext()->listenerGain, 0.0f);
    const int32_t id = Audio_PlaySound(kLoop, 1, 1.0f);
    ASSERT_GT(id, kVoiceIdBase);
    EXPECT_TRUE(AudioTest_Silent(Frame()));
    Audio_SetMasterGain(0, 2.0f);
    // This block is skipped because the gain may still be rising from 0 in it; the next one has to
    // be audible.
    Frame();
    EXPECT_FALSE(AudioTest_Silent(Frame()));
}

// -------------------------------------------------------------- masks ---

TEST_F(AudioEmitterTest, AVoiceIsHeardOnceItsMaskSharesTheDevicesWithoutARestart)
{
    Audio_SetListenerMask(2);
    EXPECT_EQ(Audio_GetListenerMask(), 2);
    // The new voice takes the mask just set, 2. Which masks are heard in this test goes by the
    // lowest bit: 2 (binary 10) and 4 (100) stay silent, 3 (11) and 1 sound, even while
    // Audio_GetListenerMask answers 2.
    const int32_t id = Audio_PlaySound(kLoop, 1, 1.0f);
    ASSERT_GT(id, kVoiceIdBase);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 2);
    EXPECT_TRUE(AudioTest_Silent(Frame()));
    Audio_SetVoiceListenerMask(kLoop, 3);  // a sound id: nothing
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 2);
    // A sound id is no voice, so the getter gives its default of 1 and not a mask taken from one
    // of the sound's voices.
    EXPECT_EQ(Audio_GetVoiceListenerMask(kLoop), 1);
    EXPECT_TRUE(AudioTest_Silent(Frame()));

    Audio_SetVoiceListenerMask(id, 3);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 3);
    // The block rendered right after the change is already audible, so a mask takes effect without
    // waiting for a tick.
    EXPECT_FALSE(AudioTest_Silent(Frame()));
    EXPECT_TRUE(Audio_IsPlaying(id));
    EXPECT_EQ(Audio_FindVoice(id)->voiceId, id) << "the same play";
    Audio_SetVoiceListenerMask(id, 4);
    EXPECT_TRUE(AudioTest_Silent(Frame()));
    EXPECT_EQ(Audio_GetVoiceListenerMask(id + 1), 1) << "no such voice";

    // A voice on an emitter takes the emitter's mask.
    Audio_SetListenerMask(1);
    const int32_t e = Audio_CreateEmitter();
    // The emitter's 4 wins over the 1 just set for new voices. The first voice is still playing
    // with mask 4, so the silent block below covers both.
    Audio_SetEmitterListenerMask(e, 4);
    const int32_t on = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    EXPECT_EQ(Audio_GetVoiceListenerMask(on), 4);
    EXPECT_TRUE(AudioTest_Silent(Frame()));
    // A play at a plain position has no emitter to take a mask from and gets the general one, so
    // it is heard.
    const int32_t at = Audio_PlaySoundAt(kLoop, 0.0f, 0.0f, 1.0f, 100.0f, 1000.0f, 1.0f, 1, 1.0f);
    EXPECT_EQ(Audio_GetVoiceListenerMask(at), 1);
    EXPECT_FALSE(AudioTest_Silent(Frame()));
}

// ---------------------------------------------------- plays and voices ---

TEST_F(AudioEmitterTest, PositionalPlaysThatCannotStartAnswerZeroOrMinusOne)
{
    const int32_t e = Audio_CreateEmitter();
    const int32_t freed = Audio_CreateEmitter();
    Audio_FreeEmitter(freed);
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    EXPECT_EQ(Audio_PlaySoundOn(-1, kLoop, 1, 1.0f), -1);
    // The table has eight slots after the first creation, so 8 is the first number outside it. The
    // freed emitter is inside, and that is why it alone earns a line.
    EXPECT_EQ(Audio_PlaySoundOn(8, kLoop, 1, 1.0f), -1);
    EXPECT_EQ(debug.text, "") << "outside the table: no line";
    EXPECT_EQ(Audio_PlaySoundOn(freed, kLoop, 1, 1.0f), -1);
    EXPECT_EQ(debug.text, "Audio_PlaySound Attempting to play sound on inactive emitter 1\n");

    struct SCase {
        int32_t sound;
        const char* line;
    };
    // Here the emitter is good and the sound is not: an unknown id, and one whose group was not
    // loaded. These answer 0, while a bad emitter or disabled audio answers -1, so callers can
    // tell the two apart.
    const SCase kCases[] = {{99, "Error: no sound exists for soundid 99\n"},
                            {kLate, "snd_late: Audio Group 1 is not loaded\n"}};
    for (const SCase& c : kCases) {
        debug.text.clear();
        EXPECT_EQ(Audio_PlaySoundOn(e, c.sound, 1, 1.0f), 0) << c.line;
        EXPECT_EQ(debug.text, c.line);
        debug.text.clear();
        EXPECT_EQ(Audio_PlaySoundAt(c.sound, 0, 0, 0, 1, 10, 1, 1, 1.0f), 0) << c.line;
        EXPECT_EQ(debug.text, c.line);
    }
    // A play refused for its sound must not leave an entry in the emitter's list, not even an
    // empty one.
    EXPECT_EQ(Audio_GetEmitter(e)->voices.size(), 0u);

    NewAudioFlag = false;
    EXPECT_EQ(Audio_PlaySoundOn(e, kLoop, 1, 1.0f), -1);
    EXPECT_EQ(Audio_PlaySoundAt(kLoop, 0, 0, 0, 1, 10, 1, 1, 1.0f), -1);
    NewAudioFlag = true;
}

// A queue has one voice; playing it where it already plays would start
// its buffers over.
TEST_F(AudioEmitterTest, AQueueThatPlaysIsNotStartedAgainPositionally)
{
    const int32_t queue = audio_create_play_queue(BUFFER_S16, kRate, 0);
    const int32_t buffer = Buffer_CreateOfType(4000, BUFFER_FIXED, 1);
    IBuffer* bytes = Buffer_GetByIndex(buffer);
    // 2,000 samples, almost eight blocks, so the queue is still playing at the end of the test. A
    // constant level will do, since the offset and not the audio is examined.
    for (int32_t i = 0; i < 2000; ++i) memcpy(static_cast<uint8_t*>(bytes->data) + 2 * i, &kLevel, 2);
    bytes->usedSize = 4000;
    ASSERT_GT(Audio_QueueSound(queue, buffer, 0, 0), kVoiceIdBase);
    const int32_t voice = Audio_PlaySound(queue, 0, 1.0f);
    ASSERT_GT(voice, kVoiceIdBase);
    Frame();
    // After one block the source stands at sample 256. A restart would put it back to 0, so the
    // unchanged offset at the end proves that both refusals left the voice alone.
    const ALint played = SourceInt(voice, AL_SAMPLE_OFFSET);
    ASSERT_EQ(played, kFrameSamples);
    EXPECT_EQ(Audio_PlaySoundOn(Audio_CreateEmitter(), queue, 0, 1.0f), -1);
    EXPECT_EQ(Audio_PlaySoundAt(queue, 0, 0, 0, 1, 10, 1, 0, 1.0f), -1);
    EXPECT_EQ(SourceInt(voice, AL_SAMPLE_OFFSET), played);
}

TEST_F(AudioEmitterTest, FreeingAnEmitterFadesItsVoicesWhichStayLinkedUntilTheyStop)
{
    const int32_t e = Audio_CreateEmitter();
    const int32_t a = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    const int32_t b = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    CAudioVoice* va = Audio_FindVoice(a);
    CAudioVoice* vb = Audio_FindVoice(b);
    ASSERT_NE(va, nullptr);
    ASSERT_NE(vb, nullptr);
    // The record outlives the free: its address is kept here and used again after the slot has
    // been taken anew.
    CAudioEmitter* emitter = Audio_GetEmitter(e);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->voices, (std::vector<CAudioVoice*>{va, vb}));
    EXPECT_FALSE(AudioTest_Silent(Frame()));

    // Freed at once as far as scripts can see, with both voices marked as stopping and no longer
    // reported as playing. Their links stay until the fade is over, so the list must survive the
    // free.
    Audio_FreeEmitter(e);
    EXPECT_FALSE(Audio_EmitterExists(e));
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_EQ(va->stopping, 1);
    EXPECT_EQ(vb->stopping, 1);
    EXPECT_EQ(va->emitter, emitter);
    // The fade runs in this block and the tick still finds the voices sounding. The next block is
    // silent, and the tick after it clears the links.
    Frame();
    EXPECT_EQ(va->emitter, emitter) << "still stopping";
    EXPECT_EQ(emitter->voices, (std::vector<CAudioVoice*>{va, vb}));
    EXPECT_TRUE(AudioTest_Silent(Frame()));
    EXPECT_FALSE(va->active);
    EXPECT_EQ(va->emitter, nullptr);
    EXPECT_EQ(vb->emitter, nullptr);
    // Entries are emptied, not erased, so the other voices of a list keep their places; only
    // reusing the slot clears the list itself.
    EXPECT_EQ(emitter->voices, (std::vector<CAudioVoice*>{nullptr, nullptr}));

    // The slot comes back with an empty list, and a new voice fills it.
    EXPECT_EQ(Audio_CreateEmitter(), e);
    EXPECT_TRUE(emitter->voices.empty());
    const int32_t c = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    EXPECT_EQ(emitter->voices, (std::vector<CAudioVoice*>{Audio_FindVoice(c)}));
}

TEST_F(AudioEmitterTest, AVoiceWhoseSoundEndedIsLetGoByTheTick)
{
    const int32_t e = Audio_CreateEmitter();
    // The third argument is the loop flag: this voice plays its 100 frames once, while the one
    // beside it loops and must keep its entry.
    const int32_t id = Audio_PlaySoundOn(e, kShort, 0, 1.0f);
    CAudioVoice* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    const int32_t kept = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    Frame();  // 100 frames end inside the block
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->emitter, nullptr);
    CAudioEmitter* emitter = Audio_GetEmitter(e);
    EXPECT_EQ(emitter->voices, (std::vector<CAudioVoice*>{nullptr, Audio_FindVoice(kept)}));
    // The empty entry is the next play's.
    const int32_t next = Audio_PlaySoundOn(e, kShort, 0, 1.0f);
    // The short sound's old entry 0 is filled again before the list grows, so repeated plays on
    // one emitter do not lengthen it without end.
    EXPECT_EQ(emitter->voices[0], Audio_FindVoice(next));
}

// The tick checks each voice's sound, also where voices of one sound and of
// another alternate on an emitter: only the voice of the gone sound goes.
TEST_F(AudioEmitterTest, OnlyTheVoiceOfASoundThatIsGoneIsLetGo)
{
    const int32_t e = Audio_CreateEmitter();
    const int32_t first = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    const int32_t middle = Audio_PlaySoundOn(e, kShort, 1, 1.0f);
    const int32_t last = Audio_PlaySoundOn(e, kLoop, 1, 1.0f);
    CAudioVoice* gone = Audio_FindVoice(middle);
    ASSERT_NE(gone, nullptr);
    Frame();
    // Empties the sound's table entry without the usual clean-up, which would stop the voice
    // itself and leave the tick nothing to find.
    auto& assets = const_cast<std::vector<CSoundAsset*>&>(Audio_AssetTable());
    CSoundAsset* const saved = assets[size_t(kShort)];
    assets[size_t(kShort)] = nullptr;
    // Called directly and not through Frame, so nothing is mixed while the entry is missing; the
    // record goes back in the next line.
    Audio_TickEmitters();
    assets[size_t(kShort)] = saved;
    EXPECT_FALSE(gone->active);
    EXPECT_EQ(gone->emitter, nullptr);
    EXPECT_EQ(Audio_GetEmitter(e)->voices,
              (std::vector<CAudioVoice*>{Audio_FindVoice(first), nullptr, Audio_FindVoice(last)}));
}

// A streamed voice's hard stop is only a request, so the voice is still
// on its emitter when the pool is rebuilt or another stream takes it.
TEST_F(AudioEmitterTest, AStreamedVoiceLeavesItsEmitterWhenTakenOrWhenThePoolIsRebuilt)
{
    const int32_t stream = OggTest_AddStream(OggTest_FileSound("mono44"));
    const int32_t e = Audio_CreateEmitter();
    CAudioEmitter* emitter = Audio_GetEmitter(e);
    const int32_t on = Audio_PlaySoundOn(e, stream, 1, 1.0f);
    ASSERT_GT(on, kVoiceIdBase);
    CAudioVoice* voice = Audio_FindVoice(on);
    Frame();
    // The stream has to be truly playing by now. A channel that had not started could stop at
    // once, and the state examined below would not arise.
    EXPECT_FALSE(AudioTest_Silent(Frame()));
    Audio_StopVoice(voice, true);
    ASSERT_TRUE(voice->active && voice->streamStopRequested) << "the channel has not stopped yet";
    ASSERT_EQ(voice->emitter, emitter);

    const int32_t plain = Audio_PlaySound(stream, 1, 1.0f);
    // The new play gets the same voice record under a new id. It has no emitter, so the old link
    // must be cut, or the emitter would go on steering a voice that is not its own.
    ASSERT_EQ(Audio_FindVoice(plain), voice) << "the stopping stream's voice is taken";
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_EQ(emitter->voices, (std::vector<CAudioVoice*>{nullptr}));

    // A stream on the emitter again, then a new pool: the records go, so
    // no list may keep them.
    ASSERT_GT(Audio_PlaySoundOn(e, stream, 1, 1.0f), kVoiceIdBase);
    Frame();
    Audio_SetChannelCount(8);
    // Here the list is emptied altogether instead of its entries being nulled: changing the
    // channel count replaces every voice record, and a pointer left behind would dangle.
    // Audio_Quit does the same at the end of this test.
    EXPECT_TRUE(emitter->voices.empty());
    Frame();
    EXPECT_GT(Audio_PlaySoundOn(e, kLoop, 1, 1.0f), kVoiceIdBase);
    Frame();
    Audio_Quit();
    EXPECT_TRUE(emitter->voices.empty());
}

// Only a stream steals a stream's voice, and its hard stop is a request:
// the stolen voice may still stand in its emitter's list. It leaves that
// emitter, which must neither move its new, unpositioned play nor scale
// its gain.
TEST_F(AudioEmitterTest, AStolenStreamedVoiceLeavesItsEmitter)
{
    // With four voices, one stream at priority 0 and three loops at priority 5 leave none free, so
    // the next play has to steal.
    Audio_SetChannelCount(4);
    const int32_t stream = OggTest_AddStream(OggTest_FileSound("mono44"));
    const int32_t e = Audio_CreateEmitter();
    CAudioEmitter* emitter = Audio_GetEmitter(e);
    const int32_t on = Audio_PlaySoundOn(e, stream, 1, 0.0f);
    ASSERT_GT(on, kVoiceIdBase);
    CAudioVoice* voice = Audio_FindVoice(on);
    for (int32_t i = 0; i < 3; ++i) ASSERT_GT(Audio_PlaySound(kLoop, 1, 5.0f), kVoiceIdBase);
    Frame();

    // Priority 10 beats all four, and the stream at 0 is the lowest, so its voice is taken while
    // it is still playing and no stop has been asked for.
    const int32_t plain = Audio_PlaySound(stream, 1, 10.0f);
    ASSERT_EQ(Audio_FindVoice(plain), voice) << "the voice of lowest priority is stolen";
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_EQ(emitter->voices, (std::vector<CAudioVoice*>{nullptr}));
    // Both changes would show on the new play if the link were still there: its source would move
    // to x = 50 and its target gain would fall to 0.25.
    Audio_SetEmitterPosition(e, 50.0f, 0.0f, 0.0f);
    Audio_SetEmitterGain(e, 0.25f);
    Frame();
    const ALsource* source = SourceRecord(plain);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(SourcePosition(source), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(source->targetGain, 1.0f);
}

// Voices that join lists between ticks (a new entry, an emptied entry
// filled again, another emitter's list) follow their emitters from the
// next tick, as the voices already there do.
TEST_F(AudioEmitterTest, VoicesThatJoinBetweenTicksFollowTheirEmitters)
{
    const int32_t e = Audio_CreateEmitter(), f = Audio_CreateEmitter();
    const int32_t first = Audio_PlaySoundOn(e, kShort, 0, 1.0f);
    Frame();
    Frame();  // the short sound ended: its entry is empty
    ASSERT_EQ(Audio_GetEmitter(e)->voices, (std::vector<CAudioVoice*>{nullptr})) << first;
    // A braced list is evaluated from left to right, so the first play fills the emptied entry,
    // the second is added behind it and the third opens the other emitter's list: the three ways
    // to join.
    const int32_t ids[] = {Audio_PlaySoundOn(e, kLoop, 1, 1.0f), Audio_PlaySoundOn(e, kLoop, 1, 1.0f),
                           Audio_PlaySoundOn(f, kLoop, 1, 1.0f)};
    // This tick sees the new voices for the first time. The emitters move only after it, so the
    // test covers voices that are already being followed.
    Frame();
    Audio_SetEmitterPosition(e, 10.0f, 20.0f, 30.0f);
    Audio_SetEmitterPosition(f, -5.0f, 0.0f, 5.0f);
    Frame();
    const float expected[3][3] = {{10, 20, 30}, {10, 20, 30}, {-5, 0, 5}};
    for (size_t i = 0; i < 3; ++i) {
        const ALsource* source = SourceRecord(ids[i]);
        ASSERT_NE(source, nullptr) << i;
        EXPECT_EQ(SourcePosition(source), std::vector<float>(expected[i], expected[i] + 3)) << i;
    }
}

// A voice being stopped no longer follows its emitter while the others
// do, and a paused one still does; the tick learns of the stop and the
// pause without any list changing.
TEST_F(AudioEmitterTest, AStoppingVoiceStaysWhereItWasWhileTheOthersFollow)
{
    const int32_t e = Audio_CreateEmitter();
    const int32_t ids[] = {Audio_PlaySoundOn(e, kLoop, 1, 1.0f), Audio_PlaySoundOn(e, kLoop, 1, 1.0f),
                           Audio_PlaySoundOn(e, kLoop, 1, 1.0f)};
    Frame();
    Frame();
    const ALsource* sources[3];
    // The source records are found while all three voices are running, because SourceRecord looks
    // the voice up by id and a stopped one may no longer be found. The assignment inside the macro
    // is carried out once.
    for (size_t i = 0; i < 3; ++i) ASSERT_NE(sources[i] = SourceRecord(ids[i]), nullptr) << i;
    Audio_StopSound(ids[0]);
    Audio_PauseSound(ids[1]);
    Audio_SetEmitterPosition(e, 10.0f, 20.0f, 30.0f);
    // One tick is enough: the stopping voice is left at the origin, and the paused one moves
    // along, so it will be in the right place when it resumes.
    Frame();
    const std::vector<float> still = {0.0f, 0.0f, 0.0f}, moved = {10.0f, 20.0f, 30.0f};
    EXPECT_EQ(SourcePosition(sources[0]), still);
    EXPECT_EQ(SourcePosition(sources[1]), moved);
    EXPECT_EQ(SourcePosition(sources[2]), moved);
}

}  // namespace
