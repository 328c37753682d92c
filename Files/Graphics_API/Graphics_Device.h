// The graphics device.
//
// So far only what the main loop and the start-up sequence call; the
// device, its window and its render state come with the rendering back end.
#pragma once

#include <cstdint>

// The window's first sizing at start-up: the game's window size
// (Window_SetSize), the game area set to that size again, then the game's
// window options applied through the shell; true.
bool Graphics_CreateWindow(int32_t width, int32_t height);
// Resets the device (display_reset, full-screen changes).
void Graphics_ResetDevice();
// Marks the world-space visible rectangle stale after a view's geometry
// changed; it is recomputed when next needed.
void Graphics_InvalidateViewBounds();
// The frame rate measured each frame (fps_real); 0 until frames are timed.
extern float Graphics_FpsReal;
// Releases the device at shutdown.
void Graphics_Shutdown();
// The vertex batch and vertex buffers, the render state and the
// render-target stack at shutdown.
void Batch_FreeAll();
void Graphics_FreeRenderState();
void Graphics_FreeRenderTargets();
// The back buffer's pixels from (x, y), rows top-down, as a new block of
// *width x *height RGBA words the caller frees (the size may come back
// smaller); null when nothing can be read, as always until the device
// reads back its buffer.
uint8_t* Graphics_ReadScreenPixels(int32_t x, int32_t y, int32_t* width, int32_t* height);

// ---- render state: the target orientation
// +1 while drawing to the window, -1 while drawing into a render target
// (the render-target stack sets it); it decides which winding faces front.
int32_t Graphics_GetTargetOrientation();
void Graphics_SetTargetOrientation(int32_t orientation);

// ---- matrices: the device initialised flag
// False until the OpenGL start-up has run; while it is false the matrix
// setters, surface-target changes and pixel read-back do nothing.
extern bool GraphicsDeviceReady;

// ---- textures: the device capabilities
// What the device offers textures, at the values in force until the
// start-up probe sets them.
struct SGraphicsCapabilities {
    int32_t maxTextureSize;     // 2048
    bool nonPowerOfTwo;         // true
    bool depth24;               // true
    bool packedDepthStencil;    // true
    bool stencil8;              // false
    bool anisotropic;           // false
    int32_t maxAnisotropy;      // 1
};
extern SGraphicsCapabilities Graphics_Capabilities;
int32_t Graphics_GetMaxTextureSize();
void Graphics_ResetCapabilities();
