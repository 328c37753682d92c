// The room table and the room order: slots and names from a written ROOM
// chunk, room_add, room_duplicate and room_assign, the order read from
// general chunks laid out by hand at each format version's offset, and
// previous and next in the order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Code/Code_Load.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Main.h"
#include "support/GeneralChunkWriter.h"
#include "support/RoomChunkWriter.h"

namespace {

// Both placed instances are copies of one entry, so they carry the same id and object 0. The width
// differs by room, which lets a test tell whose definition a slot holds: rm_a is 800 wide and rm_b
// 320.
SWrittenRoom Named(const std::string& name, int32_t width)
{
    SWrittenRoom room;
    room.name = name;
    room.caption = name + " caption";
    room.width = width;
    room.creationCode = 4;
    SWrittenRoomBackground background;
    background.index = 6;
    room.backgrounds.push_back(background);
    SWrittenRoomInstance placed;
    placed.object = 0;
    room.instances = {placed, placed};
    room.tiles.push_back(SWrittenRoomTile{});
    return room;
}

// Rooms at slots 0 and 2 ("rm_a", "rm_b"), slot 1 empty, and 4 more rooms
// when `more` is set (7 in all).
bool LoadRooms(CRoomTestGuard& guard, bool more = false)
{
    std::vector<std::optional<SWrittenRoom>> rooms = {Named("rm_a", 800), std::nullopt, Named("rm_b", 320)};
    // With `more` false the condition fails at once and the table keeps three slots. With it set,
    // the added rooms take slots 3 to 6 with widths 100 to 103.
    for (int32_t i = 0; more && i < 4; ++i) rooms.push_back(Named("rm_more" + std::to_string(i), 100 + i));
    CDataFileWriter writer;
    writer.AddChunk("GEN8", GeneralChunk(SGeneralChunkFields{}));
    writer.AddChunk("ROOM", RoomChunk_Write(rooms, 14));
    guard.UseImage(writer.Build());
    // Code is loaded first, and a failure there skips LoadGameData.
    return Code_Load(GameDataImage, GameDataImageSize) && LoadGameData();
}

// A general chunk of the version with every field 0 but the room order at
// `offset`, read by the chunk walk's reader.
bool LoadOrder(CRoomTestGuard& guard, uint8_t version, uint32_t offset, const std::vector<int32_t>& order)
{
    CRoomFixtureBytes f;
    // The version byte below is set by plain indexing, so the buffer must already reach past it.
    // This word makes it 180 bytes long; the longest order used here, four entries at offset 128,
    // ends at 16 + 128 + 4 + 16 = 164.
    f.Put(16 + 160, 0);
    f.bytes[16 + 1] = version;
    // The last instance id and the last tile id given out, which the id counters go on from.
    f.Put(16 + 12, 100000);
    f.Put(16 + 16, 10000000);
    // The count comes first and the entries follow: at offset 44 the count is at byte 60 and {3,
    // 1, 2} at 64, 68 and 72.
    f.Put(16 + offset, uint32_t(order.size()));
    for (size_t i = 0; i < order.size(); ++i) f.Put(16 + offset + 4 + 4 * uint32_t(i), uint32_t(order[i]));
    f.Close();
    memcpy(f.bytes.data() + 8, "GEN8", 4);
    guard.UseImage(f.bytes);
    return General_Load(CLoadStateGuard::At(16), ChunkSize(f.bytes, 0), GameDataImage);
}

}  // namespace

// =============================================================== table ===

TEST(RoomTable, SlotsAndNames)
{
    CRoomTestGuard guard;
    ASSERT_TRUE(LoadRooms(guard)) << guard.Errors();
    // The count is of slots, so the empty slot 1 is included.
    EXPECT_EQ(Room_Count(), 3);
    EXPECT_TRUE(Room_Exists(0));
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_TRUE(Room_Exists(2));
    for (int32_t index : {-1, 3, 1000}) {
        EXPECT_FALSE(Room_Exists(index));
        EXPECT_EQ(Room_Get(index), nullptr);
    }
    const struct {
        int32_t index;
        const char* name;
    } names[] = {{0, "rm_a"}, {1, "<undefined>"}, {2, "rm_b"}, {3, "<undefined>"}, {-1, "<undefined>"}};
    for (const auto& k : names) EXPECT_STREQ(Room_GetName(k.index), k.name) << k.index;
    EXPECT_EQ(Room_Find("rm_b"), 2);
    EXPECT_EQ(Room_Find("rm_a"), 0);
    EXPECT_EQ(Room_Find("RM_A"), -1) << "names compare exactly";
    // The text given for an empty slot is a placeholder and not a name: looking it up does not
    // lead back to slot 1.
    EXPECT_EQ(Room_Find("<undefined>"), -1);
    EXPECT_EQ(Room_Find(nullptr), -1);
    EXPECT_EQ(Room_Get(2)->width, 320);
}

TEST(RoomTable, AddGivesTheNextIndexAndName)
{
    CRoomTestGuard guard;
    ASSERT_TRUE(LoadRooms(guard, true)) << guard.Errors();
    ASSERT_EQ(Room_Count(), 7);
    // Kept from before the add, to show below that a new room joins the table but not the order.
    const int32_t first = Room_First();
    EXPECT_EQ(Room_Add(), 7);
    EXPECT_EQ(Room_Count(), 8);
    EXPECT_STREQ(Room_GetName(7), "__newroom7");
    EXPECT_EQ(Room_Find("__newroom7"), 7);
    const CRoom* room = Room_Get(7);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->hasRecord);
    EXPECT_EQ(room->placedInstances.count, 0);
    EXPECT_EQ(room->width, 640);
    EXPECT_EQ(room->speed, 30);
    EXPECT_EQ(room->colour, 0xC0C0C0u);
    EXPECT_EQ(Room_First(), first) << "the order is not changed";
    EXPECT_EQ(Room_Add(), 8);
}

TEST(RoomTable, DuplicateCopiesTheDefinitionAndItsPlacedTables)
{
    CRoomTestGuard guard;
    ASSERT_TRUE(LoadRooms(guard)) << guard.Errors();
    // An empty slot, an index below the table and one just past its end: each is refused and the
    // table does not grow.
    for (int32_t source : {1, -1, 3}) {
        EXPECT_EQ(Room_Duplicate(source), -1) << source;
        EXPECT_EQ(Room_Count(), 3);
    }
    ASSERT_EQ(Room_Duplicate(0), 3);
    EXPECT_STREQ(Room_GetName(3), "__newroom3");
    const CRoom* source = Room_Get(0);
    CRoom* copy = Room_Get(3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 800);
    EXPECT_STREQ(copy->caption, "rm_a caption");
    EXPECT_NE(copy->caption, source->caption) << "a copy of its own";
    EXPECT_EQ(copy->creationCode, source->creationCode);
    EXPECT_EQ(copy->backgrounds[0].index, 6);
    ASSERT_EQ(copy->placedInstances.count, 2);
    EXPECT_NE(copy->placedInstances.records, source->placedInstances.records);
    // Placed ids are copied as they are, not drawn anew from the counter.
    EXPECT_EQ(copy->placedInstances.records[1].id, source->placedInstances.records[1].id);
    EXPECT_EQ(copy->placedTiles.count, 1);
    EXPECT_EQ(copy->activeInstances.count, 0);
    EXPECT_EQ(InstanceIdMap.Count(), 0) << "a definition copy makes no instances";
    // Growing the copy's table is the test of separate ownership: the source must still hold its
    // two records.
    copy->AddInstanceRecord(0, 1.0f, 1.0f);
    EXPECT_EQ(Room_Get(0)->placedInstances.count, 2) << "the tables are not shared";
}

// The slot gets a fresh definition without instances; the one it held is
// destroyed (the leak checker would report it otherwise).
TEST(RoomTable, AssignReplacesTheDefinition)
{
    CRoomTestGuard guard;
    ASSERT_TRUE(LoadRooms(guard)) << guard.Errors();
    // With object 0 present the placed records could become instances, so the empty id map below
    // shows that an assign makes none.
    CRoomTestGuard::AddObject(0);
    const CRoom* before = Room_Get(2);
    // In turn an empty target, an empty source, a source past the end and a target below the
    // table. Slot 2 takes no part and must keep the very same room object.
    for (const auto& [index, source] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{0, 3}, std::pair{-1, 0}}) {
        EXPECT_FALSE(Room_Assign(index, source)) << index << " " << source;
        EXPECT_EQ(Room_Get(2), before);
        EXPECT_EQ(Room_Get(2)->width, 320);
    }
    // From here `before` points to a destroyed room and must not be used.
    ASSERT_TRUE(Room_Assign(2, 0));
    const CRoom* assigned = Room_Get(2);
    ASSERT_NE(assigned, nullptr);
    EXPECT_STREQ(Room_GetName(2), "rm_b") << "the slot keeps its name";
    EXPECT_EQ(assigned->width, 800);
    EXPECT_EQ(assigned->placedInstances.count, 2);
    EXPECT_EQ(assigned->activeInstances.count, 0);
    EXPECT_EQ(InstanceIdMap.Count(), 0) << "no live instances inside a definition";

    // The room being replaced is also the source here, so its contents have to be copied before it
    // is destroyed.
    ASSERT_TRUE(Room_Assign(0, 0)) << "a room may be assigned from itself";
    EXPECT_EQ(Room_Get(0)->width, 800);
    EXPECT_EQ(Room_Get(0)->placedInstances.count, 2);
    EXPECT_EQ(Room_Count(), 3);
}

// =============================================================== order ===

TEST(RoomOrder, ReadAtEachFormatVersionsOffset)
{
    const struct {
        uint8_t version;
        uint32_t offset;
    } cases[] = {{0, 44},   {7, 44},   {8, 100},  {9, 100},  {10, 104},
                 {11, 112}, {12, 120}, {13, 124}, {14, 128}, {20, 128}};
    // A wrong offset shows up in the result. If version 13 were read at 128 instead of 124, the
    // first entry 3 would be taken as the count and the order would be 1, 2, 0.
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.version));
        CRoomTestGuard guard;
        ASSERT_TRUE(LoadOrder(guard, k.version, k.offset, {3, 1, 2})) << guard.Errors();
        EXPECT_EQ(Room_First(), 3);
        EXPECT_EQ(Room_Last(), 2);
        EXPECT_EQ(Room_GetLastInstanceId(), 100000);
        EXPECT_EQ(Room_GetLastTileId(), 10000000);
    }
}

// Previous and next scan the order; a room that is not in it has neither.
TEST(RoomOrder, PreviousAndNext)
{
    // -1 stands for no neighbour. In {5, 6, 5, 6} room 5 has 6 before it only at its second place,
    // so the scan for the previous room must not give up at the first match.
    const struct {
        std::vector<int32_t> order;
        int32_t room;
        int32_t previous;
        int32_t next;
    } cases[] = {
        {{3, 1, 2}, 2, 1, -1}, {{3, 1, 2}, 3, -1, 1}, {{3, 1, 2}, 1, 3, 2},  {{3, 1, 2}, 7, -1, -1},
        {{3, 1, 2}, 0, -1, -1}, {{4}, 4, -1, -1},     {{}, 0, -1, -1},       {{5, 6, 5, 6}, 5, 6, 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.order) + " room " + std::to_string(k.room));
        CRoomTestGuard guard;
        ASSERT_TRUE(LoadOrder(guard, 14, 128, k.order)) << guard.Errors();
        EXPECT_EQ(Room_Previous(k.room), k.previous);
        EXPECT_EQ(Room_Next(k.room), k.next);
        EXPECT_EQ(Room_First(), k.order.empty() ? -1 : k.order.front());
        EXPECT_EQ(Room_Last(), k.order.empty() ? -1 : k.order.back());
    }
}

// The counters hold the last id given, and a new id is that plus one. Setting one may also lower
// it: after 5 the next instance id is 6.
TEST(RoomOrder, CountersGiveTheNextIds)
{
    CRoomTestGuard guard;
    ASSERT_TRUE(LoadOrder(guard, 14, 128, {0}));
    EXPECT_EQ(Room_NextInstanceId(), 100001);
    EXPECT_EQ(Room_GetLastInstanceId(), 100001);
    EXPECT_EQ(Room_NextTileId(), 10000001);
    Room_SetLastInstanceId(5);
    Room_SetLastTileId(6);
    EXPECT_EQ(Room_NextInstanceId(), 6);
    EXPECT_EQ(Room_NextTileId(), 7);
}
