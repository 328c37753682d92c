#include "Function/Function_File.h"

#include <cstring>
#include <new>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Function/Function_FileParts.h"
#include "Function/Function_Http.h"
#include "Function/Function_Ini.h"
#include "Function/Function_Json.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

void File_AddBuiltins(const SFileBuiltin* table, size_t count)
{
    Code_Function_AddRowList(table, count);
}

void File_SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

void File_SetString(ScriptValue* result, const char* text)
{
    ScriptValue_SetString(result, text != nullptr ? text : "");
}

void File_SetStringBytes(ScriptValue* result, const uint8_t* bytes, int32_t length)
{
    // The text ends at its first NUL, as every zero-terminated text does.
    if (const void* nul = length > 0 ? memchr(bytes, 0, size_t(length)) : nullptr) length = int32_t(static_cast<const uint8_t*>(nul) - bytes);
    auto* text = static_cast<char*>(MemoryManager_Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    auto* record = text != nullptr ? new (std::nothrow) RefCountedString{text, 1, length} : nullptr;
    if (record == nullptr) {
        MemoryManager_Free(text);
        File_SetString(result, "");
        return;
    }
    if (length > 0) memcpy(text, bytes, size_t(length));
    text[length] = 0;
    if (result->HoldsOwningKind()) ScriptValue_Free(result);
    result->flags = 0;
    result->kind = KIND_STRING;
    result->str = record;
}

void File_SetOwnedString(ScriptValue* result, char* text)
{
    File_SetString(result, text);
    MemoryManager_Free(text);
}

bool File_MapExisting(char* path, const char* name)
{
    path[0] = 0;
    if (LoadSave_SaveFileExists(name)) LoadSave_MapSavePath(path, name);
    else if (LoadSave_BundleFileExists(name)) LoadSave_MapBundlePath(path, name);
    return path[0] != 0;
}

void File_InitFunctions()
{
    File_Reset();
    FileBin_Register();
    FileText_Register();
    FileSystem_Register();
    FileName_Register();
    INI_InitFunctions();
    HTTP_InitFunctions();
    JSON_InitFunctions();
    FileArchive_Register();
}

void File_CloseAll()
{
    FileBin_CloseAll(true);
    FileText_CloseAll(true);
    FileSystem_EndSearch();
    INI_CloseCurrent();
    // Transfers name their records by id, never by address, so the records
    // are the list's alone: they go with it, their cleanups run and no event
    // is raised after shutdown. A transfer still running completes into no
    // record.
    HttpRequest_Reset();
}

void File_Reset()
{
    FileBin_CloseAll(false);
    FileText_CloseAll(false);
    FileSystem_EndSearch();
}
