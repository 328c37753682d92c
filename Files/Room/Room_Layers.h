// Layers of the newer format: depth-ordered containers of backgrounds,
// instances, sprites, tilemaps, particle systems and single tiles, and the
// per-frame advance of a room's background slots.
//
// A room (definition or running room) keeps its layers in a list sorted by
// ascending depth (first = front-most), plus three id maps: layer id to
// layer, element id to element, instance id to the instance element that
// carries it, and a one-element cache of the last element found by id.
// Each layer keeps its elements in a list; elements appended later are
// drawn earlier, so they lie beneath older ones.
//
// Records are pooled: a layer or element given back is reset to its
// defaults and reused, never freed until the module's reset or shutdown,
// so adding and removing elements during a frame allocates nothing once the
// pools are warm. A record keeps its memory while pooled; walks that may
// see records go back to their pool mid-walk hold the next record's id and
// compare it afterwards (ids are never reused: an id of -1 or another id
// means the record went back).
//
// Element ids come from one counter for the whole run; an element copied
// into a running room keeps the id of the element it copies. Layer ids
// read from the data file are kept; run-time layers get ids above every
// data id.
//
// Kind 3 (legacy tile batches) is reserved: nothing makes one.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Hash.h"

class CRoom;
class CInstance;
class CLayer;

enum : int32_t {
    kLayerElementBackground = 1,
    kLayerElementInstance = 2,
    kLayerElementTileBatch = 3,
    kLayerElementSprite = 4,
    kLayerElementTilemap = 5,
    kLayerElementParticleSystem = 6,
    kLayerElementTile = 7,
};

// The header every element starts with. name points into the loaded data
// file or is null; it is never owned.
struct CLayerElement {
    int32_t kind = 0;
    int32_t id = -1;  // -1 while pooled
    bool built = false;
    const char* name = nullptr;
    CLayer* layer = nullptr;  // null while pooled
    CLayerElement* prev = nullptr;
    CLayerElement* next = nullptr;
};

// The record of a background element: one sprite tiled, stretched or
// scaled over the view, or a plain colour where the sprite does not exist.
struct CLayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    int32_t blend = -1;  // all 32 bits kept; the colour fill uses the low 24
    float alpha = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;  // 0 frames per second, 1 frames per game frame
};

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackground* background = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;  // set while built
};

struct CLayerSpriteElement : CLayerElement {
    int32_t sprite = -1;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    int32_t blend = -1;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};

constexpr uint32_t kTilemapDefaultMask = 0x7FFFFFFFu;

// cells: width x height words, row after row; always an owned block (the
// data file's words are copied, so the image stays as read). fileRecord:
// the tilemap's record in the data file for a room definition's map read
// from it (a restarted game reads it again), else null.
struct CLayerTilemapElement : CLayerElement {
    int32_t tileset = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float animationClock = 0.0f;
    uint32_t* cells = nullptr;
    uint32_t mask = kTilemapDefaultMask;
    const uint8_t* fileRecord = nullptr;
};

struct CLayerParticleElement : CLayerElement {
    int32_t particleSystem = -1;
};

struct CLayerTileElement : CLayerElement {
    bool visible = false;
    int32_t sprite = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float spare = 0.0f;  // copied and saved, never read
    int32_t blend = -1;
    float alpha = 1.0f;
    int32_t left = 0;
    int32_t top = 0;
};

class CLayer {
public:
    int32_t id = -1;
    int32_t depth = 0;  // larger depths are further back
    float x = 0.0f;
    float y = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    bool visible = true;
    bool beingDestroyed = false;
    bool dynamic = false;  // made for an instance or particle system at a depth
    bool ownsName = false;
    const char* name = nullptr;  // a memory-manager copy when ownsName, else inside the data file
    int32_t beginScript = -1;
    int32_t endScript = -1;
    int32_t shader = -1;
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
    CLayer* prev = nullptr;
    CLayer* next = nullptr;
};

// An id map of a room's layers, made with `Slots` slots by its first
// Insert: rooms without layers (every room of the older formats) never
// take its slot array. Until then it answers as an empty map.
template <typename Value, int32_t Slots>
class CRoomIdMap {
public:
    bool Insert(int32_t id, Value value)
    {
        if (!m_map) m_map.emplace(Slots);
        return m_map->Insert(id, value);
    }
    Value* Find(int32_t id) { return m_map ? m_map->Find(id) : nullptr; }
    bool Remove(int32_t id) { return m_map && m_map->Remove(id); }
    // Empties the map, keeping its slots once made.
    void Reset()
    {
        if (m_map) m_map->Reset();
    }
    int32_t Count() const { return m_map ? m_map->Count() : 0; }
    // Whether the first Insert has made the map.
    bool Made() const { return m_map.has_value(); }

private:
    std::optional<CRobinHoodMap<int32_t, Value>> m_map;
};

// A room's layers: the depth-sorted list, the three maps (128 slots once
// made) and the element cache.
struct SRoomLayers {
    static constexpr int32_t kMapSlots = 128;
    CLayer* first = nullptr;
    CLayer* last = nullptr;
    int32_t count = 0;
    CRoomIdMap<CLayer*, kMapSlots> layerMap;
    CRoomIdMap<CLayerElement*, kMapSlots> elementMap;
    CRoomIdMap<CLayerInstanceElement*, kMapSlots> instanceMap;
    CLayerElement* cache = nullptr;
    // The first dynamic layer of a depth as a lookup last found it, by depth
    // modulo the slots (a prime, so depths in even steps spread over them
    // all); a hint holds while its layer keeps the id (ids are never
    // reused) and the depth, and all are dropped whenever a layer joins the
    // list or changes depth, which could put another one first.
    //
    // Bit n of hintsFilled is set while slot n holds a hint; the slots whose
    // bit is clear are never read and hold whatever they held (a new room
    // leaves them unwritten), so dropping every hint is one store.
    static constexpr int32_t kDepthHints = 61;
    static_assert(kDepthHints <= 64, "one bit of hintsFilled per slot");
    struct SDepthHint {
        CLayer* layer;
        int32_t id;
    };
    uint64_t hintsFilled = 0;
    SDepthHint dynamicHints[kDepthHints];
};

// ------------------------------------------------------------ global state

extern int32_t Layer_NextElementId;
extern int32_t Layer_LastLayerId;
extern int32_t Layer_MaxDataLayerId;
// The self and other of layer scripts in the older object model; null
// until a layer gets a script.
extern CInstance* LayerScriptInstance;
// The room index layer built-ins act on; -1 the current room.
extern int32_t LayerTargetRoom;
extern bool Layer_ForceDrawDepth;
extern int32_t Layer_ForcedDepth;

// The counters, the script instance, the target room and the forced depth
// back to their start; the pools keep their records (a room may still
// hold some).
void Layer_Reset();
// Layer_Reset, then every pool's blocks freed: only once no room holds a
// layer or element any more (the runner's shutdown, after the rooms).
void Layer_Shutdown();
// Makes LayerScriptInstance when it does not exist; deletes it.
void Layer_EnsureScriptInstance();
void Layer_DeleteScriptInstance();

// ------------------------------------------------------------------ layers

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
// A pooled layer with its defaults, in no room; Layer_InsertLayer puts it
// into one.
CLayer* Layer_NewLayer();
// Before the first layer of a greater depth (after every layer of equal
// depth), entered in the layer map under its id. An id the room already
// holds is not entered again: the layer still joins the list, so that the
// room's clearing frees it, and the answer is false, on which the caller
// gives up the room.
bool Layer_InsertLayer(CRoom* room, CLayer* layer);
// At the end of the list whatever its depth (a copy keeps its source's
// order), entered in the layer map as Layer_InsertLayer enters it.
bool Layer_AppendLayer(CRoom* room, CLayer* layer);
// Its elements deleted (instances on it destroyed), then the layer out of
// the room and back to its pool; unknown ids and layers already being
// destroyed are ignored.
void Layer_Destroy(CRoom* room, int32_t layerId);
CLayer* Layer_FindById(CRoom* room, int32_t id);
// The first layer in list order whose name equals `name` ignoring case.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// The first layer of that depth (dynamic when dynamicOnly); the walk stops
// at the first deeper layer.
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
// A smaller depth puts the layer first among its new depth, a larger one
// last among it.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth);
int32_t Layer_Count(CRoom* room);
// The room that layer built-ins act on: LayerTargetRoom's room, else the
// current room.
CRoom* Layer_GetTargetRoom();

// ---------------------------------------------------------------- elements

// A pooled element of the kind with its defaults, on no layer; null for
// kind 3 and unknown kinds. A background element gets its record.
CLayerElement* Layer_NewElement(int32_t kind);
CLayerParticleElement* Layer_NewParticleSystemElement();
// Gives the element the next id, appends it to the layer and its maps, and
// builds it when asked. -1, changing nothing, for a null argument.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool build);
// To the first layer of the depth (dynamic when dynamicOnly, made when none
// exists then); -1 when there is none and dynamicOnly is false.
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool dynamicOnly);
// Appends an element that already has its id to the end of the layer's
// list and enters it in the maps (reading and copying layers).
void Layer_AppendElement(CRoom* room, CLayer* layer, CLayerElement* element);
// The cache, then the element map; outLayer (when given) gets its layer.
CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** outLayer = nullptr);
// One layer searched from its last element.
CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t id);
// Relinks the element at the end of another layer's list; ids and maps
// stay.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);
// Deletes the element with the id; with deleteEmptyDynamic its layer too
// when dynamic and left empty. Unknown ids are ignored.
void Layer_RemoveElement(CRoom* room, int32_t elementId, bool deleteEmptyDynamic, bool destroyInstance);
// Out of the maps, unbuilt, its own data freed (an instance element may
// destroy its instance), off its layer and back to its pool.
void Layer_DeleteElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void Layer_BuildElement(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_UnbuildElement(CLayerElement* element);
// Unlinks the element from its layer, frees its own data (background
// record, tilemap cells) and gives it back to its pool; the maps are the
// caller's.
void Layer_FreeElement(CLayerElement* element);
// Every element deleted without destroying instances, every layer back to
// its pool, the maps emptied.
void Layer_ClearRoomLayers(CRoom* room);
// Room end: every element unbuilt, LayerScriptInstance deleted.
void Layer_UnbuildRoomLayers(CRoom* room);

// The collection's invariants: list links, counts and depth order, every
// layer in the layer map, every element in the element map and on its
// layer, every instance element in the instance map.
bool Layer_Validate(CRoom* room);

// ------------------------------------------------- drawing and the advance
// (Room/Layer_Draw.cpp.)

// The per-frame advance: layers scroll by their speeds (visible or not),
// backgrounds and sprites animate, tilemaps count their clock. Nothing in
// the older format.
void Room_UpdateLayers(CRoom* room);
// The layer pass over the view rectangle {left, top, right, bottom}:
// layers from the deepest, each with its shader and scripts.
void Room_DrawLayers(const int32_t viewRect[4]);
// Runs a layer's begin or end script with the event globals set to the
// layer id and the event; nothing for script -1.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t eventType, int32_t eventNumber);
// A draw event performed in layer order on the current room's visible
// instances (shortcut allowed for a single handling instance); with clear
// the window is cleared before the first instance performs it. Whether it
// cleared.
bool Layer_PerformDrawEvent(CRoom* room, int32_t type, int32_t subtype, bool clear, bool shortcut);

// Draws a tilemap element over the view rectangle at its position plus the
// layer's offset and the current 2D depth (Room/Tilemap_Draw.cpp).
void Tilemap_DrawElement(const int32_t viewRect[4], CLayer* layer, CLayerTilemapElement* element);

// Room start: every element built and every instance seated; room end:
// every element unbuilt (Room/Layer_Instance.cpp).
void Layer_BuildRoomLayers(CRoom* room);
