/*
 * Tells game code when Steam asks for a screenshot and adds image files to the Steam library. The
 * callback only raises a flag, which F_SteamIsScreenshotRequested reads and clears. Sending is
 * separate: it finds the local file and hands its path to Steam.
 */
#include "Steam/Steam_Screenshots.h"

#include "Platform/Console.h"
#include "Steam/Steam_Builtins.h"
#include "Steam/Steam_Callbacks.h"

namespace {

// Requests that arrive before game code polls collapse into one.
struct ScreenshotCallbacks : CSteamAllocated {
    // The binding keeps this object's address, so the object must not move while registered.
    ScreenshotCallbacks() : binding(this, &ScreenshotCallbacks::OnScreenshotRequested) {}

    void OnScreenshotRequested(ScreenshotRequested_t*) { requested = true; }

    CCallback<ScreenshotCallbacks, ScreenshotRequested_t> binding;
    bool requested = false;
};

ScreenshotCallbacks* s_screenshots = nullptr;

// The screenshot handle as a real, or -1 when the file is in neither
// folder.
double Steam_SendScreenshot(ISteamScreenshots* screenshots, const char* name, int32_t width, int32_t height)
{
    char path[kLoadSavePathCapacity];
    if (!Steam_FindLocalFile(name, path)) {
        DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", name);
        return -1.0;
    }
    return double(screenshots->AddScreenshotToLibrary(path, nullptr, width, height));
}

}  // namespace

void Steam_Screenshots_Init()
{
    s_screenshots = new ScreenshotCallbacks();
    // Hooking makes Steam send requests to the game instead of capturing the screen itself; the
    // listener is therefore made first.
    if (ISteamScreenshots* screenshots = Steam_GetScreenshots()) screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown()
{
    delete s_screenshots;
    s_screenshots = nullptr;
}

void F_SteamIsScreenshotRequested(ScriptValue* result, ScriptValue*)
{
    Steam_SetReal(result, -1.0);
    if (!Steam_IsInitialised()) return;
    const bool requested = s_screenshots != nullptr && s_screenshots->requested;
    // Reading consumes the request: two requests before a poll give 1, and the next poll gives 0.
    if (requested) s_screenshots->requested = false;
    Steam_SetReal(result, requested ? 1.0 : 0.0);
}

void F_SteamSendScreenshot(ScriptValue* result, ScriptValue* args)
{
    Steam_SetReal(result, -1.0);
    ISteamScreenshots* screenshots = Steam_Ready(Steam_GetScreenshots);
    if (screenshots == nullptr) return;
    const char* name = Steam_TextArgument(args, 0);
    const int32_t width = ZQGetInt32(args, 1);
    const int32_t height = ZQGetInt32(args, 2);
    // Rejected arguments leave the -1 set above.
    if (!ZQArgumentsRejected()) Steam_SetReal(result, Steam_SendScreenshot(screenshots, name, width, height));
}
