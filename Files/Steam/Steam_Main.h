// The Steam library, loaded at run time: start-up, the per-frame callback
// pump and shutdown, the flag every steam_* built-in tests first, the
// interface table the feature modules call through, and the rule by which
// Steam results reach game code (asynchronous event 69 with a ds_map).
//
// The library "libsteam_api.so" is looked for beside the executable, then
// beside the game data file. Without it, or when Steam is not running, the
// game runs on and every steam_* built-in gives its not-initialised answer.
// Each interface the library does not hand out is null, and a built-in
// that needs it gives its not-initialised answer as well.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Steam/SteamInterfaces.h"

// The asynchronous event kind of every Steam result.
constexpr int32_t kSteamAsyncEvent = 69;

// The library's entry points, in the order they are resolved; all null
// while no library is loaded.
struct SSteamAPIEntryPoints {
    TSteamAPI_Init init;
    TSteamAPI_InitSafe initSafe;
    TSteamClient client;
    TSteamAPI_RunCallbacks runCallbacks;
    TSteamAPI_Shutdown shutdown;
    TSteamAPI_GetHSteamUser getHSteamUser;
    TSteamAPI_GetHSteamPipe getHSteamPipe;
    TSteamAPI_RegisterCallback registerCallback;
    TSteamAPI_UnregisterCallback unregisterCallback;
    TSteamAPI_RegisterCallResult registerCallResult;
    TSteamAPI_UnregisterCallResult unregisterCallResult;
};
extern SSteamAPIEntryPoints Steam_EntryPoints;

// The twenty interfaces in declaration order (which differs from the order
// they are asked for: user statistics come before matchmaking servers).
enum ESteamInterfaceSlot : int32_t {
    STEAM_USER,
    STEAM_FRIENDS,
    STEAM_UTILS,
    STEAM_MATCHMAKING,
    STEAM_USER_STATS,
    STEAM_APPS,
    STEAM_MATCHMAKING_SERVERS,
    STEAM_NETWORKING,
    STEAM_REMOTE_STORAGE,
    STEAM_SCREENSHOTS,
    STEAM_HTTP,
    STEAM_UNIFIED_MESSAGES,
    STEAM_CONTROLLER,
    STEAM_UGC,
    STEAM_APP_LIST,
    STEAM_MUSIC,
    STEAM_MUSIC_REMOTE,
    STEAM_HTML_SURFACE,
    STEAM_INVENTORY,
    STEAM_VIDEO,
};

struct SSteamInterfaces {
    void* slots[kSteamInterfaceCount];
};

// ------------------------------------------------------------ start-up ---

// The bundle's "ZQMacSteamId" text: logs "MacAppSteamInit %d\n" with the
// number it reads as; a number other than 0 is stored as minus its
// magnitude (an id given by the bundle) and Steam starts.
void MacAppSteamInit(const char* idText);

// Starts Steam once, with the app id the game options hold (0: never).
// Every later call logs "Steam already initialised\n" and does nothing,
// whether the start succeeded or failed.
void Steam_Init();

// Opens the library beside the executable, else beside the game data file,
// and resolves its entry points. False, with the error text set and the
// library closed, when neither opens or an entry point is missing.
bool LoadSteamLib();

// Looks every entry point up in the open library, logging each one that is
// missing; true only when all eleven were found.
bool SteamLib_ResolveEntryPoints();

// Fills the table from the client: false when there is no client or at the
// first interface it does not hand out (the slots after it stay as they
// were).
bool Steam_AcquireInterfaces(SSteamInterfaces* table);

bool Steam_IsInitialised();

// The library's warnings, written unchanged to the debug console.
void Steam_WarningMessageHook(int32_t severity, const char* text);

// ------------------------------------------------------ frame and end ---

// The per-frame callback pump and the statistics store, when initialised.
void Steam_Update();

// Shuts every feature module and the library down when initialised; the
// interface table is freed and the library closed, so a later Steam_Init
// could start again.
void Steam_Shutdown();

// Everything back to before the first start (tests): a running Steam shut
// down, a failed start forgotten, the library closed, the executable path
// of Steam_SetExecutablePath cleared.
void Steam_Reset();

// The executable path that the start-up looks beside (for steam_appid.txt
// and the library) in place of the program's own; null restores it.
void Steam_SetExecutablePath(const char* path);

// ---------------------------------------------------------- interfaces ---
// Null while no table exists (before a start has fetched the interfaces,
// after shutdown) and for an interface the library did not hand out.

void* Steam_Interface(ESteamInterfaceSlot slot);
ISteamUser* Steam_GetUser();
ISteamFriends* Steam_GetFriends();
ISteamUtils* Steam_GetUtils();
ISteamUserStats* Steam_GetUserStats();
ISteamApps* Steam_GetApps();
ISteamRemoteStorage* Steam_GetRemoteStorage();
ISteamScreenshots* Steam_GetScreenshots();
ISteamUGC* Steam_GetUGC();

// The app id the utils interface reports, as the 64-bit game id that
// records carry; false when there is no utils interface.
bool Steam_CurrentGameId(uint64_t* gameId);

// ------------------------------------------------------------ requests ---

// A request id from the shared request counter (taken under "HttpMutex"):
// the counter's value, after which it advances by one.
int32_t Steam_TakeRequestId();

// Queues the map as a Steam event for the next asynchronous stage, which
// destroys it; the map is destroyed here when it cannot be queued.
void Steam_PostEvent(int32_t map);
