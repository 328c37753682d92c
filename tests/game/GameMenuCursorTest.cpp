// The gamepad and keyboard cursor in the built game's main menu, driven by
// SDL key and mouse events and virtual pads, with the menu's user events
// traced; and the intro's skip by key or pad, which goes through the same
// wrappers.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"

using namespace game_test;

namespace {

using V = EGameVar;

constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";
constexpr int32_t kMenuObject = 31;
constexpr int32_t kMenuRoom = 2;

class GameMenuCursorTest : public testing::Test {
protected:
    void Boot(std::vector<std::string> traced = {})
    {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine(kEnglishSave));
        file.boot.tracedUnits = std::move(traced);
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
        ASSERT_EQ(m_harness->Instances(kGamepadObject).size(), 1u);
        m_cursor = m_harness->Instances(kGamepadObject)[0];
    }

    // Pressed in one step, released in the next, acted on in the one after.
    void Tap(int32_t key)
    {
        m_harness->KeyDown(key);
        m_harness->Step(1);
        m_harness->KeyUp(key);
        m_harness->Step(2);
    }

    double Selection() const { return Game_Real(*Game_Self(m_cursor, V::gp_menu)); }
    bool Visible() const { return Game_True(Game_Builtin(m_cursor, EGameBuiltinVar::visible)); }
    void Select(double item)
    {
        Game_Assign(Game_Self(m_cursor, V::gp_menu), item);
        Game_SetBuiltin(m_cursor, EGameBuiltinVar::visible, 1.0);
    }

    // Runs of a traced unit in frame n.
    size_t CountInFrame(const std::string& unit, int32_t frame) const
    {
        size_t count = 0;
        for (const std::string& line : EngineHarness_Lines(m_harness->TraceLines(), "unit " + unit + "()"))
            if (line.find("[frame " + std::to_string(frame) + "]") != std::string::npos) ++count;
        return count;
    }

    std::unique_ptr<CEngineHarness> m_harness;
    CInstance* m_globe = nullptr;
    CInstance* m_cursor = nullptr;
};

// Stand-ins that only pass each call on to the engine's own function.
// With them in the entries the cursor reads every control element and key
// the general way; with the engine's own functions there it keeps the
// control rows and reads key lists in one go. Both must act alike.
class CPassThroughInputs {
public:
    CPassThroughInputs()
    {
        for (const char* name : {"gamepad_is_supported", "gamepad_axis_value", "gamepad_button_check",
                                 "gamepad_button_check_released", "keyboard_check_released"}) {
            int32_t index = -1;
            Code_Function_Find(name, &index);
            EXPECT_TRUE(index >= 0 && index < Code_Function_Table.count) << name;
            if (index < 0 || index >= Code_Function_Table.count) continue;
            SBuiltinFunction& entry = Code_Function_Table.entries[index];
            s_replaced.emplace_back(&entry, entry.function);
            entry.function = Forward;
        }
    }
    ~CPassThroughInputs()
    {
        for (const auto& [entry, function] : s_replaced) entry->function = function;
        s_replaced.clear();
    }
    CPassThroughInputs(const CPassThroughInputs&) = delete;
    CPassThroughInputs& operator=(const CPassThroughInputs&) = delete;

private:
    static void Forward(ScriptValue* result, CInstance* self, CInstance* other, int32_t count, ScriptValue* values)
    {
        for (const auto& [entry, function] : s_replaced)
            if (entry == Code_Function_Current) return function(result, self, other, count, values);
        ADD_FAILURE() << "a call through an entry that was not replaced";
    }

    static inline std::vector<std::pair<SBuiltinFunction*, TBuiltinFunction>> s_replaced;
};

// The pad test below, with the engine's own functions (false) and with
// pass-through stand-ins (true) in the input built-ins' entries.
class GameMenuCursorPathTest : public GameMenuCursorTest, public testing::WithParamInterface<bool> {};

} // namespace

// Down shows the hidden cursor on item 1; the main menu's eight items wrap
// both ways; Tab moves on and Shift+Tab back; the cursor stands by its item.
TEST_F(GameMenuCursorTest, KeysMoveThroughTheMainMenu)
{
    Boot();
    EnterMenu();
    EXPECT_FALSE(Visible());
    EXPECT_EQ(Selection(), 0.0);
    Tap(SDLK_DOWN);
    EXPECT_EQ(Selection(), 1.0);
    EXPECT_TRUE(Visible());
    m_harness->Step(1);
    EXPECT_EQ(m_cursor->x, 225.0f);
    EXPECT_EQ(m_cursor->y, 280.0f);

    Select(8);
    Tap(SDLK_DOWN);
    EXPECT_EQ(Selection(), 1.0) << "8 wraps to 1";
    Tap(SDLK_UP);
    EXPECT_EQ(Selection(), 8.0) << "1 wraps to 8";
    EXPECT_EQ(Game_Real(*Game_Global(V::old_selection)), 8.0) << "remembered for the next menu";
    Select(3);
    Tap(SDLK_TAB);
    EXPECT_EQ(Selection(), 4.0);
    m_harness->KeyDown(SDLK_LSHIFT);
    Tap(SDLK_TAB);
    m_harness->KeyUp(SDLK_LSHIFT);
    EXPECT_EQ(Selection(), 3.0);
    for (int32_t key : {SDLK_s, SDLK_d, SDLK_RIGHT, SDLK_PAGEDOWN}) Tap(key);
    EXPECT_EQ(Selection(), 7.0);
    for (int32_t key : {SDLK_w, SDLK_a, SDLK_LEFT, SDLK_PAGEUP}) Tap(key);
    EXPECT_EQ(Selection(), 3.0);
    m_harness->Step(1);
    EXPECT_EQ(m_cursor->x, 225.0f);
    EXPECT_EQ(m_cursor->y, 320.0f);
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// A held Enter lights the selected button; its release performs the
// button's user event in the next step; a left press hides the cursor.
TEST_F(GameMenuCursorTest, EnterLightsThenPerformsAndAClickHides)
{
    Boot({"lcl_Object_obj_menu_Other_11", "lcl_Object_obj_menu_Other_14"});
    EnterMenu();
    CInstance* menu = m_harness->Instances(kMenuObject)[0];
    Select(1);
    Game_Assign(Game_ElementForWrite(Game_Self(menu, V::activated), 1), 0.0);
    m_harness->KeyDown(SDLK_RETURN);
    m_harness->Step(2);
    EXPECT_EQ(Game_Real(*Game_Element(Game_Self(menu, V::activated), 1)), 1.0);
    m_harness->KeyUp(SDLK_RETURN);
    m_harness->Step(1);
    const int32_t released = m_harness->Frame();
    EXPECT_EQ(CountInFrame("lcl_Object_obj_menu_Other_11", released), 0u);
    m_harness->Step(1);
    EXPECT_EQ(CountInFrame("lcl_Object_obj_menu_Other_11", released + 1), 1u) << m_harness->TraceText();
    EXPECT_EQ(EngineHarness_Lines(m_harness->TraceLines(), "unit lcl_Object_obj_menu_Other_14").size(), 0u);

    // Story has left for its first level: back to the menu for the rest.
    m_globe = InstanceIdMap.Find(kGlobeId);
    EnterMenu();
    // Below the band where a release opens the trophies.
    m_harness->MouseMove(20, 300);
    m_harness->MouseDown(EHarnessButton::kLeft);
    m_harness->Step(1);
    m_harness->MouseUp(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(Selection(), 0.0);
    Tap(SDLK_SPACE);
    EXPECT_EQ(Selection(), 1.0) << "accept on a hidden cursor only shows item 1";
    EXPECT_EQ(EngineHarness_Lines(m_harness->TraceLines(), "unit lcl_Object_obj_menu_Other_11").size(), 1u);
}

// Pad 1 is scanned before pad 0 and the keyboard: its button and a key
// released in the same step give pad 1's action only. A stick held down
// moves the cursor once.
TEST_P(GameMenuCursorPathTest, PadsBeforeKeysAndOneMovePerPush)
{
    Boot();
    EnterMenu();
    std::unique_ptr<CPassThroughInputs> passThrough;
    if (GetParam()) passThrough = std::make_unique<CPassThroughInputs>();
    const int32_t first = m_harness->AttachPad();
    const int32_t second = m_harness->AttachPad();
    m_harness->Step(2);
    ASSERT_EQ(Game_Real(*Game_Global(V::gamepad_devices)), 2.0);
    Select(3);
    m_harness->SetPadButton(second, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    m_harness->KeyDown(SDLK_UP);
    m_harness->Step(1);
    m_harness->SetPadButton(second, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    m_harness->KeyUp(SDLK_UP);
    m_harness->Step(2);
    EXPECT_EQ(Selection(), 4.0) << "pad 1's next, not the key's previous";

    m_harness->SetPadAxis(first, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    m_harness->Step(6);
    EXPECT_EQ(Selection(), 5.0) << "one push, one move";
    m_harness->SetPadAxis(first, SDL_CONTROLLER_AXIS_LEFTY, 0);
    m_harness->Step(1);
    m_harness->SetPadAxis(first, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    m_harness->Step(3);
    EXPECT_EQ(Selection(), 4.0) << "pushed up";

    // Accept held on pad 0 lights the button of item 4 (user event 12).
    CInstance* menu = m_harness->Instances(kMenuObject)[0];
    m_harness->SetPadAxis(first, SDL_CONTROLLER_AXIS_LEFTY, 0);
    m_harness->SetPadButton(first, SDL_CONTROLLER_BUTTON_A, true);
    m_harness->Step(1);
    EXPECT_EQ(Game_Real(*Game_Element(Game_Self(menu, V::activated), 12)), 1.0);
    m_harness->SetPadButton(first, SDL_CONTROLLER_BUTTON_A, false);
    m_harness->Step(2);
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();

    // A key of the next list, then Shift+Tab, in pad 0's pass after both
    // pads'.
    Select(3);
    Tap(SDLK_DOWN);
    EXPECT_EQ(Selection(), 4.0);
    m_harness->KeyDown(SDLK_LSHIFT);
    Tap(SDLK_TAB);
    m_harness->KeyUp(SDLK_LSHIFT);
    m_harness->Step(1);
    EXPECT_EQ(Selection(), 3.0);
}

INSTANTIATE_TEST_SUITE_P(OwnAndPassedOn, GameMenuCursorPathTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& passedOn) {
                             return passedOn.param ? "PassedOn" : "Own";
                         });

// The intro ends a step after Space, Enter or Escape is released.
TEST(GameIntroSkip, AReleasedKeyLeavesForTheMenuNextFrame)
{
    for (int32_t key : {SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE}) {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine(kEnglishSave));
        CEngineHarness harness(std::move(file));
        ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
        harness.Step(3);
        harness.KeyDown(key);
        harness.Step(1);
        harness.KeyUp(key);
        harness.Step(1);
        EXPECT_EQ(harness.Room(), 0) << key;
        harness.Step(1);
        EXPECT_EQ(harness.Room(), 2) << key;
    }
}

// With pads 0 and 2 both releasing face 1 in one step, the highest slot
// becomes the game's pad.
TEST(GameIntroSkip, AConfirmingPadBecomesTheGamesPad)
{
    SHarnessDataFile file = GameFile();
    file.boot = WithSave(SaveLine(kEnglishSave));
    CEngineHarness harness(std::move(file));
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    const int32_t pads[3] = {harness.AttachPad(), harness.AttachPad(), harness.AttachPad()};
    harness.Step(3);
    ASSERT_EQ(Game_Real(harness.GameSlot(int32_t(V::gamepad_devices))), 3.0);
    harness.SetPadButton(pads[0], SDL_CONTROLLER_BUTTON_A, true);
    harness.SetPadButton(pads[2], SDL_CONTROLLER_BUTTON_A, true);
    harness.Step(1);
    harness.SetPadButton(pads[0], SDL_CONTROLLER_BUTTON_A, false);
    harness.SetPadButton(pads[2], SDL_CONTROLLER_BUTTON_A, false);
    harness.Step(1);
    EXPECT_EQ(harness.Room(), 0);
    EXPECT_EQ(Game_Real(harness.GameSlot(int32_t(V::gp))), 2.0);
    harness.Step(1);
    EXPECT_EQ(harness.Room(), 2);
    EXPECT_EQ(Game_Real(harness.GameSlot(int32_t(V::keyMode), kGlobeId)), 1.0);
}
