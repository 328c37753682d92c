// The five-matrix block and the matrix builders: the builders' defining
// properties checked by numpy, the derived matrices after every setter,
// the setters' refusals, and the block read by a real shader.
#include "Graphics_API/Graphics_Matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

using Matrix = std::vector<float>;

// Starts from 16 zeros and lets the builder fill them, so the helpers and the
// degenerate-projection test share one notion of identity.
Matrix Identity()
{
    Matrix m(16);
    Matrix_BuildIdentity(m.data());
    return m;
}

// The offset sits in the last row because points are row vectors: (0, 0, 0, 1) times
// Translation(1, 2, 3) gives (1, 2, 3, 1). Multiplying two such matrices adds their offsets, which
// lets the block tests below state exact results.
Matrix Translation(float x, float y, float z)
{
    Matrix m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Floats as text that reads back to the same f32.
std::string Floats(const float* values, int count)
{
    std::string text;
    // Nine significant digits are enough for any f32 to survive the round trip, and the longest
    // output, sign and exponent included, fits well within 32 characters. The leading space lets
    // the text follow a name or another list directly, with no separator added by the caller.
    char number[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, " %.9g", double(values[i]));
        text += number;
    }
    return text;
}

// The whole block in slot order: view, projection, world, world-view, world-view-projection, 80
// floats in all. Comparing two of these texts is stricter than comparing floats, since 0 and -0
// print differently.
std::string Block()
{
    return Floats(Graphics_GetMatrixBlock(), 16 * MATRICES_MAX);
}

// The scripts read the input as a file named by their first argument and print either ok or one
// line for each failure. A failed run is recorded without stopping the test, so the caller's
// comparison still shows what the script printed.
std::string RunOracle(const std::string& script, const std::string& input)
{
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    return out;
}

// ---- Builders ----

// Each input line: a builder's name, its arguments, then the 16 floats it
// wrote. The oracle checks what the builder is for, not how it computes it.
const char kBuilderOracle[] = R"PY(
import sys
import numpy as np

def rodrigues(axis, radians):
    u = np.array(axis, dtype=np.float64)
    u /= np.linalg.norm(u)
    k = np.array([[0, -u[2], u[1]], [u[2], 0, -u[0]], [-u[1], u[0], 0]])
    r = np.eye(3) + np.sin(radians) * k + (1 - np.cos(radians)) * (k @ k)
    return r   # rotates column vectors counter-clockwise (right-handed)

def apply(m, p):
    v = np.append(np.array(p, dtype=np.float64), 1.0) @ m
    return v[:3] / v[3], v

fails = []
def check(ok, what):
    if not ok:
        fails.append(what)

for line in open(sys.argv[1]).read().splitlines():
    parts = line.split()
    name, nums = parts[0], [float(x) for x in parts[1:]]
    m = np.array(nums[-16:], dtype=np.float64).reshape(4, 4)
    args = nums[:-16]
    tag = line[:60]
    if name.startswith('rot'):
        r = m[:3, :3]
        check(np.allclose(r @ r.T, np.eye(3), atol=2e-6), tag + ' not orthonormal')
        check(abs(np.linalg.det(r) - 1) < 4e-6, tag + ' det not 1')
        check(np.allclose(m[3], [0, 0, 0, 1]) and np.allclose(m[:3, 3], 0), tag + ' not a pure rotation')
        radians = args[-1] * 0.017453292
        axis = {'rotx': (1, 0, 0), 'roty': (0, 1, 0), 'rotz': (0, 0, 1)}.get(name, args[:3])
        # The axis builder turns row vectors by +angle about its axis; the
        # single-axis builders by -angle (the script's clockwise sense).
        sign = 1 if name == 'rotaxis' else -1
        check(np.allclose(r, rodrigues(axis, sign * radians).T, atol=2e-6), tag + ' wrong rotation')
    elif name == 'lookat':
        eye, at, up = args[0:3], args[3:6], args[6:9]
        p, _ = apply(m, eye)
        check(np.allclose(p, 0, atol=1e-2), tag + ' eye not at origin: %s' % p)
        q, _ = apply(m, at)
        dist = np.linalg.norm(np.subtract(at, eye))
        check(np.allclose(q, [0, 0, dist], rtol=1e-5, atol=1e-2), tag + ' target not on +z: %s' % q)
        r = m[:3, :3]
        check(np.allclose(r @ r.T, np.eye(3), atol=2e-6), tag + ' not orthonormal')
        check(abs(np.linalg.det(r) - 1) < 4e-6, tag + ' det not 1')
        u = np.array(up) @ r
        check(u[1] > 0 and abs(u[0]) < 1e-5 * np.linalg.norm(up) + 1e-5, tag + ' up not along +y: %s' % u)
    elif name in ('persp', 'perspfov', 'ortho'):
        if name == 'perspfov':
            fov, aspect, n, f = args
            half_h = np.tan(fov / 2)
            half_w = half_h * aspect
        else:
            w, h, n, f = args
            half_w, half_h = w / 2 / (n if name == 'persp' else 1), h / 2 / (n if name == 'persp' else 1)
        scale = lambda z: z if name != 'ortho' else 1
        near, _ = apply(m, (0, 0, n))
        far, _ = apply(m, (0, 0, f))
        check(abs(near[2]) < 1e-5, tag + ' near depth %r' % near[2])
        check(abs(far[2] - 1) < 1e-5, tag + ' far depth %r' % far[2])
        for z in (n, (n + f) / 2, f):
            for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
                p, _ = apply(m, (sx * half_w * scale(z), sy * half_h * scale(z), z))
                check(np.allclose(p[:2], [sx, sy], atol=1e-5), tag + ' edge (%d,%d) at z=%g maps to %s' % (sx, sy, z, p))
    elif name == 'product':
        a = np.array(nums[0:16], dtype=np.float32).reshape(4, 4)
        b = np.array(nums[16:32], dtype=np.float32).reshape(4, 4)
        want = a @ b
        check(np.allclose(m.astype(np.float32), want, rtol=1e-6, atol=1e-5), tag + ' product differs')
    else:
        fails.append('unknown line ' + tag)
print('\n'.join(fails) if fails else 'ok')
)PY";

// The arguments go before the matrix because the script takes the last 16 numbers as the result
// and whatever precedes them as arguments. A rotation about x by 30 degrees becomes "rotx 30"
// followed by 16 floats.
std::string BuilderLine(const char* name, std::initializer_list<float> args, const float* m)
{
    std::vector<float> values(args);
    return name + Floats(values.data(), int(values.size())) + Floats(m, 16) + "\n";
}

// The loops only collect lines; nothing is judged until the single script run at the end. A new
// builder therefore needs both a loop here and a branch in the script, which reports a name it
// does not know as a failure.
TEST(MatrixBuilders, KeepTheirDefiningProperties)
{
    std::string input;
    float m[16];
    // Covers no turn, a negative angle and one past full turns: 1000.5 degrees is two turns and
    // 280.5 degrees more.
    for (float degrees : {0.0f, 30.0f, 90.0f, -135.0f, 270.0f, 1000.5f}) {
        Matrix_BuildRotationX(m, degrees);
        input += BuilderLine("rotx", {degrees}, m);
        Matrix_BuildRotationY(m, degrees);
        input += BuilderLine("roty", {degrees}, m);
        Matrix_BuildRotationZ(m, degrees);
        input += BuilderLine("rotz", {degrees}, m);
    }
    // Three axis components, then degrees. None of the axes has unit length, (3, -4, 12) being 13
    // long for instance, so a builder that skipped normalising would fail the orthonormal check.
    const float axes[][4] = {{1, 2, 3, 40}, {-0.5f, 0, 0.25f, -75}, {0, 5, 0, 180}, {3, -4, 12, 359}};
    for (const auto& a : axes) {
        // The builder normalises the axis in place, so it gets a copy. The line for the script
        // keeps the values as given, and the script normalises them itself.
        float axis[3] = {a[0], a[1], a[2]};
        Matrix_BuildRotationAxis(m, axis, a[3]);
        input += BuilderLine("rotaxis", {a[0], a[1], a[2], a[3]}, m);
    }
    // Eye, target and up, three floats each. The rows include an up vector that is not
    // perpendicular to the view direction, one rolled 30 degrees (0.5 and 0.866 are its sine and
    // cosine) and one of length 3. The script asks that up land with no x and a positive y, not
    // that it keep its length.
    const float looks[][9] = {
        {320, 240, -16000, 320, 240, 0, 0, 1, 0},
        {0, 0, 0, 10, 0, 0, 0, 1, 0},
        {5, -3, 2, -7, 4, 9, 0.3f, 0.9f, 0.1f},
        {100, 50, -640, 100, 50, 0, 0.5f, 0.8660254f, 0},
        {1, 2, 3, 1, 2, 4, 0, 3, 0},
    };
    for (const auto& l : looks) {
        Matrix_BuildLookAt(m, l, l + 3, l + 6);
        input += BuilderLine("lookat", {l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8]}, m);
    }
    // Width, height, near and far. For the perspective builder the extents are those at the near
    // plane: with {2, 2, 0.5, 10} the script expects the edge at x = 1 for z = 0.5 and at x = 20
    // for z = 10. The orthographic edge stays at 1 for every depth. A negative height must mirror
    // y.
    const float projections[][4] = {{640, 480, 1, 32000}, {2, 2, 0.5f, 10}, {1, -0.75f, 1, 32000}, {300, 100, 10, 20}};
    for (const auto& p : projections) {
        Matrix_BuildPerspective(m, p[0], p[1], p[2], p[3]);
        input += BuilderLine("persp", {p[0], p[1], p[2], p[3]}, m);
        Matrix_BuildOrtho(m, p[0], p[1], p[2], p[3]);
        input += BuilderLine("ortho", {p[0], p[1], p[2], p[3]}, m);
    }
    // Vertical field of view in radians, aspect, near and far. In the first row 60 degrees gives a
    // half height of tan 30 = 0.577 at depth 1 and a half width of 0.770. The negative aspect must
    // mirror x, as the script multiplies the half height by it.
    const float fovs[][4] = {{1.0471976f, 1.3333334f, 1, 1000}, {0.5f, -1, 0.1f, 50}, {2.5f, 0.5f, 3, 4}};
    for (const auto& p : fovs) {
        Matrix_BuildPerspectiveFov(m, p[0], p[1], p[2], p[3]);
        input += BuilderLine("perspfov", {p[0], p[1], p[2], p[3]}, m);
    }
    // Products of fixed pseudo-random matrices: a small linear congruential
    // sequence keeps the values the same on every machine.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. Dropping
    // the low 8 bits discards the least random ones and leaves 24, which stay non-negative as
    // int32_t. The remainder less 1000 runs from -1000 to 1000, and dividing by 37 gives fractions
    // between about -27.03 and 27.03.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) % 2001 - 1000) / 37.0f;
    };
    for (int n = 0; n < 8; ++n) {
        float a[16], b[16];
        for (float& v : a) v = next();
        for (float& v : b) v = next();
        // Operand order matters: the script expects a times b, which for row vectors applies a
        // first and b second.
        Matrix_Multiply(m, a, b);
        // The script reads a from the first 16 numbers and b from the next 16, then the product
        // from the last 16.
        std::vector<float> ab(a, a + 16);
        ab.insert(ab.end(), b, b + 16);
        input += "product" + Floats(ab.data(), 32) + Floats(m, 16) + "\n";
    }
    EXPECT_EQ(RunOracle(kBuilderOracle, input), "ok\n");
}

TEST(MatrixBuilders, ListedValuesAndDegenerateProjections)
{
    float m[16];
    Matrix_BuildOrtho(m, 640, 480, 1, 32000);
    // Compared exactly, so the builder has to round as these expressions do. Element 14 is near /
    // (near - far) with near = 1. Depth 1 then maps to 1/31999 - 1/31999 = 0, and depth 32000 to
    // 32000/31999 - 1/31999 = 1.
    const float ortho[16] = {2.0f / 640, 0, 0, 0, 0, 2.0f / 480, 0, 0,
                             0, 0, 1.0f / 31999, 0, 0, 0, 1.0f / (1.0f - 32000), 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], ortho[i]) << "element " << i;
    EXPECT_FLOAT_EQ(m[14], -1.0f / 31999);

    // In f32 cos 90 degrees is not exactly 0, but the sine rounds to 1.
    Matrix_BuildRotationZ(m, 90);
    EXPECT_NEAR(m[0], 0.0f, 1e-7f);
    EXPECT_NEAR(m[5], 0.0f, 1e-7f);
    // Row 0 is where (1, 0, 0) goes: a turn of 90 degrees sends it to (0, -1, 0), and (0, 1, 0) to
    // (1, 0, 0). These two signs fix the sense of rotation.
    EXPECT_EQ(m[1], -1.0f);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[15], 1.0f);

    // Zero extents, an empty depth range, and NaN anywhere among them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The same rows serve all three builders, so the first two numbers are extents for two of them
    // and field of view and aspect for the third. Negative zero has to count as zero.
    const float degenerate[][4] = {{0, 480, 1, 100}, {640, 0, 1, 100}, {640, 480, 5, 5}, {nan, 480, 1, 100},
                                   {640, nan, 1, 100}, {640, 480, nan, 100}, {640, 480, 1, nan}, {-0.0f, 480, 1, 100}};
    using Builder = void (*)(float*, float, float, float, float);
    const std::pair<const char*, Builder> builders[] = {{"perspective", Matrix_BuildPerspective},
                                                        {"perspective fov", Matrix_BuildPerspectiveFov},
                                                        {"ortho", Matrix_BuildOrtho}};
    const Matrix identity = Identity();
    for (const auto& [name, build] : builders) {
        for (const auto& p : degenerate) {
            // A value found in no identity matrix, so an element the builder leaves unwritten
            // shows up in the comparison.
            for (float& v : m) v = 7.0f;
            build(m, p[0], p[1], p[2], p[3]);
            EXPECT_EQ(Matrix(m, m + 16), identity) << name << " " << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
        }
    }
}

TEST(MatrixBuilders, AxisRotationNormalisesTheCallersAxisAndMatchesTheSingleAxisBuilders)
{
    // Length 2, so the checks below can see that the builder wrote the normalised axis back into
    // the caller's array.
    float axis[3] = {0, 0, 2};
    float m[16];
    Matrix_BuildRotationAxis(m, axis, 30);
    EXPECT_EQ(axis[0], 0.0f);
    EXPECT_EQ(axis[1], 0.0f);
    EXPECT_EQ(axis[2], 1.0f);

    // About a unit axis, the axis builder with the angle negated is the
    // single-axis builder: the 3D transform setters rely on it.
    using Builder = void (*)(float*, float);
    const std::pair<Builder, std::array<float, 3>> cases[] = {
        {Matrix_BuildRotationX, {1, 0, 0}}, {Matrix_BuildRotationY, {0, 1, 0}}, {Matrix_BuildRotationZ, {0, 0, 1}}};
    for (const auto& [build, unit] : cases) {
        for (float degrees : {0.0f, 45.0f, 90.0f, -200.0f}) {
            float single[16], general[16];
            // Built afresh for each angle because the call overwrites it with the unit axis; the
            // factor of 4 would otherwise be tested only once.
            float a[3] = {unit[0] * 4, unit[1] * 4, unit[2] * 4};
            build(single, degrees);
            Matrix_BuildRotationAxis(general, a, -degrees);
            // The tolerance is four units in the last place, not an absolute distance. At 90
            // degrees the tiny cosine residue must therefore agree between the two builders; one
            // giving exactly 0 and the other about -4e-8 would fail.
            for (int i = 0; i < 16; ++i)
                EXPECT_FLOAT_EQ(general[i], single[i])
                    << "axis " << unit[0] << unit[1] << unit[2] << " degrees " << degrees << " element " << i;
        }
    }
}

// ---- The block ----

class MatrixBlock : public ::testing::Test {
protected:
    // The setters do nothing until this global flag is set, so each test starts with it on. A test
    // that clears it has to set it again before it expects a setter to work.
    void SetUp() override { GraphicsDeviceReady = true; }
};

// One step of a sequence: either Graphics_SetMatrix(index, m) or, with
// index -1, Graphics_SetMatrices with the flagged matrices (world, view,
// projection; an unflagged one passed as null).
struct SStep {
    int32_t index;
    bool world, view, projection;
    // Left empty in the combined steps, which use the fixed world, view and projection chosen in
    // the test.
    Matrix m;
};

// Each input line: "set i" or "sets w v p" flags, the 16 floats given (or
// the three, for sets), then the block after the step. The oracle keeps its
// own view, projection and world and checks the block against them.
const char kBlockOracle[] = R"PY(
import sys
import numpy as np
fails = []
mats = [np.zeros((4, 4), np.float32) for _ in range(3)]
prev = None
for n, line in enumerate(open(sys.argv[1]).read().splitlines()):
    parts = line.split()
    if parts[0] == 'set':
        i = int(parts[1])
        vals = [float(x) for x in parts[2:]]
        mats[i] = np.array(vals[:16], np.float32).reshape(4, 4)
        block = vals[16:]
        only_projection = i == 1
    else:
        flags = [int(x) for x in parts[1:4]]
        vals = [float(x) for x in parts[4:]]
        for k, slot in enumerate((2, 0, 1)):
            mats[slot] = np.array(vals[k * 16:(k + 1) * 16], np.float32).reshape(4, 4) if flags[k] else mats[slot]
        block = vals[48:]
        only_projection = not flags[0] and not flags[1]
    b = np.array(block, np.float32).reshape(5, 4, 4)
    for slot in range(3):
        if not np.array_equal(b[slot], mats[slot]):
            fails.append('step %d: slot %d not as set' % (n, slot))
    wv = mats[2] @ mats[0]
    if not np.allclose(b[3], wv, rtol=1e-6, atol=1e-4):
        fails.append('step %d: world-view stale' % n)
    if only_projection and prev is not None and not np.array_equal(b[3], prev[3]):
        fails.append('step %d: world-view changed by a projection' % n)
    if not np.allclose(b[4], b[3] @ mats[1], rtol=1e-5, atol=1e-4):
        fails.append('step %d: world-view-projection stale' % n)
    prev = b
print('\n'.join(fails) if fails else 'ok')
)PY";

// The script multiplies world by view itself and compares the result with slot 3, then checks slot
// 4 against slot 3 times the projection. After a step that sets neither world nor view, slot 3
// must equal its previous value exactly, so recomputing it with different rounding would count as
// a failure.
TEST_F(MatrixBlock, DerivedMatricesAgreeAfterEverySetter)
{
    float view[16], projection[16], rotation[16], ortho[16];
    // The sideways part of up rolls the view about z. With a view that was a mere translation, a
    // world translation could be multiplied in either order and a swapped product would pass
    // unnoticed.
    const float eye[3] = {320, 240, -16000}, at[3] = {320, 240, 0}, up[3] = {0.2f, 1, 0};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(projection, 1, 0.75f, 1, 32000);
    Matrix_BuildRotationZ(rotation, 33);
    Matrix_BuildOrtho(ortho, 640, -480, 1, 32000);
    const Matrix lookAt(view, view + 16), persp(projection, projection + 16), spin(rotation, rotation + 16),
        flat(ortho, ortho + 16), moved = Translation(12, -7, 3);

    // Each step reads index, world, view, projection, matrix. {1, 0, 0, 0, flat} sets slot 1 to
    // flat, while {-1, 1, 0, 0, {}} passes the world alone to the combined setter.
    const std::vector<std::vector<SStep>> sequences = {
        // Start-up's order: world first, then each view's view and projection.
        {{2, 0, 0, 0, Identity()}, {0, 0, 0, 0, lookAt}, {1, 0, 0, 0, flat}, {2, 0, 0, 0, spin}},
        // A projection alone, then the view alone.
        {{2, 0, 0, 0, moved}, {1, 0, 0, 0, persp}, {1, 0, 0, 0, flat}, {0, 0, 0, 0, lookAt}},
        // The combined setter with each subset, including none at all.
        {{-1, 1, 1, 1, {}}, {-1, 1, 0, 0, {}}, {-1, 0, 0, 1, {}}, {-1, 0, 1, 0, {}}, {-1, 0, 0, 0, {}}},
        // The world alone through the combined setter, after another world.
        {{0, 0, 0, 0, lookAt}, {2, 0, 0, 0, spin}, {-1, 1, 0, 0, {}}, {-1, 0, 0, 1, {}}, {2, 0, 0, 0, Identity()},
         {-1, 1, 1, 0, {}}},
    };
    std::string input;
    for (const auto& sequence : sequences) {
        // The script starts every run with zero matrices, so the block must start there too: the
        // first step sets one slot, and the other two are already compared. The input is cleared
        // for the same reason, as each sequence gets its own script run.
        Graphics_ResetMatrices();
        input.clear();
        for (const SStep& step : sequence) {
            if (step.index >= 0) {
                Graphics_SetMatrix(step.index, step.m.data());
                input += "set " + std::to_string(step.index) + Floats(step.m.data(), 16);
            } else {
                // The combined setter takes a moved world, the look-at view
                // and the perspective projection.
                Graphics_SetMatrices(step.world ? moved.data() : nullptr, step.view ? lookAt.data() : nullptr,
                                     step.projection ? persp.data() : nullptr);
                // All three matrices are written even when a flag is off, which keeps the block at
                // a fixed place after 48 floats; the script ignores the unflagged ones. They go in
                // the setter's argument order, world, view, projection, and the script maps that
                // to slots 2, 0 and 1.
                input += std::string("sets ") + (step.world ? "1 " : "0 ") + (step.view ? "1 " : "0 ") +
                         (step.projection ? "1" : "0") + Floats(moved.data(), 16) + Floats(lookAt.data(), 16) +
                         Floats(persp.data(), 16);
            }
            input += Block() + "\n";
        }
        // The loop variable is a reference into the vector, so the pointer difference is the
        // sequence's index.
        EXPECT_EQ(RunOracle(kBlockOracle, input), "ok\n") << "sequence " << (&sequence - sequences.data());
    }
}

TEST_F(MatrixBlock, GetMatrixCopiesEverySlot)
{
    Graphics_SetMatrix(MATRIX_WORLD, Translation(1, 2, 3).data());
    Graphics_SetMatrix(MATRIX_VIEW, Translation(10, 20, 30).data());
    Graphics_SetMatrix(MATRIX_PROJECTION, Identity().data());
    // Listed in slot order, not in the order set above. World-view is (1 + 10, 2 + 20, 3 + 30),
    // and the identity projection leaves the last slot equal to it. Sums of small whole numbers
    // are exact in f32, so plain equality is enough.
    const Matrix want[MATRICES_MAX] = {Translation(10, 20, 30), Identity(), Translation(1, 2, 3),
                                       Translation(11, 22, 33), Translation(11, 22, 33)};
    for (int32_t i = 0; i < MATRICES_MAX; ++i) {
        Matrix got(16);
        Graphics_GetMatrix(i, got.data());
        EXPECT_EQ(got, want[i]) << "matrix " << i;
    }
}

TEST_F(MatrixBlock, SettersWaitForTheDeviceAndRefuseMisuse)
{
    int uploads = 0;
    static int* s_uploads;
    s_uploads = &uploads;
    Graphics_SetMatrixUploader([](const float*) { ++*s_uploads; });

    // Before the device is up nothing is copied and nothing uploaded.
    GraphicsDeviceReady = false;
    const Matrix moved = Translation(5, 6, 7);
    Graphics_SetMatrix(MATRIX_WORLD, moved.data());
    Graphics_SetMatrices(moved.data(), moved.data(), moved.data());
    // 80 zeros as text. The comparison also needs the block to be all zero when the test begins,
    // since nothing here resets it.
    const std::string zero = Floats(std::vector<float>(16 * MATRICES_MAX).data(), 16 * MATRICES_MAX);
    EXPECT_EQ(Block(), zero);
    EXPECT_EQ(uploads, 0);

    GraphicsDeviceReady = true;
    Graphics_SetMatrix(MATRIX_WORLD, moved.data());
    const std::string before = Block();
    // The same call that was ignored above now uploads once. Both this count and the text in
    // before are the baseline for the refusals below.
    ASSERT_EQ(uploads, 1);

    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    // The derived slots are not settable; neither is anything outside the
    // block, nor a missing matrix.
    for (int32_t index : {int32_t(MATRIX_WORLD_VIEW), int32_t(MATRIX_WORLD_VIEW_PROJECTION), -1, 5})
        Graphics_SetMatrix(index, moved.data());
    // A settable slot with no matrix is refused with the same message as a bad index; this call is
    // the source of the "matrix 0" line checked below.
    Graphics_SetMatrix(MATRIX_VIEW, nullptr);
    // A refused call must leave every slot as it was and send nothing.
    EXPECT_EQ(Block(), before);
    EXPECT_EQ(uploads, 1);
    EXPECT_TRUE(console.Holds("Graphics_SetMatrix: matrix 3 cannot be set\n")) << console.text;
    EXPECT_TRUE(console.Holds("Graphics_SetMatrix: matrix 0 cannot be set\n")) << console.text;

    float out[16];
    // A bad index still fills the output, with the identity, so a caller that ignores the message
    // does not go on with uninitialised floats.
    Graphics_GetMatrix(7, out);
    EXPECT_EQ(Matrix(out, out + 16), Identity());
    EXPECT_TRUE(console.Holds("Graphics_GetMatrix: no matrix 7\n")) << console.text;
}

TEST_F(MatrixBlock, OneUploadOfTheConsistentBlockPerSetter)
{
    // The uploader is a plain function pointer, so its lambda cannot capture and has to reach the
    // list through a static. A static outlives the test, hence the clear. Each entry is text made
    // during the upload, so it keeps the block as it stood at that moment.
    static std::vector<std::string> s_seen;
    s_seen.clear();
    Graphics_SetMatrixUploader([](const float* block) { s_seen.push_back(Floats(block, 16 * MATRICES_MAX)); });
    // Each matrix moves along a different axis, so the product (1, 1, 1) proves that all three
    // took part. The temporaries live until the call returns.
    Graphics_SetMatrices(Translation(1, 0, 0).data(), Translation(0, 1, 0).data(), Translation(0, 0, 1).data());
    ASSERT_EQ(s_seen.size(), 1u);
    // The upload has to come after the derived slots are recomputed; sent earlier, the recorded
    // text would hold old products and differ from the block now.
    EXPECT_EQ(s_seen[0], Block());
    float wvp[16];
    Graphics_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, wvp);
    EXPECT_EQ(Matrix(wvp, wvp + 16), Translation(1, 1, 1));

    Graphics_SetMatrix(MATRIX_PROJECTION, Identity().data());
    Graphics_SetMatrix(MATRIX_VIEW, Identity().data());
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[2], Block());
    // Takes the recorder out so that setters in later tests do not add to the static list.
    Graphics_SetMatrixUploader(nullptr);
}

// ---- With OpenGL ----

// The winding that faces front flips inside a render target, and the
// projection is what changes when the target does: a new projection
// re-sends the cull mode in force; the view and world do not.
TEST_F(MatrixBlock, NewProjectionResendsTheCullModeForTheTarget)
{
    CTestGLContext gl(16, 16);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    Graphics_SetTargetOrientation(1);
    Graphics_ApplyRenderState(8, 1);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    // The baseline for the flips below, so the test stops here if it does not hold.
    ASSERT_EQ(front, GL_CCW);

    // Changing the orientation is not expected to reach OpenGL by itself. Setting the view, then
    // the world through the combined setter, must leave the old winding in place.
    Graphics_SetTargetOrientation(-1);
    Graphics_SetMatrix(MATRIX_VIEW, Identity().data());
    Graphics_SetMatrices(Identity().data(), nullptr, nullptr);
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);

    Graphics_SetMatrix(MATRIX_PROJECTION, Identity().data());
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    Graphics_SetTargetOrientation(1);
    // The combined setter has to re-send the cull mode as well when it is given a projection, here
    // turning the winding back.
    Graphics_SetMatrices(nullptr, nullptr, Identity().data());
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
    Graphics_SetTargetOrientation(1);
    // The context ends with this test, so the recorded state is dropped before another test runs
    // under a different one.
    Graphics_ResetRecordedRenderState();
}

// Compile errors are not checked here: a shader that failed to compile makes the link fail, which
// the caller asserts on. The caller owns the returned shader and must delete it.
GLuint CompileShader(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The block goes to OpenGL untransposed and a shader computes M * v: the
// point lands where the row-vector product v * M puts it.
TEST_F(MatrixBlock, ShaderReadsTheBlockUntransposed)
{
    const int width = 64, height = 32;
    CTestGLContext gl(width, height);
    ASSERT_TRUE(gl.Ok()) << gl.Error();

    const GLuint program = glCreateProgram();
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "#version 120\n"
                                                          "attribute vec3 in_Position;\n"
                                                          "uniform mat4 lc_Matrices[5];\n"
                                                          "void main() {\n"
                                                          "  gl_Position = lc_Matrices[4] * vec4(in_Position, 1.0);\n"
                                                          "  gl_PointSize = 1.0;\n"
                                                          "}\n");
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, "#version 120\n"
                                                              "void main() { gl_FragColor = vec4(1.0); }\n");
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Takes effect at the next link, so it has to come before glLinkProgram. Index 0 is the one
    // the vertex array is set up with below.
    glBindAttribLocation(program, 0, "in_Position");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    glUseProgram(program);

    // The 2D set-up of a room view: eye above the centre, y flipped so that
    // room y grows downwards, and the world moving the point.
    float view[16], projection[16];
    const float eye[3] = {width / 2.0f, height / 2.0f, -16000};
    const float at[3] = {width / 2.0f, height / 2.0f, 0};
    const float up[3] = {0, 1, 0};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, width, -height, 1, 32000);
    // The point (0, 0, 0) moves to (10.5, 5.5, 0). The view makes it (-21.5, -10.5, 16000), and
    // the projection gives x = -21.5 * 2 / 64 = -0.671875 and y = -10.5 * 2 / -32 = 0.65625. In
    // the viewport that is (10.5, 26.5) from the bottom left, the centre of a pixel, so rounding
    // cannot push it into a neighbour.
    Graphics_SetMatrices(Translation(10.5f, 5.5f, 0).data(), view, projection);
    // Sets the uniform of the program in use, so it must follow glUseProgram. Row-vector matrices
    // stored by rows have the same memory layout as column-vector matrices stored by columns,
    // which is why GL_FALSE is right.
    glUniformMatrix4fv(glGetUniformLocation(program, "lc_Matrices"), MATRICES_MAX, GL_FALSE, Graphics_GetMatrixBlock());

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The vertex stays at zero so that the matrices alone decide where it lands.
    const float origin[3] = {0, 0, 0};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof origin, origin, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_POINTS, 0, 1);
    glFinish();

    // Four bytes a pixel. A row is 256 bytes, a multiple of the default pack alignment of 4, so
    // the rows have no padding between them.
    std::vector<unsigned char> pixels(width * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<std::pair<int, int>> lit;
    // glReadPixels returns the bottom row first, so y is turned over to count from the top: row 26
    // becomes 31 - 26 = 5. The background is black and the point white, so testing red alone is
    // enough.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[(y * width + x) * 4] > 128) lit.emplace_back(x, height - 1 - y);
    // Comparing the whole list also fails if nothing was drawn or if a second pixel is lit.
    EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{10, 5}}));

    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    // A program in use is merely marked for deletion, and so is a shader still attached to one.
    // Releasing the program first lets each delete take effect.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // OpenGL holds an error until it is read, so this one check covers the earlier calls of the
    // test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
