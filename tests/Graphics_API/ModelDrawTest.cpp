// Drawing 3D models on a real context: one recording per texture, kept
// out of the vertex batch; recolouring after the draw colour changes;
// re-recording when the texture is made again; an unknown texture drawn
// untextured; and a drawn model reading back as its commands drawn
// immediately.
#include "Graphics/Graphics_3D_Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitive3D.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kSide = 48;

// Positions are clip coordinates: identity matrices, no depth test.
class ModelDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Test_ResetEngine();
        Test_StartDrawing();
        DebugConsole = &m_log;
        Graphics_SetDrawColour(0x3080F0);
    }
    void TearDown() override
    {
        Test_ResetEngine();
    }

    static std::vector<uint32_t> ReadBack()
    {
        Batch_Flush();
        std::vector<uint32_t> pixels(size_t(kSide) * kSide);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
        return pixels;
    }
    static void ClearScreen()
    {
        Batch_Flush();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // A 2 x 2 texture of four colours, drawn with point sampling.
    static int32_t MakeTexture(uint32_t first)
    {
        const uint32_t pixels[4] = {first, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        return Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
    }

    CTestGLContext m_gl{kSide, kSide};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// Every command that draws, once, as model commands (`model` >= 0) or
// immediately (`model` -1): a coloured strip, a fan and a line list in the
// draw colour, a textured block, a wall and a closed cylinder.
void Scene(int32_t model, int64_t texture)
{
    const bool rec = model >= 0;
    auto begin = [&](int32_t kind) { rec ? Model_PrimitiveBegin(model, kind) : Primitive3D_Begin(kind, texture); };
    auto end = [&] { rec ? Model_PrimitiveEnd(model) : Primitive3D_End(); };
    begin(5);
    for (auto [x, y, c] : {std::tuple{-0.9f, -0.9f, 0x0000FF}, {-0.9f, -0.3f, 0x00FF00}, {-0.4f, -0.9f, 0xFF0000},
                           {-0.3f, -0.2f, 0xFFFFFF}})
        rec ? Model_VertexColour(model, x, y, 0, c, 1) : Primitive3D_VertexColour(x, y, 0, c, 1);
    end();
    begin(6);
    for (auto [x, y] : {std::pair{0.5f, -0.5f}, {0.9f, -0.5f}, {0.9f, -0.1f}, {0.6f, 0.0f}})
        rec ? Model_VertexTexture(model, x, y, 0, x, (y + 1) * 0.9f) : Primitive3D_VertexTexture(x, y, 0, x, (y + 1) * 0.9f);
    end();
    begin(2);
    for (float x : {-0.95f, 0.95f, 0.0f})
        rec ? Model_VertexNormal(model, x, 0.05f, 0, 0, 0, 1) : Primitive3D_VertexNormal(x, 0.05f, 0, 0, 0, 1);
    end();
    if (rec) {
        Model_Block(model, -0.8f, 0.2f, -0.1f, -0.3f, 0.7f, 0.1f, 1, 1);
        Model_Wall(model, 0.1f, -0.9f, -0.5f, 0.4f, -0.9f, 0.5f, 2, 1);
        Model_Cylinder(model, 0.2f, 0.3f, -0.2f, 0.8f, 0.9f, 0.2f, 1, 1, true, 12);
    } else {
        Shape3D_Block(texture, -0.8f, 0.2f, -0.1f, -0.3f, 0.7f, 0.1f, 1, 1);
        Shape3D_Wall(texture, 0.1f, -0.9f, -0.5f, 0.4f, -0.9f, 0.5f, 2, 1);
        Shape3D_Cylinder(texture, true, 12, 0.2f, 0.3f, -0.2f, 0.8f, 0.9f, 0.2f, 1, 1);
    }
}

// Coverage exact, channels within `tolerance`.
void ExpectSame(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int32_t tolerance,
                const char* name)
{
    ASSERT_EQ(actual.size(), expected.size());
    int32_t mismatches = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        bool same = (actual[i] == 0) == (expected[i] == 0);
        for (int32_t shift = 0; shift < 24; shift += 8)
            same = same && std::abs(int32_t((actual[i] >> shift) & 0xFF) - int32_t((expected[i] >> shift) & 0xFF)) <=
                               tolerance;
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << name << ": pixel " << i % kSide << "," << i / kSide << " " << std::hex << actual[i]
                          << " against " << expected[i];
    }
    EXPECT_EQ(mismatches, 0) << name;
}

TEST_F(ModelDrawTest, DrawnModelReadsBackAsItsImmediatePrimitives)
{
    const int32_t texture = MakeTexture(0xFF0000FFu);
    Graphics_SetTextureInterpolation(false);
    const int32_t model = Model_Create();
    Scene(model, -1);
    for (const int64_t t : {int64_t(-1), int64_t(texture)}) {
        for (const float dx : {0.0f, 0.25f}) {
            ClearScreen();
            Graphics_TransformSetTranslation(dx, 0, 0);
            Scene(-1, t);
            const std::vector<uint32_t> expected = ReadBack();
            Graphics_TransformSetIdentity();
            ASSERT_GT(std::count(expected.begin(), expected.end(), 0u), 0);
            ASSERT_GT(std::count(expected.begin(), expected.end(), 0x3080F0u), 0);

            ClearScreen();
            Model_Draw(model, t, dx, 0, 0);
            ExpectSame(ReadBack(), expected, 2, t < 0 ? "untextured" : "textured");
        }
    }
    EXPECT_EQ(Model_Get(model)->RecordingCount(), 2);
    EXPECT_TRUE(Model_Get(model)->Validate());
}

// Triangles are drawn from the recording, never through the batch; the
// commands are replayed once per texture.
TEST_F(ModelDrawTest, OneRecordingPerTexture)
{
    const int32_t texture = MakeTexture(0xFF0000FFu);
    const int32_t model = Model_Create();
    Model_Block(model, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f, 1, 1);
    const C3DModel& m = *Model_Get(model);

    Batch_ClearDrawCount();
    Model_Draw(model, -1, 0, 0, 0);
    ASSERT_EQ(m.RecordingCount(), 1);
    const GraphicsRecorder* first = m.FirstRecording();
    EXPECT_EQ(first->triangleCount, 36);
    EXPECT_EQ(first->glTexture, nullptr);
    Model_Draw(model, -1, 0.1f, 0, 0);
    EXPECT_EQ(m.RecordingCount(), 1);
    EXPECT_EQ(m.FirstRecording(), first);
    EXPECT_EQ(first->triangleCount, 36);

    Model_Draw(model, texture, 0, 0, 0);
    ASSERT_EQ(m.RecordingCount(), 2);
    EXPECT_EQ(first->next->glTexture, Texture_GetGLTexture(texture));
    Model_Draw(model, -1, 0, 0, 0);
    Model_Draw(model, texture, 0, 0, 0);
    EXPECT_EQ(m.RecordingCount(), 2);
    EXPECT_EQ(m.FirstRecording(), first);
    EXPECT_EQ(Batch_GetDrawCount(), 0);

    // Lines do go through the batch: one batch draw each time.
    Model_Clear(model);
    EXPECT_EQ(m.RecordingCount(), 0);
    Model_PrimitiveBegin(model, 2);
    Model_Vertex(model, -1, 0, 0);
    Model_Vertex(model, 1, 0, 0);
    Model_PrimitiveEnd(model);
    Model_Draw(model, -1, 0, 0, 0);
    Model_Draw(model, -1, 0, 0, 0);
    EXPECT_EQ(Batch_GetDrawCount(), 2);
    EXPECT_TRUE(m.Validate());
}

// A full-screen quad of uncoloured vertices and one of coloured vertices.
int32_t QuadModel(bool coloured)
{
    const int32_t model = Model_Create();
    Model_PrimitiveBegin(model, 5);
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}})
        coloured ? Model_VertexColour(model, x, y, 0, 0x40C020, 1) : Model_Vertex(model, x, y, 0);
    Model_PrimitiveEnd(model);
    return model;
}

TEST_F(ModelDrawTest, UncolouredVerticesFollowTheDrawColour)
{
    const int32_t plain = QuadModel(false);
    const int32_t coloured = QuadModel(true);
    Graphics_SetDrawColour(0x0000FF);
    for (int32_t model : {plain, coloured}) {
        ClearScreen();
        Model_Draw(model, -1, 0, 0, 0);
        EXPECT_EQ(ReadBack()[0], model == plain ? 0x0000FEu : 0x40C021u);
    }
    Graphics_SetDrawColour(0x00FF00);
    const uint32_t objects = Model_Get(coloured)->FirstRecording()->bufferObjects[0].buffer;
    for (int32_t model : {plain, coloured}) {
        ClearScreen();
        Model_Draw(model, -1, 0, 0, 0);
        EXPECT_EQ(ReadBack()[0], model == plain ? 0x00FF00u : 0x40C021u);
        EXPECT_EQ(Model_Get(model)->RecordingCount(), 1);
    }
    // Nothing there to recolour: the coloured model keeps its buffer.
    EXPECT_EQ(Model_Get(coloured)->FirstRecording()->bufferObjects[0].buffer, objects);
}

// Commands added after a draw are not in that texture's recording until
// the model is cleared or reloaded.
TEST_F(ModelDrawTest, CommandsAddedAfterADrawWaitForANewRecording)
{
    const int32_t model = Model_Create();
    Model_PrimitiveBegin(model, 4);
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}}) Model_Vertex(model, x, y, 0);
    Model_PrimitiveEnd(model);
    ClearScreen();
    Model_Draw(model, -1, 0, 0, 0);
    Model_PrimitiveBegin(model, 4);
    for (auto [x, y] : {std::pair{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}}) Model_Vertex(model, x, y, 0);
    Model_PrimitiveEnd(model);
    Model_Draw(model, -1, 0, 0, 0);
    const std::vector<uint32_t> pixels = ReadBack();
    EXPECT_NE(pixels[0], 0u);
    EXPECT_EQ(pixels.back(), 0u);
    EXPECT_EQ(Model_Get(model)->FirstRecording()->triangleCount, 3);
}

// A texture freed and its id made again holds another texture object: the
// model records afresh, with the new one.
TEST_F(ModelDrawTest, RecreatedTextureIsRecordedAgain)
{
    const int32_t model = QuadModel(false);
    Graphics_SetDrawColour(0xFFFFFF);
    Graphics_SetTextureInterpolation(false);
    const int32_t texture = MakeTexture(0xFF0000FFu);
    ClearScreen();
    Model_Draw(model, texture, 0, 0, 0);
    EXPECT_EQ(ReadBack()[0], 0x0000FEu);
    Texture_Free(texture);
    ASSERT_EQ(MakeTexture(0xFFFF0000u), texture);
    ClearScreen();
    Model_Draw(model, texture, 0, 0, 0);
    EXPECT_EQ(ReadBack()[0], 0xFF0000u);
    ASSERT_EQ(Model_Get(model)->RecordingCount(), 1);
    EXPECT_EQ(Model_Get(model)->FirstRecording()->glTexture, Texture_GetGLTexture(texture));
    // Freed for good: drawn untextured from then on.
    Texture_Free(texture);
    Model_Draw(model, texture, 0, 0, 0);
    EXPECT_EQ(Model_Get(model)->FirstRecording()->glTexture, nullptr);
}

// A handle that names no texture is never taken for an entry: the model
// draws untextured, with one console line for the recording.
TEST_F(ModelDrawTest, UnknownTextureDrawsUntextured)
{
    const int32_t model = QuadModel(false);
    Graphics_SetDrawColour(0x00FFFF);
    for (const int64_t handle : {int64_t(77), int64_t(0x7FFFFFFF00LL), kTextureHandleEntryTag + 5}) {
        m_log.text.clear();
        ClearScreen();
        Model_Draw(model, handle, 0, 0, 0);
        Model_Draw(model, handle, 0, 0, 0);
        EXPECT_EQ(ReadBack()[0], 0x00FFFEu) << handle;
        EXPECT_TRUE(m_log.Holds("names no texture; drawn untextured")) << handle;
        EXPECT_EQ(m_log.text.find('\n'), m_log.text.size() - 1) << "one line for " << handle;
    }
    EXPECT_EQ(Model_Get(model)->RecordingCount(), 3);
}

}  // namespace
