// Clearing the current render target: colour, depth and stencil with
// glClear, or, with the "-intel" option, by drawing a quad over the whole
// viewport (for drivers whose glClear misbehaves).
//
// Main thread only, with the OpenGL context current.
#pragma once

#include <cstdint>

// Bits of Graphics_Clear's flags.
constexpr uint32_t kClearColour = 1;
constexpr uint32_t kClearDepthStencil = 2;

// Clears what the flags ask for: bit 0 the colour (a colour word, red in
// the low byte, alpha in the high one), bit 1 the depth to 1.0 and the
// stencil to `stencil`. `depth` is the z the quad is drawn at when clearing
// by quad, which never touches the stencil. Only the viewport is cleared
// unless it covers the whole target. Nothing with flags 0 or before the
// device is initialised. The render state, the matrices and the program
// in force come back as they were.
void Graphics_Clear(uint32_t colour, int32_t stencil, uint32_t flags, float depth);

// Clearing by quad instead of glClear; the runner passes its "-intel"
// option on at graphics start-up. Off at start.
void Graphics_SetClearByQuad(bool on);
bool Graphics_GetClearByQuad();
// Clearing by glClear again.
void Graphics_ResetClear();
