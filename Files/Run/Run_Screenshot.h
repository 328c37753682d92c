// "-screenshot FILE": the picture of the first presented frame written as a
// PNG at FILE, as the user gave it. A headless run then ends with status 0
// (instead of where the first room starts); a picture that cannot be read
// or written ends the run with status 1 and a message. Main thread only.
#pragma once

#include <cstdint>

// Called after every frame's end with whether it was presented; takes the
// picture once, the first time a presented frame ends while a file is
// named.
void Run_ScreenshotAfterFrame(bool presented);
// Whether a picture is still to be taken (a file is named and the frame has
// not come yet).
bool Run_ScreenshotPending();

// How the run ends after the picture; the default flushes the consoles and
// exits the process with the status. Tests replace it.
typedef void (*TRunScreenshotExit)(int32_t status);
extern TRunScreenshotExit Run_ScreenshotExit;
void Run_DefaultScreenshotExit(int32_t status);

// No picture taken yet (a new run).
void Run_ResetScreenshot();
