#include "Graphics_API/Graphics_Frame.h"

bool Graphics_PresentFlag = false;

void Start_Frame()
{
    Graphics_PresentFlag = false;
}

void End_Frame(bool present)
{
    if (present) Graphics_PresentFlag = true;
}
