// Steam workshop items: creating an item and submitting an update,
// subscriptions, the subscribed items' install and download state, item
// details, queries, and downloading a content file into the save area.
// Every built-in that answers a request id delivers exactly one Steam
// event for it. The module also listens for items being subscribed,
// unsubscribed and installed, and adds the folders of installed items to
// the read whitelist so the game's file functions can read them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Steam/SteamInterfaces.h"

struct ScriptValue;

// Binds the item callbacks and whitelists the folders of the items already
// subscribed.
void Steam_UGC_Init();
// Unbinds the item callbacks.
void Steam_UGC_Shutdown();

// The details map keys of one item, in their fixed order.
void UGC_AddDetailsToMap(int32_t map, const SteamUGCDetails_t& details);
// The installed item's folder (its parent for a legacy item) joins the read
// whitelist unless a whitelisted folder holds it already.
void UGC_WhitelistItemFolder(PublishedFileId_t item);

void F_SteamUgcDownload(ScriptValue* result, ScriptValue* args);
void F_SteamUgcCreateItem(ScriptValue* result, ScriptValue* args);
void F_SteamUgcStartItemUpdate(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSetItemTitle(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSetItemDescription(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSetItemVisibility(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSetItemTags(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSetItemContent(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSetItemPreview(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSubmitItemUpdate(ScriptValue* result, ScriptValue* args);
void F_SteamUgcGetItemUpdateProgress(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSubscribeItem(ScriptValue* result, ScriptValue* args);
void F_SteamUgcUnsubscribeItem(ScriptValue* result, ScriptValue* args);
void F_SteamUgcNumSubscribedItems(ScriptValue* result, ScriptValue* args);
void F_SteamUgcGetSubscribedItems(ScriptValue* result, ScriptValue* args);
void F_SteamUgcGetItemInstallInfo(ScriptValue* result, ScriptValue* args);
void F_SteamUgcGetItemUpdateInfo(ScriptValue* result, ScriptValue* args);
void F_SteamUgcRequestItemDetails(ScriptValue* result, ScriptValue* args);
void F_SteamUgcCreateQueryUser(ScriptValue* result, ScriptValue* args);
void F_SteamUgcCreateQueryUserEx(ScriptValue* result, ScriptValue* args);
void F_SteamUgcCreateQueryAll(ScriptValue* result, ScriptValue* args);
void F_SteamUgcCreateQueryAllEx(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQuerySetCloudFilenameFilter(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQuerySetMatchAnyTag(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQuerySetSearchText(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQuerySetRankedByTrendDays(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQueryAddRequiredTag(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQueryAddExcludedTag(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQuerySetReturnLongDescription(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQuerySetReturnTotalOnly(ScriptValue* result, ScriptValue* args);
void F_SteamUgcQuerySetAllowCachedResponse(ScriptValue* result, ScriptValue* args);
void F_SteamUgcSendQuery(ScriptValue* result, ScriptValue* args);
