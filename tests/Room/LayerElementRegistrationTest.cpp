// The layer module's registration: its 153 names in order with their
// argument counts and flag 1, counted by argument count, and the one
// function registered under two names.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "Code/Code_Function.h"
#include "Function/Function_Layer.h"
#include "support/BuiltinCall.h"

namespace {

// One expected registration. The count is the one the table stores, which need not be what the
// function accepts: layer_tile_exists is listed with 2 yet also takes a single argument.
struct SRow {
    const char* name;
    int32_t argumentCount;
};

// The registration, in registration order.
const SRow kRows[] = {
    {"layer_get_id", 1}, {"layer_get_id_at_depth", 1}, {"layer_get_depth", 1}, {"layer_create", 2},
    {"layer_destroy", 1}, {"layer_destroy_instances", 1}, {"layer_add_instance", 2}, {"layer_has_instance", 2},
    {"layer_set_visible", 2}, {"layer_get_visible", 1}, {"layer_exists", 1}, {"layer_x", 2}, {"layer_y", 2},
    {"layer_get_x", 1}, {"layer_get_y", 1}, {"layer_hspeed", 2}, {"layer_vspeed", 2}, {"layer_get_hspeed", 1},
    {"layer_get_vspeed", 1}, {"layer_script_begin", 2}, {"layer_script_end", 2}, {"layer_shader", 2},
    {"layer_get_script_begin", 1}, {"layer_get_script_end", 1}, {"layer_get_shader", 1},
    {"layer_set_target_room", 1}, {"layer_get_target_room", 0}, {"layer_reset_target_room", 0},
    {"layer_get_all", 0}, {"layer_get_all_elements", 1}, {"layer_get_name", 1}, {"layer_depth", 2},
    {"layer_get_element_layer", 1}, {"layer_get_element_type", 1}, {"layer_element_move", 2},
    {"layer_force_draw_depth", 2}, {"layer_is_draw_depth_forced", 0}, {"layer_get_forced_depth", 0},
    {"layer_background_get_id", 1}, {"layer_background_exists", 2}, {"layer_background_create", 2},
    {"layer_background_destroy", 1}, {"layer_background_visible", 2}, {"layer_background_htiled", 2},
    {"layer_background_vtiled", 2}, {"layer_background_xscale", 2}, {"layer_background_yscale", 2},
    {"layer_background_stretch", 2}, {"layer_background_blend", 2}, {"layer_background_alpha", 2},
    {"layer_background_index", 2}, {"layer_background_speed", 2}, {"layer_background_sprite", 2},
    {"layer_background_change", 2}, {"layer_background_get_visible", 1}, {"layer_background_get_sprite", 1},
    {"layer_background_get_htiled", 1}, {"layer_background_get_vtiled", 1}, {"layer_background_get_xscale", 1},
    {"layer_background_get_yscale", 1}, {"layer_background_get_stretch", 1}, {"layer_background_get_blend", 1},
    {"layer_background_get_alpha", 1}, {"layer_background_get_index", 1}, {"layer_background_get_speed", 1},
    {"layer_sprite_get_id", 2}, {"layer_sprite_exists", 2}, {"layer_sprite_create", 4},
    {"layer_sprite_destroy", 1}, {"layer_sprite_change", 2}, {"layer_sprite_index", 2}, {"layer_sprite_speed", 2},
    {"layer_sprite_xscale", 2}, {"layer_sprite_yscale", 2}, {"layer_sprite_angle", 2}, {"layer_sprite_blend", 2},
    {"layer_sprite_alpha", 2}, {"layer_sprite_x", 2}, {"layer_sprite_y", 2}, {"layer_sprite_get_sprite", 1},
    {"layer_sprite_get_index", 1}, {"layer_sprite_get_speed", 1}, {"layer_sprite_get_xscale", 1},
    {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 1}, {"layer_sprite_get_blend", 1},
    {"layer_sprite_get_alpha", 1}, {"layer_sprite_get_x", 1}, {"layer_sprite_get_y", 1},
    {"instance_activate_layer", 1}, {"instance_deactivate_layer", 1}, {"layer_tilemap_get_id", 1},
    {"layer_tilemap_exists", 2}, {"layer_tilemap_create", 6}, {"layer_tilemap_destroy", 1}, {"tilemap_tileset", 2},
    {"tilemap_x", 2}, {"tilemap_y", 2}, {"tilemap_set", 4}, {"tilemap_set_at_pixel", 4},
    {"tilemap_get_tileset", 1}, {"tilemap_get_tile_width", 1}, {"tilemap_get_tile_height", 1},
    {"tilemap_get_width", 1}, {"tilemap_get_height", 1}, {"tilemap_set_width", 2}, {"tilemap_set_height", 2},
    {"tilemap_get_x", 1}, {"tilemap_get_y", 1}, {"tilemap_get", 3}, {"tilemap_get_at_pixel", 3},
    {"tilemap_get_cell_x_at_pixel", 3}, {"tilemap_get_cell_y_at_pixel", 3}, {"tilemap_clear", 2},
    {"draw_tilemap", 3}, {"draw_tile", 5}, {"tilemap_set_global_mask", 1}, {"tilemap_get_global_mask", 0},
    {"tilemap_set_mask", 2}, {"tilemap_get_mask", 1}, {"tilemap_get_frame", 1}, {"tile_set_empty", 1},
    {"tile_set_index", 2}, {"tile_set_flip", 2}, {"tile_set_mirror", 2}, {"tile_set_rotate", 2},
    {"tile_get_empty", 1}, {"tile_get_index", 1}, {"tile_get_flip", 1}, {"tile_get_mirror", 1},
    {"tile_get_rotate", 1}, {"layer_tile_exists", 2}, {"layer_tile_create", 8}, {"layer_tile_destroy", 1},
    {"layer_tile_change", 2}, {"layer_tile_xscale", 2}, {"layer_tile_yscale", 2}, {"layer_tile_blend", 2},
    {"layer_tile_alpha", 2}, {"layer_tile_x", 2}, {"layer_tile_y", 2}, {"layer_tile_region", 5},
    {"layer_tile_visible", 2}, {"layer_tile_get_sprite", 1}, {"layer_tile_get_xscale", 1},
    {"layer_tile_get_yscale", 1}, {"layer_tile_get_blend", 1}, {"layer_tile_get_alpha", 1},
    {"layer_tile_get_x", 1}, {"layer_tile_get_y", 1}, {"layer_tile_get_region", 1}, {"layer_tile_get_visible", 1},
    {"layer_instance_get_instance", 1},
};
// Stops the build when a row is added or dropped without the total being changed. The same total
// stands in the test as 153 entries, as the sum of the counts by argument number and as a distance
// of 152, so a new function means updating each of them.
static_assert(std::size(kRows) == 153);

} // namespace

// Registers the layer module and compares the table with kRows entry by entry. Position matters as
// well as content, so a function inserted in the middle makes the rows after it fail too.
TEST(LayerElementRegistration, TheModulesNamesInOrder)
{
    // The scope must stand before the registration, because InitLayerFunctions fills the global
    // Code_Function_Table and the count checked next has to cover this module alone.
    CBuiltinTableScope table;
    InitLayerFunctions();
    // An assertion that ends the test, since the loop below reads 153 entries and a shorter table
    // would send it past the registered ones.
    ASSERT_EQ(Code_Function_Table.count, 153);
    std::map<int32_t, int32_t> byCount;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        // The row number counts from 1 and shows where the order broke; the later checks print the
        // expected name instead.
        EXPECT_STREQ(entry.name, kRows[i].name) << "row " << i + 1;
        EXPECT_EQ(entry.argumentCount, kRows[i].argumentCount) << kRows[i].name;
        EXPECT_EQ(entry.flag, 1) << kRows[i].name;
        EXPECT_NE(entry.function, nullptr) << kRows[i].name;
        ++byCount[entry.argumentCount];
    }
    // The totals add up to 153: 6 + 74 + 61 + 5 + 3 + 2 + 1 + 1. They are counted from the table,
    // not from kRows. No function is registered with 7 arguments, and one that was would add a key
    // and fail the comparison. The single entries are layer_tilemap_create with 6 and
    // layer_tile_create with 8.
    EXPECT_EQ(byCount, (std::map<int32_t, int32_t>{{0, 6}, {1, 74}, {2, 61}, {3, 5}, {4, 3}, {5, 2}, {6, 1}, {8, 1}}));

    // Each index starts at -1 and is filled in by the lookup, whose success is asserted before the
    // index is used.
    int32_t first = -1, last = -1, change = -1, sprite = -1;
    ASSERT_TRUE(Code_Function_Find("layer_get_id", &first));
    ASSERT_TRUE(Code_Function_Find("layer_instance_get_instance", &last));
    // The first and last names of kRows lie 152 places apart, which is 153 entries less one.
    // Taking the difference keeps the check free of where the block starts in the table.
    EXPECT_EQ(last - first, 152);
    ASSERT_TRUE(Code_Function_Find("layer_background_change", &change));
    ASSERT_TRUE(Code_Function_Find("layer_background_sprite", &sprite));
    // Both names lead to the same function pointer, so a change to the function changes both. They
    // still hold separate entries, 2 of the 61 registered with two arguments.
    EXPECT_EQ(Code_Function_Entry(change)->function, Code_Function_Entry(sprite)->function);
}
