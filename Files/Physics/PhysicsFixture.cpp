#include "Physics/PhysicsFixture.h"

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kFixtureTableBuckets = 1024;

// Values are deleted by Physics_DeleteFixture; whatever is left at exit is
// deleted with the table.
CChainedHash<CPhysicsFixture> FixtureTable(kFixtureTableBuckets);
int32_t LastFixtureId = 0;

} // namespace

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
    FixtureTable.Insert(id, this);
}

void CPhysicsFixture::SetCircleShape(float shapeRadius)
{
    shapeKind = kFixtureShapeCircle;
    radius = shapeRadius;
    pointCount = 0;
}

void CPhysicsFixture::SetPolygonShape()
{
    shapeKind = kFixtureShapePolygon;
    pointCount = 0;
}

bool CPhysicsFixture::AddPoint(float px, float py)
{
    if (shapeKind != kFixtureShapePolygon || pointCount == kFixtureMaxPolygonPoints) return false;
    points[pointCount++] = SFixturePoint{px, py};
    return true;
}

CPhysicsFixture* Physics_FindFixture(int32_t id)
{
    return FixtureTable.Find(id);
}

bool Physics_DeleteFixture(int32_t id)
{
    CPhysicsFixture* fixture = FixtureTable.Find(id);
    if (fixture == nullptr) return false;
    FixtureTable.Delete(id);
    delete fixture;
    return true;
}
