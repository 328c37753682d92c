#include "Graphics_API/Graphics_Light.h"

namespace {
// Ambient black and opaque; light 0 red with alpha 0, the others zero.
constexpr SRendererLights kInitialLights = {{0.0f, 0.0f, 0.0f, 1.0f}, {{1.0f, 0.0f, 0.0f, 0.0f}}, {}, {}, {}, 0, 0};
}  // namespace

SRendererLights RendererLights = kInitialLights;

void Light_Reset()
{
    RendererLights = kInitialLights;
}

void Light_MatricesChanged() {}
