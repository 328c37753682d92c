#include "Sound/Audio_Emitter.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "Option/Options.h"
#include "Platform/Console.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

constexpr size_t kEmitterGrowth = 8;

// The falloff model chosen by the game, index = model.
constexpr ALenum kFalloffModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
};
constexpr int32_t kFalloffModelCount = int32_t(sizeof kFalloffModels / sizeof kFalloffModels[0]);

// The keys of audio_listener_get_data, in the order the map is filled.
struct SListenerKey {
    const char* key;
    float CAudioListener::*field;
};
constexpr SListenerKey kListenerKeys[] = {
    {"x", &CAudioListener::x},
    {"y", &CAudioListener::y},
    {"z", &CAudioListener::z},
    {"vx", &CAudioListener::vx},
    {"vy", &CAudioListener::vy},
    {"vz", &CAudioListener::vz},
    {"lookat_x", &CAudioListener::lookAtX},
    {"lookat_y", &CAudioListener::lookAtY},
    {"lookat_z", &CAudioListener::lookAtZ},
    {"up_x", &CAudioListener::upX},
    {"up_y", &CAudioListener::upY},
    {"up_z", &CAudioListener::upZ},
};

// Slots are never removed, only emptied or made inactive, so an emitter
// id stays valid for its whole life. Never destroyed: the process can end
// from inside a frame; the reset empties them.
std::vector<std::unique_ptr<CAudioEmitter>>& s_emitters = *new std::vector<std::unique_ptr<CAudioEmitter>>;
std::unique_ptr<CAudioListener>& s_listener = *new std::unique_ptr<CAudioListener>;
int32_t s_falloffModel = 0;
int32_t s_defaultListenerMask = 1;

bool SystemUsable()
{
    return !AudioDisabled && NewAudioFlag;
}

bool IsLive(const CAudioVoice* voice)
{
    return voice->active && voice->stopping == 0;
}

// Reads (and so clears) the OpenAL error; logs the text when there was one.
void CheckAL(const char* text)
{
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("%s", text);
}

// As CheckAL, the error code going into the text.
void CheckALCode(const char* format)
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output(format, error);
}

// Only listener 0 exists, and only while the audio system runs.
CAudioListener* ListenerOf(int32_t listener)
{
    return listener == 0 && SystemUsable() ? s_listener.get() : nullptr;
}

// ------------------------------------------------------- positional play ---

// Where a positional source sits and how it falls off; the texts (null
// for none) are logged on an OpenAL error after each group of settings.
struct SPlacement {
    float position[3];
    float velocity[3];
    float referenceDistance, maxDistance, factor;
    float gain, pitch;
    const char* pitchError;
    const char* modelError;
    const char* positionError;
};

void CheckStage(const char* text)
{
    if (text != nullptr) CheckAL(text);
}

void PlaceSource(ALuint source, const SPlacement& at)
{
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_GAIN, at.gain);
    alSourcef(source, AL_PITCH, at.pitch);
    CheckStage(at.pitchError);
    alSourcef(source, AL_MAX_DISTANCE, at.maxDistance);
    alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffModelAL());
    CheckStage(at.modelError);
    alSourcef(source, AL_REFERENCE_DISTANCE, at.referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, at.factor);
    alSource3f(source, AL_POSITION, at.position[0], at.position[1], at.position[2]);
    alSource3f(source, AL_VELOCITY, at.velocity[0], at.velocity[1], at.velocity[2]);
    CheckStage(at.positionError);
}

// The sound of a positional play and a voice for it. Without one, null and
// `answer` says what the play returns: 0 for a missing sound or an
// unloaded group, -1 when no voice can be had or the sound is a queue
// that already plays (starting it again would restart its buffers).
CAudioVoice* TakeVoice(int32_t soundId, float priority, CSoundAsset*& sound, int32_t& answer)
{
    answer = 0;
    sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return nullptr;
    }
    if (!AudioGroup_IsLoaded(sound->audioGroup)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return nullptr;
    }
    answer = -1;
    CAudioVoice* voice = Audio_AllocateVoice(soundId, priority);
    if (voice == nullptr || !sound->isQueue) return voice;
    return Audio_SourceInt(Audio_VoiceSource(voice), AL_SOURCE_STATE, AL_INITIAL) == AL_PLAYING ? nullptr : voice;
}

}  // namespace

// ============================================================ emitters

void CAudioEmitter::Reset()
{
    for (CAudioVoice* voice : voices) {
        if (voice != nullptr && voice->emitter == this) voice->emitter = nullptr;
    }
    voices.clear();
    Audio_EmitterListsChanged();
    std::fill(position, position + 3, 0.0f);
    std::fill(velocity, velocity + 3, 0.0f);
    moved = velocityChanged = false;
    referenceDistance = 100.0f;
    maxDistance = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = s_defaultListenerMask;
}

void CAudioEmitter::AddVoice(CAudioVoice* voice)
{
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    Audio_EmitterListsChanged();
    for (CAudioVoice*& entry : voices) {
        if (entry == nullptr || !entry->active) {
            entry = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CAudioEmitter::RemoveVoice(CAudioVoice* voice)
{
    Audio_EmitterListsChanged();
    for (CAudioVoice*& entry : voices) {
        if (entry == voice) {
            entry = nullptr;
            break;
        }
    }
    voice->emitter = nullptr;
}

CAudioEmitter* Audio_GetEmitter(int32_t id)
{
    if (!SystemUsable() || id < 0 || size_t(id) >= s_emitters.size()) return nullptr;
    CAudioEmitter* emitter = s_emitters[size_t(id)].get();
    return emitter != nullptr && emitter->active ? emitter : nullptr;
}

int32_t Audio_CreateEmitter()
{
    if (!SystemUsable()) return -1;
    size_t slot = 0;
    while (slot < s_emitters.size() && s_emitters[slot] != nullptr && s_emitters[slot]->active) ++slot;
    if (slot == s_emitters.size()) s_emitters.resize(slot + kEmitterGrowth);
    if (s_emitters[slot] == nullptr) s_emitters[slot] = std::make_unique<CAudioEmitter>();
    CAudioEmitter* emitter = s_emitters[slot].get();
    emitter->Reset();
    emitter->active = true;
    Audio_EmitterListsChanged();
    return int32_t(slot);
}

// Its voices fade out; they stay linked until their stop completes, so
// the tick finishes them as it does any stopping voice.
void Audio_FreeEmitter(int32_t id)
{
    CAudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return;
    for (const CAudioVoice* voice : emitter->voices) {
        if (voice != nullptr && IsLive(voice) && voice->sourceIndex >= 0) Audio_StopSound(voice->voiceId);
    }
    emitter->active = false;
    Audio_EmitterListsChanged();
}

bool Audio_EmitterExists(int32_t id)
{
    return Audio_GetEmitter(id) != nullptr;
}

void Audio_SetEmitterPosition(int32_t id, float x, float y, float z)
{
    if (CAudioEmitter* emitter = Audio_GetEmitter(id)) {
        emitter->position[0] = x;
        emitter->position[1] = y;
        emitter->position[2] = z;
        emitter->moved = true;
    }
}

void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z)
{
    if (CAudioEmitter* emitter = Audio_GetEmitter(id)) {
        emitter->velocity[0] = x;
        emitter->velocity[1] = y;
        emitter->velocity[2] = z;
        emitter->velocityChanged = true;
    }
}

void Audio_GetEmitterPosition(int32_t id, float out[3])
{
    const CAudioEmitter* emitter = Audio_GetEmitter(id);
    for (int32_t i = 0; i < 3; ++i) out[i] = emitter != nullptr ? emitter->position[i] : 0.0f;
}

void Audio_GetEmitterVelocity(int32_t id, float out[3])
{
    const CAudioEmitter* emitter = Audio_GetEmitter(id);
    for (int32_t i = 0; i < 3; ++i) out[i] = emitter != nullptr ? emitter->velocity[i] : 0.0f;
}

void Audio_SetEmitterGain(int32_t id, float gain)
{
    CAudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter != nullptr && gain >= 0.0f) emitter->gain = gain;
}

float Audio_GetEmitterGain(int32_t id)
{
    const CAudioEmitter* emitter = Audio_GetEmitter(id);
    return emitter != nullptr ? emitter->gain : 0.0f;
}

// A voice on an emitter plays at the emitter's pitch times its sound's.
void Audio_SetEmitterPitch(int32_t id, float pitch)
{
    CAudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr || !(pitch >= 0.0f)) return;
    emitter->pitch = pitch;
    for (const CAudioVoice* voice : emitter->voices) {
        if (voice == nullptr || !IsLive(voice) || voice->sourceIndex < 0) continue;
        if (const CSoundAsset* sound = Audio_GetSound(voice->soundId))
            alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch * sound->pitch);
    }
}

float Audio_GetEmitterPitch(int32_t id)
{
    const CAudioEmitter* emitter = Audio_GetEmitter(id);
    return emitter != nullptr ? emitter->pitch : 1.0f;
}

void Audio_SetEmitterFalloff(int32_t id, float referenceDistance, float maxDistance, float factor)
{
    CAudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return;
    emitter->referenceDistance = referenceDistance;
    emitter->maxDistance = maxDistance;
    emitter->falloffFactor = factor;
    for (const CAudioVoice* voice : emitter->voices) {
        if (voice == nullptr || !Audio_VoiceSounds(voice)) continue;
        const ALuint source = Audio_VoiceSource(voice);
        alSourcef(source, AL_MAX_DISTANCE, maxDistance);
        alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        CheckAL("Error updating emitter\n");
    }
}

void Audio_SetEmitterListenerMask(int32_t id, int32_t mask)
{
    if (CAudioEmitter* emitter = Audio_GetEmitter(id)) emitter->listenerMask = mask;
}

int32_t Audio_GetEmitterListenerMask(int32_t id)
{
    const CAudioEmitter* emitter = Audio_GetEmitter(id);
    return emitter != nullptr ? emitter->listenerMask : 1;
}

// ====================================================== positional plays

int32_t Audio_PlaySoundOn(int32_t emitterId, int32_t soundId, int32_t loop, float priority)
{
    if (!SystemUsable()) return -1;
    CheckALCode("Error prior to playing sample 2 %d\n");
    if (emitterId < 0 || size_t(emitterId) >= s_emitters.size()) return -1;
    CAudioEmitter* emitter = Audio_GetEmitter(emitterId);
    if (emitter == nullptr) {
        DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
        return -1;
    }
    CSoundAsset* sound = nullptr;
    int32_t answer = 0;
    CAudioVoice* voice = TakeVoice(soundId, priority, sound, answer);
    if (voice == nullptr) return answer;
    Audio_BeginVoice(voice, soundId, loop > 0, priority);
    emitter->AddVoice(voice);
    CheckALCode("Error prior to playing sample %d\n");
    PlaceSource(Audio_VoiceSource(voice), {{emitter->position[0], emitter->position[1], emitter->position[2]},
                                  {emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]},
                                  emitter->referenceDistance,
                                  emitter->maxDistance,
                                  emitter->falloffFactor,
                                  sound->gain * emitter->gain,
                                  emitter->pitch * sound->pitch,
                                  nullptr,
                                  nullptr,
                                  nullptr});
    const bool started = Audio_StartVoice(sound, voice);
    CheckALCode("Error playing sample %d\n");
    if (started) return voice->voiceId;
    // A play that did not start names no voice and leaves none on the
    // emitter: its id would never sound.
    emitter->RemoveVoice(voice);
    return -1;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float referenceDistance, float maxDistance,
                          float factor, int32_t loop, float priority)
{
    if (!SystemUsable()) return -1;
    CSoundAsset* sound = nullptr;
    int32_t answer = 0;
    CAudioVoice* voice = TakeVoice(soundId, priority, sound, answer);
    if (voice == nullptr) return answer;
    Audio_BeginVoice(voice, soundId, loop > 0, priority);
    CheckAL("Error prior to playing sample\n");
    PlaceSource(Audio_VoiceSource(voice), {{x, y, z},
                                  {0.0f, 0.0f, 0.0f},
                                  referenceDistance,
                                  maxDistance,
                                  factor,
                                  sound->gain,
                                  sound->pitch,
                                  "Error setting sample buffer\n",
                                  "Error playing sample\n",
                                  "Error updating sample position\n"});
    return Audio_StartVoice(sound, voice) ? voice->voiceId : -1;
}

// ============================================================== falloff

// An unknown model is kept, so that every later positional play reports
// it; OpenAL's own model stays as it was.
void Audio_SetFalloffModel(int32_t model)
{
    if (AudioDisabled) return;
    s_falloffModel = model;
    if (model >= 0 && model < kFalloffModelCount) {
        alDistanceModel(kFalloffModels[model]);
    } else {
        DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
    }
}

int32_t Audio_GetFalloffModelAL()
{
    if (s_falloffModel >= 0 && s_falloffModel < kFalloffModelCount) return kFalloffModels[s_falloffModel];
    DebugConsole->Output("Audio falloff is an unknown model\n");
    return -1;
}

// ============================================================= listener

void Audio_CreateListener()
{
    if (s_listener == nullptr) s_listener = std::make_unique<CAudioListener>();
    CAudioListener& listener = *s_listener;
    listener.x = listener.y = listener.z = 0.0f;
    listener.lookAtX = 0.0f;
    listener.lookAtY = 0.0f;
    listener.lookAtZ = 1.0f;
    listener.upX = 0.0f;
    listener.upY = 1.0f;
    listener.upZ = 0.0f;
}

CAudioListener* Audio_GetListener()
{
    return s_listener.get();
}

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z)
{
    if (CAudioListener* record = ListenerOf(listener)) {
        record->x = x;
        record->y = y;
        record->z = z;
    }
}

void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z)
{
    if (CAudioListener* record = ListenerOf(listener)) {
        record->vx = x;
        record->vy = y;
        record->vz = z;
    }
}

void Audio_SetListenerOrientation(int32_t listener, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY,
                                  float upZ)
{
    if (CAudioListener* record = ListenerOf(listener)) {
        record->lookAtX = lookAtX;
        record->lookAtY = lookAtY;
        record->lookAtZ = lookAtZ;
        record->upX = upX;
        record->upY = upY;
        record->upZ = upZ;
    }
}

int32_t Audio_GetListenerData(int32_t listener)
{
    const CAudioListener* record = ListenerOf(listener);
    if (record == nullptr) return -1;
    const int32_t map = DS_MapCreateFromPairs(0);
    for (const SListenerKey& key : kListenerKeys) DS_MapAddReal(map, key.key, double(record->*key.field));
    return map;
}

void Audio_SetMasterGain(int32_t listener, float gain)
{
    CAudioListener* record = ListenerOf(listener);
    if (record == nullptr) return;
    record->gain = gain < 0.0f ? 0.0f : gain;
    alListenerf(AL_GAIN, record->gain);
}

float Audio_GetMasterGain(int32_t listener)
{
    const CAudioListener* record = ListenerOf(listener);
    return record != nullptr ? record->gain : 0.0f;
}

void Audio_PushListener()
{
    const CAudioListener* listener = s_listener.get();
    if (listener == nullptr || alcGetCurrentContext() == nullptr) return;
    alListener3f(AL_POSITION, listener->x, listener->y, listener->z);
    CheckALCode("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, listener->vx, listener->vy, listener->vz);
    CheckALCode("Error setting listener velocity %d\n");
    const ALfloat orientation[6] = {listener->lookAtX, listener->lookAtY, listener->lookAtZ,
                                    listener->upX,     listener->upY,     listener->upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    CheckALCode("Error setting listener orientation %d\n");
}

int32_t Audio_GetListenerInfo(int32_t listener)
{
    if (listener != 0) return -1;
    return DS_MapCreateFromPairs(3, "name", 0.0, "default", "mask", 1.0, static_cast<const char*>(nullptr), "index",
                                 0.0, static_cast<const char*>(nullptr));
}

int32_t Audio_GetListenerCount()
{
    return 1;
}

// ======================================================= listener masks

int32_t Audio_GetListenerMask()
{
    return s_defaultListenerMask;
}

void Audio_SetListenerMask(int32_t mask)
{
    s_defaultListenerMask = mask;
}

int32_t Audio_GetVoiceListenerMask(int32_t voiceId)
{
    const CAudioVoice* voice = SystemUsable() && voiceId >= kVoiceIdBase ? Audio_FindVoice(voiceId) : nullptr;
    return voice != nullptr ? voice->listenerMask : 1;
}

// The source takes the mask at once: a playing voice is heard or dropped
// from the next block without a restart.
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask)
{
    CAudioVoice* voice = SystemUsable() && voiceId >= kVoiceIdBase ? Audio_FindVoice(voiceId) : nullptr;
    if (voice == nullptr) return;
    voice->listenerMask = mask;
    alSourceSetMask(Audio_VoiceSource(voice), mask);
}

// ================================================================= tick

namespace {

// The tick's flat view of the voice lists: one entry per linked voice of
// an active emitter, grouped by emitter in table order, each naming its
// voice's source and the list slot it stands for. Slots point into the
// lists, so any change to a list (or to an emitter's activity, or to the
// source table) marks the view stale and the next tick makes it again.
//
// The sources follow their emitters through the OpenAL layer's anchors
// (anchor = emitter slot): the layer keeps the set of linked sources, and
// a frame publishes one entry per emitter, not one per voice. The set is
// given again only when the view or what the tick learns of a voice
// changes, and the sources' states are read only when one of those, or
// the layer's state serial, moved since the last look. The voices
// themselves are looked at only when the voice serial moved or one of the
// sounds their live voices play came or went.
struct STickGroup {
    CAudioEmitter* emitter;
    uint32_t index;
    uint32_t count;
};
struct STickView {
    std::vector<ALuint> ids;
    std::vector<CAudioVoice**> slots;
    // The voice in each slot when the view was made (a slot that changes
    // makes the view stale).
    std::vector<const CAudioVoice*> voices;
    std::vector<STickGroup> groups;
    // Per entry, what the last look learned of its voice (kCandidate,
    // kStreamed, kStopping); kUnseen when the view was just made.
    std::vector<uint8_t> flags;
    std::vector<ALint> states;
    std::vector<ALsourceAnchor> links;
    // Index = emitter slot.
    std::vector<ALanchorPlacement> anchors;
    // The sounds the live voices played at the last look and whether each
    // existed then.
    std::vector<std::pair<int32_t, bool>> sounds;
    ALuint serial = 0;
    uint32_t voiceSerial = 0;
    bool stale = true;
};
STickView& s_tickView = *new STickView;

// A live voice whose sound still exists follows its emitter; a streamed
// one sounds whatever its source's state; a stopping one is never let go
// by the tick (its stop finishes it).
constexpr uint8_t kCandidate = 1;
constexpr uint8_t kStreamed = 2;
constexpr uint8_t kStopping = 4;
constexpr uint8_t kUnseen = 0xFF;

void RebuildTickView()
{
    STickView& view = s_tickView;
    view.ids.clear();
    view.slots.clear();
    view.voices.clear();
    view.groups.clear();
    int32_t sourceCount = 0;
    const ALuint* sources = Audio_SourceTable(&sourceCount);
    for (size_t slot = 0; slot < s_emitters.size(); ++slot) {
        CAudioEmitter* emitter = s_emitters[slot].get();
        if (emitter == nullptr || !emitter->active) continue;
        uint32_t linked = 0;
        for (CAudioVoice*& voice : emitter->voices) {
            if (voice == nullptr) continue;
            const int32_t index = voice->sourceIndex;
            view.ids.push_back(index >= 0 && index < sourceCount ? sources[index] : 0);
            view.slots.push_back(&voice);
            view.voices.push_back(voice);
            ++linked;
        }
        view.groups.push_back({emitter, uint32_t(slot), linked});
    }
    view.flags.assign(view.ids.size(), kUnseen);
    view.states.resize(view.ids.size());
    view.anchors.assign(s_emitters.size(), {0, nullptr, nullptr});
    view.stale = false;
}

// Fills in each entry's flags; true when any differs from the last look.
bool ReadVoiceFlags(STickView& view)
{
    view.voiceSerial = Audio_VoiceStateSerial();
    view.sounds.clear();
    // Voices of one emitter mostly play one sound: its check is kept for
    // the next voice of the same sound (nothing here adds or drops sounds).
    int32_t checkedSound = 0;
    bool checked = false, soundExists = false;
    uint8_t differs = 0;
    const size_t n = view.ids.size();
    for (size_t i = 0; i < n; ++i) {
        const CAudioVoice* voice = view.voices[i];
        bool candidate = IsLive(voice);
        if (candidate) {
            if (!checked || voice->soundId != checkedSound) {
                checkedSound = voice->soundId;
                soundExists = Audio_GetSound(checkedSound) != nullptr;
                checked = true;
                view.sounds.emplace_back(checkedSound, soundExists);
            }
            candidate = soundExists;
        }
        const uint8_t flags = uint8_t((candidate ? kCandidate : 0) | (voice->streamed ? kStreamed : 0) |
                                      (voice->stopping != 0 ? kStopping : 0));
        differs |= uint8_t(flags ^ view.flags[i]);
        view.flags[i] = flags;
    }
    return differs != 0;
}

// Whether the voices must be looked at again: the view was made again, a
// voice changed, or a sound a live voice plays came or went.
bool VoicesChanged(const STickView& view, bool remade)
{
    if (remade || Audio_VoiceStateSerial() != view.voiceSerial) return true;
    for (const auto& [soundId, existed] : view.sounds)
        if ((Audio_GetSound(soundId) != nullptr) != existed) return true;
    return false;
}

// Reads the sources' states and lets go each voice that has ended; true
// when one went (the view is then stale).
bool LetGoEnded(STickView& view)
{
    const size_t n = view.ids.size();
    if (n == 0) return false;
    alGetSourcesState(ALsizei(n), view.ids.data(), view.states.data());
    bool wentAny = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t flags = view.flags[i];
        const ALint state = view.states[i];
        if ((flags & kCandidate) != 0 && ((flags & kStreamed) != 0 || state == AL_PLAYING || state == AL_PAUSED))
            continue;
        if ((flags & kStopping) != 0) continue;
        CAudioVoice*& voice = *view.slots[i];
        voice->active = false;
        voice->streamStopRequested = false;
        voice->emitter = nullptr;
        voice = nullptr;
        Audio_VoiceStateChanged();
        wentAny = true;
    }
    view.stale = view.stale || wentAny;
    return wentAny;
}

// The candidates' sources, each on its emitter's anchor, as the layer's
// whole set of linked sources.
void LinkSources(STickView& view)
{
    view.links.clear();
    size_t i = 0;
    for (const STickGroup& group : view.groups) {
        for (const size_t end = i + group.count; i < end; ++i) {
            if ((view.flags[i] & kCandidate) == 0) continue;
            view.links.push_back({view.ids[i], ALint(group.index), (view.flags[i] & kStreamed) != 0});
        }
    }
    alAnchorSources(ALsizei(view.links.size()), view.links.data());
}

}  // namespace

void Audio_EmitterListsChanged()
{
    s_tickView.stale = true;
}

// Sounding voices follow their emitter; one that has ended is let go. A
// stopping voice stays linked until its stop completes. What can be known
// without the sources (a live voice of a sound that still exists, a stream
// that sounds whatever its source's state) is settled first; the sources'
// states are read, and voices let go, only after something changed; then
// one call places every linked source of a moved emitter, and the error is
// read once at the end.
void Audio_TickEmitters()
{
    STickView& view = s_tickView;
    const bool remade = view.stale;
    if (remade) RebuildTickView();
    const bool relink = VoicesChanged(view, remade) && (ReadVoiceFlags(view) || remade);
    const ALuint serial = alSourceStateSerial();
    if (relink || serial != view.serial) {
        view.serial = serial;
        const bool wentAny = LetGoEnded(view);
        if (wentAny) {
            RebuildTickView();
            ReadVoiceFlags(view);
        }
        if (relink || wentAny) LinkSources(view);
    }
    bool anyMoved = false;
    for (const STickGroup& group : view.groups) {
        CAudioEmitter* emitter = group.emitter;
        const uint8_t place =
            (emitter->moved ? AL_PLACE_POSITION : 0) | (emitter->velocityChanged ? AL_PLACE_VELOCITY : 0);
        emitter->moved = emitter->velocityChanged = false;
        view.anchors[group.index] = {place, emitter->position, emitter->velocity};
        anyMoved = anyMoved || (place != 0 && group.count != 0);
    }
    if (!anyMoved) return;
    if (alPlaceAnchors(ALsizei(view.anchors.size()), view.anchors.data()) > 0) CheckAL("Error updating emitter\n");
}

void Audio_ClearEmitterVoices()
{
    for (const auto& emitter : s_emitters) {
        if (emitter == nullptr) continue;
        for (CAudioVoice* voice : emitter->voices) {
            if (voice != nullptr && voice->emitter == emitter.get()) voice->emitter = nullptr;
        }
        emitter->voices.clear();
    }
    Audio_EmitterListsChanged();
}

void Audio_ResetEmitters()
{
    Audio_ClearEmitterVoices();
    s_emitters.clear();
    s_listener.reset();
    s_falloffModel = 0;
    s_defaultListenerMask = 1;
}
