#include "Object/Object_Class.h"

#include <cstdio>
#include <cstring>
#include <new>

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
    : name(nullptr), points(nullptr), ownInstances{nullptr, nullptr, 0}, allInstances{nullptr, nullptr, 0}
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
    for (CObject* object = this; object != nullptr; object = object->parentObject)
        ObjectList_Append(object->allInstances, instance);
}

void CObject::RemoveInstance(CInstance* instance)
{
    ObjectList_Remove(ownInstances, instance);
    for (CObject* object = this; object != nullptr; object = object->parentObject)
        ObjectList_Remove(object->allInstances, instance);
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
