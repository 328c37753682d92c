// The buffer built-ins (buffer_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the buffer module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void Buffer_InitFunctions();
