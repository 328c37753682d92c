#include "Animation/SkeletonAnimation_Class.h"

#include "Base/Console.h"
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

// ======================================= least forms: a skeleton without data

namespace {

void ReportMissingAnimation(const char* name)
{
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
}

}  // namespace

const char* CSkeletonSprite::GetAnimationName(int32_t) const
{
    return nullptr;
}

const char* CSkeletonSprite::GetSkinName(int32_t) const
{
    return nullptr;
}

bool CSkeletonSprite::GetSlot(int32_t, const char**, const char**, const char**) const
{
    return false;
}

void CSkeletonSprite::DrawFrame(const char*, const char*, int32_t, uint32_t, CInstance*, float, float, float, float,
                                float, float)
{
}

void CSkeletonSprite::DrawTime(const char*, const char*, uint32_t, float, float, float, float, float, float, float)
{
}

void CSkeletonSprite::DrawInstance(CSkeletonInstance*, const char*, const char*, uint32_t, float, float, float,
                                   float, float, float, float)
{
}

void CSkeletonSprite::DrawCollision(const char*, int32_t, uint32_t, float, float, float, float, float)
{
}

void CSkeletonInstance::SetAnimation(const char*)
{
}

void CSkeletonInstance::SetAnimationOnTrack(const char*, int32_t)
{
}

const char* CSkeletonInstance::GetAnimationName(int32_t) const
{
    return "";
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    ReportMissingAnimation(name);
    return 0.0f;
}

int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const
{
    ReportMissingAnimation(name);
    return 0;
}

void CSkeletonInstance::ClearTrack(int32_t)
{
}

float CSkeletonInstance::GetFrame(int32_t) const
{
    return 0.0f;
}

void CSkeletonInstance::SetFrame(int32_t, float)
{
}

void CSkeletonInstance::SetMix(const char*, const char*, float)
{
}

void CSkeletonInstance::SetSkin(const char*)
{
}

const char* CSkeletonInstance::GetSkinName() const
{
    return "";
}

bool CSkeletonInstance::FindAttachment(const char*, const char*) const
{
    return false;
}

void CSkeletonInstance::CreateAttachment(const char*, int32_t, int32_t, float, float, float, float, float)
{
}

void CSkeletonInstance::SetAttachment(const char*, const char*, bool)
{
}

const char* CSkeletonInstance::GetAttachmentName(const char*) const
{
    return "";
}

bool CSkeletonInstance::GetBoneData(const char*, int32_t) const
{
    return false;
}

bool CSkeletonInstance::SetBoneData(const char*, int32_t)
{
    return false;
}

bool CSkeletonInstance::GetBoneState(const char*, int32_t) const
{
    return false;
}

bool CSkeletonInstance::SetBoneState(const char*, int32_t)
{
    return false;
}

bool CSkeletonInstance::GetMinMax(float*, float*, float*, float*)
{
    return false;
}

int32_t CSkeletonInstance::GetNumBounds()
{
    return 0;
}

bool CSkeletonInstance::GetBounds(int32_t, const char**, int32_t*, float*)
{
    return false;
}
