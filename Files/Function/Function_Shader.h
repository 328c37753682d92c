// The shader built-ins (shader_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the rendering back end.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitShaderFunctions();
