/*
 * Answers for a manager without cameras: lookups give null, the room hooks do nothing and a saved
 * game holds just a zero count.
 */
#include "Graphics/CameraManager.h"

#include "Run/Run_SaveLoad.h"

CCameraManager CameraManager;

void CCamera::GetInvViewProjMat(float* matrix) const
{
    // Elements 0, 5, 10 and 15 are the diagonal, so this gives the identity.
    for (int32_t i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

bool CCamera::Is2D() const { return true; }

CCamera* CCameraManager::GetCamera(int32_t) { return nullptr; }

CCamera* CCameraManager::GetActiveCamera() { return nullptr; }

void CCameraManager::OnRoomStart() {}

void CCameraManager::OnRoomEnd() {}

bool CCameraManager::Serialise(IBuffer* buffer)
{
    return Run_WriteS32(buffer, 0);
}

bool CCameraManager::Deserialise(IBuffer* buffer)
{
    int32_t count;
    return Run_ReadS32(buffer, &count) && count == 0;
}
