/*
 * Builds a data file in memory around a painted texture page and boots the engine on it.
 * PaintedGame_AddImage first packs images and records their entries; constructing CPaintedGame
 * then writes the chunks, whose sprites, backgrounds and fonts name those entries by index, and
 * hands the bytes to the harness. The object's Draw event leads through kUnits to DrawUnit and
 * from there to the test's action in s_draw. That action is file-wide state, which is why two
 * games cannot live side by side.
 */
#include "support/PaintedGame.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "Base/Instance.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "support/BackgroundChunkWriter.h"
#include "support/DataFileWriter.h"
#include "support/FontChunkWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/SpriteChunkWriter.h"

namespace {

// ============================================================ the page

void PutBigEndian32(std::vector<uint8_t>* bytes, uint32_t value)
{
    // Most significant byte first, as PNG numbers are stored: 640 becomes 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(uint8_t(value >> shift));
}

// The length counts the data alone while the CRC covers tag and data, so `start` is taken after
// the length is written. An IEND chunk thus has length 0 and a CRC over its four tag bytes.
void PutPngChunk(std::vector<uint8_t>* png, const char* tag, const std::vector<uint8_t>& data)
{
    PutBigEndian32(png, uint32_t(data.size()));
    const size_t start = png->size();
    png->insert(png->end(), tag, tag + 4);
    png->insert(png->end(), data.begin(), data.end());
    PutBigEndian32(png, uint32_t(crc32(0, png->data() + start, uInt(png->size() - start))));
}

} // namespace

std::vector<uint8_t> PaintedImage_Png(const SPaintedImage& image)
{
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        // Each PNG row begins with a filter type; 0 leaves the row's bytes as they are.
        rows.push_back(0);
        // Going from the low byte up turns 0xAABBGGRR into the R, G, B, A order of the file:
        // 0xFF402010 is written as 10 20 40 FF.
        for (int32_t x = 0; x < image.width; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                rows.push_back(uint8_t(image.pixels[size_t(y * image.width + x)] >> shift));
    }
    // The bound is the worst case; compress then sets packedSize to the real length, and the
    // buffer is cut to it.
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(compress(packed.data(), &packedSize, rows.data(), uLong(rows.size())), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> header;
    PutBigEndian32(&header, uint32_t(image.width));
    PutBigEndian32(&header, uint32_t(image.height));
    // Eight bits per channel, RGBA, and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutPngChunk(&png, "IHDR", header);
    PutPngChunk(&png, "IDAT", packed);
    PutPngChunk(&png, "IEND", {});
    return png;
}

namespace {

// ============================================================ the code

std::function<void(CInstance*)> s_draw;
// Handed out by address in the code link; static storage keeps that address valid.
SStackTraceFrame* s_traceHead = nullptr;

// The test for an action is needed because calling an empty std::function throws.
void DrawUnit(CInstance* self, CInstance*)
{
    if (s_draw) s_draw(self);
}

// The object's event names its code by index 0, which is this entry, so it has to stay first.
const SCompiledFunction kUnits[] = {{"lcl_painted_draw", DrawUnit}};

void FillLink(SCompiledCodeLink* link)
{
    *link = SCompiledCodeLink{nullptr, 0, 0, 0, 1, nullptr, nullptr, kUnits, &s_traceHead};
}

// ============================================================ the file

std::vector<uint8_t> Write(const SPaintedGame& game)
{
    const uint32_t entryCount = uint32_t(game.entries.size());
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.majorVersion = game.newFormat ? 2 : 1;
    general.windowWidth = 640;
    general.windowHeight = 480;
    general.roomOrder = {0};
    // The placed instance below carries the same id; change both together.
    general.lastInstanceId = 100001;
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields()));
    writer.AddChunk("TPAG", TexturePageChunk(game.entries));
    STexturePageFields page;
    page.image = PaintedImage_Png(game.page);
    // The image's length is arbitrary; later chunks stay word-aligned, as
    // tile ids read in place need.
    CChunkBytes texture = TextureChunk({page}, game.newFormat);
    texture.Align(4);
    writer.AddChunk("TXTR", texture);

    std::vector<SSpriteRecordFields> sprites;
    for (const SPaintedSprite& painted : game.sprites) {
        SSpriteRecordFields sprite;
        sprite.name = painted.name;
        sprite.width = painted.width;
        sprite.height = painted.height;
        // The edges are the last pixels inside the frame: a width of 16 gives a right edge of 15.
        sprite.right = painted.width - 1;
        sprite.bottom = painted.height - 1;
        sprite.xorigin = painted.xorigin;
        sprite.yorigin = painted.yorigin;
        sprite.collisionKind = 2;
        sprite.pageEntries = painted.entries;
        sprites.push_back(sprite);
    }
    writer.AddChunk("SPRT", SpriteChunk(sprites, entryCount));
    std::vector<SWrittenBackground> backgrounds;
    for (const SPaintedNamedEntry& painted : game.backgrounds) {
        SWrittenBackground background;
        background.name = painted.name;
        background.pageEntry = painted.entry;
        backgrounds.push_back(background);
    }
    // Runs once the records made from game.backgrounds are in place, so the test can change or
    // extend them before they are written.
    if (game.backgroundRecords) game.backgroundRecords(&backgrounds);
    writer.AddChunk("BGND", BackgroundChunk_Write(backgrounds, entryCount));
    std::vector<SWrittenFont> fonts;
    for (const SPaintedNamedEntry& painted : game.fonts) {
        // The font's index is used directly here, so it must name an existing entry. The glyph
        // takes its size from the crop width and height: a crop of 10 x 12 gives 0, 0, 10, 12, 10,
        // 0 after the letter.
        const TPaintedEntry& entry = game.entries[size_t(painted.entry)];
        SWrittenFont font;
        font.name = painted.name;
        font.pageEntry = painted.entry;
        font.first = 'A';
        font.last = 'A';
        font.glyphs = {{'A', 0, 0, entry[6], entry[7], entry[6], 0, {}}};
        fonts.push_back(font);
    }
    writer.AddChunk("FONT", FontChunk_Write(fonts, entryCount));

    SWrittenObject object;
    object.name = "obj_painted";
    object.events = {{EVENT_DRAW, 0, 0}};
    // Object and room records depend on the format version, so both writers get the one the
    // general chunk was written with.
    writer.AddChunk("OBJT", ObjectChunk_Write({object}, general.version));
    SWrittenRoom room;
    room.name = "rm_painted";
    room.width = game.roomWidth;
    room.height = game.roomHeight;
    room.colour = game.roomColour;
    SWrittenRoomInstance instance;
    instance.object = 0;
    instance.id = 100001;
    instance.x = game.instanceX;
    instance.y = game.instanceY;
    room.instances = {instance};
    // Comes after the instance is set, so a layer added here can list it by its id, 100001.
    if (game.room) game.room(&room);
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    return writer.Build();
}

} // namespace

SPaintedImage PaintedImage_Filled(int32_t width, int32_t height, uint32_t colour)
{
    return {width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

int32_t PaintedGame_AddImage(SPaintedGame* game, const SPaintedImage& original, std::array<int32_t, 4> crop)
{
    if (crop[2] == 0) crop = {0, 0, original.width, original.height};
    // The next spot: after the last stored rectangle, or a new row below
    // everything when the row is full.
    int32_t x = 0, y = 0, rowBottom = 0;
    // Finds a spot clear of the stored rectangles, with one pixel between: after a single 10 x 10
    // entry at 0, 0 the next x is 11, y is 0 and a new row would start at 11.
    for (const TPaintedEntry& entry : game->entries) {
        x = std::max(x, entry[0] + entry[2] + 1);
        y = std::max(y, int32_t(entry[1]));
        rowBottom = std::max(rowBottom, entry[1] + entry[3] + 1);
    }
    // An image that ends exactly at the page's right edge still fits. On a page 256 wide, x 250
    // with a crop of 10 would reach 260, so it moves to a new row.
    if (x + crop[2] > game->page.width) {
        x = 0;
        y = rowBottom;
    }
    // This only reports the failure and goes on, so the loop below checks the height again to stay
    // within the page's pixels. The crop itself must lie inside the original.
    EXPECT_LE(y + crop[3], game->page.height) << "the painted page is full";
    for (int32_t row = 0; row < crop[3] && y + row < game->page.height; ++row)
        for (int32_t col = 0; col < crop[2]; ++col)
            game->page.pixels[size_t((y + row) * game->page.width + x + col)] =
                original.pixels[size_t((crop[1] + row) * original.width + crop[0] + col)];
    const auto s = [](int32_t v) { return int16_t(v); };
    // Crop size equals stored size, so the page scale is 1. A 16 x 16 original cropped to 2, 3,
    // 10, 8 and stored at 0, 0 gives 0, 0, 10, 8, 2, 3, 10, 8, 16, 16, 0.
    game->entries.push_back({s(x), s(y), s(crop[2]), s(crop[3]), s(crop[0]), s(crop[1]), s(crop[2]), s(crop[3]),
                             s(original.width), s(original.height), 0});
    return int32_t(game->entries.size()) - 1;
}

CPaintedGame::CPaintedGame(SPaintedGame game) : m_game(std::move(game))
{
    // Set before the harness exists, so that anything run during boot already finds the action.
    s_draw = m_game.draw;
    SHarnessDataFile file;
    file.bytes = Write(m_game);
    file.linkFiller = FillLink;
    m_harness = std::make_unique<CEngineHarness>(std::move(file));
}

CPaintedGame::~CPaintedGame()
{
    // Ends the harness by hand, because as a member it would otherwise outlive this body and could
    // run a Draw event after the action is gone.
    m_harness.reset();
    s_draw = nullptr;
}

ScriptValue PaintedGame_Call(CInstance* self, const char* name, std::vector<ScriptValue> args)
{
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    SBuiltinFunction* entry = Code_Function_Entry(id);
    ScriptValue result;
    // An unknown name has already failed the expectation above; the test goes on with a default
    // value.
    if (entry == nullptr) return result;
    // The call may come from inside a draw action, so the current function is put back afterwards
    // and scratch arguments are freed only down to the mark, leaving those of an outer call alone.
    SBuiltinFunction* previous = Code_Function_Current;
    const int32_t mark = Code_Args_ScratchCount;
    Code_Function_Current = entry;
    entry->function(&result, self, nullptr, int32_t(args.size()), args.data());
    Code_Function_Current = previous;
    Code_Args_FreeScratch(mark);
    return result;
}

CInstance* PaintedGame_Instance()
{
    // The head of the active list is the placed instance as long as the game adds no others.
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->activeInstances.first : nullptr;
}
