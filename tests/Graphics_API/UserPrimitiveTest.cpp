// What the pictures of the 2D primitives cannot show: the vertices the
// game's own primitives keep and hand to the batch, the texture handles
// they accept, and the exact vertices of the nudged shapes.
#include "Graphics_API/Graphics_Primitives.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Code/Code_Error.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/GeneralChunkWriter.h"
#include "support/RecordingConsole.h"
#include "../Runner/LoadTestSupport.h"

namespace {

struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

const SVertex24* Stored() { return reinterpret_cast<const SVertex24*>(Batch_GetStorage()); }

class UserPrimitiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Test_ResetEngine();
        ErrorConsole = &m_errors;
    }
    void TearDown() override
    {
        Batch_Reset();
        Test_ResetEngine();
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
};

// A triangle list of three vertices, ended.
void Triangle()
{
    Graphics_DrawVertex(1, 2);
    Graphics_DrawVertexColour(0x123456, 3, 4, 0.5f);
    Graphics_DrawVertex(5, 6);
    Graphics_PrimitiveEnd();
}

} // namespace

// Game numbers that name no texture used to be taken as page-entry
// addresses from 0x4001 up; now every one of them is refused by the texture
// module's handle check and the primitive draws untextured.
TEST_F(UserPrimitiveTest, IllegalTexturesAreRefusedAndDrawUntextured)
{
    const int32_t id = Texture_CreateFromImage(nullptr, 0, 0, false);
    ASSERT_GE(id, 0);
    const int64_t handles[] = {0x4001, 0x7FFFFFFF, int64_t(1) << 40, kTextureHandleEntryTag + 3, -2, id + 1};
    for (int64_t handle : handles) {
        Error_Reset();
        Batch_Reset();
        m_errors.text.clear();
        Graphics_PrimitiveBegin(BATCH_KIND_TRIANGLELIST, handle);
        EXPECT_TRUE(m_errors.Holds("Illegal texture supplied.")) << handle;
        Triangle();
        EXPECT_EQ(Batch_GetState().count, 3) << handle;
        EXPECT_EQ(Batch_GetState().texture, nullptr) << handle;
    }
    Error_Reset();
    Batch_Reset();
    m_errors.text.clear();
    Graphics_PrimitiveBegin(BATCH_KIND_TRIANGLELIST, id);
    EXPECT_EQ(m_errors.text, "");
    Triangle();
    EXPECT_EQ(Batch_GetState().texture, Texture_GetGLTexture(id));
    // Freed before the end: drawn untextured.
    Batch_Reset();
    Graphics_PrimitiveBegin(BATCH_KIND_TRIANGLELIST, id);
    Texture_Free(id);
    Triangle();
    EXPECT_EQ(Batch_GetState().count, 3);
    EXPECT_EQ(Batch_GetState().texture, nullptr);
}

TEST_F(UserPrimitiveTest, VerticesKeepPositionDepthColourAndCoordinates)
{
    CurrentDrawDepth = 7.0f;
    Graphics_SetDrawColourAlpha(0x30, 0x20, 0x10, 0.5f);
    Graphics_PrimitiveBegin(BATCH_KIND_TRIANGLESTRIP, -1);
    Graphics_DrawVertex(1, 2);
    Graphics_DrawVertexColour(0xABCDEF, 3, 4, 2.0f);
    Graphics_DrawVertexTexture(5, 6, 0.25f, 0.75f);
    Graphics_DrawVertexTextureColour(0x0000FF, 7, 8, 1.5f, -1.0f, 0.0f);
    Graphics_PrimitiveEnd();
    ASSERT_EQ(Batch_GetState().count, 4);
    EXPECT_EQ(Batch_GetState().layout, 24);
    const SVertex24 want[4] = {{1, 2, 7, 0x7F302010u, 0, 0},
                               {3, 4, 7, 0xFFABCDEFu, 0, 0},
                               {5, 6, 7, 0x7F302010u, 0.25f, 0.75f},
                               {7, 8, 7, 0x000000FFu, 1.5f, -1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Stored()[i].x, want[i].x) << i;
        EXPECT_EQ(Stored()[i].y, want[i].y) << i;
        EXPECT_EQ(Stored()[i].z, want[i].z) << i;
        EXPECT_EQ(Stored()[i].colour, want[i].colour) << i;
        EXPECT_EQ(Stored()[i].u, want[i].u) << i;
        EXPECT_EQ(Stored()[i].v, want[i].v) << i;
    }
}

// How many vertices each kind needs before anything is drawn; unknown kinds
// draw nothing. The vertices stay until the next begin.
TEST_F(UserPrimitiveTest, PrimitiveCountsDecideWhetherAnythingIsDrawn)
{
    struct SCase {
        int32_t kind;
        int32_t vertices;
        bool draws;
    };
    const SCase cases[] = {{1, 1, true},  {2, 1, false}, {2, 2, true},  {3, 1, false}, {3, 2, true},
                           {4, 2, false}, {4, 3, true},  {5, 2, false}, {5, 3, true},  {6, 2, false},
                           {6, 3, true},  {0, 9, false}, {7, 9, false}, {-1, 9, false}};
    for (const SCase& c : cases) {
        Batch_Reset();
        Graphics_PrimitiveBegin(c.kind, -1);
        for (int32_t i = 0; i < c.vertices; ++i) Graphics_DrawVertex(float(i), float(i));
        Graphics_PrimitiveEnd();
        EXPECT_EQ(Batch_GetState().count, c.draws ? c.vertices : 0) << c.kind << " " << c.vertices;
        EXPECT_EQ(Graphics_PrimitiveVertexCount(), c.vertices);
    }
    Graphics_PrimitiveEnd();
    EXPECT_EQ(Batch_GetState().count, 0);   // the unknown kind again
}

TEST_F(UserPrimitiveTest, AtMost1001VerticesAreKept)
{
    Graphics_PrimitiveBegin(BATCH_KIND_POINTLIST, -1);
    for (int32_t i = 0; i < 1100; ++i) Graphics_DrawVertex(float(i), 0);
    EXPECT_EQ(Graphics_PrimitiveVertexCount(), kUserPrimitiveMaxVertices);
    Graphics_PrimitiveEnd();
    ASSERT_EQ(Batch_GetState().count, 1001);
    EXPECT_EQ(Stored()[1000].x, 1000.0f);
    Graphics_PrimitiveBegin(BATCH_KIND_POINTLIST, -1);
    EXPECT_EQ(Graphics_PrimitiveVertexCount(), 0);
}

// A page entry's handle maps u, v into the entry's part of its page.
TEST_F(UserPrimitiveTest, PageEntriesMapCoordinatesIntoTheirPage)
{
    CLoadStateGuard guard;
    ASSERT_TRUE(LoadOnePageEntry(guard, {8, 4, 16, 8, 0, 0, 16, 8, 16, 8, 0}, 64, 32));
    STextureHandle resolved{};
    ASSERT_TRUE(Texture_ResolveHandle(kTextureHandleEntryTag, &resolved));

    Graphics_PrimitiveBegin(BATCH_KIND_TRIANGLELIST, kTextureHandleEntryTag);
    EXPECT_EQ(m_errors.text, "");
    Graphics_DrawVertexTexture(0, 0, 0.5f, 1.0f);
    Graphics_DrawVertexTextureColour(0xFFFFFF, 1, 0, 0.0f, 0.0f, 1.0f);
    Graphics_DrawVertex(0, 1);
    Graphics_PrimitiveEnd();
    EXPECT_EQ(Batch_GetState().texture, Texture_GetGLTexture(resolved.id));
    EXPECT_FLOAT_EQ(Stored()[0].u, (8 + 16 * 0.5f) / 64);
    EXPECT_FLOAT_EQ(Stored()[0].v, (4 + 8 * 1.0f) / 32);
    EXPECT_FLOAT_EQ(Stored()[1].u, 8.0f / 64);
    EXPECT_FLOAT_EQ(Stored()[1].v, 4.0f / 32);
    Batch_Reset();
    Texture_FreeAll();
}

// The outline of a rectangle runs through its nudged corners and then
// lights the four corner points; the filled one reaches one past.
TEST_F(UserPrimitiveTest, RectangleVerticesAreNudged)
{
    Graphics_DrawRectangle(true, 20, 20, 10, 10);
    ASSERT_EQ(Batch_GetState().count, 4);   // the points, after the strip was drawn
    EXPECT_EQ(Batch_GetState().kind, BATCH_KIND_POINTLIST);
    const float corners[4][2] = {{10.01f, 10.01f}, {20.01f, 10.01f}, {20.01f, 20.01f}, {10.01f, 20.01f}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(Stored()[i].x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(Stored()[i].y, corners[i][1]) << i;
    }
    Batch_Reset();
    Graphics_DrawRectangle(false, 10, 10, 20, 20);
    ASSERT_EQ(Batch_GetState().count, 6);
    EXPECT_EQ(Stored()[2].x, 21.0f);
    EXPECT_EQ(Stored()[2].y, 21.0f);
    EXPECT_EQ(Stored()[0].x, 10.0f);
}
