#include "Graphics_API/RenderStateManager.h"

void CRenderStateManager::ResendAll() {}

void CRenderStateManager::SetDefaults() {}
