// An instance's body: the library body in its room's world, the offset
// between the instance's origin and the body's, the position before the
// last step, the collision category of the instance's object, and the
// instance's own numbering of the fixtures bound to the body.
//
// Fixture ids are per instance, from 0, never reused. One id names one
// fixture record (SPhysicsFixtureRecord), which every library fixture made
// for it carries as its user data: one fixture for a circle, box, edge or
// polygon, one per segment for a chain. The record holds the filter the
// world's contact filter reads, with the full 32-bit category and mask
// words that the library's own 16-bit filter cannot hold.
//
// Every operation checks its values first (Physics/PhysicsChecks.h): a
// refused call changes nothing.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Physics/PhysicsLimits.h"
#include "Platform/Hash.h"

class b2Body;
struct b2Vec2;
class b2Fixture;
class b2Shape;
class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

struct SPhysicsFixtureRecord {
    CPhysicsObject* owner;
    int32_t id;
    uint32_t category;
    uint32_t mask;
    int32_t group;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;
};

// The record a library fixture carries.
SPhysicsFixtureRecord* Physics_RecordOf(const b2Fixture* fixture);
// The instance a library body carries, or null.
CInstance* Physics_InstanceOf(const b2Body* body);

class CPhysicsObject {
public:
    CPhysicsObject() = default;
    // Destroys the body in its own world (CPhysicsWorld::DestroyBody)
    // unless it is gone already, then frees the fixture records.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Files the record under the next fixture id (taken and advanced) and
    // answers the id.
    int32_t AddFixture(SPhysicsFixtureRecord* record);
    // The record of the id, or null.
    SPhysicsFixtureRecord* FindFixture(int32_t id) const;
    // Forgets the fixture in the world's recorded contacts, destroys its
    // library fixtures and drops the record; false when the id is absent
    // or the body's remaining mass would be refused.
    bool RemoveFixture(int32_t id);

    // The first library fixture's value; 0 when the id is absent.
    float GetFriction(int32_t id) const;
    float GetDensity(int32_t id) const;
    float GetRestitution(int32_t id) const;
    // Written to every library fixture of the id; the density then resets
    // the body's mass. An absent id does nothing.
    void SetFriction(int32_t id, float value);
    void SetRestitution(int32_t id, float value);
    void SetDensity(int32_t id, float value);

    // World units; the body keeps its angle, then wakes.
    void SetPosition(float x, float y);
    // Degrees x 0.0174533 (not negated); the body keeps its position, then
    // wakes.
    void SetRotation(float degrees);
    // World units a second. A static body given a speed turns kinematic
    // first; a body still static keeps none. Woken in every case.
    void SetLinearVelocity(float vx, float vy);
    // Degrees a second; none for a static body. Woken in every case.
    void SetAngularVelocity(float degrees);
    // b2Body::SetMassData with the centre in world units from the body
    // origin; refused for an inertia below mass x |centre|^2.
    void SetMassProperties(float mass, float centreX, float centreY, float inertia);

    // Dynamic bodies only, waking them. The world forms take a world point
    // and a world vector; the local forms turn a point and a vector of the
    // body's frame into world ones with its current transform.
    void ApplyForce(float pointX, float pointY, float forceX, float forceY);
    void ApplyImpulse(float pointX, float pointY, float impulseX, float impulseY);
    void ApplyLocalForce(float localX, float localY, float forceX, float forceY);
    void ApplyLocalImpulse(float localX, float localY, float impulseX, float impulseY);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    // Whether the library would take the body's mass, were it dynamic, once
    // `added` (a shape of that density about to be created; null for none)
    // joins it, `changed` has density changedDensity and `removed` leaves.
    bool MassAcceptable(const b2Shape* added, float addedDensity, const SPhysicsFixtureRecord* changed,
                        float changedDensity, const SPhysicsFixtureRecord* removed) const;

    // Outlines of the body's fixtures, then marks of its joints, in the
    // current draw colour and in pixels (inverse: 1 / the world's scale).
    // Polygons are drawn edge by edge at the body's transform; a circle
    // around the body's origin, whatever its own centre; edges not at all.
    // A revolute joint is a cross of +-2 pixels at anchor A; prismatic a
    // line from anchor A to the body, distance from anchor A to anchor B,
    // pulley from this body's anchor to its ground anchor and between the
    // ground anchors.
    void DebugDraw(float inverse);
    void DebugDrawFixtures(float inverse);
    void DebugDrawJoints(float inverse);

    // Offset of the body's origin from the instance, in pixels, before
    // rotation.
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    // The library body; null once destroyed, and the operations then do
    // nothing.
    b2Body* body = nullptr;
    // The world the body lies in; null for a body made outside one.
    CPhysicsWorld* world = nullptr;
    // The body's position before the last step, in world units, and its
    // angle then.
    float previousX = 0.0f;
    float previousY = 0.0f;
    float previousAngle = 0.0f;
    // The world's collision-category slot of the instance's object, -1
    // when none.
    int32_t categorySlot = -1;
    int32_t nextFixtureId = 0;
    CChainedHash<SPhysicsFixtureRecord> fixtures{kPhysicsBodyFixtureBuckets};

private:
    // The first library fixture carrying the record, or null.
    b2Fixture* FirstFixtureOf(const SPhysicsFixtureRecord* record) const;
    template <typename F>
    void ForEachFixtureOf(const SPhysicsFixtureRecord* record, F&& fn);
    // Dynamic: only such bodies take forces, and only their mass is
    // worked out from their fixtures.
    bool ApplyableTo() const;
    void Push(b2Vec2 point, b2Vec2 amount, bool local, bool impulse);
};
