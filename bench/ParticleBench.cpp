// particles_update: ParticleSystem_UpdateAll over one system of 10,000
// live particles (gravity, speed, direction, angle and size wiggles,
// three-colour fade, three-point alpha) with one stream of one particle a
// step. The peer is a plain loop over flat float arrays doing the same
// arithmetic per particle: ageing, the increases, gravity (its vector
// worked out once) with its atan2 and square root, the wiggle phases, the
// move, size, colour and alpha.
// The particles_per_ms[particles/ms] pair is the figure; goal at least
// 10,000 and a time ratio of at most 1.5.
//
// particles_draw: one frame of ParticleSystem_Draw over 10,000 shape
// particles (every other one turned), CPU microseconds per frame including
// the batch's flushes, against a loop writing the same six vertices per
// particle from the shape texture. The draws[draws] pair counts batch
// draws per frame: goal 4, one per 2,730 quads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Particle/Particle_Main.h"
#include "Support/Colour.h"
#include "Support/Random.h"

namespace {

// Both sides of each pair work on this many particles; for the drawing that is 60,000 vertices a
// frame, six to a quad.
constexpr int32_t kParticles = 10000;
// The count is fixed because the load grows with each step: the peer starts at 10,000 particles
// and its last step moves 10,299. A run of another length would average over another load.
constexpr int32_t kSteps = 300;
constexpr int32_t kFrames = 200;
// Degrees to radians, pi / 180. Angles and directions are held in degrees and multiplied by this
// just before a sine or cosine.
constexpr float kK = 0.017453292f;

// ================================================================ update

// The benchmark's type: everything the update computes is switched on.
int32_t BusyType()
{
    // The life of 1,000,000 steps far outlasts the 300 steps run, so no particle dies of age while
    // timing and the number of live ones doesn't fall. The peer reads its increases, wiggles,
    // gravity, colours and alphas from a type made here too, so a changed setting reaches both
    // sides, except the starting values that the peer draws for itself.
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 1000000, 1000000);
    ParticleType_SetSpeed(t, 1, 3, 0.01f, 0.5f);
    ParticleType_SetDirection(t, 0, 360, 0.5f, 10);
    ParticleType_SetOrientation(t, false, 0, 360, 1, 5);
    ParticleType_SetSize(t, 0.5f, 1, 0.001f, 0.1f);
    ParticleType_SetGravity(t, 0.05f, 270);
    ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_SetAlpha3(t, 1, 0.5f, 0);
    return t;
}

void ParticlesUpdateOurs(benchmark::State& state)
{
    CBenchWorld world;
    // Seeded before any particle is made, so a repeated run draws the same random numbers.
    Random_SetSeed(1);
    const int32_t type = BusyType();
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(system, type, kParticles, 400, 300);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR, 0, 800, 0, 600);
    // One particle a step over the 800 by 600 region, matched by the single Add at the end of
    // PeerStep.
    ParticleEmitter_SetStream(system, emitter, type, 1);
    int64_t moved = 0;
    double total = 0.0;
    for (auto _ : state) {
        // Counted before the update and outside the timed span, so the figure covers the particles
        // present when the step began, as the peer counts its own.
        const int32_t count = ParticleSystem_CountParticles(system);
        const auto start = std::chrono::steady_clock::now();
        ParticleSystem_UpdateAll();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        total += spent.count();
        moved += count;
    }
    // The total is in seconds, so times 1e3 gives milliseconds: 3,000,000 particles moved in 0.1 s
    // would be 30,000 per ms.
    state.counters["particles_per_ms[particles/ms]"] = double(moved) / (total * 1e3);
}

// The peer's particles, one array per field.
struct SFlatParticles {
    // The arrays run in parallel: index i is the same particle in each, and PeerStep takes the
    // length of x for all of them. A new field must therefore also be pushed in Add.
    std::vector<int32_t> age, lifetime, seed;
    std::vector<float> x, y, xp, yp, speed, direction, angle, size, alpha;
    std::vector<uint32_t> colour;

    // The previous position starts equal to the current one, and the colour and alpha start at the
    // first values that BusyType sets.
    void Add(float px, float py, float sp, float dir, float an, float sz, int32_t sd)
    {
        age.push_back(0);
        lifetime.push_back(1000000);
        seed.push_back(sd);
        x.push_back(px);
        y.push_back(py);
        xp.push_back(px);
        yp.push_back(py);
        speed.push_back(sp);
        direction.push_back(dir);
        angle.push_back(an);
        size.push_back(sz);
        alpha.push_back(1.0f);
        colour.push_back(0x0000FF);
    }
};

// A triangle wave from -1 to 1 for phases from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1 and 3
// gives 0 again.
inline float Triangle(float phase) { return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f; }

// Advances the particles present on entry by one step, then appends one. The new particle is first
// moved by the next call.
void PeerStep(SFlatParticles& f, const CParticleType& t)
{
    const size_t n = f.x.size();
    float gs;
    float gc;
    // Directions turn anticlockwise while y grows downward, hence the minus on the sine. Gravity
    // of 0.05 at 270 degrees gives gx near 0 and gy of +0.05, a pull down the screen.
    sincosf(t.gravityDirection * kK, &gs, &gc);
    const float gx = gc * t.gravityAmount;
    const float gy = -(gs * t.gravityAmount);
    for (size_t i = 0; i < n; ++i) {
        const int32_t age = ++f.age[i];
        float speed = std::fmax(f.speed[i] + t.speedIncrease, 0.0f);
        float direction = f.direction[i] + t.directionIncrease;
        f.angle[i] += t.angleIncrease;
        float ds;
        float dc;
        sincosf(direction * kK, &ds, &dc);
        const float vx = dc * speed + gx;
        const float vy = gy - ds * speed;
        // Back from a velocity to a direction in degrees. With y downward the sign of the angle is
        // flipped: straight down gives a = 90 and so 270, straight up gives a = -90 and so 90.
        const float a = std::atan2(vy, vx) * 57.2957763671875f;
        direction = a > 0.0f ? 360.0f - a : -a;
        direction -= 360.0f * std::floor(direction * 0.0027777778f);
        speed = std::sqrt(vx * vx + vy * vy);
        f.speed[i] = speed;
        f.direction[i] = direction;
        // The speed wiggle repeats after 20 steps and the direction wiggle after 24, with the seed
        // shifting each particle's place in the cycle. Age 5 and seed 3 give 17 % 20, phase 3.4
        // and a factor of -0.4.
        const float ws = Triangle(float((age + 4 * f.seed[i]) % 20) * 0.2f);
        const float wd = Triangle(float((age + 3 * f.seed[i]) % 24) * 0.16666667f);
        // The wiggles go only into this step's move. Stored in f.speed or f.direction they would
        // add up from step to step.
        const float s = speed + ws * t.speedWiggle;
        float ms;
        float mc;
        sincosf((direction + wd * t.directionWiggle) * kK, &ms, &mc);
        f.xp[i] = f.x[i];
        f.yp[i] = f.y[i];
        f.x[i] += mc * s;
        f.y[i] -= ms * s;
        f.size[i] = std::fmax(f.size[i] + t.sizeIncrease, 0.0f);
        const float life = float(f.lifetime[i]);
        // Runs from 0 to 2 over the life: below 1 blends the first colour and alpha into the
        // second, from 1 on the second into the third. At age 300 of 1,000,000 it is 0.0006, so
        // these runs stay in the first half.
        const float c = std::fmin(2.0f * float(age) / life, 2.0f);
        f.colour[i] = c >= 1.0f ? Colour_Merge(t.colour[1], t.colour[2], c - 1.0f) : Colour_Merge(t.colour[0], t.colour[1], c);
        f.alpha[i] = c >= 1.0f ? (2.0f - c) * t.alphaMiddle + (c - 1.0f) * t.alphaEnd
                               : (1.0f - c) * t.alphaStart + c * t.alphaMiddle;
    }
    // The stream's one particle.
    f.Add(float(Random_NextReal(800)), float(Random_NextReal(600)), 2, 90, 0, 1, int32_t(Random_NextIntBelow(100000)));
}

void ParticlesUpdatePeer(benchmark::State& state)
{
    CBenchWorld world;
    Random_SetSeed(1);
    // A copy, so the loop reads plain local settings and makes no lookup while timed.
    const CParticleType type = *ParticleType_Get(BusyType());
    SFlatParticles flat;
    // The starting ranges repeat those in BusyType: speed 1 to 3, size 0.5 to 1, direction and
    // angle 0 to 360.
    for (int32_t i = 0; i < kParticles; ++i)
        flat.Add(400, 300, float(1 + Random_NextReal(2)), float(Random_NextReal(360)), float(Random_NextReal(360)),
                 float(0.5 + Random_NextReal(0.5)), int32_t(Random_NextIntBelow(100000)));
    int64_t moved = 0;
    double total = 0.0;
    for (auto _ : state) {
        const size_t count = flat.x.size();
        const auto start = std::chrono::steady_clock::now();
        PeerStep(flat, type);
        // Makes the result count as used, so that the compiler can't drop the step's work.
        benchmark::DoNotOptimize(flat.x.data());
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        total += spent.count();
        moved += int64_t(count);
    }
    state.counters["particles_per_ms[particles/ms]"] = double(moved) / (total * 1e3);
}

// ================================================================== draw

constexpr float kViewWidth = 1024.0f;
constexpr float kViewHeight = 768.0f;

struct SPlace {
    float x, y, size, angle;
};

// The generator has a fixed seed of its own, so both draw benchmarks get the same places whatever
// the engine's random state. The braces fix the order of the calls; even particles take three
// numbers and odd ones four.
std::vector<SPlace> Places()
{
    std::vector<SPlace> out(static_cast<size_t>(kParticles));
    uint32_t seed = 20240613;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the quotient is at least 0 and below 1 before
        // it is scaled.
        return float(seed >> 8) / float(1u << 24) * range;
    };
    for (int32_t i = 0; i < kParticles; ++i)
        out[size_t(i)] = {next(kViewWidth), next(kViewHeight), 0.1f + next(0.2f), i % 2 ? next(360.0f) : 0.0f};
    return out;
}

// Times one frame of `draw`, flushing at its end as the frame's end does;
// adds the batch draws made.
template <typename Draw>
double TimeFrame(Draw draw, int64_t* draws)
{
    // Cleared for each frame, so the count added to the caller's sum belongs to this frame alone.
    // It is read after the flush, which can itself draw.
    Batch_ClearDrawCount();
    const auto start = std::chrono::steady_clock::now();
    draw();
    Batch_Flush();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    *draws += Batch_GetDrawCount();
    return spent.count();
}

// On false the benchmark is already marked as skipped and the caller must just return. On true the
// particle textures exist, and the caller ends with Particle_Shutdown while its CBenchGL is still
// alive.
bool StartDrawing(benchmark::State& state, const CBenchGL& gl)
{
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return false;
    }
    Graphics_SetViewBounds(0.0f, 0.0f, kViewWidth, kViewHeight, 0.0f);
    Particle_CreateTextures();
    return true;
}

void ParticlesDrawOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!StartDrawing(state, gl)) return;
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, PT_SHAPE_DISK);
    const int32_t system = ParticleSystem_Create(-1, true);
    for (const SPlace& p : Places()) {
        // Made one at a time so that the newest particle, taken to be the last in the array, can
        // be given its own size and angle. No update runs afterwards, so the frames all draw the
        // same places.
        ParticleSystem_CreateParticles(system, type, 1, p.x, p.y);
        CParticleSystem* ps = ParticleSystem_Get(system);
        ps->particles[ps->particleCount - 1].size = p.size;
        ps->particles[ps->particleCount - 1].angle = p.angle;
    }
    int64_t draws = 0;
    for (auto _ : state) state.SetIterationTime(TimeFrame([system] { ParticleSystem_Draw(system); }, &draws));
    state.counters["draws[draws]"] = double(draws) / double(state.iterations());
    Particle_Shutdown();
}

// Writes one textured quad as two triangles straight into the batch. The 24 bytes a vertex are
// three position floats, a colour and two texture coordinates, and must match SBatchVertex.
void PeerQuad(GLTexture* texture, const SPlace& p)
{
    auto* v = reinterpret_cast<SBatchVertex*>(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, 24, 6));
    // Half the side of the quad: a size of 0.2 gives 6.4, a quad 12.8 across.
    const float h = 32.0f * p.size;
    const float c = std::cos(p.angle * kK);
    const float s = std::sin(p.angle * kK);
    // The centre drops its fraction, 123.7 becoming 123, while the corners around it keep theirs.
    const float cx = float(int32_t(p.x));
    const float cy = float(int32_t(p.y));
    const float dx[4] = {-h, h, h, -h};
    const float dy[4] = {-h, -h, h, h};
    float px[4];
    float py[4];
    for (int32_t i = 0; i < 4; ++i) {
        // Turns the corner anticlockwise on screen: at 90 degrees the upper right corner (h, -h)
        // lands at (-h, -h), the upper left.
        px[i] = cx + dx[i] * c + dy[i] * s;
        py[i] = cy - dx[i] * s + dy[i] * c;
    }
    constexpr uint32_t colour = 0xFFFFFFFFu;
    // Corners 0, 1, 2 and then 2, 3, 0: a triangle list shares no vertices, so the two on the
    // diagonal are written twice.
    v[0] = {px[0], py[0], 0.0f, colour, 0.0f, 0.0f};
    v[1] = {px[1], py[1], 0.0f, colour, 1.0f, 0.0f};
    v[2] = {px[2], py[2], 0.0f, colour, 1.0f, 1.0f};
    v[3] = {px[2], py[2], 0.0f, colour, 1.0f, 1.0f};
    v[4] = {px[3], py[3], 0.0f, colour, 0.0f, 1.0f};
    v[5] = {px[0], py[0], 0.0f, colour, 0.0f, 0.0f};
}

void ParticlesDrawPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!StartDrawing(state, gl)) return;
    // Fetched only after StartDrawing, which creates the shape textures.
    GLTexture* texture = Particle_GetShapeTexture(PT_SHAPE_DISK);
    const std::vector<SPlace> places = Places();
    int64_t draws = 0;
    for (auto _ : state)
        state.SetIterationTime(TimeFrame(
            [&] {
                for (const SPlace& p : places) PeerQuad(texture, p);
            },
            &draws));
    state.counters["draws[draws]"] = double(draws) / double(state.iterations());
    Particle_Shutdown();
}

} // namespace

BENCH_GOAL_RATIO("particles_update", 1.5);
BENCH_GOAL_BOUND_AT_LEAST("particles_update_particles_per_ms", 10000, "particles/ms");
BENCH_GOAL_COUNT("particles_draw_draws", 4, "draws");
// Manual time makes the library use the spans given to SetIterationTime, leaving the counting
// around them out.
BENCHMARK(ParticlesUpdateOurs)->Name("particles_update/ours")->UseManualTime()->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticlesUpdatePeer)->Name("particles_update/peer")->UseManualTime()->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
// The bar of the sprite drawing it resembles: at most 1.5 times the
// plain loop writing the same vertices.
BENCH_GOAL_RATIO("particles_draw", 1.5);
BENCHMARK(ParticlesDrawOurs)->Name("particles_draw/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticlesDrawPeer)->Name("particles_draw/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
