// A minimal PNG encoder for the built-in image generator: one IHDR, one
// IDAT, IEND; 8 bits per channel, no interlace.
#pragma once

#include <cstdint>
#include <vector>

// Encodes width x height pixels of `channels` bytes each (3: RGB, 4: RGBA),
// top row first. Empty on a zlib failure.
std::vector<uint8_t> Png_Encode(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                int32_t channels);
