// Sprite and tile elements through the built-in table: their edge cases,
// defaults and the three wordings of a wrong argument count.

#include <gtest/gtest.h>

#include <cmath>

#include "Base/Array.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Room.h"
#include "TilemapTestGame.h"
#include "support/BuiltinCall.h"
#include "support/RoomChunkWriter.h"

namespace {

ScriptValue R(double value) { return TilemapTest_Real(value); }
ScriptValue T(const char* text) { return TilemapTest_Text(text); }
double Call(const char* name, std::vector<ScriptValue> args) { return TilemapTest_Call(name, std::move(args)); }

// A sprite element "deco" of the data file on layer "things", with a tile
// element of the same name added after it.
void NamedElements(std::vector<SWrittenLayer>* layers)
{
    // Both layers have type 3 and depth 10. Layer 30, assets, carries the sprite deco and layer
    // 31, other, carries older, so a lookup by layer and name can tell them apart.
    SWrittenLayer assets;
    assets.name = "assets";
    assets.id = 30;
    assets.type = 3;
    assets.depth = 10;
    SWrittenLayerSprite deco;
    deco.name = "deco";
    assets.sprites = {deco};
    // The copy has to come after the sprite is put into assets, because sprites[0] below renames
    // the copied one.
    SWrittenLayer other = assets;
    other.name = "other";
    other.id = 31;
    other.sprites[0].name = "older";
    layers->push_back(assets);
    layers->push_back(other);
}

} // namespace

TEST(LayerElements, SpriteTable)
{
    STilemapTestSetup setup;
    setup.layers = NamedElements;
    CPaintedGame game(TilemapTest_Game(setup));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    // The capitals match the written name deco, so names are compared without regard to case. A
    // miss gives -1, which the assertion rules out.
    const double deco = Call("layer_sprite_get_id", {T("assets"), T("DECO")});
    ASSERT_GE(deco, 0);
    const double made = Call("layer_sprite_create", {R(30), R(5), R(6), R(0)});
    // A tilemap on the same layer serves as an element of another kind for the sprite calls below.
    const double map = Call("layer_tilemap_create", {R(30), R(0), R(0), R(0), R(1), R(1)});
    // The rows build on each other: a setter returns -1 even when it works, so the getter after it
    // shows the effect. A new sprite's blend reads 4294967295, which is 0xFFFFFFFF as an unsigned
    // number, and 0x00FF00 reads back as 65280. The index keeps its fraction, 2.5. For element 999
    // the getters answer with fixed defaults: scale 1, x 0, sprite and index -1, blend 0. The
    // destroy rows come last because they remove elements that earlier rows use.
    const std::vector<STilemapTestCase> cases = {
        {"layer_sprite_get_id", {T("assets"), T("nothing")}, -1},
        {"layer_sprite_get_id", {T("assets"), R(3)}, -1},
        {"layer_sprite_exists", {T("assets"), R(made)}, 1},
        {"layer_sprite_exists", {T("other"), R(made)}, 0},
        {"layer_sprite_exists", {R(77), R(made)}, 0},
        {"layer_sprite_create", {R(77), R(0), R(0), R(0)}, -1,
         "layer_sprite_create() - could not find specified layer in current room\n"},
        {"layer_sprite_create", {R(30)}, -1, nullptr, "layer_sprite_create() - wrong number of arguments"},
        {"layer_sprite_get_x", {R(made)}, 5},
        {"layer_sprite_get_y", {R(made)}, 6},
        {"layer_sprite_get_speed", {R(made)}, 1},
        {"layer_sprite_get_blend", {R(made)}, 4294967295.0},
        {"layer_sprite_blend", {R(made), R(0x00FF00)}, -1},
        {"layer_sprite_get_blend", {R(made)}, 65280},
        {"layer_sprite_angle", {R(made), R(45)}, -1},
        {"layer_sprite_get_angle", {R(made)}, 45},
        {"layer_sprite_index", {R(made), R(2.5)}, -1},
        {"layer_sprite_get_index", {R(made)}, 2.5},
        {"layer_sprite_xscale", {R(made), R(3)}, -1},
        {"layer_sprite_get_xscale", {R(made)}, 3},
        {"layer_sprite_alpha", {R(made), R(0.25)}, -1},
        {"layer_sprite_get_alpha", {R(made)}, 0.25},
        {"layer_sprite_change", {R(made), R(9)}, -1},
        {"layer_sprite_get_sprite", {R(made)}, 9},
        // Missing elements and other kinds keep the defaults.
        {"layer_sprite_get_xscale", {R(999)}, 1},
        {"layer_sprite_get_yscale", {R(map)}, 1},
        {"layer_sprite_get_x", {R(999)}, 0},
        {"layer_sprite_get_sprite", {R(999)}, -1},
        {"layer_sprite_get_index", {R(999)}, -1},
        {"layer_sprite_get_blend", {R(999)}, 0},
        {"layer_sprite_x", {R(map), R(4)}, -1},
        {"layer_sprite_get_x", {}, -1, nullptr, "layer_sprite_get_x() - wrong number of arguments"},
        {"layer_sprite_y", {R(made)}, -1, nullptr, "layer_sprite_y() - wrong number of arguments"},
        // Destroying by the id of a tilemap removes the tilemap.
        {"layer_sprite_destroy", {R(map)}, -1},
        {"layer_tilemap_exists", {R(30), R(map)}, 0},
        {"layer_sprite_destroy", {R(made)}, -1},
        {"layer_sprite_exists", {R(30), R(made)}, 0},
    };
    TilemapTest_RunCases(harness, cases);
    // The most recently added element named "deco" is a tile: no sprite.
    Call("layer_tile_create", {R(30), R(0), R(0), R(0), R(0), R(0), R(4), R(4)});
    CLayer* assets = Layer_FindById(Run_CurrentRoom, 30);
    // Gives the tile at the end of the list the name of deco at its start, so two elements of
    // different kinds share it.
    assets->last->name = assets->first->name;
    // The search settles on the tile and reports -1; it does not go on to the older sprite that
    // the same lookup found at the start.
    EXPECT_EQ(Call("layer_sprite_get_id", {T("assets"), T("deco")}), -1);
    EXPECT_TRUE(Layer_Validate(Run_CurrentRoom));
}

TEST(LayerElements, TileTable)
{
    STilemapTestSetup setup;
    setup.layers = NamedElements;
    CPaintedGame game(TilemapTest_Game(setup));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    // The position 1, 2 follows the layer id and is read back below. The tile goes on layer 31 so
    // that layer 30 can serve as the wrong layer.
    const double tile = Call("layer_tile_create", {R(31), R(1), R(2), R(0), R(3), R(4), R(5), R(6)});
    ASSERT_GE(tile, 0);
    // An element that exists but is no tile, for the rows that pass another kind to the tile
    // calls.
    const double sprite = Call("layer_sprite_get_id", {T("assets"), T("deco")});
    // With a layer given, layer_tile_exists wants the tile on that very layer. Blend 16777215
    // reads back unchanged, while setting 4294967295 reads back 0, although a new tile reports
    // that number. Visibility is a truth value: 0.25 becomes 1, while 0 and NaN become 0, so it is
    // neither rounded nor cut to a whole number. As with sprites, setters return -1 on success and
    // missing elements give defaults, here an alpha of 0.
    const std::vector<STilemapTestCase> cases = {
        {"layer_tile_exists", {R(tile)}, 1},
        {"layer_tile_exists", {R(31), R(tile)}, 1},
        {"layer_tile_exists", {R(30), R(tile)}, 0},
        {"layer_tile_exists", {R(sprite)}, 0},
        {"layer_tile_exists", {R(77), R(tile)}, 0},
        {"layer_tile_exists", {R(1), R(2), R(3)}, 0, nullptr, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_create", {R(77), R(0), R(0), R(0), R(0), R(0), R(1), R(1)}, -1,
         "layer_tile_create() - could not find specified layer in current room\n"},
        {"layer_tile_create", {R(31)}, -1, nullptr, "layer_tile_create() - wrong number of arguments"},
        {"layer_tile_get_visible", {R(tile)}, 1},
        {"layer_tile_get_x", {R(tile)}, 1},
        {"layer_tile_get_y", {R(tile)}, 2},
        {"layer_tile_get_blend", {R(tile)}, 4294967295.0},
        {"layer_tile_blend", {R(tile), R(16777215)}, -1},
        {"layer_tile_get_blend", {R(tile)}, 16777215},
        {"layer_tile_blend", {R(tile), R(4294967295.0)}, -1},
        {"layer_tile_get_blend", {R(tile)}, 0},
        {"layer_tile_visible", {R(tile), R(0)}, -1},
        {"layer_tile_get_visible", {R(tile)}, 0},
        {"layer_tile_visible", {R(tile), R(0.25)}, -1},
        {"layer_tile_get_visible", {R(tile)}, 1},
        {"layer_tile_visible", {R(tile), R(NAN)}, -1},
        {"layer_tile_get_visible", {R(tile)}, 0},
        {"layer_tile_xscale", {R(tile), R(2)}, -1},
        {"layer_tile_get_xscale", {R(tile)}, 2},
        {"layer_tile_alpha", {R(tile), R(0.5)}, -1},
        {"layer_tile_get_alpha", {R(tile)}, 0.5},
        {"layer_tile_change", {R(tile), R(7)}, -1},
        {"layer_tile_get_sprite", {R(tile)}, 7},
        {"layer_tile_region", {R(tile), R(9), R(8), R(7), R(6)}, -1},
        {"layer_tile_get_region", {R(999)}, -1},
        {"layer_tile_get_xscale", {R(999)}, 1},
        {"layer_tile_get_yscale", {R(sprite)}, 1},
        {"layer_tile_get_alpha", {R(999)}, 0},
        {"layer_tile_get_sprite", {R(999)}, -1},
        {"layer_tile_x", {R(tile)}, -1, nullptr, "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_get_visible", {}, -1, nullptr, "\"layer_tile_get_visible\"() - wrong number of arguments"},
        {"layer_tile_region", {R(tile)}, -1, nullptr, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_get_region", {}, -1, nullptr, "layer_tile_get_region() - wrong number of arguments"},
        {"layer_tile_destroy", {}, -1, nullptr, "layer_tile_destroy() - wrong number of arguments"},
    };
    TilemapTest_RunCases(harness, cases);
    // The region comes back as an array, so it is read here and not through the table's single
    // expected number.
    ScriptValue region = Builtin_Call("layer_tile_get_region", Builtin_Reals({tile}));
    ASSERT_EQ(region.Kind(), KIND_ARRAY);
    // Asserted before the loop, which reads four elements by index.
    ASSERT_EQ(region.arr->rows[0].length, 4);
    for (int32_t i = 0; i < 4; ++i) {
        // The four values set in the table, 9, 8, 7 and 6, equal 9 - i for i from 0 to 3.
        EXPECT_EQ(region.arr->rows[0].elements[i].real, 9 - i);
    }
    ScriptValue_Free(&region);
    // Destroyed last, since the table and the region check need the tile to exist.
    Call("layer_tile_destroy", {R(tile)});
    EXPECT_EQ(Call("layer_tile_exists", {R(tile)}), 0);
}
