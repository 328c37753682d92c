#include "Graphics_API/Graphics_3D.h"

bool Graphics3DModeFlag = false;
float CurrentDrawDepth = 0.0f;
bool HandSetProjectionFlag = false;

void Graphics3D_Reset()
{
    Graphics3DModeFlag = false;
    CurrentDrawDepth = 0.0f;
    HandSetProjectionFlag = false;
}
