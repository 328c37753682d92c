// The state of the particle actions and the direct form of the drawing
// actions (Function_ActionDraw.cpp).
//
// The particle actions work on one particle system of their own and on
// numbered slots in place of particle-type and emitter indices. A slot
// holds an index or -1 (unassigned); a slot whose index no longer names a
// live type, or an emitter of the action system, counts as unassigned.
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kActionParticleSlots = 16;

// The action system, -1 when there is none; made on first use.
extern int32_t ActionParticleSystem;
// Particle-type indices of slots 0 to 15, -1 unassigned.
extern int32_t ActionParticleTypes[kActionParticleSlots];
// Emitter indices in ActionParticleSystem of slots 0 to 15, -1 unassigned.
extern int32_t ActionParticleEmitters[kActionParticleSlots];

// No action system and all 32 slots unassigned; nothing is destroyed (the
// registration of the action names, and the tests' shared reset).
void ActionParticles_Reset();

// action_fullscreen for compiled code: 1 windowed, 2 full screen, any other
// choice the opposite of the current request.
void Fast_ActionFullscreen(int32_t choice);
