// An assembler for the interpreter's bytecode, for tests and benchmarks,
// and a small loaded game that runs what it assembles.
//
// Words follow the interpreter's layout (Files/Code/VM_Instruction.h):
// opcode in bits 24-28, type 2 in 20-23, type 1 in 16-19, the immediate in
// 0-15, bit 30 when an operand follows. Branches name labels, resolved when
// the words are taken; string pushes name texts, gathered into a string
// table that the assembled game's "STRG" holds (entry i is the i-th text).
//
//   VMAssembler a;
//   a.PushI(3).PopLocal(0).Label("top").PushLocal(0).B("top");
//   ScriptValue result = RunAssembled(a);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Main.h"
#include "Code/VM_Instruction.h"
#include "support/DebugFileWriter.h"

class ZQObjectBase;

// A code buffer that owns a copy of the words, for tests that decode or
// run words without a loaded game.
VMBuffer* VMAsm_Buffer(const std::vector<uint32_t>& words);

// Bits of a variable reference operand (Push and Pop of type 5).
constexpr uint32_t kVMRefClearFlag = 1u << 28;      // Pop: clear flag bit 1 of the value
constexpr uint32_t kVMRefSelectorInWord = 1u << 29;  // the selector is the word's immediate
constexpr uint32_t kVMRefSelectorPlus = 1u << 30;    // 100000 is added to the selector
constexpr uint32_t kVMRefNoIndex = 1u << 31;         // no array index is popped
constexpr uint32_t kVMRefIdMask = 0x0FFFFFFF;

// Instance selectors of variable access.
constexpr int32_t kVMSelfSelector = -1;
constexpr int32_t kVMOtherSelector = -2;
constexpr int32_t kVMAllSelector = -3;
constexpr int32_t kVMNooneSelector = -4;
constexpr int32_t kVMGlobalSelector = -5;
constexpr int32_t kVMLocalSelector = -7;

class VMAssembler {
public:
    VMAssembler();
    // A new, empty entry that shares this assembler's string table, for
    // games of several entries.
    VMAssembler NextEntry() const;

    // --- raw words
    VMAssembler& Word(uint32_t word);
    // An instruction without operand.
    VMAssembler& Op(uint32_t opcode, uint32_t type1 = 0, uint32_t type2 = 0, int32_t immediate = 0);
    // An instruction with bit 30 and the operand words given (as many as
    // its type 1 asks for, or any number to build malformed code).
    VMAssembler& OpWith(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t immediate,
                        const std::vector<uint32_t>& operand);

    // --- pushes of constants
    VMAssembler& PushI(int16_t value);          // PushI
    VMAssembler& PushImmediate(int16_t value);  // Push type 15
    VMAssembler& PushDouble(double value);
    VMAssembler& PushFloat(float value);
    VMAssembler& PushInt32(int32_t value);
    VMAssembler& PushInt64(int64_t value);
    VMAssembler& PushBool(bool value);
    VMAssembler& PushString(const std::string& text);  // type 6, interned
    VMAssembler& PushStringIndex(uint32_t index);      // type 6, any index
    VMAssembler& PushDebugString(uint32_t index);      // type 7

    // --- variables. `id` is a variable id (slot ids from 100000, built-in
    // indices below); `indexed`: an array index lies on the stack.
    VMAssembler& PushVar(int32_t selector, int32_t id, bool indexed = false);
    // Push type 5 with a reference operand written as given.
    VMAssembler& PushRef(int32_t immediate, uint32_t reference);
    VMAssembler& PushLocal(int32_t slot);   // PushLoc
    VMAssembler& PushGlobal(int32_t slot);  // PushGlb
    VMAssembler& PushBuiltin(int32_t index);
    // Pop into a variable: layout 5 (reference operands on top), the value
    // of `valueType` below.
    VMAssembler& Pop(int32_t selector, int32_t id, uint32_t valueType = VM_TYPE_VARIABLE, bool indexed = false);
    // Pop with every field given: the word's types and immediate and the
    // reference operand.
    VMAssembler& PopRef(uint32_t type1, uint32_t type2, int32_t immediate, uint32_t reference);
    // The form pre-decoding binds to the local pop: 0x4555FFF9 and the
    // reference of local slot `slot`.
    VMAssembler& PopLocal(int32_t slot);
    // The swap form of Pop (type 15); the immediate carries its fields.
    VMAssembler& PopSwap(uint32_t type2, int32_t immediate);

    // --- stack shaping
    VMAssembler& Dup(uint32_t type, int32_t count = 0);
    VMAssembler& DupSwap(int32_t top, int32_t below);  // type 5, a = top, b = below
    VMAssembler& PopNull(uint32_t type);
    VMAssembler& Conv(uint32_t from, uint32_t to);
    // A binary or unary operator, or Cmp with its kind as immediate.
    VMAssembler& Operator(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t immediate = 0);

    // --- control
    VMAssembler& Label(const std::string& name);
    VMAssembler& B(const std::string& label);
    VMAssembler& BT(const std::string& label);
    VMAssembler& BF(const std::string& label);
    // A branch by a raw offset in words (for faulty targets).
    VMAssembler& BranchBy(uint32_t opcode, int32_t offsetWords);
    // A with over a target: the target pushed (PushI), then PushEnv, whose
    // branch skips to `endLabel` (the block's PopEnv) when nothing is
    // visited.
    VMAssembler& PushEnv(int32_t target, const std::string& endLabel);
    VMAssembler& PushEnvObject(const std::string& endLabel);  // bit 23: the object on top
    VMAssembler& PopEnv(const std::string& bodyLabel);
    VMAssembler& PopEnvBreak();  // bits 16-23 0xF0
    VMAssembler& Call(int32_t id, int32_t argCount);
    VMAssembler& Ret(uint32_t type = VM_TYPE_VARIABLE);
    VMAssembler& Exit();
    // A break word: top byte 0xFF, the low half as given.
    VMAssembler& Break(uint16_t lowHalf);

    // --- results
    // The words with every label resolved. A label used but never defined
    // is a fault of the test: the program stops with its name.
    std::vector<uint32_t> Words() const;
    // Bytes of code so far.
    int32_t Size() const { return int32_t(m_words.size() * 4); }
    // Byte offset of a defined label.
    int32_t LabelOffset(const std::string& name) const;
    const std::vector<std::string>& Strings() const { return *m_strings; }

private:
    struct SFix {
        size_t word;
        std::string label;
        uint32_t opcode;
    };
    VMAssembler& Branch(uint32_t opcode, const std::string& label, uint32_t extra);

    std::vector<uint32_t> m_words;
    std::map<std::string, size_t> m_labels;  // label -> word index
    std::vector<SFix> m_fixes;
    std::shared_ptr<std::vector<std::string>> m_strings;
};

// --------------------------------------------------------- running code

// How a run is set up.
struct SVMRun {
    ZQObjectBase* self = nullptr;
    ZQObjectBase* other = nullptr;
    std::vector<ScriptValue> args = {};  // copied bit for bit; the caller keeps them
    ZQObjectBase* locals = nullptr;      // null: the run makes its own
    bool debugLoop = false;              // run under the debugger loop
};

// What a run's result holds when the code left nothing on the stack.
constexpr double kUntouchedResult = 12345;

// The game the assembled code lives in: counts of its variables, which
// size the locals and the global object and bound the slot ids that
// pre-decoding accepts, and names for them (slot i is named by entry i;
// missing names become "v<i>").
struct SAssembledGameSetup {
    int32_t localCount = 16;
    int32_t globalCount = 16;
    int32_t instanceCount = 16;
    std::vector<std::string> localNames = {};
    std::vector<std::string> globalNames = {};
    std::vector<std::string> instanceNames = {};
    bool gcEnabled = false;  // GC_Enabled while the game is loaded
    // Entry i is also script i, "scr_<i>" (call id 100000 + i), bound to
    // its code when the game loads.
    bool scripts = false;
    // Entry i's argument word (low 13 bits the argument count, top 3 the
    // flags); entries past the list have 0.
    std::vector<uint16_t> argumentWords = {};
    // The debug file's entries, one per assembler; none: no debug file.
    std::vector<SWrittenDebugEntry> debugEntries = {};
};

// A loaded game around assembled entries: a data image written with the
// chunk writers ("GEN8", "STRG" with the assemblers' strings, "CODE" with
// one entry per assembler, "VARI"), read by the code loader, with one code
// entry per assembler made as the runner makes them (bytecode in place in
// the image). Unloads everything at its end. One at a time.
class CAssembledGame {
public:
    explicit CAssembledGame(const std::vector<VMAssembler>& entries, const SAssembledGameSetup& setup = {});
    explicit CAssembledGame(const VMAssembler& entry, const SAssembledGameSetup& setup = {});
    ~CAssembledGame();
    CAssembledGame(const CAssembledGame&) = delete;
    CAssembledGame& operator=(const CAssembledGame&) = delete;

    CCode* Entry(int32_t index) const;
    // Runs an entry through VM_Execute into a result that starts as the
    // number kUntouchedResult.
    ScriptValue Run(int32_t index = 0, const SVMRun& run = {});
    // Bytes of the loaded data image (for fuzzing and bounds checks).
    const std::vector<uint8_t>& Image() const { return m_image; }

private:
    std::vector<uint8_t> m_image;
    std::vector<CCode*> m_entries;
    bool m_savedGc;
    SCompiledFunctionTable m_savedFunctions;
};

// One-entry shorthand: loads the code as a game, runs it, unloads.
ScriptValue RunAssembled(const VMAssembler& code, const SVMRun& run = {}, const SAssembledGameSetup& setup = {});
