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
// The music player of the older sound back end. No music decoder is among
// this platform's libraries, so music is silent: the player only records
// what it was asked and answers whether it plays from those calls.
class CHostMusicPlayer {
public:
    // Loads the file at the path (when it differs, ignoring case, from the
    // one loaded) and plays it from the start; false when the file does
    // not exist, which leaves the player without a file.
    bool Play(const char* path, bool loop);
    void Stop();
    void Pause();
    void Resume();
    void SetVolume(float volume) { m_volume = volume; }

    bool IsPlaying() const { return m_playing && !m_paused; }
    const char* Path() const { return m_path.c_str(); }
    bool Loops() const { return m_loop; }
    float Volume() const { return m_volume; }
    // Files loaded and plays started since the last reset.
    int32_t Loads() const { return m_loads; }
    int32_t Plays() const { return m_plays; }

    void Reset() { *this = CHostMusicPlayer(); }

private:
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
