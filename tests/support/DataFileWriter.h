// Builds game data files for tests: "FORM", a u32 size word covering every
// chunk that follows, then chunks of a four-letter tag, a u32 size and the
// chunk's bytes. All words are little-endian, as the loader reads them.
//
// References inside chunks are u32 offsets from the start of the file, so
// a chunk body can leave two kinds of reference to be filled in when the
// file is built:
//   - StringRef(text): the offset of the text's characters inside the
//     string chunk "STRG" (a u32 count, count u32 offsets to records of
//     {u32 length, characters, zero byte}), which the writer makes from every
//     referenced and every added text, in first-use order;
//   - LocalRef(at): the offset of a position inside the same chunk body;
//   - ChunkRef(tag, at): the offset of a position inside another chunk.
// Chunk writers of the loaders live in tests/support next to this file, one
// file per chunk family; the writer itself knows only the container.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // A u32 that becomes the file offset of the text in the string chunk.
    void StringRef(std::string_view text);
    // A u32 that becomes the file offset of position `at` of this body;
    // SetLocalRef fills a reserved word the same way for forward references.
    void LocalRef(size_t at);
    void SetLocalRef(size_t word, size_t at);
    // A u32 that becomes the file offset of position `at` of the body of
    // the first chunk tagged `tag` (0 when the file has no such chunk).
    void ChunkRef(std::string_view tag, size_t at);

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    friend class CDataFileWriter;
    struct SStringFix {
        size_t word;
        std::string text;
    };
    struct SLocalFix {
        size_t word;
        size_t at;
    };
    std::vector<uint8_t> m_bytes;
    std::vector<SStringFix> m_stringFixes;
    std::vector<SLocalFix> m_localFixes;
    struct SChunkFix {
        size_t word;
        std::string tag;
        size_t at;
    };
    std::vector<SChunkFix> m_chunkFixes;
};

// A text reference that is 0 for the empty text, as the loaders read an
// absent name or source.
inline void ChunkBytes_TextRef(CChunkBytes* body, const std::string& text)
{
    if (text.empty())
        body->U32(0);
    else
        body->StringRef(text);
}

// The common chunk shape: a count, a table of that many offset words, then
// each present record written by `write` with its word pointing at it; an
// absent record's word stays 0.
template <typename T, typename F>
CChunkBytes ChunkBytes_WriteSlots(const std::vector<std::optional<T>>& slots, F write)
{
    CChunkBytes body;
    body.U32(uint32_t(slots.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < slots.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) continue;
        body.SetLocalRef(words[i], body.Size());
        write(&body, *slots[i]);
    }
    return body;
}

class CDataFileWriter {
public:
    // Appends a chunk; the tag must be four characters.
    void AddChunk(std::string_view tag, const CChunkBytes& body);
    void AddChunk(std::string_view tag, const std::vector<uint8_t>& body);

    // Adds a text to the string table (once) and answers its index there.
    uint32_t AddString(std::string_view text);

    // Places the string chunk here; without this call it comes last, and a
    // file without texts has none.
    void AddStringChunk();

    // The whole file: "FORM", size of what follows, the chunks in order,
    // every reference filled in.
    std::vector<uint8_t> Build() const;

    // Writes Build() to a file; false when the file cannot be written.
    bool WriteFile(const std::string& path) const;

private:
    struct SChunk {
        std::string tag;
        CChunkBytes body;
        bool isStringChunk = false;
    };
    std::vector<SChunk> m_chunks;
    std::vector<std::string> m_strings;
    bool m_stringChunkPlaced = false;
};
