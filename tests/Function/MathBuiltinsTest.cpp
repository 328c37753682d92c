// The maths and random built-ins as game code calls them, by name through
// the built-in table: the double-precision ones bit for bit against
// Python's math module, the single-precision ones within one unit of the
// last place of Python's double result rounded to single precision, the
// random ones against the WELL512 model of the foundation's tests, and each
// direct-call entry against its built-in.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Function.h"
#include "Function/Function_Math.h"
#include "Platform/Timing.h"
#include "Runner/Loomcraft.h"
#include "Support/Random.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Passed as an argument in several cases; results that may be not-a-number go through SameBits or
// std::isnan, since == is false for it even against itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// One call with real arguments. The same record feeds Invoke and RunModel, so the built-in and the
// Python model start from identical doubles.
struct SCall {
    const char* name;
    std::vector<double> args;
};

// Serves failure messages. std::to_string prints six decimals, so an argument such as 1e-300 shows
// as 0.000000 here even though the call received the exact value.
std::string Describe(const SCall& call)
{
    std::string text = std::string(call.name) + "(";
    for (size_t i = 0; i < call.args.size(); ++i) text += (i ? ", " : "") + std::to_string(call.args[i]);
    return text + ")";
}

std::string Hex(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// Runs a Python model over the calls, one line each ("name arg..." with
// the arguments in hexadecimal), and answers its results, which it prints
// with float.hex one a line.
std::vector<double> RunModel(const std::string& script, const std::vector<SCall>& calls)
{
    // A call without arguments becomes a line holding just its name; the script's split then
    // leaves an empty argument list, which is how mean and median of nothing reach the model.
    std::string input;
    for (const SCall& call : calls) {
        input += call.name;
        for (double arg : call.args) input += " " + Hex(arg);
        input += "\n";
    }
    std::string out;
    // These checks are EXPECT because gtest's ASSERT macros need a function returning void. The
    // list may therefore come back short, and ExpectModel repeats the size check fatally before it
    // indexes.
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    std::vector<double> results;
    std::istringstream lines(out);
    // strtod reads the hexadecimal form back exactly, and also the words nan and inf that Python's
    // float.hex prints for those values.
    for (std::string line; std::getline(lines, line);) results.push_back(std::strtod(line.c_str(), nullptr));
    EXPECT_EQ(results.size(), calls.size()) << out;
    return results;
}

// Declared ahead of its definition because SameValue falls back on it for reals.
testing::AssertionResult SameBits(double got, double want);

// The same kind and payload: a shared string record, an integer of the
// kind's width, or a real bit for bit.
bool SameValue(const ScriptValue& got, const ScriptValue& want)
{
    // Kinds come first: the payload field to read depends on the kind, and an int32 1 must not
    // pass for a real 1 when a test asks which argument was picked.
    if (got.kind != want.kind) return false;
    switch (want.kind) {
    // Compares the records, not their characters, so a result holding equal text in a record of
    // its own fails.
    case KIND_STRING: return got.str == want.str;
    case KIND_INT32: return got.i32 == want.i32;
    case KIND_INT64: return got.i64 == want.i64;
    default: return bool(SameBits(got.real, want.real));
    }
}

testing::AssertionResult SameBits(double got, double want)
{
    // Two not-a-numbers match whatever their sign and payload. Everything else is compared by
    // bits, which tells -0.0 from 0.0, a difference that == would let through.
    if ((std::isnan(got) && std::isnan(want)) || std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << Hex(got) << ", want " << Hex(want);
}

// A single-precision result: exactly a single, of the same sign as the
// model's, and at most one unit of the last place from it.
testing::AssertionResult WithinOneUlp(double got, double want)
{
    if (std::isnan(got) && std::isnan(want)) return testing::AssertionSuccess();
    const float single = float(got);
    const float expected = float(want);
    // Neighbouring singles of one sign have neighbouring bit patterns, so this difference counts
    // the steps between them: 1.0 is 0x3F800000 and the next single 0x3F800001, one apart.
    // Widening to 64 bits first keeps the unsigned subtraction from wrapping when the result is
    // the smaller one.
    const int64_t apart = int64_t(std::bit_cast<uint32_t>(single)) - int64_t(std::bit_cast<uint32_t>(expected));
    // The first test fails a result that carries more digits than a single can hold, and also a
    // not-a-number that the model did not expect, because it never equals itself.
    if (double(single) == got && std::signbit(single) == std::signbit(expected) && std::llabs(apart) <= 1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << Hex(got) << ", want " << Hex(want);
}

class MathBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's members are constructed before SetUp runs, so the error guard and the
        // table scope are already in place when the built-ins are initialised.
        Runner_ShowErrors = false;
        Math_InitFunctions();
    }

    // Passes each argument as a real, whole numbers included; tests that need integer or text
    // arguments go to Builtin_Call directly. It is static so that the lambdas in the direct-entry
    // test can use it without capturing this.
    static ScriptValue Invoke(const SCall& call)
    {
        std::vector<ScriptValue> args;
        for (double arg : call.args) args.push_back(Real(arg));
        return Builtin_Call(call.name, std::move(args));
    }

    // Every call answers a number; compares each with the model's result.
    template <class Compare>
    void ExpectModel(const std::string& script, const std::vector<SCall>& calls, Compare compare)
    {
        // The whole list goes to Python in one run, and answers are matched to calls by position.
        // The fatal size check below keeps expected[i] in range if the script stopped early.
        const std::vector<double> expected = RunModel(script, calls);
        ASSERT_EQ(expected.size(), calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const ScriptValue got = Invoke(calls[i]);
            EXPECT_EQ(got.kind, KIND_NUMBER) << Describe(calls[i]);
            EXPECT_TRUE(compare(got.real, expected[i])) << Describe(calls[i]);
        }
        // Looked at once after the loop: the log accumulates, so a report from any of the calls
        // would still be in it.
        EXPECT_EQ(m_errors.Logged(), "") << "no call of these reports";
    }

    // Gives access to the text of the reports through Logged(), which the tests either expect to
    // be empty or search for a message.
    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

// ================================================== double precision

constexpr const char* kDoubleModel = R"(
import math, sys
D2R, R2D, LOG2E = 0.017453293005625408, 57.29577791868205, 1.4426950408889634
def rnd(x):
    return x if math.isnan(x) or not (-2.0**63 <= x < 2.0**63) else float(round(x))
def whole(op):
    return lambda x: math.copysign(float(op(x)), x)
OPS = {
    'abs': abs, 'round': rnd, 'floor': whole(math.floor), 'ceil': whole(math.ceil),
    'sign': lambda x: -1.0 if x < 0 else (0.0 if x == 0 else 1.0),
    'frac': lambda x: math.modf(x)[0], 'sqrt': math.sqrt, 'sqr': lambda x: x * x,
    'exp': math.exp, 'ln': math.log, 'log2': lambda x: math.log(x) * LOG2E, 'log10': math.log10,
    'power': math.pow, 'logn': lambda n, x: math.log(x) / math.log(n),
    'degtorad': lambda x: x * D2R, 'radtodeg': lambda x: x * R2D,
    'mean': lambda *v: sum(v) / len(v) if v else 0.0,
    'median': lambda *v: sorted(v)[len(v) // 2] if v else 0.0,
    'clamp': lambda x, lo, hi: min(max(x, lo), hi),
    'lerp': lambda a, b, t: a + t * (b - a),
    'dot_product': lambda x1, y1, x2, y2: x1 * x2 + y1 * y2,
    'dot_product_3d': lambda x1, y1, z1, x2, y2, z2: x1 * x2 + y1 * y2 + z1 * z2,
}
for line in open(sys.argv[1]):
    name, *args = line.split()
    print(float(OPS[name](*map(float.fromhex, args))).hex())
)";

// The model rounds nothing to single precision and spells out the order of operations. The
// built-ins must add and multiply in that same order, since a sum such as the one in
// dot_product_3d can change its last bit when regrouped. Python's floor and ceil return integers,
// so the model puts the argument's sign back: ceil of -0.5 is expected as -0.0, while round of
// -0.4 is expected as plain 0.0.
TEST_F(MathBuiltins, DoublePrecisionBuiltinsMatchPythonsMath)
{
    // The cases sit where a rule changes. Halves go to the even neighbour, and 1e300 and -1e19 lie
    // outside the 64-bit range and come back unchanged. An even count takes the upper middle
    // value, so the median of 1, 2, 3, 4 is 3. Clamp applies the lower bound first: with bounds 10
    // and 0, 5 rises to 10 and then falls to 0. Lerp does not limit its amount, so 0, 10, 1.5
    // gives 15.
    const std::vector<SCall> calls = {
        {"abs", {-3.5}}, {"abs", {-0.0}}, {"abs", {1e308}},
        {"round", {0.5}}, {"round", {1.5}}, {"round", {2.5}}, {"round", {-2.5}}, {"round", {-0.4}},
        {"round", {3.7}}, {"round", {1e300}}, {"round", {-1e19}}, {"round", {kNaN}},
        {"floor", {2.7}}, {"floor", {-2.7}}, {"floor", {0.5}}, {"ceil", {2.2}}, {"ceil", {-0.5}},
        {"sign", {-0.0}}, {"sign", {-3.0}}, {"sign", {5.0}}, {"sign", {kNaN}},
        {"frac", {-1.25}}, {"frac", {3.75}}, {"frac", {4.0}},
        {"sqrt", {2.0}}, {"sqrt", {0.0}}, {"sqrt", {1e-300}}, {"sqr", {-3.0}}, {"sqr", {1.1}},
        {"exp", {1.0}}, {"exp", {-2.5}}, {"ln", {10.0}}, {"ln", {0.5}}, {"log2", {8.0}}, {"log2", {3.0}},
        {"log10", {1000.0}}, {"log10", {2.0}},
        {"power", {2.0, 10.0}}, {"power", {2.0, 0.5}}, {"power", {-8.0, 3.0}}, {"power", {0.0, 0.0}},
        {"logn", {2.0, 8.0}}, {"logn", {10.0, 1000.0}}, {"logn", {3.0, 10.0}},
        {"degtorad", {180.0}}, {"degtorad", {-45.5}}, {"radtodeg", {3.141592653589793}}, {"radtodeg", {1.0}},
        {"mean", {1, 2, 3, 4}}, {"mean", {0.1, 0.2, 0.4}}, {"mean", {}},
        {"median", {1, 2, 3, 4}}, {"median", {5, 1, 3}}, {"median", {-1.5, -2}}, {"median", {}},
        {"clamp", {5, 10, 0}}, {"clamp", {5, 0, 10}}, {"clamp", {-1, 0, 10}}, {"clamp", {11, 0, 10}},
        {"lerp", {0, 10, 1.5}}, {"lerp", {2, 4, 0.25}},
        {"dot_product", {1, 2, 3, 4}}, {"dot_product", {0.1, 0.2, 0.3, 0.4}},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}}, {"dot_product_3d", {0.1, -0.2, 0.3, 7, 8, -9}},
    };
    ExpectModel(kDoubleModel, calls, SameBits);
}

// The C library's infinities and not-a-numbers come back unreported.
TEST_F(MathBuiltins, DomainEdgesGiveTheLibrarysValuesUnreported)
{
    // These cases are kept out of the model's list because Python raises an exception for each of
    // them, which would end the script, where the C library returns an infinity or not-a-number.
    EXPECT_TRUE(SameBits(Invoke({"ln", {0.0}}).real, -HUGE_VAL));
    EXPECT_TRUE(std::isnan(Invoke({"power", {-8.0, 1.0 / 3.0}}).real));
    // The logarithm of 1 is 0 for both value and base, so this is 0 divided by 0.
    EXPECT_TRUE(std::isnan(Invoke({"logn", {1.0, 1.0}}).real));
    EXPECT_TRUE(SameBits(Invoke({"exp", {1000.0}}).real, HUGE_VAL));
    EXPECT_EQ(m_errors.Logged(), "");
}

// ================================================== single precision

constexpr const char* kSingleModel = R"(
import math, struct, sys
def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]
D, R, SNAP, LSNAP = f(0.017453292), f(57.295776), f(1e-5), f(1e-4)
def trig(v):
    v = f(v)
    return 0.0 if abs(v) < SNAP else v
def near_whole(p):
    frac, whole = math.modf(p)
    return whole if abs(frac) < LSNAP else p
def direction(x1, y1, x2, y2):
    dx, dy = f(x2 - x1), f(y2 - y1)
    if dx == 0 or math.isnan(dx):
        return 270.0 if dy > 0 else (90.0 if dy < 0 else 0.0)
    a = f(f(math.atan2(dy, dx)) * R)
    return f(360.0 - a) if a > 0 else f(-0.0 - a)
def squares(*v):
    s = 0.0
    for x in v:
        s = f(s + f(x * x))
    return s
def inverse_length(s):
    return f(1.0 / f(math.sqrt(s))) if s else math.inf
def normalised(a, b):
    dot = 0.0
    for x, y in zip(a, b):
        dot = f(dot + f(x * y))
    return f(f(dot * inverse_length(squares(*a))) * inverse_length(squares(*b)))
def angle_difference(a, b):
    r = f(math.fmod(f(a - b), 360.0))
    return f(math.fmod(f(r + 540.0), 360.0) - 180.0)
OPS = {
    'sin': lambda x: trig(math.sin(x)), 'cos': lambda x: trig(math.cos(x)), 'tan': lambda x: trig(math.tan(x)),
    'dsin': lambda x: trig(math.sin(f(x * D))), 'dcos': lambda x: trig(math.cos(f(x * D))),
    'dtan': lambda x: trig(math.tan(f(x * D))),
    'arcsin': lambda x: trig(math.asin(x)), 'arccos': lambda x: trig(math.acos(x)),
    'arctan': lambda x: trig(math.atan(x)), 'arctan2': lambda y, x: trig(math.atan2(y, x)),
    'darcsin': lambda x: trig(f(math.asin(x)) * R), 'darccos': lambda x: trig(f(math.acos(x)) * R),
    'darctan': lambda x: trig(f(math.atan(x)) * R), 'darctan2': lambda y, x: trig(f(math.atan2(y, x)) * R),
    'point_distance': lambda x1, y1, x2, y2: f(math.sqrt(squares(f(x2 - x1), f(y2 - y1)))),
    'point_distance_3d': lambda x1, y1, z1, x2, y2, z2:
        f(math.sqrt(squares(f(x2 - x1), f(y2 - y1), f(z2 - z1)))),
    'point_direction': direction,
    'lengthdir_x': lambda l, d: near_whole(f(l * f(math.cos(f(d * D))))),
    'lengthdir_y': lambda l, d: near_whole(f(l * f(math.sin(f(d * -D))))),
    'dot_product_normalised': lambda x1, y1, x2, y2: normalised((x1, y1), (x2, y2)),
    'dot_product_3d_normalised': lambda x1, y1, z1, x2, y2, z2: normalised((x1, y1, z1), (x2, y2, z2)),
    'angle_difference': angle_difference,
}
OPS['dot_product_normalized'] = OPS['dot_product_normalised']
OPS['dot_product_3d_normalized'] = OPS['dot_product_3d_normalised']
for line in open(sys.argv[1]):
    name, *args = line.split()
    print(float(OPS[name](*(f(float.fromhex(a)) for a in args))).hex())
)";

// The model computes in doubles but passes the arguments and the intermediate results through f,
// which rounds to single precision, so its errors build up as they do in single-precision code.
// The remaining step of tolerance covers trigonometric functions whose last bit differs between
// libraries. The -ized names share the model's entries for the -ised ones.
TEST_F(MathBuiltins, SinglePrecisionBuiltinsMatchPythonWithinOneUlp)
{
    // Trigonometric results smaller than about 1e-5 become 0: sin of pi, once pi is rounded to
    // single, is near -8.7e-8 and answers 0. The lengthdir pair drops a fraction below about 1e-4,
    // so 10.00004 becomes 10, but 9.99996 has the fraction 0.99996 and stays. In the last
    // point_direction case 1 + 1e-9 rounds to 1, so the points are level. An angle difference of
    // 350 and 10 goes 340, 880, 160, then -20.
    const std::vector<SCall> calls = {
        {"sin", {3.141592653589793}}, {"sin", {0.5}}, {"sin", {-1.0}}, {"sin", {1e-6}}, {"sin", {100.0}},
        {"cos", {0.0}}, {"cos", {1.5707963267948966}}, {"cos", {2.0}}, {"tan", {0.7}}, {"tan", {-1.2}},
        {"dsin", {30.0}}, {"dsin", {180.0}}, {"dsin", {270.0}}, {"dsin", {-45.0}},
        {"dcos", {90.0}}, {"dcos", {60.0}}, {"dcos", {180.0}}, {"dtan", {45.0}}, {"dtan", {135.0}},
        {"arcsin", {0.5}}, {"arcsin", {-1.0}}, {"arccos", {0.5}}, {"arccos", {1.0}},
        {"arctan", {1.0}}, {"arctan", {-20.0}}, {"arctan2", {1.0, 1.0}}, {"arctan2", {-1.0, -1.0}},
        {"arctan2", {0.0, -1.0}},
        {"darcsin", {0.5}}, {"darcsin", {-1.0}}, {"darccos", {0.5}}, {"darccos", {1.0}},
        {"darctan", {1.0}}, {"darctan", {-0.3}}, {"darctan2", {1.0, 1.0}}, {"darctan2", {-1.0, 0.0}},
        {"darctan2", {0.0, -1.0}},
        {"point_distance", {0, 0, 3, 4}}, {"point_distance", {1.5, 2.5, 1.5, 2.5}},
        {"point_distance", {-1000, 2, 7, -0.25}}, {"point_distance_3d", {0, 0, 0, 1, 2, 2}},
        {"point_distance_3d", {1, 1, 1, 1, 1, 1}}, {"point_distance_3d", {0.1, 0.2, 0.3, -4, 5.5, 6}},
        {"point_direction", {0, 0, 0, 10}}, {"point_direction", {0, 0, 10, 0}},
        {"point_direction", {0, 0, -10, 0}}, {"point_direction", {0, 0, 10, -10}},
        {"point_direction", {0, 0, 0, -10}}, {"point_direction", {0, 0, 0, 0}},
        {"point_direction", {3, 4, -2, 7.5}}, {"point_direction", {1, 1, 2, 1 + 1e-9}},
        {"lengthdir_x", {10, 90}}, {"lengthdir_x", {10, 0}}, {"lengthdir_x", {10, 45}},
        {"lengthdir_x", {5, 180}}, {"lengthdir_x", {10.00004, 0}}, {"lengthdir_x", {9.99996, 0}},
        {"lengthdir_y", {10, 90}}, {"lengthdir_y", {10, 0}}, {"lengthdir_y", {7, 30}}, {"lengthdir_y", {3, 270}},
        {"dot_product_normalised", {1, 0, 0, 1}}, {"dot_product_normalised", {3, 4, 6, 8}},
        {"dot_product_normalised", {1, 2, -3, 0.5}}, {"dot_product_normalised", {0, 0, 1, 1}},
        {"dot_product_normalized", {1, 2, -3, 0.5}},
        {"dot_product_3d_normalised", {1, 2, 3, 4, 5, 6}}, {"dot_product_3d_normalised", {0, 0, 0, 1, 1, 1}},
        {"dot_product_3d_normalized", {1, 2, 3, 4, 5, 6}},
        {"angle_difference", {10, 350}}, {"angle_difference", {350, 10}}, {"angle_difference", {180, 0}},
        {"angle_difference", {0, 180}}, {"angle_difference", {725, -3}}, {"angle_difference", {-720.5, 0.25}},
    };
    ExpectModel(kSingleModel, calls, WithinOneUlp);
}

// The documented values themselves, signs of zero included.
TEST_F(MathBuiltins, DocumentedEdgesHoldExactly)
{
    // The expected values are literals, so this test needs no Python and no tolerance. With y
    // growing downwards, a target straight below lies at 270 degrees, and lengthdir_y of 10 at 90
    // degrees is -10. The matching lengthdir_x is a tiny negative number whose whole part is -0.0.
    // Angle differences run from -180 up to below 180, so 180 against 0 gives -180. The degtorad
    // result is pi rounded to single precision.
    const struct {
        SCall call;
        double expected;
    } cases[] = {
        {{"round", {0.5}}, 0.0}, {{"round", {1.5}}, 2.0}, {{"round", {2.5}}, 2.0}, {{"round", {-2.5}}, -2.0},
        {{"round", {1e300}}, 1e300}, {{"round", {-1e19}}, -1e19},
        {{"frac", {-1.25}}, -0.25}, {{"sign", {-0.0}}, 0.0}, {{"sign", {kNaN}}, 1.0},
        {{"point_direction", {0, 0, 0, 10}}, 270.0}, {{"point_direction", {0, 0, 10, 0}}, -0.0},
        {{"point_direction", {0, 0, -10, 0}}, 180.0}, {{"point_direction", {0, 0, 10, -10}}, 45.0},
        {{"point_direction", {5, 5, 5, 5}}, 0.0},
        {{"lengthdir_x", {10, 90}}, -0.0}, {{"lengthdir_y", {10, 90}}, -10.0},
        {{"lengthdir_x", {10.00004, 0}}, 10.0},
        {{"sin", {3.141592653589793}}, 0.0}, {{"dcos", {90}}, 0.0},
        {{"angle_difference", {10, 350}}, 20.0}, {{"angle_difference", {350, 10}}, -20.0},
        {{"angle_difference", {180, 0}}, -180.0},
        {{"point_distance", {2, 3, 2, 3}}, 0.0},
        {{"clamp", {5, 10, 0}}, 0.0}, {{"lerp", {0, 10, 1.5}}, 15.0},
        {{"mean", {}}, 0.0}, {{"median", {}}, 0.0}, {{"median", {1, 2, 3, 4}}, 3.0},
        {{"degtorad", {180}}, 3.1415927410125732},
        // Rounding works in 64-bit integers from -2^63 up to below 2^63;
        // from 2^63 on the value comes back as it is.
        {{"round", {9223372036854775808.0}}, 9223372036854775808.0},
        {{"round", {-9223372036854775808.0}}, -9223372036854775808.0},
        // One value is its own median and mean.
        {{"median", {7}}, 7.0}, {{"mean", {-3}}, -3.0},
    };
    for (const auto& c : cases) EXPECT_TRUE(SameBits(Invoke(c.call).real, c.expected)) << Describe(c.call);
    EXPECT_TRUE(std::isnan(Invoke({"round", {kNaN}}).real));
    // A zero vector has an infinite inverse length, and the dot product 0 times infinity is
    // not-a-number; no error value takes its place.
    EXPECT_TRUE(std::isnan(Invoke({"dot_product_normalised", {0, 0, 1, 1}}).real));
}

// ================================================================ errors

TEST_F(MathBuiltins, DomainErrorsAreReportedWithResultZero)
{
    // Not-a-number counts as outside the domain, just like a value beyond the limits. The degree
    // variants report under the plain name, so darcsin of -1.0001 yields the message for arcsin().
    const struct {
        SCall call;
        const char* text;
    } cases[] = {
        {{"sqrt", {-1}}, "Cannot apply sqrt to negative number."},
        {{"sqrt", {kNaN}}, "Cannot apply sqrt to negative number."},
        {{"arcsin", {1.5}}, "Error in function arcsin()."},
        {{"darcsin", {-1.0001}}, "Error in function arcsin()."},
        {{"arcsin", {kNaN}}, "Error in function arcsin()."},
        {{"arccos", {-2}}, "Error in function arccos()."},
        {{"darccos", {kNaN}}, "Error in function arccos()."},
    };
    for (const auto& c : cases) {
        // The log keeps growing from case to case, so only the text added after this point is
        // searched. Otherwise the second sqrt case would pass on the report left by the first.
        const size_t before = m_errors.Logged().size();
        const ScriptValue result = Invoke(c.call);
        EXPECT_EQ(result.kind, KIND_NUMBER) << Describe(c.call);
        EXPECT_TRUE(SameBits(result.real, 0.0)) << Describe(c.call);
        const std::string logged = m_errors.Logged().substr(before);
        EXPECT_NE(logged.find(c.text), std::string::npos) << Describe(c.call) << ": " << logged;
        EXPECT_FALSE(Error_Quitting) << "the report is not fatal";
    }
}

// ============================================================= tolerance

TEST_F(MathBuiltins, EpsilonTakesOnlyValuesFromZeroBelowOne)
{
    // Zero is accepted but stored as 1e-11, so the tolerance never becomes exactly zero. One,
    // larger values, negatives and not-a-number leave the old value standing, while 1e-300 is
    // taken as given.
    const struct {
        double given;
        double after;  // starting from 1e-10
    } cases[] = {
        {0.0, 1e-11}, {0.5, 0.5}, {1e-300, 1e-300}, {1.0, 1e-10}, {-0.5, 1e-10}, {kNaN, 1e-10}, {2.0, 1e-10},
    };
    for (const auto& c : cases) {
        // Each case restarts from the same value, so a rejected one shows as 1e-10 and not as
        // whatever the case before it had set.
        Math_Epsilon = kMathEpsilonStart;
        const ScriptValue set = Invoke({"math_set_epsilon", {c.given}});
        EXPECT_EQ(set.kind, KIND_UNDEFINED);
        const ScriptValue got = Invoke({"math_get_epsilon", {}});
        EXPECT_EQ(got.kind, KIND_NUMBER);
        EXPECT_EQ(got.real, c.after) << c.given;
    }
    // The tolerance is a global that outlives the fixture; the reset is checked here and also
    // keeps the last case from leaking into later tests.
    Math_Reset();
    EXPECT_EQ(Math_Epsilon, 1e-10);
}

// ========================================================= aggregates

// min and max copy the picked argument whatever its kind; the comparison
// reads each as a real, a text that reads as no number being not-a-number.
TEST_F(MathBuiltins, MinAndMaxPickAnArgumentByItsRealValue)
{
    // Text is compared by number: "10" against 2 picks 2, although it would sort first as text.
    // Among equal values the first argument wins, which the three kinds of 1 make visible.
    // Not-a-number is treated differently by the two: min moves on to the later argument whenever
    // a pair cannot be ordered, so 3 then "abc" gives "abc", while max keeps the earlier one, so 3
    // then "abc" gives 3.
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        size_t picked;
    } cases[] = {
        {"min", {Text("10"), Real(2)}, 1},
        {"min", {Real(5), Text("3")}, 1},
        {"max", {ScriptValue::FromInt32(1), Real(1), ScriptValue::FromInt64(1)}, 0},
        {"min", {ScriptValue::FromInt64(1), Real(1), ScriptValue::FromInt32(1)}, 0},
        {"min", {Text("abc"), Real(3)}, 1},
        {"min", {Real(3), Text("abc")}, 1},
        {"max", {Real(3), Text("abc")}, 0},
        {"max", {Real(kNaN), Real(3)}, 0},
        {"min", {Real(1), Real(kNaN), Real(-5)}, 2},
        {"max", {Real(-1), Real(7), Real(7), Real(2)}, 1},
        {"min3", {Real(4), Text("-2"), Real(9)}, 1},
        {"max3", {Real(4), Text("-2"), Real(9)}, 2},
    };
    for (const auto& c : cases) {
        // The result keeps the kind of the picked argument. Copying the argument list shares the
        // string records, so SameValue can still recognise a picked text by its record.
        const ScriptValue got = Builtin_Call(c.name, c.args);
        EXPECT_TRUE(SameValue(got, c.args[c.picked])) << c.name << " case picking argument " << c.picked;
    }
    // With no arguments there is nothing to copy, and the answer is a real 0 instead of undefined.
    EXPECT_TRUE(SameBits(Builtin_Call("min", {}).real, 0.0));
    EXPECT_TRUE(SameBits(Builtin_Call("max", {}).real, 0.0));
    EXPECT_EQ(Builtin_Call("choose", {}).kind, KIND_NUMBER);
}

// A plain < is no valid sort order once not-a-number is among the values, and std::sort has
// undefined behaviour with such an order. The median therefore needs a comparison that gives
// not-a-number a definite place.
TEST_F(MathBuiltins, MedianOfNotANumberStaysInsideTheArguments)
{
    // Whatever the place of not-a-number, the answer is one of the values.
    const ScriptValue got = Invoke({"median", {3, kNaN, 1, kNaN, 2, 0, kNaN}});
    EXPECT_TRUE(std::isnan(got.real) || got.real == 0 || got.real == 1 || got.real == 2 || got.real == 3);
    // Sorted as 1, 3, not-a-number, the middle of the three is 3.
    EXPECT_EQ(Invoke({"median", {3, kNaN, 1}}).real, 3.0) << "not-a-number sorts after every number";
}

// ================================================================ random

constexpr const char* kRandomModel = R"(
import struct, sys
sys.path.insert(0, ORACLES)
import well512
gen = well512.Well512()
def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]
def unit():
    return gen.step() * (1.0 / 4294967296.0) * 1.0
def draw63():
    low = gen.step()
    return low | (gen.step() & 0x7FFFFFFF) << 32
def irandom(n):
    m = n + 1 if n >= 0 else n - 1
    r = draw63() % abs(m)
    return -r if m < 0 else r
def irandom_range(a, b):
    return min(a, b) + draw63() % (abs(b - a) + 1)
def below(n):
    d = draw63()
    r = d % abs(n) if n else 0
    return -r if n < 0 else r
def choose(k):
    return min(int(f(gen.step() % k)), k - 1)
for line in open(sys.argv[1]):
    verb, *args = line.split()
    if verb == 'seed':
        gen.state, gen.index = well512.seeded(int(args[0])), 0
    elif verb == 'old':
        gen.mask = 0xDA442D20 if int(args[0]) else 0xDA442D24
    elif verb == 'random':
        u = unit()
        print((u * float.fromhex(args[0])).hex())
    elif verb == 'random_range':
        a, b = map(float.fromhex, args)
        print((unit() * abs(b - a) + min(a, b)).hex())
    else:
        ops = {'irandom': irandom, 'irandom_range': irandom_range, 'below': below, 'choose': choose}
        print(float(ops[verb](*map(int, args))).hex())
)";

// A random call given to both the built-in and the model: reals in
// hexadecimal, whole numbers as 64-bit integers.
struct SRandomCall {
    // A built-in's name, or one of the words seed, old and below, which Run and the Python script
    // each translate for themselves.
    const char* verb;
    std::vector<double> reals;
    // Kept apart from the reals because a double cannot hold INT64_MAX; it would round to 2^63 and
    // the two sides would be given different limits.
    std::vector<int64_t> wholes;
};

// Adds a second route to Python for calls that depend on generator state. The whole sequence runs
// in one script, because each draw starts where the previous one stopped, so calls must be made in
// the same order on both sides.
class RandomBuiltins : public MathBuiltins {
protected:
    std::vector<double> Model(const std::vector<SRandomCall>& calls)
    {
        std::string script = kRandomModel;
        const std::string marker = "ORACLES";
        // Puts the quoted folder in place of the first ORACLES in the script, the one in the
        // sys.path line, so the import after it finds the generator module. The macro must expand
        // to a string literal, since it is joined to its neighbours at compile time.
        script.replace(script.find(marker), marker.size(), "'" TEST_SOURCE_DIR "/Support/oracles'");
        std::string input, out;
        for (const SRandomCall& call : calls) {
            input += call.verb;
            for (double r : call.reals) input += " " + Hex(r);
            for (int64_t w : call.wholes) input += " " + std::to_string(w);
            input += "\n";
        }
        EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
        std::vector<double> results;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) results.push_back(std::strtod(line.c_str(), nullptr));
        // The number of answers is not checked against the calls, because seed and old print
        // nothing; the caller counts the answers it uses up.
        return results;
    }

    // Runs a call through the built-ins; seed and old answer nothing.
    static bool Run(const SRandomCall& call, double* result)
    {
        // Held as a std::string so that the comparisons below look at the characters and not at
        // the pointer.
        const std::string verb = call.verb;
        std::vector<ScriptValue> args;
        for (double r : call.reals) args.push_back(Real(r));
        for (int64_t w : call.wholes) args.push_back(ScriptValue::FromInt64(w));
        if (verb == "seed") {
            // The seed is cut to 32 bits before it becomes a real, so -1 is passed as 4294967295.
            Builtin_Call("random_set_seed", {Real(double(uint32_t(call.wholes[0])))});
            return false;
        }
        if (verb == "old") {
            Builtin_Call("random_use_old_version", args);
            return false;
        }
        if (verb == "choose") {
            std::vector<ScriptValue> choices;
            // The choices are the numbers 0 to k - 1, so the value picked is also its index, which
            // is what the model's choose returns.
            for (int64_t i = 0; i < call.wholes[0]; ++i) choices.push_back(Real(double(i)));
            *result = Builtin_Call("choose", choices).real;
            return true;
        }
        // This verb goes straight to the direct-call entry. Its integer becomes a double at the
        // end, as the model's answer does.
        if (verb == "below") {
            *result = double(Fast_IRandomBelow(call.wholes[0]));
            return true;
        }
        *result = Builtin_Call(call.verb, args).real;
        return true;
    }
};

// One long sequence checks the values and also how many generator outputs each call uses up: a
// call that drew one too many or too few would shift the answers after it. Even calls with a
// single possible result, such as irandom of 0 or random_range of 2 and 2, must still draw.
TEST_F(RandomBuiltins, SeededCallsFollowTheGeneratorModel)
{
    constexpr int64_t kMin = INT64_MIN, kMax = INT64_MAX;
    std::vector<SRandomCall> calls;
    for (int64_t seed : {0LL, 12345LL, -1LL, 2147483648LL}) {
        calls.push_back({"seed", {}, {seed}});
        // irandom includes its limit: 6 takes a remainder by 7 and gives 0 to 6, while -3 takes
        // one by 4, negates it and gives -3 to 0. A range may come in either order, so 3 and 1
        // gives 1 to 3. At the int64 limits the added one no longer fits a signed 64-bit integer;
        // Python's integers have no such limit and supply the true result.
        const std::vector<SRandomCall> round = {
            {"random", {10.0}, {}}, {"random", {-3.5}, {}}, {"random_range", {-5, 5}, {}},
            {"random_range", {5, -5}, {}}, {"random_range", {2, 2}, {}},
            {"irandom", {}, {6}}, {"irandom", {}, {-3}}, {"irandom", {}, {0}}, {"irandom", {}, {1000000007}},
            {"irandom_range", {}, {3, 1}}, {"irandom_range", {}, {5, 5}}, {"irandom_range", {}, {-10, 10}},
            {"choose", {}, {4}}, {"choose", {}, {1}}, {"choose", {}, {7}},
            {"irandom", {}, {kMax}}, {"irandom", {}, {kMin}}, {"irandom", {}, {kMin + 1}},
            {"irandom_range", {}, {kMin, kMax}}, {"irandom_range", {}, {kMax, kMin}},
            {"irandom_range", {}, {kMax - 2, kMax}}, {"irandom_range", {}, {kMin, kMin + 1}},
            {"below", {}, {0}}, {"below", {}, {7}}, {"below", {}, {-7}}, {"below", {}, {kMin}},
            {"below", {}, {kMax}},
        };
        calls.insert(calls.end(), round.begin(), round.end());
    }
    // Switching to the old version and back does not reseed: the model changes its mask and keeps
    // its state and index, so the last draw still depends on the ones made in old mode.
    calls.push_back({"old", {}, {1}});
    calls.push_back({"random", {1.0}, {}});
    calls.push_back({"irandom", {}, {99}});
    calls.push_back({"old", {}, {0}});
    calls.push_back({"irandom", {}, {99}});

    const std::vector<double> expected = Model(calls);
    // Counts answers, not calls. Seed and old make Run return false and must not advance it, or
    // later calls would be compared with the wrong line.
    size_t line = 0;
    for (const SRandomCall& call : calls) {
        double got = 0.0;
        if (!Run(call, &got)) continue;
        ASSERT_LT(line, expected.size());
        EXPECT_TRUE(SameBits(got, expected[line])) << call.verb << " at answer " << line;
        ++line;
    }
    // Catches answers left over at the end, which the check inside the loop cannot see.
    EXPECT_EQ(line, expected.size());
}

TEST_F(RandomBuiltins, SeedWordReadsBackUnsigned)
{
    // The seed is kept as a 32-bit word and read back as unsigned, so -1 returns as 4294967295 and
    // 2147483648 does not turn negative.
    for (double seed : {0.0, 77.0, -1.0, 4294967295.0, 2147483648.0}) {
        EXPECT_EQ(Builtin_Call("random_set_seed", {Real(seed)}).real, 0.0);
        const double expected = seed < 0 ? 4294967296.0 + seed : seed;
        EXPECT_EQ(Builtin_Call("random_get_seed", {}).real, expected) << seed;
    }
    // The same seed replays the same draws.
    Builtin_Call("random_set_seed", {Real(99)});
    // A draw moves the generator on, so the two results can only be relied on to agree because the
    // seed is set again in between.
    const double first = Invoke({"random", {1}}).real;
    Builtin_Call("random_set_seed", {Real(99)});
    EXPECT_EQ(Invoke({"random", {1}}).real, first);
    EXPECT_EQ(Builtin_Call("random_use_old_version", {Real(1)}).real, 0.0);
    EXPECT_TRUE(RandomState.oldVersion);
}

// The time that FixedClock answers; the test changes it between rounds without installing the
// clock anew.
int64_t g_clock = 0;
int64_t FixedClock()
{
    return g_clock;
}

// randomize reads the time of day through the engine clock, which the test
// holds still.
TEST_F(RandomBuiltins, RandomizeSeedsFromTheClock)
{
    for (int64_t now : {int64_t(1000), int64_t(0x123456789AB)}) {
        g_clock = now;
        Timing_SetClock(FixedClock);
        // Worked out after the fixed clock is installed, so the test and the built-in see the same
        // time.
        const uint64_t t = uint64_t(Timing_StartTimeOfDay() + Timing_Time());
        const uint32_t low = uint32_t(t & 0xFFFFFFFFu), high = uint32_t(t >> 32);
        // Swaps the halves of the low word and mixes in the sum of both words, wrapped to 32 bits.
        // For a time of 1000, or 0x3E8, the swap gives 0x03E80000 and the seed is 0x03E803E8.
        const uint32_t expected = ((low << 16) | (low >> 16)) ^ uint32_t(high + low);
        for (const char* name : {"randomize", "randomise"}) {
            EXPECT_EQ(Builtin_Call(name, {}).real, double(expected)) << name;
            EXPECT_EQ(Builtin_Call("random_get_seed", {}).real, double(expected)) << name;
        }
    }
    // Stops later tests from reading the frozen time. The checks above are non-fatal, so this line
    // is reached even when one of them fails.
    Timing_SetClock(nullptr);
}

// =================================================== direct-call entries

// Each entry, given the arguments as plain values, answers what its
// built-in answers, and the random ones draw the same outputs.
TEST_F(RandomBuiltins, DirectEntriesEqualTheirBuiltins)
{
    // Each side reseeds just before its own draw. C++ does not fix the order in which function
    // arguments are evaluated, so one seed set ahead of the comparison would leave the second side
    // on a later output.
    const auto seeded = [](auto draw) {
        Random_SetSeed(4242);
        return draw();
    };
    // These values are all exact in single precision, so the casts to float below lose nothing.
    // Both zeros are included because the sign of zero counts in SameBits.
    const double reals[] = {-7.25, -0.0, 0.0, 0.5, 3.0, 1e9};
    for (double x : reals) {
        EXPECT_TRUE(SameBits(Fast_Abs(x), Invoke({"abs", {x}}).real));
        EXPECT_TRUE(SameBits(Fast_Sign(x), Invoke({"sign", {x}}).real));
        EXPECT_TRUE(SameBits(Fast_DegToRad(x), Invoke({"degtorad", {x}}).real));
        EXPECT_TRUE(SameBits(seeded([x] { return Fast_Random(x); }),
                             seeded([x] { return Invoke({"random", {x}}).real; })));
        EXPECT_TRUE(SameBits(seeded([x] { return Fast_RandomRange(x, 2.0); }),
                             seeded([x] { return Invoke({"random_range", {x, 2.0}}).real; })));
        EXPECT_TRUE(
            SameBits(Fast_PointDirection(0, 0, float(x), 1.0f), Invoke({"point_direction", {0, 0, x, 1}}).real));
        EXPECT_TRUE(SameBits(Fast_LengthdirX(3.0f, float(x)), Invoke({"lengthdir_x", {3, x}}).real));
        EXPECT_TRUE(SameBits(Fast_LengthdirY(3.0f, float(x)), Invoke({"lengthdir_y", {3, x}}).real));
    }
    // The limits show whether the added one is computed in a wider type than int32. Dividing by -2
    // puts the other end on the opposite side of zero, 6 to -3 or -3 to 1, and unlike a division
    // by -1 it cannot overflow for INT32_MIN.
    for (int32_t n : {INT32_MIN, -3, 0, 6, INT32_MAX}) {
        EXPECT_EQ(seeded([n] { return double(Fast_IRandom(n)); }),
                  seeded([n] { return Builtin_Call("irandom", {ScriptValue::FromInt32(n)}).real; }));
        EXPECT_EQ(seeded([n] { return double(Fast_IRandomRange(n, n / -2)); }),
                  seeded([n] { return Invoke({"irandom_range", {double(n), double(n / -2)}}).real; }));
    }

    std::vector<ScriptValue> values = {Text("8"), Real(-2), ScriptValue::FromInt32(5), Text("x")};
    // The direct entries take an array of pointers. These point into values, which must not grow
    // or be reassigned while they are in use.
    std::vector<ScriptValue*> pointers;
    for (ScriptValue& value : values) pointers.push_back(&value);
    for (const char* name : {"min", "max", "choose"}) {
        for (int32_t count = 1; count <= 4; ++count) {
            // Raw zeroed bytes stand in for the result slot, so min and max write where no
            // ScriptValue has been constructed yet.
            alignas(ScriptValue) unsigned char storage[sizeof(ScriptValue)] = {};
            auto* fast = reinterpret_cast<ScriptValue*>(storage);
            Random_SetSeed(7);
            const std::string which = name;
            if (which == "min") Fast_Min(fast, count, pointers.data());
            if (which == "max") Fast_Max(fast, count, pointers.data());
            if (which == "choose") {
                // For choose the slot already holds a text, so this case covers replacing an
                // earlier value.
                new (fast) ScriptValue(Text("held before"));
                Fast_Choose(fast, count, pointers.data());
            }
            // Seeding again gives the built-in the same draw, without which choose could pick a
            // different argument.
            Random_SetSeed(7);
            const ScriptValue builtin =
                Builtin_Call(name, std::vector<ScriptValue>(values.begin(), values.begin() + count));
            EXPECT_TRUE(SameValue(*fast, builtin)) << name << " of " << count;
            // The storage is a byte array, so the value's destructor does not run by itself and
            // has to be called before the next round reuses the name.
            fast->~ScriptValue();
        }
    }
    ScriptValue empty;
    // With a count of 0 the null argument array must not be read, and the result becomes a real 0.
    Fast_Min(&empty, 0, nullptr);
    EXPECT_TRUE(empty.kind == KIND_NUMBER && empty.real == 0.0);
}

TEST_F(MathBuiltins, DirectSinAndCosWorkInDoublePrecision)
{
    // Unlike the built-ins called by name, these results are not rounded to single precision: the
    // values for 0.5 must equal std::sin and std::cos to the last bit. Tiny results still become
    // 0, so the sine of pi, about 1.2e-16 in doubles, is expected as 0.0, and so is the sine of
    // 1e-6.
    const struct {
        double x, sine, cosine;
    } cases[] = {
        {0.0, 0.0, 1.0},
        {3.141592653589793, 0.0, -1.0},
        {1.5707963267948966, 1.0, 0.0},
        {0.5, std::sin(0.5), std::cos(0.5)},
        {1e-6, 0.0, std::cos(1e-6)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(SameBits(Fast_Sin(c.x), c.sine)) << c.x;
        EXPECT_TRUE(SameBits(Fast_Cos(c.x), c.cosine)) << c.x;
    }
}

// ================================================ the int64 extremes

// Spans and magnitudes of the int64 extremes are counted unsigned, and 0
// divides nothing: under the sanitizers none of these may overflow.
TEST_F(RandomBuiltins, ExtremeArgumentsStayInRange)
{
    // No seed is set here, so the checks are about limits that must hold for any draw, not about
    // particular values.
    for (int round = 0; round < 64; ++round) {
        const double top = Builtin_Call("irandom", {ScriptValue::FromInt64(INT64_MAX)}).real;
        // The upper bound is not a double; the literal rounds to 2^63. A draw close to INT64_MAX
        // rounds up in the same way when it becomes a real, so it still passes.
        EXPECT_TRUE(top >= 0.0 && top <= 9223372036854775807.0);
        const double bottom = Builtin_Call("irandom", {ScriptValue::FromInt64(INT64_MIN)}).real;
        EXPECT_TRUE(bottom <= 0.0 && bottom >= -9223372036854775808.0);
        const double any = Builtin_Call("irandom_range",
                                        {ScriptValue::FromInt64(INT64_MIN), ScriptValue::FromInt64(INT64_MAX)})
                               .real;
        EXPECT_TRUE(any >= -9223372036854775808.0 && any <= 9223372036854775807.0);
        EXPECT_EQ(Fast_IRandomBelow(0), 0);
        const int64_t below = Fast_IRandomBelow(INT64_MIN);
        // A remainder by 2^63 is at most 2^63 - 1, so its negative stays strictly above INT64_MIN.
        EXPECT_TRUE(below <= 0 && below > INT64_MIN);
        // A remainder by 1 is 0 for whatever was drawn.
        EXPECT_EQ(Fast_IRandomBelow(1), 0);
    }
}

}  // namespace
