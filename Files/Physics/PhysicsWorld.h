// The physics world of a room and the bodies of its instances.
//
// So far only what instances, their physics variables and the frame step
// use: the world's scale, binding a fixture definition to an instance,
// which makes the instance's body, moving and destroying a body, and a
// world step that does nothing. Stepping, contacts and the rest come with
// physics.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Physics/PhysicsFixture.h"

class CInstance;
class b2Body;

// An instance's body.
class CPhysicsObject {
public:
    CPhysicsObject() = default;
    ~CPhysicsObject() = default;
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Offset of the body from the instance, in pixels.
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    // The last shape bound: kind, circle radius and polygon points, in
    // metres.
    int32_t shapeKind = kFixtureShapeNone;
    float radius = 0.0f;
    int32_t pointCount = 0;
    SFixturePoint points[kFixtureMaxPolygonPoints] = {};

    // The library body, which physics makes for the instance; null until
    // then, and the setters below then do nothing.
    b2Body* body = nullptr;
    // The body's position before the last world step, in metres.
    float previousX = 0.0f;
    float previousY = 0.0f;

    // The physics built-in variables' writes: the angle in degrees, the
    // position in metres, the angular velocity in degrees and the linear
    // velocity in metres a second.
    void SetRotation(float degrees);
    void SetPosition(float x, float y);
    void SetAngularVelocity(float degrees);
    void SetLinearVelocity(float x, float y);
};

class CPhysicsWorld {
public:
    // Binds the fixture's shape to the instance, making its body with the
    // offset when it has none. The body id (0), or -1 and the non-fatal
    // runtime error "No fixture shape data present for %s\n" (the object's
    // name) when the fixture has no shape.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset);
    // Destroys the body in the world; the caller deletes the object.
    void DestroyBody(CPhysicsObject* body);

    float pixelToMetres = 0.1f;
};

// Steps the room's physics world at `speed` steps a second and copies the
// bodies' positions and angles back to their instances; anyPath tells
// whether some instance follows a path. Nothing yet.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t speed, bool anyPath);
