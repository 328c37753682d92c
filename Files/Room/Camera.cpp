/*
 * Builds a camera's view and projection from a room rectangle and an angle, keeps their product
 * and inverses in step, and hands the result to the graphics device. RebuildAtCentre picks the 2D
 * or 3D build from the current projection, and both builds end in RecomputeDependents, as do the
 * matrix setters. Update moves the rectangle by script or by following an instance; ApplyMatrices
 * then derives the visible area from the inverse matrices. The plain field setters change no
 * matrix, so a new rectangle or angle takes effect only at the next rebuild.
 */
#include "Room/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Instance.h"
#include "Buffer/SaveFields.h"
#include "Code/Code_Args.h"
#include "Code/Event.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Matrix_Invert.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/CameraManager.h"
#include "Room/InstanceGeometry.h"
#include "Room/Room.h"
#include "Room/Room_State.h"
#include "Room/Room_Views.h"
#include "Variable/Variable.h"

namespace {

// The room cameras look from this far in front of the room plane, and see
// between these depths.
constexpr float kCameraDistance = 16000.0f;
// With the 2D eye at z -16000, depths 1 to 32000 cover room z from -15999 to 16000, so both sides
// of the room plane at z 0 are seen.
constexpr float kCameraNear = 1.0f;
constexpr float kCameraFar = 32000.0f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kFullTurn = 6.2831855f;

// Written only by ApplyMatrices, so it stays zero until a camera has been applied.
float s_viewArea[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Clip space spans two units, -1 to 1, so a row of the inverse view-projection is half the room
// extent along that axis and is doubled here: (320, 0, 0) gives 640. Being a length, it is the
// same however the view is rotated.
float RowLength(const float* m, int32_t row)
{
    const float x = 2.0f * m[row * 4], y = 2.0f * m[row * 4 + 1], z = 2.0f * m[row * 4 + 2];
    return std::sqrt(x * x + y * y + z * z);
}

// The inverse, or the uninverted copy when the matrix is singular.
void InvertInto(float* out, const float* m)
{
    // The inversion works in place, so the source is copied first and stays unchanged.
    std::memcpy(out, m, 16 * sizeof(float));
    Matrix_Invert(out);
}

// The instance a camera follows: the first live one of the object, or the
// one with the id while it lives.
CInstance* FindTarget(int32_t target)
{
    if (target >= kCameraTargetInstanceBase) {
        CInstance* instance = InstanceIdMap.Find(target);
        return instance != nullptr && !instance->marked && !instance->deactivated ? instance : nullptr;
    }
    const CObject* object = Object_Get(target);
    if (object == nullptr) return nullptr;
    // Skipping marked and deactivated instances lets the camera pass on to the next one in the
    // list when the first goes away.
    for (SObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next)
        if (!node->instance->marked && !node->instance->deactivated) return node->instance;
    return nullptr;
}

}  // namespace

// ================================================================ record ===

void* CCamera::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CCamera::operator delete(void* block) noexcept { MemoryManager_Free(block); }

CCamera::CCamera()
    : id(-1),
      projection{},
      view{},
      viewProjection{},
      invProjection{},
      invView{},
      invViewProjection{},
      viewX(0.0f),
      viewY(0.0f),
      viewWidth(0.0f),
      viewHeight(0.0f),
      speedX(0.0f),
      speedY(0.0f),
      borderX(0.0f),
      borderY(0.0f),
      angle(0.0f),
      target(-1),
      beginScript(-1),
      endScript(-1),
      updateScript(-1),
      is2D(true),
      rebuildPending(false)
{
    // Element 11 of an identity projection is 0, so IsOrthographic holds and the first
    // RebuildAtCentre takes the 2D path.
    Matrix_BuildIdentity(projection);
    Matrix_BuildIdentity(view);
    Matrix_BuildIdentity(invProjection);
    Matrix_BuildIdentity(invView);
}

// ============================================================== matrices ===

void CCamera::RecomputeDependents()
{
    // The product must exist before its inverse is taken, so viewProjection is computed ahead of
    // invViewProjection.
    InvertInto(invView, view);
    InvertInto(invProjection, projection);
    Matrix_Multiply(viewProjection, view, projection);
    InvertInto(invViewProjection, viewProjection);
    const float* p = projection;
    // Projection element 11 is nonzero when depth feeds into w, which is perspective. View
    // elements 2 and 6 are what room x and y add to the view depth, so any tilt makes one nonzero,
    // while a turn about z changes only elements 0, 1, 4 and 5 and the translation.
    is2D = p[1] == 0.0f && p[2] == 0.0f && p[4] == 0.0f && p[6] == 0.0f && p[8] == 0.0f && p[9] == 0.0f &&
           p[11] == 0.0f && view[2] == 0.0f && view[6] == 0.0f;
}

// Leaves rebuildPending as it is: with the mark set, the next Update or ApplyMatrices replaces
// this matrix with one built from the rectangle.
void CCamera::SetViewMat(const float* matrix)
{
    std::memcpy(view, matrix, sizeof view);
    RecomputeDependents();
}

void CCamera::SetProjMat(const float* matrix)
{
    std::memcpy(projection, matrix, sizeof projection);
    RecomputeDependents();
}

void CCamera::GetViewMat(float* out) const { std::memcpy(out, view, sizeof view); }
void CCamera::GetProjMat(float* out) const { std::memcpy(out, projection, sizeof projection); }
void CCamera::GetViewProjMat(float* out) const { std::memcpy(out, viewProjection, sizeof viewProjection); }
void CCamera::GetInvViewMat(float* out) const { std::memcpy(out, invView, sizeof invView); }
void CCamera::GetInvProjMat(float* out) const { std::memcpy(out, invProjection, sizeof invProjection); }
void CCamera::GetInvViewProjMat(float* out) const { std::memcpy(out, invViewProjection, sizeof invViewProjection); }

void CCamera::GetPosition(float out[3]) const
{
    out[0] = invView[12];
    out[1] = invView[13];
    out[2] = invView[14];
}

void CCamera::CopyView(const CCamera* source)
{
    std::memcpy(projection, source->projection, sizeof projection);
    std::memcpy(view, source->view, sizeof view);
    std::memcpy(viewProjection, source->viewProjection, sizeof viewProjection);
    std::memcpy(invProjection, source->invProjection, sizeof invProjection);
    std::memcpy(invView, source->invView, sizeof invView);
    std::memcpy(invViewProjection, source->invViewProjection, sizeof invViewProjection);
    viewX = source->viewX;
    viewY = source->viewY;
    viewWidth = source->viewWidth;
    viewHeight = source->viewHeight;
    angle = source->angle;
}

// ============================================================== building ===

void CCamera::Build2DView(float cx, float cy)
{
    // Angle 0 gives the up vector (0, 1, 0), the room's downward y; angle 90 gives (-1, 0, 0).
    const float a = angle * -kDegreesToRadians;
    // Eye and target share x and y, so the camera looks straight along z and the view stays 2D at
    // every angle.
    const float eye[3] = {cx, cy, -kCameraDistance}, at[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, viewWidth, viewHeight, kCameraNear, kCameraFar);
    RecomputeDependents();
    rebuildPending = false;
}

// The negative height turns the room's downward y into the picture's.
void CCamera::Build3DView(float cx, float cy)
{
    const float a = angle * -kDegreesToRadians;
    // The projection is 1 wide at depth 1, so at a distance of viewWidth it spans viewWidth: the
    // room plane at z 0 fills the picture at the same scale as in the 2D build.
    const float eye[3] = {cx, cy, -viewWidth}, at[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(projection, 1.0f, -(viewHeight / viewWidth), kCameraNear, kCameraFar);
    RecomputeDependents();
    rebuildPending = false;
}

void CCamera::RebuildAtCentre()
{
    // A rectangle at x 100 that is 640 wide is centred on 420. Either build replaces both
    // matrices, including any set through SetViewMat or SetProjMat.
    const float cx = viewX + viewWidth * 0.5f, cy = viewY + viewHeight * 0.5f;
    if (IsOrthographic())
        Build2DView(cx, cy);
    else
        Build3DView(cx, cy);
}

// The orthographic area comes from the inverse view-projection: its first
// two rows are the room's half-extents of clip space. A camera never built
// has a zero second row; its angle is then 0, and the cosine is kept within
// [-1, 1] so rounding cannot make it NaN.
void CCamera::ApplyMatrices()
{
    if (rebuildPending) RebuildAtCentre();
    // The perspective case keeps left, top and angle at 0 and takes the whole room as visible;
    // without a room the area stays 1 by 1.
    float area[5] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    if (IsOrthographic()) {
        const float* m = invViewProjection;
        const float w = RowLength(m, 0), h = RowLength(m, 1);
        // The eye sits at the centre of the view, so half the size is taken off: eye x 420 and
        // width 640 give left 100.
        area[0] = invView[12] - w / 2.0f;
        area[1] = invView[13] - h / 2.0f;
        area[2] = w;
        area[3] = h;
        // h is the doubled length of row 1, so dividing the doubled elements by it gives the
        // cosine and sine of the row's direction. The arc cosine covers only half a turn; a
        // negative sine selects the other half, so cosine 0 with sine -1 gives 270 degrees, not
        // 90.
        if (h != 0.0f) {
            float radians = std::acos(std::clamp(2.0f * m[5] / h, -1.0f, 1.0f));
            if (2.0f * m[4] / h < 0.0f) radians = kFullTurn - radians;
            area[4] = radians * kRadiansToDegrees;
        }
    } else if (Run_CurrentRoom != nullptr) {
        area[2] = float(Run_CurrentRoom->width);
        area[3] = float(Run_CurrentRoom->height);
    }
    std::memcpy(s_viewArea, area, sizeof area);
    Graphics_SetViewBounds(area[0], area[1], area[2], area[3], area[4]);

    float sent[16];
    // The flip is made on a copy, so the stored projection and its inverses keep matching. Column
    // 1 holds the four factors that form clip y, and all four must change sign to mirror it.
    std::memcpy(sent, projection, sizeof sent);
    if (Graphics_GetTargetOrientation() != -1)
        for (int32_t row = 0; row < 4; ++row) sent[row * 4 + 1] = -sent[row * 4 + 1];
    Graphics_SetMatrices(nullptr, view, sent);
}

void Camera_GetViewArea(float out[5]) { std::memcpy(out, s_viewArea, sizeof s_viewArea); }

// ============================================================= following ===

// True when an instance was found (the matrices were then rebuilt).
bool CCamera::FollowTarget()
{
    // Index 0 is a valid object, so only negative targets mean that nothing is followed.
    if (target < 0) return false;
    CInstance* instance = FindTarget(target);
    if (instance == nullptr) return false;
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
    const float roomW = Run_CurrentRoom != nullptr ? float(Run_CurrentRoom->width) : 0.0f;
    const float roomH = Run_CurrentRoom != nullptr ? float(Run_CurrentRoom->height) : 0.0f;
    // Takes viewX and viewY by address and moves them, so the matrices have to be rebuilt
    // afterwards even when no mark was set.
    Room_FollowPoint(&viewX, &viewY, viewWidth, viewHeight, instance->x, instance->y, borderX, borderY, speedX, speedY,
                     roomW, roomH);
    RebuildAtCentre();
    return true;
}

void CCamera::Update()
{
    // An update script replaces following altogether: the target is then ignored unless the script
    // handles it. A successful FollowTarget has already cleared the mark, so the rebuild below
    // does not run twice.
    if (updateScript != -1)
        RunScript(id, updateScript);
    else
        FollowTarget();
    if (rebuildPending) RebuildAtCentre();
}

void CCamera::RunScript(int32_t cameraId, int32_t script)
{
    if (script == -1) return;
    CInstance* self = GC_Enabled ? Code_Args_ObjectAsSelf(GlobalObject) : CameraScriptInstance;
    if (self == nullptr) return;
    // Saved and restored so that a camera script run from inside another event does not leave its
    // camera id behind as the context.
    const int32_t saved = Event_CurrentObject;
    Event_CurrentObject = cameraId;
    ScriptValue result;
    Script_Perform(script, self, self, 0, &result, nullptr);
    Event_CurrentObject = saved;
}

// ============================================================ saved game ===

template <class Visitor>
void CCamera::VisitFields(Visitor& v)
{
    // The order here is the layout of the record, shared by saving and loading: 4 bytes of id, 384
    // of matrices, 36 for nine floats, 16 for four integers and 8 for two flags make 448.
    v.S32(id);
    for (float* matrix : {projection, view, viewProjection, invProjection, invView, invViewProjection})
        for (int32_t i = 0; i < 16; ++i) v.F32(matrix[i]);
    for (float* field : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY, &angle})
        v.F32(*field);
    for (int32_t* field : {&target, &beginScript, &endScript, &updateScript}) v.S32(*field);
    v.Flag(is2D);
    v.Flag(rebuildPending);
}

bool CCamera::Serialise(IBuffer* buffer)
{
    SSaveFieldWriter writer{buffer};
    VisitFields(writer);
    return writer.ok;
}

bool CCamera::Deserialise(IBuffer* buffer)
{
    SSaveFieldReader reader{buffer};
    VisitFields(reader);
    return reader.ok;
}
