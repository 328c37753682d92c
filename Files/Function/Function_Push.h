// The push-notification built-ins.
//
// So far only what the start-up sequence calls; the registrations come with
// the online-services module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitPushFunctions();
