/*
 * Loads Steam's shared library at run time, starts its API and gives the rest of the program its
 * interfaces, callback bindings and request ids. Steam_Init writes the app id file, opens the
 * library, resolves its functions into Steam_EntryPoints, then fills the interface table and
 * starts the feature modules. A failed start is remembered, and later calls do nothing until
 * Steam_Reset. Once started, Steam_Update pumps the callbacks and Steam_Shutdown undoes the start,
 * closing the library last. The interface getters give null while there is no table, so callers
 * have to check.
 */
#include "Steam/Steam_Main.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/PlatformPaths.h"
#include "Steam/Steam_Callbacks.h"
#include "Steam/Steam_Friends.h"
#include "Steam/Steam_Leaderboards.h"
#include "Steam/Steam_RemoteStorage.h"
#include "Steam/Steam_Screenshots.h"
#include "Steam/Steam_UGC.h"
#include "Steam/Steam_UserStats.h"
#include "Support/Support_Data_Structures/DS_Map.h"

// Either wholly null or wholly filled: the pointers are stored after all lookups succeed, and
// CloseLibrary clears them again.
SSteamAPIEntryPoints Steam_EntryPoints{};

namespace {

constexpr const char* kSteamLibraryName = "libsteam_api.so";
constexpr const char* kLoadFailedText = "Error loading libsteam_api.so";
constexpr const char* kInitSafeFailedText = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
constexpr int32_t kAppIdPathCapacity = 1024;
constexpr int32_t kLibraryPathCapacity = 2048;

bool g_bSteamInitialised = false;
// Set by a failed start alone; a successful one leaves it false, so Steam_Init may run again after
// Steam_Shutdown.
bool s_attempted = false;
// Points at string literals, so it is replaced freely and never freed.
const char* s_errorText = nullptr;
void* s_library = nullptr;
SSteamInterfaces* s_interfaces = nullptr;
char* s_executablePath = nullptr;

// The interfaces in the order they are asked for, with their slots.
struct SInterfaceRequest {
    const char* version;
    ESteamInterfaceSlot slot;
};

// The array's length is fixed by kSteamInterfaceCount. A row too many does not compile, but a row
// too few leaves a zeroed entry with a null version, so the count and the rows have to change
// together.
constexpr SInterfaceRequest kInterfaceRequests[kSteamInterfaceCount] = {
    {kSteamVersionUser, STEAM_USER},
    {kSteamVersionFriends, STEAM_FRIENDS},
    {kSteamVersionUtils, STEAM_UTILS},
    {kSteamVersionMatchmaking, STEAM_MATCHMAKING},
    {kSteamVersionMatchmakingServers, STEAM_MATCHMAKING_SERVERS},
    {kSteamVersionUserStats, STEAM_USER_STATS},
    {kSteamVersionApps, STEAM_APPS},
    {kSteamVersionNetworking, STEAM_NETWORKING},
    {kSteamVersionRemoteStorage, STEAM_REMOTE_STORAGE},
    {kSteamVersionScreenshots, STEAM_SCREENSHOTS},
    {kSteamVersionHttp, STEAM_HTTP},
    {kSteamVersionUnifiedMessages, STEAM_UNIFIED_MESSAGES},
    {kSteamVersionController, STEAM_CONTROLLER},
    {kSteamVersionUGC, STEAM_UGC},
    {kSteamVersionAppList, STEAM_APP_LIST},
    {kSteamVersionMusic, STEAM_MUSIC},
    {kSteamVersionMusicRemote, STEAM_MUSIC_REMOTE},
    {kSteamVersionHtmlSurface, STEAM_HTML_SURFACE},
    {kSteamVersionInventory, STEAM_INVENTORY},
    {kSteamVersionVideo, STEAM_VIDEO},
};

// The feature modules, started in this order after their log lines.
struct SFeatureModule {
    const char* line;
    void (*init)();
};

constexpr SFeatureModule kFeatureModules[] = {
    {"Steam - Steam_UserStats_Init()\n", Steam_UserStats_Init},
    {"Steam - Steam_RemoteStorage_Init()\n", Steam_RemoteStorage_Init},
    {"Steam - Steam_Screenshots_Init()\n", Steam_Screenshots_Init},
    {"Steam - Steam_Friends_Init()\n", Steam_Friends_Init},
    {"Steam - Steam_UGC_Init()\n", Steam_UGC_Init},
};

// Run in the same order as the starts, not in reverse. A new module needs an entry both here and
// in kFeatureModules.
void (*const kFeatureShutdowns[])() = {
    Steam_UserStats_Shutdown, Steam_RemoteStorage_Shutdown, Steam_Screenshots_Shutdown,
    Steam_Friends_Shutdown,   Steam_UGC_Shutdown,
};

const char* ExecutablePath()
{
    return s_executablePath != nullptr ? s_executablePath : Platform_GetExecutablePath();
}

// The Steam app id is held signed with the game options: negative when the
// bundle gave it.
int32_t AppId()
{
    // The field is unsigned, so the cast brings the sign back: a stored 4294966816 reads as -480.
    return int32_t(GeneralInfo.steamAppId);
}

// steam_appid.txt beside the executable; a bare executable name lies in
// the current folder.
void WriteAppIdFile(int32_t appId)
{
    const char* executable = ExecutablePath();
    char* folder = strchr(executable, '/') != nullptr ? File_ExtractDir(executable) : String_Duplicate(".");
    char path[kAppIdPathCapacity];
    // A path longer than the buffer is cut, not refused.
    snprintf(path, sizeof path, "%s/steam_appid.txt", folder != nullptr ? folder : ".");
    MemoryManager_Free(folder);
    DebugConsole->Output("steamfile:%s\n", path);
    // A negative id is only logged, with its sign turned round, and no file is written; the path
    // line above appears either way.
    if (appId < 0) {
        DebugConsole->Output("Steam being initialised with appId %d\n", -appId);
        return;
    }
    FILE* file = fopen(path, "wb");
    if (file == nullptr) {
        DebugConsole->Output("Failed to open %s\n", path);
        return;
    }
    fprintf(file, "%d", appId);
    fclose(file);
}

// Ends a failed start. Marking the attempt makes later Steam_Init calls return at once, so the
// load is not tried again until Steam_Reset.
void FailureTail()
{
    s_attempted = true;
    if (s_errorText != nullptr)
        DebugConsole->Output("SteamInit failed: %s\n", s_errorText);
    else
        DebugConsole->Output("SteamInit failed with no msg\n");
}

void CloseLibrary()
{
    if (s_library != nullptr) dlclose(s_library);
    s_library = nullptr;
    // The pointers lead into the library just closed. Cleared, they make the register and
    // unregister functions below do nothing instead of jumping into unmapped code.
    Steam_EntryPoints = SSteamAPIEntryPoints{};
}

// The library's name in place of everything after the path's last '/'; the
// bare name when there is no '/'. False when the result does not fit.
bool LibraryPathBeside(const char* path, char* out)
{
    const char* slash = strrchr(path, '/');
    // The length counts the '/' itself: for "/opt/game/runner" it is 10, which keeps "/opt/game/"
    // and gives "/opt/game/libsteam_api.so". With 0, "%.*s" writes nothing.
    const int32_t folderLength = slash != nullptr ? int32_t(slash - path + 1) : 0;
    const int written = snprintf(out, kLibraryPathCapacity, "%.*s%s", folderLength, path, kSteamLibraryName);
    // snprintf returns the length the whole text would have had, so 2048 or more means it was cut;
    // 2047 is the longest that fits with its ending null.
    return written > 0 && written < kLibraryPathCapacity;
}

// dlopen of the library beside the path; the handle or null.
void* OpenBeside(const char* path)
{
    char libraryPath[kLibraryPathCapacity];
    if (!LibraryPathBeside(path, libraryPath)) return nullptr;
    // With RTLD_LAZY the library's own function references are bound when first called, so an
    // unresolved one does not show here.
    return dlopen(libraryPath, RTLD_LAZY);
}

bool KeepLibrary(void* library)
{
    // Has to be stored before the lookup, because SteamLib_ResolveEntryPoints reads the handle
    // from s_library.
    s_library = library;
    if (SteamLib_ResolveEntryPoints()) return true;
    CloseLibrary();
    s_errorText = kLoadFailedText;
    return false;
}

// The start's steps after the library is loaded: the API, the interfaces,
// the warning hook and the feature modules.
bool StartSteamAPI()
{
    DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
    // On failure the library stays open and its entry points stay set; Steam_Reset is what closes
    // it then.
    if (!Steam_EntryPoints.initSafe()) {
        DebugConsole->Output("SteamAPI_InitSafe() failed\n");
        s_errorText = kInitSafeFailedText;
        DebugConsole->Output("Steam_Init\n");
        return false;
    }
    s_interfaces =
        static_cast<SSteamInterfaces*>(MemoryManager_Alloc(sizeof(SSteamInterfaces), __FILE__, __LINE__, true));
    // The table is filled before the modules start, so their init functions can already use the
    // getters. An interface that is not found does not stop the start.
    if (s_interfaces != nullptr) Steam_AcquireInterfaces(s_interfaces);
    DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (ISteamClient* client = Steam_EntryPoints.client()) client->SetWarningMessageHook(Steam_WarningMessageHook);
    for (const SFeatureModule& module : kFeatureModules) {
        DebugConsole->Output("%s", module.line);
        module.init();
    }
    return true;
}

}  // namespace

// ============================================================= start-up

void MacAppSteamInit(const char* idText)
{
    const long long read = idText != nullptr ? strtoll(idText, nullptr, 10) : 0;
    // Clamped to plus or minus INT32_MAX, leaving out INT32_MIN, so that the negation below cannot
    // overflow.
    const int32_t id = read > INT32_MAX ? INT32_MAX : read < -INT32_MAX ? -INT32_MAX : int32_t(read);
    DebugConsole->Output("MacAppSteamInit %d\n", id);
    if (id == 0) return;
    // Stored negative whatever sign the text had: "480" and "-480" both become -480. That sign is
    // what keeps WriteAppIdFile from writing a file.
    GeneralInfo.steamAppId = uint32_t(id < 0 ? id : -id);
    Steam_Init();
}

void Steam_Init()
{
    if (g_bSteamInitialised || s_attempted) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = AppId();
    // Without an id nothing is marked as attempted, so a later call with an id can still start
    // Steam.
    if (appId == 0) return;
    // Comes before the library starts, since Steam's API looks for steam_appid.txt while it
    // initialises.
    WriteAppIdFile(appId);
    DebugConsole->Output("Steam_Init\n");
    if (!LoadSteamLib()) {
        DebugConsole->Output("Failed LoadSteamLib() call: %s\n", s_errorText != nullptr ? s_errorText : "");
        FailureTail();
        return;
    }
    if (!StartSteamAPI()) {
        FailureTail();
        return;
    }
    // Set after the modules have started, so Steam_IsInitialised still answers false inside their
    // init functions.
    g_bSteamInitialised = true;
    DebugConsole->Output("g_bSteamInitialised being set to true");
    DebugConsole->Output("Steam_Init\n");
    DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
}

// Tries the executable's folder first, then that of Platform_GameDataPath. The second place is
// tried only when the first open fails: a library that opens but lacks an entry point ends the
// load there.
bool LoadSteamLib()
{
    const char* executable = ExecutablePath();
    if (void* library = OpenBeside(executable)) return KeepLibrary(library);
    char tried[kLibraryPathCapacity];
    // Rebuilt for the log line alone; a path that did not fit is shown as empty.
    if (!LibraryPathBeside(executable, tried)) tried[0] = '\0';
    DebugConsole->Output("Error: Failed to load libsteam_api.so from  %s\n", tried);
    // dlerror may have nothing to report, for instance when the path did not fit and dlopen was
    // never called.
    if (const char* reason = dlerror()) DebugConsole->Output("dlerror:%s\n", reason);
    if (Platform_GameDataPath == nullptr) {
        DebugConsole->Output("GameName not set at this point\n");
        s_errorText = kLoadFailedText;
        return false;
    }
    // Everything after the last '/' is dropped, so the data path needs its closing '/' for its own
    // folder to be searched: "/opt/game/assets" looks in "/opt/game/".
    if (void* library = OpenBeside(Platform_GameDataPath)) return KeepLibrary(library);
    const char* reason = dlerror();
    DebugConsole->Output("Error: Failed to load libsteam_api.so: %s\n", reason != nullptr ? reason : "");
    s_errorText = kLoadFailedText;
    return false;
}

// A missing entry point would be called through as null later: every one
// is looked up and logged, and any one missing fails the load.
bool SteamLib_ResolveEntryPoints()
{
    void* symbols[kSteamEntryPointCount];
    bool all = true;
    for (int32_t i = 0; i < kSteamEntryPointCount; ++i) {
        // Clears any older error, so that the dlerror after dlsym speaks of this symbol only.
        dlerror();
        symbols[i] = dlsym(s_library, kSteamEntryPointNames[i]);
        const char* reason = dlerror();
        if (reason == nullptr && symbols[i] != nullptr) continue;
        DebugConsole->Output("ERROR: Failed to find function %s :error %s\n", kSteamEntryPointNames[i],
                             reason != nullptr ? reason : "null symbol");
        all = false;
    }
    if (!all) return false;
    SSteamAPIEntryPoints& e = Steam_EntryPoints;
    // The indexes follow the order of kSteamEntryPointNames. Moving a name there without moving
    // its line here would call one function through another's type.
    e.init = reinterpret_cast<TSteamAPI_Init>(symbols[0]);
    e.initSafe = reinterpret_cast<TSteamAPI_InitSafe>(symbols[1]);
    e.client = reinterpret_cast<TSteamClient>(symbols[2]);
    e.runCallbacks = reinterpret_cast<TSteamAPI_RunCallbacks>(symbols[3]);
    e.shutdown = reinterpret_cast<TSteamAPI_Shutdown>(symbols[4]);
    e.getHSteamUser = reinterpret_cast<TSteamAPI_GetHSteamUser>(symbols[5]);
    e.getHSteamPipe = reinterpret_cast<TSteamAPI_GetHSteamPipe>(symbols[6]);
    e.registerCallback = reinterpret_cast<TSteamAPI_RegisterCallback>(symbols[7]);
    e.unregisterCallback = reinterpret_cast<TSteamAPI_UnregisterCallback>(symbols[8]);
    e.registerCallResult = reinterpret_cast<TSteamAPI_RegisterCallResult>(symbols[9]);
    e.unregisterCallResult = reinterpret_cast<TSteamAPI_UnregisterCallResult>(symbols[10]);
    return true;
}

// Fills the slots in request order and stops at the first interface not found, leaving the later
// slots as they were. If the HTML surface is missing, inventory and video are not asked for
// either.
bool Steam_AcquireInterfaces(SSteamInterfaces* table)
{
    if (Steam_EntryPoints.client() == nullptr) return false;
    const HSteamUser user = Steam_EntryPoints.getHSteamUser();
    const HSteamPipe pipe = Steam_EntryPoints.getHSteamPipe();
    for (const SInterfaceRequest& request : kInterfaceRequests) {
        ISteamClient* client = Steam_EntryPoints.client();
        if (client == nullptr) return false;
        // The utils interface belongs to the pipe and not to a user, so it has its own call
        // without the user handle.
        void* found = request.slot == STEAM_UTILS ? client->GetISteamUtils(pipe, request.version)
                                                  : client->GetISteamGenericInterface(user, pipe, request.version);
        if (found == nullptr) return false;
        table->slots[request.slot] = found;
    }
    return true;
}

bool Steam_IsInitialised()
{
    return g_bSteamInitialised;
}

void Steam_WarningMessageHook(int32_t, const char* text)
{
    // The text goes through "%s" so that a '%' in Steam's message is not read as a format.
    DebugConsole->Output("%s", text != nullptr ? text : "");
}

// ======================================================== frame and end

void Steam_Update()
{
    if (!g_bSteamInitialised) return;
    // Registered callbacks and call results run inside this call, on the calling thread, and so
    // before the statistics update of the same frame.
    Steam_EntryPoints.runCallbacks();
    Steam_UserStats_Update();
}

void Steam_Shutdown()
{
    if (!g_bSteamInitialised) return;
    DebugConsole->Output("Steam_Shutdown\n");
    // The order matters: modules and call handlers go while the API still runs and the entry
    // points are set, then the API ends, and the library is closed when nothing more is called in
    // it.
    for (void (*shutdown)() : kFeatureShutdowns) shutdown();
    Steam_DestroyCallHandlers();
    Steam_EntryPoints.shutdown();
    g_bSteamInitialised = false;
    MemoryManager_Free(s_interfaces);
    s_interfaces = nullptr;
    CloseLibrary();
}

void Steam_Reset()
{
    // Returns at once after a failed start, which is why the table and the library are released
    // again below.
    Steam_Shutdown();
    MemoryManager_Free(s_interfaces);
    s_interfaces = nullptr;
    CloseLibrary();
    Leaderboard_Reset();
    s_attempted = false;
    s_errorText = nullptr;
    Steam_SetExecutablePath(nullptr);
}

void Steam_SetExecutablePath(const char* path)
{
    // The old copy is freed before the new one is made, so the path passed in must not point into
    // the held copy.
    MemoryManager_Free(s_executablePath);
    s_executablePath = String_Duplicate(path);
}

// =========================================================== interfaces

void* Steam_Interface(ESteamInterfaceSlot slot)
{
    return s_interfaces != nullptr ? s_interfaces->slots[slot] : nullptr;
}

ISteamUser* Steam_GetUser() { return static_cast<ISteamUser*>(Steam_Interface(STEAM_USER)); }
ISteamFriends* Steam_GetFriends() { return static_cast<ISteamFriends*>(Steam_Interface(STEAM_FRIENDS)); }
ISteamUtils* Steam_GetUtils() { return static_cast<ISteamUtils*>(Steam_Interface(STEAM_UTILS)); }
ISteamUserStats* Steam_GetUserStats() { return static_cast<ISteamUserStats*>(Steam_Interface(STEAM_USER_STATS)); }
ISteamApps* Steam_GetApps() { return static_cast<ISteamApps*>(Steam_Interface(STEAM_APPS)); }
ISteamUGC* Steam_GetUGC() { return static_cast<ISteamUGC*>(Steam_Interface(STEAM_UGC)); }

ISteamRemoteStorage* Steam_GetRemoteStorage()
{
    return static_cast<ISteamRemoteStorage*>(Steam_Interface(STEAM_REMOTE_STORAGE));
}

ISteamScreenshots* Steam_GetScreenshots()
{
    return static_cast<ISteamScreenshots*>(Steam_Interface(STEAM_SCREENSHOTS));
}

// False without the utils interface, and then *gameId is left unchanged.
bool Steam_CurrentGameId(uint64_t* gameId)
{
    ISteamUtils* utils = Steam_GetUtils();
    if (utils == nullptr) return false;
    *gameId = utils->GetAppID();
    return true;
}

// ============================================================= requests

int32_t Steam_TakeRequestId()
{
    // The counter is shared with the HTTP requests. Reading and raising it under one lock keeps
    // two threads from taking the same id.
    MutexScope lock(HttpMutex_Get());
    return HttpRequestNextId++;
}

// Takes over the map: a negative one is ignored, and one the event queue refuses is destroyed
// here, as nobody else would free it. The caller must not use the map afterwards.
void Steam_PostEvent(int32_t map)
{
    if (map < 0) return;
    if (Async_PostEvent(map, kSteamAsyncEvent) < 0) DS_MapDestroy(map);
}

// ============================================================== bindings

void Steam_RegisterCallback(CCallbackBase* binding, int32_t callback)
{
    if (Steam_EntryPoints.registerCallback != nullptr) Steam_EntryPoints.registerCallback(binding, callback);
}

void Steam_UnregisterCallback(CCallbackBase* binding)
{
    if (Steam_EntryPoints.unregisterCallback != nullptr) Steam_EntryPoints.unregisterCallback(binding);
}

void Steam_RegisterCallResult(CCallbackBase* binding, SteamAPICall_t call)
{
    if (Steam_EntryPoints.registerCallResult != nullptr) Steam_EntryPoints.registerCallResult(binding, call);
}

void Steam_UnregisterCallResult(CCallbackBase* binding, SteamAPICall_t call)
{
    if (Steam_EntryPoints.unregisterCallResult != nullptr) Steam_EntryPoints.unregisterCallResult(binding, call);
}

namespace {

CSteamCallHandler* s_handlers = nullptr;

}  // namespace

// Puts the new handler at the head of a doubly linked list, through which
// Steam_DestroyCallHandlers can reach handlers still waiting for a result.
CSteamCallHandler::CSteamCallHandler() : m_next(s_handlers)
{
    if (s_handlers != nullptr) s_handlers->m_previous = this;
    s_handlers = this;
}

// Takes the handler out from any place in the list; one without a predecessor is the head, so
// s_handlers moves on to the next.
CSteamCallHandler::~CSteamCallHandler()
{
    if (m_previous != nullptr)
        m_previous->m_next = m_next;
    else
        s_handlers = m_next;
    if (m_next != nullptr) m_next->m_previous = m_previous;
}

// Being noexcept, a null return makes the new expression give null without running the
// constructor, so callers have to check the result.
void* CSteamCallHandler::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CSteamCallHandler::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

// Each destructor unlinks its handler and so moves the head on, which ends the loop. As every
// listed handler is deleted, all of them must have been made with new.
void Steam_DestroyCallHandlers()
{
    while (s_handlers != nullptr) delete s_handlers;
}

int32_t Steam_LiveCallHandlers()
{
    int32_t count = 0;
    for (const CSteamCallHandler* handler = s_handlers; handler != nullptr; handler = handler->m_next) ++count;
    return count;
}

// As with the call handlers, new gives null here when there is no memory, and the constructor is
// not run.
void* CSteamAllocated::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CSteamAllocated::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}
