// The vertex-buffer built-ins (vertex_*).
//
// So far only what the start-up sequence and the binary-buffer copies
// call; the table, the registrations and the writers come with the
// rendering back end.
#pragma once

#include <cstdint>

// One vertex buffer: what the binary-buffer copies read of it.
struct VertexBuffer {
    uint8_t* data;           // the vertex bytes; null once frozen
    uint32_t vertexCount;    // complete vertices
    uint8_t frozen;          // the contents live in an OpenGL buffer object
    int32_t contentsFormat;  // format id of the finished contents; -1 none
};

// Adds the group's built-ins to the built-in table; none yet.
void InitVertexBufferFunctions();
// Points the vertex_* writers at their checking (true) or unchecked
// implementations (lcl_release_mode).
void VertexBuffer_SelectWriters(bool checked);
// The buffer of an id, or null for an id out of range or empty; no buffer
// exists yet.
VertexBuffer* VertexBuffer_Get(int32_t id);
