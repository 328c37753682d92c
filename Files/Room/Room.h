// Rooms. One record serves two roles:
//   - a definition, one per entry of the room table (Room/Room_Main.h),
//     filled from the data file's "ROOM" chunk or made at run time: its
//     settings, background and view slots and its placed-instance and
//     placed-tile tables, but no live instances;
//   - the running room, made when a room is entered: a fresh CRoom into
//     which Assign copies a definition, creating the placed instances and
//     the runtime tiles.
//
// The running room keeps its live instances in two lists linked through
// CInstance::listNext and listPrev:
//   - the active list, in ascending list depth from first to last; an
//     instance goes behind every instance of equal depth, and one whose
//     depth is not a number goes first. Instances of one depth therefore
//     keep their insertion order and lie next to each other; instances of
//     depth NaN may lie anywhere between such runs;
//   - the deactivated list, in the order instances were deactivated.
// An instance is in at most one of them. Validate checks the lists.
//
// Placed tables are owned copies, never pointers into the data image: the
// image stays as it was read, so reading it again (a restart) gives the
// same rooms. A record's code fields hold places of the code-entry table
// (Code/Code_Main.h); -1 means no code.
//
// Rooms whose data file has layers (Run_NewFormat) also carry layers
// (Room/Room_Layers.h): Clear gives them back to their pools, Assign copies
// them before the placed instances are seated on them. A room with physics owns its world: made when its settings load,
// copied when a room is instantiated from it, deleted by Clear.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Room/Room_Tiles.h"

class CCode;
class CDataImage;
class IBuffer;
class CInstance;
class CPhysicsWorld;

constexpr int32_t kRoomBackgroundSlots = 8;
constexpr int32_t kRoomViewSlots = 8;

// More instances than this destroyed in one stage make RemoveMarkedInstances
// drop the collision tree before removing them and build it once afterwards.
constexpr int32_t kRoomMassDestroyThreshold = 250;

// Room defaults.
constexpr int32_t kRoomDefaultWidth = 640;
constexpr int32_t kRoomDefaultHeight = 480;
constexpr int32_t kRoomDefaultSpeed = 30;
constexpr uint32_t kRoomDefaultColour = 0xC0C0C0;

// One background slot.
struct CRoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool htiled = true;
    bool vtiled = true;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

// One view slot. surface is set only when the slot is made; clearing the
// room leaves it.
struct CRoomView {
    bool visible = false;
    float viewX = 0.0f;
    float viewY = 0.0f;
    float viewW = float(kRoomDefaultWidth);
    float viewH = float(kRoomDefaultHeight);
    int32_t portX = 0;
    int32_t portY = 0;
    int32_t portW = kRoomDefaultWidth;
    int32_t portH = kRoomDefaultHeight;
    float angle = 0.0f;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;  // -1: unlimited
    int32_t vspeed = -1;
    int32_t follow = -1;  // object index or instance id
    int32_t surface = -1;
    int32_t camera = -1;
};

// A placed instance of a definition, as the ROOM chunk's 40-byte record
// holds it: the colour word's low 24 bits are the blend, its top 8 bits the
// alpha times 255. A negative object index places nothing.
struct SRoomInstanceRecord {
    int32_t x;
    int32_t y;
    int32_t objectIndex;
    int32_t id;
    int32_t creationCode;  // code-entry place, -1 none
    float xscale;
    float yscale;
    uint32_t colour;
    float angle;
    int32_t preCreateCode;  // code-entry place, -1 none
};

// A table of records: a memory-manager block of count records (null when
// count is 0).
template <typename T>
struct SRoomRecordTable {
    int32_t count;
    T* records;
};

// An instance the running room made from a placed record, with the code the
// room start runs on it after its pre-create and Create events.
struct SRoomPlacedInstance {
    int32_t id;
    CCode* creationCode;
    CCode* preCreateCode;
};

struct SRoomInstanceList {
    CInstance* first;
    CInstance* last;
    int32_t count;
};

// The first and last instance of each run of one list depth in the active
// list, with the runs' depths ascending in an array of their own (the
// search reads only those); lets an insertion find its place without
// walking the list (Room_Instances.cpp). NaN-depth instances have no run.
struct SRoomDepthRun {
    CInstance* first;
    CInstance* last;
};

// The runs sit somewhere inside their block with room on either side, so
// that a new or erased run moves the runs on its nearer side only.
struct SRoomDepthIndex {
    void* block;  // memory-manager block: capacity depths, then capacity runs
    float* depths;  // the first run's depth and ends, in the block
    SRoomDepthRun* runs;
    int32_t count;
    int32_t capacity;
    bool stale;  // set aside after it could not grow; insertion walks the list
    // The run the last search ahead of a creation found; only a guess,
    // checked before use.
    int32_t hint;
};

// The active list in the order the last whole walk over it met its
// instances. A walk over thousands of instances is bound by fetching each
// one from memory in turn, since the next address is known only once the
// instance has arrived; this record lets a walk ask for the instances a few
// steps ahead while it visits the current one (CRoomActiveWalk). It is
// only ever a guess: walks still follow listNext, and an address that went
// stale (the list changed, the instance is gone) costs a wasted fetch and
// nothing else, as nothing is read through it.
struct SRoomWalkOrder {
    CInstance** items;  // memory-manager block of capacity entries
    int32_t count;      // entries that held from the head at the last walk
    int32_t capacity;
};

class CRoom {
public:
    // An empty room with the defaults and no record.
    CRoom();
    // With the room current for the duration (the newer format performs
    // Clean Up on its live, non-persistent active instances first), frees
    // everything the room owns and deletes its instances.
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Cells of blocks of sixteen rooms while the memory manager's pools are
    // on, a memory-manager block each while they are off (Room.cpp). The
    // memory is not cleared: the constructor writes what is read.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // ------------------------------------------------------- definition

    // Back to the defaults: deletes the physics world (and with it every
    // body in it), frees the caption, code text, placed tables and the
    // placed-instance list, deletes every instance of both lists and clears
    // the runtime tiles. The name and the view surfaces stay.
    void Clear();
    // Fills the room from its ROOM record at file offset `record` of the
    // image (layout in Room_Load.cpp), after Clear. False when any part of
    // the record lies outside the image (the image records the failure) or
    // a code entry cannot be made; the room is then partly filled and the
    // caller discards it.
    bool LoadFromChunk(CDataImage& image, uint32_t record);
    // LoadFromChunk without the Clear, for a room constructed just now: it
    // owns nothing yet and holds the defaults Clear would write (only the
    // depth index's search hint differs, -1 against Clear's -2, and both
    // find the same place in an empty index).
    bool LoadNewFromChunk(CDataImage& image, uint32_t record);
    // Copies the source's settings, slots, flags and creation code into
    // this room (after Clear when clearFirst). A definition copy
    // (createInstances false) also takes copies of the placed tables. A
    // running copy (createInstances true) creates the placed instances in
    // table order, listing them in placed, and the runtime tiles from the
    // placed tiles; from a source without placed tables it copies the
    // source's runtime tiles. Live instances of the source are copied in
    // both cases. A null source changes nothing further. False when a copy
    // ran out of memory.
    bool Assign(const CRoom* source, bool clearFirst, bool createInstances);
    // room_add: empty placed tables, so that the room counts as having a
    // record.
    void InitEmptyRecord();
    // room_instance_add: appends a placed instance with the next instance
    // id (the counter is raised), scale 1, colour 0xFFFFFFFF, angle 0 and
    // no code; answers the id, -1 without memory.
    int32_t AddInstanceRecord(int32_t objectIndex, float x, float y);
    // room_tile_add(_ext): appends a placed tile with the next tile id;
    // answers the id, -1 without memory.
    int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t tileWidth, int32_t tileHeight,
                          float x, float y, int32_t depth, float xscale, float yscale, uint32_t tileColour);
    // room_tile_clear: an empty placed-tile table.
    void ClearTileRecords();

    // ------------------------------------- instances (Room_Instances.cpp)

    // A new instance of the object at (x, y) with the next instance id,
    // placed by its object's depth (or the depth given): its physics body,
    // the active list, the instance id map and the collision tree. The
    // creation events are the caller's. Null without memory.
    CInstance* CreateInstance(int32_t objectIndex, float x, float y);
    CInstance* CreateInstanceAtDepth(int32_t depth, int32_t objectIndex, float x, float y);
    // After a stage: destroys every active instance marked for destruction
    // (marked deactivated instances stay). When more than
    // kRoomMassDestroyThreshold were destroyed in the stage
    // (Room_DestroyedThisStage) and the tree is on, the tree is dropped
    // before and rebuilt once after. The stage count goes back to 0.
    void RemoveMarkedInstances();
    // Takes the instance out of its list and the id map and deletes it.
    void DestroyInstance(CInstance* instance);
    // Moves instances whose deactivated flag changed: activated ones into
    // the active list by depth and into their object's lists, deactivated
    // ones to the end of the deactivated list and out of their object's
    // lists.
    void UpdateActivation();
    // Puts the instance into the active list after every instance whose
    // list depth is at or below its depth (so behind instances of equal
    // depth), at the head when there is none or its depth is not a number;
    // its list depth becomes its depth.
    void InsertInstanceByDepth(CInstance* instance);
    // Takes the instance out of whichever list holds it, without deleting
    // it; nothing when neither does.
    void UnlinkInstance(CInstance* instance);
    // Delete every instance of a list, taking each out of the id map (the
    // instance destructor takes it out of the frame step's pending lists).
    void FreeActiveInstances();
    void FreeDeactivatedInstances();
    // Game end: Clean Up on every persistent active instance.
    void PerformCleanUpPersistent();

    // ----------------------------- saved games (Room_Serialise.cpp)
    // The room's block of a saved game: settings, background and view
    // slots, legacy tiles, layers (Room/Layer_Records.h), then the active
    // and the deactivated instances in list order (Base/Instance.h). A room with a physics world is refused
    // with "ERROR: game_save unavailable for rooms using physics". False
    // when refused or a write did not fit.
    bool Serialise(IBuffer* buffer);
    // Reads a block into this empty room. The instances are only linked
    // into the room's lists: object lists, InstanceIdMap and layers are the
    // loader's, for the room it makes current. False when the block does
    // not lie inside the buffer or a count exceeds the bytes left; the room
    // is then partly filled and the caller deletes it.
    bool Deserialise(IBuffer* buffer);
    // Before a saved game replaces the rooms: every instance of the list
    // taken off its layer and out of InstanceIdMap, staying in the list.
    void DetachActiveInstances();
    void DetachInactiveInstances();
    // Once a frame: moves each background slot by its horizontal and
    // vertical speed (Room_Layers.cpp).
    void ScrollBackgrounds();
    // The list invariants: links, counts, the ascending order of the
    // active list's non-NaN list depths and the depth index.
    bool Validate() const;

    // ----------------------------------------------------------- fields

    char* caption = nullptr;  // memory-manager copy or null
    int32_t speed = kRoomDefaultSpeed;
    int32_t width = kRoomDefaultWidth;
    int32_t height = kRoomDefaultHeight;
    bool persistent = false;
    uint32_t colour = kRoomDefaultColour;  // 0x00BBGGRR
    bool showColour = true;                // clear each view with colour first
    CRoomBackground backgrounds[kRoomBackgroundSlots];
    bool viewsEnabled = false;
    bool clearViewsWithWindowColour = false;
    bool clearDisplay = false;
    CRoomView views[kRoomViewSlots];
    char* codeText = nullptr;      // kept and copied, never run
    CCode* creationCode = nullptr;  // an entry of the code-entry table, not owned
    bool physicsWorldEnabled = false;
    int32_t gravityX = 0;
    int32_t gravityY = 0;
    float pixelsToMetres = 0.0f;

    SRoomInstanceList activeInstances = {nullptr, nullptr, 0};
    SRoomInstanceList deactivatedInstances = {nullptr, nullptr, 0};
    SRoomDepthIndex depthIndex = {nullptr, nullptr, nullptr, 0, 0, false, -1};
    SRoomWalkOrder walkOrder = {nullptr, 0, 0};
    // The instances Assign made from the placed table, in table order.
    SRoomRecordTable<SRoomPlacedInstance> placed = {0, nullptr};

    // A definition read, added or copied has a record: its placed tables
    // (possibly empty). A running room has none.
    bool hasRecord = false;
    SRoomRecordTable<SRoomInstanceRecord> placedInstances = {0, nullptr};
    SRoomRecordTable<SRoomTileRecord> placedTiles = {0, nullptr};
    CPhysicsWorld* physicsWorld = nullptr;  // owned; null when none
    CRoomTiles tiles;                       // legacy tiles of the running room
    char* name = nullptr;                   // memory-manager copy or null
    SRoomLayers layers;

private:
    void FreeRecord();
    void CopySettingsFrom(const CRoom& source);
    bool CopyRecordFrom(const CRoom& source);
    bool CreatePlacedInstances(const CRoom& source);
    bool LoadSettings(CDataImage& image, uint32_t record);
    bool LoadBackgrounds(CDataImage& image, uint32_t list);
    bool LoadViews(CDataImage& image, uint32_t list);
    bool LoadInstances(CDataImage& image, uint32_t list);
    bool LoadTiles(CDataImage& image, uint32_t list);
    bool LoadLayers(CDataImage& image, uint32_t record);
    // Room_Instances.cpp: the depth index's upkeep, unlinking an instance
    // known to be in the active list, creation and copying. A new instance
    // is entered with its physics body, in the active list by depth, in the
    // id map and in the collision tree.
    void IndexRemoved(CInstance* instance);
    // Empties the index and takes it back into use.
    void ResetDepthIndex();
    void UnlinkActive(CInstance* instance);
    void EnterNewInstance(CInstance* instance);
    CInstance* AddNewInstance(int32_t objectIndex, float x, float y, const int32_t* depth);
    bool CopyLiveInstancesFrom(const CRoom& source);
    void FreeList(SRoomInstanceList& list);
};

// Instances destroyed during the current stage; the destroy command counts
// them, RemoveMarkedInstances resets the count.
extern int32_t Room_DestroyedThisStage;
