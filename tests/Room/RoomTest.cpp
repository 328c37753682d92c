// Rooms: the ROOM record from a byte fixture laid out by hand and from
// written data files of several format versions, damaged records, a
// definition started as a running room, the placed-list editing and the
// Clean Up pass of destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Code/Code_Load.h"
#include "Object/Object_Main.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/MemoryManager.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Support/DataImage.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Turns a place in the code table into the code index found there, or -1 when the place has no
// entry. Tests compare the index because two loads of one record get different places.
int32_t CodeIndexAt(int32_t place)
{
    const CCode* code = Code_GetEntry(place);
    return code != nullptr ? code->codeIndex : -1;
}

// --------------------------------------------------------- byte fixture ---

// A version 9 "ROOM" chunk, file offsets:
//    16 slot count 2: room record at 28, no room (0)
//    28 record: name 380, caption 391, 800 x 600, speed 60, persistent,
//       colour 0x112233, show colour 0, creation code 7, flags 5 (views
//       enabled, the display not cleared), lists at 120, 168, 232, 324,
//       physics 1, four unread words 0xDEADBEEF, gravity (9.8, -0.5),
//       pixels to metres 0.25, no layer list
//   120 backgrounds: 1 at 128: visible, foreground, index 5, (-3, 7),
//       htiled 0, vtiled 1, speeds (2, -1), stretch 1
//   168 views: 1 at 176: visible, view (10, 20, 320, 240), port (5, 6, 640,
//       480), borders (16, 8), speeds (4, -1), follow 3
//   232 instances: 2 at 244 and 284: (32, 48) object 0 id 100010 code 11
//       scale (2, -1) colour 0x80FF0000 angle 45 pre-create 12; object -1
//       id 100011 without code
//   324 tiles: 1 at 332: (10, 20) background 3 source (0, 16, 32, 32)
//       depth 1000 id 10000005 scale (1, 2) colour 0x40FFFFFF
//   380 "rm_fixture", 391 "Caption"
std::vector<uint8_t> Version9Fixture()
{
    CRoomFixtureBytes f;
    f.PutWords(16, {2, 28, 0});
    // Fifteen words fill 28 to 87. The four list offsets among them stand at 68, 72, 76 and 80,
    // which is where the damage cases reach in to break them.
    f.PutWords(28, {380, 391, 800, 600, 60, 1, 0x00112233, 0, 7, 5, 120, 168, 232, 324, 1});
    // These occupy 88 to 103, so gravity starts at 104. A reader that did not step over them would
    // take the pattern for its physics values.
    f.PutWords(88, {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF});
    f.PutF(104, 9.8f);
    f.PutF(108, -0.5f);
    f.PutF(112, 0.25f);
    f.Put(116, 0);
    f.PutWords(120, {1, 128});
    f.PutWords(128, {1, 1, 5, uint32_t(-3), 7, 0, 1, 2, uint32_t(-1), 1});
    f.PutWords(168, {1, 176});
    f.PutWords(176, {1, 10, 20, 320, 240, 5, 6, 640, 480, 16, 8, 4, uint32_t(-1), 3});
    // An instance record is ten words, 40 bytes: 244 + 40 = 284 for the second, and 284 + 40 =
    // 324, where the tile list begins.
    f.PutWords(232, {2, 244, 284});
    f.PutWords(244, {32, 48, 0, 100010, 11});
    f.PutF(264, 2.0f);
    f.PutF(268, -1.0f);
    f.Put(272, 0x80FF0000u);
    f.PutF(276, 45.0f);
    f.Put(280, 12);
    f.PutWords(284, {0, 0, uint32_t(-1), 100011, uint32_t(-1)});
    f.PutF(304, 1.0f);
    f.PutF(308, 1.0f);
    f.Put(312, 0xFFFFFFFFu);
    f.PutF(316, 0.0f);
    f.Put(320, uint32_t(-1));
    f.PutWords(324, {1, 332});
    // A tile record is 48 bytes: nine whole numbers up to 368, two scales and a colour, ending at
    // 380 where the name starts.
    f.PutWords(332, {10, 20, 3, 0, 16, 32, 32, 1000, 10000005});
    f.PutF(368, 1.0f);
    f.PutF(372, 2.0f);
    f.Put(376, 0x40FFFFFFu);
    f.PutText(380, "rm_fixture");
    f.PutText(391, "Caption");
    f.Close();
    return f.bytes;
}

// The fixture has a ROOM chunk but no general chunk, so the format version is set by hand. It must
// be set before Room_Load, which picks the record layout by it.
bool LoadFixture(CRoomTestGuard& guard, const std::vector<uint8_t>& file, uint8_t version)
{
    GeneralInfo.version = version;
    guard.UseImage(file);
    return Room_Load(CLoadStateGuard::At(16), ChunkSize(file, 0), GameDataImage);
}

// ---------------------------------------------------------- written files ---

std::vector<uint8_t> WrittenGame(const std::vector<std::optional<SWrittenObject>>& objects,
                                 const std::vector<std::optional<SWrittenRoom>>& rooms, uint8_t version)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    // One version goes to the general chunk and to both chunk writers. If they differed, the
    // loader would read the records by another layout than the one they were written in.
    general.version = version;
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OBJT", ObjectChunk_Write(objects, version));
    writer.AddChunk("ROOM", RoomChunk_Write(rooms, version));
    return writer.Build();
}

// Unlike LoadFixture this runs the whole load, so the format version comes from the file's own
// general chunk. Code is loaded before the game data, and a failure there ends the load.
bool LoadWritten(CRoomTestGuard& guard, const std::vector<uint8_t>& file)
{
    guard.UseImage(file);
    return Code_Load(GameDataImage, GameDataImageSize) && LoadGameData();
}

SWrittenObject ObjectAtDepth(const char* name, int32_t depth)
{
    SWrittenObject object;
    object.name = name;
    object.depth = depth;
    return object;
}

}  // namespace

// ============================================================== loading ===

TEST(RoomLoad, Version9FixtureByteByByte)
{
    CRoomTestGuard guard;
    const std::vector<uint8_t> file = Version9Fixture();
    ASSERT_TRUE(LoadFixture(guard, file, 9)) << guard.Errors();
    EXPECT_EQ(Room_Count(), 2);
    // The second slot's record offset is 0, which makes an empty slot that still counts in
    // Room_Count.
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_GetName(0), "rm_fixture");
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->caption, "Caption");
    EXPECT_EQ(room->width, 800);
    EXPECT_EQ(room->height, 600);
    EXPECT_EQ(room->speed, 60);
    EXPECT_TRUE(room->persistent);
    EXPECT_EQ(room->colour, 0x112233u);
    EXPECT_FALSE(room->showColour);
    ASSERT_NE(room->creationCode, nullptr);
    EXPECT_EQ(room->creationCode->codeIndex, 7);
    EXPECT_STREQ(room->codeText, "");
    // Flags 5 is 1 + 4. Bit 1 turns the views on, bit 2 is clear and so leaves the window colour
    // off, and bit 4 works the other way round: set, it switches the clearing of the display off.
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_FALSE(room->clearViewsWithWindowColour);
    EXPECT_FALSE(room->clearDisplay) << "bit 2 set: the display is not cleared";
    EXPECT_TRUE(room->physicsWorldEnabled);
    // 9.8 becomes 9 and -0.5 becomes 0; rounding down would have given -1 for the second.
    EXPECT_EQ(room->gravityX, 9) << "truncated toward zero";
    EXPECT_EQ(room->gravityY, 0) << "truncated toward zero";
    EXPECT_EQ(room->pixelsToMetres, 0.25f);
    ASSERT_NE(room->physicsWorld, nullptr) << "a room with physics makes its world";
    EXPECT_EQ(room->physicsWorld->pixelToMetres, 0.25f);
    EXPECT_EQ(room->physicsWorld->updateSpeed, 60) << "the room's speed in the older format";
    // The world gets the room's truncated whole numbers, not the 9.8 and -0.5 of the file.
    EXPECT_EQ(room->physicsWorld->world->GetGravity(), b2Vec2(9.0f, 0.0f));

    const CRoomBackground& b = room->backgrounds[0];
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(b.foreground);
    EXPECT_EQ(b.index, 5);
    EXPECT_EQ(b.x, -3.0f);
    EXPECT_EQ(b.y, 7.0f);
    EXPECT_FALSE(b.htiled);
    EXPECT_TRUE(b.vtiled);
    EXPECT_EQ(b.hspeed, 2.0f);
    EXPECT_EQ(b.vspeed, -1.0f);
    EXPECT_EQ(b.xscale, 1.0f) << "background 5 does not exist: no stretch";
    EXPECT_EQ(b.yscale, 1.0f);
    EXPECT_EQ(b.blend, 0xFFFFFFu);
    EXPECT_EQ(b.alpha, 1.0f);
    // The file lists one background, so slot 1 shows the defaults that unlisted slots keep.
    EXPECT_EQ(room->backgrounds[1].index, -1);
    EXPECT_FALSE(room->backgrounds[1].visible);

    const CRoomView& v = room->views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 10.0f);
    EXPECT_EQ(v.viewY, 20.0f);
    EXPECT_EQ(v.viewW, 320.0f);
    EXPECT_EQ(v.viewH, 240.0f);
    EXPECT_EQ(v.portX, 5);
    EXPECT_EQ(v.portY, 6);
    EXPECT_EQ(v.portW, 640);
    EXPECT_EQ(v.portH, 480);
    EXPECT_EQ(v.hborder, 16);
    EXPECT_EQ(v.vborder, 8);
    EXPECT_EQ(v.hspeed, 4);
    EXPECT_EQ(v.vspeed, -1);
    EXPECT_EQ(v.follow, 3);
    // The surface and the camera have no field in the view record and stay at -1, meaning none.
    EXPECT_EQ(v.surface, -1);
    EXPECT_EQ(v.camera, -1);
    EXPECT_FALSE(room->views[1].visible);
    EXPECT_EQ(room->views[1].viewW, 640.0f);

    ASSERT_EQ(room->placedInstances.count, 2);
    const SRoomInstanceRecord& first = room->placedInstances.records[0];
    EXPECT_EQ(first.x, 32);
    EXPECT_EQ(first.y, 48);
    EXPECT_EQ(first.objectIndex, 0);
    EXPECT_EQ(first.id, 100010);
    // The record holds a place in the code table, not the file's code index, so the index 11 is
    // reached through the table.
    EXPECT_EQ(CodeIndexAt(first.creationCode), 11);
    EXPECT_EQ(CodeIndexAt(first.preCreateCode), 12);
    EXPECT_EQ(first.xscale, 2.0f);
    EXPECT_EQ(first.yscale, -1.0f);
    EXPECT_EQ(first.colour, 0x80FF0000u);
    EXPECT_EQ(first.angle, 45.0f);
    const SRoomInstanceRecord& second = room->placedInstances.records[1];
    // A record with object -1 is kept in the table. It is passed over only when a room starts from
    // the definition.
    EXPECT_EQ(second.objectIndex, -1);
    EXPECT_EQ(second.creationCode, -1);
    EXPECT_EQ(second.preCreateCode, -1);

    ASSERT_EQ(room->placedTiles.count, 1);
    const SRoomTileRecord& tile = room->placedTiles.records[0];
    EXPECT_EQ(tile.x, 10);
    EXPECT_EQ(tile.y, 20);
    EXPECT_EQ(tile.background, 3);
    EXPECT_EQ(tile.top, 16);
    EXPECT_EQ(tile.width, 32);
    EXPECT_EQ(tile.depth, 1000);
    EXPECT_EQ(tile.id, 10000005);
    EXPECT_EQ(tile.yscale, 2.0f);
    EXPECT_EQ(tile.colour, 0x40FFFFFFu);

    EXPECT_EQ(memcmp(GameDataImage, file.data(), file.size()), 0)
        << "the image is never written: reading it again gives the same rooms";
    EXPECT_EQ(guard.Errors(), "");
}

// Every field of two definitions: those a load writes and those Clear
// resets. The depth index's hint may be -1 (a new room) or -2 (after
// Clear); both find the same place in an empty index.
void ExpectSameDefinition(const CRoom& a, const CRoom& b)
{
    EXPECT_STREQ(a.name, b.name);
    EXPECT_STREQ(a.caption, b.caption);
    EXPECT_STREQ(a.codeText, b.codeText);
    EXPECT_EQ(std::tie(a.speed, a.width, a.height, a.persistent, a.colour, a.showColour),
              std::tie(b.speed, b.width, b.height, b.persistent, b.colour, b.showColour));
    EXPECT_EQ(std::tie(a.viewsEnabled, a.clearViewsWithWindowColour, a.clearDisplay),
              std::tie(b.viewsEnabled, b.clearViewsWithWindowColour, b.clearDisplay));
    // Each load makes its own code entry for the record's code index.
    ASSERT_EQ(a.creationCode != nullptr, b.creationCode != nullptr);
    if (a.creationCode != nullptr) {
        EXPECT_EQ(a.creationCode->codeIndex, b.creationCode->codeIndex);
    }
    EXPECT_EQ(std::tie(a.physicsWorldEnabled, a.gravityX, a.gravityY, a.pixelsToMetres),
              std::tie(b.physicsWorldEnabled, b.gravityX, b.gravityY, b.pixelsToMetres));
    // Whether both have a world is settled first, so the block below may follow both pointers. A
    // failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(a.physicsWorld != nullptr, b.physicsWorld != nullptr);
    if (a.physicsWorld != nullptr) {
        EXPECT_EQ(a.physicsWorld->pixelToMetres, b.physicsWorld->pixelToMetres);
        EXPECT_EQ(a.physicsWorld->updateSpeed, b.physicsWorld->updateSpeed);
        EXPECT_EQ(a.physicsWorld->world->GetGravity(), b.physicsWorld->world->GetGravity());
    }
    // The lambdas return tuples of references into the slot they are given, which is enough
    // because both sides are compared within one expression.
    auto background = [](const CRoomBackground& k) {
        return std::tie(k.visible, k.foreground, k.index, k.x, k.y, k.htiled, k.vtiled, k.hspeed, k.vspeed, k.xscale,
                        k.yscale, k.blend, k.alpha);
    };
    // The camera enters only as present or absent, so two views whose cameras have different ids
    // still count as equal.
    auto view = [](const CRoomView& k) {
        return std::tuple_cat(std::tie(k.visible, k.viewX, k.viewY, k.viewW, k.viewH, k.portX, k.portY, k.portW,
                                       k.portH, k.angle, k.hborder, k.vborder, k.hspeed, k.vspeed, k.follow,
                                       k.surface),
                              std::make_tuple(k.camera != -1));
    };
    for (int32_t i = 0; i < kRoomBackgroundSlots; ++i)
        EXPECT_EQ(background(a.backgrounds[i]), background(b.backgrounds[i])) << i;
    for (int32_t i = 0; i < kRoomViewSlots; ++i) EXPECT_EQ(view(a.views[i]), view(b.views[i])) << i;
    // Both rooms are held to the empty runtime state instead of to each other. Otherwise two rooms
    // with the same leftover instances, tiles or layers would pass as equal.
    for (const CRoom* room : {&a, &b}) {
        for (const SRoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances})
            EXPECT_EQ(std::tie(list->first, list->last, list->count),
                      std::make_tuple(static_cast<CInstance*>(nullptr), static_cast<CInstance*>(nullptr), 0));
        EXPECT_EQ(room->depthIndex.count, 0);
        EXPECT_FALSE(room->depthIndex.stale);
        EXPECT_TRUE(room->depthIndex.hint == -1 || room->depthIndex.hint == -2) << room->depthIndex.hint;
        EXPECT_EQ(room->walkOrder.count, 0);
        EXPECT_EQ(room->placed.count, 0);
        EXPECT_EQ(room->placed.records, nullptr);
        EXPECT_EQ(room->tiles.Count(), 0);
        EXPECT_EQ(room->tiles.Cache(), -1);
        const SRoomLayers& layers = room->layers;
        EXPECT_EQ(std::tie(layers.first, layers.last, layers.count, layers.cache),
                  std::make_tuple(static_cast<CLayer*>(nullptr), static_cast<CLayer*>(nullptr), 0,
                                  static_cast<CLayerElement*>(nullptr)));
        EXPECT_EQ(layers.layerMap.Count() + layers.elementMap.Count() + layers.instanceMap.Count(), 0);
        EXPECT_EQ(layers.hintsFilled, 0u) << "no depth hint held";
    }
    EXPECT_EQ(a.hasRecord, b.hasRecord);
    // The loops below index both tables by the count of the first, so unequal counts must stop
    // here.
    ASSERT_EQ(a.placedInstances.count, b.placedInstances.count);
    ASSERT_EQ(a.placedTiles.count, b.placedTiles.count);
    for (int32_t i = 0; i < a.placedInstances.count; ++i) {
        const SRoomInstanceRecord& p = a.placedInstances.records[i];
        const SRoomInstanceRecord& q = b.placedInstances.records[i];
        EXPECT_EQ(std::tie(p.x, p.y, p.objectIndex, p.id, p.xscale, p.yscale, p.colour, p.angle),
                  std::tie(q.x, q.y, q.objectIndex, q.id, q.xscale, q.yscale, q.colour, q.angle)) << i;
        // Places in the code table belong to one load and may differ, so the code indexes behind
        // them are compared.
        EXPECT_EQ(CodeIndexAt(p.creationCode), CodeIndexAt(q.creationCode)) << i;
        EXPECT_EQ(CodeIndexAt(p.preCreateCode), CodeIndexAt(q.preCreateCode)) << i;
    }
    for (int32_t i = 0; i < a.placedTiles.count; ++i) {
        const SRoomTileRecord& p = a.placedTiles.records[i];
        const SRoomTileRecord& q = b.placedTiles.records[i];
        EXPECT_EQ(std::tie(p.x, p.y, p.background, p.left, p.top, p.width, p.height, p.depth, p.id, p.xscale,
                           p.yscale, p.colour),
                  std::tie(q.x, q.y, q.background, q.left, q.top, q.width, q.height, q.depth, q.id, q.xscale,
                           q.yscale, q.colour)) << i;
    }
}

// Format version 5 has no physics fields: the record ends at its tile list
// and a room with physics written reads none.
TEST(RoomLoad, WrittenFilesFlagsAndPhysicsByFormatVersion)
{
    // Each of the low three bits is tried alone, then all together. The last case also sets bit
    // 16, which must not change what the low bits say.
    const struct {
        uint32_t flags;
        bool views;
        bool windowColour;
        bool clearDisplay;
    } flagCases[] = {{0, false, false, true},
                     {1, true, false, true},
                     {2, false, true, true},
                     {4, false, false, false},
                     {7 | (1u << 16), true, true, false}};
    // Versions 5 and 6 stand on either side of the point where the physics fields begin; 14 is a
    // later format that still has them.
    for (uint8_t version : {5, 6, 14}) {
        SCOPED_TRACE(int(version));
        CRoomTestGuard guard;
        std::vector<std::optional<SWrittenRoom>> rooms;
        for (const auto& k : flagCases) {
            SWrittenRoom room;
            room.name = "rm_" + std::to_string(rooms.size());
            room.flags = k.flags;
            room.physics = true;
            // Chosen to show truncation on the negative side: -9.8 must give -9, where rounding
            // down would give -10.
            room.gravityX = -9.8f;
            room.gravityY = 0.5f;
            room.pixelsToMetres = 0.5f;
            rooms.push_back(room);
        }
        ASSERT_TRUE(LoadWritten(guard, WrittenGame({}, rooms, version))) << guard.Errors();
        ASSERT_EQ(Room_Count(), int32_t(std::size(flagCases)));
        for (int32_t i = 0; i < Room_Count(); ++i) {
            const CRoom* room = Room_Get(i);
            ASSERT_NE(room, nullptr);
            EXPECT_EQ(room->viewsEnabled, flagCases[i].views) << i;
            EXPECT_EQ(room->clearViewsWithWindowColour, flagCases[i].windowColour) << i;
            EXPECT_EQ(room->clearDisplay, flagCases[i].clearDisplay) << i;
            EXPECT_EQ(room->physicsWorldEnabled, version >= 6);
            EXPECT_EQ(room->gravityX, version >= 6 ? -9 : 0);
            EXPECT_EQ(room->gravityY, 0);
            EXPECT_EQ(room->pixelsToMetres, version >= 6 ? 0.5f : 0.0f);
            EXPECT_EQ(room->physicsWorld != nullptr, version >= 6);
        }
    }
}

// The table loads each room into one constructed just now, without
// clearing it first; a room that ran (instances of both lists, a depth
// index, runtime tiles, placed instances, a physics world, changed slots
// and settings) loaded from the same record ends up the same.
TEST(RoomLoad, ARecordLoadedOverAUsedRoomEqualsTheNewlyLoadedOne)
{
    CRoomTestGuard guard;
    const std::vector<uint8_t> file = Version9Fixture();
    ASSERT_TRUE(LoadFixture(guard, file, 9)) << guard.Errors();
    // The fixture's first instance record names object 0, so the object has to exist before the
    // Assign below for that record to place an instance.
    const int32_t object = CRoomTestGuard::AddObject(3);
    const CRoom* loaded = Room_Get(0);
    ASSERT_NE(loaded, nullptr);
    CRoom used;
    Run_CurrentRoom = &used;
    ASSERT_TRUE(used.Assign(loaded, false, true));
    used.CreateInstance(object, 1.0f, 2.0f);
    // Setting the flag does not move the instance between the lists; UpdateActivation does. The
    // two active ones are then the placed instance and the first one created here.
    used.CreateInstance(object, 3.0f, 4.0f)->deactivated = true;
    used.UpdateActivation();
    ASSERT_EQ(used.activeInstances.count, 2);
    ASSERT_EQ(used.deactivatedInstances.count, 1);
    ASSERT_EQ(used.tiles.Count(), 1);
    ASSERT_EQ(used.placed.count, 1);
    ASSERT_NE(used.AddInstanceRecord(object, 5.0f, 6.0f), -1);
    // Slot 7 is in neither list of the fixture, so loading the record does not write it. Only a
    // clear before the load can bring these values back to the defaults.
    used.backgrounds[7].index = 9;
    used.backgrounds[7].alpha = 0.5f;
    used.views[7].visible = true;
    used.views[7].angle = 30.0f;
    used.views[7].follow = 2;
    // The record does hold these two, so they must be overwritten with 0 and 60.
    used.gravityY = 4;
    used.speed = 99;
    Run_CurrentRoom = nullptr;

    CDataImage image = CDataImage::OfFile(GameDataImage);
    // 28 is the file offset of the fixture's room record, the same one the table load used for
    // slot 0.
    ASSERT_TRUE(used.LoadFromChunk(image, 28));
    ExpectSameDefinition(used, *loaded);
    EXPECT_EQ(InstanceIdMap.Count(), 0) << "the used room's instances are gone";

    CRoom fresh;
    // LoadNewFromChunk does not clear first, so it may only be given a room that was just
    // constructed. LoadFromChunk above is the one for a room already used.
    ASSERT_TRUE(fresh.LoadNewFromChunk(image, 28));
    ExpectSameDefinition(fresh, *loaded);
    EXPECT_EQ(fresh.depthIndex.hint, -1) << "a new room keeps the constructor's hint";
    EXPECT_EQ(guard.Errors(), "");
}

// With the memory manager's pools on, the rooms a load makes together lie
// side by side, sixteen to a block. A room made in the cell a used room
// was deleted from starts from the defaults all the same, with no depth
// hint held. A room goes back to where it came from however the pools
// were switched since; a free cell is poisoned for the address sanitizer.
TEST(RoomLoad, RoomsMadeTogetherShareBlocksAndStartFromTheDefaults)
{
    // The setting found here is put back at the end, since it is shared with the tests that run
    // later.
    const bool pools = MemoryManager_SetPoolsEnabled(true);
    {
        // The guard lives in an inner block, so the rooms it covers are gone before the pool
        // setting is put back.
        CRoomTestGuard guard;
        // Two more than the sixteen of one block, so rooms 16 and 17 have to come from somewhere
        // else.
        std::vector<std::optional<SWrittenRoom>> rooms(18);
        for (size_t i = 0; i < rooms.size(); ++i) {
            rooms[i].emplace();
            rooms[i]->name = "rm_" + std::to_string(i);
        }
        ASSERT_TRUE(LoadWritten(guard, WrittenGame({}, rooms, 14))) << guard.Errors();
        // Addresses are compared as integers, because ordering pointers into separate blocks has
        // no defined meaning in C++.
        const uintptr_t first = reinterpret_cast<uintptr_t>(Room_Get(0));
        const uintptr_t blockEnd = first + 16 * sizeof(CRoom);
        for (int32_t i = 1; i < 18; ++i) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(Room_Get(i));
            // Rooms 0 to 15 must follow each other without gaps. The others may lie before or
            // after the block, but must not overlap it.
            if (i < 16)
                EXPECT_EQ(at, first + uint64_t(i) * sizeof(CRoom)) << i;
            else
                EXPECT_TRUE(at + sizeof(CRoom) <= first || at >= blockEnd) << i;
        }

        CRoom* used = new CRoom();
        ASSERT_NE(used, nullptr);
        used->speed = 99;
        used->colour = 0x123456;
        used->backgrounds[2].index = 4;
        used->views[5].visible = true;
        used->views[5].follow = 3;
        ASSERT_NE(used->AddInstanceRecord(0, 1.0f, 2.0f), -1);
        // A lookup that finds a dynamic layer is what fills a depth hint. It is done here so that
        // a hint left behind in the cell would be noticed in the next room made there.
        CLayer* layer = Layer_CreateDynamic(used, 40);
        ASSERT_EQ(Layer_FindAtDepth(used, 40, true), layer);
        ASSERT_NE(used->layers.hintsFilled, 0u);
        // The address is kept as a number before the delete, since the pointer itself may not be
        // used afterwards.
        const uintptr_t cell = reinterpret_cast<uintptr_t>(used);
        delete used;
#if defined(__SANITIZE_ADDRESS__)
        // The first and the last byte are checked, so that poisoning only a part of the cell is
        // not enough.
        EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<void*>(cell)));
        EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<void*>(cell + sizeof(CRoom) - 1)));
#endif
        CRoom* again = new CRoom();
        ASSERT_EQ(reinterpret_cast<uintptr_t>(again), cell) << "the freed cell is taken again";
        // An ordinary local room, which does not come from a reused cell, gives the defaults to
        // compare with.
        const CRoom fresh;
        ExpectSameDefinition(*again, fresh);
        delete again;

        // Made with pools on and deleted with them off, then the reverse. The delete has to go by
        // where the memory came from; going by the current setting would hand a pool cell to the
        // wrong allocator.
        for (const bool madeWithPools : {true, false}) {
            MemoryManager_SetPoolsEnabled(madeWithPools);
            CRoom* room = new CRoom();
            ASSERT_NE(room, nullptr);
            MemoryManager_SetPoolsEnabled(!madeWithPools);
            delete room;
        }
        // The loop's last round left the pools on already; this states the setting the guard and
        // its rooms are torn down under.
        MemoryManager_SetPoolsEnabled(true);
    }
    MemoryManager_SetPoolsEnabled(pools);
}

// A depth hint is held only for a dynamic layer a lookup found, and only
// until a layer joins the list or changes depth. Depths 100 and 161 share
// a slot and take it from each other; the hint of a destroyed layer is
// not answered.
TEST(RoomLoad, LayerDepthHintsHoldOnlyWhatALookupFound)
{
    CRoomTestGuard guard;
    CRoom room;
    // A reference, so each check below reads the mask as the last call left it.
    const uint64_t& filled = room.layers.hintsFilled;
    // One bit for each hint slot. The cast makes a negative depth such as -7 a large positive
    // number, so the remainder, and with it the shift, cannot be negative.
    auto slotBit = [](int32_t depth) { return uint64_t(1) << (uint32_t(depth) % SRoomLayers::kDepthHints); };
    EXPECT_EQ(filled, 0u);
    // Both layers have depth 100. A lookup with false returns the one made first, and with true it
    // must pass that one over for the dynamic layer.
    CLayer* placed = Layer_Create(&room, 100, "placed");
    CLayer* dynamic = Layer_CreateDynamic(&room, 100);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, false), placed);
    EXPECT_EQ(filled, 0u) << "a layer that is not dynamic leaves no hint";
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), dynamic);
    EXPECT_EQ(filled, slotBit(100));
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), dynamic);

    CLayer* other = Layer_CreateDynamic(&room, 161);
    EXPECT_EQ(filled, 0u) << "a layer joining drops every hint";
    ASSERT_EQ(slotBit(161), slotBit(100));
    // The two lookups take the shared slot from each other in each round. The bit looks the same
    // throughout, so a hint has to be checked against the depth asked for; otherwise the second
    // lookup would answer with the layer at 161.
    for (int32_t round = 0; round < 2; ++round) {
        EXPECT_EQ(Layer_FindAtDepth(&room, 161, true), other);
        EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), dynamic);
        EXPECT_EQ(filled, slotBit(100));
    }
    // 222 is another 61 further on and falls in the same slot, which now holds the layer at 100.
    // The lookup must neither return that layer nor disturb its hint.
    EXPECT_EQ(Layer_FindAtDepth(&room, 222, true), nullptr);
    EXPECT_EQ(filled, slotBit(100)) << "a lookup that found nothing leaves no hint";

    Layer_SetDepth(&room, other, -7);
    EXPECT_EQ(filled, 0u) << "a depth change drops every hint";
    EXPECT_EQ(Layer_FindAtDepth(&room, -7, true), other);
    // The layer has moved to -7, so its old depth no longer finds it. As nothing was found, the
    // mask still shows only the slot of -7.
    EXPECT_EQ(Layer_FindAtDepth(&room, 161, true), nullptr);
    EXPECT_EQ(filled, slotBit(-7));
    // The hint for -7 is held at this moment, so the next lookup would return a destroyed layer if
    // the destroy did not drop it.
    Layer_Destroy(&room, other->id);
    EXPECT_EQ(Layer_FindAtDepth(&room, -7, true), nullptr);
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), dynamic);
    EXPECT_TRUE(Layer_Validate(&room));
}

// Lists longer than the 8 slots fill the slots; empty lists, written with a
// count of 0 or as offset 0, leave no records.
TEST(RoomLoad, LongAndEmptyLists)
{
    CRoomTestGuard guard;
    SWrittenRoom full;
    full.name = "rm_full";
    // Ten entries for eight slots. Each carries its own number, so the check below shows that the
    // first eight are kept and the last two dropped, not written over earlier slots.
    for (int32_t i = 0; i < 10; ++i) {
        SWrittenRoomBackground background;
        background.index = i;
        full.backgrounds.push_back(background);
        SWrittenRoomView view;
        view.follow = 100 + i;
        full.views.push_back(view);
    }
    SWrittenRoom counted;
    counted.name = "rm_counted";
    // Copied before its name and flag change: the two rooms differ only in how an empty list is
    // written.
    SWrittenRoom absent = counted;
    absent.name = "rm_absent";
    absent.emptyListsAbsent = true;
    ASSERT_TRUE(LoadWritten(guard, WrittenGame({}, {full, counted, absent}, 14))) << guard.Errors();
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    for (int32_t i = 0; i < kRoomBackgroundSlots; ++i) {
        EXPECT_EQ(room->backgrounds[i].index, i);
        EXPECT_EQ(room->views[i].follow, 100 + i);
    }
    for (int32_t i = 1; i <= 2; ++i) {
        ASSERT_NE(Room_Get(i), nullptr);
        // A room read from the file counts as having a record even when its lists are empty,
        // unlike a room that was only constructed.
        EXPECT_TRUE(Room_Get(i)->hasRecord);
        EXPECT_EQ(Room_Get(i)->placedInstances.count, 0);
        EXPECT_EQ(Room_Get(i)->placedInstances.records, nullptr);
        EXPECT_EQ(Room_Get(i)->placedTiles.count, 0);
        EXPECT_EQ(Room_Get(i)->backgrounds[0].index, -1);
    }
}

// Every offset and count goes through the checked reader: each damage
// fails the load with the chunk named and leaves an empty table.
TEST(RoomLoad, DamagedRecordsFail)
{
    // Each case overwrites one word of the fixture. A count of 0x40000000 times 4 bytes is 2^32,
    // which wraps to 0 in 32 bits and would slip past a plain size check. The fixture ends at 391
    // + 8 = 399, so an instance record at 390 needs bytes up to 430 and a tile record at 360 up to
    // 408, while a room record at 339 has only its first fifteen words inside.
    const struct {
        const char* what;
        uint32_t at;
        uint32_t value;
    } cases[] = {
        {"huge slot count", 16, 0x40000000u},
        {"room record past the end", 20, 0xFFFFFF00u},
        {"physics fields past the end", 20, 399 - 60},
        {"name outside the file", 28, 5000},
        {"background list outside", 68, 0x7FFFFFF0u},
        {"view record outside", 172, 396},
        {"huge instance count", 232, 0x40000000u},
        {"instance record past the end", 240, 390},
        {"tile record past the end", 328, 360},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CRoomTestGuard guard;
        std::vector<uint8_t> file = Version9Fixture();
        // Writes the word lowest byte first, as the file stores it: 5000 is 0x1388 and becomes 88
        // 13 00 00.
        for (int i = 0; i < 4; ++i) file[k.at + uint32_t(i)] = uint8_t(k.value >> (8 * i));
        EXPECT_FALSE(LoadFixture(guard, file, 9));
        // The table is emptied on failure, so no slot is left with a half-read room.
        EXPECT_EQ(Room_Count(), 0);
        EXPECT_NE(guard.Errors().find("room chunk"), std::string::npos) << guard.Errors();
    }
}

// ========================================================== room start ===

TEST(RoomStart, FixtureStartsWithItsPlacedInstancesAndTiles)
{
    CRoomTestGuard guard;
    ASSERT_TRUE(LoadFixture(guard, Version9Fixture(), 9)) << guard.Errors();
    // The 3 is the object's depth, which the placed instance takes over below.
    CRoomTestGuard::AddObject(3);
    CRoom running;
    Run_CurrentRoom = &running;
    ASSERT_TRUE(running.Assign(Room_Get(0), false, true));

    EXPECT_EQ(running.width, 800);
    EXPECT_STREQ(running.caption, "Caption");
    // The same code entry, not a copy: a running room refers to the code of its definition.
    EXPECT_EQ(running.creationCode, Room_Get(0)->creationCode);
    EXPECT_EQ(running.backgrounds[0].index, 5);
    EXPECT_EQ(running.views[0].follow, 3);
    // The instance and tile records stay with the definition. The running room keeps its own
    // `placed` list, which has the code pointers already looked up from their places.
    EXPECT_FALSE(running.hasRecord);

    ASSERT_EQ(running.placed.count, 1) << "the record of object -1 places nothing";
    EXPECT_EQ(running.placed.records[0].id, 100010);
    ASSERT_NE(running.placed.records[0].creationCode, nullptr);
    EXPECT_EQ(running.placed.records[0].creationCode->codeIndex, 11);
    ASSERT_NE(running.placed.records[0].preCreateCode, nullptr);
    EXPECT_EQ(running.placed.records[0].preCreateCode->codeIndex, 12);
    CInstance* instance = InstanceIdMap.Find(100010);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ActiveOrder(running), std::vector<CInstance*>{instance});
    EXPECT_EQ(instance->x, 32.0f);
    EXPECT_EQ(instance->y, 48.0f);
    EXPECT_EQ(instance->depth, 3.0f);
    EXPECT_EQ(instance->image_xscale, 2.0f);
    EXPECT_EQ(instance->image_yscale, -1.0f);
    EXPECT_EQ(instance->image_angle, 45.0f);
    // The record's colour 0x80FF0000 is split: the low 24 bits give the blend and the top byte
    // 0x80, 128, the alpha as 128 / 255.
    EXPECT_EQ(instance->image_blend, 0xFF0000u);
    EXPECT_EQ(instance->image_alpha, 128.0f / 255.0f);
    EXPECT_EQ(Event_CurrentObject, 0);

    ASSERT_EQ(running.tiles.Count(), 1);
    const SRoomTile* tile = running.tiles.Get(0);
    EXPECT_EQ(tile->id, 10000005);
    EXPECT_EQ(tile->depth, 1000.0f);
    EXPECT_EQ(tile->blend, 0xFFFFFFu);
    // The same split for the tile: the top byte of 0x40FFFFFF is 64.
    EXPECT_EQ(tile->alpha, 64.0f / 255.0f);
    EXPECT_EQ(Room_Get(0)->activeInstances.count, 0) << "the definition stays without instances";
    EXPECT_TRUE(running.Validate());
}

// Placed instances are made in table order; the active list orders them by
// depth, equal depths in placement order.
TEST(RoomStart, PlacementOrderAndDepthOrder)
{
    CRoomTestGuard guard;
    SWrittenRoom room;
    room.name = "rm_start";
    // Ids run from 100001 in this order. Entry 4 has object -1, so 100005 is missing from both
    // lists below.
    const int32_t objects[] = {0, 1, 2, 0, -1, 1};
    for (int32_t i = 0; i < int32_t(std::size(objects)); ++i) {
        SWrittenRoomInstance placed;
        placed.object = objects[i];
        placed.id = 100001 + i;
        placed.x = 10 * i;
        room.instances.push_back(placed);
    }
    const auto file =
        WrittenGame({ObjectAtDepth("a", 10), ObjectAtDepth("b", -5), ObjectAtDepth("c", 10)}, {room}, 14);
    ASSERT_TRUE(LoadWritten(guard, file)) << guard.Errors();
    CRoom running;
    Run_CurrentRoom = &running;
    ASSERT_TRUE(running.Assign(Room_Get(0), false, true));
    std::vector<int32_t> placedIds;
    for (int32_t i = 0; i < running.placed.count; ++i) placedIds.push_back(running.placed.records[i].id);
    EXPECT_EQ(placedIds, (std::vector<int32_t>{100001, 100002, 100003, 100004, 100006}));
    // Object 1 has depth -5 and comes first with 100002 and 100006. Objects 0 and 2 share depth
    // 10, so 100001, 100003 and 100004 follow in the order they were placed.
    EXPECT_EQ(ActiveIds(running), (std::vector<int32_t>{100002, 100006, 100001, 100003, 100004}));
    EXPECT_EQ(InstanceIdMap.Count(), 5);
    EXPECT_TRUE(running.Validate());
}

// ======================================================== placed lists ===

// Added records carry no code: -1, not place 0, which holds the code the
// data file's first code index was given.
TEST(RoomRecords, AddedInstanceAndTileRecords)
{
    CRoomTestGuard guard;
    ASSERT_TRUE(LoadFixture(guard, Version9Fixture(), 9)) << guard.Errors();
    CRoomTestGuard::AddObject(0);
    // Loading the fixture reads no general chunk, so the counters are set by hand, above the ids
    // the fixture already uses.
    Room_SetLastInstanceId(100020);
    Room_SetLastTileId(10000009);
    CRoom* definition = Room_Get(0);
    // The position is cut to whole numbers toward zero: 3.7 gives 3 and -2.2 gives -2, not -3.
    EXPECT_EQ(definition->AddInstanceRecord(0, 3.7f, -2.2f), 100021);
    EXPECT_EQ(Room_GetLastInstanceId(), 100021);
    ASSERT_EQ(definition->placedInstances.count, 3);
    EXPECT_EQ(definition->placedInstances.records[0].id, 100010) << "earlier records are kept";
    const SRoomInstanceRecord& added = definition->placedInstances.records[2];
    EXPECT_EQ(added.x, 3);
    EXPECT_EQ(added.y, -2);
    EXPECT_EQ(added.objectIndex, 0);
    EXPECT_EQ(added.creationCode, -1);
    EXPECT_EQ(added.preCreateCode, -1);
    EXPECT_EQ(added.xscale, 1.0f);
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);

    EXPECT_EQ(definition->AddTileRecord(2, 1, 2, 3, 4, 5.5f, 6.5f, 7, 1.0f, 1.0f, 0xFFFFFFFFu), 10000010);
    ASSERT_EQ(definition->placedTiles.count, 2);
    EXPECT_EQ(definition->placedTiles.records[1].x, 5);
    EXPECT_EQ(definition->placedTiles.records[1].depth, 7);

    // Without code at place 0 the null checks below would pass even if an added record wrongly
    // held 0 instead of -1.
    ASSERT_NE(Code_GetEntry(0), nullptr) << "place 0 holds code";
    CRoom running;
    Run_CurrentRoom = &running;
    ASSERT_TRUE(running.Assign(definition, false, true));
    // Three records give two placed instances, because the middle one has object -1. The added
    // record is therefore third in the definition but second here.
    ASSERT_EQ(running.placed.count, 2);
    EXPECT_EQ(running.placed.records[1].id, 100021);
    EXPECT_EQ(running.placed.records[1].creationCode, nullptr);
    EXPECT_EQ(running.placed.records[1].preCreateCode, nullptr);
    EXPECT_EQ(running.tiles.Count(), 2);

    definition->ClearTileRecords();
    EXPECT_EQ(definition->placedTiles.count, 0);
    // Clearing the tiles empties that list only; the definition still counts as having a record.
    EXPECT_TRUE(definition->hasRecord);

    // A room outside the table takes records as well. The first one sets hasRecord, and the id
    // goes on from the shared counter, which stands at 100021.
    CRoom bare;
    EXPECT_FALSE(bare.hasRecord);
    EXPECT_EQ(bare.AddInstanceRecord(1, 0.0f, 0.0f), 100022);
    EXPECT_TRUE(bare.hasRecord);
    EXPECT_EQ(bare.placedInstances.count, 1);
}

// ========================================================= destruction ===

// Only the newer format performs Clean Up when a room goes, and only on
// live, non-persistent active instances. The room is current meanwhile.
TEST(RoomDestroy, CleanUpOnLiveNonPersistentInstances)
{
    for (bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat);
        CRoomTestGuard guard;
        // Code runs are recorded from here on, so the test can read back which instances performed
        // the event.
        UseRecordingUnits();
        const int32_t object = CRoomTestGuard::AddObject(0);
        CEvent* cleanUp = Object_Get(object)->MakeEvent(EVENT_CLEAN_UP, 0);
        ASSERT_NE(cleanUp, nullptr);
        cleanUp->code = new CCode(0, 0);
        CRoom other;
        Run_CurrentRoom = &other;
        auto* room = new CRoom();
        CInstance* live = room->CreateInstance(object, 0.0f, 0.0f);
        // One instance for each reason to be passed over: persistent, marked, and deactivated. The
        // deactivated ones leave the active list only at UpdateActivation.
        room->CreateInstance(object, 0.0f, 0.0f)->persistent = true;
        room->CreateInstance(object, 0.0f, 0.0f)->marked = true;
        room->CreateInstance(object, 0.0f, 0.0f)->deactivated = true;
        CInstance* away = room->CreateInstance(object, 0.0f, 0.0f);
        away->deactivated = true;
        room->UpdateActivation();
        ASSERT_EQ(room->deactivatedInstances.count, 2);
        // Set only just before the delete, so that the room is built up in the same way in both
        // rounds.
        Run_NewFormat = newFormat;
        // The instance is destroyed together with the room, so its id has to be read first.
        const int32_t liveId = live->id;
        delete room;
        std::vector<int32_t> ran;
        for (const SUnitRun& run : UnitRuns()) ran.push_back(run.id);
        EXPECT_EQ(ran, newFormat ? std::vector<int32_t>{liveId} : std::vector<int32_t>{});
        EXPECT_EQ(Run_CurrentRoom, &other) << "the previous room is current again";
        // Passed over for Clean Up does not mean kept: the persistent, marked and deactivated
        // instances are destroyed with the room too.
        EXPECT_EQ(InstanceIdMap.Count(), 0);
        // `other` is local to this round, so the global must not go on pointing to it.
        Run_CurrentRoom = nullptr;
    }
}

TEST(RoomDestroy, CleanUpPersistentAndACurrentRoomGoing)
{
    CRoomTestGuard guard;
    UseRecordingUnits();
    const int32_t object = CRoomTestGuard::AddObject(0);
    Object_Get(object)->MakeEvent(EVENT_CLEAN_UP, 0)->code = new CCode(1, 0);
    auto* room = new CRoom();
    Run_CurrentRoom = room;
    room->CreateInstance(object, 0.0f, 0.0f);
    CInstance* kept = room->CreateInstance(object, 0.0f, 0.0f);
    kept->persistent = true;
    // The counterpart of the pass in the destructor: it runs the event for the persistent instance
    // and leaves the ordinary one alone.
    room->PerformCleanUpPersistent();
    ASSERT_EQ(UnitRuns().size(), 1u);
    EXPECT_EQ(UnitRuns()[0].id, kept->id);
    // The room going is itself the current one, so there is no earlier room to return to and the
    // pointer has to become null.
    delete room;
    EXPECT_EQ(Run_CurrentRoom, nullptr) << "a destroyed current room is not left current";
}
