/*
 * Makes the game the tilemap tests run, works out the picture it should show, and compares the two
 * pixel by pixel. One Python script draws the tileset and later composes the expected window; the
 * image from the first step goes both into the game's page and back to the script, so both sides
 * start from the same pixels. Pixels are packed with red in the lowest byte throughout. The last
 * functions call built-ins by name, singly or from a table, and free the values involved.
 */
#include "TilemapTestGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Base/ScriptValue.h"
#include "Runner/Loomcraft.h"
#include "support/BackgroundChunkWriter.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"

namespace {

// Runs the script straight from the source tree; the "mode" key in the JSON input selects between
// drawing the tileset and composing a picture.
const std::string kScript = "exec(open('" + std::string(TEST_SOURCE_DIR) + "/Room/tilemap_picture.py').read())";

SPaintedImage MakeTileset()
{
    CTempDir dir;
    const std::string output = dir.File("tileset.rgba");
    const std::string json = "{\"mode\":\"tileset\",\"output\":\"" + output + "\",\"tile\":" +
                             std::to_string(kTestTile) + ",\"border\":" + std::to_string(kTestBorder) +
                             ",\"columns\":" + std::to_string(kTestColumns) + ",\"rows\":" +
                             std::to_string(kTestRows) + "}";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(kScript, json, &out)) << out;
    const std::string bytes = ReadWholeFile(output);
    // Each tile carries its border on both sides, so a step is 8 + 2 * 2 = 12 pixels and the image
    // is 48 x 24.
    const int32_t step = kTestTile + 2 * kTestBorder;
    SPaintedImage image = PaintedImage_Filled(kTestColumns * step, kTestRows * step, 0);
    EXPECT_EQ(bytes.size(), image.pixels.size() * 4);
    // The image starts as zeros, so each byte can be OR-ed into place. The bound on bytes.size()
    // keeps a short or absent file from being read past its end, and the uint8_t cast stops a byte
    // above 127 from sign-extending over the other channels.
    for (size_t i = 0; i < image.pixels.size() && i * 4 + 3 < bytes.size(); ++i)
        for (int s = 0; s < 4; ++s) image.pixels[i] |= uint32_t(uint8_t(bytes[i * 4 + size_t(s)])) << (8 * s);
    return image;
}

// Writes a JSON array; no values give "[]".
std::string Join(const std::vector<uint32_t>& values)
{
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
    return text + "]";
}

// Both records share geometry and frame table and differ only in name and page entry, so a
// difference between their pictures comes from the entry.
SWrittenBackground Tileset(const std::string& name, int32_t entry, int64_t frameTime)
{
    SWrittenBackground b;
    b.name = name;
    b.pageEntry = entry;
    b.tilesetVersion = 2;
    b.tileset = true;
    b.tileWidth = b.tileHeight = kTestTile;
    b.outputBorderX = b.outputBorderY = kTestBorder;
    b.tileColumns = kTestColumns;
    b.framesPerTile = kTestFrames;
    b.tileCount = kTestTileCount;
    b.frameTime = frameTime;
    b.tileIds = TilemapTest_FrameTable();
    return b;
}

} // namespace

std::vector<uint32_t> TilemapTest_EveryCombination(int32_t width, int32_t height)
{
    std::vector<uint32_t> cells;
    // Cell 5 becomes 0x50000006: index 6 with mirror and rotate. In the default 32 cells each flag
    // combination comes up four times; the special cells below replace one each of combinations 1,
    // 2 and 3.
    for (int32_t n = 0; n < width * height; ++n) cells.push_back(uint32_t(1 + n % 7) | uint32_t(n % 8) << 28);
    // Maps of fewer than 12 cells keep the plain pattern without the special words.
    if (cells.size() > 11) {
        cells[9] = 0x40000000u;
        cells[10] = 9;
        cells[11] = 0x8FF80003u;
    }
    return cells;
}

std::vector<uint32_t> TilemapTest_FrameTable()
{
    // Tile 0's four entries stay 0. The modulo wraps image tiles from 7 back to 1, never to 0:
    // tile 5 shows 7 at frame 2 (entry 22) and 1 at frame 3.
    std::vector<uint32_t> table(size_t(kTestTileCount * kTestFrames), 0);
    for (int32_t i = 1; i < kTestTileCount; ++i)
        for (int32_t f = 0; f < kTestFrames; ++f) table[size_t(i * kTestFrames + f)] = uint32_t(1 + (i + f - 1) % 7);
    return table;
}

const SPaintedImage& TilemapTest_TilesetImage()
{
    // The static keeps Python to one run and the returned reference valid for later callers.
    static const SPaintedImage image = MakeTileset();
    return image;
}

SPaintedGame TilemapTest_Game(const STilemapTestSetup& setup)
{
    SPaintedGame game;
    game.newFormat = true;
    const SPaintedImage& image = TilemapTest_TilesetImage();
    // The whole image has to be added first, as the records below name page entries 0 and 1. The
    // trim starts one pixel in, within the 2-pixel border, so no tile loses pixels of its own.
    const int32_t whole = PaintedGame_AddImage(&game, image);
    const int32_t trimmed = PaintedGame_AddImage(&game, image, {1, 1, image.width - 1, image.height - 1});
    game.backgrounds = {{"ts_whole", whole}, {"ts_trimmed", trimmed}};
    const int64_t frameTime = setup.frameTime;
    game.backgroundRecords = [frameTime](std::vector<SWrittenBackground>* records) {
        *records = {Tileset("ts_whole", 0, frameTime), Tileset("ts_trimmed", 1, frameTime)};
    };
    game.instanceX = 600;
    game.instanceY = 400;
    game.draw = setup.draw;
    // The setup is captured by value, so the caller's copy need not outlive this function.
    game.room = [setup](SWrittenRoom* room) {
        SWrittenLayer ground;
        ground.name = "ground";
        ground.id = kGroundLayer;
        ground.type = 4;
        ground.depth = 100;
        ground.x = setup.layerX;
        ground.y = setup.layerY;
        ground.visible = setup.groundVisible;
        ground.tileset = setup.tileset;
        ground.mapWidth = setup.mapWidth;
        ground.mapHeight = setup.mapHeight;
        ground.cells = setup.cells.empty() ? TilemapTest_EveryCombination(setup.mapWidth, setup.mapHeight)
                                           : setup.cells;
        SWrittenLayer things;
        things.name = "things";
        things.id = kThingsLayer;
        things.type = 2;
        things.depth = 0;
        things.instances = {100001};
        room->layers = {ground, things};
        // Runs last, so the hook sees both finished layers and can change, drop or add to them.
        if (setup.layers) setup.layers(&room->layers);
    };
    return game;
}

std::vector<uint8_t> TilemapTest_Expected(const std::vector<STilemapTestDraw>& draws, uint32_t roomColour)
{
    CTempDir dir;
    const SPaintedImage& image = TilemapTest_TilesetImage();
    std::string rgba;
    for (uint32_t p : image.pixels)
        for (int s = 0; s < 32; s += 8) rgba += char((p >> s) & 0xFF);
    const std::string imageFile = dir.File("tileset.rgba"), output = dir.File("expected.rgb");
    {
        // The file is closed before Python opens it. A failed open returns no bytes, which
        // TilemapTest_Differing reports as -1.
        FILE* f = fopen(imageFile.c_str(), "wb");
        if (f == nullptr) return {};
        fwrite(rgba.data(), 1, rgba.size(), f);
        fclose(f);
    }
    // The colour is split from the low byte up: 0x402010 becomes [16,32,64]. The tile geometry is
    // spelled out as literals, so a change to the header's constants has to be repeated here.
    std::string json = "{\"mode\":\"picture\",\"output\":\"" + output + "\",\"window\":[640,480],\"colour\":[" +
                       std::to_string(roomColour & 0xFF) + "," + std::to_string((roomColour >> 8) & 0xFF) + "," +
                       std::to_string((roomColour >> 16) & 0xFF) + "],\"tileset\":{\"rgba\":\"" + imageFile +
                       "\",\"width\":" + std::to_string(image.width) + ",\"height\":" +
                       std::to_string(image.height) + ",\"tile\":8,\"border\":2,\"columns\":4,\"count\":8," +
                       "\"frames\":4,\"table\":" + Join(TilemapTest_FrameTable()) + "},\"draws\":[";
    for (size_t i = 0; i < draws.size(); ++i) {
        const STilemapTestDraw& d = draws[i];
        json += std::string(i ? "," : "") + "{\"x\":" + std::to_string(d.x) + ",\"y\":" + std::to_string(d.y) +
                ",\"width\":" + std::to_string(d.width) + ",\"height\":" + std::to_string(d.height) +
                ",\"cells\":" + Join(d.cells) + ",\"mask\":" + std::to_string(d.mask) +
                ",\"frame\":" + std::to_string(d.frame) + "}";
    }
    json += "]}";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(kScript, json, &out)) << out;
    const std::string bytes = ReadWholeFile(output);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

int32_t TilemapTest_Differing(const std::vector<uint32_t>& drawn, const std::vector<uint8_t>& expected,
                              std::string* first)
{
    // A size mismatch gives -1, distinct from any pixel count, and leaves *first untouched.
    if (drawn.size() * 3 != expected.size()) return -1;
    if (const char* folder = getenv("TILEMAP_PICTURE_DIR")) {
        std::string rgb;
        for (uint32_t p : drawn) rgb += {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF)};
        rgb.append(expected.begin(), expected.end());
        const std::string name =
            std::string(folder) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Both pictures travel as one input, drawn first; n, 921600 bytes for a full window, is
        // where the expected one begins.
        const std::string script = "import sys\nfrom PIL import Image\nd = open(sys.argv[1], 'rb').read()\nn = " +
                                   std::to_string(drawn.size() * 3) +
                                   "\nImage.frombytes('RGB', (640, 480), d[:n]).save('" + name +
                                   "_drawn.png')\nImage.frombytes('RGB', (640, 480), d[n:]).save('" + name +
                                   "_expected.png')\n";
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(script, rgb, &out)) << out;
    }
    int32_t differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && uint8_t(drawn[i] >> (8 * c)) == expected[i * 3 + size_t(c)];
        // Equal pixels skip the increment; the first differing one sees the old count 0 and goes
        // on to be described, later ones are only counted.
        if (same || differing++ > 0) continue;
        char text[128];
        // Expected bytes are printed last channel first to line up with the packed drawn value.
        // Index 1283 reads as (3, 2).
        snprintf(text, sizeof text, "first at (%zu, %zu): drawn %06x, expected %02x%02x%02x", i % 640, i / 640,
                 drawn[i] & 0xFFFFFF, expected[i * 3 + 2], expected[i * 3 + 1], expected[i * 3]);
        *first = text;
    }
    return differing;
}

ScriptValue TilemapTest_Real(double value) { return ScriptValue::FromReal(value); }

ScriptValue TilemapTest_Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

double TilemapTest_Call(const char* name, std::vector<ScriptValue> args)
{
    // The number is copied out before the result is freed. The arguments are freed here too, so a
    // text from TilemapTest_Text can be passed inline.
    ScriptValue result = Builtin_Call(name, args);
    const double value = result.real;
    ScriptValue_Free(&result);
    for (ScriptValue& arg : args) ScriptValue_Free(&arg);
    return value;
}

void TilemapTest_RunCases(CEngineHarness& harness, const std::vector<STilemapTestCase>& cases)
{
    const bool panels = Runner_ShowErrors;
    Runner_ShowErrors = false;
    for (const STilemapTestCase& c : cases) {
        // The outputs accumulate across cases, so the lengths before the call mark where this
        // case's own text begins.
        const size_t debugBefore = harness.DebugOutput().size();
        const size_t errorBefore = harness.ErrorOutput().size();
        ScriptValue result = Builtin_Call(c.name, c.args);
        const std::string debug = harness.DebugOutput().substr(debugBefore);
        const std::string error = harness.ErrorOutput().substr(errorBefore);
        std::string args;
        for (const ScriptValue& a : c.args) args += (args.empty() ? "" : ", ") + std::to_string(a.real);
        SCOPED_TRACE(std::string(c.name) + "(" + args + ")");
        EXPECT_EQ(result.real, c.result);
        if (c.console != nullptr) {
            EXPECT_NE(debug.find(c.console), std::string::npos) << debug;
        }
        // Without an expected error the case must add nothing to the error output, whereas a null
        // console text leaves the debug output unchecked.
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
        }
        ScriptValue_Free(&result);
        // Frees the values inside the caller's const table, so a table with text arguments serves
        // for one run only.
        for (const ScriptValue& arg : c.args) ScriptValue_Free(const_cast<ScriptValue*>(&arg));
    }
    Runner_ShowErrors = panels;
}
