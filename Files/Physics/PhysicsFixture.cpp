/*
 * Builds and stores the shape and material settings that are later bound to instances. Each
 * definition enters a table under a fresh id as it is constructed and is found again by that id. A
 * shape setter starts the shape over, points are then appended to polygons and chains, and
 * FinaliseShape must pass before the shape is used for a binding. Polygon points are kept apart
 * from the library shape until then, because the library takes a polygon whole and not point by
 * point.
 */
#include "Physics/PhysicsFixture.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Object/Object_Class.h"
#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsChecks.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

// A point lies on the inner side of an edge when its cross product with
// the edge stays above this.
constexpr float kConvexTolerance = -1e-5f;

// Values are deleted by Physics_DeleteFixture; whatever is left at exit is
// deleted with the table.
CChainedHash<CPhysicsFixture> Physics_FixtureTable(kPhysicsDefinitionBuckets);
// Raised before use, so the first id is 1. It may go back to 0 only when the table is emptied with
// it, or new ids would collide with live ones.
int32_t LastFixtureId = 0;

// Accepts a missing instance, object or name at each step, so an error message can be built for
// any of them.
const char* ObjectNameOf(const CInstance* instance)
{
    const CObject* object = instance != nullptr ? instance->objectDef : nullptr;
    return object != nullptr && object->name != nullptr ? object->name : "<undefined>";
}

void ReportTooFewVertices(const CInstance* instance)
{
    // snprintf cuts a long object name to fit and still ends the string.
    char message[1024];
    snprintf(message, sizeof message, "Too few vertices in polygon shape fixture for %s", ObjectNameOf(instance));
    Error_ShowRuntime(message, true);
}

b2Vec2 PointAt(const SFixturePoint* points, int32_t i) { return b2Vec2(points[i].x, points[i].y); }

} // namespace

// Being noexcept, a null result makes the new expression give null without running the
// constructor, so no id is used and nothing is filed.
void* CPhysicsFixture::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CPhysicsFixture::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CPhysicsFixture::CPhysicsFixture() : id(++LastFixtureId)
{
    Physics_FixtureTable.Insert(id, this);
}

CPhysicsFixture::~CPhysicsFixture()
{
    ClearShape();
}

// ------------------------------------------------------------- shapes ---

void CPhysicsFixture::ClearShape()
{
    // The library's shapes have a virtual destructor, so deleting through the base pointer is
    // correct for each kind.
    delete shape;
    shape = nullptr;
    shapeKind = kFixtureShapeNone;
    chainLoop = false;
    MemoryManager_Free(points);
    points = nullptr;
    // The capacity must drop to 0 with the block, because SetPointCapacity clears only the slots
    // beyond the old capacity.
    pointCount = pointCapacity = 0;
}

void CPhysicsFixture::SetPointCapacity(int32_t n)
{
    // A size below the count would cut off points in use, so it is ignored.
    if (n < pointCount) return;
    void* block = MemoryManager_Realloc(points, uint64_t(n) * sizeof(SFixturePoint), __FILE__, __LINE__);
    if (block == nullptr && n > 0) return;
    points = static_cast<SFixturePoint*>(block);
    // Only the new slots are cleared: growing from 8 to 12 zeroes slots 8 to 11 and keeps the
    // points before them.
    if (n > pointCapacity) memset(points + pointCapacity, 0, size_t(n - pointCapacity) * sizeof(SFixturePoint));
    pointCapacity = n;
}

// A mirrored instance gives a negative size; the shape is the same.
void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape();
    if (!PHYSICS_CHECK(Physics_IsCoordinate(radius))) return;
    auto* circle = new b2CircleShape();
    circle->m_radius = std::fabs(radius);
    shape = circle;
    shapeKind = kFixtureShapeCircle;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape();
    if (!PHYSICS_CHECK(Physics_IsCoordinate(halfWidth) && Physics_IsCoordinate(halfHeight))) return;
    auto* box = new b2PolygonShape();
    box->SetAsBox(std::fabs(halfWidth), std::fabs(halfHeight));
    shape = box;
    shapeKind = kFixtureShapeBox;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape();
    const b2Vec2 v1(x1, y1), v2(x2, y2);
    if (!PHYSICS_CHECK(Physics_IsPoint(v1) && Physics_IsPoint(v2))) return;
    auto* edge = new b2EdgeShape();
    edge->SetTwoSided(v1, v2);
    shape = edge;
    shapeKind = kFixtureShapeEdge;
    SetPointCapacity(2);
    // Without a buffer the edge shape itself still stands; only the copy of its ends is missing.
    if (points == nullptr) return;
    points[0] = {x1, y1};
    points[1] = {x2, y2};
    pointCount = 2;
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape();
    shape = new b2PolygonShape();
    shapeKind = kFixtureShapePolygon;
    SetPointCapacity(kPhysicsFirstPointCapacity);
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    ClearShape();
    shapeKind = kFixtureShapeChain;
    chainLoop = loop;
    SetPointCapacity(kPhysicsFirstPointCapacity);
}

// ------------------------------------------------------------- points ---

bool CPhysicsFixture::AddPoint(float x, float y)
{
    const bool chain = shapeKind == kFixtureShapeChain;
    if (!chain && (shapeKind != kFixtureShapePolygon || points == nullptr || pointCount >= kFixtureMaxPolygonPoints))
        return false;
    if (!PHYSICS_CHECK(Physics_IsCoordinate(x) && Physics_IsCoordinate(y))) return false;
    // A full chain of 8 points grows to 12, then to 18. A polygon goes straight to its maximum,
    // since it can never need more.
    if (pointCount >= pointCapacity) SetPointCapacity(chain ? pointCount * 3 / 2 : kFixtureMaxPolygonPoints);
    // Reached when the buffer could not grow; the point is then dropped and the earlier ones stay.
    if (pointCount >= pointCapacity) return false;
    points[pointCount++] = {x, y};
    return chain || ValidatePolygon();
}

bool CPhysicsFixture::PolygonIsConvex() const
{
    // Tests each edge against all other points by the sign of the cross product. For (0,0), (1,0),
    // (1,1) the first edge gives 1 for the third point and passes; in the order (0,0), (1,1),
    // (1,0) it gives -1 and fails. Points in line give 0, which the tolerance lets through.
    for (int32_t i = 0; i < pointCount; ++i) {
        const int32_t n = (i + 1) % pointCount;
        const float ex = points[n].x - points[i].x, ey = points[n].y - points[i].y;
        for (int32_t j = 0; j < pointCount; ++j) {
            if (j == i || j == n) continue;
            if (!(ex * (points[j].y - points[i].y) - ey * (points[j].x - points[i].x) > kConvexTolerance))
                return false;
        }
    }
    return true;
}

bool CPhysicsFixture::ValidatePolygon()
{
    if (pointCount < 3 || PolygonIsConvex()) return true;
    Error_Fatal("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
    return false;
}

// ------------------------------------------------------------- binding ---

bool CPhysicsFixture::FinaliseShape(const CInstance* instance)
{
    // Circles and boxes keep no points and were complete when they were set.
    if (points == nullptr) return true;
    if (shapeKind == kFixtureShapePolygon) {
        if (pointCount <= 2) {
            ReportTooFewVertices(instance);
            return false;
        }
        // The array cannot overflow, because AddPoint refuses a polygon's ninth point.
        b2Vec2 vertices[kFixtureMaxPolygonPoints];
        for (int32_t i = 0; i < pointCount; ++i) vertices[i] = PointAt(points, i);
        if (!PHYSICS_CHECK(Physics_PolygonHullValid(vertices, pointCount))) return false;
        static_cast<b2PolygonShape*>(shape)->Set(vertices, pointCount);
        return true;
    }
    if (shapeKind != kFixtureShapeChain) return true;
    if (pointCount < (chainLoop ? 3 : 2)) {
        ReportTooFewVertices(instance);
        return false;
    }
    // Four points make 4 segments in a loop, the last from point 3 to point 0, and 3 segments in
    // an open chain, where the remainder below changes nothing.
    const int32_t segments = chainLoop ? pointCount : pointCount - 1;
    for (int32_t i = 0; i < segments; ++i)
        if (!PHYSICS_CHECK(Physics_ChainPointsApart(PointAt(points, i), PointAt(points, (i + 1) % pointCount))))
            return false;
    return true;
}

// --------------------------------------------------------------- table ---

CPhysicsFixture* Physics_FindFixture(int32_t id)
{
    return Physics_FixtureTable.Find(id);
}

bool Physics_DeleteFixture(int32_t id)
{
    CPhysicsFixture* fixture = Physics_FixtureTable.Find(id);
    if (fixture == nullptr) return false;
    // The entry goes before the object, so the table does not hold a dead pointer.
    Physics_FixtureTable.Delete(id);
    delete fixture;
    return true;
}

void Physics_ResetFixtures()
{
    // Pointers got from Physics_FindFixture are dead after this, and an old id may later name a
    // new definition.
    Physics_FixtureTable.DeleteAll();
    LastFixtureId = 0;
}
