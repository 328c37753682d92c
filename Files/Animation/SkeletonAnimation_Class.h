// Skeleton sprites and the per-instance skeletons made from them.
//
// So far only what instances call. Skeleton sprites cannot be loaded yet,
// so no instance gets a skeleton from the data file; a skeleton made here
// has no bounding-box attachments: it gives no box and collides with
// nothing. Posing, animation and the bounds come with skeletal animation.
#pragma once

#include <cstddef>
#include <cstdint>

class CInstance;
class CSkeletonInstance;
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
    // True when the skeleton's reader, data and atlas all exist: none do
    // until skeletons are built from their texts.
    bool IsValid() const { return false; }

    // The data's animations, skins and slots in the data's order (a slot's
    // setup attachment "(none)" when it has none); no data holds none.
    int32_t GetAnimationCount() const { return 0; }
    const char* GetAnimationName(int32_t index) const;
    int32_t GetSkinCount() const { return 0; }
    const char* GetSkinName(int32_t index) const;
    int32_t GetSlotCount() const { return 0; }
    // False for an index outside the slots.
    bool GetSlot(int32_t index, const char** name, const char** bone, const char** attachment) const;

    // Drawing a posed skeleton (animation and skin null: the first and the
    // default; angles in degrees). Nothing is drawn until skeletons can be
    // posed.
    void DrawFrame(const char* animation, const char* skin, int32_t frame, uint32_t colour, CInstance* instance,
                   float x, float y, float xscale, float yscale, float angle, float alpha);
    void DrawTime(const char* animation, const char* skin, uint32_t colour, float time, float x, float y,
                  float xscale, float yscale, float angle, float alpha);
    // A copy of the instance's skeleton posed at the frame; the skeleton
    // itself does not change.
    void DrawInstance(CSkeletonInstance* skeleton, const char* animation, const char* skin, uint32_t colour,
                      float frame, float x, float y, float xscale, float yscale, float angle, float alpha);
    // The outlines of the bounding boxes of the pose.
    void DrawCollision(const char* animation, int32_t frame, uint32_t colour, float x, float y, float xscale,
                       float yscale, float angle);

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

    // ------------------------------------------------ animation, skins
    // The least forms of what the skeleton built-ins call: a skeleton
    // holds no data yet, so it has no tracks, animations, skins, slots,
    // bones or bounding boxes, and each answers as for a name or index
    // it does not have.

    // Plays the named animation (null: the first) looping on track 0, or
    // on the given track; nothing for a name the skeleton does not have.
    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int32_t track);
    // The animation on the track; "" for a bad or empty track.
    const char* GetAnimationName(int32_t track) const;
    // Seconds, or frames at the game speed; 0 after "WARNING: Could not
    // find animation \"%s\"\n" on the debug console for a name not found.
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;
    void ClearTrack(int32_t track);
    // The track's frame; 0 for a bad track.
    float GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    void SetMix(const char* from, const char* to, float duration);
    // Switches skin (null: the default) and puts the slots back to their
    // setup attachments; "" when there is no skin.
    void SetSkin(const char* name);
    const char* GetSkinName() const;

    // ------------------------------------------------------ attachments
    bool FindAttachment(const char* slot, const char* name) const;
    // A region attachment of the sprite's frame; a sprite without frames
    // on texture pages gets "ERROR: Sprite '%s' is not valid for use as an
    // attachment\n" on the error console instead.
    void CreateAttachment(const char* name, int32_t sprite, int32_t frame, float xorigin, float yorigin,
                          float xscale, float yscale, float angle);
    void SetAttachment(const char* slot, const char* name, bool currentSkinOnly);
    // "" when the slot shows none or there is no such slot.
    const char* GetAttachmentName(const char* slot) const;

    // --------------------------------------------------- bones, bounds
    // False for a bone the skeleton does not have; the ds_map's keys are
    // the built-ins' (length, x, y, angle, ...).
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    // The rectangle enclosing the bounding boxes; false without any.
    bool GetMinMax(float* left, float* top, float* right, float* bottom);
    int32_t GetNumBounds();
    // Box `index`: its name and points (x, y pairs; points may be null);
    // false for an index outside the boxes.
    bool GetBounds(int32_t index, const char** name, int32_t* pointCount, float* points);

    // Whether the bounding boxes are outlined when the skeleton draws.
    bool collisionDraw = false;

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
