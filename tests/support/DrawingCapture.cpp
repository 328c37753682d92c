/*
 * Reads back what drawing produced, either as vertices still in the batch or as pixels of the
 * current context, and starts and stops the graphics layer around a test.
 */
#include "support/DrawingCapture.h"

#include <cstring>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/RenderStateManager.h"

std::vector<STestQuadVertex> Test_BatchQuadVertices()
{
    const SVertexBatch& state = Batch_GetState();
    std::vector<STestQuadVertex> out(size_t(state.count));
    // The copy is bytewise, so the batch must hold vertices of exactly this struct's layout.
    if (state.count > 0) std::memcpy(out.data(), Batch_GetStorage(), out.size() * sizeof(STestQuadVertex));
    return out;
}

std::vector<uint8_t> Test_ReadBackRGB(int32_t width, int32_t height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    // Walking the rows from last to first turns the picture upright, and the fourth byte of each
    // pixel is dropped.
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < 3; ++c) rgb.push_back(rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]);
    return rgb;
}

CTestDrawingDevice::CTestDrawingDevice(int32_t width, int32_t height)
{
    // Clears textures left in the table before the new device starts; after a failed start the
    // remaining settings are skipped and Ok() answers false.
    Texture_FreeAll();
    m_ok = GR_D3D_Init(nullptr, width, height, 0);
    if (!m_ok) return;
    CRenderStateManager::SetRenderState(12, 0);  // blending off
    Graphics_SetTextureInterpolation(false);
    Graphics_SetViewport(0, 0, width, height);
    Graphics_SetViewArea(0, 0, float(width), float(height), 0);
}

CTestDrawingDevice::~CTestDrawingDevice()
{
    // The textures go before the device does.
    Texture_FreeAll();
    Graphics_Shutdown();
    RenderTarget_Reset();
}
