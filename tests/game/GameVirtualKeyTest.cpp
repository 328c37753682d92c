// The on-screen keys in the built game, pressed with SDL mouse events: a
// language key performs its menu's user event, the box's edge is outside,
// and in a level the pause, resume and rage-bomb keys act on the HUD.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Function/Function_Instance.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"

using namespace game_test;

namespace {

using V = EGameVar;

constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";
constexpr int32_t kLanguageRoom = 1;
constexpr int32_t kSecondLanguageKey = 100283;
constexpr int32_t kCastleRoom = 6;
constexpr int32_t kCastleHudId = 100025;

class GameVirtualKeyTest : public testing::Test {
protected:
    void Boot()
    {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine(kEnglishSave));
        file.boot.tracedUnits = {"lcl_Object_obj_language_Other_11", "lcl_Object_obj_language_Other_12"};
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(m_globe, nullptr);
    }

    void Enter(int32_t room)
    {
        Game_Call(m_globe, m_globe, EGameFunction::room_goto, room);
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), room);
        m_globe = InstanceIdMap.Find(kGlobeId);
    }

    // Pressed in one step, released in the next.
    void Click(int32_t x, int32_t y)
    {
        m_harness->MouseMove(x, y);
        m_harness->MouseDown(EHarnessButton::kLeft);
        m_harness->Step(1);
        m_harness->MouseUp(EHarnessButton::kLeft);
        m_harness->Step(1);
    }

    size_t Runs(const std::string& unit) const
    {
        return EngineHarness_Lines(m_harness->TraceLines(), "unit " + unit + "()").size();
    }

    std::unique_ptr<CEngineHarness> m_harness;
    CInstance* m_globe = nullptr;
};

} // namespace

// Key 2 of the language room performs obj_language's user event 2 on its
// release; a click on the box's left edge is outside.
TEST_F(GameVirtualKeyTest, ALanguageKeyPerformsItsEvent)
{
    Boot();
    Enter(kLanguageRoom);
    const double width = Game_Real(m_harness->BuiltinVariable("sprite_width", kSecondLanguageKey));
    ASSERT_GT(width, 2.0);
    const double half = width / 2;
    ASSERT_EQ(half, std::floor(half)) << "the edge must be a whole pixel";
    Click(384 - int32_t(half), 280);
    EXPECT_EQ(Runs("lcl_Object_obj_language_Other_12"), 0u) << "on the edge";
    Click(384 - int32_t(half) + 1, 280);
    EXPECT_EQ(Runs("lcl_Object_obj_language_Other_12"), 1u);
    EXPECT_EQ(Runs("lcl_Object_obj_language_Other_11"), 0u);

    // Held, it lights the language's element 2 (back in the language room,
    // which the choice left for room 0).
    m_globe = InstanceIdMap.Find(kGlobeId);
    Enter(kLanguageRoom);
    CInstance* language = m_harness->Instances(34)[0];
    Game_Assign(Game_ElementForWrite(Game_Self(language, V::activated), 2), 0.0);
    m_harness->MouseDown(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(Game_Real(*Game_Element(Game_Self(language, V::activated), 2)), 1.0);
    m_harness->MouseUp(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// In a level: the HUD's key 3 at (640, 16) pauses; a press while paused
// locks the steering; the resume key resumes and removes keys 1 and 2. The
// HUD's rage key has a box 1.667 times its sprite.
TEST_F(GameVirtualKeyTest, LevelKeysPauseResumeAndBomb)
{
    Boot();
    Enter(kCastleRoom);
    CInstance* hud = InstanceIdMap.Find(kCastleHudId);
    ASSERT_NE(hud, nullptr);
    Game_Assign(Game_Self(hud, V::pause), 0.0);
    Game_Assign(Game_Self(hud, V::use_rage), 0.0);
    Game_Assign(Game_Global(V::rage), 0.0);
    Game_Assign(Game_Global(V::rhino_hit), 0.0);
    m_harness->Step(1);
    Click(638, 16);
    EXPECT_EQ(Game_Real(*Game_Self(hud, V::pause)), 1.0);
    std::vector<double> numbers;
    for (CInstance* key : m_harness->Instances(kKeyObject)) numbers.push_back(Game_Real(*Game_Self(key, V::number)));
    EXPECT_EQ(numbers, (std::vector<double>{1, 2})) << "key 3 is deactivated with the rest";
    EXPECT_EQ(Game_Real(*Game_Global(V::dont_move)), 0.0);

    m_harness->MouseMove(384, 280);
    m_harness->MouseDown(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(Game_Real(*Game_Global(V::dont_move)), 1.0) << "pressed while paused";
    m_harness->MouseUp(EHarnessButton::kLeft);
    m_harness->Step(2);
    EXPECT_EQ(Game_Real(*Game_Self(hud, V::pause)), 0.0);
    numbers.clear();
    for (CInstance* key : m_harness->Instances(kKeyObject)) numbers.push_back(Game_Real(*Game_Self(key, V::number)));
    EXPECT_EQ(numbers, (std::vector<double>{3, 4}));

    CInstance* rage = m_harness->Instances(kKeyObject)[1];
    EXPECT_DOUBLE_EQ(Game_Real(*Game_Self(rage, V::hit_box_scale)), 1.667);
    const double half = Game_Real(m_harness->BuiltinVariable("sprite_width", rage->id)) / 2;
    Game_Assign(Game_Global(V::rage), 50.0);
    Game_Assign(Game_Global(V::dont_move), 0.0);
    m_harness->MouseMove(320 + int32_t(half * 1.3), 280);
    m_harness->MouseDown(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(Game_Real(*Game_Global(V::dont_move)), 1.0) << "a bomb is ready: the press locks the steering";
    m_harness->MouseUp(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Instances(kRageBombObject).size(), 1u) << "inside the enlarged box";
    EXPECT_EQ(Game_Real(*Game_Global(V::dont_move)), 0.0) << "the bomb frees it";
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}
