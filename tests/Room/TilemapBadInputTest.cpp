// Tile words and tilesets that cannot be drawn as they stand, under the
// sanitizers: cell indices past the tile count however they got there,
// tilesets without columns, tile size or frames, and sizes too large for
// any block. Nothing is read or written outside, and what cannot be drawn
// is skipped.

#include <gtest/gtest.h>

#include <cmath>

#include "Background/Background_Main.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Tilemap.h"
#include "Run/Run_Room.h"
#include "TilemapTestGame.h"

namespace {

ScriptValue R(double value) { return TilemapTest_Real(value); }
ScriptValue T(const char* text) { return TilemapTest_Text(text); }
double Call(const char* name, std::vector<ScriptValue> args) { return TilemapTest_Call(name, std::move(args)); }

// Quads the ground map writes when drawn whole at the origin.
int64_t QuadsDrawn(CLayerTilemapElement* map)
{
    const int32_t view[4] = {0, 0, 640, 480};
    Batch_Flush();
    Tilemap_Reset();
    Tilemap_DrawElementAt(view, map, 0.0f, 0.0f, 0.0f);
    const int64_t quads = Tilemap_DrawStats.quadsReserved - Tilemap_DrawStats.quadsReturned;
    Batch_Flush();
    return quads;
}

} // namespace

TEST(TilemapBadInput, IndicesPastTheTileCountAreSkipped)
{
    CPaintedGame game(TilemapTest_Game({}));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    const double id = Call("layer_tilemap_get_id", {T("ground")});
    auto* map = static_cast<CLayerTilemapElement*>(Layer_FindElement(Run_CurrentRoom, int32_t(id)));
    ASSERT_NE(map, nullptr);
    // The data file's cells: 32 minus index 0 with rotate and index 9.
    EXPECT_EQ(QuadsDrawn(map), 30);
    // tilemap_clear checks nothing.
    Call("tilemap_clear", {R(id), R(0x7FFFF)});
    EXPECT_EQ(QuadsDrawn(map), 0);
    // An index stored under a map mask, then the mask taken back.
    Call("tilemap_clear", {R(id), R(0)});
    Call("tilemap_set_mask", {R(id), R(0x7FFFFFF3)});
    EXPECT_EQ(Call("tilemap_set", {R(id), R(15), R(0), R(0)}), 1);
    Call("tilemap_set_mask", {R(id), R(0x7FFFFFFF)});
    EXPECT_EQ(QuadsDrawn(map), 0);
    // An index spilling past bit 18 through tile_set_index.
    Call("tilemap_clear", {R(id), R(Call("tile_set_index", {R(0), R(0x80000 + 9)}))});
    EXPECT_EQ(QuadsDrawn(map), 0);
    harness.Step(1);
}

TEST(TilemapBadInput, TilesetsThatCannotBeDrawn)
{
    CPaintedGame game(TilemapTest_Game({}));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    const double id = Call("layer_tilemap_get_id", {T("ground")});
    auto* map = static_cast<CLayerTilemapElement*>(Layer_FindElement(Run_CurrentRoom, int32_t(id)));
    CBackground* tileset = Background_Get(kTilesetWhole);
    ASSERT_NE(tileset, nullptr);
    struct SCase {
        const char* name;
        int32_t CBackground::*field;
        int32_t value;
    };
    const SCase cases[] = {
        {"no columns", &CBackground::tileColumns, 0},
        {"no tile width", &CBackground::tileWidth, 0},
        {"negative tile height", &CBackground::tileHeight, -8},
        {"no frames", &CBackground::framesPerTile, 0},
        {"no tiles", &CBackground::tileCount, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t kept = tileset->*c.field;
        tileset->*c.field = c.value;
        EXPECT_EQ(QuadsDrawn(map), 0);
        Call("draw_tile", {R(kTilesetWhole), R(1), R(0), R(0), R(0)});
        Call("tilemap_get_cell_x_at_pixel", {R(id), R(20), R(30)});
        map->animationClock = 3.5f;
        harness.Step(1);
        tileset->*c.field = kept;
    }
    // A clock left out of range by a tileset change draws frame 0.
    map->animationClock = -7.0f;
    EXPECT_EQ(QuadsDrawn(map), 30);
    map->animationClock = 1.0e30f;
    EXPECT_EQ(QuadsDrawn(map), 30);
    // Origins far outside the range of any integer.
    const int32_t view[4] = {0, 0, 640, 480};
    Tilemap_DrawElementAt(view, map, 3.0e38f, -3.0e38f, 0.0f);
    Tilemap_DrawElementAt(view, map, NAN, NAN, 0.0f);
    Batch_Flush();
}

TEST(TilemapBadInput, SizesTooLargeAreRefused)
{
    CPaintedGame game(TilemapTest_Game({}));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    const double id = Call("layer_tilemap_create", {R(kThingsLayer), R(0), R(0), R(0), R(2), R(2)});
    Call("tilemap_set", {R(id), R(3), R(1), R(1)});
    const double sizes[][2] = {{65536, 65536}, {2147483647, 2}, {16384, 16385}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        EXPECT_EQ(Call("layer_tilemap_create", {R(kThingsLayer), R(0), R(0), R(0), R(size[0]), R(size[1])}), -1);
        Call("tilemap_set_width", {R(id), R(size[0])});
        Call("tilemap_set_height", {R(id), R(size[1])});
        EXPECT_EQ(Call("tilemap_get", {R(id), R(1), R(1)}), 3);
    }
    EXPECT_TRUE(Layer_Validate(Run_CurrentRoom));
}
