// The physics built-ins of the world, fixture definitions and the calling
// instance's body, and the registration of all 98 physics built-ins (the
// joints' are in Function_PhysicsJoints.cpp, the particles' in
// Function_PhysicsParticles.cpp).
//
// Game code works in pixels and degrees; lengths and points are scaled
// into the world here. Every failure is a non-fatal runtime error after
// which the built-in gives its preset result and changes nothing.
#include "Function/Function_Physics.h"

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_PhysicsParts.h"
#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsWorld.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Support/RunSwitches.h"

namespace {

// The short codes in the comments below stand for these messages: M1 is this one, M2 is
// kPhysicsNoWorldMessage, M3 is kNoFixtureMessage and M6 is kNoBodyMessage.
constexpr const char* kNoRoomMessage = "No room is available to create a physics world for";
constexpr const char* kNoFixtureMessage = "The physics fixture does not exist";
constexpr const char* kBadPolygonMessage =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
constexpr const char* kBindWithoutWorldMessage = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNoBodyMessage = "The instance does not have an associated physics representation";
constexpr const char* kPauseWithoutWorldMessage =
    "physics_pause_enable() The current room does not have a physics world representation";

// The call returns to the caller, so each built-in has to leave by itself after reporting; nothing
// here unwinds the script.
void Report(const char* message)
{
    Error_ShowRuntime(message, false);
}

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// ================================================================ world ===

// The current room's world: M1 without a room, M2 without a world.
CPhysicsWorld* RoomWorld()
{
    // Used by the setters that tell a missing room from a missing world. PhysicsBuiltin_World()
    // alone would give M2 for both.
    if (Run_CurrentRoom == nullptr) {
        Report(kNoRoomMessage);
        return nullptr;
    }
    return PhysicsBuiltin_World();
}

void F_WorldCreate(ScriptValue*, ScriptValue* args)
{
    // Arguments are read first and ZQArgumentsRejected() is tested before anything is changed. The
    // other built-ins keep the same rule, so a bad argument leaves the world as it was.
    const float scale = ZQGetFloat(args, 0);
    if (ZQArgumentsRejected()) return;
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        Report(kNoRoomMessage);
        return;
    }
    // The newer format takes its speed from the game-wide timing source, cut to a whole number
    // (59.94 becomes 59). The older one uses the speed of the room itself.
    const int32_t speed = Run_NewFormat ? Real_TruncateToInt32(Run_GameTimingSource.GetFrameRate()) : room->speed;
    // Tested before both branches, so neither a new world nor an existing one ever gets a pair of
    // settings that fails the check.
    if (!CPhysicsWorld::SettingsValid(speed, scale)) return;
    if (room->physicsWorld == nullptr) {
        room->physicsWorld = new CPhysicsWorld(speed, scale);
        return;
    }
    // A second call in the same room keeps the existing world, with whatever it holds, and only
    // replaces its scale and speed. Shapes scaled earlier are not converted again here, so later
    // ones may use another factor.
    room->physicsWorld->pixelToMetres = scale;
    room->physicsWorld->updateSpeed = speed;
}

void F_WorldGravity(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    if (ZQArgumentsRejected()) return;
    if (CPhysicsWorld* world = RoomWorld()) world->SetGravity(x, y);
}

void F_WorldUpdateSpeed(ScriptValue*, ScriptValue* args)
{
    const int32_t speed = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    CPhysicsWorld* world = RoomWorld();
    // The new speed is checked together with the scale the world already has, since SettingsValid
    // judges the two as a pair.
    if (world != nullptr && CPhysicsWorld::SettingsValid(speed, world->pixelToMetres)) world->updateSpeed = speed;
}

void F_WorldUpdateIterations(ScriptValue*, ScriptValue* args)
{
    const int32_t iterations = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    CPhysicsWorld* world = RoomWorld();
    // Both ends of the range are allowed, so 0 and kPhysicsMaxIterations are stored. A count
    // outside it leaves the old one in place.
    if (world != nullptr && PHYSICS_CHECK(iterations >= 0 && iterations <= kPhysicsMaxIterations))
        world->iterations = iterations;
}

void F_WorldDrawDebug(ScriptValue*, ScriptValue* args)
{
    const uint32_t flags = ZQGetUint32(args, 0);
    if (ZQArgumentsRejected()) return;
    if (CPhysicsWorld* world = PhysicsBuiltin_World()) world->DrawDebug(flags);
}

void F_PauseEnable(ScriptValue*, ScriptValue* args)
{
    const bool pause = ZQGetBool(args, 0);
    if (ZQArgumentsRejected()) return;
    // Looks the world up directly instead of through PhysicsBuiltin_World(), so that the message
    // names this built-in. A missing room and a missing world give the same message.
    CPhysicsWorld* world = Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr;
    if (world == nullptr) {
        Report(kPauseWithoutWorldMessage);
        return;
    }
    world->paused = pause;
}

// ============================================================= fixtures ===

// The definition of argument 0, or null after M3.
CPhysicsFixture* ArgumentFixture(const ScriptValue* args)
{
    // The lookup runs on whatever ZQGetInt32 returned, before any rejection is tested. Callers
    // must therefore check ZQArgumentsRejected() as well as null before they change the
    // definition.
    CPhysicsFixture* fixture = Physics_FindFixture(ZQGetInt32(args, 0));
    if (fixture == nullptr) Report(kNoFixtureMessage);
    return fixture;
}

void F_FixtureCreate(ScriptValue* result, ScriptValue*)
{
    // The pointer is not kept here. The script holds only the id, and the other fixture built-ins
    // get back to the definition with Physics_FindFixture.
    auto* fixture = new CPhysicsFixture();
    if (fixture != nullptr) SetReal(result, fixture->id);
}

// A setter of one value of a definition: the definition, then the value
// read by its getter.
template <typename T, T (*Get)(const ScriptValue*, int32_t), void (*Set)(CPhysicsFixture*, T)>
void FixtureSetter(ScriptValue*, ScriptValue* args)
{
    // Get and Set are template arguments, so each setter becomes a plain function of its own with
    // the signature the table wrapper expects. Both arguments are read before the test, so a
    // rejected value is caught before the definition is even looked up.
    const int32_t id = ZQGetInt32(args, 0);
    const T value = Get(args, 1);
    if (ZQArgumentsRejected()) return;
    CPhysicsFixture* fixture = Physics_FindFixture(id);
    if (fixture == nullptr) {
        Report(kNoFixtureMessage);
        return;
    }
    Set(fixture, value);
}

void F_FixtureSetKinematic(ScriptValue*, ScriptValue* args)
{
    // Takes no value argument: the built-in can only turn the flag on, and no other built-in in
    // this group writes it.
    CPhysicsFixture* fixture = ArgumentFixture(args);
    if (fixture != nullptr && !ZQArgumentsRejected()) fixture->kinematic = true;
}

// Each use makes two things: a small function that runs the statement on f and v, and a constant
// pointer to the FixtureSetter built around it. F_FixtureSetDensity, for example, comes with
// F_FixtureSetDensityValue. The pointer has to be constexpr because the table below passes it to
// ZQBuiltin as a template argument.
#define FIXTURE_SETTER(name, type, getter, statement)                                                             \
    void name##Value(CPhysicsFixture* f, type v) { statement; }                                                    \
    constexpr TArgumentsBody name = FixtureSetter<type, getter, name##Value>;

// These values are stored as read, with no scaling and no range check here. The collision group is
// the exception: it keeps only the low 16 bits as a signed number, so 40000 is stored as -25536
// and -1 stays -1. The chain setting goes through a method instead of a plain store.
FIXTURE_SETTER(F_FixtureSetAwake, bool, ZQGetBool, f->awake = v)
FIXTURE_SETTER(F_FixtureSetDensity, float, ZQGetFloat, f->density = v)
FIXTURE_SETTER(F_FixtureSetRestitution, float, ZQGetFloat, f->restitution = v)
FIXTURE_SETTER(F_FixtureSetFriction, float, ZQGetFloat, f->friction = v)
FIXTURE_SETTER(F_FixtureSetCollisionGroup, int32_t, ZQGetInt32, f->group = int16_t(uint16_t(uint32_t(v))))
FIXTURE_SETTER(F_FixtureSetSensor, bool, ZQGetBool, f->sensor = v)
FIXTURE_SETTER(F_FixtureSetLinearDamping, float, ZQGetFloat, f->linearDamping = v)
FIXTURE_SETTER(F_FixtureSetAngularDamping, float, ZQGetFloat, f->angularDamping = v)
FIXTURE_SETTER(F_FixtureSetChainShape, bool, ZQGetBool, f->SetChainShape(v))

#undef FIXTURE_SETTER

void F_FixtureSetPolygonShape(ScriptValue*, ScriptValue* args)
{
    // No world is needed, because choosing the polygon shape involves no length. The points come
    // later through physics_fixture_add_point, and those do need the scale.
    CPhysicsFixture* fixture = ArgumentFixture(args);
    if (fixture != nullptr && !ZQArgumentsRejected()) fixture->SetPolygonShape();
}

// The shape setters in pixels need the world's scale: the definition, then
// M2 without a world.
template <int32_t Values>
bool ShapeArguments(const ScriptValue* args, CPhysicsFixture** fixture, CPhysicsWorld** world, float* values)
{
    // Values is the number of reals after the id, and the caller's array must hold at least that
    // many. The values come back still in pixels, and each caller multiplies them itself.
    const int32_t id = ZQGetInt32(args, 0);
    for (int32_t i = 0; i < Values; ++i) values[i] = ZQGetFloat(args, 1 + i);
    if (ZQArgumentsRejected()) return false;
    *fixture = Physics_FindFixture(id);
    // The definition is checked before the world, so a bad id in a room without a world reports M3
    // and not M2. After false the outputs may be unset or null and must not be used.
    if (*fixture == nullptr) {
        Report(kNoFixtureMessage);
        return false;
    }
    *world = PhysicsBuiltin_World();
    return *world != nullptr;
}

void F_FixtureSetCircleShape(ScriptValue*, ScriptValue* args)
{
    CPhysicsFixture* fixture;
    CPhysicsWorld* world;
    float v[1];
    // The scale is a factor from pixels to world units: 20 pixels at a scale of 0.1 become 2.
    if (ShapeArguments<1>(args, &fixture, &world, v)) fixture->SetCircleShape(v[0] * world->pixelToMetres);
}

void F_FixtureSetBoxShape(ScriptValue*, ScriptValue* args)
{
    CPhysicsFixture* fixture;
    CPhysicsWorld* world;
    float v[2];
    if (!ShapeArguments<2>(args, &fixture, &world, v)) return;
    fixture->SetBoxShape(v[0] * world->pixelToMetres, v[1] * world->pixelToMetres);
}

void F_FixtureSetEdgeShape(ScriptValue*, ScriptValue* args)
{
    CPhysicsFixture* fixture;
    CPhysicsWorld* world;
    float v[4];
    if (!ShapeArguments<4>(args, &fixture, &world, v)) return;
    // The scale in force at this moment is baked into the shape. Changing the world's scale
    // afterwards does not touch the stored numbers from here.
    const float s = world->pixelToMetres;
    fixture->SetEdgeShape(v[0] * s, v[1] * s, v[2] * s, v[3] * s);
}

void F_FixtureAddPoint(ScriptValue*, ScriptValue* args)
{
    CPhysicsFixture* fixture;
    CPhysicsWorld* world;
    float v[2];
    if (!ShapeArguments<2>(args, &fixture, &world, v)) return;
    // Points are handed over one per call, in the order the script gives them. A false answer from
    // AddPoint is reported as a bad polygon, whatever the cause.
    if (!fixture->AddPoint(v[0] * world->pixelToMetres, v[1] * world->pixelToMetres)) Report(kBadPolygonMessage);
}

// Binds the definition to every live instance of the target (self stands
// for both self and other); the last fixture id, or -1 when none was
// bound.
int32_t Physics_BindFixtureToTargets(int32_t id, int32_t target, float xOffset, float yOffset, CInstance* self)
{
    // The definition is checked before the world. Either failure ends the call before any instance
    // has been visited.
    CPhysicsFixture* fixture = Physics_FindFixture(id);
    if (fixture == nullptr) {
        Report(kNoFixtureMessage);
        return -1;
    }
    // Looked up directly so that the binding message is given in place of M2.
    CPhysicsWorld* world = Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr;
    if (world == nullptr) {
        Report(kBindWithoutWorldMessage);
        return -1;
    }
    int32_t bound = -1;
    // Self is passed for both roles because the callers have no other instance to give; a target
    // of other therefore means self here.
    for (SInstanceIterator it(target, self, self); CInstance* instance = it.Current(); it.Next()) {
        // Instances that are marked or deactivated get no fixture, even when the target names them
        // directly.
        if (instance->marked || instance->deactivated) continue;
        const int32_t fixtureId = world->BindFixture(fixture, instance, xOffset, yOffset);
        // A failed bind does not wipe out an earlier success: results of 7, -1 and 8 give 8, and 7
        // followed by -1 gives 7. Only the last id is returned, so a script binding to several
        // instances does not learn the others.
        if (fixtureId >= 0) bound = fixtureId;
    }
    return bound;
}

void F_FixtureBind(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0), target = ZQGetInt32(args, 1);
    if (ZQArgumentsRejected()) return;
    // The same path as the extended form with both offsets at zero.
    SetReal(result, Physics_BindFixtureToTargets(id, target, 0.0f, 0.0f, self));
}

void F_FixtureBindExt(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0), target = ZQGetInt32(args, 1);
    const float x = ZQGetFloat(args, 2), y = ZQGetFloat(args, 3);
    if (ZQArgumentsRejected()) return;
    // The offsets are passed on as read, without the pixelToMetres factor that the shape setters
    // apply.
    SetReal(result, Physics_BindFixtureToTargets(id, target, x, y, self));
}

void F_FixtureDelete(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    // The id goes straight to Physics_DeleteFixture with no lookup here, so this function gives no
    // M3 of its own.
    if (!ZQArgumentsRejected()) Physics_DeleteFixture(id);
}

// ================================================================ bodies ===

// Self's physics object, or null after M6.
CPhysicsObject* SelfBody(CInstance* self)
{
    // A null self counts as an instance without a body and gives the same message.
    CPhysicsObject* object = self != nullptr ? self->physicsBody : nullptr;
    if (object == nullptr) Report(kNoBodyMessage);
    return object;
}

// Self's body and the world (M6, then M2).
bool BodyAndWorld(CInstance* self, CPhysicsObject** object, CPhysicsWorld** world)
{
    *object = SelfBody(self);
    // The order decides which message appears: with both missing, only the body is reported. The
    // world is not looked up in that case and its output stays unset.
    if (*object == nullptr) return false;
    *world = PhysicsBuiltin_World();
    return *world != nullptr;
}

using TPush = void (CPhysicsObject::*)(float, float, float, float);

// A force or impulse at a point: the point scaled, the amount not.
template <TPush Push>
void F_Push(ScriptValue*, CInstance* self, ScriptValue* args)
{
    // Push is a member pointer fixed at compile time, so the four force and impulse built-ins
    // share this body. With a scale of 0.1, arguments 100, 50, 10, 0 reach the method as 10, 5,
    // 10, 0.
    float v[4];
    for (int32_t i = 0; i < 4; ++i) v[i] = ZQGetFloat(args, i);
    if (ZQArgumentsRejected()) return;
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    (object->*Push)(v[0] * world->pixelToMetres, v[1] * world->pixelToMetres, v[2], v[3]);
}

void F_ApplyTorque(ScriptValue*, CInstance* self, ScriptValue* args)
{
    const float torque = ZQGetFloat(args, 0);
    if (ZQArgumentsRejected()) return;
    // Needs only the body, since nothing is scaled; no world check is made here.
    if (CPhysicsObject* object = SelfBody(self)) object->ApplyTorque(torque);
}

void F_ApplyAngularImpulse(ScriptValue*, CInstance* self, ScriptValue* args)
{
    const float impulse = ZQGetFloat(args, 0);
    if (ZQArgumentsRejected()) return;
    CPhysicsObject* object;
    CPhysicsWorld* world;
    // Unlike the torque built-in, this one also requires the room's world, although the impulse
    // itself is passed on unscaled.
    if (BodyAndWorld(self, &object, &world)) object->ApplyAngularImpulse(impulse);
}

void F_MassProperties(ScriptValue*, CInstance* self, ScriptValue* args)
{
    float v[4];
    for (int32_t i = 0; i < 4; ++i) v[i] = ZQGetFloat(args, i);
    if (ZQArgumentsRejected()) return;
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    // Only the middle two values are lengths and take the scale. The first and the last are passed
    // on as read.
    object->SetMassProperties(v[0], v[1] * world->pixelToMetres, v[2] * world->pixelToMetres, v[3]);
}

void F_DrawDebug(ScriptValue*, CInstance* self, ScriptValue*)
{
    CPhysicsWorld* world = PhysicsBuiltin_World();
    // A missing world has already been reported by the lookup above, but a missing self or body is
    // passed over silently, unlike in the built-ins that go through SelfBody.
    if (world == nullptr || self == nullptr || self->physicsBody == nullptr) return;
    // The inverse factor turns world units back into pixels for drawing: a scale of 0.1 gives 10.
    self->physicsBody->DebugDraw(1.0f / world->pixelToMetres);
}

void F_TestOverlap(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    // Set before anything can fail, so each early return below leaves the answer at 0.
    SetReal(result, 0.0);
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1), angle = ZQGetFloat(args, 2);
    const int32_t target = ZQGetInt32(args, 3);
    if (ZQArgumentsRejected()) return;
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    const float s = world->pixelToMetres;
    // Self fills both roles here too, so a target of other resolves to self.
    for (SInstanceIterator it(target, self, self); CInstance* instance = it.Current(); it.Next()) {
        if (instance->marked || instance->deactivated) continue;
        // The position is scaled and the angle turned into radians, so 90 degrees becomes about
        // 1.571. The first hit settles the answer and the remaining instances are not tested.
        if (world->TestOverlap(self, instance, x * s, y * s, angle * kPhysicsDegreesToRadians)) {
            SetReal(result, 1.0);
            return;
        }
    }
}

void F_RemoveFixture(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // Stays -1 when an argument is rejected, when there is no world, or when no matching live
    // instance has a body.
    SetReal(result, -1.0);
    const int32_t target = ZQGetInt32(args, 0), id = ZQGetInt32(args, 1);
    if (ZQArgumentsRejected()) return;
    if (Run_CurrentRoom == nullptr || Run_CurrentRoom->physicsWorld == nullptr) {
        Report(kBindWithoutWorldMessage);
        return;
    }
    // The real other instance is passed here, unlike in the binding loop, so a target of other
    // means what it does in the calling event.
    for (SInstanceIterator it(target, self, other); CInstance* instance = it.Current(); it.Next()) {
        if (instance->marked || instance->deactivated || instance->physicsBody == nullptr) continue;
        // Each instance visited overwrites the answer, so it tells about the last one only: 1 for
        // the first and 0 for the second gives 0.
        SetReal(result, instance->physicsBody->RemoveFixture(id) ? 1.0 : 0.0);
    }
}

using TMaterialGet = float (CPhysicsObject::*)(int32_t) const;
using TMaterialSet = void (CPhysicsObject::*)(int32_t, float);

template <TMaterialGet Get>
void F_MaterialGet(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    // Stands for a rejected argument or a self without a body. With a body, the answer is whatever
    // the getter returns for that fixture id.
    SetReal(result, -1.0);
    const int32_t id = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    if (CPhysicsObject* object = SelfBody(self)) SetReal(result, (object->*Get)(id));
}

template <TMaterialSet Set>
void F_MaterialSet(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    // The result is 0 on success and on failure alike, so a script cannot learn from it whether
    // the value was set.
    SetReal(result, 0.0);
    const int32_t id = ZQGetInt32(args, 0);
    const float value = ZQGetFloat(args, 1);
    if (ZQArgumentsRejected()) return;
    if (CPhysicsObject* object = SelfBody(self)) (object->*Set)(id, value);
}

// ========================================================= registration ===

#define PHYSICS(name, body, read, count) {name, ZQBuiltin<body, read>, count, true}

// In each row the read number and the argument count agree, and both are one more than the highest
// argument index the body reads: the edge shape reads 0 to 4 and has 5. A body that reads another
// argument needs both numbers raised. The row order is part of the fixed table order, so a row put
// in the middle moves those after it.
const SBuiltinRow kWorldRows[] = {
    PHYSICS("physics_world_create", F_WorldCreate, 1, 1),
    PHYSICS("physics_world_gravity", F_WorldGravity, 2, 2),
    PHYSICS("physics_world_update_speed", F_WorldUpdateSpeed, 1, 1),
    PHYSICS("physics_world_update_iterations", F_WorldUpdateIterations, 1, 1),
    PHYSICS("physics_world_draw_debug", F_WorldDrawDebug, 1, 1),
    PHYSICS("physics_pause_enable", F_PauseEnable, 1, 1),
    PHYSICS("physics_fixture_create", F_FixtureCreate, 0, 0),
    PHYSICS("physics_fixture_set_kinematic", F_FixtureSetKinematic, 1, 1),
    PHYSICS("physics_fixture_set_awake", F_FixtureSetAwake, 2, 2),
    PHYSICS("physics_fixture_set_density", F_FixtureSetDensity, 2, 2),
    PHYSICS("physics_fixture_set_restitution", F_FixtureSetRestitution, 2, 2),
    PHYSICS("physics_fixture_set_friction", F_FixtureSetFriction, 2, 2),
    PHYSICS("physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2, 2),
    PHYSICS("physics_fixture_set_sensor", F_FixtureSetSensor, 2, 2),
    PHYSICS("physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2, 2),
    PHYSICS("physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2, 2),
    PHYSICS("physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2, 2),
    PHYSICS("physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3, 3),
    PHYSICS("physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5, 5),
    PHYSICS("physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1, 1),
    PHYSICS("physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2, 2),
    PHYSICS("physics_fixture_add_point", F_FixtureAddPoint, 3, 3),
    PHYSICS("physics_fixture_bind", F_FixtureBind, 2, 2),
    PHYSICS("physics_fixture_bind_ext", F_FixtureBindExt, 4, 4),
    PHYSICS("physics_fixture_delete", F_FixtureDelete, 1, 1),
    PHYSICS("physics_apply_force", F_Push<&CPhysicsObject::ApplyForce>, 4, 4),
    PHYSICS("physics_apply_impulse", F_Push<&CPhysicsObject::ApplyImpulse>, 4, 4),
    PHYSICS("physics_apply_angular_impulse", F_ApplyAngularImpulse, 1, 1),
    PHYSICS("physics_apply_local_force", F_Push<&CPhysicsObject::ApplyLocalForce>, 4, 4),
    PHYSICS("physics_apply_local_impulse", F_Push<&CPhysicsObject::ApplyLocalImpulse>, 4, 4),
    PHYSICS("physics_apply_torque", F_ApplyTorque, 1, 1),
    PHYSICS("physics_mass_properties", F_MassProperties, 4, 4),
    PHYSICS("physics_draw_debug", F_DrawDebug, 0, 0),
    PHYSICS("physics_test_overlap", F_TestOverlap, 4, 4),
    PHYSICS("physics_remove_fixture", F_RemoveFixture, 2, 2),
    PHYSICS("physics_get_friction", F_MaterialGet<&CPhysicsObject::GetFriction>, 1, 1),
    PHYSICS("physics_get_density", F_MaterialGet<&CPhysicsObject::GetDensity>, 1, 1),
    PHYSICS("physics_get_restitution", F_MaterialGet<&CPhysicsObject::GetRestitution>, 1, 1),
    PHYSICS("physics_set_friction", F_MaterialSet<&CPhysicsObject::SetFriction>, 2, 2),
    PHYSICS("physics_set_density", F_MaterialSet<&CPhysicsObject::SetDensity>, 2, 2),
    PHYSICS("physics_set_restitution", F_MaterialSet<&CPhysicsObject::SetRestitution>, 2, 2),
};

#undef PHYSICS

} // namespace

// ============================================================== shared ===

CPhysicsWorld* PhysicsBuiltin_World()
{
    // Shared with the joint built-ins, which is why it stands outside the unnamed namespace. A
    // missing room and a missing world both give M2, and the caller must test for null and leave
    // without a second message.
    CPhysicsWorld* world = Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr;
    if (world == nullptr) Report(kPhysicsNoWorldMessage);
    return world;
}

void InitPhysicsFunctions()
{
    // The three calls run in table order: world, fixture and body rows first, then joints, then
    // particles. Swapping them would change the positions of the built-ins.
    Code_Function_AddRows(kWorldRows);
    PhysicsBuiltin_AddJointRows();
    PhysicsBuiltin_AddParticleRows();
}
