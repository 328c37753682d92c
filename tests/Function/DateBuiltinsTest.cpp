// The date built-ins as game code calls them, by name through the built-in
// table. One table of calls over leap days, clock changes, the last days
// of 1899 and dates before 1970 runs in child processes whose environment
// names the time zone and the locale, in local time and in UTC, against a
// Python model built on datetime, calendar.timegm and time.strftime under
// the same zone and locale. In this process: the conversions' round trip,
// "now" and today by a replaced clock, dates without calendar fields, and
// which conversions are real failures.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Date.h"
#include "Function/Function_Misc.h"
#include "Platform/Timing.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "../Code/ErrorTestSupport.h"

// POSIX leaves this declaration to the program. RunTableChild walks the array to hand most of this
// process's settings on to its child.
extern char** environ;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A POSIX rule with the zone's sign reversed: CET-1 is one hour ahead of UTC. Summer time runs
// from the last Sunday of March, at the default 02:00, to the last Sunday of October at 03:00
// summer time. Since the rule is spelled out, it needs no zone database.
constexpr const char* kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
// Searched for as part of the error log, so it has to match the reported text letter for letter.
constexpr const char* kConversionFailure = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
// Names the environment variable through which RunTableChild tells the child test where to write
// its results.
constexpr const char* kOutVariable = "ZQ_TEST_DATE_OUT";

// Gives each test a built-in table of its own: the global table is set aside, an empty one is
// filled by registration, and the old one is put back afterwards.
class DateBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        m_table = Code_Function_Table;
        // Registration has to start from an empty table; otherwise it would work on the one just
        // saved in m_table.
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitMiscFunctions();
    }
    void TearDown() override
    {
        // Has to come before the next line, while the global still holds this test's table and not
        // the saved one.
        Code_Function_Free();
        Code_Function_Table = m_table;
        // Takes FakeClock out again, so that a time set by SetNow does not outlast its test.
        Timing_SetClock(nullptr);
    }

    // The kind is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. A result of the wrong kind therefore marks the test failed and still returns its
    // number member.
    static double Call(const char* name, const std::vector<double>& args)
    {
        std::vector<ScriptValue> values;
        for (double arg : args) values.push_back(ScriptValue::FromReal(arg));
        const ScriptValue result = Builtin_Call(name, values);
        EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER)) << name;
        return result.real;
    }
    // The text belongs to the local result, so it is copied into the returned string before that
    // result goes away. A null text becomes an empty string.
    static std::string CallText(const char* name, double date)
    {
        ScriptValue result = Builtin_Call(name, Builtin_Reals({date}));
        const char* text = ScriptValue_GetText(&result);
        EXPECT_EQ(result.Kind(), uint32_t(KIND_STRING)) << name;
        return text != nullptr ? text : "";
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so its log covers
    // the registration of the built-ins as well as the test body.
    CErrorStateGuard m_errors;

private:
    SBuiltinTable m_table{};
};

// The date of a UTC instant, made with the C library (an input only).
double Utc(int year, int month, int day, int hour, int minute, int second)
{
    // The struct tm counts years from 1900 and months from 0, so 29 February 2020 is stored as
    // 120, 1, 29. Fields not set here stay zero.
    tm record = {};
    record.tm_year = year - 1900;
    record.tm_mon = month - 1;
    record.tm_mday = day;
    record.tm_hour = hour;
    record.tm_min = minute;
    record.tm_sec = second;
    // timegm ignores TZ. Parent and child run under different zones yet have to build identical
    // rows, which mktime would not give them.
    return Date_FromSeconds(timegm(&record));
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char pair[3];
    // Taken as unsigned char, a byte above 7f prints as two digits. A signed char would be widened
    // with its sign and overflow the pair.
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline yields no empty last line after a final newline, so \"a\\nb\\n\" gives two lines.
    // The line counts checked in the table test depend on this.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ============================================================ the oracle

// One row of the table: calls made in turn, each after the first taking
// the result of the one before as its first argument.
struct SStep {
    std::string name;
    // Holds only the arguments written in the row. For later steps the carried result comes in
    // front of them, so a reader used as a second step has none here.
    std::vector<double> args;
};
using TRow = std::vector<SStep>;

// Instants every reader is applied to: leap days and a century without
// one, both clock changes of the CET rule (01:00 UTC on 28 March and 31
// October 2021), the last days of 1899 (0 is 30 December 00:00), the weeks
// of 6 and 7 January, a UTC New Year's Eve that is already 2022 in CET,
// dates before 1970, the band just past 25569, and the last year of four
// digits.
std::vector<double> Instants()
{
    // The plain numbers are days: 0.5 is noon on 30 December 1899, and -0.25 is 18:00 the day
    // before, because dates round down. 25569.00005 lies 4.32 seconds past 1970 and must read as
    // second 4.
    return {Utc(2020, 2, 29, 13, 45, 10), Utc(2000, 2, 29, 0, 0, 0),    Utc(2100, 2, 28, 23, 59, 59),
            Utc(1900, 2, 28, 12, 0, 0),   Utc(2021, 3, 28, 0, 59, 59),  Utc(2021, 3, 28, 1, 0, 0),
            Utc(2021, 10, 31, 0, 59, 59), Utc(2021, 10, 31, 1, 0, 0),   0.0,
            0.5,                          1.0,                          1.5,
            1.999,                        -0.25,                        Utc(2021, 1, 6, 12, 0, 0),
            Utc(2021, 1, 7, 12, 0, 0),    Utc(2021, 1, 6, 23, 30, 0),   Utc(2021, 12, 31, 23, 0, 0),
            Utc(1969, 12, 31, 23, 59, 59), Utc(1965, 7, 4, 8, 30, 15),  Utc(2021, 3, 15, 8, 5, 3),
            25569.0,                      25569.00005,                  Utc(9999, 12, 31, 23, 59, 59)};
}

// Each takes one date. With the 24 instants these 20 names make 480 rows. In the model the last
// two split the number itself and so do not depend on the zone.
const char* const kReaders[] = {
    "date_get_year",         "date_get_month",          "date_get_week",           "date_get_day",
    "date_get_hour",         "date_get_minute",         "date_get_second",         "date_get_weekday",
    "date_get_day_of_year",  "date_get_hour_of_year",   "date_get_minute_of_year", "date_get_second_of_year",
    "date_days_in_month",    "date_days_in_year",       "date_leap_year",          "date_datetime_string",
    "date_date_string",      "date_time_string",        "date_date_of",            "date_time_of",
};

// Each takes two dates. The spans are absolute differences, while the comparisons give -1, 0 or 1
// and so depend on the order of the arguments.
const char* const kPairs[] = {
    "date_year_span",        "date_month_span",       "date_week_span",    "date_day_span",
    "date_hour_span",        "date_minute_span",      "date_second_span",  "date_compare_datetime",
    "date_compare_date",     "date_compare_time",
};

// Builds and moves dates, each followed by readers of the result: the 1900
// clamp (date_create_datetime only), date_create_time on 31 December 1899,
// normalised fields, local times that the clock changes skip or repeat,
// 23:59:59 on 31 December 1969 (in UTC, and 00:59:59 on 1 January 1970 in
// CET), pre-1970 dates that read back their own second, and 31 January + 1
// month.
std::vector<TRow> BuildingRows()
{
    const SStep second{"date_get_second", {}}, day{"date_get_day", {}}, month{"date_get_month", {}};
    const SStep year{"date_get_year", {}}, hour{"date_get_hour", {}};
    // Some results worked by the model: month 0, day 0 of 2021 is 30 November 2020. 31 January
    // plus one month is 3 March in 2021 and 2 March in 2020. 15 May 2021 less 25 months is 15
    // April 2019. The time 25:61:61 on 31 December 1899 becomes 02:02:01 on 1 January 1900.
    // Fractions are cut, so 2020.9, 2.9, 29.9 still means 29 February 2020.
    std::vector<TRow> rows = {
        {{"date_create_datetime", {1969, 12, 31, 12, 0, 0}}, second},
        {{"date_create_datetime", {1969, 12, 31, 12, 0, 0}}, hour},
        {{"date_create_datetime", {1969, 12, 31, 23, 59, 59}}, second},
        {{"date_create_datetime", {1970, 1, 1, 0, 59, 59}}, second},
        {{"date_create_datetime", {1965, 7, 4, 8, 30, 15}}, second},
        {{"date_create_datetime", {1899, 12, 31, 0, 0, 0}}, year},
        {{"date_create_datetime", {1500, 6, 15, 10, 0, 0}}, year},
        {{"date_create_date", {1899, 12, 31}}, year},
        {{"date_create_date", {1899, 12, 30}}},
        {{"date_create_time", {12, 0, 0}}},
        {{"date_create_time", {25, 61, 61}}, day},
        {{"date_create_date", {2020, 2, 30}}, month},
        {{"date_create_date", {2020, 2, 30}}, day},
        {{"date_create_date", {2021, 13, 1}}, year},
        {{"date_create_date", {2021, 0, 0}}, day},
        {{"date_create_datetime", {2021, 3, 28, 2, 30, 0}}, hour},
        {{"date_create_datetime", {2021, 3, 28, 1, 59, 59}}},
        {{"date_create_datetime", {2021, 10, 31, 2, 30, 0}}, hour},
        {{"date_create_datetime", {2021, 10, 31, 3, 0, 0}}},
        {{"date_create_datetime", {2021, 1, 1, -1, 0, 0}}, year},
        {{"date_create_datetime", {2020.9, 2.9, 29.9, 13.9, 45.9, 10.9}}},
        {{"date_inc_month", {Utc(2021, 1, 31, 10, 0, 0), 1}}, day},
        {{"date_inc_month", {Utc(2020, 1, 31, 10, 0, 0), 1}}, day},
        {{"date_inc_month", {Utc(2021, 1, 31, 10, 0, 0), -1}}},
        {{"date_inc_month", {Utc(2021, 5, 15, 10, 0, 0), -25}}},
        {{"date_inc_month", {Utc(2021, 5, 15, 10, 0, 0), 13}}},
        {{"date_inc_year", {Utc(2020, 2, 29, 10, 0, 0), 1}}, day},
        {{"date_inc_year", {Utc(2020, 2, 29, 10, 0, 0), -130}}},
        {{"date_inc_week", {Utc(2021, 3, 25, 1, 30, 0), 1}}, hour},
        {{"date_inc_day", {Utc(2021, 10, 30, 1, 30, 0), 1}}, hour},
        {{"date_inc_hour", {Utc(2021, 3, 28, 0, 30, 0), 1}}, hour},
        {{"date_inc_minute", {Utc(2021, 10, 31, 0, 59, 0), -61}}},
        {{"date_inc_second", {25569.0, -1}}, second},
        {{"date_inc_day", {0.0, -1}}, day},
        {{"date_valid_datetime", {2020, 2, 29, 23, 59, 59}}},
        {{"date_valid_datetime", {2020, 2, 29, 24, 0, 0}}},
        {{"date_valid_datetime", {1969, 12, 31, 12, 0, 0}}},
        {{"date_get_timezone", {}}},
    };
    // The leap rule is tried in 2000, 2019, 2020 and 2100. Real dates before 1970, such as 31
    // December 1969, count as invalid, and so does a negative year.
    for (const std::vector<double>& date : std::vector<std::vector<double>>{
             {2020, 2, 29}, {2020, 2, 30}, {2019, 2, 29}, {2000, 2, 29}, {2100, 2, 29}, {1969, 12, 31},
             {1970, 1, 1}, {2021, 13, 1}, {2021, 0, 1}, {2021, 4, 31}, {2021, 4, 30}, {-5, 1, 1}})
        rows.push_back({{"date_valid_date", date}});
    // The first four are one step outside the range of a field. 12.9 and 30.2 are cut to 12:30,
    // which is valid.
    for (const std::vector<double>& time : std::vector<std::vector<double>>{
             {24, 0, 0}, {-1, 0, 0}, {0, 60, 0}, {0, 0, 60}, {23, 59, 59}, {12.9, 30.2, 0}})
        rows.push_back({{"date_valid_time", time}});
    return rows;
}

// Called in both parent and child, whose results are matched by position alone. It must therefore
// give the same rows in the same order on each call and depend on neither zone nor locale.
std::vector<TRow> OracleRows()
{
    std::vector<TRow> rows = BuildingRows();
    for (double instant : Instants())
        for (const char* reader : kReaders) rows.push_back({{reader, {instant}}});
    const double a = Utc(2020, 2, 29, 13, 45, 10), b = Utc(2000, 2, 29, 0, 0, 0);
    // The pairs separate the three comparisons. 0.25 and -0.25 both truncate to day 0, so their
    // dates are equal and their times are not. For b and b + 365 it is the other way round. With
    // -1.5 and -1.25 the day is -1 for both and the times are -0.5 and -0.25, so the result is -1.
    for (const auto& pair : std::vector<std::pair<double, double>>{
             {a, b}, {b, a}, {0.25, -0.25}, {b, b + 365}, {1.75, 1.25}, {-1.5, -1.25}, {a, a}})
        for (const char* name : kPairs) rows.push_back({{name, {pair.first, pair.second}}});
    return rows;
}

// Writes a row in the form the model parses: steps divided by \"; \", a name and its arguments by
// one space. For example \"date_inc_second 0x1.8f84p+14 -0x1p+0; date_get_second\" starts from
// 25569. Hexadecimal carries each double without rounding. The same text names the row in failure
// messages.
std::string RowText(const TRow& row)
{
    std::string text;
    char number[64];
    for (const SStep& step : row) {
        text += (text.empty() ? "" : "; ") + step.name;
        for (double arg : step.args) {
            std::snprintf(number, sizeof number, " %a", arg);
            text += number;
        }
    }
    return text;
}

// A result as one token: a number in hexadecimal, a text as "s:" and the
// hexadecimal of its bytes.
std::string Token(const ScriptValue& value)
{
    // Formatted dates can contain spaces and bytes outside ASCII. As hexadecimal they stay one
    // token, which the splitting at blanks in Normalised needs.
    if (value.Kind() == KIND_STRING) {
        const char* text = ScriptValue_GetText(&value);
        return "s:" + Hex(text != nullptr ? text : "");
    }
    char number[64];
    std::snprintf(number, sizeof number, "%a", value.real);
    return number;
}

// The line holds the result of each step and not just the last, so a mismatch shows whether the
// building call or the reader went wrong.
std::string RunRow(const TRow& row)
{
    std::string tokens;
    ScriptValue previous;
    for (const SStep& step : row) {
        std::vector<ScriptValue> args;
        // Comparing addresses finds the first step, which has no earlier result to take. This
        // works only while the loop goes over the row by reference.
        if (&step != &row.front()) args.push_back(previous);
        for (double arg : step.args) args.push_back(ScriptValue::FromReal(arg));
        previous = Builtin_Call(step.name.c_str(), args);
        tokens += (tokens.empty() ? "" : " ") + Token(previous);
    }
    return tokens;
}

// Started by TableMatchesPythonInEachZoneAndLocale with the zone and locale
// in its environment: the table in local time, then in UTC, then whether
// any error was reported and the process locale.
TEST_F(DateBuiltins, DISABLED_TableInAChildProcess)
{
    const char* path = getenv(kOutVariable);
    // Without the variable there is nowhere to write, so running this test by hand stops here.
    ASSERT_NE(path, nullptr) << "started by TableMatchesPythonInEachZoneAndLocale";
    std::ofstream out(path, std::ios::binary);
    // 0 is local time and 1 is UTC. The order must stay that of the model's loop over LOCAL, since
    // the two outputs are compared line by line.
    for (double zone : {0.0, 1.0}) {
        Call("date_set_timezone", {zone});
        for (const TRow& row : OracleRows()) out << RunRow(row) << "\n";
    }
    // These two closing lines are not rows of the table. The parent allows for them in its line
    // count and checks them separately.
    out << (m_errors.Logged().empty() ? "no errors" : "errors: " + m_errors.Logged()) << "\n";
    // With a null argument setlocale only reports. LC_ALL in the environment may be German, but
    // the process must stay in \"C\": the text built-ins may not switch it, and the %a numbers
    // above would otherwise be written with a decimal comma.
    out << "locale " << setlocale(LC_ALL, nullptr) << "\n";
}

// The Python model of the built-ins. Local time is the C library's through
// the time module under the same TZ; UTC is datetime and calendar.timegm.
constexpr const char* kDateModel = R"(
import sys, os, time, calendar, datetime, locale, math
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
os.environ['TZ'] = lines[0]
time.tzset()
locale.setlocale(locale.LC_ALL, lines[1])
EPOCH = 25569.0
UNIX = datetime.datetime(1970, 1, 1)
LOCAL = True

def to_seconds(d): return math.floor((d - EPOCH) * 86400.0)
def from_seconds(s): return (float(s) + 0.5) * (1.0 / 86400.0) + EPOCH
def i32(x): return int(math.trunc(x))

# year, month 1-12, day, hour, minute, second, weekday (0 Sunday), day of year from 1
def utc_fields(s):
    t = UNIX + datetime.timedelta(seconds=s)
    return (t.year, t.month, t.day, t.hour, t.minute, t.second, t.isoweekday() % 7, t.timetuple().tm_yday)
def local_fields(s):
    t = time.localtime(s)
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, (t.tm_wday + 1) % 7, t.tm_yday)
def fields(d): return (local_fields if LOCAL else utc_fields)(to_seconds(d))

def utc_seconds(y, m0, day, h, mi, s): return calendar.timegm((y + m0 // 12, m0 % 12 + 1, day, h, mi, s))
def build(ys, m0, day, h, mi, s):
    if LOCAL: return from_seconds(int(time.mktime((ys + 1900, m0 + 1, day, h, mi, s, 0, 0, -1))))
    return from_seconds(utc_seconds(ys + 1900, m0, day, h, mi, s))

def create_datetime(y, mo, d, h, mi, s):
    y = i32(y)
    return build(0 if y < 1900 else y - 1900, i32(mo) - 1, i32(d), i32(h), i32(mi), i32(s))
def create_date(y, mo, d): return build(i32(y) - 1900, i32(mo) - 1, i32(d), 0, 0, 0)
def create_time(h, mi, s): return build(0, 0, 0, i32(h), i32(mi), i32(s))

def valid_date(y, m, d):
    y, m, d = i32(y), i32(m), i32(d)
    return float(y >= 1970 and 1 <= m <= 12 and 1 <= d <= calendar.monthrange(y, m)[1])
def valid_time(h, mi, s): return float(0 <= i32(h) <= 23 and 0 <= i32(mi) <= 59 and 0 <= i32(s) <= 59)

def inc(unit):
    def move(d, n):
        y, m, day, h, mi, s = utc_fields(to_seconds(d))[:6]
        n = i32(n)
        m0 = m - 1
        if unit == 'year': y += n
        elif unit == 'month': m0 += n
        elif unit == 'week': day += 7 * n
        elif unit == 'day': day += n
        elif unit == 'hour': h += n
        elif unit == 'minute': mi += n
        else: s += n
        return from_seconds(utc_seconds(y, m0, day, h, mi, s))
    return move

def into_year(f): return (f[7] - 1) * 86400 + f[3] * 3600 + f[4] * 60 + f[5]
def position(of): return lambda d: 0.0 if fields(d)[0] < 0 else float(of(into_year(fields(d))))
def field(i, offset=0): return lambda d: float(fields(d)[i] + offset)
def text(fmt): return lambda d: ('s', time.strftime(fmt, (time.localtime if LOCAL else time.gmtime)(to_seconds(d))))
def span(k): return lambda a, b: abs(a - b) * k
def order(a, b): return 0.0 if a == b else 1.0 if a > b else -1.0

MODEL = {
    'date_create_datetime': create_datetime, 'date_create_date': create_date, 'date_create_time': create_time,
    'date_valid_datetime': lambda y, mo, d, h, mi, s: float(valid_date(y, mo, d) and valid_time(h, mi, s)),
    'date_valid_date': valid_date, 'date_valid_time': valid_time,
    'date_inc_year': inc('year'), 'date_inc_month': inc('month'), 'date_inc_week': inc('week'),
    'date_inc_day': inc('day'), 'date_inc_hour': inc('hour'), 'date_inc_minute': inc('minute'),
    'date_inc_second': inc('second'),
    'date_get_year': field(0), 'date_get_month': field(1), 'date_get_day': field(2), 'date_get_hour': field(3),
    'date_get_minute': field(4), 'date_get_second': field(5), 'date_get_weekday': field(6),
    'date_get_week': position(lambda s: (s // 86400 + 1) // 7),
    'date_get_day_of_year': position(lambda s: s // 86400 + 1),
    'date_get_hour_of_year': position(lambda s: s // 3600),
    'date_get_minute_of_year': position(lambda s: s // 60),
    'date_get_second_of_year': position(lambda s: s),
    'date_days_in_month': lambda d: float(calendar.monthrange(fields(d)[0], fields(d)[1])[1]),
    'date_days_in_year': lambda d: 366.0 if calendar.isleap(fields(d)[0]) else 365.0,
    'date_leap_year': lambda d: float(calendar.isleap(fields(d)[0])),
    'date_datetime_string': text('%c'), 'date_date_string': text('%x'), 'date_time_string': text('%X'),
    'date_date_of': lambda d: float(math.trunc(d)), 'date_time_of': lambda d: math.modf(d)[0],
    'date_year_span': span(0.0027378507871321013), 'date_month_span': span(0.03285420944558522),
    'date_week_span': span(1.0 / 7.0), 'date_day_span': span(1.0), 'date_hour_span': span(24.0),
    'date_minute_span': span(1440.0), 'date_second_span': span(86400.0),
    'date_compare_datetime': order,
    'date_compare_date': lambda a, b: order(math.trunc(a), math.trunc(b)),
    'date_compare_time': lambda a, b: order(math.modf(a)[0], math.modf(b)[0]),
    'date_get_timezone': lambda: 0.0 if LOCAL else 1.0,
}

def token(v):
    if isinstance(v, tuple): return 's:' + v[1].encode('utf-8').hex()
    return float.hex(float(v))

out = []
for LOCAL in (True, False):
    for line in lines[2:]:
        if not line: continue
        tokens, previous = [], None
        for step in line.split('; '):
            parts = step.split(' ')
            args = [float.fromhex(a) for a in parts[1:]]
            if previous is not None: args.insert(0, previous)
            previous = MODEL[parts[0]](*args)
            tokens.append(token(previous))
        out.append(' '.join(tokens))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode())
)";

// Numbers compare by value, so both spellings of hexadecimal agree.
std::string Normalised(const std::string& line)
{
    std::istringstream in(line);
    std::string out;
    for (std::string token; in >> token;) {
        // rfind from position 0 tests only the start of the token. Text tokens pass unchanged,
        // since strtod would turn them into a number.
        if (token.rfind("s:", 0) != 0) {
            char number[64];
            // Python writes 1 as 0x1.0000000000000p+0 and C typically as 0x1p+0; reading and
            // printing again gives both one spelling. The sign of a zero survives, so -0 and 0
            // still differ.
            std::snprintf(number, sizeof number, "%a", std::strtod(token.c_str(), nullptr));
            token = number;
        }
        out += (out.empty() ? "" : " ") + token;
    }
    return out;
}

// Runs the table under another zone and locale by starting this same test program again with a
// changed environment, and returns what the child wrote. The parent's own zone and locale stay
// untouched.
std::string RunTableChild(const char* zone, const char* locale)
{
    // Declared first so that the directory object outlives the child's writing and the reading of
    // the file in the return statement.
    CTempDir dir;
    const std::string outPath = dir.File("dates.txt");
    // LC_ALL outranks LANG and the single LC_ settings, so this one entry decides the child's
    // locale.
    std::vector<std::string> environment = {std::string("TZ=") + zone, std::string("LC_ALL=") + locale,
                                            std::string(kOutVariable) + "=" + outPath};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string setting = *entry;
        // The parent's own zone and locale settings are dropped, so none appears beside the
        // entries above. The prefix LANG also covers LANGUAGE, while TZ= with its sign lets a name
        // such as TZDIR through.
        if (setting.rfind("LC_", 0) != 0 && setting.rfind("LANG", 0) != 0 && setting.rfind("TZ=", 0) != 0)
            environment.push_back(setting);
    }
    std::vector<char*> envp;
    // Pointers are taken only once the list of strings is complete. A later push_back could move
    // the strings and leave these pointers dangling.
    for (std::string& entry : environment) envp.push_back(entry.data());
    // The array has no length of its own; the null entry marks its end.
    envp.push_back(nullptr);
    // Linux's link to the running executable, so the child is this same binary wherever it was
    // built. The strings are kept in variables because argv wants writable characters.
    std::string program = "/proc/self/exe";
    // Has to follow any renaming of the fixture or the child test. The second flag is needed too,
    // because the DISABLED_ prefix otherwise keeps the test from running, as it does in a normal
    // run.
    std::string filter = "--gtest_filter=DateBuiltins.DISABLED_TableInAChildProcess";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 means that the child was started.
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit, hence both tests. A child killed by a
    // signal fails the first, and one with a failed check exits with a code other than 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << zone << " " << locale << ": " << status;
    return ReadWholeFile(outPath);
}

TEST_F(DateBuiltins, TableMatchesPythonInEachZoneAndLocale)
{
    const std::vector<TRow> rows = OracleRows();
    // Under UTC the local pass has to agree with the UTC pass, while the CET rule separates them.
    // The German locale affects the three text readers. The model's setlocale raises an error for
    // an unknown locale, so de_DE.UTF-8 must be installed.
    for (const auto& [zone, locale] : std::vector<std::pair<const char*, const char*>>{
             {"UTC", "C"}, {kCet, "C"}, {kCet, "de_DE.UTF-8"}, {"UTC", "de_DE.UTF-8"}}) {
        const std::vector<std::string> got = Lines(RunTableChild(zone, locale));
        // Two passes over the rows plus the error line and the locale line. It is an ASSERT
        // because the indexing below relies on the size.
        ASSERT_EQ(got.size(), 2 * rows.size() + 2) << zone << " " << locale;
        // The model takes the zone from the first line, the locale from the second and rows from
        // the rest.
        std::string input = std::string(zone) + "\n" + locale + "\n";
        for (const TRow& row : rows) input += RowText(row) + "\n";
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(kDateModel, input, &out)) << out;
        const std::vector<std::string> expected = Lines(out);
        ASSERT_EQ(expected.size(), 2 * rows.size());
        // The first rows.size() lines are the local pass and the rest the UTC pass. The remainder
        // leads both back to the same row for the message.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(Normalised(got[i]), Normalised(expected[i]))
                << zone << " " << locale << (i < rows.size() ? " local: " : " UTC: ") << RowText(rows[i % rows.size()]);
        EXPECT_EQ(got[2 * rows.size()], "no errors") << zone;
        EXPECT_EQ(got[2 * rows.size() + 1], "locale C") << "the process locale stays C";
    }
}

// ====================================================== in this process

TEST_F(DateBuiltins, SecondsRoundTripThroughDates)
{
    int64_t seconds = 0;
    for (int64_t s = 0; s < 20; ++s) {
        ASSERT_TRUE(Date_ToSeconds(Date_FromSeconds(s), &seconds));
        EXPECT_EQ(seconds, s) << "1970's second " << s;
    }
    // The fixed seed repeats the same values on each run with the same library. The range of 2^40
    // seconds is about 34,800 years either way. That far out neighbouring doubles are some 0.00016
    // seconds apart, well within the half second that Date_FromSeconds adds.
    std::mt19937_64 generator(20240611);
    std::uniform_int_distribution<int64_t> spread(-(int64_t(1) << 40), int64_t(1) << 40);
    for (int32_t i = 0; i < 1000000; ++i) {
        const int64_t s = spread(generator);
        ASSERT_TRUE(Date_ToSeconds(Date_FromSeconds(s), &seconds));
        // ASSERT stops at the first mismatch, where EXPECT could print a million.
        ASSERT_EQ(seconds, s);
    }
    // The plain difference from 25569 holds right at it, and a date is
    // rounded down, before 1970 as after.
    ASSERT_TRUE(Date_ToSeconds(25569.0, &seconds));
    EXPECT_EQ(seconds, 0);
    ASSERT_TRUE(Date_ToSeconds(25569.0 - 1.5 / 86400, &seconds));
    // One and a half seconds before 1970 rounds down to -2; cutting toward zero would give -1.
    EXPECT_EQ(seconds, -2);
    // A date stands in the middle of its second, so a small rounding error in the double cannot
    // push it into the one before.
    EXPECT_EQ(Date_FromSeconds(0), 25569.0 + 0.5 / 86400);
}

// A clock that reads what the test sets.
int64_t s_clockMicroseconds = 0;
int64_t FakeClock()
{
    return s_clockMicroseconds;
}

// Makes "now" the given seconds since 1970 (plus a part of a second),
// whatever time of day the engine clock started at.
void SetNow(int64_t seconds, int64_t microseconds)
{
    // The order matters: the offset has to be read with the fake clock installed and at zero, so
    // that it holds only what the engine adds. The clock is then set to the wanted time less that
    // offset, which makes the sum come out at the wanted time.
    Timing_SetClock(FakeClock);
    s_clockMicroseconds = 0;
    const int64_t offset = Timing_StartTimeOfDay() + Timing_Time();
    s_clockMicroseconds = seconds * 1000000 + microseconds - offset;
}

TEST_F(DateBuiltins, NowAndTodayFollowTheReplacedClock)
{
    const int64_t noon = 1616932800;  // 28 March 2021 12:00:00 UTC
    // One microsecond short of the next second: rounding to the nearest second would give noon
    // plus one, so only cutting passes.
    SetNow(noon, 999999);
    // In UTC the midnight limits below do not depend on the zone of the machine.
    Call("date_set_timezone", {1});
    // All three return the same full value: date_current_date keeps its time of day and
    // date_current_time its day.
    for (const char* name : {"date_current_datetime", "date_current_date", "date_current_time"})
        EXPECT_EQ(Call(name, {}), Date_FromSeconds(noon)) << name << ": whole seconds, date and time of day";
    const tm now = Date_GetCurrentTm();
    EXPECT_EQ(now.tm_year, 121);
    EXPECT_EQ(now.tm_mon, 2);
    EXPECT_EQ(now.tm_mday, 28);
    EXPECT_EQ(now.tm_hour, 12);

    // The first two are the first and last second of 28 March, the next two lie one second
    // outside. 365 days either way is again 28 March, in 2020 and 2022, so a check of month and
    // day without the year would fail.
    struct {
        int64_t seconds;
        double today;
    } const cases[] = {
        {noon - 12 * 3600, 1}, {noon + 12 * 3600 - 1, 1}, {noon - 12 * 3600 - 1, 0},
        {noon + 12 * 3600, 0}, {noon - 365 * 86400, 0},   {noon + 365 * 86400, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("date_is_today", {Date_FromSeconds(c.seconds)}), c.today) << c.seconds - noon;

    // Moving the clock on shows that today is worked out at each call and not remembered from the
    // first.
    SetNow(noon + 86400, 0);
    EXPECT_EQ(Call("date_is_today", {Date_FromSeconds(noon)}), 0.0) << "the next day";
    EXPECT_EQ(Call("date_is_today", {Date_FromSeconds(noon + 86400)}), 1.0);
    EXPECT_TRUE(m_errors.Logged().empty()) << m_errors.Logged();
}

// Under the sanitizers: dates with no calendar fields are never converted
// to an integer; every reader keeps its preset result unreported.
TEST_F(DateBuiltins, DatesWithoutFieldsKeepThePresetResults)
{
    // The result each built-in gives when it cannot split the date into fields. The values differ:
    // -1 for the plain fields and the moved dates, 0 for positions in the year, and 365 for the
    // days in a year.
    struct {
        const char* name;
        double preset;
    } const readers[] = {
        {"date_get_year", -1},         {"date_get_month", -1},          {"date_get_week", -1},
        {"date_get_day", -1},          {"date_get_hour", -1},           {"date_get_minute", -1},
        {"date_get_second", -1},       {"date_get_weekday", -1},        {"date_get_day_of_year", 0},
        {"date_get_hour_of_year", 0},  {"date_get_minute_of_year", 0},  {"date_get_second_of_year", 0},
        {"date_days_in_month", 0},     {"date_days_in_year", 365},      {"date_leap_year", 0},
        {"date_is_today", 0},          {"date_inc_year", -1},           {"date_inc_month", -1},
        {"date_inc_week", -1},         {"date_inc_day", -1},            {"date_inc_hour", -1},
        {"date_inc_minute", -1},       {"date_inc_second", -1},
    };
    // 1e14 days fits 64-bit seconds, but its year no calendar field.
    for (double zone : {0.0, 1.0}) {
        Call("date_set_timezone", {zone});
        // 1e14 days are 8.64e18 seconds, just under the 64-bit limit of about 9.22e18, but the
        // year would be near 2.7e11, beyond an int. 1e300 already fails as seconds, so both stages
        // of the conversion are covered.
        for (double date : {kNaN, kInf, -kInf, 1e300, -1e300, 1e14, -1e14}) {
            // One argument list serves the whole table: the 1 is the amount for the date_inc_
            // calls and an extra argument for the others.
            for (const auto& reader : readers)
                EXPECT_EQ(Call(reader.name, {date, 1}), reader.preset) << reader.name << "(" << date << ")";
            for (const char* name : {"date_datetime_string", "date_date_string", "date_time_string"})
                EXPECT_EQ(CallText(name, date), "invalid time") << name << "(" << date << ")";
        }
    }
    int64_t seconds = 0;
    EXPECT_FALSE(Date_ToSeconds(kNaN, &seconds));
    EXPECT_FALSE(Date_ToSeconds(1e300, &seconds));
    EXPECT_TRUE(m_errors.Logged().empty()) << m_errors.Logged();
    EXPECT_FALSE(Error_Quitting);
}

// 23:59:59 on 31 December 1969 is -1 second, which mktime and timegm also
// answer on failure: it is a date like any other. Conversions that fail
// (a field out of int, a year past the calendar) end the game with the
// fixed text, and should that return the result is that same second.
TEST_F(DateBuiltins, OnlyRealConversionFailuresAreFatal)
{
    Call("date_set_timezone", {1});
    const double lastSecond = Call("date_create_datetime", {1969, 12, 31, 23, 59, 59});
    // -1 must come through as a valid answer here, so the return value of mktime or timegm cannot
    // by itself decide whether a conversion failed.
    EXPECT_EQ(lastSecond, Date_FromSeconds(-1));
    EXPECT_EQ(Call("date_get_second", {lastSecond}), 59.0);
    // Reaches the same second by moving a date instead of building one.
    EXPECT_EQ(Call("date_inc_second", {Date_FromSeconds(0), -1}), Date_FromSeconds(-1));
    EXPECT_TRUE(m_errors.Logged().empty()) << m_errors.Logged();
    EXPECT_FALSE(Error_Quitting);

    // In the first case the year still fits, but month INT_MAX carries almost 179 million years on
    // top of it. INT_MIN less the 1900 of tm_year, and INT_MIN less the 1 of tm_mon, fall below
    // int. 1970 plus INT_MAX lies above it.
    struct {
        const char* name;
        std::vector<double> args;
    } const failures[] = {
        {"date_create_date", {double(INT_MAX), double(INT_MAX), 1}},
        {"date_create_date", {double(INT_MIN), 1, 1}},
        {"date_create_datetime", {2020, double(INT_MIN), 1, 0, 0, 0}},
        {"date_inc_year", {Date_FromSeconds(0), double(INT_MAX)}},
    };
    for (double zone : {0.0, 1.0}) {
        for (const auto& failure : failures) {
            // A guard of its own for each case, so that the log searched below belongs to this
            // failure alone.
            CErrorStateGuard errors;
            Call("date_set_timezone", {zone});
            EXPECT_EQ(Call(failure.name, failure.args), Date_FromSeconds(-1)) << failure.name;
            EXPECT_NE(errors.Logged().find(kConversionFailure), std::string::npos) << failure.name << " " << zone;
            EXPECT_TRUE(Error_Quitting) << "fatal";
        }
    }
    // A month count past int is carried into the years first.
    CErrorStateGuard errors;
    // From January 1970, -2147483647 months are -178956971 years and 5 months, rounding the years
    // down, which lands in June. The inner call's date goes straight to date_get_year, and the
    // huge month count must not be reported as a failure.
    EXPECT_EQ(Call("date_get_year", {Call("date_inc_month", {Date_FromSeconds(0), -double(INT_MAX)})}),
              1970 - 178956971);
    EXPECT_TRUE(errors.Logged().empty()) << errors.Logged();
}

TEST_F(DateBuiltins, TimezoneSwitchStartsLocalAndAnyNonZeroSelectsUtc)
{
    // Nothing has been set yet in this test. Others in the fixture end in UTC, so this also checks
    // that the switch does not carry over between tests.
    EXPECT_EQ(Call("date_get_timezone", {}), 0.0);
    EXPECT_EQ(Call("date_set_timezone", {5}), 0.0);
    EXPECT_EQ(Call("date_get_timezone", {}), 1.0);
    // The variable has the opposite sense to the built-in: timezone 1 means local time is off.
    EXPECT_EQ(DateUseLocalTime, 0);
    Call("date_set_timezone", {0.7});
    EXPECT_EQ(Call("date_get_timezone", {}), 0.0) << "truncated toward zero";
    // Selects UTC first, so that Date_Reset has something to undo.
    Call("date_set_timezone", {-1});
    Date_Reset();
    EXPECT_EQ(Call("date_get_timezone", {}), 0.0);
}

}  // namespace
