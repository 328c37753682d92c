#include "Host/AudioDevice.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include <vector>

#include "Host/Mp3Decoder.h"
#include "Platform/Console.h"

namespace {

// The sound library's error handler type; its messages are of no use to a
// player, and on a machine without a sound card it prints a dozen of them
// on standard error while the audio driver looks for one.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int error, const char* format, ...);
typedef int (*AlsaSetErrorHandler)(AlsaErrorHandler handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The audio driver loads the sound library itself, by the same name, so a
// handler set here is the one its messages reach. The library stays loaded
// for the rest of the process: unloading it would leave the driver's copy
// pointing at a handler no longer mapped. Without the library there is
// nothing to silence.
void SilenceAlsaErrors()
{
    static bool done = false;
    if (done) return;
    done = true;
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    auto setHandler = reinterpret_cast<AlsaSetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(IgnoreAlsaError);
}

} // namespace

CHostAudioDevice::~CHostAudioDevice() { Close(); }

bool CHostAudioDevice::Open(const SHostAudioRequest& request)
{
    Close();
    SilenceAlsaErrors();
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

namespace {

// The whole file, or false with the reason.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* error)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        *error = strerror(errno);
        return false;
    }
    uint8_t block[65536];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + got);
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *error = "the file could not be read";
    return !failed;
}

} // namespace

bool CHostMusicPlayer::Play(const char* path, bool loop, std::string* error)
{
    std::string reason;
    if (m_path.empty() || strcasecmp(path, m_path.c_str()) != 0) {
        m_path.clear();
        m_playing = false;
        m_paused = false;
        if (m_output != nullptr) m_output->Unload();
        std::vector<uint8_t> bytes;
        SHostDecodedAudio audio;
        bool loaded = ReadWholeFile(path, &bytes, &reason) && HostMp3_Decode(bytes.data(), bytes.size(), &audio, &reason);
        if (loaded && m_output != nullptr && !m_output->Load(audio)) {
            reason = "the sound output refused it";
            loaded = false;
        }
        if (!loaded) {
            if (error != nullptr) *error = reason;
            return false;
        }
        m_path = path;
        ++m_loads;
    }
    m_loop = loop;
    m_playing = true;
    m_paused = false;
    ++m_plays;
    if (m_output != nullptr) m_output->Play(loop, m_volume);
    return true;
}

void CHostMusicPlayer::Stop()
{
    m_playing = false;
    m_paused = false;
    if (m_output != nullptr) m_output->Stop();
}

void CHostMusicPlayer::Pause()
{
    if (!m_playing) return;
    m_paused = true;
    if (m_output != nullptr) m_output->Pause();
}

void CHostMusicPlayer::Resume()
{
    if (!m_paused) return;
    m_paused = false;
    if (m_output != nullptr) m_output->Resume();
}

void CHostMusicPlayer::SetVolume(float volume)
{
    m_volume = volume;
    if (m_output != nullptr) m_output->SetVolume(volume);
}

// With an output, what it hears; without one, what was asked.
bool CHostMusicPlayer::IsPlaying() const
{
    if (!m_playing || m_paused) return false;
    return m_output == nullptr || m_output->IsPlaying();
}

void CHostMusicPlayer::SetOutput(IHostMusicOutput* output)
{
    if (m_output != nullptr) m_output->Unload();
    m_output = output;
    m_path.clear();
    m_playing = false;
    m_paused = false;
}

void CHostMusicPlayer::Reset()
{
    IHostMusicOutput* output = m_output;
    if (output != nullptr) output->Unload();
    *this = CHostMusicPlayer();
    m_output = output;
}

void HostMusicPlayer_Reset() { HostMusicPlayer.Reset(); }
