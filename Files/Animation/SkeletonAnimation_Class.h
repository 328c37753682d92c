// Skeleton sprites and the per-instance skeletons made from them.
//
// A skeleton sprite holds the shared skeleton data read from a JSON text
// and an atlas text with its page images; it draws posed skeletons into the
// vertex batch as 24-byte textured triangles. Each instance whose sprite is
// a skeleton sprite owns a CSkeletonInstance: its own skeleton, animation
// state and bounds, posed for the instance's image frame, position, scale
// and angle whenever the instance draws itself or its box is needed.
//
// The bones' y-down flag is set once at start (SkeletonAnimation_Init), so
// a skeleton posed for a collision before any skeleton has been drawn
// stands the same way up as a drawn one.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CInstance;
class CSkeletonInstance;
class CSprite;
struct Animation;
struct AnimationState;
struct AnimationStateData;
struct Atlas;
struct Event;
struct RegionAttachment;
struct Skeleton;
struct SkeletonBounds;
struct SkeletonData;
struct SkeletonJson;
struct Slot;
struct tagZQRECT;

// Start-up: the runtime's hooks installed and the y-down flag set.
void SkeletonAnimation_Init();

// The frame rate every frame and second conversion uses: the game speed
// with the newer data format, else the room's speed (30 without a room).
int32_t SkeletonAnimation_FrameRate();

// What the animation state tells: animation events (type 3) reach the
// instance drawing itself as Other event 59 with event_data a map of the
// event; everything else is ignored.
void SkeletonAnimation_StateListener(AnimationState* state, int32_t track, int32_t type, Event* event,
                                     int32_t loopCount);

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    // Skeleton data, then the reader, then the atlas with its page
    // textures freed.
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // The skeleton block of a sprite record: the scrambled JSON text
    // (jsonLength bytes), the scrambled atlas text (atlasLength) and the
    // page PNG (imageLength), one after another. The caller has checked
    // that all three lie inside the record; the block is not changed. Texts
    // that do not parse leave the sprite without data (IsValid false): it
    // draws nothing and gives no instance a skeleton.
    void LoadFromMemory(const uint8_t* block, int32_t jsonLength, int32_t atlasLength, int32_t imageLength,
                        int32_t pageWidth, int32_t pageHeight);

    // "<folder><base>.atlas" and "<folder><base>.json" for a path
    // "<folder><base>.<anything>", each from the save area first, then the
    // game's folder; page images by their page names alone. A path with no
    // folder names files of the save area, then of the game's folder.
    // False, after "Error: %s\n" when the JSON does not read, when either
    // text is missing or no data results.
    bool LoadFromFile(const char* path);
    bool LoadFromFiles(const char* base, const char* folder);

    // Reader, skeleton data and atlas all exist.
    bool IsValid() const { return m_reader != nullptr && m_data != nullptr && m_atlas != nullptr; }
    SkeletonData* Data() const { return m_data; }

    // The data's animations, skins and slots in the data's order (a slot's
    // setup attachment "(none)" when it has none); no data holds none.
    int32_t GetAnimationCount() const;
    const char* GetAnimationName(int32_t index) const;
    int32_t GetSkinCount() const;
    const char* GetSkinName(int32_t index) const;
    // False for an index outside the slots.
    bool GetSlot(int32_t index, const char** name, const char** bone, const char** attachment) const;

    // Sprite drawing: the skeleton of the instance drawing itself when it
    // has one, else the first animation in the default skin at the frame.
    void Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
              float alpha);
    // draw_skeleton: animation and skin null take the first and the
    // default. An instance with a skeleton is posed and drawn itself,
    // taking the animation and skin named.
    void DrawFrame(const char* animation, const char* skin, int32_t frame, uint32_t colour, CInstance* instance,
                   float x, float y, float xscale, float yscale, float angle, float alpha);
    // draw_skeleton_time: posed at `time` seconds.
    void DrawTime(const char* animation, const char* skin, float time, uint32_t colour, float x, float y,
                  float xscale, float yscale, float angle, float alpha);
    // draw_skeleton_instance: a copy of the instance's skeleton posed at the
    // frame; the skeleton itself does not change.
    void DrawInstance(CSkeletonInstance* source, const char* animation, const char* skin, int32_t frame,
                      uint32_t colour, float x, float y, float xscale, float yscale, float angle, float alpha);
    // draw_skeleton_collision: the outlines of the pose's bounding boxes in
    // the draw colour.
    void DrawCollisionFrame(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                            float angle);

    // Every slot that shows a region or mesh, in draw order, as triangles
    // tinted by colour (0xBBGGRR) and alpha (0 to 1).
    static void DrawSkeleton(Skeleton* skeleton, uint32_t colour, float alpha);
    static void DrawMesh(Slot* slot, uint32_t colour);
    // The bounds' box and polygons as one-pixel lines.
    static void DrawCollision(const SkeletonBounds* bounds);

private:
    void Clear();
    // Builds the sprite from terminated texts; false leaves missing parts.
    bool Build(const char* json, const char* atlas, int32_t atlasLength, bool report);
    const char* ReaderError() const;

    SkeletonJson* m_reader = nullptr;
    SkeletonData* m_data = nullptr;
    Atlas* m_atlas = nullptr;
};

// The sprite of that index when it is a skeleton sprite whose data read
// (IsValid); null otherwise. An instance of such a sprite owns a skeleton,
// made by CInstance::GetSkeletonInstance, which this module defines.
CSprite* SkeletonAnimation_SpriteOf(int32_t spriteIndex);

class CSkeletonInstance {
public:
    // A skeleton for the sprite's skeleton data; empty for null or a sprite
    // without data.
    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    void Init(SkeletonData* data);
    void Release();
    // Becomes a copy of the source: animations, skin, run-time attachments,
    // shown attachments, mixes and the pose.
    void Assign(const CSkeletonInstance* source) { CopyFrom(source); }
    void CopyFrom(const CSkeletonInstance* source);

    Skeleton* GetSkeleton() const { return skeleton; }
    SkeletonBounds* GetBounds() const { return bounds; }
    AnimationState* GetState() const { return state; }
    AnimationStateData* GetStateData() const { return stateData; }

    // ------------------------------------------------------------ posing
    // Poses the skeleton for an image frame and placement (angle in
    // degrees). The animation moves by the frames between the last pose's
    // frame and this one; an instance given receives the animation-update
    // event (Other event 58) before world transforms are computed.
    void UpdateForFrame(int32_t newFrame, CInstance* instance, float x, float y, float xscale, float yscale,
                        float angle);
    // The frame nearest `seconds` into the animation on track 0.
    void UpdateForTime(float seconds, float x, float y, float xscale, float yscale, float angle);

    // ------------------------------------------------ animation, skins
    // Plays the named animation (null: the first) looping on track 0, or
    // on the given track; nothing for a name the data does not have.
    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int32_t track);
    // The animation on the track; "" for a bad or empty track.
    const char* GetAnimationName(int32_t track) const;
    // Seconds, or frames at the frame rate; 0 after "WARNING: Could not
    // find animation \"%s\"\n" on the debug console for a name not found.
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;
    // Frames of the animation on the track; 0 for a bad or empty track.
    int32_t GetAnimationFrames(int32_t track) const;
    void ClearTrack(int32_t track);
    // The track's position in frames, wrapped into the animation; 0 for a
    // bad or empty track.
    float GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    void SetMix(const char* from, const char* to, float duration);
    // Switches skin (null: the default) and puts the slots back to their
    // setup attachments; "" when there is no skin.
    void SetSkin(const char* name);
    const char* GetSkinName() const;

    // ------------------------------------------------------ attachments
    // Some skin of the data, or a run-time attachment, has `name` for the
    // slot.
    bool FindAttachment(const char* slot, const char* name) const;
    // A run-time region attachment over a one-region atlas of an engine
    // texture.
    void CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                          float u, float v, float u2, float v2, float x, float y, float xscale, float yscale,
                          float rotation);
    // One of the sprite's frames (image mod its frames) as a run-time
    // attachment; a sprite without frames on texture pages gets "ERROR:
    // Sprite '%s' is not valid for use as an attachment\n" on the error
    // console instead.
    void CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t image, float xorigin,
                                    float yorigin, float xscale, float yscale, float rotation);
    // Shows `name` on the slot (null: nothing), looked for in the skins
    // (current first) unless createdOnly, then among the run-time
    // attachments; nothing changes when it is not found.
    void SetAttachment(const char* slot, const char* name, bool createdOnly);
    // "" when the slot shows none or there is no such slot.
    const char* GetAttachmentName(const char* slot) const;

    // --------------------------------------------------- bones, bounds
    // False for a bone the skeleton does not have or a map index naming no
    // map; the keys are "length", "x", "y", "angle", "xscale", ...
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    // The box around the bounding boxes at the current pose; false without
    // any.
    bool GetMinMax(float* left, float* top, float* right, float* bottom);
    int32_t GetNumBounds();
    // Box `index`: its name and points (x, y pairs; points may be null);
    // false for an index outside the boxes.
    bool GetBounds(int32_t index, const char** name, int32_t* pointCount, float* points);

    // The box of the posed skeleton's bounds (each side + 0.5, truncated);
    // false without bounding boxes.
    bool GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, int32_t frame, float x,
                        float y, float xscale, float yscale, float angle);

    // Precise tests of the skeleton posed at (frame, x, y, xscale, yscale,
    // angle) against a shape in room pixels. Only crossings of the
    // bounding polygons count.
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

    // ------------------------------------------------------------ fields
    int32_t frame = 0;             // image frame of the last pose
    bool drawCollision = false;    // drawing also outlines the bounds
    bool dirty = false;            // the next pose advances and applies the animation
    float baseScaleX = 1.0f;       // the root bone's setup scale
    float baseScaleY = 1.0f;

private:
    // The pixel scan of the ellipse and mask tests over this skeleton's box
    // and the rectangle; `Accept` decides each pixel first.
    template <typename TAccept>
    bool ScanBox(float left, float top, float right, float bottom, TAccept accept) const;
    void SetTrackAnimation(int32_t track, Animation* animation);
    int32_t FramesOf(const Animation* animation) const;
    // The named animation, or null after the missing-animation warning.
    const Animation* FindAnimation(const char* name) const;

    int32_t createdCount = 0;
    RegionAttachment** createdAttachments = nullptr;
    Atlas** createdAtlases = nullptr;
    Skeleton* skeleton = nullptr;
    SkeletonBounds* bounds = nullptr;
    Animation* currentAnimation = nullptr;
    AnimationState* state = nullptr;
    AnimationStateData* stateData = nullptr;
    SkeletonData* skeletonData = nullptr;

    friend class CSkeletonSprite;
};
