// The built-ins of services this platform lacks, called by name: their
// fixed results, the advertising slot check, the analytics pairs, the phone
// tile texts and the console-platform block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../Code/ErrorTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Services.h"
#include "Function/Services.h"
#include "Function/Services_Builtins.h"
#include "support/BuiltinCall.h"
#include "support/RecordingConsole.h"

namespace {

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

ScriptValue Str(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// Builds an argument list of a chosen length from one repeated text. The tests use it where the
// count decides the outcome, such as 9 names accepted and 10 refused.
std::vector<ScriptValue> Strings(int32_t count)
{
    std::vector<ScriptValue> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(Str("tile.png"));
    return values;
}

// Compared with the console text as a whole, so the closing newline belongs to it. The two texts
// below are searched for inside the error log, so they may be a part of a longer report.
const char* const kNotSupported = "Windows Phone functionality not supported on this platform\n";
const char* const kSlotError = "Illegal advertising slot number";
const char* const kMalformed = "malformed analytics parameter must be string, number pair";

// What a call answers: nothing (undefined), a real or a text.
enum EAnswer { UNDEFINED, REAL, TEXT };

// One call and everything it may leave behind. The fields are filled by position, so a new field
// must go at the end or every table below shifts. The struct keeps bare pointers, so a text built
// at run time must outlive the Check that reads it. `console` and `error` must not be null: one is
// compared with a std::string and the other is dereferenced.
struct SAbsentCase {
    const char* name;
    std::vector<ScriptValue> args;
    EAnswer answer;
    double real;           // for REAL
    const char* text;      // for TEXT
    const char* console;   // the whole debug console output
    const char* error;     // a part of the error report, or "" for none
};

class ServicesAbsentTest : public testing::Test {
protected:
    // Swaps in an empty built-in table and registers the services into it, so that calls by name
    // and the walk over the entries see what this registration added and nothing from an earlier
    // one.
    void SetUp() override
    {
        Runner_ShowErrors = false;
        DebugConsole = &m_console;
        // The old table must be copied before the next line overwrites the global, or TearDown
        // would have nothing to put back.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        Services_RegisterBuiltins();
    }

    void TearDown() override
    {
        // Has to come before the restore: the call takes no argument and works on the current
        // table, which is still the one filled by SetUp. After the restore it would act on the
        // saved table instead.
        Code_Function_Free();
        Code_Function_Table = m_table;
        Services_Reset();
    }

    // Makes one call by name and compares its three effects: the answer, the debug console and the
    // error log. The console is cleared first, while the log is kept and read from a mark, so one
    // test can run many cases in a row.
    void Check(const SAbsentCase& c)
    {
        m_console.text.clear();
        // The log gathers the reports of all cases in a test. Remembering its length here lets
        // substr(mark) below cut out what this one call added.
        const size_t mark = m_errors.Logged().size();
        const ScriptValue result = Builtin_Call(c.name, c.args);
        // The argument count is part of the message because several cases share a name, for
        // example ads_disable with a slot and Ruvo_DisableAds without.
        const std::string where = std::string(c.name) + " with " + std::to_string(c.args.size()) + " arguments";
        switch (c.answer) {
        case UNDEFINED: EXPECT_EQ(result.Kind(), uint32_t(KIND_UNDEFINED)) << where; break;
        case REAL:
            EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER)) << where;
            // Exact comparison is fine for a double here, since the expected values are the whole
            // numbers 0 and -1.
            EXPECT_EQ(result.real, c.real) << where;
            break;
        case TEXT:
            // ASSERT leaves Check at once, because reading the text of another kind makes no
            // sense. The console and error checks are then skipped for this case, but the caller's
            // loop goes on with the next one.
            ASSERT_EQ(result.Kind(), uint32_t(KIND_STRING)) << where;
            // A null text is compared as an empty one, since EXPECT_STREQ tells the two apart. An
            // expected "" therefore accepts a string value with either.
            EXPECT_STREQ(ScriptValue_GetText(&result) ? ScriptValue_GetText(&result) : "", c.text) << where;
            break;
        }
        EXPECT_EQ(m_console.text, c.console) << where;
        const std::string errors = m_errors.Logged().substr(mark);
        // An empty `error` is a demand of its own: the call must log nothing at all. Any other
        // value has to appear somewhere in the new part of the log.
        if (*c.error == '\0') {
            EXPECT_EQ(errors, "") << where;
        } else {
            EXPECT_NE(errors.find(c.error), std::string::npos) << where << ": " << errors;
            // The first and the last place of the mark are the same when it occurs once, so a
            // second report from the same call fails here. They also agree, both being npos, when
            // the mark is absent.
            EXPECT_EQ(errors.find("ERROR!!!"), errors.rfind("ERROR!!!")) << where << ": one report";
        }
    }

    CErrorStateGuard m_errors;
    CRecordingConsole m_console;
    SBuiltinTable m_table{};
};

TEST_F(ServicesAbsentTest, AdvertisingChecksTheSlot)
{
    // Slots 0 and 4 pass while -1 and 5 are reported, so the accepted range is 0 to 4. For
    // ads_move the slot is the third argument, after two coordinates that are not checked against
    // that range: 10 and 20 pass. The two display size calls answer 0 even when the slot is
    // refused, so there the log is what tells the cases apart.
    const SAbsentCase kCases[] = {
        {"ads_enable", {Real(1), Real(2), Real(3)}, UNDEFINED, 0, "", "", ""},
        {"Ruvo_EnableAds", {Real(1), Real(2), Real(3), Real(4), Real(5)}, UNDEFINED, 0, "", "", ""},
        {"ads_disable", {Real(0)}, UNDEFINED, 0, "", "", ""},
        {"ads_disable", {Real(4)}, UNDEFINED, 0, "", "", ""},
        {"ads_disable", {Real(5)}, UNDEFINED, 0, "", "", kSlotError},
        {"ads_disable", {Real(-1)}, UNDEFINED, 0, "", "", kSlotError},
        {"Ruvo_DisableAds", {}, UNDEFINED, 0, "", "", ""},
        {"ads_move", {Real(10), Real(20), Real(4)}, UNDEFINED, 0, "", "", ""},
        {"ads_move", {Real(10), Real(20), Real(5)}, UNDEFINED, 0, "", "", kSlotError},
        {"ads_move", {Real(10), Real(20), Real(-1)}, UNDEFINED, 0, "", "", kSlotError},
        {"ads_get_display_width", {Real(0)}, REAL, 0, "", "", ""},
        {"ads_get_display_width", {Real(5)}, REAL, 0, "", "", kSlotError},
        {"ads_get_display_height", {Real(-1)}, REAL, 0, "", "", kSlotError},
        {"ads_event", {Str("level")}, UNDEFINED, 0, "", "", ""},
        {"ads_event_preload", {Str("level")}, UNDEFINED, 0, "", "", ""},
        {"ads_setup", {Str("id"), Str("key")}, UNDEFINED, 0, "", "", ""},
        {"ads_interstitial_available", {}, REAL, 0, "", "", ""},
        {"ads_interstitial_display", {}, REAL, 0, "", "", ""},
        {"ads_engagement_available", {Real(1)}, REAL, 0, "", "", ""},
        {"ads_engagement_active", {Real(1)}, REAL, 0, "", "", ""},
        {"ads_engagement_launch", {Real(1)}, UNDEFINED, 0, "", "", ""},
        {"ads_set_reward_callback", {Real(1)}, UNDEFINED, 0, "", "", ""},
        {"shop_leave_rating", {Str("a"), Str("b"), Str("c"), Str("d")}, UNDEFINED, 0, "", "", ""},
        {"clickable_add", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)}, UNDEFINED, 0, "", "", ""},
        {"clickable_exists", {Real(0)}, UNDEFINED, 0, "", "", ""},
    };
    for (const SAbsentCase& c : kCases) Check(c);
}

TEST_F(ServicesAbsentTest, SocialAndGamingNetworksAnswerTheirFixedResults)
{
    // Every real answer in this table is 0 and every text is empty except the "IDLE" of
    // facebook_status. The argument lists matter for their count and kinds, not for their content.
    const SAbsentCase kCases[] = {
        {"facebook_init", {}, REAL, 0, "", "", ""},
        {"facebook_login", {Real(1), Real(2)}, REAL, 0, "", "", ""},
        {"facebook_status", {}, TEXT, 0, "IDLE", "", ""},
        {"facebook_graph_request", {Str("me"), Str("GET"), Real(1), Real(2)}, REAL, 0, "", "", ""},
        {"facebook_dialog", {Str("feed"), Real(1), Real(2)}, REAL, 0, "", "", ""},
        {"facebook_post_message", Strings(7), REAL, 0, "", "", ""},
        {"facebook_send_invite", {Str("a"), Str("b"), Str("c"), Str("d"), Real(1)}, REAL, 0, "", "", ""},
        {"facebook_user_id", {}, TEXT, 0, "", "", ""},
        {"facebook_accesstoken", {}, TEXT, 0, "", "", ""},
        {"facebook_logout", {}, REAL, 0, "", "", ""},
        {"facebook_launch_offerwall", {Real(1)}, REAL, 0, "", "", ""},
        {"facebook_check_permission", {Str("publish")}, REAL, 0, "", "", ""},
        {"facebook_request_read_permissions", {Real(1)}, REAL, 0, "", "", ""},
        {"facebook_request_publish_permissions", {Real(1)}, REAL, 0, "", "", ""},
        {"Ruvo_OF_StartDashboard", {}, UNDEFINED, 0, "", "", ""},
        {"achievement_map_achievement", {Str("a"), Str("b")}, UNDEFINED, 0, "", "", ""},
        {"achievement_map_leaderboard", {Str("a"), Str("b"), Real(2)}, UNDEFINED, 0, "", "", ""},
        {"Ruvo_OF_AddLeaderboard", {Str("a"), Str("b")}, UNDEFINED, 0, "", "", ""},
        {"openfeint_send_challenge", {Str("a"), Str("b"), Str("c")}, UNDEFINED, 0, "", "", ""},
        {"openfeint_set_url", {Str("a")}, UNDEFINED, 0, "", "", ""},
        {"Ruvo_OF_AcceptChallenge", {}, TEXT, 0, "", "", ""},
        {"achievement_login_status", {}, REAL, 0, "", "", ""},
        {"openfeint_send_result", {Real(1), Str("won")}, UNDEFINED, 0, "", "", ""},
        {"extension_stubfunc_real", {}, REAL, 0, "", "", ""},
        {"extension_stubfunc_string", {}, TEXT, 0, "", "", ""},
        {"Ruvo_GetSessionKey", {}, REAL, 0, "", "", ""},
    };
    for (const SAbsentCase& c : kCases) Check(c);
}

// A good pair, a name alone and an odd last argument are accepted; any pair
// that is not (string, real) spoils the call.
TEST_F(ServicesAbsentTest, AnalyticsPairsMustBeStringAndReal)
{
    // Pairs begin after the event name, at argument 1. With "start", "level", 3, "odd" the pair is
    // arguments 1 and 2, and "odd" is left over without a partner. With "start", "a", 1, 2, 3 the
    // first pair is good, but the second is (2, 3) and its name is a real, so the call is
    // reported, once.
    const SAbsentCase kCases[] = {
        {"analytics_event", {Str("start")}, UNDEFINED, 0, "", "", ""},
        {"analytics_event_ext", {Str("start")}, UNDEFINED, 0, "", "", ""},
        {"analytics_event_ext", {Str("start"), Str("level"), Real(3)}, UNDEFINED, 0, "", "", ""},
        {"analytics_event_ext", {Str("start"), Str("level"), Real(3), Str("odd")}, UNDEFINED, 0, "", "", ""},
        {"analytics_event_ext", {Str("start"), Str("level"), Str("3")}, UNDEFINED, 0, "", "", kMalformed},
        {"analytics_event_ext", {Str("start"), Real(1), Real(3)}, UNDEFINED, 0, "", "", kMalformed},
        {"analytics_event_ext", {Str("start"), Str("a"), Real(1), Real(2), Real(3)}, UNDEFINED, 0, "", "",
         kMalformed},
    };
    for (const SAbsentCase& c : kCases) Check(c);
}

TEST_F(ServicesAbsentTest, OneTextTilesAcceptOneStringOnly)
{
    struct STile {
        const char* name;
        const char* parameter;
    };
    // Each row gives a function and the parameter word that its usage line prints between the
    // brackets.
    const STile kTiles[] = {
        {"winphone_tile_title", "title"},
        {"winphone_tile_back_title", "title"},
        {"winphone_tile_back_content", "content"},
        {"winphone_tile_back_content_wide", "content"},
        {"winphone_tile_front_image", "filename"},
        {"winphone_tile_front_image_small", "filename"},
        {"winphone_tile_front_image_wide", "filename"},
        {"winphone_tile_back_image", "filename"},
        {"winphone_tile_back_image_wide", "filename"},
        {"winphone_tile_icon_image", "filename"},
        {"winphone_tile_small_icon_image", "filename"},
        {"winphone_tile_small_background_image", "filename"},
    };
    for (const STile& tile : kTiles) {
        // For the first row this gives "incorrect arguments to winphone_tile_title( title )" and a
        // newline. It is kept in a named string because the cases below hold just a pointer into
        // it.
        const std::string line = std::string("incorrect arguments to ") + tile.name + "( " + tile.parameter + " )\n";
        // One string gets the platform message; a real or a second string gets the usage line
        // instead. All three answer 0 and leave the error log empty, unlike the cycle of images in
        // the next test, which also logs a report.
        Check({tile.name, {Str("a")}, REAL, 0, "", kNotSupported, ""});
        Check({tile.name, {Real(1)}, REAL, 0, "", line.c_str(), ""});
        Check({tile.name, {Str("a"), Str("b")}, REAL, 0, "", line.c_str(), ""});
    }
}

TEST_F(ServicesAbsentTest, OtherTilesAndTheCycleOfImages)
{
    const char* const kCycleLine =
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n";
    // The cycle takes 1 to 9 names, so 0 and 10 are the nearest refused counts. A real among the
    // names brings the same usage line and the same report as a wrong count. The count and colour
    // tiles leave the answer undefined, whereas the wide content and the cycle answer 0.
    const SAbsentCase kCases[] = {
        {"winphone_tile_count", {Real(1)}, UNDEFINED, 0, "", kNotSupported, ""},
        {"winphone_tile_background_color", {Real(1)}, UNDEFINED, 0, "", kNotSupported, ""},
        {"winphone_tile_background_colour", {Str("x")}, UNDEFINED, 0, "", kNotSupported, ""},
        {"winphone_tile_wide_content", {Real(1), Real(2)}, REAL, 0, "", kNotSupported, ""},
        {"winphone_tile_cycle_images", Strings(1), REAL, 0, "", kNotSupported, ""},
        {"winphone_tile_cycle_images", Strings(9), REAL, 0, "", kNotSupported, ""},
        {"winphone_tile_cycle_images", Strings(10), REAL, 0, "", kCycleLine, "Illegal argument count"},
        {"winphone_tile_cycle_images", {}, REAL, 0, "", kCycleLine, "Illegal argument count"},
        {"winphone_tile_cycle_images", {Real(1), Str("b")}, REAL, 0, "", kCycleLine, "Illegal argument count"},
    };
    for (const SAbsentCase& c : kCases) Check(c);
}

TEST_F(ServicesAbsentTest, EveryConsoleNameAnswersMinusOneWhateverItsArguments)
{
    // No argument, one real, and a mix of text and reals: the same answer to all three shows that
    // neither count nor kind is looked at.
    const std::vector<ScriptValue> kArgumentSets[] = {{}, {Real(1)}, {Str("user"), Real(2), Real(3)}};
    int32_t names = 0;
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        // Names are picked by the function they are bound to, not from a list, so a newly
        // registered console name is tested without a change here. Entries bound to other
        // functions share the table and are passed over.
        if (entry.function != F_ConsolePlatform) continue;
        names += 1;
        for (const std::vector<ScriptValue>& args : kArgumentSets)
            Check({entry.name, args, REAL, -1, "", "", ""});
    }
    // Without this total the loop would also pass if no name were bound to the function. Adding or
    // removing a console name means changing the number.
    EXPECT_EQ(names, 276);
}

}  // namespace
