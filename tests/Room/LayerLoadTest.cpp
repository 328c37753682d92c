// Layer lists of room records: a byte fixture laid out by hand from the
// record tables, written files of every layer type, the running copy and
// definition copies, and damaged lists that must fail the load naming the
// room chunk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Code_Load.h"
#include "Room/Layer_Instance.h"
#include "Room/Layer_Records.h"
#include "Room/Room_Layers.h"
#include "Room/RoomTestSupport.h"
#include "Support/RunSwitches.h"
#include "support/DataFileWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"

namespace {

// ------------------------------------------------------------ fixture ---

// A version 9 "ROOM" chunk with one room and four layers, file offsets:
//    16 slot count 1: room record at 24
//    24 record: name 600, 640 x 480, speed 30, flags 2 << 16 (layer
//       format 2), lists 0, physics fields 0, layer list at 112 (field 88)
//   112 layer list: 4 at 132, 212, 268, 328
//   132 "far" id 5, type 1, depth 100, (1.5, -2), speeds (0.5, 0),
//       visible; background: visible, not foreground, sprite 3, htiled,
//       not vtiled, stretch, colour 0x80102030, index 2, speed 0.25,
//       speed type 1
//   212 no name, id 3, type 2, depth -100, invisible; 2 ids 100001, 100002
//   268 "art" id 9, type 3, depth 0; tile list 480, sprite list 540
//   328 "map" id 1000, type 4, depth 50; tileset 4, 3 x 2 cells 11..16
//   440 layer list: 4 at 132, 212, 268, 328
//   480 tile list: 1 at 488: (7, 8) sprite 2 source (1, 2, 16, 24) depth
//       and id ignored, scale (2, 3), colour 0x40FFFFFF
//   540 sprite list: 1 at 548: name 610, sprite 1, (20, 30), scale (1, 1),
//       colour 0xFF0000FF, speed 2, speed type 1, index 1.5, angle 90
//   600 "rm_layers", 610 "spr_a"
std::vector<uint8_t> LayerFixture()
{
    CRoomFixtureBytes f;
    f.PutWords(16, {1, 24});
    f.PutWords(24, {600, 0, 640, 480, 30, 0, 0, 1, uint32_t(-1), 2u << 16, 0, 0, 0, 0});
    f.PutWords(80, {0, 0, 0, 0, 0, 0, 0, 0});
    f.Put(112, 440);
    f.PutWords(440, {4, 132, 212, 268, 328});
    f.PutWords(132, {610 + 6, 5, 1, 100});
    f.PutF(148, 1.5f);
    f.PutF(152, -2.0f);
    f.PutF(156, 0.5f);
    f.PutF(160, 0.0f);
    f.PutWords(164, {1, 1, 0, 3, 1, 0, 1, 0x80102030u});
    f.PutF(196, 2.0f);
    f.PutF(200, 0.25f);
    f.Put(204, 1);
    f.PutWords(212, {0, 3, 2, uint32_t(-100), 0, 0, 0, 0, 0, 2, 100001, 100002});
    f.PutWords(268, {620, 9, 3, 0, 0, 0, 0, 0, 1, 480, 540});
    f.PutWords(328, {624, 1000, 4, 50, 0, 0, 0, 0, 1, 4, 3, 2, 11, 12, 13, 14, 15, 16});
    f.PutWords(480, {1, 488});
    f.PutWords(488, {7, 8, 2, 1, 2, 16, 24, 99, 98});
    f.PutF(524, 2.0f);
    f.PutF(528, 3.0f);
    f.Put(532, 0x40FFFFFFu);
    f.PutWords(540, {1, 548});
    f.PutWords(548, {610, 1, 20, 30});
    f.PutF(564, 1.0f);
    f.PutF(568, 1.0f);
    f.Put(572, 0xFF0000FFu);
    f.PutF(576, 2.0f);
    f.Put(580, 1);
    f.PutF(584, 1.5f);
    f.PutF(588, 90.0f);
    f.PutText(600, "rm_layers");
    f.PutText(610, "spr_a");
    f.PutText(616, "far");
    f.PutText(620, "art");
    f.PutText(624, "map");
    f.Close();
    return f.bytes;
}

bool LoadFixture(CRoomTestGuard& guard, const std::vector<uint8_t>& file)
{
    GeneralInfo.version = 9;
    guard.UseImage(file);
    return Room_Load(CLoadStateGuard::At(16), ChunkSize(file, 0), GameDataImage);
}

std::vector<const CLayer*> LayersOf(CRoom* room)
{
    std::vector<const CLayer*> out;
    for (const CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next) out.push_back(layer);
    return out;
}

template <typename T>
const T* Element(const CLayer* layer, int32_t n)
{
    const CLayerElement* e = layer->first;
    while (e != nullptr && n-- > 0) e = e->next;
    return static_cast<const T*>(e);
}

std::vector<std::string> SpriteNames(const CLayer* layer)
{
    std::vector<std::string> names;
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->kind == kLayerElementSprite) names.push_back(e->name != nullptr ? e->name : "");
    return names;
}

// A written game of one room holding the layers, in the newer format.
std::vector<uint8_t> WrittenLayers(const std::vector<SWrittenLayer>& layers, uint8_t version = 14)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = version;
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OBJT", ObjectChunk_Write({}, version));
    SWrittenRoom room;
    room.name = "rm_written";
    room.layers = layers;
    writer.AddChunk("ROOM", RoomChunk_Write({room}, version));
    return writer.Build();
}

bool LoadWritten(CRoomTestGuard& guard, const std::vector<uint8_t>& file)
{
    guard.UseImage(file);
    return Code_Load(GameDataImage, GameDataImageSize) && LoadGameData();
}

SWrittenLayer SpriteLayer(const std::vector<std::string>& names)
{
    SWrittenLayer layer;
    layer.name = "sprites";
    layer.id = 4;
    layer.type = 3;
    for (const std::string& name : names) {
        SWrittenLayerSprite sprite;
        sprite.name = name;
        layer.sprites.push_back(sprite);
    }
    return layer;
}

}  // namespace

TEST(LayerLoad, FixtureOfEveryTypeFieldByField)
{
    CRoomTestGuard guard;
    Run_NewFormat = true;
    ASSERT_TRUE(LoadFixture(guard, LayerFixture())) << guard.Errors();
    CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(Layer_Validate(room));
    const std::vector<const CLayer*> layers = LayersOf(room);
    ASSERT_EQ(layers.size(), 4u);
    // Sorted by depth: -100, 0, 50, 100.
    EXPECT_EQ(layers[0]->id, 3);
    EXPECT_EQ(layers[1]->id, 9);
    EXPECT_EQ(layers[2]->id, 1000);
    EXPECT_EQ(layers[3]->id, 5);

    const CLayer* far = layers[3];
    EXPECT_STREQ(far->name, "far");
    EXPECT_EQ(far->depth, 100);
    EXPECT_EQ(far->x, 1.5f);
    EXPECT_EQ(far->y, -2.0f);
    EXPECT_EQ(far->hspeed, 0.5f);
    EXPECT_TRUE(far->visible);
    ASSERT_EQ(far->count, 1);
    const auto* bg = Element<CLayerBackgroundElement>(far, 0);
    EXPECT_STREQ(bg->name, "far");
    const CLayerBackground& b = *bg->background;
    EXPECT_TRUE(b.visible && !b.foreground && b.htiled && !b.vtiled && b.stretch);
    EXPECT_EQ(b.sprite, 3);
    EXPECT_EQ(b.blend, 0x102030);
    EXPECT_FLOAT_EQ(b.alpha, 128.0f / 255.0f);
    EXPECT_EQ(b.imageIndex, 2.0f);
    EXPECT_EQ(b.imageSpeed, 0.25f);
    EXPECT_EQ(b.speedType, 1);
    EXPECT_EQ(b.xscale, 1.0f);

    const CLayer* instances = layers[0];
    EXPECT_EQ(instances->name, nullptr);
    EXPECT_FALSE(instances->visible);
    ASSERT_EQ(instances->count, 2);
    EXPECT_EQ(Element<CLayerInstanceElement>(instances, 0)->instanceId, 100001);
    EXPECT_EQ(Element<CLayerInstanceElement>(instances, 1)->instanceId, 100002);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 100002), 3);

    const CLayer* art = layers[1];
    ASSERT_EQ(art->count, 2);
    const auto* tile = Element<CLayerTileElement>(art, 0);
    ASSERT_EQ(tile->kind, kLayerElementTile);
    EXPECT_EQ(tile->x, 7.0f);
    EXPECT_EQ(tile->y, 8.0f);
    EXPECT_EQ(tile->sprite, 2);
    EXPECT_EQ(tile->left, 1);
    EXPECT_EQ(tile->top, 2);
    EXPECT_EQ(tile->width, 16);
    EXPECT_EQ(tile->height, 24);
    EXPECT_EQ(tile->xscale, 2.0f);
    EXPECT_EQ(tile->yscale, 3.0f);
    EXPECT_EQ(tile->blend, 0xFFFFFF);
    EXPECT_FLOAT_EQ(tile->alpha, 64.0f / 255.0f);
    EXPECT_TRUE(tile->visible);
    EXPECT_EQ(tile->name, nullptr);
    const auto* sprite = Element<CLayerSpriteElement>(art, 1);
    ASSERT_EQ(sprite->kind, kLayerElementSprite);
    EXPECT_STREQ(sprite->name, "spr_a");
    EXPECT_EQ(sprite->sprite, 1);
    EXPECT_EQ(sprite->x, 20.0f);
    EXPECT_EQ(sprite->y, 30.0f);
    EXPECT_EQ(sprite->blend, 0x0000FF);
    EXPECT_EQ(sprite->alpha, 1.0f);
    EXPECT_EQ(sprite->imageSpeed, 2.0f);
    EXPECT_EQ(sprite->speedType, 1);
    EXPECT_EQ(sprite->imageIndex, 1.5f);
    EXPECT_EQ(sprite->angle, 90.0f);

    const auto* map = Element<CLayerTilemapElement>(layers[2], 0);
    EXPECT_STREQ(map->name, "map");
    EXPECT_EQ(map->tileset, 4);
    ASSERT_EQ(map->width, 3);
    ASSERT_EQ(map->height, 2);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(map->cells[i], 11 + i);
    EXPECT_EQ(map->mask, kTilemapDefaultMask);

    // Every element has its own id from the one counter; the largest data
    // layer id rules the run-time ids.
    EXPECT_EQ(room->layers.elementMap.Count(), 6);
    EXPECT_EQ(Layer_MaxDataLayerId, 1000);
    const CLayer* made = Layer_Create(room, 0, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 1001);
}

TEST(LayerLoad, WrittenDepthsTilemapAndSpriteOrder)
{
    CRoomTestGuard guard;
    SWrittenLayer deep;
    deep.id = 5;
    deep.depth = 100;
    deep.type = 2;
    SWrittenLayer front = deep;
    front.id = 3;
    front.depth = -100;
    SWrittenLayer tiles;
    tiles.name = "ground";
    tiles.id = 7;
    tiles.type = 4;
    tiles.tileset = 2;
    tiles.mapWidth = 20;
    tiles.mapHeight = 15;
    for (uint32_t i = 0; i < 300; ++i) tiles.cells.push_back(i * 7 + 1);
    ASSERT_TRUE(LoadWritten(guard, WrittenLayers({deep, front, tiles, SpriteLayer({"A", "B", "C"})})))
        << guard.Errors();
    CRoom* room = Room_Get(0);
    const std::vector<const CLayer*> layers = LayersOf(room);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers.front()->id, 3);
    EXPECT_EQ(layers.back()->id, 5);
    const CLayer* ground = Layer_FindByName(room, "GROUND");
    ASSERT_NE(ground, nullptr);
    const auto* map = Element<CLayerTilemapElement>(ground, 0);
    ASSERT_EQ(map->width * map->height, 300);
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(map->cells[i], i * 7 + 1) << i;
    EXPECT_EQ(SpriteNames(Layer_FindByName(room, "sprites")), (std::vector<std::string>{"A", "B", "C"}));
}

// The running copy reverses each layer's elements; a definition copied
// into another (room_duplicate, room_assign) keeps them as they are. A
// copied tilemap has the default mask.
TEST(LayerLoad, RunningCopyReversesDefinitionCopiesKeepOrder)
{
    CRoomTestGuard guard;
    SWrittenLayer tiles;
    tiles.name = "ground";
    tiles.id = 7;
    tiles.type = 4;
    tiles.mapWidth = 2;
    tiles.mapHeight = 1;
    tiles.cells = {5, 6};
    ASSERT_TRUE(LoadWritten(guard, WrittenLayers({SpriteLayer({"A", "B", "C"}), tiles}))) << guard.Errors();
    CRoom* definition = Room_Get(0);
    auto* map = const_cast<CLayerTilemapElement*>(Element<CLayerTilemapElement>(Layer_FindById(definition, 7), 0));
    map->mask = 0x1234;

    CRoom running;
    ASSERT_TRUE(running.Assign(definition, false, true));
    EXPECT_EQ(SpriteNames(Layer_FindById(&running, 4)), (std::vector<std::string>{"C", "B", "A"}));
    const auto* copied = Element<CLayerTilemapElement>(Layer_FindById(&running, 7), 0);
    EXPECT_EQ(copied->mask, kTilemapDefaultMask);
    EXPECT_EQ(copied->cells[1], 6u);
    EXPECT_EQ(copied->id, map->id);
    EXPECT_TRUE(Layer_Validate(&running));

    const int32_t duplicate = Room_Duplicate(0);
    EXPECT_EQ(SpriteNames(Layer_FindById(Room_Get(duplicate), 4)), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_TRUE(Room_Assign(0, duplicate));
    EXPECT_EQ(SpriteNames(Layer_FindById(Room_Get(0), 4)), (std::vector<std::string>{"A", "B", "C"}));
}

// Field 88 of 0 means no layers; a format before version 6 has no field
// 88 to read.
TEST(LayerLoad, OffsetZeroMeansNoLayersAndOlderFormatsReadNone)
{
    for (const uint8_t version : {uint8_t(9), uint8_t(5)}) {
        CRoomTestGuard guard;
        std::vector<uint8_t> file = LayerFixture();
        if (version == 9) file[112] = file[113] = file[114] = file[115] = 0;
        GeneralInfo.version = version;
        guard.UseImage(file);
        ASSERT_TRUE(Room_Load(CLoadStateGuard::At(16), ChunkSize(file, 0), GameDataImage)) << guard.Errors();
        EXPECT_EQ(Room_Get(0)->layers.count, 0);
    }
}

TEST(LayerLoad, DamagedListsFailNamingTheRoomChunk)
{
    const struct {
        const char* what;
        uint32_t at;
        uint32_t value;
    } cases[] = {
        {"list past the end", 112, 0xFFFFFFF0u},
        {"huge layer count", 440, 0x40000000u},
        {"layer record past the end", 444, 620},
        {"unterminated name", 132, 0},
        {"instance count past the bytes", 248, 0x20000000u},
        {"tile list outside", 304, 0x7FFFFFF0u},
        {"sprite record outside", 544, 0xFFFFFFF0u},
        {"sprite name outside", 548, 0x7FFFFFF0u},
        {"tilemap cells overflow", 372, 0x10000000u},
        {"negative tilemap width", 368, 0xFFFFFFFFu},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CRoomTestGuard guard;
        std::vector<uint8_t> file = LayerFixture();
        uint32_t value = k.value;
        if (k.at == 132) {
            // The name starts at the file's last byte, which is no zero.
            value = uint32_t(file.size() - 1);
            file.back() = 'x';
        }
        for (int i = 0; i < 4; ++i) file[k.at + uint32_t(i)] = uint8_t(value >> (8 * i));
        EXPECT_FALSE(LoadFixture(guard, file));
        EXPECT_EQ(Room_Count(), 0);
        EXPECT_NE(guard.Errors().find("room chunk"), std::string::npos) << guard.Errors();
    }
}

// Layers are found by id: a room whose list names one id twice is refused,
// naming the room and the id, however far apart the two layers lie.
TEST(LayerLoad, TwoLayersOfOneIdAreRefused)
{
    for (const uint32_t at : {216u, 332u}) {
        SCOPED_TRACE(at);
        CRoomTestGuard guard;
        std::vector<uint8_t> file = LayerFixture();
        file[at] = 5;
        for (uint32_t i = 1; i < 4; ++i) file[at + i] = 0;
        EXPECT_FALSE(LoadFixture(guard, file));
        EXPECT_EQ(Room_Count(), 0);
        EXPECT_NE(guard.Errors().find("The room rm_layers has more than one layer of id 5\n"), std::string::npos)
            << guard.Errors();
    }
}
