// The instances a target names, for the interpreter: a with-statement's
// targets and the reads and writes of another instance's variables
// (Code/VM_Targets.h). Room_InstallInstanceTargets hands the interpreter
// the table at start-up.
//
// Targets: -3 every live instance of the running room's active list, an
// object index 0..99999 (its instances and its descendants', then the
// matching instances of the frame step's pending object changes and
// activations), an instance id from 100000; any other target names
// nothing. A live instance is neither marked for destruction nor
// deactivated; only live instances are targets.
//
// Main thread only: the gathering uses one process-wide list.
#pragma once

#include <cstdint>

class CInstance;

// The target's live instances into the gathering list, in gathering order:
// an instance gathered twice counts once, at its later place. *queue
// receives the list, good until the next call; the answer is its length
// (0, *queue untouched, for none or when no memory is left).
int32_t Room_CollectTargets(int32_t target, CInstance* const** queue);

// Installs Room_CollectTargets and Room/Variable_Access.h's target reads
// and writes as the interpreter's instance targets.
void Room_InstallInstanceTargets();
