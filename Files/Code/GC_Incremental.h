// The collector's incremental mode: one collection spread over
// kGCIncrementalRounds calls of GC_IncrementalStep, one a frame, each
// call's share of the work an even part of what the last cycle did. A
// call also stops on time: once a cycle has ended, each call is given
// 5/4 of an even part of that cycle's time (Timing_Time), and a call that
// runs out of it (a frame slowed by whatever else ran) leaves the rest of
// its share to the calls after it; the marking then takes up to twice its
// planned calls, and the sweep likewise, the last of them finishing
// whatever the clock says. The first cycle has no time to go by and keeps
// to its planned calls.
//
// A cycle marks with a grey list of table indices: the first call marks
// the roots and queues them; each marking call scans a budget of queued
// objects, marking and queuing the children not yet marked. Between calls
// the game runs, so:
//   - an object stored into after it was marked is queued again (the
//     write barrier), and every object registered while the cycle marks is
//     queued, so what it comes to hold is scanned;
//   - the last marking call marks the roots again and empties the list in
//     one go, so marking is complete before anything is swept (a call that
//     stopped on time is not the last);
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
