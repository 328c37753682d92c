// The game's link record: what the runner binds the data file's code
// entries and the game's references to.
//   function table      one {unit name, function} per unit, in the unit
//                       table's order (entry i serves code entry i);
//   variable references the game's 150 variables (ids 0-149 in slot order)
//                       then its 34 built-in variables (id -1 until bound);
//   function references its 123 built-in functions (id 0 until bound);
//   stack-trace head    Game_StackTraceHead.
// The runner writes the bound ids into the reference records, so every
// fill puts them back to their unbound values first: a second boot in one
// process binds from the same start as the first.
#pragma once

#include <cstdint>

#include "Code/Code_Load.h"

struct SCompiledCodeLink;
struct SStackTraceFrame;
enum class EGameBuiltinVar : int32_t;
enum class EGameFunction : int32_t;

constexpr int32_t kGameVariableCount = 150;
constexpr int32_t kGameBuiltinVariableCount = 34;
constexpr int32_t kGameBuiltinFunctionCount = 123;

// The innermost frame of the running units; null outside them.
extern SStackTraceFrame* Game_StackTraceHead;

// Runner_LinkFiller of the program.
void CompiledCode_FillLink(SCompiledCodeLink* link);

// The reference records of the last fill: the game variables then the
// built-in variables, and the built-in functions.
extern SCompiledReference Game_VariableReferences[kGameVariableCount + kGameBuiltinVariableCount];
extern SCompiledReference Game_FunctionReferences[kGameBuiltinFunctionCount];

// The bound records of the fill the runner last bound: a built-in
// variable's id (-1 when its name is not registered) and a built-in
// function's record (its name, and the table index, -1 when the name did
// not resolve). Inline: every built-in call and variable read of a unit
// passes here.
inline int32_t Game_BuiltinVariableId(EGameBuiltinVar variable)
{
    return Game_VariableReferences[kGameVariableCount + int32_t(variable)].id;
}
inline const SCompiledReference& Game_FunctionReference(EGameFunction function)
{
    return Game_FunctionReferences[int32_t(function)];
}
