// The legacy tile built-ins over the running room's tiles: a tile is named
// by its id, and a tile layer is every tile of one depth.
#include "Function/Function_ResGroups.h"

#include "Function/Function_GraphicGroups.h"

#include <vector>

#include "Background/Background_Main.h"
#include "Code/Code_Error.h"
#include "Function/Function_Texture.h"
#include "Room/Room.h"
#include "Room/Room_Tiles.h"
#include "Run/Run_Room.h"

namespace {

// Red, green and blue all at 255, so a tile made by F_TileAdd starts without a tint.
constexpr uint32_t kNewTileBlend = 0xFFFFFF;

// The tiles belong to the running room, so the pointer is fetched anew in each built-in and not
// kept between calls. It is null while no room runs, and callers test for that before using it.
CRoomTiles* RoomTiles()
{
    return Run_CurrentRoom != nullptr ? &Run_CurrentRoom->tiles : nullptr;
}

// The tile an id names, or null after "Tile does not exist.".
SRoomTile* ArgTile(ScriptValue* args)
{
    // The id takes two steps: FindTile turns it into a list index, and Get turns the index into
    // the tile. The index is not tested here, so an unknown id relies on Get giving null for it.
    const int32_t id = ZQGetInt32(args, 0);
    CRoomTiles* tiles = RoomTiles();
    SRoomTile* tile = tiles != nullptr ? tiles->Get(tiles->FindTile(id)) : nullptr;
    // The flag is false, so this report is not marked fatal. It also appears when no room is
    // running, because no id can then name a tile.
    if (tile == nullptr) Error_ShowRuntime("Tile does not exist.", false);
    return tile;
}

// Field is fixed at compile time, so each reader below becomes a built-in function of its own that
// the table can point to. An unknown tile reads as 0 after the report, which a script cannot tell
// from a field that really holds 0.
template <double (*Field)(const SRoomTile&)>
void F_TileGet(ScriptValue* result, ScriptValue* args)
{
    const SRoomTile* tile = ArgTile(args);
    Resource_SetReal(result, tile != nullptr ? Field(*tile) : 0.0);
}

double X(const SRoomTile& t) { return t.x; }
double Y(const SRoomTile& t) { return t.y; }
double Left(const SRoomTile& t) { return t.left; }
double Top(const SRoomTile& t) { return t.top; }
double Width(const SRoomTile& t) { return t.width; }
double Height(const SRoomTile& t) { return t.height; }
double Depth(const SRoomTile& t) { return t.depth; }
// Scripts get the flag as a real, 1 or 0.
double Visible(const SRoomTile& t) { return t.visible ? 1 : 0; }
double XScale(const SRoomTile& t) { return t.xscale; }
double YScale(const SRoomTile& t) { return t.yscale; }
double Blend(const SRoomTile& t) { return t.blend; }
double Alpha(const SRoomTile& t) { return t.alpha; }
double Background(const SRoomTile& t) { return t.background; }

// Change receives the whole argument list, not just the values: argument 0 is the tile id that
// ArgTile has already used, so the setters read from index 1. Without a tile nothing is changed.
template <void (*Change)(SRoomTile&, ScriptValue*)>
void F_TileSet(ScriptValue*, ScriptValue* args)
{
    if (SRoomTile* tile = ArgTile(args)) Change(*tile, args);
}

void SetVisible(SRoomTile& t, ScriptValue* args) { t.visible = ZQGetBool(args, 1); }
void SetBackground(SRoomTile& t, ScriptValue* args) { t.background = ZQGetInt32(args, 1); }
// The four numbers are stored as given; nothing here compares them with the size of the tile's
// background.
void SetRegion(SRoomTile& t, ScriptValue* args)
{
    t.left = ZQGetInt32(args, 1);
    t.top = ZQGetInt32(args, 2);
    t.width = ZQGetInt32(args, 3);
    t.height = ZQGetInt32(args, 4);
}
void SetPosition(SRoomTile& t, ScriptValue* args)
{
    t.x = ZQGetFloat(args, 1);
    t.y = ZQGetFloat(args, 2);
}
// Since a layer is every tile of one depth, this also moves the tile to another layer.
void SetDepth(SRoomTile& t, ScriptValue* args) { t.depth = ZQGetFloat(args, 1); }
void SetScale(SRoomTile& t, ScriptValue* args)
{
    t.xscale = ZQGetFloat(args, 1);
    t.yscale = ZQGetFloat(args, 2);
}
// The cast keeps the 32 bits as they are, so a script value of -1 becomes 0xFFFFFFFF.
void SetBlend(SRoomTile& t, ScriptValue* args) { t.blend = uint32_t(ZQGetInt32(args, 1)); }
void SetAlpha(SRoomTile& t, ScriptValue* args) { t.alpha = ZQGetFloat(args, 1); }

void F_TileGetCount(ScriptValue* result, ScriptValue*)
{
    const CRoomTiles* tiles = RoomTiles();
    Resource_SetReal(result, tiles != nullptr ? tiles->Count() : 0);
}

// The argument is a position in the tile list, counted from 0, and not an id. A position without a
// tile, or no running room, gives -1 with no report.
void F_TileGetId(ScriptValue* result, ScriptValue* args)
{
    const CRoomTiles* tiles = RoomTiles();
    const SRoomTile* tile = tiles != nullptr ? tiles->Get(ZQGetInt32(args, 0)) : nullptr;
    Resource_SetReal(result, tile != nullptr ? tile->id : -1);
}

// The ids of the tiles the predicate takes, in list order.
template <typename F>
std::vector<double> TileIds(const CRoomTiles& tiles, F&& take)
{
    // Held as doubles because Graphics_ResultArrayOfReals takes doubles; a 32-bit id fits in one
    // exactly.
    std::vector<double> ids;
    // The tile is dereferenced without a null test, which relies on each index below Count()
    // having a tile.
    for (int32_t i = 0; i < tiles.Count(); ++i)
        if (take(*tiles.Get(i))) ids.push_back(tiles.Get(i)->id);
    return ids;
}

// This one takes the full built-in signature because it checks the argument count itself, which is
// why its table row uses RESOURCE_ROW_MIN.
void F_TileGetIds(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    if (argc != 0) {
        Error_ShowRuntime("Incorrect argument count", false);
        return;
    }
    const CRoomTiles* tiles = RoomTiles();
    // Without tiles the result stays undefined, as it came in; a script does not get an empty
    // array.
    if (tiles == nullptr || tiles->Count() == 0) return;
    const std::vector<double> ids = TileIds(*tiles, [](const SRoomTile&) { return true; });
    Graphics_ResultArrayOfReals(result, int32_t(ids.size()), ids.data());
}

// [0] when no tile lies at the depth.
void F_TileGetIdsAtDepth(ScriptValue* result, ScriptValue* args)
{
    // Read with ZQGetFloat, just as the depths are when tiles are added or changed. The exact
    // comparison below depends on this: 0.1 rounds to the same float on both sides, whereas a
    // double 0.1 would not equal it.
    const float depth = ZQGetFloat(args, 0);
    const CRoomTiles* tiles = RoomTiles();
    // A room with no tiles leaves the result undefined; the single 0 is for a room that has tiles,
    // but none at this depth.
    if (tiles == nullptr || tiles->Count() == 0) return;
    std::vector<double> ids = TileIds(*tiles, [depth](const SRoomTile& tile) { return tile.depth == depth; });
    if (ids.empty()) ids.push_back(0);
    Graphics_ResultArrayOfReals(result, int32_t(ids.size()), ids.data());
}

void F_TileAdd(ScriptValue* result, ScriptValue* args)
{
    // Set first so that each early return below leaves -1. It is replaced only once the new tile
    // can be read back from the list.
    Resource_SetReal(result, -1);
    const int32_t background = ZQGetInt32(args, 0);
    if (!Background_Exists(background)) {
        Error_ShowRuntime("Background does not exist.", false);
        return;
    }
    CRoomTiles* tiles = RoomTiles();
    if (tiles == nullptr) return;
    // Zeroes the fields that are not assigned below. The id is not chosen here but read from the
    // stored tile afterwards.
    SRoomTile tile = {};
    tile.background = background;
    tile.left = ZQGetInt32(args, 1);
    tile.top = ZQGetInt32(args, 2);
    tile.width = ZQGetInt32(args, 3);
    tile.height = ZQGetInt32(args, 4);
    tile.x = ZQGetFloat(args, 5);
    tile.y = ZQGetFloat(args, 6);
    tile.depth = ZQGetFloat(args, 7);
    tile.xscale = tile.yscale = 1.0f;
    tile.blend = kNewTileBlend;
    tile.alpha = 1.0f;
    tile.visible = true;
    // AddTile's return value is used as a list index, like FindTile's. If no tile comes back for
    // it, the result stays -1.
    const SRoomTile* added = tiles->Get(tiles->AddTile(tile));
    if (added != nullptr) Resource_SetReal(result, added->id);
}

// Goes to FindTile directly and not through ArgTile, so a script can ask about an unknown id
// without causing a report. A negative index means not found.
void F_TileExists(ScriptValue* result, ScriptValue* args)
{
    CRoomTiles* tiles = RoomTiles();
    Resource_SetReal(result, tiles != nullptr && tiles->FindTile(ZQGetInt32(args, 0)) >= 0 ? 1 : 0);
}

void F_TileDelete(ScriptValue*, ScriptValue* args)
{
    // ArgTile is called for its report and its null test, but DeleteTile wants an index, so the id
    // is looked up a second time. RoomTiles() cannot be null here, since ArgTile has just found a
    // tile in it.
    if (ArgTile(args) != nullptr) RoomTiles()->DeleteTile(RoomTiles()->FindTile(ZQGetInt32(args, 0)));
}

// A layer operation of the running room's tiles; nothing without a room.
template <void (*Operation)(CRoomTiles&, ScriptValue*)>
void F_TileLayer(ScriptValue*, ScriptValue* args)
{
    // Unlike the single-tile built-ins, a missing room is passed over without a report.
    if (CRoomTiles* tiles = RoomTiles()) Operation(*tiles, args);
}

void LayerHide(CRoomTiles& t, ScriptValue* args) { t.HideTileLayer(ZQGetFloat(args, 0)); }
void LayerShow(CRoomTiles& t, ScriptValue* args) { t.ShowTileLayer(ZQGetFloat(args, 0)); }
void LayerDelete(CRoomTiles& t, ScriptValue* args) { t.DeleteTileLayer(ZQGetFloat(args, 0)); }
void LayerShift(CRoomTiles& t, ScriptValue* args)
{
    t.ShiftTileLayer(ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2));
}
void LayerDeleteAt(CRoomTiles& t, ScriptValue* args)
{
    t.DeleteTileInLayerAt(ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2));
}
void LayerDepth(CRoomTiles& t, ScriptValue* args) { t.SetTileLayerDepth(ZQGetFloat(args, 0), ZQGetFloat(args, 1)); }

// Gives the id of the tile found, not its index, so the result can be passed on to the tile_get
// and tile_set built-ins. No room or no match gives -1, without a report.
void F_TileLayerFind(ScriptValue* result, ScriptValue* args)
{
    const CRoomTiles* tiles = RoomTiles();
    const int32_t index =
        tiles != nullptr ? tiles->FindTileInLayer(ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2)) : -1;
    const SRoomTile* tile = tiles != nullptr ? tiles->Get(index) : nullptr;
    Resource_SetReal(result, tile != nullptr ? tile->id : -1);
}

// The last number is the count of script arguments, the tile id included: tile_set_region has 5,
// the id and four numbers. A function that reads a further argument needs its count raised here
// too.
const SBuiltinRow kTileBuiltins[] = {
    RESOURCE_ROW("tile_get_x", F_TileGet<X>, 1),
    RESOURCE_ROW("tile_get_y", F_TileGet<Y>, 1),
    RESOURCE_ROW("tile_get_left", F_TileGet<Left>, 1),
    RESOURCE_ROW("tile_get_top", F_TileGet<Top>, 1),
    RESOURCE_ROW("tile_get_width", F_TileGet<Width>, 1),
    RESOURCE_ROW("tile_get_height", F_TileGet<Height>, 1),
    RESOURCE_ROW("tile_get_depth", F_TileGet<Depth>, 1),
    RESOURCE_ROW("tile_get_visible", F_TileGet<Visible>, 1),
    RESOURCE_ROW("tile_get_xscale", F_TileGet<XScale>, 1),
    RESOURCE_ROW("tile_get_yscale", F_TileGet<YScale>, 1),
    RESOURCE_ROW("tile_get_blend", F_TileGet<Blend>, 1),
    RESOURCE_ROW("tile_get_alpha", F_TileGet<Alpha>, 1),
    RESOURCE_ROW("tile_get_background", F_TileGet<Background>, 1),
    RESOURCE_ROW("tile_set_visible", F_TileSet<SetVisible>, 2),
    RESOURCE_ROW("tile_set_background", F_TileSet<SetBackground>, 2),
    RESOURCE_ROW("tile_set_region", F_TileSet<SetRegion>, 5),
    RESOURCE_ROW("tile_set_position", F_TileSet<SetPosition>, 3),
    RESOURCE_ROW("tile_set_depth", F_TileSet<SetDepth>, 2),
    RESOURCE_ROW("tile_set_scale", F_TileSet<SetScale>, 3),
    RESOURCE_ROW("tile_set_blend", F_TileSet<SetBlend>, 2),
    RESOURCE_ROW("tile_set_alpha", F_TileSet<SetAlpha>, 2),
    RESOURCE_ROW("tile_get_count", F_TileGetCount, 0),
    RESOURCE_ROW("tile_get_id", F_TileGetId, 1),
    RESOURCE_ROW_MIN("tile_get_ids", F_TileGetIds, 0, 0),
    RESOURCE_ROW("tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1),
    RESOURCE_ROW("tile_add", F_TileAdd, 8),
    RESOURCE_ROW("tile_exists", F_TileExists, 1),
    RESOURCE_ROW("tile_delete", F_TileDelete, 1),
    RESOURCE_ROW("tile_layer_hide", F_TileLayer<LayerHide>, 1),
    RESOURCE_ROW("tile_layer_show", F_TileLayer<LayerShow>, 1),
    RESOURCE_ROW("tile_layer_delete", F_TileLayer<LayerDelete>, 1),
    RESOURCE_ROW("tile_layer_shift", F_TileLayer<LayerShift>, 3),
    RESOURCE_ROW("tile_layer_find", F_TileLayerFind, 3),
    RESOURCE_ROW("tile_layer_delete_at", F_TileLayer<LayerDeleteAt>, 3),
    RESOURCE_ROW("tile_layer_depth", F_TileLayer<LayerDepth>, 2),
};

}  // namespace

void Graphic_RegisterTileFunctions()
{
    Code_Function_AddRows(kTileBuiltins);
}
