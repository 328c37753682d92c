// The collector's incremental mode: one collection spread over
// kGCIncrementalRounds calls of GC_IncrementalStep, one a frame, each
// call's share of the work an even part of what the last cycle did. A
// call also stops on time: each is given a fixed share of what a full
// collection of the heap would take (Timing_Time; from the last full
// collection's time per object and the objects the last cycle marked, or
// guesses before either is known), and a call that runs out of it (a
// frame slowed by whatever else ran, a heap that grew) leaves the rest of
// its share to the calls after it. Not before it has done a part of its
// share, though (half of it in the marking, a kGCIncrementalRoundsAtMost-
// th in the sweep), so that a slowed game still has its cycles end: the
// marking and the sweep take at most kGCIncrementalRoundsAtMost times
// their planned calls, the last of which finishes whatever the clock says
// (a game that makes objects faster than the marking's least share keeps
// it going until then).
//
// A cycle marks with a grey list of table indices: the first call marks
// the roots and queues them; each marking call scans a budget of queued
// objects, marking and queuing the children not yet marked. Between calls
// the game runs, so:
//   - an object stored into after it was marked is queued again (the
//     write barrier), and every object registered while the cycle marks is
//     queued, so what it comes to hold is scanned;
//   - the call that finds the list empty marks the roots again and empties
//     the list once more; marking is complete only when both are done in
//     one call, so a call that runs out of time on them leaves the rest to
//     the next, which marks the roots again (nothing is swept before);
//   - objects registered during the cycle are never swept by it.
// Then the sweep frees the unmarked objects range by range, one range a
// call, and the dead script functions last of all, so that no "dispose"
// method of the cycle meets a deleted function. The sweep frees on the main
// thread: its calls follow one another a frame apart, sooner than the
// paced disposer takes a request, and handing a second one to it while the
// first waits cost more than the freeing.
#pragma once

#include <cstdint>

constexpr int32_t kGCIncrementalMarkRounds = 16;
constexpr int32_t kGCIncrementalSweepRounds = 6;
constexpr int32_t kGCIncrementalRounds = kGCIncrementalMarkRounds + kGCIncrementalSweepRounds;
// The marking and the sweep take at most this many times their planned
// calls: the last of them finishes whatever the clock says.
constexpr int32_t kGCIncrementalRoundsAtMost = 4;
// A call reads the clock once every this many objects scanned or freed.
constexpr int32_t kGCDeadlineStride = 256;
// Objects a marking call scans at least.
constexpr int32_t kGCIncrementalMinimumBudget = 1024;

enum class EGCIncrementalPhase : int32_t { kIdle, kMarking, kSweeping };

// One call of the cycle; starts a new cycle when none runs.
void GC_IncrementalStep();
EGCIncrementalPhase GC_IncrementalPhase();
// Calls made in the running cycle (0 when none runs).
int32_t GC_IncrementalRound();
// Objects the cycle running, or the last one, has scanned so far.
int32_t GC_IncrementalScanned();
