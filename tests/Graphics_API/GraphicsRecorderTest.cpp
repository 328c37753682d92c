// The model recorder: primitive conversion against an independent Python
// reference, growth, recolouring by tag, and a recorded model drawn from
// buffer objects (and from memory) against the same primitives drawn
// through the vertex batch.
#include "Graphics_API/GraphicsRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

// Vertex i carries i in its colour, so recorded lists read back as indices.
std::vector<SRecorderVertex> Numbered(int32_t first, int32_t n)
{
    // With first 5 and n 3 the colours are 5, 6 and 7. For n 0 the vector is empty and its data()
    // may be null, which the recorder is then handed with a count of 0.
    std::vector<SRecorderVertex> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = SRecorderVertex{float(i), 0, 0, 0, 0, 1, uint32_t(first + i), 0, 0};
    return v;
}

// Joins the colours with single spaces and no trailing one. An empty list gives an empty string,
// just as the Python join does, so the two outputs can be compared as text.
std::string Indices(const SRecorderVertex* list, int32_t count)
{
    std::string out;
    for (int32_t i = 0; i < count; ++i) out += (i ? " " : "") + std::to_string(list[i].colour);
    return out;
}

// Releases a recorder through its own destroy function. In the GL tests the recorders are locals
// of the test body, so they go before the fixture's context does.
struct SRecorderDeleter {
    void operator()(GraphicsRecorder* r) const { GraphicsRecorder_Destroy(r); }
};
using RecorderPtr = std::unique_ptr<GraphicsRecorder, SRecorderDeleter>;

// The default tag of 0 serves the tests that do not recolour.
RecorderPtr MakeRecorder(uint32_t tag = 0)
{
    return RecorderPtr(GraphicsRecorder_Create(tag, -1, nullptr));
}

// --------------------------------------------------------- conversion ---

// Written from the recording rules alone: each primitive's vertex indices
// (numbered across all primitives) appended to the list its kind feeds.
const char* const kConversionOracle = R"(
import sys
tri, lines, points = [], [], []
base = 0
for item in open(sys.argv[1]).read().split():
    kind, n = map(int, item.split(','))
    v = list(range(base, base + n))
    base += n
    if kind == 2: lines += v
    elif kind == 3:
        for i in range(n - 1): lines += [v[i], v[i + 1]]
    elif kind == 4: tri += v
    elif kind == 5:
        for t in range(n - 2): tri += [v[t], v[t+1], v[t+2]] if t % 2 == 0 else [v[t+2], v[t+1], v[t]]
    elif kind == 6:
        for t in range(1, n - 1): tri += [v[0], v[t], v[t+1]]
    else: points += v
for l in (tri, lines, points): print(' '.join(map(str, l)))
)";

TEST(GraphicsRecorderTest, ConversionEqualsReferenceOnRandomPrimitives)
{
    // The seed is fixed, so a failure can be repeated. Kinds 0 to 8 reach past the known ones,
    // which the reference files under points, and counts from 0 include primitives too short to
    // form a line or triangle.
    std::mt19937 random(24);
    std::uniform_int_distribution<int32_t> kind(0, 8);
    std::uniform_int_distribution<int32_t> count(0, 40);
    RecorderPtr r = MakeRecorder();
    ASSERT_NE(r, nullptr);
    std::string input;
    int32_t base = 0;
    for (int32_t p = 0; p < 300; ++p) {
        const int32_t k = kind(random);
        const int32_t n = count(random);
        // Numbering runs on across primitives, so vertices taken from the wrong primitive or
        // appended in the wrong order change the text. All 300 go into one recorder, which makes
        // its lists grow many times.
        const std::vector<SRecorderVertex> v = Numbered(base, n);
        GraphicsRecorder_AddPrimitive(r.get(), k, n, v.data());
        input += std::to_string(k) + "," + std::to_string(n) + " ";
        base += n;
    }
    // The recorder's own consistency is checked first, as the lines below trust its pointers and
    // counts.
    ASSERT_TRUE(GraphicsRecorder_Validate(r.get()));
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kConversionOracle, input, &expected)) << expected;
    // Three lines in the order triangles, lines, points, each ended by a newline, as the reference
    // prints them.
    const std::string actual = Indices(r->triangles, r->triangleCount) + "\n" + Indices(r->lines, r->lineCount) +
                               "\n" + Indices(r->points, r->pointCount) + "\n";
    EXPECT_EQ(actual, expected);
}

TEST(GraphicsRecorderTest, SmallPrimitivesTable)
{
    struct SCase {
        int32_t kind;
        int32_t n;
        const char* triangles;
        const char* lines;
        const char* points;
    };
    // A strip of 5 gives three triangles: 0 1 2, then the odd one reversed as 3 2 1, then 2 3 4,
    // so all keep one winding. A line list of 3 keeps its odd vertex in the recording. The unknown
    // kind -7 goes to the points. Each row also requires the other two lists to stay empty.
    const SCase cases[] = {
        {BATCH_KIND_TRIANGLESTRIP, 5, "0 1 2 3 2 1 2 3 4", "", ""},
        {BATCH_KIND_TRIANGLEFAN, 4, "0 1 2 0 2 3", "", ""},
        {BATCH_KIND_TRIANGLESTRIP, 2, "", "", ""},
        {BATCH_KIND_TRIANGLEFAN, 2, "", "", ""},
        {BATCH_KIND_LINESTRIP, 1, "", "", ""},
        {BATCH_KIND_LINESTRIP, 3, "", "0 1 1 2", ""},
        {BATCH_KIND_LINELIST, 3, "", "0 1 2", ""},
        {BATCH_KIND_POINTLIST, 2, "", "", "0 1"},
        {-7, 2, "", "", "0 1"},
        {BATCH_KIND_TRIANGLELIST, 0, "", "", ""},
    };
    for (const SCase& c : cases) {
        // A new recorder for each row, because AddPrimitive appends to what is already there.
        RecorderPtr r = MakeRecorder();
        const std::vector<SRecorderVertex> v = Numbered(0, c.n);
        GraphicsRecorder_AddPrimitive(r.get(), c.kind, c.n, v.data());
        EXPECT_EQ(Indices(r->triangles, r->triangleCount), c.triangles) << c.kind << " " << c.n;
        EXPECT_EQ(Indices(r->lines, r->lineCount), c.lines) << c.kind << " " << c.n;
        EXPECT_EQ(Indices(r->points, r->pointCount), c.points) << c.kind << " " << c.n;
    }
}

TEST(GraphicsRecorderTest, GrowDoublesShrinksAndRefuses)
{
    RecorderPtr r = MakeRecorder();
    GraphicsRecorder* g = r.get();
    // From an empty list the capacity becomes exactly the amount asked for, not a rounded one.
    ASSERT_TRUE(GraphicsRecorder_Grow(g, &g->points, &g->pointCapacity, &g->pointCount, 3));
    EXPECT_EQ(g->pointCapacity, 3);
    // 3 + 10 needs 13 places, and doubling from 3 first reaches that at 24. The count moves by the
    // amount asked, so Grow reserves the new vertices as well as making room.
    ASSERT_TRUE(GraphicsRecorder_Grow(g, &g->points, &g->pointCapacity, &g->pointCount, 10));
    EXPECT_EQ(g->pointCount, 13);
    EXPECT_EQ(g->pointCapacity, 24);   // 3, 6, 12, 24
    ASSERT_TRUE(GraphicsRecorder_Grow(g, &g->points, &g->pointCapacity, &g->pointCount, 0));
    EXPECT_EQ(g->pointCount, 13);
    // -1 is a request of its own: it trims the capacity from 24 to the count of 13 and removes no
    // vertex.
    ASSERT_TRUE(GraphicsRecorder_Grow(g, &g->points, &g->pointCapacity, &g->pointCount, -1));
    EXPECT_EQ(g->pointCapacity, 13);
    // Refusals leave the list as it was.
    SRecorderVertex* before = g->points;
    // Other negative amounts are refused, and so is an amount that, added to the 13 already held,
    // goes past the limit.
    EXPECT_FALSE(GraphicsRecorder_Grow(g, &g->points, &g->pointCapacity, &g->pointCount, -2));
    EXPECT_FALSE(GraphicsRecorder_Grow(g, &g->points, &g->pointCapacity, &g->pointCount, kRecorderMaxVertices));
    // 13 + 0x7FFFFFFF does not fit in an int32_t, so the refusal must not rest on a wrapped sum.
    // It also has to come before the source is read, since that holds only 13 vertices.
    GraphicsRecorder_AddPrimitive(g, BATCH_KIND_POINTLIST, 0x7FFFFFFF, g->points);
    EXPECT_EQ(g->points, before);
    EXPECT_EQ(g->pointCount, 13);
    EXPECT_EQ(g->pointCapacity, 13);
    EXPECT_TRUE(GraphicsRecorder_Validate(g));
}

// ---------------------------------------------------------- recolouring ---

TEST(GraphicsRecorderTest, RecolourFollowsTheTag)
{
    constexpr uint32_t kTag = 0xFF2040A0u;   // bit 0 clear: took the draw colour
    constexpr uint32_t kOwn = 0xFF00FF00u;
    struct SCase {
        const char* name;
        uint32_t tag;
        uint32_t newColour;
        uint32_t taggedAfter;
        uint32_t tagAfter;
    };
    // In the first row 0x80112233 is stored as 0x80112232, in the vertices and in the tag. In the
    // second row the tagged vertices equal the tag exactly and still keep their colour, because
    // bit 0 of the tag is set.
    const SCase cases[] = {
        {"tagged vertices take the colour, bit 0 cleared", kTag, 0x80112233u, 0x80112232u, 0x80112232u},
        {"a tag with bit 0 set is never recoloured", kTag | 1u, 0x80112233u, kTag | 1u, kTag | 1u},
    };
    for (const SCase& c : cases) {
        RecorderPtr r = MakeRecorder(c.tag);
        SRecorderVertex v[3] = {};
        v[0].colour = c.tag;
        // The odd one out sits between two tagged vertices, which shows that the choice is made by
        // colour and that the pass goes on after a vertex it skips.
        v[1].colour = kOwn;
        v[2].colour = c.tag;
        // The same three vertices go into each of the three lists, so a list that the recolouring
        // misses is caught.
        for (int32_t kind : {BATCH_KIND_TRIANGLELIST, BATCH_KIND_LINELIST, BATCH_KIND_POINTLIST})
            GraphicsRecorder_AddPrimitive(r.get(), kind, 3, v);
        GraphicsRecorder_Recolour(r.get(), c.newColour);
        EXPECT_EQ(r->colourTag, c.tagAfter) << c.name;
        for (const SRecorderVertex* list : {r->triangles, r->lines, r->points}) {
            EXPECT_EQ(list[0].colour, c.taggedAfter) << c.name;
            EXPECT_EQ(list[1].colour, kOwn) << c.name;
            EXPECT_EQ(list[2].colour, c.taggedAfter) << c.name;
        }
    }
    // A second recolour follows the new tag: the first colour's vertices
    // move on, the own colour still stays.
    RecorderPtr r = MakeRecorder(kTag);
    SRecorderVertex v[2] = {};
    v[0].colour = kTag;
    v[1].colour = kOwn;
    GraphicsRecorder_AddPrimitive(r.get(), BATCH_KIND_POINTLIST, 2, v);
    // This colour has bit 0 set, so it is stored as 0xFF0000FE in both the vertices and the tag.
    // The next call finds them only because the two agree.
    GraphicsRecorder_Recolour(r.get(), 0xFF0000FFu);
    GraphicsRecorder_Recolour(r.get(), 0xFFFF0000u);
    EXPECT_EQ(r->points[0].colour, 0xFFFF0000u);
    EXPECT_EQ(r->points[1].colour, kOwn);
}

// -------------------------------------------------------------- drawing ---

constexpr int32_t kSide = 32;

// The recorder on a context with the device up, blending off and identity
// matrices, so positions are clip coordinates.
class GraphicsRecorderGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Test_StartDrawing();
    }
    void TearDown() override
    {
        // One test switches this global flag off, so it is switched on again even if that test
        // stopped early. The batch reset then drops vertices still waiting to be drawn.
        Graphics_Capabilities.bufferObjects = true;
        Batch_Reset();
    }

    std::vector<uint32_t> ReadBack()
    {
        // Vertices wait in the batch until it is flushed; without this the read would miss what
        // was drawn last.
        Batch_Flush();
        std::vector<uint32_t> pixels(size_t(kSide) * kSide);
        // Each pixel lands in one uint32_t with red in the low byte, the layout of the vertex
        // colours, so 0xFF0000FF reads back as 0x0000FF. Index 0 is the bottom left pixel.
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (uint32_t& p : pixels) p &= 0x00FFFFFFu;   // the window may have no alpha bits
        return pixels;
    }
    void ClearScreen()
    {
        // The background must read back as 0, since ExpectSameWithin takes 0 to mean that nothing
        // was drawn there.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    CTestGLContext m_gl{kSide, kSide};
};

// Shapes in clip coordinates: a strip, a fan and a triangle list with
// distinct colours, and a line list of three vertices (one line).
struct SModel {
    std::vector<SRecorderVertex> strip, fan, list, lines;
};

SRecorderVertex V(float x, float y, uint32_t colour)
{
    return SRecorderVertex{x, y, 0, 0, 0, -1, colour, 0, 0};
}

// Adds dx to every x. With 0.25 the line runs from -0.70 to 1.20 and the fan reaches 1.05, so the
// comparison also covers shapes clipped at the right edge.
SModel MakeModel(float dx)
{
    SModel m;
    m.strip = {V(-0.9f + dx, -0.9f, 0xFF0000FFu), V(-0.9f + dx, -0.3f, 0xFF0000FFu), V(-0.5f + dx, -0.9f, 0xFF00FF00u),
               V(-0.4f + dx, -0.2f, 0xFF00FF00u), V(-0.1f + dx, -0.8f, 0xFFFF0000u)};
    m.fan = {V(0.3f + dx, 0.3f, 0xFFFFFFFFu), V(0.8f + dx, 0.3f, 0xFF00FFFFu), V(0.7f + dx, 0.7f, 0xFF00FFFFu),
             V(0.3f + dx, 0.9f, 0xFFFF00FFu)};
    m.list = {V(-0.8f + dx, 0.2f, 0xFF808080u), V(-0.2f + dx, 0.3f, 0xFF808080u), V(-0.6f + dx, 0.8f, 0xFF808080u)};
    m.lines = {V(-0.95f + dx, 0.05f, 0xFFFFFF00u), V(0.95f + dx, 0.05f, 0xFFFFFF00u), V(0.0f + dx, 0.9f, 0xFFFFFF00u)};
    return m;
}

// The strip, fan and list become 9 + 6 + 3 = 18 triangle vertices in one list, and the line list
// keeps its 3.
void Record(GraphicsRecorder* r, const SModel& m)
{
    GraphicsRecorder_AddPrimitive(r, BATCH_KIND_TRIANGLESTRIP, 5, m.strip.data());
    GraphicsRecorder_AddPrimitive(r, BATCH_KIND_TRIANGLEFAN, 4, m.fan.data());
    GraphicsRecorder_AddPrimitive(r, BATCH_KIND_TRIANGLELIST, 3, m.list.data());
    GraphicsRecorder_AddPrimitive(r, BATCH_KIND_LINELIST, 3, m.lines.data());
}

// Copies the first n vertices of v, which may be fewer than it holds. The stride of 36 has to
// equal sizeof(SRecorderVertex), or the copy would not fit the space handed out.
void ThroughBatch(int32_t kind, const std::vector<SRecorderVertex>& v, int32_t n)
{
    uint8_t* out = Batch_AllocVertices(kind, nullptr, 36, n);
    ASSERT_NE(out, nullptr);
    std::memcpy(out, v.data(), size_t(n) * sizeof(SRecorderVertex));
}

// Coverage exact (the background colour only where the other has it too),
// colours within `tolerance` per channel: the recorder moves vertices by
// matrix where the reference moved them by hand, so interpolated colours may
// round the other way.
void ExpectSameWithin(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int32_t tolerance,
                      const char* name)
{
    ASSERT_EQ(actual.size(), expected.size());
    int32_t mismatches = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Coverage is judged before the tolerance: 0 against 0x000001 differs by only 1 but is
        // still a mismatch, because one side was drawn and the other was not.
        bool same = (actual[i] == 0) == (expected[i] == 0);
        for (int32_t shift = 0; shift < 24; shift += 8)
            same = same && std::abs(int32_t((actual[i] >> shift) & 0xFF) - int32_t((expected[i] >> shift) & 0xFF)) <=
                               tolerance;
        // The first five mismatches are described and the rest only counted, so a wholly wrong
        // picture does not flood the output.
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << name << ": pixel " << i % kSide << "," << i / kSide << " " << std::hex << actual[i]
                          << " against " << expected[i];
    }
    EXPECT_EQ(mismatches, 0) << name;
}

TEST_F(GraphicsRecorderGLTest, RecordedModelReadsBackAsThroughTheBatch)
{
    constexpr float kShift = 0.25f;
    // The reference: the model shifted by hand, drawn through the batch.
    const SModel shifted = MakeModel(kShift);
    ClearScreen();
    ThroughBatch(BATCH_KIND_TRIANGLESTRIP, shifted.strip, 5);
    ThroughBatch(BATCH_KIND_TRIANGLEFAN, shifted.fan, 4);
    ThroughBatch(BATCH_KIND_TRIANGLELIST, shifted.list, 3);
    // Two of the three line vertices are passed, which gives the single line that the recorder is
    // expected to draw.
    ThroughBatch(BATCH_KIND_LINELIST, shifted.lines, 2);
    const std::vector<uint32_t> expected = ReadBack();
    // The odd third line vertex is not drawn: the reference has one line.
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0xFFFF00u), 0);

    // Both drawing paths are held to the same reference. The flag is set before the recorder is
    // made and stays unchanged until its picture has been read back.
    for (bool bufferObjects : {true, false}) {
        Graphics_Capabilities.bufferObjects = bufferObjects;
        RecorderPtr r = MakeRecorder();
        // Recorded without the shift, which is given to Draw instead, so the vertices are moved by
        // the world matrix and not by hand.
        Record(r.get(), MakeModel(0.0f));
        ClearScreen();
        GraphicsRecorder_Draw(r.get(), kShift, 0.0f, 0.0f);
        EXPECT_EQ(r->bufferObjectCount, bufferObjects ? 1 : 0);
        EXPECT_TRUE(GraphicsRecorder_Validate(r.get()));
        const std::vector<uint32_t> actual = ReadBack();
        ExpectSameWithin(actual, expected, 2, bufferObjects ? "buffer objects" : "from memory");
        // The world matrix and texture repeat are back as they were.
        float world[16], identity[16];
        Graphics_GetMatrix(MATRIX_WORLD, world);
        Matrix_BuildIdentity(identity);
        // Compared byte for byte, so the matrix has to be put back itself; undoing the shift by
        // arithmetic could leave a rounding error.
        EXPECT_EQ(std::memcmp(world, identity, sizeof world), 0);
        EXPECT_EQ(CRenderStateManager::GetSamplerState(0, 2), 1u);
        EXPECT_EQ(CRenderStateManager::GetSamplerState(7, 3), 1u);
    }
}

TEST_F(GraphicsRecorderGLTest, RecolourRebuildsTheBufferObjects)
{
    // Bit 0 is clear, so vertices with this colour follow a recolour. With the alpha masked off it
    // reads back as 0x0000FE.
    constexpr uint32_t kTag = 0xFF0000FEu;
    RecorderPtr r = MakeRecorder(kTag);
    // The strip spans clip space from -1 to 1 both ways, so it covers the whole window and any
    // pixel would do for the check.
    const SRecorderVertex quad[4] = {V(-1, -1, kTag), V(-1, 1, kTag), V(1, -1, kTag), V(1, 1, kTag)};
    GraphicsRecorder_AddPrimitive(r.get(), BATCH_KIND_TRIANGLESTRIP, 4, quad);
    ClearScreen();
    GraphicsRecorder_Draw(r.get(), 0, 0, 0);
    EXPECT_EQ(ReadBack()[0], 0x0000FEu);
    GraphicsRecorder_Recolour(r.get(), 0xFF00FF00u);
    // The buffer object made by the first draw holds the old colours. Recolouring has to drop it,
    // so that the next draw builds another from the changed vertices.
    EXPECT_EQ(r->bufferObjectCount, 0);
    // The screen is not cleared in between. If this draw did nothing or used old data, the pixel
    // would still hold 0x0000FE.
    GraphicsRecorder_Draw(r.get(), 0, 0, 0);
    EXPECT_EQ(ReadBack()[0], 0x00FF00u);
}

}  // namespace
