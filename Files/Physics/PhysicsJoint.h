// Joints: the global table of joint records under ids from 1 for the
// whole run, the values game code reads and writes by value id, and the
// helpers behind the nine creation operations of CPhysicsWorld (defined
// in PhysicsJoint.cpp).
//
// Kinds are the library's joint types, except rope: the library has no
// rope joint any more, so a rope is a library distance joint whose length
// may shrink to the linear slop and grow to the rope's, with no spring.
// Distance, wheel and weld records keep the frequency and damping ratio
// game code gave; the library's stiffness and damping are worked out from
// them and the bodies' masses (b2LinearStiffness, b2AngularStiffness). A
// distance joint of frequency 0 is rigid; above 0 it is a spring free to
// stretch and shrink.
//
// A library joint must never outlive its record nor a record its joint:
// destroying a joint first destroys every gear joint built on it, and
// destroying a body first destroys its joints (CPhysicsWorld::DestroyBody).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class b2Joint;
struct b2JointDef;
class CPhysicsWorld;

constexpr int32_t kPhysicsJointRevolute = 1;
constexpr int32_t kPhysicsJointPrismatic = 2;
constexpr int32_t kPhysicsJointDistance = 3;
constexpr int32_t kPhysicsJointPulley = 4;
constexpr int32_t kPhysicsJointGear = 6;
constexpr int32_t kPhysicsJointWheel = 7;
constexpr int32_t kPhysicsJointWeld = 8;
constexpr int32_t kPhysicsJointFriction = 9;
constexpr int32_t kPhysicsJointRope = 10;

// Value ids; ids 19 to 24 have no built-in constant.
enum EPhysicsJointValue : int32_t {
    kJointAnchor1X = 0,
    kJointAnchor1Y = 1,
    kJointAnchor2X = 2,
    kJointAnchor2Y = 3,
    kJointReactionForceX = 4,
    kJointReactionForceY = 5,
    kJointReactionTorque = 6,
    kJointMotorSpeed = 7,
    kJointAngle = 8,
    kJointMotorTorque = 9,
    kJointMaxMotorTorque = 10,
    kJointTranslation = 11,
    kJointSpeed = 12,
    kJointMotorForce = 13,
    kJointMaxMotorForce = 14,
    kJointLength1 = 15,
    kJointLength2 = 16,
    kJointDampingRatio = 17,
    kJointFrequency = 18,
    kJointLowerAngle = 19,
    kJointUpperAngle = 20,
    kJointLimitEnabled = 21,
    kJointRopeLength = 22,
    kJointMaxTorque = 23,
    kJointMaxForce = 24,
    kJointValueCount = 25,
};

struct PhysicsJointRecord {
    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    int32_t kind;
    // Distance, wheel and weld joints: as game code gave them.
    float frequency;
    float dampingRatio;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Revolute, prismatic and wheel joints: wakes both bodies and switches
    // the motor; other kinds: nothing.
    void EnableMotor(bool on);
    // The value of the id; 0 for an id outside 0 to 24 or one the kind has
    // not.
    float GetValue(int32_t valueId) const;
    // Writes the value; nothing for an id or kind without a write, or a
    // value the checks refuse.
    void SetValue(int32_t valueId, float value);
    // Hands the kept frequency and damping ratio to the library joint.
    void ApplySpring();
};

// b2World::CreateJoint in the world's library world, a new record with the
// next id filed in the table; the library joint carries its record.
PhysicsJointRecord* Physics_AddJoint(CPhysicsWorld* world, const b2JointDef* definition, int32_t kind);
// When the id names a joint of that world: the gear joints built on it go
// first, then the record leaves the table, its library joint is destroyed
// and the record freed. False otherwise.
bool Physics_DestroyJoint(CPhysicsWorld* world, int32_t id);
PhysicsJointRecord* Physics_FindJoint(int32_t id);
// Destroys a joint of the world, the gear joints built on it first, each
// with its record when it has one.
void Physics_DestroyLibraryJoint(CPhysicsWorld* world, b2Joint* joint);
// The record that holds the library joint, or null.
PhysicsJointRecord* Physics_FindJointRecord(const b2Joint* joint);
// Empties the table and starts the ids at 1 again; the library joints are
// their worlds' to free.
void Physics_ResetJoints();
