// The controller side of the system gamepad back end over virtual
// controllers: the record of each slot (the button layout with its pressed
// copies, triggers and sticks scaled to [-1, 1]), the kinds, and a plain
// joystick looked up by its GUID.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Host/Gamepad.h"
#include "support/VirtualPads.h"

namespace {

// The GUIDs the lookup was asked about, and the line it answers.
std::vector<std::string> s_asked;
// The mapping line Lookup returns for whichever GUID it is asked about. SetUp empties it, so a
// joystick stays unrecognised until a test fills it in.
std::string s_answer;

// Writes two lowercase digits a byte, in order, so byte 0x03 becomes "03" and the text can be
// compared with what CVirtualPads::GUID returns.
std::string Hex(const uint8_t guid[kHostGamepadGUIDBytes])
{
    std::string text;
    char digits[3];
    for (int32_t i = 0; i < kHostGamepadGUIDBytes; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", guid[i]);
        text += digits;
    }
    return text;
}

std::string Lookup(const uint8_t guid[kHostGamepadGUIDBytes])
{
    s_asked.push_back(Hex(guid));
    return s_answer;
}

class HostGamepad : public testing::Test {
protected:
    void SetUp() override
    {
        s_asked.clear();
        s_answer.clear();
    }
    // Runs before m_pads is destroyed, so the back end stops while the virtual controllers still
    // exist. It also runs after the test that never calls HostGamepad_Start.
    void TearDown() override { HostGamepad_Stop(); }

    void Poll() { HostGamepad_Poll(m_slots, Lookup); }

    CVirtualPads m_pads;
    SHostGamepadSlot m_slots[kHostGamepadSlots];
};

TEST_F(HostGamepad, NothingIsPresentBeforeTheStart)
{
    m_pads.Attach(EHarnessPad::kExtended);
    Poll();
    for (const SHostGamepadSlot& slot : m_slots) EXPECT_FALSE(slot.present);
}

TEST_F(HostGamepad, AnExtendedControllerFillsTheWholeLayout)
{
    ASSERT_TRUE(HostGamepad_Start());
    const int32_t pad = m_pads.Attach(EHarnessPad::kExtended);
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_X, true);
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_BACK, true);
    m_pads.SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    m_pads.SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    m_pads.SetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    Poll();
    const SHostGamepadSlot& slot = m_slots[0];
    ASSERT_TRUE(slot.present);
    EXPECT_EQ(slot.kind, kHostGamepadExtended);
    std::vector<int32_t> down;
    for (int32_t i = 0; i < kHostGamepadButtons; ++i)
        if (slot.buttons[i] != 0.0f) down.push_back(i);
    // Three buttons and one trigger that have a place fill seven entries, because the layout also
    // holds pressed copies.
    EXPECT_EQ(down, (std::vector<int32_t>{2, 5, 10, 13, 16, 20, 22})) << "back has no place in the layout";
    EXPECT_EQ(slot.buttons[22], 1.0f);
    EXPECT_EQ(slot.buttons[21], 0.0f) << "a trigger at rest";
    // Both ends must come out exact although the raw range is lopsided: -32768 / 32767 would give
    // about -1.00003, so one plain division by 32767 is not enough.
    EXPECT_EQ(slot.axes[0], -1.0f);
    EXPECT_EQ(slot.axes[1], 0.0f);
    EXPECT_EQ(slot.axes[3], 1.0f);
    EXPECT_TRUE(s_asked.empty()) << "a controller needs no lookup";
    for (int32_t i = 1; i < kHostGamepadSlots; ++i) EXPECT_FALSE(m_slots[i].present);
}

TEST_F(HostGamepad, AJoystickIsLookedUpByGUIDAndOpensOnceALineIsFound)
{
    ASSERT_TRUE(HostGamepad_Start());
    // This pad takes slot 0, which puts the joystick in slot 1.
    m_pads.Attach(EHarnessPad::kNoAxes);
    const int32_t stick = m_pads.Attach(EHarnessPad::kJoystick);
    m_pads.SetButton(stick, 3, true);
    Poll();
    EXPECT_EQ(m_slots[0].kind, kHostGamepadStandard);
    EXPECT_TRUE(m_slots[1].present);
    EXPECT_EQ(m_slots[1].kind, kHostGamepadUnrecognised);
    EXPECT_EQ(Hex(m_slots[1].guid), m_pads.GUID(stick));
    // One entry: the pad in slot 0 was not asked about, the joystick once.
    EXPECT_EQ(s_asked, std::vector<std::string>{m_pads.GUID(stick)});

    // An SDL mapping line: GUID, name, then pairs of control and raw input. a:b3 makes raw button
    // 3, held down above, the A button, which shows at index 0 and in its copy at 11.
    s_answer = m_pads.GUID(stick) + ",Harness Stick,a:b3,x:b0,leftx:a0,lefty:a1,";
    Poll();
    EXPECT_EQ(m_slots[1].kind, kHostGamepadStandard) << "sticks without triggers";
    EXPECT_EQ(m_slots[1].buttons[0], 1.0f);
    EXPECT_EQ(m_slots[1].buttons[11], 1.0f);
    // Drops what the two earlier polls recorded, so that the last check sees the third poll alone.
    s_asked.clear();
    Poll();
    EXPECT_TRUE(s_asked.empty()) << "opened, it is asked about no more";
}

}  // namespace
