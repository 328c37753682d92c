// The render-state manager's bookkeeping: what a flush sends, counted at
// the two apply routines, the state stack and the debugger's state dump.
#include "Graphics_API/RenderStateManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Buffer/IBuffer.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// One call to an apply routine, as a recorder saw it. Render and sampler slots overlap as numbers,
// so the flag tells render state 5 from sampler slot 5. Folding stage and state into one number is
// unambiguous because states run from 0 to 9: stage 6, state 4 gives 64. Comparing whole vectors
// of these checks order as well as content.
struct SSent {
    bool sampler;
    int32_t slot;   // render id, or stage x 10 + state
    uint32_t value;
    bool operator==(const SSent&) const = default;
};

// The apply routines are plain functions with no context argument, so what they record has to live
// in a global. It outlives a single test, which is why SetUp clears it.
std::vector<SSent> g_sent;

void RecordRender(int32_t id, uint32_t value) { g_sent.push_back({false, id, value}); }
void RecordSampler(int32_t stage, int32_t state, uint32_t value) { g_sent.push_back({true, stage * 10 + state, value}); }

// Float states travel through the same 32-bit values as the others. Copying the bytes avoids
// reading a float through an integer pointer, which the aliasing rules forbid; 1.0f gives
// 0x3F800000.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class RenderStateManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before SetApplyRoutines, since the reset also forgets the routines.
        RenderState_Reset();
        CRenderStateManager::SetApplyRoutines(RecordRender, RecordSampler);
        g_sent.clear();
    }
    // Leaves neither recorders nor requests behind for the next test in the process.
    void TearDown() override { RenderState_Reset(); }

    // Defaults sent once, so that only later requests are pending.
    static void StartClean()
    {
        CRenderStateManager::SetDefaults();
        CRenderStateManager::Flush();
        // Clearing has to follow the flush, which has just passed all 116 defaults to the
        // recorders; cleared earlier, they would mix with what the test itself sends.
        g_sent.clear();
    }
    static std::vector<SSent> FlushAndTake()
    {
        CRenderStateManager::Flush();
        std::vector<SSent> sent;
        // The swap empties g_sent, so the next call returns only what was sent after this one.
        sent.swap(g_sent);
        return sent;
    }
};

TEST_F(RenderStateManagerTest, FirstFlushAfterDefaultsSendsEverySlotInOrder)
{
    CRenderStateManager::SetDefaults();
    const std::vector<SSent> sent = FlushAndTake();
    // 36 render states, then 8 stages of 10 sampler states. It is an ASSERT because the loops and
    // spot checks below index as far as entry 115.
    ASSERT_EQ(sent.size(), size_t(36 + 80));
    for (int32_t i = 0; i < 36; ++i) {
        EXPECT_FALSE(sent[i].sampler);
        EXPECT_EQ(sent[i].slot, i);
    }
    for (int32_t i = 0; i < 80; ++i) {
        EXPECT_TRUE(sent[36 + i].sampler);
        EXPECT_EQ(sent[36 + i].slot, i);
    }
    // Spot values of the default tables, floats as their bit patterns.
    EXPECT_EQ(sent[0].value, 0u);
    EXPECT_EQ(sent[18].value, FloatBits(1.0f));
    EXPECT_EQ(sent[24].value, 15u);
    EXPECT_EQ(sent[31].value, 0xFFFFFFFFu);
    EXPECT_EQ(sent[35].value, 6u);
    // Sampler entries follow the 36 render entries, so stage 7, state 6 sits at 36 + 7 x 10 + 6.
    EXPECT_EQ(sent[36 + 76].value, FloatBits(16.0f));   // stage 7, maximum mipmap level
    EXPECT_EQ(sent[36 + 79].value, 2u);                 // stage 7, mipmap use

    EXPECT_FALSE(CRenderStateManager::IsDirty());
    EXPECT_TRUE(FlushAndTake().empty());
}

TEST_F(RenderStateManagerTest, OnlyValuesThatDifferFromOpenGLAreSent)
{
    StartClean();
    // 12 -> 0 -> 1 returns to what OpenGL has: nothing pending.
    CRenderStateManager::SetRenderState(12, 0);
    CRenderStateManager::SetRenderState(12, 1);
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    EXPECT_TRUE(FlushAndTake().empty());

    // Setting the requested value again is no change either.
    CRenderStateManager::SetRenderState(9, 4);
    EXPECT_TRUE(FlushAndTake().empty());

    CRenderStateManager::SetRenderState(12, 0);
    CRenderStateManager::SetRenderState(5, 1);
    // State 12 was requested first, yet 5 comes out first: a flush goes by slot number, not by
    // order of request.
    EXPECT_EQ(FlushAndTake(), (std::vector<SSent>{{false, 5, 1}, {false, 12, 0}}));
}

// In flag words of 64 bits, slots 0 and 64 have the same bit position in different words.
// Cancelling one while the other stays pending therefore shows that the right word is touched, and
// the second half repeats this with the roles swapped.
TEST_F(RenderStateManagerTest, SamplerSlotsAreTrackedIndependently)
{
    StartClean();
    CRenderStateManager::SetSamplerState(6, 4, 0);   // slot 64, in the second word of flags
    CRenderStateManager::SetSamplerState(0, 0, 0);   // slot 0
    CRenderStateManager::SetSamplerState(0, 0, 1);   // back: cancels slot 0 only
    EXPECT_EQ(FlushAndTake(), (std::vector<SSent>{{true, 64, 0}}));

    CRenderStateManager::SetSamplerState(0, 0, 0);
    // The flush above sent 0 for slot 64, so now 1 is the change and 0 the return to what OpenGL
    // has.
    CRenderStateManager::SetSamplerState(6, 4, 1);
    CRenderStateManager::SetSamplerState(6, 4, 0);   // cancels slot 64, keeps slot 0
    EXPECT_EQ(FlushAndTake(), (std::vector<SSent>{{true, 0, 0}}));
}

TEST_F(RenderStateManagerTest, IdsOutsideTheTablesReadZeroAndChangeNothing)
{
    StartClean();
    // Stage and state need separate range checks, since a check on the folded number alone is not
    // enough: stage 0, state 10 would fold to 10, which is the valid slot of stage 1, state 0.
    const struct {
        int32_t stage, state;
    } samplerCases[] = {{8, 0}, {0, 10}, {-1, 0}, {0, -1}};
    for (const auto& c : samplerCases) {
        CRenderStateManager::SetSamplerState(c.stage, c.state, 7);
        EXPECT_EQ(CRenderStateManager::GetSamplerState(c.stage, c.state), 0u) << c.stage << "," << c.state;
    }
    for (int32_t id : {36, -1, 1000}) {
        CRenderStateManager::SetRenderState(id, 7);
        EXPECT_EQ(CRenderStateManager::GetRenderState(id), 0u) << id;
    }
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    // The last valid slot of each table still has its default, so none of the refused writes
    // landed there.
    EXPECT_EQ(CRenderStateManager::GetSamplerState(7, 9), 2u);
    EXPECT_EQ(CRenderStateManager::GetRenderState(35), 6u);
}

// The first and last slot of each table are slots like the others: render
// state 0 is kept and sent though no default names it, and state 0 of a
// stage reads back its own value.
TEST_F(RenderStateManagerTest, FirstAndLastSlotsOfEachTableAreKept)
{
    StartClean();
    EXPECT_EQ(CRenderStateManager::GetSamplerState(0, 0), 1u);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(7, 0), 1u);
    // Five different values, so a slot read or sent in place of another shows up.
    CRenderStateManager::SetRenderState(0, 5);
    CRenderStateManager::SetRenderState(35, 9);
    CRenderStateManager::SetSamplerState(0, 0, 3);
    CRenderStateManager::SetSamplerState(7, 0, 4);
    CRenderStateManager::SetSamplerState(7, 9, 6);
    EXPECT_EQ(CRenderStateManager::GetRenderState(0), 5u);
    EXPECT_EQ(CRenderStateManager::GetRenderState(35), 9u);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(0, 0), 3u);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(7, 0), 4u);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(7, 9), 6u);
    EXPECT_EQ(FlushAndTake(), (std::vector<SSent>{{false, 0, 5}, {false, 35, 9}, {true, 0, 3}, {true, 70, 4},
                                                   {true, 79, 6}}));
}

// A change that waits for the next flush ends the run of quads going into
// the batch in place, so the next quad takes the full reservation (which
// flushes the states before it is drawn); so does a change to the defaults.
TEST_F(RenderStateManagerTest, AChangeThatWaitsEndsInPlaceQuads)
{
    const struct {
        const char* what;
        void (*change)();
    } cases[] = {
        {"defaults", [] { CRenderStateManager::SetDefaults(); }},
        {"render state", [] { CRenderStateManager::SetRenderState(12, 0); }},
        {"sampler state", [] { CRenderStateManager::SetSamplerState(3, 2, 5); }},
        {"listed render states", [] {
             const int32_t ids[] = {4};
             // With recorders installed, ResendRenderStates would send at once and leave nothing
             // waiting. Without routines the listed state has to wait, which is the condition
             // under test.
             CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
             CRenderStateManager::ResendRenderStates(ids, 1);
         }},
        {"everything", [] {
             CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
             CRenderStateManager::ResendAll();
         }},
    };
    GLTexture texture = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two of the cases remove the routines, so each pass installs them again before StartClean
        // sends the defaults.
        CRenderStateManager::SetApplyRoutines(RecordRender, RecordSampler);
        StartClean();
        Batch_Flush();
        // The run must exist before a change can end it: this quad takes the full reservation, and
        // the one after it proves that the run is open.
        ASSERT_NE(Batch_AllocTexturedQuad(&texture), nullptr);
        ASSERT_NE(Batch_TryTexturedQuad(&texture), nullptr) << "quads of one texture go in place";
        c.change();
        // The defaults case requests the same values that StartClean did, yet it must end the run
        // too.
        EXPECT_EQ(Batch_TryTexturedQuad(&texture), nullptr);
        Batch_Reset();
    }
}

// The reset forgets the requests, what waits and the apply routines: a
// flush after it sends nothing through the routines set before.
TEST_F(RenderStateManagerTest, ResetForgetsRequestsPendingStatesAndRoutines)
{
    CRenderStateManager::SetDefaults();
    ASSERT_TRUE(CRenderStateManager::IsDirty());
    RenderState_Reset();
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    EXPECT_EQ(CRenderStateManager::GetRenderState(24), 0u);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(0, 0), 0u);
    // Both values differ from the zeros just read, so there is something to send; g_sent stays
    // empty because the reset dropped the recorders.
    CRenderStateManager::SetRenderState(24, 15);
    CRenderStateManager::SetSamplerState(0, 0, 1);
    EXPECT_TRUE(FlushAndTake().empty());
}

// Sampler stages 1 to 7 are not resent just because they exist. 36 render states, the 10 states of
// stage 0 and the one dirty slot 3 x 10 + 2 make 47 entries, not 116.
TEST_F(RenderStateManagerTest, ResendAllSendsAgreedRenderStatesAndStageZero)
{
    StartClean();
    CRenderStateManager::SetSamplerState(3, 2, 1);   // already dirty: goes too
    CRenderStateManager::ResendAll();
    const std::vector<SSent> sent = FlushAndTake();
    ASSERT_EQ(sent.size(), size_t(36 + 10 + 1));
    for (int32_t i = 0; i < 36; ++i) EXPECT_EQ(sent[i], (SSent{false, i, CRenderStateManager::GetRenderState(i)}));
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(sent[36 + i].slot, i);
    EXPECT_EQ(sent.back(), (SSent{true, 32, 1}));
}

TEST_F(RenderStateManagerTest, ResendRenderStatesSendsTheListedOnesWithWhatIsDirty)
{
    StartClean();
    CRenderStateManager::SetRenderState(30, 7);
    CRenderStateManager::SetSamplerState(3, 2, 1);
    // Out of order, with 8 twice and two ids outside the table. Each valid id must go out once, in
    // ascending order, and the bad ones must be skipped.
    const int32_t ids[] = {21, 8, -1, 36, 8};
    CRenderStateManager::ResendRenderStates(ids, 5);
    // Checked before FlushAndTake, because ResendRenderStates does its own flush; the call below
    // merely collects what was recorded.
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    const std::vector<SSent> sent = FlushAndTake();
    const std::vector<SSent> want = {{false, 8, CRenderStateManager::GetRenderState(8)},
                                     {false, 21, CRenderStateManager::GetRenderState(21)},
                                     {false, 30, 7},
                                     {true, 32, 1}};
    EXPECT_EQ(sent, want);
    CRenderStateManager::ResendRenderStates(ids, 0);
    EXPECT_TRUE(FlushAndTake().empty());
}

TEST_F(RenderStateManagerTest, StackHolds32SnapshotsAndRefusesThe33rd)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    // This points at a local object, so nothing may print through it after the test returns.
    DebugConsole = &console;
    StartClean();

    // Every snapshot gets its own value in both tables: the first holds 100, the last 131. The
    // pops can then show that entries come back in reverse order and that render and sampler
    // states are both saved.
    for (uint32_t i = 0; i < 32; ++i) {
        CRenderStateManager::SetRenderState(30, i + 100);
        CRenderStateManager::SetSamplerState(5, 8, i + 100);
        CRenderStateManager::PushState();
    }
    CRenderStateManager::SetRenderState(30, 99);
    // The refused push stores nothing and leaves the depth at 32, so the first pop below yields
    // 131 and not 99.
    CRenderStateManager::PushState();
    EXPECT_EQ(console.text, "GPU state stack has run out of space\n");
    EXPECT_EQ(CRenderStateManager::GetStackDepth(), 32);

    // Counts down with an unsigned index: the test reads i before the decrement, so the body sees
    // 31 to 0 and the loop ends after 0.
    for (uint32_t i = 32; i-- > 0;) {
        CRenderStateManager::PopState();
        EXPECT_EQ(CRenderStateManager::GetRenderState(30), i + 100);
        EXPECT_EQ(CRenderStateManager::GetSamplerState(5, 8), i + 100);
    }
    EXPECT_EQ(console.text, "GPU state stack has run out of space\n");

    // Below the bottom: the message, and entry 0 restored once more.
    CRenderStateManager::SetRenderState(30, 77);
    CRenderStateManager::PopState();
    EXPECT_EQ(console.text,
              "GPU state stack has run out of space\nAttempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(CRenderStateManager::GetStackDepth(), 0);
    // Popping leaves an entry's contents in place, so entry 0 still has the 100 of the first push,
    // which replaces the 77.
    EXPECT_EQ(CRenderStateManager::GetRenderState(30), 100u);
}

// Unlike the extra pop in the test above, no push has ever filled entry 0 here, so there is
// nothing valid to restore and only the message may appear.
TEST_F(RenderStateManagerTest, PopOfANeverPushedStackChangesNothing)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    StartClean();

    CRenderStateManager::PopState();
    EXPECT_EQ(console.text, "Attempting to drop below bottom of GPU state stack\n");
    // The zero-filled entry would have cleared the colour mask and every
    // other state.
    EXPECT_EQ(CRenderStateManager::GetRenderState(24), 15u);
    EXPECT_EQ(CRenderStateManager::GetRenderState(12), 1u);
    EXPECT_FALSE(CRenderStateManager::IsDirty());
}

TEST_F(RenderStateManagerTest, PopMarksOnlyValuesThatReallyChange)
{
    StartClean();
    CRenderStateManager::PushState();
    CRenderStateManager::SetRenderState(12, 0);
    CRenderStateManager::SetRenderState(1, 1);
    // OpenGL now has 12 at 0 and 1 at 1, while the snapshot holds the opposite, so the pop has to
    // send both.
    CRenderStateManager::Flush();
    CRenderStateManager::SetRenderState(24, 3);   // pending, never sent
    g_sent.clear();

    CRenderStateManager::PopState();
    // 24 goes back to what OpenGL has: cancelled. 1 and 12 must be sent.
    EXPECT_EQ(FlushAndTake(), (std::vector<SSent>{{false, 1, 0}, {false, 12, 1}}));
}

TEST_F(RenderStateManagerTest, SetDefaultsEmptiesTheStackAndResetsDrawSettings)
{
    StartClean();
    CRenderStateManager::PushState();
    CRenderStateManager::PushState();
    Graphics_SetTextureInterpolation(false);
    // The draw setting reaches the manager as sampler state 1, seen here on stage 4. SetDefaults
    // must undo this value as well as the saved setting.
    EXPECT_EQ(CRenderStateManager::GetSamplerState(4, 1), 0u);

    CRenderStateManager::SetDefaults();
    EXPECT_EQ(CRenderStateManager::GetStackDepth(), 0);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(4, 1), 1u);
    const SSavedDrawSettings& saved = Graphics_GetSavedDrawSettings();
    EXPECT_TRUE(saved.hiddenWanted);
    EXPECT_TRUE(saved.perspectiveWanted);
    for (int32_t stage = 0; stage < 8; ++stage) {
        EXPECT_TRUE(saved.interpolation[stage]);
        EXPECT_FALSE(saved.repeat[stage]);
    }
    EXPECT_FALSE(saved.fogOn);
    EXPECT_EQ(saved.fogColour, 0u);
    EXPECT_EQ(saved.fogStart, 0.0f);
    EXPECT_EQ(saved.fogEnd, 1.0f);
}

TEST_F(RenderStateManagerTest, WithoutAContextStatesWaitForTheNextFlush)
{
    CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
    CRenderStateManager::SetDefaults();
    CRenderStateManager::ResendAll();   // as the frame step runs it before any context
    // A flush without routines may not mark states as sent, or they would be lost once a context
    // exists.
    EXPECT_TRUE(CRenderStateManager::IsDirty());
}

// The dump leaves out render state 0, so state n is word n - 1. State 17 is therefore word 16, the
// bytes 64 to 67 that the script reads as a float.
TEST_F(RenderStateManagerTest, StateDumpIs35LittleEndianWords)
{
    CRenderStateManager::SetDefaults();
    CRenderStateManager::SetRenderState(17, FloatBits(12.5f));
    // Four different bytes, so a wrong byte order cannot go unnoticed.
    CRenderStateManager::SetRenderState(30, 0x01020304u);
    // Starts with room for a single word, so the write has to grow it to 140 bytes.
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_EQ(CRenderStateManager::WriteToBuffer(&buffer), 35);
    ASSERT_EQ(buffer.usedSize, 35 * 4);

    // An outside reader checks the layout: '<35I' demands exactly 140 bytes and little-endian
    // order whatever the host.
    const std::string script =
        "import struct, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "words = struct.unpack('<35I', data)\n"
        "print(' '.join(str(w) for w in words))\n"
        "print(struct.unpack('<f', data[16 * 4:17 * 4])[0])\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, std::string(reinterpret_cast<const char*>(buffer.data), 35 * 4), &out))
        << out;
    std::string expected;
    for (int32_t id = 1; id <= 35; ++id)
        expected += std::to_string(CRenderStateManager::GetRenderState(id)) + (id < 35 ? " " : "\n");
    // 12.5 is exact as a float, so Python prints it without extra digits.
    expected += "12.5\n";
    EXPECT_EQ(out, expected);

    EXPECT_EQ(CRenderStateManager::WriteToBuffer(nullptr), 0);
    IBuffer small(8, BUFFER_FIXED, 1);
    // The result counts the words that fitted: 8 fixed bytes hold two.
    EXPECT_EQ(CRenderStateManager::WriteToBuffer(&small), 2);
}

} // namespace
