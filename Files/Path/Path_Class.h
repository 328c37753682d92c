// Paths: a line through control points, each with a speed factor, that
// instances travel along by fraction of its length.
//
// So far only straight paths and what path following reads: adding points,
// the closed flag, the length and the position at a fraction. Smooth
// paths, editing, transforms, drawing and the PATH record come with the
// rooms.
#pragma once

#include <cstddef>
#include <cstdint>

// speed is a percentage of the mover's speed.
struct PathPoint {
    float x;
    float y;
    float speed;
};

// distance: length of the polyline from the first computed point to this
// one.
struct PathComputedPoint {
    float x;
    float y;
    float speed;
    float distance;
};

// Invariant: every change of the control points or the closed flag ends by
// recomputing the computed points, their distances and the length.
class CPath {
public:
    // No points, closed, length 0.
    CPath();
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Appends a control point; the index of the new point, -1 when no
    // memory can be had.
    int32_t AddPoint(float x, float y, float speed);
    void SetClosed(bool closed);

    float GetLength() const { return m_length; }
    // Position and point speed at fraction t of the length, t clamped to
    // 0..1, by linear interpolation between computed points. An empty path
    // gives (0, 0) with speed 100.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;

private:
    void Recompute();

    PathPoint* m_points = nullptr;
    int32_t m_pointCount = 0;
    PathComputedPoint* m_computed = nullptr;
    int32_t m_computedCount = 0;
    bool m_closed = true;
    float m_length = 0.0f;
};
