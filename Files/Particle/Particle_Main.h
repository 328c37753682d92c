// The particle module: its life, the per-step update, the drawing and the
// hooks of the frame step, the room changes and the room drawing.
//
// Types and systems are in Particle_Type.h and Particle_System.h; the
// ready-made effects keep their own two systems and types (Effect.h).
#pragma once

#include "Particle/Particle_System.h"
#include "Particle/Particle_Type.h"

#include <cstdint>

struct GLTexture;
struct ZQTPageEntry;

// ------------------------------------------------------- module life ---

// Empties the particle module: every type and system freed (module
// start-up, and the tests' shared reset).
void Particle_Reset();
// Registers the particle systems as a kind of layer element
// (Layer_RegisterElementKind): how the rooms draw a system's element and
// merge the automatically drawn systems by depth. Start-up calls it before
// any room is drawn.
void Particle_InstallLayerKind();
// Particle_Reset, then the shape textures freed (shutdown).
void Particle_Shutdown();
// The 15 shape textures: the built-in shape images, then a plain white one
// (second start-up stage).
void Particle_CreateTextures();
// Finds the "pt_shape_*" images among the embedded images, once they are
// loaded; the shapes without one draw with the shape textures.
void Particle_BindShapeImages();
// What a shape draws with: the bound image (null when none) and the shape
// texture (null before Particle_CreateTextures). Shape 14 is the white one.
ZQTPageEntry* Particle_GetShapeImage(int32_t shape);
GLTexture* Particle_GetShapeTexture(int32_t shape);
constexpr int32_t kParticleWhiteTexture = kParticleShapeCount;

// ------------------------------------------------------------ update ---

// One step of the system, whatever its automatic-update flag.
void ParticleSystem_Update(int32_t system);
// One step of every system with automatic update on, in index order.
void ParticleSystem_UpdateAll();

// ----------------------------------------------------------- drawing ---

// Particles from index `from`, moving by step (1 or -1), until `to`
// (excluded). Ends with normal blending, whatever was set before.
void ParticleSystem_DrawRange(int32_t system, int32_t from, int32_t to, int32_t step);
// All particles in the system's order, whatever its automatic-draw flag.
void ParticleSystem_Draw(int32_t system);
// The same, only while automatic draw is on (the layer drawing).
void ParticleSystem_DrawIfAutomatic(int32_t system);

// The depth walk of the room drawing for rooms without layers, over the
// systems with automatic draw on: the largest depth, then the largest below
// a depth; kParticleDepthNone when none is left (depths at or below it
// count as none). DrawAtDepth draws, in index order, every such system
// within 0.01 of the depth.
constexpr float kParticleDepthNone = -1e9f;
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// ------------------------------------------------------ room changes ---

// Layer-based rooms only. Room end: every system leaves the room's layers,
// and those marked to go with the room are destroyed. Room start: every
// system without an element is put on its layer, else at its depth.
void ParticleSystem_RoomStart();
void ParticleSystem_RoomEnd();

// Removes all particles of the effect systems (room start); the effects
// module defines it.
void Effect_Clear();
