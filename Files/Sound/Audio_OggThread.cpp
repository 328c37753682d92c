#include "Sound/Audio_OggThread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"

std::atomic<bool> OggThreadsSuspended{false};

namespace {

std::atomic<bool> s_manualPasses{false};

}  // namespace

void Ogg_SetManualPasses(bool manual)
{
    s_manualPasses = manual;
}

bool Ogg_ManualPasses()
{
    return s_manualPasses;
}

// ------------------------------------------------------------ channel ---

SOggChannel::SOggChannel()
{
    memset(&decoder, 0, sizeof(decoder));
}

SOggChannel::~SOggChannel()
{
    Close();
    if (buffersMade && alcGetCurrentContext() != nullptr) alDeleteBuffers(2, buffers);
    buffersMade = false;
    free(block);
    block = nullptr;
}

bool SOggChannel::Init(int32_t source)
{
    sourceId = source;
    Audio_CheckALError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckALError("SOggChannel alGenBuffers");
    buffersMade = true;
    block = static_cast<uint8_t*>(malloc(kOggBlockBytes));
    return block != nullptr;
}

bool SOggChannel::Open(CSoundAsset* source, char* error, size_t errorSize)
{
    Close();
    sound = source;
    info = nullptr;
    int result = 0;
    if (source->streamedFromFile) {
        const char* path = source->resolvedPath != nullptr ? source->resolvedPath : "";
        FILE* file = fopen(path, "rb");
        if (file == nullptr) {
            snprintf(error, errorSize, "Could not open Ogg file %s\n", path);
            return false;
        }
        result = ov_open(file, &decoder, nullptr, 0);
        if (result != 0) {
            fclose(file);
            snprintf(error, errorSize, "ov_open error %d\n", result);
            return false;
        }
    } else {
        memoryPosition = 0;
        result = ov_open_callbacks(this, &decoder, nullptr, 0, OggMemoryCallbacks);
        if (result != 0) {
            snprintf(error, errorSize, "ov_open_callbacks error %d\n", result);
            return false;
        }
    }
    decoderOpen = true;
    info = ov_info(&decoder, -1);
    // Only mono and stereo reach an OpenAL format; more channels would be
    // played as a garbled stereo stream.
    if (info == nullptr || info->channels < 1 || info->channels > 2) {
        snprintf(error, errorSize, "Ogg stream %s has %d channels: only mono and stereo can play\n",
                 source->fileName != nullptr ? source->fileName : "", info != nullptr ? info->channels : 0);
        Close();
        return false;
    }
    return true;
}

void SOggChannel::Close()
{
    if (decoderOpen) ov_clear(&decoder);
    decoderOpen = false;
    info = nullptr;
    memset(&decoder, 0, sizeof(decoder));
}

// ---------------------------------------------------- memory streams ---

namespace {

int64_t DataSize(const SOggChannel* channel)
{
    const CSoundAsset* sound = channel->sound;
    return sound != nullptr && sound->compressedData != nullptr && sound->compressedSize > 0 ? sound->compressedSize : 0;
}

}  // namespace

size_t OggMemoryRead(void* destination, size_t size, size_t count, void* source)
{
    auto* channel = static_cast<SOggChannel*>(source);
    const int64_t total = DataSize(channel);
    if (size == 0 || count == 0 || channel->memoryPosition >= total) return 0;
    const uint64_t wanted = uint64_t(size) * uint64_t(count);
    const uint64_t left = uint64_t(total - channel->memoryPosition);
    const size_t bytes = size_t(std::min(wanted, left));
    memcpy(destination, channel->sound->compressedData + channel->memoryPosition, bytes);
    channel->memoryPosition += int64_t(bytes);
    return bytes;
}

int OggMemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* channel = static_cast<SOggChannel*>(source);
    const int64_t total = DataSize(channel);
    int64_t position = 0;
    switch (whence) {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position = channel->memoryPosition + offset;
        break;
    case SEEK_END:
        position = total + offset;
        break;
    default:
        return -1;
    }
    // Nothing lies before the data.
    if (position < 0) return -1;
    if (position > total) {
        channel->memoryPosition = total;
        return -1;
    }
    channel->memoryPosition = position;
    return 0;
}

int OggMemoryClose(void*)
{
    return 0;
}

long OggMemoryTell(void* source)
{
    return long(static_cast<SOggChannel*>(source)->memoryPosition);
}

const ov_callbacks OggMemoryCallbacks = {OggMemoryRead, OggMemorySeek, OggMemoryClose, OggMemoryTell};

// ------------------------------------------------------------- worker ---

OggWorker::OggWorker() : lock("OggMutex") {}

void OggWorker::Log(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    MutexScope scope(lock);
    const size_t room = sizeof(logText) - 1 - logLength;
    const size_t length = std::min(strlen(line), room);
    memcpy(logText + logLength, line, length);
    logLength += length;
    logText[logLength] = '\0';
    logPending = true;
}

void OggWorker::FlushLog(int32_t prefix)
{
    MutexScope scope(lock);
    if (!logPending) return;
    DebugConsole->Output("(%d): ", prefix);
    DebugConsole->Output("%s", logText);
    logText[0] = '\0';
    logLength = 0;
    logPending = false;
}

int32_t OggWorker::ReadHalf(SOggChannel& channel, bool loop)
{
    char* half = reinterpret_cast<char*>(channel.Half());
    int32_t bytes = 0;
    // A rewind after which nothing can be read again would loop forever.
    bool rewound = false;
    while (bytes < kOggHalfBytes) {
        int bitstream = 0;
        const long read = ov_read(&channel.decoder, half + bytes, kOggHalfBytes - bytes, &bitstream);
        if (read < 0) {
            Log("ov_read error: %d\n", int(read));
            return 0;
        }
        if (read > 0) {
            bytes += int32_t(read);
            rewound = false;
            continue;
        }
        if (!loop || rewound) break;
        const int error = ov_raw_seek(&channel.decoder, 0);
        if (error != 0) {
            Log("ov_raw_seek error %d\n", error);
            break;
        }
        rewound = true;
    }
    return bytes;
}

// ------------------------------------------------------ stream thread ---
// (the thread body, its commands and the stream information)

OggThread::OggThread() = default;

OggThread::~OggThread()
{
    Destroy();
}

bool OggThread::Init(int32_t, int32_t, int32_t)
{
    return false;
}

void OggThread::Play(int32_t, CSoundAsset*, bool, int32_t, float) {}
void OggThread::Stop(int32_t) {}
void OggThread::MarkPaused(int32_t, bool) {}
void OggThread::Quit()
{
    Destroy();
}
void OggThread::WaitSuspended() {}
bool OggThread::Pass()
{
    return false;
}
int32_t OggThread::FillBuffer(SOggChannel&, ALuint, bool)
{
    return 0;
}
int OggThread::Run(CThread*)
{
    return 0;
}
void OggThread::StopChannel(SOggChannel&) {}
void OggThread::Leave() {}
void OggThread::Destroy()
{
    delete[] channels;
    channels = nullptr;
    delete[] commands;
    commands = nullptr;
    channelCount = 0;
    created = false;
}

void Ogg_ReadStreamInfo(CSoundAsset*) {}
