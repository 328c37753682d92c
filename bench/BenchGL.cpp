/*
 * Sets up and tears down the OpenGL state that drawing benchmarks run in, and encodes RGBA pixels
 * as PNG through libpng. The context object comes first: it opens a hidden window, makes its
 * context current and prepares the device defaults. The render target object works inside that
 * context, so it has to be destroyed first. Neither constructor throws on a failed step, so
 * callers check Ok() before drawing.
 */
#include "BenchGL.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "Graphics/Graphics_Surface.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/RenderStateManager.h"

CBenchGL::CBenchGL()
{
    // With no display server SDL is pointed at its offscreen driver; the final 0 keeps an
    // SDL_VIDEODRIVER already set in the environment.
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    m_window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_window != nullptr) m_context = SDL_GL_CreateContext(m_window);
    // Each early return leaves m_ok false, and the destructor still runs later, hence its null
    // checks on the context and window.
    if (m_context == nullptr || SDL_GL_MakeCurrent(m_window, m_context) != 0 || !GL_LoadEntryPoints()) return;
    GraphicsDeviceReady = true;
    CRenderStateManager::SetDefaults();
    GLTexture_CreateDefault();
    Graphics_CreateBuiltinShaders();
    float identity[16];
    Matrix_BuildIdentity(identity);
    Graphics_SetMatrices(identity, identity, identity);
    Batch_Flush();
    m_ok = true;
}

CBenchGL::~CBenchGL()
{
    // The surfaces and the texture table hold this context's texture
    // records: they go first, while the records and the context still exist.
    Surface_FreeAll();
    Texture_FreeAll();
    Batch_ResetAll();
    Textures_Reset();
    ShaderManager_FreePrograms();
    Graphics_ResetBuiltinShaders();
    RenderState_Reset();
    Graphics_ResetMatrices();
    GraphicsDeviceReady = false;
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
    if (m_window != nullptr) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::vector<uint8_t> BenchEncodePNG(const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed, which the second call then fills.
    // The row stride of 0 means tightly packed rows, so rgba must hold width * height * 4 bytes:
    // 16,384 for a 64 x 64 page.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    encoded.resize(size);
    return encoded;
}

CBenchRenderTarget::CBenchRenderTarget(int32_t width, int32_t height)
{
    Graphics_ProbeOpenGL();
    Graphics_SetRenderSize(width, height);
    m_texture = GLTexture_Create(width, height, 0, kTextureCreateRenderTarget, kTextureFormatRGBA);
    // When the push fails the attachment is not tried, and m_ok is false.
    m_ok = RenderTarget_Push() && RenderTarget_SetColourAttachment(0, m_texture);
}

CBenchRenderTarget::~CBenchRenderTarget()
{
    // The target is unbound before the texture attached to it is freed.
    RenderTarget_Reset();
    GLTexture_Free(m_texture);
    Graphics_SetRenderSize(0, 0);
    Graphics_ResetDeviceState();
    Graphics_ResetCapabilities();
}
