// The particle layer against a float32 model in numpy
// (oracles/particle_model.py), and the properties of its pushes: pairs
// part symmetrically, a poured heap stays in its box and settles.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PhysicsTestWorld.h"
#include "support/Oracle.h"

namespace {

// Hands the request to the model script and returns its output split into lines. A failed run is
// only an EXPECT, so execution goes on with whatever text came back; callers therefore ASSERT the
// number of lines before they index into them.
std::vector<std::string> RunModel(const std::string& request)
{
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Physics/oracles/particle_model.py");
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, request, &out)) << out;
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Reads words that hold the bits of a float32 in hexadecimal, so "3f800000" becomes 1.0. Passing
// bits instead of decimals loses nothing on the way, which is what lets the tests compare with
// ASSERT_EQ.
std::vector<float> Floats(const std::string& line)
{
    std::vector<float> values;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const uint32_t bits = uint32_t(std::stoul(word, nullptr, 16));
        float value;
        // Copies the bits unchanged; a plain conversion would turn 3f800000 into the number
        // 1065353216.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

// Nine significant digits are enough to restore any finite float32 exactly: 0.1f is written as
// 0.100000001. NaN and infinity have no JSON form, so only finite values may be passed.
std::string Json(float value)
{
    char text[64];
    snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

class CPhysicsParticleLayerTest : public CPhysicsTestWorld {
protected:
    CPhysicsParticleSystem& Particles() { return World()->particles; }
};

// Gravity and its scale, step by step through the world's own sub-steps;
// the damping acts between touching particles only, so a lone particle
// falls undamped.
TEST_F(CPhysicsParticleLayerTest, ALoneParticleFollowsTheModelExactly)
{
    World()->SetGravity(0.5f, 10.0f);
    Particles().SetGravityScale(0.75f);
    Particles().SetDamping(0.3f);
    // Must answer index 0, since the loop below reads entry 0 of the position buffer.
    ASSERT_EQ(World()->CreateParticle(0, 0xFFFFFF, 0, 10, 20, 30, -40, 1), 0);
    std::vector<float> got;
    // Stores x then y for each frame, 600 values in all, the order in which the model's values are
    // compared.
    for (int32_t step = 0; step < 300; ++step) {
        Frame(60);
        got.push_back(Particles().GetPositionBuffer()[0].x);
        got.push_back(Particles().GetPositionBuffer()[0].y);
    }
    // The particle is created in pixels, while its buffer and the model use world units, hence the
    // factor kScale.
    const b2Vec2 p = kScale * b2Vec2(10, 20), v = kScale * b2Vec2(30, -40);
    // The model is told a damping of 0 although the system was given 0.3. Equal results then show
    // that damping leaves a lone particle alone; passing 0.3 here would change what is tested.
    const std::string request = R"({"cases": [{"kind": "fall", "p": [)" + Json(p.x) + ", " + Json(p.y) + R"(], "v": [)" +
                                Json(v.x) + ", " + Json(v.y) +
                                R"(], "g": [0.5, 10], "gravity_scale": 0.75, "damping": 0, "dt": )" +
                                Json(1.0f / 60.0f) + R"(, "steps": 300}]})";
    const std::vector<std::string> lines = RunModel(request);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<float> want = Floats(lines[0]);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "value " << i;
}

// One shape to fill with particles. A circle above 0 wins and the other shape fields are ignored;
// otherwise boxW alone decides, NaN meaning a polygon made only of the points.
struct SLatticeCase {
    const char* name;
    // Pixels: the group's place and angle, then the shape built-in calls.
    float x, y, angle;
    float circle;                     // > 0: a circle of this radius
    float boxW, boxH;                 // a box when set (NaN otherwise)
    std::vector<b2Vec2> points;       // added after the box, or a polygon
    bool exact;                       // unrotated: every bit as the model's
};

// Builds each case as a real group and writes the same case into one JSON request, so that the
// script runs once. The comparison comes afterwards, by the index the case has in both lists.
TEST_F(CPhysicsParticleLayerTest, GroupLatticesEqualTheModels)
{
    const float nan = std::nanf("");
    const std::vector<SLatticeCase> cases = {
        {"circle", 100, 50, 0, 37, nan, nan, {}, true},
        {"box of no size", 40, 40, 0, 0, 0, 0, {}, true},
        {"rotated polygon", 200, 120, 30, 0, nan, nan, {{-30, -10}, {25, -20}, {40, 15}, {-5, 35}, {-35, 10}}, false},
        {"box with extra points", 60, 300, 0, 0, 20, 10, {{0, -40}, {35, 0}}, true},
    };
    Particles().SetRadius(2.0f * kScale);
    // Read after the radius is set, so that the model is given the spacing that belongs to this
    // radius.
    const float stride = Particles().GetParticleStride();
    std::string request = R"({"cases": [)";
    std::vector<std::vector<b2Vec2>> made;
    for (const SLatticeCase& c : cases) {
        World()->BeginParticleGroup(0, 0, c.x, c.y, c.angle, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
        std::vector<b2Vec2> shape;
        std::string shapeJson;
        if (c.circle > 0) {
            World()->SetParticleGroupCircle(c.circle);
            shapeJson = R"("circle": )" + Json(std::fabs(c.circle * kScale));
        } else {
            if (!std::isnan(c.boxW)) {
                World()->SetParticleGroupBox(c.boxW, c.boxH);
                // Sizes are half extents, and a size of 0 counts as 1 pixel. The box of no size
                // thus reaches the model with corners at -1 and 1 pixel, not as a single point.
                const float w = (c.boxW == 0 ? 1.0f : c.boxW) * kScale, h = (c.boxH == 0 ? 1.0f : c.boxH) * kScale;
                shape = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
            } else {
                World()->SetParticleGroupPolygon();
            }
            // Points go in after the four box corners, in the same order on both sides; the box
            // with extra points is sent as six points.
            for (const b2Vec2& p : c.points) {
                World()->AddParticleGroupPoint(p.x, p.y);
                shape.push_back(kScale * p);
            }
            shapeJson = R"("polygon": [)";
            for (size_t i = 0; i < shape.size(); ++i)
                shapeJson += (i ? ", [" : "[") + Json(shape[i].x) + ", " + Json(shape[i].y) + "]";
            shapeJson += "]";
        }
        const int32_t group = World()->EndParticleGroup();
        ASSERT_GE(group, 0) << c.name;
        const CPhysicsParticleGroup* g = World()->GetParticleGroup(group);
        // Copies the group's slice of the shared position buffer, from its first index up to index
        // plus count. Being a copy, it stays as it was when later groups are added.
        made.emplace_back(Particles().GetPositionBuffer() + g->GetBufferIndex(),
                          Particles().GetPositionBuffer() + g->GetBufferIndex() + g->GetParticleCount());
        request += std::string(made.size() > 1 ? ", " : "") + R"({"kind": "lattice", "stride": )" + Json(stride) +
                   R"(, "position": [)" + Json(c.x * kScale) + ", " + Json(c.y * kScale) + R"(], "angle": )" +
                   Json(c.angle * kPhysicsImageAngleToRadians) + ", " + shapeJson + "}";
    }
    request += "]}";
    const std::vector<std::string> lines = RunModel(request);
    ASSERT_EQ(lines.size(), 2 * cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        ASSERT_EQ(int32_t(made[k].size()), std::stoi(lines[2 * k]));
        const std::vector<float> want = Floats(lines[2 * k + 1]);
        for (size_t i = 0; i < made[k].size(); ++i) {
            // A turned lattice depends on sine and cosine, whose last bits can differ between
            // maths libraries, so it gets a tolerance of 1e-5 world units.
            if (cases[k].exact) {
                ASSERT_EQ(made[k][i].x, want[2 * i]) << i;
                ASSERT_EQ(made[k][i].y, want[2 * i + 1]) << i;
            } else {
                ASSERT_NEAR(made[k][i].x, want[2 * i], 1e-5) << i;
                ASSERT_NEAR(made[k][i].y, want[2 * i + 1], 1e-5) << i;
            }
        }
    }
    EXPECT_EQ(made[1].size(), 1u) << "a box of no size is one pixel each way";
    EXPECT_TRUE(Particles().Validate());
}

// Equal and opposite pushes: the pair's centre and momentum stay put.
TEST_F(CPhysicsParticleLayerTest, OverlappingParticlesPartSymmetrically)
{
    // Without gravity, only the push between the two particles can move them.
    World()->SetGravity(0, 0);
    ASSERT_EQ(World()->CreateParticle(0, 0, 0, 100, 100, 0, 0, 1), 0);
    // Offset by 5 and 3 pixels, about 5.83 apart. The slope 3 / 5 = 0.6 is the direction checked
    // at the end.
    ASSERT_EQ(World()->CreateParticle(0, 0, 0, 105, 103, 0, 0, 1), 1);
    // Pointers into the live buffers, taken once both particles exist; no particle is added while
    // they are in use.
    const b2Vec2* p = Particles().GetPositionBuffer();
    const b2Vec2* v = Particles().GetVelocityBuffer();
    const b2Vec2 centre = 0.5f * (p[0] + p[1]);
    for (int32_t step = 0; step < 120; ++step) {
        Frame(60);
        const b2Vec2 mid = 0.5f * (p[0] + p[1]);
        ASSERT_NEAR(mid.x, centre.x, 3e-5);
        ASSERT_NEAR(mid.y, centre.y, 3e-5);
        // Both start at rest, so the velocities have to go on cancelling out.
        ASSERT_NEAR(v[0].x + v[1].x, 0.0f, 1e-5);
        ASSERT_NEAR(v[0].y + v[1].y, 0.0f, 1e-5);
    }
    // A lone pair has no pressure: it is only kept from collapsing.
    EXPECT_GE(b2Distance(p[0], p[1]), 0.75f * 2.0f * Particles().GetRadius() * 0.999f);
    // Parted along the line between them.
    EXPECT_NEAR((p[1].y - p[0].y) / (p[1].x - p[0].x), 0.6f, 1e-4);
}

// 2,000 particles poured into a static box fall in, stay in and settle:
// the pool is water without viscosity, so a slow swell is left.
TEST_F(CPhysicsParticleLayerTest, APouredHeapStaysInItsBoxAndSettles)
{
    // A box 200 x 300 pixels inside, walls 20 pixels thick.
    const int32_t object = PhysicsObject();
    // Centre x and y, then half width and half height, in pixels. The left wall spans -20 - 20 =
    // -40 to 0 and the right one starts at 200; the top of the floor is at 420 - 20 = 400.
    const float walls[3][4] = {{100, 420, 140, 20}, {-20, 250, 20, 190}, {220, 250, 20, 190}};
    for (const auto& w : walls) {
        auto* fixture = new CPhysicsFixture();
        fixture->SetBoxShape(w[2] * kScale, w[3] * kScale);
        // No density is set on the walls, and the assert makes sure they are static: walls that
        // fell would make the bounds checked below meaningless.
        ASSERT_EQ(BodyOf(Body(object, w[0], w[1], fixture))->GetType(), b2_staticBody);
    }
    Particles().SetRadius(2.0f * kScale);
    for (int32_t frame = 0; frame < 600; ++frame) {
        // Pours 20 particles a frame for 100 frames, 2,000 in all, at x from 10 to 181. The height
        // cycles through 60 to 66, so that consecutive rows do not start on the same spots. The
        // remaining 500 frames are for settling.
        for (int32_t i = 0; frame < 100 && i < 20; ++i)
            World()->CreateParticle(0, 0, 0, 10.0f + 9.0f * float(i), 60.0f + float(frame % 7), 0, 0, 1);
        Frame(60);
    }
    // An exact count: a particle lost on the way would otherwise go unnoticed, and the loop below
    // reads 2,000 entries.
    ASSERT_EQ(Particles().GetParticleCount(), 2000);
    float fastest = 0.0f, speeds = 0.0f;
    for (int32_t i = 0; i < 2000; ++i) {
        const b2Vec2 p = (1.0f / kScale) * Particles().GetPositionBuffer()[i];
        // Allows one pixel beyond the inner faces at 0, 200 and 400. There is no bound upwards,
        // because y grows downwards and the box is open at the top.
        ASSERT_TRUE(p.x > -1 && p.x < 201 && p.y < 401) << i << ": " << p.x << ", " << p.y;
        const float speed = Particles().GetVelocityBuffer()[i].Length() / kScale;
        fastest = std::max(fastest, speed);
        speeds += speed;
    }
    // The maximum catches a single particle shot out of the heap, the average a pool that keeps
    // moving as a whole.
    EXPECT_LT(fastest, 15.0f) << "pixels a second";
    EXPECT_LT(speeds / 2000.0f, 2.0f) << "pixels a second on average";
}

} // namespace
