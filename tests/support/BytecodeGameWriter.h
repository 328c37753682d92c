// A game data file around bytecode: the general chunk (new code
// format, the collector switch as asked), a string table whose entry i is
// the i-th given text, the code chunk with one bytecode entry per given
// entry, the variable chunk with the given counts and names, and the
// function chunk with every entry's local names, and any further chunks
// given. For running bytecode entries in tests, benchmarks and fuzz
// targets, with or without a whole game.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/DataFileWriter.h"

struct SBytecodeGameEntry {
    std::string name;
    std::vector<uint32_t> words;
    uint16_t locals = 0;
    uint16_t argumentWord = 0;
};

struct SBytecodeGame {
    std::vector<SBytecodeGameEntry> entries;
    std::vector<std::string> strings;  // string table entries 0, 1, ...
    uint32_t globalCount = 16;
    uint32_t instanceCount = 16;
    uint32_t localCount = 16;
    // Names of the first global, instance and local slots; the rest are
    // named "g<i>", "v<i>" and "l<i>".
    std::vector<std::string> globalNames;
    std::vector<std::string> instanceNames;
    std::vector<std::string> localNames;
    bool gcEnabled = false;  // bit 15 of the general chunk's information flags
    // The general chunk's room order, and further chunks (objects, rooms,
    // options) written after it, for a game that boots.
    std::vector<int32_t> roomOrder;
    std::vector<std::pair<std::string, CChunkBytes>> chunks;
};

std::vector<uint8_t> BytecodeGame_Build(const SBytecodeGame& game);
