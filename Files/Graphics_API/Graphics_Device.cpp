#include "Graphics_API/Graphics_Device.h"

#include "Graphics/Graphics_Window.h"

// The window may come out smaller than the game (a small screen), and the
// game's window size is read back from it; the game area keeps the size
// asked for, so the game draws at its own size whatever the window's.
bool Graphics_CreateWindow(int32_t width, int32_t height)
{
    Window_SetSize(width, height);
    Window_SetContentSize(width, height);
    Platform_ApplyWindowOptions();
    return true;
}
void Graphics_ResetDevice() {}
void Graphics_Shutdown() {}
void Batch_FreeAll() {}
void Graphics_FreeRenderState() {}
void Graphics_FreeRenderTargets() {}

uint8_t* Graphics_ReadScreenPixels(int32_t, int32_t, int32_t*, int32_t*) { return nullptr; }

float Graphics_FpsReal = 0.0f;

void Graphics_InvalidateViewBounds() {}
