// The sound assets of the newer audio system: the four tables of playable
// sounds, the sound-name table, the "SOND" and "AUDO" readers, and the
// preparation that turns a sound's data into an OpenAL buffer. Audio
// groups, which own their own images and loader threads, are Audio_Group.cpp.
//
// Sound data is never copied: raw and compressed data point into the data
// file image or a group file image, so every entry is checked to lie wholly
// inside its image before a sound may point at it.
#include "Sound/Audio_Main.h"

#include <cstring>
#include <string>

#include "Code/Code_Assets.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/DataImage.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"

namespace {

// The words of one "SOND" record.
enum ESoundWord : uint32_t {
    SOUND_WORD_NAME = 0,
    SOUND_WORD_KIND = 1,
    SOUND_WORD_FILE_NAME = 3,
    SOUND_WORD_GAIN = 5,
    SOUND_WORD_GROUP = 7,
    SOUND_WORD_DATA_INDEX = 8,
    SOUND_RECORD_WORDS = 9,
};

// The tables are never destroyed: the process can end from inside a frame
// (a headless screenshot exits at once), and loader threads may still be
// looking at them then; the shutdown and the resets empty them.
std::vector<CSoundAsset*>& g_assets = *new std::vector<CSoundAsset*>;
std::vector<std::string>& g_names = *new std::vector<std::string>;
std::vector<CSoundAsset*>* const g_tables = new std::vector<CSoundAsset*>[3];

const char* const kUndefined = "<undefined>";

char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t length = strlen(text) + 1;
    char* copy = new char[length];
    memcpy(copy, text, length);
    return copy;
}

void EmptyTable(std::vector<CSoundAsset*>& table)
{
    for (CSoundAsset* sound : table) Audio_ReleaseSound(sound);
    table.clear();
}

// The three data flags of a kind code: streamed from file, compressed,
// decompress on load.
struct SKindFlags {
    bool streamed, compressed, decompress;
};

SKindFlags KindFlags(int32_t kind)
{
    if (kind >= 1 && kind <= 100) return {true, true, false};
    if (kind == 102) return {false, true, false};
    if (kind == 103) return {false, false, true};
    return {false, false, false};
}

CSoundAsset* ReadSound(CDataImage& image, uint32_t record)
{
    auto word = [&](ESoundWord at) { return record + 4 * uint32_t(at); };
    auto* sound = new CSoundAsset;
    sound->fileName = CopyText(image.String(image.U32(word(SOUND_WORD_FILE_NAME))));
    sound->gain = image.F32(word(SOUND_WORD_GAIN));
    sound->audioGroup = image.I32(word(SOUND_WORD_GROUP));
    sound->dataIndex = image.I32(word(SOUND_WORD_DATA_INDEX));
    const SKindFlags flags = KindFlags(image.I32(word(SOUND_WORD_KIND)));
    sound->streamedFromFile = flags.streamed;
    sound->compressed = flags.compressed;
    sound->decompressOnLoad = flags.decompress;
    return sound;
}

// The "AUDO" entry of a data index inside the image, or null with a line
// naming what is wrong.
const uint8_t* FindEntry(CDataImage& image, CDataChunk& body, uint32_t count, int32_t index, int32_t soundId)
{
    if (index < 0 || uint32_t(index) >= count) {
        ErrorConsole->Output("Sound %d: data index %d is not below the audio data count %u\n", soundId, index, count);
        return nullptr;
    }
    const uint32_t entry = body.U32(4 + 4 * uint32_t(index));
    if (entry == 0) return nullptr;
    const uint32_t length = image.Has(entry, 4) ? image.U32(entry) : 0;
    if (!image.Has(entry, 4) || !image.Has(uint64_t(entry) + 4, length)) {
        ErrorConsole->Output("Sound %d: its audio data at offset %u runs past the end of the file (%u bytes)\n",
                             soundId, entry, image.Size());
        return nullptr;
    }
    return image.Bytes(entry, 4 + uint64_t(length));
}

bool PointSoundsAtEntries(CDataImage& image, const uint8_t* chunk, uint32_t size, int32_t group)
{
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    if (image.Failed()) return image.Report("audio data chunk");
    const bool grouped = AudioGroup_Count() > 0;
    for (size_t id = 0; id < g_assets.size(); ++id) {
        CSoundAsset* sound = g_assets[id];
        if (sound == nullptr) continue;
        if (!grouped) sound->audioGroup = 0;
        if (sound->audioGroup != group) continue;
        sound->rawData = FindEntry(image, body, count, sound->dataIndex, int32_t(id));
    }
    return true;
}

uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

// A WAV image into an OpenAL buffer that reads the samples in place.
void CreateWavBuffer(CSoundAsset* sound, const uint8_t* data, uint32_t length)
{
    const ALuint buffer = alutCreateBufferFromFileImage(data, ALsizei(length));
    if (buffer != 0 && alGetError() == AL_NO_ERROR) sound->alBuffer = int32_t(buffer);
}

void DecompressOnLoad(CSoundAsset* sound)
{
    const ALuint buffer = DecompressOgg(sound);
    if (buffer == 0) return;
    alBufferMarkOwned(buffer);
    sound->alBuffer = int32_t(buffer);
}

}  // namespace

void Audio_ReleaseSound(CSoundAsset* sound)
{
    if (sound == nullptr) return;
    delete[] sound->fileName;
    delete[] sound->resolvedPath;
    if (sound->alBuffer > 0 && alIsBuffer(ALuint(sound->alBuffer))) {
        const ALuint buffer = ALuint(sound->alBuffer);
        alDeleteBuffers(1, &buffer);
    }
    delete sound;
}

std::vector<CSoundAsset*>& Audio_SoundTable(ESoundTable table) { return g_tables[table]; }

const std::vector<CSoundAsset*>& Audio_AssetTable() { return g_assets; }

bool Audio_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    SilentConsole->Output("Audio_Load()\n");
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    EmptyTable(g_assets);
    g_names.clear();
    g_assets.resize(count, nullptr);
    g_names.resize(count);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t record = body.U32(4 + 4 * i);
        if (record == 0) continue;
        if (!image.Has(record, 4 * SOUND_RECORD_WORDS)) {
            image.Fail(DATA_IMAGE_OUTSIDE, record, 4 * SOUND_RECORD_WORDS);
            break;
        }
        const char* name = image.String(image.U32(record + 4 * SOUND_WORD_NAME));
        g_names[i] = name != nullptr ? name : "";
        g_assets[i] = ReadSound(image, record);
    }
    return image.Report("sound chunk");
}

bool Audio_WAVs(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart, int32_t group)
{
    SilentConsole->Output("Audio_WAVs()\n");
    CDataImage image = CDataImage::OfFile(fileStart);
    return PointSoundsAtEntries(image, chunk, size, group);
}

bool Audio_WAVsInImage(const uint8_t* imageStart, uint32_t imageSize, const uint8_t* body, uint32_t size,
                       int32_t group)
{
    SilentConsole->Output("Audio_WAVs()\n");
    CDataImage image(const_cast<uint8_t*>(imageStart), imageSize);
    return PointSoundsAtEntries(image, body, size, group);
}

void Audio_ResetAssets()
{
    // The stream threads first: a channel being opened reads its asset's
    // data. Then the groups: their loader threads prepare the assets.
    Audio_ResetOgg();
    AudioGroup_DestroyTable();
    EmptyTable(g_assets);
    g_names.clear();
    for (int32_t table = 0; table < 3; ++table) EmptyTable(g_tables[table]);
}

void Audio_Prepare()
{
    if (AudioDisabled || !NewAudioFlag) return;
    AudioGroup_ListSounds();
    for (CSoundAsset* sound : g_assets) {
        if (sound != nullptr) Audio_PrepareSound(sound, 0);
    }
}

void Audio_PrepareSound(CSoundAsset* sound, int32_t group)
{
    if (AudioDisabled || sound == nullptr || sound->rawData == nullptr) return;
    if (AudioGroup_Count() == 0) {
        sound->audioGroup = 0;
    } else if (sound->audioGroup != group) {
        return;
    }
    if (sound->streamedFromFile) {
        delete[] sound->resolvedPath;
        sound->resolvedPath = nullptr;
        return;
    }
    // The entry was checked to lie inside its image when raw data was set.
    const uint32_t length = ReadU32(sound->rawData);
    const uint8_t* data = sound->rawData + 4;
    if (sound->compressed || sound->decompressOnLoad) {
        // Compressed sounds are streamed from their Ogg data in the image;
        // a sound decompressed on load is decoded whole once, into a block
        // its buffer owns and frees with itself.
        sound->compressedData = data;
        sound->compressedSize = int32_t(length);
        if (sound->decompressOnLoad) DecompressOnLoad(sound);
        return;
    }
    CreateWavBuffer(sound, data, length);
}

CSoundAsset* Audio_GetSound(int32_t id)
{
    if (id < 0) return nullptr;
    if (id < kBufferSoundIdBase) return size_t(id) < g_assets.size() ? g_assets[size_t(id)] : nullptr;
    if (id >= kVoiceIdBase) return nullptr;
    const int32_t kind = id / kBufferSoundIdBase - 1;  // 0 buffers, 1 queues, 2 streams
    const std::vector<CSoundAsset*>& table = g_tables[kind];
    const size_t slot = size_t(id % kBufferSoundIdBase);
    CSoundAsset* sound = slot < table.size() ? table[slot] : nullptr;
    return sound != nullptr && kind == SOUND_TABLE_STREAMS && sound->destroyed ? nullptr : sound;
}

const char* Audio_GetName(int32_t id)
{
    if (!NewAudioFlag) return kUndefined;
    if (id >= kVoiceIdBase) id = Audio_GetVoiceSound(id);
    if (id < 0 || size_t(id) >= g_names.size()) return kUndefined;
    return g_names[size_t(id)].c_str();
}

int32_t Audio_FindSoundByName(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = g_names.size(); i-- > 0;) {
        if (g_names[i] == name) return int32_t(i);
    }
    return -1;
}

int32_t Audio_GetSoundCount() { return int32_t(g_names.size()); }

const char* Audio_GetSoundName(int32_t index)
{
    return index >= 0 && size_t(index) < g_names.size() ? g_names[size_t(index)].c_str() : kUndefined;
}

bool Audio_ResolveStreamPath(CSoundAsset* sound)
{
    if (sound->resolvedPath != nullptr) return true;
    const char* name = sound->fileName != nullptr ? sound->fileName : "";
    char path[kLoadSavePathCapacity];
    LoadSave_MapBundlePath(path, name);
    if (path[0] == '\0' || !LoadSave_BundleFileExists(name)) return false;
    const size_t length = strlen(path) + 1;
    // Freed with the sound's other texts (delete[], Audio_ReleaseSound).
    sound->resolvedPath = new char[length];
    memcpy(sound->resolvedPath, path, length);
    return true;
}

void Audio_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_AUDIO,
                       SAssetKind{Audio_GetSoundCount, Audio_Exists, Audio_GetSoundName, Audio_FindSoundByName});
}
