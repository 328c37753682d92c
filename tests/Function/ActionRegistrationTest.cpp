// The registration of the action built-ins: the 136 names against a
// transcription of the action table (order, argument counts, flags, which
// names share a body and the eight that do nothing), and the refusal of a
// call given fewer arguments than its count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Action.h"
#include "Function/Function_ActionDraw.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Marks the eight retired names, which share one body that does nothing.
constexpr const char* kNothing = "(nothing)";

// One row of the table the tests compare against. The row's index is the expected position in the
// registered table, and sharesWith decides which check its function pointer gets: unique, equal to
// the do-nothing body, or equal to the body of the named row.
struct SExpectedAction {
    const char* name;
    // Must equal the entry's argumentCount. The call tests also derive their argument lists from
    // it, so a wrong number here changes what they pass, not only what they compare.
    int32_t count;
    bool flag;
    // nullptr: a body of its own; kNothing; else the name whose body it is.
    const char* sharesWith;
};

// Row order is part of the expectation, since row i is compared with entry i of the registered
// table. Inserting a name in the middle shifts the rows after it. Rows that do nothing must use
// the kNothing constant itself, because the tests compare that pointer by address and not by its
// text.
const SExpectedAction kExpected[] = {
    {"action_path_old", 3, false, kNothing},
    {"action_set_sprite", 2, false, nullptr},
    {"action_draw_font", 1, false, kNothing},
    {"action_draw_font_old", 6, false, kNothing},
    {"action_fill_color", 1, false, kNothing},
    {"action_fill_colour", 1, false, kNothing},
    {"action_line_color", 1, false, kNothing},
    {"action_line_colour", 1, false, kNothing},
    {"action_highscore", 0, false, kNothing},
    {"action_set_relative", 1, false, nullptr},
    {"action_move", 2, false, nullptr},
    {"action_set_motion", 2, false, nullptr},
    {"action_set_hspeed", 1, false, nullptr},
    {"action_set_vspeed", 1, false, nullptr},
    {"action_set_gravity", 2, false, nullptr},
    {"action_set_friction", 1, false, nullptr},
    {"action_move_point", 3, false, nullptr},
    {"action_move_to", 2, false, nullptr},
    {"action_move_start", 0, false, nullptr},
    {"action_move_random", 2, false, nullptr},
    {"action_snap", 2, false, nullptr},
    {"action_wrap", 1, false, nullptr},
    {"action_reverse_xdir", 0, false, nullptr},
    {"action_reverse_ydir", 0, false, nullptr},
    {"action_move_contact", 3, false, nullptr},
    {"action_bounce", 2, false, nullptr},
    {"action_path", 4, false, nullptr},
    {"action_path_end", 0, false, nullptr},
    {"action_path_position", 1, false, nullptr},
    {"action_path_speed", 1, false, nullptr},
    {"action_linear_step", 4, false, nullptr},
    {"action_potential_step", 4, false, nullptr},
    {"action_kill_object", 0, false, nullptr},
    {"action_create_object", 3, false, nullptr},
    {"action_create_object_motion", 5, false, nullptr},
    {"action_create_object_random", 6, false, nullptr},
    {"action_change_object", 2, false, nullptr},
    {"action_kill_position", 2, false, nullptr},
    {"action_sprite_set", 3, false, nullptr},
    {"action_sprite_transform", 4, true, nullptr},
    {"action_sprite_color", 2, true, nullptr},
    {"action_sprite_colour", 2, true, "action_sprite_color"},
    {"action_sound", 2, false, nullptr},
    {"action_end_sound", 1, false, nullptr},
    {"action_if_sound", 1, false, nullptr},
    {"action_another_room", 1, false, nullptr},
    {"action_current_room", 0, false, nullptr},
    {"action_previous_room", 0, false, nullptr},
    {"action_next_room", 0, false, nullptr},
    {"action_if_previous_room", 0, false, nullptr},
    {"action_if_next_room", 0, false, nullptr},
    {"action_set_alarm", 2, false, nullptr},
    {"action_sleep", 2, false, nullptr},
    {"action_set_timeline", 2, false, nullptr},
    {"action_set_timeline_position", 1, false, nullptr},
    {"action_set_timeline_speed", 1, false, nullptr},
    {"action_timeline_set", 4, false, nullptr},
    {"action_timeline_start", 0, false, nullptr},
    {"action_timeline_pause", 0, false, nullptr},
    {"action_timeline_stop", 0, false, nullptr},
    {"action_message", 1, false, nullptr},
    {"action_show_info", 0, false, nullptr},
    {"action_show_video", 3, true, nullptr},
    {"action_end_game", 0, false, nullptr},
    {"action_restart_game", 0, false, nullptr},
    {"action_save_game", 1, false, nullptr},
    {"action_load_game", 1, false, nullptr},
    {"action_replace_sprite", 3, true, nullptr},
    {"action_replace_sound", 2, true, nullptr},
    {"action_replace_background", 2, true, nullptr},
    {"action_if_empty", 3, false, nullptr},
    {"action_if_collision", 3, false, nullptr},
    {"action_if", 1, false, nullptr},
    {"action_if_number", 3, false, nullptr},
    {"action_if_object", 3, false, nullptr},
    {"action_if_question", 1, false, nullptr},
    {"action_if_dice", 1, false, nullptr},
    {"action_if_mouse", 1, false, nullptr},
    {"action_if_aligned", 2, false, nullptr},
    {"action_execute_script", 6, false, nullptr},
    {"action_inherited", 0, false, nullptr},
    {"action_if_variable", 3, false, nullptr},
    {"action_draw_variable", 3, false, nullptr},
    {"action_set_score", 1, false, nullptr},
    {"action_if_score", 2, false, nullptr},
    {"action_draw_score", 3, false, nullptr},
    {"action_highscore_show", 11, false, nullptr},
    {"action_highscore_clear", 0, false, nullptr},
    {"action_set_life", 1, false, nullptr},
    {"action_if_life", 2, false, nullptr},
    {"action_draw_life", 3, false, nullptr},
    {"action_draw_life_images", 3, false, nullptr},
    {"action_set_health", 1, false, nullptr},
    {"action_if_health", 2, false, nullptr},
    {"action_draw_health", 6, false, nullptr},
    {"action_set_caption", 6, false, nullptr},
    {"action_partsyst_create", 1, true, nullptr},
    {"action_partsyst_destroy", 0, true, nullptr},
    {"action_partsyst_clear", 0, true, nullptr},
    {"action_parttype_create_old", 6, true, nullptr},
    {"action_parttype_create", 6, true, nullptr},
    {"action_parttype_color", 6, true, nullptr},
    {"action_parttype_colour", 6, true, "action_parttype_color"},
    {"action_parttype_life", 3, true, nullptr},
    {"action_parttype_speed", 6, true, nullptr},
    {"action_parttype_gravity", 3, true, nullptr},
    {"action_parttype_secondary", 5, true, nullptr},
    {"action_partemit_create", 6, true, nullptr},
    {"action_partemit_destroy", 1, true, nullptr},
    {"action_partemit_burst", 3, true, nullptr},
    {"action_partemit_stream", 3, true, nullptr},
    {"action_cd_play", 2, true, nullptr},
    {"action_cd_stop", 0, true, nullptr},
    {"action_cd_pause", 0, true, nullptr},
    {"action_cd_resume", 0, true, nullptr},
    {"action_cd_present", 0, true, nullptr},
    {"action_cd_playing", 0, true, nullptr},
    {"action_set_cursor", 2, true, nullptr},
    {"action_webpage", 1, true, nullptr},
    {"action_draw_sprite", 4, false, nullptr},
    {"action_draw_background", 4, false, nullptr},
    {"action_draw_text", 3, false, nullptr},
    {"action_draw_text_transformed", 6, true, nullptr},
    {"action_draw_rectangle", 5, false, nullptr},
    {"action_draw_gradient_hor", 6, true, nullptr},
    {"action_draw_gradient_vert", 6, true, nullptr},
    {"action_draw_ellipse", 5, false, nullptr},
    {"action_draw_ellipse_gradient", 6, true, nullptr},
    {"action_draw_line", 4, false, nullptr},
    {"action_draw_arrow", 5, false, nullptr},
    {"action_color", 1, false, nullptr},
    {"action_colour", 1, false, "action_color"},
    {"action_font", 2, false, nullptr},
    {"action_fullscreen", 1, false, nullptr},
    {"action_snapshot", 1, true, nullptr},
    {"action_effect", 6, true, nullptr},
};

// Changes together with the rows of kExpected and with the count of distinct bodies in the first
// test.
constexpr int32_t kActionCount = 136;
// Stops the build when a row is added or dropped without changing the count, so the loops that run
// to kActionCount stay inside kExpected.
static_assert(std::size(kExpected) == kActionCount);

// Gives each test a freshly registered action table and an error log to read. The members are
// constructed before SetUp runs, so both are in place when the error switch is changed and the
// table is filled, and they are destroyed in reverse order, the table scope first.
class ActionRegistration : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        InitActionFunctions();
    }

    // Turns a name into its index in Code_Function_Table.entries. It uses EXPECT because the fatal
    // ASSERT macros can only be used in functions returning void. A name that isn't found fails
    // the test with that name in the message.
    int32_t Find(const char* name) const
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        return id;
    }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

TEST_F(ActionRegistration, TheNamesInOrderWithTheirCountsFlagsAndBodies)
{
    // Fatal on purpose: the loop below indexes entries up to kActionCount, so a shorter table has
    // to end the test here.
    ASSERT_EQ(Code_Function_Table.count, kActionCount);
    const SBuiltinFunction* entries = Code_Function_Table.entries;
    std::set<TBuiltinFunction> ownBodies;
    // Any of the eight retired names would serve as the reference. The loop then holds the other
    // seven to this same pointer and the remaining rows away from it.
    TBuiltinFunction nothing = entries[Find("action_path_old")].function;
    for (int32_t i = 0; i < kActionCount; ++i) {
        const SExpectedAction& expected = kExpected[i];
        EXPECT_STREQ(entries[i].name, expected.name) << i;
        EXPECT_EQ(entries[i].argumentCount, expected.count) << expected.name;
        // Compared as the number 0 or 1, so an entry holding some other nonzero value fails even
        // though it would count as true.
        EXPECT_EQ(entries[i].flag, expected.flag ? 1 : 0) << expected.name;
        if (expected.sharesWith == nullptr) {
            EXPECT_NE(entries[i].function, nothing) << expected.name;
            // insert().second is false when the pointer is already in the set, which catches two
            // rows that claim their own body but are registered with the same function.
            EXPECT_TRUE(ownBodies.insert(entries[i].function).second) << expected.name << " shares a body";
        } else if (expected.sharesWith == kNothing) {
            EXPECT_EQ(entries[i].function, nothing) << expected.name;
        } else {
            // Aliases are looked up by name and stay out of ownBodies. For example, action_colour
            // must hold the pointer registered for action_color, which its own row has put in the
            // set once.
            EXPECT_EQ(entries[i].function, entries[Find(expected.sharesWith)].function) << expected.name;
        }
    }
    // 136 names less the 8 that do nothing and the 3 colour aliases (action_sprite_colour,
    // action_parttype_colour, action_colour) leaves 125 distinct bodies.
    EXPECT_EQ(ownBodies.size(), size_t(125));
}

// A plain TEST, because the fixture's SetUp would register the actions before the slots could be
// filled. It needs its own suite name, since GoogleTest doesn't allow TEST and TEST_F to share
// one.
TEST(ActionRegistrationSlots, RegistrationLeavesEveryParticleSlotUnassigned)
{
    CBuiltinTableScope table;
    // Every value is set to something other than -1 first (4 here, the slot's own index below), so
    // the checks pass only if registration itself writes the -1.
    ActionParticleSystem = 4;
    for (int32_t slot = 0; slot < kActionParticleSlots; ++slot)
        ActionParticleTypes[slot] = ActionParticleEmitters[slot] = slot;
    InitActionFunctions();
    EXPECT_EQ(ActionParticleSystem, -1);
    for (int32_t slot = 0; slot < kActionParticleSlots; ++slot) {
        EXPECT_EQ(ActionParticleTypes[slot], -1) << slot;
        EXPECT_EQ(ActionParticleEmitters[slot], -1) << slot;
    }
}

TEST_F(ActionRegistration, TheRetiredNamesDoNothingWhateverTheyAreGiven)
{
    for (const SExpectedAction& expected : kExpected) {
        if (expected.sharesWith != kNothing) continue;
        // None, the registered count, and two more than it. For action_path_old that means 0, 3
        // and 5 arguments; for action_highscore, whose count is 0, it means 0, 0 and 2.
        for (int32_t given : {0, expected.count, expected.count + 2}) {
            std::vector<ScriptValue> args(static_cast<size_t>(given));
            for (ScriptValue& arg : args) ScriptValue_SetString(&arg, "x");
            const ScriptValue result = Builtin_Call(expected.name, args);
            EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << expected.name;
            // The strings are released by hand once the call is over and its result checked, as
            // the arguments must stay valid until then.
            for (ScriptValue& arg : args) ScriptValue_Free(&arg);
        }
    }
    // Checked once after all the calls, so a report from any of them fails the test. This includes
    // the calls with too few arguments, which the other actions answer with an error.
    EXPECT_EQ(m_errors.Logged(), "");
}

// Every action body is refused whole, with the report naming it, before
// it reads past what it was given.
TEST_F(ActionRegistration, ACallWithTooFewArgumentsIsReportedAndDoesNothing)
{
    for (const SExpectedAction& expected : kExpected) {
        // A count of 0 can't be undercut, and count - 1 would turn into a huge size_t for the
        // vector below. Retired names accept any number of arguments, so they have no refusal to
        // test.
        if (expected.sharesWith == kNothing || expected.count == 0) continue;
        // One argument short: action_effect, with a count of 6, gets five reals, and action_if,
        // with a count of 1, gets none. The parentheses matter, as they select the constructor
        // taking a size and a fill value.
        std::vector<ScriptValue> args(size_t(expected.count - 1), ScriptValue::FromReal(1.0));
        // The log grows across the loop, so the search starts at its length before this call and
        // can only match a report this call added.
        const size_t before = m_errors.Logged().size();
        const ScriptValue result = Builtin_Call(expected.name, args);
        EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << expected.name;
        EXPECT_NE(m_errors.Logged().find(std::string(expected.name) + "() - wrong number of arguments", before),
                  std::string::npos);
        // The refusal must be one the game survives: the report is logged without setting the
        // quitting state.
        EXPECT_FALSE(Error_Quitting) << expected.name;
    }
    // SetUp's registration left this at -1. The loop has called the particle actions that take
    // arguments, action_partsyst_create among them, so a body that ran despite the refusal would
    // show here.
    EXPECT_EQ(ActionParticleSystem, -1) << "no particle action made its system";
}

}  // namespace
