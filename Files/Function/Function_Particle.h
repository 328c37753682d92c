// The particle built-ins (part_type_*, part_system_*, part_particles_*,
// part_emitter_*, effect_*): thin wrappers over the particle module. Bad
// indices are ignored by the operations themselves, which name the few
// that matter on the debug console.
#pragma once

// Adds the group's 64 built-ins to the built-in table in their fixed order
// (61 with the older data format, which has no layer names).
void InitParticleFunctions();
