// The skeleton built-ins on an instance without a skeleton, each with its
// own neutral result and no message; the list built-ins' texts for a
// sprite that is no skeleton; draw_skeleton_instance's lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Function/ResourceTestSupport.h"
#include "Runner/Loomcraft.h"

namespace {

// The smallest game that gives an instance with an ordinary sprite: sprite 0, object 0 using it
// and one room. The tests rely on sprite index 0 and on instance id 100001.
SHarnessGame SkeletonGame()
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{8, 8, 1}};
    SHarnessObject object;
    object.name = "obj_a";
    object.sprite = 0;
    game.objects = {object};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001)})};
    return game;
}

// Boots the game once per test and keeps its only instance as the caller. The instance belongs to
// the running game, so m_self is valid only while m_harness lives.
class SkeletonBuiltin : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        ASSERT_TRUE(m_harness.Booted());
        ASSERT_EQ(m_harness.Step(1), 1);
        // Has to be an assertion: the next line indexes the list.
        ASSERT_EQ(m_harness.Instances(0).size(), 1u);
        m_self = m_harness.Instances(0)[0];
        // Both reads are thrown away to move the cursor past the boot output. Without them the
        // exact comparisons of the error and debug text would include it.
        m_consoles.Errors();
        m_consoles.Debug();
    }

    void TearDown() override { Runner_ShowErrors = true; }

    // Passes the instance as both self and other. Call, by contrast, runs a built-in with no
    // calling instance.
    ScriptValue Self(const char* name, std::vector<ScriptValue> args)
    {
        return CallBuiltin(name, m_self, m_self, std::move(args));
    }

    CEngineHarness m_harness{SkeletonGame()};
    // Built from m_harness, so it must stay declared after it.
    CConsoleCursor m_consoles{m_harness};
    CInstance* m_self = nullptr;
};

// What every name answers for an instance whose sprite is no skeleton: a
// real, a string ("" for none) or an array.
TEST_F(SkeletonBuiltin, EveryNameWithoutASkeleton)
{
    // A value the game would not have by itself, and different from the 3 that
    // skeleton_animation_set_frame is given below, so any write to it shows.
    m_self->image_index = 2.0f;
    struct SCase {
        const char* name;
        std::vector<ScriptValue> args;
        double real;           // NaN: a string or array result
        const char* text;      // the string expected, or null
    };
    // NaN equals nothing, itself included, so a text case that lost its expected string would fail
    // the number comparison instead of passing unnoticed.
    const double none = __builtin_nan("");
    const std::vector<ScriptValue> draw11 = Builtin_Reals({0, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1});
    // The neutral result differs between close relatives, for example 0 for skeleton_animation_set
    // but -1 for skeleton_animation_set_ext, so one shared default would not do.
    const SCase cases[] = {
        {"skeleton_animation_set", {Text("walk")}, 0, nullptr},
        {"skeleton_animation_get", {}, none, ""},
        {"skeleton_animation_get_ext", {Real(2)}, none, ""},
        {"skeleton_animation_mix", {Text("a"), Text("b"), Real(0.5)}, -1, nullptr},
        {"skeleton_animation_set_ext", {Text("walk"), Real(0)}, -1, nullptr},
        {"skeleton_animation_get_duration", {Text("walk")}, 0, nullptr},
        {"skeleton_animation_get_frames", {Text("walk")}, 0, nullptr},
        {"skeleton_animation_clear", {Real(0)}, 0, nullptr},
        {"skeleton_skin_set", {Text("red"), Real(0)}, -1, nullptr},
        {"skeleton_skin_get", {Real(0), Real(0)}, none, ""},
        {"skeleton_attachment_set", {Text("hand"), Text("sword")}, -1, nullptr},
        {"skeleton_attachment_get", {Text("hand"), Real(0)}, none, ""},
        {"skeleton_attachment_create", {Text("a"), Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0)}, -1,
         nullptr},
        {"skeleton_collision_draw_set", {Real(1)}, -1, nullptr},
        {"skeleton_bone_data_get", {Text("root"), Real(0)}, -1, nullptr},
        {"skeleton_bone_data_set", {Text("root"), Real(0)}, -1, nullptr},
        {"skeleton_bone_state_get", {Text("root"), Real(0)}, -1, nullptr},
        {"skeleton_bone_state_set", {Text("root"), Real(0)}, -1, nullptr},
        {"draw_skeleton", draw11, -1, nullptr},
        {"draw_skeleton_time", draw11, -1, nullptr},
        {"draw_skeleton_collision", Builtin_Reals({0, 0, 0, 0, 0, 1, 1, 0, 0}), -1, nullptr},
        {"skeleton_animation_get_frame", {Real(0)}, -1, nullptr},
        {"skeleton_animation_set_frame", {Real(0), Real(3)}, 0, nullptr},
        {"skeleton_get_num_bounds", {}, 0, nullptr},
    };
    for (const SCase& c : cases) {
        const ScriptValue result = Self(c.name, c.args);
        // An empty expected string is still an expectation; only a null pointer sends the case to
        // the number comparison.
        if (c.text != nullptr) {
            EXPECT_EQ(TextOf(result), c.text) << c.name;
        } else {
            EXPECT_EQ(Number(result), c.real) << c.name;
        }
    }
    EXPECT_EQ(m_self->image_index, 2.0f) << "no skeleton: image_index untouched";
    EXPECT_EQ(RowOf(Self("skeleton_get_minmax", {})), (std::vector<double>{0, 0, 0, 0}));
    // Index 5 is asked for although the count of bounds is 0. The answer is still a row of two, a
    // zero and an empty name, so a caller can read both elements.
    const ScriptValue bounds = Self("skeleton_get_bounds", {Real(5)});
    ASSERT_EQ(bounds.Kind(), KIND_ARRAY);
    ASSERT_EQ(bounds.arr->rows[0].length, 2);
    EXPECT_EQ(Number(bounds.arr->rows[0].elements[0]), 0);
    EXPECT_EQ(TextOf(bounds.arr->rows[0].elements[1]), "");
    // Read for the first time since SetUp, so it covers all the calls above.
    EXPECT_EQ(m_consoles.Errors(), "") << "nothing is reported";
    EXPECT_EQ(Number(Call("skeleton_animation_set", {Text("walk")})), 0) << "no calling instance";
}

// The list built-ins name themselves (the slot list as skeleton_slot_map)
// for a sprite that is no skeleton, appending nothing.
TEST_F(SkeletonBuiltin, ListTextsForASpriteThatIsNoSkeleton)
{
    const double list = CallReal("ds_list_create");
    const struct {
        const char* name;
        const char* message;
    } lists[] = {{"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
                 {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
                 {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"}};
    for (const auto& entry : lists) {
        EXPECT_EQ(CallReal(entry.name, {Real(0), Real(list)}), -1) << entry.name;
        // Reading consumes the text, so the check after the second call sees only that call's
        // report.
        const std::string errors = m_consoles.Errors();
        // The line breaks on both sides require the message to stand as a line of its own within
        // the report.
        EXPECT_NE(errors.find(std::string("\n") + entry.message + "\n"), std::string::npos) << errors;
        // Here neither sprite 9 nor list -1 exists. Getting the sprite's message again shows that
        // the list is not looked at first.
        Call(entry.name, {Real(9), Real(-1)});
        EXPECT_NE(m_consoles.Errors().find(entry.message), std::string::npos) << "the sprite is checked first";
    }
    // The list was handed to all three built-ins, so a size of 0 rules out an entry from any of
    // them.
    EXPECT_EQ(CallReal("ds_list_size", {Real(list)}), 0);
}

TEST_F(SkeletonBuiltin, DrawInstanceLines)
{
    // The first number is the instance id, and 99 belongs to nobody. Builtin_Reals makes numbers
    // only, so the two texts are put in afterwards.
    std::vector<ScriptValue> args = Builtin_Reals({99, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1});
    args[1] = Text("walk");
    args[2] = Text("");
    EXPECT_EQ(CallReal("draw_skeleton_instance", args), -1);
    // Now an instance that exists but has no skeleton. The result is -1 both times; only the debug
    // lines tell the two cases apart.
    args[0] = Real(100001);
    EXPECT_EQ(CallReal("draw_skeleton_instance", args), -1);
    // Compares the whole debug text, so order matters and an extra line fails. The messages say
    // skeleton_draw_instance although the built-in is called draw_skeleton_instance.
    EXPECT_EQ(m_consoles.Debug(),
              "skeleton_draw_instance: could not find specified instance 99\n"
              "skeleton_draw_instance: specified instance 100001 does not have skeleton data\n");
}

}  // namespace
