// The builder's code module: the data file's side of the game's units.
// Every unit is compiled into the program, so the code entries carry only
// their names; they bind by index to the link record's function table,
// which is made from the same unit table.
#include <optional>
#include <vector>

#include "GameData.h"
#include "game/GameUnits.h"
#include "support/CodeChunkWriter.h"
#include "support/GeneralChunkWriter.h"

namespace {

// One entry per unit, in code-entry order, with no bytecode. No variable
// or function records: the link record names the game's variables and
// built-ins itself, and no bytecode refers to them.
SWrittenCode Entries()
{
    SWrittenCode code;
    code.newFormat = kGameFormatVersion > 14;
    for (const SGameUnit& unit : kGameUnits) {
        SWrittenCodeEntry entry;
        entry.name = unit.name;
        code.entries.push_back(entry);
    }
    return code;
}

// Script slot n is code entry n: the scripts are the unit table's first
// rows. Each slot carries the bare script name the game calls it by.
std::vector<std::optional<SWrittenScript>> Scripts()
{
    std::vector<std::optional<SWrittenScript>> scripts;
    for (int32_t code = 0; GameUnit_ScriptName(code) != nullptr; ++code)
        scripts.push_back(SWrittenScript{GameUnit_ScriptName(code), code});
    return scripts;
}

} // namespace

bool GameCode_Build(SGameCode* code, std::string* error)
{
    if (code == nullptr) {
        if (error != nullptr) *error = "code chunks: nowhere to put them";
        return false;
    }
    const SWrittenCode entries = Entries();
    code->code = CodeChunk(entries);
    code->variables = VariableChunk(entries);
    code->functions = FunctionChunk(entries);
    code->scripts = ScriptChunk(Scripts());
    code->globalInit = GlobalInitChunk({});
    return true;
}
