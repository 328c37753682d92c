// The INI reader over the input read from a file (every byte, zero bytes
// included) and as a text (IniFile::FromText, to its first zero byte), and
// the options file's reading of the "Mac" section (Runner_ReadIniOptions).
// Every key of the first section of each name must be found again by a
// lookup of its section and name. The options and switches the "Mac"
// section sets are put back after each input.
#include <cstdint>
#include <cstring>
#include <string>

#include "Base/IniFile.h"
#include "Option/Options.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "FuzzSupport.h"

namespace {

bool FirstOfItsName(const IniFile& ini, const IniSection* section)
{
    for (const IniSection* s = ini.FirstSection(); s != section; s = s->next)
        if (s->name != nullptr && section->name != nullptr && strcmp(s->name, section->name) == 0) return false;
    return true;
}

void CheckLookups(const IniFile& ini)
{
    for (const IniSection* section = ini.FirstSection(); section != nullptr; section = section->next) {
        if (section->name == nullptr) Fuzz_Fail("a section without a name");
        if (!FirstOfItsName(ini, section)) continue;
        for (const IniKey* key = section->firstKey; key != nullptr; key = key->next) {
            if (key->name == nullptr || key->value == nullptr) Fuzz_Fail("a key without a name or value");
            const IniKey* found = ini.FindKey(section->name, key->name);
            if (found == nullptr || strcmp(found->name, key->name) != 0)
                Fuzz_Fail("the key %s of [%s] is not found by its name", key->name, section->name);
            if (ini.ReadString(section->name, key->name, nullptr) != found->value)
                Fuzz_Fail("ReadString does not answer the key's value");
        }
    }
}

// What the "Mac" section may have changed, back to how start-up has it.
void ResetOptions()
{
    Runner_ResetIniOptions();
    General_Free();
    Runner_DebugMode = false;
    Runner_ScriptTrace = false;
    DebugOverlayFlags = 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    const std::string path = Fuzz_ProcessFolder() + "/options.ini";
    Fuzz_WriteFile(path, data, size);
    IniFile* fromFile = new IniFile(path.c_str(), true);
    if (fromFile == nullptr) Fuzz_Fail("no memory for an INI");
    CheckLookups(*fromFile);
    Runner_ReadIniOptions(fromFile);
    delete fromFile;

    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    IniFile* fromText = IniFile::FromText(text.c_str());
    if (fromText == nullptr) Fuzz_Fail("no memory for an INI");
    CheckLookups(*fromText);
    delete fromText;

    ResetOptions();
    Platform_MarkFoldersStale();
    return 0;
}
