// Runs the Python models of this folder over a list of byte records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Oracle.h"

// Each record as a 32-bit little-endian length and its bytes (records.py
// reads them back).
inline std::string OracleRecords_Pack(const std::vector<std::string>& records)
{
    std::string packed;
    for (const std::string& record : records) {
        const uint32_t length = uint32_t(record.size());
        for (int i = 0; i < 4; ++i) packed.push_back(char(length >> (8 * i)));
        packed += record;
    }
    return packed;
}

// Runs the model file `model` of this folder, able to import its sibling
// modules, over the records. Answers the printed lines, empty ones kept, or
// false with Python's complaint as the only line.
inline bool OracleRecords_Run(const char* model, const std::vector<std::string>& records,
                              std::vector<std::string>* lines)
{
    const std::string folder = TEST_SOURCE_DIR "/Support/oracles";
    const std::string script =
        "import sys\nsys.path.insert(0, r'" + folder + "')\n" + ReadWholeFile(folder + "/" + model);
    std::string out;
    const bool ran = Oracle_RunPython(script, OracleRecords_Pack(records), &out);
    lines->clear();
    if (!ran) {
        lines->push_back(out);
        return false;
    }
    size_t start = 0;
    for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
        lines->push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return true;
}
