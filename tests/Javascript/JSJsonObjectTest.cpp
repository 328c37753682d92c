// The JSON object: parse against Node.js over seeded texts, stringify read
// back by Python's json, the runtime's own rows and error texts, objects
// that hold themselves, and failed parses that leave nothing behind.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "JSNumberCalls.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Json.h"
#include "Javascript/JS_JsonObject.h"
#include "Javascript/JS_JsonText.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

using namespace jsvalue;

ScriptValue Parse(const std::string& text)
{
    return Call(JS_Json_Parse, {Text(text.c_str())});
}

std::string Stringify(std::vector<ScriptValue> args)
{
    return TextResult(Call(JS_Json_Stringify, std::move(args)));
}

std::string HexBytes(const char* text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char* p = text; *p != 0; ++p) {
        hex += kHex[uint8_t(*p) >> 4];
        hex += kHex[uint8_t(*p) & 15];
    }
    return hex;
}

// A canonical line of a parsed value: numbers in their shortest text,
// strings as the hex of their bytes, Arrays as [..], objects as {k:v,..}
// sorted by the keys' hex (the runtime enumerates its property map in its
// own order); both sides write it the same way.
std::string Dump(const ScriptValue& value)
{
    switch (value.Kind()) {
    case KIND_NUMBER: return Show(value);
    case KIND_STRING: return "s" + HexBytes(ScriptValue_GetText(&value));
    case KIND_UNDEFINED: return "undefined";
    case KIND_OBJECT: break;
    default: return "<kind " + std::to_string(value.Kind()) + ">";
    }
    std::string out;
    if (ZQObjectBase* store = JS_Array_ElementStore(value.obj)) {
        for (uint32_t i = 0; i < store->slotCount; ++i) out += (i ? "," : "") + Dump(*JS_PeekKey(store, int32_t(i)));
        return "[" + out + "]";
    }
    std::vector<SJsonMember> members;
    JS_ObjectToJson(&value, &members);
    std::vector<std::string> texts;
    for (const SJsonMember& m : members) texts.push_back(HexBytes(ScriptValue_GetText(&m.name)) + ":" + Dump(m.value));
    std::sort(texts.begin(), texts.end());
    for (const std::string& text : texts) out += (out.empty() ? "" : ",") + text;
    return "{" + out + "}";
}

const char* kNodeParse = R"(
const fs = require('fs');
const hex = s => Buffer.from(s, 'utf8').toString('hex');
const dump = v => {
  if (v === null) return 'undefined';
  if (v === true) return '1';
  if (v === false) return '0';
  if (typeof v === 'number') return String(v);
  if (typeof v === 'string') return 's' + hex(v);
  if (Array.isArray(v)) return '[' + v.map(dump).join(',') + ']';
  return '{' + Object.keys(v).map(k => hex(k) + ':' + dump(v[k])).sort().join(',') + '}';
};
const texts = fs.readFileSync(process.argv[2], 'utf8').split('\u0001');
console.log(texts.map(t => dump(JSON.parse(t))).join('\n'));
)";

// Seeded JSON texts: nested objects and arrays, texts with every escape,
// \u forms and pairs, raw UTF-8, doubles and integers, with spacing.
class CJsonTexts {
public:
    explicit CJsonTexts(uint64_t seed) : m_random(seed) {}

    std::string Value(int32_t depth)
    {
        switch (Pick(depth > 0 ? 6 : 4)) {
        case 0: return Number();
        case 1: return String();
        case 2: return std::vector<const char*>{"true", "false", "null"}[Pick(3)];
        case 3: return Number();
        case 4: return Container(depth, '[', ']');
        default: return Container(depth, '{', '}');
        }
    }

private:
    int32_t Pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(m_random); }

    std::string Space() { return std::vector<const char*>{"", " ", "\n  ", "\t"}[Pick(4)]; }

    std::string Number()
    {
        char text[40];
        const double x = std::uniform_real_distribution<double>(-1, 1)(m_random);
        switch (Pick(4)) {
        case 0: std::snprintf(text, sizeof text, "%lld", (long long)(x * 9007199254740991.0)); break;
        case 1: std::snprintf(text, sizeof text, "%.17g", x * std::pow(10.0, Pick(40) - 20)); break;
        case 2: std::snprintf(text, sizeof text, "%d", Pick(1000)); break;
        default: std::snprintf(text, sizeof text, "%.3e", x * 1e5); break;
        }
        return text;
    }

    std::string String()
    {
        static const char* kPieces[] = {"a", "Zq", " ", "\\n", "\\t", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\r",
                                        "\\u00e9", "\\u4E2D", "\\ud83d\\ude00", "\xC3\xA9", "\xE2\x82\xAC", "7"};
        std::string text = "\"";
        for (int32_t n = Pick(6); n > 0; --n) text += kPieces[Pick(int32_t(std::size(kPieces)))];
        return text + "\"";
    }

    // Member names are distinct and never all digits, whose order Node
    // would change.
    std::string Container(int32_t depth, char open, char close)
    {
        std::string text(1, open);
        const int32_t count = Pick(4);
        for (int32_t i = 0; i < count; ++i) {
            text += (i ? "," : "") + Space();
            if (open == '{') text += "\"k" + std::to_string(i) + String().substr(1) + Space() + ":" + Space();
            text += Value(depth - 1) + Space();
        }
        return text + close;
    }

    std::mt19937_64 m_random;
};

TEST_F(JSValueTest, JsonParseMatchesNode)
{
    CJsonTexts texts(2026);
    std::vector<std::string> cases = {"[1, 2, 3]", "[]", "{}", "3000000000", "-0.5e-3", "\"\\u0041\\u00e9\"",
                                      "{\"a\": {\"b\": [true, false, null]}}", " 1.7976931348623157e308 ", "5e-324"};
    for (int32_t i = 0; i < 400; ++i) cases.push_back(texts.Value(4));
    std::string input;
    for (const std::string& text : cases) input += (input.empty() ? "" : "\x01") + text;
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeParse, input, &failure);
    ASSERT_EQ(lines.size(), cases.size()) << failure;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ScriptValue parsed = Parse(cases[i]);
        EXPECT_EQ(Thrown(), "") << cases[i];
        EXPECT_EQ(Dump(parsed), lines[i]) << cases[i];
        // json-c's tree makes the same values as the plain reader.
        json_object* tree = json_tokener_parse(cases[i].c_str());
        ScriptValue converted;
        JS_JsonToValue(tree, &converted);
        json_object_put(tree);
        EXPECT_EQ(Dump(converted), lines[i]) << cases[i];
    }
}

// Python reads every stringify text back to the tree's structure, texts
// and numbers with six decimals.
const char* kPythonReadBack = R"(
import json, sys
def dump(v):
    if isinstance(v, bool) or v is None: return '<%r>' % v
    if isinstance(v, (int, float)): return '%.6f' % v
    if isinstance(v, str): return 's' + v.encode('utf-8').hex()
    if isinstance(v, list): return '[' + ','.join(dump(e) for e in v) + ']'
    return '{' + ','.join(k.encode('utf-8').hex() + ':' + dump(e) for k, e in v.items()) + '}'
texts = open(sys.argv[1], 'rb').read().decode('utf-8').split('\x01')
print('\n'.join(dump(json.loads(t)) for t in texts))
)";

// The tree as its text should read: numbers with six decimals, an Array
// (whose elements are not enumerable) as the object of its enumerable
// names.
std::string DumpAsWritten(const ScriptValue& value)
{
    if (value.Kind() == KIND_NUMBER) {
        char text[400];
        std::snprintf(text, sizeof text, "%.6f", value.real);
        return text;
    }
    if (value.Kind() == KIND_UNDEFINED) return "<None>";
    if (value.Kind() != KIND_OBJECT) return Dump(value);
    std::vector<SJsonMember> members;
    JS_ObjectToJson(&value, &members);
    std::string out;
    for (const SJsonMember& m : members)
        out += (out.empty() ? "" : ",") + HexBytes(ScriptValue_GetText(&m.name)) + ":" + DumpAsWritten(m.value);
    return "{" + out + "}";
}

TEST_F(JSValueTest, JsonStringifyTextsReadBackInPython)
{
    CJsonTexts texts(66);
    std::vector<ScriptValue> trees = {Text("\x01\x1f\"/\\ \xC3\xA9"), Num(1.5), Num(-1e300), ScriptValue()};
    for (int32_t i = 0; i < 300; ++i) trees.push_back(Parse(texts.Value(4)));
    // An object of Arrays made by script code, whose elements are
    // enumerable.
    std::vector<ScriptValue> elements = {Num(1), Text("x")};
    ScriptValue array;
    JS_Builtin_NewArray(&array, nullptr, nullptr, 2, elements.data());
    trees.push_back(array);
    std::string input;
    for (const ScriptValue& tree : trees) input += (input.empty() ? "" : "\x01") + Stringify({tree});
    std::string failure;
    const std::vector<std::string> lines = OracleLines(false, kPythonReadBack, input, &failure);
    ASSERT_EQ(lines.size(), trees.size()) << failure;
    for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(DumpAsWritten(trees[i]), lines[i]) << Stringify({trees[i]});
}

// A getter that counts its runs.
int32_t g_getterRuns = 0;
void CountingGetter(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ++g_getterRuns;
    *result = ScriptValue::FromReal(1);
}

TEST_F(JSValueTest, JsonRowsOfTheRuntime)
{
    const ScriptValue truth = Parse("true");
    EXPECT_EQ(truth.Kind(), KIND_NUMBER);
    EXPECT_EQ(truth.real, 1);
    EXPECT_EQ(Parse("null").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Parse("3000000000").real, 3000000000.0);
    EXPECT_EQ(Parse("9007199254740993").real, 9007199254740992.0);
    const ScriptValue list = Parse("[1, [2], {}]");
    ScriptValue length;
    JS_Array_GetLength(&length, reinterpret_cast<CInstance*>(list.obj), nullptr, 0, nullptr);
    EXPECT_EQ(length.real, 3);
    // Members are enumerable, configurable and writable.
    const ScriptValue object = Parse("{\"a\": 1}");
    EXPECT_EQ(JS_PeekKey(object.obj, Code_Variable_FindSlot(object.obj, "a"))->flags, 7u);

    EXPECT_EQ(Stringify({}), "null");
    EXPECT_EQ(Stringify({ScriptValue()}), "null");
    EXPECT_EQ(Stringify({object}), "{ \"a\": 1.000000 }");
    // Writing takes no lasting reference of a member's text.
    const ScriptValue texts = Parse("{\"s\": \"xy\"}");
    const ScriptValue* cell = JS_PeekKey(texts.obj, Code_Variable_FindSlot(texts.obj, "s"));
    EXPECT_EQ(Stringify({texts}), "{ \"s\": \"xy\" }");
    EXPECT_EQ(cell->str->refCount, 1);
    EXPECT_EQ(Stringify({Parse("[1, 2]")}), "{ }") << "parsed elements are not enumerable";
    std::vector<ScriptValue> elements = {Num(1), Num(2)};
    ScriptValue array;
    JS_Builtin_NewArray(&array, nullptr, nullptr, 2, elements.data());
    EXPECT_EQ(Stringify({array}), "{ \"0\": 1.000000, \"1\": 2.000000 }") << "an Array is written as an object";

    // A getter is stored, never run: its pair is written as an object.
    ZQObjectBase* holder = JS_MakePlainObject();
    ScriptValue pair = Obj(JS_NewFunctionAccessor(CountingGetter, nullptr));
    ASSERT_TRUE(DefineOrThrow(holder, "g", Desc(pair, 3)));
    g_getterRuns = 0;
    EXPECT_EQ(Stringify({Obj(holder)}), "{ \"g\": { } }");
    EXPECT_EQ(g_getterRuns, 0);

    // Inherited enumerable members follow the own ones; "[[" names never
    // appear.
    ZQObjectBase* child = JS_MakePlainObject();
    child->prototype = object.obj;
    child->AddRealProperty("b", 2, 7);
    child->AddRealProperty("[[hidden]]", 3, 7);
    EXPECT_EQ(Stringify({Obj(child)}), "{ \"b\": 2.000000, \"a\": 1.000000 }");
}

// Texts the plain reader leaves to json-c: what json-c accepts is read
// from its tree, and what it refuses is refused (its limit of 32 levels
// among them); an integer past 64 bits is json-c's largest.
TEST_F(JSValueTest, JsonTextsBeyondPlainJSONAreJsonCs)
{
    const std::string deep = std::string(33, '[') + std::string(33, ']');
    const struct {
        const char* text;
        const char* dump;
    } rows[] = {
        {"[1, /* note */ 2]", "[1,2]"},
        {"{'a': 1}", "{61:1}"},
        {"[\"a\\u0000b\"]", "[s61]"},
        {"\f [1]", ""},
        {"123456789012345678901", "18446744073709552000"},
        {deep.c_str(), ""},
    };
    for (const auto& row : rows) {
        const ScriptValue parsed = Parse(row.text);
        const std::string thrown = Thrown();
        if (*row.dump == '\0') {
            EXPECT_NE(thrown, "") << row.text;
            continue;
        }
        EXPECT_EQ(thrown, "") << row.text;
        EXPECT_EQ(Dump(parsed), row.dump) << row.text;
    }
}

TEST_F(JSValueTest, JsonParseErrors)
{
    const struct {
        const char* text;
        const char* error;
    } rows[] = {
        {"1x", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 1 of input"},
        {"[1] [2]", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 4 of input"},
        {"1 x", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 2 of input"},
        {"", "SyntaxError: JSON.parse - error parsing input data"},
        {"[1,", "SyntaxError: JSON.parse - error parsing input data"},
        {"{\"a\":", "SyntaxError: JSON.parse - error parsing input data"},
    };
    for (const auto& row : rows) {
        const ScriptValue kept = Call(JS_Json_Parse, {Text(row.text)}, nullptr, Num(9));
        EXPECT_EQ(Thrown(), row.error) << row.text;
        EXPECT_EQ(kept.real, 9) << "nothing is set";
    }
    // No argument is undefined, whose text is no JSON.
    Call(JS_Json_Parse, {});
    EXPECT_NE(Thrown(), "");
}

TEST_F(JSValueTest, JsonObjectsHoldingThemselvesAreWrittenNull)
{
    ZQObjectBase* a = JS_MakePlainObject();
    a->AddObjectProperty("self", a, 7);
    a->AddRealProperty("n", 1, 7);
    EXPECT_EQ(Stringify({Obj(a)}), "{ \"self\": null, \"n\": 1.000000 }");
    ZQObjectBase* b = JS_MakePlainObject();
    ZQObjectBase* c = JS_MakePlainObject();
    b->AddObjectProperty("c", c, 7);
    c->AddObjectProperty("b", b, 7);
    EXPECT_EQ(Stringify({Obj(b)}), "{ \"c\": { \"b\": null } }");
    // The same object twice side by side is no cycle.
    ZQObjectBase* twice = JS_MakePlainObject();
    twice->AddObjectProperty("x", c, 7);
    twice->AddObjectProperty("y", c, 7);
    EXPECT_EQ(Stringify({Obj(twice)}), "{ \"x\": { \"b\": { \"c\": null } }, \"y\": { \"b\": { \"c\": null } } }");
    // A chain far deeper than any stack of calls would bear.
    ZQObjectBase* top = JS_MakePlainObject();
    ZQObjectBase* at = top;
    for (int32_t i = 0; i < 100000; ++i) {
        ZQObjectBase* next = JS_MakePlainObject();
        at->AddObjectProperty("d", next, 7);
        at = next;
    }
    EXPECT_EQ(Stringify({Obj(top)}).size(), 100000u * 9 + 3);
}

// json_encode of a map holding a script object writes the object's
// members, as stringify does.
TEST_F(JSValueTest, JsonEncodeOfAMapWritesScriptObjects)
{
    const int32_t index = DS_MapCreate();
    ZQObjectBase* object = JS_MakePlainObject();
    object->AddStringProperty("t", "x", 7);
    const ScriptValue key = Text("o");
    const ScriptValue value = Obj(object);
    DS_FindMap(index)->Add(&key, &value);
    char* text = JSON_EncodeMapIndex(index);
    EXPECT_STREQ(text, "{ \"o\": { \"t\": \"x\" } }");
    MemoryManager_Free(text);
    DS_Reset();
}

// Failed parses free their tokener and tree (the leak checker sees any
// block left) and make no objects beyond the error each one throws.
TEST_F(JSValueTest, JsonFailedParsesLeaveNothing)
{
    int32_t objects = GlobalObjectTable.count;
    int32_t cells = ObjectHeap_PropertyCellsInUse();
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    Thrown();
    const int32_t errorObjects = GlobalObjectTable.count - objects;
    const int32_t errorCells = ObjectHeap_PropertyCellsInUse() - cells;
    objects = GlobalObjectTable.count + 10000 * errorObjects;
    cells = ObjectHeap_PropertyCellsInUse() + 10000 * errorCells;
    for (int32_t i = 0; i < 10000; ++i) {
        const char* text = i % 3 == 0 ? "[1, 2, {\"a\": [3]}] x" : i % 3 == 1 ? "{\"a\": [1, 2" : "[\"abc\", 1e5,]]";
        Call(JS_Json_Parse, {Text(text)});
        ASSERT_NE(Thrown(), "") << text;
    }
    EXPECT_EQ(GlobalObjectTable.count, objects);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cells);
}

}  // namespace
