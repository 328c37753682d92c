// The view's input side: physical keys to the engine's key codes, typed
// text and its erase, the modifier keys, the built-ins' fake presses, and
// the mouse (position in render pixels, buttons, control-click, wheel and
// the pointer record). Keys and text go through the engine harness, so the
// state is read as game code reads it after the frame's latch.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>

#include "Host/Window.h"
#include "IO/IO_Main.h"
#include "Graphics_API/Graphics_Device.h"
#include "Mac_Runner/ZQGLView.h"
#include "support/EngineHarness.h"

namespace {

SHarnessGame EmptyRoomGame()
{
    SHarnessGame game;
    game.objects = {{.name = "obj"}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    return game;
}

SDL_Event KeyEvent(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event ButtonEvent(uint8_t button, bool down, int32_t x = 0, int32_t y = 0)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

class ZQGLViewInput : public ::testing::Test {
protected:
    void SetUp() override { IO_Init(); }
    void TearDown() override { IO_Init(); }
};

} // namespace

// Each key pressed and released on its own frame: its code is the last key
// and is pressed, then released. A key the engine has no code for is 0,
// never its own number (grave would read as "2", forward delete as "U").
TEST_F(ZQGLViewInput, PhysicalKeysGiveTheEnginesCodes)
{
    const struct {
        int32_t sdlKey;
        int32_t code;
        int32_t notCode;
    } cases[] = {
        {SDLK_a, 65, 0},          {SDLK_z, 90, 0},         {SDLK_0, 48, 0},          {SDLK_9, 57, 0},
        {SDLK_F1, 112, 0},        {SDLK_F10, 121, 0},      {SDLK_F11, 128, 122},     {SDLK_F12, 129, 123},
        {SDLK_MINUS, 109, 0},     {SDLK_KP_MINUS, 109, 0}, {SDLK_BACKSPACE, 8, 0},   {SDLK_RETURN, 13, 0},
        {SDLK_KP_ENTER, 13, 0},   {SDLK_KP_0, 96, 0},      {SDLK_DELETE, 46, 85},    {SDLK_PAUSE, 19, 0},
        {SDLK_PRINTSCREEN, 44, 0}, {SDLK_INSERT, 45, 0},   {SDLK_LEFT, 37, 0},       {SDLK_PAGEDOWN, 34, 0},
        {SDLK_QUOTE, 222, 0},     {SDLK_BACKQUOTE, 0, 50}, {SDLK_EQUALS, 0, 61},     {SDLK_CAPSLOCK, 0, 20},
    };
    CEngineHarness harness(EmptyRoomGame());
    ASSERT_TRUE(harness.Booted());
    for (const auto& c : cases) {
        const char* name = SDL_GetKeyName(c.sdlKey);
        IO_SetLastKey(255);
        harness.KeyDown(c.sdlKey);
        harness.Step(1);
        EXPECT_EQ(IO_GetLastKey(), c.code) << name;
        EXPECT_EQ(IO_GetCurrentKey(), c.code) << name;
        if (c.code != 0) {
            EXPECT_TRUE(IO_KeyPressed(c.code) && IO_KeyDown(c.code)) << name;
        }
        EXPECT_FALSE(c.notCode != 0 && IO_KeyDown(c.notCode)) << name;
        harness.KeyUp(c.sdlKey);
        harness.Step(1);
        if (c.code != 0) {
            EXPECT_TRUE(IO_KeyReleased(c.code) && !IO_KeyDown(c.code)) << name;
        }
        EXPECT_EQ(IO_GetCurrentKey(), 0) << name;
        EXPECT_EQ(IO_GetLastKey(), c.code) << name;
    }
}

// A held key types its character once and is pressed once; "(" is typed
// like any other character; Backspace erases one character a press and
// leaves an empty string empty; text without a new key-down is dropped.
TEST_F(ZQGLViewInput, TypedTextAndItsErase)
{
    CEngineHarness harness(EmptyRoomGame());
    ASSERT_TRUE(harness.Booted());
    harness.KeyDown(SDLK_a);
    harness.TextInput("a");
    harness.Step(1);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "a");
    EXPECT_TRUE(IO_KeyPressed(65));
    EXPECT_EQ(IO_GetLastChar(), 'a');
    for (int32_t repeat = 0; repeat < 3; ++repeat) {
        harness.KeyDown(SDLK_a);
        harness.TextInput("a");
        harness.Step(1);
        EXPECT_EQ(std::string(IO_GetKeyboardString()), "a") << "auto-repeat " << repeat;
        EXPECT_FALSE(IO_KeyPressed(65)) << "auto-repeat " << repeat;
        EXPECT_TRUE(IO_KeyDown(65));
    }
    harness.KeyUp(SDLK_a);

    harness.KeyDown(SDLK_LSHIFT);
    harness.KeyDown(SDLK_9);
    harness.TextInput("(");
    harness.KeyUp(SDLK_9);
    harness.KeyUp(SDLK_LSHIFT);
    harness.TextInput("z");
    harness.Step(1);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "a(");
    EXPECT_EQ(IO_GetLastChar(), '(');

    for (const char* left : {"a", "", ""}) {
        harness.KeyDown(SDLK_BACKSPACE);
        harness.KeyUp(SDLK_BACKSPACE);
        harness.Step(1);
        EXPECT_EQ(std::string(IO_GetKeyboardString()), left);
        EXPECT_EQ(IO_GetLastChar(), 127);
    }
    EXPECT_EQ(IO_RawKeyState.textLength, 0);
}

// Left shift raises the combined code 16 and its own 160, the last key; a
// combined code stays down while the other side is held.
TEST_F(ZQGLViewInput, ModifierKeysRaiseTheCombinedAndTheSideCode)
{
    CEngineHarness harness(EmptyRoomGame());
    ASSERT_TRUE(harness.Booted());
    harness.KeyDown(SDLK_LSHIFT);
    harness.Step(1);
    EXPECT_TRUE(IO_KeyDown(16) && IO_KeyPressed(16));
    EXPECT_TRUE(IO_KeyDown(160) && IO_KeyPressed(160));
    EXPECT_EQ(IO_GetLastKey(), 160);

    harness.KeyDown(SDLK_RSHIFT);
    harness.KeyUp(SDLK_LSHIFT);
    harness.Step(1);
    EXPECT_TRUE(IO_KeyDown(16)) << "the right shift still holds it";
    EXPECT_TRUE(IO_KeyReleased(160));
    EXPECT_TRUE(IO_KeyDown(161));
    harness.KeyUp(SDLK_RSHIFT);
    harness.Step(1);
    EXPECT_TRUE(IO_KeyReleased(16) && IO_KeyReleased(161));

    const struct {
        int32_t sdlKey;
        int32_t combined;
        int32_t side;
    } others[] = {{SDLK_LCTRL, 17, 162}, {SDLK_RCTRL, 17, 163}, {SDLK_LALT, 18, 164},
                  {SDLK_RALT, 18, 165},  {SDLK_RGUI, 0, 91},    {SDLK_LGUI, 0, 92}};
    for (const auto& c : others) {
        harness.KeyDown(c.sdlKey);
        harness.Step(1);
        if (c.combined != 0) {
            EXPECT_TRUE(IO_KeyDown(c.combined)) << c.side;
        }
        EXPECT_TRUE(IO_KeyDown(c.side));
        EXPECT_EQ(IO_GetLastKey(), c.side);
        harness.KeyUp(c.sdlKey);
        harness.Step(1);
        EXPECT_FALSE(IO_KeyDown(c.side) || IO_KeyDown(c.combined));
    }
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "") << "modifiers type nothing";
}

// A full string gives up its oldest character for a new one.
TEST_F(ZQGLViewInput, AFullKeyboardStringDropsItsOldestCharacter)
{
    IO_SetKeyboardString(("r" + std::string(kIOKeyboardStringMax - 1, 'q')).c_str());
    ZQGLView::appendToIOString('x');
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(kIOKeyboardStringMax - 1, 'q') + "x");
    ZQGLView::appendToIOString(0x20AC);
    ZQGLView::appendToIOString(10);
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), 0) << "units outside 32-255 only end the last character";
    EXPECT_EQ(IO_RawKeyState.textLength, kIOKeyboardStringMax);
}

// The built-ins' presses go through the key map and type nothing; their
// release leaves the current key alone.
TEST_F(ZQGLViewInput, FakePressesAreMappedAndTypeNothing)
{
    IO_SetKeyMap(65, 66);
    Mac_FakeKeyDown(65);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(66) && IO_KeyDown(66));
    EXPECT_FALSE(IO_KeyDown(65));
    EXPECT_EQ(IO_GetLastKey(), 66);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    Mac_FakeKeyUp(65);
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased(66));
    EXPECT_EQ(IO_GetCurrentKey(), 66);
}

// The pointer record is held (0x80000002) while a button is, with bit 0
// on the first tick after a press. A control-click is the right button up
// to its release, even when control comes up first.
TEST_F(ZQGLViewInput, ButtonsControlClickAndThePointerRecord)
{
    ZQGLView view;
    view.QueueEvent(ButtonEvent(SDL_BUTTON_LEFT, true, 7, 9));
    view.updateEvents();
    EXPECT_EQ(IO_PointerSlots[0].state, int32_t(0x80000003u));
    EXPECT_EQ(IO_PointerSlots[0].x, 7);
    EXPECT_EQ(IO_PointerSlots[0].y, 9);
    EXPECT_TRUE(view.leftButtonDown());
    view.updateEvents();
    EXPECT_EQ(IO_PointerSlots[0].state, int32_t(0x80000002u));
    view.QueueEvent(ButtonEvent(SDL_BUTTON_LEFT, false));
    view.updateEvents();
    EXPECT_EQ(IO_PointerSlots[0].state, 0);

    view.QueueEvent(KeyEvent(SDL_SCANCODE_LCTRL, true));
    view.QueueEvent(ButtonEvent(SDL_BUTTON_LEFT, true));
    view.updateEvents();
    EXPECT_EQ(IO_RawMouseState.buttons, kIOButtonBitRight);
    EXPECT_EQ(IO_PointerSlots[0].state, int32_t(0x80000003u));
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    view.handleEvent(KeyEvent(SDL_SCANCODE_LCTRL, false));
    view.handleEvent(ButtonEvent(SDL_BUTTON_LEFT, false));
    EXPECT_EQ(IO_RawMouseState.buttons, 0u) << "no right button left stuck";
}

// The wheel reaches the frame as one flag per direction.
TEST_F(ZQGLViewInput, WheelFlags)
{
    CEngineHarness harness(EmptyRoomGame());
    ASSERT_TRUE(harness.Booted());
    harness.MouseWheel(2);
    harness.Step(1);
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_FALSE(IO_MouseWheelDown(0));
    harness.MouseWheel(-1);
    harness.Step(1);
    EXPECT_FALSE(IO_MouseWheelUp(0));
    EXPECT_TRUE(IO_MouseWheelDown(0));
    harness.Step(1);
    EXPECT_FALSE(IO_MouseWheelUp(0) || IO_MouseWheelDown(0));
}

// On a window, a point maps to the game area's pixels, which the game
// draws into as its window: the window's own pixels when the game does not
// keep its proportions, and with KeepAspectRatioFlag the pixels of the
// centred area of the render size's shape (a 160 x 100 game in a 64 x 48
// window: 64 x 40 between bars of 4), so a point on a bar falls outside.
TEST_F(ZQGLViewInput, PointsMapFromTheWindowToTheGameArea)
{
    ASSERT_TRUE(HostWindow_InitVideo(false));
    {
        CHostWindow window;
        ASSERT_TRUE(window.Create("view", 64, 48));
        ZQGLView view;
        ASSERT_TRUE(view.prepareGL(window.Handle()));
        view.updateMousePos(30, 20);
        EXPECT_EQ(IO_RawMouseState.x, 30);
        EXPECT_EQ(IO_RawMouseState.y, 20);
        view.setRenderSize(160, 100);
        const struct {
            bool keepAspect;
            int32_t x, y, mappedX, mappedY;
        } points[] = {{false, 0, 0, 0, 0},   {false, 64, 48, 64, 48}, {false, 32, 24, 32, 24},
                      {true, 0, 4, 0, 0},    {true, 32, 24, 32, 20},  {true, 63, 43, 63, 39},
                      {true, 10, 1, 10, -3}, {true, 10, 46, 10, 42}};
        for (const auto& p : points) {
            KeepAspectRatioFlag = p.keepAspect;
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.x = p.x;
            motion.motion.y = p.y;
            view.handleEvent(motion);
            EXPECT_EQ(IO_RawMouseState.x, p.mappedX) << p.keepAspect << ": " << p.x << "," << p.y;
            EXPECT_EQ(IO_RawMouseState.y, p.mappedY) << p.keepAspect << ": " << p.x << "," << p.y;
        }
        KeepAspectRatioFlag = false;
        view.handleEvent(ButtonEvent(SDL_BUTTON_RIGHT, true, 64, 0));
        EXPECT_EQ(IO_RawMouseState.x, 64) << "a button event moves the pointer too";
        IO_Update();
        EXPECT_EQ(IO_GetMouseWindowX(0), 64);
        EXPECT_EQ(IO_GetMouseWindowY(0), 0);
    }
    HostWindow_QuitVideo();
}

// The game area of a 640 x 480 game in windows of other shapes: bars at
// the sides of a wide window, above and below a tall one, none in a window
// of the game's shape, and none at all when the game does not keep its
// proportions or has no size.
TEST(ZQGLViewGameArea, TheGameShapeFitsCentredInTheDrawable)
{
    const struct {
        int32_t width, height, gameWidth, gameHeight;
        bool keepAspect;
        SGameArea expected;
    } cases[] = {
        {1000, 600, 640, 480, true, {100, 0, 800, 600}},  {1920, 1080, 640, 480, true, {240, 0, 1440, 1080}},
        {1280, 960, 640, 480, true, {0, 0, 1280, 960}},   {640, 600, 640, 480, true, {0, 60, 640, 480}},
        {641, 480, 640, 480, true, {0, 0, 640, 480}},     {1000, 600, 640, 480, false, {0, 0, 1000, 600}},
        {1000, 600, 0, 480, true, {0, 0, 1000, 600}},     {1, 1000, 640, 480, true, {0, 499, 1, 1}},
    };
    for (const auto& c : cases) {
        const SGameArea area = ZQGLView_FitGameArea(c.width, c.height, c.gameWidth, c.gameHeight, c.keepAspect);
        EXPECT_EQ(area.x, c.expected.x) << c.width << " x " << c.height;
        EXPECT_EQ(area.y, c.expected.y) << c.width << " x " << c.height;
        EXPECT_EQ(area.width, c.expected.width) << c.width << " x " << c.height;
        EXPECT_EQ(area.height, c.expected.height) << c.width << " x " << c.height;
    }
}
