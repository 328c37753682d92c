// Ready-made effects: twelve particle effects that game code starts with one
// call. They are built from 35 particle types and two particle systems of
// the effects' own, made with the ordinary particle operations on first use
// and remade whenever they are gone; the particles then live and draw like
// any others.
//
// Effect_Clear is declared with the particle module's hooks
// (Particle_Main.h): the room start calls it.
#pragma once

#include <cstdint>

// The effect kinds (ef_*); other kinds make nothing.
enum : int32_t {
    EF_EXPLOSION,
    EF_RING,
    EF_ELLIPSE,
    EF_FIREWORK,
    EF_SMOKE,
    EF_SMOKEUP,
    EF_STAR,
    EF_SPARK,
    EF_FLARE,
    EF_CLOUD,
    EF_RAIN,
    EF_SNOW,
};
constexpr int32_t kEffectKindCount = 12;

// The effect types, in the order they are created: six explosion types
// (A and B of each size), three each of ring, ellipse, firework, smoke,
// smoke up, star, spark, flare and cloud (small, medium, large), then rain
// and snow.
constexpr int32_t kEffectTypeCount = 35;

// The depths of the two effect systems, older and newer data format.
constexpr float kEffectDepthBelow = 100000.0f;
constexpr float kEffectDepthAbove = -100000.0f;
constexpr float kEffectDepthBelowNewer = 50.0f;
constexpr float kEffectDepthAboveNewer = -15000.0f;

// Makes the effect systems and types that are missing, then, for a known
// kind, the effect in the below or the above system: every particle starts
// in the given colour. Size 0 is small, 2 large, anything else medium. Rain
// and snow ignore x and y and fall over the whole room.
void Effect_Create(bool below, int32_t kind, int32_t size, uint32_t colour, float x, float y);

// The system index of the below or the above effects; -1 before first use.
int32_t Effect_GetSystem(bool below);
// The index of effect type `slot` (0 to kEffectTypeCount - 1, in creation
// order); -1 while the types do not exist.
int32_t Effect_GetType(int32_t slot);

// The factor that keeps effects alike at any game speed: 1 unless both the
// game speed and the measured frame rate are at least 31, then 30 over the
// measured rate when the game runs at most 1 / 1.2 of its speed, else 30
// over the speed. Speeds scale by it, lifetimes by its inverse.
double Effect_SpeedFactor();

// Forgets the effect systems and types (the particle module was emptied):
// the next effect makes them again.
void Effect_Reset();
