/*
 * Turns chunk bodies into one data file image in memory. A body collects bytes together with notes
 * of words whose file offsets are not known yet; AddChunk takes a copy of it and registers its
 * texts in the string table. Build then works in two passes over its own copy of the chunks: the
 * first fixes where each body starts, the second patches the noted words and appends tag, size and
 * bytes. Build changes nothing in the writer, so it can be called again after more chunks are
 * added.
 */
#include "support/DataFileWriter.h"

#include <cstdio>
#include <cstring>
#include <map>

void CChunkBytes::U8(uint8_t v) { m_bytes.push_back(v); }

void CChunkBytes::U16(uint16_t v)
{
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}

void CChunkBytes::U32(uint32_t v)
{
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
}

void CChunkBytes::I32(int32_t v) { U32(uint32_t(v)); }

void CChunkBytes::U64(uint64_t v)
{
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

void CChunkBytes::F32(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    U32(bits);
}

void CChunkBytes::F64(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    U64(bits);
}

void CChunkBytes::Bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
}

void CChunkBytes::Text(std::string_view s) { Bytes(s.data(), s.size()); }

void CChunkBytes::CString(std::string_view s)
{
    Text(s);
    U8(0);
}

// Pads relative to the start of this body, not of the file: with a multiple of 4, a size of 5
// grows to 8 and a size of 8 stays. The multiple must not be 0.
void CChunkBytes::Align(size_t multiple, uint8_t fill)
{
    while (m_bytes.size() % multiple != 0) U8(fill);
}

size_t CChunkBytes::ReserveU32()
{
    size_t at = m_bytes.size();
    U32(0);
    return at;
}

// Overwrites four bytes already in the body, lowest byte first, so `at` must come from ReserveU32
// or lie at least four bytes before the end.
void CChunkBytes::PatchU32(size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) m_bytes[at + i] = uint8_t(v >> (8 * i));
}

void CChunkBytes::StringRef(std::string_view text) { m_stringFixes.push_back({ReserveU32(), std::string(text)}); }

void CChunkBytes::LocalRef(size_t at) { m_localFixes.push_back({ReserveU32(), at}); }

void CChunkBytes::SetLocalRef(size_t word, size_t at) { m_localFixes.push_back({word, at}); }

void CChunkBytes::ChunkRef(std::string_view tag, size_t at)
{
    m_chunkFixes.push_back({ReserveU32(), std::string(tag), at});
}

void CDataFileWriter::AddChunk(std::string_view tag, const CChunkBytes& body)
{
    // A longer tag is cut and a shorter one filled with spaces, so the header stays eight bytes,
    // as the layout in Build counts on.
    std::string fourLetters(tag.substr(0, 4));
    fourLetters.resize(4, ' ');
    // Registering the texts now gives them their indices in the order the chunks are added.
    for (const CChunkBytes::SStringFix& fix : body.m_stringFixes) AddString(fix.text);
    m_chunks.push_back({fourLetters, body, false});
}

void CDataFileWriter::AddChunk(std::string_view tag, const std::vector<uint8_t>& body)
{
    CChunkBytes bytes;
    bytes.Data() = body;
    AddChunk(tag, bytes);
}

uint32_t CDataFileWriter::AddString(std::string_view text)
{
    for (size_t i = 0; i < m_strings.size(); ++i)
        if (m_strings[i] == text) return uint32_t(i);
    m_strings.emplace_back(text);
    return uint32_t(m_strings.size() - 1);
}

void CDataFileWriter::AddStringChunk()
{
    m_stringChunkPlaced = true;
    m_chunks.push_back({"STRG", CChunkBytes(), true});
}

namespace {

// The string chunk's body for a chunk whose data starts at `bodyStart`,
// with the file offset of each text's characters.
CChunkBytes StringChunk(const std::vector<std::string>& strings, size_t bodyStart,
                        std::map<std::string, uint32_t>* characters)
{
    CChunkBytes body;
    body.U32(uint32_t(strings.size()));
    std::vector<size_t> slots;
    for (size_t i = 0; i < strings.size(); ++i) slots.push_back(body.ReserveU32());
    for (size_t i = 0; i < strings.size(); ++i) {
        // With a body start of 100 and the single text "ab", the count and one slot take 8 bytes,
        // so the slot gets 108, the record's length word, and the text's characters are noted at
        // 112.
        body.PatchU32(slots[i], uint32_t(bodyStart + body.Size()));
        (*characters)[strings[i]] = uint32_t(bodyStart + body.Size() + 4);
        body.U32(uint32_t(strings[i].size()));
        body.CString(strings[i]);
    }
    return body;
}

}  // namespace

std::vector<uint8_t> CDataFileWriter::Build() const
{
    std::vector<SChunk> chunks = m_chunks;
    if (!m_stringChunkPlaced && !m_strings.empty()) chunks.push_back({"STRG", CChunkBytes(), true});

    // Lay the chunks out first: the string chunk's size depends only on the
    // texts, so every body's file offset is known before any is filled in.
    std::map<std::string, uint32_t> characters;
    std::vector<size_t> starts;
    // The first chunk header follows "FORM" and the size word, four bytes each.
    size_t at = 8;
    for (SChunk& chunk : chunks) {
        starts.push_back(at + 8);
        if (chunk.isStringChunk) chunk.body = StringChunk(m_strings, at + 8, &characters);
        at += 8 + chunk.body.Size();
    }

    std::map<std::string, size_t> chunkStarts;
    // emplace keeps the entry already there, so of several chunks with one tag the first is the
    // target of a ChunkRef.
    for (size_t i = 0; i < chunks.size(); ++i) chunkStarts.emplace(chunks[i].tag, starts[i]);

    CChunkBytes file;
    file.Text("FORM");
    file.U32(uint32_t(at - 8));
    for (size_t i = 0; i < chunks.size(); ++i) {
        CChunkBytes& body = chunks[i].body;
        for (const auto& fix : body.m_stringFixes) body.PatchU32(fix.word, characters[fix.text]);
        for (const auto& fix : body.m_localFixes) body.PatchU32(fix.word, uint32_t(starts[i] + fix.at));
        for (const auto& fix : body.m_chunkFixes) {
            auto found = chunkStarts.find(fix.tag);
            body.PatchU32(fix.word, found == chunkStarts.end() ? 0 : uint32_t(found->second + fix.at));
        }
        file.Text(chunks[i].tag);
        file.U32(uint32_t(body.Size()));
        file.Bytes(body.Data().data(), body.Size());
    }
    return file.Data();
}

bool CDataFileWriter::WriteFile(const std::string& path) const
{
    std::vector<uint8_t> bytes = Build();
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure, since
    // buffered bytes may only reach the disk then.
    return fclose(f) == 0 && ok;
}
