// Facts and services the portable modules ask of the platform.
#pragma once

// True when the path exists and is a directory (symbolic links followed).
bool Platform_DirectoryExists(const char* path);

// The horizontal and vertical resolution, in dots per inch, of the screen
// that shows the window: what SDL reports for display 0 once video is up,
// else 72.
float Platform_GetDpiX();
float Platform_GetDpiY();
