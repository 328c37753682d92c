// The running room's background slots and views as built-in variables.
// Without a running room every row reads 0 and refuses writes.
#include "Background/Background_Main.h"
#include "Base/ScriptValue.h"
#include "Function/Variable_Global.h"
#include "Function/Variable_Instance.h"
#include "Graphics_API/Graphics_Device.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Room.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// ============================================================ the room ===

bool GetRoomColour(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // A missing room still counts as a successful read: out receives 0 and the result is true. The
    // array index is ignored, since the colour belongs to the room and not to one of its eight
    // slots.
    Variable_ReturnReal(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->colour : 0u);
    return true;
}

// Registered under both spellings, background_color and background_colour, so either name writes
// the same room field. The rounded value is kept as 32 unsigned bits, which turns -1 into
// 4294967295.
bool SetRoomColour(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (Run_CurrentRoom == nullptr) return false;
    Run_CurrentRoom->colour = uint32_t(Variable_ToRounded(in));
    return true;
}

// The room field is a template argument, so one body serves showColour and viewsEnabled, and each
// instantiation has the plain signature the variable table needs.
template <bool CRoom::*Flag>
bool GetRoomFlag(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // The null test is evaluated first and short-circuits, so the member pointer is not followed
    // without a room. The conditional applies to the whole && expression, giving exactly 1 or 0.
    Variable_ReturnReal(out, Run_CurrentRoom != nullptr && Run_CurrentRoom->*Flag ? 1.0 : 0.0);
    return true;
}

// The value is rounded before it is compared with 0, so 0.5 rounds to the even 0 and clears the
// flag, 0.6 rounds to 1 and sets it, and -1 clears it.
template <bool CRoom::*Flag>
bool SetRoomFlag(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (Run_CurrentRoom == nullptr) return false;
    Run_CurrentRoom->*Flag = Variable_ToRounded(in) > 0;
    return true;
}

// ===================================================== background slots ===

CRoomBackground* Background(int32_t arrayIndex)
{
    // Callers must test for null: getters turn it into 0, setters into a false return.
    if (Run_CurrentRoom == nullptr) return nullptr;
    // The slot is always 0 to 7, so the array access stays in bounds: index 3 gives slot 3, while
    // 8 and -1 both give slot 0. The pointer leads into the running room itself, so a write
    // through it takes effect in place and it should not be kept across a room change.
    return &Run_CurrentRoom->backgrounds[Variable_FamilySlot(arrayIndex)];
}

// T is the field's own type, named beside the member pointer in the table. The conversion to
// double makes a bool read as 1 or 0 and widens a float exactly, so a script sees the stored
// single-precision value: 0.1 written comes back as about 0.1000000015.
template <typename T, T CRoomBackground::*Field>
bool GetBackgroundField(ZQObjectBase*, int32_t arrayIndex, ScriptValue* out)
{
    const CRoomBackground* slot = Background(arrayIndex);
    Variable_ReturnReal(out, slot != nullptr ? double(slot->*Field) : 0.0);
    return true;
}

// Follows the same rule as the room flags: a value must round to 1 or more to set the flag.
template <bool CRoomBackground::*Flag>
bool SetBackgroundFlag(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    CRoomBackground* slot = Background(arrayIndex);
    if (slot == nullptr) return false;
    slot->*Flag = Variable_ToRounded(in) > 0;
    return true;
}

// The cast to T lets one body serve the signed index and the unsigned blend colour. The index is
// stored without checking that such a background exists; the width and height getters make that
// check when they read it.
template <typename T, T CRoomBackground::*Field>
bool SetBackgroundInt(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    CRoomBackground* slot = Background(arrayIndex);
    if (slot == nullptr) return false;
    slot->*Field = T(Variable_ToRounded(in));
    return true;
}

// Stores the value unrounded and without a range check, so fractions and negative positions,
// scales or speeds are kept.
template <float CRoomBackground::*Field>
bool SetBackgroundFloat(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    CRoomBackground* slot = Background(arrayIndex);
    if (slot == nullptr) return false;
    slot->*Field = Variable_ToSingle(in);
    return true;
}

// The size of the background resource the slot names; 0 when it names none.
template <int32_t (CBackground::*Measure)() const>
bool GetBackgroundMeasure(ZQObjectBase*, int32_t arrayIndex, ScriptValue* out)
{
    // Two things can be absent here: the room, which leaves slot null, and the resource the slot
    // names. Testing slot first keeps slot->index from being read through null, and
    // Background_Exists runs before Background_Get.
    const CRoomBackground* slot = Background(arrayIndex);
    const CBackground* background =
        slot != nullptr && Background_Exists(slot->index) ? Background_Get(slot->index) : nullptr;
    // Measure is a pointer to a const member function of CBackground, called on the resource, so
    // the result is its own size: xscale and yscale of the slot do not enter into it.
    Variable_ReturnReal(out, background != nullptr ? (background->*Measure)() : 0);
    return true;
}

// ================================================================ views ===

CRoomView* View(int32_t arrayIndex)
{
    // Follows the same contract as Background: null means no running room, and each caller handles
    // it before touching a field.
    if (Run_CurrentRoom == nullptr) return nullptr;
    return &Run_CurrentRoom->views[Variable_FamilySlot(arrayIndex)];
}

// Used for float, int32_t and bool view fields alike; the cast to double brings them to the one
// numeric type handed back to scripts.
template <typename T, T CRoomView::*Field>
bool GetViewField(ZQObjectBase*, int32_t arrayIndex, ScriptValue* out)
{
    const CRoomView* view = View(arrayIndex);
    Variable_ReturnReal(out, view != nullptr ? double(view->*Field) : 0.0);
    return true;
}

// Geometry rows mark the visible world rectangle stale after the store.
template <float CRoomView::*Field>
bool SetViewArea(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    // With no room the function leaves before the invalidation, so a refused write does not
    // disturb the view bounds. The store comes first so that bounds recomputed afterwards are
    // based on the new value.
    CRoomView* view = View(arrayIndex);
    if (view == nullptr) return false;
    view->*Field = Variable_ToSingle(in);
    Graphics_InvalidateViewBounds();
    return true;
}

// Geometry is fixed per table row at compile time. The four port fields pass true because they
// change how the view maps to the window; borders, speeds, the followed object, surface and camera
// pass false. A new integer field that affects the visible rectangle must pass true, or the old
// bounds stay in use.
template <int32_t CRoomView::*Field, bool Geometry>
bool SetViewInt(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    CRoomView* view = View(arrayIndex);
    if (view == nullptr) return false;
    view->*Field = Variable_ToRounded(in);
    if (Geometry) Graphics_InvalidateViewBounds();
    return true;
}

// Visibility is written without invalidating the view bounds, because the view's rectangle itself
// does not change.
bool SetViewFlag(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    CRoomView* view = View(arrayIndex);
    if (view == nullptr) return false;
    view->visible = Variable_ToRounded(in) > 0;
    return true;
}

// Reads the drawing state and not the room, so it needs neither a running room nor an array index.
bool GetViewCurrent(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Draw_CurrentView);
    return true;
}

// One variable of the table: its script name and the two functions behind it. A null setter marks
// a variable that offers no write, as for background_width, background_height and view_current.
struct SFamilyRow {
    const char* name;
    TBuiltinVariableGetter getter;
    TBuiltinVariableSetter setter;
};

using B = CRoomBackground;
using V = CRoomView;

// Id order.
const SFamilyRow kFamilyVariables[] = {
    {"background_color", GetRoomColour, SetRoomColour},
    {"background_showcolor", GetRoomFlag<&CRoom::showColour>, SetRoomFlag<&CRoom::showColour>},
    {"background_colour", GetRoomColour, SetRoomColour},
    {"background_showcolour", GetRoomFlag<&CRoom::showColour>, SetRoomFlag<&CRoom::showColour>},
    {"background_visible", GetBackgroundField<bool, &B::visible>, SetBackgroundFlag<&B::visible>},
    {"background_foreground", GetBackgroundField<bool, &B::foreground>, SetBackgroundFlag<&B::foreground>},
    {"background_index", GetBackgroundField<int32_t, &B::index>, SetBackgroundInt<int32_t, &B::index>},
    {"background_x", GetBackgroundField<float, &B::x>, SetBackgroundFloat<&B::x>},
    {"background_y", GetBackgroundField<float, &B::y>, SetBackgroundFloat<&B::y>},
    {"background_width", GetBackgroundMeasure<&CBackground::GetWidth>, nullptr},
    {"background_height", GetBackgroundMeasure<&CBackground::GetHeight>, nullptr},
    {"background_htiled", GetBackgroundField<bool, &B::htiled>, SetBackgroundFlag<&B::htiled>},
    {"background_vtiled", GetBackgroundField<bool, &B::vtiled>, SetBackgroundFlag<&B::vtiled>},
    {"background_xscale", GetBackgroundField<float, &B::xscale>, SetBackgroundFloat<&B::xscale>},
    {"background_yscale", GetBackgroundField<float, &B::yscale>, SetBackgroundFloat<&B::yscale>},
    {"background_hspeed", GetBackgroundField<float, &B::hspeed>, SetBackgroundFloat<&B::hspeed>},
    {"background_vspeed", GetBackgroundField<float, &B::vspeed>, SetBackgroundFloat<&B::vspeed>},
    {"background_blend", GetBackgroundField<uint32_t, &B::blend>, SetBackgroundInt<uint32_t, &B::blend>},
    {"background_alpha", GetBackgroundField<float, &B::alpha>, SetBackgroundFloat<&B::alpha>},
    {"view_enabled", GetRoomFlag<&CRoom::viewsEnabled>, SetRoomFlag<&CRoom::viewsEnabled>},
    {"view_current", GetViewCurrent, nullptr},
    {"view_visible", Variable_GetViewVisible, Variable_SetViewVisible},
    {"view_xview", GetViewField<float, &V::viewX>, SetViewArea<&V::viewX>},
    {"view_yview", GetViewField<float, &V::viewY>, SetViewArea<&V::viewY>},
    {"view_wview", GetViewField<float, &V::viewW>, SetViewArea<&V::viewW>},
    {"view_hview", GetViewField<float, &V::viewH>, SetViewArea<&V::viewH>},
    {"view_xport", Variable_GetViewXPort, Variable_SetViewXPort},
    {"view_yport", Variable_GetViewYPort, Variable_SetViewYPort},
    {"view_wport", Variable_GetViewWPort, Variable_SetViewWPort},
    {"view_hport", Variable_GetViewHPort, Variable_SetViewHPort},
    {"view_angle", GetViewField<float, &V::angle>, SetViewArea<&V::angle>},
    {"view_hborder", GetViewField<int32_t, &V::hborder>, SetViewInt<&V::hborder, false>},
    {"view_vborder", GetViewField<int32_t, &V::vborder>, SetViewInt<&V::vborder, false>},
    {"view_hspeed", GetViewField<int32_t, &V::hspeed>, SetViewInt<&V::hspeed, false>},
    {"view_vspeed", GetViewField<int32_t, &V::vspeed>, SetViewInt<&V::vspeed, false>},
    {"view_object", GetViewField<int32_t, &V::follow>, SetViewInt<&V::follow, false>},
    {"view_surface_id", Variable_GetViewSurfaceId, Variable_SetViewSurfaceId},
    {"view_camera", Variable_GetViewCamera, Variable_SetViewCamera},
};

}  // namespace

// ======================================= variables other modules call ===

bool Variable_GetViewVisible(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    // Instantiates the same template the table uses for other view fields, so calls from C++ and
    // reads from scripts follow one path, including the slot rule and the 0 without a room.
    return GetViewField<bool, &V::visible>(object, arrayIndex, out);
}

bool Variable_SetViewVisible(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    // The result is false when no room is running, and callers can use it to tell a refused write
    // from a stored one.
    return SetViewFlag(object, arrayIndex, in);
}

bool Variable_GetViewXPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    return GetViewField<int32_t, &V::portX>(object, arrayIndex, out);
}

bool Variable_SetViewXPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    // The true argument marks the view bounds stale, as it does for the other three port setters.
    return SetViewInt<&V::portX, true>(object, arrayIndex, in);
}

bool Variable_GetViewYPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    return GetViewField<int32_t, &V::portY>(object, arrayIndex, out);
}

bool Variable_SetViewYPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    return SetViewInt<&V::portY, true>(object, arrayIndex, in);
}

bool Variable_GetViewWPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    return GetViewField<int32_t, &V::portW>(object, arrayIndex, out);
}

bool Variable_SetViewWPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    // The size is stored as rounded, with no lower limit, so 0 or a negative width reaches the
    // view unchanged.
    return SetViewInt<&V::portW, true>(object, arrayIndex, in);
}

bool Variable_GetViewHPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    return GetViewField<int32_t, &V::portH>(object, arrayIndex, out);
}

bool Variable_SetViewHPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    return SetViewInt<&V::portH, true>(object, arrayIndex, in);
}

bool Variable_GetViewSurfaceId(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    return GetViewField<int32_t, &V::surface>(object, arrayIndex, out);
}

bool Variable_SetViewSurfaceId(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    // Stores the id as given, without looking up the surface; false leaves the view bounds as they
    // are.
    return SetViewInt<&V::surface, false>(object, arrayIndex, in);
}

bool Variable_GetViewCamera(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    return GetViewField<int32_t, &V::camera>(object, arrayIndex, out);
}

bool Variable_SetViewCamera(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    // Only the id in the view changes here. No camera is looked up and the bounds are not
    // invalidated.
    return SetViewInt<&V::camera, false>(object, arrayIndex, in);
}

void Variable_BuiltIn_RegisterRoomFamilies()
{
    // Ids follow from the order of registration: the 38 rows take 131 to 168. Adding, removing or
    // moving a row therefore shifts the ids after it, including those registered later.
    for (const SFamilyRow& row : kFamilyVariables) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}
