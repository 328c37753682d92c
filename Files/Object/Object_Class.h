// Object definitions: the record every instance is made from (default
// sprite, mask, depth, flags, parent, physics settings), its event
// handlers with their inheritance, and the two lists of its live
// instances. The table of definitions is Object/Object_Main.h.
//
// Parents come from the game data and from game code. The loader refuses
// a parent graph with a cycle and SetParent refuses to make one, but every
// walk up a chain still stops after as many steps as there are objects,
// which no chain without a loop needs: a loop made behind their back ends
// a walk instead of hanging it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Instance.h"
#include "Object/Object_Main.h"
#include "Platform/Hash.h"

class CDataImage;
class CEvent;
class CInstance;

// Flag word of a definition.
constexpr uint32_t kObjectFlagSolid = 0x01;
constexpr uint32_t kObjectFlagVisible = 0x02;
constexpr uint32_t kObjectFlagPersistent = 0x04;
constexpr uint32_t kObjectFlagCollisionTree = 0x10;  // its instances are kept in the collision tree

// Physics shape kinds.
constexpr int32_t kObjectShapeCircle = 0;
constexpr int32_t kObjectShapeBox = 1;
constexpr int32_t kObjectShapePolygon = 2;

// The nodes (SObjectInstanceNode) and each instance's index entries
// (SObjectListEntries) are the instance's own links, Base/Instance.h.
//
// Nodes come from the memory manager; the instances are not owned. A list
// that grows long gets an index from instance to node (the last node added
// for it), so that removing an instance costs no walk; a node the index
// does not name (an instance listed twice) is still found by walking.
//
// The index is kept with the instances rather than with the list: each
// instance holds, for every indexed list that has a node for it, the node
// the index names (SObjectListEntries), so adding and removing touch only
// the instance and its neighbours. index numbers the list's index: 0 while
// it has none, and a number no other index had otherwise, so an entry made
// for an index since dropped (its number is not the list's) is void.
struct SObjectInstanceList {
    SObjectInstanceNode* first;
    SObjectInstanceNode* last;
    int32_t count;
    uint32_t index = 0;
};

// An object's own instances as a plain array, in the own list's order, for
// the frame's event walks: they read one pointer after another instead of
// following nodes through the instances. Each entry names the node that
// holds the instance and each node its entry, so a node leaving the list
// leaves a hole (null instance) at once; the holes are closed up, in
// order, when they come to half the entries and no walk is under way
// (CObjectInstanceWalk), so that a walk's position stays put while it
// lasts. Instances added go behind every entry.
struct SObjectInstanceArray {
    // One memory-manager block of capacity instances (null: a hole), then
    // capacity nodes, the node holding each entry's instance.
    CInstance** instances;
    SObjectInstanceNode** nodes;
    int32_t count;  // entries in use, holes included
    int32_t holes;
    int32_t capacity;
};

// While one lives no array is closed up: positions in every array stay
// valid, and entries added meanwhile go behind them.
class CObjectInstanceWalk {
public:
    CObjectInstanceWalk() { ++Walks; }
    ~CObjectInstanceWalk() { --Walks; }
    CObjectInstanceWalk(const CObjectInstanceWalk&) = delete;
    CObjectInstanceWalk& operator=(const CObjectInstanceWalk&) = delete;

    static bool Any() { return Walks > 0; }

private:
    static inline int32_t Walks = 0;
};

// Frees an instance's entry block (the instance's end).
void ObjectListEntries_Free(SObjectListEntries* entries);

// Event types 0 to 14 each have a row of handlers indexed by subtype.
constexpr int32_t kObjectEventTypeCount = 15;
// Subtypes stay below this: collision subtypes are object indices, which
// end where instance ids begin.
constexpr int32_t kObjectEventSubtypeLimit = 100000;
// Every type but Collision numbers its subtypes below this (alarms, key
// codes, mouse and other events, draw stages); the data file may use no
// other, and the per-event object lists cover exactly these.
constexpr int32_t kObjectEventSubtypeCount = 256;

// A slot holds a handler when its CEvent is present and has code bound.
struct SObjectEventRow {
    int32_t count;
    CEvent** events;  // count slots, a memory-manager block or loader's arena piece; the events are owned
};

// An object's rows, one per event type. They sit in a memory-manager block
// of their own rather than in the object, so that the object and the rows
// each fit one of the manager's pooled cells. Until a row is first made the
// object has no block, and its rows read as empty rows shared by all such
// objects, which only CObject ever writes after making the block. A loaded
// object's rows, slots and handlers are cut from the loader's arena (see
// Object_Class.cpp) where they fit.
class CObjectEventRows {
public:
    SObjectEventRow& operator[](int32_t type) { return m_rows[type]; }
    const SObjectEventRow& operator[](int32_t type) const { return m_rows[type]; }
    SObjectEventRow* begin() { return m_rows; }
    SObjectEventRow* end() { return m_rows + kObjectEventTypeCount; }
    const SObjectEventRow* begin() const { return m_rows; }
    const SObjectEventRow* end() const { return m_rows + kObjectEventTypeCount; }

private:
    friend class CObject;
    static SObjectEventRow s_none[kObjectEventTypeCount];
    SObjectEventRow* m_rows = s_none;
};

struct SObjectShapePoint {
    float x;
    float y;
};

// Every change that can change what GetEventInherited answers moves
// Object_EventGeneration (Code/Event.h, beside the handlers).

// What CObject::SetParent did.
enum EObjectParentChange : int32_t {
    OBJECT_PARENT_SET = 0,   // the parent is the given object
    OBJECT_PARENT_CLEARED,   // a negative index: no parent
    OBJECT_PARENT_MISSING,   // refused: no object has the index
    OBJECT_PARENT_CYCLE,     // refused: the object is the parent or one of its ancestors
};

// A block the loader cuts objects' rows and handlers from (Object_Class.cpp).
struct SObjectEventArena;

class CObject {
public:
    explicit CObject(int32_t objectIndex);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Back to the defaults: frees the name, the shape points, every event
    // handler and row, and the nodes of both instance lists (not the
    // instances). The index stays.
    void Clear();
    // Frees the old name and keeps a copy; an empty or null text leaves
    // none.
    void SetName(const char* text);
    // Frees the old name and takes over the memory-manager block (null or
    // an empty text: no name, and the block is freed).
    void SetNameOwned(char* text);

    // Fills the definition from its object record at file offset `record`
    // of the data image, after Clear; the layout is in Object_Class.cpp.
    // False when the record or its event table does not lie inside the
    // image (the image records the failure) or an event's subtype is out
    // of range: below 0, for a collision at or above the object count, for
    // any other type above 255 (a line naming the object on ErrorConsole).
    // The definition is then partly filled; the caller discards it.
    bool LoadFromChunk(CDataImage& image, uint32_t record);
    // LoadFromChunk for a definition constructed just now and not changed
    // since: it owns nothing and holds the defaults, so there is nothing to
    // clear first.
    bool LoadNewFromChunk(CDataImage& image, uint32_t record);

    // Appends the instance to this object's own list, then to the
    // all-instances list of this object and of every ancestor.
    void AddInstance(CInstance* instance);
    // Removes the first node holding the instance from the own list and
    // from the all-instances lists up the parent chain; nothing for an
    // instance that is not there.
    void RemoveInstance(CInstance* instance);
    // Frees the nodes of both lists (not the instances).
    void FreeInstanceLists();

    // This object's own handler of the event, without inheritance; null
    // when it has none. A type outside 0 to 14 or a negative subtype is
    // the fatal runtime error "Invalid event argument" and gives null.
    CEvent* GetEvent(int32_t type, int32_t subtype);
    // Whether this object itself has the handler; false, without a report,
    // for bad arguments.
    bool HasOwnEvent(int32_t type, int32_t subtype) const;
    // The handler of this object or of its nearest ancestor that has one
    // (holder: the index of the object that has it, -1 with none). When
    // there is none for a collision with an existing object, the same
    // search runs for each ancestor of that object in turn, nearest first:
    // a collision handler for B also answers collisions with B's
    // descendants. Bad arguments are reported as by GetEvent, once per
    // object visited.
    CEvent* GetEventInherited(int32_t type, int32_t subtype, int32_t* holder = nullptr);
    // Whether this object or an ancestor has the handler; no collision
    // fallback and no argument report.
    bool HasEvent(int32_t type, int32_t subtype);
    // The handler at the slot, made empty (without code) when there is none,
    // the row growing to reach it; the object loader fills it. Null for a
    // type outside 0 to 14, a subtype outside 0 to kObjectEventSubtypeLimit - 1
    // or when no memory is left.
    CEvent* MakeEvent(int32_t type, int32_t subtype);
    // Compiles every handler, stopping at the first that fails.
    bool Compile();

    // Whether an object with index `ancestor` is this object's parent or a
    // further ancestor, walking parent indices through the object table;
    // the walk ends at a negative index or one that names no object. An
    // object is not its own ancestor (unless a loop says so).
    bool HasAncestor(int32_t ancestor) const;
    // Makes the object with index `parentIndex` the parent (index and
    // link), or with a negative index leaves no parent. Refused, changing
    // nothing, when no object has the index or when this object is that
    // object or one of its ancestors. The live instances of this object
    // and its descendants leave the all-instances lists of the old
    // ancestors and join those of the new ones. The per-event object lists
    // are the caller's to rebuild.
    EObjectParentChange SetParent(int32_t parentIndex);
    // Takes every instance of this object and its descendants out of (or
    // puts it into) the all-instances lists of this object's ancestors,
    // reached through the parent links.
    void ShareInstancesWithAncestors(bool share);

    uint32_t flags;
    int32_t sprite;
    int32_t depth;
    int32_t parent;
    int32_t mask;  // -1 uses the sprite
    char* name;
    int32_t index;

    bool usesPhysics;
    bool sensor;
    int32_t shape;  // kObjectShape*
    int32_t group;
    float density;
    float restitution;
    float linearDamping;
    float angularDamping;
    float friction;
    bool awake;
    bool kinematic;
    // For a circle the first point is the centre and the value after it
    // (the x of the second point) the radius.
    int32_t pointCount;
    SObjectShapePoint* points;  // memory-manager block, owned

    CObjectEventRows events;
    CObject* parentObject;  // null when the parent does not exist
    SObjectInstanceList ownInstances;
    SObjectInstanceList allInstances;  // this object's and its descendants'
    SObjectInstanceArray ownArray;     // ownInstances as an array

private:
    // Clear's start values of the fields, freeing nothing.
    void ResetFields();
    // While the object's events load: a piece of the loader's arena of
    // `bytes`, zero-filled when `clear`; null when it is not loading or the
    // piece does not fit, the caller then taking a block of its own.
    inline void* TakeArenaPiece(size_t bytes, bool clear);
    // TakeArenaPiece for the object's first piece of a load: joins the
    // arena, making a new one when little is left.
    void* OpenArenaRun(size_t bytes, bool clear);
    // Whether the address lies in this object's pieces of the arena.
    bool InArena(const void* address) const;
    // Gives up the object's pieces; the arena goes when its last user does.
    void ReleaseArena();
    // Frees every handler, every row's slots and the rows' block.
    void FreeEvents();
    // The rows' own block, made (all rows empty) on first use; false
    // without memory.
    bool MakeEventRows();
    bool LoadPhysics(CDataImage& image, uint32_t record, uint32_t* eventTable);
    // The events' loading with pieces cut from the arena.
    bool LoadEvents(CDataImage& image, uint32_t table);
    bool LoadEventTable(CDataImage& image, uint32_t table);
    bool LoadEventList(CDataImage& image, int32_t type, uint32_t list);
    int32_t LargestListedSubtype(CDataImage& image, int32_t type, uint32_t list, uint32_t count) const;
    // The type's row reaches at least the subtype (none for -1); false
    // without memory.
    bool ReserveEventRow(int32_t type, int32_t subtype);
    // ReserveEventRow for a subtype past the row's end.
    bool GrowEventRow(int32_t type, int32_t subtype);
    // MakeEvent's checks and row growth: the handler's slot in its row,
    // null where MakeEvent answers null.
    CEvent** MakeEventSlot(int32_t type, int32_t subtype);
    // MakeEvent for the loader. A handler it makes has room for its code
    // entry in its own block, which codeSpace receives for
    // CEvent::LoadFromChunk; a handler that was there already gets null.
    CEvent* MakeLoadedEvent(int32_t type, int32_t subtype, void** codeSpace);

    // The arena block the object's pieces were cut from (null for none),
    // and the byte range of it they take. Pieces are only cut while
    // loadingEvents is set, up to arenaLimit (0 when none may be cut).
    SObjectEventArena* arena;
    uint32_t arenaFirst;
    uint32_t arenaEnd;
    uint32_t arenaLimit;
    bool loadingEvents;
};
