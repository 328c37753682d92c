// Runs every benchmark row several times, the two sides of a row taking
// turns, then prints the summary block: one line per row, in name order.
//
// A row is a benchmark registered as "<name>/ours", with "<name>/peer" when
// it has a peer. Each row runs kAlternations times: ours then the peer,
// then the peer then ours, and so on, so drift in the machine's speed
// falls on both sides alike. Each turn's ratio is ours / peer of that
// turn's mean real times per iteration; the line gives the medians of
// both sides and the median ratio with its range over the turns:
//   name: ours <x> <unit>, peer <y> <unit>, ratio <r> (<lo>-<hi> over 5), goal ≤ <g>: met
// A row judged against a bound or by a count (bench/BenchGoals.h) gives
// the median and range of ours, and the peer's figure beside it only when
// the row has one:
//   name: ours <x> <unit> (<lo>-<hi> over 5), bound ≤ <b> <unit>: met
//   name: ours <n> <unit>, goal ≤ <c>: MISSED
// A user counter named "<figure>[<unit>]" that both sides set adds the
// row "<name>_<figure>" with the counters' values in that unit (a figure
// other than time, such as a lateness percentile). A row one of whose
// sides failed, or did not run, prints "name: FAILED <reason>"; a row
// without a declared goal prints "goal not declared: MISSED". The last line
// is "goals: M met, K missed of N"; the exit status is 1 when a row failed.
//
// "--csv FILE" (or "--csv=FILE") also writes the summary to FILE as CSV:
// name, ours, peer, unit, ratio, low, high, goal, verdict; a failed row has
// empty values and the verdict FAILED. The other arguments are Google
// Benchmark's; each turn runs for a fifth of the library's usual minimum
// time unless --benchmark_min_time is given.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "Function/Services.h"
#include "Runner/Runner_Startup.h"

namespace {

constexpr int kAlternations = 5;

struct SSide {
    std::vector<double> values;  // one per turn
    std::string unit;
    std::string error;
};

struct SRow {
    SSide ours;
    SSide peer;
    bool hasPeer = false;
};

// A counter name "figure[unit]" split in two; false for any other name.
bool SplitFigure(const std::string& counter, std::string* figure, std::string* unit)
{
    const size_t open = counter.rfind('[');
    if (open == std::string::npos || open == 0 || counter.back() != ']') return false;
    *figure = counter.substr(0, open);
    *unit = counter.substr(open + 1, counter.size() - open - 2);
    return !unit->empty();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

class CRowReporter : public benchmark::ConsoleReporter {
public:
    explicit CRowReporter(OutputOptions options) : ConsoleReporter(options) {}

    // The machine's description once, not once a turn.
    bool ReportContext(const Context& context) override
    {
        if (m_contextShown) return true;
        m_contextShown = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // The name as registered, without the argument and timing
            // suffixes the library appends.
            const std::string& name = run.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string side = name.substr(slash + 1);
            if (side != "ours" && side != "peer") continue;
            const std::string row = name.substr(0, slash);
            bool counted = false;
            for (const auto& [counter, value] : run.counters) {
                std::string figure, unit;
                if (!SplitFigure(counter, &figure, &unit)) continue;
                if (figure == "count") {
                    Record(row, side, value.value, unit, run);
                    counted = true;
                } else {
                    Record(row + "_" + figure, side, value.value, unit, run);
                }
            }
            if (!counted)
                Record(row, side, run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit), run);
        }
    }

    // Prints the summary and writes it to the CSV file when one is named;
    // answers whether every row was measured.
    bool PrintRows(const char* csvPath) const
    {
        FILE* csv = nullptr;
        if (csvPath != nullptr) {
            csv = fopen(csvPath, "w");
            if (csv == nullptr) fprintf(stderr, "cannot write the summary to %s\n", csvPath);
            else fprintf(csv, "name,ours,peer,unit,ratio,low,high,goal,verdict\n");
        }
        bool complete = true;
        int met = 0, missed = 0;
        for (const auto& [name, row] : m_rows) {
            const SBenchGoal* goal = Bench_FindGoal(name);
            const std::string failure = Failure(row, goal);
            if (!failure.empty()) {
                complete = false;
                ++missed;
                printf("%s: FAILED %s\n", name.c_str(), failure.c_str());
                if (csv != nullptr) fprintf(csv, "%s,,,,,,,,FAILED\n", name.c_str());
                continue;
            }
            const char* unit = row.ours.unit.c_str();
            const double ours = Median(row.ours.values);
            double peer = 0, ratio = 0, low = 0, high = 0;
            if (row.hasPeer) {
                peer = Median(row.peer.values);
                std::vector<double> ratios;
                for (size_t i = 0; i < row.ours.values.size() && i < row.peer.values.size(); ++i)
                    ratios.push_back(row.ours.values[i] / row.peer.values[i]);
                ratio = Median(ratios);
                low = *std::min_element(ratios.begin(), ratios.end());
                high = *std::max_element(ratios.begin(), ratios.end());
            }
            if (goal != nullptr && goal->kind != EBenchGoal::RatioAtMost && goal->kind != EBenchGoal::RatioAtLeast) {
                low = *std::min_element(row.ours.values.begin(), row.ours.values.end());
                high = *std::max_element(row.ours.values.begin(), row.ours.values.end());
            }
            bool ok = false;
            char goalText[96];
            if (goal == nullptr) {
                snprintf(goalText, sizeof goalText, "goal not declared");
            } else if (goal->kind == EBenchGoal::RatioAtMost) {
                ok = ratio <= goal->value;
                snprintf(goalText, sizeof goalText, "goal ≤ %g", goal->value);
            } else if (goal->kind == EBenchGoal::RatioAtLeast) {
                ok = ratio >= goal->value;
                snprintf(goalText, sizeof goalText, "goal ≥ %g", goal->value);
            } else if (goal->kind == EBenchGoal::BoundAtLeast) {
                ok = ours >= goal->value;
                snprintf(goalText, sizeof goalText, "goal ≥ %g", goal->value);
            } else {
                ok = ours <= goal->value;
                snprintf(goalText, sizeof goalText, "goal ≤ %g", goal->value);
            }
            const char* verdict = ok ? "met" : "MISSED";
            ok ? ++met : ++missed;
            const size_t turns = row.ours.values.size();
            const bool judgedByPeer = goal == nullptr || goal->kind == EBenchGoal::RatioAtMost ||
                                      goal->kind == EBenchGoal::RatioAtLeast;
            const bool bound = goal != nullptr &&
                               (goal->kind == EBenchGoal::BoundAtMost || goal->kind == EBenchGoal::BoundAtLeast);
            if (judgedByPeer) {
                printf("%s: ours %.3f %s, peer %.3f %s, ratio %.3f (%.3f-%.3f over %zu), %s: %s\n", name.c_str(),
                       ours, unit, peer, unit, ratio, low, high, turns, goalText, verdict);
            } else {
                // A bound or a count: the peer, when there is one, is shown
                // beside it but does not judge it.
                std::string line = name + ": ours ";
                char figure[160];
                if (bound) snprintf(figure, sizeof figure, "%.3f %s (%.3f-%.3f over %zu)", ours, unit, low, high, turns);
                else snprintf(figure, sizeof figure, "%g %s", ours, unit);
                line += figure;
                if (row.hasPeer) {
                    snprintf(figure, sizeof figure, ", peer %g %s", peer, unit);
                    line += figure;
                }
                if (bound) snprintf(figure, sizeof figure, ", bound %s %g %s: %s", goal->kind == EBenchGoal::BoundAtMost ? "≤" : "≥",
                                    goal->value, unit, verdict);
                else snprintf(figure, sizeof figure, ", %s: %s", goalText, verdict);
                line += figure;
                printf("%s\n", line.c_str());
            }
            if (csv != nullptr) {
                fprintf(csv, "%s,%.6g,", name.c_str(), ours);
                if (row.hasPeer) fprintf(csv, "%.6g,%s,%.6g,", peer, unit, ratio);
                else fprintf(csv, ",%s,,", unit);
                fprintf(csv, "%.6g,%.6g,\"%s\",%s\n", low, high, goalText, verdict);
            }
        }
        printf("goals: %d met, %d missed of %d\n", met, missed, met + missed);
        if (csv != nullptr) fclose(csv);
        return complete;
    }

private:
    void Record(const std::string& row, const std::string& side, double value, const std::string& unit,
                const Run& run)
    {
        SRow& entry = m_rows[row];
        SSide& s = side == "ours" ? entry.ours : entry.peer;
        if (side == "peer") entry.hasPeer = true;
        s.values.push_back(value);
        s.unit = unit;
        if (run.error_occurred && s.error.empty())
            s.error = run.error_message.empty() ? "an error" : run.error_message;
    }

    static std::string Failure(const SRow& row, const SBenchGoal* goal)
    {
        const bool needsPeer = goal == nullptr || goal->kind == EBenchGoal::RatioAtMost ||
                               goal->kind == EBenchGoal::RatioAtLeast;
        if (row.ours.values.empty()) return "ours did not run";
        if (!row.ours.error.empty()) return "ours: " + row.ours.error;
        if (needsPeer) {
            if (!row.hasPeer) return "the peer did not run";
            if (!row.peer.error.empty()) return "peer: " + row.peer.error;
            if (row.ours.unit != row.peer.unit) return "ours in " + row.ours.unit + ", the peer in " + row.peer.unit;
            for (double v : row.peer.values)
                if (!(v > 0.0)) return "the peer measured nothing";
        } else {
            if (row.ours.unit != goal->unit) return "ours in " + row.ours.unit + ", the goal in " + goal->unit;
        }
        return std::string();
    }

    bool m_contextShown = false;
    std::map<std::string, SRow> m_rows;
};

// Takes "--csv FILE" or "--csv=FILE" out of the arguments; answers the file
// name, null when none is given.
const char* TakeCsvArgument(int* argc, char** argv)
{
    const char* path = nullptr;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (strcmp(argv[i], "--csv") == 0 && i + 1 < *argc) {
            path = argv[++i];
        } else if (strncmp(argv[i], "--csv=", 6) == 0) {
            path = argv[i] + 6;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return path;
}

bool HasArgument(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], prefix, strlen(prefix)) == 0) return true;
    return false;
}

// `text` as a regular expression that matches only itself.
std::string Literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (strchr(".[]{}()*+?^$|\\", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// The full names of the benchmarks the filter selects, in registration
// order, as this program lists them.
std::vector<std::string> ListBenchmarks(const std::string& filter)
{
    std::vector<std::string> names;
    // The shell's own /proc/self/exe would be the shell: the path first.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return names;
    self[length] = '\0';
    std::string command = "'";
    for (const char* c = self; *c != '\0'; ++c) command += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    command += "' --benchmark_list_tests=true '--benchmark_filter=";
    for (char c : filter) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty()) names.push_back(name);
    }
    pclose(pipe);
    return names;
}

// The row a full benchmark name belongs to and its side ("ours", "peer"),
// false when the name has neither.
bool SplitName(const std::string& full, std::string* row, std::string* side)
{
    size_t start = 0;
    while (start <= full.size()) {
        const size_t end = std::min(full.find('/', start), full.size());
        const std::string part = full.substr(start, end - start);
        if ((part == "ours" || part == "peer") && start > 0) {
            *row = full.substr(0, start - 1);
            *side = part;
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* csvPath = TakeCsvArgument(&argc, argv);
    // Listing is the library's own: this program lists itself that way.
    if (HasArgument(argc, argv, "--benchmark_list_tests")) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    std::vector<char*> args(argv, argv + argc);
    char shortTurns[] = "--benchmark_min_time=0.1";
    if (!HasArgument(argc, argv, "--benchmark_min_time")) args.push_back(shortTurns);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    // The script runtime's lookups of asset names, extension functions and
    // the services' constants, as the runner's start-up registers them.
    Runner_RegisterAssetKinds();
    Services_AddConstantProvider();

    // Rows in registration order, each with its sides' full names.
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> sides;
    std::vector<std::string> others;
    for (const std::string& full : ListBenchmarks(benchmark::GetBenchmarkFilter())) {
        std::string row, side;
        if (!SplitName(full, &row, &side)) {
            others.push_back(full);
            continue;
        }
        if (sides.find(row) == sides.end()) order.push_back(row);
        (side == "ours" ? sides[row].first : sides[row].second).push_back(full);
    }

    // Colours only on a terminal, so that a saved run reads as plain text.
    CRowReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                : benchmark::ConsoleReporter::OO_Tabular);
    const auto run = [&reporter](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            std::string spec(1, '^');
            spec += Literal(name);
            spec += '$';
            benchmark::RunSpecifiedBenchmarks(&reporter, spec);
        }
    };
    for (const std::string& row : order) {
        const auto& [ours, peer] = sides[row];
        for (int turn = 0; turn < kAlternations; ++turn) {
            run(turn % 2 == 0 ? ours : peer);
            run(turn % 2 == 0 ? peer : ours);
        }
    }
    // Benchmarks outside any row run once, for their own output.
    run(others);
    const bool complete = reporter.PrintRows(csvPath);
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
