#include "Graphics_API/Graphics_Device.h"

#include "Graphics/Graphics_Window.h"
#include "Graphics_API/RenderStateManager.h"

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
void Graphics_FreeRenderState() { RenderState_Reset(); }
void Graphics_FreeRenderTargets() {}

uint8_t* Graphics_ReadScreenPixels(int32_t, int32_t, int32_t*, int32_t*) { return nullptr; }

float Graphics_FpsReal = 0.0f;

void Graphics_InvalidateViewBounds() {}

// ---- render state: the target orientation
namespace {
int32_t s_targetOrientation = 1;
}
int32_t Graphics_GetTargetOrientation() { return s_targetOrientation; }
void Graphics_SetTargetOrientation(int32_t orientation) { s_targetOrientation = orientation < 0 ? -1 : 1; }

// ---- matrices: the device initialised flag
bool GraphicsDeviceReady = false;

// ---- textures: the device capabilities
namespace {
constexpr SGraphicsCapabilities kInitialCapabilities = {2048, true, true, true, false, false, 1};
}
SGraphicsCapabilities Graphics_Capabilities = kInitialCapabilities;
int32_t Graphics_GetMaxTextureSize() { return Graphics_Capabilities.maxTextureSize; }
void Graphics_ResetCapabilities() { Graphics_Capabilities = kInitialCapabilities; }
