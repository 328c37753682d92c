// The sprite table: every sprite of the game by index, with its name and a
// map from name to index.
//
// Slot i holds sprite i or is empty (deleted). Sprites added during play go
// at the end; an emptied slot stays empty and is never given out again.
// Each sprite's name member points to its slot's name, owned by the table,
// and its index member holds its slot.
//
// Main thread only.
#pragma once

#include <cstdint>

class CStream;

class CSprite;

// ------------------------------------------------------------- start-up

// Deletes every sprite and frees every name; the count becomes 0 and the
// name map is emptied (it keeps its slots). Runs before the data file's
// chunks are read, and as the module's reset.
void Sprite_Init();

// "SPRT" (chunk data, size, start of file): {u32 count n, n × u32 file
// offset of a sprite record, 0 for an empty slot}. Replaces the table.
// False, with the table empty and the damage reported on the error
// console, when the table or a record does not lie whole inside the file.
bool Sprite_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Graphics start-up: textures and own page entries for every sprite that
// holds its frames as images.
// Fills the table from the older stream layout (versions 400 and 800);
// false, with the table emptied and the reason on the debug console, for
// another version or a bad slot.
bool Sprite_LoadFromStream(CStream* stream);
void Sprite_InitTextures();

// Frees the names, every sprite's textures and every sprite; the count
// becomes 0.
void Sprite_Shutdown();
// Deletes every sprite and frees the sprite array; the names stay until
// the next Sprite_Init or Sprite_Shutdown.
void Sprite_FreeAll();
// Frees the textures of every sprite.
void Sprite_FreeAllTextures();

// -------------------------------------------------------------- queries

int32_t Sprite_GetCount();
// The sprite, or null for an index outside the table or an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// The sprite's name; "<undefined>" for an index outside the table or an
// empty slot.
const char* Sprite_GetName(int32_t index);
// The index of the sprite with exactly this name (case counts); -1 when
// none or for null.
int32_t Sprite_Find(const char* name);

// ---------------------------------------------------- adding and changing

// A new last slot holding an empty sprite named "__newsprite" followed by
// its index; -1 without memory.
int32_t Sprite_CreateEmpty();
// A new last slot named as Sprite_CreateEmpty names it, holding `frames`
// frames cut from 32-bit pixels of width x height, their alpha kept (no
// background removal); -1, with the count as it was, when the pixels are
// null or cannot be cut.
int32_t Sprite_AddFromMemory(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xorigin, int32_t yorigin);

// A sprite from a file, resolved in the save area first and then among the
// game's own files: a PNG, JPEG or GIF strip of `frames` frames, a ".json"
// skeleton, or a ".zqs" vector sprite. An "http://" or "https://" address starts a download instead and
// answers the new, still empty slot at once; when it ends, the frames are
// filled and asynchronous event 60 carries {"filename", "id",
// "http_status", "status"}. -1, with the table unchanged, for a null name
// or a file that cannot be found or read.
int32_t Sprite_Add(const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin);

// Slot `index` loaded anew as Sprite_Add loads (an empty slot gets a new
// sprite). False for an index outside the table or a file that cannot be
// found or read; always false for a web address, whose download fills the
// sprite later.
bool Sprite_Replace(int32_t index, const char* fileName, int32_t frames, bool precise, bool transparent,
                    bool smooth, bool preload, int32_t xorigin, int32_t yorigin);

// A copy of the sprite in a new last slot; -1 for an index that names no
// sprite. A copy whose frames cannot be read back from their texture pages
// shares those pages with its source.
int32_t Sprite_Duplicate(int32_t index);

// The destination becomes a copy of the source (an empty destination slot
// gets a new sprite). False, changing nothing, when either index lies
// outside the table or the source slot is empty.
bool Sprite_Assign(int32_t destination, int32_t source);

// Deletes the sprite and its name; the slot stays, empty. False for an
// index that names no sprite.
bool Sprite_Delete(int32_t index);

// Told, with the sprite's index, after a sprite's frames changed in place,
// so the instances drawing it recompute their boxes. The resource
// built-ins install it at start-up; without it nothing is told.
typedef void (*TSpriteChangedHook)(int32_t index);
void Sprite_SetChangedHook(TSpriteChangedHook hook);

// Checks the table against its name map: every named slot holds a sprite
// that knows its slot and name, and the map finds each name's slot. For
// tests.
bool Sprite_Validate();

// Registers the sprite queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Sprite_RegisterAssetKind();
