#include "Platform/PlatformPaths.h"

#include <cstring>

namespace {

constexpr size_t kPathCapacity = 2048;

char g_gameDirectory[kPathCapacity] = "/";
char g_saveDirectory[kPathCapacity] = "";

bool SetFolder(char* slot, const char* folder, const char* unknown)
{
    if (folder == nullptr || folder[0] == 0) {
        strcpy(slot, unknown);
        return true;
    }
    size_t length = strlen(folder);
    bool addSlash = folder[length - 1] != '/';
    if (length + (addSlash ? 1 : 0) >= kPathCapacity) return false;
    memcpy(slot, folder, length);
    if (addSlash) slot[length++] = '/';
    slot[length] = 0;
    return true;
}

} // namespace

const char* Platform_GetGameDirectory() { return g_gameDirectory; }

const char* Platform_GetSaveDirectory() { return g_saveDirectory; }

bool Platform_SetGameDirectory(const char* folder) { return SetFolder(g_gameDirectory, folder, "/"); }

bool Platform_SetSaveDirectory(const char* folder) { return SetFolder(g_saveDirectory, folder, ""); }
