#include "Javascript/JS_JsonObject.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_JsonText.h"
#include "Javascript/JS_Number.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Platform/MemoryManager.h"

namespace {

// ===================================================== reading plain JSON ===
// Most texts are plain JSON, and they are read here straight into script
// values, with no json-c tree in between. A first pass checks the whole
// text and makes nothing; only a text it accepts is read again to build
// the values, so a refused text leaves no half-made object behind. It
// refuses whatever it is not sure json-c reads the same way: comments,
// single quotes, bare or capitalised words, trailing commas, numbers
// outside plain JSON's form, past 18 integer digits or out of range,
// control bytes in texts, \u0000 or a surrogate outside a pair, white
// space other than JSON's, nesting near json-c's limit, anything after
// the value. json-c then reads the text, so what parse accepts, refuses
// and makes is json-c's in every case.

// Containers nested deeper than this are left to json-c and its limit.
constexpr int32_t kPlainDepth = 30;

int32_t HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class CPlainReader {
public:
    CPlainReader(const char* text, size_t length) : m_begin(text), m_end(text + length), m_names(kPlainDepth) {}

    // The text's value in *out; false, with nothing made, for a text left
    // to json-c.
    bool Read(ScriptValue* out)
    {
        ScriptValue unused;
        if (!Pass(false, &unused)) return false;
        return Pass(true, out);
    }

private:
    bool Pass(bool build, ScriptValue* out)
    {
        m_build = build;
        m_at = m_begin;
        m_depth = 0;
        SkipSpace();
        if (!Value(out)) return false;
        SkipSpace();
        return m_at == m_end;
    }

    void SkipSpace()
    {
        while (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r') ++m_at;
    }

    bool Value(ScriptValue* out)
    {
        switch (*m_at) {
        case '{': return Container(out, true);
        case '[': return Container(out, false);
        case '"': return String(out);
        case 't': *out = ScriptValue::FromReal(1.0); return Word("true");
        case 'f': *out = ScriptValue::FromReal(0.0); return Word("false");
        case 'n': return Word("null");
        default: return Number(out);
        }
    }

    bool Word(std::string_view word)
    {
        if (size_t(m_end - m_at) < word.size() || std::memcmp(m_at, word.data(), word.size()) != 0) return false;
        m_at += word.size();
        return true;
    }

    // After an item: true at a ',' (passed, *more set) or at the closing
    // character (passed); anything else stops the reading.
    bool NextItem(char closing, bool* more)
    {
        SkipSpace();
        *more = *m_at == ',';
        if (!*more && *m_at != closing) return false;
        ++m_at;
        if (*more) SkipSpace();
        return true;
    }

    // An object (members with attributes 7) or an Array (elements with
    // attributes 6), made and kept from the collector while it fills.
    bool Container(ScriptValue* out, bool isObject)
    {
        if (m_depth >= kPlainDepth) return false;
        ++m_at;
        SkipSpace();
        bool more = *m_at != (isObject ? '}' : ']');
        if (!more) ++m_at;
        ZQObjectBase* made = m_build ? MakeContainer(out, isObject) : nullptr;
        if (m_build && made == nullptr) return false;
        CJSRoot kept(made);
        ++m_depth;
        std::string& name = m_names[size_t(m_depth - 1)];
        for (int64_t index = 0; more; ++index) {
            if (isObject && !Name(&name)) return false;
            ScriptValue item;
            if (!Value(&item)) return false;
            if (made != nullptr) Store(made, isObject, name, index, &item);
            if (!NextItem(isObject ? '}' : ']', &more)) return false;
        }
        --m_depth;
        return true;
    }

    // A member's name and its colon.
    bool Name(std::string* name)
    {
        if (*m_at != '"' || !Text(name)) return false;
        SkipSpace();
        if (*m_at++ != ':') return false;
        SkipSpace();
        return true;
    }

    static ZQObjectBase* MakeContainer(ScriptValue* out, bool isObject)
    {
        if (!isObject) {
            JS_NewArrayObject(out, 8);
            return out->Kind() == KIND_OBJECT ? out->obj : nullptr;
        }
        ZQObjectBase* object = JS_MakePlainObject();
        JS_SetResultObject(out, object);
        return object;
    }

    static void Store(ZQObjectBase* container, bool isObject, const std::string& name, int64_t index,
                      const ScriptValue* item)
    {
        if (isObject) return container->AddValueProperty(name.c_str(), item, kJSAttributesAll);
        if (ZQObjectBase* store = JS_Array_ElementStore(container)) JS_Array_SetElement(store, index, item);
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

    // A quoted text as a string value; a text without escapes is copied
    // straight from the input.
    bool String(ScriptValue* out)
    {
        const char* start = m_at + 1;
        const char* at = start;
        while (*at != '"' && *at != '\\' && uint8_t(*at) >= 0x20) ++at;
        if (*at == '"') {
            if (m_build) JS_SetResultBytes(out, start, size_t(at - start));
            m_at = at + 1;
            return true;
        }
        if (!Text(&m_text)) return false;
        if (m_build) JS_SetResultBytes(out, m_text.data(), m_text.size());
        return true;
    }

    // A quoted text with its escapes undone into *text.
    bool Text(std::string* text)
    {
        text->clear();
        ++m_at;
        for (;;) {
            const char* start = m_at;
            while (*m_at != '"' && *m_at != '\\' && uint8_t(*m_at) >= 0x20) ++m_at;
            text->append(start, size_t(m_at - start));
            if (*m_at == '"') {
                ++m_at;
                return true;
            }
            if (*m_at != '\\' || !Escape(text)) return false;
        }
    }

    bool Escape(std::string* text)
    {
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        const size_t simple = m_at[1] != '\0' ? kFrom.find(m_at[1]) : std::string_view::npos;
        if (simple != std::string_view::npos) {
            *text += kTo[simple];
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
        AppendUtf8(text, code);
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

    static void AppendUtf8(std::string* text, int32_t code)
    {
        if (code < 0x80) {
            *text += char(code);
            return;
        }
        const int32_t extra = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        static constexpr uint8_t kLead[] = {0, 0xC0, 0xE0, 0xF0};
        *text += char(kLead[extra] | (code >> (6 * extra)));
        for (int32_t i = extra - 1; i >= 0; --i) *text += char(0x80 | ((code >> (6 * i)) & 0x3F));
    }

    const char* m_begin;
    const char* m_end;
    const char* m_at = nullptr;
    bool m_build = false;
    int32_t m_depth = 0;
    std::vector<std::string> m_names;  // the member name being read at each depth; never resized
    std::string m_text;
};

// A new Array with one element per entry, each with attributes 6.
void ArrayToValue(json_object* array, ScriptValue* out)
{
    const size_t count = json_object_array_length(array);
    JS_NewArrayObject(out, int32_t(count));
    if (out->Kind() != KIND_OBJECT) return;
    CJSRoot kept(out->obj);
    ZQObjectBase* store = JS_Array_ElementStore(out->obj);
    if (store == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        ScriptValue element;
        JS_JsonToValue(json_object_array_get_idx(array, i), &element);
        JS_Array_SetElement(store, int64_t(i), &element);
    }
}

// The tokener's reading of the whole text: the tree (null for a JSON
// null), or false with the SyntaxError raised. Both are freed here on a
// failure.
bool ParseText(const char* text, json_object** tree)
{
    const size_t length = std::strlen(text);
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return false;
    }
    // The terminator is handed over too: it ends a number or word that
    // stands last, which the tokener would otherwise wait to see continue.
    *tree = json_tokener_parse_ex(tokener, text, int(length) + 1);
    const size_t end = json_tokener_get_parse_end(tokener);
    const bool failed = json_tokener_get_error(tokener) != json_tokener_success;
    json_tokener_free(tokener);
    if (end >= length && !failed) return true;
    json_object_put(*tree);
    *tree = nullptr;
    if (end < length) {
        char message[1024];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      int(end));
        JS_ThrowSyntaxError(message);
    } else {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    }
    return false;
}

}  // namespace

void JS_JsonToValue(json_object* value, ScriptValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_object: JS_JsonObjectToObject(value, out); break;
    case json_type_array: ArrayToValue(value, out); break;
    default: JSON_DecodeScalar(value, out); break;
    }
}

void JS_JsonObjectToObject(json_object* object, ScriptValue* out)
{
    ZQObjectBase* made = JS_MakePlainObject();
    if (made == nullptr) return;
    CJSRoot kept(made);
    json_object_object_foreach(object, name, member)
    {
        ScriptValue item;
        JS_JsonToValue(member, &item);
        made->AddValueProperty(name, &item, kJSAttributesAll);
    }
    JS_SetResultObject(out, made);
}

void JS_Json_Parse(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const ScriptValue undefined;
    ScriptValue text = ScriptValue::Unset();
    const int32_t status = JS_ToString(&text, argumentCount > 0 ? &arguments[0] : &undefined);
    if (status == kJSStatusPending) return;
    const char* chars = ScriptValue_GetText(&text);
    if (status != kJSStatusDone || chars == nullptr)
        return JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    ScriptValue value;
    if (CPlainReader(chars, std::strlen(chars)).Read(&value)) return result->Assign(value);
    json_object* tree = nullptr;
    if (!ParseText(chars, &tree)) return;
    JS_JsonToValue(tree, &value);
    json_object_put(tree);
    result->Assign(value);
}

void JS_Json_Stringify(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const ScriptValue undefined;
    bool tooLarge = false;
    char* text = JSON_EncodeValueText(argumentCount > 0 ? &arguments[0] : &undefined, &tooLarge);
    if (tooLarge) return JS_ThrowRangeError("JSON.stringify: the text would pass the longest a string may be");
    if (text == nullptr) return;
    // The writer's block becomes the string's text as it stands.
    auto* record = new (std::nothrow) RefCountedString{text, 1, int32_t(std::strlen(text))};
    if (record == nullptr) {
        MemoryManager_Free(text);
        return;
    }
    ScriptValue_Free(result);
    result->kind = KIND_STRING;
    result->flags = 0;
    result->str = record;
}
