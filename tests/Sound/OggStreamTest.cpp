// Streamed sounds: the stream threads and the Ogg manager's stream side on
// the test output device with manual passes (one pass before every
// rendered block), held sample for sample against oggdec's decode of the
// fixtures; the manager's source-to-channel map, the end of a streamed
// voice, voice reuse, destroyed streams, suspension, the thread log, the
// stream facts and the refusals; and once with real threads on the null
// device.
#include <sched.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Option/Options.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "Sound/ogg_support.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// Frames rendered between two passes: well under one stream buffer (4,096
// stereo frames), so a queue never runs dry.
constexpr int32_t kBlock = 1024;

// Tremor decodes in fixed point and oggdec in floating point: on these
// fixtures they differ by at most one unit of the 16-bit last place
// (measured), and the mixer's float rounding is far below that. Three
// units leave room; a stream one sample early or late is off by thousands.
constexpr float kDecodeTolerance = 3.0f / 32768.0f;

ALint SourceInt(int32_t sourceIndex, ALenum parameter)
{
    // Starts at zero, so a query that writes nothing reads as 0 instead of an indeterminate value.
    ALint value = 0;
    alGetSourcei(Audio_SourceAt(sourceIndex), parameter, &value);
    return value;
}

// The largest difference between stereo output and the decode scaled by
// gain x 1/sqrt(2) (the centre pan), the decode starting at frame `first`
// and repeating when `loop`, silence after its end otherwise.
float MaxError(const std::vector<float>& out, const std::vector<int16_t>& ref, int32_t channels, float gain,
               int64_t first, bool loop)
{
    // The reference counts samples while `first` and the wrap count frames, so both are brought to
    // frames here. Taking the modulo over samples would wrap a stereo loop at twice its length.
    const int64_t refFrames = int64_t(ref.size()) / channels;
    // One 16-bit unit becomes gain x 0.70711 / 32768 in the output: at gain 0.5 that is about
    // 0.0000108.
    const float scale = gain / std::sqrt(2.0f) / 32768.0f;
    float worst = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        int64_t frame = first + int64_t(i / 2);
        if (loop) frame %= refFrames;
        // Output is always stereo. A mono reference gives the same sample to both sides, a stereo
        // one is picked by the parity of i. Past the end of a single play this index lies outside
        // the reference, so it may be used only behind the frame check on the next line.
        const size_t at = size_t(frame * channels + (channels == 1 ? 0 : int64_t(i % 2)));
        const float want = frame < refFrames ? float(ref[at]) * scale : 0.0f;
        worst = std::max(worst, std::fabs(out[i] - want));
    }
    return worst;
}

// Drives streaming by hand. With manual passes the commands given to the manager are carried out
// in RunPasses, so a test decides exactly what has happened before it looks: queue a command, run
// a pass, inspect the channel and source, then tick to let the voice system catch up. Frame()
// bundles these steps for tests that compare rendered sound.
class OggStreamTest : public CAudioTest {
protected:
    // The test device at the rate, manual passes, the voice system up.
    void Start(int32_t rate) { StartAudio({.rate = rate, .clock = 7000000, .manualPasses = true}); }

    // A stream (id 300000 + n) over the fixture, in memory or from its file.
    int32_t AddStream(const std::string& name, bool fromFile, float gain = 1.0f)
    {
        SoundAssetPtr sound = fromFile ? OggTest_FileSound(name) : OggTest_CompressedSound(name, Bytes(name));
        sound->gain = gain;
        return OggTest_AddStream(std::move(sound));
    }
    // Reads the file anew at each call and stores it in the fixture, so the returned reference
    // outlives the call and stays good for the rest of the test.
    const std::vector<uint8_t>& Bytes(const std::string& name)
    {
        m_bytes.push_back(OggTest_ReadFile(OggTest_Path(name + ".ogg")));
        return m_bytes.back();
    }

    // One frame: the stream threads' pass, the rendered block, the tick.
    static std::vector<float> Frame()
    {
        // The order matters: the pass refills the queue before the block consumes it, and the tick
        // comes last so that it sees a channel the pass has just released.
        g_OggAudio.RunPasses();
        std::vector<float> out = AudioTest_Render(kBlock);
        Audio_Tick();
        return out;
    }
    // Rounds up to whole blocks, so the result can be longer than asked. For 132300 + 3072 =
    // 135372 frames it runs 133 blocks and returns 136192 frames, which are 272384 interleaved
    // samples.
    static std::vector<float> Frames(int64_t frames)
    {
        std::vector<float> out;
        while (int64_t(out.size()) < frames * 2) {
            const std::vector<float> block = Frame();
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    // A deque, because push_back leaves references to its existing elements valid. In a vector,
    // adding a second fixture could move the first one's bytes object and leave earlier references
    // from Bytes() dangling.
    std::deque<std::vector<uint8_t>> m_bytes;
    // Held by the fixture and not by the test body, so the samples given to an OpenAL buffer live
    // until the fixture is destroyed.
    std::vector<int16_t> m_samples;
};

// ---------------------------------------------------------- playback ---

struct SPlayCase {
    const char* name;
    // The playback test starts the device at this same rate, so output frames line up one to one
    // with decoded frames and no resampling blurs the comparison.
    int32_t rate;
    int32_t channels;
    bool fromFile;
};

// A suite of its own, since GoogleTest does not allow TEST_P and TEST_F tests to share one suite.
class OggStreamPlayTest : public OggStreamTest, public testing::WithParamInterface<SPlayCase> {};

TEST_P(OggStreamPlayTest, PlaysTheDecodeTimesGainAtCentreToTheEndAndTheVoiceEnds)
{
    const SPlayCase& c = GetParam();
    Start(c.rate);
    const std::vector<int16_t> ref = OggTest_Reference(c.name);
    const int64_t frames = int64_t(ref.size()) / c.channels;
    const int32_t id = Audio_PlaySound(AddStream(c.name, c.fromFile, 0.5f), 0, 1.0f);
    ASSERT_GT(id, kVoiceIdBase);
    // The three blocks past the end serve two checks: MaxError expects silence there, and the
    // ticks get the chance to notice the freed channel and finish the voice.
    const std::vector<float> out = Frames(frames + 3 * kBlock);
    EXPECT_LT(MaxError(out, ref, c.channels, 0.5f, 0, false), kDecodeTolerance);
    // The index is the left sample 100 frames before the end. MaxError alone would accept silence
    // wherever the reference itself is quieter than the tolerance.
    EXPECT_GT(std::fabs(out[size_t(frames - 100) * 2]), 0.0f) << "not silent up to the end";
    EXPECT_FALSE(Audio_VoiceAt(0)->active) << "the tick finishes the voice once its channel is free";
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_EQ(g_OggAudio.FindChannel(0, -1)->busy, 0);
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 0);
}

// The four cases are arranged so that each rate and each channel count is played once from memory
// and once from a file.
INSTANTIATE_TEST_SUITE_P(Fixtures, OggStreamPlayTest,
                         testing::Values(SPlayCase{"mono44", 44100, 1, false}, SPlayCase{"stereo44", 44100, 2, true},
                                         SPlayCase{"mono48", 48000, 1, true},
                                         SPlayCase{"stereo48", 48000, 2, false}),
                         [](const testing::TestParamInfo<SPlayCase>& param) {
                             // GoogleTest needs unique names of letters and digits here; the first
                             // case becomes mono44Memory.
                             return std::string(param.param.name) + (param.param.fromFile ? "File" : "Memory");
                         });

TEST_F(OggStreamTest, ALoopContinuesFromTheEndStraightIntoTheStart)
{
    Start(44100);
    // One fixture is far longer than a stream buffer and the other shorter than one, so the seam
    // falls once between many refills and then repeatedly inside a single refill. Both are 44.1
    // kHz to match the device started above.
    for (const SPlayCase& c : {SPlayCase{"stereo44", 44100, 2, false}, SPlayCase{"blip", 44100, 1, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> ref = OggTest_Reference(c.name);
        const int64_t frames = int64_t(ref.size()) / c.channels;
        const int32_t id = Audio_PlaySound(AddStream(c.name, c.fromFile), 1, 1.0f);
        ASSERT_GT(id, kVoiceIdBase);
        // The long fixture plays one and a half times through. For the blip, 2205 + 1102 = 3307
        // frames would be only a few blocks, so the minimum of 20480 frames applies and crosses
        // the seam nine times.
        const std::vector<float> out = Frames(std::max<int64_t>(frames + frames / 2, 20 * kBlock));
        EXPECT_LT(MaxError(out, ref, c.channels, 1.0f, 0, true), kDecodeTolerance);
        EXPECT_TRUE(Audio_IsPlaying(id));
        Audio_StopSound(id);
        // The stop has to pass through the stream pass and the tick before the next case starts,
        // or the first sound would be mixed into the output compared there.
        for (int32_t i = 0; i < 4; ++i) Frame();
        EXPECT_FALSE(Audio_IsPlaying(id));
    }
}

// The position is in seconds: 2.5 x 44100 = 110250. The same target is reached in two ways, by the
// sound's start position when a play begins and by a seek on a channel that is already playing.
TEST_F(OggStreamTest, AStartAtTwoAndAHalfSecondsAndASeekBeginAtSample110250)
{
    Start(44100);
    const std::vector<int16_t> ref = OggTest_Reference("mono44");
    const int32_t stream = AddStream("mono44", false);
    Audio_GetSound(stream)->startPosition = 2.5f;
    const int32_t id = Audio_PlaySound(stream, 0, 1.0f);
    ASSERT_GT(id, kVoiceIdBase);
    // Eight blocks reach frame 110250 + 8192 = 118442, still short of the end at 132300, so this
    // compares sound and no trailing silence.
    EXPECT_LT(MaxError(Frames(8 * kBlock), ref, 1, 1.0f, 110250, false), kDecodeTolerance);

    Audio_StopVoice(Audio_FindVoice(id), true);
    // The stop is only a request until a pass and a tick have run; the voice must be inactive
    // before it is used again below.
    Frame();
    ASSERT_FALSE(Audio_VoiceAt(0)->active);
    Audio_GetSound(stream)->startPosition = 0.0f;
    const int32_t again = Audio_PlaySound(stream, 0, 1.0f);
    ASSERT_GT(again, id);
    // The seek below addresses a channel by its source index, not by the voice id, so the index is
    // looked up from the new voice.
    const int32_t source = Audio_FindVoice(again)->sourceIndex;
    EXPECT_LT(MaxError(Frames(2 * kBlock), ref, 1, 1.0f, 0, false), kDecodeTolerance);
    g_OggAudio.SetChannelPosition(source, 2.5f);
    // The comparison begins with the very first frame after the seek. Sound queued before the seek
    // must therefore be dropped, because even a short remainder of it would show as a large error.
    EXPECT_LT(MaxError(Frames(6 * kBlock), ref, 1, 1.0f, 110250, false), kDecodeTolerance);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);

    // Past the end: a looping stream wraps, any other ends.
    g_OggAudio.SetChannelPosition(source, 1.0e12f);
    Frame();
    EXPECT_FALSE(Audio_IsPlaying(again));
    const int32_t looped = Audio_PlaySound(stream, 1, 1.0f);
    ASSERT_GT(looped, again);
    Frame();
    g_OggAudio.SetChannelPosition(Audio_FindVoice(looped)->sourceIndex, 3.5f);
    // 3.5 s is frame 154350; less one length of 132300 this leaves 22050, the expected start.
    EXPECT_LT(MaxError(Frames(4 * kBlock), ref, 1, 1.0f, 22050, true), kDecodeTolerance);
}

TEST_F(OggStreamTest, ALoopingBlipShorterThanABufferFillsWholeBuffers)
{
    Start(44100);
    const std::vector<int16_t> ref = OggTest_Reference("blip");
    ASSERT_EQ(ref.size(), 2205u);
    SoundAssetPtr sound = OggTest_CompressedSound("blip", Bytes("blip"));
    // A thread object outside the manager, so FillBuffer can be called directly and its return
    // value and half switching checked without a pass in between.
    OggThread thread;
    ASSERT_TRUE(thread.Init(0, 4, 32));
    SOggChannel& channel = thread.channels[0];
    char error[256];
    ASSERT_TRUE(channel.Open(sound.get(), error, sizeof error));
    for (int32_t fill = 0; fill < 3; ++fill) {
        // Taken before the fill, because FillBuffer moves on to the other half. Asking afterwards
        // would give the half that was not just written.
        const auto* half = reinterpret_cast<const int16_t*>(channel.Half());
        ASSERT_EQ(thread.FillBuffer(channel, channel.buffers[fill % 2], true), kOggHalfBytes) << fill;
        EXPECT_EQ(channel.halfIndex, (fill + 1) % 2);
        float worst = 0.0f;
        // The position runs on across fills, so sample i of fill n is checked against (n x samples
        // per half + i) modulo 2205. A fill that restarted the blip at its beginning would fail
        // here from the second round on.
        for (int32_t i = 0; i < kOggHalfBytes / 2; ++i)
            worst = std::max(worst, std::fabs(float(half[i] - ref[size_t(fill * kOggHalfBytes / 2 + i) % ref.size()])));
        EXPECT_LE(worst / 32768.0f, kDecodeTolerance) << fill;
    }
    // Rewinds the decoder to the first byte, since the looping fills above left it somewhere
    // inside the blip.
    ASSERT_EQ(ov_raw_seek(&channel.decoder, 0), 0);
    // 2205 mono samples of 2 bytes are 4410 bytes. Without the loop a fill may come back short,
    // and the next one reports the end by returning 0.
    EXPECT_EQ(thread.FillBuffer(channel, channel.buffers[0], false), 4410) << "once through, without the loop";
    EXPECT_EQ(thread.FillBuffer(channel, channel.buffers[1], false), 0);
}

// ------------------------------------------------------------ commands ---

TEST_F(OggStreamTest, StopAndPlayInOnePassLeaveTheChannelIdleAndAStopEndsAStream)
{
    Start(44100);
    CSoundAsset* sound = Audio_GetSound(AddStream("mono44", false));
    ASSERT_EQ(g_OggAudio.PlaySound(6, sound, true, 1, -1, 0.0f), 1);
    g_OggAudio.StopChannel(6);
    // Both commands are still waiting when this single pass runs, so the later stop has to cancel
    // the play before it.
    g_OggAudio.RunPasses();
    SOggChannel* channel = g_OggAudio.FindChannel(6, -1);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->state, kOggIdle);
    EXPECT_EQ(channel->busy, 0);
    EXPECT_EQ(SourceInt(6, AL_BUFFERS_QUEUED), 0);

    // The same channel is played again, which also shows that the cancelled play left nothing
    // behind that blocks a new one.
    g_OggAudio.PlaySound(6, sound, true, 1, -1, 0.0f);
    g_OggAudio.RunPasses();
    EXPECT_EQ(channel->state, kOggLooping);
    EXPECT_EQ(channel->busy, 1);
    // Two buffers, one for each half of the channel, are filled and queued by the first pass.
    EXPECT_EQ(SourceInt(6, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(6, AL_SOURCE_STATE), AL_PLAYING);
    g_OggAudio.StopChannel(6);
    g_OggAudio.RunPasses();
    EXPECT_EQ(channel->state, kOggIdle);
    EXPECT_EQ(channel->busy, 0);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(SourceInt(6, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(SourceInt(6, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(OggStreamTest, APauseBeforeTheStreamStartsHoldsItAndResumePlaysIt)
{
    Start(44100);
    CSoundAsset* sound = Audio_GetSound(AddStream("mono44", false));
    g_OggAudio.PlaySound(6, sound, false, 1, -1, 0.0f);
    g_OggAudio.PauseChannel(6);
    g_OggAudio.RunPasses();
    // The pass still decodes and queues both buffers; only the source is held. That is why the
    // resume below takes effect without another pass.
    EXPECT_EQ(SourceInt(6, AL_SOURCE_STATE), AL_PAUSED);
    EXPECT_EQ(SourceInt(6, AL_BUFFERS_QUEUED), 2);
    g_OggAudio.ResumeChannel(6);
    EXPECT_EQ(SourceInt(6, AL_SOURCE_STATE), AL_PLAYING);
    g_OggAudio.PauseChannel(6);
    EXPECT_EQ(SourceInt(6, AL_SOURCE_STATE), AL_PAUSED) << "a playing stream pauses at once";
}

TEST_F(OggStreamTest, CommandsQueuedWhileSuspendedRunAfterTheFlagClears)
{
    Start(44100);
    CSoundAsset* sound = Audio_GetSound(AddStream("mono44", false));
    g_OggAudio.PlaySound(5, sound, true, 1, -1, 0.0f);
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    // Recording begins after the play, so the exact comparison below sees only what Suspend
    // prints.
    DebugConsole = &debug;
    g_OggAudio.Suspend();
    EXPECT_TRUE(OggThreadsSuspended);
    EXPECT_EQ(debug.text, "Ogg thread 1 suspended\n") << "only the started thread";
    for (int32_t i = 0; i < 3; ++i) g_OggAudio.RunPasses();
    SOggChannel* channel = g_OggAudio.FindChannel(5, -1);
    EXPECT_EQ(channel->state, kOggIdle);
    // The channel is marked busy when the play is requested, while its state changes only when a
    // pass takes the command. Between the two it is busy and idle at once.
    EXPECT_EQ(channel->busy, 1);
    EXPECT_EQ(SourceInt(5, AL_BUFFERS_QUEUED), 0);

    g_OggAudio.Resume();
    g_OggAudio.RunPasses();
    EXPECT_EQ(channel->state, kOggLooping);
    EXPECT_EQ(SourceInt(5, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(5, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggStreamTest, AStreamThatCannotBeDecodedIsRefusedWithItsLine)
{
    Start(44100);
    const int32_t three = AddStream("three", false);
    m_bytes.push_back(std::vector<uint8_t>(100, 0x55));
    const int32_t noise = OggTest_AddStream(OggTest_CompressedSound("noise", m_bytes.back()));
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    // Console text is compared whole, so each refusal must print exactly its one line. The
    // recorder is cleared between the two.
    EXPECT_EQ(Audio_PlaySound(three, 0, 1.0f), -1);
    EXPECT_EQ(debug.text, "Ogg stream three.ogg has 3 channels: only mono and stereo can play\n");
    debug.text.clear();
    EXPECT_EQ(Audio_PlaySound(noise, 0, 1.0f), -1);
    EXPECT_EQ(debug.text, "ov_open_callbacks error -132\n");
    // Two refused plays leave a single record: the second play used the inactive one left by the
    // first.
    EXPECT_EQ(Audio_VoiceCount(), 1) << "one voice record, never started";
    EXPECT_FALSE(Audio_VoiceAt(0)->active);
}

// A file that goes after its stream facts were read is found missing by
// the thread, whose log the next tick prints.
TEST_F(OggStreamTest, TheThreadLogReachesTheConsoleAtTheTickAndTheVoiceEnds)
{
    Start(44100);
    CTempDir folder;
    std::filesystem::copy_file(OggTest_Path("blip.ogg"), folder.File("gone.ogg"));
    SoundAssetPtr sound = OggTest_FileSound("blip");
    // The path is an array owned by the sound, so the old one is released with delete[] and the
    // new one allocated with new[], with room for the terminating zero.
    delete[] sound->resolvedPath;
    sound->resolvedPath = new char[folder.File("gone.ogg").size() + 1];
    memcpy(sound->resolvedPath, folder.File("gone.ogg").c_str(), folder.File("gone.ogg").size() + 1);
    const int32_t stream = OggTest_AddStream(std::move(sound));
    Ogg_ReadStreamInfo(Audio_GetSound(stream));
    ASSERT_EQ(Audio_GetSound(stream)->sampleRate, 44100);
    std::filesystem::remove(folder.File("gone.ogg"));

    const int32_t id = Audio_PlaySound(stream, 0, 1.0f);
    // The play is accepted although the file is already gone: opening it is left to the stream
    // pass, so the failure can only surface later.
    ASSERT_GT(id, kVoiceIdBase);
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    g_OggAudio.RunPasses();
    EXPECT_EQ(debug.text, "") << "the thread never prints";
    Audio_Tick();
    EXPECT_EQ(debug.text, "(0): Could not open Ogg file " + folder.File("gone.ogg") + "\n");
    EXPECT_FALSE(Audio_VoiceAt(0)->active);
    Audio_Tick();
    // The text is unchanged after a second tick, so the first one emptied the thread's log as it
    // printed.
    EXPECT_EQ(debug.text, "(0): Could not open Ogg file " + folder.File("gone.ogg") + "\n") << "printed once";
}

// ------------------------------------------------------------- manager ---

TEST_F(OggStreamTest, Source5IsThread1Channel1AndOnlyThatThreadStarts)
{
    Start(44100);
    EXPECT_EQ(g_OggAudio.ThreadCount(), 4);
    // Four threads of 32 channels give sources 0 to 127, which makes 128 the first index refused
    // below.
    EXPECT_EQ(g_OggAudio.ChannelTotal(), 128);
    CSoundAsset* sound = Audio_GetSound(AddStream("mono44", false));
    EXPECT_EQ(g_OggAudio.FindChannel(5, -1), nullptr) << "no thread yet";
    EXPECT_EQ(g_OggAudio.PlaySound(5, sound, false, 1, -1, 0.0f), 1);
    for (int32_t t = 0; t < 4; ++t) EXPECT_EQ(g_OggAudio.Thread(t)->created, t == 1) << t;
    OggThread* thread = g_OggAudio.Thread(1);
    EXPECT_EQ(thread->channelCount, 32);
    EXPECT_EQ(thread->firstSourceIndex, 1);
    // Sources are dealt out in steps of the thread count: channel c of thread 1 serves source 1 +
    // 4c, so channel 1 has source 5 and channel 31 has source 125.
    EXPECT_EQ(g_OggAudio.FindChannel(5, -1), &thread->channels[1]);
    EXPECT_EQ(thread->channels[1].sourceIndex, 5);
    EXPECT_EQ(ALuint(thread->channels[1].sourceId), Audio_SourceAt(5));
    EXPECT_EQ(thread->channels[31].sourceIndex, 125);
    EXPECT_EQ(thread->channels[1].busy, 1);
    EXPECT_EQ(g_OggAudio.PlaySound(128, sound, false, 1, -1, 0.0f), -1) << "no channel serves it";
    EXPECT_EQ(g_OggAudio.PlaySound(5, sound, false, 1, 3, 0.0f), -1) << "no such sync group";
}

TEST_F(OggStreamTest, StreamsTakeOnlyStreamedVoicesWhoseStopIsPendingAndNoneTakesAStreamedVoice)
{
    Start(44100);
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    Audio_SetChannelCount(4);
    const int32_t stream = AddStream("mono44", false);
    std::vector<int32_t> ids;
    // With the channel count at 4, these looping plays occupy the whole set, so a further sound
    // can start only by taking a voice from one of them.
    for (int32_t i = 0; i < 4; ++i) ids.push_back(Audio_PlaySound(stream, 1, 1.0f));
    for (int32_t id : ids) ASSERT_GT(id, kVoiceIdBase);
    Frame();

    // A buffer sound at a far higher priority.
    m_samples.assign(4410, 1000);
    auto* effect = new CSoundAsset;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, m_samples.data(), ALsizei(m_samples.size() * 2), 44100);
    effect->alBuffer = int32_t(buffer);
    Audio_SoundTable(SOUND_TABLE_BUFFERS).push_back(effect);
    // Refused although its priority is 10 against 1: priority does not let a buffer sound displace
    // a streamed one.
    EXPECT_EQ(Audio_PlaySound(kBufferSoundIdBase, 0, 10.0f), -1);

    Audio_StopVoice(Audio_VoiceAt(2), true);
    // No pass has run since the stop, so it is still only a request and the stream still holds the
    // voice.
    EXPECT_TRUE(Audio_VoiceAt(2)->streamStopRequested);
    EXPECT_EQ(Audio_PlaySound(kBufferSoundIdBase, 0, 10.0f), -1) << "not even one being stopped";
    // Priority 0.5 is below that of the running voices, yet the play succeeds, because it takes
    // over the voice that is being stopped.
    const int32_t taken = Audio_PlaySound(stream, 1, 0.5f);
    ASSERT_GT(taken, ids.back());
    EXPECT_EQ(Audio_VoiceAt(2)->voiceId, taken);
    Frame();
    EXPECT_TRUE(Audio_IsPlaying(taken)) << "the pending stop gave way to the new play";
    EXPECT_EQ(g_OggAudio.FindChannel(2, -1)->busy, 1);
    EXPECT_EQ(SourceInt(2, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggStreamTest, ADestroyedStreamStaysUntilItsChannelStopsThenItsSlotEmpties)
{
    Start(44100);
    const int32_t first = AddStream("mono44", false);
    const int32_t second = AddStream("blip", false);
    CSoundAsset* playing = Audio_GetSound(first);
    CSoundAsset* pending = Audio_GetSound(second);
    g_OggAudio.PlaySound(9, playing, true, 1, -1, 0.0f);
    g_OggAudio.RunPasses();
    g_OggAudio.PlaySound(13, pending, true, 1, -1, 0.0f);  // not yet taken by a pass
    playing->destroyed = true;
    pending->destroyed = true;
    // The slots are watched through the table itself, since Audio_GetSound answers null as soon as
    // a stream is marked destroyed, long before its slot is emptied.
    std::vector<CSoundAsset*>& streams = Audio_SoundTable(SOUND_TABLE_STREAMS);
    Audio_Tick();
    EXPECT_EQ(streams[0], playing);
    EXPECT_EQ(streams[1], pending);
    EXPECT_EQ(Audio_GetSound(first), nullptr) << "a destroyed stream names nothing";

    g_OggAudio.StopChannel(9);
    g_OggAudio.RunPasses();
    Audio_Tick();
    EXPECT_EQ(streams[0], nullptr);
    // A play still waiting for its first pass keeps the sound just as a running decode does.
    // Freeing it here would leave the queued command with a dangling pointer.
    EXPECT_EQ(streams[1], pending) << "still decoded on channel 3 of thread 1";
    g_OggAudio.StopChannel(13);
    g_OggAudio.RunPasses();
    Audio_Tick();
    EXPECT_EQ(streams[1], nullptr);

    // A sync group holding the stream keeps it too.
    const int32_t group = g_OggAudio.CreateSyncGroup(true);
    ASSERT_GE(group, 0);
    CSoundAsset* grouped = Audio_GetSound(AddStream("mono44", false));
    // The play goes to the group and not to a source, so what holds the sound here is the group's
    // own reference and no busy channel.
    EXPECT_EQ(g_OggAudio.PlaySound(-1, grouped, true, 1, group, 0.0f), 0);
    grouped->destroyed = true;
    Audio_Tick();
    EXPECT_EQ(streams.back(), grouped);
    g_OggAudio.DestroySyncGroup(group);
    Audio_Tick();
    // The slot is set to null and not erased, so back() still names it and the positions of other
    // streams do not shift.
    EXPECT_EQ(streams.back(), nullptr);
}

// ----------------------------------------------------- facts and refusals ---

TEST_F(OggStreamTest, StreamFactsMatchTheDecode)
{
    Start(44100);
    struct SFacts {
        const char* name;
        int32_t rate;
        int32_t channels;
    };
    for (const SFacts& f : {SFacts{"mono44", 44100, 1}, SFacts{"stereo44", 44100, 2}, SFacts{"mono48", 48000, 1},
                            SFacts{"stereo48", 48000, 2}, SFacts{"blip", 44100, 1}}) {
        const int64_t frames = int64_t(OggTest_Reference(f.name).size()) / f.channels;
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (fromFile ? " file" : " memory"));
            SoundAssetPtr sound = fromFile ? OggTest_FileSound(f.name) : OggTest_CompressedSound(f.name, Bytes(f.name));
            g_OggAudio.ReadSoundInfo(sound.get());
            EXPECT_EQ(sound->sampleRate, f.rate);
            EXPECT_EQ(sound->channels, f.channels);
            EXPECT_EQ(sound->totalFrames, frames);
            // The length is divided in double and then narrowed; the blip gives 2205 / 44100 =
            // 0.05 s.
            EXPECT_FLOAT_EQ(sound->length, float(double(frames) / f.rate));
        }
    }
    SoundAssetPtr three = OggTest_CompressedSound("three", Bytes("three"));
    Ogg_ReadStreamInfo(three.get());
    EXPECT_EQ(three->sampleRate, 0) << "nothing written for a stream that cannot play";
    EXPECT_EQ(three->length, -1.0f);
}

// A sound streamed from a file, its path not yet known.
SoundAssetPtr UnresolvedFileSound(const std::string& fileName)
{
    SoundAssetPtr sound(new CSoundAsset);
    // Allocated with new[] and copied with its terminating zero, so the sound has its own name and
    // does not depend on the caller's string.
    sound->fileName = new char[fileName.size() + 1];
    memcpy(sound->fileName, fileName.c_str(), fileName.size() + 1);
    sound->streamedFromFile = true;
    return sound;
}

TEST_F(OggStreamTest, FilesToStreamAreFoundInTheGameFolderOrReported)
{
    Start(44100);
    CTempDir game;
    ASSERT_TRUE(Platform_SetGameDirectory(game.Path().c_str()));
    std::filesystem::copy_file(OggTest_Path("mono44.ogg"), game.File("song.ogg"));
    const int32_t found = OggTest_AddStream(UnresolvedFileSound("song.ogg"));
    const int32_t missing = OggTest_AddStream(UnresolvedFileSound("no_such_sound.ogg"));
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;

    const int32_t id = Audio_PlaySound(found, 0, 1.0f);
    EXPECT_GT(id, kVoiceIdBase);
    // The play stores the path it found in the sound itself.
    ASSERT_NE(Audio_GetSound(found)->resolvedPath, nullptr);
    EXPECT_EQ(std::string(Audio_GetSound(found)->resolvedPath), game.File("song.ogg"));
    EXPECT_LT(MaxError(Frames(2 * kBlock), OggTest_Reference("mono44"), 1, 1.0f, 0, false), kDecodeTolerance);
    // A fresh sound without a path, so reading the facts has to do its own lookup and cannot lean
    // on the path stored by the play above.
    SoundAssetPtr facts = UnresolvedFileSound("song.ogg");
    Ogg_ReadStreamInfo(facts.get());
    EXPECT_EQ(facts->totalFrames, 132300);
    ASSERT_NE(facts->resolvedPath, nullptr);
    EXPECT_EQ(std::string(facts->resolvedPath), game.File("song.ogg"));
    EXPECT_EQ(debug.text, "");

    EXPECT_EQ(Audio_PlaySound(missing, 0, 1.0f), -1);
    EXPECT_EQ(debug.text, "COggAudio::PlaySound- could not find audio file for sound no_such_sound.ogg\n");
    debug.text.clear();
    Ogg_ReadStreamInfo(Audio_GetSound(missing));
    // rfind from position 0 tests for a prefix; the rest of the line depends on the folder and is
    // left open.
    EXPECT_EQ(debug.text.rfind("can't find file for no_such_sound.ogg at ", 0), 0u) << debug.text;
    EXPECT_EQ(Audio_GetSound(missing)->sampleRate, 0);
    EXPECT_EQ(Audio_GetSound(missing)->resolvedPath, nullptr);
    Platform_MarkFoldersStale();
}

// ------------------------------------------------------- real threads ---

// Waits by yielding, without a clock, until the test holds or a generous
// number of turns has passed.
template <typename Test>
bool Eventually(Test test)
{
    for (int64_t turn = 0; turn < 200000000; ++turn) {
        if (test()) return true;
        sched_yield();
    }
    // One last look after the turns run out, so a condition met during the final yield still
    // counts.
    return test();
}

TEST_F(OggStreamTest, RealThreadsOnTheNullDeviceStreamStopAndJoin)
{
    // Manual passes are not requested here, so the stream threads work on their own and the test
    // must wait for their effects instead of expecting them after a call.
    ASSERT_NO_FATAL_FAILURE(StartAudio({.output = EZQOutputKind::Null}));
    const int32_t stream = AddStream("stereo44", true);
    ASSERT_GT(Audio_PlaySound(stream, 1, 1.0f), kVoiceIdBase);
    OggThread* thread = g_OggAudio.Thread(0);
    ASSERT_TRUE(thread->created);
    EXPECT_TRUE(Eventually([] { return SourceInt(0, AL_BUFFERS_QUEUED) > 0; }));
    EXPECT_TRUE(Eventually([] { return SourceInt(0, AL_SOURCE_STATE) == AL_PLAYING; }));

    Audio_StopVoice(Audio_VoiceAt(0), true);
    EXPECT_TRUE(Eventually([thread] {
        // The thread may be changing its channels at this moment, so busy is read under its lock
        // and copied out before unlocking.
        thread->Lock();
        const bool idle = thread->channels[0].busy == 0;
        thread->Unlock();
        return idle;
    }));
    Audio_Tick();
    EXPECT_FALSE(Audio_VoiceAt(0)->active);
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 0);

    ASSERT_GT(Audio_PlaySound(stream, 1, 1.0f), kVoiceIdBase);
    EXPECT_TRUE(Eventually([] { return SourceInt(0, AL_BUFFERS_QUEUED) > 0; }));
    // Shutdown is called while a looping stream is still queued, so it has to end the stream and
    // take its buffers off the source as well as join the thread.
    g_OggAudio.Shutdown();
    EXPECT_EQ(g_OggAudio.Thread(0), nullptr) << "joined and freed";
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 0);
}

}  // namespace
