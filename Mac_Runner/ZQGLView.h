// The game's OpenGL view: the engine's side of the platform view. It
// brackets every drawn tick (beginRender / endRender), keeps the splash
// picture, and hands the window's input events, queued by the platform view
// between ticks, to the input module once per tick (updateEvents).
//
// Presents follow the frame loop's choice: endRender waits for
// Run_PresentInterval refreshes of Run_DisplayRefreshCount.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Host/GLView.h"

class ZQGLView : public CHostGLView {
public:
    // Installs the input module as the receiver of the queued events.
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

    // Hands the events queued since the last tick to the input module, in
    // arrival order.
    void updateEvents() { DeliverEvents(); }

    // The game's render size: the game's window size, whatever size the
    // window itself has.
    void setRenderSize(int32_t width, int32_t height);
    int32_t renderWidth() const { return m_renderWidth; }
    int32_t renderHeight() const { return m_renderHeight; }

    // A pointer position read outside the event stream, in view
    // coordinates, handed to the input module as a motion would be.
    void updateMousePos(int32_t x, int32_t y);

    // ---- the mouse state, kept from the events this view delivers
    // The pointer's last position in view pixels and whether the left
    // button is held; the engine-drawn message box reads them.
    int32_t mouseX() const { return m_mouseX; }
    int32_t mouseY() const { return m_mouseY; }
    bool leftButtonDown() const { return m_leftButtonDown; }
    void trackMouse(const SDL_Event& event);
    // Forgets the held keys and buttons, here and in the input module, so
    // that the press that closed a dialog does not reach the game.
    void clearKeys();

private:
    std::vector<uint8_t> m_splash;
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    bool m_leftButtonDown = false;
    int32_t m_renderWidth = 0;
    int32_t m_renderHeight = 0;
};
