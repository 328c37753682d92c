// Platform operations of the window and the desktop around it.
#pragma once

#include <cstdint>

// Removes the file or directory (with everything inside it) at the UTF-8
// path; a symbolic link is removed itself, never followed. Null does
// nothing; failures are not reported.
void Platform_RemovePath(const char* path);

// The application's error window, titled with the window caption: shown
// modally (the call returns once it is closed) and logged. Under
// "-headless" it is only logged. Defined by the application shell, which
// every program of the engine links.
void Platform_ShowErrorWindow(const char* message);
// The error window as the answer of the asynchronous message request `id`:
// titled `title`, showing `message`; its OK button completes the request.
void Platform_ShowMessageAsync(const char* title, const char* message, int32_t id);
// The login panel for the asynchronous login request `id`, its fields
// preset; OK completes the request with the user name and password, cancel
// with status 0.
void Platform_ShowLoginAsync(const char* userName, const char* password, int32_t id);
