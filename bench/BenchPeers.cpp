/*
 * Each benchmark iteration starts a fresh process through a shell pipe and hands the number it
 * prints to the benchmark library as that iteration's time.
 */
#include "BenchPeers.h"

#include <benchmark/benchmark.h>

#include <cstdio>

std::string Bench_SourceFile(const std::string& relative)
{
    return std::string(BENCH_SOURCE_DIR) + "/" + relative;
}

double Bench_ScriptFigure(const std::string& program, const std::string& script, const std::string& arguments)
{
    const std::string command = program + " " + Bench_SourceFile(script) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double figure = -1;
    if (fscanf(pipe, "%lf", &figure) != 1) figure = -1;
    // pclose waits for the script to end; a number printed before a failing exit is dropped here.
    if (pclose(pipe) != 0) figure = -1;
    return figure;
}

void Bench_ScriptPeer(benchmark::State& state, const std::string& program, const std::string& script,
                      double toSeconds, const std::string& arguments)
{
    for (auto _ : state) {
        const double figure = Bench_ScriptFigure(program, script, arguments);
        if (figure <= 0) {
            state.SkipWithError((program + " did not run " + script).c_str());
            return;
        }
        // Google Benchmark uses this time only under UseManualTime; a figure of 250 with toSeconds
        // 0.001 records 0.25 s.
        state.SetIterationTime(figure * toSeconds);
    }
}
