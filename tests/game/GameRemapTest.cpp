// The per-pad control tables as the remapping script writes them, one
// table of cases over platforms, pad rows and slots, with the pads and the
// platform answered by the fakes; and the model descriptions checked byte
// for byte against their lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "GameInputFakes.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"
#include "game/GamePadModels.h"

using namespace game_test;

namespace {

using V = EGameVar;

constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";

// The tables in the order of a row's cells.
constexpr V kTables[kPadControlCount] = {
    V::gp_face1_2, V::gp_face2_2, V::gp_face3_2, V::gp_face4_2, V::gp_padu_2,   V::gp_padd_2,   V::gp_padl_2,
    V::gp_padr_2,  V::gp_start_2, V::gp_select_2, V::gp_axislh_2, V::gp_axislv_2, V::gp_axisrh_2, V::gp_axisrv_2,
};
// The engine's logical controls, the defaults.
const std::vector<double> kDefaults = {32769, 32770, 32771, 32772, 32781, 32782, 32783,
                                       32784, 32778, 32777, 32785, 32786, 32787, 32788};
// What the right stick holds where the script never writes it.
constexpr double kUntouched = 555;

std::vector<double> With(std::map<int32_t, double> changes)
{
    std::vector<double> controls = kDefaults;
    for (const auto& [control, value] : changes) controls[size_t(control)] = value;
    return controls;
}

class GameRemapTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine(kEnglishSave));
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(m_globe, nullptr);
        m_fake = std::make_unique<CFakeInputs>();
    }
    void TearDown() override { m_fake.reset(); }

    SFakeInputs& Fake() { return m_fake->Inputs(); }

    // Runs the script as the controller's Begin Step does, over `slots`
    // pads, with the right stick of every slot preset to kUntouched.
    void Remap(double slots)
    {
        for (int32_t slot = 0; slot < 8; ++slot)
            for (V table : {V::gp_axisrh_2, V::gp_axisrv_2})
                Game_Assign(Game_ElementForWrite(Game_Global(table), slot), kUntouched);
        Game_Assign(Game_Global(V::gamepad_devices), slots);
        Game_Script(lcl_Script_scr_remap_gamepads, m_globe, m_globe);
    }

    static std::vector<double> Controls(int32_t slot)
    {
        std::vector<double> controls;
        for (V table : kTables) controls.push_back(Game_Real(*Game_Element(Game_Global(table), slot)));
        return controls;
    }

    double Ready(int32_t slot) const
    {
        return Game_Real(*Game_Element(Game_Self(m_globe, V::gp_ready), slot));
    }

    std::unique_ptr<CEngineHarness> m_harness;
    CInstance* m_globe = nullptr;
    std::unique_ptr<CFakeInputs> m_fake;
};

} // namespace

// Every row's descriptions, byte for byte: their lengths as the model
// table gives them, and the rows the other tests name.
TEST(GamePadModels, DescriptionsKeepTheirSpaces)
{
    const std::map<std::string, std::vector<size_t>> kLengths = {
        {"W1", {12}}, {"W2", {27}}, {"W3", {27}}, {"W4", {12}}, {"W5", {11}}, {"W6", {23}}, {"W7", {14}},
        {"W8", {11}}, {"W9", {50}}, {"W10", {32}}, {"W11", {14, 15, 7}}, {"W12", {7}}, {"W13", {16}},
        {"W14", {19}}, {"W15", {28}}, {"W16", {24}}, {"W17", {15}}, {"M1", {15}}, {"M2", {12}}, {"M3", {16}},
        {"M4", {41}}, {"M5", {17}}, {"M6", {22}}, {"M7", {25}}, {"M8", {17}}, {"M9", {17}}, {"M10", {27}},
        {"M11", {12}}, {"M12", {11}}, {"M13", {23}}, {"M14", {12}}, {"M15", {16}}, {"M16", {27}}, {"M17", {19}},
        {"M18", {28}}, {"M19", {24}}, {"M20", {11}}, {"M21", {20}}, {"A1", {32}}, {"A2", {44}}, {"A3", {22}},
        {"A4", {19}},
    };
    std::map<std::string, int32_t> seen;
    for (int32_t r = 0; r < kGamePadModelCount; ++r) {
        const SGamePadModel& model = kGamePadModels[r];
        ASSERT_EQ(kLengths.count(model.row), 1u) << model.row;
        const std::vector<size_t>& lengths = kLengths.at(model.row);
        for (size_t d = 0; d < 3; ++d) {
            if (d < lengths.size()) {
                ASSERT_NE(model.descriptions[d], nullptr) << model.row;
                EXPECT_EQ(std::strlen(model.descriptions[d]), lengths[d]) << model.row << " " << d;
            } else {
                EXPECT_EQ(model.descriptions[d], nullptr) << model.row;
            }
        }
        ++seen[model.row];
    }
    EXPECT_EQ(seen.size(), kLengths.size());
    EXPECT_EQ(seen["M17"], 2) << "one row for each count pair";
    EXPECT_EQ(seen["M20"], 2) << "one row for each pad";
    EXPECT_STREQ(kGamePadModels[0].descriptions[0], "USB Gamepad ");
    EXPECT_STREQ(kGamePlayStationWord, "PLAYSTATION");
}

// One table: platform, probe, the pad in a slot, and the controls the slot
// ends with.
TEST_F(GameRemapTest, RowsAndSlotsByPlatform)
{
    struct SCase {
        const char* what;
        double os;
        bool probe;
        double extension;
        int32_t slot;
        SFakePad pad;
        std::vector<double> controls;
    };
    const auto untouchedRight = [](std::map<int32_t, double> changes) {
        changes[kPadRightH] = kUntouched;
        changes[kPadRightV] = kUntouched;
        return With(changes);
    };
    const SCase kCases[] = {
        {"mac, probe false", 1, false, 0, 0, {true, "USB Gamepad ", 11, 6}, With({{kPadSelect, 16}})},
        {"mac, probe false, unplugged", 1, false, 0, 1, {false}, With({{kPadSelect, 16}})},
        {"M1", 1, true, 0, 0, {true, "Android Gamepad", 15, 8},
         With({{kPadFace3, 3}, {kPadFace4, 4}, {kPadStart, 11}, {kPadSelect, 10}})},
        {"M5", 1, true, 0, 2, {true, "Bluetooth Gamepad", 310, 9},
         With({{0, 295}, {1, 296}, {2, 298}, {3, 299}, {kPadStart, 306}, {kPadSelect, 305}, {kPadLeftH, 3},
               {kPadLeftV, 4}, {kPadRightH, 7}, {kPadRightV, 8}})},
        {"M15", 1, true, 0, 0, {true, "VR BOX          ", 293, 5},
         With({{0, 7}, {1, 0}, {2, 10}, {3, 11}, {kPadDown, -1}, {kPadRight, -1}, {kPadStart, 13}})},
        {"M15 one space short", 1, true, 0, 0, {true, "VR BOX         ", 293, 5}, kDefaults},
        {"M20 right", 1, true, 0, 0, {true, "Joy-Con (R)", 16, 1190},
         With({{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, -1}, {5, -1}, {6, -1}, {7, -1}, {kPadStart, 9}, {kPadSelect, -1},
               {kPadLeftH, 1184}, {kPadLeftV, 1185}, {kPadRightH, -1}, {kPadRightV, -1}})},
        {"M20 left", 1, true, 0, 0, {true, "Joy-Con (L)", 16, 1190},
         With({{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, -1}, {5, -1}, {6, -1}, {7, -1}, {kPadStart, 8}, {kPadSelect, -1},
               {kPadLeftH, 1184}, {kPadLeftV, 1185}, {kPadRightH, -1}, {kPadRightV, -1}})},
        {"M20 another text", 1, true, 0, 0, {true, "OUYA Game Controller", 16, 1190}, kDefaults},
        {"M21", 1, true, 0, 0, {true, "OUYA Game Controller", 19, 20},
         With({{0, 3}, {1, 6}, {2, 4}, {3, 5}, {4, 11}, {5, 12}, {6, 13}, {7, 14}, {kPadStart, 8}, {kPadSelect, 7},
               {kPadLeftH, -1}, {kPadLeftV, -1}, {kPadRightH, -1}, {kPadRightV, -1}})},
        {"M18 not ready", 1, true, 0, 0, {true, "Core (Plus) Wired Controller", 14, 6, {{4, -1}, {5, 0}}},
         With({{0, 2}, {1, 1}, {2, 3}, {3, 0}, {kPadLeftH, 2}, {kPadLeftV, 3}, {kPadRightH, -1}, {kPadRightV, -1}})},
        {"M18 ready", 1, true, 0, 0, {true, "Core (Plus) Wired Controller", 14, 6, {{4, 0}, {5, 0}}},
         With({{0, 2}, {1, 1}, {2, 3}, {3, 0}, {kPadLeftH, 2}, {kPadLeftV, 3}, {kPadRightH, 4}, {kPadRightV, 5}})},
        {"W slot 3 keeps defaults", 0, false, 0, 3, {true, "USB Gamepad ", 10, 5}, untouchedRight({})},
        {"W1 at slot 4", 0, false, 0, 4, {true, "USB Gamepad ", 10, 5},
         untouchedRight({{0, 1}, {1, 2}, {2, 0}, {3, 3}, {kPadLeftV, 4}})},
        {"W1 in lower case", 0, false, 0, 4, {true, "usb gamepad ", 10, 5}, untouchedRight({})},
        {"W11 second text", 0, false, 0, 5, {true, "GamePad Pro USB", 17, 4}, untouchedRight({{kPadSelect, 16}})},
        {"W16", 0, false, 0, 4, {true, "NVIDIA Controller v01.04", 22, 8},
         untouchedRight({{0, 11}, {1, 10}, {2, 9}, {3, 8}, {4, 18}, {5, 20}, {6, 21}, {7, 19}, {kPadStart, 3},
                         {kPadSelect, 13}})},
        {"linux", 6, false, 0, 0, {true, "USB Gamepad ", 10, 5}, untouchedRight({{kPadSelect, 16}})},
        {"other platform", 42, false, 0, 0, {true, "USB Gamepad ", 10, 5}, untouchedRight({})},
        {"android", 4, false, 0, 0, {true, "Wireless Controller"},
         untouchedRight({{0, 2}, {1, 1}, {2, 3}, {3, 0}, {kPadStart, 9}, {kPadSelect, 8}})},
        {"android A1", 4, false, 0, 0, {true, "SZMy-power LTD CO.  Dual Box WII"},
         untouchedRight({{0, 1}, {1, 2}, {2, 0}, {3, 3}, {kPadStart, 9}, {kPadSelect, 8}})},
        {"android A4", 4, false, 0, 0, {true, "HuiJia  USB GamePad"},
         untouchedRight({{0, 1}, {1, 2}, {2, 0}, {3, 3}, {kPadStart, 9}, {kPadSelect, 8}})},
        {"android A4 one space", 4, false, 0, 0, {true, "HuiJia USB GamePad"},
         untouchedRight({{0, 2}, {1, 1}, {2, 3}, {3, 0}, {kPadStart, 9}, {kPadSelect, 8}})},
        {"android, the extension takes it", 4, false, 1, 0, {true, "HuiJia  USB GamePad"},
         untouchedRight({{kPadSelect, 27}})},
    };
    for (const SCase& c : kCases) {
        Fake().osType = c.os;
        Fake().probeDeletes = c.probe;
        Fake().extension = c.extension;
        Fake().pads.assign(size_t(c.slot) + 1, SFakePad{false});
        Fake().pads[size_t(c.slot)] = c.pad;
        Game_Assign(Game_Self(m_globe, V::old_gamepad_count), 0.0);
        Remap(c.slot + 1);
        EXPECT_EQ(Controls(c.slot), c.controls) << c.what;
        if (c.os == 1) {
            EXPECT_EQ(Game_Real(*Game_Self(m_globe, V::old_gamepad_count)), c.slot + 1.0) << c.what;
            if (!c.pad.connected) {
                EXPECT_EQ(Ready(c.slot), 0.0) << c.what;
            }
        }
    }
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// Without the probe every pad is still asked for its description and
// counts, in that order, and the slots above the count keep their tables.
TEST_F(GameRemapTest, ThisPlatformReadsEveryPadAndMovesSelect)
{
    Fake().pads = {SFakePad{true, "a", 4, 2}, SFakePad{true, "b", 4, 2}};
    Remap(2);
    Fake().calls.clear();
    Game_Assign(Game_ElementForWrite(Game_Global(V::gp_face1_2), 2), 7.0);
    Remap(2);
    EXPECT_EQ(Fake().calls,
              (std::vector<std::string>{"gamepad_is_connected(1)", "gamepad_get_description(1)",
                                        "gamepad_axis_count(1)", "gamepad_button_count(1)", "gamepad_is_connected(0)",
                                        "gamepad_get_description(0)", "gamepad_axis_count(0)",
                                        "gamepad_button_count(0)"}));
    EXPECT_EQ(Controls(0), With({{kPadSelect, 16}}));
    EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::gp_face1_2), 2)), 7.0);
}

// The ready tests: once the extra axes read something other than -1 the
// remapped stick stays, even when they rest at -1 again; an unplugged
// slot and a newly counted slot start over.
TEST_F(GameRemapTest, ReadyAxesAreRememberedPerSlot)
{
    Fake().probeDeletes = true;
    Fake().pads = {SFakePad{true, "USB Gamepad ", 11, 6, {{4, -1}}}};
    Game_Assign(Game_Self(m_globe, V::old_gamepad_count), 0.0);
    const std::vector<double> waiting =
        With({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {kPadLeftH, 3}, {kPadRightH, 3}, {kPadRightV, 2}});
    Remap(1);
    EXPECT_EQ(Controls(0), waiting);
    Fake().pads[0].axisValues[4] = 0.25;
    Remap(1);
    std::vector<double> ready = waiting;
    ready[kPadLeftV] = 4;
    EXPECT_EQ(Controls(0), ready);
    Fake().pads[0].axisValues[4] = -1;
    Remap(1);
    EXPECT_EQ(Controls(0), ready) << "kept once set";

    Fake().pads[0].connected = false;
    Remap(1);
    Fake().pads[0].connected = true;
    Remap(1);
    EXPECT_EQ(Controls(0), waiting) << "unplugging forgets it";

    // M17: 4 and 5 with 14 buttons and 64 axes, 7 and 8 with 16 and 62.
    for (const auto& [buttons, axes, first] : {std::tuple{14.0, 64.0, 4}, std::tuple{16.0, 62.0, 7}}) {
        Fake().pads = {SFakePad{true, "Wireless Controller", buttons, axes, {{first, -1}, {first + 1, 0}}}};
        Game_Assign(Game_Self(m_globe, V::old_gamepad_count), 0.0);
        Remap(1);
        const std::vector<double> before =
            With({{0, 1}, {1, 2}, {2, 0}, {3, 3}, {kPadRightH, -1}, {kPadRightV, -1}});
        EXPECT_EQ(Controls(0), before) << axes;
        Fake().pads[0].axisValues[first] = 0;
        Remap(1);
        EXPECT_EQ(Controls(0), With({{0, 1}, {1, 2}, {2, 0}, {3, 3}, {kPadRightH, first}, {kPadRightV, first + 1}}))
            << axes;
    }

    // A second slot counted later starts not ready; the first keeps its own.
    Fake().pads.push_back(SFakePad{true, "USB Gamepad ", 13, 7, {{4, -1}}});
    Remap(2);
    EXPECT_EQ(Ready(0), 1.0);
    EXPECT_EQ(Ready(1), 0.0);
    EXPECT_EQ(Game_Real(*Game_Self(m_globe, V::old_gamepad_count)), 2.0);
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// The defaults reach every scanned slot whatever a table holds before: a
// number, a row too short for the top slot, a row another variable owns
// (which keeps its own elements); slots above the count keep theirs, and
// a count that is not whole scans the slots its passes truncate to.
TEST_F(GameRemapTest, DefaultsReachEveryTableShape)
{
    const auto setElement = [](ScriptValue* table, int32_t slot, double value) {
        Game_Assign(Game_ElementForWrite(table, slot), value);
    };
    ScriptValue* owner = Game_Global(V::award);
    setElement(owner, 0, 41);
    setElement(owner, 2, 43);
    Game_Assign(Game_Global(V::gp_face1_2), 7.0);
    Game_Assign(Game_Global(V::gp_face2_2), 0.0);
    setElement(Game_Global(V::gp_face2_2), 0, 5);
    Game_Assign(Game_Global(V::gp_face3_2), *owner);
    setElement(Game_Global(V::gp_face4_2), 5, 99);
    // Rows of the tables' own that hold a text or a bool among numbers:
    // each cell ends a number, the text let go.
    for (int32_t slot = 0; slot < 3; ++slot) {
        setElement(Game_Global(V::gp_padu_2), slot, 1);
        setElement(Game_Global(V::gp_padd_2), slot, 1);
    }
    Game_AssignText(Game_ElementForWrite(Game_Global(V::gp_padu_2), 1), "held text");
    *Game_ElementForWrite(Game_Global(V::gp_padd_2), 2) = ScriptValue::FromBool(true);
    Fake().pads.assign(3, SFakePad{true, "a", 4, 2});
    Remap(3);
    for (int32_t slot = 0; slot < 3; ++slot) {
        std::vector<double> controls = With({{kPadSelect, 16}});
        EXPECT_EQ(Controls(slot), controls) << slot;
        for (V table : kTables)
            EXPECT_EQ(Game_Element(Game_Global(table), slot)->kind, uint32_t(KIND_NUMBER)) << slot;
    }
    EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::gp_face4_2), 5)), 99.0) << "above the count";
    EXPECT_EQ(Game_Real(*Game_Element(owner, 0)), 41.0) << "the owner's row is not written";
    EXPECT_EQ(Game_Real(*Game_Element(owner, 2)), 43.0);

    // 2.5 pads: passes at 1.5 and 0.5, so slots 1 and 0; slot 2 keeps 7.
    for (int32_t slot = 0; slot < 3; ++slot) setElement(Game_Global(V::gp_face1_2), slot, 7);
    Remap(2.5);
    EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::gp_face1_2), 0)), 32769.0);
    EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::gp_face1_2), 1)), 32769.0);
    EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::gp_face1_2), 2)), 7.0);
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}
