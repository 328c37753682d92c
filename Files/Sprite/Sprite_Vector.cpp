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

namespace {

bool s_antiAlias = false;
float s_antiAliasLevel = 1.0f;

}  // namespace

void Vector_SetAntiAlias(bool enabled)
{
    s_antiAlias = enabled;
}

bool Vector_GetAntiAlias()
{
    return s_antiAlias;
}

// Raised to 0 before it is lowered to 1, so a NaN level becomes 0.
void Vector_SetAntiAliasLevel(float level)
{
    if (!(level >= 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    s_antiAliasLevel = level;
}

float Vector_GetAntiAliasLevel()
{
    return s_antiAliasLevel;
}

void Vector_ResetAntiAlias()
{
    s_antiAlias = false;
    s_antiAliasLevel = 1.0f;
}
