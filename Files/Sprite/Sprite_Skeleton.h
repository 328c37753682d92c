// What a skeleton sprite asks of the skeletal animation, which sits above
// the sprites: a skeleton made from a data file's record (the JSON text,
// the atlas text and the page image one after another, with the page
// size; made even when its data does not parse, null only without memory)
// or from a file (null unless it loads whole), drawn as the sprite's frame,
// and freed. The animation module installs them at start-up
// (SkeletonSprite_InstallHooks, Animation/SkeletonHooks.h); until then,
// and for any entry left null, no skeleton sprite is made.
//
// Main thread only.
#pragma once

#include <cstdint>

class CSkeletonSprite;

struct SSpriteSkeletonHooks {
    CSkeletonSprite* (*loadMemory)(const uint8_t* block, int32_t jsonLength, int32_t atlasLength, int32_t imageLength,
                                   int32_t pageWidth, int32_t pageHeight);
    CSkeletonSprite* (*loadFile)(const char* path);
    void (*draw)(CSkeletonSprite* skeleton, int32_t frame, uint32_t colour, float x, float y, float xscale,
                 float yscale, float angle, float alpha);
    void (*destroy)(CSkeletonSprite* skeleton);
};
// The hooks in force; every entry is callable.
extern SSpriteSkeletonHooks Sprite_SkeletonHooks;
// Installs the hooks; the sprites' resets keep them.
void Sprite_SetSkeletonHooks(const SSpriteSkeletonHooks& hooks);
