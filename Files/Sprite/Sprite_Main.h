// The sprite table: every sprite of the game by index, with its name.
//
// So far only lookups and empty sprites made at run time; the SPRT chunk is
// accepted and ignored, and loading it, the name map and the file and web
// loaders come with the graphics subsystem.
#pragma once

#include <cstdint>

class CSprite;

// Deletes every sprite and frees every name; the count becomes 0.
void Sprite_Init();
// Adds a slot holding a new empty sprite named "__newsprite" followed by
// its index; -1 when no memory can be had.
int32_t Sprite_CreateEmpty();
// The sprite, or null for an index outside the table or an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// The sprite's name; "<undefined>" for an index outside the table or an
// empty slot.
const char* Sprite_GetName(int32_t index);

// "SPRT" (chunk data, size, start of file). True.
bool Sprite_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
