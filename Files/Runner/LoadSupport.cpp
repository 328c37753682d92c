#include "Runner/LoadSupport.h"

#include "Background/Background_Main.h"
#include "Font/Font_Main.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/DriverHeap.h"
#include "Graphics_API/Graphics_Clear.h"
#include "Graphics_API/Graphics_Device.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Main.h"

namespace {

// The debug overlay reads the mouse and scales it to the room through these.
void InstallOverlayCalls()
{
    SDebugOverlayCalls calls;
    calls.mousePosition = [](int32_t* x, int32_t* y) {
        *x = IO_GetMouseWindowX(0);
        *y = IO_GetMouseWindowY(0);
    };
    calls.leftReleased = [] { return IO_MouseButtonReleased(1, 0); };
    calls.roomArea = [](int32_t* width, int32_t* height) {
        const CRoom* room = Run_CurrentRoom;
        if (room == nullptr) return false;
        const bool byView = room->viewsEnabled && room->views[0].visible;
        *width = byView ? room->views[0].portW : room->width;
        *height = byView ? room->views[0].portH : room->height;
        return true;
    };
    Graphics_InstallDebugOverlayCalls(calls);
}

}  // namespace

// The display mode cannot be changed on this platform. Backgrounds, sprites
// and fonts with an image of their own get their textures here.
bool Runner_InitGraphics()
{
    SilentConsole->Output("GR_D3D_Init()\n");
    Graphics_SetClearByQuad(Runner_ClearByQuad);
    InstallOverlayCalls();
    // The texture table starts empty but for the untextured primitives'
    // white texel; the game's pages come after it.
    Texture_Init();
    {
        // The device's start-up compiles the built-in programs, which the
        // driver keeps on the heap.
        const CDriverHeapScope driverHeap;
        if (!GR_D3D_Init(nullptr, WindowSize.width, WindowSize.height, GeneralInfo.infoFlags)) return false;
        if (Graphics_IsInitialised()) Texture_CreatePrimitive();
    }
    SilentConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    SilentConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    SilentConsole->Output("Font_InitTextures()\n");
    Font_InitTextures();
    return true;
}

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
