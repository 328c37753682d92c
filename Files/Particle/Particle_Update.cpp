// One step of a particle system: ageing and spawning, motion, look, then
// the emitters' streams. All arithmetic is single precision; the order of
// the random draws is part of the behaviour, so a seeded game replays.
#include <cmath>

#include "Code/Code_Error.h"
#include "Debug/Profiler.h"
#include "Particle/Particle_Main.h"
#include "Support/Random.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.2957763671875f;
constexpr char kSelfSpawnError[] = "Error: a particle cannot spawn another of the same type";
// The profiler's section of the particle update.
constexpr int32_t kProfilerKind = 6;
constexpr int32_t kProfilerUpdateAll = 11;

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
// particles are created, so particles are reached by index only.
void AgeAndSpawn(int32_t system, CParticleSystem* ps)
{
    const int32_t bornBefore = ps->particleCount;
    for (int32_t i = 0; i < ps->particleCount; ++i) {
        CParticle* p = &ps->particles[i];
        ++p->age;
        if (p->age >= p->lifetime) p->alive = false;
        const CParticleType* t = ParticleType_Get(p->type);
        if (i >= bornBefore || t == nullptr) continue;
        const CParticle snapshot = *p;
        if (!snapshot.alive)
            DeathSpawn(system, t, snapshot);
        else
            StepSpawn(system, t, snapshot);
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < ps->particleCount; ++i)
        if (ps->particles[i].alive) {
            if (kept != i) ps->particles[kept] = ps->particles[i];
            ++kept;
        }
    ps->particleCount = kept;
}

// A triangle wave between -1 and 1 from a phase of 0 to 4.
inline float Triangle(float phase)
{
    return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f;
}

// What the motion needs of a type once, not per particle: the gravity as
// a vector.
struct SGravity {
    float x, y; // per step, y down
};

SGravity GravityOf(const CParticleType* t)
{
    float s;
    float c;
    sincosf(t->gravityDirection * kDegreesToRadians, &s, &c);
    return {c * t->gravityAmount, -(s * t->gravityAmount)};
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
    p->speed = std::fmax(p->speed + t->speedIncrease, 0.0f);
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

void UpdateLook(const CParticleType* t, CParticle* p)
{
    p->size = std::fmax(p->size + t->sizeIncrease, 0.0f);
    Particle_UpdateColour(t, p);
    const float s = p->lifetime < 1 ? 1.0f : 2.0f * float(p->age) / float(p->lifetime);
    p->alpha = s >= 1.0f ? (2.0f - s) * t->alphaMiddle + (s - 1.0f) * t->alphaEnd
                         : (1.0f - s) * t->alphaStart + s * t->alphaMiddle;
}

// Motion and look in one walk: each only reads its own particle, and the
// look draws nothing at random once a particle has aged. Neighbours mostly
// share a type, so its gravity is worked out again only when it changes.
void MoveAndLook(CParticleSystem* ps)
{
    const CParticleType* last = nullptr;
    SGravity gravity{};
    CParticle* end = ps->particles + ps->particleCount;
    for (CParticle* p = ps->particles; p != end; ++p) {
        const CParticleType* t = ParticleType_Get(p->type);
        if (t == nullptr) continue;
        if (t != last) {
            gravity = GravityOf(t);
            last = t;
        }
        Move(t, gravity, p);
        UpdateLook(t, p);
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
    Profiler_Push(kProfilerKind, kProfilerUpdateAll);
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps != nullptr && ps->automaticUpdate) ParticleSystem_Update(i);
    }
    Profiler_Pop();
}
