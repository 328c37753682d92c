#include "Platform/PlatformWindow.h"

#include <ftw.h>

#include <cstdio>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // Errors are ignored: what can go goes.
    remove(path);
    return 0;
}

} // namespace

void Platform_RemovePath(const char* path)
{
    if (path == nullptr) return;
    // Children before their folder; symbolic links are not followed.
    nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
