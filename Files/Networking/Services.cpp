#include "Networking/Services.h"

#include "Base/ScriptValue.h"
#include "Option/Options.h"
#include "Platform/PlatformLayer.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Instance.h"

namespace {

// os_type of this platform, os_device of a desktop, and os_browser's "not
// a browser".
constexpr double kOSType = 1.0;
constexpr double kOSDevice = 0.0;
constexpr double kNotABrowser = -1.0;

template <const double* Value>
bool GetConstant(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, *Value);
    return true;
}

// The system version as the platform layer packs it.
bool GetOSVersion(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, double(Platform_GetOSVersion()));
    return true;
}

// A game outside a browser reports the window size as the browser's.
bool GetBrowserWidth(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, WindowSize.width);
    return true;
}

bool GetBrowserHeight(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, WindowSize.height);
    return true;
}

}  // namespace

void Services_FrameUpdate() {}

void Services_Shutdown() {}

bool OS_PausePending = false;

void Services_RegisterVariables()
{
    Variable_BuiltIn_Add("os_type", GetConstant<&kOSType>, nullptr);
    Variable_BuiltIn_Add("os_device", GetConstant<&kOSDevice>, nullptr);
    Variable_BuiltIn_Add("os_version", GetOSVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", GetConstant<&kNotABrowser>, nullptr);
    Variable_BuiltIn_Add("browser_width", GetBrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", GetBrowserHeight, nullptr);
}
