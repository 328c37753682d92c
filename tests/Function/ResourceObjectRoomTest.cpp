// The object, room and legacy tile built-ins in running games of both
// formats: the parent cycle check and what inheritance does after a
// change, room definitions and the records a room places when it next
// starts, and the tiles of the running room by id and by depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Function/ResourceTestSupport.h"
#include "Room/Room.h"
#include "Room/Room_Main.h"
#include "Room/Room_Tiles.h"
#include "Run/Run_Room.h"
#include "Runner/Loomcraft.h"

namespace {

// The step events of obj_a and obj_b say which object's handler ran for
// which instance.
THarnessAction StepOf(const char* holder)
{
    // The lambda copies the pointer, not the text, so holder has to outlive the game; the callers
    // pass string literals. The handler's owner comes first in the line and the running instance
    // second, as in "obj_b step for obj_c 100001".
    return [holder](CInstance* self, CInstance*) {
        CEngineHarness::Current()->Trace(std::string(holder) + " step for " + EngineHarness_Name(self));
    };
}

// obj_b's parent is obj_a and obj_c's obj_b; one instance of obj_c in
// room_a, and an empty room_b.
SHarnessGame FamilyGame(bool newFormat)
{
    SHarnessGame game;
    game.newFormat = newFormat;
    // An object's index is its place in game.objects: obj_a is 0, obj_b 1 and obj_c 2. The parent
    // fields and the built-in calls in the tests use these numbers, so reordering the list changes
    // what they refer to.
    SHarnessObject a;
    a.name = "obj_a";
    a.events = {{EVENT_STEP, 0, StepOf("obj_a")}};
    SHarnessObject b;
    b.name = "obj_b";
    b.parent = 0;
    b.events = {{EVENT_STEP, 0, StepOf("obj_b")}};
    // obj_c gets no events of its own, so a step line for its instance shows which ancestor
    // supplied the handler.
    SHarnessObject c;
    c.name = "obj_c";
    c.parent = 1;
    game.objects = {a, b, c};
    // HarnessPlaced takes the object index and then the instance id. Rooms are numbered by
    // position too, so room_a is 0 and room_b is 1.
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(2, 100001)}), HarnessRoom("room_b", {})};
    return game;
}

class ResourceObjectRoom : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // This is a global of the runner, not part of the harness, so TearDown has to set it back
        // for the tests that follow.
        Runner_ShowErrors = false;
        ASSERT_TRUE(m_harness.Booted());
        // One frame runs before each test body, so the room is already running and frame 1 is in
        // the trace; later Step(1) calls produce frames 2 and 3.
        ASSERT_EQ(m_harness.Step(1), 1);
        // Reading a console consumes it. Dropping the start-up output here lets a test compare a
        // later read with the empty string.
        m_consoles.Errors();
        m_consoles.Debug();
    }

    void TearDown() override { Runner_ShowErrors = true; }

    std::string Reported() { return m_consoles.Errors(); }

    static bool Holds(const std::string& reports, const char* message)
    {
        // The newlines on both sides make the message match a whole line, so a longer line that
        // merely contains it does not count.
        return reports.find(std::string("\n") + message + "\n") != std::string::npos;
    }

    std::vector<std::string> StepLines(int32_t frame)
    {
        std::vector<std::string> lines;
        bool in = false;
        for (const std::string& line : m_harness.TraceLines()) {
            // A "frame N" line opens a section that lasts until the next such line. The whole line
            // is compared, so asking for frame 1 does not also pick up frame 10, and lines before
            // the first header are left out.
            if (line.rfind("frame ", 0) == 0) in = line == "frame " + std::to_string(frame);
            if (in && line.find(" step for ") != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    // The harness is declared before the console cursor because members are initialised in
    // declaration order and the cursor is built from the harness.
    CEngineHarness m_harness{FamilyGame(GetParam())};
    CConsoleCursor m_consoles{m_harness};
};

// With B under A and C under B: (A, C) is refused as a cycle, (A, A) does
// nothing, and (C, A) moves C under A, which the next step follows.
TEST_P(ResourceObjectRoom, ParentCycleCheckAndInheritance)
{
    // Exactly one line is expected: the nearest ancestor with a step handler runs, and obj_a's
    // handler further up the chain does not run as well.
    EXPECT_EQ(StepLines(1), std::vector<std::string>{"obj_b step for obj_c 100001"});
    // obj_c's chain already runs 2, 1, 0, so putting object 0 under object 2 would close a loop.
    // The parent read back stays -1.
    Call("object_set_parent", Builtin_Reals({0, 2}));
    EXPECT_TRUE(Holds(Reported(), "Creating a cycle in the parent relation."));
    EXPECT_EQ(CallReal("object_get_parent", {Real(0)}), -1);
    Call("object_set_parent", Builtin_Reals({0, 0}));
    EXPECT_EQ(Reported(), "");
    EXPECT_EQ(CallReal("object_get_parent", {Real(0)}), -1);
    // Only objects 0 to 2 exist, so parent 7 is refused and obj_c keeps parent 1.
    Call("object_set_parent", Builtin_Reals({2, 7}));
    EXPECT_TRUE(Holds(Reported(), "Setting a non-existing parent."));
    EXPECT_EQ(CallReal("object_get_parent", {Real(2)}), 1);

    Call("object_set_parent", Builtin_Reals({2, 0}));
    EXPECT_EQ(Reported(), "");
    EXPECT_EQ(CallReal("object_get_parent", {Real(2)}), 0);
    // The first argument is the object and the second the possible ancestor. With obj_c directly
    // under obj_a, obj_b has dropped out of the chain.
    EXPECT_EQ(CallReal("object_is_ancestor", Builtin_Reals({2, 1})), 0);
    EXPECT_EQ(CallReal("object_is_ancestor", Builtin_Reals({2, 0})), 1);
    EXPECT_EQ(CallReal("object_is_ancestor", Builtin_Reals({0, 0})), 0) << "not its own ancestor";
    m_harness.Step(1);
    EXPECT_EQ(StepLines(2), std::vector<std::string>{"obj_a step for obj_c 100001"});

    // Parent -1 is accepted as "no parent", unlike the non-existing index 7 above.
    Call("object_set_parent", Builtin_Reals({2, -1}));
    EXPECT_EQ(CallReal("object_get_parent", {Real(2)}), -1);
    m_harness.Step(1);
    EXPECT_EQ(StepLines(3), std::vector<std::string>{}) << "a cleared parent leaves nothing to inherit";
}

// Every object query of a missing object, and the messages of the object
// built-ins; the format decides which depth and view names exist.
TEST_P(ResourceObjectRoom, ObjectsThatNameNothing)
{
    const double added = CallReal("object_add");
    EXPECT_EQ(TextOf(Call("object_get_name", {Real(added)})), "__newobject" + std::to_string(int(added)));
    // Deleting the new object leaves an index that was valid a moment ago, which the loop below
    // uses beside the plainly invalid -1.
    EXPECT_EQ(CallReal("object_delete", {Real(added)}), 1);
    struct SQuery {
        const char* name;
        double missing;
    };
    const SQuery queries[] = {{"object_exists", 0},     {"object_get_sprite", -1},  {"object_get_mask", -1},
                              {"object_get_parent", -1}, {"object_get_solid", 0},   {"object_get_visible", 0},
                              {"object_get_persistent", 0}, {"object_get_physics", 0}, {"object_is_ancestor", 0}};
    for (double index : {-1.0, added}) {
        // The second value is there for object_is_ancestor, which takes two arguments; the other
        // queries are registered with one.
        for (const SQuery& query : queries)
            EXPECT_EQ(CallReal(query.name, Builtin_Reals({index, 0})), query.missing) << query.name << " " << index;
        EXPECT_EQ(TextOf(Call("object_name", {Real(index)})), "<undefined>");
    }
    EXPECT_EQ(CallReal("object_delete", {Real(added)}), 0);
    EXPECT_TRUE(Holds(Reported(), "Trying to delete non-existing object."));
    // The deprecation notice goes to the debug console, so it is looked for there and does not
    // disturb the empty error read further down.
    Call("object_event_add", Builtin_Reals({0, 3, 0, 0}));
    EXPECT_NE(m_consoles.Debug().find("object_event_add :: deprecated function\n"), std::string::npos);
    EXPECT_EQ(CallReal("room_exists", {Real(9)}), 0);
    EXPECT_EQ(TextOf(Call("room_get_name", {Real(-1)})), "<undefined>");
    EXPECT_EQ(CallReal("room_duplicate", {Real(9)}), -1);
    Call("room_set_width", Builtin_Reals({9, 100}));
    EXPECT_EQ(Reported(), "") << "a missing room is ignored";
    // Unlike room_set_width and room_duplicate, room_assign does report a source room that does
    // not exist.
    Call("room_assign", Builtin_Reals({0, 9}));
    EXPECT_TRUE(Holds(Reported(), "Error assigning a room."));
    const double room = CallReal("room_add");
    EXPECT_EQ(TextOf(Call("room_get_name", {Real(room)})), "__newroom" + std::to_string(int(room)));
    // The copy takes the index right after the room just added, so both calls append to the same
    // list.
    EXPECT_EQ(CallReal("room_duplicate", {Real(0)}), room + 1);
    Call("object_set_solid", Builtin_Reals({0, 1}));
    EXPECT_EQ(CallReal("object_get_solid", {Real(0)}), 1);
    int32_t id = -1;
    // Only the found or not found result matters, and id is just the required output. A name of
    // the other format is not registered at all, so a script cannot reach it.
    EXPECT_EQ(Code_Function_Find("object_get_depth", &id), !GetParam());
    EXPECT_EQ(Code_Function_Find("room_set_view", &id), !GetParam());
    EXPECT_EQ(Code_Function_Find("room_get_viewport", &id), GetParam());
    EXPECT_EQ(Code_Function_Find("room_set_camera", &id), GetParam());
    EXPECT_EQ(Code_Function_Find("sprite_get_speed", &id), GetParam());
}

// The alpha of room_tile_add_ext, clamped, in the colour's top byte; a
// missing background is reported before the room is looked at.
TEST_P(ResourceObjectRoom, RoomTileColours)
{
    const double background = CallReal("background_create_colour", Builtin_Reals({16, 16, 0xFFFFFF}));
    // Room 1 is not the running room, so the records examined here are those of its definition.
    CRoom* room = Room_Get(1);
    ASSERT_NE(room, nullptr);
    // 2 is clamped to 1 and gives 0xFF; -1 and NaN give 0; 0.5 * 255 = 127.5 loses its fraction
    // and gives 0x7F. The lower three bytes stay white because the call takes no colour.
    const struct {
        double alpha;
        uint32_t colour;
    } cases[] = {{2, 0xFFFFFFFFu}, {-1, 0x00FFFFFFu}, {0.5, 0x7FFFFFFFu}, {__builtin_nan(""), 0x00FFFFFFu}};
    for (const auto& c : cases) {
        const double id =
            CallReal("room_tile_add_ext", Builtin_Reals({1, background, 0, 0, 8, 8, 4, 4, 10, 1, 1, c.alpha}));
        EXPECT_GT(id, 0);
        // New records are appended, so the tile just added is the one at count - 1.
        EXPECT_EQ(room->placedTiles.records[room->placedTiles.count - 1].colour, c.colour) << c.alpha;
    }
    const double plain = CallReal("room_tile_add", Builtin_Reals({1, background, 0, 0, 8, 8, 4, 4, 10}));
    EXPECT_EQ(plain, Room_GetLastTileId()) << "the runner's last tile id";
    EXPECT_EQ(room->placedTiles.records[room->placedTiles.count - 1].colour, 0xFFFFFFFFu);
    // Room 40 and background 77 are both invalid, yet only the background is reported, which shows
    // the order of the two checks.
    EXPECT_EQ(CallReal("room_tile_add", Builtin_Reals({40, 77, 0, 0, 8, 8, 4, 4, 10})), -1);
    EXPECT_TRUE(Holds(Reported(), "Background does not exist."));
    EXPECT_EQ(CallReal("room_tile_add", Builtin_Reals({40, background, 0, 0, 8, 8, 4, 4, 10})), -1);
    EXPECT_EQ(Reported(), "") << "a missing room alone says nothing";
    Call("room_tile_clear", {Real(1)});
    EXPECT_EQ(room->placedTiles.count, 0);
}

// Records added to a room definition appear when the room next starts.
TEST_P(ResourceObjectRoom, AddedRecordsAppearWhenTheRoomStarts)
{
    const double background = CallReal("background_create_colour", Builtin_Reals({16, 16, 0xFFFFFF}));
    // The arguments are room, x, y and object. The position loses its fraction, so 10.7 and 20.2
    // become the 10 and 20 checked on the instance below.
    const double instance = CallReal("room_instance_add", Builtin_Reals({1, 10.7, 20.2, 0}));
    const double tile = CallReal("room_tile_add", Builtin_Reals({1, background, 0, 0, 8, 8, 30, 40, 5}));
    EXPECT_EQ(CallReal("room_instance_add", Builtin_Reals({9, 0, 0, 0})), -1);
    Call("room_set_caption", {Real(1), Text("second")});
    Call("room_set_width", Builtin_Reals({1, 320}));
    Call("room_goto", {Real(1)});
    m_harness.Step(2);
    ASSERT_EQ(m_harness.Room(), 1);
    // room_b was defined without instances, so the single obj_a instance can only come from the
    // added record, and it keeps the id that room_instance_add returned.
    const std::vector<CInstance*> placed = m_harness.Instances(0);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->id, int32_t(instance));
    EXPECT_EQ(placed[0]->x, 10.0f);
    EXPECT_EQ(placed[0]->y, 20.0f);
    // The id handed out for the definition's record also names the tile in the running room, so a
    // script can keep it across the room change.
    EXPECT_EQ(CallReal("tile_exists", {Real(tile)}), 1);
    EXPECT_EQ(CallReal("tile_get_x", {Real(tile)}), 30);
    EXPECT_EQ(CallReal("tile_get_depth", {Real(tile)}), 5);
    EXPECT_EQ(Run_CurrentRoom->width, 320);
}

// Views, viewports and cameras of the definitions; five zeros for a view
// outside the eight.
TEST_P(ResourceObjectRoom, ViewSlots)
{
    const CRoom* room = Room_Get(0);
    // Each branch calls built-ins registered for one format only, so they cannot share a path.
    if (GetParam()) {
        Call("room_set_viewport", Builtin_Reals({0, 2, 1, 5, 6, 70, 80}));
        EXPECT_EQ(RowOf(Call("room_get_viewport", Builtin_Reals({0, 2}))), (std::vector<double>{1, 5, 6, 70, 80}));
        EXPECT_EQ(RowOf(Call("room_get_viewport", Builtin_Reals({0, 9}))), (std::vector<double>{0, 0, 0, 0, 0}));
        EXPECT_EQ(RowOf(Call("room_get_viewport", Builtin_Reals({7, 0}))), (std::vector<double>{0, 0, 0, 0, 0}));
        Call("room_set_camera", Builtin_Reals({0, 3, 4}));
        EXPECT_EQ(CallReal("room_get_camera", Builtin_Reals({0, 3})), 4);
        // Views run from 0 to 7, so 8 is the first one outside; the camera query answers -1 there
        // instead of zeros.
        EXPECT_EQ(CallReal("room_get_camera", Builtin_Reals({0, 8})), -1);
    } else {
        Call("room_set_view",
             Builtin_Reals({0, 1, 1, 10, 20, 300, 200, 1, 2, 600, 400, 16, 17, 3, 4, 0}));
        // Four of the sixteen arguments are spot-checked: the sixth (300), eleventh (400),
        // thirteenth (17) and last (0). A shift in the argument order would show in them.
        EXPECT_EQ(room->views[1].viewW, 300.0f);
        EXPECT_EQ(room->views[1].portH, 400);
        EXPECT_EQ(room->views[1].vborder, 17);
        EXPECT_EQ(room->views[1].follow, 0);
    }
    Call("room_set_background", Builtin_Reals({0, 8, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0.5}));
    // Slot 7 is the last of the eight; if an index of 8 were clamped instead of ignored, it would
    // have become visible here.
    EXPECT_FALSE(room->backgrounds[7].visible) << "slot 8 changes nothing";
    Call("room_set_background", Builtin_Reals({0, 7, 1, 1, 0, 3, 4, 0, 0, 1, 2, 0.5}));
    EXPECT_TRUE(room->backgrounds[7].visible);
    EXPECT_EQ(room->backgrounds[7].vspeed, 2.0f);
    EXPECT_EQ(room->backgrounds[7].alpha, 0.5f);
    EXPECT_EQ(Reported(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, ResourceObjectRoom, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Newer" : "Older"; });

// ================================================================== tiles

class ResourceTile : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        ASSERT_TRUE(m_harness.Booted());
        ASSERT_EQ(m_harness.Step(1), 1);
        m_background = CallReal("background_create_colour", Builtin_Reals({32, 32, 0xFFFFFF}));
        m_consoles.Errors();
    }

    void TearDown() override { Runner_ShowErrors = true; }

    // A tile of w x h at (x, y) and the depth; its id.
    double Add(double x, double y, double w, double h, double depth)
    {
        // The source corner is fixed at (0, 0) in the background; size comes before position in
        // the built-in's argument order.
        return CallReal("tile_add", Builtin_Reals({m_background, 0, 0, w, h, x, y, depth}));
    }

    CEngineHarness m_harness{FamilyGame(false)};
    CConsoleCursor m_consoles{m_harness};
    double m_background = -1;
};

// Ids follow one another; a deleted tile's id names nothing: "Tile does
// not exist." and 0 from every getter, nothing from the setters, and no
// message from tile_exists.
TEST_F(ResourceTile, IdsAndMissingTiles)
{
    const double first = Add(0, 0, 8, 8, 10);
    const double second = Add(0, 0, 8, 8, 10);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(CallReal("tile_add", Builtin_Reals({99, 0, 0, 8, 8, 0, 0, 0})), -1);
    EXPECT_NE(m_consoles.Errors().find("\nBackground does not exist.\n"), std::string::npos);
    Call("tile_delete", {Real(first)});
    const char* getters[] = {"tile_get_x",      "tile_get_y",       "tile_get_left",   "tile_get_top",
                             "tile_get_width",  "tile_get_height",  "tile_get_depth",  "tile_get_visible",
                             "tile_get_xscale", "tile_get_yscale",  "tile_get_blend",  "tile_get_alpha",
                             "tile_get_background"};
    for (const char* getter : getters) {
        EXPECT_EQ(CallReal(getter, {Real(first)}), 0) << getter;
        // Each read empties the console, so every getter has to produce the message itself and
        // cannot pass on the one before it.
        EXPECT_NE(m_consoles.Errors().find("\nTile does not exist.\n"), std::string::npos) << getter;
    }
    Call("tile_set_position", Builtin_Reals({first, 5, 5}));
    EXPECT_NE(m_consoles.Errors().find("\nTile does not exist.\n"), std::string::npos);
    EXPECT_EQ(CallReal("tile_exists", {Real(first)}), 0);
    EXPECT_EQ(m_consoles.Errors(), "");
    EXPECT_EQ(CallReal("tile_get_count"), 1);
    // tile_get_id takes a position in the list, not an id. After the deletion the second tile
    // moves up to position 0, and position 1 lies past the end.
    EXPECT_EQ(CallReal("tile_get_id", {Real(0)}), second);
    EXPECT_EQ(CallReal("tile_get_id", {Real(1)}), -1);
    EXPECT_EQ(CallReal("tile_get_blend", {Real(second)}), 0xFFFFFF);
    EXPECT_EQ(CallReal("tile_get_alpha", {Real(second)}), 1);
    EXPECT_EQ(CallReal("tile_get_visible", {Real(second)}), 1);
}

// The tile whose box centre is nearest the point; on a tie the earlier
// one; a point on the right or bottom edge is outside.
TEST_F(ResourceTile, FindByNearestCentre)
{
    const double big = Add(0, 0, 20, 20, 5);      // centre (10, 10)
    const double small = Add(4, 4, 4, 4, 5);      // centre (6, 6)
    const double twin = Add(4, 4, 4, 4, 5);       // the same box, later
    const double other = Add(4, 4, 4, 4, 6);      // another depth
    // small and twin share the centre (6, 6) at distance 0, so the tie goes to small, while big's
    // centre is 4 away on both axes.
    EXPECT_EQ(CallReal("tile_layer_find", Builtin_Reals({5, 6, 6})), small);
    EXPECT_EQ(CallReal("tile_layer_find", Builtin_Reals({5, 12, 12})), big);
    EXPECT_EQ(CallReal("tile_layer_find", Builtin_Reals({6, 5, 5})), other);
    EXPECT_EQ(CallReal("tile_layer_find", Builtin_Reals({5, 8, 5})), big) << "x = 8 is the small tiles' right edge";
    EXPECT_EQ(CallReal("tile_layer_find", Builtin_Reals({5, 20, 5})), -1) << "nor is x = 20 inside the big tile";
    EXPECT_EQ(CallReal("tile_layer_find", Builtin_Reals({5, 5, 20})), -1) << "the bottom edge";
    EXPECT_EQ(CallReal("tile_layer_find", Builtin_Reals({7, 5, 5})), -1);
    // The point (5, 5) lies in all three tiles of depth 5 and all three go, not just the nearest
    // one; the tile at depth 6 covers the point too and stays.
    Call("tile_layer_delete_at", Builtin_Reals({5, 5, 5}));
    EXPECT_EQ(RowOf(Call("tile_get_ids")), (std::vector<double>{other}));
    (void)twin;
}

// The ids at a depth in list order; [0] for a depth without tiles in a
// room that has some; the layer operations act on one depth.
TEST_F(ResourceTile, LayersByDepth)
{
    EXPECT_EQ(Call("tile_get_ids_at_depth", {Real(3)}).Kind(), KIND_UNDEFINED) << "a room without tiles";
    EXPECT_EQ(Call("tile_get_ids").Kind(), KIND_UNDEFINED);
    const double a = Add(0, 0, 8, 8, 3);
    const double b = Add(10, 0, 8, 8, 4);
    const double c = Add(20, 0, 8, 8, 3);
    EXPECT_EQ(RowOf(Call("tile_get_ids_at_depth", {Real(3)})), (std::vector<double>{a, c}));
    EXPECT_EQ(RowOf(Call("tile_get_ids_at_depth", {Real(9)})), (std::vector<double>{0}));
    EXPECT_EQ(RowOf(Call("tile_get_ids")), (std::vector<double>{a, b, c}));
    // tile_get_ids is registered with no arguments, so a single one is enough for the error and an
    // undefined result.
    EXPECT_EQ(Call("tile_get_ids", {Real(1)}).Kind(), KIND_UNDEFINED);
    EXPECT_NE(m_consoles.Errors().find("\nIncorrect argument count\n"), std::string::npos);
    Call("tile_layer_hide", {Real(3)});
    EXPECT_EQ(CallReal("tile_get_visible", {Real(a)}), 0);
    EXPECT_EQ(CallReal("tile_get_visible", {Real(b)}), 1);
    Call("tile_layer_shift", Builtin_Reals({3, 1, 2}));
    EXPECT_EQ(CallReal("tile_get_x", {Real(c)}), 21);
    EXPECT_EQ(CallReal("tile_get_y", {Real(c)}), 2);
    // The moved tiles keep their places in the list: a and c join b at depth 4 and the order is
    // still a, b, c. Deleting that depth then empties the room.
    Call("tile_layer_depth", Builtin_Reals({3, 4}));
    EXPECT_EQ(RowOf(Call("tile_get_ids_at_depth", {Real(4)})), (std::vector<double>{a, b, c}));
    Call("tile_layer_delete", {Real(4)});
    EXPECT_EQ(CallReal("tile_get_count"), 0);
}

}  // namespace
