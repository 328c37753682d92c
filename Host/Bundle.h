// The application bundle's information: its identifier, its version and
// the user's locale, as the desktop frameworks' bundle object answers them.
//
// The identifier names the save area (Platform_GetBundleIdentifier). The
// version is the game's own, from its options and build settings, handed
// over by the application shell once the game's options are read; the
// platform layer keeps it for the machine-information text. The user
// defaults file is the defaults stand-in's (Host/BundleDefaults).
//
// Main thread only.
#pragma once

#include <cstdint>

// The bundle information key whose value, when present, starts Steam with
// the app id it holds.
constexpr const char* kHostBundleSteamIdKey = "ZQMacSteamId";

// Longest locale identifier ("ll_RRR"), terminator included.
constexpr int32_t kHostBundleLocaleCapacity = 8;

const char* HostBundle_Identifier();

// The short version text, "major.minor.build".
const char* HostBundle_Version();

// Sets the version text from its three numbers; negative numbers are
// refused (false, the old text stays).
bool HostBundle_SetVersion(int32_t major, int32_t minor, int32_t build);

// The locale identifier: the language, then "_" and the region when the
// locale names one ("en_GB", "de").
void HostBundle_LocaleIdentifier(char out[kHostBundleLocaleCapacity]);

// The bundle's information keys that the game's build settings give: the
// key's value, or null while the key is absent (as every key is until set).
const char* HostBundle_InfoValue(const char* key);
// Sets a key's value; a null value removes the key.
void HostBundle_SetInfoValue(const char* key, const char* value);
// Removes every key (tests).
void HostBundle_ResetInfo();
