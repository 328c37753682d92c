// Arithmetic, logical and shift instructions in their typed form, which
// computes on raw elements and on variables by a table of operand types and
// reports misuse through VM_Error, and the handlers that choose between it
// and the object-runtime form (VM_ObjectOperators.cpp) by the mode bits
// 8-11.
#include "Code/VM_Operators.h"

#include <cmath>
#include <type_traits>

#include "Base/ScriptValue.h"
#include "Base/ScriptValue_Join.h"
#include "Code/Code_Error.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Platform/MemoryManager.h"

// ========================================================= shared helpers ===

namespace {

// A new record owning `text` (a memory-manager block of length + 1 bytes);
// null, with the text freed, when no memory is left.
RefCountedString* NewRecord(char* text, int64_t length)
{
    if (text == nullptr) return nullptr;
    auto* record = new (std::nothrow) RefCountedString{text, 1, int32_t(length)};
    if (record == nullptr) MemoryManager_Free(text);
    return record;
}

char* NewText(int64_t length)
{
    MemoryManager_PushContext("string copy");
    auto* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    MemoryManager_PopContext();
    if (text != nullptr) text[length] = 0;
    return text;
}

}  // namespace

RefCountedString* VM_JoinTexts(const char* a, const char* b)
{
    const size_t na = strlen(a);
    const size_t nb = strlen(b);
    if (int64_t(na + nb) > kVMMaxStringBytes) return nullptr;
    return RefCountedString_Join(a, na, b, nb);
}

uint8_t* VM_OperandUnderflow(SVMFrame* frame, const char* handler, uint8_t* stack)
{
    VM_ReportStackUnderflow(frame, handler);
    return stack;
}

namespace {

uint32_t Type1(uint32_t word) { return (word >> 16) & 0xF; }
uint32_t Type2(uint32_t word) { return (word >> 20) & 0xF; }
uint32_t Mode(uint32_t word) { return (word >> 8) & 0xF; }

// Bit 15 of a typed Shr word: the sign bit is masked off.
constexpr uint32_t kShrUnsigned = 0x8000;
constexpr double kModZeroDivisor = kVMModZeroDivisor;
// No rule of the operator's table covers the key.
constexpr uint32_t kNoType = 0xFF;

enum ESide { SIDE_LEFT = 0, SIDE_RIGHT = 1 };

#define VM_STRING_TEXT(prefix) prefix "Execution Engine - Cannot operate on string type"

// ======================================================== typed operands ===

// Reasons of an unusable variable, by its kind: array, ptr, undefined, any
// other.
enum EReason { REASON_ARRAY, REASON_PTR, REASON_UNDEFINED, REASON_OTHER };
const char* const kReasons[4] = {"illegal array use", "illegal pointer use", "undefined value", "Malformed variable"};
const char* const kMulRightReasons[4] = {"illegal array use", "illegal pointer use", "undefined value",
                                         "Variable is malformed"};
const char* const kMulLeftReasons[4] = {"Variable is malformed", "illegal pointer use", "undefined value",
                                        "Variable is malformed"};
const char* const kNotReasons[4] = {"illegal array use", "Malformed variable", "Malformed variable",
                                    "Malformed variable"};

// How an instruction reports its operands, by side: the prefix of a
// variable's reason, the reasons, and the text of a string it does not
// take (by element and variable; null: taken).
struct SOperandTexts {
    const char* prefix[2];
    const char* const* reasons[2];
    const char* strings[2][2];
};

// An operand of a typed instruction. `type` is its key type: a raw
// element's own type, a variable's by its value's kind, VM_TYPE_VARIABLE
// after a report, a type outside 0-6 for no operand.
struct STyped {
    uint32_t type = kNoType;
    int32_t bytes = 0;
    bool element = true;
    double d = 0;      // double, or a variable's number or bool
    int64_t l = 0;     // int32, int64, or a bool element's int32
    ScriptValue held;  // what the operand owns: a variable, a string element's reference
};

EReason ReasonOf(uint32_t kind)
{
    switch (kind) {
    case KIND_ARRAY: return REASON_ARRAY;
    case KIND_PTR: return REASON_PTR;
    case KIND_UNDEFINED: return REASON_UNDEFINED;
    default: return REASON_OTHER;
    }
}

uint32_t VariableKey(const SOperandTexts& texts, ESide side, STyped* o, SVMFrame* frame)
{
    switch (o->held.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: o->d = o->held.real; return VM_TYPE_DOUBLE;
    case KIND_INT32: o->l = o->held.i32; return VM_TYPE_INT32;
    case KIND_INT64: o->l = o->held.i64; return VM_TYPE_INT64;
    case KIND_STRING: return VM_TYPE_STRING;
    default:
        VM_Error(frame, "%s%s", texts.prefix[side], texts.reasons[side][ReasonOf(o->held.Kind())]);
        return VM_TYPE_VARIABLE;
    }
}

void ReadTyped(const SOperandTexts& texts, ESide side, uint32_t type, const uint8_t* at, STyped* o,
               SVMFrame* frame)
{
    o->type = type;
    o->bytes = VM_OperandBytes(type);
    o->element = type != VM_TYPE_VARIABLE;
    switch (type) {
    case VM_TYPE_DOUBLE: o->d = VM_Load<double>(at); break;
    case VM_TYPE_FLOAT: o->d = VM_Load<float>(at); break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: o->l = VM_Load<int32_t>(at); break;
    case VM_TYPE_INT64: o->l = VM_Load<int64_t>(at); break;
    case VM_TYPE_STRING: VM_ReadObjectOperand(type, at, &o->held); break;
    case VM_TYPE_VARIABLE:
        VM_TakeValue(&o->held, at);
        o->type = VariableKey(texts, side, o, frame);
        break;
    default: return;
    }
    const char* refused = texts.strings[side][o->element ? 0 : 1];
    if (o->type == VM_TYPE_STRING && refused != nullptr) {
        VM_Error(frame, "%s", refused);
        o->type = VM_TYPE_VARIABLE;
    }
}

double AsDouble(const STyped& o)
{
    return o.type == VM_TYPE_DOUBLE ? o.d : double(o.l);
}

// Doubles truncate toward zero; NaN and what lies outside 64 bits take the
// landed conversion's smallest value.
int64_t AsInt64(const STyped& o)
{
    return o.type == VM_TYPE_DOUBLE ? Real_TruncateToInt64(o.d) : o.l;
}

const char* TextOf(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "";
}

// =========================================================== type rules ===

bool IsNumeric(uint32_t t)
{
    return t == VM_TYPE_DOUBLE || t == VM_TYPE_INT32 || t == VM_TYPE_INT64;
}

// Double with any double, else int64 with any int64, else int32.
uint32_t NumericRule(uint32_t left, uint32_t right)
{
    if (!IsNumeric(left) || !IsNumeric(right)) return kNoType;
    if (left == VM_TYPE_DOUBLE || right == VM_TYPE_DOUBLE) return VM_TYPE_DOUBLE;
    if (left == VM_TYPE_INT64 || right == VM_TYPE_INT64) return VM_TYPE_INT64;
    return VM_TYPE_INT32;
}

uint32_t AddRule(uint32_t left, uint32_t right)
{
    return left == VM_TYPE_STRING && right == VM_TYPE_STRING ? VM_TYPE_STRING : NumericRule(left, right);
}

uint32_t MulRule(uint32_t left, uint32_t right)
{
    const bool count = left == VM_TYPE_DOUBLE || left == VM_TYPE_INT32;
    return count && right == VM_TYPE_STRING ? VM_TYPE_STRING : NumericRule(left, right);
}

uint32_t RemRule(uint32_t left, uint32_t right)
{
    return left == VM_TYPE_DOUBLE && right == VM_TYPE_INT64 ? VM_TYPE_INT64 : NumericRule(left, right);
}

uint32_t LogicRule(uint32_t left, uint32_t right)
{
    return left == VM_TYPE_BOOL && right == VM_TYPE_BOOL ? VM_TYPE_BOOL : NumericRule(left, right);
}

// And and Or also take a bool with a double.
uint32_t AndOrRule(uint32_t left, uint32_t right)
{
    const bool mixed = (left == VM_TYPE_BOOL && right == VM_TYPE_DOUBLE) ||
                       (left == VM_TYPE_DOUBLE && right == VM_TYPE_BOOL);
    return mixed ? VM_TYPE_DOUBLE : LogicRule(left, right);
}

// ======================================================= typed computing ===

enum EOutcome {
    OUTCOME_DONE,
    OUTCOME_DIVIDE_BY_ZERO,
    OUTCOME_NO_RULE,
    OUTCOME_TOO_LONG,  // reported as the execution error, the result kept
};

struct SResult {
    double d = 0;
    int64_t l = 0;
    RefCountedString* s = nullptr;
};

template <typename T>
T Remainder(T a, T b)
{
    return b == -1 ? T(0) : T(a % b);
}

// A division by a double is IEEE's: no zero check.
EOutcome Arith(EVMArith op, const STyped& l, const STyped& r, uint32_t result, SResult* out)
{
    if (result == VM_TYPE_DOUBLE) {
        out->d = VM_RealArith(op, AsDouble(l), AsDouble(r));
        return OUTCOME_DONE;
    }
    if (op == VM_ARITH_DIV && r.l == 0) return OUTCOME_DIVIDE_BY_ZERO;
    out->l = result == VM_TYPE_INT32 ? VM_IntegerArith<int32_t>(op, int32_t(l.l), int32_t(r.l)) : VM_IntegerArith<int64_t>(op, l.l, r.l);
    return OUTCOME_DONE;
}

EOutcome Concat(const STyped& l, const STyped& r, SResult* out)
{
    out->s = VM_JoinTexts(TextOf(l.held), TextOf(r.held));
    return out->s != nullptr ? OUTCOME_DONE : OUTCOME_NO_RULE;
}

// The right text n times over, n the left operand truncated toward zero.
// The size is reckoned in 64 bits, so no count can wrap it: a text past
// kVMMaxStringBytes is reported and the result is the empty text. A string
// element has no 16-byte result to repeat into: an execution error.
EOutcome Repeat(const STyped& l, const STyped& r, SResult* out)
{
    if (r.element) return OUTCOME_NO_RULE;
    const int64_t n = AsInt64(l);
    const char* unit = TextOf(r.held);
    const int64_t length = int64_t(strlen(unit));
    const bool tooLong = n > 0 && length > 0 && n > kVMMaxStringBytes / length;
    const int64_t total = n <= 0 || tooLong ? 0 : n * length;
    char* text = NewText(total);
    for (int64_t at = 0; text != nullptr && at < total; at += length) memcpy(text + at, unit, size_t(length));
    out->s = NewRecord(text, total);
    return tooLong ? OUTCOME_TOO_LONG : OUTCOME_DONE;
}

EOutcome ComputeAdd(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    return result == VM_TYPE_STRING ? Concat(l, r, out) : Arith(VM_ARITH_ADD, l, r, result, out);
}

EOutcome ComputeSub(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    return Arith(VM_ARITH_SUB, l, r, result, out);
}

EOutcome ComputeMul(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    return result == VM_TYPE_STRING ? Repeat(l, r, out) : Arith(VM_ARITH_MUL, l, r, result, out);
}

EOutcome ComputeDiv(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    return Arith(VM_ARITH_DIV, l, r, result, out);
}

// The truncated quotient of the operands truncated to integers.
EOutcome ComputeRem(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    const int64_t a = AsInt64(l);
    const int64_t b = AsInt64(r);
    if (b == 0) return OUTCOME_DIVIDE_BY_ZERO;
    if (result == VM_TYPE_INT32) out->l = VM_Quotient<int32_t>(int32_t(a), int32_t(b));
    else out->l = VM_Quotient<int64_t>(a, b);
    out->d = double(out->l);
    return OUTCOME_DONE;
}

EOutcome ComputeMod(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    if (result == VM_TYPE_DOUBLE) {
        const bool zero = r.type == VM_TYPE_DOUBLE ? std::fabs(r.d) < kModZeroDivisor : r.l == 0;
        if (zero) return OUTCOME_DIVIDE_BY_ZERO;
        out->d = VM_RealRemainder(AsDouble(l), AsDouble(r));
        return OUTCOME_DONE;
    }
    if (r.l == 0) return OUTCOME_DIVIDE_BY_ZERO;
    out->l = result == VM_TYPE_INT32 ? Remainder<int32_t>(int32_t(l.l), int32_t(r.l)) : Remainder<int64_t>(l.l, r.l);
    return OUTCOME_DONE;
}

enum EBits { BITS_AND, BITS_OR, BITS_XOR };

int64_t Bits(EBits op, int64_t a, int64_t b)
{
    switch (op) {
    case BITS_AND: return a & b;
    case BITS_OR: return a | b;
    case BITS_XOR: return a ^ b;
    }
    return a;
}

// A bool meeting a double: And takes its integer, Or 1 only when it is 1.
int64_t BitOperand(EBits op, const STyped& o)
{
    if (o.type != VM_TYPE_BOOL) return AsInt64(o);
    return op == BITS_OR ? (o.l == 1 ? 1 : 0) : o.l;
}

EOutcome Bitwise(EBits op, const STyped& l, const STyped& r, uint32_t result, SResult* out)
{
    if (result == VM_TYPE_BOOL) out->l = Bits(op, l.l != 0, r.l != 0);
    else if (result == VM_TYPE_DOUBLE) out->d = double(Bits(op, BitOperand(op, l), BitOperand(op, r)));
    else out->l = result == VM_TYPE_INT32 ? int32_t(Bits(op, l.l, r.l)) : Bits(op, l.l, r.l);
    return OUTCOME_DONE;
}

EOutcome ComputeAnd(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    return Bitwise(BITS_AND, l, r, result, out);
}

EOutcome ComputeOr(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    return Bitwise(BITS_OR, l, r, result, out);
}

EOutcome ComputeXor(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    return Bitwise(BITS_XOR, l, r, result, out);
}

// A shift is done in 32 bits when the left is an int32 and the result is
// not an int64, else in 64 bits; counts keep their low 5 or 6 bits.
bool NarrowShift(const STyped& l, uint32_t result)
{
    return l.type == VM_TYPE_INT32 && result != VM_TYPE_INT64;
}

EOutcome ComputeShl(const STyped& l, const STyped& r, uint32_t result, uint32_t, SResult* out)
{
    const int64_t count = AsInt64(r);
    if (NarrowShift(l, result)) out->l = int32_t(uint32_t(l.l) << (count & 31));
    else out->l = int64_t(uint64_t(AsInt64(l)) << (count & 63));
    out->d = double(out->l);
    return OUTCOME_DONE;
}

// An arithmetic shift, then the mask; a double result reads the masked
// bits as unsigned.
EOutcome ComputeShr(const STyped& l, const STyped& r, uint32_t result, uint32_t word, SResult* out)
{
    const int64_t count = AsInt64(r);
    const bool dropSign = (word & kShrUnsigned) != 0;
    if (NarrowShift(l, result)) {
        const uint32_t bits = uint32_t(int32_t(l.l) >> (count & 31)) & (dropSign ? 0x7FFFFFFFu : 0xFFFFFFFFu);
        out->l = int32_t(bits);
        out->d = double(bits);
    } else {
        const uint64_t bits = uint64_t(AsInt64(l) >> (count & 63)) & (dropSign ? 0x7FFFFFFFFFFFFFFFu : ~uint64_t(0));
        out->l = int64_t(bits);
        out->d = double(bits);
    }
    return OUTCOME_DONE;
}

// ========================================================= typed results ===

typedef uint32_t (*TRule)(uint32_t left, uint32_t right);
typedef EOutcome (*TCompute)(const STyped& left, const STyped& right, uint32_t result, uint32_t word, SResult* out);

struct STypedOperator {
    const char* name;
    SOperandTexts texts;
    const char* noRule;
    const char* divideByZero;
    bool numberAfterDivide;  // a 16-byte result of a zero divisor is a number
    TRule rule;
    TCompute compute;
};

uint32_t KindOfType(uint32_t type)
{
    switch (type) {
    case VM_TYPE_INT32: return KIND_INT32;
    case VM_TYPE_INT64: return KIND_INT64;
    case VM_TYPE_BOOL: return KIND_BOOL;
    case VM_TYPE_STRING: return KIND_STRING;
    default: return KIND_NUMBER;
    }
}

// The 16-byte result ending at `end`. A zero divisor leaves the payload's
// bytes as they were (numbers only: a string operand never reaches the
// division) with the kind of the operation's result type; after any other
// report the result is the number 0. Either way it owns nothing.
uint8_t* StoreValue(uint8_t* end, const STypedOperator& op, uint32_t result, EOutcome outcome, const SResult& r)
{
    uint8_t* cell = end - kVMValueBytes;
    uint32_t kind = KIND_NUMBER;
    if (outcome == OUTCOME_DONE || outcome == OUTCOME_TOO_LONG) {
        kind = KindOfType(result);
        switch (result) {
        case VM_TYPE_DOUBLE: VM_Store(cell, r.d); break;
        case VM_TYPE_INT32: VM_Store(cell, int32_t(r.l)); break;
        case VM_TYPE_STRING: VM_Store(cell, r.s); break;
        default: VM_Store(cell, r.l); break;
        }
    } else if (outcome == OUTCOME_DIVIDE_BY_ZERO) {
        if (!op.numberAfterDivide) kind = KindOfType(result);
    } else {
        VM_Store<int64_t>(cell, 0);
    }
    VM_Store<uint32_t>(cell + 8, 0);
    VM_Store<uint32_t>(cell + 12, kind);
    return cell;
}

// The raw result element ending at `end`. A zero divisor leaves the bytes
// that were there (the left operand's); after any other report the result
// is 0, a string element null.
uint8_t* StoreElement(uint8_t* end, uint32_t type, EOutcome outcome, const SResult& r)
{
    const int32_t bytes = VM_OperandBytes(type);
    uint8_t* at = end - bytes;
    if (outcome == OUTCOME_DIVIDE_BY_ZERO) return at;
    if (outcome == OUTCOME_NO_RULE) {
        memset(at, 0, size_t(bytes));
        return at;
    }
    switch (type) {
    case VM_TYPE_DOUBLE: VM_Store(at, r.d); break;
    case VM_TYPE_INT64: VM_Store(at, r.l); break;
    case VM_TYPE_STRING: VM_Store(at, r.s); break;
    default: VM_Store(at, int32_t(r.l)); break;
    }
    return at;
}

// Steps of every typed binary instruction: read the right operand (type
// 1) at the top and the left (type 2) below it, find the rule of the
// mapped key, compute, and leave the result where the operands' area ends:
// 16 bytes when either operand was a variable, else a raw element of the
// result type.
uint8_t* TypedBinary(const STypedOperator& op, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t t1 = Type1(word);
    const uint32_t t2 = Type2(word);
    const int32_t area = VM_OperandBytes(t1) + VM_OperandBytes(t2);
    if (!VM_CanPop(frame, stack, area)) return VM_OperandUnderflow(frame, op.name, stack);
    STyped right;
    STyped left;
    ReadTyped(op.texts, SIDE_RIGHT, t1, stack, &right, frame);
    ReadTyped(op.texts, SIDE_LEFT, t2, stack + right.bytes, &left, frame);
    const uint32_t result = op.rule(left.type, right.type);
    SResult r;
    const EOutcome outcome = result == kNoType ? OUTCOME_NO_RULE : op.compute(left, right, result, word, &r);
    if (outcome == OUTCOME_NO_RULE || outcome == OUTCOME_TOO_LONG) VM_Error(frame, "%s", op.noRule);
    if (outcome == OUTCOME_DIVIDE_BY_ZERO && op.divideByZero != nullptr) VM_Error(frame, "%s", op.divideByZero);
    if (t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) return StoreValue(stack + area, op, result, outcome, r);
    return StoreElement(stack + area, result != kNoType ? result : VM_TYPE_DOUBLE, outcome, r);
}

const STypedOperator kTypedAdd = {
    "DoAdd", {{"DoAdd :2: ", "DoAdd :1: "}, {kReasons, kReasons}, {{nullptr, nullptr}, {nullptr, nullptr}}},
    "DoAdd :: Execution Error", nullptr, false, AddRule, ComputeAdd};
const STypedOperator kTypedSub = {
    "DoSub",
    {{"DoSub :2: ", "DoSub :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoSub :: "), VM_STRING_TEXT("DoSub :: ")},
      {VM_STRING_TEXT("DoSub :: "), VM_STRING_TEXT("DoSub :: ")}}},
    "DoSub:: Execution Error", nullptr, false, NumericRule, ComputeSub};
// A string on the left has no rule: the execution error reports it.
const STypedOperator kTypedMul = {
    "DoMul", {{"", ""}, {kMulLeftReasons, kMulRightReasons}, {{nullptr, nullptr}, {nullptr, nullptr}}},
    "DoMul :: Execution Error", nullptr, false, MulRule, ComputeMul};
const STypedOperator kTypedDiv = {
    "DoDiv",
    {{"DoDiv :2: ", "DoDiv :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoDiv :: "), VM_STRING_TEXT("DoDiv :: ")},
      {VM_STRING_TEXT("DoDiv :: "), VM_STRING_TEXT("DoDiv :1: ")}}},
    "DoDiv :: Execution Error", "DoDiv :: Divide by zero", false, NumericRule, ComputeDiv};
const STypedOperator kTypedRem = {
    "DoRem",
    {{"DoRem :2: ", "DoRem :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoRem :: "), VM_STRING_TEXT("DoRem :: ")},
      {VM_STRING_TEXT("DoRem :: "), VM_STRING_TEXT("DoRem :1: ")}}},
    "DoRem :: Execution Error", "DoRem :: Divide by zero", true, RemRule, ComputeRem};
const STypedOperator kTypedMod = {
    "DoMod",
    {{"DoMod :2: ", "DoMod :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoMod :: "), VM_STRING_TEXT("DoMod :: ")},
      {VM_STRING_TEXT("DoMod :: "), VM_STRING_TEXT("DoMod :1: ")}}},
    "DoMod :: Execution Error", "DoMod :: Divide by zero", false, NumericRule, ComputeMod};
const STypedOperator kTypedAnd = {
    "DoAnd",
    {{"DoAnd :2: ", "DoAnd :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoAnd :: "), VM_STRING_TEXT("DoAnd :2: ")},
      {VM_STRING_TEXT("DoAnd :: "), VM_STRING_TEXT("DoAnd :1: ")}}},
    "DoAnd :: Execution Error", nullptr, false, AndOrRule, ComputeAnd};
const STypedOperator kTypedOr = {
    "DoOr",
    {{"DoOr :2: ", "DoOr :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoOr :2: "), VM_STRING_TEXT("DoOr :2: ")},
      {VM_STRING_TEXT("DoOr :: "), VM_STRING_TEXT("DoOr :1: ")}}},
    "DoOr :: Execution Error", nullptr, false, AndOrRule, ComputeOr};
const STypedOperator kTypedXor = {
    "DoXor",
    {{"DoXor :2: ", "DoXor :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoXor :2: "), VM_STRING_TEXT("DoXor :2: ")},
      {VM_STRING_TEXT("DoXor :1: "), VM_STRING_TEXT("DoXor :1: ")}}},
    "DoXor :: Execution Error", nullptr, false, LogicRule, ComputeXor};
const STypedOperator kTypedShl = {
    "DoShl",
    {{"DoShl :2: ", "DoShl :: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoShl :2: "), VM_STRING_TEXT("DoShl :2: ")},
      {VM_STRING_TEXT("DoShl :: "), VM_STRING_TEXT("DoShl :: ")}}},
    "DoShl :: Execution Error", nullptr, false, NumericRule, ComputeShl};
const STypedOperator kTypedShr = {
    "DoShr",
    {{"DoShr :2: ", "DoShr :1: "},
     {kReasons, kReasons},
     {{VM_STRING_TEXT("DoShr :2: "), VM_STRING_TEXT("DoShr :2: ")},
      {VM_STRING_TEXT("DoShr :1: "), VM_STRING_TEXT("DoShr :1: ")}}},
    "DoShr :: Execution Error", nullptr, false, NumericRule, ComputeShr};

// ============================================================ fast path ===
// Numbers meeting numbers (VM_FastOperand): a double on either side gives
// a double, two int32s an int32, as the tables say; every other key, and
// every report, takes the general path.

// The result of the fast path ending at `end`: a 16-byte value when either
// operand was a variable, else a raw element.
inline uint8_t* StoreFast(uint8_t* end, bool wide, EVMFast type, double d, int32_t i)
{
    if (wide) {
        uint8_t* cell = end - kVMValueBytes;
        if (type == VM_FAST_REAL) VM_Store(cell, d);
        else VM_Store<int64_t>(cell, i);
        VM_Store<uint64_t>(cell + 8, uint64_t(type == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32) << 32);
        return cell;
    }
    if (type == VM_FAST_REAL) {
        VM_Store(end - 8, d);
        return end - 8;
    }
    VM_Store(end - 4, i);
    return end - 4;
}

// A string operand's record (null: a string without one): a raw string
// element or a variable holding a string. False for any other operand.
inline bool StringOperand(uint32_t type, const uint8_t* at, RefCountedString** record)
{
    if (type == VM_TYPE_VARIABLE) {
        if ((VM_Load<uint32_t>(at + 12) & kValueKindMask) != KIND_STRING) return false;
    } else if (type != VM_TYPE_STRING) {
        return false;
    }
    *record = VM_Load<RefCountedString*>(at);
    return true;
}

// A string operand's text and its length up to its first zero byte (an
// empty text for a string without a record or text). A short text is
// measured here against its record's length, which it ends at unless it
// holds a zero byte before it; any other goes to strlen.
constexpr int32_t kMeasuredInLine = 16;

inline size_t OperandText(const RefCountedString* record, const char** text)
{
    if (record == nullptr || record->text == nullptr) {
        *text = "";
        return 0;
    }
    const char* t = record->text;
    *text = t;
    const int32_t length = record->length;
    if (length >= 0 && length <= kMeasuredInLine) {
        int32_t n = 0;
        while (n < length && t[n] != 0) ++n;
        if (n < length || t[n] == 0) return size_t(n);
    }
    return strlen(t);
}

// Gives up an operand's reference: in line while another holder keeps the
// record, else through Release, which frees it.
inline void DropOperand(RefCountedString* record)
{
    if (record != nullptr && !RefCount_DropShared(record)) RefCountedString::Release(record);
}

// The typed Add of two strings, raw elements or variables, their records
// `right` and `left` (null: a string without one): their texts, each up to
// its first zero byte, joined into one record, which the operands'
// references are given up for, without the general path's operand copies
// and type table: a short operand text held by the stack alone is joined
// in its own block, else a new record is made. The result is the general
// path's: a variable without flags when either operand was one, else a
// string element. A text past kVMMaxStringBytes or no memory takes the
// general path, which reports them.
__attribute__((noinline)) uint8_t* JoinStrings(uint32_t word, uint8_t* stack, SVMFrame* frame,
                                               RefCountedString* right, RefCountedString* left)
{
    const uint32_t t1 = Type1(word);
    const uint32_t t2 = Type2(word);
    const int32_t area = VM_OperandBytes(t1) + VM_OperandBytes(t2);
    const char* a;
    const char* b;
    const size_t na = OperandText(left, &a);
    const size_t nb = OperandText(right, &b);
    if (int64_t(na + nb) > kVMMaxStringBytes) return TypedBinary(kTypedAdd, word, stack, frame);
    // An operand the stack alone holds gives its record to the result,
    // which then takes no block of its own; its reference goes with it.
    RefCountedString* joined = nullptr;
    if (right != nullptr && right->refCount == 1) {
        joined = RefCountedString_JoinInPlace(right, a, na, nb, "", 0);
        if (joined != nullptr) right = nullptr;
    }
    if (joined == nullptr && left != nullptr && left->refCount == 1) {
        joined = RefCountedString_JoinInPlace(left, "", 0, na, b, nb);
        if (joined != nullptr) left = nullptr;
    }
    if (joined == nullptr) joined = RefCountedString_Join(a, na, b, nb);
    if (joined == nullptr) return TypedBinary(kTypedAdd, word, stack, frame);
    DropOperand(right);
    DropOperand(left);
    uint8_t* const end = stack + area;
    if (t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) {
        uint8_t* cell = end - kVMValueBytes;
        VM_Store(cell, joined);
        VM_Store<uint64_t>(cell + 8, uint64_t(KIND_STRING) << 32);
        return cell;
    }
    uint8_t* at = end - VM_OperandBytes(VM_TYPE_STRING);
    VM_Store(at, joined);
    return at;
}

// JoinStrings for two string operands of any form, else the general path.
uint8_t* JoinStrings(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t t1 = Type1(word);
    RefCountedString* right = nullptr;
    RefCountedString* left = nullptr;
    if (!StringOperand(t1, stack, &right) || !StringOperand(Type2(word), stack + VM_OperandBytes(t1), &left))
        return TypedBinary(kTypedAdd, word, stack, frame);
    return JoinStrings(word, stack, frame, right, left);
}

uint8_t* FastArith(EVMArith op, const STypedOperator& general, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t t1 = Type1(word);
    const uint32_t t2 = Type2(word);
    const int32_t rightBytes = VM_OperandBytes(t1);
    const int32_t area = rightBytes + VM_OperandBytes(t2);
    double a = 0;
    double b = 0;
    int32_t x = 0;
    int32_t y = 0;
    if (VM_CanPop(frame, stack, area)) {
        const EVMFast right = VM_FastOperand(t1, stack, &b, &y);
        const EVMFast left = right != VM_FAST_NONE ? VM_FastOperand(t2, stack + rightBytes, &a, &x) : VM_FAST_NONE;
        const bool wide = t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE;
        double d;
        int32_t i;
        const EVMFast result = VM_FastArith(op, left, a, x, right, b, y, &d, &i);
        if (result != VM_FAST_NONE) return StoreFast(stack + area, wide, result, d, i);
        if (op == VM_ARITH_ADD && right == VM_FAST_NONE) return JoinStrings(word, stack, frame);
    }
    return TypedBinary(general, word, stack, frame);
}

// The typed Mod's numbers meeting numbers, as FastArith takes the four: a
// double on either side gives fmod's double, two int32s the int32
// remainder; a zero divisor, and every other key, takes the general path,
// which reports it.
uint8_t* FastMod(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t t1 = Type1(word);
    const uint32_t t2 = Type2(word);
    // The common form first, a number variable by a constant (a hash kept
    // in 32 bits, a counter wrapped), read without the general operand
    // decoding: as below, a double result unless the divisor counts as 0.
    if (t2 == VM_TYPE_VARIABLE && (t1 == VM_TYPE_DOUBLE || t1 == VM_TYPE_INT32)) {
        const int32_t constantBytes = t1 == VM_TYPE_DOUBLE ? 8 : 4;
        if (VM_CanPop(frame, stack, constantBytes + kVMValueBytes)) {
            const uint8_t* left = stack + constantBytes;
            const uint32_t kind = VM_Load<uint32_t>(left + 12) & kValueKindMask;
            const double b = t1 == VM_TYPE_DOUBLE ? VM_Load<double>(stack) : double(VM_Load<int32_t>(stack));
            if ((kind == KIND_NUMBER || kind == KIND_BOOL) && !(std::fabs(b) < kModZeroDivisor))
                return StoreFast(stack + constantBytes + kVMValueBytes, true, VM_FAST_REAL,
                                 VM_RealRemainder(VM_Load<double>(left), b), 0);
        }
    }
    const int32_t rightBytes = VM_OperandBytes(t1);
    const int32_t area = rightBytes + VM_OperandBytes(t2);
    double a = 0;
    double b = 0;
    int32_t x = 0;
    int32_t y = 0;
    if (VM_CanPop(frame, stack, area)) {
        const EVMFast right = VM_FastOperand(t1, stack, &b, &y);
        const EVMFast left = right != VM_FAST_NONE ? VM_FastOperand(t2, stack + rightBytes, &a, &x) : VM_FAST_NONE;
        const bool wide = t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE;
        double d;
        int32_t i;
        const EVMFast result = VM_FastRemainder(left, a, x, right, b, y, &d, &i);
        if (result != VM_FAST_NONE) return StoreFast(stack + area, wide, result, d, i);
    }
    return TypedBinary(kTypedMod, word, stack, frame);
}

// ========================================================= unary forms ===

// A typed unary instruction's computation for each operand type; a
// variable holding a number or bool takes the double rule and keeps its
// kind.
struct SUnary {
    const char* name;
    SOperandTexts texts;  // the right side's
    double (*real)(double);
    float (*single)(float);
    int32_t (*int32)(int32_t);
    int64_t (*int64)(int64_t);
    int32_t (*boolean)(int32_t);
};

template <typename T>
T Negate(T v)
{
    return T(std::make_unsigned_t<T>(0) - std::make_unsigned_t<T>(v));
}

template <typename T>
T Complement(T v)
{
    return ~v;
}

double NegReal(double v) { return -v; }
float NegSingle(float v) { return -v; }
double NotReal(double v) { return double(~Real_TruncateToInt64(v)); }
float NotSingle(float v) { return float(~Real_TruncateToInt32(v)); }
int32_t NotBool(int32_t v) { return v == 0 ? 1 : 0; }

const SUnary kTypedNeg = {
    "DoNeg",
    {{"", "DoNeg :1: "},
     {kReasons, kReasons},
     {{nullptr, nullptr}, {VM_STRING_TEXT("DoNeg :: "), VM_STRING_TEXT("DoNeg :1: ")}}},
    NegReal, NegSingle, Negate<int32_t>, Negate<int64_t>, Negate<int32_t>};
const SUnary kTypedNot = {
    "DoNot",
    {{"", "DoNot :: "},
     {kNotReasons, kNotReasons},
     {{nullptr, nullptr}, {VM_STRING_TEXT("DoNot :: "), VM_STRING_TEXT("DoNot :: ")}}},
    NotReal, NotSingle, Complement<int32_t>, Complement<int64_t>, NotBool};

// A variable in place: its payload changes, its kind stays.
void UnaryVariable(const SUnary& op, uint8_t* cell, SVMFrame* frame)
{
    const uint32_t kind = VM_Load<uint32_t>(cell + 12) & kValueKindMask;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: VM_Store(cell, op.real(VM_Load<double>(cell))); return;
    case KIND_INT32: VM_Store(cell, op.int32(VM_Load<int32_t>(cell))); return;
    case KIND_INT64: VM_Store(cell, op.int64(VM_Load<int64_t>(cell))); return;
    case KIND_STRING: VM_Error(frame, "%s", op.texts.strings[SIDE_RIGHT][1]); return;
    default:
        VM_Error(frame, "%s%s", op.texts.prefix[SIDE_RIGHT], op.texts.reasons[SIDE_RIGHT][ReasonOf(kind)]);
        return;
    }
}

// The top element replaced by its result, in place.
uint8_t* TypedUnary(const SUnary& op, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t t1 = Type1(word);
    if (!VM_CanPop(frame, stack, VM_OperandBytes(t1))) return VM_OperandUnderflow(frame, op.name, stack);
    switch (t1) {
    case VM_TYPE_DOUBLE: VM_Store(stack, op.real(VM_Load<double>(stack))); break;
    case VM_TYPE_FLOAT: VM_Store(stack, op.single(VM_Load<float>(stack))); break;
    case VM_TYPE_INT32: VM_Store(stack, op.int32(VM_Load<int32_t>(stack))); break;
    case VM_TYPE_INT64: VM_Store(stack, op.int64(VM_Load<int64_t>(stack))); break;
    case VM_TYPE_BOOL: VM_Store(stack, op.boolean(VM_Load<int32_t>(stack))); break;
    case VM_TYPE_VARIABLE: UnaryVariable(op, stack, frame); break;
    case VM_TYPE_STRING: VM_Error(frame, "%s", op.texts.strings[SIDE_RIGHT][0]); break;
    default: break;
    }
    return stack;
}

}  // namespace

// ============================================================== handlers ===

namespace {

inline bool IsNumberKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_BOOL;
}

// The commonest typed forms of the four operations alone, as FastArith
// takes them, without the registers the rest needs: two number variables,
// or a number variable and an int32 constant on the right. Null for any
// other form or operands.
template <EVMArith Op>
__attribute__((always_inline)) inline uint8_t* QuickArith(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    constexpr uint32_t kFormMask = 0x00FF0F00;
    constexpr uint32_t kTwoVariables = VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16;
    constexpr uint32_t kVariableAndInt32 = VM_TYPE_VARIABLE << 20 | VM_TYPE_INT32 << 16;
    const uint32_t form = word & kFormMask;
    if (form == kTwoVariables && VM_CanPop(frame, stack, 2 * kVMValueBytes)) {
        const uint8_t* left = stack + kVMValueBytes;
        if (IsNumberKind(VM_Load<uint32_t>(stack + 12) & kValueKindMask) &&
            IsNumberKind(VM_Load<uint32_t>(left + 12) & kValueKindMask))
            return StoreFast(stack + 2 * kVMValueBytes, true, VM_FAST_REAL,
                             VM_RealArith(Op, VM_Load<double>(left), VM_Load<double>(stack)), 0);
    } else if (form == kVariableAndInt32 && VM_CanPop(frame, stack, 4 + kVMValueBytes)) {
        const uint8_t* left = stack + 4;
        if (IsNumberKind(VM_Load<uint32_t>(left + 12) & kValueKindMask))
            return StoreFast(stack + 4 + kVMValueBytes, true, VM_FAST_REAL,
                             VM_RealArith(Op, VM_Load<double>(left), double(VM_Load<int32_t>(stack))), 0);
    }
    return nullptr;
}

// The typed Add of two operands that are each a raw string element or a
// variable, both holding strings, straight to JoinStrings; null for any
// other form, mode or operands.
__attribute__((always_inline)) inline uint8_t* QuickJoin(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t t1 = Type1(word);
    const uint32_t t2 = Type2(word);
    const uint32_t mode = Mode(word);
    if (mode == 1 || mode == 2 || (t1 != VM_TYPE_VARIABLE && t1 != VM_TYPE_STRING) ||
        (t2 != VM_TYPE_VARIABLE && t2 != VM_TYPE_STRING))
        return nullptr;
    const int32_t rightBytes = VM_OperandBytes(t1);
    RefCountedString* right = nullptr;
    RefCountedString* left = nullptr;
    if (!VM_CanPop(frame, stack, rightBytes + VM_OperandBytes(t2)) || !StringOperand(t1, stack, &right) ||
        !StringOperand(t2, stack + rightBytes, &left))
        return nullptr;
    return JoinStrings(word, stack, frame, right, left);
}

__attribute__((noinline)) uint8_t* AddGenerally(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    switch (Mode(word)) {
    case 1: return VM_ObjectOperator(VM_OBJECT_ADD, word, stack, frame);
    case 2: return VM_ObjectOperator(VM_OBJECT_ADD_NUMBERS, word, stack, frame);
    default: return FastArith(VM_ARITH_ADD, kTypedAdd, word, stack, frame);
    }
}

__attribute__((noinline)) uint8_t* SubGenerally(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    if (Mode(word) == 1) return VM_ObjectOperator(VM_OBJECT_SUB, word, stack, frame);
    return FastArith(VM_ARITH_SUB, kTypedSub, word, stack, frame);
}

__attribute__((noinline)) uint8_t* MulGenerally(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    if (Mode(word) == 1) return VM_ObjectOperator(VM_OBJECT_MUL, word, stack, frame);
    return FastArith(VM_ARITH_MUL, kTypedMul, word, stack, frame);
}

__attribute__((noinline)) uint8_t* DivGenerally(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    if (Mode(word) == 1) return VM_ObjectOperator(VM_OBJECT_DIV, word, stack, frame);
    return FastArith(VM_ARITH_DIV, kTypedDiv, word, stack, frame);
}

}  // namespace

uint8_t* DoAdd(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (uint8_t* done = QuickArith<VM_ARITH_ADD>(word, stack, frame)) return done;
    if (uint8_t* done = QuickJoin(word, stack, frame)) return done;
    return AddGenerally(word, stack, frame);
}

uint8_t* DoSub(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (uint8_t* done = QuickArith<VM_ARITH_SUB>(word, stack, frame)) return done;
    return SubGenerally(word, stack, frame);
}

uint8_t* DoMul(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (uint8_t* done = QuickArith<VM_ARITH_MUL>(word, stack, frame)) return done;
    return MulGenerally(word, stack, frame);
}

uint8_t* DoDiv(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (uint8_t* done = QuickArith<VM_ARITH_DIV>(word, stack, frame)) return done;
    return DivGenerally(word, stack, frame);
}

uint8_t* DoRem(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    return TypedBinary(kTypedRem, word, stack, frame);
}

namespace {

__attribute__((noinline)) uint8_t* ModGenerally(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    if (Mode(word) == 1) return VM_ObjectOperator(VM_OBJECT_MOD, word, stack, frame);
    return FastMod(word, stack, frame);
}

}  // namespace

uint8_t* DoMod(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    // The commonest forms alone, as FastMod would take them, without the
    // registers the rest needs: a number variable by a double constant
    // that is a power of two (a hash kept in 32 bits), a number or int32
    // variable by an int32 constant other than 0 (a counter wrapped).
    constexpr uint32_t kFormMask = 0x00FF0F00;
    constexpr uint32_t kVariableByDouble = VM_TYPE_VARIABLE << 20 | VM_TYPE_DOUBLE << 16;
    constexpr uint32_t kVariableByInt32 = VM_TYPE_VARIABLE << 20 | VM_TYPE_INT32 << 16;
    const uint32_t form = word & kFormMask;
    if (form == kVariableByDouble && VM_CanPop(frame, stack, 8 + kVMValueBytes)) {
        const uint32_t kind = VM_Load<uint32_t>(stack + 8 + 12) & kValueKindMask;
        double r;
        if ((kind == KIND_NUMBER || kind == KIND_BOOL) &&
            VM_PowerOfTwoRemainder(VM_Load<double>(stack + 8), VM_Load<double>(stack), &r))
            return StoreFast(stack + 8 + kVMValueBytes, true, VM_FAST_REAL, r, 0);
    } else if (form == kVariableByInt32 && VM_CanPop(frame, stack, 4 + kVMValueBytes)) {
        const int32_t divisor = VM_Load<int32_t>(stack);
        const uint32_t kind = VM_Load<uint32_t>(stack + 4 + 12) & kValueKindMask;
        if ((kind == KIND_NUMBER || kind == KIND_BOOL) && divisor != 0)
            return StoreFast(stack + 4 + kVMValueBytes, true, VM_FAST_REAL,
                             VM_RealRemainder(VM_Load<double>(stack + 4), double(divisor)), 0);
        if (kind == KIND_INT32 && divisor != 0)
            return StoreFast(stack + 4 + kVMValueBytes, true, VM_FAST_INT32, 0,
                             Remainder<int32_t>(VM_Load<int32_t>(stack + 4), divisor));
    }
    return ModGenerally(word, stack, frame);
}

uint8_t* DoAnd(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (Mode(word) != 0) return VM_ObjectOperator(VM_OBJECT_AND, word, stack, frame);
    return TypedBinary(kTypedAnd, word, stack, frame);
}

uint8_t* DoOr(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (Mode(word) != 0) return VM_ObjectOperator(VM_OBJECT_OR, word, stack, frame);
    return TypedBinary(kTypedOr, word, stack, frame);
}

uint8_t* DoXor(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (Mode(word) != 0) return VM_ObjectOperator(VM_OBJECT_XOR, word, stack, frame);
    return TypedBinary(kTypedXor, word, stack, frame);
}

uint8_t* DoShl(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (Mode(word) != 0) return VM_ObjectOperator(VM_OBJECT_SHL, word, stack, frame);
    return TypedBinary(kTypedShl, word, stack, frame);
}

uint8_t* DoShr(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (Mode(word) != 0) return VM_ObjectOperator(VM_OBJECT_SHR, word, stack, frame);
    return TypedBinary(kTypedShr, word, stack, frame);
}

uint8_t* DoNeg(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    switch (Mode(word)) {
    case 1: return VM_ObjectOperator(VM_OBJECT_NEGATE, word, stack, frame);
    case 2: return VM_ObjectOperator(VM_OBJECT_PLUS, word, stack, frame);
    default: return TypedUnary(kTypedNeg, word, stack, frame);
    }
}

uint8_t* DoNot(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    switch (Mode(word)) {
    case 1: return VM_ObjectOperator(VM_OBJECT_LOGICAL_NOT, word, stack, frame);
    case 2: return VM_ObjectOperator(VM_OBJECT_COMPLEMENT, word, stack, frame);
    default: return TypedUnary(kTypedNot, word, stack, frame);
    }
}
