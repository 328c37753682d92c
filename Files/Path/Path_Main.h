// The path table: every path of the game by index.
//
// So far only lookups and paths made at run time; the PATH chunk is
// accepted and ignored, and names, loading it, duplicating, assigning and
// deleting come with the rooms.
#pragma once

#include <cstdint>

class CPath;

// Destroys every path; the count becomes 0.
void Path_FreeAll();
// Appends a new empty path (closed, no points); its index, -1 when no
// memory can be had.
int32_t Path_Add();
// The path, or null when the index is out of range or the slot is empty.
CPath* Path_Get(int32_t index);

// "PATH" (chunk data, size, start of file). True.
bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
