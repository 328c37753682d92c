/*
 * Turns plain field structs into chunk bodies by appending values in file order. Where a chunk has
 * an offset table, its words are reserved first and set once the target's position is known. The
 * general and options chunks choose their layout from the version or a flag in the fields.
 * TexturePageEntryRef points into a different chunk, so it computes its offset from the sizes
 * TexturePageChunk writes; the two must change together.
 */
#include "support/GeneralChunkWriter.h"

namespace {

void Bytes16(CChunkBytes* body, const std::array<uint8_t, 16>& bytes) { body->Bytes(bytes.data(), bytes.size()); }

void RoomOrder(CChunkBytes* body, const std::vector<int32_t>& rooms)
{
    body->U32(uint32_t(rooms.size()));
    for (int32_t room : rooms) body->I32(room);
}

// 0x00 to 0x28: the part every version shares.
void CommonHead(CChunkBytes* body, const SGeneralChunkFields& fields)
{
    body->U8(fields.quiet);
    body->U8(fields.version);
    // These six zero bytes bring the config name to 0x08, which puts block18 at 0x18 and the
    // project name at 0x28.
    body->U16(0);
    body->U32(0);
    body->StringRef(fields.configName);
    body->U32(fields.lastInstanceId);
    body->U32(fields.lastTileId);
    body->U32(fields.gameId);
    Bytes16(body, fields.block18);
    body->StringRef(fields.projectName);
}

void DisplayName(CChunkBytes* body, const std::string& name)
{
    if (name.empty()) body->U32(0);
    else body->StringRef(name);
}

} // namespace

CChunkBytes GeneralChunk(const SGeneralChunkFields& fields)
{
    CChunkBytes body;
    CommonHead(&body, fields);
    if (fields.version < 8) {
        // The count stands at 0x2C and the rooms start at 0x30, so up to eleven rooms fit before
        // 0x5C and the rest is filled with zeros. Twelve or more run past 0x5C and get no padding.
        RoomOrder(&body, fields.roomOrder);
        while (body.Size() < 0x5C) body.U8(0);
        return body;
    }
    body.U32(fields.majorVersion);
    body.U32(fields.minorVersion);
    body.U32(fields.releaseVersion);
    body.U32(fields.buildVersion);
    body.U32(fields.windowWidth);
    body.U32(fields.windowHeight);
    body.U32(fields.infoFlags);
    body.U32(fields.word48);
    Bytes16(&body, fields.reportKey);
    body.U64(0);
    // Each version keeps the fields of the one before and adds its own, which moves the room
    // order: its count is at 0x64 in version 8 and at 0x80 in version 14.
    if (fields.version >= 10) DisplayName(&body, fields.displayName);
    if (fields.version >= 11) body.U64(fields.value68);
    if (fields.version >= 12) body.U64(fields.functionMask);
    if (fields.version >= 13) body.U32(fields.steamAppId);
    if (fields.version >= 14) body.U32(fields.debuggerPort);
    RoomOrder(&body, fields.roomOrder);
    // What follows has no fixed offset, as it comes after the rooms. With two rooms in version 14
    // the forty zero bytes start at 0x8C.
    if (fields.version < 14) return body;
    for (int i = 0; i < 5; ++i) body.U64(0);
    body.F32(fields.gameSpeed);
    body.U32(fields.reportAllowed);
    Bytes16(&body, fields.gameIdentifier);
    return body;
}

namespace {

// Older layout: the u32 offset of each flag-word bit's switch (-1: the
// older layout has no such switch).
constexpr int32_t kOldSwitchOffsets[28] = {
    0x00, 0x04, 0x08, 0x0C, 0x10, 0x18, 0x1C, 0x24, 0x34, 0x3C, 0x40, 0x44, 0x48, 0x4C,
    0x50, 0x58, 0x5C, 0x6C, 0x74, 0x78, 0x7C, 0x80, 0x84, 0x88, -1,   -1,   -1,   -1,
};

void Constants(CChunkBytes* body, const SOptionsChunkFields& fields)
{
    // The count comes straight after the fixed part in both layouts: at 0x8C in the older one, at
    // 0x3C in the flag-word one.
    body->U32(uint32_t(fields.constants.size()));
    for (const auto& [name, value] : fields.constants) {
        body->StringRef(name);
        body->StringRef(value);
    }
}

CChunkBytes OldOptions(const SOptionsChunkFields& fields)
{
    // 35 words, filled by position rather than in order. The switches take 24 and the numbers
    // below nine; the words at 0x60 and 0x64 stay 0.
    std::vector<uint32_t> words(0x8C / 4, 0);
    // Bit 5, for example, goes to offset 0x18, which is word 6. Bits 24 to 27 have no place here
    // and are dropped.
    for (int bit = 0; bit < 28; ++bit)
        if (kOldSwitchOffsets[bit] >= 0) words[kOldSwitchOffsets[bit] / 4] = uint32_t((fields.flags >> bit) & 1);
    const std::pair<uint32_t, uint32_t> numbers[] = {
        {0x14, fields.numberC}, {0x20, fields.windowColour}, {0x28, fields.numberF}, {0x2C, fields.numberG},
        {0x30, fields.numberH}, {0x38, fields.numberJ},      {0x54, fields.numberL}, {0x68, fields.dataOffsetP},
        {0x70, fields.optionR},
    };
    for (const auto& [at, value] : numbers) words[at / 4] = value;
    CChunkBytes body;
    for (uint32_t word : words) body.U32(word);
    Constants(&body, fields);
    return body;
}

CChunkBytes FlagOptions(const SOptionsChunkFields& fields)
{
    CChunkBytes body;
    // The older layout begins with a switch that is 0 or 1, so a first word of -1 cannot be
    // confused with it.
    body.I32(-1);
    body.I32(fields.layoutMark);
    body.U64(fields.flags);
    for (uint32_t value : {fields.numberC, fields.windowColour, fields.numberF, fields.numberG, fields.numberH, fields.numberJ,
                           fields.numberL, 0u, 0u, fields.dataOffsetP, fields.optionR})
        body.U32(value);
    Constants(&body, fields);
    return body;
}

} // namespace

CChunkBytes OptionsChunk(const SOptionsChunkFields& fields)
{
    return fields.flagLayout ? FlagOptions(fields) : OldOptions(fields);
}

CChunkBytes GlobalInitChunk(const std::vector<int32_t>& codes)
{
    CChunkBytes body;
    body.U32(uint32_t(codes.size()));
    for (int32_t code : codes) body.I32(code);
    return body;
}

CChunkBytes TextureChunk(const std::vector<STexturePageFields>& pages, bool newFormat)
{
    CChunkBytes body;
    body.U32(uint32_t(pages.size()));
    std::vector<size_t> recordWords;
    for (size_t i = 0; i < pages.size(); ++i) recordWords.push_back(body.ReserveU32());
    // Filled once per page in the loop below, so its indexes match those of pages. The images wait
    // for a second loop, which keeps all page records together ahead of the image data.
    std::vector<size_t> imageWords;
    for (size_t i = 0; i < pages.size(); ++i) {
        body.SetLocalRef(recordWords[i], body.Size());
        body.U32(pages[i].flags);
        // The extra value precedes the image offset, so that offset is at byte 8 of a newer record
        // and byte 4 of an older one.
        if (newFormat) body.U32(pages[i].extraValue);
        imageWords.push_back(body.ReserveU32());
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].image.empty()) continue;
        body.SetLocalRef(imageWords[i], body.Size());
        body.Bytes(pages[i].image.data(), pages[i].image.size());
    }
    return body;
}

CChunkBytes TexturePageChunk(const std::vector<std::array<int16_t, 11>>& entries)
{
    CChunkBytes body;
    body.U32(uint32_t(entries.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < entries.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < entries.size(); ++i) {
        body.SetLocalRef(words[i], body.Size());
        for (int16_t value : entries[i]) body.U16(uint16_t(value));
    }
    return body;
}

void TexturePageEntryRef(CChunkBytes* body, int32_t index, uint32_t count)
{
    if (index < 0) {
        body->U32(0);
        return;
    }
    // The count word, the offset table, then 22 bytes per entry: with count 3 and index 2 this is
    // 4 + 12 + 44 = 60. The count must equal the number of entries given to TexturePageChunk and
    // the index must be below it, or the offset misses its entry.
    body->ChunkRef("TPAG", 4 + 4 * size_t(count) + 22 * size_t(index));
}
