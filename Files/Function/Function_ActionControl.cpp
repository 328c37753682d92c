// The control actions of the drag-and-drop action set. Each acts on the
// self instance of its call and reads the relative flag (ActionRelative)
// where it offsets a value. A condition answers the real 1 or 0; the
// calling code decides from it whether the next action runs.
//
// The registration puts every body behind ZQBuiltin: a call with too few
// arguments is reported and does nothing, and self and other arrive as
// game instances or null. An action that changes state reads all its
// arguments first and changes nothing when one of them was rejected.
#include "Function/Function_ActionControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Background/Background_Main.h"
#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Script_Main.h"
#include "Debug/InputQuery.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_Action.h"
#include "Function/Function_ActionBodies.h"
#include "Function/Function_Dialog.h"
#include "Function/Function_Event.h"
#include "Function/Function_Instance.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Frame.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformHelpers.h"
#include "Platform/PlatformWindow.h"
#include "Platform/Timing.h"
#include "Room/CollisionQuery.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "Sound/Audio_Voice.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Random.h"
#include "Support/Support_Data_Structures/DS_Value.h"
#include "Support/TextHelpers.h"

namespace {

// Arguments the script of action_execute_script always receives.
constexpr int32_t kScriptArguments = 5;
// action_if_dice throws a die of round(sides x 1000) faces and wins on the
// first 1001 of them (0 to 1000).
constexpr double kDiceScale = 1000.0;
// How far from the grid action_if_aligned still counts as on it.
constexpr double kAlignTolerance = 0.001;
// The buffer a message text starts in; it grows as the text needs.
constexpr int32_t kMessageTextStart = 16;
// The mouse that action_if_mouse asks about.
constexpr int32_t kMouseDevice = 0;

void SetAnswer(ScriptValue* result, bool yes)
{
    *result = ScriptValue::FromReal(yes ? 1.0 : 0.0);
}

// The text form of a message or question argument, '#' turned into line
// breaks, freed when it goes.
class CMessageText {
public:
    explicit CMessageText(const ScriptValue* value) : m_text(Graphics_ValueToText(value, kMessageTextStart))
    {
        String_ConvertHashNewlines(m_text);
    }
    ~CMessageText() { MemoryManager_Free(m_text); }
    CMessageText(const CMessageText&) = delete;
    CMessageText& operator=(const CMessageText&) = delete;

    const char* Text() const { return m_text != nullptr ? m_text : ""; }

private:
    char* m_text;
};

// The sum of a count and an offset, held to the 32-bit range.
int32_t AddClamped(int32_t value, int32_t offset)
{
    const int64_t sum = int64_t(value) + int64_t(offset);
    return int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A sound of the older list, or null after the report of `missing`.
CSound* LegacySound(int32_t sound, const char* missing)
{
    CSound* entry = Sound_Data(sound);
    if (entry == nullptr) Error_ShowRuntime(missing, false);
    return entry;
}

// The field of self set to argument 0, or offset by it under the relative
// flag.
void SetRelativeField(CInstance* self, float CInstance::*field, ScriptValue* args)
{
    const float value = ZQGetFloat(args, 0);
    if (self == nullptr || ZQArgumentsRejected()) return;
    self->*field = ActionRelative ? self->*field + value : value;
}

// True when the resource exists and the file names one, after the report
// of the first that fails: the resource is checked before the file.
bool CanReplace(bool exists, const char* file)
{
    if (!exists) {
        Error_ShowRuntime("Trying to replace non-existing resource.", false);
        return false;
    }
    if (file == nullptr || !File_Exists(file)) {
        Error_ShowRuntime("File does not exist.", false);
        return false;
    }
    return true;
}

// Arguments 0 and 1 as a point, offset by self's position under the
// relative flag.
void ReadPoint(const CInstance* self, ScriptValue* args, float* x, float* y)
{
    *x = ZQGetFloat(args, 0);
    *y = ZQGetFloat(args, 1);
    if (!ActionRelative) return;
    *x += self->x;
    *y += self->y;
}

// Argument 2 non-zero: no instance at all at the point; 0: no solid one.
bool PlaceEmpty(CInstance* self, ScriptValue* args)
{
    float x, y;
    ReadPoint(self, args, &x, &y);
    const bool anyInstance = ZQGetReal(args, 2) != 0.0;
    return anyInstance ? Collision_PlaceEmpty(self, x, y) : Collision_PlaceFree(self, x, y);
}

// A grid size of 0 or less is not tested.
bool OnGrid(double position, double size)
{
    return size <= 0.0 || std::fabs(position - std::round(position / size) * size) < kAlignTolerance;
}

} // namespace

// ========================================================= direct calls ===

void Fast_ActionSound(CInstance*, int32_t sound, bool loop)
{
    if (NewAudioFlag) {
        Audio_PlaySound(sound, loop ? 1 : 0, kActionSoundPriority);
        return;
    }
    CSound* entry = LegacySound(sound, "Trying to play non-existing sound.");
    if (entry != nullptr) Sound_Play(entry->fileName, entry->GetSoundId(), loop);
}

void Fast_ActionEndSound(CInstance*, int32_t sound)
{
    if (NewAudioFlag) {
        Audio_StopSound(sound);
        return;
    }
    CSound* entry = LegacySound(sound, "Trying to stop non-existing sound.");
    if (entry != nullptr) Sound_Stop(entry->fileName, entry->GetSoundId());
}

void Fast_ActionNextRoom(CInstance*)
{
    Command_GotoNextRoom();
}

void Fast_ActionSetAlarm(CInstance* self, int32_t steps, int32_t alarm)
{
    if (self == nullptr) return;
    const int32_t current = self->GetAlarm(alarm);
    self->SetAlarm(alarm, ActionRelative && current >= 0 ? AddClamped(current, steps) : steps);
}

void Fast_ActionEndGame(CInstance*)
{
    Command_EndGame();
}

void Fast_ActionRestartGame(CInstance*)
{
    Command_RestartGame();
}

bool Fast_ActionIfNumber(CInstance*, int32_t object, double number, int32_t operation)
{
    const double count = Instance_CountActive(object);
    switch (operation) {
    case 1: return count < number;
    case 2: return count > number;
    default: return count == number;
    }
}

bool Fast_ActionIfVariable(CInstance*, const ScriptValue* variable, const ScriptValue* value, int32_t operation)
{
    const int32_t order = DS_CompareValues(variable, value, Math_Epsilon);
    switch (operation) {
    case 1: return order < 0;
    case 2: return order > 0;
    case 3: return order <= 0;
    case 4: return order >= 0;
    default: return order == 0;
    }
}

// =============================================================== sounds ===

void F_ActionSound(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t sound = ZQGetInt32(args, 0);
    const bool loop = ZQGetBool(args, 1);
    if (!ZQArgumentsRejected()) Fast_ActionSound(self, sound, loop);
}

void F_ActionEndSound(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t sound = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) Fast_ActionEndSound(self, sound);
}

// A sound that does not exist is simply not playing: no report.
void F_ActionIfSound(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t sound = ZQGetInt32(args, 0);
    if (NewAudioFlag) {
        SetAnswer(result, Audio_IsPlaying(sound));
        return;
    }
    CSound* entry = Sound_Data(sound);
    SetAnswer(result, entry != nullptr && Sound_IsPlaying(entry->fileName, entry->GetSoundId()));
}

// ================================================================ rooms ===
// The change itself happens at the end of the frame stage; a room beyond
// either end of the room order is the room command's own error.

void F_ActionPreviousRoom(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Command_GotoPreviousRoom();
}

void F_ActionNextRoom(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    Fast_ActionNextRoom(self);
}

void F_ActionCurrentRoom(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Command_RestartRoom();
}

void F_ActionAnotherRoom(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t room = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) Command_GotoRoom(room);
}

void F_ActionIfPreviousRoom(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetAnswer(result, Run_CurrentRoomIndex != Room_First());
}

void F_ActionIfNextRoom(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetAnswer(result, Run_CurrentRoomIndex != Room_Last());
}

// ==================================================== alarms, timelines ===

void F_ActionSetAlarm(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t steps = ZQGetInt32(args, 0);
    const int32_t alarm = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejected()) Fast_ActionSetAlarm(self, steps, alarm);
}

// The timeline index is stored as given, as the timeline_index variable
// stores it: the timeline stage passes over an index that names nothing.
void F_ActionSetTimeline(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t timeline = ZQGetInt32(args, 0);
    const float position = ZQGetFloat(args, 1);
    if (self == nullptr || ZQArgumentsRejected()) return;
    self->timeline_index = timeline;
    self->timeline_position = position;
    self->timeline_running = true;
}

// Start 0 runs the timeline at once, any other value leaves it stopped;
// only loop 1 makes it loop.
void F_ActionTimelineSet(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t timeline = ZQGetInt32(args, 0);
    const float position = ZQGetFloat(args, 1);
    const int32_t start = ZQGetInt32(args, 2);
    const int32_t loop = ZQGetInt32(args, 3);
    if (self == nullptr || ZQArgumentsRejected()) return;
    self->timeline_index = timeline;
    self->timeline_position = position;
    self->timeline_running = start == 0;
    self->timeline_loop = loop == 1;
}

void F_ActionSetTimelinePosition(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetRelativeField(self, &CInstance::timeline_position, args);
}

void F_ActionSetTimelineSpeed(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetRelativeField(self, &CInstance::timeline_speed, args);
}

void F_ActionTimelineStart(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (self != nullptr) self->timeline_running = true;
}

void F_ActionTimelinePause(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (self != nullptr) self->timeline_running = false;
}

void F_ActionTimelineStop(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (self == nullptr) return;
    self->timeline_position = 0.0f;
    self->timeline_running = false;
}

// ========================================================= game control ===

void F_ActionMessage(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const CMessageText text(&args[0]);
    Mac_ShowMessage(text.Text(), "OK", "", "");
    IO_Clear();
}

// There is no game information window on this platform.
void F_ActionShowInfo(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    IO_Clear();
}

// The splash full-screen and main-window settings that the action also
// chooses have no effect on this platform, where no video is shown.
void F_ActionShowVideo(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    const bool fullScreen = ZQGetBool(args, 1);
    const bool loop = ZQGetBool(args, 2);
    if (file == nullptr || !Run_ShowVideo(file, fullScreen, loop))
        Error_ShowRuntime("Video file not found (or name too long).", false);
    IO_Clear();
}

void F_ActionEndGame(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    Fast_ActionEndGame(self);
}

void F_ActionRestartGame(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    Fast_ActionRestartGame(self);
}

void F_ActionSaveGame(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    if (!ZQArgumentsRejected()) Run_SaveGame(file);
}

void F_ActionLoadGame(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    if (!ZQArgumentsRejected()) Run_LoadGame(file);
}

// The room drawn and shown once more before the wait, so that what the
// game just did is on screen while it sleeps.
void F_ActionSleep(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double milliseconds = ZQGetReal(args, 0);
    const bool redraw = ZQGetBool(args, 1);
    if (redraw) {
        DrawRoom();
        End_Frame(true);
        Graphics_PresentNow();
        Start_Frame();
    }
    const double microseconds = std::round(milliseconds * 1000.0);
    if (microseconds > 0.0) Platform_SleepMicroseconds(Real_TruncateToInt64(microseconds));
}

// ============================================================ resources ===
// A replaced resource keeps its own settings.

void F_ActionReplaceSprite(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const char* file = ZQGetString(args, 1);
    const int32_t images = ZQGetInt32(args, 2);
    if (ZQArgumentsRejected() || !CanReplace(Sprite_Exists(index), file)) return;
    const CSprite* sprite = Sprite_Get(index);
    Sprite_Replace(index, file, images, sprite->precise, sprite->transparent, sprite->smooth, sprite->preload,
                   sprite->xorigin, sprite->yorigin);
}

void F_ActionReplaceSound(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const char* file = ZQGetString(args, 1);
    if (ZQArgumentsRejected() || !CanReplace(Sound_Exists(index), file)) return;
    const CSound* sound = Sound_Data(index);
    Sound_Replace(index, file, sound->kind, sound->preload);
}

void F_ActionReplaceBackground(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const char* file = ZQGetString(args, 1);
    if (ZQArgumentsRejected() || !CanReplace(Background_Exists(index), file)) return;
    const CBackground* background = Background_Get(index);
    Background_Replace(index, file, background->transparent, background->smooth, background->preload);
}

// =========================================================== conditions ===
// Without a calling instance there is nothing to place or to align: the
// answer is 0.

void F_ActionIfEmpty(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetAnswer(result, self != nullptr && PlaceEmpty(self, args));
}

void F_ActionIfCollision(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetAnswer(result, self != nullptr && !PlaceEmpty(self, args));
}

// The object comes first; the point follows it.
void F_ActionIfObject(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr) {
        SetAnswer(result, false);
        return;
    }
    const int32_t object = ZQGetInt32(args, 0);
    float x, y;
    ReadPoint(self, args + 1, &x, &y);
    SetAnswer(result, Collision_PlaceMeeting(self, object, x, y));
}

void F_ActionIfNumber(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetAnswer(result, Fast_ActionIfNumber(self, ZQGetInt32(args, 0), ZQGetReal(args, 1), ZQGetInt32(args, 2)));
}

// The expression's own value is the answer.
void F_ActionIf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = args[0];
}

void F_ActionIfVariable(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetAnswer(result, Fast_ActionIfVariable(self, &args[0], &args[1], ZQGetInt32(args, 2)));
}

// The blocking question panel, titled with the window caption.
void F_ActionIfQuestion(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const CMessageText text(&args[0]);
    SetAnswer(result, InputQuery_AskQuestion(Window_GetCaptionText().c_str(), text.Text()));
    IO_Clear();
}

// A die of more faces than a 32-bit count holds is thrown with the most it
// can hold.
void F_ActionIfDice(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double sides = ZQGetReal(args, 0);
    if (!(sides > 1.0)) {
        SetAnswer(result, true);
        return;
    }
    const double faces = std::min(std::round(sides * kDiceScale), double(std::numeric_limits<int32_t>::max()));
    SetAnswer(result, Random_NextIntBelow(int32_t(faces)) <= uint32_t(kDiceScale));
}

// Buttons 1 to 3: held or released this frame; any other value asks
// whether no button is held.
void F_ActionIfMouse(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t button = ZQGetInt32(args, 0);
    if (button >= 1 && button <= 3)
        SetAnswer(result, IO_MouseButtonDown(button, kMouseDevice) || IO_MouseButtonReleased(button, kMouseDevice));
    else
        SetAnswer(result, IO_GetMouseButton(kMouseDevice) == 0);
}

void F_ActionIfAligned(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const double hsnap = ZQGetReal(args, 0), vsnap = ZQGetReal(args, 1);
    SetAnswer(result, self != nullptr && OnGrid(self->x, hsnap) && OnGrid(self->y, vsnap));
}

// ====================================================== scripts, events ===

// The script gets copies of the five arguments (strings and arrays gain a
// reference), which it consumes; its result is the action's. An error the
// script ended with is reported again here, not fatal.
void F_ActionExecuteScript(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    const int32_t script = ZQGetInt32(args, 0);
    if (!Script_Exists(script)) {
        Error_ShowRuntime("Trying to execute non-existing script.", false);
        return;
    }
    ScriptValue copies[kScriptArguments];
    for (int32_t i = 0; i < kScriptArguments; ++i) copies[i] = args[1 + i];
    ArrayRow row{kScriptArguments, copies};
    Code_ErrorPending = false;
    Script_Perform(script, self, other, kScriptArguments, result, &row);
    if (Code_ErrorPending) Error_ShowRuntime(Error_GetLastError(), false);
}

void F_ActionInherited(ScriptValue* result, CInstance* self, CInstance* other, int32_t count, ScriptValue* args)
{
    F_EventInherited(result, self, other, count, args);
}

// =========================================================== the CD ===
// This platform has no audio CD: the commands do nothing, the drive is
// present and never playing.

void F_ActionCdPlay(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CD_Play(ZQGetInt32(args, 0), ZQGetInt32(args, 1));
}

void F_ActionCdStop(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    CD_Stop();
}

void F_ActionCdPause(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    CD_Pause();
}

void F_ActionCdResume(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    CD_Resume();
}

void F_ActionCdPresent(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetAnswer(result, CD_Present());
}

void F_ActionCdPlaying(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetAnswer(result, CD_IsPlaying());
}

// ====================================================== cursor and web ===

void F_ActionSetCursor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t sprite = ZQGetInt32(args, 0);
    const bool show = ZQGetReal(args, 1) > 0.0;
    if (ZQArgumentsRejected()) return;
    Run_CursorSprite = sprite;
    Options.showCursor = show;
    Window_SetCursor(show ? 0 : -1);
}

// Programs are never started on this platform, so the page never opens
// and the report is always made.
void F_ActionWebpage(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* address = ZQGetString(args, 0);
    if (address == nullptr || Platform_ExecuteShell(address) <= 0)
        Error_ShowRuntime("Failed to open the webpage.", false);
}
