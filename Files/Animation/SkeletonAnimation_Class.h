// Skeleton sprites and the per-instance skeletons made from them.
//
// So far only what instances call. Skeleton sprites cannot be loaded yet,
// so no instance gets a skeleton from the data file; a skeleton made here
// has no bounding-box attachments: it gives no box and collides with
// nothing. Posing, animation and the bounds come with skeletal animation.
#pragma once

#include <cstddef>
#include <cstdint>

class CSprite;
struct tagZQRECT;

// The skeleton data a skeleton sprite holds.
class CSkeletonSprite;

class CSkeletonInstance {
public:
    // A skeleton for the sprite's skeleton data; empty for null.
    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    ~CSkeletonInstance() = default;
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Becomes a copy of the source's skeleton.
    void Assign(const CSkeletonInstance* source);

    // Frames of the animation on the track; 0 for a bad or empty track.
    int32_t GetAnimationFrames(int32_t track) const;

    // The box of the posed skeleton's bounds; false without bounds.
    bool GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, int32_t frame, float x,
                        float y, float xscale, float yscale, float angle);

    // Precise tests of the skeleton posed at (frame, x, y, xscale, yscale,
    // angle) against a shape in room pixels.
    bool CollidePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                          float y1, float x2, float y2);
    bool CollideEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                        const tagZQRECT& rectangle);
    bool CollideLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
    // Against another instance's sprite mask: its sprite, bounding box,
    // frame and placement.
    bool CollideMask(int32_t frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite,
                     const tagZQRECT& box, int32_t otherFrame, float otherX, float otherY, float otherXScale,
                     float otherYScale, float otherAngle);
    // Against another skeleton posed at its own frame and placement.
    bool CollideSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, int32_t otherFrame, float otherX, float otherY, float otherXScale,
                         float otherYScale, float otherAngle);

private:
    CSkeletonSprite* m_sprite;
};
