#include "Function/Function_Json.h"

#include <json-c/json.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Javascript/JS_Json.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/TextHelpers.h"

namespace {

// Holds "DsMutex" for a scope; the lock is recursive, so conversions nest.
struct SDsLock {
    SDsLock() { DS_LockMutex(); }
    ~SDsLock() { DS_UnlockMutex(); }
    SDsLock(const SDsLock&) = delete;
    SDsLock& operator=(const SDsLock&) = delete;
};

// The index a marked value names; the payload of a marked value is the
// index as a real.
int32_t MarkedIndex(const ScriptValue* value)
{
    return Real_TruncateToInt32(value->real);
}

// ================================================================ writing ===
// The text is written straight from the ds tree in the layout game code and
// servers have always seen: "{ \"k\": v, \"k2\": v2 }", "[ a, b ]", "{ }",
// "[ ]", reals with six decimals. The walk keeps its own stack of open
// containers instead of recursing, so a deep chain of nested lists cannot
// exhaust the thread's stack, and it knows every container on the current
// path, so a structure that owns itself (directly or through others) is
// written as null where it is met again instead of without end.

class CJsonWriter {
public:
    explicit CJsonWriter(std::string* out) : m_out(*out) {}

    void Map(const CDS_Map* map)
    {
        OpenMap(map);
        Drain();
    }

private:
    enum EFrameKind { FRAME_MAP, FRAME_LIST, FRAME_ARRAY };

    struct SMember {
        std::string_view key;
        const ScriptValue* value;
    };

    // One open container. Map members are gathered when the map is opened
    // (its entries do not change while "DsMutex" is held), with the texts
    // of real keys kept in `digits`, which never grows after they are taken.
    // Frames are kept when their container closes, so that the member
    // lists keep their room for the next container opened at that depth.
    struct SFrame {
        EFrameKind kind = FRAME_MAP;
        const void* structure = nullptr;
        int32_t next = 0;  // items written
        int32_t row = 0;   // arrays: the row and column of the next element
        int32_t column = 0;
        std::vector<SMember> members;
        std::vector<std::string> digits;
    };

    // Paths up to this depth are searched frame by frame; deeper ones
    // (chains of nested lists) keep their containers in a set as well.
    static constexpr size_t kScannedDepth = 32;

    void Drain()
    {
        while (m_depth > 0) {
            const ScriptValue* item = NextItem(m_frames[m_depth - 1]);
            if (item != nullptr) {
                Value(item);
                continue;
            }
            SFrame& closing = m_frames[m_depth - 1];
            m_out += closing.kind == FRAME_MAP ? " }" : " ]";
            if (m_depth > kScannedDepth) m_deepPath.erase(closing.structure);
            --m_depth;
        }
    }

    bool OnPath(const void* structure) const
    {
        const size_t scanned = m_depth < kScannedDepth ? m_depth : kScannedDepth;
        for (size_t i = 0; i < scanned; ++i)
            if (m_frames[i].structure == structure) return true;
        return m_depth > kScannedDepth && m_deepPath.count(structure) != 0;
    }

    // Writes the separator (and a member's key) before the frame's next
    // item and answers the item; null when the container is done.
    const ScriptValue* NextItem(SFrame& frame)
    {
        const ScriptValue* item = nullptr;
        const bool first = frame.next == 0;
        if (frame.kind == FRAME_MAP) {
            if (frame.next >= int32_t(frame.members.size())) return nullptr;
            const SMember& member = frame.members[size_t(frame.next)];
            m_out += first ? " " : ", ";
            String(member.key);
            m_out += ": ";
            item = member.value;
        } else if (frame.kind == FRAME_LIST) {
            item = static_cast<const CDS_List*>(frame.structure)->GetItem(frame.next);
            if (item == nullptr) return nullptr;
            m_out += first ? " " : ", ";
        } else {
            item = NextElement(frame);
            if (item == nullptr) return nullptr;
            m_out += first ? " " : ", ";
        }
        ++frame.next;
        return item;
    }

    // Arrays are written flat, row after row, passing over empty rows.
    static const ScriptValue* NextElement(SFrame& frame)
    {
        const RefCountedArray* array = static_cast<const RefCountedArray*>(frame.structure);
        while (frame.row < array->rowCount) {
            const ArrayRow& row = array->rows[frame.row];
            if (frame.column < row.length) return &row.elements[frame.column++];
            ++frame.row;
            frame.column = 0;
        }
        return nullptr;
    }

    SFrame& Push(EFrameKind kind, const void* structure)
    {
        if (m_depth == m_frames.size()) m_frames.emplace_back();
        SFrame& frame = m_frames[m_depth++];
        frame.kind = kind;
        frame.structure = structure;
        frame.next = frame.row = frame.column = 0;
        frame.members.clear();
        frame.digits.clear();
        if (m_depth > kScannedDepth) m_deepPath.insert(structure);
        return frame;
    }

    void OpenMap(const CDS_Map* map)
    {
        Gather(map, &Push(FRAME_MAP, map));
        m_out += '{';
    }

    void Open(EFrameKind kind, const void* structure)
    {
        Push(kind, structure);
        m_out += '[';
    }

    static void Gather(const CDS_Map* map, SFrame* frame)
    {
        frame->members.reserve(size_t(map->Size()));
        frame->digits.reserve(size_t(map->Size()));
        map->ForEach(
            [](CDS_MapEntry* entry, void* context) {
                SFrame* into = static_cast<SFrame*>(context);
                if (entry->key.kind == KIND_STRING) {
                    if (entry->key.str != nullptr && entry->key.str->text != nullptr)
                        into->members.push_back(SMember{TextOf(&entry->key), &entry->value});
                } else if (entry->key.kind == KIND_NUMBER) {
                    char buffer[kIntToStringBufferSize];
                    into->digits.emplace_back(
                        Common_IntToString(Real_TruncateToInt32(entry->key.real), buffer, 10));
                    into->members.push_back(SMember{std::string_view(), &entry->value});
                }
            },
            frame);
        if (frame->digits.empty()) return;
        // Real keys take their texts once every digit string is made (the
        // vector no longer moves them).
        size_t digit = 0;
        bool realKeys = false;
        for (SMember& member : frame->members) {
            if (member.key.data() != nullptr) continue;
            member.key = frame->digits[digit++];
            realKeys = true;
        }
        // Distinct string keys never share a text; a real key can share one
        // with another real key or with a string. The later member replaces
        // the earlier and takes its own, later place.
        if (realKeys) KeepLastOfEachKey(&frame->members);
    }

    // The text of a string value with its length, as its record keeps it.
    static std::string_view TextOf(const ScriptValue* value)
    {
        return std::string_view(value->str->text, size_t(value->str->length));
    }

    static void KeepLastOfEachKey(std::vector<SMember>* members)
    {
        std::unordered_map<std::string_view, size_t> last;
        last.reserve(members->size());
        for (size_t i = 0; i < members->size(); ++i) last[(*members)[i].key] = i;
        size_t kept = 0;
        for (size_t i = 0; i < members->size(); ++i)
            if (last[(*members)[i].key] == i) (*members)[kept++] = (*members)[i];
        members->resize(kept);
    }

    void Value(const ScriptValue* value)
    {
        const uint32_t kind = value->kind;
        if (kind >= DS_MARK_FIRST) {
            Nested(value);
            return;
        }
        switch (kind) {
        case KIND_NUMBER: Real(value->real); break;
        case KIND_STRING:
            String(value->str != nullptr && value->str->text != nullptr ? TextOf(value) : std::string_view());
            break;
        case KIND_ARRAY:
            if (value->arr == nullptr) {
                m_out += "[ ]";
            } else if (OnPath(value->arr)) {
                m_out += "null";
            } else {
                Open(FRAME_ARRAY, value->arr);
            }
            break;
        case KIND_PTR: {
            char text[16];
            std::snprintf(text, sizeof text, "%p", value->ptr);
            String(text);
            break;
        }
        case KIND_OBJECT: Object(value); break;
        case KIND_INT32: Integer(value->i32); break;
        case KIND_INT64: Integer(value->i64); break;
        case KIND_BOOL: m_out += value->real != 0.0 ? "true" : "false"; break;
        default: m_out += "null"; break;
        }
    }

    void Nested(const ScriptValue* value)
    {
        const int32_t index = MarkedIndex(value);
        if ((value->kind & DS_MARK_MAP) != 0) {
            const CDS_Map* map = MapTable.Get(index);
            if (map == nullptr || OnPath(map))
                m_out += "null";
            else
                OpenMap(map);
            return;
        }
        const CDS_List* list = ListTable.Get(index);
        if (list == nullptr || OnPath(list))
            m_out += "null";
        else
            Open(FRAME_LIST, list);
    }

    void Object(const ScriptValue* value)
    {
        json_object* tree = JS_ObjectToJson(value);
        if (tree == nullptr) {
            m_out += "null";
            return;
        }
        Tree(tree);
        json_object_put(tree);
    }

    // A json-c tree from the object runtime, in the same layout. Its depth
    // is the object runtime's to bound.
    void Tree(json_object* tree)
    {
        switch (json_object_get_type(tree)) {
        case json_type_null: m_out += "null"; break;
        case json_type_boolean: m_out += json_object_get_boolean(tree) ? "true" : "false"; break;
        case json_type_double: Real(json_object_get_double(tree)); break;
        case json_type_int: Integer(json_object_get_int64(tree)); break;
        case json_type_string:
            String(std::string_view(json_object_get_string(tree), size_t(json_object_get_string_len(tree))));
            break;
        case json_type_array: {
            m_out += '[';
            const size_t count = json_object_array_length(tree);
            for (size_t i = 0; i < count; ++i) {
                m_out += i == 0 ? " " : ", ";
                json_object* element = json_object_array_get_idx(tree, i);
                if (element == nullptr)
                    m_out += "null";
                else
                    Tree(element);
            }
            m_out += " ]";
            break;
        }
        case json_type_object: {
            m_out += '{';
            bool first = true;
            json_object_object_foreach(tree, key, member)
            {
                m_out += first ? " " : ", ";
                first = false;
                String(key);
                m_out += ": ";
                if (member == nullptr)
                    m_out += "null";
                else
                    Tree(member);
            }
            m_out += " }";
            break;
        }
        }
    }

    // Six decimals, as printf "%lf" writes them. Values that are not finite
    // are written as NaN, Infinity and -Infinity, which JSON readers take
    // back (json-c and Python's json among them), where printf's "nan" and
    // "inf" would make the text unreadable.
    void Real(double value)
    {
        if (std::isnan(value)) {
            m_out += "NaN";
            return;
        }
        if (std::isinf(value)) {
            m_out += value < 0 ? "-Infinity" : "Infinity";
            return;
        }
        // The largest double has 309 digits before the point.
        char text[330];
        const std::to_chars_result written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
        m_out.append(text, written.ptr);
    }

    // The whole 64-bit value: large ids survive.
    void Integer(int64_t value)
    {
        char text[24];
        const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
        m_out.append(text, written.ptr);
    }

    // Quoted; backspace, tab, LF and CR as \b \t \n \r; the quote, the slash
    // and the backslash with a backslash before them; every other byte below
    // 0x20 as \u00xx; all other bytes unchanged.
    void String(std::string_view text)
    {
        m_out += '"';
        size_t plain = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '/' && c != '\\') continue;
            m_out.append(text.data() + plain, i - plain);
            plain = i + 1;
            Escape(c);
        }
        m_out.append(text.data() + plain, text.size() - plain);
        m_out += '"';
    }

    void Escape(unsigned char c)
    {
        switch (c) {
        case '\b': m_out += "\\b"; return;
        case '\t': m_out += "\\t"; return;
        case '\n': m_out += "\\n"; return;
        case '\r': m_out += "\\r"; return;
        case '"': m_out += "\\\""; return;
        case '/': m_out += "\\/"; return;
        case '\\': m_out += "\\\\"; return;
        default: break;
        }
        static const char kHex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        m_out.append(escaped, sizeof escaped);
    }

    std::string& m_out;
    std::vector<SFrame> m_frames;
    size_t m_depth = 0;
    std::unordered_set<const void*> m_deepPath;
};

}  // namespace

// ================================================================ reading ===

namespace {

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

// Boolean as 1 or 0, numbers as reals (integers read as 64 bits first),
// strings as strings, null as undefined.
void DecodeScalar(json_object* value, ScriptValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_boolean: *out = ScriptValue::FromReal(json_object_get_boolean(value) ? 1.0 : 0.0); break;
    case json_type_double:
    case json_type_int: *out = ScriptValue::FromReal(json_object_get_double(value)); break;
    case json_type_string: ScriptValue_SetString(out, json_object_get_string(value)); break;
    default: break;
    }
}

// The value a JSON value becomes inside a container: a nested object a new
// map and an array a new list, each marked as owned; the rest as scalars.
// False when the nested structure could not be made.
bool DecodeMember(json_object* value, ScriptValue* out)
{
    const json_type type = json_object_get_type(value);
    if (type != json_type_object && type != json_type_array) {
        DecodeScalar(value, out);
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
    json_object* parsed = ParseObject(wrapped.c_str());
    if (parsed == nullptr) {
        wrapped = WrapAsDefault(wrapped, true);
        parsed = ParseObject(wrapped.c_str());
        if (parsed == nullptr) return -1;
    }
    const int32_t index = ObjectToNewMap(parsed);
    json_object_put(parsed);
    return index;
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

char* JSON_EncodeMapIndex(int32_t index)
{
    SDsLock lock;
    const CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) return nullptr;
    std::string text;
    CJsonWriter(&text).Map(map);
    char* copy = static_cast<char*>(MemoryManager_Alloc(text.size() + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void JSON_MapToText(int32_t index, char** text)
{
    SDsLock lock;
    char* encoded = JSON_EncodeMapIndex(index);
    if (encoded == nullptr) return;
    MemoryManager_Free(*text);
    *text = encoded;
}

int32_t JSON_TextToMap(const char* text, int32_t index)
{
    if (text == nullptr) return -1;
    json_object* parsed = ParseObject(text);
    if (parsed == nullptr) return -1;
    SDsLock lock;
    int32_t result = -1;
    if (index < 0) {
        result = ObjectToNewMap(parsed);
    } else if (CDS_Map* map = MapTable.Get(index)) {
        FillMap(parsed, map);
    }
    json_object_put(parsed);
    return result;
}
