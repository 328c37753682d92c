// Date: Date.UTC and toISOString against Node.js over seeded dates, parse
// of full ISO texts with offsets, and the runtime's own rows: partial
// texts, whole seconds, the unimplemented members and invalid times.
#include <cmath>
#include <random>

#include "JSNumberCalls.h"
#include "Javascript/JS_Date.h"
#include "Javascript/JS_Global.h"

namespace {

using namespace jsvalue;

// Feeds components, times and texts to the Date built-ins and compares the results with Node.js or
// with fixed rows. The seeded tests write one input line per case, let one Node.js run answer them
// all, and match answer i to case i, so order and count must agree. Times are printed without
// decimals to compare as text. The instance methods receive the constructed date's object as their
// this, and a failing call is checked through the text that Thrown gives.
std::string IsoOf(double t)
{
    ScriptValue date = Call(JS_Date_Construct, {Num(t)});
    return TextResult(Call(JS_Date_ToISOString, {}, date.obj));
}

// Answers each input line with one output line. A line starting with p is parsed as a date text
// from its third character on; any other is split into numbers for Date.UTC and answered as the
// time, a space and the ISO text. In the raw string the \n stays an escape for Node.js to read.
const char* kNodeDates = R"(
const fs = require('fs');
const out = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').trim().split('\n')) {
  if (line[0] === 'p') { out.push(String(Date.parse(line.slice(2)))); continue; }
  const c = line.split(' ').map(Number);
  const t = Date.UTC(...c);
  out.push(t + ' ' + new Date(t).toISOString());
}
console.log(out.join('\n'));
)";

TEST_F(JSValueTest, DateUTCAndISOTextsMatchNode)
{
    // A fixed seed, so a reported date number means the same date on the next run.
    std::mt19937_64 random(1970);
    // Months -1 and 12 lie one step outside the year and must carry into its neighbours, as day 31
    // must in short months. The year stops at 9998, so month 12 still lands in 9999, within four
    // digits.
    std::uniform_int_distribution<int32_t> year(0, 9998), month(-1, 12), day(1, 31), hour(0, 23), minute(0, 59),
        ms(0, 999);
    std::vector<std::vector<double>> dates;
    std::string input;
    for (int32_t i = 0; i < 10000; ++i) {
        // A braced list is evaluated from left to right, which keeps the order of the random draws
        // fixed.
        std::vector<double> c = {double(year(random)), double(month(random)), double(day(random)),
                                 double(hour(random)), double(minute(random)), double(minute(random)),
                                 double(ms(random))};
        // Keeps 2 to 7 components: i = 0 leaves year and month, i = 5 all seven. All seven are
        // drawn first, so the cut does not shift later dates.
        c.resize(size_t(2 + i % 6));
        std::string line;
        for (double v : c) line += (line.empty() ? "" : " ") + std::to_string(int32_t(v));
        input += line + "\n";
        dates.push_back(c);
    }
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeDates, input, &failure);
    // Must stop the test here, because the loop below indexes lines by date.
    ASSERT_EQ(lines.size(), dates.size()) << failure;
    int32_t failures = 0;
    // Ends after ten mismatches, so one broken rule does not print thousands of lines.
    for (size_t i = 0; i < dates.size() && failures < 10; ++i) {
        std::vector<ScriptValue> args;
        for (double v : dates[i]) args.push_back(Num(v));
        const double t = Call(JS_Date_UTC, args).real;
        char number[32];
        std::snprintf(number, sizeof number, "%.0f", t);
        // The constructor reads the same components the same way.
        const ScriptValue made = Call(JS_Date_Construct, args);
        // The number comes from Date.UTC and the ISO text from the constructor's date, so one
        // comparison covers both.
        const std::string got = std::string(number) + " " + TextResult(Call(JS_Date_ToISOString, {}, made.obj));
        if (got == lines[i]) continue;
        ++failures;
        ADD_FAILURE() << "date " << i << ": " << got << ", node " << lines[i];
    }
}

TEST_F(JSValueTest, DateParseOfFullTextsMatchesNode)
{
    std::mt19937_64 random(2000);
    // Days stop at 28 to be valid in every month. The sign draw picks + for 0, - for 1 and a plain
    // Z for 2.
    std::uniform_int_distribution<int32_t> year(1000, 9999), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59),
        ms(0, 999), sign(0, 2);
    std::vector<std::string> texts;
    std::string input;
    for (int32_t i = 0; i < 500; ++i) {
        char text[64];
        const int32_t s = sign(random);
        const char* offsetSign = s == 0 ? "+" : "-";
        char offset[16] = "Z";
        if (s != 2) std::snprintf(offset, sizeof offset, "%s%02d:%02d", offsetSign, hour(random) % 15, minute(random));
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", year(random), month(random),
                      day(random), hour(random), minute(random), minute(random), ms(random), offset);
        texts.push_back(text);
        // The prefix sends the line to the script's Date.parse branch.
        input += std::string("p ") + text + "\n";
    }
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeDates, input, &failure);
    ASSERT_EQ(lines.size(), texts.size()) << failure;
    for (size_t i = 0; i < texts.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.0f", Call(JS_Date_Parse, {Text(texts[i].c_str())}).real);
        EXPECT_EQ(number, lines[i]) << texts[i];
    }
}

TEST_F(JSValueTest, DateRowsOfTheRuntime)
{
    EXPECT_EQ(IsoOf(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(IsoOf(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoOf(951782400000.0), "2000-02-29T00:00:00.000Z");
    // The earliest valid time; its year takes a sign and six digits.
    EXPECT_EQ(IsoOf(-8.64e15), "-271821-04-20T00:00:00.000Z");
    EXPECT_EQ(Call(JS_Date_UTC, {}).real, -2208988800000.0) << "no arguments: 1900-01-01";
    // A year of 99 is read as 1999.
    EXPECT_EQ(Call(JS_Date_UTC, {Num(99), Num(0)}).real, 915148800000.0);
    EXPECT_EQ(Call(JS_Date_UTC, {Num(2000), Num(1), Num(29)}).real, 951782400000.0);

    // Unreadable texts give 0, not NaN, and missing parts take their first value. The sums start
    // from 946684800000, the start of 2000: 10:20:30 adds 36000000 + 1200000 + 30000 = 37230000.
    // An offset of +01:00 means local time is ahead, so an hour is subtracted.
    const struct {
        const char* text;
        double time;
    } parses[] = {
        {"abc", 0},
        {"", 0},
        {"2000", 946684800000.0},
        {"2000-01-01", 946684800000.0},
        {"2000-03", 951868800000.0},
        {"2000-03-0", 951868800000.0},
        {"2000-01-01T10", 946684800000.0 + 36000000},
        {"2000-01-01T10:20", 946684800000.0 + 37200000},
        {"2000-01-01T10:20:30Z", 946684800000.0 + 37230000},
        // The offset counts only after the milliseconds.
        {"2000-01-01T00:00:00+01:00", 946684800000.0},
        {"2000-01-01T00:00:00.000+01:00", 946684800000.0 - 3600000},
        {"2000-01-01T00:00:00.000-02", 946684800000.0 + 7200000},
        {"2000-01-01T00:00:00.000Z", 946684800000.0},
        {"2000\xC3\xA9", 946684800000.0},
    };
    for (const auto& row : parses) EXPECT_EQ(Call(JS_Date_Parse, {Text(row.text)}).real, row.time) << row.text;
    const ScriptValue parsed = Call(JS_Date_Construct, {Text("2000-01-01")});
    EXPECT_EQ(TextResult(Call(JS_Date_ToISOString, {}, parsed.obj)), "2000-01-01T00:00:00.000Z");

    // The clock in whole seconds.
    EXPECT_EQ(std::fmod(Call(JS_Date_Now, {}).real, 1000), 0);
    const ScriptValue now = Call(JS_Date_Construct, {});
    // Reads the stored time straight from the object's internal property; a remainder of 0 means
    // whole seconds.
    EXPECT_EQ(std::fmod(JS_PeekKey(now.obj, Code_Variable_FindSlot(now.obj, "[[PrimitiveValue]]"))->real, 1000), 0);
}

TEST_F(JSValueTest, DateInvalidTimesAndUnimplementedMembers)
{
    // Components past 8.64e15 ms hold NaN; the limit itself is valid.
    EXPECT_EQ(Call(JS_Date_UTC, {Num(275760), Num(8), Num(13)}).real, 8.64e15);
    // One millisecond more than the line above.
    EXPECT_TRUE(std::isnan(Call(JS_Date_UTC, {Num(275760), Num(8), Num(13), Num(0), Num(0), Num(0), Num(1)}).real));
    EXPECT_TRUE(std::isnan(Call(JS_Date_UTC, {Num(std::nan("")), Num(0)}).real));
    // A time outside the range, NaN, an infinity, or a this without a time:
    // RangeError, never a search for a year without end.
    for (double t : {1e20, -1e300, 8.64e15 + 1, std::nan(""), HUGE_VAL}) {
        const ScriptValue date = Call(JS_Date_Construct, {Num(t)});
        Call(JS_Date_ToISOString, {}, date.obj);
        EXPECT_EQ(Thrown(), "RangeError: NoMessage") << t;
    }
    Call(JS_Date_ToISOString, {}, JS_MakePlainObject());
    EXPECT_EQ(Thrown(), "RangeError: NoMessage");
    // Only a finite answer is required; what matters is that the search ends.
    EXPECT_TRUE(std::isfinite(JS_Date_YearFromTime(1e300)));

    // Date() converts its Date to a string through the unimplemented
    // toString.
    JS_DatePrototype = JS_MakePlainObject();
    // The own toString is found first when the date is converted to text, so the call ends in the
    // unimplemented function's error.
    JS_DatePrototype->AddObjectProperty("toString", JS_MakeFunctionObject(JS_Unimplemented, 0), 6);
    Call(JS_Date_Call, {Num(0)});
    EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function");
}

}  // namespace
