// Ogg Vorbis streaming: a stream channel (one decoder, its OpenAL source and
// two 16 KB buffers), the stream threads that own a fixed set of channels
// and stream each into its own source, the in-memory stream callbacks and
// the reader of a stream's length and format. Sync groups (Audio_OggSync.h)
// reuse the channel and the buffer reading of this file.
//
// Each worker's loop is one pass function called every 16 ms. When passes
// are manual (Ogg_SetManualPasses; the tests on the test output device),
// no thread is started: the caller runs the passes between rendered
// blocks, so what is streamed does not depend on timing.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include <tremor/ivorbisfile.h>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

struct CSoundAsset;

// Set by the Ogg audio manager: while set, every stream and sync-group
// thread does nothing but acknowledge it.
extern std::atomic<bool> OggThreadsSuspended;

// Manual passes: Init starts no thread (tests). Off at start and after
// the manager's reset.
void Ogg_SetManualPasses(bool manual);
bool Ogg_ManualPasses();

// Channel states.
constexpr int32_t kOggIdle = 0;
constexpr int32_t kOggPlaying = 1;
constexpr int32_t kOggLooping = 2;
constexpr int32_t kOggDraining = 3;

// Command bits.
constexpr uint8_t kOggCommandPlay = 1;
constexpr uint8_t kOggCommandLoop = 2;
constexpr uint8_t kOggCommandPaused = 4;
constexpr uint8_t kOggCommandStop = 8;
constexpr uint8_t kOggCommandSeek = 0x10;

constexpr int32_t kOggHalfBytes = 16384;
constexpr int32_t kOggBlockBytes = 2 * kOggHalfBytes;

struct SOggChannel {
    SOggChannel();
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Keeps the source (0 or -1 for none), makes the two buffers and the
    // decode block. False when the block cannot be had.
    bool Init(int32_t source);

    // Opens the sound's stream: from its resolved path when it is streamed
    // from a file, else from its in-memory Ogg data through the memory
    // callbacks (position 0). On success `info` is set and true answered;
    // on failure the reason is written to `error` (the formats of the
    // stream threads' log lines: "Could not open Ogg file %s\n",
    // "ov_open error %d\n", "ov_open_callbacks error %d\n", or the refusal
    // of a stream of more than two channels) and nothing stays open.
    bool Open(CSoundAsset* source, char* error, size_t errorSize);
    // Closes the decoder (ov_clear) when open.
    void Close();
    bool IsOpen() const { return decoderOpen; }
    // The half the next read fills.
    uint8_t* Half() { return block + halfIndex * kOggHalfBytes; }
    int32_t Channels() const { return info != nullptr ? info->channels : 1; }
    int32_t Rate() const { return info != nullptr ? int32_t(info->rate) : 44100; }

    OggVorbis_File decoder;
    bool decoderOpen = false;
    vorbis_info* info = nullptr;
    uint8_t* block = nullptr;
    int32_t halfIndex = 0;
    ALuint buffers[2] = {0, 0};
    bool buffersMade = false;
    int32_t sourceId = 0;
    int32_t sourceIndex = -1;
    CSoundAsset* sound = nullptr;
    int64_t memoryPosition = 0;
    int32_t state = kOggIdle;
    uint8_t busy = 0;
    uint8_t command = 0;
    CSoundAsset* pendingSound = nullptr;
    int32_t playMask = 1;
    int32_t refills = 0;
    int32_t seekMs = 0;
    float startSeconds = 0.0f;
    float mixGain = 1.0f;
    int64_t lengthSamples = INT64_MAX;
};

// The in-memory stream callbacks; the data source is the SOggChannel whose
// `sound` holds the Ogg data.
size_t OggMemoryRead(void* destination, size_t size, size_t count, void* channel);
int OggMemorySeek(void* channel, ogg_int64_t offset, int whence);
int OggMemoryClose(void* channel);
long OggMemoryTell(void* channel);
extern const ov_callbacks OggMemoryCallbacks;

// Reads a streamed sound's length (seconds), rate, channel count and total
// samples into it; a file-streamed sound first gets its bundle path.
// Nothing is written on any failure.
void Ogg_ReadStreamInfo(CSoundAsset* sound);

// What stream threads and sync-group threads share: the log text the
// manager prints, the "OggMutex" and the reading of one half-buffer.
class OggWorker {
public:
    OggWorker();
    virtual ~OggWorker() = default;
    OggWorker(const OggWorker&) = delete;
    OggWorker& operator=(const OggWorker&) = delete;

    void Lock() { lock.Lock(); }
    void Unlock() { lock.Unlock(); }
    // Formats (at most 255 characters) and appends to the log text as far
    // as its 2,048 bytes allow.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Prints "(%d): " with the prefix and the pending text on the debug
    // console and empties it.
    void FlushLog(int32_t prefix);

    // Reads up to 16,384 bytes of 16-bit samples into the channel's current
    // half: at the end of the stream a looping read rewinds (a rewind that
    // fails, or after which nothing more can be read, ends the read), a
    // read error logs "ov_read error: %d\n" and answers 0. Answers the
    // bytes read; the half index is not moved.
    int32_t ReadHalf(SOggChannel& channel, bool loop);

    char logText[2048] = {};
    size_t logLength = 0;
    bool logPending = false;
    bool exitRequested = false;
    bool created = false;
    Mutex lock;
    CThread thread;
    std::atomic<bool> suspendedAck{false};
};

class OggThread : public OggWorker {
public:
    OggThread();
    ~OggThread() override;

    // Channels for sources firstIndex + i x stride (i below count); false
    // when the last is not below the audio system's source count, or the
    // thread does not start ("Error %d creating ogg thread\n").
    bool Init(int32_t firstIndex, int32_t stride, int32_t count);
    void Play(int32_t index, CSoundAsset* sound, bool loop, int32_t playMask, float startSeconds);
    void Stop(int32_t index);
    void MarkPaused(int32_t index, bool paused);
    // Sets the exit request, joins the thread (or, with manual passes,
    // leaves as the thread would) and frees the channels.
    void Quit();
    // Spins until the thread has acknowledged the suspend flag, then
    // prints "Ogg thread %d suspended\n".
    void WaitSuspended();
    void FlushLog() { OggWorker::FlushLog(firstSourceIndex); }

    // One pass of the thread body; false once the thread should leave.
    bool Pass();
    // Fills one OpenAL buffer from the channel's current half and toggles
    // the half: the bytes read, 0 when nothing could be read.
    int32_t FillBuffer(SOggChannel& channel, ALuint buffer, bool loop);

    SOggChannel* channels = nullptr;  // channelCount records
    int32_t channelCount = 0;
    int32_t firstSourceIndex = -1;
    uint8_t* commands = nullptr;  // one per channel

private:
    static int Run(CThread* thread);
    // Stops a channel's stream (source stopped, buffers unqueued, decoder
    // closed, state idle, refills 0).
    void StopChannel(SOggChannel& channel);
    // What the body does when it leaves.
    void Leave();
    void Destroy();

    // The channel of a started thread, or null.
    SOggChannel* Channel(int32_t index);
    // A pass's snapshot of the commands; false when asked to leave.
    bool TakeCommands();
    // What a pass does for one channel.
    void Serve(SOggChannel& channel, uint8_t command);
    void StartChannel(SOggChannel& channel, uint8_t command);
    void SeekChannel(SOggChannel& channel);
    // Moves the decoder to the channel's seekMs (nothing at 0).
    void SeekDecoder(SOggChannel& channel);
    // Fills and queues the first one or two buffers; when nothing can be
    // read the channel is stopped and freed, and false answered.
    bool QueueFirstBuffers(SOggChannel& channel);
    void Stream(SOggChannel& channel);
    // busy = 0, under the lock.
    void SetIdle(SOggChannel& channel);

    // A thread runs the passes (else the caller does: manual passes).
    bool threaded = false;
};
