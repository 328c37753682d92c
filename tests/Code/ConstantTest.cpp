// The named-constant table: the built-in constants and the start-up
// switches that choose among them, lookups with and without letter case,
// resolution through the resource tables, and the game's constants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Constant.h"
#include "Code/Script_Main.h"
#include "Option/Options.h"
#include "Runner/Loomcraft.h"
#include "Support/RunSwitches.h"
#include "support/ConsoleGuard.h"

namespace {

// Checks the table of named constants in three ways: what start-up enters under each setting of
// the switches, how the two lookups differ, and how a game's own constants are added. Each test
// begins with an empty table and fills it through Code_Constant_Init, the Add functions, Define or
// Prepare. It then reads the table back through Find, ResolveName or the raw arrays. Complaints
// about bad names go to a console held by the fixture, so that tests can compare the exact text.
// The table, the switches and the options are globals, so TearDown empties or restores them.
class ConstantTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Redirected before anything is defined, so that Errors() holds just the messages of the
        // running test.
        ErrorConsole = &m_errors;
        Code_Constant_Free();
    }
    void TearDown() override
    {
        Code_Constant_Free();
        Run_NewFormat = m_newFormat;
        SteamMode = m_steam;
        // Three fields of Options are put back, not the whole struct, so a test that changes
        // another option has to restore it itself.
        Options.constantCount = m_options.constantCount;
        Options.constantNames = m_options.constantNames;
        Options.constantValues = m_options.constantValues;
    }

    // The value of the latest entry of exactly that name, or NaN.
    static double Value(const char* name)
    {
        ScriptValue* value = Code_Constant_Find(name);
        // NaN is equal to nothing, itself included, so EXPECT_EQ fails for a missing or
        // non-numeric constant instead of matching a real value such as 0 or -1.
        return value != nullptr && value->Kind() == KIND_NUMBER ? value->real : std::nan("");
    }

    std::string Errors() const { return m_errors.Text(); }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
    // These initialisers run when the fixture is constructed, before SetUp and the test body, so
    // they hold the settings from before the test changed them.
    bool m_newFormat = Run_NewFormat;
    bool m_steam = SteamMode;
    SGameOptions m_options = Options;
};

// The value is compared with EXPECT_EQ and no tolerance, so it must be the exact double that the
// table holds.
struct SExpected {
    const char* name;
    double value;
};

// Spot checks across the groups, the irregular values in particular.
const SExpected kAlwaysThere[] = {
    {"self", -1},           {"noone", -4},          {"local", -7},            {"c_red", 255},
    {"c_orange", 4235519},  {"c_silver", 12632256}, {"bm_src_alpha_sat", 11}, {"bm_inv_dest_colour", 10},
    {"vk_f1", 112},         {"vk_f10", 121},        {"vk_f11", 128},          {"vk_f12", 129},
    {"vk_numpad0", 96},     {"vk_numpad9", 105},    {"vk_decimal", 110},      {"vk_ralt", 165},
    {"gp_face1", 32769},    {"gp_face4", 32772},    {"gp_axisrv", 32788},     {"ev_clean_up", 12},
    {"ev_trigger", 11},     {"ev_joystick1_button1", 21}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_button8", 43}, {"ev_mouse_wheel_down", 61}, {"ev_user0", 10}, {"ev_user15", 25},
    {"ev_close_button", 30}, {"ev_system_event", 75}, {"ev_step_end", 2},    {"ty_string", 1},
    {"fa_archive", 32},     {"cr_size_nesw", -6},   {"cr_size_all", -22},     {"pt_shape_snow", 13},
    {"ps_change_motion", 2}, {"ef_snow", 11},       {"display_portrait_flipped", 3}, {"os_unknown", -1},
    {"os_tvos", 20},        {"os_uwp", 18},         {"phy_joint_angle", 8},   {"phy_joint_motor_speed", 7},
    {"phy_debug_render_collision_pairs", 64}, {"matrix_world", 2}, {"ov_achievements", 5},
    {"lb_disp_time_ms", 3}, {"ugc_match_ControllerBindings", 11}, {"ugc_query_RankedByTextSearch", 11},
    {"timezone_utc", 1},    {"buffer_text", 13},    {"buffer_u64", 12},       {"buffer_surface_copy", 0},
    {"audio_3d", 2},        {"audio_falloff_exponent_distance_clamped", 6},
};

// The names that must be missing while Run_NewFormat is off. Some are looked up again with their
// values in the test that turns it on.
const char* const kNewFormatOnly[] = {"tf_point",       "tf_linear",        "tf_anisotropic",
                                      "mip_markedonly", "ev_cleanup",       "ev_gesture",
                                      "ev_pre_create",  "ev_gesture_tap",   "ev_gesture_rotate_end",
                                      "ev_global_gesture_tap", "ev_global_gesture_rotate_end"};

TEST_F(ConstantTest, BuiltinsAtStartUp)
{
    // Both switches are read while the table is filled, so they must be set before
    // Code_Constant_Init.
    Run_NewFormat = false;
    SteamMode = false;
    Code_Constant_Init();
    for (const SExpected& e : kAlwaysThere) EXPECT_EQ(Value(e.name), e.value) << e.name;
    // Single-precision pi widened, not the double nearest pi.
    EXPECT_EQ(Value("pi"), double(float(M_PI)));
    // The same value as a literal: float pi widened is 3.1415927410125732, while the double
    // nearest pi is 3.141592653589793. Replacing the float by a double would change what scripts
    // see and fail here.
    EXPECT_EQ(Value("pi"), 3.1415927410125732);
    EXPECT_EQ(Value("os_psp"), 2.0);
    EXPECT_EQ(Value("dll_cdecl"), 0.0);
    EXPECT_EQ(Value("dll_stdcall"), 1.0);
    for (const char* name : kNewFormatOnly) EXPECT_EQ(Code_Constant_Find(name), nullptr) << name;
    // 432 entries in every case, the two calling conventions, the audio
    // group entered twice, and the services module's 93 with os_psp.
    EXPECT_EQ(BuiltinConstantTable.count, 432 + 2 + 2 * 12 + 93 + 1);
    // Counted over the raw array, because Find answers a single entry and cannot show a duplicate.
    // Two hits prove that entering a name again appends an entry instead of replacing the first.
    int32_t audio3d = 0;
    for (int32_t i = 0; i < BuiltinConstantTable.count; ++i)
        audio3d += std::string(BuiltinConstantTable.names[i]) == "audio_3d";
    EXPECT_EQ(audio3d, 2);
}

// The opposite setting of both switches. It checks that groups are added and also that others drop
// out: os_psp and the two calling conventions are found at start-up with the switches off and must
// be missing here.
TEST_F(ConstantTest, NewFormatAndSteamModeChooseGroups)
{
    Run_NewFormat = true;
    SteamMode = true;
    Code_Constant_Init();
    EXPECT_EQ(Value("tf_linear"), 1.0);
    EXPECT_EQ(Value("ev_cleanup"), 12.0);
    EXPECT_EQ(Value("ev_gesture"), 13.0);
    EXPECT_EQ(Value("ev_pre_create"), 14.0);
    EXPECT_EQ(Value("ev_gesture_pinch_out"), 8.0);
    EXPECT_EQ(Value("ev_global_gesture_tap"), 64.0);
    EXPECT_EQ(Value("ev_global_gesture_rotate_end"), 76.0);
    EXPECT_EQ(Code_Constant_Find("os_psp"), nullptr);
    EXPECT_EQ(Code_Constant_Find("dll_cdecl"), nullptr);
    EXPECT_EQ(Code_Constant_Find("dll_stdcall"), nullptr);
    EXPECT_EQ(Value("ty_real"), 0.0);
    // 432 entries in every case, 35 of the newer format, the audio twice,
    // and the services module's 93 with its 23 kbv_ constants.
    EXPECT_EQ(BuiltinConstantTable.count, 432 + 35 + 2 * 12 + 93 + 23);
}

// Find ignores letter case; resolution compares exactly and asks the
// resource tables first.
TEST_F(ConstantTest, FindIgnoresCaseResolveDoesNot)
{
    Code_Constant_Init();
    EXPECT_EQ(Value("C_RED"), 255.0);
    EXPECT_EQ(Value("c_Red"), 255.0);
    EXPECT_EQ(Code_Constant_Find("c_redd"), nullptr);
    EXPECT_EQ(Code_Constant_Find(nullptr), nullptr);

    // From here on the exact lookup is tested. It reports success by its return value and writes
    // the result into out in either case.
    ScriptValue out;
    EXPECT_TRUE(Code_Constant_ResolveName("c_red", &out));
    EXPECT_EQ(out.Kind(), KIND_NUMBER);
    EXPECT_EQ(out.real, 255.0);
    // Gives out a string first, so that the failed lookup has to replace it. Afterwards out must
    // be the number -1, not the old text.
    ScriptValue_SetString(&out, "held");
    EXPECT_FALSE(Code_Constant_ResolveName("C_RED", &out));
    EXPECT_EQ(out.Kind(), KIND_NUMBER);
    EXPECT_EQ(out.real, -1.0);
    // A miss leaves -1, which is also the value of the constant self, so a caller has to test the
    // return value to tell the two apart.
    EXPECT_FALSE(Code_Constant_ResolveName("no_such_name", &out));
    EXPECT_EQ(out.real, -1.0);
}

TEST_F(ConstantTest, ResourceNamedLikeAConstantResolvesToTheResource)
{
    Code_Constant_Init();
    // The script table is swapped by hand and put back on the last line, since names is a local
    // array that must not stay reachable after the test. Use EXPECT here, not ASSERT: an early
    // return would skip the restore.
    SScriptTable saved = Script_Table;
    char* names[2] = {const_cast<char*>("scr_start"), const_cast<char*>("C_RED")};
    Script_Table = {nullptr, names, 2};
    ScriptValue out;
    // C_RED is the script at index 1, so it resolves to 1, and scr_start to 0. The lower-case
    // c_red matches no script exactly and falls through to the constant, 255.
    EXPECT_TRUE(Code_Constant_ResolveName("C_RED", &out));
    EXPECT_EQ(out.real, 1.0);
    EXPECT_TRUE(Code_Constant_ResolveName("scr_start", &out));
    EXPECT_EQ(out.real, 0.0);
    EXPECT_TRUE(Code_Constant_ResolveName("c_red", &out));
    EXPECT_EQ(out.real, 255.0);
    Script_Table = saved;
}

// Three entries go in: twice = 1, other = 5, TWICE = 2. Find ignores case and takes the newest
// match, so twice gives 2. ResolveName needs the exact spelling, so twice gives 1 and TWICE gives
// 2.
TEST_F(ConstantTest, LaterDefinitionWinsBothLookups)
{
    ASSERT_TRUE(Code_Constant_AddReal("twice", 1));
    ASSERT_TRUE(Code_Constant_AddReal("other", 5));
    ASSERT_TRUE(Code_Constant_AddReal("TWICE", 2));
    EXPECT_EQ(BuiltinConstantTable.count, 3);
    EXPECT_EQ(Value("twice"), 2.0);
    ScriptValue out;
    EXPECT_TRUE(Code_Constant_ResolveName("twice", &out));
    EXPECT_EQ(out.real, 1.0);
    EXPECT_TRUE(Code_Constant_ResolveName("TWICE", &out));
    EXPECT_EQ(out.real, 2.0);
}

TEST_F(ConstantTest, StringValuesAreOwnedCopies)
{
    std::string text = "greeting";
    ASSERT_TRUE(Code_Constant_AddString("hello", text.c_str()));
    // Changes the caller's buffer after the call. A table that kept the pointer would now read
    // Xreeting.
    text[0] = 'X';
    ScriptValue* value = Code_Constant_Find("hello");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(ScriptValue_GetText(value), "greeting");
    ScriptValue out;
    EXPECT_TRUE(Code_Constant_ResolveName("hello", &out));
    // One reference belongs to the table entry and one to out, which is still alive: resolving
    // shares the string and raises its count instead of copying the characters.
    EXPECT_EQ(value->str->refCount, 2);
    EXPECT_STREQ(ScriptValue_GetText(&out), "greeting");
}

// The rule as the cases show it: letters, digits and underscores, not starting with a digit, and
// at least one character. Null is refused without a crash, and so are accented letters, whose
// bytes lie outside ASCII.
TEST_F(ConstantTest, IdentifierRule)
{
    struct SCase {
        const char* text;
        bool identifier;
    } cases[] = {{"a", true},     {"_", true},      {"Z9_z", true}, {"_1", true},  {"", false},
                 {nullptr, false}, {"9lives", false}, {"a-b", false}, {"a b", false}, {"\xC3\xA9t\xC3\xA9", false},
                 {"a.b", false},  {"ab$", false}};
    for (const SCase& c : cases)
        EXPECT_EQ(Code_Constant_IsIdentifier(c.text), c.identifier) << (c.text != nullptr ? c.text : "null");
}

// Game and extension constants: trimmed of bytes below 33 taken as signed
// (bytes from 128 up too), entered with the value 0 whatever their text.
TEST_F(ConstantTest, DefineTrimsAndEntersZero)
{
    // In the control-byte case the literal is split after \x1F because a hex escape takes in every
    // hex digit that follows, and the c of ctl is one.
    struct SCase {
        const char* name;
        const char* stored;  // null: refused
    } cases[] = {
        {"  spaced\t\n", "spaced"},
        {"\xC2\xA0nbsp\xC2\xA0", "nbsp"},
        {"\x01\x1F" "ctl", "ctl"},
        {"9lives", nullptr},
        {"   ", nullptr},
        {" two words ", nullptr},
        {"caf\xC3\xA9", "caf"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries are appended, so the count before the call is also the index of the new entry.
        int32_t before = BuiltinConstantTable.count;
        bool defined = Code_Constant_Define(c.name, "123");
        EXPECT_EQ(defined, c.stored != nullptr);
        // A refused name must leave the count alone. The loop then moves on, because index before
        // lies past the last entry.
        if (c.stored == nullptr) {
            EXPECT_EQ(BuiltinConstantTable.count, before);
            continue;
        }
        // ASSERT rather than EXPECT, since the lines below read index before and need the entry to
        // exist.
        ASSERT_EQ(BuiltinConstantTable.count, before + 1);
        EXPECT_STREQ(BuiltinConstantTable.names[before], c.stored);
        EXPECT_EQ(BuiltinConstantTable.values[before].Kind(), KIND_NUMBER);
        EXPECT_EQ(BuiltinConstantTable.values[before].real, 0.0);
    }
    // The messages carry the trimmed name, so the name of three blanks appears as nothing between
    // the fixed words. The accepted names add no message.
    EXPECT_EQ(Errors(),
              "Constant name 9lives  is not valid.\n"
              "Constant name   is not valid.\n"
              "Constant name two words  is not valid.\n");
}

TEST_F(ConstantTest, LongInvalidNameMessageIsCut)
{
    std::string name = "0" + std::string(3000, 'x');
    EXPECT_FALSE(Code_Constant_Define(name.c_str(), ""));
    std::string message = Errors();
    // The text is cut to kConstantMessageSize - 1 characters, which leaves room for the
    // terminating zero. The extra 1 is the newline, which still arrives after the cut.
    EXPECT_EQ(message.size(), size_t(kConstantMessageSize - 1) + 1);
    EXPECT_EQ(message.rfind("Constant name 0xxx", 0), 0u);
}

TEST_F(ConstantTest, PrepareDefinesTheGameConstantsAndStopsAtTheFirstBadOne)
{
    char* good[] = {const_cast<char*>("VersionMajor"), const_cast<char*>(" level_count ")};
    char* values[] = {const_cast<char*>("3"), const_cast<char*>("12")};
    Options.constantCount = 2;
    Options.constantNames = good;
    Options.constantValues = values;
    EXPECT_TRUE(Code_Constant_Prepare());
    // Also shows that the text 3 is not used: the entry exists, is found in another letter case,
    // and holds 0.
    EXPECT_EQ(Value("versionmajor"), 0.0);
    EXPECT_EQ(Value("level_count"), 0.0);

    char* mixed[] = {const_cast<char*>("first"), const_cast<char*>("2nd"), const_cast<char*>("third")};
    char* mixedValues[] = {const_cast<char*>("1"), const_cast<char*>("2"), const_cast<char*>("3")};
    Options.constantCount = 3;
    Options.constantNames = mixed;
    Options.constantValues = mixedValues;
    EXPECT_FALSE(Code_Constant_Prepare());
    // There is no rollback: first was entered before 2nd was refused and stays in the table, while
    // third is never reached.
    EXPECT_NE(Code_Constant_Find("first"), nullptr);
    EXPECT_EQ(Code_Constant_Find("third"), nullptr);
    EXPECT_EQ(Errors(), "Constant name 2nd  is not valid.\n");

    // With a count of 0 the arrays may be null. This also drops the pointers to the local arrays
    // before they go out of scope.
    Options.constantCount = 0;
    Options.constantNames = nullptr;
    Options.constantValues = nullptr;
    EXPECT_TRUE(Code_Constant_Prepare());
}

TEST_F(ConstantTest, FreeEmptiesTheTable)
{
    Code_Constant_Init();
    // Adds an entry that owns a string, so that Free has to release text as well as numbers.
    ASSERT_TRUE(Code_Constant_AddString("s", "text"));
    Code_Constant_Free();
    EXPECT_EQ(BuiltinConstantTable.count, 0);
    EXPECT_EQ(BuiltinConstantTable.names, nullptr);
    EXPECT_EQ(Code_Constant_Find("c_red"), nullptr);
}

}  // namespace
