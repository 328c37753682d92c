// The usage report: once per run, in the first frame step, a short JSON
// text of facts about the machine and the game goes as the query of one
// HTTP GET to the report endpoint: deflated, Base64-encoded and escaped as
// "data", with a four-digit "validate" check taken from the salted MD5 of
// the Base64 text. Nothing waits for the answer.
//
// The endpoint is a setting of this runner: the key "UsageReportEndpoint"
// of the options file's runner section ("Mac") names its address (scheme,
// host, optional port, no path), empty by default, so nothing is sent
// unless a game names one and its data file allows the report. The two
// salts of the check are the keys "UsageReportSaltHead" and
// "UsageReportSaltTail", "TORVK" and "PUDNO" by default.
//
// Every text of the report is written as an escaped JSON string.
//
// Main thread only.
#pragma once

#include <cstdint>

// The report block of the loaded general chunk (f32 game speed, u32 report
// allowed, 16 identifier bytes), null when the game has none (a general
// chunk before version 14, or read without the newer format).
extern const uint8_t* Run_ReportSettings;
// Set by the frame step just before it sends the report, so that the report
// is tried once per run.
extern bool Run_ReportSent;

constexpr const char* kReportEndpointKey = "UsageReportEndpoint";
constexpr const char* kReportSaltHeadKey = "UsageReportSaltHead";
constexpr const char* kReportSaltTailKey = "UsageReportSaltTail";
constexpr const char* kReportSaltHeadDefault = "TORVK";
constexpr const char* kReportSaltTailDefault = "PUDNO";

// The chunk walk's general chunk read: the chunk's data and its report
// block, both inside the loaded data image (the block null when the chunk
// has none). A new game has not sent its report yet.
void Run_SetReportSource(const uint8_t* chunk, const uint8_t* block);

// Builds and sends the report when the block allows it and an endpoint is
// named; otherwise does nothing.
void Run_SendUsageReport();

// No report source, not sent (module reset).
void Run_ResetReport();
