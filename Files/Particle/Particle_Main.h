// Particle systems and types.
//
// So far only what the chunk walk, the start-up and shutdown, the room
// changes and the frame step call, all doing nothing yet; the particle
// module fills them when it arrives.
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

// Empties the particle module (module start-up).
void Particle_Reset();
// Frees every particle system and type (shutdown).
void Particle_Shutdown();

// Makes the textures of the particle shapes (second start-up stage).
void Particle_CreateTextures();
