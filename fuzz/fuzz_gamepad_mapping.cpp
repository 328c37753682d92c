// The controller mapping reader over any "gamecontrollerdb.txt": the input
// read as a mapping file, then listed back and each entry written as a line
// for the media library. The count answered is the number of entries made;
// names and GUIDs hold no comma or line end; the listing has one line per
// entry; and an entry's own line read again gives the same bindings. The
// database is emptied after each input.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "IO/GamepadMapping.h"
#include "FuzzSupport.h"

namespace {

void CheckRoundTrip(const SGamepadMapping& entry)
{
    const std::string line = entry.ToMappingLine();
    const SGamepadMapping* again = SGamepadMapping::CreateFromString(line.c_str());
    if (again == nullptr) Fuzz_Fail("an entry's own line is refused: %s", line.c_str());
    if (strcmp(again->guid, entry.guid) != 0 || strcmp(again->name, entry.name) != 0)
        Fuzz_Fail("an entry's own line gives another GUID or name: %s", line.c_str());
    for (int32_t i = 0; i < kGamepadMappingControls; ++i) {
        const SGamepadEntry& a = entry.bindings[i];
        const SGamepadEntry& b = again->bindings[i];
        if (a.kind != b.kind || a.index != b.index || a.hatMask != b.hatMask)
            Fuzz_Fail("binding %d differs after its own line is read again: %s", i, line.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t added = SGamepadMapping::CreateFromFileAsString(reinterpret_cast<const char*>(data), size);
    std::vector<const SGamepadMapping*> entries;
    for (const SGamepadMapping* e = SGamepadMapping::s_pGPDatabaseEntries; e != nullptr; e = e->next) {
        if (strpbrk(e->guid, ",\r\n") != nullptr || strpbrk(e->name, ",\r\n") != nullptr)
            Fuzz_Fail("a GUID or name holds a separator");
        entries.push_back(e);
    }
    if (int64_t(entries.size()) != added) Fuzz_Fail("%d entries counted, %zu made", added, entries.size());

    const std::string listed = Gamepad_MappingsText();
    size_t lines = 0;
    for (char c : listed) lines += c == '\n';
    if (lines != entries.size()) Fuzz_Fail("%zu lines listed for %zu entries", lines, entries.size());

    for (const SGamepadMapping* entry : entries) CheckRoundTrip(*entry);
    Gamepad_ResetMappings();
    Fuzz_QuietConsoles();
    return 0;
}
