// Sync groups on the test output device with manual passes: the members'
// mix against numpy's sum of their oggdec decodes (looping: the shorter
// repeated; not looping: each once, then the group ends), the capacity
// refusal, a second play while playing, the track position, the debug
// setters, groups that cannot open a stream or hold only an empty one,
// the sounds a group holds, and real threads on the null device.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Option/Options.h"
#include "Platform/Timing.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggSync.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "Sound/ogg_support.h"
#include "support/ConsoleGuard.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kRate = 44100;
// Frames of one 16 KB stereo half: one render of this many frames uses up
// exactly one of the group's two queued buffers.
constexpr int32_t kHalfFrames = kOggHalfBytes / 4;

// numpy's mix of the members' oggdec decodes, each tiled (looping) or
// zero-padded (not looping) to the rendered length, summed and clamped to
// +-32767: the largest difference from the rendered 16-bit samples, or -1
// when the oracle fails. The engine's integer decoder and oggdec differ by
// a few LSB per member.
int32_t NumpyMixDifference(const std::vector<std::string>& names, bool looping, const std::vector<int16_t>& got)
{
    std::string list;
    for (const std::string& name : names) list += "'" + OggTest_Path(name + ".raw") + "',";
    const std::string script = "import sys, numpy as np\n"
                               "got = np.fromfile(sys.argv[1], dtype='<i2').astype(np.int64)\n"
                               "mix = np.zeros(len(got), dtype=np.int64)\n"
                               "for path in [" + list + "]:\n"
                               "    ref = np.fromfile(path, dtype='<i2').astype(np.int64)\n"
                               "    if " + (looping ? "True" : "False") + ":\n"
                               "        ref = np.resize(ref, len(got))\n"
                               "    else:\n"
                               "        ref = np.pad(ref, (0, max(0, len(got) - len(ref))))[:len(got)]\n"
                               "    mix += ref\n"
                               "mix = np.clip(mix, -32767, 32767)\n"
                               "d = np.abs(mix - got)\n"
                               "print(int(d.max()))\n";
    std::string out;
    const std::string input(reinterpret_cast<const char*>(got.data()), got.size() * 2);
    if (!Oracle_RunPython(script, input, &out)) {
        ADD_FAILURE() << out;
        return -1;
    }
    return std::stoi(out);
}

class OggSyncTest : public CAudioTest {
protected:
    void SetUp() override
    {
        // 16-bit output at the streams' rate: a flat source at gain 1
        // renders its samples unchanged.
        ASSERT_NO_FATAL_FAILURE(
            StartAudio({.rate = kRate, .format = AL_FORMAT_STEREO16, .clock = 9000000, .manualPasses = true}));
        // The tick stamps the play time the mixer starts a source at.
        Audio_Tick();
        DebugConsole = &m_debug;
    }
    void TearDown() override
    {
        CAudioTest::TearDown();
        m_sounds.clear();
        DebugOverlayFlags = 0;
    }

    // A compressed sound over the fixture <name>.ogg, kept for the test.
    CSoundAsset* Sound(const std::string& name)
    {
        m_bytes.push_back(OggTest_ReadFile(OggTest_Path(name + ".ogg")));
        EXPECT_FALSE(m_bytes.back().empty()) << name;
        m_sounds.push_back(OggTest_CompressedSound(name, m_bytes.back()));
        return m_sounds.back().get();
    }
    int32_t Add(int32_t group, CSoundAsset* sound) { return g_OggAudio.PlaySound(-1, sound, false, 1, group, 0.0f); }
    // A group of the named fixtures, started, with its first pass run.
    int32_t StartedGroup(bool looping, const std::vector<std::string>& names)
    {
        const int32_t group = Audio_CreateSyncGroup(looping);
        EXPECT_GE(group, 0);
        for (const std::string& name : names) EXPECT_GE(Add(group, Sound(name)), 0) << name;
        Audio_StartSyncGroup(group);
        g_OggAudio.RunPasses();
        return group;
    }
    // Renders `frames` frames (16-bit stereo) and then runs the passes.
    std::vector<int16_t> Render(int32_t frames)
    {
        std::vector<int16_t> samples;
        for (float v : AudioTest_Render(frames)) samples.push_back(int16_t(v * 32768.0f));
        g_OggAudio.RunPasses();
        return samples;
    }
    std::vector<int16_t> RenderHalves(int32_t halves)
    {
        std::vector<int16_t> all;
        for (int32_t i = 0; i < halves; ++i) {
            const std::vector<int16_t> block = Render(kHalfFrames);
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }

    CConsoleStateGuard m_guard;
    CRecordingConsole m_debug;
    std::vector<std::vector<uint8_t>> m_bytes;
    std::vector<SoundAssetPtr> m_sounds;
};

TEST_F(OggSyncTest, ALoopingGroupMixesItsMembersWithTheShorterRepeated)
{
    // 5.2 s: the long member wraps once, the half-as-long one three times.
    StartedGroup(true, {"sync_long", "sync_short"});
    const std::vector<int16_t> got = RenderHalves(56);
    ASSERT_EQ(got.size(), size_t(56) * kHalfFrames * 2);
    EXPECT_LE(NumpyMixDifference({"sync_long", "sync_short"}, true, got), 4);
}

TEST_F(OggSyncTest, AGroupThatDoesNotLoopPlaysEachMemberOnceAndIsThenDestroyed)
{
    const int32_t group = StartedGroup(false, {"sync_long", "sync_short"});
    std::vector<int16_t> got;
    int32_t halves = 0;
    for (; g_OggAudio.SyncGroup(group) != nullptr && halves < 60; ++halves) {
        const std::vector<int16_t> block = Render(kHalfFrames);
        got.insert(got.end(), block.begin(), block.end());
        Audio_Tick();
    }
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(group));
    // The 33 halves that hold the 3 s of sync_long, and the silent one
    // mixed as it closed, play out; the next tick destroys the group.
    EXPECT_EQ(halves, 34);
    EXPECT_EQ(g_OggAudio.SyncGroup(group), nullptr);
    EXPECT_LE(NumpyMixDifference({"sync_long", "sync_short"}, false, got), 4);
    EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(group), -1.0);
}

TEST_F(OggSyncTest, TheFifthSoundAddedToAGroupOfFourIsRefusedAndTheFourPlay)
{
    // 16 sources over 4 threads: groups of 4 channels.
    Audio_SetChannelCount(16);
    Ogg_SetManualPasses(true);
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_GE(group, 0);
    CSoundAsset* sound = Sound("sync_short");
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Add(group, sound), i);
    m_debug.text.clear();
    EXPECT_EQ(Add(group, sound), -1);
    EXPECT_EQ(m_debug.text, "Too many sounds added to sync group, not adding this one.\n");
    OggSyncThread* thread = g_OggAudio.SyncGroup(group);
    EXPECT_EQ(thread->failedAdds, 1);
    EXPECT_EQ(thread->addedCount, 4);
    Audio_StartSyncGroup(group);
    g_OggAudio.RunPasses();
    const std::vector<int16_t> got = RenderHalves(4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(thread->channels[i].state, kOggLooping) << i;
        EXPECT_EQ(thread->channels[i].refills, 5) << i;
    }
    EXPECT_LE(NumpyMixDifference({"sync_short", "sync_short", "sync_short", "sync_short"}, true, got), 8);
}

TEST_F(OggSyncTest, ASecondPlayWhilePlayingIsLoggedAndIgnored)
{
    const int32_t group = StartedGroup(true, {"sync_short"});
    Render(1000);
    const double before = Audio_GetSyncGroupTrackPos(group);
    Audio_StartSyncGroup(group);
    g_OggAudio.RunPasses();
    m_debug.text.clear();
    Audio_Tick();
    EXPECT_EQ(m_debug.text,
              "(" + std::to_string(group) + "): OggSyncThread already playing, ignoring new play request\n");
    EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(group), before) << "not started again";
    EXPECT_TRUE(Audio_IsSyncGroupPlaying(group));
}

TEST_F(OggSyncTest, TheTrackPositionCountsTheFramesPlayed)
{
    for (int32_t id : {-1, 0, 7, 1000}) EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(id), -1.0) << id;
    const int32_t group = Audio_CreateSyncGroup(true);
    Add(group, Sound("sync_long"));
    EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(group), 0.0);
    Audio_StartSyncGroup(group);
    g_OggAudio.RunPasses();
    // Blocks that end inside a buffer, on its end, and across refills.
    int64_t frames = 0;
    for (int32_t block : {1000, kHalfFrames - 1000, kHalfFrames + 77, 10, 5000}) {
        AudioTest_Render(block);
        frames += block;
        EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(group), double(frames) / kRate) << frames;
        g_OggAudio.RunPasses();
        EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(group), double(frames) / kRate) << frames << " after a pass";
    }
    Audio_DestroySyncGroup(group);
    EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(group), -1.0);
}

TEST_F(OggSyncTest, EachDebugSetterWritesTheWholeOverlayWord)
{
    const int32_t group = Audio_CreateSyncGroup(false);
    DebugOverlayFlags = 2;
    Audio_SetSyncGroupDebug(group);
    EXPECT_EQ(DebugOverlayFlags, 32u);
    EXPECT_EQ(g_OggAudio.DebugGroup(), group);
    Audio_SetDebug(true);
    EXPECT_EQ(DebugOverlayFlags, 16u);
    Audio_SetDebug(false);
    EXPECT_EQ(DebugOverlayFlags, 0u);
    Audio_SetSyncGroupDebug(group);
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(DebugOverlayFlags, 0u);
    EXPECT_EQ(g_OggAudio.DebugGroup(), -1);
}

TEST_F(OggSyncTest, AGroupThatCannotOpenAStreamEndsAndTheNextTickDestroysIt)
{
    struct SCase {
        const char* name;
        bool fromFile;
        const char* reason;
    };
    const SCase cases[] = {
        {"missing", true, "Could not open Ogg file "},
        {"three", false, "has 3 channels"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t group = Audio_CreateSyncGroup(true);
        SoundAssetPtr file = OggTest_FileSound(c.name);
        Add(group, Sound("sync_short"));
        Add(group, c.fromFile ? file.get() : Sound(c.name));
        Audio_StartSyncGroup(group);
        g_OggAudio.RunPasses();
        g_OggAudio.RunPasses();
        m_debug.text.clear();
        Audio_Tick();
        EXPECT_EQ(g_OggAudio.SyncGroup(group), nullptr);
        EXPECT_TRUE(m_debug.Holds("(" + std::to_string(group) + "): ")) << m_debug.text;
        EXPECT_TRUE(m_debug.Holds(c.reason)) << m_debug.text;
        EXPECT_TRUE(m_debug.Holds("failed to open stream file!\n")) << m_debug.text;
        EXPECT_FALSE(Audio_IsSyncGroupPlaying(group));
    }
    // The freed slot is taken again; the high-water mark stays.
    EXPECT_EQ(Audio_CreateSyncGroup(true), 0);
    EXPECT_EQ(g_OggAudio.SyncGroupHighWater(), 1);
}

TEST_F(OggSyncTest, AnEmptyStreamNeitherDividesByZeroNorLoopsForever)
{
    // Silent at the start, the empty member is first read when its gain
    // rises; then it leaves the mix and the other member plays on.
    const int32_t mixed = Audio_CreateSyncGroup(true);
    CSoundAsset* empty = Sound("empty");
    empty->gain = 0.0f;
    Add(mixed, empty);
    Add(mixed, Sound("sync_short"));
    Audio_StartSyncGroup(mixed);
    g_OggAudio.RunPasses();
    OggSyncThread* thread = g_OggAudio.SyncGroup(mixed);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->channels[0].state, kOggLooping);
    EXPECT_EQ(thread->channels[0].lengthSamples, 0);
    empty->gain = 1.0f;
    const std::vector<int16_t> got = RenderHalves(20);
    EXPECT_EQ(thread->channels[0].state, kOggIdle);
    EXPECT_EQ(thread->channels[0].busy, 0);
    EXPECT_LE(NumpyMixDifference({"sync_short"}, true, got), 4);
    // Alone it plays silence out and its group ends.
    const int32_t alone = StartedGroup(true, {"empty"});
    for (int32_t i = 0; i < 4; ++i) {
        Render(kHalfFrames);
        Audio_Tick();
    }
    EXPECT_EQ(g_OggAudio.SyncGroup(alone), nullptr);
    EXPECT_NE(g_OggAudio.SyncGroup(mixed), nullptr);
}

TEST_F(OggSyncTest, AGroupHoldsItsSoundsUntilItIsDestroyed)
{
    const int32_t group = Audio_CreateSyncGroup(true);
    CSoundAsset* member = Sound("sync_short");
    CSoundAsset* other = Sound("sync_long");
    Add(group, member);
    EXPECT_TRUE(g_OggAudio.SyncGroupsUse(member)) << "pending";
    EXPECT_FALSE(g_OggAudio.SyncGroupsUse(other));
    Audio_StartSyncGroup(group);
    g_OggAudio.RunPasses();
    EXPECT_TRUE(g_OggAudio.SyncGroupsUse(member)) << "playing";
    // A stopped group plays its sounds again on its next start.
    Audio_StopSyncGroup(group);
    g_OggAudio.RunPasses();
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(group));
    EXPECT_TRUE(g_OggAudio.SyncGroupsUse(member)) << "stopped";
    Audio_DestroySyncGroup(group);
    EXPECT_FALSE(g_OggAudio.SyncGroupsUse(member));
}

TEST_F(OggSyncTest, AudioOffAnswersNoGroup)
{
    NewAudioFlag = false;
    EXPECT_EQ(Audio_CreateSyncGroup(true), -1);
    NewAudioFlag = true;
    const int32_t group = StartedGroup(true, {"sync_short"});
    EXPECT_TRUE(Audio_IsSyncGroupPlaying(group));
    AudioDisabled = true;
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(group));
    AudioDisabled = false;
}

// The clock of the draw tests, set by each.
int64_t s_drawNow = 0;
int64_t DrawClock()
{
    return s_drawNow;
}

// The view on a real context. Boxes flush the text batch, so what stays in
// it is the text drawn after the last box: the queue's line and the channel
// lines, or the timing bars drawn after them when there are mixes of the
// last two seconds.
class OggSyncDrawTest : public OggSyncTest {
protected:
    void SetUp() override
    {
        OggSyncTest::SetUp();
        s_drawNow = 9000000;
        Timing_SetClock(DrawClock);
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device2d.Ok());
        Graphics_InitDebugOverlay();
        Batch_Flush();
    }
    void TearDown() override
    {
        Batch_Reset();
        OggSyncTest::TearDown();
    }
    // The smallest y of the quads of a colour drawn since the last flush;
    // -1 for none.
    static float TopOf(uint32_t colour)
    {
        float top = -1;
        for (const STestQuadVertex& q : Test_BatchQuadVertices())
            if (q.colour == colour && (top < 0 || q.y < top)) top = q.y;
        return top;
    }

    CTestGLContext m_gl{640, 480};
    CTestDrawingDevice m_device2d{640, 480};
};

TEST_F(OggSyncDrawTest, OneLineForTheQueueThenOnePerChannelInTheStateColour)
{
    // Groups of 4 channels: their lines fit in one batch.
    Audio_SetChannelCount(16);
    Ogg_SetManualPasses(true);
    const int32_t group = StartedGroup(true, {"sync_long"});
    const float h = float(DebugFontLineHeight);
    g_OggAudio.DrawDebug();
    EXPECT_TRUE(Test_BatchQuadVertices().empty()) << "no group chosen";
    Audio_SetSyncGroupDebug(group + 1);
    g_OggAudio.DrawDebug();
    EXPECT_FLOAT_EQ(TopOf(0xffffffff), 100.0f) << "the count alone";
    EXPECT_FLOAT_EQ(TopOf(0xff00ff00), -1.0f);
    Batch_Flush();
    Audio_SetSyncGroupDebug(group);
    // The group's mixes are past the bars' two seconds: no bars follow the
    // text.
    s_drawNow += 2000001;
    g_OggAudio.DrawDebug();
    EXPECT_FLOAT_EQ(TopOf(0xffffffff), 100.0f + 2 * h) << "buffers queued";
    EXPECT_FLOAT_EQ(TopOf(0xff00ff00), 100.0f + 4 * h) << "the member, playing";
    EXPECT_FLOAT_EQ(TopOf(0xff0000ff), 100.0f + 5 * h) << "the channels without a sound";
}

// The bars are the group thread's mixes that ended at most two seconds
// ago, across a 400-pixel strip below the channel lines whose right end is
// now: each drawing drops the older ones.
TEST_F(OggSyncDrawTest, TimingBarsShowTheMixesOfTheLastTwoSecondsAndDropTheOlder)
{
    Audio_SetChannelCount(16);
    Ogg_SetManualPasses(true);
    const int32_t group = StartedGroup(true, {"sync_long"});
    OggSyncThread* thread = g_OggAudio.SyncGroup(group);
    ASSERT_NE(thread, nullptr);
    const float h = float(DebugFontLineHeight);
    const float stripTop = 100.0f + float(4 + thread->channelCount + 1) * h;
    // The start's mix at 9 s; a refill's at 10.5 s, noted by a render
    // that uses up one buffer; one more, 300 us long, ending at 10.6 s.
    s_drawNow = 10500000;
    Render(kHalfFrames);
    thread->NoteTiming(10300000, 10600000);
    Audio_SetSyncGroupDebug(group);
    struct SCase {
        int64_t now;
        std::vector<std::array<float, 2>> bars;  // left, right
    };
    // A bar's x is 10 + (t - (now - 2 s)) x 400 / 2 s, cut at the strip's
    // left end; a mix of no time is a pixel wide.
    const SCase cases[] = {
        {11000000, {{10 + 0, 10 + 1}, {10 + 300, 10 + 301}, {10 + 260, 10 + 320}}},
        {12500000, {{10 + 0, 10 + 1}, {10 + 0, 10 + 20}}},  // 2 s ago exactly: kept
        {12500001, {{10 + 0, 10 + 20}}},
        // The clock going back finds what was dropped still gone.
        {11000000, {{10 + 260, 10 + 320}}},
        {12600001, {}},
    };
    for (const SCase& c : cases) {
        s_drawNow = c.now;
        Batch_Flush();
        g_OggAudio.DrawDebug();
        std::vector<STestQuadVertex> bars;
        for (const STestQuadVertex& q : Test_BatchQuadVertices())
            if (q.colour == 0xff00a0ff) bars.push_back(q);
        ASSERT_EQ(bars.size(), c.bars.size() * 6) << "now " << c.now;
        for (size_t i = 0; i < c.bars.size(); ++i) {
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            for (size_t k = 0; k < 6; ++k) {
                left = std::min(left, bars[6 * i + k].x);
                right = std::max(right, bars[6 * i + k].x);
                top = std::min(top, bars[6 * i + k].y);
                bottom = std::max(bottom, bars[6 * i + k].y);
            }
            EXPECT_NEAR(left, c.bars[i][0], 0.01f) << "now " << c.now << " bar " << i;
            EXPECT_NEAR(right, c.bars[i][1], 0.01f) << "now " << c.now << " bar " << i;
            EXPECT_FLOAT_EQ(top, stripTop);
            EXPECT_FLOAT_EQ(bottom, stripTop + h);
        }
    }
}

// Real threads: only what timing cannot change is checked.
using OggSyncThreadTest = CAudioTest;

TEST_F(OggSyncThreadTest, RealGroupThreadsPlayStopAndJoinOnTheNullDevice)
{
    ASSERT_NO_FATAL_FAILURE(StartAudio({.output = EZQOutputKind::Null}));
    const std::vector<uint8_t> bytes = OggTest_ReadFile(OggTest_Path("sync_short.ogg"));
    SoundAssetPtr sound = OggTest_CompressedSound("sync_short", bytes);
    auto sourceState = [](int32_t group) {
        ALint state = 0;
        alGetSourcei(g_OggAudio.SyncGroup(group)->source, AL_SOURCE_STATE, &state);
        return state;
    };
    const int32_t first = Audio_CreateSyncGroup(true);
    const int32_t second = Audio_CreateSyncGroup(true);
    for (int32_t group : {first, second}) {
        ASSERT_GE(g_OggAudio.PlaySound(-1, sound.get(), false, 1, group, 0.0f), 0);
        Audio_StartSyncGroup(group);
    }
    while (sourceState(first) != AL_PLAYING || sourceState(second) != AL_PLAYING) std::this_thread::yield();
    Audio_StopSyncGroup(first);
    while (sourceState(first) != AL_STOPPED) std::this_thread::yield();
    Audio_DestroySyncGroup(first);
    EXPECT_EQ(g_OggAudio.SyncGroup(first), nullptr);
    // The reset shuts the manager down and joins the playing group.
    Audio_ResetVoices();
    EXPECT_EQ(g_OggAudio.SyncGroup(second), nullptr);
}

}  // namespace
