// The sprite and background drawing built-ins as game code calls them: their
// registration, their reports, and the pictures their calls in a Draw event
// leave in the window, read back from Mesa and compared with a numpy model
// of the same calls (tests/Graphics/sprite_draw_model.py).
//
// Set SPRITE_DRAW_PICTURE_DIR to a folder to keep every drawn and expected
// picture there as PNG files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_SpriteDraw.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/PaintedGame.h"

namespace {

// ============================================================ registration

TEST(SpriteDrawBuiltinRegistration, TheGroupInItsOrderWithItsCounts)
{
    CBuiltinTableScope table;
    InitGraphicFunctions();
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"collision_shape", 9},          {"draw_self", 0},
        {"draw_sprite", 4},              {"draw_shape", 12},
        {"draw_shape_string", 11},       {"draw_sprite_ext", 9},
        {"draw_sprite_pos", 11},         {"draw_sprite_stretched", 6},
        {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8},
        {"draw_sprite_part_ext", 12},    {"draw_sprite_general", 16},
        {"draw_sprite_tiled", 4},        {"draw_sprite_tiled_ext", 8},
        {"draw_background", 3},          {"draw_background_ext", 8},
        {"draw_background_stretched", 5}, {"draw_background_stretched_ext", 7},
        {"draw_background_part", 7},     {"draw_background_part_ext", 11},
        {"draw_background_general", 15}, {"draw_background_tiled", 3},
        {"draw_background_tiled_ext", 7},
    };
    // Only the first built-in is looked up by name. The others are read at fixed distances from
    // it, so a built-in registered out of order fails the name check below.
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("collision_shape", &first));
    // The loop below reads up to entry first + 22, so the table must reach that far before
    // anything is read.
    ASSERT_LE(first + 23, Code_Function_Table.count);
    EXPECT_STREQ(Code_Function_Table.entries[first - 1].name, "draw_text_ext_transformed_colour")
        << "right after the text group";
    // The 23 is the number of rows in `expected`, written by hand here and in the bound check
    // above. A row added to the list needs both changed, or it is not checked.
    for (int32_t i = 0; i < 23; ++i) {
        EXPECT_STREQ(Code_Function_Table.entries[first + i].name, expected[i].name) << i;
        EXPECT_EQ(Code_Function_Table.entries[first + i].argumentCount, expected[i].count) << expected[i].name;
        EXPECT_EQ(Code_Function_Table.entries[first + i].flag, 1) << expected[i].name;
    }
}

// ============================================================ the images
// Sprite 0: four 16 x 16 frames with origin (8, 8), each stored as its
// opaque 12 x 12 middle (a crop at (2, 2)): four 6 x 6 quadrants, the
// top-left one in the frame's own colour. Sprite 1: an 8 x 8 tile of four
// colours. Background 0: 20 x 12 of four colours; background 1: a 10 x 6
// tile of four colours.

constexpr uint32_t kOpaque = 0xFF000000u;

// Four quadrants of the given colours (TL, TR, BL, BR) inside a transparent
// border.
SPaintedImage Quadrants(int32_t w, int32_t h, int32_t border, const std::array<uint32_t, 4>& colours)
{
    // The image starts fully transparent, and the loops below fill only the part inside the
    // border, which leaves the border at 0.
    SPaintedImage image = PaintedImage_Filled(w, h, 0);
    // The middle is taken from the whole image, border included. For 16 x 16 with a border of 2 it
    // is 8, so the filled range 2 to 13 splits into 2 to 7 and 8 to 13, six pixels each.
    const int32_t midX = w / 2, midY = h / 2;
    // The colour's index is 2 for the lower half plus 1 for the right half. In a 16 x 16 image,
    // pixel (9, 3) gets 0 * 2 + 1 = 1, the top-right colour.
    for (int32_t y = border; y < h - border; ++y)
        for (int32_t x = border; x < w - border; ++x)
            image.pixels[size_t(y * w + x)] = kOpaque | colours[size_t((y >= midY) * 2 + (x >= midX))];
    return image;
}

// The game to run together with what the model needs to know about its images. The three lists run
// in parallel, and an image's number in the game is also used as its place in them, so images must
// be added through AddImage alone.
struct SScene {
    SPaintedGame game;
    // Per image: its name, the original and where it is stored.
    std::vector<std::string> names;
    // The uncropped pictures. The model is given these with the crop beside them, so that it can
    // work out for itself what the stored part shows.
    std::vector<SPaintedImage> originals;
    // Left, top, width and height of the stored part within the original.
    std::vector<std::array<int32_t, 4>> crops;
};

// Adds an image to the game and to the scene's lists in one step, which keeps their numbering
// equal. The returned number is what sprites and backgrounds list as their entry.
int32_t AddImage(SScene* scene, const std::string& name, const SPaintedImage& image, std::array<int32_t, 4> crop)
{
    scene->names.push_back(name);
    scene->originals.push_back(image);
    // A crop of width 0 stands for the whole image. The model gets it spelled out, so the 8 x 8
    // tile added with {} is recorded as {0, 0, 8, 8}, while the game is handed the crop as it was
    // given.
    scene->crops.push_back(crop[2] == 0 ? std::array<int32_t, 4>{0, 0, image.width, image.height} : crop);
    return PaintedGame_AddImage(&scene->game, image, crop);
}

// Builds the same images, sprites and backgrounds for either format; only the flag differs. The
// order of the AddImage calls settles the image numbers: frames 0 to 3, then the tile 4, the
// background 5 and its tile 6.
SScene MakeScene(bool newFormat)
{
    SScene scene;
    scene.game.newFormat = newFormat;
    scene.game.roomColour = 0x402010;
    // Red is the low byte, so these are red, green, blue and yellow. The top-left quadrant alone
    // tells which frame was drawn, and four unlike quadrants show whether it was turned or
    // mirrored.
    const uint32_t frameColours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    SPaintedSprite frames{"spr_frames", 16, 16, 8, 8, {}};
    for (int32_t f = 0; f < 4; ++f)
        frames.entries.push_back(AddImage(&scene, "frame" + std::to_string(f),
                                          Quadrants(16, 16, 2, {frameColours[f], 0xFFFFFF, 0x802020, 0x00C0C0}),
                                          {2, 2, 12, 12}));
    const int32_t tile = AddImage(&scene, "tile", Quadrants(8, 8, 0, {0x3060F0, 0xF0F0F0, 0x104010, 0xA000A0}), {});
    // The sprite is copied into the game here, so its frames must have been added to `frames` by
    // now.
    scene.game.sprites = {frames, {"spr_tile", 8, 8, 0, 0, {tile}}};
    const int32_t back = AddImage(&scene, "back", Quadrants(20, 12, 0, {0xF08030, 0x30F080, 0x8030F0, 0xE0E0E0}), {});
    const int32_t backTile =
        AddImage(&scene, "backtile", Quadrants(10, 6, 0, {0x20A0A0, 0xC0C040, 0x4040C0, 0x906030}), {});
    scene.game.backgrounds = {{"bg_back", back}, {"bg_tile", backTile}};
    return scene;
}

// ============================================================ the pictures

struct SCall {
    // The name decides the route: one starting with "Fast_" goes to the direct C++ form, any other
    // to the built-in of that name.
    std::string name;
    std::vector<double> args;
};

// The calling instance while a picture is drawn.
struct SInstanceState {
    float x = 40, y = 40;
    int32_t sprite = 0;
    // A fraction on purpose: calls given the image index -1 take this value, and must make a whole
    // frame number of it.
    float imageIndex = 2.7f;
    float xscale = 1, yscale = 1, angle = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

// One frame's drawing: the instance's fields are set first, then the calls are made in order, so a
// later call paints over an earlier one.
struct SPicture {
    SInstanceState instance;
    std::vector<SCall> calls;
};

// The direct forms, called as compiled code calls them.
void CallFast(CInstance* self, const SCall& call)
{
    // The arguments are read by position without a length check, so a call in a picture must list
    // as many as its direct form takes.
    const std::vector<double>& a = call.args;
    auto f = [&](size_t i) { return float(a[i]); };
    // The conversion to a whole number drops the fraction towards zero. The indices in the
    // pictures are whole already, so -1 arrives as -1.
    auto n = [&](size_t i) { return int32_t(a[i]); };
    if (call.name == "Fast_DrawSprite")
        Fast_DrawSprite(self, n(0), n(1), f(2), f(3));
    else if (call.name == "Fast_DrawSpriteExt")
        Fast_DrawSpriteExt(self, n(0), n(1), f(2), f(3), f(4), f(5), f(6), uint32_t(a[7]), f(8));
    else if (call.name == "Fast_DrawSpritePart")
        Fast_DrawSpritePart(self, n(0), n(1), f(2), f(3), f(4), f(5), f(6), f(7));
    else
        ADD_FAILURE() << call.name;
}

void DrawPicture(CInstance* self, const SPicture& picture)
{
    // The listed fields are all written anew for each picture, so nothing set for the picture
    // before carries over into this one.
    const SInstanceState& s = picture.instance;
    self->x = s.x;
    self->y = s.y;
    self->sprite_index = s.sprite;
    self->image_index = s.imageIndex;
    self->image_xscale = s.xscale;
    self->image_yscale = s.yscale;
    self->image_angle = s.angle;
    self->image_blend = s.blend;
    self->image_alpha = s.alpha;
    for (const SCall& call : picture.calls) {
        // Searching backwards from position 0 can match only at the start of the name, which makes
        // this a prefix test.
        if (call.name.rfind("Fast_", 0) == 0) {
            CallFast(self, call);
            continue;
        }
        std::vector<ScriptValue> args;
        // Built-ins receive every argument as a real, indices and colours included, so turning
        // them into whole numbers is left to the built-in under test.
        for (double v : call.args) args.push_back(ScriptValue::FromReal(v));
        PaintedGame_Call(self, call.name.c_str(), std::move(args));
    }
}

// ------------------------------------------------------------ the model

std::string Number(double v)
{
    // Nine significant digits are enough to give back the same float: 2.7f is written as
    // 2.70000005. Colours up to 0xFFFFFF, which is 16777215, have eight digits and stay exact.
    char text[64];
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Writes the whole job for the model as one JSON object: where the drawn bytes are and where to
// put the expected ones, the images, what the sprites and backgrounds refer to, and each picture's
// instance and calls. Images are referred to by name, not by number.
std::string Describe(const SScene& scene, const std::vector<SPicture>& pictures, const std::string& output,
                     const std::string& drawn, const std::string& name)
{
    std::string json = "{\"output\":\"" + output + "\",\"drawn\":\"" + drawn + "\",\"name\":\"" + name + "\"";
    // getenv answers null when the variable is not set, and a std::string must not be built from
    // null.
    const char* keep = getenv("SPRITE_DRAW_PICTURE_DIR");
    json += std::string(",\"keep\":\"") + (keep != nullptr ? keep : "") + "\"";
    // The window size here has to equal kW and kH in ExpectPictures, or the model's pictures and
    // the ones read back differ in length.
    json += ",\"window\":[640,480],\"drawAlpha\":1,\"newFormat\":" +
            std::string(scene.game.newFormat ? "true" : "false") +
            ",\"roomColour\":" + std::to_string(scene.game.roomColour) + ",\"images\":{";
    for (size_t i = 0; i < scene.names.size(); ++i) {
        const SPaintedImage& image = scene.originals[i];
        // The separator is written before each element except the first, so no list ends in a
        // comma. The other lists below do the same.
        json += std::string(i ? "," : "") + "\"" + scene.names[i] + "\":{\"w\":" + std::to_string(image.width) +
                ",\"h\":" + std::to_string(image.height) + ",\"crop\":[";
        for (int32_t k = 0; k < 4; ++k) json += std::string(k ? "," : "") + std::to_string(scene.crops[i][size_t(k)]);
        json += "],\"rgba\":[";
        // Each pixel is split from its low byte up, giving red, green, blue, alpha. Opaque red,
        // 0xFF0000FF, becomes 255,0,0,255.
        for (size_t p = 0; p < image.pixels.size(); ++p)
            for (int shift = 0; shift < 32; shift += 8)
                json += (p == 0 && shift == 0 ? "" : ",") + std::to_string((image.pixels[p] >> shift) & 0xFF);
        json += "]}";
    }
    json += "},\"sprites\":[";
    for (size_t i = 0; i < scene.game.sprites.size(); ++i) {
        const SPaintedSprite& sprite = scene.game.sprites[i];
        json += std::string(i ? "," : "") + "{\"origin\":[" + std::to_string(sprite.xorigin) + "," +
                std::to_string(sprite.yorigin) + "],\"frames\":[";
        // An entry is the image's number, which also finds its name in the scene's list: sprite 1
        // holds entry 4 and is written as "tile".
        for (size_t f = 0; f < sprite.entries.size(); ++f)
            json += std::string(f ? "," : "") + "\"" + scene.names[size_t(sprite.entries[f])] + "\"";
        json += "]}";
    }
    json += "],\"backgrounds\":[";
    // A background has a single image and no origin, so its image's name is all that is written.
    for (size_t i = 0; i < scene.game.backgrounds.size(); ++i)
        json += std::string(i ? "," : "") + "\"" + scene.names[size_t(scene.game.backgrounds[i].entry)] + "\"";
    json += "],\"pictures\":[";
    for (size_t p = 0; p < pictures.size(); ++p) {
        // These are the same values DrawPicture puts on the instance, so a call that reads the
        // instance can be worked out by the model too.
        const SInstanceState& s = pictures[p].instance;
        json += std::string(p ? "," : "") + "{\"instance\":{\"x\":" + Number(s.x) + ",\"y\":" + Number(s.y) +
                ",\"sprite\":" + std::to_string(s.sprite) + ",\"image_index\":" + Number(s.imageIndex) +
                ",\"xscale\":" + Number(s.xscale) + ",\"yscale\":" + Number(s.yscale) + ",\"angle\":" +
                Number(s.angle) + ",\"blend\":" + std::to_string(s.blend) + ",\"alpha\":" + Number(s.alpha) +
                "},\"calls\":[";
        for (size_t c = 0; c < pictures[p].calls.size(); ++c) {
            const SCall& call = pictures[p].calls[c];
            json += std::string(c ? "," : "") + "{\"fn\":\"" + call.name + "\",\"args\":[";
            for (size_t a = 0; a < call.args.size(); ++a) json += std::string(a ? "," : "") + Number(call.args[a]);
            json += "]}";
        }
        json += "]}";
    }
    return json + "]}";
}

// ------------------------------------------------------------ the check

// Boots the scene, draws one picture a frame, and compares every picture
// with the model's: no pixel may be further than `tolerance` from it in
// any channel.
void ExpectPictures(SScene scene, const std::vector<SPicture>& pictures, int32_t tolerance)
{
    // Shared with the draw callback by reference: the loop below moves it on, and the callback
    // draws the picture it points at. It is declared before the game so that it outlives it.
    size_t current = 0;
    scene.game.draw = [&](CInstance* self) {
        // Once the loop has ended, `current` equals the number of pictures; a Draw event that
        // still came then would read past the end without this test.
        if (current < pictures.size()) DrawPicture(self, pictures[current]);
    };
    // The callback has to be in scene.game before this, as the game is made from it here.
    CPaintedGame game(scene.game);
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    Runner_ShowErrors = false;
    constexpr int32_t kW = 640, kH = 480;
    std::string drawn;
    for (current = 0; current < pictures.size(); ++current) {
        // One step for each picture, and the pixels are read back before `current` moves on, so
        // that every picture is captured on its own.
        ASSERT_EQ(harness.Step(1), 1);
        const std::vector<uint32_t> pixels = harness.ReadPixels(0, 0, kW, kH);
        ASSERT_EQ(pixels.size(), size_t(kW * kH));
        // Keeps red, green and blue, low byte first, and drops alpha. A picture takes 640 * 480 *
        // 3 = 921600 bytes, and the pictures follow one another in the one string.
        for (uint32_t p : pixels) drawn += {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF)};
    }
    // A report from a built-in fails the test even if the pixels match. The comparison still runs
    // afterwards, as this check does not end the function.
    EXPECT_EQ(harness.ErrorOutput().find("ERROR"), std::string::npos) << harness.ErrorOutput();

    CTempDir dir;
    const std::string drawnPath = dir.File("drawn.rgb"), output = dir.File("expected.rgb");
    FILE* file = fopen(drawnPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(drawn.data(), 1, drawn.size(), file);
    // The file must be closed, and with that written out in full, before the model in its own
    // process is told to read it.
    fclose(file);
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string out;
    // The script handed to Python is one line that reads the model's source file and runs it, so
    // the model can be edited without rebuilding the test.
    const std::string script =
        "exec(open('" + std::string(TEST_SOURCE_DIR) + "/Graphics/sprite_draw_model.py').read())";
    ASSERT_TRUE(Oracle_RunPython(script, Describe(scene, pictures, output, drawnPath, name), &out)) << out;
    const std::string expected = ReadWholeFile(output);
    // The comparison uses one index for both strings, so a model that wrote too little has to stop
    // the test here.
    ASSERT_EQ(expected.size(), drawn.size());
    const size_t picture = size_t(kW * kH * 3);
    for (size_t p = 0; p < pictures.size(); ++p) {
        int32_t differing = 0, worst = 0;
        std::string first;
        for (size_t i = p * picture; i < (p + 1) * picture; i += 3) {
            // The pixel's error is the largest of its three channel differences, not their sum.
            // The bytes go through uint8_t first, because a signed char would hold 0xFF as -1 and
            // make it look only 1 away from 0.
            int32_t off = 0;
            for (size_t c = 0; c < 3; ++c)
                off = std::max(off, std::abs(int32_t(uint8_t(drawn[i + c])) - int32_t(uint8_t(expected[i + c]))));
            worst = std::max(worst, off);
            // The count goes up only for pixels beyond the tolerance, and its value before the
            // increase is 0 just once, so the text below is written for the first such pixel.
            if (off > tolerance && differing++ == 0) {
                // Counts pixels from the picture's own start, row by row. Number 1283 is 2 * 640 +
                // 3, so it is reported as (3, 2).
                const size_t pixel = (i - p * picture) / 3;
                char text[160];
                snprintf(text, sizeof text, "first at (%zu, %zu): drawn %02x%02x%02x, expected %02x%02x%02x",
                         pixel % kW, pixel / kW, uint8_t(drawn[i]), uint8_t(drawn[i + 1]), uint8_t(drawn[i + 2]),
                         uint8_t(expected[i]), uint8_t(expected[i + 1]), uint8_t(expected[i + 2]));
                first = text;
            }
        }
        EXPECT_EQ(differing, 0) << "picture " << p << ": " << first << " (worst " << worst << ")";
    }
}

constexpr double kWhite = 0xFFFFFF;

TEST(SpriteDrawPicture, SpritesDrawnInADrawEvent)
{
    // The scales and the blend set here are for draw_self, which has no arguments and takes them
    // from the instance. The calls are spread from x = 30 to x = 520 to keep their results apart.
    SPicture frames;
    frames.instance.x = 100;
    frames.instance.y = 30;
    frames.instance.xscale = 2;
    frames.instance.yscale = -1;
    frames.instance.blend = 0x00FFFF;
    frames.calls = {
        {"draw_sprite", {0, -1, 30, 30}},  // image index 2.7: frame 2
        {"Fast_DrawSprite", {0, -1, 60, 30}},
        {"draw_self", {}},
        {"draw_sprite_ext", {0, 1, 160, 40, 2, 2, 90, kWhite, 1}},
        {"draw_sprite_ext", {0, 0, 220, 40, 1, 1, 0, kWhite, 0.5}},
        {"draw_sprite_pos", {0, -1, 260, 20, 292, 20, 300, 36, 268, 36, 1}},
        {"draw_sprite_part", {0, 0, 0, 0, 10, 10, 320, 20}},
        {"draw_sprite_part_ext", {0, 1, 4, 5, 8, 6, 340, 20, 2, 3, 0xFF00FF, 1}},
        {"draw_sprite_general", {0, 0, 3, 3, 8, 8, 380, 60, 2, 2, 90, kWhite, 0x0000FF, 0x00FF00, 0xFF0000, 1}},
        {"draw_sprite_stretched", {0, 2, 420, 20, 32, 48}},
        {"draw_sprite_stretched_ext", {0, 3, 460, 20, 16, 32, 0x808080, 1}},
        {"draw_sprite", {0, 7, 500, 30}},
        {"draw_sprite_general", {0, 1, 3, 3, 10, 10, 520, 100, 3, 1, 0, 0xFF8080, 0x80FF80, 0x8080FF, kWhite, 1}},
    };
    // A negative image index: the built-ins round it down to the last
    // frame, the direct forms truncate it to frame 0.
    SPicture negative;
    negative.instance.x = 200;
    negative.instance.y = 30;
    // Rounded down this is -1, which means frame 3 with its yellow quadrant; truncated it is 0,
    // the red one. The two readings therefore differ clearly in the picture.
    negative.instance.imageIndex = -0.5f;
    negative.calls = {
        {"draw_sprite", {0, -1, 30, 30}},
        {"Fast_DrawSprite", {0, -1, 60, 30}},
        {"Fast_DrawSpriteExt", {0, -1, 100, 30, 1, 2, 180, 0xFFFF00, 1}},
        {"Fast_DrawSpritePart", {0, -1, 2, 2, 12, 12, 130, 20}},
        {"draw_sprite_ext", {0, -1, 160, 30, 1, 1, 0, kWhite, 1}},
        {"draw_self", {}},
    };
    // Tiles would paint over the other calls, so each tiled call has a picture to itself. The
    // start of 13 lies beyond one 8-pixel tile and gives the same pattern as a start of 5.
    const SPicture tiled{{}, {{"draw_sprite_tiled", {1, 0, 13, 7}}}};
    const SPicture tiledExt{{}, {{"draw_sprite_tiled_ext", {1, 0, 5, 3, 2, 3, 0x00FF00, 1}}}};
    ExpectPictures(MakeScene(false), {frames, negative, tiled, tiledExt}, 3);
}

TEST(SpriteDrawPicture, BackgroundsDrawnInADrawEvent)
{
    // Background 0 is 20 x 12 with its quadrants meeting at (10, 6). The part from (5, 2) of size
    // 10 x 8 spans that point and shows 5 x 4 pixels of each colour, so a wrong offset shifts the
    // seams.
    const SPicture backgrounds{
        {},
        {
            {"draw_background", {0, 10, 10}},
            {"draw_background_ext", {0, 60, 40, 2, 1, 180, 0xFFFF00, 1}},
            {"draw_background_ext", {0, 100, 30, 1, 2, 90, kWhite, 1}},
            {"draw_background_stretched", {0, 140, 10, 40, 36}},
            {"draw_background_stretched_ext", {0, 200, 10, 20, 24, 0x8080FF, 1}},
            {"draw_background_part", {0, 5, 2, 10, 8, 240, 10}},
            {"draw_background_part_ext", {0, 5, 2, 10, 8, 260, 10, 3, 2, 0x00FFFF, 1}},
            {"draw_background_general", {0, 2, 1, 16, 10, 320, 60, 2, 2, 90, kWhite, 0x0000FF, 0x00FF00, 0xFF0000, 1}},
        }};
    const SPicture tiled{{}, {{"draw_background_tiled", {1, 3, 2}}}};
    // Starts left of the window with the 10 x 6 tile scaled to 30 x 12, so unequal scales and a
    // negative start are tried together.
    const SPicture tiledExt{{}, {{"draw_background_tiled_ext", {1, -4, 5, 3, 2, 0xFF00FF, 1}}}};
    ExpectPictures(MakeScene(false), {backgrounds, tiled, tiledExt}, 3);
}

// In the newer format the background built-ins draw frame 0 of a sprite.
TEST(SpriteDrawPicture, BackgroundBuiltinsDrawSpritesInTheNewerFormat)
{
    // The same index 0 now means the 16 x 16 frames with their origin at (8, 8) and a cropped
    // image, neither of which background 0 has.
    const SPicture sprites{
        {},
        {
            {"draw_background", {0, 30, 30}},
            {"draw_background_ext", {0, 80, 40, 2, 2, 0, kWhite, 1}},
            {"draw_background_stretched", {0, 120, 20, 32, 32}},
            {"draw_background_part", {0, 2, 2, 12, 12, 170, 20}},
            {"draw_background_general", {0, 3, 3, 8, 8, 200, 20, 2, 2, 0, kWhite, 0x0000FF, 0x00FF00, 0xFF0000, 1}},
        }};
    const SPicture tiled{{}, {{"draw_background_tiled_ext", {1, 6, 1, 2, 2, kWhite, 1}}}};
    ExpectPictures(MakeScene(true), {sprites, tiled}, 3);
}

// ============================================================ reports
// Misuse outside the pictures: each call is reported word for word and
// adds nothing to the vertex batch.

class SpriteDrawBuiltinsInAGame : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_game.Harness().Booted()) << m_game.Harness().ErrorOutput();
        Runner_ShowErrors = false;
        // One frame is run before the instance is asked for. If a check here fails, the test's
        // body is skipped, so the tests may use m_self without testing it.
        ASSERT_EQ(m_game.Harness().Step(1), 1);
        m_self = PaintedGame_Instance();
        ASSERT_NE(m_self, nullptr);
    }

    // Calls the built-in with its registered number of arguments: `first`,
    // then ones.
    ScriptValue CallWithFirst(const char* name, double first, CInstance* self)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        const SBuiltinFunction* entry = Code_Function_Entry(id);
        std::vector<ScriptValue> args;
        // The loop runs to the registered count, so the call cannot be refused for its number of
        // arguments. For draw_sprite and the index 2 the list is 2, 1, 1, 1.
        for (int32_t i = 0; entry != nullptr && i < entry->argumentCount; ++i)
            args.push_back(ScriptValue::FromReal(i == 0 ? first : 1.0));
        return PaintedGame_Call(self, name, std::move(args));
    }

    // The text reached the error console since the last look, and the call
    // left the batch empty.
    void ExpectRefused(const std::string& text, const std::string& what)
    {
        // The console's text holds everything since the start, so the search begins at m_seen.
        // Otherwise the same message from an earlier call would satisfy this one.
        const std::string errors = m_game.Harness().ErrorOutput();
        EXPECT_NE(errors.find(text, m_seen), std::string::npos) << what << " should report: " << text;
        m_seen = errors.size();
        EXPECT_EQ(Batch_GetState().count, 0) << what << " drew";
        // Empties the batch even if the check above failed, so one call that drew is not counted
        // against the next.
        Batch_Flush();
    }

    // Belongs to the fixture, so each test boots a game of its own and a sprite changed in one
    // test is not seen by another.
    CPaintedGame m_game{MakeScene(false).game};
    CInstance* m_self = nullptr;
    size_t m_seen = 0;
};

// The built-ins whose first argument is a sprite index. draw_self is left out, as it takes no
// arguments, and is tried separately with the instance's sprite_index.
const char* const kSpriteBuiltins[] = {
    "collision_shape", "draw_sprite", "draw_shape", "draw_shape_string", "draw_sprite_ext", "draw_sprite_pos",
    "draw_sprite_stretched", "draw_sprite_stretched_ext", "draw_sprite_part", "draw_sprite_part_ext",
    "draw_sprite_general", "draw_sprite_tiled", "draw_sprite_tiled_ext",
};
const char* const kBackgroundBuiltins[] = {
    "draw_background", "draw_background_ext", "draw_background_stretched", "draw_background_stretched_ext",
    "draw_background_part", "draw_background_part_ext", "draw_background_general", "draw_background_tiled",
    "draw_background_tiled_ext",
};

TEST_F(SpriteDrawBuiltinsInAGame, IndicesThatNameNothingAreReported)
{
    Batch_Flush();
    // The scene has two sprites and two backgrounds, so -1 and 2 are the nearest indices on either
    // side of the valid 0 and 1. The others lie far outside.
    for (double index : {-1.0, 2.0, 99.0, 1e6, -1e6}) {
        for (const char* name : kSpriteBuiltins) {
            EXPECT_EQ(CallWithFirst(name, index, m_self).Kind(), uint32_t(KIND_UNDEFINED)) << name;
            ExpectRefused("Trying to draw non-existing sprite.", std::string(name) + " " + std::to_string(index));
        }
        for (const char* name : kBackgroundBuiltins) {
            CallWithFirst(name, index, m_self);
            ExpectRefused("Trying to draw non-existing background.", std::string(name) + " " + std::to_string(index));
        }
    }
    // In the newer format the index names a sprite: background 1 is there,
    // sprite 2 is not.
    Run_NewFormat = true;
    for (const char* name : kBackgroundBuiltins) {
        CallWithFirst(name, 2, m_self);
        ExpectRefused("Trying to draw non-existing background.", std::string(name) + " (newer format)");
    }
    // The flag is global and is put back before the sprite calls that follow, which are meant to
    // run in the older format.
    Run_NewFormat = false;

    m_self->sprite_index = -1;
    PaintedGame_Call(m_self, "draw_self");
    ExpectRefused("Trying to draw non-existing sprite.", "draw_self without a sprite");
    PaintedGame_Call(nullptr, "draw_self");
    ExpectRefused("Trying to draw non-existing sprite.", "draw_self without an instance");
    // The direct forms skip the argument list and the table, so they need checks of their own to
    // give the same report.
    Fast_DrawSelf(nullptr);
    ExpectRefused("Trying to draw non-existing sprite.", "Fast_DrawSelf without an instance");
    Fast_DrawSprite(m_self, 99, 0, 10, 10);
    ExpectRefused("Trying to draw non-existing sprite.", "Fast_DrawSprite");
    Fast_DrawSpriteExt(m_self, -1, -1, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    ExpectRefused("Trying to draw non-existing sprite.", "Fast_DrawSpriteExt");
    Fast_DrawSpritePart(nullptr, 1000000, 0, 0, 0, 4, 4, 10, 10);
    ExpectRefused("Trying to draw non-existing sprite.", "Fast_DrawSpritePart");

    // Sprite 0 exists, so only the count can be at fault: four arguments where nine are
    // registered.
    PaintedGame_Call(m_self, "draw_sprite_ext", Builtin_Reals({0, 0, 10, 10}));
    ExpectRefused("draw_sprite_ext() - wrong number of arguments", "draw_sprite_ext with four arguments");
}

TEST_F(SpriteDrawBuiltinsInAGame, BitmapOnlyBuiltinsRefuseOtherKinds)
{
    CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    Batch_Flush();
    for (int32_t kind : {kSpriteKindVector, kSpriteKindSkeleton}) {
        // The kind is changed on the game's own sprite, while its index and frames stay valid, so
        // the kind is the only ground for a refusal.
        sprite->kind = kind;
        const std::string what = kind == kSpriteKindVector ? "vector sprites" : "skeleton based sprites";
        for (const char* name :
             {"draw_sprite_pos", "draw_sprite_part", "draw_sprite_part_ext", "draw_sprite_general"}) {
            CallWithFirst(name, 0, m_self);
            ExpectRefused(std::string(name) + ": not supported for " + what, name);
        }
        // The direct form reports under the built-in's name, draw_sprite_part, not under its own.
        Fast_DrawSpritePart(m_self, 0, 0, 0, 0, 4, 4, 10, 10);
        ExpectRefused("draw_sprite_part: not supported for " + what, "Fast_DrawSpritePart");
    }
    // A vector sprite is stretched all the same (its frames draw nothing
    // yet, and nothing is reported).
    sprite->kind = kSpriteKindVector;
    const size_t before = m_game.Harness().ErrorOutput().size();
    PaintedGame_Call(m_self, "draw_sprite_stretched", Builtin_Reals({0, 0, 10, 10, 20, 20}));
    EXPECT_EQ(m_game.Harness().ErrorOutput().size(), before) << m_game.Harness().ErrorOutput().substr(before);
    sprite->kind = kSpriteKindBitmap;
    PaintedGame_Call(m_self, "draw_sprite_stretched", Builtin_Reals({0, 0, 10, 10, 20, 20}));
    // A quad is two triangles of three vertices. The batch was not emptied after the vector
    // sprite's call, so exactly 6 also shows that it added none.
    EXPECT_EQ(Batch_GetState().count, 6) << "one quad";
    Batch_Flush();
}

// The shapes of vector sprites: no shape is kept, so no point collides and
// nothing is drawn; draw_shape_string never draws.
TEST_F(SpriteDrawBuiltinsInAGame, ShapeBuiltinsAnswerAndDrawNothing)
{
    Batch_Flush();
    const ScriptValue hit = PaintedGame_Call(m_self, "collision_shape", Builtin_Reals({0, 1, 0, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(hit.Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(hit.real, 0.0);
    PaintedGame_Call(m_self, "draw_shape", Builtin_Reals({0, -1, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 0, 1}));
    // Two indices, the string and eight reals make the eleven arguments draw_shape_string is
    // registered with; the string has to be third.
    std::vector<ScriptValue> text = Builtin_Reals({0, 1});
    ScriptValue words;
    ScriptValue_SetString(&words, "abc");
    text.push_back(words);
    for (double v : {10.0, 10.0, 1.0, 1.0, 0.0, 255.0, 0.0, 1.0}) text.push_back(ScriptValue::FromReal(v));
    PaintedGame_Call(m_self, "draw_shape_string", text);
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_EQ(m_game.Harness().ErrorOutput().find("ERROR"), std::string::npos) << m_game.Harness().ErrorOutput();
}

// Stretching to no width or height draws nothing and reports nothing.
TEST_F(SpriteDrawBuiltinsInAGame, StretchesOfNoSizeDrawNothing)
{
    Batch_Flush();
    // Comparing the console's length before and after catches any new text, whatever its wording.
    const size_t before = m_game.Harness().ErrorOutput().size();
    PaintedGame_Call(m_self, "draw_sprite_stretched", Builtin_Reals({0, 0, 10, 10, 0, 20}));
    PaintedGame_Call(m_self, "draw_sprite_stretched_ext", Builtin_Reals({0, 0, 10, 10, 20, -3, 0xFFFFFF, 1}));
    PaintedGame_Call(m_self, "draw_background_stretched", Builtin_Reals({0, 10, 10, 0, 20}));
    PaintedGame_Call(m_self, "draw_background_stretched_ext", Builtin_Reals({0, 10, 10, 20, 0, 0xFFFFFF, 1}));
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_EQ(m_game.Harness().ErrorOutput().size(), before) << m_game.Harness().ErrorOutput().substr(before);
    // One pixel by one pixel is enough to be drawn, which shows that the empty batch above came
    // from the sizes and not from the calls as such.
    PaintedGame_Call(m_self, "draw_background_stretched", Builtin_Reals({0, 10, 10, 1, 1}));
    EXPECT_EQ(Batch_GetState().count, 6);
    Batch_Flush();
}

} // namespace
