/*
 * Writes the code, variable, function and script chunks in an old and a new layout, and ties each
 * variable or function to the places in the bytecode that use it. Those places form a chain: the
 * record holds the file offset of the first, and operands hold the distance to the next. Distances
 * are known from the layout alone and go in while the code chunk is written. File offsets are
 * known only after the whole file is built, so a separate link step patches them into the finished
 * bytes.
 */
#include "support/CodeChunkWriter.h"

#include <cstring>

namespace {

// An entry record in the new layout: name, byte length, two 16-bit fields, relative bytecode
// offset and start offset. The old one has only name and length, with the bytecode right behind
// it.
constexpr size_t kNewEntrySize = 20;
constexpr size_t kOldEntryHeaderSize = 8;
constexpr size_t kNewVariableHeaderSize = 12;
// Name, scope, id, count and first occurrence; without scope and id it is the 12-byte record.
constexpr size_t kNewVariableRecordSize = 20;
constexpr size_t kRecordSize = 12;

// The operand bits a binding keeps; the distance goes into the others.
constexpr uint32_t kNewVariableKept = 0xF0000000u;
constexpr uint32_t kOldVariableKept = 0xE0000000u;
constexpr uint32_t kFunctionKept = 0;

void Name(CChunkBytes* body, const std::string& name)
{
    if (name.empty()) body->U32(0);
    else body->StringRef(name);
}

// Where each entry's bytecode starts inside the code chunk.
std::vector<size_t> BytecodePositions(const SWrittenCode& code)
{
    const size_t count = code.entries.size();
    // This must mirror the layout CodeChunk writes, or chains and links point at the wrong words.
    // For two entries of 3 and 5 words, the new layout has 4 + 8 + 40 bytes before the bytecode,
    // so the entries start at 52 and 64. In the old layout they start at 20 and 40, each behind
    // its own 8-byte header.
    size_t at = 4 + 4 * count + (code.newFormat ? kNewEntrySize * count : 0);
    std::vector<size_t> positions;
    for (const SWrittenCodeEntry& entry : code.entries) {
        if (!code.newFormat) at += kOldEntryHeaderSize;
        positions.push_back(at);
        at += 4 * entry.words.size();
    }
    return positions;
}

size_t PlacePosition(const std::vector<size_t>& positions, SBytecodePlace place)
{
    return positions[size_t(place.entry)] + 4 * size_t(place.word);
}

// Every occurrence's operand but a chain's last takes the distance to the
// next occurrence.
void Chain(std::vector<std::vector<uint32_t>>* words, const std::vector<size_t>& positions,
           const SWrittenReference& reference, uint32_t kept)
{
    const std::vector<SBytecodePlace>& places = reference.occurrences;
    // Written as k + 1 < size so that an empty list does not wrap around; a single occurrence
    // changes nothing either.
    for (size_t k = 0; k + 1 < places.size(); ++k) {
        const int64_t distance = int64_t(PlacePosition(positions, places[k + 1])) -
                                 int64_t(PlacePosition(positions, places[k]));
        // The operand is the word after the occurrence's own, so an occurrence cannot be the last
        // word of its entry.
        uint32_t& operand = (*words)[size_t(places[k].entry)][size_t(places[k].word) + 1];
        // With occurrences at 52 and 64 the distance is 12, and a new-layout variable operand
        // 0xA0000000 becomes 0xA000000C.
        operand = (operand & kept) | (uint32_t(distance) & ~kept);
    }
}

std::vector<std::vector<uint32_t>> ChainedWords(const SWrittenCode& code)
{
    std::vector<std::vector<uint32_t>> words;
    for (const SWrittenCodeEntry& entry : code.entries) words.push_back(entry.words);
    const std::vector<size_t> positions = BytecodePositions(code);
    for (const SWrittenReference& variable : code.variables)
        Chain(&words, positions, variable, code.newFormat ? kNewVariableKept : kOldVariableKept);
    for (const SWrittenReference& function : code.functions) Chain(&words, positions, function, kFunctionKept);
    return words;
}

void Words(CChunkBytes* body, const std::vector<uint32_t>& words)
{
    for (uint32_t word : words) body->U32(word);
}

// {name, occurrence count, first occurrence}; the first is linked later.
void ChainFields(CChunkBytes* body, const SWrittenReference& reference)
{
    // Explicitly given values replace the real ones, so a test can write a count or first
    // occurrence that does not match the chain.
    body->I32(reference.countWritten.value_or(int32_t(reference.occurrences.size())));
    body->I32(reference.firstWritten.value_or(0));
}

uint32_t Read32(const std::vector<uint8_t>& file, size_t at)
{
    uint32_t value;
    memcpy(&value, file.data() + at, 4);
    return value;
}

// File offset of the data of the first chunk of that tag, 0 for none.
size_t FindChunk(const std::vector<uint8_t>& file, const char* tag)
{
    // Chunks start after the file's own 8-byte tag and length. Found data therefore begins at 16
    // or later, which leaves 0 free to mean none.
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + Read32(file, at + 4))
        if (memcmp(file.data() + at, tag, 4) == 0) return at + 8;
    return 0;
}

// Writes the linked first occurrence of each record whose fields start at
// records + i * stride.
void LinkRecords(std::vector<uint8_t>* file, const std::vector<SWrittenReference>& references, size_t records,
                 size_t stride, size_t code, const std::vector<size_t>& positions)
{
    for (size_t i = 0; i < references.size(); ++i) {
        const SWrittenReference& reference = references[i];
        // A first occurrence given explicitly stays as written, and an unused reference keeps its
        // 0.
        if (reference.firstWritten.has_value() || reference.occurrences.empty()) continue;
        const uint32_t first = uint32_t(code + PlacePosition(positions, reference.occurrences[0]));
        // The first occurrence is the last field of both record kinds, hence stride - 4: for
        // record 2 with stride 20 that is byte 56 from the first record.
        memcpy(file->data() + records + i * stride + stride - 4, &first, 4);
    }
}

} // namespace

CChunkBytes CodeChunk(const SWrittenCode& code)
{
    const std::vector<std::vector<uint32_t>> words = ChainedWords(code);
    const std::vector<size_t> positions = BytecodePositions(code);
    CChunkBytes body;
    body.U32(uint32_t(code.entries.size()));
    std::vector<size_t> offsetWords;
    for (size_t i = 0; i < code.entries.size(); ++i) offsetWords.push_back(body.ReserveU32());
    for (size_t i = 0; i < code.entries.size(); ++i) {
        const SWrittenCodeEntry& entry = code.entries[i];
        body.SetLocalRef(offsetWords[i], body.Size());
        Name(&body, entry.name);
        body.U32(uint32_t(4 * entry.words.size()));
        if (!code.newFormat) {
            Words(&body, words[i]);
            continue;
        }
        body.U16(entry.locals);
        body.U16(entry.argumentWord);
        // The offset counts from this field itself, whose position is the body's size just before
        // the write. With two entries of 3 and 5 words, the first field is at 24 and its bytecode
        // at 52, giving 28; the second gives 64 - 44 = 20.
        body.I32(int32_t(int64_t(positions[i]) - int64_t(body.Size())));
        body.U32(entry.startOffset);
    }
    // The bytecode follows all the records, in entry order, as BytecodePositions assumes.
    if (code.newFormat)
        for (const std::vector<uint32_t>& bytecode : words) Words(&body, bytecode);
    return body;
}

CChunkBytes VariableChunk(const SWrittenCode& code)
{
    CChunkBytes body;
    if (code.newFormat) {
        body.U32(code.globalCount);
        body.U32(code.instanceCount);
        body.U32(code.localCount);
    }
    for (const SWrittenReference& variable : code.variables) {
        Name(&body, variable.name);
        if (code.newFormat) {
            body.I32(variable.scope);
            body.I32(variable.id);
        }
        ChainFields(&body, variable);
    }
    return body;
}

CChunkBytes FunctionChunk(const SWrittenCode& code)
{
    CChunkBytes body;
    // Only the new layout has this count, so the link step skips 4 bytes before the first function
    // record.
    if (code.newFormat) body.U32(uint32_t(code.functions.size()));
    for (const SWrittenReference& function : code.functions) {
        Name(&body, function.name);
        ChainFields(&body, function);
    }
    if (!code.newFormat) return body;
    body.U32(uint32_t(code.scriptLocals.size()));
    for (const SWrittenScriptLocals& script : code.scriptLocals) {
        body.U32(uint32_t(script.locals.size()));
        body.StringRef(script.script);
        for (const std::string& local : script.locals) {
            body.U32(0);
            body.StringRef(local);
        }
    }
    return body;
}

void CodeChunks_Add(CDataFileWriter* writer, const SWrittenCode& code)
{
    writer->AddChunk("CODE", CodeChunk(code));
    writer->AddChunk("VARI", VariableChunk(code));
    writer->AddChunk("FUNC", FunctionChunk(code));
}

// Expects the code the file was built from, since positions are recomputed rather than read back.
// A file lacking the variable or function chunk simply has that part left out.
void CodeChunks_Link(std::vector<uint8_t>* file, const SWrittenCode& code)
{
    const size_t codeChunk = FindChunk(*file, "CODE");
    const std::vector<size_t> positions = BytecodePositions(code);
    const size_t variables = FindChunk(*file, "VARI");
    const size_t functions = FindChunk(*file, "FUNC");
    if (variables != 0) {
        const size_t records = variables + (code.newFormat ? kNewVariableHeaderSize : 0);
        LinkRecords(file, code.variables, records, code.newFormat ? kNewVariableRecordSize : kRecordSize, codeChunk,
                    positions);
    }
    if (functions != 0)
        LinkRecords(file, code.functions, functions + (code.newFormat ? 4 : 0), kRecordSize, codeChunk, positions);
}

std::vector<uint8_t> CodeChunks_Build(const CDataFileWriter& writer, const SWrittenCode& code)
{
    std::vector<uint8_t> file = writer.Build();
    CodeChunks_Link(&file, code);
    return file;
}

// Gives the absolute file offset of a bytecode word, the same sum the link step stores as a first
// occurrence.
uint32_t CodeChunks_PlaceOffset(const std::vector<uint8_t>& file, const SWrittenCode& code, SBytecodePlace place)
{
    return uint32_t(FindChunk(file, "CODE") + PlacePosition(BytecodePositions(code), place));
}

CChunkBytes ScriptChunk(const std::vector<std::optional<SWrittenScript>>& scripts)
{
    CChunkBytes body;
    body.U32(uint32_t(scripts.size()));
    std::vector<size_t> offsetWords;
    for (size_t i = 0; i < scripts.size(); ++i) offsetWords.push_back(body.ReserveU32());
    for (size_t i = 0; i < scripts.size(); ++i) {
        // A missing script keeps its place in the offset table without a record, so later scripts
        // keep their indices.
        if (!scripts[i].has_value()) continue;
        body.SetLocalRef(offsetWords[i], body.Size());
        Name(&body, scripts[i]->name);
        // Source text, when given, takes the place of the code index in the same word.
        if (scripts[i]->source.has_value()) body.StringRef(*scripts[i]->source);
        else body.I32(scripts[i]->code);
    }
    return body;
}
