// The sound and audio built-ins: the older sound_* interface (active only
// while the older sound system is in use), the audio_* interface of the
// audio engine, the deprecated music calls, and the CD and MCI names kept
// so that old game code still runs.
#pragma once

// Adds the group's 135 built-ins in their fixed order (inside the "Sound.."
// group of the start-up registration).
void Sound_InitFunctions();
