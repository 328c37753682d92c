#include "game/GameLink.h"

#include <iterator>

#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Script/Script_Main.h"
#include "game/GameUnitFunctions.h"
#include "game/GameUnits.h"

SStackTraceFrame* Game_StackTraceHead = nullptr;

namespace {

// ============================================================ references

// The game's variables by slot: 0-46 global, 47-149 instance.
const char* const kVariableNames[] = {
    "award", "blocks_d", "boss_pown", "combo", "current_file", "current_level", "dont_move", "gamepad_devices",
    "gj_gameid", "gj_handletypemap", "gj_infomap", "gj_privatekey", "gj_temptoken", "gj_tempuser", "gj_token",
    "gj_user", "gp", "gp_axislh_2", "gp_axislv_2", "gp_axisrh_2", "gp_axisrv_2", "gp_face1_2", "gp_face2_2",
    "gp_face3_2", "gp_face4_2", "gp_padd_2", "gp_padl_2", "gp_padr_2", "gp_padu_2", "gp_select_2", "gp_start_2",
    "has_SAF", "hi_score", "hi_score_2", "is_spanish", "large_t", "level_complete", "magic_t", "miles", "moving_t",
    "music", "old_selection", "rage", "rhino_hit", "ships_d", "sounds", "story_mode",
    // 47: the instance variables
    "activated", "vorle_hit", "attack", "dlgImport", "file_encoded2", "fire_speed", "gp_menu", "gp_ready",
    "gp_shoulderrb_2", "hit_box_scale", "hmtl_export_success", "hp", "jolt", "js_down", "js_down_reset", "js_up",
    "js_up_reset", "keyboard_was_connected", "keyMode", "level_clear", "new_score", "number", "old_gamepad_count",
    "old_height", "old_width", "pause", "pe_rain", "ps_rain", "pt_rain", "pt_splat", "result", "shake",
    // 79: the texts of the current language
    "str_bomb", "str_boss", "str_cant_load_file", "str_castle", "str_city", "str_clear", "str_combo",
    "str_complete", "str_credits", "str_english", "str_export", "str_export_file_name", "str_fx", "str_game_over",
    "str_go_back", "str_highscore", "str_import", "str_island", "str_lang", "str_menu", "str_miles", "str_moon",
    "str_music", "str_no_SAF", "str_not_valid", "str_paused", "str_power_ups", "str_quit", "str_rage",
    "str_rapid_fire", "str_resume", "str_robots", "str_score", "str_shot_gun", "str_spanish", "str_stats",
    "str_story", "str_story_highscore", "str_story_levels", "str_survival", "str_survival_highscore", "str_title",
    "str_to_import", "str_trophies", "str_trophy_1", "str_trophy_10", "str_trophy_11", "str_trophy_12",
    "str_trophy_2", "str_trophy_3", "str_trophy_4", "str_trophy_5", "str_trophy_6", "str_trophy_7", "str_trophy_8",
    "str_trophy_9", "str_use_rage", "strAllInputs", "strAudio", "strHelp", "strHelpTitle", "string_credits",
    "strKeys", "strMouse", "strMouseOrKeys", "strMusicAudio", "strTouch", "strTouchOrKeys", "strTouchOrMouse",
    // 148
    "trophy", "use_rage",
};
static_assert(std::size(kVariableNames) == kGameVariableCount, "one name per game variable");

const char* const kBuiltinVariableNames[] = {
    "os_type", "async_load", "score", "room", "room_width", "room_height", "application_surface",
    "browser_width", "browser_height", "alarm", "x", "y", "depth", "direction", "speed", "hspeed", "vspeed",
    "image_angle", "image_speed", "image_index", "image_xscale", "image_yscale", "image_alpha", "sprite_index",
    "sprite_width", "sprite_height", "visible", "id", "mouse_x", "mouse_y", "view_xview", "view_yview",
    "background_alpha", "background_hspeed",
};
static_assert(std::size(kBuiltinVariableNames) == kGameBuiltinVariableCount, "one name per built-in variable");

// Grouped by the module that provides them.
const char* const kBuiltinFunctionNames[] = {
    // rooms and instances
    "instance_activate_object", "instance_activate_all", "instance_deactivate_all", "room_goto", "room_restart",
    "path_start",
    // rendering back end
    "shader_is_compiled", "d3d_set_shading", "d3d_set_lighting", "d3d_set_depth", "d3d_set_hidden",
    "d3d_set_perspective", "d3d_set_zwriteenable",
    // graphics and particles
    "window_get_width", "window_get_height", "window_set_size", "window_set_position", "window_set_cursor",
    "surface_resize", "texture_set_repeat", "draw_set_alpha_test", "draw_set_alpha_test_ref_value",
    "draw_set_colour", "draw_set_colour_write_enable", "draw_text", "draw_text_ext", "draw_healthbar",
    "draw_roundrect", "draw_background", "part_system_create", "part_system_position", "part_system_update",
    "part_system_automatic_draw", "part_system_drawit", "part_system_destroy", "part_type_create",
    "part_type_sprite", "part_type_speed", "part_type_direction", "part_type_life", "part_type_orientation",
    "part_type_death", "part_type_destroy", "part_emitter_create", "part_emitter_region", "part_emitter_stream",
    "part_emitter_destroy_all",
    // input
    "gamepad_axis_value", "gamepad_axis_count", "gamepad_button_check", "gamepad_button_check_pressed",
    "gamepad_button_check_released", "gamepad_button_count", "gamepad_get_description",
    "gamepad_get_device_count", "gamepad_is_supported", "gamepad_is_connected", "gamepad_set_button_threshold",
    "keyboard_check_pressed", "keyboard_check_released", "device_mouse_dbclick_enable", "show_message_async",
    "show_question_async",
    // audio
    "audio_play_sound", "audio_is_playing", "audio_sound_gain", "audio_stop_sound", "audio_pause_sound",
    "audio_resume_sound", "audio_is_paused", "audio_master_gain", "audio_pause_all", "audio_resume_all",
    "audio_stop_all",
    // data structures, buffers and files
    "ds_map_create", "ds_map_find_value", "ds_map_delete", "ds_map_exists", "ds_map_clear", "http_get",
    "parameter_count", "parameter_string", "ini_open_from_string", "ini_write_string", "ini_close", "file_exists",
    "file_text_open_read", "file_text_open_write", "file_text_readln", "file_text_write_string", "file_text_eof",
    "file_text_close", "filename_path",
    // script standard library
    "string", "string_copy", "string_delete", "string_replace_all", "string_pos", "string_length", "string_count",
    "string_upper", "round", "clamp", "ceil", "randomize", "action_wrap", "win8_device_touchscreen_available",
    // networking and services
    "extension_stubfunc_real", "extension_stubfunc_string", "md5_string_utf8", "base64_encode", "base64_decode",
    "application_surface_is_enabled", "application_surface_enable", "application_surface_draw_enable",
    "display_set_gui_size", "lcl_release_mode", "os_is_paused", "device_mouse_x", "device_mouse_y",
    "device_mouse_check_button", "device_mouse_check_button_pressed", "device_mouse_check_button_released",
};
static_assert(std::size(kBuiltinFunctionNames) == kGameBuiltinFunctionCount, "one name per built-in function");

constexpr int32_t kVariableReferenceCount = kGameVariableCount + kGameBuiltinVariableCount;

SCompiledReference VariableReferences[kVariableReferenceCount];
SCompiledReference FunctionReferences[kGameBuiltinFunctionCount];
// Each list ends with a null pointer.
SCompiledReference* VariableList[kVariableReferenceCount + 1];
SCompiledReference* FunctionList[kGameBuiltinFunctionCount + 1];

// Unbound: a game variable's id is its slot, a built-in variable's -1 (the
// runner looks it up by name), a built-in function's 0.
void ResetReferences()
{
    for (int32_t i = 0; i < kVariableReferenceCount; ++i) {
        VariableReferences[i] = i < kGameVariableCount
                                    ? SCompiledReference{kVariableNames[i], i}
                                    : SCompiledReference{kBuiltinVariableNames[i - kGameVariableCount], -1};
        VariableList[i] = &VariableReferences[i];
    }
    VariableList[kVariableReferenceCount] = nullptr;
    for (int32_t i = 0; i < kGameBuiltinFunctionCount; ++i) {
        FunctionReferences[i] = {kBuiltinFunctionNames[i], 0};
        FunctionList[i] = &FunctionReferences[i];
    }
    FunctionList[kGameBuiltinFunctionCount] = nullptr;
}

// ======================================================== function table

// The table keeps scripts as its plain entry type; the script call casts
// them back to the five-argument form.
TCompiledCodeFunction ScriptEntry(TCompiledScriptFunction function)
{
    return reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(function));
}

#define GAME_SCRIPT(script) ScriptEntry(GAME_SCRIPT_FUNCTION(script)),
#define GAME_EVENT(object, index, Event, subtype) GAME_EVENT_FUNCTION(object, Event, subtype),
#define GAME_ROOM(room, index) GAME_ROOM_FUNCTION(room),
#define GAME_INSTANCE(room, index, number) GAME_INSTANCE_FUNCTION(room, number),
const TCompiledCodeFunction kUnitFunctions[] = {
#include "game/GameUnitRows.h"
};
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM
#undef GAME_INSTANCE
static_assert(std::size(kUnitFunctions) == kGameUnitCount, "one function per unit");

SCompiledFunction FunctionTable[kGameUnitCount];

} // namespace

void CompiledCode_FillLink(SCompiledCodeLink* link)
{
    if (link == nullptr) return;
    ResetReferences();
    // The names come from the unit table, so code entry i and function i
    // always name the same unit.
    for (int32_t i = 0; i < kGameUnitCount; ++i) FunctionTable[i] = {kGameUnits[i].name, kUnitFunctions[i]};
    // The data file is read from disk: no image is compiled in.
    *link = SCompiledCodeLink{nullptr,           0,           kGameVariableCount, kGameVariableCount,
                              kGameUnitCount,    VariableList, FunctionList,      FunctionTable,
                              &Game_StackTraceHead};
}
