// Programs of vm_lua_suite that other benchmarks run too.
#pragma once

#include <vector>

#include "support/VMAssembler.h"

// a += b; c *= 0.999999; d -= c; b /= 1.0000001 over locals a-d, 2 x 10^7
// times; leaves a + b + c + d.
std::vector<VMAssembler> VMLua_FloatLoop();
// The same loop in C++, which the bytecode's doubles match bit for bit.
double VMLua_FloatLoopResult();
