// The engine's own OpenAL subset: one current context with its listener,
// sources and buffers (ALc.cpp), the software mixer (ALu), the output
// devices with the device calls, the ALUT-style layer and the WAV loader
// (ALCdevice.cpp), and the capture device (ALCcapture.cpp). Every call
// keeps the standard's name, arguments and enumeration values; only this
// subset exists. No OpenAL library is involved.
//
// Every al* call acts on CurrentALContext and holds its recursive "ALC"
// lock from entry to exit; the mixer holds it for each block and again for
// the advance after it, so a call never overlaps a mixed block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Mutex.h"

typedef char ALboolean;
typedef char ALchar;
typedef int32_t ALint;
typedef uint32_t ALuint;
typedef int32_t ALsizei;
typedef int32_t ALenum;
typedef float ALfloat;
typedef void ALvoid;
typedef char ALCboolean;
typedef char ALCchar;
typedef int32_t ALCint;
typedef int32_t ALCsizei;
typedef int32_t ALCenum;
typedef uint32_t ALCuint;
typedef void ALCvoid;

// The microsecond time of the latest audio tick (Timing_Time): written by
// the sound module's frame tick, stamped on a source by alSourcePlay and
// used by the mixer to start the source at the matching frame.
extern std::atomic<int64_t> AudioTickTime;

constexpr ALboolean AL_FALSE = 0;
constexpr ALboolean AL_TRUE = 1;

// ------------------------------------------------------------- formats ---
constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;
constexpr ALenum AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr ALenum AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

// Channels and bytes per sample of a format; 0 for an unknown one.
ALint AL_ChannelsFromFormat(ALenum format);
ALint AL_BytesFromFormat(ALenum format);

// -------------------------------------------------------------- states ---
constexpr ALint AL_INITIAL = 0x1011;
constexpr ALint AL_PLAYING = 0x1012;
constexpr ALint AL_PAUSED = 0x1013;
constexpr ALint AL_STOPPED = 0x1014;
constexpr ALint AL_UNDETERMINED = 0x1030;

// -------------------------------------------------------------- errors ---
constexpr ALenum AL_NO_ERROR = 0;
constexpr ALenum AL_INVALID_NAME = 0xA001;
constexpr ALenum AL_INVALID_ENUM = 0xA002;
constexpr ALenum AL_INVALID_VALUE = 0xA003;
constexpr ALenum AL_OUT_OF_MEMORY = 0xA005;

// ----------------------------------------------------- distance models ---
constexpr ALenum AL_NONE = 0;
constexpr ALenum AL_DISTANCE_MODEL = 0xD000;
constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;

// ---------------------------------------------------------- parameters ---
constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
constexpr ALenum AL_PITCH = 0x1003;
constexpr ALenum AL_POSITION = 0x1004;
constexpr ALenum AL_DIRECTION = 0x1005;
constexpr ALenum AL_VELOCITY = 0x1006;
constexpr ALenum AL_LOOPING = 0x1007;
constexpr ALenum AL_BUFFER = 0x1009;
constexpr ALenum AL_GAIN = 0x100A;
constexpr ALenum AL_MIN_GAIN = 0x100D;
constexpr ALenum AL_MAX_GAIN = 0x100E;
constexpr ALenum AL_ORIENTATION = 0x100F;
constexpr ALenum AL_SOURCE_STATE = 0x1010;
constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
constexpr ALenum AL_MAX_DISTANCE = 0x1023;
constexpr ALenum AL_SEC_OFFSET = 0x1024;
constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
constexpr ALenum AL_BYTE_OFFSET = 0x1026;
constexpr ALenum AL_SOURCE_TYPE = 0x1027;
constexpr ALenum AL_FREQUENCY = 0x2001;
constexpr ALenum AL_BITS = 0x2002;
constexpr ALenum AL_CHANNELS = 0x2003;
constexpr ALenum AL_SIZE = 0x2004;
// The engine's own source parameters.
constexpr ALenum AL_SOURCE_DOPPLER_FACTOR = 0xC000;
constexpr ALenum AL_SOURCE_FLAT = 0xE000;

// ------------------------------------------------------- device params ---
constexpr ALCenum ALC_DEVICE_SPECIFIER = 0x1005;
constexpr ALCenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr ALCenum ALC_CAPTURE_SAMPLES = 0x312;

// Speaker channels: the index of a source's channel gains, of a panning
// table row and of an output frame's channel.
enum ESpeakerChannel {
    FRONT_LEFT = 0,
    FRONT_RIGHT = 1,
    FRONT_CENTER = 2,
    LFE = 3,
    BACK_LEFT = 4,
    BACK_RIGHT = 5,
    BACK_CENTER = 6,
    SIDE_LEFT = 7,
    SIDE_RIGHT = 8,
    kSpeakerChannels = 9
};
constexpr int32_t kPanningRows = 512;

// 14-bit fixed-point frame positions of the resamplers.
constexpr int32_t kFractionBits = 14;
constexpr int32_t kFractionOne = 1 << kFractionBits;
constexpr int32_t kFractionMask = kFractionOne - 1;

struct ALCdevice_struct;

// ------------------------------------------------------------- buffers ---
struct ALbuffer {
    ALbuffer* next = nullptr;  // the context's buffer list
    ALbuffer* previous = nullptr;
    ALbuffer* queueNext = nullptr;  // the one source queue it stands in
    ALbuffer* queuePrevious = nullptr;
    // The caller's sample block: alBufferData keeps the pointer.
    const void* data = nullptr;
    ALint size = 0;
    ALenum format = 0;
    ALint frequency = 0;
    ALint loopStart = 0;
    ALint frameCount = 0;
    // Set by alBufferMarkOwned: the block is freed with the buffer
    // (MemoryManager_Free).
    bool ownsData = false;
    ALuint id = 0;
    // Shown by the debug overlay; "test" until alBufferSetName (then a
    // memory-manager copy the buffer frees).
    const char* name = nullptr;
};

// ------------------------------------------------------------- sources ---
// The mixer's view of a source: the gain of each speaker channel and the
// effective pitch (Doppler included).
struct ALsourceParams {
    float gains[kSpeakerChannels] = {};
    float pitch = 1.0f;
};

struct ALsource {
    ALsource* next = nullptr;  // the context's source list (and free list)
    ALsource* previous = nullptr;
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    ALint buffersQueued = 0;
    ALint buffersProcessed = 0;
    ALint listenerMask = 1;
    ALuint id = 0;
    ALint state = AL_INITIAL;
    bool firstMix = false;
    bool looping = false;
    // Written only by the mixer.
    ALsourceParams params;
    int64_t playTime = 0;
    ALint lateStartFrames = 0;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    // What the mixer's distance, cone, Doppler and panning read of the
    // source, kept together from `pitch` to `flat`: the mixer compares the
    // run as a whole between sources that follow one anchor.
    float pitch = 1.0f;
    float coneOuterGain = 0.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    ALint distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    bool relative = false;
    bool flat = false;
    // Frame in the current buffer, 64-bit so that a long block at a high
    // pitch cannot overflow, and the 14-bit fraction of a frame.
    int64_t sampleOffset = 0;
    int32_t fraction = 0;
    ALbuffer* buffer = nullptr;
    ALint sourceType = AL_UNDETERMINED;
    // The mixer's note of the block it last mixed for the source, so that
    // the advance moves it by the step that block used (the pitch may have
    // changed since) and leaves alone a source played between a block's mix
    // and its advance. Cleared by every advance.
    bool mixed = false;
    int32_t mixStep = 0;
    // The anchor the source follows (alPlaceAnchors), or -1; with
    // `anchorAnyState` it follows in any state, else only while playing or
    // paused.
    ALint anchor = -1;
    bool anchorAnyState = false;
};

// ------------------------------------------------------------- context ---
struct ALCcontext_struct {
    explicit ALCcontext_struct(ALCdevice_struct* owner);
    ALenum error = AL_NO_ERROR;
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    ALint playMask = 1;
    Mutex lock;
    ALsource* sourceHead = nullptr;
    ALsource* sourceTail = nullptr;
    ALuint nextSourceId = 1;
    ALsource* freeSources = nullptr;
    // The listed sources by id, so that a call finds its source without a
    // walk: slot id holds the source while it is listed and null otherwise
    // (slot 0 and deleted ids); every id below nextSourceId has a slot.
    ALsource** sourcesById = nullptr;
    ALuint sourcesByIdCapacity = 0;
    ALbuffer* bufferHead = nullptr;
    ALbuffer* bufferTail = nullptr;
    ALuint nextBufferId = 1;
    ALCdevice_struct* device = nullptr;
    // The sources that follow an anchor, by anchor (in the order they were
    // linked within one), and the runs of one anchor in that list.
    std::vector<ALsource*> anchored;
    struct AnchorRun {
        ALint anchor;
        uint32_t begin, end;
    };
    std::vector<AnchorRun> anchorRuns;
    // Goes up after every change of a source's state, so that a caller can
    // tell without the lock that the states it read still stand.
    std::atomic<ALuint> stateSerial{0};
};
typedef ALCcontext_struct ALCcontext;

// The one current context; written by alcMakeContextCurrent, read by
// every call and by the device threads.
extern std::atomic<ALCcontext_struct*> CurrentALContext;

// -------------------------------------------------------------- devices ---
// A device: playback (SDL2 output, the null device, the test device) or
// capture. Base operations do nothing; availableSamples answers 0.
struct ALCdevice_struct {
    ALCdevice_struct();
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Each step answers whether it worked; alcOpenDevice falls back to the
    // null device when any step fails.
    virtual bool openPlayback(const char* name);
    virtual void closePlayback();
    virtual bool resetPlayback();
    virtual bool startPlayback();
    virtual void stopPlayback();
    virtual void suspend();
    virtual void resume();
    virtual bool openRecording(int32_t frequency, int32_t bufferFrames);
    virtual void closeRecording();
    virtual void startRecording();
    virtual void stopRecording();
    virtual void captureSamples(void* destination, int32_t count);
    virtual int32_t availableSamples();

    ALCint alcError = 0;
    ALenum format = AL_FORMAT_STEREO16;
    ALint frequency = 48000;
    ALint updateSize = 1600;
    ALint mask = 1;
    ALint speakerCount = 2;
    ALint speakerToChannel[kSpeakerChannels] = {};
    float panningTable[kPanningRows][kSpeakerChannels] = {};
};
typedef ALCdevice_struct ALCdevice;

// --------------------------------------------------------- context calls
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes = nullptr);
ALCboolean alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice* alcGetContextsDevice(ALCcontext* context);
void alcDestroyContext(ALCcontext* context);

// ------------------------------------------------------------- al calls
ALenum alGetError();
void alGenBuffers(ALsizei n, ALuint* ids);
void alDeleteBuffers(ALsizei n, const ALuint* ids);
ALboolean alIsBuffer(ALuint id);
void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency);
void alGetBufferi(ALuint id, ALenum param, ALint* value);
void alBufferMarkOwned(ALuint id);
void alBufferSetName(ALuint id, const char* name);

void alGenSources(ALsizei n, ALuint* ids);
void alDeleteSources(ALsizei n, const ALuint* ids);
void alSourcef(ALuint id, ALenum param, ALfloat value);
void alSource3f(ALuint id, ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alSourcei(ALuint id, ALenum param, ALint value);
void alGetSourcei(ALuint id, ALenum param, ALint* value);
void alGetSourcef(ALuint id, ALenum param, ALfloat* value);
void alSourcePlay(ALuint id);
void alSourcePlayv(ALsizei n, const ALuint* ids);
void alSourcePause(ALuint id);
void alSourceStop(ALuint id);
void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* ids);
void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* ids);
void alSourceSetMask(ALuint id, ALint mask);
// Batch forms for callers that touch many sources a frame: one lock for
// the whole list. Unknown ids are skipped; a state of one reads AL_INITIAL.
void alGetSourcesState(ALsizei n, const ALuint* ids, ALint* states);
void alSources3f(ALsizei n, const ALuint* ids, ALenum param, ALfloat x, ALfloat y, ALfloat z);
// What an anchor placement gives its sources.
constexpr uint8_t AL_PLACE_POSITION = 1;
constexpr uint8_t AL_PLACE_VELOCITY = 2;
// Sources that follow the engine's emitters through anchors: an anchor is
// an index, and one placement of an anchor reaches every source linked to
// it, so a frame costs one entry per anchor instead of one per source.
// alAnchorSources replaces the whole set of linked sources (unknown ids
// are skipped; an anchor below 0 links nothing). alPlaceAnchors takes
// entry k for anchor k (anchors at or past n take nothing): each linked
// source that is playing or paused (in any state when linked with
// anyState) takes the values the entry's `place` asks for, in one lock.
// Answers how many sources took a value.
struct ALsourceAnchor {
    ALuint id;
    ALint anchor;
    bool anyState;
};
struct ALanchorPlacement {
    uint8_t place;
    const ALfloat* position;
    const ALfloat* velocity;
};
void alAnchorSources(ALsizei n, const ALsourceAnchor* links);
ALsizei alPlaceAnchors(ALsizei n, const ALanchorPlacement* anchors);
// A count that goes up whenever a source of the current context changes
// state (0 without a context); read without the lock: when it is what it
// was, the states read before still stand.
ALuint alSourceStateSerial();
void alSetPlayMask(ALint mask);

void alListenerf(ALenum param, ALfloat value);
void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alListenerfv(ALenum param, const ALfloat* values);
void alDistanceModel(ALenum model);

// The source table drawn over the game picture (debug overlay bit 0x10).
void Audio_DebugDrawSources();

// --------------------------------------------------------- device calls
ALCdevice* alcOpenDevice(const ALCchar* name);
ALCboolean alcCloseDevice(ALCdevice* device);
ALCenum alcGetError(ALCdevice* device);
const ALCchar* alcGetString(ALCdevice* device, ALCenum param);

// ------------------------------------------------------------- capture
ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint frequency, ALCenum format, ALCsizei bufferSize);
ALCboolean alcCaptureCloseDevice(ALCdevice* device);
void alcCaptureStart(ALCdevice* device);
void alcCaptureStop(ALCdevice* device);
void alcCaptureSamples(ALCdevice* device, ALCvoid* destination, ALCsizei samples);
void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values);
// alcGetString's answer for ALC_CAPTURE_DEVICE_SPECIFIER.
const ALCchar* ALC_CaptureDeviceString(ALCdevice* device);

// --------------------------------------------------------- ALUT-style
ALboolean alutInit(int* argcp, char** argv);
ALboolean alutExit();
// A new buffer over the PCM data of a RIFF/WAVE image (read in place: the
// image must outlive the buffer), or 0.
ALuint alutCreateBufferFromFileImage(const ALvoid* image, ALsizei length);

// Puts the layer back to its start state: no current context, the ALUT
// layer uninitialised (tests; the device and context are closed first).
void ZQOpenAL_Reset();
