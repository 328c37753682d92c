#include "Graphics_API/Graphics_ReadBack.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Image_Decode.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// The 2D camera of the copy: as the device's view area, looking down +z
// from far behind the picture's plane.
constexpr float kCopyEyeDistance = 16000.0f;
constexpr float kCopyNear = 1.0f;
constexpr float kCopyFar = 32000.0f;

struct SRect {
    int32_t x, y, w, h;

    bool Empty() const { return w <= 0 || h <= 0; }
};

// The part of (x, y, w, h) inside (0, 0, width, height), worked in 64 bits
// so that no coordinate overflows.
SRect Clip(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height)
{
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + w, width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + h, height);
    return {int32_t(left), int32_t(top), int32_t(std::max<int64_t>(right - left, 0)),
            int32_t(std::max<int64_t>(bottom - top, 0))};
}

bool Inside(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height)
{
    return w > 0 && h > 0 && x >= 0 && y >= 0 && int64_t(x) + w <= width && int64_t(y) + h <= height;
}

// A zero-filled block of w x h pixels; null for an empty rectangle or one
// past the block limit.
uint8_t* NewBlock(int32_t w, int32_t h, bool clear)
{
    if (w <= 0 || h <= 0 || int64_t(w) * int64_t(h) * 4 > INT32_MAX) return nullptr;
    return static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, clear));
}

// The framebuffer drawing goes to, bound again after a bare bind.
void RebindCurrentTarget()
{
    RenderTarget_BindFramebuffer(RenderTarget_GetCurrentFramebuffer());
}

// Reads `inside`, a part of the block's rectangle `whole`, from the bound
// framebuffer into its place in the block; the block's other pixels are
// left alone. The pack state goes back to OpenGL's defaults.
void ReadIntoBlock(const SRect& whole, const SRect& inside, uint8_t* block)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, whole.w);
    glPixelStorei(GL_PACK_SKIP_PIXELS, inside.x - whole.x);
    glPixelStorei(GL_PACK_SKIP_ROWS, inside.y - whole.y);
    glReadPixels(inside.x, inside.y, inside.w, inside.h, GL_RGBA, GL_UNSIGNED_BYTE, block);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

// Whether the texture is a render target with its framebuffer. One made
// before the device was ready holds neither pixels nor data and gets its
// OpenGL objects here, at its first use.
bool HasFramebuffer(GLTexture* texture)
{
    if (texture == nullptr) return false;
    if (texture->glTexture < 0 && texture->pixels == nullptr && texture->data == nullptr)
        GLTexture_EnsureUploaded(texture, true, kMipUseKeep);
    return texture->framebuffer >= 0;
}

// ------------------------------------------------------- texture reads

bool IsPNG(const GLTexture* texture)
{
    uint32_t magic = 0;
    if (texture->data == nullptr || texture->dataLength < sizeof magic) return false;
    std::memcpy(&magic, texture->data, sizeof magic);
    return magic == kTextureMagicPNG;
}

// Rows of the rectangle out of an image of `width` pixels a row.
uint8_t* CopyRect(const uint8_t* image, int32_t width, int32_t x, int32_t y, int32_t w, int32_t h)
{
    uint8_t* block = NewBlock(w, h, false);
    if (block == nullptr) return nullptr;
    const uint64_t rowBytes = uint64_t(w) * 4;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(block + uint64_t(row) * rowBytes, image + ((uint64_t(y) + row) * uint64_t(width) + x) * 4,
                    rowBytes);
    return block;
}

// The memory way. *tried is false when the texture holds no pixels to
// read, so that OpenGL may be asked instead. A PNG is measured before it is
// decoded: the header read releases the decoder's holder.
uint8_t* ReadFromMemory(GLTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h, bool* tried)
{
    int32_t width = texture->width, height = texture->height;
    const bool png = IsPNG(texture);
    if (png && !Image_ReadPNGInfo(texture->data, int32_t(std::min<uint32_t>(texture->dataLength, INT32_MAX)),
                                  &width, &height)) {
        *tried = false;
        return nullptr;
    }
    bool decoded = false;
    const uint8_t* image = GLTexture_GetPixels(texture, &decoded);
    *tried = image != nullptr;
    uint8_t* block = image != nullptr && Inside(x, y, w, h, width, height) ? CopyRect(image, width, x, y, w, h)
                                                                           : nullptr;
    if (decoded) Image_FreeDecoded();
    return block;
}

// The OpenGL way: the texture attached to a framebuffer of its own for the
// read.
uint8_t* ReadFromOpenGL(GLTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (texture->glTexture < 0 || !Inside(x, y, w, h, texture->width, texture->height)) return nullptr;
    uint8_t* block = NewBlock(w, h, true);
    if (block == nullptr) return nullptr;
    glFlush();
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    RenderTarget_BindFramebuffer(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture->glTexture), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glFlush();
    const SRect rect = {x, y, w, h};
    if (complete) ReadIntoBlock(rect, rect, block);
    glDeleteFramebuffers(1, &framebuffer);
    RebindCurrentTarget();
    if (complete) return block;
    MemoryManager_Free(block);
    return nullptr;
}

// ------------------------------------------------------- the copy

// The part of the source rectangle inside the source, and the destination
// corner moved with it.
bool ClipSource(const GLTexture* source, int32_t* x, int32_t* y, SRect* from)
{
    const SRect inside = Clip(from->x, from->y, from->w, from->h, source->width, source->height);
    if (inside.Empty()) return false;
    *x += inside.x - from->x;
    *y += inside.y - from->y;
    *from = inside;
    return true;
}

void CopyThroughMemory(GLTexture* texture, int32_t x, int32_t y, const SRect& from)
{
    uint8_t* block = Graphics_ReadSurfacePixels(texture, from.x, from.y, from.w, from.h);
    Graphics_WriteTexturePixels(block, texture, x, y, from.w, from.h);
    MemoryManager_Free(block);
}

// The destination's 2D camera: picture pixels onto the target, the render
// target's orientation in force (y down the texture's rows).
void SetCopyMatrices(const GLTexture* destination)
{
    const float w = float(destination->width), h = float(destination->height);
    const float eye[3] = {w / 2, h / 2, -kCopyEyeDistance}, at[3] = {w / 2, h / 2, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    float world[16], view[16], projection[16];
    Matrix_BuildIdentity(world);
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, w, h, kCopyNear, kCopyFar);
    Graphics_SetMatrices(world, view, projection);
}

void DrawSource(GLTexture* destination, int32_t x, int32_t y, GLTexture* source, const SRect& from)
{
    const float left = float(x), top = float(y), right = float(x + from.w), bottom = float(y + from.h);
    const float su = 1.0f / float(source->width), sv = 1.0f / float(source->height);
    RenderTarget_BindFramebuffer(uint32_t(destination->framebuffer));
    glViewport(0, 0, destination->width, destination->height);
    glScissor(0, 0, destination->width, destination->height);
    SetCopyMatrices(destination);
    Texture_DrawQuad(source, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, left, top, right, top, right,
                     bottom, left, bottom, float(from.x) * su, float(from.y) * sv, float(from.x + from.w) * su,
                     float(from.y + from.h) * sv);
    Batch_Flush();
}

}  // namespace

uint8_t* Graphics_ReadTexturePixels(GLTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!GraphicsDeviceReady || texture == nullptr) return nullptr;
    const bool renderTarget = texture->framebuffer >= 0;
    if (!renderTarget && (TextureGlobalScale != 1 || texture->glTexture < 0)) {
        bool tried = false;
        uint8_t* block = ReadFromMemory(texture, x, y, w, h, &tried);
        if (tried) return block;
    }
    Batch_Flush();
    return ReadFromOpenGL(texture, x, y, w, h);
}

uint8_t* Graphics_ReadSurfacePixels(GLTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!GraphicsDeviceReady || !HasFramebuffer(texture)) return nullptr;
    uint8_t* block = NewBlock(w, h, true);
    if (block == nullptr) return nullptr;
    Batch_Flush();
    const SRect inside = Clip(x, y, w, h, texture->width, texture->height);
    if (inside.Empty()) return block;
    glFlush();
    RenderTarget_BindFramebuffer(uint32_t(texture->framebuffer));
    glFlush();
    ReadIntoBlock({x, y, w, h}, inside, block);
    RebindCurrentTarget();
    return block;
}

void Graphics_WriteTexturePixels(const uint8_t* pixels, GLTexture* texture, int32_t x, int32_t y, int32_t w,
                                 int32_t h)
{
    Batch_Flush();
    if (!GraphicsDeviceReady || pixels == nullptr || texture == nullptr) return;
    const SRect inside = Clip(x, y, w, h, texture->width, texture->height);
    if (inside.Empty()) return;
    if (texture->glTexture < 0) GLTexture_EnsureUploaded(texture, true, kMipUseKeep);
    if (texture->glTexture < 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture->glTexture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (inside.w == w && inside.h == h) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        const uint8_t* row = pixels + ((uint64_t(inside.y) - y) * uint64_t(w) + (uint64_t(inside.x) - x)) * 4;
        for (int32_t i = 0; i < inside.h; ++i, row += uint64_t(w) * 4)
            glTexSubImage2D(GL_TEXTURE_2D, 0, inside.x, inside.y + i, inside.w, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void Graphics_CopySurfaceRegion(GLTexture* destination, int32_t x, int32_t y, GLTexture* source, int32_t sx,
                                int32_t sy, int32_t w, int32_t h)
{
    Batch_Flush();
    SRect from = {sx, sy, w, h};
    if (!GraphicsDeviceReady || !HasFramebuffer(destination) || source == nullptr ||
        !ClipSource(source, &x, &y, &from))
        return;
    if (source == destination) {
        CopyThroughMemory(destination, x, y, from);
        return;
    }
    float world[16], view[16], projection[16];
    Graphics_GetMatrix(MATRIX_WORLD, world);
    Graphics_GetMatrix(MATRIX_VIEW, view);
    Graphics_GetMatrix(MATRIX_PROJECTION, projection);
    int32_t viewport[4];
    Graphics_GetAppliedViewport(viewport);
    const int32_t orientation = Graphics_GetTargetOrientation();
    Graphics_SetTargetOrientation(-1);

    DrawSource(destination, x, y, source, from);

    Graphics_SetTargetOrientation(orientation);
    Graphics_SetMatrices(world, view, projection);
    RebindCurrentTarget();
    Graphics_ApplyViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
