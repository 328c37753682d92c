/*
 * Streams Ogg Vorbis sounds into OpenAL sources from a worker that makes a pass about every 16 ms.
 * Callers leave a request in a channel's command fields under the worker's lock. The next pass
 * copies and clears these requests, then opens, seeks, stops or refills each channel without
 * holding the lock while it decodes. A channel decodes into two halves of one block by turns, and
 * each half is handed to one of two OpenAL buffers that circulate through the source's queue. A
 * stream ends in two steps: draining once no data is left, then idle once the source has played
 * what was queued. With manual passes the caller runs the same pass function in place of the
 * thread.
 */
#include "Sound/Audio_OggThread.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "Platform/Console.h"
#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Support/LoadSave.h"

std::atomic<bool> OggThreadsSuspended{false};

namespace {

std::atomic<bool> s_manualPasses{false};

}  // namespace

// Init copies this choice into its own `threaded` flag, so a change affects only workers
// initialised afterwards; one already running keeps its mode.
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
    // Deleting buffers is an OpenAL call and needs a current context, so it is skipped once the
    // context is gone. A channel that never ran Init has made no buffers and skips it too.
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
            // A failed ov_open leaves the file with the caller, so it is closed here. After a
            // successful open the decoder owns it and ov_clear closes it.
            fclose(file);
            snprintf(error, errorSize, "ov_open error %d\n", result);
            return false;
        }
    } else {
        // The position must be reset before the open call, which already reads headers through the
        // callbacks. The channel itself is the data source, so it must stay at the same address
        // while the decoder is open.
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
        // The message above reads `info`, so it has to be written before Close clears that
        // pointer.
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

// Answers 0 when there is no sound, no data or no positive size. The callbacks then see an empty
// stream and never touch a null pointer.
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
    // The product is taken in 64 bits so that it cannot wrap where size_t has 32. Near the end the
    // read is cut short: with 100 bytes in all and the position at 90, a request for 4096 copies
    // 10, and the next call answers 0, which the decoder takes as the end.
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
    // A seek past the end fails but still moves the position to the end: offset 120 in 100 bytes
    // leaves it at 100. A seek before the start fails and leaves the position alone.
    if (position > total) {
        channel->memoryPosition = total;
        return -1;
    }
    channel->memoryPosition = position;
    return 0;
}

// Nothing is released here, because the bytes belong to the sound and not to the decoder.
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
    // The text is formatted into a local line first, so the lock is held only for the append. One
    // byte is kept back for the terminator: at length 2040 there is room for 7 more characters,
    // and the rest of the line is dropped.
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
    // The text goes through "%s" so that a percent sign in it, say from a file name, is not read
    // as a format.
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
        // ov_read may return less than was asked, so the loop goes on until the half is full. A
        // looping stream of 5000 bytes fills one half by passing through 5000, 10000 and 15000 to
        // 16384, with a rewind after each full round. Each successful read clears `rewound`, so
        // only two empty reads in a row end a looping read.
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

namespace {

// A stereo half holds 16384 / 4 = 4096 frames, about 93 ms at 44100 Hz, so several passes fit into
// the time one buffer plays.
constexpr int64_t kPassMilliseconds = 16;

// Open refuses anything but one or two channels, so whatever is not mono here is stereo.
ALenum FormatOf(const SOggChannel& channel)
{
    return channel.Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// After a stop every queued buffer counts as processed.
void UnqueueAll(ALuint source)
{
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

// A start position as whole milliseconds; one past the range (or not a
// number) cannot become an int32.
int32_t WholeMilliseconds(float seconds)
{
    // 1.5 seconds gives 1500. Not-a-number fails both comparisons and gives 0, which SeekDecoder
    // treats as no seek.
    const double milliseconds = double(seconds) * 1000.0;
    if (milliseconds >= double(INT32_MAX)) return INT32_MAX;
    return milliseconds > 0.0 ? int32_t(milliseconds) : 0;
}

}  // namespace

OggThread::OggThread() = default;

OggThread::~OggThread()
{
    Quit();
}

bool OggThread::Init(int32_t firstIndex, int32_t stride, int32_t count)
{
    // The last source index is computed in 64 bits so that large arguments cannot overflow: first
    // 2, stride 4 and count 8 give 2 + 4 * 7 = 30, which must lie below the source count.
    if (count <= 0 || stride <= 0 || int64_t(firstIndex) + int64_t(stride) * (count - 1) >= Audio_SourceCount()) {
        return false;
    }
    channels = new SOggChannel[size_t(count)];
    commands = new uint8_t[size_t(count)]();
    channelCount = count;
    firstSourceIndex = firstIndex;
    exitRequested = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = firstIndex + i * stride;
        channels[i].sourceIndex = index;
        if (!channels[i].Init(int32_t(Audio_SourceAt(index)))) {
            DebugConsole->Output("Error %d creating ogg thread\n", ENOMEM);
            Destroy();
            return false;
        }
    }
    threaded = !Ogg_ManualPasses();
    if (threaded && !thread.Start(Run, this)) {
        DebugConsole->Output("Error %d creating ogg thread\n", thread.ErrorCode());
        Destroy();
        return false;
    }
    // Channel answers null until this is set, so Play, Stop and MarkPaused do nothing on a worker
    // that failed to initialise or has quit.
    created = true;
    return true;
}

SOggChannel* OggThread::Channel(int32_t index)
{
    return created && index >= 0 && index < channelCount ? &channels[index] : nullptr;
}

void OggThread::Play(int32_t index, CSoundAsset* sound, bool loop, int32_t playMask, float startSeconds)
{
    MutexScope scope(lock);
    SOggChannel* channel = Channel(index);
    if (channel == nullptr) return;
    // The assignment replaces any command not yet taken, so a play after a pending stop wins, and
    // Stop likewise discards a pending play. `busy` is raised here rather than when the stream
    // opens, so the channel counts as taken from the moment of the request.
    channel->command = kOggCommandPlay | (loop ? kOggCommandLoop : 0);
    channel->startSeconds = startSeconds > 0.0f ? startSeconds : 0.0f;
    if (startSeconds > 0.0f) channel->command |= kOggCommandSeek;
    channel->playMask = playMask;
    channel->pendingSound = sound;
    channel->busy = 1;
    channel->refills = 0;
}

void OggThread::Stop(int32_t index)
{
    MutexScope scope(lock);
    if (SOggChannel* channel = Channel(index)) channel->command = kOggCommandStop;
}

void OggThread::MarkPaused(int32_t index, bool paused)
{
    MutexScope scope(lock);
    SOggChannel* channel = Channel(index);
    // This only edits a play that no pass has taken yet: command 1 becomes 5 when paused and 1
    // again when resumed. Once the command is taken it reads 0 and the call does nothing.
    if (channel == nullptr || (channel->command & kOggCommandPlay) == 0) return;
    channel->command = paused ? channel->command | kOggCommandPaused : channel->command & ~kOggCommandPaused;
}

void OggThread::Quit()
{
    if (!created) return;
    // The lock must be released before the join, because the worker needs it both to see the
    // request in TakeCommands and to clean up in Leave. The channels are freed only after that.
    Lock();
    exitRequested = true;
    Unlock();
    // Without a thread the caller leaves in its place.
    if (threaded) {
        thread.Join();
    } else {
        Leave();
    }
    Destroy();
}

// OggThreadsSuspended must be set before this call, since the loop ends only when a pass has
// stored that flag. With manual passes, the first pass made here does so and returns without
// serving a channel.
void OggThread::WaitSuspended()
{
    if (!created) return;
    while (!suspendedAck) {
        if (threaded) {
            sched_yield();
        } else {
            Pass();
        }
    }
    DebugConsole->Output("Ogg thread %d suspended\n", firstSourceIndex);
}

int OggThread::Run(CThread* thread)
{
    auto* self = static_cast<OggThread*>(thread->UserData());
    for (;;) {
        const int64_t start = Timing_Time();
        if (!self->Pass()) break;
        // The sleep is what remains of the period: a pass of 5 ms sleeps 11, and one of 16 ms or
        // more is followed at once by the next.
        const int64_t elapsed = (Timing_Time() - start) / 1000;
        if (elapsed < kPassMilliseconds) Thread_SleepMs(kPassMilliseconds - elapsed);
    }
    self->Leave();
    return 0;
}

bool OggThread::Pass()
{
    // The acknowledgement is stored at the start of a pass, never in the middle of one, so a true
    // value means the worker has finished with its channels. Commands left meanwhile stay pending.
    suspendedAck = OggThreadsSuspended.load();
    if (suspendedAck) return true;
    if (!TakeCommands()) return false;
    for (int32_t i = 0; i < channelCount; ++i) {
        if (commands[i] != 0 || channels[i].state != kOggIdle) Serve(channels[i], commands[i]);
    }
    return true;
}

// Copies the requests under the lock so that the rest of the pass can decode without blocking
// callers. Clearing `command` makes each request act once, while `startSeconds` and `pendingSound`
// stay and are copied again every pass.
bool OggThread::TakeCommands()
{
    MutexScope scope(lock);
    if (exitRequested) return false;
    for (int32_t i = 0; i < channelCount; ++i) {
        SOggChannel& channel = channels[i];
        commands[i] = channel.command;
        channel.sound = channel.pendingSound;
        channel.seekMs = WholeMilliseconds(channel.startSeconds);
        channel.command = 0;
    }
    return true;
}

// A stop wins over whatever was asked with it; a play first ends the
// stream the channel was playing.
void OggThread::Serve(SOggChannel& channel, uint8_t command)
{
    const bool stop = (command & kOggCommandStop) != 0;
    if ((stop || (command & kOggCommandPlay) != 0) && channel.state != kOggIdle) StopChannel(channel);
    if (stop) {
        SetIdle(channel);
        return;
    }
    if ((command & kOggCommandPlay) != 0) {
        StartChannel(channel, command);
    } else if ((command & kOggCommandSeek) != 0 && channel.state != kOggIdle) {
        SeekChannel(channel);
    }
    if (channel.state != kOggIdle) Stream(channel);
}

// Play sets `busy` under the same lock. Leave already holds it, so it clears the field directly
// instead of calling this.
void OggThread::SetIdle(SOggChannel& channel)
{
    MutexScope scope(lock);
    channel.busy = 0;
}

void OggThread::StartChannel(SOggChannel& channel, uint8_t command)
{
    char error[256];
    if (!channel.Open(channel.sound, error, sizeof error)) {
        Log("%s", error);
        SetIdle(channel);
        return;
    }
    // The state must be set before SeekDecoder and QueueFirstBuffers, since both read it to decide
    // whether the stream wraps.
    channel.state = (command & kOggCommandLoop) != 0 ? kOggLooping : kOggPlaying;
    channel.refills = 0;
    const ALuint source = ALuint(channel.sourceId);
    // A source with a buffer attached directly cannot take a queue, so that buffer is removed
    // first. Source looping goes off as well: it would repeat the queued buffers, whereas the
    // whole stream is looped by rewinding in ReadHalf.
    alSourcei(source, AL_BUFFER, 0);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) Log("AL Error %x detaching buffer\n", unsigned(e));
    alSourcei(source, AL_LOOPING, 0);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) Log("AL Error %x set looping to false\n", unsigned(e));
    if ((command & kOggCommandSeek) != 0) SeekDecoder(channel);
    if (!QueueFirstBuffers(channel)) return;
    alSetPlayMask(channel.playMask);
    alSourcePlay(source);
    // A pause asked for before the stream started holds it at its start.
    if ((command & kOggCommandPaused) != 0) alSourcePause(source);
}

void OggThread::SeekChannel(SOggChannel& channel)
{
    const ALuint source = ALuint(channel.sourceId);
    // The state is read before the stop below overwrites it, so that a paused source can be paused
    // again at its new position.
    const ALint was = Audio_SourceInt(source, AL_SOURCE_STATE, AL_INITIAL);
    alSourceStop(source);
    UnqueueAll(source);
    channel.refills = 0;
    // Data lies ahead again: the channel streams on rather than draining.
    if (channel.state == kOggDraining) channel.state = kOggPlaying;
    SeekDecoder(channel);
    if (!QueueFirstBuffers(channel)) return;
    alSetPlayMask(channel.playMask);
    alSourcePlay(source);
    alSourcef(source, AL_SAMPLE_OFFSET, 0.0f);
    if (was == AL_PAUSED) alSourcePause(source);
}

// Past the end a looping stream wraps and any other ends (its next read
// finds nothing), rather than playing on from where it stood.
void OggThread::SeekDecoder(SOggChannel& channel)
{
    if (channel.seekMs <= 0) return;
    const ogg_int64_t length = ov_time_total(&channel.decoder, -1);
    ogg_int64_t target = channel.seekMs;
    // With a length of 4000 ms and a target of 9500, a looping stream lands at 9500 % 4000 = 1500,
    // while any other is moved to its last sample. The length can be zero or a negative error
    // code, in which case neither rule applies and the seek is tried as given.
    if (length > 0 && target >= length && channel.state != kOggLooping) {
        ov_pcm_seek(&channel.decoder, ov_pcm_total(&channel.decoder, -1));
        return;
    }
    if (length > 0) target %= length;
    const int error = ov_time_seek(&channel.decoder, target);
    if (error != 0) Log("ov_time_seek error %d\n", error);
}

bool OggThread::QueueFirstBuffers(SOggChannel& channel)
{
    const bool loop = channel.state == kOggLooping;
    channel.halfIndex = 0;
    if (FillBuffer(channel, channel.buffers[0], loop) == 0) {
        StopChannel(channel);
        SetIdle(channel);
        return false;
    }
    // A very short sound may fill only the first buffer. Just that one is queued then, and Stream
    // finds the end when it tries to refill it.
    const ALsizei count = FillBuffer(channel, channel.buffers[1], loop) > 0 ? 2 : 1;
    alSourceQueueBuffers(ALuint(channel.sourceId), count, channel.buffers);
    return true;
}

int32_t OggThread::FillBuffer(SOggChannel& channel, ALuint buffer, bool loop)
{
    const int32_t bytes = ReadHalf(channel, loop);
    // alBufferData copies the samples, so the half can be written again later. The half index
    // moves even when nothing was read.
    if (bytes > 0) alBufferData(buffer, FormatOf(channel), channel.Half(), bytes, channel.Rate());
    channel.halfIndex ^= 1;
    return bytes;
}

// Each processed buffer is refilled and queued again; the stream ends once
// the data has run out and the source has played what was queued.
void OggThread::Stream(SOggChannel& channel)
{
    const ALuint source = ALuint(channel.sourceId);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        ++channel.refills;
        if (FillBuffer(channel, buffer, channel.state == kOggLooping) == 0) {
            // The empty buffer is left out of the queue, while the other one may still be playing.
            // The channel therefore only drains here and is freed further down, when the source
            // has stopped.
            channel.state = kOggDraining;
        } else {
            alSourceQueueBuffers(source, 1, &buffer);
        }
    }
    if (Audio_SourceInt(source, AL_SOURCE_STATE, AL_INITIAL) != AL_STOPPED) return;
    if (channel.state == kOggDraining) {
        StopChannel(channel);
        SetIdle(channel);
    } else {
        // The source stopped although the stream still has data, so the queue ran dry before this
        // pass. Starting it again plays the buffers just queued. A paused source does not get
        // here, because its state is not AL_STOPPED.
        alSourcePlay(source);
    }
}

// The source is stopped first, because only then do all its buffers count as processed and can be
// unqueued, which they must be before they can be filled again. Neither the lock nor `busy` is
// touched: Leave calls this with the lock held, and a play that replaces a running stream must
// keep the channel busy.
void OggThread::StopChannel(SOggChannel& channel)
{
    const ALuint source = ALuint(channel.sourceId);
    alSourceStop(source);
    UnqueueAll(source);
    channel.Close();
    channel.state = kOggIdle;
    channel.refills = 0;
}

void OggThread::Leave()
{
    MutexScope scope(lock);
    for (int32_t i = 0; i < channelCount; ++i) {
        SOggChannel& channel = channels[i];
        if (channel.state == kOggIdle) continue;
        StopChannel(channel);
        channel.busy = 0;
    }
}

// Returns the worker to its state before Init, so a second Quit finds nothing to do and Init can
// run again.
void OggThread::Destroy()
{
    delete[] channels;
    channels = nullptr;
    delete[] commands;
    commands = nullptr;
    channelCount = 0;
    created = false;
    threaded = false;
}

// ---------------------------------------------------- stream facts ---

namespace {

// The line for a file-streamed sound whose file is not in the bundle.
void ReportMissingStreamFile(const CSoundAsset* sound)
{
    const char* name = sound->fileName != nullptr ? sound->fileName : "";
    char path[kLoadSavePathCapacity];
    LoadSave_MapBundlePath(path, name);
    DebugConsole->Output("can't find file for %s at %s\n", name, path);
}

}  // namespace

void Ogg_ReadStreamInfo(CSoundAsset* sound)
{
    if (sound == nullptr) return;
    if (sound->streamedFromFile && !Audio_ResolveStreamPath(sound)) {
        ReportMissingStreamFile(sound);
        return;
    }
    // This channel never runs Init, so it has no buffers, block or source. Opening, reading the
    // facts and closing in the destructor need only the decoder.
    SOggChannel channel;
    char error[256];
    if (!channel.Open(sound, error, sizeof error)) return;
    const ogg_int64_t total = ov_pcm_total(&channel.decoder, -1);
    // An unseekable stream has no known length.
    const int64_t frames = total > 0 ? int64_t(total) : 0;
    // 88200 frames at 44100 Hz give 2.0 seconds, and an unknown length is stored as 0.
    sound->length = channel.Rate() > 0 ? float(double(frames) / channel.Rate()) : 0.0f;
    sound->sampleRate = channel.Rate();
    sound->channels = channel.Channels();
    sound->totalFrames = frames;
}
