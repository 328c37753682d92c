// The sound and audio built-ins.
//
// So far only what the start-up sequence calls; the registrations come with
// the audio module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void Sound_InitFunctions();
