/*
 * Connects the physics variables to an instance's library body. Each table row pairs a name with a
 * getter and, where the value can be written, a setter, both made from two templates around a
 * small read or write function. The template first resolves the instance, its physics object, the
 * library body and the world's scale into an SPhysicsAccess, then runs that function on it. Reads
 * mostly ask the library body, while rotation, position and velocity writes go through
 * CPhysicsObject. A read that cannot be resolved still succeeds with undefined, whereas such a
 * write is refused.
 */
#include "Function/Variable_InstancePhysics.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Function/Variable_Instance.h"
#include "Object/Object_Main.h"
#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsChecks.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// 180 / pi, as the library works in radians: an angle of 1.5707964 reads as about 90.
constexpr float kRadiansToDegrees = 57.295776f;

constexpr const char* kNoBodyText =
    "Can not set the physics property for object \"%s\", as physics have not been enabled for this object.";
constexpr const char* kNoWorldText = "Can not set any physics properties as physics has not been in this room.";

// What a physics variable works on. scale is the world's metres per pixel,
// 1 for the rows that do not need the world.
struct SPhysicsAccess {
    const CInstance* instance;
    CPhysicsObject* object;
    // May be null in a write. ResolveRead refuses that case, so the read functions use it
    // untested.
    b2Body* body;
    float scale;
};

// Looked up on each access and not kept, so a room change leaves no stale world here. Null without
// a current room.
CPhysicsWorld* CurrentWorld()
{
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr;
}

// Steps per second: the game's timing source in the newer format, else the
// room's speed.
double StepsPerSecond()
{
    if (Run_NewFormat) return Run_GameTimingSource.GetFrameRate();
    // The 0 for a missing room does not reach the divisions below: the rows that use this value
    // all need a world, and so a room.
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->speed : 0.0;
}

// False when the read yields undefined: no instance body, no library body
// yet, or no world for a row that needs one.
bool ResolveRead(ZQObjectBase* object, bool needsWorld, SPhysicsAccess* access)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr || instance->physicsBody == nullptr) return false;
    const CPhysicsWorld* world = CurrentWorld();
    // Rows that do not need the world skip this test and also read in a room without one.
    if (needsWorld && world == nullptr) return false;
    *access = {instance, instance->physicsBody, instance->physicsBody->body,
               needsWorld ? world->pixelToMetres : 1.0f};
    return access->body != nullptr;
}

// The write's checks, world first for the rows that need it; a missing
// world or body is a fatal error and refuses the write.
bool ResolveWrite(ZQObjectBase* object, bool needsWorld, SPhysicsAccess* access)
{
    CInstance* instance = Variable_AsInstance(object);
    // The one refusal without an error message: the object is no instance at all.
    if (instance == nullptr) return false;
    const CPhysicsWorld* world = CurrentWorld();
    // Tested before the body, so an instance without a body in a room without a world gets the
    // room's message.
    if (needsWorld && world == nullptr) {
        Error_Fatal("%s", kNoWorldText);
        return false;
    }
    if (instance->physicsBody == nullptr) {
        Error_Fatal(kNoBodyText, Object_GetName(instance->object_index));
        return false;
    }
    *access = {instance, instance->physicsBody, instance->physicsBody->body,
               needsWorld ? world->pixelToMetres : 1.0f};
    // Unlike ResolveRead this does not test the library body, so each write function that touches
    // it must do so.
    return true;
}

// A read: false when the value does not exist (a contact point that is not
// there), which reads as undefined.
typedef bool (*TPhysicsRead)(const SPhysicsAccess& access, int32_t arrayIndex, double* value);
// A write; the body may still be missing (physics has not made it), and
// then the write only reaches the physics object.
typedef void (*TPhysicsWrite)(const SPhysicsAccess& access, double value);

// The read function is a template argument, so each row gets a function of its own with the plain
// getter signature and no state to carry. The result is true even when nothing could be read; the
// script then sees undefined.
template <TPhysicsRead Read, bool NeedsWorld>
bool GetPhysics(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    SPhysicsAccess access;
    double value = 0.0;
    if (ResolveRead(object, NeedsWorld, &access) && Read(access, arrayIndex, &value))
        Variable_ReturnReal(out, value);
    else
        Variable_ReturnUndefined(out);
    return true;
}

// The script value is converted only after the checks have passed, and the array index is ignored.
template <TPhysicsWrite Write, bool NeedsWorld>
bool SetPhysics(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    SPhysicsAccess access;
    if (!ResolveWrite(object, NeedsWorld, &access)) return false;
    Write(access, Variable_ToReal(in));
    return true;
}

// ================================================================ reads ===

bool ReadRotation(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetAngle() * kRadiansToDegrees;
    return true;
}

template <float b2Vec2::*Axis>
bool ReadPosition(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetPosition().*Axis / a.scale;
    return true;
}

// Degrees per second. Angles have no length in them, so the row works without the world's scale.
bool ReadAngularVelocity(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetAngularVelocity() * kRadiansToDegrees;
    return true;
}

// Pixels per second; ReadSpeed gives the same velocity per step.
template <float b2Vec2::*Axis>
bool ReadVelocity(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetLinearVelocity().*Axis / a.scale;
    return true;
}

// At 0.1 metres per pixel and 30 steps per second, 6 metres per second is 60 pixels per second and
// reads as 2.
template <float b2Vec2::*Axis>
bool ReadSpeed(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetLinearVelocity().*Axis / a.scale / StepsPerSecond();
    return true;
}

bool ReadAngularDamping(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetAngularDamping();
    return true;
}

bool ReadLinearDamping(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetLinearDamping();
    return true;
}

// Expected lets a row report the opposite of a library flag: phy_sleeping is 1 when IsAwake() is
// false.
template <bool (b2Body::*Flag)() const, bool Expected>
bool ReadFlag(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = (a.body->*Flag)() == Expected ? 1.0 : 0.0;
    return true;
}

// Each row tests for one type, so a static body reads 0 for both phy_dynamic and phy_kinematic.
template <b2BodyType Type>
bool ReadType(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetType() == Type ? 1.0 : 0.0;
    return true;
}

bool ReadMass(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetMass();
    return true;
}

// The inertia about the centre of mass, moved to the body origin.
bool ReadInertia(const SPhysicsAccess& a, int32_t, double* v)
{
    const b2Vec2 centre = a.body->GetLocalCenter();
    *v = a.body->GetInertia() + a.body->GetMass() * (centre.x * centre.x + centre.y * centre.y);
    return true;
}

// The centre of mass in the room, which differs from phy_position_x and phy_position_y when it
// does not lie on the body's origin.
template <float b2Vec2::*Axis>
bool ReadCentreOfMass(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.body->GetWorldCenter().*Axis / a.scale;
    return true;
}

bool ReadSpeedLength(const SPhysicsAccess& a, int32_t, double* v)
{
    // The length is taken in metres per second and then turned into pixels per step. A velocity of
    // (3, 4) has length 5; at 0.1 metres per pixel and 50 steps per second that is 5 / (0.1 * 50)
    // = 1.
    const b2Vec2 velocity = a.body->GetLinearVelocity();
    *v = std::sqrt(double(velocity.x) * velocity.x + double(velocity.y) * velocity.y) /
         (a.scale * StepsPerSecond());
    return true;
}

// Taken from the physics object and not the library body, but scaled like a position.
template <float CPhysicsObject::*Previous>
bool ReadPrevious(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = a.object->*Previous / a.scale;
    return true;
}

// The contact whose collision events are running, when the instance is one
// of its two; no contact gives no points, and a point it has not reads as
// missing.
bool ReadContactCount(const SPhysicsAccess& a, int32_t, double* v)
{
    *v = CurrentWorld()->GetCollisionPointCount(a.instance);
    return true;
}

// The only read that uses the array index, which picks the contact point. No scale is applied here
// to either points or normals.
template <bool Normal, bool IsX>
bool ReadContactPoint(const SPhysicsAccess& a, int32_t arrayIndex, double* v)
{
    // Not null, as every row using this is a kWorld row and ResolveRead has tested the world.
    const CPhysicsWorld* world = CurrentWorld();
    float x = 0.0f, y = 0.0f;
    const bool found = Normal ? world->GetCollisionNormal(a.instance, arrayIndex, &x, &y)
                              : world->GetCollisionPoint(a.instance, arrayIndex, &x, &y);
    *v = IsX ? x : y;
    // When false, GetPhysics drops the value and returns undefined.
    return found;
}

// =============================================================== writes ===

void WriteRotation(const SPhysicsAccess& a, double value)
{
    // Handed on in degrees. Only the physics object is touched, so no test of the library body is
    // needed.
    a.object->SetRotation(float(value));
}

void WritePositionX(const SPhysicsAccess& a, double value)
{
    // SetPosition takes both coordinates and the one that stays comes from the library body, so
    // without a body the write is dropped.
    if (a.body == nullptr) return;
    // Pixels to metres: 30 at 0.1 metres per pixel becomes 3. The kept y is in metres already and
    // must not be scaled.
    a.object->SetPosition(float(value * a.scale), a.body->GetPosition().y);
}

void WritePositionY(const SPhysicsAccess& a, double value)
{
    // As for x: the coordinate that stays has to come from the body.
    if (a.body == nullptr) return;
    a.object->SetPosition(a.body->GetPosition().x, float(value * a.scale));
}

void WriteAngularVelocity(const SPhysicsAccess& a, double value)
{
    a.object->SetAngularVelocity(float(value));
}

// Velocity component x or y set to value, the other kept; phy_speed_* give
// the value per step, so it is first turned into a value per second.
template <bool IsX, bool PerStep>
void WriteVelocity(const SPhysicsAccess& a, double value)
{
    if (a.body == nullptr) return;
    // The reverse of ReadSpeed: 2 pixels per step at 0.1 metres per pixel and 30 steps per second
    // becomes 6 metres per second. For phy_linear_velocity_* the factor is 1.
    const double metres = value * a.scale * (PerStep ? StepsPerSecond() : 1.0);
    const b2Vec2 velocity = a.body->GetLinearVelocity();
    a.object->SetLinearVelocity(IsX ? float(metres) : velocity.x, IsX ? velocity.y : float(metres));
}

// Damping below 0 would make the library divide by 0 or less.
template <void (b2Body::*Setter)(float)>
void WriteDamping(const SPhysicsAccess& a, double value)
{
    // A value that fails the check leaves the damping as it was. The test is made on the float
    // that would be stored, not on the double.
    if (a.body != nullptr && PHYSICS_CHECK(Physics_IsAmount(float(value)))) (a.body->*Setter)(float(value));
}

template <void (b2Body::*Setter)(bool)>
void WriteSwitch(const SPhysicsAccess& a, double value)
{
    // Anything above 0.5 switches on; exactly 0.5 and NaN switch off.
    if (a.body != nullptr) (a.body->*Setter)(value > 0.5);
}

struct SPhysicsRow {
    const char* name;
    TBuiltinVariableGetter getter;
    // Null in the rows from phy_mass on, which have no write function.
    TBuiltinVariableSetter setter;
};

// Readable names for the templates' NeedsWorld argument. Rows that convert lengths or ask for
// contacts need the world; angles, damping, flags, types and mass do not.
constexpr bool kWorld = true;
constexpr bool kBody = false;

// The order is the id order, starting at 53: phy_rotation is 53, phy_position_x 54. A row put in
// or moved shifts the ids of those after it.
const SPhysicsRow kPhysicsVariables[] = {
    {"phy_rotation", GetPhysics<ReadRotation, kBody>, SetPhysics<WriteRotation, kBody>},
    {"phy_position_x", GetPhysics<ReadPosition<&b2Vec2::x>, kWorld>, SetPhysics<WritePositionX, kWorld>},
    {"phy_position_y", GetPhysics<ReadPosition<&b2Vec2::y>, kWorld>, SetPhysics<WritePositionY, kWorld>},
    {"phy_angular_velocity", GetPhysics<ReadAngularVelocity, kBody>, SetPhysics<WriteAngularVelocity, kBody>},
    {"phy_linear_velocity_x", GetPhysics<ReadVelocity<&b2Vec2::x>, kWorld>,
     SetPhysics<WriteVelocity<true, false>, kWorld>},
    {"phy_linear_velocity_y", GetPhysics<ReadVelocity<&b2Vec2::y>, kWorld>,
     SetPhysics<WriteVelocity<false, false>, kWorld>},
    {"phy_speed_x", GetPhysics<ReadSpeed<&b2Vec2::x>, kWorld>, SetPhysics<WriteVelocity<true, true>, kWorld>},
    {"phy_speed_y", GetPhysics<ReadSpeed<&b2Vec2::y>, kWorld>, SetPhysics<WriteVelocity<false, true>, kWorld>},
    {"phy_angular_damping", GetPhysics<ReadAngularDamping, kBody>,
     SetPhysics<WriteDamping<&b2Body::SetAngularDamping>, kBody>},
    {"phy_linear_damping", GetPhysics<ReadLinearDamping, kBody>,
     SetPhysics<WriteDamping<&b2Body::SetLinearDamping>, kBody>},
    {"phy_bullet", GetPhysics<ReadFlag<&b2Body::IsBullet, true>, kBody>,
     SetPhysics<WriteSwitch<&b2Body::SetBullet>, kBody>},
    {"phy_fixed_rotation", GetPhysics<ReadFlag<&b2Body::IsFixedRotation, true>, kBody>,
     SetPhysics<WriteSwitch<&b2Body::SetFixedRotation>, kBody>},
    {"phy_active", GetPhysics<ReadFlag<&b2Body::IsEnabled, true>, kBody>,
     SetPhysics<WriteSwitch<&b2Body::SetEnabled>, kBody>},
    {"phy_mass", GetPhysics<ReadMass, kBody>, nullptr},
    {"phy_inertia", GetPhysics<ReadInertia, kBody>, nullptr},
    {"phy_com_x", GetPhysics<ReadCentreOfMass<&b2Vec2::x>, kWorld>, nullptr},
    {"phy_com_y", GetPhysics<ReadCentreOfMass<&b2Vec2::y>, kWorld>, nullptr},
    {"phy_speed", GetPhysics<ReadSpeedLength, kWorld>, nullptr},
    {"phy_dynamic", GetPhysics<ReadType<b2_dynamicBody>, kBody>, nullptr},
    {"phy_kinematic", GetPhysics<ReadType<b2_kinematicBody>, kBody>, nullptr},
    {"phy_sleeping", GetPhysics<ReadFlag<&b2Body::IsAwake, false>, kBody>, nullptr},
    {"phy_position_xprevious", GetPhysics<ReadPrevious<&CPhysicsObject::previousX>, kWorld>, nullptr},
    {"phy_position_yprevious", GetPhysics<ReadPrevious<&CPhysicsObject::previousY>, kWorld>, nullptr},
    {"phy_collision_points", GetPhysics<ReadContactCount, kWorld>, nullptr},
    {"phy_collision_x", GetPhysics<ReadContactPoint<false, true>, kWorld>, nullptr},
    {"phy_collision_y", GetPhysics<ReadContactPoint<false, false>, kWorld>, nullptr},
    {"phy_col_normal_x", GetPhysics<ReadContactPoint<true, true>, kWorld>, nullptr},
    {"phy_col_normal_y", GetPhysics<ReadContactPoint<true, false>, kWorld>, nullptr},
};

}  // namespace

void Variable_BuiltIn_RegisterPhysics()
{
    // Adds the rows strictly in table order, since their ids depend on it.
    for (const SPhysicsRow& row : kPhysicsVariables) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}
