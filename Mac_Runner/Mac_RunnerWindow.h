// The application delegate's side of the game window: the window module's
// calls into the shell, and the rule that fits the game into the screen.
//
// Main thread only.
#pragma once

#include <cstdint>

// A window content size, in points.
struct SMacContentSize {
    float width;
    float height;
};

// The game's window size fitted into a display's visible area, the window's
// minimum height kept free: too wide, it takes the area's width and keeps
// its proportions; then, still too tall, it takes the free height and keeps
// them again. The ratios are taken in single precision. An area with no
// room (width, or height less the minimum, 0 or below) leaves the game's
// size as it is.
SMacContentSize Mac_FitContentSize(int32_t areaWidth, int32_t areaHeight, int32_t minimumHeight,
                                   int32_t gameWidth, int32_t gameHeight);

// Installs the window module's platform calls, which reach the delegate of
// this process (Mac_Delegate) and do nothing while there is none.
void Mac_InstallWindowCalls();
// Installs the platform window operations' host the same way; the window
// calls install it too.
void Mac_InstallPlatformWindowHost();
