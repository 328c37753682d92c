// The per-frame layer advance (sprite animation by game frames, layers
// scrolling whether visible or not) and the layers of a saved game: a
// layered room saved and loaded back whole, and damaged layer records
// that must leave the running game as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Room/Layer_Records.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "support/EngineHarness.h"
#include "support/RoomChunkWriter.h"

namespace {

// A 4-frame sprite; one room whose layer "art" (id 4, depth 10, scrolling
// by (1, -2), invisible) holds a sprite element at index 0, speed 0.5 per
// game frame, and a tile; layer "bg" (id 6) a background named after it;
// layer "map" (id 7) a 3 x 2 tilemap.
SHarnessGame Game()
{
    SHarnessGame game;
    SHarnessSprite sprite;
    sprite.frames = 4;
    game.sprites = {sprite};
    SHarnessObject a;
    a.name = "obj_a";
    game.objects = {a};
    SHarnessRoom room = HarnessRoom("rm_layers", {HarnessPlaced(0, 100001)});
    room.written = [](SWrittenRoom* written) {
        SWrittenLayer art;
        art.name = "art";
        art.id = 4;
        art.depth = 10;
        art.type = 3;
        art.hspeed = 1.0f;
        art.vspeed = -2.0f;
        art.visible = false;
        SWrittenLayerSprite element;
        element.name = "spr_el";
        element.speed = 0.5f;
        element.speedType = 1;
        element.imageIndex = 0.0f;
        art.sprites = {element};
        SWrittenLayerTile tile;
        tile.x = 100;
        tile.colour = 0x80FF00FFu;
        art.tiles = {tile};
        SWrittenLayer bg;
        bg.name = "bg";
        bg.id = 6;
        bg.depth = 200;
        bg.type = 1;
        bg.background.sprite = 0;
        SWrittenLayer map;
        map.name = "map";
        map.id = 7;
        map.type = 4;
        map.mapWidth = 3;
        map.mapHeight = 2;
        map.cells = {1, 2, 3, 4, 5, 6};
        written->layers = {art, bg, map};
    };
    game.rooms = {room};
    return game;
}

CLayerSpriteElement* SpriteOf(CLayer* layer)
{
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->kind == kLayerElementSprite) return static_cast<CLayerSpriteElement*>(e);
    return nullptr;
}

std::vector<uint8_t> SaveOfTheGame()
{
    const int32_t slot = Buffer_CreateOfType(kSaveBufferSize, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_GetByIndex(slot);
    EXPECT_TRUE(buffer != nullptr && Run_WriteSaveTo(buffer));
    std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->position);
    Buffer_Free(slot);
    return bytes;
}

bool Load(const std::vector<uint8_t>& bytes)
{
    const int32_t slot = Buffer_CreateOfType(int32_t(bytes.size()), BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_GetByIndex(slot);
    memcpy(buffer->data, bytes.data(), bytes.size());
    const bool loaded = Run_QueueLoadFromBuffer(slot) && Run_ApplyQueuedLoad();
    Buffer_Free(slot);
    return loaded;
}

// A text dump of the running room's layers and their saved fields.
std::string Dump(CRoom* room)
{
    std::string out;
    for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next) {
        out += "layer " + std::to_string(layer->id) + " " + (layer->name != nullptr ? layer->name : "-") + " " +
               std::to_string(layer->depth) + " " + std::to_string(layer->x) + " " + std::to_string(layer->y) + " " +
               std::to_string(layer->visible) + "\n";
        for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
            out += "  kind " + std::to_string(e->kind);
            if (e->kind == kLayerElementSprite) {
                const auto* s = static_cast<CLayerSpriteElement*>(e);
                out += " sprite " + std::to_string(s->sprite) + " speed " + std::to_string(s->imageSpeed);
            } else if (e->kind == kLayerElementTile) {
                const auto* t = static_cast<CLayerTileElement*>(e);
                out += " tile " + std::to_string(t->x) + " " + std::to_string(t->blend) + " " +
                       std::to_string(t->alpha);
            } else if (e->kind == kLayerElementTilemap) {
                const auto* m = static_cast<CLayerTilemapElement*>(e);
                out += " map " + std::to_string(m->width) + "x" + std::to_string(m->height) + " " +
                       std::to_string(m->cells[5]);
            } else if (e->kind == kLayerElementInstance) {
                out += " instance " + std::to_string(static_cast<CLayerInstanceElement*>(e)->instanceId);
            }
            out += "\n";
        }
    }
    return out;
}

}  // namespace

TEST(LayerAdvance, HalfAFramePerGameFrameAndInvisibleLayersScroll)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    CLayer* art = Layer_FindById(Run_CurrentRoom, 4);
    ASSERT_NE(art, nullptr);
    CLayerSpriteElement* sprite = SpriteOf(art);
    ASSERT_NE(sprite, nullptr);
    sprite->imageIndex = 0.0f;
    const float x0 = art->x, y0 = art->y;
    std::vector<int32_t> frames = {int32_t(sprite->imageIndex)};
    for (int32_t i = 0; i < 8; ++i) {
        harness.Step();
        frames.push_back(int32_t(sprite->imageIndex));
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 0}));
    EXPECT_EQ(art->x, x0 + 8.0f);
    EXPECT_EQ(art->y, y0 - 16.0f);
}

TEST(LayerSave, LayeredRoomSavedAndLoadedWhole)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    SpriteOf(Layer_FindById(Run_CurrentRoom, 4))->imageIndex = 3.0f;
    const std::string before = Dump(Run_CurrentRoom);
    const std::vector<uint8_t> save = SaveOfTheGame();
    ASSERT_TRUE(Load(save));
    CRoom* room = Run_CurrentRoom;
    EXPECT_EQ(Dump(room), before);
    EXPECT_TRUE(Layer_Validate(room));
    // Not saved: the image index and the background's name.
    EXPECT_EQ(SpriteOf(Layer_FindById(room, 4))->imageIndex, 0.0f);
    const CLayerElement* background = Layer_FindById(room, 6)->first;
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->name, nullptr);
    // The placed instance is back on its layer.
    const CInstance* placed = InstanceIdMap.Find(100001);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->onLayer);
    // The loaded game saves the same bytes again.
    EXPECT_EQ(SaveOfTheGame(), save);
}

// Damaged layer counts and tilemap sizes, cut records: the load is refused
// and the running game stays exactly as it was.
TEST(LayerSave, DamagedLayerRecordsLeaveTheGameAsItWas)
{
    CEngineHarness harness(Game());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    const std::vector<uint8_t> save = SaveOfTheGame();
    const std::string before = Dump(Run_CurrentRoom);
    // The tilemap's width word: find the 3, 2 pair followed by cells 1..6.
    size_t mapAt = 0;
    for (size_t i = 0; i + 32 <= save.size() && mapAt == 0; ++i) {
        int32_t w[8];
        memcpy(w, save.data() + i, sizeof w);
        if (w[0] == 3 && w[1] == 2 && w[3] == 1 && w[4] == 2 && w[7] == 5) mapAt = i;
    }
    ASSERT_NE(mapAt, 0u);
    auto with = [&save](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = save;
        memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const std::vector<std::vector<uint8_t>> damaged = {
        with(mapAt, 0x40000000),
        with(mapAt + 4, -1),
        with(mapAt, 70000) /* width x height past the bytes */,
        std::vector<uint8_t>(save.begin(), save.begin() + long(mapAt + 10)),
    };
    for (const std::vector<uint8_t>& bytes : damaged) {
        EXPECT_FALSE(Load(bytes));
        EXPECT_EQ(Dump(Run_CurrentRoom), before);
        EXPECT_EQ(SaveOfTheGame(), save);
    }
}
