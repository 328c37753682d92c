// The surface built-ins: creating, targeting, drawing, saving, copying and
// reading surfaces.
#pragma once

#include <cstdint>

// What surface_set_target does, for compiled code that calls it directly:
// whether slot 0 now draws into the surface.
bool Fast_SurfaceSetTarget(int32_t id);
