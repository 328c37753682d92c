// Facts and services the portable modules ask of the platform.
#pragma once

// True when the path exists and is a directory (symbolic links followed).
bool Platform_DirectoryExists(const char* path);
