#include "Graphics/Graphics_Surface.h"

#include <algorithm>
#include <cstring>

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Limits.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Platform/Bitmap.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"

SApplicationSurface ApplicationSurface = {kApplicationSurfaceNone, 0, 0, true, true};

namespace {

constexpr int32_t kSurfaceBuckets = 128;
constexpr int32_t kSurfaceTargetSlots = 4;

// The target stack, in words. A slot-0 set pushes one frame:
//   0-3    viewport x, y, width, height
//   4-8    view area x, y, width, height, angle (float bits)
//   9      the hand-set projection flag, 0 or 1
//   10-13  the four current targets, slot 0 first
// A push is refused while the top is past kSurfaceStackPushLimit, which
// holds at most 36 frames inside the 512 words.
constexpr int32_t kSurfaceStackWords = 512;
constexpr int32_t kSurfaceFrameWords = 14;
constexpr int32_t kSurfaceStackPushLimit = 496;
constexpr int32_t kFrameViewport = 0;
constexpr int32_t kFrameViewArea = 4;
constexpr int32_t kFrameHandSet = 9;
constexpr int32_t kFrameTargets = 10;
static_assert(kFrameTargets + kSurfaceTargetSlots == kSurfaceFrameWords);

// Ids are keys; the counter only rises, so a freed surface's id is never
// handed out again.
CChainedHash<CSurface> s_surfaces(kSurfaceBuckets);
int32_t s_nextId = 0;
int32_t s_targets[kSurfaceTargetSlots] = {-1, -1, -1, -1};
int32_t s_stack[kSurfaceStackWords];
int32_t s_stackTop = 0;
bool s_depthDisabled = false;

// The application surface of a module the room has not reached: none, and
// never made.
int32_t s_ownApplication[3] = {kSurfaceApplicationNone, -1, -1};
SSurfaceRoomCalls s_room = {nullptr, nullptr, nullptr, nullptr, &s_ownApplication[0], &s_ownApplication[1],
                            &s_ownApplication[2]};

bool IsApplicationSurface(int32_t id) { return id == *s_room.applicationId; }

void SetApplicationSize(int32_t width, int32_t height)
{
    *s_room.applicationWidth = width;
    *s_room.applicationHeight = height;
}

bool IsBound(int32_t id)
{
    for (int32_t target : s_targets)
        if (target == id) return true;
    return false;
}

int32_t TakeNextId()
{
    int32_t id = s_nextId;
    while (s_surfaces.Find(id) != nullptr) ++id;
    s_nextId = id + 1;
    return id;
}

// The view the current target shows: the camera path in newer-format
// games, else the device's own view area.
void ShowViewArea(const float area[5])
{
    if (Run_NewFormat && s_room.setViewProjection != nullptr)
        s_room.setViewProjection(area[0], area[1], area[2], area[3], area[4]);
    else
        Graphics_SetViewArea(area[0], area[1], area[2], area[3], area[4]);
}

// The view area as the target shows it now: the last camera's in
// newer-format games, which is where ShowViewArea sends it back.
void CurrentViewArea(float out[5])
{
    if (Run_NewFormat && s_room.setViewProjection != nullptr && s_room.getViewArea != nullptr)
        s_room.getViewArea(out);
    else
        Graphics_GetViewArea(out);
}

void PushFrame()
{
    int32_t* frame = s_stack + s_stackTop;
    Graphics_GetViewport(frame + kFrameViewport);
    float area[5];
    CurrentViewArea(area);
    std::memcpy(frame + kFrameViewArea, area, sizeof area);
    frame[kFrameHandSet] = HandSetProjectionFlag ? 1 : 0;
    std::memcpy(frame + kFrameTargets, s_targets, sizeof s_targets);
    s_stackTop += kSurfaceFrameWords;
}

bool SetExtraTarget(int32_t slot, int32_t id, GLTexture* texture)
{
    if (s_targets[slot] == id) return true;
    s_targets[slot] = id;
    return RenderTarget_SetColourAttachment(slot, texture);
}

// Slot 0: a frame first, so that every set has one for its reset to pop,
// even one that finds its surface bound already or fails further on.
bool SetMainTarget(int32_t id, const CSurface* surface, GLTexture* texture)
{
    PushFrame();
    if (s_targets[0] == id) return true;
    if (!RenderTarget_Push()) {
        Error_Show("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                   false);
        return false;
    }
    // A texture that cannot be bound leaves the entry just pushed unused:
    // it goes, while the frame stays for the game's reset to pop.
    if (!RenderTarget_SetColourAttachment(0, texture)) {
        RenderTarget_Pop();
        return false;
    }
    Graphics_SetViewport(0, 0, surface->width, surface->height);
    const float area[5] = {0.0f, 0.0f, float(surface->width), float(surface->height), 0.0f};
    ShowViewArea(area);
    s_targets[0] = id;
    Graphics_InvalidateViewBounds();
    return true;
}

void FreeTextureOf(CSurface* surface)
{
    if (IsBound(surface->id)) Surface_ResetTarget();
    Texture_Free(surface->textureId);
}

// The record of a new surface (id < 0) under the next id, or the existing
// record of the id; null when there is none or it cannot be added.
CSurface* RecordFor(int32_t* id)
{
    if (*id >= 0) return s_surfaces.Find(*id);
    CSurface* surface = new CSurface;
    if (surface == nullptr) return nullptr;
    *id = TakeNextId();
    surface->id = *id;
    surface->textureId = -1;
    if (s_surfaces.Insert(*id, surface)) return surface;
    delete surface;
    return nullptr;
}

// Surface_Create and Surface_CreateSpecial: a record without a texture
// leaves the table.
int32_t CreateSurface(int32_t width, int32_t height, int32_t id, int32_t extraFlags, int32_t formatKind)
{
    CSurface* surface = RecordFor(&id);
    if (surface == nullptr) return -1;
    const int32_t texture =
        Surface_SizeAllowed(width, height) ? Texture_CreateEmpty(width, height, true, extraFlags, formatKind) : -1;
    if (texture < 0) {
        if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
        s_surfaces.Delete(id);
        delete surface;
        return -1;
    }
    surface->textureId = texture;
    surface->width = width;
    surface->height = height;
    if (IsApplicationSurface(id)) SetApplicationSize(width, height);
    return id;
}

// The GL texture of a surface that has one.
GLTexture* TextureOf(const CSurface* surface)
{
    return surface != nullptr ? Texture_GetGLTexture(surface->textureId) : nullptr;
}

}  // namespace

void* CSurface::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CSurface::operator delete(void* block) noexcept { MemoryManager_Free(block); }

void Surface_InstallRoomCalls(const SSurfaceRoomCalls& calls)
{
    s_room = calls;
    if (s_room.applicationId == nullptr || s_room.applicationWidth == nullptr || s_room.applicationHeight == nullptr) {
        s_room.applicationId = &s_ownApplication[0];
        s_room.applicationWidth = &s_ownApplication[1];
        s_room.applicationHeight = &s_ownApplication[2];
    }
}

// ============================================================== the table ===

CSurface* Surface_Get(int32_t id) { return s_surfaces.Find(id); }

bool Surface_Exists(int32_t id) { return s_surfaces.Find(id) != nullptr; }

bool Surface_SizeAllowed(int32_t width, int32_t height)
{
    // A surface is drawn into, so the driver's view port and renderbuffer
    // limits bind it as well as its texture limit.
    const int32_t largest = std::min(Graphics_GetMaxTextureSize(), Graphics_GetMaxRenderSize());
    return width >= 1 && height >= 1 && width <= largest && height <= largest;
}

int32_t Surface_Create(int32_t width, int32_t height, int32_t id)
{
    return CreateSurface(width, height, id, 0, 4);
}

int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind)
{
    return CreateSurface(width, height, id, 1, formatKind);
}

bool Surface_ReleaseTexture(int32_t id)
{
    Batch_Flush();
    CSurface* surface = s_surfaces.Find(id);
    if (surface == nullptr) return false;
    FreeTextureOf(surface);
    surface->textureId = -1;
    surface->width = 0;
    surface->height = 0;
    if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
    return true;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    return Surface_ReleaseTexture(id) && Surface_Create(width, height, id) >= 0;
}

void Surface_Free(int32_t id, bool force)
{
    if (IsApplicationSurface(id) && !force) return;
    Batch_Flush();
    CSurface* surface = s_surfaces.Find(id);
    if (surface == nullptr) return;
    FreeTextureOf(surface);
    s_surfaces.Delete(id);
    delete surface;
}

void Surface_FreeAll()
{
    Batch_Flush();
    s_surfaces.ForEach([](int32_t, CSurface* surface) { FreeTextureOf(surface); });
    s_surfaces.DeleteAll();
    *s_room.applicationId = kSurfaceApplicationNone;
}

int32_t Surface_GetWidth(int32_t id)
{
    if (IsApplicationSurface(id)) return *s_room.applicationWidth;
    const CSurface* surface = s_surfaces.Find(id);
    return surface != nullptr ? surface->width : -1;
}

int32_t Surface_GetHeight(int32_t id)
{
    if (IsApplicationSurface(id)) return *s_room.applicationHeight;
    const CSurface* surface = s_surfaces.Find(id);
    return surface != nullptr ? surface->height : -1;
}

int64_t Surface_GetTexture(int32_t id)
{
    const CSurface* surface = s_surfaces.Find(id);
    return surface != nullptr ? surface->textureId : -1;
}

// ============================================================ the targets ===

bool Surface_SetTarget(int32_t slot, int32_t id)
{
    if (slot < 0 || slot >= kSurfaceTargetSlots) return false;
    if (id != s_targets[slot]) {
        if (!GraphicsDeviceReady) return false;
        Batch_Flush();
    }
    const CSurface* surface = s_surfaces.Find(id);
    GLTexture* texture = TextureOf(surface);
    if (texture == nullptr) return false;
    if (s_stackTop > kSurfaceStackPushLimit) return false;
    return slot == 0 ? SetMainTarget(id, surface, texture) : SetExtraTarget(slot, id, texture);
}

// A frame whose targets equal the current ones came from a set that found
// its surface bound already: popping it changes nothing on the GPU.
bool Surface_ResetTarget()
{
    if (s_stackTop == 0) {
        s_targets[0] = -1;
        return false;
    }
    const int32_t* frame = s_stack + s_stackTop - kSurfaceFrameWords;
    const bool differ = std::memcmp(frame + kFrameTargets, s_targets, sizeof s_targets) != 0;
    if (differ) {
        if (!GraphicsDeviceReady) return false;
        Batch_Flush();
        if (!RenderTarget_PopAndRestore()) return false;
    }
    std::memcpy(s_targets, frame + kFrameTargets, sizeof s_targets);
    HandSetProjectionFlag = frame[kFrameHandSet] != 0;
    s_stackTop -= kSurfaceFrameWords;

    if (s_stackTop == 0 && s_room.drawingGUI != nullptr && s_room.drawingGUI() && s_room.setGUIProjection != nullptr) {
        s_room.setGUIProjection();
        if (differ) Graphics_InvalidateViewBounds();
        return true;
    }
    if (differ) {
        const int32_t* viewport = frame + kFrameViewport;
        Graphics_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        float area[5];
        std::memcpy(area, frame + kFrameViewArea, sizeof area);
        ShowViewArea(area);
        Graphics_InvalidateViewBounds();
    }
    return true;
}

int32_t Surface_StackDepth() { return s_stackTop; }

int32_t Surface_GetTarget(int32_t slot) { return slot >= 0 && slot < kSurfaceTargetSlots ? s_targets[slot] : -1; }

// ================================================================ drawing ===

void Surface_Draw(int32_t id, float x, float y)
{
    const CSurface* surface = s_surfaces.Find(id);
    if (surface != nullptr) Texture_Draw(surface->textureId, x, y);
}

void Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                     float alpha)
{
    const CSurface* surface = s_surfaces.Find(id);
    if (surface != nullptr)
        Texture_DrawExt(surface->textureId, colour, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegreesToRadians,
                        alpha);
}

void Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha)
{
    const CSurface* surface = s_surfaces.Find(id);
    if (surface == nullptr || !(width > 0.0f) || !(height > 0.0f) || surface->width <= 0 || surface->height <= 0)
        return;
    Texture_DrawExt(surface->textureId, colour, 0.0f, 0.0f, x, y, width / float(surface->width),
                    height / float(surface->height), 0.0f, alpha);
}

bool Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, float alpha)
{
    const CSurface* surface = s_surfaces.Find(id);
    if (surface == nullptr) {
        Error_ShowRuntime(kSurfaceMissingMessage, false);
        return false;
    }
    Texture_DrawPart(surface->textureId, colour, left, top, width, height, x, y, xscale, yscale, 0.0f, alpha);
    return true;
}

void Surface_DrawGeneral(int32_t id, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR, uint32_t colourBL,
                         float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, float alpha)
{
    const CSurface* surface = s_surfaces.Find(id);
    if (surface != nullptr)
        Texture_DrawGeneral(surface->textureId, colourTL, colourTR, colourBR, colourBL, left, top, width, height, x,
                            y, xscale, yscale, angle * kDegreesToRadians, alpha);
}

void Surface_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float x, float y, float xscale,
                       float yscale, float left, float top, float width, float height, float alpha)
{
    const CSurface* surface = s_surfaces.Find(id);
    if (surface != nullptr)
        Texture_DrawTiled(surface->textureId, horizontal, vertical, colour, 0.0f, 0.0f, x, y, xscale, yscale, left,
                          top, width, height, alpha);
}

// =========================================================== reading back ===

TBitmap* Surface_ReadBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!GraphicsDeviceReady) return nullptr;
    Batch_Flush();
    GLTexture* texture = TextureOf(s_surfaces.Find(id));
    if (texture == nullptr || width <= 0 || height <= 0) return nullptr;
    if (x < 0 || y < 0 || int64_t(x) + width > texture->width || int64_t(y) + height > texture->height)
        DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                             width, height);
    return TBitmap_Adopt(Graphics_ReadSurfacePixels(texture, x, y, width, height), width, height);
}

void Surface_SetDepthDisabled(bool disabled) { s_depthDisabled = disabled; }

bool Surface_GetDepthDisabled() { return s_depthDisabled; }

// ================================================================== reset ===

int32_t Surface_IdCounter() { return s_nextId; }

std::vector<int32_t> Surface_Ids()
{
    std::vector<int32_t> ids;
    s_surfaces.ForEach([&ids](int32_t id, CSurface*) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

void Surface_Reset()
{
    s_surfaces.DeleteAll();
    s_nextId = 0;
    for (int32_t& target : s_targets) target = -1;
    s_stackTop = 0;
    s_depthDisabled = false;
}
