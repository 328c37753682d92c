// The PVR upload of the texture module: a block-compressed picture in a
// legacy PVR container becomes the image of the bound texture.
#pragma once

#include <cstdint>

// Takes `length` bytes of a PVR container (the tag "PVR!" at byte 44; see
// Image_Decode.h for the header) and makes its picture, decompressed to
// 8-bit RGBA, level 0 of the texture currently bound to GL_TEXTURE_2D
// (GL_RGBA, the header's width and height). Needs a current OpenGL context.
// Answers true once uploaded. False, with the texture left as it was: data
// without the tag (nothing else happens), and, after "FAILED" on the debug
// console, a header whose sizes are out of range or whose blocks run past
// `length`.
bool Texture_UploadPVR(const uint8_t* data, uint64_t length);
