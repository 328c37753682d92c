#include "Sprite/Sprite_Main.h"

#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"

namespace {

// Both arrays always have SpriteCount entries; a null sprite is an empty
// slot with a null name.
CSprite** Sprites = nullptr;
char** SpriteNames = nullptr;
int32_t SpriteCount = 0;

char* Sprite_NewName(int32_t index)
{
    char text[32];
    const int length = snprintf(text, sizeof text, "__newsprite%d", index);
    auto* name = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (name != nullptr) memcpy(name, text, size_t(length) + 1);
    return name;
}

} // namespace

void Sprite_Init()
{
    for (int32_t i = 0; i < SpriteCount; ++i) {
        delete Sprites[i];
        MemoryManager_Free(SpriteNames[i]);
    }
    MemoryManager_Free(Sprites);
    MemoryManager_Free(SpriteNames);
    Sprites = nullptr;
    SpriteNames = nullptr;
    SpriteCount = 0;
}

int32_t Sprite_CreateEmpty()
{
    const uint64_t slots = uint64_t(SpriteCount) + 1;
    void* sprites = MemoryManager_Realloc(Sprites, slots * sizeof(CSprite*), __FILE__, __LINE__);
    if (sprites == nullptr) return -1;
    Sprites = static_cast<CSprite**>(sprites);
    void* names = MemoryManager_Realloc(SpriteNames, slots * sizeof(char*), __FILE__, __LINE__);
    if (names == nullptr) return -1;
    SpriteNames = static_cast<char**>(names);
    CSprite* sprite = new CSprite();
    if (sprite == nullptr) return -1;
    Sprites[SpriteCount] = sprite;
    SpriteNames[SpriteCount] = Sprite_NewName(SpriteCount);
    return SpriteCount++;
}

CSprite* Sprite_Get(int32_t index)
{
    return index >= 0 && index < SpriteCount ? Sprites[index] : nullptr;
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Get(index) != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    return Sprite_Exists(index) && SpriteNames[index] != nullptr ? SpriteNames[index] : "<undefined>";
}

bool Sprite_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
