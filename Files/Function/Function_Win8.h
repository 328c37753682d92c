// Built-in names of another platform, registered so that games using them
// load.
//
// So far only what the start-up sequence calls; the registrations come with
// the online-services module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitWin8Functions();
