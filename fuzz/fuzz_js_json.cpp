// The object runtime's JSON.parse over any text, and JSON.stringify of
// what it makes: a text that parses stringifies to a text that parses
// again and stringifies to itself, up to the order of members (an
// object's members come in the order of its property map, which depends
// on the order they were added in), as json-c reads both texts. A refused
// text raises a SyntaxError and leaves nothing behind (the leak checker
// sees the tokener and the tree).
#include <json-c/json.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "FuzzSupport.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_JsonObject.h"

namespace {

// The parse of the text into *out; false when it threw.
bool Parse(const std::string& text, ScriptValue* out)
{
    ScriptValue argument;
    ScriptValue_CreateString(&argument, text.c_str());
    const uint32_t throws = JS_ThrowCount;
    JS_Json_Parse(out, nullptr, nullptr, 1, &argument);
    return JS_ThrowCount == throws;
}

std::string Stringify(const ScriptValue& value)
{
    ScriptValue argument = value;
    ScriptValue text;
    JS_Json_Stringify(&text, nullptr, nullptr, 1, &argument);
    const char* chars = ScriptValue_GetText(&text);
    if (chars == nullptr) Fuzz_Fail("stringify gave no text");
    return chars;
}

// A json-c value written with every object's members sorted by name.
std::string Canonical(json_object* value)
{
    char number[40];
    switch (json_object_get_type(value)) {
    case json_type_object: {
        std::vector<std::string> members;
        json_object_object_foreach(value, name, item) members.push_back(std::string(name) + ":" + Canonical(item));
        std::sort(members.begin(), members.end());
        std::string text = "{";
        for (const std::string& entry : members) text += entry + ",";
        return text + "}";
    }
    case json_type_array: {
        std::string text = "[";
        for (size_t i = 0; i < json_object_array_length(value); ++i)
            text += Canonical(json_object_array_get_idx(value, i)) + ",";
        return text + "]";
    }
    case json_type_double:
    case json_type_int: std::snprintf(number, sizeof number, "%.17g", json_object_get_double(value)); return number;
    case json_type_string:
        return "\"" + std::string(json_object_get_string(value), size_t(json_object_get_string_len(value))) + "\"";
    case json_type_boolean: return json_object_get_boolean(value) ? "true" : "false";
    default: return "null";
    }
}

// The canonical form of a text the runtime wrote, read by json-c.
std::string CanonicalText(const std::string& text)
{
    json_object* tree = json_tokener_parse(text.c_str());
    if (tree == nullptr && text != "null") Fuzz_Fail("json-c does not read the text written: %s", text.c_str());
    std::string canonical = Canonical(tree);
    json_object_put(tree);
    return canonical;
}

// Every object the input made goes, as the runner's shutdown frees them.
void FreeObjects()
{
    const bool enabled = GC_Enabled;
    GC_Enabled = true;
    GC_FreeAllObjects();
    GC_Enabled = enabled;
    JS_ResetExceptions();
    Error_ClearLastError();
    Error_Quitting = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    // Keys 0 and 1 of objects are addressed without a name (an Array's
    // element store is key 1): no member name may take them.
    ZQObjectBase* probe = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    Code_Variable_FindOrAddSlot(probe, "[[key 0]]");
    Code_Variable_FindOrAddSlot(probe, "[[key 1]]");
    ZQObjectBase::Free(probe);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text = input.substr(0, input.find('\0'));
    ScriptValue parsed;
    if (Parse(text, &parsed)) {
        const std::string first = Stringify(parsed);
        ScriptValue again;
        if (!Parse(first, &again)) Fuzz_Fail("the text of a parsed value does not parse: %s", first.c_str());
        const std::string second = Stringify(again);
        if (CanonicalText(second) != CanonicalText(first))
            Fuzz_Fail("stringify is not stable: %s then %s", first.c_str(), second.c_str());
    }
    FreeObjects();
    return 0;
}
