/*
 * Predicts whether the library will accept a polygon, a chain segment or a set of mass values,
 * without calling the function that would stop. A polygon passes through welding, hull wrapping,
 * edge lengths and area in that order, each stage working on the previous one's output. Mass sums
 * gather shape by shape and are judged once at the end. Most limits are written as negated
 * comparisons, so a NaN counts as a refusal.
 */
#include "Physics/PhysicsChecks.h"

#include <cfloat>

namespace {

constexpr float kWeldDistance = 0.5f * b2_linearSlop;

// The points b2PolygonShape::Set keeps: each one not within the weld
// distance of a point kept before it.
int32_t WeldPoints(const b2Vec2* points, int32_t count, b2Vec2* kept)
{
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool unique = true;
        // Compares squared distances, which avoids a square root; a point is dropped at the first
        // kept point that is too near, so the order of the input decides which of two close points
        // survives.
        for (int32_t j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(points[i], kept[j]) >= kWeldDistance * kWeldDistance;
        if (unique) kept[n++] = points[i];
    }
    return n;
}

// The gift-wrapped hull of b2PolygonShape::Set, into hull; its vertex
// count, or 0 when the walk would run past the vertex limit (the library
// stops there).
int32_t WrapHull(const b2Vec2* ps, int32_t n, b2Vec2* hull)
{
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i) {
        const float x = ps[i].x;
        // The rightmost point, the lowest one on a tie, is sure to be a hull corner, so the walk
        // can start and end there.
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int32_t m = 0;
    for (int32_t ih = i0;;) {
        // Tested before the write, so hull never overflows even if rounding keeps the walk from
        // returning to i0.
        if (m == kPhysicsPolygonPoints) return 0;
        hull[m] = ps[ih];
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            // The candidate is the current vertex itself and gives no direction, so the next point
            // replaces it untested.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - hull[m];
            const b2Vec2 v = ps[j] - hull[m];
            const float c = b2Cross(r, v);
            // A negative cross product puts j clockwise of the candidate, so the walk runs
            // counter-clockwise. On a line the farther point wins, which drops points in mid-edge:
            // from (2,0) with candidate (2,1), j at (2,2) gives c = 0 and 4 > 1, so j is taken.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) return m;
    }
}

// The area of the triangles fanned from the first vertex, as the centroid
// and the mass computations of the library sum it.
float FanArea(const b2Vec2* vertices, int32_t count)
{
    const b2Vec2 s = vertices[0];
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 e1 = vertices[i] - s;
        const b2Vec2 e2 = (i + 1 < count ? vertices[i + 1] : vertices[0]) - s;
        // The square (0,0), (1,0), (1,1), (0,1) sums 0 + 0.5 + 0.5 + 0 = 1; a clockwise order
        // would give -1.
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

} // namespace

bool Physics_PolygonHullValid(const b2Vec2* points, int32_t count)
{
    if (count < 3 || count > kPhysicsPolygonPoints) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!Physics_IsPoint(points[i])) return false;
    b2Vec2 kept[kPhysicsPolygonPoints];
    const int32_t n = WeldPoints(points, count, kept);
    if (n < 3) return false;
    b2Vec2 hull[kPhysicsPolygonPoints];
    const int32_t m = WrapHull(kept, n, hull);
    if (m < 3) return false;
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 edge = hull[i + 1 < m ? i + 1 : 0] - hull[i];
        if (!(edge.LengthSquared() > FLT_EPSILON * FLT_EPSILON)) return false;
    }
    return FanArea(hull, m) > FLT_EPSILON;
}

float Physics_PolygonMassArea(const b2PolygonShape& shape)
{
    return shape.m_count >= 3 ? FanArea(shape.m_vertices, shape.m_count) : 0.0f;
}

bool Physics_ChainPointsApart(const b2Vec2& a, const b2Vec2& b)
{
    return b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop;
}

void SPhysicsMassSum::Add(const b2Shape& shape, float density)
{
    if (density == 0.0f || !usable) return;
    if (shape.GetType() == b2Shape::e_polygon &&
        !(Physics_PolygonMassArea(static_cast<const b2PolygonShape&>(shape)) > FLT_EPSILON)) {
        usable = false;
        return;
    }
    b2MassData data;
    shape.ComputeMass(&data, density);
    mass += data.mass;
    // Holds the sum of mass times centre, not a centre; Acceptable divides it by the total mass.
    centre += data.mass * data.center;
    inertia += data.I;
    usable = Physics_IsAmount(mass) && Physics_IsMagnitude(inertia) && Physics_IsMagnitude(centre.x) &&
             Physics_IsMagnitude(centre.y);
}

bool SPhysicsMassSum::Acceptable() const
{
    if (!usable || (mass != 0.0f && mass < kPhysicsMinMass)) return false;
    if (!(inertia > 0.0f)) return true;
    const b2Vec2 local = mass > 0.0f ? (1.0f / mass) * centre : b2Vec2(0.0f, 0.0f);
    // Moves the inertia from the body's origin to the centre of mass. With mass 2, centre sum
    // (6,0) and inertia 20, local is (3,0) and 20 - 2 × 9 = 2 is compared with the minimum.
    return inertia - mass * b2Dot(local, local) > kPhysicsMinInertia;
}

bool Physics_MassDataValid(float mass, const b2Vec2& centre, float inertia)
{
    if (!Physics_IsMagnitude(mass) || !Physics_IsPoint(centre) || !Physics_IsMagnitude(inertia)) return false;
    const float used = mass <= 0.0f ? 1.0f : mass;
    if (used < kPhysicsMinMass) return false;
    return !(inertia > 0.0f) || inertia - used * b2Dot(centre, centre) > kPhysicsMinInertia;
}
