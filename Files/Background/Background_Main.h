// The background table: the game's backgrounds by index.
//
// A background of the data file (the "BGND" chunk) draws through its entry
// on a texture page, which it does not own. One made at run time (from an
// image file or download, a colour, a gradient or a copy of another) keeps
// its pixels in a bitmap of its own, with a texture made from it and a
// page entry of its own over that texture, so both kinds draw alike.
//
// Slots added at run time go at the end, named "__newbackground" followed
// by their index; a deleted slot stays empty and is never given out again.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CBitmap32;
class IBitmap;
struct ZQTPageEntry;

// The chunk's record of one background, as the loaded data file holds it;
// the tileset words follow only in records of tileset version 2 or more:
//   24 tile width      36 output border y   52 (not read)
//   28 tile height     40 tile columns      56 frame time (64-bit)
//   32 output border x 44 frames per tile   64 tile ids, tile count x
//                      48 tile count           frames per tile 32-bit words
struct BackgroundRecord {
    uint32_t name;          // file offset of the zero-terminated name
    uint32_t transparent;
    uint32_t smooth;
    uint32_t preload;
    uint32_t pageEntry;     // file offset of the texture-page entry, 0 none
    uint32_t tilesetVersion;
};

class CBackground {
public:
    // Engine records come from the memory manager; null without memory.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Clears, then fills from the record, which lies in the game's data
    // image starting at fileStart; recordSize bounds the tileset words it
    // may read. False, with a line on ErrorConsole and the background left
    // empty, when the record, its page entry or its tile ids do not lie
    // inside the file.
    bool LoadFromChunk(const BackgroundRecord* record, uint32_t recordSize, const uint8_t* fileStart);
    // Back to empty: no own bitmap, no page entry, no texture, size, flags
    // and tileset 0.
    void Clear();

    // ------------------------------------------------ images of its own
    // Each clears the background first and ends with a texture and an own
    // page entry made from its new bitmap.

    // The image, made opaque unless keepAlpha, with the colour of its
    // bottom-left pixel made transparent when `transparent` (and the edges
    // then softened when `smooth`). An image wider or higher than the
    // largest texture becomes a red placeholder of the size cut to it, with
    // a message on the error console. False, the background empty, for an
    // image that cannot be taken.
    bool CreateFromBitmap(IBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // Encoded bytes decoded by their first bytes (JPEG, GIF, PNG). False,
    // with "Failed to decode background data in <name>" on the error
    // console, when none of them takes the data.
    bool LoadFromData(const char* name, const uint8_t* data, int32_t length, bool transparent, bool smooth,
                      bool preload, bool keepAlpha);
    // The file from the save area when it is there, else from the game's
    // own files, through LoadFromData; false when it cannot be read.
    bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // width x height of the engine colour 0xBBGGRR, opaque (a size below 1
    // counts as 1).
    void CreateFromColour(int32_t w, int32_t h, uint32_t colour, bool preload);
    // A two-colour gradient of the CBitmap32 gradient kinds.
    void CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);

    // Alpha from the intensity of the other's pixels over the overlap, then
    // texture and page entry anew. Both need bitmaps of their own; else
    // "Both bitmaps need to be duplicated first" on the error console and
    // nothing changes.
    void SetAlphaFrom(const CBackground* other);
    // Becomes a copy of the other: its size and flags, its bitmap when it
    // has one, and a page entry it does not own shared (a data-file entry
    // lives as long as the data file; an own entry is never shared).
    void Assign(const CBackground* other);
    // A background drawing from a page entry it does not own takes the
    // entry's image as a bitmap of its own, read back from the texture page
    // at the page's resolution, with an own page entry that draws it at the
    // original size. False, nothing changed, when it has a bitmap already,
    // no page entry or the page cannot be read.
    bool ReadBackTexture();
    // The texture made anew from the own bitmap (-1 without one),
    // preloaded when preload is set.
    void RebuildTexture();
    // An own page entry over the whole own bitmap and its texture, unless
    // the background draws from a page entry it does not own; none without
    // an own bitmap.
    void MakePageEntry();
    void FreeTexture();
    const CBitmap32* GetBitmap() const { return ownBitmap; }

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool GetTransparent() const { return transparent; }
    bool GetSmooth() const { return smooth; }
    bool GetPreload() const { return preload; }
    ZQTPageEntry* GetPageEntry() const { return pageEntry; }
    // The texture handle game code sees (Texture_ResolveHandle): the page
    // entry of the data file, else the texture id (of the page an own
    // entry lies on); -1 for none.
    int64_t GetTexture() const;

    // The textured-quad draws over the page entry, or the whole texture
    // without one, origin at the top-left corner. Colours 0xBBGGRR, angles
    // in degrees.
    void Draw(float x, float y);
    void DrawExt(uint32_t colour, float x, float y, float xscale, float yscale, float angleDegrees, float alpha);
    // Over (x, y)-(x + w, y + h); nothing for a size or a background of
    // no area.
    void DrawStretched(uint32_t colour, float x, float y, float w, float h, float alpha);
    void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha);
    // A part with one colour per corner (top-left, top-right, bottom-right,
    // bottom-left), turned about (x, y).
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angleDegrees, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR, uint32_t colourBL,
                     float alpha);
    void DrawTiled(bool htiled, bool vtiled, float x, float y, float xscale, float yscale, uint32_t colour,
                   float alpha);

    // Encoded bytes decoded by their first bytes into the background, as
    // LoadFromData does, without a message; false when nothing decodes
    // (the background then as it was).
    bool DecodeData(const uint8_t* data, int32_t length, bool transparent, bool smooth, bool preload,
                    bool keepAlpha);

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t textureId = -1;
    CBitmap32* ownBitmap = nullptr;
    ZQTPageEntry* pageEntry = nullptr;
    bool ownsPageEntry = false;
    // Tileset data of newer-format records.
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t outputBorderX = 0;
    int32_t outputBorderY = 0;
    int32_t tileColumns = 0;
    int32_t framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameTime = 0;
    const uint32_t* tileIds = nullptr;

private:
    // A cleared background takes the bitmap, its size, a texture and an own
    // page entry; an invalid or null bitmap leaves it empty (false).
    bool TakeBitmap(CBitmap32* bitmap, bool preload);
};

// Frees every background and name and empties the table (start of every
// chunk walk).
void Background_Init();

// "BGND" (chunk data, size, start of file): a slot count n and n record
// offsets (0: an empty slot). False, with a line on ErrorConsole and the
// table empty, when the chunk, a record, its name or its page entry does
// not lie inside the file.
bool Background_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

int32_t Background_GetCount();
// 0 <= index < count and the slot holds a background.
bool Background_Exists(int32_t index);
// The background with that index, null when none.
CBackground* Background_Get(int32_t index);
// The slot's name, "<undefined>" when it holds none.
const char* Background_GetName(int32_t index);
// The lowest index whose name is exactly the text, -1 when none.
int32_t Background_Find(const char* name);

// Graphics start-up: a texture and own page entry for every background with
// a bitmap of its own.
void Background_InitTextures();

// ---------------------------------------------------- adding and changing

// A new last slot holding an empty background; its index, -1 without
// memory.
int32_t Background_Create();

// A background from an image file (save area first, then the game's own
// files), keeping the image's alpha unless `removeBackground`. An
// "http://" or "https://" address starts a download instead and answers a
// new, still empty slot at once; when it ends the image is decoded into it
// and asynchronous event 60 carries {"filename", "id", "http_status",
// "status"}. -1, the table unchanged, for a null name or a file that is in
// neither place or does not decode.
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);

// Slot `index` loaded anew as Background_Add loads (an empty slot gets a
// new background). False for an index outside the table, a null name or a
// file that cannot be found or read; always false for a web address, whose
// download fills the slot later.
bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);

// Deletes the background and its name; the slot stays, empty. False for an
// index that names no background.
bool Background_Delete(int32_t index);

// A copy in a new last slot with a bitmap of its own (a data-file
// background's read back from its page); -1 for an index that names no
// background.
int32_t Background_Duplicate(int32_t index);

// The target becomes a copy of the source (an empty target slot gets a new
// background). False, changing nothing, when either index lies outside the
// table or the source slot is empty.
bool Background_Assign(int32_t target, int32_t source);

// Program end: every background and name freed; count 0.
void Background_Shutdown();

// Registers the background queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Background_RegisterAssetKind();
