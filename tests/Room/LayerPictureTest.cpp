// The layer pass in pictures: a painted newer-format game whose room holds
// background, asset and instance layers, booted by the engine harness, one
// frame run and the window read back, against the picture a numpy model
// computes from the same description (tests/Room/layer_picture.py).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Room.h"
#include "support/Oracle.h"
#include "support/PaintedGame.h"
#include "support/RoomChunkWriter.h"

namespace {

// Pixels here keep red in the low byte, then green, blue and alpha in the top byte, so kOpaque or
// 0x0000FF is solid red. Layer colours use the same layout, and a colour written without the top
// byte would have alpha 0.
constexpr uint32_t kOpaque = 0xFF000000u;

// ------------------------------------------------------------ the scene

// Sprite n shows image n.
enum : int32_t { kChecker, kRed, kArrow, kWhite, kTiles, kYellow, kBlue, kImageCount };

// The colours go to the top left, top right, bottom left and bottom right quarter, in that order.
// A pixel's index is 2 for the lower half plus 1 for the right half: in a 16 by 8 image, x 12, y 1
// takes colours[1].
SPaintedImage Quadrants(int32_t w, int32_t h, const uint32_t colours[4])
{
    SPaintedImage image = PaintedImage_Filled(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.pixels[size_t(y * w + x)] = kOpaque | colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
    return image;
}

std::vector<SPaintedImage> Images()
{
    // Equal colours lie on the diagonals, so copies of the 16 by 16 image laid side by side
    // continue as one checker of 8 pixel squares, and a wrong tiling offset shows at once.
    const uint32_t checker[4] = {0x303030, 0x8080A0, 0x8080A0, 0x303030};
    const uint32_t arrow[4] = {0xFF0000, 0x00FFFF, 0xFF00FF, 0x00FF00};  // four corners tell the turn
    // Top and bottom rows repeat, which leaves a left half of one colour and a right half of
    // another, 16 pixels each. A tile's left value therefore decides the colour it shows.
    const uint32_t tiles[4] = {0x00C0C0, 0xC000C0, 0x00C0C0, 0xC000C0};
    // The enum value is the place in this vector and, through Painted, the sprite index as well. A
    // new image needs its enumerator before kImageCount and an assignment here.
    std::vector<SPaintedImage> images(kImageCount);
    images[kChecker] = Quadrants(16, 16, checker);
    images[kRed] = PaintedImage_Filled(24, 24, kOpaque | 0x0000FF);
    images[kArrow] = Quadrants(16, 8, arrow);
    images[kWhite] = PaintedImage_Filled(16, 16, kOpaque | 0xFFFFFF);
    images[kTiles] = Quadrants(32, 16, tiles);
    images[kYellow] = PaintedImage_Filled(20, 20, kOpaque | 0x00FFFF);
    images[kBlue] = PaintedImage_Filled(24, 24, kOpaque | 0xFF0000);
    return images;
}

// One scene feeds both sides of the comparison: Painted turns it into the game and Describe into
// the model's input. A field that just one of them reads makes the pictures differ for no fault of
// the drawing.
struct SLayerScene {
    std::vector<SWrittenLayer> layers;
    std::vector<SWrittenRoomView> views;  // empty: views off
    int32_t instanceX = 60, instanceY = 110;
};

// The types used in these scenes are 1 for a background, 2 for instances and 3 for tiles and
// sprites. A larger depth lies further back.
SWrittenLayer Layer(int32_t id, int32_t type, int32_t depth, float x = 0.0f, float y = 0.0f)
{
    SWrittenLayer layer;
    layer.name = "layer_" + std::to_string(id);
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    layer.x = x;
    layer.y = y;
    return layer;
}

SWrittenLayerSprite Sprite(int32_t sprite, int32_t x, int32_t y)
{
    SWrittenLayerSprite element;
    element.sprite = sprite;
    element.x = x;
    element.y = y;
    // The model's input carries no image speed, so the element must stand still on its first
    // image.
    element.speed = 0.0f;
    return element;
}

// left is the x inside the sprite's image where the tile's source rectangle starts; size, scale
// and colour keep the defaults of the written record.
SWrittenLayerTile Tile(int32_t sprite, int32_t x, int32_t y, int32_t left)
{
    SWrittenLayerTile tile;
    tile.sprite = sprite;
    tile.x = x;
    tile.y = y;
    tile.left = left;
    return tile;
}

// View and port are both 320 wide, so nothing is scaled across. View(300, 320) puts room x 300 at
// window x 320, and room x 600 at window x 620.
SWrittenRoomView View(int32_t viewX, int32_t portX)
{
    SWrittenRoomView view;
    view.viewX = viewX;
    view.viewW = 320;
    view.portX = portX;
    view.portW = 320;
    return view;
}

// A tiled checker from an odd offset at the back; at 500 a layer shifted
// by 500 whose tile at x 100 lands at 600 (only the right view shows it);
// at 100 sprites scaled, turned by 90 degrees and blended; an invisible
// layer; at -100 the instance over them all. Nothing blends.
SLayerScene OpaqueScene()
{
    SLayerScene scene;
    SWrittenLayer back = Layer(1, 1, 1000, 5.0f, 3.0f);
    back.background.sprite = kChecker;
    back.background.htiled = back.background.vtiled = true;
    back.background.speed = 0.0f;
    SWrittenLayer tiles = Layer(2, 3, 500, 500.0f);
    // With the layer's 500 added, the second tile lands at x 20, left of where the right view
    // begins at 300. A pass that forgot the offset would put it at -480, outside both views.
    tiles.tiles = {Tile(kTiles, 100, 40, 16), Tile(kTiles, -480, 200, 0)};
    SWrittenLayer sprites = Layer(3, 3, 100);
    // The 24 by 24 red grows to 48 by 72 and covers x 40 to 88, y 60 to 132. The instance at (60,
    // 110) falls inside it, which makes the depth order of the two layers visible.
    SWrittenLayerSprite scaled = Sprite(kRed, 40, 60);
    scaled.xscale = 2.0f;
    scaled.yscale = 3.0f;
    // The quarter turn makes the 16 by 8 image cover 8 by 16 pixels, with its edges still on whole
    // pixels, as an exact comparison needs.
    SWrittenLayerSprite turned = Sprite(kArrow, 120, 100);
    turned.angle = 90.0f;
    // This 16 by 16 square at (70, 90) lies wholly inside the scaled red, so the picture also
    // tells which of two sprites in one layer is drawn on top. White times the green tint gives
    // pure green.
    SWrittenLayerSprite tinted = Sprite(kWhite, 70, 90);
    tinted.colour = kOpaque | 0x00FF00;
    sprites.sprites = {scaled, turned, tinted};
    SWrittenLayer hidden = Layer(4, 3, 0);
    hidden.visible = false;
    // Were the layer drawn, this blue square would cover the checker in the room's corner.
    hidden.sprites = {Sprite(kBlue, 0, 0)};
    SWrittenLayer instances = Layer(5, 2, -100);
    instances.instances = {100001};
    scene.layers = {back, tiles, sprites, hidden, instances};
    return scene;
}

// ----------------------------------------------------- the model's input

std::string Json(const SWrittenLayer& layer)
{
    char head[160];
    // Nine significant digits are enough to carry a float through text and back unchanged.
    // Background, tiles and sprites are written for each layer whatever its type, so the model
    // finds the same keys everywhere.
    snprintf(head, sizeof head, "{\"type\":%d,\"depth\":%d,\"x\":%.9g,\"y\":%.9g,\"visible\":%s", layer.type,
             layer.depth, double(layer.x), double(layer.y), layer.visible ? "true" : "false");
    const SWrittenLayerBackground& b = layer.background;
    std::string json = std::string(head) + ",\"background\":{\"visible\":" + (b.visible ? "true" : "false") +
                       ",\"sprite\":" + std::to_string(b.sprite) + ",\"htiled\":" + (b.htiled ? "true" : "false") +
                       ",\"vtiled\":" + (b.vtiled ? "true" : "false") + ",\"stretch\":" +
                       (b.stretch ? "true" : "false") + ",\"colour\":" + std::to_string(b.colour) + "},\"tiles\":[";
    for (size_t i = 0; i < layer.tiles.size(); ++i) {
        const SWrittenLayerTile& t = layer.tiles[i];
        char text[256];
        // snprintf cuts text that outgrows the array, so a new field here needs the array's size
        // checked. The colour is written unsigned because its alpha sits in the top byte:
        // 0x80FFFFFF becomes 2164260863.
        snprintf(text, sizeof text,
                 "%s{\"sprite\":%d,\"x\":%d,\"y\":%d,\"left\":%d,\"top\":%d,\"w\":%d,\"h\":%d,\"xscale\":%.9g,"
                 "\"yscale\":%.9g,\"colour\":%u}",
                 i ? "," : "", t.sprite, t.x, t.y, t.left, t.top, t.width, t.height, double(t.xscale),
                 double(t.yscale), t.colour);
        json += text;
    }
    json += "],\"sprites\":[";
    for (size_t i = 0; i < layer.sprites.size(); ++i) {
        const SWrittenLayerSprite& s = layer.sprites[i];
        char text[256];
        snprintf(text, sizeof text,
                 "%s{\"sprite\":%d,\"x\":%d,\"y\":%d,\"xscale\":%.9g,\"yscale\":%.9g,\"angle\":%.9g,\"colour\":%u}",
                 i ? "," : "", s.sprite, s.x, s.y, double(s.xscale), double(s.yscale), double(s.angle), s.colour);
        json += text;
    }
    return json + "]}";
}

std::string Describe(const SLayerScene& scene, const std::vector<SPaintedImage>& images, const std::string& output)
{
    std::string json = "{\"output\":\"" + output + "\",\"window\":[640,480],\"instance\":{\"sprite\":" +
                       std::to_string(kYellow) + ",\"x\":" + std::to_string(scene.instanceX) + ",\"y\":" +
                       std::to_string(scene.instanceY) + "},\"images\":[";
    for (size_t n = 0; n < images.size(); ++n) {
        json += std::string(n ? "," : "") + "{\"w\":" + std::to_string(images[n].width) + ",\"h\":" +
                std::to_string(images[n].height) + ",\"rgba\":[";
        // Each pixel is split from the low byte up, which gives red, green, blue, alpha:
        // 0xFF0000FF becomes 255,0,0,255. The comma is left out just before the very first byte.
        for (size_t i = 0; i < images[n].pixels.size(); ++i)
            for (int s = 0; s < 32; s += 8)
                json += (i == 0 && s == 0 ? "" : ",") + std::to_string((images[n].pixels[i] >> s) & 0xFF);
        json += "]}";
    }
    // The room's size and colour are fixed here and must agree with Painted: 16, 32, 64 is its
    // roomColour 0x402010 read from the low byte up.
    json += "],\"room\":{\"width\":640,\"height\":480,\"colour\":[16,32,64],\"layers\":[";
    for (size_t i = 0; i < scene.layers.size(); ++i) json += (i ? "," : "") + Json(scene.layers[i]);
    json += "],\"views\":[";
    for (size_t i = 0; i < scene.views.size(); ++i) {
        const SWrittenRoomView& v = scene.views[i];
        char text[160];
        snprintf(text, sizeof text, "%s{\"view\":[%d,%d,%d,%d],\"port\":[%d,%d,%d,%d]}", i ? "," : "", v.viewX,
                 v.viewY, v.viewW, v.viewH, v.portX, v.portY, v.portW, v.portH);
        json += text;
    }
    return json + "]}}";
}

std::vector<uint8_t> Expected(const SLayerScene& scene, const std::vector<SPaintedImage>& images)
{
    CTempDir dir;
    // The model writes its picture to this file, whose path travels inside the description. The
    // bytes are red, green and blue for each pixel, row after row, without alpha.
    const std::string output = dir.File("expected.rgb");
    std::string out;
    const std::string script = "exec(open('" + std::string(TEST_SOURCE_DIR) + "/Room/layer_picture.py').read())";
    // A function that returns a value can't use ASSERT_TRUE, so the run goes on after a failed
    // script. A picture of the wrong size then makes Differing return -1.
    EXPECT_TRUE(Oracle_RunPython(script, Describe(scene, images, output), &out)) << out;
    const std::string bytes = ReadWholeFile(output);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// ------------------------------------------------------------ the game

SPaintedGame Painted(const SLayerScene& scene, const std::vector<SPaintedImage>& images)
{
    SPaintedGame game;
    game.newFormat = true;
    game.roomColour = 0x402010;
    // Sprites are added in image order with their origin at the top left corner, which keeps
    // sprite n showing image n and lets positions be read as corners.
    for (size_t n = 0; n < images.size(); ++n) {
        const int32_t entry = PaintedGame_AddImage(&game, images[n]);
        game.sprites.push_back({"spr_" + std::to_string(n), images[n].width, images[n].height, 0, 0, {entry}});
    }
    game.instanceX = scene.instanceX;
    game.instanceY = scene.instanceY;
    // The instance draws the yellow image at its own position; Describe gives the model the same
    // sprite and coordinates.
    game.draw = [](CInstance* self) {
        PaintedGame_Call(self, "draw_sprite", {ScriptValue::FromReal(kYellow), ScriptValue::FromReal(0.0),
                                               ScriptValue::FromReal(self->x), ScriptValue::FromReal(self->y)});
    };
    // The scene is captured by value, since the function is called after Painted has returned.
    game.room = [scene](SWrittenRoom* room) {
        room->layers = scene.layers;
        room->views = scene.views;
        if (!scene.views.empty()) room->flags |= 1u;  // views enabled
    };
    return game;
}

// With LAYER_PICTURE_DIR set, the drawn and expected pictures are kept
// there as PNG files named after the test.
void KeepPictures(const std::vector<uint32_t>& drawn, const std::vector<uint8_t>& expected)
{
    const char* folder = getenv("LAYER_PICTURE_DIR");
    // The script cuts the joined bytes at one picture's length, so pictures of unequal size can't
    // be kept. The folder must exist already, as Image.save creates none.
    if (folder == nullptr || drawn.size() * 3 != expected.size()) return;
    std::string rgb;
    // Drawn pixels lose their alpha and come first, 640 x 480 x 3 = 921600 bytes; the expected
    // picture follows directly.
    for (uint32_t p : drawn) rgb += {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF)};
    rgb.append(expected.begin(), expected.end());
    const std::string name = std::string(folder) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string script = "import sys\nfrom PIL import Image\nd = open(sys.argv[1], 'rb').read()\nn = " +
                               std::to_string(drawn.size() * 3) + "\nImage.frombytes('RGB', (640, 480), d[:n]).save('" +
                               name + "_drawn.png')\nImage.frombytes('RGB', (640, 480), d[n:]).save('" + name +
                               "_expected.png')\n";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, rgb, &out)) << out;
}

// Pixels off by more than the tolerance, with the first one described.
int32_t Differing(const std::vector<uint32_t>& drawn, const std::vector<uint8_t>& expected, int32_t tolerance,
                  std::string* first)
{
    // -1 can't be mistaken for a match, because the caller expects exactly 0.
    if (drawn.size() * 3 != expected.size()) return -1;
    int32_t differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        int32_t off = 0;
        // The largest difference among red, green and blue decides, so a pixel counts once however
        // many channels are off. Alpha is not compared.
        for (int c = 0; c < 3; ++c)
            off = std::max(off, std::abs(int32_t((drawn[i] >> (8 * c)) & 0xFF) - int32_t(expected[i * 3 + size_t(c)])));
        if (off > tolerance && differing++ == 0) {
            char text[128];
            // The expected bytes are printed in reverse to match the drawn word, which has blue
            // first in hex: solid red reads 0000ff on both sides.
            snprintf(text, sizeof text, "first at (%zu, %zu): drawn %06x, expected %02x%02x%02x", i % 640, i / 640,
                     drawn[i] & 0xFFFFFF, expected[i * 3 + 2], expected[i * 3 + 1], expected[i * 3]);
            *first = text;
        }
    }
    return differing;
}

void ExpectPicture(const SLayerScene& scene, int32_t tolerance)
{
    const std::vector<SPaintedImage> images = Images();
    CPaintedGame game(Painted(scene, images));
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    game.Harness().Step(1);
    // The readback and the model both take 640 by 480, and pixels are compared by index, so
    // another surface size would compare unrelated places.
    ASSERT_EQ(ApplicationSurface.width, 640);
    ASSERT_EQ(ApplicationSurface.height, 480);
    const std::vector<uint32_t> drawn = game.Harness().ReadPixels(0, 0, 640, 480);
    const std::vector<uint8_t> expected = Expected(scene, images);
    KeepPictures(drawn, expected);
    std::string first;
    EXPECT_EQ(Differing(drawn, expected, tolerance, &first), 0) << first << "\n" << game.Harness().ErrorOutput();
}

}  // namespace

TEST(LayerPicture, TwoViewsOfOpaqueLayersAreTheModelsPictureExactly)
{
    SLayerScene scene = OpaqueScene();
    scene.views = {View(0, 0), View(300, 320)};
    // Nothing in this scene needs rounding, hence no tolerance. Room x 300 to 320 appears in both
    // views, once at each side of the window's middle.
    ExpectPicture(scene, 0);
}

// A stretched checker from an offset, a plain quarter-opaque red over the
// whole view where a background names no sprite, half-transparent sprites
// and tiles over them.
TEST(LayerPicture, StretchedBackgroundColourFillAndAlphaBlend)
{
    SLayerScene scene;
    SWrittenLayer back = Layer(1, 1, 1000, 10.0f, 20.0f);
    back.background.sprite = kChecker;
    back.background.stretch = true;
    back.background.speed = 0.0f;
    // The layer's offset must not move the colour fill: a fill that began at (300, 200) would
    // leave the upper left of the view without red.
    SWrittenLayer fill = Layer(2, 1, 900, 300.0f, 200.0f);
    // The game has sprites 0 to 6, so 99 names none and the colour alone is drawn, with alpha 64 /
    // 255, about a quarter.
    fill.background.sprite = 99;
    fill.background.colour = 0x400000FFu;
    SWrittenLayer glass = Layer(3, 3, 100);
    SWrittenLayerSprite half = Sprite(kBlue, 100, 100);
    half.colour = 0x80FFFFFFu;
    // The tile starts at (110, 90) and the blue sprite covers 100 to 124 both ways. At half alpha
    // the result where they cross depends on which is drawn first, so the order of tiles and
    // sprites is tested too.
    SWrittenLayerTile tile = Tile(kTiles, 110, 90, 0);
    tile.colour = 0x80FFFFFFu;
    tile.xscale = 2.0f;
    glass.tiles = {tile};
    glass.sprites = {half};
    SWrittenLayer instances = Layer(5, 2, -100);
    instances.instances = {100001};
    scene.layers = {back, fill, glass, instances};
    scene.views = {View(0, 0), View(300, 320)};
    // Blended channels are rounded, and the graphics side and the model need not round alike, so
    // each channel may be off by 2.
    ExpectPicture(scene, 2);
}

// A tile is culled by its drawn box, layer offset included: the tile at
// x 100 on a layer at 500 draws in a view reaching 600 and not in one
// ending at 599.
TEST(LayerPicture, TilesAreCulledWhereTheyAreDrawn)
{
    SLayerScene scene;
    SWrittenLayer tiles = Layer(2, 3, 500, 500.0f);
    tiles.tiles = {Tile(kTiles, 100, 40, 16)};
    scene.layers = {tiles};
    const std::vector<SPaintedImage> images = Images();
    CPaintedGame game(Painted(scene, images));
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    game.Harness().Step(1);
    // The room still holds its placed instance although no layer of the scene names it. It is
    // hidden so that its own drawing can't add to the counts below.
    PaintedGame_Instance()->visible = false;
    // The tile's drawn box starts at 500 + 100 = 600, and a view whose right edge is exactly 600
    // still takes it in. Culling by the tile's own x of 100 would draw it in both cases and fail
    // the first.
    for (const auto& [right, draws] : {std::pair{599, 0}, std::pair{600, 1}}) {
        // Whatever is still pending is flushed before the count is read, so the difference belongs
        // to this one pass.
        Batch_Flush();
        const int32_t rect[4] = {0, 0, right, 480};
        const int32_t before = Batch_GetDrawCount();
        Room_DrawLayers(rect);
        EXPECT_EQ(Batch_GetDrawCount() - before, draws) << "view ending at " << right;
    }
}
