#include "Path/Path_Class.h"

#include <cmath>

#include "Platform/MemoryManager.h"

void* CPath::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CPath::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CPath::CPath() = default;

CPath::~CPath()
{
    MemoryManager_Free(m_points);
    MemoryManager_Free(m_computed);
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    void* points =
        MemoryManager_Realloc(m_points, uint64_t(m_pointCount + 1) * sizeof(PathPoint), __FILE__, __LINE__);
    if (points == nullptr) return -1;
    m_points = static_cast<PathPoint*>(points);
    m_points[m_pointCount] = PathPoint{x, y, speed};
    ++m_pointCount;
    Recompute();
    return m_pointCount - 1;
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Recompute();
}

// Straight segments: the computed points are the control points, and a
// closed path with points returns to its first one.
void CPath::Recompute()
{
    m_computedCount = 0;
    m_length = 0.0f;
    const int32_t count = m_pointCount + (m_closed && m_pointCount > 0 ? 1 : 0);
    void* computed = MemoryManager_Realloc(m_computed, uint64_t(count) * sizeof(PathComputedPoint), __FILE__, __LINE__);
    if (computed == nullptr) return;
    m_computed = static_cast<PathComputedPoint*>(computed);
    for (int32_t i = 0; i < count; ++i) {
        const PathPoint& p = m_points[i % m_pointCount];
        if (i > 0) {
            const PathComputedPoint& q = m_computed[i - 1];
            m_length += sqrtf((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
        }
        m_computed[i] = PathComputedPoint{p.x, p.y, p.speed, m_length};
    }
    m_computedCount = count;
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    if (m_computedCount == 0) return;
    const PathComputedPoint* p = &m_computed[0];
    if (m_computedCount > 1 && m_length != 0.0f && t > 0.0f) {
        if (t >= 1.0f) {
            p = &m_computed[m_computedCount - 1];
        } else {
            const float d = m_length * t;
            int32_t k = 0;
            while (k < m_computedCount - 2 && !(d < m_computed[k + 1].distance)) ++k;
            const PathComputedPoint& a = m_computed[k];
            const PathComputedPoint& b = m_computed[k + 1];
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
