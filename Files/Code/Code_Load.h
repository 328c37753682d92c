// Code chunks and binding the compiled code.
//
// The game's logic reaches the runner in two forms that are bound together
// at load: the compiled game code's link record (its function table, the
// names of the variables and functions it refers to, its stack-trace head)
// and the data file's code chunks, which describe the same code entries:
//   "CODE"  u32 count, count u32 offsets to code entries (layouts below);
//   "STRG"  u32 count, count u32 offsets to records {u32 length, the
//           characters, a zero byte}; entry i is the record's characters;
//   "VARI"  the variables and, for each, the chain of its occurrences in
//           the bytecode;
//   "FUNC"  the functions referred to, their occurrence chains and, in the
//           newer format, the script-locals table.
//
// Code entry, offsets from the entry (new format: general chunk version
// above 14, Code_NewCodeFormat):
//   0   u32  name (string offset)
//   4   u32  bytecode length in bytes
//   older: 8  the bytecode itself
//   new:   8  u16 number of locals
//         10  u16 argument word: low 13 bits the argument count, top 3 flags
//         12  i32 bytecode offset, relative to the address of this field
//         16  u32 offset of the entry inside its bytecode (0: it owns it)
//
// Occurrence chains. A variable or function record gives its occurrence
// count and the file offset of its first occurrence: an instruction word
// whose operand (the word after it) refers to the record. In the unbound
// bytecode each such operand holds the distance, in bytes, to the next
// occurrence; binding replaces it with the id and follows the distance:
//   new-format variables  distance in the low 28 bits (signed); the low 28
//                         bits take the id's, the top 4 are kept;
//   older variables       distance in the low 29 bits (signed); the low 28
//                         bits take the id's, the top 4 are kept;
//   functions             the whole word is the distance and takes the id.
// The distances come from the file, so every occurrence is checked to lie
// inside the bytecode of the code chunk before its operand is written, and
// a chain is followed at most its occurrence count times. The binding
// happens in place in the data image, once per image: a later walk over
// the same image (a restart) resolves the names again but leaves the
// bound operands alone.
//
// Unresolvable names are fatal: "Error on load\nUnable to find variable
// %s\n" (or "function"); the load stops and the process ends with status 1,
// or, when the game was started by another one, that game's end is
// requested and binding goes on.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SCompiledFunction;
struct SStackTraceFrame;

// A name the compiled code refers to and the id it reads at run time: a
// variable id, or a call id for a function.
struct SCompiledReference {
    const char* name;
    int32_t id;
};

// Filled by the compiled code (CompiledCode_FillLink) into the record that
// RunnerLoadGame allocates. 56 bytes, in this order.
struct SCompiledCodeLink {
    const uint8_t* dataImage;           // a data file compiled in; null: read from disk
    int32_t dataImageLength;
    int32_t globalVariableCount;
    int32_t instanceVariableCount;
    int32_t functionCount;
    SCompiledReference** variableReferences;  // ended by a null pointer
    SCompiledReference** functionReferences;  // ended by a null pointer
    const SCompiledFunction* functionTable;   // one entry per code index
    SStackTraceFrame** stackTraceHead;
};
static_assert(sizeof(SCompiledCodeLink) == 56, "the compiled code fills 56 bytes");

// ------------------------------------------------------------ code state

// The counts of global, instance and local variables: read from the
// variable chunk, or set from the link record. Instances and the global
// object take their slot counts from them.
extern int32_t Code_GlobalVariableCount;
extern int32_t Code_InstanceVariableCount;
extern int32_t Code_LocalVariableCount;

// One code entry of the code chunk. Its name and bytecode have been
// checked to lie inside the data image.
struct SCodeEntryInfo {
    const char* name;       // inside the data image; null for none
    uint32_t bytecode;      // file offset of the first instruction word
    uint32_t length;        // bytes of bytecode
    uint16_t locals;        // new format only
    uint16_t argumentWord;  // new format only
    uint32_t startOffset;   // new format only: where the entry starts in its bytecode
};

// A stretch of the file [start, end) that holds bytecode.
struct SBytecodeSpan {
    uint32_t start;
    uint32_t end;
};

// What the first pass kept of the code, string and variable chunks; file
// offsets into the data image. Arrays are memory-manager blocks.
// Invariant: spans are sorted, disjoint and not adjacent, and cover exactly
// the bytecode of the entries.
struct SCodeChunkState {
    bool generalRead;         // a general chunk was read: the built-ins are registered
    bool present;             // a code chunk was read
    int32_t count;            // code entries
    uint32_t offsetTable;     // the code chunk's offsets to its entries
    SCodeEntryInfo* entries;  // count entries, in code-index order
    SBytecodeSpan* spans;     // in the block of the entries, after them
    int32_t spanCount;
    uint64_t bytecodeBytes;   // total length of the spans
    int32_t stringCount;
    uint32_t stringOffsets;   // the string chunk's offsets to its records
    uint32_t variableChunk;   // the variable chunk's data, 0 for none
    uint32_t variableWords;   // its size / 4
    bool bytecodePrepared;    // the older format's opcodes are rewritten
    bool functionsBound;      // the function chains are bound
};

extern SCodeChunkState Code_Chunks;

// True when [offset, offset + length) lies inside the bytecode of one
// stretch of the code chunk.
bool Code_IsInsideBytecode(uint64_t offset, uint64_t length);

// Frees what the first pass kept and sets every count back to 0.
void Code_FreeChunks();

// -------------------------------------------------------------- loading

// The first pass over a data image. An image that is not a container of
// chunks (DataImage_HasChunks: too short for the header, not "FORM", or a
// size word that disagrees with its size, as in a file cut short) is refused
// before anything is read, with a line naming the data file and what is
// wrong (for a size word, both sizes); no image at all reads nothing and
// answers true. The general chunk ("GEN7", "GEN8", "GENL") goes to
// General_LoadFirstPass as the walk meets it, then to the first-pass hook
// (Code_SetFirstPassHook), and Code_Chunks.generalRead records that it
// did. The code, string and variable chunks are read after the walk, in
// that order, whatever their order in the file: the general
// chunk decides their format and the variable chunk binds into the bytecode
// that the code chunk bounds. The silent console gets "Code_Load()\n",
// "ID_STRG\n" and "VARI_Load()\n" as each is read. False, with a line naming
// the chunk, when a chunk runs past the image or cannot be read, or a
// variable does not resolve.
bool Code_Load(uint8_t* image, uint32_t size);

// What follows each general chunk's first pass that succeeds inside
// Code_Load, before the walk goes on: the start-up's step that sets the
// code format and registers the built-ins (Runner_ApplyGeneralFirstPass),
// which it installs at start-up. Null (the start) does nothing more.
void Code_SetFirstPassHook(void (*hook)());

// The first code entry whose name is not the name of the compiled unit of
// its index, or -1 when every entry the compiled code has a unit for names
// that unit. The compiled functions are bound to the entries by index, so a
// data file written for another build of the game would run the wrong
// unit for every event; the first pass refuses it (Runner_CheckFirstPass).
// Entries past the compiled units are the data file's own bytecode and are
// not compared; without compiled code, or without a code chunk, nothing is.
int32_t Code_FirstLinkMismatch();

// Reads the variable chunk of the game's data image and binds the variable
// references. New format: the three counts (instance count 0 counts as 2)
// size the variable-name tables, "arguments" is instance variable
// 10000000, then records are read while 20 bytes remain and the name is
// not 0; a record of id -6 is looked up by name ("arguments" is defined as
// instance variable 10000000). Older format: 12-byte records filling the
// chunk, named through the flat variable list. False for a chunk shorter
// than 32 bytes, which is not read at all, and when the chunk cannot be
// read or a name does not resolve.
bool VARI_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// The chunk walk's "CODE" step: with the older format, every instruction
// word of every code entry gets the new opcode numbering (comparisons
// become opcode 21 with their kind 1 to 6 in bits 8 to 15); operands are
// stepped over. New-format entries are left as they are. Once per image.
bool Code_PrepareBytecode(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// The chunk walk's "FUNC" step: resolves every function record's name
// (Code_Function_Find) and binds its chain to the call id, then, in the
// new format, stores the script-locals table after the records.
bool Code_BindFunctions(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// ---------------------------------------------------------- link record

// Before the walk: on the first load (no global object yet) the link
// record's positive counts become the variable counts and size the name
// tables; then the name of variable reference i is defined as instance
// variable i below the instance count and global variable i below the
// global count, and every reference of id -1 gets its built-in variable's
// index (-1 when there is none).
void Code_PrepareLinkVariables(SCompiledCodeLink* link);

// After the walk: every variable reference gets Code_Variable_FindOrAdd's
// id for its name, every function reference Code_Function_Find's call id
// (-1 for an unknown name, without a message).
void Code_BindLinkReferences(SCompiledCodeLink* link);
