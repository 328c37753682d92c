// The operating-system, device and display built-ins.
//
// Most answers belong to other modules and are only read here: the GUI
// space is the room drawing's (its settings and the window-to-GUI matrix
// its GUI pass last computed), pointer positions are the input module's,
// the machine facts the platform layer's. What this file keeps itself is
// the view size the game's view stores at every render start.
#include "Function/Services_Device.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Function/Function_Interaction.h"
#include "Function/Services_Builtins.h"
#include "Graphics/Graphics_Window.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/Room_Draw.h"
#include "Room/Room_WindowMapping.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

// What a platform without a device identifier answers in its place.
constexpr const char* kIdentifierUnsupported = "NOT YET SUPPORTED";
// Texts put into the info map are cut to this many characters.
constexpr size_t kInfoTextLength = 2047;


void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

void SetText(ScriptValue* result, const char* text)
{
    ScriptValue_SetString(result, text != nullptr ? text : "");
}

// A change made while the GUI events draw takes effect at once; otherwise
// the next GUI pass computes the matrix from the new settings.
void ApplyGUIChange()
{
    if (DrawingGUILayer) Room_SetGUIViewBounds();
}

bool IsPointerDevice(int32_t device)
{
    return device >= 0 && device < kIOMouseDevices;
}

// The device's raw window point through the window-to-GUI matrix, rounded
// down; devices outside 0 to 9 leave the result as it was.
void MouseToGUI(ScriptValue* result, const ScriptValue* args, int32_t axis)
{
    const int32_t device = ZQGetInt32(args, 0);
    if (!IsPointerDevice(device)) return;
    float gui[2];
    Device_ToGUICoords(float(Device_GetRawMouseX(device)), float(Device_GetRawMouseY(device)), &gui[0], &gui[1]);
    SetReal(result, std::floor(gui[axis]));
}

// device_mouse_check_button* take (device, button); the input module asks
// for them the other way round.
void CheckButton(void (*check)(ScriptValue*, int32_t, int32_t), ScriptValue* result, const ScriptValue* args)
{
    const int32_t device = ZQGetInt32(args, 0);
    check(result, ZQGetInt32(args, 1), device);
}

} // namespace

// ============================================================ machine facts

void F_GetTimer(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, double(Timing_Time()));
}

void F_GetPlatform(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Platform_GetOSType());
}

void F_GetDevice(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Platform_GetDeviceType());
}

void F_GetCPUDetails(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Platform_GetCPUDetails());
}

void F_OsGetConfig(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetText(result, GeneralInfo.configName);
}

// The map is the game's to destroy. "udid" goes in after the driver's
// strings, outside the hold that made them.
void F_OsGetInfo(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    const int32_t map = Platform_GetGLInfoMap();
    SetReal(result, map);
    if (map < 0) return;
    char* identifier = nullptr;
    OS_GetDeviceIdentifier(&identifier);
    if (identifier != nullptr && strcmp(identifier, kIdentifierUnsupported) != 0)
        DS_MapAddString(map, "udid", std::string(identifier, strnlen(identifier, kInfoTextLength)).c_str());
    MemoryManager_Free(identifier);
}

// The platform layer reads both once and keeps them, so a locale changed
// while the game runs is not seen.
void F_OsGetLanguage(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetText(result, Platform_GetLanguage());
}

void F_OsGetRegion(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetText(result, Platform_GetRegion());
}

// No permission system on this platform: nothing is asked or granted.
void F_OsRequestPermission(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 0.0);
}

void F_OsCheckPermission(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 0.0);
}

void F_DisplayGetDpiX(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Platform_GetDpiX());
}

void F_DisplayGetDpiY(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Platform_GetDpiY());
}

void F_OsIsNetworkConnected(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Platform_IsNetworkConnected() ? 1.0 : 0.0);
}

// The flag is read (a wrong kind is still reported); this platform has no
// power saving to switch, and the result stays as it was.
void F_OsPowersaveEnable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ZQGetBool(args, 0);
}

// A positive flag locks the current orientation; otherwise the game's
// options say which are allowed.
void F_OsLockOrientation(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (ZQGetInt32(args, 0) > 0) {
        const int32_t o = Platform_GetOrientation();
        Platform_SetAllowedOrientations(o == 0, o == 1, o == 2, o == 3);
        return;
    }
    Platform_SetAllowedOrientations(IniOptions.orientLandscape, IniOptions.orientPortrait,
                                    IniOptions.orientLandscapeFlipped, IniOptions.orientPortraitFlipped);
}

// ============================================================ GUI space

void F_DisplaySetGuiSize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t width = ZQGetInt32(args, 0);
    const int32_t height = ZQGetInt32(args, 1);
    GUIWidth = width;
    GUIHeight = height;
    GUIMaximise = false;
    GUIOffsetX = kGUIOffsetUnset;
    GUIOffsetY = kGUIOffsetUnset;
    GUIScaleX = 1.0f;
    GUIScaleY = 1.0f;
    ApplyGUIChange();
    SetReal(result, 0.0);
}

void F_DisplayGetGuiWidth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, GUIWidth >= 0 ? double(GUIWidth) : Display_GetViewWidth());
}

void F_DisplayGetGuiHeight(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, GUIHeight >= 0 ? double(GUIHeight) : Display_GetViewHeight());
}

// Registered with two arguments, but reads as many as it is given, up to
// x scale, y scale, x offset and y offset in that order.
void F_DisplaySetGuiMaximise(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    float values[] = {1.0f, 1.0f, kGUIOffsetUnset, kGUIOffsetUnset};
    for (int32_t i = 0; i < argc && i < 4; ++i) values[i] = ZQGetFloat(args, i);
    GUIMaximise = true;
    GUIWidth = -1;
    GUIHeight = -1;
    GUIScaleX = values[0];
    GUIScaleY = values[1];
    GUIOffsetX = values[2];
    GUIOffsetY = values[3];
    ApplyGUIChange();
}

// ============================================================ pointers

void F_DeviceMouseCheckButton(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CheckButton(IO_MouseCheckButton, result, args);
}

void F_DeviceMouseCheckButtonPressed(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CheckButton(IO_MouseCheckButtonPressed, result, args);
}

void F_DeviceMouseCheckButtonReleased(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CheckButton(IO_MouseCheckButtonReleased, result, args);
}

void F_DeviceMouseX(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Window_DeviceMouseRoomX(ZQGetInt32(args, 0)));
}

void F_DeviceMouseY(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Window_DeviceMouseRoomY(ZQGetInt32(args, 0)));
}

void F_DeviceMouseRawX(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Device_GetRawMouseX(ZQGetInt32(args, 0)));
}

void F_DeviceMouseRawY(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Device_GetRawMouseY(ZQGetInt32(args, 0)));
}

void F_DeviceMouseXToGui(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MouseToGUI(result, args, 0);
}

void F_DeviceMouseYToGui(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MouseToGUI(result, args, 1);
}

// No accelerometer and no on-screen keypad on this platform.
void F_DeviceGetTiltX(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 0.0);
}

void F_DeviceGetTiltY(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 0.0);
}

void F_DeviceGetTiltZ(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 0.0);
}

void F_DeviceIsKeypadOpen(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 0.0);
}

// ============================================================ shared with other modules

int32_t Device_GetRawMouseX(int32_t device)
{
    return IO_GetMouseWindowX(device);
}

int32_t Device_GetRawMouseY(int32_t device)
{
    return IO_GetMouseWindowY(device);
}

void Services_DeviceReset()
{
    Display_ResetViewSize();
}
