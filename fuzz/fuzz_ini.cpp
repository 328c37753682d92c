// The INI reader over the input read from a file (every byte, zero bytes
// included) and as a text (IniFile::FromText, to its first zero byte), and
// the options file's reading of the "Mac" section (Runner_ReadIniOptions).
// Every key of the first section of each name must be found again by a
// lookup of its section and name. Written out and parsed again, an INI must
// come back the same, section by section and key by key; so must it after
// a write of the section, key and value that follow the text's first zero
// byte (zero-separated), unless the write is refused. The options and
// switches the "Mac" section sets are put back after each input.
#include <cstdint>
#include <cstring>
#include <string>

#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "FuzzSupport.h"
#include "Support/IniFile.h"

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

// Every section and key in list order, one line each.
std::string Listing(const IniFile& ini)
{
    std::string out;
    for (const IniSection* s = ini.FirstSection(); s != nullptr; s = s->next) {
        out += "[" + std::string(s->name) + "]\n";
        for (const IniKey* k = s->firstKey; k != nullptr; k = k->next)
            out += std::string(k->name) + "=" + k->value + "\n";
    }
    return out;
}

void CheckWrittenBack(IniFile& ini)
{
    char* text = ini.WriteOut();
    if (text == nullptr) Fuzz_Fail("no memory for the written text");
    IniFile* again = IniFile::FromText(text);
    MemoryManager_Free(text);
    if (again == nullptr) Fuzz_Fail("no memory for an INI");
    if (Listing(*again) != Listing(ini)) Fuzz_Fail("the written text reads back differently");
    delete again;
}

// The zero-separated section, key and value after the text (missing parts
// empty), written into the INI; an accepted write must read back.
void CheckWrite(IniFile& ini, const uint8_t* data, size_t size, size_t textLength)
{
    std::string parts[3];
    size_t part = 0;
    for (size_t i = textLength + 1; i < size && part < 3; ++i) {
        if (data[i] == 0) ++part;
        else parts[part] += char(data[i]);
    }
    if (!ini.WriteString(parts[0].c_str(), parts[1].c_str(), parts[2].c_str())) return;
    const char* value = ini.ReadString(parts[0].c_str(), parts[1].c_str(), nullptr);
    if (value == nullptr || parts[2] != value) Fuzz_Fail("a written key does not read back");
    CheckWrittenBack(ini);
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
    CheckWrittenBack(*fromFile);
    Runner_ReadIniOptions(fromFile);
    delete fromFile;

    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    IniFile* fromText = IniFile::FromText(text.c_str());
    if (fromText == nullptr) Fuzz_Fail("no memory for an INI");
    CheckLookups(*fromText);
    CheckWrittenBack(*fromText);
    if (text.size() < size) CheckWrite(*fromText, data, size, text.size());
    delete fromText;

    ResetOptions();
    Platform_MarkFoldersStale();
    return 0;
}
