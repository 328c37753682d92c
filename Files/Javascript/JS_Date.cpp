/*
 * Backs the Date constructor, its call form, Date.now, Date.UTC, Date.parse and toISOString, with
 * the calendar arithmetic they rest on. A time is a double counting milliseconds from the start of
 * 1970, NaN when invalid, and a Date object keeps it in its "[[PrimitiveValue]]" property.
 * Components become a time through JS_Date_MakeDay, JS_Date_MakeTime and JS_Date_MakeDate; the
 * FromTime functions go the other way for the ISO text. Components are combined without any shift
 * for a local time zone.
 */
#include "Javascript/JS_Date.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Number.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Javascript/JS_StandardObjects.h"

namespace {

const double kNaN = std::bit_cast<double>(uint64_t(0x7FFFFFFFFFFFFFFF));
constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// 100,000,000 days of 86,400,000 ms, on either side of 1970.
constexpr double kTimeLimit = 8.64e15;
// Days before each month in a common year; a leap year adds one from
// March on.
constexpr double kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// x - k * floor(x / k): 0 to k - 1 for whole x, also below 0.
double Modulo(double x, double k)
{
    // Modulo(-1, 12) is -1 + 12 = 11, where fmod would give -1; times before 1970 and negative
    // months depend on this.
    return x - k * std::floor(x / k);
}

double Day(double t)
{
    // Rounds down, not towards zero: one millisecond before 1970 belongs to day -1.
    return std::floor(t / kMsPerDay);
}

bool IsLeapYear(double year)
{
    return Modulo(year, 4) == 0 && (Modulo(year, 100) != 0 || Modulo(year, 400) == 0);
}

double TimeFromYear(double year)
{
    return kMsPerDay * JS_Date_DayFromYear(year);
}

// Counts from 0, so 1 January is day 0.
double DayWithinYear(double t)
{
    return Day(t) - JS_Date_DayFromYear(JS_Date_YearFromTime(t));
}

// The first day of the month within its year.
double MonthStart(int32_t month, bool leap)
{
    // month counts from 0 and must lie in 0 to 11, as it indexes the table. March of a leap year
    // starts at 59 + 1 = 60.
    return kDaysBeforeMonth[month] + (leap && month > 1 ? 1 : 0);
}

bool AllFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

double Now()
{
    // std::time counts whole seconds, so the milliseconds of a current time are 0.
    return double(std::time(nullptr)) * kMsPerSecond;
}

// A year of 0..99 names a year of the 1900s.
double FullYear(double year)
{
    // 99 becomes 1999, while 100 stays the year 100.
    return !std::isnan(year) && year >= 0 && year <= 99 ? 1900 + year : year;
}

// The time of components given as (year, month, date, hours, minutes,
// seconds, ms), read as numbers, missing ones taking the defaults;
// clipped. 0 when a reading left an exception pending.
double ComponentsTime(int32_t argumentCount, const ScriptValue* arguments)
{
    double c[7] = {0, 0, 1, 0, 0, 0, 0};
    // Taken before the arguments are read, so a throw during any of the readings shows as a
    // changed count after the loop.
    const uint32_t throws = JS_ThrowCount;
    for (int32_t i = 0; i < argumentCount && i < 7; ++i) c[i] = ZQGetReal(arguments, i);
    if (JS_ThrowCount != throws) return 0;
    const double day = JS_Date_MakeDay(FullYear(c[0]), c[1], c[2]);
    return JS_Date_TimeClip(JS_Date_MakeDate(day, JS_Date_MakeTime(c[3], c[4], c[5], c[6])));
}

// A new Date object holding the time value.
ZQObjectBase* NewDate(double t)
{
    ZQObjectBase* object = JS_MakePlainObject();
    if (object == nullptr) return nullptr;
    // Without a Date prototype the object keeps the one it was made with.
    if (JS_DatePrototype != nullptr) object->prototype = JS_DatePrototype;
    object->className = "Date";
    object->AddRealProperty("[[PrimitiveValue]]", t, 0);
    return object;
}

// Reads the pattern's fixed fields in order, each a separator and a count
// of ASCII digits, stopping at the first that is not there.
class CPatternReader {
public:
    explicit CPatternReader(const char* text) : m_at(text) {}

    // All or nothing: out and m_at change only when the separator and every digit matched, so a
    // missing field keeps its default and the reader stays put. A separator of 0 means none is
    // expected. The digit test also stops at the terminating zero.
    bool Field(char separator, int32_t digits, double* out)
    {
        const char* at = m_at;
        if (separator != 0 && *at++ != separator) return false;
        double value = 0;
        for (int32_t i = 0; i < digits; ++i, ++at) {
            if (*at < '0' || *at > '9') return false;
            value = value * 10 + (*at - '0');
        }
        *out = value;
        m_at = at;
        return true;
    }

    // The offset after the milliseconds, in ms to subtract: "+" or "-",
    // two digits of hours, then ":" and two of minutes when there.
    double Offset()
    {
        const char sign = *m_at;
        double hours = 0;
        double minutes = 0;
        // Field gets the sign just seen as its separator and so steps over it.
        if ((sign != '+' && sign != '-') || !Field(sign, 2, &hours)) return 0;
        // The answer is ignored because minutes is already 0: "+02" gives 7200000 and "-05:30"
        // gives -19800000.
        Field(':', 2, &minutes);
        const double offset = hours * kMsPerHour + minutes * kMsPerMinute;
        return sign == '-' ? -offset : offset;
    }

private:
    // Next unread character. The text is not copied and must outlive the reader.
    const char* m_at;
};

}  // namespace

// ============================================================= calendar ===

double JS_Date_DayFromYear(double y)
{
    // The floors count leap days since 1970: every fourth year, less the centuries, plus every
    // fourth century. For 2000 that is 10950 + 7 - 0 + 0 = 10957.
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double JS_Date_YearFromTime(double t)
{
    if (!std::isfinite(t)) return kNaN;
    // The mean Gregorian year puts the estimate within a year of the
    // answer; the corrections are bounded, so a time whose years no
    // longer differ by one as doubles still ends.
    double year = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    // The year sought starts at or before t while the next one starts after it; this loop lowers
    // an estimate that is too high, the next raises one that is too low.
    for (int32_t i = 0; i < 4 && TimeFromYear(year) > t; ++i) year -= 1;
    for (int32_t i = 0; i < 4 && TimeFromYear(year + 1) <= t; ++i) year += 1;
    return year;
}

double JS_Date_MonthFromTime(double t)
{
    if (!std::isfinite(t)) return kNaN;
    const double d = DayWithinYear(t);
    const bool leap = IsLeapYear(JS_Date_YearFromTime(t));
    // Advances while the following month has already begun, stopping at 11 so the table is not
    // overrun. Day 59 is in March in a common year but still in February in a leap year.
    int32_t month = 0;
    while (month < 11 && d >= MonthStart(month + 1, leap)) ++month;
    return month;
}

double JS_Date_DateFromTime(double t)
{
    if (!std::isfinite(t)) return kNaN;
    const bool leap = IsLeapYear(JS_Date_YearFromTime(t));
    // Day 59 of a leap year gives 59 - 31 + 1 = 29, for 29 February.
    return DayWithinYear(t) - MonthStart(int32_t(JS_Date_MonthFromTime(t)), leap) + 1;
}

double JS_Date_MakeDay(double year, double month, double date)
{
    if (!AllFinite({year, month, date})) return kNaN;
    year = std::floor(year);
    month = std::floor(month);
    // Months outside 0 to 11 carry into the year: month -1 of 2024 becomes month 11 of 2023.
    const double ym = year + std::floor(month / 12);
    const int32_t mn = int32_t(Modulo(month, 12));
    // Dates count from 1, hence the - 1. The date is not limited to the month, so 0 names the last
    // day of the month before.
    return JS_Date_DayFromYear(ym) + MonthStart(mn, IsLeapYear(ym)) + std::floor(date) - 1;
}

double JS_Date_MakeTime(double hours, double minutes, double seconds, double ms)
{
    if (!AllFinite({hours, minutes, seconds, ms})) return kNaN;
    return std::floor(hours) * kMsPerHour + std::floor(minutes) * kMsPerMinute + std::floor(seconds) * kMsPerSecond +
           std::floor(ms);
}

double JS_Date_MakeDate(double day, double time)
{
    if (!AllFinite({day, time})) return kNaN;
    return day * kMsPerDay + time;
}

double JS_Date_TimeClip(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > kTimeLimit) return kNaN;
    return std::floor(t);
}

double JS_Date_ParseText(const char* text)
{
    CPatternReader reader(text);
    double year = 0;
    if (!reader.Field(0, 4, &year)) return 0;
    double month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
    // Stops at the first missing field and leaves the later ones at their defaults: "2024-03" is
    // midnight on 1 March 2024.
    const bool whole = reader.Field('-', 2, &month) && reader.Field('-', 2, &day) && reader.Field('T', 2, &hours) &&
                       reader.Field(':', 2, &minutes) && reader.Field(':', 2, &seconds) &&
                       reader.Field('.', 3, &ms);
    const double offset = whole ? reader.Offset() : 0;
    const double time = JS_Date_MakeTime(hours, minutes, seconds, ms);
    // Written months count from 1 but JS_Date_MakeDay's from 0. Subtracting the offset leads to
    // UTC: 12:00 at +02:00 is 10:00.
    return JS_Date_MakeDate(JS_Date_MakeDay(year, month - 1, day), time) - offset;
}

bool JS_Date_FormatISO(double t, char* buffer, int32_t size)
{
    // Turning away NaN and far times first keeps the int32_t casts below in range.
    if (!std::isfinite(t) || std::fabs(t) > kTimeLimit) return false;
    std::snprintf(buffer, size_t(size), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", int32_t(JS_Date_YearFromTime(t)),
                  int32_t(JS_Date_MonthFromTime(t)) + 1, int32_t(JS_Date_DateFromTime(t)),
                  int32_t(Modulo(std::floor(t / kMsPerHour), 24)), int32_t(Modulo(std::floor(t / kMsPerMinute), 60)),
                  int32_t(Modulo(std::floor(t / kMsPerSecond), 60)), int32_t(Modulo(t, kMsPerSecond)));
    return true;
}

// ============================================================ built-ins ===

void JS_Date_Construct(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    // The argument count picks the reading: one string is parsed, one other value is itself the
    // time, several are components. A lone 2024 is thus 2024 ms after the start of 1970, not a
    // year.
    double t = 0;
    if (argumentCount == 0)
        t = Now();
    else if (argumentCount == 1 && arguments[0].Kind() == KIND_STRING)
        t = JS_Date_ParseText(ZQGetString(arguments, 0));
    else if (argumentCount == 1)
        t = ZQGetReal(arguments, 0);
    else
        t = ComponentsTime(argumentCount, arguments);
    JS_SetResultObject(result, NewDate(t));
}

void JS_Date_Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                  ScriptValue* arguments)
{
    ScriptValue date;
    JS_Date_Construct(&date, self, other, argumentCount, arguments);
    if (date.Kind() != KIND_OBJECT) return;
    // Making the text can run script, so the new object is rooted until the conversion is over.
    CJSRoot kept(date.obj);
    ScriptValue text = ScriptValue::Unset();
    // result is left alone when the conversion fails or throws.
    if (JS_ToString(&text, &date) == kJSStatusDone) result->Assign(text);
}

void JS_Date_Now(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    JS_SetResultNumber(result, Now());
}

void JS_Date_UTC(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_SetResultNumber(result, ComponentsTime(argumentCount, arguments));
}

void JS_Date_Parse(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const char* text = argumentCount > 0 ? ZQGetString(arguments, 0) : "";
    // The reader looks at the first byte at once, so a null text must be replaced before it gets
    // there.
    JS_SetResultNumber(result, JS_Date_ParseText(text != nullptr ? text : ""));
}

void JS_Date_ToISOString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    const ScriptValue* primitive = JS_PrimitiveValueOf(self);
    char text[64];
    // A missing primitive and a time that cannot be formatted, such as NaN, end in the same
    // RangeError.
    if (primitive == nullptr || !JS_Date_FormatISO(primitive->real, text, int32_t(sizeof text)))
        return JS_ThrowRangeError("NoMessage");
    JS_SetResultText(result, text);
}
