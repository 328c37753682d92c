// Code buffers: the instruction words of one code entry with what the run
// loops need, pre-decoded into a handler array once before the first run,
// and the debug line tables that map bytecode offsets to source positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Code/VM_Exec.h"

struct SVMVerification;
struct SVMLocalLoop;

// A span packs into one byte the words a bound handler runs (bits 0-5)
// and its instructions less one (bits 6-7): runs of up to four
// instructions and 252 bytes.
constexpr uint8_t VM_MakeSpan(int32_t bytes, int32_t count)
{
    return uint8_t((count - 1) << 6 | bytes / 4);
}
constexpr int32_t VM_SpanBytes(uint8_t span)
{
    return 4 * (span & 0x3F);
}
constexpr int32_t VM_SpanCount(uint8_t span)
{
    return 1 + (span >> 6);
}

// What pre-decoding checks operands against. Each count bounds the ids an
// operand may name; a negative count checks nothing.
struct SVMDecodeLimits {
    int32_t strings;      // entries of the string table (Push type 6)
    int32_t localSlots;   // slots of a locals object (PushLoc, local pops)
    int32_t globalSlots;  // slots of the global object (PushGlb)
};

// The limits of the loaded game: its string table and variable counts.
SVMDecodeLimits VM_GameDecodeLimits();

class VMBuffer {
public:
    // A buffer over `size` bytes of words. Words that lie inside the loaded
    // game data image or debug file when the buffer is made belong to the
    // image; any others are a memory-manager block the buffer frees at its
    // end.
    VMBuffer(uint32_t* codeWords, int32_t codeSize, int32_t locals, int32_t argumentWord);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Builds handlers and offsetToIndex unless they are built. Refuses, and
    // leaves both null, a buffer whose last operand runs past its end, a
    // branch whose target is outside the code or not an instruction start,
    // an operand naming an id past `limits` and a pop word VM_CheckPopWord
    // refuses; `error` (when given) receives what is wrong and where. False
    // when refused or out of memory. Verification (VM_Verify.h) comes after
    // it, before the first run.
    bool PreDecode(const SVMDecodeLimits& limits, char* error = nullptr, size_t errorSize = 0);
    // Bytes of whole words of code: what pre-decoding walks.
    int32_t CodeBytes() const { return size > 0 && words != nullptr ? size & ~3 : 0; }
    // Empties every call cache of the decoded code (VM_CallCacheAt).
    void ForgetCallCaches();

    int32_t size;         // bytes of code (a line table: bytes of entries)
    int32_t localsCount;
    int32_t argWord;      // low 13 bits the argument count, top 3 flags
    uint32_t* words;
    TVMHandler* handlers;    // one per instruction plus a spare; null until decoded
    // One per instruction, beside handlers: what its bound handler runs
    // (VM_MakeSpan): the instruction, or a run of them that one fused
    // handler does.
    uint8_t* spans;
    // One per code word plus one for the end (size / 4 + 1 entries), by
    // byte offset / 4 (VM_NextPlaceAt): at an instruction's word, the pc
    // and instruction index past its span, which the fast loop stores in
    // one move; at the end, the end and the instruction count. The entries
    // of operand words are never read.
    SVMNextPlace* nextPlaces;
    // Beside nextPlaces, a word per code word (VM_FastFormAt): which of the
    // forms the fast loop does in line an instruction's bound handler is
    // (VM_FastFormOf), or 0 for one the loop calls; at the end, kVMEndForm.
    uint32_t* fastForms;
    // size / 4 + 1 entries; null until decoded. Offsets inside operands map
    // to -1, the end of the code to instructionCount.
    int32_t* offsetToIndex;
    int32_t instructionCount;
    // What verification found (VM_Verify.h); null until the first run.
    SVMVerification* verification;
    // The start offset last decoded and verified, so that a call of the
    // same entry skips the preparation; -1 for none.
    int32_t preparedStart;
    // The local loops (VM_LocalLoop) its code has run, each as read once
    // from the words: a chain the buffer frees with itself.
    SVMLocalLoop* localLoops;

private:
    bool m_ownsWords;
};

// Whether the buffer is decoded and verified from `pc` already
// (VM_PrepareCode has nothing left to do).
inline bool VM_IsPrepared(const VMBuffer* buffer, int32_t pc)
{
    return pc == buffer->preparedStart && buffer->handlers != nullptr;
}

// A buffer that appends words; size is its capacity, the bytes written are
// writePosition - words.
class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int32_t capacity);

    // Doubles the capacity until `bytes` more fit. False when no memory is
    // left (nothing changes).
    bool Reserve(int32_t bytes);
    // Appends the n words in order.
    void EmitWords(int32_t n, ...);
    void EmitDouble(double value);
    void EmitFloat(float value);
    void EmitInt32(int32_t value);
    void EmitInt64(int64_t value);
    void EmitBool(bool value);
    int32_t BytesWritten() const { return int32_t(writePosition - reinterpret_cast<uint8_t*>(words)); }

    uint8_t* writePosition;
};

// One entry of a debug line table.
struct SVMDebugEntry {
    int32_t offset;          // bytecode offset
    int32_t sourcePosition;  // index into the entry's source text
};

// The entry of a debug line table to which a bytecode offset belongs: the
// last whose offset is not greater; null for none.
const SVMDebugEntry* VM_FindDebugEntry(const VMBuffer* table, int32_t offset);

// The 1-based line of the entry's position in `source`, honouring "#line
// <file> <n>" directives; -1 without an entry. With a directive and a
// non-null `fileName`, that receives a malloc'd copy of the directive's
// file name (the caller frees it).
int32_t VM_GetSourceLine(const SVMDebugEntry* entry, const char* source, char** fileName);

// The text of the source line holding the entry's position, in a static
// buffer of 256 bytes overwritten by the next call; "<unknown source
// line>" without an entry.
const char* VM_GetSourceLineText(const SVMDebugEntry* entry, const char* source);
