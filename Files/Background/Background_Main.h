// The background table: the game's backgrounds by index.
//
// A background of the data file (the "BGND" chunk) draws through its entry
// on a texture page, which it does not own. Backgrounds made at run time,
// the built-ins over the table and the newer format's tileset data beyond
// what the chunk holds come with the background built-ins.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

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
    // Back to empty: no page entry, no texture, size and flags 0.
    void Clear();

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

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t textureId = -1;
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

// Program end: every background and name freed; count 0.
void Background_Shutdown();
