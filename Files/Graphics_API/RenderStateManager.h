// The render-state manager: the render and sampler states the graphics
// device is set to.
//
// So far only what the start-up, the frame step and the game's end call;
// the states themselves come with the rendering back end.
#pragma once

class CRenderStateManager {
public:
    // Sends every render and sampler state to the graphics device again.
    static void ResendAll();
    // Every render and sampler state back to its default (game end).
    static void SetDefaults();
};
