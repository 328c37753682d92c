// Gain, pitch, length and track position of sounds and of single plays.
// A fade keeps only a step per frame and the frames left; the tick adds the
// step and clamps to [0, 1], so a gain set above 1 at once stays there but a
// fade towards it stops at 1.
#include "Sound/Audio_Gain.h"

#include <cmath>

#include "Option/Options.h"
#include "Platform/Console.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/Sound_Main.h"
#include "Support/RunSwitches.h"

namespace {

constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

bool SystemUsable()
{
    return !AudioDisabled && NewAudioFlag;
}

bool IsVoiceId(int32_t id)
{
    return id >= kVoiceIdBase;
}

bool IsQueueId(int32_t id)
{
    return id >= kQueueIdBase && id < kStreamIdBase;
}

bool IsLive(const CAudioVoice* voice)
{
    return voice->active && voice->stopping == 0;
}

// Every live voice of a sound, in table order.
template <typename Action>
void ForEachLiveVoiceOf(int32_t soundId, Action action)
{
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CAudioVoice* voice = Audio_VoiceAt(i);
        if (IsLive(voice) && voice->soundId == soundId) action(voice);
    }
}

// A fade over `frames` frames, or at once (frames 0): a change at once
// only happens when it changes something, and ends any running fade.
// True when the gain was set at once and must reach the sources.
bool SetGain(float& gain, float& step, int32_t& stepsLeft, float target, int32_t frames)
{
    if (frames > 0) {
        step = (target - gain) / float(frames);
        stepsLeft = frames;
        return false;
    }
    if (target == gain && stepsLeft == 0) return false;
    gain = target;
    stepsLeft = 0;
    return true;
}

// A gain or pitch question: a voice id asks its live voice, a sound id
// its sound; `fallback` answers when there is neither or audio is off.
float PlayOrSoundValue(int32_t id, float CAudioVoice::*ofVoice, float CSoundAsset::*ofSound, float fallback)
{
    if (!SystemUsable()) return fallback;
    if (IsVoiceId(id)) {
        const CAudioVoice* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->*ofVoice : fallback;
    }
    const CSoundAsset* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->*ofSound : fallback;
}

// The sound a length or position question is about: a voice id stands for
// the sound of its live voice.
int32_t SoundIdOf(int32_t id)
{
    return IsVoiceId(id) ? Audio_GetVoiceSound(id) : id;
}

// Length from the OpenAL buffer's layout; stays unknown when the buffer
// holds no data (no channels or bits, no rate) or OpenAL refuses.
void ReadBufferLength(CSoundAsset* sound)
{
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    const ALuint buffer = ALuint(sound->alBuffer);
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    if (alGetError() != AL_NO_ERROR || channels < 1 || bits < 8 || frequency < 1) return;
    sound->length = float(size / channels / (bits / 8)) / float(frequency);
}

// The voice whose position a track-position question reads: a queue's
// first voice that is not stopping, or the live voice of a voice id.
CAudioVoice* PositionVoice(int32_t id)
{
    if (IsVoiceId(id)) return Audio_FindVoice(id);
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CAudioVoice* voice = Audio_VoiceAt(i);
        if (voice->soundId == id && voice->stopping == 0) return voice;
    }
    return nullptr;
}

// Frames the channel has played: buffers refilled since its start plus
// the ones processed and not yet refilled, each a whole buffer.
int64_t PlayedFrames(int32_t sourceIndex, int32_t channels, float* startSeconds)
{
    SOggChannel* channel = g_OggAudio.FindChannel(sourceIndex, -1);
    if (channel == nullptr) return -1;
    OggThread* thread = g_OggAudio.Thread(sourceIndex % g_OggAudio.ThreadCount());
    // The channel's counters are the thread's; OpenAL is asked only after
    // the lock is let go.
    thread->Lock();
    const int64_t refills = channel->refills;
    const ALuint source = ALuint(channel->sourceId);
    *startSeconds = channel->startSeconds;
    thread->Unlock();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    return (refills + processed) * (kOggHalfBytes / (channels * 2));
}

// Where a streamed voice is: past the end a looping voice wraps and any
// other stays at the end. A sound of no length neither wraps nor clamps.
float StreamedPosition(CAudioVoice* voice, CSoundAsset* sound)
{
    if (voice->streamStopRequested) return 0.0f;
    if (sound->sampleRate < 1) g_OggAudio.ReadSoundInfo(sound);
    ALint offset = 0;
    alGetSourcei(Audio_VoiceSource(voice), AL_SAMPLE_OFFSET, &offset);
    Audio_CheckALError("Audio_GetTrackPos");
    float start = 0.0f;
    const int64_t frames = PlayedFrames(voice->sourceIndex, sound->channels < 1 ? 1 : sound->channels, &start);
    if (frames < 0 || sound->sampleRate <= 0) return 0.0f;
    const float position = float(double(frames + offset) / double(sound->sampleRate)) + start;
    if (sound->length <= 0.0f || position <= sound->length) return position;
    return voice->loop ? std::fmod(position, sound->length) : sound->length;
}

void SetVoicePosition(CAudioVoice* voice, float seconds)
{
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return;
    if (sound->IsStreamed()) {
        g_OggAudio.SetChannelPosition(voice->sourceIndex, seconds);
        return;
    }
    if (!Audio_VoiceSounds(voice)) return;
    alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
    Audio_CheckALError("Set track position failed");
}

}  // namespace

// -------------------------------------------------------------- gain ---

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds)
{
    if (!SystemUsable()) return;
    if (gain < 0.0f) gain = 0.0f;
    const int32_t frames = milliseconds != 0 ? Sound_FadeFrames(milliseconds) : 0;
    if (IsVoiceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        if (voice != nullptr && SetGain(voice->gain, voice->gainStep, voice->gainStepsLeft, gain, frames)) {
            Audio_ApplyVoiceGain(voice);
        }
        return;
    }
    CSoundAsset* sound = Audio_GetSound(id);
    if (sound != nullptr && SetGain(sound->gain, sound->gainStep, sound->gainStepsLeft, gain, frames)) {
        Audio_ApplySoundGain(id);
    }
}

float Audio_GetSoundGain(int32_t id)
{
    return PlayOrSoundValue(id, &CAudioVoice::gain, &CSoundAsset::gain, 0.0f);
}

void Audio_ApplySoundGain(int32_t soundId)
{
    ForEachLiveVoiceOf(soundId, Audio_ApplyVoiceGain);
}

void Audio_ApplyVoiceGain(CAudioVoice* voice)
{
    if (voice == nullptr || voice->sourceIndex < 0) return;
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    float gain = (sound != nullptr ? sound->gain : 1.0f) * voice->gain;
    if (voice->emitter != nullptr) gain *= voice->emitter->gain;
    alSourcef(Audio_VoiceSource(voice), AL_GAIN, gain);
}

void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds)
{
    const std::vector<CSoundAsset*>& assets = Audio_AssetTable();
    for (size_t id = 0; id < assets.size(); ++id) {
        if (assets[id] != nullptr && assets[id]->audioGroup == group) {
            Audio_SetSoundGain(int32_t(id), gain, milliseconds);
        }
    }
}

// ------------------------------------------------------------- pitch ---

void Audio_SetSoundPitch(int32_t id, float pitch)
{
    if (!SystemUsable()) return;
    pitch = pitch < kMinPitch ? kMinPitch : (pitch > kMaxPitch ? kMaxPitch : pitch);
    if (IsVoiceId(id)) {
        // One play is pitched as asked, whatever its emitter's pitch.
        CAudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return;
        voice->pitch = pitch;
        if (voice->sourceIndex >= 0) alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch);
        return;
    }
    if (CSoundAsset* sound = Audio_GetSound(id)) sound->pitch = pitch;
    ForEachLiveVoiceOf(id, [pitch](CAudioVoice* voice) {
        const float emitterPitch = voice->emitter != nullptr ? voice->emitter->pitch : 1.0f;
        alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch * emitterPitch);
    });
}

float Audio_GetSoundPitch(int32_t id)
{
    return PlayOrSoundValue(id, &CAudioVoice::pitch, &CSoundAsset::pitch, 1.0f);
}

// ------------------------------------------------ length and position ---

float Audio_GetSoundLength(int32_t id)
{
    if (!SystemUsable()) return -1.0f;
    CSoundAsset* sound = Audio_GetSound(SoundIdOf(id));
    if (sound == nullptr) return -1.0f;
    if (sound->length < 0.0f) {
        if (sound->IsStreamed()) {
            g_OggAudio.ReadSoundInfo(sound);
        } else if (sound->alBuffer > 0) {
            ReadBufferLength(sound);
        }
    }
    return sound->length;
}

float Audio_GetTrackPos(int32_t id)
{
    if (!SystemUsable()) return 0.0f;
    if (!IsVoiceId(id) && !IsQueueId(id)) {
        const CSoundAsset* sound = Audio_GetSound(id);
        return sound != nullptr ? sound->startPosition : 0.0f;
    }
    CAudioVoice* voice = PositionVoice(id);
    CSoundAsset* sound = voice != nullptr ? Audio_GetSound(voice->soundId) : nullptr;
    if (sound == nullptr) return 0.0f;
    if (sound->IsStreamed()) return StreamedPosition(voice, sound);
    ALfloat seconds = 0.0f;
    alGetSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, &seconds);
    return seconds;
}

void audio_sound_set_track_position(int32_t id, float seconds)
{
    if (!SystemUsable()) return;
    if (seconds < 0.0f) seconds = 0.0f;
    if (IsQueueId(id)) {
        DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (IsVoiceId(id)) {
        if (CAudioVoice* voice = Audio_FindVoice(id)) SetVoicePosition(voice, seconds);
        return;
    }
    // An unknown length (-1) admits no position.
    CSoundAsset* sound = Audio_GetSound(id);
    if (sound != nullptr && seconds < Audio_GetSoundLength(id)) sound->startPosition = seconds;
}
