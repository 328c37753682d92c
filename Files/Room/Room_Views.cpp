#include "Room/Room_Views.h"

#include <algorithm>
#include <cmath>

#include "Base/Instance.h"
#include "Base/ValueOperators.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/InstanceGeometry.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_State.h"
#include "Support/FrameClock.h"
#include "Support/RunSwitches.h"

static_assert(kApplicationSurfaceNone == kSurfaceApplicationNone, "one marker for the missing application surface");

namespace {

constexpr int32_t kViewCameraCacheSize = 16;
// Follow values from here up are instance ids, below it object indices.
constexpr int32_t kFollowInstanceBase = 100000;
// A game area is never made smaller than this on either side.
constexpr int32_t kMinimumWindowSide = 8;
// The 3D view region is seen from one width in front, between these depths.
constexpr float kViewNear = 1.0f;
constexpr float kViewFar = 32000.0f;
// The port extent before any port widens it.
constexpr float kExtentStart = 999999.0f;

// Built 2D views by their region; stamp -1 marks a free entry. Stamps are
// frame numbers, so the entry least recently used goes first.
struct SViewCameraCacheEntry {
    CCamera camera;
    int32_t stamp = -1;
};
SViewCameraCacheEntry ViewCameraCache[kViewCameraCacheSize];

int32_t s_cacheHits = 0;

// ------------------------------------------------------------- following

// The live instance a legacy view follows: the one with the id, or the
// first live one among an object's instances and its descendants'.
CInstance* FollowedInstance(int32_t follow)
{
    if (follow >= kFollowInstanceBase) {
        CInstance* instance = InstanceIdMap.Find(follow);
        return instance != nullptr && !instance->marked && !instance->deactivated ? instance : nullptr;
    }
    const CObject* object = follow >= 0 ? Object_Get(follow) : nullptr;
    if (object == nullptr) return nullptr;
    for (SObjectInstanceNode* node = object->allInstances.first; node != nullptr; node = node->next)
        if (!node->instance->marked && !node->instance->deactivated) return node->instance;
    return nullptr;
}

// One axis of the follow rule: the start that keeps the point `border`
// inside the view (centred when the borders meet), kept in the room with
// the far edge tested second, so a view larger than the room starts before
// 0, then limited to `speed` from where it was (a negative speed: none).
float FollowAxis(float start, float size, float point, float border, float speed, float roomSize)
{
    float next = start;
    if (2.0f * border >= size)
        next = point - size / 2.0f;
    else if (point - border < start)
        next = point - border;
    else if (point + border > start + size)
        next = point + border - size;
    next = std::max(next, 0.0f);
    if (next + size > roomSize) next = roomSize - size;
    if (speed >= 0.0f) next = std::clamp(next, start - speed, start + speed);
    return next;
}

void FollowLegacy(CRoomView& view, const CRoom& room)
{
    CInstance* instance = FollowedInstance(view.follow);
    if (instance == nullptr) return;
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
    Room_FollowPoint(&view.viewX, &view.viewY, view.viewW, view.viewH, instance->x, instance->y, float(view.hborder),
                     float(view.vborder), float(view.hspeed), float(view.vspeed), float(room.width),
                     float(room.height));
}

void UpdateCamera(int32_t slot, const CRoomView& view)
{
    Draw_CurrentView = slot;
    if (CCamera* camera = view.camera != -1 ? CameraManager.GetCamera(view.camera) : nullptr) camera->Update();
    Draw_CurrentView = 0;
}

// ------------------------------------------------------------ projection

bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= Math_Epsilon; }

SViewCameraCacheEntry* FindCached(float x, float y, float w, float h, float angle)
{
    for (SViewCameraCacheEntry& entry : ViewCameraCache) {
        const CCamera& c = entry.camera;
        if (entry.stamp != -1 && Near(c.GetViewX(), x) && Near(c.GetViewY(), y) && Near(c.GetViewWidth(), w) &&
            Near(c.GetViewHeight(), h) && Near(c.GetAngle(), angle))
            return &entry;
    }
    return nullptr;
}

// The first free entry, else the one used longest ago (the lower on ties).
SViewCameraCacheEntry& CacheVictim()
{
    SViewCameraCacheEntry* victim = &ViewCameraCache[0];
    for (SViewCameraCacheEntry& entry : ViewCameraCache) {
        if (entry.stamp == -1) return entry;
        if (entry.stamp < victim->stamp) victim = &entry;
    }
    return *victim;
}

void SetView2D(CCamera* camera, float x, float y, float w, float h, float angle)
{
    if (SViewCameraCacheEntry* cached = FindCached(x, y, w, h, angle)) {
        camera->CopyView(&cached->camera);
        cached->stamp = Run_FrameCount;
        ++s_cacheHits;
        return;
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetAngle(angle);
    camera->Build2DView(x + w / 2.0f, y + h / 2.0f);
    SViewCameraCacheEntry& entry = CacheVictim();
    entry.camera.CopyView(camera);
    entry.stamp = Run_FrameCount;
}

// A perspective from one width in front of the region's centre; the
// negative height turns the room's downward y into the picture's.
void SetView3D(CCamera* camera, float x, float y, float w, float h, float angle)
{
    const float a = angle * -kDegreesToRadians;
    const float eye[3] = {x + w / 2.0f, y + h / 2.0f, -w}, at[3] = {x + w / 2.0f, y + h / 2.0f, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    float view[16], projection[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(projection, 1.0f, -(h / w), kViewNear, kViewFar);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    Graphics_SetViewBounds(x, y, w, h, angle);
}

bool DrawingGUI() { return DrawingGUILayer; }

void InstallSurfaceCalls()
{
    SSurfaceRoomCalls calls;
    calls.setViewProjection = Room_SetViewProjection;
    calls.setGUIProjection = Room_SetGUIProjection;
    calls.drawingGUI = DrawingGUI;
    calls.getViewArea = Camera_GetViewArea;
    calls.applicationId = &ApplicationSurface.id;
    calls.applicationWidth = &ApplicationSurface.width;
    calls.applicationHeight = &ApplicationSurface.height;
    Surface_InstallRoomCalls(calls);
}

}  // namespace

// ============================================================= following ===

void Room_FollowPoint(float* viewX, float* viewY, float viewW, float viewH, float ix, float iy, float hborder,
                      float vborder, float hspeed, float vspeed, float roomW, float roomH)
{
    *viewX = FollowAxis(*viewX, viewW, std::floor(ix), hborder, hspeed, roomW);
    *viewY = FollowAxis(*viewY, viewH, std::floor(iy), vborder, vspeed, roomH);
}

// The port scale keeps its value while no visible port has a positive
// extent: dividing by it would give an infinite or negative scale, which
// the window mapping and the viewports would then truncate.
void Room_UpdateViews()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    if (!room->viewsEnabled) {
        for (int32_t i = 0; i < kRoomViewSlots; ++i) Window_ClearViewRecord(i);
        return;
    }
    for (int32_t i = 0; i < kRoomViewSlots; ++i) {
        CRoomView& view = room->views[i];
        if (!view.visible) continue;
        if (Run_NewFormat)
            UpdateCamera(i, view);
        else
            FollowLegacy(view, *room);
    }
    float left = kExtentStart, top = kExtentStart, right = -kExtentStart, bottom = -kExtentStart;
    for (int32_t i = 0; i < kRoomViewSlots; ++i) {
        Window_ClearViewRecord(i);
        const CRoomView& view = room->views[i];
        if (!view.visible) continue;
        Window_SetViewRecord(i, view.surface, view.camera, float(view.portX), float(view.portY), float(view.portW),
                             float(view.portH), view.viewX, view.viewY, view.viewW, view.viewH, view.angle);
        left = std::min(left, float(view.portX));
        top = std::min(top, float(view.portY));
        right = std::max(right, float(view.portX + view.portW));
        bottom = std::max(bottom, float(view.portY + view.portH));
    }
    if (right - left > 0.0f && bottom - top > 0.0f)
        Window_SetPortScale(float(ApplicationSurface.width) / (right - left),
                            float(ApplicationSurface.height) / (bottom - top));
}

// ============================================================ projection ===

void Room_SetViewProjection(float x, float y, float w, float h, float angle)
{
    CCamera* camera = CameraManager.GetCamera(Camera_DefaultId);
    if (camera == nullptr) return;
    if (camera->Is2D())
        SetView2D(camera, x, y, w, h, angle);
    else
        SetView3D(camera, x, y, w, h, angle);
    CameraManager.SetActiveCamera(Camera_DefaultId);
    camera->ApplyMatrices();
}

int32_t Room_ViewCacheHits() { return s_cacheHits; }

// ============================================================= game area ===

void Room_UpdateWindowSize()
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    int32_t width = room->width, height = room->height;
    if (room->viewsEnabled) {
        width = height = kMinimumWindowSide;
        for (const CRoomView& view : room->views) {
            if (!view.visible) continue;
            width = std::max(width, view.portX + view.portW);
            height = std::max(height, view.portY + view.portH);
        }
    }
    // Graphics_SetWindowSize fits a size past the display into it in
    // proportion.
    if (width != Window_GetContentWidth() || height != Window_GetContentHeight())
        Graphics_SetWindowSize(width, height);
}

// ========================================================== camera, reset ===

// The view camera is the default camera, which camera_set_default may
// change later.
void Room_InitViewCamera()
{
    const CCamera* camera = CameraManager.CreateCamera();
    Camera_DefaultId = camera != nullptr ? camera->GetID() : -1;
}

int32_t Room_GetViewCamera() { return Camera_DefaultId; }

void Room_ResetViews()
{
    for (SViewCameraCacheEntry& entry : ViewCameraCache) entry.stamp = -1;
    s_cacheHits = 0;
    Window_SetPortScale(1.0f, 1.0f);
    InstallSurfaceCalls();
}
