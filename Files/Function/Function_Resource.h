// The resource built-ins (sprites, backgrounds, fonts and the like).
//
// So far only what the start-up sequence calls; the registrations come with
// the graphics module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitResourceFunctions();
