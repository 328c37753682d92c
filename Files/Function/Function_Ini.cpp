// The ini built-ins work on one open INI at a time. Changes stay in memory
// until the INI is closed (ini_close, the next open, or shutdown through
// INI_CloseCurrent) or flushed through the "SYSTEM_COMMAND" channel; an
// INI made from a text has no file name and is never written.
#include "Function/Function_Ini.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Platform/MemoryManager.h"
#include "Support/IniFile.h"

namespace {

// Each built-in reads its arguments through the ZQGet helpers, asks OpenIni for the open INI and
// leaves the lookup or change to IniFile. They share the single pointer below, which owns its
// object. Both opening built-ins go through CloseCurrent before they store a new INI, so the old
// one is written out and destroyed rather than leaked. The table near the end ties the script
// names to the functions, and INI_InitFunctions registers it.
IniFile* IniCurrentFile = nullptr;

constexpr const char* kReadUndefined = "Trying to read from undefined INI file";
constexpr const char* kChangeUndefined = "Trying to change undefined INI file";

// The open INI, or null after the report with the given text.
IniFile* OpenIni(const char* message)
{
    // The report does not replace the null check: control comes back here and null is returned, so
    // callers must test the result.
    if (IniCurrentFile == nullptr) Error_ShowRuntime(message, false);
    return IniCurrentFile;
}

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// Renders the open INI (writing it when changed and named), destroys it
// and answers its text; null when none is open.
char* CloseCurrent()
{
    if (IniCurrentFile == nullptr) return nullptr;
    // The text has to be rendered before the delete. It outlives the INI and belongs to the
    // caller, who releases it with MemoryManager_Free.
    char* text = IniCurrentFile->WriteOut();
    delete IniCurrentFile;
    // Cleared so that a second close finds nothing and cannot delete the same object again.
    IniCurrentFile = nullptr;
    return text;
}

// ============================================================ built-ins

void F_IniOpenFromString(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = ZQGetString(args, 0);
    MemoryManager_Free(CloseCurrent());
    IniCurrentFile = IniFile::FromText(text);
}

void F_IniOpen(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    // A null name leaves before the close, so the INI already open stays open with its changes.
    if (name == nullptr) return;
    // Closing comes before the new IniFile is made, so reopening the same name cannot start from a
    // file that still lacks the pending changes.
    MemoryManager_Free(CloseCurrent());
    IniCurrentFile = new IniFile(name, true);
}

void F_IniClose(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    char* text = CloseCurrent();
    // With no INI open the result is an empty string and no error is reported, since OpenIni is
    // not used. The result is set before the text is freed because it is read from it.
    ScriptValue_SetString(result, text != nullptr ? text : "");
    MemoryManager_Free(text);
}

// An absent key reads as the default's text form ("3", "2.50").
void F_IniReadString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const IniFile* ini = OpenIni(kReadUndefined);
    if (ini == nullptr) return;
    // The null default tells an absent key from one whose value is an empty text; only the absent
    // key goes on to the script's default.
    const char* value = ini->ReadString(ZQGetString(args, 0), ZQGetString(args, 1), nullptr);
    if (value != nullptr) {
        ScriptValue_SetString(result, value);
        return;
    }
    // The buffer starts without storage, so chars can still be null after the append; an empty
    // string then stands in.
    TextBuffer text{nullptr, 0, 0};
    TextBuffer_AppendValue(&text, &args[2]);
    ScriptValue_SetString(result, text.chars != nullptr ? text.chars : "");
    TextBuffer_Free(&text);
}

void F_IniReadReal(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Unlike ini_read_string, this sets a result even with no INI open: the script's default.
    SetReal(result, INI_ReadReal(ZQGetString(args, 0), ZQGetString(args, 1), ZQGetReal(args, 2)));
}

void F_IniWriteString(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kReadUndefined))
        ini->WriteString(ZQGetString(args, 0), ZQGetString(args, 1), ZQGetString(args, 2));
}

void F_IniWriteReal(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IniFile* ini = OpenIni(kReadUndefined);
    if (ini == nullptr) return;
    // The longest finite double in this format takes 317 characters (sign, 309 digits, point, six
    // decimals), so 512 bytes are enough.
    char text[512];
    // Six decimals are kept: 2.5 is stored as "2.500000", and 0.0000001 becomes "0.000000".
    snprintf(text, sizeof text, "%f", ZQGetReal(args, 2));
    ini->WriteString(ZQGetString(args, 0), ZQGetString(args, 1), text);
}

void F_IniKeyExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // With no INI open the result is left as it was passed in.
    if (const IniFile* ini = OpenIni(kReadUndefined))
        SetReal(result, ini->FindKey(ZQGetString(args, 0), ZQGetString(args, 1)) != nullptr ? 1.0 : 0.0);
}

void F_IniSectionExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const IniFile* ini = OpenIni(kReadUndefined))
        SetReal(result, ini->FindSection(ZQGetString(args, 0)) != nullptr ? 1.0 : 0.0);
}

void F_IniKeyDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kChangeUndefined)) ini->DeleteKey(ZQGetString(args, 0), ZQGetString(args, 1));
}

void F_IniSectionDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kChangeUndefined)) ini->DeleteSection(ZQGetString(args, 0));
}

struct SIniBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

// Each count must cover the highest argument index its function reads: F_IniReadString uses
// args[2], hence 3.
constexpr SIniBuiltin kIniBuiltins[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};
constexpr auto kIniRows = Code_Function_RowsOf(kIniBuiltins, false);

}  // namespace

void INI_InitFunctions()
{
    Code_Function_AddRows(kIniRows);
}

double INI_ReadReal(const char* section, const char* key, double fallback)
{
    const IniFile* ini = OpenIni(kReadUndefined);
    const char* value = ini != nullptr ? ini->ReadString(section, key, nullptr) : nullptr;
    // The fallback serves only an absent key or no open INI. A value that is present but not
    // numeric, such as "abc", gives 0, and "12abc" gives 12.
    return value != nullptr ? atof(value) : fallback;
}

void INI_CloseCurrent()
{
    MemoryManager_Free(CloseCurrent());
}

void INI_Reset()
{
    delete IniCurrentFile;
    // Without this a later close would render and delete an INI that is already gone.
    IniCurrentFile = nullptr;
}
