#include "Physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <cstdio>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Object/Object_Class.h"
#include "Platform/MemoryManager.h"

void* CPhysicsObject::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CPhysicsObject::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

void CPhysicsObject::SetRotation(float degrees)
{
    if (body == nullptr) return;
    body->SetTransform(body->GetPosition(), degrees * kDegreesToRadians);
    body->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (body == nullptr) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degrees)
{
    if (body == nullptr) return;
    body->SetAngularVelocity(degrees * kDegreesToRadians);
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    if (body == nullptr) return;
    body->SetLinearVelocity(b2Vec2(x, y));
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset)
{
    if (fixture->shapeKind == kFixtureShapeNone) {
        const CObject* object = instance->objectDef;
        char message[1024];
        snprintf(message, sizeof message, "No fixture shape data present for %s\n",
                 object != nullptr && object->name != nullptr ? object->name : "<undefined>");
        Error_ShowRuntime(message, false);
        return -1;
    }
    if (instance->physicsBody == nullptr) {
        instance->physicsBody = new CPhysicsObject();
        if (instance->physicsBody == nullptr) return -1;
        instance->physicsBody->xOffset = xOffset;
        instance->physicsBody->yOffset = yOffset;
    }
    CPhysicsObject* body = instance->physicsBody;
    body->shapeKind = fixture->shapeKind;
    body->radius = fixture->radius;
    body->pointCount = fixture->pointCount;
    for (int32_t i = 0; i < fixture->pointCount; ++i) body->points[i] = fixture->points[i];
    return 0;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject*)
{
}

void PhysicsWorldUpdate(CPhysicsWorld*, int32_t, bool) {}
