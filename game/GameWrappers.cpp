/*
 * Holds the one undefined value that stands in for absent arguments, lets a built-in's answer go
 * for wrappers that answer 0, and takes a snapshot of a step's fixed call state for repeated pad
 * queries.
 */
#include "game/GameWrappers.h"

namespace {

ScriptValue s_missing;

} // namespace

ScriptValue* Game_MissingArgument()
{
    return &s_missing;
}

void Game_CallDiscarding(const SGameWrapper& wrapper, CInstance* self, CInstance* other, int32_t count,
                         ScriptValue* values)
{
    ScriptValue discarded;
    Game_CallBuiltinArray(&discarded, self, other, wrapper.function, count, values);
}

void SGamePadCall::Prepare(const SGameWrapper& wrapper, SBuiltinFunction* wrapperEntry, CInstance* callSelf,
                           CInstance* callOther, int32_t argumentCount)
{
    entry = wrapperEntry;
    function = wrapperEntry->function;
    self = callSelf;
    other = callOther;
    previous = Code_Function_Current;
    scratch = Code_Args_ScratchMark();
    count = argumentCount;
    // Linked to the trace head of this moment: a pad call puts that head back afterwards, so
    // prepare again once it has moved.
    frame = SStackTraceFrame{Game_StackTraceHead, wrapper.unit, wrapper.statement};
}
