#include "Sprite/Sprite_Vector.h"

bool CSprite::LoadVectorData(CDataImage&, uint32_t, int32_t, int32_t)
{
    return true;
}

// Vector sprite files are not read yet: no vector data is kept.
bool CSprite::LoadVectorFile(const char*, int32_t, int32_t)
{
    return false;
}
