/*
 * Supplies file dialogs, a map of OpenGL driver strings and the bundle's version to the rest of
 * the engine. Both dialog functions pass their panel to one helper, which parses the filter, runs
 * the panel and copies the chosen path into memory-manager storage. The driver strings need a
 * current OpenGL context, and the version needs the game's options read first.
 */
#include "Mac_Runner/Mac_RunnerPlatform.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>
#include <string>
#include <vector>

#include "Host/Bundle.h"
#include "Host/Panels.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// The longest driver text a map entry keeps.
constexpr size_t kGLInfoTextLength = 2047;

typedef bool (*TFilePanel)(const char* title, const char* folder, const char* fileName,
                           const std::vector<std::string>& extensions, std::string* path);

// One dialog: the filter's types, the panel, and the chosen path copied out.
char* AskForFile(TFilePanel panel, const char* logName, const char* filter, const char* fileName, const char* folder,
                 const char* title)
{
    // The path is copied because the string dies with this call. A null result means that the
    // panel gave no path or the allocation failed; the log line shows "(null)" for both.
    std::vector<std::string> extensions;
    Platform_ParseFileFilter(filter, &extensions);
    std::string path;
    char* chosen = nullptr;
    if (panel(title, folder, fileName, extensions, &path)) {
        chosen = static_cast<char*>(MemoryManager_Alloc(path.size() + 1, __FILE__, __LINE__, false));
        if (chosen != nullptr) memcpy(chosen, path.c_str(), path.size() + 1);
    }
    DebugConsole->Output("%s return = %s\n", logName, chosen != nullptr ? chosen : "(null)");
    return chosen;
}

// Gives an empty string without a current context, since glGetString may only be called with one.
// Longer text is cut at 2047 bytes.
std::string GLText(GLenum name)
{
    const GLubyte* text = SDL_GL_GetCurrentContext() != nullptr ? glGetString(name) : nullptr;
    if (text == nullptr) return "";
    const char* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, strnlen(chars, kGLInfoTextLength));
}

} // namespace

char* Platform_GetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title)
{
    return AskForFile(Panels_OpenFile, "ZQGetOpenFileName", filter, fileName, folder, title);
}

char* Platform_GetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title)
{
    return AskForFile(Panels_SaveFile, "ZQGetSaveFileName", filter, fileName, folder, title);
}

int32_t Platform_GetGLInfoMap()
{
    // The texts are read before the lock, so the mutex is held only while the map is built. A
    // negative map index is returned unfilled.
    const std::string vendor = GLText(GL_VENDOR);
    const std::string renderer = GLText(GL_RENDERER);
    const std::string version = GLText(GL_VERSION);
    DS_LockMutex();
    const int32_t map = DS_MapCreate();
    if (map >= 0) {
        DS_MapAddString(map, "gl_vendor_string", vendor.c_str());
        DS_MapAddString(map, "gl_renderer_string", renderer.c_str());
        DS_MapAddString(map, "gl_version_string", version.c_str());
    }
    DS_UnlockMutex();
    return map;
}

void Mac_ApplyBundleInfo()
{
    // One nonzero part makes the whole options.ini version win, with no mixing: 0.0.7 there beats
    // constants of 2.3 and gives 0.0.7.
    if (IniOptions.majorVersion != 0 || IniOptions.minorVersion != 0 || IniOptions.buildVersion != 0)
        HostBundle_SetVersion(IniOptions.majorVersion, IniOptions.minorVersion, IniOptions.buildVersion);
    else if (Options.versionMajor != 0 || Options.versionMinor != 0)
        HostBundle_SetVersion(Options.versionMajor, Options.versionMinor, 0);
    else
        HostBundle_SetVersion(1, 0, 0);
}
