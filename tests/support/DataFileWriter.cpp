#include "support/DataFileWriter.h"

#include <cstdio>
#include <cstring>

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

void CChunkBytes::PatchU32(size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) m_bytes[at + i] = uint8_t(v >> (8 * i));
}

void CDataFileWriter::AddChunk(std::string_view tag, const CChunkBytes& body)
{
    AddChunk(tag, body.Data());
}

void CDataFileWriter::AddChunk(std::string_view tag, const std::vector<uint8_t>& body)
{
    CChunkBytes header;
    header.Text(tag.substr(0, 4));
    for (size_t i = tag.size(); i < 4; ++i) header.U8(' ');
    header.U32(uint32_t(body.size()));
    m_chunks.insert(m_chunks.end(), header.Data().begin(), header.Data().end());
    m_chunks.insert(m_chunks.end(), body.begin(), body.end());
}

std::vector<uint8_t> CDataFileWriter::Build() const
{
    CChunkBytes file;
    file.Text("FORM");
    file.U32(uint32_t(m_chunks.size()));
    file.Bytes(m_chunks.data(), m_chunks.size());
    return file.Data();
}

bool CDataFileWriter::WriteFile(const std::string& path) const
{
    std::vector<uint8_t> bytes = Build();
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}
