// The layer built-ins bound to no element kind: the target room, listing
// layers and elements, names, kinds and layers of elements, layer depth
// and element moves, the forced draw depth, activating a layer's
// instances and the instance behind an instance element.

#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_LayerArgs.h"
#include "Platform/Console.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Step.h"

using namespace LayerArgs;

namespace {

// ============================================================ target room

// Without an argument nothing changes; the value is not checked (a room
// that does not exist means the current room).
void F_SetTargetRoom(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc >= 1) LayerTargetRoom = ZQGetInt32(args, 0);
}

void F_GetTargetRoom(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, LayerTargetRoom);
}

void F_ResetTargetRoom(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    LayerTargetRoom = -1;
}

// ============================================================ lists

// The ids of the layers that are not dynamic, from the front-most.
void F_GetAll(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    SetReal(result, -1.0);
    if (argc != 0) {
        ShowCountError("layer_get_all() - doesn't take any arguments");
        return;
    }
    const CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    std::vector<int32_t> ids;
    for (const CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        if (!layer->dynamic) ids.push_back(layer->id);
    SetRealArray(result, ids.data(), int32_t(ids.size()));
}

// The most recently added element first.
void F_GetAllElements(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc != 1) {
        ShowCountError("layer_get_all_elements() - takes one argument");
        return;
    }
    const CLayer* layer = FindLayer(args, "layer_get_all_elements() - can't find specified layer\n");
    if (layer == nullptr) return;
    std::vector<int32_t> ids;
    for (const CLayerElement* e = layer->last; e != nullptr && int32_t(ids.size()) < layer->count; e = e->prev)
        ids.push_back(e->id);
    SetRealArray(result, ids.data(), int32_t(ids.size()));
}

void F_GetName(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc != 1) {
        ShowCountError("layer_get_name() - takes a layer name or ID");
        return;
    }
    const CLayer* layer = FindLayer(args, "layer_get_name() - can't find specified layer\n");
    if (layer != nullptr) ScriptValue_SetString(result, layer->name != nullptr ? layer->name : "");
}

// ============================================================ depth and moves

// Every instance on the layer takes the depth and is re-sorted after the
// stage, each queued once.
void F_Depth(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc != 2) {
        ShowCountError("layer_depth() - wrong number of parameters");
        return;
    }
    CLayer* layer = FindLayer(args, "layer_depth() - can't find specified layer\n");
    const int32_t depth = ZQGetInt32(args, 1);
    if (layer == nullptr || layer->depth == depth) return;
    Layer_SetDepth(Layer_GetTargetRoom(), layer, depth);
    for (CLayerElement* e = layer->last; e != nullptr; e = e->prev) {
        if (e->kind != kLayerElementInstance) continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
        if (instance == nullptr) continue;
        instance->depth = float(depth);
        Run_QueueInstance(&Run_PendingDepthChanges, instance);
    }
}

// The element of argument 0 with the built-in's lines for a missing room
// and a missing element.
CLayerElement* ElementOrLines(const ScriptValue* args, CRoom** room)
{
    *room = Layer_GetTargetRoom();
    if (*room == nullptr) {
        DebugConsole->Output("%s() - room is invalid\n", Code_Function_CurrentName());
        return nullptr;
    }
    CLayerElement* element = Layer_FindElement(*room, ZQGetInt32(args, 0));
    if (element == nullptr) DebugConsole->Output("%s() - can't find specified element\n", Code_Function_CurrentName());
    return element;
}

void F_GetElementLayer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc != 1) {
        ShowCountError("layer_get_element_layer() - takes a single parameter");
        return;
    }
    CRoom* room = nullptr;
    const CLayerElement* element = ElementOrLines(args, &room);
    if (element == nullptr) return;
    if (element->layer == nullptr)
        DebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
    else
        SetReal(result, element->layer->id);
}

void F_GetElementType(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc != 1) {
        ShowCountError("layer_get_element_type() - takes a single parameter");
        return;
    }
    CRoom* room = nullptr;
    if (const CLayerElement* element = ElementOrLines(args, &room)) SetReal(result, element->kind);
}

// The target layer is given by id only; the element keeps its position and
// an instance its depth.
void F_ElementMove(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc != 2) {
        ShowCountError("layer_element_move() - takes two parameters");
        return;
    }
    CRoom* room = nullptr;
    CLayerElement* element = ElementOrLines(args, &room);
    if (element == nullptr) return;
    CLayer* layer = Layer_FindById(room, ZQGetInt32(args, 1));
    if (layer == nullptr) {
        DebugConsole->Output("layer_element_move() - can't find target layer\n");
        return;
    }
    Layer_MoveElement(room, element, layer);
}

// ============================================================ forced depth

void F_ForceDrawDepth(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc != 2) {
        ShowCountError("layer_force_draw_depth() - takes two parameters");
        return;
    }
    Layer_ForceDrawDepth = ZQGetBool(args, 0);
    Layer_ForcedDepth = ZQGetInt32(args, 1);
}

void F_IsDrawDepthForced(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Layer_ForceDrawDepth ? 1.0 : 0.0);
}

void F_GetForcedDepth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Layer_ForcedDepth);
}

// ============================================================ activation

// The instance of an instance element that has one, else null.
CInstance* InstanceOf(const CLayerElement* element)
{
    if (element->kind != kLayerElementInstance) return nullptr;
    return static_cast<const CLayerInstanceElement*>(element)->instance;
}

// Deactivated instances stand at the front of the layer's list, so
// activating walks from the front and deactivating from the back, each
// stopping at the first instance already as wanted. Changing an instance
// moves its element to the other end: the next element is read first.
template <bool Deactivate>
void F_ActivateLayer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, 0.0, argc, 1)) return;
    CLayer* layer = FindLayer(args);
    if (layer == nullptr) return;
    for (CLayerElement* e = Deactivate ? layer->last : layer->first; e != nullptr;) {
        CLayerElement* next = Deactivate ? e->prev : e->next;
        if (CInstance* instance = InstanceOf(e)) {
            if (instance->deactivated == Deactivate) return;
            instance->SetDeactivated(Deactivate);
            Run_QueueInstance(&Run_PendingActivations, instance);
        }
        e = next;
    }
}

// The id even before the element is built; -4 for any other kind.
void F_InstanceGetInstance(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -4.0, argc, 1)) return;
    const CLayerElement* element = ElementOfKind(args, 0, kLayerElementInstance);
    if (element != nullptr) SetReal(result, static_cast<const CLayerInstanceElement*>(element)->instanceId);
}

constexpr SBuiltinRow kQueryBuiltins[] = {
    {"layer_set_target_room", F_SetTargetRoom, 1, true},
    {"layer_get_target_room", F_GetTargetRoom, 0, true},
    {"layer_reset_target_room", F_ResetTargetRoom, 0, true},
    {"layer_get_all", F_GetAll, 0, true},
    {"layer_get_all_elements", F_GetAllElements, 1, true},
    {"layer_get_name", F_GetName, 1, true},
    {"layer_depth", F_Depth, 2, true},
    {"layer_get_element_layer", F_GetElementLayer, 1, true},
    {"layer_get_element_type", F_GetElementType, 1, true},
    {"layer_element_move", F_ElementMove, 2, true},
    {"layer_force_draw_depth", F_ForceDrawDepth, 2, true},
    {"layer_is_draw_depth_forced", F_IsDrawDepthForced, 0, true},
    {"layer_get_forced_depth", F_GetForcedDepth, 0, true},
};

constexpr SBuiltinRow kActivationBuiltins[] = {
    {"instance_activate_layer", F_ActivateLayer<false>, 1, true},
    {"instance_deactivate_layer", F_ActivateLayer<true>, 1, true},
};

constexpr SBuiltinRow kInstanceLookupBuiltins[] = {
    {"layer_instance_get_instance", F_InstanceGetInstance, 1, true},
};

} // namespace

void LayerFunctions_AddQueries() { Code_Function_AddRows(kQueryBuiltins); }
void LayerFunctions_AddLayerActivation() { Code_Function_AddRows(kActivationBuiltins); }
void LayerFunctions_AddInstanceLookup() { Code_Function_AddRows(kInstanceLookupBuiltins); }
