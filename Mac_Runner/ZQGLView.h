// The game's OpenGL view: the engine's side of the platform view. It
// brackets every drawn tick (beginRender / endRender), keeps the splash
// picture, and once per tick (updateEvents) turns the window's input
// events, queued by the platform view between ticks, into the input
// module's event side (IO_RawKeyState, IO_RawMouseState).
//
// Presents follow the frame loop's choice: endRender waits for
// Run_PresentInterval refreshes of Run_DisplayRefreshCount.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Host/GLView.h"

// The built-ins' key presses: the view's fakeKeyDown and fakeKeyUp.
void Mac_FakeKeyDown(int32_t key);
void Mac_FakeKeyUp(int32_t key);

class ZQGLView : public CHostGLView {
public:
    // Receives the queued events itself (handleEvent).
    ZQGLView();

    // Makes the view's OpenGL context on the window; false with the reason
    // on the error console.
    bool prepareGL(SDL_Window* window);
    SDL_GLContext getContext() const { return Context(); }

    // Binds the context for drawing. With `splash` the splash picture is
    // drawn: for now the screen is cleared to opaque black.
    void beginRender(bool splash);
    // Clears the colour to opaque black and the depth to 1.0.
    void clearBuffers();
    // Ends the tick's drawing; with `shouldFlip` the picture is presented
    // on a display refresh, as the frame loop's present interval asks. The
    // width and height name the content area the picture fills; the whole
    // drawable is presented, so they are not read yet.
    void endRender(int32_t width, int32_t height, bool shouldFlip);

    // The splash picture's encoded bytes, kept (a copy) until the splash
    // is drawn from them.
    void setSplashData(const uint8_t* data, int32_t length);
    const std::vector<uint8_t>& splashData() const { return m_splash; }
    // The splash picture from a file; false, with the picture unchanged and
    // a line on the error console, when the file cannot be read.
    bool setSplashFile(const char* path);

    // Turns the events queued since the last tick into the input module's
    // event side, in arrival order, then writes device 0's pointer record.
    void updateEvents();

    // The game's render size: the game's window size, whatever size the
    // window itself has.
    void setRenderSize(int32_t width, int32_t height);
    int32_t renderWidth() const { return m_renderWidth; }
    int32_t renderHeight() const { return m_renderHeight; }

    // ---- input (ZQGLViewInput.cpp)
    // One window event into the input module's event side; events that are
    // no input are passed over.
    void handleEvent(const SDL_Event& event);

    // Keys: the engine's key code of a physical key is the key table's entry
    // (0 for a key the engine has no code for), passed through the user's
    // key map. The modifier keys bypass both (flagsChanged).
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    void flagsChanged(const SDL_KeyboardEvent& key);
    // Typed text: appended only right after a key went down anew, so a held
    // key types its character once and auto-repeat types nothing.
    void textInput(const SDL_TextInputEvent& text);
    // A key press or release made by the game itself (keyboard_key_press and
    // keyboard_key_release): mapped, but typing nothing.
    static void fakeKeyDown(int32_t key);
    static void fakeKeyUp(int32_t key);
    // One UTF-16 unit into the keyboard string. A unit outside 32-255 only
    // zeroes the last character; 127 erases the string's last unit (nothing
    // when empty); a full string drops its oldest unit to take a new one.
    static void appendToIOString(int32_t character);
    // The key table's entry of an SDL scancode; 0 outside the table.
    static int32_t getVirtualKeyEquivalent(int32_t scancode);

    // Mouse: every button and motion handler first takes the event's point
    // as the pointer position (setMousePos). A left button with the control
    // key held is the right button, up to its release.
    void mouseMoved(const SDL_MouseMotionEvent& motion);
    void mouseDragged(const SDL_MouseMotionEvent& motion);
    void rightMouseDragged(const SDL_MouseMotionEvent& motion);
    void mouseDown(const SDL_MouseButtonEvent& button);
    void mouseUp(const SDL_MouseButtonEvent& button);
    void rightMouseDown(const SDL_MouseButtonEvent& button);
    void rightMouseUp(const SDL_MouseButtonEvent& button);
    void otherMouseDown(const SDL_MouseButtonEvent& button);
    void otherMouseUp(const SDL_MouseButtonEvent& button);
    void scrollWheel(const SDL_MouseWheelEvent& wheel);
    // A point in window coordinates (origin top left) becomes the raw
    // position in render pixels: render size x point / window size. Without
    // a window or a render size the point is taken unchanged.
    void updateMousePos(int32_t x, int32_t y);
    // Device 0's pointer record from the button word, once per tick.
    void updateMouseEvents();

    // The pointer's raw position and whether the left button is held; the
    // engine-drawn message box reads them.
    int32_t mouseX() const;
    int32_t mouseY() const;
    bool leftButtonDown() const;
    // Forgets the held keys, here and in the input module, so that the press
    // that closed a dialog does not reach the game.
    void clearKeys();

private:
    void setMousePos(int32_t x, int32_t y) { updateMousePos(x, y); }
    void buttonDown(uint32_t bit);
    void buttonUp(uint32_t bit);

    std::vector<uint8_t> m_splash;
    // A button went down since the pointer record was last written.
    bool m_newMouseDown = false;
    // The left button went down as the right one (control-click) and comes
    // up as it.
    bool m_leftIsRight = false;
    // The last key-down was a new press: the text that follows it is typed.
    bool m_textArmed = false;
    SDL_Window* m_window = nullptr;
    int32_t m_renderWidth = 0;
    int32_t m_renderHeight = 0;
};
