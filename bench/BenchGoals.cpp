/*
 * Stores benchmark goals by row name for later lookup.
 */
#include "BenchGoals.h"

#include <map>

namespace {

std::map<std::string, SBenchGoal>& Goals()
{
    // Being local to the function, the map is built on first use, even by another file's static
    // initialiser.
    static std::map<std::string, SBenchGoal> goals;
    return goals;
}

}  // namespace

bool Bench_DeclareGoal(const char* name, EBenchGoal kind, double value, const char* unit)
{
    Goals()[name] = SBenchGoal{name, kind, value, unit};
    return true;
}

const SBenchGoal* Bench_FindGoal(const std::string& name)
{
    const auto found = Goals().find(name);
    return found == Goals().end() ? nullptr : &found->second;
}
