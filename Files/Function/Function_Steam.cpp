/*
 * Starts Steam and makes the steam_* functions callable from game code by adding one constant
 * table of rows to the built-in registry. A row ties a script name to a body declared in the Steam
 * headers, wrapped so that the argument count is checked before the body reads its arguments. The
 * work here happens once per call of the init function; later script calls go through the
 * registered wrappers and do not come back to this code. No state is kept here apart from the
 * read-only table.
 */
#include "Function/Function_Steam.h"

#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Steam/Steam_Friends.h"
#include "Steam/Steam_Leaderboards.h"
#include "Steam/Steam_Main.h"
#include "Steam/Steam_RemoteStorage.h"
#include "Steam/Steam_Screenshots.h"
#include "Steam/Steam_UGC.h"
#include "Steam/Steam_UserStats.h"

namespace {

// A row whose built-in is refused whole when given fewer arguments than
// it is registered with.
template <TArgumentsBody Body, int32_t Count>
constexpr SBuiltinRow Row(const char* name)
{
    // Count goes both into the wrapper and into the row, so the number checked at a call and the
    // number registered cannot drift apart. With F_SteamFileWrite and 3, for example, a call with
    // two arguments is refused and the body may read args[0] to args[2] without a check of its
    // own. With a Count of 0 no call can have too few.
    return SBuiltinRow{name, ZQBuiltin<Body, Count>, Count, false};
}

// A row's number must cover the highest argument its body reads, since the compiler cannot compare
// the two: a body that reads args[2] needs at least 3. Names are what scripts see, so a body can
// serve two of them: steam_get_stat_float and steam_get_stat_avg_rate share F_SteamGetStatFloat,
// and a change to that body alters both. Rows are registered in the order written here, so a row
// moved within the table changes that order.
const SBuiltinRow kSteamBuiltins[] = {
    Row<F_SteamActivateOverlay, 1>("steam_activate_overlay"),
    Row<F_SteamIsOverlayEnabled, 0>("steam_is_overlay_enabled"),
    Row<F_SteamIsOverlayActivated, 0>("steam_is_overlay_activated"),
    Row<F_SteamGetPersonaName, 0>("steam_get_persona_name"),
    Row<F_SteamInitialised, 0>("steam_initialised"),
    Row<F_SteamIsCloudEnabledForApp, 0>("steam_is_cloud_enabled_for_app"),
    Row<F_SteamIsCloudEnabledForAccount, 0>("steam_is_cloud_enabled_for_account"),
    Row<F_SteamFilePersisted, 1>("steam_file_persisted"),
    Row<F_SteamGetQuotaTotal, 0>("steam_get_quota_total"),
    Row<F_SteamGetQuotaFree, 0>("steam_get_quota_free"),
    Row<F_SteamFileWrite, 3>("steam_file_write"),
    Row<F_SteamFileWriteFile, 2>("steam_file_write_file"),
    Row<F_SteamFileRead, 1>("steam_file_read"),
    Row<F_SteamFileDelete, 1>("steam_file_delete"),
    Row<F_SteamFileExists, 1>("steam_file_exists"),
    Row<F_SteamFileSize, 1>("steam_file_size"),
    Row<F_SteamFileShare, 1>("steam_file_share"),
    Row<F_SteamPublishWorkshopFile, 4>("steam_publish_workshop_file"),
    Row<F_SteamIsScreenshotRequested, 0>("steam_is_screenshot_requested"),
    Row<F_SteamSendScreenshot, 3>("steam_send_screenshot"),
    Row<F_SteamIsUserLoggedOn, 0>("steam_is_user_logged_on"),
    Row<F_SteamGetUserSteamId, 0>("steam_get_user_steam_id"),
    Row<F_SteamCurrentGameLanguage, 1>("steam_current_game_language"),
    Row<F_SteamAvailableLanguages, 1>("steam_available_languages"),
    Row<F_SteamActivateOverlayBrowser, 1>("steam_activate_overlay_browser"),
    Row<F_SteamActivateOverlayUser, 2>("steam_activate_overlay_user"),
    Row<F_SteamActivateOverlayStore, 1>("steam_activate_overlay_store"),
    Row<F_SteamGetUserPersonaName, 1>("steam_get_user_persona_name"),
    Row<F_SteamSetAchievement, 1>("steam_set_achievement"),
    Row<F_SteamGetAchievement, 1>("steam_get_achievement"),
    Row<F_SteamClearAchievement, 1>("steam_clear_achievement"),
    Row<F_SteamSetStatInt, 2>("steam_set_stat_int"),
    Row<F_SteamSetStatFloat, 2>("steam_set_stat_float"),
    Row<F_SteamSetStatAvgRate, 3>("steam_set_stat_avg_rate"),
    Row<F_SteamGetStatInt, 1>("steam_get_stat_int"),
    Row<F_SteamGetStatFloat, 1>("steam_get_stat_float"),
    Row<F_SteamGetStatFloat, 1>("steam_get_stat_avg_rate"),
    Row<F_SteamResetAllStats, 0>("steam_reset_all_stats"),
    Row<F_SteamResetAllStatsAchievements, 0>("steam_reset_all_stats_achievements"),
    Row<F_SteamStatsReady, 0>("steam_stats_ready"),
    Row<F_SteamCreateLeaderboard, 3>("steam_create_leaderboard"),
    Row<F_SteamUploadScore, 2>("steam_upload_score"),
    Row<F_SteamDownloadScoresAroundUser, 3>("steam_download_scores_around_user"),
    Row<F_SteamDownloadScores, 3>("steam_download_scores"),
    Row<F_SteamDownloadFriendsScores, 1>("steam_download_friends_scores"),
    Row<F_SteamUploadScoreBuffer, 3>("steam_upload_score_buffer"),
    Row<F_SteamUploadScoreExt, 3>("steam_upload_score_ext"),
    Row<F_SteamUploadScoreBufferExt, 4>("steam_upload_score_buffer_ext"),
    Row<F_SteamGetAppId, 0>("steam_get_app_id"),
    Row<F_SteamGetUserAccountId, 0>("steam_get_user_account_id"),
    Row<F_SteamUgcDownload, 2>("steam_ugc_download"),
    Row<F_SteamUgcCreateItem, 2>("steam_ugc_create_item"),
    Row<F_SteamUgcStartItemUpdate, 2>("steam_ugc_start_item_update"),
    Row<F_SteamUgcSetItemTitle, 2>("steam_ugc_set_item_title"),
    Row<F_SteamUgcSetItemDescription, 2>("steam_ugc_set_item_description"),
    Row<F_SteamUgcSetItemVisibility, 2>("steam_ugc_set_item_visibility"),
    Row<F_SteamUgcSetItemTags, 2>("steam_ugc_set_item_tags"),
    Row<F_SteamUgcSetItemContent, 2>("steam_ugc_set_item_content"),
    Row<F_SteamUgcSetItemPreview, 2>("steam_ugc_set_item_preview"),
    Row<F_SteamUgcSubmitItemUpdate, 2>("steam_ugc_submit_item_update"),
    Row<F_SteamUgcGetItemUpdateProgress, 2>("steam_ugc_get_item_update_progress"),
    Row<F_SteamUgcSubscribeItem, 1>("steam_ugc_subscribe_item"),
    Row<F_SteamUgcUnsubscribeItem, 1>("steam_ugc_unsubscribe_item"),
    Row<F_SteamUgcNumSubscribedItems, 0>("steam_ugc_num_subscribed_items"),
    Row<F_SteamUgcGetSubscribedItems, 1>("steam_ugc_get_subscribed_items"),
    Row<F_SteamUgcGetItemInstallInfo, 2>("steam_ugc_get_item_install_info"),
    Row<F_SteamUgcGetItemUpdateInfo, 2>("steam_ugc_get_item_update_info"),
    Row<F_SteamUgcRequestItemDetails, 2>("steam_ugc_request_item_details"),
    Row<F_SteamUgcCreateQueryUser, 4>("steam_ugc_create_query_user"),
    Row<F_SteamUgcCreateQueryUserEx, 7>("steam_ugc_create_query_user_ex"),
    Row<F_SteamUgcCreateQueryAll, 3>("steam_ugc_create_query_all"),
    Row<F_SteamUgcCreateQueryAllEx, 5>("steam_ugc_create_query_all_ex"),
    Row<F_SteamUgcQuerySetCloudFilenameFilter, 2>("steam_ugc_query_set_cloud_filename_filter"),
    Row<F_SteamUgcQuerySetMatchAnyTag, 2>("steam_ugc_query_set_match_any_tag"),
    Row<F_SteamUgcQuerySetSearchText, 2>("steam_ugc_query_set_search_text"),
    Row<F_SteamUgcQuerySetRankedByTrendDays, 2>("steam_ugc_query_set_ranked_by_trend_days"),
    Row<F_SteamUgcQueryAddRequiredTag, 2>("steam_ugc_query_add_required_tag"),
    Row<F_SteamUgcQueryAddExcludedTag, 2>("steam_ugc_query_add_excluded_tag"),
    Row<F_SteamUgcQuerySetReturnLongDescription, 2>("steam_ugc_query_set_return_long_description"),
    Row<F_SteamUgcQuerySetReturnTotalOnly, 2>("steam_ugc_query_set_return_total_only"),
    Row<F_SteamUgcQuerySetAllowCachedResponse, 2>("steam_ugc_query_set_allow_cached_response"),
    Row<F_SteamUgcSendQuery, 1>("steam_ugc_send_query"),
};
// Stops the build when a row is added or lost without this number being changed too. It counts
// rows only: two rows swapped, a wrong name or a wrong argument count still pass.
static_assert(sizeof kSteamBuiltins / sizeof kSteamBuiltins[0] == 82, "the Steam group has 82 built-ins");

}  // namespace

// Takes nothing and returns nothing, so a caller learns nothing of how Steam's start went. The
// rows are added whatever the outcome, which keeps the steam_* names known to scripts even when
// Steam is not running.
void InitSteamFunctions()
{
    // Comes before the rows so that no built-in of this table can be reached by name until the
    // start-up call has returned.
    Steam_Init();
    // The array is passed whole, without a separate count, so a new row needs no change here. The
    // table and its name literals have static storage, so pointers to them stay valid until the
    // program ends.
    Code_Function_AddRows(kSteamBuiltins);
}
