// json_decode of the input as game code's text, then json_encode of every
// map it made: a text that decodes gives a map, whose encoding must be
// JSON the parser reads back into a map again. Then the input as JSON
// text through the plain reader: what it reads must be what json-c's
// reading makes of the same text, value for value, in the same order and
// slots, and what it leaves to json-c must leave no structure behind.
// Every data structure is destroyed after each input.
#include <json-c/json.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Json.h"
#include "Javascript/JS_JsonText.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_List.h"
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

std::string Members(const CDS_Map* map, int32_t mapShift);

// A value spelled exactly: the kind word and payload bits of a scalar, a
// string's bytes, a nested structure's slot (maps less `mapShift`) and
// contents.
std::string Spelling(const ScriptValue* value, int32_t mapShift)
{
    char text[48];
    const bool marked = value->kind == (KIND_NUMBER | DS_MARK_LIST) || value->kind == (KIND_NUMBER | DS_MARK_MAP);
    const int32_t index = marked ? int32_t(value->real) : -1;
    if (value->kind == (KIND_NUMBER | DS_MARK_LIST)) {
        const CDS_List* list = DS_FindList(index);
        if (list == nullptr) Fuzz_Fail("a mark names list %d, which is gone", index);
        std::string spelled = "L" + std::to_string(index) + "[";
        for (int32_t i = 0; i < list->Size(); ++i) spelled += Spelling(list->GetItem(i), mapShift) + ",";
        return spelled + "]";
    }
    if (value->kind == (KIND_NUMBER | DS_MARK_MAP)) {
        if (DS_FindMap(index) == nullptr) Fuzz_Fail("a mark names map %d, which is gone", index);
        return "M" + std::to_string(index - mapShift) + Members(DS_FindMap(index), mapShift);
    }
    if (value->kind == KIND_STRING) {
        const char* bytes = ScriptValue_GetText(value);
        return "\"" + std::string(bytes != nullptr ? bytes : "<none>") + "\"";
    }
    std::snprintf(text, sizeof text, "%u:%016" PRIx64, value->kind, static_cast<uint64_t>(value->i64));
    return text;
}

std::string Members(const CDS_Map* map, int32_t mapShift)
{
    std::string spelled = "{";
    for (const CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry))
        spelled += Spelling(&entry->key, mapShift) + ":" + Spelling(&entry->value, mapShift) + ",";
    return spelled + "}";
}

int32_t LiveStructures()
{
    int32_t maps = 0;
    int32_t lists = 0;
    int32_t live = 0;
    CDS_Map** mapTable = DS_GetMapTable(&maps);
    CDS_List** listTable = DS_GetListTable(&lists);
    for (int32_t i = 0; i < maps; ++i) live += mapTable[i] != nullptr ? 1 : 0;
    for (int32_t i = 0; i < lists; ++i) live += listTable[i] != nullptr ? 1 : 0;
    return live;
}

// json-c's reading fills a map made first, in slot 0, so its nested maps
// sit one slot after those of the plain reader's new map, which takes its
// slot after them.
void CheckPlainReader(const std::string& input)
{
    int32_t plain = -1;
    if (!JSON_PlainTextToMap(input.c_str(), &plain)) {
        if (LiveStructures() != 0) Fuzz_Fail("the plain reader left structures behind: %s", input.c_str());
        return;
    }
    const std::string read = Members(DS_FindMap(plain), 0);
    DS_Reset();
    json_object* parsed = json_tokener_parse(input.c_str());
    const bool object = parsed != nullptr && json_object_is_type(parsed, json_type_object);
    json_object_put(parsed);
    if (!object) Fuzz_Fail("the plain reader read what json-c refuses: %s", input.c_str());
    const int32_t filled = DS_MapCreate();
    JSON_TextToMap(input.c_str(), filled);
    const std::string expected = Members(DS_FindMap(filled), 1);
    if (read != expected)
        Fuzz_Fail("the plain reader made %s where json-c makes %s of %s", read.c_str(), expected.c_str(),
                  input.c_str());
    DS_Reset();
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
    CheckPlainReader(input);
    return 0;
}
