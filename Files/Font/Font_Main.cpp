#include "Font/Font_Main.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Assets.h"
#include "Font/Font_Class.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/DataImage.h"
#include "Support/UTF8.h"

int32_t Font_TexturePageSize = 1024;

namespace {

// The character table: the FONT chunk's last 512 bytes.
constexpr uint32_t kCharacterTableBytes = 512;
constexpr int32_t kCharacterTableEntries = 256;
constexpr int32_t kGrowth = 5;
// A sprite font maps at most this many frames: character codes are 16
// bits, so more frames could name no further character.
constexpr int32_t kMaxSpriteFontFrames = 0x10000;

// Slots and Names hold Capacity entries, the first Count in use; a null
// slot is empty and has no name.
CFontLC** Slots = nullptr;
char** Names = nullptr;
int32_t Count = 0;
int32_t Capacity = 0;

FT_Library Library = nullptr;

// A copy of the character table of the last FONT chunk read, so that it
// is read in 16-bit words whatever the chunk's alignment.
uint16_t CharacterTable[kCharacterTableEntries];
bool CharacterTableRead = false;

void FreeTable()
{
    for (int32_t i = 0; i < Count; ++i) {
        delete Slots[i];
        MemoryManager_Free(Names[i]);
    }
    MemoryManager_Free(Slots);
    MemoryManager_Free(Names);
    Slots = nullptr;
    Names = nullptr;
    Count = Capacity = 0;
}

// Both arrays to `capacity` entries, the new ones empty; false without
// memory (the table unchanged).
bool Reserve(int32_t capacity)
{
    auto* slots = static_cast<CFontLC**>(
        MemoryManager_Realloc(Slots, uint64_t(capacity) * sizeof(CFontLC*), __FILE__, __LINE__));
    if (slots == nullptr) return false;
    Slots = slots;
    auto* names =
        static_cast<char**>(MemoryManager_Realloc(Names, uint64_t(capacity) * sizeof(char*), __FILE__, __LINE__));
    if (names == nullptr) return false;
    Names = names;
    for (int32_t i = Capacity; i < capacity; ++i) {
        Slots[i] = nullptr;
        Names[i] = nullptr;
    }
    Capacity = capacity;
    return true;
}

// A new last slot holding the font, named "__newfont<index>"; its index,
// or -1 (the font deleted) without memory.
int32_t Append(CFontLC* font)
{
    if (font == nullptr) return -1;
    if (Count == Capacity && !Reserve(Capacity + kGrowth)) {
        delete font;
        return -1;
    }
    const int32_t index = Count++;
    Slots[index] = font;
    char name[32];
    snprintf(name, sizeof name, "__newfont%d", index);
    Names[index] = String_Duplicate(name);
    return index;
}

bool InTable(int32_t index) { return index >= 0 && index < Count; }

// The UTF-8 map of one character per frame of the sprite, character i
// being code(i); null without memory. The caller frees it.
template <typename TCode>
char* FrameMap(int32_t sprite, TCode code)
{
    const CSprite* s = Sprite_Get(sprite);
    const int32_t frames = s != nullptr ? std::clamp(s->frameCount, 0, kMaxSpriteFontFrames) : 0;
    char* map = static_cast<char*>(MemoryManager_Alloc(uint64_t(frames) * 3 + 1, __FILE__, __LINE__, true));
    if (map == nullptr) return nullptr;
    char* cursor = map;
    for (int32_t i = 0; i < frames; ++i) UTF8_EncodeChar(&cursor, code(i));
    *cursor = '\0';
    return map;
}

int32_t AddSpriteFont(int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    if (map == nullptr) return -1;
    CFontLC* font = new CFontLC();
    if (font == nullptr) return -1;
    font->CreateFromSprite(sprite, map, proportional, separation);
    return Append(font);
}

bool ReplaceWithSpriteFont(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    if (!InTable(index) || map == nullptr) return false;
    CFontLC* font = new CFontLC();
    if (font == nullptr) return false;
    font->CreateFromSprite(sprite, map, proportional, separation);
    delete Slots[index];
    Slots[index] = font;
    return true;
}

// Reads the slots of a chunk whose offset table the caller has checked.
bool LoadSlots(CDataImage& image, CDataChunk& body, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = body.U32(4 + 4 * i);
        if (record == 0) continue;
        CFontLC* font = new CFontLC();
        if (font == nullptr) return false;
        Slots[i] = font;
        if (!font->LoadFromChunk(image, record)) return false;
        const char* name = image.String(image.U32(record));
        if (image.Failed()) return false;
        if (name != nullptr && (Names[i] = String_Duplicate(name)) == nullptr) return false;
    }
    return true;
}

} // namespace

void* Font_FreeTypeLibrary()
{
    if (Library == nullptr) {
        const FT_Error error = FT_Init_FreeType(&Library);
        if (error != 0) {
            ErrorConsole->Output("Error while initialising FreeType %d\n", int32_t(error));
            Library = nullptr;
        }
    }
    return Library;
}

// The fonts go first, and with them every face they opened: a library that
// is running then holds no face and is in the state a fresh one starts in,
// so it is kept for the run rather than made again for every walk. A
// library that could not be started is tried again here. The settings for
// new fonts go back to their start values.
void Font_Init()
{
    FreeTable();
    CharacterTableRead = false;
    Font_AntialiasNewFonts = true;
    Font_DynamicTextureSize = kFontStartDynamicTextureSize;
    Font_FreeTypeLibrary();
}

bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    FreeTable();
    CharacterTableRead = false;
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    if (!image.Failed() && size < kCharacterTableBytes)
        image.Fail(DATA_IMAGE_OUTSIDE_CHUNK, body.Start(), kCharacterTableBytes);
    const uint32_t count = image.Failed() ? 0 : body.CountedTable(0, 4);
    bool loaded = !image.Failed() && count <= uint32_t(INT32_MAX) && (count == 0 || Reserve(int32_t(count)));
    if (loaded) {
        Count = int32_t(count);
        loaded = LoadSlots(image, body, count);
    }
    // The table's bytes were checked to lie in the chunk before any font was
    // read, so they are read in place.
    const uint8_t* table = loaded && !image.Failed() ? body.Bytes(size - kCharacterTableBytes, kCharacterTableBytes)
                                                     : nullptr;
    if (table != nullptr) {
        for (int32_t i = 0; i < kCharacterTableEntries; ++i)
            CharacterTable[i] = DataImage_Half(table + 2 * i);
        CharacterTableRead = true;
        return true;
    }
    FreeTable();
    if (!image.Failed()) ErrorConsole->Output("Bad data in the font chunk: no memory for its fonts\n");
    image.Report("font chunk");
    return false;
}

void Font_InitTextures()
{
    for (int32_t i = 0; i < Count; ++i)
        if (Slots[i] != nullptr) Slots[i]->RebuildTexture();
}

int32_t Font_GetCount() { return Count; }

int32_t Font_GetCapacity() { return Capacity; }

bool Font_Exists(int32_t index) { return InTable(index) && Slots[index] != nullptr; }

CFontLC* Font_Get(int32_t index) { return Font_Exists(index) ? Slots[index] : nullptr; }

const char* Font_GetName(int32_t index)
{
    if (!Font_Exists(index) || Names[index] == nullptr) return "<undefined>";
    return Names[index];
}

int32_t Font_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Count; ++i)
        if (Slots[i] != nullptr && Names[i] != nullptr && strcmp(Names[i], name) == 0) return i;
    return -1;
}

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last)
{
    CFontLC* font = new CFontLC();
    if (font == nullptr) return -1;
    font->CreateFromFile(fileName, size, bold, italic, first, last);
    return Append(font);
}

// Past the table's 256 entries, or with no FONT chunk read, frame i stands
// for the code first + i itself.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    char* map = FrameMap(sprite, [first](int32_t i) {
        const int64_t at = int64_t(first) + i;
        if (CharacterTableRead && at >= 0 && at < kCharacterTableEntries) return uint32_t(CharacterTable[at]);
        return uint32_t(at);
    });
    const int32_t index = AddSpriteFont(sprite, map, proportional, separation);
    MemoryManager_Free(map);
    return index;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    return AddSpriteFont(sprite, map != nullptr ? map : "", proportional, separation);
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    if (!InTable(index)) return false;
    char* map = FrameMap(sprite, [first](int32_t i) { return uint32_t(int64_t(first) + i); });
    const bool replaced = ReplaceWithSpriteFont(index, sprite, map, proportional, separation);
    MemoryManager_Free(map);
    return replaced;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    return ReplaceWithSpriteFont(index, sprite, map != nullptr ? map : "", proportional, separation);
}

bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index)) return false;
    delete Slots[index];
    Slots[index] = nullptr;
    MemoryManager_Free(Names[index]);
    Names[index] = nullptr;
    return true;
}

void Font_Shutdown()
{
    for (int32_t i = 0; i < Count; ++i)
        if (Slots[i] != nullptr) Slots[i]->FreeTexture();
    Font_Init();
}

void Font_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_FONT, SAssetKind{Font_GetCount, Font_Exists, Font_GetName, Font_Find});
}
