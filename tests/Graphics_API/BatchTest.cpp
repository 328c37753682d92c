// The vertex batch: strip joins in storage and on screen, what forces a
// flush (counted by the per-frame draw statistic), the invariants after
// random reservation sequences, and reservations that cannot fit.
#include "Graphics_API/Graphics_Batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Graphics_API/VertexFormat.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kStateDepthTest = 1;
constexpr int32_t kStateBlend = 12;

struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SVertex24) == 24);

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

SVertex24* Reserve24(int32_t kind, GLTexture* texture, int32_t n)
{
    return reinterpret_cast<SVertex24*>(Batch_AllocVertices(kind, texture, 24, n));
}

// Writes n zeroed 24-byte vertices: every reserved byte is written, and
// the triangles are empty.
void ReserveBlank(int32_t kind, GLTexture* texture, int32_t n)
{
    uint8_t* out = Batch_AllocVertices(kind, texture, 24, n);
    ASSERT_NE(out, nullptr);
    std::memset(out, 0, size_t(n) * 24);
}

// A strip of a quad over x0..x1 spanning the full height, in one colour;
// `extra` more vertices repeat the last corner (an odd-sized strip).
void StripQuad(float x0, float x1, uint32_t colour, int32_t extra)
{
    SVertex24* v = Reserve24(BATCH_KIND_TRIANGLESTRIP, nullptr, 4 + extra);
    ASSERT_NE(v, nullptr);
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    for (int32_t i = 0; i < 4 + extra; ++i) v[i] = SVertex24{xs[i < 4 ? i : 3], ys[i < 4 ? i : 3], 0, colour, 0, 0};
}

// The batch on a context with the device up, blending off and identity
// matrices, so vertex positions are clip coordinates.
class BatchGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        Test_StartDrawing();
        Batch_ClearDrawCount();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The window may have no alpha bits, and then reads alpha back as 1.
        m_clear = Pixel(16, 4);
    }
    void TearDown() override
    {
        Batch_Reset();
        Textures_Reset();
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        uint32_t rgba = 0;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
        return rgba;
    }

    CTestGLContext m_gl{32, 8};
    uint32_t m_clear = 0;
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

const SVertex24& VertexAt(int32_t index)
{
    return reinterpret_cast<const SVertex24*>(Batch_GetStorage())[index];
}

// ------------------------------------------------------------ strip joins ---

TEST_F(BatchGLTest, StripsOfFourJoinIntoOneDrawOfTen)
{
    StripQuad(-1.0f, -0.5f, kRed, 0);
    StripQuad(0.5f, 1.0f, kGreen, 0);
    EXPECT_EQ(Batch_GetState().count, 10);
    EXPECT_EQ(Batch_GetState().joinIndex, 4);
    EXPECT_TRUE(Batch_Validate());
    Batch_Flush();
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    // Slot 4 repeats vertex 3 (the last of the first strip), slot 5 the
    // first of the second strip, vertex 6.
    EXPECT_EQ(std::memcmp(&VertexAt(4), &VertexAt(3), 24), 0);
    EXPECT_EQ(std::memcmp(&VertexAt(5), &VertexAt(6), 24), 0);
    EXPECT_EQ(VertexAt(6).x, 0.5f);
    // Both quads drawn, and the degenerate join covers nothing between.
    EXPECT_EQ(Pixel(2, 4), kRed);
    EXPECT_EQ(Pixel(16, 4), m_clear);
    EXPECT_EQ(Pixel(29, 4), kGreen);
}

TEST_F(BatchGLTest, StripAfterAnOddCountStartsAtAnEvenIndex)
{
    StripQuad(-1.0f, -0.5f, kRed, 1);
    StripQuad(0.5f, 1.0f, kGreen, 0);
    EXPECT_EQ(Batch_GetState().count, 12);
    EXPECT_EQ(Batch_GetState().joinIndex, 5);
    Batch_Flush();
    EXPECT_EQ(std::memcmp(&VertexAt(5), &VertexAt(4), 24), 0);
    EXPECT_EQ(std::memcmp(&VertexAt(6), &VertexAt(8), 24), 0);
    EXPECT_EQ(std::memcmp(&VertexAt(7), &VertexAt(8), 24), 0);
    EXPECT_EQ(VertexAt(8).x, 0.5f);
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    EXPECT_EQ(Pixel(2, 4), kRed);
    EXPECT_EQ(Pixel(16, 4), m_clear);
    EXPECT_EQ(Pixel(29, 4), kGreen);
}

// ------------------------------------------------------ what flushes ---

struct SFlushCase {
    const char* name;
    void (*run)();
    int32_t draws;
};

const SFlushCase kFlushCases[] = {
    {"16381 vertices fit one draw", [] { ReserveBlank(4, nullptr, 16375); ReserveBlank(4, nullptr, 6); }, 1},
    {"16382 flush first", [] { ReserveBlank(4, nullptr, 16375); ReserveBlank(4, nullptr, 7); }, 2},
    {"line strips are never joined", [] { ReserveBlank(3, nullptr, 4); ReserveBlank(3, nullptr, 4); }, 2},
    {"fans are never joined", [] { ReserveBlank(6, nullptr, 4); ReserveBlank(6, nullptr, 4); }, 2},
    {"same kind, texture and layout join", [] { ReserveBlank(4, nullptr, 6); ReserveBlank(4, nullptr, 6); }, 1},
    {"a kind change splits", [] { ReserveBlank(4, nullptr, 6); ReserveBlank(2, nullptr, 6); }, 2},
    {"a render-state change splits",
     [] {
         ReserveBlank(4, nullptr, 6);
         CRenderStateManager::SetRenderState(kStateDepthTest, 1);
         ReserveBlank(4, nullptr, 6);
     },
     2},
    {"a request equal to the sent value does not split",
     [] {
         ReserveBlank(4, nullptr, 6);
         CRenderStateManager::SetRenderState(kStateBlend, 0);
         ReserveBlank(4, nullptr, 6);
     },
     1},
};

TEST_F(BatchGLTest, FlushTable)
{
    for (const SFlushCase& c : kFlushCases) {
        Batch_ClearDrawCount();
        c.run();
        EXPECT_TRUE(Batch_Validate()) << c.name;
        Batch_Flush();
        EXPECT_EQ(Batch_GetDrawCount(), c.draws) << c.name;
        CRenderStateManager::SetRenderState(kStateDepthTest, 0);
        Batch_Flush();
    }
}

TEST_F(BatchGLTest, EmptyFlushStillSendsDirtyState)
{
    CRenderStateManager::SetRenderState(kStateBlend, 1);
    ASSERT_FALSE(glIsEnabled(GL_BLEND));
    Batch_Flush();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    EXPECT_EQ(Batch_GetDrawCount(), 0);
}

TEST_F(BatchGLTest, UnknownKindDrawsTriangles)
{
    SVertex24* v = Reserve24(99, nullptr, 3);
    ASSERT_NE(v, nullptr);
    v[0] = SVertex24{-1, -1, 0, kGreen, 0, 0};
    v[1] = SVertex24{3, -1, 0, kGreen, 0, 0};
    v[2] = SVertex24{-1, 3, 0, kGreen, 0, 0};
    Batch_Flush();
    // As points only three corner pixels could change; the middle of the
    // window is inside the triangle.
    EXPECT_EQ(Pixel(16, 4), kGreen);
    EXPECT_EQ(Pixel(30, 6), kGreen);
}

// Every built-in layout hands all four bytes of its colour word to the
// program: blended over the clear colour, a triangle whose alpha byte is
// 0 leaves the window as it was, and one whose alpha is 255 covers it.
TEST_F(BatchGLTest, EveryBuiltinLayoutCarriesTheColoursAlpha)
{
    CRenderStateManager::SetRenderState(kStateBlend, 1);
    Batch_Flush();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
    for (int32_t layout : {16, 24, 36}) {
        for (uint32_t alpha : {0u, 255u}) {
            glClear(GL_COLOR_BUFFER_BIT);
            const uint32_t colour = (kGreen & 0xFFFFFFu) | alpha << 24;
            uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, layout, 3);
            ASSERT_NE(out, nullptr);
            std::memset(out, 0, size_t(3 * layout));
            const size_t colourAt = layout == 36 ? 24 : 12;
            for (int32_t i = 0; i < 3; ++i) {
                uint8_t* v = out + i * layout;
                std::memcpy(v, corners[i], 8);
                std::memcpy(v + colourAt, &colour, 4);
            }
            Batch_Flush();
            EXPECT_EQ(Pixel(16, 4), alpha == 0 ? m_clear : kGreen) << "layout " << layout << " alpha " << alpha;
        }
    }
    CRenderStateManager::SetRenderState(kStateBlend, 0);
    Batch_Flush();
}

// Quads of 6 vertices each, like sprites: 2,730 fit one draw.
TEST_F(BatchGLTest, SameTextureQuadsTakeOneDrawPer2730)
{
    GLTexture* a = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    GLTexture* b = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    struct SCase {
        int32_t quads;
        int32_t textureChanges;
        int32_t draws;
    };
    const SCase cases[] = {{1, 0, 1}, {2730, 0, 1}, {2731, 0, 2}, {10000, 0, 4}, {50000, 0, 19}, {200, 1, 2},
                           {6000, 1, 4}, {300, 2, 3}};
    for (const SCase& c : cases) {
        Batch_ClearDrawCount();
        const int32_t run = c.quads / (c.textureChanges + 1);
        for (int32_t q = 0; q < c.quads; ++q) ReserveBlank(4, (q / run) % 2 != 0 ? b : a, 6);
        Batch_Flush();
        EXPECT_EQ(Batch_GetDrawCount(), c.draws) << c.quads << " quads, " << c.textureChanges << " changes";
    }
}

// A texture freed while its quads wait in the batch: the quads are drawn
// with it first, and the batch keeps no address of the freed record, which
// the next flush would bind. Freeing another texture leaves the batch be.
TEST_F(BatchGLTest, FreeingTheBatchTextureDrawsItsQuadsFirst)
{
    GLTexture* green = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    GLTexture* other = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    std::fill(green->pixels, green->pixels + 16, kGreen);
    SVertex24* v = reinterpret_cast<SVertex24*>(Batch_AllocTexturedQuad(green));
    ASSERT_NE(v, nullptr);
    const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int32_t i = 0; i < 6; ++i)
        v[i] = SVertex24{corners[i][0], corners[i][1], 0, 0xFFFFFFFFu, (corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2};

    GLTexture_Free(other);
    EXPECT_EQ(Batch_GetState().texture, green) << "another texture's free leaves the batch as it is";
    EXPECT_EQ(Batch_GetState().count, 6);
    EXPECT_EQ(Batch_GetDrawCount(), 0);

    GLTexture_Free(green);
    EXPECT_EQ(Batch_GetState().kind, BATCH_KIND_NONE);
    EXPECT_EQ(Batch_GetState().texture, nullptr);
    EXPECT_EQ(Batch_GetState().quadTexture, kBatchNoQuads);
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    EXPECT_EQ(Pixel(16, 4), kGreen);
    Batch_Flush();
    EXPECT_EQ(Batch_GetDrawCount(), 1);
}

// -------------------------------------------------------- invariants ---

// Without a context nothing is drawn, but reserving, joining and flushing
// keep their bookkeeping.
TEST(BatchTest, ValidAfterRandomReservations)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    DebugConsole = &log;
    VertexFormat_Begin();
    for (int32_t i = 0; i < 4; ++i) VertexFormat_AddElement(VERTEX_TYPE_FLOAT4, VERTEX_USAGE_TEXCOORD);
    const int32_t wide = VertexFormat_End();
    GLTexture textures[2] = {};
    const int32_t layouts[] = {16, 24, 36, wide};
    const int32_t kinds[] = {1, 2, 3, 4, 5, 5, 5, 6, 99};
    std::mt19937 random(20240611);
    for (int32_t step = 0; step < 20000; ++step) {
        const uint32_t action = random() % 100;
        if (action < 3) {
            Batch_Flush();
        } else if (action < 8) {
            Batch_ReturnVertices(int32_t(random() % 40));
        } else {
            const int32_t layout = layouts[random() % 4];
            const int32_t n = action < 10 ? int32_t(random() % 12000) : int32_t(random() % 300);
            GLTexture* texture = random() % 8 == 0 ? &textures[random() % 2] : nullptr;
            uint8_t* out = Batch_AllocVertices(kinds[random() % 9], texture, layout, n);
            if (out != nullptr) std::memset(out, 0xA5, size_t(n) * size_t(Batch_StrideOf(layout)));
            else EXPECT_GT(int64_t(n) * Batch_StrideOf(layout), kBatchMaxBytes) << "step " << step;
        }
        ASSERT_TRUE(Batch_Validate()) << "step " << step;
    }
}

// Quads go in place exactly while the batch is a triangle list of layout
// 24 on their texture with room and nothing waiting to be sent: random
// reservations, flushes, render-state and sampler changes (some taken
// back before any flush) and program requests, each followed by an in-place
// try that must agree with that rule and leave a refused batch unchanged.
TEST(BatchTest, InPlaceQuadsOnlyWhileNothingWaits)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    DebugConsole = &log;
    // States are sent (to nowhere) at each flush, as with a context.
    CRenderStateManager::SetApplyRoutines([](int32_t, uint32_t) {}, [](int32_t, int32_t, uint32_t) {});
    Batch_Flush();
    GLTexture textures[2] = {};
    GLTexture* const choices[3] = {nullptr, &textures[0], &textures[1]};
    const int32_t layouts[] = {16, 24, 24, 36};
    const int32_t kinds[] = {4, 4, 4, 5, 1, 99};
    const uint32_t blend = CRenderStateManager::GetRenderState(kStateBlend);
    const uint32_t filter = CRenderStateManager::GetSamplerState(0, 0);
    std::mt19937 random(20261215);
    int32_t inPlace = 0;
    for (int32_t step = 0; step < 20000; ++step) {
        const uint32_t action = random() % 100;
        if (action < 3) {
            Batch_Flush();
        } else if (action < 6) {
            CRenderStateManager::SetRenderState(kStateBlend, random() % 2 == 0 ? blend : blend ^ 1u);
        } else if (action < 8) {
            CRenderStateManager::SetSamplerState(0, 0, random() % 2 == 0 ? filter : filter ^ 1u);
        } else if (action < 10) {
            ShaderManager_RequestProgram(random() % 2 == 0 ? ShaderManager_CurrentProgram() : 0);
        } else if (action < 40) {
            const int32_t layout = layouts[random() % 4];
            const int32_t n = action < 12 ? int32_t(random() % 3000) : 6;
            uint8_t* out = Batch_AllocVertices(kinds[random() % 6], choices[random() % 3], layout, n);
            ASSERT_NE(out, nullptr);
            std::memset(out, 0xA5, size_t(n) * size_t(Batch_StrideOf(layout)));
        }
        ASSERT_TRUE(Batch_Validate()) << "step " << step;
        GLTexture* texture = choices[random() % 3];
        const SVertexBatch before = Batch_GetState();
        SBatchVertex* quad = Batch_TryTexturedQuad(texture);
        if (quad == nullptr) {
            EXPECT_EQ(std::memcmp(&before, &Batch_GetState(), sizeof before), 0) << "step " << step;
            continue;
        }
        ++inPlace;
        EXPECT_TRUE(before.kind == BATCH_KIND_TRIANGLELIST && before.layout == kBatchTexturedLayout &&
                    before.texture == texture && before.count + 6 <= kBatchFlushPoint && Batch_StateSent())
            << "step " << step;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(quad), Batch_GetStorage() + 24 * before.count) << "step " << step;
        EXPECT_EQ(Batch_GetState().count, before.count + 6) << "step " << step;
        std::memset(static_cast<void*>(quad), 0x5A, 6 * sizeof(SBatchVertex));
    }
    EXPECT_GT(inPlace, 1000);
    ShaderManager_RequestProgram(ShaderManager_CurrentProgram());
    CRenderStateManager::SetRenderState(kStateBlend, blend);
    CRenderStateManager::SetSamplerState(0, 0, filter);
    Batch_Flush();
    CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
}

// A 64-byte format runs out of bytes long before it reaches the vertex
// limit: two reservations that each fit must not add up past the storage
// (AddressSanitizer watches the block's end).
TEST(BatchTest, WideFormatStaysInsideTheStorage)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    DebugConsole = &log;
    VertexFormat_Begin();
    for (int32_t i = 0; i < 4; ++i) VertexFormat_AddElement(VERTEX_TYPE_FLOAT4, VERTEX_USAGE_TEXCOORD);
    const int32_t wide = VertexFormat_End();
    ASSERT_EQ(Batch_StrideOf(wide), 64);
    const int32_t most = kBatchMaxBytes / 64;

    for (int32_t n : {5000, 5000, most, 1, most / 2, most / 2, most / 2 + 1}) {
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLESTRIP, nullptr, wide, n);
        ASSERT_NE(out, nullptr) << n;
        std::memset(out, 0x5A, size_t(n) * 64);
        ASSERT_TRUE(Batch_Validate()) << n;
    }
    const SVertexBatch before = Batch_GetState();
    EXPECT_EQ(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, wide, most + 1), nullptr);
    EXPECT_TRUE(log.Holds("do not fit the vertex batch"));
    EXPECT_EQ(std::memcmp(&before, &Batch_GetState(), sizeof before), 0);
}

// The built-in layouts are named by their strides, and any other number
// that is not a format id takes the widest built-in one (36 bytes, what the
// draw points the attributes with); a format id takes its format's size.
TEST(BatchTest, StrideOfEachLayout)
{
    VertexFormat_Begin();
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT4, VERTEX_USAGE_TEXCOORD);
    const int32_t sixteen = VertexFormat_End();
    const int32_t strides[][2] = {{16, 16}, {24, 24}, {36, 36}, {0, 36}, {20, 36}, {sixteen, 16}, {0x1003039, 0}};
    for (const auto& s : strides) EXPECT_EQ(Batch_StrideOf(s[0]), s[1]) << s[0];
}

// A format id that names no format has no stride: the caller would write
// whole vertices past a reservation of single bytes.
TEST(BatchTest, UnknownVertexFormatIsRefused)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    DebugConsole = &log;
    ASSERT_NE(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, 24, 6), nullptr);
    const SVertexBatch before = Batch_GetState();
    EXPECT_EQ(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, 0x1003039, 6), nullptr);
    EXPECT_TRUE(log.Holds("Invalid vertex format: 0x1003039\n")) << log.text;
    EXPECT_EQ(std::memcmp(&before, &Batch_GetState(), sizeof before), 0);
    EXPECT_EQ(Batch_GetDrawCount(), 0);
}

// The invariant check the random sequences above rely on: each state of
// the table breaks one invariant at its edge and is refused, and the state
// just inside that edge is accepted.
TEST(BatchTest, ValidateRefusesEachBrokenInvariantAtItsEdge)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    DebugConsole = &log;
    CRenderStateManager::SetApplyRoutines([](int32_t, uint32_t) {}, [](int32_t, int32_t, uint32_t) {});
    Batch_Flush();
    ASSERT_TRUE(Batch_StateSent());
    GLTexture texture = {};
    const uintptr_t address = reinterpret_cast<uintptr_t>(&texture);
    constexpr int32_t kList = BATCH_KIND_TRIANGLELIST;
    constexpr int32_t kStrip = BATCH_KIND_TRIANGLESTRIP;
    constexpr uintptr_t kNo = kBatchNoQuads;
    struct SCase {
        const char* name;
        SVertexBatch batch;
        bool valid;
    };
    const SCase cases[] = {
        {"the empty batch", {BATCH_KIND_NONE, nullptr, kNo, 0, 0, 0, 0}, true},
        {"empty with a vertex", {BATCH_KIND_NONE, nullptr, kNo, 0, 0, 1, 0}, false},
        {"empty with a join", {BATCH_KIND_NONE, nullptr, kNo, 0, 0, 0, 4}, false},
        {"empty with a texture", {BATCH_KIND_NONE, &texture, kNo, 0, 0, 0, 0}, false},
        {"a stride of one byte", {kList, nullptr, kNo, 24, 1, 6, 0}, true},
        {"no stride", {kList, nullptr, kNo, 24, 0, 6, 0}, false},
        {"no vertices yet", {kList, nullptr, kNo, 24, 24, 0, 0}, true},
        {"a negative count", {kList, nullptr, kNo, 24, 24, -1, 0}, false},
        {"the vertex limit", {kList, nullptr, kNo, 16, 16, kBatchMaxVertices, 0}, true},
        {"past the vertex limit", {kList, nullptr, kNo, 16, 16, kBatchMaxVertices + 1, 0}, false},
        {"the storage's last byte", {kList, nullptr, kNo, 36, 36, kBatchMaxBytes / 36, 0}, true},
        {"past the storage", {kList, nullptr, kNo, 37, 37, kBatchMaxBytes / 36, 0}, false},
        {"a strip with the first vertex after its two slots", {kStrip, nullptr, kNo, 24, 24, 7, 4}, true},
        {"a strip whose two slots reach the count", {kStrip, nullptr, kNo, 24, 24, 6, 4}, false},
        {"a strip with the first vertex after its three slots", {kStrip, nullptr, kNo, 24, 24, 9, 5}, true},
        {"a strip whose three slots reach the count", {kStrip, nullptr, kNo, 24, 24, 8, 5}, false},
        {"a join in a triangle list", {kList, nullptr, kNo, 24, 24, 10, 4}, false},
        {"a negative join", {kStrip, nullptr, kNo, 24, 24, 10, -1}, false},
        {"quads in place", {kList, &texture, address, 24, 24, 12, 0}, true},
        {"quads named for another texture", {kList, nullptr, address, 24, 24, 12, 0}, false},
        {"quads in a strip", {kStrip, &texture, address, 24, 24, 12, 0}, false},
        {"quads of layout 16", {kList, &texture, address, 16, 16, 12, 0}, false},
    };
    for (const SCase& c : cases) {
        Batch_Current = c.batch;
        EXPECT_EQ(Batch_Validate(), c.valid) << c.name;
    }
    Batch_Reset();
    // Quads in place while a render-state change waits are refused.
    const uint32_t blend = CRenderStateManager::GetRenderState(kStateBlend);
    CRenderStateManager::SetRenderState(kStateBlend, blend ^ 1u);
    Batch_Current = cases[18].batch;
    EXPECT_FALSE(Batch_Validate()) << "quads while a change waits";
    Batch_Reset();
    CRenderStateManager::SetRenderState(kStateBlend, blend);
    Batch_Flush();
    CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
}

TEST(BatchTest, ReturnVerticesNeverGoesBelowEmpty)
{
    ASSERT_NE(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, 24, 12), nullptr);
    Batch_ReturnVertices(6);
    EXPECT_EQ(Batch_GetState().count, 6);
    Batch_ReturnVertices(100);
    EXPECT_EQ(Batch_GetState().count, 0);
    Batch_ReturnVertices(-3);
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_TRUE(Batch_Validate());
}

// Giving back vertices of a strip that joined the one before: while some
// of the new strip stays its join stays; once its first vertex goes, its
// join slots go with it and the batch ends at the first strip's end.
TEST(BatchTest, ReturningAJoinedStripsFirstVertexTakesItsJoinToo)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    DebugConsole = &log;
    CRenderStateManager::SetApplyRoutines([](int32_t, uint32_t) {}, [](int32_t, int32_t, uint32_t) {});
    struct SCase {
        int32_t first, second, returned;
        int32_t count, joinIndex;
    };
    const SCase cases[] = {{4, 4, 3, 7, 4}, {4, 4, 4, 4, 0}, {4, 4, 5, 4, 0}, {5, 4, 3, 9, 5}, {5, 4, 4, 5, 0}};
    for (const SCase& c : cases) {
        Batch_Flush();
        ReserveBlank(BATCH_KIND_TRIANGLESTRIP, nullptr, c.first);
        ReserveBlank(BATCH_KIND_TRIANGLESTRIP, nullptr, c.second);
        ASSERT_EQ(Batch_GetState().joinIndex, c.first);
        Batch_ReturnVertices(c.returned);
        EXPECT_EQ(Batch_GetState().count, c.count) << c.first << "+" << c.second << "-" << c.returned;
        EXPECT_EQ(Batch_GetState().joinIndex, c.joinIndex) << c.first << "+" << c.second << "-" << c.returned;
        EXPECT_TRUE(Batch_Validate());
    }
    Batch_Flush();
    CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
}

// -------------------------------------------------------- colour words ---

TEST(BatchColourTest, Helpers)
{
    struct SByte {
        float f;
        uint32_t byte;
    };
    for (const SByte& c : {SByte{0.5f, 127}, SByte{1.0f, 255}, SByte{2.0f, 255}, SByte{-1.0f, 0},
                           SByte{std::nanf(""), 0}, SByte{0.999f, 254}})
        EXPECT_EQ(Colour_ToByte(c.f), c.byte) << c.f;
    EXPECT_EQ(Colour_Pack(0x1AB, 0x2CD, 0x3EF, 0x80), 0x80ABCDEFu);
    EXPECT_EQ(Colour_SetAlpha(0x12345678, 0xFF), 0xFF345678u);
    // 127.5 rounds to the even 128; the alpha byte is dropped.
    EXPECT_EQ(Colour_Lerp(0xFF0000FF, 0x00FF0000, 0.5f), 0x00800080u);
    EXPECT_EQ(Colour_Lerp(0x000010, 0x000020, 0.25f), 0x000014u);
}

}  // namespace
