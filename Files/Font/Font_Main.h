// The font table: the game's fonts by index.
//
// So far only what the chunk walk and the font variables call: the table
// is always empty, and the "FONT" chunk is accepted and ignored. Loading,
// the rasteriser and drawing come with the graphics subsystem.
#pragma once

#include <cstdint>

// Frees every font and empties the table (start of every walk).
void Font_Init();

// "FONT" (chunk data, size, start of file). True.
bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Texture page size, in pixels, for fonts added while the game runs
// (font_texture_page_size); 1024 at start.
extern int32_t Font_TexturePageSize;
