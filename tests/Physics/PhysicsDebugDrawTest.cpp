// Debug drawing on a real Mesa context, read back and compared with the
// primitives' numpy oracle (tests/Graphics_API/primitives_oracle.py),
// given the shapes each scene is defined to draw in pixels: an instance's
// outlines and joint marks in the draw colour, and the library's walk of
// the world in its own colours.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/RenderStateManager.h"
#include "Physics/PhysicsDebugRender.h"
#include "PhysicsBuiltinTestWorld.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

constexpr int32_t kSize = 64;
// This is 0xFF000000. Adding a colour of up to 0xFFFFFF fills the low three bytes, so kOpaque +
// 0x80E680 is 0xFF80E680.
constexpr double kOpaque = 4278190080.0;
constexpr uint32_t kDrawColour = 0x30C0F0;

// One expected primitive. OpsJson writes it as one array, the name first: {"line", {1, 2, 3, 4}}
// becomes ["line", 1, 2, 3, 4].
struct SOp {
    std::string name;
    std::vector<double> args;
};

// Names are pasted in unescaped, so a scene or op name must hold no quotes or backslashes.
std::string OpsJson(const std::string& name, const std::vector<SOp>& ops)
{
    std::string json = R"({"name": ")" + name + R"(", "ops": [)";
    for (size_t i = 0; i < ops.size(); ++i) {
        json += (i ? ", [\"" : "[\"") + ops[i].name + "\"";
        for (double a : ops[i].args) {
            char number[32];
            // Seventeen significant digits bring back the same double when parsed, so a colour
            // word such as 4281385200 arrives unrounded.
            snprintf(number, sizeof number, "%.17g", a);
            json += std::string(", ") + number;
        }
        json += "]";
    }
    return json + "]}";
}

std::vector<SOp> Outline(double l, double t, double r, double b)
{
    // Top, right, bottom, left: each line starts where the one before ended, and the last returns
    // to the first corner.
    return {{"line", {l, t, r, t}}, {"line", {r, t, r, b}}, {"line", {r, b, l, b}}, {"line", {l, b, l, t}}};
}

class CPhysicsDebugDrawTest : public CPhysicsBuiltinTestWorld {
protected:
    void SetUp() override
    {
        CPhysicsBuiltinTestWorld::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no scene is drawn without
        // a context and a device.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
    }

    // A clear picture, then the drawing, then the pixels bottom row first
    // as the oracle reads them.
    template <typename Draw>
    void Scene(const std::string& name, const std::vector<SOp>& expected, Draw draw)
    {
        CRenderStateManager::SetDefaults();
        Graphics_ResetDrawSettings();
        Graphics_SetViewport(0, 0, kSize, kSize);
        Graphics_SetViewArea(0, 0, kSize, kSize, 0);
        Graphics_SetDrawColour(kDrawColour);
        // Sends out what is still batched before the clear. Left until the flush after draw(), it
        // would land on top of this scene's picture.
        Batch_Flush();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        Batch_Flush();
        std::string pixels(size_t(kSize) * kSize * 4, '\0');
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The case and its pixels are appended together, so the nth case belongs to the nth block
        // of 64 * 64 * 4 = 16384 bytes. The count is raised here as well; being 0 for the first
        // scene, it leaves out the comma.
        m_cases += (m_count++ ? ", " : "") + OpsJson(name, expected);
        m_pictures += pixels;
        m_last = pixels;
    }

    void ExpectOracleAgrees()
    {
        const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Graphics_API/primitives_oracle.py");
        std::string out;
        // With PHYSICS_PNG_DIR set, the oracle writes each scene's picture
        // (read back, expected, differences) there.
        const char* pngDir = std::getenv("PHYSICS_PNG_DIR");
        const std::string png = pngDir != nullptr ? std::string(R"("png_dir": ")") + pngDir + "\", " : "";
        // The size is written out as 64 and has to follow kSize. The background is the clear
        // colour used in Scene.
        const std::string header = R"({"size": 64, "background": [0, 0, 0], )" + png + R"("cases": [)" + m_cases + "]}";
        // The input is the JSON on a single line, a newline, then the raw pixels of all scenes end
        // to end.
        ASSERT_TRUE(Oracle_RunPython(script, header + "\n" + m_pictures, &out)) << out;
        int32_t lines = 0;
        // Each step moves to one past the next newline. After the last line that is out.size(),
        // which ends the walk.
        for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1, ++lines)
            EXPECT_EQ(out.compare(at, 3, "ok "), 0) << out.substr(at, out.find('\n', at) - at);
        // One answer per scene, so a script that stops early fails even when all it printed was
        // ok.
        EXPECT_EQ(lines, m_count);
    }

    static bool Blank(const std::string& pixels)
    {
        // Alpha is left out: the clear sets it to 1, so it is not 0 even in an empty picture.
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) return false;
        return true;
    }

    // Members are built in this order and destroyed in reverse, so the context is there for the
    // device's whole life.
    CTestGLContext m_gl{kSize, kSize};
    CTestDrawingDevice m_device{kSize, kSize};
    std::string m_cases;
    std::string m_pictures;
    // The latest scene's pixels alone, for checks made without the oracle.
    std::string m_last;
    int32_t m_count = 0;
};

TEST_F(CPhysicsDebugDrawTest, InstanceOutlinesAndJointMarks)
{
    const int32_t object = PhysicsObject();
    const double colour = kOpaque + kDrawColour;
    // A box, and a circle whose own centre lies 5 pixels off its body's
    // origin: the circle is drawn around the origin.
    CInstance* box = Body(object, 20, 20, BoxDefinition(8, 8, 1));
    auto* round = new CPhysicsFixture();
    round->SetCircleShape(6 * kScale);
    round->density = 1;
    CInstance* ball = Body(object, 44, 40, round);
    // Only the library's copy of the shape is moved, after binding. The expected ellipse stays at
    // 44 ± 6 by 40 ± 6; drawn around the moved centre it would span x 43 to 55 instead of 38 to
    // 50.
    static_cast<b2CircleShape*>(BodyOf(ball)->GetFixtureList()->GetShape())->m_p.Set(0.5f, 0.0f);
    std::vector<SOp> shapes = {{"colour", {colour}}};
    for (const SOp& op : Outline(12, 12, 28, 28)) shapes.push_back(op);
    shapes.push_back({"ellipse", {1, 38, 34, 50, 46}});
    Scene("box and offset circle", shapes, [&] {
        Call("physics_draw_debug", {}, box);
        Call("physics_draw_debug", {}, ball);
    });

    // Joints from body a's side: a revolute cross at its anchor, a
    // prismatic line to a's origin, a distance line between the anchors,
    // a pulley line to its ground anchor and between the ground anchors.
    CInstance* a = Body(object, 16, 32, BoxDefinition(3, 3, 1));
    CInstance* b = Body(object, 48, 32, BoxDefinition(3, 3, 1));
    const SPhysicsJointPair pair{a, b, false};
    ASSERT_GT(World()->CreateRevoluteJoint(pair, 32, 16, false, 0, 0, false, 0, 0), 0);
    ASSERT_GT(World()->CreatePrismaticJoint(pair, 40, 52, 1, 0, false, 0, 0, false, 0, 0), 0);
    ASSERT_GT(World()->CreateDistanceJoint(pair, 20, 40, 44, 44), 0);
    ASSERT_GT(World()->CreatePulleyJoint(pair, 10, 5, 54, 5, 0, 0, 0, 0, 1), 0);
    std::vector<SOp> joints = {{"colour", {colour}}};
    // Only a is drawn, so b's box is not expected: 16 ± 3 by 32 ± 3 gives the corners 13, 29, 19,
    // 35.
    for (const SOp& op : Outline(13, 29, 19, 35)) joints.push_back(op);
    // The cross reaches 2 pixels each way from the anchor (32, 16). The pulley's own anchors are
    // 0, so its line starts at a's origin (16, 32); the matching line on b's side is not expected.
    const std::vector<SOp> marks = {{"line", {30, 14, 34, 18}}, {"line", {30, 18, 34, 14}}, {"line", {40, 52, 16, 32}},
                                    {"line", {20, 40, 44, 44}}, {"line", {16, 32, 10, 5}},  {"line", {10, 5, 54, 5}}};
    joints.insert(joints.end(), marks.begin(), marks.end());
    Scene("joints", joints, [&] { Call("physics_draw_debug", {}, a); });
    // One Python run judges both scenes, so this comes after the last of them.
    ExpectOracleAgrees();
}

TEST_F(CPhysicsDebugDrawTest, TheLibraryWalkFollowsTheFlags)
{
    // A static box: the library fills it in its static colour (0.5, 0.9,
    // 0.5), which is (128, 230, 128).
    CInstance* ground = Body(PhysicsObject(), 32, 20, BoxDefinition(12, 6, 0));
    CInstance* swing = Body(PhysicsObject(), 32, 48, BoxDefinition(4, 4, 1));
    ASSERT_GT(World()->CreateRevoluteJoint(SPhysicsJointPair{ground, swing, false}, 32, 34, false, 0, 0, false, 0, 0),
              0);
    const double green = kOpaque + 0x80E680;
    // Each box is two triangles fanned from its first corner: 32 ± 12 by 20 ± 6 for the ground, 32
    // ± 4 by 48 ± 4 for the moving box. The second colour has red in its low byte, E6, with B3 for
    // green and blue.
    const std::vector<SOp> fill = {{"colour", {green}},
                                   {"triangle", {0, 20, 14, 44, 14, 44, 26}},
                                   {"triangle", {0, 20, 14, 44, 26, 20, 26}},
                                   {"colour", {kOpaque + 0xB3B3E6}},
                                   {"triangle", {0, 28, 44, 36, 44, 36, 52}},
                                   {"triangle", {0, 28, 44, 36, 52, 28, 52}}};
    Scene("shapes", fill, [] { Call("physics_world_draw_debug", {1}); });
    const std::string shapesOnly = m_last;
    EXPECT_EQ(World()->debugRender->GetFlags(), 0u) << "the flags go back to 0";

    // The list passed here leaves out the joint's lines, so this picture is compared only with the
    // one before and then withdrawn from the oracle.
    Scene("shapes and joints", fill, [] { Call("physics_world_draw_debug", {3}); });
    EXPECT_NE(m_last, shapesOnly) << "the joint is drawn over the shapes";
    // Text, pixels and count are taken back together, or later cases would be matched with the
    // wrong pictures. The search string starts at the comma so that no separator is left dangling.
    m_cases.resize(m_cases.rfind(", {\"name\": \"shapes and joints\""));
    m_pictures.resize(m_pictures.size() - m_last.size());
    --m_count;

    // 16 and 32 have no library flag, as the LibraryFlags test below shows, so they draw as little
    // as 0 does.
    for (double flags : {16.0, 32.0, 0.0}) {
        Scene("nothing", {}, [&] { Call("physics_world_draw_debug", {flags}); });
        EXPECT_TRUE(Blank(m_last)) << flags;
    }
    // Walks the world directly, past the built-in that sets the flags. Flags left over from an
    // earlier call would show up here.
    Scene("flags cleared", {}, [&] { World()->world->DebugDraw(); });
    EXPECT_TRUE(Blank(m_last));

    // A full component is 255: white shapes draw white.
    const b2Vec2 square[4] = {{1.0f, 1.0f}, {3.0f, 1.0f}, {3.0f, 3.0f}, {1.0f, 3.0f}};
    Scene("white", {{"colour", {kOpaque + 0xFFFFFF}}, {"triangle", {0, 10, 10, 30, 10, 30, 30}},
                    {"triangle", {0, 10, 10, 30, 30, 10, 30}}},
          [&] { World()->debugRender->DrawSolidPolygon(square, 4, b2Color(1.0f, 1.0f, 1.0f)); });
    ExpectOracleAgrees();
}

TEST(PhysicsDebugColour, ComponentsAreHeldToAByte)
{
    const struct {
        float r, g, b;
        uint32_t word;
    } cases[] = {
        {0.5f, 0.9f, 0.5f, 0x80E680}, {1.0f, 1.0f, 1.0f, 0xFFFFFF}, {0.0f, 0.25f, 0.999f, 0xFF4000},
        {-1.0f, 2.0f, 0.7f, 0xB3FF00},
    };
    // Red is the low byte and blue the high one: (0, 0.25, 0.999) gives 0xFF4000. Components
    // outside 0 to 1 are held at the ends, so -1 gives 00 and 2 gives FF.
    for (const auto& c : cases) EXPECT_EQ(CPhysicsDebugRender::MakeColour(b2Color(c.r, c.g, c.b)), c.word);
    EXPECT_EQ(CPhysicsDebugRender::LibraryFlags(127),
              uint32_t(b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit |
                       b2Draw::e_pairBit));
    EXPECT_EQ(CPhysicsDebugRender::LibraryFlags(16 | 32), 0u);
    // The built-in's numbers are not the library's: 4 asks for centres of mass here, while the
    // library's own bit of value 4 is e_aabbBit. They have to be translated, not passed through.
    EXPECT_EQ(CPhysicsDebugRender::LibraryFlags(4), uint32_t(b2Draw::e_centerOfMassBit));
}

} // namespace
