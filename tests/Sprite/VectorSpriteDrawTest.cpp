// Vector shapes drawn on a real Mesa context: the batch's vertex words with
// and without anti-aliasing, the fringe colours and scale, the mesh limit,
// solid, gradient and bitmap fills and a clip mask read back against numpy,
// the render states put back, and collision_shape against a float32
// barycentric model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/RenderStateManager.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"
#include "support/ConsoleGuard.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;

std::string RunWriter(const std::string& body, const std::string& input)
{
    const std::string script = std::string("import sys, json\nsys.path.insert(0, '") + TEST_SOURCE_DIR +
                               "/Sprite')\nimport vector_writer as vw\nimport numpy as np\n" + body;
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    return out;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct SVectorSprite {
    std::vector<uint8_t> bytes;
    CSprite sprite;
    explicit SVectorSprite(const std::string& json)
        : bytes(FromHex(RunWriter("print(vw.record(json.load(open(sys.argv[1]))).hex())\n", json)))
    {
        CDataImage image(bytes.data(), uint32_t(bytes.size()));
        sprite.kind = kSpriteKindVector;
        EXPECT_TRUE(sprite.LoadVectorData(image, 0, 0, 0));
    }
};

const char* const kSolidSquare = R"({"version": 6, "items": [{"shape": {"id": 3, "subshapes": [{"fills": [{"type": 1, "colour": 4278190335}],
  "meshes": [{"fill": [[0,0],[400,0],[400,400],[0,400]], "triangles": [[0,1,2],[0,2,3]],
  "fringe_edges": [[0,1],[1,2],[2,3],[3,0]], "fringe_offsets": [[-1,-1],[1,-1],[1,1],[-1,1]], "fill_style": 0}]}]}}],
  "frames": [{"objects": [{"index": 0, "depth": 1}]}], "bounds": [0, 400, 0, 400]})";

class VectorDraw : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        Vector_Reset();
        Batch_Flush();
        glClearColor(0, 0, 0, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    void TearDown() override
    {
        Batch_Reset();
        Vector_Reset();
    }

    // The batch's vertices now, as 32-bit words.
    static std::vector<uint32_t> Words()
    {
        const SVertexBatch& b = Batch_GetState();
        std::vector<uint32_t> words(size_t(b.count) * size_t(b.stride) / 4);
        std::memcpy(words.data(), Batch_GetStorage(), words.size() * 4);
        return words;
    }

    CConsoleStateGuard m_consoles;
    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
};

float AsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

}  // namespace

// Without anti-aliasing only the two triangles; with it four fringe edges
// of six vertices first, the inner ones at alpha 254 ((255 x 255) >> 8),
// the outer ones at 0, pushed out by s x the offset.
TEST_F(VectorDraw, FringeEdgesInTheBatch)
{
    SVectorSprite square(kSolidSquare);
    square.sprite.DrawVector(0, 0xFFFFFF, 0, 0, 10, 10, 1, 1, 0, 1);
    EXPECT_EQ(Batch_GetState().count, 6);
    EXPECT_EQ(Batch_GetState().stride, 16);
    Batch_Reset();

    Vector_SetAntiAlias(true);
    square.sprite.DrawVector(0, 0xFFFFFF, 0, 0, 10, 10, 1, 1, 0, 1);
    ASSERT_EQ(Batch_GetState().count, 30);
    const std::vector<uint32_t> w = Words();
    auto alpha = [&](int32_t v) { return w[4 * v + 3] >> 24; };
    for (int32_t v : {0, 1, 4}) EXPECT_EQ(alpha(v), 254u) << v;
    for (int32_t v : {2, 3, 5}) EXPECT_EQ(alpha(v), 0u) << v;
    for (int32_t v = 24; v < 30; ++v) EXPECT_EQ(alpha(v), 254u);
    EXPECT_EQ(w[3] & 0xFFFFFF, 0x0000FEu);  // (255 x 255) >> 8 red
    EXPECT_EQ(w[4 * 2 + 3] & 0xFFFFFF, 0x0000FEu);
    // Vertex 0 at (10, 10); its outer twin pushed out up and left.
    EXPECT_EQ(AsFloat(w[0]), 10.0f);
    EXPECT_LT(AsFloat(w[4 * 2]), 10.0f);
    EXPECT_LT(AsFloat(w[4 * 2 + 1]), 10.0f);
    Batch_Reset();

    // Version 4 data has no fringe: the same six vertices as without.
    SVectorSprite v4(std::string(kSolidSquare).replace(std::string(kSolidSquare).find("\"version\": 6"), 12,
                                                         "\"version\": 4"));
    v4.sprite.DrawVector(0, 0xFFFFFF, 0, 0, 10, 10, 1, 1, 0, 1);
    EXPECT_EQ(Batch_GetState().count, 6);
}

// One twip to four screen pixels at level 1 gives s = 0.25.
TEST_F(VectorDraw, FringeScaleFollowsTheTransform)
{
    float t[16] = {};
    t[0] = t[5] = 4.0f;
    t[10] = t[15] = 1.0f;
    EXPECT_FLOAT_EQ(Vec_FringeScale(t, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(Vec_FringeScale(t, 0.5f), 0.125f);
    t[5] = 1.0f;
    EXPECT_FLOAT_EQ(Vec_FringeScale(t, 1.0f), 0.25f);
}

// A mesh of 65,537 fill vertices writes one message and nothing; the mesh
// after it still draws.
TEST_F(VectorDraw, OversizedMeshIsSkippedWithOneMessage)
{
    const std::string json = RunWriter(R"(
big = {'fill': [(i % 400, i // 400) for i in range(65537)], 'triangles': [(0, 1, 2)], 'fill_style': 0}
small = {'fill': [(0, 0), (400, 0), (0, 400)], 'triangles': [(0, 1, 2)], 'fill_style': 0}
layout = {'items': [{'shape': {'id': 1, 'subshapes': [{'fills': [{'type': 1, 'colour': 0xFF00FF00}], 'meshes': [big, small]}]}}],
        'frames': [{'objects': [{'index': 0}]}]}
print(json.dumps(layout))
)", "");
    SVectorSprite sprite(json);
    CRecordingConsole errors;
    ErrorConsole = &errors;
    sprite.sprite.DrawVector(0, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(errors.text, "vector subshape has too many verts!!\n");
    EXPECT_EQ(Batch_GetState().count, 3);
}

// Solid, linear-gradient and bitmap fills side by side, nearest sampling,
// against numpy; the saved render and sampler states come back.
TEST_F(VectorDraw, FillsReadBackAsTheModel)
{
    const char* model = R"(
W, H = 64, 32
bitmap = [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 0, 255)]
sq = lambda x0: {'fill': [(x0, 0), (x0 + 400, 0), (x0 + 400, 400), (x0, 400)], 'triangles': [(0, 1, 2), (0, 2, 3)]}
g = 32768 / 400
layout = {'version': 7, 'items': [
    {'bitmap': {'id': 9, 'kind': 6, 'width': 2, 'height': 2, 'pixels': bitmap}},
    {'shape': {'id': 1, 'subshapes': [{'fills': [
        {'type': 1, 'colour': 0xFF204080},
        {'type': 2, 'kind': 0, 'stops': [(0, 0xFF0000FF), (255, 0xFFFF0000)], 'matrix': [g, 0, -16384 - 400 * g, 0, g, -16384]},
        {'type': 3, 'fill_kind': 1, 'bitmap': 9, 'matrix': [2 / 400, 0, -1600 / 400, 0, 2 / 400, 0]}],
        'meshes': [dict(sq(0), fill_style=0), dict(sq(400), fill_style=1), dict(sq(800), fill_style=2)]}]}}],
    'frames': [{'objects': [{'index': 1}]}]}
print(vw.record(layout).hex())
def sample(r):
    e = (r * 256) // 255
    return [((a * (256 - e)) >> 8) + ((b * e) >> 8) for a, b in zip((255, 0, 0), (0, 0, 255))]
img = np.zeros((H, W, 3), np.uint8)
img[0:20, 0:20] = (0x80, 0x40, 0x20)
for px in range(20):
    img[0:20, 20 + px] = sample(int(((px + 0.5) / 20) * 256))
for y in range(20):
    for x in range(20):
        img[y, 40 + x] = bitmap[(y // 10) * 2 + x // 10][:3]
print(img.tobytes().hex())
)";
    const std::string out = RunWriter(model, "");
    const size_t split = out.find('\n');
    SVectorSprite sprite("{}");
    {
        std::vector<uint8_t> bytes = FromHex(out.substr(0, split));
        CDataImage image(bytes.data(), uint32_t(bytes.size()));
        sprite.sprite.Clear();
        sprite.sprite.kind = kSpriteKindVector;
        ASSERT_TRUE(sprite.sprite.LoadVectorData(image, 0, 0, 0));
    }
    const int32_t states[] = {30, 25, 29, 28, 24, 4};
    uint32_t before[6];
    for (int32_t i = 0; i < 6; ++i) before[i] = CRenderStateManager::GetRenderState(states[i]);
    const uint32_t samplerU = CRenderStateManager::GetSamplerState(0, 2);
    sprite.sprite.DrawVector(0, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(CRenderStateManager::GetRenderState(states[i]), before[i]) << states[i];
    EXPECT_EQ(CRenderStateManager::GetSamplerState(0, 2), samplerU);
    Batch_Flush();
    const std::vector<uint8_t> expected = FromHex(out.substr(split + 1));
    const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);
    ASSERT_EQ(got.size(), expected.size());
    int32_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) wrong += std::abs(int32_t(got[i]) - int32_t(expected[i])) > 1;
    EXPECT_EQ(wrong, 0);
}

// A mask of clip depth 5 limits the objects of depths 2 to 5 to its
// pixels and is gone before the object of depth 6.
TEST_F(VectorDraw, ClipMaskLimitsDepthsTwoToFive)
{
    SVectorSprite sprite(R"({"items": [{"shape": {"id": 1, "subshapes": [{"fills": [{"type": 1, "colour": 4278190335}],
      "meshes": [{"fill": [[0,0],[200,0],[200,200],[0,200]], "triangles": [[0,1,2],[0,2,3]], "fill_style": 0}]}]}},
      {"shape": {"id": 2, "subshapes": [{"fills": [{"type": 1, "colour": 4294901760}],
      "meshes": [{"fill": [[0,0],[400,0],[400,400],[0,400]], "triangles": [[0,1,2],[0,2,3]], "fill_style": 0}]}]}}],
      "frames": [{"objects": [{"index": 0, "depth": 1, "clip": 5}, {"index": 1, "depth": 3},
                              {"index": 1, "depth": 6, "matrix": [1, 0, 400, 0, 1, 0]}]}]})");
    sprite.sprite.DrawVector(0, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
    Batch_Flush();
    const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);
    auto at = [&](int32_t x, int32_t y) { return got[size_t(y * kWidth + x) * 3 + 2]; };
    EXPECT_EQ(at(5, 5), 254);    // depth 3 inside the mask ((255 x 255) >> 8)
    EXPECT_EQ(at(15, 5), 0);     // depth 3 outside it
    EXPECT_EQ(at(15, 15), 0);
    EXPECT_EQ(at(25, 15), 254);  // depth 6, unclipped
    EXPECT_EQ(got[0], 0);        // the mask draws no colour
}

// collision_shape's test: float32 barycentric containment of seeded points
// against numpy; edge P0P1 and P0P2 inside, P1P2 outside, degenerate none.
TEST_F(VectorDraw, ShapeCollisionMatchesTheBarycentricModel)
{
    SVectorSprite sprite(R"({"items": [{"shape": {"id": 4, "subshapes": [{"fills": [{"type": 1, "colour": 1}],
      "meshes": [{"fill": [[0,0],[200,0],[0,200],[300,300],[300,300],[400,400]], "triangles": [[0,1,2],[3,4,5]], "fill_style": 0}]}]}}]})");
    CSprite& s = sprite.sprite;
    // T: 200 twips at scale 1 are 10 pixels; placed at (5, 7).
    EXPECT_TRUE(s.ShapeCollision(4, 5, 7, 0, 1, 1, 10, 7));   // on P0P1
    EXPECT_TRUE(s.ShapeCollision(4, 5, 7, 0, 1, 1, 5, 12));   // on P0P2
    EXPECT_FALSE(s.ShapeCollision(4, 5, 7, 0, 1, 1, 10, 12)); // on P1P2
    EXPECT_FALSE(s.ShapeCollision(4, 5, 7, 0, 1, 1, 22, 24)); // the degenerate one
    EXPECT_FALSE(s.ShapeCollision(99, 5, 7, 0, 1, 1, 6, 8));  // no such shape

    std::string points, answers;
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        const float px = float(seed >> 16 & 0x3FF) / 1024.0f * 30.0f - 5.0f;
        seed = seed * 1103515245u + 12345u;
        const float py = float(seed >> 16 & 0x3FF) / 1024.0f * 30.0f - 5.0f;
        char line[64];
        snprintf(line, sizeof line, "%.9g %.9g\n", double(px), double(py));
        points += line;
        answers += s.ShapeCollision(4, 3, 4, 0, 1.5f, 2.0f, px, py) ? '1' : '0';
    }
    const std::string out = RunWriter(R"(
f = np.float32
a, d = f(1.5) * f(0.05), f(2.0) * f(0.05)
tri = [(f(0), f(0)), (f(200), f(0)), (f(0), f(200))]
P = [(a * x + f(3), d * y + f(4)) for x, y in tri]
res = ''
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    qx, qy = (f(v) for v in line.split())
    e0 = (P[2][0] - P[0][0], P[2][1] - P[0][1]); e1 = (P[1][0] - P[0][0], P[1][1] - P[0][1]); q = (qx - P[0][0], qy - P[0][1])
    d00 = e0[0] * e0[0] + e0[1] * e0[1]; d01 = e0[0] * e1[0] + e0[1] * e1[1]; d11 = e1[0] * e1[0] + e1[1] * e1[1]
    d0q = e0[0] * q[0] + e0[1] * q[1]; d1q = e1[0] * q[0] + e1[1] * q[1]
    den = d00 * d11 - d01 * d01
    u = (d11 * d0q - d01 * d1q) / den; v = (d00 * d1q - d01 * d0q) / den
    res += '1' if u >= 0 and v >= 0 and u + v < 1 else '0'
print(res)
)", points);
    EXPECT_EQ(answers + "\n", out);
}

// draw_shape's bracket: -1 saves the six states, a mask shape changes
// them, -2 takes the mask out and puts them back.
TEST_F(VectorDraw, ShapeBracketRestoresTheStates)
{
    SVectorSprite sprite(kSolidSquare);
    const int32_t states[] = {30, 25, 29, 28, 24, 4};
    uint32_t before[6];
    for (int32_t i = 0; i < 6; ++i) before[i] = CRenderStateManager::GetRenderState(states[i]);
    CSprite& s = sprite.sprite;
    s.DrawShapeById(-1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1);
    s.DrawShapeById(3, 1, 5, 0xFFFFFF, 0, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(Vector_MaskStackCount(), 1);
    EXPECT_EQ(CRenderStateManager::GetRenderState(25), 1u);
    EXPECT_EQ(CRenderStateManager::GetRenderState(29), 3u);
    s.DrawShapeById(3, 3, 0, 0xFF0000, 0, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(Vector_MaskStackCount(), 1);
    s.DrawShapeById(3, 6, 0, 0xFF0000, 0, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(Vector_MaskStackCount(), 0);
    s.DrawShapeById(-2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(CRenderStateManager::GetRenderState(states[i]), before[i]) << states[i];
}

// The ramp textures as uploaded (glGetTexImage) against numpy's reading of
// the sampling rule: a linear ramp over stops that start above 0, repeat a
// ratio and end below 255, and a radial one whose corners lie past ratio
// 255 and take the last stop.
TEST_F(VectorDraw, RampTexturesMatchTheSamplingModel)
{
    const std::string linear = "[[10, 4278190335], [100, 2147548928], [100, 4294901760], [200, 4282400832]]";
    const std::string radial = "[[0, 4278190335], [128, 4278255360], [255, 4294901760]]";
    SVectorSprite sprite(R"({"items": [{"shape": {"id": 1, "subshapes": [{"fills": [{"type": 2, "kind": 0, "stops": )" +
                         linear + R"(}, {"type": 2, "kind": 1, "stops": )" + radial + "}]}]}}]}");
    const Vec_SubShape& sub = sprite.sprite.vectorDictionary[0]->subshapes[0];
    std::string got;
    for (int32_t i = 0; i < 2; ++i) {
        const Vec_FillStyle& fill = sub.fillStyles[i];
        ASSERT_TRUE(Texture_Exists(fill.rampTexture)) << i;
        GLTexture* texture = fill.rampGL;
        ASSERT_NE(texture, nullptr);
        GLTexture_EnsureUploaded(texture, true, kMipUseOff);
        std::vector<uint8_t> texels(size_t(texture->width) * size_t(texture->height) * 4);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture->glTexture));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        char digits[3];
        for (uint8_t byte : texels) {
            snprintf(digits, sizeof digits, "%02x", byte);
            got += digits;
        }
        got += "\n";
    }
    const std::string expected = RunWriter(R"(
stops = json.load(open(sys.argv[1]))
def sample(st, r):
    r = min(max(r, 0), 255)
    if r < st[0][0]: return st[0][1]
    i = next((k for k in range(1, len(st)) if st[k][0] >= r), None)
    if i is None: return st[-1][1]
    (r0, c0), (r1, c1) = st[i - 1], st[i]
    e = 0 if r1 == r0 else ((r - r0) * 256) // (r1 - r0)
    return sum((((c0 >> s & 255) * (256 - e) >> 8) + ((c1 >> s & 255) * e >> 8)) << s for s in (0, 8, 16, 24))
def words(ws): return np.array(ws, '<u4').tobytes().hex()
print(words([sample(stops[0], i) for i in range(256)]))
y, x = np.mgrid[0:64, 0:64]
d = np.sqrt(((x - 31) ** 2 + (y - 31) ** 2).astype(np.float32)) * np.float32(8.225806)
ratios = d.astype(np.int32)
assert ratios[0, 0] > 255 and ratios[63, 63] > 255
print(words([sample(stops[1], int(r)) for r in ratios.ravel()]))
)",
                                           "[" + linear + ", " + radial + "]");
    EXPECT_EQ(got, expected);
    // The corner texel is the last stop's blue.
    EXPECT_EQ(got.substr(got.find('\n') + 1, 8), "0000ffff");
}

// A 20-pixel square tiled over a 64 x 32 area from (7, 3): ceil(64 / 20) + 1
// columns from -13 and ceil(32 / 20) + 1 rows from -17, each tile one
// DrawVector of six vertices; one row when only x tiles; nothing for a
// tile under one pixel or an area no count can cover.
TEST_F(VectorDraw, TiledVectorCoversTheArea)
{
    SVectorSprite square(kSolidSquare);
    ASSERT_EQ(square.sprite.width, 20);
    const struct {
        bool horizontal, vertical;
        float scale, areaWidth;
        int32_t tiles;
        float firstX, firstY;
    } cases[] = {
        {true, true, 1.0f, 64.0f, 15, -13.0f, -17.0f},
        {true, false, 1.0f, 64.0f, 5, -13.0f, 3.0f},
        {false, false, 1.0f, 64.0f, 1, 7.0f, 3.0f},
        {true, true, 0.04f, 64.0f, 0, 0.0f, 0.0f},
        {true, true, 0.0f, 64.0f, 0, 0.0f, 0.0f},
        {true, false, 1.0f, std::numeric_limits<float>::infinity(), 0, 0.0f, 0.0f},
        {true, false, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horizontal << c.vertical << " " << c.scale << " " << c.areaWidth);
        Batch_Reset();
        square.sprite.DrawTiledVector(0, c.horizontal, c.vertical, 0xFFFFFF, 7, 3, c.scale, c.scale, 0, 0, c.areaWidth,
                                      32, 1);
        ASSERT_EQ(Batch_GetState().count, 6 * c.tiles);
        if (c.tiles == 0) continue;
        const std::vector<uint32_t> w = Words();
        EXPECT_EQ(AsFloat(w[0]), c.firstX);
        EXPECT_EQ(AsFloat(w[1]), c.firstY);
        const size_t last = w.size() - 4 * 6;
        EXPECT_EQ(AsFloat(w[last]), c.firstX + 20.0f * float(c.horizontal ? 4 : 0));
    }
}
