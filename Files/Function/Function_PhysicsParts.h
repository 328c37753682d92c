// What the three files of the physics built-ins share (Function_Physics,
// Function_PhysicsJoints, Function_PhysicsParticles).
#pragma once

class CPhysicsWorld;

constexpr const char* kPhysicsNoWorldMessage = "The current room does not have a physics world representation";

// The current room's world, or null after kPhysicsNoWorldMessage (also
// when there is no room).
CPhysicsWorld* PhysicsBuiltin_World();

// The joint built-ins, then the particle built-ins, in their fixed order.
void PhysicsBuiltin_AddJointRows();
void PhysicsBuiltin_AddParticleRows();
