// Sound output through the media library's audio: one playback device that
// pulls 32-bit float frames from a render callback on the library's audio
// thread. The caller asks for a rate and a channel count; the library may
// give another rate, and another channel count when the caller allows it,
// and what it gave is what the callback must fill.
//
// Open, Start, Stop and Close belong to one thread. The callback runs on
// the library's audio thread only between Start and Stop: Stop returns once
// no callback is running, and none runs again until the next Start.
#pragma once

#include <cstdint>
#include <string>

// Fills `frames` interleaved frames of the obtained channel count.
typedef void (*THostAudioRender)(void* context, float* output, int32_t frames);

struct SHostAudioRequest {
    int32_t frequency = 48000;
    int32_t channels = 2;
    // May the library answer with the hardware's own channel count?
    bool allowChannelChange = true;
    THostAudioRender render = nullptr;
    void* context = nullptr;
};

class CHostAudioDevice {
public:
    CHostAudioDevice() = default;
    ~CHostAudioDevice();
    CHostAudioDevice(const CHostAudioDevice&) = delete;
    CHostAudioDevice& operator=(const CHostAudioDevice&) = delete;

    // Starts the library's audio and opens the default output, paused.
    // False (with the library's reason on the debug console) when either
    // fails; an open device is closed first.
    bool Open(const SHostAudioRequest& request);
    bool Start();
    void Stop();
    // Closes the device and stops the library's audio; nothing when closed.
    void Close();

    bool IsOpen() const { return m_id != 0; }
    int32_t Frequency() const { return m_frequency; }
    int32_t Channels() const { return m_channels; }

private:
    static void Callback(void* self, uint8_t* stream, int len);

    uint32_t m_id = 0;
    int32_t m_frequency = 0;
    int32_t m_channels = 0;
    THostAudioRender m_render = nullptr;
    void* m_context = nullptr;
};

// ------------------------------------------------------------- music ---
// The music player of the older sound back end. It reads the whole MP3
// file into memory (a copy: the file may change or go while it plays),
// decodes it, and hands the samples to an output that the sound layer
// above installs, which plays them through the engine's mixer. Without an
// output the player decodes and keeps its state but nothing sounds.

struct SHostDecodedAudio;

class IHostMusicOutput {
public:
    virtual ~IHostMusicOutput() = default;
    // Takes the decoded music in place of what it held; false when it
    // cannot (it then holds nothing).
    virtual bool Load(const SHostDecodedAudio& audio) = 0;
    virtual void Unload() = 0;
    // From the start, at the volume, looping when asked.
    virtual void Play(bool loop, float volume) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetVolume(float volume) = 0;
    // True only while the music sounds: not once stopped, paused or ended.
    virtual bool IsPlaying() const = 0;
};

class CHostMusicPlayer {
public:
    // Loads the file at the path when it differs, ignoring case, from the
    // one loaded, then plays it from the start. False, with the reason in
    // *error, when the file cannot be read or decoded, which leaves the
    // player without a file.
    bool Play(const char* path, bool loop, std::string* error = nullptr);
    void Stop();
    void Pause();
    void Resume();
    void SetVolume(float volume);

    bool IsPlaying() const;
    const char* Path() const { return m_path.c_str(); }
    bool Loops() const { return m_loop; }
    float Volume() const { return m_volume; }
    // Files loaded and plays started since the last reset.
    int32_t Loads() const { return m_loads; }
    int32_t Plays() const { return m_plays; }

    // The output the music goes to (null: none); the loaded music is
    // dropped, so the next Play loads its file again.
    void SetOutput(IHostMusicOutput* output);
    IHostMusicOutput* Output() const { return m_output; }

    // Back to the state at start; the output stays installed but empty.
    void Reset();

private:
    IHostMusicOutput* m_output = nullptr;
    std::string m_path;
    bool m_loop = false;
    bool m_playing = false;
    bool m_paused = false;
    float m_volume = 1.0f;
    int32_t m_loads = 0;
    int32_t m_plays = 0;
};

extern CHostMusicPlayer HostMusicPlayer;

// Tests: the player as at start.
void HostMusicPlayer_Reset();
