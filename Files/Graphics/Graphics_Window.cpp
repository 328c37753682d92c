#include "Graphics/Graphics_Window.h"

#include "IO/IO_Main.h"

static int32_t s_cursor = 0;

void Window_SetCursor(int32_t kind) { s_cursor = kind; }

int32_t Window_GetCursor() { return s_cursor; }

int32_t Window_GetWidth() { return 0; }

int32_t Window_GetHeight() { return 0; }

bool WindowVisibleFlag = true;

void Window_PointToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    *roomX = windowX;
    *roomY = windowY;
}

int32_t Window_DeviceMouseRoomX(int32_t device)
{
    int32_t x = 0;
    int32_t y = 0;
    Window_PointToRoom(IO_GetMouseWindowX(device), IO_GetMouseWindowY(device), &x, &y);
    return x;
}

int32_t Window_DeviceMouseRoomY(int32_t device)
{
    int32_t x = 0;
    int32_t y = 0;
    Window_PointToRoom(IO_GetMouseWindowX(device), IO_GetMouseWindowY(device), &x, &y);
    return y;
}

void Window_InitViewRecords() {}
