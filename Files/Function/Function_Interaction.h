// The keyboard, mouse and message built-ins.
//
// So far only what the start-up sequence calls; the registrations come with
// the input module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitInteractionFunctions();
