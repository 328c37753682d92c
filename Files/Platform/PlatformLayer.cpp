/*
 * Answers questions about the machine and user from SDL, uname and the environment, and turns
 * filter and padded texts into forms the engine can use. The bundle version and the locale parts
 * live in static buffers whose addresses are handed out directly, so a later set or re-read
 * changes the text behind a pointer already given. The locale is read on first request and kept
 * until a reset. Quit signals reach the program through one atomic flag, which the handler sets
 * and the loops poll.
 */
#include "Platform/PlatformLayer.h"

#include <SDL.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

bool Platform_DirectoryExists(const char* path)
{
    // stat follows symbolic links, so a link to a directory passes; a path that cannot be examined
    // counts as no directory.
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

constexpr float kDefaultDpi = 72.0f;

// The display's resolution along one axis (0 horizontal, 1 vertical).
float Platform_DisplayDpi(int32_t axis)
{
    float dpi[2] = {0.0f, 0.0f};
    // SDL is asked only once video is up. SDL_GetDisplayDPI answers 0 for success, so any other
    // result falls back to the default.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, nullptr, &dpi[0], &dpi[1]) != 0) return kDefaultDpi;
    // Each axis falls back on its own, so a zero in one does not discard a usable value in the
    // other.
    return dpi[axis] > 0.0f ? dpi[axis] : kDefaultDpi;
}

}  // namespace

float Platform_GetDpiX() { return Platform_DisplayDpi(0); }

float Platform_GetDpiY() { return Platform_DisplayDpi(1); }

// ================================================================ bundle

namespace {

constexpr const char* kDefaultBundleVersion = "1.0.0";
// Holds the same text as kDefaultBundleVersion, which a reset copies back in; change the two
// together.
char s_bundleVersion[kPlatformBundleVersionCapacity] = "1.0.0";

}  // namespace

bool Platform_SetBundleVersion(const char* version)
{
    // The length test leaves room for the terminator: 63 characters fit in the 64 bytes and 64 are
    // refused. It must stay ahead of the strcpy, which checks nothing.
    if (version == nullptr || strlen(version) >= sizeof s_bundleVersion) return false;
    strcpy(s_bundleVersion, version);
    return true;
}

const char* Platform_GetBundleVersion() { return s_bundleVersion; }

// ============================================================ OS version

int32_t Platform_OSVersionFromRelease(const char* release)
{
    // Each part is the run of digits before the next "."; the first
    // character that is neither ends the version ("6.1.0-18-amd64").
    uint32_t parts[3] = {0, 0, 0};
    // An empty text ends the loop below at once, so null gives version 0.
    const char* c = release != nullptr ? release : "";
    for (int part = 0; part < 3 && isdigit(static_cast<unsigned char>(*c)); ++part) {
        uint32_t value = 0;
        for (; isdigit(static_cast<unsigned char>(*c)); ++c) value = value * 10 + uint32_t(*c - '0');
        parts[part] = value;
        if (*c != '.') break;
        ++c;
    }
    // Minor and patch are each cut to 12 bits so that neither spills into the field above it. For
    // "6.1.0-18-amd64" the parts are 6, 1 and 0, giving 0x06000000 + 0x1000 = 0x06001000.
    const uint32_t version = (parts[0] << 24) + ((parts[1] << 12) & 0xFFF000u) + (parts[2] & 0xFFFu);
    return static_cast<int32_t>(version);
}

int32_t Platform_GetOSVersion()
{
    utsname names;
    if (uname(&names) != 0) return 0;
    return Platform_OSVersionFromRelease(names.release);
}

double Platform_GetOSType()
{
    return 1.0;
}

int32_t Platform_GetDeviceType()
{
    return -1;
}

int32_t Platform_GetCPUDetails()
{
    return 0;
}

int32_t Platform_GetOrientation()
{
    return 0;
}

void Platform_SetAllowedOrientations(bool, bool, bool, bool) {}

// ================================================================ locale

namespace {

// Room for a two-character language or a region of up to three characters.
constexpr size_t kLocalePartSize = 4;

char s_language[kLocalePartSize] = "";
char s_region[kLocalePartSize] = "";
bool s_localeRead = false;

const char* LocaleSetting()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        // A variable that is set but empty is passed over, so an empty LC_ALL does not hide LANG.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

// "language[_REGION][.codeset][@modifier]" into the two kept parts.
void ReadLocale()
{
    const char* setting = LocaleSetting();
    // Stops at the first delimiter or at the terminator, so reading setting[languageEnd] below
    // stays inside the text. "pt_BR.UTF-8" gives 2, "POSIX" gives 5.
    const size_t languageEnd = strcspn(setting, "_.@");
    // The C locale ("C", "C.UTF-8") and POSIX speak English.
    const bool neutral = languageEnd < 2 || (languageEnd == 5 && strncmp(setting, "POSIX", 5) == 0);
    // Only two characters are kept, even when the language part is longer.
    snprintf(s_language, sizeof s_language, "%.2s", neutral ? "en" : setting);

    s_region[0] = '\0';
    if (setting[languageEnd] == '_') {
        const char* region = setting + languageEnd + 1;
        size_t length = strcspn(region, ".@");
        // A region must fit the buffer with its terminator, so 1 to 3 characters pass. A longer
        // one, or one with other characters, is dropped whole rather than cut: "de_DE@euro" keeps
        // "DE", while "xx_ABCD" keeps none.
        bool plain = length > 0 && length < kLocalePartSize;
        for (size_t i = 0; plain && i < length; ++i) plain = isalnum(static_cast<unsigned char>(region[i])) != 0;
        if (plain) snprintf(s_region, sizeof s_region, "%.*s", int(length), region);
    }
    s_localeRead = true;
}

}  // namespace

const char* Platform_GetLanguage()
{
    if (!s_localeRead) ReadLocale();
    return s_language;
}

const char* Platform_GetRegion()
{
    if (!s_localeRead) ReadLocale();
    return s_region;
}

void Platform_ResetLayer()
{
    // Only the flag is cleared; the old texts stay in their buffers until the next language or
    // region request reads the environment again.
    s_localeRead = false;
    Platform_SetBundleVersion(kDefaultBundleVersion);
}

const char* Platform_GetUserName() { return "player"; }

// ========================================================= dialog filter

namespace {

constexpr const char* kFilterRule = "-------------------------------";

// One pattern's extensions: every "*." removed, the rest split at ";".
void AddPatternExtensions(std::string pattern, std::vector<std::string>* extensions)
{
    // Each search resumes where the erased pair stood, since the following text has moved there:
    // "*.png;*.jpg" becomes "png;jpg".
    for (size_t at = pattern.find("*."); at != std::string::npos; at = pattern.find("*.", at)) pattern.erase(at, 2);
    size_t start = 0;
    // The bound includes the size itself, so a text ending in ";" yields one last empty piece,
    // which is skipped below. The step past the end then finishes the loop.
    while (start <= pattern.size()) {
        size_t end = pattern.find(';', start);
        if (end == std::string::npos) end = pattern.size();
        std::string extension = pattern.substr(start, end - start);
        if (!extension.empty()) {
            DebugConsole->Output("filter extension=%s\n", extension.c_str());
            extensions->push_back(extension);
        }
        start = end + 1;
    }
}

bool MeansEveryFile(const std::string& part) { return part == "*" || part == "*." || part == "*.*" || part == ".*"; }

}  // namespace

void Platform_ParseFileFilter(const char* filter, std::vector<std::string>* extensions)
{
    extensions->clear();
    const std::string text = filter != nullptr ? filter : "";
    DebugConsole->Output("%s\n", kFilterRule);
    DebugConsole->Output("filters - original %s\n", text.c_str());
    std::vector<std::string> parts;
    // An empty text is kept out here because it would otherwise count as one empty part and miss
    // the warning. Empty parts between bars are kept, as dropping one would shift names and
    // patterns out of step.
    for (size_t start = 0; !text.empty() && start <= text.size();) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty()) {
        DebugConsole->Output("WARNING: No file filters found '%s'\n", text.c_str());
    } else if (parts.size() == 1) {
        // A lone wildcard leaves the list empty, which callers read as no restriction.
        if (!MeansEveryFile(parts[0])) AddPatternExtensions(parts[0], extensions);
    } else {
        // Patterns sit at odd indexes: "Images|*.png;*.gif|Text|*.txt" has them at 1 and 3 and
        // gives png, gif and txt. With an odd number of parts the last name is never reached.
        for (size_t pattern = 1; pattern < parts.size(); pattern += 2) AddPatternExtensions(parts[pattern], extensions);
    }
    DebugConsole->Output("%s\n", kFilterRule);
}

// =============================================================== signals

namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> s_quitSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Does nothing but a lock-free store, as a handler may interrupt the program anywhere, even inside
// an allocation. Relaxed order is enough because the flag publishes no other data.
void OnQuitSignal(int) { s_quitSignalled.store(true, std::memory_order_relaxed); }

}  // namespace

void Platform_InstallQuitSignals()
{
    // SDL reads this hint while it initialises, so the call belongs before SDL start-up; otherwise
    // SDL may install handlers of its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Cleared before the handlers go in, so a signal arriving right after installation is not
    // wiped out.
    s_quitSignalled.store(false, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Lets the system restart many interrupted blocking calls instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Platform_QuitSignalled() { return s_quitSignalled.load(std::memory_order_relaxed); }

// ================================================================= texts

namespace {

// The cast fixes the result on every platform, since plain char may be signed or unsigned.
bool IsTrimmed(char c) { return static_cast<signed char>(c) < 33; }

}  // namespace

bool String_TrimCopy(char** slot, const char* text)
{
    if (text == nullptr) text = "";
    size_t start = 0;
    size_t end = strlen(text);
    while (start < end && IsTrimmed(text[start])) ++start;
    while (end > start && IsTrimmed(text[end - 1])) --end;
    // The copy is made before the old text goes: the text may lie inside
    // the block the slot holds.
    char* copy = static_cast<char*>(MemoryManager_Alloc(end - start + 1, __FILE__, __LINE__, false));
    // For "  hi " the bounds are 2 and 4, so 3 bytes hold "hi" and its terminator. A fully trimmed
    // text still gets a one-byte block, which leaves null to mean a failed allocation.
    if (copy != nullptr) {
        memcpy(copy, text + start, end - start);
        copy[end - start] = '\0';
    }
    // The old text is freed even when the copy failed, so the slot never keeps a stale pointer. It
    // must hold null or a live block on entry.
    MemoryManager_Free(*slot);
    *slot = copy;
    return copy != nullptr;
}
