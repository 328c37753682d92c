// Tilemaps and tiles in pictures: the painted game's tile layer drawn by
// the room pass, draw_tilemap and draw_tile, read back from the window
// and compared pixel for pixel with numpy's flips and turns of the
// Pillow-made tiles (tests/Room/tilemap_picture.py); and the vertex
// batch's reservations of the batched path.

#include <gtest/gtest.h>

#include "Background/Background_Main.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Tilemap.h"
#include "Run/Run_Room.h"
#include "TilemapTestGame.h"

namespace {

constexpr uint32_t kRoomColour = 0x402010;

CLayerTilemapElement* Ground()
{
    CLayer* layer = Layer_FindById(Run_CurrentRoom, kGroundLayer);
    return layer != nullptr ? static_cast<CLayerTilemapElement*>(layer->first) : nullptr;
}

STilemapTestDraw GroundDraw(const STilemapTestSetup& setup, uint32_t mask = 0x7FFFFFFFu, int32_t frame = 0)
{
    STilemapTestDraw d;
    d.x = int32_t(setup.layerX);
    d.y = int32_t(setup.layerY);
    d.width = setup.mapWidth;
    d.height = setup.mapHeight;
    d.cells = setup.cells.empty() ? TilemapTest_EveryCombination(setup.mapWidth, setup.mapHeight) : setup.cells;
    d.mask = mask;
    d.frame = frame;
    return d;
}

// Boots the game, lets `before` change the running room, draws one frame
// and compares the window with the expected maps.
void ExpectPicture(const STilemapTestSetup& setup, const std::vector<STilemapTestDraw>& draws,
                   const std::function<void()>& before = nullptr)
{
    CPaintedGame game(TilemapTest_Game(setup));
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    if (before) before();
    game.Harness().Step(1);
    const std::vector<uint32_t> drawn = game.Harness().ReadPixels(0, 0, 640, 480);
    std::string first;
    EXPECT_EQ(TilemapTest_Differing(drawn, TilemapTest_Expected(draws, kRoomColour), &first), 0)
        << first << "\n" << game.Harness().ErrorOutput();
}

} // namespace

// Every combination of mirror, flip and rotate, an empty index carrying
// rotate, an index past the tile count written in the data file and a word
// with bit 31 and the spare bits set.
TEST(TilemapPicture, EveryFlagCombinationIsNumpysFlipsAndTurns)
{
    STilemapTestSetup setup;
    ExpectPicture(setup, {GroundDraw(setup)});
}

TEST(TilemapPicture, MapMaskDropsTheFlags)
{
    STilemapTestSetup setup;
    ExpectPicture(setup, {GroundDraw(setup, 0x0FFFFFFFu)}, [] { Ground()->mask = 0x0FFFFFFFu; });
}

// Clock 2.7 shows frame 2 of every animated tile; the clock does not move
// with a frame time of 0.
TEST(TilemapPicture, AnimatedTileShowsTheClocksWholePart)
{
    STilemapTestSetup setup;
    ExpectPicture(setup, {GroundDraw(setup, 0x7FFFFFFFu, 2)}, [] { Ground()->animationClock = 2.7f; });
}

// draw_tilemap at (0, 0) ignores the map's and the layer's offsets, and
// draw_tile's frame 6 of 4 is frame 2; the layer itself is hidden.
TEST(TilemapPicture, DrawTilemapAndDrawTile)
{
    STilemapTestSetup setup;
    setup.groundVisible = false;
    const uint32_t word = 0x50000005u;  // mirror and rotate over index 5
    setup.draw = [word](CInstance* self) {
        const double id = PaintedGame_Call(self, "layer_tilemap_get_id", {TilemapTest_Text("ground")}).real;
        ScriptValue r = PaintedGame_Call(self, "draw_tilemap", {TilemapTest_Real(id), TilemapTest_Real(0),
                                                                TilemapTest_Real(0)});
        ScriptValue_Free(&r);
        r = PaintedGame_Call(self, "draw_tile",
                             {TilemapTest_Real(kTilesetWhole), TilemapTest_Real(word), TilemapTest_Real(6),
                              TilemapTest_Real(300), TilemapTest_Real(200)});
        ScriptValue_Free(&r);
    };
    STilemapTestDraw whole = GroundDraw(setup);
    whole.x = whole.y = 0;
    STilemapTestDraw tile;
    tile.x = 300;
    tile.y = 200;
    tile.width = tile.height = 1;
    tile.cells = {word};
    tile.frame = 2;
    ExpectPicture(setup, {whole, tile}, [] {
        Ground()->x = 40.0f;
        Ground()->y = 50.0f;
    });
}

// A trimmed page entry draws tile by tile through the general part draw:
// for square tiles the picture is the batched one, draw_tile's too.
TEST(TilemapPicture, TrimmedEntryDrawsTheBatchedPicture)
{
    STilemapTestSetup setup;
    setup.tileset = kTilesetTrimmed;
    const uint32_t word = 0x30000006u;  // mirror and flip over index 6
    setup.draw = [word](CInstance* self) {
        ScriptValue r = PaintedGame_Call(self, "draw_tile",
                                         {TilemapTest_Real(kTilesetTrimmed), TilemapTest_Real(word),
                                          TilemapTest_Real(-3), TilemapTest_Real(300), TilemapTest_Real(200)});
        ScriptValue_Free(&r);
    };
    STilemapTestDraw tile;
    tile.x = 300;
    tile.y = 200;
    tile.width = tile.height = 1;
    // Frame -3 of 4 is the truncating remainder -3: the table entry three
    // before index 6's first, index 5's frame 1.
    tile.cells = {0x30000005u};
    tile.frame = 1;
    ExpectPicture(setup, {GroundDraw(setup), tile}, [] {
        ASSERT_FALSE(Tileset_GetTextureParams(Background_Get(kTilesetTrimmed)).batchable);
        ASSERT_TRUE(Tileset_GetTextureParams(Background_Get(kTilesetWhole)).batchable);
    });
}

// A 100 x 100 map inside the view reserves 2730, 2730, 2730 and 1810
// quads, each run after the first flushing the batch; empty cells' quads
// go back at the end; a view left of the map reserves nothing.
TEST(TilemapPicture, ReservationsCountedAtTheBatch)
{
    STilemapTestSetup setup;
    CPaintedGame game(TilemapTest_Game(setup));
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    game.Harness().Step(1);
    const double id = TilemapTest_Call("layer_tilemap_create", {TilemapTest_Real(kThingsLayer), TilemapTest_Real(0),
                                                                TilemapTest_Real(0), TilemapTest_Real(kTilesetWhole),
                                                                TilemapTest_Real(100), TilemapTest_Real(100)});
    auto* map = static_cast<CLayerTilemapElement*>(Layer_FindElement(Run_CurrentRoom, int32_t(id)));
    ASSERT_NE(map, nullptr);
    std::fill_n(map->cells, 10000, 1u);
    const int32_t view[4] = {0, 0, 800, 800};

    struct SCase {
        const char* name;
        int32_t emptyFrom;  // cells from here on are empty
        int32_t viewShift;
        int64_t reservations, quads, returned;
        int32_t flushes, batchVertices;
    };
    const SCase cases[] = {
        {"all drawn", 10000, 0, 4, 10000, 0, 3, 1810 * 6},
        {"last 100 empty", 9900, 0, 4, 10000, 100, 3, 1710 * 6},
        {"view left of the map", 10000, -2000, 0, 0, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill_n(map->cells + c.emptyFrom, 10000 - c.emptyFrom, 0u);
        Batch_Flush();
        Tilemap_Reset();
        const int32_t drawsBefore = Batch_GetDrawCount();
        const int32_t shifted[4] = {view[0] + c.viewShift, view[1], view[2] + c.viewShift, view[3]};
        Tilemap_DrawElementAt(shifted, map, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(Tilemap_DrawStats.reservations, c.reservations);
        EXPECT_EQ(Tilemap_DrawStats.quadsReserved, c.quads);
        EXPECT_EQ(Tilemap_DrawStats.quadsReturned, c.returned);
        EXPECT_EQ(Batch_GetDrawCount() - drawsBefore, c.flushes);
        EXPECT_EQ(Batch_GetState().count, c.batchVertices);
        EXPECT_TRUE(Batch_Validate());
        Batch_Flush();
        std::fill_n(map->cells, 10000, 1u);
    }
}
