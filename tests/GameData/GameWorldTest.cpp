// The builder's world module: its general, options, object, room, path and
// shader chunks in a data file read back through the engine's own loaders,
// checked against the game's rules (every event unit bound to its object,
// no parent chain through object 0, the placed ids, the parameters
// reaching the rooms), and the refusal of parameters no game can run with.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "GameData.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Room/Room_Main.h"
#include "Room/RoomTestSupport.h"
#include "World.h"
#include "game/GameUnits.h"

namespace {

// Rooms from this index on are the levels: they are expected to have views enabled, five placed
// instances and five scrolling backgrounds.
constexpr int32_t kFirstLevelRoom = 6;
// The only object whose placed instances are expected to carry creation code; the lineage test
// ties the index to the name obj_virtual_key.
constexpr int32_t kKeyObject = 35;

// Builds the world and packs its six parts into one data file. A failed build is reported with
// EXPECT, because ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> WorldFile(const SGameParameters& parameters)
{
    SGameWorld world;
    std::string error;
    EXPECT_TRUE(GameWorld_Build(parameters, &world, &error)) << error;
    CDataFileWriter writer;
    writer.AddChunk("GEN8", world.general);
    writer.AddChunk("OPTN", world.options);
    writer.AddChunk("PATH", world.paths);
    writer.AddChunk("SHDR", world.shaders);
    writer.AddChunk("OBJT", world.objects);
    writer.AddChunk("ROOM", world.rooms);
    return writer.Build();
}

// Each test calls Load first and then queries the engine's global object, room and path tables,
// which the load has filled.
class GameWorldLoad : public testing::Test {
protected:
    // Loads the world of the parameters as the runner loads a game.
    void Load(const SGameParameters& parameters)
    {
        m_guard.UseImage(WorldFile(parameters));
        // LoadGameData runs only if Code_Load succeeded. A failed ASSERT here leaves Load alone
        // and not the test that called it.
        ASSERT_TRUE(Code_Load(GameDataImage, GameDataImageSize) && LoadGameData()) << m_guard.Errors();
        EXPECT_EQ(m_guard.Errors(), "");
    }
    // Runs after a failed test too, and while m_guard still exists, since the fixture's members
    // are destroyed later.
    void TearDown() override { Path_FreeAll(); }

    // Answers -1 for a missing event or an event without code, so a comparison fails with a
    // readable number instead of following a null pointer.
    static int32_t CodeOf(const CEvent* event)
    {
        return event != nullptr && event->code != nullptr ? event->code->codeIndex : -1;
    }
    // The overload for placed instances, whose records hold a number to look up rather than a
    // pointer; -1 again stands for no code.
    static int32_t CodeOf(int32_t place)
    {
        const CCode* code = Code_GetEntry(place);
        return code != nullptr ? code->codeIndex : -1;
    }

    CRoomTestGuard m_guard;
};

TEST_F(GameWorldLoad, EveryEventUnitIsBoundToItsObjectAndNoOther)
{
    Load(SGameParameters{});
    ASSERT_EQ(Object_Count(), kWorldObjectCount);
    int32_t units = 0;
    // The position in kGameUnits is also the code index the bound event must report, so reordering
    // the table without the code entries shows up here.
    for (int32_t code = 0; code < kGameUnitCount; ++code) {
        const SGameUnit& unit = kGameUnits[code];
        if (unit.kind != kGameUnitObjectEvent) continue;
        ++units;
        CObject* object = Object_Get(unit.owner);
        ASSERT_NE(object, nullptr) << unit.name;
        EXPECT_EQ(CodeOf(object->GetEvent(unit.eventType, unit.subtype)), code) << unit.name;
    }
    // Counts from the objects' side. One event slot reports one code index, so no two units can
    // have matched the same slot above; equal totals therefore leave no slot without a unit.
    int32_t bound = 0;
    for (int32_t i = 0; i < kWorldObjectCount; ++i)
        for (int32_t type = 0; type < kObjectEventTypeCount; ++type)
            for (int32_t subtype = 0; subtype < Object_Get(i)->events[type].count; ++subtype)
                bound += Object_Get(i)->GetEvent(type, subtype) != nullptr ? 1 : 0;
    // Pinned so that units lost from the table are noticed, since the loop above would only check
    // the ones that remain. Adding an object event means changing it.
    EXPECT_EQ(units, 207);
    EXPECT_EQ(bound, units) << "an object holds an event no unit stands for";
}

TEST_F(GameWorldLoad, ParentsFormTheEnemyFamiliesAndNothingDescendsFromObjectZero)
{
    Load(SGameParameters{});
    struct SLineage {
        std::vector<int32_t> children;
        std::vector<int32_t> ancestors;
    };
    // Every child of a row must reach every ancestor of that row, whether directly or further up
    // the chain.
    const SLineage kLineages[] = {
        {{9, 10, 11, 12, 13}, {8, 6}},  // bosses
        {{14, 15}, {7}},                // enemy shots
        {{17, 18, 19}, {16, 6}},        // ships
        {{20, 21}, {6}},                // blocks and walls
    };
    for (const SLineage& lineage : kLineages)
        for (int32_t child : lineage.children)
            for (int32_t ancestor : lineage.ancestors)
                EXPECT_TRUE(Object_Get(child)->HasAncestor(ancestor)) << child << " under " << ancestor;
    // An object whose parent were written as 0 instead of none would be caught by the first check,
    // and a parent chain that loops back by the second.
    for (int32_t i = 0; i < kWorldObjectCount; ++i) {
        EXPECT_FALSE(Object_Get(i)->HasAncestor(0)) << i;
        EXPECT_FALSE(Object_Get(i)->HasAncestor(i)) << i;
    }
    EXPECT_EQ(Object_Find("obj_virtual_key"), kKeyObject);
    EXPECT_EQ(Object_Find("obj_particle"), 48);
    EXPECT_NE(Object_Get(27)->flags & kObjectFlagPersistent, 0u) << "obj_globe lives through every room";
    for (int32_t i = 36; i <= 47; ++i)
        EXPECT_EQ(Object_Get(i)->flags & kObjectFlagVisible, 0u) << "decoration " << i << " waits for its trophy";
}

TEST_F(GameWorldLoad, RoomsFollowInOrderWithTheParametersAndEveryPlacedId)
{
    SGameParameters parameters;
    // These two values are looked for again below, as the speed of every room and as the distance
    // between two instances in the levels.
    parameters.roomSpeed = 30;
    parameters.playerRhinoGap = 150;
    Load(parameters);
    ASSERT_EQ(Room_Count(), kWorldRoomCount);
    EXPECT_EQ(Room_First(), 0);
    EXPECT_EQ(Room_Last(), 10);
    for (int32_t i = 0; i + 1 < kWorldRoomCount; ++i) EXPECT_EQ(Room_Next(i), i + 1);
    EXPECT_EQ(Room_GetLastInstanceId(), kWorldLastPlacedId);

    // Shared by all rooms, so an id used in two different rooms is caught as well as one repeated
    // within a room.
    std::set<int32_t> ids;
    for (int32_t r = 0; r < kWorldRoomCount; ++r) {
        const CRoom* room = Room_Get(r);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->width, 640);
        EXPECT_EQ(room->height, 480);
        EXPECT_EQ(room->speed, 30) << r;
        EXPECT_FALSE(room->persistent);
        const int32_t creation = room->creationCode != nullptr ? room->creationCode->codeIndex : -1;
        EXPECT_EQ(creation, GameUnit_RoomCreation(r)) << r;
        EXPECT_EQ(room->viewsEnabled, r >= kFirstLevelRoom) << r;
        for (int32_t k = 0; k < room->placedInstances.count; ++k) {
            const SRoomInstanceRecord& placed = room->placedInstances.records[k];
            EXPECT_TRUE(ids.insert(placed.id).second) << "id " << placed.id << " placed twice";
            // Key ids map to their creation code by their offset from 100000: id 100282 asks for
            // instance 282. Other objects must have none.
            const int32_t expected = placed.objectIndex == kKeyObject ? GameUnit_InstanceCreation(placed.id - 100000) : -1;
            EXPECT_EQ(CodeOf(placed.creationCode), expected) << placed.id;
            // Without this, a key with no unit would pass the comparison above as -1 against -1.
            if (placed.objectIndex == kKeyObject) {
                EXPECT_GE(expected, 0) << placed.id;
            }
        }
    }
    // 46 ids and then 20, with a gap between the runs. Comparing whole sets reports missing ids as
    // well as unexpected ones.
    std::set<int32_t> expected;
    for (int32_t id = 100001; id <= 100046; ++id) expected.insert(id);
    for (int32_t id = 100282; id <= 100301; ++id) expected.insert(id);
    EXPECT_EQ(ids, expected);

    for (int32_t r = kFirstLevelRoom; r < kWorldRoomCount; ++r) {
        const CRoom* room = Room_Get(r);
        // Must stop the test on a mismatch, because records 0, 1 and 4 are read by position below.
        ASSERT_EQ(room->placedInstances.count, 5);
        const SRoomInstanceRecord* placed = room->placedInstances.records;
        EXPECT_EQ(placed[0].objectIndex, 1);
        EXPECT_EQ(placed[1].objectIndex, 4);
        EXPECT_EQ(placed[0].x - placed[1].x, 150) << "the rhino trails the player by the gap";
        EXPECT_LT(placed[0].x, 320) << "the spawner needs the player left of the middle";
        EXPECT_EQ(placed[4].objectIndex, 0);
        // Holds for a scale of 20 across and 15 down.
        EXPECT_EQ(placed[4].xscale * 32, 640.0f) << "the zone covers the room";
        EXPECT_EQ(placed[4].yscale * 32, 480.0f);
        EXPECT_TRUE(room->views[0].visible);
        for (int32_t slot = 0; slot < 5; ++slot) {
            EXPECT_TRUE(room->backgrounds[slot].visible) << r << " slot " << slot;
            EXPECT_EQ(room->backgrounds[slot].hspeed, -20.0f);
        }
    }
    const CRoomBackground& intro = Room_Get(0)->backgrounds[0];
    EXPECT_TRUE(intro.visible);
    EXPECT_EQ(intro.index, 0);
    EXPECT_FALSE(intro.htiled || intro.vtiled);
}

TEST_F(GameWorldLoad, MenuKeysSplitTheVolumeWidgetsAndSitUnderTheirButtons)
{
    Load(SGameParameters{});
    const CRoom* menu = Room_Get(2);
    int32_t halves = 0;
    int32_t keys = 0;
    for (int32_t k = 0; k < menu->placedInstances.count; ++k) {
        const SRoomInstanceRecord& placed = menu->placedInstances.records[k];
        if (placed.objectIndex != kKeyObject) {
            // Objects below 36 may stand anywhere; from 36 on they must lie above y = 220.
            EXPECT_TRUE(placed.objectIndex < 36 || placed.y < 220) << "decorations stay in the upper band";
            continue;
        }
        ++keys;
        // 0.5 is exact in binary floating point, so comparing with == is sound.
        if (placed.xscale == 0.5f) ++halves;
        if (placed.id == 100292 || placed.id == 100293) {
            EXPECT_EQ(placed.y, 445) << "moved up by its code when the export keys go";
        }
    }
    EXPECT_EQ(keys, 12);
    EXPECT_EQ(halves, 4);
}

TEST_F(GameWorldLoad, PathsAreClosedAndInsideTheRoom)
{
    Load(SGameParameters{});
    ASSERT_EQ(Path_Count(), kWorldPathCount);
    for (int32_t i = 0; i < kWorldPathCount; ++i) {
        const CPath* path = Path_Get(i);
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->GetClosed()) << i;
        EXPECT_GE(path->GetPrecision(), 0);
        EXPECT_LE(path->GetPrecision(), 8);
        // The limits are the 640 x 480 room size, with points on the edge allowed.
        for (int32_t p = 0; p < path->GetPointCount(); ++p) {
            EXPECT_GE(path->GetPoint(p).x, 0.0f);
            EXPECT_LE(path->GetPoint(p).x, 640.0f);
            EXPECT_GE(path->GetPoint(p).y, 0.0f);
            EXPECT_LE(path->GetPoint(p).y, 480.0f);
        }
    }
    EXPECT_EQ(Path_Get(0)->GetKind(), 0) << "the bosses' diamond has corners";
    EXPECT_EQ(Path_Get(0)->GetPoint(0).x, 520.0f);
    EXPECT_EQ(Path_Get(0)->GetPoint(0).y, 120.0f);
}

TEST(GameWorldBuild, RefusesParametersNoGameRunsWith)
{
    struct SCase {
        int32_t roomSpeed;
        int32_t gap;
        const char* cause;
    };
    // Each case spoils one parameter and keeps the other usable, so the error must name the right
    // cause; both zero and negative values are covered.
    const SCase kCases[] = {{0, 100, "room speed"}, {-60, 100, "room speed"}, {60, 0, "gap"}, {60, -5, "gap"}};
    for (const SCase& c : kCases) {
        SGameParameters parameters;
        parameters.roomSpeed = c.roomSpeed;
        parameters.playerRhinoGap = c.gap;
        SGameWorld world;
        std::string error;
        EXPECT_FALSE(GameWorld_Build(parameters, &world, &error));
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        // The sizes are unsigned, so the sum is zero only if all three chunks are empty.
        EXPECT_EQ(world.general.Size() + world.rooms.Size() + world.objects.Size(), 0u) << "nothing half built";
    }
}

}  // namespace
