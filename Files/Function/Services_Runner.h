// The runner's own controls: the one-frame pause event, URL opening, the
// launcher request, the virtual keys and the release mode.
#pragma once

// The pause step, once a frame: a pending request becomes the paused flag
// for this frame, a paused flag from the last frame is cleared.
void OS_UpdatePauseEvent();
void OS_RequestPauseEvent();
void OS_SetPaused(bool paused);
// True during the frame of a pause event (os_is_paused).
bool OS_IsPaused();

// Clears the pause flags and the launcher request (tests).
void Services_RunnerReset();

// lcl_release_mode: stores the flag (RunnerChecksEnabled) and re-points the
// grid and vertex built-ins to their checking (true) or unchecked
// implementations.
void Runner_SetReleaseMode(bool checked);
