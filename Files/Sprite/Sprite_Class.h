// Sprites: runs of equally sized frames with an origin, a bounding box and
// collision settings.
//
// A bitmap sprite's frames are rectangles of texture pages (page entries
// read from the data file's "SPRT" chunk) or images the sprite holds
// itself (CBitmap32 frames of sprites made at run time), each of which then
// gets a texture id and a page entry of its own so that both kinds draw
// alike. A vector sprite holds shape data; a skeleton sprite a
// CSkeletonSprite.
//
// Ownership: the sprite owns its bitmaps, texture ids, masks, skeleton,
// vector data and, when ownsPageEntries is set, its page entries. Page
// entries read from the data file and the packed masks live in the loaded
// data image and are never freed; the name belongs to the sprite table.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Graphics/Graphics_Bitmap32.h"

class CDataImage;
class CSkeletonSprite;
class CStream;
class IBitmap;
class IBitmapLoader;
class TBitmap;
struct ZQTPageEntry;
struct Vec_DictionaryItem;
struct Vec_Timeline;

// One collision mask: byteCount = width x height, one byte per pixel
// (1 solid, 0 empty), row after row.
struct CMask {
    int32_t byteCount;
    uint8_t* bytes;
};

struct DynamicArrayOfCMask {
    int32_t count;
    CMask* masks;
};

struct DynamicArrayOfCBitmap32 {
    int32_t count;
    CBitmap32** bitmaps;
};

struct DynamicArrayOfInteger {
    int32_t count;
    int32_t* values;
};

// Sprite kinds.
constexpr int32_t kSpriteKindBitmap = 0;
constexpr int32_t kSpriteKindVector = 1;
constexpr int32_t kSpriteKindSkeleton = 2;

// Bounding-box modes.
constexpr int32_t kSpriteBoxAutomatic = 0;
constexpr int32_t kSpriteBoxFullImage = 1;
constexpr int32_t kSpriteBoxManual = 2;

// The frame count of a skeleton sprite.
constexpr int32_t kSpriteSkeletonFrames = 0x7FFFFFFF;

class CSprite {
public:
    // An empty sprite: no frames, box all 0, origin (0, 0), size 1 x 1,
    // precise, transparent, preload, bitmap kind, playback speed 30.
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // ------------------------------------------------------------ content

    // Back to the empty state: frees vector data, skeleton, owned page
    // entries, bitmaps, texture ids and masks. The name pointer is cleared,
    // not freed.
    void Clear();
    void FreeVectorData();
    // The vector data of a kind-1 record at file offset `data` (defined
    // with the vector sprites, Sprite/Sprite_Vector.cpp).
    // False, with the image's failure recorded, for a record that is cut
    // short or whose counts, indices or images do not hold together.
    bool LoadVectorData(CDataImage& image, uint32_t data, int32_t xorigin, int32_t yorigin);
    // The sprite's masks from run-length blocks, when it is precise and
    // count is above 0 (any masks it held are freed first).
    void UnpackVectorMasks(const uint8_t* const* blocks, const uint32_t* lengths, int32_t count);

    // Fills the sprite from its "SPRT" record at file offset `record`
    // (after Clear). Every offset, count and mask is checked against the
    // image; false, with the image's failure recorded, when any lies
    // outside it or a size is not positive.
    bool LoadFromChunk(CDataImage& image, uint32_t record);
    // LoadFromChunk for a sprite constructed just now and not changed since:
    // it owns nothing and holds the values Clear gives, so there is nothing
    // to clear first.
    bool LoadNewFromChunk(CDataImage& image, uint32_t record);
    // The record of the older stream-based game files (versions 542 and
    // 800), after Clear. False for another version or a bad record (named
    // on the debug console), leaving the sprite cleared.
    bool LoadFromStream(CStream* stream);
    // One mask stream record (version 800, the sprite's own size) into mask
    // `maskIndex`, the array grown to hold it; sets masksPresent. False for
    // a bad record.
    bool LoadMaskFromStream(int32_t maskIndex, CStream* stream);

    // A vector sprite from a file of the save area or the game's own files
    // (Sprite/Sprite_Vector.cpp); false, the sprite unchanged, when it
    // cannot be read.
    bool LoadVectorFile(const char* path, int32_t xorigin, int32_t yorigin);

    // ------------------------------------------------------------ run-time frames
    // (Sprite/Sprite_Runtime.cpp.) After every change of frames the
    // textures, own page entries, box and masks are made anew, so the
    // sprite draws and collides as one from the data file.

    // A path ending in ".json" (any case) is tried as a skeleton first.
    // Otherwise, or when that fails, the file (save area first, then the
    // game's own files) is decoded by its first bytes, JPEG or GIF, with
    // PNG tried for anything else and when those fail, and cut into a
    // strip of `frames` frames (BuildFromImage). False, the sprite
    // unchanged, when the file cannot be read or decoded.
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, int32_t xorigin,
                      int32_t yorigin, bool keepAlpha);
    // The same from bytes in memory through one decoder (web downloads).
    bool LoadFromJPEGData(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent,
                          bool smooth, int32_t xorigin, int32_t yorigin, bool keepAlpha);
    bool LoadFromGIFData(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent,
                         bool smooth, int32_t xorigin, int32_t yorigin, bool keepAlpha);
    bool LoadFromPNGData(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent,
                         bool smooth, int32_t xorigin, int32_t yorigin, bool keepAlpha);
    // Decoded 32-bit pixels cut into `frames` frames side by side (below 1
    // counts as 1; the columns of a last partial frame are not used), in
    // automatic box mode with preload set. False, the sprite unchanged, for
    // null pixels or a strip narrower than `frames` pixels.
    bool BuildFromImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool transparent, bool smooth, int32_t xorigin, int32_t yorigin, bool keepAlpha);
    // Clears the sprite and cuts the loader's image 0 into `frames` frames:
    // with keepAlpha the pixels as they are, otherwise made opaque with the
    // background removed when transparent (and then smoothed). Without an
    // image (or one narrower than `frames`) the sprite keeps no frames and
    // "CSprite::LoadStrip :: Unable to load sprite data" goes to the error
    // console.
    void LoadStrip(IBitmapLoader* loader, bool transparent, bool smooth, int32_t frames, bool keepAlpha);
    // Clears the sprite and makes one opaque frame per image of a loader
    // that holds separate images; the size is image 0's.
    void LoadFrames(IBitmapLoader* loader, bool transparent, bool smooth);
    // One frame of the image's size (the name is kept), in automatic box
    // mode; false, the sprite cleared, for an image that cannot be taken.
    bool CreateFromBitmap(IBitmap* image, bool precise, bool transparent, bool smooth, bool preload, int32_t xorigin,
                          int32_t yorigin, bool keepAlpha);
    // Appends the image, stretched to the sprite's size (a sprite without
    // frames takes the image's). Frames on texture pages are read back
    // first; false, nothing added, when that or the image fails.
    bool AddFrameFromBitmap(IBitmap* image, bool transparent, bool smooth, bool keepAlpha);
    // Appends copies of the source's frames stretched to this sprite's size
    // (a sprite without frames takes the source's). Either sprite's frames
    // on texture pages are refused through the runtime-error report,
    // nothing merged.
    void Merge(const CSprite* source);
    // Frame i takes its alpha from the intensity of source frame i modulo
    // the source's count; textures and own page entries are made anew, box
    // and masks stay. Refused like Merge; nothing for a source without
    // frames.
    void SetAlphaFromSprite(const CSprite* source);
    // A new image of the frame the caller owns (32 bits, or 24 with the
    // alpha dropped); null for a frame outside 0..count-1 or one without a
    // bitmap.
    TBitmap* GetFrameImage32(int32_t frame) const;
    TBitmap* GetFrameImage24(int32_t frame) const;
    // True when every frame is a bitmap of the sprite's own (so frames can
    // be changed): a bitmap sprite whose frames do not live on texture
    // pages.
    bool HasOwnFrames() const;

    // (Sprite/Sprite_ReadBack.cpp.) One bitmap per frame read back from
    // the frames' texture pages at the pages' resolution; false, the
    // sprite unchanged, when a frame cannot be read or the sprite is not
    // a bitmap sprite.
    bool CreateBitmapsFromTextures();
    // A sprite whose frames live on shared texture pages takes them as
    // bitmaps of its own, with textures and own page entries that draw at
    // the frames' full size. False, the sprite unchanged, when they cannot
    // be read back; true at once when the frames are its own already.
    bool TakeFramesFromPages();

    // Modes other than 0, 1 and 2, or the current one, are ignored.
    void SetBoundingBoxMode(int32_t mode);
    // Stored only in manual mode.
    void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Cull radius, then the box by mode.
    void ComputeBoundingBox();
    void ComputeCullRadius();

    // One texture id per bitmap frame (nothing for a sprite whose page
    // entries it does not own).
    void CreateTextures();
    // One own page entry per bitmap frame over its texture.
    void CreateOwnPageEntries();
    // Frees every texture id and sets it to -1.
    void FreeTextures();

    // The frame's texture handle (Texture_ResolveHandle): its texture id
    // when the sprite has no page entries or owns them, else its page entry;
    // -1 for a vector sprite or one without frames. Frames wrap.
    int64_t GetTexture(int32_t frame);
    // The frame's box {left, top, right, bottom} as a new memory-manager
    // record the caller frees: all 0 outside 0..frameCount - 1 and for a
    // skeleton; a vector frame's bounds; a page entry's cropped rectangle
    // (its right and bottom one past the last pixel); else the opaque
    // bounds of the frame's image. Null without memory.
    tagZQRECT* GetFrameBoundingBox(int32_t frame) const;
    // The frame's page entry, or null. Frames wrap.
    ZQTPageEntry* GetPageEntry(int32_t frame);
    // The frame's texture id, or -1. Frames wrap.
    int32_t GetTextureId(int32_t frame);

    // Becomes a copy of `source` (nothing for a vector source). Name and
    // index are left to the caller.
    void Assign(const CSprite* source);

    // ------------------------------------------------------------ masks

    // Unpacks the packed masks of the data file once.
    void UnpackMasks();
    // One mask per frame from the bitmaps of a precise, transparent bitmap
    // sprite.
    void CreateMasksFromBitmaps();
    void SetPrecise(bool on);
    void ComputeMasks(bool separate, int32_t mode, const tagZQRECT& manualBox, int32_t kind, uint32_t tolerance);
    void FreeMasks();
    void RebuildMasks() { CreateMasksFromBitmaps(); }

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

    // ------------------------------------------------------------ drawing
    // (Sprite/Sprite_Draw.cpp; SpriteDraw and SpriteDrawSimple are there
    // too.) Colours are 0xBBGGRR, angles degrees, alpha 0 to 1; frames wrap.

    // Stretched over (x, y)-(x + w, y + h).
    void DrawStretched(int32_t frame, uint32_t colour, float x, float y, float w, float h, float alpha);
    // The rectangle (left, top, width, height) of the frame with its
    // top-left corner at (x, y).
    void DrawPart(int32_t frame, uint32_t colour, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float alpha);
    // A part with one colour per corner (TL, TR, BR, BL), turned about (x, y).
    void DrawGeneral(int32_t frame, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR, uint32_t colourBL,
                     float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, float alpha);
    // The frame's corners TL, TR, BR, BL at four points.
    void DrawPos(int32_t frame, uint32_t colour, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                 float y4, float alpha);
    // Tiles in the chosen directions: a page-entry frame over the current
    // view area, a whole-texture frame over the area given.
    void DrawTiled(int32_t frame, bool horizontal, bool vertical, uint32_t colour, float x, float y, float xscale,
                   float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha);
    // A vector frame placed by its origin (xorigin, yorigin) at (x, y).
    void DrawVector(int32_t frame, uint32_t colour, float xorigin, float yorigin, float x, float y, float xscale,
                    float yscale, float angle, float alpha);
    void DrawTiledVector(int32_t frame, bool horizontal, bool vertical, uint32_t colour, float x, float y,
                         float xscale, float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                         float alpha);

    // The shapes of a vector sprite's dictionary by id, placed by scale,
    // rotation (degrees) and translation: whether the point lies in one of
    // the shape's fill triangles, and drawing one shape (ids -1 and -2
    // bracket a sequence whose masks clip the shapes after them).
    bool ShapeCollision(int32_t shapeId, float x, float y, float angle, float xscale, float yscale, float pointX,
                        float pointY);
    void DrawShapeById(int32_t shapeId, int32_t depth, int32_t clipDepth, uint32_t colour1, uint32_t colour2, float x,
                       float y, float xscale, float yscale, float angle, float alpha);

    // ------------------------------------------------------------ members

    int32_t bboxMode;
    tagZQRECT bbox;
    int32_t frameCount;
    int32_t width;
    int32_t height;
    int32_t xorigin;
    int32_t yorigin;
    int32_t cullRadius;
    bool precise;           // collision kind 1: per-pixel masks
    bool rotatedRectangle;  // collision kind 2: the rotated bounding rectangle
    bool masksPresent;
    bool transparent;
    bool smooth;
    bool preload;
    bool oneMaskPerFrame;
    bool ownsPageEntries;
    int32_t ownPageEntryCount;
    DynamicArrayOfCMask masks;
    DynamicArrayOfCBitmap32 bitmaps;
    DynamicArrayOfInteger textureIds;
    ZQTPageEntry** pageEntries;  // one per frame, or null
    CSkeletonSprite* skeleton;   // skeleton sprites only
    const char* name;            // owned by the sprite table
    int32_t index;
    int32_t packedMaskCount;
    const uint8_t* packedMasks;  // inside the data image
    size_t packedMaskBytes;      // bytes of the data image from packedMasks on
    float playbackSpeed;
    int32_t playbackSpeedType;
    int32_t kind;
    bool vectorFlag;
    Vec_DictionaryItem** vectorDictionary;
    int32_t vectorDictionaryCount;
    Vec_Timeline* vectorTimeline;
    int32_t vectorPageEntryCount;  // page entries of a vector sprite's fills
};

// Pixel test of two placed frames over the overlap of their boxes (room
// pixels, inclusive). False when sprite2 is null, either sprite has no
// frames or the boxes do not overlap.
bool PreciseCollision(CSprite* sprite1, int32_t frame1, const tagZQRECT& box1, int32_t x1, int32_t y1,
                      float xscale1, float yscale1, float angle1, CSprite* sprite2, int32_t frame2,
                      const tagZQRECT& box2, int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2);

// value - floor(value / period) x period for a positive period; the value
// itself otherwise.
float Sprite_WrapFloat(float value, float period);
