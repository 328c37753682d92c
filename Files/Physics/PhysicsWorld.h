// The physics world of a room: a library world (b2World) with the settings
// that tie it to the room's pixels and frame rate, the contacts recorded
// during a step, and the collision categories that decide which objects'
// bodies may touch.
//
// Game space is pixels, y down, image angles in degrees counter-clockwise
// on screen; the library sees metres (pixels x pixelToMetres) with y also
// down, and radians (Physics/PhysicsLimits.h has the factors). Each body
// of an instance carries the instance as its user data and the instance
// holds its CPhysicsObject; the world keeps no instance list of its own.
//
// A room that loads physics settings makes its world, instantiating the
// room copies it, and the room's end destroys it (Room/Room.cpp). A
// world's end takes every body's physics object with it, whatever room is
// current, and every joint record: nothing outlives the library world it
// points into.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Physics/PhysicsContacts.h"
#include "Physics/PhysicsFixture.h"
#include "Physics/PhysicsJoint.h"
#include "Physics/PhysicsLimits.h"
#include "Physics/PhysicsObject.h"
#include "Physics/PhysicsParticles.h"

class CInstance;
class CPhysicsDebugRender;
class IBuffer;
struct ZQTPageEntry;

// Slot i, once taken, has category bits 1 << i (a 32-bit signed shift,
// widened, so slot 31 holds the sign-extended value); only the low 32 bits
// reach the filter.
struct CollisionCategorySlot {
    int32_t objectIndex;  // -1: free
    uint64_t category;
    uint64_t mask;
};

// The shape of the particle group being described: none, a circle, or a
// polygon of up to 8 points (a box is its 4 corners), world units.
constexpr int32_t kPhysicsParticleShapeNone = 0;
constexpr int32_t kPhysicsParticleShapeCircle = 1;
constexpr int32_t kPhysicsParticleShapePolygon = 2;

struct SPhysicsPendingParticleShape {
    int32_t kind = kPhysicsParticleShapeNone;
    float radius = 0.0f;
    int32_t pointCount = 0;
    b2Vec2 points[kPhysicsPolygonPoints];
};

// The bodies and common settings of a joint.
struct SPhysicsJointPair {
    CInstance* a;
    CInstance* b;
    bool collide;
};

class CPhysicsWorld {
public:
    // A library world with gravity (0, 10) and the shared set-up: empty
    // contact stack, every category slot free, not paused, 10 iterations.
    CPhysicsWorld(int32_t updateSpeed, float scale);
    // Room instantiation: the source's update speed, iterations and scale
    // and its library world's current gravity; nothing else.
    CPhysicsWorld(const CPhysicsWorld& source);
    // Every joint record of this world leaves the table, every body's
    // physics object is deleted and its instance's link cleared, then the
    // library world goes.
    ~CPhysicsWorld();
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Whether a world may be made with these settings: 0 to
    // kPhysicsMaxUpdateSpeed steps a second, a scale within the checked
    // range. A refusal is a failed check.
    static bool SettingsValid(int32_t updateSpeed, float scale);

    // The library world's gravity, unscaled; a non-zero gravity wakes every
    // sleeping dynamic body.
    void SetGravity(float x, float y);

    // ---------------------------------------------------------- bodies
    // Binds the definition to the instance: the first binding makes the
    // body, later ones add fixtures. Offsets in pixels. The fixture id, or
    // -1 after the fatal "No fixture shape data present for %s\n" (the
    // object's name) for a definition without a shape, after
    // FinaliseShape's refusal, or for values the checks refuse.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset);
    // Forgets the body's fixtures in the recorded contacts, destroys its
    // joints through the joint table (gear joints on them first) and the
    // body itself, in the object's own world. The object stays, bodiless.
    void DestroyBody(CPhysicsObject* object);
    // Whether any fixture of the instance's body, placed at (x, y) (world
    // units) with the angle in radians, overlaps any fixture of the other
    // instance's body where it is. False when either has no body or the
    // instance's body has no fixtures.
    bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);

    // ------------------------------------------------------ categories
    // The slot of the object's collision category, taken on first need,
    // with the mutual mask bits of its partners' slots; -1 for an object
    // without collision partners, or, after "Unable to assign a collision
    // category for object %s..." as a non-fatal runtime error, when all 32
    // slots are taken.
    int32_t AssignCollisionCategory(int32_t objectIndex);
    int32_t FindCategory(int32_t objectIndex) const;
    int32_t AssignCategory(int32_t objectIndex);
    // Every fixture of every body whose object has a slot gets the slot's
    // category and mask, keeping its group.
    void RefreshFilters();

    // --------------------------------------------------- update stages
    // Instances of the current room on a path advance along it (Path End
    // events included); the bodies of static and kinematic ones follow.
    void UpdatePaths();
    void StorePreviousPositions();
    // update speed / speed sub-steps: whole steps of 1 / update speed, then
    // the rest of one; after each, HoldStrayBodies and the particles' step
    // of the same length.
    void StepFrame(int32_t speed);
    // A body the solver carried out of the checked range (an unstable joint
    // can fling one far in a step) goes back to where it was when the frame
    // began, at rest, as a failed check: left there, its coordinates would
    // sooner or later become infinite and the library stop the process.
    void HoldStrayBodies();
    void UpdateInstancePositions();
    // Pops every record, last first, performing the collision events of
    // its two instances (each with the other's object as subtype) while it
    // is the current contact. Records naming a forgotten fixture are
    // skipped.
    void DispatchContacts();
    // The world's end, stage by stage.
    void DestroyAllJoints();
    void DetachInstanceBodies();

    // -------------------------------- contacts (PhysicsContacts.cpp)
    void RecordContact(b2Contact* contact);
    // Before a fixture's library fixtures go: no record names it any more.
    void ForgetFixture(const SPhysicsFixtureRecord* fixture);
    // Before a body goes: no record names any of its fixtures.
    void ForgetBody(const CPhysicsObject* object);
    // The current contact when the instance's body is one of its two.
    const PhysicsContactRecord* GetCurrentContactFor(const CInstance* instance) const;
    // The current contact's point count for the instance, 0 without one.
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    // Point k of the current contact's manifolds, in pixels; its normal,
    // unconverted. False without a contact or point k.
    bool GetCollisionPoint(const CInstance* instance, int32_t k, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t k, float* x, float* y) const;

    // ------------------------------------ joints (PhysicsJoint.cpp)
    // Each wakes both bodies and answers the new joint id; -1, making
    // nothing, when either instance has no body in this world, both are
    // one body, or a value is refused. Pixels and degrees in.
    int32_t CreateDistanceJoint(const SPhysicsJointPair& pair, float ax, float ay, float bx, float by);
    int32_t CreateRopeJoint(const SPhysicsJointPair& pair, float ax, float ay, float bx, float by,
                            float maxLength);
    int32_t CreateRevoluteJoint(const SPhysicsJointPair& pair, float x, float y, bool enableLimit, float lower,
                                float upper, bool enableMotor, float maxMotorTorque, float motorSpeed);
    int32_t CreatePrismaticJoint(const SPhysicsJointPair& pair, float x, float y, float axisX, float axisY,
                                 bool enableLimit, float lower, float upper, bool enableMotor, float maxMotorForce,
                                 float motorSpeed);
    // Ground anchors in pixels; the local anchors in world units from each
    // body's origin.
    int32_t CreatePulleyJoint(const SPhysicsJointPair& pair, float groundAX, float groundAY, float groundBX,
                              float groundBY, float localAX, float localAY, float localBX, float localBY,
                              float ratio);
    int32_t CreateWheelJoint(const SPhysicsJointPair& pair, float x, float y, float axisX, float axisY,
                             bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                             float dampingRatio);
    // The reference angle in degrees, like joint limits.
    int32_t CreateWeldJoint(const SPhysicsJointPair& pair, float x, float y, float referenceAngle, float frequency,
                            float dampingRatio);
    int32_t CreateFrictionJoint(const SPhysicsJointPair& pair, float x, float y, float maxForce, float maxTorque);
    // Over two revolute or prismatic joints of this world; -1 without a
    // message for any other kind.
    int32_t CreateGearJoint(CInstance* a, CInstance* b, PhysicsJointRecord* joint1, PhysicsJointRecord* joint2,
                            float ratio);
    bool DestroyJoint(int32_t id);

    // ------------------------------ debug drawing (PhysicsDebugRender.cpp)
    // The library walks the world with the flags of physics_world_draw_debug
    // mapped to its own, and the renderer's flags go back to 0 afterwards.
    void DrawDebug(uint32_t flags);

    // ----------------------------- particles (PhysicsWorldParticles.cpp)
    // Pixels, pixels a second, a colour word and an alpha 0 to 1 in; the
    // particle's index, or -1.
    int32_t CreateParticle(uint32_t flags, uint32_t colour, int32_t userValue, float x, float y, float xSpeed,
                           float ySpeed, float alpha);
    void DeleteParticle(int32_t index);
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // count points of pixels; only the first 8 are used.
    void DeleteParticlesInPolygon(const b2Vec2* points, int32_t count);
    void SetParticleFlags(int32_t index, uint32_t flags);
    void SetParticleCategoryFlags(int32_t category, uint32_t flags);
    void SetParticleGroupFlags(int32_t group, uint32_t flags);
    uint32_t GetParticleGroupFlags(int32_t group);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xSpeed,
                            float ySpeed, float angularSpeed, uint32_t colour, float alpha, float strength,
                            int32_t category);
    void SetParticleGroupCircle(float radius);
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    // The new group's entry in the group table, or -1.
    int32_t EndParticleGroup();
    // Nothing unless both entries hold groups and differ.
    void JoinParticleGroups(int32_t a, int32_t b);
    void DeleteParticleGroup(int32_t index);
    // The entry's group; null for an index outside the table or an empty
    // entry.
    CPhysicsParticleGroup* GetParticleGroup(int32_t index);
    // The first empty entry, the table grown to (count x 3 + 3) / 2 entries
    // when there is none.
    int32_t FindFreeParticleGroupSlot();
    // The records of particles first to end (flags as the data built-ins
    // take them) from the buffer's position, which is then set back.
    // Nothing for a range outside the particles.
    void WriteParticleData(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end);
    void GetParticleData(IBuffer* buffer, uint32_t flags);
    void GetParticleDataParticle(int32_t index, IBuffer* buffer, uint32_t flags);
    void GetParticleGroupData(int32_t group, IBuffer* buffer, uint32_t flags);
    int32_t GetParticleGroupCount(int32_t group);
    // Group queries in pixels and degrees; 0 for an empty or invalid entry.
    float GetParticleGroupMass(int32_t group);
    float GetParticleGroupInertia(int32_t group);
    float GetParticleGroupCentreX(int32_t group);
    float GetParticleGroupCentreY(int32_t group);
    float GetParticleGroupVelX(int32_t group);
    float GetParticleGroupVelY(int32_t group);
    float GetParticleGroupAngVel(int32_t group);
    float GetParticleGroupX(int32_t group);
    float GetParticleGroupY(int32_t group);
    float GetParticleGroupAngle(int32_t group);

    // ---------------------------- particle drawing (PhysicsParticleDraw.cpp)
    // Sprite quads straight into the vertex batch (the angle in radians).
    void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage);
    void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage, uint32_t colour,
                          float xScale, float yScale, float angle, float alpha);

    b2World* world = nullptr;
    PhysicsContactStack contacts;
    // The record whose collision events are running; null otherwise.
    PhysicsContactRecord* currentContact = nullptr;
    CRunnerContactListener* listener = nullptr;
    CPhysicsContactFilter* filter = nullptr;
    int32_t updateSpeed = 0;
    int32_t iterations = kPhysicsIterations;
    float pixelToMetres = 0.1f;
    bool paused = false;
    CollisionCategorySlot categories[kPhysicsCategorySlots];
    CPhysicsDebugRender* debugRender = nullptr;
    // One particle system, stepped after every library sub-step.
    CPhysicsParticleSystem particles;
    // The group being described and its shape (kept for the next group).
    SPhysicsParticleGroupDef pendingGroup;
    SPhysicsPendingParticleShape pendingShape;
    // Groups by entry; a deleted or joined group leaves a null entry.
    std::vector<CPhysicsParticleGroup*> particleGroups;

private:
    void Init();
    // The body of the instance in this world, or null.
    b2Body* BodyOf(const CInstance* instance) const;
    bool BindingValid(const CPhysicsFixture* fixture, const CInstance* instance, float xOffset, float yOffset) const;
    b2Vec2 OriginOf(const CInstance* instance, float xOffset, float yOffset, float* angle) const;
    // type: a b2BodyType.
    int32_t AddBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset, int32_t slot,
                    int32_t type);
    int32_t AddFixtures(CPhysicsObject* object, const CPhysicsFixture* fixture, int32_t slot);
    // Joint creation's shared checks and finish.
    bool JointBodies(const SPhysicsJointPair& pair, b2Body** a, b2Body** b) const;
    int32_t FinishJoint(b2JointDef* definition, int32_t kind, float frequency = 0.0f, float dampingRatio = 0.0f);
    // A group query of the entry's group; 0 for an empty or invalid entry.
    template <typename F>
    float GroupQuery(int32_t group, F&& query);
};

// The frame's physics: the path pass, then, unless paused, the sub-steps,
// positions and angles written back to the instances, and the collision
// events. speed is the frame's frames per second (nothing at 0 or below);
// anyPath whether some instance of the room follows a path.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t speed, bool anyPath);

// The module's global state back to a fresh process's: fixture definitions
// and joint records gone, both id counters at 0, failed-check reports off.
void Physics_Reset();
