// The usage report sent once per run.
//
// So far only what the frame step calls; the report itself comes with the
// usage report.
#pragma once

#include <cstdint>

// The report block of the loaded general chunk, null when the game has none.
extern const uint8_t* Run_ReportSettings;
// Set by the frame step just before it sends the report, so that the report
// is tried once per run.
extern bool Run_ReportSent;

void Run_SendUsageReport();
