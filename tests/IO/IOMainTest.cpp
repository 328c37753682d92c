// The keyboard and mouse state: SDL events reaching it through the event
// queue, the translation of keys to the engine's codes, the once-a-frame
// latch that fixes pressed and released flags for a frame, the keyboard
// string, and the setters' bounds.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>

#include "IO/IO_Main.h"

namespace {

class IOMainTest : public ::testing::Test {
protected:
    void SetUp() override { IO_Init(); }
    void TearDown() override { IO_Init(); }

    static SDL_Event KeyEvent(SDL_Keycode key, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = key;
        return event;
    }

    static SDL_Event TextEvent(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        return event;
    }

    static void Send(SDL_Event event) { IO_HandleSDLEvent(&event); }
};

// Through the real queue of the offscreen video driver, as the window's
// event loop hands them over.
TEST_F(IOMainTest, EventsPushedOnTheQueueReachTheFrameState)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event events[5] = {KeyEvent(SDLK_a, true), TextEvent("h\xC3\xA9")};
    events[2].type = SDL_MOUSEMOTION;
    events[2].motion.x = 30;
    events[2].motion.y = 40;
    events[3].type = SDL_MOUSEBUTTONDOWN;
    events[3].button.button = SDL_BUTTON_LEFT;
    events[3].button.x = 31;
    events[3].button.y = 41;
    events[4].type = SDL_MOUSEWHEEL;
    events[4].wheel.y = 1;
    for (SDL_Event& event : events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) IO_HandleSDLEvent(&event);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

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
    EXPECT_EQ(IO_GetMouseWindowX(0), 31);
    EXPECT_EQ(IO_GetMouseWindowY(0), 41);

    IO_Update();
    EXPECT_TRUE(IO_KeyDown(65));
    EXPECT_FALSE(IO_KeyPressed(65)) << "pressed lasts one frame";
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
    EXPECT_FALSE(IO_MouseWheelUp(0));
}

TEST_F(IOMainTest, KeysTranslateToTheEnginesCodes)
{
    struct SCase {
        SDL_Keycode sdl;
        int32_t vk;
    };
    const SCase cases[] = {
        {SDLK_a, 65},      {SDLK_z, 90},      {SDLK_0, 48},      {SDLK_9, 57},       {SDLK_LEFT, 37},
        {SDLK_UP, 38},     {SDLK_RIGHT, 39},  {SDLK_DOWN, 40},   {SDLK_SPACE, 32},   {SDLK_RETURN, 13},
        {SDLK_ESCAPE, 27}, {SDLK_LSHIFT, 16}, {SDLK_RCTRL, 17},  {SDLK_LALT, 18},    {SDLK_F1, 112},
        {SDLK_F12, 123},   {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},
    };
    for (const SCase& c : cases) {
        Send(KeyEvent(c.sdl, true));
        IO_Update();
        EXPECT_TRUE(IO_KeyPressed(c.vk)) << SDL_GetKeyName(c.sdl);
        EXPECT_EQ(IO_GetLastKey(), c.vk) << SDL_GetKeyName(c.sdl);
        Send(KeyEvent(c.sdl, false));
        IO_Update();
        EXPECT_TRUE(IO_KeyReleased(c.vk)) << SDL_GetKeyName(c.sdl);
        EXPECT_FALSE(IO_KeyDown(c.vk)) << SDL_GetKeyName(c.sdl);
    }
    Send(KeyEvent(SDLK_PRINTSCREEN, true));
    IO_Update();
    EXPECT_EQ(IO_GetLastKey(), 9) << "a key without a code changes nothing";
}

// A repeat of a held key is not a new press; a press and release between
// two latches still shows both for one frame.
TEST_F(IOMainTest, LatchFixesPressAndReleaseForOneFrame)
{
    Send(KeyEvent(SDLK_x, true));
    Send(KeyEvent(SDLK_x, false));
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(88));
    EXPECT_TRUE(IO_KeyReleased(88));
    EXPECT_FALSE(IO_KeyDown(88));
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed(88) || IO_KeyReleased(88));

    Send(KeyEvent(SDLK_x, true));
    IO_Update();
    SDL_Event repeat = KeyEvent(SDLK_x, true);
    repeat.key.repeat = 1;
    Send(repeat);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(88));
    EXPECT_FALSE(IO_KeyPressed(88));
}

// All three buttons reach the frame, and a click that goes down and up
// between two frames is pressed and released in the next one, not held.
TEST_F(IOMainTest, ButtonClicksBetweenFramesAreNotLost)
{
    const auto button = [](uint8_t which, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = which;
        return event;
    };
    Send(button(SDL_BUTTON_MIDDLE, true));
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonDown(3, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(3, 0));

    Send(button(SDL_BUTTON_MIDDLE, false));
    Send(button(SDL_BUTTON_RIGHT, true));
    Send(button(SDL_BUTTON_RIGHT, false));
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
    Send(KeyEvent(SDLK_d, true));
    Send(TextEvent("abc"));
    IO_Update();
    IO_Clear();
    EXPECT_FALSE(IO_KeyDown(68));
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(68));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "") << "the typed text was cleared on both sides";
}

TEST_F(IOMainTest, KeyboardStringHoldsAtMost1024CharactersAndBackspaceErases)
{
    const std::string longText(1100, 'q');
    IO_SetKeyboardString(longText.c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'q'));
    Send(TextEvent("r"));
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u) << "typing into a full string adds nothing";

    IO_SetKeyboardString("\xE2\x82\xAC" "1");
    Send(KeyEvent(SDLK_BACKSPACE, true));
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "\xE2\x82\xAC");
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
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
