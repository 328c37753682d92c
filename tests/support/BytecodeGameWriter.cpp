/*
 * Turns a short description of bytecode entries, names and extra chunks into a complete data file.
 * The description is first converted to the code chunk writer's own structure, which then supplies
 * the code, variable and function chunks and links them once the file's bytes exist.
 */
#include "support/BytecodeGameWriter.h"

#include "support/CodeChunkWriter.h"
#include "support/DataFileWriter.h"
#include "support/GeneralChunkWriter.h"

namespace {

constexpr uint8_t kNewCodeFormatVersion = 15;
constexpr uint32_t kCollectorFlag = 1u << 15;
constexpr int32_t kGlobalScope = -5;
constexpr int32_t kInstanceScope = -1;

// With names {"score"} and prefix "g", slot 0 is "score" and slot 1 is "g1".
std::string SlotName(const std::vector<std::string>& names, uint32_t slot, const char* prefix)
{
    return slot < names.size() ? names[slot] : prefix + std::to_string(slot);
}

void AddNames(SWrittenCode* code, const std::vector<std::string>& names, uint32_t count, const char* prefix,
              int32_t scope)
{
    // The count decides how many variables exist, so names beyond it are dropped. The occurrence
    // lists stay empty, so linking leaves the operands in the given words untouched.
    for (uint32_t slot = 0; slot < count; ++slot)
        code->variables.push_back({SlotName(names, slot, prefix), scope, int32_t(slot), {}});
}

SWrittenCode Code(const SBytecodeGame& game)
{
    SWrittenCode code;
    code.globalCount = game.globalCount;
    code.instanceCount = game.instanceCount;
    code.localCount = game.localCount;
    std::vector<std::string> locals;
    for (uint32_t slot = 0; slot < game.localCount; ++slot) locals.push_back(SlotName(game.localNames, slot, "l"));
    for (const SBytecodeGameEntry& entry : game.entries) {
        code.entries.push_back({entry.name, entry.words, entry.locals, entry.argumentWord, 0});
        // All entries share one list of local names, whatever their own count of locals.
        code.scriptLocals.push_back({entry.name, locals});
    }
    AddNames(&code, game.globalNames, game.globalCount, "g", kGlobalScope);
    AddNames(&code, game.instanceNames, game.instanceCount, "v", kInstanceScope);
    return code;
}

}  // namespace

std::vector<uint8_t> BytecodeGame_Build(const SBytecodeGame& game)
{
    SGeneralChunkFields general;
    general.version = kNewCodeFormatVersion;
    general.infoFlags |= game.gcEnabled ? kCollectorFlag : 0;
    general.roomOrder = game.roomOrder;
    CDataFileWriter writer;
    // The game's texts first, so that entry i of the table is text i.
    for (const std::string& text : game.strings) writer.AddString(text);
    writer.AddChunk("GEN8", GeneralChunk(general));
    for (const auto& [tag, body] : game.chunks) writer.AddChunk(tag, body);
    writer.AddStringChunk();
    const SWrittenCode code = Code(game);
    // Adding and building must get the same code, since linking recomputes the bytecode positions
    // from it.
    CodeChunks_Add(&writer, code);
    return CodeChunks_Build(writer, code);
}
