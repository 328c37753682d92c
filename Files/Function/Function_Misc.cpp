/*
 * Lists built-ins in three tables and adds them to the function table, with the bodies mostly
 * supplied by other modules. The group for external libraries depends on SteamMode, the other two
 * are added regardless. Names that have nothing to do here share one empty body, so they are still
 * registered for scripts that use them. The bodies defined here that do work wrap a platform
 * pointer as a script value.
 */
#include "Function/Function_Misc.h"

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/StackTrace.h"
#include "Function/Function_Date.h"
#include "Function/Function_Debug.h"
#include "Function/Function_Event.h"
#include "Function/Function_External.h"
#include "Platform/PlatformWindow.h"
#include "Support/RunSwitches.h"

namespace {

// Overwrites the fields without releasing an earlier value, so the result must not own anything on
// entry. A null pointer is stored like any other and still gets the pointer kind.
void SetPointer(ScriptValue* result, void* pointer)
{
    result->kind = KIND_PTR;
    result->flags = 0;
    result->ptr = pointer;
}

// Program priority, the application title and the clipboard belong to the
// window system's shell, which games do not drive here.
void F_NoPlatformWork(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

using SMiscBuiltin = SBuiltinRow;

// The built-ins that read self or other see only game instances.
const SMiscBuiltin kEventBuiltins[] = {
    {"event_inherited", ZQOnInstances<F_EventInherited>, 0, false},
    {"event_perform", ZQOnInstances<F_EventPerform>, 2, false},
    {"event_user", ZQOnInstances<F_EventUser>, 1, false},
    {"event_perform_object", ZQOnInstances<F_EventPerformObject>, 3, false},
};

// The third field is the argument count. The numbered calls take one argument more than their
// number, so external_call3 has 4. The numbered definitions take three more up to
// external_define4, which has 7, but a flat 3 from external_define5 on, so the counts of one half
// cannot be carried over to the other. The two names without a number that define and call use
// kArgCountAny in place of a fixed count.
const SMiscBuiltin kExternalBuiltins[] = {
    {"external_define", F_ExternalDefine, kArgCountAny, true},
    {"external_call", F_ExternalCall, kArgCountAny, true},
    {"external_free", F_ExternalFree, 1, true},
    {"external_define0", F_ExternalDefine0, 3, true},
    {"external_call0", F_ExternalCall0, 1, true},
    {"external_define1", F_ExternalDefine1, 4, true},
    {"external_call1", F_ExternalCall1, 2, true},
    {"external_define2", F_ExternalDefine2, 5, true},
    {"external_call2", F_ExternalCall2, 3, true},
    {"external_define3", F_ExternalDefine3, 6, true},
    {"external_call3", F_ExternalCall3, 4, true},
    {"external_define4", F_ExternalDefine4, 7, true},
    {"external_call4", F_ExternalCall4, 5, true},
    {"external_define5", F_ExternalDefine5, 3, true},
    {"external_call5", F_ExternalCall5, 6, true},
    {"external_define6", F_ExternalDefine6, 3, true},
    {"external_call6", F_ExternalCall6, 7, true},
    {"external_define7", F_ExternalDefine7, 3, true},
    {"external_call7", F_ExternalCall7, 8, true},
    {"external_define8", F_ExternalDefine8, 3, true},
    {"external_call8", F_ExternalCall8, 9, true},
};

// Wrapping in ZQOnInstances is decided row by row: variable_instance_exists has it, while the get,
// set and get_names rows beside it do not. Rows with F_NoPlatformWork leave the result as the
// caller passed it, so clipboard_has_text and clipboard_get_text give no answer of their own. Only
// the two game speed rows at the end set the last field to true.
const SMiscBuiltin kOtherBuiltins[] = {
    {"window_handle", F_WindowHandle, 0, false},
    {"window_device", F_WindowDevice, 0, false},
    {"show_debug_message", F_ShowDebugMessage, 1, false},
    {"show_debug_overlay", F_ShowDebugOverlay, 1, false},
    {"debug_event", F_DebugEvent, 1, false},
    {"debug_get_callstack", F_DebugGetCallstack, 0, false},
    {"set_program_priority", F_NoPlatformWork, 1, false},
    {"set_application_title", F_NoPlatformWork, 1, false},
    {"alarm_set", ZQOnInstances<F_AlarmSet>, 2, false},
    {"alarm_get", ZQOnInstances<F_AlarmGet>, 1, false},
    {"variable_global_exists", F_VariableGlobalExists, 1, false},
    {"variable_global_get", F_VariableGlobalGet, 1, false},
    {"variable_global_set", F_VariableGlobalSet, 2, false},
    {"variable_instance_exists", ZQOnInstances<F_VariableInstanceExists>, 2, false},
    {"variable_instance_get", F_VariableInstanceGet, 2, false},
    {"variable_instance_set", F_VariableInstanceSet, 3, false},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1, false},
    {"clipboard_has_text", F_NoPlatformWork, 0, false},
    {"clipboard_set_text", F_NoPlatformWork, 1, false},
    {"clipboard_get_text", F_NoPlatformWork, 0, false},
    {"date_current_datetime", F_DateCurrentDatetime, 0, false},
    {"date_current_date", F_DateCurrentDate, 0, false},
    {"date_current_time", F_DateCurrentTime, 0, false},
    {"date_create_datetime", F_DateCreateDatetime, 6, false},
    {"date_create_date", F_DateCreateDate, 3, false},
    {"date_create_time", F_DateCreateTime, 3, false},
    {"date_valid_datetime", F_DateValidDatetime, 6, false},
    {"date_valid_date", F_DateValidDate, 3, false},
    {"date_valid_time", F_DateValidTime, 3, false},
    {"date_inc_year", F_DateIncYear, 2, false},
    {"date_inc_month", F_DateIncMonth, 2, false},
    {"date_inc_week", F_DateIncWeek, 2, false},
    {"date_inc_day", F_DateIncDay, 2, false},
    {"date_inc_hour", F_DateIncHour, 2, false},
    {"date_inc_minute", F_DateIncMinute, 2, false},
    {"date_inc_second", F_DateIncSecond, 2, false},
    {"date_get_year", F_DateGetYear, 1, false},
    {"date_get_month", F_DateGetMonth, 1, false},
    {"date_get_week", F_DateGetWeek, 1, false},
    {"date_get_day", F_DateGetDay, 1, false},
    {"date_get_hour", F_DateGetHour, 1, false},
    {"date_get_minute", F_DateGetMinute, 1, false},
    {"date_get_second", F_DateGetSecond, 1, false},
    {"date_get_weekday", F_DateGetWeekday, 1, false},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1, false},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1, false},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1, false},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1, false},
    {"date_year_span", F_DateYearSpan, 2, false},
    {"date_month_span", F_DateMonthSpan, 2, false},
    {"date_week_span", F_DateWeekSpan, 2, false},
    {"date_day_span", F_DateDaySpan, 2, false},
    {"date_hour_span", F_DateHourSpan, 2, false},
    {"date_minute_span", F_DateMinuteSpan, 2, false},
    {"date_second_span", F_DateSecondSpan, 2, false},
    {"date_compare_datetime", F_DateCompareDatetime, 2, false},
    {"date_compare_date", F_DateCompareDate, 2, false},
    {"date_compare_time", F_DateCompareTime, 2, false},
    {"date_date_of", F_DateDateOf, 1, false},
    {"date_time_of", F_DateTimeOf, 1, false},
    {"date_datetime_string", F_DateDatetimeString, 1, false},
    {"date_date_string", F_DateDateString, 1, false},
    {"date_time_string", F_DateTimeString, 1, false},
    {"date_days_in_month", F_DateDaysInMonth, 1, false},
    {"date_days_in_year", F_DateDaysInYear, 1, false},
    {"date_leap_year", F_DateLeapYear, 1, false},
    {"date_is_today", F_DateIsToday, 1, false},
    {"date_set_timezone", F_DateSetTimezone, 1, false},
    {"date_get_timezone", F_DateGetTimezone, 0, false},
    {"game_set_speed", F_GameSetSpeed, 2, true},
    {"game_get_speed", F_GameGetSpeed, 1, true},
};

// Taking the table as a reference to an array lets the compiler deduce N, so a row can be added to
// a table without a count to keep in step. A plain pointer parameter would lose the length.
template <size_t N>
void Register(const SMiscBuiltin (&entries)[N])
{
    Code_Function_AddRows(entries);
}

}  // namespace

void InitMiscFunctions()
{
    Register(kEventBuiltins);
    // SteamMode is read once, at this point, so it has to be settled before InitMiscFunctions is
    // called; changing it later neither adds nor removes the external names. When it is set, all
    // the names of that table are left out together.
    if (!SteamMode) Register(kExternalBuiltins);
    Register(kOtherBuiltins);
}

// The window is asked for on each call and not kept here, so the next call picks up a change. A
// script that stores the result holds the pointer of that moment.
void F_WindowHandle(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetPointer(result, Platform_GetNativeWindow());
}

// The pointer given is the platform's graphics context, whatever the name suggests, and code that
// receives it has to treat it as that. As with the window, it is fetched anew on each call.
void F_WindowDevice(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetPointer(result, Platform_GetGraphicsContext());
}
