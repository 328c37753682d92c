// The whole picture of a frame: a written room (colour, a tiled background
// and a foreground, legacy tiles, box sprites at mixed and equal depths,
// views) booted by the engine harness, one frame run and the window read
// back, against the picture a numpy model computes from the same
// description (tests/Room/room_picture.py).

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Room.h"
#include "support/BackgroundChunkWriter.h"
#include "support/DataFileWriter.h"
#include "support/EngineHarness.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/SpriteChunkWriter.h"

namespace {

// ------------------------------------------------------------ the scene

struct SImage {
    // There must be exactly width * height pixels, and the pixel at (x, y) is at index y * width +
    // x. The code below relies on both without checking them.
    int32_t width, height;
    std::vector<uint32_t> pixels;  // 0xAABBGGRR, row 0 the top
};

SImage Filled(int32_t w, int32_t h, uint32_t colour) { return {w, h, std::vector<uint32_t>(size_t(w * h), colour)}; }

// The image is a key into the scene's image map. A name missing there makes the at() lookups in
// WriteGame throw. The same holds for tiles and instances.
struct SSceneBackground {
    std::string image;
    int32_t x, y;
    bool htiled, vtiled, foreground;
};
struct SSceneTile {
    // left, top, w and h cut a rectangle out of the image, while x and y place it in the room. One
    // image can therefore serve several different tiles.
    std::string image;
    int32_t left, top, w, h, x, y, depth;
};
struct SSceneInstance {
    std::string image;  // the object's box sprite
    int32_t x, y, depth;
};
struct SSceneView {
    // Both rectangles are x, y, width, height, in that order. WriteGame and Describe pick them
    // apart by index.
    int32_t view[4];
    int32_t port[4];
};

// The single description behind both sides of the check: WriteGame turns it into a game file and
// Describe into the model's input. A new field has to be passed on in both places, or the two
// pictures are no longer made from the same scene.
struct SScene {
    int32_t windowW = 640, windowH = 480;
    int32_t roomW = 640, roomH = 480;
    uint32_t roomColour = 0x604020;  // 0x00BBGGRR
    uint32_t windowColour = 0x102030;
    bool keepAspect = false;
    // WriteGame does not put this into the game file; ExpectPicture sets it on the live instances
    // after boot.
    float alpha = 1.0f;  // image_alpha of every instance
    // A std::map iterates in name order, so page entries and background indices follow the sorted
    // names and not the order of insertion.
    std::map<std::string, SImage> images;
    std::vector<SSceneBackground> backgrounds;
    std::vector<SSceneTile> tiles;
    std::vector<SSceneInstance> instances;
    std::vector<SSceneView> views;  // empty: views off
};

// Colours elsewhere in the scene are written without alpha, so image pixels have to add it. A
// pixel of plain 0 is fully transparent.
constexpr uint32_t kOpaque = 0xFF000000u;

// The room of the main check: a checker tiled from an odd offset, a
// foreground with transparent surroundings, two legacy tiles, one of them
// at the depth of two instances it overlaps, and four box sprites.
SScene MainScene()
{
    SScene scene;
    SImage checker = Filled(16, 16, kOpaque | 0x303030);
    // The condition holds where exactly one coordinate is in its first half, so the top right and
    // bottom left 8 x 8 quarters get the second colour. For example (8, 0) is recoloured, while
    // (0, 0) and (8, 8) keep the fill.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            if ((x < 8) != (y < 8)) checker.pixels[size_t(y * 16 + x)] = kOpaque | 0x8080A0;
    SImage frame = Filled(32, 32, 0);
    // Only the middle 8 x 8 pixels are opaque. With the image placed at (100, 100) the white
    // square covers 112 to 119 in both directions.
    for (int32_t y = 12; y < 20; ++y)
        for (int32_t x = 12; x < 20; ++x) frame.pixels[size_t(y * 32 + x)] = kOpaque | 0xFFFFFF;
    SImage tileSource = Filled(32, 16, kOpaque | 0x00C0C0);
    // The two halves differ in colour, so a tile cut from the wrong left offset shows up in the
    // picture.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 16; x < 32; ++x) tileSource.pixels[size_t(y * 32 + x)] = kOpaque | 0xC000C0;
    scene.images = {{"checker", checker},
                    {"frame", frame},
                    {"tiles", tileSource},
                    {"red", Filled(24, 24, kOpaque | 0x0000FF)},
                    {"green", Filled(24, 24, kOpaque | 0x00FF00)},
                    {"blue", Filled(24, 24, kOpaque | 0xFF0000)},
                    {"yellow", Filled(24, 24, kOpaque | 0x00FFFF)}};
    scene.backgrounds = {{"checker", 5, 3, true, true, false}, {"frame", 100, 100, false, false, true}};
    // The second tile covers x 70 to 85 and y 64 to 79 at depth 0. It overlaps green (from 64, 58)
    // and blue (from 72, 70), which have the same depth, so the order among equals is visible. The
    // first, at depth 10, overlaps the corner of red at depth 20.
    scene.tiles = {{"tiles", 0, 0, 16, 16, 40, 44, 10}, {"tiles", 16, 0, 16, 16, 70, 64, 0}};
    // Yellow covers x 110 to 133 and y 96 to 119, which includes the white square of the
    // foreground. That puts the foreground against the instance with the lowest depth.
    scene.instances = {{"red", 50, 50, 20}, {"green", 64, 58, 0}, {"blue", 72, 70, 0}, {"yellow", 110, 96, -5}};
    return scene;
}

// ----------------------------------------------------- the written game

std::vector<uint8_t> Png(const SImage& image)
{
    // PNG stores its integers with the high byte first, so 0x01020304 goes out as 01 02 03 04.
    auto put32 = [](std::vector<uint8_t>* out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out->push_back(uint8_t(v >> s));
    };
    // The length counts the data alone, but the checksum runs over the tag and the data together.
    // That is why the two are joined in one buffer first.
    auto chunk = [&](std::vector<uint8_t>* png, const char* tag, const std::vector<uint8_t>& data) {
        put32(png, uint32_t(data.size()));
        std::vector<uint8_t> body(tag, tag + 4);
        body.insert(body.end(), data.begin(), data.end());
        png->insert(png->end(), body.begin(), body.end());
        put32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < image.height; ++y) {
        // Each PNG row starts with a filter byte; 0 means the row's bytes are stored unfiltered.
        raw.push_back(0);
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixels[size_t(y * image.width + x)];
            // Taking the low byte first turns 0xAABBGGRR into R, G, B, A, the order PNG wants.
            for (int s = 0; s < 32; s += 8) raw.push_back(uint8_t(p >> s));
        }
    }
    // compressBound gives an upper limit for the buffer. compress then overwrites packedSize with
    // the real length, and the buffer has to be cut to it, or stray bytes would follow the stream
    // in the IDAT chunk.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(&header, uint32_t(image.width));
    put32(&header, uint32_t(image.height));
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(&png, "IHDR", header);
    chunk(&png, "IDAT", packed);
    chunk(&png, "IEND", {});
    return png;
}

// The images side by side on one texture page, each with one page entry;
// backgrounds and sprites name them by entry.
struct SPage {
    // Maps an image name to its index in entries, which is the number that sprites and backgrounds
    // store.
    std::map<std::string, int32_t> entryOf;
    std::vector<std::array<int16_t, 11>> entries;
    SImage page;
};

// Works in two passes: the first sums the widths and finds the tallest image, the second copies
// the pixels. Both must advance by the same step. The main scene gives widths of 176 plus seven
// gaps of 2, so a page of 190 x 32. The height starts at 1, so it is never zero.
SPage LayOutPage(const SScene& scene)
{
    SPage out;
    int32_t width = 0, height = 1;
    for (const auto& [name, image] : scene.images) {
        // Two transparent columns after each image keep neighbours on the page from touching.
        width += image.width + 2;
        height = std::max(height, image.height);
    }
    out.page = Filled(width, height, 0);
    int32_t x = 0;
    for (const auto& [name, image] : scene.images) {
        for (int32_t row = 0; row < image.height; ++row)
            for (int32_t col = 0; col < image.width; ++col)
                out.page.pixels[size_t(row * width + x + col)] = image.pixels[size_t(row * image.width + col)];
        // Entries hold 16-bit values, so the page and the offsets in it have to stay below 32768.
        const int16_t w = int16_t(image.width), h = int16_t(image.height);
        out.entryOf[name] = int32_t(out.entries.size());
        // The size is repeated in all three pairs because nothing is trimmed or scaled. Images all
        // sit at the top of the page, so only x varies.
        out.entries.push_back({int16_t(x), 0, w, h, 0, 0, w, h, w, h, 0});
        x += image.width + 2;
    }
    return out;
}

// Builds the whole data file in memory. Records refer to each other by index: instances to
// objects, objects to sprites, tiles and room backgrounds to backgrounds, and sprites and
// backgrounds to page entries. The order in which each list is filled is therefore part of the
// result.
std::vector<uint8_t> WriteGame(const SScene& scene)
{
    const SPage page = LayOutPage(scene);
    const uint32_t entryCount = uint32_t(page.entries.size());
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.majorVersion = 1;
    general.windowWidth = uint32_t(scene.windowW);
    general.windowHeight = uint32_t(scene.windowH);
    // The bit is set or cleared explicitly, so the default value of infoFlags never decides the
    // aspect setting.
    general.infoFlags = scene.keepAspect ? (general.infoFlags | 0x10u) : (general.infoFlags & ~0x10u);
    // Index 0 is the one room written below.
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    SOptionsChunkFields options;
    options.windowColour = scene.windowColour;
    writer.AddChunk("OPTN", OptionsChunk(options));

    // One background per image, one box sprite and one object per instance.
    std::vector<SWrittenBackground> backgrounds;
    // Every image gets a background, including those used only by sprites, so a tile or room
    // background can name any of them.
    std::map<std::string, int32_t> backgroundOf;
    for (const auto& [name, image] : scene.images) {
        SWrittenBackground background;
        background.name = "bg_" + name;
        background.pageEntry = page.entryOf.at(name);
        backgroundOf[name] = int32_t(backgrounds.size());
        backgrounds.push_back(background);
    }
    std::vector<SSpriteRecordFields> sprites;
    std::vector<std::optional<SWrittenObject>> objects;
    SWrittenRoom room;
    room.name = "room_picture";
    room.width = scene.roomW;
    room.height = scene.roomH;
    room.colour = scene.roomColour;
    // Each instance gets its own sprite and object, even where two share an image. Index i then
    // serves for all three, and since the depth is stored in the object, every instance can have a
    // different one.
    for (size_t i = 0; i < scene.instances.size(); ++i) {
        const SSceneInstance& placed = scene.instances[i];
        const SImage& image = scene.images.at(placed.image);
        SSpriteRecordFields sprite;
        sprite.name = "spr_" + std::to_string(i);
        sprite.width = image.width;
        sprite.height = image.height;
        // The right and bottom edges are inclusive: a sprite 24 wide ends at 23.
        sprite.right = image.width - 1;
        sprite.bottom = image.height - 1;
        sprite.collisionKind = 2;
        sprite.pageEntries = {page.entryOf.at(placed.image)};
        sprites.push_back(sprite);
        SWrittenObject object;
        object.name = "obj_" + std::to_string(i);
        object.spriteWord = uint32_t(i);
        object.depth = placed.depth;
        objects.push_back(object);
        SWrittenRoomInstance instance;
        instance.x = placed.x;
        instance.y = placed.y;
        instance.object = int32_t(i);
        // Instance ids count up from 100001 and tile ids from 10000001, so each is unique within
        // its list and the two ranges stay apart for any scene of this size.
        instance.id = 100001 + int32_t(i);
        room.instances.push_back(instance);
    }
    for (const SSceneBackground& slot : scene.backgrounds) {
        SWrittenRoomBackground background;
        background.index = backgroundOf.at(slot.image);
        background.foreground = slot.foreground;
        background.x = slot.x;
        background.y = slot.y;
        background.htiled = slot.htiled;
        background.vtiled = slot.vtiled;
        room.backgrounds.push_back(background);
    }
    for (size_t i = 0; i < scene.tiles.size(); ++i) {
        const SSceneTile& placed = scene.tiles[i];
        SWrittenRoomTile tile;
        tile.background = backgroundOf.at(placed.image);
        tile.left = placed.left;
        tile.top = placed.top;
        tile.width = placed.w;
        tile.height = placed.h;
        tile.x = placed.x;
        tile.y = placed.y;
        tile.depth = placed.depth;
        tile.id = 10000001 + int32_t(i);
        room.tiles.push_back(tile);
    }
    // The flag is raised only when the scene has views; an empty list leaves the bit as the room's
    // default has it.
    if (!scene.views.empty()) room.flags |= 1u;  // views enabled
    for (const SSceneView& view : scene.views) {
        SWrittenRoomView written;
        written.viewX = view.view[0];
        written.viewY = view.view[1];
        written.viewW = view.view[2];
        written.viewH = view.view[3];
        written.portX = view.port[0];
        written.portY = view.port[1];
        written.portW = view.port[2];
        written.portH = view.port[3];
        room.views.push_back(written);
    }
    // entryCount given here and to the backgrounds must be the number of entries that go into TPAG
    // below, which is why all three come from the same page.
    writer.AddChunk("SPRT", SpriteChunk(sprites, entryCount));
    writer.AddChunk("BGND", BackgroundChunk_Write(backgrounds, entryCount));
    writer.AddChunk("OBJT", ObjectChunk_Write(objects, general.version));
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    writer.AddChunk("TPAG", TexturePageChunk(page.entries));
    STexturePageFields texture;
    texture.image = Png(page.page);
    writer.AddChunk("TXTR", TextureChunk({texture}, false));
    return writer.Build();
}

// ------------------------------------------------------------ the model

std::string Rgb(uint32_t colour)
{
    // The low byte is red, so 0x604020 becomes [32,64,96].
    return "[" + std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," +
           std::to_string((colour >> 16) & 0xFF) + "]";
}

// Writes the scene as JSON by hand. Names and the output path are put between quotes as they are,
// so they must not need escaping. The surface size is passed in separately because it is the
// engine's and not part of the scene.
std::string Describe(const SScene& scene, int32_t surfaceW, int32_t surfaceH, const std::string& output)
{
    std::string json = "{\"output\":\"" + output + "\",\"window\":[" + std::to_string(scene.windowW) + "," +
                       std::to_string(scene.windowH) + "],\"surface\":[" + std::to_string(surfaceW) + "," +
                       std::to_string(surfaceH) + "],\"windowColour\":" + Rgb(scene.windowColour) +
                       ",\"keepAspect\":" + (scene.keepAspect ? "true" : "false") + ",\"images\":{";
    bool first = true;
    for (const auto& [name, image] : scene.images) {
        json += std::string(first ? "" : ",") + "\"" + name + "\":{\"w\":" + std::to_string(image.width) +
                ",\"h\":" + std::to_string(image.height) + ",\"rgba\":[";
        // All pixels go into one flat list of R, G, B, A numbers, row by row; a 24 x 24 image
        // gives 2304 of them. The comma is left out only before the very first number.
        for (size_t i = 0; i < image.pixels.size(); ++i)
            for (int s = 0; s < 32; s += 8)
                json += (i == 0 && s == 0 ? "" : ",") + std::to_string((image.pixels[i] >> s) & 0xFF);
        json += "]}";
        first = false;
    }
    json += "},\"room\":{\"width\":" + std::to_string(scene.roomW) + ",\"height\":" + std::to_string(scene.roomH) +
            ",\"colour\":" + Rgb(scene.roomColour) + ",\"showColour\":true,\"backgrounds\":[";
    // List order is kept, as it is in WriteGame, so the model can settle equal depths by the same
    // order the game file has.
    for (size_t i = 0; i < scene.backgrounds.size(); ++i) {
        const SSceneBackground& b = scene.backgrounds[i];
        json += std::string(i ? "," : "") + "{\"image\":\"" + b.image + "\",\"x\":" + std::to_string(b.x) +
                ",\"y\":" + std::to_string(b.y) + ",\"htiled\":" + (b.htiled ? "true" : "false") +
                ",\"vtiled\":" + (b.vtiled ? "true" : "false") + ",\"foreground\":" +
                (b.foreground ? "true" : "false") + ",\"visible\":true}";
    }
    json += "],\"tiles\":[";
    for (size_t i = 0; i < scene.tiles.size(); ++i) {
        const SSceneTile& t = scene.tiles[i];
        json += std::string(i ? "," : "") + "{\"image\":\"" + t.image + "\",\"left\":" + std::to_string(t.left) +
                ",\"top\":" + std::to_string(t.top) + ",\"w\":" + std::to_string(t.w) + ",\"h\":" +
                std::to_string(t.h) + ",\"x\":" + std::to_string(t.x) + ",\"y\":" + std::to_string(t.y) +
                ",\"depth\":" + std::to_string(t.depth) + "}";
    }
    json += "],\"instances\":[";
    for (size_t i = 0; i < scene.instances.size(); ++i) {
        const SSceneInstance& n = scene.instances[i];
        json += std::string(i ? "," : "") + "{\"image\":\"" + n.image + "\",\"x\":" + std::to_string(n.x) +
                ",\"y\":" + std::to_string(n.y) + ",\"depth\":" + std::to_string(n.depth) +
                ",\"alpha\":" + std::to_string(scene.alpha) + "}";
    }
    json += "],\"views\":";
    // null stands for views being off, matching the unset room flag in the game file.
    if (scene.views.empty()) {
        json += "null";
    } else {
        json += "[";
        for (size_t i = 0; i < scene.views.size(); ++i) {
            const SSceneView& v = scene.views[i];
            json += std::string(i ? "," : "") + "{\"view\":[" + std::to_string(v.view[0]) + "," +
                    std::to_string(v.view[1]) + "," + std::to_string(v.view[2]) + "," + std::to_string(v.view[3]) +
                    "],\"port\":[" + std::to_string(v.port[0]) + "," + std::to_string(v.port[1]) + "," +
                    std::to_string(v.port[2]) + "," + std::to_string(v.port[3]) + "]}";
        }
        json += "]";
    }
    // The two braces close the room and the outer object.
    return json + "}}";
}

// The model's four pictures (they differ only where a pixel centre falls on
// the edge between two texels), RGB bytes row by row, one after the other.
std::vector<uint8_t> Expected(const SScene& scene, int32_t surfaceW, int32_t surfaceH)
{
    // The directory object has to live until the result has been read back from it.
    CTempDir dir;
    const std::string output = dir.File("expected.rgb");
    std::string out;
    const std::string script = "exec(open('" + std::string(TEST_SOURCE_DIR) + "/Room/room_picture.py').read())";
    // The picture comes back through the file named in the JSON; out only carries text for the
    // failure message. EXPECT is used because ASSERT cannot return from a function with a result.
    // A file of the wrong length is then caught by the size check in Compare.
    EXPECT_TRUE(Oracle_RunPython(script, Describe(scene, surfaceW, surfaceH, output), &out)) << out;
    const std::string bytes = ReadWholeFile(output);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// ------------------------------------------------------------ the check

struct SComparison {
    // -1 means the sizes did not match and nothing was compared.
    int32_t differing = 0;  // pixels off by more than the tolerance
    int32_t worst = 0;
    std::string first;
};

// A pixel's error against one picture is its largest channel difference, and its final error is
// the smallest of these over the four pictures. With channel differences of (1, 0, 3) to one
// picture and (0, 0, 1) to another, the errors are 3 and 1, so the pixel counts as off by 1. Alpha
// is not compared.
SComparison Compare(const std::vector<uint32_t>& drawn, const std::vector<uint8_t>& expected, int32_t w, int32_t h,
                    int32_t tolerance)
{
    SComparison result;
    // Size of one picture in bytes: 640 x 480 gives 921600, and expected must hold four times
    // that.
    const size_t picture = size_t(w * h * 3);
    if (drawn.size() != size_t(w * h) || expected.size() != 4 * picture) {
        // The caller asks for exactly 0, so this value fails the test as well.
        result.differing = -1;
        return result;
    }
    for (int32_t i = 0; i < w * h; ++i) {
        int32_t off = 255;
        // The best picture is chosen for each pixel on its own, so neighbours may match different
        // ones.
        for (size_t k = 0; k < 4; ++k) {
            int32_t offThis = 0;
            for (int c = 0; c < 3; ++c) {
                const int32_t value = int32_t((drawn[size_t(i)] >> (8 * c)) & 0xFF);
                offThis = std::max(offThis, std::abs(value - int32_t(expected[k * picture + size_t(i * 3 + c)])));
            }
            off = std::min(off, offThis);
        }
        // Updated for pixels within the tolerance too, so worst can be above 0 when differing is
        // 0.
        result.worst = std::max(result.worst, off);
        if (off > tolerance) {
            if (result.differing++ == 0) {
                char text[128];
                // The expected bytes are printed blue first to line up with the drawn value, whose
                // low byte is red. They come from the first of the four pictures, which need not
                // be the closest one.
                snprintf(text, sizeof text, "first at (%d, %d): drawn %06x, expected %02x%02x%02x", i % w, i / w,
                         drawn[size_t(i)] & 0xFFFFFF, expected[size_t(i * 3 + 2)], expected[size_t(i * 3 + 1)],
                         expected[size_t(i * 3)]);
                result.first = text;
            }
        }
    }
    return result;
}

// With ROOM_PICTURE_DIR set, the drawn and the expected pictures are kept
// there as PNG files named after the test, to be looked at.
void KeepPictures(const std::vector<uint32_t>& drawn, const std::vector<uint8_t>& expected, int32_t w, int32_t h)
{
    // Without the variable this does nothing, and wrong sizes are skipped quietly because Compare
    // reports them.
    const char* folder = getenv("ROOM_PICTURE_DIR");
    if (folder == nullptr || drawn.size() != size_t(w * h) || expected.size() < size_t(w * h * 3)) return;
    std::string rgb;
    for (uint32_t p : drawn) rgb += {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF)};
    // Only the first of the four expected pictures is kept. It follows the drawn one directly, and
    // the script splits the data after n bytes.
    rgb.append(reinterpret_cast<const char*>(expected.data()), size_t(w * h * 3));
    const std::string name = std::string(folder) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string script = "import sys\nfrom PIL import Image\ndata = open(sys.argv[1], 'rb').read()\nn = " +
                               std::to_string(w * h * 3) + "\nImage.frombytes('RGB', (" + std::to_string(w) + ", " +
                               std::to_string(h) + "), data[:n]).save('" + name +
                               "_drawn.png')\nImage.frombytes('RGB', (" + std::to_string(w) + ", " +
                               std::to_string(h) + "), data[n:]).save('" + name + "_expected.png')\n";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, rgb, &out)) << out;
}

// Boots the scene, runs one frame, and compares the window with the model.
void ExpectPicture(const SScene& scene, int32_t tolerance)
{
    SHarnessDataFile file;
    file.bytes = WriteGame(scene);
    file.windowWidth = scene.windowW;
    file.windowHeight = scene.windowH;
    CEngineHarness harness(std::move(file));
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    // The instances exist only once the game has booted, and the value must be in place before the
    // frame is drawn, so it is set between the two.
    if (scene.alpha != 1.0f) {
        CRoom* room = Run_CurrentRoom;
        ASSERT_NE(room, nullptr);
        for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->listNext)
            instance->image_alpha = scene.alpha;
    }
    harness.Step(1);
    const std::vector<uint32_t> drawn = harness.ReadPixels(0, 0, scene.windowW, scene.windowH);
    // The surface size is taken after the frame has run, so the model works from the surface the
    // engine really used.
    const std::vector<uint8_t> expected = Expected(scene, ApplicationSurface.width, ApplicationSurface.height);
    // Done before the check, so the pictures are kept for passing and failing tests alike.
    KeepPictures(drawn, expected, scene.windowW, scene.windowH);
    const SComparison result = Compare(drawn, expected, scene.windowW, scene.windowH, tolerance);
    EXPECT_EQ(result.differing, 0) << result.first << " (worst difference " << result.worst << ")\n"
                                   << harness.ErrorOutput();
}

} // namespace

// One view whose port is twice its size: everything doubled, sampled
// nearest, and nothing blends, so the picture is exact.
TEST(RoomPicture, OneViewScaledTwiceIsTheModelsPicture)
{
    SScene scene = MainScene();
    // Red at (50, 50), 24 pixels wide, should cover 100 to 147 in the port. The rest of the room
    // lies outside the view.
    scene.views = {{{0, 0, 320, 240}, {0, 0, 640, 480}}};
    ExpectPicture(scene, 0);
}

TEST(RoomPicture, ViewsOffDrawTheWholeRoomOnce)
{
    ExpectPicture(MainScene(), 0);
}

// The left port shows the room at its size, the right one a part of it
// doubled; both draw the same room.
TEST(RoomPicture, TwoViewsDrawTheRoomIntoTheirPorts)
{
    SScene scene = MainScene();
    // The right port shows 160 x 240 of the room at twice its size. Red's corner at (50, 50) lands
    // at x 320 + (50 - 40) * 2 = 340 and y (50 - 40) * 2 = 20.
    scene.views = {{{0, 0, 320, 480}, {0, 0, 320, 480}}, {{40, 40, 160, 240}, {320, 0, 320, 480}}};
    ExpectPicture(scene, 0);
}

// A 640 x 480 picture in a 1280 x 720 window keeps its shape: 960 x 720 at
// x 160 between bars of the window colour.
TEST(RoomPicture, KeepingTheAspectRatioLetterboxesThePicture)
{
    SScene scene = MainScene();
    // The scale is the smaller of 1280 / 640 = 2 and 720 / 480 = 1.5. At 1.5 some pixel centres
    // fall exactly between two texels: the second pixel's centre is 1.5 / 1.5 = 1.0. Here the
    // model's four pictures matter, and the tolerance can still be 0.
    scene.windowW = 1280;
    scene.windowH = 720;
    scene.keepAspect = true;
    ExpectPicture(scene, 0);
}

// Half-transparent instances blend over what lies beneath them.
TEST(RoomPicture, HalfTransparentInstancesBlend)
{
    SScene scene = MainScene();
    scene.alpha = 0.5f;
    // Half of an 8-bit value is often not whole, as with 255 * 0.5 = 127.5, so blended channels
    // may differ by up to 2 through rounding.
    ExpectPicture(scene, 2);
}
