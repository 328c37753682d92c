// Fixture definitions: the shape, material and body settings that binding
// a fixture to an instance gives its body. Definitions live in a table under
// ids handed out from 1 for the whole run.
//
// So far only what instances use to make their bodies: the settings, the
// circle and polygon shapes and their points. The library shapes, the other
// shape kinds and the built-ins come with physics.
#pragma once

#include <cstddef>
#include <cstdint>

// Shape kinds of a definition.
constexpr int32_t kFixtureShapeNone = 0;
constexpr int32_t kFixtureShapeCircle = 1;
constexpr int32_t kFixtureShapePolygon = 2;

constexpr int32_t kFixtureMaxPolygonPoints = 8;

struct SFixturePoint {
    float x;
    float y;
};

class CPhysicsFixture {
public:
    // A new definition with the next id, filed in the table.
    CPhysicsFixture();
    ~CPhysicsFixture() = default;
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // The shape becomes a circle of the radius, centred on the body origin.
    void SetCircleShape(float shapeRadius);
    // The shape becomes an empty polygon with room for 8 points.
    void SetPolygonShape();
    // Appends a polygon point; false for another shape or a full polygon.
    bool AddPoint(float px, float py);

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    int32_t id;
    int32_t shapeKind = kFixtureShapeNone;
    float radius = 0.0f;
    int32_t pointCount = 0;
    SFixturePoint points[kFixtureMaxPolygonPoints] = {};
    // The library definition's material and filter.
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    int16_t group = 0;
};

// The definition filed under the id, or null.
CPhysicsFixture* Physics_FindFixture(int32_t id);
// Takes the definition out of the table and deletes it; false when absent.
bool Physics_DeleteFixture(int32_t id);
