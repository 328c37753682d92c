// The vertex-buffer built-ins (vertex_*): creating, building, drawing,
// freezing and copying vertex buffers (Graphics_API/Buffer_Vertex.h).
//
// Misuse is reported through the runtime-error report with the fatal flag
// (vertex_begin, vertex_end and vertex_get_buffer_size through
// Error_Fatal), and the built-in then has no effect. The writers,
// vertex_submit and vertex_freeze come in a checked and an unchecked form;
// the checked ones are registered and the release-mode switch exchanges
// them.
#pragma once

#include <cstdint>

#include "Graphics_API/Buffer_Vertex.h"

// Adds the 23 built-ins to the built-in table, the checked forms.
void InitVertexBufferFunctions();
// Points the writers, vertex_submit and vertex_freeze at their checked
// (true) or unchecked implementations (lcl_release_mode).
void VertexBuffer_SelectWriters(bool checked);
