// Writes the shader chunk "SHDR": the slot table of record offsets, then
// each shader record followed by the blobs its extension points at. Source
// texts and attribute names become StringRefs (an empty text is written
// as offset 0); blob offsets become LocalRefs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

// The extension a record carries when bit 31 of its type word is set: the
// version word, and from version 1 four (offset, size) pairs of
// precompiled data, from version 2 two further offsets. An empty blob is
// written as offset 0 (size 0).
struct SWrittenShaderExtension {
    uint32_t version = 2;
    std::array<std::vector<uint8_t>, 4> data;
    std::array<std::vector<uint8_t>, 2> further;
};

// Source pairs (vertex, fragment) in word order; the runner compiles pair 1.
constexpr int32_t kShaderSourcePairs = 4;
constexpr int32_t kShaderGlslPair = 1;

struct SWrittenShader {
    std::string name;
    // Bits 0 to 30; bit 31 is set when `extension` has a value.
    uint32_t type = 0;
    std::array<std::string, 2 * kShaderSourcePairs> sources;
    std::vector<std::string> attributes;
    std::optional<SWrittenShaderExtension> extension;
};

// A slot without a value is written as offset 0.
CChunkBytes ShaderChunk_Write(const std::vector<std::optional<SWrittenShader>>& shaders);
