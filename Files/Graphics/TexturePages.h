// Texture pages of the game data file and the texture table they fill.
//
// The texture chunk "TXTR" holds the game's texture pages as encoded
// images; every sprite frame, background and font glyph set points into a
// page through a texture-page entry (ZQTPageEntry) of the "TPAG" chunk.
// Loading makes one texture-table entry per page and rewrites each page
// entry's page index into that entry's texture id, in place in the data
// image.
//
// So far the texture table only records each page's encoded image; the
// rendering back end decodes and uploads it when it arrives, through the
// same ids. Main thread only.
//
// "TXTR": u32 page count N, N u32 file offsets of page records:
//   newer format (Run_NewFormat)    older format
//   0 u32 flags (bit 0: scaling)    0 u32 flags
//   4 u32 extra value (0: none)     4 u32 offset of the encoded image
//   8 u32 offset of the encoded image
// "TPAG": u32 entry count M, M u32 file offsets of ZQTPageEntry records.
#pragma once

#include <cstdint>

// A texture-page entry inside the data image: eleven int16, 22 bytes.
struct ZQTPageEntry {
    int16_t x;              // the image's rectangle on its page
    int16_t y;
    int16_t width;
    int16_t height;
    int16_t xOffset;        // where that rectangle lies inside the original image
    int16_t yOffset;
    int16_t cropWidth;      // the size it covers in original-image pixels
    int16_t cropHeight;
    int16_t originalWidth;  // the image's full size
    int16_t originalHeight;
    int16_t textureId;      // the page index in the file; the page's texture id once loaded
};
static_assert(sizeof(ZQTPageEntry) == 22, "page entries are eleven int16");
constexpr uint32_t kTPageEntryTextureIdOffset = 20;

// Flag a newer-format page record with an extra value sets on its texture.
constexpr uint32_t kTextureFlagExtraValue = 0x10;

// ------------------------------------------------------------ texture table

// One texture id. The encoded image stays in the data image; the rendering
// back end decodes and uploads it.
struct STextureEntry {
    const uint8_t* image;   // encoded image, or null
    uint32_t imageLength;   // bytes that may be read from image
    bool allowScaling;      // bit 0 of the page's flags
    uint32_t flags;         // kTextureFlag* of the texture object
    uint32_t extraValue;
    bool used;
};

// Texture ids index the entries; a freed entry's id is reused first.
struct STextureTable {
    STextureEntry* entries;
    int32_t count;
};
extern STextureTable Texture_Table;

// A new id for an encoded image of at most `length` bytes (a null image
// gives an entry without one). The third argument is accepted for the
// callers that pass 0. -1 when no memory is left.
int32_t Texture_CreateFromImage(const uint8_t* image, uint32_t length, int32_t unused, bool allowScaling);
bool Texture_Exists(int32_t id);
// The entry of a valid id, null otherwise.
STextureEntry* Texture_GetEntry(int32_t id);
// Frees the table; the count becomes 0.
void Texture_FreeAll();

// ---------------------------------------------------------- texture chunk

// The texture id made for each page of the texture chunk, kept for the
// run.
struct STexturePageIds {
    int32_t* ids;
    int32_t count;
};
extern STexturePageIds Texture_PageIds;

// Keeps the "TPAG" chunk for the texture chunk (the chunk walk hands it
// over). When the pages are already loaded (a "TPAG" after "TXTR") its
// entries are rewritten at once. False when the entry table or an entry
// lies outside the file.
bool Texture_KeepPageEntries(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Reads "TXTR": a texture entry for each page, then every kept page entry's
// page index 0 to N - 1 becomes the low 16 bits of that page's texture id;
// any other index is kept and "what!!!!\n" goes to the debug console. With
// Run_NewFormat a page's extra value other than 0 marks its texture with
// kTextureFlagExtraValue and stores the value. False when a record, an
// image offset or a page entry lies outside the file.
bool Texture_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Forgets the page ids and the kept page entries (each load, and shutdown).
void Texture_ResetPages();

// --------------------------------------------------------- embedded images

// "EMBI" (chunk data, size, start of file): the named images embedded in
// the data file. So far the chunk is accepted and ignored; the drawing
// subsystem keeps them when it arrives. True.
bool EmbeddedImage_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
