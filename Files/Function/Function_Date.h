// Dates and times of game code. A date is a real counting days from 30
// December 1899 00:00 UTC (25569 is 1 January 1970 00:00:00 UTC), the
// fraction being the part of the day; it always names an instant in UTC,
// and the time-zone switch only chooses whether fields are read into and
// out of it in local time or in UTC. Here: the conversions between dates
// and seconds, the switch, the 49 date built-ins and the broken-down
// current time that the built-in date variables read.
//
// Main thread only. "Now" is the engine clock's time of day (Timing.h), so
// a replaced clock moves it too.
#pragma once

#include <cstdint>

#include <ctime>

class CInstance;
struct ScriptValue;

// The built-ins, named F_ + the built-in's words capitalised.
void F_DateCurrentDatetime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCurrentDate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCurrentTime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCreateDatetime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCreateDate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCreateTime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateValidDatetime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateValidDate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateValidTime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIncYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIncMonth(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIncWeek(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIncDay(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIncHour(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIncMinute(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIncSecond(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetMonth(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetWeek(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetDay(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetHour(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetMinute(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetSecond(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetWeekday(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetDayOfYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetHourOfYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetMinuteOfYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetSecondOfYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateYearSpan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateMonthSpan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateWeekSpan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateDaySpan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateHourSpan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateMinuteSpan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateSecondSpan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCompareDatetime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCompareDate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateCompareTime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateDateOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateTimeOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateDatetimeString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateDateString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateTimeString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateDaysInMonth(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateDaysInYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateLeapYear(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateIsToday(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateSetTimezone(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DateGetTimezone(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// The current time in whole seconds, broken down in the zone the switch
// selects; all fields 0 when the calendar cannot hold it.
struct tm Date_GetCurrentTm();

// 1 (the start value): dates are built and broken down in local time; 0:
// in UTC. date_set_timezone writes it; it outlives room changes and game
// restarts.
extern uint8_t DateUseLocalTime;

// A date as whole seconds since 1970-01-01 00:00:00 UTC, rounded down, so
// a date before 1970 reads back the second it was made from. False for
// NaN, an infinity or a date whose seconds leave 64 bits: such a date has
// no calendar fields.
bool Date_ToSeconds(double date, int64_t* seconds);

// Seconds since 1970 as a date, half a second in, so that Date_ToSeconds
// gives the same second back despite rounding of the day fraction.
double Date_FromSeconds(int64_t seconds);

// The Gregorian rule: divisible by 4 and not by 100, or by 400.
bool Date_IsLeapYear(int64_t year);

// Local time again, and the cached locale of the date strings dropped so
// the next string reads the environment anew.
void Date_Reset();
