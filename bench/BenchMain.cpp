// Runs every benchmark and prints one line per measured pair. A pair is two
// benchmarks registered as "<name>/ours" and "<name>/peer"; the line reads
// "name: ours <x> <unit>, peer <y> <unit>, ratio <ours/peer>".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class CPairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            std::string side = name.substr(slash + 1);
            Result& r = m_pairs[name.substr(0, slash)];
            double t = run.GetAdjustedRealTime();
            if (side == "ours") r.ours = t;
            if (side == "peer") r.peer = t;
            r.unit = benchmark::GetTimeUnitString(run.time_unit);
        }
    }

    void PrintPairs() const
    {
        for (const auto& [name, r] : m_pairs) {
            if (r.ours < 0 || r.peer <= 0) continue;
            printf("%s: ours %.3f %s, peer %.3f %s, ratio %.3f\n", name.c_str(), r.ours, r.unit.c_str(), r.peer,
                   r.unit.c_str(), r.ours / r.peer);
        }
    }

private:
    struct Result {
        double ours = -1;
        double peer = -1;
        std::string unit;
    };
    std::map<std::string, Result> m_pairs;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CPairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs();
    benchmark::Shutdown();
    return 0;
}
