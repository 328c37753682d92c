#include "Room/Room_Draw.h"

CInstance* CurrentDrawInstance = nullptr;
int32_t Draw_CurrentView = 0;
SApplicationSurface ApplicationSurface = {int32_t(0xFEEEDEADu), 0, 0, true, true};

void DrawRoom() {}

void Room_UpdateWindowSize() {}

void ApplicationSurface_Reset()
{
    ApplicationSurface = SApplicationSurface{int32_t(0xFEEEDEADu), 0, 0, true, true};
}
