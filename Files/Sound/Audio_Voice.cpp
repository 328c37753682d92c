/*
 * Keeps a table of voices in which voice i plays on OpenAL source i, and decides which sound gets
 * which voice. A play runs from Audio_PlaySound through Audio_AllocateVoice, Audio_BeginVoice and
 * Audio_ResetSourceForPlay to Audio_StartVoice, which hands streamed sounds to g_OggAudio and
 * plays the others directly on the voice's source. A soft stop silences a voice and starts a
 * countdown that Audio_Tick carries on to a hard stop. Ids from kVoiceIdBase up name one play;
 * lower ids name a sound and reach its voices. Audio_Init must come before any play, and
 * Audio_Quit while the OpenAL context still lives.
 */
#include "Sound/Audio_Voice.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Gain.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Sound_Main.h"
#include "Sound/ZQOpenAL/ALu.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/RunSwitches.h"

namespace {

constexpr int32_t kDefaultSourceCount = 128;
constexpr int32_t kStreamThreads = 4;
// Far below ordinary priorities, so that StealVoice picks a soft-stopped voice before one that is
// still heard.
constexpr float kStoppingPriority = -1000000000.0f;
constexpr float kDefaultMaxDistance = 100000.0f;

SoundHardware* s_hardware = nullptr;
bool s_suspended = false;
// The count last given to Audio_CreateSources; Audio_SetChannelCount compares against it to skip a
// rebuild that would change nothing.
int32_t s_sourceCount = kDefaultSourceCount;
// Starts one short of the source count because Audio_Init asks for s_voiceLimit + 1: 127 gives 128
// sources. Audio_CreateSources raises it to the full count once the streaming side is set up.
int32_t s_voiceLimit = kDefaultSourceCount - 1;
// Voice i always plays on source i.
// Never destroyed: the process can end from inside a frame (a headless
// screenshot exits at once); Audio_Quit and the reset empty them.
std::vector<ALuint>& s_sources = *new std::vector<ALuint>;
// Voices are held by pointer, so a CAudioVoice* kept by an emitter or a caller stays good when the
// table grows. It goes bad when DestroySources clears the table.
std::vector<std::unique_ptr<CAudioVoice>>& s_voices = *new std::vector<std::unique_ptr<CAudioVoice>>;
// Counts up with each play, so an id kept from an earlier play no longer matches once its voice
// has been given to another.
int32_t s_nextVoiceId = kVoiceIdBase + 1;
// Goes up whenever a voice's sound, activity, stop or streaming changes
// (see Audio_VoiceStateSerial).
uint32_t s_voiceStateSerial = 0;

// AudioDisabled switches off all sound, while NewAudioFlag says whether this voice system is the
// one in use; both must allow it.
bool SystemUsable()
{
    return !AudioDisabled && NewAudioFlag;
}

bool IsQueueId(int32_t id)
{
    return id >= kQueueIdBase && id < kStreamIdBase;
}

ALuint SourceOf(const CAudioVoice* voice)
{
    return s_sources[size_t(voice->sourceIndex)];
}

// A source that cannot be read counts as AL_INITIAL. ReusableVoice then treats its buffer voice as
// ended, and Sounds reports it silent.
ALint SourceState(const CAudioVoice* voice)
{
    return Audio_SourceInt(SourceOf(voice), AL_SOURCE_STATE, AL_INITIAL);
}

// A soft-stopped voice is still active while its countdown runs, but it no longer answers to its
// voice id.
bool IsLive(const CAudioVoice* voice)
{
    return voice->active && voice->stopping == 0;
}

// A live streamed voice counts as sounding without a look at its source; the source's state is
// read just for the others.
bool Sounds(const CAudioVoice* voice)
{
    if (!IsLive(voice) || Audio_GetSound(voice->soundId) == nullptr) return false;
    return voice->streamed || Audio_VoiceSoundsInState(voice, SourceState(voice));
}

CAudioVoice* FindLiveVoice(int32_t voiceId)
{
    for (auto& voice : s_voices) {
        if (IsLive(voice.get()) && voice->voiceId == voiceId) return voice.get();
    }
    return nullptr;
}

// A voice id acts on its live voice; a sound id on every voice of the
// sound that `accept` lets through.
template <typename Accept, typename Action>
void ForEachVoiceOf(int32_t id, Accept accept, Action action)
{
    // A voice id names at most one live voice, so `accept` is not asked on this path. An id whose
    // play is over does nothing.
    if (id >= kVoiceIdBase) {
        if (CAudioVoice* voice = FindLiveVoice(id)) action(voice);
        return;
    }
    for (auto& voice : s_voices) {
        if (voice->soundId == id && accept(voice.get())) action(voice.get());
    }
}

// The walk does not end early, but once one voice has passed, `found ||` keeps `test` from being
// run on the rest.
template <typename Test>
bool AnyVoiceOf(int32_t id, Test test)
{
    bool found = false;
    ForEachVoiceOf(id, [](const CAudioVoice*) { return true; }, [&](CAudioVoice* voice) { found = found || test(voice); });
    return found;
}

// Moves a fade on by one tick and holds the gain within 0 to 1. From gain 1 with step -0.25 and 4
// steps left it gives 0.75, 0.5, 0.25 and 0, then leaves the gain alone.
void StepFade(float& gain, float step, int32_t& stepsLeft)
{
    if (stepsLeft <= 0) return;
    gain += step;
    gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
    --stepsLeft;
}

// Buffers are taken off the sources before the sources are deleted. Without a current context the
// OpenAL calls are skipped and just the tables are emptied. Both tables go together because a
// voice's sourceIndex means nothing without its source.
void DestroySources()
{
    if (!s_sources.empty() && alcGetCurrentContext() != nullptr) {
        for (ALuint source : s_sources) alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(ALsizei(s_sources.size()), s_sources.data());
    }
    s_sources.clear();
    s_voices.clear();
}

// Buffer voices are finished on return, but for a streamed sound this only asks its channel to
// stop. That is why both callers go on to g_OggAudio.Shutdown before they destroy the sources.
void HardStopEveryVoice()
{
    if (AudioDisabled) return;
    for (auto& voice : s_voices) Audio_StopVoice(voice.get(), true);
}

// The first pass of allocation: a voice that is free, or whose play has
// ended, or (for a stream) whose stream is already being stopped.
CAudioVoice* ReusableVoice(bool streamed)
{
    for (auto& owned : s_voices) {
        CAudioVoice* voice = owned.get();
        // A queue's voice may be inactive and still hold queued buffers; giving it away would lose
        // them, so it is passed over until its queue is empty.
        if (IsQueueId(voice->soundId)) {
            ALint queued = 0;
            alGetSourcei(SourceOf(voice), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!voice->active) return voice;
        if (!voice->streamed) {
            // Nothing marks a buffer voice as ended when its sound runs out, so the end is found
            // here by asking the source. A paused source is neither initial nor stopped and keeps
            // its voice.
            const ALint state = SourceState(voice);
            if (state == AL_INITIAL || state == AL_STOPPED) {
                Audio_FinishVoice(voice);
                return voice;
            }
        } else if (streamed && voice->streamStopRequested && voice->stopping == 0) {
            // Just a new stream may take over a stream whose stop has been requested. The voice
            // leaves its emitter now, since Audio_FinishVoice has not been run for it here.
            if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
            return voice;
        }
    }
    return nullptr;
}

// The voice of lowest priority strictly below `priority`; the first of
// equals, so a soft-stopped voice (lowest of all) goes first.
CAudioVoice* StealVoice(float priority, bool streamed)
{
    // With priorities 5, 3, 3 and a request at 4, the first 3 is taken: the bar drops from 4 to 3
    // and the second 3 is not below it. A request at 3 finds nothing and gets null.
    CAudioVoice* lowest = nullptr;
    for (auto& voice : s_voices) {
        // A hard stop of a stream does not finish its voice at once, so a buffer sound never
        // steals one.
        if (!streamed && voice->streamed) continue;
        const float bar = lowest != nullptr ? lowest->priority : priority;
        if (voice->priority < bar) lowest = voice.get();
    }
    if (lowest != nullptr) Audio_StopVoice(lowest, true);
    return lowest;
}

void LogIfALError(const char* format, int32_t soundId)
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output(format, soundId, error);
}

// False when the sound has no OpenAL buffer, and then the source is left untouched. An OpenAL
// error while the buffer is being set is logged, but the play goes on.
bool AttachBuffer(CSoundAsset* sound, CAudioVoice* voice)
{
    if (sound->alBuffer < 1) return false;
    const ALuint source = SourceOf(voice);
    alSourcei(source, AL_BUFFER, sound->alBuffer);
    alBufferSetName(ALuint(sound->alBuffer), sound->fileName);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, voice->loop ? 1 : 0);
    // The mask call names no source, so it is made just before the play it is meant for, as in
    // Audio_ResumeVoice.
    alSetPlayMask(voice->listenerMask);
    alSourcePlay(source);
    // Playing starts a stopped source from its beginning: the start
    // position is given once it plays.
    if (sound->startPosition > 0.0f) {
        alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
        Audio_CheckALError("set track position offset failed");
    }
    return true;
}

// A soft stop sets `stopping` to 1; the next tick makes it 2, and the one after makes it 3 and
// stops the voice hard. That finishes a buffer voice at once. A voice that still shows 3 a tick
// later is put back to 0. Fades and gain are left alone during the countdown, so the voice stays
// silent.
void TickVoice(CAudioVoice* voice)
{
    if (voice->stopping > 0) {
        Audio_VoiceStateChanged();
        if (voice->stopping >= 3) {
            voice->stopping = 0;
        } else if (++voice->stopping == 3) {
            Audio_StopVoice(voice, true);
        }
        return;
    }
    StepFade(voice->gain, voice->gainStep, voice->gainStepsLeft);
    Audio_ApplyVoiceGain(voice);
}

}  // namespace

// ----------------------------------------------------------- start-up ---

void Audio_Init(SoundHardware* hardware)
{
    // Kept even when audio is disabled or the older system is in use, since the legacy pause and
    // resume calls reach the music player through it.
    s_hardware = hardware;
    if (AudioDisabled) {
        NewAudioFlag = false;
        return;
    }
    if (!NewAudioFlag) return;
    Audio_CreateListener();
    Audio_CreateSources(s_voiceLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    // The first three numbers are the direction the listener faces, +z, and the last three its up
    // direction, +y.
    const ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    Audio_CheckALError("Audio_Init");
}

// Fills an empty table: callers destroy the old sources first, or their names would be overwritten
// here and lost. The voices themselves are made later, one at a time, by Audio_AllocateVoice.
void Audio_CreateSources(int32_t count)
{
    s_sourceCount = count;
    s_voiceLimit = count - 1;
    s_sources.assign(size_t(count), 0);
    alGenSources(count, s_sources.data());
    Audio_EmitterListsChanged();
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error creating audio sources %d\n", error);
    g_OggAudio.Init(kStreamThreads, count);
    s_voiceLimit = count;
    Audio_CheckALError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t count)
{
    if (!NewAudioFlag) return;
    // At least 2, then rounded up to a multiple of 4: 1 gives 4, 5 gives 8, and 128 stays 128.
    count = ((count < 2 ? 2 : count) + 3) / 4 * 4;
    if (count == s_sourceCount) return;
    DebugConsole->Output("Audio setting channel count to %d\n", count);
    // The order matters: voices stop while their sources exist, streaming ends before its sources
    // go, and emitters drop their voices before DestroySources frees them. Plays in progress are
    // lost, not moved to the new sources.
    HardStopEveryVoice();
    g_OggAudio.Shutdown();
    Audio_ClearEmitterVoices();
    DestroySources();
    Audio_CreateSources(count);
}

// Takes the system down from its users to its resources: recorders, voices and streaming end
// first, then the emitters let go of the voices, and the assets go last, when no source holds a
// buffer of theirs.
void Audio_Quit()
{
    if (!NewAudioFlag) return;
    Audio_StopAllRecorders();
    HardStopEveryVoice();
    g_OggAudio.Shutdown();
    AudioGroup_DestroyTable();
    Audio_ClearEmitterVoices();
    DestroySources();
    Audio_ResetAssets();
}

// ------------------------------------------------------------- voices ---

CAudioVoice* Audio_AllocateVoice(int32_t soundId, float priority)
{
    if (AudioDisabled) return nullptr;
    const CSoundAsset* sound = Audio_GetSound(soundId);
    const bool streamed = sound != nullptr && sound->IsStreamed();
    if (sound != nullptr && sound->isQueue) {
        for (auto& voice : s_voices) {
            if (voice->soundId == soundId && voice->stopping == 0) return voice.get();
        }
    }
    if (CAudioVoice* voice = ReusableVoice(streamed)) return voice;
    if (int32_t(s_voices.size()) < s_voiceLimit && s_voices.size() < s_sources.size()) {
        auto voice = std::make_unique<CAudioVoice>();
        // The new voice takes the index it is about to have in the table, which keeps voice i on
        // source i.
        voice->sourceIndex = int32_t(s_voices.size());
        voice->listenerMask = Audio_GetListenerMask();
        s_voices.push_back(std::move(voice));
        return s_voices.back().get();
    }
    if (s_voices.empty()) return nullptr;
    return StealVoice(priority, streamed);
}

// Returns 0 for a sound that does not exist, and -1 when the system is off, the group is not
// loaded, no voice can be had, the queue already plays or the start fails. A `loop` of 0 or less
// plays once.
int32_t Audio_PlaySound(int32_t soundId, int32_t loop, float priority)
{
    if (!SystemUsable()) return -1;
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!AudioGroup_IsLoaded(sound->audioGroup)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return -1;
    }
    CAudioVoice* voice = Audio_AllocateVoice(soundId, priority);
    if (voice == nullptr || (sound->isQueue && SourceState(voice) == AL_PLAYING)) return -1;
    // Reading the error also clears it, so an older error is logged here and not blamed on this
    // play.
    const ALenum before = alGetError();
    if (before != AL_NO_ERROR) DebugConsole->Output("Error before playing sample %d\n", before);
    Audio_BeginVoice(voice, soundId, loop > 0, priority);
    Audio_ResetSourceForPlay(sound, SourceOf(voice));
    const bool started = Audio_StartVoice(sound, voice);
    const ALenum after = alGetError();
    if (after != AL_NO_ERROR) DebugConsole->Output("Error playing simple sound %d\n", after);
    // A play that did not start names no voice: its id would never sound.
    return started ? voice->voiceId : -1;
}

// Leaves `active`, `streamed` and `streamStopRequested` to Audio_StartVoice, which sets them once
// the sound has really started. With gainStepsLeft at 0 a leftover gainStep has no effect.
void Audio_BeginVoice(CAudioVoice* voice, int32_t soundId, bool loop, float priority)
{
    // A voice taken over before its stop completed (a stolen stream) may
    // still stand in its old emitter's list: it leaves that emitter, which
    // would otherwise go on moving it and scaling its gain.
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    voice->voiceId = s_nextVoiceId++;
    voice->soundId = soundId;
    Audio_VoiceStateChanged();
    voice->gain = 1.0f;
    voice->gainStepsLeft = 0;
    voice->listenerMask = Audio_GetListenerMask();
    voice->loop = loop;
    voice->priority = priority;
}

void Audio_ResetSourceForPlay(const CSoundAsset* sound, ALuint source)
{
    alSourcef(source, AL_MAX_DISTANCE, kDefaultMaxDistance);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    // Relative to the listener with position 0, 0, 0 means exactly at the listener, wherever that
    // stands.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
}

// The voice is marked active only after the start succeeded, so a free voice whose play fails
// stays free for the next request. A queue just has its source played, as its buffers are not
// attached here.
bool Audio_StartVoice(CSoundAsset* sound, CAudioVoice* voice)
{
    if (AudioDisabled) return false;
    if (sound->isQueue) {
        alSourcePlay(SourceOf(voice));
    } else if (sound->IsStreamed()) {
        if (sound->streamedFromFile) Audio_ResolveStreamPath(sound);
        if (g_OggAudio.PlaySound(voice->sourceIndex, sound, voice->loop, voice->listenerMask, -1,
                                 sound->startPosition) == -1) {
            return false;
        }
    } else if (!AttachBuffer(sound, voice)) {
        return false;
    }
    voice->streamStopRequested = false;
    voice->streamed = sound->IsStreamed();
    voice->active = true;
    Audio_VoiceStateChanged();
    return true;
}

// -------------------------------------------------------------- stops ---

void Audio_StopVoice(CAudioVoice* voice, bool hard)
{
    if (voice == nullptr || AudioDisabled || (!voice->active && !IsQueueId(voice->soundId))) return;
    if (!hard) {
        // A second soft stop must not set the countdown back to 1, or repeated calls would keep
        // the voice from ever ending.
        if (voice->stopping != 0) return;
        voice->stopping = 1;
        Audio_VoiceStateChanged();
        voice->gain = 0.0f;
        voice->priority = kStoppingPriority;
        alSourcef(SourceOf(voice), AL_GAIN, 0.0f);
        return;
    }
    voice->streamStopRequested = true;
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    if (sound != nullptr && sound->IsStreamed()) {
        // The voice stays active here and is not finished: streamStopRequested is what tells
        // ReusableVoice and Audio_StopSound that its end is under way.
        g_OggAudio.StopChannel(voice->sourceIndex);
        return;
    }
    alSourceStop(SourceOf(voice));
    LogIfALError("Error stopping sound %d error code %d\n", voice->soundId);
    Audio_FinishVoice(voice);
}

void Audio_StopSound(int32_t id)
{
    if (!SystemUsable()) return;
    ForEachVoiceOf(
        id,
        [](const CAudioVoice* v) {
            return !v->streamStopRequested && v->stopping == 0 && (v->active || IsQueueId(v->soundId));
        },
        [](CAudioVoice* v) { Audio_StopVoice(v, false); });
}

void Audio_StopAll(bool hard)
{
    // The game's end silences the music player too, whichever system plays.
    if (hard && !AudioDisabled && s_hardware != nullptr) s_hardware->StopMusic();
    if (!SystemUsable()) return;
    for (auto& voice : s_voices) Audio_StopVoice(voice.get(), hard);
}

// Makes the voice free again. The play queue is recycled before the buffer is detached, because
// setting AL_BUFFER to 0 also empties the source's queue. The soundId stays, so the voice can
// still be matched to its sound.
void Audio_FinishVoice(CAudioVoice* voice)
{
    voice->active = false;
    voice->stopping = 0;
    voice->streamStopRequested = false;
    Audio_VoiceStateChanged();
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
    Audio_RecyclePlayQueue(voice, voice->soundId, true);
    alSourcei(SourceOf(voice), AL_BUFFER, 0);
}

// A voice already counting down is not restarted by the soft stop, yet it still makes the result
// true, so a caller can ask again on later ticks until it gets false.
bool Audio_ReleaseSoundVoices(int32_t soundId)
{
    bool stopping = false;
    for (auto& voice : s_voices) {
        if (!voice->active || voice->soundId != soundId) continue;
        Audio_StopVoice(voice.get(), false);
        stopping = true;
    }
    return stopping;
}

CAudioVoice* Audio_FindVoice(int32_t voiceId)
{
    return FindLiveVoice(voiceId);
}

int32_t Audio_GetVoiceSound(int32_t voiceId)
{
    const CAudioVoice* voice = FindLiveVoice(voiceId);
    return voice != nullptr ? voice->soundId : -1;
}

// ------------------------------------------------------------- pauses ---

void Audio_PauseVoice(CAudioVoice* voice)
{
    if (voice == nullptr || !voice->active || AudioDisabled || Audio_GetSound(voice->soundId) == nullptr) return;
    if (voice->streamed) {
        g_OggAudio.PauseChannel(voice->sourceIndex);
    } else if (SourceState(voice) == AL_PLAYING) {
        alSourcePause(SourceOf(voice));
        LogIfALError("Error pausing sound %d error code %d\n", voice->soundId);
    }
}

void Audio_ResumeVoice(CAudioVoice* voice)
{
    if (voice == nullptr || !voice->active || AudioDisabled || Audio_GetSound(voice->soundId) == nullptr) return;
    if (voice->streamed) {
        g_OggAudio.ResumeChannel(voice->sourceIndex);
    } else if (SourceState(voice) == AL_PAUSED) {
        alSetPlayMask(voice->listenerMask);
        alSourcePlay(SourceOf(voice));
        LogIfALError("Error resuming sound %d error code %d\n", voice->soundId);
    }
}

void Audio_PauseSound(int32_t id)
{
    if (!SystemUsable()) return;
    ForEachVoiceOf(id, [](const CAudioVoice*) { return true; }, Audio_PauseVoice);
}

void Audio_ResumeSound(int32_t id)
{
    if (!SystemUsable()) return;
    ForEachVoiceOf(id, [](const CAudioVoice*) { return true; }, Audio_ResumeVoice);
}

void Audio_PauseAll()
{
    for (auto& voice : s_voices) Audio_PauseVoice(voice.get());
}

void Audio_ResumeAll()
{
    for (auto& voice : s_voices) Audio_ResumeVoice(voice.get());
}

// ------------------------------------------------------------ queries ---

bool Audio_IsPlaying(int32_t id)
{
    if (!SystemUsable()) return false;
    return AnyVoiceOf(id, Sounds);
}

bool Audio_IsPaused(int32_t id)
{
    if (!SystemUsable()) return false;
    return AnyVoiceOf(id, [](const CAudioVoice* v) { return v->active && SourceState(v) == AL_PAUSED; });
}

// A voice id exists while its play sounds. Ids from kQueueIdBase up need a sound not marked
// destroyed, and ids below kBufferSoundIdBase just need a sound.
bool Audio_Exists(int32_t id)
{
    if (AudioDisabled) return false;
    if (id >= kVoiceIdBase) {
        const CAudioVoice* voice = FindLiveVoice(id);
        return voice != nullptr && Sounds(voice);
    }
    const CSoundAsset* sound = Audio_GetSound(id);
    if (id >= kQueueIdBase) return sound != nullptr && !sound->destroyed;
    return id >= 0 && id < kBufferSoundIdBase && sound != nullptr;
}

// 1 for a sound streamed from a file, 0 for any other, -1 for none. A voice id is first turned
// into the id of its sound.
int32_t Audio_GetType(int32_t id)
{
    if (AudioDisabled) return -1;
    if (id >= kVoiceIdBase) id = Audio_GetVoiceSound(id);
    const CSoundAsset* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1;
    return sound->streamedFromFile ? 1 : 0;
}

bool Audio_IsSystemOn()
{
    return NewAudioFlag;
}

const char* Audio_GetOutputDeviceName()
{
    ALCcontext* context = alcGetCurrentContext();
    return context != nullptr ? alcGetString(alcGetContextsDevice(context), ALC_DEVICE_SPECIFIER) : nullptr;
}

void Audio_CheckALError(const char* label)
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    if (label != nullptr) {
        DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
    } else {
        DebugConsole->Output("OpenAL error: %d\n", error);
    }
}

// --------------------------------------------------------------- tick ---

void Audio_Tick()
{
    if (!NewAudioFlag || s_suspended) return;
    const int64_t now = Timing_Time();
    int64_t unset = 0;
    // Succeeds just while LastMixTime is still 0, so the first tick sets it and later ticks leave
    // an existing value alone.
    LastMixTime.compare_exchange_strong(unset, now);
    AudioTickTime = now;
    AudioGroup_Update();
    Audio_PushListener();
    Audio_CheckALError("Audio_Tick Start");
    g_OggAudio.Tick();
    // Sound fades move before the voices are ticked, so Audio_ApplyVoiceGain runs after this
    // tick's sound gains are in place.
    for (CSoundAsset* sound : Audio_AssetTable()) {
        if (sound != nullptr) StepFade(sound->gain, sound->gainStep, sound->gainStepsLeft);
    }
    for (ESoundTable table : {SOUND_TABLE_BUFFERS, SOUND_TABLE_QUEUES}) {
        for (CSoundAsset* sound : Audio_SoundTable(table)) {
            if (sound != nullptr) StepFade(sound->gain, sound->gainStep, sound->gainStepsLeft);
        }
    }
    for (auto& voice : s_voices) {
        if (voice->active) TickVoice(voice.get());
    }
    Audio_TickEmitters();
    Audio_TickRecorders();
    Audio_TickPlayQueues();
    Audio_CheckALError("Audio_Tick End");
}

// While the flag is set Audio_Tick returns at once, so fades and soft-stop countdowns stand still
// until Audio_Resume.
void Audio_Suspend()
{
    DebugConsole->Output("Suspending Audio...\n");
    s_suspended = true;
    g_OggAudio.Suspend();
    DebugConsole->Output("Audio Suspended\n");
}

void Audio_Resume()
{
    if (!s_suspended) return;
    s_suspended = false;
    g_OggAudio.Resume();
}

// Acts only when the older system is in use; with NewAudioFlag set, this pair does nothing.
void Audio_LegacyPause()
{
    if (!AudioDisabled && !NewAudioFlag && s_hardware != nullptr) s_hardware->PauseMusic();
}

void Audio_LegacyResume()
{
    if (!AudioDisabled && !NewAudioFlag && s_hardware != nullptr) s_hardware->ResumeMusic();
}

// Recorders, streaming and emitters are reset before DestroySources, as the voices they may refer
// to are freed there. The limit goes back to 127 so that the next Audio_Init makes 128 sources
// again.
void Audio_ResetVoices()
{
    Audio_ResetRecorders();
    Audio_ResetOgg();
    Audio_ResetEmitters();
    DestroySources();
    s_hardware = nullptr;
    s_suspended = false;
    s_sourceCount = kDefaultSourceCount;
    s_voiceLimit = kDefaultSourceCount - 1;
    s_nextVoiceId = kVoiceIdBase + 1;
}

int32_t Audio_VoiceCount()
{
    return int32_t(s_voices.size());
}

CAudioVoice* Audio_VoiceAt(int32_t index)
{
    return index >= 0 && size_t(index) < s_voices.size() ? s_voices[size_t(index)].get() : nullptr;
}

ALuint Audio_VoiceSource(const CAudioVoice* voice)
{
    return Audio_SourceAt(voice->sourceIndex);
}

// Unlike SourceOf, this checks the index, so a voice that never got a source (index -1) gives 0.
ALuint Audio_SourceAt(int32_t sourceIndex)
{
    return sourceIndex >= 0 && size_t(sourceIndex) < s_sources.size() ? s_sources[size_t(sourceIndex)] : 0;
}

const ALuint* Audio_SourceTable(int32_t* count)
{
    *count = int32_t(s_sources.size());
    return s_sources.data();
}

int32_t Audio_SourceCount()
{
    return int32_t(s_sources.size());
}

bool Audio_VoiceSounds(const CAudioVoice* voice)
{
    return Sounds(voice);
}

bool Audio_VoiceSoundsInState(const CAudioVoice* voice, ALint state)
{
    if (!IsLive(voice) || Audio_GetSound(voice->soundId) == nullptr) return false;
    return voice->streamed || state == AL_PLAYING || state == AL_PAUSED;
}

uint32_t Audio_VoiceStateSerial()
{
    return s_voiceStateSerial;
}

void Audio_VoiceStateChanged()
{
    ++s_voiceStateSerial;
}

ALint Audio_SourceInt(ALuint source, ALenum param, ALint fallback)
{
    // Loaded with the fallback first, because a failed alGetSourcei writes nothing.
    ALint value = fallback;
    alGetSourcei(source, param, &value);
    return value;
}
