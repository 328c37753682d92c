#include "Platform/PlatformLayer.h"

#include <SDL.h>
#include <sys/stat.h>

bool Platform_DirectoryExists(const char* path)
{
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

constexpr float kDefaultDpi = 72.0f;

// The display's resolution along one axis (0 horizontal, 1 vertical).
float Platform_DisplayDpi(int32_t axis)
{
    float dpi[2] = {0.0f, 0.0f};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, nullptr, &dpi[0], &dpi[1]) != 0) return kDefaultDpi;
    return dpi[axis] > 0.0f ? dpi[axis] : kDefaultDpi;
}

}  // namespace

float Platform_GetDpiX() { return Platform_DisplayDpi(0); }

float Platform_GetDpiY() { return Platform_DisplayDpi(1); }
