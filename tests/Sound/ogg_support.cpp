/*
 * Makes sound assets over Ogg fixtures, held in memory or streamed from disk, and reads the
 * reference samples to compare them with. An asset starts in a smart pointer whose deleter is the
 * engine's own release; adding it to the stream table gives up that ownership and answers an id.
 */
#include "Sound/ogg_support.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The engine frees asset texts with delete[] (Audio_ReleaseSound).
char* CopyText(const std::string& text)
{
    // The extra byte holds the terminating zero, which the copy below includes.
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

void SSoundAssetDeleter::operator()(CSoundAsset* sound) const
{
    Audio_ReleaseSound(sound);
}

std::string OggTest_Dir()
{
    return TEST_OGG_FIXTURE_DIR;
}

std::string OggTest_Path(const std::string& file)
{
    return OggTest_Dir() + "/" + file;
}

std::vector<uint8_t> OggTest_ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SoundAssetPtr OggTest_CompressedSound(const std::string& name, const std::vector<uint8_t>& bytes)
{
    SoundAssetPtr sound(new CSoundAsset);
    sound->fileName = CopyText(name + ".ogg");
    sound->compressed = true;
    sound->compressedData = bytes.data();
    sound->compressedSize = int32_t(bytes.size());
    return sound;
}

SoundAssetPtr OggTest_FileSound(const std::string& name)
{
    SoundAssetPtr sound(new CSoundAsset);
    sound->fileName = CopyText(name + ".ogg");
    sound->streamedFromFile = true;
    sound->resolvedPath = CopyText(OggTest_Path(name + ".ogg"));
    return sound;
}

int32_t OggTest_AddStream(SoundAssetPtr sound)
{
    std::vector<CSoundAsset*>& table = Audio_SoundTable(SOUND_TABLE_STREAMS);
    table.push_back(sound.release());
    // The id is the base plus the slot, so the first sound in an empty table gets kStreamIdBase
    // itself.
    return kStreamIdBase + int32_t(table.size()) - 1;
}

std::vector<int16_t> OggTest_Reference(const std::string& name)
{
    const std::vector<uint8_t> bytes = OggTest_ReadFile(OggTest_Path(name + ".raw"));
    // Two bytes make a sample and an odd last byte is dropped; an unreadable file gives no
    // samples.
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}
