/*
 * Builds the bodies of the three audio chunks by handing ChunkBytes_WriteSlots the slots together
 * with the function that writes one record.
 */
#include "support/SoundChunkWriter.h"

namespace {

void WriteSound(CChunkBytes* body, const SWrittenSound& sound)
{
    ChunkBytes_TextRef(body, sound.name);
    body->I32(sound.kind);
    ChunkBytes_TextRef(body, sound.extension);
    ChunkBytes_TextRef(body, sound.fileName);
    body->I32(sound.effects);
    body->F32(sound.gain);
    body->F32(sound.pan);
    body->I32(sound.group);
    body->I32(sound.dataIndex);
}

void WriteAudioEntry(CChunkBytes* body, const std::vector<uint8_t>& data)
{
    // The count leaves out the padding: in an aligned body a 5-byte entry stores 5 and takes 4 + 5
    // + 3 bytes.
    body->U32(uint32_t(data.size()));
    body->Bytes(data.data(), data.size());
    body->Align(4);
}

}  // namespace

CChunkBytes SoundChunk_Write(const std::vector<std::optional<SWrittenSound>>& sounds)
{
    return ChunkBytes_WriteSlots(sounds, WriteSound);
}

CChunkBytes AudioGroupChunk_Write(const std::vector<std::string>& groupNames)
{
    // Each name becomes a filled slot, so an empty name still gets a record.
    std::vector<std::optional<std::string>> slots(groupNames.begin(), groupNames.end());
    return ChunkBytes_WriteSlots(slots, ChunkBytes_TextRef);
}

CChunkBytes AudioDataChunk_Write(const std::vector<std::optional<std::vector<uint8_t>>>& entries)
{
    return ChunkBytes_WriteSlots(entries, WriteAudioEntry);
}
