/*
 * Answers the game's overlay, user and app calls: each built-in sets a fallback answer, asks a
 * Steam interface, then overwrites the answer if it got one. The only state kept is the overlay
 * flag, written by a callback that the library delivers and read back by
 * F_SteamIsOverlayActivated. Steam_Friends_Init must have made the callback's holder for that flag
 * to follow the overlay; with no holder the answer is 0. A persona name lookup instead returns a
 * request id, and posts an event under that id when the name is already known.
 */
#include "Steam/Steam_Friends.h"

#include "Platform/Console.h"
#include "Steam/Steam_Builtins.h"
#include "Steam/Steam_Callbacks.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Native.h"

namespace {

// steam_activate_overlay's dialog index names one of these.
constexpr const char* kOverlayDialogs[] = {
    "Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements",
};
constexpr uint32_t kOverlayDialogCount = uint32_t(sizeof kOverlayDialogs / sizeof kOverlayDialogs[0]);

// The overlay callback's holder; the binding comes first and calls back
// into the holder.
struct CSteamFriendsCallbacks : CSteamAllocated {
    CSteamFriendsCallbacks() : binding(this, &CSteamFriendsCallbacks::OnGameOverlayActivated) {}

    void OnGameOverlayActivated(GameOverlayActivated_t* record)
    {
        overlayActive = record->active != 0;
        DebugConsole->Output("%s", overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }

    // Constructed before overlayActive gets its first value; no delivery can fall between the two,
    // because the library delivers only inside SteamAPI_RunCallbacks.
    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> binding;
    bool overlayActive = false;
};

CSteamFriendsCallbacks* s_friends = nullptr;

// The built-ins whose answer while Steam is not running is 0, not -1.
ISteamFriends* FriendsOrZero(ScriptValue* result)
{
    // Set before the interface test, so a caller that gets null can simply return.
    Steam_SetReal(result, 0.0);
    return Steam_Ready(Steam_GetFriends);
}

}  // namespace

void Steam_Friends_Init()
{
    s_friends = new CSteamFriendsCallbacks();
}

void Steam_Friends_Shutdown()
{
    delete s_friends;
    // A cleared pointer makes F_SteamIsOverlayActivated answer 0 instead of reading a destroyed
    // holder.
    s_friends = nullptr;
}

// ============================================================ overlay

void F_SteamActivateOverlay(ScriptValue* result, ScriptValue* args)
{
    Steam_SetReal(result, -1.0);
    if (!Steam_IsInitialised()) return;
    // A negative index becomes a huge unsigned one (-1 gives 4294967295), so the one upper-bound
    // test below refuses both ends.
    const uint32_t dialog = uint32_t(ZQGetInt32(args, 0));
    // From here 0 means that Steam runs but no dialog was opened; -1 is kept for Steam not
    // running.
    Steam_SetReal(result, 0.0);
    ISteamFriends* friends = Steam_GetFriends();
    if (dialog >= kOverlayDialogCount || friends == nullptr || ZQArgumentsRejected()) return;
    friends->ActivateGameOverlay(kOverlayDialogs[dialog]);
    Steam_SetReal(result, 1.0);
}

void F_SteamIsOverlayEnabled(ScriptValue* result, ScriptValue*)
{
    Steam_SetReal(result, -1.0);
    if (!Steam_IsInitialised()) return;
    ISteamUtils* utils = Steam_GetUtils();
    Steam_SetReal(result, utils != nullptr && utils->IsOverlayEnabled() ? 1.0 : 0.0);
}

void F_SteamIsOverlayActivated(ScriptValue* result, ScriptValue*)
{
    Steam_SetReal(result, -1.0);
    if (!Steam_IsInitialised()) return;
    Steam_SetReal(result, s_friends != nullptr && s_friends->overlayActive ? 1.0 : 0.0);
}

void F_SteamActivateOverlayBrowser(ScriptValue* result, ScriptValue* args)
{
    ISteamFriends* friends = FriendsOrZero(result);
    if (friends == nullptr) return;
    const char* url = Steam_TextArgument(args, 0);
    // Tested after the arguments are read and before the library is called, so a rejected argument
    // leaves the answer 0 and opens nothing.
    if (ZQArgumentsRejected()) return;
    friends->ActivateGameOverlayToWebPage(url);
    Steam_SetReal(result, 1.0);
}

void F_SteamActivateOverlayUser(ScriptValue* result, ScriptValue* args)
{
    ISteamFriends* friends = FriendsOrZero(result);
    if (friends == nullptr) return;
    const char* dialog = Steam_TextArgument(args, 0);
    const int64_t user = ZQGetInt64(args, 1);
    if (ZQArgumentsRejected()) return;
    friends->ActivateGameOverlayToUser(dialog, uint64_t(user));
    Steam_SetReal(result, 1.0);
}

void F_SteamActivateOverlayStore(ScriptValue* result, ScriptValue* args)
{
    ISteamFriends* friends = FriendsOrZero(result);
    if (friends == nullptr) return;
    const int32_t app = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    friends->ActivateGameOverlayToStore(AppId_t(app), 0);
    Steam_SetReal(result, 1.0);
}

// ======================================================== user and app

void F_SteamGetPersonaName(ScriptValue* result, ScriptValue*)
{
    Steam_SetText(result, nullptr);
    if (!Steam_IsInitialised()) return;
    ISteamFriends* friends = Steam_GetFriends();
    // "Unknown" marks a running Steam without a friends interface; while Steam is not running the
    // text stays empty.
    Steam_SetText(result, friends != nullptr ? friends->GetPersonaName() : "Unknown");
}

void F_SteamInitialised(ScriptValue* result, ScriptValue*)
{
    Steam_SetReal(result, Steam_IsInitialised() ? 1.0 : 0.0);
}

void F_SteamIsUserLoggedOn(ScriptValue* result, ScriptValue*)
{
    Steam_SetReal(result, -1.0);
    if (ISteamUser* user = Steam_Ready(Steam_GetUser)) Steam_SetReal(result, user->BLoggedOn() ? 1.0 : 0.0);
}

void F_SteamGetUserSteamId(ScriptValue* result, ScriptValue*)
{
    Steam_SetInt64(result, -1);
    // Kept as a 64-bit integer: Steam ids go beyond 2^53, above which a real would lose the low
    // digits.
    if (ISteamUser* user = Steam_Ready(Steam_GetUser)) Steam_SetInt64(result, int64_t(user->GetSteamID()));
}

void F_SteamCurrentGameLanguage(ScriptValue* result, ScriptValue*)
{
    Steam_SetText(result, nullptr);
    if (ISteamApps* apps = Steam_Ready(Steam_GetApps)) Steam_SetText(result, apps->GetCurrentGameLanguage());
}

void F_SteamAvailableLanguages(ScriptValue* result, ScriptValue*)
{
    Steam_SetText(result, nullptr);
    if (ISteamApps* apps = Steam_Ready(Steam_GetApps)) Steam_SetText(result, apps->GetAvailableGameLanguages());
}

void F_SteamGetAppId(ScriptValue* result, ScriptValue*)
{
    Steam_SetReal(result, -1.0);
    if (ISteamUtils* utils = Steam_Ready(Steam_GetUtils)) Steam_SetReal(result, double(utils->GetAppID()));
}

void F_SteamGetUserAccountId(ScriptValue* result, ScriptValue*)
{
    Steam_SetReal(result, -1.0);
    // The account id is the low 32 bits of the Steam id, which a real holds exactly.
    if (ISteamUser* user = Steam_Ready(Steam_GetUser)) Steam_SetReal(result, double(uint32_t(user->GetSteamID())));
}

// A name Steam already knows is delivered at the next asynchronous stage;
// one it must fetch first gets an id and no event.
void F_SteamGetUserPersonaName(ScriptValue* result, ScriptValue* args)
{
    ISteamFriends* friends = FriendsOrZero(result);
    if (friends == nullptr) return;
    const uint64_t user = uint64_t(ZQGetInt64(args, 0));
    if (ZQArgumentsRejected()) return;
    // True means that the library has to fetch the user first; the second argument asks for the
    // name alone, without the avatar.
    if (friends->RequestUserInformation(user, true)) {
        Steam_SetReal(result, double(Steam_TakeRequestId()));
        return;
    }
    const char* name = friends->GetFriendPersonaName(user);
    // Taken once and used for both the event and the answer, so the game can match the two.
    const int32_t id = Steam_TakeRequestId();
    // Each entry is a key, a number and a text; the number counts only where the text is null, as
    // for "id".
    const int32_t map = DS_MapCreateFromPairs(3, "id", double(id), static_cast<const char*>(nullptr), "event_type", 0.0,
                                              "user_persona_name", "persona_name", 0.0, name != nullptr ? name : "");
    // Added apart from the other entries, since their numbers are reals and would round a 64-bit
    // id.
    if (map >= 0) DSNative_MapAddInt64(map, "steamid", int64_t(user));
    Steam_PostEvent(map);
    Steam_SetReal(result, double(id));
}
