// Particle drawing on a real Mesa context, read back against numpy
// composites that place, sample and blend the same particles by the same
// rules: the runner's shape textures, a bound "pt_shape_*" image, animated
// and stretched sprite frames, additive particles summing, both draw
// orders, and the stop at a particle of lifetime 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../Runner/LoadTestSupport.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/BuiltinImage.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/RenderStateManager.h"
#include "Particle/Particle_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"

namespace {

// The same numbers stand as W and H inside the oracle script, and the two have to change together.
// They also size the GL context, the drawing device and the read-back. One picture is 128 * 96 * 3
// = 36864 bytes, so a mismatch shows up in the test's size comparison before any pixel is looked
// at.
constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

// Modes: "assets" prints the hex PNGs of the 64 x 64 page that holds the
// bound shape image and of a 4-frame 8 x 8 sprite strip; "expect" prints
// one hex RGB picture per scene.
const char* const kOracle = R"(
import io, json, math, sys
import numpy as np
from PIL import Image

W, H = 128, 96
req = json.load(open(sys.argv[1]))

def page():
    img = Image.new('RGBA', (64, 64))
    for y in range(64):
        for x in range(64):
            img.putpixel((x, y), (4 * x + 2, 4 * y + 2, 160, 255 if (x // 8 + y // 8) % 2 else 128))
    return img

FRAMES = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
def strip():
    img = Image.new('RGBA', (32, 8))
    for f, c in enumerate(FRAMES):
        for y in range(8):
            for x in range(8):
                img.putpixel((8 * f + x, y), c + (255,))
    return img

def png(img):
    out = io.BytesIO()
    img.save(out, format='PNG')
    return out.getvalue().hex()

if req['mode'] == 'assets':
    print(png(page()))
    print(png(strip()))
    sys.exit(0)

textures = {k: np.frombuffer(bytes.fromhex(v), dtype=np.uint8).reshape(64, 64, 4).astype(np.float64)
            for k, v in req['shapes'].items()}
textures['page'] = np.asarray(page(), dtype=np.float64)
sprite = np.asarray(strip(), dtype=np.float64)
for f in range(4):
    textures['frame%d' % f] = sprite[:, 8 * f:8 * f + 8]

def turn(x, y, dx, dy, deg):
    if abs(deg) < 0.0001:
        return (x + dx, y + dy)
    a = np.float32(deg) * np.float32(0.017453292)
    c, s = float(np.cos(a)), float(np.sin(a))
    return (x + dx * c + dy * s, y - dx * s + dy * c)

# Corners TL, TR, BL of a drawn particle by the kind of its image.
def corners(d):
    if d['kind'] == 'shape':
        x, y, h = float(math.trunc(d['x'])), float(math.trunc(d['y'])), 32
        l, t, r, b = -h * d['xs'], -h * d['ys'], h * d['xs'], h * d['ys']
        return [turn(x, y, l, t, d['angle']), turn(x, y, r, t, d['angle']), turn(x, y, l, b, d['angle'])]
    if d['kind'] == 'entry':
        x, y = d['x'], d['y']
        l, t, r, b = -32 * d['xs'], -32 * d['ys'], 32 * d['xs'], 32 * d['ys']
        return [turn(x, y, l, t, d['angle']), turn(x, y, r, t, d['angle']), turn(x, y, l, b, d['angle'])]
    x, y = d['x'], d['y']
    return [(x, y), (x + 8 * d['xs'], y), (x, y + 8 * d['ys'])]

py, px = np.mgrid[0:H, 0:W]
cx, cy = px + 0.5, py + 0.5
for scene in req['scenes']:
    img = np.zeros((H, W, 3))
    for d in scene:
        tl, tr, bl = (np.array(p) for p in corners(d))
        e1, e2 = tr - tl, bl - tl
        det = e1[0] * e2[1] - e1[1] * e2[0]
        dx, dy = cx - tl[0], cy - tl[1]
        a = (dx * e2[1] - dy * e2[0]) / det
        b = (e1[0] * dy - e1[1] * dx) / det
        inside = (a >= 0) & (a < 1) & (b >= 0) & (b < 1)
        tex = textures[d['tex']]
        th, tw = tex.shape[:2]
        texel = tex[np.clip(np.floor(b * th), 0, th - 1).astype(int), np.clip(np.floor(a * tw), 0, tw - 1).astype(int)]
        c = d['colour']
        tint = np.array([c & 255, (c >> 8) & 255, (c >> 16) & 255], dtype=np.float64) / 255
        src = texel[..., :3] * tint
        alpha = (texel[..., 3:] / 255) * (math.trunc(min(max(d['alpha'], 0), 1) * 255) / 255)
        out = img + src * alpha if d['add'] else src * alpha + img * (1 - alpha)
        img = np.where(inside[..., None], np.clip(np.rint(out), 0, 255), img)
    print(img.astype(np.uint8).tobytes().hex())
)";

// Turns two digits at a time into one byte, so "ff00" gives 255 and 0. Testing i + 1 rather than i
// drops an odd last digit and copes with an empty string. A pair that does not start with a hex
// digit makes std::stoi throw.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Writes the high half of each byte first, so 0xA3 becomes "a3", the order the script's
// bytes.fromhex expects.
std::string ToHex(const uint8_t* data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

// One particle to draw: its type's look and its own state.
struct SPart {
    // DrawScene calls this with the id of a freshly created type before it creates the particle,
    // so each particle gets a type of its own.
    std::function<void(int32_t type)> style;
    float x, y;
    float size;
    float angle;
    // Red is the low byte: 0x00FFFF is full red and green, thus yellow. The oracle unpacks its
    // decimal copy (65535) the same way.
    uint32_t colour;
    // The oracle clamps this to 0..1 and cuts it to a whole step of 255: 0.7 * 255 = 178.5 counts
    // as 178.
    float alpha;
    // Age, lifetime and start pick the sprite frame. In the four-frame scene, age 2 without
    // stretching shows frame 2; age 6 of lifetime 8 stretched shows 4 * 6 / 8 = 3; with animation
    // off the age is ignored, and start 5 wraps to frame 1.
    int32_t age = 0;
    // The default is not 0 because a lifetime of 0 stops the drawing call; only the scene about
    // that sets it.
    int32_t lifetime = 10;
    int32_t frameStart = 0;
};

struct SScene {
    const char* name;
    std::vector<SPart> parts;
    // The parts are listed in order of creation either way. With false, the last one created is
    // drawn first.
    bool oldToNew;
    float ox, oy;
    // Written by hand to agree with parts, as the oracle never sees those. Its entries stand in
    // drawing order, so a new-to-old scene lists them reversed, and particles that must not appear
    // are left out. Positions already include ox and oy (20.7 + 3 = 23.7), and xs and ys are the
    // particle's size times the type's scale.
    std::string expect; // the oracle's description of what is drawn
};

std::function<void(int32_t)> Shape(int32_t shape, bool additive = false, float xs = 1, float ys = 1)
{
    // Captures by value because the lambda runs later, in DrawScene, when the parameters of this
    // function are gone.
    return [=](int32_t t) {
        ParticleType_SetShape(t, shape);
        ParticleType_SetBlend(t, additive);
        ParticleType_SetScale(t, xs, ys);
    };
}

std::function<void(int32_t)> SpriteLook(int32_t sprite, bool animate, bool stretch)
{
    return [=](int32_t t) { ParticleType_SetSprite(t, sprite, animate, stretch, false); };
}

// The particles of a scene in one system, drawn once, then read back.
std::string DrawScene(const SScene& scene)
{
    // Runs before each scene, while the shape textures and the bound image are made only once in
    // the test. The scenes therefore rely on both outliving this call.
    Particle_Reset();
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDrawOrder(system, scene.oldToNew);
    ParticleSystem_SetPosition(system, scene.ox, scene.oy);
    for (const SPart& part : scene.parts) {
        const int32_t type = ParticleType_Create();
        part.style(type);
        ParticleSystem_CreateParticles(system, type, 1, part.x, part.y);
        // Looked up after the creation, so that particleCount already includes the new particle,
        // which sits at the last index. The reference taken from it is used only until the next
        // particle is created.
        CParticleSystem* ps = ParticleSystem_Get(system);
        CParticle& p = ps->particles[ps->particleCount - 1];
        // Overwrites what creation gave these fields, so the picture depends on the scene's
        // numbers alone. The position is not touched here; it comes from the create call.
        p.size = part.size;
        p.angle = part.angle;
        p.colour = part.colour;
        p.alpha = part.alpha;
        p.age = part.age;
        p.lifetime = part.lifetime;
        p.frameStart = part.frameStart;
    }
    // Black matches the zeroed picture the oracle starts from, and it matters for additive
    // particles, which add to whatever is there.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ParticleSystem_Draw(system);
    // Quads still waiting in the batch have to reach the framebuffer before the pixels are read.
    Batch_Flush();
    const std::vector<uint8_t> rgb = Test_ReadBackRGB(kWidth, kHeight);
    return std::string(rgb.begin(), rgb.end());
}

// The sprite id is used only by the frame scene. The scene that stops at lifetime 0 begins with an
// additive disk, so it also shows whether normal blending comes back when the call ends early. Its
// third disk is valid but must stay undrawn, because the stop ends the whole call and does not
// just skip one particle.
std::vector<SScene> Scenes(int32_t sprite)
{
    const uint32_t white = 0xFFFFFF;
    return {
        {"shape textures, offset and rotated",
         {{Shape(PT_SHAPE_DISK), 20.7f, 30.9f, 0.47f, 0, white, 1},
          {Shape(PT_SHAPE_STAR, false, 0.6f, 0.4f), 70.2f, 40.6f, 1.0f, 30, 0x00FFFF, 1},
          {Shape(PT_SHAPE_SQUARE), 100.5f, 70.5f, 0.31f, 0, 0xFF8040, 0.7f}},
         true, 3, -2,
         R"([{"kind": "shape", "tex": "1", "x": 23.7, "y": 28.9, "xs": 0.47, "ys": 0.47, "angle": 0, "colour": 16777215, "alpha": 1, "add": 0},
            {"kind": "shape", "tex": "4", "x": 73.2, "y": 38.6, "xs": 0.6, "ys": 0.4, "angle": 30, "colour": 65535, "alpha": 1, "add": 0},
            {"kind": "shape", "tex": "2", "x": 103.5, "y": 68.5, "xs": 0.31, "ys": 0.31, "angle": 0, "colour": 16744512, "alpha": 0.7, "add": 0}])"},
        {"additive particles sum, then a normal one",
         {{Shape(PT_SHAPE_DISK, true), 50, 48, 0.47f, 0, 0x0000FF, 0.6f},
          {Shape(PT_SHAPE_DISK, true), 62, 48, 0.47f, 0, 0x0000FF, 0.6f},
          {Shape(PT_SHAPE_SQUARE), 56, 70, 0.2f, 0, 0x00FF00, 1}},
         true, 0, 0,
         R"([{"kind": "shape", "tex": "1", "x": 50, "y": 48, "xs": 0.47, "ys": 0.47, "angle": 0, "colour": 255, "alpha": 0.6, "add": 1},
            {"kind": "shape", "tex": "1", "x": 62, "y": 48, "xs": 0.47, "ys": 0.47, "angle": 0, "colour": 255, "alpha": 0.6, "add": 1},
            {"kind": "shape", "tex": "2", "x": 56, "y": 70, "xs": 0.2, "ys": 0.2, "angle": 0, "colour": 65280, "alpha": 1, "add": 0}])"},
        {"new to old: the oldest ends on top",
         {{Shape(PT_SHAPE_SQUARE), 40, 40, 0.23f, 0, 0x0000FF, 1},
          {Shape(PT_SHAPE_SQUARE), 48, 44, 0.23f, 0, 0x00FF00, 1},
          {Shape(PT_SHAPE_SQUARE), 56, 48, 0.23f, 0, 0xFF0000, 1}},
         false, 0, 0,
         R"([{"kind": "shape", "tex": "2", "x": 56, "y": 48, "xs": 0.23, "ys": 0.23, "angle": 0, "colour": 16711680, "alpha": 1, "add": 0},
            {"kind": "shape", "tex": "2", "x": 48, "y": 44, "xs": 0.23, "ys": 0.23, "angle": 0, "colour": 65280, "alpha": 1, "add": 0},
            {"kind": "shape", "tex": "2", "x": 40, "y": 40, "xs": 0.23, "ys": 0.23, "angle": 0, "colour": 255, "alpha": 1, "add": 0}])"},
        {"bound shape image, not truncated",
         {{Shape(PT_SHAPE_SMOKE), 64.5f, 48.25f, 0.75f, 45, white, 1}},
         true, 0, 0,
         R"([{"kind": "entry", "tex": "page", "x": 64.5, "y": 48.25, "xs": 0.75, "ys": 0.75, "angle": 45, "colour": 16777215, "alpha": 1, "add": 0}])"},
        {"sprite frames: animated, stretched, fixed start",
         {{SpriteLook(sprite, true, false), 10, 10, 2, 0, white, 1, 2},
          {SpriteLook(sprite, true, true), 40, 10, 2, 0, white, 1, 6, 8},
          {SpriteLook(sprite, false, false), 70, 10, 1.5f, 0, 0x808080, 1, 3, 10, 5}},
         true, 0, 0,
         R"([{"kind": "sprite", "tex": "frame2", "x": 10, "y": 10, "xs": 2, "ys": 2, "colour": 16777215, "alpha": 1, "add": 0},
            {"kind": "sprite", "tex": "frame3", "x": 40, "y": 10, "xs": 2, "ys": 2, "colour": 16777215, "alpha": 1, "add": 0},
            {"kind": "sprite", "tex": "frame1", "x": 70, "y": 10, "xs": 1.5, "ys": 1.5, "colour": 8421504, "alpha": 1, "add": 0}])"},
        {"a lifetime of 0 ends the call",
         {{Shape(PT_SHAPE_DISK, true), 30, 30, 0.47f, 0, white, 1},
          {Shape(PT_SHAPE_DISK), 60, 30, 0.47f, 0, white, 1, 0, 0},
          {Shape(PT_SHAPE_DISK), 90, 30, 0.47f, 0, white, 1}},
         true, 0, 0,
         R"([{"kind": "shape", "tex": "1", "x": 30, "y": 30, "xs": 0.47, "ys": 0.47, "angle": 0, "colour": 16777215, "alpha": 1, "add": 1}])"},
        {"a shape outside the table ends the call",
         {{Shape(kParticleShapeCount), 30, 30, 0.47f, 0, white, 1}, {Shape(PT_SHAPE_DISK), 60, 30, 0.47f, 0, white, 1}},
         true, 0, 0, "[]"},
    };
}

// The sprite's strip and the page of the bound image, both from the oracle.
struct SAssets {
    std::string page;
    std::string strip;
};

// Relies on the script printing the page first and the strip second, one line each. The hex is
// read into the struct and then decoded, so the caller gets raw PNG bytes.
SAssets Assets()
{
    std::string out;
    // EXPECT rather than ASSERT, since a gtest ASSERT can only be used in a function returning
    // void. A failure is recorded with the script's output, and the function goes on.
    EXPECT_TRUE(Oracle_RunPython(kOracle, R"({"mode": "assets"})", &out)) << out;
    std::istringstream lines(out);
    SAssets assets;
    std::getline(lines, assets.page);
    std::getline(lines, assets.strip);
    return {FromHex(assets.page), FromHex(assets.strip)};
}

} // namespace

// Sets everything up once, asks the oracle for all the pictures in a single run, then draws and
// compares scene by scene. The setup steps build on one another, so they are ASSERTs that leave
// the test at the first failure.
TEST(ParticleDrawReadBack, ScenesMatchTheComposite)
{
    // Declared first, so it is destroyed last: the guard and the device are torn down while the
    // context still exists.
    CTestGLContext gl(kWidth, kHeight);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CLoadStateGuard guard;
    CTestDrawingDevice device(kWidth, kHeight);
    ASSERT_TRUE(device.Ok());
    CRenderStateManager::SetRenderState(12, 1); // blending on, as the game draws
    Particle_CreateTextures();

    // The script draws these images with the same functions it later samples for its composites,
    // so the loaded textures and the reference cannot drift apart.
    const SAssets assets = Assets();
    const std::vector<uint8_t> pagePng(assets.page.begin(), assets.page.end());
    CDataFileWriter writer;
    // The order of the AddChunk calls gives the chunk indices used below: 0 for TPAG and 1 for
    // TXTR. The single entry spans the whole 64 x 64 page.
    writer.AddChunk("TPAG", TexturePageChunk({{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0}}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, pagePng}}, false));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    // The offsets are worked out from the built file but added to GameDataImage, so the guard must
    // have installed the image by now.
    ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage));
    ASSERT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage));
    STextureHandle page;
    // The tag with no index added resolves to the one entry in the TPAG chunk.
    ASSERT_TRUE(Texture_ResolveHandle(kTextureHandleEntryTag, &page));
    // Found by part of its name; the other shapes keep their textures.
    EmbeddedImage images[] = {{"x_pt_shape_smoke_y", page.entry}};
    // The table is global and is about to point at a local array. It is put back right after the
    // binding, so nothing can reach that array once the test has returned.
    const SEmbeddedImageTable saved = EmbeddedImage_Table;
    EmbeddedImage_Table = {images, 1};
    Particle_BindShapeImages();
    EmbeddedImage_Table = saved;
    // The scenes depend on both results. The bound smoke shape is expected at its exact position,
    // while the unbound shapes are expected at coordinates cut to whole numbers.
    ASSERT_EQ(Particle_GetShapeImage(PT_SHAPE_SMOKE), page.entry);
    ASSERT_EQ(Particle_GetShapeImage(PT_SHAPE_SQUARE), nullptr);

    const int32_t sprite = Sprite_CreateEmpty();
    // The 32 x 8 strip is split into 4 frames of 8 x 8, each a single colour, so a wrong frame
    // shows as a wrong colour.
    ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPNGData(reinterpret_cast<const uint8_t*>(assets.strip.data()),
                                                    assets.strip.size(), 4, false, false, false, 0, 0, true));

    const std::vector<SScene> scenes = Scenes(sprite);
    std::string request = R"({"mode": "expect", "shapes": {)";
    // Sends only the shapes that the scenes draw from built-in textures. Each key is the shape's
    // number, which the "tex" fields name. The image index is one above the shape, and the pixels
    // start 16 bytes into its data: 64 * 64 * 4 = 16384 bytes of RGBA. The disk comes first and so
    // takes no comma.
    for (int32_t shape : {PT_SHAPE_DISK, PT_SHAPE_SQUARE, PT_SHAPE_STAR})
        request += (shape != PT_SHAPE_DISK ? ", \"" : "\"") + std::to_string(shape) + "\": \"" +
                   ToHex(BuiltinImage_GetData(shape + 1) + 16, 64 * 64 * 4) + "\"";
    request += "}, \"scenes\": [";
    // A scene that expects "[]" still produces a line, an all-black picture, which keeps lines and
    // scenes in step.
    for (size_t i = 0; i < scenes.size(); ++i) request += (i > 0 ? ", " : "") + scenes[i].expect;
    request += "]}";
    std::string expected;
    // The message is cut short because a single picture is 73728 hex digits long.
    ASSERT_TRUE(Oracle_RunPython(kOracle, request, &expected)) << expected.substr(0, 2000);
    std::istringstream lines(expected);

    for (size_t s = 0; s < scenes.size(); ++s) {
        SCOPED_TRACE(scenes[s].name);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const std::string want = FromHex(line);
        const std::string got = DrawScene(scenes[s]);
        // Has to hold before the loop below, which indexes both strings by the size of one.
        ASSERT_EQ(want.size(), got.size());
        // Every particle drawing ends on normal blending.
        GLint source = 0;
        GLint destination = 0;
        // Read after the batch flush inside DrawScene, so this is the state the drawing left
        // behind, including after the scenes that end early.
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
        // Rounding may differ by a step or two; a pixel centre that lies on
        // a rotated edge may fall either way. (Sizes are chosen so that no
        // pixel centre samples exactly between two texels.)
        int32_t wrong = 0;
        // Counts the pixels that are not black, so that two empty pictures cannot pass as a match.
        int32_t lit = 0;
        std::string first;
        // Each step of 3 is one pixel. For the message, i = 600 is pixel 200, which lies at x =
        // 200 % 128 = 72 and y = 200 / 128 = 1.
        for (size_t i = 0; i < got.size(); i += 3) {
            bool differs = false;
            // The bytes go through uint8_t because char may be signed: 255 would read as -1 and
            // seem only 2 away from 1.
            for (size_t c = 0; c < 3; ++c)
                differs |= std::abs(int32_t(uint8_t(got[i + c])) - int32_t(uint8_t(want[i + c]))) > 2;
            lit += got[i] != 0 || got[i + 1] != 0 || got[i + 2] != 0;
            // The count goes up for every differing pixel, but only the first one sets the text.
            if (differs && wrong++ == 0)
                first = "pixel (" + std::to_string(i / 3 % kWidth) + ", " + std::to_string(i / 3 / kWidth) + ")";
        }
        EXPECT_LE(wrong, 4) << first;
        // Compares two truths: a scene with something to draw must light more than 100 pixels, and
        // the "[]" scene must not.
        EXPECT_EQ(lit > 100, scenes[s].expect != "[]") << lit;
    }
    // Called while the GL context is still in scope.
    Particle_Shutdown();
}
