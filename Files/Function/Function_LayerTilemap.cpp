// The tilemap built-ins, drawing tilemaps and single tiles, the tile masks
// and the tile-word built-ins. Tilemaps are found in the target room; tile
// words touch no room. A word is checked with the masks applied and
// stored as given.

#include <algorithm>
#include <string>

#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_LayerArgs.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Layers.h"
#include "Room/Tilemap.h"
#include "Run/Run_Room.h"

using namespace LayerArgs;

namespace {

// ============================================================ helpers

// The built-in's own name followed by `text`, on the debug console.
void ConsoleLine(const char* text)
{
    // The text goes in as a %s argument, not as part of the format, so a percent sign in it is
    // printed as it stands.
    DebugConsole->Output("%s%s\n", Code_Function_CurrentName(), text);
}

// The built-in's own name followed by `text`, as a non-fatal error.
void NamedError(const char* text)
{
    // The joined string is kept in a local because Error_Show gets only a pointer into it, which
    // must stay valid for the whole call.
    const std::string line = std::string(Code_Function_CurrentName()) + text;
    Error_Show(line.c_str(), false);
}

// The downcast relies on ElementOfKind handing back only elements of the kind it is asked for. A
// null result stays null through static_cast, so callers test the returned pointer.
CLayerTilemapElement* TilemapArgument(const ScriptValue* args)
{
    return static_cast<CLayerTilemapElement*>(ElementOfKind(args, 0, kLayerElementTilemap));
}

// The tilemap argument, or null with "() - couldn't find specified
// tilemap" after the built-in's name.
CLayerTilemapElement* TilemapOrLine(const ScriptValue* args)
{
    CLayerTilemapElement* map = TilemapArgument(args);
    if (map == nullptr) ConsoleLine("() - couldn't find specified tilemap");
    return map;
}

// The tile index of the word under both masks is one of the tileset's;
// a missing tileset checks nothing.
bool IndexFits(const CLayerTilemapElement* map, uint32_t word, const char* outside)
{
    // Only the check uses the masked word; the caller's word is left alone. With both masks full
    // and a tileset of 5 tiles, index 4 passes and index 5 is refused with the given line. A mask
    // that clears index bits lets through a word whose raw index is too high.
    const CBackground* tileset = Background_Get(map->tileset);
    if (tileset == nullptr || (Tilemap_GlobalMask & map->mask & word & kTileIndexMask) < uint32_t(tileset->tileCount))
        return true;
    ConsoleLine(outside);
    return false;
}

// A double holds every unsigned 32-bit number exactly, so a word with its top bit set comes back
// positive: 0x80000000 reads as 2147483648, where SetSigned would give -2147483648.
void SetWord(ScriptValue* result, uint32_t word) { SetReal(result, double(word)); }

// ============================================================ maps on layers

void F_TilemapGetId(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const CLayer* layer = FindLayer(args, "layer_tilemap_get_id() - specified tilemap not found\n");
    if (layer == nullptr) return;
    // The map is looked up by the layer's own name, not by searching the layer for a tilemap. A
    // tilemap under another name is not reported, and an element of that name but of another kind
    // leaves the answer at -1.
    const CLayerElement* element = NamedElement(layer, layer->name);
    if (element != nullptr && element->kind == kLayerElementTilemap) SetReal(result, element->id);
}

// The element has to be on the given layer and be a tilemap. The id of an element of another kind
// on the same layer answers 0, as does a tilemap that sits on a different layer.
void F_TilemapExists(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, 0.0, argc, 2)) return;
    CLayer* layer = FindLayer(args, "layer_tilemap_exists() - specified tilemap not found\n");
    const CLayerElement* element = Layer_FindElementInLayer(layer, ZQGetInt32(args, 1));
    if (element != nullptr && element->kind == kLayerElementTilemap) SetReal(result, 1.0);
}

// A negative size makes nothing; a size of 0 a map without cells.
void F_TilemapCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 6)) return;
    // The watch is set up before the first argument is read and asked once after the last, so a
    // rejected argument stops the call before anything is allocated.
    const CArgumentWatch watch;
    CLayer* layer = FindLayer(args, "layer_tilemap_create() - could not find specified layer in current room\n");
    const float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    const int32_t tileset = ZQGetInt32(args, 3), width = ZQGetInt32(args, 4), height = ZQGetInt32(args, 5);
    if (watch.Rejected() || layer == nullptr || width < 0 || height < 0) return;
    uint32_t* cells = nullptr;
    // Cells are allocated only when both sizes are positive; a map of 0 by 5 goes on with null
    // cells, which the cell built-ins below test for. A null from the allocation itself is
    // answered as a size that is too large.
    if (width > 0 && height > 0 && (cells = Tilemap_AllocCells(width, height)) == nullptr) {
        ConsoleLine("() - tilemap size too large");
        return;
    }
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
    if (map == nullptr) {
        // No element holds the cells yet, so they have to be released here or they would leak.
        MemoryManager_Free(cells);
        return;
    }
    // The fields are filled in before the element joins the layer. The tileset index is stored
    // unchecked; the built-ins that need the tileset look it up on each call and deal with a
    // missing one there.
    map->tileset = tileset;
    map->x = x;
    map->y = y;
    map->width = width;
    map->height = height;
    map->cells = cells;
    // The target room may have been set to a room other than the running one, so the last argument
    // tells Layer_AddElement whether the two are the same. The script gets the value that call
    // returns.
    CRoom* room = Layer_GetTargetRoom();
    SetReal(result, Layer_AddElement(room, layer, map, room == Run_CurrentRoom));
}

// ============================================================ fields

void ReadArgument(const ScriptValue* args, int32_t* out) { *out = ZQGetInt32(args, 1); }
// The type of `out` picks the conversion, which lets one F_TilemapSet template serve integer and
// float fields. A field of another type, such as the unsigned mask, needs its own overload before
// it can be used there.
void ReadArgument(const ScriptValue* args, float* out) { *out = ZQGetFloat(args, 1); }

// Silent for a missing map.
template <typename T, T CLayerTilemapElement::*Field>
void F_TilemapSet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The answer stays -1 after a successful set too, so a script cannot tell from it whether the
    // field changed.
    if (!Begin(result, -1.0, argc, 2)) return;
    const CArgumentWatch watch;
    CLayerTilemapElement* map = TilemapArgument(args);
    T value{};
    ReadArgument(args, &value);
    // The value is stored without a range check. That suits the tileset and the position, but
    // width and height must not be set this way: they have to agree with the size of the cell
    // array, so they go through F_TilemapResize.
    if (!watch.Rejected() && map != nullptr) map->*Field = value;
}

template <typename T, T CLayerTilemapElement::*Field>
void F_TilemapGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    if (const CLayerTilemapElement* map = TilemapArgument(args)) SetReal(result, double(map->*Field));
}

// The mask changes no stored cell. It takes effect when a word is checked, where IndexFits
// combines it with the global mask.
void F_TilemapSetMask(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    CLayerTilemapElement* map = TilemapOrLine(args);
    const uint32_t mask = ZQGetUint32(args, 1);
    if (map != nullptr) map->mask = mask;
}

// The mask and the clock, each with its console line for a missing map.
template <typename T, T CLayerTilemapElement::*Field>
void F_TilemapGetOrLine(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    if (const CLayerTilemapElement* map = TilemapOrLine(args)) SetReal(result, double(map->*Field));
}

// The map keeps only a tileset index, so the tile size is read from the tileset at the time of the
// call and follows a later change of tileset. The template argument picks the width or the height.
template <int32_t CBackground::*Field>
void F_TilemapTileSize(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const CLayerTilemapElement* map = TilemapArgument(args);
    if (map == nullptr) return;
    const CBackground* tileset = Background_Get(map->tileset);
    if (tileset == nullptr)
        NamedError("() - could not find tileset for this map");
    else
        SetReal(result, tileset->*Field);
}

// The other size stays; a refused size leaves the map as it was.
template <bool Width>
void F_TilemapResize(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    CLayerTilemapElement* map = TilemapArgument(args);
    const int32_t size = ZQGetInt32(args, 1);
    if (map == nullptr) return;
    // A map of 10 by 8 given a height of 20 is resized to 10 by 20. Tilemap_Resize has to do this
    // as one step, because cells are addressed through the width and a new width alone would shift
    // every row after the first.
    if (!Tilemap_Resize(map, Width ? size : map->width, Width ? map->height : size))
        ConsoleLine("() - tilemap size too large");
}

// ============================================================ cells

void F_TilemapSetCell(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    *result = ScriptValue::FromBool(false);
    // The answer on failure is a boolean false instead of the -1 used by most neighbours, so the
    // count is checked here and not through Begin.
    if (argc != 4) {
        ShowCountError("tilemap_set() - wrong number of arguments\n");
        return;
    }
    CLayerTilemapElement* map = TilemapOrLine(args);
    if (map == nullptr) return;
    // Null cells are how a map created with a zero width or height looks, so the message speaks of
    // an empty map.
    if (map->cells == nullptr) {
        ConsoleLine("() - tilemap is 0 by 0, not setting anything");
        return;
    }
    const int32_t column = ZQGetInt32(args, 2), row = ZQGetInt32(args, 3);
    // A position outside the map answers false without a message. The test must come before the
    // write below, which does no checking of its own.
    if (column < 0 || column >= map->width || row < 0 || row >= map->height) return;
    // The cast keeps the bit pattern, so a negative number from the tile-word setters turns back
    // into the word it stands for: -2147483648 becomes 0x80000000.
    const uint32_t word = uint32_t(ZQGetInt32(args, 1));
    if (!IndexFits(map, word, "() - tile index outside tile set size")) return;
    // Cells are stored row by row: column 3 of row 2 in a map 10 wide is cell 23. Widening before
    // the multiplication keeps a large map from overflowing 32 bits.
    map->cells[size_t(column) + size_t(row) * size_t(map->width)] = word;
    *result = ScriptValue::FromBool(true);
}

// Column and row are arguments 1 and 2 here, one place earlier than in F_TilemapSetCell, which
// takes the word first. An answer of -1 cannot be mistaken for a cell, since words are returned
// unsigned.
void F_TilemapGetCell(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 3)) return;
    const CLayerTilemapElement* map = TilemapOrLine(args);
    if (map == nullptr) return;
    if (map->cells == nullptr) {
        NamedError("() - tilemap element corrupted");
        return;
    }
    const int32_t column = ZQGetInt32(args, 1), row = ZQGetInt32(args, 2);
    if (column >= 0 && column < map->width && row >= 0 && row < map->height)
        SetWord(result, map->cells[size_t(column) + size_t(row) * size_t(map->width)]);
}

// No mask and no index check: drawing checks every index it reads.
void F_TilemapClear(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    CLayerTilemapElement* map = TilemapArgument(args);
    const uint32_t word = uint32_t(ZQGetInt32(args, 1));
    if (map == nullptr || map->layer == nullptr) return;
    if (map->cells == nullptr) {
        NamedError("() - tilemap element corrupted");
        return;
    }
    // The fill trusts width times height to be the length of the cell array, which is why the two
    // sizes and the cells may only change together.
    std::fill_n(map->cells, size_t(map->width) * size_t(map->height), word);
}

// ============================================================ cells at pixels

// The cell under the position given from argument `at`, for a map on a
// layer with cells and a tileset; the column and row unclamped. Null with
// the built-in's message when the map cannot answer; *inside false for a
// position outside the map.
CLayerTilemapElement* CellAtPixel(const ScriptValue* args, int32_t at, int32_t* column, int32_t* row, bool* inside)
{
    CLayerTilemapElement* map = TilemapArgument(args);
    // A map that is on no layer counts as not found, because the layer's own position is needed
    // for the conversion at the end.
    if (map == nullptr || map->layer == nullptr) {
        ConsoleLine("() - couldn't find specified tilemap");
        return nullptr;
    }
    if (map->cells == nullptr) {
        NamedError("() - tilemap element corrupted");
        return nullptr;
    }
    const CBackground* tileset = Background_Get(map->tileset);
    if (tileset == nullptr) {
        NamedError("() - could not find tileset for this map");
        return nullptr;
    }
    // `at` is 1 for the built-ins that only read and 2 for F_TilemapSetAtPixel, whose argument 1
    // is the word. The vertical position is always the argument after it.
    const float x = ZQGetFloat(args, at), y = ZQGetFloat(args, at + 1);
    *inside = Tilemap_CellAtPixel(map, tileset, map->layer->x, map->layer->y, x, y, column, row);
    // The map is returned for a position outside it as well, so callers have to test both the
    // pointer and *inside before they use the column and row.
    return map;
}

// This brings a column or row at the edge back onto the map: column 10 in a map 10 wide becomes 9.
// The map must have at least one cell, since std::clamp is undefined when its upper bound is below
// the lower one. Callers get their map from CellAtPixel, which refuses null cells.
uint32_t* ClampedCell(CLayerTilemapElement* map, int32_t column, int32_t row)
{
    column = std::clamp(column, 0, map->width - 1);
    row = std::clamp(row, 0, map->height - 1);
    return &map->cells[size_t(column) + size_t(row) * size_t(map->width)];
}

void F_TilemapGetAtPixel(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 3)) return;
    int32_t column = 0, row = 0;
    bool inside = false;
    CLayerTilemapElement* map = CellAtPixel(args, 1, &column, &row, &inside);
    // The clamp is no substitute for the inside test: without that test, a position far off the
    // map would answer with the word of an edge cell instead of -1.
    if (map != nullptr && inside) SetWord(result, *ClampedCell(map, column, row));
}

// The position is resolved before the word is read, so a call outside the map answers false
// without an index message. The accepted word is stored with all its bits, including those the
// masks clear for the check.
void F_TilemapSetAtPixel(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    *result = ScriptValue::FromBool(false);
    if (argc != 4) {
        ShowCountError();
        return;
    }
    int32_t column = 0, row = 0;
    bool inside = false;
    CLayerTilemapElement* map = CellAtPixel(args, 2, &column, &row, &inside);
    if (map == nullptr || !inside) return;
    const uint32_t word = uint32_t(ZQGetInt32(args, 1));
    if (!IndexFits(map, word, "() - tile index outside tile set count")) return;
    *ClampedCell(map, column, row) = word;
    *result = ScriptValue::FromBool(true);
}

// One template answers both the column and the row. The number is given as it was computed,
// without the clamp that reading or writing a cell applies.
template <bool Column>
void F_TilemapCellAtPixel(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 3)) return;
    int32_t column = 0, row = 0;
    bool inside = false;
    if (CellAtPixel(args, 1, &column, &row, &inside) != nullptr && inside) SetReal(result, Column ? column : row);
}

// ============================================================ drawing

void F_DrawTilemap(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 3)) return;
    const CLayerTilemapElement* map = TilemapOrLine(args);
    if (map == nullptr) return;
    if (map->cells == nullptr) {
        NamedError("() - tilemap element corrupted");
        return;
    }
    int32_t view[4];
    Graphics_GetViewBounds(view);
    // The position comes from the arguments; the map's own x and y are not read here. The depth is
    // that of the calling instance, or 0 when there is none.
    Tilemap_DrawElementAt(view, map, ZQGetFloat(args, 1), ZQGetFloat(args, 2), self != nullptr ? self->depth : 0.0f);
}

void F_DrawTile(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 5)) return;
    CBackground* tileset = Background_Get(ZQGetInt32(args, 0));
    if (tileset == nullptr) {
        ConsoleLine("() - couldn't find specified tilemap");
        return;
    }
    const uint32_t word = uint32_t(ZQGetInt32(args, 1));
    // No map is involved, so neither mask is applied to the index. Raising the count to at least 0
    // matters because a count of -1 cast to unsigned would be 4294967295 and let every index
    // through; a count of 0 refuses them all.
    if ((word & kTileIndexMask) >= uint32_t(std::max(tileset->tileCount, 0))) {
        ConsoleLine("() - tile index outside tile set count");
        return;
    }
    Tilemap_DrawTile(tileset, word, ZQGetInt32(args, 2), ZQGetFloat(args, 3), ZQGetFloat(args, 4),
                     self != nullptr ? self->depth : 0.0f);
}

// ============================================================ masks

void F_SetGlobalMask(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    // One value is shared by all tilemaps: IndexFits combines it with each map's own mask the next
    // time a word is set.
    Tilemap_GlobalMask = ZQGetUint32(args, 0);
}

// The number of arguments is not checked here. The mask is returned unsigned, so a full one reads
// as 4294967295 and not as -1.
void F_GetGlobalMask(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetWord(result, Tilemap_GlobalMask);
}

// ============================================================ tile words

constexpr uint32_t kTileFlagBits = ~kTileIndexMask;

// Setters answer the new word as a signed 32-bit number.
void SetSigned(ScriptValue* result, uint32_t word) { SetReal(result, int32_t(word)); }

// Only the index is cleared. Flip, mirror and rotate bits survive, so the new word need not be 0,
// yet tile_get_empty calls it empty because it looks at the index alone.
void F_TileSetEmpty(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    SetSigned(result, uint32_t(ZQGetInt32(args, 0)) & kTileFlagBits);
}

// The index is not masked: its bits above 18 land in the flag bits.
void F_TileSetIndex(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    // Word 0x80000005 with index 7 becomes 0x80000007, answered as -2147483641. An index of -1
    // sets every bit of the word, flags included.
    SetSigned(result, (uint32_t(ZQGetInt32(args, 0)) & kTileFlagBits) | uint32_t(ZQGetInt32(args, 1)));
}

// Set for a value strictly above one half.
template <uint32_t Bit>
void F_TileSetFlag(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    const uint32_t word = uint32_t(ZQGetInt32(args, 0));
    // A value of 1 sets the bit, while 0.5 and anything lower clears it; the other bits stay. Like
    // the other tile-word setters, this only returns a new word, and a map changes when the script
    // stores that word in a cell.
    SetSigned(result, ZQGetFloat(args, 1) > 0.5f ? word | Bit : word & ~Bit);
}

// The getters name themselves "tilemap_<name>" in the count error.
bool BeginTileGetter(ScriptValue* result, int32_t argc)
{
    // The answer is set before the count is checked, so a call with the wrong count still leaves
    // -1 behind.
    SetReal(result, -1.0);
    if (argc == 1) return true;
    // For tile_get_index the line begins "tilemap_tile_get_index()". The temporary string lives
    // until the end of the full statement, so the pointer is valid during the call.
    ShowCountError(("tilemap_" + std::string(Code_Function_CurrentName()) + "() - wrong number of arguments").c_str());
    return false;
}

void F_TileGetEmpty(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (BeginTileGetter(result, argc)) SetReal(result, (uint32_t(ZQGetInt32(args, 0)) & kTileIndexMask) == 0 ? 1 : 0);
}

void F_TileGetIndex(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (BeginTileGetter(result, argc)) SetReal(result, uint32_t(ZQGetInt32(args, 0)) & kTileIndexMask);
}

// The answer is 1 or 0, not the value of the bit, so it can be passed straight to the matching
// setter, which tests against one half.
template <uint32_t Bit>
void F_TileGetFlag(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (BeginTileGetter(result, argc)) SetReal(result, (uint32_t(ZQGetInt32(args, 0)) & Bit) != 0 ? 1 : 0);
}

using M = CLayerTilemapElement;

// The member pointers choose the field each shared template works on, and the type beside them
// must match that field exactly. The number in a row repeats the count its function checks for
// itself, so the two have to be changed together.
constexpr SBuiltinRow kTilemapBuiltins[] = {
    {"layer_tilemap_get_id", F_TilemapGetId, 1, true},
    {"layer_tilemap_exists", F_TilemapExists, 2, true},
    {"layer_tilemap_create", F_TilemapCreate, 6, true},
    {"layer_tilemap_destroy", F_ElementDestroy, 1, true},
    {"tilemap_tileset", F_TilemapSet<int32_t, &M::tileset>, 2, true},
    {"tilemap_x", F_TilemapSet<float, &M::x>, 2, true},
    {"tilemap_y", F_TilemapSet<float, &M::y>, 2, true},
    {"tilemap_set", F_TilemapSetCell, 4, true},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4, true},
    {"tilemap_get_tileset", F_TilemapGet<int32_t, &M::tileset>, 1, true},
    {"tilemap_get_tile_width", F_TilemapTileSize<&CBackground::tileWidth>, 1, true},
    {"tilemap_get_tile_height", F_TilemapTileSize<&CBackground::tileHeight>, 1, true},
    {"tilemap_get_width", F_TilemapGet<int32_t, &M::width>, 1, true},
    {"tilemap_get_height", F_TilemapGet<int32_t, &M::height>, 1, true},
    {"tilemap_set_width", F_TilemapResize<true>, 2, true},
    {"tilemap_set_height", F_TilemapResize<false>, 2, true},
    {"tilemap_get_x", F_TilemapGet<float, &M::x>, 1, true},
    {"tilemap_get_y", F_TilemapGet<float, &M::y>, 1, true},
    {"tilemap_get", F_TilemapGetCell, 3, true},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3, true},
    {"tilemap_get_cell_x_at_pixel", F_TilemapCellAtPixel<true>, 3, true},
    {"tilemap_get_cell_y_at_pixel", F_TilemapCellAtPixel<false>, 3, true},
    {"tilemap_clear", F_TilemapClear, 2, true},
};

constexpr SBuiltinRow kTileDrawingBuiltins[] = {
    {"draw_tilemap", F_DrawTilemap, 3, true},
    {"draw_tile", F_DrawTile, 5, true},
};

// The mask and the clock use the getter that prints a line for a missing map, unlike the plain
// field getters in the first table. The clock can be read here but has no setter.
constexpr SBuiltinRow kTileWordBuiltins[] = {
    {"tilemap_set_global_mask", F_SetGlobalMask, 1, true},
    {"tilemap_get_global_mask", F_GetGlobalMask, 0, true},
    {"tilemap_set_mask", F_TilemapSetMask, 2, true},
    {"tilemap_get_mask", F_TilemapGetOrLine<uint32_t, &M::mask>, 1, true},
    {"tilemap_get_frame", F_TilemapGetOrLine<float, &M::animationClock>, 1, true},
    {"tile_set_empty", F_TileSetEmpty, 1, true},
    {"tile_set_index", F_TileSetIndex, 2, true},
    {"tile_set_flip", F_TileSetFlag<kTileFlip>, 2, true},
    {"tile_set_mirror", F_TileSetFlag<kTileMirror>, 2, true},
    {"tile_set_rotate", F_TileSetFlag<kTileRotate>, 2, true},
    {"tile_get_empty", F_TileGetEmpty, 1, true},
    {"tile_get_index", F_TileGetIndex, 1, true},
    {"tile_get_flip", F_TileGetFlag<kTileFlip>, 1, true},
    {"tile_get_mirror", F_TileGetFlag<kTileMirror>, 1, true},
    {"tile_get_rotate", F_TileGetFlag<kTileRotate>, 1, true},
};

} // namespace

// The functions and tables above are local to this unit, so scripts reach them only through the
// rows these three calls add. The tables last as long as the program, so pointers to their rows
// stay valid.
void LayerFunctions_AddTilemaps() { Code_Function_AddRows(kTilemapBuiltins); }
void LayerFunctions_AddTileDrawing() { Code_Function_AddRows(kTileDrawingBuiltins); }
void LayerFunctions_AddTileWords() { Code_Function_AddRows(kTileWordBuiltins); }
