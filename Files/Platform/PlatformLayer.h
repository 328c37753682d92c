// Facts and services the portable modules ask of the platform: the
// machine-information text of the start-up report, the user's language
// and region, the system version, the screen resolution, network
// reachability, opening addresses, the open and save dialogs and the
// graphics driver's strings.
//
// A few of these need a service of the window system or of the data
// structures, which stand above this floor; their definitions live with
// those services and are named below. Everything here runs on the main
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the path exists and is a directory (symbolic links followed).
bool Platform_DirectoryExists(const char* path);

// The horizontal and vertical resolution, in dots per inch, of the screen
// that shows the window: what SDL reports for display 0 once video is up,
// else 72.
float Platform_GetDpiX();
float Platform_GetDpiY();

// ------------------------------------------------------------- bundle ---

// The bundle's version text ("major.minor.build"), "1.0.0" until the
// application shell names the game's (Host/Bundle). A text longer than
// kPlatformBundleVersionCapacity - 1 characters is refused: false, and the
// old one stays.
constexpr int32_t kPlatformBundleVersionCapacity = 64;
bool Platform_SetBundleVersion(const char* version);
const char* Platform_GetBundleVersion();

// ---------------------------------------------------- machine facts ---

// The machine-information fragment of the start-up report, a new
// memory-manager block the caller frees (null when no memory is left):
// "key":"value" pairs, each followed by a comma, for the caller to place
// inside a JSON object:
//   bID, bVer   the bundle identifier and version
//   cpu         the processor's model name (/proc/cpuinfo)
//   cpuN        "physical cores,logical processors"
//   phyM        the physical memory in bytes, "0x%016llx"
//   w64         the machine's hardware name (uname)
//   mon         the screens (Platform_GetScreenDescription)
//   glV, glR, glVer  the OpenGL vendor, renderer and version, each only
//               when a context is current and the driver answers it
// Every value is written as a JSON string, escaped. A fact that cannot be
// read is reported on the debug console as "GetOSSpecificJSON:: " with its
// source and the reason, and its value stays empty (or 0).
char* GetOSSpecificJSON();

// The system version: major << 24, plus (minor << 12) & 0xFFF000, plus
// patch & 0xFFF, from the kernel release "major.minor.patch..." (uname); a
// missing part counts 0. 0 when uname fails.
int32_t Platform_GetOSVersion();
// The same formula over a release text; null reads as the empty text.
int32_t Platform_OSVersionFromRelease(const char* release);

// This platform's os_type number: 1, os_macosx.
double Platform_GetOSType();
// The device kind, processor details and screen orientation a desktop
// answers: -1, 0 and 0; a desktop window cannot be turned, so setting the
// allowed orientations does nothing.
int32_t Platform_GetDeviceType();
int32_t Platform_GetCPUDetails();
int32_t Platform_GetOrientation();
void Platform_SetAllowedOrientations(bool orientation0, bool orientation1, bool orientation2, bool orientation3);

// The user's language: the first two characters of the locale setting (the
// first set and non-empty of LC_ALL, LC_MESSAGES and LANG, as
// "language[_REGION][.codeset][@modifier]"). The C and POSIX locales, or
// no setting, read as "en". Read once and kept.
const char* Platform_GetLanguage();
// The country code of the same setting (what follows "_", up to "." or
// "@"; at most three letters or digits); the empty text when it names
// none. Read once and kept.
const char* Platform_GetRegion();

// "player": the user name that prefixes the achievement cache file name.
const char* Platform_GetUserName();

// True when a network interface other than loopback is up and has an
// internet address (defined with the reachability stand-in, Host/).
bool Platform_IsNetworkConnected();

// -------------------------------------------------------- workspace ---

// Opens an address with the desktop's handler (defined with the
// workspace stand-in, Host/): an "http" or "https" address, or the path of
// an existing file inside the save area or the game folder (a name the
// save-area mapping has already placed there), as its path or as "file:"
// and its path, which opens as that file.
// Anything else (other schemes, other paths) starts nothing and is
// reported on the error console. True when the handler was started.
bool Platform_OpenURL(const char* url);

// ---------------------------------------------------------- dialogs ---

// The file types of a dialog filter ("name|pattern|name|pattern...") into
// `extensions`, logged between two lines of 31 dashes:
//   - no filter (null or empty): "WARNING: No file filters found '%s'",
//     and no restriction;
//   - one part: "*", "*.", "*.*" and ".*" restrict nothing, anything else
//     is a pattern;
//   - several parts: names and patterns alternate, so parts 2, 4, 6 ...
//     are patterns; a final name without a pattern is ignored.
// A pattern loses every "*."; what is left, split at ";", gives one
// extension a piece (each logged as "filter extension=%s"). An empty list
// restricts nothing.
void Platform_ParseFileFilter(const char* filter, std::vector<std::string>* extensions);

// The open and save dialogs (defined with the application shell, which
// owns the panels). Each argument may be null. The answer is the chosen
// path as a new memory-manager block the caller frees, or null when the
// user cancels; logged as "ZQGetOpenFileName return = %s" and
// "ZQGetSaveFileName return = %s".
char* Platform_GetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title);
char* Platform_GetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title);

// A new ds_map with "gl_vendor_string", "gl_renderer_string" and
// "gl_version_string", each the driver's text cut to 2047 characters (the
// empty text without a current context), made under "DsMutex"; its index,
// or -1 when no map could be made (defined with the application shell).
int32_t Platform_GetGLInfoMap();

// ------------------------------------------------------------ signals ---

// SIGINT and SIGTERM only set a flag, which the application's loops read
// to quit the normal way (the game's end and its saves run), in whatever
// state the program is. Installing clears the flag and tells the media
// library to leave both signals alone.
void Platform_InstallQuitSignals();
// A quit signal arrived since the handlers were installed. Any thread, and
// any loop that waits (a modal panel), may ask.
bool Platform_QuitSignalled();

// ------------------------------------------------------------- reset ---

// Forgets the kept language and region, so the next call reads the
// environment again, and puts the bundle version back to "1.0.0" (tests).
void Platform_ResetLayer();

// ------------------------------------------------------------- texts ---

// Frees the text in the slot (a memory-manager block, or null) and stores
// a new memory-manager copy of `text` without its leading and trailing
// bytes below 33 read as signed bytes: control characters, the space and
// every byte from 128 up. Null, or a text made only of such bytes, gives
// the empty text. False, with the slot emptied (null), when no memory is
// left.
bool String_TrimCopy(char** slot, const char* text);
