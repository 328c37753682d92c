// The game's rain, set up through the particle built-ins exactly as its HUD
// does (a line emitter above the room streaming one drop a step, each drop
// leaving a splash when it dies), run 65 updates and three frames: the
// particles equal the particle model's (tests/Particle/oracles), and the
// picture drawn by part_system_drawit on a real Mesa context equals a numpy
// composite of the model's particles as sprite quads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Function/Function_Particle.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Particle/Particle_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Random.h"
#include "support/BuiltinCall.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/SpriteChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kSeed = 424242;
constexpr int32_t kDropSprite = 52;
constexpr int32_t kSplashSprite = 53;
constexpr int32_t kWarmUpdates = 65;
constexpr int32_t kFrames = 3;

// The page: the drop (4 x 16) at (0, 0) in one colour, the splash's four
// frames (16 x 8) below each other at (8, 8k), each its own colour; both
// sprites are centred. The composite draws every particle, oldest first,
// as its frame's quad turned by its drawing angle; pixels whose centre lies
// within 0.02 pixels of a quad's edge may go either way and are not
// compared.
const char* const kOracle = R"(
import io, json, math, sys
import numpy as np
from PIL import Image

DROP = (160, 200, 255)
SPLASH = [(255, 64, 64), (64, 255, 64), (64, 64, 255), (255, 255, 64)]
req = json.load(open(sys.argv[1]))
if req['mode'] == 'page':
    page = Image.new('RGBA', (64, 64), (0, 0, 0, 0))
    for y in range(16):
        for x in range(4):
            page.putpixel((x, y), DROP + (255,))
    for k, colour in enumerate(SPLASH):
        for y in range(8):
            for x in range(16):
                page.putpixel((8 + x, 8 * k + y), colour + (255,))
    out = io.BytesIO()
    page.save(out, format='PNG')
    print(out.getvalue().hex())
    sys.exit(0)

W, H = req['width'], req['height']
img = np.zeros((H, W, 3), dtype=np.uint8)
care = np.ones((H, W), dtype=bool)
py, px = np.mgrid[0:H, 0:W]
cx, cy = px + 0.5, py + 0.5
EPS = 0.02
for kind, age, life, x, y, angle, direction in req['particles']:
    if kind == 1:
        w, h, colour, deg = 4.0, 16.0, DROP, angle + direction
    else:
        w, h, colour, deg = 16.0, 8.0, SPLASH[(age * 4 // life) % 4], angle
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    def place(u, v):
        dx, dy = u - w / 2, v - h / 2
        return np.array([x + c * dx + s * dy, y - s * dx + c * dy])
    tl, tr, bl = place(0, 0), place(w, 0), place(0, h)
    e1, e2 = tr - tl, bl - tl
    qx, qy = cx - tl[0], cy - tl[1]
    det = e1[0] * e2[1] - e1[1] * e2[0]
    a = (qx * e2[1] - qy * e2[0]) / det
    b = (e1[0] * qy - e1[1] * qx) / det
    inside = (a >= 0) & (a < 1) & (b >= 0) & (b < 1)
    near_a = (np.minimum(np.abs(a), np.abs(a - 1)) * w < EPS) & (b > -EPS) & (b < 1 + EPS)
    near_b = (np.minimum(np.abs(b), np.abs(b - 1)) * h < EPS) & (a > -EPS) & (a < 1 + EPS)
    img[inside] = colour
    care &= ~(near_a | near_b)
print(img.tobytes().hex())
print(care.astype(np.uint8).tobytes().hex())
)";

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The data file's sprites 52 and 53 over the oracle's page, loaded into the
// sprite table (slots 0-51 empty).
bool LoadRainSprites(CLoadStateGuard& guard)
{
    std::string hex;
    if (!Oracle_RunPython(kOracle, R"({"mode": "page"})", &hex)) return false;
    std::vector<std::array<int16_t, 11>> entries = {{0, 0, 4, 16, 0, 0, 4, 16, 4, 16, 0}};
    for (int16_t k = 0; k < 4; ++k) entries.push_back({8, int16_t(8 * k), 16, 8, 0, 0, 16, 8, 16, 8, 0});
    std::vector<SSpriteRecordFields> sprites(kSplashSprite + 1);
    for (int32_t i = 0; i < kDropSprite; ++i) sprites[size_t(i)].present = false;
    SSpriteRecordFields& drop = sprites[kDropSprite];
    drop.name = "spr_rain_drop";
    drop.width = 4, drop.height = 16, drop.right = 3, drop.bottom = 15;
    drop.xorigin = 2, drop.yorigin = 8;
    drop.collisionKind = 0;
    drop.pageEntries = {0};
    SSpriteRecordFields& splash = sprites[kSplashSprite];
    splash.name = "spr_rain_splash";
    splash.width = 16, splash.height = 8, splash.right = 15, splash.bottom = 7;
    splash.xorigin = 8, splash.yorigin = 4;
    splash.collisionKind = 0;
    splash.pageEntries = {1, 2, 3, 4};
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk(entries));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, FromHex(hex)}}, false));
    writer.AddChunk("SPRT", SpriteChunk(sprites, uint32_t(entries.size())));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    return Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage) &&
           Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage) &&
           Sprite_Load(GameDataImage + ChunkDataOffset(file, 2), ChunkSize(file, 2), GameDataImage);
}

double Call(const char* name, std::initializer_list<double> args)
{
    const ScriptValue result = Builtin_Call(name, Builtin_Reals(args));
    return result.Kind() == KIND_NUMBER ? result.real : -1.0;
}

// The HUD's Create event in room 6: the system, the splash and drop types,
// the emitter over the top of the room and 200 pixels beyond, one drop a
// step, the rain already falling; the HUD draws it itself.
double BuildRain()
{
    const double ps = Call("part_system_create", {});
    Call("part_system_position", {ps, 0, 0});
    const double splat = Call("part_type_create", {});
    Call("part_type_sprite", {splat, kSplashSprite, 1, 1, 0});
    Call("part_type_speed", {splat, 0, 0, 0, 0});
    Call("part_type_direction", {splat, 180, 180, 0, 0});
    Call("part_type_life", {splat, 10, 10});
    const double rain = Call("part_type_create", {});
    Call("part_type_sprite", {rain, kDropSprite, 0, 0, 0});
    Call("part_type_speed", {rain, 8, 8, 0, 0});
    Call("part_type_direction", {rain, 255, 255, 0, 0});
    Call("part_type_orientation", {rain, 90, 90, 0, 0, 1});
    Call("part_type_life", {rain, 4, 65});
    Call("part_type_death", {rain, 1, splat});
    const double pe = Call("part_emitter_create", {ps});
    Call("part_emitter_region", {ps, pe, 0, kWidth + 200, -16, -16, PS_SHAPE_LINE, PS_DISTR_LINEAR});
    Call("part_emitter_stream", {ps, pe, rain, 1});
    for (int32_t i = 0; i < kWarmUpdates; ++i) Call("part_system_update", {ps});
    Call("part_system_automatic_draw", {ps, 0});
    return ps;
}

// The same in the model's script language (types and systems count from 0).
std::string ModelScript()
{
    std::ostringstream s;
    s << "seed " << kSeed << "\nsystem\n"
      << "type\nsprite 0 " << kSplashSprite << " 1 1 0\nspeed 0 0 0 0 0\ndirection 0 180 180 0 0\nlife 0 10 10\n"
      << "type\nsprite 1 " << kDropSprite << " 0 0 0\nspeed 1 8 8 0 0\ndirection 1 255 255 0 0\n"
      << "orientation 1 1 90 90 0 0\nlife 1 4 65\ndeath 1 1 0\n"
      << "emitter 0\nregion 0 0 3 0 0 " << kWidth + 200 << " -16 -16\nstream 0 0 1 1\n";
    for (int32_t i = 0; i < kWarmUpdates; ++i) s << "update 0\n";
    for (int32_t i = 0; i < kFrames; ++i) s << "updateall\n";
    s << "dump 0\n";
    return s.str();
}

std::string FormatFloat(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// The model's dump of a system: "system S N", then per particle: type age
// lifetime x y xp yp speed direction angle colour alpha size frame seed.
std::string Dump(int32_t system)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    std::ostringstream out;
    out << "system " << system << " " << ps->particleCount << "\n";
    for (int32_t i = 0; i < ps->particleCount; ++i) {
        const CParticle& p = ps->particles[i];
        out << p.type << " " << p.age << " " << p.lifetime;
        for (float v : {p.x, p.y, p.xprevious, p.yprevious, p.speed, p.direction, p.angle}) out << " " << FormatFloat(v);
        out << " " << p.colour << " " << FormatFloat(p.alpha) << " " << FormatFloat(p.size) << " " << p.frameStart
            << " " << p.seed << "\n";
    }
    return out.str();
}

std::vector<std::vector<std::string>> Rows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        rows.emplace_back();
        for (std::string w; words >> w;) rows.back().push_back(w);
    }
    return rows;
}

// Positions pass through sine and cosine: within 1e-4 relative; every
// other column exactly.
void ExpectSameParticles(const std::string& engine, const std::string& model)
{
    const auto a = Rows(engine);
    const auto b = Rows(model);
    ASSERT_EQ(a.size(), b.size()) << "engine:\n" << engine << "model:\n" << model;
    for (size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].size(), b[r].size()) << "row " << r;
        for (size_t c = 0; c < a[r].size(); ++c) {
            if (r > 0 && c >= 3 && c <= 6) {
                const double x = std::strtod(a[r][c].c_str(), nullptr);
                const double y = std::strtod(b[r][c].c_str(), nullptr);
                EXPECT_LE(std::fabs(x - y), 1e-4 * std::fmax(1.0, std::fabs(y))) << "row " << r << " column " << c;
            } else {
                EXPECT_EQ(a[r][c], b[r][c]) << "row " << r << " column " << c;
            }
        }
    }
}

// The request for the composite: the model's particles as
// [type, age, lifetime, x, y, angle, direction].
std::string CompositeRequest(const std::string& model)
{
    std::ostringstream json;
    json << R"({"mode": "expect", "width": )" << kWidth << R"(, "height": )" << kHeight << R"(, "particles": [)";
    const auto rows = Rows(model);
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& p = rows[r];
        json << (r > 1 ? ", " : "") << "[" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ", " << p[4]
             << ", " << p[9] << ", " << p[8] << "]";
    }
    json << "]}";
    return json.str();
}

}  // namespace

TEST(ParticleBuiltinsRain, FollowsTheModelAndDrawsAsTheComposite)
{
    CTestGLContext gl(kWidth, kHeight);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CLoadStateGuard guard;
    CTestDrawingDevice device(kWidth, kHeight);
    ASSERT_TRUE(device.Ok());
    ASSERT_TRUE(LoadRainSprites(guard)) << guard.Errors();
    ASSERT_TRUE(Sprite_Exists(kDropSprite) && Sprite_Exists(kSplashSprite));
    const CBuiltinTableScope table;
    InitParticleFunctions();

    Random_SetSeed(kSeed);
    const int32_t ps = int32_t(BuildRain());
    ASSERT_EQ(ps, 0);
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        ParticleSystem_UpdateAll();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Call("part_system_drawit", {double(ps)});
        Batch_Flush();
    }
    const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);

    const std::string model = ReadWholeFile(TEST_SOURCE_DIR "/Particle/oracles/particle_model.py");
    ASSERT_FALSE(model.empty());
    std::string modelOut;
    ASSERT_TRUE(Oracle_RunPython(model, ModelScript(), &modelOut)) << modelOut;
    const std::string engineOut = Dump(ps);
    ExpectSameParticles(engineOut, modelOut);
    // Drops in flight and splashes on the ground, some of each.
    EXPECT_GT(ParticleSystem_CountParticles(ps), 40);
    EXPECT_NE(engineOut.find("\n0 "), std::string::npos);

    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kOracle, CompositeRequest(modelOut), &expected)) << expected;
    const size_t split = expected.find('\n');
    ASSERT_NE(split, std::string::npos);
    const std::vector<uint8_t> want = FromHex(expected.substr(0, split));
    const std::vector<uint8_t> care = FromHex(expected.substr(split + 1));
    ASSERT_EQ(want.size(), got.size());
    ASSERT_EQ(care.size() * 3, got.size());
    int32_t wrong = 0;
    int32_t lit = 0;
    std::string first;
    for (size_t pixel = 0; pixel < care.size(); ++pixel) {
        const uint8_t* g = &got[pixel * 3];
        const uint8_t* w = &want[pixel * 3];
        lit += (w[0] | w[1] | w[2]) != 0;
        if (care[pixel] == 0 || std::memcmp(g, w, 3) == 0) continue;
        if (wrong++ == 0) {
            first = "pixel (" + std::to_string(pixel % kWidth) + ", " + std::to_string(pixel / kWidth) + "): got " +
                    std::to_string(g[0]) + " " + std::to_string(g[1]) + " " + std::to_string(g[2]) + ", want " +
                    std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
    EXPECT_GT(lit, 600);
    EXPECT_EQ(guard.Errors(), "");
}
