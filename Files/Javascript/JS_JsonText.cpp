#include "Javascript/JS_JsonText.h"

#include <json-c/json.h>

#include <algorithm>
#include <array>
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
#include "Javascript/JS_Json.h"
#include "Platform/Console.h"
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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
