// The score, lives, health, caption, particle and window actions called
// through the built-in table without a running game: their conditions,
// the captions they replace, the action particle system and its slots,
// the full-screen request, and the reports of missing resources.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Function/Function_Action.h"
#include "Function/Function_ActionDraw.h"
#include "Graphics/Graphics_Window.h"
#include "Particle/Particle_Main.h"
#include "Run/Run_Command.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Burst and stream write this report when their slot has no emitter. The tests search for it as a
// substring, so text around it in the log does not matter.
constexpr const char* kNoEmitter = "The particle emitter must first be created.";

// The fixture needs no running game: it restores nothing by hand and leans on its two scope
// members. They are constructed before SetUp runs, so the table scope is in place when the actions
// are registered, and they are destroyed in reverse order, the table scope before the error guard.
class ActionDraw : public testing::Test {
protected:
    void SetUp() override
    {
        // Reports must be written to the log, not shown in a dialog, because the tests read them
        // back through Logged().
        Runner_ShowErrors = false;
        InitActionFunctions();
    }

    // A result that is not a number becomes -99, a value no case expects, so a wrong kind fails
    // the comparison instead of passing as 0.
    static double Real(const char* name, std::initializer_list<double> args)
    {
        const ScriptValue result = Builtin_Call(name, Builtin_Reals(args));
        return result.Kind() == KIND_NUMBER ? result.real : -99.0;
    }

    // For actions called for their effect; the result is dropped.
    static void Run(const char* name, std::initializer_list<double> args)
    {
        Builtin_Call(name, Builtin_Reals(args));
    }

    // What the error console received since `from`.
    std::string LoggedSince(size_t from) const { return m_errors.Logged().substr(from); }

    // Also the source of the logged text. LoggedSince cuts it at a size taken earlier, so a test
    // sees just what was added after that point.
    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

// ============================================================ conditions

TEST_F(ActionDraw, ConditionsCompareTheGameWideValues)
{
    // The game's value stands on the left of the comparison: with score 5, (6, 1) asks 5 < 6 and
    // gives 1, while (4, 2) asks 5 > 4 and gives 1. The fractional health shows that nothing is
    // rounded, since 2.4 and 2.6 both differ from 2.5.
    Run_Score = 5;
    Run_Lives = 2;
    Run_Health = 2.5;
    const struct {
        const char* name;
        double value;
        // 1 is less than and 2 is greater than. The other values used here, 0, 7 and -1, test for
        // equality: (4, 7) on score 5 gives 0, and (2, -1) on 2 lives gives 1.
        double operation;
        double expected;
    } cases[] = {
        {"action_if_score", 5, 0, 1},   {"action_if_score", 6, 1, 1},   {"action_if_score", 5, 1, 0},
        {"action_if_score", 4, 2, 1},   {"action_if_score", 5, 2, 0},   {"action_if_score", 4, 7, 0},
        {"action_if_life", 2, 0, 1},    {"action_if_life", 3, 1, 1},    {"action_if_life", 1, 2, 1},
        {"action_if_life", 2, -1, 1},   {"action_if_health", 2.5, 0, 1}, {"action_if_health", 2.4, 2, 1},
        {"action_if_health", 2.6, 1, 1}, {"action_if_health", 2.6, 0, 0}, {"action_if_health", 2.5, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real(c.name, {c.value, c.operation}), c.expected) << c.name << "(" << c.value << ", " << c.operation
                                                                     << ")";
}

// ============================================================ captions

TEST_F(ActionDraw, SetCaptionReplacesAndReleasesTheCaptionsAndRaisesTheChange)
{
    // The count starts at 2, one reference for Run_CaptionScore and one for the test. When the
    // action drops the first, the object is still alive and its count can be read. The 3 is the
    // length of "old".
    auto* held = new RefCountedString{String_Duplicate("old"), 2, 3};
    Run_CaptionScore = held;
    // Both flags start false, so finding them true afterwards proves that the action raised them.
    Run_ShowScore = false;
    Run_ShowScoreAssigned = false;
    // Three pairs of a show flag and a text, for score, lives and health in that order. For i = 1
    // the flag goes to args[2] as 0 and the text to args[3], so lives is the one switched off.
    std::vector<ScriptValue> args(6);
    const char* texts[] = {"Points: ", "Ships: ", "Shield: "};
    for (int32_t i = 0; i < 3; ++i) {
        args[size_t(2 * i)] = ScriptValue::FromReal(i == 1 ? 0.0 : 1.0);
        ScriptValue_SetString(&args[size_t(2 * i + 1)], texts[i]);
    }
    Builtin_Call("action_set_caption", args);
    EXPECT_EQ(held->refCount, 1) << "the old caption was released once";
    // Gives up the test's own reference; held must not be read after this.
    RefCountedString::Release(held);
    EXPECT_TRUE(Run_ShowScore);
    EXPECT_FALSE(Run_ShowLives);
    EXPECT_TRUE(Run_ShowHealth);
    EXPECT_TRUE(Run_ShowScoreAssigned);
    ASSERT_NE(Run_CaptionScore, nullptr);
    // The lives caption is replaced even though its show flag was passed as 0.
    ASSERT_NE(Run_CaptionLives, nullptr);
    ASSERT_NE(Run_CaptionHealth, nullptr);
    EXPECT_STREQ(Run_CaptionScore->text, "Points: ");
    EXPECT_STREQ(Run_CaptionLives->text, "Ships: ");
    EXPECT_STREQ(Run_CaptionHealth->text, "Shield: ");
    EXPECT_EQ(Run_CaptionHealth->length, 8);
    for (ScriptValue& arg : args) ScriptValue_Free(&arg);
}

// ============================================================ particles

TEST_F(ActionDraw, ATypeActionBeforeAnySystemMakesTheSystemAndTheSlotsType)
{
    // The arguments are slot, shortest life and longest life. No system exists yet, so this call
    // has to make it as well as the type for slot 3.
    Run("action_parttype_life", {3, 10, 20});
    ASSERT_TRUE(ParticleSystem_Exists(ActionParticleSystem));
    const CParticleType* type = ParticleType_Get(ActionParticleTypes[3]);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->lifeMin, 10);
    EXPECT_EQ(type->lifeMax, 20);
    // Making one slot's type must not fill its neighbours, and it makes no emitter, not even in
    // slot 3.
    for (int32_t slot = 0; slot < kActionParticleSlots; ++slot) {
        if (slot != 3) {
            EXPECT_EQ(ActionParticleTypes[slot], -1) << slot;
        }
        EXPECT_EQ(ActionParticleEmitters[slot], -1) << slot;
    }
    const int32_t system = ActionParticleSystem, made = ActionParticleTypes[3];
    // Acts on the same slot again. The pointer fetched earlier is still good for reading because
    // the slot keeps its type, which the index check below confirms.
    Run("action_parttype_gravity", {3, 0.5, 270});
    EXPECT_EQ(ActionParticleSystem, system);
    EXPECT_EQ(ActionParticleTypes[3], made) << "an assigned slot keeps its type";
    EXPECT_EQ(type->gravityAmount, 0.5f);
    EXPECT_EQ(type->gravityDirection, 270.0f);
}

TEST_F(ActionDraw, TheTypeActionsSetWhatTheirFormsName)
{
    // Slot, shape, smallest size, largest size and two colours. The colours differ from those
    // given to slot 0 below, so the later checks prove that the second call replaced them.
    Run("action_parttype_create_old", {0, PT_SHAPE_STAR, 0.5, 1.5, 0x0000FF, 0xFF0000});
    Run("action_parttype_create", {1, PT_SHAPE_RING, 7, 0.25, 0.75, 0.01});
    // The second argument chooses between a random mix (0) and a fade from the first colour to the
    // second (1). The two spellings of the action are called with one choice each.
    Run("action_parttype_color", {2, 0, 0x00FF00, 0x0000FF, 1, 0});
    Run("action_parttype_colour", {0, 1, 0x00FF00, 0x0000FF, 0.5, 0.25});
    // Slot, speed range 2 to 4, direction range 10 to 80, then friction. Friction is stored with
    // its sign turned, so 0.5 becomes a speed increase of -0.5.
    Run("action_parttype_speed", {1, 2, 4, 10, 80, 0.5});
    // The types are looked up after the last action, so no creation comes between fetching a
    // pointer and reading through it.
    const CParticleType* t0 = ParticleType_Get(ActionParticleTypes[0]);
    const CParticleType* t1 = ParticleType_Get(ActionParticleTypes[1]);
    const CParticleType* t2 = ParticleType_Get(ActionParticleTypes[2]);
    ASSERT_TRUE(t0 != nullptr && t1 != nullptr && t2 != nullptr);
    EXPECT_EQ(t0->shape, PT_SHAPE_STAR);
    EXPECT_EQ(t0->sizeMin, 0.5f);
    EXPECT_EQ(t0->sizeMax, 1.5f);
    EXPECT_EQ(t0->sizeIncrease, 0.0f);
    EXPECT_EQ(t0->colourMode, PT_COLOUR_TWO) << "changing: a fade";
    EXPECT_EQ(t0->colour[0], 0x00FF00u);
    EXPECT_EQ(t0->colour[1], 0x0000FFu);
    EXPECT_EQ(t0->alphaStart, 0.5f);
    EXPECT_EQ(t0->alphaEnd, 0.25f);
    // The sprite index is stored as given; the test makes no sprite 7.
    EXPECT_EQ(t1->sprite, 7);
    EXPECT_TRUE(t1->animate);
    EXPECT_FALSE(t1->stretch);
    EXPECT_FALSE(t1->random);
    EXPECT_EQ(t1->sizeIncrease, 0.01f);
    EXPECT_EQ(t1->speedMin, 2.0f);
    EXPECT_EQ(t1->speedMax, 4.0f);
    EXPECT_EQ(t1->speedIncrease, -0.5f) << "friction slows";
    EXPECT_EQ(t1->directionMin, 10.0f);
    EXPECT_EQ(t1->directionMax, 80.0f);
    EXPECT_EQ(t1->directionIncrease, 0.0f);
    EXPECT_EQ(t2->colourMode, PT_COLOUR_MIX) << "not changing: a random mix";
}

TEST_F(ActionDraw, SecondaryParticlesTakeTheTypesOfTheirSlotsOrNone)
{
    // Slot 1 gets its type first, so the next call has one assigned slot and one unassigned slot
    // to resolve.
    Run("action_parttype_life", {1, 5, 5});
    // Slot 0, then slot 1 with 2 particles per step, then slot 5 with 3 at death. Slot 0 has no
    // type yet and receives one from this call.
    Run("action_parttype_secondary", {0, 1, 2, 5, 3});
    const CParticleType* type = ParticleType_Get(ActionParticleTypes[0]);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->stepType, ActionParticleTypes[1]);
    EXPECT_EQ(type->stepNumber, 2);
    EXPECT_EQ(type->deathType, -1) << "slot 5 is unassigned";
    // The number is stored even though there is no type to go with it.
    EXPECT_EQ(type->deathNumber, 3);
    EXPECT_EQ(ActionParticleTypes[5], -1) << "naming a slot as secondary does not make its type";
}

TEST_F(ActionDraw, BurstAndStreamRefuseAnEmitterSlotNeverCreated)
{
    // Gives slot 0 a type and makes the system, so the emitter in slot 2 is the one thing the
    // calls below lack.
    Run("action_parttype_life", {0, 10, 10});
    for (const char* name : {"action_partemit_burst", "action_partemit_stream"}) {
        // Taken anew for each action, so the report from burst cannot satisfy the check on stream.
        const size_t before = m_errors.Logged().size();
        Run(name, {2, 0, 5});
        EXPECT_NE(LoggedSince(before).find(kNoEmitter), std::string::npos) << name;
    }
    EXPECT_EQ(ParticleSystem_CountParticles(ActionParticleSystem), 0);
}

TEST_F(ActionDraw, EmittersBurstStreamAndADestroyedSlotGetsANewEmitter)
{
    Run("action_parttype_life", {0, 10, 10});
    // The region is given as x from 10 to 20, then y from 30 to 40, which the position checks at
    // the end rely on.
    Run("action_partemit_create", {1, PS_SHAPE_RECTANGLE, 10, 20, 30, 40});
    const int32_t system = ActionParticleSystem, first = ActionParticleEmitters[1];
    ASSERT_TRUE(ParticleEmitter_Exists(system, first));
    Run("action_partemit_burst", {1, 0, 5});
    EXPECT_EQ(ParticleSystem_CountParticles(system), 5);
    // Clearing removes the particles but keeps the emitter and the type, which the stream call
    // then uses.
    Run("action_partsyst_clear", {});
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
    Run("action_partemit_stream", {1, 0, 3});
    // The system's array is indexed by the emitter's own index, not by the action slot.
    EXPECT_EQ(ParticleSystem_Get(system)->emitters[first].streamNumber, 3);
    EXPECT_EQ(ParticleSystem_Get(system)->emitters[first].streamType, ActionParticleTypes[0]);

    // The destroyed index goes to the next emitter made, here slot 2's; the
    // slot that lost its emitter must not share it.
    Run("action_partemit_destroy", {1});
    EXPECT_FALSE(ParticleEmitter_Exists(system, first));
    EXPECT_EQ(ActionParticleEmitters[1], -1);
    size_t before = m_errors.Logged().size();
    Run("action_partemit_burst", {1, 0, 5});
    EXPECT_NE(LoggedSince(before).find(kNoEmitter), std::string::npos);
    // This region lies far from slot 1's. If slot 1 still held the reused index, its next burst
    // would land around 500 and fail the position checks.
    Run("action_partemit_create", {2, PS_SHAPE_RECTANGLE, 500, 510, 500, 510});
    EXPECT_EQ(ActionParticleEmitters[2], first);
    Run("action_partemit_create", {1, PS_SHAPE_RECTANGLE, 10, 20, 30, 40});
    ASSERT_TRUE(ParticleEmitter_Exists(system, ActionParticleEmitters[1]));
    EXPECT_NE(ActionParticleEmitters[1], ActionParticleEmitters[2]);
    Run("action_partsyst_clear", {});
    Run("action_partemit_burst", {1, 0, 4});
    const CParticleSystem* ps = ParticleSystem_Get(system);
    // Must stop the test on failure, since the loop below takes its bound from this count.
    ASSERT_EQ(ps->particleCount, 4);
    for (int32_t i = 0; i < ps->particleCount; ++i) {
        EXPECT_TRUE(ps->particles[i].x >= 10 && ps->particles[i].x <= 20) << ps->particles[i].x;
        EXPECT_TRUE(ps->particles[i].y >= 30 && ps->particles[i].y <= 40) << ps->particles[i].y;
    }
    before = m_errors.Logged().size();
    Run("action_partemit_destroy", {9});
    EXPECT_EQ(LoggedSince(before), "") << "an unassigned slot is destroyed silently";
}

TEST_F(ActionDraw, CreatingTheSystemAgainForgetsTheSlotsButKeepsTheTypes)
{
    Run("action_parttype_life", {4, 10, 10});
    Run("action_partemit_create", {4, PS_SHAPE_ELLIPSE, 0, 10, 0, 10});
    const int32_t system = ActionParticleSystem, type = ActionParticleTypes[4];
    // Leaves three particles in the system, so the count of 0 after it is created again means
    // something.
    Run("action_partemit_burst", {4, 4, 3});
    Run("action_partsyst_create", {-250});
    EXPECT_EQ(ActionParticleSystem, system);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, -250.0f);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
    EXPECT_EQ(ActionParticleTypes[4], -1);
    EXPECT_EQ(ActionParticleEmitters[4], -1);
    // The slot forgets the index, but the type itself lives on outside the system.
    EXPECT_TRUE(ParticleType_Exists(type));

    Run("action_partsyst_destroy", {});
    EXPECT_FALSE(ParticleSystem_Exists(system));
    EXPECT_EQ(ActionParticleSystem, -1);
    // Repeated with no system left: both calls must pass without making one.
    Run("action_partsyst_destroy", {});
    Run("action_partsyst_clear", {});
    EXPECT_EQ(ActionParticleSystem, -1) << "destroy and clear make no system";
}

TEST_F(ActionDraw, SlotsOutsideTheSixteenNameNoSlotAndChangeNothing)
{
    // Compared with a starting count rather than with 0, because types can outlive the system that
    // was in use when they were made.
    const int32_t types = ParticleType_Count();
    const size_t before = m_errors.Logged().size();
    // The values just below and just above the range 0 to 15, and one far beyond it.
    for (double slot : {-1.0, 16.0, 1e9}) {
        Run("action_parttype_create_old", {slot, 0, 1, 1, 0, 0});
        Run("action_parttype_create", {slot, 0, -1, 1, 1, 0});
        Run("action_parttype_color", {slot, 1, 0, 0, 1, 1});
        Run("action_parttype_life", {slot, 1, 1});
        Run("action_parttype_speed", {slot, 1, 1, 0, 0, 0});
        Run("action_parttype_gravity", {slot, 1, 1});
        Run("action_parttype_secondary", {slot, 0, 1, 0, 1});
        Run("action_partemit_create", {slot, 0, 0, 1, 0, 1});
        Run("action_partemit_destroy", {slot});
        Run("action_partemit_burst", {slot, 0, 1});
        Run("action_partemit_stream", {slot, 0, 1});
    }
    EXPECT_EQ(ActionParticleSystem, -1);
    EXPECT_EQ(ParticleType_Count(), types);
    Run("action_parttype_life", {0, 1, 1});
    const int32_t made = ActionParticleTypes[0];
    // Slot 16 is refused before anything is stored, so the step number stays 0 although 1 was
    // given.
    Run("action_parttype_secondary", {0, 16, 1, 0, 1});
    // Slot 0 has no emitter, yet nothing may be reported: the bad type slot ends the call before
    // the missing emitter is noticed.
    Run("action_partemit_burst", {0, -1, 1});
    EXPECT_EQ(ParticleType_Get(made)->stepNumber, 0) << "a bad secondary slot leaves the type alone";
    EXPECT_EQ(LoggedSince(before), "");
}

// ============================================================ the window

TEST_F(ActionDraw, FullScreenChoicesSetOrToggleTheRequest)
{
    // The steps build on one another from here. 0, 5 and -3 toggle, 1 always clears and 2 always
    // sets, so the second 2 leaves the flag true and the 5 after it turns it off.
    Window_FullscreenFlag = false;
    const struct {
        double choice;
        bool after;
    } steps[] = {{0, true}, {0, false}, {2, true}, {2, true}, {5, false}, {1, false}, {-3, true}, {1, false}};
    for (const auto& step : steps) {
        Run("action_fullscreen", {step.choice});
        EXPECT_EQ(Window_GetFullscreen(), step.after) << "choice " << step.choice;
    }
    // The direct-call variant follows the same rules: 2 sets, then 0 toggles back to false.
    Fast_ActionFullscreen(2);
    EXPECT_TRUE(Window_GetFullscreen());
    Fast_ActionFullscreen(0);
    EXPECT_FALSE(Window_GetFullscreen());
}

// ============================================================ reports

TEST_F(ActionDraw, MissingResourcesAreReportedOrSkippedAsTheActionSays)
{
    const struct {
        const char* name;
        // The lists sit in the braces that initialise cases, so their backing arrays live as long
        // as cases does.
        std::initializer_list<double> args;
        const char* report;  // null: none
    } cases[] = {
        {"action_draw_sprite", {99, 0, 0, 0}, "Trying to draw a non-existing sprite."},
        {"action_draw_sprite", {-1, 0, 0, -1}, "Trying to draw a non-existing sprite."},
        {"action_draw_background", {99, 0, 0, 1}, "Trying to draw a non-existing background."},
        {"action_draw_life_images", {0, 0, 99}, nullptr},
    };
    // With lives to draw, the life images action has a reason to look for sprite 99, and its
    // silence shows that the missing sprite is skipped.
    Run_Lives = 3;
    for (const auto& c : cases) {
        const size_t before = m_errors.Logged().size();
        Run(c.name, c.args);
        if (c.report != nullptr)
            EXPECT_NE(LoggedSince(before).find(c.report), std::string::npos) << c.name;
        else
            EXPECT_EQ(LoggedSince(before), "") << c.name;
    }
    // The reports must not end the game.
    EXPECT_FALSE(Error_Quitting);
}

}  // namespace
