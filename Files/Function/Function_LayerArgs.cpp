#include "Function/Function_LayerArgs.h"

#include <strings.h>

#include <string>

#include "Base/Array.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Layers.h"

namespace LayerArgs {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// "<name>() - wrong number of arguments" (or the built-in's own text) as
// a non-fatal error.
void ShowCountError(const char* text)
{
    const std::string own = std::string(Code_Function_CurrentName()) + "() - wrong number of arguments";
    Error_Show(text != nullptr ? text : own.c_str(), false);
}

// The result set to its default; false after the count error when the
// count is not the one needed.
bool Begin(ScriptValue* result, double fallback, int32_t argc, int32_t needed)
{
    SetReal(result, fallback);
    if (argc == needed) return true;
    ShowCountError();
    return false;
}

// A layer argument: by name for a string (a string with no text finds
// nothing), else by id.
CLayer* LayerArgument(CRoom* room, const ScriptValue* args, int32_t index)
{
    if (args[index].Kind() == KIND_STRING) {
        const char* name = ZQGetString(args, index);
        return name != nullptr ? Layer_FindByName(room, name) : nullptr;
    }
    return Layer_FindById(room, ZQGetInt32(args, index));
}

// The layer argument 0 in the target room; null (and the console line
// when one is given) when there is none.
CLayer* FindLayer(const ScriptValue* args, const char* notFound)
{
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return nullptr;
    CLayer* layer = LayerArgument(room, args, 0);
    if (layer == nullptr && notFound != nullptr) DebugConsole->Output("%s", notFound);
    return layer;
}

// A one-row array of reals.
void SetRealArray(ScriptValue* result, const int32_t* values, int32_t count)
{
    *result = ScriptValue();
    RefCountedArray* record = Array_Create(result);
    if (record == nullptr) return;
    result->kind = KIND_ARRAY;
    result->arr = record;
    record->rows = static_cast<ArrayRow*>(MemoryManager_Alloc(sizeof(ArrayRow), __FILE__, __LINE__, true));
    if (record->rows == nullptr) return;
    record->rowCount = 1;
    for (int32_t i = count - 1; i >= 0; --i) {
        const ScriptValue element = ScriptValue::FromReal(values[i]);
        Array_SetElement(result, &element, i);
    }
}

CLayerElement* ElementOfKind(const ScriptValue* args, int32_t index, int32_t kind)
{
    CLayerElement* element = Layer_FindElement(Layer_GetTargetRoom(), ZQGetInt32(args, index));
    return element != nullptr && element->kind == kind ? element : nullptr;
}

CLayerElement* NamedElement(const CLayer* layer, const char* name)
{
    if (layer == nullptr || name == nullptr) return nullptr;
    for (CLayerElement* e = layer->last; e != nullptr; e = e->prev)
        if (e->name != nullptr && strcasecmp(e->name, name) == 0) return e;
    return nullptr;
}

void F_ElementDestroy(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    Layer_RemoveElement(Layer_GetTargetRoom(), ZQGetInt32(args, 0), true, false);
}

} // namespace LayerArgs
