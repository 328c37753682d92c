// The vertex-buffer built-ins (vertex_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the rendering back end.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitVertexBufferFunctions();
// Points the vertex_* writers at their checking (true) or unchecked
// implementations (lcl_release_mode).
void VertexBuffer_SelectWriters(bool checked);
