// Comparison and conversion instructions: the typed Cmp kinds over every
// class pair and their edges (the epsilon, identity of arrays, strings,
// wrapping differences, NaN), kind 0, the typed Conv table against a
// Python model of C's conversions, Conv's reports, its object-runtime
// forms, and the pre-decoded int32-to-variable form against the general
// one.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Base/ZQObjectBase.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "VMOperatorSupport.h"
#include "support/Oracle.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// In the case rows the type of the element on top of the stack comes first, so the right operand's
// type precedes the left's.
constexpr uint32_t D = VM_TYPE_DOUBLE, F = VM_TYPE_FLOAT, I = VM_TYPE_INT32, L = VM_TYPE_INT64, B = VM_TYPE_BOOL,
                   V = VM_TYPE_VARIABLE, S = VM_TYPE_STRING;

ScriptValue TextValue(const char* text)
{
    ScriptValue v;
    ScriptValue_CreateString(&v, text);
    return v;
}

// Sets the fields directly and takes no reference for the payload. This gives values such as a
// KIND_STRING whose pointer is null, or an object whose lifetime stays with the test.
ScriptValue KindValue(uint32_t kind, int64_t payload = 0)
{
    ScriptValue v;
    v.kind = kind;
    v.i64 = payload;
    return v;
}

// Writing element 0 of an undefined value turns it into an array. Each call makes a separate one,
// which the identity test depends on.
ScriptValue ArrayValue()
{
    ScriptValue v;
    *Array_GetElementForWrite(&v, 0) = ScriptValue::FromReal(1);
    return v;
}

uint32_t CmpWord(uint32_t kind, uint32_t type1, uint32_t type2)
{
    // The kind sits above the low byte of the immediate, so kind 3 is passed as 0x300.
    return OperatorWord(VM_OP_CMP, type1, type2, kind << 8);
}

// The values must stay consecutive and in this order: RunCmpCases counts from LT to GT, and each
// kind's place in the answer string follows from it.
enum { LT = 1, LE = 2, EQ = 3, NE = 4, GE = 5, GT = 6 };

// A comparison: left pushed, then right; the six typed kinds' answers in
// the order < <= == != >= >, as "101011".
struct SCmpCase {
    const char* what;
    std::function<void(CHandlerStack&)> push;
    // type1 describes the right operand, which was pushed last and is on top; type2 describes the
    // left. Double 3 against int32 2 is therefore I, D.
    uint32_t type1, type2;
    const char* answers;
    // The same report is expected from each of the six kinds; the empty default means that none is
    // expected.
    const char* report = "";
};

// Builds the answer string one kind at a time. Running an instruction consumes its operands, so
// every kind gets a fresh stack and pushes them again.
void RunCmpCases(const std::vector<SCmpCase>& cases)
{
    CReports reports;
    for (const SCmpCase& c : cases) {
        std::string got;
        for (uint32_t kind = LT; kind <= GT; ++kind) {
            CHandlerStack s;
            c.push(s);
            reports.Start();
            s.Run(CmpWord(kind, c.type1, c.type2));
            EXPECT_EQ(reports.Last(), c.report) << c.what << " kind " << kind;
            // A comparison leaves one 4-byte result whatever its operands were. The check precedes
            // the Pop, and as an ASSERT it leaves this helper, so a wrong depth also skips the
            // remaining rows.
            ASSERT_EQ(s.Depth(), 4) << c.what;
            got += s.Pop<int32_t>() != 0 ? '1' : '0';
        }
        EXPECT_EQ(got, c.answers) << c.what;
    }
}

}  // namespace

// Four answer patterns occur: "110100" is less, "011010" equal, "000111" greater, and "000100" not
// comparable, where only != holds.
TEST(VMOperatorCompare, TypedKindsOverEveryClassPair)
{
    const double a = 0.1 + 0.2;
    // Several rows follow from taking the sign of a difference. INT32_MIN - 1 wraps to INT32_MAX,
    // so the smaller number answers as greater. Bool 1 against 0.4 leaves 0.6, which truncates to
    // 0 and answers equal. 0.1 + 0.2 exceeds 0.3 by about 5.6e-17, which the epsilon absorbs. NaN
    // against 1 answers as less.
    RunCmpCases({
        {"0.1 + 0.2 against 0.3", [a](CHandlerStack& s) { s.Push(a).Push(0.3); }, D, D, "011010"},
        {"1 against 2", [](CHandlerStack& s) { s.Push(1.0).Push(2.0); }, D, D, "110100"},
        {"double 3 against int32 2", [](CHandlerStack& s) { s.Push(3.0).Push(2); }, I, D, "000111"},
        {"int64 2 against double 2", [](CHandlerStack& s) { s.Push(int64_t(2)).Push(2.0); }, D, L, "011010"},
        {"int32 -2^31 < 1 wraps to false", [](CHandlerStack& s) { s.Push(INT32_MIN).Push(1); }, I, I, "000111"},
        {"bool 1 against int32 1", [](CHandlerStack& s) { s.Push(1).Push(1); }, I, B, "011010"},
        {"int64 min against 1 wraps", [](CHandlerStack& s) { s.Push(INT64_MIN).Push(int64_t(1)); }, L, L, "000111"},
        {"int32 against int64", [](CHandlerStack& s) { s.Push(5).Push(int64_t(7)); }, L, I, "110100"},
        {"bool 1 against 0.4 truncates the difference", [](CHandlerStack& s) { s.Push(1).Push(0.4); }, D, B,
         "011010"},
        {"bool 0 against a string", [](CHandlerStack& s) { s.Push(0).PushString("x"); }, S, B, "110100"},
        {"a null string against bool 0", [](CHandlerStack& s) { s.PushString(nullptr).Push(0); }, B, S, "011010"},
        {"abc against abd", [](CHandlerStack& s) { s.PushString("abc").PushString("abd"); }, S, S, "110100"},
        {"a null string variable against the empty one",
         [](CHandlerStack& s) { s.PushValue(KindValue(KIND_STRING)).PushString(""); }, S, V, "011010"},
        {"a null string against a text", [](CHandlerStack& s) { s.PushString(nullptr).PushString("a"); }, S, S,
         "000111"},
        {"a text against a null string", [](CHandlerStack& s) { s.PushString("a").PushString(nullptr); }, S, S,
         "000111"},
        {"a number against a string", [](CHandlerStack& s) { s.Push(1.0).PushString("1"); }, S, D, "000100"},
        {"a float has no pair", [](CHandlerStack& s) { s.Push(1.0f).Push(1.0f); }, F, F, "000100"},
        {"two undefined values", [](CHandlerStack& s) { s.PushValue(ScriptValue()).PushValue(ScriptValue()); }, V, V,
         "011010"},
        {"undefined against a number", [](CHandlerStack& s) { s.PushValue(ScriptValue()).Push(0.0); }, D, V,
         "000100"},
        {"NaN against 1", [](CHandlerStack& s) { s.Push(kNaN).Push(1.0); }, D, D, "110100"},
        {"a bool variable reads as a double", [](CHandlerStack& s) { s.PushValue(ScriptValue::FromBool(true)).Push(1); },
         I, V, "011010"},
        {"null reports as malformed on the left",
         [](CHandlerStack& s) { s.PushValue(KindValue(KIND_NULL)).Push(1.0); }, D, V, "000100",
         "DoSet :2: Malformed variable"},
        {"null reports as malformed on the right",
         [](CHandlerStack& s) { s.Push(1.0).PushValue(KindValue(KIND_NULL)); }, V, D, "000100",
         "DoSet :1: Malformed variable"},
    });
}

TEST(VMOperatorCompare, TheEpsilonIsTheRuntimeSetting)
{
    // Math_Epsilon is global, so it has to be put back for the tests that run later. A failed
    // ASSERT in RunCmpCases returns only from that helper, and the restore below still runs.
    const double saved = Math_Epsilon;
    Math_Epsilon = 0;
    RunCmpCases({{"0.1 + 0.2 against 0.3 without an epsilon",
                  [](CHandlerStack& s) { s.Push(0.1 + 0.2).Push(0.3); }, D, D, "000111"}});
    // 1 and 1.4 differ by 0.4, which is inside 0.5, so they count as equal.
    Math_Epsilon = 0.5;
    RunCmpCases({{"1 against 1.4 within 0.5", [](CHandlerStack& s) { s.Push(1.0).Push(1.4); }, D, D, "011010"}});
    Math_Epsilon = saved;
}

TEST(VMOperatorCompare, ArraysCompareByIdentity)
{
    ScriptValue array = ArrayValue();
    ScriptValue other = ArrayValue();
    // Arrays are ordered by address, whatever they hold. Both arrays here have the same content,
    // and which lies lower is up to the allocator, so the expected answers are worked out at run
    // time.
    RunCmpCases({
        {"one array twice", [&](CHandlerStack& s) { s.PushValue(array).PushValue(array); }, V, V, "011010"},
        {"two arrays", [&](CHandlerStack& s) { s.PushValue(array).PushValue(other); }, V, V,
         array.arr < other.arr ? "110100" : "000111"},
    });
    // The array was pushed 18 times over the twelve runs, twice in six of them and once in the
    // other six; only the test's own reference may remain.
    EXPECT_EQ(array.arr->refCount, 1);
}

TEST(VMOperatorCompare, KindZeroIsFalseAndReleasesItsOperands)
{
    ScriptValue kept = TextValue("kept");
    CReports reports;
    CHandlerStack s;
    s.PushValue(kept).PushValue(kept);
    // One reference belongs to kept and one to each of the two stack elements.
    EXPECT_EQ(kept.str->refCount, 3);
    reports.Start();
    // Kind 0 selects no comparison, yet it must still take both operands off the stack, drop their
    // string references and leave an int32 0. Otherwise the depth or the final count of 1 would be
    // off.
    s.Run(CmpWord(0, V, V));
    EXPECT_TRUE(reports.None());
    EXPECT_EQ(s.Pop<int32_t>(), 0);
    EXPECT_EQ(s.Depth(), 0);
    EXPECT_EQ(kept.str->refCount, 1);
}

TEST(VMOperatorCompare, ObjectRuntimeOrderOfNaNIsFalseBothWays)
{
    CReports reports;
    // The typed kinds 1 and 2 both answer true for NaN against 1, as the "110100" row above shows;
    // kinds 9 and 10 must both answer 0 for the same operands.
    for (uint32_t kind : {9u, 10u}) {
        CHandlerStack s;
        s.Push(kNaN).Push(1.0);
        reports.Start();
        s.Run(CmpWord(kind, D, D));
        EXPECT_EQ(s.Pop<int32_t>(), 0) << kind;
    }
}

// ================================================================ Conv ===

namespace {

// C's conversions as the Conv table names them: truncation, rounding to
// float, atof/atoi/atol, "%g", "%d", "true". A case a line: "<target>
// <source class> <value>"; a string source's value is the rest of the
// line. An answer: "<tag> <value>", the tag the target's letter or, for a
// variable, "v" and the kind's letter.
const char* const kConvModel = R"PY(
import sys, math, re, struct
I32 = 2**31
I64 = 2**63
def w32(x): return (x + I32) % (2 * I32) - I32
def trunc64(d):
    if math.isnan(d) or not (-2.0**63 <= d < 2.0**63): return -I64
    return int(d)
def trunc32(d):
    if math.isnan(d) or not (-2147483649.0 < d < 2147483648.0): return -I32
    return int(d)
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def atof(t):
    m = re.match(r'\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?', t)
    return float(m.group(0)) if m else 0.0
def atoll(t):
    m = re.match(r'\s*[+-]?\d+', t)
    return max(-I64, min(I64 - 1, int(m.group(0)))) if m else 0
def conv(tt, st, raw):
    v = raw if st == 's' else float(raw) if st in ('d', 'f') else int(raw)
    if st == 'b': v = 1 if v != 0 else 0
    if tt == 'd':
        if st == 'f': return 'd %r' % float(trunc64(v))
        return 'd %r' % (atof(v) if st == 's' else float(v))
    if tt == 'f': return 'f %r' % f32(atof(v) if st == 's' else float(v))
    if tt == 'i':
        if st in ('d', 'f'): return 'i %d' % trunc32(v)
        return 'i %d' % w32(atoll(v) if st == 's' else v)
    if tt == 'l':
        if st in ('d', 'f'): return 'l %d' % trunc64(v)
        return 'l %d' % (atoll(v) if st == 's' else v)
    if tt == 'b':
        if st == 'd': return 'b %d' % (0 if v <= 0.5 else 1)
        if st == 'f': return 'b %d' % (1 if v > 0.5 else 0)
        if st == 's': return 'b %d' % (1 if v == 'true' else 0)
        return 'b %d' % (1 if v > 0 else 0)
    if tt == 'v':
        if st == 's': return 'vs ' + v
        if st == 'l': return 'vl %d' % v
        if st == 'b': return 'vb %r' % float(v)
        return 'vn %r' % float(v)
    if st in ('d', 'f'): return 's ' + ('%g' % v)
    if st == 'b': return 's ' + ('true' if v else 'false')
    return 's ' + (v if st == 's' else '%d' % v)
out = []
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    tt, st, raw = line[0], line[2], line[4:]
    out.append(conv(tt, st, raw))
print('\n'.join(out))
)PY";

// A source: how to push it, its type in the word, and what the model sees
// (its class letter and value).
struct SSourceCase {
    std::function<void(CHandlerStack&)> push;
    // The type the instruction word names, which can differ from the model's class: a variable
    // holding 0.5 is pushed as V while the model sees "d 0.5".
    uint32_t type;
    std::string model;  // "<class> <value>"
};

// Seventeen significant digits bring a double back exactly, so the model works on the same value
// as the handler. Minus zero, infinity and NaN also pass through as text.
std::string Number(double d)
{
    char text[40];
    snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// Most values are listed twice, as a bare stack element and inside a variable, with the same model
// line, so both routes must give the same answer.
std::vector<SSourceCase> Sources()
{
    std::vector<SSourceCase> all;
    // The values sit around the limits: 0.5 and 0.51 on either side of the bool threshold, 3e9
    // beyond int32 and 1e21 beyond int64.
    for (double d : {0.5, 0.51, 2.7, -2.7, 1e21, 0.1, 3e9, -0.0, kNaN, HUGE_VAL, 123456789.0}) {
        all.push_back({[d](CHandlerStack& s) { s.Push(d); }, D, "d " + Number(d)});
        all.push_back({[d](CHandlerStack& s) { s.PushValue(ScriptValue::FromReal(d)); }, V, "d " + Number(d)});
        // The model must get the value after rounding to float, so the float is widened again for
        // printing: 0.1 is sent as 0.10000000149011612.
        const float f = float(d);
        all.push_back({[f](CHandlerStack& s) { s.Push(f); }, F, "f " + Number(double(f))});
    }
    for (int32_t i : {0, 1, -1, 7, INT32_MIN, INT32_MAX}) {
        all.push_back({[i](CHandlerStack& s) { s.Push(i); }, I, "i " + std::to_string(i)});
        all.push_back({[i](CHandlerStack& s) { s.PushValue(ScriptValue::FromInt32(i)); }, V, "i " + std::to_string(i)});
    }
    // Narrowing to int32 keeps the low 32 bits, so 2^40 becomes 0.
    for (int64_t l : {int64_t(0), int64_t(-5), INT64_C(1) << 40, INT64_MIN, INT64_C(0x1234567890)}) {
        all.push_back({[l](CHandlerStack& s) { s.Push(l); }, L, "l " + std::to_string(l)});
        all.push_back({[l](CHandlerStack& s) { s.PushValue(ScriptValue::FromInt64(l)); }, V, "l " + std::to_string(l)});
    }
    // A bool element is pushed as an int32. The 5 checks that any nonzero value counts as 1 when
    // converted.
    for (int32_t b : {0, 1, 5}) all.push_back({[b](CHandlerStack& s) { s.Push(b); }, B, "b " + std::to_string(b)});
    // A bool held in a variable is modelled as a double, so it turns into the text "1", while a
    // bool element turns into "true".
    for (bool b : {false, true})
        all.push_back({[b](CHandlerStack& s) { s.PushValue(ScriptValue::FromBool(b)); }, V, b ? "d 1" : "d 0"});
    // The texts show where parsing stops and wraps: "1e3x" is 1000 as a double but 1 as an
    // integer, and "99999999999" wraps to 1215752191 as an int32.
    for (const char* t : {"12.5", "-3", "true", "", "abc", " 7", "1e3x", "99999999999"}) {
        all.push_back({[t](CHandlerStack& s) { s.PushString(t); }, S, std::string("s ") + t});
        all.push_back({[t](CHandlerStack& s) { s.PushValue(TextValue(t)); }, V, std::string("s ") + t});
    }
    // A null string converts like an empty text. Undefined and null variables, in the next two
    // rows, convert like a false bool, so their text is "false".
    all.push_back({[](CHandlerStack& s) { s.PushString(nullptr); }, S, "s "});
    all.push_back({[](CHandlerStack& s) { s.PushValue(ScriptValue()); }, V, "b 0"});
    all.push_back({[](CHandlerStack& s) { s.PushValue(KindValue(KIND_NULL)); }, V, "b 0"});
    return all;
}

// Input lines are written and answers read back by looping over this table in the same order. The
// letter picks both the model's rule and the way PopConverted pops the result.
const struct {
    uint32_t type;
    char letter;
} kTargets[] = {{D, 'd'}, {F, 'f'}, {I, 'i'}, {L, 'l'}, {B, 'b'}, {V, 'v'}, {S, 's'}};

// What the Conv left, as the model writes it; numbers are read back as
// numbers by Agrees.
std::string PopConverted(CHandlerStack& s, char target)
{
    char text[64];
    // Each case pops the size its target should have left, so the caller's depth check afterwards
    // also finds leftover bytes. A bool is popped as an int32, and 'v' leaves the switch to be
    // read as a variable.
    switch (target) {
    case 'd': snprintf(text, sizeof text, "d %.17g", s.Pop<double>()); return text;
    case 'f': snprintf(text, sizeof text, "f %.17g", double(s.Pop<float>())); return text;
    case 'i': snprintf(text, sizeof text, "i %d", s.Pop<int32_t>()); return text;
    case 'l': snprintf(text, sizeof text, "l %" PRId64, s.Pop<int64_t>()); return text;
    case 'b': snprintf(text, sizeof text, "b %d", s.Pop<int32_t>()); return text;
    case 's': {
        const std::string t = s.PopString();
        // The model has no null string, so a null result is compared as an empty one.
        return "s " + (t == "(null)" ? std::string() : t);
    }
    default: break;
    }
    const ScriptValue v = s.PopValue();
    switch (v.Kind()) {
    case KIND_STRING: {
        const char* t = ScriptValue_GetText(&v);
        return std::string("vs ") + (t != nullptr ? t : "");
    }
    case KIND_INT64: snprintf(text, sizeof text, "vl %" PRId64, v.i64); return text;
    case KIND_BOOL: snprintf(text, sizeof text, "vb %.17g", v.real); return text;
    case KIND_NUMBER: snprintf(text, sizeof text, "vn %.17g", v.real); return text;
    // The tag "kind" matches none of the model's, so an unexpected kind fails the comparison and
    // its number shows in the message.
    default: return "kind " + std::to_string(v.Kind());
    }
}

// The tags must match before values are compared. Floating-point answers are then parsed, because
// the two sides print differently: "d 2" and "d 2.0" agree. Integers, bools and texts must match
// character for character.
bool Agrees(const std::string& ours, const std::string& model)
{
    const size_t space = ours.find(' ');
    if (ours.substr(0, space) != model.substr(0, model.find(' '))) return false;
    const std::string tag = ours.substr(0, space);
    if (tag != "d" && tag != "f" && tag != "vn" && tag != "vb") return ours == model;
    const double a = strtod(ours.c_str() + space + 1, nullptr);
    const double b = strtod(model.c_str() + space + 1, nullptr);
    // NaN equals nothing, itself included, so two NaNs are accepted here before the == below.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Zero and minus zero compare equal, so the sign bit is checked as well.
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

TEST(VMOperatorConvert, EverySourceToEveryTargetAgreesWithTheModel)
{
    const std::vector<SSourceCase> sources = Sources();
    std::string input;
    // One Python run answers everything: 79 sources and 7 targets make 553 lines. The loops below
    // must keep this nesting, since answers are matched to cases by position alone.
    for (const auto& target : kTargets)
        for (const SSourceCase& source : sources) input += std::string(1, target.letter) + " " + source.model + "\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kConvModel, input, &out)) << out;
    std::istringstream lines(out);
    CReports reports;
    for (const auto& target : kTargets) {
        for (const SSourceCase& source : sources) {
            std::string answer;
            std::getline(lines, answer);
            CHandlerStack s;
            source.push(s);
            const int32_t sourceBytes = s.Depth();
            reports.Start();
            s.Run(OperatorWord(VM_OP_CONV, source.type, target.type));
            const std::string what = std::string(1, target.letter) + " from " + source.model + " (type " +
                                     std::to_string(source.type) + ")";
            EXPECT_TRUE(reports.None()) << what << ": " << reports.Last();
            // The source must be gone and only the target's element left, for example 16 bytes
            // after an int32 becomes a variable.
            EXPECT_EQ(s.Depth(), VM_StackTypeSize(target.type)) << what << " (source took " << sourceBytes << ")";
            const std::string ours = PopConverted(s, target.letter);
            EXPECT_TRUE(Agrees(ours, answer)) << what << ": ours " << ours << ", model " << answer;
            EXPECT_EQ(s.Depth(), 0) << what;
        }
    }
}

TEST(VMOperatorConvert, TheConversionEdges)
{
    // These expectations are written by hand and hold without Python. They are compared as exact
    // text, not through Agrees, so each must be spelled as PopConverted prints it: float 2.7
    // becomes "d 2", its fraction already cut off.
    const struct {
        const char* what;
        std::function<void(CHandlerStack&)> push;
        uint32_t source, target;
        char letter;
        const char* expect;
    } cases[] = {
        {"0.5 to bool", [](CHandlerStack& s) { s.Push(0.5); }, D, B, 'b', "b 0"},
        {"0.51 to bool", [](CHandlerStack& s) { s.Push(0.51); }, D, B, 'b', "b 1"},
        {"float 2.7 to double", [](CHandlerStack& s) { s.Push(2.7f); }, F, D, 'd', "d 2"},
        {"undefined to string", [](CHandlerStack& s) { s.PushValue(ScriptValue()); }, V, S, 's', "s false"},
        {"1e21 to string", [](CHandlerStack& s) { s.Push(1e21); }, D, S, 's', "s 1e+21"},
        {"0.1 to string", [](CHandlerStack& s) { s.Push(0.1); }, D, S, 's', "s 0.1"},
        {"1e300 to float is infinity", [](CHandlerStack& s) { s.Push(-1e300); }, D, F, 'f', "f -inf"},
        {"a text past the floats to float", [](CHandlerStack& s) { s.PushString("1e39"); }, S, F, 'f', "f inf"},
        {"a bool variable to a variable is a number", [](CHandlerStack& s) {
             s.PushValue(ScriptValue::FromBool(true)); }, V, V, 'v', "vn 1"},
        {"an int32 variable to a variable is a number", [](CHandlerStack& s) {
             s.PushValue(ScriptValue::FromInt32(4)); }, V, V, 'v', "vn 4"},
        {"a string element to a variable moves its reference", [](CHandlerStack& s) { s.PushString("ab"); }, S, V, 'v',
         "vs ab"},
    };
    CReports reports;
    for (const auto& c : cases) {
        CHandlerStack s;
        c.push(s);
        reports.Start();
        s.Run(OperatorWord(VM_OP_CONV, c.source, c.target));
        EXPECT_TRUE(reports.None()) << c.what;
        EXPECT_EQ(PopConverted(s, c.letter), c.expect) << c.what;
        EXPECT_EQ(s.Depth(), 0) << c.what;
    }
}

TEST(VMOperatorConvert, UnconvertibleVariablesReportAndLeaveTheTargetsElement)
{
    ZQObjectBase* object = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    ASSERT_NE(object, nullptr);
    const struct {
        const char* report;
        // A function, not a stored value, because every target needs its own value to push. The
        // object row only wraps the pointer, and the object is freed at the end of the test.
        std::function<ScriptValue()> make;
    } cases[] = {
        {"DoConv :1: illegal array use", ArrayValue},
        {"DoConv :1: illegal pointer use", [] { return KindValue(KIND_PTR, 16); }},
        {"DoConv :1: Could not find variable", [] { return ScriptValue::Unset(); }},
        {"DoConv :1: Malformed variable", [object] { return KindValue(KIND_OBJECT, int64_t(uintptr_t(object))); }},
    };
    CReports reports;
    for (const auto& c : cases) {
        for (const auto& target : kTargets) {
            CHandlerStack s;
            s.PushValue(c.make());
            reports.Start();
            s.Run(OperatorWord(VM_OP_CONV, V, target.type));
            EXPECT_EQ(reports.Last(), c.report) << target.letter;
            // A failed conversion still has to leave an element of the target's size, or whatever
            // runs next would find the stack misaligned.
            ASSERT_EQ(s.Depth(), VM_StackTypeSize(target.type)) << c.report << " to " << target.letter;
            if (target.type == V) {
                // The variable stays as it was.
                EXPECT_EQ(c.make().Kind(), s.PopValue().Kind()) << c.report;
            } else {
                const std::string left = PopConverted(s, target.letter);
                // After the report the element reads as zero, such as "i 0", or as an empty or
                // null string.
                EXPECT_TRUE(left == std::string(1, target.letter) + " 0" || left == "s ") << left;
            }
        }
    }
    CHandlerStack s;
    // A target type without a conversion is a different failure: the error is reported and the
    // source element stays on the stack unchanged.
    s.Push(1.0);
    reports.Start();
    s.Run(OperatorWord(VM_OP_CONV, D, VM_TYPE_DEBUG_STRING));
    EXPECT_EQ(reports.Last(), "DoConv :: Execution Error");
    EXPECT_EQ(s.Pop<double>(), 1.0);
    ZQObjectBase::Free(object);
}

TEST(VMOperatorConvert, ThePreDecodedIntToVariableEqualsTheGeneralConv)
{
    const uint32_t word = OperatorWord(VM_OP_CONV, I, V);
    for (int32_t i : {0, 1, -1, 12345, INT32_MIN, INT32_MAX}) {
        CHandlerStack general;
        CHandlerStack special;
        // Both stacks start with the same filler below the int32, so a difference afterwards comes
        // from the handlers.
        general.Push(int64_t(0x1122334455667788)).Push(int64_t(0x99AABBCCDDEEFF00)).Push(i);
        special.Push(int64_t(0x1122334455667788)).Push(int64_t(0x99AABBCCDDEEFF00)).Push(i);
        general.Run(word);
        special.RunWith(DoConvIntToVariable, word);
        ASSERT_EQ(general.Depth(), special.Depth()) << i;
        // The converted variable is 16 bytes and lies at the top, so this compares its whole
        // representation, including bytes that the kind and value checks below do not look at.
        EXPECT_EQ(memcmp(general.Top(), special.Top(), 16), 0) << i;
        const ScriptValue v = special.PopValue();
        EXPECT_EQ(v.Kind(), KIND_NUMBER);
        // A double holds every int32 exactly, so plain equality is enough.
        EXPECT_EQ(v.real, double(i));
        EXPECT_EQ(special.Depth(), general.Depth() - 16);
    }
}
