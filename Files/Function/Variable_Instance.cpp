/*
 * Gives scripts access to the fields of an instance, such as position, motion, sprite, path and
 * timeline, as built-in variables, along with a few values of the whole run. Tables pair each name
 * with a getter and a setter, many of them stamped out from member pointers. The per-instance
 * functions first turn the given object into a CInstance and return false if it is not one. Plain
 * fields are stored directly, while those with derived state go through CInstance or layer
 * functions. Registration order matters: the instance rows come first, then the physics rows, then
 * the run-wide rows.
 */
#include "Function/Variable_Instance.h"

#include <cmath>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Function/Variable_InstancePhysics.h"
#include "Room/InstanceGeometry.h"
#include "Room/Layer_Instance.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Async.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// ============================================== plain fields by template ===
// One getter and setter per field, made from a member pointer; the setter
// stores the written value in the field's own precision.

template <float CInstance::*Field>
bool GetFloat(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    // The variable table hands over a generic object, so this conversion has to succeed before any
    // CInstance field is touched. On null the function returns false and leaves out unwritten; the
    // other per-instance getters do the same.
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    Variable_ReturnReal(out, instance->*Field);
    return true;
}

// Meant for fields that nothing else has to be recomputed from at once, such as friction or
// xstart. A field with dependent state needs SetThrough or a setter of its own.
template <float CInstance::*Field>
bool SetFloat(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    instance->*Field = Variable_ToSingle(in);
    return true;
}

// Widens the integer to a real for the script, which is exact for any 32-bit value.
template <int32_t CInstance::*Field>
bool GetInt(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    Variable_ReturnReal(out, instance->*Field);
    return true;
}

// Integer fields written rounded via single precision.
template <int32_t CInstance::*Field>
bool SetIntViaSingle(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Passing through single precision limits exact integers to 24 bits: 16777217 becomes 16777216
    // before it is rounded.
    instance->*Field = Variable_ToRoundedSingle(in);
    return true;
}

// Returns exactly 1 or 0, whatever value the script wrote to set the flag.
template <bool CInstance::*Field>
bool GetFlag(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    Variable_ReturnReal(out, instance->*Field ? 1.0 : 0.0);
    return true;
}

// solid, visible, persistent: any value that does not round to 0 sets the
// flag, so -1 sets it too.
template <bool CInstance::*Field>
bool SetFlagNonZero(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Rounding happens before the test, so 0.4 becomes 0 and clears the flag while 0.6 becomes 1
    // and sets it.
    instance->*Field = Variable_ToRoundedSingle(in) != 0;
    return true;
}

// timeline_running, timeline_loop: only a value rounding above 0 sets it.
template <bool CInstance::*Field>
bool SetFlagPositive(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Unlike SetFlagNonZero, -1 clears the flag here. The two setters are not interchangeable for
    // scripts that write negative values.
    instance->*Field = Variable_ToRounded(in) > 0;
    return true;
}

// Fields with a CInstance setter that keeps derived state in step.
template <void (CInstance::*Setter)(float)>
bool SetThrough(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    // Setter is a pointer to a CInstance member function. It is used for speed and direction, for
    // image scale and angle, and for path values, where a bare store would leave other fields of
    // the instance out of step.
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    (instance->*Setter)(Variable_ToSingle(in));
    return true;
}

// Bounding box edges: a stale box is recomputed before it is read.
template <int32_t CInstance::*Edge>
bool GetBBox(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // The box is computed lazily: code that moves or reshapes the instance can just mark it dirty,
    // and the cost is paid at the first read. Reading an edge without this test could return the
    // box of an earlier position.
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
    Variable_ReturnReal(out, instance->*Edge);
    return true;
}

// ============================================================ position ===

bool SetX(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Goes through SetPosition with the current y, so a change of x gets the same handling as a
    // full move. Writing x directly would bypass whatever SetPosition keeps up to date.
    instance->SetPosition(Variable_ToSingle(in), instance->y);
    return true;
}

bool SetY(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // The mirror of SetX: x is passed back unchanged and only y is new.
    instance->SetPosition(instance->x, Variable_ToSingle(in));
    return true;
}

// ================================================== identity and alarms ===

// Alarms 0 to 11 by the index; any other index, and no index, is alarm 0.
int32_t AlarmIndex(int32_t arrayIndex)
{
    // The cast to unsigned covers both ends with one comparison: -1 becomes 4294967295, fails the
    // test and selects alarm 0, just as 12 does. Index 11 passes unchanged.
    return uint32_t(arrayIndex) < uint32_t(kInstanceAlarmCount) ? arrayIndex : 0;
}

bool GetAlarm(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // AlarmIndex has already brought the index into range, so GetAlarm receives a valid alarm
    // number for any index a script uses.
    Variable_ReturnReal(out, instance->GetAlarm(AlarmIndex(arrayIndex)));
    return true;
}

bool SetAlarm(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // The count is rounded to a whole number of steps, so 2.6 sets the alarm to 3. The store is
    // left to the instance's own SetAlarm.
    instance->SetAlarm(AlarmIndex(arrayIndex), Variable_ToRoundedSingle(in));
    return true;
}

bool GetDepth(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Reads the instance's own depth field, the one Variable_SetDepth compares against and
    // updates.
    Variable_ReturnReal(out, instance->depth);
    return true;
}

// ====================================================== sprite and image ===

bool SetSpriteIndex(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Uses the general integer conversion, unlike the mask setter, which rounds through single
    // precision. The instance's SetSpriteIndex does the change, so that it can adjust whatever
    // depends on the sprite.
    instance->SetSpriteIndex(ScriptValue_ToInt32(in));
    return true;
}

bool SetMaskIndex(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Goes through the instance instead of storing the field, because the mask takes part in the
    // collision shape.
    instance->SetMaskIndex(Variable_ToRoundedSingle(in));
    return true;
}

bool GetImageSingle(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // An animating instance reads -1; with image_speed 0 the current frame is returned. After
    // writing 3 the variable reads 3, and after writing -1 it reads -1, so a script gets back what
    // it wrote in both cases.
    Variable_ReturnReal(out, instance->image_speed != 0.0f ? -1.0 : double(instance->image_index));
    return true;
}

// A frame of 0 or more shows that frame and stops the animation; a negative
// value starts it again from where it is.
bool SetImageSingle(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // The value is not rounded, so 2.5 is kept as image_index 2.5. A value that is not a number
    // fails the comparison and takes the animating branch.
    const double value = Variable_ToReal(in);
    if (value >= 0.0) {
        instance->image_index = float(value);
        instance->image_speed = 0.0f;
    } else {
        // The speed becomes 1 whatever it was before: an instance that ran at 0.5 before being
        // stopped resumes at 1. image_index is left alone.
        instance->image_speed = 1.0f;
    }
    return true;
}

bool GetImageNumber(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Computed by the instance on request, not read from a field, which is why the table gives it
    // no setter.
    Variable_ReturnReal(out, instance->GetImageNumber());
    return true;
}

// The sprite's measure scaled by the image scale, in single precision; 0
// when sprite_index names no sprite.
template <int32_t CSprite::*Measure, float CInstance::*Scale>
bool GetSpriteMeasure(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Checks existence before fetching, so an instance without a sprite yields a null pointer here
    // and 0 below.
    const CSprite* sprite = Sprite_Exists(instance->sprite_index) ? Sprite_Get(instance->sprite_index) : nullptr;
    // The sign of the scale carries over: a sprite 32 wide with image_xscale 1.5 reads 48, and
    // with -1 it reads -32. The same formula scales the origin for sprite_xoffset and
    // sprite_yoffset.
    Variable_ReturnReal(out, sprite != nullptr ? float(sprite->*Measure) * (instance->*Scale) : 0.0f);
    return true;
}

bool GetImageBlend(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Returns the colour as a plain number, without splitting it into channels.
    Variable_ReturnReal(out, instance->image_blend);
    return true;
}

// Truncated to an integer; the low 32 bits are the colour.
bool SetImageBlend(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // The detour through 64 bits keeps the upper half of the unsigned range: 4294967295 survives,
    // where a signed 32-bit conversion could not hold it. Larger values wrap, so 4294967296 gives
    // 0, and -1 gives 4294967295.
    instance->image_blend = uint32_t(Real_TruncateToInt64(Variable_ToReal(in)));
    return true;
}

// ========================================================= event data ===

bool GetEventData(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // The same value is returned for any object, since the event data belongs to the run and not
    // to an instance.
    Variable_ReturnReal(out, Variable_EventDataMap);
    return true;
}

// ============================================== values of the whole run ===

bool GetZero(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // Constant answer behind display_aa; it needs no object and has no failing case.
    Variable_ReturnReal(out, 0.0);
    return true;
}

bool GetOne(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // Constant answer behind webgl_enabled.
    Variable_ReturnReal(out, 1.0);
    return true;
}

bool GetDeltaTime(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // Passes on the step time held by the run, so reads within one step agree as long as that
    // value is not updated in between.
    Variable_ReturnReal(out, double(Run_DeltaTime));
    return true;
}

// One registered variable. A null setter marks a name with no write function, such as id,
// object_index or the bounding box edges.
struct SVariableRow {
    const char* name;
    TBuiltinVariableGetter getter;
    TBuiltinVariableSetter setter;
};

using I = CInstance;

// Id order: this table's order is the registration order.
const SVariableRow kInstanceVariables[] = {
    {"x", GetFloat<&I::x>, SetX},
    {"y", GetFloat<&I::y>, SetY},
    {"xprevious", GetFloat<&I::xprevious>, SetFloat<&I::xprevious>},
    {"yprevious", GetFloat<&I::yprevious>, SetFloat<&I::yprevious>},
    {"xstart", GetFloat<&I::xstart>, SetFloat<&I::xstart>},
    {"ystart", GetFloat<&I::ystart>, SetFloat<&I::ystart>},
    {"hspeed", GetFloat<&I::hspeed>, SetThrough<&I::SetHSpeed>},
    {"vspeed", GetFloat<&I::vspeed>, SetThrough<&I::SetVSpeed>},
    {"direction", GetFloat<&I::direction>, SetThrough<&I::SetDirection>},
    {"speed", GetFloat<&I::speed>, SetThrough<&I::SetSpeed>},
    {"friction", GetFloat<&I::friction>, SetFloat<&I::friction>},
    {"gravity", GetFloat<&I::gravity>, SetFloat<&I::gravity>},
    {"gravity_direction", GetFloat<&I::gravity_direction>, SetFloat<&I::gravity_direction>},
    {"object_index", GetInt<&I::object_index>, nullptr},
    {"id", GetInt<&I::id>, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetFlag<&I::solid>, SetFlagNonZero<&I::solid>},
    {"visible", GetFlag<&I::visible>, SetFlagNonZero<&I::visible>},
    {"persistent", GetFlag<&I::persistent>, SetFlagNonZero<&I::persistent>},
    {"depth", GetDepth, Variable_SetDepth},
    {"bbox_left", GetBBox<&I::bbox_left>, nullptr},
    {"bbox_right", GetBBox<&I::bbox_right>, nullptr},
    {"bbox_top", GetBBox<&I::bbox_top>, nullptr},
    {"bbox_bottom", GetBBox<&I::bbox_bottom>, nullptr},
    {"sprite_index", GetInt<&I::sprite_index>, SetSpriteIndex},
    {"image_index", GetFloat<&I::image_index>, SetFloat<&I::image_index>},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteMeasure<&CSprite::width, &I::image_xscale>, nullptr},
    {"sprite_height", GetSpriteMeasure<&CSprite::height, &I::image_yscale>, nullptr},
    {"sprite_xoffset", GetSpriteMeasure<&CSprite::xorigin, &I::image_xscale>, nullptr},
    {"sprite_yoffset", GetSpriteMeasure<&CSprite::yorigin, &I::image_yscale>, nullptr},
    {"image_xscale", GetFloat<&I::image_xscale>, SetThrough<&I::SetImageXScale>},
    {"image_yscale", GetFloat<&I::image_yscale>, SetThrough<&I::SetImageYScale>},
    {"image_angle", GetFloat<&I::image_angle>, SetThrough<&I::SetImageAngle>},
    {"image_alpha", GetFloat<&I::image_alpha>, SetFloat<&I::image_alpha>},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetFloat<&I::image_speed>, SetFloat<&I::image_speed>},
    {"mask_index", GetInt<&I::mask_index>, SetMaskIndex},
    {"path_index", GetInt<&I::path_index>, nullptr},
    {"path_position", GetFloat<&I::path_position>, SetThrough<&I::SetPathPosition>},
    {"path_positionprevious", GetFloat<&I::path_positionprevious>, SetThrough<&I::SetPathPositionPrevious>},
    {"path_speed", GetFloat<&I::path_speed>, SetThrough<&I::SetPathSpeed>},
    {"path_scale", GetFloat<&I::path_scale>, SetFloat<&I::path_scale>},
    {"path_orientation", GetFloat<&I::path_orientation>, SetFloat<&I::path_orientation>},
    {"path_endaction", GetInt<&I::path_endaction>, SetIntViaSingle<&I::path_endaction>},
    {"timeline_index", GetInt<&I::timeline_index>, SetIntViaSingle<&I::timeline_index>},
    {"timeline_position", GetFloat<&I::timeline_position>, SetFloat<&I::timeline_position>},
    {"timeline_speed", GetFloat<&I::timeline_speed>, SetFloat<&I::timeline_speed>},
    {"timeline_running", GetFlag<&I::timeline_running>, SetFlagPositive<&I::timeline_running>},
    {"timeline_loop", GetFlag<&I::timeline_loop>, SetFlagPositive<&I::timeline_loop>},
    {"async_load", Variable_GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
};

// After the physics rows.
const SVariableRow kRunVariables[] = {
    {"display_aa", GetZero, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetOne, nullptr},
    {"layer", Variable_GetLayer, Variable_SetLayer},
};

// Taking the table by reference keeps its length in the type, so N is deduced and rows can be
// added to either table without maintaining a count.
template <size_t N>
void RegisterRows(const SVariableRow (&rows)[N])
{
    for (const SVariableRow& row : rows) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}

}  // namespace

// ======================================= variables other modules call ===

bool Variable_GetAsyncLoad(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // Declared for use outside this table as well, so other callers and async_load share the same
    // read.
    Variable_ReturnReal(out, Async_LoadMap);
    return true;
}

bool Variable_GetLayer(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // -1 is the answer unless every check below passes: the instance is on a layer, a room is
    // running, that room has a layer with this id, and the layer is not dynamic.
    int32_t layer = -1;
    if (instance->onLayer && Run_CurrentRoom != nullptr) {
        const CLayer* found = Layer_FindById(Run_CurrentRoom, instance->layerId);
        // A dynamic layer is hidden from scripts: an instance sitting on one reads -1 although
        // layerId holds a real id.
        if (found != nullptr && !found->dynamic) layer = instance->layerId;
    }
    Variable_ReturnReal(out, layer);
    return true;
}

bool Variable_SetLayer(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Without a running room there are no layers to leave or join.
    if (Run_CurrentRoom != nullptr) Layer_RemoveInstance(Run_CurrentRoom, instance);
    // Happens after the removal above, so the instance leaves its old layer while layerId still
    // names it. The value is truncated, not rounded: 2.9 selects layer 2.
    instance->layerId = Variable_ToTruncated(in);
    // An id that matches no layer leaves this null. The instance then joins none, but layerId
    // keeps the written value and the write still counts as successful.
    CLayer* layer = Run_CurrentRoom != nullptr ? Layer_FindById(Run_CurrentRoom, instance->layerId) : nullptr;
    if (layer != nullptr) Layer_AddInstanceToLayer(Run_CurrentRoom, layer, instance);
    return true;
}

bool Variable_SetDepth(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    CInstance* instance = Variable_AsInstance(object);
    if (instance == nullptr) return false;
    // Converted before the comparison so that both sides are single precision. Comparing the
    // script's double 0.1 with the stored float would find a difference on each write.
    const float depth = Variable_ToSingle(in);
    // An unchanged depth returns early, which spares the layer update and keeps the instance out
    // of the pending list.
    if (depth == instance->depth) return true;
    // Stored before the layer update, which is given just the room and the instance and so has to
    // find the new depth in the instance.
    instance->depth = depth;
    if (Run_CurrentRoom != nullptr) Layer_UpdateInstanceDepth(Run_CurrentRoom, instance);
    // Queued with or without a running room, so that code working through the pending depth
    // changes learns of this instance.
    Run_QueueInstance(&Run_PendingDepthChanges, instance);
    return true;
}

// Three groups in a fixed order, since position decides the id. A row added to the first table
// moves the ids of the physics variables, of display_aa, delta_time, webgl_enabled and layer, and
// of the global variables registered after them.
void Variable_BuiltIn_RegisterInstance()
{
    RegisterRows(kInstanceVariables);
    Variable_BuiltIn_RegisterPhysics();
    RegisterRows(kRunVariables);
}
