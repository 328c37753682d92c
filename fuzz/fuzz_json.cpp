// json_decode of the input as game code's text, then json_encode of every
// map it made: a text that decodes gives a map, whose encoding must be
// JSON the parser reads back into a map again. Every data structure is
// destroyed after each input.
#include <cstdint>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Json.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "FuzzSupport.h"

namespace {

TBuiltinFunction s_decode = nullptr;

TBuiltinFunction Builtin(const char* name)
{
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) Fuzz_Fail("%s is not registered", name);
    return Code_Function_Entry(id)->function;
}

// The encoding of the map, read back: it must parse, and the copy must
// hold as many members as the text named distinct keys, which is at most
// the map's own count.
void CheckEncoding(int32_t map)
{
    char* text = JSON_EncodeMapIndex(map);
    if (text == nullptr) Fuzz_Fail("map %d has no encoding", map);
    const int32_t copy = JSON_TextToMap(text, -1);
    if (copy < 0) Fuzz_Fail("the encoding of map %d does not parse: %s", map, text);
    if (DS_FindMap(copy)->Size() > DS_FindMap(map)->Size())
        Fuzz_Fail("the encoding of map %d reads back larger: %s", map, text);
    MemoryManager_Free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    JSON_InitFunctions();
    s_decode = Builtin("json_decode");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    ScriptValue text;
    ScriptValue_SetString(&text, input.c_str());
    ScriptValue result;
    s_decode(&result, nullptr, nullptr, 1, &text);
    if (result.kind != KIND_NUMBER) Fuzz_Fail("json_decode answered kind %u", result.kind);
    const int32_t made = int32_t(result.real);
    if (made != result.real || (made != -1 && DS_FindMap(made) == nullptr))
        Fuzz_Fail("json_decode answered %g, which names no map", result.real);
    int32_t length = 0;
    DS_GetMapTable(&length);
    for (int32_t map = 0; map < length; ++map)
        if (DS_FindMap(map) != nullptr) CheckEncoding(map);
    DS_Reset();
    return 0;
}
