// Particles as sprite quads written straight into the vertex batch: one
// pass counts the particles the mask and category select, one fills
// whole quads, at most kParticleQuadsPerRequest of them per request, in
// particle order. Each quad is six vertices, TL TR BR BR BL TL, at the
// current drawing depth.
#include <algorithm>
#include <cmath>

#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Physics/PhysicsWorld.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

namespace {

// The batch holds 16,384 vertices: 2,730 whole quads.
constexpr int32_t kParticleQuadsPerRequest = kBatchMaxVertices / 6;
// Angles below this (radians) draw unrotated.
constexpr float kParticleRotationThreshold = 0.001f;

// What every quad of one call shares: the frame's page entry (a copy,
// its empty crop sizes mended to one pixel), its page and texture
// rectangle.
struct SParticleFrame {
    ZQTPageEntry entry;
    TextureEntry* page;
    float leftU, topV, rightU, bottomV;
};

// False when the sprite draws nothing: none, no frames, or a frame whose
// texture does not exist. The sprite's own entry is never written: other
// drawing of the same frame must see it as it is.
bool FrameOf(int32_t spriteIndex, int32_t subImage, SParticleFrame* frame)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->frameCount <= 0) return false;
    int32_t number = subImage % sprite->frameCount;
    if (number < 0) number += sprite->frameCount;
    const ZQTPageEntry* entry = sprite->GetPageEntry(number);
    if (entry == nullptr || !Texture_Exists(entry->textureId)) return false;
    frame->entry = *entry;
    if (frame->entry.cropWidth == 0) frame->entry.cropWidth = 1;
    if (frame->entry.cropHeight == 0) frame->entry.cropHeight = 1;
    frame->page = Texture_GetEntry(entry->textureId);
    frame->leftU = float(entry->x) * frame->page->uScale;
    frame->rightU = float(entry->x + entry->width) * frame->page->uScale;
    frame->topV = float(entry->y) * frame->page->vScale;
    frame->bottomV = float(entry->y + entry->height) * frame->page->vScale;
    return true;
}

bool Matches(uint32_t flags, int32_t userData, uint32_t typeMask, int32_t category)
{
    return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || userData == category);
}

// Corner offsets TL, TR, BR, BL from a particle's place.
struct SCorners {
    float x[4];
    float y[4];
};

// Writes the quads of every matching particle; `colourOf` gives a
// particle's vertex colour.
template <typename ColourOf>
void FillQuads(const CPhysicsParticleSystem& particles, float inverse, uint32_t typeMask, int32_t category,
               const SParticleFrame& frame, const SCorners& corners, ColourOf colourOf)
{
    const int32_t count = particles.GetParticleCount();
    const uint32_t* flags = particles.GetFlagsBuffer();
    const int32_t* categories = particles.GetUserDataBuffer();
    const b2Vec2* positions = particles.GetPositionBuffer();
    int32_t remaining = 0;
    for (int32_t i = 0; i < count; ++i) remaining += Matches(flags[i], categories[i], typeMask, category) ? 1 : 0;
    const float u[4] = {frame.leftU, frame.rightU, frame.rightU, frame.leftU};
    const float v[4] = {frame.topV, frame.topV, frame.bottomV, frame.bottomV};
    constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
    const float z = CurrentDrawDepth;
    int32_t i = 0;
    while (remaining > 0) {
        const int32_t quads = std::min(remaining, kParticleQuadsPerRequest);
        auto* out = reinterpret_cast<SBatchVertex*>(
            Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, frame.page->texture, kBatchTexturedLayout, quads * 6));
        if (out == nullptr) return;
        for (int32_t written = 0; written < quads; ++i) {
            if (!Matches(flags[i], categories[i], typeMask, category)) continue;
            const float px = positions[i].x * inverse, py = positions[i].y * inverse;
            const uint32_t colour = colourOf(i);
            for (int32_t slot = 0; slot < 6; ++slot) {
                const int32_t c = kOrder[slot];
                *out++ = {px + corners.x[c], py + corners.y[c], z, colour, u[c], v[c]};
            }
            ++written;
        }
        remaining -= quads;
    }
}

} // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage)
{
    SParticleFrame frame;
    if (!FrameOf(sprite, subImage, &frame)) return;
    const CSprite* owner = Sprite_Get(sprite);
    const float left = float(frame.entry.xOffset) - float(owner->xorigin);
    const float top = float(frame.entry.yOffset) - float(owner->yorigin);
    const float right = left + float(frame.entry.cropWidth), bottom = top + float(frame.entry.cropHeight);
    const SCorners corners = {{left, right, right, left}, {top, top, bottom, bottom}};
    const SPhysicsParticleColour* colours = particles.GetColourBuffer();
    FillQuads(particles, 1.0f / pixelToMetres, typeMask, category, frame, corners, [colours](int32_t i) {
        const SPhysicsParticleColour& c = colours[i];
        return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
    });
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage,
                                     uint32_t colour, float xScale, float yScale, float angle, float alpha)
{
    SParticleFrame frame;
    if (!FrameOf(sprite, subImage, &frame)) return;
    const CSprite* owner = Sprite_Get(sprite);
    const float ox = float(owner->xorigin) - float(frame.entry.xOffset);
    const float oy = float(owner->yorigin) - float(frame.entry.yOffset);
    const float left = -ox * xScale, right = (float(frame.entry.cropWidth) - ox) * xScale;
    const float top = -oy * yScale, bottom = (float(frame.entry.cropHeight) - oy) * yScale;
    SCorners corners = {{left, right, right, left}, {top, top, bottom, bottom}};
    if (std::fabs(angle) >= kParticleRotationThreshold) {
        const float c = std::cos(angle), s = std::sin(angle);
        for (int32_t k = 0; k < 4; ++k) {
            const float cx = corners.x[k], cy = corners.y[k];
            corners.x[k] = cx * c + cy * s;
            corners.y[k] = -cx * s + cy * c;
        }
    }
    const float scaled = alpha * 255.0f;
    const uint32_t alphaByte = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : uint32_t(scaled);
    const uint32_t word = (colour & 0xFFFFFFu) | alphaByte << 24;
    FillQuads(particles, 1.0f / pixelToMetres, typeMask, category, frame, corners, [word](int32_t) { return word; });
}
