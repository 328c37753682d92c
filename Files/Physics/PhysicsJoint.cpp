/*
 * Creates joints between the bodies of two instances, reads and changes their values by number,
 * and destroys them. Each creation method converts and checks its input, fills a library
 * definition and hands it to FinishJoint, which wakes the bodies, files a record and applies any
 * spring. Record and library joint point at each other: the record holds the joint, and the
 * joint's user data holds the record's id. Value access looks up a row by value id and joint kind,
 * and that row's functions do the work. Joints have to be destroyed through
 * Physics_DestroyLibraryJoint, so that their records and the gears built on them go too.
 */
#include "Physics/PhysicsJoint.h"

#include <box2d/box2d.h>

#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsChecks.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

// Records are deleted as their joints go; whatever is left at exit is
// deleted with the table. A library joint carries its record's id, so a
// joint whose record has gone is never mistaken for one that has it.
CChainedHash<PhysicsJointRecord> Physics_JointTable(kPhysicsJointBuckets);
// Raised before use, so ids start at 1 and the library's default user data of 0 matches no record.
int32_t LastJointId = 0;

constexpr int32_t kAnyJoint = 0;

// The cast is unchecked, so the record's kind must be settled first. The value functions rely on
// the kind column of kJointValues for this, and the record's own methods test the kind themselves.
template <typename J>
J* As(const PhysicsJointRecord& r)
{
    return static_cast<J*>(r.joint);
}

// Metres per pixel. Dividing a length by it gives pixels, so at a scale of 0.1 a length of 2
// metres reads as 20.
float Scale(const PhysicsJointRecord& r) { return r.world->pixelToMetres; }
float InverseStep(const PhysicsJointRecord& r) { return 1.0f / float(r.world->updateSpeed); }

// The library leaves sleeping bodies out of its step, so a changed motor would move nothing until
// something else woke them.
void WakeBodies(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// The record leaves the table and is freed; the library joint stays.
void DropRecord(const b2Joint* joint)
{
    // Must run while the library joint still exists, because the record is found through the
    // joint's user data. A joint without a record is passed over.
    PhysicsJointRecord* record = Physics_FindJointRecord(joint);
    if (record == nullptr) return;
    Physics_JointTable.DeleteFirstIfValue(record->id, record);
    delete record;
}

// The type is tested first, since only a gear joint may be cast to read the two joints it couples.
bool UsesGear(b2Joint* gear, const b2Joint* joint)
{
    if (gear->GetType() != e_gearJoint) return false;
    auto* g = static_cast<b2GearJoint*>(gear);
    return g->GetJoint1() == joint || g->GetJoint2() == joint;
}

// ------------------------------------------------------------ values ---

using TJointRead = float (*)(const PhysicsJointRecord& r);
using TJointWrite = void (*)(PhysicsJointRecord& r, float value);

// B picks the second body's anchor and X the x component, so Anchor<true, false> reads the second
// anchor's y. The library gives anchors in world space, and the division turns them into pixels.
template <bool B, bool X>
float Anchor(const PhysicsJointRecord& r)
{
    const b2Vec2 anchor = B ? r.joint->GetAnchorB() : r.joint->GetAnchorA();
    return (X ? anchor.x : anchor.y) / Scale(r);
}

template <bool X>
float ReactionForce(const PhysicsJointRecord& r)
{
    const b2Vec2 force = r.joint->GetReactionForce(InverseStep(r));
    return X ? force.x : force.y;
}

float ReactionTorque(const PhysicsJointRecord& r) { return r.joint->GetReactionTorque(InverseStep(r)); }

// The getter is a template argument, so each use becomes an ordinary function that fits the read
// column. The library's number is returned with no conversion.
template <typename J, float (J::*Get)() const>
float Plain(const PhysicsJointRecord& r)
{
    return (As<J>(r)->*Get)();
}

// As Plain, but for getters that return a length, which is turned into pixels.
template <typename J, float (J::*Get)() const>
float Length(const PhysicsJointRecord& r)
{
    return (As<J>(r)->*Get)() / Scale(r);
}

template <typename J, float (J::*Get)(float) const>
float PerStep(const PhysicsJointRecord& r)
{
    return (As<J>(r)->*Get)(InverseStep(r));
}

// The library keeps limits in radians; Limit makes the opposite conversion on writing.
template <float (b2RevoluteJoint::*Get)() const>
float LimitDegrees(const PhysicsJointRecord& r)
{
    return (As<b2RevoluteJoint>(r)->*Get)() * kPhysicsRadiansToDegrees;
}

// Switches travel as numbers here: 1 or 0 when read, and on for anything above 0.5 when written
// through EnableLimit.
float LimitEnabled(const PhysicsJointRecord& r) { return As<b2RevoluteJoint>(r)->IsLimitEnabled() ? 1.0f : 0.0f; }
// This and the frequency come from the record, because the library joint holds only the stiffness
// and damping worked out from them.
float DampingRatio(const PhysicsJointRecord& r) { return r.dampingRatio; }
float Frequency(const PhysicsJointRecord& r) { return r.frequency; }

template <typename J>
void MotorSpeed(PhysicsJointRecord& r, float value)
{
    if (!PHYSICS_CHECK(Physics_IsMagnitude(value))) return;
    WakeBodies(r.joint);
    As<J>(r)->SetMotorSpeed(value);
}

// The library wakes both bodies on this write; a body asleep before stays
// asleep, as game code expects of a torque limit. Putting a sleeping body
// back to sleep changes nothing else: it had no velocity and no force.
template <typename J>
void MaxMotorTorque(PhysicsJointRecord& r, float value)
{
    if (!PHYSICS_CHECK(Physics_IsMagnitude(value))) return;
    b2Body* a = r.joint->GetBodyA();
    b2Body* b = r.joint->GetBodyB();
    // Both states must be read before the write, which may wake the bodies.
    const bool awakeA = a->IsAwake(), awakeB = b->IsAwake();
    As<J>(r)->SetMaxMotorTorque(value);
    if (!awakeA) a->SetAwake(false);
    if (!awakeB) b->SetAwake(false);
}

void MaxMotorForce(PhysicsJointRecord& r, float value)
{
    if (PHYSICS_CHECK(Physics_IsMagnitude(value))) As<b2PrismaticJoint>(r)->SetMaxMotorForce(value);
}

void DistanceLength(PhysicsJointRecord& r, float value)
{
    if (!PHYSICS_CHECK(Physics_IsCoordinate(value))) return;
    As<b2DistanceJoint>(r)->SetLength(value);
    // Has to follow SetLength: a rigid joint's shortest and longest lengths are copied from the
    // new length there.
    r.ApplySpring();
}

void RopeLength(PhysicsJointRecord& r, float value)
{
    if (PHYSICS_CHECK(Physics_IsCoordinate(value))) As<b2DistanceJoint>(r)->SetMaxLength(value);
}

// Field picks the damping ratio or the frequency. Stiffness and damping depend on both, so the new
// value is stored first and the spring is then worked out again from the record.
template <float PhysicsJointRecord::*Field>
void Spring(PhysicsJointRecord& r, float value)
{
    if (!PHYSICS_CHECK(Physics_IsAmount(value))) return;
    r.*Field = value;
    r.ApplySpring();
}

// The library sets both limits at once, so the one not being changed is read back from the joint.
// A write that would cross them is refused: with limits of -45 and 45, a lower limit of 60 fails
// until the upper one has been raised to 60 or more.
template <bool Upper>
void Limit(PhysicsJointRecord& r, float degrees)
{
    auto* joint = As<b2RevoluteJoint>(r);
    const float angle = degrees * kPhysicsDegreesToRadians;
    const float lower = Upper ? joint->GetLowerLimit() : angle;
    const float upper = Upper ? angle : joint->GetUpperLimit();
    if (PHYSICS_CHECK(Physics_IsMagnitude(degrees) && lower <= upper)) joint->SetLimits(lower, upper);
}

void EnableLimit(PhysicsJointRecord& r, float value) { As<b2RevoluteJoint>(r)->EnableLimit(value > 0.5f); }

// Set is the library's setter, so one function serves both the force and the torque row.
template <void (b2FrictionJoint::*Set)(float)>
void FrictionMaximum(PhysicsJointRecord& r, float value)
{
    if (PHYSICS_CHECK(Physics_IsAmount(value))) (As<b2FrictionJoint>(r)->*Set)(value);
}

// One readable value for one kind of joint. A null write marks the value as read-only.
struct SJointValueRow {
    int32_t id;
    int32_t kind;  // kAnyJoint: every kind
    TJointRead read;
    TJointWrite write;
};

// A value that several kinds share has a row for each, because the getter belongs to the library's
// class. A rope is a b2DistanceJoint in the library but has its own kind here, so it answers to
// kJointRopeLength and not to kJointLength1.
const SJointValueRow kJointValues[] = {
    {kJointAnchor1X, kAnyJoint, Anchor<false, true>, nullptr},
    {kJointAnchor1Y, kAnyJoint, Anchor<false, false>, nullptr},
    {kJointAnchor2X, kAnyJoint, Anchor<true, true>, nullptr},
    {kJointAnchor2Y, kAnyJoint, Anchor<true, false>, nullptr},
    {kJointReactionForceX, kAnyJoint, ReactionForce<true>, nullptr},
    {kJointReactionForceY, kAnyJoint, ReactionForce<false>, nullptr},
    {kJointReactionTorque, kAnyJoint, ReactionTorque, nullptr},
    {kJointMotorSpeed, kPhysicsJointRevolute, Plain<b2RevoluteJoint, &b2RevoluteJoint::GetMotorSpeed>,
     MotorSpeed<b2RevoluteJoint>},
    {kJointMotorSpeed, kPhysicsJointPrismatic, Plain<b2PrismaticJoint, &b2PrismaticJoint::GetMotorSpeed>,
     MotorSpeed<b2PrismaticJoint>},
    {kJointMotorSpeed, kPhysicsJointWheel, Plain<b2WheelJoint, &b2WheelJoint::GetMotorSpeed>,
     MotorSpeed<b2WheelJoint>},
    {kJointAngle, kPhysicsJointRevolute, Plain<b2RevoluteJoint, &b2RevoluteJoint::GetJointAngle>, nullptr},
    {kJointAngle, kPhysicsJointWeld, Plain<b2WeldJoint, &b2WeldJoint::GetReferenceAngle>, nullptr},
    {kJointMotorTorque, kPhysicsJointRevolute, PerStep<b2RevoluteJoint, &b2RevoluteJoint::GetMotorTorque>, nullptr},
    {kJointMotorTorque, kPhysicsJointWheel, PerStep<b2WheelJoint, &b2WheelJoint::GetMotorTorque>, nullptr},
    {kJointMaxMotorTorque, kPhysicsJointRevolute, Plain<b2RevoluteJoint, &b2RevoluteJoint::GetMaxMotorTorque>,
     MaxMotorTorque<b2RevoluteJoint>},
    {kJointMaxMotorTorque, kPhysicsJointWheel, Plain<b2WheelJoint, &b2WheelJoint::GetMaxMotorTorque>,
     MaxMotorTorque<b2WheelJoint>},
    {kJointTranslation, kPhysicsJointPrismatic, Length<b2PrismaticJoint, &b2PrismaticJoint::GetJointTranslation>,
     nullptr},
    {kJointTranslation, kPhysicsJointWheel, Length<b2WheelJoint, &b2WheelJoint::GetJointTranslation>, nullptr},
    {kJointSpeed, kPhysicsJointPrismatic, Plain<b2PrismaticJoint, &b2PrismaticJoint::GetJointSpeed>, nullptr},
    {kJointSpeed, kPhysicsJointWheel, Plain<b2WheelJoint, &b2WheelJoint::GetJointLinearSpeed>, nullptr},
    {kJointMotorForce, kPhysicsJointPrismatic, PerStep<b2PrismaticJoint, &b2PrismaticJoint::GetMotorForce>, nullptr},
    {kJointMaxMotorForce, kPhysicsJointPrismatic, Plain<b2PrismaticJoint, &b2PrismaticJoint::GetMaxMotorForce>,
     MaxMotorForce},
    {kJointLength1, kPhysicsJointDistance, Length<b2DistanceJoint, &b2DistanceJoint::GetLength>, DistanceLength},
    {kJointLength1, kPhysicsJointPulley, Length<b2PulleyJoint, &b2PulleyJoint::GetLengthA>, nullptr},
    {kJointLength2, kPhysicsJointPulley, Length<b2PulleyJoint, &b2PulleyJoint::GetLengthB>, nullptr},
    {kJointDampingRatio, kPhysicsJointDistance, DampingRatio, Spring<&PhysicsJointRecord::dampingRatio>},
    {kJointDampingRatio, kPhysicsJointWheel, DampingRatio, Spring<&PhysicsJointRecord::dampingRatio>},
    {kJointDampingRatio, kPhysicsJointWeld, DampingRatio, Spring<&PhysicsJointRecord::dampingRatio>},
    {kJointFrequency, kPhysicsJointDistance, Frequency, Spring<&PhysicsJointRecord::frequency>},
    {kJointFrequency, kPhysicsJointWheel, Frequency, Spring<&PhysicsJointRecord::frequency>},
    {kJointFrequency, kPhysicsJointWeld, Frequency, Spring<&PhysicsJointRecord::frequency>},
    {kJointLowerAngle, kPhysicsJointRevolute, LimitDegrees<&b2RevoluteJoint::GetLowerLimit>, Limit<false>},
    {kJointUpperAngle, kPhysicsJointRevolute, LimitDegrees<&b2RevoluteJoint::GetUpperLimit>, Limit<true>},
    {kJointLimitEnabled, kPhysicsJointRevolute, LimitEnabled, EnableLimit},
    {kJointRopeLength, kPhysicsJointRope, Length<b2DistanceJoint, &b2DistanceJoint::GetMaxLength>, RopeLength},
    {kJointMaxTorque, kPhysicsJointFriction, Plain<b2FrictionJoint, &b2FrictionJoint::GetMaxTorque>,
     FrictionMaximum<&b2FrictionJoint::SetMaxTorque>},
    {kJointMaxForce, kPhysicsJointFriction, Plain<b2FrictionJoint, &b2FrictionJoint::GetMaxForce>,
     FrictionMaximum<&b2FrictionJoint::SetMaxForce>},
};

// The first match wins. Null means that this kind of joint has no such value.
const SJointValueRow* FindValueRow(int32_t id, int32_t kind)
{
    for (const SJointValueRow& row : kJointValues)
        if (row.id == id && (row.kind == kAnyJoint || row.kind == kind)) return &row;
    return nullptr;
}

} // namespace

// ============================================================== records ===

void* PhysicsJointRecord::operator new(size_t bytes) noexcept
{
    // Being noexcept, it can make the new expression give null, which is what Physics_AddJoint
    // tests for.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void PhysicsJointRecord::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

void PhysicsJointRecord::EnableMotor(bool on)
{
    // Kinds without a motor return before the wake, so the call leaves their bodies asleep.
    if (kind != kPhysicsJointRevolute && kind != kPhysicsJointPrismatic && kind != kPhysicsJointWheel) return;
    WakeBodies(joint);
    if (kind == kPhysicsJointRevolute) As<b2RevoluteJoint>(*this)->EnableMotor(on);
    if (kind == kPhysicsJointPrismatic) As<b2PrismaticJoint>(*this)->EnableMotor(on);
    if (kind == kPhysicsJointWheel) As<b2WheelJoint>(*this)->EnableMotor(on);
}

float PhysicsJointRecord::GetValue(int32_t valueId) const
{
    const SJointValueRow* row = FindValueRow(valueId, kind);
    // A value that the kind lacks reads as 0, which a caller cannot tell from a real 0.
    return row != nullptr ? row->read(*this) : 0.0f;
}

void PhysicsJointRecord::SetValue(int32_t valueId, float value)
{
    const SJointValueRow* row = FindValueRow(valueId, kind);
    // Writes to unknown or read-only values are ignored without an error.
    if (row != nullptr && row->write != nullptr) row->write(*this, value);
}

// A distance joint of frequency 0 is rigid at its length; above 0 it is a
// spring free between the linear slop and kPhysicsSpringMaxLength.
void PhysicsJointRecord::ApplySpring()
{
    // These zeros are what wheel and distance joints get at frequency 0.
    float stiffness = 0.0f, damping = 0.0f;
    b2Body* a = joint->GetBodyA();
    b2Body* b = joint->GetBodyB();
    if (kind == kPhysicsJointWeld) {
        // Needs no test of the frequency: 0 gives zero stiffness and damping, which the library
        // treats as a rigid weld. Either way the result uses the bodies' rotational inertia as it
        // is now, so a later change to that has no effect until this runs again.
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        As<b2WeldJoint>(*this)->SetStiffness(stiffness);
        As<b2WeldJoint>(*this)->SetDamping(damping);
        return;
    }
    // The masses of both bodies enter the result, which is why a definition cannot simply carry
    // the frequency and the record has to keep it.
    if (frequency > 0.0f) b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
    if (kind == kPhysicsJointWheel) {
        As<b2WheelJoint>(*this)->SetStiffness(stiffness);
        As<b2WheelJoint>(*this)->SetDamping(damping);
        return;
    }
    // The remaining kinds have no spring.
    if (kind != kPhysicsJointDistance) return;
    auto* distance = As<b2DistanceJoint>(*this);
    distance->SetStiffness(stiffness);
    distance->SetDamping(damping);
    // The order matters, because the library does not let the longest length fall below the
    // shortest. Going from a rigid 5 to a rigid 2, the shortest drops to the slop first, then the
    // longest can become 2, and only then does the shortest rise to 2. With the shortest still at
    // 5, the longest would have stayed at 5.
    distance->SetMinLength(b2_linearSlop);
    distance->SetMaxLength(frequency > 0.0f ? kPhysicsSpringMaxLength : distance->GetLength());
    if (frequency == 0.0f) distance->SetMinLength(distance->GetLength());
}

// ================================================================ table ===

PhysicsJointRecord* Physics_AddJoint(CPhysicsWorld* world, const b2JointDef* definition, int32_t kind)
{
    // The joint is still null and both spring values are 0 at this point; FinishJoint fills in the
    // spring values afterwards.
    auto* record = new PhysicsJointRecord{world, nullptr, ++LastJointId, kind, 0.0f, 0.0f};
    if (record == nullptr) return nullptr;
    // Call this outside the library's step: a world that is locked while stepping creates no
    // joints.
    record->joint = world->world->CreateJoint(definition);
    // The id and not the record's address goes into the joint, so a lookup after the record has
    // gone finds nothing and follows no dead pointer.
    record->joint->GetUserData().pointer = uintptr_t(record->id);
    Physics_JointTable.Insert(record->id, record);
    return record;
}

PhysicsJointRecord* Physics_FindJoint(int32_t id)
{
    return Physics_JointTable.Find(id);
}

PhysicsJointRecord* Physics_FindJointRecord(const b2Joint* joint)
{
    if (joint == nullptr) return nullptr;
    // The cast is needed only because the library's user data getter is not const; nothing is
    // changed.
    const auto id = int32_t(const_cast<b2Joint*>(joint)->GetUserData().pointer);
    PhysicsJointRecord* record = Physics_JointTable.Find(id);
    // The id alone is not enough. After Physics_ResetJoints the ids start again, so an old joint
    // that carries id 1 could find a new record 1; comparing the joint pointers rejects it.
    return record != nullptr && record->joint == joint ? record : nullptr;
}

void Physics_DestroyLibraryJoint(CPhysicsWorld* world, b2Joint* joint)
{
    // Gears that use this joint go first, because a gear keeps pointers to its two joints and the
    // library requires it to be destroyed before them.
    for (b2Joint* other = world->world->GetJointList(); other != nullptr;) {
        // Read before the destruction below, which frees the joint it is read from.
        b2Joint* next = other->GetNext();
        if (UsesGear(other, joint)) {
            DropRecord(other);
            world->world->DestroyJoint(other);
        }
        other = next;
    }
    // The record goes first, since finding it reads the joint that the next line frees.
    DropRecord(joint);
    world->world->DestroyJoint(joint);
}

bool Physics_DestroyJoint(CPhysicsWorld* world, int32_t id)
{
    const PhysicsJointRecord* record = Physics_JointTable.Find(id);
    // An id from another world is refused, so one world cannot destroy a joint that belongs to
    // another.
    if (record == nullptr || record->world != world) return false;
    Physics_DestroyLibraryJoint(world, record->joint);
    return true;
}

void Physics_ResetJoints()
{
    // Deletes the records only. Library joints that still exist keep their old ids, and
    // Physics_FindJointRecord no longer finds a record for them.
    Physics_JointTable.DeleteAll();
    LastJointId = 0;
}

// ============================================================ creation ===

bool CPhysicsWorld::DestroyJoint(int32_t id)
{
    return Physics_DestroyJoint(this, id);
}

// Fails unless both instances have a body and the bodies differ, as the library does not allow a
// joint from a body to itself. Callers put this first in their condition, so the bodies are used
// only after it has passed.
bool CPhysicsWorld::JointBodies(const SPhysicsJointPair& pair, b2Body** a, b2Body** b) const
{
    *a = BodyOf(pair.a);
    *b = BodyOf(pair.b);
    return PHYSICS_CHECK(*a != nullptr && *b != nullptr) && PHYSICS_CHECK(*a != *b);
}

int32_t CPhysicsWorld::FinishJoint(b2JointDef* definition, int32_t kind, float frequency, float dampingRatio)
{
    // Both bodies are woken so that the new joint acts from the next step, even between bodies
    // that were at rest.
    definition->bodyA->SetAwake(true);
    definition->bodyB->SetAwake(true);
    PhysicsJointRecord* record = Physics_AddJoint(this, definition, kind);
    if (record == nullptr) return -1;
    // Stored before ApplySpring, which reads them from the record and not from its arguments.
    record->frequency = frequency;
    record->dampingRatio = dampingRatio;
    if (kind == kPhysicsJointDistance || kind == kPhysicsJointWheel || kind == kPhysicsJointWeld)
        record->ApplySpring();
    return record->id;
}

int32_t CPhysicsWorld::CreateDistanceJoint(const SPhysicsJointPair& pair, float ax, float ay, float bx, float by)
{
    b2Body *a, *b;
    // Game coordinates are pixels. At a scale of 0.1 the point (100, 50) becomes (10, 5) metres,
    // and the checks below look at the converted values.
    const b2Vec2 anchorA(ax * pixelToMetres, ay * pixelToMetres), anchorB(bx * pixelToMetres, by * pixelToMetres);
    if (!JointBodies(pair, &a, &b) || !PHYSICS_CHECK(Physics_IsPoint(anchorA) && Physics_IsPoint(anchorB)))
        return -1;
    b2DistanceJointDef definition;
    // Takes the joint's length from the present distance between the two anchors: anchors 100
    // pixels apart at a scale of 0.1 give a length of 10 metres.
    definition.Initialize(a, b, anchorA, anchorB);
    definition.collideConnected = pair.collide;
    return FinishJoint(&definition, kPhysicsJointDistance);
}

int32_t CPhysicsWorld::CreateRopeJoint(const SPhysicsJointPair& pair, float ax, float ay, float bx, float by,
                                       float maxLength)
{
    b2Body *a, *b;
    const b2Vec2 anchorA(ax * pixelToMetres, ay * pixelToMetres), anchorB(bx * pixelToMetres, by * pixelToMetres);
    const float length = maxLength * pixelToMetres;
    if (!JointBodies(pair, &a, &b) || !PHYSICS_CHECK(Physics_IsPoint(anchorA) && Physics_IsPoint(anchorB)) ||
        !PHYSICS_CHECK(length >= 0.0f && Physics_IsCoordinate(length)))
        return -1;
    b2DistanceJointDef definition;
    // Filled in by hand, because Initialize would take the length from where the anchors are now.
    // Bodies 30 pixels apart with a maximum of 100 must get 100 as their limit, not 30.
    definition.bodyA = a;
    definition.bodyB = b;
    definition.localAnchorA = a->GetLocalPoint(anchorA);
    definition.localAnchorB = b->GetLocalPoint(anchorB);
    definition.length = length;
    // With no stiffness and a range from the slop to the maximum, the joint does nothing while
    // slack and acts only when the anchors reach the maximum distance.
    definition.minLength = b2_linearSlop;
    definition.maxLength = length;
    definition.stiffness = 0.0f;
    definition.damping = 0.0f;
    definition.collideConnected = pair.collide;
    return FinishJoint(&definition, kPhysicsJointRope);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(const SPhysicsJointPair& pair, float x, float y, bool enableLimit,
                                           float lower, float upper, bool enableMotor, float maxMotorTorque,
                                           float motorSpeed)
{
    b2Body *a, *b;
    const b2Vec2 anchor(x * pixelToMetres, y * pixelToMetres);
    // Degrees to radians, so limits of -90 and 45 become about -1.57 and 0.79.
    const float lowerAngle = lower * kPhysicsDegreesToRadians, upperAngle = upper * kPhysicsDegreesToRadians;
    if (!JointBodies(pair, &a, &b) || !PHYSICS_CHECK(Physics_IsPoint(anchor)) ||
        !PHYSICS_CHECK(Physics_IsMagnitude(lower) && Physics_IsMagnitude(upper) && lowerAngle <= upperAngle) ||
        !PHYSICS_CHECK(Physics_IsMagnitude(maxMotorTorque) && Physics_IsMagnitude(motorSpeed)))
        return -1;
    b2RevoluteJointDef definition;
    // Also records the present angle between the bodies as the joint's zero, so the limits count
    // from the pose at creation and not from the bodies' own angles.
    definition.Initialize(a, b, anchor);
    definition.lowerAngle = lowerAngle;
    definition.upperAngle = upperAngle;
    definition.enableLimit = enableLimit;
    definition.enableMotor = enableMotor;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    definition.collideConnected = pair.collide;
    return FinishJoint(&definition, kPhysicsJointRevolute);
}

namespace {

// Refuses an axis too short to give a direction, such as (0, 0).
bool AxisValid(const b2Vec2& axis)
{
    return Physics_IsMagnitude(axis.x) && Physics_IsMagnitude(axis.y) && axis.Length() > 2.0f * b2_epsilon;
}

} // namespace

int32_t CPhysicsWorld::CreatePrismaticJoint(const SPhysicsJointPair& pair, float x, float y, float axisX,
                                            float axisY, bool enableLimit, float lower, float upper,
                                            bool enableMotor, float maxMotorForce, float motorSpeed)
{
    b2Body *a, *b;
    // The anchor is a place and is scaled; the axis is only a direction and is not.
    const b2Vec2 anchor(x * pixelToMetres, y * pixelToMetres), axis(axisX, axisY);
    // Limits along the axis are distances, so they are scaled like positions. They count from the
    // pose in which the joint is made, where the translation is 0.
    const float lowerTranslation = lower * pixelToMetres, upperTranslation = upper * pixelToMetres;
    if (!JointBodies(pair, &a, &b) || !PHYSICS_CHECK(Physics_IsPoint(anchor) && AxisValid(axis)) ||
        !PHYSICS_CHECK(Physics_IsCoordinate(lowerTranslation) && Physics_IsCoordinate(upperTranslation) &&
                       lowerTranslation <= upperTranslation) ||
        !PHYSICS_CHECK(Physics_IsMagnitude(maxMotorForce) && Physics_IsMagnitude(motorSpeed)))
        return -1;
    b2PrismaticJointDef definition;
    definition.Initialize(a, b, anchor, axis);
    definition.lowerTranslation = lowerTranslation;
    definition.upperTranslation = upperTranslation;
    definition.enableLimit = enableLimit;
    definition.enableMotor = enableMotor;
    definition.maxMotorForce = maxMotorForce;
    definition.motorSpeed = motorSpeed;
    definition.collideConnected = pair.collide;
    return FinishJoint(&definition, kPhysicsJointPrismatic);
}

int32_t CPhysicsWorld::CreatePulleyJoint(const SPhysicsJointPair& pair, float groundAX, float groundAY,
                                         float groundBX, float groundBY, float localAX, float localAY, float localBX,
                                         float localBY, float ratio)
{
    b2Body *a, *b;
    const b2Vec2 groundA(groundAX * pixelToMetres, groundAY * pixelToMetres);
    const b2Vec2 groundB(groundBX * pixelToMetres, groundBY * pixelToMetres);
    const b2Vec2 localA(localAX, localAY), localB(localBX, localBY);
    // The ratio must be above zero because the library divides by it.
    if (!JointBodies(pair, &a, &b) ||
        !PHYSICS_CHECK(Physics_IsPoint(groundA) && Physics_IsPoint(groundB) && Physics_IsPoint(localA) &&
                       Physics_IsPoint(localB)) ||
        !PHYSICS_CHECK(ratio > b2_epsilon && Physics_IsMagnitude(ratio)))
        return -1;
    b2PulleyJointDef definition;
    // Initialize expects anchors in world space, so the points given in each body's own frame are
    // placed through the body first. The two rope lengths are measured from the present positions.
    // The library then keeps length A plus ratio times length B constant: at a ratio of 2, side B
    // growing by 1 shortens side A by 2.
    definition.Initialize(a, b, groundA, groundB, a->GetWorldPoint(localA), b->GetWorldPoint(localB), ratio);
    definition.collideConnected = pair.collide;
    return FinishJoint(&definition, kPhysicsJointPulley);
}

int32_t CPhysicsWorld::CreateWheelJoint(const SPhysicsJointPair& pair, float x, float y, float axisX, float axisY,
                                        bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                                        float dampingRatio)
{
    b2Body *a, *b;
    const b2Vec2 anchor(x * pixelToMetres, y * pixelToMetres), axis(axisX, axisY);
    if (!JointBodies(pair, &a, &b) || !PHYSICS_CHECK(Physics_IsPoint(anchor) && AxisValid(axis)) ||
        !PHYSICS_CHECK(Physics_IsMagnitude(maxMotorTorque) && Physics_IsMagnitude(motorSpeed)) ||
        !PHYSICS_CHECK(Physics_IsAmount(frequency) && Physics_IsAmount(dampingRatio)))
        return -1;
    b2WheelJointDef definition;
    // The axis is fixed in the first body, so the order of the pair matters: the second body is
    // the one that slides along it and spins.
    definition.Initialize(a, b, anchor, axis);
    definition.enableMotor = enableMotor;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    definition.collideConnected = pair.collide;
    // Frequency and damping ratio are not put in the definition; they go by way of the record to
    // ApplySpring, which needs both bodies to turn them into stiffness.
    return FinishJoint(&definition, kPhysicsJointWheel, frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateWeldJoint(const SPhysicsJointPair& pair, float x, float y, float referenceAngle,
                                       float frequency, float dampingRatio)
{
    b2Body *a, *b;
    const b2Vec2 anchor(x * pixelToMetres, y * pixelToMetres);
    if (!JointBodies(pair, &a, &b) || !PHYSICS_CHECK(Physics_IsPoint(anchor) && Physics_IsMagnitude(referenceAngle)) ||
        !PHYSICS_CHECK(Physics_IsAmount(frequency) && Physics_IsAmount(dampingRatio)))
        return -1;
    b2WeldJointDef definition;
    definition.Initialize(a, b, anchor);
    // Must follow Initialize, which sets this field to the present angle between the bodies. With
    // bodies at 0 and 30 degrees and an argument of 0, the weld works to bring them to equal
    // angles and does not hold the 30 degrees.
    definition.referenceAngle = referenceAngle * kPhysicsDegreesToRadians;
    definition.collideConnected = pair.collide;
    return FinishJoint(&definition, kPhysicsJointWeld, frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateFrictionJoint(const SPhysicsJointPair& pair, float x, float y, float maxForce,
                                           float maxTorque)
{
    b2Body *a, *b;
    const b2Vec2 anchor(x * pixelToMetres, y * pixelToMetres);
    if (!JointBodies(pair, &a, &b) || !PHYSICS_CHECK(Physics_IsPoint(anchor)) ||
        !PHYSICS_CHECK(Physics_IsAmount(maxForce) && Physics_IsAmount(maxTorque)))
        return -1;
    b2FrictionJointDef definition;
    definition.Initialize(a, b, anchor);
    // These are the most the joint may apply against sliding and turning; SetValue can change them
    // later through kJointMaxForce and kJointMaxTorque.
    definition.maxForce = maxForce;
    definition.maxTorque = maxTorque;
    definition.collideConnected = pair.collide;
    return FinishJoint(&definition, kPhysicsJointFriction);
}

int32_t CPhysicsWorld::CreateGearJoint(CInstance* instanceA, CInstance* instanceB, PhysicsJointRecord* joint1,
                                       PhysicsJointRecord* joint2, float ratio)
{
    // The library can gear only revolute and prismatic joints. The test also refuses a missing
    // record or one from another world, and it comes first because the checks below follow the
    // records' joint pointers.
    auto geared = [this](const PhysicsJointRecord* r) {
        return r != nullptr && r->world == this && (r->kind == kPhysicsJointRevolute || r->kind == kPhysicsJointPrismatic);
    };
    if (!geared(joint1) || !geared(joint2)) return -1;
    b2Body *a, *b;
    if (!JointBodies(SPhysicsJointPair{instanceA, instanceB, false}, &a, &b) ||
        !PHYSICS_CHECK(Physics_IsMagnitude(ratio)))
        return -1;
    // The library turns the second body of each geared joint and needs it
    // dynamic.
    if (!PHYSICS_CHECK(joint1->joint->GetBodyB()->GetType() == b2_dynamicBody &&
                       joint2->joint->GetBodyB()->GetType() == b2_dynamicBody))
        return -1;
    b2GearJointDef definition;
    definition.bodyA = a;
    definition.bodyB = b;
    // The gear keeps these two pointers for as long as it lives, which is why
    // Physics_DestroyLibraryJoint looks for gears before it destroys any joint.
    definition.joint1 = joint1->joint;
    definition.joint2 = joint2->joint;
    // The library holds the first joint's position plus ratio times the second's constant, so at a
    // ratio of 2 a turn of 10 degrees in the second joint turns the first by -20.
    definition.ratio = ratio;
    definition.collideConnected = false;
    return FinishJoint(&definition, kPhysicsJointGear);
}
