#include "Particle/Particle_Main.h"

void Particle_BindShapeImages() {}
