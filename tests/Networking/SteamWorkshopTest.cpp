// Workshop items against the test library: an update's setters and tags,
// progress maps, the events of item calls and queries with their keys in
// order, installed items whitelisted (and another app's ignored), and
// downloads kept inside the save area.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/Array.h"
#include "Run/Run_Async.h"
#include "Steam/SteamInterfaces.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Native.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "SteamTestSupport.h"
#include "support/Scopes.h"

namespace {

// The owner id that the fake's items carry. Its low 32 bits, 22202, are what the tests expect
// wherever an account id is asked for.
constexpr int64_t kUserId = 76561197960287930LL;

ScriptValue ArrayOf(const std::vector<ScriptValue>& elements)
{
    ScriptValue array;
    // Elements go in one at a time by index. With no elements nothing is assigned, and the result
    // stays a default ScriptValue that never became an array.
    for (size_t i = 0; i < elements.size(); ++i) Array_AssignElement(&array, &elements[i], int32_t(i));
    return array;
}

class SteamWorkshop : public CSteamTest {
protected:
    void SetUp() override
    {
        CSteamTest::SetUp();
        // Points the game and save folders at two separate temporary ones, so a path in the call
        // log shows which of them a name was resolved against.
        m_scope = std::make_unique<CGameFolderScope>(m_game.Path(), m_save.Path());
    }
    void TearDown() override
    {
        // Steam is shut down first, while the game and save folders are still the temporary ones.
        CSteamTest::TearDown();
        m_scope.reset();
    }

    // The one event of the next frame.
    SSteamEvent NextEvent()
    {
        // Exactly one event is expected. With none, a default event is returned, so the caller's
        // checks fail on its missing keys instead of reading past the end of the vector.
        Frame();
        std::vector<SSteamEvent> events = TakeEvents();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? SSteamEvent{} : events[0];
    }

    CTempDir m_game;
    CTempDir m_save;
    std::unique_ptr<CGameFolderScope> m_scope;
};

// A map whose keys went in in the given order, to compare walks with.
std::vector<std::string> WalkOf(const std::vector<std::string>& keys)
{
    // The expected order comes from walking a real map given the same keys, so the tests assume
    // nothing about how a map orders them. The zeros do not matter, since only the walk is
    // returned.
    const int32_t model = DSNative_MapCreate();
    for (const std::string& key : keys) DSNative_MapAddReal(model, key.c_str(), 0);
    std::vector<std::string> walk = SteamEvent_Snapshot(model).walk;
    DS_MapDestroy(model);
    return walk;
}

// Shared by the item details event, where these follow four leading keys, and by each map in a
// query's result list, where they stand alone.
const std::vector<std::string> kDetailKeys = {
    "published_file_id", "result", "file_type", "creator_app_id", "consumer_app_id", "title", "description",
    "steam_id_owner", "time_created", "time_updated", "time_added_to_user_list", "visibility", "banned",
    "accepted_for_use", "tags_truncated", "tags", "handle_file", "handle_preview_file", "filename", "file_size",
    "preview_file_size", "url", "votes_up", "votes_down", "score", "num_children", "account_id_owner"};

}  // namespace

TEST_F(SteamWorkshop, AnItemUpdatesSettersAndSubmit)
{
    StartSteam();
    const ScriptValue update = Call("steam_ugc_start_item_update", {Real(480), ScriptValue::FromInt64(7)});
    ASSERT_EQ(update.Kind(), uint32_t(KIND_INT64));
    // The handle needs more than 32 bits: cut to an int32_t it would be 7. The setters below are
    // given this value unchanged.
    EXPECT_EQ(update.i64, int64_t(0x100000007));
    EXPECT_EQ(CallReal("steam_ugc_set_item_title", {update, Text("My item")}), 1.0);
    EXPECT_EQ(CallReal("steam_ugc_set_item_description", {update, Text("About it")}), 1.0);
    EXPECT_EQ(CallReal("steam_ugc_set_item_visibility", {update, Real(2)}), 1.0);
    // The content folder is looked up in the save area and must exist. "nope" is refused before
    // Steam is called, which is why the log below has a single SetItemContent line.
    std::filesystem::create_directory(m_save.File("content"));
    EXPECT_EQ(CallReal("steam_ugc_set_item_content", {update, Text("content")}), 1.0);
    EXPECT_EQ(CallReal("steam_ugc_set_item_content", {update, Text("nope")}), 0.0);
    EXPECT_EQ(CallReal("steam_ugc_set_item_preview", {update, Text("preview.png")}), 0.0);
    // Any existing file will do as the preview, so the test library is copied under that name. It
    // goes into the game folder, and the same call that answered 0 one line earlier now succeeds.
    std::filesystem::copy_file(TEST_STEAM_LIBRARY, m_game.File("preview.png"));
    EXPECT_EQ(CallReal("steam_ugc_set_item_preview", {update, Text("preview.png")}), 1.0);
    EXPECT_EQ(Calls(), "ISteamUGC::StartItemUpdate 480 7\n"
                       "ISteamUGC::SetItemTitle My item\n"
                       "ISteamUGC::SetItemDescription About it\n"
                       "ISteamUGC::SetItemVisibility 2\n"
                       "ISteamUGC::SetItemContent " + m_save.File("content") + "\n"
                       "ISteamUGC::SetItemPreview " + m_game.File("preview.png") + "\n");
    // The whole text is compared, so it also fixes the order: the content directory is reported
    // before its result, and each refused name leaves exactly one error line.
    EXPECT_EQ(DebugText(), "Found content directory: " + m_save.File("content") + "\n"
                           "SetItemContent result=1\n"
                           "ERROR:failed to find content directory nope\n"
                           "ERROR:failed to find preview file preview.png\n"
                           "found preview file: " + m_game.File("preview.png") + "\n"
                           "SetItemPreview result=1\n");
    // The id returned here is the one the later event must carry; game code has nothing else to
    // match the two by.
    const double id = CallReal("steam_ugc_submit_item_update", {update, Text("first")});
    const SSteamEvent event = NextEvent();
    EXPECT_EQ(event.walk, WalkOf({"id", "event_type", "result", "legal_agreement_required"}));
    EXPECT_EQ(event.Number("id"), id);
    EXPECT_EQ(event.Text("event_type"), "ugc_update_item");
    EXPECT_EQ(event.Number("result"), 1.0);
    EXPECT_EQ(event.Number("legal_agreement_required"), 0.0);
}

// Only string elements are tags; an array without one, or no array at
// all, answers 0 without calling Steam.
TEST_F(SteamWorkshop, TagsAreTheStringsOfTheArray)
{
    StartSteam();
    // No update was started for this handle. The built-in passes on the handle it is given, so the
    // tags can be tested without one.
    const ScriptValue update = ScriptValue::FromInt64(5);
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {update, ArrayOf({Real(1), Real(2)})}), 0.0);
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {update, Text("a")}), 0.0);
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {update, ArrayOf({})}), 0.0);
    EXPECT_EQ(Calls(), "");
    // The number in the middle is dropped and the strings keep their order: three elements go in,
    // and the fake logs a count of 2 followed by a and b.
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {update, ArrayOf({Text("a"), Real(5), Text("b")})}), 1.0);
    EXPECT_EQ(Calls(), "ISteamUGC::SetItemTags 2 a b\n");
}

TEST_F(SteamWorkshop, ProgressMaps)
{
    StartSteam();
    const ScriptValue update = ScriptValue::FromInt64(5);
    // Without a valid map the call still answers 1; there is just nowhere to put the progress.
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_progress", {update, Real(-1)}), 1.0);
    const int32_t map = DSNative_MapCreate();
    // This key must be gone afterwards. The walk below has only the four progress keys, which
    // shows that the map is cleared before it is filled.
    DSNative_MapAddReal(map, "old", 1);
    // Status 6 has no name, so the string is "unknown" while the code is still passed through as
    // 6. Status 3, set further down, has one.
    fake.set("update_status", 6);
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_progress", {update, Real(map)}), 1.0);
    SSteamEvent progress = SteamEvent_Snapshot(map);
    EXPECT_EQ(progress.walk, WalkOf({"status_code", "status_string", "bytes_processed", "bytes_total"}));
    EXPECT_EQ(progress.Number("status_code"), 6.0);
    EXPECT_EQ(progress.Text("status_string"), "unknown");
    EXPECT_EQ(progress.Number("bytes_processed"), 50.0);
    EXPECT_EQ(progress.Number("bytes_total"), 100.0);
    fake.set("update_status", 3);
    CallReal("steam_ugc_get_item_update_progress", {update, Real(map)});
    EXPECT_EQ(SteamEvent_Snapshot(map).Text("status_string"), "UploadingContent");
    DS_MapDestroy(map);
}

TEST_F(SteamWorkshop, ItemCallEvents)
{
    StartSteam();
    const double created = CallReal("steam_ugc_create_item", {Real(480), Real(0)});
    SSteamEvent event = NextEvent();
    EXPECT_EQ(event.walk, WalkOf({"id", "event_type", "result", "legal_agreement_required", "published_file_id"}));
    EXPECT_EQ(event.Number("id"), created);
    EXPECT_EQ(event.Text("event_type"), "ugc_create_item");
    EXPECT_EQ(event.Number("legal_agreement_required"), 1.0);
    // Whole reads only 64-bit entries, so this also checks that the file id was not stored as a
    // real.
    EXPECT_EQ(event.Whole("published_file_id"), 555);
    // Both built-ins give the same event apart from its type, and unlike creation and submission
    // it has no legal agreement key.
    for (const char* kind : {"subscribe", "unsubscribe"}) {
        const double id = CallReal((std::string("steam_ugc_") + kind + "_item").c_str(), {ScriptValue::FromInt64(77)});
        event = NextEvent();
        EXPECT_EQ(event.walk, WalkOf({"id", "event_type", "result", "published_file_id"}));
        EXPECT_EQ(event.Number("id"), id);
        EXPECT_EQ(event.Text("event_type"), std::string("ugc_") + kind + "_item");
        EXPECT_EQ(event.Number("result"), 1.0);
        EXPECT_EQ(event.Whole("published_file_id"), 77);
    }
}

// A call that does not start still answers its id with one event, failed.
TEST_F(SteamWorkshop, ACallThatDoesNotStartEndsWithAFailedEvent)
{
    StartSteam();
    fake.set("zero_calls", 1);
    const double id = CallReal("steam_ugc_subscribe_item", {ScriptValue::FromInt64(77)});
    // Only the asynchronous stage runs here, without Steam_Update. The failed event must therefore
    // have been queued by the built-in itself and not by a callback.
    HandleAsyncEvents();
    const std::vector<SSteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Number("id"), id);
    EXPECT_EQ(events[0].Number("result"), 0.0);
}

TEST_F(SteamWorkshop, DetailMapsHoldEveryKeyInOrder)
{
    StartSteam();
    const double id = CallReal("steam_ugc_request_item_details", {ScriptValue::FromInt64(42), Real(60)});
    // The log is read before any frame has run, so the request and the registration of its call
    // result both happen inside the built-in.
    EXPECT_EQ(Calls(), "ISteamUGC::RequestUGCDetails 42 60\nSteamAPI_RegisterCallResult 3402 1\n");
    const SSteamEvent event = NextEvent();
    std::vector<std::string> keys = {"id", "event_type", "result", "cached_data"};
    // "result" stands in both parts, so the model map is given it twice and settles the repeat by
    // its own rule.
    keys.insert(keys.end(), kDetailKeys.begin(), kDetailKeys.end());
    EXPECT_EQ(event.walk, WalkOf(keys));
    EXPECT_EQ(event.Number("id"), id);
    EXPECT_EQ(event.Text("event_type"), "ugc_item_details");
    EXPECT_EQ(event.Number("cached_data"), 1.0);
    EXPECT_EQ(event.Whole("published_file_id"), 42);
    EXPECT_EQ(event.Number("file_type"), 2.0);
    EXPECT_EQ(event.Number("creator_app_id"), 480.0);
    EXPECT_EQ(event.Number("consumer_app_id"), 481.0);
    EXPECT_EQ(event.Text("title"), "Title 42");
    EXPECT_EQ(event.Text("description"), "A description");
    EXPECT_EQ(event.Whole("steam_id_owner"), kUserId);
    EXPECT_EQ(event.Number("time_added_to_user_list"), 3000.0);
    EXPECT_EQ(event.Number("accepted_for_use"), 1.0);
    EXPECT_EQ(event.Text("tags"), "a,b");
    EXPECT_EQ(event.Whole("handle_preview_file"), 12);
    EXPECT_EQ(event.Text("filename"), "item.dat");
    EXPECT_EQ(event.Text("url"), "http://example.invalid/item");
    EXPECT_EQ(event.Number("score"), 0.75);
    // The account id is the low half of the owner's 64-bit id, 22202, stored as a real, whereas
    // the full id above is a 64-bit entry.
    EXPECT_EQ(event.Number("account_id_owner"), double(uint32_t(kUserId)));
}

// A query's results come as detail maps in a list; a failed one has no
// list; both spend the query.
TEST_F(SteamWorkshop, QueriesAndTheirResults)
{
    StartSteam();
    const ScriptValue query = Call("steam_ugc_create_query_user", {Real(0), Real(1), Real(2), Real(3)});
    ASSERT_EQ(query.Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(query.i64, 900);
    // The script gives only list type, matching type, sort order and page. The built-in puts the
    // user's account id in front and adds creator app 0 and consumer app 480 before the page, so
    // 0, 1, 2, 3 become "0 1 2 0 480 3".
    EXPECT_EQ(Calls(),
              "ISteamUGC::CreateQueryUserUGCRequest " + std::to_string(uint32_t(kUserId)) + " 0 1 2 0 480 3\n");
    // The page is the third argument here but the last one in Steam's call, so 4, 5, 6, 7, 8
    // arrive as "4 5 7 8 6". The fake numbers its queries upwards from 900.
    EXPECT_EQ(Call("steam_ugc_create_query_all_ex", {Real(4), Real(5), Real(6), Real(7), Real(8)}).i64, 901);
    EXPECT_EQ(CallReal("steam_ugc_query_add_required_tag", {query, Text("maps")}), 1.0);
    // Steam takes a flag here, so the number 2 is logged as 1.
    EXPECT_EQ(CallReal("steam_ugc_query_set_match_any_tag", {query, Real(2)}), 1.0);
    EXPECT_EQ(CallReal("steam_ugc_query_set_ranked_by_trend_days", {query, Real(30)}), 1.0);
    EXPECT_TRUE(SteamTest_InOrder(Calls(), {"ISteamUGC::CreateQueryAllUGCRequest 4 5 7 8 6\n",
                                            "ISteamUGC::AddRequiredTag maps\n", "ISteamUGC::SetMatchAnyTag 1\n",
                                            "ISteamUGC::SetRankedByTrendDays 30\n"}))
        << Calls();
    // The log is emptied so that the release counts below start from zero.
    Forget();
    const double id = CallReal("steam_ugc_send_query", {query});
    SSteamEvent event = NextEvent();
    EXPECT_EQ(event.walk, WalkOf({"id", "event_type", "result", "num_results", "total_matching", "ugc_query_handle",
                                  "cached_data", "results_list"}));
    EXPECT_EQ(event.Number("id"), id);
    // The number of results is what this page holds and sets the length of the list; the total
    // counts every match, so 2 and 12 can both be right.
    EXPECT_EQ(event.Number("num_results"), 2.0);
    EXPECT_EQ(event.Number("total_matching"), 12.0);
    EXPECT_EQ(event.Whole("ugc_query_handle"), 900);
    ASSERT_EQ(event.results.size(), 2u);
    EXPECT_EQ(event.results[1].Whole("published_file_id"), 1001);
    EXPECT_EQ(event.results[0].walk, WalkOf(kDetailKeys));
    EXPECT_EQ(CallCount("ISteamUGC::ReleaseQueryUGCRequest 900"), 1);
    // From here the fake reports the query as failed. The event keeps Steam's result code 2, and
    // the release count rises from 1 to 2 because the log was not emptied in between.
    fake.set("query_result", 2);
    CallReal("steam_ugc_send_query", {query});
    event = NextEvent();
    EXPECT_EQ(event.Number("result"), 2.0);
    EXPECT_FALSE(event.Has("results_list"));
    EXPECT_EQ(CallCount("ISteamUGC::ReleaseQueryUGCRequest 900"), 2);
}

// Subscribed items' folders are whitelisted at the start; an installed
// item's folder (a legacy item's parent) when it arrives; another app's
// item changes nothing.
TEST_F(SteamWorkshop, InstalledItemsAreWhitelisted)
{
    // StartSteam would not do here. The item has to be in the fake before Steam starts, but after
    // InstallLibrary, which resets the fake, and the lines printed by the start are needed as
    // well.
    InstallLibrary();
    const std::string first = m_game.Path() + "/workshop/41";
    fake.addItem(41, 480, kItemStateInstalled, first.c_str());
    Register(480);
    EXPECT_TRUE(SteamTest_InOrder(DebugText(),
                                  {"Found 1 subscribed items\n", "Adding Workshop Item to whitelist: " + first + "\n"}))
        << DebugText();
    EXPECT_TRUE(LoadSave_IsUnderWhitelistedFolder(LoadSaveReadWhitelist, first.c_str()));
    // Clears away the start's lines, so that the empty text expected below can only mean that the
    // other app's item was ignored.
    Settle();
    const std::string legacy = m_game.Path() + "/legacy/42/file.bin";
    fake.addItem(42, 480, kItemStateInstalled | kItemStateLegacyItem, legacy.c_str());
    // The app comes first in this record and the item second. The item is the same in both rounds,
    // so the app id alone decides whether the event is acted on.
    const ItemInstalled_t other{999, 42};
    QueueCallback(ItemInstalled_t::kCallback, &other, sizeof other);
    Frame();
    EXPECT_EQ(DebugText(), "");
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_FALSE(LoadSave_IsUnderWhitelistedFolder(LoadSaveReadWhitelist, legacy.c_str()));
    const ItemInstalled_t ours{480, 42};
    QueueCallback(ItemInstalled_t::kCallback, &ours, sizeof ours);
    const SSteamEvent event = NextEvent();
    // This line prints the item in hexadecimal, 42 as 2a; the lines about subscriptions further
    // down print theirs in decimal. The whitelisted folder is the legacy path without its file
    // name.
    EXPECT_EQ(DebugText(), "SteamUGC - an item was installed (2a)\n"
                           "Adding Workshop Item to whitelist: " + m_game.Path() + "/legacy/42\n");
    EXPECT_EQ(event.walk, WalkOf({"event_type", "published_file_id"}));
    EXPECT_EQ(event.Text("event_type"), "ugc_item_installed");
    EXPECT_EQ(event.Whole("published_file_id"), 42);
    EXPECT_TRUE(LoadSave_IsUnderWhitelistedFolder(LoadSaveReadWhitelist, legacy.c_str()));
    ClearDebugText();
    // The item comes first in this record and the app second, the reverse of ItemInstalled_t. The
    // text compared at the end has no whitelist line, so subscribing alone adds no folder.
    const RemoteStoragePublishedFileSubscribed_t subscribed{43, 480};
    QueueCallback(RemoteStoragePublishedFileSubscribed_t::kCallback, &subscribed, sizeof subscribed);
    EXPECT_EQ(NextEvent().Text("event_type"), "ugc_item_subscribed");
    const RemoteStoragePublishedFileUnsubscribed_t unsubscribed{43, 480};
    QueueCallback(RemoteStoragePublishedFileUnsubscribed_t::kCallback, &unsubscribed, sizeof unsubscribed);
    EXPECT_EQ(NextEvent().Text("event_type"), "ugc_item_unsubscribed");
    EXPECT_EQ(DebugText(), "Steam UGC - an item was subscribed (43)\nSteam UGC - an item was unsubscribed (43)\n");
}

TEST_F(SteamWorkshop, SubscribedItemsAndTheirState)
{
    InstallLibrary();
    const std::string folder = m_game.Path() + "/workshop/41";
    // Two items with different states: 41 is installed but out of date, 44 is only waiting for its
    // download. Both count as subscribed.
    fake.addItem(41, 480, kItemStateInstalled | kItemStateNeedsUpdate, folder.c_str());
    fake.addItem(44, 480, kItemStateDownloadPending, "");
    Register(480);
    EXPECT_EQ(CallReal("steam_ugc_num_subscribed_items"), 2.0);
    const int32_t list = DSNative_ListCreate();
    // A value left in the list beforehand. Two items afterwards, not three, show that the list is
    // emptied first.
    DSNative_ListAddReal(list, 99);
    EXPECT_EQ(CallReal("steam_ugc_get_subscribed_items", {Real(list)}), 2.0);
    const CDS_List* items = DS_FindList(list);
    ASSERT_EQ(items->Size(), 2);
    EXPECT_EQ(items->GetItem(0)->Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(items->GetItem(1)->i64, 44);
    // With no list to fill the answer is 0, not the number of subscribed items.
    EXPECT_EQ(CallReal("steam_ugc_get_subscribed_items", {Real(-1)}), 0.0);
    const int32_t map = DSNative_MapCreate();
    EXPECT_EQ(CallReal("steam_ugc_get_item_install_info", {ScriptValue::FromInt64(41), Real(map)}), 1.0);
    SSteamEvent info = SteamEvent_Snapshot(map);
    EXPECT_EQ(info.walk, WalkOf({"size_on_disk", "legacy_item", "folder"}));
    EXPECT_EQ(info.Number("size_on_disk"), 4096.0);
    EXPECT_EQ(info.Text("folder"), folder);
    // Item 44 is not installed, so the call fails, yet the map still loses the three keys that
    // item 41 left in it. Callers cannot count on old values after a failure.
    EXPECT_EQ(CallReal("steam_ugc_get_item_install_info", {ScriptValue::FromInt64(44), Real(map)}), 0.0);
    EXPECT_TRUE(SteamEvent_Snapshot(map).walk.empty()) << "cleared, nothing added";
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_info", {ScriptValue::FromInt64(41), Real(map)}), 1.0);
    info = SteamEvent_Snapshot(map);
    EXPECT_EQ(info.walk, WalkOf({"needs_update", "is_downloading", "bytes_downloaded", "bytes_total", "is_legacy",
                                 "is_download_pending", "is_installed"}));
    // The flags follow the state bits given to the fake: 41 has the update and installed bits set
    // but not the pending one.
    EXPECT_EQ(info.Number("needs_update"), 1.0);
    EXPECT_EQ(info.Number("is_installed"), 1.0);
    EXPECT_EQ(info.Number("is_download_pending"), 0.0);
    EXPECT_EQ(info.Number("bytes_total"), 20.0);
    // Item 50 was never added to the fake, so there is no state to report and the answer is 0.
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_info", {ScriptValue::FromInt64(50), Real(map)}), 0.0);
    DS_MapDestroy(map);
}

// The file lands in the save folder under the caller's name; a name that
// would climb out of it starts nothing.
TEST_F(SteamWorkshop, DownloadsStayInTheSaveArea)
{
    StartSteam();
    const double id = CallReal("steam_ugc_download", {ScriptValue::FromInt64(31), Text("a.dat")});
    // Steam is given the full path in the save folder, while the event's dest_filename below is
    // the name as the caller wrote it. The original filename comes from Steam.
    EXPECT_EQ(Calls(), "ISteamRemoteStorage::UGCDownloadToLocation 31 " + m_save.File("a.dat") +
                           " 0\nSteamAPI_RegisterCallResult 1317 1\n");
    const SSteamEvent event = NextEvent();
    EXPECT_EQ(event.walk, WalkOf({"id", "event_type", "result", "original_filename", "dest_filename", "ugc_handle"}));
    EXPECT_EQ(event.Number("id"), id);
    EXPECT_EQ(event.Text("event_type"), "ugc_download");
    EXPECT_EQ(event.Number("result"), 1.0);
    EXPECT_EQ(event.Text("original_filename"), "original.dat");
    EXPECT_EQ(event.Text("dest_filename"), "a.dat");
    EXPECT_EQ(event.Whole("ugc_handle"), 31);
    Forget();
    // The counter that request ids are taken from. If it has not moved after the loop, the refused
    // downloads used up no id, and no later event can be expected for them.
    const int32_t next = HttpRequestNextId;
    for (const char* name : {"../outside.dat", "../../etc/x", ""}) {
        ClearDebugText();
        // A refused name answers -1 instead of an id. The text is cleared in each round, so every
        // name must print its own message.
        EXPECT_EQ(CallReal("steam_ugc_download", {ScriptValue::FromInt64(31), Text(name)}), -1.0) << name;
        EXPECT_EQ(DebugText(), std::string("steam_ugc_download: \"") + name + "\" names no file in the save area\n");
    }
    // The log was last emptied before the loop, so this one check covers all the refused names.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(HttpRequestNextId, next);
}
