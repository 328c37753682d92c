// The keyboard and mouse built-ins as game code calls them: through the
// built-in table by name, over frame-side flags latched from an event side
// written here as the view writes it. Their registration in both data
// formats, the all-keys and all-buttons rules, codes out of range, the
// key map, the clears, the key presses handed to the view, and argument
// kinds the integer getter refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Interaction.h"
#include "IO/IO_Main.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"
#include "../Code/ErrorTestSupport.h"

namespace {

constexpr int32_t kKeyA = 65;
constexpr int32_t kKeyB = 66;
constexpr int32_t kNoKey = 0;
constexpr int32_t kAnyKey = 1;
// The same number as kNoKey, so a fallback argument of 0 would ask the "none" question for keys
// and buttons alike.
constexpr int32_t kNoButton = 0;
constexpr int32_t kAnyButton = -1;

struct SRegistered {
    const char* name;
    int32_t count;
};

// The interaction block from keyboard_get_numlock on; the format decides
// the middle.
std::vector<SRegistered> ExpectedBlock(bool newFormat)
{
    // Sixteen names common to both formats. The order matters, because the registration test
    // compares them with the table position by position.
    std::vector<SRegistered> names = {
        {"keyboard_get_numlock", 0},       {"keyboard_set_numlock", 1},        {"keyboard_key_press", 1},
        {"keyboard_key_release", 1},       {"keyboard_set_map", 2},            {"keyboard_get_map", 1},
        {"keyboard_unset_map", 0},         {"keyboard_check", 1},              {"keyboard_check_pressed", 1},
        {"keyboard_check_released", 1},    {"keyboard_check_direct", 1},       {"mouse_check_button", 1},
        {"mouse_check_button_pressed", 1}, {"mouse_check_button_released", 1}, {"mouse_wheel_up", 0},
        {"mouse_wheel_down", 0},
    };
    const std::vector<SRegistered> joysticks = {
        {"joystick_exists", 1}, {"joystick_direction", 1},    {"joystick_name", 1}, {"joystick_axes", 1},
        {"joystick_buttons", 1}, {"joystick_has_pov", 1},     {"joystick_check_button", 2},
        {"joystick_xpos", 1},   {"joystick_ypos", 1},         {"joystick_zpos", 1}, {"joystick_rpos", 1},
        {"joystick_upos", 1},   {"joystick_vpos", 1},         {"joystick_pov", 1},
    };
    const std::vector<SRegistered> onScreenKeyboard = {
        {"keyboard_virtual_show", 4},
        {"keyboard_virtual_hide", 0},
        {"keyboard_virtual_status", 0},
        {"keyboard_virtual_height", 0},
    };
    const std::vector<SRegistered> clears = {
        {"keyboard_clear", 1}, {"mouse_clear", 1},   {"io_clear", 0},       {"io_handle", 0},
        {"device_mouse_dbclick_enable", 0},          {"keyboard_wait", 0},  {"mouse_wait", 0},
        {"browser_input_capture", 1},                {"gpio_set", 2},       {"gpio_clear", 1},
        {"gpio_get", 1},       {"gpio_set_mode", 2}, {"F_GPIO_Set_Function", 2},
    };
    // The newer format has the four on-screen keyboard names where the older one has fourteen
    // joystick names; the blocks before and after are the same.
    const std::vector<SRegistered>& middle = newFormat ? onScreenKeyboard : joysticks;
    names.insert(names.end(), middle.begin(), middle.end());
    names.insert(names.end(), clears.begin(), clears.end());
    return names;
}

// Tests write the event-side state through the Latch helpers, latch it with IO_Update and then
// query by name. Table, key view and input state are globals, so TearDown puts them back or
// empties them.
class InteractionBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        Register(true);
    }
    void TearDown() override
    {
        // Frees the table built by the test, so it has to run before the saved table is restored.
        Code_Function_Free();
        Code_Function_Table = m_table;
        // Removes any view a test installed, so key presses in later tests have nowhere to go.
        Interaction_InstallKeyView(SInteractionKeyView{});
        IO_Reset();
    }

    // Can be called repeatedly within a test. The old table is freed first so entries do not pile
    // up, and the format is set before the registration that depends on it.
    void Register(bool newFormat)
    {
        Code_Function_Free();
        Run_NewFormat = newFormat;
        InitInteractionFunctions();
    }

    // One latch after these keys went down on the event side (pressed and
    // held) or up (released).
    static void LatchKeys(std::vector<int32_t> down, std::vector<int32_t> up = {})
    {
        // The held flag stays set on the event side until the key is listed in up, so a later
        // latch with empty lists still reports the key as held, no longer as pressed.
        for (int32_t key : down) {
            IO_RawKeyState.pressed[key] = 1;
            IO_RawKeyState.held[key] = 1;
        }
        for (int32_t key : up) {
            IO_RawKeyState.released[key] = 1;
            IO_RawKeyState.held[key] = 0;
        }
        IO_Update();
    }

    // Takes the full set of buttons now held, not a change. Calling it with 0 therefore releases
    // whatever was down.
    static void LatchButtons(uint32_t bits)
    {
        // The edges come from comparing old and new sets: with right held and right plus left
        // passed in, only left counts as going down. This must happen before buttons is
        // overwritten below.
        IO_RawMouseState.buttonsWentDown |= bits & ~IO_RawMouseState.buttons;
        IO_RawMouseState.buttonsWentUp |= IO_RawMouseState.buttons & ~bits;
        IO_RawMouseState.buttons = bits;
        IO_Update();
    }

    // Calls a built-in that should answer a number. Another kind fails the expectation under the
    // built-in's name, but the test goes on.
    static double Real(const char* name, std::vector<ScriptValue> args = {})
    {
        const ScriptValue result = Builtin_Call(name, std::move(args));
        EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER)) << name;
        return result.real;
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
};

TEST_F(InteractionBuiltins, RegisterTheirBlockInOrderForEachFormat)
{
    for (bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat ? "newer format" : "older format");
        Register(newFormat);
        int32_t first = -1;
        // The block is located by its first name, so built-ins registered ahead of it do not
        // disturb the comparison.
        ASSERT_TRUE(Code_Function_Find("keyboard_get_numlock", &first));
        const std::vector<SRegistered> expected = ExpectedBlock(newFormat);
        // The sums are 16 + 4 + 13 = 33 for the newer format and 16 + 14 + 13 = 43 for the older
        // one.
        ASSERT_EQ(expected.size(), newFormat ? 33u : 43u);
        // Fatal because the loop reads the table's entries directly and must not run past its end.
        ASSERT_LE(first + int32_t(expected.size()), Code_Function_Table.count);
        for (size_t i = 0; i < expected.size(); ++i) {
            const SBuiltinFunction& entry = Code_Function_Table.entries[first + int32_t(i)];
            EXPECT_STREQ(entry.name, expected[i].name) << "entry " << i;
            EXPECT_EQ(entry.argumentCount, expected[i].count) << expected[i].name;
        }
        int32_t id = -1;
        // Each format must lack the other's middle block, which comparing the expected names alone
        // would not prove.
        EXPECT_EQ(Code_Function_Find("joystick_exists", &id), !newFormat);
        EXPECT_EQ(Code_Function_Find("keyboard_virtual_show", &id), newFormat);
        if (!newFormat) {
            EXPECT_EQ(first + int32_t(expected.size()), Code_Function_Table.count)
                << "the older format registers no gesture built-ins after the block";
        }
    }
}

// The three flag arrays under the all-keys rules, frame by frame; the
// direct variant for compiled code agrees with keyboard_check throughout.
TEST_F(InteractionBuiltins, KeyQueriesFollowTheAllKeysRules)
{
    struct SFrame {
        const char* label;
        std::vector<int32_t> down;
        std::vector<int32_t> up;
        // keyboard_check, _pressed, _released of: A, vk_nokey, vk_anykey,
        // 255, and the out-of-range codes 256, -1 and 1000.
        int held[4];
        int pressed[4];
        int released[4];
    };
    // Frames build on each other. In "A held" no new press arrives, so pressed answers 0 for A but
    // 1 for vk_nokey. In "255 goes down too" A is held and 255 is new, so held answers 1 for both
    // while pressed answers 1 for 255 alone.
    const SFrame frames[] = {
        {"no key", {}, {}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"A goes down", {kKeyA}, {}, {1, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 0}},
        {"A held", {}, {}, {1, 0, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"255 goes down too", {255}, {}, {1, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 0, 0}},
        {"A goes up", {}, {kKeyA}, {0, 0, 1, 1}, {0, 1, 0, 0}, {1, 0, 1, 0}},
        {"255 goes up", {}, {255}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}},
    };
    const char* const names[] = {"keyboard_check", "keyboard_check_pressed", "keyboard_check_released"};
    for (const SFrame& frame : frames) {
        SCOPED_TRACE(frame.label);
        // Exactly one latch per frame: another would end the pressed and released flags before the
        // queries below read them.
        LatchKeys(frame.down, frame.up);
        const int* rows[] = {frame.held, frame.pressed, frame.released};
        for (int32_t row = 0; row < 3; ++row) {
            const int32_t codes[] = {kKeyA, kNoKey, kAnyKey, 255};
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_EQ(Real(names[row], Builtin_Reals({double(codes[i])})), rows[row][i])
                    << names[row] << "(" << codes[i] << ")";
            // Codes without a flag answer 0 even in frames where the vk_nokey question answers 1.
            for (int32_t outside : {256, -1, 1000})
                EXPECT_EQ(Real(names[row], Builtin_Reals({double(outside)})), 0) << names[row] << "(" << outside << ")";
        }
        // The direct variant answers a bool and the built-in a number, so the built-in's answer is
        // compared with 1.0 first.
        for (int32_t code : {kKeyA, kNoKey, kAnyKey, 255, 256, -1})
            EXPECT_EQ(Fast_KeyboardCheck(code), Real("keyboard_check", Builtin_Reals({double(code)})) == 1.0) << code;
        for (int32_t code : {kKeyA, kNoKey, kAnyKey, 255, 256, -1})
            EXPECT_EQ(Fast_KeyboardCheckReleased(code),
                      Real("keyboard_check_released", Builtin_Reals({double(code)})) == 1.0)
                << code;
    }
    EXPECT_EQ(m_errors.Logged(), "") << "codes out of range are no error";
}

// mb_none and mb_any over the three buttons of device 0; button 4 is
// never set. Right alone is enough for mb_any.
TEST_F(InteractionBuiltins, ButtonQueriesFollowTheAllButtonsRules)
{
    struct SFrame {
        const char* label;
        uint32_t buttons;
        // mouse_check_button, _pressed, _released of: left, right,
        // mb_none, mb_any, 4.
        int held[5];
        int pressed[5];
        int released[5];
    };
    // The middle column follows the kind of query, not just what is held: in "right held, left
    // goes down" nothing was released, so mb_none answers 1 for released and 0 for held and
    // pressed.
    const SFrame frames[] = {
        {"nothing held", 0, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
        {"right goes down", kIOButtonBitRight, {0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 0}},
        {"right held, left goes down", kIOButtonBitRight | kIOButtonBitLeft, {1, 1, 0, 1, 0}, {1, 0, 0, 1, 0},
         {0, 0, 1, 0, 0}},
        {"both go up", 0, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, {1, 1, 0, 1, 0}},
    };
    const char* const names[] = {"mouse_check_button", "mouse_check_button_pressed", "mouse_check_button_released"};
    for (const SFrame& frame : frames) {
        SCOPED_TRACE(frame.label);
        LatchButtons(frame.buttons);
        const int* rows[] = {frame.held, frame.pressed, frame.released};
        for (int32_t row = 0; row < 3; ++row) {
            // Query codes, not bits: 1 is left and 2 is right here, while LatchButtons is given
            // the kIOButtonBit values.
            const int32_t buttons[] = {1, 2, kNoButton, kAnyButton, 4};
            for (int32_t i = 0; i < 5; ++i)
                EXPECT_EQ(Real(names[row], Builtin_Reals({double(buttons[i])})), rows[row][i])
                    << names[row] << "(" << buttons[i] << ")";
        }
    }
    // The device-mouse back ends with a device outside 0-9 see no button.
    ScriptValue result;
    // With no button seen on that device, mb_none is true and answers 1; the mb_any query below
    // answers 0 for the same reason.
    IO_MouseCheckButton(&result, kNoButton, 10);
    EXPECT_EQ(result.real, 1.0);
    IO_MouseCheckButton(&result, kAnyButton, -1);
    EXPECT_EQ(result.real, 0.0);
}

TEST_F(InteractionBuiltins, KeyMapEntriesAndTheirReset)
{
    // Codes outside the map, 300 and -5, answer themselves, just as an unmapped code inside it
    // does.
    EXPECT_EQ(Real("keyboard_get_map", Builtin_Reals({300})), 300);
    EXPECT_EQ(Real("keyboard_get_map", Builtin_Reals({-5})), -5);
    EXPECT_EQ(Real("keyboard_get_map", Builtin_Reals({kKeyA})), kKeyA);
    Builtin_Call("keyboard_set_map", Builtin_Reals({kKeyA, kKeyB}));
    // Has no entry to change and is ignored, so 300 still answers 300 below.
    Builtin_Call("keyboard_set_map", Builtin_Reals({300, kKeyB}));
    EXPECT_EQ(Real("keyboard_get_map", Builtin_Reals({kKeyA})), kKeyB);
    EXPECT_EQ(IO_MapKey(kKeyA), kKeyB) << "the map is the one key events pass";
    EXPECT_EQ(Real("keyboard_get_map", Builtin_Reals({300})), 300) << "codes outside 0-255 have no entry";
    // Puts the entries back to mapping onto themselves, so A answers 65 again.
    Builtin_Call("keyboard_unset_map");
    EXPECT_EQ(Real("keyboard_get_map", Builtin_Reals({kKeyA})), kKeyA);
}

// The clears work on this frame's flags: io_clear leaves a key held on the
// event side to be held (not pressed) after the next latch; mouse_clear of
// mb_any ends a press in the frame it came, of mb_none clears nothing.
TEST_F(InteractionBuiltins, ClearsEndThisFramesFlags)
{
    // B goes down together with A so that clearing A can be shown to leave B alone.
    LatchKeys({kKeyA, kKeyB});
    Builtin_Call("keyboard_clear", Builtin_Reals({kKeyA}));
    EXPECT_EQ(Real("keyboard_check", Builtin_Reals({kKeyA})), 0);
    EXPECT_EQ(Real("keyboard_check_pressed", Builtin_Reals({kKeyA})), 0);
    EXPECT_EQ(Real("keyboard_check", Builtin_Reals({kKeyB})), 1) << "one key only";
    // A code with no flag: the call merely has to return, and no expectation follows it.
    Builtin_Call("keyboard_clear", Builtin_Reals({1000}));

    Builtin_Call("io_clear");
    EXPECT_EQ(Real("keyboard_check", Builtin_Reals({kAnyKey})), 0);
    // Latches again without new events. B is still held on the event side, so it reads as held,
    // but its press was used up by the first latch.
    IO_Update();
    EXPECT_EQ(Real("keyboard_check", Builtin_Reals({kKeyB})), 1);
    EXPECT_EQ(Real("keyboard_check_pressed", Builtin_Reals({kKeyB})), 0);

    LatchButtons(kIOButtonBitLeft | kIOButtonBitRight);
    // The press of both buttons must survive this, so mb_any still answers 1 for pressed.
    Builtin_Call("mouse_clear", Builtin_Reals({kNoButton}));
    EXPECT_EQ(Real("mouse_check_button_pressed", Builtin_Reals({kAnyButton})), 1);
    // Clears right alone; left stays held, which leaves something for the mb_any clear below to
    // end.
    Builtin_Call("mouse_clear", Builtin_Reals({2}));
    EXPECT_EQ(Real("mouse_check_button", Builtin_Reals({2})), 0);
    EXPECT_EQ(Real("mouse_check_button", Builtin_Reals({1})), 1);
    Builtin_Call("mouse_clear", Builtin_Reals({kAnyButton}));
    EXPECT_EQ(Real("mouse_check_button_pressed", Builtin_Reals({kAnyButton})), 0);
    // With every button flag of the frame cleared, the mb_none query turns true.
    EXPECT_EQ(Real("mouse_check_button", Builtin_Reals({kNoButton})), 1);
}

TEST_F(InteractionBuiltins, KeyPressesGoToTheInstalledView)
{
    // Static because the two callbacks below capture nothing and still have to reach it. It
    // outlives the test, so it is emptied before use in case the test runs more than once.
    static std::vector<std::string> calls;
    calls.clear();
    Builtin_Call("keyboard_key_press", Builtin_Reals({kKeyA}));
    EXPECT_TRUE(calls.empty()) << "no view, nothing to send to";

    SInteractionKeyView view;
    view.keyDown = [](int32_t key) { calls.push_back("down " + std::to_string(key)); };
    view.keyUp = [](int32_t key) { calls.push_back("up " + std::to_string(key)); };
    Interaction_InstallKeyView(view);
    Builtin_Call("keyboard_key_press", Builtin_Reals({kKeyA}));
    // Key presses are handed on without a range check, so 300 reaches the view although it has no
    // entry in the key map.
    Builtin_Call("keyboard_key_release", Builtin_Reals({300}));
    // The undefined argument is refused before the view is called; a fallback of 0 would otherwise
    // show up as "down 0".
    Builtin_Call("keyboard_key_press", {ScriptValue()});
    EXPECT_EQ(calls, (std::vector<std::string>{"down 65", "up 300"})) << "a refused argument sends nothing";
}

// Each built-in that reads an argument reports a refused kind with the
// integer getter's text and answers 0 (not the vk_nokey or mb_none answer
// its fallback 0 would give); the key map is left as it was.
TEST_F(InteractionBuiltins, RefusedArgumentKindsReportTheGettersText)
{
    const char* const queries[] = {"keyboard_check",     "keyboard_check_pressed",     "keyboard_check_released",
                                   "keyboard_get_map",   "mouse_check_button",         "mouse_check_button_pressed",
                                   "mouse_check_button_released"};
    for (const char* name : queries) {
        // Cleared before each name so the state left by one report cannot affect the next call.
        Error_Quitting = false;
        const std::string before = m_errors.Logged();
        // No key is down here, so keyboard_check(0) would answer 1. The 0 shows that the query was
        // not made with a fallback code.
        EXPECT_EQ(Real(name, {ScriptValue()}), 0) << name;
        EXPECT_NE(m_errors.Logged().substr(before.size()).find(std::string(name) +
                                                                " argument 1 incorrect type (undefined) expecting a "
                                                                "Number (ZQGI32)"),
                  std::string::npos)
            << name << ": " << m_errors.Logged().substr(before.size());
    }

    Error_Quitting = false;
    // The first argument is good and the second is refused. Storing the fallback would map A to 0,
    // so the entry still being 65 shows that nothing was stored.
    Builtin_Call("keyboard_set_map", {ScriptValue::FromReal(kKeyA), ScriptValue()});
    EXPECT_NE(m_errors.Logged().find("keyboard_set_map argument 2 incorrect type"), std::string::npos);
    EXPECT_EQ(IO_GetKeyMap(kKeyA), kKeyA);
}

// The registered count is not checked by callers; a call with too few
// arguments is refused whole instead of reading past them.
TEST_F(InteractionBuiltins, TooFewArgumentsAreRefused)
{
    // A is held so that a query which went ahead would have something to find; the refused call
    // gives an undefined result instead of a number.
    LatchKeys({kKeyA});
    EXPECT_EQ(Builtin_Call("keyboard_check").Kind(), uint32_t(KIND_UNDEFINED));
    // One argument of two: the call is refused before the map is touched, so A keeps its own
    // entry.
    Builtin_Call("keyboard_set_map", Builtin_Reals({kKeyA}));
    EXPECT_EQ(IO_GetKeyMap(kKeyA), kKeyA);
    EXPECT_NE(m_errors.Logged().find("keyboard_check() - wrong number of arguments"), std::string::npos);
    EXPECT_NE(m_errors.Logged().find("keyboard_set_map() - wrong number of arguments"), std::string::npos);
}

// The built-ins kept for game code that names them read nothing, print
// nothing and leave the result undefined, whatever they are given.
TEST_F(InteractionBuiltins, PlaceholdersDoNothing)
{
    // Both formats are needed because the joystick names exist in the older one and the on-screen
    // keyboard names in the newer one.
    for (bool newFormat : {false, true}) {
        Register(newFormat);
        for (const SRegistered& entry : ExpectedBlock(newFormat)) {
            const std::string name = entry.name;
            // Picks the placeholders out of the expected block by name. A new placeholder whose
            // name matches none of these patterns would be skipped without a failure.
            const bool placeholder = name.starts_with("joystick_") || name.starts_with("keyboard_virtual_") ||
                                     name.starts_with("gpio_") || name == "F_GPIO_Set_Function" ||
                                     name == "keyboard_check_direct" || name.ends_with("_numlock") ||
                                     name.ends_with("_wait") || name == "device_mouse_dbclick_enable" ||
                                     name == "browser_input_capture";
            if (!placeholder) continue;
            // Undefined arguments would make the integer getter report, so a placeholder that read
            // one would show up in the log check at the end.
            EXPECT_EQ(Builtin_Call(entry.name, {ScriptValue(), ScriptValue()}).Kind(), uint32_t(KIND_UNDEFINED))
                << name;
            // The same name with no arguments at all: a check of the argument count would be
            // reported, and the log must stay empty.
            EXPECT_EQ(Builtin_Call(entry.name).Kind(), uint32_t(KIND_UNDEFINED)) << name;
        }
    }
    EXPECT_EQ(m_errors.Logged(), "");
}

}  // namespace
