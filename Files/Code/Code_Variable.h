// Variable names: the map from a variable's name to the slot id that code
// and objects use for it.
//
// So far only what script objects need: the instance-name map, through
// which every object names its properties while the object model is on.
// The flat list, the global names, script locals and the id forms come
// with the code entries.
#pragma once

#include <cstdint>

class ZQObjectBase;

// The slot id of the name for that object, or -1 when the name has none.
int32_t Code_Variable_FindSlot(ZQObjectBase* object, const char* name);

// As Code_Variable_FindSlot, adding a name it does not know yet at the
// first free place of the instance names. -1 only for a null name or when
// no memory is left.
int32_t Code_Variable_FindOrAddSlot(ZQObjectBase* object, const char* name);
