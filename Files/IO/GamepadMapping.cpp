/*
 * Keeps a database of controller mappings as a linked list and converts it from and to
 * comma-separated text lines. Gamepad_LoadMappings feeds in the built-in text, a file and an
 * environment variable; each is split into lines, each line into fields, and each field into a
 * binding. New entries go to the front of the list and searches start there, so a mapping added
 * later overrides an earlier one with the same GUID and platform. The list owns its entries until
 * Gamepad_ResetMappings deletes them.
 */
#include "IO/GamepadMapping.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Base/ScriptValue.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformHelpers.h"
#include "Support/LoadSave.h"

// Head of the list, newest entry first.
SGamepadMapping* SGamepadMapping::s_pGPDatabaseEntries = nullptr;

namespace {

// Binding keys in table order: index i of SGamepadMapping::bindings.
constexpr const char* kControlKeys[kGamepadMappingControls] = {
    "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide", "start", "leftstick", "rightstick", "dpup", "dpdown",
    "dpleft", "dpright", "leftx", "lefty", "rightx", "righty", "back",
};

// Loaded once per process: the database outlives a runner restart, which
// registers the gamepad built-ins (and asks for the sources) again.
bool s_sourcesLoaded = false;

// The decimal number at the start of the text, as atoi reads it, held to
// the 32-bit range; 0 when no digit follows.
int32_t ReadNumber(const char* text)
{
    // strtoll itself stops at the 64-bit limits, so very long numbers are held as well:
    // "99999999999" gives 2147483647.
    const long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// The lengths are compared first, so "left" does not match "leftx". A string_view need not end in
// a zero byte, which is why the comparison is given a length.
bool SameLetters(std::string_view text, const char* word)
{
    return text.size() == strlen(word) && strncasecmp(text.data(), word, text.size()) == 0;
}

// The result indexes both kControlKeys and an entry's bindings, so the two must keep the same
// order.
int32_t FindControl(std::string_view key)
{
    for (int32_t i = 0; i < kGamepadMappingControls; ++i)
        if (SameLetters(key, kControlKeys[i])) return i;
    return -1;
}

// Any name other than the two tested here counts as Windows.
int32_t PlatformFromName(std::string_view name)
{
    if (SameLetters(name, "mac os x")) return kGamepadPlatformMac;
    if (SameLetters(name, "linux")) return kGamepadPlatformLinux;
    return kGamepadPlatformWindows;
}

const char* PlatformName(int32_t platform)
{
    if (platform == kGamepadPlatformMac) return "Mac OS X";
    if (platform == kGamepadPlatformLinux) return "linux";
    return "Windows";
}

// One field "key:value" after the name; false for a field without a colon,
// which ends the line's reading.
bool ApplyField(SGamepadMapping* entry, std::string_view field)
{
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view key = field.substr(0, colon);
    // Copied into a string because FromString needs text that ends in a zero byte, and the view
    // runs on into the next field.
    const std::string value(field.substr(colon + 1));
    if (SameLetters(key, "platform")) {
        entry->platform = PlatformFromName(value);
        return true;
    }
    if (value.empty()) return true;
    const int32_t control = FindControl(key);
    // An unknown key is skipped without ending the line, so the fields after it still count.
    if (control >= 0) entry->bindings[control].FromString(value.c_str());
    return true;
}

void AppendBindings(const SGamepadMapping& entry, std::string* text)
{
    char value[48];
    for (int32_t i = 0; i < kGamepadMappingControls; ++i) {
        const SGamepadEntry& binding = entry.bindings[i];
        switch (binding.kind) {
        case kGamepadBindAxis: snprintf(value, sizeof value, "a%d", binding.index); break;
        case kGamepadBindButton: snprintf(value, sizeof value, "b%d", binding.index); break;
        case kGamepadBindHat: snprintf(value, sizeof value, "h%d.%d", binding.index, binding.hatMask); break;
        // Leaves out an unbound control altogether: this continues the loop, not just the switch.
        // A hat binding with index 0 and mask 4 on "dpdown" is written as "dpdown:h0.4,".
        default: continue;
        }
        *text += kControlKeys[i];
        *text += ':';
        *text += value;
        *text += ',';
    }
}

} // namespace

// ============================================================ bindings

// "h<hat>.<mask>": the hat's number runs up to the point, so hats from 10
// up read whole; a hat without a point has mask 0.
void SGamepadEntry::FromString(const char* value)
{
    if (value == nullptr) return;
    // The first letter picks the kind: "a2" is axis 2, "b10" button 10, and "h0.4" hat 0 with mask
    // 4. Any other start is logged and leaves the binding as it was.
    switch (value[0]) {
    case 'a':
    case 'b':
        kind = value[0] == 'a' ? kGamepadBindAxis : kGamepadBindButton;
        index = ReadNumber(value + 1);
        hatMask = -1;
        return;
    case 'h': {
        const char* point = strchr(value, '.');
        kind = kGamepadBindHat;
        index = ReadNumber(value + 1);
        hatMask = point != nullptr ? ReadNumber(point + 1) : 0;
        return;
    }
    default:
        DebugConsole->Output("Unable to parse gamepad mapping value - %s\n", value);
        return;
    }
}

// ============================================================= entries

SGamepadMapping::SGamepadMapping(const char* guidText, const char* nameText)
    : guid(String_Duplicate(guidText)), name(String_Duplicate(nameText))
{
}

SGamepadMapping::~SGamepadMapping()
{
    MemoryManager_Free(guid);
    MemoryManager_Free(name);
}

void* SGamepadMapping::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void SGamepadMapping::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

// Needs at least two commas, since the text before them is the GUID and the name. The returned
// entry belongs to the list, so the caller must not delete it.
SGamepadMapping* SGamepadMapping::CreateFromString(const char* line)
{
    if (line == nullptr) return nullptr;
    const std::string_view text(line);
    const size_t first = text.find(',');
    if (first == std::string_view::npos) return nullptr;
    const size_t second = text.find(',', first + 1);
    if (second == std::string_view::npos) return nullptr;

    const std::string guidText(text.substr(0, first));
    const std::string nameText(text.substr(first + 1, second - first - 1));
    SGamepadMapping* entry = new SGamepadMapping(guidText.c_str(), nameText.c_str());
    if (entry == nullptr) return nullptr;
    if (entry->guid == nullptr || entry->name == nullptr) {
        delete entry;
        return nullptr;
    }
    // Linked before its fields are read, so a line that breaks off early still leaves an entry
    // with the bindings read so far.
    entry->next = s_pGPDatabaseEntries;
    s_pGPDatabaseEntries = entry;

    size_t start = second + 1;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        // An empty field has no colon, so "a:b0,,b:b1" stops after the first binding. A single
        // comma at the end is harmless, because the loop ends there.
        if (!ApplyField(entry, text.substr(start, end - start))) break;
        start = end + 1;
    }
    return entry;
}

// The data is text: a zero byte ends it.
int32_t SGamepadMapping::CreateFromFileAsString(const char* data, size_t length)
{
    if (data == nullptr) return 0;
    const std::string_view text(data, strnlen(data, length));
    int32_t added = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        // A "\r\n" ending splits at both characters and yields an empty line in between, which is
        // skipped here. A line is a comment only if '#' is its very first character.
        if (end > start && text[start] != '#') {
            const std::string line(text.substr(start, end - start));
            if (CreateFromString(line.c_str()) != nullptr)
                ++added;
            else
                DebugConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
        }
        start = end + 1;
    }
    return added;
}

int32_t SGamepadMapping::CreateFromFile(const char* path)
{
    if (path == nullptr) return 0;
    int32_t length = 0;
    uint8_t* data = nullptr;
    // A save file hides a bundled file of the same name: the bundle is tried only when no such
    // save file exists.
    if (LoadSave_SaveFileExists(path))
        data = LoadSave_ReadSaveFile(path, &length);
    else if (LoadSave_BundleFileExists(path))
        data = LoadSave_ReadBundleFile(path, &length);
    if (data == nullptr) return 0;
    const int32_t added = CreateFromFileAsString(reinterpret_cast<const char*>(data), size_t(length));
    MemoryManager_Free(data);
    return added;
}

SGamepadMapping* SGamepadMapping::FindFromGUID(const uint8_t guidBytes[16])
{
    if (guidBytes == nullptr) return nullptr;
    char hex[33];
    // Each byte becomes two hex digits plus a terminator that the next pair overwrites, so 16
    // bytes fill exactly 33 characters. Bytes 0x03 and 0x00 begin the text "0300".
    for (int32_t i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", guidBytes[i]);
    for (SGamepadMapping* entry = s_pGPDatabaseEntries; entry != nullptr; entry = entry->next)
        if (entry->platform == kGamepadPlatformThis && strcasecmp(entry->guid, hex) == 0) return entry;
    return nullptr;
}

// Writes no platform field, unlike Gamepad_MappingsText.
std::string SGamepadMapping::ToMappingLine() const
{
    std::string line = std::string(guid) + ',' + name + ',';
    AppendBindings(*this, &line);
    return line;
}

// ============================================================ database

void Gamepad_LoadMappings()
{
    if (s_sourcesLoaded) return;
    // The order of the sources sets their priority: the environment variable is read last and so
    // is found first, then the file, then the built-in text.
    s_sourcesLoaded = true;
    SGamepadMapping::CreateFromFileAsString(kGamepadBuiltinMappings, strlen(kGamepadBuiltinMappings));
    SGamepadMapping::CreateFromFile("gamecontrollerdb.txt");
    // The variable may hold several mappings, one a line, as a file does.
    char* variable = Platform_GetEnvironmentVariable("SDL_GAMECONTROLLERCONFIG");
    if (variable == nullptr) return;
    SGamepadMapping::CreateFromFileAsString(variable, strlen(variable));
    MemoryManager_Free(variable);
}

std::string Gamepad_MappingsText()
{
    std::string text;
    for (const SGamepadMapping* entry = SGamepadMapping::s_pGPDatabaseEntries; entry != nullptr; entry = entry->next) {
        text += entry->guid;
        text += ',';
        text += entry->name;
        text += ",platform:";
        text += PlatformName(entry->platform);
        text += ',';
        AppendBindings(*entry, &text);
        text += '\n';
    }
    return text;
}

// Pointers obtained from FindFromGUID or CreateFromString are invalid after this. Clearing the
// flag lets the next Gamepad_LoadMappings read the sources again.
void Gamepad_ResetMappings()
{
    while (SGamepadMapping::s_pGPDatabaseEntries != nullptr) {
        SGamepadMapping* entry = SGamepadMapping::s_pGPDatabaseEntries;
        // The head moves on before the delete, while the entry's next pointer can still be read.
        SGamepadMapping::s_pGPDatabaseEntries = entry->next;
        delete entry;
    }
    s_sourcesLoaded = false;
}
