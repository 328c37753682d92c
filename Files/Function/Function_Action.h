// The action built-ins (action_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the script standard library.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitActionFunctions();
