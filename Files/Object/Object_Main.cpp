#include "Object/Object_Main.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Base/Instance.h"
#include "Code/Code_Assets.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"

CChainedHash<CObject>* ObjectTable = nullptr;
bool Object_SpriteMarker = false;

namespace {

// The table starts small and doubles up to its full bucket count as keys
// reach past its buckets. Below the full count every key lies below the
// bucket count, one key a bucket, so a walk meets the objects by index as
// the full table's walk does, and growing (which keeps the order of nodes
// sharing a bucket) changes nothing a walk or a lookup sees.
constexpr int32_t kObjectTableFirstBuckets = 16;
constexpr int32_t kObjectTableBuckets = 512;
constexpr const char* kUndefinedName = "<undefined>";

// One more than the largest index given; new objects take it.
int32_t ObjectCount = 0;

// Grows a table below its full count until the key (a negative one taken
// as past every count) lies below its buckets or it is full. False,
// changing nothing, without memory.
bool GrowTableFor(uint32_t key)
{
    int32_t buckets = ObjectTable->BucketCount();
    if (buckets >= kObjectTableBuckets || key < uint32_t(buckets)) return true;
    while (buckets < kObjectTableBuckets && key >= uint32_t(buckets)) buckets *= 2;
    return ObjectTable->Grow(buckets);
}

bool InsertObject(int32_t key, CObject* object)
{
    return GrowTableFor(uint32_t(key)) && ObjectTable->Insert(key, object);
}

// The object a parent walk goes on to, null where it ends.
const CObject* NextInChain(const CObject* object)
{
    return Object_Get(object->parent);
}

// An object whose parent chain comes back to an object already passed,
// -1 when every chain ends. Each walk stamps what it passes with its own
// mark; meeting that mark again is a loop, meeting an older walk's mark
// joins a chain already known to end.
int32_t FindParentCycle()
{
    if (ObjectCount <= 0) return -1;
    auto* marks = static_cast<int32_t*>(
        MemoryManager_Alloc(uint64_t(ObjectCount) * sizeof(int32_t), __FILE__, __LINE__, true));
    if (marks == nullptr) return -1;
    // Keys lie below the object count; a definition carrying another index
    // ends the walk rather than reach outside the marks.
    auto mark = [marks](const CObject* object) -> int32_t* {
        return object != nullptr && uint32_t(object->index) < uint32_t(ObjectCount) ? &marks[object->index] : nullptr;
    };
    int32_t cyclic = -1;
    for (int32_t start = 0; start < ObjectCount && cyclic < 0; ++start) {
        const CObject* object = Object_Get(start);
        for (; mark(object) != nullptr && *mark(object) == 0; object = NextInChain(object)) *mark(object) = start + 1;
        if (mark(object) != nullptr && *mark(object) == start + 1) cyclic = object->index;
    }
    MemoryManager_Free(marks);
    return cyclic;
}

// Takes every pointer to the object out of the instances that hold one:
// those in its lists and any other live instance of the room.
void ForgetInInstances(CObject* object)
{
    for (SObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next) {
        CInstance* instance = node->instance;
        if (instance->objectDef == object) instance->objectDef = nullptr;
        if (instance->previousObject == object) instance->previousObject = nullptr;
    }
    InstanceIdMap.ForEach([object](int32_t, CInstance* instance) {
        if (instance->objectDef == object) instance->objectDef = nullptr;
        if (instance->previousObject == object) instance->previousObject = nullptr;
    });
}

}  // namespace

// ================================================================ table ===

void Object_Init()
{
    Object_FreeAll();
    ObjectTable = new (std::nothrow) CChainedHash<CObject>(kObjectTableFirstBuckets);
    Object_SpriteMarker = false;
}

int32_t Object_Count()
{
    return ObjectCount;
}

int32_t Object_WalkLimit()
{
    return ObjectTable != nullptr ? ObjectTable->Count() : 0;
}

CObject* Object_Get(int32_t index)
{
    return index >= 0 && ObjectTable != nullptr ? ObjectTable->Find(index) : nullptr;
}

bool Object_Exists(int32_t index)
{
    return Object_Get(index) != nullptr;
}

const char* Object_GetName(int32_t index)
{
    const CObject* object = Object_Get(index);
    return object != nullptr && object->name != nullptr ? object->name : kUndefinedName;
}

int32_t Object_Find(const char* name)
{
    int32_t found = -1;
    if (name == nullptr || ObjectTable == nullptr) return found;
    ObjectTable->ForEach([&found, name](int32_t key, CObject* object) {
        if (found < 0 && object != nullptr && object->name != nullptr && strcmp(object->name, name) == 0)
            found = key;
    });
    return found;
}

int32_t Object_Add()
{
    if (ObjectTable == nullptr) return -1;
    auto* object = new CObject(ObjectCount);
    if (object == nullptr) return -1;
    if (!InsertObject(ObjectCount, object)) {
        delete object;
        return -1;
    }
    char text[32];
    snprintf(text, sizeof text, "__newobject%d", ObjectCount);
    object->SetName(text);
    return ObjectCount++;
}

bool Object_Delete(int32_t index)
{
    CObject* object = Object_Get(index);
    if (object == nullptr || !ObjectTable->Delete(index)) return false;
    object->ShareInstancesWithAncestors(false);
    ForgetInInstances(object);
    ObjectTable->ForEach([object](int32_t, CObject* child) {
        if (child != nullptr && child->parentObject == object) child->parentObject = nullptr;
    });
    Object_ForgetInCollisionPairs(object);
    delete object;
    return true;
}

void Object_ClearInstanceLists()
{
    if (ObjectTable == nullptr) return;
    ObjectTable->ForEach([](int32_t, CObject* object) {
        if (object != nullptr) object->FreeInstanceLists();
    });
}

void Object_FreeAll()
{
    Object_FreeEventLists();
    delete ObjectTable;
    ObjectTable = nullptr;
    ObjectCount = 0;
}

// =============================================================== loading ===

bool Object_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    if (image.Failed()) return image.Report("object chunk");
    // The load's reset has just made the table: an empty one is kept.
    if (ObjectTable != nullptr && ObjectTable->Count() == 0 && ObjectCount == 0) {
        Object_FreeEventLists();
        Object_SpriteMarker = false;
    } else {
        Object_Init();
    }
    // The table takes the buckets of the slot count at once, while empty.
    if (ObjectTable == nullptr || (count > 0 && !GrowTableFor(count - 1))) return false;
    ObjectCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = body.U32(4 + 4 * i);
        if (record == 0) continue;
        auto* object = new CObject(int32_t(i));
        if (object == nullptr) return false;
        if (!object->LoadNewFromChunk(image, record) || !InsertObject(int32_t(i), object)) {
            delete object;
            return image.Failed() ? image.Report("object chunk") : false;
        }
    }
    return Object_ResolveParents();
}

bool Object_ResolveParents()
{
    if (ObjectTable == nullptr) return true;
    const int32_t cyclic = FindParentCycle();
    if (cyclic >= 0) {
        ErrorConsole->Output("The parent chain of object %s (index %d) loops back on itself\n",
                             Object_GetName(cyclic), cyclic);
        return false;
    }
    ObjectTable->ForEach([](int32_t, CObject* object) {
        if (object != nullptr) object->parentObject = Object_Get(object->parent);
    });
    return true;
}

bool Object_Prepare()
{
    DebugConsole->Output("Preparing %d objects:\n", ObjectCount);
    if (ObjectTable == nullptr) return true;
    const int32_t eventObject = Event_CurrentObject;
    bool compiled = true;
    ObjectTable->ForEach([&compiled](int32_t key, CObject* object) {
        if (!compiled || object == nullptr) return;
        DebugConsole->Output("\tObjects %d: %s\n", key, Object_GetName(key));
        Event_CurrentObject = key;
        compiled = object->Compile();
    });
    Event_CurrentObject = eventObject;
    return compiled && Object_ResolveParents();
}

void Object_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_OBJECT, SAssetKind{Object_Count, Object_Exists, Object_GetName, Object_Find});
}
