// Writes the fuzz targets' seed corpora: small valid inputs made by the
// project's own writers. Usage, from the source root after building
// fuzz_make_corpus in build-fuzz/ (or the test build):
//   build-fuzz/fuzz/fuzz_make_corpus fuzz/corpus
// Each file goes to fuzz/corpus/<target>/, replacing one of the same name;
// the saves come from the small game (FuzzGame.h) booted in this process.
#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Buffer/ScriptValue_Serialise.h"
#include "IO/IO_Main.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "Runner/Loomcraft.h"
#include "Support/SHA256.h"
#include "Support/Support_Stream.h"
#include "support/SpriteChunkWriter.h"
#include "support/BackgroundChunkWriter.h"
#include "support/FontChunkWriter.h"
#include "FuzzGame.h"
#include "FuzzRoomLayers.h"
#include "FuzzSupport.h"
#include "support/CodeChunkWriter.h"
#include "support/DataFileWriter.h"
#include "support/ExtensionChunkWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/ShaderChunkWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Corpus root, taken from the command line. main sets it before the first seed is written, since
// Put builds each path from it.
std::string s_root;

// Copies every byte the string holds, zeros included. A bare literal becomes a std::string that
// stops at its first zero byte, so callers with zeros inside a literal build the string with an
// explicit length.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Makes the target's folder and writes one seed into it. mkdir's result is ignored because the
// folder is usually there from an earlier call. It makes one level only, so s_root must exist
// first.
void Put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string folder = s_root + "/" + target;
    mkdir(folder.c_str(), 0755);
    Fuzz_WriteFile(folder + "/" + name, bytes.data(), bytes.size());
    printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

// ============================================================ data files

std::array<int16_t, 11> PageEntry(int16_t page) { return {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page}; }

// Code, variable, function, script and global-initialisation chunks.
Bytes CodeGame(bool newFormat)
{
    // Both words are followed by a zero word in the entries below. The variable and function
    // references further down point at these instruction words.
    const uint32_t push = 0x40050000;
    const uint32_t call = 0x59020000;
    SWrittenCode code;
    code.newFormat = newFormat;
    code.globalCount = 1;
    code.instanceCount = 3;
    // Entry order matters: the reference lists, the script table and the global-init list all name
    // entries by their position here. Moving an entry means renumbering all three.
    code.entries = {{"lcl_Script_scr_jump", {push, 0, call, 0, 0x1D000000}},
                    {"lcl_Global_init", {push, 0, push, 0, push, 0, push, 0}},
                    {"lcl_Script_scr_move", {push, 0, call, 0, push, 0}}};
    // The braced pairs are entry index and word index. {1, 2} is word 2 of lcl_Global_init, its
    // second push; the four pushes there sit at words 0, 2, 4 and 6 and go to coins, hp, speed and
    // score.
    code.variables = {{"coins", -5, 0, {{1, 0}, {0, 0}}},
                      {"hp", -1, 1, {{1, 2}}},
                      {"speed", -1, 2, {{1, 4}}},
                      {"score", -1, -6, {{1, 6}}},
                      {"arguments", -1, -6, {{2, 4}}}};
    // Function references land on call words instead: {0, 2} is the call in lcl_Script_scr_jump
    // and {2, 2} the one in lcl_Script_scr_move.
    code.functions = {{"move_random", 0, 0, {{0, 2}}}, {"scr_jump", 0, 0, {{2, 2}}}};
    // Local names belong to the newer layout only, and are matched to their script by the entry
    // name.
    if (newFormat) code.scriptLocals = {{"lcl_Script_scr_move", {"i", "j"}}};

    CDataFileWriter writer;
    SGeneralChunkFields general;
    // The same version goes to the room writer below, so the general chunk's tag and version and
    // the room layout all follow newFormat together.
    general.version = newFormat ? 15 : 9;
    general.roomOrder = {0};
    writer.AddChunk(newFormat ? "GEN8" : "GEN7", GeneralChunk(general));
    SOptionsChunkFields options;
    options.flagLayout = newFormat;
    options.constants = {{"LIVES", "3"}, {"@@DrawColour", "255"}, {"NAME", "\"x\""}};
    writer.AddChunk("OPTN", OptionsChunk(options));
    // The number beside each script is its code entry: scr_move uses entry 2 and scr_jump entry 0.
    // The nullopt keeps an empty slot between them, so a reader meets a gap in the table.
    writer.AddChunk("SCPT", ScriptChunk({SWrittenScript{"scr_move", 2}, std::nullopt, SWrittenScript{"scr_jump", 0}}));
    // Entry 1 is lcl_Global_init, the code with the four pushes.
    writer.AddChunk("GLOB", GlobalInitChunk({1}));
    // Paired with CodeChunks_Build at the end, which gets the same writer and code. This game is
    // finished through that call and not through writer.Build() as the others are.
    CodeChunks_Add(&writer, code);
    SWrittenRoom room;
    room.name = "room_start";
    room.views = {SWrittenRoomView()};
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    // Entries name their pages crosswise, entry 0 on page 1 and entry 1 on page 0, so mixing up an
    // entry index and a page index shows. Both pages exist in the TXTR chunk that follows.
    writer.AddChunk("TPAG", TexturePageChunk({PageEntry(1), PageEntry(0)}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1}}, {0, 5, {2}}}, true));
    return CodeChunks_Build(writer, code);
}

// One package holding one file holding one function. Each level is copied into the next, so an
// inner record has to be filled in before it is assigned outwards.
Bytes ExtensionGame()
{
    SWrittenExtensionFunction function;
    function.name = "ext_add";
    function.id = 1;
    function.externalName = "ext_add";
    function.argumentTypes = {2, 2};
    SWrittenExtensionFile file;
    file.fileName = "extension.so";
    // Names the file's only function, so the same function is both the initialiser and an ordinary
    // entry of the list.
    file.initFunction = "ext_add";
    file.functions = {function};
    SWrittenExtensionPackage package;
    package.text1 = "Extension";
    package.files = {file};
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("EXTN", ExtensionChunk_Write({package}));
    writer.AddChunk("ROOM", RoomChunk_Write({SWrittenRoom()}, general.version));
    return writer.Build();
}

// The resource chunks no test writer makes, each as an empty table, or as
// a table of one record of zeros, for the fuzzer to grow into real ones.
Bytes ResourceTables(bool oneRecord)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    // Every tag gets the same body shape apart from FONT, so these seeds carry the tables' framing
    // and leave their contents to mutation.
    for (const char* tag : {"SPRT", "BGND", "FONT", "SOND", "AGRP", "AUDO", "EMBI", "SHDR", "LANG"}) {
        CChunkBytes body;
        body.U32(oneRecord ? 1 : 0);
        if (oneRecord) {
            // The count and this reference take four bytes each, so the record starts at body
            // offset 8, directly after them.
            body.LocalRef(8);
            // Sixteen zero words make a 64-byte record. With the count and the reference the body
            // is 72 bytes, and the font chunk's is 584 with its table.
            for (int32_t i = 0; i < 16; ++i) body.U32(0);
        }
        // The font chunk ends in its 512-byte character table.
        if (strcmp(tag, "FONT") == 0)
            for (int32_t i = 0; i < 128; ++i) body.U32(0);
        writer.AddChunk(tag, body);
    }
    writer.AddChunk("ROOM", RoomChunk_Write({SWrittenRoom()}, general.version));
    return writer.Build();
}

// Shader records in slots (A, 0, B): A with a GLSL pair and attributes and
// the version-1 extension, B with the version-2 extension and its blobs.
Bytes ShaderGame()
{
    SWrittenShader a;
    a.name = "sh_a";
    a.type = 2;
    a.sources[2] = "#version 120\nattribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";
    a.sources[3] = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    a.sources[4] = "other language";
    a.attributes = {"in_Position", "in_Colour"};
    // The extension is optional, so an empty one is assigned before its fields are reached through
    // the arrow; without that there would be no object to write to.
    a.extension = SWrittenShaderExtension{};
    a.extension->version = 1;
    a.extension->data[0] = {1, 2, 3};
    SWrittenShader b;
    b.name = "sh_b";
    b.type = 5;
    // No version is set here, so this record takes the struct's default, while shader a asks for
    // version 1 explicitly.
    b.extension = SWrittenShaderExtension{};
    b.extension->data[3] = {4};
    b.extension->further = {Bytes{5, 6}, Bytes{7}};
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("SHDR", ShaderChunk_Write({a, std::nullopt, b}));
    writer.AddChunk("ROOM", RoomChunk_Write({SWrittenRoom()}, general.version));
    return writer.Build();
}

// Sprites of every record layout over two page entries (with packed masks,
// a count at 60, extended bitmap, vector and skeleton records and an empty
// slot), and the embedded images that name the same entries.
Bytes SpriteGame()
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = 15;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("TPAG", TexturePageChunk({PageEntry(0), PageEntry(0)}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1}}}, true));
    // The bounds are inclusive: right is width - 1 = 9 and bottom is height - 1 = 2.
    SSpriteRecordFields masked;
    masked.name = "spr_masked";
    masked.width = 10;
    masked.height = 3;
    masked.right = 9;
    masked.bottom = 2;
    masked.pageEntries = {0, 1};
    // One mask for each of the two page entries, given as a byte per pixel: 10 x 3 = 30. The first
    // is solid and the second empty. A change of width or height has to change these sizes too.
    masked.masks = {std::vector<uint8_t>(30, 1), std::vector<uint8_t>(30, 0)};
    SSpriteRecordFields counted;
    counted.name = "spr_counted";
    counted.layout = ESpriteLayout::CountAt60;
    counted.pageEntries = {1};
    SSpriteRecordFields extended;
    extended.name = "spr_extended";
    extended.layout = ESpriteLayout::Extended;
    extended.newFormat = true;
    extended.pageEntries = {0};
    // A copy of extended, taken after its layout, format and page entry are set. The skeleton
    // sprite is made the same way, so later edits to extended's fields reach both.
    SSpriteRecordFields vector = extended;
    vector.name = "spr_vector";
    vector.kind = 1;
    vector.vectorData.assign(44, 0);
    SSpriteRecordFields skeleton = extended;
    skeleton.name = "spr_skeleton";
    skeleton.kind = 2;
    // Drops the page entry copied from extended, leaving the skeleton record with its blob as
    // content.
    skeleton.pageEntries = {};
    skeleton.skeletonBlob = {0, 0, 0, 0};
    SSpriteRecordFields empty;
    empty.present = false;
    // The last argument equals the number of entries in the TPAG chunk, here 2. The other chunk
    // writers that take page entries are called by the same rule, so adding an entry means raising
    // it.
    writer.AddChunk("SPRT", SpriteChunk({masked, counted, empty, extended, vector, skeleton}, 2));
    // The second image has index -1, which is no position in the entry table, beside one that
    // names entry 0.
    writer.AddChunk("EMBI", EmbeddedImageChunk({{"shape_a", 0}, {"shape_b", -1}}, 2));
    writer.AddChunk("ROOM", RoomChunk_Write({SWrittenRoom()}, general.version));
    return writer.Build();
}

// Backgrounds over two page entries: one on each, an empty slot, one with
// no entry, and in the newer format a tileset record with its ids. The
// background target reads the newer format from inputs of odd length, so
// a one-byte chunk the reader passes over sets the length's parity.
Bytes BackgroundFile(bool newFormat)
{
    SWrittenBackground sky;
    sky.name = "bg_sky";
    sky.transparent = 1;
    sky.pageEntry = 0;
    SWrittenBackground bare;
    bare.name = "bg_bare";
    SWrittenBackground empty;
    empty.present = false;
    SWrittenBackground tiles;
    tiles.name = "bg_tiles";
    tiles.pageEntry = 1;
    // The id list has one id per tile and frame: tileCount 2 x framesPerTile 2 = 4 ids. Changing
    // either number means changing tileIds as well.
    if (newFormat) {
        tiles.tilesetVersion = 2;
        tiles.tileset = true;
        tiles.tileWidth = 4;
        tiles.tileHeight = 4;
        tiles.tileColumns = 2;
        tiles.framesPerTile = 2;
        tiles.tileCount = 2;
        tiles.frameTime = 33333;
        tiles.tileIds = {0, 1, 2, 3};
    }
    // Builds the file without the filler chunk and, if the parity is wrong, once more with it. An
    // unpadded file of even length is returned at once for the older format, while the newer one
    // goes on to the padded pass.
    for (const bool padded : {false, true}) {
        CDataFileWriter writer;
        // The second entry is spelled out because its ninth number is 16, where PageEntry gives 8.
        writer.AddChunk("TPAG", TexturePageChunk({PageEntry(0), {0, 0, 8, 8, 0, 0, 8, 8, 16, 8, 0}}));
        writer.AddChunk("BGND", BackgroundChunk_Write({sky, empty, bare, tiles}, 2));
        if (padded) writer.AddChunk("PADD", std::vector<uint8_t>{0});
        Bytes bytes = writer.Build();
        // Odd length must go with newFormat and even length with the older format; the file is
        // returned only when the two agree.
        if ((bytes.size() % 2 == 1) == newFormat) return bytes;
    }
    // Reached only if the filler did not change the parity. Nothing is returned after it, so the
    // function relies on Fuzz_Fail ending the process.
    Fuzz_Fail("no background file of the wanted parity");
}

// Fonts over one page entry: one with glyphs (a kerning pair, the U+25AF
// stand-in, antialias and charset in the packed word), an empty slot, one
// without entry or glyphs; a character table that is not the identity.
Bytes FontFile()
{
    SWrittenFont text;
    text.name = "fnt_text";
    text.pageEntry = 0;
    text.charset = 1;
    text.antialias = 2;
    // The codes are in ascending order, and the kerning line below finds its glyph by position in
    // this list.
    for (uint16_t code : {uint16_t(' '), uint16_t('A'), uint16_t('B'), uint16_t(0x25AF)}) {
        SWrittenGlyph glyph;
        glyph.code = code;
        glyph.width = 3;
        glyph.height = 6;
        glyph.shift = 4;
        text.glyphs.push_back(glyph);
    }
    // Index 1 is 'A', after the space at index 0. The pair pulls a following 'B' one unit closer.
    text.glyphs[1].kerning = {{'B', -1}};
    SWrittenFont empty;
    empty.present = false;
    SWrittenFont bare;
    bare.name = "fnt_bare";
    std::array<uint16_t, 256> table = FontChunk_IdentityTable();
    // Moves 26 slots off the identity: slot 33 gives 'a' and slot 58 gives 'z'. The other slots
    // still map to themselves.
    for (size_t i = 0; i < 26; ++i) table[33 + i] = uint16_t('a' + i);
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({PageEntry(0)}));
    writer.AddChunk("FONT", FontChunk_Write({text, empty, bare}, 1, table));
    return writer.Build();
}

// A layer list of one tile layer (layer format: name, id, type 4, depth,
// offsets, speeds, visible; then tileset, width, height and the cells).
Bytes TileLayerList(uint32_t width, uint32_t height, const std::vector<uint32_t>& cells)
{
    using fuzz_room_layers::Put;
    // References are stored as this base plus the offset in the file, not as bare offsets.
    const uint32_t b = kFuzzLayerBase;
    Bytes seed;
    // Word 0 is the layer count and word 1 the reference to the layer, which starts at byte 8 with
    // its name. These 14 words take 56 bytes, so the first cell is at byte 56. The size is not
    // checked against the cells, which lets a caller claim a larger map than it supplies.
    const std::vector<uint32_t> words = {1, b + 8, 0, 12, 4, 0, 0, 0, 0, 0, 1, 0, width, height};
    for (size_t i = 0; i < words.size(); ++i) Put(&seed, 4 * i, words[i]);
    for (size_t i = 0; i < cells.size(); ++i) Put(&seed, 4 * (words.size() + i), cells[i]);
    return seed;
}

// A newer-format game with a tileset of 2 x 2 tiles over a 4 x 4 entry and
// a room whose tile layer holds indices past the tile count and every flag.
Bytes TilemapGame()
{
    // The general chunk's version and major version, the tileset and the room's layer list have to
    // agree on the newer format, so they are set together here.
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = 15;
    general.majorVersion = 2;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("TPAG", TexturePageChunk({{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}}));
    SWrittenBackground tiles;
    tiles.name = "ts_tiles";
    tiles.pageEntry = 0;
    tiles.tilesetVersion = 2;
    tiles.tileset = true;
    tiles.tileWidth = tiles.tileHeight = 2;
    tiles.tileColumns = 2;
    tiles.framesPerTile = 2;
    tiles.tileCount = 3;
    tiles.frameTime = 33333;
    // Six ids for tileCount 3 x framesPerTile 2.
    tiles.tileIds = {0, 0, 1, 2, 3, 1};
    writer.AddChunk("BGND", BackgroundChunk_Write({tiles}, 1));
    SWrittenLayer layer;
    layer.name = "ground";
    layer.id = 3;
    layer.type = 4;
    // Position of ts_tiles in the BGND chunk, which holds that one record.
    layer.tileset = 0;
    layer.mapWidth = 3;
    layer.mapHeight = 2;
    // Six cells for the 3 x 2 map. 1 is an ordinary tile, 9 is past the tile count of 3,
    // 0x70000002 puts bits 28 to 30 over index 2, 0x40000000 sets a single high bit over index 0,
    // and the last cell sets every bit.
    layer.cells = {1, 0x70000002, 9, 0x7FFFF, 0x40000000, 0xFFFFFFFF};
    SWrittenRoom room;
    room.name = "rm_tiles";
    room.layers = {layer};
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    return writer.Build();
}

// The room-layer target's seeds: a list of every type, an empty one, one
// whose single layer has no elements, and tile layers with cells past any
// tile count and with a size far past the file.
void RoomLayers()
{
    Put("fuzz_room_layers", "every_type.bin", FuzzRoomLayers_Seed());
    // Four zero bytes are the list's count word with the value 0, and nothing follows it.
    Put("fuzz_room_layers", "empty.bin", Bytes(4, 0));
    Bytes one = FuzzRoomLayers_Seed();
    // Lowers the count by rewriting its low byte, as the words are little-endian. The records
    // after the first stay in the file but are no longer counted.
    one[0] = 1;
    Put("fuzz_room_layers", "one_background.bin", one);
    Put("fuzz_room_layers", "tilemap_cells.bin",
        TileLayerList(4, 2, {0xFFFFFFFF, 9, 0x7FFFF, 0x80000005, 0x40000000, 1, 2, 3}));
    // 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32-bit arithmetic, while the file has two
    // cells. The seed leads to the size check at once instead of waiting for mutation to find such
    // a pair.
    Put("fuzz_room_layers", "tilemap_huge.bin", TileLayerList(0x10000, 0x10000, {1, 2}));
}

void DataFiles()
{
    Put("fuzz_data_file", "small_game.ios", FuzzGame_DataFile());
    Put("fuzz_data_file", "code_game.ios", CodeGame(true));
    Put("fuzz_data_file", "code_game_old.ios", CodeGame(false));
    Put("fuzz_data_file", "extension_game.ios", ExtensionGame());
    Put("fuzz_data_file", "empty_tables.ios", ResourceTables(false));
    Put("fuzz_data_file", "zero_records.ios", ResourceTables(true));
    Put("fuzz_data_file", "sprite_game.ios", SpriteGame());
    Put("fuzz_data_file", "shader_game.ios", ShaderGame());
    Put("fuzz_data_file", "tilemap_game.ios", TilemapGame());
    Put("fuzz_background", "backgrounds_old.ios", BackgroundFile(false));
    Put("fuzz_background", "backgrounds_new.ios", BackgroundFile(true));
    Put("fuzz_font", "fonts.ios", FontFile());
}

// ================================================================= saves

Bytes SaveOfTheGame()
{
    // The buffer grows, so the starting size is no limit on the save.
    const int32_t slot = Buffer_CreateOfType(kSaveBufferSize, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_GetByIndex(slot);
    if (buffer == nullptr || !Run_WriteSaveTo(buffer)) Fuzz_Fail("the game cannot save itself");
    // Takes the bytes up to position, the part written, and not the whole allocation. The copy has
    // to come before Buffer_Free, which gives up the storage.
    Bytes bytes(buffer->data, buffer->data + buffer->position);
    Buffer_Free(slot);
    return bytes;
}

// Asks for the room, then steps frames until the current index shows the change, since the switch
// is carried out by a running frame. Three steps bound the wait, and none is run if the index
// already matches.
void GoTo(int32_t room)
{
    Command_GotoRoom(room);
    for (int32_t i = 0; i < 3 && Run_CurrentRoomIndex != room; ++i) FuzzGame_Step();
}

// One game session makes all four saves, so each includes what the steps before it did. Reordering
// the room changes, fills or button edits changes what the later saves contain.
void Saves()
{
    const std::string folder = Fuzz_ProcessFolder() + "/game";
    mkdir(folder.c_str(), 0700);
    if (!FuzzGame_Boot(folder)) Fuzz_Fail("the game did not boot");
    FuzzGame_FillValues();
    Put("fuzz_save", "start.sav", SaveOfTheGame());
    GoTo(1);
    Put("fuzz_save", "kept_room.sav", SaveOfTheGame());
    // Back in the first room after a visit to the second, so this save comes from a session that
    // has run both; the values are filled again before it.
    GoTo(0);
    FuzzGame_FillValues();
    Put("fuzz_save", "both_rooms.sav", SaveOfTheGame());
    // Keeps each button's id and derives the rest from n. For 40 the position runs from 40 to 60,
    // and the key is 'A' + 40 % 26 = 'O'; 0 gives 'A' and 127 gives 'X'.
    for (int32_t n : {0, 40, 127}) {
        IO_VirtualButton* button = IO_GetVirtualButton(n);
        if (button == nullptr) Fuzz_Fail("the game has no virtual-button table");
        *button = IO_VirtualButton{3, button->id, n, 10, n + 20, 30, 20, 20, 1, 2, 'A' + n % 26, 0};
    }
    Put("fuzz_save", "buttons.sav", SaveOfTheGame());
    FuzzGame_Stop();
}

// ========================================================= input records

// Frames the recorder wrote: keys going down and up with text typed, the
// mouse buttons, the wheel and a moving pointer.
void InputRecords()
{
    CFuzzFolder folder;
    const std::string path = folder.File("input.rec");
    // Has to be a String_Duplicate copy, because MemoryManager_Free releases it below. The path
    // and the flag are set before IO_Init so that they are in place when input starts.
    Runner_RecordPlaybackFile = String_Duplicate(path.c_str());
    Runner_RecordInput = true;
    IO_Init();
    for (int32_t frame = 0; frame < 3; ++frame) {
        // Keys 65, 66 and 67, one a frame. Each frame also releases the key before it, so frame 1
        // presses 66 and releases 65.
        const int32_t key = 65 + frame;
        IO_RawKeyState.held[key] = IO_RawKeyState.pressed[key] = 1;
        IO_RawKeyState.released[key - 1] = 1;
        IO_RawKeyState.currentKey = IO_RawKeyState.lastKey = IO_RawKeyState.lastChar = key;
        // Adding 32 turns the key code into the lower-case letter, so the three frames type a, b
        // and c.
        IO_RawKeyState.text[IO_RawKeyState.textLength++] = uint16_t(key + 32);
        // Gives the masks 1, 2 and 3: the first button, the second, then both at once.
        IO_RawMouseState.buttons = uint32_t(frame + 1);
        IO_RawMouseState.wheelUp = uint8_t(frame == 1);
        IO_RawMouseState.x = 100 * frame;
        // Goes below zero (0, -7, -14), so the record includes signed coordinates.
        IO_RawMouseState.y = -7 * frame;
        IO_Update();
    }
    // The recording is read back only after this call. Frames that had not reached the disk by
    // then would fail the length check below.
    IO_Reset();
    MemoryManager_Free(Runner_RecordPlaybackFile);
    // Cleared after the free so that no later code finds a dangling path or goes on recording.
    Runner_RecordPlaybackFile = nullptr;
    Runner_RecordInput = false;
    FILE* file = fopen(path.c_str(), "rb");
    Bytes bytes;
    // c is an int so that EOF stays distinct from the byte 0xFF. If the file did not open, the
    // loop is skipped and the length check reports 0 bytes.
    for (int c; file != nullptr && (c = fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    if (file != nullptr) fclose(file);
    if (bytes.size() != 3 * size_t(kIORecordFrameBytes)) Fuzz_Fail("the recorder wrote %zu bytes", bytes.size());
    Put("fuzz_input_record", "three_frames.rec", bytes);
    // Keeps one whole frame and the first 100 bytes of the second, for input that ends inside a
    // frame.
    bytes.resize(size_t(kIORecordFrameBytes) + 100);
    Put("fuzz_input_record", "cut_frame.rec", bytes);
}

// ================================================== values and streams

Bytes Serialised(const std::vector<ScriptValue>& values)
{
    // The values are written one after another with no count or separator, so the reader has to
    // find each end itself. position marks the end of the written part, and the copy is made
    // before the local buffer goes away.
    IBuffer buffer(64, BUFFER_GROW, 1);
    for (const ScriptValue& value : values)
        if (!ScriptValue_Serialise(&value, &buffer)) Fuzz_Fail("a value does not serialise");
    return Bytes(buffer.data, buffer.data + buffer.position);
}

// Takes the position as the length, so the stream must still stand at its end, as it does right
// after writing. A rewound stream would give no bytes.
Bytes StreamBytes(CStream& stream)
{
    const uint8_t* data = static_cast<const uint8_t*>(stream.GetMemory());
    return Bytes(data, data + stream.GetPosition());
}

void Values()
{
    ScriptValue text;
    ScriptValue_SetString(&text, "a text value");
    ScriptValue array;
    // The first two elements go to row 0, columns 0 and 1. The last two are moved on by one row
    // length and land in row 1, columns 2 and 3, so that row begins with two unassigned columns.
    // The values are 0, 0.5, 1 and the text.
    for (int32_t i = 0; i < 4; ++i) {
        ScriptValue element = i == 3 ? text : ScriptValue::FromReal(i * 0.5);
        Array_AssignElement(&array, &element, i + (i >= 2 ? kArrayRowLength : 0));
    }
    ScriptValue nested;
    // Puts the array inside another at index 1, leaving index 0 unassigned.
    Array_AssignElement(&nested, &array, 1);
    Put("fuzz_value_stream", "values.bin",
        Serialised({ScriptValue::FromReal(2.5), text, ScriptValue::FromInt32(-7), ScriptValue::FromInt64(1LL << 40),
                    ScriptValue::FromBool(true), ScriptValue()}));
    Put("fuzz_value_stream", "array.bin", Serialised({nested}));

    // Streams: each read is chosen by the byte before it (see the target).
    CStream strings;
    // These numbers must match the target's own choice of reads. If they change there, the seeds
    // remain valid bytes but lead to different reads.
    const uint8_t readString = 0, readStream = 2, readCompressed = 3, readInteger = 4;
    strings.Write(&readString, 1);
    strings.WriteString("hello stream");
    strings.Write(&readInteger, 1);
    strings.WriteInteger(-2);
    strings.Write(&readStream, 1);
    CStream inner;
    inner.Write(&readString, 1);
    inner.WriteString("inner");
    // A nested stream is stored as its length, then its raw bytes. Those begin with a selector
    // byte of their own, so the inner bytes can be read by the same scheme.
    strings.WriteInteger(inner.GetPosition());
    strings.Write(inner.GetMemory(), inner.GetPosition());
    Put("fuzz_value_stream", "stream.bin", StreamBytes(strings));

    CStream compressed;
    compressed.Write(&readCompressed, 1);
    CStream source;
    source.Write(&readString, 1);
    source.WriteString("compressed text compressed text compressed text");
    // Writing left the position at the end, so the stream is rewound for the compressor to start
    // at the first byte.
    source.SetPosition(0);
    if (!compressed.WriteCompressedStream(&source)) Fuzz_Fail("cannot compress");
    Put("fuzz_value_stream", "compressed.bin", StreamBytes(compressed));
    // Ten digits in mixed case for five bytes, among them 00 and FF.
    Put("fuzz_value_stream", "hex.txt", Text("0A1bFF00c3"));
}

// ========================================================== text files

void Texts()
{
    Put("fuzz_csv", "plain.csv", Text("a,b\r\nc,d\r\n"));
    // Has a comma inside quotes, doubled quotes that stand for one, and rows of 3, 2 and 4 fields.
    Put("fuzz_csv", "quoted.csv", Text("x,\"y,z\",w\n\"say \"\"hi\"\"\",b\n1,2,3,4\n"));
    // Mixes lone CR, LF and CRLF ends with an empty line, an empty quoted field and a last line
    // that has no end.
    Put("fuzz_csv", "line_ends.csv", Text("one\rtwo,2\n\nthree,3,\"\"\r\n\r,last"));

    Put("fuzz_json", "object.json", Text(R"({ "a": 1.000000, "b": "x", "c": [ 1, 2, { "d": null } ], "e": { }, "f": [ ] })"));
    Put("fuzz_json", "array.json", Text(R"([1, "two", [3, [4]], {"k": true, "n": false}])"));
    Put("fuzz_json", "word.txt", Text("hello world"));
    // A raw string, so the backslashes reach the parser as written. The last escape is a surrogate
    // pair for one character, U+1F600. NaN and -Infinity are outside the JSON standard, and z does
    // not fit in 32 bits.
    Put("fuzz_json", "escapes.json",
        Text(R"({"s": "\/ \" \\ \b\t\n\r \u001f \u00e9 \ud83d\ude00", "x": NaN, "y": -Infinity, "z": 12345678901})"));
    // The key "a" comes twice with values of different kinds, and i is the largest signed 64-bit
    // integer, which a double cannot hold exactly.
    Put("fuzz_json", "repeated.json", Text(R"({"a": 1, "a": {"b": 2}, "n": -1.5e300, "i": 9223372036854775807})"));
    Put("fuzz_json", "quote.txt", Text("\"unbalanced"));
    Put("fuzz_json", "deep30.json", Text(std::string(30, '[') + "7" + std::string(30, ']')));
    // One level deeper than the seed before it, so the two differ by a single bracket pair.
    Put("fuzz_json", "deep31.json", Text(std::string(31, '[') + "7" + std::string(31, ']')));

    Put("fuzz_ini", "options.ini",
        Text("\xEF\xBB\xBF; options beside the data file\n[Mac]\nDisplayName=\"My Game\"\nCopyright='(c) us'\n"
             "MajorVersion=1\nMinorVersion = 2\nBuildVersion=345 ; build\nOrientLandscape=True\n"
             "OrientPortrait=False\nOrientPortraitFlipped=yes\nDebug=1\nTrace=0\n"));
    // Text before any section, a key whose equals sign is on the next line, a section and key that
    // come twice, and a last header with no closing bracket.
    Put("fuzz_ini", "sections.ini",
        Text("ignored text\n[General]\r\nkey = value # comment\r\nempty=\nspread\n=over lines\n"
             "[General]\nkey=second\n[IO_VIRTUAL_BUTTONS]\nbutton0 = 10, 20\n[unterminated"));

    Put("fuzz_defaults", "download.cfg",
        Text("host_ip_address_preference=192.168.1.20\nhost_port_preference=51268\n"
             "package_sha256=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n"));
    // The odd cases are a line with no separator, an empty key, an empty value, a repeated key and
    // a value that itself contains an equals sign.
    Put("fuzz_defaults", "odd_lines.cfg",
        Text("# a comment\r\nhost=example.org\r\n\nno separator\n=no key\nport=\nhost=second\nlast=a=b"));

    // Two header blocks in a row, as a client sees when it follows a redirect. The folded field
    // continues on a line that starts with a tab.
    Put("fuzz_http_headers", "redirect_then_ok.txt",
        Text("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"
             "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1024\r\nX-Folded: one\r\n\t two\r\n\r\n"));
    // The two lengths are out of range in both directions: one negative, the other above the
    // largest unsigned 64-bit value.
    Put("fuzz_http_headers", "odd_fields.txt",
        Text("HTTP/1.1 200 OK\r\nno colon here\r\n: empty name\r\nContent-Length: -5\r\nContent-Length: 99999999999999999999\r\n"
             "Bare\rReturn: x\r\n\r\n"));

    // One answer of each kind, the tab in the login line parting its two fields. The next seed has
    // a login without that tab and a kind without its colon.
    Put("fuzz_panel_answers", "every_kind.txt",
        Text("error: ok\nquestion: yes\ntext: typed text\nlogin: player\tsecret\nopen: /tmp/a.png\nsave: cancel\nbox: 2\n"));
    Put("fuzz_panel_answers", "mismatched.txt", Text("question: maybe\r\nerror: ok\ntext\n\nbox: 9\nlogin: no tab\n"));

    Put("fuzz_command_line", "options.txt",
        Text("-game \"my game.ios\" -debug -noaudio -inawindow -output log.txt -debugoutput debug.txt "
             "zavediva://launch/ -profiledump dump.txt 30 -sleepmargin 5 -record input.rec -playback input.rec"));
    // The option text comes first, then each name after a zero byte. The last name is empty, so
    // the seed ends in a zero, and "-game" appears as a name although it looks like an option.
    Bytes names = Text("-headless -exit");
    for (const char* name : {"game one.ios", "back/to/first.ios", "-game", ""}) {
        names.push_back(0);
        const Bytes part = Text(name);
        names.insert(names.end(), part.begin(), part.end());
    }
    Put("fuzz_command_line", "names.txt", names);
    // Quotes open and close in the middle of a word here, with a space inside them, and the
    // accented letter is two UTF-8 bytes.
    Put("fuzz_command_line", "non_ascii.txt", Text("-game caf\xC3\xA9.ios \"quoted caf\xC3\xA9\" a\"b c\"d"));

    Put("fuzz_gamepad_mapping", "gamecontrollerdb.txt",
        Text("# Linux pads\n030000005e0400008e02000014010000,Wired Pad,a:b0,b:b1,x:b2,y:b3,back:b6,start:b7,"
             "leftshoulder:b4,rightshoulder:b5,leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5,"
             "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n"
             "03000000790000000600000010010000,Generic Pad,a:b2,b:b1,dpup:h10.1,platform:Mac OS X,\n"));
    // Line ends of every style, entries with no value, hats with a part missing, and an axis
    // number too large for 32 bits.
    Put("fuzz_gamepad_mapping", "odd_lines.txt",
        Text("\r\n\r\nonly,one comma\r#comment,x,y\rg,Name,\rg,Name,a:q1,A:B3,platform:AMIGA,,b:b2\n"
             "g2,N2,dpup:h,start:h.4,leftx:a99999999999,rightx:a-1,guide:b,noColon\n,\n"));
}

// ================================================================== zips

struct SZipEntry {
    std::string name;
    std::string data;
    // When set, only the name is used and data is ignored.
    bool folder;
    // Kept uncompressed; otherwise libzip's default compression applies.
    bool stored;
    // Unix mode in octal, with the file-type bits where given. 0 leaves the entry's attributes as
    // libzip sets them.
    uint32_t mode;
};

// Builds the archive on disk and reads it back. Every call uses the same path, and ZIP_TRUNCATE
// drops the previous archive's entries.
Bytes Zip(const std::vector<SZipEntry>& entries)
{
    const std::string path = Fuzz_ProcessFolder() + "/seed.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) Fuzz_Fail("cannot make a zip");
    for (const SZipEntry& entry : entries) {
        zip_int64_t index;
        if (entry.folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The last argument 0 means libzip neither owns nor frees the data, and it is not read
            // until zip_close. The entries must therefore outlive the archive, which they do as
            // the caller's argument.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
            // The index is checked first because a failed add gives -1, which would turn into a
            // huge unsigned index. The failure itself is reported below.
            if (index >= 0 && entry.stored) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        if (index < 0) Fuzz_Fail("cannot add %s to a zip", entry.name.c_str());
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes: 0100644 is
        // 0x81A4, stored as 0x81A40000.
        if (entry.mode != 0)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    }
    // libzip writes the archive only here, so the file must not be opened for reading before this
    // call.
    if (zip_close(archive) != 0) Fuzz_Fail("cannot write a zip");
    FILE* file = fopen(path.c_str(), "rb");
    Bytes bytes;
    for (int c; file != nullptr && (c = fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    if (file != nullptr) fclose(file);
    return bytes;
}

void Zips()
{
    // A long run of one byte, so the compressed entry is far smaller than its unpacked size.
    const std::string repeated(2000, 'z');
    Put("fuzz_zip", "files.zip",
        Zip({{"readme.txt", "a small text file\n", false, true, 0100644},
             {"data/", "", true, false, 040755},
             {"data/level.bin", repeated, false, false, 0100755}}));
    // Names that climb out at once, climb out after entering a folder, or use a backslash. The
    // ordinary last entry has the set-user-id bit in its mode and no file-type bits.
    Put("fuzz_zip", "refused_names.zip",
        Zip({{"../escape.txt", "out", false, true, 0},
             {"ok/../../escape.txt", "out", false, true, 0},
             {"win\\path.txt", "x", false, true, 0},
             {"fine.txt", "in", false, false, 04777}}));
}

// ================================================ outside-bytes readers

Bytes FromHex(const std::string& hex)
{
    // Two digits a byte. The i + 1 bound leaves out a lone last digit and handles empty text, and
    // std::stoi throws on a pair that does not start with a number.
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes Joined(const Bytes& head, const Bytes& tail)
{
    Bytes out = head;
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A TrueType font laid out by hand: "A" a triangle and "B" a square on
// 1000 units an em, tables cmap (format 4), glyf, head, hhea, hmtx, loca,
// maxp and post.
Bytes TinyFont()
{
    return FromHex(
        "000100000008008000030010636d6170000c00740000008c0000002c676c7966df6ab9a7000000b80000004068656164"
        "62a243a1000000f8000000366868656106a603240000013000000024686d7478096000c8000001540000000c6c6f6361"
        "000f002000000160000000086d617870000500060000016800000020706f7374ff9f0032000001880000002000000001"
        "000300010000000c00040020000000040002000000020042ffff00000041ffffffc00001000000000001006400000384"
        "02bc00020000010101006401900190000002bcfd4400000100640000032002bc00030000010101010064000002bc0000"
        "000002bc0000fd440001000000010000000000005f0f3cf5000b03e80000000000000000000000000000000000000000"
        "038402bc000000080002000000000000000100000320ff38000003e80000000003840001000000000000000000000000"
        "0000000301f4000003e800640384006400000000000f0020000100000003000400010000000000020000000000000000"
        "00000000000000000003000000000000ff9c00320000000000000000000000000000000000000000");
}

void OutsideBytes()
{
    // The text readers: the order byte, then the file.
    Put("fuzz_text_file", "numbers_and_lines.txt", Text(std::string(1, '\0') + "12.5 first line\n-3e2\r\nlast"));
    // The literal is split before the 7 because a hex escape takes every hex digit that follows;
    // joined, \xBF7 would be read as one escape.
    Put("fuzz_text_file", "byte_order_mark.txt", Text("\x1b\xEF\xBB\xBF" "7\rword\n\n"));
    Put("fuzz_text_file", "no_line_end.txt", Text("\x06 0x1F nan inf word"));
    // The buffer reads: 16 control bytes (type, alignment, partial-load
    // offsets, peek offset, read order), then the file.
    const Bytes controls = {16, 1, 1, 2, 0, 0, 0, 8, 0, 0, 0, 4, 1, 11, 13, 9};
    // The length 19 is given because the text contains zero bytes and would otherwise end after
    // "hello". With the controls the seed is 35 bytes.
    Put("fuzz_buffer_read", "values.bin",
        Joined(controls, Text(std::string("\x01\x02\x03\x04hello\0text\0\x00\x00\x80\x3f", 19))));
    Put("fuzz_buffer_read", "compressed.bin",
        Joined(controls, FromHex("789ccb48cdc9c95748cecf2d284a2d2e4e4d5128cf2fca49d151c8008b27a62766e63164d0510d001d3934c5")));
    // The outline font: pixel size, first and last characters, the file.
    Put("fuzz_outline_font", "tiny.ttf", Joined({20, 32, 127}, TinyFont()));
    Put("fuzz_outline_font", "tiny_whole_range.ttf", Joined({7, 0, 0}, TinyFont()));
    // The environment: LC_ALL, LC_MESSAGES, LANG, XDG_DATA_HOME, HOME.
    Put("fuzz_environment", "language_region.txt", Text(std::string("\0\0de_AT.UTF-8@euro\0/tmp/data\0/home/u", 36)));
    // Five fields parted by four zeros, 47 bytes in all. The data folder is a relative path, and
    // the home folder ends in a slash.
    Put("fuzz_environment", "all_set.txt", Text(std::string("fr_CA\0pt_BR\0C.UTF-8\0relative/data\0/home/player/", 47)));
    // No zero byte at all, so the input ends within the first field.
    Put("fuzz_environment", "posix.txt", Text("POSIX"));
    // The development package: a digest text, a zero byte, the package.
    const Bytes package = Zip({{"assets/", "", true, false, 040755},
                               {"assets/game.ios", "FORM" + std::string(60, '\x07'), false, false, 0100644},
                               {"assets/splash.png", "\x89PNG\r\n\x1a\n not a picture", false, true, 0100644}});
    // The digest covers the package bytes alone, exactly those that follow the zero byte in the
    // seed.
    SHA256Context context;
    SHA256_Reset(&context);
    SHA256_Input(&context, package.data(), package.size());
    // 64 hex digits and the terminating zero.
    char digest[65];
    SHA256_ResultHex(&context, digest);
    // The digest goes in upper case between a space and a tab, so it matches only for a reader
    // that ignores case and surrounding white space.
    std::string upper = std::string(" ") + digest + "\t";
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    Put("fuzz_dev_package", "trusted.bin", Joined(Text(upper + std::string(1, '\0')), package));
    // 64 digits in the right form that are not this package's digest, for the path where the
    // comparison fails.
    Put("fuzz_dev_package", "wrong_digest.bin", Joined(Text(std::string(64, '0') + std::string(1, '\0')), package));
    // Starts directly with the zero byte, so there is no digest text, and the archive has no
    // assets/game.ios.
    Put("fuzz_dev_package", "no_data_file.bin",
        Joined(Text(std::string(1, '\0')), Zip({{"../escape.txt", "out", false, true, 0},
                                                {"assets/readme.txt", "no game", false, false, 0100644}})));
}

} // namespace

// Writes all the seeds in one process and returns 2 if the folder argument is missing. The writers
// share process-wide state, so their order counts: Saves stops its game before InputRecords starts
// input on its own.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    s_root = argv[1];
    // Makes the last path component only, so the folder above it must exist.
    mkdir(s_root.c_str(), 0755);
    // Comes before the writers because they use the process folder and the runtime's own buffers,
    // values and streams.
    Fuzz_InitProcess();
    DataFiles();
    RoomLayers();
    Values();
    Texts();
    Zips();
    Saves();
    InputRecords();
    OutsideBytes();
    return 0;
}
