// The buffer built-ins (buffer_*): each checks the buffer index and calls
// one operation of the buffer. A bad index is the fatal "Illegal Buffer
// Index %d", after which (when the game goes on) the built-in gives its
// preset result and changes nothing. The exceptions: buffer_delete and the
// queries buffer_exists, buffer_get_type and buffer_get_alignment say
// nothing of a bad index, and compression and the vertex-buffer copies
// report it without ending the game.
#pragma once

#include <cstdint>

// Largest alignment buffer_create accepts.
constexpr int32_t kBufferLargestAlignment = 1024;

// Creates the "Buffer_Alloc" lock and adds the 39 buffer built-ins (the
// five asynchronous ones among them, at their places) to the built-in
// table.
void Buffer_InitFunctions();
