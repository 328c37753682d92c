// Particle systems and types.
//
// So far only what the chunk walk, the start-up and shutdown, the room
// changes, the frame step and the room drawing call; there are no particle
// systems yet, so the drawing finds none. The particle module fills them
// when it arrives.
#pragma once

// Finds the shape images among the embedded images; nothing to bind yet.
void Particle_BindShapeImages();
// One step of every particle system with automatic update on; nothing yet.
void ParticleSystem_UpdateAll();
// Removes all particles of the effect systems; nothing yet.
void Effect_Clear();
// Room start and end (newer format): particle systems get layer elements;
// they lose them, and systems marked to go with the room are freed.
// Nothing yet.
void ParticleSystem_RoomStart();
void ParticleSystem_RoomEnd();

// The depth walk of the room drawing over the automatically drawn systems:
// the largest depth, then the largest below a depth; -1e8 or below means
// none left. Draws the systems of one depth.
constexpr float kParticleDepthNone = -1e8f;
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// Empties the particle module (module start-up).
void Particle_Reset();
// Frees every particle system and type (shutdown).
void Particle_Shutdown();

// Makes the textures of the particle shapes (second start-up stage).
void Particle_CreateTextures();
