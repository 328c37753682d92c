// Files and folders on disk: tests, removal, renaming and copying, folders,
// the file search, and the zip and CSV readers.
#include <dirent.h>
#include <fnmatch.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Function_FileParts.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Support/CSV.h"
#include "Support/LoadSave.h"
#include "Support/Run_Unzip.h"

namespace {

// ======================================================= files and folders

void F_FileExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    File_SetReal(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1.0 : 0.0);
}

// Only files of the save area can be removed or renamed; anything else
// answers 0.
void F_FileDelete(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    File_SetReal(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name) ? 1.0 : 0.0);
}

void F_FileRename(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* from = ZQGetString(args, 0);
    File_SetReal(result, 0.0);
    if (!LoadSave_SaveFileExists(from)) return;
    if (LoadSave_RenameSaveFile(from, ZQGetString(args, 1))) File_SetReal(result, 1.0);
}

// The source is read whole and the copy replaces the destination only once
// it is complete, so copying a file onto itself keeps it.
void F_FileCopy(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetReal(result, -1.0);
    const char* from = ZQGetString(args, 0);
    const char* to = ZQGetString(args, 1);
    char source[kLoadSavePathCapacity];
    int32_t length = 0;
    uint8_t* bytes = File_MapExisting(source, from) ? LoadSave_ReadFile(source, &length) : nullptr;
    if (bytes == nullptr) bytes = LoadSave_ReadFile(from, &length);
    if (bytes == nullptr) {
        DebugConsole->Output("Unable to open source file %s\n", from != nullptr ? from : "");
        return;
    }
    if (LoadSave_WriteSaveFile(to, bytes, length)) File_SetReal(result, 0.0);
    else DebugConsole->Output("Unable to open destination file %s\n", to != nullptr ? to : "");
    MemoryManager_Free(bytes);
}

void F_DirectoryExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    bool exists = path[0] != 0 && Platform_DirectoryExists(path);
    if (!exists) {
        LoadSave_MapBundlePath(path, name);
        exists = path[0] != 0 && Platform_DirectoryExists(path);
    }
    File_SetReal(result, exists ? 1.0 : 0.0);
}

void F_DirectoryCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetReal(result, LoadSave_CreateSaveFolder(ZQGetString(args, 0)) ? 1.0 : 0.0);
}

// The path without the separators at its end.
std::string WithoutTrailingSeparators(const char* path)
{
    std::string text = path != nullptr ? path : "";
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A name that maps nowhere ("" among them) or to the save area itself
// ("." and the like) would remove the whole save area: refused. A folder
// below the save area is removed through it, so a link on the way cannot
// lead the removal out; a folder the user chose is removed where it is.
void F_DirectoryDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    if (name == nullptr) return;
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    if (path[0] == 0 || WithoutTrailingSeparators(path) == WithoutTrailingSeparators(Platform_GetSaveDirectory())) {
        Error_ShowRuntime("directory_destroy: refusing to remove the save area or a folder outside it.", false);
        return;
    }
    const std::string saveArea = WithoutTrailingSeparators(Platform_GetSaveDirectory());
    const bool inSaveArea = strncmp(path, saveArea.c_str(), saveArea.size()) == 0 && path[saveArea.size()] == '/';
    if (inSaveArea) LoadSave_RemoveSaveTree(path);
    else File_RemoveDirectory(path);
}

// No attribute is read on this platform.
void F_FileAttributes(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    File_SetReal(result, 0.0);
}

// ============================================================ file search

struct SFileSearch {
    std::vector<std::string> names;
    size_t cursor = 0;
    bool active = false;
};

SFileSearch Search;

// The file system's decomposed UTF-8 as composed UTF-8. The C libraries
// that know no "UTF-8-MAC" (glibc's among them) hand out names in the form
// they were written in, which is kept as it is.
std::string ComposedName(const char* name)
{
    iconv_t converter = iconv_open("UTF-8", "UTF-8-MAC");
    if (converter == iconv_t(-1)) return name;
    std::string out(strlen(name) * 3 + 1, '\0');
    char* in = const_cast<char*>(name);
    size_t inLeft = strlen(name);
    char* outAt = out.data();
    size_t outLeft = out.size();
    const bool converted = iconv(converter, &in, &inLeft, &outAt, &outLeft) != size_t(-1);
    iconv_close(converter);
    if (!converted) return name;
    out.resize(out.size() - outLeft);
    return out;
}

// The names in one folder that match the mapped mask's last component
// (fnmatch, a leading "." matched only by a "."), sorted. The folder part
// must name one folder: a mask with a wildcard before its last "/" is
// refused, so no pattern reaches "..", and a folder below the save area is
// opened through it.
void AddMatches(const char* pattern)
{
    const char* slash = strrchr(pattern, '/');
    if (pattern[0] == 0 || slash == nullptr || slash[1] == 0) return;
    const std::string folder(pattern, size_t(slash - pattern) + 1);
    if (folder.find_first_of("*?[") != std::string::npos) {
        DebugConsole->Output("file_find_first: the folder part of \"%s\" holds a wildcard; nothing found\n", pattern);
        return;
    }
    const int descriptor = LoadSave_OpenFolder(folder.c_str());
    DIR* listing = descriptor >= 0 ? fdopendir(descriptor) : nullptr;
    if (listing == nullptr) {
        if (descriptor >= 0) close(descriptor);
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (fnmatch(slash + 1, entry->d_name, FNM_PERIOD) == 0) found.emplace_back(entry->d_name);
    }
    closedir(listing);
    std::sort(found.begin(), found.end());
    for (const std::string& match : found) {
        const std::string name = ComposedName(match.c_str());
        if (std::find(Search.names.begin(), Search.names.end(), name) == Search.names.end())
            Search.names.push_back(name);
    }
}

void F_FileFindFirst(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    FileSystem_EndSearch();
    const char* mask = ZQGetString(args, 0);
    char pattern[kLoadSavePathCapacity];
    LoadSave_MapSavePath(pattern, mask);
    AddMatches(pattern);
    LoadSave_MapBundlePath(pattern, mask);
    AddMatches(pattern);
    Search.active = !Search.names.empty();
    File_SetString(result, Search.active ? Search.names[0].c_str() : "");
}

void F_FileFindNext(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    if (Search.active && Search.cursor < Search.names.size()) ++Search.cursor;
    const bool found = Search.active && Search.cursor < Search.names.size();
    File_SetString(result, found ? Search.names[Search.cursor].c_str() : "");
}

void F_FileFindClose(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    FileSystem_EndSearch();
}

// ================================================================ archives

void F_ZipUnzip(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    const char* folder = ZQGetString(args, 1);
    char archive[kLoadSavePathCapacity];
    if (!File_MapExisting(archive, name)) LoadSave_MapSavePath(archive, name);
    File_SetReal(result, Run_Unzip(archive, folder != nullptr ? folder : "", 0, 0, nullptr));
}

void F_LoadCsv(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (args[0].Kind() != KIND_STRING) {
        Error_ShowRuntime("load_csv - parameter should be a filename", false);
        File_SetReal(result, -1.0);
        return;
    }
    File_SetReal(result, CSV_Load(ScriptValue_GetText(&args[0])));
}

const SFileBuiltin kFileSystemBuiltins[] = {
    {"file_exists", F_FileExists, 1, false},
    {"file_delete", F_FileDelete, 1, false},
    {"file_rename", F_FileRename, 2, false},
    {"file_copy", F_FileCopy, 2, false},
    {"directory_exists", F_DirectoryExists, 1, false},
    {"directory_create", F_DirectoryCreate, 1, false},
    {"directory_destroy", F_DirectoryDestroy, 1, false},
    {"file_find_first", F_FileFindFirst, 2, false},
    {"file_find_next", F_FileFindNext, 0, false},
    {"file_find_close", F_FileFindClose, 0, false},
    {"file_attributes", F_FileAttributes, 2, false},
};

const SFileBuiltin kArchiveBuiltins[] = {
    {"zip_unzip", F_ZipUnzip, 2, false},
    {"load_csv", F_LoadCsv, 1, true},
};

}  // namespace

void FileSystem_Register()
{
    File_AddBuiltins(kFileSystemBuiltins);
}

void FileArchive_Register()
{
    File_AddBuiltins(kArchiveBuiltins);
}

void FileSystem_EndSearch()
{
    Search = SFileSearch();
}
