// The keyboard and mouse state: the once-a-frame latch of the event side
// (written here as the view writes it) into the frame side that fixes
// pressed and released flags for a frame, the keyboard string, the key map
// and the setters' bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "IO/IO_Main.h"

namespace {

class IOMainTest : public ::testing::Test {
protected:
    void SetUp() override { IO_Init(); }
    void TearDown() override { IO_Init(); }

    // A key going down or up on the event side, as the view's handlers do.
    static void RawKey(int32_t key, bool down)
    {
        if (down) {
            if (IO_RawKeyState.held[key] == 0) IO_RawKeyState.pressed[key] = 1;
            IO_RawKeyState.held[key] = 1;
            IO_RawKeyState.currentKey = key;
            IO_RawKeyState.lastKey = key;
        } else {
            IO_RawKeyState.released[key] = 1;
            IO_RawKeyState.held[key] = 0;
        }
    }

    static void RawButton(uint32_t bit, bool down)
    {
        if (down) {
            IO_RawMouseState.buttons |= bit;
            IO_RawMouseState.buttonsWentDown |= bit;
        } else {
            IO_RawMouseState.buttons &= ~bit;
            IO_RawMouseState.buttonsWentUp |= bit;
        }
    }
};

TEST_F(IOMainTest, TheLatchCarriesTheEventSideIntoTheFrame)
{
    RawKey(65, true);
    IO_RawKeyState.text[0] = 'h';
    IO_RawKeyState.text[1] = 0xE9;
    IO_RawKeyState.textLength = 2;
    IO_RawKeyState.lastChar = 0xE9;
    IO_RawMouseState.x = 31;
    IO_RawMouseState.y = 41;
    RawButton(kIOButtonBitLeft, true);
    IO_RawMouseState.wheelUp = 1;
    IO_RawMouseState.wheelDown = 1;

    EXPECT_FALSE(IO_KeyDown(65)) << "nothing reaches the frame before the latch";
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(65));
    EXPECT_TRUE(IO_KeyPressed(65));
    EXPECT_EQ(IO_GetCurrentKey(), 65);
    EXPECT_EQ(IO_GetLastKey(), 65);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h\xC3\xA9");
    EXPECT_EQ(IO_GetLastChar(), 0xE9);
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_FALSE(IO_MouseWheelDown(0)) << "one wheel direction a frame";
    EXPECT_EQ(IO_GetMouseWindowX(0), 31);
    EXPECT_EQ(IO_GetMouseWindowY(0), 41);

    IO_Update();
    EXPECT_TRUE(IO_KeyDown(65));
    EXPECT_FALSE(IO_KeyPressed(65)) << "pressed lasts one frame";
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
    EXPECT_FALSE(IO_MouseWheelUp(0));

}

// Every code reaches the frame, 255 included.
TEST_F(IOMainTest, KeyCode255IsHeldPressedAndReleased)
{
    RawKey(255, true);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(255));
    EXPECT_TRUE(IO_KeyDown(255));
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed(255));
    EXPECT_TRUE(IO_KeyDown(255));
    RawKey(255, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased(255));
    EXPECT_FALSE(IO_KeyDown(255));
}

// A press and release between two latches still shows both for one frame.
TEST_F(IOMainTest, LatchFixesPressAndReleaseForOneFrame)
{
    RawKey(88, true);
    RawKey(88, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(88));
    EXPECT_TRUE(IO_KeyReleased(88));
    EXPECT_FALSE(IO_KeyDown(88));
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed(88) || IO_KeyReleased(88));
}

// All three buttons reach the frame, and a click that goes down and up
// between two frames is pressed and released in the next one, not held.
TEST_F(IOMainTest, ButtonClicksBetweenFramesAreNotLost)
{
    RawButton(kIOButtonBitMiddle, true);
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonDown(3, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(3, 0));

    RawButton(kIOButtonBitMiddle, false);
    RawButton(kIOButtonBitRight, true);
    RawButton(kIOButtonBitRight, false);
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonDown(3, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(3, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));

    IO_Update();
    EXPECT_FALSE(IO_MouseButtonPressed(2, 0) || IO_MouseButtonReleased(2, 0) || IO_MouseButtonReleased(3, 0));
}

// Clearing forgets the frame's keys, but a key still physically held is
// held again after the next latch.
TEST_F(IOMainTest, ClearKeepsPhysicallyHeldKeysForTheNextLatch)
{
    RawKey(68, true);
    IO_SetKeyboardString("abc");
    IO_Update();
    IO_Clear();
    EXPECT_FALSE(IO_KeyDown(68));
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(68));
    EXPECT_FALSE(IO_KeyPressed(68));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "") << "the typed text was cleared on both sides";
}

TEST_F(IOMainTest, KeyboardStringHoldsAtMost1024Characters)
{
    const std::string longText(2000, 'q');
    IO_SetKeyboardString(longText.c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'q'));
    EXPECT_EQ(IO_RawKeyState.textLength, 1024);
    IO_SetKeyboardString("\xE2\x82\xAC" "1");
    EXPECT_EQ(IO_RawKeyState.textLength, 2);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "\xE2\x82\xAC" "1");
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_EQ(IO_RawKeyState.textLength, 0);
}

// Setting the last key ends the pending current key: after the next latch
// keyboard_key is 0 unless another key went down.
TEST_F(IOMainTest, SettingTheLastKeyClearsThePendingCurrentKey)
{
    RawKey(70, true);
    IO_SetLastKey(300);
    EXPECT_EQ(IO_GetLastKey(), 300);
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 300);
    EXPECT_TRUE(IO_KeyDown(70)) << "the key itself stays held";
    RawKey(71, true);
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 71);
}

TEST_F(IOMainTest, TheKeyMapTranslatesCodes0To255Only)
{
    EXPECT_EQ(IO_MapKey(65), 65);
    IO_SetKeyMap(65, 66);
    IO_SetKeyMap(256, 1);
    IO_SetKeyMap(-1, 1);
    EXPECT_EQ(IO_MapKey(65), 66);
    EXPECT_EQ(IO_GetKeyMap(65), 66);
    EXPECT_EQ(IO_MapKey(256), 256);
    EXPECT_EQ(IO_MapKey(-1), -1);
    IO_ResetKeyMap();
    EXPECT_EQ(IO_MapKey(65), 65);
}

TEST_F(IOMainTest, SettersAndGettersCheckTheirRanges)
{
    IO_SetMouseButton(2, 9);
    IO_SetMouseButton(4, 0);
    IO_SetMouseButton(1, 10);
    IO_SetLastMouseButton(3, 0);
    IO_SetLastMouseButton(0, 0);
    EXPECT_EQ(IO_GetMouseButton(9), 2);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseButton(10), 0);
    EXPECT_EQ(IO_GetMouseButton(-1), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 3);

    IO_SetCurrentKey(200);
    IO_SetCurrentKey(256);
    IO_SetCurrentKey(-1);
    EXPECT_EQ(IO_GetCurrentKey(), 200);
    IO_SetLastChar(0x12345);
    EXPECT_EQ(IO_GetLastChar(), 0x2345);

    for (int32_t outside : {-1, 256}) {
        EXPECT_FALSE(IO_KeyDown(outside));
        EXPECT_FALSE(IO_KeyPressed(outside));
    }
    EXPECT_FALSE(IO_MouseButtonDown(0, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, 10));
    EXPECT_FALSE(IO_MouseWheelUp(-1));
}

}  // namespace
