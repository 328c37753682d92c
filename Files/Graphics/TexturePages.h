// Texture pages of the game data file and the texture table they fill.
//
// The texture chunk "TXTR" holds the game's texture pages as encoded
// images; every sprite frame, background and font glyph set points into a
// page through a texture-page entry (ZQTPageEntry) of the "TPAG" chunk.
// Loading makes one texture-table entry per page and rewrites each page
// entry's page index into that entry's texture id, in place in the data
// image.
//
// Every image the 2D drawing code samples has an id in the texture table;
// a page's texture object keeps the encoded image and decodes it on first
// use. Main thread only.
//
// "TXTR": u32 page count N, N u32 file offsets of page records:
//   newer format (Run_NewFormat)    older format
//   0 u32 flags (bit 0: scaling)    0 u32 flags
//   4 u32 extra value (0: none)     4 u32 offset of the encoded image
//   8 u32 offset of the encoded image
// "TPAG": u32 entry count M, M u32 file offsets of ZQTPageEntry records.
#pragma once

#include <cstdint>

#include "Graphics_API/TextureHandle.h"

class CBitmap32;
class IBitmap;
struct GLTexture;

// ------------------------------------------------------------ texture table

// The records (TextureEntry, ZQTPageEntry) are the back end's
// (Graphics_API/TextureHandle.h). Ids index `entries`; invariant: every slot below count holds a block.
struct STextureTable {
    TextureEntry** entries;
    int32_t count;
};
extern STextureTable Texture_Table;

// Format kinds of Texture_CreateEmpty: 1 and 2 select the GL layer's
// formats 12 and 13, any other its 32-bit RGBA.
int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, int32_t extraFlags, int32_t formatKind);
// Length width x height x 4: 32-bit pixels, uploaded at once; any other
// length: an encoded image kept undecoded, never scaled.
int32_t Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t length);
// An encoded image of at most `length` bytes kept undecoded (a null image
// gives an entry of size 0); size and scales come from its header. The
// third argument is accepted for the callers that pass 0.
int32_t Texture_CreateFromImage(const uint8_t* image, uint32_t length, int32_t unused, bool allowScaling);
int32_t Texture_CreateFromEncoded(const uint8_t* image, uint32_t length);
// Wraps an existing texture object, which the entry then owns.
int32_t Texture_CreateFromGLTexture(GLTexture* texture, int32_t width, int32_t height);
// The bitmap's pixel words, uploaded at once; -1 for a null or invalid
// bitmap.
int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap);
// A decoded image converted as a sprite frame is (background removed, then
// edges smoothed, as the two flags ask) and uploaded; -1 for a null image
// or one the conversion refuses.
int32_t Texture_CreateFromTBitmap(IBitmap* image, bool removeBackground, bool smoothEdges);
// width x height white pixels whose alpha bytes are `values` (one byte a
// pixel, row-major): glyph pages. -1 for a size that is not positive or
// passes 2^31 - 1 bytes of pixels, or null values.
int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* values);
// Replaces a valid id's pixels with the entry's width x height words of
// `pixels` and uploads them; false for an invalid id, null pixels or a
// texture without a pixel block.
bool Texture_UpdatePixels(int32_t id, const uint32_t* pixels);

// Valid: 0 <= id < count and the entry is used.
bool Texture_Exists(int32_t id);
// The entry of a valid id, null otherwise.
TextureEntry* Texture_GetEntry(int32_t id);
GLTexture* Texture_GetGLTexture(int32_t id);
// width x u scale and height x v scale; 1.0 for an invalid id.
float Texture_GetWidthFraction(int32_t id);
float Texture_GetHeightFraction(int32_t id);
// A valid id's texture object to the GL layer's preload and priority
// hints (which this platform ignores); invalid ids are ignored.
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, double priority);
// Binds a valid id's texture, or the white texture for any other id, on
// the active sampler stage.
void Texture_SetStage(int32_t id);
// Frees a valid id's texture object; the id is reused first. Invalid ids
// are ignored.
void Texture_Free(int32_t id);
// Releases the OpenGL objects of every texture object of the GL layer (not
// only the table's), so that each uploads again on its next use; unless
// `all`, those that hold an uploaded 32-bit image are kept.
void Texture_FlushAll(bool all);
// Puts Texture_ResolveHandle and Texture_GetEntry into the back end's
// texture resolver (start-up).
void Texture_InstallResolver();
// Forgets the table without touching texture objects (graphics start-up,
// and after the GL layer has dropped its records).
void Texture_Init();
// The 1 x 1 opaque white entry of the untextured primitives, made at
// graphics start-up; -1 while there is none (before, and once the table
// forgets or frees it).
extern int32_t Texture_PrimitiveId;
// Makes the primitive texture when there is none; its id, or -1.
int32_t Texture_CreatePrimitive();
// Frees every used entry's texture object and the table; the count
// becomes 0.
void Texture_FreeAll();

// ---------------------------------------------------------- texture handles

// Texture handles: kTextureHandleNone, kTextureHandleEntryTag and
// STextureHandle (Graphics_API/TextureHandle.h).

// The one check every handle passes through: true, with *out filled, when
// the handle names a valid texture id or a page entry whose page is a valid
// texture id; false (no texture) for anything else.
bool Texture_ResolveHandle(int64_t handle, STextureHandle* out);
// The handle of a page entry of the data file; -1 for any other entry.
int64_t Texture_HandleOfEntry(const ZQTPageEntry* entry);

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
// Run_NewFormat a page's extra value other than 0 asks for mipmaps on its
// texture (kTextureFlagWantsMipmaps) and is stored in the entry. False when
// a record, an image offset or a page entry lies outside the file.
bool Texture_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Forgets the page ids, the kept page entries and the embedded images
// (each load, and shutdown).
void Texture_ResetPages();

// --------------------------------------------------------- embedded images

// Images embedded in the data file by name. Both pointers lead into the
// loaded data image; null where the file's offset is 0.
struct EmbeddedImage {
    const char* name;
    ZQTPageEntry* entry;
};
struct SEmbeddedImageTable {
    EmbeddedImage* images;
    int32_t count;
};
extern SEmbeddedImageTable EmbeddedImage_Table;

// "EMBI" (chunk data, size, start of file): u32 version (only 1), u32
// count n, then n pairs of u32 file offsets (name, texture-page entry).
// Replaces the table. False, with the table left empty, for another
// version, a negative count, a pair table past the chunk, or a name or
// entry outside the file.
bool EmbeddedImage_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
// The first pair whose name equals `name` (partial: contains it); null for
// a null name or no match.
EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial);
// Empties the table (each load, and shutdown).
void EmbeddedImage_FreeAll();
