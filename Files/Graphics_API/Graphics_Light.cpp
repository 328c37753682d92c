#include "Graphics_API/Graphics_Light.h"

#include <cmath>

#include "Code/Code_Error.h"
#include "Graphics_API/Graphics_DrawSettings.h"

namespace {

// Ambient black and opaque; light 0 red with alpha 0, the others zero.
constexpr SRendererLights kInitialRendererLights = {
    {0.0f, 0.0f, 0.0f, 1.0f}, {{1.0f, 0.0f, 0.0f, 0.0f}}, {}, {}, {}, 0, 0};
// Ambient white with alpha 255; everything else zero and lighting off.
constexpr SShaderLights kInitialShaderLights = {0xFFFFFFFFu, {}, {}, {}, {}, {}, false};

constexpr float kByteToUnit = 0.003921568859f;
constexpr uint32_t kOpaque = 0xFF000000u;

int32_t Slot(int32_t index) { return index & (kLightCount - 1); }

// Red, green and blue of a colour word as 0-1 floats, then the alpha given.
void ColourToFloats(uint32_t colour, float alpha, float* out)
{
    out[0] = float(colour & 0xFF) * kByteToUnit;
    out[1] = float((colour >> 8) & 0xFF) * kByteToUnit;
    out[2] = float((colour >> 16) & 0xFF) * kByteToUnit;
    out[3] = alpha;
}

void Set4(float* out, float x, float y, float z, float w) { out[0] = x, out[1] = y, out[2] = z, out[3] = w; }

// The lit programs are picked by this count, so it follows every change
// of a light's kind as well as every switch: a count left behind picks
// arrays too small for the lights and drops some of them.
void Recount()
{
    int32_t counts[2] = {0, 0};
    for (int32_t i = 0; i < kLightCount; ++i) {
        if ((RendererLights.enabledMask & (1 << i)) == 0) continue;
        ++counts[RendererLights.kind[i] == kLightKindPoint ? 1 : 0];
    }
    RendererLights.lightsToCover = counts[0] > counts[1] ? counts[0] : counts[1];
}

// The unit vector along d in double, so no component can overflow on the
// way. A zero or non-finite length leaves (0, 0, 0): dividing by it would
// put non-finite values into every lit vertex.
void Normalise(float dx, float dy, float dz, float* out)
{
    const double length2 = double(dx) * dx + double(dy) * dy + double(dz) * dz;
    if (!(length2 > 0.0) || !std::isfinite(length2)) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const double r = 1.0 / std::sqrt(length2);
    out[0] = float(dx * r), out[1] = float(dy * r), out[2] = float(dz * r);
}

bool CheckIndex(int32_t index)
{
    if (index >= 0 && index < kLightCount) return true;
    Error_ShowRuntime("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
}

}  // namespace

SRendererLights RendererLights = kInitialRendererLights;
SShaderLights ShaderLights = kInitialShaderLights;

// ================================================== renderer operations ===

void Light_SetAmbient(uint32_t colour) { ColourToFloats(colour, 1.0f, RendererLights.ambient); }

void Light_DefineDirection(int32_t index, uint32_t colour, float dx, float dy, float dz)
{
    const int32_t i = Slot(index);
    ColourToFloats(colour, 1.0f, RendererLights.colour[i]);
    Set4(RendererLights.vector[i], dx, dy, dz, 0.0f);
    RendererLights.range[i] = kLightDirectionalRange;
    RendererLights.kind[i] = kLightKindDirectional;
    Recount();
}

void Light_DefinePoint(int32_t index, uint32_t colour, float x, float y, float z, float range)
{
    const int32_t i = Slot(index);
    ColourToFloats(colour, 1.0f, RendererLights.colour[i]);
    Set4(RendererLights.vector[i], x, y, z, 1.0f);
    RendererLights.range[i] = range > 0.0f ? range : kLightMinimumRange;
    RendererLights.kind[i] = kLightKindPoint;
    Recount();
}

void Light_Enable(int32_t index, bool on)
{
    const int32_t bit = 1 << Slot(index);
    RendererLights.enabledMask = on ? RendererLights.enabledMask | bit : RendererLights.enabledMask & ~bit;
    Recount();
}

void Light_MatricesChanged() {}

// ==================================================== script operations ===

void Light_ScriptDefineAmbient(int32_t colour)
{
    ShaderLights.ambient = uint32_t(colour);
    Light_SetAmbient(uint32_t(colour));
}

bool Light_ScriptDefineDirection(int32_t index, float dx, float dy, float dz, int32_t colour)
{
    if (!CheckIndex(index)) return false;
    float n[3];
    Normalise(dx, dy, dz, n);
    Set4(ShaderLights.direction[index], -n[0], -n[1], -n[2], 1.0f);
    Set4(ShaderLights.position[index], 0.0f, 0.0f, 0.0f, 0.0f);
    ColourToFloats(uint32_t(colour), 1.0f, ShaderLights.colour[index]);
    ShaderLights.kind[index] = kLightKindDirectional;
    Light_DefineDirection(index, uint32_t(colour) | kOpaque, n[0], n[1], n[2]);
    return true;
}

bool Light_ScriptDefinePoint(int32_t index, float x, float y, float z, float range, int32_t colour)
{
    if (!CheckIndex(index)) return false;
    Set4(ShaderLights.direction[index], 0.0f, 0.0f, 0.0f, 0.0f);
    Set4(ShaderLights.position[index], x, y, z, range);
    ColourToFloats(uint32_t(colour), 1.0f, ShaderLights.colour[index]);
    ShaderLights.kind[index] = kLightKindPoint;
    Light_DefinePoint(index, uint32_t(colour) | kOpaque, x, y, z, range);
    return true;
}

bool Light_ScriptEnable(int32_t index, bool on)
{
    if (!CheckIndex(index)) return false;
    ShaderLights.enabled[index] = on ? 1.0f : 0.0f;
    Light_Enable(index, on);
    return true;
}

void Light_ScriptSetLighting(bool on)
{
    ShaderLights.lighting = on;
    Graphics_SetLighting(on);
}

void Light_Reset()
{
    RendererLights = kInitialRendererLights;
    ShaderLights = kInitialShaderLights;
}
