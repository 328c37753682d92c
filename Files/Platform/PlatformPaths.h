// Where the runner keeps its files, and who the machine is.
//
// Two folders: the game folder, where the game data file and its read-only
// companions ("options.ini", the audio-group files) lie, and the per-user
// save folder in the application-support area. Both texts end in "/" and
// fit in 2047 bytes; a path that would not fit is refused, never cut, since
// a cut path names some other folder.
//
// The device identifier is the SHA-1 of a network interface's hardware
// address, so it stays the same from run to run on one machine.
//
// Main thread only.
#pragma once

#include <cstdint>

// Longest bundle identifier, terminator included.
constexpr int32_t kPlatformBundleIdCapacity = 256;

// ------------------------------------------------------------- folders ---

// The bundle identifier that names the application-support folder,
// "zqrunner" until the game's settings name one. A new one marks the
// folders stale. An identifier that is empty, "." or "..",
// holds a separator ("/" or "\") or does not fit is refused: false, and the
// old one stays.
bool Platform_SetBundleIdentifier(const char* identifier);
const char* Platform_GetBundleIdentifier();

// The application-support folder, without a final "/", created with its
// missing parents when it does not exist: $XDG_DATA_HOME/<bundle id>, where
// an unset, empty or relative XDG_DATA_HOME means ~/.local/share. Inside an
// application sandbox (APP_SANDBOX_CONTAINER_ID set, whatever its value)
// the folder moves into the container's own data home instead:
// $XDG_DATA_HOME/containers/<bundle id>/data/<bundle id>.
// The empty text when no home is known, the path does not fit or the
// folder cannot be made. The text stays valid until the next call.
const char* Platform_GetAppSupportDirectory();

// The game data file the runner chose (a memory-manager block, null until
// named). The command line owns it under the name GameDataPath; it is kept
// here because the game folder is computed from it.
extern char* Platform_GameDataPath;

// The game folder: the folder of the game data file (GameDataPath), taken
// from the working directory when the path is relative, with "." and ".."
// components and repeated separators reduced, and a final "/". "/" while no
// data file is known. Computes both folders when they are stale.
const char* Platform_GetGameDirectory();

// The save folder: the application-support folder and a final "/"; the
// empty text, meaning there is no save area, when that folder is not to be
// had. Computes both folders when they are stale.
const char* Platform_GetSaveDirectory();

// The data file or the bundle identifier changed, or the runner stopped:
// both folders are computed again when next asked for.
void Platform_MarkFoldersStale();

// Pin a folder (a trailing "/" is added when missing) until the folders are
// next marked stale; null or the empty text pins the unknown folder ("/"
// for the game, "" for the save area). Both folders count as computed
// afterwards, the other keeping what it holds. A folder that does not fit
// is refused: false, and the old folder stays.
bool Platform_SetGameDirectory(const char* folder);
bool Platform_SetSaveDirectory(const char* folder);

// The running program's own path, read once; the empty text when it cannot
// be read or does not fit.
const char* Platform_GetExecutablePath();

// ----------------------------------------------------- device identity ---

// The hardware address of the named interface as "%02X:%02X:%02X:%02X:
// %02X:%02X" (upper case) in `out`. With no name the default interface
// serves: among the interfaces that are not loopback and have a non-zero
// six-byte address, the one with the lowest index whose address is the
// device's permanent one, or, when none is permanent, the one with the
// lowest index (addresses the system made up at random change from boot to
// boot). False, with a message on standard output and `out` empty, when
// there is no such interface or the interface list cannot be read.
bool UDID_MacAddressForInterface(const char* name, char out[18]);

// The device identifier: the SHA-1 hex of the default interface's address.
// A machine without one hashes its machine id (/etc/machine-id) instead,
// and, lacking that too, the empty text.
void UDID_UDID(char out[41]);

// The SHA-1 hex of the same address text followed by the salt.
void UDID_UDIDWithSalt(const char* salt, char out[41]);

// The SHA-1 digest of the text's bytes as 40 lower-case hexadecimal digits;
// null reads as the empty text.
void Platform_SHA1Hex(const char* text, char out[41]);

// UDID_UDID as a new memory-manager block the caller frees; null when no
// memory is left.
char* Platform_GetDeviceId();
// The same, put in `*out` (the device identifier's 40 lower-case hex
// digits); the caller frees it.
void OS_GetDeviceIdentifier(char** out);

// The screens for the machine-information text, as a new memory-manager
// block the caller frees: the number of displays, then for each display
// ",(bits per colour sample, horizontal dpi, vertical dpi, width, height)"
// with the width and height of its desktop area. "0" while the media
// library's video is not started.
char* Platform_GetScreenDescription();
