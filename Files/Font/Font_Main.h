// The font table: the game's fonts by index, and the FONT chunk.
//
// Two parallel arrays (fonts and names) with a count and a capacity that
// grows by 5. Slots of the data file may be empty; fonts added while the
// game runs go at the end, named "__newfont<index>". The chunk's last 512
// bytes are the character table that sprite fonts map frames through.
//
// Main thread only.
#pragma once

#include <cstdint>

class CFontLC;

// Frees every font and name and empties the table (start of every chunk
// walk), puts the settings for new fonts back to their start values, then
// starts FreeType unless it is running already (a failure is reported and
// the table works without outline fonts).
void Font_Init();

// "FONT" (chunk data, size, start of file): a slot count n, n record
// offsets (0: an empty slot), ..., and the 512-byte character table at the
// chunk's end. False, with the table empty and the damage reported on the
// error console, when the chunk is shorter than its character table, or
// a record, its glyphs, its names or its page entry do not lie inside the
// file, or glyph records or the page entry (read in place) start on an odd
// offset.
bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Graphics start-up: every font's texture rebuilt.
void Font_InitTextures();

int32_t Font_GetCount();
// Slots the arrays hold before they grow again.
int32_t Font_GetCapacity();
bool Font_Exists(int32_t index);
CFontLC* Font_Get(int32_t index);
// "<undefined>" for an index that holds no font.
const char* Font_GetName(int32_t index);
// The lowest index whose name is exactly the text, -1 when none.
int32_t Font_Find(const char* name);

// New slots at the end; each answers the new index (-1 only without
// memory). Font_AddSprite maps frame i through the character table entry
// first + i; past its 256 entries, or before any FONT chunk was read, frame
// i stands for the code first + i. Font_ReplaceSprite always uses the code
// first + i. Replacing keeps the slot's name; false for an index outside
// the table.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);

// Program end: every font's texture, then the fonts and names.
void Font_Shutdown();

// The FreeType library (an FT_Library) outline fonts open their faces
// with; started by Font_Init, or here when it is not running. Null, with
// "Error while initialising FreeType <code>" on the error console, when it
// cannot be started.
void* Font_FreeTypeLibrary();

// Texture page size, in pixels, for fonts added while the game runs
// (font_texture_page_size); 1024 at start.
extern int32_t Font_TexturePageSize;

// Registers the font queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Font_RegisterAssetKind();
