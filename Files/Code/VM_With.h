// With-environments: a with-statement runs its block once for each
// instance it names, with that instance as self and the block's former self
// as other, and puts self and other back afterwards.
//
// Bytecode brackets the block with two instructions. DoPushEnv saves self
// and other in an environment record on the value stack, works out the
// targets and makes the first one self (or branches past the block when
// there is none); DoPopEnv at the block's end makes the next target self
// and branches back, or restores self and other and drops the record.
// Compiled game code runs the same iteration through VM_WithBegin,
// VM_WithNext and VM_WithEnd on a record of its own.
//
// Targets: -1 self and -6 (the same), -2 other (self and other exchanged),
// -3 every live instance of the running room's active list, -4 noone, an
// object index 0..99999 (its instances and its descendants', then the
// matching instances of the frame step's pending object changes and
// activations), an instance id from 100000. -5 global and -7 local are
// refused. A live instance is neither marked for destruction nor
// deactivated; only live instances are targets.
//
// The targets of every form but self and other are gathered by the
// world, through VM_InstanceTargets (Code/VM_Targets.h). Main thread only:
// the gathering uses one process-wide list.
#pragma once

#include <cstdint>

#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"

class CInstance;

// The instruction word's bit that makes DoPushEnv take its target as an
// object value on the stack top rather than an int32 target.
constexpr uint32_t kWithObjectOperand = 1u << 23;
// DoPopEnv with this in bits 16-23 leaves the block early (break): the
// remaining targets are dropped and self and other restored.
constexpr uint32_t kWithBreakOut = 0xF0;

// DoPushEnv's texts, reported through VM_Error.
constexpr const char* kWithNotObjectText = "FOo";
constexpr const char* kWithGlobalText = "Cannot use global in with statement";
constexpr const char* kWithLocalText = "Cannot use local in with statement";

// Instruction handlers (VM_Exec.h's contract). Both branch by the word's
// signed low 23 bits, counted in words from the instruction itself.
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);

// An environment record on the value stack that a run leaves behind: its
// bytes (its head tells its form), and the release of what it holds (a
// target array). Self and other are not touched.
int32_t VM_WithRecordBytes(const uint8_t* record);
void VM_WithRecordRelease(uint8_t* record);

// The iteration of compiled code. targets, when not null, is a
// memory-manager block: a null entry, then the targets still to visit
// after self; cursor starts past its last entry and moves down one entry
// each step.
struct SWithIterator {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** targets;
    CInstance** cursor;
};

// Saves self and other in the iterator and answers the number of targets:
// when positive, self is the first target and other the old self. 0 when
// there is nothing to visit; -1 for -4, -5 and -7. The targets are visited
// from the last gathered back to the first.
int32_t VM_WithBegin(SWithIterator* iterator, CInstance** self, CInstance** other, int32_t target);
// The next target into self; false at the end.
bool VM_WithNext(SWithIterator* iterator, CInstance** self);
// Frees the targets and restores self and other.
void VM_WithEnd(SWithIterator* iterator, CInstance** self, CInstance** other);
