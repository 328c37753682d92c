// Golden traces of the game's start and of moves between rooms: the order
// of the creation events of placed instances, Game Start, the room's
// creation code and Room Start; persistent rooms and instances; a room
// change requested while the first room starts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Run/Run_Command.h"
#include "support/EngineHarness.h"

namespace {

constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;

// The events every scenario object of this file traces.
std::vector<SHarnessEvent> RoomEvents()
{
    return {{EVENT_PRE_CREATE, 0},          {EVENT_CREATE, 0},          {EVENT_DESTROY, 0},
            {EVENT_CLEAN_UP, 0},            {EVENT_OTHER, kOtherGameStart}, {EVENT_OTHER, kOtherRoomStart},
            {EVENT_OTHER, kOtherRoomEnd},   {EVENT_OTHER, kOtherGameEnd}};
}

// The object's handler of the event type runs the action too.
SHarnessObject ObjectWith(const std::string& name, int32_t type, int32_t subtype, THarnessAction action)
{
    SHarnessObject object{name, RoomEvents()};
    for (SHarnessEvent& event : object.events)
        if (event.type == type && event.subtype == subtype) event.action = std::move(action);
    return object;
}

CInstance* Find(int32_t id) { return InstanceIdMap.Find(id); }

// Requests the room given for the frame running, if any.
THarnessAction GotoOnFrames(std::map<int32_t, int32_t> rooms)
{
    return [rooms](CInstance*, CInstance*) {
        const auto found = rooms.find(CEngineHarness::Current()->Frame());
        if (found != rooms.end()) Command_GotoRoom(found->second);
    };
}

// Moves the instance one pixel right on every call and names its place:
// state that survives a visit shows as a growing x.
void CountVisit(CInstance* self, CInstance*)
{
    self->x += 1.0f;
    CEngineHarness::Current()->Trace("  x " + std::to_string(int32_t(self->x)));
}

} // namespace

// Each placed instance in placement order gets Pre-Create, its pre-creation
// code, Create and its creation code; then Game Start, the room's creation
// code and Room Start walk the active list in depth order. An instance
// destroyed by an earlier instance's Create gets no creation events.
TEST(EngineTrace, PlacedInstancesStartInOrder)
{
    SHarnessGame game;
    game.objects.push_back(ObjectWith("obj_a", EVENT_CREATE, 0, [](CInstance* self, CInstance*) {
        if (self->id == 100001) Command_DestroyInstance(Find(100004));
    }));
    game.objects.push_back(SHarnessObject{"obj_b", RoomEvents()});
    game.objects[1].depth = -5;
    SHarnessRoom room = HarnessRoom("room_first", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002),
                                                   HarnessPlaced(0, 100003), HarnessPlaced(1, 100004)});
    for (int32_t i : {0, 1, 3}) room.instances[size_t(i)].creationCode = HarnessCode();
    for (int32_t i : {0, 3}) room.instances[size_t(i)].preCreationCode = HarnessCode();
    room.creationCode = HarnessCode();
    game.rooms = {room};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.Stop();
    EngineHarness_ExpectGolden("start_order", harness.TraceText());
}

// A persistent instance travels with the game; a persistent room keeps its
// instances and their state, and re-entering it runs only Room Start. While
// the room change is pending the rest of the Step stage runs no Step event.
TEST(EngineTrace, PersistentRoomsAndInstances)
{
    SHarnessGame game;
    game.objects = {ObjectWith("obj_p", EVENT_OTHER, kOtherRoomStart, CountVisit),
                    SHarnessObject{"obj_a", RoomEvents()},
                    ObjectWith("obj_b", EVENT_OTHER, kOtherRoomStart, CountVisit)};
    game.objects[0].persistent = true;
    game.objects[0].events.push_back({EVENT_STEP, 0, GotoOnFrames({{1, 1}, {2, 0}, {3, 1}})});
    game.objects[2].events.push_back({EVENT_STEP, 0});
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)}),
                  HarnessRoom("room_b", {HarnessPlaced(2, 100003)})};
    game.rooms[1].persistent = true;

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(4);
    harness.Stop();
    EngineHarness_ExpectGolden("persistent_rooms", harness.TraceText());
}

// A room change requested while the first room starts: the events that
// walk the whole room wait for no change, the room's creation code runs,
// and the game goes to the requested room before the first frame.
TEST(EngineTrace, RoomGotoInTheFirstRoomsCreate)
{
    SHarnessGame game;
    game.objects = {ObjectWith("obj_a", EVENT_CREATE, 0, [](CInstance*, CInstance*) { Command_GotoRoom(1); }),
                    SHarnessObject{"obj_b", RoomEvents()}};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001)}), HarnessRoom("room_b", {HarnessPlaced(1, 100002)})};
    game.rooms[0].creationCode = HarnessCode();

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.Stop();
    EngineHarness_ExpectGolden("goto_in_first_create", harness.TraceText());
}
