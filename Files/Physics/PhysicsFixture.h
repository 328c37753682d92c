// Fixture definitions: the shape, material and body settings that binding
// a fixture to an instance (CPhysicsWorld::BindFixture) gives its body.
// Definitions live in a table under ids handed out from 1 for the whole
// run; they belong to no room. Lengths and points are world units.
//
// Shapes: a circle, a box and an edge are library shapes made at once; a
// polygon collects up to 8 points, checked to stay convex and clockwise
// as seen on the y-down screen, and becomes a library polygon when bound;
// a chain collects any number of points and becomes, when bound, one
// two-sided edge per segment (and one closing segment for a loop).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Physics/PhysicsLimits.h"

class b2Shape;
class CInstance;

// Shape kinds of a definition.
constexpr int32_t kFixtureShapeNone = 0;
constexpr int32_t kFixtureShapeCircle = 1;
constexpr int32_t kFixtureShapePolygon = 2;
constexpr int32_t kFixtureShapeBox = 3;
constexpr int32_t kFixtureShapeEdge = 4;
constexpr int32_t kFixtureShapeChain = 5;

constexpr int32_t kFixtureMaxPolygonPoints = kPhysicsPolygonPoints;

struct SFixturePoint {
    float x;
    float y;
};

class CPhysicsFixture {
public:
    // A new definition with the defaults and the next id, filed in the
    // table.
    CPhysicsFixture();
    // Frees the shape and the points; the table entry is the caller's
    // (Physics_DeleteFixture).
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Each setter first drops the shape and the points. A refused check
    // (a length or point not finite or out of range) leaves no shape; a
    // negative size is taken by its magnitude.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    // The two ends are also kept as the definition's points.
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    // An empty polygon with room for 8 points.
    void SetPolygonShape();
    // An empty chain, open or closed, with room for 8 points.
    void SetChainShape(bool loop);

    // Appends a point. Chains: always (the buffer grows by half when
    // full). Polygons: false with 8 points already, or for a box; from the
    // third point on, the fatal error "ERROR: The polygon shape for fixture
    // %d is concave or ordered anti-clockwise" and false when the points
    // are no longer convex and clockwise (the point stays). Other shapes,
    // and a point outside the checked range: false.
    bool AddPoint(float x, float y);
    // The convexity check of AddPoint over every point (true below 3),
    // with its fatal error.
    bool ValidatePolygon();
    // Resizes the point buffer to n points (n at least the count).
    void SetPointCapacity(int32_t n);
    // Before every binding: a polygon gets its points. False, after the
    // fatal runtime error "Too few vertices in polygon shape fixture for
    // %s" (the instance's object), for a polygon of 2 points or fewer or a
    // chain of fewer than 2 points (3 for a loop); false, as a failed
    // check, for points the library would refuse (no hull, no area, chain
    // points too close).
    bool FinaliseShape(const CInstance* instance);
    // Drops the shape and the points.
    void ClearShape();

    // The library shape: circle, polygon (box and polygon) or edge; null
    // for none and for chains, whose segments are made when bound.
    b2Shape* shape = nullptr;
    int32_t shapeKind = kFixtureShapeNone;
    bool chainLoop = false;
    int32_t pointCount = 0;
    int32_t pointCapacity = 0;
    SFixturePoint* points = nullptr;  // memory-manager block or null

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    int32_t id;
    // The library definition's material and group.
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    int16_t group = 0;

private:
    bool PolygonIsConvex() const;
};

// The definition filed under the id, or null.
CPhysicsFixture* Physics_FindFixture(int32_t id);
// Takes the definition out of the table and deletes it; false when absent.
bool Physics_DeleteFixture(int32_t id);
// Deletes every definition and starts the ids at 1 again.
void Physics_ResetFixtures();
