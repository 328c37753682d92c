/*
 * Implements the camera_* and view_* built-ins, working on the cameras held by CameraManager and
 * on the view rows reached through the Variable_ getters and setters. A typical camera built-in
 * presets its result to -1, checks the argument count, turns argument 0 into a CCamera and calls
 * one of its members. Built-ins that differ only in that member share a template body, and the
 * table near the end instantiates one function for each name. The view built-ins keep no state
 * here and pass the index straight to the view row accessors. Camera_DefaultId is the one piece of
 * shared state this code writes itself.
 */
#include "Function/Function_Camera.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Variable_Global.h"
#include "Room/CameraManager.h"
#include "Support/RunSwitches.h"

namespace {

// Sizes the local float buffers and is also the exact row length demanded from game code, so a
// buffer is either filled completely or not used.
constexpr int32_t kMatrixEntries = 16;
// camera_create_view reads at most this many arguments: the rectangle,
// then angle, target, speeds and borders.
constexpr int32_t kCreateViewMostArguments = 10;

// A built-in's name carried as a template argument, so that one body
// serves every built-in of a shape and still names the right one in its
// report.
template <size_t N>
struct SName {
    // N is deduced from a string literal and so counts the closing zero, which lets text be passed
    // on as a C string. It must stay public, because a class used as a template argument may not
    // have private members.
    char text[N];
    // Not explicit, so that a plain literal such as "camera_apply" converts when written in a
    // template argument list.
    constexpr SName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Camera ids pass through here as doubles, which hold every int32_t exactly.
void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// "<name>() - wrong number of arguments" (not fatal) when the count is not
// the one wanted.
bool WrongCount(int32_t given, int32_t wanted, const char* name)
{
    // Surplus arguments are refused just like missing ones. On true the caller returns at once,
    // leaving its preset result in place.
    if (given == wanted) return false;
    // The longest names passed here have 24 characters; with the 30 of the fixed text and the
    // closing zero that makes 55 bytes. A longer name would be cut by snprintf, not overrun the
    // buffer.
    char text[96];
    std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name);
    Error_Show(text, false);
    return true;
}

// The camera argument 0 names; null before a newer-format data file, where
// no camera exists.
CCamera* CameraArgument(const ScriptValue* args)
{
    if (!Run_NewFormat) return nullptr;
    return CameraManager.GetCamera(ZQGetInt32(args, 0));
}

// ---------------------------------------------------------- making cameras ---

void F_CameraCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    // This preset is the answer of every early return below; only a created camera replaces it
    // with an id.
    SetReal(result, -1.0);
    if (argc != 0) {
        Error_Show("camera_create() - doesn't take any arguments", false);
        return;
    }
    // Tested after the argument count, so a wrong call is reported even when the data file has no
    // cameras.
    if (!Run_NewFormat) return;
    CCamera* camera = CameraManager.CreateCamera();
    if (camera != nullptr) SetReal(result, camera->GetID());
}

// Accepts 4 to 10 arguments and ignores further ones; the table lists 4, the minimum checked here.
// The arguments are read first, then the camera is created, filled and built, and its id is
// answered last.
void F_CameraCreateView(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc < 4) {
        Error_Show("camera_create_view() - must have at least 4 arguments", false);
        return;
    }
    if (!Run_NewFormat) return;
    const int32_t given = std::min(argc, kCreateViewMostArguments);
    // The rectangle, angle, target, x speed, y speed, x border, y border, with
    // the defaults of arguments not given.
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    const float width = ZQGetFloat(args, 2), height = ZQGetFloat(args, 3);
    // Argument n exists exactly when given > n. With 6 arguments the angle and target are read,
    // while both speeds stay -1 and both borders 0; with 12, given is cut to 10 and all six
    // optional values are read.
    const float angle = given > 4 ? ZQGetFloat(args, 4) : 0.0f;
    const int32_t target = given > 5 ? ZQGetInt32(args, 5) : -1;
    const float speedX = given > 6 ? ZQGetFloat(args, 6) : -1.0f;
    const float speedY = given > 7 ? ZQGetFloat(args, 7) : -1.0f;
    const float borderX = given > 8 ? ZQGetFloat(args, 8) : 0.0f;
    const float borderY = given > 9 ? ZQGetFloat(args, 9) : 0.0f;
    CCamera* camera = CameraManager.CreateCamera();
    if (camera == nullptr) return;
    // The fields are stored before RebuildAtCentre, so the build sees the complete rectangle and
    // angle. Building directly is also why MarkForRebuild is not needed here, unlike in the single
    // setters.
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetAngle(angle);
    camera->SetTarget(target);
    camera->SetSpeedX(speedX);
    camera->SetSpeedY(speedY);
    camera->SetBorderX(borderX);
    camera->SetBorderY(borderY);
    // A new camera's projection is the identity, so this is the 2D build.
    camera->RebuildAtCentre();
    SetReal(result, camera->GetID());
}

// The result is -1 whether or not a camera was destroyed, so game code cannot tell the two cases
// apart by it.
void F_CameraDestroy(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 1, "camera_destroy")) return;
    CCamera* camera = CameraArgument(args);
    // Destroying the active camera also leaves no camera active.
    if (camera != nullptr) CameraManager.DestroyCamera(camera->GetID());
}

void F_CameraApply(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 1, "camera_apply")) return;
    if (CCamera* camera = CameraArgument(args)) camera->ApplyMatrices();
}

void F_CameraGetActive(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // Asks the manager directly, without the data format test of CameraArgument; having no active
    // camera gives -1.
    const CCamera* camera = CameraManager.GetActiveCamera();
    SetReal(result, camera != nullptr ? camera->GetID() : -1);
}

void F_CameraGetDefault(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // The stored id is looked up instead of being returned as it is, so a default that no longer
    // names a camera answers -1 and not a stale number.
    const CCamera* camera = CameraManager.GetCamera(Camera_DefaultId);
    SetReal(result, camera != nullptr ? camera->GetID() : -1);
}

// No count check and no result: an id that names no camera changes
// nothing.
void F_CameraSetDefault(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // Guards the read of argument 0 below; surplus arguments are ignored.
    if (argc < 1) return;
    if (const CCamera* camera = CameraArgument(args)) Camera_DefaultId = camera->GetID();
}

// ---------------------------------------------------------------- matrices ---

// Row 0 of argument 1 as 16 floats. Both forms report their array texts
// under the view form's name.
bool ReadMatrixArgument(const ScriptValue* args, float out[kMatrixEntries])
{
    // Reading args[1] relies on the caller having checked that there are two arguments.
    const ScriptValue& value = args[1];
    // A value of another kind becomes a null record, so one report covers both a non-array and an
    // array without rows.
    const RefCountedArray* record = value.Kind() == KIND_ARRAY ? value.arr : nullptr;
    if (record == nullptr || record->rowCount < 1 || record->rows == nullptr) {
        Error_ShowRuntime("camera_set_view_mat() - array invalid (has it been created properly?)", false);
        return false;
    }
    // Further rows of the array are ignored.
    const ArrayRow& row = record->rows[0];
    if (row.length != kMatrixEntries) {
        Error_ShowRuntime("camera_set_view_mat() - must be 16 entries in array", false);
        return false;
    }
    for (int32_t i = 0; i < kMatrixEntries; ++i) out[i] = ZQGetFloat(row.elements, i);
    return true;
}

// The result stays -1 even when the matrix was set; success shows only in the camera.
template <SName Name, void (CCamera::*Set)(const float*)>
void F_CameraSetMatrix(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 2, Name.text)) return;
    CCamera* camera = CameraArgument(args);
    if (camera == nullptr) return;
    // Left uninitialised, which is why Set runs only when ReadMatrixArgument has answered true.
    float matrix[kMatrixEntries];
    if (ReadMatrixArgument(args, matrix)) (camera->*Set)(matrix);
}

// The result becomes a new one-row array of the 16 entries; the preset -1
// stays when no memory is left for it.
template <SName Name, void (CCamera::*Get)(float*) const>
void F_CameraGetMatrix(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 1, Name.text)) return;
    const CCamera* camera = CameraArgument(args);
    if (camera == nullptr) return;
    float matrix[kMatrixEntries];
    (camera->*Get)(matrix);
    // The last entry first, so the row grows once.
    for (int32_t i = kMatrixEntries - 1; i >= 0; --i) {
        // The first pass, with i = 15, turns the preset real into an array, and the later passes
        // fill entries 14 down to 0.
        ScriptValue* slot = Array_GetElementForWrite(result, i);
        if (slot == nullptr) {
            SetReal(result, -1.0);
            return;
        }
        *slot = ScriptValue::FromReal(matrix[i]);
    }
}

// ------------------------------------------------------ fields of a camera ---

template <SName Name, void (CCamera::*Set)(int32_t)>
void F_CameraSetInt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 2, Name.text)) return;
    // Serves the script ids and the target, none of which marks the camera for a rebuild.
    if (CCamera* camera = CameraArgument(args)) (camera->*Set)(ZQGetInt32(args, 1));
}

// Position, size and angle mark the camera for a rebuild at the next apply
// or update; speeds and borders do not move the view.
template <SName Name, void (CCamera::*Set)(float), bool Rebuild>
void F_CameraSetFloat(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 2, Name.text)) return;
    CCamera* camera = CameraArgument(args);
    if (camera == nullptr) return;
    (camera->*Set)(ZQGetFloat(args, 1));
    // Rebuild is fixed per instantiation; the table uses this body for the angle alone, with true.
    if (Rebuild) camera->MarkForRebuild();
}

// The count of 3 is the camera id plus the two values. Both halves are stored before the single
// rebuild mark.
template <SName Name, void (CCamera::*SetX)(float), void (CCamera::*SetY)(float), bool Rebuild>
void F_CameraSetPair(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 3, Name.text)) return;
    CCamera* camera = CameraArgument(args);
    if (camera == nullptr) return;
    (camera->*SetX)(ZQGetFloat(args, 1));
    (camera->*SetY)(ZQGetFloat(args, 2));
    if (Rebuild) camera->MarkForRebuild();
}

// T is int32_t for scripts and the target and float for the rest. Floats are widened to double, so
// an angle set as 0.1 reads back as about 0.1000000015.
template <SName Name, typename T, T (CCamera::*Get)() const>
void F_CameraGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (WrongCount(argc, 1, Name.text)) return;
    if (const CCamera* camera = CameraArgument(args)) SetReal(result, double((camera->*Get)()));
}

// ------------------------------------------------------------------- views ---

using TViewGetter = bool (*)(ZQObjectBase*, int32_t, ScriptValue*);
using TViewSetter = bool (*)(ZQObjectBase*, int32_t, ScriptValue*);

// Missing arguments read nothing: the view index and the value are never
// guessed.
template <TViewGetter Get>
void F_ViewGet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args)
{
    // Unlike the camera built-ins this neither reports the missing argument nor presets the
    // result, which stays as the caller passed it.
    if (argc < 1) return;
    Get(ZQGetInstance(self), ZQGetInt32(args, 0), result);
}

// The value goes to the view row as a real, which rounds it to the nearest
// integer, halves to even. Without a running room the row refuses it.
template <TViewSetter Set>
void F_ViewSet(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 2) return;
    // The setter gets a local copy converted to a real, so the caller's argument is left unchanged
    // whatever kind it had.
    ScriptValue value = ScriptValue::FromReal(ZQGetReal(args, 1));
    Set(ZQGetInstance(self), ZQGetInt32(args, 0), &value);
}

// ------------------------------------------------------------ registration ---

struct SCameraBuiltin {
    const char* name;
    TBuiltinFunction function;
    // Equals the count the function itself checks, where it checks for an exact one;
    // camera_create_view gives its minimum.
    int32_t argumentCount;
};

using C = CCamera;

// A row whose function takes an SName holds the name twice: the first is registered, the second
// appears in the argument count report, so both must be changed together. The view rows carry no
// second name because their bodies report nothing.
constexpr SCameraBuiltin kCameraBuiltins[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetMatrix<"camera_set_view_mat", &C::SetViewMat>, 2},
    {"camera_set_proj_mat", F_CameraSetMatrix<"camera_set_proj_mat", &C::SetProjMat>, 2},
    {"camera_set_update_script", F_CameraSetInt<"camera_set_update_script", &C::SetUpdateScript>, 2},
    {"camera_set_begin_script", F_CameraSetInt<"camera_set_begin_script", &C::SetBeginScript>, 2},
    {"camera_set_end_script", F_CameraSetInt<"camera_set_end_script", &C::SetEndScript>, 2},
    {"camera_set_view_pos", F_CameraSetPair<"camera_set_view_pos", &C::SetViewX, &C::SetViewY, true>, 3},
    {"camera_set_view_size", F_CameraSetPair<"camera_set_view_size", &C::SetViewWidth, &C::SetViewHeight, true>, 3},
    {"camera_set_view_speed", F_CameraSetPair<"camera_set_view_speed", &C::SetSpeedX, &C::SetSpeedY, false>, 3},
    {"camera_set_view_border", F_CameraSetPair<"camera_set_view_border", &C::SetBorderX, &C::SetBorderY, false>, 3},
    {"camera_set_view_angle", F_CameraSetFloat<"camera_set_view_angle", &C::SetAngle, true>, 2},
    {"camera_set_view_target", F_CameraSetInt<"camera_set_view_target", &C::SetTarget>, 2},
    {"camera_get_view_mat", F_CameraGetMatrix<"camera_get_view_mat", &C::GetViewMat>, 1},
    {"camera_get_proj_mat", F_CameraGetMatrix<"camera_get_proj_mat", &C::GetProjMat>, 1},
    {"camera_get_update_script", F_CameraGet<"camera_get_update_script", int32_t, &C::GetUpdateScript>, 1},
    {"camera_get_begin_script", F_CameraGet<"camera_get_begin_script", int32_t, &C::GetBeginScript>, 1},
    {"camera_get_end_script", F_CameraGet<"camera_get_end_script", int32_t, &C::GetEndScript>, 1},
    {"camera_get_view_x", F_CameraGet<"camera_get_view_x", float, &C::GetViewX>, 1},
    {"camera_get_view_y", F_CameraGet<"camera_get_view_y", float, &C::GetViewY>, 1},
    {"camera_get_view_width", F_CameraGet<"camera_get_view_width", float, &C::GetViewWidth>, 1},
    {"camera_get_view_height", F_CameraGet<"camera_get_view_height", float, &C::GetViewHeight>, 1},
    {"camera_get_view_speed_x", F_CameraGet<"camera_get_view_speed_x", float, &C::GetSpeedX>, 1},
    {"camera_get_view_speed_y", F_CameraGet<"camera_get_view_speed_y", float, &C::GetSpeedY>, 1},
    {"camera_get_view_border_x", F_CameraGet<"camera_get_view_border_x", float, &C::GetBorderX>, 1},
    {"camera_get_view_border_y", F_CameraGet<"camera_get_view_border_y", float, &C::GetBorderY>, 1},
    {"camera_get_view_angle", F_CameraGet<"camera_get_view_angle", float, &C::GetAngle>, 1},
    {"camera_get_view_target", F_CameraGet<"camera_get_view_target", int32_t, &C::GetTarget>, 1},
    {"view_get_camera", F_ViewGet<Variable_GetViewCamera>, 1},
    {"view_get_visible", F_ViewGet<Variable_GetViewVisible>, 1},
    {"view_get_xport", F_ViewGet<Variable_GetViewXPort>, 1},
    {"view_get_yport", F_ViewGet<Variable_GetViewYPort>, 1},
    {"view_get_wport", F_ViewGet<Variable_GetViewWPort>, 1},
    {"view_get_hport", F_ViewGet<Variable_GetViewHPort>, 1},
    {"view_get_surface_id", F_ViewGet<Variable_GetViewSurfaceId>, 1},
    {"view_set_camera", F_ViewSet<Variable_SetViewCamera>, 2},
    {"view_set_visible", F_ViewSet<Variable_SetViewVisible>, 2},
    {"view_set_xport", F_ViewSet<Variable_SetViewXPort>, 2},
    {"view_set_yport", F_ViewSet<Variable_SetViewYPort>, 2},
    {"view_set_wport", F_ViewSet<Variable_SetViewWPort>, 2},
    {"view_set_hport", F_ViewSet<Variable_SetViewHPort>, 2},
    {"view_set_surface_id", F_ViewSet<Variable_SetViewSurfaceId>, 2},
};
// Converted at compile time and kept in static storage, so the rows outlive the registering call
// below.
constexpr auto kCameraRows = Code_Function_RowsOf(kCameraBuiltins, true);

}  // namespace

// Registers the whole table in one call, so a new built-in needs only a row in kCameraBuiltins.
void InitCameraFunctions()
{
    Code_Function_AddRows(kCameraRows);
}
