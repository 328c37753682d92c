// The background table: the game's backgrounds by index.
//
// So far only what the chunk walk and the background variables call: the
// table is always empty, and the "BGND" chunk is accepted and ignored.
// Loading and drawing come with the graphics subsystem.
#pragma once

#include <cstdint>

// Frees every background and empties the table (start of every walk).
void Background_Init();

// "BGND" (chunk data, size, start of file). True.
bool Background_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// One background image; so far only its size.
class CBackground {
public:
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }

    int32_t width = 0;
    int32_t height = 0;
};

// Whether a background has that index; never while the table is empty.
bool Background_Exists(int32_t index);
// The background with that index, null when none.
CBackground* Background_Get(int32_t index);
