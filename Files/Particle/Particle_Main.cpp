#include "Particle/Particle_Main.h"

void Particle_BindShapeImages() {}

void ParticleSystem_UpdateAll() {}

void Effect_Clear() {}

void ParticleSystem_RoomStart() {}

void ParticleSystem_RoomEnd() {}

void Particle_Reset() {}

void Particle_Shutdown() {}

void Particle_CreateTextures() {}

float ParticleSystem_GetMaxDepth() { return kParticleDepthNone; }

float ParticleSystem_GetNextDepthBelow(float) { return kParticleDepthNone; }

void ParticleSystem_DrawAtDepth(float) {}
