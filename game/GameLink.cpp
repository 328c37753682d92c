#include "game/GameLink.h"

#include <iterator>

#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Script_Main.h"
#include "game/GameReferences.h"
#include "game/GameUnitFunctions.h"
#include "game/GameUnits.h"

SStackTraceFrame* Game_StackTraceHead = nullptr;
SCompiledReference Game_VariableReferences[kGameVariableCount + kGameBuiltinVariableCount];
SCompiledReference Game_FunctionReferences[kGameBuiltinFunctionCount];

namespace {

// ============================================================ references

#define GAME_REFERENCE_NAME(name) #name,
const char* const kVariableNames[] = {GAME_VARIABLES(GAME_REFERENCE_NAME)};
const char* const kBuiltinVariableNames[] = {GAME_BUILTIN_VARIABLES(GAME_REFERENCE_NAME)};
const char* const kBuiltinFunctionNames[] = {GAME_BUILTIN_FUNCTIONS(GAME_REFERENCE_NAME)};
#undef GAME_REFERENCE_NAME
static_assert(std::size(kVariableNames) == kGameVariableCount, "one name per game variable");
static_assert(std::size(kBuiltinVariableNames) == kGameBuiltinVariableCount, "one name per built-in variable");
static_assert(std::size(kBuiltinFunctionNames) == kGameBuiltinFunctionCount, "one name per built-in function");

constexpr int32_t kVariableReferenceCount = kGameVariableCount + kGameBuiltinVariableCount;

// Each list ends with a null pointer.
SCompiledReference* VariableList[kVariableReferenceCount + 1];
SCompiledReference* FunctionList[kGameBuiltinFunctionCount + 1];

// Unbound: a game variable's id is its slot, a built-in variable's -1 (the
// runner looks it up by name), a built-in function's 0.
void ResetReferences()
{
    for (int32_t i = 0; i < kVariableReferenceCount; ++i) {
        Game_VariableReferences[i] = i < kGameVariableCount
                                         ? SCompiledReference{kVariableNames[i], i}
                                         : SCompiledReference{kBuiltinVariableNames[i - kGameVariableCount], -1};
        VariableList[i] = &Game_VariableReferences[i];
    }
    VariableList[kVariableReferenceCount] = nullptr;
    for (int32_t i = 0; i < kGameBuiltinFunctionCount; ++i) {
        Game_FunctionReferences[i] = {kBuiltinFunctionNames[i], 0};
        FunctionList[i] = &Game_FunctionReferences[i];
    }
    FunctionList[kGameBuiltinFunctionCount] = nullptr;
}

// ======================================================== function table

// The table keeps scripts as its plain entry type; the script call casts
// them back to the five-argument form.
TCompiledCodeFunction ScriptEntry(TCompiledScriptFunction function)
{
    return reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(function));
}

#define GAME_SCRIPT(script) ScriptEntry(GAME_SCRIPT_FUNCTION(script)),
#define GAME_EVENT(object, index, Event, subtype) GAME_EVENT_FUNCTION(object, Event, subtype),
#define GAME_ROOM(room, index) GAME_ROOM_FUNCTION(room),
#define GAME_INSTANCE(room, index, number) GAME_INSTANCE_FUNCTION(room, number),
const TCompiledCodeFunction kUnitFunctions[] = {
#include "game/GameUnitRows.h"
};
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM
#undef GAME_INSTANCE
static_assert(std::size(kUnitFunctions) == kGameUnitCount, "one function per unit");

SCompiledFunction FunctionTable[kGameUnitCount];

} // namespace

void CompiledCode_FillLink(SCompiledCodeLink* link)
{
    if (link == nullptr) return;
    ResetReferences();
    // The names come from the unit table, so code entry i and function i
    // always name the same unit.
    for (int32_t i = 0; i < kGameUnitCount; ++i) FunctionTable[i] = {kGameUnits[i].name, kUnitFunctions[i]};
    // The data file is read from disk: no image is compiled in.
    *link = SCompiledCodeLink{nullptr,           0,           kGameVariableCount, kGameVariableCount,
                              kGameUnitCount,    VariableList, FunctionList,      FunctionTable,
                              &Game_StackTraceHead};
}
