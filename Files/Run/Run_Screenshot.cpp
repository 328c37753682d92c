/*
 * Saves the first presented frame as a PNG when Runner_ScreenshotFile names a path, then may end
 * the run through the replaceable Run_ScreenshotExit hook. s_taken closes the request after one
 * attempt, and Run_ResetScreenshot opens it again for a new run.
 */
#include "Run/Run_Screenshot.h"

#include <cstdio>
#include <cstdlib>

#include "Graphics/Graphics_Support.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"

namespace {

bool s_taken = false;

// The drawable's pixels as the window shows them; false with a message when
// they cannot be read or written.
bool WritePicture(const char* path)
{
    int32_t width = Window_GetWidth(), height = Window_GetHeight();
    uint8_t* pixels = Graphics_ReadScreenPixels(0, 0, &width, &height);
    if (pixels == nullptr) {
        ErrorConsole->Output("Screenshot: the picture could not be read (no drawing context)\n");
        return false;
    }
    const bool written = Graphics_WritePNGToPath(path, pixels, width, height);
    // Freed before the result is checked, so a failed write releases the pixels too.
    MemoryManager_Free(pixels);
    if (!written) {
        ErrorConsole->Output("Screenshot: could not write %s\n", path);
        return false;
    }
    Console_Notice("Screenshot of the first frame (%d x %d) written to %s\n", width, height, path);
    return true;
}

} // namespace

void Run_DefaultScreenshotExit(int32_t status)
{
    fflush(nullptr);
    exit(status);
}

TRunScreenshotExit Run_ScreenshotExit = Run_DefaultScreenshotExit;

bool Run_ScreenshotPending() { return !s_taken && Runner_ScreenshotFile != nullptr; }

void Run_ScreenshotAfterFrame(bool presented)
{
    if (!presented || !Run_ScreenshotPending()) return;
    // Set before the attempt, so a failure is not retried on the next frame when a replaced exit
    // hook returns.
    s_taken = true;
    if (!WritePicture(Runner_ScreenshotFile)) {
        Run_ScreenshotExit(1);
        // Needed when the hook returns: a headless run would otherwise go on to report status 0
        // after 1.
        return;
    }
    if (Runner_Headless) Run_ScreenshotExit(0);
}

void Run_ResetScreenshot() { s_taken = false; }
