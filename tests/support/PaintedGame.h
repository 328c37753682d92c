// A game for drawing tests whose texture page the test paints: bitmap
// sprites, backgrounds and fonts over page entries of one page, and one
// object placed once in a room, whose Draw event runs the test's action.
// Booted by the engine harness from its own data file, older format
// (major version 1) or newer (2); the window shows the room 1:1.
//
// Images are 0xAABBGGRR words (red in the low byte), row 0 the top. An
// image added with PaintedGame_AddImage is stored trimmed to a crop
// rectangle, as the page packer leaves transparent borders out: its entry
// places the stored pixels back at the crop offsets of the original size.
//
// One painted game at a time; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "support/EngineHarness.h"

struct SWrittenBackground;

struct SPaintedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

SPaintedImage PaintedImage_Filled(int32_t width, int32_t height, uint32_t colour);
// The image as an 8-bit RGBA PNG file.
std::vector<uint8_t> PaintedImage_Png(const SPaintedImage& image);

// A texture-page entry: source x, y, width, height on the page; crop x and
// y offsets; crop width and height; original width and height; page 0.
using TPaintedEntry = std::array<int16_t, 11>;

struct SPaintedSprite {
    std::string name;
    int32_t width = 0;   // the original frame size
    int32_t height = 0;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    std::vector<int32_t> entries;  // one per frame
};

struct SPaintedNamedEntry {
    std::string name;
    int32_t entry = -1;
};

struct SPaintedGame {
    bool newFormat = false;
    SPaintedImage page = PaintedImage_Filled(256, 256, 0);
    std::vector<TPaintedEntry> entries;
    std::vector<SPaintedSprite> sprites;
    std::vector<SPaintedNamedEntry> backgrounds;
    std::vector<SPaintedNamedEntry> fonts;  // one glyph each, over the whole entry
    int32_t roomWidth = 640;
    int32_t roomHeight = 480;
    uint32_t roomColour = 0x402010;  // 0xBBGGRR
    int32_t instanceX = 0;
    int32_t instanceY = 0;
    // Runs in the object's Draw event with the instance as self.
    std::function<void(CInstance* self)> draw;
    // Changes the room record as written (layers, views); none: as is.
    std::function<void(SWrittenRoom*)> room;
    // Changes the background records as written (tileset words); none: as
    // they are.
    std::function<void(std::vector<SWrittenBackground>*)> backgroundRecords;
};

// Stores the crop rectangle (left, top, width, height) of `original` on the
// page, left to right in rows with a pixel between, and adds its entry;
// answers the entry's index. A crop of width 0 stores the whole image.
int32_t PaintedGame_AddImage(SPaintedGame* game, const SPaintedImage& original, std::array<int32_t, 4> crop = {});

// Boots the game; the harness runs while the object lives.
class CPaintedGame {
public:
    explicit CPaintedGame(SPaintedGame game);
    ~CPaintedGame();
    CPaintedGame(const CPaintedGame&) = delete;
    CPaintedGame& operator=(const CPaintedGame&) = delete;

    CEngineHarness& Harness() { return *m_harness; }
    const SPaintedGame& Game() const { return m_game; }

private:
    SPaintedGame m_game;
    std::unique_ptr<CEngineHarness> m_harness;
};

// As Builtin_Call (support/BuiltinCall.h), with `self` as the calling
// instance.
ScriptValue PaintedGame_Call(CInstance* self, const char* name, std::vector<ScriptValue> args = {});

// The instance the room placed, null while none runs.
CInstance* PaintedGame_Instance();
