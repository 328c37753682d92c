// Chunk writers for the loader's own chunks: the general chunk "GEN8" in
// every version layout, the options chunk "OPTN" in both layouts, the
// global initialisation chunk "GLOB", the texture chunk "TXTR" in both
// formats and the texture-page chunk "TPAG". Each builds the chunk's body
// for CDataFileWriter::AddChunk; texts become StringRefs, records inside a
// chunk LocalRefs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/DataFileWriter.h"

// The general chunk's fields. Fields a version does not have are not
// written; the defaults describe a plain game.
struct SGeneralChunkFields {
    uint8_t quiet = 0;
    uint8_t version = 14;
    std::string configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 1234;
    std::array<uint8_t, 16> block18 = {};
    std::string projectName = "Project";
    uint32_t majorVersion = 2;
    uint32_t minorVersion = 0;
    uint32_t releaseVersion = 0;
    uint32_t buildVersion = 0;
    uint32_t windowWidth = 1024;
    uint32_t windowHeight = 768;
    uint32_t infoFlags = 0x22;
    uint32_t word48 = 0;
    std::array<uint8_t, 16> reportKey = {};
    std::string displayName = "Display";  // version 10 and up; empty: offset 0
    uint64_t value68 = 0;
    uint64_t functionMask = 0;
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;
    uint32_t reportAllowed = 1;
    std::array<uint8_t, 16> gameIdentifier = {};
};

// The body of the general chunk in the layout of fields.version. Versions 0
// to 7 hold the room order at 0x2C, where the major version stands, so
// there the room count is also the major version (majorVersion is not
// written); the body is padded to the 0x5C bytes every version has.
CChunkBytes GeneralChunk(const SGeneralChunkFields& fields);

// The options chunk. `flags` holds the switches as the flag-word layout
// numbers them (bit 0 full screen ... bit 27 rounded bounding boxes); the
// older layout writes each as a u32 0 or 1 at its own offset.
struct SOptionsChunkFields {
    bool flagLayout = true;
    int32_t layoutMark = 2;      // the flag-word layout's second word
    uint64_t flags = 0;
    uint32_t numberC = 100;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t numberF = 0, numberG = 0, numberH = 0, numberJ = 0, numberL = 0;
    uint32_t dataOffsetP = 0;
    uint32_t optionR = 255;
    std::vector<std::pair<std::string, std::string>> constants;
};

CChunkBytes OptionsChunk(const SOptionsChunkFields& fields);

// "GLOB": the count and the code indexes.
CChunkBytes GlobalInitChunk(const std::vector<int32_t>& codes);

// One texture page: its flags, the newer format's extra value and the
// encoded image's bytes (empty: image offset 0).
struct STexturePageFields {
    uint32_t flags = 0;
    uint32_t extraValue = 0;
    std::vector<uint8_t> image;
};

// "TXTR" with the page records in the newer (12 bytes) or older (8 bytes)
// format; the records and the images follow the offset table inside the
// chunk.
CChunkBytes TextureChunk(const std::vector<STexturePageFields>& pages, bool newFormat);

// "TPAG": the entries, eleven int16 each, after the offset table inside
// the chunk.
CChunkBytes TexturePageChunk(const std::vector<std::array<int16_t, 11>>& entries);

// A u32 that becomes the file offset of entry `index` of a TexturePageChunk
// of `count` entries (after the count and the offset table, 22 bytes
// each); an index of -1 writes offset 0.
void TexturePageEntryRef(CChunkBytes* body, int32_t index, uint32_t count);
