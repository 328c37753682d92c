/*
 * Assembles bytecode from chained calls and runs it inside a small game built in memory.
 * VMAssembler appends instruction words, notes labels and branches, and fills in the branch
 * offsets when Words is called. CAssembledGame wraps the finished entries in a game image, loads
 * it into the engine's global state and puts the saved globals back when destroyed. Run executes
 * one entry with the given instances, locals and arguments, and RunAssembled does all of this for
 * a single entry.
 */
#include "support/VMAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Runner/LoadGame.h"
#include "support/BytecodeGameWriter.h"
#include "support/CodeChunkWriter.h"

namespace {

constexpr uint32_t kLocalPopWord = 0x4555FFF9;
constexpr uint32_t kWithObjectForm = 1u << 23;
constexpr int32_t kWithBreakOutImmediate = 0;
constexpr uint32_t kWithBreakOutTypes = 0xF0;
constexpr uint32_t kDupSwapMode = 1u << 8;
constexpr uint32_t kBreakTop = 0xFFu << 24;

// Without an index the kVMRefNoIndex bit is set. An id wider than the mask loses its upper bits.
uint32_t Reference(int32_t id, bool indexed)
{
    return (uint32_t(id) & kVMRefIdMask) | kVMRefSelectorInWord | (indexed ? 0 : kVMRefNoIndex);
}

// Slots share the id space with other variables, so their numbers start at kVMSlotIdBase.
uint32_t SlotReference(int32_t slot)
{
    return Reference(kVMSlotIdBase + slot, false);
}

template <typename T>
std::vector<uint32_t> WordsOf(T value)
{
    // The size is rounded up to whole words: a float takes one, a double two. The bytes are copied
    // unchanged, so the operand holds the value's exact bit pattern in the host's byte order.
    std::vector<uint32_t> words((sizeof value + 3) / 4, 0);
    memcpy(words.data(), &value, sizeof value);
    return words;
}

}  // namespace

// ============================================================= assembler ===

VMAssembler::VMAssembler() : m_strings(std::make_shared<std::vector<std::string>>()) {}

// The new assembler starts with no code and no labels but shares the string pool. A string index
// is then valid in both entries, which matters because a game takes its strings from the first
// entry alone.
VMAssembler VMAssembler::NextEntry() const
{
    VMAssembler next;
    next.m_strings = m_strings;
    return next;
}

VMAssembler& VMAssembler::Word(uint32_t word)
{
    m_words.push_back(word);
    return *this;
}

VMAssembler& VMAssembler::Op(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t immediate)
{
    return Word(VMInstructionWord::Make(opcode, type1, type2, immediate, false));
}

// The last argument of Make tells that operand words follow; Op passes false there and appends
// nothing.
VMAssembler& VMAssembler::OpWith(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t immediate,
                                 const std::vector<uint32_t>& operand)
{
    Word(VMInstructionWord::Make(opcode, type1, type2, immediate, true));
    for (uint32_t word : operand) Word(word);
    return *this;
}

VMAssembler& VMAssembler::PushI(int16_t value)
{
    return Op(VM_OP_PUSHI, VM_TYPE_INT32, 0, value);
}

VMAssembler& VMAssembler::PushImmediate(int16_t value)
{
    return Op(VM_OP_PUSH, VM_TYPE_IMMEDIATE, 0, value);
}

VMAssembler& VMAssembler::PushDouble(double value)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_DOUBLE, 0, 0, WordsOf(value));
}

VMAssembler& VMAssembler::PushFloat(float value)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_FLOAT, 0, 0, WordsOf(value));
}

VMAssembler& VMAssembler::PushInt32(int32_t value)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_INT32, 0, 0, WordsOf(value));
}

VMAssembler& VMAssembler::PushInt64(int64_t value)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_INT64, 0, 0, WordsOf(value));
}

VMAssembler& VMAssembler::PushBool(bool value)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_BOOL, 0, 0, {value ? 1u : 0u});
}

VMAssembler& VMAssembler::PushString(const std::string& text)
{
    std::vector<std::string>& strings = *m_strings;
    // Equal texts share one index: pushing "a", "b", "a" gives 0, 1, 0. Known texts keep their
    // place, so indexes already written into code stay valid.
    uint32_t index = 0;
    while (index < strings.size() && strings[index] != text) ++index;
    if (index == strings.size()) strings.push_back(text);
    return PushStringIndex(index);
}

VMAssembler& VMAssembler::PushStringIndex(uint32_t index)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_STRING, 0, 0, {index});
}

VMAssembler& VMAssembler::PushDebugString(uint32_t index)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_DEBUG_STRING, 0, 0, {index});
}

VMAssembler& VMAssembler::PushVar(int32_t selector, int32_t id, bool indexed)
{
    return PushRef(selector, Reference(id, indexed));
}

VMAssembler& VMAssembler::PushRef(int32_t immediate, uint32_t reference)
{
    return OpWith(VM_OP_PUSH, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, immediate, {reference});
}

VMAssembler& VMAssembler::PushLocal(int32_t slot)
{
    return OpWith(VM_OP_PUSHLOC, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kVMLocalSelector, {SlotReference(slot)});
}

VMAssembler& VMAssembler::PushGlobal(int32_t slot)
{
    return OpWith(VM_OP_PUSHGLB, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kVMGlobalSelector, {SlotReference(slot)});
}

VMAssembler& VMAssembler::PushBuiltin(int32_t index)
{
    return OpWith(VM_OP_PUSHBUILTIN, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kVMSelfSelector, {Reference(index, false)});
}

VMAssembler& VMAssembler::Pop(int32_t selector, int32_t id, uint32_t valueType, bool indexed)
{
    return PopRef(VM_TYPE_VARIABLE, valueType, selector, Reference(id, indexed));
}

VMAssembler& VMAssembler::PopRef(uint32_t type1, uint32_t type2, int32_t immediate, uint32_t reference)
{
    return OpWith(VM_OP_POP, type1, type2, immediate, {reference});
}

VMAssembler& VMAssembler::PopLocal(int32_t slot)
{
    return Word(kLocalPopWord).Word(SlotReference(slot));
}

// This form has no variable reference, so no operand word follows it, unlike PopRef.
VMAssembler& VMAssembler::PopSwap(uint32_t type2, int32_t immediate)
{
    return Op(VM_OP_POP, VM_TYPE_IMMEDIATE, type2, immediate);
}

VMAssembler& VMAssembler::Dup(uint32_t type, int32_t count)
{
    return Op(VM_OP_DUP, type, 0, count);
}

VMAssembler& VMAssembler::DupSwap(int32_t top, int32_t below)
{
    // Both counts are packed into the immediate beside the mode bit: top 2 and below 1 give 0x100
    // | 0x20 | 0x1 = 0x121. Each must lie between 0 and 15, or its bits run into the neighbouring
    // field.
    return Op(VM_OP_DUP, VM_TYPE_VARIABLE, 0, int32_t(kDupSwapMode | uint32_t(top) << 4 | uint32_t(below)));
}

VMAssembler& VMAssembler::PopNull(uint32_t type)
{
    return Op(VM_OP_POPNULL, type, 0, 0);
}

VMAssembler& VMAssembler::Conv(uint32_t from, uint32_t to)
{
    return Op(VM_OP_CONV, from, to, 0);
}

VMAssembler& VMAssembler::Operator(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t immediate)
{
    return Op(opcode, type1, type2, immediate);
}

VMAssembler& VMAssembler::Label(const std::string& name)
{
    // A label names the position of the next word to be appended, so it may also stand at the very
    // end of the code. Defining the same name again moves it for all branches, earlier ones
    // included.
    m_labels[name] = m_words.size();
    return *this;
}

VMAssembler& VMAssembler::Branch(uint32_t opcode, const std::string& label, uint32_t extra)
{
    // The fix is noted before the word is appended, so the current size is the index of the branch
    // itself. The label may be defined later.
    m_fixes.push_back({m_words.size(), label, opcode});
    return Word(VMInstructionWord::MakeBranch(opcode, 0) | extra);
}

VMAssembler& VMAssembler::B(const std::string& label)
{
    return Branch(VM_OP_B, label, 0);
}

VMAssembler& VMAssembler::BT(const std::string& label)
{
    return Branch(VM_OP_BT, label, 0);
}

VMAssembler& VMAssembler::BF(const std::string& label)
{
    return Branch(VM_OP_BF, label, 0);
}

// The distance is given in words and written at once, so no label is involved and Words leaves it
// alone.
VMAssembler& VMAssembler::BranchBy(uint32_t opcode, int32_t offsetWords)
{
    return Word(VMInstructionWord::MakeBranch(opcode, offsetWords));
}

VMAssembler& VMAssembler::PushEnv(int32_t target, const std::string& endLabel)
{
    // A target that fits 16 bits takes the one-word push; a larger one, such as 100000, needs an
    // instruction and an operand word.
    if (target >= INT16_MIN && target <= INT16_MAX)
        PushI(int16_t(target));
    else
        PushInt32(target);
    return Branch(VM_OP_PUSHENV, endLabel, 0);
}

// Unlike PushEnv this pushes no target; the code before it has to provide one. The form is marked
// in bit 23, just above the offset field, so filling in the offset keeps it.
VMAssembler& VMAssembler::PushEnvObject(const std::string& endLabel)
{
    return Branch(VM_OP_PUSHENV, endLabel, kWithObjectForm);
}

// The body label normally lies before this instruction, which makes the offset negative.
VMAssembler& VMAssembler::PopEnv(const std::string& bodyLabel)
{
    return Branch(VM_OP_POPENV, bodyLabel, 0);
}

VMAssembler& VMAssembler::PopEnvBreak()
{
    // One constant holds both type fields: its low four bits, 0, are the first type and its high
    // four, 0xF, the second.
    return Op(VM_OP_POPENV, kWithBreakOutTypes & 0xF, kWithBreakOutTypes >> 4, kWithBreakOutImmediate);
}

VMAssembler& VMAssembler::Call(int32_t id, int32_t argCount)
{
    return OpWith(VM_OP_CALL, VM_TYPE_INT32, 0, argCount, {uint32_t(id)});
}

VMAssembler& VMAssembler::Ret(uint32_t type)
{
    return Op(VM_OP_RET, type, 0, 0);
}

VMAssembler& VMAssembler::Exit()
{
    return Op(VM_OP_EXIT, VM_TYPE_IMMEDIATE, 0, 0);
}

VMAssembler& VMAssembler::Break(uint16_t lowHalf)
{
    // The OR sets all eight top bits, whatever opcode Make has put there.
    return Word(kBreakTop | VMInstructionWord::Make(VM_OP_POPNULL_BREAK, VM_TYPE_IMMEDIATE, 0, lowHalf, false));
}

std::vector<uint32_t> VMAssembler::Words() const
{
    // Offsets are filled into a copy, so the assembler can be extended and asked for its words
    // again.
    std::vector<uint32_t> words = m_words;
    for (const SFix& fix : m_fixes) {
        const auto found = m_labels.find(fix.label);
        if (found == m_labels.end()) {
            fprintf(stderr, "VMAssembler: label \"%s\" is used but never defined\n", fix.label.c_str());
            abort();
        }
        // The offset counts words from the branch itself and is stored as 23-bit two's complement.
        // A branch at word 5 to a label at word 2 gives -3, stored as 0x7FFFFD; the bits above the
        // field are kept.
        const int32_t offset = int32_t(found->second) - int32_t(fix.word);
        words[fix.word] = (words[fix.word] & ~0x7FFFFFu) | (uint32_t(offset) & 0x7FFFFF);
    }
    return words;
}

int32_t VMAssembler::LabelOffset(const std::string& name) const
{
    const auto found = m_labels.find(name);
    // The result is in bytes, so a label at word 3 gives 12. An unknown label gives -1 here,
    // whereas Words aborts on one.
    return found != m_labels.end() ? int32_t(found->second * 4) : -1;
}

// ========================================================== running code ===

namespace {

SBytecodeGame GameOf(const std::vector<VMAssembler>& entries, const SAssembledGameSetup& setup)
{
    SBytecodeGame game;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string name = "lcl_Assembled_" + std::to_string(i);
        // Entries beyond the end of the setup's list get argument word 0.
        const uint16_t argumentWord = i < setup.argumentWords.size() ? setup.argumentWords[i] : 0;
        game.entries.push_back({name, entries[i].Words(), uint16_t(setup.localCount), argumentWord});
    }
    // Only the first entry's pool is written, so further entries that push strings must come from
    // its NextEntry.
    if (!entries.empty()) game.strings = entries[0].Strings();
    game.globalCount = uint32_t(setup.globalCount);
    game.instanceCount = uint32_t(setup.instanceCount);
    game.localCount = uint32_t(setup.localCount);
    game.globalNames = setup.globalNames;
    game.instanceNames = setup.instanceNames;
    game.localNames = setup.localNames;
    game.gcEnabled = setup.gcEnabled;
    if (setup.scripts) {
        std::vector<std::optional<SWrittenScript>> scripts;
        // Script i is tied to code entry i, so script and entry indexes agree.
        for (size_t i = 0; i < entries.size(); ++i) scripts.push_back(SWrittenScript{"scr_" + std::to_string(i), int32_t(i)});
        game.chunks.push_back({"SCPT", ScriptChunk(scripts)});
    }
    return game;
}

uint8_t* EngineCopy(const std::vector<uint8_t>& bytes)
{
    // The extra byte keeps the request above zero even for empty input.
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
    memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// Ends the whole test program rather than failing one test, as nothing could sensibly run on a
// half-loaded game.
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "CAssembledGame: %s\n", what);
    abort();
}

// Each script bound to its code entry as the game's preparation binds
// them (without running the global initialisation or any script).
void BindScripts()
{
    for (int32_t i = 0; i < Script_Count(); ++i) {
        char reason[256] = "";
        if (Script_Data(i) == nullptr || !Script_Data(i)->Compile(reason, sizeof reason)) Fail(reason);
    }
}

}  // namespace

CAssembledGame::CAssembledGame(const VMAssembler& entry, const SAssembledGameSetup& setup)
    : CAssembledGame(std::vector<VMAssembler>{entry}, setup)
{
}

// The globals are saved in the initialiser list, before the body or the load can change them. The
// engine's state is global, so two of these games must not be alive at once.
CAssembledGame::CAssembledGame(const std::vector<VMAssembler>& entries, const SAssembledGameSetup& setup)
    : m_savedGc(GC_Enabled), m_savedFunctions(Code_CompiledFunctions)
{
    m_image = BytecodeGame_Build(GameOf(entries, setup));
    // Every entry runs as bytecode: no compiled function takes its index.
    Code_CompiledFunctions = SCompiledFunctionTable{nullptr, 0};
    // The engine gets a copy of its own, so m_image keeps the bytes as built whatever loading does
    // to the data.
    GameDataImage = EngineCopy(m_image);
    GameDataImageSize = uint32_t(m_image.size());
    if (!setup.debugEntries.empty()) {
        const std::vector<uint8_t> debug = DebugFile_Build(setup.debugEntries);
        Runner_UseDebugFile(EngineCopy(debug), uint32_t(debug.size()));
    }
    // The code has to load first; LoadGameData is not called when that fails.
    if (!Code_Load(GameDataImage, GameDataImageSize) || !LoadGameData()) Fail("the written game does not load");
    if (setup.scripts) BindScripts();
    for (size_t i = 0; i < entries.size(); ++i) m_entries.push_back(new CCode(int32_t(i), 0));
}

CAssembledGame::~CAssembledGame()
{
    // The entries were made after loading, so they go before the game data is freed. The saved
    // globals come back last.
    for (CCode* code : m_entries) delete code;
    Runner_FreeGameData();
    Code_CompiledFunctions = m_savedFunctions;
    GC_Enabled = m_savedGc;
}

// An index outside the entries gives null.
CCode* CAssembledGame::Entry(int32_t index) const
{
    return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)] : nullptr;
}

ScriptValue CAssembledGame::Run(int32_t index, const SVMRun& run)
{
    const bool savedLoop = VM_UseDebugLoop;
    VM_UseDebugLoop = run.debugLoop;
    // The result starts as a marker value, so code that returns nothing can be told from code that
    // returns a number.
    ScriptValue result = ScriptValue::FromReal(kUntouchedResult);
    // The VM is given a copy of the argument array, which leaves the caller's run description as
    // it was for another call.
    std::vector<ScriptValue> args = run.args;
    VM_Execute(Entry(index), run.self, run.other, &result, run.locals, int32_t(args.size()), args.data(), nullptr);
    VM_UseDebugLoop = savedLoop;
    return result;
}

// The game is gone by the time the caller has the result. A test that looks at engine state after
// the run needs a CAssembledGame of its own.
ScriptValue RunAssembled(const VMAssembler& code, const SVMRun& run, const SAssembledGameSetup& setup)
{
    CAssembledGame game(code, setup);
    return game.Run(0, run);
}

VMBuffer* VMAsm_Buffer(const std::vector<uint32_t>& words)
{
    // Four spare bytes keep the allocation above zero for an empty list; the length given to the
    // buffer counts the real words only.
    auto* copy = static_cast<uint32_t*>(MemoryManager_Alloc(words.size() * 4 + 4, __FILE__, __LINE__, true));
    if (!words.empty()) memcpy(copy, words.data(), words.size() * 4);
    return new VMBuffer(copy, int32_t(words.size() * 4), 0, 0);
}
