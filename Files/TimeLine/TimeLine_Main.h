// Timelines: sequences of moments, each running code at a step.
//
// So far only the name look-up of the runtime-error report. No timeline is
// loaded until the timeline module reads the game's TMLN chunk.
#pragma once

#include <cstdint>

// The name of the timeline with that index, "<undefined>" when none.
const char* TimeLine_GetName(int32_t index);
