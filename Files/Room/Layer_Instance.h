// Instances on layers.
//
// In a room with layers every instance sits on one layer through an
// instance element carrying its id; once built in the running room the
// element points at the instance and the instance has onLayer set and
// layerId naming the layer. An instance without a layer of its own goes on
// a dynamic layer made for its depth (truncated toward zero).
//
// Order invariant of every layer of the running room: the elements of
// deactivated instances stand at the front of the list, all others after
// them, so the drawing pass and the advance (walking from the last element)
// stop at the first deactivated one.
//
// Everything here does nothing in the older format (Run_NewFormat clear).
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CLayer;
class CRoom;
struct CLayerInstanceElement;

// Moves the instance's element to the front of its layer when the instance
// is deactivated, to the end otherwise.
void Layer_UpdateInstanceActivation(CRoom* room, CInstance* instance);
// Seats an instance on no layer yet: on the layer its layerId names when
// the room has it, else on the first dynamic layer of its depth (made when
// none exists).
void Layer_AddInstance(CRoom* room, CInstance* instance);
// Binds the instance to an element of the layer: an unbound element
// carrying its id is reused where it stands, otherwise a new one is
// appended (at the front for a deactivated instance). Nothing when the
// instance is on a layer already.
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
// The id of the layer holding the element that carries the instance id;
// -1 when none.
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
// Takes the instance off its layer; layerId becomes -1.
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// The removal proper: the element back to its pool and, for a dynamic
// layer left empty, the layer destroyed. The id form serves rooms that
// are not running and touches no instance.
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
// After a depth change: an instance whose layer has another depth moves to
// a dynamic layer of its new depth.
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);
// Binds a room-data instance element to the instance with its id; an
// element elsewhere bound to that instance goes back to its pool first.
void Layer_BuildInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
// A new unbuilt instance element for the id at the end of the layer,
// replacing an element of a room that is not running (layer_add_instance).
int32_t Layer_AddInstanceIdToLayer(CRoom* room, CLayer* layer, int32_t instanceId);
