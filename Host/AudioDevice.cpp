#include "Host/AudioDevice.h"

#include <SDL.h>
#include <strings.h>
#include <unistd.h>

#include "Base/Console.h"

CHostAudioDevice::~CHostAudioDevice() { Close(); }

bool CHostAudioDevice::Open(const SHostAudioRequest& request)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        DebugConsole->Output("Audio output: the audio driver did not start: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = request.frequency;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = Uint8(request.channels);
    wanted.samples = 1024;
    wanted.callback = Callback;
    wanted.userdata = this;
    // The sample format stays float: the library converts when the
    // hardware wants another, so the callback always fills floats.
    const int changes = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | (request.allowChannelChange ? SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0);
    SDL_AudioSpec obtained{};
    m_render = request.render;
    m_context = request.context;
    m_id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, changes);
    if (m_id == 0) {
        DebugConsole->Output("Audio output: no output device opened: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_frequency = obtained.freq;
    m_channels = obtained.channels;
    return true;
}

bool CHostAudioDevice::Start()
{
    if (m_id == 0) return false;
    SDL_PauseAudioDevice(m_id, 0);
    return true;
}

// Pausing takes the device's lock, which the audio thread holds for the
// whole callback, so no callback is running once it returns.
void CHostAudioDevice::Stop()
{
    if (m_id != 0) SDL_PauseAudioDevice(m_id, 1);
}

void CHostAudioDevice::Close()
{
    if (m_id == 0) return;
    SDL_CloseAudioDevice(m_id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_id = 0;
    m_frequency = 0;
    m_channels = 0;
}

void CHostAudioDevice::Callback(void* self, uint8_t* stream, int len)
{
    CHostAudioDevice* device = static_cast<CHostAudioDevice*>(self);
    const int32_t frameBytes = int32_t(sizeof(float)) * device->m_channels;
    if (device->m_render == nullptr || frameBytes <= 0) {
        SDL_memset(stream, 0, size_t(len));
        return;
    }
    device->m_render(device->m_context, reinterpret_cast<float*>(stream), len / frameBytes);
}

// ------------------------------------------------------------- music ---

CHostMusicPlayer HostMusicPlayer;

bool CHostMusicPlayer::Play(const char* path, bool loop)
{
    if (access(path, R_OK) != 0) {
        m_path.clear();
        m_playing = false;
        return false;
    }
    if (strcasecmp(path, m_path.c_str()) != 0) {
        m_path = path;
        ++m_loads;
    }
    m_loop = loop;
    m_playing = true;
    m_paused = false;
    ++m_plays;
    return true;
}

void CHostMusicPlayer::Stop()
{
    m_playing = false;
    m_paused = false;
}

void CHostMusicPlayer::Pause()
{
    if (m_playing) m_paused = true;
}

void CHostMusicPlayer::Resume() { m_paused = false; }

void HostMusicPlayer_Reset() { HostMusicPlayer.Reset(); }
