// The layer queries, element moves, layer depth, forced draw depth, layer
// activation and the target room, through the built-in table of the
// painted tilemap game with a second and a third layer of instances.

#include <gtest/gtest.h>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Code/Code_Args.h"
#include "Graphics_API/Graphics_3D.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "TilemapTestGame.h"
#include "support/BuiltinCall.h"
#include "support/RoomChunkWriter.h"

namespace {

ScriptValue R(double value) { return TilemapTest_Real(value); }
ScriptValue T(const char* text) { return TilemapTest_Text(text); }
double Call(const char* name, std::vector<ScriptValue> args) { return TilemapTest_Call(name, std::move(args)); }

// The reals of a one-row array result; {-1} for any other result.
std::vector<double> Reals(const char* name, std::vector<ScriptValue> args)
{
    // The arguments can be freed once the call returns, but the result is freed only after its
    // numbers are copied, because the array is reached through it. A result that is no array gives
    // a vector of one number, so a failed call shows as a mismatch.
    ScriptValue result = Builtin_Call(name, args);
    for (ScriptValue& arg : args) ScriptValue_Free(&arg);
    std::vector<double> values;
    if (result.Kind() == KIND_ARRAY)
        for (int32_t i = 0; i < result.arr->rows[0].length; ++i) values.push_back(result.arr->rows[0].elements[i].real);
    else
        values.push_back(result.real);
    ScriptValue_Free(&result);
    return values;
}

// "front" (id 40) at depth -50, unnamed.
void FrontLayer(std::vector<SWrittenLayer>* layers)
{
    SWrittenLayer front;
    front.id = 40;
    front.type = 2;
    front.depth = -50;
    layers->push_back(front);
}

CLayerElement* InstanceElement(int32_t instanceId)
{
    // Find gives the address of the map's slot, or null for a missing id. Tests use the returned
    // element without a check, so the instance must be in the current room's map.
    CLayerInstanceElement** found = Run_CurrentRoom->layers.instanceMap.Find(instanceId);
    return found != nullptr ? *found : nullptr;
}

} // namespace

TEST(LayerElementQueries, ListsNamesKindsAndTexts)
{
    STilemapTestSetup setup;
    setup.layers = FrontLayer;
    CPaintedGame game(TilemapTest_Game(setup));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    // Layers at 100, 0 and -50 (and a dynamic one, not listed).
    Layer_CreateDynamic(Run_CurrentRoom, 7);
    // The list runs from the lowest depth to the highest: -50, 0, 100.
    EXPECT_EQ(Reals("layer_get_all", {}), (std::vector<double>{40, kThingsLayer, kGroundLayer}));
    const double made = Call("layer_create", {R(5)});
    const double a = Call("layer_sprite_create", {R(made), R(0), R(0), R(0)});
    const double b = Call("layer_sprite_create", {R(made), R(0), R(0), R(0)});
    const double c = Call("layer_sprite_create", {R(made), R(0), R(0), R(0)});
    // Elements come newest first: a, b and c were added in that order and are read back as c, b,
    // a.
    EXPECT_EQ(Reals("layer_get_all_elements", {R(made)}), (std::vector<double>{c, b, a}));
    const double map = Call("layer_tilemap_get_id", {T("ground")});
    const double instance = InstanceElement(100001)->id;
    // Ids 77 and 999 stand for a layer and an element that do not exist. A failed lookup has its
    // text in the fourth field, a wrong argument count in the fifth. Asking for the instance of
    // sprite a gives -4, the same value as a wrong argument count does. layer_element_move rejects
    // the text "ground" although layer_tilemap_get_id finds that layer by name, so a move needs
    // the layer's id.
    const std::vector<STilemapTestCase> cases = {
        {"layer_get_all", {R(1)}, -1, nullptr, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", {R(77)}, -1, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_get_all_elements", {}, -1, nullptr, "layer_get_all_elements() - takes one argument"},
        {"layer_get_name", {R(77)}, -1, "layer_get_name() - can't find specified layer\n"},
        {"layer_get_name", {}, -1, nullptr, "layer_get_name() - takes a layer name or ID"},
        {"layer_get_element_type", {R(map)}, 5},
        {"layer_get_element_type", {R(instance)}, 2},
        {"layer_get_element_type", {R(999)}, -1, "layer_get_element_type() - can't find specified element\n"},
        {"layer_get_element_type", {}, -1, nullptr, "layer_get_element_type() - takes a single parameter"},
        {"layer_get_element_layer", {R(map)}, kGroundLayer},
        {"layer_get_element_layer", {R(999)}, -1, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_layer", {R(1), R(2)}, -1, nullptr,
         "layer_get_element_layer() - takes a single parameter"},
        {"layer_instance_get_instance", {R(a)}, -4},
        {"layer_instance_get_instance", {R(instance)}, 100001},
        {"layer_instance_get_instance", {}, -4, nullptr, "layer_instance_get_instance() - wrong number of arguments"},
        {"layer_element_move", {R(a), T("ground")}, -1, "layer_element_move() - can't find target layer\n"},
        {"layer_element_move", {R(999), R(kGroundLayer)}, -1, "layer_element_move() - can't find specified element\n"},
        {"layer_element_move", {R(a)}, -1, nullptr, "layer_element_move() - takes two parameters"},
        {"layer_depth", {R(77), R(3)}, -1, "layer_depth() - can't find specified layer\n"},
        {"layer_depth", {R(77)}, -1, nullptr, "layer_depth() - wrong number of parameters"},
        {"layer_force_draw_depth", {R(1)}, 0, nullptr, "layer_force_draw_depth() - takes two parameters"},
        {"instance_activate_layer", {}, 0, nullptr, "instance_activate_layer() - wrong number of arguments"},
        {"instance_deactivate_layer", {R(77)}, 0},
    };
    // The moves in the table fail and its deactivation names no existing layer, so the checks
    // below still find the same layers in the room.
    TilemapTest_RunCases(harness, cases);
    ScriptValue name = Builtin_Call("layer_get_name", Builtin_Reals({made}));
    ASSERT_EQ(name.Kind(), KIND_STRING);
    EXPECT_STREQ(ZQGetString(&name, 0), "");
    ScriptValue_Free(&name);
    name = Builtin_Call("layer_get_name", Builtin_Reals({kGroundLayer}));
    EXPECT_STREQ(ZQGetString(&name, 0), "ground");
    ScriptValue_Free(&name);

    // The target room: 99 names no room, so the current room is used.
    Call("layer_set_target_room", {R(99)});
    // The number is stored without a check that such a room exists, so it reads back as 99.
    EXPECT_EQ(Call("layer_get_target_room", {}), 99);
    // Four layers: ground, things, id 40 and the one made above. The dynamic layer is still left
    // out.
    EXPECT_EQ(Reals("layer_get_all", {}).size(), 4u);
    // Without an argument the call changes nothing, so the earlier 99 stays.
    Builtin_Call("layer_set_target_room", {});
    EXPECT_EQ(Call("layer_get_target_room", {}), 99);
    // A room whose only layer is dynamic lists none.
    const int32_t added = Room_Add();
    Layer_CreateDynamic(Room_Get(added), 3);
    Call("layer_set_target_room", {R(added)});
    // An empty vector proves that an array came back, since Reals turns a single value into one
    // entry.
    EXPECT_EQ(Reals("layer_get_all", {}), std::vector<double>{});
    Call("layer_reset_target_room", {});
    EXPECT_EQ(Call("layer_get_target_room", {}), -1);
}

// layer_depth re-depths the layer's instances and queues each once; its own
// depth does nothing; a moved element keeps an instance's depth.
TEST(LayerElementQueries, DepthMovesAndActivation)
{
    STilemapTestSetup setup;
    setup.layers = FrontLayer;
    CPaintedGame game(TilemapTest_Game(setup));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    CInstance* second = Command_CreateInstanceOnLayer(0, kThingsLayer, 10, 10);
    ASSERT_NE(second, nullptr);
    harness.Step(1);
    CInstance* first = PaintedGame_Instance();
    // The queue has to start empty, or the exact counts below would include older entries.
    ASSERT_EQ(Run_PendingDepthChanges.count, 0);
    // The layer already stands at depth 0, so setting it again queues no instance.
    Call("layer_depth", {R(kThingsLayer), R(0)});
    EXPECT_EQ(Run_PendingDepthChanges.count, 0);
    // Two changes to two instances could make four entries, but the second change adds none and
    // the count stays at 2. The instances' own depth is 310 at once, before the next step.
    Call("layer_depth", {R(kThingsLayer), R(300)});
    Call("layer_depth", {R(kThingsLayer), R(310)});
    EXPECT_EQ(Run_PendingDepthChanges.count, 2);
    EXPECT_EQ(first->depth, 310.0f);
    EXPECT_EQ(second->depth, 310.0f);
    EXPECT_EQ(Call("layer_get_depth", {R(kThingsLayer)}), 310);
    // At 310 the layer now sorts behind ground at 100, and it does so before a step has run.
    EXPECT_EQ(Reals("layer_get_all", {}), (std::vector<double>{40, kGroundLayer, kThingsLayer}));
    harness.Step(1);

    // Deactivating twice: the second walk meets a deactivated instance
    // first and queues nothing.
    Call("instance_deactivate_layer", {R(kThingsLayer)});
    // The queue holds one entry for each instance until the step below empties it, while the flag
    // on the instance is set at once.
    EXPECT_EQ(Run_PendingActivations.count, 2);
    EXPECT_TRUE(first->deactivated && second->deactivated);
    harness.Step(1);
    Call("instance_deactivate_layer", {R(kThingsLayer)});
    EXPECT_EQ(Run_PendingActivations.count, 0);

    // A deactivated instance's element moved onto a layer of sprites and
    // tiles stays at its front; the depth stays.
    const double element = InstanceElement(first->id)->id;
    // The sprite gives layer 40 a second element. Without it the moved element would be first and
    // last together, and the checks on its place in the list would prove nothing.
    Call("layer_sprite_create", {R(40), R(0), R(0), R(0)});
    Call("layer_element_move", {R(element), R(40)});
    CLayer* front = Layer_FindById(Run_CurrentRoom, 40);
    EXPECT_EQ(front->first->id, int32_t(element));
    EXPECT_EQ(first->layerId, 40);
    // Layer 40 lies at -50, yet the instance keeps the 310 from its old layer, although its layer
    // id follows the move.
    EXPECT_EQ(first->depth, 310.0f);
    Call("instance_activate_layer", {R(40)});
    EXPECT_FALSE(first->deactivated);
    // Activation carries the element from the front of the list to its end, behind the sprite.
    EXPECT_EQ(front->last->id, int32_t(element));
    Call("instance_activate_layer", {R(kThingsLayer)});
    harness.Step(1);
    EXPECT_FALSE(second->deactivated);
    EXPECT_TRUE(Layer_Validate(Run_CurrentRoom));
}

// While forced, every layer draws at the forced depth: the instance's Draw
// event sees it on either layer it stands on.
TEST(LayerElementQueries, ForcedDepthForEveryLayer)
{
    STilemapTestSetup setup;
    setup.layers = FrontLayer;
    // Declared ahead of the game so that it outlives it: the draw callback holds a reference to
    // this vector.
    std::vector<float> depths;
    setup.draw = [&depths](CInstance*) { depths.push_back(CurrentDrawDepth); };
    CPaintedGame game(TilemapTest_Game(setup));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    Call("layer_force_draw_depth", {R(1), R(-1000)});
    EXPECT_EQ(Call("layer_is_draw_depth_forced", {}), 1);
    EXPECT_EQ(Call("layer_get_forced_depth", {}), -1000);
    harness.Step(1);
    Call("layer_element_move", {R(InstanceElement(100001)->id), R(40)});
    harness.Step(1);
    // The 0 switches the forcing off even though a depth is passed again, so the next step draws
    // at the layer's own depth.
    Call("layer_force_draw_depth", {R(0), R(-1000)});
    harness.Step(1);
    // One entry for each step: 0 on things before forcing, -1000 on things, -1000 on layer 40 and,
    // with forcing off, the -50 of layer 40.
    EXPECT_EQ(depths, (std::vector<float>{0.0f, -1000.0f, -1000.0f, -50.0f}));
}
