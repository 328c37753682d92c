// Platform operations of the window and the desktop around it.
#pragma once

// Removes the file or directory (with everything inside it) at the UTF-8
// path; a symbolic link is removed itself, never followed. Null does
// nothing; failures are not reported.
void Platform_RemovePath(const char* path);
