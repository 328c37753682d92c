/*
 * Keeps the game's sprites in two parallel arrays, one of sprites and one of names, with a hash
 * map leading from a name back to its index. The table is filled in bulk from the data file's
 * chunk or the older stream, or grown at its end through AddSlot, which DropLastSlot undoes when a
 * later step fails. A sprite from a web address gets its slot at once and its frames later, in
 * WebLoadCompleted. Code that fills or overwrites a sprite calls Bind afterwards, so that the
 * sprite's index and name agree with its slot again.
 */
#include "Sprite/Sprite_Main.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Assets.h"
#include "Graphics/TexturePages.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Image.h"
#include "Support/DataImage.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Stream.h"

namespace {

constexpr int32_t kNameMapSlots = 128;
// The asynchronous event of an image loaded from the web.
constexpr int32_t kImageLoadedEvent = 60;

// The web request's flags.
constexpr uint32_t kWebPrecise = 1;
// Each flag is a bit of its own, so StartWebLoad can join them in one word: precise and smooth
// together give 1 | 4 = 5.
constexpr uint32_t kWebTransparent = 2;
constexpr uint32_t kWebSmooth = 4;
constexpr uint32_t kWebPreload = 8;

typedef CRobinHoodMap<const char*, int32_t> TSpriteNameMap;

// Sprites has SpriteCount slots, SpriteNames NameCount (the same count
// except after Sprite_FreeAll). A null sprite is an empty slot, and an
// empty slot has no name. The name map's keys are the table's own names,
// so a key is removed before its name is freed.
CSprite** Sprites = nullptr;
// Reserve raises this only after both arrays have grown, so every index below it can be read in
// Sprites.
int32_t SpriteCount = 0;
// Each name is a heap string owned by the table; the sprite in the slot only borrows the pointer.
char** SpriteNames = nullptr;
int32_t NameCount = 0;
// Made on first use and kept for the whole run.
TSpriteNameMap* NameMap = nullptr;
// Null until Sprite_SetChangedHook is called, which NotifyChanged allows for.
TSpriteChangedHook ChangedHook = nullptr;

// What a web load needs when its download ends: the request owns it.
struct SSpriteWebLoad {
    // The slot is kept by index and not by sprite pointer, because the sprite may be deleted while
    // the download runs.
    int32_t index;
    int32_t frames;
    int32_t xorigin;
    int32_t yorigin;
    uint32_t flags;
    // The load's own copy, freed by FreeWebLoad, so the caller's string may go as soon as the
    // request has started.
    char* address;
};

TSpriteNameMap* NameMapOrNull()
{
    if (NameMap != nullptr) return NameMap;
    // Without memory NameMap stays null and the next call tries again.
    void* block = MemoryManager_Alloc(sizeof(TSpriteNameMap), __FILE__, __LINE__, false);
    if (block != nullptr) NameMap = new (block) TSpriteNameMap(kNameMapSlots);
    return NameMap;
}

// ------------------------------------------------------------ names

void EnterName(int32_t index)
{
    TSpriteNameMap* map = NameMapOrNull();
    // An unnamed slot, or a missing map, is passed over: the sprite still works by index and only
    // Sprite_Find misses it.
    if (map != nullptr && SpriteNames[index] != nullptr) map->Insert(SpriteNames[index], index);
}

// The entry goes only when it is this slot's: another slot may carry the
// same name from the data file.
void RemoveName(int32_t index)
{
    const char* name = SpriteNames[index];
    if (NameMap == nullptr || name == nullptr) return;
    // If the map answers 7 for a name that slot 3 carries too, removing slot 3's name leaves the
    // entry, and slot 7 is still found.
    const int32_t* found = NameMap->Find(name);
    if (found != nullptr && *found == index) NameMap->Remove(name);
}

// The sprite learns its slot and the slot's name.
void Bind(int32_t index)
{
    Sprites[index]->index = index;
    // The pointer is shared, not copied, so Bind has to run again whenever the slot gets a
    // different name string.
    Sprites[index]->name = SpriteNames[index];
}

// The map is emptied before the strings are freed, since its keys point at them. The loop runs to
// NameCount and not SpriteCount, because after Sprite_FreeAll the names outlive the sprites.
void FreeNames()
{
    // An empty map's slots are all clear already.
    if (NameMap != nullptr && NameMap->Count() > 0) NameMap->Reset();
    for (int32_t i = 0; i < NameCount; ++i) MemoryManager_Free(SpriteNames[i]);
    MemoryManager_Free(SpriteNames);
    SpriteNames = nullptr;
    NameCount = 0;
}

// Empty slots hold null, which delete accepts. The names are left alone, so on its own this makes
// SpriteCount 0 while NameCount keeps its value.
void DeleteSprites()
{
    for (int32_t i = 0; i < SpriteCount; ++i) delete Sprites[i];
    MemoryManager_Free(Sprites);
    Sprites = nullptr;
    SpriteCount = 0;
}

void NotifyChanged(int32_t index)
{
    if (ChangedHook != nullptr) ChangedHook(index);
}

// ------------------------------------------------------------ slots

// Both arrays grown to `count` slots, the new ones empty. False, with the
// table as it was, without memory.
bool Reserve(int32_t count)
{
    // The table is never shrunk here; a smaller count is simply a success.
    if (count <= SpriteCount) return true;
    void* sprites = MemoryManager_Realloc(Sprites, uint64_t(count) * sizeof(CSprite*), __FILE__, __LINE__);
    if (sprites == nullptr) return false;
    // Stored at once, because the old block is gone after a successful realloc. Should the names
    // then fail to grow, the counts still hold the old size and the extra sprite slots are never
    // looked at.
    Sprites = static_cast<CSprite**>(sprites);
    void* names = MemoryManager_Realloc(SpriteNames, uint64_t(count) * sizeof(char*), __FILE__, __LINE__);
    if (names == nullptr) return false;
    SpriteNames = static_cast<char**>(names);
    for (int32_t i = SpriteCount; i < count; ++i) {
        Sprites[i] = nullptr;
        SpriteNames[i] = nullptr;
    }
    // Raised last, when the new slots of both arrays have been cleared; the bulk loaders rely on
    // finding null in slots they skip.
    SpriteCount = NameCount = count;
    return true;
}

// A new last slot with a new empty sprite named "__newsprite<index>", not
// yet in the name map; -1 without memory.
int32_t AddSlot()
{
    // After Sprite_FreeAll the counts differ and old names still fill the name array, so a new
    // slot would overwrite one of them. Nothing is added until Sprite_Init or Sprite_Shutdown
    // makes both counts 0. The second test keeps SpriteCount + 1 from overflowing.
    if (SpriteCount != NameCount || SpriteCount == INT32_MAX) return -1;
    // Room for the 11 letters of the prefix, at most 10 digits and the closing zero.
    char name[32];
    snprintf(name, sizeof name, "__newsprite%d", SpriteCount);
    char* copy = String_Duplicate(name);
    CSprite* sprite = new CSprite();
    // Reserve is tried last, so any failure leaves the count as it was and only the name and the
    // sprite have to be given back.
    if (copy == nullptr || sprite == nullptr || !Reserve(SpriteCount + 1)) {
        MemoryManager_Free(copy);
        delete sprite;
        return -1;
    }
    // Reserve has already raised the count: with 5 sprites before, it is now 6 and the new index
    // is 5, the number printed into the name.
    const int32_t index = SpriteCount - 1;
    Sprites[index] = sprite;
    SpriteNames[index] = copy;
    Bind(index);
    return index;
}

// Undoes AddSlot of the last slot when a later step failed.
void DropLastSlot()
{
    const int32_t index = SpriteCount - 1;
    // The map entry goes while the name it points to still exists; a name not entered yet is no
    // problem, as RemoveName then finds nothing of this slot.
    RemoveName(index);
    delete Sprites[index];
    MemoryManager_Free(SpriteNames[index]);
    // The arrays keep their size, and a later Reserve reallocates them from the lowered count.
    SpriteCount = NameCount = index;
    if (index == 0) {
        MemoryManager_Free(Sprites);
        MemoryManager_Free(SpriteNames);
        Sprites = nullptr;
        SpriteNames = nullptr;
    }
}

// ------------------------------------------------------------ loading

// One record of the chunk into a new sprite in slot i. The record's header
// has been checked by LoadNewFromChunk, so its name offset is read whole; a
// record without a name (offset 0) leaves its slot unnamed.
bool LoadRecord(CDataImage& image, int32_t i, uint32_t record)
{
    CSprite* sprite = new CSprite();
    if (sprite == nullptr) return false;
    // Put into the table before it is loaded, so a failure needs no clean-up here: Sprite_Load
    // answers it with Sprite_Init, which deletes the sprite.
    Sprites[i] = sprite;
    if (!sprite->LoadNewFromChunk(image, record)) return false;
    const char* name = image.String(image.U32(record));
    if (image.Failed()) return false;
    if (name != nullptr) {
        // The table needs a heap copy of its own, since FreeNames and Sprite_Delete free each
        // name.
        SpriteNames[i] = String_Duplicate(name);
        if (SpriteNames[i] == nullptr) return false;
        EnterName(i);
    }
    // Comes after the name is stored, because Bind copies the pointer from SpriteNames; for an
    // unnamed record it sets null.
    Bind(i);
    return true;
}

// ------------------------------------------------------------ files

bool IsVectorFile(const char* path)
{
    char* extension = File_ExtractExt(path);
    // Case is ignored, so ".ZQS" counts as well. The extension is a separate string that has to be
    // freed after the comparison.
    const bool vector = extension != nullptr && strcasecmp(extension, ".zqs") == 0;
    MemoryManager_Free(extension);
    return vector;
}

// Picks the loader by the file's extension alone. A vector file is given only the origin; the
// frame count and the precise, transparent and smooth flags have no effect on it.
bool LoadFile(CSprite* sprite, const char* path, int32_t frames, bool precise, bool transparent, bool smooth,
              bool preload, int32_t xorigin, int32_t yorigin)
{
    const bool loaded = IsVectorFile(path) ? sprite->LoadVectorFile(path, xorigin, yorigin)
                                           : sprite->LoadFromFile(path, frames, precise, transparent, smooth,
                                                                  xorigin, yorigin, !transparent);
    // Set after the load and only when it succeeded.
    if (loaded) sprite->preload = preload;
    return loaded;
}

// ------------------------------------------------------------ web loads

// The body by its first bytes, through the builder of that format; false
// for a body that names none or does not decode.
bool DecodeWebImage(CSprite* sprite, const uint8_t* body, int32_t length, const SSpriteWebLoad& load)
{
    typedef bool (CSprite::*TBuilder)(const uint8_t*, size_t, int32_t, bool, bool, bool, int32_t, int32_t, bool);
    // By EImageFormat.
    static const TBuilder kBuilders[] = {nullptr, &CSprite::LoadFromJPEGData, &CSprite::LoadFromGIFData,
                                         &CSprite::LoadFromPNGData};
    // The format is the index, so the table must keep the order of EImageFormat: a body beginning
    // with 0x89 "PNG" gives 3 and picks LoadFromPNGData. A new format needs its entry here too.
    const TBuilder builder = kBuilders[Sprite_ImageFormatOf(body, length)];
    if (builder == nullptr) return false;
    const bool transparent = (load.flags & kWebTransparent) != 0;
    if (!(sprite->*builder)(body, size_t(length), load.frames, (load.flags & kWebPrecise) != 0, transparent,
                            (load.flags & kWebSmooth) != 0, load.xorigin, load.yorigin, !transparent))
        return false;
    sprite->preload = (load.flags & kWebPreload) != 0;
    return true;
}

// Makes the event's map in every case, so scripts also hear of downloads that failed, and fills
// the sprite only when there is something to decode. The load is just read here; WebLoadReleased
// frees it.
int32_t WebLoadCompleted(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map)
{
    const SSpriteWebLoad& load = *static_cast<const SSpriteWebLoad*>(userData);
    const bool body = request->received > 0 && request->buffer != nullptr;
    *map = DS_MapCreateFromPairs(4, "filename", 0.0, load.address, "id", double(load.index),
                                 static_cast<const char*>(nullptr), "http_status", double(request->httpStatus),
                                 static_cast<const char*>(nullptr), "status", body ? 0.0 : -1.0,
                                 static_cast<const char*>(nullptr));
    // Looked up anew, since the sprite may have been deleted meanwhile; the event is still sent
    // then.
    CSprite* sprite = Sprite_Get(load.index);
    // The event's "status" depends on the body alone, but decoding also needs code 200: a 404 with
    // an error page reports status 0 and leaves the sprite as it is.
    if (request->httpStatus == 200 && body && sprite != nullptr) {
        if (!DecodeWebImage(sprite, request->buffer, request->received, load))
            ErrorConsole->Output("Failed to decode data in Sprite_Add %s\n", load.address);
        // Binding and notifying happen after a failed decode too.
        Bind(load.index);
        NotifyChanged(load.index);
    }
    return kImageLoadedEvent;
}

void FreeWebLoad(SSpriteWebLoad* load)
{
    // Null is accepted because WebLoadReleased clears the request's pointer after freeing, so a
    // second release does nothing.
    if (load == nullptr) return;
    MemoryManager_Free(load->address);
    MemoryManager_Free(load);
}

void WebLoadReleased(HTTP_REQ_CONTEXT* request)
{
    FreeWebLoad(static_cast<SSpriteWebLoad*>(request->userData));
    request->userData = nullptr;
}

bool StartWebLoad(int32_t index, const char* address, int32_t frames, bool precise, bool transparent, bool smooth,
                  bool preload, int32_t xorigin, int32_t yorigin)
{
    auto* load = static_cast<SSpriteWebLoad*>(MemoryManager_Alloc(sizeof(SSpriteWebLoad), __FILE__, __LINE__, true));
    if (load == nullptr) return false;
    const uint32_t flags = (precise ? kWebPrecise : 0) | (transparent ? kWebTransparent : 0) |
                           (smooth ? kWebSmooth : 0) | (preload ? kWebPreload : 0);
    *load = SSpriteWebLoad{index, frames, xorigin, yorigin, flags, String_Duplicate(address)};
    // The request owns the load only when LoadSave_HttpGet answers 0 or more. On a negative
    // answer, or without a copy of the address, it is freed here.
    if (load->address == nullptr || LoadSave_HttpGet(address, WebLoadCompleted, WebLoadReleased, load) < 0) {
        FreeWebLoad(load);
        return false;
    }
    return true;
}

}  // namespace

// ================================================================ start-up

void Sprite_Init()
{
    // Running both also makes the two counts equal again after Sprite_FreeAll, which AddSlot
    // requires.
    DeleteSprites();
    FreeNames();
}

bool Sprite_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    Sprite_Init();
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    // The count stands at offset 0, followed by entries of 4 bytes each.
    const uint32_t count = body.CountedTable(0, 4);
    bool loaded = !image.Failed() && count <= uint32_t(INT32_MAX) && Reserve(int32_t(count));
    for (uint32_t i = 0; loaded && i < count; ++i) {
        // Entry i follows the count word, so entry 2 is read at byte 12.
        const uint32_t record = body.U32(4 + 4 * i);
        // A zero offset leaves the slot null but still uses up its index, so later sprites keep
        // their numbers.
        if (record != 0) loaded = LoadRecord(image, int32_t(i), record);
    }
    if (loaded && !image.Failed()) return true;
    Sprite_Init();
    if (!image.Failed()) ErrorConsole->Output("Bad data in the sprite chunk: no memory for its sprites\n");
    image.Report("sprite chunk");
    return false;
}

// The older stream layout: version 400 (each slot a present flag, then a
// name and a sprite record) or 800 (each slot the same inside a zlib
// sub-stream).
bool Sprite_LoadFromStream(CStream* stream)
{
    // Done before the checks, so a null or refused stream leaves the table empty as well.
    Sprite_Init();
    if (stream == nullptr) return false;
    const int32_t version = stream->ReadInteger();
    if (version != 400 && version != 800) {
        DebugConsole->Output("Sprite table stream refused: version %d is neither 400 nor 800\n", int(version));
        return false;
    }
    const int32_t count = stream->ReadInteger();
    // Every slot takes at least one word.
    const int64_t left = int64_t(stream->GetSize()) - stream->GetPosition();
    // Bounds the allocation by what the stream can hold: with 40 bytes left, more than 10 slots
    // are refused.
    if (count < 0 || count > left / 4) {
        DebugConsole->Output("Sprite table stream refused: %d slots\n", int(count));
        return false;
    }
    if (!Reserve(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        CStream* slot = stream;
        if (version == 800) {
            // This sub-stream belongs to the loop and is deleted below before the result is looked
            // at, so a bad slot does not leak it.
            slot = stream->ReadCompressedStream();
            if (slot == nullptr) {
                DebugConsole->Output("Sprite table stream refused: slot %d's compressed block is bad\n", int(i));
                Sprite_Init();
                return false;
            }
        }
        bool loaded = true;
        if (slot->ReadBoolean()) {
            char* name = nullptr;
            loaded = slot->ReadString(&name);
            CSprite* sprite = loaded ? new CSprite() : nullptr;
            if (sprite == nullptr) {
                // Until the name is in the table nobody else frees it.
                MemoryManager_Free(name);
                loaded = false;
            } else {
                Sprites[i] = sprite;
                // From here the table owns sprite and name, and a failed load is cleaned up by
                // Sprite_Init.
                SpriteNames[i] = name;
                EnterName(i);
                Bind(i);
                loaded = sprite->LoadFromStream(slot);
                // Bound a second time, so that index and name are right whatever the load did to
                // them.
                Bind(i);
            }
        }
        if (slot != stream) delete slot;
        if (!loaded) {
            DebugConsole->Output("Sprite table stream refused: slot %d is bad\n", int(i));
            Sprite_Init();
            return false;
        }
    }
    return true;
}

void Sprite_InitTextures()
{
    for (int32_t i = 0; i < SpriteCount; ++i) {
        if (Sprites[i] == nullptr) continue;
        // The textures come first, since own page entries cover the frame textures.
        Sprites[i]->CreateTextures();
        Sprites[i]->CreateOwnPageEntries();
    }
}

void Sprite_Shutdown()
{
    FreeNames();
    // Has to run before DeleteSprites, as it walks the sprites that are still in the table.
    Sprite_FreeAllTextures();
    DeleteSprites();
}

// The name map is not touched, so until the names are freed Sprite_Find can answer an index for
// which Sprite_Exists is false.
void Sprite_FreeAll() { DeleteSprites(); }

void Sprite_FreeAllTextures()
{
    for (int32_t i = 0; i < SpriteCount; ++i)
        if (Sprites[i] != nullptr) Sprites[i]->FreeTextures();
}

// ================================================================ queries

int32_t Sprite_GetCount() { return SpriteCount; }

CSprite* Sprite_Get(int32_t index) { return index >= 0 && index < SpriteCount ? Sprites[index] : nullptr; }

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

const char* Sprite_GetName(int32_t index)
{
    // A sprite that exists but has no name also reads as "<undefined>".
    return Sprite_Exists(index) && index < NameCount && SpriteNames[index] != nullptr ? SpriteNames[index]
                                                                                       : "<undefined>";
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr || NameMap == nullptr) return -1;
    const int32_t* index = NameMap->Find(name);
    return index != nullptr ? *index : -1;
}

// ================================================================ changes

int32_t Sprite_CreateEmpty()
{
    const int32_t index = AddSlot();
    if (index >= 0) EnterName(index);
    return index;
}

int32_t Sprite_Add(const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin)
{
    if (fileName == nullptr) return -1;
    const int32_t index = AddSlot();
    if (index < 0) return -1;
    bool added;
    // For a web address only a request that cannot be started counts as failure here; a download
    // that fails later leaves an empty sprite in the slot.
    if (Sprite_IsWebAddress(fileName)) {
        added = StartWebLoad(index, fileName, frames, precise, transparent, smooth, preload, xorigin, yorigin);
    } else {
        char path[kLoadSavePathCapacity];
        added = Sprite_ResolveFile(fileName, path) &&
                LoadFile(Sprites[index], path, frames, precise, transparent, smooth, preload, xorigin, yorigin);
    }
    if (!added) {
        DropLastSlot();
        return -1;
    }
    Bind(index);
    // AddSlot leaves the name out of the map and it is entered only now, so a failed add never
    // shows up in a lookup.
    EnterName(index);
    return index;
}

int32_t Sprite_AddFromMemory(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xorigin, int32_t yorigin)
{
    if (pixels == nullptr) return -1;
    const int32_t index = AddSlot();
    if (index < 0) return -1;
    // The constants false and true stand where LoadFile passes transparent and !transparent.
    if (!Sprites[index]->BuildFromImage(pixels, width, height, frames, precise, false, smooth, xorigin, yorigin,
                                        true)) {
        DropLastSlot();
        return -1;
    }
    Bind(index);
    EnterName(index);
    return index;
}

bool Sprite_Replace(int32_t index, const char* fileName, int32_t frames, bool precise, bool transparent,
                    bool smooth, bool preload, int32_t xorigin, int32_t yorigin)
{
    if (index < 0 || index >= SpriteCount || index >= NameCount || fileName == nullptr) return false;
    const bool web = Sprite_IsWebAddress(fileName);
    char path[kLoadSavePathCapacity];
    // Resolved before the slot is touched, so a missing file changes nothing.
    if (!web && !Sprite_ResolveFile(fileName, path)) return false;
    if (Sprites[index] == nullptr) {
        Sprites[index] = new CSprite();
        if (Sprites[index] == nullptr) return false;
    }
    if (web) {
        StartWebLoad(index, fileName, frames, precise, transparent, smooth, preload, xorigin, yorigin);
        return false;
    }
    const bool loaded =
        LoadFile(Sprites[index], path, frames, precise, transparent, smooth, preload, xorigin, yorigin);
    Bind(index);
    // A slot emptied by Sprite_Delete has lost its name, so its new sprite stays unnamed and
    // nothing is entered.
    EnterName(index);
    NotifyChanged(index);
    return loaded;
}

int32_t Sprite_Duplicate(int32_t index)
{
    // AddSlot may move the Sprites array, but this points at the sprite itself and stays valid.
    const CSprite* source = Sprite_Get(index);
    if (source == nullptr) return -1;
    const int32_t copy = AddSlot();
    if (copy < 0) return -1;
    EnterName(copy);
    // A copy of frames on texture pages reads them back into frames of its
    // own; when the pages cannot be read it shares them with its source.
    Sprites[copy]->Assign(source);
    Sprites[copy]->TakeFramesFromPages();
    // Gives the copy its own slot and name again, whatever Assign took over from the source.
    Bind(copy);
    return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source)
{
    if (destination < 0 || destination >= SpriteCount || !Sprite_Exists(source)) return false;
    if (destination == source) return true;
    if (Sprites[destination] == nullptr) {
        Sprites[destination] = new CSprite();
        if (Sprites[destination] == nullptr) return false;
    }
    Sprites[destination]->Assign(Sprites[source]);
    Bind(destination);
    return true;
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index)) return false;
    delete Sprites[index];
    Sprites[index] = nullptr;
    if (index < NameCount) {
        // Must come before the free, because the map's key is this very string.
        RemoveName(index);
        MemoryManager_Free(SpriteNames[index]);
        SpriteNames[index] = nullptr;
    }
    return true;
}

void Sprite_SetChangedHook(TSpriteChangedHook hook) { ChangedHook = hook; }

bool Sprite_Validate()
{
    if (NameMap != nullptr && !NameMap->Validate()) return false;
    for (int32_t i = 0; i < SpriteCount; ++i) {
        const char* name = i < NameCount ? SpriteNames[i] : nullptr;
        if (Sprites[i] == nullptr) {
            if (name != nullptr) return false;
            continue;
        }
        // The names are compared as pointers: the sprite must hold the slot's own string, not an
        // equal one.
        if (Sprites[i]->index != i || Sprites[i]->name != name) return false;
        const int32_t found = Sprite_Find(name);
        // Two slots may share a name, so the map may answer another slot as long as its name reads
        // the same.
        if (name != nullptr && (found < 0 || strcmp(Sprite_GetName(found), name) != 0)) return false;
    }
    return true;
}

void Sprite_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_SPRITE, SAssetKind{Sprite_GetCount, Sprite_Exists, Sprite_GetName, Sprite_Find});
}
