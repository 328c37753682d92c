#include "Mac_Runner/ZQGLView.h"

#include <algorithm>
#include <cstdio>

#include "Function/Function_Interaction.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/DriverHeap.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/RenderStateManager.h"
#include "Host/Bundle.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "Steam/Steam_Main.h"

namespace {

void ToInputHandlers(const SDL_Event* event, void* view) { static_cast<ZQGLView*>(view)->handleEvent(*event); }

// The bracket's viewport and scissor box, (0, 0, width, height) both. A
// new viewport or draw buffer makes some drivers (the software rasteriser
// among them) check the window's buffers again before the next drawing or
// flush, and a scissor box is set for every viewport index; asking what is
// set costs far less, so a box or buffer already in place is not sent again.
bool SameBox(const GLint box[4], GLint width, GLint height)
{
    return box[0] == 0 && box[1] == 0 && box[2] == width && box[3] == height;
}

void SetViewportAndScissor(GLint width, GLint height)
{
    GLint box[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, box);
    if (!SameBox(box, width, height)) glViewport(0, 0, width, height);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    if (!SameBox(box, width, height)) glScissor(0, 0, width, height);
}

void DrawToBackBuffer()
{
    GLint buffer = GL_NONE;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    if (buffer != GL_BACK) glDrawBuffer(GL_BACK);
}

} // namespace

SGameArea ZQGLView_FitGameArea(int32_t drawableWidth, int32_t drawableHeight, int32_t gameWidth, int32_t gameHeight,
                               bool keepAspect)
{
    SGameArea area = {0, 0, drawableWidth, drawableHeight};
    if (!keepAspect || gameWidth < 1 || gameHeight < 1 || drawableWidth < 1 || drawableHeight < 1) return area;
    // Products in 64 bits: no size of either overflows them.
    const int64_t wide = int64_t(drawableWidth) * gameHeight, tall = int64_t(drawableHeight) * gameWidth;
    if (wide > tall) area.width = int32_t((tall + gameHeight / 2) / gameHeight);
    else if (wide < tall) area.height = int32_t((wide + gameWidth / 2) / gameWidth);
    area.width = std::max(area.width, 1);
    area.height = std::max(area.height, 1);
    area.x = (drawableWidth - area.width) / 2;
    area.y = (drawableHeight - area.height) / 2;
    return area;
}

ZQGLView::ZQGLView()
{
    SetEventHandler(ToInputHandlers, this);
    SInteractionKeyView keys;
    keys.keyDown = Mac_FakeKeyDown;
    keys.keyUp = Mac_FakeKeyUp;
    Interaction_InstallKeyView(keys);
}

ZQGLView::~ZQGLView() { Interaction_InstallKeyView(SInteractionKeyView{}); }

bool ZQGLView::prepareGL(SDL_Window* window)
{
    // A Steam id given by the bundle starts Steam before the data file's can.
    if (const char* steamId = HostBundle_InfoValue(kHostBundleSteamIdKey)) MacAppSteamInit(steamId);
    m_window = window;
    // A new context holds none of the old one's objects.
    m_splashTexture = _tTexture{0, 0, 0};
    m_primaryRenderTarget.reset();
    m_letterboxTarget.reset();
    m_renderWidth = 0;
    m_renderHeight = 0;
    ZQOpenGLUtility::forgetContextObjects();
    if (!CreateContext(window)) return false;
    if (!GL_LoadEntryPoints()) {
        ErrorConsole->Output("The OpenGL context lacks entry points the engine needs\n");
        return false;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    setRenderSize(width, height);
    uploadSplash();
    m_requiresClear = true;
    return true;
}

void ZQGLView::setWaitForVBlank(bool wait) { SetSwapInterval(wait ? 1 : 0); }

// ================================================================ sizes

void ZQGLView::setRenderSize(int32_t width, int32_t height)
{
    if (!HasContext()) {
        DebugConsole->Output("Nil context detected \n");
        return;
    }
    if (width == m_renderWidth && height == m_renderHeight && m_primaryRenderTarget != nullptr) return;
    m_requiresClear = true;
    MakeCurrent();
    m_renderWidth = width;
    m_renderHeight = height;
    const double scale = BackingScale();
    const double targetWidth = width * scale, targetHeight = height * scale;
    int32_t drawableWidth, drawableHeight;
    DrawableSize(&drawableWidth, &drawableHeight);
    if (drawableWidth > 0 && drawableHeight > 0) Graphics_SetRenderSize(drawableWidth, drawableHeight);
    SDL_DisplayMode mode;
    const int display = m_window != nullptr ? SDL_GetWindowDisplayIndex(m_window) : -1;
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0) Graphics_SetDisplaySize(mode.w, mode.h);
    DebugConsole->Output("!!!!########  rendersize=(%f,%f) - displayWidthHeight(%d,%d)\n", targetWidth, targetHeight,
                         drawableWidth, drawableHeight);
    m_primaryRenderTarget = std::make_unique<GLRenderTarget>();
    if (width > 0 && height > 0) m_primaryRenderTarget->setSize(targetWidth, targetHeight);
}

GLRenderTarget* ZQGLView::primaryRenderTarget()
{
    GLRenderTarget* target = m_primaryRenderTarget.get();
    if (target != nullptr && target->renderBuffer() == 0 && target->width() > 0 && target->height() > 0 &&
        HasContext() && MakeCurrent())
        target->create();
    return target;
}

SGameArea ZQGLView::gameArea() const
{
    int32_t width, height;
    DrawableSize(&width, &height);
    return ZQGLView_FitGameArea(width, height, m_renderWidth, m_renderHeight, KeepAspectRatioFlag);
}

// ================================================================ frame bracket

void ZQGLView::beginRender(bool showSplash)
{
    if (!HasContext()) return;
    MakeCurrent();
    int32_t width, height;
    DrawableSize(&width, &height);
    // The splash letterboxes itself; the game's frames go to a target of
    // the game area's size when bars are needed (and the device can bind
    // one), so the game draws as into a window of the game's shape.
    SGameArea area = showSplash ? SGameArea{0, 0, width, height}
                                : ZQGLView_FitGameArea(width, height, m_renderWidth, m_renderHeight,
                                                       KeepAspectRatioFlag);
    m_boxedArea = SGameArea{0, 0, 0, 0};
    const bool boxed = (area.width != width || area.height != height) && GraphicsDeviceReady;
    if (boxed && (m_letterboxTarget == nullptr || int32_t(m_letterboxTarget->width()) != area.width ||
                  int32_t(m_letterboxTarget->height()) != area.height)) {
        m_letterboxTarget = std::make_unique<GLRenderTarget>();
        if (!m_letterboxTarget->initWithCGSize(area.width, area.height)) {
            ErrorConsole->Output("The game's picture of %d x %d cannot be drawn between bars\n", area.width,
                                 area.height);
            m_letterboxTarget.reset();
        }
        m_requiresClear = true;
    }
    if (!boxed || m_letterboxTarget == nullptr) area = SGameArea{0, 0, width, height};
    if (area.width > 0 && area.height > 0) Graphics_SetRenderSize(area.width, area.height);
    Display_SetViewSize(area.width, area.height);
    RenderTarget_Push();
    if (boxed && m_letterboxTarget != nullptr) {
        m_boxedArea = area;
        RenderTarget_Bind(m_letterboxTarget->renderBuffer(), area.width, area.height);
        Graphics_SetTargetOrientation(1);
    } else if (m_primaryRenderTarget != nullptr) {
        m_primaryRenderTarget->bindRenderTarget();
    }
    width = area.width;
    height = area.height;
    SetViewportAndScissor(width, height);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    // The scissor test is off and every colour channel open only around
    // what this bracket draws: a frame that neither clears nor shows the
    // splash leaves the game's colour write mask as it is without asking
    // OpenGL for it.
    if (m_requiresClear || showSplash) {
        glDisable(GL_SCISSOR_TEST);
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (m_requiresClear) {
            m_requiresClear = false;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        if (showSplash) {
            if (m_splashHeld) uploadHeldSplash();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            ZQOpenGLUtility::renderFullScreenProportional(&m_splashTexture, width, height);
            // The splash is drawn at every tick of the step timer, which
            // without a vertical blank to wait for is faster than a software
            // driver rasterises it. Each frame left in flight keeps the
            // picture and the frame's bins in one of the driver's queue
            // entries until that entry is used again, which may be never
            // once the game's frames are paced; waiting here keeps one
            // frame in flight, so the picture's memory goes when the splash
            // is let go.
            glFinish();
            m_presentOnEnd = true;
        }
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // The enables above went past the render-state manager; what the game
    // asked for wins again once the device runs.
    if (GraphicsDeviceReady) CRenderStateManager::ResendAll();
}

void ZQGLView::clearBuffers()
{
    if (!HasContext()) return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_presentOnEnd = true;
}

void ZQGLView::endRender(int32_t, int32_t, bool shouldFlip)
{
    if (!HasContext()) return;
    RenderTarget_Pop();
    RenderTarget_Bind(0, -1, -1);
    DrawToBackBuffer();
    if (shouldFlip && m_boxedArea.width > 0 && m_letterboxTarget != nullptr) copyBetweenBars();
    if (shouldFlip) {
        // Nothing is drawn here, so the colour write mask stays as it is.
        int32_t width, height;
        DrawableSize(&width, &height);
        SetViewportAndScissor(width, height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
    }
    const bool startupPicture = m_presentOnEnd;
    m_presentOnEnd = false;
    if (shouldFlip) Present(Run_PresentInterval, Run_DisplayRefreshCount);
    else if (startupPicture) SwapNow();
}

// The letterboxed frame into the window: black bars, the picture pixel
// for pixel between them (OpenGL counts rows from the bottom).
void ZQGLView::copyBetweenBars()
{
    int32_t width, height;
    DrawableSize(&width, &height);
    const SGameArea& a = m_boxedArea;
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_letterboxTarget->renderBuffer());
    const int32_t bottom = height - a.y - a.height;
    glBlitFramebuffer(0, 0, a.width, a.height, a.x, bottom, a.x + a.width, bottom + a.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

// ================================================================ splash

void ZQGLView::uploadSplash()
{
    if (m_splashReleased || !HasContext() || !MakeCurrent()) return;
    m_splashHeld = false;
    if (m_splashTexture.tid != 0) ZQOpenGLUtility::freeTexture(&m_splashTexture);
    if (!m_splash.empty()) ZQOpenGLUtility::loadTextureData(m_splash.data(), int32_t(m_splash.size()), &m_splashTexture);
    else ZQOpenGLUtility::loadTextureFile("splash.png", &m_splashTexture);
}

void ZQGLView::holdSplashData(const uint8_t* data, int32_t length)
{
    if (data == nullptr || length <= 0) m_splash.clear();
    else m_splash.assign(data, data + length);
    m_splashHeld = true;
    m_splashPrepared = false;
    m_splashReleased = false;
}

void ZQGLView::prepareSplash()
{
    if (m_splashPrepared || m_splashReleased || !HasContext() || !MakeCurrent()) return;
    m_splashPrepared = true;
    if (m_splashHeld) uploadHeldSplash();
    // What the drawing leaves on the heap (the programs the driver builds
    // for it) is the driver's; the picture is counted as a set one is.
    const CDriverHeapScope driverHeap;
    beginRender(true);
    RenderTarget_Pop();
    RenderTarget_Bind(0, -1, -1);
    glDrawBuffer(GL_BACK);
    m_presentOnEnd = false;
    // The driver draws now, in the wait, not at the first present.
    glFlush();
}

void ZQGLView::releaseSplash()
{
    m_splashReleased = true;
    m_splashHeld = false;
    m_splash.clear();
    m_splash.shrink_to_fit();
    if (m_splashTexture.tid != 0 && HasContext() && MakeCurrent()) {
        ZQOpenGLUtility::freeTexture(&m_splashTexture);
        ZQOpenGLUtility::releaseDrawnTextures();
    }
    // Only the splash draws with the letterbox program: the driver's
    // programs built for it go with it.
    if (HasContext() && MakeCurrent()) ZQOpenGLUtility::deleteLetterbox();
    m_splashTexture = _tTexture{0, 0, 0};
}

bool ZQGLView::setSplashData(const uint8_t* data, int32_t length)
{
    holdSplashData(data, length);
    if (!HasContext()) return true;
    MakeCurrent();
    return uploadHeldSplash();
}

bool ZQGLView::uploadHeldSplash()
{
    m_splashHeld = false;
    if (m_splashTexture.tid != 0) ZQOpenGLUtility::freeTexture(&m_splashTexture);
    return ZQOpenGLUtility::loadTextureData(m_splash.data(), int32_t(m_splash.size()), &m_splashTexture);
}

bool ZQGLView::setSplashFile(const char* path)
{
    const std::string found = ZQOpenGLUtility::resolvePath(path);
    FILE* file = found.empty() ? nullptr : fopen(found.c_str(), "rb");
    std::vector<uint8_t> bytes;
    bool read = file != nullptr;
    uint8_t chunk[16384];
    for (size_t n; read && (n = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    if (file != nullptr && ferror(file) != 0) read = false;
    if (file != nullptr) fclose(file);
    if (!read || bytes.empty()) {
        ErrorConsole->Output("Cannot read the splash picture %s\n", path != nullptr ? path : "(none)");
        bytes.clear();
    }
    const uint8_t empty = 0;
    const bool decoded = setSplashData(bytes.empty() ? &empty : bytes.data(), int32_t(bytes.size()));
    return !bytes.empty() && decoded;
}
