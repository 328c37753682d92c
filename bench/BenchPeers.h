// Peers that are other programs: a script under bench/ run by node,
// lua5.4, LuaJIT or LÖVE, whose first printed number is its figure.
#pragma once

#include <string>

namespace benchmark {
class State;
}

// The path of a file under bench/ in the source tree, wherever the
// benchmarks were built and started.
std::string Bench_SourceFile(const std::string& relative);

// Runs "<program> <bench/script> <arguments>" and answers the first number
// it prints; -1 when it could not start, printed no number or ended with a
// failure.
double Bench_ScriptFigure(const std::string& program, const std::string& script, const std::string& arguments = "");

// A peer's iterations: each one's time is the script's figure times
// toSeconds. The benchmark fails naming the program and script when one
// does not give a figure.
void Bench_ScriptPeer(benchmark::State& state, const std::string& program, const std::string& script,
                      double toSeconds, const std::string& arguments = "");
