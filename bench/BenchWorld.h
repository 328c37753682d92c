// The engine state one benchmark runs in. Every benchmark function opens a
// CBenchWorld before it makes anything: the world starts as a runner that
// has loaded no game (pools on as the program has them, no objects, rooms,
// instances, script objects or loaded data, the switches as they were) and
// at its end shuts the runner's modules down the way the program does
// between two games, then puts the switches back and the pools' free cells
// in address order, as a fresh process finds them. So a full run of the
// benchmarks measures each one as it measures alone.
//
// What a benchmark keeps on its own stack (a room, a tree) must be gone
// before the world ends: declare the world first.
#pragma once

#include <cstdint>

#include "Code/Code_Main.h"

class CBenchWorld {
public:
    CBenchWorld();
    ~CBenchWorld();
    CBenchWorld(const CBenchWorld&) = delete;
    CBenchWorld& operator=(const CBenchWorld&) = delete;

private:
    // Frees everything the modules hold; what the world starts and ends with.
    static void Clear();

    bool m_collisionTree;
    bool m_roundBoxes;
    bool m_drawEnabled;
    bool m_newFormat;
    bool m_newCodeFormat;
    bool m_gc;
    int32_t m_instanceVariables;
    int32_t m_globalVariables;
    SCompiledFunctionTable m_compiled;
};
