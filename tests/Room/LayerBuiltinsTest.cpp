// The layer and background-element built-ins through the built-in table of
// a booted game: defaults, results and their texts word for word, one
// table each, and layer_add_instance into a room that is not running.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Code/Code_Function.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "support/RoomChunkWriter.h"

namespace {

// Layer "Far" (id 5, depth 100) holding a background named after it,
// layer "near" (id 3, depth -100), and a placed instance 100001 of obj_a
// (a child of obj_base) on layer 3. A second room "rm_other" with a layer
// "other" (id 8).
SHarnessGame Game()
{
    SHarnessGame game;
    SHarnessObject base;
    base.name = "obj_base";
    SHarnessObject a;
    a.name = "obj_a";
    a.parent = 0;
    // Positions in this list are the object numbers used elsewhere: obj_base is 0, so a.parent = 0
    // makes it the parent of obj_a, and HarnessPlaced(1, 100001) places an obj_a. Changing the
    // order would break the layer_has_instance row that asks for object 0.
    game.objects = {base, a};
    SHarnessRoom room = HarnessRoom("rm_main", {HarnessPlaced(1, 100001)});
    room.written = [](SWrittenRoom* written) {
        SWrittenLayer far;
        far.name = "Far";
        far.id = 5;
        far.depth = 100;
        far.type = 1;
        far.background.sprite = 0;
        // BackgroundTable changes this background's speed and then checks that the speed type is
        // still this 1.
        far.background.speedType = 1;
        SWrittenLayer near;
        near.name = "near";
        near.id = 3;
        near.depth = -100;
        // Must be the id given to HarnessPlaced above; it is what puts the placed instance on
        // layer 3.
        near.instances = {100001};
        written->layers = {far, near};
    };
    SHarnessRoom other = HarnessRoom("rm_other", {});
    other.written = [](SWrittenRoom* written) {
        SWrittenLayer layer;
        layer.name = "other";
        layer.id = 8;
        written->layers = {layer};
    };
    // The order gives the room numbers: rm_main is 0, and rm_other is the room 1 that the test of
    // a room not running targets and later goes to.
    game.rooms = {room, other};
    return game;
}

// A script string for a table or a single call. The value holds the string until ScriptValue_Free,
// which RunCases calls for the arguments in its tables.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

ScriptValue R(double value) { return ScriptValue::FromReal(value); }

// One call of a built-in and what it must give. The texts are matched as parts of the output, so a
// row may leave out the end of a message. With both texts null the call must add nothing to the
// error console.
struct SCallCase {
    const char* name;
    std::vector<ScriptValue> args;
    double result;
    const char* console;  // expected in the debug console, or null
    const char* error;    // expected among the errors, or null
};

// Errors go to the error console rather than a panel, so that every case
// of a table reports.
void RunCases(CEngineHarness& harness, const std::vector<SCallCase>& cases)
{
    // The flag is global, so it is put back after the loop. The checks in the loop are EXPECT
    // ones, which do not return early, so a failing row still reaches that line.
    const bool panels = Runner_ShowErrors;
    Runner_ShowErrors = false;
    for (const SCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both consoles keep the output of earlier calls. Remembering their lengths lets the row
        // look only at what its own call added, so a message from an earlier row cannot satisfy
        // it.
        const size_t debugBefore = harness.DebugOutput().size();
        const size_t errorBefore = harness.ErrorOutput().size();
        ScriptValue result = Builtin_Call(c.name, c.args);
        // Compared exactly, without a tolerance, so the fractions in the tables are ones a double
        // holds exactly, such as 4.5, 2.5 and 0.5.
        EXPECT_EQ(result.real, c.result);
        const std::string debug = harness.DebugOutput().substr(debugBefore);
        const std::string error = harness.ErrorOutput().substr(errorBefore);
        if (c.console != nullptr) {
            EXPECT_NE(debug.find(c.console), std::string::npos) << debug;
        }
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        // Only the error console has to stay silent here; debug text from a row that expects none
        // is not reported.
        if (c.console == nullptr && c.error == nullptr) {
            EXPECT_EQ(error, "");
        }
        ScriptValue_Free(&result);
        // The rows own their arguments, and freeing them through the const reference uses the
        // table up: each table is for a single run.
        for (const ScriptValue& arg : c.args) ScriptValue_Free(const_cast<ScriptValue*>(&arg));
    }
    Runner_ShowErrors = panels;
}

// For single calls whose number the test needs. It checks no messages and leaves Runner_ShowErrors
// as it is, unlike RunCases.
double Real(const char* name, std::vector<ScriptValue> args)
{
    ScriptValue result = Builtin_Call(name, std::move(args));
    // The number is copied out before the result is freed.
    const double value = result.real;
    ScriptValue_Free(&result);
    return value;
}

}  // namespace

TEST(LayerBuiltins, LayerTable)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    // Made at depth 100, the depth of "Far", so that the look-up by depth further down has two
    // layers to return.
    const int32_t made = int32_t(Real("layer_create", {R(100)}));
    EXPECT_GT(made, 5);
    // The rows run in order on the same room and build on each other. Setters return -1 whether or
    // not the layer exists, so the getter row that follows shows the effect: layer_x puts 4.5 on
    // layer 5 and layer_get_x reads 4.5. In layer_has_instance, 0 is an object, obj_base; the
    // instance on layer 3 is of its child obj_a, so the answer is 1. Near the end
    // layer_add_instance puts 100001 on layer 5, which the row after it and the destroy check
    // below rely on.
    const std::vector<SCallCase> cases = {
        {"layer_get_id", {Text("FAR")}, 5, nullptr, nullptr},
        {"layer_get_id", {Text("nothing")}, -1, nullptr, nullptr},
        {"layer_get_id", {}, -1, nullptr, "layer_get_id() - wrong number of arguments"},
        {"layer_get_depth", {R(3)}, -100, nullptr, nullptr},
        {"layer_get_depth", {R(77)}, -1, "layer_get_depth() - layer not found in current room\n", nullptr},
        {"layer_get_depth", {Text("near")}, -100, nullptr, nullptr},
        {"layer_create", {}, -1, nullptr, "layer_create() - must have at least 1 argument"},
        {"layer_exists", {R(made)}, 1, nullptr, nullptr},
        {"layer_exists", {Text("")}, 0, nullptr, nullptr},
        {"layer_exists", {R(1), R(2)}, 0, nullptr, "layer_exists() - wrong number of arguments"},
        {"layer_x", {R(77), R(4)}, -1, nullptr, nullptr},
        {"layer_x", {R(5), R(4.5)}, -1, nullptr, nullptr},
        {"layer_get_x", {R(5)}, 4.5, nullptr, nullptr},
        {"layer_get_x", {R(77)}, 0, nullptr, nullptr},
        {"layer_vspeed", {R(5), R(-2)}, -1, nullptr, nullptr},
        {"layer_get_vspeed", {R(5)}, -2, nullptr, nullptr},
        {"layer_get_hspeed", {}, 0, nullptr, "layer_get_hspeed() - wrong number of arguments"},
        {"layer_set_visible", {R(77), R(0)}, -1,
         "layer_set_visible() - could not find specified layer in current room\n", nullptr},
        {"layer_set_visible", {R(5), R(0)}, -1, nullptr, nullptr},
        {"layer_get_visible", {R(5)}, 0, nullptr, nullptr},
        {"layer_get_visible", {R(77)}, 0, "layer_get_visible() - could not find specified layer in current room\n",
         nullptr},
        {"layer_shader", {R(5), R(3)}, -1, nullptr, nullptr},
        {"layer_get_shader", {R(5)}, 3, nullptr, nullptr},
        {"layer_get_script_begin", {R(5)}, -1, nullptr, nullptr},
        {"layer_script_begin", {R(5), R(-1)}, -1, nullptr, nullptr},
        {"layer_has_instance", {R(3), R(100001)}, 1, nullptr, nullptr},
        {"layer_has_instance", {R(5), R(100001)}, -1, nullptr, nullptr},
        {"layer_has_instance", {R(3), R(0)}, 1, nullptr, nullptr},
        {"layer_has_instance", {R(3), R(100999)}, -1, "layer_has_instance() - could not find specified instance\n",
         nullptr},
        {"layer_has_instance", {R(77), R(0)}, -1,
         "layer_has_instance() - could not find specified layer in current room\n", nullptr},
        {"layer_destroy", {R(77)}, -1, "layer_destroy() - layer not found in current room\n", nullptr},
        {"layer_destroy_instances", {R(77)}, -1, "layer_destroy_instances() - can't find specified layer\n", nullptr},
        {"layer_destroy_instances", {}, -1, nullptr, "layer_destroy_instances() - takes one argument"},
        {"layer_add_instance", {R(77), R(100001)}, -1, nullptr,
         "layer_add_instance() - could not find specified layer in current room"},
        {"layer_add_instance", {R(5), R(100999)}, -1, nullptr,
         "layer_add_instance() - could not find specified instance"},
        {"layer_add_instance", {R(5), R(100001)}, -1, nullptr, nullptr},
        {"layer_has_instance", {R(5), R(100001)}, 1, nullptr, nullptr},
    };
    RunCases(harness, cases);
    // The layer made with one argument has no name and is above every data
    // id; script -1 made no layer script instance.
    EXPECT_EQ(Layer_FindById(Run_CurrentRoom, made)->name, nullptr);
    EXPECT_EQ(LayerScriptInstance, nullptr);

    // layer_get_id_at_depth: named layers only, [-1] for none.
    Layer_CreateDynamic(Run_CurrentRoom, 100);
    // Three layers are at depth 100 now: "Far", the one from layer_create and the dynamic one. The
    // second has a null name and is still returned, so it is being dynamic that leaves a layer
    // out.
    ScriptValue ids = Builtin_Call("layer_get_id_at_depth", Builtin_Reals({100}));
    ASSERT_EQ(ids.Kind(), KIND_ARRAY);
    // Asserted rather than expected, because the next lines index the elements and a shorter row
    // would be read past its end.
    ASSERT_EQ(ids.arr->rows[0].length, 2);
    // Layers of equal depth come in the order they were added, so 5 stands before the newer one.
    EXPECT_EQ(ids.arr->rows[0].elements[0].real, 5);
    EXPECT_EQ(ids.arr->rows[0].elements[1].real, made);
    ScriptValue_Free(&ids);
    Layer_CreateDynamic(Run_CurrentRoom, 9);
    ids = Builtin_Call("layer_get_id_at_depth", Builtin_Reals({9}));
    // The only layer at depth 9 is dynamic, and the answer is one element holding -1, not an empty
    // array.
    ASSERT_EQ(ids.arr->rows[0].length, 1);
    EXPECT_EQ(ids.arr->rows[0].elements[0].real, -1);
    ScriptValue_Free(&ids);

    // layer_destroy_instances destroys every instance of the layer.
    Real("layer_destroy_instances", {R(5)});
    // The instance is looked up only after a step, so the test does not require it to be gone as
    // soon as the call returns.
    harness.Step();
    EXPECT_EQ(InstanceIdMap.Find(100001), nullptr);
    EXPECT_TRUE(Layer_Validate(Run_CurrentRoom));
}

// In the running room an unknown instance id is an error, as the row with 100999 in LayerTable
// shows. With another room as the target the same call is accepted, and the id only has to match
// an instance once that room starts.
TEST(LayerBuiltins, AddInstanceIntoARoomNotRunning)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    // layer_set_target_room is not part of this group yet.
    LayerTargetRoom = 1;
    // No such instance exists: an element is added all the same.
    EXPECT_EQ(Real("layer_add_instance", {Text("other"), R(100500)}), -1);
    CRoom* other = Room_Get(1);
    // Layer 8 is found by its name "other", which rm_main does not have, so this also shows that
    // the name was looked up in the target room.
    EXPECT_EQ(Layer_GetInstanceLayerId(other, 100500), 8);
    EXPECT_TRUE(Layer_Validate(other));
    // Put back before the room change so that later layer calls are not left aimed at room 1.
    LayerTargetRoom = -1;
    // Starting the room leaves the element unbuilt: no instance has the id.
    Command_GotoRoom(1);
    harness.Step(2);
    // Must hold before going on: rm_main has no layer 8, so the next line would go through a null
    // pointer if the room had not changed.
    ASSERT_EQ(harness.Room(), 1);
    CLayerElement* element = Layer_FindById(Run_CurrentRoom, 8)->first;
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(element->built);
}

TEST(LayerBuiltins, BackgroundTable)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    // An answer of -1 would mean that no background was found, so any id from 0 up will do.
    const int32_t data = int32_t(Real("layer_background_get_id", {R(5)}));
    EXPECT_GE(data, 0);
    // This gives layer 3 a second, run-time background. Most setter rows work on it, while the
    // speed rows use the one from the data file.
    const int32_t made = int32_t(Real("layer_background_create", {Text("near"), R(0)}));
    EXPECT_GT(made, data);
    // The first row expects -1 although "near" holds the new background by then: holding one is
    // not enough, and the one found on "Far" carries its layer's name. Getters for the unknown
    // element 999 answer with defaults, such as 1 for visible and xscale but 0 for blend. Blend
    // 0xFF0000 reads back as 16711680, and -1 as -1 rather than 4294967295. The destroy row has to
    // stay behind every row that uses the new element.
    const std::vector<SCallCase> cases = {
        {"layer_background_get_id", {Text("near")}, -1, nullptr, nullptr},
        {"layer_background_exists", {R(5), R(data)}, 1, nullptr, nullptr},
        {"layer_background_exists", {R(3), R(data)}, 0, nullptr, nullptr},
        {"layer_background_create", {R(77), R(0)}, -1,
         "layer_background_create() - could not find specified layer in current room", nullptr},
        {"layer_background_get_visible", {R(999)}, 1, nullptr, nullptr},
        {"layer_background_get_sprite", {R(999)}, -1, nullptr, nullptr},
        {"layer_background_get_xscale", {R(999)}, 1, nullptr, nullptr},
        {"layer_background_get_blend", {R(999)}, 0, nullptr, nullptr},
        {"layer_background_get_index", {R(999)}, -1, nullptr, nullptr},
        {"layer_background_get_alpha", {}, -1, nullptr, "layer_background_get_alpha() - wrong number of arguments"},
        {"layer_background_visible", {R(made)}, -1, nullptr,
         "layer_background_visible() - wrong number of arguments"},
        {"layer_background_blend", {R(made), R(0xFF0000)}, -1, nullptr, nullptr},
        {"layer_background_get_blend", {R(made)}, 16711680, nullptr, nullptr},
        {"layer_background_blend", {R(made), R(-1)}, -1, nullptr, nullptr},
        {"layer_background_get_blend", {R(made)}, -1, nullptr, nullptr},
        {"layer_background_htiled", {R(made), R(1)}, -1, nullptr, nullptr},
        {"layer_background_get_htiled", {R(made)}, 1, nullptr, nullptr},
        {"layer_background_get_vtiled", {R(made)}, 0, nullptr, nullptr},
        {"layer_background_xscale", {R(made), R(2.5)}, -1, nullptr, nullptr},
        {"layer_background_get_xscale", {R(made)}, 2.5, nullptr, nullptr},
        {"layer_background_alpha", {R(made), R(0.5)}, -1, nullptr, nullptr},
        {"layer_background_get_alpha", {R(made)}, 0.5, nullptr, nullptr},
        {"layer_background_index", {R(made), R(2)}, -1, nullptr, nullptr},
        {"layer_background_get_index", {R(made)}, 2, nullptr, nullptr},
        {"layer_background_change", {R(made), R(4)}, -1, nullptr, nullptr},
        {"layer_background_get_sprite", {R(made)}, 4, nullptr, nullptr},
        {"layer_background_speed", {R(data), R(3)}, -1, nullptr, nullptr},
        {"layer_background_get_speed", {R(data)}, 3, nullptr, nullptr},
        {"layer_background_get_stretch", {R(made)}, 0, nullptr, nullptr},
        {"layer_background_get_visible", {R(made)}, 1, nullptr, nullptr},
        {"layer_background_destroy", {R(made)}, -1, nullptr, nullptr},
        {"layer_background_exists", {R(3), R(made)}, 0, nullptr, nullptr},
    };
    RunCases(harness, cases);
    // The speed changed, the speed type of the data file stays.
    const CLayerElement* element = Layer_FindElement(Run_CurrentRoom, data);
    // The cast does not check the kind; it relies on the id having come from
    // layer_background_get_id.
    EXPECT_EQ(static_cast<const CLayerBackgroundElement*>(element)->background->speedType, 1);
    // The alias is the same function.
    int32_t change = -1, sprite = -1;
    // Asserted so that an entry is never fetched with the starting value -1.
    ASSERT_TRUE(Code_Function_Find("layer_background_change", &change));
    ASSERT_TRUE(Code_Function_Find("layer_background_sprite", &sprite));
    // The two names may have entries of their own; what must be equal is the function they point
    // to.
    EXPECT_EQ(Code_Function_Entry(change)->function, Code_Function_Entry(sprite)->function);
}
