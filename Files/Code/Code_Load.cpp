#include "Code/Code_Load.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_NameHash.h"
#include "Code/Code_Variable.h"
#include "Code/Script_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

int32_t Code_GlobalVariableCount = 0;
int32_t Code_InstanceVariableCount = 0;
int32_t Code_LocalVariableCount = 0;
SCodeChunkState Code_Chunks = {};

namespace {

// Code_SetFirstPassHook's step; null until the start-up installs it.
void (*s_firstPassHook)() = nullptr;

constexpr uint32_t kOldEntryHeaderSize = 8;
constexpr uint32_t kNewEntrySize = 20;

constexpr uint32_t kVariableChunkMinimum = 32;
constexpr uint32_t kVariableHeaderSize = 12;
constexpr uint32_t kVariableRecordSize = 20;
constexpr uint32_t kOldRecordSize = 12;
constexpr uint32_t kFunctionRecordSize = 12;
// A variable record of this id is looked up by name.
constexpr int32_t kVariableIdLookUp = -6;
// The instance count a variable chunk's 0 stands for.
constexpr int32_t kEmptyInstanceCount = 2;
// Far more variables than any game declares: keeps a damaged count from
// sizing name tables and the global object at gigabytes.
constexpr uint32_t kMostVariables = 100000;
constexpr const char* kArgumentsName = "arguments";

// An occurrence is an instruction word and its operand.
constexpr uint64_t kOccurrenceBytes = 8;

constexpr uint32_t kOpcodeShift = 24;
constexpr uint32_t kOpcodeMask = 0x1Fu << kOpcodeShift;
constexpr uint32_t kOperandFlag = 1u << 30;
constexpr uint32_t kTypeShift = 16;
constexpr uint32_t kComparisonKindShift = 8;
constexpr uint32_t kComparisonKindMask = 0xFFu << kComparisonKindShift;
constexpr uint32_t kOpcodeCmp = 21;
// Old opcodes 17 to 22 are the comparisons of kinds 1 to 6.
constexpr uint32_t kOldComparisonBase = 16;

// New opcode of each old opcode: Push, Pop and Dup; the arithmetic
// instructions Conv to Shr; the six comparisons, all Cmp; B to Exit; and
// PopNull.
constexpr uint8_t kNewOpcodes[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                     20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

// Operand bytes of the data types 0 to 6 (double, float, int32, int64,
// bool, variable, string index); every other type has no operand.
constexpr uint32_t kOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4};

// How an occurrence's operand holds the distance to the next occurrence
// and takes the id: the distance is the signed value of the low
// distanceBits bits; binding keeps the keptBits and writes the id into the
// others.
struct SChainForm {
    const char* chunkName;
    uint32_t distanceBits;
    uint32_t keptBits;
};

constexpr SChainForm kVariableChain = {"variable chunk", 28, 0xF0000000u};
constexpr SChainForm kOldVariableChain = {"variable chunk", 29, 0xF0000000u};
constexpr SChainForm kFunctionChain = {"function chunk", 32, 0};

// ============================================================ code chunk

// Reads the entry at file offset `at` in the layout of Code_NewCodeFormat;
// false (the image failed) when the entry, its name or its bytecode does
// not lie inside the file.
bool ReadCodeEntry(CDataImage& image, uint32_t at, SCodeEntryInfo* info)
{
    *info = SCodeEntryInfo{};
    // The header checked whole, then read in place.
    const uint8_t* p = image.Bytes(at, Code_NewCodeFormat ? kNewEntrySize : kOldEntryHeaderSize);
    if (p == nullptr) return false;
    const auto word = [p](uint32_t field) {
        return uint32_t(p[field]) | uint32_t(p[field + 1]) << 8 | uint32_t(p[field + 2]) << 16 |
               uint32_t(p[field + 3]) << 24;
    };
    info->name = image.String(word(0));
    info->length = word(4);
    int64_t bytecode = int64_t(at) + kOldEntryHeaderSize;
    if (Code_NewCodeFormat) {
        info->locals = uint16_t(p[8] | p[9] << 8);
        info->argumentWord = uint16_t(p[10] | p[11] << 8);
        bytecode = int64_t(at) + 12 + int32_t(word(12));
        info->startOffset = word(16);
    }
    if (bytecode < 0 || bytecode > int64_t(UINT32_MAX)) {
        image.Fail(DATA_IMAGE_OUTSIDE, uint64_t(bytecode), info->length);
        return false;
    }
    info->bytecode = uint32_t(bytecode);
    return image.Bytes(info->bytecode, info->length) != nullptr && !image.Failed();
}

// The bytecode stretches of the entries, sorted and merged, so that an
// occurrence can be checked with one binary search. They lie in the
// entries' block, after the entries.
bool BuildSpans()
{
    const int32_t count = Code_Chunks.count;
    if (count == 0) return true;
    auto* spans = reinterpret_cast<SBytecodeSpan*>(Code_Chunks.entries + count);
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const SCodeEntryInfo& entry = Code_Chunks.entries[i];
        if (entry.length > 0) spans[used++] = {entry.bytecode, entry.bytecode + entry.length};
    }
    // Entries are written in file order as a rule, so their spans are
    // sorted only when they are not.
    const auto before = [](const SBytecodeSpan& a, const SBytecodeSpan& b) { return a.start < b.start; };
    if (!std::is_sorted(spans, spans + used, before)) std::sort(spans, spans + used, before);
    int32_t merged = 0;
    for (int32_t i = 0; i < used; ++i) {
        if (merged > 0 && spans[i].start <= spans[merged - 1].end) {
            spans[merged - 1].end = std::max(spans[merged - 1].end, spans[i].end);
            continue;
        }
        spans[merged++] = spans[i];
    }
    Code_Chunks.spans = spans;
    Code_Chunks.spanCount = merged;
    for (int32_t i = 0; i < merged; ++i) Code_Chunks.bytecodeBytes += spans[i].end - spans[i].start;
    return true;
}

bool ReadCodeChunk(CDataImage& image, const SDataChunkHeader& chunk)
{
    SilentConsole->Output("Code_Load()\n");
    CDataChunk body(&image, image.Base() + chunk.offset, chunk.size);
    const uint32_t count = body.CountedTable(0, 4);
    if (image.Failed()) return image.Report("code chunk");
    // Not cleared: ReadCodeEntry writes each entry whole, and a table with an
    // entry it could not read is freed unread. The block has room after the
    // entries for their bytecode spans (BuildSpans).
    static_assert(sizeof(SCodeEntryInfo) % alignof(SBytecodeSpan) == 0, "the spans follow the entries aligned");
    SCodeEntryInfo* entries = nullptr;
    if (count > 0) {
        entries = static_cast<SCodeEntryInfo*>(MemoryManager_Alloc(
            uint64_t(count) * (sizeof(SCodeEntryInfo) + sizeof(SBytecodeSpan)), __FILE__, __LINE__, false));
        if (entries == nullptr) return false;
    }
    // CountedTable has checked the offsets to lie in the chunk: they are read
    // in place.
    const uint8_t* offsets = count > 0 ? body.Bytes(4, count * 4) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadCodeEntry(image, DataImage_Word(offsets + 4 * i), &entries[i])) break;
    }
    if (image.Failed()) {
        MemoryManager_Free(entries);
        return image.Report("code chunk");
    }
    Code_Chunks.present = true;
    Code_Chunks.count = int32_t(count);
    Code_Chunks.offsetTable = chunk.offset + 4;
    Code_Chunks.entries = entries;
    return BuildSpans();
}

bool ReadStringChunk(CDataImage& image, const SDataChunkHeader& chunk)
{
    SilentConsole->Output("ID_STRG\n");
    CDataChunk body(&image, image.Base() + chunk.offset, chunk.size);
    const uint32_t count = body.CountedTable(0, 4);
    if (image.Failed()) return image.Report("string chunk");
    Code_Chunks.stringCount = int32_t(count);
    Code_Chunks.stringOffsets = chunk.offset + 4;
    return true;
}

// Rewrites one older-format entry's instruction words to the new opcode
// numbering, stepping over operands by the word as it was.
void RewriteOldBytecode(CDataImage& image, const SCodeEntryInfo& entry)
{
    uint32_t at = 0;
    while (uint64_t(at) + 4 <= entry.length) {
        const uint32_t word = image.U32(entry.bytecode + at);
        const uint32_t old = (word & kOpcodeMask) >> kOpcodeShift;
        const uint32_t opcode = kNewOpcodes[old];
        uint32_t rewritten = (word & ~kOpcodeMask) | (opcode << kOpcodeShift);
        if (opcode == kOpcodeCmp)
            rewritten = (rewritten & ~kComparisonKindMask) | ((old - kOldComparisonBase) << kComparisonKindShift);
        image.SetU32(entry.bytecode + at, rewritten);
        at += 4;
        if ((word & kOperandFlag) != 0) at += kOperandSizes[(word >> kTypeShift) & 0xF];
    }
}

// ====================================================== occurrence chains

// The span holding [offset, offset + length), null when no span does.
const SBytecodeSpan* BytecodeSpanOf(uint64_t offset, uint64_t length)
{
    const SBytecodeSpan* begin = Code_Chunks.spans;
    const SBytecodeSpan* end = begin + Code_Chunks.spanCount;
    const SBytecodeSpan* after =
        std::upper_bound(begin, end, offset, [](uint64_t at, const SBytecodeSpan& span) { return at < span.start; });
    if (after == begin) return nullptr;
    const SBytecodeSpan* span = after - 1;
    return offset + length <= span->end ? span : nullptr;
}

int64_t ChainDistance(uint32_t operand, uint32_t bits)
{
    if (bits == 32) return int32_t(operand);
    const uint32_t sign = 1u << (bits - 1);
    const uint32_t low = operand & ((1u << bits) - 1);
    return int64_t(low ^ sign) - int64_t(sign);
}

// Binds the chain of `count` occurrences starting at file offset `first`
// to the id. Every occurrence must lie inside the bytecode before its
// operand is written, and no chain can be longer than the bytecode has
// room for, which also bounds a chain that loops.
bool BindChain(CDataImage& image, const SChainForm& form, const char* name, int32_t count, int32_t first, int32_t id)
{
    if (count <= 0) return true;
    if (uint64_t(count) > Code_Chunks.bytecodeBytes / kOccurrenceBytes) {
        ErrorConsole->Output("Bad data in the %s: %s has %d occurrences, more than the bytecode can hold\n",
                             form.chunkName, name, count);
        return false;
    }
    // Occurrences mostly follow one another inside one span: the span the
    // last one lay in is tried before a search. Spans are merged, so an
    // occurrence inside it has no other span to lie in.
    const SBytecodeSpan* span = nullptr;
    int64_t at = first;
    for (int32_t i = 0; i < count; ++i) {
        const bool inSpan = span != nullptr && at >= int64_t(span->start) &&
                            uint64_t(at) + kOccurrenceBytes <= span->end;
        if (!inSpan) {
            span = at >= 0 ? BytecodeSpanOf(uint64_t(at), kOccurrenceBytes) : nullptr;
            if (span == nullptr) {
                ErrorConsole->Output("Bad data in the %s: occurrence %d of %s, at offset %" PRId64
                                     ", lies outside the bytecode\n",
                                     form.chunkName, i + 1, name, at);
                return false;
            }
        }
        // The image's checked read and write of the operand, in one check.
        uint8_t* operandBytes = image.Bytes(uint32_t(at) + 4, 4);
        const uint32_t operand = operandBytes != nullptr ? DataImage_Word(operandBytes) : 0;
        if (operandBytes != nullptr) {
            const uint32_t bound = (operand & form.keptBits) | (uint32_t(id) & ~form.keptBits);
            for (int b = 0; b < 4; ++b) operandBytes[b] = uint8_t(bound >> (8 * b));
        }
        at += ChainDistance(operand, form.distanceBits);
    }
    return true;
}

// After an unresolvable name was shown: a game started by another one has
// its end requested and binding goes on (true); otherwise the load stops.
bool GoOnAfterUnresolved()
{
    if (!Run_ChainedGame) return false;
    Fast_GameEnd();
    return true;
}

// Shows an unresolvable name as a fatal error; see GoOnAfterUnresolved.
bool RefuseName(const char* what, const char* name)
{
    char text[kErrorMessageSize];
    snprintf(text, sizeof text, "Error on load\nUnable to find %s %s\n", what, name != nullptr ? name : "");
    Error_Show(text, true);
    return GoOnAfterUnresolved();
}

// ======================================================== variable chunk

int32_t DefineVariable(const char* name, int32_t scope, int32_t id)
{
    if (id != kVariableIdLookUp) return Code_Variable_Define(name, scope, id);
    if (strcmp(name, kArgumentsName) == 0)
        return Code_Variable_Define(name, kVariableScopeInstance, kVariableArgumentsSlot);
    return Code_Variable_Define(name, kVariableScopeLookUp, kVariableIdLookUp);
}

// One new-format record {name, scope, id, occurrence count, first
// occurrence} at `at`.
bool BindVariableRecord(CDataChunk& body, uint32_t at)
{
    CDataImage& image = body.Image();
    // Checked whole, then read in place.
    const uint8_t* record = body.Bytes(at, kVariableRecordSize);
    if (record == nullptr) return false;
    const char* name = image.String(DataImage_Word(record));
    const int32_t scope = int32_t(DataImage_Word(record + 4));
    const int32_t id = int32_t(DataImage_Word(record + 8));
    const int32_t count = int32_t(DataImage_Word(record + 12));
    const int32_t first = int32_t(DataImage_Word(record + 16));
    if (image.Failed()) return false;
    // A global's slot sizes the global-name array.
    if (scope == kVariableScopeGlobal && uint32_t(id) >= kMostVariables) {
        ErrorConsole->Output("Bad data in the variable chunk: the global variable %s has slot %d\n", name, id);
        return false;
    }
    const int32_t bound = DefineVariable(name, scope, id);
    if (bound >= 0) return BindChain(image, kVariableChain, name, count, first, bound);
    Error_Fatal("Error on load\nUnable to find variable %s\n", name);
    return GoOnAfterUnresolved();
}

bool LoadNewVariables(CDataChunk& body)
{
    const uint32_t globals = body.U32(0);
    const uint32_t instances = body.U32(4);
    const uint32_t locals = body.U32(8);
    if (globals > kMostVariables || instances > kMostVariables || locals > kMostVariables) {
        ErrorConsole->Output("Bad data in the variable chunk: %u global, %u instance and %u local variables are "
                             "more than a game can have\n",
                             globals, instances, locals);
        return false;
    }
    Code_GlobalVariableCount = int32_t(globals);
    Code_InstanceVariableCount = instances == 0 ? kEmptyInstanceCount : int32_t(instances);
    Code_LocalVariableCount = int32_t(locals);
    Code_Variable_Init(Code_GlobalVariableCount, Code_InstanceVariableCount);
    SilentConsole->Output("got %d global variables\n", Code_GlobalVariableCount);
    SilentConsole->Output("got %d instance variables\n", Code_InstanceVariableCount);
    SilentConsole->Output("got %d local variables\n", Code_LocalVariableCount);
    Code_Variable_Define(kArgumentsName, kVariableScopeInstance, kVariableArgumentsSlot);
    for (uint32_t at = kVariableHeaderSize; body.Has(at, kVariableRecordSize) && body.U32(at) != 0;
         at += kVariableRecordSize)
        if (!BindVariableRecord(body, at)) return false;
    return true;
}

// Older format: {name, occurrence count, first occurrence} records filling
// the chunk, every name given its place in the flat variable list.
bool LoadOldVariables(CDataChunk& body)
{
    CDataImage& image = body.Image();
    for (uint32_t at = 0; body.Has(at, kOldRecordSize); at += kOldRecordSize) {
        const char* name = image.String(body.U32(at));
        const int32_t count = body.I32(at + 4);
        const int32_t first = body.I32(at + 8);
        if (image.Failed()) return false;
        const int32_t id = Code_Variable_FindOrAdd(name);
        if (id < 0) {
            if (!RefuseName("variable", name)) return false;
            continue;
        }
        if (!BindChain(image, kOldVariableChain, name, count, first, id)) return false;
    }
    return true;
}

bool LoadVariables(CDataChunk& body)
{
    CDataImage& image = body.Image();
    if (body.Size() < kVariableChunkMinimum) return false;
    const bool bound = Code_NewCodeFormat ? LoadNewVariables(body) : LoadOldVariables(body);
    if (image.Failed()) return image.Report("variable chunk");
    return bound;
}

// A variable chunk too short to read is ignored.
bool ReadVariableChunk(CDataImage& image, const SDataChunkHeader& chunk)
{
    SilentConsole->Output("VARI_Load()\n");
    Code_Chunks.variableChunk = chunk.offset;
    Code_Chunks.variableWords = chunk.size / 4;
    CDataChunk body(&image, image.Base() + chunk.offset, chunk.size);
    return chunk.size < kVariableChunkMinimum || LoadVariables(body);
}

// ============================================================ first pass

typedef bool (*TFirstPassReader)(CDataImage& image, const SDataChunkHeader& chunk);

// The chunks read after the walk, in this order.
struct SDeferredChunk {
    uint32_t tag;
    TFirstPassReader read;
};

const SDeferredChunk kDeferredChunks[] = {
    {DataImage_Tag("CODE"), ReadCodeChunk},
    {DataImage_Tag("STRG"), ReadStringChunk},
    {DataImage_Tag("VARI"), ReadVariableChunk},
};
constexpr int32_t kDeferredChunkCount = int32_t(sizeof kDeferredChunks / sizeof kDeferredChunks[0]);

bool IsGeneralChunk(uint32_t tag)
{
    return tag == DataImage_Tag("GEN7") || tag == DataImage_Tag("GEN8") || tag == DataImage_Tag("GENL");
}

int32_t DeferredChunkIndex(uint32_t tag)
{
    for (int32_t i = 0; i < kDeferredChunkCount; ++i)
        if (kDeferredChunks[i].tag == tag) return i;
    return -1;
}

} // namespace

// ========================================================== code state

bool Code_IsInsideBytecode(uint64_t offset, uint64_t length)
{
    return BytecodeSpanOf(offset, length) != nullptr;
}

void Code_FreeChunks()
{
    // The spans lie in the entries' block.
    MemoryManager_Free(Code_Chunks.entries);
    Code_Chunks = SCodeChunkState{};
    Code_GlobalVariableCount = 0;
    Code_InstanceVariableCount = 0;
    Code_LocalVariableCount = 0;
}

// ============================================================== loading

void Code_SetFirstPassHook(void (*hook)()) { s_firstPassHook = hook; }

bool Code_Load(uint8_t* image, uint32_t size)
{
    Code_FreeChunks();
    CDataImage reader(image, size);
    if (image == nullptr) return true;
    if (!DataImage_HasChunks(reader)) {
        DataImage_ReportContainer(reader);
        return false;
    }
    SDataChunkHeader deferred[kDeferredChunkCount] = {};
    bool found[kDeferredChunkCount] = {};
    CChunkWalker walker(&reader);
    SDataChunkHeader chunk;
    while (walker.Next(&chunk)) {
        if (chunk.size == 0) continue;
        const int32_t later = DeferredChunkIndex(chunk.tag);
        if (later >= 0) {
            deferred[later] = chunk;
            found[later] = true;
        } else if (IsGeneralChunk(chunk.tag)) {
            if (!General_LoadFirstPass(image + chunk.offset, chunk.size, image)) {
                DataImage_ReportChunk(CDataImage(), chunk);
                return false;
            }
            if (s_firstPassHook != nullptr) s_firstPassHook();
            Code_Chunks.generalRead = true;
        }
    }
    if (reader.Failed()) {
        DataImage_ReportChunk(reader, chunk);
        return false;
    }
    for (int32_t i = 0; i < kDeferredChunkCount; ++i) {
        if (!found[i] || kDeferredChunks[i].read(reader, deferred[i])) continue;
        DataImage_ReportChunk(CDataImage(), deferred[i]);
        return false;
    }
    return true;
}

int32_t Code_FirstLinkMismatch()
{
    const int32_t count = std::min(Code_Chunks.count, Code_CompiledFunctions.count);
    if (Code_CompiledFunctions.entries == nullptr || Code_Chunks.entries == nullptr) return -1;
    for (int32_t i = 0; i < count; ++i) {
        const char* entry = Code_Chunks.entries[i].name;
        const char* unit = Code_CompiledFunctions.entries[i].unitName;
        if (entry == nullptr || unit == nullptr || strcmp(entry, unit) != 0) return i;
    }
    return -1;
}

bool VARI_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    return LoadVariables(body);
}

bool Code_PrepareBytecode(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    if (Code_NewCodeFormat || Code_Chunks.bytecodePrepared) return true;
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    SCodeEntryInfo entry;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i)
        if (ReadCodeEntry(image, body.U32(4 + 4 * i), &entry)) RewriteOldBytecode(image, entry);
    if (image.Failed()) return image.Report("code chunk");
    Code_Chunks.bytecodePrepared = true;
    return true;
}

namespace {

// The script table's names by a hash, for many look-ups in a row while the
// table does not change: the last slot of a name, as Script_Find gives.
// Each slot keeps its name's hash, so a probe passes other names without
// reading them.
class CScriptNameIndex {
public:
    CScriptNameIndex()
    {
        const int32_t count = Script_Table.names != nullptr ? Script_Table.count : 0;
        uint32_t size = 16;
        while (size < uint32_t(count) * 2) size *= 2;
        // The slots of up to 256 scripts are kept here, not allocated.
        if (size > kInlineSlots) {
            m_heap.assign(size, SSlot{-1, 0});
            m_slots = m_heap.data();
        } else {
            std::fill_n(m_inline, size, SSlot{-1, 0});
            m_slots = m_inline;
        }
        m_mask = size - 1;
        for (int32_t i = 0; i < count; ++i) {
            const char* name = Script_Table.names[i];
            if (name == nullptr) continue;
            const uint32_t hash = Code_NameHash(name);
            *Probe(name, hash) = SSlot{i, hash};
        }
    }

    // The name's Code_NameHash value is the caller's, who hands it on to the
    // built-in table's index when no script has the name.
    int32_t Find(const char* name, uint32_t hash) { return Probe(name, hash)->script; }

private:
    struct SSlot {
        int32_t script;  // -1 for an empty slot
        uint32_t hash;
    };

    // The slot holding the name's index, or the empty one where it goes.
    SSlot* Probe(const char* name, uint32_t hash)
    {
        for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            SSlot& slot = m_slots[i];
            if (slot.script < 0 || (slot.hash == hash && strcmp(Script_Table.names[slot.script], name) == 0))
                return &slot;
        }
    }

    static constexpr uint32_t kInlineSlots = 512;
    SSlot m_inline[kInlineSlots];
    std::vector<SSlot> m_heap;
    SSlot* m_slots = nullptr;
    uint32_t m_mask = 0;
};

// Code_Function_Find's answer for the name, the scripts' names looked up in
// the index; an empty name leaves *id as it was.
bool FindFunction(CScriptNameIndex& scripts, const char* name, int32_t* id)
{
    if (name == nullptr || name[0] == '\0') return false;
    const uint32_t hash = Code_NameHash(name);
    const int32_t script = scripts.Find(name, hash);
    if (script < 0) return Code_Function_FindNonScriptHashed(name, hash, id);
    *id = kCallIdScriptBase + script;
    return true;
}

// One function record {name, occurrence count, first occurrence} at `at`.
bool BindFunctionRecord(CDataChunk& body, uint32_t at, CScriptNameIndex& scripts)
{
    CDataImage& image = body.Image();
    const char* name = image.String(body.U32(at));
    const int32_t count = body.I32(at + 4);
    const int32_t first = body.I32(at + 8);
    if (image.Failed()) return false;
    int32_t id = -1;
    if (!FindFunction(scripts, name, &id)) return RefuseName("function", name);
    return Code_Chunks.functionsBound || BindChain(image, kFunctionChain, name, count, first, id);
}

} // namespace

bool Code_BindFunctions(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const bool newFormat = Code_NewCodeFormat;
    const uint32_t records = newFormat ? 4 : 0;
    const uint32_t count = newFormat ? body.CountedTable(0, kFunctionRecordSize) : size / kFunctionRecordSize;
    // The script table does not change while the records are bound.
    CScriptNameIndex scripts;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        if (BindFunctionRecord(body, records + kFunctionRecordSize * i, scripts)) continue;
        image.Report("function chunk");
        return false;
    }
    if (image.Failed()) return image.Report("function chunk");
    if (newFormat && !Code_Variable_LoadScriptLocals(body, records + kFunctionRecordSize * count)) {
        image.Report("function chunk");
        return false;
    }
    Code_Chunks.functionsBound = true;
    return true;
}

// ========================================================== link record

void Code_PrepareLinkVariables(SCompiledCodeLink* link)
{
    if (GlobalObject == nullptr) {
        if (link->globalVariableCount > 0) Code_GlobalVariableCount = link->globalVariableCount;
        if (link->instanceVariableCount > 0) Code_InstanceVariableCount = link->instanceVariableCount;
        Code_Variable_Init(Code_GlobalVariableCount, Code_InstanceVariableCount);
    }
    SCompiledReference** references = link->variableReferences;
    for (int32_t i = 0; references != nullptr && references[i] != nullptr; ++i) {
        SCompiledReference* reference = references[i];
        if (i < Code_InstanceVariableCount) Code_Variable_Define(reference->name, kVariableScopeInstance, i);
        if (i < Code_GlobalVariableCount) Code_Variable_Define(reference->name, kVariableScopeGlobal, i);
        if (reference->id == -1) reference->id = Variable_BuiltIn_Find(reference->name);
    }
}

void Code_BindLinkReferences(SCompiledCodeLink* link)
{
    int32_t variables = 0;
    while (link->variableReferences != nullptr && link->variableReferences[variables] != nullptr) ++variables;
    Code_Variable_ReserveFlatNames(variables);
    for (SCompiledReference** reference = link->variableReferences; reference != nullptr && *reference != nullptr;
         ++reference)
        (*reference)->id = Code_Variable_FindOrAdd((*reference)->name);
    // Code_Function_Find's order, with the scripts' names indexed once
    // rather than searched for every reference.
    CScriptNameIndex scripts;
    for (SCompiledReference** reference = link->functionReferences; reference != nullptr && *reference != nullptr;
         ++reference) {
        const char* name = (*reference)->name;
        if (name == nullptr || name[0] == '\0') {
            (*reference)->id = -1;
            continue;
        }
        const uint32_t hash = Code_NameHash(name);
        const int32_t script = scripts.Find(name, hash);
        if (script >= 0)
            (*reference)->id = kCallIdScriptBase + script;
        else
            Code_Function_FindNonScriptHashed(name, hash, &(*reference)->id);
    }
}
