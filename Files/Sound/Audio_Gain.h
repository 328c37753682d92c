// How loud and how high sounds play, how long they are and where a voice
// is in its sound. An id of 400000 and above names one play (a voice);
// below, a sound and every voice that plays it. The gain that reaches a
// source is the sound's gain x the voice's gain x the gain of the emitter
// the voice plays on.
#pragma once

#include <cstdint>

struct CAudioVoice;

// Gain at once (time 0) or as a fade over `milliseconds`, counted in frames
// of the game's speed; below 0 becomes 0, no upper clamp.
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
// A voice's own gain or a sound's gain; 0 when there is none.
float Audio_GetSoundGain(int32_t id);
// Pushes the product gain to every live voice of the sound with a source.
void Audio_ApplySoundGain(int32_t soundId);
// Pushes the product gain to one voice's source.
void Audio_ApplyVoiceGain(CAudioVoice* voice);
// Pitch clamped to [0.0039, 256]: a voice id pitches that voice alone, a
// sound id the sound and its voices (times their emitter's pitch).
void Audio_SetSoundPitch(int32_t id, float pitch);
// A voice's or a sound's pitch; 1.0 when there is none.
float Audio_GetSoundPitch(int32_t id);
// Seconds, or -1.0 when unknown.
float Audio_GetSoundLength(int32_t id);
// Seconds: a sound id's start position, a voice's (or a queue's voice's)
// place in its sound.
float Audio_GetTrackPos(int32_t id);
// A sound id sets the start position of its plays (below its length); a
// voice id moves that play.
void audio_sound_set_track_position(int32_t id, float seconds);
// Audio_SetSoundGain for every sound of the audio group.
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds);
