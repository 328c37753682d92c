// A running room's block in a saved game.
//
// Layout, little-endian, no padding (flags are s32 1 or 0):
//   settings   speed, width, height, persistent, colour (u32), showColour,
//              viewsEnabled, clearViewsWithWindowColour, clearDisplay,
//              caption (text, empty when none)
//   8 backgrounds {visible, foreground, index, x, y, htiled, vtiled,
//              hspeed, vspeed, xscale, yscale, blend (u32), alpha}
//   8 views    {visible, viewX, viewY, viewW, viewH, portX, portY, portW,
//              portH, angle, hborder, vborder, hspeed, vspeed, follow,
//              camera}
//   tiles      s32 count, then per tile {x, y, background, left, top,
//              width, height, depth, id, xscale, yscale, blend (u32),
//              alpha, visible}
//   layers     s32 count, then the layers in list order
//              (Room/Layer_Records.h)
//   instances  s32 count of the active list, its records in list order;
//              s32 count of the deactivated list, its records likewise.

#include <cstring>

#include "Base/Instance.h"
#include "Buffer/SaveFields.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Layer_Instance.h"
#include "Room/Layer_Records.h"
#include "Room/Room.h"

namespace {

// The smallest instance record: the fixed fields alone.
constexpr int32_t kInstanceRecordBytes = 256;
constexpr int32_t kTileRecordBytes = 56;

template <typename V>
void VisitSettings(CRoom* room, V& v)
{
    for (int32_t* n : {&room->speed, &room->width, &room->height}) v.S32(*n);
    v.Flag(room->persistent);
    v.U32(room->colour);
    for (bool* flag : {&room->showColour, &room->viewsEnabled, &room->clearViewsWithWindowColour, &room->clearDisplay})
        v.Flag(*flag);
    v.Text(room->caption);
    for (CRoomBackground& b : room->backgrounds) {
        v.Flag(b.visible);
        v.Flag(b.foreground);
        v.S32(b.index);
        v.F32(b.x);
        v.F32(b.y);
        v.Flag(b.htiled);
        v.Flag(b.vtiled);
        for (float* f : {&b.hspeed, &b.vspeed, &b.xscale, &b.yscale}) v.F32(*f);
        v.U32(b.blend);
        v.F32(b.alpha);
    }
    for (CRoomView& view : room->views) {
        v.Flag(view.visible);
        for (float* f : {&view.viewX, &view.viewY, &view.viewW, &view.viewH}) v.F32(*f);
        for (int32_t* n : {&view.portX, &view.portY, &view.portW, &view.portH}) v.S32(*n);
        v.F32(view.angle);
        for (int32_t* n : {&view.hborder, &view.vborder, &view.hspeed, &view.vspeed, &view.follow, &view.camera})
            v.S32(*n);
    }
}

template <typename V>
void VisitTile(SRoomTile& tile, V& v)
{
    v.F32(tile.x);
    v.F32(tile.y);
    for (int32_t* n : {&tile.background, &tile.left, &tile.top, &tile.width, &tile.height}) v.S32(*n);
    v.F32(tile.depth);
    v.S32(tile.id);
    v.F32(tile.xscale);
    v.F32(tile.yscale);
    v.U32(tile.blend);
    v.F32(tile.alpha);
    v.Flag(tile.visible);
}

struct SFieldWriter : SSaveFieldWriter {
    void Text(char* text) { ok = ok && Run_WriteText(buffer, text); }
};

struct SFieldReader : SSaveFieldReader {
    // The empty text stands for no caption.
    void Text(char*& field)
    {
        char* text = nullptr;
        ok = ok && Run_ReadText(buffer, &text);
        MemoryManager_Free(field);
        field = text != nullptr && text[0] != '\0' ? text : nullptr;
        if (field == nullptr) MemoryManager_Free(text);
    }
};

bool WriteInstances(const SRoomInstanceList& list, IBuffer* buffer)
{
    bool ok = Run_WriteS32(buffer, list.count);
    for (CInstance* instance = list.first; instance != nullptr && ok; instance = instance->listNext)
        ok = instance->Serialise(buffer);
    return ok;
}

// Appends to the deactivated list, which keeps the order instances were
// deactivated in.
void AppendDeactivated(SRoomInstanceList& list, CInstance* instance)
{
    instance->listNext = nullptr;
    instance->listPrev = list.last;
    (list.last != nullptr ? list.last->listNext : list.first) = instance;
    list.last = instance;
    ++list.count;
}

void DetachList(CRoom* room, const SRoomInstanceList& list)
{
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->listNext) {
        Layer_RemoveInstance(room, instance);
        InstanceIdMap.DeleteFirstIfValue(instance->id, instance);
    }
}

}  // namespace

bool CRoom::Serialise(IBuffer* buffer)
{
    if (physicsWorld != nullptr) {
        ErrorConsole->Output("ERROR: game_save unavailable for rooms using physics\n");
        return false;
    }
    SFieldWriter writer{{buffer}};
    VisitSettings(this, writer);
    writer.S32(tiles.Count());
    for (int32_t i = 0; i < tiles.Count() && writer.ok; ++i) VisitTile(*tiles.Get(i), writer);
    writer.S32(layers.count);
    for (CLayer* layer = layers.first; layer != nullptr && writer.ok; layer = layer->next)
        writer.ok = Layer_WriteSavedLayer(layer, buffer);
    return writer.ok && WriteInstances(activeInstances, buffer) && WriteInstances(deactivatedInstances, buffer);
}

bool CRoom::Deserialise(IBuffer* buffer)
{
    SFieldReader reader{{buffer}};
    VisitSettings(this, reader);
    int32_t count = 0;
    if (!reader.ok || !Run_ReadCount(buffer, kTileRecordBytes, &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        SRoomTile tile{};
        VisitTile(tile, reader);
        if (!reader.ok || tiles.AppendTile(tile) < 0) return false;
    }
    if (!Run_ReadCount(buffer, kSavedLayerMinBytes, &count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!Layer_ReadSavedLayer(this, buffer)) return false;
    for (bool active : {true, false}) {
        if (!Run_ReadCount(buffer, kInstanceRecordBytes, &count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            // Object -1 gives no definition, so setting the stored object
            // leaves no list to search.
            auto* instance = new CInstance(0, -1, false, 0.0f, 0.0f);
            if (instance == nullptr) return false;
            // Until it is linked the instance is in nothing but the object
            // table, so a record that cannot be read simply deletes it.
            if (!instance->Deserialise(buffer, false)) {
                delete instance;
                return false;
            }
            if (active)
                InsertInstanceByDepth(instance);
            else
                AppendDeactivated(deactivatedInstances, instance);
        }
    }
    return true;
}

void CRoom::DetachActiveInstances()
{
    DetachList(this, activeInstances);
}

void CRoom::DetachInactiveInstances()
{
    DetachList(this, deactivatedInstances);
}
