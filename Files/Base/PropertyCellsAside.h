// Property cells in use that no registered object's map holds: the maps
// destroyed instances leave, kept cells and all for the instances of the
// next saved game loaded (Room/Instance.cpp). The object heap's check
// counts them among the cells in use. Main thread only.
#pragma once

#include <cstdint>

extern int32_t ObjectHeap_CellsHeldAside;

// The instance module's reset: the records and property maps kept from
// destroyed instances (and the kept maps' cells) go back to the memory
// manager, so that nothing one run of instances let go serves the next.
// Instances that still exist keep theirs.
void Instance_Reset();
