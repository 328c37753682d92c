// The joint built-ins: nine creation built-ins that join two instances'
// bodies and answer a joint id (-1 on every failure), and the operations
// on a joint by id. Positions and lengths are pixels, angles degrees; the
// world's creation operations convert them.
#include <cstdio>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_PhysicsParts.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Physics/PhysicsWorld.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

// Given for an unknown joint id, and once only by the gear built-in even when both of its joints
// are missing.
constexpr const char* kNoJointMessage = "A joint does not exist";

void Report(const char* message)
{
    Error_ShowRuntime(message, false);
}

// -1 self, -2 other, 0 to 99999 the first instance of that object,
// 100000 up the instance of that id; null for anything else.
CInstance* Physics_FindInstance(int32_t value, CInstance* self, CInstance* other)
{
    // The two special negative targets must be tested before the general test below, which turns
    // away the other negative numbers, such as -5. Self and other are returned as given and may be
    // null.
    if (value == kInstanceTargetSelf) return self;
    if (value == kInstanceTargetOther) return other;
    if (value >= kInstanceTargetFirstId) return InstanceIdMap.Find(value);
    if (value < 0) return nullptr;
    // An unknown object index leaves the node null, so the loop does not run and the answer is
    // null. Otherwise the first node that holds an instance wins, without a look at its marked or
    // deactivated state.
    const CObject* object = Object_Get(value);
    for (const SObjectInstanceNode* node = object != nullptr ? object->allInstances.first : nullptr; node != nullptr;
         node = node->next)
        if (node->instance != nullptr) return node->instance;
    return nullptr;
}

// Steps 2 to 5 shared by every creation built-in: both instances found,
// both with a body, and a world. False after the step's message.
bool JointInstances(const ScriptValue* args, CInstance* self, CInstance* other, CInstance** a, CInstance** b)
{
    // Both targets are read before either is looked up. The loop then stops at the first one not
    // found, so only that one is named in the message.
    const int32_t values[2] = {ZQGetInt32(args, 0), ZQGetInt32(args, 1)};
    CInstance** found[2] = {a, b};
    for (int32_t i = 0; i < 2; ++i) {
        *found[i] = Physics_FindInstance(values[i], self, other);
        if (*found[i] != nullptr) continue;
        char message[256];
        snprintf(message, sizeof message, "Unable to find instance: %d", values[i]);
        Report(message);
        return false;
    }
    // Only the bodies are tested here. With both present the function returns true without looking
    // at the world, so callers still have to fetch it and test it for null.
    if ((*a)->physicsBody == nullptr || (*b)->physicsBody == nullptr) {
        // Without a world, the missing world is reported in place of the missing body, as it is
        // the more basic cause. Only the body message carries the name of the running built-in.
        const bool world = Run_CurrentRoom != nullptr && Run_CurrentRoom->physicsWorld != nullptr;
        char message[256];
        snprintf(message, sizeof message, "%s: An instance does not have an associated physics representation",
                 Code_Function_CurrentName());
        Report(world ? message : kPhysicsNoWorldMessage);
        return false;
    }
    return true;
}

// The remaining arguments: `Floats` reals from argument 2 and the flags
// at the given argument numbers, in order.
struct SJointArgs {
    CInstance* a;
    CInstance* b;
    CPhysicsWorld* world;
    // Large enough for the longest creation built-in, the pulley, which reads nine. A joint with
    // more than ten reals needs a larger array, as ReadJoint does not check the bound.
    float f[10];
    // Revolute and prismatic fill all three: limit, motor and collide. Entries beyond a joint's
    // own flags are left unset.
    bool flag[3];
};

template <int32_t Floats, int32_t... Flags>
bool ReadJoint(ScriptValue* args, CInstance* self, CInstance* other, SJointArgs* out)
{
    // The instances and their bodies come first, then the world, and only then the remaining
    // arguments, so an error in an early step hides the later ones.
    if (!JointInstances(args, self, other, &out->a, &out->b)) return false;
    out->world = PhysicsBuiltin_World();
    if (out->world == nullptr) return false;
    // Flags are argument numbers and must be in ascending order; the reals fill the gaps between
    // them. For revolute, <6, 6, 9, 10> puts arguments 2 to 5 in f[0] to f[3], 6 in flag[0], 7 and
    // 8 in f[4] and f[5], and 9 and 10 in flag[1] and flag[2]. A flag number out of order would
    // shift the arguments after it.
    int32_t next = 2, flagIndex = 0;
    constexpr int32_t flagAt[] = {Flags...};
    for (int32_t i = 0; i < Floats; ++i) {
        while (flagIndex < int32_t(sizeof...(Flags)) && flagAt[flagIndex] == next) out->flag[flagIndex++] = ZQGetBool(args, next++);
        out->f[i] = ZQGetFloat(args, next++);
    }
    while (flagIndex < int32_t(sizeof...(Flags))) out->flag[flagIndex++] = ZQGetBool(args, next++);
    // Tested once for all the arguments, including the two targets read in JointInstances, so no
    // joint is created from a rejected value.
    return !ZQArgumentsRejected();
}

void SetJoint(ScriptValue* result, int32_t id)
{
    *result = ScriptValue::FromReal(id);
}

// The last flag of every creation built-in is collide.
template <int32_t Floats, int32_t... Flags>
bool Joint(ScriptValue* result, ScriptValue* args, CInstance* self, CInstance* other, SJointArgs* j,
           SPhysicsJointPair* pair)
{
    *result = ScriptValue::FromReal(-1.0);
    // The result is already -1 at this point, so the callers need no failure branch. The pair is
    // filled only on success and takes the last flag, which means that a joint must list at least
    // one.
    if (!ReadJoint<Floats, Flags...>(args, self, other, j)) return false;
    *pair = SPhysicsJointPair{j->a, j->b, j->flag[sizeof...(Flags) - 1]};
    return true;
}

void F_Distance(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // The pair carries both instances and the collide flag, so only the four reals are passed
    // beside it.
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<4, 6>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreateDistanceJoint(p, j.f[0], j.f[1], j.f[2], j.f[3]));
}

void F_Rope(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<5, 7>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreateRopeJoint(p, j.f[0], j.f[1], j.f[2], j.f[3], j.f[4]));
}

// anchor x, anchor y, lower, upper, limit, max torque, speed, motor, collide
void F_Revolute(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // The world's operation wants each switch ahead of the values it governs, while the script
    // gives it after them. The limit flag therefore moves before f[2] and f[3], and the motor flag
    // before f[4] and f[5].
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<6, 6, 9, 10>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreateRevoluteJoint(p, j.f[0], j.f[1], j.flag[0], j.f[2], j.f[3], j.flag[1], j.f[4],
                                                      j.f[5]));
}

// anchor, axis, lower, upper, limit, max force, speed, motor, collide
void F_Prismatic(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // Reordered in the same way as for revolute, with the two axis values shifting the rest: the
    // limits are f[4] and f[5], and the motor values f[6] and f[7].
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<8, 8, 11, 12>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreatePrismaticJoint(p, j.f[0], j.f[1], j.f[2], j.f[3], j.flag[0], j.f[4], j.f[5],
                                                       j.flag[1], j.f[6], j.f[7]));
}

void F_Pulley(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // Arguments 2 to 10 are nine reals in a row and keep the script's order; argument 11 is the
    // collide flag.
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<9, 11>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreatePulleyJoint(p, j.f[0], j.f[1], j.f[2], j.f[3], j.f[4], j.f[5], j.f[6], j.f[7],
                                                    j.f[8]));
}

// anchor, axis, motor, max torque, speed, frequency, damping ratio, collide
void F_Wheel(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // The motor flag sits in the middle at argument 6, so the reals come from 2 to 5 and then 7 to
    // 10. Here the script's order already matches the operation's.
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<8, 6, 11>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreateWheelJoint(p, j.f[0], j.f[1], j.f[2], j.f[3], j.flag[0], j.f[4], j.f[5],
                                                   j.f[6], j.f[7]));
}

void F_Weld(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<5, 7>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreateWeldJoint(p, j.f[0], j.f[1], j.f[2], j.f[3], j.f[4]));
}

void F_Friction(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    SJointArgs j;
    SPhysicsJointPair p;
    if (Joint<4, 6>(result, args, self, other, &j, &p))
        SetJoint(result, j.world->CreateFrictionJoint(p, j.f[0], j.f[1], j.f[2], j.f[3]));
}

// The joint of argument 0, or null after the message.
PhysicsJointRecord* ArgumentJoint(const ScriptValue* args)
{
    // Only argument 0 is read. Callers read their other arguments before testing the pointer, and
    // must also test ZQArgumentsRejected() before they use the joint.
    PhysicsJointRecord* joint = Physics_FindJoint(ZQGetInt32(args, 0));
    if (joint == nullptr) Report(kNoJointMessage);
    return joint;
}

void F_Gear(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromReal(-1.0);
    CInstance* a;
    CInstance* b;
    // Does not go through Joint, because arguments 2 and 3 are joint ids and there is no collide
    // flag. The order of the checks is instances, both joints, world and last the ratio.
    if (!JointInstances(args, self, other, &a, &b)) return;
    PhysicsJointRecord* joint1 = Physics_FindJoint(ZQGetInt32(args, 2));
    PhysicsJointRecord* joint2 = Physics_FindJoint(ZQGetInt32(args, 3));
    if (joint1 == nullptr || joint2 == nullptr) {
        Report(kNoJointMessage);
        return;
    }
    CPhysicsWorld* world = PhysicsBuiltin_World();
    if (world == nullptr) return;
    const float ratio = ZQGetFloat(args, 4);
    if (!ZQArgumentsRejected()) SetJoint(result, world->CreateGearJoint(a, b, joint1, joint2, ratio));
}

void F_EnableMotor(ScriptValue*, ScriptValue* args)
{
    PhysicsJointRecord* joint = ArgumentJoint(args);
    const bool on = ZQGetBool(args, 1);
    if (joint != nullptr && !ZQArgumentsRejected()) joint->EnableMotor(on);
}

void F_GetValue(ScriptValue* result, ScriptValue* args)
{
    *result = ScriptValue::FromReal(0.0);
    PhysicsJointRecord* joint = ArgumentJoint(args);
    const int32_t value = ZQGetInt32(args, 1);
    // An unknown joint or a rejected argument leaves the preset 0, which a script cannot tell from
    // a real value of 0.
    if (joint != nullptr && !ZQArgumentsRejected()) *result = ScriptValue::FromReal(joint->GetValue(value));
}

void F_SetValue(ScriptValue*, ScriptValue* args)
{
    PhysicsJointRecord* joint = ArgumentJoint(args);
    const int32_t value = ZQGetInt32(args, 1);
    const float amount = ZQGetFloat(args, 2);
    if (joint != nullptr && !ZQArgumentsRejected()) joint->SetValue(value, amount);
}

void F_Delete(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    // The id is handed to the world without a lookup by Physics_FindJoint, so this function does
    // not give the missing joint message itself.
    if (CPhysicsWorld* world = PhysicsBuiltin_World()) world->DestroyJoint(id);
}

// One count serves both as the number of arguments read and as the declared number, so the two
// cannot drift apart.
#define JOINT(name, body, count, flag) {name, ZQBuiltin<body, count>, count, flag}

// For the creation rows that use Joint, the count is two targets plus the reals plus the flags:
// prismatic has 2 + 8 + 3 = 13. It must follow when the template numbers of a body change. The
// friction row is the only one with its last field false.
const SBuiltinRow kJointRows[] = {
    JOINT("physics_joint_distance_create", F_Distance, 7, true),
    JOINT("physics_joint_rope_create", F_Rope, 8, true),
    JOINT("physics_joint_revolute_create", F_Revolute, 11, true),
    JOINT("physics_joint_prismatic_create", F_Prismatic, 13, true),
    JOINT("physics_joint_pulley_create", F_Pulley, 12, true),
    JOINT("physics_joint_wheel_create", F_Wheel, 12, true),
    JOINT("physics_joint_gear_create", F_Gear, 5, true),
    JOINT("physics_joint_weld_create", F_Weld, 8, true),
    JOINT("physics_joint_friction_create", F_Friction, 7, false),
    JOINT("physics_joint_enable_motor", F_EnableMotor, 2, true),
    JOINT("physics_joint_get_value", F_GetValue, 2, true),
    JOINT("physics_joint_set_value", F_SetValue, 3, true),
    JOINT("physics_joint_delete", F_Delete, 1, true),
};

#undef JOINT

} // namespace

void PhysicsBuiltin_AddJointRows()
{
    // The rows are private to this file, so this function is the way to register them.
    // InitPhysicsFunctions calls it between the world rows and the particle rows.
    Code_Function_AddRows(kJointRows);
}
