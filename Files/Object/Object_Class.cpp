#include "Object/Object_Class.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Code/Code_Error.h"
#include "Code/Event.h"
#include "Platform/MemoryManager.h"

CChainedHash<CObject>* ObjectTable = nullptr;

namespace {

constexpr int32_t kObjectTableBuckets = 512;
constexpr uint32_t kObjectDefaultFlags = kObjectFlagVisible | kObjectFlagCollisionTree;

// One more than the largest index given; new objects take it.
int32_t ObjectCount = 0;

void ObjectList_Append(SObjectInstanceList& list, CInstance* instance)
{
    auto* node = static_cast<SObjectInstanceNode*>(
        MemoryManager_Alloc(sizeof(SObjectInstanceNode), __FILE__, __LINE__, true));
    if (node == nullptr) return;
    *node = SObjectInstanceNode{nullptr, list.last, instance};
    (list.last != nullptr ? list.last->next : list.first) = node;
    list.last = node;
    ++list.count;
}

void ObjectList_Remove(SObjectInstanceList& list, const CInstance* instance)
{
    for (SObjectInstanceNode* node = list.first; node != nullptr; node = node->next) {
        if (node->instance != instance) continue;
        (node->prev != nullptr ? node->prev->next : list.first) = node->next;
        (node->next != nullptr ? node->next->prev : list.last) = node->prev;
        MemoryManager_Free(node);
        --list.count;
        return;
    }
}

void ObjectList_Free(SObjectInstanceList& list)
{
    for (SObjectInstanceNode* node = list.first; node != nullptr;) {
        SObjectInstanceNode* next = node->next;
        MemoryManager_Free(node);
        node = next;
    }
    list = SObjectInstanceList{nullptr, nullptr, 0};
}

CObject* Object_Lookup(int32_t index)
{
    return index >= 0 && ObjectTable != nullptr ? ObjectTable->Find(index) : nullptr;
}

// Steps a walk up a parent chain may take past its start.
int32_t Object_WalkLimit()
{
    return ObjectTable != nullptr ? ObjectTable->Count() : 0;
}

CObject* Object_Parent(const CObject* object)
{
    return Object_Lookup(object->parent);
}

bool EventArgumentsValid(int32_t type, int32_t subtype)
{
    return uint32_t(type) < uint32_t(kObjectEventTypeCount) && subtype >= 0;
}

// The handler at the slot when it has code; no report for bad arguments.
CEvent* OwnEvent(const CObject* object, int32_t type, int32_t subtype)
{
    if (!EventArgumentsValid(type, subtype)) return nullptr;
    const SObjectEventRow& row = object->events[type];
    if (subtype >= row.count) return nullptr;
    CEvent* event = row.events[subtype];
    return event != nullptr && event->code != nullptr ? event : nullptr;
}

// Step 1 of the inherited look-up: the start object, then its ancestors.
CEvent* FindInChain(CObject* start, int32_t type, int32_t subtype, bool report, int32_t* holder)
{
    const int32_t limit = Object_WalkLimit();
    CObject* object = start;
    for (int32_t steps = 0; object != nullptr && steps <= limit; ++steps, object = Object_Parent(object)) {
        CEvent* event = report ? object->GetEvent(type, subtype) : OwnEvent(object, type, subtype);
        if (event == nullptr) continue;
        *holder = object->index;
        return event;
    }
    return nullptr;
}

void EventRow_Free(SObjectEventRow& row)
{
    for (int32_t i = 0; i < row.count; ++i) CEvent::Delete(row.events[i]);
    MemoryManager_Free(row.events);
    row = SObjectEventRow{0, nullptr};
}

} // namespace

void* CObject::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CObject::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CObject::CObject(int32_t objectIndex)
    : name(nullptr), points(nullptr), events{}, ownInstances{nullptr, nullptr, 0}, allInstances{nullptr, nullptr, 0}
{
    Clear();
    index = objectIndex;
}

CObject::~CObject()
{
    Clear();
}

void CObject::Clear()
{
    MemoryManager_Free(name);
    MemoryManager_Free(points);
    for (SObjectEventRow& row : events) EventRow_Free(row);
    ObjectList_Free(ownInstances);
    ObjectList_Free(allInstances);
    flags = kObjectDefaultFlags;
    sprite = -1;
    depth = 0;
    parent = -1;
    mask = -1;
    name = nullptr;
    usesPhysics = sensor = awake = kinematic = false;
    shape = kObjectShapeCircle;
    group = 0;
    density = restitution = linearDamping = angularDamping = friction = 0.0f;
    pointCount = 0;
    points = nullptr;
    parentObject = nullptr;
}

void CObject::SetName(const char* text)
{
    MemoryManager_Free(name);
    name = nullptr;
    if (text == nullptr || text[0] == '\0') return;
    const size_t length = strlen(text);
    name = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (name != nullptr) memcpy(name, text, length + 1);
}

void CObject::AddInstance(CInstance* instance)
{
    ObjectList_Append(ownInstances, instance);
    const int32_t limit = Object_WalkLimit();
    int32_t steps = 0;
    for (CObject* object = this; object != nullptr && steps <= limit; object = object->parentObject, ++steps)
        ObjectList_Append(object->allInstances, instance);
}

void CObject::RemoveInstance(CInstance* instance)
{
    ObjectList_Remove(ownInstances, instance);
    const int32_t limit = Object_WalkLimit();
    int32_t steps = 0;
    for (CObject* object = this; object != nullptr && steps <= limit; object = object->parentObject, ++steps)
        ObjectList_Remove(object->allInstances, instance);
}

CEvent* CObject::GetEvent(int32_t type, int32_t subtype)
{
    if (!EventArgumentsValid(type, subtype)) {
        Error_ShowRuntime("Invalid event argument", true);
        return nullptr;
    }
    return OwnEvent(this, type, subtype);
}

CEvent* CObject::GetEventInherited(int32_t type, int32_t subtype, int32_t* holder)
{
    int32_t found = -1;
    CEvent* event = FindInChain(this, type, subtype, true, &found);
    const CObject* other = type == EVENT_COLLISION && event == nullptr ? Object_Lookup(subtype) : nullptr;
    const int32_t limit = Object_WalkLimit();
    for (int32_t steps = 0; other != nullptr && event == nullptr && steps < limit; ++steps) {
        const int32_t ancestor = other->parent;
        other = Object_Lookup(ancestor);
        if (other != nullptr) event = FindInChain(this, EVENT_COLLISION, ancestor, true, &found);
    }
    if (holder != nullptr) *holder = found;
    return event;
}

bool CObject::HasEvent(int32_t type, int32_t subtype)
{
    int32_t holder = -1;
    return FindInChain(this, type, subtype, false, &holder) != nullptr;
}

CEvent* CObject::MakeEvent(int32_t type, int32_t subtype)
{
    if (!EventArgumentsValid(type, subtype) || subtype >= kObjectEventSubtypeLimit) return nullptr;
    SObjectEventRow& row = events[type];
    if (subtype >= row.count) {
        // Grown blocks come back zero-filled: the new slots are empty.
        void* block = MemoryManager_Realloc(row.events, uint64_t(subtype + 1) * sizeof(CEvent*), __FILE__, __LINE__);
        if (block == nullptr) return nullptr;
        row.events = static_cast<CEvent**>(block);
        row.count = subtype + 1;
    }
    if (row.events[subtype] == nullptr) row.events[subtype] = new CEvent();
    return row.events[subtype];
}

void Object_Init()
{
    Object_FreeAll();
    ObjectTable = new (std::nothrow) CChainedHash<CObject>(kObjectTableBuckets);
}

int32_t Object_Add()
{
    if (ObjectTable == nullptr) return -1;
    auto* object = new CObject(ObjectCount);
    if (object == nullptr) return -1;
    if (!ObjectTable->Insert(ObjectCount, object)) {
        delete object;
        return -1;
    }
    char text[32];
    snprintf(text, sizeof text, "__newobject%d", ObjectCount);
    object->SetName(text);
    return ObjectCount++;
}

void Object_FreeAll()
{
    delete ObjectTable;
    ObjectTable = nullptr;
    ObjectCount = 0;
}
