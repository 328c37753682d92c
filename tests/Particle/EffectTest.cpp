// The ready-made effects: how many particles each kind and size makes and
// where, the settings each gives its type (transcribed from the effects'
// table at half speed, so every scaled value is checked), the speed factor,
// the two systems and 35 types made on first use and again once gone.
#include "Particle/Effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "Particle/Particle_Main.h"
#include "Support/Random.h"
#include "Support/RunSwitches.h"
#include "EffectTestWorld.h"

namespace {

// Not 0, so it can be told from the explosion's dark puff, and its three bytes differ, so swapped
// colour channels would show.
constexpr uint32_t kColour = 0x3366CC;

// Adds access to single particles to the shared test world, which supplies the room in `m_room`
// and the particle count of a system.
class Effect : public CEffectWorld {
protected:
    // Checks neither the system nor the index. The callers assert the count first or loop up to
    // it, and they read the reference at once instead of holding it over another effect.
    const CParticle& ParticleOf(int32_t system, int32_t index)
    {
        return ParticleSystem_Get(system)->particles[index];
    }
};

// ===================================================== particle counts ===

struct SCountCase {
    int32_t kind;
    int32_t size;
    int32_t count;
};

// Sizes 0 and 2 are small and large, and others count as 1: firework size 7 makes 150 like size 1,
// and smoke size -3 makes 11. An explosion makes 21 at each size, the last of them the dark puff.
// The rain and snow counts hold for a room speed that leaves the factor at 1.
constexpr SCountCase kCountCases[] = {
    {EF_EXPLOSION, 0, 21}, {EF_EXPLOSION, 1, 21}, {EF_EXPLOSION, 2, 21},
    {EF_RING, 0, 1},       {EF_RING, 1, 1},       {EF_RING, 2, 1},
    {EF_ELLIPSE, 0, 1},    {EF_ELLIPSE, 1, 1},    {EF_ELLIPSE, 2, 1},
    {EF_FIREWORK, 0, 75},  {EF_FIREWORK, 1, 150}, {EF_FIREWORK, 2, 250}, {EF_FIREWORK, 7, 150},
    {EF_SMOKE, 0, 6},      {EF_SMOKE, 1, 11},     {EF_SMOKE, 2, 16},     {EF_SMOKE, -3, 11},
    {EF_SMOKEUP, 0, 6},    {EF_SMOKEUP, 1, 11},   {EF_SMOKEUP, 2, 16},
    {EF_STAR, 0, 1},       {EF_STAR, 1, 1},       {EF_STAR, 2, 1},
    {EF_SPARK, 0, 1},      {EF_SPARK, 1, 1},      {EF_SPARK, 2, 1},
    {EF_FLARE, 0, 1},      {EF_FLARE, 1, 1},      {EF_FLARE, 2, 1},
    {EF_CLOUD, 0, 1},      {EF_CLOUD, 1, 1},      {EF_CLOUD, 2, 1},
    {EF_RAIN, 0, 2},       {EF_RAIN, 1, 5},       {EF_RAIN, 2, 9},       {EF_RAIN, 7, 5},
    {EF_SNOW, 0, 1},       {EF_SNOW, 1, 3},       {EF_SNOW, 2, 7},       {EF_SNOW, 7, 3},
};

// Each call lands in its own system only, every particle in the given
// colour but the explosion's dark puff, which comes last.
TEST_F(Effect, EachKindAndSizeMakesItsParticlesInItsSystem)
{
    // Runs the whole table once for each of the two systems, since the flag has to steer the
    // particles and nothing else.
    for (bool below : {true, false}) {
        for (const SCountCase& c : kCountCases) {
            // Empties the particle tables, after which the effects must forget the systems and
            // types they had made. With both done each case starts as a first use, and the counts
            // do not add up from case to case.
            Particle_Reset();
            Effect_Reset();
            Effect_Create(below, c.kind, c.size, kColour, 100.0f, 80.0f);
            const int32_t system = Effect_GetSystem(below);
            // An ASSERT, because the loop below indexes up to this count.
            ASSERT_EQ(Count(system), c.count) << c.kind << " size " << c.size << " below " << below;
            EXPECT_EQ(Count(Effect_GetSystem(!below)), 0) << c.kind;
            for (int32_t i = 0; i < c.count; ++i) {
                // With 21 particles this is index 20. Relying on the place also fixes the order in
                // which the explosion makes its two types.
                const bool darkPuff = c.kind == EF_EXPLOSION && i == c.count - 1;
                EXPECT_EQ(ParticleOf(system, i).colour, darkPuff ? 0u : kColour) << c.kind << " particle " << i;
            }
            EXPECT_TRUE(ParticleSystem_Validate(system));
        }
    }
}

// Kinds outside 0-11 make no particles, but the systems (at their depths,
// drawn and updated automatically) and all 35 types come first.
TEST_F(Effect, UnknownKindsMakeOnlyTheSystemsAndTypes)
{
    // The first kind past the end, one below the start and one far outside.
    for (int32_t kind : {12, -1, 1000}) {
        Particle_Reset();
        Effect_Reset();
        Effect_Create(false, kind, 1, kColour, 0.0f, 0.0f);
        // Both systems exist after one call, although that call asked for the upper one only.
        ASSERT_EQ(ParticleSystem_Count(), 2) << kind;
        const CParticleSystem* below = ParticleSystem_Get(Effect_GetSystem(true));
        const CParticleSystem* above = ParticleSystem_Get(Effect_GetSystem(false));
        ASSERT_NE(below, nullptr);
        ASSERT_NE(above, nullptr);
        EXPECT_FLOAT_EQ(below->depth, 100000.0f);
        EXPECT_FLOAT_EQ(above->depth, -100000.0f);
        EXPECT_TRUE(below->automaticUpdate && below->automaticDraw && above->automaticUpdate && above->automaticDraw);
        EXPECT_EQ(below->particleCount + above->particleCount, 0);
        ASSERT_EQ(ParticleType_Count(), kEffectTypeCount);
        for (int32_t slot = 0; slot < kEffectTypeCount; ++slot) {
            // The type table was empty, so the types are created in slot order and their ids equal
            // the slots. This no longer holds once the game has types of its own, as a later test
            // shows.
            EXPECT_EQ(Effect_GetType(slot), slot);
            EXPECT_TRUE(ParticleType_Exists(slot));
        }
    }
}

TEST_F(Effect, NewerFormatSystemsTakeTheirOwnDepths)
{
    // Set before the first effect, because that call creates the systems whose depths are checked.
    Run_NewFormat = true;
    // The call is for the lower system, yet the upper one is made by it too and can be checked
    // below.
    Effect_Create(true, EF_RING, 1, kColour, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(ParticleSystem_Get(Effect_GetSystem(true))->depth, 50.0f);
    EXPECT_FLOAT_EQ(ParticleSystem_Get(Effect_GetSystem(false))->depth, -15000.0f);
    EXPECT_EQ(Count(Effect_GetSystem(true)), 1);
}

// ===================================================== type settings ===

// One effect type after its effect ran, all speeds halved and lives doubled
// (room speed 60 kept at 60 frames per second).
struct STypeCase {
    // `kind` and `size` choose the effect to run, `slot` the type to look at afterwards. They are
    // separate because an explosion uses two types per size and the firework sizes share one.
    int32_t kind, size, slot, shape;
    float sizeMin, sizeMax, sizeIncrease;
    float yscale;
    float speedMin, speedMax, speedIncrease;
    float directionMin, directionMax, directionWiggle;
    float gravity;
    float angleMin, angleMax;
    bool relative;
    float alphaStart, alphaMiddle, alphaEnd;
    // Lives are whole steps, so these are compared exactly and not as floats.
    int32_t lifeMin, lifeMax;
};

// Slot 0 as an example: its puffs have speed 2 and live 10 to 15 steps at full speed; at factor
// 0.5 the row shows speed 1 and lives of 20 to 30. The three firework rows name the same slot 13
// with different speeds, gravity and lives. Slots 12 and 14 have no row.
constexpr STypeCase kTypeCases[] = {
    // kind size slot shape | size min max incr | yscale | speed min max incr | direction min max wiggle |
    // gravity | angle min max relative | alpha | life
    {EF_EXPLOSION, 0, 0, 10, 0.1f, 0.1f, 0.025f, 1, 1, 1, -0.05f, 0, 360, 0, 0, 0, 360, false, 0.6f, 0.3f, 0, 20, 30},
    {EF_EXPLOSION, 0, 1, 10, 0.1f, 0.1f, 0.05f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 0.8f, 0.4f, 0, 30, 30},
    {EF_EXPLOSION, 1, 2, 10, 0.3f, 0.3f, 0.05f, 1, 2, 2, -0.09f, 0, 360, 0, 0, 0, 360, false, 0.6f, 0.3f, 0, 24, 34},
    {EF_EXPLOSION, 1, 3, 10, 0.3f, 0.3f, 0.1f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 0.8f, 0.4f, 0, 34, 34},
    {EF_EXPLOSION, 2, 4, 10, 0.4f, 0.4f, 0.1f, 1, 3.5f, 3.5f, -0.1f, 0, 360, 0, 0, 0, 360, false, 0.6f, 0.3f, 0, 30, 40},
    {EF_EXPLOSION, 2, 5, 10, 0.4f, 0.4f, 0.2f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 0.8f, 0.4f, 0, 40, 40},
    {EF_RING, 0, 6, 6, 0, 0, 0.075f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 1, 0.5f, 0, 20, 24},
    {EF_RING, 1, 7, 6, 0, 0, 0.125f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 1, 0.5f, 0, 26, 30},
    {EF_RING, 2, 8, 6, 0, 0, 0.2f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 1, 0.5f, 0, 36, 40},
    {EF_ELLIPSE, 0, 9, 6, 0, 0, 0.1f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 1, 0.5f, 0, 20, 24},
    {EF_ELLIPSE, 1, 10, 6, 0, 0, 0.175f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 1, 0.5f, 0, 26, 30},
    {EF_ELLIPSE, 2, 11, 6, 0, 0, 0.3f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 1, 0.5f, 0, 36, 40},
    {EF_FIREWORK, 0, 13, 8, 0.1f, 0.2f, 0, 1, 0.25f, 1.5f, 0, 0, 360, 0, 0.05f, 0, 0, false, 1, 0.7f, 0.4f, 30, 50},
    {EF_FIREWORK, 1, 13, 8, 0.1f, 0.2f, 0, 1, 0.25f, 3, 0, 0, 360, 0, 0.075f, 0, 0, false, 1, 0.7f, 0.4f, 40, 60},
    {EF_FIREWORK, 2, 13, 8, 0.1f, 0.2f, 0, 1, 0.25f, 4, 0, 0, 360, 0, 0.085f, 0, 0, false, 1, 0.7f, 0.4f, 60, 80},
    {EF_SMOKE, 0, 15, 10, 0.2f, 0.4f, -0.005f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0.4f, 0.2f, 0, 50, 50},
    {EF_SMOKE, 1, 16, 10, 0.4f, 0.7f, -0.005f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0.4f, 0.2f, 0, 60, 60},
    {EF_SMOKE, 2, 17, 10, 0.4f, 1.0f, -0.005f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0.4f, 0.2f, 0, 100, 100},
    {EF_SMOKEUP, 0, 18, 10, 0.2f, 0.4f, -0.005f, 1, 1.5f, 2, 0, 90, 90, 0, 0, 0, 0, false, 0.4f, 0.2f, 0, 50, 50},
    {EF_SMOKEUP, 1, 19, 10, 0.4f, 0.7f, -0.005f, 1, 2.5f, 3, 0, 90, 90, 0, 0, 0, 0, false, 0.4f, 0.2f, 0, 60, 60},
    {EF_SMOKEUP, 2, 20, 10, 0.4f, 1.0f, -0.005f, 1, 3, 3.5f, 0, 90, 90, 0, 0, 0, 0, false, 0.4f, 0.2f, 0, 100, 100},
    {EF_STAR, 0, 21, 4, 0.4f, 0.4f, -0.01f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 40, 40},
    {EF_STAR, 1, 22, 4, 0.75f, 0.75f, -0.015f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 50, 50},
    {EF_STAR, 2, 23, 4, 1.2f, 1.2f, -0.02f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 60, 60},
    {EF_SPARK, 0, 24, 9, 0.4f, 0.4f, -0.01f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 40, 40},
    {EF_SPARK, 1, 25, 9, 0.75f, 0.75f, -0.015f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 50, 50},
    {EF_SPARK, 2, 26, 9, 1.2f, 1.2f, -0.02f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 60, 60},
    {EF_FLARE, 0, 27, 8, 0.4f, 0.4f, -0.01f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 40, 40},
    {EF_FLARE, 1, 28, 8, 0.75f, 0.75f, -0.015f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 50, 50},
    {EF_FLARE, 2, 29, 8, 1.2f, 1.2f, -0.02f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 360, false, 1, 1, 1, 60, 60},
    {EF_CLOUD, 0, 30, 10, 2, 2, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0.3f, 0, 200, 200},
    {EF_CLOUD, 1, 31, 10, 4, 4, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0.3f, 0, 200, 200},
    {EF_CLOUD, 2, 32, 10, 8, 8, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0.3f, 0, 200, 200},
    // Lives from the room's height, 480: a fifth and a half, doubled.
    {EF_RAIN, 1, 33, 3, 0.2f, 0.3f, 0, 1, 3.5f, 3.5f, 0, 260, 260, 0, 0, 0, 0, true, 0.4f, 0.4f, 0.4f, 192, 192},
    {EF_SNOW, 1, 34, 13, 0.1f, 0.25f, 0, 1, 1.25f, 1.5f, 0, 240, 300, 20, 0, 0, 360, false, 0.6f, 0.6f, 0.6f, 480,
     480},
};

TEST_F(Effect, EachTypeTakesTheTablesSettingsScaledByTheGameSpeed)
{
    // A room speed of 60 that is really reached gives 30 / 60 = 0.5. The expected speeds and lives
    // in the table rest on this factor, so it is asserted before the loop.
    m_room.speed = 60;
    Run_Fps = 60;
    ASSERT_DOUBLE_EQ(Effect_SpeedFactor(), 0.5);
    for (const STypeCase& c : kTypeCases) {
        // The check has to follow its own effect directly: the next firework size writes new
        // settings into the same slot 13, for instance gravity 0.075 over 0.05.
        Effect_Create(true, c.kind, c.size, kColour, 0.0f, 0.0f);
        const CParticleType* t = ParticleType_Get(Effect_GetType(c.slot));
        ASSERT_NE(t, nullptr) << c.slot;
        // Names the row in each failure below, since the checks themselves do not say which one
        // they belong to.
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size << " slot " << c.slot);
        EXPECT_EQ(t->sprite, -1);
        EXPECT_EQ(t->shape, c.shape);
        EXPECT_FLOAT_EQ(t->sizeMin, c.sizeMin);
        EXPECT_FLOAT_EQ(t->sizeMax, c.sizeMax);
        EXPECT_FLOAT_EQ(t->sizeIncrease, c.sizeIncrease);
        // Not a column of the table because it is the same for each row, like the sprite, the x
        // scale and the gravity direction.
        EXPECT_FLOAT_EQ(t->sizeWiggle, 0.0f);
        EXPECT_FLOAT_EQ(t->xscale, 1.0f);
        EXPECT_FLOAT_EQ(t->yscale, c.yscale);
        EXPECT_FLOAT_EQ(t->speedMin, c.speedMin);
        EXPECT_FLOAT_EQ(t->speedMax, c.speedMax);
        EXPECT_FLOAT_EQ(t->speedIncrease, c.speedIncrease);
        EXPECT_FLOAT_EQ(t->directionMin, c.directionMin);
        EXPECT_FLOAT_EQ(t->directionMax, c.directionMax);
        EXPECT_FLOAT_EQ(t->directionWiggle, c.directionWiggle);
        // Float comparison with a small tolerance, because the expected literals and the scaled
        // values may differ in the last bits.
        EXPECT_FLOAT_EQ(t->gravityAmount, c.gravity);
        // Holds for the types without gravity as well; there the amount alone is 0.
        EXPECT_FLOAT_EQ(t->gravityDirection, 270.0f);
        EXPECT_FLOAT_EQ(t->angleMin, c.angleMin);
        EXPECT_FLOAT_EQ(t->angleMax, c.angleMax);
        EXPECT_EQ(t->angleRelative, c.relative);
        EXPECT_FLOAT_EQ(t->alphaStart, c.alphaStart);
        EXPECT_FLOAT_EQ(t->alphaMiddle, c.alphaMiddle);
        EXPECT_FLOAT_EQ(t->alphaEnd, c.alphaEnd);
        EXPECT_EQ(t->lifeMin, c.lifeMin);
        EXPECT_EQ(t->lifeMax, c.lifeMax);
    }
}

// ======================================================= speed factor ===

struct SSpeedCase {
    bool newFormat;
    // Used in the older format; the newer one takes the timing source's rate instead.
    int32_t roomSpeed;
    double frameRate; // the timing source's, newer format
    // The measured frames per second, which replace the game speed when the game falls clearly
    // behind.
    int32_t fps;
    double f;
};

// The last row has a rate of 30.5, which truncates to 30 and is below 31, so the factor is 1; the
// room's 90 would have given 30 / 90. In the row before, 59.9 becomes 59 and 59 / 59 is under 1.2,
// so the factor is 30 / 59. For 51 frames 60 / 51 is about 1.18, still keeping up, while 50 frames
// reach 1.2 exactly and count as behind.
constexpr SSpeedCase kSpeedCases[] = {
    {false, 60, 0, 60, 0.5},            // keeping up: 30 / speed
    {false, 60, 0, 45, 30.0 / 45.0},    // 60 / 45 >= 1.2: 30 / fps
    {false, 60, 0, 51, 0.5},            // 60 / 51 < 1.2
    {false, 60, 0, 50, 0.6},            // 60 / 50 = 1.2
    {false, 30, 0, 60, 1.0},            // speed below 31
    {false, 60, 0, 30, 1.0},            // fps below 31
    {false, 31, 0, 31, 30.0 / 31.0},    // both just at 31
    {true, 30, 59.9, 59, 30.0 / 59.0},  // the frame rate truncated, not the room's speed
    {true, 90, 30.5, 90, 1.0},
};

TEST_F(Effect, SpeedFactorFollowsTheGameSpeedAndTheMeasuredRate)
{
    for (const SSpeedCase& c : kSpeedCases) {
        Run_NewFormat = c.newFormat;
        m_room.speed = c.roomSpeed;
        // The rows of the older format pass 0, which must have no influence there.
        Run_GameTimingSource.SetFrameRate(c.frameRate);
        Run_Fps = c.fps;
        EXPECT_DOUBLE_EQ(Effect_SpeedFactor(), c.f) << c.roomSpeed << " " << c.frameRate << " " << c.fps;
    }
    // Puts the rate and the format back, then looks at the case without a room: there is no speed
    // to go by, and the factor is 1.
    Run_GameTimingSource.SetFrameRate(0);
    Run_CurrentRoom = nullptr;
    Run_NewFormat = false;
    EXPECT_DOUBLE_EQ(Effect_SpeedFactor(), 1.0);
}

// At 45 frames per second of 60 a small explosion's puffs move at 2 x 30 /
// 45 and live round(15)..round(22.5): the tie goes to the even 22.
TEST_F(Effect, ScaledLivesRoundHalfToEven)
{
    // 60 / 45 is above 1.2, so the factor is 30 / 45 and lives are multiplied by 1.5: 10 gives 15
    // and 15 gives 22.5. Rounding halves up would give 23.
    m_room.speed = 60;
    Run_Fps = 45;
    Effect_Create(false, EF_EXPLOSION, 0, kColour, 0.0f, 0.0f);
    const CParticleType* a = ParticleType_Get(Effect_GetType(0));
    const CParticleType* b = ParticleType_Get(Effect_GetType(1));
    // Worked out in double and narrowed at the end.
    EXPECT_FLOAT_EQ(a->speedMin, float(2.0 * 30.0 / 45.0));
    EXPECT_EQ(a->lifeMin, 15);
    EXPECT_EQ(a->lifeMax, 22);
    // The dark puff's life of 15 lands on the same tie.
    EXPECT_EQ(b->lifeMin, 22);
}

// ====================================================== placements ===

// Rain and snow ignore the point and start just above the room, over its
// width and a fifth more (snow shifted 60 left); the x draw comes first.
TEST_F(Effect, RainAndSnowFallOverTheRoom)
{
    m_room.width = 300;
    m_room.height = 200;
    struct SCase {
        int32_t kind;
        // How far the start is moved to the left.
        double shift;
        int32_t life;
    };
    // The lives follow from the room height of 200 at factor 1: a fifth is 40 for rain and a half
    // is 100 for snow.
    for (const SCase& c : {SCase{EF_RAIN, 0.0, 40}, SCase{EF_SNOW, 60.0, 100}}) {
        Particle_Reset();
        Effect_Reset();
        // The same seed is set twice: first the test makes the two draws itself, then the effect
        // repeats them. This works only while the effect makes no other draw before its first
        // particle's x and y.
        Random_SetSeed(11);
        // The width and a fifth more is 360, so x lies between 0 and 360 less the shift; y lies
        // from -30 up to -10.
        const double firstX = 300.0 * 1.2 * Random_NextReal(1.0) - c.shift;
        const double firstY = Random_NextReal(20.0) - 30.0;
        Random_SetSeed(11);
        // The point is far outside the room, so a particle placed by it would miss the ranges
        // checked below.
        Effect_Create(false, c.kind, 2, kColour, 5000.0f, 5000.0f);
        const int32_t system = Effect_GetSystem(false);
        ASSERT_GT(Count(system), 0);
        // Compared exactly: the draw and the formula are the same, narrowed to float at the end.
        EXPECT_EQ(ParticleOf(system, 0).x, float(firstX)) << c.kind;
        EXPECT_EQ(ParticleOf(system, 0).y, float(firstY)) << c.kind;
        for (int32_t i = 0; i < Count(system); ++i) {
            const CParticle& p = ParticleOf(system, i);
            EXPECT_GE(p.x, -c.shift);
            EXPECT_LT(p.x, 360.0 - c.shift);
            EXPECT_GE(p.y, -30.0f);
            EXPECT_LT(p.y, -10.0f);
            EXPECT_EQ(p.lifetime, c.life);
        }
    }
}

// Smoke puffs start in the square of half side h around the point, x first.
TEST_F(Effect, SmokeScattersAroundThePoint)
{
    Random_SetSeed(5);
    // Drawn after dx on purpose. With the two draws swapped the first puff would land elsewhere,
    // though still inside the square.
    const uint32_t dx = Random_NextIntBelow(60);
    const uint32_t dy = Random_NextIntBelow(60);
    Random_SetSeed(5);
    // For size 2 the half side is 30, so a draw from 0 to 59 is added to the point less 30: x
    // starts at 100 - 30 = 70 and y at 200 - 30 = 170.
    Effect_Create(true, EF_SMOKE, 2, kColour, 100.0f, 200.0f);
    const int32_t system = Effect_GetSystem(true);
    EXPECT_EQ(ParticleOf(system, 0).x, 70.0f + float(dx));
    EXPECT_EQ(ParticleOf(system, 0).y, 170.0f + float(dy));
    for (int32_t i = 0; i < Count(system); ++i) {
        EXPECT_GE(ParticleOf(system, i).x, 70.0f);
        // The upper edge is never reached: the largest draw is 59, which gives 129.
        EXPECT_LT(ParticleOf(system, i).x, 130.0f);
        EXPECT_GE(ParticleOf(system, i).y, 170.0f);
        EXPECT_LT(ParticleOf(system, i).y, 230.0f);
    }
}

// ============================================== systems and types again ===

// Once the type table was emptied the next effect makes all 35 types again,
// in fresh slots around the game's own type.
TEST_F(Effect, TypesAreMadeAgainAfterAllTypesWereDestroyed)
{
    Effect_Create(true, EF_RING, 1, kColour, 0.0f, 0.0f);
    ParticleType_DestroyAll();
    // A destroyed type reads as -1 instead of its old id, which by now could belong to a type of
    // the game.
    EXPECT_EQ(Effect_GetType(0), -1);
    // Takes id 0, the one the first effect type had before, so ids and slots can no longer be
    // equal.
    const int32_t own = ParticleType_Create();
    ASSERT_EQ(own, 0);
    Effect_Create(true, EF_STAR, 1, kColour, 0.0f, 0.0f);
    ASSERT_EQ(ParticleType_Count(), kEffectTypeCount + 1);
    // A set drops duplicates, so its size of 35 proves that no two slots share a type.
    std::set<int32_t> slots;
    for (int32_t slot = 0; slot < kEffectTypeCount; ++slot) {
        EXPECT_TRUE(ParticleType_Exists(Effect_GetType(slot)));
        slots.insert(Effect_GetType(slot));
    }
    EXPECT_EQ(slots.size(), size_t(kEffectTypeCount));
    EXPECT_EQ(slots.count(own), 0u);
    // Still the shape of a new type; an effect writing to its old id 0 would have changed it.
    EXPECT_EQ(ParticleType_Get(own)->shape, 0);
    // Index 1, because the ring from the first call is still in the system at index 0. Slot 22 is
    // the star of size 1.
    EXPECT_EQ(ParticleSystem_Get(Effect_GetSystem(true))->particles[1].type, Effect_GetType(22));
}

// A system the game destroyed is made again; the other one is kept.
TEST_F(Effect, SystemsAreMadeAgainOnceDestroyed)
{
    Effect_Create(true, EF_RING, 1, kColour, 0.0f, 0.0f);
    // Remembered before the other system is destroyed, to show below that this one is the same and
    // not a new one.
    const int32_t above = Effect_GetSystem(false);
    ParticleSystem_Destroy(Effect_GetSystem(true));
    Effect_Create(true, EF_FLARE, 1, kColour, 0.0f, 0.0f);
    EXPECT_EQ(Effect_GetSystem(false), above);
    ASSERT_TRUE(ParticleSystem_Exists(Effect_GetSystem(true)));
    EXPECT_FLOAT_EQ(ParticleSystem_Get(Effect_GetSystem(true))->depth, 100000.0f);
    // The ring went with the old system, so the flare is alone in the new one.
    EXPECT_EQ(Count(Effect_GetSystem(true)), 1);
}

// Clearing empties only the effect systems; before any effect it is a no-op.
TEST_F(Effect, ClearEmptiesOnlyTheEffectSystems)
{
    // Nothing has been created yet, so the call must cope without systems.
    Effect_Clear();
    const int32_t own = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    // Three particles in a system of the game's own, which must outlast the clearing.
    ParticleSystem_CreateParticles(own, type, 3, 0.0f, 0.0f);
    // Fills both effect systems, 75 particles below and 6 above, so that the zeros after clearing
    // mean something.
    Effect_Create(true, EF_FIREWORK, 0, kColour, 0.0f, 0.0f);
    Effect_Create(false, EF_SMOKE, 0, kColour, 0.0f, 0.0f);
    Effect_Clear();
    EXPECT_EQ(Count(Effect_GetSystem(true)), 0);
    EXPECT_EQ(Count(Effect_GetSystem(false)), 0);
    EXPECT_EQ(Count(own), 3);
    // The system is emptied and not destroyed, so its id stays valid for the next effect.
    EXPECT_TRUE(ParticleSystem_Exists(Effect_GetSystem(true)));
}

}  // namespace
