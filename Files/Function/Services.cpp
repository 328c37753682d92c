/*
 * Connects the services module to the rest of the runner: its named constants, its
 * operating-system variables, its step in each frame and its shutdown and reset. Start-up hands
 * function pointers to other modules, which then call back: the constant provider enters the table
 * below, and the frame step runs the achievement cache before the pause event. The variables keep
 * no copy here; each read runs a getter that returns a fixed number or asks the platform or
 * display layer. The state shared with other modules is the pause request flag, while the
 * Run_NewFormat switch decides which constants are entered.
 */
#include "Function/Services.h"

#include "Base/ScriptValue.h"
#include "Code/Code_Constant.h"
#include "Function/Services_Achievements.h"
#include "Function/Services_Runner.h"
#include "Graphics/Graphics_Window.h"
#include "Networking/ScriptCallQueue.h"
#include "Platform/PlatformLayer.h"
#include "Run/Run_Step.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable_BuiltIn.h"

bool OS_PausePending = false;

// ================================================================ constants

namespace {

// Which data-file format a constant belongs to (Run_NewFormat).
enum EConstantFormat : uint8_t {
    FORMAT_ANY,
    FORMAT_OLD,
    FORMAT_NEW,
};

// A row written with two values keeps the default FORMAT_ANY, so only rows tied to one data-file
// format name a third. For example {"os_ios", 3} is entered under both formats, {"os_psp", 2,
// FORMAT_OLD} under one.
struct SServicesConstant {
    const char* name;
    double value;
    EConstantFormat format = FORMAT_ANY;
};

// Defined later than the runner's own constants, so these win a lookup of
// a name both define. os_llvm_ values are 65536 plus the plain os number;
// no constant takes the achievement event values 1012 to 1014.
const SServicesConstant kServicesConstants[] = {
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2, FORMAT_OLD},
    {"os_ios", 3}, {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13}, {"os_ps4", 14},
    {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_amazon", 19},
    {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539},
    {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542}, {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2}, {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011}, {"achievement_stat_event", 1015},
    {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2}, {"achievement_filter_friends_alt", 3},
    {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
    {"kbv_type_default", 0, FORMAT_NEW}, {"kbv_type_ascii", 1, FORMAT_NEW},
    {"kbv_type_url", 2, FORMAT_NEW}, {"kbv_type_email", 3, FORMAT_NEW},
    {"kbv_type_numbers", 4, FORMAT_NEW}, {"kbv_type_phone", 5, FORMAT_NEW},
    {"kbv_type_phone_name", 6, FORMAT_NEW}, {"kbv_returnkey_default", 0, FORMAT_NEW},
    {"kbv_returnkey_go", 1, FORMAT_NEW}, {"kbv_returnkey_google", 2, FORMAT_NEW},
    {"kbv_returnkey_join", 3, FORMAT_NEW}, {"kbv_returnkey_next", 4, FORMAT_NEW},
    {"kbv_returnkey_route", 5, FORMAT_NEW}, {"kbv_returnkey_search", 6, FORMAT_NEW},
    {"kbv_returnkey_send", 7, FORMAT_NEW}, {"kbv_returnkey_yahoo", 8, FORMAT_NEW},
    {"kbv_returnkey_done", 9, FORMAT_NEW}, {"kbv_returnkey_continue", 10, FORMAT_NEW},
    {"kbv_returnkey_emergency", 11, FORMAT_NEW}, {"kbv_autocapitalize_none", 0, FORMAT_NEW},
    {"kbv_autocapitalize_words", 1, FORMAT_NEW}, {"kbv_autocapitalize_sentences", 2, FORMAT_NEW},
    {"kbv_autocapitalize_characters", 3, FORMAT_NEW},
};

// Run_NewFormat is read at the moment of the call, not stored with the row, so the same table can
// yield different constants when registration runs again after the switch has changed.
bool FormatHolds(EConstantFormat format)
{
    switch (format) {
    case FORMAT_OLD: return !Run_NewFormat;
    case FORMAT_NEW: return Run_NewFormat;
    case FORMAT_ANY: break;
    }
    return true;
}

// ================================================================ variables

// os_type of this platform (os_macosx) and os_browser's "not a browser".
constexpr double kOSType = 1.0;
constexpr double kNotABrowser = -1.0;

// The constant's address is a template argument, so each constant gets its own function with the
// plain getter signature and no extra data has to travel with the pointer. This works because the
// constants live at namespace scope and have static storage.
template <const double* Value>
bool GetConstant(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, *Value);
    return true;
}

// The device type is asked for on every read rather than kept from start-up.
bool GetOSDevice(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, double(Platform_GetDeviceType()));
    return true;
}

// The system version as the platform layer packs it.
bool GetOSVersion(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, double(Platform_GetOSVersion()));
    return true;
}

// A game outside a browser reports the drawing view's size as the
// browser's.
bool GetBrowserWidth(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Display_GetViewWidth());
    return true;
}

// Like the width, this is fetched on each read, so a script sees whatever size the display layer
// reports at that moment.
bool GetBrowserHeight(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Display_GetViewHeight());
    return true;
}

}  // namespace

// =================================================================== entries

void Services_FrameUpdate()
{
    // This call stays ahead of the pause event, so the achievement step has already run in a frame
    // that changes the pause state.
    AchievementCache_Update();
    OS_UpdatePauseEvent();
}

void Services_InstallFrameUpdate() { Run_SetServicesUpdate(Services_FrameUpdate); }

void Services_Shutdown()
{
    AchievementCache_Save();
}

void Services_RegisterConstants()
{
    // Rows are entered in table order, and a row whose format does not hold is skipped whole: its
    // name is not entered from here at all, rather than entered with some neutral value.
    for (const SServicesConstant& constant : kServicesConstants)
        if (FormatHolds(constant.format)) Code_Constant_AddReal(constant.name, constant.value);
}

void Services_AddConstantProvider() { Code_Constant_AddProvider(Services_RegisterConstants); }

void Services_RegisterVariables()
{
    // The null in the last place of all six calls goes with their being read-only: a getter is
    // supplied and nothing to handle a write.
    Variable_BuiltIn_Add("os_type", GetConstant<&kOSType>, nullptr);
    Variable_BuiltIn_Add("os_device", GetOSDevice, nullptr);
    Variable_BuiltIn_Add("os_version", GetOSVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", GetConstant<&kNotABrowser>, nullptr);
    Variable_BuiltIn_Add("browser_width", GetBrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", GetBrowserHeight, nullptr);
}

// Only state is put back. The frame update and the constant provider are not installed here; they
// have their own functions, which the test reset has to call as well.
void Services_Reset()
{
    AchievementCache_Reset();
    Display_ResetViewSize();
    Services_RunnerReset();
    ScriptCallQueue_Reset();
    // A request left from a focus loss before the reset would otherwise still be pending when the
    // next frame step handles the pause event.
    OS_PausePending = false;
}
