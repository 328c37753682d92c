#include "Animation/Runtime/Json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Json";

const char* s_error = nullptr;

const char* ParseValue(Json* item, const char* p, int32_t depth);

// Every parse failure passes through here: the position is kept for
// Json_GetError and the none result makes every enclosing parse fail.
const char* Fail(const char* p)
{
    s_error = p;
    return nullptr;
}

Json* NewNode() { return SKELETAL_NEW(Json); }

// Bytes 1 to 32; the terminator is never skipped.
const char* Skip(const char* p)
{
    while (uint8_t(*p - 1) < 32) ++p;
    return p;
}

const char* EndOfText(const char* p)
{
    while (*p != 0) ++p;
    return p;
}

// ------------------------------------------------------------- strings ---

// The four bytes after "\u" read as sscanf's "%4x" reads them (0 when it
// reads nothing); false when the text ends within them.
bool ReadEscapeCode(const char* p, uint32_t* code)
{
    char digits[5] = {};
    for (int32_t i = 0; i < 4; ++i) {
        if (p[i] == 0) return false;
        digits[i] = p[i];
    }
    unsigned int value = 0;
    *code = sscanf(digits, "%4x", &value) == 1 ? value : 0;
    return true;
}

// The code point as UTF-8 at out (counted only when out is none).
size_t PutCodePoint(uint32_t code, char* out)
{
    static const uint8_t kLeadMarks[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    const size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (out == nullptr) return length;
    for (size_t i = length - 1; i > 0; --i) {
        out[i] = char(0x80 | (code & 0x3F));
        code >>= 6;
    }
    out[0] = char(kLeadMarks[length] | (code & 0xFF));
    return length;
}

// A "\u" escape from its 'u': appends its bytes at out + *length. Lone low
// surrogates, code 0 and a high surrogate without its low half write
// nothing. None when the text ends within the escape.
const char* DecodeUnicode(const char* p, char* out, size_t* length)
{
    uint32_t code = 0;
    if (!ReadEscapeCode(p + 1, &code)) return nullptr;
    p += 5;
    if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) return p;
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (p[0] != '\\' || p[1] != 'u') return p;
        uint32_t low = 0;
        if (!ReadEscapeCode(p + 2, &low)) return nullptr;
        p += 6;
        if (low < 0xDC00 || low > 0xDFFF) return p;
        code = 0x10000 + (((code & 0x3FF) << 10) | (low & 0x3FF));
    }
    *length += PutCodePoint(code, out != nullptr ? out + *length : nullptr);
    return p;
}

// The escape whose backslash was just passed; none when the text ends
// within it.
const char* DecodeEscape(const char* p, char* out, size_t* length)
{
    static const char kControls[][2] = {{'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
    if (*p == 0) return nullptr;
    if (*p == 'u') return DecodeUnicode(p, out, length);
    char byte = *p;
    for (const auto& control : kControls)
        if (control[0] == byte) byte = control[1];
    if (out != nullptr) out[*length] = byte;
    ++*length;
    return p + 1;
}

// The body of a string from the byte after its opening quote, decoded into
// out (only measured when out is none); answers the byte after the closing
// quote, or the terminator when the text ends first. Every input byte gives
// at most one output byte, so the measure bounds the copy.
const char* ScanString(const char* p, char* out, size_t* length)
{
    *length = 0;
    while (*p != '"' && *p != 0) {
        if (*p != '\\') {
            if (out != nullptr) out[*length] = *p;
            ++*length;
            ++p;
            continue;
        }
        const char* next = DecodeEscape(p + 1, out, length);
        if (next == nullptr) return EndOfText(p);
        p = next;
    }
    return *p == '"' ? p + 1 : p;
}

const char* ParseString(Json* item, const char* p)
{
    if (*p != '"') return Fail(p);
    size_t length = 0;
    ScanString(p + 1, nullptr, &length);
    char* text = static_cast<char*>(Skeletal_Malloc(length + 1, kSkeletalModule, __LINE__));
    if (text == nullptr) return Fail(p);
    const char* after = ScanString(p + 1, text, &length);
    text[length] = 0;
    item->valueString = text;
    item->type = JSON_STRING;
    return after;
}

// ------------------------------------------------------- other values ---

// Truncation toward zero, held to the int32 range (NaN gives 0).
int32_t TruncateToInt(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

const char* ParseNumber(Json* item, const char* p)
{
    char* end = nullptr;
    const float value = strtof(p, &end);
    if (end == p) return Fail(p);
    item->valueFloat = value;
    item->valueInt = TruncateToInt(value);
    item->type = JSON_NUMBER;
    return end;
}

// Elements (or members, with keys) from the byte after the opening bracket
// up to the closing one.
const char* ParseChildren(Json* item, const char* p, int32_t depth, bool members, char close)
{
    if (depth > kJsonMaxNesting) return Fail(p);
    p = Skip(p + 1);
    if (*p == close) return p + 1;
    Json** link = &item->child;
    for (;;) {
        Json* child = NewNode();
        if (child == nullptr) return Fail(p);
        *link = child;
        link = &child->next;
        if (members) {
            p = ParseString(child, Skip(p));
            if (p == nullptr) return nullptr;
            child->name = child->valueString;
            child->valueString = nullptr;
            p = Skip(p);
            if (*p != ':') return Fail(p);
            ++p;
        }
        p = ParseValue(child, Skip(p), depth);
        if (p == nullptr) return nullptr;
        ++item->size;
        p = Skip(p);
        if (*p != ',') break;
        ++p;
    }
    return *p == close ? p + 1 : Fail(p);
}

const char* ParseLiteral(Json* item, const char* p, const char* word, JsonType type)
{
    const size_t length = strlen(word);
    if (strncmp(p, word, length) != 0) return Fail(p);
    item->type = type;
    item->valueInt = type == JSON_TRUE ? 1 : 0;
    return p + length;
}

const char* ParseValue(Json* item, const char* p, int32_t depth)
{
    switch (*p) {
    case 'n': return ParseLiteral(item, p, "null", JSON_NULL);
    case 'f': return ParseLiteral(item, p, "false", JSON_FALSE);
    case 't': return ParseLiteral(item, p, "true", JSON_TRUE);
    case '"': return ParseString(item, p);
    case '[': item->type = JSON_ARRAY; return ParseChildren(item, p, depth + 1, false, ']');
    case '{': item->type = JSON_OBJECT; return ParseChildren(item, p, depth + 1, true, '}');
    default: break;
    }
    if (*p == '-' || (*p >= '0' && *p <= '9')) return ParseNumber(item, p);
    return Fail(p);
}

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool SameIgnoringCase(const char* a, const char* b)
{
    for (; FoldCase(*a) == FoldCase(*b); ++a, ++b)
        if (*a == 0) return true;
    return false;
}

}  // namespace

Json* Json_Create(const char* text)
{
    s_error = nullptr;
    if (text == nullptr) return nullptr;
    Json* root = NewNode();
    if (root == nullptr) {
        s_error = text;
        return nullptr;
    }
    if (ParseValue(root, Skip(text), 0) == nullptr) {
        Json_Dispose(root);
        return nullptr;
    }
    return root;
}

const char* Json_GetError() { return s_error; }

void Json_Dispose(Json* node)
{
    while (node != nullptr) {
        Json* next = node->next;
        Json_Dispose(node->child);
        Skeletal_Free(node->valueString);
        Skeletal_Free(node->name);
        Skeletal_Free(node);
        node = next;
    }
}

Json* Json_GetItem(Json* object, const char* name)
{
    if (object == nullptr) return nullptr;
    for (Json* child = object->child; child != nullptr; child = child->next) {
        if (name == nullptr ? child->name == nullptr : child->name != nullptr && SameIgnoringCase(child->name, name))
            return child;
    }
    return nullptr;
}

const char* Json_GetString(Json* object, const char* name, const char* defaultValue)
{
    const Json* item = Json_GetItem(object, name);
    return item != nullptr ? item->valueString : defaultValue;
}

float Json_GetFloat(Json* object, const char* name, float defaultValue)
{
    const Json* item = Json_GetItem(object, name);
    return item != nullptr ? item->valueFloat : defaultValue;
}

int32_t Json_GetInt(Json* object, const char* name, int32_t defaultValue)
{
    const Json* item = Json_GetItem(object, name);
    return item != nullptr ? item->valueInt : defaultValue;
}
