/*
 * Carries game calls on one instance's body through to the library. A fixture call looks its id up
 * in the hash for a record, then walks the body's fixture list for those whose user data points at
 * that record, so one id can reach several library fixtures. Motion and force calls go straight to
 * the body. Values are checked before anything is written, and changes to a dynamic body's
 * fixtures also have to leave a mass that passes MassAcceptable. Calls on a missing body fall
 * through without effect, and the getters then answer 0.
 */
#include "Physics/PhysicsObject.h"

#include <box2d/box2d.h>

#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsChecks.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/MemoryManager.h"

// Being noexcept, a null from the allocator makes the new expression yield null and skip
// construction, so callers can test the pointer.
void* SPhysicsFixtureRecord::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void SPhysicsFixtureRecord::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

SPhysicsFixtureRecord* Physics_RecordOf(const b2Fixture* fixture)
{
    return reinterpret_cast<SPhysicsFixtureRecord*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

CInstance* Physics_InstanceOf(const b2Body* body)
{
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

void* CPhysicsObject::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CPhysicsObject::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CPhysicsObject::~CPhysicsObject()
{
    // The body goes before the records, because its library fixtures point at them through their
    // user data until they are destroyed.
    if (world != nullptr && body != nullptr) world->DestroyBody(this);
    fixtures.DeleteAll();
}

// ------------------------------------------------------------ fixtures ---

int32_t CPhysicsObject::AddFixture(SPhysicsFixtureRecord* record)
{
    // The counter only moves forward, so after ids 0 and 1 are given out and 1 is removed, the
    // next fixture still gets 2.
    const int32_t id = nextFixtureId++;
    record->id = id;
    fixtures.Insert(id, record);
    return id;
}

SPhysicsFixtureRecord* CPhysicsObject::FindFixture(int32_t id) const
{
    return fixtures.Find(id);
}

b2Fixture* CPhysicsObject::FirstFixtureOf(const SPhysicsFixtureRecord* record) const
{
    if (body == nullptr || record == nullptr) return nullptr;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        if (Physics_RecordOf(f) == record) return f;
    return nullptr;
}

template <typename F>
void CPhysicsObject::ForEachFixtureOf(const SPhysicsFixtureRecord* record, F&& fn)
{
    if (body == nullptr || record == nullptr) return;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr;) {
        // The next fixture is read before the call, since RemoveFixture passes a function that
        // destroys f and its link with it.
        b2Fixture* next = f->GetNext();
        if (Physics_RecordOf(f) == record) fn(f);
        f = next;
    }
}

// Works the sum out afresh from the fixtures as they would stand after the change, without
// touching the body, so a caller can still refuse. For a chain, the record comparison skips or
// re-weighs every segment at once.
bool CPhysicsObject::MassAcceptable(const b2Shape* added, float addedDensity, const SPhysicsFixtureRecord* changed,
                                    float changedDensity, const SPhysicsFixtureRecord* removed) const
{
    if (body == nullptr) return true;
    SPhysicsMassSum sum;
    if (added != nullptr) sum.Add(*added, addedDensity);
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const SPhysicsFixtureRecord* record = Physics_RecordOf(f);
        if (record == removed) continue;
        sum.Add(*f->GetShape(), record == changed ? changedDensity : f->GetDensity());
    }
    return sum.Acceptable();
}

bool CPhysicsObject::RemoveFixture(int32_t id)
{
    SPhysicsFixtureRecord* record = fixtures.Find(id);
    if (record == nullptr) return false;
    // Tested only for a dynamic body, and before the first change, so a refusal leaves fixture,
    // record and contacts as they were.
    if (ApplyableTo() && !PHYSICS_CHECK(MassAcceptable(nullptr, 0.0f, nullptr, 0.0f, record))) return false;
    // The world drops its recorded contacts while the record still exists; the record itself is
    // freed last, because the walk below matches library fixtures against it.
    if (world != nullptr) world->ForgetFixture(record);
    ForEachFixtureOf(record, [this](b2Fixture* f) { body->DestroyFixture(f); });
    fixtures.Delete(id);
    delete record;
    return true;
}

float CPhysicsObject::GetFriction(int32_t id) const
{
    const b2Fixture* f = FirstFixtureOf(fixtures.Find(id));
    return f != nullptr ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int32_t id) const
{
    const b2Fixture* f = FirstFixtureOf(fixtures.Find(id));
    return f != nullptr ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t id) const
{
    const b2Fixture* f = FirstFixtureOf(fixtures.Find(id));
    return f != nullptr ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int32_t id, float value)
{
    if (!PHYSICS_CHECK(Physics_IsAmount(value))) return;
    // Contacts that already exist keep the friction mixed when they began; the new value reaches
    // contacts made later.
    ForEachFixtureOf(fixtures.Find(id), [value](b2Fixture* f) { f->SetFriction(value); });
}

void CPhysicsObject::SetRestitution(int32_t id, float value)
{
    if (!PHYSICS_CHECK(Physics_IsMagnitude(value))) return;
    ForEachFixtureOf(fixtures.Find(id), [value](b2Fixture* f) { f->SetRestitution(value); });
}

void CPhysicsObject::SetDensity(int32_t id, float value)
{
    const SPhysicsFixtureRecord* record = fixtures.Find(id);
    if (record == nullptr || body == nullptr) return;
    if (!PHYSICS_CHECK(Physics_IsAmount(value)) ||
        (ApplyableTo() && !PHYSICS_CHECK(MassAcceptable(nullptr, 0.0f, record, value, nullptr))))
        return;
    ForEachFixtureOf(record, [value](b2Fixture* f) { f->SetDensity(value); });
    // Changing a fixture's density does not update the body by itself. The reset also replaces any
    // mass given earlier through SetMassProperties.
    body->ResetMassData();
}

// ------------------------------------------------------------- motion ---

void CPhysicsObject::SetPosition(float x, float y)
{
    if (body == nullptr || !PHYSICS_CHECK(Physics_IsPoint(b2Vec2(x, y)))) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    // Moving the transform does not wake a sleeping body, so it is woken here to let the solver
    // react to its new place.
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    if (body == nullptr || !PHYSICS_CHECK(Physics_IsMagnitude(degrees))) return;
    body->SetTransform(body->GetPosition(), degrees * kPhysicsDegreesToRadians);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (body == nullptr || !PHYSICS_CHECK(Physics_IsMagnitude(vx) && Physics_IsMagnitude(vy))) return;
    // A static body cannot hold a velocity, hence the change of type first. A speed of (0, 0)
    // leaves it static, and the next line then writes nothing.
    if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degrees)
{
    if (body == nullptr || !PHYSICS_CHECK(Physics_IsMagnitude(degrees))) return;
    // Unlike a linear speed, a spin does not turn a static body kinematic; it is dropped.
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(degrees * kPhysicsDegreesToRadians);
    body->SetAwake(true);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia)
{
    const b2Vec2 centre(centreX, centreY);
    // The inertia is taken about the body's origin, not the centre of mass: with mass 2 and centre
    // (3, 0), the offset alone accounts for 2 x 9 = 18, so a smaller inertia is refused.
    if (body == nullptr || !PHYSICS_CHECK(Physics_MassDataValid(mass, centre, inertia))) return;
    b2MassData data;
    data.mass = mass;
    data.center = centre;
    data.I = inertia;
    body->SetMassData(&data);
}

// ------------------------------------------------------------- forces ---

bool CPhysicsObject::ApplyableTo() const
{
    // Gates both the force calls and the mass checks in RemoveFixture and SetDensity; a null body
    // counts as not applyable.
    return body != nullptr && body->GetType() == b2_dynamicBody;
}

// A force or an impulse at a point; with `local`, both in the body's frame.
void CPhysicsObject::Push(b2Vec2 point, b2Vec2 amount, bool local, bool impulse)
{
    if (!ApplyableTo() ||
        !PHYSICS_CHECK(Physics_IsPoint(point) && Physics_IsMagnitude(amount.x) && Physics_IsMagnitude(amount.y)))
        return;
    // The point is rotated and moved, the amount only rotated. For a body at (10, 0) turned by 90
    // degrees, local point (1, 0) becomes (10, 1) and amount (0, 5) becomes (-5, 0).
    if (local) {
        point = body->GetWorldPoint(point);
        amount = body->GetWorldVector(amount);
    }
    // An impulse changes the velocity at once, while a force is gathered and takes effect over the
    // next step. Either one also turns the body when its line misses the centre of mass.
    if (impulse)
        body->ApplyLinearImpulse(amount, point, true);
    else
        body->ApplyForce(amount, point, true);
}

void CPhysicsObject::ApplyForce(float pointX, float pointY, float forceX, float forceY)
{
    Push(b2Vec2(pointX, pointY), b2Vec2(forceX, forceY), false, false);
}

void CPhysicsObject::ApplyImpulse(float pointX, float pointY, float impulseX, float impulseY)
{
    Push(b2Vec2(pointX, pointY), b2Vec2(impulseX, impulseY), false, true);
}

void CPhysicsObject::ApplyLocalForce(float localX, float localY, float forceX, float forceY)
{
    Push(b2Vec2(localX, localY), b2Vec2(forceX, forceY), true, false);
}

void CPhysicsObject::ApplyLocalImpulse(float localX, float localY, float impulseX, float impulseY)
{
    Push(b2Vec2(localX, localY), b2Vec2(impulseX, impulseY), true, true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (ApplyableTo() && PHYSICS_CHECK(Physics_IsMagnitude(torque))) body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (ApplyableTo() && PHYSICS_CHECK(Physics_IsMagnitude(impulse))) body->ApplyAngularImpulse(impulse, true);
}
