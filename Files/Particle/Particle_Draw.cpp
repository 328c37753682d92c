// Drawing particle systems: sprites, the data file's shape images or the
// runner's own shape textures, and the room drawing's depth walk.
#include <cmath>

#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Particle/Particle_Internal.h"
#include "Particle/Particle_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Half the side of a shape texture, in pixels.
constexpr float kShapeHalf = 32.0f;
// Smaller angles, in degrees, draw unrotated.
constexpr float kRotationThreshold = 0.0001f;
// Systems this close to a depth are drawn at it.
constexpr float kDepthTolerance = 0.01f;

// Where one particle is drawn and how.
struct SParticleLook {
    float x, y;
    float xscale, yscale;
    float angle; // degrees
    uint32_t colour;
    float alpha;
};

inline float Triangle(float phase)
{
    return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f;
}

SParticleLook LookOf(const CParticleSystem* ps, const CParticleType* t, const CParticle& p)
{
    const float a = p.angle + (t->angleRelative ? p.direction : 0.0f);
    const float wa = Triangle(float((p.age + 2 * p.seed) % 16) * 0.25f);
    const float wz = Triangle(float((p.age + p.seed) % 16) * 0.25f);
    const float size = p.size + wz * t->sizeWiggle;
    return {p.x + ps->x, p.y + ps->y, t->xscale * size, t->yscale * size, a + wa * t->angleWiggle,
            p.colour,    p.alpha};
}

// The sprite frame of a particle: its start frame, moved on by its age when
// animated, or spread over its life when also stretched.
int32_t SpriteFrame(const CParticleType* t, const CSprite* sprite, const CParticle& p)
{
    if (!t->animate) return p.frameStart;
    if (!t->stretch) return p.age + p.frameStart;
    return int32_t(int64_t(p.age) * sprite->frameCount / p.lifetime) + p.frameStart;
}

// Six vertices of the 64 x 64 shape texture about the truncated centre.
void DrawShapeQuad(GLTexture* texture, const SParticleLook& look)
{
    auto* v = reinterpret_cast<SBatchVertex*>(
        Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, kBatchTexturedLayout, 6));
    if (v == nullptr) return;
    const float cx = float(Particle_Truncate(look.x));
    const float cy = float(Particle_Truncate(look.y));
    const float left = -kShapeHalf * look.xscale;
    const float right = kShapeHalf * look.xscale;
    const float top = -kShapeHalf * look.yscale;
    const float bottom = kShapeHalf * look.yscale;
    const float dx[4] = {left, right, right, left};
    const float dy[4] = {top, top, bottom, bottom};
    float px[4];
    float py[4];
    if (std::fabs(look.angle) >= kRotationThreshold) {
        float s;
        float c;
        sincosf(look.angle * kDegreesToRadians, &s, &c);
        for (int32_t i = 0; i < 4; ++i) {
            px[i] = cx + dx[i] * c + dy[i] * s;
            py[i] = cy - dx[i] * s + dy[i] * c;
        }
    } else {
        for (int32_t i = 0; i < 4; ++i) {
            px[i] = cx + dx[i];
            py[i] = cy + dy[i];
        }
    }
    const uint32_t word = (look.colour & 0xFFFFFF) | Colour_ToByte(look.alpha) << 24;
    const float z = CurrentDrawDepth;
    static constexpr int32_t kCorner[6] = {0, 1, 2, 2, 3, 0};
    static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t k = kCorner[i];
        v[i] = {px[k], py[k], z, word, kU[k], kV[k]};
    }
}

// Draws one particle; false when the drawing of the call must end (a
// sprite without frames, a shape outside the table).
bool DrawParticle(const CParticleSystem* ps, const CParticleType* t, const CParticle& p)
{
    const SParticleLook look = LookOf(ps, t, p);
    if (Sprite_Exists(t->sprite)) {
        CSprite* sprite = Sprite_Get(t->sprite);
        if (sprite->frameCount < 1) return false;
        SpriteDraw(sprite, SpriteFrame(t, sprite, p), look.colour, look.x, look.y, look.xscale, look.yscale,
                   look.angle, look.alpha);
        return true;
    }
    if (t->shape < 0 || t->shape >= kParticleShapeCount) return false;
    if (ZQTPageEntry* image = Particle_GetShapeImage(t->shape)) {
        Texture_DrawEntryExt(image, look.colour, kShapeHalf, kShapeHalf, look.x, look.y, look.xscale, look.yscale,
                             look.angle * kDegreesToRadians, look.alpha);
    } else {
        DrawShapeQuad(Particle_GetShapeTexture(t->shape), look);
    }
    return true;
}

// Walks the systems that the room drawing draws, in index order.
template <class F>
void ForEachAutomatic(F&& visit)
{
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps != nullptr && ps->automaticDraw) visit(i, ps);
    }
}

} // namespace

void ParticleSystem_DrawRange(int32_t system, int32_t from, int32_t to, int32_t step)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr) return;
    bool additive = false;
    for (int32_t i = from; i != to && i >= 0 && i < ps->particleCount; i += step) {
        const CParticle& p = ps->particles[i];
        if (p.lifetime < 1) break;
        const CParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        if (t->additive != additive) {
            additive = t->additive;
            Graphics_SetBlendMode(additive ? 1 : 0);
        }
        if (!DrawParticle(ps, t, p)) break;
    }
    Graphics_SetBlendMode(0);
}

void ParticleSystem_Draw(int32_t system)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr) return;
    if (ps->oldToNew)
        ParticleSystem_DrawRange(system, 0, ps->particleCount, 1);
    else
        ParticleSystem_DrawRange(system, ps->particleCount - 1, -1, -1);
}

void ParticleSystem_DrawIfAutomatic(int32_t system)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps != nullptr && ps->automaticDraw) ParticleSystem_Draw(system);
}

float ParticleSystem_GetMaxDepth()
{
    float best = kParticleDepthNone;
    ForEachAutomatic([&](int32_t, const CParticleSystem* ps) { best = std::fmax(best, ps->depth); });
    return best;
}

float ParticleSystem_GetNextDepthBelow(float depth)
{
    float best = kParticleDepthNone;
    ForEachAutomatic([&](int32_t, const CParticleSystem* ps) {
        if (ps->depth < depth) best = std::fmax(best, ps->depth);
    });
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    ForEachAutomatic([&](int32_t i, const CParticleSystem* ps) {
        if (std::fabs(ps->depth - depth) < kDepthTolerance) ParticleSystem_Draw(i);
    });
}
