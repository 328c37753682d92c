// The older audio system's sound list, read from the data file when the
// options chunk does not select the newer system.
//
// SoundHardware is the back end that plays the list, owns the start-up and
// shutdown of the OpenAL layer and drives the newer system's tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDataImage;
class CStream;
class IHostMusicOutput;

// "SOND" and "AUDO" for the older system (chunk data, size, start of
// file). False, with a line, when the chunk's tables or records do not lie
// in the file; a sound whose "AUDO" entry is missing or outside the file
// keeps no data and gets a line.
bool Sound_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool Wave_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Makes the sound hardware (not under "-noaudio") and prepares every sound
// with its preload flag set; true.
bool Sound_Prepare();

// The sound system's per-frame update, run by the main loop even while
// paused: the back end's fades, then the newer system's tick.
void SoundTick();

// ---------------------------------------------------------- the list ---

class CSound {
public:
    CSound();
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Back to an empty sound. The hardware entry goes first, stopped and
    // with its OpenAL objects deleted, because its buffer reads the bytes
    // of the stream freed after it.
    void Clear();
    // The record at `record` (a file offset); false when it is not inside
    // the image.
    bool LoadFromChunk(CDataImage* image, uint32_t record);
    bool LoadFromFile(const char* path, int32_t kind, bool preload);
    void PrepareIfPreload();
    void Prepare();
    // Forgets the hardware entry; the entry itself stays.
    void Release() { soundId = -1; }
    int32_t GetSoundId();

    int32_t kind = -1;  // 0 normal, 1 background music, 2 3D, 3 multimedia
    char* extension = nullptr;  // owned, with its dot
    char* fileName = nullptr;   // owned, without folders
    CStream* stream = nullptr;  // owned: a file added at run time
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t soundId = -1;
    // The "AUDO" entry (u32 length, then a RIFF/WAVE image) inside the data
    // file, checked to lie inside it; null when none.
    const uint8_t* wavData = nullptr;
    uint32_t audioIndex = 0;
};

bool Sound_Exists(int32_t index);
CSound* Sound_Data(int32_t index);
// The name, or "<undefined>" for an empty slot or an index outside.
const char* Sound_GetName(int32_t index);
int32_t Sound_Count();
// The first used slot whose name equals `name` exactly, else -1.
int32_t Sound_Find(const char* name);
// A new slot named with the whole path; its index, or -1 when the file is
// missing (the slot, its name and the empty sound stay).
int32_t Sound_Add(const char* path, int32_t kind, bool preload);
// A new sound in a slot of the list, loaded from the file; the name stays.
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
// Before a data file is read and at shutdown: every sound and every name
// go and the list is emptied.
void Sound_FreeAll();
void Sound_DeleteAll();

// ------------------------------------------------------ the back end ---

constexpr int32_t kSoundVoices = 4;
// The rate a fade assumes without a measured rate or a room.
constexpr int32_t kSoundDefaultFadeRate = 30;

// One loaded sample: an OpenAL buffer played by four sources in turn.
struct SoundSample {
    uint32_t bufferId = 0;
    uint32_t sources[kSoundVoices] = {};
    int32_t nextVoice = 0;
    float volume = 1.0f;
    float fadeStep = 0.0f;
    int32_t fadeFrames = 0;
};

class SoundHardware {
public:
    SoundHardware();
    ~SoundHardware();
    SoundHardware(const SoundHardware&) = delete;
    SoundHardware& operator=(const SoundHardware&) = delete;

    void Init();
    // Ends the newer system and the OpenAL layer; once.
    void Quit();

    // A new entry (the first free one, or appended); its index. `record` is
    // an "AUDO" entry or null. -1 under "-noaudio".
    int32_t CreateSound(const uint8_t* record, int32_t kind);
    int32_t CreateSoundFromStream(CStream* stream, int32_t kind);
    SoundSample* Load(const void* image, int32_t length);
    // Stops and deletes the entry's sources and buffer and frees the entry.
    void FreeSound(int32_t soundId);

    // The entry's sample, kind and use; null, -1, false outside the table.
    SoundSample* Sample(int32_t soundId) const;
    int32_t Kind(int32_t soundId) const;
    bool IsValid(int32_t soundId) const;
    int32_t EntryCount() const { return int32_t(m_entries.size()); }

    void Play(SoundSample* sample, bool loop);
    void Stop(SoundSample* sample);
    bool IsPlaying(const SoundSample* sample) const;
    // The fades: the frames they take (at least 1).
    int32_t SetVolume(SoundSample* sample, int32_t milliseconds, float volume);
    int32_t SetMusicVolume(int32_t milliseconds, float volume);

    void PlayMP3(const char* name, bool loop);
    // Plays the MP3 file of the same name: what follows the last dot
    // becomes "mp3".
    void PlayMIDI(const char* name, bool loop);
    void StopMusic();
    // The music player's pause and resume (the audio system's pause and
    // resume of everything).
    void PauseMusic();
    void ResumeMusic();
    bool IsMusicPlaying() const;
    const std::string& CurrentMusicName() const { return m_musicName; }
    float MusicVolume() const { return m_musicVolume; }

    void Tick();

    float masterVolume = 1.0f;

private:
    struct SEntry {
        bool inUse = false;
        bool paused = false;
        int32_t kind = 0;
        SoundSample* sample = nullptr;
    };
    int32_t NewEntry(int32_t kind);
    void StartMusic(const std::string& name, bool loop);
    void FreeEntries();

    std::vector<SEntry> m_entries;
    bool m_initialised = false;
    std::string m_musicName;
    float m_musicVolume = 1.0f;
    // The music player's output while the OpenAL layer runs.
    IHostMusicOutput* m_musicOutput = nullptr;
    float m_musicFadeStep = 0.0f;
    int32_t m_musicFadeFrames = 0;
};

// The file name of the sound being prepared; it names the OpenAL buffers
// made for it.
extern std::string CurrentSoundFileName;

// The back end, made by Sound_Prepare; null before and under "-noaudio".
extern SoundHardware* TheSoundHardware;

// The frames a fade of this length takes: the measured frame rate in
// real-time mode, else the room's speed; a measured rate below 1 (the first
// second) also takes the room's speed, kSoundDefaultFadeRate without a room.
int32_t Sound_FadeFrames(int32_t milliseconds);

// The legacy play functions. A name ending in ".mp3", ".mid" or ".midi"
// (exactly, in lower case) goes to the music player; otherwise the entry's
// sample plays. Nothing under "-noaudio".
void Sound_Play(const char* name, int32_t soundId, bool loop);
void Sound_Stop(const char* name, int32_t soundId);
bool Sound_IsPlaying(const char* name, int32_t soundId);
void Sound_StopAll();
void Sound_SetVolume(int32_t soundId, int32_t milliseconds, float volume);
void Sound_SetMasterVolume(float volume);

// Effects, panning, 3D placement, tempo and search folders have no back
// end on this platform: these do nothing.
void Sound_SetPan(int32_t soundId, double pan);
void Sound_SetEffect(int32_t soundId, int32_t effects);
void Sound_SetEffectParameters(int32_t soundId, int32_t effect, const double* values, int32_t count);
void Sound_Set3DPosition(int32_t soundId, double x, double y, double z);
void Sound_Set3DVelocity(int32_t soundId, double x, double y, double z);
void Sound_Set3DDistance(int32_t soundId, double minimum, double maximum);
void Sound_Set3DCone(int32_t soundId, double x, double y, double z, double inner, double outer, double volume);
void Sound_SetBackgroundTempo(double factor);
void Sound_SetSearchDirectory(const char* directory);

// At shutdown: every sound, then the back end (Quit, then its entries).
void Sound_Shutdown();
// Tests: the list, the back end and the music state as at start.
void Sound_Reset();

// Registers the sound queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Sound_RegisterAssetKind();
