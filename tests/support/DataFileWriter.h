// Builds game data files for tests: "FORM", a u32 size word covering every
// chunk that follows, then chunks of a four-letter tag, a u32 size and the
// chunk's bytes. All words are little-endian, as the loader reads them.
//
// Loaders add their chunk writers as free functions over CDataFileWriter
// (or CChunkBytes) next to their tests; the writer itself knows only the
// container layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes of one chunk body, with little-endian writers and patchable
// offsets (for tables of pointers that are only known later).
class CChunkBytes {
public:
    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v);
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    void Bytes(const void* p, size_t n);
    void Text(std::string_view s);      // the characters, no terminator
    void CString(std::string_view s);   // the characters and a zero byte
    void Align(size_t multiple, uint8_t fill = 0);

    // Reserves a u32 and answers its position, for PatchU32 later.
    size_t ReserveU32();
    void PatchU32(size_t at, uint32_t v);

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class CDataFileWriter {
public:
    // Appends a chunk; the tag must be four characters.
    void AddChunk(std::string_view tag, const CChunkBytes& body);
    void AddChunk(std::string_view tag, const std::vector<uint8_t>& body);

    // The whole file: "FORM", size of what follows, the chunks in order.
    std::vector<uint8_t> Build() const;

    // Writes Build() to a file; false when the file cannot be written.
    bool WriteFile(const std::string& path) const;

    // Position in the built file where the next chunk's body will start,
    // for chunks whose tables hold absolute file offsets.
    size_t NextBodyOffset() const { return 8 + m_chunks.size() + 8; }

private:
    std::vector<uint8_t> m_chunks;
};
