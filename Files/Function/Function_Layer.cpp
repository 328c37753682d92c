/*
 * Implements the script calls that find, create, change and destroy layers and background
 * elements. A handler first writes a default result and checks the argument count, then resolves
 * its layer or element in the target room, and changes anything only after those lookups succeed.
 * The target room need not be the running one, so creating a background or adding an instance
 * compares it with Run_CurrentRoom to choose between live and unbuilt elements. Plain fields are
 * served by templates over member pointers, which the two tables bind to script names.
 * InitLayerFunctions registers these tables between the groups defined elsewhere.
 */
#include "Function/Function_Layer.h"

#include <strings.h>

#include <string>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_LayerArgs.h"
#include "Object/Object_Class.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Room.h"

namespace {

using namespace LayerArgs;

// ============================================================ layers

void F_LayerGetId(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const char* name = ZQGetString(args, 0);
    // The argument is taken as a name only, while the calls that use FindLayer also accept a layer
    // id.
    const CLayer* layer = Layer_FindByName(Layer_GetTargetRoom(), name);
    if (layer != nullptr) SetReal(result, layer->id);
}

// Answers an array in every case: the ids of the non-dynamic layers at the depth, in list order,
// or a single -1. With layers 3, 4 and 7 at depths 100, 50 and 100, asking for 100 gives [3, 7]
// and asking for 60 gives [-1].
void F_LayerGetIdAtDepth(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    const int32_t none = -1;
    // Set before the count check, so that each early return below still leaves the script an array
    // it can index.
    SetRealArray(result, &none, 1);
    if (argc != 1) {
        ShowCountError("layer_get_id_at_depth() - takes a single argument");
        return;
    }
    const int32_t depth = ZQGetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    int32_t count = 0;
    // The first pass only counts. Its condition must stay the same as in the filling pass, because
    // ids gets exactly count slots and the second pass writes without a bound check.
    for (const CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        count += layer->depth == depth && !layer->dynamic ? 1 : 0;
    if (count == 0) return;
    int32_t* ids = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * 4, __FILE__, __LINE__, false));
    if (ids == nullptr) return;
    int32_t n = 0;
    for (const CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        if (layer->depth == depth && !layer->dynamic) ids[n++] = layer->id;
    // SetRealArray begins by assigning an empty value over the result, so the default [-1] array
    // is released first.
    ScriptValue_Free(result);
    SetRealArray(result, ids, count);
    // The values were turned into reals inside the result, so nothing refers to this buffer any
    // more.
    MemoryManager_Free(ids);
}

void F_LayerGetDepth(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const CLayer* layer = FindLayer(args, "layer_get_depth() - layer not found in current room\n");
    if (layer != nullptr) SetReal(result, layer->depth);
}

// The name is optional: one argument creates a layer with a null name passed on, and arguments
// past the second are ignored. The result stays -1 until the layer exists.
void F_LayerCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc < 1) {
        ShowCountError("layer_create() - must have at least 1 argument");
        return;
    }
    // Made before the first argument is read so that it covers both reads. Rejected is asked once
    // after them, and then no layer is created.
    const CArgumentWatch watch;
    const int32_t depth = ZQGetInt32(args, 0);
    const char* name = argc >= 2 ? ZQGetString(args, 1) : nullptr;
    CRoom* room = Layer_GetTargetRoom();
    if (watch.Rejected() || room == nullptr) return;
    const CLayer* layer = Layer_Create(room, depth, name);
    if (layer == nullptr) {
        Error_Show("layer_create() - can't create layer", false);
        return;
    }
    SetReal(result, layer->id);
}

void F_LayerDestroy(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const CLayer* layer = FindLayer(args, "layer_destroy() - layer not found in current room\n");
    // The layer is resolved from a name or an id, but the destruction goes by id in the same
    // target room. The result stays -1 on success too.
    if (layer != nullptr) Layer_Destroy(Layer_GetTargetRoom(), layer->id);
}

// The last instance element of the layer, null when none is left.
CLayerElement* LastInstanceElement(const CLayer* layer)
{
    // Searches from the end of the list. The caller starts this search again for every deletion,
    // as events run by a deletion can change the list and a kept neighbour pointer might no longer
    // be valid.
    for (CLayerElement* element = layer->last; element != nullptr; element = element->prev)
        if (element->kind == kLayerElementInstance) return element;
    return nullptr;
}

// Events of a destroyed instance may destroy the layer; the walk ends
// then.
void F_LayerDestroyInstances(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc != 1) {
        ShowCountError("layer_destroy_instances() - takes one argument");
        return;
    }
    CLayer* layer = FindLayer(args, "layer_destroy_instances() - can't find specified layer\n");
    if (layer == nullptr) return;
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = layer->id;
    while (layer->id == id) {
        CLayerElement* element = LastInstanceElement(layer);
        if (element == nullptr) return;
        CLayer* holder = nullptr;
        // Looks the element up by id again to learn which layer holds it, since
        // Layer_DeleteElement takes that holder. If the id leads to another element or to none,
        // the walk stops.
        if (Layer_FindElement(room, element->id, &holder) != element) return;
        Layer_DeleteElement(room, holder, element, true);
    }
}

// The target room running: the instance leaves its layer for this one. A
// room that is not running gets an unbuilt element for the id instead.
void F_LayerAddInstance(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    CLayer* layer = FindLayer(args);
    if (layer == nullptr) {
        // FindLayer also answers null when there is no target room. That case stays silent; the
        // error is only for a room that lacks the layer.
        if (Layer_GetTargetRoom() != nullptr)
            Error_Show("layer_add_instance() - could not find specified layer in current room", false);
        return;
    }
    const int32_t instanceId = ZQGetInt32(args, 1);
    CRoom* room = Layer_GetTargetRoom();
    // In a room that is not running only the id is recorded, so the id is not checked against the
    // instance map and a wrong one raises no error here.
    if (room != Run_CurrentRoom) {
        Layer_AddInstanceIdToLayer(room, layer, instanceId);
        return;
    }
    // Negative ids skip the map lookup and end in the same error as an unknown instance.
    CInstance* instance = instanceId >= 0 ? InstanceIdMap.Find(instanceId) : nullptr;
    if (instance == nullptr) {
        Error_Show("layer_add_instance() - could not find specified instance", false);
        return;
    }
    // The id is copied while the layer pointer is still good. After the removal the layer is found
    // again by this id instead of through the old pointer.
    const int32_t layerId = layer->id;
    Layer_RemoveInstance(room, instance);
    // Leaving a dynamic layer may have destroyed the very layer asked for.
    Layer_AddInstanceToLayer(room, Layer_FindById(room, layerId), instance);
}

// True when an instance on the layer is of the object or descends from it. With an instance of
// object 7 whose ancestors include 3, both 7 and 3 match. Elements whose instance pointer is null
// are passed over, so they never count as a match.
bool LayerHoldsObject(const CLayer* layer, int32_t object)
{
    for (const CLayerElement* e = layer->last; e != nullptr; e = e->prev) {
        if (e->kind != kLayerElementInstance) continue;
        const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance;
        if (instance == nullptr) continue;
        if (instance->object_index == object || (instance->objectDef != nullptr && instance->objectDef->HasAncestor(object)))
            return true;
    }
    return false;
}

void F_LayerHasInstance(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    const CLayer* layer = FindLayer(args, "layer_has_instance() - could not find specified layer in current room\n");
    // Converted before the layer test, so the second argument is read whether or not the layer was
    // found.
    const int32_t value = ZQGetInt32(args, 1);
    if (layer == nullptr) return;
    // One argument serves two meanings, split by value: 100000 and above is an instance id, 99999
    // and below an object index. So 100000 goes to the instance map, while 99999 is searched for
    // among the objects on the layer.
    if (value > 99999) {
        const CInstance* instance = InstanceIdMap.Find(value);
        if (instance == nullptr) {
            DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // Uses the instance's own record instead of walking the layer's elements. The layerId is
        // trusted only together with onLayer.
        if (instance->onLayer && instance->layerId == layer->id) SetReal(result, 1.0);
        return;
    }
    if (LayerHoldsObject(layer, value)) SetReal(result, 1.0);
}

void F_LayerSetVisible(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    CLayer* layer = FindLayer(args, "layer_set_visible() - could not find specified layer in current room\n");
    const bool visible = ZQGetBool(args, 1);
    if (layer != nullptr) layer->visible = visible;
}

void F_LayerGetVisible(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The default is 0, so a missing layer reads as not visible, the same answer a hidden layer
    // gives apart from the console line.
    if (!Begin(result, 0.0, argc, 1)) return;
    const CLayer* layer = FindLayer(args, "layer_get_visible() - could not find specified layer in current room\n");
    if (layer != nullptr) SetReal(result, layer->visible ? 1.0 : 0.0);
}

void F_LayerExists(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, 0.0, argc, 1)) return;
    // No text is passed to FindLayer because a missing layer is an ordinary answer here and should
    // not fill the console.
    if (FindLayer(args) != nullptr) SetReal(result, 1.0);
}

// Values are stored as given: no range applies to offsets and speeds.
template <float CLayer::*Field>
void F_LayerSetFloat(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The field is a template argument, so each use in the table becomes a separate function with
    // the plain built-in signature and needs no lookup at run time. A missing layer is silent, and
    // the result is -1 even when the value was stored.
    if (!Begin(result, -1.0, argc, 2)) return;
    CLayer* layer = FindLayer(args);
    const float value = ZQGetFloat(args, 1);
    if (layer != nullptr) layer->*Field = value;
}

// The float is widened to a double on the way out, so a stored 0.1 reads back as about
// 0.1000000015. A missing layer gives 0.
template <float CLayer::*Field>
void F_LayerGetFloat(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, 0.0, argc, 1)) return;
    if (const CLayer* layer = FindLayer(args)) SetReal(result, layer->*Field);
}

// A script other than -1 needs the instance layer scripts run on.
template <int32_t CLayer::*Field, bool Script>
void F_LayerSetIndex(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    CLayer* layer = FindLayer(args);
    const int32_t value = ZQGetInt32(args, 1);
    if (layer == nullptr) return;
    layer->*Field = value;
    // The Script flag is true for the begin and end script rows and false for the shader row, so
    // setting a shader never asks for the script instance. Clearing a script with -1 does not ask
    // for it either.
    if (Script && value != -1) Layer_EnsureScriptInstance();
}

// The default of -1 is also the value that stands for no script, so a missing layer and a layer
// without a script read alike.
template <int32_t CLayer::*Field>
void F_LayerGetIndex(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    if (const CLayer* layer = FindLayer(args)) SetReal(result, layer->*Field);
}

// ============================================================ backgrounds

// The background record of the element with the id argument, null unless
// it is a background element with its record.
CLayerBackground* BackgroundArgument(const ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    CLayerElement* element = Layer_FindElement(Layer_GetTargetRoom(), id);
    // The kind must be tested before the cast, because the id lookup can return an element of any
    // kind. The returned record still belongs to the element, so callers use it at once and do not
    // keep or free it.
    if (element == nullptr || element->kind != kLayerElementBackground) return nullptr;
    return static_cast<CLayerBackgroundElement*>(element)->background;
}

// Finds the background by the layer's own name: the element looked for is one named like its
// layer, ignoring case. A layer without a name therefore always gives -1.
void F_BackgroundGetId(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const CLayer* layer = FindLayer(args);
    if (layer == nullptr || layer->name == nullptr) return;
    for (const CLayerElement* e = layer->last; e != nullptr; e = e->prev) {
        if (e->name == nullptr || strcasecmp(e->name, layer->name) != 0) continue;
        if (e->kind == kLayerElementBackground) SetReal(result, e->id);
        // The first name match from the end of the list decides. If that element is a sprite, the
        // answer is -1 and elements nearer the front are not examined.
        return;
    }
}

void F_BackgroundExists(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    // Two defaults are in play: a wrong argument count leaves -1, while a proper call that finds
    // nothing answers 0.
    SetReal(result, 0.0);
    CLayer* layer = FindLayer(args);
    const CLayerElement* element = Layer_FindElementInLayer(layer, ZQGetInt32(args, 1));
    if (element != nullptr && element->kind == kLayerElementBackground) SetReal(result, 1.0);
}

void F_BackgroundCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    const CArgumentWatch watch;
    CLayer* layer = FindLayer(args, "layer_background_create() - could not find specified layer in current room");
    const int32_t sprite = ZQGetInt32(args, 1);
    // Tested before the element is made, so this way out has nothing to free.
    if (watch.Rejected() || layer == nullptr) return;
    auto* element = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
    if (element == nullptr) return;
    if (element->background != nullptr) element->background->sprite = sprite;
    CRoom* room = Layer_GetTargetRoom();
    // The last argument is true only when the target is the running room, where the element has to
    // be built at once. The id that comes back becomes the result.
    SetReal(result, Layer_AddElement(room, layer, element, room == Run_CurrentRoom));
}

void F_BackgroundDestroy(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const int32_t id = ZQGetInt32(args, 0);
    // The kind is not checked: a sprite or tile element with this id is removed as well. The
    // result stays -1 in either case.
    Layer_RemoveElement(Layer_GetTargetRoom(), id, true, false);
}

// A field's value as the script reads it, and back.
double AsReal(bool value) { return value ? 1.0 : 0.0; }
double AsReal(float value) { return value; }
double AsReal(int32_t value) { return value; }
// Argument 1 is fixed, since argument 0 names the element. The type of the out pointer selects the
// conversion, so a setter for a new field type needs another overload here and a getter needs one
// of AsReal.
void Read(const ScriptValue* args, bool* out) { *out = ZQGetBool(args, 1); }
void Read(const ScriptValue* args, float* out) { *out = ZQGetFloat(args, 1); }
void Read(const ScriptValue* args, int32_t* out) { *out = ZQGetInt32(args, 1); }

template <typename T, T CLayerBackground::*Field>
void F_BackgroundSet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    // Placed ahead of both reads, so a rejected element id blocks the write just as a rejected
    // value does, and the field keeps its old value.
    const CArgumentWatch watch;
    CLayerBackground* background = BackgroundArgument(args);
    T value{};
    Read(args, &value);
    if (!watch.Rejected() && background != nullptr) background->*Field = value;
}

// Fallback is what a missing background reads as, while a wrong argument count gives -1. For
// layer_background_get_xscale that means 1 for an unknown id. It is an int because template
// parameters of floating type are not allowed before C++20.
template <typename T, T CLayerBackground::*Field, int Fallback>
void F_BackgroundGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    SetReal(result, Fallback);
    if (const CLayerBackground* background = BackgroundArgument(args)) SetReal(result, AsReal(background->*Field));
}

using B = CLayerBackground;

// The number in each row agrees with the count its handler tests, except for layer_create, which
// is content with one. When a handler's count changes, the row has to change with it.
constexpr SBuiltinRow kLayerBuiltins[] = {
    {"layer_get_id", F_LayerGetId, 1, true},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1, true},
    {"layer_get_depth", F_LayerGetDepth, 1, true},
    {"layer_create", F_LayerCreate, 2, true},
    {"layer_destroy", F_LayerDestroy, 1, true},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1, true},
    {"layer_add_instance", F_LayerAddInstance, 2, true},
    {"layer_has_instance", F_LayerHasInstance, 2, true},
    {"layer_set_visible", F_LayerSetVisible, 2, true},
    {"layer_get_visible", F_LayerGetVisible, 1, true},
    {"layer_exists", F_LayerExists, 1, true},
    {"layer_x", F_LayerSetFloat<&CLayer::x>, 2, true},
    {"layer_y", F_LayerSetFloat<&CLayer::y>, 2, true},
    {"layer_get_x", F_LayerGetFloat<&CLayer::x>, 1, true},
    {"layer_get_y", F_LayerGetFloat<&CLayer::y>, 1, true},
    {"layer_hspeed", F_LayerSetFloat<&CLayer::hspeed>, 2, true},
    {"layer_vspeed", F_LayerSetFloat<&CLayer::vspeed>, 2, true},
    {"layer_get_hspeed", F_LayerGetFloat<&CLayer::hspeed>, 1, true},
    {"layer_get_vspeed", F_LayerGetFloat<&CLayer::vspeed>, 1, true},
    {"layer_script_begin", F_LayerSetIndex<&CLayer::beginScript, true>, 2, true},
    {"layer_script_end", F_LayerSetIndex<&CLayer::endScript, true>, 2, true},
    {"layer_shader", F_LayerSetIndex<&CLayer::shader, false>, 2, true},
    {"layer_get_script_begin", F_LayerGetIndex<&CLayer::beginScript>, 1, true},
    {"layer_get_script_end", F_LayerGetIndex<&CLayer::endScript>, 1, true},
    {"layer_get_shader", F_LayerGetIndex<&CLayer::shader>, 1, true},
};

// The rows for sprite and change write the same field, so scripts may use either. The last
// template argument of each getter row is its value for a missing background.
constexpr SBuiltinRow kBackgroundBuiltins[] = {
    {"layer_background_get_id", F_BackgroundGetId, 1, true},
    {"layer_background_exists", F_BackgroundExists, 2, true},
    {"layer_background_create", F_BackgroundCreate, 2, true},
    {"layer_background_destroy", F_BackgroundDestroy, 1, true},
    {"layer_background_visible", F_BackgroundSet<bool, &B::visible>, 2, true},
    {"layer_background_htiled", F_BackgroundSet<bool, &B::htiled>, 2, true},
    {"layer_background_vtiled", F_BackgroundSet<bool, &B::vtiled>, 2, true},
    {"layer_background_xscale", F_BackgroundSet<float, &B::xscale>, 2, true},
    {"layer_background_yscale", F_BackgroundSet<float, &B::yscale>, 2, true},
    {"layer_background_stretch", F_BackgroundSet<bool, &B::stretch>, 2, true},
    {"layer_background_blend", F_BackgroundSet<int32_t, &B::blend>, 2, true},
    {"layer_background_alpha", F_BackgroundSet<float, &B::alpha>, 2, true},
    {"layer_background_index", F_BackgroundSet<float, &B::imageIndex>, 2, true},
    {"layer_background_speed", F_BackgroundSet<float, &B::imageSpeed>, 2, true},
    {"layer_background_sprite", F_BackgroundSet<int32_t, &B::sprite>, 2, true},
    {"layer_background_change", F_BackgroundSet<int32_t, &B::sprite>, 2, true},
    {"layer_background_get_visible", F_BackgroundGet<bool, &B::visible, 1>, 1, true},
    {"layer_background_get_sprite", F_BackgroundGet<int32_t, &B::sprite, -1>, 1, true},
    {"layer_background_get_htiled", F_BackgroundGet<bool, &B::htiled, 0>, 1, true},
    {"layer_background_get_vtiled", F_BackgroundGet<bool, &B::vtiled, 0>, 1, true},
    {"layer_background_get_xscale", F_BackgroundGet<float, &B::xscale, 1>, 1, true},
    {"layer_background_get_yscale", F_BackgroundGet<float, &B::yscale, 1>, 1, true},
    {"layer_background_get_stretch", F_BackgroundGet<bool, &B::stretch, 0>, 1, true},
    {"layer_background_get_blend", F_BackgroundGet<int32_t, &B::blend, 0>, 1, true},
    {"layer_background_get_alpha", F_BackgroundGet<float, &B::alpha, 0>, 1, true},
    {"layer_background_get_index", F_BackgroundGet<float, &B::imageIndex, -1>, 1, true},
    {"layer_background_get_speed", F_BackgroundGet<float, &B::imageSpeed, 0>, 1, true},
};

} // namespace

// Rows enter the table in the order of these calls, with the queries between layers and
// backgrounds. Moving a call, or adding a row in the middle of a table, shifts the place of
// everything after it.
void InitLayerFunctions()
{
    Code_Function_AddRows(kLayerBuiltins);
    LayerFunctions_AddQueries();
    Code_Function_AddRows(kBackgroundBuiltins);
    LayerFunctions_AddSprites();
    LayerFunctions_AddLayerActivation();
    LayerFunctions_AddTilemaps();
    LayerFunctions_AddTileDrawing();
    LayerFunctions_AddTileWords();
    LayerFunctions_AddTiles();
    LayerFunctions_AddInstanceLookup();
}
