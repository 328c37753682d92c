// The newer audio system's sound assets, audio groups and wave images, read
// from the data file when the options chunk selects that system
// (NewAudioFlag), and the lookups from a sound id to its asset. Voices and
// the frame tick are Audio_Voice.h; the tick's time is the mixer's
// (AudioTickTime, ZQOpenAL.h).
#pragma once

#include <cstdint>

// "SOND", "AGRP" and "AUDO" (chunk data, size, start of file; the wave
// loader also takes the audio group, 0 for the data file itself). True.
bool Audio_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool AudioGroup_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool Audio_WAVs(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart, int32_t group);

// Frees every sound asset before a chunk walk (and the audio groups, whose
// loaders prepare them); also the tests' reset.
void Audio_ResetAssets();

// ------------------------------------------------------------ assets ---
// One playable sound: a data-file asset, a buffer sound (100000 + n), a
// play queue (200000 + n) or a stream (300000 + n).
struct CSoundAsset {
    char* fileName = nullptr;  // owned
    float gain = 1.0f;
    float pitch = 1.0f;
    // The "AUDO" entry (u32 length, then the bytes) inside the data file or
    // a group file image; null until read.
    const uint8_t* rawData = nullptr;
    int32_t bufferIndex = -1;
    int32_t dataIndex = -1;
    int32_t alBuffer = 0;  // 0 or -1: none
    float gainStep = 0.0f;
    int32_t gainStepsLeft = 0;
    bool streamedFromFile = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    bool destroyed = false;
    const uint8_t* compressedData = nullptr;
    int32_t compressedSize = 0;
    char* resolvedPath = nullptr;  // owned
    float length = -1.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalFrames = 0;
    float startPosition = 0.0f;
    int32_t audioGroup = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    void* queueVoice = nullptr;
    bool isQueue = false;

    // Played through the Ogg audio manager rather than an OpenAL buffer.
    bool IsStreamed() const { return streamedFromFile || compressed; }
};

// The first id of each kind of sound.
constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kQueueIdBase = 200000;
constexpr int32_t kStreamIdBase = 300000;
constexpr int32_t kVoiceIdBase = 400000;

// The asset an id names, or null.
CSoundAsset* Audio_GetSound(int32_t id);
// "<undefined>" unless the id (a voice id first turned into its sound)
// names an asset of the data file.
const char* Audio_GetName(int32_t id);
// The last sound of that name, or -1.
int32_t Audio_FindSoundByName(const char* name);
int32_t Audio_GetSoundCount();
const char* Audio_GetSoundName(int32_t index);
// Turns one sound's raw data into playable form.
void Audio_PrepareSound(CSoundAsset* sound, int32_t group);
// A file-streamed sound's file in the application bundle: its mapped path
// is kept as the resolved path once the file is there. True when the sound
// has a resolved path.
bool Audio_ResolveStreamPath(CSoundAsset* sound);

// ------------------------------------------------------------ groups ---
bool AudioGroup_StartLoad(int32_t group);
bool AudioGroup_StartUnload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_GetProgress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
// The per-frame group step, first in every Audio_Tick.
void AudioGroup_Update();
void AudioGroup_DestroyTable();

// Prepares the audio groups after the sound assets (newer system only).
void Audio_Prepare();

// Stops every voice; hard (game end) also stops the music. Nothing yet.
void Audio_StopAll(bool hard);

// ------------------------------------------- tables and their sharing ---
#include <vector>

// The tables of sounds that do not come from the data file; each is filled
// and emptied by its own operations, and a slot may be null.
enum ESoundTable { SOUND_TABLE_BUFFERS, SOUND_TABLE_QUEUES, SOUND_TABLE_STREAMS };
std::vector<CSoundAsset*>& Audio_SoundTable(ESoundTable table);

// Frees one record: its names and, when it holds one, its OpenAL buffer.
// The raw and compressed data point into images it does not own.
void Audio_ReleaseSound(CSoundAsset* sound);

// The sound-asset table of the data file (slots may be null).
const std::vector<CSoundAsset*>& Audio_AssetTable();

// Points the raw data of every sound of the group at its entry of an
// "AUDO" body inside an image of imageSize bytes (a group file). Entries
// outside the image and indices past the count leave the sound without
// data, with a line. False when the body's own table is not inside it.
bool Audio_WAVsInImage(const uint8_t* image, uint32_t imageSize, const uint8_t* body, uint32_t size,
                       int32_t group);

// Number of groups in the group table (0 without an "AGRP" chunk).
int32_t AudioGroup_Count();
// Counts and lists each group's sounds (the first step of Audio_Prepare).
void AudioGroup_ListSounds();

// Registers the sound asset queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Audio_RegisterAssetKind();
