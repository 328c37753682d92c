/*
 * Fills a room's layers from the data file, from another room or from a saved game, and writes
 * layers into a save. Data-file loading follows a list of offsets to layer records; each layer
 * joins the room first, then its type decides which element records follow. Saving and restoring
 * run the same Visit functions with a writer or a reader, so the field order is stated once. New
 * elements take their ids from the shared counter Layer_NextElementId, while copies keep the ids
 * of their source. A failed load or read returns false and leaves the part already made in the
 * room, to be freed when the room is cleared.
 */
#include "Room/Layer_Records.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "Base/ScriptValue.h"
#include "Buffer/SaveFields.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Room_State.h"
#include "Support/DataImage.h"

namespace {

// The layer types of the data file, which are not the element kinds: an asset layer, for example,
// yields both tile and sprite elements.
enum : int32_t { kLayerTypeBackground = 1, kLayerTypeInstances = 2, kLayerTypeAssets = 3, kLayerTypeTiles = 4 };

// 36 bytes, the nine words 0 to 8 that LoadLayer reads; the part that depends on the layer's type
// starts right behind them.
constexpr uint32_t kCommonBytes = 0x24;
// Each count is one more than the highest word index its loader uses, so a single Record check
// covers all the reads that follow. Raise it when a loader reads a further word.
constexpr uint32_t kBackgroundWords = 10;
constexpr uint32_t kTileWords = 12;
constexpr uint32_t kSpriteWords = 11;
constexpr uint32_t kTilemapHeadBytes = 12;

// The smallest saved element records, for counts checked against the
// bytes left.
constexpr int32_t kSavedBackgroundBytes = 52;
// Seven four-byte fields and at least one byte for the name: 7 * 4 + 1 = 29, with no cells. The
// others are whole fields: 13 * 4 = 52 for backgrounds and tiles, 10 * 4 = 40 for sprites. They
// must follow the Visit functions; a value too large would refuse valid saves.
constexpr int32_t kSavedTilemapBytes = 29;
constexpr int32_t kSavedSpriteBytes = 40;
constexpr int32_t kSavedTileBytes = 52;

// Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0. Fields stored as
// integers are cast by value instead.
float AsFloat(uint32_t word) { return std::bit_cast<float>(word); }

// The words of a record, the whole range checked first; null on failure.
const uint8_t* Record(CDataImage& image, uint32_t at, uint32_t words)
{
    // The product is taken in 64 bits so that it cannot wrap and pass the range check with a small
    // size.
    return image.Bytes(at, uint64_t(words) * 4);
}

// Counts in words from the start of the record: n = 3 reads the four bytes at at + 12.
uint32_t Word(CDataImage& image, uint32_t at, uint32_t n) { return image.U32(at + 4 * n); }

// The colour word's low 24 bits and its top byte as alpha.
void SplitColour(uint32_t colour, int32_t* blend, float* alpha)
{
    *blend = int32_t(colour & 0xFFFFFFu);
    *alpha = float(colour >> 24) / 255.0f;
}

// A new element of the kind appended with the next id; null without a
// record.
template <typename T>
T* AppendNew(CRoom* room, CLayer* layer, int32_t kind)
{
    // The element is on the layer before the caller fills it, so a loader that fails afterwards
    // need not free it. An element that must carry its data when it is appended cannot be made
    // this way, as LoadInstances shows.
    auto* element = static_cast<T*>(Layer_NewElement(kind));
    if (element == nullptr) return nullptr;
    element->id = Layer_NextElementId++;
    Layer_AppendElement(room, layer, element);
    return element;
}

// ====================================================== data-file records

bool LoadBackground(CDataImage& image, CRoom* room, CLayer* layer, uint32_t at)
{
    // Checked before the element is made, so a record cut short leaves no empty background on the
    // layer.
    if (Record(image, at, kBackgroundWords) == nullptr) return false;
    auto* element = AppendNew<CLayerBackgroundElement>(room, layer, kLayerElementBackground);
    // A background element keeps its values in a separate record, which may be missing even when
    // the element itself was made.
    if (element == nullptr || element->background == nullptr) return false;
    // The name is shared with the layer, not copied, so the element must not free it.
    element->name = layer->name;
    CLayerBackground& b = *element->background;
    b.visible = Word(image, at, 0) != 0;
    b.foreground = Word(image, at, 1) != 0;
    b.sprite = int32_t(Word(image, at, 2));
    b.htiled = Word(image, at, 3) != 0;
    b.vtiled = Word(image, at, 4) != 0;
    b.stretch = Word(image, at, 5) != 0;
    // For example 0x80FF0000 gives blend 0xFF0000 and alpha 128 / 255, about 0.5.
    SplitColour(Word(image, at, 6), &b.blend, &b.alpha);
    b.imageIndex = AsFloat(Word(image, at, 7));
    b.imageSpeed = AsFloat(Word(image, at, 8));
    b.speedType = int32_t(Word(image, at, 9));
    return true;
}

bool LoadInstances(CDataImage& image, CRoom* room, CLayer* layer, uint32_t at)
{
    // The part is a count followed by that many instance ids, with no offsets in between.
    const uint32_t count = image.CountedTable(at, 4);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        auto* element = static_cast<CLayerInstanceElement*>(Layer_NewElement(kLayerElementInstance));
        if (element == nullptr) return false;
        element->id = Layer_NextElementId++;
        // The id is set before the append, so the element joins the layer already carrying it. The
        // element is not bound to an instance here; Layer_BuildInstanceElement does that later by
        // the id.
        element->instanceId = image.I32(at + 4 + 4 * i);
        Layer_AppendElement(room, layer, element);
    }
    return !image.Failed();
}

bool LoadTile(CDataImage& image, CRoom* room, CLayer* layer, uint32_t at)
{
    if (Record(image, at, kTileWords) == nullptr) return false;
    auto* tile = AppendNew<CLayerTileElement>(room, layer, kLayerElementTile);
    if (tile == nullptr) return false;
    // Positions are whole numbers in the file and are converted by value, unlike the scales below,
    // whose words hold float bits.
    tile->x = float(int32_t(Word(image, at, 0)));
    tile->y = float(int32_t(Word(image, at, 1)));
    tile->sprite = int32_t(Word(image, at, 2));
    tile->left = int32_t(Word(image, at, 3));
    tile->top = int32_t(Word(image, at, 4));
    tile->width = int32_t(Word(image, at, 5));
    tile->height = int32_t(Word(image, at, 6));
    // Words 7 and 8 of the record are passed over.
    tile->xscale = AsFloat(Word(image, at, 9));
    tile->yscale = AsFloat(Word(image, at, 10));
    SplitColour(Word(image, at, 11), &tile->blend, &tile->alpha);
    tile->visible = true;
    return true;
}

bool LoadSprite(CDataImage& image, CRoom* room, CLayer* layer, uint32_t at)
{
    if (Record(image, at, kSpriteWords) == nullptr) return false;
    // The name is resolved before the element is made, so a bad string offset adds nothing to the
    // layer.
    const char* name = image.String(Word(image, at, 0));
    if (image.Failed()) return false;
    auto* sprite = AppendNew<CLayerSpriteElement>(room, layer, kLayerElementSprite);
    if (sprite == nullptr) return false;
    sprite->name = name;
    sprite->sprite = int32_t(Word(image, at, 1));
    sprite->x = float(int32_t(Word(image, at, 2)));
    sprite->y = float(int32_t(Word(image, at, 3)));
    sprite->xscale = AsFloat(Word(image, at, 4));
    sprite->yscale = AsFloat(Word(image, at, 5));
    SplitColour(Word(image, at, 6), &sprite->blend, &sprite->alpha);
    sprite->imageSpeed = AsFloat(Word(image, at, 7));
    sprite->speedType = int32_t(Word(image, at, 8));
    sprite->imageIndex = AsFloat(Word(image, at, 9));
    sprite->angle = AsFloat(Word(image, at, 10));
    return true;
}

// A counted list of record offsets (0: none), each record read by `load`.
bool LoadList(CDataImage& image, CRoom* room, CLayer* layer, uint32_t list,
              bool (*load)(CDataImage&, CRoom*, CLayer*, uint32_t))
{
    // An offset of 0 stands for an empty list and must not be read as a table at the start of the
    // file.
    const uint32_t count = list != 0 ? image.CountedTable(list, 4) : 0;
    // The first record that fails ends the list; the elements before it stay on the layer.
    for (uint32_t i = 0; i < count; ++i)
        if (!load(image, room, layer, image.U32(list + 4 + 4 * i))) return false;
    return !image.Failed();
}

bool LoadAssets(CDataImage& image, CRoom* room, CLayer* layer, uint32_t at)
{
    if (Record(image, at, 2) == nullptr) return false;
    // The record holds two list offsets, tiles then sprites. The tiles are appended first, and a
    // failure among them leaves the sprites unread.
    return LoadList(image, room, layer, Word(image, at, 0), LoadTile) &&
           LoadList(image, room, layer, Word(image, at, 1), LoadSprite);
}

// The cells are copied out of the image; a size that is negative or whose
// cells run past the file fails before anything is allocated.
bool LoadTilemap(CDataImage& image, CRoom* room, CLayer* layer, uint32_t at)
{
    if (Record(image, at, kTilemapHeadBytes / 4) == nullptr) return false;
    const int32_t width = int32_t(Word(image, at, 1));
    const int32_t height = int32_t(Word(image, at, 2));
    // Two non-negative 32-bit sizes cannot overflow a 64-bit product. A negative one is turned
    // into the largest value, which the next test is bound to refuse.
    const uint64_t cells = width >= 0 && height >= 0 ? uint64_t(width) * uint64_t(height) : UINT64_MAX;
    // Compared in cells and not in bytes, so that cells * 4 below cannot wrap. A map of 5 by 3 has
    // 15 cells and needs 60 bytes behind the head.
    if (cells > image.Size() / 4) {
        image.Fail(DATA_IMAGE_BAD_VALUE, at + 4, 8);
        return false;
    }
    // Checks the range of all the cells at once, before an element exists; the copying loop below
    // relies on it.
    const uint8_t* words = image.Bytes(at + kTilemapHeadBytes, cells * 4);
    if (words == nullptr) return false;
    auto* tilemap = AppendNew<CLayerTilemapElement>(room, layer, kLayerElementTilemap);
    if (tilemap == nullptr) return false;
    tilemap->name = layer->name;
    // Points at the record's head inside the image, so it is usable only as long as the image's
    // bytes are.
    tilemap->fileRecord = image.Bytes(at, kTilemapHeadBytes);
    tilemap->tileset = int32_t(Word(image, at, 0));
    if (cells > 0) {
        tilemap->cells = static_cast<uint32_t*>(MemoryManager_Alloc(cells * 4, __FILE__, __LINE__, false));
        // The element is already on the layer and stays there; its size has not been set yet, so
        // it does not claim cells it lacks.
        if (tilemap->cells == nullptr) return false;
        for (uint64_t i = 0; i < cells; ++i) tilemap->cells[i] = image.U32(at + kTilemapHeadBytes + uint32_t(i * 4));
    }
    tilemap->width = width;
    tilemap->height = height;
    return true;
}

// The layer goes into the room before its elements are read, so that a
// failure leaves everything made so far to the room's clearing.
bool LoadLayer(CDataImage& image, CRoom* room, uint32_t at)
{
    if (Record(image, at, kCommonBytes / 4) == nullptr) return false;
    // The string is resolved before the layer is made, since up to that point a failure has
    // nothing to free.
    const char* name = image.String(Word(image, at, 0));
    if (image.Failed()) return false;
    CLayer* layer = Layer_NewLayer();
    if (layer == nullptr) return false;
    layer->name = name;
    layer->id = int32_t(Word(image, at, 1));
    layer->depth = int32_t(Word(image, at, 3));
    layer->x = AsFloat(Word(image, at, 4));
    layer->y = AsFloat(Word(image, at, 5));
    layer->hspeed = AsFloat(Word(image, at, 6));
    layer->vspeed = AsFloat(Word(image, at, 7));
    layer->visible = Word(image, at, 8) != 0;
    if (!Layer_InsertLayer(room, layer)) {
        // The layer map could reach only one of them.
        ErrorConsole->Output("The room %s has more than one layer of id %d\n", room->name != nullptr ? room->name : "",
                             layer->id);
        // Blames the id, word 1 of the record, which lies 4 bytes in.
        image.Fail(DATA_IMAGE_BAD_VALUE, at + 4, 4);
        return false;
    }
    // Tracks the highest layer id over all the layers loaded, not just those of this room.
    Layer_MaxDataLayerId = std::max(Layer_MaxDataLayerId, layer->id);
    const uint32_t part = at + kCommonBytes;
    switch (int32_t(Word(image, at, 2))) {
    case kLayerTypeBackground: return LoadBackground(image, room, layer, part);
    case kLayerTypeInstances: return LoadInstances(image, room, layer, part);
    case kLayerTypeAssets: return LoadAssets(image, room, layer, part);
    case kLayerTypeTiles: return LoadTilemap(image, room, layer, part);
    // A layer of another type is kept without elements and does not count as a failure.
    default: return true;
    }
}

// ================================================================= copies

CLayerElement* CopyElement(const CLayerElement* from)
{
    // Copies one element without putting it on a layer. Each kind copies what it owns by content,
    // then the shared header fields are set at the end; the caller appends the result.
    CLayerElement* to = Layer_NewElement(from->kind);
    if (to == nullptr) return nullptr;
    switch (from->kind) {
    case kLayerElementBackground: {
        CLayerBackground* record = static_cast<CLayerBackgroundElement*>(to)->background;
        const CLayerBackground* source = static_cast<const CLayerBackgroundElement*>(from)->background;
        // The contents are copied into the new element's own record. Copying the pointer would
        // leave two elements sharing one record.
        if (record != nullptr && source != nullptr) *record = *source;
        break;
    }
    case kLayerElementInstance:
        // The id alone is taken over: the source may be bound to a live instance, and the copy has
        // to be bound anew when its room is built.
        static_cast<CLayerInstanceElement*>(to)->instanceId = static_cast<const CLayerInstanceElement*>(from)->instanceId;
        break;
    case kLayerElementSprite: *static_cast<CLayerSpriteElement*>(to) = *static_cast<const CLayerSpriteElement*>(from); break;
    case kLayerElementTile: *static_cast<CLayerTileElement*>(to) = *static_cast<const CLayerTileElement*>(from); break;
    case kLayerElementParticleSystem:
        // Both elements name the same particle system afterwards; the system itself is not
        // duplicated.
        static_cast<CLayerParticleElement*>(to)->particleSystem =
            static_cast<const CLayerParticleElement*>(from)->particleSystem;
        break;
    case kLayerElementTilemap: {
        auto* map = static_cast<CLayerTilemapElement*>(to);
        const auto* source = static_cast<const CLayerTilemapElement*>(from);
        const uint64_t cells = uint64_t(std::max(source->width, 0)) * uint64_t(std::max(source->height, 0));
        map->tileset = source->tileset;
        map->x = source->x;
        map->y = source->y;
        map->animationClock = source->animationClock;
        if (cells > 0 && source->cells != nullptr) {
            // The copy gets cells of its own, so changing one map does not change the other and
            // each can free its cells.
            map->cells = static_cast<uint32_t*>(MemoryManager_Alloc(cells * 4, __FILE__, __LINE__, false));
            if (map->cells != nullptr) memcpy(map->cells, source->cells, cells * 4);
        }
        // The size follows the cells: when the source has none or the memory ran out, the copy is
        // 0 by 0, so no loop over its size touches a null pointer.
        map->width = map->cells != nullptr ? source->width : 0;
        map->height = map->cells != nullptr ? source->height : 0;
        break;
    }
    default: break;
    }
    // A whole-record copy took the source's header too; the copy starts
    // off every layer and unbuilt.
    to->prev = to->next = nullptr;
    // Sprites and tiles were assigned whole and would otherwise still name the source's layer and
    // links.
    to->layer = nullptr;
    to->built = false;
    to->kind = from->kind;
    // The id is the source's own and not a new one, which works because ids have to be unique
    // within one room, not across rooms.
    to->id = from->id;
    to->name = from->name;
    return to;
}

CLayer* CopyLayer(const CLayer* from)
{
    CLayer* layer = Layer_NewLayer();
    if (layer == nullptr) return nullptr;
    layer->id = from->id;
    layer->depth = from->depth;
    layer->x = from->x;
    layer->y = from->y;
    layer->hspeed = from->hspeed;
    layer->vspeed = from->vspeed;
    layer->visible = from->visible;
    layer->beginScript = from->beginScript;
    layer->endScript = from->endScript;
    layer->shader = from->shader;
    // An owned name is duplicated so that each layer frees its own; one that is not owned is
    // shared by pointer. A null name is not marked as owned.
    layer->ownsName = from->ownsName && from->name != nullptr;
    layer->name = layer->ownsName ? String_Duplicate(from->name) : from->name;
    // Layer scripts need an instance to run as, so it is provided as soon as a layer with a script
    // exists.
    if (layer->beginScript != -1 || layer->endScript != -1) Layer_EnsureScriptInstance();
    return layer;
}

// =========================================================== saved layers

struct SLayerWriter : SSaveFieldWriter {
    // As ok is tested first, nothing more is written after a failure, and callers may check once
    // at the end.
    void Text(char*& text) { ok = ok && Run_WriteText(buffer, text); }
    // Does nothing: it matches the reader's function, so that VisitTilemap can serve both
    // directions.
    void TilemapName(CLayerTilemapElement&, char*) {}
    // The smallest size matters when reading; here it is ignored.
    void Count(int32_t& count, int32_t) { S32(count); }
    void Cells(CLayerTilemapElement& map)
    {
        const int64_t cells = int64_t(std::max(map.width, 0)) * std::max(map.height, 0);
        for (int64_t i = 0; i < cells && map.cells != nullptr; ++i) U32(map.cells[i]);
    }
};

struct SLayerReader : SSaveFieldReader {
    // The layer being read, for TilemapName to compare with. It must be set, with the name already
    // in place, before the tilemaps are read.
    const CLayer* layer = nullptr;
    // Element names are never owned: a tilemap named after its layer (as
    // the data file names them) points at the layer's name again, any
    // other name is dropped.
    void TilemapName(CLayerTilemapElement& map, char* name)
    {
        const bool layers = name != nullptr && layer != nullptr && layer->name != nullptr && strcmp(name, layer->name) == 0;
        map.name = layers ? layer->name : nullptr;
        // Text allocated this string for the reader, so it is freed whether or not it matched.
        MemoryManager_Free(name);
    }
    // The empty text stands for no name.
    void Text(char*& field)
    {
        // Starts as null so that a failed read stores null in the field and not a stale pointer.
        char* text = nullptr;
        ok = ok && Run_ReadText(buffer, &text);
        if (text != nullptr && text[0] == '\0') {
            MemoryManager_Free(text);
            text = nullptr;
        }
        field = text;
    }
    // Refuses a count whose records could not fit in the bytes left, so damaged data cannot start
    // a huge loop of allocations.
    void Count(int32_t& count, int32_t minBytes) { ok = ok && Run_ReadCount(buffer, minBytes, &count); }
    // The size is checked against the bytes left before the cells are
    // allocated.
    void Cells(CLayerTilemapElement& map)
    {
        if (!ok) return;
        const int64_t cells = map.width >= 0 && map.height >= 0 ? int64_t(map.width) * map.height : -1;
        // Each cell takes four bytes: with 100 bytes left, a map of more than 25 cells is refused.
        // The product is taken in 64 bits, and a negative size becomes -1 and fails here as well.
        if (cells < 0 || cells > Run_SaveBytesLeft(buffer) / 4) {
            ok = false;
            return;
        }
        // An empty map is valid and keeps a null cell pointer.
        if (cells == 0) return;
        map.cells = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(cells) * 4, __FILE__, __LINE__, true));
        ok = map.cells != nullptr;
        // Stops at the first failed read. The cells already belong to the map by then, so they go
        // with the element when ReadGroup frees it.
        for (int64_t i = 0; i < cells && ok; ++i) U32(map.cells[i]);
    }
};

template <typename V>
void VisitBackground(CLayerBackground& b, V& v)
{
    // The order and width of these calls are the save format itself. Adding, removing or moving
    // one changes both directions at once, makes existing saves unreadable and calls for a new
    // kSavedBackgroundBytes.
    v.Flag(b.visible);
    v.Flag(b.foreground);
    v.S32(b.sprite);
    v.Flag(b.htiled);
    v.Flag(b.vtiled);
    v.F32(b.xscale);
    v.F32(b.yscale);
    v.Flag(b.stretch);
    v.S32(b.blend);
    v.F32(b.alpha);
    v.F32(b.imageIndex);
    v.F32(b.imageSpeed);
    v.S32(b.speedType);
}

template <typename V>
void VisitTilemap(CLayerTilemapElement& map, V& v)
{
    v.S32(map.tileset);
    // The name goes through a local pointer: the writer just reads it, while the reader replaces
    // it with an allocated string. TilemapName then decides what the map keeps, so map.name does
    // not end up pointing at freed text.
    char* name = const_cast<char*>(map.name);
    v.Text(name);
    v.TilemapName(map, name);
    v.F32(map.x);
    v.F32(map.y);
    v.S32(map.width);
    v.S32(map.height);
    v.F32(map.animationClock);
    // Has to come after width and height, since the reader works out from them how many cells
    // follow.
    v.Cells(map);
    v.U32(map.mask);
}

template <typename V>
void VisitSprite(CLayerSpriteElement& s, V& v)
{
    v.S32(s.sprite);
    v.F32(s.imageSpeed);
    v.S32(s.speedType);
    v.F32(s.xscale);
    v.F32(s.yscale);
    v.F32(s.angle);
    // The visitor takes an unsigned variable by reference, so the signed field passes through a
    // local. Reading takes the new value back from it; writing stores the same value again.
    uint32_t blend = uint32_t(s.blend);
    v.U32(blend);
    s.blend = int32_t(blend);
    v.F32(s.alpha);
    v.F32(s.x);
    v.F32(s.y);
}

template <typename V>
void VisitTile(CLayerTileElement& t, V& v)
{
    v.Flag(t.visible);
    v.S32(t.sprite);
    v.F32(t.x);
    v.F32(t.y);
    v.S32(t.width);
    v.S32(t.height);
    v.F32(t.xscale);
    v.F32(t.yscale);
    v.F32(t.spare);
    uint32_t blend = uint32_t(t.blend);
    v.U32(blend);
    t.blend = int32_t(blend);
    v.F32(t.alpha);
    v.S32(t.left);
    v.S32(t.top);
}

template <typename V>
void VisitLayerHead(CLayer& layer, char*& name, V& v)
{
    v.S32(layer.id);
    // The name is a separate argument so that the reading caller can take over the allocated
    // string and mark it as owned.
    v.Text(name);
    v.S32(layer.depth);
    // Position first, then speed; this order is part of the format too.
    for (float* f : {&layer.x, &layer.y, &layer.hspeed, &layer.vspeed}) v.F32(*f);
    v.Flag(layer.visible);
    v.Flag(layer.dynamic);
    for (int32_t* n : {&layer.beginScript, &layer.endScript, &layer.shader}) v.S32(*n);
}

int32_t CountKind(const CLayer* layer, int32_t kind)
{
    int32_t count = 0;
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) count += e->kind == kind ? 1 : 0;
    return count;
}

// One kind's group written: its count, then its elements in list order.
template <typename T>
void WriteGroup(CLayer* layer, int32_t kind, SLayerWriter& w, void (*visit)(T&, SLayerWriter&))
{
    // The count goes first and must match what the loop writes, because the reader relies on it to
    // find the next group.
    int32_t count = CountKind(layer, kind);
    w.Count(count, 0);
    for (CLayerElement* e = layer->first; e != nullptr && w.ok; e = e->next)
        if (e->kind == kind) visit(*static_cast<T*>(e), w);
}

void WriteBackgroundOf(CLayerBackgroundElement& element, SLayerWriter& w)
{
    // A background without a record is written with default values, so the group still holds as
    // many records as its count says.
    CLayerBackground empty;
    VisitBackground(element.background != nullptr ? *element.background : empty, w);
}

// One kind's group read: each element is filled from the record, then
// added with the next id (built when the room is current).
template <typename T>
bool ReadGroup(CRoom* room, CLayer* layer, int32_t kind, int32_t minBytes, SLayerReader& r,
               void (*visit)(T&, SLayerReader&))
{
    // Stays 0 when the count cannot be read, so the loop is skipped and r.ok carries the failure
    // out.
    int32_t count = 0;
    r.Count(count, minBytes);
    for (int32_t i = 0; i < count && r.ok; ++i) {
        auto* element = static_cast<T*>(Layer_NewElement(kind));
        if (element == nullptr) return false;
        visit(*element, r);
        if (!r.ok) {
            // The element is on no layer yet, so the room's clearing would not find it; it must be
            // freed here.
            Layer_FreeElement(element);
            return false;
        }
        Layer_AddElement(room, layer, element, room == Run_CurrentRoom);
    }
    return r.ok;
}

void ReadBackgroundOf(CLayerBackgroundElement& element, SLayerReader& r)
{
    // Its fields cannot be skipped without a place to read them into, and everything after them
    // would be misread, so the whole read fails.
    if (element.background == nullptr) {
        r.ok = false;
        return;
    }
    VisitBackground(*element.background, r);
}


} // namespace

// ============================================================= interface

bool Layer_LoadRoomLayers(CDataImage& image, CRoom* room, uint32_t list)
{
    // An offset of 0 means a room without layers, which is a success.
    if (list == 0) return true;
    const uint32_t count = image.CountedTable(list, 4);
    for (uint32_t i = 0; i < count; ++i)
        if (!LoadLayer(image, room, image.U32(list + 4 + 4 * i))) return false;
    return !image.Failed();
}

void Layer_CopyRoomLayers(CRoom* destination, const CRoom* source, bool reverseElements)
{
    if (destination == nullptr) return;
    // The old layers go first, so a null source simply empties the destination. Source and
    // destination must be different rooms, or the layers would be gone before they are copied.
    Layer_ClearRoomLayers(destination);
    if (source == nullptr) return;
    for (const CLayer* from = source->layers.first; from != nullptr; from = from->next) {
        CLayer* layer = CopyLayer(from);
        // Out of memory, the destination keeps the layers copied so far; there is no return value
        // to tell the caller.
        if (layer == nullptr) return;
        // Reversing turns elements A, B, C into C, B, A within each layer; the order of the layers
        // stays the same. An element that cannot be copied is left out.
        for (const CLayerElement* e = reverseElements ? from->last : from->first; e != nullptr;
             e = reverseElements ? e->prev : e->next)
            if (CLayerElement* copy = CopyElement(e)) Layer_AppendElement(destination, layer, copy);
        Layer_AppendLayer(destination, layer);
    }
}

bool Layer_ReadSavedLayer(CRoom* room, IBuffer* buffer)
{
    CLayer* layer = Layer_NewLayer();
    if (room == nullptr || layer == nullptr) return false;
    SLayerReader r{{buffer}};
    char* name = nullptr;
    VisitLayerHead(*layer, name, r);
    layer->name = name;
    // The reader allocated the name, so the layer becomes its owner; a null name has nothing to
    // free.
    layer->ownsName = name != nullptr;
    // Inserted even when cut short or of an id the room holds already, so
    // the room's clearing frees it.
    const bool idFree = Layer_InsertLayer(room, layer);
    // Set after the name is stored, because TilemapName compares the saved names with it.
    r.layer = layer;
    // Tested after the insertion on purpose: the layer belongs to the room by now, so returning
    // false does not lose it.
    if (!r.ok || !idFree) return false;
    if (layer->beginScript != -1 || layer->endScript != -1) Layer_EnsureScriptInstance();
    // The groups must come in the order in which Layer_WriteSavedLayer writes them, as nothing in
    // the data names a group's kind. The && stops at the first failure, since what follows could
    // not be read at the right place.
    return ReadGroup(room, layer, kLayerElementBackground, kSavedBackgroundBytes, r, ReadBackgroundOf) &&
           ReadGroup(room, layer, kLayerElementTilemap, kSavedTilemapBytes, r, VisitTilemap<SLayerReader>) &&
           ReadGroup(room, layer, kLayerElementSprite, kSavedSpriteBytes, r, VisitSprite<SLayerReader>) &&
           ReadGroup(room, layer, kLayerElementTile, kSavedTileBytes, r, VisitTile<SLayerReader>);
}

bool Layer_WriteSavedLayer(CLayer* layer, IBuffer* buffer)
{
    SLayerWriter w{{buffer}};
    char* name = const_cast<char*>(layer->name);
    VisitLayerHead(*layer, name, w);
    // Four kinds are saved; instance and particle elements are not, so a layer read back comes
    // without them.
    WriteGroup(layer, kLayerElementBackground, w, WriteBackgroundOf);
    WriteGroup(layer, kLayerElementTilemap, w, VisitTilemap<SLayerWriter>);
    WriteGroup(layer, kLayerElementSprite, w, VisitSprite<SLayerWriter>);
    WriteGroup(layer, kLayerElementTile, w, VisitTile<SLayerWriter>);
    // The writer stops at the first failure and keeps it in ok, so this one test covers the head
    // and all four groups.
    return w.ok;
}
