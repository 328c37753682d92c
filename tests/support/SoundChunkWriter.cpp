#include "support/SoundChunkWriter.h"

namespace {

void TextRef(CChunkBytes* body, const std::string& text)
{
    if (text.empty())
        body->U32(0);
    else
        body->StringRef(text);
}

// Slot table of `count` words, then each present record written by `write`
// with its slot pointing at it.
template <typename T, typename F>
CChunkBytes WriteSlots(const std::vector<std::optional<T>>& slots, F write)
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

void WriteSound(CChunkBytes* body, const SWrittenSound& sound)
{
    TextRef(body, sound.name);
    body->I32(sound.kind);
    TextRef(body, sound.extension);
    TextRef(body, sound.fileName);
    body->I32(sound.effects);
    body->F32(sound.gain);
    body->F32(sound.pan);
    body->I32(sound.group);
    body->I32(sound.dataIndex);
}

void WriteAudioEntry(CChunkBytes* body, const std::vector<uint8_t>& data)
{
    body->U32(uint32_t(data.size()));
    body->Bytes(data.data(), data.size());
    body->Align(4);
}

}  // namespace

CChunkBytes SoundChunk_Write(const std::vector<std::optional<SWrittenSound>>& sounds)
{
    return WriteSlots(sounds, WriteSound);
}

CChunkBytes AudioGroupChunk_Write(const std::vector<std::string>& groupNames)
{
    std::vector<std::optional<std::string>> slots(groupNames.begin(), groupNames.end());
    return WriteSlots(slots, TextRef);
}

CChunkBytes AudioDataChunk_Write(const std::vector<std::optional<std::vector<uint8_t>>>& entries)
{
    return WriteSlots(entries, WriteAudioEntry);
}
