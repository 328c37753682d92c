/*
 * Builds and searches a growing table of name and value pairs. Code_Constant_Init fills it from
 * two static lists and then from the added providers; Code_Constant_Prepare appends the names
 * listed in Options, and both end in Code_Constant_Add. Lookups share one backward scan:
 * Code_Constant_Find reads the table alone and ignores letter case, while
 * Code_Constant_ResolveName asks the asset registry first and compares exactly. Code_Constant_Free
 * empties the table but keeps the provider list, so a later Code_Constant_Init enters the same
 * groups again.
 */
#include "Code/Code_Constant.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Code/Code_Assets.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Support/RunSwitches.h"

SConstantTable BuiltinConstantTable = {0, nullptr, nullptr, 0};

namespace {

// Capacity runs 64, 128, 256 and so on: the 65th entry is the first to move the arrays. Held in 64
// bits so that doubling cannot overflow before it is checked.
constexpr uint64_t kConstantTableFirstCapacity = 64;

} // namespace

// ================================================================ entries ===

bool Code_Constant_Add(const char* name, const ScriptValue* value)
{
    SConstantTable& table = BuiltinConstantTable;
    // Also true for the empty table, where count and capacity are both 0, so the first entry
    // allocates through the same path as later growth.
    if (table.count == table.capacity) {
        const uint64_t capacity = table.capacity > 0 ? uint64_t(table.capacity) * 2 : kConstantTableFirstCapacity;
        // Capacities are 64 times a power of two, so the largest one accepted is 1073741824;
        // doubling that gives 2147483648, one more than the int32_t fields can hold.
        if (capacity > uint64_t(INT32_MAX)) return false;
        void* names = MemoryManager_Realloc(table.names, capacity * sizeof(char*), __FILE__, __LINE__);
        if (names == nullptr) return false;
        // Stored before the values are grown, because the names may have moved and the old pointer
        // must not be used again. If the second allocation then fails, capacity still has its old
        // value, which both arrays satisfy.
        table.names = static_cast<char**>(names);
        void* values = MemoryManager_Realloc(table.values, capacity * sizeof(ScriptValue), __FILE__, __LINE__);
        if (values == nullptr) return false;
        table.values = static_cast<ScriptValue*>(values);
        // Raised only once both arrays have the new size, since the one number describes the two
        // of them.
        table.capacity = int32_t(capacity);
    }
    char* copy = String_Duplicate(name);
    // A null copy counts as a failure just when there was a name to copy. An entry whose stored
    // name is null stays in the table, and FindLatest passes over it.
    if (copy == nullptr && name != nullptr) return false;
    table.names[table.count] = copy;
    // The grown space is zero: no value lives there yet.
    table.values[table.count].CopyConstruct(*value);
    // Counted last: until here the new slot lies outside the range that lookups and
    // Code_Constant_Free walk, so an early return leaves no half-made entry in view.
    ++table.count;
    return true;
}

bool Code_Constant_AddReal(const char* name, double value)
{
    // A local is enough, because Code_Constant_Add copy-constructs its own value before it
    // returns.
    ScriptValue real = ScriptValue::FromReal(value);
    return Code_Constant_Add(name, &real);
}

bool Code_Constant_AddString(const char* name, const char* text)
{
    ScriptValue string;
    ScriptValue_CreateString(&string, text);
    return Code_Constant_Add(name, &string);
}

// Releases what the entries own before the arrays that hold them. Any pointer obtained from
// Code_Constant_Find is dangling afterwards.
void Code_Constant_Free()
{
    SConstantTable& table = BuiltinConstantTable;
    for (int32_t i = 0; i < table.count; ++i) {
        MemoryManager_Free(table.names[i]);
        // Reals, which make up the whole of the built-in lists, own nothing and need no release;
        // the check limits the call to kinds that do.
        if (table.values[i].HoldsOwningKind()) ScriptValue_Free(&table.values[i]);
    }
    MemoryManager_Free(table.names);
    MemoryManager_Free(table.values);
    // Zero capacity and null arrays put the table back in its starting state, so the next
    // Code_Constant_Add begins again at 64 entries.
    table = SConstantTable{0, nullptr, nullptr, 0};
}

// ================================================================ lookups ===

namespace {

// Compares ASCII ranges directly instead of using isalpha, so the answer does not depend on the
// locale and a char with a negative value is simply no letter.
bool IsIdentifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The latest entry whose name matches, or -1.
template <typename TMatch>
int32_t FindLatest(const char* name, TMatch matches)
{
    // Checked here once, so the matchers, which hand both strings to strcmp or strcasecmp, get no
    // null pointer.
    if (name == nullptr) return -1;
    const SConstantTable& table = BuiltinConstantTable;
    // Runs from the newest entry down: with the same name at 500 and 520, the answer is 520. An
    // empty table starts at -1 and skips the loop.
    for (int32_t i = table.count - 1; i >= 0; --i)
        if (table.names[i] != nullptr && matches(table.names[i], name)) return i;
    return -1;
}

// The asset kinds a name may belong to, in the order they are asked:
// sprites, sounds of the older sound interface, objects, audio assets,
// backgrounds, paths, fonts, timelines, scripts, rooms, shaders.
const EAssetKind kResourceKinds[] = {
    ASSET_SPRITE, ASSET_SOUND, ASSET_OBJECT, ASSET_AUDIO, ASSET_BACKGROUND, ASSET_PATH,
    ASSET_FONT, ASSET_TIMELINE, ASSET_SCRIPT, ASSET_ROOM, ASSET_SHADER,
};

// Entered after the built-in table by Code_Constant_Init, in the order they
// were added.
constexpr int32_t kMaxConstantProviders = 8;
// The first s_providerCount slots hold distinct, non-null functions; Code_Constant_AddProvider
// keeps this true, and Code_Constant_Init calls them without a further check.
void (*s_providers[kMaxConstantProviders])() = {};
int32_t s_providerCount = 0;

}  // namespace

bool Code_Constant_IsIdentifier(const char* text)
{
    // Empty text fails here too, as its first character is the terminator; the loop below may
    // therefore start at the second character without reading past the end.
    if (text == nullptr || !IsIdentifierStart(text[0])) return false;
    // Digits are accepted from the second character on: "_hp2" passes, "2hp" has already failed on
    // its first character, and "hp-2" fails at the minus sign.
    for (const char* c = text + 1; *c != '\0'; ++c)
        if (!IsIdentifierStart(*c) && !(*c >= '0' && *c <= '9')) return false;
    return true;
}

// The result points into the table itself, not to a copy. A later Code_Constant_Add may move the
// array and Code_Constant_Free releases it, so use the value or copy it before either runs.
ScriptValue* Code_Constant_Find(const char* name)
{
    // Ignoring case means "C_RED" finds c_red and its value 255. Code_Constant_ResolveName would
    // not match that spelling. If two entries differ just in case, the later one is returned.
    int32_t i = FindLatest(name, [](const char* a, const char* b) { return strcasecmp(a, b) == 0; });
    return i >= 0 ? &BuiltinConstantTable.values[i] : nullptr;
}

bool Code_Constant_ResolveName(const char* name, ScriptValue* out)
{
    // Done before any search for two reasons: it is the answer left behind on failure, and it
    // makes out a real, which the assignment of the index below relies on.
    out->Assign(ScriptValue::FromReal(-1.0));
    // The first kind that knows the name ends the search. With a sprite "door" at index 3 and an
    // object "door" at index 5, the result is 3, so reordering the list changes what a shared name
    // means.
    for (EAssetKind kind : kResourceKinds) {
        int32_t index = Asset_Find(kind, name);
        // Index 0 is a valid asset, so the test is for negative values and not for zero.
        if (index >= 0) {
            // Writes the number alone; the kind was already set to real by the Assign above.
            out->real = double(index);
            return true;
        }
    }
    // Reached when no asset has the name, so an asset hides a constant of the same name, built-in
    // ones included.
    int32_t i = FindLatest(name, [](const char* a, const char* b) { return strcmp(a, b) == 0; });
    if (i < 0) return false;
    out->Assign(BuiltinConstantTable.values[i]);
    return true;
}

// ======================================================= game constants ===

bool Code_Constant_Define(const char* name, const char*)
{
    char* trimmed = nullptr;
    // The trimmed text is a separate block that this function owns. When no copy could be made
    // there is nothing to check or free, and the caller gets false without a message.
    if (!String_TrimCopy(&trimmed, name)) return false;
    // Checked after trimming, so " speed " is accepted as "speed", while a blank inside the name,
    // as in "max speed", is refused.
    bool valid = Code_Constant_IsIdentifier(trimmed);
    if (valid) {
        Code_Constant_AddReal(trimmed, 0.0);
    } else {
        char message[kConstantMessageSize];
        snprintf(message, sizeof message, "Constant name %s  is not valid.", trimmed);
        // The finished message is passed as an argument and not as the format, so a percent sign
        // in a refused name is printed as it stands.
        ErrorConsole->Output("%s\n", message);
    }
    // Both branches come through here. The table keeps its own duplicate of the name, so the
    // trimmed copy is no longer needed.
    MemoryManager_Free(trimmed);
    return valid;
}

bool Code_Constant_Prepare()
{
    // Nothing is undone on a refusal: if the third of five names is invalid, the first two stay in
    // the table and the last two are not tried.
    for (int32_t i = 0; i < Options.constantCount; ++i)
        if (!Code_Constant_Define(Options.constantNames[i], Options.constantValues[i])) return false;
    return true;
}

// ==================================================== built-in constants ===

namespace {

// When an entry of the built-in table is entered.
enum EConstantCondition : uint8_t {
    CONSTANT_ALWAYS,
    CONSTANT_NEW_FORMAT,  // only with Run_NewFormat
    CONSTANT_NOT_STEAM,   // only outside Steam mode
};

struct SBuiltinConstant {
    const char* name;
    double value;
    // The default lets an entry be written as a name and a value alone, as in {"pi", ...}; a third
    // member is needed just for a conditional one.
    EConstantCondition condition = CONSTANT_ALWAYS;
};

// Values repeat across groups, and within some (c_ltgray and c_silver are both 12632256), so a
// value does not identify a name. Colours follow the byte order noted below: c_orange is 4235519,
// which is 64 * 65536 + 160 * 256 + 255, or red 255, green 160, blue 64. Each global gesture
// subtype is its plain counterpart plus 64, as with tap 0 and 64 or rotate_end 12 and 76. pi is
// the single-precision value widened to double, so it departs from the double nearest pi at the
// seventh decimal.
const SBuiltinConstant kBuiltinConstants[] = {
    // Instance selectors and basics
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1}, {"false", 0},
    {"pi", 3.1415927410125732},
    // Primitive kinds
    {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4}, {"pr_trianglestrip", 5},
    {"pr_trianglefan", 6},
    // Colours: red in the low byte, green in the middle, blue in the high byte
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752}, {"c_fuchsia", 16711935},
    {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280}, {"c_ltgray", 12632256}, {"c_maroon", 128},
    {"c_navy", 8388608}, {"c_olive", 32896}, {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256},
    {"c_teal", 8421376}, {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    // Blend modes
    {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_one", 2},
    {"bm_src_color", 3}, {"bm_src_colour", 3}, {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4}, {"bm_src_alpha", 5},
    {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8}, {"bm_dest_color", 9},
    {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
    // Texture filtering and mipmaps
    {"tf_point", 0, CONSTANT_NEW_FORMAT}, {"tf_linear", 1, CONSTANT_NEW_FORMAT},
    {"tf_anisotropic", 2, CONSTANT_NEW_FORMAT}, {"mip_off", 0, CONSTANT_NEW_FORMAT},
    {"mip_on", 1, CONSTANT_NEW_FORMAT}, {"mip_markedonly", 2, CONSTANT_NEW_FORMAT},
    // Text alignment
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
    // Mouse buttons
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
    // Keys
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16}, {"vk_control", 17},
    {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8}, {"vk_tab", 9}, {"vk_pause", 19},
    {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39}, {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36},
    {"vk_end", 35}, {"vk_delete", 46}, {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34}, {"vk_f1", 112},
    {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117}, {"vk_f7", 118}, {"vk_f8", 119},
    {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 128}, {"vk_f12", 129}, {"vk_numpad0", 96}, {"vk_numpad1", 97},
    {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100}, {"vk_numpad5", 101}, {"vk_numpad6", 102},
    {"vk_numpad7", 103}, {"vk_numpad8", 104}, {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106},
    {"vk_subtract", 109}, {"vk_add", 107}, {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162},
    {"vk_lalt", 164}, {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165},
    // Gamepad controls
    {"gp_face1", 32769}, {"gp_face2", 32770}, {"gp_face3", 32771}, {"gp_face4", 32772}, {"gp_shoulderl", 32773},
    {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775}, {"gp_shoulderrb", 32776}, {"gp_select", 32777},
    {"gp_start", 32778}, {"gp_stickl", 32779}, {"gp_stickr", 32780}, {"gp_padu", 32781}, {"gp_padd", 32782},
    {"gp_padl", 32783}, {"gp_padr", 32784}, {"gp_axislh", 32785}, {"gp_axislv", 32786}, {"gp_axisrh", 32787},
    {"gp_axisrv", 32788},
    // Event types
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_clean_up", 12}, {"ev_step", 3}, {"ev_alarm", 2}, {"ev_keyboard", 5},
    {"ev_mouse", 6}, {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9}, {"ev_keyrelease", 10},
    {"ev_trigger", 11}, {"ev_cleanup", 12, CONSTANT_NEW_FORMAT}, {"ev_gesture", 13, CONSTANT_NEW_FORMAT},
    {"ev_pre_create", 14, CONSTANT_NEW_FORMAT},
    // Mouse event subtypes
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3}, {"ev_left_press", 4},
    {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7}, {"ev_right_release", 8},
    {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11}, {"ev_global_press", 12},
    {"ev_global_release", 13}, {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17}, {"ev_joystick1_up", 18},
    {"ev_joystick1_down", 19}, {"ev_joystick1_button1", 21}, {"ev_joystick1_button2", 22},
    {"ev_joystick1_button3", 23}, {"ev_joystick1_button4", 24}, {"ev_joystick1_button5", 25},
    {"ev_joystick1_button6", 26}, {"ev_joystick1_button7", 27}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36}, {"ev_joystick2_button2", 37}, {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39}, {"ev_joystick2_button5", 40}, {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42}, {"ev_joystick2_button8", 43}, {"ev_global_left_button", 50},
    {"ev_global_right_button", 51}, {"ev_global_middle_button", 52}, {"ev_global_left_press", 53},
    {"ev_global_right_press", 54}, {"ev_global_middle_press", 55}, {"ev_global_left_release", 56},
    {"ev_global_right_release", 57}, {"ev_global_middle_release", 58}, {"ev_mouse_wheel_up", 60},
    {"ev_mouse_wheel_down", 61},
    // Other event subtypes
    {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3}, {"ev_room_start", 4},
    {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7}, {"ev_end_of_path", 8},
    {"ev_no_more_health", 9}, {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12}, {"ev_user3", 13},
    {"ev_user4", 14}, {"ev_user5", 15}, {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18}, {"ev_user9", 19},
    {"ev_user10", 20}, {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24}, {"ev_user15", 25},
    {"ev_close_button", 30}, {"ev_async", 62}, {"ev_dialog", 63}, {"ev_gui", 64}, {"ev_cloud", 67},
    {"ev_networking", 68}, {"ev_steam", 69}, {"ev_social", 70}, {"ev_push_notification", 71}, {"ev_save_load", 72},
    {"ev_audio_recording", 73}, {"ev_audio_playback", 74}, {"ev_system_event", 75},
    // Step subtypes
    {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2},
    // Gesture subtypes
    {"ev_gesture_tap", 0, CONSTANT_NEW_FORMAT}, {"ev_gesture_double_tap", 1, CONSTANT_NEW_FORMAT},
    {"ev_gesture_drag_start", 2, CONSTANT_NEW_FORMAT}, {"ev_gesture_dragging", 3, CONSTANT_NEW_FORMAT},
    {"ev_gesture_drag_end", 4, CONSTANT_NEW_FORMAT}, {"ev_gesture_flick", 5, CONSTANT_NEW_FORMAT},
    {"ev_gesture_pinch_start", 6, CONSTANT_NEW_FORMAT}, {"ev_gesture_pinch_in", 7, CONSTANT_NEW_FORMAT},
    {"ev_gesture_pinch_out", 8, CONSTANT_NEW_FORMAT}, {"ev_gesture_pinch_end", 9, CONSTANT_NEW_FORMAT},
    {"ev_gesture_rotate_start", 10, CONSTANT_NEW_FORMAT}, {"ev_gesture_rotating", 11, CONSTANT_NEW_FORMAT},
    {"ev_gesture_rotate_end", 12, CONSTANT_NEW_FORMAT}, {"ev_global_gesture_tap", 64, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_double_tap", 65, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_drag_start", 66, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_dragging", 67, CONSTANT_NEW_FORMAT}, {"ev_global_gesture_drag_end", 68, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_flick", 69, CONSTANT_NEW_FORMAT}, {"ev_global_gesture_pinch_start", 70, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_pinch_in", 71, CONSTANT_NEW_FORMAT}, {"ev_global_gesture_pinch_out", 72, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_pinch_end", 73, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_rotate_start", 74, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_rotating", 75, CONSTANT_NEW_FORMAT},
    {"ev_global_gesture_rotate_end", 76, CONSTANT_NEW_FORMAT},
    // Value kinds of extension functions
    {"ty_real", 0}, {"ty_string", 1}, {"dll_cdecl", 0, CONSTANT_NOT_STEAM}, {"dll_stdcall", 1, CONSTANT_NOT_STEAM},
    // File attributes
    {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
    {"fa_archive", 32},
    // Cursors
    {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4}, {"cr_size_nesw", -6},
    {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9}, {"cr_uparrow", -10}, {"cr_hourglass", -11},
    {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14}, {"cr_vsplit", -15}, {"cr_multidrag", -16},
    {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19}, {"cr_help", -20}, {"cr_handpoint", -21},
    {"cr_size_all", -22},
    // Particles
    {"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2}, {"pt_shape_line", 3}, {"pt_shape_star", 4},
    {"pt_shape_circle", 5}, {"pt_shape_ring", 6}, {"pt_shape_sphere", 7}, {"pt_shape_flare", 8},
    {"pt_shape_spark", 9}, {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11}, {"pt_shape_smoke", 12},
    {"pt_shape_snow", 13}, {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1}, {"ps_distr_invgaussian", 2},
    {"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2}, {"ps_shape_line", 3},
    {"ps_force_constant", 0}, {"ps_force_linear", 1}, {"ps_force_quadratic", 2}, {"ps_deflect_vertical", 0},
    {"ps_deflect_horizontal", 1}, {"ps_change_all", 0}, {"ps_change_shape", 1}, {"ps_change_motion", 2},
    // Effects
    {"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2}, {"ef_firework", 3}, {"ef_smoke", 4}, {"ef_smokeup", 5},
    {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8}, {"ef_cloud", 9}, {"ef_rain", 10}, {"ef_snow", 11},
    // Display orientations
    {"display_landscape", 0}, {"display_portrait", 1}, {"display_landscape_flipped", 2},
    {"display_portrait_flipped", 3},
    // Operating systems: the services module enters the others
    {"os_tvos", 20},
    // Physics joints and debug drawing
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
    {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17},
    {"phy_joint_frequency", 18}, {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2},
    {"phy_debug_render_coms", 4}, {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16},
    {"phy_debug_render_core_shapes", 32}, {"phy_debug_render_collision_pairs", 64},
    // Matrices
    {"matrix_view", 0}, {"matrix_projection", 1}, {"matrix_world", 2},
    // Steam overlay pages
    {"ov_friends", 0}, {"ov_community", 1}, {"ov_players", 2}, {"ov_settings", 3}, {"ov_gamegroup", 4},
    {"ov_achievements", 5},
    // Leaderboards
    {"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2}, {"lb_disp_none", 0},
    {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2}, {"lb_disp_time_ms", 3},
    // User-generated content
    {"ugc_result_success", 1}, {"ugc_filetype_community", 0}, {"ugc_filetype_microtrans", 1},
    {"ugc_visibility_public", 0}, {"ugc_visibility_friends_only", 1}, {"ugc_visibility_private", 2},
    {"ugc_query_RankedByVote", 0}, {"ugc_query_RankedByPublicationDate", 1},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2}, {"ugc_query_RankedByTrend", 3},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5}, {"ugc_query_RankedByNumTimesReported", 6},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7}, {"ugc_query_NotYetRated", 8},
    {"ugc_query_RankedByTotalVotesAsc", 9}, {"ugc_query_RankedByVotesUp", 10}, {"ugc_query_RankedByTextSearch", 11},
    {"ugc_sortorder_CreationOrderDesc", 0}, {"ugc_sortorder_CreationOrderAsc", 1}, {"ugc_sortorder_TitleAsc", 2},
    {"ugc_sortorder_LastUpdatedDesc", 3}, {"ugc_sortorder_SubscriptionDateDesc", 4},
    {"ugc_sortorder_VoteScoreDesc", 5}, {"ugc_sortorder_ForModeration", 6}, {"ugc_list_Published", 0},
    {"ugc_list_VotedOn", 1}, {"ugc_list_VotedUp", 2}, {"ugc_list_VotedDown", 3}, {"ugc_list_WillVoteLater", 4},
    {"ugc_list_Favorited", 5}, {"ugc_list_Subscribed", 6}, {"ugc_list_UsedOrPlayed", 7}, {"ugc_list_Followed", 8},
    {"ugc_match_Items", 0}, {"ugc_match_Items_Mtx", 1}, {"ugc_match_Items_ReadyToUse", 2},
    {"ugc_match_Collections", 3}, {"ugc_match_Artwork", 4}, {"ugc_match_Videos", 5}, {"ugc_match_Screenshots", 6},
    {"ugc_match_AllGuides", 7}, {"ugc_match_WebGuides", 8}, {"ugc_match_IntegratedGuides", 9},
    {"ugc_match_UsableInGame", 10}, {"ugc_match_ControllerBindings", 11},
    // Time zones
    {"timezone_local", 0}, {"timezone_utc", 1},
    // Buffers
    {"buffer_fixed", 0}, {"buffer_grow", 1}, {"buffer_wrap", 2}, {"buffer_fast", 3}, {"buffer_vbuffer", 4},
    {"buffer_network", 5}, {"buffer_u8", 1}, {"buffer_s8", 2}, {"buffer_u16", 3}, {"buffer_s16", 4},
    {"buffer_u32", 5}, {"buffer_s32", 6}, {"buffer_f16", 7}, {"buffer_f32", 8}, {"buffer_f64", 9},
    {"buffer_bool", 10}, {"buffer_string", 11}, {"buffer_u64", 12}, {"buffer_text", 13}, {"buffer_seek_start", 0},
    {"buffer_seek_relative", 1}, {"buffer_seek_end", 2}, {"buffer_surface_copy", 0},
};

// Kept apart from the main list so that Code_Constant_Init can enter it on its own. Its 12 entries
// carry no condition and take up 24 places in the table; since both copies have equal values, it
// makes no difference to a lookup which one is found.
const SBuiltinConstant kAudioConstants[] = {
    {"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1}, {"audio_falloff_inverse_distance_clamped", 2},
    {"audio_falloff_linear_distance", 3}, {"audio_falloff_linear_distance_clamped", 4},
    {"audio_falloff_exponent_distance", 5}, {"audio_falloff_exponent_distance_clamped", 6}, {"audio_old_system", 0},
    {"audio_new_system", 1}, {"audio_mono", 0}, {"audio_stereo", 1}, {"audio_3d", 2},
};

// The switches are read while the lists are being entered. Changing Run_NewFormat or SteamMode
// afterwards neither adds nor removes entries; that takes Code_Constant_Free and another
// Code_Constant_Init.
bool ConditionHolds(EConstantCondition condition)
{
    switch (condition) {
    case CONSTANT_NEW_FORMAT: return Run_NewFormat;
    case CONSTANT_NOT_STEAM: return !SteamMode;
    // Leaves the switch for the shared return, so an unconditional entry holds whatever the two
    // run switches say.
    case CONSTANT_ALWAYS: break;
    }
    return true;
}

// Taking the array by reference lets the compiler deduce its length, so adding a constant to a
// list needs no count to be updated. The order in the list becomes the order in the table.
template <size_t N>
void EnterConstants(const SBuiltinConstant (&constants)[N])
{
    for (const SBuiltinConstant& constant : constants)
        if (ConditionHolds(constant.condition)) Code_Constant_AddReal(constant.name, constant.value);
}

}  // namespace

// Appends without clearing first, so a second call with no Code_Constant_Free between them enters
// everything again.
void Code_Constant_Init()
{
    EnterConstants(kBuiltinConstants);
    // The audio group is entered twice, as the runner has always done; the
    // table's entries (count and order) are visible to the script runtime.
    EnterConstants(kAudioConstants);
    EnterConstants(kAudioConstants);
    // Providers run after both built-in lists, so a name they repeat takes precedence over the
    // built-in entry, and a later provider over an earlier one.
    for (int32_t i = 0; i < s_providerCount; ++i) s_providers[i]();
}

// Records the function and does not call it: one added after Code_Constant_Init has run
// contributes nothing until the next Code_Constant_Init.
bool Code_Constant_AddProvider(void (*provide)())
{
    if (provide == nullptr) return false;
    // Looked for before the check for a full list, so adding a known provider again still answers
    // true when all 8 places are taken; a ninth different one gets false.
    for (int32_t i = 0; i < s_providerCount; ++i)
        if (s_providers[i] == provide) return true;
    if (s_providerCount == kMaxConstantProviders) return false;
    s_providers[s_providerCount++] = provide;
    return true;
}
