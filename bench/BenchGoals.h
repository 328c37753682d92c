// The goal each benchmark row is judged by, declared next to the row's
// registration:
//   BENCH_GOAL_RATIO(name, g)           ours / peer at most g
//   BENCH_GOAL_RATIO_AT_LEAST(name, g)  ours / peer at least g (a rate)
//   BENCH_GOAL_BOUND(name, b, unit)     ours at most b in unit
//   BENCH_GOAL_BOUND_AT_LEAST(name, b, unit)  ours at least b in unit
//   BENCH_GOAL_COUNT(name, c, unit)     ours' count at most c
// A row is "<name>/ours" with "<name>/peer" (a ratio goal) or alone (a
// bound or a count, which may also show a peer's figure beside its own
// without being judged by it). A count row's figure is its counter
// "count[<unit>]", not its time. The summary (bench/BenchMain.cpp) prints each row with its
// goal and whether it was met.
#pragma once

#include <string>
#include <vector>

enum class EBenchGoal { RatioAtMost, RatioAtLeast, BoundAtMost, BoundAtLeast, CountAtMost };

struct SBenchGoal {
    std::string name;
    EBenchGoal kind;
    double value;
    std::string unit;  // of a bound or a count
};

// Declares the goal of the row `name`; answers true so that it can
// initialise a static. A second goal for the same row replaces the first.
bool Bench_DeclareGoal(const char* name, EBenchGoal kind, double value, const char* unit = "");

// The goal declared for `name`, null when none is.
const SBenchGoal* Bench_FindGoal(const std::string& name);

#define BENCH_GOAL_JOIN2(a, b) a##b
#define BENCH_GOAL_JOIN(a, b) BENCH_GOAL_JOIN2(a, b)
#define BENCH_GOAL_DECLARE(...) \
    [[maybe_unused]] static const bool BENCH_GOAL_JOIN(benchGoal_, __COUNTER__) = Bench_DeclareGoal(__VA_ARGS__)
#define BENCH_GOAL_RATIO(name, most) BENCH_GOAL_DECLARE(name, EBenchGoal::RatioAtMost, most)
#define BENCH_GOAL_RATIO_AT_LEAST(name, least) BENCH_GOAL_DECLARE(name, EBenchGoal::RatioAtLeast, least)
#define BENCH_GOAL_BOUND(name, most, unit) BENCH_GOAL_DECLARE(name, EBenchGoal::BoundAtMost, most, unit)
#define BENCH_GOAL_BOUND_AT_LEAST(name, least, unit) \
    BENCH_GOAL_DECLARE(name, EBenchGoal::BoundAtLeast, least, unit)
#define BENCH_GOAL_COUNT(name, most, unit) BENCH_GOAL_DECLARE(name, EBenchGoal::CountAtMost, most, unit)
