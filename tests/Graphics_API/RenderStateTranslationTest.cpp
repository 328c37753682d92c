// Render states as OpenGL receives them, read back from Mesa, and the
// values recorded for the built-in programs.
#include "Graphics_API/Graphics_RenderState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/GLContext.h"

namespace {

// The code tables, written out here as the renderer's documents give them.
GLenum ExpectedBlend(uint32_t code)
{
    // Code 1 means zero too, so it shares the default branch with 0 and everything above 11.
    switch (code) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
    }
}

GLenum ExpectedComparison(uint32_t code)
{
    // Codes start at 1, so code 4 reads entry 3, GL_LEQUAL. The range test must come before the
    // lookup, since code 0 would wrap to a huge index; 0 and anything above 7 mean GL_ALWAYS.
    static const GLenum kTable[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    return code >= 1 && code <= 7 ? kTable[code - 1] : GL_ALWAYS;
}

GLenum ExpectedStencilOp(uint32_t code)
{
    // Also counted from 1, but a code outside the table falls back to GL_KEEP, so 0 and 9 leave
    // the stencil value alone.
    static const GLenum kTable[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return code >= 1 && code <= 8 ? kTable[code - 1] : GL_KEEP;
}

GLint GetInt(GLenum name)
{
    // A query that OpenGL rejects writes nothing, so the result is then 0 and the error is left
    // for TearDown to find.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Masks read back through glGetIntegerv saturate at the largest int.
uint32_t AsReadBack(uint32_t mask) { return mask > 0x7FFFFFFFu ? 0x7FFFFFFFu : mask; }

// A framebuffer with an 8-bit stencil buffer: OpenGL reports the stencil
// reference clamped to the bound stencil buffer's range, and the test
// window has none.
class CStencilTarget {
public:
    CStencilTarget()
    {
        glGenRenderbuffers(2, m_renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 16, 16);
        glGenFramebuffers(1, &m_framebuffer);
        // Stays bound after the constructor, because the stencil reference is reported against
        // whichever framebuffer is bound at the time of the query.
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
    }
    // Needs the context still current. As a local of the test body, the target is destroyed before
    // the fixture and its m_gl.
    ~CStencilTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(2, m_renderbuffers);
    }
    // Asks about the framebuffer bound now, not m_framebuffer by name, so it is meaningful only
    // while this target is bound.
    bool Complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

private:
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {};
};

class RenderStateTranslationTest : public testing::Test {
protected:
    void SetUp() override
    {
        RenderState_Reset();
        // A fatal failure here makes the test framework skip the test body, so no test runs its
        // checks without a context.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
    }
    void TearDown() override
    {
        // A translation that hands OpenGL an invalid enum changes no state but leaves an error
        // behind, so this check covers every call a test made.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        RenderState_Reset();
    }

    // Built with the fixture, before SetUp, and destroyed after TearDown, so the OpenGL calls in
    // both can use it.
    CTestGLContext m_gl{16, 16};
};

TEST_F(RenderStateTranslationTest, BlendFactorCodes)
{
    // The two factors run in opposite directions, so they have different codes except at 9 and a
    // swap shows up. OpenGL takes both factors in one call, so applying one state must keep the
    // other's value. Codes 12 to 18 exercise the fallback.
    for (uint32_t code = 0; code <= 18; ++code) {
        Graphics_ApplyRenderState(6, code);
        Graphics_ApplyRenderState(7, 18 - code);
        EXPECT_EQ(GLenum(GetInt(GL_BLEND_SRC_RGB)), ExpectedBlend(code)) << "code " << code;
        EXPECT_EQ(GLenum(GetInt(GL_BLEND_DST_RGB)), ExpectedBlend(18 - code)) << "code " << 18 - code;
    }
    // 12, past the last named factor, is zero; the destination half stays.
    Graphics_ApplyRenderState(7, 6);
    Graphics_ApplyRenderState(6, 12);
    EXPECT_EQ(GLenum(GetInt(GL_BLEND_SRC_RGB)), GLenum(GL_ZERO));
    EXPECT_EQ(GLenum(GetInt(GL_BLEND_DST_RGB)), GLenum(GL_ONE_MINUS_SRC_ALPHA));
}

TEST_F(RenderStateTranslationTest, ComparisonCodes)
{
    // 0, 8, 9 and the largest value fall outside the named comparisons and must give GL_ALWAYS.
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 0xFFFFFFFFu}) {
        Graphics_ApplyRenderState(9, code);
        EXPECT_EQ(GLenum(GetInt(GL_DEPTH_FUNC)), ExpectedComparison(code)) << "code " << code;
    }
}

TEST_F(RenderStateTranslationTest, StencilOperationsWrapForCodes7And8)
{
    const struct {
        uint32_t fail, depthFail, pass;
    } cases[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 7}, {8, 7, 0}, {9, 4, 5}};
    for (const auto& c : cases) {
        Graphics_ApplyRenderState(26, c.fail);
        Graphics_ApplyRenderState(27, c.depthFail);
        Graphics_ApplyRenderState(28, c.pass);
        EXPECT_EQ(GLenum(GetInt(GL_STENCIL_FAIL)), ExpectedStencilOp(c.fail)) << c.fail;
        EXPECT_EQ(GLenum(GetInt(GL_STENCIL_PASS_DEPTH_FAIL)), ExpectedStencilOp(c.depthFail)) << c.depthFail;
        EXPECT_EQ(GLenum(GetInt(GL_STENCIL_PASS_DEPTH_PASS)), ExpectedStencilOp(c.pass)) << c.pass;
    }
    // Codes 7 and 8 once more against literal names, so that a mistake in this file's own table
    // cannot hide one in the translation.
    Graphics_ApplyRenderState(28, 7);
    EXPECT_EQ(GLenum(GetInt(GL_STENCIL_PASS_DEPTH_PASS)), GLenum(GL_INCR_WRAP));
    Graphics_ApplyRenderState(28, 8);
    EXPECT_EQ(GLenum(GetInt(GL_STENCIL_PASS_DEPTH_PASS)), GLenum(GL_DECR_WRAP));
}

TEST_F(RenderStateTranslationTest, StencilFunctionCombinesThreeStates)
{
    CStencilTarget target;
    ASSERT_TRUE(target.Complete());
    // OpenGL sets function, reference and mask in one call, so applying any of these three states
    // has to supply the other two from the record. Code 3 is GL_EQUAL.
    Graphics_ApplyRenderState(29, 3);
    Graphics_ApplyRenderState(30, 5);
    Graphics_ApplyRenderState(31, 0x0F);
    EXPECT_EQ(GLenum(GetInt(GL_STENCIL_FUNC)), GLenum(GL_EQUAL));
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 5);
    EXPECT_EQ(uint32_t(GetInt(GL_STENCIL_VALUE_MASK)), 0x0Fu);
    Graphics_ApplyRenderState(30, 9);   // the other two stay as recorded
    EXPECT_EQ(GLenum(GetInt(GL_STENCIL_FUNC)), GLenum(GL_EQUAL));
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 9);
    EXPECT_EQ(uint32_t(GetInt(GL_STENCIL_VALUE_MASK)), 0x0Fu);
    // The write mask is separate from the compare mask in state 31, which stays 0x0F.
    Graphics_ApplyRenderState(32, 0xF0);
    EXPECT_EQ(uint32_t(GetInt(GL_STENCIL_WRITEMASK)), 0xF0u);
}

TEST_F(RenderStateTranslationTest, FrontFaceFollowsTheTargetOrientation)
{
    // Orientation -1 reverses the winding: mode 1 gives GL_CCW normally and GL_CW when flipped,
    // and mode 2 the reverse. The culled face stays GL_BACK throughout, so only the front-face
    // setting carries the difference. Modes 0 and 3 turn culling off, and their front value is not
    // checked.
    const struct {
        int32_t orientation;
        uint32_t mode;
        bool culled;
        GLenum front;
    } cases[] = {
        {1, 1, true, GL_CCW}, {-1, 1, true, GL_CW}, {1, 2, true, GL_CW},
        {-1, 2, true, GL_CCW}, {1, 0, false, 0}, {-1, 3, false, 0},
    };
    for (const auto& c : cases) {
        // Set before state 8 is applied, so that the mode is translated with this orientation.
        Graphics_SetTargetOrientation(c.orientation);
        Graphics_ApplyRenderState(8, c.mode);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.culled) << c.orientation << " " << c.mode;
        if (c.culled) {
            EXPECT_EQ(GLenum(GetInt(GL_FRONT_FACE)), c.front) << c.orientation << " " << c.mode;
        }
        EXPECT_EQ(GLenum(GetInt(GL_CULL_FACE_MODE)), GLenum(GL_BACK));
        // The record keeps the mode as requested, even 3, which OpenGL sees merely as culling off.
        EXPECT_EQ(Graphics_GetRecordedRenderState().cullMode, int32_t(c.mode));
    }
}

TEST_F(RenderStateTranslationTest, ColourMaskBits)
{
    for (uint32_t mask = 0; mask < 16; ++mask) {
        Graphics_ApplyRenderState(24, mask);
        GLboolean written[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, written);
        // OpenGL returns the flags as red, green, blue, alpha, so bit 0 is red: mask 5 writes red
        // and blue only.
        for (int32_t bit = 0; bit < 4; ++bit)
            EXPECT_EQ(written[bit] == GL_TRUE, ((mask >> bit) & 1) != 0) << "mask " << mask << " bit " << bit;
    }
}

TEST_F(RenderStateTranslationTest, ProgramSideStatesAreRecordedNotSent)
{
    Graphics_ApplyRenderState(15, 0x0000FF);
    // A reference to the live record, not a copy, so the checks further down see each later apply
    // and the reset. The lowest byte of the colour is red, and alpha reads 1 though the top byte
    // was zero.
    const SRecordedRenderState& recorded = Graphics_GetRecordedRenderState();
    EXPECT_EQ(recorded.fogColour[0], 1.0f);
    EXPECT_EQ(recorded.fogColour[1], 0.0f);
    EXPECT_EQ(recorded.fogColour[2], 0.0f);
    EXPECT_EQ(recorded.fogColour[3], 1.0f);

    const float start = 3.5f, end = 250.0f;
    uint32_t startBits, endBits;
    std::memcpy(&startBits, &start, 4);
    std::memcpy(&endBits, &end, 4);
    Graphics_ApplyRenderState(17, startBits);
    Graphics_ApplyRenderState(18, endBits);
    Graphics_ApplyRenderState(5, 1);
    Graphics_ApplyRenderState(10, 200);
    Graphics_ApplyRenderState(13, 1);
    Graphics_ApplyRenderState(21, 1);
    EXPECT_EQ(recorded.fogStart, 3.5f);
    EXPECT_EQ(recorded.fogEnd, 250.0f);
    EXPECT_TRUE(recorded.alphaTestEnabled);
    EXPECT_EQ(recorded.alphaTestRef, 200);
    EXPECT_TRUE(recorded.fogEnabled);
    EXPECT_TRUE(recorded.lightingEnabled);

    // Separate alpha blending is kept by the manager only.
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_ALPHA, GL_SRC_COLOR);
    // The alpha factors were just set directly to values that differ from GL_ONE, the meaning of
    // blend code 2, so passing 34 and 35 on to OpenGL would change them.
    Graphics_ApplyRenderState(33, 1);
    Graphics_ApplyRenderState(34, 2);
    Graphics_ApplyRenderState(35, 2);
    EXPECT_EQ(GLenum(GetInt(GL_BLEND_SRC_ALPHA)), GLenum(GL_DST_ALPHA));
    EXPECT_EQ(GLenum(GetInt(GL_BLEND_DST_ALPHA)), GLenum(GL_SRC_COLOR));

    // The record returns to its own starting values, not to zero and not to the manager's
    // defaults: its fog end is 0.1, while SetDefaults requests 1.0 for state 18.
    RenderState_Reset();
    EXPECT_EQ(recorded.alphaTestRef, 128);
    EXPECT_EQ(recorded.fogEnd, 0.1f);
    EXPECT_EQ(recorded.stencilFunc, 8);
}

TEST_F(RenderStateTranslationTest, SamplerValuesAreKeptPerStage)
{
    Graphics_ApplySamplerState(6, 4, 2);
    Graphics_ApplySamplerState(6, 9, 1);   // mipmap use: read from the manager, not kept
    Graphics_ApplySamplerState(8, 0, 1);   // no such stage
    EXPECT_EQ(Graphics_GetSamplerInForce(6, 4), 2u);
    // The same state on the next stage is untouched. Zero is also the answer for a state that is
    // not kept and for a stage that does not exist.
    EXPECT_EQ(Graphics_GetSamplerInForce(5, 4), 0u);
    EXPECT_EQ(Graphics_GetSamplerInForce(6, 9), 0u);
    EXPECT_EQ(Graphics_GetSamplerInForce(8, 0), 0u);
}

// After every flush of a random request sequence, OpenGL holds exactly
// the translation of the requested values.
TEST_F(RenderStateTranslationTest, RandomRequestsReachOpenGLExactly)
{
    // States whose effect can be read back below, from OpenGL or from the record. The exception is
    // 33, which has no check of its own and must simply not disturb the others.
    static const int32_t kIds[] = {1, 4, 5, 6, 7, 8, 9, 10, 12, 13, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
    CStencilTarget target;
    ASSERT_TRUE(target.Complete());
    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(20240611u);
    CRenderStateManager::SetDefaults();
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t changes = int32_t(random() % 8);
        for (int32_t i = 0; i < changes; ++i) {
            const int32_t id = kIds[random() % (sizeof kIds / sizeof kIds[0])];
            // Values up to 18 run past every code table, so the fallbacks are hit as well as the
            // named codes.
            uint32_t value = random() % 19;
            if (id == 31 || id == 32) value = random();
            // Kept to 0 to 255 because an 8-bit stencil buffer would clamp a larger reference and
            // the comparison would fail.
            if (id == 30) value = random() % 256;
            CRenderStateManager::SetRenderState(id, value);
        }
        // The first push, in round 3, precedes the first pop, in round 5, and the pops never
        // overtake the pushes. Round 38 does both, push first, so that pop restores what was just
        // saved.
        if (round % 7 == 3) CRenderStateManager::PushState();
        if (round % 11 == 5) CRenderStateManager::PopState();
        CRenderStateManager::Flush();

        // The checks compare with the manager's current values, not the random ones drawn above,
        // because a pop may have replaced those.
        const auto r = [](int32_t id) { return CRenderStateManager::GetRenderState(id); };
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, r(1) != 0);
        EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK) != 0, r(4) != 0);
        EXPECT_EQ(GLenum(GetInt(GL_BLEND_SRC_RGB)), ExpectedBlend(r(6)));
        EXPECT_EQ(GLenum(GetInt(GL_BLEND_DST_RGB)), ExpectedBlend(r(7)));
        const bool culled = r(8) == 1 || r(8) == 2;
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, culled);
        if (culled) {
            // No orientation is set in this test; the expected windings are those listed for
            // orientation 1 in the front-face test.
            EXPECT_EQ(GLenum(GetInt(GL_FRONT_FACE)), GLenum(r(8) == 1 ? GL_CCW : GL_CW));
        }
        EXPECT_EQ(GLenum(GetInt(GL_DEPTH_FUNC)), ExpectedComparison(r(9)));
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, r(12) != 0);
        GLboolean written[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, written);
        for (int32_t bit = 0; bit < 4; ++bit) EXPECT_EQ(written[bit] == GL_TRUE, ((r(24) >> bit) & 1) != 0);
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, r(25) != 0);
        EXPECT_EQ(GLenum(GetInt(GL_STENCIL_FAIL)), ExpectedStencilOp(r(26)));
        EXPECT_EQ(GLenum(GetInt(GL_STENCIL_PASS_DEPTH_FAIL)), ExpectedStencilOp(r(27)));
        EXPECT_EQ(GLenum(GetInt(GL_STENCIL_PASS_DEPTH_PASS)), ExpectedStencilOp(r(28)));
        EXPECT_EQ(GLenum(GetInt(GL_STENCIL_FUNC)), ExpectedComparison(r(29)));
        EXPECT_EQ(uint32_t(GetInt(GL_STENCIL_REF)), r(30));
        EXPECT_EQ(uint32_t(GetInt(GL_STENCIL_VALUE_MASK)), AsReadBack(r(31)));
        EXPECT_EQ(uint32_t(GetInt(GL_STENCIL_WRITEMASK)), AsReadBack(r(32)));
        EXPECT_EQ(Graphics_GetRecordedRenderState().alphaTestEnabled, r(5) != 0);
        EXPECT_EQ(Graphics_GetRecordedRenderState().alphaTestRef, int32_t(r(10)));
        EXPECT_EQ(Graphics_GetRecordedRenderState().fogEnabled, r(13) != 0);
        // Later rounds build on the same state, so one mismatch could repeat in each of them;
        // stopping keeps the first bad round in view.
        if (HasFailure()) break;
    }
}

} // namespace
