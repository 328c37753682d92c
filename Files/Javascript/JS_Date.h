// Date objects of the object runtime: time values in milliseconds since
// 1970-01-01T00:00:00.000 UTC as doubles, NaN for an invalid time, valid
// within ±8.64e15 ms. There is no time zone: local time is UTC. The
// calendar is the runtime's own; only the constructor, Date.now, Date.UTC,
// Date.parse and Date.prototype.toISOString exist, every other member of
// Date.prototype being the unimplemented function.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;

// ------------------------------------------------------------- calendar ---
// All on doubles; NaN in, NaN out.

double JS_Date_DayFromYear(double year);
// The largest whole year whose first millisecond is at or before t; any
// finite t ends the search.
double JS_Date_YearFromTime(double t);
// 0 (January) to 11.
double JS_Date_MonthFromTime(double t);
// 1 to 31.
double JS_Date_DateFromTime(double t);
// NaN when any argument is not finite; otherwise from floored components,
// the month rolling into the year (12 is January of the next, -1 December
// of the one before).
double JS_Date_MakeDay(double year, double month, double date);
double JS_Date_MakeTime(double hours, double minutes, double seconds, double ms);
double JS_Date_MakeDate(double day, double time);
// NaN outside ±8.64e15 ms and for what is not finite; otherwise floored.
double JS_Date_TimeClip(double t);

// The fixed pattern "YYYY-MM-DDTHH:MM:SS.mmm±HH:MM" read as far as it goes
// (month and day default to 1, the rest to 0; the offset is read only
// after the milliseconds); 0 when the text does not start with four
// digits. Not clipped.
double JS_Date_ParseText(const char* text);

// "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ" of a valid time value into a
// buffer of at least 64 bytes; false, writing nothing, for a time that is
// NaN, infinite or outside ±8.64e15 ms.
bool JS_Date_FormatISO(double t, char* buffer, int32_t size);

// ------------------------------------------------------------ built-ins ---

// The construct hook: a new Date object of the arguments as the standard
// constructor reads them (none: now, in whole seconds; one: a text parsed
// or a number kept as it is; more: UTC components, years 0..99 meaning
// 1900 + year, clipped).
void JS_Date_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
// "Date" (call): the string form of the Date the construct hook makes,
// which runs the unimplemented "toString".
void JS_Date_Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                  ScriptValue* arguments);
// Date.now: whole seconds since the epoch times 1,000.
void JS_Date_Now(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                 ScriptValue* arguments);
// Date.UTC (year, month, date, hours, minutes, seconds, ms).
void JS_Date_UTC(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                 ScriptValue* arguments);
// Date.parse (text).
void JS_Date_Parse(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                   ScriptValue* arguments);
// Date.prototype.toISOString: RangeError "NoMessage" for a this without
// "[[PrimitiveValue]]" and for a time that is not valid.
void JS_Date_ToISOString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
