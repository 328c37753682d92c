// Positional sound: emitters that sounds are played on and that their
// voices follow, sounds played once at a position, the one listener (its
// position, velocity, orientation and the master gain), the falloff model,
// and the listener masks of voices and emitters.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioVoice;

class CAudioEmitter {
public:
    // Back to the defaults, with an empty voice list and the default
    // listener mask; `active` is left as it is.
    void Reset();
    // Links the voice (its emitter and listener mask become this emitter's)
    // into the first empty entry or one holding an inactive voice, else at
    // the end.
    void AddVoice(CAudioVoice* voice);
    // Empties the entry holding the voice and clears its link.
    void RemoveVoice(CAudioVoice* voice);

    float position[3] = {};
    float velocity[3] = {};
    bool active = false;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // not owned; entries may be null
    // Set when the position or velocity changed since the last frame: a
    // voice takes both when it starts, so the frame passes on only what
    // changed.
    bool moved = false;
    bool velocityChanged = false;
};

struct CAudioListener {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float lookAtX = 0.0f, lookAtY = 0.0f, lookAtZ = -1.0f;
    float upX = 0.0f, upY = 0.0f, upZ = 1.0f;
    float gain = 1.0f;
};

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
// The emitter of an id when it is active, else null (and null whenever
// audio is disabled or the system is off).
CAudioEmitter* Audio_GetEmitter(int32_t id);
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z);
// The three values into out[0..2]; zeros for a bad id.
void Audio_GetEmitterPosition(int32_t id, float out[3]);
void Audio_GetEmitterVelocity(int32_t id, float out[3]);
void Audio_SetEmitterGain(int32_t id, float gain);
float Audio_GetEmitterGain(int32_t id);
void Audio_SetEmitterPitch(int32_t id, float pitch);
float Audio_GetEmitterPitch(int32_t id);
void Audio_SetEmitterFalloff(int32_t id, float referenceDistance, float maxDistance, float factor);
void Audio_SetEmitterListenerMask(int32_t id, int32_t mask);
int32_t Audio_GetEmitterListenerMask(int32_t id);

// Voice id, 0 or -1.
int32_t Audio_PlaySoundOn(int32_t emitterId, int32_t soundId, int32_t loop, float priority);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float referenceDistance, float maxDistance,
                          float factor, int32_t loop, float priority);

void Audio_SetFalloffModel(int32_t model);
// The OpenAL distance model of the falloff model, or -1 after "Audio
// falloff is an unknown model\n".
int32_t Audio_GetFalloffModelAL();

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t listener, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY,
                                  float upZ);
// A new ds_map id, or -1 for any listener but 0.
int32_t Audio_GetListenerData(int32_t listener);
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask);
int32_t Audio_GetListenerInfo(int32_t listener);
int32_t Audio_GetListenerCount();

// From Audio_Init: makes the listener record when there is none and puts
// it where the engine starts it.
void Audio_CreateListener();
// The listener record, or null before Audio_Init.
CAudioListener* Audio_GetListener();
// Tick step 3: the listener's position, velocity and orientation to
// OpenAL (when a context is current).
void Audio_PushListener();
// Tick step 8: emitters' positions and velocities to their sounding
// voices; voices that have ended are released.
void Audio_TickEmitters();
// Makes the tick look at the voice lists afresh at its next run: a list,
// an emitter's activity or the source table changed.
void Audio_EmitterListsChanged();
// Audio_Quit: every emitter's voice list emptied.
void Audio_ClearEmitterVoices();
// Frees every emitter and the listener, falloff model 0, default listener
// mask 1 (tests).
void Audio_ResetEmitters();
