#include "Function/Function_Json.h"

#include <json-c/json.h>

#include <algorithm>
#include <array>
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
#include "Platform/Console.h"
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

// Tests on the 8 bytes of a word of text at once, answering the top bit
// of each byte that passes (and perhaps of bytes above it: only "none"
// is exact). A byte below n borrows into its top bit when n is taken from
// it, unless the top bit was set already (bytes of 0x80 and above never
// pass); a byte equal to c becomes 0 when xored with c.
constexpr uint64_t kByteOnes = 0x0101010101010101ull;

uint64_t BytesBelow(uint64_t word, uint8_t n) { return (word - kByteOnes * n) & ~word & (kByteOnes * 0x80); }

uint64_t BytesEqual(uint64_t word, char c) { return BytesBelow(word ^ (kByteOnes * uint8_t(c)), 1); }

// ================================================================ writing ===
// The text is written straight from the ds tree in the layout game code and
// servers have always seen: "{ \"k\": v, \"k2\": v2 }", "[ a, b ]", "{ }",
// "[ ]", reals with six decimals. The walk keeps its own stack of open
// containers instead of recursing, so a deep chain of nested lists cannot
// exhaust the thread's stack, and it knows every container on the current
// path, so a structure that owns itself (directly or through others) is
// written as null where it is met again instead of without end.

size_t g_textLimit = kJsonTextLimit;

// The text being written: a memory-manager block that doubles as it fills
// and is handed over as it stands, so the text is never copied whole. Once
// a block cannot be had, or the text would pass the limit, writes are
// dropped and Take answers null.
class CTextOut {
public:
    CTextOut() = default;
    ~CTextOut() { MemoryManager_Free(m_begin); }
    CTextOut(const CTextOut&) = delete;
    CTextOut& operator=(const CTextOut&) = delete;

    void Put(const char* bytes, size_t n)
    {
        if (size_t(m_end - m_at) < n && !Grow(n)) return;
        std::memcpy(m_at, bytes, n);
        m_at += n;
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    void Put(char c) { Put(&c, 1); }
    // Where the next n bytes may be written, or null when memory ran out;
    // Commit then names the end of what was written.
    char* Reserve(size_t n) { return size_t(m_end - m_at) >= n || Grow(n) ? m_at : nullptr; }
    void Commit(char* end) { m_at = end; }

    // Whether writes are being dropped, and whether for the size limit.
    bool Failed() const { return m_failed; }
    bool TooLarge() const { return m_tooLarge; }

    // The zero-terminated text, now the caller's; null when memory ran out.
    char* Take()
    {
        Put('\0');
        char* text = m_failed ? nullptr : m_begin;
        if (text != nullptr) m_begin = nullptr;
        return text;
    }

private:
    bool Grow(size_t n)
    {
        if (m_failed) return false;
        const size_t used = size_t(m_at - m_begin);
        // The terminator Take adds counts too.
        if (n >= g_textLimit - used) {
            m_failed = m_tooLarge = true;
            return false;
        }
        const size_t capacity =
            std::min(std::max(size_t(m_end - m_begin) * 2, std::max(used + n, size_t(256))), g_textLimit);
        char* grown = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, false));
        if (grown == nullptr) {
            m_failed = true;
            return false;
        }
        if (used != 0) std::memcpy(grown, m_begin, used);
        MemoryManager_Free(m_begin);
        m_begin = grown;
        m_at = grown + used;
        m_end = grown + capacity;
        return true;
    }

    char* m_begin = nullptr;
    char* m_at = nullptr;
    char* m_end = nullptr;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// Bytes a JSON string holds only escaped: those below 0x20, the quote, the
// slash and the backslash.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> escaped{};
    for (int32_t c = 0; c < 0x20; ++c) escaped[size_t(c)] = true;
    escaped['"'] = escaped['/'] = escaped['\\'] = true;
    return escaped;
}();

// Whether any of the 8 bytes of a word is one of them.
bool WordHasEscaped(uint64_t word)
{
    return (BytesBelow(word, 0x20) | BytesEqual(word, '"') | BytesEqual(word, '/') | BytesEqual(word, '\\')) != 0;
}

class CJsonWriter {
public:
    // The map's text, the caller's (MemoryManager_Alloc); null when memory
    // ran out or the text would pass the limit (TooLarge).
    char* Map(const CDS_Map* map)
    {
        OpenMap(map);
        Drain();
        return m_out.Take();
    }

    // The same for any value.
    char* Text(const ScriptValue* value)
    {
        Value(value);
        Drain();
        return m_out.Take();
    }

    bool TooLarge() const { return m_out.TooLarge(); }

private:
    enum EFrameKind { FRAME_MAP, FRAME_MEMBERS, FRAME_LIST, FRAME_ARRAY };

    struct SMember {
        std::string_view key;
        const ScriptValue* value;
    };

    // One open container. A map whose keys are all strings is walked entry
    // by entry (FRAME_MAP); another has its members gathered when it is
    // opened (FRAME_MEMBERS; its entries do not change while "DsMutex" is
    // held), with the texts of real keys kept in `digits`, which never
    // grows after they are taken. Frames are kept when their container
    // closes, so that the member lists keep their room for the next
    // container opened at that depth.
    struct SFrame {
        EFrameKind kind = FRAME_MAP;
        const void* structure = nullptr;
        const CDS_MapEntry* entry = nullptr;  // FRAME_MAP: the next entry
        int32_t next = 0;                     // items written
        int32_t row = 0;                      // arrays: the row and column of the next element
        int32_t column = 0;
        std::vector<SMember> members;
        std::vector<std::string> digits;
        std::vector<SJsonMember> objectMembers;  // a script object's names and values, held
    };

    // Paths up to this depth are searched frame by frame; deeper ones
    // (chains of nested lists) keep their containers in a set as well.
    static constexpr size_t kScannedDepth = 32;

    // Stops at once when writes are being dropped: a structure that holds
    // the same sublists many times over expands without end, and walking
    // it on without writing would take as long.
    void Drain()
    {
        while (m_depth > 0 && !m_out.Failed()) {
            const ScriptValue* item = NextItem(m_frames[m_depth - 1]);
            if (item != nullptr) {
                Value(item);
                continue;
            }
            SFrame& closing = m_frames[m_depth - 1];
            m_out.Put(closing.kind == FRAME_MAP || closing.kind == FRAME_MEMBERS ? " }" : " ]");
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
        std::string_view key;
        switch (frame.kind) {
        case FRAME_MAP: item = NextEntry(frame, &key); break;
        case FRAME_MEMBERS:
            if (frame.next < int32_t(frame.members.size())) {
                key = frame.members[size_t(frame.next)].key;
                item = frame.members[size_t(frame.next)].value;
            }
            break;
        case FRAME_LIST:
            item = static_cast<const CDS_List*>(frame.structure)->GetItem(frame.next);
            PrefetchAhead(static_cast<const CDS_List*>(frame.structure), frame.next + 1);
            break;
        case FRAME_ARRAY: item = NextElement(frame); break;
        }
        if (item == nullptr) return nullptr;
        m_out.Put(frame.next == 0 ? std::string_view(" ") : std::string_view(", "));
        if (frame.kind == FRAME_MAP || frame.kind == FRAME_MEMBERS) {
            String(key);
            m_out.Put(": ");
        }
        ++frame.next;
        return item;
    }

    // The next entry of a map whose keys are all strings; keys without a
    // text are passed over.
    static const ScriptValue* NextEntry(SFrame& frame, std::string_view* key)
    {
        const CDS_Map* map = static_cast<const CDS_Map*>(frame.structure);
        for (const CDS_MapEntry* entry = frame.entry; entry != nullptr; entry = map->NextEntry(entry)) {
            if (entry->key.str == nullptr || entry->key.str->text == nullptr) continue;
            frame.entry = map->NextEntry(entry);
            PrefetchAhead(map, frame.entry);
            *key = TextOf(&entry->key);
            return &entry->value;
        }
        frame.entry = nullptr;
        return nullptr;
    }

    // A map is walked in bucket order, far from the order its entries and
    // their texts were made in, so each step would wait on memory for the
    // next node, its key's record and then the key's text. The loads are
    // started in stages ahead of the walk: the texts of the next entry
    // (whose records were asked for a step earlier), the records of the
    // one after, and the node after that.
    static void PrefetchAhead(const CDS_Map* map, const CDS_MapEntry* next)
    {
        if (next == nullptr) return;
        PrefetchTexts(&next->key);
        PrefetchTexts(&next->value);
        const CDS_MapEntry* after = map->NextEntry(next);
        if (after == nullptr) return;
        PrefetchRecord(&after->key);
        PrefetchRecord(&after->value);
        __builtin_prefetch(map->NextEntry(after));
    }

    // Lists keep their values together; only what the values point to is
    // fetched ahead.
    static void PrefetchAhead(const CDS_List* list, int32_t next)
    {
        if (const ScriptValue* value = list->GetItem(next)) PrefetchTexts(value);
        if (const ScriptValue* value = list->GetItem(next + 1)) PrefetchRecord(value);
    }

    // The record of a string, or the nested structure a mark names.
    static void PrefetchRecord(const ScriptValue* value)
    {
        if (value->kind == KIND_STRING) {
            __builtin_prefetch(value->str);
        } else if ((value->kind & DS_MARK_MAP) != 0) {
            __builtin_prefetch(MapTable.Get(MarkedIndex(value)));
        } else if ((value->kind & DS_MARK_LIST) != 0) {
            __builtin_prefetch(ListTable.Get(MarkedIndex(value)));
        }
    }

    // What the record or the structure holds: a string's text, a map's
    // first entry, a list's values.
    static void PrefetchTexts(const ScriptValue* value)
    {
        if (value->kind == KIND_STRING) {
            if (value->str != nullptr) __builtin_prefetch(value->str->text);
        } else if ((value->kind & DS_MARK_MAP) != 0) {
            if (const CDS_Map* map = MapTable.Get(MarkedIndex(value))) __builtin_prefetch(map->FindFirst());
        } else if ((value->kind & DS_MARK_LIST) != 0) {
            if (const CDS_List* list = ListTable.Get(MarkedIndex(value))) __builtin_prefetch(list->items);
        }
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
        if (m_depth > kScannedDepth) m_deepPath.insert(structure);
        return frame;
    }

    void OpenMap(const CDS_Map* map)
    {
        SFrame& frame = Push(map->OnlyStringKeys() ? FRAME_MAP : FRAME_MEMBERS, map);
        if (frame.kind == FRAME_MAP)
            frame.entry = map->FindFirst();
        else
            Gather(map, &frame);
        m_out.Put('{');
    }

    void Open(EFrameKind kind, const void* structure)
    {
        Push(kind, structure);
        m_out.Put('[');
    }

    // Members of a map with keys other than strings: string keys by their
    // text, real keys by the integer they truncate to, others passed over.
    static void Gather(const CDS_Map* map, SFrame* frame)
    {
        frame->members.clear();
        frame->digits.clear();
        frame->members.reserve(size_t(map->Size()));
        frame->digits.reserve(size_t(map->Size()));
        for (const CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry)) {
            if (entry->key.kind == KIND_STRING) {
                if (entry->key.str != nullptr && entry->key.str->text != nullptr)
                    frame->members.push_back(SMember{TextOf(&entry->key), &entry->value});
            } else if (entry->key.kind == KIND_NUMBER) {
                char buffer[kIntToStringBufferSize];
                frame->digits.emplace_back(Common_IntToString(Real_TruncateToInt32(entry->key.real), buffer, 10));
                frame->members.push_back(SMember{std::string_view(), &entry->value});
            }
        }
        // Real keys take their texts once every digit string is made (the
        // vector no longer moves them).
        size_t digit = 0;
        for (SMember& member : frame->members)
            if (member.key.data() == nullptr) member.key = frame->digits[digit++];
        // Distinct string keys never share a text; a real key can share one
        // with another real key or with a string. The later member replaces
        // the earlier and takes its own, later place.
        if (digit != 0) KeepLastOfEachKey(&frame->members);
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
                m_out.Put("[ ]");
            } else if (OnPath(value->arr)) {
                m_out.Put("null");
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
        case KIND_BOOL: m_out.Put(value->real != 0.0 ? std::string_view("true") : std::string_view("false")); break;
        default: m_out.Put("null"); break;
        }
    }

    void Nested(const ScriptValue* value)
    {
        const int32_t index = MarkedIndex(value);
        if ((value->kind & DS_MARK_MAP) != 0) {
            const CDS_Map* map = MapTable.Get(index);
            if (map == nullptr || OnPath(map))
                m_out.Put("null");
            else
                OpenMap(map);
            return;
        }
        const CDS_List* list = ListTable.Get(index);
        if (list == nullptr || OnPath(list))
            m_out.Put("null");
        else
            Open(FRAME_LIST, list);
    }

    // A script object: the members the object runtime's walk gives, in its
    // order, written like a map's; one met again on its own path is null.
    void Object(const ScriptValue* value)
    {
        if (value->obj == nullptr || OnPath(value->obj)) {
            m_out.Put("null");
            return;
        }
        SFrame& frame = Push(FRAME_MEMBERS, value->obj);
        JS_ObjectToJson(value, &frame.objectMembers);
        frame.members.clear();
        for (const SJsonMember& member : frame.objectMembers)
            frame.members.push_back(SMember{TextOf(&member.name), &member.value});
        m_out.Put('{');
    }

    // Six decimals, as printf "%lf" writes them. Values that are not finite
    // are written as NaN, Infinity and -Infinity, which JSON readers take
    // back (json-c and Python's json among them), where printf's "nan" and
    // "inf" would make the text unreadable.
    void Real(double value)
    {
        if (std::isnan(value)) {
            m_out.Put("NaN");
            return;
        }
        if (std::isinf(value)) {
            m_out.Put(value < 0 ? std::string_view("-Infinity") : std::string_view("Infinity"));
            return;
        }
        if (RealAsFixed(value)) return;
        // The largest double has 309 digits before the point.
        char text[330];
        const std::to_chars_result written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
        m_out.Put(text, size_t(written.ptr - text));
    }

    // A value whose six decimals are exact (an integer, a half, a quarter
    // and any other multiple of 1/64) below 2^53 is written from its whole
    // part and its millionths; false for any other.
    bool RealAsFixed(double value)
    {
        const double magnitude = std::fabs(value);
        if (!(magnitude < 9007199254740992.0)) return false;
        const double whole = std::trunc(magnitude);
        const double millionths = (magnitude - whole) * 1e6;
        if (millionths != std::trunc(millionths) || std::fma(magnitude - whole, 1e6, -millionths) != 0.0)
            return false;
        char text[40];
        char* end = text;
        if (std::signbit(value)) *end++ = '-';
        end = std::to_chars(end, text + sizeof text, int64_t(whole)).ptr;
        *end++ = '.';
        const int64_t fraction = int64_t(millionths);
        for (int64_t scale = 100000; scale > 0; scale /= 10) *end++ = char('0' + fraction / scale % 10);
        m_out.Put(text, size_t(end - text));
        return true;
    }

    // The whole 64-bit value: large ids survive.
    void Integer(int64_t value)
    {
        char text[24];
        const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
        m_out.Put(text, size_t(written.ptr - text));
    }

    // Quoted; backspace, tab, LF and CR as \b \t \n \r; the quote, the slash
    // and the backslash with a backslash before them; every other byte below
    // 0x20 as \u00xx; all other bytes unchanged. Plain bytes are copied a
    // word at a time, into room reserved for the rest of the text, a word
    // more and the closing quote.
    void String(std::string_view text)
    {
        constexpr size_t kSlack = sizeof(uint64_t) + 2;
        const char* from = text.data();
        const size_t length = text.size();
        char* out = m_out.Reserve(length + kSlack);
        if (out == nullptr) return;
        *out++ = '"';
        for (size_t at = 0;;) {
            uint64_t word;
            while (at + sizeof word <= length) {
                std::memcpy(&word, from + at, sizeof word);
                if (WordHasEscaped(word)) break;
                std::memcpy(out, &word, sizeof word);
                out += sizeof word;
                at += sizeof word;
            }
            while (at < length && !kEscaped[static_cast<unsigned char>(from[at])]) *out++ = from[at++];
            if (at == length) break;
            m_out.Commit(out);
            Escape(static_cast<unsigned char>(from[at++]));
            out = m_out.Reserve(length - at + kSlack);
            if (out == nullptr) return;
        }
        *out++ = '"';
        m_out.Commit(out);
    }

    void Escape(unsigned char c)
    {
        switch (c) {
        case '\b': m_out.Put("\\b"); return;
        case '\t': m_out.Put("\\t"); return;
        case '\n': m_out.Put("\\n"); return;
        case '\r': m_out.Put("\\r"); return;
        case '"': m_out.Put("\\\""); return;
        case '/': m_out.Put("\\/"); return;
        case '\\': m_out.Put("\\\\"); return;
        default: break;
        }
        static const char kHex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        m_out.Put(escaped, sizeof escaped);
    }

    CTextOut m_out;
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

}  // namespace

void JSON_DecodeScalar(json_object* value, ScriptValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_boolean: *out = ScriptValue::FromReal(json_object_get_boolean(value) ? 1.0 : 0.0); break;
    case json_type_double:
    case json_type_int: *out = ScriptValue::FromReal(json_object_get_double(value)); break;
    case json_type_string: ScriptValue_SetString(out, json_object_get_string(value)); break;
    default: break;
    }
}

namespace {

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

char* JSON_EncodeMapIndex(int32_t index)
{
    SDsLock lock;
    const CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) return nullptr;
    CJsonWriter writer;
    char* text = writer.Map(map);
    if (text != nullptr) return text;
    if (writer.TooLarge())
        ErrorConsole->Output("json_encode: the text of map %d would pass %zu MiB (the same lists or maps held many "
                             "times over?)\n",
                             index, g_textLimit >> 20);
    else
        ErrorConsole->Output("json_encode: no memory for the text of map %d\n", index);
    return nullptr;
}

size_t JSON_SetTextLimit(size_t limit)
{
    const size_t before = g_textLimit;
    g_textLimit = limit;
    return before;
}

char* JSON_EncodeValueText(const ScriptValue* value, bool* tooLarge)
{
    SDsLock lock;
    CJsonWriter writer;
    char* text = writer.Text(value);
    if (tooLarge != nullptr) *tooLarge = text == nullptr && writer.TooLarge();
    if (text != nullptr) return text;
    if (writer.TooLarge())
        ErrorConsole->Output("JSON: the text of a value would pass %zu MiB (the same lists, maps or objects held "
                             "many times over?)\n",
                             g_textLimit >> 20);
    else
        ErrorConsole->Output("JSON: no memory for the text of a value\n");
    return nullptr;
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

// Plain JSON's number: integers of up to 18 digits as json-c reads them (a
// 64-bit integer, then a real), others as the nearest real.
const char* JSON_ScanPlainNumber(const char* at, double* real)
{
    const char* const start = at;
    if (*at == '-') ++at;
    const char* digits = at;
    if (!IsDigit(*at) || (*at == '0' && IsDigit(at[1]))) return nullptr;
    while (IsDigit(*at)) ++at;
    const size_t wholeDigits = size_t(at - digits);
    bool integer = true;
    if (*at == '.') {
        if (!IsDigit(*++at)) return nullptr;
        while (IsDigit(*at)) ++at;
        integer = false;
    }
    if (*at == 'e' || *at == 'E') {
        at += at[1] == '+' || at[1] == '-' ? 2 : 1;
        if (!IsDigit(*at)) return nullptr;
        while (IsDigit(*at)) ++at;
        integer = false;
    }
    if (integer) {
        if (wholeDigits > 18) return nullptr;
        int64_t whole = 0;
        for (const char* d = digits; d != at; ++d) whole = whole * 10 + (*d - '0');
        *real = double(*start == '-' ? -whole : whole);
        return at;
    }
    const std::from_chars_result read = std::from_chars(start, at, *real);
    return read.ec == std::errc() && read.ptr == at ? at : nullptr;
}
