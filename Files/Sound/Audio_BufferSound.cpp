// Buffer sounds, play queues, streams and sync-group play.
//
// A buffer sound's OpenAL buffer reads the game's binary buffer in place.
// Invariant: while a buffer sound lives, its binary buffer's use count
// holds one use for it, so the buffer module refuses to delete, resize,
// grow or load into that buffer and the block the mixer reads stays put.
// The buffer a sound holds is remembered beside its slot, so that a use is
// only ever given back to the buffer it was taken from (a free-all at
// shutdown may have put another buffer in the same slot).
#include "Sound/Audio_BufferSound.h"

#include <cstring>
#include <vector>

#include "Async/HttpRequest.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;
constexpr int32_t kBufferSoundGrowth = 16;
constexpr int32_t kQueueEvent = 74;
constexpr float kQueuePriority = 10.0f;
// Channels argument: 0 mono, 1 stereo, 2 three-dimensional (mono).
constexpr int32_t kStereoChannels = 1;
constexpr int32_t kLargestChannels = 2;

// The binary buffer each buffer-sound slot holds a use of. An entry counts
// only while its slot holds a record, and every new record writes its own,
// so the tables' own emptying needs nothing here.
std::vector<IBuffer*>& s_heldBuffers = *new std::vector<IBuffer*>;

bool SystemUsable()
{
    return !AudioDisabled && NewAudioFlag;
}

int32_t ClampRate(int32_t rate)
{
    return rate < kMinRate ? kMinRate : (rate > kMaxRate ? kMaxRate : rate);
}

char* CopyText(const char* text)
{
    const size_t length = strlen(text) + 1;
    char* copy = new char[length];
    memcpy(copy, text, length);
    return copy;
}

// ------------------------------------------------------------- tables ---

// The record of a table that an id of the table's range names, or null.
CSoundAsset* TableSound(ESoundTable table, int32_t base, int32_t id)
{
    const std::vector<CSoundAsset*>& sounds = Audio_SoundTable(table);
    if (id < base || id - base >= int32_t(sounds.size())) return nullptr;
    return sounds[size_t(id - base)];
}

// A new record with the defaults in the first empty slot, else in the
// first slot of `growth` new ones; its slot goes to `slot`.
CSoundAsset* NewRecord(ESoundTable table, int32_t growth, int32_t* slot)
{
    std::vector<CSoundAsset*>& sounds = Audio_SoundTable(table);
    size_t at = 0;
    while (at < sounds.size() && sounds[at] != nullptr) ++at;
    if (at == sounds.size()) sounds.resize(sounds.size() + size_t(growth), nullptr);
    auto* sound = new CSoundAsset;
    sound->alBuffer = -1;
    sounds[at] = sound;
    *slot = int32_t(at);
    return sound;
}

void EmptySlot(ESoundTable table, int32_t slot)
{
    std::vector<CSoundAsset*>& sounds = Audio_SoundTable(table);
    Audio_ReleaseSound(sounds[size_t(slot)]);
    sounds[size_t(slot)] = nullptr;
}

// ------------------------------------------------------ buffer sounds ---

// The OpenAL format of a buffer data type and channels argument.
ALenum BufferFormat(int32_t type, int32_t channels)
{
    const bool stereo = channels == kStereoChannels;
    if (type == BUFFER_U8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The buffer to read, or null after the message refusing the format, the
// buffer (none, or empty) or the channels.
IBuffer* CheckBufferSoundArguments(int32_t buffer, int32_t type, int32_t channels)
{
    if (type != BUFFER_U8 && type != BUFFER_S16) {
        Error_Show("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return nullptr;
    }
    IBuffer* source = Buffer_GetByIndex(buffer);
    if (source == nullptr) {
        DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return nullptr;
    }
    if (source->usedSize == 0) {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return nullptr;
    }
    if (channels > kLargestChannels) {
        Error_Show("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return nullptr;
    }
    return source;
}

// The bytes to play from `offset`, or -1 with a line. The range is worked
// in 64 bits, and only whole frames of more than nothing are played: a
// negative length, an empty range at the end or half a frame would make
// OpenAL refuse the data.
int64_t BufferSoundBytes(const IBuffer* source, int32_t offset, int32_t length, int32_t frameBytes)
{
    const int64_t used = source->usedSize;
    if (int64_t(offset) + length > used) {
        DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
                             "length %d\n",
                             offset, length);
        return -1;
    }
    const int64_t bytes = length != 0 ? int64_t(length) : used - offset;
    if (bytes <= 0 || bytes % frameBytes != 0) {
        DebugConsole->Output("audio_create_buffer_sound: cannot play %lld bytes from offset %d: a sound needs whole "
                             "frames of %d bytes\n",
                             static_cast<long long>(bytes), offset, frameBytes);
        return -1;
    }
    return bytes;
}

// An OpenAL buffer over the bytes, or 0 (nothing left behind) when OpenAL
// refuses it.
ALuint MakeALBuffer(ALenum format, const uint8_t* data, int64_t bytes, int32_t rate)
{
    ALuint name = 0;
    alGenBuffers(1, &name);
    Audio_CheckALError("Audio_CreateBufferSound(1)");
    if (name == 0) {
        DebugConsole->Output("audio_create_buffer_sound: no OpenAL buffer could be made\n");
        return 0;
    }
    alBufferData(name, format, data, ALsizei(bytes), rate);
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return name;
    DebugConsole->Output("OpenAL error: %d (%s)\n", error, "Audio_CreateBufferSound(2)");
    alDeleteBuffers(1, &name);
    return 0;
}

// The buffer sound whose OpenAL buffer is `name`, in slot order; -1.
int32_t FindBufferSound(ALuint name)
{
    const std::vector<CSoundAsset*>& sounds = Audio_SoundTable(SOUND_TABLE_BUFFERS);
    for (size_t slot = 0; slot < sounds.size(); ++slot) {
        if (sounds[slot] != nullptr && sounds[slot]->alBuffer == int32_t(name)) return int32_t(slot);
    }
    return -1;
}

void HardStopVoicesOf(int32_t soundId)
{
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CAudioVoice* voice = Audio_VoiceAt(i);
        if (voice->soundId == soundId) Audio_StopVoice(voice, true);
    }
}

// -------------------------------------------------------------- queues ---

bool IsQueueId(int32_t id)
{
    return id >= kQueueIdBase && id < kStreamIdBase;
}

// The voice a queue plays on: the one it was given, while that voice still
// belongs to it (a finished queue voice may have gone to another sound).
CAudioVoice* QueueVoice(const CSoundAsset* queue, int32_t queueId)
{
    auto* voice = static_cast<CAudioVoice*>(queue->queueVoice);
    return voice != nullptr && voice->soundId == queueId ? voice : nullptr;
}

CAudioVoice* NewQueueVoice(CSoundAsset* queue, int32_t queueId)
{
    CAudioVoice* voice = Audio_AllocateVoice(queueId, kQueuePriority);
    if (voice == nullptr) return nullptr;
    Audio_BeginVoice(voice, queueId, false, kQueuePriority);
    const ALuint source = Audio_VoiceSource(voice);
    Audio_ResetSourceForPlay(queue, source);
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    queue->queueVoice = voice;
    return voice;
}

void PostQueueEvent(int32_t queueId, int32_t buffer, bool shutdown)
{
    const int32_t map =
        DS_MapCreateFromPairs(3, "queue_id", double(queueId), static_cast<const char*>(nullptr), "buffer_id",
                              double(buffer), static_cast<const char*>(nullptr), "queue_shutdown",
                              shutdown ? 1.0 : 0.0, static_cast<const char*>(nullptr));
    if (map >= 0 && Async_PostEvent(map, kQueueEvent) < 0) DS_MapDestroy(map);
}

// -------------------------------------------------------------- streams ---

// The path a stream of that name plays: the save area's file first, then
// the game's own; empty when neither exists.
void StreamPath(const char* name, char* path)
{
    path[0] = '\0';
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_MapSavePath(path, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_MapBundlePath(path, name);
    }
}

}  // namespace

// ============================================================ buffer sounds

int32_t audio_create_buffer_sound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                  int32_t channels)
{
    IBuffer* source = CheckBufferSoundArguments(buffer, type, channels);
    if (source == nullptr) return -1;
    rate = ClampRate(rate);
    if (offset < 0) offset = 0;
    const int32_t soundChannels = channels == kStereoChannels ? 2 : 1;
    const int32_t sampleBytes = Buffer_SizeOfType(type);
    const int64_t bytes = BufferSoundBytes(source, offset, length, soundChannels * sampleBytes);
    if (bytes < 0) return -1;
    const ALuint name = MakeALBuffer(BufferFormat(type, channels), source->data + offset, bytes, rate);
    if (name == 0) return -1;
    int32_t slot = 0;
    CSoundAsset* sound = NewRecord(SOUND_TABLE_BUFFERS, kBufferSoundGrowth, &slot);
    sound->alBuffer = int32_t(name);
    sound->channels = soundChannels;
    sound->sampleRate = rate;
    sound->bufferIndex = buffer;
    sound->length = float(double(bytes) / (double(rate) * soundChannels * sampleBytes));
    if (s_heldBuffers.size() <= size_t(slot)) s_heldBuffers.resize(size_t(slot) + 1, nullptr);
    s_heldBuffers[size_t(slot)] = source;
    source->useCount += 1;
    return kBufferSoundIdBase + slot;
}

int32_t Audio_FreeBufferSound(int32_t id)
{
    const CSoundAsset* sound = TableSound(SOUND_TABLE_BUFFERS, kBufferSoundIdBase, id);
    if (sound == nullptr) return 0;
    HardStopVoicesOf(id);
    const int32_t slot = id - kBufferSoundIdBase;
    IBuffer* held = Buffer_GetByIndex(sound->bufferIndex);
    if (held != nullptr && held == s_heldBuffers[size_t(slot)] && held->useCount > 0) held->useCount -= 1;
    s_heldBuffers[size_t(slot)] = nullptr;
    EmptySlot(SOUND_TABLE_BUFFERS, slot);
    return 1;
}

// ================================================================= queues

int32_t audio_create_play_queue(int32_t type, int32_t rate, int32_t channels)
{
    if (channels > kLargestChannels) {
        Error_Show("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (type != BUFFER_S16 && type != BUFFER_U8) {
        Error_Show("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    int32_t slot = 0;
    CSoundAsset* queue = NewRecord(SOUND_TABLE_QUEUES, 1, &slot);
    queue->length = 0.0f;
    queue->sampleRate = ClampRate(rate);
    queue->queueFormat = type;
    queue->queueChannels = channels;
    queue->isQueue = true;
    const int32_t id = kQueueIdBase + slot;
    DebugConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_FreePlayQueue(int32_t id)
{
    CSoundAsset* queue = TableSound(SOUND_TABLE_QUEUES, kQueueIdBase, id);
    if (queue == nullptr) return 0;
    if (CAudioVoice* voice = QueueVoice(queue, id)) {
        // A stopped source counts every queued piece as played, so each
        // goes back to the game, marked as the queue's end.
        alSourceStop(Audio_VoiceSource(voice));
        Audio_RecyclePlayQueue(voice, id, true);
        Audio_StopVoice(voice, true);
    }
    EmptySlot(SOUND_TABLE_QUEUES, id - kQueueIdBase);
    return 1;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length)
{
    if (!SystemUsable()) return -1;
    CSoundAsset* queue = TableSound(SOUND_TABLE_QUEUES, kQueueIdBase, queueId);
    if (queue == nullptr) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t piece =
        audio_create_buffer_sound(buffer, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    const CSoundAsset* sound = Audio_GetSound(piece);
    if (sound == nullptr) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", piece);
        return -1;
    }
    CAudioVoice* voice = QueueVoice(queue, queueId);
    if (voice == nullptr) voice = NewQueueVoice(queue, queueId);
    if (voice == nullptr) {
        Audio_FreeBufferSound(piece);
        return -1;
    }
    // Pieces already played go back first: a stopped source whose queue
    // still held them would start again from the oldest.
    Audio_RecyclePlayQueue(voice, queueId, false);
    const ALuint source = Audio_VoiceSource(voice);
    if (sound->alBuffer != 0) {
        const ALuint name = ALuint(sound->alBuffer);
        alSourceQueueBuffers(source, 1, &name);
        if (alGetError() != AL_NO_ERROR)
            DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR)
        DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->voiceId;
}

void Audio_RecyclePlayQueue(CAudioVoice* voice, int32_t queueId, bool shutdown)
{
    if (voice == nullptr || !IsQueueId(voice->soundId)) return;
    const ALuint source = Audio_VoiceSource(voice);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        const int32_t slot = FindBufferSound(name);
        int32_t buffer = -1;
        if (slot >= 0) {
            buffer = Audio_SoundTable(SOUND_TABLE_BUFFERS)[size_t(slot)]->bufferIndex;
            Audio_FreeBufferSound(kBufferSoundIdBase + slot);
        }
        PostQueueEvent(queueId, buffer, shutdown);
    }
}

void Audio_TickPlayQueues()
{
    const std::vector<CSoundAsset*>& queues = Audio_SoundTable(SOUND_TABLE_QUEUES);
    for (size_t slot = 0; slot < queues.size(); ++slot) {
        if (queues[slot] == nullptr) continue;
        const int32_t queueId = kQueueIdBase + int32_t(slot);
        for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
            CAudioVoice* voice = Audio_VoiceAt(i);
            if (voice->stopping != 0 || voice->soundId != queueId) continue;
            Audio_RecyclePlayQueue(voice, queueId, false);
            break;
        }
    }
}

// ================================================================ streams

int32_t Audio_CreateStream(const char* name)
{
    char path[kLoadSavePathCapacity];
    StreamPath(name != nullptr ? name : "", path);
    if (path[0] == '\0') {
        DebugConsole->Output("audio_create_stream : could not file file '%s'\n", name != nullptr ? name : "");
        return -1;
    }
    int32_t slot = 0;
    CSoundAsset* stream = NewRecord(SOUND_TABLE_STREAMS, 1, &slot);
    stream->alBuffer = 0;
    stream->length = 0.0f;
    stream->streamedFromFile = true;
    stream->compressed = true;
    stream->fileName = CopyText(path);
    stream->resolvedPath = CopyText(path);
    const int32_t id = kStreamIdBase + slot;
    DebugConsole->Output("create stream %d\n", id);
    return id;
}

// A stream already destroyed names nothing, as it does for every other
// operation, so destroying it again is refused like an empty slot.
int32_t Audio_DestroyStream(int32_t id)
{
    if (id < kStreamIdBase || id >= kVoiceIdBase) {
        DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    CSoundAsset* stream = TableSound(SOUND_TABLE_STREAMS, kStreamIdBase, id);
    if (stream == nullptr || stream->destroyed) return -1;
    HardStopVoicesOf(id);
    stream->destroyed = true;
    return 1;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (!SystemUsable()) return -1;
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsStreamed()) {
        DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->audioGroup)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return -1;
    }
    if (sound->streamedFromFile) Audio_ResolveStreamPath(sound);
    return g_OggAudio.PlaySound(-1, sound, false, 1, group, 0.0f);
}
