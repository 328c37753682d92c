// The services module's entry points: the built-in registration (the
// whole list in order with counts and flags, the console block, the shared
// bodies), the named constants under both data-file formats, the read-only
// operating-system variables and the frame step's pause event.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Function.h"
#include "Function/Function_Services.h"
#include "Function/Services.h"
#include "Function/Services_Builtins.h"
#include "Function/Services_Runner.h"
#include "Function/Variable_Global.h"
#include "Runner/Runner_Startup.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace {

// The count stored for a built-in that is registered without a fixed number of arguments, such as
// analytics_event_ext. The tests compare it as it stands with the table's argumentCount, so it has
// to equal the value the registration itself passes, not merely be some negative number.
constexpr int32_t kAny = -1;

// One row of the plain list. The flag is left out here because ExpectedEntries derives it from
// kFlagged, so a new flagged built-in needs a row here and its name in that set. A row's place in
// kListed matters too, since the tests read it as the table index.
struct SListed {
    const char* name;
    int32_t argumentCount;
};

// The registration list as the module's documents give it, before the
// console block.
const SListed kListed[] = {
    {"Ruvo_AddVirtualKey", 5}, {"Ruvo_DeleteVirtualKey", 1}, {"Ruvo_ShowVirtualKey", 1}, {"Ruvo_HideVirtualKey", 1},
    {"virtual_key_add", 5}, {"virtual_key_delete", 1}, {"virtual_key_show", 1}, {"virtual_key_hide", 1},
    {"Ruvo_LoginAchievements", 0}, {"Ruvo_LogoutAchievements", 0}, {"Ruvo_PostAchievement", 2},
    {"Ruvo_PostScore", 2}, {"Ruvo_AchievementsAvailable", 0}, {"achievement_available", 0},
    {"achievement_post_score", 2}, {"achievement_post", 2}, {"achievement_increment", 2}, {"achievement_event", 1},
    {"achievement_login", 0}, {"achievement_logout", 0}, {"achievement_reset", 0},
    {"achievement_show_achievements", 0}, {"achievement_show", 2}, {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0}, {"achievement_load_leaderboard", 4}, {"achievement_get_pic", 1},
    {"achievement_get_info", 1}, {"achievement_load_progress", 0}, {"achievement_send_challenge", 5},
    {"achievement_get_challenges", 0}, {"achievement_show_challenge_notifications", 3}, {"cloud_file_save", 2},
    {"cloud_string_save", 2}, {"cloud_synchronise", 0}, {"Ruvo_OpenURL", 1}, {"Ruvo_OpenURL_ext", 2},
    {"Ruvo_OpenURL_full", 3}, {"url_open", 1}, {"url_open_ext", 2}, {"url_open_full", 3}, {"url_get_domain", 1},
    {"Ruvo_EnableAds", 5}, {"Ruvo_DisableAds", 0}, {"Ruvo_LeaveRating", 4}, {"ads_enable", 3}, {"ads_disable", 1},
    {"ads_event", 1}, {"ads_event_preload", 1}, {"ads_get_display_width", 1}, {"ads_get_display_height", 1},
    {"ads_move", 3}, {"ads_interstitial_available", 0}, {"ads_interstitial_display", 0},
    {"ads_engagement_available", 1}, {"ads_engagement_launch", 1}, {"ads_engagement_active", 1}, {"ads_setup", 2},
    {"ads_set_reward_callback", 1}, {"clickable_add", 6}, {"clickable_add_ext", 8}, {"clickable_change", 4},
    {"clickable_change_ext", 5}, {"clickable_delete", 1}, {"clickable_exists", 1}, {"clickable_set_style", 2},
    {"shop_leave_rating", 4}, {"Ruvo_GetTimer", 0}, {"Ruvo_GetPlatform", 0}, {"Ruvo_GetDevice", 0},
    {"Ruvo_GetCPUDetails", 0}, {"Ruvo_GetConfig", 0}, {"Ruvo_GetSessionKey", 0}, {"get_timer", 0},
    {"os_get_config", 0}, {"os_get_info", 0}, {"os_get_language", 0}, {"os_get_region", 0},
    {"os_request_permission", 1}, {"os_check_permission", 1}, {"code_is_compiled", 0}, {"display_get_dpi_x", 0},
    {"display_get_dpi_y", 0}, {"display_set_gui_size", 2}, {"display_get_gui_width", 0},
    {"display_get_gui_height", 0}, {"display_set_gui_maximise", 2}, {"display_set_gui_maximize", 2},
    {"Ruvo_OF_StartDashboard", 0}, {"Ruvo_OF_AddAchievement", 2}, {"Ruvo_OF_AddLeaderboard", 3},
    {"Ruvo_OF_SendChallenge", 3}, {"Ruvo_OF_SendInvite", 1}, {"Ruvo_OF_SendSocial", 3}, {"Ruvo_OF_SetURL", 1},
    {"Ruvo_OF_AcceptChallenge", 0}, {"Ruvo_OF_IsOnline", 0}, {"Ruvo_OF_SendChallengeResult", 2},
    {"openfeint_start", 0}, {"achievement_map_achievement", 2}, {"achievement_map_leaderboard", 3},
    {"openfeint_send_challenge", 3}, {"openfeint_send_invite", 1}, {"openfeint_send_social", 3},
    {"openfeint_set_url", 1}, {"openfeint_accept_challenge", 0}, {"achievement_login_status", 0},
    {"openfeint_send_result", 2}, {"Ruvo_MouseCheckButton", 2}, {"Ruvo_MouseCheckButtonPressed", 2},
    {"Ruvo_MouseCheckButtonReleased", 2}, {"Ruvo_MouseX", 1}, {"Ruvo_MouseY", 1}, {"Ruvo_MouseXRaw", 1},
    {"Ruvo_MouseYRaw", 1}, {"Ruvo_GetTiltX", 0}, {"Ruvo_GetTiltY", 0}, {"Ruvo_GetTiltZ", 0},
    {"Ruvo_IsKeypadOpen", 0}, {"device_mouse_check_button", 2}, {"device_mouse_check_button_pressed", 2},
    {"device_mouse_check_button_released", 2}, {"device_mouse_x", 1}, {"device_mouse_y", 1},
    {"device_mouse_raw_x", 1}, {"device_mouse_raw_y", 1}, {"device_mouse_x_to_gui", 1}, {"device_mouse_y_to_gui", 1},
    {"device_get_tilt_x", 0}, {"device_get_tilt_y", 0}, {"device_get_tilt_z", 0}, {"device_is_keypad_open", 0},
    {"facebook_init", 0}, {"facebook_login", 2}, {"facebook_status", 0}, {"facebook_graph_request", 4},
    {"facebook_dialog", 3}, {"facebook_logout", 0}, {"facebook_user_id", 0}, {"facebook_accesstoken", 0},
    {"facebook_launch_offerwall", 1}, {"facebook_post_message", 7}, {"facebook_send_invite", 5},
    {"facebook_check_permission", 1}, {"facebook_request_read_permissions", 1},
    {"facebook_request_publish_permissions", 1}, {"Ruvo_OSPauseEvent", 0}, {"os_is_paused", 0},
    {"window_has_focus", 0}, {"base64_encode", 1}, {"base64_decode", 1}, {"md5_string_unicode", 1},
    {"md5_string_utf8", 1}, {"md5_file", 1}, {"sha1_string_unicode", 1}, {"sha1_string_utf8", 1}, {"sha1_file", 1},
    {"os_is_network_connected", 0}, {"os_powersave_enable", 1}, {"os_lock_orientation", 1}, {"analytics_event", 1},
    {"analytics_event_ext", kAny}, {"winphone_tile_title", 1}, {"winphone_tile_count", 1},
    {"winphone_tile_back_title", 1}, {"winphone_tile_back_content", 1}, {"winphone_tile_back_content_wide", 1},
    {"winphone_tile_front_image", 1}, {"winphone_tile_front_image_small", 1}, {"winphone_tile_front_image_wide", 1},
    {"winphone_tile_back_image", 1}, {"winphone_tile_back_image_wide", 1}, {"winphone_tile_background_color", 1},
    {"winphone_tile_background_colour", 1}, {"winphone_tile_icon_image", 1}, {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2}, {"winphone_tile_cycle_images", kAny},
    {"winphone_tile_small_background_image", 1}, {"lcl_release_mode", 1}, {"application_surface_draw_enable", 1},
    {"application_get_position", 0}, {"application_surface_enable", 1}, {"application_surface_is_enabled", 0},
    {"zqg_player_run", 4}, {"zqg_player_restarted", 0}, {"zqg_player_launch_args", 0},
    {"extension_stubfunc_real", 0}, {"extension_stubfunc_string", 0},
};

// The only flagged names of the list; every console name is flagged too.
const std::set<std::string> kFlagged = {
    "cloud_file_save",     "cloud_string_save",          "cloud_synchronise",
    "lcl_release_mode",    "application_surface_draw_enable", "application_surface_enable",
    "application_surface_is_enabled",
};

// A run of console names that share one argument count. Groups are flattened from first to last
// and names from left to right, so moving a name or a whole group changes the table index the
// tests expect for everything behind it.
struct SConsoleGroup {
    int32_t argumentCount;
    std::vector<const char*> names;
};

// The console-platform block, grouped by argument count as documented.
const SConsoleGroup kConsoleGroups[] = {
    {kAny,
     {"xboxone_fire_event", "xboxone_get_stats_for_user", "xboxlive_gamertag_for_user", "xboxlive_fire_event",
      "xboxlive_get_stats_for_user", "xboxlive_matchmaking_create", "xboxlive_matchmaking_find"}},
    {0,
     {"xboxone_get_user_count", "xboxone_generate_player_session_id", "xboxone_get_savedata_user",
      "xboxone_get_file_error", "xboxone_was_terminated", "xboxone_is_suspending", "xboxone_is_constrained",
      "xboxone_suspend", "xboxlive_get_user_count", "xboxlive_generate_player_session_id",
      "xboxlive_get_savedata_user", "xboxlive_get_file_error", "uwp_was_terminated", "uwp_is_suspending",
      "uwp_is_constrained", "uwp_suspend", "psn_default_user_name", "psn_exit_np_libs", "psn_tick_error_dialog",
      "psn_default_user", "matchmaking_reset_create_params", "matchmaking_reset_find_params",
      "matchmaking_session_find", "matchmaking_stop", "matchmaking_tick_invites", "psn_load_modules",
      "psn_setup_trophies", "psn_tick", "video_close", "video_draw", "switch_get_operation_mode",
      "switch_get_performance_mode", "switch_language_get_desired_language",
      "switch_controller_vibration_permitted", "switch_controller_show_strap_guide",
      "switch_controller_support_show", "switch_controller_support_set_defaults",
      "switch_controller_support_get_player_count", "switch_controller_support_get_selected_id",
      "switch_controller_joycon_get_holdtype", "switch_controller_get_supported_styles",
      "switch_controller_get_handheld_activation_mode", "switch_screenshot_disable", "switch_screenshot_enable",
      "switch_recording_enable", "switch_recording_disable", "switch_save_data_commit", "switch_save_data_unmount",
      "switch_accounts_get_accounts"}},
    {1,
     {"ps4_share_screenshot_enable", "ps4_share_video_enable", "xboxone_get_user", "xboxone_get_activating_user",
      "xboxone_user_is_active", "xboxone_user_is_guest", "xboxone_user_is_signed_in", "xboxone_user_is_remote",
      "xboxone_gamedisplayname_for_user", "xboxone_appdisplayname_for_user", "xboxone_user_id_for_user",
      "xboxone_agegroup_for_user", "xboxone_gamerscore_for_user", "xboxone_reputation_for_user",
      "xboxone_user_for_pad", "xboxone_pad_count_for_user", "xboxone_set_savedata_user", "xboxone_show_help",
      "xboxone_stats_get_stat_names", "xboxone_stats_add_user", "xboxone_stats_remove_user",
      "xboxone_matchmaking_start", "xboxone_matchmaking_stop", "xboxone_matchmaking_session_get_users",
      "xboxone_matchmaking_session_leave", "xboxone_matchmaking_set_find_timeout", "xboxone_chat_set_muted",
      "xboxone_set_service_configuration_id", "xboxlive_get_user", "xboxlive_get_activating_user",
      "xboxlive_user_is_active", "xboxlive_user_is_guest", "xboxlive_user_is_signed_in",
      "xboxlive_user_is_signing_in", "xboxlive_user_is_remote", "xboxlive_gamedisplayname_for_user",
      "xboxlive_appdisplayname_for_user", "xboxlive_user_id_for_user", "xboxlive_agegroup_for_user",
      "xboxlive_gamerscore_for_user", "xboxlive_reputation_for_user", "xboxlive_user_for_pad",
      "xboxlive_pad_count_for_user", "xboxlive_set_savedata_user", "uwp_show_help",
      "xboxlive_stats_get_stat_names", "xboxlive_stats_add_user", "xboxlive_stats_remove_user",
      "xboxlive_matchmaking_start", "xboxlive_matchmaking_stop", "xboxlive_matchmaking_session_get_users",
      "xboxlive_matchmaking_session_leave", "xboxlive_matchmaking_set_find_timeout",
      "xboxlive_set_service_configuration_id", "psn_name_for_pad", "psn_get_trophy_unlock_state",
      "psn_name_for_user", "psn_user_for_pad", "matchmaking_session_get_users", "matchmaking_session_get_owner",
      "matchmaking_session_set_closed", "matchmaking_session_set_open", "matchmaking_session_set_hidden",
      "matchmaking_session_join", "matchmaking_session_leave", "matchmaking_session_update",
      "matchmaking_session_invite_start", "matchmaking_join_invite", "psn_set_content_restriction",
      "psn_get_avatar_url", "psn_net_check", "psn_init_trophy", "psn_np_status", "psn_show_error_dialog",
      "video_open", "video_set_volume", "switch_get_performance_config", "switch_set_local_network_mode",
      "switch_controller_support_set_show_explain_text",
      "switch_controller_support_set_show_identification_colors",
      "switch_controller_support_set_show_identification_colours", "switch_controller_support_set_left_justify",
      "switch_controller_support_set_permit_joycon_dual", "switch_controller_support_set_singleplayer_only",
      "switch_controller_support_set_maintain_connections", "switch_controller_support_set_player_min",
      "switch_controller_support_set_player_max", "switch_controller_joycon_set_holdtype",
      "switch_controller_joycon_left_connected", "switch_controller_joycon_right_connected",
      "switch_controller_set_supported_styles", "switch_controller_set_handheld_activation_mode",
      "switch_controller_is_at_rest", "switch_screenshot_set_orientation", "switch_save_data_mount",
      "switch_theme_set", "switch_accounts_get_nickname", "switch_accounts_open_user",
      "switch_accounts_close_user", "switch_accounts_login_user", "switch_accounts_is_user_open",
      "switch_irsensor_get_ambient_noise_level", "switch_irsensor_cluster_config_set_defaults",
      "switch_irsensor_cluster_create_state_buffer", "switch_irsensor_moment_config_set_defaults",
      "switch_irsensor_moment_create_state_buffer", "switch_irsensor_image_config_set_defaults",
      "switch_irsensor_image_create_state_buffers", "switch_irsensor_hand_create_state_buffers",
      "switch_bnvib_load", "switch_bnvib_unload", "switch_bnvib_is_looping", "switch_bnvib_get_loop_end_position",
      "switch_bnvib_get_loop_interval", "switch_bnvib_get_loop_start_position", "switch_bnvib_get_length",
      "switch_bnvib_get_sampling_rate"}},
    {2,
     {"xboxone_pad_for_user", "xboxone_sponsor_for_user", "xboxone_show_account_picker",
      "xboxone_show_profile_card_for_user", "xboxone_stats_setup", "xboxone_stats_delete_stat",
      "xboxone_stats_get_stat", "xboxone_stats_flush_user", "xboxone_matchmaking_set_joinable_session",
      "xboxone_chat_add_user_to_channel", "xboxone_chat_remove_user_from_channel", "xboxlive_pad_for_user",
      "xboxlive_sponsor_for_user", "xboxlive_show_account_picker", "xboxlive_show_profile_card_for_user",
      "xboxlive_stats_setup", "xboxlive_stats_delete_stat", "xboxlive_stats_get_stat", "xboxlive_stats_flush_user",
      "xboxlive_matchmaking_set_joinable_session", "xboxlive_chat_add_user_to_channel",
      "xboxlive_chat_remove_user_from_channel", "xboxlive_chat_set_muted", "psn_unlock_trophy",
      "psn_get_leaderboard_score", "psn_check_np_availability", "matchmaking_add_create_param",
      "matchmaking_session_create", "matchmaking_start", "psn_get_tus_data", "psn_get_tus_variable",
      "psn_delete_tus_data", "psn_content_restriction_add", "psn_check_free_space",
      "switch_set_performance_config", "switch_controller_support_set_explain_text",
      "switch_controller_acceleration", "switch_controller_angular_velocity", "switch_controller_direction",
      "switch_controller_angle", "switch_add_ssl_certificate", "switch_irsensor_set_mode",
      "switch_irsensor_common_config_set_exposure_time", "switch_irsensor_common_config_set_light_target",
      "switch_irsensor_common_config_set_gain", "switch_irsensor_common_config_is_negative_image_used",
      "switch_irsensor_cluster_config_set_object_pixel_count_min",
      "switch_irsensor_cluster_config_set_object_pixel_count_max",
      "switch_irsensor_cluster_config_set_object_intensity_min",
      "switch_irsensor_cluster_config_set_external_light_filtering",
      "switch_irsensor_moment_config_set_preprocess",
      "switch_irsensor_moment_config_set_preprocess_intensity_threshold",
      "switch_irsensor_image_config_set_format", "switch_irsensor_image_config_set_orig_format",
      "switch_irsensor_image_config_set_trimming_format",
      "switch_irsensor_image_config_set_external_light_filtering", "switch_irsensor_hand_config_set_mode",
      "switch_bnvib_get_value"}},
    {3,
     {"xboxone_check_privilege", "xboxone_stats_set_stat_real", "xboxone_stats_set_stat_int",
      "xboxone_stats_set_stat_string", "xboxone_achievements_set_progress", "xboxone_set_rich_presence",
      "xboxone_matchmaking_find", "xboxone_matchmaking_send_invites", "xboxone_matchmaking_join_session",
      "uwp_check_privilege", "xboxlive_stats_set_stat_real", "xboxlive_stats_set_stat_int",
      "xboxlive_stats_set_stat_string", "xboxlive_achievements_set_progress", "xboxlive_set_rich_presence",
      "xboxlive_matchmaking_send_invites", "xboxlive_matchmaking_join_session", "psn_init_np_libs",
      "psn_post_leaderboard_score", "matchmaking_add_find_param", "matchmaking_send_invites",
      "psn_set_tus_variable", "switch_accounts_select_account", "switch_irsensor_image_config_set_trimming_start"}},
    {4,
     {"xboxone_sprite_add_from_gamerpicture", "xboxone_matchmaking_create", "xboxone_matchmaking_join_invite",
      "xboxone_read_player_leaderboard", "xboxlive_sprite_add_from_gamerpicture",
      "xboxlive_read_player_leaderboard", "xboxlive_matchmaking_join_invite", "psn_get_leaderboard_score_range",
      "psn_post_leaderboard_score_comment", "psn_get_friends_scores", "matchmaking_send_invites_no_ui",
      "psn_set_tus_data"}},
    {5,
     {"switch_irsensor_common_config_set_all", "switch_irsensor_cluster_config_set_window_of_interest",
      "switch_irsensor_moment_config_set_window_of_interest"}},
    {6,
     {"xboxone_stats_get_leaderboard", "xboxlive_stats_get_leaderboard", "switch_controller_vibrate_hd"}},
    {7,
     {"xboxone_stats_get_social_leaderboard", "xboxlive_stats_get_social_leaderboard"}},
    {8,
     {"switch_controller_support_set_all"}},

};

// Written by hand rather than summed from the groups, so that it can catch a mistake in them. A
// dropped name, or a missing comma that joins two string literals into one, makes the flattened
// list shorter than std::size(kListed) plus this number, and the first registration test stops
// there. Adding a console name means raising it.
constexpr int32_t kConsoleNameCount = 276;

// What one table entry should look like once both sources are merged. The entry's position in the
// vector is its expected index in the built-in table when the module registers into an empty one.
struct SExpectedEntry {
    std::string name;
    int32_t argumentCount;
    int32_t flag;
};

// Flattens the plain list and then the console groups into one sequence in registration order. For
// example, url_open becomes {"url_open", 1, 0}, cloud_file_save becomes {"cloud_file_save", 2, 1}
// because kFlagged holds it, and psn_tick becomes {"psn_tick", 0, 1} because console names are
// flagged without a lookup.
std::vector<SExpectedEntry> ExpectedEntries()
{
    std::vector<SExpectedEntry> expected;
    // The plain list has to go in first: the expected index of every console name is offset by the
    // full length of kListed.
    for (const SListed& listed : kListed)
        expected.push_back({listed.name, listed.argumentCount, kFlagged.count(listed.name) != 0 ? 1 : 0});
    // The flag is a constant 1 here, so console names are not repeated in kFlagged.
    for (const SConsoleGroup& group : kConsoleGroups)
        for (const char* name : group.names) expected.push_back({name, group.argumentCount, 1});
    return expected;
}

// Looks a built-in up by name in the current table and returns its function pointer, so that two
// names can be compared for sharing one body. The helper returns a value, which rules out the
// ASSERT macros; an unknown name is therefore reported by EXPECT_TRUE and the helper carries on.
TBuiltinFunction BodyOf(const char* name)
{
    // Both out values start at something recognisable, -1 and null, so a lookup that writes
    // nothing does not hand back an uninitialised pointer.
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    TBuiltinFunction function = nullptr;
    // Only the body is wanted; null is passed for the other three outputs.
    Code_Function_GetInfo(id, nullptr, &function, nullptr, nullptr);
    return function;
}

// Starts from an empty built-in table and puts the runner's back after.
class ServicesRegistrationTest : public testing::Test {
protected:
    // Redirects the console and swaps in an empty table before any test body runs. The copy in
    // m_table is shallow: it keeps the pointer to the runner's entries, so those must not be freed
    // while the test's table is in place.
    void SetUp() override
    {
        DebugConsole = &m_console;
        m_table = Code_Function_Table;
        // With zero entries the module's first built-in lands at index 0, which lets the first
        // test compare entry i with expected[i] directly. It also keeps the registration from
        // adding to the runner's own entries.
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    }

    // Undoes SetUp in an order that matters: first release what the test registered, then put the
    // saved table back, then reset the module's state.
    void TearDown() override
    {
        // This has to run while Code_Function_Table is still the test's table. After the next line
        // it would release the runner's entries instead, and the test's own would be lost.
        Code_Function_Free();
        Code_Function_Table = m_table;
        Services_Reset();
    }

    // Declared ahead of m_console, so it is constructed before SetUp points DebugConsole at the
    // recorder, and it is destroyed after the recorder, because members go in reverse order.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_console;
    // The runner's table as it was before the test, held by value from SetUp to TearDown.
    SBuiltinTable m_table{};
};

// Checks the table position by position, so a swapped pair, a wrong count or a wrong flag each
// shows up with the name concerned. Both sizes are asserted before the loop, which keeps the index
// within the expected list and the table alike.
TEST_F(ServicesRegistrationTest, RegistersTheWholeListInOrderWithCountsAndFlags)
{
    Services_RegisterBuiltins();
    const std::vector<SExpectedEntry> expected = ExpectedEntries();
    // Compares the tables of this test with each other before the module is judged by them; a
    // failure here points at kListed, the console groups or kConsoleNameCount, not at the
    // registration.
    ASSERT_EQ(expected.size(), std::size(kListed) + kConsoleNameCount);
    // The object runtime's 26 special built-ins follow the services' own.
    ASSERT_EQ(Code_Function_Table.count, int32_t(expected.size()) + 26);
    // The loop ends with the services' own entries. The 26 that follow are covered by the count
    // above, and their names are not looked at.
    for (int32_t i = 0; i < int32_t(expected.size()); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        EXPECT_EQ(entry.name, expected[i].name) << i;
        EXPECT_EQ(entry.argumentCount, expected[i].argumentCount) << entry.name;
        EXPECT_EQ(entry.flag, expected[i].flag) << entry.name;
        // Entries for services this platform does not have still need a body, since a script may
        // name them and the call goes through this pointer.
        EXPECT_NE(entry.function, nullptr) << entry.name;
    }
}

// Compares function pointers, not behaviour: a second name is right when it resolves to the very
// same body as the first. Argument counts may still differ between such a pair, as with
// Ruvo_DisableAds, registered with 0, and ads_disable, registered with 1.
TEST_F(ServicesRegistrationTest, SecondNamesShareTheirBodyAndConsoleNamesShareOne)
{
    Services_RegisterBuiltins();
    // A sample of pairs, second name on the left, taken from the different families. The
    // comparison is symmetric, so the order within a pair matters only for the name printed on
    // failure.
    const std::pair<const char*, const char*> kShared[] = {
        {"Ruvo_OpenURL", "url_open"},
        {"Ruvo_MouseX", "device_mouse_x"},
        {"Ruvo_GetTimer", "get_timer"},
        {"Ruvo_DisableAds", "ads_disable"},
        {"Ruvo_LeaveRating", "shop_leave_rating"},
        {"display_set_gui_maximize", "display_set_gui_maximise"},
        {"winphone_tile_background_colour", "winphone_tile_background_color"},
        {"openfeint_start", "Ruvo_OF_StartDashboard"},
        {"achievement_map_leaderboard", "Ruvo_OF_AddLeaderboard"},
        {"achievement_login_status", "Ruvo_OF_IsOnline"},
    };
    for (const auto& [second, first] : kShared) EXPECT_EQ(BodyOf(second), BodyOf(first)) << second;
    // The counter-example to the pairs above: these two look like aliases but take 5 and 3
    // arguments and have separate bodies, so they must not be merged.
    EXPECT_NE(BodyOf("Ruvo_EnableAds"), BodyOf("ads_enable"));
    // Unlike the pairs, these are held against the named body F_ConsolePlatform. Comparing them
    // with one another would also pass if all of them shared some wrong function.
    for (const SConsoleGroup& group : kConsoleGroups)
        for (const char* name : group.names) EXPECT_EQ(BodyOf(name), F_ConsolePlatform) << name;
}

// In the full registration no earlier group claims one of these names:
// each resolves to the services module's own entry.
TEST_F(ServicesRegistrationTest, EveryNameResolvesToItsServicesEntryAfterStartUp)
{
    // Runs the full registration into the table SetUp emptied, so the services' entries no longer
    // begin at index 0. The index of Ruvo_AddVirtualKey, the first name in the list, serves as
    // their base.
    InitLCLFunctions();
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("Ruvo_AddVirtualKey", &first));
    // From that base the entries must be consecutive: virtual_key_add, at position 4 of the list,
    // has to resolve to first + 4. A name entered twice within the list would fail as well,
    // because one id cannot match two positions.
    const std::vector<SExpectedEntry> expected = ExpectedEntries();
    for (size_t i = 0; i < expected.size(); ++i) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(expected[i].name.c_str(), &id)) << expected[i].name;
        EXPECT_EQ(id, first + int32_t(i)) << expected[i].name;
    }
}

// --------------------------------------------------------------- constants

enum EWhen { ALWAYS, OLD_FORMAT_ONLY, NEW_FORMAT_ONLY };

// A constant's name and value together with the data-file formats that enter it. Old-only and
// new-only rows stay in the same sequence as the others, and the test filters them out, so one
// list describes the order for both formats.
struct SConstant {
    const char* name;
    double value;
    EWhen when;
};

// The module's constants in their documented order.
std::vector<SConstant> DocumentedConstants()
{
    // Starts with the constants whose values are written out. os_win32 and os_windows share 0, and
    // os_psp holds 2 in the old format alone.
    std::vector<SConstant> constants = {
        {"os_unknown", -1, ALWAYS}, {"os_win32", 0, ALWAYS}, {"os_windows", 0, ALWAYS}, {"os_macosx", 1, ALWAYS},
        {"os_psp", 2, OLD_FORMAT_ONLY},
    };
    // Numbered by position from 3, so os_ios is 3 and os_amazon, the seventeenth, is 19. The start
    // stays at 3 in the new format too: leaving os_psp out makes a gap at 2 and does not shift the
    // others. A name inserted in the middle would renumber all that follow.
    const char* const kLaterOS[] = {"os_ios",        "os_android", "os_symbian", "os_linux",   "os_winphone",
                                    "os_tizen",      "os_win8native", "os_wiiu",  "os_3ds",     "os_psvita",
                                    "os_bb10",       "os_ps4",     "os_xboxone", "os_ps3",     "os_xbox360",
                                    "os_uwp",        "os_amazon"};
    for (size_t i = 0; i < std::size(kLaterOS); ++i) constants.push_back({kLaterOS[i], double(3 + i), ALWAYS});
    // These run parallel to the plain platform values with 65536 added: os_llvm_ios is 65539
    // against os_ios at 3, and os_llvm_winphone is 65543 against os_winphone at 7. os_llvm_psp is
    // entered in both formats, although os_psp is not.
    const char* const kLlvm[] = {"os_llvm_win32",   "os_llvm_macosx",  "os_llvm_psp",   "os_llvm_ios",
                                 "os_llvm_android", "os_llvm_symbian", "os_llvm_linux", "os_llvm_winphone"};
    for (size_t i = 0; i < std::size(kLlvm); ++i) constants.push_back({kLlvm[i], double(65536 + i), ALWAYS});
    // Values that do not follow a simple count are spelled out. Different families may reuse a
    // number, as device_ios_ipad and device_tablet both do with 2, and the achievement events jump
    // from 1011 to 1015.
    const SConstant kRest[] = {
        {"device_ios_unknown", -1, ALWAYS}, {"device_ios_iphone", 0, ALWAYS}, {"device_ios_iphone_retina", 1, ALWAYS},
        {"device_ios_ipad", 2, ALWAYS}, {"device_ios_ipad_retina", 3, ALWAYS}, {"device_ios_iphone5", 4, ALWAYS},
        {"device_emulator", 256, ALWAYS}, {"device_tablet", 2, ALWAYS},
        {"browser_not_a_browser", -1, ALWAYS}, {"browser_unknown", 0, ALWAYS}, {"browser_ie", 1, ALWAYS},
        {"browser_firefox", 2, ALWAYS}, {"browser_chrome", 3, ALWAYS}, {"browser_safari", 4, ALWAYS},
        {"browser_safari_mobile", 5, ALWAYS}, {"browser_opera", 6, ALWAYS}, {"browser_android_default", 7, ALWAYS},
        {"browser_windows_store", 8, ALWAYS}, {"browser_tizen", 9, ALWAYS}, {"browser_ie_mobile", 10, ALWAYS},
        {"of_challenge_win", 0, ALWAYS}, {"of_challenge_lose", 1, ALWAYS}, {"of_challenge_tie", 2, ALWAYS},
        {"leaderboard_type_number", 0, ALWAYS}, {"leaderboard_type_time_mins_secs", 1, ALWAYS},
        {"achievement_our_info", 1002, ALWAYS}, {"achievement_friends_info", 1003, ALWAYS},
        {"achievement_leaderboard_info", 1004, ALWAYS}, {"achievement_achievement_info", 1005, ALWAYS},
        {"achievement_pic_loaded", 1006, ALWAYS}, {"achievement_challenge_completed", 1007, ALWAYS},
        {"achievement_challenge_completed_by_remote", 1008, ALWAYS},
        {"achievement_challenge_received", 1009, ALWAYS}, {"achievement_challenge_list_received", 1010, ALWAYS},
        {"achievement_challenge_launched", 1011, ALWAYS}, {"achievement_stat_event", 1015, ALWAYS},
        {"achievement_filter_all_players", 0, ALWAYS}, {"achievement_filter_friends_only", 1, ALWAYS},
        {"achievement_filter_favorites_only", 2, ALWAYS}, {"achievement_filter_friends_alt", 3, ALWAYS},
        {"achievement_type_achievement_challenge", 0, ALWAYS}, {"achievement_type_achievement_score", 1, ALWAYS},
    };
    constants.insert(constants.end(), std::begin(kRest), std::end(kRest));
    const char* const kAssets[] = {"asset_unknown", "asset_object", "asset_sprite", "asset_sound",   "asset_room",
                                   "asset_background", "asset_path", "asset_script", "asset_font", "asset_timeline"};
    // Counts from -1, giving asset_unknown -1, asset_object 0 and asset_timeline 8. The index is
    // turned into a double before the subtraction; taking 1 from an unsigned zero would wrap to a
    // huge value.
    for (size_t i = 0; i < std::size(kAssets); ++i) constants.push_back({kAssets[i], double(i) - 1, ALWAYS});
    const char* const kDsTypes[] = {"ds_type_map",   "ds_type_list", "ds_type_stack",
                                    "ds_type_queue", "ds_type_grid", "ds_type_priority"};
    // Counts from 1, unlike the neighbouring families: ds_type_map is 1 and ds_type_priority is 6.
    for (size_t i = 0; i < std::size(kDsTypes); ++i) constants.push_back({kDsTypes[i], double(i + 1), ALWAYS});
    const char* const kFbLogin[] = {"fb_login_default",         "fb_login_fallback_to_webview",
                                    "fb_login_no_fallback_to_webview", "fb_login_forcing_webview",
                                    "fb_login_use_system_account", "fb_login_forcing_safari"};
    // The last family entered in both formats. In the old format its final name,
    // fb_login_forcing_safari, is therefore the end of the whole list, which the runner's
    // registration test relies on.
    for (size_t i = 0; i < std::size(kFbLogin); ++i) constants.push_back({kFbLogin[i], double(i), ALWAYS});
    // Three keyboard families kept as separate groups because each restarts its numbering at 0.
    // Together they hold 7 + 12 + 4 = 23 names.
    const std::vector<std::vector<const char*>> kKeyboard = {
        {"kbv_type_default", "kbv_type_ascii", "kbv_type_url", "kbv_type_email", "kbv_type_numbers", "kbv_type_phone",
         "kbv_type_phone_name"},
        {"kbv_returnkey_default", "kbv_returnkey_go", "kbv_returnkey_google", "kbv_returnkey_join",
         "kbv_returnkey_next", "kbv_returnkey_route", "kbv_returnkey_search", "kbv_returnkey_send",
         "kbv_returnkey_yahoo", "kbv_returnkey_done", "kbv_returnkey_continue", "kbv_returnkey_emergency"},
        {"kbv_autocapitalize_none", "kbv_autocapitalize_words", "kbv_autocapitalize_sentences",
         "kbv_autocapitalize_characters"},
    };
    // i restarts with each group, so kbv_type_default, kbv_returnkey_default and
    // kbv_autocapitalize_none are all 0.
    for (const std::vector<const char*>& group : kKeyboard)
        for (size_t i = 0; i < group.size(); ++i) constants.push_back({group[i], double(i), NEW_FORMAT_ONLY});
    return constants;
}

// Registers the module's constants alone, into an empty table that
// replaces the runner's for the test.
class ServicesConstantsTest : public testing::TestWithParam<bool> {
protected:
    // Saves the table and the format switch, because tests overwrite both. The table copy is
    // shallow, so the runner's constants stay reachable through m_table alone until TearDown.
    void SetUp() override
    {
        m_table = BuiltinConstantTable;
        BuiltinConstantTable = SConstantTable{0, nullptr, nullptr, 0};
        m_newFormat = Run_NewFormat;
    }
    // Frees the test's constants before the saved table returns; the other order would free the
    // runner's. The format switch is restored as well, so that a later test does not inherit the
    // format of this one.
    void TearDown() override
    {
        Code_Constant_Free();
        BuiltinConstantTable = m_table;
        Run_NewFormat = m_newFormat;
    }

    // Reads a constant as a number and answers NaN when it is absent or of another kind. NaN
    // compares unequal to everything, itself included, so EXPECT_EQ fails on a missing name,
    // whereas 0 or -1 would be mistaken for a real value such as that of os_unknown.
    static double Value(const char* name)
    {
        const ScriptValue* value = Code_Constant_Find(name);
        return value != nullptr && value->Kind() == KIND_NUMBER ? value->real : std::nan("");
    }

    SConstantTable m_table{};
    bool m_newFormat = false;
};

TEST_P(ServicesConstantsTest, EntersTheDocumentedListForTheDataFileFormat)
{
    // The format has to be set before the registration, which decides by it which constants to
    // enter.
    Run_NewFormat = GetParam();
    Services_RegisterConstants();
    std::vector<SConstant> expected;
    // Entries that depend on the format pass when both sides of the comparison agree: a new-only
    // entry gives true and needs the new format, an old-only entry gives false and needs the old
    // one.
    for (const SConstant& constant : DocumentedConstants())
        if (constant.when == ALWAYS || (constant.when == NEW_FORMAT_ONLY) == Run_NewFormat)
            expected.push_back(constant);
    // A check on the filter with fixed numbers. The old format has 94 constants including os_psp;
    // the new one drops that name and gains the 23 keyboard names, so 94 - 1 + 23 = 116.
    EXPECT_EQ(expected.size(), Run_NewFormat ? 116u : 94u);
    // Fatal on a mismatch, since the loop below takes its bound from the table and indexes the
    // expected list with it.
    ASSERT_EQ(BuiltinConstantTable.count, int32_t(expected.size()));
    for (int32_t i = 0; i < BuiltinConstantTable.count; ++i) {
        // Wrapped in a string so that the text is compared and not the address of the name.
        EXPECT_EQ(std::string(BuiltinConstantTable.names[i]), expected[i].name) << i;
        EXPECT_EQ(BuiltinConstantTable.values[i].real, expected[i].value) << expected[i].name;
    }
    // Repeats the format difference through the lookup by name, the way other code reaches a
    // constant, and not through the arrays.
    EXPECT_EQ(Code_Constant_Find("os_psp") != nullptr, !Run_NewFormat);
    EXPECT_EQ(Code_Constant_Find("kbv_type_default") != nullptr, Run_NewFormat);
    // Two names with the same value must both remain reachable; neither replaces the other.
    EXPECT_EQ(Value("device_tablet"), 2.0);
    EXPECT_EQ(Value("device_ios_ipad"), 2.0);
}

// Runs the parameterised test twice, with Run_NewFormat false and then true. The plain test on the
// same fixture below is not multiplied, and it must not call GetParam, which works only in a
// parameterised test.
INSTANTIATE_TEST_SUITE_P(BothFormats, ServicesConstantsTest, testing::Bool());

// The runner's constant registration ends with the module's, so a name both
// define (os_macosx) resolves to the module's entry, and nothing of it is
// entered twice.
TEST_F(ServicesConstantsTest, RunnerRegistrationEndsWithTheModulesConstants)
{
    // The old format is chosen because fb_login_forcing_safari is the last entry there; in the new
    // format the list would end with kbv_autocapitalize_characters.
    Run_NewFormat = false;
    Code_Constant_Init();
    EXPECT_EQ(std::string(BuiltinConstantTable.names[BuiltinConstantTable.count - 1]), "fb_login_forcing_safari");
    int32_t macosx = 0;
    // Counts by adding the comparison's result, 0 or 1, over the whole table. A lookup by name
    // would find the constant but could not show that it is entered a second time.
    for (int32_t i = 0; i < BuiltinConstantTable.count; ++i)
        macosx += std::string(BuiltinConstantTable.names[i]) == "os_macosx";
    EXPECT_EQ(macosx, 1);
    // This name is absent from the module's documented list, so it shows that the runner's own
    // constants are still in the table beside the module's. Its value follows on from os_amazon at
    // 19.
    EXPECT_EQ(Value("os_tvos"), 20.0);
}

// --------------------------------------------------------------- variables

class ServicesVariablesTest : public testing::Test {
protected:
    // Builds the built-in variable table afresh for each test, so lookups and positions do not
    // depend on what ran before.
    void SetUp() override { Variable_BuiltIn_Init(); }
    void TearDown() override { Variable_BuiltIn_Free(); }

    // Fetches a variable through its getter and, on the way, checks that it is read-only twice
    // over: no setter and canSet false. A value that is not a number becomes NaN, which fails any
    // equality check in the caller.
    static double Read(const char* name)
    {
        const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        EXPECT_NE(entry, nullptr) << name;
        // The check above does not stop the helper, since a function that returns a value cannot
        // use ASSERT. This return keeps a missing entry from being dereferenced.
        if (entry == nullptr) return std::nan("");
        EXPECT_EQ(entry->setter, nullptr) << name;
        EXPECT_FALSE(entry->canSet) << name;
        ScriptValue value;
        // The getter is given no instance and index 0; these variables describe the machine, so
        // nothing about an instance is needed to answer.
        EXPECT_TRUE(entry->getter(nullptr, 0, &value)) << name;
        return value.Kind() == KIND_NUMBER ? value.real : std::nan("");
    }
};

// Before the first frame the view has its start size.
TEST_F(ServicesVariablesTest, ReadOnlyValuesOfThisPlatform)
{
    const int32_t first = Variable_BuiltIn_Find("os_type");
    const char* const kOrder[] = {"os_type", "os_device", "os_version", "os_browser", "browser_width",
                                  "browser_height"};
    // The six variables must occupy consecutive positions in this order, for example
    // browser_height at first + 5. Their absolute position is left open, so other built-in
    // variables can be added ahead of them.
    for (int32_t i = 0; i < int32_t(std::size(kOrder)); ++i) EXPECT_EQ(Variable_BuiltIn_Find(kOrder[i]), first + i);
    EXPECT_EQ(Read("os_type"), 1.0);
    EXPECT_EQ(Read("os_device"), -1.0);
    EXPECT_EQ(Read("os_browser"), -1.0);
    // The same 1024 by 768 that Display_GetViewWidth and Display_GetViewHeight report until a size
    // is stored. A test that stores one has to call Services_DeviceReset afterwards, as the device
    // tests do in their teardown, or these two lines would see its size.
    EXPECT_EQ(Read("browser_width"), 1024.0);
    EXPECT_EQ(Read("browser_height"), 768.0);
    // The version depends on the machine running the test, so it is only required to be a number.
    EXPECT_FALSE(std::isnan(Read("os_version")));
}

// Ties two separate registrations together: scripts compare os_type with os_macosx, so the
// variable and the constant have to carry the same number.
TEST_F(ServicesVariablesTest, OsMacosxIsTheValueOfOsType)
{
    // This fixture manages variables and not constants, so the test itself swaps in an empty
    // constant table and puts the runner's back at the end.
    SConstantTable saved = BuiltinConstantTable;
    BuiltinConstantTable = SConstantTable{0, nullptr, nullptr, 0};
    Services_RegisterConstants();
    const ScriptValue* macosx = Code_Constant_Find("os_macosx");
    ASSERT_NE(macosx, nullptr);
    // The constant is read through the pointer here, before Code_Constant_Free releases the table
    // it was looked up in.
    EXPECT_EQ(macosx->real, Read("os_type"));
    Code_Constant_Free();
    BuiltinConstantTable = saved;
}

// -------------------------------------------------------------- frame step

// A focus loss before a frame is that frame's pause event; the next frame
// clears it.
TEST(ServicesFrameTest, PendingPauseBecomesTheFramesPauseEvent)
{
    CConsoleStateGuard consoles;
    CRecordingConsole console;
    DebugConsole = &console;
    // Sets the pending flag directly, in place of a real loss of focus, so the test needs no
    // window.
    OS_PausePending = true;
    // First frame: the pending flag is moved into the paused state and cleared. If it stayed set,
    // the next frame would report a pause again and the event would not end.
    Services_FrameUpdate();
    EXPECT_TRUE(OS_IsPaused());
    EXPECT_FALSE(OS_PausePending);
    EXPECT_EQ(console.text, "Pause event has been registered for this frame\n");
    // The recorder keeps adding text, so it is emptied before each step; the comparison then sees
    // the output of one frame update alone.
    console.text.clear();
    // Second frame: nothing is pending, so the paused state left by the first frame ends, and that
    // change is logged.
    Services_FrameUpdate();
    EXPECT_FALSE(OS_IsPaused());
    EXPECT_EQ(console.text, "Pause event has been unregistered\n");
    console.text.clear();
    // Third frame: neither pending nor paused, so no state changes and nothing is printed. The
    // messages mark changes of state and are not repeated on every idle frame.
    Services_FrameUpdate();
    EXPECT_FALSE(OS_IsPaused());
    EXPECT_EQ(console.text, "");
}

}  // namespace
