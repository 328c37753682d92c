#include "Host/AudioCapture.h"

#include <SDL.h>

#include <algorithm>

#include "Platform/Console.h"

namespace {

// The library's usual callback size: about 20 ms of input at 48 kHz.
constexpr int64_t kMaxBlockFrames = 1024;
// The rate asked for when the library cannot say what the input's own is.
constexpr int32_t kFallbackRate = 48000;

// The input chosen for the next Open.
bool UseMemorySource = false;
int32_t MemorySourceRate = 0;
// The open memory input, fed on the test's thread.
CHostAudioCapture* MemoryInput = nullptr;

// bufferFrames at `frequency` rescaled to `rate`, as a power of two of at
// most kMaxBlockFrames frames (the library wants powers of two).
int32_t BlockFramesFor(int32_t frequency, int32_t bufferFrames, int32_t rate)
{
    int64_t wanted = kMaxBlockFrames;
    if (frequency > 0 && bufferFrames > 0) wanted = std::min(wanted, int64_t(bufferFrames) * rate / frequency);
    int32_t block = 1;
    while (block * 2 <= wanted) block *= 2;
    return block;
}

// The default input's own rate, when the driver can tell.
int32_t LibraryInputRate()
{
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 1) != 0 || spec.freq <= 0) return kFallbackRate;
    SDL_free(name);
    return spec.freq;
}

}  // namespace

void HostAudioCapture_UseLibrary() { UseMemorySource = false; }

void HostAudioCapture_UseMemorySource(int32_t rate)
{
    UseMemorySource = true;
    MemorySourceRate = rate;
}

void HostAudioCapture_Reset() { HostAudioCapture_UseLibrary(); }

bool HostAudioCapture_Feed(const int16_t* samples, int32_t count)
{
    CHostAudioCapture* input = MemoryInput;
    if (input == nullptr || !input->m_started || input->m_callback == nullptr) return false;
    for (int32_t done = 0; done < count;) {
        const int32_t frames = std::min(input->m_blockFrames, count - done);
        input->m_callback(input->m_context, reinterpret_cast<const uint8_t*>(samples + done),
                          frames * int32_t(sizeof(int16_t)));
        done += frames;
    }
    return true;
}

CHostAudioCapture::~CHostAudioCapture() { Close(); }

bool CHostAudioCapture::Open(int32_t frequency, int32_t bufferFrames, THostCaptureCallback callback, void* context)
{
    Close();
    m_callback = callback;
    m_context = context;
    if (!UseMemorySource) return OpenLibrary(frequency, bufferFrames);
    if (MemorySourceRate < 1) {
        DebugConsole->Output("Audio capture: the memory source's rate %d is not valid\n", MemorySourceRate);
        return false;
    }
    m_memory = true;
    m_rate = MemorySourceRate;
    m_blockFrames = BlockFramesFor(frequency, bufferFrames, m_rate);
    MemoryInput = this;
    return true;
}

// The sample format and rate are fixed: the library converts whatever the
// hardware delivers into them.
bool CHostAudioCapture::OpenLibrary(int32_t frequency, int32_t bufferFrames)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        DebugConsole->Output("Audio capture: the audio driver did not start: %s\n", SDL_GetError());
        return false;
    }
    const int32_t rate = LibraryInputRate();
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = Uint16(BlockFramesFor(frequency, bufferFrames, rate));
    wanted.callback = Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    m_id = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
    if (m_id == 0) {
        DebugConsole->Output("Audio capture: no input device opened: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_rate = rate;
    m_blockFrames = obtained.samples;
    return true;
}

bool CHostAudioCapture::Start()
{
    if (!IsOpen()) return false;
    if (m_id != 0) SDL_PauseAudioDevice(m_id, 0);
    m_started = true;
    return true;
}

// Pausing takes the device's lock, which the audio thread holds for the
// whole callback, so no callback is running once it returns.
void CHostAudioCapture::Stop()
{
    if (m_id != 0) SDL_PauseAudioDevice(m_id, 1);
    m_started = false;
}

void CHostAudioCapture::Close()
{
    if (m_id != 0) {
        SDL_CloseAudioDevice(m_id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (MemoryInput == this) MemoryInput = nullptr;
    m_id = 0;
    m_memory = false;
    m_started = false;
    m_rate = 0;
    m_blockFrames = 0;
}

void CHostAudioCapture::Callback(void* self, uint8_t* stream, int len)
{
    CHostAudioCapture* input = static_cast<CHostAudioCapture*>(self);
    if (input->m_callback != nullptr) input->m_callback(input->m_context, stream, len);
}
