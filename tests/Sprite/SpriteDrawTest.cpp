// Sprite drawing as the vertex batch receives it: frame wrapping, culling
// against the visible rectangle with its 3D and hand-set projection
// exceptions, the draws that must do nothing, and the error line of a
// refused image.
#include "Sprite/Sprite_Draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TextureQuad.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Sprite/Sprite_Class.h"
#include "support/ConsoleGuard.h"
#include "support/DrawingCapture.h"
#include "support/RecordingConsole.h"

namespace {

using SVertex = STestQuadVertex;

// A 64 x 64 page with three 16 x 16 frames side by side at x 0, 16 and 32,
// a visible rectangle of (0, 0)-(640, 480), and the error console recorded.
class SpriteDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Texture_FreeAll();
        Graphics_ResetMatrices();
        Graphics_SetViewBounds(0, 0, 640, 480, 0);
        Graphics_SetDrawColourAlpha(255, 255, 255, 1.0f);
        m_page = Texture_CreateEmpty(64, 64, false, 0, 0);
        for (int16_t i = 0; i < 3; ++i) m_entries[i] = {int16_t(16 * i), 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(m_page)};
        for (ZQTPageEntry& e : m_entries) m_entryPointers.push_back(&e);
        m_sprite.name = "sprThree";
        m_sprite.frameCount = 3;
        m_sprite.width = 16;
        m_sprite.height = 16;
        m_sprite.xorigin = 8;
        m_sprite.yorigin = 8;
        m_sprite.cullRadius = 20;
        m_sprite.pageEntries = m_entryPointers.data();
        ErrorConsole = &m_errors;
        Batch_Reset();
    }
    void TearDown() override
    {
        // The arrays belong to the test, not to the sprite.
        m_sprite.pageEntries = nullptr;
        m_sprite.textureIds = {0, nullptr};
        Batch_Reset();
        Texture_FreeAll();
        Graphics3DModeFlag = m_3d;
        HandSetProjectionFlag = m_handSet;
        Graphics_ResetMatrices();
    }

    // The frame whose page entry the batch's first vertex samples.
    int32_t DrawnFrame() const
    {
        const std::vector<SVertex> v = Test_BatchQuadVertices();
        if (v.size() != 6) return -1;
        float left = v[0].u;
        for (const SVertex& vertex : v) left = std::min(left, vertex.u);
        return int32_t(left * 64.0f + 0.5f) / 16;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
    bool m_3d = Graphics3DModeFlag;
    bool m_handSet = HandSetProjectionFlag;
    int32_t m_page = -1;
    ZQTPageEntry m_entries[3]{};
    std::vector<ZQTPageEntry*> m_entryPointers;
    CSprite m_sprite;
};

using SDraw = std::function<void(CSprite*, int32_t frame)>;

const std::vector<std::pair<const char*, SDraw>>& FrameDraws()
{
    static const std::vector<std::pair<const char*, SDraw>> draws = {
        {"SpriteDraw", [](CSprite* s, int32_t f) { SpriteDraw(s, f, 0xFFFFFF, 100, 100, 1, 1, 30, 1); }},
        {"SpriteDrawSimple", [](CSprite* s, int32_t f) { SpriteDrawSimple(s, f, 100, 100); }},
        {"DrawStretched", [](CSprite* s, int32_t f) { s->DrawStretched(f, 0xFFFFFF, 10, 10, 32, 8, 1); }},
        {"DrawPart", [](CSprite* s, int32_t f) { s->DrawPart(f, 0xFFFFFF, 0, 0, 16, 16, 10, 10, 1, 1, 1); }},
        {"DrawGeneral",
         [](CSprite* s, int32_t f) { s->DrawGeneral(f, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 16, 16, 10, 10, 1, 1, 0, 1); }},
        {"DrawPos", [](CSprite* s, int32_t f) { s->DrawPos(f, 0xFFFFFF, 0, 0, 9, 0, 9, 9, 0, 9, 1); }},
        {"DrawTiled",
         [](CSprite* s, int32_t f) { s->DrawTiled(f, false, false, 0xFFFFFF, 10, 10, 1, 1, 0, 0, 640, 480, 1); }},
    };
    return draws;
}

} // namespace

TEST_F(SpriteDrawTest, FramesWrapIntoTheSpritesFrameCount)
{
    const struct {
        int32_t frame, drawn;
    } cases[] = {{0, 0}, {7, 1}, {-1, 2}, {-3, 0}, {-4, 2}, {2, 2}};
    for (const auto& [name, draw] : FrameDraws()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " frame " + std::to_string(c.frame));
            Batch_Reset();
            draw(&m_sprite, c.frame);
            EXPECT_EQ(DrawnFrame(), c.drawn);
        }
    }
    EXPECT_EQ(m_errors.text, "");
}

TEST_F(SpriteDrawTest, WholeTextureFramesDrawTheWrappedFramesTexture)
{
    int32_t ids[3] = {Texture_CreateEmpty(8, 8, false, 0, 0), Texture_CreateEmpty(16, 16, false, 0, 0),
                      Texture_CreateEmpty(32, 32, false, 0, 0)};
    m_sprite.pageEntries = nullptr;
    m_sprite.textureIds = {3, ids};
    for (const auto& [name, draw] : FrameDraws()) {
        if (std::string(name) == "DrawPos") continue;  // page entries only
        SCOPED_TRACE(name);
        Batch_Reset();
        draw(&m_sprite, -2);
        EXPECT_EQ(Batch_GetState().texture, Texture_GetGLTexture(ids[1]));
        EXPECT_GT(Batch_GetState().count, 0);
    }
    // Four points need a page entry: nothing, and nothing reported.
    Batch_Reset();
    m_sprite.DrawPos(0, 0xFFFFFF, 0, 0, 9, 0, 9, 9, 0, 9, 1);
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_EQ(m_errors.text, "");
}

TEST_F(SpriteDrawTest, TransformedDrawPlacesByOriginInDegrees)
{
    SpriteDraw(&m_sprite, 1, 0x00FF00, 100, 50, 2, 3, 90, 0.5f);
    const std::vector<SVertex> drawn = Test_BatchQuadVertices();
    Batch_Reset();
    ASSERT_TRUE(Texture_DrawEntryExt(&m_entries[1], 0x00FF00, 8, 8, 100, 50, 2, 3, 90 * 0.017453292f, 0.5f));
    const std::vector<SVertex> direct = Test_BatchQuadVertices();
    ASSERT_EQ(drawn.size(), 6u);
    ASSERT_EQ(direct.size(), 6u);
    EXPECT_EQ(std::memcmp(drawn.data(), direct.data(), 6 * sizeof(SVertex)), 0);
    // A quarter turn: the 32-pixel-wide scaled frame stands upright.
    EXPECT_NEAR(drawn[0].x, 100 - 24, 1e-3);
    EXPECT_NEAR(drawn[0].y, 50 + 16, 1e-3);

    // Stretched: origin (0, 0), scales from the sprite's size.
    Batch_Reset();
    m_sprite.DrawStretched(0, 0xFFFFFF, 10, 20, 64, 8, 1);
    const std::vector<SVertex> stretched = Test_BatchQuadVertices();
    ASSERT_EQ(stretched.size(), 6u);
    EXPECT_FLOAT_EQ(stretched[0].x, 10);
    EXPECT_FLOAT_EQ(stretched[0].y, 20);
    EXPECT_FLOAT_EQ(stretched[2].x, 74);
    EXPECT_FLOAT_EQ(stretched[2].y, 28);
}

TEST_F(SpriteDrawTest, CullingAgainstTheVisibleRectangle)
{
    // The visible rectangle is (0, 0)-(640, 480); the cull radius is 20.
    const struct {
        const char* name;
        bool mode3d, handSet;
        std::function<void(CSprite*)> draw;
        bool drawn;
    } cases[] = {
        {"left - 30 at scale 1", false, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, -30, 240, 1, 1, 0, 1); }, false},
        {"left - 30 at scale 2", false, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, -30, 240, 2, 1, 0, 1); }, true},
        {"left - 30 at y scale -2", false, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, -30, 240, 1, -2, 0, 1); }, true},
        {"left - 20 at scale 1", false, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, -20, 240, 1, 1, 0, 1); }, true},
        {"bottom + 30", false, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, 320, 510, 1, 1, 0, 1); }, false},
        {"right + 21", false, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, 661, 240, 1, 1, 0, 1); }, false},
        {"top - 21", false, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, 320, -21, 1, 1, 0, 1); }, false},
        {"3D mode", true, false, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, -300, 240, 1, 1, 0, 1); }, true},
        {"hand-set projection", false, true, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, -300, 240, 1, 1, 0, 1); }, true},
        {"simple at left - 30", false, false, [](CSprite* s) { SpriteDrawSimple(s, 0, -30, 240); }, false},
        {"simple at left - 20", false, false, [](CSprite* s) { SpriteDrawSimple(s, 0, -20, 240); }, true},
        {"simple in 3D mode", true, false, [](CSprite* s) { SpriteDrawSimple(s, 0, -300, 240); }, false},
        {"simple, hand-set projection", false, true, [](CSprite* s) { SpriteDrawSimple(s, 0, -300, 240); }, true},
        // A 16 x 16 part at scale 1: centre x + 8, reach sqrt(512) / 2.
        {"part centre 12 left of the view", false, false,
         [](CSprite* s) { s->DrawGeneral(0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 16, 16, -20, 240, 1, 1, 0, 1); }, false},
        {"part centre 10 left of the view", false, false,
         [](CSprite* s) { s->DrawGeneral(0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 16, 16, -18, 240, 1, 1, 0, 1); }, true},
        // Unturned its centre would lie 24 right of the view; turned, 8.
        {"part turned half round", false, false,
         [](CSprite* s) { s->DrawGeneral(0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 16, 16, 656, 240, 1, 1, 180, 1); }, true},
        {"part unturned", false, false,
         [](CSprite* s) { s->DrawGeneral(0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 16, 16, 656, 240, 1, 1, 0, 1); }, false},
        {"part, hand-set projection", false, true,
         [](CSprite* s) { s->DrawGeneral(0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 16, 16, -200, 240, 1, 1, 0, 1); }, true},
        {"part in 3D mode", true, false,
         [](CSprite* s) { s->DrawGeneral(0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 16, 16, -200, 240, 1, 1, 0, 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics3DModeFlag = c.mode3d;
        HandSetProjectionFlag = c.handSet;
        Batch_Reset();
        c.draw(&m_sprite);
        EXPECT_EQ(Batch_GetState().count, c.drawn ? 6 : 0);
    }
    EXPECT_EQ(m_errors.text, "");
}

// A view change leaves the culling rectangle stale: the next draw, turned
// or not, culls against the new one, and the one after (bounds fresh,
// quick path) too. Alpha 1 and its float neighbours give 255, 254 and 255.
TEST_F(SpriteDrawTest, StaleViewBoundsAndAlphaNearOne)
{
    const struct {
        float viewLeft, x, angle;
        bool drawn;
    } cases[] = {{0, -300, 0, false}, {-400, -300, 0, true}, {-400, -300, 30, true}, {0, -300, 30, false},
                 {0, 100, 30, true},  {600, 100, 0, false},  {600, 700, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.viewLeft) + " " + std::to_string(c.x) + " " + std::to_string(c.angle));
        Graphics_SetViewBounds(c.viewLeft, 0, 640, 480, 0);
        for (int32_t draw = 0; draw < 2; ++draw) {
            Batch_Reset();
            SpriteDraw(&m_sprite, 0, 0xFFFFFF, c.x, 240, 1, 1, c.angle, 1);
            EXPECT_EQ(Batch_GetState().count, c.drawn ? 6 : 0) << "draw " << draw;
        }
    }
    Graphics_SetViewBounds(0, 0, 640, 480, 0);
    const struct {
        float alpha;
        uint32_t byte;
    } alphas[] = {{1.0f, 255}, {std::nextafter(1.0f, 0.0f), 254}, {std::nextafter(1.0f, 2.0f), 255}, {-1.0f, 0}};
    for (const auto& a : alphas) {
        Batch_Reset();
        SpriteDraw(&m_sprite, 0, 0x123456, 100, 100, 1, 1, 30, a.alpha);
        const std::vector<SVertex> v = Test_BatchQuadVertices();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, 0x123456u | a.byte << 24) << a.alpha;
    }
}

TEST_F(SpriteDrawTest, DrawsThatDoNothingReportNothing)
{
    // This sprite's frames name no texture: any call reaching a writer
    // would report it.
    int32_t missing[3] = {90, 91, 92};
    CSprite broken;
    broken.name = "sprBroken";
    broken.frameCount = 3;
    broken.width = 16;
    broken.height = 16;
    broken.textureIds = {3, missing};
    CSprite vector;
    vector.kind = kSpriteKindVector;
    vector.frameCount = 2;
    vector.width = 16;
    vector.height = 16;
    CSprite skeleton;
    skeleton.kind = kSpriteKindSkeleton;
    skeleton.frameCount = kSpriteSkeletonFrames;
    CSprite empty;

    const struct {
        const char* name;
        CSprite* sprite;
        std::function<void(CSprite*)> draw;
    } cases[] = {
        {"stretched to width 0", &broken, [](CSprite* s) { s->DrawStretched(0, 0xFFFFFF, 10, 10, 0, 8, 1); }},
        {"stretched to height -1", &broken, [](CSprite* s) { s->DrawStretched(0, 0xFFFFFF, 10, 10, 8, -1, 1); }},
        {"stretched valid sprite to width 0", &m_sprite, [](CSprite* s) { s->DrawStretched(0, 0xFFFFFF, 10, 10, 0, 8, 1); }},
        {"vector part", &vector, [](CSprite* s) { s->DrawPart(0, 0xFFFFFF, 0, 0, 8, 8, 10, 10, 1, 1, 1); }},
        {"vector general", &vector,
         [](CSprite* s) { s->DrawGeneral(0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 8, 8, 10, 10, 1, 1, 0, 1); }},
        {"vector four points", &vector, [](CSprite* s) { s->DrawPos(0, 0xFFFFFF, 0, 0, 9, 0, 9, 9, 0, 9, 1); }},
        {"vector draw", &vector, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, 10, 10, 1, 1, 0, 1); }},
        {"vector tiled", &vector,
         [](CSprite* s) { s->DrawTiled(0, true, true, 0xFFFFFF, 10, 10, 1, 1, 0, 0, 640, 480, 1); }},
        {"skeleton draw", &skeleton, [](CSprite* s) { SpriteDraw(s, 5, 0xFFFFFF, -900, 10, 1, 1, 0, 1); }},
        {"skeleton simple", &skeleton, [](CSprite* s) { SpriteDrawSimple(s, 5, 10, 10); }},
        {"skeleton stretched", &skeleton, [](CSprite* s) { s->DrawStretched(0, 0xFFFFFF, 10, 10, 8, 8, 1); }},
        {"skeleton tiled", &skeleton,
         [](CSprite* s) { s->DrawTiled(0, true, true, 0xFFFFFF, 10, 10, 1, 1, 0, 0, 640, 480, 1); }},
        {"skeleton part", &skeleton, [](CSprite* s) { s->DrawPart(0, 0xFFFFFF, 0, 0, 8, 8, 10, 10, 1, 1, 1); }},
        {"no frames", &empty, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, 10, 10, 1, 1, 0, 1); }},
        {"no frames, simple", &empty, [](CSprite* s) { SpriteDrawSimple(s, 0, 10, 10); }},
        {"null sprite", nullptr, [](CSprite* s) { SpriteDraw(s, 0, 0xFFFFFF, 10, 10, 1, 1, 0, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Batch_Reset();
        c.draw(c.sprite);
        EXPECT_EQ(Batch_GetState().count, 0);
    }
    EXPECT_EQ(m_errors.text, "");
    broken.textureIds = {0, nullptr};
}

TEST_F(SpriteDrawTest, RefusedImageReportsTheSpritesName)
{
    int32_t missing[3] = {90, 91, 92};
    ZQTPageEntry freedPage = m_entries[0];
    freedPage.textureId = 50;
    ZQTPageEntry* entries[3] = {&freedPage, &freedPage, nullptr};
    for (const bool byEntry : {false, true}) {
        m_sprite.pageEntries = byEntry ? entries : nullptr;
        m_sprite.textureIds = byEntry ? DynamicArrayOfInteger{0, nullptr} : DynamicArrayOfInteger{3, missing};
        for (const auto& [name, draw] : FrameDraws()) {
            if (!byEntry && std::string(name) == "DrawPos") continue;  // draws nothing without page entries
            SCOPED_TRACE(std::string(name) + (byEntry ? " by page entry" : " by texture id"));
            m_errors.text.clear();
            Batch_Reset();
            draw(&m_sprite, byEntry ? -1 : 1);  // page entries: the null third one
            EXPECT_EQ(m_errors.text, "Error attempting to draw sprite sprThree\n");
            EXPECT_EQ(Batch_GetState().count, 0);
        }
    }
    // A freed page's entry is refused too.
    m_errors.text.clear();
    SpriteDraw(&m_sprite, 0, 0xFFFFFF, 100, 100, 1, 1, 0, 1);
    EXPECT_EQ(m_errors.text, "Error attempting to draw sprite sprThree\n");
}

// A row of turned sprites with angles that repeat and change: each quad
// must hold the corners of its own angle, whatever the row drew before.
TEST_F(SpriteDrawTest, EachTurnedQuadTakesItsOwnAngle)
{
    const float angles[] = {30, 30, -45, 30, 0, 90, 90, 0.01f, 30};
    for (const float degrees : angles) {
        Batch_Reset();
        SpriteDraw(&m_sprite, 0, 0xFFFFFF, 200, 100, 2, 1, degrees, 1);
        const std::vector<SVertex> v = Test_BatchQuadVertices();
        ASSERT_EQ(v.size(), 6u) << degrees;
        const float radians = degrees * kSpriteDegreesToRadians;
        const bool turned = std::fabs(radians) >= 0.001f;
        const float c = turned ? std::cos(radians) : 1.0f;
        const float s = turned ? std::sin(radians) : 0.0f;
        // The top-left corner: origin (8, 8) scaled by (2, 1).
        EXPECT_FLOAT_EQ(v[0].x, 200 + c * -16 + s * -8) << degrees;
        EXPECT_FLOAT_EQ(v[0].y, 100 - s * -16 + c * -8) << degrees;
        // The bottom-right corner, twice in the standard order.
        EXPECT_FLOAT_EQ(v[2].x, 200 + c * 16 + s * 8) << degrees;
        EXPECT_FLOAT_EQ(v[3].y, 100 - s * 16 + c * 8) << degrees;
    }
}

// Sprites on one page join one run of the batch until a render state
// waits to be sent: the next quad then starts a new run, as any
// reservation would.
TEST_F(SpriteDrawTest, RunOfOnePageEndsAtAPendingStateChange)
{
    constexpr int32_t kStateBlend = 12;
    // Every state sent (to nowhere), so that nothing waits at the start.
    CRenderStateManager::SetApplyRoutines([](int32_t, uint32_t) {}, [](int32_t, int32_t, uint32_t) {});
    Batch_Flush();
    ASSERT_FALSE(CRenderStateManager::IsDirty());
    SpriteDraw(&m_sprite, 0, 0xFFFFFF, 100, 100, 1, 1, 0, 1);
    SpriteDraw(&m_sprite, 1, 0xFFFFFF, 120, 100, 1, 1, 45, 1);
    EXPECT_EQ(Batch_GetState().count, 12);
    const uint32_t blend = CRenderStateManager::GetRenderState(kStateBlend);
    CRenderStateManager::SetRenderState(kStateBlend, blend == 0 ? 1u : 0u);
    ASSERT_TRUE(CRenderStateManager::IsDirty());
    SpriteDraw(&m_sprite, 2, 0xFFFFFF, 140, 100, 1, 1, 0, 1);
    EXPECT_EQ(Batch_GetState().count, 6) << "the quads before the change were flushed";
    EXPECT_EQ(DrawnFrame(), 2);
    CRenderStateManager::SetRenderState(kStateBlend, blend);
    Batch_Flush();
    CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
}

namespace {

using SinCosFunction = void (*)(float, float*, float*);

// The sine and cosine forms this processor runs: the plain one, and the
// fused multiply-add one where the processor has it.
std::vector<std::pair<const char*, SinCosFunction>> SinCosForms()
{
    std::vector<std::pair<const char*, SinCosFunction>> forms = {
        {"plain", [](float r, float* s, float* c) { Texture_SinCos(r, s, c); }}};
    if (Texture_FusedMultiplyAdd) forms.emplace_back("fused", Texture_SinCosFused);
    return forms;
}

// Whether sinCos(r) differs in any bit from the double sine and cosine
// rounded to float; a failure is added when `report`.
bool SinCosDiffers(SinCosFunction sinCos, float r, bool report)
{
    float s = 2.0f, c = 2.0f;
    sinCos(r, &s, &c);
    const float wantS = float(std::sin(double(r)));
    const float wantC = float(std::cos(double(r)));
    if (std::memcmp(&s, &wantS, sizeof s) == 0 && std::memcmp(&c, &wantC, sizeof c) == 0) return false;
    if (report) ADD_FAILURE() << "angle " << r << ": " << s << ", " << c << " against " << wantS << ", " << wantC;
    return true;
}

} // namespace

// The turned quads' sine and cosine are the double-precision values
// rounded once to float, for angles of every size: tiny ones (whose sine
// is the angle, sign of zero kept), the quarter-turn boundaries, random
// angles of several magnitudes, and those beyond the polynomial's reach.
TEST(SpriteDrawSinCosTest, EqualsTheDoubleValuesRoundedToFloat)
{
    std::vector<float> angles = {0.0f, -0.0f, 0x1p-12f, -0x1p-12f, 0x1.fffffep-13f, 0.001f, 0.7853982f, -0.7853981f,
                                 1.5707964f, 3.1415927f, -3.1415927f, 4.712389f, 6.2831855f, 9999.999f, -10000.0f,
                                 10000.001f, 123456.79f, -3.0e38f, 90.0f * kSpriteDegreesToRadians,
                                 180.0f * kSpriteDegreesToRadians, 270.0f * kSpriteDegreesToRadians};
    uint32_t seed = 20261214;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (const float range : {0.01f, 1.0f, 7.0f, 100.0f, 10000.0f})
        for (int32_t i = 0; i < 20000; ++i) angles.push_back((next() * 2.0f - 1.0f) * range);
    for (const auto& [name, sinCos] : SinCosForms()) {
        SCOPED_TRACE(name);
        int32_t mismatches = 0;
        for (const float r : angles) mismatches += SinCosDiffers(sinCos, r, mismatches < 5);
        EXPECT_EQ(mismatches, 0) << "of " << angles.size();
        // No angle at all: NaN both.
        for (const float r : {NAN, INFINITY, -INFINITY}) {
            float s = 0.0f, c = 0.0f;
            sinCos(r, &s, &c);
            EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << r;
        }
    }
}

// Every float of either sign up to kTextureSinCosReach, one by one (about
// 2.4 billion a form; a minute or more each in a release build): run on
// demand with --gtest_also_run_disabled_tests after touching the sine and
// cosine.
TEST(SpriteDrawSinCosTest, DISABLED_EqualsTheDoubleValuesRoundedToFloatEverywhere)
{
    uint32_t reach;
    std::memcpy(&reach, &kTextureSinCosReach, sizeof reach);
    for (const auto& [name, sinCos] : SinCosForms()) {
        SCOPED_TRACE(name);
        int64_t mismatches = 0;
        for (uint32_t bits = 0; bits <= reach; ++bits) {
            for (const uint32_t sign : {0u, 0x80000000u}) {
                const uint32_t word = bits | sign;
                float r;
                std::memcpy(&r, &word, sizeof r);
                mismatches += SinCosDiffers(sinCos, r, mismatches < 5);
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// The sprite path's own quad: turned, mirrored and scaled corners exactly
// as the rotation formula gives them, corner ids by vertex slot, and a NaN
// position culled without a word.
TEST_F(SpriteDrawTest, TurnedMirroredQuadCornerIdsAndNaNPosition)
{
    for (const float degrees : {0.0f, 0.03f, 37.5f, 90.0f, -135.0f, 271.0f, 719.0f}) {
        for (const bool ids : {false, true}) {
            SCOPED_TRACE(std::to_string(degrees) + (ids ? " with corner ids" : ""));
            Texture_SetCornerIds(ids);
            Batch_Reset();
            SpriteDraw(&m_sprite, 2, 0x123457, 300.25f, 200.5f, -1.5f, 2.25f, degrees, 0.5f);
            Texture_SetCornerIds(false);
            const std::vector<SVertex> v = Test_BatchQuadVertices();
            ASSERT_EQ(v.size(), 6u);
            const float radians = degrees * kSpriteDegreesToRadians;
            const bool turned = std::fabs(radians) >= 0.001f;
            const float c = turned ? float(std::cos(double(radians))) : 1.0f;
            const float s = turned ? float(std::sin(double(radians))) : 0.0f;
            // Origin (8, 8), crop 16 x 16, scales (-1.5, 2.25).
            const float dx[4] = {-8 * -1.5f, (16 - 8) * -1.5f, (16 - 8) * -1.5f, -8 * -1.5f};
            const float dy[4] = {-8 * 2.25f, -8 * 2.25f, (16 - 8) * 2.25f, (16 - 8) * 2.25f};
            const int32_t corner[6] = {0, 1, 2, 2, 3, 0};
            const uint32_t slotIds[6] = {0, 0x1, 0x10000, 0x10000, 0x10001, 0};
            const uint32_t word = 0x123457u | 127u << 24;
            for (int32_t slot = 0; slot < 6; ++slot) {
                const int32_t k = corner[slot];
                const float x = turned ? 300.25f + c * dx[k] + s * dy[k] : 300.25f + dx[k];
                const float y = turned ? 200.5f - s * dx[k] + c * dy[k] : 200.5f + dy[k];
                EXPECT_EQ(v[slot].x, x) << slot;
                EXPECT_EQ(v[slot].y, y) << slot;
                EXPECT_EQ(v[slot].colour, ids ? (word & 0xFFFEFFFEu) | slotIds[slot] : word) << slot;
                EXPECT_EQ(v[slot].u, (k == 0 || k == 3 ? 32.0f : 48.0f) / 64.0f) << slot;
                EXPECT_EQ(v[slot].v, (k < 2 ? 0.0f : 16.0f) / 64.0f) << slot;
            }
        }
    }
    Batch_Reset();
    SpriteDraw(&m_sprite, 0, 0xFFFFFF, NAN, 100, 1, 1, 0, 1);
    SpriteDraw(&m_sprite, 0, 0xFFFFFF, 100, 100, NAN, 1, 0, 1);
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_EQ(m_errors.text, "");
}

// A sprite drawn onto a batch that already holds its page's quads is
// written in place; the first quad of a run, and any quad the batch cannot
// take in place, go the general way. Both must give the same six vertices
// for every case, and the in-place way must not be taken while the view
// bounds are stale, a render state or program change waits, or the angle
// is beyond the sine's reach.
TEST_F(SpriteDrawTest, InPlaceAndGeneralQuadsAgree)
{
    CRenderStateManager::SetApplyRoutines([](int32_t, uint32_t) {}, [](int32_t, int32_t, uint32_t) {});
    struct SCase {
        float degrees, xscale, yscale, alpha;
        bool ids;
    };
    const SCase cases[] = {
        {0, 1, 1, 1, false},           {0.04f, -2, 0.5f, 0.5f, false},  {33.3f, 1.5f, -1, 1.0f / 255, true},
        {-721, 1, 1, 2, false},        {90, -1, -1, -0.5f, true},       {5.0e5f, 1, 1, 1, false},
        {-3.0e7f, 2, 2, 0.999f, true}, {NAN, 1, 1, 1, false},           {45, 1, 1, NAN, false},
        {45, 1, 1, INFINITY, false},   {12, 1, 1, 254.9f / 255, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + " alpha " + std::to_string(c.alpha));
        Texture_SetCornerIds(c.ids);
        Batch_Flush();
        Batch_Reset();
        SpriteDraw(&m_sprite, 1, 0x123456, 300.5f, 200.25f, c.xscale, c.yscale, c.degrees, c.alpha);
        SpriteDraw(&m_sprite, 1, 0x123456, 300.5f, 200.25f, c.xscale, c.yscale, c.degrees, c.alpha);
        Texture_SetCornerIds(false);
        const std::vector<SVertex> v = Test_BatchQuadVertices();
        ASSERT_EQ(v.size(), 12u);
        EXPECT_EQ(std::memcmp(v.data(), v.data() + 6, 6 * sizeof(SVertex)), 0);
    }

    // Stale bounds: the view moved away between two draws.
    Batch_Reset();
    SpriteDraw(&m_sprite, 0, 0xFFFFFF, 100, 100, 1, 1, 0, 1);
    Graphics_SetViewBounds(1000, 0, 640, 480, 0);
    SpriteDraw(&m_sprite, 0, 0xFFFFFF, 100, 100, 1, 1, 0, 1);
    EXPECT_EQ(Batch_GetState().count, 6) << "culled against the new bounds";
    SpriteDraw(&m_sprite, 0, 0xFFFFFF, 1100, 100, 1, 1, 0, 1);
    EXPECT_EQ(Batch_GetState().count, 12);

    // A program change waiting: the run ends there.
    ShaderManager_RequestProgram(3);
    ASSERT_TRUE(ShaderManager_ProgramChangePending());
    SpriteDraw(&m_sprite, 2, 0xFFFFFF, 1100, 100, 1, 1, 0, 1);
    EXPECT_FALSE(ShaderManager_ProgramChangePending());
    EXPECT_EQ(Batch_GetState().count, 6) << "the quads before the change were flushed";
    EXPECT_EQ(DrawnFrame(), 2);
    ShaderManager_RequestProgram(-1);
    Batch_Flush();
    CRenderStateManager::SetApplyRoutines(nullptr, nullptr);
}

// Where the processor has fused multiply-add, SpriteDraw takes a copy of
// its usual path built for it. Both copies must write the same bytes at
// the angles where the sine and cosine are easiest to get wrong: whole
// and half quarter turns, their float neighbours in radians, tiny and
// near-threshold turns, the edge of the polynomial's reach and past it,
// and no angle at all. The switch cannot turn the copy on where the
// processor lacks it, and the drawing state's reset restores it.
TEST_F(SpriteDrawTest, FusedAndPlainPathsWriteTheSameQuads)
{
    std::vector<float> angles = {0,     -0.0f, 0.01f,  -0.0573f, 0.0574f, 1e-30f,  45,     -45,       90,
                                 -90,   135,   180,    -180,     270,     360,     -360,   720,       1080,
                                 3600,  -7200, 33.3f,  359.99f,  573000,  -572957, 572958, 5.0e5f,    -3.0e7f,
                                 1e38f, NAN,   INFINITY, -INFINITY};
    // The floats either side of each multiple of 45 degrees: where the
    // count of quarter turns changes (odd multiples) or the rest after
    // them is nearly zero (even ones).
    for (int32_t k = -16; k <= 16; ++k) {
        const float degrees = float(k) * 45.0f;
        angles.push_back(std::nextafter(degrees, 1e9f));
        angles.push_back(std::nextafter(degrees, -1e9f));
    }
    const auto quads = [&](bool fused) {
        EXPECT_EQ(Texture_SetFusedPath(fused), fused && Texture_FusedMultiplyAdd);
        std::vector<SVertex> out;
        for (const float degrees : angles) {
            Batch_Reset();
            // The second draw of a run is the in-place one.
            SpriteDraw(&m_sprite, 1, 0x123456, 300.5f, 200.25f, -1.25f, 2.0f, degrees, 0.75f);
            SpriteDraw(&m_sprite, 1, 0x123456, 300.5f, 200.25f, -1.25f, 2.0f, degrees, 0.75f);
            const std::vector<SVertex> v = Test_BatchQuadVertices();
            EXPECT_EQ(v.size(), 12u) << degrees;
            if (v.size() == 12u) {
                EXPECT_EQ(std::memcmp(v.data(), v.data() + 6, 6 * sizeof(SVertex)), 0) << "in place " << degrees;
            }
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    };
    // The fixture's frame, then one whose fields and origin the two copies
    // must widen and convert alike: negative and extreme offsets, a crop
    // past the image, an origin that a float cannot hold exactly.
    for (const bool extreme : {false, true}) {
        SCOPED_TRACE(extreme ? "extreme fields" : "plain fields");
        if (extreme) {
            m_entries[1] = {48, 16, 16, 16, -3, -32768, 300, 32767, 16, 16, int16_t(m_page)};
            m_sprite.xorigin = -7;
            m_sprite.yorigin = (1 << 24) + 1;
        }
        const std::vector<SVertex> plain = quads(false);
        const std::vector<SVertex> fused = quads(true);
        ASSERT_EQ(plain.size(), fused.size());
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(std::memcmp(&plain[i], &fused[i], sizeof(SVertex)), 0)
                << "angle " << angles[i / 12] << " vertex " << i % 12 << ": " << plain[i].x << ", " << plain[i].y
                << " against " << fused[i].x << ", " << fused[i].y;
    }
    Texture_SetFusedPath(false);
    Texture_ResetDrawState();
    EXPECT_EQ(Texture_FusedPathOn, Texture_FusedMultiplyAdd);
}
