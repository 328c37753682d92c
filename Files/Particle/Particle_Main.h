// Particle systems and types.
//
// So far only what the chunk walk calls after the embedded images are
// read; the particle module binds its shape images to them when it
// arrives.
#pragma once

// Finds the shape images among the embedded images; nothing to bind yet.
void Particle_BindShapeImages();
