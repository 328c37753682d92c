// Graphics support: image files.
//
// So far only what the screen save calls; the surface, sprite and
// background savers come with the graphics module.
#pragma once

#include <cstdint>

// Writes width x height pixels (red, green, blue, alpha bytes, top row
// first, rows of width x 4 bytes) as an 8-bit RGBA PNG file at the name's
// place in the save area, making the folders above it. False when the name
// maps nowhere, the size is not positive, or encoding or writing fails
// (each encoding failure says so on the debug console).
bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);
// The same PNG written at a path as given (not mapped into the save area;
// the folders above it must exist). False when the path is empty, the
// size is not positive, or encoding or writing fails.
bool Graphics_WritePNGToPath(const char* path, const uint8_t* pixels, int32_t width, int32_t height);
