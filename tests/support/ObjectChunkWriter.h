// Writes the object chunk "OBJT" for test data files (layout in
// Files/Object/Object_Class.cpp): the slot table, then each object record
// with its shape points and event table, each event list followed by its
// event records and their action records. The physics fields are written
// as the record of the given format version has them. References are
// file offsets filled in when the data file is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/DataFileWriter.h"

// One event record: its subtype and the code index of its single action
// record (none: an empty action list, a handler without code).
struct SWrittenObjectEvent {
    int32_t type = 0;
    int32_t subtype = 0;
    std::optional<int32_t> codeIndex = 0;
};

struct SWrittenObject {
    std::string name;  // empty: offset 0
    uint32_t spriteWord = 0xFFFFFFFFu;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<std::pair<float, float>> points;
    // The point count written; the number of points when not given.
    std::optional<int32_t> pointCount;
    // Written grouped by type, in the order given within a type; the type
    // count is one more than the largest type used (at least typeCount).
    std::vector<SWrittenObjectEvent> events;
    uint32_t typeCount = 15;
};

// An object slot without a value is written as offset 0. formatVersion is
// the general chunk's version the file will carry.
CChunkBytes ObjectChunk_Write(const std::vector<std::optional<SWrittenObject>>& objects, int32_t formatVersion);
