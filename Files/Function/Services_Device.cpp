#include "Function/Services_Device.h"

#include "Function/Services_Builtins.h"

void F_GetTimer(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_GetPlatform(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_GetDevice(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_GetCPUDetails(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsGetConfig(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsGetInfo(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsGetLanguage(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsGetRegion(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsRequestPermission(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsCheckPermission(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DisplayGetDpiX(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DisplayGetDpiY(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DisplaySetGuiSize(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DisplayGetGuiWidth(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DisplayGetGuiHeight(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DisplaySetGuiMaximise(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseCheckButton(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseCheckButtonPressed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseCheckButtonReleased(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseX(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseY(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseRawX(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseRawY(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseXToGui(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceMouseYToGui(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceGetTiltX(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceGetTiltY(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceGetTiltZ(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_DeviceIsKeypadOpen(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsIsNetworkConnected(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsPowersaveEnable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsLockOrientation(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

#include "Base/Console.h"
#include "Platform/PlatformPaths.h"

double Display_GetViewWidth() { return 1024.0; }
double Display_GetViewHeight() { return 768.0; }
void Display_SetViewSize(int32_t, int32_t) {}
void OS_GetDeviceIdentifier(char** out) { *out = Platform_GetDeviceId(); }
int32_t Device_GetRawMouseX(int32_t) { return 0; }
int32_t Device_GetRawMouseY(int32_t) { return 0; }
void Device_ToGUICoords(float x, float y, float* guiX, float* guiY) { *guiX = x; *guiY = y; }
double Platform_GetOSType() { return 1.0; }
int32_t Platform_GetDeviceType() { return -1; }
int32_t Platform_GetCPUDetails() { return 0; }
int32_t Platform_GetOrientation() { return 0; }
void Platform_SetAllowedOrientations(bool, bool, bool, bool) {}
void Services_DeviceReset() {}
