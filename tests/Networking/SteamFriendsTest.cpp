// The overlay, user and app built-ins against the test library: overlay
// dialogs by index, the overlay callback's flag and lines, persona names
// delivered as Steam events with ids from the shared request counter, and
// the user's and the app's facts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Async/HttpRequest.h"
#include "Run/Run_Async.h"
#include "Steam/SteamInterfaces.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Native.h"
#include "SteamTestSupport.h"

namespace {

// Needs 64 bits. Its low 32 bits are 22202, the value the account id check below expects after the
// cast to uint32_t.
constexpr int64_t kUserId = 76561197960287930LL;

class SteamFriends : public CSteamTest {
protected:
    void SetUp() override
    {
        CSteamTest::SetUp();
        StartSteam();
    }
};

}  // namespace

TEST_F(SteamFriends, OverlayDialogsByIndex)
{
    // The valid indexes run from 0 to 5, so 6 and -1 are the nearest values outside on either
    // side.
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(6)}), 0.0);
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(-1)}), 0.0);
    EXPECT_EQ(Calls(), "") << "nothing opened";
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(5)}), 1.0);
    EXPECT_EQ(Calls(), "ISteamFriends::ActivateGameOverlay Achievements\n");
    // Empties the call log, so that the exact comparison below sees the second dialog alone.
    Forget();
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(0)}), 1.0);
    EXPECT_EQ(Calls(), "ISteamFriends::ActivateGameOverlay Friends\n");
}

TEST_F(SteamFriends, TheOverlayCallbackSetsTheFlagAndSaysSo)
{
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 0.0);
    // The callback is queued here but takes effect when Frame runs, so the flag is read after it.
    const GameOverlayActivated_t active{1};
    QueueCallback(GameOverlayActivated_t::kCallback, &active, sizeof active);
    Frame();
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 1.0);
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 1.0) << "the flag holds between frames";
    const GameOverlayActivated_t inactive{0};
    QueueCallback(GameOverlayActivated_t::kCallback, &inactive, sizeof inactive);
    Frame();
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 0.0);
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"Steam overlay now active\n", "Steam overlay now inactive\n"}))
        << DebugText();
    // Whether the overlay is enabled is a separate answer from the library and does not follow the
    // activated flag, which is 0 by now.
    EXPECT_EQ(CallReal("steam_is_overlay_enabled"), 1.0);
    fake.set("overlay_enabled", 0);
    EXPECT_EQ(CallReal("steam_is_overlay_enabled"), 0.0);
}

// A name Steam knows: an id from the shared counter at once, and the event
// at the next asynchronous stage with the keys in their order.
TEST_F(SteamFriends, AKnownPersonaArrivesAsAnEvent)
{
    fake.addPersona(uint64_t(kUserId) + 1, "Ann \"the\" Player", true);
    // Read before the call because the counter is shared with HTTP requests and need not start at
    // a known number. The call must hand out exactly this value.
    const int32_t next = HttpRequestNextId;
    const double id = CallReal("steam_get_user_persona_name", {ScriptValue::FromInt64(kUserId + 1)});
    EXPECT_EQ(id, double(next));
    EXPECT_GT(HttpRequestNextId, next);
    // Nothing may arrive inside the call itself: the script has to receive the id before the event
    // that carries it.
    EXPECT_TRUE(TakeEvents().empty());
    HandleAsyncEvents();
    const std::vector<SSteamEvent> events = TakeEvents();
    // An ASSERT, because reading events[0] from an empty list would be undefined.
    ASSERT_EQ(events.size(), 1u);
    const SSteamEvent& event = events[0];
    EXPECT_EQ(event.Number("id"), id);
    EXPECT_EQ(event.Text("event_type"), "user_persona_name");
    EXPECT_EQ(event.Text("persona_name"), "Ann \"the\" Player");
    EXPECT_EQ(event.Whole("steamid"), kUserId + 1);
    // Builds a map with the same keys added in the same order and compares how the two are walked.
    // The values are blanks, as the event's own values are checked above. The map belongs to this
    // test and is destroyed at the end.
    const int32_t model = DS_MapCreateFromPairs(3, "id", 0.0, nullptr, "event_type", 0.0, "", "persona_name", 0.0, "");
    DSNative_MapAddInt64(model, "steamid", 0);
    EXPECT_EQ(event.walk, SteamEvent_Snapshot(model).walk);
    DS_MapDestroy(model);
}

// One Steam must fetch first: an id, and no event ever (as the request
// for the name has no answer to wait for).
TEST_F(SteamFriends, AnUnknownPersonaGetsAnIdAndNoEvent)
{
    const int32_t next = HttpRequestNextId;
    EXPECT_EQ(CallReal("steam_get_user_persona_name", {ScriptValue::FromInt64(12345)}), double(next));
    // Exactly one id is used up, even though no event will carry it.
    EXPECT_EQ(HttpRequestNextId, next + 1);
    EXPECT_EQ(Calls(), "ISteamFriends::RequestUserInformation 12345 1\n");
    Frame();
    Frame();
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(SteamFriends, TheUserAndTheApp)
{
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), 1.0);
    const ScriptValue steamId = Call("steam_get_user_steam_id");
    // The kind is asserted before i64 is read. It matters that the id is not a real: at this size
    // doubles are 16 apart, and 76561197960287930 would round to 76561197960287936.
    ASSERT_EQ(steamId.Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(steamId.i64, kUserId);
    EXPECT_EQ(CallReal("steam_get_user_account_id"), double(uint32_t(kUserId)));
    EXPECT_EQ(CallReal("steam_get_app_id"), 480.0);
    fake.set("app_id", 4000000000LL);
    EXPECT_EQ(CallReal("steam_get_app_id"), 4000000000.0) << "unsigned";
    // A number and a text give the same language, so the argument has no influence on the answer.
    for (const ScriptValue& any : {Real(3), Text("whatever")}) {
        const ScriptValue language = Call("steam_current_game_language", {any});
        EXPECT_STREQ(ScriptValue_GetText(&language), "english");
    }
    const ScriptValue languages = Call("steam_available_languages", {Real(0)});
    EXPECT_STREQ(ScriptValue_GetText(&languages), "english,spanish");
    const ScriptValue persona = Call("steam_get_persona_name");
    EXPECT_STREQ(ScriptValue_GetText(&persona), "Fake Player");
    fake.set("logged_on", 0);
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), 0.0);
}

TEST_F(SteamFriends, OverlayPagesForAUserAWebPageAndTheStore)
{
    EXPECT_EQ(CallReal("steam_activate_overlay_browser", {Text("http://example.invalid/")}), 1.0);
    EXPECT_EQ(CallReal("steam_activate_overlay_user", {Text("steamid"), ScriptValue::FromInt64(kUserId)}), 1.0);
    EXPECT_EQ(CallReal("steam_activate_overlay_store", {Real(480)}), 1.0);
    // One comparison covers all three calls in order. The user id is printed in full, which shows
    // that it reached the library without passing through a double.
    EXPECT_EQ(Calls(),
              "ISteamFriends::ActivateGameOverlayToWebPage http://example.invalid/\n"
              "ISteamFriends::ActivateGameOverlayToUser steamid 76561197960287930\n"
              "ISteamFriends::ActivateGameOverlayToStore 480 0\n");
}
