#include "Function/Function_Particle.h"

void InitParticleFunctions() {}
