// The controller mapping database: which raw button, axis or hat of a
// device stands for each control of the standard pad layout, per device
// GUID and platform, in the public one-line text format
//   GUID,name,key:value,...,platform:Linux,
// with values "a<n>" (axis), "b<n>" (button) and "h<n>.<mask>" (hat).
//
// Filled at start-up from the built-in list, "gamecontrollerdb.txt" and
// the variable SDL_GAMECONTROLLERCONFIG, then by game code. New entries go
// to the head of one list and lookups take the first match, so the newest
// mapping of a GUID wins. Entries live until Gamepad_ResetMappings.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum EGamepadBindKind : int32_t {
    kGamepadBindNone = 0,
    kGamepadBindAxis = 1,
    kGamepadBindButton = 2,
    kGamepadBindHat = 3,
};

constexpr int32_t kGamepadMappingControls = 21;
// The platform value that lookups on this system match.
constexpr int32_t kGamepadPlatformWindows = 0;
constexpr int32_t kGamepadPlatformMac = 1;
constexpr int32_t kGamepadPlatformLinux = 6;
constexpr int32_t kGamepadPlatformThis = kGamepadPlatformLinux;

struct SGamepadEntry {
    int32_t kind = kGamepadBindNone;
    int32_t index = -1;
    int32_t hatMask = -1;

    // Fills the binding from a value text; an unknown first character logs
    // "Unable to parse gamepad mapping value - %s" and leaves the binding as
    // it was (unbound in a new entry).
    void FromString(const char* value);
};

struct SGamepadMapping {
    SGamepadMapping(const char* guid, const char* name);
    ~SGamepadMapping();
    SGamepadMapping(const SGamepadMapping&) = delete;
    SGamepadMapping& operator=(const SGamepadMapping&) = delete;
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // A new entry at the head of the list; null (nothing added) for a line
    // without a GUID and a name each ended by a comma.
    static SGamepadMapping* CreateFromString(const char* line);
    // Lines split at CR and LF, the text ending at a zero byte; "#" lines
    // skipped, other lines that make no entry logged. Answers entries added.
    static int32_t CreateFromFileAsString(const char* data, size_t length);
    // From the save area, else the game's read-only files; missing adds 0.
    static int32_t CreateFromFile(const char* path);
    // The first entry for this platform whose GUID is the 16 bytes as 32
    // lower-case hex digits (letter case ignored); null when none.
    static SGamepadMapping* FindFromGUID(const uint8_t guid[16]);

    // The entry as a line of the text format, bindings in table order,
    // without the platform field: what the media library's own mapping
    // parser takes.
    std::string ToMappingLine() const;

    SGamepadMapping* next = nullptr;
    char* guid = nullptr;
    char* name = nullptr;
    int32_t platform = -1;
    SGamepadEntry bindings[kGamepadMappingControls];

    static SGamepadMapping* s_pGPDatabaseEntries;
};

// The built-in list: mapping lines for this platform, one a line.
extern const char kGamepadBuiltinMappings[];

// The start-up sources in order: the built-in list, "gamecontrollerdb.txt"
// and SDL_GAMECONTROLLERCONFIG (split into lines as a file is). Only the
// first call of a process reads them; later ones (a runner restart) keep
// the database as it stands.
void Gamepad_LoadMappings();
// gamepad_get_hardware_mappings' text: one line per entry, newest first.
std::string Gamepad_MappingsText();
// Frees every entry and lets the next Gamepad_LoadMappings read the
// sources again (test fixtures).
void Gamepad_ResetMappings();
