// Runs every benchmark, then prints the summary block: one line per
// measured pair, in name order. A pair is two benchmarks registered as
// "<name>/ours" and "<name>/peer"; its line reads
//   name: ours <x> <unit>, peer <y> <unit>, ratio <ours/peer>
// with the mean real time per iteration. A user counter named
// "<figure>[<unit>]" that both sides set adds the pair "<name>_<figure>"
// with the counters' values in that unit (a figure other than time, such
// as a lateness percentile). A pair one of whose sides failed, or did not
// run, prints "name: FAILED <reason>" instead, and the program then exits
// with status 1.
//
// "--csv FILE" (or "--csv=FILE") also writes the summary to FILE as CSV:
// name, ours, peer, unit, ratio; a failed pair has empty values and the
// ratio FAILED. The other arguments are Google Benchmark's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct SSide {
    bool ran = false;
    double value = 0.0;
    std::string unit;
    std::string error;
};

struct SPair {
    SSide ours;
    SSide peer;
};

struct SLine {
    std::string name;
    const SPair* pair;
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

class CPairReporter : public benchmark::ConsoleReporter {
public:
    explicit CPairReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // The name as registered, without the iteration and timing
            // suffixes the library appends.
            const std::string& name = run.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string side = name.substr(slash + 1);
            if (side != "ours" && side != "peer") continue;
            const std::string pair = name.substr(0, slash);
            const double time = run.GetAdjustedRealTime();
            Record(pair, side, time, benchmark::GetTimeUnitString(run.time_unit), run);
            for (const auto& [counter, value] : run.counters) {
                std::string figure, unit;
                if (SplitFigure(counter, &figure, &unit)) Record(pair + "_" + figure, side, value.value, unit, run);
            }
        }
    }

    // Prints the summary and writes it to the CSV file when one is named;
    // answers whether every pair was measured.
    bool PrintPairs(const char* csvPath) const
    {
        FILE* csv = nullptr;
        if (csvPath != nullptr) {
            csv = fopen(csvPath, "w");
            if (csv == nullptr) fprintf(stderr, "cannot write the summary to %s\n", csvPath);
            else fprintf(csv, "name,ours,peer,unit,ratio\n");
        }
        bool complete = true;
        for (const auto& [name, pair] : m_pairs) {
            const std::string failure = Failure(pair);
            if (!failure.empty()) {
                complete = false;
                printf("%s: FAILED %s\n", name.c_str(), failure.c_str());
                if (csv != nullptr) fprintf(csv, "%s,,,,FAILED\n", name.c_str());
                continue;
            }
            const char* unit = pair.ours.unit.c_str();
            const double ratio = pair.ours.value / pair.peer.value;
            printf("%s: ours %.3f %s, peer %.3f %s, ratio %.3f\n", name.c_str(), pair.ours.value, unit,
                   pair.peer.value, unit, ratio);
            if (csv != nullptr)
                fprintf(csv, "%s,%.6g,%.6g,%s,%.6g\n", name.c_str(), pair.ours.value, pair.peer.value, unit, ratio);
        }
        if (csv != nullptr) fclose(csv);
        return complete;
    }

private:
    void Record(const std::string& pair, const std::string& side, double value, const std::string& unit,
                const Run& run)
    {
        SPair& entry = m_pairs[pair];
        SSide& s = side == "ours" ? entry.ours : entry.peer;
        s.ran = true;
        s.value = value;
        s.unit = unit;
        if (run.error_occurred) s.error = run.error_message.empty() ? "an error" : run.error_message;
    }

    static std::string Failure(const SPair& pair)
    {
        if (!pair.ours.ran) return "ours did not run";
        if (!pair.peer.ran) return "the peer did not run";
        if (!pair.ours.error.empty()) return "ours: " + pair.ours.error;
        if (!pair.peer.error.empty()) return "peer: " + pair.peer.error;
        if (pair.ours.unit != pair.peer.unit) return "ours in " + pair.ours.unit + ", the peer in " + pair.peer.unit;
        if (!(pair.peer.value > 0.0)) return "the peer measured no time";
        return std::string();
    }

    std::map<std::string, SPair> m_pairs;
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

}  // namespace

int main(int argc, char** argv)
{
    const char* csvPath = TakeCsvArgument(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal, so that a saved run reads as plain text.
    CPairReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool complete = reporter.PrintPairs(csvPath);
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
