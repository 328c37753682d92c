// Texture objects and the render-target stack.
//
// A GLTexture owns the image it is made from (encoded PNG, "RAW " or PVR
// bytes it points at, or its own block of 32-bit pixels) and the OpenGL
// objects made from that image. Uploads are lazy: a texture is created
// with data only and gets its OpenGL texture the first time it is bound to
// a sampler stage or prefetched; flushing drops the OpenGL objects and
// keeps the data, so the next use uploads again. Render targets are made
// with their OpenGL texture and framebuffer at once.
//
// Beside the textures this module records which texture is bound on each
// of the 8 sampler stages. Which framebuffer drawing goes to is the
// render-target stack's (RenderTargetM.h).
//
// Main thread only, with the OpenGL context current.
#pragma once

#include <cstdint>

// Render targets are textures too; every user of the stack has textures
// at hand, and the older users reach the stack through this header.
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"

// Pixel formats.
constexpr int32_t kTextureFormatRGBA = 6;        // 8-bit R, G, B, A bytes
constexpr int32_t kTextureFormatRGBA4444 = 11;   // "RAW " kind 1

// The creation flag of GLTexture_Create that makes a render target; it is
// not kept in the record, whose bit 1 means something else.
constexpr uint32_t kTextureCreateRenderTarget = 0x02;

// GLTexture flags.
constexpr uint32_t kTextureFlagNoScale = 0x02;        // a PNG is never halved by the texture scale
constexpr uint32_t kTextureFlagNonPowerOfTwo = 0x04;
constexpr uint32_t kTextureFlagWantsMipmaps = 0x10;   // set by the texture-page loader
constexpr uint32_t kTextureFlagHasMipmaps = 0x20;
constexpr uint32_t kTextureFlagUploadedRGBA = 0x40;   // mipmaps can be built; the flush-all keep mark

// Magic words of the encoded data (little-endian u32).
constexpr uint32_t kTextureMagicPNG = 0x474E5089;   // 0x89 "PNG" at word 0
constexpr uint32_t kTextureMagicRAW = 0x20574152;   // "RAW " at word 0
constexpr uint32_t kTextureMagicPVR = 0x21525650;   // "PVR!" at byte 44
constexpr uint32_t kTextureRawHeaderBytes = 16;

constexpr int32_t kTextureStageCount = 8;

// Mipmap use of a stage (sampler state 9), and -1: keep the texture as it
// was built.
constexpr int32_t kMipUseKeep = -1;
constexpr int32_t kMipUseOff = 0;
constexpr int32_t kMipUseOn = 1;
constexpr int32_t kMipUseMarkedOnly = 2;

// Invariants: glTexture, framebuffer and the renderbuffers are -1 or live
// OpenGL names; pixels is null or points into pixelBlock, which holds
// width x height words plus 16 spare bytes; a render target has no pixel
// block; data is the caller's and outlives the texture.
struct GLTexture {
    int32_t format;
    int32_t width;              // of the OpenGL image, after any rounding
    int32_t height;
    uint32_t tag;               // 1 for surfaces and the default texture; kept, not read
    uint32_t flags;             // kTextureFlag*
    int32_t glTexture;          // -1 none
    int32_t framebuffer;        // render targets only; -1 none
    int32_t depthRenderbuffer;  // -1 none
    int32_t stencilRenderbuffer;  // without packed depth-stencil only; -1 none
    uint8_t* pixelBlock;        // owned
    uint32_t* pixels;           // the pixel block's words, null for encoded data and render targets
    const uint8_t* data;        // encoded image, not owned
    uint32_t dataLength;
    GLTexture* next;            // the list of all textures, newest first
};

// What the creators report of a new texture.
struct STextureInfo {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;   // 32 for format 6, else 16
    int32_t reserved;       // always 0
    int32_t format;
};

// ------------------------------------------------------------ creation

// A texture of width x height (rounded up to powers of two when the device
// lacks non-power-of-two support); flags kTextureCreateRenderTarget makes a
// render target with its OpenGL texture and framebuffer at once, otherwise
// the texture gets a zero-filled pixel block. A zero size gives an empty
// record. Never null.
GLTexture* GLTexture_Create(int32_t width, int32_t height, uint32_t tag, uint32_t flags, int32_t format);
// A texture over encoded data, which is not copied and must outlive it;
// only the header is read. An unknown or short header gives size 0.
GLTexture* GLTexture_CreateFromData(const uint8_t* data, uint32_t length, STextureInfo* info, int32_t format,
                                    bool scalable);
// Copies width x height 32-bit pixels into a new texture and uploads it.
GLTexture* GLTexture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, STextureInfo* info);
// Copies height rows of width pixels into the top left of a pixel texture
// (the rest of its block zero-filled) and uploads it when it has no OpenGL
// texture yet. Nothing for a texture of size 0 or without a pixel block.
void GLTexture_SetPixels(GLTexture* texture, int32_t width, int32_t height, const uint32_t* pixels);
// Re-sends a rectangle of a pixel texture's block (clipped to the texture)
// to its OpenGL texture. False without a texture or pixel block.
bool GLTexture_UpdateRect(GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// The texture's pixels for reading. *decoded is true when they came from
// the PNG decoder, and the caller then releases them with
// Image_FreeDecoded. Null when the image holds no 32-bit pixels.
const uint8_t* GLTexture_GetPixels(GLTexture* texture, bool* decoded);

// ------------------------------------------------------------ upload

// Uploads the texture when it has no OpenGL texture, or when its mipmaps
// do not match mipMode (kMipUse*). bindDefault first binds the default
// texture on the active stage, keeping the stage bookkeeping true.
void GLTexture_EnsureUploaded(GLTexture* texture, bool bindDefault, int32_t mipMode);
void GLTexture_Upload(GLTexture* texture, bool bindDefault, int32_t mipMode);
// Uploads levels 1 and down of the bound OpenGL texture from the level-0
// pixels (width x height, bytesPerPixel 4), halving with a truncating box
// filter; sets kTextureFlagHasMipmaps.
void GLTexture_BuildMipmaps(GLTexture* texture, int32_t width, int32_t height, int32_t bytesPerPixel,
                            const uint8_t* pixels);
// The framebuffer and depth/stencil renderbuffers of a render target whose
// OpenGL texture exists; the target is cleared to transparent black.
void CreateTexture(GLTexture* texture, int32_t width, int32_t height);
// Decodes the texture's PNG and uploads it; the OpenGL name, 0 on failure.
uint32_t LoadTextureFromPNG(GLTexture* texture, int32_t mipMode);

// ------------------------------------------------------------ stages

// Binds the texture (null: the default texture) on stage 0-7 and applies
// the stage's sampler state; nothing for another stage. Refused, with a
// console line, for the current render target or one of its attachments.
void GLTexture_SetStage(int32_t stage, GLTexture* texture);
// Makes the stage active and re-applies its sampler state to its texture.
void GLTexture_ReapplyStage(int32_t stage);
// The sampler values in force on the active stage, to its texture.
void GLTexture_ApplySamplerParameters();
void GLTexture_BindDefaultToActiveStage();
// The texture recorded on a stage (null: the default texture or none).
GLTexture* GLTexture_GetStageTexture(int32_t stage);
int32_t GLTexture_GetActiveStage();
// Texture binds since the last clear (the debug overlay's frame start).
int32_t GLTexture_GetBindCount();
void GLTexture_ClearBindCount();

// ------------------------------------------------------------ lifetime

// Uploads now with stage 0's mipmap use.
void GLTexture_Prefetch(GLTexture* texture);
// Drops the OpenGL objects, keeping the data; render targets keep theirs
// unless the context-reset flag is up.
void GLTexture_Flush(GLTexture* texture);
// Deletes the OpenGL objects and the pixel block, unlinks and frees the
// record. The encoded data stays the caller's.
void GLTexture_Free(GLTexture* texture);
// Nothing on this platform.
void GLTexture_Preload(GLTexture* texture);
void GLTexture_SetPriority(GLTexture* texture, double priority);
void GLTexture_SetBlending(bool on);

// The newest texture; walk on with ->next.
GLTexture* GLTexture_GetList();
// Raised while every OpenGL object is being released (device reset): then
// flushing also drops render targets' framebuffers.
void GLTexture_SetContextReset(bool on);
bool GLTexture_GetContextReset();

// The 16 x 16 opaque white texture bound wherever a null texture is.
void GLTexture_CreateDefault();
void GLTexture_RecreateDefault();
void GLTexture_FreeDefault();
GLTexture* GLTexture_GetDefault();

// ------------------------------------------------------------ tests

// Forgets every texture record, the stage bookkeeping and the render-target
// stack that draws into them as at program start, without touching OpenGL
// (the test's context may be gone): the records themselves are freed.
void Textures_Reset();
