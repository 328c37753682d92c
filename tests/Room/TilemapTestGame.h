// The tilemap tests' game: a painted newer-format game whose page holds a
// tileset drawn by Pillow (tests/Room/tilemap_picture.py), once whole and
// once trimmed, and whose room has a tile layer "ground" (id 10) over a
// map of every mirror, flip and rotate combination, plus an instance
// layer "things" (id 20).
//
// The tileset: 8 x 8 tiles in 4 columns and 2 rows with a 2-pixel border,
// 8 tiles, 4 frames per tile; frame f of tile i (i >= 1) shows image tile
// 1 + (i + f - 1) mod 7.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/PaintedGame.h"

struct SWrittenLayer;

constexpr int32_t kTestTile = 8;
constexpr int32_t kTestBorder = 2;
constexpr int32_t kTestColumns = 4;
constexpr int32_t kTestRows = 2;
constexpr int32_t kTestTileCount = 8;
constexpr int32_t kTestFrames = 4;
constexpr int32_t kGroundLayer = 10;
constexpr int32_t kThingsLayer = 20;
// Background indexes: the whole entry and the trimmed one.
constexpr int32_t kTilesetWhole = 0;
constexpr int32_t kTilesetTrimmed = 1;

struct STilemapTestSetup {
    int32_t tileset = kTilesetWhole;  // of the ground map
    float layerX = 13.0f, layerY = 21.0f;
    bool groundVisible = true;
    int32_t mapWidth = 8, mapHeight = 4;
    std::vector<uint32_t> cells;  // empty: TilemapTest_EveryCombination
    int64_t frameTime = 0;        // of both tilesets; 0 keeps every clock at 0
    std::function<void(CInstance* self)> draw;
    // Changes the layers as written after the two above.
    std::function<void(std::vector<SWrittenLayer>*)> layers;
};

// Row after row: index 1 + (n mod 7) with the flag combination n mod 8
// (mirror bit 28, flip 29, rotate 30) for cell n, except cell 9 (index 0
// with rotate: nothing), cell 10 (index 9, past the tile count: nothing)
// and cell 11 (bit 31 and the spare bits set over index 3).
std::vector<uint32_t> TilemapTest_EveryCombination(int32_t width, int32_t height);

// The frame table of the tileset.
std::vector<uint32_t> TilemapTest_FrameTable();

// The tileset image as Pillow drew it, made once per process.
const SPaintedImage& TilemapTest_TilesetImage();

SPaintedGame TilemapTest_Game(const STilemapTestSetup& setup);

// The expected 640 x 480 window as RGB bytes from numpy, for maps drawn
// in order (each {x, y, width, height, cells, mask, frame}).
struct STilemapTestDraw {
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> cells;
    uint32_t mask = 0x7FFFFFFFu;
    int32_t frame = 0;
};
std::vector<uint8_t> TilemapTest_Expected(const std::vector<STilemapTestDraw>& draws, uint32_t roomColour);

// Pixels off by more than 0 in any channel, the first one described; the
// pictures are kept as PNG files in TILEMAP_PICTURE_DIR when it is set.
int32_t TilemapTest_Differing(const std::vector<uint32_t>& drawn, const std::vector<uint8_t>& expected,
                              std::string* first);

// Real arguments and a text argument for the built-in calls.
ScriptValue TilemapTest_Real(double value);
ScriptValue TilemapTest_Text(const char* text);
// The real result of a built-in called by name; texts freed.
double TilemapTest_Call(const char* name, std::vector<ScriptValue> args);

// One call of a table: the built-in, its arguments (freed after the call),
// the real result, and a text expected on the debug console and among the
// errors (null: none among the errors).
struct STilemapTestCase {
    const char* name;
    std::vector<ScriptValue> args;
    double result;
    const char* console = nullptr;
    const char* error = nullptr;
};
// Errors go to the error console rather than a panel while the cases run.
void TilemapTest_RunCases(CEngineHarness& harness, const std::vector<STilemapTestCase>& cases);
