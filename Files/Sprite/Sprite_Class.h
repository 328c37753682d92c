// Sprites: runs of equally sized frames with an origin, a bounding box and
// collision settings.
//
// So far only what instance geometry reads: the box, origin, size, frame
// count, collision kind and sprite kind, and the precise tests, which know
// box-only sprites. Frames, textures, collision masks and drawing come with
// the graphics subsystem; until then every sprite is mask-less, and a
// mask-less sprite counts every pixel of its frames as solid.
#pragma once

#include <cstddef>
#include <cstdint>

class CSkeletonSprite;

// Inclusive pixel bounds.
struct tagZQRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Sprite kinds.
constexpr int32_t kSpriteKindBitmap = 0;
constexpr int32_t kSpriteKindVector = 1;
constexpr int32_t kSpriteKindSkeleton = 2;

class CSprite {
public:
    // An empty sprite: no frames, box all 0, origin (0, 0), size 1 x 1,
    // precise, bitmap kind.
    CSprite();
    virtual ~CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Precise tests of one placed frame against a shape in room pixels.
    // Each answers true at once for a sprite without masks (the caller has
    // already found the boxes overlapping) and false for one without frames.
    bool PointCollision(int32_t frame, int32_t x, int32_t y, int32_t pointX, int32_t pointY, float xscale,
                        float yscale, float angle);
    bool RectangleCollision(int32_t frame, const tagZQRECT& box, int32_t x, int32_t y, const tagZQRECT& rectangle,
                            float xscale, float yscale, float angle);
    bool EllipseCollision(int32_t frame, const tagZQRECT& box, int32_t x, int32_t y, const tagZQRECT& rectangle,
                          float xscale, float yscale, float angle);
    bool LineCollision(int32_t frame, const tagZQRECT& box, int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, float xscale, float yscale, float angle);

    // True when the sprite can answer a precise test: it has frames.
    bool HasFrames() const { return frameCount > 0; }

    tagZQRECT bbox;
    int32_t frameCount;
    int32_t width;
    int32_t height;
    int32_t xorigin;
    int32_t yorigin;
    bool precise;           // collision kind 1: per-pixel masks
    bool rotatedRectangle;  // collision kind 2: the rotated bounding rectangle
    bool masksPresent;
    int32_t kind;
    CSkeletonSprite* skeleton;  // skeleton sprites only
};

// Pixel test of two placed frames over the overlap of their boxes (room
// pixels, inclusive). False when sprite2 is null, either sprite has no
// frames or the boxes do not overlap.
bool PreciseCollision(CSprite* sprite1, int32_t frame1, const tagZQRECT& box1, int32_t x1, int32_t y1,
                      float xscale1, float yscale1, float angle1, CSprite* sprite2, int32_t frame2,
                      const tagZQRECT& box2, int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2);
