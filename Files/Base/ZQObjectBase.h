// Script objects: every object that script code holds as a value of kind
// object, accessor or method. Plain objects and arrays of the object
// runtime, the locals object of a script call, the global object, accessor
// pairs, script functions (CScriptRef) and game instances (CInstance) all
// derive from ZQObjectBase.
//
// Objects are not reference counted. Every live object is registered in
// GlobalObjectTable, whose index doubles as the object's bit in the
// collector's mark bitmaps (Code/GarbageCollector.h); the collector frees
// what no root reaches through ZQObjectBase::Free. Dead plain objects are
// kept on ObjectFreeList and handed out again by ZQObjectBase::Alloc;
// neither they nor their property cells go back to the general allocator
// while the game runs. Everything here belongs to the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "Base/ScriptValue.h"
#include "Platform/Hash.h"

// Base of the objects a ptr value may own (VALUE_FLAG_OWNED_POINTER): the
// value deletes them through this destructor when it is released.
class COwnedObject {
public:
    virtual ~COwnedObject() = default;
};

// Class kinds.
constexpr int32_t OBJECT_KIND_PLAIN = 0;
constexpr int32_t OBJECT_KIND_INSTANCE = 1;
constexpr int32_t OBJECT_KIND_ACCESSOR = 2;  // slot 0 the getter, slot 1 the setter
constexpr int32_t OBJECT_KIND_FUNCTION = 3;
// What is left of a destroyed instance (Base/InstanceHusk.h).
constexpr int32_t OBJECT_KIND_HUSK = 4;

// flags word.
constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;    // new properties may be added
constexpr uint32_t OBJECT_FLAG_DISPOSE_DONE = 2;  // "dispose" already called
constexpr uint32_t OBJECT_FLAG_ON_FREE_LIST = 4;  // dead, kept on ObjectFreeList
constexpr uint32_t OBJECT_FLAG_CAPTURED = 8;      // a locals object a closure keeps: no call frees it

// Slot count of the objects that values make for the object runtime; they
// have no slot array.
constexpr uint32_t kObjectStandardSlotCount = 0;

// Slots of a property map when it is first made.
constexpr int32_t kObjectPropertyMapSlots = 8;

// Collector generations run 0 to kObjectGenerationCount - 1.
constexpr int32_t kObjectGenerationCount = 4;

class ZQObjectBase;
class CInstance;
class CScript;

// (object, out value, name): the object's own property of that name, or an
// unset value.
typedef void (*TGetOwnPropertyHook)(ZQObjectBase* object, ScriptValue* out, const char* name);
// (object, out result, name, strict): deletes an own property; result
// becomes the script-visible answer of the delete.
typedef void (*TDeleteHook)(ZQObjectBase* object, ScriptValue* result, const char* name, bool strict);
// (object, name, descriptor, throw flag): defines or redefines an own
// property from the descriptor (its value, and its flags word as the wanted
// attributes). Answers 1 defined, 0 refused, 2 refused with the throw flag
// set; it raises nothing itself.
typedef int32_t (*TDefineOwnPropertyHook)(ZQObjectBase* object, const char* name, ScriptValue* descriptor,
                                          bool throwFlag);

// Answers "instanceof" for a function object: (function, value tested) ->
// 0 false, 1 true, 2 an exception is pending.
typedef int32_t (*THasInstanceHook)(ZQObjectBase* function, const ScriptValue* value);
// Makes the object "new" gives, with the built-in signature: (result, the
// constructor, other, argument count, arguments).
typedef TBuiltinFunction TConstructHook;

// What the object heap and the value text form ask of the object runtime
// (Javascript) and its name table (Code/Code_Variable.h): the runtime
// installs the answers at start-up (JS_InstallObjectHooks). Until then
// every name has no key and adds none, nothing has a property, nothing is
// callable, a call does nothing and answers 1, and an accessor pair is
// left as it is.
struct SObjectHooks {
    // The slot the object names the name by (Code_Variable_FindSlot), or
    // -1 for a name no object has.
    int32_t (*nameKey)(ZQObjectBase* object, const char* name);
    // The same, adding a missing name (Code_Variable_FindOrAddSlot); -1
    // only for a null name or when no memory is left.
    int32_t (*addNameKey)(ZQObjectBase* object, const char* name);
    // out = the first set own value of the name from the object up its
    // prototype chain, a borrowed view; left as it was when there is none.
    void (*getProperty)(ZQObjectBase* object, ScriptValue* out, const char* name);
    // out = the object's own value of the name, whose key is known, a
    // borrowed view; left as it was when there is none.
    void (*getOwnByKey)(ZQObjectBase* object, ScriptValue* out, const char* name, int32_t key);
    // True only for an object value holding a function object.
    bool (*isCallable)(const ScriptValue* value);
    // Calls the function value with self and the arguments, its return
    // value in result: 0 done, 1 no function, 2 an exception is pending.
    int32_t (*call)(ZQObjectBase* self, ScriptValue* result, const ScriptValue* function, int32_t argumentCount,
                    ScriptValue* arguments);
    // out = what the accessor pair (an object value) gives the receiver:
    // its getter's result, undefined without a getter. out may hold the
    // pair itself.
    void (*getAccessor)(ZQObjectBase* receiver, ScriptValue* out, const ScriptValue* pair);
    // Runs the pair's setter with the receiver and the value.
    void (*setAccessor)(ZQObjectBase* receiver, const ScriptValue* value, const ScriptValue* pair);
};

extern SObjectHooks ObjectHooks;

// Installs the hooks; a null member keeps the answer of the default above.
void ObjectHeap_SetHooks(const SObjectHooks& hooks);

// A deferred value: key 0 of a property map may hold a cell of kind unset
// whose flags word is kObjectDeferredFlags and whose payload is the object
// whose map holds it. It stands for a value made on first need: the first
// look-up by key that finds the cell (CPropertyMap::Find, and so every
// reader by key or by name) has ObjectHeap_DeferredMaker make the value and
// store it there, so no reader by key ever sees the cell deferred. Walks
// over the map (ForEach) see it as it is: unset, no property, nothing for
// the collector to mark. The value it stands for is an object that is no
// function (not callable), made by the object runtime (Javascript/JS_Array).
constexpr int32_t kObjectDeferredKey = 0;
constexpr uint32_t kObjectDeferredFlags = 0x40000000;

inline bool ObjectHeap_IsDeferred(const ScriptValue* cell)
{
    return cell->kind == KIND_UNSET && cell->flags == kObjectDeferredFlags;
}

// (owner, made): made, unset on entry, becomes the value the owner's
// deferred cell stands for; left unset without memory. Installed by the
// runtime that defers values, before it stores its first deferred cell.
typedef void (*TObjectDeferredMaker)(ZQObjectBase* owner, ScriptValue* made);
extern TObjectDeferredMaker ObjectHeap_DeferredMaker;

class CPropertyMap;
// The deferred cell under key 0 of the map made and stored; answers that
// entry as Find would (null when it is gone). Without memory the cell stays
// deferred (reading as unset).
ScriptValue** ObjectHeap_MakeDeferred(CPropertyMap* map);

// Variable slot id to value cell. Each cell is a 16-byte ScriptValue taken
// from the property-cell pool and owned by exactly one entry. Find makes a
// deferred value first (see above); FindAsIs answers the cell as it is.
class CPropertyMap : public CRobinHoodMap<int32_t, ScriptValue*> {
public:
    using CRobinHoodMap<int32_t, ScriptValue*>::CRobinHoodMap;

    ScriptValue** Find(int32_t key)
    {
        ScriptValue** found = CRobinHoodMap::Find(key);
        if (key == kObjectDeferredKey && found != nullptr && ObjectHeap_IsDeferred(*found))
            return ObjectHeap_MakeDeferred(this);
        return found;
    }
    // The cells are not the map's: making a deferred value changes a cell,
    // never the map.
    ScriptValue* const* Find(int32_t key) const { return const_cast<CPropertyMap*>(this)->Find(key); }
    ScriptValue** FindAsIs(int32_t key) { return CRobinHoodMap::Find(key); }
    ScriptValue* const* FindAsIs(int32_t key) const { return CRobinHoodMap::Find(key); }
};

class ZQObjectBase {
public:
    // Constructor state: no slot array, slotCount and slotCapacity n,
    // extensible, unregistered (tableIndex -1), class kind plain, every
    // pointer and hook null, both epochs the current CollectionEpoch,
    // generation 0. Derived constructors register the object themselves
    // (RegisterInTable).
    ZQObjectBase(uint32_t slotCount, uint32_t defaultKind);
    // Releases properties, then slots, then regular-expression data. Free
    // has unregistered plain objects and script functions, and the CInstance
    // destructor calls RemoveFromTable itself; an object still registered
    // is removed here, so the table never keeps a deleted object.
    virtual ~ZQObjectBase();
    // The cell of a variable slot id for an object without a slot array
    // (compiled code and the interpreter): as GetOrAddProperty.
    virtual ScriptValue* GetVariableRef(int32_t slotId);

    ZQObjectBase(const ZQObjectBase&) = delete;
    ZQObjectBase& operator=(const ZQObjectBase&) = delete;

    // Objects are engine records: they live in memory-manager blocks, plain
    // objects in cells of a pool of their own while the pools are on
    // (zero-filled before construction). A failed allocation makes `new`
    // answer null. Deletion is sized: the size tells which the block is.
    static void* operator new(size_t bytes) noexcept;
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, size_t bytes) noexcept;

    // ------------------------------------------------ creation and release

    // A plain object of n slots whose new cells take the default kind,
    // registered in GlobalObjectTable. Reuses the head of ObjectFreeList
    // when there is one. The slot array is made only when makeSlots is set;
    // with fillSlots clear its cells are left as they come, for a caller
    // that stores every one of them before anything else runs. Null when no
    // memory is left.
    static ZQObjectBase* Alloc(uint32_t slotCount, uint32_t defaultKind, bool makeSlots, bool fillSlots = true);

    // The way a dead object leaves the system: unregisters it; a script
    // function is deleted; any other object has its "dispose" method run
    // (plain objects without slots, while DisposeSwitch is on), its contents
    // released and goes on ObjectFreeList. Null, an instance (its room
    // deletes it) and an object already on the list are left alone.
    // A run of frees (the collector's sweep) may pass the slot id of
    // "dispose" it looked up once with DisposeKey; null looks it up here.
    static void Free(ZQObjectBase* object, int32_t* disposeKey = nullptr);
    // Free's first half, for the collector's disposer: unregisters the
    // object, runs its "dispose" method and marks it as on the free list,
    // but leaves its contents and does not link it. False, doing what Free
    // would, for what Free deletes or leaves alone.
    static bool FreeKeepingContents(ZQObjectBase* object, int32_t* disposeKey = nullptr);
    // Free's second half, for an object FreeKeepingContents answered true
    // for: releases its contents and links it into ObjectFreeList.
    static void FinishFree(ZQObjectBase* object);
    // The slot id that names "dispose" on every object while the collector
    // is on, -1 while no name has it. A "dispose" method that runs may give
    // it one, so Free looks it up again after calling a method.
    static int32_t DisposeKey();
    // Releases every cell of a map no object holds any more, then the map
    // (main thread).
    static void ReleasePropertyMap(CPropertyMap* map);
    // As ReleasePropertyMap, but a map of the small slot counts objects use
    // is emptied and kept for the next map of its count (PurgeFreeList
    // frees the kept ones).
    static void RecyclePropertyMap(CPropertyMap* map);
    // Releases every cell of a map no object holds any more and leaves the
    // map empty, its slot count kept, for another object to take.
    static void EmptyPropertyMap(CPropertyMap* map);

    // Releases slot values and the slot array, property values and their
    // cells and the map, and regular-expression data; clears prototype.
    void ClearContents();

    // Deletes every object on ObjectFreeList and empties the list, frees
    // the kept property maps and gives kept cells back to their pool
    // (runner stop).
    static void PurgeFreeList();

    // Takes the first free entry of GlobalObjectTable, growing it when full
    // (CInstance and CScriptRef constructors, Alloc). Under the collector's
    // stress switch a collection may run here, before the object joins the
    // table. The collector roots every registered instance, so a CInstance
    // sets classKind to OBJECT_KIND_INSTANCE before it registers: an
    // instance under construction must never look like a dead plain object.
    void RegisterInTable();
    // Gives the entry back; the lowest freed entry is reused first. An
    // unregistered object is left alone.
    void RemoveFromTable();

    // ------------------------------------------------------ variable access

    // The cell stored under the id, or a new pool cell holding defaultKind
    // (payload and flags 0) inserted under it. The map is made on first
    // use. Null only when no memory is left.
    ScriptValue* GetOrAddProperty(int32_t slotId);
    // A new cell holding defaultKind under an id the property map does not
    // hold yet, inserted without looking for it first: the caller knows the
    // id is new (an object literal's first use of a name). The map is made
    // on first use. Null only when no memory is left.
    ScriptValue* AddNewProperty(int32_t slotId);
    // An object with neither slot array nor properties takes every key of
    // a model map (its values unused) at once, a new cell holding
    // defaultKind under each, as AddNewProperty would add them one by one;
    // cells[j] answers the cell of the model's j-th key in slot order. The
    // map is made with the model's slot count, or an empty one of that
    // count is used. positions is the model's OccupiedSlots answer, kept
    // beside it. For a model ObjectHeap_KeepMapsWholeIn names, an object
    // without a map takes a kept map of that layout with its cells (set to
    // defaultKind as new cells are). False, adding nothing, otherwise or
    // without memory.
    bool AddNewPropertiesLike(const CPropertyMap& model, const int32_t* positions, ScriptValue** cells);
    // As AddNewPropertiesLike, the cell of the model's j-th key (in slot
    // order) taking a copy of values[valueIndex[j]] by the value copy rule
    // (with the collector's current owner set by the caller) and the
    // attributes as its flags, in one pass; a kept map's cells take the
    // copies as they are.
    bool AddNewPropertiesCopying(const CPropertyMap& model, const int32_t* positions, const ScriptValue* values,
                                 const int32_t* valueIndex, uint32_t attributes);
    // An object with neither slot array nor property map gets a map that
    // holds count properties without growing (filling a loaded object).
    // Without memory the map is left to be made on first use.
    void ReserveProperties(int32_t count);
    // The slot count of the map ReserveProperties makes for count.
    static int32_t ReservedMapCapacity(int32_t count);
    // The slot id of the name; -1 gives null. Then the slot cell when the
    // object has a slot array, else GetOrAddProperty.
    ScriptValue* GetPropertyByName(const char* name);
    // As GetPropertyByName, registering a name that has no slot id yet.
    ScriptValue* GetOrAddPropertyByName(const char* name);
    // True when the property map holds a cell for the name's slot id whose
    // kind is not unset. Slots are not consulted.
    bool HasOwnProperty(const char* name);
    bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // ------------------------------------------------- property definition
    // Each stores into the cell GetOrAddPropertyByName finds, releasing its
    // previous value, and gives the cell the attribute flags (1 enumerable,
    // 2 configurable, 4 writable, 8 owned pointer). A non-extensible object
    // ignores them all.

    void AddObjectProperty(const char* name, ZQObjectBase* value, uint32_t attributes);
    void AddBoolProperty(const char* name, bool value, uint32_t attributes);
    void AddIntProperty(const char* name, int32_t value, uint32_t attributes);
    void AddRealProperty(const char* name, double value, uint32_t attributes);
    void AddInt64Property(const char* name, int64_t value, uint32_t attributes);
    void AddStringProperty(const char* name, const char* value, uint32_t attributes);
    void AddPointerProperty(const char* name, void* value, uint32_t attributes);
    void AddNullProperty(const char* name, uint32_t attributes);
    // A copy by the value copy rule, made with this object as the
    // collector's current owner.
    void AddValueProperty(const char* name, const ScriptValue* value, uint32_t attributes);

    // When the source has a property map: a new map holding a new cell for
    // each of the source's entries (kind, flags and a copy of the payload;
    // strings and arrays gain a reference, objects are shared). The map
    // this object had is released first. A source without a map changes
    // nothing.
    void CopyPropertiesFrom(const ZQObjectBase* source);

    // ---------------------------------------------------------------- fields
    // In this order; the collector and the object runtime read them
    // directly.

    ScriptValue* slots = nullptr;         // slotCapacity cells, or null
    ZQObjectBase* nextFree = nullptr;     // next object on ObjectFreeList
    ZQObjectBase* outerScope = nullptr;   // next object of a scope chain
    ZQObjectBase* prototype = nullptr;
    void* regexCode = nullptr;            // compiled pattern of a RegExp object
    void* regexExtra = nullptr;           // its study data
    uint32_t slotCount;                   // instances: their variable count
    uint32_t flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t slotCapacity;
    // Written and read only by the value text form, to stop at an object
    // already being printed; 0 when made.
    int32_t visitMark = 0;
    uint32_t markEpoch;                   // CollectionEpoch of the last pass that reached it
    int32_t generation = 0;               // 0 to kObjectGenerationCount - 1
    uint32_t creationEpoch;               // CollectionEpoch at creation
    const char* className = nullptr;      // static text, not owned
    int32_t tableIndex = -1;              // entry in GlobalObjectTable, -1 unregistered
    int32_t classKind = OBJECT_KIND_PLAIN;
    TGetOwnPropertyHook getOwnPropertyHook = nullptr;
    TDeleteHook deleteHook = nullptr;
    TDefineOwnPropertyHook defineOwnPropertyHook = nullptr;
    uint32_t defaultKind;                 // kind of a new property cell
    CPropertyMap* properties = nullptr;   // made on first use

protected:
    // Releases the property map and its cells.
    void ReleaseProperties();
    // Releases slot values and the slot array; slotCount and slotCapacity 0.
    void ReleaseSlots();
    // Frees the regular-expression data.
    void ReleaseRegex();

private:
    // The cell for a slot id found by name: the slot cell when there is a
    // slot array, else the property cell.
    ScriptValue* CellForSlot(int32_t slotId);
    // The cell a definition stores into, with its previous value released;
    // null when the object is not extensible or no cell can be had.
    ScriptValue* DefinitionCell(const char* name);
    // Back to the constructor state for reuse from ObjectFreeList.
    void ResetForReuse(uint32_t n, uint32_t kind);
    // Calls a callable "dispose" property with the object as self.
    void RunDispose(int32_t* key);
};

// A callable function object (class kind 3), registered when made.
class CScriptRef : public ZQObjectBase {
public:
    CScriptRef(uint32_t slotCount, uint32_t defaultKind);
    ~CScriptRef() override;

    CScript* script = nullptr;              // null for a native function
    TBuiltinFunction builtin = nullptr;     // built-in signature; null for a script function
    ScriptValue scope = ScriptValue::Unset();      // outerScope of each call's locals when an object
    ScriptValue boundSelf = ScriptValue::Unset();  // self of each call when an object
    THasInstanceHook hasInstanceHook = nullptr;
    TConstructHook constructHook = nullptr;
};

// ------------------------------------------------------------ object heap ---

// A null entry is free. entries is made with kGlobalObjectTableStart
// entries at the first registration and grows by half when full.
// occupied holds one bit per entry, set while the entry is taken (bits past
// capacity clear), so the search for a free entry and the collector's
// sweeps pass 32 entries a word: a table that once grew large and is now
// mostly empty, or long runs of objects the game keeps, cost little.
struct SGlobalObjectTable {
    ZQObjectBase** entries;
    int32_t capacity;
    int32_t count;        // registered objects
    int32_t searchStart;  // where the next search for a free entry begins
    uint32_t* occupied;   // (capacity + 31) / 32 words, made with entries
};

constexpr int32_t kGlobalObjectTableStart = 128;

extern SGlobalObjectTable GlobalObjectTable;
// Dead plain objects kept for reuse, linked through nextFree.
extern ZQObjectBase* ObjectFreeList;
// Raised by the collector at the start of every marking pass.
extern uint32_t CollectionEpoch;
// Off only while GC_FreeAllObjects runs: "dispose" methods are not called.
extern bool DisposeSwitch;

// Frees the entry array of an empty table; the next registration starts
// again at kGlobalObjectTableStart entries. False, changing nothing, while
// any object is registered.
bool GlobalObjectTable_Release();

// Entries [0, filled) are taken and the rest free, as the generations'
// compaction leaves them: the occupied bits and searchStart follow.
void GlobalObjectTable_NoteCompacted(int32_t filled);

// Checks the object heap (tests, and the sanitizer build after every
// collection): every table entry names its own index, the count matches
// the occupied entries and so do the occupied bits, every entry below
// searchStart is taken and the capacity is in range; ObjectFreeList holds
// unregistered objects without contents, none of them a function or an
// instance, and has no cycle; no object's epochs lie ahead of
// CollectionEpoch; every property map is sound and the cells in use are
// exactly those of registered objects' maps.
bool ObjectHeap_Validate();

// Cells of the property-cell pool in use (tests and statistics); the cells
// of maps kept whole are not.
int32_t ObjectHeap_PropertyCellsInUse();

// Names the layout whose maps are kept whole in a place (one of
// Base/WholeMapLayouts.h; any other number changes nothing): from now on a
// map an object lets go (RecyclePropertyMap) that holds exactly the model's
// keys in the model's slots (positions its OccupiedSlots answer), none of
// its cells holding a value to release, is kept there with its cells (up
// to kWholeMapLimit maps a place), and AddNewPropertiesLike or
// AddNewPropertiesCopying of the model hands it out again. The maps kept
// in the place for the layout named before are emptied as
// RecyclePropertyMap empties others; null (or an empty model) names none.
// Model and positions must stay as they are until another call for the
// place (PurgeFreeList empties the kept maps and keeps the models).
void ObjectHeap_KeepMapsWholeIn(int32_t place, const CPropertyMap* model, const int32_t* positions);
// The Array layout's place (0).
void ObjectHeap_KeepMapsWhole(const CPropertyMap* model, const int32_t* positions);

// Gives the spare property cells back to their pool and orders its free
// cells, and the free cells of the plain objects' pool, by address
// (benchmark tear-downs, with MemoryManager_SortFreeLists).
void ObjectHeap_SortFreeCells();
