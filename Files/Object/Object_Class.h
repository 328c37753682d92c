// Object definitions: the record every instance is made from (default
// sprite, mask, depth, flags, parent, physics settings) with the two lists
// of its live instances, and the object table keyed by object index.
//
// So far what instances and event dispatch use: the record's fields, the
// event table with its inheritance, the instance lists and a table that
// game code can add objects to. Loading the OBJT chunk comes with the
// rooms.
//
// Parent indices come from the game data, so a chain of parents may loop:
// every walk up a chain stops after as many steps as there are objects,
// which no chain without a loop needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Hash.h"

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

struct SObjectInstanceNode {
    SObjectInstanceNode* next;
    SObjectInstanceNode* prev;
    CInstance* instance;
};

// Nodes come from the memory manager; the instances are not owned.
struct SObjectInstanceList {
    SObjectInstanceNode* first;
    SObjectInstanceNode* last;
    int32_t count;
};

// Event types 0 to 14 each have a row of handlers indexed by subtype.
constexpr int32_t kObjectEventTypeCount = 15;
// Subtypes stay below this: collision subtypes are object indices, which
// end where instance ids begin.
constexpr int32_t kObjectEventSubtypeLimit = 100000;

// A slot holds a handler when its CEvent is present and has code bound.
struct SObjectEventRow {
    int32_t count;
    CEvent** events;  // memory-manager block of count slots; the events are owned
};

struct SObjectShapePoint {
    float x;
    float y;
};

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
    // instances).
    void Clear();
    // Frees the old name and keeps a copy; an empty or null text leaves
    // none.
    void SetName(const char* text);

    // Appends the instance to this object's own list, then to the
    // all-instances list of this object and of every ancestor.
    void AddInstance(CInstance* instance);
    // Removes the first node holding the instance from the own list and
    // from the all-instances lists up the parent chain; nothing for an
    // instance that is not there.
    void RemoveInstance(CInstance* instance);

    // This object's own handler of the event, without inheritance; null
    // when it has none. A type outside 0 to 14 or a negative subtype is
    // the fatal runtime error "Invalid event argument" and gives null.
    CEvent* GetEvent(int32_t type, int32_t subtype);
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

    SObjectEventRow events[kObjectEventTypeCount];
    CObject* parentObject;  // null when the parent does not exist
    SObjectInstanceList ownInstances;
    SObjectInstanceList allInstances;  // this object's and its descendants'
};

// Object index to definition, 512 buckets; null until Object_Init.
extern CChainedHash<CObject>* ObjectTable;

// An empty table; the object count starts at 0.
void Object_Init();
// A new object with the defaults whose index is the object count, named
// "__newobject" followed by the index; the count rises by one. -1 when no
// table or memory can be had.
int32_t Object_Add();
// Destroys every object and the table; the object count becomes 0.
void Object_FreeAll();
