// The edges of particle types, systems, emitters and the update: slot
// reuse, stored values, the random emitters, one-step lives, the
// same-type report, gravity, the wiggle phases, the colour and alpha
// fades, bad indices and the room changes of layer-based rooms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Particle/Particle_Main.h"
#include "Platform/Console.h"
#include "Support/Colour.h"
#include "Support/Random.h"
#include "Support/RunSwitches.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace {

// A system with one type, its particles made at (x, y).
struct SOneType {
    // Member initialisers run in declaration order, so every SOneType starts with its own system,
    // off any layer (-1) and persistent, and its own type with default values.
    int32_t system = ParticleSystem_Create(-1, true);
    int32_t type = ParticleType_Create();

    // Creation appends, so the new particle is the last one in the array. The reference points
    // into the system's own storage. Tests that hold it across updates keep a single living
    // particle, which stays in slot 0.
    CParticle& Make(float x = 10.0f, float y = 20.0f)
    {
        ParticleSystem_CreateParticles(system, type, 1, x, y);
        CParticleSystem* ps = ParticleSystem_Get(system);
        return ps->particles[ps->particleCount - 1];
    }
    // No range check: i must be below Count(), so tests that expect a survivor assert the count
    // first where removal is possible.
    CParticle& At(int32_t i) { return ParticleSystem_Get(system)->particles[i]; }
    int32_t Count() { return ParticleSystem_CountParticles(system); }
};

// The consoles recorded, reports without a dialog.
struct SConsoles {
    // Declared first, so the guard is constructed before the constructor body replaces the three
    // console globals, and destroyed after both recorders.
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    CRecordingConsole errors;
    SConsoles()
    {
        Console_Headless = true;
        DebugConsole = &debug;
        ErrorConsole = &errors;
    }
};

TEST(ParticleTypes, FirstFreeSlotThenGrowByOne)
{
    // The literal indices hold only if the type table is empty when the test starts. Slots 0 to 2
    // are filled, 0 is freed and handed out again, and only then does the table grow to slot 3,
    // giving a count of 4.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ParticleType_Create(), i);
    ParticleType_Destroy(0);
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 3);
    EXPECT_EQ(ParticleType_Count(), 4);
    // DestroyAll restarts the indices at 0, so an index alone cannot tell an old type from a new
    // one. The generation number changes with it and makes the difference visible.
    const uint32_t generation = ParticleType_Generation();
    ParticleType_DestroyAll();
    EXPECT_EQ(ParticleType_Count(), 0);
    EXPECT_NE(ParticleType_Generation(), generation);
    EXPECT_EQ(ParticleType_Create(), 0);
}

TEST(ParticleTypes, StoredValuesAndClear)
{
    const int32_t t = ParticleType_Create();
    // The two-value setter still fills all three stored alphas, with the middle as the average: (1
    // + 0) / 2 = 0.5.
    ParticleType_SetAlpha2(t, 1.0f, 0.0f);
    const CParticleType* type = ParticleType_Get(t);
    EXPECT_EQ(type->alphaStart, 1.0f);
    EXPECT_EQ(type->alphaMiddle, 0.5f);
    EXPECT_EQ(type->alphaEnd, 0.0f);

    ParticleType_SetBlend(t, true);
    ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_SetSize(t, 0.4f, 0.3f, 0.1f, 0.2f);
    ParticleType_SetSprite(t, 3, false, true, true);
    // Clear is only partly a reset. The additive flag and the colour slots 3 and 5 keep what the
    // setters above stored, while slot 0, the colour mode, size, sprite, life and gravity
    // direction return to defaults. The pointer taken earlier still refers to the same type
    // afterwards.
    ParticleType_Clear(t);
    EXPECT_TRUE(type->additive);
    EXPECT_EQ(type->colour[0], 0xFFFFFFu);
    EXPECT_EQ(type->colour[3], 4u);
    EXPECT_EQ(type->colour[5], 6u);
    EXPECT_EQ(type->colourMode, PT_COLOUR_ONE);
    EXPECT_EQ(type->sizeMin, 1.0f);
    EXPECT_EQ(type->sprite, -1);
    EXPECT_TRUE(type->animate);
    EXPECT_EQ(type->lifeMax, 100);
    EXPECT_EQ(type->gravityDirection, 270.0f);

    // A type shows either a sprite or a shape: choosing a shape drops sprite 3 back to -1.
    ParticleType_SetSprite(t, 3, false, false, false);
    ParticleType_SetShape(t, PT_SHAPE_STAR);
    EXPECT_EQ(type->sprite, -1);
    EXPECT_EQ(type->shape, PT_SHAPE_STAR);
}

TEST(ParticleTypes, MinimumAboveMaximumActsAsTheMinimum)
{
    SOneType s;
    ParticleType_SetSize(s.type, 0.4f, 0.3f, 0.0f, 0.0f);
    ParticleType_SetLife(s.type, 9, 2);
    for (int32_t i = 0; i < 20; ++i) {
        // The generator has 16 state words and its index steps back by one per draw, so adding 15
        // modulo 16 means one draw, for example from 0 to 15. A size or life range with its
        // minimum above its maximum must not draw, or every later random value in a seeded run
        // would shift.
        const uint32_t before = RandomState.index;
        const CParticle& p = s.Make();
        EXPECT_EQ(p.size, 0.4f);
        EXPECT_EQ(p.lifetime, 9);
        // Only the seed was drawn.
        EXPECT_EQ((before + 15) % 16, RandomState.index);
    }
}

TEST(ParticleSystems, SlotsDefaultsAndBadIndicesChangeNothing)
{
    // Systems follow the same slot rule as types: 0 and 1 are taken, 0 is freed, and the next
    // creation returns 0 instead of growing to 2.
    EXPECT_EQ(ParticleSystem_Create(-1, true), 0);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 1);
    ParticleSystem_Destroy(0);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 0);
    const CParticleSystem* ps = ParticleSystem_Get(0);
    EXPECT_TRUE(ps->oldToNew && ps->automaticUpdate && ps->automaticDraw);
    EXPECT_EQ(ps->layerId, -1);

    SConsoles consoles;
    const int32_t type = ParticleType_Create();
    // The three indices cover a negative one, the first one past the two existing systems, and one
    // far outside. All three are bad for types as well, since only type 0 exists.
    for (int32_t bad : {-1, 2, 1000}) {
        ParticleSystem_SetDepth(bad, 5.0f);
        ParticleSystem_SetPosition(bad, 1.0f, 1.0f);
        ParticleSystem_Clear(bad);
        ParticleSystem_Destroy(bad);
        ParticleSystem_Update(bad);
        ParticleSystem_Draw(bad);
        ParticleEmitter_Burst(bad, 0, type, 5);
        EXPECT_EQ(ParticleEmitter_Create(bad), -1);
        EXPECT_EQ(ParticleSystem_CountParticles(bad), 0);
        EXPECT_EQ(ParticleSystem_GetLayer(bad), -1);
        EXPECT_FALSE(ParticleSystem_Exists(bad));
        ParticleType_SetLife(bad, 1, 1);
        ParticleType_Clear(bad);
        ParticleType_Destroy(bad);
    }
    // Besides the counts, values in live slots are compared with their defaults, so a setter that
    // wrote a bad index's value into a neighbouring slot would show up here.
    EXPECT_EQ(ParticleSystem_Count(), 2);
    EXPECT_EQ(ParticleType_Count(), 1);
    EXPECT_EQ(ParticleType_Get(type)->lifeMin, 100);
    EXPECT_EQ(ParticleSystem_Get(1)->depth, 0.0f);
}

TEST(ParticleSystems, DebugConsoleTexts)
{
    SConsoles consoles;
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    struct SCase {
        std::function<void()> call;
        const char* text;
    };
    // The system is checked before the type or emitter, so each call reports the first thing that
    // is wrong. The colour variant reports under the same function name as the plain one. Particle
    // numbers of 0 and -5 are accepted and make nothing.
    const SCase cases[] = {
        {[&] { ParticleSystem_CreateParticles(system + 1, type, 1, 0, 0); },
         "part_particles_create :: particle system does not exist!"},
        {[&] { ParticleSystem_CreateParticlesColour(system, type + 1, 0, 1, 0, 0); },
         "part_particles_create :: particle type does not exist!"},
        {[&] { ParticleEmitter_SetStream(-1, 0, type, 1); }, "part_emitter_stream :: particle system does not exist!"},
        {[&] { ParticleEmitter_SetStream(system, 0, type, 1); },
         "part_emitter_stream :: specified emitter does not exist"},
        {[&] { ParticleSystem_CreateParticles(system, type, 0, 0, 0); }, ""},
        {[&] { ParticleSystem_CreateParticles(system, type, -5, 0, 0); }, ""},
    };
    for (const SCase& c : cases) {
        // The recorder accumulates text, so it is emptied before each call; otherwise the
        // whole-string comparison would also see the reports of earlier cases.
        consoles.debug.text.clear();
        c.call();
        EXPECT_EQ(consoles.debug.text, c.text);
        EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
    }
}

// ================================================================ emitters

TEST(ParticleEmitters, SlotsStreamAndClear)
{
    SOneType s;
    EXPECT_EQ(ParticleEmitter_Create(s.system), 0);
    EXPECT_EQ(ParticleEmitter_Create(s.system), 1);
    ParticleEmitter_Destroy(s.system, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(s.system, 0));
    // The stream setter reaches a slot not in use; the stream does not run.
    ParticleEmitter_SetStream(s.system, 0, s.type, 5);
    EXPECT_EQ(ParticleSystem_Get(s.system)->emitters[0].streamNumber, 5);
    ParticleSystem_Update(s.system);
    EXPECT_EQ(s.Count(), 0);
    // Taking the slot again resets it. Without that, the stream of 5 stored while it was free
    // would start running as soon as the emitter was in use.
    EXPECT_EQ(ParticleEmitter_Create(s.system), 0);
    EXPECT_EQ(ParticleSystem_Get(s.system)->emitters[0].streamNumber, 0);

    ParticleEmitter_SetRegion(s.system, 1, PS_SHAPE_LINE, PS_DISTR_GAUSSIAN, 1, 2, 3, 4);
    ParticleEmitter_SetStream(s.system, 1, s.type, 2);
    // Clearing an emitter resets its region and stream but keeps the slot occupied, so index 1
    // stays valid for its owner. DestroyAll below gives up the slots themselves.
    ParticleEmitter_Clear(s.system, 1);
    const CParticleEmitter& e = ParticleSystem_Get(s.system)->emitters[1];
    EXPECT_TRUE(e.inUse);
    EXPECT_EQ(e.shape, 0);
    EXPECT_EQ(e.xmax, 0.0f);
    EXPECT_EQ(e.streamNumber, 0);
    ParticleEmitter_DestroyAll(s.system);
    EXPECT_EQ(ParticleSystem_Get(s.system)->emitterCount, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(s.system, 1));
}

TEST(ParticleEmitters, NegativeBurstMakesOneAboutOneTimeInFour)
{
    SOneType s;
    Random_SetSeed(99);
    const int32_t e = ParticleEmitter_Create(s.system);
    ParticleEmitter_Burst(s.system, e, s.type, 0);
    EXPECT_EQ(s.Count(), 0);
    // A negative number -n means one particle with chance 1/n per call, not n particles. The
    // tolerance of 110 is about four deviations, sqrt(4000 x 0.25 x 0.75) being 27.4, and the
    // fixed seed makes the result repeatable.
    for (int32_t i = 0; i < 4000; ++i) ParticleEmitter_Burst(s.system, e, s.type, -4);
    // Binomial(4000, 1/4): mean 1000, deviation about 27.
    EXPECT_NEAR(s.Count(), 1000, 110);
}

TEST(ParticleEmitters, ShapesKeepParticlesInTheirRegion)
{
    struct SCase {
        int32_t shape;
        int32_t distribution;
        // The predicate takes positions scaled to the unit square, so one formula serves a region
        // of unequal sides. An ellipse becomes a circle of radius 0.5, whose squared limit is 0.25
        // plus a little rounding slack.
        std::function<bool(float u, float v)> inside;
    };
    const SCase cases[] = {
        {PS_SHAPE_LINE, PS_DISTR_LINEAR, [](float u, float v) { return std::fabs(u - v) < 1e-6f; }},
        {PS_SHAPE_LINE, PS_DISTR_INVGAUSSIAN, [](float u, float v) { return std::fabs(u - v) < 1e-6f; }},
        {PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN,
         [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.2501f; }},
        {PS_SHAPE_DIAMOND, PS_DISTR_INVGAUSSIAN,
         [](float u, float v) { return std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.5001f; }},
        {PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR, [](float u, float v) { return u >= 0 && u < 1 && v >= 0 && v < 1; }},
    };
    for (const SCase& c : cases) {
        // A new system for each case keeps the count of 500 and the indices 0 to 499 limited to
        // that case's burst.
        SOneType s;
        Random_SetSeed(5);
        const int32_t e = ParticleEmitter_Create(s.system);
        ParticleEmitter_SetRegion(s.system, e, c.shape, c.distribution, 0.0f, 100.0f, 0.0f, 50.0f);
        ParticleEmitter_Burst(s.system, e, s.type, 500);
        ASSERT_EQ(s.Count(), 500);
        for (int32_t i = 0; i < 500; ++i) {
            // Dividing by the region's width and height undoes its scale. A line runs from corner
            // to corner, so a particle at (40, 20) gives u = v = 0.4.
            const float u = s.At(i).x / 100.0f;
            const float v = s.At(i).y / 50.0f;
            ASSERT_TRUE(c.inside(u, v)) << c.shape << " " << c.distribution << " at " << u << ", " << v;
        }
    }
}

TEST(ParticleEmitters, DistributionsClusterAsNamed)
{
    Random_SetSeed(3);
    // Counts per distribution, indexed by the constant itself, so the three constants must stay
    // within 0 to 2.
    int32_t middle[3] = {};
    for (int32_t distribution : {PS_DISTR_LINEAR, PS_DISTR_GAUSSIAN, PS_DISTR_INVGAUSSIAN})
        for (int32_t i = 0; i < 3000; ++i) {
            const float x = Particle_RandomInRange(10.0f, 20.0f, distribution);
            ASSERT_TRUE(x >= 10.0f && x <= 20.0f) << x;
            // Counts hits in the middle third of 10 to 20. An even spread puts about 1000 of 3000
            // there; the Gaussian must exceed 1800 by crowding the centre, and the inverse one
            // must stay under 400 by crowding the ends.
            if (x >= 13.3333f && x < 16.6667f) ++middle[distribution];
        }
    EXPECT_NEAR(middle[PS_DISTR_LINEAR], 1000, 110);
    EXPECT_GT(middle[PS_DISTR_GAUSSIAN], 1800);
    EXPECT_LT(middle[PS_DISTR_INVGAUSSIAN], 400);
    // An empty or reversed range answers the minimum without a draw.
    const uint32_t index = RandomState.index;
    EXPECT_EQ(Particle_RandomInRange(4.0f, 4.0f, PS_DISTR_GAUSSIAN), 4.0f);
    EXPECT_EQ(Particle_RandomInRange(4.0f, 1.0f, PS_DISTR_LINEAR), 4.0f);
    EXPECT_EQ(RandomState.index, index);
}

// ================================================================= update

TEST(ParticleUpdate, LifeOfOneIsRemovedBeforeMoving)
{
    SOneType s;
    ParticleType_SetLife(s.type, 1, 1);
    ParticleType_SetSpeed(s.type, 3, 3, 0, 0);
    s.Make();
    ParticleSystem_Update(s.system);
    EXPECT_EQ(s.Count(), 0);

    // Age is raised first and compared with the lifetime. With a life of 2, the first update
    // reaches age 1 and moves the particle by its speed of 3; the second reaches age 2 and removes
    // it.
    ParticleType_SetLife(s.type, 2, 2);
    s.Make(0.0f, 0.0f);
    ParticleSystem_Update(s.system);
    ASSERT_EQ(s.Count(), 1);
    EXPECT_FLOAT_EQ(s.At(0).x, 3.0f);
    ParticleSystem_Update(s.system);
    EXPECT_EQ(s.Count(), 0);
}

TEST(ParticleUpdate, SameTypeStepIsReportedPerParticleAndStep)
{
    SConsoles consoles;
    SOneType s;
    // The child is the type itself, which is refused. The life of 10 keeps all three particles
    // alive through both updates, so the count can change only if a spawn got through.
    ParticleType_SetStep(s.type, 2, s.type);
    ParticleType_SetLife(s.type, 10, 10);
    for (int32_t i = 0; i < 3; ++i) s.Make();
    ParticleSystem_Update(s.system);
    ParticleSystem_Update(s.system);
    EXPECT_EQ(s.Count(), 3);
    int32_t reports = 0;
    const std::string& text = consoles.errors.text;
    const std::string message = "Error: a particle cannot spawn another of the same type";
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1)) ++reports;
    // 3 particles x 2 updates = 6. The step number of 2 does not multiply the reports, since the
    // refusal is made once per particle and not once per child.
    EXPECT_EQ(reports, 6);
}

TEST(ParticleUpdate, DeathSpawnAtTheLastPositionAgedOnce)
{
    SOneType s;
    const int32_t child = ParticleType_Create();
    ParticleType_SetLife(s.type, 2, 2);
    ParticleType_SetSpeed(s.type, 4, 4, 0, 0);
    ParticleType_SetDeath(s.type, 3, child);
    ParticleType_SetLife(child, 5, 5);
    ParticleType_SetSpeed(child, 1, 1, 0, 0);
    ParticleType_SetDirection(child, 90, 90, 0, 0);
    // The parent moves to x = 4 in the first update and dies in the second, leaving three children
    // at (4, 0). The same update then ages and moves them once, so they have age 1, a previous x
    // of 4 and y = -1, as direction 90 points up and y grows downwards.
    s.Make(0.0f, 0.0f);
    ParticleSystem_Update(s.system);
    ParticleSystem_Update(s.system);
    ASSERT_EQ(s.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.At(i).type, child);
        EXPECT_EQ(s.At(i).age, 1);
        EXPECT_FLOAT_EQ(s.At(i).xprevious, 4.0f);
        EXPECT_NEAR(s.At(i).y, -1.0f, 1e-6);
    }
}

TEST(ParticleUpdate, GravityAndTheFirstWigglePhase)
{
    SOneType s;
    // Direction 270 points down the screen. Gravity is added to the velocity before the move, so a
    // particle at rest already travels 0.5 in its first update, and its stored speed and direction
    // become those of the sum.
    ParticleType_SetGravity(s.type, 0.5f, 270.0f);
    CParticle& p = s.Make(10.0f, 20.0f);
    ParticleSystem_Update(s.system);
    EXPECT_NEAR(p.y, 20.5f, 1e-6);
    EXPECT_NEAR(p.x, 10.0f, 1e-6);
    EXPECT_FLOAT_EQ(p.speed, 0.5f);
    EXPECT_FLOAT_EQ(p.direction, 270.0f);

    SOneType w;
    ParticleType_SetSpeed(w.type, 1, 1, 0, 1);
    // The wiggle phase depends on the particle's seed as well as its age, so the random seed is
    // overwritten to make the result predictable. The wiggle affects only the move: the stored
    // speed stays 1.
    w.Make(0.0f, 0.0f).seed = 0;
    ParticleSystem_Update(w.system);
    // Age 1, seed 0: p = 0.2, so the move is speed - 0.8 x wiggle.
    EXPECT_NEAR(w.At(0).x, 0.2f, 1e-6);
    EXPECT_EQ(w.At(0).speed, 1.0f);
}

TEST(ParticleUpdate, ColourAndAlphaOverTheLife)
{
    SOneType s;
    const uint32_t c1 = 0x0000FF;
    const uint32_t c2 = 0x00FF00;
    const uint32_t c3 = 0xFF0000;
    ParticleType_SetColour3(s.type, c1, c2, c3);
    ParticleType_SetLife(s.type, 10, 10);
    ParticleType_SetAlpha3(s.type, 1.0f, 0.5f, 0.0f);
    CParticle& p = s.Make();
    EXPECT_EQ(p.colour, c1);
    // Ages are set one short because the update raises them before computing colours. Age 5 of 10
    // is the midpoint, where the second colour must come out exactly.
    p.age = 4;
    ParticleSystem_Update(s.system);
    EXPECT_EQ(p.colour, c2);
    p.age = 6;
    ParticleSystem_Update(s.system);
    // Age 7 of 10 lies in the second half, at 2 x 0.7 - 1 = 0.4 of the way from c2 to c3. The
    // middle byte becomes 255 x 0.6 = 153 (0x99) and the top byte 255 x 0.4 = 102 (0x66).
    EXPECT_EQ(p.colour, Colour_Merge(c2, c3, 0.4f));
    EXPECT_EQ(p.colour, 0x66990000u >> 8);

    // The update reaches age 3 of 4, halfway through the second half, so alpha lies midway between
    // 0.5 and 0. These fractions are exact in binary, which permits the exact comparison.
    p.lifetime = 4;
    p.age = 2;
    ParticleSystem_Update(s.system);
    EXPECT_EQ(p.alpha, 0.25f);
}

TEST(ParticleUpdate, DestroyedTypeAgesOutWithoutMoving)
{
    SOneType s;
    ParticleType_SetLife(s.type, 3, 3);
    ParticleType_SetSpeed(s.type, 2, 2, 0, 0);
    s.Make(5.0f, 5.0f);
    ParticleType_Destroy(s.type);
    ParticleSystem_Update(s.system);
    EXPECT_EQ(s.At(0).x, 5.0f);
    EXPECT_EQ(s.At(0).age, 1);
    // A type made later in the slot takes the particle over.
    EXPECT_EQ(ParticleType_Create(), s.type);
    // Speed is stored in the particle but its increase is read from the type at each update. The
    // particle keeps its old speed of 2, gains 1 from the new type and moves from 5 to 8. Its
    // lifetime of 3 is its own too, so the next update removes it whatever life the new type has.
    ParticleType_SetSpeed(s.type, 0, 0, 1, 0);
    ParticleSystem_Update(s.system);
    EXPECT_EQ(s.At(0).x, 8.0f);
    ParticleSystem_Update(s.system);
    EXPECT_EQ(s.Count(), 0);
}

TEST(ParticleUpdate, UpdateAllSkipsSystemsWithoutAutomaticUpdate)
{
    SOneType a;
    SOneType b;
    a.Make();
    b.Make();
    ParticleSystem_SetAutomaticUpdate(b.system, false);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(a.At(0).age, 1);
    EXPECT_EQ(b.At(0).age, 0);
    ParticleSystem_ClearParticles(a.system);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_TRUE(ParticleSystem_Validate(a.system));
}

// ================================================================= depths

TEST(ParticleDepths, WalkFromTheTopSkippingThoseNotDrawn)
{
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), kParticleDepthNone);
    // The index in this list is the system's slot, given an empty table at the start. Slot 2, at
    // depth 12, is switched off below, which leaves 5 as the highest depth drawn.
    const float depths[] = {5.0f, -3.0f, 12.0f, 5.0f, -2e9f};
    for (float d : depths) ParticleSystem_SetDepth(ParticleSystem_Create(-1, true), d);
    ParticleSystem_SetAutomaticDraw(2, false);
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 5.0f);
    // The step is strictly downwards, so both systems at depth 5 are passed at once. The walk then
    // ends after -3 without reporting the one at -2e9.
    EXPECT_EQ(ParticleSystem_GetNextDepthBelow(5.0f), -3.0f);
    EXPECT_EQ(ParticleSystem_GetNextDepthBelow(-3.0f), kParticleDepthNone);
}

// ================================================================= layers

TEST(ParticleLayers, NewerFormatWithoutLayers)
{
    Run_NewFormat = true;
    // No room has the layer: nothing is made.
    EXPECT_EQ(ParticleSystem_Create(7, true), -1);
    EXPECT_EQ(ParticleSystem_Count(), 0);
    const int32_t keep = ParticleSystem_Create(-1, true);
    const int32_t go = ParticleSystem_Create(-1, false);
    EXPECT_FALSE(ParticleSystem_Get(keep)->destroyAtRoomEnd);
    EXPECT_TRUE(ParticleSystem_Get(go)->destroyAtRoomEnd);
    // Unlike creation, SetLayer accepts an id that no room has. A system is placed by layer or by
    // depth, so the SetDepth call below takes it off the layer again.
    ParticleSystem_SetLayer(keep, 4);
    EXPECT_EQ(ParticleSystem_GetLayer(keep), 4);
    ParticleSystem_SetDepth(keep, 30.0f);
    EXPECT_EQ(ParticleSystem_GetLayer(keep), -1);

    // Only systems flagged destroyAtRoomEnd go, and the flag is the reverse of the second creation
    // argument. The survivor is on no layer, so the room start has no reason to change its depth
    // of 30.
    ParticleSystem_RoomEnd();
    EXPECT_TRUE(ParticleSystem_Exists(keep));
    EXPECT_FALSE(ParticleSystem_Exists(go));
    ParticleSystem_RoomStart();
    EXPECT_EQ(ParticleSystem_Get(keep)->depth, 30.0f);

    // Clearing makes it persistent and takes it off its layer.
    ParticleSystem_Get(keep)->destroyAtRoomEnd = true;
    ParticleSystem_SetLayer(keep, 4);
    ParticleSystem_Clear(keep);
    EXPECT_EQ(ParticleSystem_GetLayer(keep), -1);
    EXPECT_FALSE(ParticleSystem_Get(keep)->destroyAtRoomEnd);
}

} // namespace
