// The vertex-format built-ins (vertex_format_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the rendering back end.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitVertexFormatFunctions();
