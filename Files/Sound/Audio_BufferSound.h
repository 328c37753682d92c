// Sounds that do not come from the data file: buffer sounds (raw PCM in
// one of the game's binary buffers, read in place), play queues (such
// pieces played one after another on one voice and handed back by event
// 74), recording (microphone input handed to the game in new buffers by
// event 73), streams (Ogg Vorbis files played through the Ogg audio
// manager) and the check that adds a sound to a sync group.
#pragma once

#include <cstdint>

struct CAudioVoice;

// Buffer sound id (100000 + slot), or -1. Type 1 (u8) or 4 (s16); channels
// 0 mono, 1 stereo, 2 three-dimensional (played as mono).
int32_t audio_create_buffer_sound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                  int32_t channels);
// 1 when a buffer sound was freed, else 0.
int32_t Audio_FreeBufferSound(int32_t id);
// Queue id (200000 + slot), or -1.
int32_t audio_create_play_queue(int32_t type, int32_t rate, int32_t channels);
int32_t Audio_FreePlayQueue(int32_t id);
// The queue's voice id, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
// Unqueues the pieces the voice's source has played, frees their buffer
// sounds and, for a queue's voice, posts one event each.
void Audio_RecyclePlayQueue(CAudioVoice* voice, int32_t queueId, bool shutdown);
// Tick step 10: every queue's voice recycles (shutdown off).
void Audio_TickPlayQueues();

int32_t Audio_GetRecorderCount();
// A new ds_map id, or -1.
int32_t audio_get_recorder_info(int32_t device);
// Recorder id, or -1.
int32_t audio_start_recording(int32_t device);
// 0, or -1.
int32_t Audio_StopRecording(int32_t recorder);
// Tick step 9: captured audio of at least a tenth of a second goes to the
// game.
void Audio_TickRecorders();
// Audio_Quit step 1: every recorder stopped and freed.
void Audio_StopAllRecorders();
// Frees recorders and the capture-device list (tests).
void Audio_ResetRecorders();

// Stream id (300000 + slot), or -1.
int32_t Audio_CreateStream(const char* name);
// 1, or -1.
int32_t Audio_DestroyStream(int32_t id);
// The channel index in the group, or -1.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
