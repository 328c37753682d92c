// Particle drawing on a real Mesa context: the quads each built-in writes
// into the vertex batch, and the picture they make read back against a
// numpy composite of the same rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/MemoryManager.h"
#include "PhysicsBuiltinTestWorld.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/PaintedGame.h"

namespace {

constexpr int32_t kSize = 64;

class CPhysicsParticleDrawTest : public CPhysicsBuiltinTestWorld {
protected:
    void SetUp() override
    {
        CPhysicsBuiltinTestWorld::SetUp();
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        // An 8 x 4 white page: frame 0 its left half, frame 1 its right.
        const std::vector<uint8_t> white(8 * 4 * 4, 0xFF);
        const int32_t page = Texture_CreateFromData(8, 4, white.data(), uint32_t(white.size()));
        ASSERT_GE(page, 0);
        m_entries[0] = ZQTPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
        m_entries[1] = ZQTPageEntry{4, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
        m_sprite = AddSprite(tagZQRECT{0, 0, 3, 3}, 2, 2, 2);
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->pageEntries =
            static_cast<ZQTPageEntry**>(MemoryManager_Alloc(2 * sizeof(ZQTPageEntry*), __FILE__, __LINE__, true));
        sprite->pageEntries[0] = &m_entries[0];
        sprite->pageEntries[1] = &m_entries[1];
        World()->SetGravity(0, 0);
        Call("physics_particle_set_radius", {0.5});
        CRenderStateManager::SetDefaults();
        CRenderStateManager::SetRenderState(12, 0);
        Graphics_SetViewport(0, 0, kSize, kSize);
        Graphics_SetViewArea(0, 0, kSize, kSize, 0);
        Batch_Flush();
    }

    // What a test left in the batch names the page, which goes with the
    // device.
    void TearDown() override
    {
        Batch_Reset();
        CPhysicsBuiltinTestWorld::TearDown();
    }

    static double Particle(double x, double y, double colour, double flags = 0, double category = 0)
    {
        return Call("physics_particle_create", {flags, x, y, 0, 0, colour, 1, category});
    }

    // Draws through the built-in and answers the vertices it reserved.
    static std::vector<STestQuadVertex> Drawn(const char* name, std::initializer_list<double> args)
    {
        Batch_Flush();
        Call(name, args);
        return Test_BatchQuadVertices();
    }

    CTestGLContext m_gl{kSize, kSize};
    CTestDrawingDevice m_device{kSize, kSize};
    ZQTPageEntry m_entries[2];
    int32_t m_sprite = -1;
};

// Quads in each particle's own colour, the frame's rectangle around the
// sprite's origin, read back against the composite.
TEST_F(CPhysicsParticleDrawTest, QuadsInEachParticlesColourMatchTheComposite)
{
    const double points[3][3] = {{10, 10, 0x0000FF}, {30, 12, 0x00FF00}, {50, 40, 0xFF8020}};
    for (const auto& p : points) Particle(p[0], p[1], p[2]);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<STestQuadVertex> v = Drawn("physics_particle_draw", {0xFFFFFFFF, 0, double(m_sprite), 0});
    ASSERT_EQ(v.size(), 18u);
    const float order[6][2] = {{-2, -2}, {2, -2}, {2, 2}, {2, 2}, {-2, 2}, {-2, -2}};
    for (size_t q = 0; q < 3; ++q)
        for (size_t k = 0; k < 6; ++k) {
            const STestQuadVertex& vertex = v[6 * q + k];
            EXPECT_NEAR(vertex.x, points[q][0] + order[k][0], 1e-4);
            EXPECT_NEAR(vertex.y, points[q][1] + order[k][1], 1e-4);
            EXPECT_EQ(vertex.colour, uint32_t(points[q][2]) | 0xFF000000u);
            EXPECT_EQ(vertex.u, order[k][0] < 0 ? 0.0f : 0.5f);
            EXPECT_EQ(vertex.v, order[k][1] < 0 ? 0.0f : 1.0f);
        }
    Batch_Flush();
    const std::vector<uint8_t> rgb = Test_ReadBackRGB(kSize, kSize);
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(R"(
import sys
import numpy as np
got = np.frombuffer(open(sys.argv[1], 'rb').read(), dtype=np.uint8).reshape(64, 64, 3)
want = np.zeros((64, 64, 3), dtype=np.uint8)
cy, cx = np.mgrid[0:64, 0:64] + 0.5
for x, y, c in ((10, 10, 0x0000FF), (30, 12, 0x00FF00), (50, 40, 0xFF8020)):
    inside = (cx >= x - 2) & (cx < x + 2) & (cy >= y - 2) & (cy < y + 2)
    want[inside] = (c & 255, (c >> 8) & 255, c >> 16)
print(int((got != want).any(axis=2).sum()), int(want.any(axis=2).sum()))
)",
                                 std::string(rgb.begin(), rgb.end()), &out))
        << out;
    EXPECT_EQ(out, "0 48\n") << "differing pixels, lit pixels";
}

TEST_F(CPhysicsParticleDrawTest, ExtScalesTurnsAndColours)
{
    Particle(20, 20, 0x0000FF);
    std::vector<STestQuadVertex> v =
        Drawn("physics_particle_draw_ext", {0xFFFFFFFF, 0, double(m_sprite), 0, 2, 1.5, 0.03, 0x00FFFF, 0.5});
    ASSERT_EQ(v.size(), 6u);
    const float unrotated[6][2] = {{-4, -3}, {4, -3}, {4, 3}, {4, 3}, {-4, 3}, {-4, -3}};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].x, 20 + unrotated[k][0]) << "0.03 degrees draws unrotated";
        EXPECT_EQ(v[k].y, 20 + unrotated[k][1]);
        EXPECT_EQ(v[k].colour, 0x7F00FFFFu);
    }
    v = Drawn("physics_particle_draw_ext", {0xFFFFFFFF, 0, double(m_sprite), 0, 2, 1.5, 90, 0x00FFFF, 2});
    for (size_t k = 0; k < 6; ++k) {
        // A quarter turn counter-clockwise on the screen: (x, y) -> (y, -x).
        EXPECT_NEAR(v[k].x, 20 + unrotated[k][1], 1e-4);
        EXPECT_NEAR(v[k].y, 20 - unrotated[k][0], 1e-4);
        EXPECT_EQ(v[k].colour, 0xFF00FFFFu) << "alpha held to 1";
    }
}

TEST_F(CPhysicsParticleDrawTest, FramesMasksAndCategories)
{
    Particle(10, 10, 0xFFFFFF, 0, 7);
    Particle(20, 10, 0xFFFFFF, 4, 7);
    Particle(30, 10, 0xFFFFFF, 64, 8);
    std::vector<STestQuadVertex> v = Drawn("physics_particle_draw", {0, 0, double(m_sprite), -1});
    ASSERT_EQ(v.size(), 6u) << "mask 0: flag-0 particles only";
    EXPECT_EQ(v[0].u, 0.5f) << "sub-image -1 is the last frame";
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(Drawn("physics_particle_draw", {4, 0, double(m_sprite), 0}).size(), 12u);
    EXPECT_EQ(Drawn("physics_particle_draw", {0xFFFFFFFF, 7, double(m_sprite), 2}).size(), 12u);
    EXPECT_EQ(Drawn("physics_particle_draw", {0xFFFFFFFF, 9, double(m_sprite), 0}).size(), 0u);
    EXPECT_EQ(Drawn("physics_particle_draw", {0xFFFFFFFF, 0, 99, 0}).size(), 0u);
    EXPECT_EQ(TakeErrors(), "") << "an unknown sprite draws nothing and says nothing";
}

// 3,000 quads go in two requests: 2,730 quads, flushed when the second
// does not fit, then the other 270.
TEST_F(CPhysicsParticleDrawTest, ManyParticlesInWholeQuadRequests)
{
    for (int32_t i = 0; i < 3000; ++i) Particle(i % 60, i / 60, 0xFFFFFF);
    Batch_Flush();
    Batch_ClearDrawCount();
    Call("physics_particle_draw", {0xFFFFFFFF, 0, double(m_sprite), 0});
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    EXPECT_EQ(Batch_GetState().count, 1620);
    EXPECT_TRUE(Batch_Validate());
}

// A frame whose crop is empty draws one pixel, without writing that into
// the sprite's entry, which other drawing shares.
TEST_F(CPhysicsParticleDrawTest, AnEmptyCropLeavesTheEntryAsItIs)
{
    m_entries[0].cropWidth = 0;
    m_entries[0].cropHeight = 0;
    Particle(10, 10, 0xFFFFFF);
    const std::vector<STestQuadVertex> v = Drawn("physics_particle_draw", {0xFFFFFFFF, 0, double(m_sprite), 0});
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[2].x - v[0].x, 1.0f);
    EXPECT_EQ(v[2].y - v[0].y, 1.0f);
    EXPECT_EQ(m_entries[0].cropWidth, 0);
    EXPECT_EQ(m_entries[0].cropHeight, 0);
}

// A dam break drawn through physics_particle_draw: a block of water held
// at the left of a box is let go and, a second and a half later, has run along the
// floor into the box's far half. The picture is read back; with
// PHYSICS_PARTICLE_PICTURE_DIR set it is kept there as a PNG to look at.
class CPhysicsParticleDamBreakTest : public CPhysicsBuiltinTestWorld {
protected:
    static constexpr int32_t kW = 256, kH = 160;

    void SetUp() override
    {
        CPhysicsBuiltinTestWorld::SetUp();
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
        const int32_t page = Texture_CreateFromData(4, 4, white.data(), uint32_t(white.size()));
        ASSERT_GE(page, 0);
        m_entry = ZQTPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
        m_sprite = AddSprite(tagZQRECT{0, 0, 3, 3}, 2, 2, 1);
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->pageEntries =
            static_cast<ZQTPageEntry**>(MemoryManager_Alloc(sizeof(ZQTPageEntry*), __FILE__, __LINE__, true));
        sprite->pageEntries[0] = &m_entry;
        CRenderStateManager::SetDefaults();
        CRenderStateManager::SetRenderState(12, 0);
        Graphics_SetViewport(0, 0, kW, kH);
        Graphics_SetViewArea(0, 0, kW, kH, 0);
        Batch_Flush();
    }

    void TearDown() override
    {
        Batch_Reset();
        CPhysicsBuiltinTestWorld::TearDown();
    }

    // A static box in pixels.
    void Wall(float x, float y, float halfWidth, float halfHeight)
    {
        b2BodyDef definition;
        definition.position.Set(x * kScale, y * kScale);
        b2PolygonShape box;
        box.SetAsBox(halfWidth * kScale, halfHeight * kScale);
        World()->world->CreateBody(&definition)->CreateFixture(&box, 0.0f);
    }

    CTestGLContext m_gl{kW, kH};
    CTestDrawingDevice m_device{kW, kH};
    ZQTPageEntry m_entry;
    int32_t m_sprite = -1;
};

TEST_F(CPhysicsParticleDamBreakTest, TheWaterRunsAlongTheFloorToTheFarWall)
{
    World()->SetGravity(0, 10);
    Call("physics_particle_set_radius", {1.5});
    // The box: floor at y = 150, walls at x = 6 and x = 250.
    Wall(128, 155, 128, 5);
    Wall(3, 80, 3, 80);
    Wall(253, 80, 3, 80);
    // The dam: deep blue water below, a lighter layer on top.
    Call("physics_particle_group_begin", {0, 0, 40, 100, 0, 0, 0, 0, double(0xC04010), 1, 1, 0});
    Call("physics_particle_group_box", {32, 48, 0});
    Call("physics_particle_group_end");
    Call("physics_particle_group_begin", {0, 0, 40, 40, 0, 0, 0, 0, double(0xFFC060), 1, 1, 0});
    Call("physics_particle_group_box", {32, 10, 0});
    Call("physics_particle_group_end");
    const int32_t count = int32_t(Call("physics_particle_count"));
    ASSERT_GT(count, 500);
    for (int32_t frame = 0; frame < 90; ++frame) Frame(60);
    ASSERT_EQ(Call("physics_particle_count"), double(count));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Call("physics_particle_draw", {0xFFFFFFFF, 0, double(m_sprite), 0});
    Batch_Flush();
    const std::vector<uint8_t> rgb = Test_ReadBackRGB(kW, kH);
    SPaintedImage image{kW, kH, std::vector<uint32_t>(size_t(kW) * kH)};
    int32_t lit = 0, outside = 0, farHalf = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * kW + size_t(x)) * 3];
            image.pixels[size_t(y) * kW + size_t(x)] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            ++lit;
            // Quads reach 2 pixels past a particle's centre.
            if (x < 6 - 2 || x >= 250 + 2 || y >= 150 + 2) ++outside;
            if (x >= 128) ++farHalf;
        }
    if (const char* dir = getenv("PHYSICS_PARTICLE_PICTURE_DIR")) {
        const std::vector<uint8_t> png = PaintedImage_Png(image);
        FILE* file = fopen((std::string(dir) + "/physics_particle_dam_break.png").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(png.data(), 1, png.size(), file);
        fclose(file);
    }
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(outside, 0) << "nothing drawn outside the box";
    EXPECT_GT(farHalf, lit / 10) << "the water has run into the box's right half";
}

} // namespace
