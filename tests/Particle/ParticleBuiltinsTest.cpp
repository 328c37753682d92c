// The particle built-ins: the registration (61 names with the older data
// format, 64 with the newer) and its place among the start-up groups, each
// argument reaching its field, the edges of the built-in table, and bad
// indices, wrong argument kinds and short calls that change nothing.
#include "Function/Function_Particle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "EffectTestWorld.h"
#include "Function/Function_3D.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Misc.h"
#include "Particle/Effect.h"
#include "Particle/Particle_Main.h"
#include "Platform/Console.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"

namespace {

// ======================================================== registration ===

struct SRow {
    const char* name;
    // The count given at registration, compared with the table entry's own. The call tests rely on
    // it as well: part_type_size is registered with 5, so a call with 2 arguments is refused.
    int32_t argumentCount;
    // True for the three layer names, which are registered only when Run_NewFormat is on. They sit
    // in the middle of the list, so the older table closes up around them: part_particles_create
    // follows part_system_drawit directly there.
    bool newerOnly;
};

// The group's names in order, as the particle module registers them.
const SRow kRows[] = {
    {"part_type_create", 0, false},
    {"part_type_destroy", 1, false},
    {"part_type_exists", 1, false},
    {"part_type_clear", 1, false},
    {"part_type_shape", 2, false},
    {"part_type_sprite", 5, false},
    {"part_type_size", 5, false},
    {"part_type_scale", 3, false},
    {"part_type_life", 3, false},
    {"part_type_step", 3, false},
    {"part_type_death", 3, false},
    {"part_type_speed", 5, false},
    {"part_type_direction", 5, false},
    {"part_type_orientation", 6, false},
    {"part_type_gravity", 3, false},
    {"part_type_color_mix", 3, false},
    {"part_type_colour_mix", 3, false},
    {"part_type_color_rgb", 7, false},
    {"part_type_colour_rgb", 7, false},
    {"part_type_color_hsv", 7, false},
    {"part_type_colour_hsv", 7, false},
    {"part_type_color1", 2, false},
    {"part_type_colour1", 2, false},
    {"part_type_color2", 3, false},
    {"part_type_colour2", 3, false},
    {"part_type_color3", 4, false},
    {"part_type_color", 4, false},
    {"part_type_colour3", 4, false},
    {"part_type_colour", 4, false},
    {"part_type_alpha1", 2, false},
    {"part_type_alpha2", 3, false},
    {"part_type_alpha3", 4, false},
    {"part_type_alpha", 4, false},
    {"part_type_blend", 2, false},
    {"part_system_create", 0, false},
    {"part_system_destroy", 1, false},
    {"part_system_exists", 1, false},
    {"part_system_clear", 1, false},
    {"part_system_draw_order", 2, false},
    {"part_system_depth", 2, false},
    {"part_system_position", 3, false},
    {"part_system_automatic_update", 2, false},
    {"part_system_automatic_draw", 2, false},
    {"part_system_update", 1, false},
    {"part_system_drawit", 1, false},
    {"part_system_create_layer", 2, true},
    {"part_system_get_layer", 1, true},
    {"part_system_layer", 2, true},
    {"part_particles_create", 5, false},
    {"part_particles_create_color", 6, false},
    {"part_particles_create_colour", 6, false},
    {"part_particles_clear", 1, false},
    {"part_particles_count", 1, false},
    {"part_emitter_create", 1, false},
    {"part_emitter_destroy", 2, false},
    {"part_emitter_destroy_all", 1, false},
    {"part_emitter_exists", 2, false},
    {"part_emitter_clear", 2, false},
    {"part_emitter_region", 8, false},
    {"part_emitter_burst", 4, false},
    {"part_emitter_stream", 4, false},
    {"effect_create_below", 5, false},
    {"effect_create_above", 5, false},
    {"effect_clear", 0, false},
};

// Filters kRows without reordering it, so that index i of the result is the expected offset i
// inside the registered block. All 64 rows pass for the newer format, and 64 - 3 = 61 for the
// older.
std::vector<SRow> RowsFor(bool newFormat)
{
    std::vector<SRow> rows;
    for (const SRow& row : kRows) {
        if (newFormat || !row.newerOnly) rows.push_back(row);
    }
    return rows;
}

// The names one registration function adds, in order.
std::vector<std::string> NamesOf(void (*registration)())
{
    // The loop below reads from entry 0, so the registration needs a table of its own. The names
    // are copied into strings before this scope ends, and the result does not depend on the table
    // afterwards.
    const CBuiltinTableScope table;
    registration();
    std::vector<std::string> names;
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) names.push_back(Code_Function_Table.entries[i].name);
    return names;
}

// Runs each test once per data format. The parameter is put into Run_NewFormat before the test
// body, because the registration functions read that switch while they run; setting it later would
// not change a table already filled.
class ParticleBuiltinsRegistration : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The switch is global, so the earlier value is kept here and put back in TearDown;
        // otherwise the last parameter would leak into tests that run later in the same process.
        m_savedFormat = Run_NewFormat;
        Run_NewFormat = GetParam();
    }
    void TearDown() override { Run_NewFormat = m_savedFormat; }

private:
    bool m_savedFormat = false;
};

// Registers the group alone in a fresh table and compares it entry by entry with the expected
// rows. A name that is inserted, dropped or moved shows up either in the count or at the first
// index that differs.
TEST_P(ParticleBuiltinsRegistration, AddsTheNamesInOrderWithCountsAndFlagOne)
{
    const std::vector<SRow> rows = RowsFor(GetParam());
    // Guards the expected list itself: a row added to kRows without thought for the format flag
    // fails here, before the engine's table is looked at.
    ASSERT_EQ(rows.size(), GetParam() ? 64u : 61u);
    const CBuiltinTableScope table;
    InitParticleFunctions();
    // Has to stop the test on a mismatch, since the loop below indexes the table by the number of
    // expected rows and could otherwise read entries that were not registered.
    ASSERT_EQ(Code_Function_Table.count, int32_t(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        EXPECT_STREQ(entry.name, rows[i].name) << i;
        EXPECT_EQ(entry.argumentCount, rows[i].argumentCount) << rows[i].name;
        EXPECT_EQ(entry.flag, 1) << rows[i].name;
        EXPECT_NE(entry.function, nullptr) << rows[i].name;
    }
    // Aliases share their built-in.
    int32_t color = -1;
    // Both ids start at -1 and are used as table indices further down, so the two lookups are
    // asserted, not merely expected.
    int32_t colour = -1;
    ASSERT_TRUE(Code_Function_Find("part_type_color", &color));
    ASSERT_TRUE(Code_Function_Find("part_type_colour3", &colour));
    // The pair differs in both ways an alias can: the spelling (color, colour) and the trailing 3.
    // Equal function pointers here show that both forms lead to the same three-colour built-in.
    EXPECT_EQ(Code_Function_Table.entries[color].function, Code_Function_Table.entries[colour].function);
}

// At start-up the block follows the last name of the groups before it
// ("Interaction..", then "3D..") and precedes the first of "Misc..".
TEST_P(ParticleBuiltinsRegistration, FillsTheParticleGroupAtStartUp)
{
    // Declared before the recording console, so it is destroyed after it. Keep this order, and set
    // DebugConsole only once the guard exists.
    CConsoleStateGuard consoles;
    CRecordingConsole debug;
    DebugConsole = &debug;
    // The neighbouring names are found by running the other groups' registrations, not written
    // down here, so those groups can gain or lose names without breaking this test. Only their
    // order relative to the particle block is fixed.
    const std::vector<std::string> before = NamesOf([] {
        InitInteractionFunctions();
        Init3DFunctions();
    });
    const std::vector<std::string> after = NamesOf(InitMiscFunctions);
    // Both lists must have entries because back() and front() are called on them below, which is
    // undefined for an empty vector.
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    const std::vector<SRow> rows = RowsFor(GetParam());
    // Opened only after both NamesOf calls have finished with their own tables, so the full
    // start-up registration fills this one from the beginning.
    const CBuiltinTableScope table;
    InitLCLFunctions();
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("part_type_create", &first));
    // Greater than zero, not just found: the entry at first - 1 is read below as the last name of
    // the preceding group.
    ASSERT_GT(first, 0);
    // Strictly less, because the entry just past the block is read too. With first = 100 and 61
    // rows the block fills 100 to 160, and entry 161 must exist to be compared with the Misc
    // group's first name.
    ASSERT_LT(first + int32_t(rows.size()), Code_Function_Table.count);
    EXPECT_EQ(Code_Function_Table.entries[first - 1].name, before.back());
    EXPECT_EQ(Code_Function_Table.entries[first + int32_t(rows.size())].name, after.front());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_STREQ(Code_Function_Table.entries[first + int32_t(i)].name, rows[i].name);
    int32_t id = -1;
    // One of the three newer names must be found exactly when the parameter is true, which shows
    // that the whole start-up path follows the switch and not only InitParticleFunctions called by
    // itself.
    EXPECT_EQ(Code_Function_Find("part_system_layer", &id), GetParam());
}

// testing::Bool() supplies false and then true, so each test above runs for 61 names and again for
// 64.
INSTANTIATE_TEST_SUITE_P(OlderAndNewerFormat, ParticleBuiltinsRegistration, testing::Bool());

// ============================================================== calls ===

// The built-ins of the newer format (all 64) in a table of their own, with
// errors going to a recorded console and no dialog.
class ParticleBuiltins : public CEffectWorld {
protected:
    // The base class must go first: it saves Run_NewFormat and then turns it off. Were the switch
    // set before that call, the base would save the wrong value, and the registration would run
    // with the switch off and lack the layer names.
    void SetUp() override
    {
        CEffectWorld::SetUp();
        Run_NewFormat = true;
        InitParticleFunctions();
        // Only the registration needs the newer format. The switch goes back to the older one, so
        // the tests run with all 64 names callable but older-format behaviour, unless a test turns
        // it on itself.
        Run_NewFormat = false;
        ErrorConsole = &m_errors;
        Console_Headless = true;
        m_showErrors = Runner_ShowErrors;
        Runner_ShowErrors = false;
    }
    void TearDown() override
    {
        Runner_ShowErrors = m_showErrors;
        CEffectWorld::TearDown();
    }

    // Calls a built-in by name with numbers only. A result that is not a number becomes -12345, a
    // value no test expects, so it cannot be mistaken for the 0 of a failed exists query or the -1
    // of a failed create.
    static double Call(const char* name, std::initializer_list<double> args)
    {
        const ScriptValue result = Builtin_Call(name, Builtin_Reals(args));
        return result.Kind() == KIND_NUMBER ? result.real : -12345.0;
    }

    // Dereferences without a check, so the index must name a live type; ParticleType_Get can give
    // null for a destroyed one. The same holds for System below.
    static const CParticleType& Type(double t) { return *ParticleType_Get(int32_t(t)); }
    static const CParticleSystem& System(double s) { return *ParticleSystem_Get(int32_t(s)); }

    CRecordingConsole m_errors;

private:
    // As a member it is built before SetUp runs and destroyed after TearDown, so the names
    // registered in SetUp stay callable for the whole test.
    CBuiltinTableScope m_table;
    bool m_showErrors = true;
};

// Each adapter hands its arguments to the right fields.
TEST_F(ParticleBuiltins, ArgumentsReachTheirFields)
{
    // The world was reset in SetUp, so the first type and the first system both get index 0. Tests
    // further down rely on this and write the index as a plain 0.
    const double t = Call("part_type_create", {});
    const double s = Call("part_system_create", {});
    ASSERT_EQ(t, 0.0);
    ASSERT_EQ(s, 0.0);
    // Each numeric argument has a different value, so two swapped fields would fail the checks
    // below. The pattern is repeated in most calls of this test.
    Call("part_type_orientation", {t, 10, 20, 1.5, 2.5, 1});
    EXPECT_FLOAT_EQ(Type(t).angleMin, 10.0f);
    EXPECT_FLOAT_EQ(Type(t).angleMax, 20.0f);
    EXPECT_FLOAT_EQ(Type(t).angleIncrease, 1.5f);
    EXPECT_FLOAT_EQ(Type(t).angleWiggle, 2.5f);
    EXPECT_TRUE(Type(t).angleRelative);
    Call("part_type_step", {t, 3, 7});
    // Only one type exists, so 7 names nothing yet; the setter stores it as given. The death call
    // below does the same with type 5 and also keeps its negative number.
    EXPECT_EQ(Type(t).stepNumber, 3);
    EXPECT_EQ(Type(t).stepType, 7);
    Call("part_type_death", {t, -2, 5});
    EXPECT_EQ(Type(t).deathNumber, -2);
    EXPECT_EQ(Type(t).deathType, 5);
    Call("part_type_colour_rgb", {t, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Type(t).colourMode, int32_t(PT_COLOUR_RGB));
    EXPECT_EQ(Type(t).colour[5], 6u);
    // 4294967295 is the largest unsigned 32-bit value and does not fit a signed one, whose limit
    // is 2147483647. It must arrive as 0xFFFFFFFF, so the colour may not be narrowed through a
    // signed integer.
    Call("part_type_color", {t, 0x10, 0x20, 4294967295.0});
    EXPECT_EQ(Type(t).colourMode, int32_t(PT_COLOUR_THREE));
    EXPECT_EQ(Type(t).colour[2], 0xFFFFFFFFu);
    Call("part_type_alpha", {t, 0.25, 0.5, 0.75});
    EXPECT_FLOAT_EQ(Type(t).alphaMiddle, 0.5f);
    Call("part_type_sprite", {t, 9, 0, 1, 1});
    EXPECT_EQ(Type(t).sprite, 9);
    // The three flags are passed as 0, 1, 1, so animate must be the odd one out; a shift by one
    // position among them would turn it on.
    EXPECT_FALSE(Type(t).animate);
    EXPECT_TRUE(Type(t).stretch && Type(t).random);

    Call("part_particles_create", {s, 30, 40, t, 2});
    ASSERT_EQ(System(s).particleCount, 2);
    EXPECT_FLOAT_EQ(System(s).particles[1].x, 30.0f);
    EXPECT_FLOAT_EQ(System(s).particles[1].y, 40.0f);
    // The colour stands before the number in this variant. Three particles join the two already
    // there, giving 5, and index 4 is the newest, which must carry the colour and point of this
    // call.
    Call("part_particles_create_colour", {s, 5, 6, t, 0x123456, 3});
    ASSERT_EQ(Call("part_particles_count", {s}), 5.0);
    EXPECT_EQ(System(s).particles[4].colour, 0x123456u);
    EXPECT_FLOAT_EQ(System(s).particles[4].x, 5.0f);

    const double e = Call("part_emitter_create", {s});
    ASSERT_EQ(e, 0.0);
    Call("part_emitter_region", {s, e, 1, 2, 3, 4, PS_SHAPE_LINE, PS_DISTR_GAUSSIAN});
    const CParticleEmitter& emitter = System(s).emitters[0];
    EXPECT_FLOAT_EQ(emitter.xmin, 1.0f);
    EXPECT_FLOAT_EQ(emitter.xmax, 2.0f);
    EXPECT_FLOAT_EQ(emitter.ymin, 3.0f);
    EXPECT_FLOAT_EQ(emitter.ymax, 4.0f);
    EXPECT_EQ(emitter.shape, int32_t(PS_SHAPE_LINE));
    EXPECT_EQ(emitter.distribution, int32_t(PS_DISTR_GAUSSIAN));
    Call("part_emitter_stream", {s, e, t, 5});
    EXPECT_EQ(System(s).emitters[0].streamType, 0);
    EXPECT_EQ(System(s).emitters[0].streamNumber, 5);
    // A burst creates its particles at once: 5 + 4 = 9. The stream of 5 set just before has added
    // none, since it only runs in an update and none has happened.
    Call("part_emitter_burst", {s, e, t, 4});
    EXPECT_EQ(Call("part_particles_count", {s}), 9.0);

    Call("part_system_position", {s, 7, 8});
    Call("part_system_draw_order", {s, 0});
    Call("part_system_automatic_update", {s, 0});
    EXPECT_FLOAT_EQ(System(s).x, 7.0f);
    EXPECT_FLOAT_EQ(System(s).y, 8.0f);
    EXPECT_FALSE(System(s).oldToNew);
    EXPECT_FALSE(System(s).automaticUpdate);
    // Nothing has touched automatic drawing, so it must still be on; this catches an update setter
    // that writes the wrong flag.
    EXPECT_TRUE(System(s).automaticDraw);
    EXPECT_EQ(Call("part_system_exists", {s}), 1.0);
    EXPECT_EQ(Call("part_type_exists", {t}), 1.0);
    EXPECT_EQ(Call("part_emitter_exists", {s, e}), 1.0);
}

// The effects go to their own systems with kind, point, size and colour in
// the built-ins' order; effect_clear empties both.
TEST_F(ParticleBuiltins, EffectsTakeKindPointSizeAndColour)
{
    // The arguments are kind, x, y, size and colour. Effect_GetSystem takes true for the system
    // below and false for the one above, which is how the two calls are told apart afterwards.
    Call("effect_create_below", {EF_RING, 10, 20, 2, 0xFF});
    Call("effect_create_above", {EF_FIREWORK, 1, 2, 0, 0xFF00});
    const int32_t below = Effect_GetSystem(true);
    const int32_t above = Effect_GetSystem(false);
    // Must stop the test on failure because particles[0] of this system is read below.
    ASSERT_EQ(Count(below), 1);
    // A firework of size 0 makes 75 particles, while the ring makes a single one, so effects sent
    // to the wrong system would show in either count.
    EXPECT_EQ(Count(above), 75);
    const CParticle& ring = System(below).particles[0];
    EXPECT_EQ(ring.type, Effect_GetType(8));
    EXPECT_EQ(ring.colour, 0xFFu);
    EXPECT_FLOAT_EQ(ring.x, 10.0f);
    EXPECT_FLOAT_EQ(ring.y, 20.0f);
    EXPECT_EQ(System(above).particles[0].colour, 0xFF00u);
    Call("effect_clear", {});
    EXPECT_EQ(Count(below) + Count(above), 0);
}

// Checks how indices are handed out and refused. Types 0, 1 and 2 are made and 0 is destroyed; the
// next create fills the free slot 0, and only the one after that extends the table with 3.
TEST_F(ParticleBuiltins, TableEdges)
{
    for (int32_t i = 0; i < 3; ++i) Call("part_type_create", {});
    Call("part_type_destroy", {0});
    EXPECT_EQ(Call("part_type_create", {}), 0.0);
    EXPECT_EQ(Call("part_type_create", {}), 3.0);

    // One index lies below the table and one past its end. Queries answer 0 for both, while calls
    // that would return an index or a layer answer -1.
    for (double bad : {-1.0, 1000.0}) {
        EXPECT_EQ(Call("part_type_exists", {bad}), 0.0);
        EXPECT_EQ(Call("part_system_exists", {bad}), 0.0);
        EXPECT_EQ(Call("part_emitter_create", {bad}), -1.0);
        EXPECT_EQ(Call("part_system_get_layer", {bad}), -1.0);
    }
    const double s = Call("part_system_create", {});
    // Uses type 1, which survived the destroy above. The four particles give the later count of 0
    // a meaning: they went with their system.
    Call("part_particles_create", {s, 0, 0, 1, 4});
    ASSERT_EQ(Call("part_particles_count", {s}), 4.0);
    Call("part_system_destroy", {s});
    EXPECT_EQ(Call("part_particles_count", {s}), 0.0);
    // The index was valid a moment ago, so this covers a freed slot inside the table, not just an
    // index out of range.
    EXPECT_EQ(Call("part_emitter_create", {s}), -1.0);
    EXPECT_EQ(Call("part_emitter_exists", {s, 0}), 0.0);
}

// The emitter slot stays after a destroy: the stream is set on it but runs
// only once an emitter is in use there again.
TEST_F(ParticleBuiltins, StreamOfADestroyedEmitterIsKeptButIdle)
{
    const double s = Call("part_system_create", {});
    const double t = Call("part_type_create", {});
    const double e = Call("part_emitter_create", {s});
    ASSERT_EQ(e, 0.0);
    Call("part_emitter_destroy", {s, e});
    Call("part_emitter_stream", {s, e, t, 3});
    // Reads the slot of the destroyed emitter directly, which works because destroying it leaves
    // the emitter table's length as it was.
    EXPECT_EQ(System(s).emitters[0].streamNumber, 3);
    // With an emitter in use the stream would add 3 particles in this update; a count of 0 shows
    // that the update passes over the destroyed slot.
    Call("part_system_update", {s});
    EXPECT_EQ(Call("part_particles_count", {s}), 0.0);
}

// Without layers in the room no layer is found: by name or by id the
// create gives -1 and makes no system; part_system_layer answers -1 always.
TEST_F(ParticleBuiltins, LayerNamesAnswerMinusOneForLayersTheRoomLacks)
{
    // Turned on for this test alone, since SetUp leaves it off. The base class's TearDown puts the
    // original value back.
    Run_NewFormat = true;
    const double s = Call("part_system_create", {});
    const int32_t systems = ParticleSystem_Count();
    std::vector<ScriptValue> byName;
    byName.push_back(ScriptValue());
    ScriptValue_SetString(&byName[0], "Effects");
    byName.push_back(ScriptValue::FromReal(1));
    EXPECT_EQ(Builtin_Call("part_system_create_layer", byName).real, -1.0);
    EXPECT_EQ(Call("part_system_create_layer", {5}), -1.0);
    EXPECT_EQ(ParticleSystem_Count(), systems);
    std::vector<ScriptValue> move = {ScriptValue::FromReal(s), byName[0]};
    EXPECT_EQ(Builtin_Call("part_system_layer", move).real, -1.0);
    EXPECT_EQ(Call("part_system_layer", {s, 3}), -1.0);
    EXPECT_EQ(Call("part_system_get_layer", {s}), -1.0);
    // Freed once, through byName[0], and only after the last call that takes the value, including
    // the one made with its copy in move.
    ScriptValue_Free(&byName[0]);
    EXPECT_TRUE(m_errors.text.empty()) << m_errors.text;
}

// ====================================================== bad indices ===

// Every type, system, emitter and particle, byte for byte.
std::string Snapshot()
{
    // Joins the raw memory of the whole particle state into one string, so that two states can be
    // compared with a single equality. It covers whatever the objects hold, stored addresses
    // included, and therefore needs no update when a field is added.
    std::string s;
    const auto add = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    // The table length goes in first, so a slot added by mistake changes the snapshot even if the
    // slot is empty.
    const int32_t types = ParticleType_Count();
    add(&types, sizeof types);
    for (int32_t i = 0; i < types; ++i) {
        const CParticleType* t = ParticleType_Get(i);
        // A destroyed slot leaves a mark in place of its bytes, so a type that vanishes or
        // reappears changes the result. Systems below are treated alike.
        if (t != nullptr) add(t, sizeof *t);
        else s += '-';
    }
    const int32_t systems = ParticleSystem_Count();
    add(&systems, sizeof systems);
    for (int32_t i = 0; i < systems; ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps == nullptr) {
            s += '-';
            continue;
        }
        add(ps, sizeof *ps);
        // Only the first particleCount entries are particles in use; what lies behind them is not
        // part of the state. Emitters are taken up to emitterCount, which includes the slots of
        // destroyed ones.
        add(ps->particles, sizeof(CParticle) * size_t(ps->particleCount));
        add(ps->emitters, sizeof(CParticleEmitter) * size_t(ps->emitterCount));
    }
    return s;
}

// Which arguments of a call name a type, a system or an emitter.
enum EIndexKind : char { kType = 'T', kSystem = 'S', kEmitter = 'E' };

struct SBadCase {
    const char* name;
    std::vector<double> args; // good values: type 0, system 0, emitter 0
    // Pairs of argument position and what that position names. For part_emitter_burst these are 0
    // system, 1 emitter and 2 type; position 3 is a plain number and is not listed.
    std::vector<std::pair<int32_t, EIndexKind>> indices;
};

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid.
const std::vector<SBadCase>& BadCases()
{
    static const std::vector<SBadCase> cases = {
        {"part_type_destroy", {0}, {{0, kType}}},
        {"part_type_clear", {0}, {{0, kType}}},
        {"part_type_shape", {0, 4}, {{0, kType}}},
        {"part_type_sprite", {0, 2, 0, 1, 1}, {{0, kType}}},
        {"part_type_size", {0, 2, 3, 0.1, 0.2}, {{0, kType}}},
        {"part_type_scale", {0, 2, 3}, {{0, kType}}},
        {"part_type_life", {0, 5, 6}, {{0, kType}}},
        {"part_type_step", {0, 1, 0}, {{0, kType}}},
        {"part_type_death", {0, 1, 0}, {{0, kType}}},
        {"part_type_speed", {0, 1, 2, 3, 4}, {{0, kType}}},
        {"part_type_direction", {0, 1, 2, 3, 4}, {{0, kType}}},
        {"part_type_orientation", {0, 1, 2, 3, 4, 1}, {{0, kType}}},
        {"part_type_gravity", {0, 1, 90}, {{0, kType}}},
        {"part_type_colour_mix", {0, 1, 2}, {{0, kType}}},
        {"part_type_colour_rgb", {0, 1, 2, 3, 4, 5, 6}, {{0, kType}}},
        {"part_type_colour_hsv", {0, 1, 2, 3, 4, 5, 6}, {{0, kType}}},
        {"part_type_colour1", {0, 1}, {{0, kType}}},
        {"part_type_colour2", {0, 1, 2}, {{0, kType}}},
        {"part_type_colour3", {0, 1, 2, 3}, {{0, kType}}},
        {"part_type_alpha1", {0, 0.5}, {{0, kType}}},
        {"part_type_alpha2", {0, 0.5, 0.2}, {{0, kType}}},
        {"part_type_alpha3", {0, 0.5, 0.2, 0.1}, {{0, kType}}},
        {"part_type_blend", {0, 1}, {{0, kType}}},
        {"part_system_destroy", {0}, {{0, kSystem}}},
        {"part_system_clear", {0}, {{0, kSystem}}},
        {"part_system_draw_order", {0, 0}, {{0, kSystem}}},
        {"part_system_depth", {0, 7}, {{0, kSystem}}},
        {"part_system_position", {0, 3, 4}, {{0, kSystem}}},
        {"part_system_automatic_update", {0, 0}, {{0, kSystem}}},
        {"part_system_automatic_draw", {0, 0}, {{0, kSystem}}},
        {"part_system_update", {0}, {{0, kSystem}}},
        {"part_system_drawit", {0}, {{0, kSystem}}},
        {"part_system_layer", {0, 1}, {{0, kSystem}}},
        {"part_particles_create", {0, 1, 2, 0, 3}, {{0, kSystem}, {3, kType}}},
        {"part_particles_create_colour", {0, 1, 2, 0, 255, 3}, {{0, kSystem}, {3, kType}}},
        {"part_particles_clear", {0}, {{0, kSystem}}},
        {"part_emitter_create", {0}, {{0, kSystem}}},
        {"part_emitter_destroy", {0, 0}, {{0, kSystem}, {1, kEmitter}}},
        {"part_emitter_destroy_all", {0}, {{0, kSystem}}},
        {"part_emitter_clear", {0, 0}, {{0, kSystem}, {1, kEmitter}}},
        {"part_emitter_region", {0, 0, 1, 2, 3, 4, 1, 1}, {{0, kSystem}, {1, kEmitter}}},
        {"part_emitter_burst", {0, 0, 0, 3}, {{0, kSystem}, {1, kEmitter}, {2, kType}}},
        // A destroyed emitter's slot takes a stream (see above): only the
        // indices past the table count here.
        {"part_emitter_stream", {0, 0, 0, 3}, {{0, kSystem}, {1, kEmitter}}},
    };
    return cases;
}

// Type 0, system 0 with particles and emitter 0 are good; type 1, system 1
// and emitter 1 of system 0 were destroyed; -1 and 1000 name nothing.
TEST_F(ParticleBuiltins, BadIndicesChangeNothing)
{
    Call("part_type_create", {});
    Call("part_type_create", {});
    Call("part_type_destroy", {1});
    Call("part_system_create", {});
    Call("part_system_create", {});
    Call("part_system_destroy", {1});
    // Puts three particles into system 0, so a call that wrongly falls back to a good index has
    // something to clear, move or add to.
    Call("part_particles_create", {0, 5, 5, 0, 3});
    Call("part_emitter_create", {0});
    Call("part_emitter_create", {0});
    Call("part_emitter_region", {0, 0, 0, 10, 0, 10, 0, 0});
    Call("part_emitter_destroy", {0, 1});
    // Taken once, after all setup. Every later call has to leave the state equal to it, so no
    // reset is needed between cases.
    const std::string before = Snapshot();
    for (const SBadCase& c : BadCases()) {
        for (const auto& [position, kind] : c.indices) {
            // Each listed position is tried with an index below the table, one past it, and the
            // destroyed slot 1. For part_emitter_burst that makes 3 x 3 = 9 calls.
            for (double bad : {-1.0, 1000.0, 1.0}) {
                // Slot 1 still accepts a stream after its emitter was destroyed, so this one
                // combination would change the snapshot rightly.
                if (bad == 1.0 && kind == kEmitter && std::string(c.name) == "part_emitter_stream") continue;
                // A fresh copy for each call, so exactly one argument is bad at a time and a
                // refusal can be put down to that argument.
                std::vector<double> args = c.args;
                args[size_t(position)] = bad;
                std::vector<ScriptValue> values;
                for (double v : args) values.push_back(ScriptValue::FromReal(v));
                const ScriptValue result = Builtin_Call(c.name, values);
                if (std::string(c.name) == "part_emitter_create") {
                    EXPECT_EQ(result.real, -1.0);
                }
                // Stops at the first change, because every later comparison with the same snapshot
                // would fail as well and hide which call caused it.
                ASSERT_EQ(Snapshot(), before) << c.name << " argument " << position << " = " << bad;
            }
        }
    }
    // A bad index is ignored silently, unlike a short call or a wrong kind, which the next test
    // expects to be reported.
    EXPECT_TRUE(m_errors.text.empty()) << m_errors.text;
}

// A call with too few arguments is refused with a report; one with a wrong
// kind is reported by the getter; neither changes anything.
TEST_F(ParticleBuiltins, ShortCallsAndWrongKindsChangeNothing)
{
    // Type, system and emitter 0 are all alive, so the calls below name good indices and can only
    // be refused for their missing or wrong arguments.
    Call("part_type_create", {});
    Call("part_system_create", {});
    Call("part_emitter_create", {0});
    const std::string before = Snapshot();
    // Two arguments of 5; the next two calls have 7 of 8 and 4 of 5, so lacking just the last
    // argument is enough to be refused.
    Call("part_type_size", {0, 1});
    Call("part_emitter_region", {0, 0, 1, 2, 3, 4, 1});
    Call("part_particles_create", {0, 1, 2, 0});
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(m_errors.Holds("part_type_size() - wrong number of arguments")) << m_errors.text;
    EXPECT_TRUE(m_errors.Holds("part_particles_create() - wrong number of arguments")) << m_errors.text;

    // Five arguments, the right number, so the call gets past the count check and the string in
    // the third place reaches the getter.
    std::vector<ScriptValue> args = Builtin_Reals({0, 1, 2, 3, 4});
    ScriptValue_SetString(&args[2], "large");
    Builtin_Call("part_type_size", args);
    ScriptValue_Free(&args[2]);
    // The arguments before the string were good numbers, so an equal snapshot also shows that the
    // call did not store part of them before it gave up.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(m_errors.Holds("part_type_size")) << m_errors.text;
}

}  // namespace
