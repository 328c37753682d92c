// 3D mode, the drawing depth, the camera setters and the world transform
// with its stack, on a real context. Matrices are checked against numpy
// building the same cameras and transformations from their formulas.
#include "Graphics_API/Graphics_3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "CameraOracle.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Support/RunSwitches.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

// Compares the matrices left by the camera and transform setters with numpy results, then checks
// transform order, stack capacity, mode switching and depth clamping against values worked out by
// hand. The tests drive global state: the three matrix slots, the transform stack, the batch and
// the mode flags. The fixture therefore resets that state around each test, on a small context of
// its own.
constexpr int32_t kDepthTestState = 1;

class ThreeDTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so nothing below runs its checks
    // without a working context.
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Test_StartDrawing();
        Graphics3D_Reset();
        RunSwitches_Reset();
        Graphics_ResetSavedDrawSettings();
    }
    // Runs after failed tests too, and while m_gl still exists, because members are destroyed only
    // after TearDown. The orientation goes back to 1 since some setter cases change it.
    void TearDown() override
    {
        Batch_Reset();
        Graphics3D_Reset();
        RunSwitches_Reset();
        Graphics_SetTargetOrientation(1);
    }

    // Returns a copy, so a caller can keep one result while a later setter overwrites the slot.
    // Elements 12 to 14 hold the translation.
    static std::vector<float> Matrix(int32_t index)
    {
        std::vector<float> m(16);
        Graphics_GetMatrix(index, m.data());
        return m;
    }

    // Reserves three untextured vertices, so a flush shows as an empty batch.
    static void PutVerticesInTheBatch()
    {
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, 16, 3);
        ASSERT_NE(out, nullptr);
        // Three vertices of 16 bytes make the 48 bytes cleared here, so a later flush reads
        // defined data.
        std::fill(out, out + 48, uint8_t(0));
    }

    CTestGLContext m_gl{16, 16};
};

// Prints one line per case: 16 world, 16 view and 16 projection values, in that order. Nine
// significant digits are enough to carry a float through text unchanged.
const char* const kSetterOracle = R"(
cases = json.load(open(sys.argv[1]))
for ops in cases:
    s = run_ops(ops, start_state())
    print(" ".join("%.9g" % x for key in ("world", "view", "proj") for x in s[key].flatten()))
)";

// Operation lists, each run from identity matrices on the window.
const char* const kSetterCases[] = {
    "sz 90; at 10 0 0",
    "sa 0 0 1 37",
    "sa 0 0 2 -115",
    "sa 1 0 0 25",
    "sa 0 1 0 25",
    "ss 2 3 4; ax 30; ay 45; aa 1 2 3 60; at 5 6 7",
    "st 1 2 3; as 2 2 2; az 15",
    "sx 10; id",
    "ortho 0 0 640 480 0",
    "ortho 100 50 320 240 30",
    "o -1; ortho 0 0 640 480 0",
    "persp 10 20 300 200 30",
    "o -1; persp 10 20 300 200 -45",
    "ext 1 2 3 4 5 6 0 0 1 60 1.3333334 1 1000",
    "o -1; ext 0 0 -10 0 0 0 0 1 0 45 2 0.5 200",
    "ext 0 0 -10 0 0 0 0 1 0 45 2 0.5 200; look 5 -5 -5 0 0 0 0 1 0",
};

TEST_F(ThreeDTest, SettersMatchNumpy)
{
    std::string input = "[";
    // Builds a JSON array of strings. Only the opening bracket is present before the first case,
    // so size 1 means no comma is due. The operations are not escaped, so they must contain no
    // quotes or backslashes.
    for (const char* ops : kSetterCases) input += std::string(input.size() > 1 ? ", \"" : "\"") + ops + "\"";
    input += "]";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(std::string(kCameraOraclePrelude) + kSetterOracle, input, &expected)) << expected;
    std::istringstream lines(expected);
    for (const char* ops : kSetterCases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << ops;
        std::istringstream words(line);
        const std::vector<float> want = Numbers(words);
        ASSERT_EQ(want.size(), 48u) << ops;

        float identity[16];
        Matrix_BuildIdentity(identity);
        // Setters such as "at" build on the current matrix, so each case has to start from
        // identity rather than from the result before it.
        Graphics_SetMatrices(identity, identity, identity);
        RunOps(ops);
        // Keeps a case with "o -1" from flipping the cases after it; the matrices it built are
        // read only afterwards.
        Graphics_SetTargetOrientation(1);
        const int32_t slots[3] = {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION};
        for (int32_t k = 0; k < 3; ++k) {
            const std::vector<float> got = Matrix(slots[k]);
            for (int32_t e = 0; e < 16; ++e) {
                const float w = want[size_t(k * 16 + e)];
                // The tolerance is absolute up to magnitude 1 and relative above it: an expected
                // 16000 may differ by 0.032, an expected 0.5 by 0.000002.
                EXPECT_NEAR(got[size_t(e)], w, 2e-6f * std::max(1.0f, std::fabs(w)))
                    << ops << ": matrix " << slots[k] << " element " << e;
            }
        }
    }
}

TEST_F(ThreeDTest, RotationAppliesBeforeAnAppendedTranslation)
{
    // The point (1, 0, 0) turns to (0, -1, 0) and then moves to (10, -1, 0). With the order
    // reversed it would move to (11, 0, 0) first and end at (0, -11, 0).
    Graphics_TransformSetRotationZ(90);
    Graphics_TransformAddTranslation(10, 0, 0);
    float x = 1, y = 0, z = 0;
    Graphics_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(x, 10.0f, 1e-5f);
    EXPECT_NEAR(y, -1.0f, 1e-5f);
    EXPECT_NEAR(z, 0.0f, 1e-5f);

    // The set call replaces the world matrix, translation included, so the two matrices compared
    // below are pure rotations.
    Graphics_TransformSetRotationAxis(0, 0, 1, 90);
    const std::vector<float> axis = Matrix(MATRIX_WORLD);
    Graphics_TransformSetRotationZ(90);
    const std::vector<float> z90 = Matrix(MATRIX_WORLD);
    for (size_t e = 0; e < 16; ++e) EXPECT_NEAR(axis[e], z90[e], 1e-7f) << "element " << e;
}

// On the window the room camera looks from 16000 in front of the room's
// centre, and the projection turns y downwards.
TEST_F(ThreeDTest, OrthoCameraLooksAtTheRoomCentre)
{
    EXPECT_FALSE(HandSetProjectionFlag);
    Graphics_SetProjectionOrtho(0, 0, 640, 480, 0);
    EXPECT_TRUE(HandSetProjectionFlag);
    const std::vector<float> view = Matrix(MATRIX_VIEW);
    // The centre of a 640 by 480 room at the origin is (320, 240).
    const float eye[3] = {320, 240, -16000};
    for (int32_t c = 0; c < 3; ++c) {
        // Multiplies the eye as a row vector, with elements 12 to 14 added as translation. A view
        // matrix takes its own eye to the origin, so each component must be near zero. The terms
        // reach 16000, where neighbouring floats are about 0.001 apart, hence the wide tolerance.
        const float mapped = eye[0] * view[size_t(c)] + eye[1] * view[size_t(4 + c)] + eye[2] * view[size_t(8 + c)] +
                             view[size_t(12 + c)];
        EXPECT_NEAR(mapped, 0.0f, 1e-2f) << "component " << c;
    }
    // Element 5 scales y: 240 units from the centre becomes -1, the edge of clip space.
    EXPECT_FLOAT_EQ(Matrix(MATRIX_PROJECTION)[5], -2.0f / 480.0f);
    Graphics_SetProjectionPerspective(0, 0, 640, 480, 0);
    EXPECT_FALSE(HandSetProjectionFlag);
    // Raises the flag again, so that the next check shows the extended setter clearing it.
    Graphics_SetProjectionOrtho(0, 0, 640, 480, 0);
    Graphics_SetProjectionExt(0, 0, -1, 0, 0, 0, 0, 1, 0, 60, 1, 1, 10);
    EXPECT_FALSE(HandSetProjectionFlag);
}

// 51 matrices fit; each comes back in reverse order; top restores without
// removing; discard removes without restoring; a refused call changes
// nothing.
TEST_F(ThreeDTest, StackHoldsFiftyOneWorldMatrices)
{
    EXPECT_TRUE(Graphics_TransformStackEmpty());
    EXPECT_FALSE(Graphics_TransformStackPop());
    EXPECT_FALSE(Graphics_TransformStackTop());
    EXPECT_FALSE(Graphics_TransformStackDiscard());
    for (int32_t i = 0; i < kTransformStackSize; ++i) {
        Graphics_TransformSetTranslation(float(i), 0, 0);
        EXPECT_TRUE(Graphics_TransformStackPush()) << i;
    }
    // The value 99 was never pushed, so it tells an untouched world matrix from a restored one.
    Graphics_TransformSetTranslation(99, 0, 0);
    EXPECT_FALSE(Graphics_TransformStackPush());
    EXPECT_FLOAT_EQ(Matrix(MATRIX_WORLD)[12], 99.0f);

    EXPECT_TRUE(Graphics_TransformStackTop());
    EXPECT_FLOAT_EQ(Matrix(MATRIX_WORLD)[12], 50.0f);
    // Overwrites what top restored; otherwise the first pop could do nothing and still appear to
    // give 50.
    Graphics_TransformSetTranslation(99, 0, 0);
    for (int32_t i = kTransformStackSize - 1; i >= 0; --i) {
        ASSERT_TRUE(Graphics_TransformStackPop()) << i;
        EXPECT_FLOAT_EQ(Matrix(MATRIX_WORLD)[12], float(i));
    }
    EXPECT_FALSE(Graphics_TransformStackPop());
    EXPECT_TRUE(Graphics_TransformStackEmpty());

    Graphics_TransformSetTranslation(1, 0, 0);
    Graphics_TransformStackPush();
    Graphics_TransformSetTranslation(2, 0, 0);
    Graphics_TransformStackPush();
    Graphics_TransformSetTranslation(3, 0, 0);
    // Drops the saved 2 while the world stays at 3, so the following pop reaches the saved 1.
    EXPECT_TRUE(Graphics_TransformStackDiscard());
    EXPECT_FLOAT_EQ(Matrix(MATRIX_WORLD)[12], 3.0f);
    EXPECT_TRUE(Graphics_TransformStackPop());
    EXPECT_FLOAT_EQ(Matrix(MATRIX_WORLD)[12], 1.0f);
    Graphics_TransformStackPush();
    Graphics_TransformStackClear();
    EXPECT_TRUE(Graphics_TransformStackEmpty());
    EXPECT_FALSE(Graphics_TransformStackTop());
}

// Switching flushes first; switching to the mode already on does not. The
// depth test follows the mode and the wish together.
TEST_F(ThreeDTest, ModeSwitchFlushesOnceAndDrivesTheDepthTest)
{
    // Starts with the wish off, so finding it on below shows that the mode switch set it.
    Graphics_SetPerspective(false);
    PutVerticesInTheBatch();
    EXPECT_TRUE(Graphics_Set3DMode(true));
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_TRUE(Graphics3DModeFlag);
    EXPECT_EQ(CRenderStateManager::GetRenderState(kDepthTestState), 1u);
    EXPECT_TRUE(Graphics_GetSavedDrawSettings().perspectiveWanted);

    PutVerticesInTheBatch();
    EXPECT_TRUE(Graphics_Set3DMode(true));
    EXPECT_EQ(Batch_GetState().count, 3);

    Graphics_SetHidden(false);
    EXPECT_EQ(CRenderStateManager::GetRenderState(kDepthTestState), 0u);
    // Turns the depth test back on, so that leaving 3D mode has something to switch off.
    Graphics_SetHidden(true);
    EXPECT_EQ(CRenderStateManager::GetRenderState(kDepthTestState), 1u);
    EXPECT_TRUE(Graphics_Set3DMode(false));
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_EQ(CRenderStateManager::GetRenderState(kDepthTestState), 0u);
    EXPECT_FALSE(Graphics_GetSavedDrawSettings().perspectiveWanted);
    EXPECT_FALSE(Graphics_GetSavedDrawSettings().hiddenWanted);
    // Outside 3D mode the wish alone must not enable the depth test.
    Graphics_SetHidden(true);
    EXPECT_EQ(CRenderStateManager::GetRenderState(kDepthTestState), 0u);
}

TEST_F(ThreeDTest, DepthIsClampedIn3DOrTheNewFormatElseZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        bool threeD;
        bool newFormat;
        float z;
        float stored;
    } cases[] = {
        {true, false, 20000, 16000}, {false, false, 20000, 0},    {false, true, 20000, 16000},
        {true, false, -20000, -16000}, {true, true, 123.5f, 123.5f}, {false, false, -5, 0},
        {true, false, nan, 0},
    };
    for (const auto& c : cases) {
        // Sets the flags directly, leaving the mode switch and its side effects out of the test.
        Graphics3DModeFlag = c.threeD;
        Run_NewFormat = c.newFormat;
        // No case expects 7, so a stored 0 proves that the call wrote the depth, for NaN as well.
        CurrentDrawDepth = 7;
        Graphics_SetDepth(c.z);
        EXPECT_EQ(CurrentDrawDepth, c.stored) << c.threeD << c.newFormat << " z " << c.z;
    }
}

}  // namespace
