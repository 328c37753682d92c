/*
 * Turns one call into a ready-made particle effect. Effect_Create first makes whatever is missing
 * of two persistent particle systems and a shared array of types, then packs the call into an
 * SEffectCall and hands it to the builder that kBuilders holds for the kind. A builder sets up its
 * types afresh on each call and only then emits, because a new particle takes its size, speed and
 * lifetime from the type at birth. Speeds and lifetimes are scaled by Effect_SpeedFactor on the
 * way. Effect_Reset has to follow an emptying of the particle module, or the stored indices could
 * name somebody else's systems.
 */
#include "Particle/Effect.h"

#include <cmath>

#include "Particle/Particle_Main.h"
#include "Room/Room.h"
#include "Room/Room_State.h"
#include "Support/FrameClock.h"
#include "Support/Random.h"
#include "Support/RunSwitches.h"

namespace {

// ============================================================ state ===

int32_t s_systemBelow = -1;
int32_t s_systemAbove = -1;

// The effect types by slot; valid while s_typesMade holds and the type
// table has not been emptied since (its generation is still the one seen).
int32_t s_types[kEffectTypeCount];
bool s_typesMade = false;
// Read only while s_typesMade holds, so Effect_Reset can leave it as it is.
uint32_t s_typesGeneration = 0;

// First slot of each effect's types. Explosions take two per size (A, B).
enum : int32_t {
    // Small has slots 0 and 1, medium 2 and 3, large 4 and 5: type A at the even slot, B right
    // after it. Effect_GetType hands these slot numbers out, so the order has to match the one
    // given in Effect.h.
    kSlotExplosion = 0,
    kSlotRing = 6,
    kSlotEllipse = 9,
    kSlotFirework = 12,
    kSlotSmoke = 15,
    kSlotSmokeUp = 18,
    kSlotStar = 21,
    kSlotSpark = 24,
    kSlotFlare = 27,
    kSlotCloud = 30,
    // Rain and snow have one type each; their sizes differ only in the number of particles.
    kSlotRain = 33,
    kSlotSnow = 34,
};

// Index into every size table, and offset from the first slot of an effect with three types.
constexpr int32_t kSizeSmall = 0;
constexpr int32_t kSizeMedium = 1;
constexpr int32_t kSizeLarge = 2;
constexpr int32_t kSizeCount = 3;

// The flag alone is not enough: once the type table is emptied, the stored indices could name
// types that other code made.
bool TypesExist()
{
    return s_typesMade && s_typesGeneration == ParticleType_Generation();
}

void EnsureSystem(int32_t* system, float depth, float depthNewer)
{
    // The depth is set only on creation, so a depth that game code gives the system later stays.
    if (ParticleSystem_Exists(*system)) return;
    *system = ParticleSystem_Create(-1, true);
    // In the newer format a system made for layer -1 starts at depth 0; this call moves its
    // element to the effects' depth.
    ParticleSystem_SetDepth(*system, Run_NewFormat ? depthNewer : depth);
}

void EnsureSystemsAndTypes()
{
    EnsureSystem(&s_systemBelow, kEffectDepthBelow, kEffectDepthBelowNewer);
    EnsureSystem(&s_systemAbove, kEffectDepthAbove, kEffectDepthAboveNewer);
    if (TypesExist()) return;
    for (int32_t& type : s_types) type = ParticleType_Create();
    s_typesMade = true;
    s_typesGeneration = ParticleType_Generation();
}

// ========================================================= builders ===

// What one effect call hands its builder.
struct SEffectCall {
    int32_t system;
    int32_t size; // kSize*
    uint32_t colour;
    float x, y;
    // At most 1, so speeds only shrink and lifetimes only grow. At 0.625 (30 over 48) a speed of
    // 4.0 becomes 2.5, and a life of 13 becomes 20.8, rounded to 21.
    double f; // Effect_SpeedFactor

    // A speed, increment or gravity for this game speed.
    float Speed(double perStepAt30) const { return float(perStepAt30 * f); }
    // A lifetime for this game speed, rounded half to even.
    int32_t Life(double stepsAt30) const { return int32_t(std::nearbyint(stepsAt30 / f)); }
};

using TEffectBuilder = void (*)(const SEffectCall& call);

void Emit(const SEffectCall& call, int32_t type, uint32_t colour, int32_t number, float x, float y)
{
    // The colour is written over the one the type gave at birth, so the builders set no colour on
    // their types.
    ParticleSystem_CreateParticlesColour(call.system, type, colour, number, x, y);
}

// A drawing angle anywhere from 0 to 360, fixed for the particle's life.
void SetAnyOrientation(int32_t type)
{
    ParticleType_SetOrientation(type, false, 0.0f, 360.0f, 0.0f, 0.0f);
}

// Speeds and growth are per step. A small puff starts at speed 2.0 and loses 0.1 a step, so after
// its longest life of 15 steps it still moves at 0.5.
struct SExplosionSize {
    float size;
    double growA, growB;
    double speed, slowDown;
    double life1, life2;
};
constexpr SExplosionSize kExplosionSizes[kSizeCount] = {
    {0.1f, 0.05, 0.1, 2.0, -0.1, 10.0, 15.0},
    {0.3f, 0.1, 0.2, 4.0, -0.18, 12.0, 17.0},
    {0.4f, 0.2, 0.4, 7.0, -0.2, 15.0, 20.0},
};

// Twenty flying puffs in the colour, then one dark puff that stays.
void Explosion(const SEffectCall& call)
{
    const SExplosionSize& s = kExplosionSizes[call.size];
    const int32_t a = s_types[kSlotExplosion + 2 * call.size];
    ParticleType_SetShape(a, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(a, s.size, s.size, call.Speed(s.growA), 0.0f);
    SetAnyOrientation(a);
    ParticleType_SetDirection(a, 0.0f, 360.0f, 0.0f, 0.0f);
    ParticleType_SetSpeed(a, call.Speed(s.speed), call.Speed(s.speed), call.Speed(s.slowDown), 0.0f);
    ParticleType_SetAlpha2(a, 0.6f, 0.0f);
    ParticleType_SetLife(a, call.Life(s.life1), call.Life(s.life2));
    Emit(call, a, call.colour, 20, call.x, call.y);

    // B lives exactly life2, the upper end of A's range, so it lasts at least as long as the
    // coloured puffs. It is emitted last and therefore covers them in a system that draws old to
    // new.
    const int32_t b = s_types[kSlotExplosion + 2 * call.size + 1];
    ParticleType_SetShape(b, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(b, s.size, s.size, call.Speed(s.growB), 0.0f);
    SetAnyOrientation(b);
    ParticleType_SetAlpha2(b, 0.8f, 0.0f);
    ParticleType_SetLife(b, call.Life(s.life2), call.Life(s.life2));
    Emit(call, b, 0, 1, call.x, call.y);
}

struct SRingSize {
    double grow, growEllipse;
    double life1, life2;
};
constexpr SRingSize kRingSizes[kSizeCount] = {
    {0.15, 0.2, 10.0, 12.0},
    {0.25, 0.35, 13.0, 15.0},
    {0.4, 0.6, 18.0, 20.0},
};

// One growing ring; the ellipse is a ring flattened to half its height.
template <bool Ellipse>
void Ring(const SEffectCall& call)
{
    const SRingSize& s = kRingSizes[call.size];
    const int32_t t = s_types[(Ellipse ? kSlotEllipse : kSlotRing) + call.size];
    ParticleType_SetShape(t, PT_SHAPE_RING);
    ParticleType_SetAlpha2(t, 1.0f, 0.0f);
    // The ring starts at nothing and gets its size from growth alone: 10 steps at 0.15 bring a
    // small one to about 1.5.
    ParticleType_SetSize(t, 0.0f, 0.0f, call.Speed(Ellipse ? s.growEllipse : s.grow), 0.0f);
    // Touches the ellipse slots only; the rings have types of their own and are not flattened.
    if (Ellipse) ParticleType_SetScale(t, 1.0f, 0.5f);
    ParticleType_SetLife(t, call.Life(s.life1), call.Life(s.life2));
    Emit(call, t, call.colour, 1, call.x, call.y);
}

struct SFireworkSize {
    double speedMax;
    double life1, life2;
    double gravity;
    int32_t number;
};
constexpr SFireworkSize kFireworkSizes[kSizeCount] = {
    {3.0, 15.0, 25.0, 0.1, 75},
    {6.0, 20.0, 30.0, 0.15, 150},
    {8.0, 30.0, 40.0, 0.17, 250},
};

// Sparks thrown every way at once, falling; one type serves every size.
void Firework(const SEffectCall& call)
{
    const SFireworkSize& s = kFireworkSizes[call.size];
    // Slot 13 for every size. The next firework rewrites this type while older sparks are in the
    // air, but those already hold the speed and lifetime they drew at birth.
    const int32_t t = s_types[kSlotFirework + kSizeMedium];
    ParticleType_SetShape(t, PT_SHAPE_FLARE);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0.0f, 0.0f);
    ParticleType_SetSpeed(t, call.Speed(0.5), call.Speed(s.speedMax), 0.0f, 0.0f);
    ParticleType_SetDirection(t, 0.0f, 360.0f, 0.0f, 0.0f);
    // The sparks end at 0.4, still visible, instead of fading out.
    ParticleType_SetAlpha2(t, 1.0f, 0.4f);
    ParticleType_SetLife(t, call.Life(s.life1), call.Life(s.life2));
    ParticleType_SetGravity(t, call.Speed(s.gravity), 270.0f);
    Emit(call, t, call.colour, s.number, call.x, call.y);
}

struct SSmokeSize {
    float sizeMin, sizeMax;
    double life;
    int32_t number;
    int32_t spread; // half the side of the square the puffs start in
    double riseMin, riseMax;
};
constexpr SSmokeSize kSmokeSizes[kSizeCount] = {
    {0.2f, 0.4f, 25.0, 6, 5, 3.0, 4.0},
    {0.4f, 0.7f, 30.0, 11, 15, 5.0, 6.0},
    {0.4f, 1.0f, 50.0, 16, 30, 6.0, 7.0},
};

// Shrinking puffs scattered around the point; smoke up also rises.
template <bool Rising>
void Smoke(const SEffectCall& call)
{
    const SSmokeSize& s = kSmokeSizes[call.size];
    const int32_t t = s_types[(Rising ? kSlotSmokeUp : kSlotSmoke) + call.size];
    ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(t, s.sizeMin, s.sizeMax, call.Speed(-0.01), 0.0f);
    ParticleType_SetAlpha2(t, 0.4f, 0.0f);
    ParticleType_SetLife(t, call.Life(s.life), call.Life(s.life));
    if (Rising) {
        ParticleType_SetSpeed(t, call.Speed(s.riseMin), call.Speed(s.riseMax), 0.0f, 0.0f);
        // 90 is straight up, and equal bounds make the puffs rise side by side.
        ParticleType_SetDirection(t, 90.0f, 90.0f, 0.0f, 0.0f);
    }
    const int32_t h = s.spread;
    for (int32_t i = 0; i < s.number; ++i) {
        // Separate locals fix the order of the two draws, which function arguments would leave
        // open. With h = 5 and x = 100, draws of 0 to 9 give positions 95 to 104.
        const uint32_t dx = Random_NextIntBelow(2 * h);
        const uint32_t dy = Random_NextIntBelow(2 * h);
        Emit(call, t, call.colour, 1, float(double(call.x) - h + dx), float(double(call.y) - h + dy));
    }
}

// Shrink times life equals the starting size: 0.02 x 20 = 0.4, 0.03 x 25 = 0.75, 0.04 x 30 = 1.2.
// The shape dwindles to nothing just as its life ends, so these numbers have to change together.
struct SSparkleSize {
    float size;
    double shrink;
    double life;
};
constexpr SSparkleSize kSparkleSizes[kSizeCount] = {
    {0.4f, -0.02, 20.0},
    {0.75f, -0.03, 25.0},
    {1.2f, -0.04, 30.0},
};

// One shrinking shape at a random turn: star, spark and flare.
template <int32_t FirstSlot, int32_t Shape>
void Sparkle(const SEffectCall& call)
{
    const SSparkleSize& s = kSparkleSizes[call.size];
    const int32_t t = s_types[FirstSlot + call.size];
    ParticleType_SetShape(t, Shape);
    ParticleType_SetSize(t, s.size, s.size, call.Speed(s.shrink), 0.0f);
    SetAnyOrientation(t);
    ParticleType_SetLife(t, call.Life(s.life), call.Life(s.life));
    Emit(call, t, call.colour, 1, call.x, call.y);
}

constexpr float kCloudSizes[kSizeCount] = {2.0f, 4.0f, 8.0f};

// One flat cloud that fades in and out.
void Cloud(const SEffectCall& call)
{
    const float size = kCloudSizes[call.size];
    const int32_t t = s_types[kSlotCloud + call.size];
    ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(t, size, size, 0.0f, 0.0f);
    ParticleType_SetScale(t, 1.0f, 0.5f);
    ParticleType_SetAlpha3(t, 0.0f, 0.3f, 0.0f);
    ParticleType_SetLife(t, call.Life(100.0), call.Life(100.0));
    Emit(call, t, call.colour, 1, call.x, call.y);
}

double RoomWidth()
{
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : 0.0;
}

double RoomHeight()
{
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : 0.0;
}

// Drops or flakes just above the room, spread over its width and a fifth
// beyond, shifted left by `shift`.
void EmitOverRoom(const SEffectCall& call, int32_t type, int32_t number, double shift)
{
    for (int32_t i = 0; i < number; ++i) {
        // With width 1000 and shift 60, x runs from -60 up to 1140. The call's own x and y are not
        // used.
        const double x = RoomWidth() * 1.2 * Random_NextReal(1.0) - shift;
        const double y = Random_NextReal(20.0) - 30.0;
        Emit(call, type, call.colour, 1, float(x), float(y));
    }
}

// Particles per call: lasting rain or snow takes repeated calls.
constexpr int32_t kRainNumbers[kSizeCount] = {2, 5, 9};
constexpr int32_t kSnowNumbers[kSizeCount] = {1, 3, 7};

// Slanted streaks that live long enough to cross a fifth of the room.
void Rain(const SEffectCall& call)
{
    const int32_t t = s_types[kSlotRain];
    ParticleType_SetShape(t, PT_SHAPE_LINE);
    ParticleType_SetSize(t, 0.2f, 0.3f, 0.0f, 0.0f);
    // The angle is relative, so the direction is added when drawing and the streak lies along its
    // path.
    ParticleType_SetOrientation(t, true, 0.0f, 0.0f, 0.0f, 0.0f);
    ParticleType_SetSpeed(t, call.Speed(7.0), call.Speed(7.0), 0.0f, 0.0f);
    // Slightly left of straight down, which is why drops also start beyond the right edge.
    ParticleType_SetDirection(t, 260.0f, 260.0f, 0.0f, 0.0f);
    ParticleType_SetAlpha1(t, 0.4f);
    // The life is a fifth of the height in steps, not a distance. A height of 768 gives 154 steps,
    // and at 7 pixels each a drop covers 1078 pixels, more than the whole room.
    const int32_t life = call.Life(RoomHeight() * 0.2);
    ParticleType_SetLife(t, life, life);
    EmitOverRoom(call, t, kRainNumbers[call.size], 0.0);
}

// Drifting flakes that live long enough to cross half the room.
void Snow(const SEffectCall& call)
{
    const int32_t t = s_types[kSlotSnow];
    ParticleType_SetShape(t, PT_SHAPE_SNOW);
    ParticleType_SetSize(t, 0.1f, 0.25f, 0.0f, 0.0f);
    ParticleType_SetAlpha1(t, 0.6f);
    SetAnyOrientation(t);
    ParticleType_SetSpeed(t, call.Speed(2.5), call.Speed(3.0), 0.0f, 0.0f);
    ParticleType_SetDirection(t, 240.0f, 300.0f, 0.0f, 20.0f);
    // Here 768 gives 384 steps, and at 2.5 to 3.0 pixels each a flake travels 960 to 1152 pixels.
    const int32_t life = call.Life(RoomHeight() * 0.5);
    ParticleType_SetLife(t, life, life);
    EmitOverRoom(call, t, kSnowNumbers[call.size], 60.0);
}

// By kind (EF_*).
constexpr TEffectBuilder kBuilders[kEffectKindCount] = {
    Explosion,
    Ring<false>,
    Ring<true>,
    Firework,
    Smoke<false>,
    Smoke<true>,
    Sparkle<kSlotStar, PT_SHAPE_STAR>,
    Sparkle<kSlotSpark, PT_SHAPE_SPARK>,
    Sparkle<kSlotFlare, PT_SHAPE_FLARE>,
    Cloud,
    Rain,
    Snow,
};

int32_t SizeIndex(int32_t size)
{
    // The result stays within 0 to 2 for any input, so the builders index their tables without a
    // check.
    if (size == 0) return kSizeSmall;
    return size == 2 ? kSizeLarge : kSizeMedium;
}

}  // namespace

void Effect_Create(bool below, int32_t kind, int32_t size, uint32_t colour, float x, float y)
{
    // Runs before the kind check, so even an unknown kind makes the systems and types. It also has
    // to run before the system index is read below.
    EnsureSystemsAndTypes();
    if (kind < 0 || kind >= kEffectKindCount) return;
    const SEffectCall call{below ? s_systemBelow : s_systemAbove, SizeIndex(size), colour, x, y, Effect_SpeedFactor()};
    // The table is in EF_* order: kind 5, EF_SMOKEUP, reaches Smoke<true>. A new kind needs its
    // entry at the matching place.
    kBuilders[kind](call);
}

void Effect_Clear()
{
    // Does nothing for a system that does not exist; the systems, their depths and the types stay.
    ParticleSystem_ClearParticles(s_systemBelow);
    ParticleSystem_ClearParticles(s_systemAbove);
}

int32_t Effect_GetSystem(bool below)
{
    return below ? s_systemBelow : s_systemAbove;
}

int32_t Effect_GetType(int32_t slot)
{
    if (slot < 0 || slot >= kEffectTypeCount || !TypesExist()) return -1;
    return s_types[slot];
}

double Effect_SpeedFactor()
{
    double speed = Run_CurrentRoom != nullptr ? Run_CurrentRoom->speed : 0.0;
    // The newer format takes the game's frame rate instead of the room's speed, without its
    // fraction: 59.94 counts as 59.
    if (Run_NewFormat) speed = std::trunc(Run_GameTimingSource.GetFrameRate());
    const double fps = Run_Fps;
    // Also covers a missing room (speed 0) and a measured rate of 0, which would otherwise be
    // divided by.
    if (speed < 31.0 || fps < 31.0) return 1.0;
    // Speed 60 measured at 40 is a ratio of 1.5 and gives 30 / 40 = 0.75; measured at 55 it is
    // about 1.09 and gives 30 / 60 = 0.5.
    return speed / fps >= 1.2 ? 30.0 / fps : 30.0 / speed;
}

void Effect_Reset()
{
    // An old index could match a system created after the reset, and effects would then land in
    // it.
    s_systemBelow = -1;
    s_systemAbove = -1;
    s_typesMade = false;
}
