#include "Object/Object_Main.h"

#include "Object/Object_Class.h"

const char* Object_GetName(int32_t index)
{
    const CObject* object = ObjectTable != nullptr ? ObjectTable->Find(index) : nullptr;
    return object != nullptr && object->name != nullptr ? object->name : "<undefined>";
}

bool Object_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Object_Prepare() { return true; }
