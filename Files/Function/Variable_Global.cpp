/*
 * Gives scripts their global built-in variables by pairing each name with a getter and, where
 * writing is supported, a setter over the runner's own state. A getter fills the script value it
 * is handed and returns true, apart from the numbered arguments, which pass on the result of the
 * array read. A setter converts or checks the written value, stores it or calls the module that
 * owns the state, and returns false when it refuses the write. Two tables hold the rows, and
 * registration walks them around the room families, because the order of adding is the order of
 * ids. Variable_BuiltIn_Init clears the registry and adds the instance variables first, so that
 * the position of the first global can be recorded.
 */
#include "Function/Variable_Global.h"

#include <cstring>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/VM_Arguments.h"
#include "Font/Font_Main.h"
#include "Function/Function_Date.h"
#include "Function/Services.h"
#include "Function/Variable_Instance.h"
#include "Graphics_API/Graphics_Device.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformHelpers.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Events.h"
#include "Room/Room_Main.h"
#include "Room/Room_WindowMapping.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Support/GameImage.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// The size of the index range that a write to argument[] accepts as it stands. It matches the rows
// argument0 to argument15 in the first table.
constexpr int32_t kScriptArgumentVariables = 16;
// What instance_id reads as when the index names no active instance.
constexpr int32_t kNoone = -4;
// The event type shared by the two events below, which the lives and health setters perform.
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;
// The 16-bit character code that keyboard_lastchar stores for a written
// character it cannot hold (outside the 16-bit range, or bad UTF-8).
constexpr int32_t kReplacementCharacter = 0xFFFD;

constexpr const char* kArgumentMissingText = "illegal access of argument, argument is not provided to script";
constexpr const char* kRoomSpeedText = "Trying to set the room speed to a value <= 0.";
constexpr const char* kTransitionText =
    "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n";
// Used for game_display_name while CaptionText is null.
constexpr const char* kDefaultDisplayName = "Made with Loomcraft: Studio";

// ============================================================= results ===

// A string result: releases the destination first. A null text makes a
// string without text.
void ReturnText(ScriptValue* out, const char* text)
{
    ScriptValue_SetString(out, text);
}

// A directory text ends in a separator: '/' is appended when it does not
// already end in '/' or '\'. An empty (or missing) text stays empty.
void ReturnDirectory(ScriptValue* out, const char* text)
{
    // A missing text counts as length 0, so the test of the last character runs only on a text
    // that has one. For example "saves" becomes "saves/", while "saves/" and "saves\" pass through
    // unchanged.
    const size_t length = text != nullptr ? strlen(text) : 0;
    if (length == 0 || text[length - 1] == '/' || text[length - 1] == '\\') {
        ReturnText(out, length == 0 ? "" : text);
        return;
    }
    // The joined text is a temporary owned here and freed once the result is set, so ReturnText
    // must not keep the pointer. If joining yields null, the directory is returned without its
    // separator rather than not at all.
    char* withSeparator = String_Concat(text, "/");
    ReturnText(out, withSeparator != nullptr ? withSeparator : text);
    MemoryManager_Free(withSeparator);
}

// ========================================================= value access ===

template <int32_t* Value>
bool GetIntGlobal(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // The template argument is the address of the global, fixed at compile time. Each
    // instantiation is therefore a plain function that fits the table's getter type without any
    // lookup at run time.
    Variable_ReturnReal(out, *Value);
    return true;
}

// Stores the rounded value with no range check, so it suits globals whose change has no side
// effect. Variables that trigger something, such as lives, have setters of their own.
template <int32_t* Value>
bool SetRoundedGlobal(ZQObjectBase*, int32_t, ScriptValue* in)
{
    *Value = Variable_ToRounded(in);
    return true;
}

template <bool* Flag>
bool GetFlagGlobal(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, *Flag ? 1.0 : 0.0);
    return true;
}

// The value is rounded before the comparison, so 0.6 sets the flag while 0.5 rounds to 0 and
// clears it. Negative values clear it too.
template <bool* Flag>
bool SetFlagPositive(ZQObjectBase*, int32_t, ScriptValue* in)
{
    *Flag = Variable_ToRounded(in) > 0;
    return true;
}

// Serves variables that have a name but no state behind them, transition_steps and secure_mode.
bool GetZero(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, 0.0);
    return true;
}

// Adapts a function without parameters to the getter signature. The value is asked for on each
// read and nothing is cached here.
template <int32_t (*Read)()>
bool GetFunction(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Read());
    return true;
}

// ========================================================== arguments ===

bool GetArgumentRelative(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Code_GetArgumentRelative() ? 1.0 : 0.0);
    return true;
}

// Here the array index selects the argument itself. With two arguments passed, indexes 0 and 1 are
// valid; 2 or -1 reports the error and yields undefined. It still returns true, since the report
// has been made and the result is filled.
bool GetArgument(ZQObjectBase*, int32_t arrayIndex, ScriptValue* out)
{
    if (arrayIndex < 0 || arrayIndex >= ArgumentCount) {
        Error_ShowRuntime(kArgumentMissingText, true);
        Variable_ReturnUndefined(out);
        return true;
    }
    out->Assign(ArgumentValues[arrayIndex]);
    return true;
}

// The current call holds only ArgumentCount values: a write past them is
// refused rather than stored beyond the array.
bool SetArgument(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    // The unsigned comparison covers both ends at once, because a negative index turns into a very
    // large number. An index outside 0 to 15 falls back to argument 0, so -1 and 16 both select
    // slot 0. The count test then refuses, for example, slot 3 in a call with three arguments.
    const int32_t n = uint32_t(arrayIndex) < uint32_t(kScriptArgumentVariables) ? arrayIndex : 0;
    if (n >= ArgumentCount) return false;
    Array_AssignElement(&ArgumentValues[n], in, kArrayNoIndex);
    return true;
}

// Here the array index addresses an element inside argument N, unlike argument[], where it picks
// the argument. A call with three arguments has N from 0 to 2, so argument3 reads as undefined,
// and no error is reported.
template <int32_t N>
bool GetArgumentN(ZQObjectBase*, int32_t arrayIndex, ScriptValue* out)
{
    if (ArgumentCount <= N) {
        Variable_ReturnUndefined(out);
        return true;
    }
    return Array_GetElement(out, &ArgumentValues[N], arrayIndex);
}

// The mirror of GetArgumentN: the script's index goes on to the element write, and an argument
// that was not passed is refused because its slot is outside the current call's values.
template <int32_t N>
bool SetArgumentN(ZQObjectBase*, int32_t arrayIndex, ScriptValue* in)
{
    if (ArgumentCount <= N) return false;
    Array_AssignElement(&ArgumentValues[N], in, arrayIndex);
    return true;
}

bool GetArgumentCount(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, ArgumentCount);
    return true;
}

// ==================================================== fixed values ===

bool GetDebugMode(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // The global has the opposite sense to the script variable, so a set flag reads as 0.
    Variable_ReturnReal(out, DebugDisabled ? 0.0 : 1.0);
    return true;
}

// The bits are a template argument, so pointer_invalid (-1, with all 64 bits set) and pointer_null
// (0) share this code. The payload and kind are written directly, since the value is a pointer and
// not a real.
template <int64_t Bits>
bool GetPointer(ZQObjectBase*, int32_t, ScriptValue* out)
{
    out->i64 = Bits;
    out->kind = KIND_PTR;
    return true;
}

bool GetUndefined(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnUndefined(out);
    return true;
}

// Accepted and ignored.
bool SetIgnored(ZQObjectBase*, int32_t, ScriptValue*)
{
    // Returning true counts the write as done, so a script that assigns transition_steps runs on,
    // and the variable still reads 0.
    return true;
}

// =============================================================== room ===

bool GetRoom(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Run_CurrentRoomIndex);
    return true;
}

// Only a real is a room; any other kind is refused.
bool SetRoom(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (in->Kind() != KIND_NUMBER) return false;
    // The change goes through the room command. The index that GetRoom reads is not assigned here,
    // so do not count on this line alone to update it.
    Command_GotoRoom(Variable_ToRounded(in));
    return true;
}

// Transitions do not exist: a written kind is reported and put back to 0.
// Only a real is taken.
bool SetTransitionKind(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (in->Kind() != KIND_NUMBER) return false;
    Run_TransitionKind = Variable_ToRounded(in);
    DebugConsole->Output("%s", kTransitionText);
    Run_TransitionKind = 0;
    return true;
}

// The field is chosen by a member pointer, so width and height share one body. Without a current
// room the value reads as 0.
template <int32_t CRoom::*Field>
bool GetRoomInt(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->*Field : 0);
    return true;
}

// Writes straight into the current room's record with no range check. With no room there is
// nowhere to store the value, so the write is refused.
template <int32_t CRoom::*Field>
bool SetRoomInt(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (Run_CurrentRoom == nullptr) return false;
    Run_CurrentRoom->*Field = Variable_ToRounded(in);
    return true;
}

bool GetRoomCaption(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnText(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->caption : nullptr);
    return true;
}

// A string's text becomes the caption; any other value clears it.
bool SetRoomCaption(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (Run_CurrentRoom == nullptr) return false;
    // The room owns its caption text: the old one is freed and a copy is stored, so the caption
    // does not depend on how long the script's string lives.
    MemoryManager_Free(Run_CurrentRoom->caption);
    Run_CurrentRoom->caption = String_Duplicate(ScriptValue_GetText(in));
    return true;
}

bool GetRoomSpeed(ZQObjectBase*, int32_t, ScriptValue* out)
{
    double speed = Run_CurrentRoom != nullptr ? Run_CurrentRoom->speed : 0.0;
    // In the newer format the rate belongs to the game's timing source, so it can be read even
    // when no room is current. In the older format it is a field of the room and reads as 0
    // without one.
    if (Run_NewFormat) speed = Run_GameTimingSource.GetFrameRate();
    Variable_ReturnReal(out, speed);
    return true;
}

// A speed rounding to 0 or less is refused. One that passes but lies below
// 1 (0.5 rounds to 0, 0.6 to 1) is raised to 1: pacing divides by the rate,
// and the older format would otherwise truncate 0.6 to a speed of 0.
bool SetRoomSpeed(ZQObjectBase*, int32_t, ScriptValue* in)
{
    // Both forms of the value are needed: the rounded one decides whether the write is refused,
    // and the unrounded one is what gets stored. A speed of 59.9 thus reaches the timing source
    // whole, while the older format cuts it to 59.
    const double value = Variable_ToReal(in);
    if (Variable_ToRounded(in) <= 0) {
        Error_ShowRuntime(kRoomSpeedText, false);
        return false;
    }
    const double speed = value < 1.0 ? 1.0 : value;
    if (Run_NewFormat) {
        Run_GameTimingSource.SetFrameRate(speed);
        return true;
    }
    // Reached only in the older format. The newer one has already returned, so there a speed can
    // be set before any room exists.
    if (Run_CurrentRoom == nullptr) return false;
    Run_CurrentRoom->speed = Real_TruncateToInt32(speed);
    return true;
}

bool GetRoomPersistent(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Run_CurrentRoom != nullptr && Run_CurrentRoom->persistent ? 1.0 : 0.0);
    return true;
}

bool SetRoomPersistent(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (Run_CurrentRoom == nullptr) return false;
    Run_CurrentRoom->persistent = Variable_ToRounded(in) > 0;
    return true;
}

// =========================================== score, lives and health ===

// Crossing to none performs the event once; staying at or below 0 does not.
bool SetLives(ZQObjectBase*, int32_t, ScriptValue* in)
{
    // The old value is kept to detect the crossing: 3 to 0 performs the event, 0 to -1 does not.
    // The new value is stored before the event is performed, so code run by it that reads lives
    // sees the new number.
    const int32_t before = Run_Lives;
    Run_Lives = Variable_ToRounded(in);
    if (before > 0 && Run_Lives <= 0) Event_PerformAll(kEventOther, kEventNoMoreLives);
    return true;
}

bool GetHealth(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Run_Health);
    return true;
}

// Health stays a real and is not rounded: going from 10 to 0.4 performs no event, while the same
// write to lives would round to 0 and perform one. The negated comparison also counts a value that
// is not a number as having no health left.
bool SetHealth(ZQObjectBase*, int32_t, ScriptValue* in)
{
    const double before = Run_Health;
    Run_Health = Variable_ToReal(in);
    if (before > 0.0 && !(Run_Health > 0.0)) Event_PerformAll(kEventOther, kEventNoMoreHealth);
    return true;
}

// Besides the flag itself, this records that a script has set it, which the lives and health flags
// do not do. That is why show_score cannot use the shared flag setter.
bool SetShowScore(ZQObjectBase*, int32_t, ScriptValue* in)
{
    Run_ShowScore = Variable_ToRounded(in) > 0;
    Run_ShowScoreAssigned = true;
    return true;
}

// A new string with its own copy of the record's text; a string without
// text when there is no record.
void ReturnShared(ScriptValue* out, const RefCountedString* record)
{
    if (record != nullptr)
        ScriptValue_ShareString(out, record);
    else
        ReturnText(out, nullptr);
}

template <RefCountedString** Caption>
bool GetCaption(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnShared(out, *Caption);
    return true;
}

// The caption shares the written string's record; a value of any other
// kind is refused, so no other payload is taken for a record.
template <RefCountedString** Caption>
bool SetCaption(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (in->Kind() != KIND_STRING) return false;
    RefCountedString* record = in->str;
    // The new reference is taken before the old one is released, so writing the record that the
    // caption already holds cannot bring its count to zero in between. A string without a record
    // leaves the caption null, which GetCaption returns as a string without text.
    if (record != nullptr) ++record->refCount;
    RefCountedString::Release(*Caption);
    *Caption = record;
    return true;
}

// ================================================ identity and folders ===

bool GetGameId(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, GeneralInfo.gameId);
    return true;
}

// No identifier is kept, so the result is a string without text, which is still of the string
// kind.
bool GetGameGuid(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnText(out, nullptr);
    return true;
}

bool GetDisplayName(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnText(out, CaptionText != nullptr ? CaptionText : kDefaultDisplayName);
    return true;
}

bool GetProjectName(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnText(out, GeneralInfo.projectName != nullptr ? GeneralInfo.projectName : "");
    return true;
}

bool GetSaveId(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnDirectory(out, Platform_GetSaveDirectory());
    return true;
}

bool GetWorkingDirectory(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnDirectory(out, LoadSave_GetWorkingDirectory());
    return true;
}

bool GetTempDirectory(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // The caller owns the returned text, so it is freed here after ReturnDirectory has made the
    // result from it.
    char* text = Platform_GetTempDirectory();
    ReturnDirectory(out, text);
    MemoryManager_Free(text);
    return true;
}

bool GetProgramDirectory(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // The directory part of the executable's path comes as a new text that must be freed, the same
    // pattern as for the temporary directory.
    char* text = File_ExtractDir(Platform_GetExecutablePath());
    ReturnDirectory(out, text);
    MemoryManager_Free(text);
    return true;
}

// ========================================================== instances ===

bool GetInstanceCount(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // Counts the current room's active list, the same list that instance_id walks, so valid
    // indexes run from 0 to this count minus 1.
    Variable_ReturnReal(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->activeInstances.count : 0);
    return true;
}

// =============================================================== input ===

int32_t MouseButton()
{
    // This and the next function fix the device at 0, which gives them the form without parameters
    // that GetFunction needs.
    return IO_GetMouseButton(0);
}

int32_t LastMouseButton()
{
    return IO_GetLastMouseButton(0);
}

bool IsMouseButton(int32_t button)
{
    return button >= 1 && button <= 3;
}

// Buttons 1 to 3 are taken. Another number, 0 included, changes nothing, yet the write returns
// true and so is not treated as refused. The last-button setter follows the same rule.
bool SetMouseButton(ZQObjectBase*, int32_t, ScriptValue* in)
{
    const int32_t button = Variable_ToRounded(in);
    if (IsMouseButton(button)) IO_SetMouseButton(button, 0);
    return true;
}

bool SetLastMouseButton(ZQObjectBase*, int32_t, ScriptValue* in)
{
    const int32_t button = Variable_ToRounded(in);
    if (IsMouseButton(button)) IO_SetLastMouseButton(button, 0);
    return true;
}

bool SetKeyboardKey(ZQObjectBase*, int32_t, ScriptValue* in)
{
    const int32_t key = Variable_ToRounded(in);
    // A code outside 0 to 255 is dropped without a report. The last-key setter below has no such
    // limit and passes on whatever the value rounds to.
    if (key >= 0 && key <= 255) IO_SetCurrentKey(key);
    return true;
}

bool SetKeyboardLastKey(ZQObjectBase*, int32_t, ScriptValue* in)
{
    IO_SetLastKey(Variable_ToRounded(in));
    return true;
}

// The UTF-8 form of a 16-bit character code: up to three bytes.
void EncodeCharacter(uint32_t code, char* text)
{
    // The buffer must hold four bytes, three of text and the terminator. Code 0xE9 takes the
    // two-byte form C3 A9, and 0x20AC the three-byte form E2 82 AC. Code 0 gives an empty text,
    // since its only byte is the terminator.
    if (code < 0x80) {
        text[0] = char(code);
        text[1] = 0;
    } else if (code < 0x800) {
        text[0] = char(0xC0 | (code >> 6));
        text[1] = char(0x80 | (code & 0x3F));
        text[2] = 0;
    } else {
        text[0] = char(0xE0 | (code >> 12));
        text[1] = char(0x80 | ((code >> 6) & 0x3F));
        text[2] = char(0x80 | (code & 0x3F));
        text[3] = 0;
    }
}

// The first character of a UTF-8 text as a 16-bit code: a character beyond
// 16 bits, or a sequence that is not UTF-8, gives the replacement character.
int32_t DecodeFirstCharacter(const char* text)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below, so the text is read as unsigned bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    if (bytes[0] < 0x80) return bytes[0];
    int32_t trailing = 0;
    uint32_t code = 0;
    // The lead byte's top bits give the length: 110 means one trailing byte, 1110 means two. What
    // remains is either a stray trailing byte or the lead of a longer sequence, whose character
    // would not fit in 16 bits.
    if ((bytes[0] & 0xE0) == 0xC0) {
        trailing = 1;
        code = bytes[0] & 0x1F;
    } else if ((bytes[0] & 0xF0) == 0xE0) {
        trailing = 2;
        code = bytes[0] & 0x0F;
    } else {
        return kReplacementCharacter;
    }
    // Each trailing byte must begin with the bits 10 and adds six bits to the code. The terminator
    // fails that test, so a text cut off in mid-character ends the loop before anything past its
    // end is read.
    for (int32_t i = 1; i <= trailing; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return kReplacementCharacter;
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    // A code that would have fitted a shorter form is rejected: C0 80 decodes to 0, below the 0x80
    // that two bytes must reach. Surrogate codes are rejected as well, because they are halves of
    // a pair and not characters.
    const uint32_t shortest = trailing == 1 ? 0x80 : 0x800;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < shortest || surrogate ? kReplacementCharacter : int32_t(code);
}

bool GetLastChar(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // The mask keeps the code within 16 bits, so its encoding is at most three bytes and fits the
    // buffer with its terminator.
    const uint32_t code = uint32_t(IO_GetLastChar()) & 0xFFFF;
    char text[4];
    EncodeCharacter(code, text);
    ReturnText(out, text);
    return true;
}

// Takes the first character and ignores the rest of the string. A value of another kind or an
// empty string leaves the last character as it was, and the write still counts as accepted.
bool SetLastChar(ZQObjectBase*, int32_t, ScriptValue* in)
{
    const char* text = in->Kind() == KIND_STRING ? ScriptValue_GetText(in) : nullptr;
    if (text == nullptr || text[0] == 0) return true;
    IO_SetLastChar(DecodeFirstCharacter(text));
    return true;
}

bool GetKeyboardString(ZQObjectBase*, int32_t, ScriptValue* out)
{
    ReturnText(out, IO_GetKeyboardString());
    return true;
}

bool SetKeyboardString(ZQObjectBase*, int32_t, ScriptValue* in)
{
    // Unlike keyboard_lastchar, a value that is not a string has an effect here: it empties the
    // keyboard string.
    const char* text = in->Kind() == KIND_STRING ? ScriptValue_GetText(in) : nullptr;
    IO_SetKeyboardString(text != nullptr ? text : "");
    return true;
}

// ======================================================= time and date ===

bool GetFpsReal(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Graphics_FpsReal);
    return true;
}

bool GetCurrentTime(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, double(Timing_Time() / 1000));
    return true;
}

// The offset turns the C library's counting into the script's: tm_year counts from 1900, so 100
// reads as 2000, and tm_mon starts at 0, so January reads as 1. Weekdays need no offset and run
// from 0 for Sunday.
template <int tm::*Field, int Offset>
bool GetDatePart(ZQObjectBase*, int32_t, ScriptValue* out)
{
    const struct tm now = Date_GetCurrentTm();
    Variable_ReturnReal(out, now.*Field + Offset);
    return true;
}

// ================================================== events and errors ===

template <int32_t SEventContext::*Field>
bool GetEventContext(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Event_Context.*Field);
    return true;
}

// Only a real is taken.
bool SetErrorOccurred(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (in->Kind() != KIND_NUMBER) return false;
    // The real is compared without rounding, so 0.5 sets this flag although it would clear one
    // written through SetFlagPositive.
    Error_Occurred = in->real >= 0.5;
    return true;
}

bool GetErrorLast(ZQObjectBase*, int32_t, ScriptValue* out)
{
    const ScriptValue* last = Error_LastError();
    // The recorded error may be of another kind, and its payload must then not be read as a string
    // record. In that case the result is a string without text.
    ReturnShared(out, last->Kind() == KIND_STRING ? last->str : nullptr);
    return true;
}

// The written string becomes the recorded text, sharing its record; any
// other kind is refused.
bool SetErrorLast(ZQObjectBase*, int32_t, ScriptValue* in)
{
    if (in->Kind() != KIND_STRING) return false;
    Error_LastError()->Assign(*in);
    return true;
}

bool GetApplicationSurface(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, ApplicationSurface.id);
    return true;
}

bool GetFontPageSize(ZQObjectBase*, int32_t, ScriptValue* out)
{
    // Returned as a 64-bit integer, unlike most numbers here, which are returned as reals.
    out->i64 = Font_TexturePageSize;
    out->kind = KIND_INT64;
    return true;
}

bool SetFontPageSize(ZQObjectBase*, int32_t, ScriptValue* in)
{
    // The written value is read as if it were the first entry of an argument list, which lets the
    // argument helper do the conversion.
    Font_TexturePageSize = ZQGetInt32(in, 0);
    return true;
}

// One variable: its script name and its two accessors. A null setter means that the variable has
// no way to be written.
struct SGlobalRow {
    const char* name;
    TBuiltinVariableGetter getter;
    TBuiltinVariableSetter setter;
};

// Builds both accessors from one N, so a row cannot pair the getter of one argument with the
// setter of another.
template <int32_t N>
constexpr SGlobalRow ArgumentRow(const char* name)
{
    return {name, GetArgumentN<N>, SetArgumentN<N>};
}

// Id order, up to the room families.
const SGlobalRow kGlobalsBeforeFamilies[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    ArgumentRow<0>("argument0"),
    ArgumentRow<1>("argument1"),
    ArgumentRow<2>("argument2"),
    ArgumentRow<3>("argument3"),
    ArgumentRow<4>("argument4"),
    ArgumentRow<5>("argument5"),
    ArgumentRow<6>("argument6"),
    ArgumentRow<7>("argument7"),
    ArgumentRow<8>("argument8"),
    ArgumentRow<9>("argument9"),
    ArgumentRow<10>("argument10"),
    ArgumentRow<11>("argument11"),
    ArgumentRow<12>("argument12"),
    ArgumentRow<13>("argument13"),
    ArgumentRow<14>("argument14"),
    ArgumentRow<15>("argument15"),
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointer<-1>, nullptr},
    {"pointer_null", GetPointer<0>, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"room", GetRoom, SetRoom},
    {"room_first", GetFunction<Room_First>, nullptr},
    {"room_last", GetFunction<Room_Last>, nullptr},
    {"transition_kind", GetIntGlobal<&Run_TransitionKind>, SetTransitionKind},
    {"transition_steps", GetZero, SetIgnored},
    {"score", GetIntGlobal<&Run_Score>, SetRoundedGlobal<&Run_Score>},
    {"lives", GetIntGlobal<&Run_Lives>, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_guid", GetGameGuid, nullptr},
    {"game_display_name", GetDisplayName, nullptr},
    {"game_project_name", GetProjectName, nullptr},
    {"game_save_id", GetSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", Variable_GetInstanceId, nullptr},
    {"room_width", GetRoomInt<&CRoom::width>, SetRoomInt<&CRoom::width>},
    {"room_height", GetRoomInt<&CRoom::height>, SetRoomInt<&CRoom::height>},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomPersistent, SetRoomPersistent},
};

// Id order, after the room families.
const SGlobalRow kGlobalsAfterFamilies[] = {
    {"mouse_x", Variable_GetMouseX, nullptr},
    {"mouse_y", Variable_GetMouseY, nullptr},
    {"mouse_button", GetFunction<MouseButton>, SetMouseButton},
    {"mouse_lastbutton", GetFunction<LastMouseButton>, SetLastMouseButton},
    {"keyboard_key", GetFunction<IO_GetCurrentKey>, SetKeyboardKey},
    {"keyboard_lastkey", GetFunction<IO_GetLastKey>, SetKeyboardLastKey},
    {"keyboard_lastchar", GetLastChar, SetLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetIntGlobal<&Run_CursorSprite>, SetRoundedGlobal<&Run_CursorSprite>},
    {"show_score", GetFlagGlobal<&Run_ShowScore>, SetShowScore},
    {"show_lives", GetFlagGlobal<&Run_ShowLives>, SetFlagPositive<&Run_ShowLives>},
    {"show_health", GetFlagGlobal<&Run_ShowHealth>, SetFlagPositive<&Run_ShowHealth>},
    {"caption_score", GetCaption<&Run_CaptionScore>, SetCaption<&Run_CaptionScore>},
    {"caption_lives", GetCaption<&Run_CaptionLives>, SetCaption<&Run_CaptionLives>},
    {"caption_health", GetCaption<&Run_CaptionHealth>, SetCaption<&Run_CaptionHealth>},
    {"fps", GetIntGlobal<&Run_Fps>, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetDatePart<&tm::tm_year, 1900>, nullptr},
    {"current_month", GetDatePart<&tm::tm_mon, 1>, nullptr},
    {"current_day", GetDatePart<&tm::tm_mday, 0>, nullptr},
    {"current_weekday", GetDatePart<&tm::tm_wday, 0>, nullptr},
    {"current_hour", GetDatePart<&tm::tm_hour, 0>, nullptr},
    {"current_minute", GetDatePart<&tm::tm_min, 0>, nullptr},
    {"current_second", GetDatePart<&tm::tm_sec, 0>, nullptr},
    {"event_type", GetEventContext<&SEventContext::type>, nullptr},
    {"event_number", GetEventContext<&SEventContext::subtype>, nullptr},
    {"event_object", GetEventContext<&SEventContext::object>, nullptr},
    {"event_action", GetIntGlobal<&Event_CurrentAction>, nullptr},
    {"secure_mode", GetZero, nullptr},
    {"error_occurred", GetFlagGlobal<&Error_Occurred>, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"application_surface", GetApplicationSurface, nullptr},
    {"font_texture_page_size", GetFontPageSize, SetFontPageSize},
};

// The row count is deduced from the array, so adding a row needs no other change. Rows are added
// in table order, and inserting one shifts the ids of those after it.
template <size_t N>
void RegisterRows(const SGlobalRow (&rows)[N])
{
    for (const SGlobalRow& row : rows) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}

}  // namespace

// ======================================= variables other modules call ===

bool Variable_GetInstanceId(ZQObjectBase*, int32_t arrayIndex, ScriptValue* out)
{
    // Walks the active list from its head, so the cost grows with the index; 0 is the first
    // instance and 2 the third. Running off the end leaves null. A negative index skips the loop
    // and would leave the first instance, so the sign is tested again before the id is used.
    const CInstance* instance = Run_CurrentRoom != nullptr ? Run_CurrentRoom->activeInstances.first : nullptr;
    for (int32_t n = arrayIndex; n > 0 && instance != nullptr; --n) instance = instance->listNext;
    Variable_ReturnReal(out, arrayIndex >= 0 && instance != nullptr ? instance->id : kNoone);
    return true;
}

// Gives device 0's position in room coordinates, not window ones. The vertical counterpart below
// works the same way.
bool Variable_GetMouseX(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Window_DeviceMouseRoomX(0));
    return true;
}

bool Variable_GetMouseY(ZQObjectBase*, int32_t, ScriptValue* out)
{
    Variable_ReturnReal(out, Window_DeviceMouseRoomY(0));
    return true;
}

void Variable_BuiltIn_Init()
{
    // The steps depend on their order. Clearing first prevents names from being added twice when
    // this runs again, and the count is taken after the instance variables and before the globals.
    // If 40 instance variables were added, the first global would have id 40.
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_RegisterInstance();
    BuiltinVariableFirstGlobal = BuiltinVariables.count;
    Variable_BuiltIn_RegisterGlobals();
}

void Variable_BuiltIn_RegisterGlobals()
{
    // The room families have to land between the two tables to keep the id order. The services'
    // variables come last, so adding more of them leaves the ids of the rows here unchanged.
    RegisterRows(kGlobalsBeforeFamilies);
    Variable_BuiltIn_RegisterRoomFamilies();
    RegisterRows(kGlobalsAfterFamilies);
    Services_RegisterVariables();
}
