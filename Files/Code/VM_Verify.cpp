#include "Code/VM_Verify.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Code/VM_With.h"
#include "Platform/MemoryManager.h"

namespace {

// ================================================================ effects ===

// Bits of the variable reference operand that decide what the reference
// takes from the stack (see VM_Push.cpp).
constexpr uint32_t kRefSelectorInWord = 1u << 29;
constexpr uint32_t kRefSelectorIsId = 1u << 30;
constexpr uint32_t kRefNoIndex = 1u << 31;
constexpr uint32_t kWithBreakForm = 0xF0;
constexpr uint8_t kNone = 0xFF;

uint32_t Type1(uint32_t word) { return (word >> 16) & 0xF; }
uint32_t Type2(uint32_t word) { return (word >> 20) & 0xF; }
uint32_t Mode(uint32_t word) { return (word >> 8) & 0xF; }
bool HasOperand(uint32_t word) { return (word & kVMOperandFlag) != 0; }
bool IsDataType(uint32_t type) { return type <= VM_TYPE_STRING; }

void Take(SVMStackEffect* e, uint8_t match) { e->takes[e->takeCount++] = match; }
void Put(SVMStackEffect* e, uint8_t type) { e->puts[e->putCount++] = type; }

// The object-runtime forms read a data type's element and take nothing for
// any other type.
void TakeIfData(SVMStackEffect* e, uint32_t type)
{
    if (IsDataType(type)) Take(e, uint8_t(type));
}

// The index, then the selector, that a variable reference takes.
void TakeReference(uint32_t word, const uint32_t* operand, SVMStackEffect* e)
{
    if (!HasOperand(word)) return;
    if ((*operand & kRefNoIndex) == 0) Take(e, VM_MATCH_WORD4);
    if ((*operand & kRefSelectorInWord) == 0) Take(e, VM_MATCH_WORD4);
}

// The objects a selector in the word takes: -9 the object, -10 the
// container and the key. A selector from the stack takes none.
void TakeSelectorObjects(uint32_t word, const uint32_t* operand, SVMStackEffect* e)
{
    if (HasOperand(word) && ((*operand & kRefSelectorInWord) == 0 || (*operand & kRefSelectorIsId) != 0)) return;
    const int32_t selector = int16_t(word & 0xFFFF);
    if (selector == VM_SELECT_OBJECT) Take(e, VM_ELEM_VARIABLE);
    if (selector != VM_SELECT_CONTAINER) return;
    Take(e, VM_ELEM_VARIABLE);
    Take(e, VM_ELEM_VARIABLE);
}

using TEffectRule = const char* (*)(uint32_t word, const uint32_t* operand, SVMStackEffect* e);

// The element a Push of a constant puts, by type 1; kNone puts nothing.
constexpr uint8_t kPushed[16] = {VM_ELEM_DOUBLE, VM_ELEM_FLOAT, VM_ELEM_INT32,  VM_ELEM_INT64,
                                 VM_ELEM_BOOL,   VM_ELEM_VARIABLE, VM_ELEM_STRING, VM_ELEM_STRING,
                                 kNone,          kNone,         kNone,          kNone,
                                 kNone,          kNone,         kNone,          VM_ELEM_INT32};

const char* PushEffect(uint32_t word, const uint32_t* operand, SVMStackEffect* e)
{
    if (Type1(word) == VM_TYPE_VARIABLE) {
        TakeReference(word, operand, e);
        TakeSelectorObjects(word, operand, e);
    }
    if (kPushed[Type1(word)] != kNone) Put(e, kPushed[Type1(word)]);
    return nullptr;
}

const char* PutVariable(uint32_t, const uint32_t*, SVMStackEffect* e)
{
    Put(e, VM_ELEM_VARIABLE);
    return nullptr;
}

const char* PutInt32(uint32_t, const uint32_t*, SVMStackEffect* e)
{
    Put(e, VM_ELEM_INT32);
    return nullptr;
}

// The value a Pop stores, by type 2: kNone is refused, kNothing takes none.
constexpr uint8_t kNothing = 0xFE;
constexpr uint8_t kDelete = 0xFD;
constexpr uint8_t kLayout5Value[16] = {VM_ELEM_DOUBLE, kNone, VM_ELEM_INT32,    VM_ELEM_INT64, VM_ELEM_BOOL,
                                       VM_ELEM_VARIABLE, VM_ELEM_STRING, kNone, kDelete,      kNothing,
                                       kNone,          kNone, kNone,            kNone,         kNone,
                                       kNone};
constexpr uint8_t kLayout2Value[16] = {VM_ELEM_DOUBLE, kNone, VM_ELEM_INT32, VM_ELEM_INT64, VM_ELEM_BOOL,
                                       VM_ELEM_VARIABLE, VM_ELEM_STRING, kNone, kNone,       kNone,
                                       kNone,          kNone, kNone,         kNone,         kNone,
                                       kNone};

// The swap form exchanges two elements of type 2 and then moves the top.
const char* PopSwapEffect(uint32_t word, SVMStackEffect* e)
{
    Take(e, uint8_t(Type2(word)));
    Take(e, uint8_t(Type2(word)));
    Put(e, uint8_t(Type2(word)));
    Put(e, uint8_t(Type2(word)));
    e->moveBytes = 4 * int8_t((word >> 8) & 0xFF);
    return nullptr;
}

const char* PopEffect(uint32_t word, const uint32_t* operand, SVMStackEffect* e)
{
    if (const char* why = VM_CheckPopWord(word, operand)) return why;
    switch (Type1(word)) {
    case VM_TYPE_IMMEDIATE: return PopSwapEffect(word, e);
    case VM_TYPE_VARIABLE: {
        const uint8_t value = kLayout5Value[Type2(word)];
        if (value == kNone) return "a pop of a value it cannot store";
        TakeReference(word, operand, e);
        TakeSelectorObjects(word, operand, e);
        if (value == kDelete) Put(e, VM_ELEM_VARIABLE);
        else if (value != kNothing) Take(e, value);
        return nullptr;
    }
    case VM_TYPE_INT32: {
        const uint8_t value = kLayout2Value[Type2(word)];
        if (value == kNone) return "a pop of a value it cannot store";
        Take(e, value);
        TakeReference(word, operand, e);
        TakeSelectorObjects(word, operand, e);
        return nullptr;
    }
    default: return "a pop of no known layout";
    }
}

// Dup: bits 16-23 the type as one byte; above 6 nothing is duplicated.
const char* DupEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    const uint32_t type = (word >> 16) & 0xFF;
    const uint32_t count = word & 0xFFFF;
    const bool swap = (count & 0x8000) == 0 && (count & 0x7F00) != 0;
    if (!IsDataType(type) || (swap && type != VM_TYPE_VARIABLE)) return nullptr;
    e->runType = uint8_t(type);
    if (swap) {
        e->runCount = int32_t((count >> 4) & 0xF) + int32_t(count & 0xF);
    } else if ((count & 0x8000) != 0) {
        e->runCount = int32_t(count & 0x7FFF) + 1;
        Put(e, uint8_t(type));
    } else {
        e->runCount = int32_t(count & 0xFF) + 1;
        e->putRun = e->runCount;
    }
    return nullptr;
}

const char* ConvEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    if ((Mode(word) & 3) != 0) {
        TakeIfData(e, Type1(word));
        Put(e, (Mode(word) & 1) != 0 ? VM_ELEM_BOOL : VM_ELEM_VARIABLE);
        return nullptr;
    }
    if (!IsDataType(Type1(word)) || !IsDataType(Type2(word))) return "a conversion between types it has no rule for";
    Take(e, uint8_t(Type1(word)));
    Put(e, uint8_t(Type2(word)));
    return nullptr;
}

// -------------------------------------------------------------- operators

// What sets the binary operators apart: the modes that select the object-
// runtime form, and the raw pairs beyond the numeric ones.
enum : uint8_t {
    kAddsStrings = 1,    // S + S
    kRepeatsString = 2,  // D or I times S
    kBoolAndOr = 4,      // B B gives B; B with D gives D
    kBoolXor = 8,        // B B gives B
    kRemResult = 16,     // left D, right L gives L
};

struct SBinaryRule {
    uint16_t objectModes;  // bit m: mode m selects the object-runtime form
    uint8_t extras;
};

constexpr uint16_t kModeOne = 1u << 1;
constexpr uint16_t kAnyMode = 0xFFFE;

// By opcode, from Mul (8) to Shr (20); Neg and Not are unary.
constexpr SBinaryRule kBinaryRules[13] = {
    {kModeOne, kRepeatsString},        // Mul
    {kModeOne, 0},                     // Div
    {0, kRemResult},                   // Rem
    {kModeOne, 0},                     // Mod
    {kModeOne | 1u << 2, kAddsStrings},  // Add
    {kModeOne, 0},                     // Sub
    {kAnyMode, kBoolAndOr},            // And
    {kAnyMode, kBoolAndOr},            // Or
    {kAnyMode, kBoolXor},              // Xor
    {0, 0},                            // Neg
    {0, 0},                            // Not
    {kAnyMode, 0},                     // Shl
    {kAnyMode, 0},                     // Shr
};

bool IsNumeric(uint32_t type)
{
    return type == VM_TYPE_DOUBLE || type == VM_TYPE_INT32 || type == VM_TYPE_INT64;
}

// The raw result of a typed binary operator on two raw elements; kNone
// when it has none.
uint8_t RawResult(uint8_t extras, uint32_t left, uint32_t right)
{
    if (IsNumeric(left) && IsNumeric(right)) {
        if ((extras & kRemResult) != 0 && left == VM_TYPE_DOUBLE && right == VM_TYPE_INT64) return VM_ELEM_INT64;
        if (left == VM_TYPE_DOUBLE || right == VM_TYPE_DOUBLE) return VM_ELEM_DOUBLE;
        return left == VM_TYPE_INT64 || right == VM_TYPE_INT64 ? VM_ELEM_INT64 : VM_ELEM_INT32;
    }
    const bool bools = left == VM_TYPE_BOOL && right == VM_TYPE_BOOL;
    if (bools && (extras & (kBoolAndOr | kBoolXor)) != 0) return VM_ELEM_BOOL;
    if ((extras & kBoolAndOr) != 0 && (left == VM_TYPE_BOOL || right == VM_TYPE_BOOL) &&
        (left == VM_TYPE_DOUBLE || right == VM_TYPE_DOUBLE))
        return VM_ELEM_DOUBLE;
    if ((extras & kAddsStrings) != 0 && left == VM_TYPE_STRING && right == VM_TYPE_STRING) return VM_ELEM_STRING;
    if ((extras & kRepeatsString) != 0 && (left == VM_TYPE_DOUBLE || left == VM_TYPE_INT32) &&
        right == VM_TYPE_STRING)
        return VM_ELEM_STRING;
    return kNone;
}

// The typed form: a variable operand gives a variable, whatever the other
// may be that some value of the variable can meet.
uint8_t TypedResult(uint8_t extras, uint32_t left, uint32_t right)
{
    if (!IsDataType(left) || !IsDataType(right) || left == VM_TYPE_FLOAT || right == VM_TYPE_FLOAT) return kNone;
    if (left != VM_TYPE_VARIABLE && right != VM_TYPE_VARIABLE) return RawResult(extras, left, right);
    const uint32_t other = left == VM_TYPE_VARIABLE ? right : left;
    if (other == VM_TYPE_STRING) {
        const bool accepted = (extras & kAddsStrings) != 0 || ((extras & kRepeatsString) != 0 && right == other);
        return accepted ? uint8_t(VM_ELEM_VARIABLE) : kNone;
    }
    if (other == VM_TYPE_BOOL && (extras & (kBoolAndOr | kBoolXor)) == 0) return kNone;
    return VM_ELEM_VARIABLE;
}

const char* BinaryEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    const SBinaryRule& rule = kBinaryRules[((word >> 24) & 0x1F) - VM_OP_MUL];
    if ((rule.objectModes & (1u << Mode(word))) != 0) {
        TakeIfData(e, Type1(word));
        TakeIfData(e, Type2(word));
        Put(e, VM_ELEM_VARIABLE);
        return nullptr;
    }
    const uint8_t result = TypedResult(rule.extras, Type2(word), Type1(word));
    if (result == kNone) return "an operator on types it has no rule for";
    Take(e, uint8_t(Type1(word)));
    Take(e, uint8_t(Type2(word)));
    Put(e, result);
    return nullptr;
}

// Neg and Not: modes 1 and 2 are the object-runtime forms.
const char* UnaryEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    const uint32_t mode = Mode(word);
    if (mode == 1 || mode == 2) {
        TakeIfData(e, Type1(word));
        const bool logicalNot = ((word >> 24) & 0x1F) == VM_OP_NOT && mode == 1;
        Put(e, logicalNot ? VM_ELEM_BOOL : VM_ELEM_VARIABLE);
        return nullptr;
    }
    if (!IsDataType(Type1(word)) || Type1(word) == VM_TYPE_STRING) return "an operator on a type it has no rule for";
    Take(e, uint8_t(Type1(word)));
    Put(e, uint8_t(Type1(word)));
    return nullptr;
}

// Kinds 7-15 are the object-runtime comparisons.
const char* CmpEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    if (Mode(word) >= 7) {
        TakeIfData(e, Type1(word));
        TakeIfData(e, Type2(word));
    } else {
        if (!IsDataType(Type1(word)) || !IsDataType(Type2(word))) return "a comparison of types it has no rule for";
        Take(e, uint8_t(Type1(word)));
        Take(e, uint8_t(Type2(word)));
    }
    Put(e, VM_ELEM_BOOL);
    return nullptr;
}

// ---------------------------------------------------------------- control

const char* BranchEffect(uint32_t, const uint32_t*, SVMStackEffect* e)
{
    e->flow = VM_FLOW_BRANCH;
    return nullptr;
}

const char* BranchIfEffect(uint32_t, const uint32_t*, SVMStackEffect* e)
{
    Take(e, VM_MATCH_WORD4);
    e->flow = VM_FLOW_NEXT | VM_FLOW_BRANCH;
    return nullptr;
}

// A script call runs on this stack and leaves its result; a method call
// also takes the callee and self.
const char* CallEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    const int32_t count = int32_t(word & 0xFFFF);
    if (Type1(word) != VM_TYPE_INT32 && Type1(word) != VM_TYPE_VARIABLE) return "a call of no known form";
    e->runType = VM_ELEM_VARIABLE;
    e->runCount = Type1(word) == VM_TYPE_VARIABLE ? count + 2 : count;
    e->runTaken = true;
    Put(e, VM_ELEM_VARIABLE);
    return nullptr;
}

const char* PushEnvEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    Take(e, (word & kWithObjectOperand) != 0 ? uint8_t(VM_ELEM_VARIABLE) : uint8_t(VM_MATCH_WORD4));
    Put(e, VM_ELEM_ENV);
    e->flow = VM_FLOW_NEXT | VM_FLOW_BRANCH;
    return nullptr;
}

const char* PopEnvEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    Take(e, VM_ELEM_ENV);
    if (((word >> 16) & 0xFF) != kWithBreakForm) e->flow = VM_FLOW_NEXT | VM_FLOW_BRANCH_BEFORE;
    return nullptr;
}

const char* RetEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    TakeIfData(e, (word >> 16) & 0xFF);
    e->flow = VM_FLOW_END;
    return nullptr;
}

const char* ExitEffect(uint32_t, const uint32_t*, SVMStackEffect* e)
{
    e->flow = VM_FLOW_END;
    return nullptr;
}

// The array-index check reads the int32 on top and leaves it.
const char* PopNullEffect(uint32_t word, const uint32_t*, SVMStackEffect* e)
{
    if (word < 0xFF000000u) {
        TakeIfData(e, Type1(word));
    } else if ((word & 0xFFFF) == 0xFFFF) {
        e->runType = VM_ELEM_INT32;
        e->runCount = 1;
    }
    return nullptr;
}

constexpr TEffectRule kEffectRules[32] = {
    PushEffect,   PutVariable,    PutVariable,    PutVariable,  PutInt32,      PopEffect,     DupEffect,    ConvEffect,
    BinaryEffect, BinaryEffect,   BinaryEffect,   BinaryEffect, BinaryEffect,  BinaryEffect,  BinaryEffect, BinaryEffect,
    BinaryEffect, UnaryEffect,    UnaryEffect,    BinaryEffect, BinaryEffect,  CmpEffect,     BranchEffect, BranchIfEffect,
    BranchIfEffect, CallEffect,   PushEnvEffect,  PopEnvEffect, RetEffect,     ExitEffect,    PopNullEffect, PopNullEffect,
};

// ============================================================ the states ===
// A type sequence is a node of a tree whose root is the empty stack: a
// node is its parent's sequence with one element more on top. Equal
// sequences are one node (a child is looked up before one is made), so
// paths compare by node number. Each node also knows how many elements
// below it, itself included, have its type (its run), and a jump link
// (skew-binary: any ancestor is reached in logarithmic steps).

constexpr int32_t kUnreached = -1;
constexpr int32_t kRoot = 0;
// Shapes a buffer may make, per instruction, beyond one run of the
// deepest stack: real code makes about one per push, and the bound keeps
// a buffer of long duplications and calls from taking memory without end.
constexpr int32_t kShapesPerInstruction = 8;

struct SNode {
    int32_t parent;
    int32_t depth;
    int32_t run;
    int32_t jump;
    int32_t firstChild;
    int32_t nextSibling;
    uint8_t type;
};

}  // namespace

// What a buffer keeps of its verification: the sequence before each
// instruction (the instruction count's entry: at the end of the code) and
// the nodes those name. A refused buffer keeps why.
struct SVMVerification {
    std::vector<SNode> nodes;
    std::vector<int32_t> states;
    char refusal[200];

    static void* operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
    static void operator delete(void* block) noexcept { MemoryManager_Free(block); }
};

namespace {

constexpr const char* kElementNames[VM_ELEM_COUNT] = {"double", "float",    "int32",  "int64",
                                                      "bool",   "variable", "string", "environment"};
constexpr const char* kMatchNames[2] = {"4-byte", "raw"};

const char* MatchName(uint8_t match)
{
    return match < VM_ELEM_COUNT ? kElementNames[match] : kMatchNames[match - VM_MATCH_WORD4];
}

bool IsRaw(uint8_t type)
{
    return type <= VM_ELEM_BOOL;
}

bool Matches(uint8_t type, uint8_t match)
{
    if (match < VM_ELEM_COUNT) return type == match;
    if (match == VM_MATCH_WORD4) return type == VM_ELEM_FLOAT || type == VM_ELEM_INT32 || type == VM_ELEM_BOOL;
    return IsRaw(type);
}

class CVerifier {
public:
    CVerifier(VMBuffer* buffer, SVMVerification* v)
        : m_buffer(buffer), m_v(v), m_end(buffer->CodeBytes()),
          m_nodeLimit(size_t(kShapesPerInstruction) * size_t(buffer->instructionCount) + kVMVerifyMaxDepth)
    {
    }

    // From the entry with an empty stack, or with one variable on it (a
    // try handler's entry).
    bool Run(int32_t entry, bool handler = false);

private:
    bool Refuse(int32_t offset, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int32_t IndexOf(int32_t offset) const { return m_buffer->offsetToIndex[offset / 4]; }
    bool Step(int32_t offset, int32_t* next);
    bool Apply(int32_t offset, const SVMStackEffect& e, int32_t* state);
    bool Take(int32_t offset, uint8_t match, int32_t* state);
    bool CheckRun(int32_t offset, const SVMStackEffect& e, int32_t* state);
    bool Move(int32_t offset, int32_t bytes, int32_t* state);
    bool Push(int32_t offset, uint8_t type, int32_t* state);
    int32_t Ancestor(int32_t node, int32_t depth) const;
    // The state reaches the instruction at `offset`; true with `fresh` when
    // it is the first to.
    bool Reach(int32_t offset, int32_t state, bool* fresh);

    VMBuffer* m_buffer;
    SVMVerification* m_v;
    int32_t m_end;
    size_t m_nodeLimit;
    std::vector<int32_t> m_work;
};

bool CVerifier::Refuse(int32_t offset, const char* format, ...)
{
    char what[150];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    snprintf(m_v->refusal, sizeof m_v->refusal, "%s at offset %d", what, offset);
    return false;
}

int32_t CVerifier::Ancestor(int32_t node, int32_t depth) const
{
    const std::vector<SNode>& nodes = m_v->nodes;
    while (nodes[size_t(node)].depth > depth) {
        const SNode& n = nodes[size_t(node)];
        node = nodes[size_t(n.jump)].depth >= depth ? n.jump : n.parent;
    }
    return node;
}

bool CVerifier::Push(int32_t offset, uint8_t type, int32_t* state)
{
    std::vector<SNode>& nodes = m_v->nodes;
    const int32_t parent = *state;
    for (int32_t c = nodes[size_t(parent)].firstChild; c != kUnreached; c = nodes[size_t(c)].nextSibling) {
        if (nodes[size_t(c)].type != type) continue;
        *state = c;
        return true;
    }
    const SNode& p = nodes[size_t(parent)];
    if (p.depth >= kVMVerifyMaxDepth) return Refuse(offset, "the stack grows past %d elements", kVMVerifyMaxDepth);
    if (nodes.size() >= m_nodeLimit) return Refuse(offset, "more stack shapes than %zu", m_nodeLimit);
    SNode child;
    child.parent = parent;
    child.depth = p.depth + 1;
    child.run = p.type == type ? p.run + 1 : 1;
    const SNode& j = nodes[size_t(p.jump)];
    child.jump = p.depth - j.depth == j.depth - nodes[size_t(j.jump)].depth ? j.jump : parent;
    child.firstChild = kUnreached;
    child.nextSibling = p.firstChild;
    child.type = type;
    const int32_t id = int32_t(nodes.size());
    nodes.push_back(child);
    nodes[size_t(parent)].firstChild = id;
    *state = id;
    return true;
}

bool CVerifier::Take(int32_t offset, uint8_t match, int32_t* state)
{
    const SNode& n = m_v->nodes[size_t(*state)];
    if (n.depth == 0) return Refuse(offset, "type %s taken from an empty stack", MatchName(match));
    if (!Matches(n.type, match))
        return Refuse(offset, "type %s taken where type %s lies", MatchName(match), kElementNames[n.type]);
    *state = n.parent;
    return true;
}

// The run: `runCount` elements of `runType` on top, taken or kept.
bool CVerifier::CheckRun(int32_t offset, const SVMStackEffect& e, int32_t* state)
{
    const SNode& n = m_v->nodes[size_t(*state)];
    if (n.depth < e.runCount)
        return Refuse(offset, "%d of type %s wanted where the stack holds %d elements", e.runCount,
                      kElementNames[e.runType], n.depth);
    if (n.type != e.runType || n.run < e.runCount)
        return Refuse(offset, "%d of type %s wanted where fewer lie on top", e.runCount, kElementNames[e.runType]);
    if (e.runTaken) *state = Ancestor(*state, n.depth - e.runCount);
    return true;
}

// The swap form's move: up over raw elements of exactly those bytes, or
// down by int32 elements of zero.
bool CVerifier::Move(int32_t offset, int32_t bytes, int32_t* state)
{
    for (; bytes < 0; bytes += 4)
        if (!Push(offset, VM_ELEM_INT32, state)) return false;
    while (bytes > 0) {
        const SNode& n = m_v->nodes[size_t(*state)];
        if (n.depth == 0 || !IsRaw(n.type)) return Refuse(offset, "the top moved over what is no raw value");
        bytes -= VM_StackTypeSize(n.type);
        *state = n.parent;
    }
    return bytes == 0 || Refuse(offset, "the top moved into an element");
}

bool CVerifier::Apply(int32_t offset, const SVMStackEffect& e, int32_t* state)
{
    for (int32_t i = 0; i < e.takeCount; ++i)
        if (!Take(offset, e.takes[i], state)) return false;
    if (e.runCount > 0 && !CheckRun(offset, e, state)) return false;
    for (int32_t i = 0; i < e.putRun; ++i)
        if (!Push(offset, e.runType, state)) return false;
    for (int32_t i = 0; i < e.putCount; ++i)
        if (!Push(offset, e.puts[i], state)) return false;
    return e.moveBytes == 0 || Move(offset, e.moveBytes, state);
}

bool CVerifier::Reach(int32_t offset, int32_t state, bool* fresh)
{
    int32_t& at = m_v->states[size_t(IndexOf(offset))];
    *fresh = at == kUnreached;
    if (*fresh) at = state;
    return at == state || Refuse(offset, "paths meet with different stacks");
}

// Applies the instruction at `offset` and passes its stack on; `next` is
// the fall-through when it was reached first here (to go on with), else
// kUnreached.
bool CVerifier::Step(int32_t offset, int32_t* next)
{
    *next = kUnreached;
    const uint32_t* at = m_buffer->words + offset / 4;
    SVMStackEffect e;
    const char* why = VM_StackEffectOf(at, &e);
    if (why != nullptr) return Refuse(offset, "%s", why);
    const int32_t before = m_v->states[size_t(IndexOf(offset))];
    int32_t after = before;
    if (!Apply(offset, e, &after)) return false;
    bool fresh = false;
    if ((e.flow & (VM_FLOW_BRANCH | VM_FLOW_BRANCH_BEFORE)) != 0) {
        const int32_t target = offset + 4 * VMInstructionWord{*at}.BranchOffset();
        const int32_t carried = (e.flow & VM_FLOW_BRANCH) != 0 ? after : before;
        if (!Reach(target, carried, &fresh)) return false;
        if (fresh && target < m_end) m_work.push_back(target);
    }
    if ((e.flow & VM_FLOW_NEXT) == 0) return true;
    const int32_t following = offset + VM_InstructionLength(*at);
    if (!Reach(following, after, &fresh)) return false;
    if (fresh && following < m_end) *next = following;
    return true;
}

bool CVerifier::Run(int32_t entry, bool handler)
{
    bool fresh = false;
    int32_t state = kRoot;
    if (handler && !Push(entry, VM_ELEM_VARIABLE, &state)) return false;
    if (!Reach(entry, state, &fresh))
        return Refuse(entry, handler ? "a handler entered with other values on the stack" : "code entered with values on the stack");
    if (fresh && entry < m_end) m_work.push_back(entry);
    while (!m_work.empty()) {
        int32_t offset = m_work.back();
        m_work.pop_back();
        while (offset != kUnreached)
            if (!Step(offset, &offset)) return false;
    }
    return true;
}

SVMVerification* NewVerification(const VMBuffer* buffer)
{
    auto* v = new SVMVerification;
    if (v == nullptr) return nullptr;
    v->refusal[0] = '\0';
    v->states.assign(size_t(buffer->instructionCount) + 1, kUnreached);
    SNode root{kUnreached, 0, 0, kRoot, kUnreached, kUnreached, kNone};
    v->nodes.push_back(root);
    return v;
}

// ================================================================ release ===

// Bytes of the element of this type at `at`; an environment record tells
// its own.
int32_t ElementBytes(uint8_t type, const uint8_t* at)
{
    return type == VM_ELEM_ENV ? VM_WithRecordBytes(at) : VM_StackTypeSize(type);
}

void ReleaseElement(uint8_t type, uint8_t* at)
{
    if (type == VM_ELEM_VARIABLE) {
        ScriptValue value;
        VM_TakeValue(&value, at);
        VM_ClearCell(at);
    } else if (type == VM_ELEM_STRING) {
        RefCountedString* record;
        memcpy(static_cast<void*>(&record), at, sizeof record);
        RefCountedString::Release(record);
    } else if (type == VM_ELEM_ENV) {
        VM_WithRecordRelease(at);
    }
}

// A raw element or a value as a value: numbers as numbers, an int64 as an
// int64, a bool as a bool, a string taking the element's reference.
void ElementAsValue(uint8_t type, uint8_t* at, ScriptValue* value)
{
    double d;
    float f;
    int64_t l;
    switch (type) {
    case VM_ELEM_DOUBLE: memcpy(&d, at, sizeof d); *value = ScriptValue::FromReal(d); break;
    case VM_ELEM_FLOAT: memcpy(&f, at, sizeof f); *value = ScriptValue::FromReal(f); break;
    case VM_ELEM_INT32: *value = ScriptValue::FromReal(VM_LoadInt32(at)); break;
    case VM_ELEM_INT64: memcpy(&l, at, sizeof l); *value = ScriptValue::FromInt64(l); break;
    case VM_ELEM_BOOL: *value = ScriptValue::FromBool(VM_LoadInt32(at) != 0); break;
    case VM_ELEM_VARIABLE: VM_TakeValue(value, at); break;
    case VM_ELEM_STRING:
        memcpy(static_cast<void*>(&value->str), at, sizeof value->str);
        value->kind = KIND_STRING;
        value->flags = 0;
        break;
    default: break;
    }
}

}  // namespace

// ================================================================= public ===

const char* VM_StackEffectOf(const uint32_t* at, SVMStackEffect* effect)
{
    *effect = SVMStackEffect{};
    effect->flow = VM_FLOW_NEXT;
    return kEffectRules[(*at >> 24) & 0x1F](*at, at + 1, effect);
}

namespace {

bool Verify(VMBuffer* buffer, int32_t entry, bool handler, char* error, size_t errorSize)
{
    if (buffer->verification == nullptr) buffer->verification = NewVerification(buffer);
    SVMVerification* v = buffer->verification;
    bool sound = v != nullptr;
    if (!sound) {
        if (error != nullptr && errorSize > 0) snprintf(error, errorSize, "no memory for verification at offset 0");
        return false;
    }
    if (v->refusal[0] == '\0') {
        CVerifier verifier(buffer, v);
        sound = verifier.Run(entry, handler);
    }
    if (v->refusal[0] == '\0') return sound;
    if (error != nullptr && errorSize > 0) snprintf(error, errorSize, "%s", v->refusal);
    return false;
}

}  // namespace

bool VM_Verify(VMBuffer* buffer, int32_t entry, char* error, size_t errorSize)
{
    return Verify(buffer, entry, false, error, errorSize);
}

bool VM_VerifyHandler(VMBuffer* buffer, int32_t offset, char* error, size_t errorSize)
{
    const bool starts = buffer->offsetToIndex != nullptr && offset >= 0 && offset < buffer->CodeBytes() &&
                        offset % 4 == 0 && buffer->offsetToIndex[offset / 4] >= 0;
    if (starts) return Verify(buffer, offset, true, error, errorSize);
    if (error != nullptr && errorSize > 0) snprintf(error, errorSize, "handler offset %d is not an instruction", offset);
    return false;
}

void VM_FreeVerification(SVMVerification* verification)
{
    delete verification;
}

namespace {

// The verified state before instruction `index`, or kUnreached.
int32_t StateBefore(const VMBuffer* buffer, int32_t index)
{
    const SVMVerification* v = buffer->verification;
    if (v == nullptr || v->refusal[0] != '\0' || index < 0 || size_t(index) >= v->states.size()) return kUnreached;
    return v->states[size_t(index)];
}

// Whether the elements of `state` fill the bytes from `stack` to `base`
// exactly.
bool Fills(const std::vector<SNode>& nodes, int32_t state, const uint8_t* stack, const uint8_t* base)
{
    int32_t n = state;
    for (; n != kRoot && stack < base; n = nodes[size_t(n)].parent) stack += ElementBytes(nodes[size_t(n)].type, stack);
    return n == kRoot && stack == base;
}

void ReleaseState(const std::vector<SNode>& nodes, int32_t state, uint8_t* stack, int32_t skip, ScriptValue* result)
{
    int32_t position = 0;
    for (int32_t n = state; n != kRoot; n = nodes[size_t(n)].parent, ++position) {
        const uint8_t type = nodes[size_t(n)].type;
        const int32_t bytes = ElementBytes(type, stack);
        if (position == skip && result != nullptr && type != VM_ELEM_ENV) {
            ScriptValue value;
            ElementAsValue(type, stack, &value);
            VM_PutValue(reinterpret_cast<uint8_t*>(result), &value);
        } else if (position >= skip) {
            ReleaseElement(type, stack);
        }
        stack += bytes;
    }
}

// The state `before` with the instruction's takes (and a taken run) gone.
int32_t AfterTakes(const std::vector<SNode>& nodes, int32_t before, const uint32_t* at)
{
    SVMStackEffect e;
    if (VM_StackEffectOf(at, &e) != nullptr) return kUnreached;
    int32_t taken = e.takeCount + (e.runTaken ? e.runCount : 0);
    int32_t n = before;
    for (; taken > 0 && n != kRoot; --taken) n = nodes[size_t(n)].parent;
    return taken == 0 ? n : kUnreached;
}

// The state after the instruction at `index` when it goes on to the next.
int32_t AfterInstruction(const VMBuffer* buffer, int32_t index, const uint32_t* at)
{
    SVMStackEffect e;
    if (VM_StackEffectOf(at, &e) != nullptr || (e.flow & VM_FLOW_NEXT) == 0) return kUnreached;
    return StateBefore(buffer, index + 1);
}

int32_t CommonAncestor(const std::vector<SNode>& nodes, int32_t a, int32_t b)
{
    while (a != b) {
        if (nodes[size_t(a)].depth >= nodes[size_t(b)].depth) a = nodes[size_t(a)].parent;
        else b = nodes[size_t(b)].parent;
    }
    return a;
}

}  // namespace

bool VM_ReleaseStack(const VMBuffer* buffer, int32_t index, uint8_t* stack, const uint8_t* base, int32_t skip,
                     ScriptValue* result)
{
    const int32_t state = StateBefore(buffer, index);
    if (state == kUnreached || !Fills(buffer->verification->nodes, state, stack, base)) return false;
    ReleaseState(buffer->verification->nodes, state, stack, skip, result);
    return true;
}

bool VM_ReleaseRaised(const VMBuffer* buffer, int32_t offset, uint8_t* stack, const uint8_t* base)
{
    if (offset < 0 || offset >= buffer->CodeBytes() || buffer->offsetToIndex == nullptr) return false;
    const int32_t index = buffer->offsetToIndex[offset / 4];
    const int32_t before = StateBefore(buffer, index);
    if (before == kUnreached) return false;
    const std::vector<SNode>& nodes = buffer->verification->nodes;
    const uint32_t* at = buffer->words + offset / 4;
    const int32_t candidates[3] = {before, AfterTakes(nodes, before, at), AfterInstruction(buffer, index, at)};
    int32_t first = kUnreached;
    int32_t agreed = kUnreached;
    for (int32_t state : candidates) {
        if (state == kUnreached || !Fills(nodes, state, stack, base)) continue;
        if (first == kUnreached) first = agreed = state;
        else agreed = CommonAncestor(nodes, agreed, state);
    }
    if (first == kUnreached) return false;
    // Two readings of the same bytes that differ on top: only what both
    // agree on below is released.
    for (int32_t n = first; n != agreed; n = nodes[size_t(n)].parent) stack += ElementBytes(nodes[size_t(n)].type, stack);
    ReleaseState(nodes, agreed, stack, 0, nullptr);
    return true;
}
