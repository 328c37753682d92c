// The shader built-ins (shader_*): selecting a game shader, asking for its
// name, compile state, uniform handles and sampler stages, setting uniform
// values, and binding textures to texture stages with their texel sizes.
#pragma once

// Adds the group's seventeen built-ins to the built-in table, in their
// fixed order.
void InitShaderFunctions();
