// Paths: a line through control points, each with a speed factor, drawn
// as straight segments or as a smooth curve, open or closed. Instances
// travel along a path by fraction of its length; the motion planners
// write their routes into paths.
//
// The control points are what the author placed. The computed points are
// the polyline that stands for the line: the control points themselves
// for a straight path, or a subdivision of quadratic curve pieces for a
// smooth one. Every query reads the computed points.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CDataChunk;

// speed is a percentage of the mover's speed: 100 is its own speed.
struct PathPoint {
    float x;
    float y;
    float speed;
};

// distance: length of the polyline from the first computed point to this
// one (0 for the first).
struct PathComputedPoint {
    float x;
    float y;
    float speed;
    float distance;
};

// Path kinds.
constexpr int32_t PATH_KIND_STRAIGHT = 0;
constexpr int32_t PATH_KIND_SMOOTH = 1;
// Subdivision depth of smooth paths; each curve piece adds at most
// 2^precision - 1 points.
constexpr int32_t kPathMaxPrecision = 8;
constexpr int32_t kPathDefaultPrecision = 4;
// A drawn path has a vertex about every 4 units of its length, and at most
// this many (a path over 262,144 units long).
constexpr float kPathDrawVerticesPerUnit = 0.25f;
constexpr int32_t kPathDrawMaxVertices = 65536;

// Invariant: every change of the control points, the kind, the closed flag
// or the precision ends by recomputing the computed points, their
// distances, the length and the time, so every query sees a consistent
// path. A path read from the data file computes them at its first query
// instead (most of a game's paths are never followed), with the same
// result. When memory for the computed points cannot be had the path has
// none (length and time 0) until the next change.
class CPath {
public:
    // No points, straight, closed, precision 4, length and time 0.
    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // ------------------------------------------------------------ queries

    float GetLength() const
    {
        Settle();
        return m_length;
    }
    // The length divided by the average speed factor (as a fraction of
    // 100) along it: a path whose points all have speed 100 takes its
    // length in time. The mover's speed scales it.
    float GetTime() const
    {
        Settle();
        return m_time;
    }
    int32_t GetPointCount() const { return m_pointCount; }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    // Control point i; outside the points a zero point shared by all paths.
    const PathPoint& GetPoint(int32_t i) const;

    int32_t GetComputedCount() const
    {
        Settle();
        return m_computedCount;
    }
    // The computed polyline, GetComputedCount() points (null for none).
    const PathComputedPoint* GetComputedPoints() const
    {
        Settle();
        return m_computed;
    }

    // Position and point speed at fraction t of the length, t clamped to
    // 0..1, interpolated between the computed points around it. A path
    // without points gives (0, 0) with speed 100; one of a single computed
    // point or of length 0 gives its first computed point.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;

    // ------------------------------------------------------------ changes

    // 0 and 1 are kept; any other kind becomes straight (0).
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..kPathMaxPrecision.
    void SetPrecision(int32_t precision);

    // Appends a control point; its index, -1 when no memory can be had
    // (the path unchanged).
    int32_t AddPoint(float x, float y, float speed);
    // For 0 <= i <= count the point becomes point i and the later points
    // move up one place; false for any other i or without memory.
    bool InsertPoint(int32_t i, float x, float y, float speed);
    // For 0 <= i < count; false otherwise.
    bool ChangePoint(int32_t i, float x, float y, float speed);
    // For 0 <= i < count the later points move down one place; false
    // otherwise.
    bool DeletePoint(int32_t i);
    // Frees both point arrays; no points, length and time 0. Kind, closed
    // flag and precision stay.
    void Clear();

    // Becomes a copy of src's kind, closed flag, precision and control
    // points. False (unchanged) for a null src, src itself, or without
    // memory.
    bool Assign(const CPath* src);
    // Appends src's control points after this path's; kind, closed flag
    // and precision stay this path's. A null src or one without points
    // changes nothing; false only without memory.
    bool Append(const CPath* src);

    // Adds (dx, dy) to every control point.
    void Shift(float dx, float dy);
    // Reverses the order of the control points.
    void Reverse();
    // The transforms work about the centre of the control points' bounding
    // box and leave speeds alone. Mirror: x becomes -x; Flip: y becomes
    // -y; Rotate turns counter-clockwise on the screen (y grows
    // downwards) for positive degrees; Scale multiplies by (sx, sy).
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Scale(float sx, float sy);

    // ------------------------------------------------------------ drawing

    // Draws the path as a line strip in the draw colour word at the current
    // drawing depth, untextured: N = length / 4 rounded (ties to even), one
    // more when closed, vertex k at fraction k / N, so the strip stops one
    // N-th short of the end. With `absolute` every vertex is moved by
    // (x, y); otherwise by (x, y) less the start, so the path starts at
    // (x, y). Nothing for N = 0 or a length that is not finite. Past
    // kPathDrawMaxVertices the vertices spread further apart; strips longer
    // than the vertex batch go in pieces that share their end vertices.
    void Draw(bool absolute, float x, float y) const;

    // ------------------------------------------------------------ loading

    // Replaces the path with its PATH record at file offset `record`, which
    // must lie inside the chunk: {u32 name, i32 kind, i32 closed (non-zero
    // true), i32 precision, i32 point count n, n × {f32 x, f32 y, f32
    // speed}}. The precision is clamped as SetPrecision does. False, with
    // the path unchanged, when the record or its points run outside the
    // chunk (the image records the failure) or without memory.
    bool LoadFromChunk(CDataChunk& chunk, uint32_t record);

    // Checks the invariants: counts within capacities, precision in range,
    // distances from 0 non-decreasing with the last one the length, and no
    // length or time without computed points. For tests.
    bool Validate() const;

private:
    // The computed points of a path loaded since its last query.
    void Settle() const
    {
        if (m_stale) Recompute();
    }
    bool ReservePoints(int32_t count);
    bool AddComputed(const PathComputedPoint& point) const;
    void Subdivide(int32_t level, const PathComputedPoint& a, const PathComputedPoint& b,
                   const PathComputedPoint& c) const;
    bool ComputeStraight() const;
    bool ComputeSmooth() const;
    void ComputeLengthAndTime() const;
    void Recompute() const;
    // x' = m[0]·x + m[1]·y, y' = m[2]·x + m[3]·y about the centre.
    void TransformAboutCentre(const float m[4]);

    PathPoint* m_points = nullptr;
    int32_t m_pointCapacity = 0;
    int32_t m_pointCount = 0;
    int32_t m_kind = PATH_KIND_STRAIGHT;
    bool m_closed = true;
    int32_t m_precision = kPathDefaultPrecision;
    // What the control points give, made again by Recompute; a query of a
    // stale path makes it first, hence mutable.
    mutable PathComputedPoint* m_computed = nullptr;
    mutable int32_t m_computedCapacity = 0;
    mutable int32_t m_computedCount = 0;
    mutable float m_length = 0.0f;
    mutable float m_time = 0.0f;
    // Set when a computed point could not be stored during a recompute.
    mutable bool m_computeFailed = false;
    // The control points changed without a recompute (a load).
    mutable bool m_stale = false;
};
