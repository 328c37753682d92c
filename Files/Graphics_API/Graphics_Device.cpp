#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Limits.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/Graphics_Clear.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Frame.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Matrix_Invert.h"
#include "Graphics_API/RenderStateManager.h"
#include "Graphics_API/VertexFormat.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformWindow.h"
#include "Platform/Timing.h"
#include "Support/RunSwitches.h"

SWorldViewBounds Graphics_WorldView = {};

namespace {

constexpr int32_t kStartDisplayWidth = 1024;
constexpr int32_t kStartDisplayHeight = 768;
constexpr int32_t kStartWindowWidth = 640;
constexpr int32_t kStartWindowHeight = 480;
// Below this many degrees a view counts as unrotated: its bounds are the
// rectangle itself, widened to whole pixels.
constexpr float kUnrotatedAngle = 0.001f;

struct SDeviceState {
    int32_t windowWidth = kStartWindowWidth;
    int32_t windowHeight = kStartWindowHeight;
    int32_t displayWidth = kStartDisplayWidth;
    int32_t displayHeight = kStartDisplayHeight;
    int32_t renderWidth = kStartDisplayWidth;
    int32_t renderHeight = kStartDisplayHeight;
    int32_t viewport[4] = {0, 0, 0, 0};
    int32_t appliedViewport[4] = {0, 0, 0, 0};
    float viewArea[5] = {0, 0, 0, 0, 0};
    int32_t viewBounds[4] = {0, 0, 0, 0};
    bool inScene = false;
    int64_t lastEndFrameTime = 0;
    // Scenes ended since start-up: what "drawn this frame" is judged by.
    int32_t frameNumber = 0;
    bool startInterpolation = false;
    bool vsync = false;
    bool resetRequested = false;
};

SDeviceState s_device;
SDeviceHooks s_hooks;
int32_t s_targetOrientation = 1;

// The height y is mirrored about while drawing to the window: the current
// target's when a framebuffer is bound, else the drawable's.
int32_t TargetHeight()
{
    if (RenderTarget_GetCurrentFramebuffer() != 0) {
        int32_t width = 0;
        int32_t height = 0;
        RenderTarget_GetCurrentSize(&width, &height);
        if (height > 0) return height;
    }
    return s_device.renderHeight;
}

int32_t TargetWidth()
{
    if (RenderTarget_GetCurrentFramebuffer() != 0) {
        int32_t width = 0;
        int32_t height = 0;
        RenderTarget_GetCurrentSize(&width, &height);
        if (width > 0) return width;
    }
    return s_device.renderWidth;
}

// A game area larger than the display shrinks to the largest size of its
// own proportions that the display holds (cutting each side on its own
// would stretch the picture).
void ClampToDisplay(int32_t* width, int32_t* height)
{
    const int32_t displayWidth = s_device.displayWidth, displayHeight = s_device.displayHeight;
    if (displayWidth <= 0 || displayHeight <= 0 || (*width <= displayWidth && *height <= displayHeight)) return;
    const double scale = std::min(double(displayWidth) / *width, double(displayHeight) / *height);
    const int32_t fittedWidth = std::clamp(int32_t(std::lround(*width * scale)), 1, displayWidth);
    const int32_t fittedHeight = std::clamp(int32_t(std::lround(*height * scale)), 1, displayHeight);
    DebugConsole->Output("The game area of %d x %d is larger than the display of %d x %d: it becomes %d x %d\n", *width,
                         *height, displayWidth, displayHeight, fittedWidth, fittedHeight);
    *width = fittedWidth;
    *height = fittedHeight;
}

// What SDL knows of the screen and the current context's drawable; the
// view keeps both up to date afterwards.
void ReadSizesFromPlatform()
{
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
        Graphics_SetDisplaySize(mode.w, mode.h);
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (window == nullptr) return;
    int32_t width = 0;
    int32_t height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width > 0 && height > 0) Graphics_SetRenderSize(width, height);
}

const char* GLText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Colour, depth and stencil, as start-up and a device reset leave them.
void ClearAll() { Graphics_Clear(0, 0, kClearColour | kClearDepthStencil, 1.0f); }

void BoundsRule(float x, float y, float w, float h, float angle, int32_t out[4])
{
    if (std::fabs(angle) < kUnrotatedAngle) {
        out[0] = int32_t(x - 0.999f);
        out[1] = int32_t(y - 0.999f);
        out[2] = int32_t(x + 0.999f + w);
        out[3] = int32_t(y + 0.999f + h);
        return;
    }
    const float radians = angle * kDegreesToRadians;
    const float s = std::fabs(std::sin(radians));
    const float c = std::fabs(std::cos(radians));
    const float boxW = s * h + c * w;
    const float boxH = c * h + s * w;
    out[0] = int32_t((w - boxW) / 2 + x);
    out[2] = int32_t((boxW + w) / 2 + x);
    out[1] = int32_t((h - boxH) / 2 + y);
    out[3] = int32_t((boxH + h) / 2 + y);
}

}  // namespace

namespace {
// The probe's copy of the GLSL version, null until it has one.
char* s_glslVersion = nullptr;
// The longest side the driver draws into (Graphics_Limits.h).
constexpr int32_t kInitialRenderSize = 2048;
int32_t s_maxRenderSize = kInitialRenderSize;
std::vector<uint8_t> s_readScratch;
// The driver turns read rows top first itself (found by the probe).
bool s_packInvert = false;
}  // namespace

// The window may come out smaller than the game (a small screen), and the
// game's window size is read back from it; the game area keeps the size
// asked for, so the game draws at its own size whatever the window's.
bool Graphics_CreateWindow(int32_t width, int32_t height)
{
    if (s_hooks.setWindowSize != nullptr) s_hooks.setWindowSize(width, height);
    if (s_hooks.setContentSize != nullptr) s_hooks.setContentSize(width, height);
    if (s_hooks.applyWindowOptions != nullptr) s_hooks.applyWindowOptions();
    return true;
}

void Graphics_SetDeviceHooks(const SDeviceHooks& hooks) { s_hooks = hooks; }

// ============================================================ start-up

bool GR_D3D_Init(void* view, int32_t width, int32_t height, uint32_t flags)
{
    if (SDL_GL_GetCurrentContext() == nullptr || !GL_LoadEntryPoints()) {
        DebugConsole->Output("GR_D3D_Init: no current OpenGL context, drawing nothing\n");
        return true;
    }
    ReadSizesFromPlatform();
    ClampToDisplay(&width, &height);
    s_device.windowWidth = width;
    s_device.windowHeight = height;
    const bool ok = Graphics_InitOpenGL(view, width, height, flags);
    float identity[16];
    Matrix_BuildIdentity(identity);
    Graphics_SetMatrix(MATRIX_WORLD, identity);
    CRenderStateManager::SetDefaults();
    Graphics_ReapplyDrawState();
    ClearAll();
    Batch_Flush();
    Graphics_SetViewport(0, 0, s_device.renderWidth, s_device.renderHeight);
    Graphics_SetViewArea(0, 0, float(s_device.renderWidth), float(s_device.renderHeight), 0);
    Graphics_InitDebugOverlay();
    return ok;
}

bool Graphics_InitOpenGL(void*, int32_t, int32_t, uint32_t flags)
{
    GraphicsDeviceReady = true;
    glDepthRange(0.0, 1.0);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    Graphics_ProbeOpenGL();
    s_device.startInterpolation = (flags & (1u << 3)) != 0;
    KeepAspectRatioFlag = (flags & (1u << 4)) != 0;
    GLTexture_CreateDefault();
    // Programs whose OpenGL objects went with an earlier context are
    // linked again before the built-in ones are made.
    ShaderManager_RestorePrograms();
    Graphics_CreateBuiltinShaders();
    return true;
}

void Graphics_ProbeOpenGL()
{
    const char* version = GLText(GL_VERSION);
    DebugConsole->Output("OpenGL: version string %s\n", version);
    DebugConsole->Output("OpenGL: vendor string %s\n", GLText(GL_VENDOR));
    std::free(s_glslVersion);
    s_glslVersion = nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    Graphics_Capabilities.maxTextureSize = maxSize;
    GLint viewportDims[2] = {0, 0};
    GLint renderbufferSize = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportDims);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    int32_t renderSize = maxSize;
    for (const GLint side : {viewportDims[0], viewportDims[1], renderbufferSize})
        if (side > 0 && (renderSize <= 0 || side < renderSize)) renderSize = side;
    if (renderSize > 0) s_maxRenderSize = renderSize;
    const GLubyte* glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    if (glsl != nullptr) {
        s_glslVersion = strdup(reinterpret_cast<const char*>(glsl));
        DebugConsole->Output("OpenGL GLSL: version string %s\n", s_glslVersion);
    } else {
        DebugConsole->Output("Error finding GLSL version, using 0\n");
    }
    SGraphicsCapabilities& caps = Graphics_Capabilities;
    if (strstr(version, "OpenGL ES-CM 1.1") != nullptr) {
        caps.glMajor = 1;
        caps.glMinor = 1;
    } else if (strstr(version, "OpenGL ES 2.0") != nullptr) {
        caps.glMajor = 2;
        caps.glMinor = 0;
    }
    if (caps.glMajor >= 2 || (caps.glMajor == 1 && caps.glMinor >= 1)) {
        caps.bufferObjects = true;
        DebugConsole->Output("OpenGL: VBOs supported\n");
    }
    if (caps.glMajor >= 2) {
        caps.nonPowerOfTwo = true;
        DebugConsole->Output("OpenGL: Non-power-of-two textures supported\n");
    }
    const char* extensions = GLText(GL_EXTENSIONS);
    DebugConsole->Output("Extensions:\n%s\n", extensions);
    if (strstr(extensions, "GL_OES_depth24") != nullptr) {
        caps.depth24 = true;
        DebugConsole->Output("OpenGL: 24bit depth supported\n");
    }
    if (strstr(extensions, "GL_OES_packed_depth_stencil") != nullptr) {
        caps.packedDepthStencil = true;
        DebugConsole->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    if (strstr(extensions, "GL_OES_stencil8") != nullptr) {
        caps.stencil8 = true;
        DebugConsole->Output("OpenGL: seperate 8bit stencil supported\n");
    }
    if (strstr(extensions, "GL_EXT_texture_filter_anisotropic") != nullptr) {
        while (glGetError() != GL_NO_ERROR) {}
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
        if (glGetError() == GL_NO_ERROR) {
            GLint maxAniso = 1;
            glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
            caps.anisotropic = true;
            caps.maxAnisotropy = maxAniso;
            DebugConsole->Output("Anisotropic filtering supported, max aniso %d\n", maxAniso);
        }
    }
    s_packInvert = strstr(extensions, "GL_MESA_pack_invert") != nullptr;
    if (strstr(extensions, "GL_OES_texture_npot") != nullptr) {
        caps.nonPowerOfTwo = true;
        DebugConsole->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
}

bool Graphics_ResetDevice()
{
    if (s_hooks.onReset != nullptr) s_hooks.onReset();
    const bool fullscreen = s_hooks.getFullscreen != nullptr && s_hooks.getFullscreen();
    Platform_ResetDisplay(fullscreen, Display_GetVsync());
    if (!GraphicsDeviceReady) return true;
    Batch_Flush();
    ClearAll();
    if (Run_NewFormat)
        CRenderStateManager::ResendAll();
    else
        Graphics_ReapplyDrawState();
    return true;
}

void Graphics_Shutdown()
{
    if (s_hooks.onReset != nullptr) s_hooks.onReset();
    if (!GraphicsDeviceReady) return;
    Batch_FreeAll();
    Graphics_FreeDebugOverlay();
    // Programs and formats go with the context; a restart builds them again.
    VertexFormat_Clear();
    ShaderManager_DeletePrograms();
    ShaderManager_FreePrograms();
    Graphics_ResetBuiltinShaders();
    s_device.inScene = false;
    GraphicsDeviceReady = false;
}

bool Graphics_IsInitialised() { return GraphicsDeviceReady; }
void Graphics_SuspendForDialog() {}
bool Graphics_GetStartInterpolation() { return s_device.startInterpolation; }
bool KeepAspectRatioFlag = false;

// ============================================================ sizes

void Graphics_SetDisplaySize(int32_t width, int32_t height)
{
    s_device.displayWidth = width;
    s_device.displayHeight = height;
}
int32_t Graphics_GetDisplayWidth() { return s_device.displayWidth; }
int32_t Graphics_GetDisplayHeight() { return s_device.displayHeight; }

void Graphics_SetRenderSize(int32_t width, int32_t height)
{
    s_device.renderWidth = width;
    s_device.renderHeight = height;
}
int32_t Graphics_GetRenderWidth() { return s_device.renderWidth; }
int32_t Graphics_GetRenderHeight() { return s_device.renderHeight; }

void Graphics_InitWindowSize(int32_t width, int32_t height)
{
    if (s_hooks.setWindowSize != nullptr) s_hooks.setWindowSize(width, height);
    s_device.windowWidth = width;
    s_device.windowHeight = height;
}

void Graphics_SetWindowSize(int32_t width, int32_t height)
{
    ClampToDisplay(&width, &height);
    if (width == s_device.windowWidth && height == s_device.windowHeight) return;
    s_device.windowWidth = width;
    s_device.windowHeight = height;
    if (GraphicsDeviceReady) Graphics_SetViewport(0, 0, width, height);
    Graphics_SetViewArea(0, 0, float(width), float(height), 0);
}

void Graphics_GetWindowSize(int32_t* width, int32_t* height)
{
    *width = s_device.windowWidth;
    *height = s_device.windowHeight;
}

// ============================================================ viewport and view area

void Graphics_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!GraphicsDeviceReady) return;
    Batch_Flush();
    const int32_t viewport[4] = {x, y, w, h};
    std::memcpy(s_device.viewport, viewport, sizeof viewport);
    Graphics_ApplyViewport(x, y, w, h);
}

void Graphics_ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // A view port past the driver's limits is cut to them: some drivers
    // fail on one instead of clamping it themselves.
    const int32_t largest = Graphics_GetMaxRenderSize();
    if (w > largest || h > largest) {
        DebugConsole->Output("A view port of %d x %d is past the graphics driver's %d: cut to %d x %d\n", w, h, largest,
                             std::min(w, largest), std::min(h, largest));
        w = std::min(w, largest);
        h = std::min(h, largest);
    }
    const int32_t applied[4] = {x, y, w, h};
    std::memcpy(s_device.appliedViewport, applied, sizeof applied);
    if (!GraphicsDeviceReady) return;
    const int32_t glY = s_targetOrientation > 0 ? TargetHeight() - y - h : y;
    glEnable(GL_SCISSOR_TEST);
    glViewport(x, glY, w, h);
    glScissor(x, glY, w, h);
}

void Graphics_GetViewport(int32_t out[4]) { std::memcpy(out, s_device.viewport, sizeof s_device.viewport); }
void Graphics_GetAppliedViewport(int32_t out[4])
{
    std::memcpy(out, s_device.appliedViewport, sizeof s_device.appliedViewport);
}

// 2D views look down +z from far behind the room's plane with an
// orthographic projection; the room's y grows downwards, so the projection's
// height is negated while drawing to the window. A render target is read
// back upside down, so there the sign flips again (orientation -1).
void Graphics_SetViewArea(float x, float y, float w, float h, float angle)
{
    const float area[5] = {x, y, w, h, angle};
    std::memcpy(s_device.viewArea, area, sizeof area);
    BoundsRule(x, y, w, h, angle, s_device.viewBounds);
    Graphics_DrawSwitches.viewStale = true;
    const float cx = x + w / 2;
    const float cy = y + h / 2;
    const float radians = -angle * kDegreesToRadians;
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    const float eye[3] = {cx, cy, -16000.0f};
    const float at[3] = {cx, cy, 0.0f};
    float view[16];
    float projection[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, w, -float(s_targetOrientation) * h, 1.0f, 32000.0f);
    Graphics_SetMatrices(nullptr, view, projection);
}

void Graphics_GetViewArea(float out[5]) { std::memcpy(out, s_device.viewArea, sizeof s_device.viewArea); }

void Graphics_SetViewBounds(float x, float y, float w, float h, float angle)
{
    BoundsRule(x, y, w, h, angle, s_device.viewBounds);
    Graphics_DrawSwitches.viewStale = true;
}

void Graphics_GetViewBounds(int32_t out[4]) { std::memcpy(out, s_device.viewBounds, sizeof s_device.viewBounds); }

void Graphics_InvalidateViewBounds() { Graphics_DrawSwitches.viewStale = true; }

// A singular world matrix (a zero scale) shows nothing that can be culled
// sensibly, so the bounds are then kept as the view's own.
void Graphics_UpdateViewBounds()
{
    if (!Graphics_DrawSwitches.viewStale) return;
    Graphics_DrawSwitches.viewStale = false;
    SWorldViewBounds& world = Graphics_WorldView;
    float m[16];
    Graphics_GetMatrix(MATRIX_WORLD, m);
    const int32_t* b = s_device.viewBounds;
    int32_t* out = world.bounds;
    if (!Matrix_Invert(m)) {
        std::memcpy(out, b, sizeof world.bounds);
    } else {
        const float corners[4][2] = {{float(b[0]), float(b[1])}, {float(b[2]), float(b[1])},
                                     {float(b[2]), float(b[3])}, {float(b[0]), float(b[3])}};
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = int32_t(m[0] * corners[i][0] + m[4] * corners[i][1] + m[12]);
            const int32_t y = int32_t(m[1] * corners[i][0] + m[5] * corners[i][1] + m[13]);
            if (i == 0 || x < out[0]) out[0] = x;
            if (i == 0 || x > out[2]) out[2] = x;
            if (i == 0 || y < out[1]) out[1] = y;
            if (i == 0 || y > out[3]) out[3] = y;
        }
    }
    world.cull[0] = float(out[0]);
    world.cull[1] = float(out[1]);
    world.cull[2] = -float(out[2]);
    world.cull[3] = -float(out[3]);
}

void Graphics_GetWorldViewBounds(int32_t out[4])
{
    std::memcpy(out, Graphics_WorldView.bounds, sizeof Graphics_WorldView.bounds);
}

// ============================================================ frame

float Graphics_FpsReal = 0.0f;

void Graphics_BeginScene()
{
    if (s_device.inScene || !GraphicsDeviceReady) return;
    s_device.inScene = true;
    Graphics_RestartTiming();
    Graphics_PresentFlag = false;
    GLTexture_BindDefaultToActiveStage();
}

void Graphics_EndScene()
{
    if (!s_device.inScene) return;
    if (GraphicsDeviceReady) {
        Graphics_DrawDebugOverlay();
        Batch_Flush();
        Batch_Reset();
        glActiveTexture(GL_TEXTURE0);
        GLTexture_ReapplyStage(0);
    }
    s_device.inScene = false;
    ++s_device.frameNumber;
}

bool Graphics_InScene() { return s_device.inScene; }
void Graphics_RequestPresent() { Graphics_PresentFlag = true; }
int64_t Graphics_GetLastEndFrameTime() { return s_device.lastEndFrameTime; }
int32_t Graphics_GetFrameNumber() { return s_device.frameNumber; }

void Graphics_NoteEndFrameTime(int64_t microseconds) { s_device.lastEndFrameTime = microseconds; }

// ============================================================ read-back

// OpenGL hands rows bottom first. Where the driver can turn them itself
// (pack invert) they are read straight into the caller's block; otherwise
// into a scratch block kept between calls (reads are often repeated at one
// size) and copied turned. A failed read leaves the caller's block zeroed.
uint8_t* Graphics_ReadScreenPixels(int32_t x, int32_t y, int32_t* width, int32_t* height)
{
    const int32_t w = *width;
    const int32_t h = *height;
    if (!GraphicsDeviceReady || w < 1 || h < 1) return nullptr;
    Batch_Flush();
    const uint64_t rowBytes = uint64_t(w) * 4;
    const uint64_t bytes = rowBytes * uint64_t(h);
    uint8_t* pixels = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    // A render target is drawn with y down, so OpenGL already holds its top
    // row first; the window's rows come bottom first and are turned.
    const bool topFirst = s_targetOrientation < 0;
    const bool invert = s_packInvert && !topFirst;
    const bool direct = invert || topFirst;
    if (!direct && s_readScratch.size() < bytes) s_readScratch.resize(bytes);
    uint8_t* target = direct ? pixels : s_readScratch.data();
    while (glGetError() != GL_NO_ERROR) {}
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadPixels(x, topFirst ? y : TargetHeight() - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, target);
    if (invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    if (glGetError() != GL_NO_ERROR) {
        std::memset(pixels, 0, bytes);
        return pixels;
    }
    if (direct) return pixels;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(pixels + uint64_t(row) * rowBytes, target + uint64_t(h - 1 - row) * rowBytes, rowBytes);
    return pixels;
}

// The rectangle is cut to the view bounds' size and to the target itself:
// a view larger than its target would otherwise read past the framebuffer,
// where OpenGL leaves the block's bytes undefined.
SScreenGrab* Graphics_GrabScreenRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    const int32_t* b = s_device.viewBounds;
    if (x + w > b[2] - b[0]) w = b[2] - b[0] - x;
    if (y + h > b[3] - b[1]) h = b[3] - b[1] - y;
    if (x + w > TargetWidth()) w = TargetWidth() - x;
    if (y + h > TargetHeight()) h = TargetHeight() - y;
    if (w < 1 || h < 1) return nullptr;
    uint8_t* pixels = Graphics_ReadScreenPixels(x, y, &w, &h);
    if (pixels == nullptr) return nullptr;
    SScreenGrab* grab = static_cast<SScreenGrab*>(MemoryManager_Alloc(sizeof(SScreenGrab), __FILE__, __LINE__, true));
    grab->width = w;
    grab->height = h;
    grab->pixels = reinterpret_cast<uint32_t*>(pixels);
    return grab;
}

void Graphics_FreeScreenGrab(SScreenGrab* grab)
{
    if (grab == nullptr) return;
    MemoryManager_Free(grab->pixels);
    MemoryManager_Free(grab);
}

uint32_t Graphics_GetPixel(int32_t x, int32_t y)
{
    // OpenGL leaves the bytes of a pixel outside the target unwritten.
    if (x < 0 || y < 0 || x >= TargetWidth() || y >= TargetHeight()) return 0;
    int32_t w = 1;
    int32_t h = 1;
    uint8_t* pixel = Graphics_ReadScreenPixels(x, y, &w, &h);
    if (pixel == nullptr) return 0;
    const uint32_t colour = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 |
                            uint32_t(pixel[3]) << 24;
    MemoryManager_Free(pixel);
    return colour;
}

// ============================================================ display back ends

int32_t Display_GetColourDepth() { return 32; }
int32_t Display_GetFrequency() { return 60; }
bool Display_SetSize(int32_t, int32_t) { return true; }
bool Display_SetColourDepth(int32_t) { return true; }
bool Display_SetFrequency(int32_t) { return true; }
bool Display_SetAll(int32_t, int32_t, int32_t, int32_t) { return true; }
bool Display_TestAll(int32_t, int32_t, int32_t, int32_t) { return true; }

void Display_Reset(int32_t, bool vsync)
{
    s_device.vsync = vsync;
    s_device.resetRequested = true;
}

bool Display_GetVsync() { return s_device.vsync; }

bool Display_TakeResetRequest()
{
    const bool requested = s_device.resetRequested;
    s_device.resetRequested = false;
    return requested;
}

int32_t Display_MouseGetX() { return 0; }
int32_t Display_MouseGetY() { return 0; }
void Display_MouseSet(int32_t, int32_t) {}

// ============================================================ state

void Graphics_ResetDeviceState()
{
    s_device = SDeviceState();
    Graphics_WorldView = SWorldViewBounds{};
    Graphics_DrawSwitches.viewStale = true;
    std::vector<uint8_t>().swap(s_readScratch);
    s_packInvert = false;
    s_targetOrientation = 1;
    GraphicsDeviceReady = false;
    KeepAspectRatioFlag = false;
    Graphics_PresentFlag = false;
    Graphics_FpsReal = 0.0f;
}

void Graphics_FreeRenderState() { RenderState_Reset(); }

// ---- render state: the target orientation
int32_t Graphics_GetTargetOrientation() { return s_targetOrientation; }
void Graphics_SetTargetOrientation(int32_t orientation) { s_targetOrientation = orientation < 0 ? -1 : 1; }

bool GraphicsDeviceReady = false;

// ---- the device capabilities
namespace {
constexpr SGraphicsCapabilities kInitialCapabilities = {2048, true, true, true, false, false, 1, 1, 0, true};
}
SGraphicsCapabilities Graphics_Capabilities = kInitialCapabilities;
int32_t Graphics_GetMaxTextureSize() { return Graphics_Capabilities.maxTextureSize; }
int32_t Graphics_GetMaxRenderSize() { return s_maxRenderSize; }
const char* Graphics_GetGLSLVersion() { return s_glslVersion != nullptr ? s_glslVersion : "0"; }
void Graphics_ResetCapabilities()
{
    Graphics_Capabilities = kInitialCapabilities;
    s_maxRenderSize = kInitialRenderSize;
    std::free(s_glslVersion);
    s_glslVersion = nullptr;
}
