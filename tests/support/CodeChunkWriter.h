// Chunk writers for the code chunks and the script chunk of test data
// files (layouts in Files/Code/Code_Load.h and Files/Code/Script_Main.h):
//   "CODE"  both layouts: the older one with each entry's bytecode inline,
//           the newer one with 20-byte entries and the bytecode after them;
//   "VARI"  the newer layout (three counts, 20-byte records) or the older
//           one (12-byte records);
//   "FUNC"  the newer layout (count, 12-byte records, script-locals table)
//           or the older one (12-byte records);
//   "SCPT"  the script records, with a code index or a source text.
//
// Occurrences name places in the bytecode; the writer fills each
// occurrence's operand with the distance to the next one, so the chains
// are what a loader meets. The first occurrence is a file offset into the
// code chunk, which is known only once the file is built:
//
//   SWrittenCode code = ...;
//   CDataFileWriter writer;
//   writer.AddChunk("GEN8", ...);
//   CodeChunks_Add(&writer, code);
//   std::vector<uint8_t> file = CodeChunks_Build(writer, code);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

// An instruction word of an entry's bytecode, counted in words from the
// start of that bytecode; its operand is the word after it.
struct SBytecodePlace {
    int32_t entry = 0;
    int32_t word = 0;
};

struct SWrittenCodeEntry {
    std::string name;  // empty: offset 0
    // The bytecode. The operand word of each occurrence but a chain's last
    // keeps the bits a binding keeps and takes the distance in the others;
    // a chain's last operand is written as given.
    std::vector<uint32_t> words;
    uint16_t locals = 0;          // newer layout only
    uint16_t argumentWord = 0;    // newer layout only
    uint32_t startOffset = 0;     // newer layout only
};

// A variable or function record and its occurrence chain, in chain order.
struct SWrittenReference {
    std::string name;  // empty: offset 0
    int32_t scope = -1;  // variables, newer layout only
    int32_t id = 0;      // variables, newer layout only
    std::vector<SBytecodePlace> occurrences;
    // Written instead of the occurrence count, and instead of the linked
    // first occurrence (a raw file offset), to damage a record.
    std::optional<int32_t> countWritten = std::nullopt;
    std::optional<int32_t> firstWritten = std::nullopt;
};

struct SWrittenScriptLocals {
    std::string script;
    std::vector<std::string> locals;
};

struct SWrittenCode {
    bool newFormat = true;
    std::vector<SWrittenCodeEntry> entries;
    uint32_t globalCount = 0;    // newer variable layout only
    uint32_t instanceCount = 0;
    uint32_t localCount = 0;
    std::vector<SWrittenReference> variables;
    std::vector<SWrittenReference> functions;
    std::vector<SWrittenScriptLocals> scriptLocals;  // newer function layout only
};

CChunkBytes CodeChunk(const SWrittenCode& code);
CChunkBytes VariableChunk(const SWrittenCode& code);
CChunkBytes FunctionChunk(const SWrittenCode& code);

// Adds "CODE", "VARI" and "FUNC", in that order.
void CodeChunks_Add(CDataFileWriter* writer, const SWrittenCode& code);

// Fills in the first occurrence of every record of a built file that holds
// those chunks.
void CodeChunks_Link(std::vector<uint8_t>* file, const SWrittenCode& code);

// writer.Build(), linked.
std::vector<uint8_t> CodeChunks_Build(const CDataFileWriter& writer, const SWrittenCode& code);

// The file offset of an occurrence's instruction word in a built file.
uint32_t CodeChunks_PlaceOffset(const std::vector<uint8_t>& file, const SWrittenCode& code, SBytecodePlace place);

// One script record: the name (empty: offset 0) and the code index, or, in
// a game without code, the source text whose offset stands for it.
struct SWrittenScript {
    std::string name;
    int32_t code = 0;
    std::optional<std::string> source = std::nullopt;
};

// "SCPT": a slot without a value is written as offset 0.
CChunkBytes ScriptChunk(const std::vector<std::optional<SWrittenScript>>& scripts);
