// Instances on layers, through the engine harness: placed instances bound
// at room start, persistent ones seated in the next room, dynamic layers
// made and destroyed by depth, the element order of deactivated instances,
// destroyed layers running their instances' Destroy and Clean Up, and the
// particle and instance built-ins on real layers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Particle/Particle_System.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "support/RoomChunkWriter.h"

namespace {

constexpr int32_t kNamedLayer = 10;
constexpr int32_t kGroundLayer = 20;

CInstance* Find(int32_t id)
{
    return InstanceIdMap.Find(id);
}

// Two objects (obj_a at depth 0 with Destroy and Clean Up, obj_p
// persistent at depth 7) and two rooms: the first holds layer "inst" (id
// 10, depth 50) naming placed instance 100001, a named layer "ground" (id
// 20) at depth 0, and placed instance 100002 that no layer names; the
// second has one layer.
SHarnessGame Game()
{
    SHarnessGame game;
    SHarnessObject a;
    a.name = "obj_a";
    a.events = {{EVENT_DESTROY, 0, nullptr}, {EVENT_CLEAN_UP, 0, nullptr}};
    SHarnessObject p;
    p.name = "obj_p";
    p.persistent = true;
    p.depth = 7;
    game.objects = {a, p};
    SHarnessRoom first = HarnessRoom("rm_first", {HarnessPlaced(0, 100001), HarnessPlaced(0, 100002),
                                                  HarnessPlaced(1, 100003)});
    first.written = [](SWrittenRoom* room) {
        SWrittenLayer inst;
        inst.name = "inst";
        inst.id = kNamedLayer;
        inst.depth = 50;
        inst.instances = {100001};
        SWrittenLayer ground;
        ground.name = "ground";
        ground.id = kGroundLayer;
        ground.depth = 0;
        room->layers = {inst, ground};
    };
    SHarnessRoom second = HarnessRoom("rm_second", {});
    second.written = [](SWrittenRoom* room) {
        SWrittenLayer only;
        only.name = "only";
        only.id = 30;
        only.depth = 100;
        room->layers = {only};
    };
    game.rooms = {first, second};
    return game;
}

std::vector<int32_t> ElementInstances(const CLayer* layer)
{
    std::vector<int32_t> ids;
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->kind == kLayerElementInstance) ids.push_back(static_cast<const CLayerInstanceElement*>(e)->instanceId);
    return ids;
}

// The layer the instance sits on, null when none.
CLayer* LayerOf(int32_t id)
{
    const CInstance* instance = Find(id);
    return instance != nullptr && instance->onLayer ? Layer_FindById(Run_CurrentRoom, instance->layerId) : nullptr;
}

void SetDepth(CInstance* instance, float depth)
{
    instance->depth = depth;
    Layer_UpdateInstanceDepth(Run_CurrentRoom, instance);
}

}  // namespace

TEST(LayerInstances, PlacedBoundAtRoomStartPersistentReseated)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    CRoom* room = Run_CurrentRoom;
    ASSERT_TRUE(Layer_Validate(room));
    // Named by the layer: bound there, and the instance takes its depth.
    ASSERT_NE(LayerOf(100001), nullptr);
    EXPECT_EQ(LayerOf(100001)->id, kNamedLayer);
    EXPECT_EQ(Find(100001)->depth, 50.0f);
    // Not named by any layer: a dynamic layer at its depth, after the named
    // layer of that depth.
    CLayer* dynamic = LayerOf(100002);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->dynamic);
    EXPECT_EQ(dynamic->depth, 0);
    EXPECT_EQ(dynamic->prev, Layer_FindById(room, kGroundLayer));
    EXPECT_EQ(LayerOf(100003)->depth, 7);

    Command_GotoRoom(1);
    harness.Step(2);
    ASSERT_EQ(harness.Room(), 1);
    // The persistent instance came along and sits on a dynamic layer of its
    // depth in the new room.
    ASSERT_NE(LayerOf(100003), nullptr);
    EXPECT_TRUE(LayerOf(100003)->dynamic);
    EXPECT_EQ(LayerOf(100003)->depth, 7);
    EXPECT_TRUE(Layer_Validate(Run_CurrentRoom));
}

TEST(LayerInstances, DynamicLayersByDepthAndActivationOrder)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    CRoom* room = Run_CurrentRoom;
    CInstance* x = Command_CreateInstance(0, 0.0f, 0.0f);
    CInstance* y = Command_CreateInstance(0, 0.0f, 0.0f);
    ASSERT_TRUE(x != nullptr && y != nullptr);
    // 12.7 and 12.2 share one dynamic layer at 12.
    SetDepth(x, 12.7f);
    SetDepth(y, 12.2f);
    CLayer* twelve = LayerOf(x->id);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->depth, 12);
    EXPECT_EQ(LayerOf(y->id), twelve);
    // 12.9 keeps the layer; 13 moves it.
    x->depth = 12.9f;
    Layer_UpdateInstanceDepth(room, x);
    EXPECT_EQ(LayerOf(x->id), twelve);
    SetDepth(x, 13.0f);
    EXPECT_EQ(LayerOf(x->id)->depth, 13);
    const int32_t twelveId = twelve->id;
    // The last instance leaving destroys the dynamic layer.
    SetDepth(y, 13.0f);
    EXPECT_EQ(Layer_FindById(room, twelveId), nullptr);

    // Deactivated: the element goes to the front; active again: the end.
    CLayer* thirteen = LayerOf(x->id);
    x->SetDeactivated(true);
    EXPECT_EQ(ElementInstances(thirteen), (std::vector<int32_t>{x->id, y->id}));
    y->SetDeactivated(true);
    x->SetDeactivated(false);
    EXPECT_EQ(ElementInstances(thirteen), (std::vector<int32_t>{y->id, x->id}));
    y->SetDeactivated(false);

    // Adding an instance already on a layer does nothing.
    Layer_AddInstanceToLayer(room, Layer_FindById(room, kGroundLayer), x);
    EXPECT_EQ(LayerOf(x->id), thirteen);
    // A layer id that names no layer leaves the instance on none.
    Layer_RemoveInstance(room, x);
    x->layerId = 4242;
    EXPECT_EQ(LayerOf(x->id), nullptr);
    EXPECT_FALSE(x->onLayer);
    EXPECT_TRUE(Layer_Validate(room));
}

TEST(LayerInstances, DestroyedLayerRunsEventsAndRecyclesParticleElements)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    CRoom* room = Run_CurrentRoom;
    const int32_t system = int32_t(Builtin_Call("part_system_create_layer", Builtin_Reals({kNamedLayer})).real);
    ASSERT_GE(system, 0);
    EXPECT_EQ(Builtin_Call("part_system_get_layer", Builtin_Reals({double(system)})).real, kNamedLayer);
    const size_t before = harness.TraceLines().size();
    EXPECT_EQ(Builtin_Call("layer_destroy", Builtin_Reals({kNamedLayer})).real, -1.0);
    const std::vector<std::string> after(harness.TraceLines().begin() + long(before), harness.TraceLines().end());
    EXPECT_EQ(after, (std::vector<std::string>{"Destroy obj_a 100001", "Clean Up obj_a 100001"}));
    EXPECT_EQ(Layer_FindById(room, kNamedLayer), nullptr);
    // The system lives on; its element went back to its pool and its id
    // finds nothing, so destroying the system later is safe.
    EXPECT_TRUE(ParticleSystem_Exists(system));
    EXPECT_EQ(Layer_FindElement(room, ParticleSystem_Get(system)->elementId), nullptr);
    Builtin_Call("part_system_destroy", Builtin_Reals({double(system)}));
    harness.Step();
    EXPECT_EQ(Find(100001), nullptr);
    EXPECT_TRUE(Layer_Validate(room));
}

TEST(LayerInstances, ParticleAndInstanceBuiltinsOnRealLayers)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    CRoom* room = Run_CurrentRoom;
    const int32_t system = int32_t(Builtin_Call("part_system_create").real);
    // part_system_layer: onto the named layer.
    Builtin_Call("part_system_layer", Builtin_Reals({double(system), kGroundLayer}));
    CLayer* holder = nullptr;
    const CLayerElement* element = Layer_FindElement(room, ParticleSystem_Get(system)->elementId, &holder);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(holder->id, kGroundLayer);
    EXPECT_EQ(static_cast<const CLayerParticleElement*>(element)->particleSystem, system);
    // part_system_depth: onto a dynamic layer of that depth.
    Builtin_Call("part_system_depth", Builtin_Reals({double(system), -40}));
    element = Layer_FindElement(room, ParticleSystem_Get(system)->elementId, &holder);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(holder->dynamic);
    EXPECT_EQ(holder->depth, -40);
    // instance_create_layer: by id and by name.
    const int32_t byId = int32_t(Builtin_Call("instance_create_layer", Builtin_Reals({1, 2, kGroundLayer, 0})).real);
    ScriptValue name;
    ScriptValue_SetString(&name, "INST");
    const int32_t byName = int32_t(
        Builtin_Call("instance_create_layer", {ScriptValue::FromReal(1), ScriptValue::FromReal(2), name,
                                               ScriptValue::FromReal(0)})
            .real);
    ScriptValue_Free(&name);
    EXPECT_EQ(LayerOf(byId)->id, kGroundLayer);
    EXPECT_EQ(LayerOf(byName)->id, kNamedLayer);
    EXPECT_TRUE(Layer_Validate(room));
}

// A layer of the room data names instance 100003, which no placed instance
// carries: the instance made later with that id sits on that layer (no
// dynamic layer is made for it), and an explicit layer_add_instance takes
// such a waiting element along to the layer asked for. Destroying the
// instances leaves no element pointing at them.
TEST(LayerInstances, ElementsWaitingForAnIdSeatTheInstanceMadeLater)
{
    SHarnessGame game;
    SHarnessObject a;
    a.name = "obj_a";
    game.objects = {a};
    SHarnessRoom room = HarnessRoom("rm_waiting", {HarnessPlaced(0, 100001)});
    room.written = [](SWrittenRoom* written) {
        SWrittenLayer waiting;
        waiting.name = "waiting";
        waiting.id = kNamedLayer;
        waiting.depth = 50;
        waiting.instances = {100003, 100005};
        SWrittenLayer ground;
        ground.name = "ground";
        ground.id = kGroundLayer;
        ground.depth = 40;
        written->layers = {waiting, ground};
    };
    game.rooms = {room};
    CEngineHarness harness(std::move(game));
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    CRoom* current = Run_CurrentRoom;
    const int32_t layers = Layer_Count(current);
    std::vector<CInstance*> made;
    for (int32_t n = 0; n < 3; ++n) made.push_back(Command_CreateInstance(0, 0.0f, 0.0f));
    ASSERT_EQ(made[1]->id, 100003);
    ASSERT_NE(LayerOf(100003), nullptr);
    EXPECT_EQ(LayerOf(100003)->id, kNamedLayer);
    EXPECT_EQ(made[1]->depth, 50.0f);
    EXPECT_EQ(Layer_Count(current), layers);  // 100002 and 100004 joined the dynamic layer of depth 0
    // 100005's element waits on "waiting"; layer_add_instance of the new
    // 100005 into "ground" brings the element along.
    CInstance* fifth = Command_CreateInstance(0, 0.0f, 0.0f);
    ASSERT_EQ(fifth->id, 100005);
    EXPECT_EQ(LayerOf(100005)->id, kNamedLayer);
    Builtin_Call("layer_add_instance", {ScriptValue::FromReal(kGroundLayer), ScriptValue::FromReal(100005)});
    ASSERT_NE(LayerOf(100005), nullptr);
    EXPECT_EQ(LayerOf(100005)->id, kGroundLayer);
    EXPECT_EQ(ElementInstances(Layer_FindById(current, kGroundLayer)), (std::vector<int32_t>{100005}));
    EXPECT_EQ(ElementInstances(Layer_FindById(current, kNamedLayer)), (std::vector<int32_t>{100003}));
    EXPECT_TRUE(Layer_Validate(current));

    Command_DestroyInstance(made[1]);
    Command_DestroyInstance(fifth);
    harness.Step(2);
    EXPECT_TRUE(ElementInstances(Layer_FindById(current, kNamedLayer)).empty());
    EXPECT_TRUE(ElementInstances(Layer_FindById(current, kGroundLayer)).empty());
    EXPECT_TRUE(Layer_Validate(current));
}
