// 3D primitives and shapes: the shapes captured by a model recorder against
// a numpy generator written from the shape formulas, the splits of long
// primitives against the same primitive recorded whole, the colour tags,
// the eight vertex forms, page-entry mapping, and refused input.
#include "Graphics_API/Graphics_Primitive3D.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "../Runner/LoadTestSupport.h"

namespace {

struct SRecorderDeleter {
    void operator()(GraphicsRecorder* r) const { GraphicsRecorder_Destroy(r); }
};
using RecorderPtr = std::unique_ptr<GraphicsRecorder, SRecorderDeleter>;

// Draws through `draw` with a fresh recorder current and hands it back.
RecorderPtr Record(const std::function<void()>& draw)
{
    RecorderPtr recorder(GraphicsRecorder_Create(0, -1, nullptr));
    GraphicsRecorder_Current = recorder.get();
    draw();
    GraphicsRecorder_Current = nullptr;
    return recorder;
}

std::vector<SRecorderVertex> Triangles(const GraphicsRecorder& r)
{
    return std::vector<SRecorderVertex>(r.triangles, r.triangles + r.triangleCount);
}

bool SameVertex(const SRecorderVertex& a, const SRecorderVertex& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Red 255 in the draw colour: stored as 254 where it was taken.
constexpr uint32_t kDrawColour = 0x3456FF;

class Primitive3DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Test_ResetEngine();
        DebugConsole = &m_log;
        Graphics_SetDrawColour(kDrawColour);
    }
    void TearDown() override
    {
        GraphicsRecorder_Current = nullptr;
        Batch_Reset();
        Test_ResetEngine();
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// ------------------------------------------------------------ shapes ---

// Written from the shape formulas alone: each shape's primitives, turned
// into the triangles a recorder keeps (strips alternate winding, fans turn
// round their first vertex), one vertex a line.
const char* const kShapeOracle = R"(
import sys
import numpy as np
w = open(sys.argv[1]).read().split()
shape, colour, closed, steps = w[0], int(w[1]), w[2] == '1', int(w[3])
x1, y1, z1, x2, y2, z2, h, v = map(np.float64, w[4:12])
cx, cy, cz = (x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2
rx, ry, rz = (x2 - x1) / 2, (y2 - y1) / 2, (z2 - z1) / 2
n = min(max(steps, 3), 128)
th = 2 * np.pi * np.arange(n + 1) / n
prims = []
def V(x, y, z, nx, ny, nz, u, vv): return (x, y, z, nx, ny, nz, u, vv)
def bottom():
    return (6, [V(cx, cy, z1, 0, 0, -1, 0, 0)] +
            [V(cx + rx * np.cos(t), cy - ry * np.sin(t), z1, 0, 0, -1, 0, 0) for t in th])
if shape == 'block':
    faces = [((0, 0, -1), [(x1, y1, z1, 0, 0), (x1, y2, z1, 0, v), (x2, y2, z1, h, v), (x2, y1, z1, h, 0)]),
             ((0, 0, 1), [(x1, y1, z2, 0, 0), (x2, y1, z2, h, 0), (x2, y2, z2, h, v), (x1, y2, z2, 0, v)]),
             ((0, 1, 0), [(x1, y2, z1, 0, 0), (x1, y2, z2, 0, v), (x2, y2, z2, h, v), (x2, y2, z1, h, 0)]),
             ((1, 0, 0), [(x2, y2, z1, 0, 0), (x2, y2, z2, 0, v), (x2, y1, z2, h, v), (x2, y1, z1, h, 0)]),
             ((0, -1, 0), [(x2, y1, z1, 0, 0), (x2, y1, z2, 0, v), (x1, y1, z2, h, v), (x1, y1, z1, h, 0)]),
             ((-1, 0, 0), [(x1, y1, z1, 0, 0), (x1, y1, z2, 0, v), (x1, y2, z2, h, v), (x1, y2, z1, h, 0)])]
    tri = []
    for nrm, c in faces:
        for k in (0, 1, 2, 2, 3, 0):
            p = c[k]
            tri.append(V(p[0], p[1], p[2], *nrm, p[3], p[4]))
    prims.append((4, tri))
elif shape in ('cylinder', 'cone'):
    if shape == 'cylinder' and closed:
        prims.append((6, [V(cx, cy, z2, 0, 0, 1, 0, v)] +
                      [V(cx + rx * np.cos(t), cy + ry * np.sin(t), z2, 0, 0, 1, 0, v) for t in th]))
    side = []
    for i, t in enumerate(th):
        c, s, u = np.cos(t), np.sin(t), h * i / n
        if shape == 'cylinder': side.append(V(cx + rx * c, cy + ry * s, z2, c, s, 0, u, v))
        else: side.append(V(cx, cy, z2, 0, 0, 1, u, v))
        side.append(V(cx + rx * c, cy + ry * s, z1, c, s, 0, u, 0))
    prims.append((5, side))
    if closed: prims.append(bottom())
elif shape == 'ellipsoid':
    m = (n + 1) // 2
    def P(j, i):
        p, t = np.pi * j / m, th[i]
        return V(cx + rx * np.sin(p) * np.cos(t), cy + ry * np.sin(p) * np.sin(t), cz + rz * np.cos(p),
                 np.sin(p) * np.cos(t), np.sin(p) * np.sin(t), np.cos(p), h * i / n, v * j / m)
    for j in range(m):
        prims.append((5, [q for i in range(n + 1) for q in (P(j, i), P(j + 1, i))]))
elif shape == 'wall':
    L = np.hypot(x2 - x1, y2 - y1)
    nrm = ((y2 - y1) / L, (x1 - x2) / L, 0)
    prims.append((6, [V(x1, y1, z1, *nrm, 0, 0), V(x2, y2, z1, *nrm, h, 0),
                      V(x2, y2, z2, *nrm, h, v), V(x1, y1, z2, *nrm, 0, v)]))
elif shape == 'floor':
    L = np.hypot(x2 - x1, z2 - z1)
    nrm = ((z1 - z2) / L, 0, (x2 - x1) / L)
    prims.append((6, [V(x1, y1, z1, *nrm, 0, 0), V(x1, y2, z1, *nrm, 0, v),
                      V(x2, y2, z2, *nrm, h, v), V(x2, y1, z2, *nrm, h, 0)]))
word = (colour & ~1) | 0xFF000000
for kind, vs in prims:
    if kind == 4: order = vs
    elif kind == 5:
        order = []
        for t in range(len(vs) - 2):
            order += [vs[t], vs[t + 1], vs[t + 2]] if t % 2 == 0 else [vs[t + 2], vs[t + 1], vs[t]]
    else:
        order = [q for t in range(1, len(vs) - 1) for q in (vs[0], vs[t], vs[t + 1])]
    for q in order:
        print(' '.join('%.9g' % c for c in q[:6]), word, '%.9g %.9g' % q[6:8])
)";

struct SShapeCase {
    const char* call;  // shape colour closed steps x1 y1 z1 x2 y2 z2 h v, as the oracle reads it
    std::function<void()> draw;
    int32_t triangleVertices;
};

std::vector<SRecorderVertex> OracleTriangles(const std::string& call)
{
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(kShapeOracle, call, &out)) << out;
    std::vector<SRecorderVertex> result;
    std::istringstream lines(out);
    SRecorderVertex q{};
    while (lines >> q.x >> q.y >> q.z >> q.nx >> q.ny >> q.nz >> q.colour >> q.u >> q.v) result.push_back(q);
    return result;
}

void ExpectNear(const SRecorderVertex& got, const SRecorderVertex& want, size_t index)
{
    const float g[8] = {got.x, got.y, got.z, got.nx, got.ny, got.nz, got.u, got.v};
    const float w[8] = {want.x, want.y, want.z, want.nx, want.ny, want.nz, want.u, want.v};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(g[k], w[k], 2e-5f * std::max(1.0f, std::fabs(w[k]))) << "vertex " << index << " field " << k;
    EXPECT_EQ(got.colour, want.colour) << "vertex " << index;
}

} // namespace

TEST_F(Primitive3DTest, ShapesEqualTheGeneratorOfTheirFormulas)
{
    const std::string colour = std::to_string(0xFF000000u | kDrawColour) + " ";
    const SShapeCase cases[] = {
        {"block", [] { Shape3D_Block(-1, 0, 0, 0, 1, 1, 1, 2, 3); }, 36},
        {"block", [] { Shape3D_Block(-1, 10, 20, 30, -5, 40, 35, 1.5f, 0.5f); }, 36},
        {"cylinder", [] { Shape3D_Cylinder(-1, true, 2, -4, -6, 1, 4, 6, 9, 2, 1); }, 3 * (3 + 6 + 3)},
        {"cylinder", [] { Shape3D_Cylinder(-1, false, 16, 0, 0, 0, 10, 20, 5, 1, 1); }, 3 * 32},
        {"cylinder", [] { Shape3D_Cylinder(-1, true, 500, 0, 0, 0, 2, 2, 2, 1, 1); }, 3 * (128 + 256 + 128)},
        {"cone", [] { Shape3D_Cone(-1, true, 12, -3, -3, 0, 3, 3, 7, 3, 2); }, 3 * (24 + 12)},
        {"cone", [] { Shape3D_Cone(-1, false, 3, 0, 0, 0, 1, 2, 3, 1, 1); }, 3 * 6},
        {"ellipsoid", [] { Shape3D_Ellipsoid(-1, 4, -2, -3, -4, 2, 3, 4, 1, 1); }, 3 * 2 * 8},
        {"ellipsoid", [] { Shape3D_Ellipsoid(-1, 5, 0, 0, 0, 6, 4, 2, 2, 3); }, 3 * 3 * 10},
        {"wall", [] { Shape3D_Wall(-1, 0, 0, 0, 30, 40, 10, 2, 1); }, 6},
        {"floor", [] { Shape3D_Floor(-1, 0, 0, 0, 3, 5, 4, 1, 4); }, 6},
    };
    const char* const arguments[] = {
        "0 0 0 0 0 1 1 1 2 3",     "0 0 10 20 30 -5 40 35 1.5 0.5", "1 2 -4 -6 1 4 6 9 2 1",
        "0 16 0 0 0 10 20 5 1 1",  "1 500 0 0 0 2 2 2 1 1",         "1 12 -3 -3 0 3 3 7 3 2",
        "0 3 0 0 0 1 2 3 1 1",     "0 4 -2 -3 -4 2 3 4 1 1",        "0 5 0 0 0 6 4 2 2 3",
        "0 0 0 0 0 30 40 10 2 1",  "0 0 0 0 0 3 5 4 1 4",
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(std::string(cases[c].call) + " " + arguments[c]);
        const RecorderPtr recorder = Record(cases[c].draw);
        const std::vector<SRecorderVertex> got = Triangles(*recorder);
        const std::vector<SRecorderVertex> want = OracleTriangles(std::string(cases[c].call) + " " + colour + arguments[c]);
        ASSERT_EQ(got.size(), size_t(cases[c].triangleVertices));
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], want[i], i);
        EXPECT_EQ(recorder->lineCount + recorder->pointCount, 0);
    }
}

// Steps below 3 draw as 3 and above 128 as 128.
TEST_F(Primitive3DTest, StepsClampToThreeAndOneHundredTwentyEight)
{
    const auto same = [](const std::function<void(int32_t)>& draw, int32_t steps, int32_t clamped) {
        const RecorderPtr a = Record([&] { draw(steps); });
        const RecorderPtr b = Record([&] { draw(clamped); });
        ASSERT_EQ(a->triangleCount, b->triangleCount) << steps;
        EXPECT_EQ(std::memcmp(a->triangles, b->triangles, sizeof(SRecorderVertex) * size_t(a->triangleCount)), 0);
    };
    const std::function<void(int32_t)> shapes[] = {
        [](int32_t s) { Shape3D_Cylinder(-1, true, s, 0, 0, 0, 1, 1, 1, 1, 1); },
        [](int32_t s) { Shape3D_Cone(-1, true, s, 0, 0, 0, 1, 1, 1, 1, 1); },
        [](int32_t s) { Shape3D_Ellipsoid(-1, s, 0, 0, 0, 1, 1, 1, 1, 1); },
    };
    for (const auto& shape : shapes) {
        same(shape, 2, 3);
        same(shape, -7, 3);
        same(shape, 500, 128);
    }
}

// Through the batch: one reservation of kind 4 holding the block, the
// batch flushed before and after, and the repeat setting restored.
TEST_F(Primitive3DTest, BlockIsOneTriangleListReservationInTheBatch)
{
    Graphics_SetTextureRepeat(false);
    Batch_ClearDrawCount();
    Shape3D_Block(-1, 0, 0, 0, 1, 1, 1, 2, 3);
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    EXPECT_FALSE(Graphics_GetTextureRepeat());
    const Primitive3DStaging& s = Primitive3D_GetStaging();
    ASSERT_EQ(s.kind, BATCH_KIND_TRIANGLELIST);
    ASSERT_EQ(s.count, 36);
    EXPECT_EQ(std::memcmp(Batch_GetStorage(), s.vertices, 36 * sizeof(SRecorderVertex)), 0);
    float maxU = 0, maxV = 0;
    for (int32_t i = 0; i < 36; ++i) {
        maxU = std::max(maxU, s.vertices[i].u);
        maxV = std::max(maxV, s.vertices[i].v);
    }
    EXPECT_EQ(maxU, 2.0f);
    EXPECT_EQ(maxV, 3.0f);
    EXPECT_TRUE(Primitive3D_Validate());
}

// A wall or floor of no length changes nothing: the open batch stays
// unflushed and the repeat setting as it was.
TEST_F(Primitive3DTest, DegenerateWallAndFloorDrawNothing)
{
    ASSERT_NE(Batch_AllocVertices(BATCH_KIND_LINELIST, nullptr, 16, 2), nullptr);
    Batch_ClearDrawCount();
    Shape3D_Wall(-1, 5, 5, 0, 5, 5, 10, 1, 1);
    Shape3D_Floor(-1, 5, 0, 3, 5, 10, 3, 1, 1);
    EXPECT_EQ(Batch_GetDrawCount(), 0);
    EXPECT_EQ(Batch_GetState().count, 2);
    EXPECT_FALSE(Graphics_GetTextureRepeat());
    EXPECT_EQ(Primitive3D_GetStaging().count, 0);
}

// ------------------------------------------------------------ splits ---

namespace {

struct SSplitCase {
    int32_t kind;
    int32_t n;
    std::vector<float> carried;  // x of the staged vertices after the last one went in
};

void AddNumbered(int32_t n)
{
    for (int32_t i = 0; i < n; ++i) Primitive3D_Vertex(float(i), 0, 0);
}

std::vector<SRecorderVertex> Numbered(int32_t n)
{
    std::vector<SRecorderVertex> v(size_t(n), SRecorderVertex{});
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = {float(i), 0, 0, 0, 0, 0, 0xFF000000u | (kDrawColour & ~1u), 0, 0};
    return v;
}

// Triangles that repeat a vertex draw nothing.
std::vector<SRecorderVertex> WithoutDegenerate(const std::vector<SRecorderVertex>& t)
{
    std::vector<SRecorderVertex> out;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        if (t[i].x != t[i + 1].x && t[i + 1].x != t[i + 2].x && t[i].x != t[i + 2].x)
            out.insert(out.end(), t.begin() + long(i), t.begin() + long(i) + 3);
    return out;
}

} // namespace

// A long primitive goes out in pieces that keep what the next needs; the
// recorded result equals the whole primitive recorded at once.
TEST_F(Primitive3DTest, LongPrimitivesSplitAndCarryOver)
{
    const SSplitCase cases[] = {
        {BATCH_KIND_TRIANGLESTRIP, 1001, {998, 999, 1000}},
        {BATCH_KIND_TRIANGLEFAN, 1500, {0, 999}},
        {BATCH_KIND_TRIANGLELIST, 1002, {999, 1000, 1001}},
        {BATCH_KIND_LINESTRIP, 1001, {999, 1000}},
        {BATCH_KIND_LINELIST, 1002, {1000, 1001}},
    };
    for (const SSplitCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const RecorderPtr split = Record([&] {
            Primitive3D_Begin(c.kind, -1);
            AddNumbered(c.n);
            const Primitive3DStaging& s = Primitive3D_GetStaging();
            ASSERT_GE(s.count, int32_t(c.carried.size()));
            for (size_t i = 0; i < c.carried.size(); ++i) EXPECT_EQ(s.vertices[i].x, c.carried[i]) << i;
            Primitive3D_End();
        });
        const std::vector<SRecorderVertex> all = Numbered(c.n);
        const RecorderPtr whole = Record([&] { GraphicsRecorder_AddPrimitive(GraphicsRecorder_Current, c.kind, c.n, all.data()); });
        ASSERT_EQ(split->triangleCount, whole->triangleCount);
        ASSERT_EQ(split->lineCount, whole->lineCount);
        for (int32_t i = 0; i < whole->triangleCount; ++i) EXPECT_TRUE(SameVertex(split->triangles[i], whole->triangles[i])) << i;
        for (int32_t i = 0; i < whole->lineCount; ++i) EXPECT_TRUE(SameVertex(split->lines[i], whole->lines[i])) << i;
    }
    // The fan's second piece starts with the first vertex of the whole fan
    // and vertex 999.
    Primitive3D_Begin(BATCH_KIND_TRIANGLEFAN, -1);
    AddNumbered(1500);
    EXPECT_EQ(Primitive3D_GetStaging().count, 502);
}

// A strip flushed after an odd count repeats its last-but-one vertex, so
// the triangles after the split keep their winding.
TEST_F(Primitive3DTest, StripFlushedAtAnOddCountKeepsItsWinding)
{
    const RecorderPtr split = Record([] {
        Primitive3D_Begin(BATCH_KIND_TRIANGLESTRIP, -1);
        AddNumbered(5);
        Primitive3D_FlushFull();
        const Primitive3DStaging& s = Primitive3D_GetStaging();
        ASSERT_EQ(s.count, 3);
        EXPECT_EQ(s.vertices[0].x, 3);
        EXPECT_EQ(s.vertices[1].x, 3);
        EXPECT_EQ(s.vertices[2].x, 4);
        Primitive3D_Vertex(5, 0, 0);
        Primitive3D_End();
    });
    const std::vector<SRecorderVertex> all = Numbered(6);
    const RecorderPtr whole = Record([&] { GraphicsRecorder_AddPrimitive(GraphicsRecorder_Current, 5, 6, all.data()); });
    const std::vector<SRecorderVertex> got = WithoutDegenerate(Triangles(*split));
    ASSERT_EQ(got.size(), size_t(whole->triangleCount));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameVertex(got[i], whole->triangles[i])) << i;
}

// A second end emits the same vertices again; the count is not reset.
TEST_F(Primitive3DTest, SecondEndEmitsAgain)
{
    const RecorderPtr r = Record([] {
        Primitive3D_Begin(BATCH_KIND_TRIANGLELIST, -1);
        AddNumbered(3);
        Primitive3D_End();
        Primitive3D_End();
    });
    EXPECT_EQ(r->triangleCount, 6);
}

// ------------------------------------------------------- vertices ---

// Every form puts its arguments in their fields and 0 in the others; the
// colour's bit 0 tells whether the vertex took the draw colour.
TEST_F(Primitive3DTest, VertexFormsFillTheirFieldsAndTagTheColour)
{
    Graphics_SetDrawAlpha(0.5f);
    const uint32_t drawn = 0x7F000000u | (kDrawColour & ~1u);
    struct SCase {
        std::function<void()> add;
        SRecorderVertex want;
    };
    const SCase cases[] = {
        {[] { Primitive3D_Vertex(1, 2, 3); }, {1, 2, 3, 0, 0, 0, drawn, 0, 0}},
        {[] { Primitive3D_VertexColour(1, 2, 3, 0, 0.5f); }, {1, 2, 3, 0, 0, 0, 0x7F000001u, 0, 0}},
        {[] { Primitive3D_VertexTexture(1, 2, 3, 4, 5); }, {1, 2, 3, 0, 0, 0, drawn, 4, 5}},
        {[] { Primitive3D_VertexTextureColour(1, 2, 3, 4, 5, 0x7F123456, 1.5f); }, {1, 2, 3, 0, 0, 0, 0xFF123457u, 4, 5}},
        {[] { Primitive3D_VertexNormal(1, 2, 3, 6, 7, 8); }, {1, 2, 3, 6, 7, 8, drawn, 0, 0}},
        {[] { Primitive3D_VertexNormalColour(1, 2, 3, 6, 7, 8, 0xFF, -1.0f); }, {1, 2, 3, 6, 7, 8, 0x000000FFu, 0, 0}},
        {[] { Primitive3D_VertexNormalTexture(1, 2, 3, 6, 7, 8, 4, 5); }, {1, 2, 3, 6, 7, 8, drawn, 4, 5}},
        {[] { Primitive3D_VertexNormalTextureColour(1, 2, 3, 6, 7, 8, 4, 5, -1, 1.0f); }, {1, 2, 3, 6, 7, 8, 0xFFFFFFFFu, 4, 5}},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        Primitive3D_Begin(BATCH_KIND_POINTLIST, -1);
        cases[c].add();
        const Primitive3DStaging& s = Primitive3D_GetStaging();
        ASSERT_EQ(s.count, 1) << c;
        EXPECT_TRUE(SameVertex(s.vertices[0], cases[c].want)) << c << " colour " << std::hex << s.vertices[0].colour;
    }
}

// Kinds outside 1-6 gather nothing and emit nothing, the table of
// thresholds never read past its end.
TEST_F(Primitive3DTest, KindsOutsideOneToSixDrawNothing)
{
    for (int32_t kind : {0, 7, -1, 1 << 30, -(1 << 30)}) {
        const RecorderPtr r = Record([&] {
            Primitive3D_Begin(kind, -1);
            AddNumbered(5);
            Primitive3D_End();
            Primitive3D_FlushFull();
        });
        EXPECT_EQ(r->triangleCount + r->lineCount + r->pointCount, 0) << kind;
        EXPECT_TRUE(Primitive3D_Validate()) << kind;
    }
    Primitive3D_Begin(9, -1);
    AddNumbered(3);
    Primitive3D_End();
    EXPECT_EQ(Batch_GetState().kind, BATCH_KIND_NONE);
}

// A handle that names no texture draws untextured, with a line saying so,
// and is never taken for a page-entry address.
TEST_F(Primitive3DTest, UnknownTextureHandlesDrawUntextured)
{
    for (int64_t handle : {int64_t(0x4001), int64_t(0x7FFFFFFF), kTextureHandleEntryTag + 3, int64_t(-2)}) {
        m_log.text.clear();
        Primitive3D_Begin(BATCH_KIND_TRIANGLELIST, handle);
        EXPECT_EQ(Primitive3D_GetStaging().textureId, -1) << handle;
        EXPECT_EQ(Primitive3D_GetStaging().entry, nullptr) << handle;
        EXPECT_TRUE(m_log.Holds("names no texture")) << handle;
        Primitive3D_VertexTexture(0, 0, 0, 2, 3);
        EXPECT_EQ(Primitive3D_GetStaging().vertices[0].u, 2.0f);
        m_log.text.clear();
        Shape3D_Wall(handle, 0, 0, 0, 1, 0, 1, 1, 1);
        EXPECT_TRUE(m_log.Holds("names no texture")) << handle;
    }
    m_log.text.clear();
    Primitive3D_Begin(BATCH_KIND_TRIANGLELIST, -1);
    EXPECT_EQ(m_log.text, "");
}

// A page entry at (100, 200), cropped 40 x 30, on a 1024 x 512 page: u = 2
// maps to 180 / 1024 and v = 3 to 290 / 512, in the vertex forms and the
// shapes alike; the batch draws with the page's texture.
TEST_F(Primitive3DTest, PageEntriesMapCoordinatesIntoTheirPage)
{
    CLoadStateGuard guard;
    ASSERT_TRUE(LoadOnePageEntry(guard, {100, 200, 40, 30, 0, 0, 40, 30, 40, 30, 0}, 1024, 512));
    STextureHandle resolved{};
    ASSERT_TRUE(Texture_ResolveHandle(kTextureHandleEntryTag, &resolved));

    Primitive3D_Begin(BATCH_KIND_TRIANGLELIST, kTextureHandleEntryTag);
    Primitive3D_VertexTexture(0, 0, 0, 2, 3);
    Primitive3D_VertexNormalTextureColour(0, 0, 0, 0, 0, 1, 0, 0, 0xFFFFFF, 1);
    Primitive3D_Vertex(0, 1, 0);
    const Primitive3DStaging& s = Primitive3D_GetStaging();
    EXPECT_FLOAT_EQ(s.vertices[0].u, 180.0f / 1024);
    EXPECT_FLOAT_EQ(s.vertices[0].v, 290.0f / 512);
    EXPECT_FLOAT_EQ(s.vertices[1].u, 100.0f / 1024);
    EXPECT_FLOAT_EQ(s.vertices[1].v, 200.0f / 512);
    Primitive3D_End();
    EXPECT_EQ(Batch_GetState().texture, Texture_GetGLTexture(resolved.id));

    Shape3D_Block(kTextureHandleEntryTag, 0, 0, 0, 1, 1, 1, 2, 3);
    EXPECT_FLOAT_EQ(s.vertices[2].u, 180.0f / 1024);  // face 1's corner c is (h, v)
    EXPECT_FLOAT_EQ(s.vertices[2].v, 290.0f / 512);
    EXPECT_EQ(m_log.text, "");
    Batch_Reset();
    Texture_FreeAll();
}

// Only whole primitives leave the staging area: a list's stray tail would
// shift every primitive appended after it, and a strip or fan too short
// for one triangle is dropped.
TEST_F(Primitive3DTest, OnlyWholePrimitivesAreEmitted)
{
    const RecorderPtr r = Record([] {
        Primitive3D_Begin(BATCH_KIND_TRIANGLELIST, -1);
        AddNumbered(4);
        Primitive3D_End();
        Primitive3D_Begin(BATCH_KIND_TRIANGLESTRIP, -1);
        AddNumbered(2);
        Primitive3D_End();
        Primitive3D_Begin(BATCH_KIND_LINELIST, -1);
        AddNumbered(3);
        Primitive3D_End();
    });
    EXPECT_EQ(r->triangleCount, 3);
    EXPECT_EQ(r->lineCount, 2);
    Primitive3D_Begin(BATCH_KIND_TRIANGLELIST, -1);
    AddNumbered(5);
    Primitive3D_End();
    EXPECT_EQ(Batch_GetState().count, 3);
}
