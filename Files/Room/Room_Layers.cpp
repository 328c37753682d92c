/*
 * Keeps a room's layers in a doubly linked list, and each layer's elements in another list in the
 * order they were added. Layer and element records come from pools, one per type, and the room's
 * id maps must change in step with the lists. Adding an element numbers it, links it, enters it in
 * the maps and may build it. Deleting takes it out of the maps and its layer, recycles the record,
 * and only then destroys an instance, because that can run events that change the layers. Rooms
 * must be cleared before Layer_Shutdown frees the pool memory.
 */
#include "Room/Room_Layers.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Platform/MemoryManager.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Hooks.h"
#include "Room/Room_Main.h"
#include "Room/Room_State.h"

// Layer_AddElement hands out this value and then raises it, so the first element after a reset
// gets id 0. Layer_AppendElement leaves it alone and keeps the id the element already carries.
int32_t Layer_NextElementId = 0;
int32_t Layer_LastLayerId = 0;
int32_t Layer_MaxDataLayerId = 0;
// Owned here: made on demand by Layer_EnsureScriptInstance and null again after
// Layer_DeleteScriptInstance, so no pointer to it should be kept across a reset or a room unbuild.
CInstance* LayerScriptInstance = nullptr;
// -1 selects the running room; see Layer_GetTargetRoom.
int32_t LayerTargetRoom = -1;
bool Layer_ForceDrawDepth = false;
int32_t Layer_ForcedDepth = 0;

namespace {

// ================================================================ pools

// A free list of records carved out of blocks; each block is a header
// followed by `count` records. Taking from an empty pool adds `growth`
// records and doubles the growth. Blocks are freed only by Release, when
// no room holds a record any more.
template <typename T>
class TLayerPool {
public:
    // constexpr so that the pools below can be constinit and are usable before any dynamic
    // initialiser runs.
    explicit constexpr TLayerPool(int32_t growth) : m_initial(growth), m_growth(growth) {}

    // Free records hold their defaults (Grow and Give put them there) but
    // for the free-list link.
    T* Take()
    {
        if (m_free == nullptr && !Grow()) return nullptr;
        T* record = m_free;
        // Element records declare the link as a pointer to their base type, hence the cast. It
        // holds because a pool's list contains only records of its own T.
        m_free = static_cast<T*>(record->next);
        record->next = nullptr;
        return record;
    }

    // The assignment overwrites every field, so anything the record owns must be freed before this
    // call.
    void Give(T* record)
    {
        *record = T{};
        record->next = m_free;
        m_free = record;
    }

    void Release()
    {
        while (m_blocks != nullptr) {
            // The link lies inside the block, so it is read before the block is freed.
            SBlock* next = m_blocks->next;
            MemoryManager_Free(m_blocks);
            m_blocks = next;
        }
        // The free list points into the blocks just freed and has to go with them.
        m_free = nullptr;
        m_growth = m_initial;
    }

private:
    // The alignment pads the header to 16 bytes, so the records after it start on a 16-byte
    // boundary whenever the block itself does.
    struct alignas(16) SBlock {
        SBlock* next;
    };

    bool Grow()
    {
        // Widened to 64 bits before multiplying, so a large growth does not overflow int32_t.
        const uint64_t bytes = sizeof(SBlock) + uint64_t(m_growth) * sizeof(T);
        auto* block = static_cast<SBlock*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
        if (block == nullptr) return false;
        block->next = m_blocks;
        m_blocks = block;
        T* records = reinterpret_cast<T*>(block + 1);
        // Runs backwards so that the lowest record ends up at the head of the list: a first block
        // of 32 is handed out as records 0, 1, 2 up to 31.
        for (int32_t i = m_growth - 1; i >= 0; --i) {
            T* record = new (&records[i]) T{};
            record->next = m_free;
            m_free = record;
        }
        // A pool that starts at 32 adds blocks of 32, 64 and 128 records, 224 in all after three.
        // A failed allocation returns earlier and leaves the growth as it was.
        m_growth *= 2;
        return true;
    }

    int32_t m_initial;
    int32_t m_growth;
    T* m_free = nullptr;
    SBlock* m_blocks = nullptr;
};

constinit TLayerPool<CLayer> LayerPool(32);
constinit TLayerPool<CLayerBackgroundElement> BackgroundPool(32);
constinit TLayerPool<CLayerInstanceElement> InstancePool(256);
constinit TLayerPool<CLayerSpriteElement> SpritePool(64);
constinit TLayerPool<CLayerTilemapElement> TilemapPool(32);
constinit TLayerPool<CLayerParticleElement> ParticlePool(32);
constinit TLayerPool<CLayerTileElement> TilePool(1024);

// Give wipes the kind, so it is set again on each take. It must match the pool, because
// Layer_FreeElement chooses the pool to return to from the kind alone.
template <typename T>
T* TakeElement(TLayerPool<T>& pool, int32_t kind)
{
    T* element = pool.Take();
    if (element != nullptr) element->kind = kind;
    return element;
}

// ================================================================ links

void DropDepthHints(SRoomLayers& layers)
{
    // Only the mask is cleared. The old hint entries stay in the array but are not read while
    // their bit is off.
    layers.hintsFilled = 0;
}

// A null `before` appends at the end. The caller keeps the layer count and the id map.
void LinkLayerBefore(SRoomLayers& layers, CLayer* layer, CLayer* before)
{
    DropDepthHints(layers);
    layer->next = before;
    // Taken before before->prev is overwritten. Putting B in front of C in the list A, C sets
    // B.prev to A, then A.next and C.prev to B.
    layer->prev = before != nullptr ? before->prev : layers.last;
    (layer->prev != nullptr ? layer->prev->next : layers.first) = layer;
    (before != nullptr ? before->prev : layers.last) = layer;
}

// Leaves the count, the id map and the hints alone, so Layer_SetDepth can unlink and relink a
// layer without disturbing the first two. Hints to a removed layer are caught by the id check in
// Layer_FindAtDepth.
void UnlinkLayer(SRoomLayers& layers, CLayer* layer)
{
    (layer->prev != nullptr ? layer->prev->next : layers.first) = layer->next;
    (layer->next != nullptr ? layer->next->prev : layers.last) = layer->prev;
    layer->prev = layer->next = nullptr;
}

// Touches only the layer, not the room's maps, which lets Layer_MoveElement use it for an element
// that is already mapped.
void LinkElementLast(CLayer* layer, CLayerElement* element)
{
    element->prev = layer->last;
    element->next = nullptr;
    (layer->last != nullptr ? layer->last->next : layer->first) = element;
    layer->last = element;
    element->layer = layer;
    ++layer->count;
}

// The element must be on a layer, since element->layer is used unchecked.
void UnlinkElement(CLayerElement* element)
{
    CLayer* layer = element->layer;
    (element->prev != nullptr ? element->prev->next : layer->first) = element->next;
    (element->next != nullptr ? element->next->prev : layer->last) = element->prev;
    element->prev = element->next = nullptr;
    element->layer = nullptr;
    --layer->count;
}

// The maps are keyed by the ids held at this moment, so the element id, and for an instance
// element the instance id, must be set beforehand.
void EnterElement(CRoom* room, CLayerElement* element)
{
    room->layers.elementMap.Insert(element->id, element);
    if (element->kind == kLayerElementInstance) {
        auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
        room->layers.instanceMap.Insert(instanceElement->instanceId, instanceElement);
    }
}

// Past every id handed out and every id of the data file. Once the count
// has reached the largest id (a data file may name it), the room's lowest
// id not in use is taken instead.
int32_t NextRunTimeLayerId(CRoom* room)
{
    // With a last id of 5 and a data file maximum of 40 the next id is 41, then 42.
    const int32_t last = std::max(Layer_LastLayerId, Layer_MaxDataLayerId);
    if (last < INT32_MAX) {
        Layer_LastLayerId = last + 1;
        return Layer_LastLayerId;
    }
    // This path leaves the counter unchanged. Without a room nothing is found and the result is 0.
    int32_t id = 0;
    while (Layer_FindById(room, id) != nullptr) ++id;
    return id;
}

void FreeLayerRecord(CLayer* layer)
{
    // The name has to go before Give clears the pointer. Names without the flag belong to someone
    // else and are left alone.
    if (layer->ownsName) MemoryManager_Free(const_cast<char*>(layer->name));
    LayerPool.Give(layer);
}

// The instance an instance element names leaves its layer when that
// element held it.
void UnbindInstance(CLayerInstanceElement* element)
{
    if (element->instanceId < 0 || element->instance == nullptr) return;
    // The stored pointer may outlive its instance, so it is only compared, and the instance is
    // written to only once the id map still yields the same one.
    CInstance* instance = InstanceIdMap.Find(element->instanceId);
    if (instance == element->instance) {
        instance->onLayer = false;
        instance->layerId = -1;
    }
    element->instance = nullptr;
}

// An instance element leaves the instance map (only its own entry there).
void ForgetInstanceElement(CRoom* room, CLayerInstanceElement* element)
{
    CLayerInstanceElement** entry = room->layers.instanceMap.Find(element->instanceId);
    if (entry != nullptr && *entry == element) room->layers.instanceMap.Remove(element->instanceId);
}

// The instance of a deleted instance element is destroyed with its events
// unless it is destroyed or deactivated already; -14 never names one.
void DestroyElementInstance(int32_t instanceId)
{
    if (instanceId == -14) return;
    CInstance* instance = InstanceIdMap.Find(instanceId);
    if (instance != nullptr && !instance->marked && !instance->deactivated) Command_DestroyInstance(instance);
}

} // namespace

// ========================================================== element kinds

namespace {

// Defaults for missing handlers, so callers can invoke all four entries of a kind without testing
// for null.
void DrawsNothing(CLayerElement*) {}
float NoDepth() { return kLayerDepthNone; }
float NoDepthBelow(float) { return kLayerDepthNone; }
void NothingAtDepth(float) {}

constexpr SLayerElementKind kUnregisteredKind{DrawsNothing, NoDepth, NoDepthBelow, NothingAtDepth};
// The table's initialiser spells out eight entries. Further entries would be filled with null
// handlers, so a new highest kind needs its entry added there too.
constexpr int32_t kLayerElementKinds = kLayerElementTile + 1;
SLayerElementKind s_elementKinds[kLayerElementKinds] = {
    kUnregisteredKind, kUnregisteredKind, kUnregisteredKind, kUnregisteredKind,
    kUnregisteredKind, kUnregisteredKind, kUnregisteredKind, kUnregisteredKind,
};

}  // namespace

void Layer_RegisterElementKind(int32_t kind, const SLayerElementKind& handlers)
{
    // Kind 0 is refused along with those out of range, so slot 0 keeps the defaults.
    if (kind <= 0 || kind >= kLayerElementKinds) return;
    SLayerElementKind& held = s_elementKinds[kind];
    held.draw = handlers.draw != nullptr ? handlers.draw : kUnregisteredKind.draw;
    held.maxDepth = handlers.maxDepth != nullptr ? handlers.maxDepth : kUnregisteredKind.maxDepth;
    held.nextDepthBelow =
        handlers.nextDepthBelow != nullptr ? handlers.nextDepthBelow : kUnregisteredKind.nextDepthBelow;
    held.drawAtDepth = handlers.drawAtDepth != nullptr ? handlers.drawAtDepth : kUnregisteredKind.drawAtDepth;
}

// A kind out of range yields the defaults, so the reference is valid for any number. For a kind in
// range it refers to the table itself, and later registrations show through it.
const SLayerElementKind& Layer_ElementKind(int32_t kind)
{
    return kind > 0 && kind < kLayerElementKinds ? s_elementKinds[kind] : kUnregisteredKind;
}

// ========================================================== global state

void Layer_Reset()
{
    // The pools, the rooms and the registered element kinds are left as they are.
    Layer_DeleteScriptInstance();
    Layer_NextElementId = 0;
    Layer_LastLayerId = 0;
    Layer_MaxDataLayerId = 0;
    LayerTargetRoom = -1;
    Layer_ForceDrawDepth = false;
    Layer_ForcedDepth = 0;
}

// Release runs no destructors. Owned names, backgrounds and tilemap cells are separate
// allocations, freed only when their records are given back, which is why the rooms must be
// cleared first.
void Layer_Shutdown()
{
    Layer_Reset();
    LayerPool.Release();
    BackgroundPool.Release();
    InstancePool.Release();
    SpritePool.Release();
    TilemapPool.Release();
    ParticlePool.Release();
    TilePool.Release();
}

// Not entered in any object's list nor in the id map: it only serves as
// self and other.
void Layer_EnsureScriptInstance()
{
    if (LayerScriptInstance == nullptr) LayerScriptInstance = new CInstance(0, -1, false, 0.0f, 0.0f);
}

void Layer_DeleteScriptInstance()
{
    delete LayerScriptInstance;
    LayerScriptInstance = nullptr;
}

// ================================================================ layers

CLayer* Layer_NewLayer()
{
    // The record is not linked yet: its id and depth must be set before Layer_InsertLayer or
    // Layer_AppendLayer.
    return LayerPool.Take();
}

// Goes behind layers of equal depth: a new 100 among 0, 100, 200 lands just before 200. If the id
// is taken the layer is still linked and counted, but the map keeps the earlier holder and the
// result is false.
bool Layer_InsertLayer(CRoom* room, CLayer* layer)
{
    SRoomLayers& layers = room->layers;
    const bool idFree = layers.layerMap.Find(layer->id) == nullptr;
    CLayer* before = layers.first;
    while (before != nullptr && before->depth <= layer->depth) before = before->next;
    LinkLayerBefore(layers, layer, before);
    ++layers.count;
    if (idFree) layers.layerMap.Insert(layer->id, layer);
    return idFree;
}

// Does not sort. Layers must arrive in ascending depth, because Layer_FindAtDepth stops at the
// first deeper value.
bool Layer_AppendLayer(CRoom* room, CLayer* layer)
{
    const bool idFree = room->layers.layerMap.Find(layer->id) == nullptr;
    LinkLayerBefore(room->layers, layer, nullptr);
    ++room->layers.count;
    if (idFree) room->layers.layerMap.Insert(layer->id, layer);
    return idFree;
}

// The name is copied, so the caller keeps its own string. With a null room the layer is returned
// unlinked, and null means the pool could not grow.
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name)
{
    CLayer* layer = LayerPool.Take();
    if (layer == nullptr) return nullptr;
    // A restored save may hold layers of ids past the counter: the room
    // gets one it does not hold yet.
    do layer->id = NextRunTimeLayerId(room);
    while (Layer_FindById(room, layer->id) != nullptr);
    layer->depth = depth;
    if (name != nullptr) {
        layer->name = String_Duplicate(name);
        layer->ownsName = true;
    }
    if (room != nullptr) Layer_InsertLayer(room, layer);
    return layer;
}

// The flag lets Layer_AddElementAtDepth find this layer again, and lets Layer_RemoveElement delete
// it once it is empty.
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth)
{
    CLayer* layer = Layer_Create(room, depth, nullptr);
    if (layer != nullptr) layer->dynamic = true;
    return layer;
}

// Deleting an instance element can run events that ask to destroy this same layer. The flag makes
// that inner call return at once, and the loop rereads the last element each time because events
// may have changed the list.
void Layer_Destroy(CRoom* room, int32_t layerId)
{
    CLayer* layer = Layer_FindById(room, layerId);
    if (layer == nullptr || layer->beingDestroyed) return;
    layer->beingDestroyed = true;
    while (layer->last != nullptr) Layer_DeleteElement(room, layer, layer->last, true);
    UnlinkLayer(room->layers, layer);
    --room->layers.count;
    room->layers.layerMap.Remove(layerId);
    FreeLayerRecord(layer);
}

CLayer* Layer_FindById(CRoom* room, int32_t id)
{
    if (room == nullptr) return nullptr;
    CLayer** found = room->layers.layerMap.Find(id);
    return found != nullptr ? *found : nullptr;
}

// Ignores case. When names repeat, the first layer in list order wins.
CLayer* Layer_FindByName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr) return nullptr;
    for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        if (layer->name != nullptr && strcasecmp(layer->name, name) == 0) return layer;
    return nullptr;
}

// Every instance made in a newer-format room asks for the dynamic layer of
// its depth: a hint spares the walk over the layers in front of it.
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    if (room == nullptr) return nullptr;
    SRoomLayers& layers = room->layers;
    // The unsigned conversion keeps the slot in range for negative depths: -1 becomes 4294967295
    // before the remainder. The slot also indexes a 64-bit mask, so kDepthHints may not exceed 64.
    const uint32_t slot = uint32_t(depth) % SRoomLayers::kDepthHints;
    const uint64_t bit = uint64_t(1) << slot;
    SRoomLayers::SDepthHint& hint = layers.dynamicHints[slot];
    // The hinted layer may have been destroyed and its record reused, so both id and depth are
    // compared. Reading it stays valid because pools keep their blocks until Release.
    if (dynamicOnly && (layers.hintsFilled & bit) != 0 && hint.layer->id == hint.id && hint.layer->depth == depth)
        return hint.layer;
    for (CLayer* layer = layers.first; layer != nullptr && layer->depth <= depth; layer = layer->next) {
        if (layer->depth != depth || (dynamicOnly && !layer->dynamic)) continue;
        // Only dynamic layers are remembered, since only dynamic searches use the hints. A dynamic
        // layer found by an unrestricted search is also the first dynamic one at that depth.
        if (layer->dynamic) {
            hint = {layer, layer->id};
            layers.hintsFilled |= bit;
        }
        return layer;
    }
    return nullptr;
}

// Walks from the layer's present place towards the new one. Among equals, a layer whose depth
// shrinks goes in front and one whose depth grows goes behind: in 0, 100, 200, changing 200 to 100
// puts it before the old 100, while changing 0 to 100 puts it after.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth)
{
    if (room == nullptr || layer == nullptr || layer->depth == depth) return;
    const bool smaller = depth < layer->depth;
    layer->depth = depth;
    SRoomLayers& layers = room->layers;
    DropDepthHints(layers);
    CLayer* before = nullptr;
    if (smaller) {
        CLayer* after = layer->prev;
        while (after != nullptr && after->depth >= depth) after = after->prev;
        before = after != nullptr ? after->next : layers.first;
    } else {
        before = layer->next;
        while (before != nullptr && before->depth <= depth) before = before->next;
    }
    // Already in the right place. Going on with `before` equal to the layer would link it to
    // itself.
    if (before == layer || before == layer->next) return;
    UnlinkLayer(layers, layer);
    LinkLayerBefore(layers, layer, before);
}

int32_t Layer_Count(CRoom* room)
{
    return room != nullptr ? room->layers.count : 0;
}

// A target room that cannot be found falls back to the running room, just like -1.
CRoom* Layer_GetTargetRoom()
{
    if (LayerTargetRoom == -1) return Run_CurrentRoom;
    CRoom* target = Room_Get(LayerTargetRoom);
    return target != nullptr ? target : Run_CurrentRoom;
}

// ============================================================== elements

CLayerElement* Layer_NewElement(int32_t kind)
{
    switch (kind) {
    case kLayerElementBackground: {
        CLayerBackgroundElement* element = TakeElement(BackgroundPool, kind);
        if (element == nullptr) return nullptr;
        // A failed allocation leaves the background null while the element is still returned.
        element->background = new (std::nothrow) CLayerBackground();
        return element;
    }
    case kLayerElementInstance: return TakeElement(InstancePool, kind);
    case kLayerElementSprite: return TakeElement(SpritePool, kind);
    case kLayerElementTilemap: return TakeElement(TilemapPool, kind);
    case kLayerElementParticleSystem: return TakeElement(ParticlePool, kind);
    case kLayerElementTile: return TakeElement(TilePool, kind);
    default: return nullptr;
    }
}

CLayerParticleElement* Layer_NewParticleSystemElement()
{
    return static_cast<CLayerParticleElement*>(Layer_NewElement(kLayerElementParticleSystem));
}

void Layer_AppendElement(CRoom* room, CLayer* layer, CLayerElement* element)
{
    LinkElementLast(layer, element);
    EnterElement(room, element);
}

// On -1 nothing was linked and the element still belongs to the caller.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool build)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    element->id = Layer_NextElementId++;
    Layer_AppendElement(room, layer, element);
    if (build && !element->built) Layer_BuildElement(room, layer, element);
    return element->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool dynamicOnly)
{
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = Layer_FindAtDepth(room, depth, dynamicOnly);
    // Only a dynamic search creates the layer it misses. Otherwise the null layer makes
    // Layer_AddElement return -1.
    if (layer == nullptr && dynamicOnly) layer = Layer_CreateDynamic(room, depth);
    return Layer_AddElement(room, layer, element, build);
}

// The last element found is cached, so repeated lookups of one id skip the map; misses are not
// cached. With a null room outLayer is not written, so callers should initialise it.
CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** outLayer)
{
    if (room == nullptr) return nullptr;
    CLayerElement* element = room->layers.cache;
    if (element == nullptr || element->id != id) {
        CLayerElement** found = room->layers.elementMap.Find(id);
        element = found != nullptr ? *found : nullptr;
        if (element != nullptr) room->layers.cache = element;
    }
    if (outLayer != nullptr) *outLayer = element != nullptr ? element->layer : nullptr;
    return element;
}

CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t id)
{
    if (layer == nullptr) return nullptr;
    for (CLayerElement* element = layer->last; element != nullptr; element = element->prev)
        if (element->id == id) return element;
    return nullptr;
}

// The element keeps its id and record, so the room's maps and cache stay valid. A bound instance
// follows to the new layer, and its activation is updated only after its layerId names that layer.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer)
{
    if (room == nullptr || element == nullptr || layer == nullptr || element->layer == layer) return;
    if (element->layer != nullptr) UnlinkElement(element);
    LinkElementLast(layer, element);
    if (element->kind != kLayerElementInstance) return;
    CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
    if (instance == nullptr) return;
    instance->layerId = layer->id;
    instance->onLayer = true;
    Layer_UpdateInstanceActivation(room, instance);
}

void Layer_RemoveElement(CRoom* room, int32_t elementId, bool deleteEmptyDynamic, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElement* element = Layer_FindElement(room, elementId, &layer);
    if (element == nullptr || layer == nullptr) return;
    // Copied before the deletion, after which the layer's record may be back in the pool or
    // serving another layer.
    const int32_t layerId = layer->id;
    Layer_DeleteElement(room, layer, element, destroyInstance);
    // The deletion may have run events that destroyed the layer already.
    if (deleteEmptyDynamic && layer->id == layerId && layer->dynamic && layer->count == 0)
        Layer_Destroy(room, layerId);
}

void Layer_DeleteElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->layer != layer) return;
    room->layers.elementMap.Remove(element->id);
    // The cache is consulted before the map, so a stale entry would still return the recycled
    // record.
    if (room->layers.cache == element) room->layers.cache = nullptr;
    Layer_UnbuildElement(element);
    // Off the layer before any event runs, so an event that walks or
    // destroys the layer never meets the element again.
    UnlinkElement(element);
    // Kept outside the element, because its record is recycled before the instance is destroyed.
    // -14 stands for nothing to destroy.
    int32_t destroyId = -14;
    if (element->kind == kLayerElementInstance) {
        auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
        ForgetInstanceElement(room, instanceElement);
        if (destroyInstance) destroyId = instanceElement->instanceId;
    }
    Layer_FreeElement(element);
    // Must stay last: the events may destroy the layer, and nothing here touches it afterwards.
    DestroyElementInstance(destroyId);
}

// Instance elements go to their own builder, and this function does not set their built flag. The
// other kinds need only the flag.
void Layer_BuildElement(CRoom* room, CLayer* layer, CLayerElement* element)
{
    if (element == nullptr || element->built) return;
    if (element->kind == kLayerElementInstance) {
        Layer_BuildInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
        return;
    }
    element->built = true;
}

void Layer_UnbuildElement(CLayerElement* element)
{
    if (element == nullptr) return;
    if (element->kind == kLayerElementInstance) UnbindInstance(static_cast<CLayerInstanceElement*>(element));
    element->built = false;
}

// Unlinks first, since Give clears the links and the neighbours would keep pointing at a recycled
// record. The room's maps are not updated here; Layer_DeleteElement does that.
void Layer_FreeElement(CLayerElement* element)
{
    if (element->layer != nullptr) UnlinkElement(element);
    switch (element->kind) {
    case kLayerElementBackground:
        delete static_cast<CLayerBackgroundElement*>(element)->background;
        BackgroundPool.Give(static_cast<CLayerBackgroundElement*>(element));
        break;
    case kLayerElementInstance: InstancePool.Give(static_cast<CLayerInstanceElement*>(element)); break;
    case kLayerElementSprite: SpritePool.Give(static_cast<CLayerSpriteElement*>(element)); break;
    case kLayerElementTilemap:
        MemoryManager_Free(static_cast<CLayerTilemapElement*>(element)->cells);
        TilemapPool.Give(static_cast<CLayerTilemapElement*>(element));
        break;
    case kLayerElementParticleSystem: ParticlePool.Give(static_cast<CLayerParticleElement*>(element)); break;
    case kLayerElementTile: TilePool.Give(static_cast<CLayerTileElement*>(element)); break;
    default: break;
    }
}

// Passes false, so the instances are unbound from their layers but not destroyed and no destroy
// events run. Layers are not removed from the map one by one, which is why the maps are reset at
// the end.
void Layer_ClearRoomLayers(CRoom* room)
{
    if (room == nullptr) return;
    SRoomLayers& layers = room->layers;
    while (CLayer* layer = layers.first) {
        while (layer->last != nullptr) Layer_DeleteElement(room, layer, layer->last, false);
        UnlinkLayer(layers, layer);
        FreeLayerRecord(layer);
    }
    layers.count = 0;
    layers.cache = nullptr;
    DropDepthHints(layers);
    layers.layerMap.Reset();
    layers.elementMap.Reset();
    layers.instanceMap.Reset();
}

// Layers, elements and maps stay in place. Only the bindings and built flags go, so the elements
// can be built again.
void Layer_UnbuildRoomLayers(CRoom* room)
{
    if (room == nullptr) return;
    for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        for (CLayerElement* element = layer->first; element != nullptr; element = element->next)
            Layer_UnbuildElement(element);
    Layer_DeleteScriptInstance();
}

// ============================================================== validate

bool Layer_Validate(CRoom* room)
{
    SRoomLayers& layers = room->layers;
    int32_t count = 0, elements = 0, instanceElements = 0;
    const CLayer* previous = nullptr;
    for (CLayer* layer = layers.first; layer != nullptr; previous = layer, layer = layer->next) {
        // The room must not be null. Counting inside the test also ends the walk as soon as the
        // list holds more layers than recorded.
        if (layer->prev != previous || Layer_FindById(room, layer->id) != layer || ++count > layers.count) return false;
        int32_t held = 0;
        const CLayerElement* before = nullptr;
        for (CLayerElement* e = layer->first; e != nullptr; before = e, e = e->next) {
            CLayerElement** mapped = layers.elementMap.Find(e->id);
            if (e->prev != before || e->layer != layer || mapped == nullptr || *mapped != e) return false;
            if (e->kind == kLayerElementInstance) ++instanceElements;
            ++held;
        }
        if (held != layer->count || layer->last != before) return false;
        elements += held;
    }
    // The instance map may hold fewer entries than there are instance elements, since several
    // elements can name the same instance id.
    return count == layers.count && layers.last == previous && layers.layerMap.Count() == count &&
           layers.elementMap.Count() == elements && layers.instanceMap.Count() <= instanceElements;
}

// ================================================== background slots

void CRoom::ScrollBackgrounds()
{
    // One step per call: x 10 with hspeed -2 becomes 8. Positions are not wrapped here.
    for (CRoomBackground& background : backgrounds) {
        background.x += background.hspeed;
        background.y += background.vspeed;
    }
}
