// The longest side the graphics driver can draw into: the least of its
// largest texture, view port and renderbuffer sides, as the start-up probe
// found them (2048 before it runs; Graphics_ResetCapabilities puts that
// back). Windows, view ports and surfaces are kept within it.
#pragma once

#include <cstdint>

int32_t Graphics_GetMaxRenderSize();
