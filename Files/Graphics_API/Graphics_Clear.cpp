#include "Graphics_API/Graphics_Clear.h"

#include <cstring>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"

namespace {

bool ClearByQuad = false;


// Render-state ids the clear sets.
enum : int32_t {
    STATE_DEPTH_TEST = 1,
    STATE_DEPTH_WRITE = 4,
    STATE_ALPHA_TEST = 5,
    STATE_CULL = 8,
    STATE_DEPTH_COMPARISON = 9,
    STATE_BLEND = 12,
    STATE_LIGHTING = 21,
    STATE_COLOUR_MASK = 24,
    STATE_STENCIL_TEST = 25,
    STATE_STENCIL_MASK = 32,
};

constexpr uint32_t kAllChannels = 15;
constexpr uint32_t kCompareAlways = 8;

float ByteOf(uint32_t colour, int32_t shift)
{
    return float((colour >> shift) & 0xFFu) / 255.0f;
}

// True when the viewport starts at the origin and spans the whole target,
// either way round; only then may glClear reach past the scissor box. Both
// sides must match as a pair: on a square target a 64 x 16 viewport has a
// side equal to each, yet covers a quarter of it.
bool ViewportCoversTarget()
{
    int32_t viewport[4];
    Graphics_GetViewport(viewport);
    int32_t width = 0;
    int32_t height = 0;
    RenderTarget_GetCurrentSize(&width, &height);
    if (viewport[0] != 0 || viewport[1] != 0) return false;
    const int32_t w = viewport[2];
    const int32_t h = viewport[3];
    return (w == width && h == height) || (w == height && h == width);
}

void ClearWithGL(uint32_t colour, int32_t stencil, uint32_t flags)
{
    Batch_Flush();
    CRenderStateManager::PushState();
    CRenderStateManager::SetRenderState(STATE_COLOUR_MASK, kAllChannels);
    CRenderStateManager::SetRenderState(STATE_BLEND, 0);
    CRenderStateManager::SetRenderState(STATE_STENCIL_MASK, 0xFFFFFFFFu);
    CRenderStateManager::SetRenderState(STATE_DEPTH_WRITE, 1);
    CRenderStateManager::SetRenderState(STATE_STENCIL_TEST, 1);
    GLbitfield mask = 0;
    if ((flags & kClearColour) != 0) {
        glClearColor(ByteOf(colour, 0), ByteOf(colour, 8), ByteOf(colour, 16), ByteOf(colour, 24));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearDepthStencil) != 0) {
        glClearDepth(1.0);
        glClearStencil(stencil);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    CRenderStateManager::Flush();
    const bool whole = ViewportCoversTarget();
    if (whole) glDisable(GL_SCISSOR_TEST);
    glClear(mask);
    if (whole) glEnable(GL_SCISSOR_TEST);
    CRenderStateManager::PopState();
}

struct SQuadVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(SQuadVertex) == 16);

// Clip space is the viewport, so a quad from -1 to 1 with identity
// matrices covers exactly what glClear would under the scissor box.
void ClearWithQuad(uint32_t colour, uint32_t flags, float depth)
{
    Batch_Flush();
    float world[16], view[16], projection[16];
    Graphics_GetMatrix(MATRIX_WORLD, world);
    Graphics_GetMatrix(MATRIX_VIEW, view);
    Graphics_GetMatrix(MATRIX_PROJECTION, projection);
    CRenderStateManager::PushState();
    const int32_t program = ShaderManager_CurrentProgram();
    ShaderManager_RequestProgram(-1);
    ShaderManager_CommitProgram();

    // OpenGL writes no depth while the depth test is off, so a depth clear
    // tests and always passes.
    const bool writeDepth = (flags & kClearDepthStencil) != 0;
    CRenderStateManager::SetRenderState(STATE_DEPTH_TEST, writeDepth ? 1 : 0);
    CRenderStateManager::SetRenderState(STATE_DEPTH_COMPARISON, kCompareAlways);
    CRenderStateManager::SetRenderState(STATE_BLEND, 0);
    CRenderStateManager::SetRenderState(STATE_ALPHA_TEST, 0);
    CRenderStateManager::SetRenderState(STATE_LIGHTING, 0);
    CRenderStateManager::SetRenderState(STATE_CULL, 0);
    CRenderStateManager::SetRenderState(STATE_COLOUR_MASK, (flags & kClearColour) != 0 ? kAllChannels : 0);
    CRenderStateManager::SetRenderState(STATE_DEPTH_WRITE, writeDepth ? 1 : 0);
    float identity[16];
    Matrix_BuildIdentity(identity);
    Graphics_SetMatrices(identity, identity, identity);

    auto* quad = reinterpret_cast<SQuadVertex*>(Batch_AllocVertices(BATCH_KIND_TRIANGLESTRIP, nullptr, 16, 4));
    if (quad != nullptr) {
        quad[0] = SQuadVertex{-1.0f, -1.0f, depth, colour};
        quad[1] = SQuadVertex{-1.0f, 1.0f, depth, colour};
        quad[2] = SQuadVertex{1.0f, -1.0f, depth, colour};
        quad[3] = SQuadVertex{1.0f, 1.0f, depth, colour};
    }
    Batch_Flush();

    CRenderStateManager::PopState();
    Graphics_SetMatrices(world, view, projection);
    ShaderManager_RequestProgram(program);
    ShaderManager_CommitProgram();
}

}  // namespace

void Graphics_SetClearByQuad(bool on) { ClearByQuad = on; }

bool Graphics_GetClearByQuad() { return ClearByQuad; }

void Graphics_ResetClear() { ClearByQuad = false; }

void Graphics_Clear(uint32_t colour, int32_t stencil, uint32_t flags, float depth)
{
    if ((flags & (kClearColour | kClearDepthStencil)) == 0 || !GraphicsDeviceReady) return;
    if (ClearByQuad)
        ClearWithQuad(colour, flags, depth);
    else
        ClearWithGL(colour, stencil, flags);
}
