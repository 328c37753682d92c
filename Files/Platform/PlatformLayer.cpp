#include "Platform/PlatformLayer.h"

#include <sys/stat.h>

bool Platform_DirectoryExists(const char* path)
{
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
