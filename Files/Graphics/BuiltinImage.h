// The built-in images compiled into the runner (splash, particle shapes).
//
// So far only what the start-up sequence calls; the images come with the
// graphics module.
#pragma once

#include <cstdint>

// Indexes the built-in image table.
void BuiltinImage_Init();

// The bytes and length of built-in image n; null and 0 when n is not below
// the table's count (and for every n until the images are compiled in).
const uint8_t* BuiltinImage_GetData(int32_t n);
int32_t BuiltinImage_GetLength(int32_t n);
