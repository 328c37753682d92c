// The miscellaneous, push-notification and Windows 8 registrations: each
// list in order with its counts and flags, the native-call names left out
// in SteamMode, the stubs' lines and answers, the window handles of the
// application's window, and the push queue with its release at shutdown.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Misc.h"
#include "Function/Function_Push.h"
#include "Function/Function_Win8.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/ZQGLView.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/EngineHarness.h"
#include "support/RecordingConsole.h"

namespace {

// The count registered for a function that takes any number of arguments; here only
// external_define and external_call have it.
constexpr int32_t kAny = -1;

// One expected registration: name, argument count and flag. Rows stand in registration order,
// which the tests compare index by index.
struct SRow {
    const char* name;
    int32_t argumentCount;
    int32_t flag;
};

const SRow kEventRows[] = {
    {"event_inherited", 0, 0},
    {"event_perform", 2, 0},
    {"event_user", 1, 0},
    {"event_perform_object", 3, 0},
};

// Kept apart from the other rows because SteamMode drops exactly this list. All 21 carry flag 1.
// external_callN takes N + 1 arguments; external_defineN takes N + 3 up to N = 4 and just 3 from 5
// on.
const SRow kExternalRows[] = {
    {"external_define", kAny, 1}, {"external_call", kAny, 1}, {"external_free", 1, 1},
    {"external_define0", 3, 1},   {"external_call0", 1, 1},   {"external_define1", 4, 1},
    {"external_call1", 2, 1},     {"external_define2", 5, 1}, {"external_call2", 3, 1},
    {"external_define3", 6, 1},   {"external_call3", 4, 1},   {"external_define4", 7, 1},
    {"external_call4", 5, 1},     {"external_define5", 3, 1}, {"external_call5", 6, 1},
    {"external_define6", 3, 1},   {"external_call6", 7, 1},   {"external_define7", 3, 1},
    {"external_call7", 8, 1},     {"external_define8", 3, 1}, {"external_call8", 9, 1},
};

// These follow the external rows, or directly the event rows when the externals are left out.
const SRow kOtherRows[] = {
    {"window_handle", 0, 0},
    {"window_device", 0, 0},
    {"show_debug_message", 1, 0},
    {"show_debug_overlay", 1, 0},
    {"debug_event", 1, 0},
    {"debug_get_callstack", 0, 0},
    {"set_program_priority", 1, 0},
    {"set_application_title", 1, 0},
    {"alarm_set", 2, 0},
    {"alarm_get", 1, 0},
    {"variable_global_exists", 1, 0},
    {"variable_global_get", 1, 0},
    {"variable_global_set", 2, 0},
    {"variable_instance_exists", 2, 0},
    {"variable_instance_get", 2, 0},
    {"variable_instance_set", 3, 0},
    {"variable_instance_get_names", 1, 0},
    {"clipboard_has_text", 0, 0},
    {"clipboard_set_text", 1, 0},
    {"clipboard_get_text", 0, 0},
};

// The date rows in their order, by argument count.
const char* const kDateRows[] = {
    "date_current_datetime:0", "date_current_date:0",    "date_current_time:0",     "date_create_datetime:6",
    "date_create_date:3",      "date_create_time:3",     "date_valid_datetime:6",   "date_valid_date:3",
    "date_valid_time:3",       "date_inc_year:2",        "date_inc_month:2",        "date_inc_week:2",
    "date_inc_day:2",          "date_inc_hour:2",        "date_inc_minute:2",       "date_inc_second:2",
    "date_get_year:1",         "date_get_month:1",       "date_get_week:1",         "date_get_day:1",
    "date_get_hour:1",         "date_get_minute:1",      "date_get_second:1",       "date_get_weekday:1",
    "date_get_day_of_year:1",  "date_get_hour_of_year:1", "date_get_minute_of_year:1", "date_get_second_of_year:1",
    "date_year_span:2",        "date_month_span:2",      "date_week_span:2",        "date_day_span:2",
    "date_hour_span:2",        "date_minute_span:2",     "date_second_span:2",      "date_compare_datetime:2",
    "date_compare_date:2",     "date_compare_time:2",    "date_date_of:1",          "date_time_of:1",
    "date_datetime_string:1",  "date_date_string:1",     "date_time_string:1",      "date_days_in_month:1",
    "date_days_in_year:1",     "date_leap_year:1",       "date_is_today:1",         "date_set_timezone:1",
    "date_get_timezone:0",
};

// The last two rows of the group, and the only ones outside the external list with flag 1.
const SRow kSpeedRows[] = {
    {"game_set_speed", 2, 1},
    {"game_get_speed", 1, 1},
};

// The push test depends on the posting function being row 0: it is called by itself, and the loop
// over the others starts at 1.
const SRow kPushRows[] = {
    {"push_local_notification", 4, 0},
    {"push_get_first_local_notification", 1, 0},
    {"push_get_next_local_notification", 1, 0},
    {"push_cancel_local_notification", 1, 0},
};

// The counts serve twice: they are checked against the table and they decide how many arguments
// each stub is called with.
const SRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", 4, 0},
    {"win8_livetile_tile_clear", 0, 0},
    {"win8_livetile_badge_notification", 1, 0},
    {"win8_livetile_badge_clear", 0, 0},
    {"win8_livetile_queue_enable", 1, 0},
    {"win8_appbar_enable", 1, 0},
    {"win8_appbar_add_element", 6, 0},
    {"win8_appbar_remove_element", 1, 0},
    {"win8_share_image", 3, 0},
    {"win8_share_screenshot", 2, 0},
    {"win8_share_file", 3, 0},
    {"win8_share_url", 3, 0},
    {"win8_share_text", 3, 0},
    {"win8_settingscharm_add_entry", 2, 0},
    {"win8_settingscharm_add_html_entry", 3, 0},
    {"win8_settingscharm_add_xaml_entry", 4, 0},
    {"win8_settingscharm_set_xaml_property", 4, 0},
    {"win8_settingscharm_get_xaml_property", 3, 0},
    {"win8_settingscharm_remove_entry", 1, 0},
    {"win8_search_enable", 1, 0},
    {"win8_search_disable", 0, 0},
    {"win8_search_add_suggestions", 1, 0},
    {"win8_device_touchscreen_available", 0, 0},
    {"win8_secondarytile_pin", 8, 0},
    {"win8_secondarytile_delete", 1, 0},
    {"win8_secondarytile_badge_notification", 2, 0},
    {"win8_livetile_notification_begin", 1, 0},
    {"win8_livetile_notification_secondary_begin", 2, 0},
    {"win8_livetile_notification_expiry", 1, 0},
    {"win8_livetile_notification_tag", 1, 0},
    {"win8_livetile_notification_text_add", 1, 0},
    {"win8_livetile_notification_image_add", 1, 0},
    {"win8_livetile_notification_end", 0, 0},
};

// Like SRow but owning its name, because the date names are cut out of longer strings and have no
// literal of their own to point to.
struct SExpected {
    std::string name;
    int32_t argumentCount;
    int32_t flag;
};

// N is deduced from the array, so lists of different lengths can be appended without passing a
// size that could fall out of step.
template <size_t N>
void Append(std::vector<SExpected>* list, const SRow (&rows)[N])
{
    for (const SRow& row : rows) list->push_back({row.name, row.argumentCount, row.flag});
}

// Joins the lists in the order InitMiscFunctions must register them: events, externals, the
// others, dates, speed. withExternals is false for the SteamMode list.
std::vector<SExpected> MiscGroup(bool withExternals)
{
    std::vector<SExpected> list;
    Append(&list, kEventRows);
    if (withExternals) Append(&list, kExternalRows);
    Append(&list, kOtherRows);
    for (const char* row : kDateRows) {
        // Splits a row at its colon: "date_inc_year:2" gives the name date_inc_year and the count
        // 2, with flag 0. Every date row needs a colon, because the result of strchr is used
        // unchecked.
        const char* colon = strchr(row, ':');
        list.push_back({std::string(row, colon), atoi(colon + 1), 0});
    }
    Append(&list, kSpeedRows);
    return list;
}

// Each registration into an empty table of its own; the runner's table
// is put back afterwards.
class MiscBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_debug;
        SilentConsole = &m_silent;
        // Copies the table's descriptor and then puts an empty one in its place without freeing,
        // so the runner's entries stay alive for TearDown to put back.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    }
    void TearDown() override
    {
        // Frees the test's own table first. In the opposite order the runner's table would be the
        // one freed.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    static void ExpectTable(const std::vector<SExpected>& expected)
    {
        // A different count ends the comparison here, before an index can run past the shorter
        // list.
        ASSERT_EQ(Code_Function_Table.count, int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const SBuiltinFunction& entry = Code_Function_Table.entries[i];
            // expected[i].name is a std::string, so this compares the text and not the pointers.
            EXPECT_EQ(entry.name, expected[i].name) << i;
            EXPECT_EQ(entry.argumentCount, expected[i].argumentCount) << entry.name;
            EXPECT_EQ(entry.flag, expected[i].flag) << entry.name;
            EXPECT_NE(entry.function, nullptr) << entry.name;
        }
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
    CRecordingConsole m_silent;
    SBuiltinTable m_table{};
};

}  // namespace

TEST_F(MiscBuiltinsTest, MiscGroupInOrderWithCountsAndFlags)
{
    const std::vector<SExpected> expected = MiscGroup(true);
    // Checks the expected list itself, 96 rows in all, so that a row lost from this file is not
    // mistaken for a registration error.
    ASSERT_EQ(expected.size(), 4u + 21u + 20u + 49u + 2u);
    InitMiscFunctions();
    ExpectTable(expected);
}

TEST_F(MiscBuiltinsTest, SteamModeLeavesOutTheNativeCallsOnly)
{
    // Set before the registration, because that is when the external names are taken or left out.
    SteamMode = true;
    InitMiscFunctions();
    ExpectTable(MiscGroup(false));
    // The table comparison already fixes the list; this shows that the names can't be found by
    // lookup either.
    for (const SRow& row : kExternalRows) {
        int32_t id = 0;
        EXPECT_FALSE(Code_Function_Find(row.name, &id)) << row.name;
    }
}

TEST_F(MiscBuiltinsTest, PlatformStubsLeaveTheResultUndefined)
{
    InitMiscFunctions();
    ScriptValue text;
    ScriptValue_CreateString(&text, "copied");
    const std::pair<const char*, std::vector<ScriptValue>> calls[] = {
        {"clipboard_has_text", {}},
        {"clipboard_get_text", {}},
        {"clipboard_set_text", {text}},
        {"set_program_priority", Builtin_Reals({2})},
        {"set_application_title", {text}},
    };
    // Each stub accepts its arguments and leaves the result undefined, not 0 or an empty string.
    // The check below shows that none of them logs a line.
    for (const auto& [name, args] : calls) EXPECT_EQ(Builtin_Call(name, args).Kind(), uint32_t(KIND_UNDEFINED)) << name;
    EXPECT_EQ(m_debug.text, "");
}

TEST_F(MiscBuiltinsTest, PushGroupFollowsItsLabelAndAnswersNotSupported)
{
    InitPushFunctions();
    // The label goes to SilentConsole, which is why the two recorders are separate: m_debug must
    // hold nothing but the lines of the calls.
    EXPECT_EQ(m_silent.text, "InitPushFunctions...\n");
    std::vector<SExpected> expected;
    Append(&expected, kPushRows);
    ExpectTable(expected);

    const ScriptValue posted = Builtin_Call("push_local_notification", Builtin_Reals({0, 1, 2, 3}));
    ASSERT_EQ(posted.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(posted.real, 0.0);
    EXPECT_EQ(m_debug.text, "Push notification functionality not supported on this platform\n");
    // Row 0 was called above. The other three answer -1 where posting answered 0.
    for (size_t i = 1; i < std::size(kPushRows); ++i) {
        const ScriptValue answer = Builtin_Call(kPushRows[i].name, Builtin_Reals({0}));
        ASSERT_EQ(answer.Kind(), uint32_t(KIND_NUMBER));
        EXPECT_EQ(answer.real, -1.0) << kPushRows[i].name;
    }
    // Still the single line from the posting call, so the other three answer without logging.
    EXPECT_EQ(m_debug.text, "Push notification functionality not supported on this platform\n");
}

TEST_F(MiscBuiltinsTest, Win8NamesEachLogAndAnswerZero)
{
    InitWin8Functions();
    std::vector<SExpected> expected;
    Append(&expected, kWin8Rows);
    ASSERT_EQ(expected.size(), 33u);
    ExpectTable(expected);
    // Grows by one line for each call and is compared with the whole log, so a stub that logs
    // twice or not at all fails at its own name.
    std::string lines;
    for (const SRow& row : kWin8Rows) {
        // Exactly as many arguments as the row declares, each the real 1.
        std::vector<ScriptValue> args(size_t(row.argumentCount), ScriptValue::FromReal(1));
        const ScriptValue answer = Builtin_Call(row.name, args);
        ASSERT_EQ(answer.Kind(), uint32_t(KIND_NUMBER)) << row.name;
        EXPECT_EQ(answer.real, 0.0) << row.name;
        lines += "Windows8 functionality not supported\n";
        EXPECT_EQ(m_debug.text, lines) << row.name;
    }
}

// The handles are those of the application's own window and view; with no
// application they are null pointers.
TEST_F(MiscBuiltinsTest, WindowHandlesAreTheApplicationsWindowAndContext)
{
    InitMiscFunctions();
    // No application exists yet, and the answer must still be of pointer kind: a null pointer, not
    // undefined.
    for (const char* name : {"window_handle", "window_device"}) {
        const ScriptValue none = Builtin_Call(name);
        EXPECT_EQ(none.Kind(), uint32_t(KIND_PTR)) << name;
        EXPECT_EQ(none.ptr, nullptr) << name;
    }
    // Cleared before the launch, since the checks below need a window and a view that really
    // exist.
    Runner_Headless = false;
    Mac_RunnerAppDelegate delegate(true);
    delegate.applicationDidFinishLaunching();
    // These two assertions stop the test before the comparisons at the end dereference the window
    // and the view.
    ASSERT_NE(delegate.window(), nullptr);
    ASSERT_NE(delegate.glView(), nullptr);
    const ScriptValue window = Builtin_Call("window_handle");
    const ScriptValue device = Builtin_Call("window_device");
    ASSERT_EQ(window.Kind(), uint32_t(KIND_PTR));
    ASSERT_EQ(device.Kind(), uint32_t(KIND_PTR));
    EXPECT_NE(window.ptr, nullptr);
    EXPECT_NE(device.ptr, nullptr);
    EXPECT_EQ(window.ptr, static_cast<void*>(delegate.window()->Handle()));
    EXPECT_EQ(device.ptr, static_cast<void*>(delegate.glView()->getContext()));
}

// Newest first, each with its own copy of the text, the line written for
// each; the reset frees them all.
TEST_F(MiscBuiltinsTest, PushQueueKeepsCopiesNewestFirst)
{
    // A writable array, so that its contents can be changed once the event has been queued.
    char text[] = "first";
    Push_QueueEvent(1, 7, text);
    // Same length as "first", so it fits the array. Had the queue kept the caller's pointer, the
    // older event would now read "later".
    strcpy(text, "later");
    // A null text is allowed and stays null in the event.
    Push_QueueEvent(0, 9, nullptr);
    // The logged number is the second argument; the first is stored as the flag, which is checked
    // on the older event below.
    EXPECT_EQ(m_debug.text, "Queue PushEvent: type=7\nQueue PushEvent: type=9\n");
    const PushEvent* newest = Push_FirstEvent();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->type, 9);
    EXPECT_EQ(newest->text, nullptr);
    const PushEvent* oldest = newest->next;
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->type, 7);
    EXPECT_EQ(oldest->flag, 1);
    EXPECT_STREQ(oldest->text, "first");
    EXPECT_EQ(oldest->next, nullptr);
    Push_ProcessEvents();
    // Processing leaves the queue as it was, with the same event at its head. Only the reset
    // empties it.
    EXPECT_EQ(Push_FirstEvent(), newest);
    Push_Reset();
    EXPECT_EQ(Push_FirstEvent(), nullptr);
}

// A running game registers the groups, keeps a queued event through its
// frames and frees it when it shuts down.
TEST(MiscRunner, QueuedPushEventIsFreedAtShutdown)
{
    SHarnessGame game;
    game.rooms = {HarnessRoom("rm_only", {})};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    int32_t id = -1;
    // One or two names from each registration. external_call8, the last of the native calls, shows
    // that those are present in an ordinary run.
    for (const char* name : {"window_handle", "push_local_notification", "win8_search_enable", "external_call8"})
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    Push_QueueEvent(0, 3, "kept");
    EXPECT_EQ(harness.Step(2), 2);
    // Two frames have run and the event must still be queued; the assertion also guards the read
    // of its text below.
    ASSERT_NE(Push_FirstEvent(), nullptr);
    EXPECT_STREQ(Push_FirstEvent()->text, "kept");
    // Stopped explicitly while the harness is still in scope, so the check below sees the effect
    // of the shutdown itself.
    harness.Stop();
    EXPECT_EQ(Push_FirstEvent(), nullptr);
}
