// The debug file beside a game's data file (its name with the extension
// ".zqdebug"), in the data file's container format:
//   "DBGI"  u32 count, count u32 offsets to line tables {u32 word count,
//           the words: pairs {bytecode offset, source position}};
//   "SCPT"  u32 count, count u32 offsets to a u32 holding the offset of
//           the entry's source text (zero-terminated);
//   "INST"  u32 count of instance names (written empty).
// Entry i of both tables belongs to code entry i. Offsets are from the
// start of the file; an absent table or text is written as offset 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/DataFileWriter.h"

struct SWrittenDebugEntry {
    // {bytecode offset, source position} in ascending order of offset;
    // none: no line table.
    std::vector<std::pair<int32_t, int32_t>> lines = {};
    std::optional<std::string> source = std::nullopt;
    // Written instead of the line table's word count, and instead of the
    // holder's text offset, to damage an entry.
    std::optional<uint32_t> wordCountWritten = std::nullopt;
    std::optional<uint32_t> textOffsetWritten = std::nullopt;
};

CChunkBytes DebugLineChunk(const std::vector<SWrittenDebugEntry>& entries);
CChunkBytes DebugSourceChunk(const std::vector<SWrittenDebugEntry>& entries);

// The whole debug file: "DBGI", "SCPT" and an empty "INST".
std::vector<uint8_t> DebugFile_Build(const std::vector<SWrittenDebugEntry>& entries);
