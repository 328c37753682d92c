// Writes the timeline chunk "TMLN" and the path chunk "PATH" for test data
// files (layouts in Files/TimeLine/TimeLine_Main.h and
// Files/Path/Path_Class.h): the slot table of record offsets, then each
// record, all inside the chunk. Names become StringRefs (an empty name is
// written as offset 0); record and action-list offsets become LocalRefs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

struct SWrittenMoment {
    int32_t step = 0;
    // The code index of the moment's single action; without a value the
    // moment's action-list offset is 0.
    std::optional<int32_t> codeIndex;
};

struct SWrittenTimeLine {
    std::string name;
    std::vector<SWrittenMoment> moments;
};

// A slot without a value is written as offset 0.
CChunkBytes TimeLineChunk_Write(const std::vector<std::optional<SWrittenTimeLine>>& timelines);

struct SWrittenPathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};

struct SWrittenPath {
    std::string name;
    int32_t kind = 0;
    int32_t closed = 1;
    int32_t precision = 4;
    std::vector<SWrittenPathPoint> points;
    // The point count written; the number of points when not given.
    std::optional<int32_t> pointCount;
};

// A slot without a value is written as offset 0.
CChunkBytes PathChunk_Write(const std::vector<std::optional<SWrittenPath>>& paths);
