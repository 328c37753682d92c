#include "Sprite/Sprite_Class.h"

#include <algorithm>

#include "Platform/MemoryManager.h"

void* CSprite::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CSprite::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CSprite::CSprite()
    : bbox{0, 0, 0, 0}, frameCount(0), width(1), height(1), xorigin(0), yorigin(0), precise(true),
      rotatedRectangle(false), masksPresent(false), kind(kSpriteKindBitmap), skeleton(nullptr)
{
}

bool CSprite::PointCollision(int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float)
{
    return HasFrames();
}

bool CSprite::RectangleCollision(int32_t, const tagZQRECT&, int32_t, int32_t, const tagZQRECT&, float, float, float)
{
    return HasFrames();
}

bool CSprite::EllipseCollision(int32_t, const tagZQRECT&, int32_t, int32_t, const tagZQRECT&, float, float, float)
{
    return HasFrames();
}

bool CSprite::LineCollision(int32_t, const tagZQRECT&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float,
                            float, float)
{
    return HasFrames();
}

bool PreciseCollision(CSprite* sprite1, int32_t, const tagZQRECT& box1, int32_t, int32_t, float, float, float,
                      CSprite* sprite2, int32_t, const tagZQRECT& box2, int32_t, int32_t, float, float, float)
{
    if (sprite1 == nullptr || sprite2 == nullptr || !sprite1->HasFrames() || !sprite2->HasFrames()) return false;
    return std::max(box1.left, box2.left) <= std::min(box1.right, box2.right) &&
           std::max(box1.top, box2.top) <= std::min(box1.bottom, box2.bottom);
}
