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

// The skeleton data a skeleton sprite holds. So far it keeps the record's
// skeleton block as it was handed over; the skeleton is built from it with
// skeletal animation.
class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite() = default;
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // The skeleton block of a sprite record: `block` holds the JSON text
    // (jsonLength bytes), the atlas text (atlasLength) and the page image
    // (imageLength) one after another, inside the loaded data image, which
    // outlives the sprite. The caller has checked that all three lie there.
    bool LoadFromMemory(const uint8_t* block, int32_t jsonLength, int32_t atlasLength, int32_t imageLength,
                        int32_t pageWidth, int32_t pageHeight);

    // A skeleton from a ".json" file and the atlas beside it. Skeletons are
    // built from their texts with skeletal animation; until then no file
    // loads, and IsLoaded stays false.
    void LoadFromFile(const char* path);
    // True when the skeleton's data is held.
    bool IsLoaded() const { return m_block != nullptr; }

    // Draws the skeleton posed at `frame` for the current instance (angle
    // in degrees). Nothing is drawn until skeletons can be posed.
    void Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
              float alpha);

    const uint8_t* Block() const { return m_block; }
    int32_t JsonLength() const { return m_jsonLength; }
    int32_t AtlasLength() const { return m_atlasLength; }
    int32_t ImageLength() const { return m_imageLength; }
    int32_t PageWidth() const { return m_pageWidth; }
    int32_t PageHeight() const { return m_pageHeight; }

private:
    const uint8_t* m_block = nullptr;
    int32_t m_jsonLength = 0;
    int32_t m_atlasLength = 0;
    int32_t m_imageLength = 0;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
};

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
