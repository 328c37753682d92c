// The game's input scripts in the built game: the device tests on every
// platform they know, the keyboard wrappers against SDL key events, the
// pad count, the PlayStation test and its thresholds, and the skip keys.
// Platforms and pads other than this machine's come from the fakes.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "GameInputFakes.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"
#include "game/GameWrappers.h"

using namespace game_test;

namespace {

using V = EGameVar;

constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";
constexpr int32_t kMenuRoom = 2;

class GameInputTest : public testing::Test {
protected:
    void Boot(std::vector<std::string> traced = {})
    {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine(kEnglishSave));
        file.boot.tracedBuiltins = std::move(traced);
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(m_globe, nullptr);
    }

    void EnterMenu()
    {
        Game_Call(m_globe, m_globe, EGameFunction::room_goto, kMenuRoom);
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), kMenuRoom);
    }

    double Script(TGameScript script, std::vector<double> arguments = {})
    {
        ScriptValue result;
        std::vector<ScriptValue> values;
        for (double a : arguments) values.push_back(ScriptValue::FromReal(a));
        std::vector<ScriptValue*> pointers;
        for (ScriptValue& v : values) pointers.push_back(&v);
        script(m_globe, m_globe, &result, int32_t(pointers.size()), pointers.empty() ? nullptr : pointers.data());
        return Game_Real(result);
    }

    std::unique_ptr<CEngineHarness> m_harness;
    CInstance* m_globe = nullptr;
};

// The rule table of the five device tests, written out on its own.
struct SDeviceCase {
    int32_t os;
    double touchScreen;
    double extension;
    bool padConnected;
};

bool OneOf(int32_t os, std::initializer_list<int32_t> values)
{
    return std::find(values.begin(), values.end(), os) != values.end();
}

std::vector<double> ExpectedDevices(const SDeviceCase& c)
{
    const bool touch = OneOf(c.os, {7, 3, 8}) || (OneOf(c.os, {9, 18}) && c.touchScreen > 0.5) ||
                       (c.os == 4 && c.extension > 0.5);
    const bool mouse = OneOf(c.os, {6, 1, 0, 18, 9}) || (c.os == 4 && c.extension > 0.5);
    const bool keyboard = c.os == 7 ? false : c.os == 4 ? c.extension > 0.5 : true;
    const bool gamepad = c.os == 4 ? c.extension > 0 : c.padConnected;
    const bool quit = !OneOf(c.os, {3, 9, 18});
    return {double(touch), double(mouse), double(keyboard), double(gamepad), double(quit)};
}

} // namespace

// Every os_type the tests name and one they do not, against every answer
// of the touch screen, the extension (0, 0.3 which only the pad test
// counts, 1) and the last pad slot.
TEST_F(GameInputTest, DeviceTestsFollowThePlatformRules)
{
    Boot();
    CFakeInputs fake;
    fake->deviceCount = 1;
    fake->pads = {SFakePad{}};
    const TGameScript tests[] = {lcl_Script_device_touch, lcl_Script_device_mouse, lcl_Script_device_keyboard,
                                 lcl_Script_device_gamepad, lcl_Script_device_can_quit_game};
    for (int32_t os : {0, 1, 3, 4, 6, 7, 8, 9, 18, 42})
        for (double touch : {0.0, 1.0})
            for (double extension : {0.0, 0.3, 1.0})
                for (bool connected : {false, true}) {
                    const SDeviceCase c{os, touch, extension, connected};
                    fake->osType = os;
                    fake->touchScreen = touch;
                    fake->extension = extension;
                    fake->pads[0].connected = connected;
                    std::vector<double> got;
                    for (TGameScript test : tests) got.push_back(Script(test));
                    EXPECT_EQ(got, ExpectedDevices(c))
                        << "os " << os << " touch " << touch << " extension " << extension << " pad " << connected;
                }

    fake->osType = 1;
    fake->supported = false;
    EXPECT_EQ(Script(lcl_Script_device_gamepad), 0.0) << "no gamepad support";
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// This machine as it is: no touch, a mouse, a keyboard, quitting offered.
TEST_F(GameInputTest, ThisPlatformHasMouseAndKeyboard)
{
    Boot();
    EXPECT_EQ(Script(lcl_Script_device_touch), 0.0);
    EXPECT_EQ(Script(lcl_Script_device_mouse), 1.0);
    EXPECT_EQ(Script(lcl_Script_device_keyboard), 1.0);
    EXPECT_EQ(Script(lcl_Script_device_can_quit_game), 1.0);
    EXPECT_EQ(Script(lcl_Script_device_gamepad), 0.0) << "no pad attached";
    const int32_t pad = m_harness->AttachPad();
    m_harness->Step(1);
    EXPECT_GE(pad, 0);
    EXPECT_EQ(Script(lcl_Script_device_gamepad), 1.0);
    EXPECT_EQ(Game_Real(*Game_Global(V::gamepad_devices)), 1.0);
}

// keyboard_check_2 goes straight to the key state: 1 any key, 0 none,
// keys outside 0-255 false, a fractional key truncated.
TEST_F(GameInputTest, KeyboardCheckTestsTheKeyState)
{
    Boot({"keyboard_check_released"});
    EnterMenu();
    const struct {
        double key;
        double idle, holdingA;
    } kCases[] = {{0, 1, 0}, {1, 0, 1}, {65, 0, 1}, {65.9, 0, 1}, {66, 0, 0}, {300, 0, 0}, {-5, 0, 0}};
    for (const auto& c : kCases) EXPECT_EQ(Script(lcl_Script_keyboard_check_2, {0, c.key}), c.idle) << c.key;
    m_harness->KeyDown(SDLK_a);
    m_harness->Step(1);
    for (const auto& c : kCases) EXPECT_EQ(Script(lcl_Script_keyboard_check_2, {0, c.key}), c.holdingA) << c.key;
    m_harness->KeyUp(SDLK_a);
    m_harness->Step(1);

    Script(lcl_Script_keyboard_check_released_2, {5, 27});
    Script(lcl_Script_keyboard_check_released_2);
    const std::vector<std::string> asked =
        EngineHarness_Lines(m_harness->TraceLines(), "call keyboard_check_released(");
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2].rfind("call keyboard_check_released(27) = ", 0), 0u) << asked.back();
    EXPECT_EQ(asked.back().rfind("call keyboard_check_released(undefined) = ", 0), 0u)
        << "a missing key reads as undefined: " << asked.back();

    EXPECT_EQ(Script(lcl_Script_keyboard_connected_2), 0.0);
    EXPECT_EQ(Script(lcl_Script_keyboard_get_id_2), -1.0);
    EXPECT_EQ(Script(lcl_Script_keyboard_get_count_2), 1.0);
    ScriptValue description = Game_Script(lcl_Script_keyboard_get_description_2, m_globe, m_globe);
    ASSERT_EQ(description.Kind(), KIND_STRING);
    EXPECT_STREQ(ScriptValue_GetText(&description), "");
}

// A unit's key-release test reads the keyboard straight while the built-in
// is the runner's own, and answers as the wrapper does for every kind of
// key code, with and without a key released this step; with another
// function in the built-in's entry it goes through the wrapper to it.
TEST_F(GameInputTest, KeyReleasedAnswersAsTheWrapper)
{
    Boot();
    EnterMenu();
    // The menu, whose back key would end the game, stands aside.
    m_globe = InstanceIdMap.Find(kGlobeId);
    ASSERT_NE(m_globe, nullptr);
    Game_Call(m_globe, m_globe, EGameFunction::instance_deactivate_all, 1);
    const struct {
        int32_t code;
        bool idle, escapeReleased;
    } kCases[] = {{0, true, false}, {1, false, true}, {27, false, true}, {65, false, false},
                  {300, false, false}, {-5, false, false}};
    for (bool released : {false, true}) {
        if (released) {
            m_harness->KeyDown(SDLK_ESCAPE);
            m_harness->Step(1);
            m_harness->KeyUp(SDLK_ESCAPE);
        }
        m_harness->Step(1);
        for (const auto& c : kCases) {
            const bool expected = released ? c.escapeReleased : c.idle;
            EXPECT_EQ(Game_KeyReleased(m_globe, m_globe, c.code), expected) << c.code << " " << released;
            EXPECT_EQ(Script(lcl_Script_keyboard_check_released_2, {-1, double(c.code)}), expected ? 1.0 : 0.0)
                << c.code << " " << released;
        }
    }

    static std::vector<double> asked;
    asked.clear();
    const TBuiltinFunction answerYes = [](ScriptValue* result, CInstance*, CInstance*, int32_t argc,
                                          ScriptValue* args) {
        asked.push_back(argc > 0 ? Game_Real(args[0]) : -1);
        *result = ScriptValue::FromReal(1);
    };
    int32_t index = -1;
    ASSERT_TRUE(Code_Function_Find("keyboard_check_released", &index));
    const TBuiltinFunction own = Code_Function_Table.entries[index].function;
    Code_Function_Table.entries[index].function = answerYes;
    const bool answered = Game_KeyReleased(m_globe, m_globe, 65);
    Code_Function_Table.entries[index].function = own;
    EXPECT_TRUE(answered);
    EXPECT_EQ(asked, std::vector<double>{65});
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// The skip keys count in the step of their release only.
TEST_F(GameInputTest, SkipKeysActOnRelease)
{
    Boot();
    EnterMenu();
    // Only the script's answer is under test: the menu, whose back keys
    // would end the game, stands aside.
    CInstance* globe = InstanceIdMap.Find(kGlobeId);
    Game_Call(globe, globe, EGameFunction::instance_deactivate_all, 1);
    for (int32_t key : {SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_z}) {
        m_harness->KeyDown(key);
        m_harness->Step(1);
        EXPECT_EQ(Script(lcl_Script_scr_skip_keys), 0.0) << key << " held";
        m_harness->KeyUp(key);
        m_harness->Step(1);
        EXPECT_EQ(Script(lcl_Script_scr_skip_keys), 1.0) << key << " released";
        m_harness->Step(1);
        EXPECT_EQ(Script(lcl_Script_scr_skip_keys), 0.0) << key << " a step later";
    }
    m_harness->KeyDown(SDLK_x);
    m_harness->Step(1);
    m_harness->KeyUp(SDLK_x);
    m_harness->Step(1);
    EXPECT_EQ(Script(lcl_Script_scr_skip_keys), 0.0) << "not a skip key";
}

// The scan goes on past empty slots until it met as many connected pads
// as the count, and never past slot 32.
TEST_F(GameInputTest, PadCountScansPastEmptySlots)
{
    Boot();
    CFakeInputs fake;
    fake->deviceCount = 2;
    fake->pads = {SFakePad{true}, SFakePad{false}, SFakePad{false}, SFakePad{true}, SFakePad{true}};
    fake->calls.clear();
    EXPECT_EQ(Script(lcl_Script_device_gamepad_last), 3.0);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"gamepad_is_connected(0)", "gamepad_is_connected(1)",
                                                     "gamepad_is_connected(2)", "gamepad_is_connected(3)"}));
    Script(lcl_Script_scr_set_gamepad_count);
    EXPECT_EQ(Game_Real(*Game_Global(V::gamepad_devices)), 4.0);

    fake->deviceCount = 1;
    fake->pads.assign(34, SFakePad{false});
    fake->pads[33].connected = true;
    fake->calls.clear();
    EXPECT_EQ(Script(lcl_Script_device_gamepad_last), -1.0);
    ASSERT_EQ(fake->calls.size(), 33u);
    EXPECT_EQ(fake->calls.back(), "gamepad_is_connected(32)");
    Script(lcl_Script_scr_set_gamepad_count);
    EXPECT_EQ(Game_Real(*Game_Global(V::gamepad_devices)), 1.0);

    fake->deviceCount = 0;
    EXPECT_EQ(Script(lcl_Script_device_gamepad_last), -1.0);
    fake->deviceCount = 2;
    fake->supported = false;
    EXPECT_EQ(Script(lcl_Script_device_gamepad_last), -1.0);
    Script(lcl_Script_scr_set_gamepad_count);
    EXPECT_EQ(Game_Real(*Game_Global(V::gamepad_devices)), 1.0);
}

// The brand word in any case gives a pad the low threshold; the
// controller sets every pad's threshold every 15 steps.
TEST_F(GameInputTest, PlayStationPadsGetTheLowThreshold)
{
    Boot();
    CFakeInputs fake;
    fake->deviceCount = 3;
    fake->pads = {SFakePad{true, "Wireless Controller"}, SFakePad{false, "PLAYSTATION(R)3 Controller"},
                  SFakePad{true, "Sony PlayStation(R)3 Controller"}};
    EXPECT_EQ(Script(lcl_Script_scr_using_ps_controller, {2}), 1.0);
    EXPECT_EQ(Script(lcl_Script_scr_using_ps_controller, {0}), 0.0);
    EXPECT_EQ(Script(lcl_Script_scr_using_ps_controller, {1}), 0.0) << "not connected";
    EXPECT_EQ(Script(lcl_Script_scr_using_ps_controller, {-1}), 0.0);
    fake->pads[0].description = "sony playstation 4";
    EXPECT_EQ(Script(lcl_Script_scr_using_ps_controller, {0}), 1.0);

    fake->calls.clear();
    std::vector<int32_t> frames;
    std::vector<std::string> thresholds;
    for (int32_t frame = 0; frame < 32; ++frame) {
        const size_t before = fake->calls.size();
        m_harness->Step(1);
        for (size_t i = before; i < fake->calls.size(); ++i) {
            if (fake->calls[i].rfind("gamepad_set_button_threshold", 0) != 0) continue;
            if (frames.empty() || frames.back() != m_harness->Frame()) frames.push_back(m_harness->Frame());
            thresholds.push_back(fake->calls[i]);
        }
    }
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[1] - frames[0], 15);
    const std::vector<std::string> once = {"gamepad_set_button_threshold(2, 0.11)",
                                           "gamepad_set_button_threshold(1, 0.5)",
                                           "gamepad_set_button_threshold(0, 0.11)"};
    EXPECT_EQ(std::vector<std::string>(thresholds.begin(), thresholds.begin() + 3), once);

    fake->supported = false;
    EXPECT_EQ(Script(lcl_Script_scr_using_ps_controller, {2}), 0.0);
}

// Each gamepad wrapper passes its leading arguments by position; one given
// too few passes undefined for the rest, and the threshold wrapper answers
// 0 whatever the built-in says.
TEST_F(GameInputTest, GamepadWrappersForwardByPosition)
{
    Boot();
    CFakeInputs fake;
    fake->deviceCount = 1;
    fake->pads = {SFakePad{true, "pad", 12, 4, {{3, -0.75}}}};
    fake->calls.clear();
    EXPECT_EQ(Script(lcl_Script_gamepad_axis_value_2, {0, 3, 99}), -0.75);
    EXPECT_EQ(Script(lcl_Script_gamepad_button_count_2, {0}), 12.0);
    EXPECT_EQ(Script(lcl_Script_gamepad_axis_count_2, {0}), 4.0);
    EXPECT_EQ(Script(lcl_Script_gamepad_get_device_count_2), 1.0);
    EXPECT_EQ(Script(lcl_Script_gamepad_set_button_threshold_2, {0, 7}), 0.0);
    EXPECT_EQ(Script(lcl_Script_gamepad_axis_value_2, {0}), 0.0);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"gamepad_axis_value(0, 3)", "gamepad_button_count(0)",
                                                     "gamepad_axis_count(0)", "gamepad_set_button_threshold(0, 7)",
                                                     "gamepad_axis_value(0, 0)"}));
    ScriptValue description = Game_Script(lcl_Script_gamepad_get_description_2, m_globe, m_globe, 0);
    ASSERT_EQ(description.Kind(), KIND_STRING);
    EXPECT_STREQ(ScriptValue_GetText(&description), "pad");
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}
