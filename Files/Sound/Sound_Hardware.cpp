/*
 * Runs the older sound back end: numbered sample entries played through OpenAL, and one music
 * track played by HostMusicPlayer into an OpenAL source. The Sound_* functions are the way in;
 * they send names ending in .mp3, .mid or .midi to the music player and look up the rest by id in
 * TheSoundHardware. Constructing SoundHardware opens OpenAL and then starts the voice system with
 * Audio_Init, and Quit undoes this in reverse while the context still lives. SoundTick must be
 * called regularly, as it moves sample fades and also drives Audio_Tick.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

#include "Host/AudioDevice.h"
#include "Host/Mp3Decoder.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Voice.h"
#include "Sound/Sound_Main.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/FrameClock.h"
#include "Support/GameImage.h"
#include "Support/LoadSave.h"
#include "Support/ProfileScope.h"
#include "Support/RoomSpeed.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Stream.h"

// Null before the back end is made and after Sound_Shutdown, so the Sound_* calls that use it test
// it first.
SoundHardware* TheSoundHardware = nullptr;
// SoundHardware::Load gives this name to the buffer it makes, so it has to be set before the load
// it belongs to.
std::string CurrentSoundFileName;

namespace {

// The name Sound_Play last sent to the music player; empty for none.
std::string MusicSoundName;

// The format must take the error twice, first as an unsigned and then as an int, as kALErrorLine
// does. Reading the error also clears it for the next check.
void CheckAL(const char* format)
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output(format, unsigned(error), int(error));
}

constexpr const char* kALErrorLine = "AL Error : %08x(%d)\n";

// The comparison is case-sensitive: "a.mp3" ends with ".mp3", but "a.MP3" does not.
bool EndsWith(const char* name, const char* suffix)
{
    const size_t length = strlen(name);
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(name + length - suffixLength, suffix) == 0;
}

// The lower-cased name in the bundle's resource folder, or else beside the
// game data file.
std::string MusicPath(const std::string& name)
{
    std::string lower = name;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(tolower(c)); });
    char bundle[kLoadSavePathCapacity];
    LoadSave_MapBundlePath(bundle, lower.c_str());
    // The bundle's copy is used only if it can be read. The path beside the game file is returned
    // without such a check, so a missing file shows up when the play fails.
    if (bundle[0] != '\0' && access(bundle, R_OK) == 0) return bundle;
    // The folder string belongs to this function and must go back through MemoryManager_Free, not
    // free or delete.
    char* folder = File_ExtractDir(Runner_GameFilePath);
    std::string path = std::string(folder) + "/" + lower;
    MemoryManager_Free(folder);
    return path;
}

// The rate a fade counts frames at.
int32_t FadeFrameRate()
{
    // The measured frame rate counts when the new format runs without a fixed target rate and at
    // least 1 has been measured. Otherwise the room speed is used, raised to at least 1, and the
    // default rate when there is no room speed.
    const bool realTime = Run_NewFormat && Run_GameTimingSource.GetTargetRate() <= 0.0;
    if (realTime && Run_Fps >= 1) return Run_Fps;
    int32_t roomSpeed = 0;
    return FrameClock_RoomSpeed(&roomSpeed) ? std::max(1, roomSpeed) : kSoundDefaultFadeRate;
}

// The music player's output: one OpenAL source over one buffer that holds
// the whole decoded file, mixed with everything else by the engine's mixer.
class CMusicOutput final : public IHostMusicOutput {
public:
    CMusicOutput()
    {
        alGenSources(1, &m_source);
        // Music has no place in the room: each channel goes to its speaker
        // at the music's gain alone.
        alSourcei(m_source, AL_SOURCE_FLAT, 1);
        CheckAL(kALErrorLine);
    }
    ~CMusicOutput() override
    {
        Unload();
        alDeleteSources(1, &m_source);
        CheckAL(kALErrorLine);
    }

    // Replaces whatever was loaded. It keeps its own copy of the samples, so the caller's audio
    // may go afterwards. False means that nothing is loaded: no source, no samples, or an OpenAL
    // error, after which the half-made buffer is taken down again.
    bool Load(const SHostDecodedAudio& audio) override
    {
        Unload();
        if (m_source == 0 || audio.samples.empty()) return false;
        m_samples = audio.samples;
        alGenBuffers(1, &m_buffer);
        // Any channel count other than 2 is handed over as mono. The size is in bytes: 1000
        // samples make 2000.
        alBufferData(m_buffer, audio.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_samples.data(),
                     ALsizei(m_samples.size() * sizeof(int16_t)), ALsizei(audio.rate));
        alBufferSetName(m_buffer, "music");
        alSourcei(m_source, AL_BUFFER, ALint(m_buffer));
        if (alGetError() != AL_NO_ERROR) {
            Unload();
            return false;
        }
        return true;
    }
    // The source lets go of the buffer before the buffer and its samples go.
    void Unload() override
    {
        // A zero m_buffer means nothing is loaded, which lets Load and the destructor call this at
        // any time.
        if (m_buffer == 0) return;
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteBuffers(1, &m_buffer);
        CheckAL(kALErrorLine);
        m_buffer = 0;
        m_samples.clear();
        // clear alone would keep the memory of a whole decoded track.
        m_samples.shrink_to_fit();
    }
    void Play(bool loop, float volume) override
    {
        if (m_buffer == 0) return;
        // alSourcePlay on a paused source would carry on from where it stood; stopping first makes
        // each play start at the beginning.
        alSourceStop(m_source);
        alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        SetVolume(volume);
        alSourcePlay(m_source);
        CheckAL(kALErrorLine);
    }
    void Stop() override { alSourceStop(m_source); }
    void Pause() override
    {
        if (State() == AL_PLAYING) alSourcePause(m_source);
    }
    void Resume() override
    {
        // Just a paused source is resumed, since alSourcePlay would start a stopped track over.
        if (State() == AL_PAUSED) alSourcePlay(m_source);
    }
    // A fade is not clamped and may step a little below 0.
    void SetVolume(float volume) override { alSourcef(m_source, AL_GAIN, std::max(0.0f, volume)); }
    bool IsPlaying() const override { return m_buffer != 0 && State() == AL_PLAYING; }

private:
    ALint State() const
    {
        // 0 is no OpenAL source state, so if the query fails the source counts as neither playing
        // nor paused.
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        return state;
    }

    ALuint m_source = 0;
    ALuint m_buffer = 0;
    std::vector<int16_t> m_samples;
};

} // namespace

// Turns a fade's length into a number of ticks, at least 1, so callers can divide by it. At 30
// frames a second a frame is 1000 / 30 = 33 ms, and 1000 ms gives 30 frames; at 60 it is 16 ms,
// and the same time gives 62. The inner max guards the division when the rate is above 1000.
int32_t Sound_FadeFrames(int32_t milliseconds)
{
    return std::max(1, milliseconds / std::max(1, 1000 / FadeFrameRate()));
}

// ------------------------------------------------------- life cycle ---

SoundHardware::SoundHardware()
{
    // Init opens the OpenAL context that Audio_Init needs for its listener and sources, so the two
    // cannot change places.
    Init();
    FreeEntries();
    Audio_Init(this);
}

SoundHardware::~SoundHardware()
{
    Quit();
    // Quit passes over a back end that "-noaudio" switched off after it
    // started: the player must not keep an output that goes with it.
    if (m_musicOutput != nullptr && HostMusicPlayer.Output() == m_musicOutput) HostMusicPlayer.SetOutput(nullptr);
    // After a full Quit the pointer is already null and this does nothing; it matters when Quit
    // returned early.
    delete m_musicOutput;
    FreeEntries();
}

// With audio disabled m_initialised stays false, and Quit then has nothing to undo. An output that
// is already there is kept and not made twice.
void SoundHardware::Init()
{
    if (AudioDisabled) return;
    HostMusicPlayer.Stop();
    m_initialised = true;
    m_musicName.clear();
    int argc = 0;
    char* argv[] = {nullptr};
    // alutInit expects a command line, so it is given an empty one. It has to run before
    // CMusicOutput is constructed, because that constructor creates a source.
    alutInit(&argc, argv);
    CheckAL(kALErrorLine);
    if (m_musicOutput == nullptr) m_musicOutput = new CMusicOutput();
    HostMusicPlayer.SetOutput(m_musicOutput);
}

// The samples' OpenAL objects go while the context still lives.
void SoundHardware::Quit()
{
    if (AudioDisabled || !m_initialised) return;
    for (size_t i = 0; i < m_entries.size(); ++i) FreeSound(int32_t(i));
    // The player loses its output before the output is deleted, and just if it is still this one,
    // so an output set by someone else stays. The output and the voice system both release OpenAL
    // objects, so alutExit comes after them.
    if (HostMusicPlayer.Output() == m_musicOutput) HostMusicPlayer.SetOutput(nullptr);
    delete m_musicOutput;
    m_musicOutput = nullptr;
    Audio_Quit();
    alutExit();
    m_initialised = false;
}

// Frees just the sample records, not their OpenAL sources and buffers; FreeSound releases those,
// and Quit calls it for each entry beforehand.
void SoundHardware::FreeEntries()
{
    for (SEntry& entry : m_entries) delete entry.sample;
    m_entries.clear();
}

// ----------------------------------------------------------- entries ---

int32_t SoundHardware::NewEntry(int32_t kind)
{
    // The first free slot is used again before the table grows, so a sound id is an index that can
    // return for another sound after FreeSound. Kind 3 is stored as kind 1, the kind whose volume
    // Sound_SetVolume sends to the music.
    auto free = std::find_if(m_entries.begin(), m_entries.end(), [](const SEntry& e) { return !e.inUse; });
    if (free == m_entries.end()) free = m_entries.insert(m_entries.end(), SEntry());
    *free = SEntry{true, false, kind == 3 ? 1 : kind, nullptr};
    return int32_t(free - m_entries.begin());
}

// A record is a 4-byte length in the machine's byte order followed by the sound file image. Kind 1
// gets an entry without a sample. The id is returned even when loading fails; the entry then has a
// null sample, which Play, Stop and IsPlaying accept.
int32_t SoundHardware::CreateSound(const uint8_t* record, int32_t kind)
{
    if (AudioDisabled) return -1;
    const int32_t id = NewEntry(kind);
    if (m_entries[size_t(id)].kind != 1 && record != nullptr) {
        uint32_t length;
        // Copied instead of read through a cast, because the record need not be aligned for a
        // 32-bit value.
        memcpy(&length, record, 4);
        m_entries[size_t(id)].sample = Load(record + 4, int32_t(length));
    }
    return id;
}

// Takes the whole stream as the image, with no length in front, and tries to load it whatever the
// kind.
int32_t SoundHardware::CreateSoundFromStream(CStream* stream, int32_t kind)
{
    if (AudioDisabled) return -1;
    const int32_t id = NewEntry(kind);
    m_entries[size_t(id)].sample = Load(stream->GetMemory(), stream->GetSize());
    return id;
}

// One buffer is shared by kSoundVoices sources, so the same sound can overlap itself without
// holding its data twice. Returns null on failure, with the buffer deleted if one was made;
// otherwise the caller owns the sample.
SoundSample* SoundHardware::Load(const void* image, int32_t length)
{
    const ALuint buffer = alutCreateBufferFromFileImage(image, length);
    if (buffer == 0) {
        DebugConsole->Output("error on loading sfx\n");
        return nullptr;
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        DebugConsole->Output("AL error on load %08x(%d)\n", unsigned(error), int(error));
        alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    SoundSample* sample = new SoundSample();
    sample->bufferId = buffer;
    alGenSources(kSoundVoices, sample->sources);
    CheckAL(kALErrorLine);
    for (ALuint source : sample->sources) {
        alSourcei(source, AL_BUFFER, ALint(buffer));
        CheckAL(kALErrorLine);
    }
    alBufferSetName(buffer, CurrentSoundFileName.c_str());
    return sample;
}

// Sources first: a buffer still queued on a source cannot be deleted.
void SoundHardware::FreeSound(int32_t soundId)
{
    // An invalid or already freed id is ignored, so Quit can walk the whole table without looking
    // for gaps.
    if (!IsValid(soundId)) return;
    SEntry& entry = m_entries[size_t(soundId)];
    if (entry.sample != nullptr) {
        Stop(entry.sample);
        alDeleteSources(kSoundVoices, entry.sample->sources);
        alDeleteBuffers(1, &entry.sample->bufferId);
        CheckAL(kALErrorLine);
        delete entry.sample;
    }
    // Clearing the entry also clears inUse, which opens the slot to NewEntry.
    entry = SEntry();
}

bool SoundHardware::IsValid(int32_t soundId) const
{
    return soundId >= 0 && size_t(soundId) < m_entries.size() && m_entries[size_t(soundId)].inUse;
}

// Null both for an invalid id and for an entry without a sample; callers pass the result straight
// on, as the sample methods test for null.
SoundSample* SoundHardware::Sample(int32_t soundId) const
{
    return IsValid(soundId) ? m_entries[size_t(soundId)].sample : nullptr;
}

int32_t SoundHardware::Kind(int32_t soundId) const { return IsValid(soundId) ? m_entries[size_t(soundId)].kind : -1; }

// ----------------------------------------------------------- samples ---

void SoundHardware::Play(SoundSample* sample, bool loop)
{
    if (sample == nullptr) return;
    const ALuint voice = sample->sources[sample->nextVoice];
    sample->nextVoice = (sample->nextVoice + 1) % kSoundVoices;
    alSourcef(voice, AL_GAIN, masterVolume * sample->volume);
    alSourcei(voice, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(voice);
    CheckAL(kALErrorLine);
}

void SoundHardware::Stop(SoundSample* sample)
{
    if (sample == nullptr) return;
    for (ALuint source : sample->sources) {
        alSourceStop(source);
        CheckAL(kALErrorLine);
    }
}

// One playing source is enough, as earlier plays of the sample may still be running on the others.
bool SoundHardware::IsPlaying(const SoundSample* sample) const
{
    if (sample == nullptr) return false;
    for (ALuint source : sample->sources) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return true;
    }
    return false;
}

// Sets up a fade that Tick carries out: from volume 1 to 0.5 over 5 frames the step is -0.1. The
// frame count is returned even when there is no sample. A new call replaces a running fade and
// starts from the volume reached so far.
int32_t SoundHardware::SetVolume(SoundSample* sample, int32_t milliseconds, float volume)
{
    const int32_t frames = Sound_FadeFrames(milliseconds);
    if (sample == nullptr) return frames;
    sample->fadeStep = (volume - sample->volume) / float(frames);
    sample->fadeFrames = frames;
    return frames;
}

int32_t SoundHardware::SetMusicVolume(int32_t milliseconds, float volume)
{
    const int32_t frames = Sound_FadeFrames(milliseconds);
    m_musicFadeStep = (volume - m_musicVolume) / float(frames);
    m_musicFadeFrames = frames;
    return frames;
}

// ------------------------------------------------------------- music ---

void SoundHardware::StartMusic(const std::string& name, bool loop)
{
    if (!m_musicName.empty()) StopMusic();
    m_musicName = name;
    HostMusicPlayer.SetVolume(m_musicVolume);
    const std::string path = MusicPath(name);
    std::string reason;
    if (!HostMusicPlayer.Play(path.c_str(), loop, &reason)) {
        // Once for the player that could not be made, once for the play
        // that found none.
        DebugConsole->Output("Error loading the MP3 file %s: %s\n", path.c_str(), reason.c_str());
        DebugConsole->Output("Error loading the MP3 file %s\n", name.c_str());
    }
}

void SoundHardware::PlayMP3(const char* name, bool loop)
{
    if (!AudioDisabled) StartMusic(name, loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop)
{
    if (AudioDisabled) return;
    std::string mp3 = name;
    const size_t dot = mp3.rfind('.');
    // The music player is given an .mp3 of the same name: "tune.mid" becomes "tune.mp3", and a
    // name without a dot, "tune", becomes "tune.mp3" as well.
    mp3 = (dot == std::string::npos ? mp3 + "." : mp3.substr(0, dot + 1)) + "mp3";
    StartMusic(mp3, loop);
}

void SoundHardware::StopMusic()
{
    m_musicName.clear();
    HostMusicPlayer.Stop();
}

void SoundHardware::PauseMusic() { HostMusicPlayer.Pause(); }

void SoundHardware::ResumeMusic() { HostMusicPlayer.Resume(); }

bool SoundHardware::IsMusicPlaying() const { return HostMusicPlayer.IsPlaying(); }

// -------------------------------------------------------------- tick ---

void SoundHardware::Tick()
{
    Audio_CheckALError("SoundHardware::Tick");
    for (SEntry& entry : m_entries) {
        SoundSample* sample = entry.sample;
        // Entries without a running fade are skipped, so their sources keep the gain that Play or
        // the last fade step gave them.
        if (!entry.inUse || sample == nullptr || sample->fadeFrames < 1) continue;
        sample->volume = std::clamp(sample->volume + sample->fadeStep, 0.0f, 1.0f);
        --sample->fadeFrames;
        for (ALuint source : sample->sources) {
            ALint state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            // Idle sources need no update, as Play sets the gain afresh from the sample's current
            // volume.
            if (state == AL_PLAYING) alSourcef(source, AL_GAIN, masterVolume * sample->volume);
            CheckAL(kALErrorLine);
        }
    }
    while (m_musicFadeFrames >= 1) {
        m_musicVolume += m_musicFadeStep;
        --m_musicFadeFrames;
        HostMusicPlayer.SetVolume(m_musicVolume);
    }
}

// The older back end ticks before the voice system. Without a SoundHardware neither runs, so
// Audio_Tick is not reached from here either.
void SoundTick()
{
    CProfileScope profile(kProfileSoundTick);
    if (AudioDisabled || TheSoundHardware == nullptr) return;
    TheSoundHardware->Tick();
    Audio_Tick();
}

// ------------------------------------------------- legacy play calls ---

void Sound_Play(const char* name, int32_t soundId, bool loop)
{
    if (AudioDisabled || TheSoundHardware == nullptr) return;
    if (name != nullptr && EndsWith(name, ".mp3")) {
        // The name is kept as the caller gave it, not as the .mp3 name PlayMIDI makes, because
        // Sound_Stop and Sound_IsPlaying compare it with the caller's name.
        MusicSoundName = name;
        TheSoundHardware->PlayMP3(name, loop);
    } else if (name != nullptr && (EndsWith(name, ".mid") || EndsWith(name, ".midi"))) {
        MusicSoundName = name;
        TheSoundHardware->PlayMIDI(name, loop);
    } else {
        TheSoundHardware->Play(TheSoundHardware->Sample(soundId), loop);
    }
}

// The music stops only if `name` is the one last sent to the player; any other name falls through
// to the sample with that id. Stopping one track's name therefore cannot silence a later track.
void Sound_Stop(const char* name, int32_t soundId)
{
    if (AudioDisabled || TheSoundHardware == nullptr) return;
    if (name != nullptr && !MusicSoundName.empty() && MusicSoundName == name) {
        TheSoundHardware->StopMusic();
        MusicSoundName.clear();
    } else {
        TheSoundHardware->Stop(TheSoundHardware->Sample(soundId));
    }
}

bool Sound_IsPlaying(const char* name, int32_t soundId)
{
    if (AudioDisabled || TheSoundHardware == nullptr) return false;
    if (name != nullptr && !MusicSoundName.empty() && MusicSoundName == name) return TheSoundHardware->IsMusicPlaying();
    return TheSoundHardware->IsPlaying(TheSoundHardware->Sample(soundId));
}

void Sound_StopAll()
{
    if (AudioDisabled || TheSoundHardware == nullptr) return;
    // Ids of free slots give a null sample, which Stop ignores, so the loop needs no check of its
    // own.
    for (int32_t id = 0; id < TheSoundHardware->EntryCount(); ++id) TheSoundHardware->Stop(TheSoundHardware->Sample(id));
    TheSoundHardware->StopMusic();
}

void Sound_SetVolume(int32_t soundId, int32_t milliseconds, float volume)
{
    if (AudioDisabled || TheSoundHardware == nullptr || !TheSoundHardware->IsValid(soundId)) return;
    // Kind 1 has no volume of its own here: the call changes the music volume, whichever track is
    // playing.
    if (TheSoundHardware->Kind(soundId) == 1)
        TheSoundHardware->SetMusicVolume(milliseconds, volume);
    else
        TheSoundHardware->SetVolume(TheSoundHardware->Sample(soundId), milliseconds, volume);
}

// Takes effect when a sample is next played or its fade next steps; sources already sounding at a
// steady volume keep their gain.
void Sound_SetMasterVolume(float volume)
{
    if (AudioDisabled || TheSoundHardware == nullptr) return;
    TheSoundHardware->masterVolume = volume;
}

// ------------------------------------------------------ effect stubs ---

void Sound_SetPan(int32_t, double) {}
// The effect calls ignore their arguments and change nothing, so callers need not ask whether
// effects are supported.
void Sound_SetEffect(int32_t, int32_t) {}
void Sound_SetEffectParameters(int32_t, int32_t, const double*, int32_t) {}
void Sound_Set3DPosition(int32_t, double, double, double) {}
void Sound_Set3DVelocity(int32_t, double, double, double) {}
void Sound_Set3DDistance(int32_t, double, double) {}
void Sound_Set3DCone(int32_t, double, double, double, double, double, double) {}
void Sound_SetBackgroundTempo(double) {}
void Sound_SetSearchDirectory(const char*) {}

// ---------------------------------------------------------- shutdown ---

void Sound_Shutdown()
{
    // The sounds are deleted while TheSoundHardware still exists; deleting it then runs Quit,
    // which closes OpenAL. A second call finds a null pointer, and delete ignores that.
    Sound_DeleteAll();
    delete TheSoundHardware;
    TheSoundHardware = nullptr;
    MusicSoundName.clear();
}

// Shuts everything down before the player is reset, since SoundHardware's destructor still uses
// HostMusicPlayer.
void Sound_Reset()
{
    Sound_Shutdown();
    CurrentSoundFileName.clear();
    HostMusicPlayer_Reset();
}
