// Reading a room definition from its record in the "ROOM" chunk.
//
// Room record, offsets from the record; every value a little-endian 32-bit
// word, offsets are file offsets (0: none), texts zero-terminated:
//    0 name                  4 caption              8 width
//   12 height               16 speed               20 persistent (non-zero)
//   24 colour (0x00BBGGRR)  28 show colour         32 creation code index, -1 none
//   36 flags: bit 0 views enabled; bit 1 clear the window with the window
//      colour before the views; bit 2 set: do NOT clear the display; bits 16
//      and up the layer format (2 and up: a layer list at 88)
//   40 background list      44 view list           48 instance list
//   52 tile list
//   format version 6 and up (byte 1 of the general chunk):
//   56 physics world (non-zero)   60..72 not read
//   76 f32 gravity x        80 f32 gravity y       84 f32 pixels to metres
//   88 layer list, read when the flags' layer format is 2 or more (its
//      records in Room/Layer_Records.h; 0: no layers)
// A list is a count and that many record offsets. Records:
//   background (40 bytes): visible, foreground, index, x, y, htiled, vtiled,
//     hspeed, vspeed, stretch;
//   view (56 bytes): visible, view x, y, w, h, port x, y, w, h, hborder,
//     vborder, hspeed, vspeed, follow;
//   instance (40 bytes): SRoomInstanceRecord's fields, with code indexes;
//   tile (48 bytes): SRoomTileRecord's fields.
// Only the first 8 background and view records fill slots.
//
// Every part is read through the checked image, so a record or list that
// runs past the file fails the load instead of being read. The image is
// never written: placed records are copied, their code indexes turned into
// code-entry places in the copies.
#include "Room/Room.h"

#include <bit>

#include "Base/ScriptValue.h"
#include "Code/Code_Main.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/Layer_Records.h"
#include "Room/Room_Hooks.h"
#include "Support/DataImage.h"
#include "Support/RunSwitches.h"

namespace {

constexpr uint32_t kRecordSize = 56;
constexpr uint32_t kRecordSizePhysics = 88;
constexpr uint8_t kPhysicsFormatVersion = 6;

constexpr uint32_t kFlagViewsEnabled = 1u << 0;
constexpr uint32_t kFlagClearWithWindowColour = 1u << 1;
constexpr uint32_t kFlagKeepDisplay = 1u << 2;
constexpr uint32_t kLayerFormatShift = 16;
constexpr uint32_t kLayerFormatWithList = 2;
constexpr uint32_t kLayerListField = 88;

constexpr uint32_t kBackgroundWords = 10;
constexpr uint32_t kViewWords = 14;
constexpr uint32_t kInstanceWords = 10;
constexpr uint32_t kTileWords = 12;

// Reads `count` words at file offset `at`, the whole range checked first
// and then read in place.
bool ReadWords(CDataImage& image, uint32_t at, int32_t* words, uint32_t count)
{
    const uint8_t* p = image.Bytes(at, uint64_t(count) * 4);
    if (p == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i, p += 4)
        words[i] = int32_t(DataImage_Word(p));
    return true;
}

float AsFloat(int32_t word) { return std::bit_cast<float>(word); }

// A list's record count, its offset table checked to lie inside the image;
// 0 for no list.
uint32_t List_Count(CDataImage& image, uint32_t list) { return list != 0 ? image.CountedTable(list, 4) : 0; }
uint32_t List_Record(CDataImage& image, uint32_t list, uint32_t n) { return image.U32(list + 4 + 4 * n); }

// The code-entry place for a code index; -1 stays -1 (no code). False when
// the entry table cannot grow.
bool CodePlace(int32_t codeIndex, int32_t* place)
{
    *place = codeIndex != -1 ? Code_CreateEntry(codeIndex, 0) : -1;
    return codeIndex == -1 || *place >= 0;
}

// A memory-manager block of count records; false without memory.
template <typename T>
bool Table_Make(SRoomRecordTable<T>& table, uint32_t count)
{
    if (count == 0) return true;
    table.records = static_cast<T*>(MemoryManager_Alloc(uint64_t(count) * sizeof(T), __FILE__, __LINE__, false));
    return table.records != nullptr;
}

} // namespace

bool CRoom::LoadFromChunk(CDataImage& image, uint32_t record)
{
    Clear();
    return LoadNewFromChunk(image, record);
}

bool CRoom::LoadNewFromChunk(CDataImage& image, uint32_t record)
{
    hasRecord = true;
    const bool physics = GeneralInfo.version >= kPhysicsFormatVersion;
    if (image.Bytes(record, physics ? kRecordSizePhysics : kRecordSize) == nullptr) return false;
    return LoadSettings(image, record) && LoadBackgrounds(image, image.U32(record + 40)) &&
           LoadViews(image, image.U32(record + 44)) && LoadInstances(image, image.U32(record + 48)) &&
           LoadTiles(image, image.U32(record + 52)) && LoadLayers(image, record);
}

// Only a record with the physics fields reaches the list's field.
bool CRoom::LoadLayers(CDataImage& image, uint32_t record)
{
    if ((image.U32(record + 36) >> kLayerFormatShift) < kLayerFormatWithList) return true;
    if (GeneralInfo.version < kPhysicsFormatVersion) return true;
    return Layer_LoadRoomLayers(image, this, image.U32(record + kLayerListField));
}

// The record's fixed part for the format, which LoadNewFromChunk has
// checked to lie inside the image, read at once.
bool CRoom::LoadSettings(CDataImage& image, uint32_t record)
{
    const bool physics = GeneralInfo.version >= kPhysicsFormatVersion;
    int32_t w[kRecordSizePhysics / 4];
    if (!ReadWords(image, record, w, (physics ? kRecordSizePhysics : kRecordSize) / 4)) return false;
    const char* roomName = image.String(uint32_t(w[0]));
    const char* roomCaption = image.String(uint32_t(w[1]));
    if (image.Failed()) return false;
    MemoryManager_Free(name);
    name = String_Duplicate(roomName);
    caption = String_Duplicate(roomCaption);
    codeText = String_Duplicate("");
    width = w[2];
    height = w[3];
    speed = w[4];
    persistent = w[5] != 0;
    colour = uint32_t(w[6]);
    showColour = w[7] != 0;
    int32_t place = -1;
    if (!CodePlace(w[8], &place)) return false;
    creationCode = Code_GetEntry(place);
    const uint32_t flags = uint32_t(w[9]);
    viewsEnabled = (flags & kFlagViewsEnabled) != 0;
    clearViewsWithWindowColour = (flags & kFlagClearWithWindowColour) != 0;
    clearDisplay = (flags & kFlagKeepDisplay) == 0;
    if (!physics) return true;
    physicsWorldEnabled = w[14] != 0;
    gravityX = Real_TruncateToInt32(AsFloat(w[19]));
    gravityY = Real_TruncateToInt32(AsFloat(w[20]));
    pixelsToMetres = AsFloat(w[21]);
    if (physicsWorldEnabled) physicsWorld = Room_PhysicsHooks.createWorld(*this);
    return true;
}

// A stretched background would take the room's size; no background exists
// to stretch yet, so every slot keeps scale 1.
bool CRoom::LoadBackgrounds(CDataImage& image, uint32_t list)
{
    const uint32_t count = List_Count(image, list);
    for (uint32_t n = 0; n < count && n < uint32_t(kRoomBackgroundSlots); ++n) {
        int32_t w[kBackgroundWords];
        if (!ReadWords(image, List_Record(image, list, n), w, kBackgroundWords)) return false;
        CRoomBackground& slot = backgrounds[n];
        slot.visible = w[0] != 0;
        slot.foreground = w[1] != 0;
        slot.index = w[2];
        slot.x = float(w[3]);
        slot.y = float(w[4]);
        slot.htiled = w[5] != 0;
        slot.vtiled = w[6] != 0;
        slot.hspeed = float(w[7]);
        slot.vspeed = float(w[8]);
    }
    return !image.Failed();
}

bool CRoom::LoadViews(CDataImage& image, uint32_t list)
{
    const uint32_t count = List_Count(image, list);
    for (uint32_t n = 0; n < count && n < uint32_t(kRoomViewSlots); ++n) {
        int32_t w[kViewWords];
        if (!ReadWords(image, List_Record(image, list, n), w, kViewWords)) return false;
        CRoomView& slot = views[n];
        slot.visible = w[0] != 0;
        slot.viewX = float(w[1]);
        slot.viewY = float(w[2]);
        slot.viewW = float(w[3]);
        slot.viewH = float(w[4]);
        slot.portX = w[5];
        slot.portY = w[6];
        slot.portW = w[7];
        slot.portH = w[8];
        slot.angle = 0.0f;
        slot.hborder = w[9];
        slot.vborder = w[10];
        slot.hspeed = w[11];
        slot.vspeed = w[12];
        slot.follow = w[13];
        // In the newer format every view of the file has a camera of its
        // own, which room starts clone.
        const CCamera* camera = Run_NewFormat ? CameraManager.CreateCameraFromRoomView(&slot) : nullptr;
        slot.camera = camera != nullptr ? camera->GetID() : -1;
    }
    return !image.Failed();
}

bool CRoom::LoadInstances(CDataImage& image, uint32_t list)
{
    const uint32_t count = List_Count(image, list);
    if (image.Failed() || !Table_Make(placedInstances, count)) return false;
    for (uint32_t n = 0; n < count; ++n) {
        int32_t w[kInstanceWords];
        if (!ReadWords(image, List_Record(image, list, n), w, kInstanceWords)) return false;
        SRoomInstanceRecord& r = placedInstances.records[n];
        r = SRoomInstanceRecord{w[0], w[1], w[2], w[3], -1, AsFloat(w[5]), AsFloat(w[6]), uint32_t(w[7]),
                                AsFloat(w[8]), -1};
        placedInstances.count = int32_t(n + 1);
        if (!CodePlace(w[4], &r.creationCode) || !CodePlace(w[9], &r.preCreateCode)) return false;
    }
    return true;
}

bool CRoom::LoadTiles(CDataImage& image, uint32_t list)
{
    const uint32_t count = List_Count(image, list);
    if (image.Failed() || !Table_Make(placedTiles, count)) return false;
    for (uint32_t n = 0; n < count; ++n) {
        int32_t w[kTileWords];
        if (!ReadWords(image, List_Record(image, list, n), w, kTileWords)) return false;
        placedTiles.records[n] = SRoomTileRecord{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8],
                                                 AsFloat(w[9]), AsFloat(w[10]), uint32_t(w[11])};
        placedTiles.count = int32_t(n + 1);
    }
    return true;
}
