/*
 * Builds the game and save folder paths, derives the device identifier and describes the screens.
 * Paths are assembled in fixed buffers by helpers that refuse what does not fit. The two folders
 * share one flag, g_foldersComputed: a getter that finds it false recomputes both, while pinning a
 * folder sets it and a new bundle identifier clears it. Identity runs from the network interface
 * list, or the machine id, through SHA-1 to hexadecimal text. Getters of folders return pointers
 * into static buffers, whereas the device and screen texts are fresh memory-manager blocks that
 * belong to the caller.
 */
#include "Platform/PlatformPaths.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SDL.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/SHA1.h"
#include "Platform/StringBuffer.h"

char* Platform_GameDataPath = nullptr;

namespace {

constexpr size_t kPathCapacity = 2048;
constexpr size_t kHardwareAddressLength = 6;
constexpr size_t kAddressTextSize = 18;
constexpr size_t kDigestTextSize = 41;

char g_bundleIdentifier[kPlatformBundleIdCapacity] = "zqrunner";
char g_appSupportDirectory[kPathCapacity] = "";
char g_gameDirectory[kPathCapacity] = "/";
char g_saveDirectory[kPathCapacity] = "";
// One flag covers both folders, whether they were computed or pinned, so clearing it also drops a
// pinned folder at the next getter call.
bool g_foldersComputed = false;
char g_executablePath[kPathCapacity] = "";
bool g_executablePathRead = false;

// ------------------------------------------------------- path building ---
// A path is built in out[0..*length) of a kPathCapacity buffer; every
// append refuses (false, length unchanged) what would leave no room for the
// terminator.

bool Append(char* out, size_t* length, const char* text)
{
    size_t size = strlen(text);
    // The comparison is >= because the terminator needs a byte too: with 2040 bytes held, 7 more
    // are accepted (2047) and 8 are refused.
    if (*length + size >= kPathCapacity) return false;
    memcpy(out + *length, text, size + 1);
    *length += size;
    return true;
}

// Appends the components of path[0..size) to the reduced absolute path
// out[0..*length): empty and "." components go, ".." removes the component
// before it (at the root it stays at the root). Room is kept for a final
// "/" and the terminator.
bool AppendComponents(char* out, size_t* length, const char* path, size_t size)
{
    // The result carries no terminator and no final "/", and the root is length 0; the caller adds
    // both. For example, "/a/./b//../c" becomes "/a/c".
    size_t i = 0;
    while (i < size) {
        while (i < size && path[i] == '/') ++i;
        size_t start = i;
        while (i < size && path[i] != '/') ++i;
        size_t n = i - start;
        if (n == 0 || (n == 1 && path[start] == '.')) continue;
        // The loop strips the last component and the line after it strips its separator: "/a/b"
        // shrinks to "/a/" and then to "/a". At length 0 neither does anything, which keeps ".."
        // at the root.
        if (n == 2 && path[start] == '.' && path[start + 1] == '.') {
            while (*length > 0 && out[*length - 1] != '/') --*length;
            if (*length > 0) --*length;
            continue;
        }
        // Counts the separator, the component, and the final "/" and terminator that
        // ComputeGameDirectory adds later without a check. At length 2040 a component of 5 bytes
        // just fits (2048) and one of 6 is refused.
        if (*length + 1 + n + 2 > kPathCapacity) return false;
        out[(*length)++] = '/';
        memcpy(out + *length, path + start, n);
        *length += n;
    }
    return true;
}

// ------------------------------------------------------------- folders ---

// The user's data home without a final "/": XDG_DATA_HOME when it holds an
// absolute path, else the home folder (HOME, or the password entry's) and
// "/.local/share".
bool AppendDataHome(char* out, size_t* length)
{
    const char* dataHome = getenv("XDG_DATA_HOME");
    bool appended;
    if (dataHome != nullptr && dataHome[0] == '/') {
        appended = Append(out, length, dataHome);
    } else {
        const char* home = getenv("HOME");
        // A relative HOME is treated like a missing one, since a folder built from it would depend
        // on the working directory. The check is repeated below for the password entry's folder.
        if (home == nullptr || home[0] != '/') {
            const passwd* entry = getpwuid(getuid());
            home = entry != nullptr ? entry->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return false;
        appended = Append(out, length, home) && Append(out, length, "/.local/share");
    }
    while (appended && *length > 1 && out[*length - 1] == '/') out[--*length] = 0;
    return appended;
}

// Expects *length to be 0 on entry. With the data home "/home/u/.local/share" and the identifier
// "zqrunner" the result is "/home/u/.local/share/zqrunner", or
// "/home/u/.local/share/containers/zqrunner/data/zqrunner" in a sandbox. A failure can leave a
// partial path in out, which the caller must clear.
bool BuildAppSupportPath(char* out, size_t* length)
{
    const char* id = g_bundleIdentifier;
    if (!AppendDataHome(out, length)) return false;
    if (getenv("APP_SANDBOX_CONTAINER_ID") != nullptr &&
        !(Append(out, length, "/containers/") && Append(out, length, id) && Append(out, length, "/data"))) {
        return false;
    }
    return Append(out, length, "/") && Append(out, length, id);
}

// The data file's folder into out (see Platform_GetGameDirectory).
void ComputeGameDirectory(char* out)
{
    const char* path = Platform_GameDataPath;
    // The fallback is written first, so each early return below leaves a valid folder in out.
    strcpy(out, "/");
    if (path == nullptr || path[0] == 0) return;
    const char* lastSlash = strrchr(path, '/');
    // The file name is left out: "/games/a/data.bin" gives 8, the length of "/games/a". A bare
    // file name gives 0, so only the working directory remains.
    size_t folderSize = lastSlash != nullptr ? size_t(lastSlash - path) : 0;

    char built[kPathCapacity];
    size_t length = 0;
    // The working directory goes in first so that leading ".." components have something to climb:
    // "../x/data.bin" started from "/home/u" yields "/home/x/".
    if (path[0] != '/') {
        char workingDirectory[kPathCapacity];
        if (getcwd(workingDirectory, sizeof workingDirectory) == nullptr) return;
        if (!AppendComponents(built, &length, workingDirectory, strlen(workingDirectory))) return;
    }
    if (!AppendComponents(built, &length, path, folderSize)) return;
    built[length++] = '/';
    built[length] = 0;
    // The path is built aside and copied only when complete, so a refusal halfway never leaves a
    // partial folder in out.
    memcpy(out, built, length + 1);
}

// Asking for either folder while the flag is false comes through here, so even a request for the
// game folder creates the application-support folder on disk. A failure counts as computed too:
// the empty save folder stays until the folders are marked stale or pinned.
void ComputeFolders()
{
    ComputeGameDirectory(g_gameDirectory);
    const char* appSupport = Platform_GetAppSupportDirectory();
    size_t length = 0;
    g_saveDirectory[0] = 0;
    if (appSupport[0] != 0 && !(Append(g_saveDirectory, &length, appSupport) && Append(g_saveDirectory, &length, "/")))
        g_saveDirectory[0] = 0;
    g_foldersComputed = true;
}

// Writes to slot only after the size check, so a refused folder leaves the old text whole. A
// folder of 2047 bytes fits if it already ends in "/", but is refused if the slash has yet to be
// added.
bool SetFolder(char* slot, const char* folder, const char* unknown)
{
    if (folder == nullptr || folder[0] == 0) {
        strcpy(slot, unknown);
    } else {
        size_t length = strlen(folder);
        bool addSlash = folder[length - 1] != '/';
        if (length + (addSlash ? 1 : 0) >= kPathCapacity) return false;
        memcpy(slot, folder, length);
        if (addSlash) slot[length++] = '/';
        slot[length] = 0;
    }
    // Without this the next getter would recompute both folders and overwrite the pinned text.
    g_foldersComputed = true;
    return true;
}

// The identifier becomes a single path component in BuildAppSupportPath, so separators, "." and
// ".." would lead to another folder. The length limit is also what lets
// Platform_SetBundleIdentifier use strcpy.
bool IsAcceptableBundleId(const char* id)
{
    if (id == nullptr || id[0] == 0 || strlen(id) >= size_t(kPlatformBundleIdCapacity)) return false;
    if (strcmp(id, ".") == 0 || strcmp(id, "..") == 0) return false;
    return strpbrk(id, "/\\") == nullptr;
}

// ----------------------------------------------------- device identity ---

struct SLinkAddress {
    unsigned index;
    // Filled in only while searching for the default interface; a lookup by name leaves it false.
    bool permanent;
    unsigned char bytes[kHardwareAddressLength];
};

// Whether the system reports the interface's address as the device's own
// (address assignment type 0) rather than one it made up or was given.
bool HasPermanentAddress(const char* interfaceName)
{
    char path[128];
    // snprintf returns the length the whole path needs, so a cut path is noticed here and never
    // opened.
    if (snprintf(path, sizeof path, "/sys/class/net/%s/addr_assign_type", interfaceName) >= int(sizeof path))
        return false;
    FILE* file = fopen(path, "r");
    if (file == nullptr) return false;
    int type = -1;
    bool read = fscanf(file, "%d", &type) == 1;
    fclose(file);
    return read && type == 0;
}

bool IsZero(const unsigned char* bytes)
{
    for (size_t i = 0; i < kHardwareAddressLength; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Whether `candidate` serves as the default interface better than `best`.
bool IsBetterDefault(const SLinkAddress& candidate, const SLinkAddress& best, bool haveBest)
{
    if (!haveBest) return true;
    // Permanence outranks the index: a permanent address at index 5 beats a made-up one at index
    // 2. The index decides only between two of the same kind.
    if (candidate.permanent != best.permanent) return candidate.permanent;
    return candidate.index < best.index;
}

// The link-level address of the named interface, or of the default one.
bool FindLinkAddress(const char* name, SLinkAddress* found)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool haveBest = false;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The list holds an entry per address, so one interface can appear several times; only the
        // AF_PACKET entries carry the hardware address. Entries without an address have a null
        // ifa_addr.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != kHardwareAddressLength) continue;
        SLinkAddress candidate{unsigned(link->sll_ifindex), false, {}};
        memcpy(candidate.bytes, link->sll_addr, kHardwareAddressLength);
        // A named interface is taken as it is, ahead of the loopback and zero tests that apply
        // only to the default search.
        if (name != nullptr) {
            if (strcmp(entry->ifa_name, name) != 0) continue;
            *found = candidate;
            haveBest = true;
            break;
        }
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || IsZero(candidate.bytes)) continue;
        candidate.permanent = HasPermanentAddress(entry->ifa_name);
        if (IsBetterDefault(candidate, *found, haveBest)) *found = candidate;
        haveBest = true;
    }
    // The names and addresses read above live inside the list, which is why the candidate holds a
    // copy of the bytes.
    freeifaddrs(list);
    return haveBest;
}

// The text the identifiers hash: the default interface's address, else
// the machine id, else nothing.
void IdentitySource(char* out, size_t size)
{
    char address[kAddressTextSize];
    out[0] = 0;
    if (UDID_MacAddressForInterface(nullptr, address)) {
        snprintf(out, size, "%s", address);
        return;
    }
    FILE* file = fopen("/etc/machine-id", "r");
    if (file == nullptr) return;
    if (fgets(out, int(size), file) == nullptr) out[0] = 0;
    fclose(file);
    // The line ending is cut so that it does not become part of the hashed text.
    out[strcspn(out, "\r\n")] = 0;
}

// The caller owns the block; a failed allocation comes back as null and is passed on by the public
// functions that use this.
char* CopyToBlock(const char* text)
{
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

// Bits of one colour sample of a pixel format: the width of its red mask.
int BitsPerSample(uint32_t format)
{
    int bitsPerPixel = 0;
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    if (SDL_PixelFormatEnumToMasks(format, &bitsPerPixel, &red, &green, &blue, &alpha) != SDL_TRUE) return 0;
    // The set bits of the mask are the sample's width: 0x00FF0000 gives 8 and 0xF800 gives 5. A
    // format without masks gives 0.
    return std::popcount(red);
}

// A failed query turns its values into zeros instead of dropping the entry, so the number of
// entries matches the count written before them. A 1920 by 1080 display at 96 dpi with 8-bit
// samples adds ",(8, 96, 96, 1920, 1080)"; fractions of a dpi are cut off.
void AppendDisplay(StringBuffer* text, int display)
{
    SDL_DisplayMode mode{};
    SDL_Rect bounds{};
    float dpiX = 0.0f, dpiY = 0.0f;
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) mode.format = SDL_PIXELFORMAT_UNKNOWN;
    if (SDL_GetDisplayDPI(display, nullptr, &dpiX, &dpiY) != 0) dpiX = dpiY = 0.0f;
    if (SDL_GetDisplayBounds(display, &bounds) != 0) bounds = SDL_Rect{};
    StringBuffer_AppendFormat(text, ",(%d, %d, %d, %d, %d)", BitsPerSample(mode.format), int(dpiX), int(dpiY),
                              bounds.w, bounds.h);
}

} // namespace

// ------------------------------------------------------------- folders ---

bool Platform_SetBundleIdentifier(const char* identifier)
{
    if (!IsAcceptableBundleId(identifier)) return false;
    strcpy(g_bundleIdentifier, identifier);
    Platform_MarkFoldersStale();
    return true;
}

const char* Platform_GetBundleIdentifier() { return g_bundleIdentifier; }

// Rebuilds the path and checks the folder on each call, regardless of g_foldersComputed, so it
// follows changes in the environment that the cached save folder does not.
const char* Platform_GetAppSupportDirectory()
{
    char* path = g_appSupportDirectory;
    size_t length = 0;
    path[0] = 0;
    if (!BuildAppSupportPath(path, &length)) {
        path[0] = 0;
        return path;
    }
    if (!File_CreateDirectoryTree(path)) {
        ErrorConsole->Output("Cannot create the application-support folder %s\n", path);
        path[0] = 0;
    }
    return path;
}

const char* Platform_GetGameDirectory()
{
    if (!g_foldersComputed) ComputeFolders();
    return g_gameDirectory;
}

const char* Platform_GetSaveDirectory()
{
    if (!g_foldersComputed) ComputeFolders();
    return g_saveDirectory;
}

void Platform_MarkFoldersStale() { g_foldersComputed = false; }

bool Platform_SetGameDirectory(const char* folder) { return SetFolder(g_gameDirectory, folder, "/"); }

bool Platform_SetSaveDirectory(const char* folder) { return SetFolder(g_saveDirectory, folder, ""); }

const char* Platform_GetExecutablePath()
{
    if (!g_executablePathRead) {
        ssize_t length = readlink("/proc/self/exe", g_executablePath, kPathCapacity);
        // readlink writes no terminator. A result that fills the whole buffer may have been cut,
        // so it is emptied just like an error.
        g_executablePath[length > 0 && size_t(length) < kPathCapacity ? length : 0] = 0;
        g_executablePathRead = true;
    }
    return g_executablePath;
}

// ----------------------------------------------------- device identity ---

bool UDID_MacAddressForInterface(const char* name, char out[18])
{
    out[0] = 0;
    SLinkAddress address{};
    bool known = name == nullptr || if_nametoindex(name) != 0;
    if (!known || !FindLinkAddress(name, &address)) {
        DebugConsole->Output("Error: if_nametoindex error\n");
        return false;
    }
    const unsigned char* b = address.bytes;
    // Six pairs of digits, five colons and the terminator make exactly 18 bytes.
    snprintf(out, kAddressTextSize, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return true;
}

void UDID_UDID(char out[41]) { UDID_UDIDWithSalt("", out); }

namespace {

// Feeds a whole text to the digest; one input call takes at most
// 2^31 - 1 bytes.
void SHA1_InputText(SHA1Context* context, const char* text)
{
    // Pieces of 2^30 bytes keep each count within int32_t; a text of 2^31 bytes goes in as two
    // calls.
    constexpr size_t kPiece = size_t(1) << 30;
    for (size_t left = text != nullptr ? strlen(text) : 0; left > 0;) {
        size_t n = left < kPiece ? left : kPiece;
        SHA1_Input(context, text, int32_t(n));
        text += n;
        left -= n;
    }
}

}  // namespace

void UDID_UDIDWithSalt(const char* salt, char out[41])
{
    // The address and the salt go to the digest one after the other, so a
    // salt of any length counts whole.
    char source[kPathCapacity];
    IdentitySource(source, sizeof source);
    SHA1Context context;
    SHA1_Reset(&context);
    SHA1_InputText(&context, source);
    SHA1_InputText(&context, salt);
    SHA1_Result(&context);
    SHA1_FormatHex(&context, out);
}

void Platform_SHA1Hex(const char* text, char out[41])
{
    SHA1Context context;
    SHA1_Reset(&context);
    SHA1_InputText(&context, text);
    SHA1_Result(&context);
    SHA1_FormatHex(&context, out);
}

char* Platform_GetDeviceId()
{
    char id[kDigestTextSize];
    UDID_UDID(id);
    return CopyToBlock(id);
}

void OS_GetDeviceIdentifier(char** out)
{
    *out = Platform_GetDeviceId();
}

char* Platform_GetScreenDescription()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return CopyToBlock("0");
    int displays = SDL_GetNumVideoDisplays();
    // A negative count reports an error; as 0 it yields the text "0" and skips the loop.
    if (displays < 0) displays = 0;
    StringBuffer text;
    StringBuffer_AppendFormat(&text, "%lu", static_cast<unsigned long>(displays));
    for (int display = 0; display < displays; ++display) AppendDisplay(&text, display);
    return CopyToBlock(text.Text());
}
