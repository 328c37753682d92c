// The rigid-body library's preconditions, answered before it is called.
//
// Where the library would stop the process on a bad value, these answer
// false instead; callers pass them to PHYSICS_CHECK so that a refusal is
// reported as a failed check. Two of them repeat the library's own
// arithmetic step for step, because only the same float operations give
// the same answer near the edges:
//   - Physics_PolygonHullValid: the welding and the gift-wrapped hull of
//     b2PolygonShape::Set, its edge lengths and its area;
//   - SPhysicsMassSum: the sums of b2Body::ResetMassData over a body's
//     fixtures, newest first, and the inertia it keeps about the centre.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "Physics/PhysicsLimits.h"

// Finite and within -limit to limit.
inline bool Physics_Within(float value, float limit) { return value >= -limit && value <= limit; }
inline bool Physics_IsCoordinate(float value) { return Physics_Within(value, kPhysicsMaxCoordinate); }
inline bool Physics_IsMagnitude(float value) { return Physics_Within(value, kPhysicsMaxMagnitude); }
// Finite, 0 or more, and within the magnitude limit.
inline bool Physics_IsAmount(float value) { return value >= 0.0f && value <= kPhysicsMaxMagnitude; }
inline bool Physics_IsPoint(const b2Vec2& p) { return Physics_IsCoordinate(p.x) && Physics_IsCoordinate(p.y); }

// Whether b2PolygonShape::Set takes the points without failing: 3 to 8
// points within the coordinate range, at least 3 of them apart by more
// than half the linear slop, a hull of 3 or more vertices whose edges are
// longer than the float epsilon and whose area is above it.
bool Physics_PolygonHullValid(const b2Vec2* points, int32_t count);

// The area b2PolygonShape::ComputeMass sums, which must be above the float
// epsilon for a polygon with density.
float Physics_PolygonMassArea(const b2PolygonShape& shape);

// Whether two chain points lie far enough apart for a segment.
bool Physics_ChainPointsApart(const b2Vec2& a, const b2Vec2& b);

// b2Body::ResetMassData's sums. Shapes are added in the body's fixture
// order (newest first); a shape of density 0 adds nothing.
struct SPhysicsMassSum {
    float mass = 0.0f;
    b2Vec2 centre = b2Vec2(0.0f, 0.0f);
    float inertia = 0.0f;
    // False once a shape would stop the library (a polygon without area)
    // or a sum left the checked range.
    bool usable = true;

    void Add(const b2Shape& shape, float density);
    // Whether the library takes the sums: a mass of 0 (the library then
    // uses 1) or one from kPhysicsMinMass up, and an inertia about the
    // centre of mass that stays above kPhysicsMinInertia when there is
    // any.
    bool Acceptable() const;
};

// Whether b2Body::SetMassData takes the values: finite and in range, and
// with an inertia whose part about the centre (inertia − mass × |centre|²,
// mass 1 when 0 or less) stays above kPhysicsMinInertia.
bool Physics_MassDataValid(float mass, const b2Vec2& centre, float inertia);
