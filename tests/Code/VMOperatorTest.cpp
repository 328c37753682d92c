// Arithmetic, logical and shift instructions in their typed form: every
// key of the operators' tables over raw elements and variables against a
// Python model of the arithmetic, the edges of each operator, the string
// forms, every failure text with the stack left as verified, and the
// unary instructions. The handlers are called directly on a stack of the
// test's own.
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
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Operators.h"
#include "VMOperatorSupport.h"
#include "support/Oracle.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kMaskSign = 0x8000;  // Shr: bit 15

// ============================================================ the model ===

// The typed arithmetic as the operators' tables give it: the result type
// of each key, int32 and int64 wrapping, truncating division, C's fmod,
// masked shifts. One case a line: "op lefttype leftvalue righttype
// rightvalue bit15"; one answer a line: "<d|i|l|b> value", "E <type>
// <text>" for a reported zero divisor, "N" when no rule covers the key.
const char* const kTypedModel = R"PY(
import sys, math, struct
I32 = 2**31
I64 = 2**63
def w32(x): return (x + I32) % (2 * I32) - I32
def w64(x): return (x + I64) % (2 * I64) - I64
def trunc64(d):
    if math.isnan(d) or not (-2.0**63 <= d < 2.0**63): return -I64
    return int(d)
def trunc32(d):
    if math.isnan(d) or not (-2147483649.0 < d < 2147483648.0): return -I32
    return int(d)
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q
def trem(a, b): return a - tdiv(a, b) * b
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def rdiv(a, b):
    if b == 0:
        if a == 0 or math.isnan(a): return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b
def fmod(a, b):
    if math.isnan(a) or math.isnan(b) or math.isinf(a): return math.nan
    if math.isinf(b): return a
    return math.fmod(a, b)
NUM = ('d', 'i', 'l')
def rtype(op, l, r):
    if l in NUM and r in NUM:
        if op == 'rem' and l == 'd' and r == 'l': return 'l'
        if 'd' in (l, r): return 'd'
        return 'l' if 'l' in (l, r) else 'i'
    if l == 'b' and r == 'b' and op in ('and', 'or', 'xor'): return 'b'
    if op in ('and', 'or') and sorted((l, r)) == ['b', 'd']: return 'd'
    return None
def wrap(t, v): return w32(v) if t == 'i' else w64(v)
def asint(t, v): return trunc64(v) if t == 'd' else v
def bits(op, a, b): return a & b if op == 'and' else a | b if op == 'or' else a ^ b
def compute(op, t, lt, lv, rt, rv, masked):
    zero = 'E %s Do%s :: Divide by zero' % (t, op.capitalize())
    if op in ('add', 'sub', 'mul', 'div'):
        f = {'add': lambda a, b: a + b, 'sub': lambda a, b: a - b, 'mul': lambda a, b: a * b}.get(op)
        if t == 'd':
            a, b = float(lv), float(rv)
            return rdiv(a, b) if op == 'div' else f(a, b)
        if op == 'div':
            if rv == 0: return zero
            return wrap(t, tdiv(lv, rv))
        return wrap(t, f(lv, rv))
    if op == 'rem':
        a, b = asint(lt, lv), asint(rt, rv)
        if b == 0: return zero
        if t == 'i': return w32(tdiv(a, b))
        q = w64(tdiv(a, b))
        return float(q) if t == 'd' else q
    if op == 'mod':
        if t == 'd':
            if (rt == 'd' and abs(rv) < 1e-10) or (rt != 'd' and rv == 0): return zero
            return fmod(float(lv), float(rv))
        if rv == 0: return zero
        return wrap(t, trem(lv, rv))
    if op in ('and', 'or', 'xor'):
        if t == 'b': return int(bits(op, int(lv != 0), int(rv != 0)))
        if t == 'd':
            def operand(ty, v):
                if ty == 'b': return (1 if v == 1 else 0) if op == 'or' else v
                return asint(ty, v)
            return float(w64(bits(op, operand(lt, lv), operand(rt, rv))))
        return wrap(t, bits(op, lv, rv))
    count = asint(rt, rv)
    narrow = lt == 'i' and t != 'l'
    if op == 'shl':
        v = w32(lv << (count & 31)) if narrow else w64(asint(lt, lv) << (count & 63))
        return float(v) if t == 'd' else v
    if narrow:
        m = (lv >> (count & 31)) & (0x7FFFFFFF if masked else 0xFFFFFFFF)
        return float(m) if t == 'd' else w32(m)
    m = (asint(lt, lv) >> (count & 63)) & (2**63 - 1 if masked else 2**64 - 1)
    return float(m) if t == 'd' else w64(m)
def unary(op, t, v):
    if op == 'neg':
        if t == 'd' or t == 'f': return -v
        return wrap(t, -v) if t != 'b' else w32(-v)
    if t == 'd': return float(~trunc64(v))
    if t == 'f': return f32(float(~trunc32(v)))
    if t == 'b': return 1 if v == 0 else 0
    return ~v
def value(t, text): return float(text) if t in ('d', 'f') else int(text)
out = []
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    p = line.split(' ')
    op = p[0]
    if op in ('neg', 'not'):
        t = p[1]
        r = unary(op, t, value(t, p[2]))
        out.append('%s %r' % (t, r))
        continue
    lt, lv, rt, rv = p[1], value(p[1], p[2]), p[3], value(p[3], p[4])
    t = rtype(op, lt, rt)
    if t is None:
        out.append('N')
        continue
    r = compute(op, t, lt, lv, rt, rv, p[5] == '1')
    out.append(r if isinstance(r, str) else '%s %r' % (t, r))
print('\n'.join(out))
)PY";

// ============================================================ operands ===

// An operand as the model and the stack see it: its type letter, and a
// double or an integer.
struct SOperand {
    char type;  // 'd', 'f', 'i', 'l', 'b'
    double d;
    int64_t l;
};

std::vector<SOperand> Operands()
{
    std::vector<SOperand> all;
    for (double d : {7.9, -7.0, 2.5, 0.5, 3.0, -8.0, 1e-11, 0.0, -0.0, 1e300, -2.5, kNaN, 2147483648.0})
        all.push_back({'d', d, 0});
    for (int64_t i : {int64_t(INT32_MAX), int64_t(1), int64_t(INT32_MIN), int64_t(-1), int64_t(7), int64_t(3),
                      int64_t(0), int64_t(-8), int64_t(33)})
        all.push_back({'i', 0, i});
    for (int64_t l : {INT64_C(1) << 62, int64_t(-1), int64_t(7), int64_t(3), int64_t(0), INT64_MIN, int64_t(-8),
                      int64_t(65), INT64_MAX})
        all.push_back({'l', 0, l});
    for (int64_t b : {0, 1, 5}) all.push_back({'b', 0, b});
    return all;
}

uint32_t VMType(char type)
{
    switch (type) {
    case 'd': return VM_TYPE_DOUBLE;
    case 'f': return VM_TYPE_FLOAT;
    case 'i': return VM_TYPE_INT32;
    case 'l': return VM_TYPE_INT64;
    default: return VM_TYPE_BOOL;
    }
}

std::string Text(const SOperand& o)
{
    char text[48];
    if (o.type == 'd' || o.type == 'f') snprintf(text, sizeof text, "%c %.17g", o.type, o.d);
    else snprintf(text, sizeof text, "%c %" PRId64, o.type, o.l);
    return text;
}

// The operand as a raw element or as a variable of its kind (a bool has
// no variable of its own: a bool value is read as a double).
void PushOperand(CHandlerStack& s, const SOperand& o, bool variable)
{
    if (variable) {
        if (o.type == 'd') s.PushValue(ScriptValue::FromReal(o.d));
        else if (o.type == 'i') s.PushValue(ScriptValue::FromInt32(int32_t(o.l)));
        else s.PushValue(ScriptValue::FromInt64(o.l));
        return;
    }
    switch (o.type) {
    case 'd': s.Push(o.d); break;
    case 'f': s.Push(float(o.d)); break;
    case 'l': s.Push(o.l); break;
    default: s.Push(int32_t(o.l)); break;
    }
}

std::vector<std::string> RunModel(const std::string& cases)
{
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(kTypedModel, cases, &out)) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool SameDouble(double a, double b)
{
    return std::isnan(a) ? std::isnan(b) : memcmp(&a, &b, sizeof a) == 0;
}

// ============================================================= answers ===

struct SAnswer {
    char tag;  // d i l b; 'E' a reported zero divisor (type in `type`); 'N' no rule
    char type;
    double d;
    int64_t l;
    std::string text;
};

SAnswer Parse(const std::string& line)
{
    SAnswer a{line.empty() ? '?' : line[0], 0, 0, 0, ""};
    if (a.tag == 'E') {
        a.type = line[2];
        a.text = line.substr(4);
    } else if (a.tag != 'N' && line.size() > 2) {
        a.type = a.tag;
        a.d = strtod(line.c_str() + 2, nullptr);
        a.l = strtoll(line.c_str() + 2, nullptr, 10);
    }
    return a;
}

uint32_t KindOf(char type)
{
    switch (type) {
    case 'i': return KIND_INT32;
    case 'l': return KIND_INT64;
    case 'b': return KIND_BOOL;
    default: return KIND_NUMBER;
    }
}

int32_t RawBytes(char type)
{
    return type == 'd' || type == 'l' ? 8 : 4;
}

// What the handler left against the model's answer: a 16-byte value when
// either operand was a variable, else a raw element of the result type.
void ExpectAnswer(CHandlerStack& s, const SAnswer& a, bool wide, bool remainder, const std::string& what)
{
    const char type = a.tag == 'N' ? 'd' : a.type;
    ASSERT_EQ(s.Depth(), wide ? 16 : RawBytes(type)) << what;
    if (wide) {
        const ScriptValue v = s.PopValue();
        uint32_t kind = a.tag == 'N' || (a.tag == 'E' && remainder) ? KIND_NUMBER : KindOf(type);
        EXPECT_EQ(v.Kind(), kind) << what;
        if (a.tag == 'E' || a.tag == 'N') return;
        if (type == 'd') {
            EXPECT_TRUE(SameDouble(v.real, a.d)) << what << " gave " << v.real;
        } else if (type == 'i') {
            EXPECT_EQ(v.i32, a.l) << what;
        } else {
            EXPECT_EQ(v.i64, a.l) << what;
        }
        return;
    }
    if (a.tag == 'E' || a.tag == 'N') {
        s.Pop<int32_t>();
        if (RawBytes(type) == 8) s.Pop<int32_t>();
        return;
    }
    if (type == 'd') {
        const double d = s.Pop<double>();
        EXPECT_TRUE(SameDouble(d, a.d)) << what << " gave " << d;
    } else if (type == 'l') {
        EXPECT_EQ(s.Pop<int64_t>(), a.l) << what;
    } else {
        EXPECT_EQ(s.Pop<int32_t>(), a.l) << what;
    }
}

struct SBinary {
    uint32_t opcode;
    const char* name;
    uint32_t low;  // immediate bits (Shr's bit 15)
    const char* noRule;
};

const SBinary kBinaries[] = {
    {VM_OP_ADD, "add", 0, "DoAdd :: Execution Error"},  {VM_OP_SUB, "sub", 0, "DoSub:: Execution Error"},
    {VM_OP_MUL, "mul", 0, "DoMul :: Execution Error"},  {VM_OP_DIV, "div", 0, "DoDiv :: Execution Error"},
    {VM_OP_REM, "rem", 0, "DoRem :: Execution Error"},  {VM_OP_MOD, "mod", 0, "DoMod :: Execution Error"},
    {VM_OP_AND, "and", 0, "DoAnd :: Execution Error"},  {VM_OP_OR, "or", 0, "DoOr :: Execution Error"},
    {VM_OP_XOR, "xor", 0, "DoXor :: Execution Error"},  {VM_OP_SHL, "shl", 0, "DoShl :: Execution Error"},
    {VM_OP_SHR, "shr", 0, "DoShr :: Execution Error"},  {VM_OP_SHR, "shr", kMaskSign, "DoShr :: Execution Error"},
};

}  // namespace

// ================================================== typed binary tables ===

TEST(VMOperatorTyped, EveryKeyOverRawElementsAndVariablesAgreesWithTheModel)
{
    const std::vector<SOperand> operands = Operands();
    struct SCase {
        const SBinary* op;
        SOperand left, right;
    };
    std::vector<SCase> cases;
    std::string input;
    for (const SBinary& op : kBinaries)
        for (const SOperand& l : operands)
            for (const SOperand& r : operands) {
                cases.push_back({&op, l, r});
                input += std::string(op.name) + " " + Text(l) + " " + Text(r) + (op.low != 0 ? " 1\n" : " 0\n");
            }
    const std::vector<std::string> answers = RunModel(input);
    ASSERT_EQ(answers.size(), cases.size());
    CReports reports;
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        const SAnswer answer = Parse(answers[i]);
        for (int32_t form = 0; form < 4; ++form) {
            const bool leftVar = (form & 1) != 0 && c.left.type != 'b';
            const bool rightVar = (form & 2) != 0 && c.right.type != 'b';
            if (form != 0 && !leftVar && !rightVar) continue;
            const std::string what = std::string(c.op->name) + (c.op->low != 0 ? "(bit 15) " : " ") + Text(c.left) +
                                     (leftVar ? " var" : "") + ", " + Text(c.right) + (rightVar ? " var" : "");
            CHandlerStack s;
            PushOperand(s, c.left, leftVar);
            PushOperand(s, c.right, rightVar);
            reports.Start();
            s.Run(OperatorWord(c.op->opcode, rightVar ? VM_TYPE_VARIABLE : VMType(c.right.type),
                               leftVar ? VM_TYPE_VARIABLE : VMType(c.left.type), c.op->low));
            const std::string report = answer.tag == 'E' ? answer.text : answer.tag == 'N' ? c.op->noRule : "";
            EXPECT_EQ(reports.Last(), report) << what;
            ExpectAnswer(s, answer, leftVar || rightVar, c.op->opcode == VM_OP_REM, what);
        }
    }
}

TEST(VMOperatorTyped, NegAndNotOfEveryTypeAgreeWithTheModelAndVariablesKeepTheirKind)
{
    std::vector<SOperand> operands = Operands();
    for (double f : {2.7, -2.7, 1e10, 0.0}) operands.push_back({'f', f, 0});
    std::string input;
    std::vector<std::pair<uint32_t, SOperand>> cases;
    for (const auto& [opcode, name] : {std::pair<uint32_t, const char*>{VM_OP_NEG, "neg"}, {VM_OP_NOT, "not"}})
        for (SOperand o : operands) {
            if (o.type == 'f') o.d = double(float(o.d));
            cases.push_back({opcode, o});
            input += std::string(name) + " " + Text(o) + "\n";
        }
    const std::vector<std::string> answers = RunModel(input);
    ASSERT_EQ(answers.size(), cases.size());
    CReports reports;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [opcode, o] = cases[i];
        const SAnswer a = Parse(answers[i]);
        for (bool variable : {false, true}) {
            if (variable && (o.type == 'b' || o.type == 'f')) continue;
            const std::string what = std::string(opcode == VM_OP_NEG ? "neg " : "not ") + answers[i] + " of " +
                                     Text(o) + (variable ? " var" : "");
            CHandlerStack s;
            PushOperand(s, o, variable);
            reports.Start();
            s.Run(OperatorWord(opcode, variable ? VM_TYPE_VARIABLE : VMType(o.type), 0));
            EXPECT_TRUE(reports.None()) << what;
            if (variable) {
                const ScriptValue v = s.PopValue();
                EXPECT_EQ(v.Kind(), KindOf(o.type)) << what;
                if (o.type == 'd') {
                    EXPECT_TRUE(SameDouble(v.real, a.d)) << what;
                } else if (o.type == 'i') {
                    EXPECT_EQ(v.i32, a.l) << what;
                } else {
                    EXPECT_EQ(v.i64, a.l) << what;
                }
            } else if (o.type == 'd') {
                EXPECT_TRUE(SameDouble(s.Pop<double>(), a.d)) << what;
            } else if (o.type == 'f') {
                const float f = s.Pop<float>();
                EXPECT_TRUE(SameDouble(double(f), a.d)) << what << " gave " << f;
            } else if (o.type == 'l') {
                EXPECT_EQ(s.Pop<int64_t>(), a.l) << what;
            } else {
                EXPECT_EQ(s.Pop<int32_t>(), a.l) << what;
            }
            EXPECT_EQ(s.Depth(), 0) << what;
        }
    }
}

// ================================================================ edges ===

namespace {

ScriptValue TextValue(const char* text)
{
    ScriptValue v;
    ScriptValue_CreateString(&v, text);
    return v;
}

// The top element as the edge tables write it: "d 3", "i -2147483648",
// "l 5", "b 1", "v number 2", "v string abab", "s ab" (type 6), "f 2".
std::string PopDescribed(CHandlerStack& s, char type)
{
    char text[96];
    switch (type) {
    case 'd': snprintf(text, sizeof text, "d %.17g", s.Pop<double>()); return text;
    case 'f': snprintf(text, sizeof text, "f %.9g", double(s.Pop<float>())); return text;
    case 'l': snprintf(text, sizeof text, "l %" PRId64, s.Pop<int64_t>()); return text;
    case 'i': snprintf(text, sizeof text, "i %d", s.Pop<int32_t>()); return text;
    case 'b': snprintf(text, sizeof text, "b %d", s.Pop<int32_t>()); return text;
    case 's': return "s " + s.PopString();
    default: break;
    }
    const ScriptValue v = s.PopValue();
    switch (v.Kind()) {
    case KIND_STRING: return std::string("v string ") + (ScriptValue_GetText(&v) ? ScriptValue_GetText(&v) : "(null)");
    case KIND_INT32: snprintf(text, sizeof text, "v int32 %d", v.i32); return text;
    case KIND_INT64: snprintf(text, sizeof text, "v int64 %" PRId64, v.i64); return text;
    case KIND_BOOL: snprintf(text, sizeof text, "v bool %.17g", v.real); return text;
    case KIND_NUMBER: snprintf(text, sizeof text, "v number %.17g", v.real); return text;
    default: snprintf(text, sizeof text, "v kind %u", v.Kind()); return text;
    }
}

struct SEdge {
    const char* what;
    std::function<void(CHandlerStack&)> push;  // left, then right
    uint32_t word;
    char resultType;     // as PopDescribed reads it; 'v' a 16-byte value
    std::string expect;  // PopDescribed's text; "" not looked at
    std::string report;  // the last report; "" none
};

uint32_t W(uint32_t opcode, uint32_t type1, uint32_t type2, uint32_t low = 0)
{
    return OperatorWord(opcode, type1, type2, low);
}

void RunEdges(const std::vector<SEdge>& edges)
{
    CReports reports;
    for (const SEdge& e : edges) {
        CHandlerStack s;
        e.push(s);
        reports.Start();
        s.Run(e.word);
        EXPECT_EQ(reports.Last(), e.report) << e.what;
        const std::string got = PopDescribed(s, e.resultType);
        if (!e.expect.empty()) {
            EXPECT_EQ(got, e.expect) << e.what;
        }
        EXPECT_EQ(s.Depth(), 0) << e.what;
    }
}

constexpr uint32_t D = VM_TYPE_DOUBLE, I = VM_TYPE_INT32, L = VM_TYPE_INT64, B = VM_TYPE_BOOL, V = VM_TYPE_VARIABLE,
                   S = VM_TYPE_STRING;

}  // namespace

TEST(VMOperatorTyped, TheOperatorsEdges)
{
    RunEdges({
        {"int32 max + 1 wraps", [](CHandlerStack& s) { s.Push(INT32_MAX).Push(1); }, W(VM_OP_ADD, I, I), 'i',
         "i -2147483648", ""},
        {"double 1 / 0 is infinity", [](CHandlerStack& s) { s.Push(1.0).Push(0.0); }, W(VM_OP_DIV, D, D), 'd',
         "d inf", ""},
        {"int32 1 / 0 reports and keeps the left", [](CHandlerStack& s) { s.Push(1).Push(0); }, W(VM_OP_DIV, I, I),
         'i', "i 1", "DoDiv :: Divide by zero"},
        {"int32 min / -1 is itself", [](CHandlerStack& s) { s.Push(INT32_MIN).Push(-1); }, W(VM_OP_DIV, I, I), 'i',
         "i -2147483648", ""},
        {"int64 min rem -1 is itself", [](CHandlerStack& s) { s.Push(INT64_MIN).Push(int64_t(-1)); },
         W(VM_OP_REM, L, L), 'l', "l -9223372036854775808", ""},
        {"int64 min mod -1 is 0", [](CHandlerStack& s) { s.Push(INT64_MIN).Push(int64_t(-1)); }, W(VM_OP_MOD, L, L),
         'l', "l 0", ""},
        {"rem 7.9 by 2.5 is 3", [](CHandlerStack& s) { s.Push(7.9).Push(2.5); }, W(VM_OP_REM, D, D), 'd', "d 3", ""},
        {"rem 7 by 0.5 reports", [](CHandlerStack& s) { s.Push(7.0).Push(0.5); }, W(VM_OP_REM, D, D), 'd', "d 7",
         "DoRem :: Divide by zero"},
        {"a variable's rem by zero is a number", [](CHandlerStack& s) { s.PushValue(ScriptValue::FromInt32(7)).Push(0); },
         W(VM_OP_REM, I, V), 'v', "", "DoRem :: Divide by zero"},
        {"mod -7 by 3 is -1", [](CHandlerStack& s) { s.Push(-7.0).Push(3.0); }, W(VM_OP_MOD, D, D), 'd', "d -1", ""},
        {"mod by 1e-11 reports", [](CHandlerStack& s) { s.Push(5.0).Push(1e-11); }, W(VM_OP_MOD, D, D), 'd', "d 5",
         "DoMod :: Divide by zero"},
        {"a number variable mod 1e-11 reports",
         [](CHandlerStack& s) { s.PushValue(ScriptValue::FromReal(5)).Push(1e-11); },
         W(VM_OP_MOD, D, V), 'v', "", "DoMod :: Divide by zero"},
        {"a number variable mod int32 0 reports",
         [](CHandlerStack& s) { s.PushValue(ScriptValue::FromReal(5)).Push(0); },
         W(VM_OP_MOD, I, V), 'v', "", "DoMod :: Divide by zero"},
        {"a bool variable mod 2^32 is a number",
         [](CHandlerStack& s) { s.PushValue(ScriptValue::FromBool(true)).Push(4294967296.0); },
         W(VM_OP_MOD, D, V), 'v', "v number 1", ""},
        {"a number variable -9 mod int32 4 is -1",
         [](CHandlerStack& s) { s.PushValue(ScriptValue::FromReal(-9)).Push(4); },
         W(VM_OP_MOD, I, V), 'v', "v number -1", ""},
        {"an int32 variable mod int32 4 stays an int32",
         [](CHandlerStack& s) { s.PushValue(ScriptValue::FromInt32(-9)).Push(4); },
         W(VM_OP_MOD, I, V), 'v', "v int32 -1", ""},
        {"a string variable mod 2 reports", [](CHandlerStack& s) { s.PushValue(TextValue("ab")).Push(2.0); },
         W(VM_OP_MOD, D, V), 'v', "", "DoMod :: Execution Error"},
        {"shr -8 by 1 reads 2^64", [](CHandlerStack& s) { s.Push(-8.0).Push(1.0); }, W(VM_OP_SHR, D, D), 'd',
         "d 1.8446744073709552e+19", ""},
        {"shr -8 by 1 with bit 15 reads 2^63", [](CHandlerStack& s) { s.Push(-8.0).Push(1.0); },
         W(VM_OP_SHR, D, D, kMaskSign), 'd', "d 9.2233720368547758e+18", ""},
        {"shr of int32 -8 by 1 with bit 15", [](CHandlerStack& s) { s.Push(-8).Push(1); },
         W(VM_OP_SHR, I, I, kMaskSign), 'i', "i 2147483644", ""},
        {"not of bool 5 is 0", [](CHandlerStack& s) { s.Push(5); }, W(VM_OP_NOT, B, 0), 'b', "b 0", ""},
        {"not of bool 0 is 1", [](CHandlerStack& s) { s.Push(0); }, W(VM_OP_NOT, B, 0), 'b', "b 1", ""},
        {"not of a bool variable keeps the kind", [](CHandlerStack& s) { s.PushValue(ScriptValue::FromBool(true)); },
         W(VM_OP_NOT, V, 0), 'v', "v bool -2", ""},
        {"neg of a bool variable keeps the kind", [](CHandlerStack& s) { s.PushValue(ScriptValue::FromBool(true)); },
         W(VM_OP_NEG, V, 0), 'v', "v bool -1", ""},
        {"neg of bool 1", [](CHandlerStack& s) { s.Push(1); }, W(VM_OP_NEG, B, 0), 'b', "b -1", ""},
        {"and of bool 6 with 3.0 takes the bool's integer", [](CHandlerStack& s) { s.Push(6).Push(3.0); },
         W(VM_OP_AND, D, B), 'd', "d 2", ""},
        {"or of bool 5 with 2.0 takes 0 for it", [](CHandlerStack& s) { s.Push(5).Push(2.0); }, W(VM_OP_OR, D, B), 'd',
         "d 2", ""},
        {"xor of two bools is logical", [](CHandlerStack& s) { s.Push(5).Push(3); }, W(VM_OP_XOR, B, B), 'b', "b 0",
         ""},
        {"a NaN count shifts by 0", [](CHandlerStack& s) { s.Push(5).Push(kNaN); }, W(VM_OP_SHL, D, I), 'd', "d 5", ""},
    });
}

// Mod of doubles takes the integer remainder when both are whole and below
// 2^63, and a power-of-two divisor a scaled quotient: it must be fmod's
// result bit for bit, the sign of a zero included, over raw doubles,
// variables and an int32 divisor alike. The powers of two run from below
// the scaled path's range (0.5) past its top (2^1023), and the dividends
// include fractions, subnormals and quotients past 2^63.
TEST(VMOperatorTyped, ModOfWholeNumbersIsFmodBitForBit)
{
    const double two63 = 9223372036854775808.0;
    const double values[] = {0.0,          -0.0,         1.0,         -1.0,         7.0,          -7.0,
                             3.0,          -3.0,         100.0,       -100.0,       4294967296.0, -4294967296.0,
                             2.5,          -2.5,         1e15 + 1,    -1e15 - 3,    9007199254740993.0,
                             two63 - 1024, -two63 + 1024, two63,      -two63,       1e300,        -1e300,
                             0.1,          5e-324,       kNaN,        std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 133143986176.0, 4294967295.0,
                             2.0,          -2.0,         1024.0,      0.5,          std::ldexp(1.0, 64),
                             std::ldexp(1.0, 1000),      std::ldexp(1.0, 1022),     -std::ldexp(1.0, 1022),
                             std::ldexp(1.0, 1023),      12884901888.75,            -12884901888.75,
                             1e-300,       3 * 5e-324,   -std::ldexp(1.0, 80) - std::ldexp(1.0, 28),
                             std::nextafter(1.0, 2.0),   std::nextafter(4294967296.0, 0.0)};
    CReports reports;
    const auto bits = [](double d) {
        uint64_t b;
        memcpy(&b, &d, sizeof b);
        return b;
    };
    for (const double a : values)
        for (const double b : values) {
            if (std::fabs(b) < 1e-10) continue;  // reported as a zero divisor
            const double expected = std::fmod(a, b);
            CHandlerStack raw;
            raw.Push(a).Push(b);
            reports.Start();
            raw.Run(W(VM_OP_MOD, D, D));
            EXPECT_EQ(bits(raw.Pop<double>()), bits(expected)) << a << " mod " << b;
            CHandlerStack variables;
            variables.PushValue(ScriptValue::FromReal(a)).PushValue(ScriptValue::FromReal(b));
            variables.Run(W(VM_OP_MOD, V, V));
            const ScriptValue got = variables.PopValue();
            EXPECT_EQ(got.Kind(), KIND_NUMBER);
            EXPECT_EQ(bits(got.real), bits(expected)) << a << " mod " << b << " as variables";
            CHandlerStack byConstant;
            byConstant.PushValue(ScriptValue::FromReal(a)).Push(b);
            byConstant.Run(W(VM_OP_MOD, D, V));
            const ScriptValue byConstantResult = byConstant.PopValue();
            EXPECT_EQ(byConstantResult.Kind(), KIND_NUMBER);
            EXPECT_EQ(bits(byConstantResult.real), bits(expected)) << a << " mod " << b << " by a constant";
            EXPECT_TRUE(reports.None()) << a << " mod " << b;
        }
    // An int32 divisor with a double: the double rule.
    for (const int32_t b : {1, -1, 3, -3, 100, INT32_MIN, INT32_MAX})
        for (const double a : {-0.0, -6.0, 6.0, 2147483648.0, -two63 + 1024, 2.75}) {
            CHandlerStack s;
            s.Push(a).Push(b);
            s.Run(W(VM_OP_MOD, I, D));
            EXPECT_EQ(bits(s.Pop<double>()), bits(std::fmod(a, double(b)))) << a << " mod int32 " << b;
            CHandlerStack variable;
            variable.PushValue(ScriptValue::FromReal(a)).Push(b);
            variable.Run(W(VM_OP_MOD, I, V));
            const ScriptValue got = variable.PopValue();
            EXPECT_EQ(got.Kind(), KIND_NUMBER);
            EXPECT_EQ(bits(got.real), bits(std::fmod(a, double(b)))) << a << " as a variable mod int32 " << b;
        }
}

// ============================================================== strings ===

TEST(VMOperatorTyped, StringsJoinAndRepeatAndLetGoOfTheirOperands)
{
    RunEdges({
        {"two string elements join", [](CHandlerStack& s) { s.PushString("ab").PushString("cd"); },
         W(VM_OP_ADD, S, S), 's', "s abcd", ""},
        {"a null string counts as empty", [](CHandlerStack& s) { s.PushString(nullptr).PushString("cd"); },
         W(VM_OP_ADD, S, S), 's', "s cd", ""},
        {"a string variable and an element join into a value",
         [](CHandlerStack& s) { s.PushValue(TextValue("ab")).PushString("cd"); }, W(VM_OP_ADD, S, V), 'v',
         "v string abcd", ""},
        {"a string and a number have no rule", [](CHandlerStack& s) { s.PushValue(TextValue("ab")).Push(1.0); },
         W(VM_OP_ADD, D, V), 'v', "v number 0", "DoAdd :: Execution Error"},
        {"3 times ab", [](CHandlerStack& s) { s.Push(3).PushValue(TextValue("ab")); }, W(VM_OP_MUL, V, I), 'v',
         "v string ababab", ""},
        {"2.9 times ab truncates", [](CHandlerStack& s) { s.Push(2.9).PushValue(TextValue("ab")); },
         W(VM_OP_MUL, V, D), 'v', "v string abab", ""},
        {"a number variable times ab", [](CHandlerStack& s) {
             s.PushValue(ScriptValue::FromReal(2)).PushValue(TextValue("ab")); },
         W(VM_OP_MUL, V, V), 'v', "v string abab", ""},
        {"0 times ab is empty", [](CHandlerStack& s) { s.Push(0).PushValue(TextValue("ab")); }, W(VM_OP_MUL, V, I),
         'v', "v string ", ""},
        {"-1 times ab is empty", [](CHandlerStack& s) { s.Push(-1.0).PushValue(TextValue("ab")); },
         W(VM_OP_MUL, V, D), 'v', "v string ", ""},
        {"NaN times ab is empty", [](CHandlerStack& s) { s.Push(kNaN).PushValue(TextValue("ab")); },
         W(VM_OP_MUL, V, D), 'v', "v string ", ""},
        {"the string on the left reports", [](CHandlerStack& s) { s.PushValue(TextValue("ab")).Push(3); },
         W(VM_OP_MUL, I, V), 'v', "v number 0", "DoMul :: Execution Error"},
        {"a string element has no repetition", [](CHandlerStack& s) { s.Push(3).PushString("ab"); },
         W(VM_OP_MUL, S, I), 's', "s (null)", "DoMul :: Execution Error"},
        {"2^31 times ab passes 2^31 - 1 bytes",
         [](CHandlerStack& s) { s.Push(2147483648.0).PushValue(TextValue("ab")); }, W(VM_OP_MUL, V, D), 'v',
         "v string ", "DoMul :: Execution Error"},
        {"1e18 times abc would wrap 32 bits", [](CHandlerStack& s) { s.Push(1e18).PushValue(TextValue("abc")); },
         W(VM_OP_MUL, V, D), 'v', "v string ", "DoMul :: Execution Error"},
        {"int32 max times ab", [](CHandlerStack& s) { s.Push(INT32_MAX).PushValue(TextValue("ab")); },
         W(VM_OP_MUL, V, I), 'v', "v string ", "DoMul :: Execution Error"},
    });
}

TEST(VMOperatorTyped, OperandStringsAreReleasedOnEveryPath)
{
    ScriptValue kept = TextValue("kept");
    RefCountedString* record = kept.str;
    CReports reports;
    for (uint32_t opcode : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV, VM_OP_AND, VM_OP_SHR, VM_OP_CMP}) {
        for (bool variable : {false, true}) {
            CHandlerStack s;
            ++record->refCount;
            s.PushString("x");
            if (variable) {
                ScriptValue v;
                v.kind = KIND_STRING;
                v.str = record;
                s.PushValue(v);
            } else {
                s.Push(record);
            }
            reports.Start();
            s.Run(W(opcode, variable ? V : S, S, opcode == VM_OP_CMP ? 3 : 0));
            EXPECT_EQ(record->refCount, 1) << "opcode " << opcode << (variable ? " variable" : " element");
            // Only Add joins two strings; the rest leave a number or a bool.
            if (s.Depth() == 16) s.PopValue();
            else if (opcode == VM_OP_ADD) s.PopString();
            else while (s.Depth() > 0) s.Pop<int32_t>();
        }
    }
}

// A joined or repeated text is a new record that the result alone holds:
// letting go of the result frees it.
TEST(VMOperatorTyped, AJoinedOrRepeatedTextIsHeldByItsResultAlone)
{
    struct {
        const char* name;
        void (*push)(CHandlerStack&);
        uint32_t word;
        bool element;
    } cases[] = {
        {"two string elements join", [](CHandlerStack& s) { s.PushString("ab").PushString("cd"); },
         W(VM_OP_ADD, S, S), true},
        {"a string variable and an element join", [](CHandlerStack& s) { s.PushValue(TextValue("ab")).PushString("cd"); },
         W(VM_OP_ADD, S, V), false},
        {"3 times ab", [](CHandlerStack& s) { s.Push(3).PushValue(TextValue("ab")); }, W(VM_OP_MUL, V, I), false},
    };
    for (const auto& c : cases) {
        CHandlerStack s;
        c.push(s);
        s.Run(c.word);
        if (c.element) {
            RefCountedString* record = s.Pop<RefCountedString*>();
            ASSERT_NE(record, nullptr) << c.name;
            EXPECT_EQ(record->refCount, 1) << c.name;
            RefCountedString::Release(record);
        } else {
            ScriptValue result = s.PopValue();
            ASSERT_EQ(result.kind, uint32_t(KIND_STRING)) << c.name;
            EXPECT_EQ(result.str->refCount, 1) << c.name;
        }
    }
}

// The typed Add of two strings over every pair of element and variable
// operands, each record held by the stack alone or also elsewhere: the
// result is a record of the texts up to their first zero bytes, held by
// the result alone, a variable without flags when either operand was one;
// a record held elsewhere too keeps its text and only loses the stack's
// reference.
TEST(VMOperatorTyped, AJoinOfStringsLeavesItsOperandsOtherHoldersAsTheyWere)
{
    const std::string longText(300, 'x');
    const struct {
        const char* name;
        std::string left, right;  // bytes of the records (a zero byte may lie inside)
        std::string joined;
    } cases[] = {
        {"short texts", "p", "42", "p42"},
        {"an empty left", "", "cd", "cd"},
        {"an empty right", "ab", "", "ab"},
        {"a zero byte ends the left", std::string("ab\0cd", 5), "x", "abx"},
        {"a zero byte ends the right", "x", std::string("ab\0cd", 5), "xab"},
        {"texts that fill a small block", std::string(100, 'l'), std::string(130, 'r'),
         std::string(100, 'l') + std::string(130, 'r')},
        {"a long left", longText, "y", longText + "y"},
        {"a long right", "y", longText, "y" + longText},
        // Texts up to 16 bytes are measured against their records' lengths
        // in line, and texts up to 8 bytes copied in line.
        {"texts at the in-line measure's bound", std::string(16, 'a'), std::string(17, 'b'),
         std::string(16, 'a') + std::string(17, 'b')},
        {"a zero byte as the last byte measured in line", std::string(15, 'a') + '\0', "b",
         std::string(15, 'a') + "b"},
        {"a zero byte first", std::string("\0a", 2), std::string("b\0", 2), "b"},
        {"texts copied in line and not", "1234567", "123456789", "1234567123456789"},
        {"an eight-byte text", "12345678", "x", "12345678x"},
    };
    CReports reports;
    for (const auto& c : cases)
        for (const bool shared : {true, false})
            for (const uint32_t leftType : {S, V})
                for (const uint32_t rightType : {S, V}) {
                    const std::string name = std::string(c.name) + (shared ? ", shared" : ", held alone") +
                                             (leftType == V ? ", left variable" : ", left element") +
                                             (rightType == V ? ", right variable" : ", right element");
                    ScriptValue leftHolder, rightHolder;
                    ScriptValue_SetStringBytes(&leftHolder, c.left.data(), c.left.size());
                    ScriptValue_SetStringBytes(&rightHolder, c.right.data(), c.right.size());
                    CHandlerStack s;
                    for (const auto& [type, holder] :
                         {std::pair{leftType, &leftHolder}, std::pair{rightType, &rightHolder}}) {
                        RefCountedString* record = holder->str;
                        if (shared) ++record->refCount;
                        else holder->kind = KIND_UNDEFINED;  // the stack takes its reference
                        if (type == S) {
                            s.Push(record);
                        } else {
                            ScriptValue v;
                            v.kind = KIND_STRING;
                            v.flags = VALUE_FLAG_WRITABLE;
                            v.str = record;
                            s.PushValue(v);
                        }
                    }
                    reports.Start();
                    s.Run(W(VM_OP_ADD, rightType, leftType));
                    EXPECT_TRUE(reports.None()) << name;
                    RefCountedString* record = nullptr;
                    if (leftType == V || rightType == V) {
                        ASSERT_EQ(s.Depth(), 16) << name;
                        EXPECT_EQ(VM_Load<uint32_t>(s.Top() + 8), 0u) << name << ": flags";
                        EXPECT_EQ(VM_Load<uint32_t>(s.Top() + 12), uint32_t(KIND_STRING)) << name;
                        record = VM_Load<RefCountedString*>(s.Top());
                    } else {
                        ASSERT_EQ(s.Depth(), 8) << name;
                        record = s.Pop<RefCountedString*>();
                    }
                    ASSERT_NE(record, nullptr) << name;
                    EXPECT_EQ(std::string(record->text), c.joined) << name;
                    EXPECT_EQ(record->length, int32_t(c.joined.size())) << name;
                    EXPECT_EQ(record->refCount, 1) << name;
                    if (shared) {
                        EXPECT_NE(record, leftHolder.str) << name;
                        EXPECT_NE(record, rightHolder.str) << name;
                        EXPECT_EQ(leftHolder.str->refCount, 1) << name;
                        EXPECT_EQ(rightHolder.str->refCount, 1) << name;
                        EXPECT_EQ(std::string(leftHolder.str->text, size_t(leftHolder.str->length)), c.left) << name;
                        EXPECT_EQ(std::string(rightHolder.str->text, size_t(rightHolder.str->length)), c.right)
                            << name;
                    }
                    RefCountedString::Release(record);
                }
}

// ======================================================== failure texts ===

namespace {

// The failure texts of one typed instruction, written from its table.
struct SFailures {
    uint32_t opcode;
    const char* prefix[2];         // left (":2:"), right (":1:")
    const char* malformed[2];      // the reason for a kind with no key
    const char* array[2];          // the reason for an array
    const char* stringElement[2];  // null: taken
    const char* stringVariable[2];
    const char* noRule;
};

#define CANNOT(prefix) prefix "Execution Engine - Cannot operate on string type"

const SFailures kFailures[] = {
    {VM_OP_ADD, {"DoAdd :2: ", "DoAdd :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {nullptr, nullptr}, {nullptr, nullptr}, "DoAdd :: Execution Error"},
    {VM_OP_SUB, {"DoSub :2: ", "DoSub :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoSub :: "), CANNOT("DoSub :: ")},
     {CANNOT("DoSub :: "), CANNOT("DoSub :: ")}, "DoSub:: Execution Error"},
    {VM_OP_MUL, {"", ""}, {"Variable is malformed", "Variable is malformed"},
     {"Variable is malformed", "illegal array use"}, {nullptr, nullptr}, {nullptr, nullptr},
     "DoMul :: Execution Error"},
    {VM_OP_DIV, {"DoDiv :2: ", "DoDiv :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoDiv :: "), CANNOT("DoDiv :: ")},
     {CANNOT("DoDiv :: "), CANNOT("DoDiv :1: ")}, "DoDiv :: Execution Error"},
    {VM_OP_REM, {"DoRem :2: ", "DoRem :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoRem :: "), CANNOT("DoRem :: ")},
     {CANNOT("DoRem :: "), CANNOT("DoRem :1: ")}, "DoRem :: Execution Error"},
    {VM_OP_MOD, {"DoMod :2: ", "DoMod :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoMod :: "), CANNOT("DoMod :: ")},
     {CANNOT("DoMod :: "), CANNOT("DoMod :1: ")}, "DoMod :: Execution Error"},
    {VM_OP_AND, {"DoAnd :2: ", "DoAnd :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoAnd :: "), CANNOT("DoAnd :: ")},
     {CANNOT("DoAnd :2: "), CANNOT("DoAnd :1: ")}, "DoAnd :: Execution Error"},
    {VM_OP_OR, {"DoOr :2: ", "DoOr :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoOr :2: "), CANNOT("DoOr :: ")},
     {CANNOT("DoOr :2: "), CANNOT("DoOr :1: ")}, "DoOr :: Execution Error"},
    {VM_OP_XOR, {"DoXor :2: ", "DoXor :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoXor :2: "), CANNOT("DoXor :1: ")},
     {CANNOT("DoXor :2: "), CANNOT("DoXor :1: ")}, "DoXor :: Execution Error"},
    {VM_OP_SHL, {"DoShl :2: ", "DoShl :: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoShl :2: "), CANNOT("DoShl :: ")},
     {CANNOT("DoShl :2: "), CANNOT("DoShl :: ")}, "DoShl :: Execution Error"},
    {VM_OP_SHR, {"DoShr :2: ", "DoShr :1: "}, {"Malformed variable", "Malformed variable"},
     {"illegal array use", "illegal array use"}, {CANNOT("DoShr :2: "), CANNOT("DoShr :1: ")},
     {CANNOT("DoShr :2: "), CANNOT("DoShr :1: ")}, "DoShr :: Execution Error"},
};

ScriptValue ArrayValue()
{
    ScriptValue v;
    *Array_GetElementForWrite(&v, 0) = ScriptValue::FromReal(1);
    return v;
}

ScriptValue PointerValue()
{
    ScriptValue v;
    v.kind = KIND_PTR;
    v.ptr = &v;
    return v;
}

ScriptValue NullValue()
{
    ScriptValue v;
    v.kind = KIND_NULL;
    return v;
}

struct SBadOperand {
    const char* what;
    ScriptValue (*make)();
    int32_t reason;  // 0 array, 1 ptr, 2 undefined, 3 other
};

const SBadOperand kBadOperands[] = {
    {"array", ArrayValue, 0},
    {"ptr", PointerValue, 1},
    {"undefined", [] { return ScriptValue(); }, 2},
    {"null", NullValue, 3},
};

std::string Reason(const SFailures& f, int32_t side, int32_t reason)
{
    switch (reason) {
    case 0: return f.array[side];
    case 1: return "illegal pointer use";
    case 2: return "undefined value";
    default: return f.malformed[side];
    }
}

}  // namespace

TEST(VMOperatorTyped, EveryFailureTextIsReportedAndTheResultIsLeftAsVerified)
{
    CReports reports;
    for (const SFailures& f : kFailures) {
        for (int32_t side = 0; side < 2; ++side) {
            const char* sideName = side == 0 ? " left " : " right ";
            // An unusable variable: its reason, then the execution error; a
            // 16-byte number where the operands were.
            for (const SBadOperand& bad : kBadOperands) {
                CHandlerStack s;
                if (side == 0) s.PushValue(bad.make()).Push(2.0);
                else s.Push(2.0).PushValue(bad.make());
                reports.Start();
                s.Run(W(f.opcode, side == 1 ? V : D, side == 0 ? V : D));
                const std::string what = std::to_string(f.opcode) + sideName + bad.what;
                EXPECT_NE(reports.FirstShown().find(f.prefix[side] + Reason(f, side, bad.reason)), std::string::npos)
                    << what << ": " << reports.FirstShown();
                EXPECT_EQ(reports.Last(), f.noRule) << what;
                EXPECT_EQ(PopDescribed(s, 'v'), "v number 0") << what;
                EXPECT_EQ(s.Depth(), 0) << what;
            }
            // A string it does not take, as an element and as a variable.
            for (bool variable : {false, true}) {
                const char* text = variable ? f.stringVariable[side] : f.stringElement[side];
                CHandlerStack s;
                const uint32_t stringType = variable ? V : S;
                if (side == 0) {
                    if (variable) s.PushValue(TextValue("t")).Push(2.0);
                    else s.PushString("t").Push(2.0);
                } else {
                    s.Push(2.0);
                    if (variable) s.PushValue(TextValue("t"));
                    else s.PushString("t");
                }
                reports.Start();
                s.Run(W(f.opcode, side == 1 ? stringType : D, side == 0 ? stringType : D));
                const std::string what =
                    std::to_string(f.opcode) + sideName + (variable ? "string variable" : "string element");
                if (text != nullptr) {
                    EXPECT_NE(reports.FirstShown().find(text), std::string::npos) << what << ": " << reports.FirstShown();
                }
                // Mul repeats a string variable on its right.
                const bool repeats = f.opcode == VM_OP_MUL && side == 1 && variable;
                EXPECT_EQ(reports.Last(), repeats ? "" : f.noRule) << what;
                EXPECT_EQ(PopDescribed(s, variable ? 'v' : f.opcode == VM_OP_MUL && side == 1 ? 's' : 'd'),
                          repeats ? "v string tt" : variable ? "v number 0" : f.opcode == VM_OP_MUL && side == 1 ? "s (null)" : "d 0")
                    << what;
                EXPECT_EQ(s.Depth(), 0) << what;
            }
        }
    }
}

TEST(VMOperatorTyped, NegAndNotReportTheirOperands)
{
    RunEdges({
        {"neg of an array", [](CHandlerStack& s) { s.PushValue(ArrayValue()); }, W(VM_OP_NEG, V, 0), 'v', "",
         "DoNeg :1: illegal array use"},
        {"neg of undefined", [](CHandlerStack& s) { s.PushValue(ScriptValue()); }, W(VM_OP_NEG, V, 0), 'v', "",
         "DoNeg :1: undefined value"},
        {"neg of a pointer", [](CHandlerStack& s) { s.PushValue(PointerValue()); }, W(VM_OP_NEG, V, 0), 'v', "",
         "DoNeg :1: illegal pointer use"},
        {"neg of null", [](CHandlerStack& s) { s.PushValue(NullValue()); }, W(VM_OP_NEG, V, 0), 'v', "",
         "DoNeg :1: Malformed variable"},
        {"neg of a string variable", [](CHandlerStack& s) { s.PushValue(TextValue("a")); }, W(VM_OP_NEG, V, 0), 'v',
         "v string a", CANNOT("DoNeg :1: ")},
        {"neg of a string element", [](CHandlerStack& s) { s.PushString("a"); }, W(VM_OP_NEG, S, 0), 's', "s a",
         CANNOT("DoNeg :: ")},
        {"not of an array", [](CHandlerStack& s) { s.PushValue(ArrayValue()); }, W(VM_OP_NOT, V, 0), 'v', "",
         "DoNot :: illegal array use"},
        {"not of a pointer", [](CHandlerStack& s) { s.PushValue(PointerValue()); }, W(VM_OP_NOT, V, 0), 'v', "",
         "DoNot :: Malformed variable"},
        {"not of undefined", [](CHandlerStack& s) { s.PushValue(ScriptValue()); }, W(VM_OP_NOT, V, 0), 'v', "",
         "DoNot :: Malformed variable"},
        {"not of a string variable", [](CHandlerStack& s) { s.PushValue(TextValue("a")); }, W(VM_OP_NOT, V, 0), 'v',
         "v string a", CANNOT("DoNot :: ")},
        {"not of a string element", [](CHandlerStack& s) { s.PushString("a"); }, W(VM_OP_NOT, S, 0), 's', "s a",
         CANNOT("DoNot :: ")},
    });
}

// Mod of a number variable by a constant reads its operands only once the
// pop is known to stay within the call: a variable past the call's base is
// reported, not taken.
TEST(VMOperatorTyped, ModByAConstantNeverReadsPastItsCallsValues)
{
    CReports reports;
    for (const bool int32Divisor : {false, true}) {
        CHandlerStack s;
        s.PushValue(ScriptValue::FromReal(7));
        if (int32Divisor) s.Push(int32_t(4));
        else s.Push(4.0);
        s.frame.record = reinterpret_cast<SVMCallRecord*>(s.Top() + (int32Divisor ? 4 : 8));
        uint8_t* const top = s.Top();
        reports.Start();
        s.Run(W(VM_OP_MOD, int32Divisor ? I : D, V));
        EXPECT_EQ(s.Top(), top) << "nothing is popped";
        EXPECT_NE(reports.Last().find("stack underflow"), std::string::npos) << reports.Last();
        s.frame.record = reinterpret_cast<SVMCallRecord*>(s.Base());
    }
}

// Mod of raw operands never takes the number variable's path, even where
// the bytes below them read as a number's kind word: a number cell whose
// payload's upper word is zero lies below, and stays as it was.
TEST(VMOperatorTyped, ModOfRawOperandsLeavesTheValueBelowThem)
{
    CReports reports;
    for (const bool int32Divisor : {false, true}) {
        CHandlerStack s;
        s.PushValue(ScriptValue::FromReal(5e-324));
        uint8_t* const below = s.Top();
        s.Push(7.0);
        if (int32Divisor) s.Push(int32_t(4));
        else s.Push(4.0);
        s.Run(W(VM_OP_MOD, int32Divisor ? I : D, D));
        EXPECT_EQ(s.Pop<double>(), 3.0) << "int32 divisor " << int32Divisor;
        EXPECT_EQ(s.Top(), below);
        const ScriptValue kept = s.PopValue();
        EXPECT_EQ(kept.Kind(), KIND_NUMBER);
        EXPECT_EQ(kept.real, 5e-324) << "int32 divisor " << int32Divisor;
        EXPECT_TRUE(reports.None()) << reports.Last();
    }
}

TEST(VMOperatorTyped, AnOperatorNeverPopsPastItsCallsValues)
{
    CReports reports;
    for (uint32_t opcode : {VM_OP_ADD, VM_OP_MUL, VM_OP_MOD, VM_OP_SHR, VM_OP_NEG, VM_OP_NOT, VM_OP_CMP, VM_OP_CONV}) {
        for (uint32_t mode : {0u, 0x100u}) {
            CHandlerStack s;
            s.Push(1);
            reports.Start();
            s.Run(W(opcode, D, V, mode));
            EXPECT_EQ(s.Depth(), 4) << opcode;
            EXPECT_NE(reports.Last().find("stack underflow"), std::string::npos) << opcode << ": " << reports.Last();
        }
    }
    // A number variable alone where the typed arithmetic's commonest forms
    // take two variables, or a variable and an int32.
    for (uint32_t opcode : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV, VM_OP_MOD}) {
        for (uint32_t right : {V, I}) {
            CHandlerStack s;
            s.PushValue(ScriptValue::FromReal(6));
            reports.Start();
            s.Run(W(opcode, right, V));
            EXPECT_EQ(s.Depth(), 16) << opcode;
            EXPECT_NE(reports.Last().find("stack underflow"), std::string::npos) << opcode << ": " << reports.Last();
        }
    }
}
