// Pixel read-back and surface copy: textures and render targets read into
// memory, memory written into a texture, and a rectangle of one render
// target drawn into another on the GPU.
//
// Pixel blocks are 32-bit RGBA (bytes R, G, B, A), rows of width x 4
// bytes, the top row of the picture first (row y of a texture is the y-th
// row of the image it holds, which for a render target is the y-th row of
// what was drawn into it). Blocks come from the memory manager and the
// caller frees them with MemoryManager_Free. No block is larger than
// 2^31 - 1 bytes.
//
// Every operation flushes the vertex batch first and stalls the pipeline:
// these are for saving, pixel queries and one-off transfers, not for use
// every frame. Main thread only, with the OpenGL context current; nothing
// happens (null) while the graphics device is not initialised.
#pragma once

#include <cstdint>

struct GLTexture;

// The rectangle of a texture's image, read from its pixels in memory while
// the global texture scale is not 1 or it has no OpenGL texture (so a
// scaled texture answers the full-resolution pixels of its source image),
// else from OpenGL. Null when the rectangle is empty or does not lie wholly
// inside the image, or the image cannot be read.
uint8_t* Graphics_ReadTexturePixels(GLTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// The rectangle of a render target, through its own framebuffer. The part
// outside the target reads as transparent black. Null for an empty
// rectangle or a texture that is not a render target.
uint8_t* Graphics_ReadSurfacePixels(GLTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// Writes the w x h block at (x, y), clipped to the texture: one upload
// when the block lies inside, else one per clipped row. The texture bound
// on the active stage before stays bound.
void Graphics_WriteTexturePixels(const uint8_t* pixels, GLTexture* texture, int32_t x, int32_t y, int32_t w,
                                 int32_t h);
// Draws the source rectangle (sx, sy, w, h), cut to the source, into the
// destination render target with its top-left corner at (x, y), unscaled,
// in white at full alpha under the render state in force. Matrices,
// viewport, scissor and the bound framebuffer are as before afterwards. A
// copy within one texture goes through memory, as a texture cannot be
// sampled while it is being drawn into.
void Graphics_CopySurfaceRegion(GLTexture* destination, int32_t x, int32_t y, GLTexture* source, int32_t sx,
                                int32_t sy, int32_t w, int32_t h);
