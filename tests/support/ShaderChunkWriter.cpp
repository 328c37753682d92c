/*
 * Serialises shader records into chunk bytes, one slot at a time: name, type word, sources and
 * attributes first, then the optional extension with its blobs. A blob's offset is not known while
 * the words are written, so the word is reserved, noted in a pending list and resolved once the
 * blob's place is reached. The list points into the caller's shaders, which stay untouched during
 * the write.
 */
#include "support/ShaderChunkWriter.h"

namespace {

constexpr uint32_t kExtensionBit = 0x80000000u;

// A reserved offset word and a size word; the blob is placed later.
struct SPendingBlob {
    size_t word;
    const std::vector<uint8_t>* bytes;
};

void BlobWords(CChunkBytes* body, const std::vector<uint8_t>& bytes, bool withSize, std::vector<SPendingBlob>* pending)
{
    const size_t word = body->ReserveU32();
    if (withSize) body->U32(uint32_t(bytes.size()));
    // An empty blob gets no entry, so its reserved word is never resolved.
    if (!bytes.empty()) pending->push_back({word, &bytes});
}

// Words 11+n onwards, as far as the version reaches; the blobs follow the
// record in the order their words stand.
void WriteExtension(CChunkBytes* body, const SWrittenShaderExtension& extension)
{
    body->U32(extension.version);
    std::vector<SPendingBlob> pending;
    if (extension.version >= 1)
        for (const std::vector<uint8_t>& blob : extension.data) BlobWords(body, blob, true, &pending);
    if (extension.version >= 2)
        for (const std::vector<uint8_t>& blob : extension.further) BlobWords(body, blob, false, &pending);
    for (const SPendingBlob& blob : pending) {
        body->SetLocalRef(blob.word, body->Size());
        body->Bytes(blob.bytes->data(), blob.bytes->size());
        // A 5-byte blob is padded to 8, so the next blob starts on a multiple of four.
        body->Align(4);
    }
}

void WriteShader(CChunkBytes* body, const SWrittenShader& shader)
{
    ChunkBytes_TextRef(body, shader.name);
    // The flag follows `extension` alone: a type of 0x80000002 without one is written as 2.
    body->U32((shader.type & ~kExtensionBit) | (shader.extension ? kExtensionBit : 0));
    for (const std::string& source : shader.sources) ChunkBytes_TextRef(body, source);
    body->U32(uint32_t(shader.attributes.size()));
    for (const std::string& attribute : shader.attributes) ChunkBytes_TextRef(body, attribute);
    if (shader.extension) WriteExtension(body, *shader.extension);
}

}  // namespace

CChunkBytes ShaderChunk_Write(const std::vector<std::optional<SWrittenShader>>& shaders)
{
    return ChunkBytes_WriteSlots(shaders, WriteShader);
}
