/*
 * Keeps a path's control points and derives from them the polyline that queries and drawing read.
 * The editing methods change the control points or settings and then call Recompute, which picks
 * the straight or smooth builder and afterwards walks the result once for distances, length and
 * time. Loading only marks the path stale, and Settle runs the same recompute at the next query.
 * Array growth goes through one helper that leaves the old block in place on failure, and the path
 * owns both arrays until Clear frees them. Mirror, Flip, Rotate and Scale differ only in the 2x2
 * matrix they hand to one shared transform.
 */
#include "Path/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"

namespace {

// PATH record layout.
constexpr uint32_t kRecordKind = 4;
constexpr uint32_t kRecordClosed = 8;
constexpr uint32_t kRecordPrecision = 12;
constexpr uint32_t kRecordPointCount = 16;
// Also the size of the fixed fields, since the point table follows them directly; LoadFromChunk
// uses it for its first bounds check.
constexpr uint32_t kRecordPoints = 20;
constexpr uint32_t kPointSize = 12;

// Spare room taken when an array grows, so that adding points one by one
// does not reallocate every time.
constexpr int32_t kPointGrowth = 5;
constexpr int32_t kComputedGrowth = 10;

// A half of a curve piece is refined only while its control leg is longer
// than 4 units (squared: 16), so short pieces stay coarse.
constexpr float kSubdivideLegSquared = 16.0f;

// The speed sum of a segment times this is the segment's average speed as
// a fraction of 100.
constexpr float kSpeedSumToFraction = 0.005f;

constexpr float kDegreesToRadians = 0.017453292f;

// The bounding box of the control points starts from these.
constexpr float kBoxStartMin = 100000000.0f;
// The maximum starts below the minimum so that the first point sets both.
constexpr float kBoxStartMax = -100000000.0f;

const PathPoint kNoPoint = {0.0f, 0.0f, 0.0f};

int32_t ClampPrecision(int32_t precision)
{
    return precision < 0 ? 0 : precision > kPathMaxPrecision ? kPathMaxPrecision : precision;
}

// The distance stays 0 here; ComputeLengthAndTime fills it in once the whole polyline exists.
PathComputedPoint FromControl(const PathPoint& p) { return PathComputedPoint{p.x, p.y, p.speed, 0.0f}; }

PathComputedPoint Average(const PathComputedPoint& a, const PathComputedPoint& b)
{
    return PathComputedPoint{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f, 0.0f};
}

float LegSquared(const PathComputedPoint& a, const PathComputedPoint& b)
{
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

// Grows a block of `capacity` elements of `size` bytes to hold `needed`,
// with `spare` more; false (block unchanged) without memory.
bool Grow(void** block, int32_t* capacity, int32_t needed, int32_t spare, size_t size)
{
    if (needed <= *capacity) return true;
    // Added in 64 bits so that a count near the int32_t limit does not overflow before the size is
    // worked out.
    const int64_t slots = int64_t(needed) + spare;
    void* grown = MemoryManager_Realloc(*block, uint64_t(slots) * size, __FILE__, __LINE__);
    // Block and capacity are written only after success, so on failure the caller still owns the
    // old array with its true capacity.
    if (grown == nullptr) return false;
    *block = grown;
    *capacity = int32_t(slots);
    return true;
}

}  // namespace

// Being noexcept, it may return null, and a new-expression then skips the constructor and yields
// null. Callers must test the result.
void* CPath::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CPath::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CPath::~CPath()
{
    Clear();
}

// ============================================================== queries ===

const PathPoint& CPath::GetPoint(int32_t i) const
{
    return i >= 0 && i < m_pointCount ? m_points[i] : kNoPoint;
}

// Scans the computed points from the start for the segment holding the wanted distance, so the
// cost grows with their number. A NaN t fails the t > 0 test and gives the first point.
void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    Settle();
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    if (m_computedCount == 0) return;
    const PathComputedPoint* p = &m_computed[0];
    if (m_computedCount > 1 && m_length != 0.0f && t > 0.0f) {
        if (t >= 1.0f) {
            p = &m_computed[m_computedCount - 1];
        } else {
            // With distances 0, 10 and 30 and t = 0.5, d is 15: the scan passes the first segment,
            // stops at k = 1, and f = (15 - 10) / 20 = 0.25. The bound of count - 2 keeps k + 1
            // inside the array even when rounding brings d up to the full length.
            const float d = m_length * t;
            int32_t k = 0;
            while (k < m_computedCount - 2 && !(d < m_computed[k + 1].distance)) ++k;
            const PathComputedPoint& a = m_computed[k];
            const PathComputedPoint& b = m_computed[k + 1];
            // A segment of zero length would divide by zero below; its start point is the answer
            // instead.
            if (b.distance != a.distance) {
                const float f = (d - a.distance) / (b.distance - a.distance);
                *x = a.x + (b.x - a.x) * f;
                *y = a.y + (b.y - a.y) * f;
                *speed = a.speed + (b.speed - a.speed) * f;
                return;
            }
            p = &a;
        }
    }
    *x = p->x;
    *y = p->y;
    *speed = p->speed;
}

float CPath::GetX(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return x;
}

float CPath::GetY(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return y;
}

float CPath::GetSpeed(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return speed;
}

// ============================================================== changes ===

void CPath::SetKind(int32_t kind)
{
    // The unsigned comparison catches negative kinds too: -1 becomes a huge value and falls back
    // to straight.
    m_kind = uint32_t(kind) <= uint32_t(PATH_KIND_SMOOTH) ? kind : PATH_KIND_STRAIGHT;
    Recompute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = ClampPrecision(precision);
    Recompute();
}

bool CPath::ReservePoints(int32_t count)
{
    void* block = m_points;
    // Grow works on a void* copy because m_points has another pointer type; the member is set only
    // when growing succeeded.
    if (!Grow(&block, &m_pointCapacity, count, kPointGrowth, sizeof(PathPoint))) return false;
    m_points = static_cast<PathPoint*>(block);
    return true;
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    const int32_t index = m_pointCount;
    return InsertPoint(index, x, y, speed) ? index : -1;
}

bool CPath::InsertPoint(int32_t i, float x, float y, float speed)
{
    // The index is tested before reserving, so a bad index never grows the array. Passing i equal
    // to the count is an append, where the move below covers zero bytes.
    if (i < 0 || i > m_pointCount || !ReservePoints(m_pointCount + 1)) return false;
    // The ranges overlap, hence memmove. Inserting at 1 among 4 points moves points 1 to 3 into
    // places 2 to 4.
    memmove(&m_points[i + 1], &m_points[i], size_t(m_pointCount - i) * sizeof(PathPoint));
    m_points[i] = PathPoint{x, y, speed};
    ++m_pointCount;
    Recompute();
    return true;
}

bool CPath::ChangePoint(int32_t i, float x, float y, float speed)
{
    if (i < 0 || i >= m_pointCount) return false;
    m_points[i] = PathPoint{x, y, speed};
    Recompute();
    return true;
}

bool CPath::DeletePoint(int32_t i)
{
    if (i < 0 || i >= m_pointCount) return false;
    memmove(&m_points[i], &m_points[i + 1], size_t(m_pointCount - i - 1) * sizeof(PathPoint));
    --m_pointCount;
    Recompute();
    return true;
}

// Resets pointers, capacities and counts together, so the path can be filled again afterwards.
// Clearing the stale flag as well means no recompute is pending for a path that is already
// consistently empty.
void CPath::Clear()
{
    MemoryManager_Free(m_points);
    MemoryManager_Free(m_computed);
    m_points = nullptr;
    m_computed = nullptr;
    m_pointCapacity = m_pointCount = 0;
    m_computedCapacity = m_computedCount = 0;
    m_length = 0.0f;
    m_time = 0.0f;
    m_stale = false;
}

bool CPath::Assign(const CPath* src)
{
    if (src == nullptr || src == this) return false;
    const int32_t count = src->m_pointCount;
    PathPoint* points = nullptr;
    if (count > 0) {
        // The copy is made before the old points are freed, so running out of memory leaves this
        // path as it was.
        points = static_cast<PathPoint*>(
            MemoryManager_Alloc(uint64_t(count) * sizeof(PathPoint), __FILE__, __LINE__, false));
        if (points == nullptr) return false;
        memcpy(points, src->m_points, size_t(count) * sizeof(PathPoint));
    }
    MemoryManager_Free(m_points);
    m_points = points;
    // The capacity is exactly the count, without spare room; the next insertion grows the array.
    m_pointCapacity = m_pointCount = count;
    m_kind = src->m_kind;
    m_closed = src->m_closed;
    m_precision = src->m_precision;
    Recompute();
    return true;
}

bool CPath::Append(const CPath* src)
{
    if (src == nullptr || src->m_pointCount == 0) return true;
    // src may be this path: its count is taken before the array grows and
    // its points are read from the grown array.
    const int32_t added = src->m_pointCount;
    if (!ReservePoints(m_pointCount + added)) return false;
    // When a path is appended to itself the ranges do not overlap: with 3 points, places 0 to 2
    // are copied to 3 to 5.
    memcpy(&m_points[m_pointCount], src->m_points, size_t(added) * sizeof(PathPoint));
    m_pointCount += added;
    Recompute();
    return true;
}

void CPath::Shift(float dx, float dy)
{
    for (int32_t i = 0; i < m_pointCount; ++i) {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
    Recompute();
}

void CPath::Reverse()
{
    if (m_pointCount < 2) return;
    for (int32_t i = 0, j = m_pointCount - 1; i < j; ++i, --j) {
        const PathPoint swap = m_points[i];
        m_points[i] = m_points[j];
        m_points[j] = swap;
    }
    Recompute();
}

// Finds the bounding box first, then applies the matrix to offsets from its centre and adds the
// centre back. Mirroring points at x = 0 and x = 10 has centre 5, so the offset -5 becomes 5 and
// the first point lands at 10.
void CPath::TransformAboutCentre(const float m[4])
{
    float minX = kBoxStartMin, minY = kBoxStartMin, maxX = kBoxStartMax, maxY = kBoxStartMax;
    for (int32_t i = 0; i < m_pointCount; ++i) {
        minX = fminf(minX, m_points[i].x);
        minY = fminf(minY, m_points[i].y);
        maxX = fmaxf(maxX, m_points[i].x);
        maxY = fmaxf(maxY, m_points[i].y);
    }
    const float cx = m_pointCount > 0 ? (minX + maxX) / 2.0f : 0.0f;
    const float cy = m_pointCount > 0 ? (minY + maxY) / 2.0f : 0.0f;
    for (int32_t i = 0; i < m_pointCount; ++i) {
        // Both offsets are taken before either coordinate is written, because the second row of
        // the matrix needs the old x.
        const float x = m_points[i].x - cx;
        const float y = m_points[i].y - cy;
        m_points[i].x = m[0] * x + m[1] * y + cx;
        m_points[i].y = m[2] * x + m[3] * y + cy;
    }
    Recompute();
}

void CPath::Mirror()
{
    static const float kMirror[4] = {-1.0f, 0.0f, 0.0f, 1.0f};
    TransformAboutCentre(kMirror);
}

void CPath::Flip()
{
    static const float kFlip[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    TransformAboutCentre(kFlip);
}

void CPath::Rotate(float degrees)
{
    const float r = degrees * kDegreesToRadians;
    const float c = cosf(r);
    const float s = sinf(r);
    // With y growing downwards, 90 degrees takes the offset (1, 0) to (0, -1), which is up on the
    // screen.
    const float turn[4] = {c, s, -s, c};
    TransformAboutCentre(turn);
}

void CPath::Scale(float sx, float sy)
{
    const float scale[4] = {sx, 0.0f, 0.0f, sy};
    TransformAboutCentre(scale);
}

// ============================================================ computing ===

bool CPath::AddComputed(const PathComputedPoint& point) const
{
    void* block = m_computed;
    if (!Grow(&block, &m_computedCapacity, m_computedCount + 1, kComputedGrowth, sizeof(PathComputedPoint))) {
        // The flag stays set for the rest of the recompute. The builders ignore the single results
        // and report it once at the end, so a later append that succeeds cannot hide a gap.
        m_computeFailed = true;
        return false;
    }
    m_computed = static_cast<PathComputedPoint*>(block);
    m_computed[m_computedCount++] = point;
    return true;
}

// The quadratic curve from a to c with control point b, to `level` halvings;
// appends the inner points in order (never a or c).
void CPath::Subdivide(int32_t level, const PathComputedPoint& a, const PathComputedPoint& b,
                      const PathComputedPoint& c) const
{
    // Ends the recursion; it also means that precision 0 adds no inner points at all.
    if (level == 0) return;
    // The curve's point at its middle parameter, and the joint of its two halves. For a = (0, 0),
    // b = (8, 0), c = (8, 8) it is (6, 2). Speed is blended with the same weights.
    const PathComputedPoint m = {(a.x + 2.0f * b.x + c.x) * 0.25f, (a.y + 2.0f * b.y + c.y) * 0.25f,
                                 (a.speed + 2.0f * b.speed + c.speed) * 0.25f, 0.0f};
    // The first half goes before m and the second after it, which keeps the points in path order
    // as the distances require. The halves are tested separately, so one side can be refined while
    // the other stays coarse.
    if (LegSquared(b, a) > kSubdivideLegSquared) Subdivide(level - 1, a, Average(a, b), m);
    AddComputed(m);
    if (LegSquared(b, c) > kSubdivideLegSquared) Subdivide(level - 1, m, Average(b, c), c);
}

// The control points, and back to the first one when closed.
bool CPath::ComputeStraight() const
{
    for (int32_t i = 0; i < m_pointCount; ++i) AddComputed(FromControl(m_points[i]));
    if (m_closed && m_pointCount > 0) AddComputed(FromControl(m_points[0]));
    return !m_computeFailed;
}

// One curve piece per control point from the midpoint before it to the
// midpoint after it; an open path skips the pieces around its ends and
// runs from its first to its last point instead.
bool CPath::ComputeSmooth() const
{
    const int32_t n = m_pointCount;
    if (n == 0) return true;
    const int32_t c = m_closed ? 1 : 0;
    if (!m_closed) AddComputed(FromControl(m_points[0]));
    // With 4 points an open path runs i from 0 to 1, two pieces, while a closed one runs from 0 to
    // 3, where the modulo lets the last piece use points 3, 0 and 1. An open path of fewer than 3
    // points has no pieces and is just its two ends.
    for (int32_t i = 0; i <= n + 2 * c - 3; ++i) {
        const PathComputedPoint p0 = FromControl(m_points[i % n]);
        const PathComputedPoint p1 = FromControl(m_points[(i + 1) % n]);
        const PathComputedPoint p2 = FromControl(m_points[(i + 2) % n]);
        // The midpoints where pieces meet are not appended, so a straight segment joins the inner
        // points on either side of them.
        Subdivide(m_precision, Average(p0, p1), p1, Average(p1, p2));
    }
    if (m_closed && m_computedCount > 0) {
        // Copied to a local because AddComputed may move the array while it still reads its
        // argument. A closed smooth path thus starts and ends at its first inner point, not at
        // control point 0.
        const PathComputedPoint first = m_computed[0];
        AddComputed(first);
    } else if (!m_closed) {
        AddComputed(FromControl(m_points[n - 1]));
    }
    return !m_computeFailed;
}

// Keeps a running sum of segment lengths and stores it in each point, so the last distance equals
// m_length exactly.
void CPath::ComputeLengthAndTime() const
{
    m_length = 0.0f;
    m_time = 0.0f;
    if (m_computedCount == 0) return;
    m_computed[0].distance = 0.0f;
    for (int32_t i = 1; i < m_computedCount; ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        const float d = sqrtf(LegSquared(a, b));
        m_length += d;
        b.distance = m_length;
        // Speeds 50 and 100 sum to 150, a factor of 0.75, so a segment 30 long takes 40.
        m_time += d / ((a.speed + b.speed) * kSpeedSumToFraction);
    }
}

// Const because it writes only mutable members. The stale flag is cleared even when the computing
// fails, so queries do not retry on every call. The computed array keeps its capacity for reuse.
void CPath::Recompute() const
{
    m_stale = false;
    m_computedCount = 0;
    m_computeFailed = false;
    // Any kind other than smooth is computed as straight.
    const bool computed = m_kind == PATH_KIND_SMOOTH ? ComputeSmooth() : ComputeStraight();
    // A partly built polyline is dropped whole, which leaves length and time at 0.
    if (!computed) m_computedCount = 0;
    ComputeLengthAndTime();
}

// ============================================================== drawing ===

void CPath::Draw(bool absolute, float x, float y) const
{
    // The vertex layout of the untextured 2D primitives.
    struct SLineVertex {
        float x, y, z;
        uint32_t colour;
    };
    // m_length is read directly below, so a loaded path must be computed first.
    Settle();
    float dx = x, dy = y;
    if (!absolute) {
        float startX = 0.0f, startY = 0.0f, speed = 0.0f;
        GetPosition(0.0f, &startX, &startY, &speed);
        dx -= startX;
        dy -= startY;
    }
    const float steps = std::nearbyint(m_length * kPathDrawVerticesPerUnit);
    // Written as a negation so that a NaN length is rejected too.
    if (!(steps >= 1.0f) || std::isinf(steps)) return;
    // The conversion to int happens only below the maximum, where the value fits. A length of 100
    // gives 25 vertices, or 26 when closed.
    const int32_t n =
        steps < float(kPathDrawMaxVertices) ? int32_t(steps) + (m_closed ? 1 : 0) : kPathDrawMaxVertices;
    const uint32_t colour = Graphics_GetDrawColour();
    const int32_t piece = Batch_GetMaxVertices();
    int32_t first = 0;
    do {
        const int32_t count = std::min(piece, n - first);
        SLineVertex* v = reinterpret_cast<SLineVertex*>(
            Batch_AllocVertices(BATCH_KIND_LINESTRIP, nullptr, int32_t(sizeof(SLineVertex)), count));
        if (v == nullptr) return;
        for (int32_t k = 0; k < count; ++k) {
            float px = 0.0f, py = 0.0f, speed = 0.0f;
            GetPosition(float(first + k) / float(n), &px, &py, &speed);
            v[k] = {px + dx, py + dy, CurrentDrawDepth, colour};
        }
        // Steps back one vertex so the next piece begins where this one ended. With n = 250 and
        // pieces of 100, they cover 0 to 99, 99 to 198 and 198 to 249.
        first += count - 1;
    } while (first < n - 1);
}

// ============================================================== loading ===

bool CPath::LoadFromChunk(CDataChunk& chunk, uint32_t record)
{
    // A record before the chunk wraps to an offset past its end. The fixed
    // fields first, so the offsets after them cannot wrap.
    const uint32_t at = record - chunk.Start();
    if (chunk.Bytes(at, kRecordPoints) == nullptr) return false;
    const uint32_t count = chunk.CountedTable(at + kRecordPointCount, kPointSize);
    // Checked before the count is used to size an allocation.
    if (chunk.Image().Failed()) return false;
    PathPoint* points = nullptr;
    if (count > 0) {
        points = static_cast<PathPoint*>(
            MemoryManager_Alloc(uint64_t(count) * sizeof(PathPoint), __FILE__, __LINE__, false));
        if (points == nullptr) return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t point = at + kRecordPoints + i * kPointSize;
        points[i] = PathPoint{chunk.F32(point), chunk.F32(point + 4), chunk.F32(point + 8)};
    }
    // The old points go only now, after the last early return, so a failed load leaves the path
    // unchanged.
    MemoryManager_Free(m_points);
    m_points = points;
    m_pointCapacity = m_pointCount = int32_t(count);
    m_kind = chunk.I32(at + kRecordKind);
    m_closed = chunk.I32(at + kRecordClosed) != 0;
    m_precision = ClampPrecision(chunk.I32(at + kRecordPrecision));
    // Computed at the first query.
    m_computedCount = 0;
    m_length = m_time = 0.0f;
    // The computed count was set to 0 but its array is kept; the next query's Settle refills it.
    m_stale = true;
    return true;
}

// ============================================================ checking ===

bool CPath::Validate() const
{
    // Brings a loaded path up to date first, since the checks below compare computed values.
    Settle();
    // A point array must exist exactly when the capacity is above zero.
    if (m_pointCount < 0 || m_pointCount > m_pointCapacity || (m_pointCapacity > 0) != (m_points != nullptr))
        return false;
    if (m_computedCount < 0 || m_computedCount > m_computedCapacity) return false;
    if (m_precision < 0 || m_precision > kPathMaxPrecision) return false;
    if (m_computedCount == 0) return m_length == 0.0f && m_time == 0.0f;
    if (m_computed[0].distance != 0.0f) return false;
    for (int32_t i = 1; i < m_computedCount; ++i)
        if (!(m_computed[i].distance >= m_computed[i - 1].distance)) return false;
    // Exact equality is right here, as both values come from the same running sum.
    return m_computed[m_computedCount - 1].distance == m_length;
}
