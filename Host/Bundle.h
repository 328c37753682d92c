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
