// Platform operations of the window and the desktop around it.
#pragma once

#include <cstdint>
#include <string>

class CBackground;
class CSprite;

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
// The text panel for the current dialog: OK answers the text, cancel an
// empty one (InputQuery_OnTextEntered). The first argument is unused.
// Defined by the application shell, as the panels above.
void Mac_ShowInputPanel(const char* unused, const char* prompt, const char* defaultText);
// The yes/no panel for the current dialog (InputQuery_OnQuestionAnswered).
void Mac_ShowQuestionPanel(const char* question);
// The engine-drawn message box with the buttons whose text is not empty;
// answers 0 once a button closed it. While the game is quitting it only
// logs and answers 0. Defined by the application shell, as the panels
// above, with the box's background and button sprite (null for none).
int32_t Mac_ShowMessage(const char* message, const char* button1, const char* button2, const char* button3);
void Mac_SetMessageBackground(CBackground* background);
void Mac_SetMessageButtonSprite(CSprite* sprite);

// ======================================================= window operations

// A rectangle of the desktop: top-left origin, y down, in points.
struct SPlatformRect {
    int32_t x, y, width, height;
};

// What the window operations ask of the window system, installed by the
// application shell at start-up. Any entry may be null: the operations
// then do nothing and answer 0.
struct SPlatformWindowHost {
    int32_t (*screenCount)() = nullptr;
    bool (*screenFrame)(int32_t index, SPlatformRect* frame) = nullptr;
    // The window's content area, and the index of the screen it is on.
    bool (*windowFrame)(SPlatformRect* frame) = nullptr;
    int32_t (*windowScreen)() = nullptr;
    void (*moveWindow)(int32_t x, int32_t y) = nullptr;
    // The pointer position is read again after the window moved.
    void (*updateMousePos)() = nullptr;
    // Whether the window has the keyboard focus.
    bool (*hasFocus)() = nullptr;
    // Moves the pointer to a point of the window's content area.
    void (*warpMouse)(int32_t x, int32_t y) = nullptr;
    bool (*inFullScreenPresentation)() = nullptr;
    // Toggles full screen where the game allows it.
    void (*safeToggleFullScreen)() = nullptr;
    void (*setWaitForVBlank)(bool wait) = nullptr;
    void (*propagateGameName)(const char* name) = nullptr;
    void (*propagateCopyright)(const char* text) = nullptr;
    // The window system's own handles of the game's window and of its view's
    // OpenGL context, for native code that game code hands them to.
    void* (*nativeWindow)() = nullptr;
    void* (*graphicsContext)() = nullptr;
};
void Platform_InstallWindowHost(const SPlatformWindowHost& host);

// Moves the window's top-left corner to (x, y) of the desktop, then reads
// the pointer again.
void Platform_SetWindowPosition(int32_t x, int32_t y);
// The window's left edge on the desktop, and its top measured from the top
// of its own screen; 0 without a window.
int32_t Platform_GetWindowX();
int32_t Platform_GetWindowY();
// For n screens, *out becomes a malloc'ed block of 8 x n doubles (freed
// with free) and n is answered; nothing is allocated for none. Per screen:
// the overlap of the query rectangle with it (0s when none), then the
// screen's own left, top, right and bottom.
int32_t Platform_GetScreenRects(double** out, double x1, double y1, double x2, double y2);
// Moves the pointer to a point of the window, only while the window has
// the focus.
void Platform_SetMousePosition(int32_t x, int32_t y);
// The window title and the copyright line. A text that begins with a
// double quote loses it and its last character; any length is kept.
void Window_SetCaption(const char* text);
void Platform_SetCopyright(const char* text);
// The text as the caption rule leaves it (null: empty).
std::string Platform_UnquoteCaption(const char* text);
// Brings the window into or out of full screen as requested, where it is
// not so already.
void Platform_SyncFullScreen(bool fullscreenRequested);
// The display reset's platform part: full screen synced, the reset
// logged, the vertical-sync wish handed to the view. The window module's
// request and the vsync setting live above this floor, so the caller
// hands them in.
void Platform_ResetDisplay(bool fullscreenRequested, bool waitForVBlank);
// The window system's handle of the game's window and the OpenGL context
// of its view; null while there is none.
void* Platform_GetNativeWindow();
void* Platform_GetGraphicsContext();
