// The built-ins that steer the runner itself: the application surface and
// release-mode switches, the one-frame pause event, URL opening, the
// launcher request and the on-screen virtual keys.
#include "Function/Services_Runner.h"

#include <strings.h>

#include <cstring>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Debug/DebugLink.h"
#include "Function/Function_DS.h"
#include "Function/Function_VertexBuffer.h"
#include "Function/Services.h"
#include "Function/Services_Builtins.h"
#include "Graphics/Graphics_Window.h"
#include "IO/IO_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Loop.h"
#include "Support/GameImage.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"

namespace {

// True during the one frame of a pause event.
bool s_paused = false;
// zqg_player_run's second argument mapped to the save area; kept with the
// launcher request, read by nothing.
char* s_launchText = nullptr;

constexpr char kFilePrefix[] = "file:/";

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// Replaces a runner-owned text with a copy of the new one.
void StoreCopy(char** slot, const char* text)
{
    MemoryManager_Free(*slot);
    *slot = String_Duplicate(text);
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

}  // namespace

// ================================================= application surface

void F_ApplicationSurfaceEnable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The size the surface had is kept, so that using it again restores it.
    if (ApplicationSurface.enabled) {
        ApplicationSurface.requestedWidth = ApplicationSurface.width;
        ApplicationSurface.requestedHeight = ApplicationSurface.height;
    }
    ApplicationSurface.enabled = ZQGetReal(args, 0) > 0.5;
}

void F_ApplicationSurfaceDrawEnable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ApplicationSurface.drawEnabled = ZQGetReal(args, 0) > 0.5;
}

void F_ApplicationSurfaceIsEnabled(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, ApplicationSurface.enabled ? 1.0 : 0.0);
}

// A new one-row array [left, top, right, bottom]; filled from the end, so
// the row grows once.
void F_ApplicationGetPosition(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    int32_t edges[4];
    Window_GetLetterbox(&edges[0], &edges[1], &edges[2], &edges[3]);
    ScriptValue_Free(result);
    *result = ScriptValue();
    for (int32_t i = 3; i >= 0; --i) {
        ScriptValue* slot = Array_GetElementForWrite(result, i);
        if (slot != nullptr) *slot = ScriptValue::FromReal(edges[i]);
    }
}

void Runner_SetReleaseMode(bool checked)
{
    RunnerChecksEnabled = checked;
    DS_SetGridChecks(checked);
    VertexBuffer_SelectWriters(checked);
}

// A true flag is release mode: checking off. 0.5 counts as true.
void F_LclReleaseMode(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Runner_SetReleaseMode(ZQGetReal(args, 0) < 0.5);
}

void F_CodeIsCompiled(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 1.0);
}

// The window's focus is not asked: losing it is the pause event's business.
void F_WindowHasFocus(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, 1.0);
}

// ================================================================ pause

void F_OsIsPaused(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, s_paused ? 1.0 : 0.0);
}

void OS_UpdatePauseEvent()
{
    if (OS_PausePending) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        s_paused = true;
        OS_PausePending = false;
    } else if (s_paused) {
        DebugConsole->Output("Pause event has been unregistered\n");
        s_paused = false;
    }
}

void OS_RequestPauseEvent()
{
    OS_PausePending = true;
}

// Ending a pause also resumes a game the debugger halted, unless the
// debugger is there to do that itself.
void OS_SetPaused(bool paused)
{
    if (paused) {
        OS_PausePending = true;
        return;
    }
    OS_PausePending = false;
    s_paused = false;
    if (!Debug_IsConnected()) Run_Paused = false;
}

bool OS_IsPaused()
{
    return s_paused;
}

// ================================================================== URLs

void F_UrlGetDomain(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_SetString(result, "localhost");
}

namespace {

// "file:/" and the name's place in the save area or, failing that, among
// the game's files; "" when it is in neither or maps nowhere. The room is
// that of a whole mapped path, so no path is ever cut.
bool MapFileURL(const char* name, char* url)
{
    strcpy(url, kFilePrefix);
    char* path = url + strlen(kFilePrefix);
    if (LoadSave_SaveFileExists(name))
        LoadSave_MapSavePath(path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_MapBundlePath(path, name);
    else
        return false;
    return true;
}

// A name without a scheme (no ":", or a one-letter one such as a drive
// letter) is a saved or included file. Answers whether the URL was dealt
// with here.
bool OpenFileName(const char* url)
{
    const char* colon = strchr(url, ':');
    if (colon != nullptr && colon != url + 1) return false;
    char fileURL[sizeof kFilePrefix + kLoadSavePathCapacity];
    if (!MapFileURL(url, fileURL)) {
        Error_ShowRuntime(
            "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
            "included file.",
            false);
        return true;
    }
    if (fileURL[strlen(kFilePrefix)] == '\0') return false;
    Platform_OpenURL(fileURL);
    return true;
}

// url_open and its two longer forms, which pass their first argument only.
void OpenURL(ScriptValue* result, int32_t argumentCount, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (argumentCount != 1) {
        Error_ShowRuntime("Illegal argument count", false);
        return;
    }
    if (args[0].Kind() != KIND_STRING) {
        Error_ShowRuntime("Illegal argument type", false);
        return;
    }
    const char* url = TextOrEmpty(ScriptValue_GetText(&args[0]));
    if (OpenFileName(url)) return;
    if (strncasecmp(url, kFilePrefix, strlen(kFilePrefix)) == 0) {
        Error_ShowRuntime("file URI protocol not support.", false);
        return;
    }
    Platform_OpenURL(url);
}

}  // namespace

void F_UrlOpen(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    OpenURL(result, argumentCount, args);
}

void F_UrlOpenExt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    OpenURL(result, 1, args);
}

void F_UrlOpenFull(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    OpenURL(result, 1, args);
}

// ============================================================= launcher

void F_ZqgPlayerLaunchArgs(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_SetString(result, TextOrEmpty(Runner_LaunchArgs));
}

void F_ZqgPlayerRestarted(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Runner_FirstRun ? 0.0 : 1.0);
}

// Records the request; the frame loop ends this game after the current
// frame and start-up runs the named one, returning here afterwards.
void F_ZqgPlayerRun(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* game = TextOrEmpty(ZQGetString(args, 0));
    const char* text = TextOrEmpty(ZQGetString(args, 1));
    char path[kLoadSavePathCapacity];
    if (LoadSave_SaveFileExists(game) || !LoadSave_BundleFileExists(game))
        LoadSave_MapSavePath(path, game);
    else
        LoadSave_MapBundlePath(path, game);
    char mapped[kLoadSavePathCapacity];
    LoadSave_MapSavePath(mapped, text);
    StoreCopy(&s_launchText, mapped);
    LoadSave_MapSavePath(mapped, Platform_GetSaveDirectory());
    StoreCopy(&Runner_PendingSaveFolder, mapped);
    StoreCopy(&Runner_PendingGame, path);
    StoreCopy(&Runner_PendingExitGame, GameDataPath);
    DebugConsole->Output("Launching game from zqg_player_run..\n");
}

// ========================================================== virtual keys

void F_VirtualKeyAdd(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    IO_VirtualButton* key = IO_FindFreeVirtualButton();
    if (key == nullptr) return;
    key->x = ZQGetInt32(args, 0);
    key->y = ZQGetInt32(args, 1);
    key->w = ZQGetInt32(args, 2);
    key->h = ZQGetInt32(args, 3);
    key->key = ZQGetInt32(args, 4);
    key->right = key->x + key->w;
    key->bottom = key->y + key->h;
    key->u = 0;
    key->v = 0;
    key->button = 0;
    key->flags = kIOVirtualButtonInUse;
    SetReal(result, key->id + 1);
}

namespace {

// The key of a handle (1 to the table's size) and its slot, or null after
// the report.
IO_VirtualButton* HandleKey(ScriptValue* args, int32_t* slot = nullptr)
{
    const int32_t handle = ZQGetInt32(args, 0);
    IO_VirtualButton* key = handle > 0 && handle <= kIOVirtualButtons ? IO_GetVirtualButton(handle - 1) : nullptr;
    if (key == nullptr) Error_ShowRuntime("Illegal virtual key handle", false);
    if (slot != nullptr) *slot = handle - 1;
    return key;
}

}  // namespace

void F_VirtualKeyDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    int32_t slot = 0;
    if (HandleKey(args, &slot) != nullptr) IO_DeleteVirtualButton(slot);
}

void F_VirtualKeyShow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IO_VirtualButton* key = HandleKey(args);
    if (key != nullptr) key->flags |= kIOVirtualButtonShown;
}

void F_VirtualKeyHide(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IO_VirtualButton* key = HandleKey(args);
    if (key != nullptr) key->flags &= uint16_t(~kIOVirtualButtonShown);
}

// ================================================================ reset

void Services_RunnerReset()
{
    s_paused = false;
    OS_PausePending = false;
    MemoryManager_Free(s_launchText);
    s_launchText = nullptr;
    for (char** slot : {&Runner_PendingGame, &Runner_PendingExitGame, &Runner_PendingSaveFolder}) {
        MemoryManager_Free(*slot);
        *slot = nullptr;
    }
}
