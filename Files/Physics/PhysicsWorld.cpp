/*
 * Ties room instances to a Box2D world and carries it through each frame. Binding a fixture checks
 * its values, settles the body type and the object's collision slot, then makes library fixtures
 * whose user data leads back to a shared record, while each body's user data leads back to its
 * instance. Once a frame PhysicsWorldUpdate moves path followers, saves the bodies' places, runs
 * the sub-steps, copies body places back to the instances and dispatches the contacts, in that
 * order. Lengths inside the library are pixels times pixelToMetres; instance positions and body
 * offsets stay in pixels.
 */
#include "Physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsChecks.h"
#include "Physics/PhysicsDebugRender.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"
#include "Room/Room_State.h"
#include "Support/ProfileScope.h"

namespace {

constexpr int32_t kOtherEndOfPath = 8;
constexpr int32_t kProfilerPhysicsSection = 6;

// (ox, oy) rotated by the angle; (0, 0) stays exactly that.
b2Vec2 RotateOffset(float ox, float oy, float angle)
{
    if (ox == 0.0f && oy == 0.0f) return b2Vec2(0.0f, 0.0f);
    const float c = std::cos(angle), s = std::sin(angle);
    // A quarter turn takes (10, 0) to about (0, 10).
    return b2Vec2(ox * c - oy * s, ox * s + oy * c);
}

// The category bits of slot i: 1 << i as a 32-bit signed value, widened.
uint64_t SlotBits(int32_t slot)
{
    // Going through int32_t sign-extends the top bit: slot 3 gives 8, but slot 31 gives
    // 0xFFFFFFFF80000000. The fixture records cut the value back to 32 bits, which leaves
    // 0x80000000, so comparisons with a record have to cast first.
    return uint64_t(int64_t(int32_t(1u << slot)));
}

// How many collision pairs name the object, and the pairs themselves.
int32_t PairCountOf(int32_t objectIndex)
{
    // Counts only active pairs, and a pair of the object with itself once. Starting count at 0
    // keeps the loop off the array if the call leaves it unset.
    int32_t count = 0, found = 0;
    const SObjectCollisionPair* pairs = Object_GetCollisionPairs(&count);
    for (int32_t n = 0; n < count; ++n)
        if (pairs[n].active && (pairs[n].i == objectIndex || pairs[n].j == objectIndex)) ++found;
    return found;
}

// The object whose slot instances of the object share: up the parent chain
// while the parent takes part in as many pairs as the object has partners.
// Parent chains are checked for loops when set, so no chain needs more
// steps than there are objects; the bound only ends a walk round a loop
// made behind that check's back.
int32_t CategoryOwner(int32_t objectIndex, int32_t partners)
{
    int32_t owner = objectIndex;
    const int32_t limit = Object_WalkLimit();
    for (int32_t steps = 0; steps < limit; ++steps) {
        const CObject* object = Object_Get(owner);
        if (object == nullptr || object->parent < 0 || Object_Get(object->parent) == nullptr) break;
        // Compares with the first object's count all the way up. With 2 partners, a parent in 2
        // pairs and a grandparent in 1, the walk stops at the parent and its slot is shared. Only
        // the numbers are compared, not which partners they are.
        if (PairCountOf(object->parent) != partners) break;
        owner = object->parent;
    }
    return owner;
}

} // namespace

// ====================================================== the world itself ===

void* CPhysicsWorld::operator new(size_t bytes) noexcept
{
    // Being noexcept, a null block makes the new expression yield null without running the
    // constructor, so callers can test the result of new.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CPhysicsWorld::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CPhysicsWorld::CPhysicsWorld(int32_t speed, float scale) : updateSpeed(speed), pixelToMetres(scale)
{
    // The library world has to exist before Init, which hangs the listener, filter and debug
    // renderer on it.
    world = new b2World(b2Vec2(kPhysicsStartGravityX, kPhysicsStartGravityY));
    Init();
}

// Copies settings and gravity only. Bodies, joints, particles and collision slots start empty, so
// a copied world is filled again by binding fixtures.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : updateSpeed(source.updateSpeed), iterations(source.iterations), pixelToMetres(source.pixelToMetres)
{
    world = new b2World(source.world->GetGravity());
    Init();
}

void CPhysicsWorld::Init()
{
    listener = new CRunnerContactListener(this);
    filter = new CPhysicsContactFilter();
    world->SetContactListener(listener);
    world->SetContactFilter(filter);
    debugRender = new CPhysicsDebugRender(this);
    world->SetDebugDraw(debugRender);
    // An object index of -1 marks a free slot; AssignCategory looks for that value.
    for (CollisionCategorySlot& slot : categories) slot = CollisionCategorySlot{-1, 0, 0};
}

// Order matters here. Joints and instance wrappers go while the library world still exists to be
// walked, and the listener, filter and debug renderer go after it because it holds plain pointers
// to them.
CPhysicsWorld::~CPhysicsWorld()
{
    DestroyAllJoints();
    DetachInstanceBodies();
    world->SetContactListener(nullptr);
    delete world;
    delete listener;
    delete filter;
    delete debugRender;
}

// Speed 0 passes: StepFrame then gets a sub-step count of 0 and its loop never runs.
bool CPhysicsWorld::SettingsValid(int32_t speed, float scale)
{
    return PHYSICS_CHECK(speed >= 0 && speed <= kPhysicsMaxUpdateSpeed) &&
           PHYSICS_CHECK(scale >= kPhysicsMinScale && scale <= kPhysicsMaxScale);
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    if (!PHYSICS_CHECK(Physics_IsMagnitude(x) && Physics_IsMagnitude(y))) return;
    world->SetGravity(b2Vec2(x, y));
    // Sleeping bodies are left out of the library's integration, so a new pull would not reach
    // them until something else woke them. With zero gravity there is nothing new to feel and they
    // may sleep on.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

// Takes the head of the list anew each round, so it depends on every call removing that joint from
// the library world.
void CPhysicsWorld::DestroyAllJoints()
{
    while (b2Joint* joint = world->GetJointList()) Physics_DestroyLibraryJoint(this, joint);
}

void CPhysicsWorld::DetachInstanceBodies()
{
    for (b2Body* body = world->GetBodyList(); body != nullptr;) {
        // Read ahead, so the walk does not depend on the current body once its wrapper has been
        // deleted.
        b2Body* next = body->GetNext();
        CInstance* instance = Physics_InstanceOf(body);
        // The wrapper must point back at this very body; an instance whose wrapper belongs to
        // another body keeps it.
        if (instance != nullptr && instance->physicsBody != nullptr && instance->physicsBody->body == body) {
            delete instance->physicsBody;
            instance->physicsBody = nullptr;
        }
        body = next;
    }
}

// =============================================================== bodies ===

b2Body* CPhysicsWorld::BodyOf(const CInstance* instance) const
{
    // A body in another world counts as none, so callers never mix bodies of two worlds.
    if (instance == nullptr || instance->physicsBody == nullptr || instance->physicsBody->world != this) return nullptr;
    return instance->physicsBody->body;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object == nullptr || object->body == nullptr || object->world == nullptr) return;
    // Works on the world the body was made in, which need not be the one the call was made on.
    CPhysicsWorld* own = object->world;
    // Comes first, while the wrapper still has its body. The joints follow, because
    // b2World::DestroyBody deletes any still attached by itself, without passing through
    // Physics_DestroyLibraryJoint.
    own->ForgetBody(object);
    b2Body* body = object->body;
    while (b2JointEdge* edge = body->GetJointList()) Physics_DestroyLibraryJoint(own, edge->joint);
    own->world->DestroyBody(body);
    // Makes a second call do nothing. The wrapper itself is not freed here; that stays with the
    // caller.
    object->body = nullptr;
}

bool CPhysicsWorld::BindingValid(const CPhysicsFixture* fixture, const CInstance* instance, float xOffset,
                                 float yOffset) const
{
    if (!PHYSICS_CHECK(Physics_IsAmount(fixture->density) && Physics_IsAmount(fixture->friction) &&
                       Physics_IsMagnitude(fixture->restitution)) ||
        !PHYSICS_CHECK(Physics_IsAmount(fixture->linearDamping) && Physics_IsAmount(fixture->angularDamping)))
        return false;
    // A further fixture on an existing body does not move it, so the placement checks below matter
    // only to a new body.
    if (BodyOf(instance) != nullptr) return true;
    // Reached without a body in this world. A wrapper that is present all the same, such as one
    // from another world, is refused rather than overwritten.
    if (!PHYSICS_CHECK(instance->physicsBody == nullptr)) return false;
    float angle = 0.0f;
    return PHYSICS_CHECK(Physics_IsMagnitude(instance->image_angle)) &&
           PHYSICS_CHECK(Physics_IsPoint(b2Vec2(xOffset * pixelToMetres, yOffset * pixelToMetres))) &&
           PHYSICS_CHECK(Physics_IsPoint(OriginOf(instance, xOffset, yOffset, &angle)));
}

// Where a new body of the instance goes: the instance's place less the
// offset turned by the body's angle, in world units.
b2Vec2 CPhysicsWorld::OriginOf(const CInstance* instance, float xOffset, float yOffset, float* angle) const
{
    *angle = instance->image_angle * kPhysicsImageAngleToRadians;
    // With x 100, an offset of 10, angle 0 and 0.1 metres a pixel, the body goes to (100 - 10) x
    // 0.1 = 9. UpdateInstancePositions undoes it: 9 / 0.1 + 10 = 100.
    const b2Vec2 offset = RotateOffset(xOffset, yOffset, *angle);
    return b2Vec2((instance->x - offset.x) * pixelToMetres, (instance->y - offset.y) * pixelToMetres);
}

// The library fixtures of one binding under one new record: one, or one
// two-sided edge per chain segment. Answers the instance's fixture id.
int32_t CPhysicsWorld::AddFixtures(CPhysicsObject* object, const CPhysicsFixture* fixture, int32_t slot)
{
    auto* record = new SPhysicsFixtureRecord{object, -1, 0, 0, fixture->group};
    if (record == nullptr) return -1;
    // Without a slot the record keeps category and mask 0.
    if (slot >= 0) {
        record->category = uint32_t(categories[slot].category);
        record->mask = uint32_t(categories[slot].mask);
    }
    b2FixtureDef definition;
    definition.friction = fixture->friction;
    definition.restitution = fixture->restitution;
    definition.density = fixture->density;
    definition.isSensor = fixture->sensor;
    // Every segment of a chain points at this one record, so changing its category or mask changes
    // the whole chain.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(record);
    if (fixture->shapeKind != kFixtureShapeChain) {
        definition.shape = fixture->shape;
        object->body->CreateFixture(&definition);
        return object->AddFixture(record);
    }
    const int32_t count = fixture->pointCount;
    // Four points make 4 segments when looped, the last running from point 3 back to point 0, and
    // 3 when open, where the modulo below never wraps.
    const int32_t segments = fixture->chainLoop ? count : count - 1;
    b2EdgeShape edge;
    definition.shape = &edge;
    for (int32_t i = 0; i < segments; ++i) {
        const SFixturePoint& p = fixture->points[i];
        const SFixturePoint& q = fixture->points[(i + 1) % count];
        edge.SetTwoSided(b2Vec2(p.x, p.y), b2Vec2(q.x, q.y));
        // The library clones the shape, so one edge can be refilled for every segment.
        object->body->CreateFixture(&definition);
    }
    return object->AddFixture(record);
}

int32_t CPhysicsWorld::AddBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset,
                               int32_t slot, int32_t type)
{
    b2BodyDef definition;
    definition.type = b2BodyType(type);
    // Also fills in definition.angle, which the saved previous angle below reads.
    definition.position = OriginOf(instance, xOffset, yOffset, &definition.angle);
    definition.linearDamping = fixture->linearDamping;
    definition.angularDamping = fixture->angularDamping;
    definition.allowSleep = true;
    definition.awake = fixture->awake;
    definition.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    auto* object = new CPhysicsObject();
    if (object == nullptr) return -1;
    object->body = world->CreateBody(&definition);
    object->world = this;
    object->xOffset = xOffset;
    object->yOffset = yOffset;
    // Gives HoldStrayBodies a place to return to before any frame has saved one.
    object->previousX = definition.position.x;
    object->previousY = definition.position.y;
    object->previousAngle = definition.angle;
    object->categorySlot = slot;
    // Has to precede RefreshFilters, which reaches a body's slot through its instance's wrapper.
    instance->physicsBody = object;
    const int32_t id = AddFixtures(object, fixture, slot);
    // Assigning the slot may have widened the masks of other slots, so fixtures already in the
    // world must take up the new values too.
    RefreshFilters();
    return id;
}

// Adds the fixture to the instance's body, making that body when it has none in this world.
// Answers the instance's fixture id, or -1 when refused. All the refusals come before a collision
// slot is assigned, so a refused binding does not use one up.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset)
{
    if (fixture == nullptr || instance == nullptr || !fixture->FinaliseShape(instance)) return -1;
    if (fixture->shapeKind == kFixtureShapeNone) {
        char message[1024];
        snprintf(message, sizeof message, "No fixture shape data present for %s\n",
                 Object_GetName(instance->object_index));
        Error_Show(message, true);
        return -1;
    }
    if (!BindingValid(fixture, instance, xOffset, yOffset)) return -1;
    b2Body* body = BodyOf(instance);
    // A new body, or one with no fixtures left, takes its type from this fixture: dynamic with a
    // density above 0, otherwise kinematic if asked, otherwise static. Later fixtures join under
    // the type already set, whatever their density.
    const bool typed = body == nullptr || body->GetFixtureList() == nullptr;
    const b2BodyType type =
        typed ? (fixture->density > 0.0f ? b2_dynamicBody : fixture->kinematic ? b2_kinematicBody : b2_staticBody)
              : body->GetType();
    // Chains become edges, which have no mass in the library, so they add nothing to the mass
    // check.
    const b2Shape* massive = fixture->shapeKind != kFixtureShapeChain ? fixture->shape : nullptr;
    if (type == b2_dynamicBody) {
        SPhysicsMassSum alone;
        if (massive != nullptr) alone.Add(*massive, fixture->density);
        // A new body is judged on this shape alone, an existing one on its whole mass with the
        // shape added.
        const bool accepted = body == nullptr ? alone.Acceptable()
                                              : instance->physicsBody->MassAcceptable(massive, fixture->density,
                                                                                      nullptr, 0.0f, nullptr);
        if (!PHYSICS_CHECK(accepted)) return -1;
    }
    const int32_t slot = AssignCollisionCategory(instance->object_index);
    if (body == nullptr) return AddBody(fixture, instance, xOffset, yOffset, slot, type);
    if (typed) body->SetType(type);
    return AddFixtures(instance->physicsBody, fixture, slot);
}

// Asks whether the instance's body would overlap the other if it stood at x, y with the given
// angle, in world units and radians. Neither body is moved; the shapes are tested pair by pair,
// with the other body at its present transform.
bool CPhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle)
{
    const b2Body* body = BodyOf(instance);
    const b2Body* otherBody = BodyOf(other);
    if (body == nullptr || otherBody == nullptr || body->GetFixtureList() == nullptr) return false;
    if (!PHYSICS_CHECK(Physics_IsPoint(b2Vec2(x, y)) && Physics_IsMagnitude(angle))) return false;
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        for (const b2Fixture* g = otherBody->GetFixtureList(); g != nullptr; g = g->GetNext())
            if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, placed, otherBody->GetTransform())) return true;
    return false;
}

// =========================================================== categories ===

int32_t CPhysicsWorld::FindCategory(int32_t objectIndex) const
{
    for (int32_t slot = 0; slot < kPhysicsCategorySlots; ++slot)
        if (categories[slot].objectIndex == objectIndex) return slot;
    return -1;
}

int32_t CPhysicsWorld::AssignCategory(int32_t objectIndex)
{
    const int32_t found = FindCategory(objectIndex);
    if (found >= 0) return found;
    // Searching for object -1 finds the first free slot.
    const int32_t slot = FindCategory(-1);
    if (slot >= 0) {
        // The mask starts empty and grows as pairs are matched in AssignCollisionCategory.
        categories[slot] = CollisionCategorySlot{objectIndex, SlotBits(slot), 0};
        return slot;
    }
    char message[1024];
    snprintf(message, sizeof message,
             "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
             "overheads where possible.",
             Object_GetName(objectIndex));
    Error_ShowRuntime(message, false);
    // The binding still goes ahead after this; its fixtures simply get category and mask 0.
    return -1;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    const int32_t partners = PairCountOf(objectIndex);
    // An object in no active pair takes no slot, which saves the limited slots for those that need
    // one.
    if (partners == 0) return -1;
    const int32_t slot = AssignCategory(CategoryOwner(objectIndex, partners));
    if (slot < 0) return -1;
    int32_t count = 0;
    const SObjectCollisionPair* pairs = Object_GetCollisionPairs(&count);
    for (int32_t n = 0; n < count; ++n) {
        const SObjectCollisionPair& pair = pairs[n];
        if (!pair.active || (pair.i != objectIndex && pair.j != objectIndex)) continue;
        const int32_t partner = pair.i == objectIndex ? pair.j : pair.i;
        for (CollisionCategorySlot& other : categories) {
            if (other.objectIndex != partner) continue;
            // Both sides are written because partners are bound in either order. Say objects 5 and
            // 7 are a pair: binding 5 into slot 0 finds no slot for 7 and leaves the mask 0;
            // binding 7 into slot 1 then sets slot 1's mask to 1 and slot 0's to 2.
            categories[slot].mask |= other.category;
            other.mask |= categories[slot].category;
        }
    }
    return slot;
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        const CInstance* instance = Physics_InstanceOf(body);
        const CPhysicsObject* object = instance != nullptr ? instance->physicsBody : nullptr;
        // Skips bodies without an instance, bodies their instance no longer points at, and bodies
        // without a slot, whose records keep what they have.
        if (object == nullptr || object->body != body || object->categorySlot < 0) continue;
        const CollisionCategorySlot& slot = categories[object->categorySlot];
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
            SPhysicsFixtureRecord* record = Physics_RecordOf(f);
            // Refilter makes the library look at the fixture's contacts again, so it is kept for
            // real changes. On a chain the shared record already matches after the first segment,
            // and the later ones are skipped here.
            if (record->category == uint32_t(slot.category) && record->mask == uint32_t(slot.mask)) continue;
            record->category = uint32_t(slot.category);
            record->mask = uint32_t(slot.mask);
            f->Refilter();
        }
    }
}

// ======================================================== update stages ===

void CPhysicsWorld::UpdatePaths()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // Read before the end-of-path event, which runs game code that may alter the list.
        CInstance* next = instance->listNext;
        if (instance->path_index >= 0) {
            if (instance->AdvancePath()) Event_Perform(instance, instance, EVENT_OTHER, kOtherEndOfPath);
            // Fetched after the event for the same reason: the event may have changed the
            // instance's body.
            CPhysicsObject* object = instance->physicsBody;
            // Static and kinematic bodies are carried along the path; a dynamic one is left to the
            // simulation, which sets its instance's place again after the step.
            if (object != nullptr && object->body != nullptr && object->body->GetType() != b2_dynamicBody)
                object->SetPosition(instance->x * pixelToMetres, instance->y * pixelToMetres);
        }
        instance = next;
    }
}

// Runs once a frame before the sub-steps, so the saved place is that of the frame's start.
// HoldStrayBodies relies on it.
void CPhysicsWorld::StorePreviousPositions()
{
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        const CInstance* instance = Physics_InstanceOf(body);
        CPhysicsObject* object = instance != nullptr ? instance->physicsBody : nullptr;
        if (object == nullptr || object->body != body) continue;
        object->previousX = body->GetPosition().x;
        object->previousY = body->GetPosition().y;
        object->previousAngle = body->GetAngle();
    }
}

void CPhysicsWorld::StepFrame(int32_t speed)
{
    const float step = 1.0f / float(updateSpeed);
    // Splits one frame into sub-steps of at most 1 / updateSpeed that add up to 1 / speed. At
    // update speed 60 and game speed 40, d starts at 1.5: one step of 1/60 s, then one of 0.5/60
    // s, together 1/40 s. At game speed 120 there is a single step of 0.5/60 s.
    for (float d = float(updateSpeed) / float(speed); d > 0.0f; d -= 1.0f) {
        const float dt = d > 1.0f ? step : d * step;
        world->Step(dt, iterations, iterations);
        // Before the particles, so that they meet bodies already put back in range.
        HoldStrayBodies();
        particles.Step(world, dt);
    }
}

namespace {

// True when the place, angle and both speeds all lie within the layer's limits.
bool InRange(const b2Body* body)
{
    const b2Vec2 v = body->GetLinearVelocity();
    return Physics_IsPoint(body->GetPosition()) && Physics_IsMagnitude(body->GetAngle()) &&
           Physics_IsMagnitude(v.x) && Physics_IsMagnitude(v.y) && Physics_IsMagnitude(body->GetAngularVelocity());
}

} // namespace

void CPhysicsWorld::HoldStrayBodies()
{
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (PHYSICS_CHECK(InRange(body))) continue;
        const CInstance* instance = Physics_InstanceOf(body);
        const CPhysicsObject* object = instance != nullptr ? instance->physicsBody : nullptr;
        const bool known = object != nullptr && object->body == body;
        // Goes back to where the frame began, not to the last sub-step; a body without a matching
        // instance goes to the world's origin.
        body->SetTransform(known ? b2Vec2(object->previousX, object->previousY) : b2Vec2(0.0f, 0.0f),
                           known ? object->previousAngle : 0.0f);
        // Without this the speed that carried the body out would carry it out again in the next
        // sub-step.
        body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        body->SetAngularVelocity(0.0f);
    }
}

void CPhysicsWorld::UpdateInstancePositions()
{
    const float inverse = 1.0f / pixelToMetres;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = Physics_InstanceOf(body);
        const CPhysicsObject* object = instance != nullptr ? instance->physicsBody : nullptr;
        if (object == nullptr || object->body != body) continue;
        const float angle = body->GetAngle();
        // Turned by the body's present angle, so the instance's origin circles the body's as it
        // rotates.
        const b2Vec2 offset = RotateOffset(object->xOffset, object->yOffset, angle);
        instance->x = body->GetPosition().x * inverse + offset.x;
        instance->y = body->GetPosition().y * inverse + offset.y;
        instance->SetImageAngle(angle * kPhysicsRadiansToImageAngle);
        // The instance was moved directly, so its bounding box is stale, and the collision tree is
        // told as well.
        instance->bboxDirty = true;
        Collision_MarkMoved(instance);
    }
}

// Does nothing without a world or with a speed of 0 or less, which StepFrame would divide by.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t speed, bool anyPath)
{
    if (world == nullptr || speed <= 0) return;
    const bool profiling = Profiler_IsActive();
    if (profiling) Profiler_Push(kProfilerPhysicsSection, kProfilerPhysicsSection);
    // Outside the pause test, so path followers keep moving, and their end-of-path events keep
    // coming, while the world is paused.
    if (anyPath) world->UpdatePaths();
    if (!world->paused) {
        world->StorePreviousPositions();
        world->StepFrame(speed);
        world->world->ClearForces();
        world->UpdateInstancePositions();
        // Comes last, when the instances already stand where the step left them.
        world->DispatchContacts();
    }
    if (profiling) Profiler_Pop();
}

void Physics_Reset()
{
    Physics_ResetFixtures();
    Physics_ResetJoints();
    Physics_ResetAsserts();
}
