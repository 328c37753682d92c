// ds_map_secure_load_buffer over any bytes, and over the same bytes behind
// this device's signature, so that the Base64 and JSON reading behind the
// signature check is reached too. A load answers -1 or a new map; a map
// that loaded saves again into a grow buffer, and that text loads back
// into a map of the same size. Every structure and buffer goes after each
// input.
#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Function/Function_DS_Secure.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "FuzzSupport.h"

namespace {

TBuiltinFunction s_load = nullptr;
TBuiltinFunction s_save = nullptr;
std::string s_signature;

TBuiltinFunction Builtin(const char* name)
{
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) Fuzz_Fail("%s is not registered", name);
    return Code_Function_Entry(id)->function;
}

double Call(TBuiltinFunction function, int32_t count, ScriptValue* args)
{
    ScriptValue result;
    function(&result, nullptr, nullptr, count, args);
    if (result.kind != KIND_NUMBER) Fuzz_Fail("a secure built-in answered kind %u", result.kind);
    return result.real;
}

// The index of a new map loaded from the bytes at the start of a fixed
// buffer over a copy of them, or -1.
int32_t LoadFrom(const std::string& bytes)
{
    void* copy = MemoryManager_Alloc(bytes.size() + 1, __FILE__, __LINE__, true);
    memcpy(copy, bytes.data(), bytes.size());
    const int32_t buffer = Buffer_CreateFromMemory(copy, int32_t(bytes.size()), true);
    if (buffer < 0) Fuzz_Fail("no buffer for %zu bytes", bytes.size());
    ScriptValue arg = ScriptValue::FromReal(buffer);
    const double loaded = Call(s_load, 1, &arg);
    Buffer_Free(buffer);
    const int32_t map = int32_t(loaded);
    if (map != loaded || (map != -1 && DS_FindMap(map) == nullptr))
        Fuzz_Fail("ds_map_secure_load_buffer answered %g, which names no map", loaded);
    return map;
}

void CheckSavesBack(int32_t map)
{
    const int32_t buffer = Buffer_CreateOfType(1, BUFFER_GROW, 1);
    ScriptValue args[2] = {ScriptValue::FromReal(map), ScriptValue::FromReal(buffer)};
    if (Call(s_save, 2, args) != 0.0) Fuzz_Fail("map %d does not save", map);
    const IBuffer* saved = Buffer_GetByIndex(buffer);
    const std::string text(reinterpret_cast<const char*>(saved->data), size_t(saved->usedSize));
    Buffer_Free(buffer);
    const int32_t copy = LoadFrom(text);
    if (copy < 0) Fuzz_Fail("the saved form of map %d does not load", map);
    if (DS_FindMap(copy)->Size() != DS_FindMap(map)->Size())
        Fuzz_Fail("map %d of %d entries loads back with %d", map, DS_FindMap(map)->Size(), DS_FindMap(copy)->Size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    Fuzz_QuietConsoles();
    DS_InitFunctions();
    s_load = Builtin("ds_map_secure_load_buffer");
    s_save = Builtin("ds_map_secure_save_buffer");
    char* signature = DS_SecureSignature();
    s_signature = signature;
    MemoryManager_Free(signature);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& bytes : {input, s_signature + input}) {
        const int32_t map = LoadFrom(bytes);
        if (map >= 0) CheckSavesBack(map);
        DS_Reset();
    }
    Buffer_Reset();
    return 0;
}
