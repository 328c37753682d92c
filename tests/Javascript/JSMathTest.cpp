// Math and Boolean: the functions against Node.js over seeded doubles
// (the C library's answers within one unit in the last place), the power
// ladder's special cases, the runtime's own rows for round and random,
// and Boolean's truth table and refusals.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "JSNumberCalls.h"
#include "Javascript/JS_Boolean.h"
#include "Javascript/JS_Init.h"
#include "Javascript/JS_Math.h"
#include "Support/Random.h"
#include "Variable/Variable.h"

namespace {

using namespace jsvalue;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Only const, because std::nan is not a constant expression before C++23.
const double kNaN = std::nan("");

// Looks the native up by name and calls it without a this object. The name must be one the runtime
// knows: an unknown one yields a null function, which the call would go through.
double MathCall(const char* name, std::vector<ScriptValue> args)
{
    const ScriptValue result = Call(JS_MathFunction(name), std::move(args));
    EXPECT_EQ(result.Kind(), KIND_NUMBER) << name;
    return result.real;
}

// Distance in units in the last place; NaN meets only NaN.
uint64_t UlpDistance(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    // Bits made monotonic in the value: negatives reversed below positives.
    const auto ordered = [](double x) {
        const uint64_t bits = Bits(x);
        // Example: -0.0 has only the top bit set and maps to 0x7FFFFFFFFFFFFFFF, while 0.0 maps to
        // 0x8000000000000000. The two zeros are thus one unit apart, so a limit of 0 tells them
        // apart and a limit of 1 does not.
        return (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
    };
    const uint64_t da = ordered(a), db = ordered(b);
    // The values are unsigned, so the smaller is taken from the larger to keep the difference from
    // wrapping.
    return da > db ? da - db : db - da;
}

std::string Hex(double x)
{
    // Sixteen digits and the terminator fit. No leading zeros are printed, which matches
    // toString(16) in the Node scripts and allows the texts to be compared directly.
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(Bits(x)));
    return text;
}

// Node reads lines of hexadecimal bit patterns ("x" or "x y") and prints,
// per line, the bits of every function named in its table.
const char* kNodeMath = R"(
const fs = require('fs');
const b = new Float64Array(1), u = new BigUint64Array(b.buffer);
const hex = x => { b[0] = x; return u[0].toString(16); };
const num = h => { u[0] = BigInt('0x' + h); return b[0]; };
const one = ['abs','acos','asin','atan','ceil','cos','exp','floor','log','sin','sqrt','tan'];
const out = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').trim().split('\n')) {
  const w = line.split(' ').map(num);
  if (w.length === 1) out.push(one.map(f => hex(Math[f](w[0]))).join(' '));
  else out.push([hex(Math.atan2(w[0], w[1])), hex(Math.pow(w[0], w[1]))].join(' '));
}
console.log(out.join('\n'));
)";

// Must keep the order of the list in the Node script above: results come back as unnamed columns
// and are matched to functions by position.
const char* kOneArgument[] = {"abs", "acos", "asin", "atan", "ceil", "cos", "exp", "floor", "log", "sin", "sqrt", "tan"};

// The special values come first and are returned even when count is smaller than their number. The
// seed fixes the engine, but the standard leaves the distributions' algorithms open, so the values
// may differ between libraries; that does no harm, since Node is asked about whatever values were
// made.
std::vector<double> SeededDoubles(size_t count)
{
    std::mt19937_64 random(20261214);
    std::vector<double> values = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0, 0.5, 1e-310, 710.0, -745.5};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    while (values.size() < count) {
        const double x = unit(random);
        // Every third value stays between -1 and 1, where acos and asin have real answers; the
        // others are scaled by a power of two from 2^-30 to 2^30 to cover small and large
        // magnitudes. With 11 values present the next is scaled (11 % 3 is 2), and with 12 it is
        // kept as drawn.
        values.push_back(values.size() % 3 == 0 ? x : std::ldexp(x, exponent(random)));
    }
    return values;
}

TEST_F(JSValueTest, MathOneArgumentFunctionsMatchNodeWithinAnUlp)
{
    const std::vector<double> values = SeededDoubles(10000);
    std::string input;
    // Bit patterns rather than decimal text, so that no value is changed by printing and parsing
    // on its way to Node.
    for (double x : values) input += Hex(x) + "\n";
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeMath, input, &failure);
    // Equal counts make lines[i] below valid. When the oracle could not run there are no lines,
    // and the reason is shown instead.
    ASSERT_EQ(lines.size(), values.size()) << failure;
    int32_t failures = 0;
    // The limit is checked once per input value, so the functions of the value that reaches ten
    // failures are still all compared and reported.
    for (size_t i = 0; i < values.size() && failures < 10; ++i) {
        std::istringstream expected(lines[i]);
        for (const char* name : kOneArgument) {
            std::string bits;
            expected >> bits;
            const double want = FromBits(std::stoull(bits, nullptr, 16));
            const double got = MathCall(name, {Num(values[i])});
            // The C library rounds these exactly; the others within an ulp.
            const bool exact = std::string("abs ceil floor sqrt").find(name) != std::string::npos;
            // A NaN on one side only gives the largest distance and fails under either limit. For
            // the exact functions the limit of 0 also catches a zero of the wrong sign.
            if (UlpDistance(got, want) > (exact ? 0u : 1u)) {
                ++failures;
                ADD_FAILURE() << name << "(" << values[i] << ") = " << got << ", node " << want;
            }
        }
    }
}

// Every pair of a table of special values through atan2 and the power
// ladder. Negative bases with exponents of 2^31 and more are the
// runtime's own (always NaN or the even case) and are left out.
TEST_F(JSValueTest, MathPowLadderAndAtan2MatchNode)
{
    // These 21 values give 441 ordered pairs. Eight have the sign bit set and three have a
    // magnitude of at least 2^31, so 24 pairs are skipped and 417 are compared.
    const std::vector<double> special = {kNaN, 0.0, -0.0, kInf, -kInf, 1, -1, 0.5, -0.5, 2, -2, 3, -3, 1.5,
                                         -8, 1.0 / 3, 0.9999999, 1.0000001, 2147483647.0, -2147483648.0, 1e-320};
    std::vector<std::pair<double, double>> pairs;
    std::string input;
    for (double x : special)
        for (double y : special) {
            // signbit is used rather than x < 0 so that -0.0 counts as a negative base. The
            // exponent 2147483647 lies just below the limit and stays in. A skipped pair is left
            // out for atan2 too, since both functions share the input line.
            if (std::signbit(x) && std::fabs(y) >= 2147483648.0) continue;
            pairs.emplace_back(x, y);
            input += Hex(x) + " " + Hex(y) + "\n";
        }
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeMath, input, &failure);
    ASSERT_EQ(lines.size(), pairs.size()) << failure;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto [x, y] = pairs[i];
        std::istringstream expected(lines[i]);
        std::string atan2Bits, powBits;
        expected >> atan2Bits >> powBits;
        // The first value is atan2's y argument, in the same order as the script passes it.
        const double atan2 = MathCall("atan2", {Num(x), Num(y)});
        const double pow = MathCall("pow", {Num(x), Num(y)});
        EXPECT_LE(UlpDistance(atan2, FromBits(std::stoull(atan2Bits, nullptr, 16))), 1u) << "atan2 " << x << " " << y;
        EXPECT_LE(UlpDistance(pow, FromBits(std::stoull(powBits, nullptr, 16))), 1u) << "pow " << x << " " << y;
    }
}

TEST_F(JSValueTest, MathRowsOfTheRuntime)
{
    // Missing arguments, and NaN winning in max and min.
    EXPECT_TRUE(std::isnan(MathCall("abs", {})));
    // Compares the bits because isnan would accept any NaN, and this row fixes which one a missing
    // argument gives.
    EXPECT_EQ(Bits(MathCall("sqrt", {})), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_TRUE(std::isnan(MathCall("atan2", {Num(1)})));
    EXPECT_TRUE(std::isnan(MathCall("pow", {Num(2)})));
    // Without arguments the result is the value any number would replace: -Infinity for max and
    // Infinity for min.
    EXPECT_EQ(MathCall("max", {}), -kInf);
    EXPECT_EQ(MathCall("min", {}), kInf);
    // NaN stands first, last and in the middle, so a comparison loop that let a later number
    // replace it, or skipped over it, would be caught.
    for (const auto& args : std::vector<std::vector<double>>{{kNaN, 1}, {1, kNaN}, {3, kNaN, 9}}) {
        std::vector<ScriptValue> values;
        for (double a : args) values.push_back(Num(a));
        EXPECT_TRUE(std::isnan(MathCall("max", values)));
        EXPECT_TRUE(std::isnan(MathCall("min", values)));
    }
    EXPECT_EQ(MathCall("max", {Num(-1), Num(4), Num(2)}), 4);
    EXPECT_EQ(MathCall("min", {Num(-1), Num(4), Num(2)}), -1);
    EXPECT_EQ(MathCall("abs", {Text("-3")}), 3) << "arguments convert";

    // round: lrint's ties to even, and -2^63 for what has no 64-bit integer.
    const std::vector<std::pair<double, double>> rounds = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {0.4999999999999999, 0}, {1e300, -9223372036854775808.0},
        {kNaN, -9223372036854775808.0}, {-kInf, -9223372036854775808.0}, {-9.2e18, -9.2e18}};
    for (const auto& [x, want] : rounds) {
        // The half-way rows tell ties to even from rounding up: 2.5 gives 2 where JavaScript's own
        // rule gives 3. The row -9.2e18 is still inside the 64-bit range and comes back unchanged.
        const double got = MathCall("round", {Num(x)});
        EXPECT_EQ(got, want) << x;
        // A separate check is needed because -0.0 == 0.0 passes the equality above; the row -0.5
        // is the one that could produce it.
        EXPECT_FALSE(std::signbit(got) && want == 0) << "round gives an integer, never -0";
    }
    // The ladder's rows the Part names, and the runtime's NaN for a
    // negative base with an exponent past 32 bits.
    EXPECT_EQ(MathCall("pow", {Num(kNaN), Num(0)}), 1);
    // Differs from the C library's pow, which gives 1 for a base of 1 whatever the exponent.
    EXPECT_TRUE(std::isnan(MathCall("pow", {Num(1), Num(kInf)})));
    EXPECT_TRUE(std::isnan(MathCall("pow", {Num(-8), Num(1.0 / 3)})));
    // An odd negative integer exponent keeps the sign of the zero base, so the result is -Infinity
    // rather than Infinity.
    EXPECT_EQ(MathCall("pow", {Num(-0.0), Num(-3)}), -kInf);
    // 4294967297 is 2^32 + 1, an odd integer. The finite base -2 gives NaN, while -Infinity in the
    // next row is treated as if the exponent were even and gives plus Infinity.
    EXPECT_TRUE(std::isnan(MathCall("pow", {Num(-2), Num(4294967297.0)})));
    EXPECT_EQ(MathCall("pow", {Num(-kInf), Num(4294967297.0)}), kInf);
}

TEST_F(JSValueTest, MathRandomFollowsTheEngineGenerator)
{
    std::string out;
    // The Python script prints the generator's raw words for this seed; the runtime is then seeded
    // alike and must draw them in the same order.
    ASSERT_TRUE(Oracle_RunPython(ReadWholeFile(TEST_SOURCE_DIR "/Support/oracles/well512.py"), "seed 4242\nnext 200\n",
                                 &out))
        << out;
    Random_SetSeed(4242);
    std::istringstream outputs(out);
    uint64_t word = 0;
    int32_t drawn = 0;
    while (outputs >> word) {
        const double got = MathCall("random", {});
        // The word is scaled to a fraction of 2^32 and then stretched by 2147483647, so random
        // does not stay below 1 as in JavaScript. A word of 2^31 becomes 0.5 and then
        // 1073741823.5. The comparison is exact.
        EXPECT_EQ(got, double(word) * 0x1p-32 * 2147483647.0);
        EXPECT_TRUE(got >= 0 && got < 2147483647.0);
        ++drawn;
    }
    // Without this count, empty or short oracle output would end the loop early and the test would
    // still pass.
    EXPECT_EQ(drawn, 200);
    // Leaves the generator at a fixed seed instead of partway through this sequence.
    Random_SetSeed(0);
}

// A conversion that fails raises TypeError "NoMessage": an object whose
// valueOf and toString give no primitive.
TEST_F(JSValueTest, MathRefusesWhatGivesNoNumber)
{
    ZQObjectBase* object = JS_MakePlainObject();
    // With no prototype there is nowhere to inherit valueOf or toString from, so the conversion to
    // a number must fail.
    object->prototype = nullptr;
    Call(JS_MathFunction("floor"), {Obj(object)});
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");
    // Asking for a name the table lacks gives null and does not throw.
    EXPECT_EQ(JS_MathFunction("hypot"), nullptr);
}

// ================================================================ Boolean ===

const char* kNodeBoolean = R"(
const fs = require('fs');
const values = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const made = values.map(v => v === '<NaN>' ? NaN : v === '<object>' ? {} : v === '<undefined>' ? undefined : v);
console.log(made.map(v => String(Boolean(v)) + ' ' + new Boolean(v).toString()).join('\n'));
)";

TEST_F(JSValueTest, BooleanTruthMatchesNode)
{
    ZQObjectBase* object = JS_MakePlainObject();
    ScriptValue null;
    null.kind = KIND_NULL;
    // Each value is paired with its JSON text for Node. NaN, undefined and the object are sent as
    // marker strings that the script turns back into values, since JSON cannot write the first
    // two.
    const std::vector<std::pair<ScriptValue, std::string>> cases = {
        {Text(""), "\"\""},         {Text("0"), "\"0\""},         {Text("false"), "\"false\""},
        {Num(kNaN), "\"<NaN>\""},   {Num(0), "0"},                {Num(-0.0), "-0"},
        {Num(0.5), "0.5"},          {Obj(object), "\"<object>\""}, {null, "null"},
        {ScriptValue(), "\"<undefined>\""}, {ScriptValue::FromBool(true), "true"}, {ScriptValue::FromBool(false), "false"},
    };
    std::string json = "[";
    // Only the opening bracket is present before the first element, so a size above 1 means a
    // comma is due.
    for (const auto& c : cases) json += (json.size() > 1 ? "," : "") + c.second;
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeBoolean, json + "]", &failure);
    ASSERT_EQ(lines.size(), cases.size()) << failure;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ScriptValue truth = Call(JS_Boolean_Call, {cases[i].first});
        ASSERT_EQ(truth.Kind(), KIND_BOOL);
        ScriptValue wrapper;
        std::vector<ScriptValue> args = {cases[i].first};
        // The native constructor writes the wrapper object into its result; toString and valueOf
        // below then run with that object as this.
        JS_NewBooleanObject(&wrapper, nullptr, nullptr, 1, args.data());
        const std::string text = TextResult(Call(JS_Boolean_ToString, {}, wrapper.obj));
        // Node's line holds the truth value and the wrapper's text. The string "0" gives "true
        // true", because only its length counts, while the number 0 gives "false false".
        EXPECT_EQ(std::string(truth.real != 0 ? "true" : "false") + " " + text, lines[i]) << cases[i].second;
        const ScriptValue value = Call(JS_Boolean_ValueOf, {}, wrapper.obj);
        EXPECT_EQ(value.Kind(), KIND_BOOL);
        EXPECT_EQ(value.real, truth.real);
    }
    // A missing argument counts as false.
    EXPECT_EQ(Call(JS_Boolean_Call, {}).real, 0.0);
}

TEST_F(JSValueTest, BooleanMethodsRefuseOtherObjects)
{
    ZQObjectBase* plain = JS_MakePlainObject();
    // The preset 7 is there to show whether a refused call touches its result.
    const ScriptValue kept = Call(JS_Boolean_ToString, {}, plain, Num(7));
    EXPECT_EQ(Thrown(), "TypeError: Boolean.toString : object is not a Boolean");
    EXPECT_EQ(kept.real, 7) << "the result stays as given";
    Call(JS_Boolean_ValueOf, {}, plain);
    EXPECT_EQ(Thrown(), "TypeError: Boolean.valueOf : object is not a Boolean");
    // A null this object is refused with the same error as an object of another class.
    Call(JS_Boolean_ToString, {}, nullptr);
    EXPECT_EQ(Thrown(), "TypeError: Boolean.toString : object is not a Boolean");
    // A Boolean without a primitive.
    plain->className = "Boolean";
    // Changing the class name alone gets the object past the check. With no primitive stored,
    // toString answers a fixed text and valueOf gives undefined.
    EXPECT_EQ(TextResult(Call(JS_Boolean_ToString, {}, plain)), "unknown-bool");
    EXPECT_EQ(Call(JS_Boolean_ValueOf, {}, plain).Kind(), KIND_UNDEFINED);
}

// ============================================ the installed environment ===

class JSValueInitTest : public JSValueTest {
protected:
    // Gives each test a new global object. The swap must come before JS_Init so that the
    // environment is installed there and not in the shared one, whose pointer is kept for
    // TearDown.
    void SetUp() override
    {
        JSValueTest::SetUp();
        m_global = GlobalObject;
        GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        JS_Init();
    }
    void TearDown() override
    {
        // Undoes the swap before the base fixture's own cleanup, in the reverse order of SetUp.
        GlobalObject = m_global;
        JSValueTest::TearDown();
    }
    // Reads a name from the installed global object. A missing name or a value that is not an
    // object gives null, which the callers assert against.
    static ZQObjectBase* Global(const char* name)
    {
        ScriptValue value = ScriptValue::Unset();
        JS_Object_Get(GlobalObject, &value, name);
        return value.Kind() == KIND_OBJECT ? value.obj : nullptr;
    }

private:
    ZQObjectBase* m_global = nullptr;
};

const char* kNodeConstants = R"(
const b = new Float64Array(1), u = new BigUint64Array(b.buffer);
const hex = x => { b[0] = x; return u[0].toString(16); };
const m = ['E','LN10','LN2','LOG2E','LOG10E','PI','SQRT1_2','SQRT2'].map(k => hex(Math[k]));
const n = ['MAX_VALUE','MIN_VALUE','NEGATIVE_INFINITY','POSITIVE_INFINITY'].map(k => hex(Number[k]));
console.log(m.concat(n).join('\n'));
)";

TEST_F(JSValueInitTest, ConstantsMatchNodeAndMathCannotChange)
{
    ZQObjectBase* math = Global("Math");
    ZQObjectBase* number = Global("Number");
    ASSERT_NE(math, nullptr);
    ASSERT_NE(number, nullptr);
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeConstants, "", &failure);
    // Has to follow the order in which the script prints: the Math constants, then the Number
    // ones. Each line is matched by index alone.
    const std::vector<std::pair<ZQObjectBase*, const char*>> names = {
        {math, "E"},     {math, "LN10"},         {math, "LN2"},       {math, "LOG2E"},
        {math, "LOG10E"}, {math, "PI"},          {math, "SQRT1_2"},   {math, "SQRT2"},
        {number, "MAX_VALUE"}, {number, "MIN_VALUE"}, {number, "NEGATIVE_INFINITY"}, {number, "POSITIVE_INFINITY"}};
    ASSERT_EQ(lines.size(), names.size()) << failure;
    for (size_t i = 0; i < names.size(); ++i) {
        ScriptValue value = ScriptValue::Unset();
        JS_Object_Get(names[i].first, &value, names[i].second);
        // Comparing bits as text demands the exact double. MIN_VALUE, the smallest positive one,
        // is simply "1" on both sides.
        EXPECT_EQ(Hex(value.real), lines[i]) << names[i].second;
    }
    // Neither written nor deleted, functions and values alike.
    for (const char* name : {"PI", "floor", "random"}) {
        ScriptValue before = ScriptValue::Unset();
        JS_Object_Get(math, &before, name);
        const ScriptValue other = Num(3);
        // The put and the delete are both tried before the member is read again, so one comparison
        // covers a changed value and a removed one.
        JS_Object_Put(math, &other, name, false);
        ScriptValue deleted;
        JS_DeleteProperty(math, &deleted, name, false);
        ScriptValue after = ScriptValue::Unset();
        JS_Object_Get(math, &after, name);
        EXPECT_EQ(deleted.real, 0) << name;
        EXPECT_TRUE(JS_SameValue(&before, &after)) << name;
    }
    // The members are this module's natives.
    ScriptValue floor = ScriptValue::Unset();
    JS_Object_Get(math, &floor, "floor");
    ASSERT_EQ(floor.Kind(), KIND_OBJECT);
    // The cast relies on installed functions being CScriptRef objects. Comparing the native
    // pointer shows that the environment and the direct calls in the other tests reach the same
    // code.
    EXPECT_EQ(static_cast<CScriptRef*>(floor.obj)->builtin, JS_MathFunction("floor"));
}

TEST_F(JSValueInitTest, WrappersAndJSONThroughTheEnvironment)
{
    // new Number(255).toString(16) and Boolean.prototype's own toString.
    ScriptValue made;
    std::vector<ScriptValue> args = {Num(255)};
    JS_NewNumberObject(&made, nullptr, nullptr, 1, args.data());
    ScriptValue method = ScriptValue::Unset();
    // The method is looked up on the new object itself, so this also checks that the constructor
    // links it to its prototype's members.
    JS_Object_Get(made.obj, &method, "toString");
    ScriptValue text;
    std::vector<ScriptValue> radix = {Num(16)};
    // The object is passed as this and 16 as the radix; 255 is 15 * 16 + 15, hence "ff". A return
    // of 0 means the call succeeded.
    ASSERT_EQ(JS_Call(made.obj, &text, &method, 1, radix.data()), 0);
    EXPECT_EQ(TextResult(text), "ff");
    // The prototype is itself accepted as a Boolean, and it holds false.
    EXPECT_EQ(TextResult(Call(JS_Boolean_ToString, {}, JS_BooleanPrototype)), "false");
    // JSON.stringify of a parsed object, through the global JSON object.
    ZQObjectBase* json = Global("JSON");
    ASSERT_NE(json, nullptr);
    ScriptValue parse = ScriptValue::Unset();
    ScriptValue stringify = ScriptValue::Unset();
    JS_Object_Get(json, &parse, "parse");
    JS_Object_Get(json, &stringify, "stringify");
    ScriptValue parsed;
    // The parsed tree goes straight into stringify, so both calls must agree on how objects and
    // arrays are represented.
    std::vector<ScriptValue> source = {Text("{\"k\": [1]}")};
    ASSERT_EQ(JS_Call(json, &parsed, &parse, 1, source.data()), 0);
    std::vector<ScriptValue> tree = {parsed};
    ASSERT_EQ(JS_Call(json, &text, &stringify, 1, tree.data()), 0);
    // The runtime's own layout: spaces inside the braces, and the array [1] written as an empty
    // pair of braces, unlike standard JSON text.
    EXPECT_EQ(TextResult(text), "{ \"k\": { } }");
}

}  // namespace
