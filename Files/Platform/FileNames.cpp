#include "Platform/FileNames.h"

#include "Platform/FileAccess.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformWindow.h"

#include <sys/stat.h>

#include <cstring>

namespace {

const char* const kNoText = "";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The searches look at bytes: separators and the dot are ASCII, and in
// UTF-8 an ASCII byte is always a character of its own, never part of a
// longer one. An overlong two-byte form that decodes to "/" is therefore
// not a separator.
const char* FindLast(const char* path, bool (*match)(char))
{
    const char* found = nullptr;
    for (const char* c = path; *c != 0; ++c)
        if (match(*c)) found = c;
    return found;
}

bool IsDot(char c) { return c == '.'; }

char* CopyText(const char* start, size_t length)
{
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    memcpy(copy, start, length);
    copy[length] = 0;
    return copy;
}

char* CopyText(const char* text) { return CopyText(text, strlen(text)); }

} // namespace

char* File_ExtractDir(const char* path)
{
    if (path == nullptr) return CopyText(kNoText);
    const char* separator = FindLast(path, IsSeparator);
    if (separator == nullptr) return CopyText(kNoText);
    return CopyText(path, size_t(separator - path));
}

char* File_ExtractName(const char* path)
{
    if (path == nullptr) return CopyText(kNoText);
    const char* separator = FindLast(path, IsSeparator);
    return CopyText(separator == nullptr ? path : separator + 1);
}

char* File_ExtractExt(const char* path)
{
    if (path == nullptr) return CopyText(kNoText);
    const char* dot = FindLast(path, IsDot);
    return CopyText(dot == nullptr ? kNoText : dot);
}

char* File_ExtractDrive(const char* path) { return CopyText(path == nullptr ? kNoText : path); }

bool File_Exists(const char* name) { return Support_GameFileExists(name); }

bool File_CreateDirectoryTree(char* path)
{
    if (path == nullptr || path[0] == 0) return false;
    size_t length = strlen(path);
    // A lone separator is left as it is ("/" is the root).
    if (length > 1 && IsSeparator(path[length - 1])) path[--length] = 0;
    if (Platform_DirectoryExists(path)) return true;

    // Parents first, shortest first: each prefix that ends before a
    // separator is made when it is not yet a directory. The text is cut at
    // the separator for the call and mended at once.
    for (size_t i = 1; i < length; ++i) {
        if (!IsSeparator(path[i])) continue;
        char separator = path[i];
        path[i] = 0;
        if (!Platform_DirectoryExists(path)) mkdir(path, 0775);
        path[i] = separator;
    }
    mkdir(path, 0775);
    return Platform_DirectoryExists(path);
}

void File_RemoveDirectory(const char* path) { Platform_RemovePath(path); }
