// The object-runtime forms of the operators and comparisons against
// Node.js: a table of primitive operands, every binary operator over its
// cross product and every unary one over each operand, read as raw
// elements and as variables; then what no engine can say for us: the NaN
// the forms make, the texts of unset operands and of `in` on a primitive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Javascript/JS_Least.h"
#include "VMOperatorSupport.h"
#include "support/Oracle.h"

namespace {

// One operand a line: "n <number as Number() reads it>", "s <JSON text>",
// "b true", "u" (undefined), "z" (null).
const char* const kOperands[] = {
    "n NaN",      "n 0",     "n -0",       "n Infinity", "n -Infinity", "n 2147483648", "n 0.1",  "n 3",
    "n -7.5",     "s \"\"",  "s \" 12 \"", "s \"0x1A\"", "s \"abc\"",   "b true",       "b false", "u",
    "z",
};

// The operators in the order the script prints them.
struct SBinaryOp {
    const char* js;     // the expression over a and b
    uint32_t opcode;
    uint32_t low;       // mode (bits 8-11) and bit 15
};

const SBinaryOp kBinaryOps[] = {
    {"a + b", VM_OP_ADD, 0x100},        {"(+a) + (+b)", VM_OP_ADD, 0x200}, {"a - b", VM_OP_SUB, 0x100},
    {"a * b", VM_OP_MUL, 0x100},        {"a / b", VM_OP_DIV, 0x100},       {"a % b", VM_OP_MOD, 0x100},
    {"a & b", VM_OP_AND, 0x100},        {"a | b", VM_OP_OR, 0x300},        {"a ^ b", VM_OP_XOR, 0x100},
    {"a << b", VM_OP_SHL, 0xF00},       {"a >> b", VM_OP_SHR, 0x100},      {"a >>> b", VM_OP_SHR, 0x8100},
    {"a == b", VM_OP_CMP, 0xC00},       {"a != b", VM_OP_CMP, 0xD00},      {"a === b", VM_OP_CMP, 0xE00},
    {"a !== b", VM_OP_CMP, 0xF00},      {"a < b", VM_OP_CMP, 0x700},       {"a > b", VM_OP_CMP, 0x800},
    {"a <= b", VM_OP_CMP, 0x900},       {"a >= b", VM_OP_CMP, 0xA00},
};

struct SUnaryOp {
    const char* js;
    uint32_t opcode;
    uint32_t low;
};

const SUnaryOp kUnaryOps[] = {
    {"-a", VM_OP_NEG, 0x100},
    {"+a", VM_OP_NEG, 0x200},
    {"!a", VM_OP_NOT, 0x100},
    {"~a", VM_OP_NOT, 0x200},
    {"!!a", VM_OP_CONV, 0x100},
    {"+a", VM_OP_CONV, 0x200},
};

std::string Script()
{
    std::string binary;
    for (const SBinaryOp& op : kBinaryOps) binary += std::string("(a, b) => ") + op.js + ",\n";
    std::string unary;
    for (const SUnaryOp& op : kUnaryOps) unary += std::string("(a) => ") + op.js + ",\n";
    return R"JS(
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(l => l.length > 0);
const values = lines.map(l => {
  const kind = l[0], rest = l.slice(2);
  if (kind === 'n') return Number(rest);
  if (kind === 's') return JSON.parse(rest);
  if (kind === 'b') return rest === 'true';
  return kind === 'u' ? undefined : null;
});
const show = x => typeof x === 'number' ? 'n ' + (Object.is(x, -0) ? '-0' : String(x))
  : typeof x === 'string' ? 's ' + JSON.stringify(x) : 'b ' + x;
const binary = [
)JS" + binary + R"JS(];
const unary = [
)JS" + unary + R"JS(];
const out = [];
for (const f of binary) for (const a of values) for (const b of values) out.push(show(f(a, b)));
for (const f of unary) for (const a of values) out.push(show(f(a)));
console.log(out.join('\n'));
)JS";
}

// Pushes an operand as a raw element (`raw`, where its type has one) or
// as a variable; answers its type for the word. Undefined as a raw
// operand is type 9, which takes no bytes.
uint32_t PushOperand(CHandlerStack& s, const std::string& line, bool raw)
{
    const char kind = line[0];
    const std::string rest = line.size() > 2 ? line.substr(2) : "";
    if (kind == 'n') {
        const double d = strtod(rest.c_str(), nullptr);
        if (raw) {
            s.Push(d);
            return VM_TYPE_DOUBLE;
        }
        s.PushValue(ScriptValue::FromReal(d));
    } else if (kind == 's') {
        const std::string text = rest.substr(1, rest.size() - 2);
        if (raw) {
            s.PushString(text.c_str());
            return VM_TYPE_STRING;
        }
        ScriptValue v;
        ScriptValue_CreateString(&v, text.c_str());
        s.PushValue(v);
    } else if (kind == 'b') {
        if (raw) {
            s.Push(int32_t(rest == "true" ? 1 : 0));
            return VM_TYPE_BOOL;
        }
        s.PushValue(ScriptValue::FromBool(rest == "true"));
    } else if (kind == 'u') {
        if (raw) return VM_TYPE_UNDEFINED;
        s.PushValue(ScriptValue());
    } else {
        ScriptValue v;
        v.kind = KIND_NULL;
        s.PushValue(v);
    }
    return VM_TYPE_VARIABLE;
}

// What the handler left, in the script's form: "n <number>" (compared as
// a number), "s <JSON text>", "b true".
std::string PopShown(CHandlerStack& s, bool boolElement)
{
    if (boolElement) return s.Pop<int32_t>() != 0 ? "b true" : "b false";
    const ScriptValue v = s.PopValue();
    if (v.Kind() == KIND_STRING) {
        const char* text = ScriptValue_GetText(&v);
        return std::string("s \"") + (text != nullptr ? text : "") + "\"";
    }
    if (v.Kind() != KIND_NUMBER) return "kind " + std::to_string(v.Kind());
    char text[40];
    snprintf(text, sizeof text, "n %.17g", v.real);
    return text;
}

// Numbers are compared by value (Node prints them shortest, we exactly);
// everything else by text.
bool Agrees(const std::string& ours, const std::string& node)
{
    if (ours[0] != 'n' || node[0] != 'n') return ours == node;
    const double a = strtod(ours.c_str() + 2, nullptr);
    const double b = strtod(node.c_str() + 2, nullptr);
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

bool IsBoolNumberPair(const std::string& a, const std::string& b)
{
    return (a[0] == 'b' && b[0] == 'n') || (a[0] == 'n' && b[0] == 'b');
}

}  // namespace

TEST(VMOperatorNode, ObjectRuntimeFormsAgreeWithNodeOverPrimitiveOperands)
{
    std::string input;
    for (const char* line : kOperands) input += std::string(line) + "\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunNode(Script(), input, &out)) << out;
    std::vector<std::string> answers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    const size_t n = std::size(kOperands);
    ASSERT_EQ(answers.size(), std::size(kBinaryOps) * n * n + std::size(kUnaryOps) * n);

    CReports reports;
    size_t at = 0;
    for (const SBinaryOp& op : kBinaryOps) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j, ++at) {
                const std::string a = kOperands[i];
                const std::string b = kOperands[j];
                // The runtime's strict equality takes a bool and a number by
                // value (true === 1); its own test says so.
                if (op.opcode == VM_OP_CMP && op.low >= 0xE00 && IsBoolNumberPair(a, b)) continue;
                for (bool rawFirst : {false, true}) {
                    CHandlerStack s;
                    const uint32_t type2 = PushOperand(s, a, rawFirst);
                    const uint32_t type1 = PushOperand(s, b, !rawFirst);
                    reports.Start();
                    s.Run(OperatorWord(op.opcode, type1, type2, op.low));
                    const std::string what = a + "  " + op.js + "  " + b + (rawFirst ? " (left raw)" : " (right raw)");
                    EXPECT_TRUE(reports.None()) << what << ": " << reports.Last();
                    const std::string ours = PopShown(s, op.opcode == VM_OP_CMP);
                    EXPECT_TRUE(Agrees(ours, answers[at])) << what << ": ours " << ours << ", Node " << answers[at];
                    EXPECT_EQ(s.Depth(), 0) << what;
                }
            }
        }
    }
    for (const SUnaryOp& op : kUnaryOps) {
        for (size_t i = 0; i < n; ++i, ++at) {
            for (bool raw : {false, true}) {
                CHandlerStack s;
                const uint32_t type = PushOperand(s, kOperands[i], raw);
                reports.Start();
                s.Run(OperatorWord(op.opcode, type, 0, op.low));
                const std::string what = std::string(op.js) + " of " + kOperands[i] + (raw ? " (raw)" : "");
                EXPECT_TRUE(reports.None()) << what << ": " << reports.Last();
                const bool boolean = op.low == 0x100 && op.opcode != VM_OP_NEG;
                const std::string ours = PopShown(s, boolean);
                EXPECT_TRUE(Agrees(ours, answers[at])) << what << ": ours " << ours << ", Node " << answers[at];
                EXPECT_EQ(s.Depth(), 0) << what;
            }
        }
    }
}

// ============================================ what Node cannot tell us ===

namespace {

uint64_t Bits(double d)
{
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    return bits;
}

}  // namespace

TEST(VMOperatorNode, TheNaNOfModAndNegHasAllButTheSignBitSet)
{
    CReports reports;
    const struct {
        const char* what;
        uint32_t word;
        double left, right;
        bool unary;
    } cases[] = {
        {"5 % 0", OperatorWord(VM_OP_MOD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, 0x100), 5, 0, false},
        {"Infinity % 2", OperatorWord(VM_OP_MOD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, 0x100), HUGE_VAL, 2, false},
        {"-NaN", OperatorWord(VM_OP_NEG, VM_TYPE_DOUBLE, 0, 0x100), std::nan(""), 0, true},
    };
    for (const auto& c : cases) {
        CHandlerStack s;
        s.Push(c.left);
        if (!c.unary) s.Push(c.right);
        reports.Start();
        s.Run(c.word);
        const ScriptValue v = s.PopValue();
        EXPECT_EQ(Bits(v.real), 0x7FFFFFFFFFFFFFFFu) << c.what;
    }
    CHandlerStack s;
    s.Push(5.0).Push(HUGE_VAL);
    s.Run(OperatorWord(VM_OP_MOD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, 0x100));
    EXPECT_EQ(s.PopValue().real, 5.0) << "5 % Infinity";
}

namespace {

// A variable holding nothing: how an operand that was never set arrives.
ScriptValue UnsetValue()
{
    return ScriptValue::Unset();
}

struct SUnsetCase {
    uint32_t opcode;
    uint32_t low;
    const char* left;   // ReferenceError text, unset on the left
    const char* right;  // ... on the right; null for unary forms
};

// Every unset-operand text of the object-runtime forms, written from their
// tables.
const SUnsetCase kUnsetCases[] = {
    {VM_OP_ADD, 0x100, "could not find variable before '+' operator", "could not find variable after '+' operator"},
    {VM_OP_ADD, 0x200, "could not find variable before '+'", "could not find variable after '+'"},
    {VM_OP_SUB, 0x100, "could not find variable before '-'", "could not find variable after '-'"},
    {VM_OP_MUL, 0x100, "could not find lhs variable on multiply", "could not find lhs variable on multiply"},
    {VM_OP_DIV, 0x100, "could not find lhs variable on div", "could not find lhs variable on div"},
    {VM_OP_MOD, 0x100, "could not find lhs variable on mod", "could not find lhs variable on mod"},
    {VM_OP_AND, 0x100, "could not find variable before '&'", "could not find variable after '&'"},
    {VM_OP_OR, 0x100, "could not find variable before '|'", "could not find variable after '|'"},
    {VM_OP_XOR, 0x100, "could not find variable before '^'", "could not find variable after '^'"},
    {VM_OP_SHL, 0x100, "could not find variable before '<<'", "could not find variable after '<<'"},
    {VM_OP_SHR, 0x100, "could not find variable before '>>'", "could not find variable after '>>'"},
    {VM_OP_CMP, 0x700, "could not find lhs variable on assignment", "could not find lhs variable on assignment"},
    {VM_OP_CMP, 0xA00, "could not find lhs variable on assignment", "could not find lhs variable on assignment"},
    {VM_OP_CMP, 0xB00, "could not find variable before 'in'", "could not find variable after 'in'"},
    {VM_OP_CMP, 0xC00, "could not find variable before comparison", "could not find variable after comparison"},
    {VM_OP_CMP, 0xE00, "could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"},
    {VM_OP_NEG, 0x100, "could not find lhs variable in unary-", nullptr},
    {VM_OP_NEG, 0x200, "could not find lhs variable in unary - #2", nullptr},
    {VM_OP_NOT, 0x100, "could not find lhs variable in logical not", nullptr},
    {VM_OP_NOT, 0x200, "could not find lhs variable in binary not", nullptr},
    {VM_OP_CONV, 0x100, "could not find lhs variable on conv", nullptr},
    {VM_OP_CONV, 0x200, "could not find lhs variable on conv", nullptr},
};

// A bool element for the comparisons, Not's logical form and Conv's
// truth; a 16-byte value for the rest.
int32_t ResultBytes(uint32_t opcode, uint32_t low)
{
    const bool boolean = opcode == VM_OP_CMP || (low == 0x100 && (opcode == VM_OP_NOT || opcode == VM_OP_CONV));
    return boolean ? 4 : 16;
}

}  // namespace

TEST(VMOperatorNode, UnsetOperandsRaiseTheirReferenceErrorsAndLeaveANeutralResult)
{
    CReports reports;
    for (const SUnsetCase& c : kUnsetCases) {
        for (int32_t side = 0; side < (c.right != nullptr ? 2 : 1); ++side) {
            CHandlerStack s;
            s.PushValue(side == 0 ? UnsetValue() : ScriptValue::FromReal(1));
            if (c.right != nullptr) s.PushValue(side == 1 ? UnsetValue() : ScriptValue::FromReal(1));
            reports.Start();
            s.Run(OperatorWord(c.opcode, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, c.low));
            const std::string text = std::string("ReferenceError: ") + (side == 0 ? c.left : c.right);
            EXPECT_NE(reports.Last().find(text), std::string::npos) << text << ": " << reports.Last();
            ASSERT_EQ(s.Depth(), ResultBytes(c.opcode, c.low)) << text;
            if (s.Depth() == 4) {
                EXPECT_EQ(s.Pop<int32_t>(), 0) << text;
            } else {
                EXPECT_EQ(s.PopValue().Kind(), KIND_UNDEFINED) << text;
            }
        }
    }
    // A type outside the data types reads as unset, taking no bytes.
    CHandlerStack s;
    s.Push(2.0);
    reports.Start();
    s.Run(OperatorWord(VM_OP_SUB, VM_TYPE_DOUBLE, VM_TYPE_DEBUG_STRING, 0x100));
    EXPECT_NE(reports.Last().find("could not find variable before '-'"), std::string::npos) << reports.Last();
    EXPECT_EQ(s.Depth(), 16);
    s.PopValue();
}

TEST(VMOperatorNode, InOnAPrimitiveRaisesItsTypeError)
{
    CReports reports;
    CHandlerStack s;
    s.PushString("x").Push(3.0);
    reports.Start();
    s.Run(OperatorWord(VM_OP_CMP, VM_TYPE_DOUBLE, VM_TYPE_STRING, 0xB00));
    EXPECT_NE(reports.Last().find("TypeError: right-hand side of in operator must be an object"), std::string::npos)
        << reports.Last();
    EXPECT_EQ(s.Pop<int32_t>(), 0);
    EXPECT_EQ(s.Depth(), 0);
}

TEST(VMOperatorNode, AnObjectWithoutAPrimitiveRaisesTheConversionTexts)
{
    // Until the object runtime's calls exist an object has no primitive
    // value, so every form that converts one fails with its side's text.
    ZQObjectBase* object = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    ASSERT_NE(object, nullptr);
    const struct {
        uint32_t opcode, low;
        const char* text;
        bool objectLeft;
    } cases[] = {
        {VM_OP_ADD, 0x100, "Could not convert left-hand-side of add operator to a primitive", true},
        {VM_OP_ADD, 0x100, "Could not convert right-hand-side of add operator to a primitive", false},
        {VM_OP_ADD, 0x200, "Could not convert right-hand-side of add operator to a number # 2", false},
        {VM_OP_SUB, 0x100, "Could not convert left-hand-side of subtraction operator to a number", true},
        {VM_OP_DIV, 0x100, "Could not convert right-hand-side of '*' operator to a number", false},
        {VM_OP_MOD, 0x100, "Could not convert left-hand-side of '%' operator to a number", true},
        {VM_OP_AND, 0x100, "DoAdd - could not convert rhs expr to a number", false},
        {VM_OP_SHL, 0x100, "DoOr - could not convert lhs expr to a number", true},
        {VM_OP_SHR, 0x100, "DoOr - could not convert lhs expr to a number #2", true},
        {VM_OP_SHR, 0x8100, "DoOr - could not convert rhs expr to a number #1", false},
        {VM_OP_CMP, 0x700, "Comparison failed to convert left argument to primitive value.", false},
        {VM_OP_CMP, 0xC00, "Failed to convert right-hand-side of == to a primitive.", false},
        {VM_OP_CMP, 0xC00, "Failed to convert left-hand-side of == to a primitive.", true},
        {VM_OP_NEG, 0x100, "Unary - could not convert expr to a number", true},
        {VM_OP_NOT, 0x200, "Unary ~ could not convert expr to a number", true},
        {VM_OP_CONV, 0x200, "DoConv - could not convert expr to a number", true},
    };
    CReports reports;
    for (const auto& c : cases) {
        const bool unary = c.opcode == VM_OP_NEG || c.opcode == VM_OP_NOT || c.opcode == VM_OP_CONV;
        ScriptValue objectValue;
        objectValue.kind = KIND_OBJECT;
        objectValue.obj = object;
        CHandlerStack s;
        s.PushValue(c.objectLeft ? objectValue : ScriptValue::FromReal(1));
        if (!unary) s.PushValue(c.objectLeft ? ScriptValue::FromReal(1) : objectValue);
        reports.Start();
        s.Run(OperatorWord(c.opcode, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, c.low));
        EXPECT_NE(reports.Last().find(std::string("TypeError: ") + c.text), std::string::npos)
            << c.text << ": " << reports.Last();
        EXPECT_EQ(s.Depth(), ResultBytes(c.opcode, c.low)) << c.text;
        if (s.Depth() == 4) s.Pop<int32_t>();
        else s.PopValue();
    }
    ZQObjectBase::Free(object);
}
