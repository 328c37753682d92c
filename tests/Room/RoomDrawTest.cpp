// Drawing the room: the depth merge over fake sequences, the picture's
// rectangle in the window, the GUI transform, the draw-event walks, and
// whole frames of DrawRoom on a real Mesa context read back pixel by pixel.
#include "Room/Room_Draw.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Background/Background_Main.h"
#include "Code/Code_Main.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/RenderStateManager.h"
#include "IO/IO_Main.h"
#include "Run/Run_Command.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/DrawingCapture.h"
#include "support/EngineHarness.h"
#include "support/GLContext.h"
#include "RoomTestSupport.h"

namespace {

// ============================================================ the merge

// A fake sequence: its depths in walking order; drawing logs its kind and
// the draw depth in force.
struct SDrawn {
    char kind;
    float depth;
    float drawDepth;
};

class CFakeSequence final : public IRoomDepthSequence {
public:
    CFakeSequence(char kind, std::vector<float> depths, std::vector<SDrawn>* log)
        : m_kind(kind), m_depths(std::move(depths)), m_log(log)
    {
    }
    bool Peek(float* depth) override
    {
        if (m_at >= m_depths.size()) return false;
        *depth = m_depths[m_at];
        return true;
    }
    void DrawAndAdvance() override { m_log->push_back({m_kind, m_depths[m_at++], CurrentDrawDepth}); }

private:
    char m_kind;
    std::vector<float> m_depths;
    size_t m_at = 0;
    std::vector<SDrawn>* m_log;
};

std::string Kinds(const std::vector<SDrawn>& log)
{
    std::string kinds;
    for (const SDrawn& drawn : log) kinds += drawn.kind;
    return kinds;
}

TEST(RoomDrawMerge, DeepestFirstAndInstanceThenParticlesThenTileOnEqualDepths)
{
    struct SCase {
        std::vector<float> instances, particles, tiles;
        const char* order;
    };
    const SCase cases[] = {
        {{0}, {0}, {0}, "ipt"},
        {{5, 0, -5}, {0}, {10, 0}, "tiipti"},
        {{}, {3, 1}, {2}, "ptp"},
        {{1, 1}, {}, {1, 1}, "iitt"},
        {{-1}, {-1}, {}, "ip"},
        {{}, {}, {}, ""},
    };
    for (const SCase& c : cases) {
        std::vector<SDrawn> log;
        CFakeSequence instances('i', c.instances, &log), particles('p', c.particles, &log), tiles('t', c.tiles, &log);
        Room_DrawMerged(&instances, &particles, &tiles);
        EXPECT_EQ(Kinds(log), c.order);
    }
}

TEST(RoomDrawMerge, DrawDepthFollowsTheItemUpTo11000AndNaNNeverStalls)
{
    const bool saved = Graphics3DModeFlag;
    Graphics3DModeFlag = true;  // the draw depth is kept only in 3D mode here
    std::vector<SDrawn> log;
    CFakeSequence instances('i', {12000, std::nanf("")}, &log), tiles('t', {50, -20}, &log);
    Room_DrawMerged(&instances, nullptr, &tiles);
    Graphics3DModeFlag = saved;
    Graphics_SetDepth(0);
    EXPECT_EQ(Kinds(log), "iitt") << "the NaN-depth instance is drawn too";
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].drawDepth, 11000.0f);
    EXPECT_EQ(log[2].drawDepth, 50.0f);
    EXPECT_EQ(log[3].drawDepth, -20.0f);
}

// ============================================================ the picture's rectangle

TEST(RoomDrawPicture, KeepAspectFitsTheSurfaceCentred)
{
    struct SCase {
        int32_t sw, sh, x, y, w, h;
        bool keep;
        float want[4];
    };
    const SCase cases[] = {
        {640, 480, 0, 0, 1280, 720, true, {160, 0, 960, 720}},
        {640, 480, 0, 0, 720, 1280, true, {0, 370, 720, 540}},
        {640, 480, 0, 0, 1280, 720, false, {0, 0, 1280, 720}},
        {640, 480, 10, 20, 320, 240, true, {10, 20, 320, 240}},
        {0, 480, 0, 0, 1280, 720, true, {0, 0, 1280, 720}},
    };
    for (const SCase& c : cases) {
        float got[4];
        Room_FitPicture(c.sw, c.sh, c.x, c.y, c.w, c.h, c.keep, got);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.sw << "x" << c.sh << " in " << c.w;
    }
}

// ============================================================ GUI space

class RoomDrawGUI : public testing::Test {
protected:
    void SetUp() override
    {
        Graphics_ResetDeviceState();
        ApplicationSurface_Reset();
        Room_ResetGUI();
    }
    void TearDown() override
    {
        KeepAspectRatioFlag = false;
        Graphics_ResetDeviceState();
        ApplicationSurface_Reset();
        Room_ResetGUI();
    }
};

TEST_F(RoomDrawGUI, UnsetSizeIsTheApplicationSurfaceOnItsLetterbox)
{
    Graphics_SetRenderSize(1280, 720);
    KeepAspectRatioFlag = true;
    ApplicationSurface.width = 640;
    ApplicationSurface.height = 480;
    Room_ComputeGUITransform();
    const float* m = Room_GetGUIMatrix();
    EXPECT_FLOAT_EQ(m[0], 1.5f);
    EXPECT_FLOAT_EQ(m[5], 1.5f);
    EXPECT_FLOAT_EQ(m[12], 160.0f);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
    const float* inverse = Room_GetGUIInverseMatrix();
    EXPECT_FLOAT_EQ(1120.0f * inverse[0] + inverse[12], 640.0f);
    EXPECT_FLOAT_EQ(720.0f * inverse[5] + inverse[13], 480.0f);

    // The window taken back into GUI space, rounded outwards.
    Room_SetGUIProjection();
    int32_t bounds[4];
    Graphics_GetViewBounds(bounds);
    EXPECT_EQ(bounds[0], -107);
    EXPECT_EQ(bounds[1], 0);
    EXPECT_EQ(bounds[2], 747);
    EXPECT_EQ(bounds[3], 480);
}

TEST_F(RoomDrawGUI, GivenSizeAndMaximiseWithOffsets)
{
    Graphics_SetRenderSize(800, 600);
    GUIWidth = 400;
    GUIHeight = 200;
    Room_ComputeGUITransform();
    EXPECT_FLOAT_EQ(Room_GetGUIMatrix()[0], 2.0f);
    EXPECT_FLOAT_EQ(Room_GetGUIMatrix()[5], 3.0f);

    GUIMaximise = true;
    GUIScaleX = 2.0f;
    GUIScaleY = 4.0f;
    Room_ComputeGUITransform();
    EXPECT_FLOAT_EQ(Room_GetGUIMatrix()[0], 2.0f);
    EXPECT_FLOAT_EQ(Room_GetGUIMatrix()[5], 4.0f);
    EXPECT_FLOAT_EQ(Room_GetGUIMatrix()[12], 0.0f) << "an offset not set counts as 0";
    GUIOffsetX = 30.0f;
    GUIOffsetY = -8.0f;
    Room_ComputeGUITransform();
    EXPECT_FLOAT_EQ(Room_GetGUIMatrix()[12], 30.0f);
    EXPECT_FLOAT_EQ(Room_GetGUIMatrix()[13], -8.0f);

    // A zero scale draws nothing sensible but leaves finite bounds.
    GUIScaleX = 0.0f;
    Room_SetGUIViewBounds();
    int32_t bounds[4];
    Graphics_GetViewBounds(bounds);
    EXPECT_LE(bounds[0], bounds[2]);

    // Loading a game starts the GUI space afresh.
    Room_Init();
    EXPECT_EQ(GUIWidth, -1);
    EXPECT_EQ(GUIHeight, -1);
    EXPECT_FALSE(GUIMaximise);
    EXPECT_EQ(GUIOffsetX, kGUIOffsetUnset);
}

// ============================================================ draw-event walks

// Units the tests' objects run: 0 records, 1 samples the window's pixel
// (0, 0) as it is when the event runs, 2 draws a filled 8 x 8 rectangle
// at the origin, 3 does nothing.
std::vector<uint32_t>& Samples()
{
    static std::vector<uint32_t> samples;
    return samples;
}

void SamplePixel(CInstance*, CInstance*)
{
    uint8_t rgba[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    Samples().push_back(uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16);
}

void DrawSquare(CInstance*, CInstance*) { Graphics_DrawRectangle(false, 0, 0, 7, 7); }

void Nothing(CInstance*, CInstance*) {}

// What unit 4 does to the room while the instances are drawn: the
// instance it destroys, the object it gives a Draw event (unit 0), the
// sprite it deletes, and the vertices it found waiting in the batch.
struct SMidPass {
    CInstance* destroy = nullptr;
    int32_t giveEventTo = -1;
    int32_t batchCount = -1;
    int32_t deleteSprite = -1;
    bool start3D = false;
    // Per run: the current drawing instance, and the depth of the last
    // vertex waiting in the batch (NaN when none waits).
    std::vector<CInstance*> drawInstances;
    std::vector<float> lastDepths;
};
SMidPass& MidPass()
{
    static SMidPass midPass;
    return midPass;
}

void ChangeTheRoomMidPass(CInstance* self, CInstance* other)
{
    RecordUnit<4>(self, other);
    SMidPass& mid = MidPass();
    mid.batchCount = Batch_GetState().count;
    mid.drawInstances.push_back(CurrentDrawInstance);
    const std::vector<STestQuadVertex> waiting =
        Batch_GetState().stride == int32_t(sizeof(STestQuadVertex)) ? Test_BatchQuadVertices()
                                                                     : std::vector<STestQuadVertex>{};
    mid.lastDepths.push_back(waiting.empty() ? std::nanf("") : waiting.back().z);
    if (mid.start3D) Graphics3DModeFlag = true;
    if (mid.destroy != nullptr) mid.destroy->marked = true;
    if (mid.giveEventTo >= 0) Object_Get(mid.giveEventTo)->MakeEvent(EVENT_DRAW, 0)->code = new CCode(0, 0);
    if (mid.deleteSprite >= 0) {
        // Its texture leaves with it: the vertices waiting on it are drawn first.
        Batch_Flush();
        Sprite_Delete(mid.deleteSprite);
    }
}

const SCompiledFunction kDrawUnits[] = {
    {"lcl_record", RecordUnit<0>},
    {"lcl_sample", SamplePixel},
    {"lcl_square", DrawSquare},
    {"lcl_nothing", Nothing},
    {"lcl_mid_pass", ChangeTheRoomMidPass},
};

void UseDrawUnits()
{
    Code_CompiledFunctions = SCompiledFunctionTable{kDrawUnits, int32_t(std::size(kDrawUnits))};
    UnitRuns().clear();
    Samples().clear();
    MidPass() = SMidPass{};
}

void GiveEvent(int32_t object, int32_t subtype, int32_t unit)
{
    Object_Get(object)->MakeEvent(EVENT_DRAW, subtype)->code = new CCode(unit, 0);
}

const int32_t kAnyBounds[4] = {0, 0, 640, 480};

TEST(RoomDrawEvents, LiveVisibleInstancesInListOrderOnly)
{
    CRoomTestGuard guard;
    UseDrawUnits();
    const int32_t handles = CRoomTestGuard::AddObject(0);
    const int32_t silent = CRoomTestGuard::AddObject(0);
    GiveEvent(handles, 72, 0);
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* deep = room.CreateInstanceAtDepth(5, handles, 0, 0);
    CInstance* near = room.CreateInstanceAtDepth(-5, handles, 0, 0);
    room.CreateInstanceAtDepth(0, silent, 0, 0);
    room.CreateInstanceAtDepth(1, handles, 0, 0)->visible = false;
    room.CreateInstanceAtDepth(2, handles, 0, 0)->marked = true;
    room.CreateInstanceAtDepth(3, handles, 0, 0)->deactivated = true;

    Room_PerformDrawEvent(kAnyBounds, EVENT_DRAW, 72);
    ASSERT_EQ(UnitRuns().size(), 2u);
    EXPECT_EQ(UnitRuns()[0].id, near->id) << "the list runs from the smallest depth";
    EXPECT_EQ(UnitRuns()[1].id, deep->id);

    UnitRuns().clear();
    EXPECT_FALSE(Room_PerformDrawEventClearing(kAnyBounds, EVENT_DRAW, 73, true)) << "nobody performs: no clear";
    EXPECT_TRUE(UnitRuns().empty());
    EXPECT_TRUE(Room_PerformDrawEventClearing(kAnyBounds, EVENT_DRAW, 72, true));
    EXPECT_FALSE(Room_PerformDrawEventClearing(kAnyBounds, EVENT_DRAW, 72, false));
    Run_CurrentRoom = nullptr;
}

// ============================================================ frames on Mesa

// A PNG of one opaque colour (r, g, b), made with zlib: 8-bit RGBA rows,
// each with filter byte 0.
std::vector<uint8_t> SolidPng(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < width; ++x) raw.insert(raw.end(), {r, g, b, 255});
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto put32 = [](std::vector<uint8_t>* out, uint32_t v) {
        for (int i = 3; i >= 0; --i) out->push_back(uint8_t(v >> (8 * i)));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(&png, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        put32(&png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    std::vector<uint8_t> header;
    put32(&header, uint32_t(width));
    put32(&header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

constexpr uint32_t kRed = 0x0000FF;    // colours as the engine writes them: red low
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

class RoomDrawFrame : public testing::Test {
protected:
    static constexpr int32_t kW = 128;
    static constexpr int32_t kH = 72;

    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        UseDrawUnits();
        Sprite_Init();
        Surface_Reset();
        Window_ResetState();
        ApplicationSurface_Reset();
        Room_ResetGUI();
        Graphics_GetWindowSize(&m_gameW, &m_gameH);
        Graphics_SetRenderSize(kW, kH);
        Graphics_SetWindowSize(kW, kH);
        m_room.width = kW;
        m_room.height = kH;
        m_room.colour = kRed;
        Run_CurrentRoom = &m_room;
    }
    void TearDown() override
    {
        Run_CurrentRoom = nullptr;
        Graphics_SetWindowSize(m_gameW, m_gameH);
        Run_CursorSprite = -1;
        KeepAspectRatioFlag = false;
        Surface_FreeAll();
        Surface_Reset();
        Sprite_Init();
        ApplicationSurface_Reset();
        Room_ResetGUI();
        Window_ResetState();
        Graphics_ResetDrawSettings();
        IO_Clear();
    }

    // A sprite of one colour, origin at its top left; its index.
    static int32_t SolidSprite(int32_t size, uint8_t r, uint8_t g, uint8_t b)
    {
        const int32_t index = Sprite_CreateEmpty();
        const std::vector<uint8_t> png = SolidPng(size, size, r, g, b);
        EXPECT_TRUE(Sprite_Get(index)->LoadFromPNGData(png.data(), png.size(), 1, false, false, false, 0, 0, true));
        return index;
    }

    CInstance* Place(int32_t sprite, int32_t depth, float x, float y)
    {
        const int32_t object = CRoomTestGuard::AddObject(depth);
        CInstance* instance = m_room.CreateInstanceAtDepth(depth, object, x, y);
        instance->sprite_index = sprite;
        return instance;
    }

    // The window's pixel once what the frame left in the batch is drawn,
    // as the frame's end draws it.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        Batch_Flush();
        const std::vector<uint8_t> rgb = Test_ReadBackRGB(kW, kH);
        const size_t at = (size_t(y) * kW + size_t(x)) * 3;
        return uint32_t(rgb[at]) | uint32_t(rgb[at + 1]) << 8 | uint32_t(rgb[at + 2]) << 16;
    }

    int32_t m_gameW = 0, m_gameH = 0;
    CTestGLContext m_gl{kW, kH};
    CRoomTestGuard m_guard;
    CTestDrawingDevice m_device{kW, kH};
    CRoom m_room;
};

TEST_F(RoomDrawFrame, RoomColourThenInstancesDeepestFirst)
{
    Place(SolidSprite(8, 0, 255, 0), 0, 10, 10);
    Place(SolidSprite(8, 0, 0, 255), -1, 14, 14);
    DrawRoom();
    EXPECT_EQ(Pixel(11, 11), kGreen);
    EXPECT_EQ(Pixel(15, 15), kBlue) << "the nearer instance is drawn last";
    EXPECT_EQ(Pixel(60, 40), kRed);

    // Without showColour the surface keeps what the last frame left.
    m_room.showColour = false;
    m_room.colour = kGreen;
    DrawRoom();
    EXPECT_EQ(Pixel(60, 40), kRed);
}

TEST_F(RoomDrawFrame, DrawEventReplacesTheSpriteAndMissingResourcesDrawNothing)
{
    CInstance* evented = Place(SolidSprite(8, 0, 255, 0), 0, 10, 10);
    GiveEvent(evented->object_index, 0, 3);
    Place(57, 0, 30, 30);  // a sprite that does not exist
    m_room.backgrounds[0].visible = true;
    m_room.backgrounds[0].index = 9;  // a background that does not exist
    m_room.viewsEnabled = true;
    m_room.views[0].visible = true;
    m_room.views[0].portW = 0;  // nothing to draw into
    m_room.views[0].portH = 0;
    m_room.views[0].viewW = 0;
    m_room.views[1].visible = true;
    m_room.views[1].surface = 77;  // a surface that does not exist
    m_room.views[1].viewW = kW;
    m_room.views[1].viewH = kH;
    m_room.views[1].portW = kW;
    m_room.views[1].portH = kH;
    DrawRoom();
    EXPECT_EQ(Pixel(11, 11), kRed);
    EXPECT_EQ(Pixel(31, 31), kRed);
}

TEST_F(RoomDrawFrame, SimpleDrawOnlyForDefaultImageSettings)
{
    CInstance* instance = Place(SolidSprite(8, 0, 255, 0), 0, 10, 10);
    Graphics_SetDrawAlpha(0.25f);  // what the simple draw takes
    struct SCase {
        float xscale, yscale, angle, alpha;
        uint32_t blend;
        uint32_t wantAlphaByte;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SCase cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0f, 0xFFFFFF, 63u},  {1.0f, 1.0f, -0.0f, 1.0f, 0xFFFFFF, 63u},
        {1.0f, 1.0f, 0.0f, 0.5f, 0xFFFFFF, 127u}, {2.0f, 1.0f, 0.0f, 1.0f, 0xFFFFFF, 255u},
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFFFFFF, 255u}, {1.0f, 1.0f, 90.0f, 1.0f, 0xFFFFFF, 255u},
        {1.0f, 1.0f, nan, 1.0f, 0xFFFFFF, 255u},  {1.0f, 1.0f, 0.0f, 1.0f, 0xFFFFFE, 255u},
    };
    for (const SCase& c : cases) {
        instance->image_xscale = c.xscale;
        instance->image_yscale = c.yscale;
        instance->image_angle = c.angle;
        instance->image_alpha = c.alpha;
        instance->image_blend = c.blend;
        Batch_Flush();
        Room_DrawInstance(instance);
        const std::vector<STestQuadVertex> vertices = Test_BatchQuadVertices();
        const std::string label = "scales " + std::to_string(c.xscale) + ", " + std::to_string(c.yscale) +
                                  ", angle " + std::to_string(c.angle) + ", alpha " + std::to_string(c.alpha) +
                                  ", blend " + std::to_string(c.blend);
        ASSERT_FALSE(vertices.empty()) << label;
        EXPECT_NEAR(double(vertices[0].colour >> 24), double(c.wantAlphaByte), 1.0) << label;
        EXPECT_EQ(CurrentDrawInstance, nullptr);
    }
    Batch_Flush();
}

// The instances are walked without the merge when there are no tiles or
// particle systems: each is looked up after the one before is drawn, and
// whether it has a Draw event is asked as it comes.
TEST_F(RoomDrawFrame, DrawEventsChangingTheRoomMidPassAreSeenByTheInstancesAfter)
{
    CInstance* changer = Place(-1, 10, 0, 0);
    GiveEvent(changer->object_index, 0, 4);
    CInstance* gainsEvent = Place(SolidSprite(8, 0, 255, 0), 5, 10, 10);
    CInstance* destroyed = Place(SolidSprite(8, 0, 0, 255), 0, 30, 30);
    CInstance* hidden = Place(SolidSprite(8, 0, 0, 255), -5, 50, 30);
    hidden->visible = false;
    Place(SolidSprite(8, 0, 255, 0), -10, 50, 10);
    MidPass().destroy = destroyed;
    MidPass().giveEventTo = gainsEvent->object_index;
    DrawRoom();
    ASSERT_EQ(UnitRuns().size(), 2u);
    EXPECT_EQ(UnitRuns()[0].id, changer->id);
    EXPECT_EQ(UnitRuns()[1].unit, 0) << "the event given mid-pass runs in place of the sprite";
    EXPECT_EQ(UnitRuns()[1].id, gainsEvent->id);
    EXPECT_EQ(Pixel(11, 11), kRed);
    EXPECT_EQ(Pixel(31, 31), kRed) << "destroyed before its turn";
    EXPECT_EQ(Pixel(51, 31), kRed) << "invisible";
    EXPECT_EQ(Pixel(51, 11), kGreen);
    EXPECT_EQ(CurrentDrawInstance, nullptr);
}

// The walk keeps the last sprite it looked up only until game code runs:
// a Draw event between two instances of one sprite deletes it, and the
// second draws nothing (a kept sprite would be read after it was freed).
TEST_F(RoomDrawFrame, SpriteDeletedByADrawEventIsNotDrawnByTheInstancesAfter)
{
    const int32_t shared = SolidSprite(8, 0, 255, 0);
    Place(shared, 10, 10, 10);
    Place(shared, 8, 50, 10);
    GiveEvent(Place(-1, 5, 0, 0)->object_index, 0, 4);
    Place(shared, 0, 30, 30);
    MidPass().deleteSprite = shared;
    DrawRoom();
    ASSERT_EQ(UnitRuns().size(), 1u);
    EXPECT_FALSE(Sprite_Exists(shared));
    EXPECT_EQ(Pixel(11, 11), kGreen);
    EXPECT_EQ(Pixel(51, 11), kGreen);
    EXPECT_EQ(Pixel(31, 31), kRed) << "drawn with the deleted sprite";
}

// Whether each instance is drawn at its own depth (3D mode) is asked again
// after a Draw event, and the event runs with the walk's outer drawing
// instance current, not the instance drawn before it.
TEST_F(RoomDrawFrame, DrawEventsSeeTheOuterDrawInstanceAndTurning3DOnGivesTheInstancesAfterTheirDepth)
{
    const int32_t sprite = SolidSprite(8, 0, 255, 0);
    Place(sprite, 20, 10, 10);
    const int32_t changer = Place(-1, 10, 0, 0)->object_index;
    GiveEvent(changer, 0, 4);
    Place(sprite, 3, 30, 10);
    m_room.CreateInstanceAtDepth(-5, changer, 0, 0)->sprite_index = -1;
    MidPass().start3D = true;
    DrawRoom();
    ASSERT_EQ(MidPass().drawInstances.size(), 2u);
    EXPECT_EQ(MidPass().drawInstances[0], nullptr);
    EXPECT_EQ(MidPass().drawInstances[1], nullptr) << "the instance drawn before the event is not current";
    EXPECT_EQ(CurrentDrawInstance, nullptr);
    EXPECT_FALSE(Graphics3DModeFlag) << "the frame puts the game's 3D mode back";
    ASSERT_EQ(MidPass().lastDepths.size(), 2u);
    EXPECT_NE(MidPass().lastDepths[0], 3.0f);
    EXPECT_EQ(MidPass().lastDepths[1], 3.0f) << "drawn at its own depth once 3D mode is on";
    EXPECT_EQ(Pixel(11, 11), kGreen);
    EXPECT_EQ(Pixel(31, 11), kGreen);
}

// The picture goes into the window without blending, depth, stencil or
// alpha tests; the states the game asked for are in force again after it.
TEST_F(RoomDrawFrame, ThePictureLeavesTheRequestedStatesInForce)
{
    const int32_t ids[] = {12, 1, 25, 5};
    uint32_t before[4] = {};
    for (int32_t i = 0; i < 4; ++i) before[i] = CRenderStateManager::GetRenderState(ids[i]);
    CRenderStateManager::SetRenderState(12, 1);  // blending
    CRenderStateManager::SetRenderState(1, 1);   // depth test
    CRenderStateManager::SetRenderState(25, 1);  // stencil test
    CRenderStateManager::SetRenderState(5, 1);   // alpha test
    Place(SolidSprite(8, 0, 255, 0), 0, 10, 10);
    DrawRoom();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(Graphics_GetRecordedRenderState().alphaTestEnabled);
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    for (int32_t i = 0; i < 4; ++i) CRenderStateManager::SetRenderState(ids[i], before[i]);
    Batch_Flush();
}

// The tiled backgrounds are cut to the view, so they share the batch of
// the instances drawn after them (one draw on one texture page).
TEST_F(RoomDrawFrame, BackgroundsAreDrawnBeforeTheInstancesAndBehindThem)
{
    Background_Init();
    const int32_t background = Background_Create();
    ASSERT_GE(background, 0);
    Background_Get(background)->CreateFromColour(16, 16, kBlue, true);
    m_room.backgrounds[0].visible = true;
    m_room.backgrounds[0].index = background;
    m_room.backgrounds[0].htiled = true;
    m_room.backgrounds[0].vtiled = true;
    GiveEvent(Place(-1, 10, 0, 0)->object_index, 0, 4);
    Place(SolidSprite(8, 0, 255, 0), 0, 10, 10);
    DrawRoom();
    EXPECT_GT(MidPass().batchCount, 0) << "the backgrounds wait in the batch for the instances";
    EXPECT_EQ(Pixel(11, 11), kGreen);
    EXPECT_EQ(Pixel(60, 40), kBlue);
    EXPECT_EQ(Pixel(kW - 1, kH - 1), kBlue);
    Background_Init();
}

TEST_F(RoomDrawFrame, KeepAspectLetterboxesWithTheWindowColourAndTheGUIOnThePicture)
{
    // A 64 x 48 surface in the 128 x 72 window: 96 x 72 at x 16.
    Graphics_SetWindowSize(64, 48);
    KeepAspectRatioFlag = true;
    Window_SetColour(kBlue);
    m_room.width = 64;
    m_room.height = 48;
    m_room.clearDisplay = true;
    Graphics_SetDrawColour(kGreen);
    GiveEvent(Place(-1, 0, 0, 0)->object_index, 64, 2);
    DrawRoom();
    EXPECT_FLOAT_EQ(AppSurfaceDrawX, 16.0f);
    EXPECT_EQ(Pixel(8, 40), kBlue);
    EXPECT_EQ(Pixel(60, 40), kRed);
    EXPECT_EQ(Pixel(119, 40), kBlue);
    // GUI (0, 0)-(8, 8) scaled 1.5 onto the picture: x 16 to 28.
    EXPECT_EQ(Pixel(17, 1), kGreen);
    EXPECT_EQ(Pixel(26, 10), kGreen);
    EXPECT_EQ(Pixel(14, 1), kBlue);
    EXPECT_EQ(Pixel(30, 14), kRed);
}

TEST_F(RoomDrawFrame, PreDrawClearsJustBeforeItsFirstPerformer)
{
    m_room.clearDisplay = true;
    Window_SetColour(kBlue);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GiveEvent(Place(-1, 0, 0, 0)->object_index, 76, 1);
    DrawRoom();
    ASSERT_EQ(Samples().size(), 1u);
    EXPECT_EQ(Samples()[0], kBlue);
}

TEST_F(RoomDrawFrame, CursorSpriteAtTheMouse)
{
    Run_CursorSprite = SolidSprite(4, 0, 0, 255);
    IO_RawMouseState.x = 40;
    IO_RawMouseState.y = 20;
    IO_Update();
    DrawRoom();
    EXPECT_EQ(Pixel(41, 21), kBlue);
    EXPECT_EQ(Pixel(39, 21), kRed);
    EXPECT_EQ(Pixel(41, 25), kRed);
}

// ============================================================ through the engine

TEST(RoomDrawHarness, UnbalancedSurfaceStackSkipsTheGUIForThatFrame)
{
    // The game runs as with "-noerrors" (the boot sets the switch, so the
    // event clears it), so the report is no dialog that ends the game.
    struct SShowErrorsScope {
        bool saved = Runner_ShowErrors;
        ~SShowErrorsScope() { Runner_ShowErrors = saved; }
    } showErrors;
    SHarnessGame game;
    game.newFormat = false;
    SHarnessObject object;
    object.name = "obj_target";
    // Frame 1 leaves a target set; frame 2 resets it first.
    object.events.push_back({EVENT_DRAW, 77, [](CInstance*, CInstance*) {
                                 Runner_ShowErrors = false;
                                 if (CEngineHarness::Current()->Frame() == 1)
                                     Surface_SetTarget(0, Surface_Create(8, 8, -1));
                                 else if (Surface_StackDepth() != 0)
                                     Surface_ResetTarget();
                             }});
    object.events.push_back({EVENT_DRAW, 64, nullptr});
    game.objects.push_back(object);
    game.rooms.push_back(HarnessRoom("rm_a", {HarnessPlaced(0, 100001)}));
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(2);
    const std::string trace = harness.TraceText();
    const size_t second = trace.find("frame 2");
    ASSERT_NE(second, std::string::npos) << trace << harness.ErrorOutput();
    const std::string gui = "Draw 64 obj_target";
    EXPECT_EQ(trace.substr(0, second).find(gui), std::string::npos) << trace;
    EXPECT_NE(trace.substr(second).find(gui), std::string::npos) << trace;
    EXPECT_NE(harness.ErrorOutput().find(
                  "Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
              std::string::npos)
        << harness.ErrorOutput();
}

} // namespace
