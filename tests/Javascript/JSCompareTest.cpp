// ==, === and < of the object runtime over a cross table of value kinds
// against Node.js, objects converting through native valueOf and toString;
// the rows where the runtime keeps its own answers; the TypeError texts.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "JSTestSupport.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Function.h"

namespace {

using namespace jstest;

void AnswerOne(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = Num(1);
}
void AnswerA(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_SetString(result, "A");
}
void AnswerAbc(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_SetString(result, "abc");
}
// Answering with the object itself gives no primitive, so a conversion has to go on to the other
// method, or fail if that one does the same.
void AnswerSelf(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    *result = Obj(reinterpret_cast<ZQObjectBase*>(self));
}

// Makes an object whose conversion is ruled by the two natives given. Which of them answers with a
// primitive decides the result: AnswerSelf with AnswerAbc falls through to "abc", and AnswerSelf
// twice cannot be converted.
ScriptValue Convertible(TBuiltinFunction valueOf, TBuiltinFunction toString)
{
    ZQObjectBase* object = JS_MakePlainObject();
    object->AddObjectProperty("valueOf", JS_NewBuiltinFunction(valueOf, 0, false), kJSAttributesHidden);
    object->AddObjectProperty("toString", JS_NewBuiltinFunction(toString, 0, false), kJSAttributesHidden);
    return Obj(object);
}

// Sets the kind alone, which is enough for undefined and null as they carry no payload.
ScriptValue Kind(uint32_t kind)
{
    ScriptValue value;
    value.kind = kind;
    return value;
}

// The same values as js_compare_cases.js, made afresh for each case.
const std::vector<std::function<ScriptValue()>>& Values()
{
    // Positions in this list are part of the test: case names and RuntimeRow refer to values by
    // index, so a value added in the middle shifts both, and the Node cases must change with it.
    static const std::vector<std::function<ScriptValue()>> values = {
        [] { return Num(0); },
        [] { return Num(-0.0); },
        [] { return Num(std::nan("")); },
        [] { return Num(1); },
        [] { return Text("1"); },
        [] { return Text("abc"); },
        [] { return Text(""); },
        [] { return Kind(KIND_UNDEFINED); },
        [] { return Kind(KIND_NULL); },
        [] { return ScriptValue::FromBool(true); },
        [] { return ScriptValue::FromBool(false); },
        [] { return ScriptValue::FromInt32(1); },
        [] { return ScriptValue::FromInt64(5); },
        [] { return Convertible(AnswerOne, AnswerA); },
        [] { return Convertible(AnswerSelf, AnswerAbc); },
        [] { return Convertible(AnswerSelf, AnswerSelf); },
        [] { return Text("\xef\xbf\xbf"); },
        [] { return Text("\xf0\x9f\x98\x80"); },
        [] { return Num(5); },
    };
    return values;
}

std::string Compare(const std::string& op, const ScriptValue& x, const ScriptValue& y)
{
    ScriptValue out = ScriptValue::FromReal(0);
    int32_t status = 0;
    // Strict equality converts nothing and cannot fail, so it has no status to check.
    if (op == "===") return JS_StrictEquals(&x, &y) ? "true" : "false";
    if (op == "==") status = JS_Equals(&out, &x, &y);
    else status = JS_LessThan(&out, &x, &y, true);
    // A nonzero status means an operand could not be converted; `out` then holds no answer and is
    // not read.
    if (status != 0) return "status " + std::to_string(status);
    if (out.Kind() == KIND_UNDEFINED) return "undefined";
    return out.real != 0 ? "true" : "false";
}

// The runtime's own rows: texts past U+FFFF compare by code point, not by
// UTF-16 unit as Node does; a bool is strictly equal to the number of the
// same value (true === 1).
std::string RuntimeRow(size_t i, size_t j, const std::string& op, const std::string& node)
{
    const std::string name = std::to_string(i) + " " + op + " " + std::to_string(j);
    // Value 17 takes two UTF-16 units, and the first, a surrogate, sorts below the single unit of
    // value 16. Node therefore orders this pair the other way round.
    if (op == "<" && i == 16 && j == 17) return name + ": true";
    if (op == "<" && i == 17 && j == 16) return name + ": false";
    // Keys are positions in Values(), mapped to their numeric value. NaN, at position 2, is left
    // out because it equals nothing.
    const std::map<size_t, double> numbers = {{0, 0}, {1, 0}, {3, 1}, {11, 1}, {12, 5}, {18, 5}};
    const std::map<size_t, double> bools = {{9, 1}, {10, 0}};
    const auto numeric = [&](size_t a, size_t b) {
        // For 9 and 11, true against the integer 1, both sides are 1 and the row becomes true. For
        // 9 and 12 it is 1 against 5, and Node's answer stands.
        return bools.count(a) != 0 && numbers.count(b) != 0 && bools.at(a) == numbers.at(b);
    };
    if (op == "===" && (numeric(i, j) || numeric(j, i))) return name + ": true";
    return node;
}

TEST_F(JSRuntimeTest, ComparisonsMatchNodeOverTheCrossTable)
{
    std::string failure;
    const std::vector<std::string> expected = RunNodeCases("js_compare_cases.js", &failure);
    ASSERT_FALSE(expected.empty()) << failure;
    std::vector<SJSCase> cases;
    std::vector<std::string> names;
    // With 19 values and three operators this makes 19 * 19 * 3 = 1083 cases.
    const size_t n = Values().size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            for (const char* op : {"==", "===", "<"}) {
                names.push_back(std::to_string(i) + " " + op + " " + std::to_string(j));
                // The name pointer stored here is provisional, since a later push_back can move
                // the strings; the loop below sets it again.
                cases.push_back({names.back().c_str(), [i, j, op] {
                                     return Compare(op, Values()[i](), Values()[j]());
                                 }});
            }
        }
    }
    // The names live in `names`, which no longer moves.
    for (size_t k = 0; k < cases.size(); ++k) cases[k].name = names[k].c_str();
    const std::vector<std::string> lines = RunCases(cases);
    // Stops before the indexed comparison, which would read past the end if either list were
    // shorter.
    ASSERT_EQ(lines.size(), expected.size());
    size_t k = 0;
    // The loops must nest exactly as in the building of the cases, or `k` would pair a line with
    // the wrong values.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            for (const char* op : {"==", "===", "<"}) {
                EXPECT_EQ(lines[k], RuntimeRow(i, j, op, expected[k]));
                ++k;
            }
        }
    }
}

TEST_F(JSRuntimeTest, ComparisonTypeErrorTexts)
{
    const struct {
        int which;  // 0 == with the object left, 1 == right, 2 <
        const char* text;
    } rows[] = {
        {0, "Failed to convert left-hand-side of == to a primitive."},
        {1, "Failed to convert right-hand-side of == to a primitive."},
        {2, "Comparison failed to convert left argument to primitive value."},
    };
    for (const auto& row : rows) {
        // Both methods answer the object itself, so conversion to a primitive must fail in every
        // row.
        const ScriptValue object = Convertible(AnswerSelf, AnswerSelf);
        const ScriptValue one = Num(1);
        ScriptValue out = ScriptValue::FromReal(0);
        const int32_t status = row.which == 0   ? JS_Equals(&out, &object, &one)
                               : row.which == 1 ? JS_Equals(&out, &one, &object)
                                                : JS_LessThan(&out, &one, &object, true);
        EXPECT_EQ(status, 1);
        const std::string report = Error_GetLastError();
        EXPECT_NE(report.find(std::string("TypeError: ") + row.text), std::string::npos) << report;
        // The error text and the quitting flag are global, so both are reset to keep one row's
        // failure from reaching the next row or test.
        Error_ClearLastError();
        Error_Quitting = false;
    }
}

}  // namespace
