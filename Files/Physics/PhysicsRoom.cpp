#include "Physics/PhysicsRoom.h"

#include <cmath>
#include <cstdio>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Object/Object_Class.h"
#include "Option/Options.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Room/Room_Hooks.h"
#include "Sprite/Sprite_Main.h"
#include "Support/RunSwitches.h"

namespace {

// Largest difference of the two circle scales that still counts as equal.
constexpr float kPhysicsScaleTolerance = 0.0001f;

// The world of a room with physics: stepped at the game's speed when the
// game times itself by frame rate (the room's speed when the game gives
// none), else at the room's speed; the room's gravity in whole numbers.
// None when the settings are refused.
CPhysicsWorld* MakePhysicsWorld(const CRoom& room)
{
    int32_t updateSpeed = Run_NewFormat ? Real_TruncateToInt32(GeneralInfo.gameSpeed) : room.speed;
    if (updateSpeed <= 0) updateSpeed = room.speed;
    if (!CPhysicsWorld::SettingsValid(updateSpeed, room.pixelsToMetres)) return nullptr;
    auto* world = new CPhysicsWorld(updateSpeed, room.pixelsToMetres);
    if (world != nullptr) world->SetGravity(float(room.gravityX), float(room.gravityY));
    return world;
}

CPhysicsWorld* CopyWorld(const CPhysicsWorld& source)
{
    return new CPhysicsWorld(source);
}

void DestroyWorld(CPhysicsWorld* world)
{
    delete world;
}

// The two shape reports of body creation, shown as non-fatal runtime
// errors with the object's name.
void Physics_ReportShape(const char* format, const CObject* object)
{
    char message[1024];
    snprintf(message, sizeof message, format, object->name != nullptr ? object->name : "<undefined>");
    Error_ShowRuntime(message, false);
}

// Box and polygon shapes: the definition's points scaled into metres, in
// reverse order when the instance is mirrored on one axis so the polygon
// keeps its winding.
void Physics_AddPolygon(CPhysicsFixture* fixture, const CObject* object, float k, float xscale, float yscale)
{
    fixture->SetPolygonShape();
    const bool reversed = xscale * yscale < 0.0f;
    for (int32_t n = 0; n < object->pointCount; ++n) {
        const SObjectShapePoint& p = object->points[reversed ? object->pointCount - 1 - n : n];
        fixture->AddPoint(p.x * k * xscale, p.y * k * yscale);
    }
}

// Circle shapes: the first point is the centre, the value after it the
// radius. Without both the shape is corrupt and no body is made. False
// then.
bool Physics_AddCircle(CPhysicsFixture* fixture, const CObject* object, float k, float xscale, float yscale,
                       float* xOffset, float* yOffset)
{
    if (object->pointCount < 2) {
        Physics_ReportShape("Corrupt shape data for %s\n", object);
        return false;
    }
    float scale = xscale;
    if (std::fabs(xscale - yscale) >= kPhysicsScaleTolerance) {
        Physics_ReportShape("Image scale for physics object using circle collision should not vary across axes: %s\n",
                            object);
        scale = 1.0f;
    }
    fixture->SetCircleShape(k * scale * object->points[1].x);
    *xOffset = -object->points[0].x * scale;
    *yOffset = -object->points[0].y * scale;
    return true;
}

void Physics_TakeMaterial(CPhysicsFixture* fixture, const CObject* object)
{
    fixture->linearDamping = object->linearDamping;
    fixture->angularDamping = object->angularDamping;
    fixture->sensor = object->sensor;
    fixture->group = int16_t(object->group);
    fixture->density = object->density;
    fixture->restitution = object->restitution;
    fixture->friction = object->friction;
    fixture->awake = object->awake;
    if (object->kinematic) fixture->kinematic = true;
}


// Makes the body in the room's world when the definition uses physics,
// the instance's sprite exists and the room has a world.
void CreateBody(CInstance* instance, CRoom* room)
{
    const CObject* objectDef = instance->objectDef;
    if (objectDef == nullptr || !objectDef->usesPhysics || !Sprite_Exists(instance->sprite_index)) return;
    if (room == nullptr || room->physicsWorld == nullptr) return;
    CPhysicsWorld* world = room->physicsWorld;
    CPhysicsFixture* fixture = new CPhysicsFixture();
    if (fixture == nullptr) return;
    float xOffset = 0.0f, yOffset = 0.0f;
    bool shaped = true;
    if (objectDef->shape == kObjectShapeBox || objectDef->shape == kObjectShapePolygon)
        Physics_AddPolygon(fixture, objectDef, world->pixelToMetres, instance->image_xscale, instance->image_yscale);
    else if (objectDef->shape == kObjectShapeCircle)
        shaped = Physics_AddCircle(fixture, objectDef, world->pixelToMetres, instance->image_xscale,
                                   instance->image_yscale, &xOffset, &yOffset);
    Physics_TakeMaterial(fixture, objectDef);
    if (shaped) world->BindFixture(fixture, instance, xOffset, yOffset);
    Physics_DeleteFixture(fixture->id);
}

// Takes the body out of the room's world (when the room has one) and
// deletes it.
void DeleteBody(CInstance* instance, CRoom* room)
{
    if (instance->physicsBody == nullptr) return;
    if (room != nullptr && room->physicsWorld != nullptr) room->physicsWorld->DestroyBody(instance->physicsBody);
    delete instance->physicsBody;
    instance->physicsBody = nullptr;
}

}  // namespace

void Physics_InstallRoomHooks()
{
    Room_SetPhysicsHooks({MakePhysicsWorld, CopyWorld, DestroyWorld, CreateBody, DeleteBody});
}
