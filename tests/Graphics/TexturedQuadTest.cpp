// The textured-quad writers as the vertex batch receives them: alpha
// bytes, corner ids, vertex orders, page-entry crop placement and
// clipping, rotation thresholds and both tilings.
#include "Graphics/Graphics_Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "support/DrawingCapture.h"

namespace {

using SVertex = STestQuadVertex;

// Corners of a vertex within the axis-aligned box of its quad: "TL", "TR",
// "BR" or "BL", one letter pair per vertex.
std::string CornerNames(const std::vector<SVertex>& quad)
{
    float minX = quad[0].x, minY = quad[0].y;
    for (const SVertex& v : quad) {
        minX = std::fmin(minX, v.x);
        minY = std::fmin(minY, v.y);
    }
    std::string names;
    for (const SVertex& v : quad) {
        names += v.y == minY ? 'T' : 'B';
        names += v.x == minX ? 'L' : 'R';
        names += ' ';
    }
    return names;
}

// A 64 x 64 texture (a page), and page entries on it. The batch starts
// empty and the draw alpha full.
class TexturedQuadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Graphics_Capabilities.nonPowerOfTwo = true;
        Texture_FreeAll();
        m_page = Texture_CreateEmpty(64, 64, false, 0, 0);
        // 32 x 32 image stored as its 10 x 12 crop at (3, 5), on the page at
        // (16, 8).
        m_entry = {16, 8, 10, 12, 3, 5, 10, 12, 32, 32, int16_t(m_page)};
        Graphics_SetDrawColourAlpha(255, 255, 255, 1.0f);
        Batch_Reset();
    }
    void TearDown() override
    {
        Batch_Reset();
        Texture_FreeAll();
        CurrentDrawDepth = 0.0f;
        Graphics_Capabilities.nonPowerOfTwo = m_nonPowerOfTwo;
    }

    bool m_nonPowerOfTwo = Graphics_Capabilities.nonPowerOfTwo;
    int32_t m_page = -1;
    ZQTPageEntry m_entry{};
};

// Every writer (but the GL-texture one), drawing at alpha 0.5 in white.
struct SWriter {
    const char* name;
    std::function<bool(int32_t id, ZQTPageEntry* entry)> draw;
    uint32_t alphaByte;    // 127 truncated, 128 rounded
    bool slotIds;          // corner ids by vertex slot
    const char* corners;   // the first quad's vertex order
};

std::vector<SWriter> Writers()
{
    const float a = 0.5f;
    return {
        {"Stretched", [a](int32_t id, ZQTPageEntry*) { return Texture_DrawStretched(id, 0xFFFFFF, 10, 20, 30, 40, a); },
         127, false, "TL TR BR BR BL TL "},
        {"Ext", [a](int32_t id, ZQTPageEntry*) { return Texture_DrawExt(id, 0xFFFFFF, 0, 0, 10, 20, 1, 1, 0, a); },
         127, false, "TL TR BR BR BL TL "},
        {"EntryExt",
         [a](int32_t, ZQTPageEntry* e) { return Texture_DrawEntryExt(e, 0xFFFFFF, 0, 0, 10, 20, 1, 1, 0, a); }, 127,
         true, "TL TR BR BR BL TL "},
        {"Part",
         [a](int32_t id, ZQTPageEntry*) { return Texture_DrawPart(id, 0xFFFFFF, 0, 0, 8, 8, 10, 20, 1, 1, 0, a); },
         127, false, "TL TR BR BR BL TL "},
        {"EntryPart",
         [a](int32_t, ZQTPageEntry* e) {
             return Texture_DrawEntryPart(e, 0xFFFFFF, 0, 0, 32, 32, 10, 20, 1, 1, 0, a);
         },
         127, true, "TL TR BL TR BR BL "},
        {"General",
         [a](int32_t id, ZQTPageEntry*) {
             return Texture_DrawGeneral(id, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 8, 8, 10, 20, 1, 1, 0, a);
         },
         127, false, "TL TR BR BR BL TL "},
        {"EntryPos",
         [a](int32_t, ZQTPageEntry* e) { return Texture_DrawEntryPos(e, 0xFFFFFF, 0, 0, 9, 0, 9, 9, 0, 9, a); }, 127,
         true, "TL TR BR BR BL TL "},
        {"Tiled",
         [a](int32_t id, ZQTPageEntry*) {
             return Texture_DrawTiled(id, false, false, 0xFFFFFF, 0, 0, 10, 20, 1, 1, 0, 0, 640, 480, a);
         },
         128, false, "TL TR BR BL "},
        {"EntryTiled",
         [a](int32_t, ZQTPageEntry* e) {
             return Texture_DrawEntryTiled(e, true, false, 0xFFFFFF, 0, 0, 10, 20, 1, 1, a);
         },
         127, true, "BL TL TR TR BR BL "},
    };
}

} // namespace

TEST_F(TexturedQuadTest, AlphaBytesCornerIdsAndVertexOrdersPerWriter)
{
    Graphics_SetViewBounds(0, 0, 640, 480, 0);
    CurrentDrawDepth = 7.0f;
    for (const SWriter& w : Writers()) {
        for (bool ids : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (ids ? " with ids" : ""));
            Texture_SetCornerIds(ids);
            Batch_Reset();
            ASSERT_TRUE(w.draw(m_page, &m_entry));
            std::vector<SVertex> v = Test_BatchQuadVertices();
            const size_t quadSize = std::string(w.corners).size() / 3;
            ASSERT_GE(v.size(), quadSize);
            v.resize(quadSize);
            EXPECT_EQ(CornerNames(v), w.corners);
            for (size_t slot = 0; slot < v.size(); ++slot) {
                static const uint32_t kSlotIds[6] = {0, 1, 0x10000, 0x10000, 0x10001, 0};
                const uint32_t expected =
                    ids && w.slotIds ? (0xFEFFFE | kSlotIds[slot]) : 0xFFFFFF;
                EXPECT_EQ(v[slot].colour, w.alphaByte << 24 | expected) << slot;
                EXPECT_EQ(v[slot].z, 7.0f);
            }
        }
    }
}

TEST_F(TexturedQuadTest, MissingImagesAreRefusedAndWriteNothing)
{
    ZQTPageEntry freed = m_entry;
    freed.textureId = int16_t(Texture_CreateEmpty(4, 4, false, 0, 0));
    Texture_Free(freed.textureId);
    ZQTPageEntry gameNumber = m_entry;
    gameNumber.textureId = 1000;
    for (const SWriter& w : Writers()) {
        for (int32_t id : {-1, 1000, int32_t(freed.textureId)}) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(id));
            ZQTPageEntry* entries[] = {nullptr, &freed, &gameNumber};
            for (ZQTPageEntry* entry : entries) {
                EXPECT_FALSE(w.draw(id, entry));
                EXPECT_EQ(Batch_GetState().count, 0);
            }
        }
    }
    EXPECT_FALSE(Texture_Draw(1000, 0, 0));
    EXPECT_FALSE(Texture_DrawEntry(&gameNumber, 0, 0));
    EXPECT_FALSE(Texture_DrawEntryGeneral(nullptr, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1));
    EXPECT_EQ(Batch_GetState().count, 0);
}

TEST_F(TexturedQuadTest, EntryIdsAndCropPlacementInWhiteAtFullAlpha)
{
    Texture_SetCornerIds(true);
    ASSERT_TRUE(Texture_DrawEntry(&m_entry, 100, 200));
    const std::vector<SVertex> v = Test_BatchQuadVertices();
    ASSERT_EQ(v.size(), 6u);
    const uint32_t colours[6] = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFEFFFE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, colours[i]) << i;
    // Crop (3, 5), 10 x 12, at (100, 200): (103, 205)-(113, 217); the
    // source rectangle (16, 8) 10 x 12 of the 64-pixel page.
    EXPECT_EQ(v[0].x, 103.0f);
    EXPECT_EQ(v[0].y, 205.0f);
    EXPECT_EQ(v[2].x, 113.0f);
    EXPECT_EQ(v[2].y, 217.0f);
    EXPECT_EQ(v[0].u, 16.0f / 64);
    EXPECT_EQ(v[0].v, 8.0f / 64);
    EXPECT_EQ(v[2].u, 26.0f / 64);
    EXPECT_EQ(v[2].v, 20.0f / 64);
}

TEST_F(TexturedQuadTest, FourColourEntryIdsMarkCornersNotSlots)
{
    Texture_SetCornerIds(true);
    ASSERT_TRUE(Texture_DrawEntryGeneral(&m_entry, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0, 0, 32, 32, 0, 0, 1, 1,
                                         0, 1.0f));
    const std::vector<SVertex> v = Test_BatchQuadVertices();
    ASSERT_EQ(v.size(), 6u);
    // Slots TL, TR, BR, BR, BL, TL.
    const uint32_t colours[6] = {0xFF0000FE, 0xFF00FF01, 0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF, 0xFF0000FE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, colours[i]) << i;
}

TEST_F(TexturedQuadTest, SmallRotationsAndPartsInTheCroppedBorder)
{
    // 0.0005 radians: below the plain threshold, above the four-colour one.
    ASSERT_TRUE(Texture_DrawExt(m_page, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0.0005f, 1));
    std::vector<SVertex> v = Test_BatchQuadVertices();
    EXPECT_EQ(v[1].x, 64.0f);
    EXPECT_EQ(v[1].y, 0.0f);
    Batch_Reset();
    ASSERT_TRUE(Texture_DrawGeneral(m_page, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 64, 64, 0, 0, 1, 1, 0.0005f,
                                    1));
    v = Test_BatchQuadVertices();
    EXPECT_NEAR(v[1].x, 64.0f * std::cos(0.0005f), 1e-5);
    EXPECT_NEAR(v[1].y, -64.0f * std::sin(0.0005f), 1e-6);
    EXPECT_LT(v[1].y, 0.0f);

    // The part (0, 0) 3 x 32 lies left of the crop at x 3: nothing, true.
    Batch_Reset();
    EXPECT_TRUE(Texture_DrawEntryPart(&m_entry, 0xFFFFFF, 0, 0, 3, 32, 0, 0, 1, 1, 0, 1));
    EXPECT_TRUE(Texture_DrawEntryGeneral(&m_entry, 0, 0, 0, 0, 0, 20, 32, 12, 0, 0, 1, 1, 0, 1));
    EXPECT_EQ(Batch_GetState().count, 0);
}

TEST_F(TexturedQuadTest, PartClippingMovesTheQuadAndNarrowsTheTexture)
{
    // Part (1, 4) 20 x 4 at (50, 60), scale 2: it starts 2 pixels left of
    // the crop and 1 above it, so the quad moves by (4, 2) and keeps
    // min(18, 10) = 10 by min(3, 12) = 3 pixels of the crop.
    ASSERT_TRUE(Texture_DrawEntryPart(&m_entry, 0xFFFFFF, 1, 4, 20, 4, 50, 60, 2, 2, 0, 1));
    const std::vector<SVertex> v = Test_BatchQuadVertices();
    ASSERT_EQ(v.size(), 6u);
    // Part order: TL, TR, BL, TR, BR, BL.
    EXPECT_EQ(v[0].x, 54.0f);
    EXPECT_EQ(v[0].y, 62.0f);
    EXPECT_EQ(v[4].x, 54.0f + 20.0f);
    EXPECT_EQ(v[4].y, 62.0f + 6.0f);
    EXPECT_EQ(v[0].u, 16.0f / 64);
    EXPECT_EQ(v[0].v, 8.0f / 64);
    EXPECT_EQ(v[4].u, 26.0f / 64);
    EXPECT_EQ(v[4].v, 11.0f / 64);
}

TEST_F(TexturedQuadTest, ExtOfAnImageOfNoSizeDrawsEightByEight)
{
    const int32_t empty = Texture_CreateFromImage(nullptr, 0, 0, false);
    ASSERT_TRUE(Texture_DrawExt(empty, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1));
    const std::vector<SVertex> v = Test_BatchQuadVertices();
    EXPECT_EQ(v[2].x, 8.0f);
    EXPECT_EQ(v[2].y, 8.0f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(Texture_GetEntry(empty)->width, 8);
}

TEST_F(TexturedQuadTest, EntryTilingCoversTheViewBounds)
{
    Graphics_SetViewBounds(0, 0, 640, 480, 0);
    ZQTPageEntry square = {0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(m_page)};
    ASSERT_TRUE(Texture_DrawEntryTiled(&square, true, false, 0xFFFFFF, 0, 0, 5, 7, 1, 1, 1));
    const std::vector<SVertex> v = Test_BatchQuadVertices();
    ASSERT_EQ(v.size(), 22u * 6);
    // One row at y 7; columns from 0 - 32 + fmod(5, 32) = -27 on.
    for (size_t i = 0; i < v.size(); i += 6) {
        EXPECT_EQ(v[i + 1].x, -27.0f + 32.0f * float(i / 6));
        EXPECT_EQ(v[i + 1].y, 7.0f);
    }
    // Mirrored and sub-pixel tiles are refused, writing nothing.
    Batch_Reset();
    EXPECT_FALSE(Texture_DrawEntryTiled(&square, true, true, 0xFFFFFF, 0, 0, 5, 7, -1, 1, 1));
    EXPECT_FALSE(Texture_DrawEntryTiled(&square, true, false, 0xFFFFFF, 0, 0, 5, 7, 0.0001f, 1, 1));
    EXPECT_FALSE(Texture_DrawEntryTiled(&square, false, true, 0xFFFFFF, 0, 0, 5, 7, 1, 0.01f, 1));
    EXPECT_EQ(Batch_GetState().count, 0);
    // No tiling at all: the entry once, through the transformed writer.
    EXPECT_TRUE(Texture_DrawEntryTiled(&square, false, false, 0xFFFFFF, 0, 0, 5, 7, 1, 1, 1));
    EXPECT_EQ(Batch_GetState().count, 6);
}

TEST_F(TexturedQuadTest, EntryTilingWritesRunsOfAtMost16380Vertices)
{
    // A 1 x 1 entry over a 200 x 100 view: 202 x 102 tiles, 123624
    // vertices: seven full runs are drawn, the eighth (8964) is held.
    Graphics_SetViewBounds(0, 0, 200, 100, 0);
    ZQTPageEntry dot = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(m_page)};
    Batch_ClearDrawCount();
    ASSERT_TRUE(Texture_DrawEntryTiled(&dot, true, true, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 1));
    EXPECT_EQ(Batch_GetDrawCount(), 7);
    EXPECT_EQ(Batch_GetState().count, 123624 - 7 * 16380);
    // The last tile is the last row's last column.
    const std::vector<SVertex> v = Test_BatchQuadVertices();
    EXPECT_EQ(v.back().x, -1.0f + 201.0f);
    EXPECT_EQ(v.back().y, -1.0f + 101.0f + 1.0f);
}

TEST_F(TexturedQuadTest, WholeTextureTilingStepsFromTheRemainder)
{
    Batch_ClearDrawCount();
    // 64-pixel tiles from x 70 (remainder 6: first column -58), y -5 over
    // the area (0, 0) 100 x 50: columns -58, 6, 70; rows -5, 59 is past.
    ASSERT_TRUE(Texture_DrawTiled(m_page, true, true, 0x0000FF, 0, 0, 70, -5, 1, 1, 0, 0, 100, 50, 1));
    // Every tile is a fan of its own.
    EXPECT_EQ(Batch_GetDrawCount(), 2);
    std::vector<SVertex> v = Test_BatchQuadVertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 70.0f);
    EXPECT_EQ(v[0].y, -5.0f);
    EXPECT_EQ(v[0].colour & 0xFF, 0xFFu);
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);

    // A tile under one pixel is refused; one wider than any int is one
    // tile that covers the area.
    Batch_Reset();
    EXPECT_FALSE(Texture_DrawTiled(m_page, true, true, 0xFF, 0, 0, 0, 0, 0.01f, 1, 0, 0, 100, 50, 1));
    EXPECT_EQ(Batch_GetState().count, 0);
    Batch_ClearDrawCount();
    EXPECT_TRUE(Texture_DrawTiled(m_page, true, true, 0xFF, 0, 0, 0, 0, 1e12f, 1, 0, 0, 100, 50, 1));
    EXPECT_EQ(Batch_GetDrawCount() * 4 + Batch_GetState().count, 4);
}

TEST_F(TexturedQuadTest, QuadTakesItsColoursAndRectangleAsGiven)
{
    uint8_t* out = static_cast<uint8_t*>(Texture_DrawQuad(nullptr, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 1,
                                                          2, 3, 4, 5, 6, 7, 8, 0.25f, 0.5f, 0.75f, 1.0f));
    ASSERT_EQ(out, Batch_GetStorage());
    const std::vector<SVertex> v = Test_BatchQuadVertices();
    ASSERT_EQ(v.size(), 6u);
    const uint32_t colours[6] = {0x11223344, 0x55667788, 0x99AABBCC, 0x99AABBCC, 0xDDEEFF00, 0x11223344};
    const float xs[6] = {1, 3, 5, 5, 7, 1};
    const float us[6] = {0.25f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].colour, colours[i]);
        EXPECT_EQ(v[i].x, xs[i]);
        EXPECT_EQ(v[i].u, us[i]);
    }
}
