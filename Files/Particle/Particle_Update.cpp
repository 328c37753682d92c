// One step of a particle system: ageing and spawning, motion, look, then
// the emitters' streams. All arithmetic is single precision; the order of
// the random draws is part of the behaviour, so a seeded game replays.
#include <emmintrin.h>

#include <cmath>

#include "Code/Code_Error.h"
#include "Particle/Particle_Main.h"
#include "Support/ProfileScope.h"
#include "Support/Random.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.2957763671875f;
constexpr char kSelfSpawnError[] = "Error: a particle cannot spawn another of the same type";

// How many particles a step or death number makes this time: n itself, or
// for a negative n one particle with chance 1 in -n (one draw).
int32_t SpawnCount(int32_t n)
{
    if (n >= 0) return n;
    const double r = Random_NextReal(1.0);
    return std::trunc(-double(n) * r) == 0.0 ? 1 : 0;
}

void DeathSpawn(int32_t system, const CParticleType* t, const CParticle& p)
{
    if (t->deathNumber == 0) return;
    const int32_t count = SpawnCount(t->deathNumber);
    if (count > 0) ParticleSystem_CreateParticles(system, t->deathType, count, p.x, p.y);
}

void StepSpawn(int32_t system, const CParticleType* t, const CParticle& p)
{
    if (t->stepNumber == 0) return;
    const int32_t count = SpawnCount(t->stepNumber);
    if (t->stepType == p.type) {
        Error_ShowRuntime(kSelfSpawnError, false);
        return;
    }
    if (count > 0) ParticleSystem_CreateParticles(system, t->stepType, count, p.x, p.y);
}

// Ages every particle and runs the spawns of those alive before this pass.
// A particle born in the pass is aged in it but spawns (on step or death)
// only from the next step on: types that spawn each other would otherwise
// keep the pass going until memory ran out. The array may move while
// particles are created, so particles are reached by index only, and the
// type is looked up again after a spawn.
void AgeAndSpawn(int32_t system, CParticleSystem* ps)
{
    const int32_t bornBefore = ps->particleCount;
    int32_t firstDead = -1;
    int32_t lastType = -1;
    const CParticleType* t = nullptr;
    for (int32_t i = 0; i < ps->particleCount; ++i) {
        CParticle* p = &ps->particles[i];
        ++p->age;
        if (p->age >= p->lifetime) p->alive = false;
        if (!p->alive && firstDead < 0) firstDead = i;
        if (i >= bornBefore) continue;
        if (p->type != lastType || t == nullptr) {
            lastType = p->type;
            t = ParticleType_Get(lastType);
        }
        if (t == nullptr || (t->stepNumber == 0 && t->deathNumber == 0)) continue;
        const CParticle snapshot = *p;
        if (!snapshot.alive)
            DeathSpawn(system, t, snapshot);
        else
            StepSpawn(system, t, snapshot);
        t = nullptr;
    }
    if (firstDead < 0) return;
    int32_t kept = firstDead;
    for (int32_t i = firstDead; i < ps->particleCount; ++i)
        if (ps->particles[i].alive) ps->particles[kept++] = ps->particles[i];
    ps->particleCount = kept;
}

// fmax(x, 0) and fmin(x, limit) as the maths library answers them on this
// machine, without its call: NaN gives the bound and -0 gives +0.
inline float AtLeastZero(float x)
{
    return x > 0.0f ? x : 0.0f;
}

inline float AtMost(float x, float limit)
{
    return x < limit ? x : limit;
}

// A triangle wave between -1 and 1 from a phase of 0 to 4.
inline float Triangle(float phase)
{
    return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f;
}

// What the walk needs of a type once, not per particle: the gravity as a
// vector and the fade's colours as float channels (red, green, blue, 0).
struct SGravity {
    float x, y; // per step, y down
};

struct STypeTerms {
    SGravity gravity;
    __m128 colour[3];
};

SGravity GravityOf(const CParticleType* t)
{
    float s;
    float c;
    sincosf(t->gravityDirection * kDegreesToRadians, &s, &c);
    return {c * t->gravityAmount, -(s * t->gravityAmount)};
}

__m128 ChannelsOf(uint32_t colour)
{
    return _mm_set_ps(0.0f, float((colour >> 16) & 0xFF), float((colour >> 8) & 0xFF), float(colour & 0xFF));
}

STypeTerms TermsOf(const CParticleType* t)
{
    return {GravityOf(t), {ChannelsOf(t->colour[0]), ChannelsOf(t->colour[1]), ChannelsOf(t->colour[2])}};
}

// Colour_Merge's arithmetic on all channels at once: each lane is the same
// single-precision b * amount + a * (1 - amount), and the conversion rounds
// as nearbyint does under the current mode. Its answer for NaN or out of
// range, 0x80000000, has a low byte of 0 as the merge's does; the masked
// bytes then pack without saturating.
uint32_t MergeChannels(__m128 a, __m128 b, float amount)
{
    const __m128 t = _mm_set1_ps(amount);
    const __m128 rest = _mm_set1_ps(1.0f - amount);
    __m128i v = _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(b, t), _mm_mul_ps(a, rest)));
    v = _mm_and_si128(v, _mm_set1_epi32(0xFF));
    v = _mm_packs_epi32(v, v);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// The fade of Particle_UpdateColour for an aged particle, life being
// 2 * age / lifetime.
void FadeColour(const CParticleType* t, const STypeTerms& terms, float life, CParticle* p)
{
    if (t->colourMode == PT_COLOUR_TWO) {
        p->colour = MergeChannels(terms.colour[0], terms.colour[1], AtMost(float(p->age) / float(p->lifetime), 1.0f));
    } else if (t->colourMode == PT_COLOUR_THREE) {
        const float s = AtMost(life, 2.0f);
        p->colour = s >= 1.0f ? MergeChannels(terms.colour[1], terms.colour[2], s - 1.0f)
                              : MergeChannels(terms.colour[0], terms.colour[1], s);
    }
}

// Speed and direction after gravity: the sum of both motions as vectors.
void ApplyGravity(SGravity g, CParticle* p)
{
    float s;
    float c;
    sincosf(p->direction * kDegreesToRadians, &s, &c);
    const float vx = c * p->speed + g.x;
    const float vy = g.y - s * p->speed;
    float direction;
    if (vx == 0.0f) {
        direction = vy > 0.0f ? 270.0f : 90.0f;
    } else {
        const float a = std::atan2(vy, vx) * kRadiansToDegrees;
        direction = a > 0.0f ? 360.0f - a : -a;
    }
    p->direction = direction - 360.0f * std::floor(direction * 0.0027777778f);
    p->speed = std::sqrt(vx * vx + vy * vy);
}

void Move(const CParticleType* t, SGravity g, CParticle* p)
{
    p->xprevious = p->x;
    p->yprevious = p->y;
    p->speed = AtLeastZero(p->speed + t->speedIncrease);
    p->direction += t->directionIncrease;
    p->angle += t->angleIncrease;
    if (t->gravityAmount != 0.0f) ApplyGravity(g, p);
    // The wiggles change the movement only, not the stored speed and
    // direction.
    const float ws = Triangle(float((p->age + 4 * p->seed) % 20) * 0.2f);
    const float wd = Triangle(float((p->age + 3 * p->seed) % 24) * 0.16666667f);
    const float speed = p->speed + ws * t->speedWiggle;
    float s;
    float c;
    sincosf((p->direction + wd * t->directionWiggle) * kDegreesToRadians, &s, &c);
    p->x = p->xprevious + c * speed;
    p->y = p->yprevious - s * speed;
}

void UpdateLook(const CParticleType* t, const STypeTerms& terms, CParticle* p)
{
    p->size = AtLeastZero(p->size + t->sizeIncrease);
    const float s = p->lifetime < 1 ? 1.0f : 2.0f * float(p->age) / float(p->lifetime);
    if (p->age < 1 || p->lifetime < 1)
        Particle_UpdateColour(t, p);
    else
        FadeColour(t, terms, s, p);
    p->alpha = s >= 1.0f ? (2.0f - s) * t->alphaMiddle + (s - 1.0f) * t->alphaEnd
                         : (1.0f - s) * t->alphaStart + s * t->alphaMiddle;
}

// Motion and look in one walk: each only reads its own particle, and the
// look draws nothing at random once a particle has aged. Neighbours mostly
// share a type, so its terms are worked out again only when it changes;
// no type is made or freed during the walk.
void MoveAndLook(CParticleSystem* ps)
{
    int32_t lastType = -1;
    const CParticleType* t = nullptr;
    STypeTerms terms{};
    CParticle* end = ps->particles + ps->particleCount;
    for (CParticle* p = ps->particles; p != end; ++p) {
        if (p->type != lastType || t == nullptr) {
            lastType = p->type;
            t = ParticleType_Get(lastType);
            if (t == nullptr) continue;
            terms = TermsOf(t);
        }
        Move(t, terms.gravity, p);
        UpdateLook(t, terms, p);
    }
}

void RunStreams(int32_t system, CParticleSystem* ps)
{
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        const CParticleEmitter& e = ps->emitters[i];
        if (e.inUse && e.streamNumber != 0) ParticleEmitter_Burst(system, i, e.streamType, e.streamNumber);
    }
}

} // namespace

void ParticleSystem_Update(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr) return;
    AgeAndSpawn(system, ps);
    MoveAndLook(ps);
    RunStreams(system, ps);
}

void ParticleSystem_UpdateAll()
{
    CProfileScope profile(kProfileParticleSystemUpdateAll);
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps != nullptr && ps->automaticUpdate) ParticleSystem_Update(i);
    }
}
