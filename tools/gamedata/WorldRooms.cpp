// The room chunk: rooms 0-10 in play order, each 640 x 480, black, not
// persistent, with eight background and eight view slots, and their placed
// instances. Ids: 100000 + n for the twenty keys whose creation code is
// named after n, 100001-100046 in room order for every other instance.
#include <vector>

#include "World.h"
#include "game/GameUnits.h"
#include "support/RoomChunkWriter.h"

namespace {

constexpr int32_t kSlots = 8;
constexpr int32_t kKeyObject = 35;
constexpr int32_t kFirstLevelRoom = 6;
constexpr uint32_t kViewsEnabled = 1u << 0;
constexpr int32_t kRoomNumberBase = 100000;

// The horizon the level rooms' player and rhino run on, and the player's
// start: left of the middle, or the spawner sends nothing.
constexpr int32_t kRunnerY = 240;
constexpr int32_t kPlayerX = 200;

struct SPlaced {
    int32_t object;
    int32_t x, y;
    float xscale = 1.0f;
    float yscale = 1.0f;
};

// A key (object 35) whose creation code is named after `number`.
struct SKey {
    int32_t number;
    int32_t x, y;
    float xscale = 1.0f;
};

struct SBackgroundSlot {
    int32_t index;
    int32_t y;
};

struct SRoomRow {
    const char* name;
    std::vector<SPlaced> instances;
    std::vector<SKey> keys;
    // Placed after the keys (the menu's decorations).
    std::vector<SPlaced> after;
};

// The level rooms' five parallax layers: the sky, then four bands nearer
// the bottom, all tiled across and scrolling left.
constexpr int32_t kLevelLayerY[5] = {0, 96, 240, 336, 432};
constexpr int32_t kLevelScroll = -20;
constexpr int32_t kLevelBackgrounds[5][5] = {
    {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}, {16, 19, 20, 21, 22}, {23, 24, 25, 26, 27},
};

// The volume widgets are two half-width keys each: the left half lowers.
std::vector<SRoomRow> RoomRows(const SGameParameters& parameters)
{
    const std::vector<SPlaced> level = {
        {1, kPlayerX, kRunnerY},
        {4, kPlayerX - parameters.playerRhinoGap, kRunnerY},
        {28, 0, 0},
        {29, 0, 0},
        // The zone covers the room, so combo rapid fire clears every shot.
        {0, 0, 0, 20.0f, 15.0f},
    };
    return {
        {"rm_intro", {{27, 0, 0}}, {}, {}},
        {"rm_language", {{34, 0, 0}, {32, 0, 0}}, {{282, 256, 280}, {283, 384, 280}}, {}},
        {"rm_menu",
         {{31, 0, 0}, {32, 0, 0}},
         {{284, 370, 280},
          {285, 270, 280},
          {286, 250, 325, 0.5f},
          {287, 350, 325, 0.5f},
          {288, 270, 365},
          {289, 270, 405},
          {290, 370, 405},
          {291, 370, 365},
          {292, 270, 445},
          {293, 370, 445},
          {294, 290, 325, 0.5f},
          {295, 390, 325, 0.5f}},
         // In the upper band, where a click opens the trophies.
         {{36, 80, 60},
          {37, 0, 170},
          {38, 200, 190},
          {39, 600, 150},
          {40, 320, 40},
          {41, 100, 150},
          {42, 560, 80},
          {43, 440, 50},
          {44, 120, 120},
          {45, 40, 60},
          {46, 340, 40},
          {47, 260, 110}}},
        {"rm_trophies", {{49, 0, 0}}, {}, {}},
        {"rm_credits", {{50, 0, 0}}, {}, {}},
        {"rm_level_select",
         {{33, 0, 0}, {32, 0, 0}},
         {{296, 270, 250}, {297, 370, 250}, {298, 270, 290}, {299, 270, 330}, {300, 370, 290}, {301, 370, 330}},
         {}},
        {"rm_castle", level, {}, {}},
        {"rm_robot_town", level, {}, {}},
        {"rm_jungle", level, {}, {}},
        {"rm_space", level, {}, {}},
        {"rm_game", level, {}, {}},
    };
}

SWrittenRoomBackground EmptyBackground()
{
    SWrittenRoomBackground slot;
    slot.visible = false;
    return slot;
}

SWrittenRoomView EmptyView()
{
    SWrittenRoomView view;
    view.visible = false;
    return view;
}

// Room 0 shows the intro picture whole; a level room its five layers.
std::vector<SWrittenRoomBackground> Backgrounds(int32_t room)
{
    std::vector<SWrittenRoomBackground> slots(kSlots, EmptyBackground());
    if (room == 0) {
        slots[0].visible = true;
        slots[0].index = 0;
        slots[0].htiled = slots[0].vtiled = false;
    }
    if (room < kFirstLevelRoom) return slots;
    for (int32_t layer = 0; layer < 5; ++layer) {
        SWrittenRoomBackground& slot = slots[size_t(layer)];
        slot.visible = true;
        slot.index = kLevelBackgrounds[room - kFirstLevelRoom][layer];
        slot.y = kLevelLayerY[layer];
        slot.htiled = true;
        slot.vtiled = false;
        slot.hspeed = kLevelScroll;
    }
    return slots;
}

// The level rooms draw through view 0, which the game shakes on a hit.
std::vector<SWrittenRoomView> Views(int32_t room)
{
    std::vector<SWrittenRoomView> views(kSlots, EmptyView());
    if (room >= kFirstLevelRoom) views[0].visible = true;
    return views;
}

SWrittenRoomInstance Placed(const SPlaced& placed, int32_t id)
{
    SWrittenRoomInstance instance;
    instance.x = placed.x;
    instance.y = placed.y;
    instance.object = placed.object;
    instance.id = id;
    instance.xscale = placed.xscale;
    instance.yscale = placed.yscale;
    return instance;
}

SWrittenRoomInstance Key(const SKey& key)
{
    SWrittenRoomInstance instance = Placed({kKeyObject, key.x, key.y, key.xscale}, kRoomNumberBase + key.number);
    instance.creationCode = GameUnit_InstanceCreation(key.number);
    return instance;
}

}  // namespace

CChunkBytes World_Rooms(const SGameParameters& parameters)
{
    std::vector<std::optional<SWrittenRoom>> rooms;
    int32_t nextId = kRoomNumberBase + 1;
    const std::vector<SRoomRow> rows = RoomRows(parameters);
    for (int32_t i = 0; i < kWorldRoomCount; ++i) {
        const SRoomRow& row = rows[size_t(i)];
        SWrittenRoom room;
        room.name = row.name;
        room.width = kGameWidth;
        room.height = kGameHeight;
        room.speed = parameters.roomSpeed;
        room.colour = 0x000000;
        room.creationCode = GameUnit_RoomCreation(i);
        room.flags = i >= kFirstLevelRoom ? kViewsEnabled : 0;
        room.backgrounds = Backgrounds(i);
        room.views = Views(i);
        for (const SPlaced& placed : row.instances) room.instances.push_back(Placed(placed, nextId++));
        for (const SKey& key : row.keys) room.instances.push_back(Key(key));
        for (const SPlaced& placed : row.after) room.instances.push_back(Placed(placed, nextId++));
        rooms.push_back(room);
    }
    return RoomChunk_Write(rooms, kGameFormatVersion);
}
