// The names the game's units refer to, each list written once, in the
// order of the link record's reference records:
//   GAME_VARIABLES           the game's 150 variables, by slot (0-46 live
//                            on the global object, 47-149 on an instance);
//   GAME_BUILTIN_VARIABLES   the 34 built-in variables the units read and
//                            write;
//   GAME_BUILTIN_FUNCTIONS   the 123 built-in functions the units call,
//                            grouped by the module that provides them.
// Each list takes a macro X(name); the enums below number the names, and
// the link record (GameLink.cpp) spells them.
#pragma once

#include <cstdint>

// Keeps the numbering the game code uses for variables and functions in step with the name table
// the link record builds, because both expand the same lists. A unit picks an enumerator such as
// EGameVar::miles and hands it to an accessor, so it never spells a name itself. Position is the
// only source of a number: award is 0, miles 38, story_mode 46, activated 47, str_bomb 79,
// use_rage 149. Inserting, removing or moving an entry renumbers everything after it, so the order
// must keep matching the reference records. A slot below 47 goes with Game_Global, a higher one
// with Game_Self.
#define GAME_VARIABLES(X)                                                                                        \
    X(award) X(blocks_d) X(boss_pown) X(combo) X(current_file) X(current_level) X(dont_move) X(gamepad_devices)  \
    X(gj_gameid) X(gj_handletypemap) X(gj_infomap) X(gj_privatekey) X(gj_temptoken) X(gj_tempuser) X(gj_token)   \
    X(gj_user) X(gp) X(gp_axislh_2) X(gp_axislv_2) X(gp_axisrh_2) X(gp_axisrv_2) X(gp_face1_2) X(gp_face2_2)     \
    X(gp_face3_2) X(gp_face4_2) X(gp_padd_2) X(gp_padl_2) X(gp_padr_2) X(gp_padu_2) X(gp_select_2) X(gp_start_2) \
    X(has_SAF) X(hi_score) X(hi_score_2) X(is_spanish) X(large_t) X(level_complete) X(magic_t) X(miles)          \
    X(moving_t) X(music) X(old_selection) X(rage) X(rhino_hit) X(ships_d) X(sounds) X(story_mode)                \
    /* 47: the instance variables */                                                                           \
    X(activated) X(vorle_hit) X(attack) X(dlgImport) X(file_encoded2) X(fire_speed) X(gp_menu) X(gp_ready)      \
    X(gp_shoulderrb_2) X(hit_box_scale) X(hmtl_export_success) X(hp) X(jolt) X(js_down) X(js_down_reset)         \
    X(js_up) X(js_up_reset) X(keyboard_was_connected) X(keyMode) X(level_clear) X(new_score) X(number)           \
    X(old_gamepad_count) X(old_height) X(old_width) X(pause) X(pe_rain) X(ps_rain) X(pt_rain) X(pt_splat)        \
    X(result) X(shake)                                                                                           \
    /* 79: the texts of the current language */                                                                \
    X(str_bomb) X(str_boss) X(str_cant_load_file) X(str_castle) X(str_city) X(str_clear) X(str_combo)            \
    X(str_complete) X(str_credits) X(str_english) X(str_export) X(str_export_file_name) X(str_fx)                \
    X(str_game_over) X(str_go_back) X(str_highscore) X(str_import) X(str_island) X(str_lang) X(str_menu)         \
    X(str_miles) X(str_moon) X(str_music) X(str_no_SAF) X(str_not_valid) X(str_paused) X(str_power_ups)          \
    X(str_quit) X(str_rage) X(str_rapid_fire) X(str_resume) X(str_robots) X(str_score) X(str_shot_gun)           \
    X(str_spanish) X(str_stats) X(str_story) X(str_story_highscore) X(str_story_levels) X(str_survival)          \
    X(str_survival_highscore) X(str_title) X(str_to_import) X(str_trophies) X(str_trophy_1) X(str_trophy_10)     \
    X(str_trophy_11) X(str_trophy_12) X(str_trophy_2) X(str_trophy_3) X(str_trophy_4) X(str_trophy_5)            \
    X(str_trophy_6) X(str_trophy_7) X(str_trophy_8) X(str_trophy_9) X(str_use_rage) X(strAllInputs) X(strAudio)  \
    X(strHelp) X(strHelpTitle) X(string_credits) X(strKeys) X(strMouse) X(strMouseOrKeys) X(strMusicAudio)       \
    X(strTouch) X(strTouchOrKeys) X(strTouchOrMouse)                                                             \
    /* 148 */                                                                                                  \
    X(trophy) X(use_rage)

// These names have an index space of their own, again starting at 0: os_type is 0, score 2, alarm
// 9, y 11 and background_hspeed 33. The same number means something else in the other two lists,
// so an index is meaningful only together with its list. Units reach these entries through calls
// such as Game_Builtin and Game_SetBuiltin, not through the slot accessors. Some entries are
// arrays and need an element index as well: the rhino's catch delay is written to alarm with index
// 0, which is the alarm that its Alarm_0 event answers.
#define GAME_BUILTIN_VARIABLES(X)                                                                                \
    X(os_type) X(async_load) X(score) X(room) X(room_width) X(room_height) X(application_surface)               \
    X(browser_width) X(browser_height) X(alarm) X(x) X(y) X(depth) X(direction) X(speed) X(hspeed) X(vspeed)     \
    X(image_angle) X(image_speed) X(image_index) X(image_xscale) X(image_yscale) X(image_alpha) X(sprite_index)  \
    X(sprite_width) X(sprite_height) X(visible) X(id) X(mouse_x) X(mouse_y) X(view_xview) X(view_yview)          \
    X(background_alpha) X(background_hspeed)

// The groups follow one another without gaps, so their sizes decide the indices: the six room and
// instance functions take 0 to 5, the seven rendering ones 6 to 12, graphics and particles 13 to
// 46, input 47 to 62, audio 63 to 73, and the last entry is 122. A function added to an early
// group therefore shifts every later group. Notes between the entries have to be block comments,
// since the backslashes join the whole list into one logical line and a line comment would swallow
// the remaining entries. Each line but the last must end in its backslash, with nothing after it.
#define GAME_BUILTIN_FUNCTIONS(X)                                                                                \
    /* rooms and instances */                                                                                  \
    X(instance_activate_object) X(instance_activate_all) X(instance_deactivate_all) X(room_goto) X(room_restart) \
    X(path_start)                                                                                                \
    /* rendering back end */                                                                                   \
    X(shader_is_compiled) X(d3d_set_shading) X(d3d_set_lighting) X(d3d_set_depth) X(d3d_set_hidden)             \
    X(d3d_set_perspective) X(d3d_set_zwriteenable)                                                               \
    /* graphics and particles */                                                                               \
    X(window_get_width) X(window_get_height) X(window_set_size) X(window_set_position) X(window_set_cursor)      \
    X(surface_resize) X(texture_set_repeat) X(draw_set_alpha_test) X(draw_set_alpha_test_ref_value)              \
    X(draw_set_colour) X(draw_set_colour_write_enable) X(draw_text) X(draw_text_ext) X(draw_healthbar)           \
    X(draw_roundrect) X(draw_background) X(part_system_create) X(part_system_position) X(part_system_update)      \
    X(part_system_automatic_draw) X(part_system_drawit) X(part_system_destroy) X(part_type_create)               \
    X(part_type_sprite) X(part_type_speed) X(part_type_direction) X(part_type_life) X(part_type_orientation)     \
    X(part_type_death) X(part_type_destroy) X(part_emitter_create) X(part_emitter_region)                        \
    X(part_emitter_stream) X(part_emitter_destroy_all)                                                           \
    /* input */                                                                                                \
    X(gamepad_axis_value) X(gamepad_axis_count) X(gamepad_button_check) X(gamepad_button_check_pressed)          \
    X(gamepad_button_check_released) X(gamepad_button_count) X(gamepad_get_description)                          \
    X(gamepad_get_device_count) X(gamepad_is_supported) X(gamepad_is_connected) X(gamepad_set_button_threshold)  \
    X(keyboard_check_pressed) X(keyboard_check_released) X(device_mouse_dbclick_enable) X(show_message_async)    \
    X(show_question_async)                                                                                       \
    /* audio */                                                                                                \
    X(audio_play_sound) X(audio_is_playing) X(audio_sound_gain) X(audio_stop_sound) X(audio_pause_sound)         \
    X(audio_resume_sound) X(audio_is_paused) X(audio_master_gain) X(audio_pause_all) X(audio_resume_all)         \
    X(audio_stop_all)                                                                                            \
    /* data structures, buffers and files */                                                                   \
    X(ds_map_create) X(ds_map_find_value) X(ds_map_delete) X(ds_map_exists) X(ds_map_clear) X(http_get)          \
    X(parameter_count) X(parameter_string) X(ini_open_from_string) X(ini_write_string) X(ini_close)              \
    X(file_exists) X(file_text_open_read) X(file_text_open_write) X(file_text_readln) X(file_text_write_string)  \
    X(file_text_eof) X(file_text_close) X(filename_path)                                                         \
    /* script standard library */                                                                              \
    X(string) X(string_copy) X(string_delete) X(string_replace_all) X(string_pos) X(string_length)               \
    X(string_count) X(string_upper) X(round) X(clamp) X(ceil) X(randomize) X(action_wrap)                        \
    X(win8_device_touchscreen_available)                                                                         \
    /* networking and services */                                                                              \
    X(extension_stubfunc_real) X(extension_stubfunc_string) X(md5_string_utf8) X(base64_encode)                 \
    X(base64_decode) X(application_surface_is_enabled) X(application_surface_enable)                             \
    X(application_surface_draw_enable) X(display_set_gui_size) X(lcl_release_mode) X(os_is_paused)              \
    X(device_mouse_x) X(device_mouse_y) X(device_mouse_check_button) X(device_mouse_check_button_pressed)        \
    X(device_mouse_check_button_released)

// Turns each list entry into one enumerator followed by a comma; the comma left after the last one
// is legal in an enum. No entry has an initializer, so values count up from 0 in list order, and a
// name repeated within one list would fail to compile. The enums are scoped because entries such
// as round, string, x and y would otherwise land in the global namespace, where round could
// collide with the C library function. Scoping also stops a variable from being passed where a
// function is expected, and makes conversion to int32_t explicit. The helper is undefined after
// the enums, while the lists stay defined for other expansions.
#define GAME_REFERENCE_ENUMERATOR(name) name,

// A game variable's slot.
enum class EGameVar : int32_t { GAME_VARIABLES(GAME_REFERENCE_ENUMERATOR) };
// A built-in variable's record.
enum class EGameBuiltinVar : int32_t { GAME_BUILTIN_VARIABLES(GAME_REFERENCE_ENUMERATOR) };
// A built-in function's record.
enum class EGameFunction : int32_t { GAME_BUILTIN_FUNCTIONS(GAME_REFERENCE_ENUMERATOR) };

#undef GAME_REFERENCE_ENUMERATOR

// Slots below this one are global variables.
constexpr int32_t kGameFirstInstanceVariable = 47;
