#include "IO/Mac/LoadSave.h"

#include "Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Support/FileAccess.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPathCapacity = kLoadSavePathCapacity;

bool IsSeparator(char c, bool backslashSeparates) { return c == '/' || (backslashSeparates && c == '\\'); }

// Appends the components of a path to the reduced path out[0..*length):
// empty and "." components go, ".." removes the component before it (at
// the root it stays at the root). A game-given name may be written with
// either separator, and its ".." must be reduced whichever it uses, before
// anything checks where the path lies; the folders the runner itself holds
// are taken as they are. False when the result would not fit.
bool AppendComponents(const char* path, bool backslashSeparates, char* out, size_t* length)
{
    while (*path != 0) {
        while (IsSeparator(*path, backslashSeparates)) ++path;
        const char* start = path;
        while (*path != 0 && !IsSeparator(*path, backslashSeparates)) ++path;
        size_t n = size_t(path - start);
        if (n == 0 || (n == 1 && start[0] == '.')) continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            while (*length > 0 && out[*length - 1] != '/') --*length;
            if (*length > 0) --*length;
            continue;
        }
        if (*length + 1 + n >= kPathCapacity) return false;
        out[(*length)++] = '/';
        memcpy(out + *length, start, n);
        *length += n;
    }
    return true;
}

// The absolute, reduced path of a name, with "/" for every separator; a
// relative name lies in the game folder. Nothing of the name is left for
// a later step to reinterpret, so a prefix test on the result is a test of
// where the file lies.
bool StandardisePath(const char* name, char* out)
{
    size_t length = 0;
    if (!IsSeparator(name[0], true) && !AppendComponents(Platform_GetGameDirectory(), false, out, &length))
        return false;
    if (!AppendComponents(name, true, out, &length)) return false;
    if (length == 0) out[length++] = '/';
    out[length] = 0;
    return true;
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// out = folder followed by tail; false when that does not fit.
bool Join(char* out, const char* folder, const char* tail)
{
    size_t folderLength = strlen(folder);
    size_t tailLength = strlen(tail);
    if (folderLength + tailLength >= kPathCapacity) return false;
    memmove(out + folderLength, tail, tailLength + 1);
    memcpy(out, folder, folderLength);
    return true;
}

// Names below the game folder map into the save area; a path already
// inside the save area maps to itself; anything else maps nowhere. When
// both folders hold the path, the inner one decides: the save area lies
// inside the game folder while no data file is known (the game folder is
// then "/"), and a downloaded game's folder lies inside the save area.
bool MapSavePath(const char* name, char* out)
{
    const char* gameFolder = Platform_GetGameDirectory();
    const char* saveFolder = Platform_GetSaveDirectory();
    if (saveFolder[0] == 0 || !StandardisePath(name, out)) return false;
    const bool saveIsInner = StartsWith(out, saveFolder) && strlen(saveFolder) > strlen(gameFolder);
    if (StartsWith(out, gameFolder) && !saveIsInner) {
        if (!Join(out, saveFolder, out + strlen(gameFolder))) return false;
    } else if (!StartsWith(out, saveFolder)) {
        return false;
    }
    return true;
}

bool MapBundlePath(const char* name, char* out)
{
    const char* gameFolder = Platform_GetGameDirectory();
    if (!StandardisePath(name, out) || !StartsWith(out, gameFolder)) return false;
    for (char* c = out + strlen(gameFolder); *c != 0; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
        else if (*c == ' ') *c = '_';
    }
    return true;
}

bool PathExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// The whole file at a path; see LoadSave_ReadFile.
uint8_t* ReadWholeFile(const char* path, int32_t* length)
{
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        ErrorConsole->Output("_ReadFile : %.1024s : not a file\n", path);
        return nullptr;
    }
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        ErrorConsole->Output("_ReadFile : %.1024s : %s\n", path, strerror(errno));
        DebugConsole->Output("filename is %s\n", path);
        return nullptr;
    }
    long end = -1;
    if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
    uint8_t* bytes = nullptr;
    if (end >= 0 && end <= INT32_MAX && fseek(file, 0, SEEK_SET) == 0)
        bytes = static_cast<uint8_t*>(MemoryManager_Alloc(end > 0 ? uint64_t(end) : 1, __FILE__, __LINE__, true));
    size_t done = 0;
    while (bytes != nullptr && done < size_t(end)) {
        size_t n = fread(bytes + done, 1, size_t(end) - done, file);
        if (n == 0) break;
        done += n;
    }
    fclose(file);
    // A file that shrank under us, or a path that is no plain file (a
    // folder reads as nothing), is a failed read: a block of zeros handed
    // out as the file's contents would be taken for real data.
    if (bytes != nullptr && done < size_t(end)) {
        ErrorConsole->Output("_ReadFile : %.1024s : read underflow detected (%zu of %ld bytes)\n", path, done, end);
        MemoryManager_Free(bytes);
        return nullptr;
    }
    if (bytes != nullptr && length != nullptr) *length = int32_t(end);
    return bytes;
}

// Makes every missing folder of path[0..end) below its first component;
// false when one cannot be made.
bool MakeFolders(char* path, size_t end)
{
    for (size_t i = 1; i <= end; ++i) {
        if (i < end && path[i] != '/') continue;
        char kept = path[i];
        path[i] = 0;
        bool made = mkdir(path, 0755) == 0 || errno == EEXIST;
        path[i] = kept;
        if (!made) return false;
    }
    return true;
}

bool WriteWholeFile(const char* path, const void* bytes, int64_t length)
{
    FILE* file = fopen(path, "wb");
    if (file == nullptr) return false;
    bool whole = length <= 0 || fwrite(bytes, 1, size_t(length), file) == size_t(length);
    return fclose(file) == 0 && whole;
}

} // namespace

bool LoadSave_SaveFileExists(const char* name)
{
    char path[kPathCapacity];
    return name != nullptr && MapSavePath(name, path) && PathExists(path);
}

bool LoadSave_BundleFileExists(const char* name)
{
    char path[kPathCapacity];
    return name != nullptr && MapBundlePath(name, path) && PathExists(path);
}

void LoadSave_MapSavePath(char* destination, const char* name)
{
    if (name == nullptr || !MapSavePath(name, destination)) destination[0] = 0;
}

void LoadSave_MapBundlePath(char* destination, const char* name)
{
    if (name == nullptr || !MapBundlePath(name, destination)) destination[0] = 0;
}

uint8_t* LoadSave_ReadFile(const char* name, int32_t* length)
{
    if (name == nullptr) return nullptr;
    if (PathExists(name)) return ReadWholeFile(name, length);
    char path[kPathCapacity];
    LoadSave_MapBundlePath(path, name);
    return path[0] != 0 ? ReadWholeFile(path, length) : nullptr;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* length)
{
    char path[kPathCapacity];
    LoadSave_MapBundlePath(path, name);
    return path[0] != 0 ? ReadWholeFile(path, length) : nullptr;
}

void LoadSave_Init()
{
    static const SFileAccess kAccess = {LoadSave_SaveFileExists, LoadSave_BundleFileExists, LoadSave_ReadSaveFile,
                                        LoadSave_ReadBundleFile};
    Support_InstallFileAccess(&kAccess);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* length)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    return path[0] != 0 ? ReadWholeFile(path, length) : nullptr;
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t length)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    char* slash = strrchr(path, '/');
    if (slash == nullptr || !MakeFolders(path, size_t(slash - path))) return false;
    return WriteWholeFile(path, bytes, length);
}

bool LoadSave_CreateSaveFolder(const char* name)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    return path[0] != 0 && MakeFolders(path, strlen(path));
}
