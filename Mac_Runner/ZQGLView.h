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
#include <memory>
#include <vector>

#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Host/GLView.h"
#include "Mac_Runner/ZQOpenGLUtility.h"

// The built-ins' key presses: the view's fakeKeyDown and fakeKeyUp.
void Mac_FakeKeyDown(int32_t key);
void Mac_FakeKeyUp(int32_t key);

// Where the game's picture goes in a drawable of the size: the whole of
// it, or, when the game keeps its proportions and the drawable has another
// shape, the largest rectangle of the game's shape (gameWidth x
// gameHeight), centred, so that black bars fill the rest. x and y from the
// drawable's top-left corner. A game size below 1 keeps the whole.
struct SGameArea {
    int32_t x, y, width, height;
};
SGameArea ZQGLView_FitGameArea(int32_t drawableWidth, int32_t drawableHeight, int32_t gameWidth, int32_t gameHeight,
                               bool keepAspect);

class ZQGLView : public CHostGLView {
public:
    // Receives the queued events itself (handleEvent) and the built-ins'
    // key presses until it goes.
    ZQGLView();
    ~ZQGLView() override;

    // Makes the view's OpenGL context on the window, loads the OpenGL entry
    // points, sizes the render target to the window and loads the splash
    // picture (the one given before, else "splash.png" in the game's or
    // the program's folder); false with the reason on the error console.
    bool prepareGL(SDL_Window* window);
    SDL_GLContext getContext() const { return Context(); }

    // Opens a tick's drawing: the game area's size (ZQGLView_FitGameArea,
    // by the render size's shape and KeepAspectRatioFlag) becomes the
    // device's render size, a render-target entry is pushed with the
    // primary target bound, viewport and scissor cover the game area, and
    // after a size change the screen is cleared. A game area smaller than
    // the drawable is drawn into a target of its own, which endRender
    // copies between the bars. With `showSplash` the screen is cleared
    // to black and the splash picture drawn letterboxed. Ends with scissor,
    // blending and depth test enabled and the render state sent again, so
    // the engine's state tracking matches OpenGL.
    void beginRender(bool showSplash);
    // Clears the colour to opaque black and the depth to 1.0.
    void clearBuffers();
    // Closes the tick's drawing: the entry is popped and the window's
    // framebuffer bound. With `shouldFlip` the picture is presented on a
    // display refresh, as the frame loop's present interval asks. A bracket
    // that showed the splash or cleared the screen is presented at once
    // whatever the flag, so the start-up pictures reach the window; any
    // other bracket without the flag presents nothing (its back buffer
    // holds no finished frame). The size is not read: the whole drawable
    // is presented, a letterboxed frame with black bars around it.
    void endRender(int32_t width, int32_t height, bool shouldFlip);

    // The splash picture from encoded bytes (PNG or JPEG; a copy is kept),
    // uploaded at once when the context exists, else by prepareGL. Bytes
    // that do not decode give a 0 x 0 picture and false.
    bool setSplashData(const uint8_t* data, int32_t length);
    const std::vector<uint8_t>& splashData() const { return m_splash; }
    // The splash picture from a file, found as loadTextureFile finds it;
    // false, with a 0 x 0 picture, when no readable file is found or it
    // does not decode.
    bool setSplashFile(const char* path);
    const _tTexture& splashTexture() const { return m_splashTexture; }
    // The splash picture from encoded bytes as setSplashData takes them, a
    // copy kept but uploaded only by prepareSplash or the first splash
    // bracket, so that its decoding can fill the wait before the reveal.
    void holdSplashData(const uint8_t* data, int32_t length);
    // Readies the splash once: a held picture is uploaded, and one splash
    // bracket is drawn into the back buffer and not presented, so that the
    // driver has built what drawing the picture needs before the first
    // presented splash. Nothing without a context.
    void prepareSplash();
    // Lets the splash picture go, texture and bytes, once the splash is
    // over: nothing draws it again, and a new context does not load it.
    void releaseSplash();

    // 1 makes presents wait for the display's refresh (the swap interval).
    void setWaitForVBlank(bool wait);

    // Turns the events queued since the last tick into the input module's
    // event side, in arrival order, then writes device 0's pointer record.
    void updateEvents();

    // The game's render size: the game's window size, whatever size the
    // window itself has; its shape is the game area's. Without a context the
    // size is refused with "Nil context detected " and stays. A new size
    // makes a new primary target of size x backing scale, writes the
    // device's render and display sizes and asks for a clear.
    void setRenderSize(int32_t width, int32_t height);
    int32_t renderWidth() const { return m_renderWidth; }
    int32_t renderHeight() const { return m_renderHeight; }
    // The frames are drawn into the window, so the primary target's
    // texture and depth-stencil buffer (a frame's worth of memory each in
    // a software driver) are made only when it is asked for here.
    GLRenderTarget* primaryRenderTarget();
    // The next beginRender clears colour and depth.
    void reshape() { m_requiresClear = true; }
    bool requiresClear() const { return m_requiresClear; }
    // The game area of the drawable as it is now.
    SGameArea gameArea() const;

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
    // position in the game area's pixels: drawable size x point / window
    // size, less the bar on that side. Without a window the point is taken
    // unchanged.
    void updateMousePos(int32_t x, int32_t y);
    // Device 0's pointer record from the button word, once per tick.
    void updateMouseEvents();

    // Touch-screen fingers: each takes the lowest free device 1 to 9
    // (button 1 held) until it is lifted, at its normalised position times
    // the drawable size (the render size without a context); a tenth finger
    // is ignored. A device lifted since the last latch is not free yet, so
    // that its frame still sees the release.
    void fingerDown(const SDL_TouchFingerEvent& finger);
    void fingerMoved(const SDL_TouchFingerEvent& finger);
    void fingerUp(const SDL_TouchFingerEvent& finger);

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
    // The device a finger holds, -1 for none; writes its position there.
    int32_t fingerDevice(const SDL_TouchFingerEvent& finger) const;
    void moveFinger(int32_t device, const SDL_TouchFingerEvent& finger);
    void buttonDown(uint32_t bit);
    void buttonUp(uint32_t bit);

    // endRender's copy of a letterboxed frame into the window.
    void copyBetweenBars();
    // The splash picture into the texture, from the kept bytes, else from
    // "splash.png"; needs the context current.
    void uploadSplash();
    // The held bytes into the texture (a 0 x 0 picture and false when they
    // do not decode); needs the context current.
    bool uploadHeldSplash();

    std::vector<uint8_t> m_splash;
    _tTexture m_splashTexture{0, 0, 0};
    // Held bytes not yet uploaded (holdSplashData); the splash readied by
    // prepareSplash; the splash let go for good (releaseSplash).
    bool m_splashHeld = false;
    bool m_splashPrepared = false;
    bool m_splashReleased = false;
    std::unique_ptr<GLRenderTarget> m_primaryRenderTarget;
    // The letterboxed game area's own target, made at its size when first
    // needed; the area drawn by the bracket now (empty when it draws to
    // the window itself).
    std::unique_ptr<GLRenderTarget> m_letterboxTarget;
    SGameArea m_boxedArea = {0, 0, 0, 0};
    // Set by prepareGL and every size change; cleared by the next
    // beginRender, which clears the screen.
    bool m_requiresClear = true;
    // The bracket drew a start-up picture (splash or black) that endRender
    // presents whatever its flag.
    bool m_presentOnEnd = false;
    // A button went down since the pointer record was last written.
    bool m_newMouseDown = false;
    // The left button went down as the right one (control-click) and comes
    // up as it.
    bool m_leftIsRight = false;
    // The last key-down was a new press: the text that follows it is typed.
    bool m_textArmed = false;
    // The finger holding each device 1 to 9 (entry 0 unused).
    struct SFingerOwner {
        bool used;
        SDL_TouchID touch;
        SDL_FingerID finger;
    };
    SFingerOwner m_fingers[10] = {};
    SDL_Window* m_window = nullptr;
    int32_t m_renderWidth = 0;
    int32_t m_renderHeight = 0;
};
