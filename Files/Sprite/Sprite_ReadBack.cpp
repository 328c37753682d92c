// Frames read back from texture pages into images of the sprite's own.
#include "Sprite/Sprite_Class.h"

// Pages cannot be read back yet: a sprite keeps drawing from the pages it
// shares.
bool CSprite::CreateBitmapsFromTextures()
{
    return false;
}
