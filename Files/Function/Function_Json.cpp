#include "Function/Function_Json.h"

#include <json-c/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Javascript/JS_JsonText.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/TextHelpers.h"

namespace {

// The index a marked value names; the payload of a marked value is the
// index as a real.
int32_t MarkedIndex(const ScriptValue* value)
{
    return Real_TruncateToInt32(value->real);
}

// ================================================================ reading ===

int32_t ObjectToNewMap(json_object* object);
void FillList(json_object* value, const char* name, CDS_List* list);

// A new list in a new slot of the list table, filled from the array. The
// slot is taken before filling so that lists nested inside take later ones.
int32_t ArrayToNewList(json_object* array)
{
    CDS_List* list = new CDS_List();
    if (list == nullptr) return -1;
    const int32_t index = DS_AllocListSlot();
    if (index < 0) {
        delete list;
        return -1;
    }
    ListTable.entries[index] = list;
    FillList(array, nullptr, list);
    return index;
}

// The value a JSON value becomes inside a container: a nested object a new
// map and an array a new list, each marked as owned; the rest as scalars.
// False when the nested structure could not be made.
bool DecodeMember(json_object* value, ScriptValue* out)
{
    const json_type type = json_object_get_type(value);
    if (type != json_type_object && type != json_type_array) {
        JSON_DecodeScalar(value, out);
        return true;
    }
    const int32_t index = type == json_type_object ? ObjectToNewMap(value) : ArrayToNewList(value);
    if (index < 0) return false;
    *out = ScriptValue::FromReal(index);
    out->kind = KIND_NUMBER | (type == json_type_object ? DS_MARK_MAP : DS_MARK_LIST);
    return true;
}

// A nested structure that its container refused (a key already there, or
// no memory) would stay in its table with no owner: it goes at once.
void DropRefused(const ScriptValue* value)
{
    if ((value->kind & DS_MARK_MAP) != 0)
        DS_DestroyMap(MarkedIndex(value));
    else if ((value->kind & DS_MARK_LIST) != 0)
        DS_DestroyList(MarkedIndex(value));
}

// Members in the parser's order; null members are left out. Of a name
// given twice in one object the parser keeps the last value.
void FillMap(json_object* object, CDS_Map* map)
{
    json_object_object_foreach(object, name, member)
    {
        if (member == nullptr) continue;
        ScriptValue value;
        if (!DecodeMember(member, &value)) continue;
        ScriptValue key;
        ScriptValue_SetString(&key, name);
        if (!map->Add(&key, &value)) DropRefused(&value);
    }
}

// The array's elements appended in order (the named member's array when a
// name is given); a null element becomes the real 0.
void FillList(json_object* value, const char* name, CDS_List* list)
{
    json_object* array = value;
    if (name != nullptr && !json_object_object_get_ex(value, name, &array)) return;
    if (json_object_get_type(array) != json_type_array) return;
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        ScriptValue item = ScriptValue::FromReal(0.0);
        if (element != nullptr && !DecodeMember(element, &item)) continue;
        if (!list->Add(&item)) DropRefused(&item);
    }
}

// A new map filled from the object, then stored in the first free slot
// (maps nested inside it have taken theirs first); -1 when no memory is
// left.
int32_t ObjectToNewMap(json_object* object)
{
    SDsLock lock;
    CDS_Map* map = new CDS_Map();
    if (map == nullptr) return -1;
    FillMap(object, map);
    const int32_t index = DS_AllocMapSlot();
    if (index < 0) {
        delete map;
        return -1;
    }
    MapTable.entries[index] = map;
    return index;
}

// The parsed object, or null when the text is not JSON or its top value
// is not an object.
json_object* ParseObject(const char* text)
{
    json_object* parsed = json_tokener_parse(text);
    if (parsed != nullptr && !json_object_is_type(parsed, json_type_object)) {
        json_object_put(parsed);
        parsed = nullptr;
    }
    return parsed;
}

// ===================================================== reading plain JSON ===
// Most texts games decode are plain JSON, and they are read here in one
// pass straight into new ds maps and lists, with no json-c tree in between.
// Whatever the reader is not sure json-c reads the same way stops it: a
// comment, a single quote, a bare or capitalised word, a trailing comma, a
// number outside plain JSON's form or past 18 integer digits or out of
// range, \u0000 or a surrogate that is not part of a pair, a member named
// twice, nesting near json-c's limit, anything after the object. Then what
// it made is destroyed, every slot it took is empty again, and json-c reads
// the text instead; so what json_decode accepts and what it makes are
// json-c's in every case. The reader makes structures in json-c's order
// (a list takes its slot before its elements, a map after its members), so
// both give the same indices.

// Containers nested deeper than this are left to json-c, which refuses a
// container inside 31 others unless it is empty.
constexpr int32_t kPlainDepth = 30;

// The kind a null member holds while its object is read: a later member of
// the same name must still be seen as a repeat. No JSON value decodes to
// it.
constexpr uint32_t kNullMember = KIND_NULL;

// A string value of the bytes [text, text + length), in a record of its
// own; a record without text when no memory is left, as
// ScriptValue_SetString makes it.
void MakeString(ScriptValue* out, const char* text, size_t length)
{
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    out->kind = KIND_STRING;
    out->flags = 0;
    out->str = new (std::nothrow) RefCountedString{copy, 1, copy != nullptr ? int32_t(length) : 0};
    if (out->str == nullptr) MemoryManager_Free(copy);
}

// Whether any of a word's bytes ends a plain run of a string: the quote,
// the backslash or the end of the text.
bool WordEndsRun(uint64_t word)
{
    return (BytesBelow(word, 1) | BytesEqual(word, '"') | BytesEqual(word, '\\')) != 0;
}

int32_t HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


class CPlainReader {
public:
    CPlainReader(const char* text, size_t length) : m_at(text), m_end(text + length) {}

    // The index of a new map holding the text's object; false, with
    // nothing made, when json-c must read the text.
    bool ReadNewMap(int32_t* index)
    {
        SkipSpace();
        if (*m_at != '{' || !Object(index)) return false;
        SkipSpace();
        if (m_at == m_end) return true;
        DS_DestroyMap(*index);
        return false;
    }

private:
    void SkipSpace()
    {
        while (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r') ++m_at;
    }

    // After an element: true at a ',' (passed), false at the closing
    // character (passed); anything else stops the reading.
    bool NextElement(char closing, bool* more)
    {
        SkipSpace();
        if (*m_at == ',') {
            ++m_at;
            SkipSpace();
            *more = true;
            return true;
        }
        *more = false;
        if (*m_at != closing) return false;
        ++m_at;
        return true;
    }

    // A new map, stored in a slot once its members are read.
    bool Object(int32_t* index)
    {
        if (m_depth >= kPlainDepth) return false;
        CDS_Map* map = new CDS_Map();
        if (map == nullptr) return false;
        ++m_depth;
        const bool read = Members(map);
        --m_depth;
        *index = read ? DS_AllocMapSlot() : -1;
        if (*index < 0) {
            delete map;
            return false;
        }
        MapTable.entries[*index] = map;
        return true;
    }

    bool Members(CDS_Map* map)
    {
        ++m_at;
        SkipSpace();
        bool more = *m_at != '}';
        if (!more) ++m_at;
        bool nulls = false;
        while (more) {
            ScriptValue key;
            ScriptValue value;
            if (*m_at != '"' || !String(&key)) return false;
            SkipSpace();
            if (*m_at++ != ':') return false;
            SkipSpace();
            if (!Value(&value)) return false;
            nulls = nulls || value.kind == kNullMember;
            if (!map->Add(&key, &value)) {
                DropRefused(&value);
                return false;
            }
            if (!NextElement('}', &more)) return false;
        }
        if (nulls) DeleteNullMembers(map);
        return true;
    }

    static void DeleteNullMembers(CDS_Map* map)
    {
        for (CDS_MapEntry* entry = map->FindFirst(); entry != nullptr;) {
            CDS_MapEntry* next = map->NextEntry(entry);
            if (entry->value.kind == kNullMember) map->Delete(&entry->key);
            entry = next;
        }
    }

    // A new list in a slot taken before its elements are read; a null
    // element is the real 0.
    bool List(int32_t* index)
    {
        if (m_depth >= kPlainDepth) return false;
        CDS_List* list = new CDS_List();
        if (list == nullptr) return false;
        *index = DS_AllocListSlot();
        if (*index < 0) {
            delete list;
            return false;
        }
        ListTable.entries[*index] = list;
        ++m_depth;
        const bool read = Elements(list);
        --m_depth;
        if (!read) DS_DestroyList(*index);
        return read;
    }

    bool Elements(CDS_List* list)
    {
        ++m_at;
        SkipSpace();
        bool more = *m_at != ']';
        if (!more) ++m_at;
        while (more) {
            ScriptValue item;
            if (!Value(&item)) return false;
            if (item.kind == kNullMember) item = ScriptValue::FromReal(0.0);
            if (!list->Add(&item)) {
                DropRefused(&item);
                return false;
            }
            if (!NextElement(']', &more)) return false;
        }
        return true;
    }

    // A member's or element's value; a null leaves kNullMember.
    bool Value(ScriptValue* out)
    {
        int32_t index = -1;
        switch (*m_at) {
        case '{':
        case '[': {
            const bool isMap = *m_at == '{';
            if (!(isMap ? Object(&index) : List(&index))) return false;
            *out = ScriptValue::FromReal(index);
            out->kind = KIND_NUMBER | (isMap ? DS_MARK_MAP : DS_MARK_LIST);
            return true;
        }
        case '"': return String(out);
        case 't': *out = ScriptValue::FromReal(1.0); return Word("true");
        case 'f': *out = ScriptValue::FromReal(0.0); return Word("false");
        case 'n': out->kind = kNullMember; return Word("null");
        default: return Number(out);
        }
    }

    // What follows the word is checked as any value's end is.
    bool Word(std::string_view word)
    {
        if (size_t(m_end - m_at) < word.size() || std::memcmp(m_at, word.data(), word.size()) != 0) return false;
        m_at += word.size();
        return true;
    }

    bool Number(ScriptValue* out)
    {
        double real = 0.0;
        const char* end = JSON_ScanPlainNumber(m_at, &real);
        if (!end) return false;
        *out = ScriptValue::FromReal(real);
        m_at = end;
        return true;
    }

    // A quoted string. Runs of plain bytes are found a word at a time and
    // copied once; a string with escapes is gathered in m_text first.
    bool String(ScriptValue* out)
    {
        const char* start = ++m_at;
        SkipPlain();
        if (*m_at == '"') {
            MakeString(out, start, size_t(m_at++ - start));
            return true;
        }
        m_text.assign(start, size_t(m_at - start));
        while (*m_at == '\\') {
            if (!Escape()) return false;
            start = m_at;
            SkipPlain();
            m_text.append(start, size_t(m_at - start));
        }
        if (*m_at != '"') return false;
        ++m_at;
        MakeString(out, m_text.data(), m_text.size());
        return true;
    }

    void SkipPlain()
    {
        uint64_t word;
        while (m_end - m_at >= ptrdiff_t(sizeof word)) {
            std::memcpy(&word, m_at, sizeof word);
            if (WordEndsRun(word)) break;
            m_at += sizeof word;
        }
        while (*m_at != '"' && *m_at != '\\' && *m_at != '\0') ++m_at;
    }

    // One escape into m_text. \u0000 (which json-c keeps, cutting the
    // string short where it is read) and surrogates outside a pair are
    // json-c's.
    bool Escape()
    {
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        const size_t simple = kFrom.find(m_at[1]);
        if (simple != std::string_view::npos) {
            m_text += kTo[simple];
            m_at += 2;
            return true;
        }
        int32_t code = HexEscape(m_at);
        if (code <= 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
        m_at += 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
            const int32_t low = HexEscape(m_at);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            m_at += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(code);
        return true;
    }

    // The code of "\uXXXX" at `at`; -1 when it is not one.
    static int32_t HexEscape(const char* at)
    {
        if (at[0] != '\\' || at[1] != 'u') return -1;
        int32_t code = 0;
        for (int32_t i = 2; i < 6; ++i) {
            const int32_t digit = HexValue(at[i]);
            if (digit < 0) return -1;
            code = code * 16 + digit;
        }
        return code;
    }

    void AppendUtf8(int32_t code)
    {
        if (code < 0x80) {
            m_text += char(code);
        } else if (code < 0x800) {
            m_text += char(0xC0 | (code >> 6));
            m_text += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            m_text += char(0xE0 | (code >> 12));
            m_text += char(0x80 | ((code >> 6) & 0x3F));
            m_text += char(0x80 | (code & 0x3F));
        } else {
            m_text += char(0xF0 | (code >> 18));
            m_text += char(0x80 | ((code >> 12) & 0x3F));
            m_text += char(0x80 | ((code >> 6) & 0x3F));
            m_text += char(0x80 | (code & 0x3F));
        }
    }

    const char* m_at;
    const char* m_end;
    int32_t m_depth = 0;
    std::string m_text;
};

// A new map from a text holding a JSON object: the plain reader's, else
// json-c's. False when the text is not JSON or its value is not an object;
// the index is -1 when the map could not be made.
bool TextToNewMap(const char* text, int32_t* index)
{
    SDsLock lock;
    if (JSON_PlainTextToMap(text, index)) return true;
    json_object* parsed = ParseObject(text);
    if (parsed == nullptr) return false;
    *index = ObjectToNewMap(parsed);
    json_object_put(parsed);
    return true;
}

std::string WrapAsDefault(const std::string& text, bool quoted)
{
    const char* quote = quoted ? "\"" : "";
    return std::string("{ \"default\" : ") + quote + text + quote + " }";
}

// json_decode's reading of a text: an object text as it stands, an array
// text as the member "default" of an object, anything else as the string
// of that member; when that does not parse, the text as it then stands,
// quoted, once more. Quotes inside are not escaped, so a text holding a
// quote that is not JSON gives -1.
int32_t DecodeText(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    const bool braces = last - first >= 1 && text[first] == '{' && text[last - 1] == '}';
    const bool brackets = last - first >= 1 && text[first] == '[' && text[last - 1] == ']';
    std::string wrapped = braces ? text : WrapAsDefault(text, !brackets);
    int32_t index = -1;
    if (TextToNewMap(wrapped.c_str(), &index)) return index;
    wrapped = WrapAsDefault(wrapped, true);
    return TextToNewMap(wrapped.c_str(), &index) ? index : -1;
}

// ============================================================= built-ins ===

// json_encode(map): the map's JSON text; the empty string for an index
// that names no map.
void F_JsonEncode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    char* text = JSON_EncodeMapIndex(ZQGetInt32(args, 0));
    ScriptValue_SetString(result, text != nullptr ? text : "");
    MemoryManager_Free(text);
}

// json_decode(text): the index of a new map, or -1. A number is read as
// the text of an object whose "default" is the number with two decimals.
void F_JsonDecode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    std::string text;
    if (args[0].Kind() == KIND_STRING) {
        const char* given = ScriptValue_GetText(&args[0]);
        if (given != nullptr) text = given;
    } else {
        char number[400];
        std::snprintf(number, sizeof number, "%.2f", ZQGetReal(args, 0));
        text = WrapAsDefault(number, true);
    }
    *result = ScriptValue::FromReal(DecodeText(text));
}

}  // namespace

void JSON_InitFunctions()
{
    Code_Function_Add("json_encode", F_JsonEncode, 1, false);
    Code_Function_Add("json_decode", F_JsonDecode, 1, false);
}

void JSON_MapToText(int32_t index, char** text)
{
    SDsLock lock;
    char* encoded = JSON_EncodeMapIndex(index);
    if (encoded == nullptr) return;
    MemoryManager_Free(*text);
    *text = encoded;
}

bool JSON_PlainTextToMap(const char* text, int32_t* index)
{
    if (text == nullptr) return false;
    SDsLock lock;
    return CPlainReader(text, std::strlen(text)).ReadNewMap(index);
}

int32_t JSON_TextToMap(const char* text, int32_t index)
{
    if (text == nullptr) return -1;
    int32_t made = -1;
    if (index < 0) return TextToNewMap(text, &made) ? made : -1;
    json_object* parsed = ParseObject(text);
    if (parsed == nullptr) return -1;
    SDsLock lock;
    if (CDS_Map* map = MapTable.Get(index)) FillMap(parsed, map);
    json_object_put(parsed);
    return -1;
}
