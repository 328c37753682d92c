/*
 * Keeps one table of debugger callbacks that starts out filled with do-nothing functions, so the
 * interpreter calls through it without testing for null. Installing hooks fills the table entry by
 * entry, with these functions standing in for missing ones.
 */
#include "Code/VM_DebugHooks.h"

bool Debug_ServerAttached = false;
bool Debug_BreakWordsPlanted = false;
bool Debug_CheckArmed = false;

namespace {

// The interpreter with no debugger attached.
bool NeverStops(SVMFrame*, int32_t) { return false; }
void NoBreak(uint32_t, uint32_t*, SVMFrame*) {}
// As the planted entry, this answer makes VM_PrepareCode skip both restore and plant.
bool No() { return false; }
void Nothing() {}
void NoErrorStop(const char*) {}

// Values follow the struct's field order; a field appended there without a value here would be
// null.
constexpr SVMDebugHooks kNoDebugger{NeverStops, NoBreak, No, Nothing, Nothing, Nothing, No, NoErrorStop, No, Nothing};

template <typename T>
void Take(T* slot, T given, T fallback)
{
    *slot = given != nullptr ? given : fallback;
}

}  // namespace

SVMDebugHooks VM_DebugHooks = kNoDebugger;

void VM_SetDebugHooks(const SVMDebugHooks& hooks)
{
    // A null entry drops any hook installed earlier, so passing an empty SVMDebugHooks{} detaches
    // the debugger's callbacks.
    Take(&VM_DebugHooks.shouldStop, hooks.shouldStop, kNoDebugger.shouldStop);
    Take(&VM_DebugHooks.breakAt, hooks.breakAt, kNoDebugger.breakAt);
    Take(&VM_DebugHooks.planted, hooks.planted, kNoDebugger.planted);
    Take(&VM_DebugHooks.plant, hooks.plant, kNoDebugger.plant);
    Take(&VM_DebugHooks.restore, hooks.restore, kNoDebugger.restore);
    Take(&VM_DebugHooks.forget, hooks.forget, kNoDebugger.forget);
    Take(&VM_DebugHooks.connected, hooks.connected, kNoDebugger.connected);
    Take(&VM_DebugHooks.stopOnError, hooks.stopOnError, kNoDebugger.stopOnError);
    Take(&VM_DebugHooks.waiting, hooks.waiting, kNoDebugger.waiting);
    Take(&VM_DebugHooks.update, hooks.update, kNoDebugger.update);
}
