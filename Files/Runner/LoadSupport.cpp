#include "Runner/LoadSupport.h"

#include "Base/Console.h"
#include "Graphics_API/Graphics_Clear.h"
#include "Graphics_API/Graphics_Device.h"
#include "Option/Options.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Main.h"

// The display mode cannot be changed on this platform. Sprites made from
// images get their textures here; background and font textures are made
// when first drawn, so only their announcements remain.
bool Runner_InitGraphics()
{
    SilentConsole->Output("GR_D3D_Init()\n");
    Graphics_SetClearByQuad(Runner_ClearByQuad);
    if (!GR_D3D_Init(nullptr, WindowSize.width, WindowSize.height, GeneralInfo.infoFlags)) return false;
    SilentConsole->Output("Background_InitTextures()\n");
    SilentConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    SilentConsole->Output("Font_InitTextures()\n");
    return true;
}

bool Run_ShowVideo(const char*, bool, bool) { return true; }

bool Run_ShowImage(const char*, bool, int32_t) { return true; }

bool Run_ShowText(const char*, bool, int32_t, int32_t) { return true; }

uint32_t Runner_NextRandom(uint32_t* z, uint32_t* w)
{
    *z = 36969u * (*z & 0xFFFF) + (*z >> 16);
    *w = 18000u * (*w & 0xFFFF) + (*w >> 16);
    return (*z << 16) | (*w & 0xFFFF);
}

const char* Runner_DefaultGameFile() { return nullptr; }

void Runner_RelocateOffset(uint32_t* offset, uint32_t base)
{
    if (*offset != 0) *offset += base;
}

void Runner_RelocateOffsets(uint32_t* list, uint32_t base)
{
    for (uint32_t i = 1; i <= list[0]; ++i) Runner_RelocateOffset(&list[i], base);
}

const uint8_t* Runner_OffsetAddress(const uint8_t* base, uint32_t offset)
{
    return offset != 0 ? base + offset : nullptr;
}
