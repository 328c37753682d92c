// The data-structure built-ins (ds_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the data-structure module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void DS_InitFunctions();
