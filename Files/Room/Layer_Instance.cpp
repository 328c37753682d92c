#include "Room/Layer_Instance.h"

#include <cmath>

#include "Base/Instance.h"
#include "Platform/Console.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Support/RunSwitches.h"

namespace {

// The layer code takes depths truncated toward zero, held within the
// integers.
int32_t LayerDepthOf(const CInstance* instance)
{
    const float depth = instance->depth;
    if (!(depth > -2147483648.0f)) return std::isnan(depth) ? 0 : INT32_MIN;
    return depth >= 2147483648.0f ? INT32_MAX : int32_t(depth);
}

CLayerInstanceElement* ElementOf(CRoom* room, int32_t instanceId)
{
    CLayerInstanceElement** found = room->layers.instanceMap.Find(instanceId);
    return found != nullptr ? *found : nullptr;
}

// Relinks an element already on its layer at the front or the end.
void Relink(CLayerElement* element, bool front)
{
    CLayer* layer = element->layer;
    (element->prev != nullptr ? element->prev->next : layer->first) = element->next;
    (element->next != nullptr ? element->next->prev : layer->last) = element->prev;
    if (front) {
        element->prev = nullptr;
        element->next = layer->first;
        (layer->first != nullptr ? layer->first->prev : layer->last) = element;
        layer->first = element;
    } else {
        element->next = nullptr;
        element->prev = layer->last;
        (layer->last != nullptr ? layer->last->next : layer->first) = element;
        layer->last = element;
    }
}

// The element out of both maps and back to its pool; the cache forgets
// it. Element ids are unique within a room, so the element map's entry of
// its id is its own; the instance map's entry goes only where it is this
// element (a stale element may share its instance id with the entry),
// which the caller may know already.
void DiscardInstanceElement(CRoom* room, CLayerInstanceElement* element, bool instanceEntryIsOwn)
{
    SRoomLayers& layers = room->layers;
    layers.elementMap.Remove(element->id);
    if (!instanceEntryIsOwn) {
        CLayerInstanceElement** entry = layers.instanceMap.Find(element->instanceId);
        instanceEntryIsOwn = entry != nullptr && *entry == element;
    }
    if (instanceEntryIsOwn) layers.instanceMap.Remove(element->instanceId);
    if (layers.cache == element) layers.cache = nullptr;
    Layer_FreeElement(element);
}

// Takes the instance id's element off the layer, clearing the instance's
// seat when one is given; a dynamic layer left empty is destroyed.
void RemoveFoundElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element, int32_t instanceId,
                        CInstance* instance)
{
    if (element == nullptr || element->layer == nullptr) return;
    if (element->layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                             layer->id);
        return;
    }
    DiscardInstanceElement(room, element, true);
    if (instance != nullptr) {
        instance->onLayer = false;
        instance->layerId = -1;
    }
    if (layer->dynamic && layer->count == 0) Layer_Destroy(room, layer->id);
}

void RemoveElementOf(CRoom* room, CLayer* layer, int32_t instanceId, CInstance* instance)
{
    RemoveFoundElement(room, layer, ElementOf(room, instanceId), instanceId, instance);
}

// Binds the instance to `element` (the instance map's element of its id,
// null for none: a new one is made at the end of the layer). An unbound
// element waiting on another layer comes to this one, so the layer the
// instance names always holds its element; a dynamic layer it leaves
// empty goes.
void SeatInstance(CRoom* room, CLayer* layer, CInstance* instance, CLayerInstanceElement* element)
{
    if (element != nullptr && element->instance != nullptr) {
        DebugConsole->Output("Attempting to add instance %d multiple times to a layer", instance->id);
        return;
    }
    const bool fresh = element == nullptr;
    if (fresh) {
        element = static_cast<CLayerInstanceElement*>(Layer_NewElement(kLayerElementInstance));
        if (element == nullptr) return;
        element->id = Layer_NextElementId++;
        element->instanceId = instance->id;
    } else if (CLayer* waiting = element->layer; waiting != layer) {
        Layer_MoveElement(room, element, layer);
        if (waiting != nullptr && waiting->dynamic && waiting->count == 0) Layer_Destroy(room, waiting->id);
    }
    element->instance = instance;
    element->built = true;
    instance->layerId = layer->id;
    instance->onLayer = true;
    instance->depth = float(layer->depth);
    if (!fresh) {
        if (instance->deactivated) Layer_UpdateInstanceActivation(room, instance);
        return;
    }
    Layer_AppendElement(room, layer, element);
    if (instance->deactivated) Relink(element, true);
}

} // namespace

void Layer_UpdateInstanceActivation(CRoom* room, CInstance* instance)
{
    if (!Run_NewFormat || room == nullptr || instance == nullptr || !instance->onLayer) return;
    if (Layer_FindById(room, instance->layerId) == nullptr) return;
    CLayerInstanceElement* element = ElementOf(room, instance->id);
    if (element != nullptr && element->layer != nullptr) Relink(element, instance->deactivated);
}

void Layer_AddInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !Run_NewFormat || instance->onLayer) return;
    if (instance->layerId != -1) {
        if (CLayer* own = Layer_FindById(room, instance->layerId)) {
            Layer_AddInstanceToLayer(room, own, instance);
            return;
        }
    }
    // An element the room's layers keep waiting for this id seats it where
    // the element stands; no dynamic layer is made for it.
    CLayerInstanceElement* element = ElementOf(room, instance->id);
    CLayer* layer = element != nullptr && element->instance == nullptr ? element->layer : nullptr;
    if (layer == nullptr) {
        const int32_t depth = LayerDepthOf(instance);
        layer = Layer_FindAtDepth(room, depth, true);
        if (layer == nullptr) layer = Layer_CreateDynamic(room, depth);
    }
    if (layer != nullptr) SeatInstance(room, layer, instance, element);
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || instance->onLayer) return;
    SeatInstance(room, layer, instance, ElementOf(room, instance->id));
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId)
{
    if (room == nullptr) return -1;
    const CLayerInstanceElement* element = ElementOf(room, instanceId);
    return element != nullptr && element->layer != nullptr ? element->layer->id : -1;
}

// The instance's element usually stands on the layer the instance names,
// which then needs no lookup of its own (every destroyed instance passes
// here).
void Layer_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || !instance->onLayer) return;
    CLayerInstanceElement* element = room != nullptr ? ElementOf(room, instance->id) : nullptr;
    CLayer* layer = element != nullptr && element->layer != nullptr && element->layer->id == instance->layerId
                        ? element->layer
                        : Layer_FindById(room, instance->layerId);
    if (layer != nullptr) {
        RemoveFoundElement(room, layer, element, instance->id, instance);
        return;
    }
    instance->onLayer = false;
    instance->layerId = -1;
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || !instance->onLayer) return;
    RemoveElementOf(room, layer, instance->id, instance);
}

void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (room == nullptr || layer == nullptr || instanceId == -1) return;
    RemoveElementOf(room, layer, instanceId, nullptr);
}

// The instance is seated again by its depth, even from a named layer.
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !Run_NewFormat || !instance->onLayer) return;
    CLayer* layer = Layer_FindById(room, instance->layerId);
    if (layer == nullptr || layer->depth == LayerDepthOf(instance)) return;
    Layer_RemoveInstanceFromLayer(room, layer, instance);
    instance->layerId = -1;
    Layer_AddInstance(room, instance);
}

void Layer_BuildInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->instanceId < 0) return;
    CInstance* instance = InstanceIdMap.Find(element->instanceId);
    if (instance == nullptr) return;
    if (instance->onLayer && instance->layerId != -1) {
        CLayer* held = Layer_FindById(room, instance->layerId);
        for (CLayerElement* e = held != nullptr ? held->last : nullptr; e != nullptr; e = e->prev) {
            auto* other = static_cast<CLayerInstanceElement*>(e);
            if (e != element && e->kind == kLayerElementInstance && other->instance == instance) {
                DiscardInstanceElement(room, other, false);
                break;
            }
        }
    }
    // After the stale element went, the instance id must lead here.
    room->layers.instanceMap.Insert(element->instanceId, element);
    element->instance = instance;
    element->built = true;
    instance->layerId = layer->id;
    instance->onLayer = true;
}

int32_t Layer_AddInstanceIdToLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (room == nullptr || layer == nullptr) return -1;
    CLayerInstanceElement* old = ElementOf(room, instanceId);
    if (old != nullptr && old->layer != nullptr && old->layer->id != -1)
        Layer_RemoveInstanceIdFromLayer(room, old->layer, instanceId);
    auto* element = static_cast<CLayerInstanceElement*>(Layer_NewElement(kLayerElementInstance));
    if (element == nullptr) return -1;
    element->instanceId = instanceId;
    return Layer_AddElement(room, layer, element, false);
}

void Layer_BuildRoomLayers(CRoom* room)
{
    if (room == nullptr || !Run_NewFormat) return;
    for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        for (CLayerElement* element = layer->last; element != nullptr;) {
            CLayerElement* previous = element->prev;
            if (!element->built) Layer_BuildElement(room, layer, element);
            element = previous;
        }
    InstanceIdMap.ForEach([room](int32_t, CInstance* instance) { Layer_AddInstance(room, instance); });
    for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        for (CLayerElement* element = layer->first; element != nullptr;) {
            CLayerElement* next = element->next;
            const auto* carried = static_cast<CLayerInstanceElement*>(element);
            if (element->kind == kLayerElementInstance && carried->instance != nullptr &&
                carried->instance->deactivated)
                Relink(element, true);
            element = next;
        }
}
