// The date built-ins. Dates are turned into whole seconds and broken down
// with the C library's reentrant calendar calls, so nothing here shares
// the library's static record; building goes through mktime or timegm.
// The date strings format in the user's locale through a locale object of
// their own, leaving the process locale ("C") to the other threads.
#include "Function/Function_Date.h"

#include <cmath>
#include <climits>
#include <cstdint>
#include <locale.h>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Platform/Timing.h"

static_assert(sizeof(time_t) == sizeof(int64_t), "dates count seconds in a 64-bit time_t");

uint8_t DateUseLocalTime = 1;

namespace {

constexpr double kUnixEpochDate = 25569.0;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMicrosecondsPerSecond = 1000000;
// Seconds of a date must lie in [-2^63, 2^63) to become an integer.
constexpr double kSecondsLimit = 9223372036854775808.0;
constexpr int32_t kDateStringSize = 1024;

// Days of each month, indexed 1 to 12; February is 29 in a leap year.
constexpr int32_t DateMonthLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr const char* kConversionFailure =
    "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

int32_t MonthLength(int64_t year, int32_t month)
{
    return month == 2 && Date_IsLeapYear(year) ? 29 : DateMonthLengths[month];
}

int64_t FullYear(const tm& record)
{
    return int64_t(record.tm_year) + 1900;
}

// Floor division and its remainder, for counts that may be negative.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

// ============================================================ breaking down

bool BreakDownSeconds(int64_t seconds, bool local, tm* record)
{
    const time_t time = seconds;
    return (local ? localtime_r(&time, record) : gmtime_r(&time, record)) != nullptr;
}

// False when the date has no calendar fields (not a number, or a year the
// library cannot hold); the caller keeps its preset result.
bool BreakDown(double date, tm* record)
{
    int64_t seconds = 0;
    return Date_ToSeconds(date, &seconds) && BreakDownSeconds(seconds, DateUseLocalTime != 0, record);
}

// The engine clock's time of day in whole seconds.
int64_t NowSeconds()
{
    return FloorDiv(Timing_StartTimeOfDay() + Timing_Time(), kMicrosecondsPerSecond);
}

// =============================================================== building

// A field as the record holds it; false when it does not fit an int, which
// no calendar call could convert.
bool StoreField(int* field, int64_t value)
{
    if (value < INT_MIN || value > INT_MAX) return false;
    *field = int(value);
    return true;
}

// mktime and timegm answer -1 both for failure and for 23:59:59 on 31
// December 1969; only a successful call writes the weekday, so a weekday
// still -1 tells the failure apart.
bool Convert(tm* record, bool local, int64_t* seconds)
{
    record->tm_wday = -1;
    const time_t converted = local ? mktime(record) : timegm(record);
    *seconds = converted;
    return converted != -1 || record->tm_wday != -1;
}

// The date of a record that `filled` says could be formed, or the fatal
// report (and 1 second before 1970, should the report return).
double ConvertOrReport(tm* record, bool filled, bool local)
{
    int64_t seconds = 0;
    if (filled && Convert(record, local, &seconds)) return Date_FromSeconds(seconds);
    Error_Fatal("%s", kConversionFailure);
    return Date_FromSeconds(-1);
}

// Years since 1900, month 0 to 11, day, hour, minute, second: a record that
// starts all zero, with the daylight-saving flag left to the library.
double BuildDate(const int64_t (&fields)[6])
{
    static constexpr int tm::*kOrder[6] = {&tm::tm_year, &tm::tm_mon, &tm::tm_mday,
                                           &tm::tm_hour, &tm::tm_min, &tm::tm_sec};
    tm record = {};
    record.tm_isdst = -1;
    bool filled = true;
    for (int32_t i = 0; i < 6 && filled; ++i) filled = StoreField(&(record.*kOrder[i]), fields[i]);
    return ConvertOrReport(&record, filled, DateUseLocalTime != 0);
}

// ================================================================= moving

// Moves a record by n calendar units; false when a field leaves int.
using TDateStep = bool (*)(tm* record, int64_t n);

bool StepYears(tm* record, int64_t n)
{
    return StoreField(&record->tm_year, record->tm_year + n);
}

// Whole years are carried into the year first, so a large n cannot
// overflow the month; timegm then folds a day past the month's end (31
// January + 1 month) into the next month.
bool StepMonths(tm* record, int64_t n)
{
    const int64_t months = record->tm_mon + n;
    return StoreField(&record->tm_year, record->tm_year + FloorDiv(months, 12)) &&
           StoreField(&record->tm_mon, FloorMod(months, 12));
}

// date_inc_*: always in UTC. Units of fixed length (weeks down to seconds)
// add n of them to the seconds, which is what timegm would make of the
// moved field in UTC, with no field to overflow; months and years move the
// record's field.
void MoveDate(ScriptValue* result, const ScriptValue* args, int64_t unitSeconds, TDateStep step)
{
    int64_t seconds = 0;
    tm record = {};
    const bool known = Date_ToSeconds(ZQGetReal(args, 0), &seconds) && BreakDownSeconds(seconds, false, &record);
    const int64_t n = ZQGetInt32(args, 1);
    if (!known) SetReal(result, -1.0);
    else if (step == nullptr) SetReal(result, Date_FromSeconds(seconds + n * unitSeconds));
    else SetReal(result, ConvertOrReport(&record, step(&record, n), false));
}

// ================================================================ reading

using TDateField = double (*)(const tm& record);

// A field of the broken-down date, or the built-in's preset result when the
// date has no fields.
void ReadDate(ScriptValue* result, const ScriptValue* args, TDateField field, double preset)
{
    tm record = {};
    SetReal(result, BreakDown(ZQGetReal(args, 0), &record) ? field(record) : preset);
}

// Seconds since the start of the record's year.
int32_t SecondsIntoYear(const tm& record)
{
    int32_t days = record.tm_mday - 1;
    for (int32_t month = 1; month <= record.tm_mon; ++month) days += MonthLength(FullYear(record), month);
    return days * int32_t(kSecondsPerDay) + record.tm_hour * 3600 + record.tm_min * 60 + record.tm_sec;
}

// A position in the year from the seconds into it; 0 in a year before 0.
double YearPosition(const tm& record, int32_t (*of)(int32_t seconds))
{
    return FullYear(record) < 0 ? 0.0 : double(of(SecondsIntoYear(record)));
}

int32_t DayOfYear(int32_t seconds)
{
    return seconds / int32_t(kSecondsPerDay) + 1;
}

// ======================================================= spans and order

void Span(ScriptValue* result, const ScriptValue* args, double perDay)
{
    SetReal(result, std::fabs(ZQGetReal(args, 0) - ZQGetReal(args, 1)) * perDay);
}

double Order(double a, double b)
{
    return a == b ? 0.0 : a > b ? 1.0 : -1.0;
}

double FractionOf(double date)
{
    double whole = 0.0;
    return std::modf(date, &whole);
}

// ================================================================ strings

// The user's locale for every category, made at the first date string
// after start-up or Date_Reset: making one reads its files, too slow for
// every call. An environment naming a locale the system lacks gives "C",
// as setlocale would. Null only when no memory was left.
locale_t s_dateLocale = locale_t(0);

locale_t DateLocale()
{
    if (s_dateLocale == locale_t(0)) s_dateLocale = newlocale(LC_ALL_MASK, "", locale_t(0));
    if (s_dateLocale == locale_t(0)) s_dateLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_dateLocale;
}

void FormatDate(ScriptValue* result, const ScriptValue* args, const char* format)
{
    tm record = {};
    if (!BreakDown(ZQGetReal(args, 0), &record)) {
        ScriptValue_SetString(result, "invalid time");
        return;
    }
    char text[kDateStringSize];
    const locale_t locale = DateLocale();
    const size_t length = locale != locale_t(0) ? strftime_l(text, sizeof text, format, &record, locale)
                                                : strftime(text, sizeof text, format, &record);
    text[length] = '\0';
    ScriptValue_SetString(result, text);
}

}  // namespace

// ============================================================= conversions

bool Date_ToSeconds(double date, int64_t* seconds)
{
    const double count = std::floor((date - kUnixEpochDate) * double(kSecondsPerDay));
    if (!(count >= -kSecondsLimit && count < kSecondsLimit)) return false;
    *seconds = int64_t(count);
    return true;
}

double Date_FromSeconds(int64_t seconds)
{
    return (double(seconds) + 0.5) * (1.0 / double(kSecondsPerDay)) + kUnixEpochDate;
}

bool Date_IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

struct tm Date_GetCurrentTm()
{
    struct tm broken = {};
    if (!BreakDownSeconds(NowSeconds(), DateUseLocalTime != 0, &broken)) broken = {};
    return broken;
}

void Date_Reset()
{
    DateUseLocalTime = 1;
    if (s_dateLocale != locale_t(0)) freelocale(s_dateLocale);
    s_dateLocale = locale_t(0);
}

// ===================================================== now and building

void F_DateCurrentDatetime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Date_FromSeconds(NowSeconds()));
}

void F_DateCurrentDate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    F_DateCurrentDatetime(result, self, other, argc, args);
}

void F_DateCurrentTime(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    F_DateCurrentDatetime(result, self, other, argc, args);
}

void F_DateCreateDatetime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int64_t year = ZQGetInt32(args, 0);
    SetReal(result, BuildDate({year < 1900 ? 0 : year - 1900, int64_t(ZQGetInt32(args, 1)) - 1, ZQGetInt32(args, 2),
                               ZQGetInt32(args, 3), ZQGetInt32(args, 4), ZQGetInt32(args, 5)}));
}

void F_DateCreateDate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, BuildDate({int64_t(ZQGetInt32(args, 0)) - 1900, int64_t(ZQGetInt32(args, 1)) - 1,
                               ZQGetInt32(args, 2), 0, 0, 0}));
}

// Day 0 of January 1900 is 31 December 1899.
void F_DateCreateTime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, BuildDate({0, 0, 0, ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2)}));
}

// =============================================================== validity

namespace {

// Dates before 1970 are never valid.
bool IsValidDate(const ScriptValue* args)
{
    const int32_t year = ZQGetInt32(args, 0);
    const int32_t month = ZQGetInt32(args, 1);
    const int32_t day = ZQGetInt32(args, 2);
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(year, month);
}

// Compared unsigned, so a negative field is invalid.
bool IsValidTime(const ScriptValue* args)
{
    return ZQGetUint32(args, 0) <= 23 && ZQGetUint32(args, 1) <= 59 && ZQGetUint32(args, 2) <= 59;
}

}  // namespace

void F_DateValidDatetime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, IsValidDate(args) && IsValidTime(args + 3) ? 1.0 : 0.0);
}

void F_DateValidDate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, IsValidDate(args) ? 1.0 : 0.0);
}

void F_DateValidTime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, IsValidTime(args) ? 1.0 : 0.0);
}

// ================================================================= moving

void F_DateIncYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MoveDate(result, args, 0, StepYears);
}

void F_DateIncMonth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MoveDate(result, args, 0, StepMonths);
}

void F_DateIncWeek(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MoveDate(result, args, 7 * kSecondsPerDay, nullptr);
}

void F_DateIncDay(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MoveDate(result, args, kSecondsPerDay, nullptr);
}

void F_DateIncHour(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MoveDate(result, args, 3600, nullptr);
}

void F_DateIncMinute(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MoveDate(result, args, 60, nullptr);
}

void F_DateIncSecond(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MoveDate(result, args, 1, nullptr);
}

// ================================================================= fields

void F_DateGetYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(FullYear(r)); }, -1.0);
}

void F_DateGetMonth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(r.tm_mon + 1); }, -1.0);
}

// Week 0 is 1 to 6 January.
void F_DateGetWeek(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args,
             [](const tm& r) { return YearPosition(r, [](int32_t s) { return DayOfYear(s) / 7; }); }, -1.0);
}

void F_DateGetDay(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(r.tm_mday); }, -1.0);
}

void F_DateGetHour(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(r.tm_hour); }, -1.0);
}

void F_DateGetMinute(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(r.tm_min); }, -1.0);
}

void F_DateGetSecond(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(r.tm_sec); }, -1.0);
}

void F_DateGetWeekday(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(r.tm_wday); }, -1.0);
}

void F_DateGetDayOfYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return YearPosition(r, DayOfYear); }, 0.0);
}

void F_DateGetHourOfYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return YearPosition(r, [](int32_t s) { return s / 3600; }); }, 0.0);
}

void F_DateGetMinuteOfYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return YearPosition(r, [](int32_t s) { return s / 60; }); }, 0.0);
}

void F_DateGetSecondOfYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return YearPosition(r, [](int32_t s) { return s; }); }, 0.0);
}

// ================================================================== spans

// Years and months are average lengths (365.25 days), so a span is never
// rounded to whole units.
void F_DateYearSpan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Span(result, args, 0.0027378507871321013);
}

void F_DateMonthSpan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Span(result, args, 0.03285420944558522);
}

void F_DateWeekSpan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Span(result, args, 1.0 / 7.0);
}

void F_DateDaySpan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Span(result, args, 1.0);
}

void F_DateHourSpan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Span(result, args, 24.0);
}

void F_DateMinuteSpan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Span(result, args, 1440.0);
}

void F_DateSecondSpan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Span(result, args, 86400.0);
}

// ============================================================ comparisons

void F_DateCompareDatetime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Order(ZQGetReal(args, 0), ZQGetReal(args, 1)));
}

void F_DateCompareDate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Order(Real_TruncateToInt32(ZQGetReal(args, 0)), Real_TruncateToInt32(ZQGetReal(args, 1))));
}

void F_DateCompareTime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Order(FractionOf(ZQGetReal(args, 0)), FractionOf(ZQGetReal(args, 1))));
}

void F_DateDateOf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Real_TruncateToInt32(ZQGetReal(args, 0)));
}

void F_DateTimeOf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, FractionOf(ZQGetReal(args, 0)));
}

// ================================================================ strings

void F_DateDatetimeString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    FormatDate(result, args, "%c");
}

void F_DateDateString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    FormatDate(result, args, "%x");
}

void F_DateTimeString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    FormatDate(result, args, "%X");
}

// ==================================================== lengths and today

void F_DateDaysInMonth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return double(MonthLength(FullYear(r), r.tm_mon + 1)); }, 0.0);
}

void F_DateDaysInYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return Date_IsLeapYear(FullYear(r)) ? 366.0 : 365.0; }, 365.0);
}

void F_DateLeapYear(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args, [](const tm& r) { return Date_IsLeapYear(FullYear(r)) ? 1.0 : 0.0; }, 0.0);
}

// The same year and day of the year as now, in the zone the switch selects.
void F_DateIsToday(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReadDate(result, args,
             [](const tm& r) {
                 const tm now = Date_GetCurrentTm();
                 return r.tm_year == now.tm_year && r.tm_mon == now.tm_mon && r.tm_yday == now.tm_yday ? 1.0 : 0.0;
             },
             0.0);
}

void F_DateSetTimezone(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DateUseLocalTime = ZQGetInt32(args, 0) == 0 ? 1 : 0;
    SetReal(result, 0.0);
}

void F_DateGetTimezone(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, double(DateUseLocalTime ^ 1));
}
