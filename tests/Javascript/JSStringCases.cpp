/*
 * Runs each text case twice, once through the native functions and once through a Node.js script,
 * and reduces both runs to one line per case so that they can be compared. Builders such as S and
 * A make SArg trees; MakeValue turns a tree into script values for the native run, while Json
 * writes the same tree as input for Node. CallShown makes the native call and ShowValue prints its
 * result. The callbacks share the vector Log, which RunTextCases empties before a case and adds to
 * the line after the call, so cases must run one at a time.
 */
#include "JSStringCases.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "Javascript/JS_Array.h"
#include "Javascript/JS_ArrayMethods.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Members.h"
#include "Javascript/JS_RegExp.h"
#include "Javascript/JS_String.h"
#include "Javascript/JS_UTF16String.h"

namespace jstest {

namespace {

std::vector<std::string> Log;

std::string TextOf(const ScriptValue& value)
{
    ScriptValue text = ScriptValue::Unset();
    JS_ToString(&text, &value);
    const char* chars = ScriptValue_GetText(&text);
    // The characters are copied while `text` is still in scope, so no caller holds a pointer into
    // it. A null pointer becomes an empty string, because std::string cannot be built from null.
    return chars != nullptr ? chars : "";
}

double NumberOf(const ScriptValue& value)
{
    ScriptValue number = ScriptValue::FromReal(0);
    JS_ToNumber(&number, &value);
    return number.real;
}

// Printable ASCII as it is, every other unit as \uXXXX (lower-case hex).
std::string EscapeUnits(const std::string& utf8)
{
    const C_UTF16String units(utf8.c_str());
    std::string out;
    for (int32_t i = 0; i < units.count; ++i) {
        const uint16_t u = units.units[i];
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
            out.push_back(char(u));
            continue;
        }
        // A 16-bit unit needs at most four hex digits, so the longest output is six characters and
        // the terminator, seven bytes.
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\u%04x", u);
        out += escaped;
    }
    return out;
}

// fmod keeps the sign of its first operand, so -3 gives -1 and counts as odd; NaN compares unequal
// to 0 and gives false.
void Even(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    *result = ScriptValue::FromBool(std::fmod(NumberOf(*JS_Argument(n, args, 0)), 2) == 0);
}
void Double(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    *result = ScriptValue::FromReal(NumberOf(*JS_Argument(n, args, 0)) * 2);
}
void Add(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    const ScriptValue& a = *JS_Argument(n, args, 0);
    const ScriptValue& b = *JS_Argument(n, args, 1);
    // One string operand is enough to join texts: "1" and 2 give "12", while 1 and 2 give 3.
    if (a.Kind() == KIND_STRING || b.Kind() == KIND_STRING)
        return ScriptValue_SetString(result, (TextOf(a) + TextOf(b)).c_str());
    *result = ScriptValue::FromReal(NumberOf(a) + NumberOf(b));
}
// A sort comparator: a negative result puts the first argument before the second, so 2 and 10 give
// -8 and sort by number, not by text.
void Asc(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    *result = ScriptValue::FromReal(NumberOf(*JS_Argument(n, args, 0)) - NumberOf(*JS_Argument(n, args, 1)));
}
void Desc(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    *result = ScriptValue::FromReal(NumberOf(*JS_Argument(n, args, 1)) - NumberOf(*JS_Argument(n, args, 0)));
}
void LogCall(ScriptValue*, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    // Array methods pass the element first and its index second; the entry turns them round, so
    // "a" at index 0 is logged as 0="a". The result is left as the caller set it.
    Log.push_back(ShowValue(*JS_Argument(n, args, 1)) + "=" + ShowValue(*JS_Argument(n, args, 0)));
}
void Tag(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    std::string text = "<";
    // A replace callback gets the match, its groups, the offset and the whole text, so the loop
    // stops before the last two. Match "ab" with group "b" at offset 3 gives <ab,b@3>; a group
    // that took no part is undefined and shows as nothing.
    for (int32_t i = 0; i + 2 < n; ++i)
        text += (i > 0 ? "," : "") + (args[i].Kind() == KIND_UNDEFINED ? "" : TextOf(args[i]));
    ScriptValue_SetString(result, (text + "@" + TextOf(*JS_Argument(n, args, n - 2)) + ">").c_str());
}
void Upper(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    std::string text = TextOf(*JS_Argument(n, args, 0));
    // toupper is defined only for unsigned char values and EOF, so a byte above 0x7F must be cast
    // before the call.
    for (char& c : text) c = char(toupper(static_cast<unsigned char>(c)));
    ScriptValue_SetString(result, text.c_str());
}

TBuiltinFunction Callback(const std::string& name)
{
    static const std::map<std::string, TBuiltinFunction> table = {
        {"even", Even}, {"double", Double}, {"add", Add},   {"asc", Asc},
        {"desc", Desc}, {"log", LogCall},   {"tag", Tag},   {"upper", Upper},
    };
    // An unknown name throws std::out_of_range here, so a misspelt callback cannot run as some
    // other function.
    return table.at(name);
}

void Json(std::ostream& out, const SArg& arg)
{
    switch (arg.kind) {
    case SArg::NUMBER: {
        char number[32];
        // Seventeen significant digits bring a double back exactly when it is read again. Infinity
        // and NaN have no JSON form, so a case meant for Node must hold finite numbers.
        snprintf(number, sizeof number, "%.17g", arg.number);
        out << "{\"n\":" << number << "}";
        break;
    }
    case SArg::TEXT: out << "{\"s\":\"" << EscapeUnits(arg.text) << "\"}"; break;
    case SArg::UNDEFINED: out << "{\"u\":1}"; break;
    case SArg::REGEXP:
        // Only the pattern is escaped. Flags, like callback and method names, are written as they
        // are and must contain no quote or backslash.
        out << "{\"re\":\"" << EscapeUnits(arg.text) << "\",\"f\":\"" << arg.flags << "\"}";
        break;
    case SArg::FUNCTION: out << "{\"fn\":\"" << arg.text << "\"}"; break;
    case SArg::ARRAY:
        out << "{\"a\":[";
        for (size_t i = 0; i < arg.elements.size(); ++i) {
            if (i > 0) out << ",";
            Json(out, arg.elements[i]);
        }
        out << "]}";
        break;
    }
}

// The pseudo-method "get": receiver[argument 0] by [[Get]] (undefined
// for nothing found, as script code reads it).
void GetProperty(ScriptValue* result, CInstance* self, CInstance*, int32_t n, ScriptValue* args)
{
    // CallShown cast the receiver's object to CInstance to fit the native signature; this cast
    // takes it back.
    JS_Object_Get(reinterpret_cast<ZQObjectBase*>(self), result, TextOf(*JS_Argument(n, args, 0)).c_str());
    if (result->Kind() == KIND_UNSET) *result = ScriptValue();
}

ScriptValue Receiver(const STextCase& c)
{
    if (c.method == "fromCharCode") return ScriptValue();
    ScriptValue value = MakeValue(c.receiver);
    if (c.receiver.kind != SArg::TEXT) return value;
    ScriptValue object;
    // A text receiver is wrapped in a String object because CallShown passes only objects on as
    // `self`; a plain string would reach the native as null.
    JS_NewStringObject(&object, nullptr, nullptr, 1, &value);
    return object;
}

}  // namespace

SArg N(double number)
{
    SArg a;
    a.kind = SArg::NUMBER;
    a.number = number;
    return a;
}
SArg S(const std::string& text)
{
    SArg a;
    a.kind = SArg::TEXT;
    a.text = text;
    return a;
}
SArg U()
{
    return SArg();
}
SArg Re(const std::string& pattern, const std::string& flags)
{
    SArg a = S(pattern);
    a.kind = SArg::REGEXP;
    a.flags = flags;
    return a;
}
SArg Fn(const std::string& name)
{
    SArg a = S(name);
    a.kind = SArg::FUNCTION;
    return a;
}
SArg A(std::vector<SArg> elements)
{
    SArg a;
    a.kind = SArg::ARRAY;
    a.elements = std::move(elements);
    return a;
}

std::string ShowValue(const ScriptValue& value)
{
    switch (value.Kind()) {
    case KIND_UNSET: return "unset";
    case KIND_STRING: return "\"" + EscapeUnits(TextOf(value)) + "\"";
    case KIND_OBJECT: break;
    default: return TextOf(value);
    }
    ZQObjectBase* store = value.obj != nullptr ? JS_Array_ElementStore(value.obj) : nullptr;
    if (store == nullptr) return "object";
    std::string out = "[";
    // A hole and a stored undefined print differently, since Array methods may skip the one and
    // visit the other. Nested Arrays are shown by recursion.
    for (uint32_t i = 0; i < store->slotCount; ++i)
        out += (i > 0 ? "," : "") +
               (store->slots[i].Kind() == KIND_UNSET ? std::string("hole") : ShowValue(store->slots[i]));
    out += "]";
    SJSView index;
    // The Array that a regular-expression match returns has an "index" property, shown after the
    // elements: a match of "ab" at 3 prints as ["ab"]@3.
    JS_GetOwnProperty(value.obj, &index.value, "index");
    if (index.value.Kind() != KIND_UNSET) out += "@" + TextOf(index.value);
    return out;
}

ScriptValue MakeValue(const SArg& arg)
{
    ScriptValue value;
    switch (arg.kind) {
    case SArg::NUMBER: value = ScriptValue::FromReal(arg.number); break;
    case SArg::TEXT: ScriptValue_CreateString(&value, arg.text.c_str()); break;
    // Nothing to do, as a new ScriptValue is already undefined.
    case SArg::UNDEFINED: break;
    case SArg::REGEXP: {
        ScriptValue parts[2];
        ScriptValue_CreateString(&parts[0], arg.text.c_str());
        ScriptValue_CreateString(&parts[1], arg.flags.c_str());
        JS_RegExp_Construct(&value, nullptr, nullptr, 2, parts);
        break;
    }
    case SArg::FUNCTION: value = Obj(JS_MakeFunctionObject(Callback(arg.text), 2)); break;
    case SArg::ARRAY: {
        CJSNewArray array(0);
        // Elements are built depth first, so an inner Array is complete before it is appended;
        // Give then hands the finished Array to `value`.
        for (const SArg& e : arg.elements) {
            const ScriptValue element = MakeValue(e);
            array.Append(&element, kJSAttributesAll);
        }
        array.Give(&value);
        break;
    }
    }
    return value;
}

std::string CallShown(TBuiltinFunction fn, ScriptValue receiver, std::vector<ScriptValue> args, ScriptValue* resultOut)
{
    JS_ResetExceptions();
    // A throw is recognised by this counter moving during the call, not by the result, which could
    // look like an ordinary value.
    const uint32_t throws = JS_ThrowCount;
    ScriptValue result;
    auto* self = reinterpret_cast<CInstance*>(receiver.Kind() == KIND_OBJECT ? receiver.obj : nullptr);
    fn(&result, self, self, int32_t(args.size()), args.data());
    // The result is handed out before the throw test, so the caller's value is overwritten even
    // when the call threw.
    if (resultOut != nullptr) *resultOut = result;
    if (JS_ThrowCount == throws) return ShowValue(result);
    const bool error = JS_PendingException.Kind() == KIND_OBJECT;
    // The name has to be read before the reset below clears the pending exception. A thrown value
    // that is no object shows as "threw ?".
    const std::string name = error ? GetShown(JS_PendingException.obj, "name") : "?";
    JS_ResetExceptions();
    Error_ClearLastError();
    // The error state is put back as well, so that one throwing case does not affect the cases
    // after it.
    Error_Quitting = false;
    return "threw " + name;
}

TBuiltinFunction TextMethod(const STextCase& c)
{
    if (c.method == "fromCharCode") return JS_String_FromCharCode;
    if (c.method == "get") return GetProperty;
    const char* owner = c.receiver.kind == SArg::ARRAY ? "Array.prototype" : "String.prototype";
    return JS_TextMemberFunction(owner, c.method.c_str());
}

std::vector<std::string> RunTextCases(const std::vector<STextCase>& cases)
{
    std::vector<std::string> lines;
    for (const STextCase& c : cases) {
        Log.clear();
        const ScriptValue receiver = Receiver(c);
        std::vector<ScriptValue> args;
        for (const SArg& a : c.args) args.push_back(MakeValue(a));
        std::string line = CallShown(TextMethod(c), receiver, args);
        // An Array is shown as the call left it, so changes made in place, as by sort, appear in
        // the line. Other receivers are built anew from the case, which shows a text as a text and
        // not as the String object that wrapped it.
        const ScriptValue shownReceiver = c.receiver.kind == SArg::ARRAY ? receiver : MakeValue(c.receiver);
        // charAt(1) on "abc" gives the line "b" | "abc" | and any log entries follow the last bar.
        line += " | " + ShowValue(shownReceiver) + " |";
        for (const std::string& entry : Log) line += " " + entry;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> RunTextCasesInNode(const std::vector<STextCase>& cases, std::string* failure)
{
    std::ostringstream input;
    input << "[";
    for (size_t i = 0; i < cases.size(); ++i) {
        // charAt(1) on "abc" becomes {"r":{"s":"abc"},"m":"charAt","a":[{"n":1}]}.
        input << (i > 0 ? "," : "") << "{\"r\":";
        Json(input, cases[i].receiver);
        input << ",\"m\":\"" << cases[i].method << "\",\"a\":[";
        for (size_t k = 0; k < cases[i].args.size(); ++k) {
            if (k > 0) input << ",";
            Json(input, cases[i].args[k]);
        }
        input << "]}";
    }
    input << "]";
    std::ifstream file(std::string(TEST_SOURCE_DIR) + "/Javascript/js_text_cases.js");
    std::stringstream script;
    script << file.rdbuf();
    std::string out;
    std::vector<std::string> lines;
    // A file that could not be opened leaves the script empty, so one test covers a missing and an
    // empty file. When Node fails, its output serves as the failure text.
    if (script.str().empty() || !Oracle_RunNode(script.str(), input.str(), &out)) {
        *failure = script.str().empty() ? "cannot read js_text_cases.js" : out;
        return lines;
    }
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

void JSTextTest::SetUp()
{
    JSRuntimeTest::SetUp();
    JS_StringPrototype = JS_MakePlainObject();
    JS_StringPrototype->className = "[[String]]";
    // One native serves both names, as both return the wrapped text of a String object.
    for (const char* name : {"toString", "valueOf"})
        JS_StringPrototype->AddObjectProperty(name, JS_MakeFunctionObject(JS_String_ToString, 0), kJSAttributesHidden);
}

void ExpectSameAsNode(const std::vector<STextCase>& cases)
{
    std::string failure;
    const std::vector<std::string> expected = RunTextCasesInNode(cases, &failure);
    // Leaves this function on a mismatch, which keeps expected[i] below in range. If Node did not
    // run, `expected` is empty and the message carries the reason.
    ASSERT_EQ(expected.size(), cases.size()) << failure;
    const std::vector<std::string> lines = RunTextCases(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::ostringstream what;
        Json(what, cases[i].receiver);
        EXPECT_EQ(lines[i], expected[i]) << "case " << i << ": " << what.str() << "." << cases[i].method;
    }
}

}  // namespace jstest
