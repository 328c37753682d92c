// The two registrations the resource built-ins belong to, transcribed
// name by name: the graphics module's 306 names for 274 functions, and the
// resource module's list, whose size depends on the data-file format (201
// names with the newer format, 197 with the older), each in order, with
// its argument counts and the names that share one built-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_Resource.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"

namespace {

// One expected table entry. Rows are matched by position, so a built-in registered in the middle
// of the module needs its row at the same place here; otherwise each later row is compared with
// its neighbour's entry and the failures run on to the end of the list.
struct SGraphicRow {
    const char* name;
    // Compared for equality with the count stored at registration. The values here run from 0 to
    // 16, the latter for draw_sprite_general, and no graphics name takes a variable number of
    // arguments.
    int32_t argumentCount;
};

// In registration order: display and window, draw state, textures, text,
// sprite and background drawing, tiles, surfaces, skeletons, texture scale.
const SGraphicRow kGraphicRows[] = {
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0}, {"display_get_frequency", 0},
    {"display_get_orientation", 0}, {"display_set_size", 2}, {"display_set_colordepth", 1},
    {"display_set_frequency", 1}, {"display_set_all", 4}, {"display_test_all", 4}, {"display_reset", 2},
    {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0}, {"display_mouse_set", 2}, {"draw_enable_drawevent", 1},
    {"display_get_windows_vertex_buffer_method", 0}, {"display_get_windows_alternate_sync", 0},
    {"display_set_windows_vertex_buffer_method", 1}, {"display_set_windows_alternate_sync", 1},
    {"display_set_ui_visibility", 1}, {"display_set_timing_method", 1}, {"display_get_timing_method", 0},
    {"display_set_sleep_margin", 1}, {"display_get_sleep_margin", 0}, {"window_set_visible", 1},
    {"window_get_visible", 0}, {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0},
    {"window_set_showborder", 1}, {"window_get_showborder", 0}, {"window_set_showicons", 1},
    {"window_get_showicons", 0}, {"window_set_stayontop", 1}, {"window_get_stayontop", 0}, {"window_set_sizeable", 1},
    {"window_get_sizeable", 0}, {"window_set_caption", 1}, {"window_get_caption", 0}, {"window_set_cursor", 1},
    {"window_get_cursor", 0}, {"window_set_color", 1}, {"window_set_colour", 1}, {"window_get_color", 0},
    {"window_get_colour", 0}, {"window_set_min_width", 1}, {"window_set_max_width", 1}, {"window_set_min_height", 1},
    {"window_set_max_height", 1}, {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4},
    {"window_center", 0}, {"window_default", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
    {"window_get_height", 0}, {"window_get_visible_rects", 4}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0},
    {"window_mouse_set", 2}, {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1},
    {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0}, {"window_views_mouse_get_y", 0},
    {"window_views_mouse_set", 2}, {"screen_save", 1}, {"screen_save_part", 5}, {"draw_enable_swf_aa", 1},
    {"draw_set_swf_aa_level", 1}, {"draw_get_swf_aa_level", 0}, {"draw_getpixel", 2}, {"draw_getpixel_ext", 2},
    {"draw_set_color", 1}, {"draw_set_colour", 1}, {"draw_set_alpha", 1}, {"draw_get_color", 0},
    {"draw_get_colour", 0}, {"draw_get_alpha", 0}, {"make_color", 3}, {"make_colour", 3}, {"make_color_rgb", 3},
    {"make_colour_rgb", 3}, {"make_color_hsv", 3}, {"make_colour_hsv", 3}, {"color_get_red", 1},
    {"colour_get_red", 1}, {"color_get_green", 1}, {"colour_get_green", 1}, {"color_get_blue", 1},
    {"colour_get_blue", 1}, {"color_get_hue", 1}, {"colour_get_hue", 1}, {"color_get_saturation", 1},
    {"colour_get_saturation", 1}, {"color_get_value", 1}, {"colour_get_value", 1}, {"merge_color", 3},
    {"merge_colour", 3}, {"draw_set_blend_mode", 1}, {"draw_set_blend_mode_ext", 2},
    {"draw_set_color_write_enable", 4}, {"draw_set_colour_write_enable", 4}, {"draw_set_alpha_test", 1},
    {"draw_set_alpha_test_ref_value", 1}, {"draw_get_alpha_test", 0}, {"draw_get_alpha_test_ref_value", 0},
    {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5},
    {"draw_rectangle", 5}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 7}, {"draw_triangle", 7}, {"draw_circle", 4},
    {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11}, {"draw_path", 4},
    {"draw_point_color", 3}, {"draw_point_colour", 3}, {"draw_line_color", 6}, {"draw_line_colour", 6},
    {"draw_line_width_color", 7}, {"draw_line_width_colour", 7}, {"draw_rectangle_color", 9},
    {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7}, {"draw_roundrect_colour", 7},
    {"draw_roundrect_color_ext", 9}, {"draw_roundrect_colour_ext", 9}, {"draw_triangle_color", 10},
    {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6}, {"draw_ellipse_color", 7},
    {"draw_ellipse_colour", 7}, {"draw_set_circle_precision", 1}, {"draw_primitive_begin", 1},
    {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0}, {"draw_vertex", 2}, {"draw_vertex_color", 4},
    {"draw_vertex_colour", 4}, {"draw_vertex_texture", 4}, {"draw_vertex_texture_color", 6},
    {"draw_vertex_texture_colour", 6}, {"sprite_get_uvs", 2}, {"background_get_uvs", 2}, {"font_get_uvs", 2},
    {"sprite_get_texture", 2}, {"background_get_texture", 1}, {"font_get_texture", 1}, {"texture_exists", 1},
    {"texture_set_interpolation", 1}, {"texture_set_interpolation_ext", 2}, {"texture_set_blending", 1},
    {"texture_set_repeat", 1}, {"texture_set_repeat_ext", 2}, {"texture_get_width", 1}, {"texture_get_height", 1},
    {"texture_preload", 1}, {"texture_set_priority", 2}, {"draw_set_font", 1}, {"draw_set_halign", 1},
    {"draw_set_valign", 1}, {"string_width", 1}, {"string_height", 1}, {"string_width_ext", 3},
    {"string_height_ext", 3}, {"draw_text", 3}, {"draw_text_ext", 5}, {"draw_text_transformed", 6},
    {"draw_text_ext_transformed", 8}, {"draw_text_color", 8}, {"draw_text_colour", 8},
    {"draw_text_transformed_color", 11}, {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10},
    {"draw_text_ext_colour", 10}, {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13},
    {"collision_shape", 9}, {"draw_self", 0}, {"draw_sprite", 4}, {"draw_shape", 12}, {"draw_shape_string", 11},
    {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11}, {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8},
    {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4},
    {"draw_sprite_tiled_ext", 8}, {"draw_background", 3}, {"draw_background_ext", 8},
    {"draw_background_stretched", 5}, {"draw_background_stretched_ext", 7}, {"draw_background_part", 7},
    {"draw_background_part_ext", 11}, {"draw_background_general", 15}, {"draw_background_tiled", 3},
    {"draw_background_tiled_ext", 7}, {"tile_get_x", 1}, {"tile_get_y", 1}, {"tile_get_left", 1}, {"tile_get_top", 1},
    {"tile_get_width", 1}, {"tile_get_height", 1}, {"tile_get_depth", 1}, {"tile_get_visible", 1},
    {"tile_get_xscale", 1}, {"tile_get_yscale", 1}, {"tile_get_blend", 1}, {"tile_get_alpha", 1},
    {"tile_get_background", 1}, {"tile_set_visible", 2}, {"tile_set_background", 2}, {"tile_set_region", 5},
    {"tile_set_position", 3}, {"tile_set_depth", 2}, {"tile_set_scale", 3}, {"tile_set_blend", 2},
    {"tile_set_alpha", 2}, {"tile_get_count", 0}, {"tile_get_id", 1}, {"tile_get_ids", 0},
    {"tile_get_ids_at_depth", 1}, {"tile_add", 8}, {"tile_exists", 1}, {"tile_delete", 1}, {"tile_layer_hide", 1},
    {"tile_layer_show", 1}, {"tile_layer_delete", 1}, {"tile_layer_shift", 3}, {"tile_layer_find", 3},
    {"tile_layer_delete_at", 3}, {"tile_layer_depth", 2}, {"shader_enable_corner_id", 1}, {"surface_create", 2},
    {"surface_create_ext", 3}, {"surface_create_special", 3}, {"surface_resize", 3}, {"surface_free", 1},
    {"surface_exists", 1}, {"surface_get_width", 1}, {"surface_get_height", 1}, {"surface_get_texture", 1},
    {"surface_set_target", 1}, {"surface_set_target_ext", 2}, {"surface_reset_target", 0},
    {"surface_depth_disable", 1}, {"surface_get_depth_disable", 0}, {"draw_surface", 3}, {"draw_surface_ext", 8},
    {"draw_surface_stretched", 5}, {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7},
    {"draw_surface_part_ext", 11}, {"draw_surface_general", 15}, {"draw_surface_tiled", 3},
    {"draw_surface_tiled_ext", 7}, {"surface_save", 2}, {"surface_save_part", 6}, {"surface_getpixel", 3},
    {"surface_getpixel_ext", 3}, {"surface_copy", 4}, {"surface_copy_part", 8}, {"skeleton_animation_set", 1},
    {"skeleton_animation_get", 0}, {"skeleton_animation_mix", 3}, {"skeleton_animation_set_ext", 2},
    {"skeleton_animation_get_ext", 1}, {"skeleton_animation_get_duration", 1}, {"skeleton_animation_get_frames", 1},
    {"skeleton_animation_clear", 1}, {"skeleton_skin_set", 2}, {"skeleton_skin_get", 2},
    {"skeleton_attachment_set", 2}, {"skeleton_attachment_get", 2}, {"skeleton_attachment_create", 8},
    {"skeleton_collision_draw_set", 1}, {"skeleton_bone_data_get", 2}, {"skeleton_bone_data_set", 2},
    {"skeleton_bone_state_get", 2}, {"skeleton_bone_state_set", 2}, {"draw_skeleton", 11}, {"draw_skeleton_time", 11},
    {"draw_skeleton_instance", 11}, {"draw_skeleton_collision", 9}, {"skeleton_animation_list", 2},
    {"skeleton_skin_list", 2}, {"skeleton_slot_data", 2}, {"skeleton_animation_get_frame", 1},
    {"skeleton_animation_set_frame", 2}, {"skeleton_get_minmax", 0}, {"skeleton_get_num_bounds", 0},
    {"skeleton_get_bounds", 1}, {"texture_global_scale", 1}, {"texture_get_uvs", 1},
};

// Names registered for the function of an earlier name.
const std::map<std::string, std::string> kGraphicAliases = {
    {"window_set_colour", "window_set_color"},
    {"window_get_colour", "window_get_color"},
    {"draw_set_colour", "draw_set_color"},
    {"draw_get_colour", "draw_get_color"},
    {"make_colour", "make_color"},
    {"make_color_rgb", "make_color"},
    {"make_colour_rgb", "make_color"},
    {"make_colour_hsv", "make_color_hsv"},
    {"colour_get_red", "color_get_red"},
    {"colour_get_green", "color_get_green"},
    {"colour_get_blue", "color_get_blue"},
    {"colour_get_hue", "color_get_hue"},
    {"colour_get_saturation", "color_get_saturation"},
    {"colour_get_value", "color_get_value"},
    {"merge_colour", "merge_color"},
    {"draw_set_colour_write_enable", "draw_set_color_write_enable"},
    {"draw_point_colour", "draw_point_color"},
    {"draw_line_colour", "draw_line_color"},
    {"draw_line_width_colour", "draw_line_width_color"},
    {"draw_rectangle_colour", "draw_rectangle_color"},
    {"draw_roundrect_colour", "draw_roundrect_color"},
    {"draw_roundrect_colour_ext", "draw_roundrect_color_ext"},
    {"draw_triangle_colour", "draw_triangle_color"},
    {"draw_circle_colour", "draw_circle_color"},
    {"draw_ellipse_colour", "draw_ellipse_color"},
    {"draw_vertex_colour", "draw_vertex_color"},
    {"draw_vertex_texture_colour", "draw_vertex_texture_color"},
    {"draw_text_colour", "draw_text_color"},
    {"draw_text_transformed_colour", "draw_text_transformed_color"},
    {"draw_text_ext_colour", "draw_text_ext_color"},
    {"draw_text_ext_transformed_colour", "draw_text_ext_transformed_color"},
    {"skeleton_animation_get_ext", "skeleton_animation_get"},
};

// Says which data-file format registers a row. kNewer marks seven rows (three for sprite speed,
// two for viewports, two for cameras) and kOlder three (the two object depth names and
// room_set_view). The other 194 are kBoth, which gives 194 + 7 = 201 and 194 + 3 = 197.
enum EFormat { kBoth, kNewer, kOlder };

// Like a graphics row, but with a format. One list serves both formats: the test filters it and
// keeps the order, so a row that belongs to one format still has to stand where that format
// registers it, for example room_set_view just before the two viewport names.
struct SResourceRow {
    const char* name;
    // script_execute is the one row that uses -1, since the number of values passed on to the
    // script is up to the caller.
    int32_t argumentCount;  // -1: any number
    // Rows named in kResourceAliases have to stay kBoth. The expected number of functions
    // subtracts the whole alias map from either format's list, so an alias present in only one
    // format would make the other's total wrong by one.
    EFormat format;
};

// Sprites, backgrounds, sounds, fonts, scripts, paths, timelines, objects,
// rooms and the asset lookup, in registration order.
const SResourceRow kResourceRows[] = {
    {"sprite_name", 1, kBoth}, {"sprite_exists", 1, kBoth}, {"sprite_get_name", 1, kBoth},
    {"sprite_get_number", 1, kBoth}, {"sprite_get_width", 1, kBoth}, {"sprite_get_height", 1, kBoth},
    {"sprite_get_transparent", 1, kBoth}, {"sprite_get_smooth", 1, kBoth}, {"sprite_get_preload", 1, kBoth},
    {"sprite_get_xoffset", 1, kBoth}, {"sprite_get_yoffset", 1, kBoth}, {"sprite_get_bbox_mode", 1, kBoth},
    {"sprite_get_bbox_left", 1, kBoth}, {"sprite_get_bbox_right", 1, kBoth}, {"sprite_get_bbox_top", 1, kBoth},
    {"sprite_get_bbox_bottom", 1, kBoth}, {"sprite_get_precise", 1, kBoth}, {"sprite_collision_mask", 9, kBoth},
    {"sprite_set_cache_size", 2, kBoth}, {"sprite_set_cache_size_ext", 3, kBoth}, {"font_set_cache_size", 2, kBoth},
    {"sprite_get_tpe", 2, kBoth}, {"sprite_set_offset", 3, kBoth}, {"sprite_set_bbox_mode", 2, kBoth},
    {"sprite_set_bbox", 5, kBoth}, {"sprite_set_precise", 2, kBoth}, {"sprite_set_alpha_from_sprite", 2, kBoth},
    {"sprite_add", 6, kBoth}, {"sprite_create_from_screen", 8, kBoth}, {"sprite_add_from_screen", 7, kBoth},
    {"sprite_create_from_surface", 9, kBoth}, {"sprite_add_from_surface", 8, kBoth}, {"sprite_replace", 7, kBoth},
    {"sprite_add_sprite", 1, kBoth}, {"sprite_replace_sprite", 2, kBoth}, {"sprite_save_strip", 2, kBoth},
    {"sprite_delete", 1, kBoth}, {"sprite_duplicate", 1, kBoth}, {"sprite_assign", 2, kBoth},
    {"sprite_merge", 2, kBoth}, {"sprite_save", 3, kBoth}, {"sprite_prefetch", 1, kBoth},
    {"sprite_prefetch_multi", 1, kBoth}, {"sprite_flush", 1, kBoth}, {"sprite_flush_multi", 1, kBoth},
    {"sprite_set_speed", 3, kNewer}, {"sprite_get_speed_type", 1, kNewer}, {"sprite_get_speed", 1, kNewer},
    {"background_name", 1, kBoth}, {"background_exists", 1, kBoth}, {"background_get_name", 1, kBoth},
    {"background_get_width", 1, kBoth}, {"background_get_height", 1, kBoth}, {"background_get_transparent", 1, kBoth},
    {"background_get_smooth", 1, kBoth}, {"background_get_preload", 1, kBoth},
    {"background_set_alpha_from_background", 2, kBoth}, {"background_create_color", 3, kBoth},
    {"background_create_colour", 3, kBoth}, {"background_replace", 4, kBoth},
    {"background_create_from_screen", 6, kBoth}, {"background_create_from_surface", 7, kBoth},
    {"background_create_gradient", 5, kBoth}, {"background_add", 3, kBoth}, {"background_add_background", 1, kBoth},
    {"background_replace_background", 2, kBoth}, {"background_delete", 1, kBoth}, {"background_duplicate", 1, kBoth},
    {"background_assign", 2, kBoth}, {"background_save", 2, kBoth}, {"background_prefetch", 1, kBoth},
    {"background_prefetch_multi", 1, kBoth}, {"background_flush", 1, kBoth}, {"background_flush_multi", 1, kBoth},
    {"sound_name", 1, kBoth}, {"sound_exists", 1, kBoth}, {"sound_get_name", 1, kBoth}, {"sound_get_kind", 1, kBoth},
    {"sound_get_preload", 1, kBoth}, {"sound_discard", 1, kBoth}, {"sound_restore", 1, kBoth},
    {"sound_add", 3, kBoth}, {"sound_replace", 4, kBoth}, {"sound_delete", 1, kBoth}, {"audio_delete", 1, kBoth},
    {"font_name", 1, kBoth}, {"font_exists", 1, kBoth}, {"font_get_name", 1, kBoth}, {"font_get_fontname", 1, kBoth},
    {"font_get_size", 1, kBoth}, {"font_get_bold", 1, kBoth}, {"font_get_italic", 1, kBoth},
    {"font_get_first", 1, kBoth}, {"font_get_last", 1, kBoth}, {"font_add_enable_aa", 1, kBoth},
    {"font_add_get_enable_aa", 0, kBoth}, {"font_add", 6, kBoth}, {"font_add_sprite", 4, kBoth},
    {"font_add_sprite_ext", 4, kBoth}, {"font_replace_sprite", 5, kBoth}, {"font_replace_sprite_ext", 5, kBoth},
    {"font_delete", 1, kBoth}, {"font_set_dynamic_texture_size", 1, kBoth},
    {"font_get_dynamic_texture_size", 0, kBoth}, {"script_exists", 1, kBoth}, {"script_get_name", 1, kBoth},
    {"script_get_text", 1, kBoth}, {"script_execute", -1, kBoth}, {"path_name", 1, kBoth}, {"path_exists", 1, kBoth},
    {"path_get_name", 1, kBoth}, {"path_get_length", 1, kBoth}, {"path_get_time", 2, kBoth},
    {"path_get_kind", 1, kBoth}, {"path_get_closed", 1, kBoth}, {"path_get_precision", 1, kBoth},
    {"path_get_number", 1, kBoth}, {"path_get_point_x", 2, kBoth}, {"path_get_point_y", 2, kBoth},
    {"path_get_point_speed", 2, kBoth}, {"path_get_x", 2, kBoth}, {"path_get_y", 2, kBoth},
    {"path_get_speed", 2, kBoth}, {"path_set_kind", 2, kBoth}, {"path_set_closed", 2, kBoth},
    {"path_set_precision", 2, kBoth}, {"path_add", 0, kBoth}, {"path_duplicate", 1, kBoth}, {"path_assign", 2, kBoth},
    {"path_append", 2, kBoth}, {"path_delete", 1, kBoth}, {"path_add_point", 4, kBoth},
    {"path_insert_point", 5, kBoth}, {"path_change_point", 5, kBoth}, {"path_delete_point", 2, kBoth},
    {"path_clear_points", 1, kBoth}, {"path_reverse", 1, kBoth}, {"path_mirror", 1, kBoth}, {"path_flip", 1, kBoth},
    {"path_rotate", 2, kBoth}, {"path_rescale", 3, kBoth}, {"path_shift", 3, kBoth}, {"timeline_name", 1, kBoth},
    {"timeline_exists", 1, kBoth}, {"timeline_get_name", 1, kBoth}, {"timeline_add", 0, kBoth},
    {"timeline_delete", 1, kBoth}, {"timeline_moment_clear", 2, kBoth}, {"timeline_clear", 1, kBoth},
    {"timeline_moment_add", 3, kBoth}, {"timeline_moment_add_script", 3, kBoth}, {"timeline_size", 1, kBoth},
    {"timeline_max_moment", 1, kBoth}, {"object_name", 1, kBoth}, {"object_exists", 1, kBoth},
    {"object_get_name", 1, kBoth}, {"object_get_sprite", 1, kBoth}, {"object_get_solid", 1, kBoth},
    {"object_get_visible", 1, kBoth}, {"object_get_depth", 1, kOlder}, {"object_set_depth", 2, kOlder},
    {"object_get_persistent", 1, kBoth}, {"object_get_mask", 1, kBoth}, {"object_get_parent", 1, kBoth},
    {"object_get_physics", 1, kBoth}, {"object_is_ancestor", 2, kBoth}, {"object_set_sprite", 2, kBoth},
    {"object_set_solid", 2, kBoth}, {"object_set_visible", 2, kBoth}, {"object_set_persistent", 2, kBoth},
    {"object_set_mask", 2, kBoth}, {"object_set_parent", 2, kBoth}, {"object_set_collisions", 2, kBoth},
    {"object_add", 0, kBoth}, {"object_delete", 1, kBoth}, {"object_event_clear", 3, kBoth},
    {"object_event_add", 4, kBoth}, {"room_name", 1, kBoth}, {"room_exists", 1, kBoth}, {"room_get_name", 1, kBoth},
    {"room_set_width", 2, kBoth}, {"room_set_height", 2, kBoth}, {"room_set_caption", 2, kBoth},
    {"room_set_persistent", 2, kBoth}, {"room_set_code", 2, kBoth}, {"room_set_background_color", 3, kBoth},
    {"room_set_background_colour", 3, kBoth}, {"room_set_background", 12, kBoth}, {"room_set_view", 16, kOlder},
    {"room_set_viewport", 7, kNewer}, {"room_get_viewport", 2, kNewer}, {"room_set_view_enabled", 2, kBoth},
    {"room_add", 0, kBoth}, {"room_duplicate", 1, kBoth}, {"room_assign", 2, kBoth}, {"room_instance_add", 4, kBoth},
    {"room_instance_clear", 1, kBoth}, {"room_tile_add", 9, kBoth}, {"room_tile_add_ext", 12, kBoth},
    {"room_tile_clear", 1, kBoth}, {"room_get_camera", 2, kNewer}, {"room_set_camera", 3, kNewer},
    {"asset_get_index", 1, kBoth}, {"asset_get_type", 1, kBoth},
};

// The names of one behaviour, and the stubs that share theirs: settings
// without effect, and the sprite and background copies this platform does
// not support.
const std::map<std::string, std::string> kResourceAliases = {
    {"sprite_get_name", "sprite_name"},
    {"background_get_name", "background_name"},
    {"sound_get_name", "sound_name"},
    {"font_get_name", "font_name"},
    {"path_get_name", "path_name"},
    {"timeline_get_name", "timeline_name"},
    {"object_get_name", "object_name"},
    {"room_get_name", "room_name"},
    {"background_create_colour", "background_create_color"},
    {"room_set_background_colour", "room_set_background_color"},
    {"audio_delete", "sound_delete"},
    {"sprite_set_cache_size_ext", "sprite_set_cache_size"},
    {"font_set_cache_size", "sprite_set_cache_size"},
    {"sprite_get_tpe", "sprite_set_cache_size"},
    {"sprite_replace_sprite", "sprite_add_sprite"},
    {"background_add_background", "sprite_add_sprite"},
    {"background_replace_background", "sprite_add_sprite"},
};

// A copy of one registered built-in, taken so that the checks work on plain values instead of the
// live table.
struct SEntry {
    // A string and not a pointer, so that comparing it with a row's name compares the text, and so
    // that it can serve as a key in the maps of CheckShared.
    std::string name;
    int32_t argumentCount;
    // Used only for its identity: two names are the same built-in when these values are equal. The
    // tests do not call it.
    TBuiltinFunction function;
};

// Reads the global table from the first entry to the last one in use, so the result is in
// registration order, which the row by row comparisons depend on. It has to be called after the
// module's registration function and while that table is still in place.
std::vector<SEntry> Entries()
{
    std::vector<SEntry> entries;
    // Only the first count entries are filled by registration; anything beyond them is not part of
    // the list.
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        entries.push_back({entry.name, entry.argumentCount, entry.function});
    }
    return entries;
}

// Every alias shares its first name's function. With `distinct`, every
// other name has one of its own. Answers the number of names that are no
// alias: the functions of the list.
size_t CheckShared(const std::vector<SEntry>& entries, const std::map<std::string, std::string>& aliases,
                   bool distinct)
{
    // Filled in a pass of its own before any check, so an alias can be compared with its first
    // name wherever the two stand in the list.
    std::map<std::string, TBuiltinFunction> byName;
    for (const SEntry& entry : entries) byName[entry.name] = entry.function;
    // Remembers the first name seen for each function, so that a clash can be reported with both
    // names.
    std::map<TBuiltinFunction, std::string> owner;
    size_t functions = 0;
    for (const SEntry& entry : entries) {
        const auto alias = aliases.find(entry.name);
        if (alias != aliases.end()) {
            // If the first name is not registered, the lookup creates an empty function, which
            // differs from the alias's own, so a misspelt or dropped name shows up as a failure
            // here. EXPECT is used because the loop is to go on, and because an ASSERT cannot
            // stand in a function that returns a value.
            EXPECT_EQ(entry.function, byName[alias->second]) << entry.name << " shares " << alias->second;
            // Aliases leave before the ownership check, where sharing a function would count as a
            // clash, and before the counter, which is meant for first names only.
            continue;
        }
        // emplace does not overwrite: when the function already has an owner, fresh is false and
        // at points to the earlier entry, whose name goes into the message.
        const auto [at, fresh] = owner.emplace(entry.function, entry.name);
        if (distinct) {
            EXPECT_TRUE(fresh) << entry.name << " has the function of " << at->second;
        }
        // Counts names rather than different functions, so with distinct off two first names that
        // share a body still count as two. An alias left out of the map is counted here as well,
        // which moves the total: 306 entries with 31 recognised aliases would give 275 instead of
        // 274.
        ++functions;
    }
    return functions;
}

TEST(GraphicRegistration, TheNamesInOrderWithTheirCountsAndSharedFunctions)
{
    // The scope stands before the registration because the checks below take the whole table as
    // the module's list; a built-in registered by anything else would upset both the size and the
    // positions.
    CBuiltinTableScope table;
    InitGraphicFunctions();
    const std::vector<SEntry> entries = Entries();
    // An ASSERT, because the loop below uses the entry's index to read kGraphicRows, and more
    // entries than rows would take it past the end of the array. Adding a graphics built-in means
    // changing this number, the rows and the total of functions together.
    ASSERT_EQ(entries.size(), 306u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, kGraphicRows[i].name) << "entry " << i;
        EXPECT_EQ(entries[i].argumentCount, kGraphicRows[i].argumentCount) << entries[i].name;
    }
    // Built-ins that do nothing on this platform may share one body, so
    // only the aliases are checked here.
    EXPECT_EQ(CheckShared(entries, kGraphicAliases, false), 274u);
}

// The same list whatever the format: the graphics names do not depend on it.
TEST(GraphicRegistration, BothFormatsRegisterTheSameNames)
{
    // Indexed by the format flag itself: false converts to 0 for the older format and true to 1
    // for the newer.
    std::vector<std::string> names[2];
    for (bool newer : {false, true}) {
        // Declared inside the loop so that each format has a scope of its own. Entries() copies
        // the complete table, and names left from the first pass would otherwise end up in the
        // second list.
        CBuiltinTableScope table;
        // The switch is set before the registration runs, since that is the moment at which a
        // module could choose its names by format, as the resource module does.
        Run_NewFormat = newer;
        InitGraphicFunctions();
        for (const SEntry& entry : Entries()) names[newer].push_back(entry.name);
    }
    // This test has no fixture to restore the global, so it is done by hand, straight after the
    // loop. Nothing before it leaves the test early, as an ASSERT would.
    Run_NewFormat = false;
    EXPECT_EQ(names[0], names[1]);
}

// The parameter is the format: true for the newer one. The fixture exists for its clean-up, as the
// table scope is created in the test body.
class ResourceRegistration : public testing::TestWithParam<bool> {
protected:
    // Runs even when an ASSERT ends the test body early, which a reset on the body's last line
    // would not. Without it the newer format would stay switched on for later tests in the same
    // process.
    void TearDown() override { Run_NewFormat = false; }
};

TEST_P(ResourceRegistration, TheFormatsNamesInOrderWithTheirCountsAndSharedFunctions)
{
    const bool newer = GetParam();
    CBuiltinTableScope table;
    // Has to come before InitResourceFunctions, which decides by this switch which names to
    // register. Set afterwards, it would leave the table with the list of the previous setting.
    Run_NewFormat = newer;
    InitResourceFunctions();
    std::vector<SResourceRow> expected;
    // For a row of one format the test reduces to two flags being equal. With newer false, a
    // kOlder row gives false == false and is kept, while a kNewer row gives true == false and is
    // dropped; with newer true it is the other way round.
    for (const SResourceRow& row : kResourceRows)
        if (row.format == kBoth || (row.format == kNewer) == newer) expected.push_back(row);
    // Checks the transcribed rows before the module is looked at, so a row lost or given the wrong
    // format in this file is told apart from a change in what the module registers.
    ASSERT_EQ(expected.size(), newer ? 201u : 197u);
    const std::vector<SEntry> entries = Entries();
    // The loop reads expected by the entry's index, so the two lists must have equal length before
    // it starts.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name) << "entry " << i;
        EXPECT_EQ(entries[i].argumentCount, expected[i].argumentCount) << entries[i].name;
    }
    // With 17 aliases, 201 - 17 = 184 functions are expected for the newer format and 197 - 17 =
    // 180 for the older. Here distinct is on: a name outside the alias map that shares a function
    // with another is an error, so a new stub that reuses an existing body has to be entered in
    // the map.
    EXPECT_EQ(CheckShared(entries, kResourceAliases, true), expected.size() - kResourceAliases.size());
}

// Runs the test once per format. The lambda replaces the default numeric suffix, so a failure
// names the format as Older or Newer.
INSTANTIATE_TEST_SUITE_P(Formats, ResourceRegistration, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Newer" : "Older"; });

}  // namespace
