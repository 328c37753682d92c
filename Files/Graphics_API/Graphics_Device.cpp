#include "Graphics_API/Graphics_Device.h"

bool Graphics_CreateWindow(int32_t, int32_t) { return true; }
void Graphics_ResetDevice() {}
void Graphics_Shutdown() {}
void Batch_FreeAll() {}
void Graphics_FreeRenderState() {}
void Graphics_FreeRenderTargets() {}

uint8_t* Graphics_ReadScreenPixels(int32_t, int32_t, int32_t*, int32_t*) { return nullptr; }

float Graphics_FpsReal = 0.0f;

void Graphics_InvalidateViewBounds() {}
