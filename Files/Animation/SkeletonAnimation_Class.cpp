#include "Animation/SkeletonAnimation_Class.h"

#include "Platform/MemoryManager.h"

void* CSkeletonInstance::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CSkeletonInstance::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

void* CSkeletonSprite::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CSkeletonSprite::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

bool CSkeletonSprite::LoadFromMemory(const uint8_t* block, int32_t jsonLength, int32_t atlasLength,
                                     int32_t imageLength, int32_t pageWidth, int32_t pageHeight)
{
    m_block = block;
    m_jsonLength = jsonLength;
    m_atlasLength = atlasLength;
    m_imageLength = imageLength;
    m_pageWidth = pageWidth;
    m_pageHeight = pageHeight;
    return true;
}

void CSkeletonSprite::LoadFromFile(const char*)
{
}

void CSkeletonSprite::Draw(int32_t, uint32_t, float, float, float, float, float, float)
{
}

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite) : m_sprite(sprite)
{
}

void CSkeletonInstance::Assign(const CSkeletonInstance* source)
{
    m_sprite = source->m_sprite;
}

int32_t CSkeletonInstance::GetAnimationFrames(int32_t) const
{
    return 0;
}

bool CSkeletonInstance::GetBoundingBox(int32_t*, int32_t*, int32_t*, int32_t*, int32_t, float, float, float, float,
                                       float)
{
    return false;
}

bool CSkeletonInstance::CollidePoint(int32_t, float, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollideRectangle(int32_t, float, float, float, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollideEllipse(int32_t, float, float, float, float, float, const tagZQRECT&)
{
    return false;
}

bool CSkeletonInstance::CollideLine(int32_t, float, float, float, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollideMask(int32_t, float, float, float, float, float, CSprite*, const tagZQRECT&, int32_t,
                                    float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollideSkeleton(int32_t, float, float, float, float, float, CSkeletonInstance*, int32_t,
                                        float, float, float, float, float)
{
    return false;
}
