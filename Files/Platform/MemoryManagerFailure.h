// The memory manager's switch for tests of the callers' out-of-memory
// paths (implemented in MemoryManager.cpp). Kept apart from the manager's
// own header, which most of the engine includes: nothing but tests and the
// test reset needs it.
#pragma once

#include <cstdint>

// Plans a failure: the n-th next request that needs a new block (an
// allocation, or a reallocation past the block's capacity) answers null,
// as if the system had none, and the ones after it are served again; n of
// 0 or less plans nothing. The countdown is shared by every thread. It
// costs the serving path one relaxed load of a word and one branch, never
// taken while nothing is planned.
void MemoryManager_FailAfter(int32_t n);

// Cancels a planned failure: what tests may change in the manager goes
// back to how start-up leaves it. Blocks and pools are kept.
void MemoryManager_Reset();
