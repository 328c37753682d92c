// Limits, factors and table sizes of the physics module.
#pragma once

#include <cstdint>

// ------------------------------------------------------------- units ---
// Game space is pixels and degrees, y down, image angles counter-clockwise
// on screen; the library sees metres (pixels x scale) and radians. All in
// single precision.
constexpr float kPhysicsDegreesToRadians = 0.0174533f;
constexpr float kPhysicsRadiansToDegrees = 57.2957763671875f;
constexpr float kPhysicsImageAngleToRadians = -0.0174533f;
constexpr float kPhysicsRadiansToImageAngle = -57.2957763671875f;

// -------------------------------------------------------------- world ---
constexpr int32_t kPhysicsCategorySlots = 32;
constexpr int32_t kPhysicsIterations = 10;
constexpr float kPhysicsStartGravityX = 0.0f;
constexpr float kPhysicsStartGravityY = 10.0f;

// ----------------------------------------------------------- contacts ---
constexpr int32_t kPhysicsContactStackStart = 10;
constexpr int32_t kPhysicsContactStackGrowth = 10;
// Manifolds one record keeps for one pair of fixtures in one frame.
constexpr int32_t kPhysicsMaxManifolds = 8;

// ------------------------------------------------------------- joints ---
// The longest a spring distance joint may stretch: the library's own
// largest length, to which it clamps every length written.
constexpr float kPhysicsSpringMaxLength = 100000.0f;

// ------------------------------------------------------------- tables ---
constexpr int32_t kPhysicsDefinitionBuckets = 1024;
constexpr int32_t kPhysicsJointBuckets = 512;
constexpr int32_t kPhysicsBodyFixtureBuckets = 16;
constexpr int32_t kPhysicsPolygonPoints = 8;
constexpr int32_t kPhysicsFirstPointCapacity = 8;

// ------------------------------------------------------- checked ranges ---
// What game values may reach the library (world units after the scale).
// Within these no sum or product the solver forms overflows a float, so
// no value it carries becomes infinite or not a number: the library stops
// the process on such values.
//
// Positions, lengths, anchors, shape points and offsets.
constexpr float kPhysicsMaxCoordinate = 1.0e6f;
// Forces, impulses, torques, velocities, gravity, masses, densities,
// damping, friction, restitution, motor values, spring settings, ratios
// and angles.
constexpr float kPhysicsMaxMagnitude = 1.0e9f;
// A dynamic body's mass and rotational inertia, when not zero, lie at
// least this high, so their reciprocals times the largest force stay
// finite.
constexpr float kPhysicsMinMass = 1.0e-20f;
constexpr float kPhysicsMinInertia = 1.0e-20f;
// The world's pixels-to-metres factor and steps per second.
constexpr float kPhysicsMinScale = 1.0e-6f;
constexpr float kPhysicsMaxScale = 1.0e6f;
constexpr int32_t kPhysicsMaxUpdateSpeed = 10000;

// ---------------------------------------------------------- particles ---
// The most particles one world's particle layer holds, whatever its
// maximum count says: a group's lattice that would pass it is refused.
constexpr int32_t kPhysicsParticleLimit = 1000000;
// The particle radius in world units, within the checked range.
constexpr float kPhysicsMinParticleRadius = 1.0e-6f;

// ------------------------------------------------------------ stepping ---
// The most velocity and position iterations a step may take.
constexpr int32_t kPhysicsMaxIterations = 1000;
