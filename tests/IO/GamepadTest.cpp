// Gamepads: the state of one pad (dead zone, threshold, axes read as
// buttons, connection events), the system back end over virtual
// controllers (slots, kinds, translation, start as a one-frame pause, a
// joystick that game code maps), the helper library's back end through two
// fake libraries, and the gamepad built-ins.
#include <gtest/gtest.h>

#include <SDL.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Function/Function_Gamepad.h"
#include "IO/GamePad.h"
#include "Platform/PlatformPaths.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"
#include "support/VirtualPads.h"
#include "GamepadTestSupport.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// A NaN compares false with every number, so a check written as "below the low end or above the
// high end" lets it through. The cases that use it show that a NaN axis, button or motor speed
// reads as 0 and that a NaN setting is refused.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// No such folder is expected to exist, so loading fails and GamepadInitM takes the system back
// end, whatever lies beside the test program.
constexpr const char* kMissingLibrary = "/nonexistent/libRuvoGamepad.so";

// Every test starts with no pads and no back end (the shared reset) and
// leaves none, with the debug console's text kept and no posted event
// left behind.
class GamepadTest : public testing::Test {
protected:
    // Fixtures derived from this one call it first, because making the table and starting the back
    // end already write lines that the tests look for.
    void SetUp() override { DebugConsole = &m_log; }
    void TearDown() override
    {
        // The reset comes first, while m_log still exists to take the lines it writes. The events
        // are drained last, so that those posted by the reset itself don't reach the next test.
        Gamepad_Reset();
        Gamepad_LibraryPath = nullptr;
        TakePostedEvents();
    }

    // Constructed before SetUp redirects DebugConsole and, as members go in reverse order,
    // destroyed after m_log.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// ============================================================== one pad

// A connected pad in slot 0 of a table of two, its events taken.
class GamepadPad : public GamepadTest {
protected:
    // The pad has 4 buttons and 2 axes, the sizes that SetButtons and SetAxes rely on. It is
    // connected here because a pad reports counts of zero until then, and the event this posts is
    // taken so that a test sees just its own.
    void SetUp() override
    {
        GamepadTest::SetUp();
        LCGamePad::SetGamePadCount(2);
        // The table entry and m_pad are the same object. The fixture doesn't delete it, so m_pad
        // must not be used once the table has let go of its pads.
        m_pad = LCGamePad::ms_ppGamePads[0] = new LCGamePad(4, 2);
        m_pad->SetConnected(true);
        TakePostedEvents();
    }

    // Update gets bare pointers without a length, so pass at least four values. The axes last
    // given to SetAxes are sent again, which keeps them still while the buttons change.
    void SetButtons(std::vector<float> buttons) { m_pad->Update(buttons.data(), m_axes); }
    // Sends four zero buttons along with the axes, so a call also releases whatever SetButtons
    // held down.
    void SetAxes(float x, float y)
    {
        m_axes[0] = x;
        m_axes[1] = y;
        const float buttons[4] = {};
        m_pad->Update(buttons, m_axes);
    }

    LCGamePad* m_pad = nullptr;
    float m_axes[2] = {};
};

TEST_F(GamepadTest, AFreshPadHidesItsCountsUntilConnectedAndEachChangeIsPostedOnce)
{
    LCGamePad::SetGamePadCount(2);
    // Slot 1 rather than 0, so that the index in the event text can't be right by being a default
    // zero.
    LCGamePad* pad = LCGamePad::ms_ppGamePads[1] = new LCGamePad(23, 4);
    EXPECT_TRUE(m_log.Holds("Attempting to set gamepadcount to 2\n"));
    EXPECT_TRUE(m_log.Holds("GAMEPAD: 4 axis values (last) at 0x"));
    EXPECT_EQ(pad->buttonThreshold, 0.5f);
    EXPECT_EQ(pad->axisDeadZone, 0.0f);
    EXPECT_STREQ(pad->deviceId, "");
    EXPECT_EQ(pad->ButtonCount(), 0);
    EXPECT_EQ(pad->AxisCount(), 0);

    pad->SetConnected(true);
    EXPECT_EQ(pad->ButtonCount(), 23);
    EXPECT_EQ(pad->AxisCount(), 4);
    // The repeated call must post nothing: the list taken next holds a single event, written as
    // subtype, event type and slot.
    pad->SetConnected(true);
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered 1"});

    std::vector<float> held(23, 1.0f);
    // The axis array is null although the pad has four axes, so Update has to cope without one.
    pad->Update(held.data(), nullptr);
    pad->SetConnected(false);
    EXPECT_EQ(pad->ButtonValue(0), 0.0f) << "a loss lets go of every button";
    // An update may still arrive after the loss. The second SetConnected(false) must then leave
    // the button at zero and post no second event, which is why one "lost" line is expected for
    // both calls.
    pad->Update(held.data(), nullptr);
    pad->SetConnected(false);
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad lost 1"});
    EXPECT_EQ(pad->ButtonValue(0), 0.0f) << "zeroed again though nothing changed";

    // A pad outside the table is announced as index -1.
    LCGamePad loose(1, 0);
    loose.SetConnected(true);
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered -1"});

    // Comparing everything logged from this mark on shows that asking for the same count again
    // writes its one line and nothing more, such as lines about newly made pads.
    const size_t before = m_log.text.size();
    LCGamePad::SetGamePadCount(2);
    EXPECT_EQ(m_log.text.substr(before), "Attempting to set gamepadcount to 2\n") << "logged though unchanged";
}

// Beyond the dead zone the rest of the range is stretched back to 0..1 with its sign kept: with a
// dead zone of 0.2, a value of 0.6 gives (0.6 - 0.2) / (1 - 0.2) = 0.5. A dead zone of 1 would
// make that divisor zero, yet full deflection must still read as 1 or -1 and 0.999 as 0.
TEST_F(GamepadPad, DeadZoneScalesWhatLiesBeyondIt)
{
    const struct {
        float deadZone;
        float value;
        // The axis index with flag bits added. The pad has axes 0 and 1, so 2 and -1 name no axis
        // and must read as 0.
        int32_t code;
        float expected;
    } cases[] = {
        {0.2f, 0.1f, 0, 0.0f},
        {0.2f, 0.6f, 0, 0.5f},
        {0.2f, -1.0f, 0, -1.0f},
        {0.2f, 0.6f, 0 | kPadCodeInvertAxis, -0.5f},
        {0.2f, -0.2f, 1, -0.0f},
        {0.0f, 0.3f, 0, 0.3f},
        {1.0f, 1.0f, 0, 1.0f},
        {1.0f, -1.0f, 0, -1.0f},
        {1.0f, 0.999f, 0, 0.0f},
        {0.2f, kNaN, 0, 0.0f},
        {0.0f, kNaN, 0, 0.0f},
        {0.2f, 0.6f, 2, 0.0f},
        {0.2f, 0.6f, -1, 0.0f},
    };
    for (const auto& c : cases) {
        // Written straight to the field, which skips the range check that the built-in setter
        // makes.
        m_pad->axisDeadZone = c.deadZone;
        // The value goes on axis 1 for code 1 and on axis 0 for the rest. For the bad codes 2 and
        // -1 a read that slipped to axis 0 would therefore give 0.5 instead of the expected 0.
        SetAxes(c.code == 1 ? 0.0f : c.value, c.code == 1 ? c.value : 0.0f);
        EXPECT_FLOAT_EQ(m_pad->AxisValue(c.code), c.expected)
            << "dead zone " << c.deadZone << ", value " << c.value << ", code " << c.code;
    }
}

TEST_F(GamepadPad, AnAxisReadAsAButtonIsNeverNegative)
{
    constexpr int32_t kRight = kPadCodeAxisAsButton | 0;
    constexpr int32_t kLeft = kPadCodeAxisAsButton | kPadCodeNegativeAxis | 0;
    m_pad->axisDeadZone = 0.2f;
    const struct {
        float value;
        int32_t code;
        float expected;
        bool down;
    } cases[] = {
        {-0.7f, kRight, 0.0f, false}, {-0.7f, kLeft, 0.7f, true}, {0.7f, kLeft, 0.0f, false},
        {0.7f, kRight, 0.7f, true},   {0.15f, kRight, 0.0f, false}, {kNaN, kRight, 0.0f, false},
        {kNaN, kLeft, 0.0f, false},
    };
    for (const auto& c : cases) {
        SetAxes(c.value, 0.0f);
        EXPECT_FLOAT_EQ(m_pad->ButtonValue(c.code), c.expected) << c.value << " code " << c.code;
        // The threshold is still the 0.5 a new pad starts with, so 0.7 counts as down.
        EXPECT_EQ(m_pad->ButtonDown(c.code), c.down) << c.value << " code " << c.code;
    }
    SetAxes(0.9f, 0.0f);
    EXPECT_EQ(m_pad->ButtonValue(kPadCodeAxisAsButton | 5), 0.0f) << "no axis 5";
    SetButtons({0.0f, 0.25f, 0.0f, 0.0f});
    // The same flag works the other way round in AxisValue: the index then names a button. The
    // dead zone of 0.2 is still set and isn't applied, or 0.25 would come out as 0.0625.
    EXPECT_FLOAT_EQ(m_pad->AxisValue(kPadCodeAxisAsButton | 1), 0.25f) << "a button read as an axis";
    // Index 4 is the first past the pad's four buttons.
    EXPECT_EQ(m_pad->AxisValue(kPadCodeAxisAsButton | 4), 0.0f);
}

// Pressed and released compare the last two updates against the threshold of 0.5, so each
// SetButtons call here stands for one frame. Reaching 0.5 is a press, staying there is neither,
// and falling to 0.49 is a release.
TEST_F(GamepadPad, TheThresholdItselfCountsAsDown)
{
    SetButtons({0.4f, 0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(m_pad->ButtonDown(0));
    SetButtons({0.5f, 0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(m_pad->ButtonDown(0));
    EXPECT_TRUE(m_pad->ButtonPressed(0)) << "0.4 to 0.5 is a press";
    // The same values are sent again on purpose: the earlier frame now holds 0.5 too, so the
    // button is down but no longer newly pressed.
    SetButtons({0.5f, 0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(m_pad->ButtonPressed(0));
    SetButtons({0.49f, 0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(m_pad->ButtonReleased(0));
    // With the flag, code 0 means axis 0, which has rested at zero throughout, so the release of
    // button 0 must not show through it.
    EXPECT_FALSE(m_pad->ButtonReleased(0 | kPadCodeAxisAsButton));

    SetButtons({kNaN, 1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(m_pad->ButtonDown(0));
    EXPECT_EQ(m_pad->ButtonValue(0), 0.0f);
    // 4 is the first index past the end, and 100 lies well beyond it. -1 has every bit set, the
    // flag bits among them, so it must not turn into a valid axis or button once flags are
    // stripped.
    for (int32_t code : {4, 100, -1}) {
        EXPECT_FALSE(m_pad->ButtonDown(code)) << code;
        EXPECT_EQ(m_pad->ButtonValue(code), 0.0f) << code;
    }
}

TEST_F(GamepadPad, CountsResizeKeepingValuesAndTheIdAndMotorsStayInBounds)
{
    SetButtons({1.0f, 0.5f, 0.25f, 0.75f});
    // Shrinking to two buttons drops the last two values, and growing back must not revive them:
    // button 3 held 0.75 and has to come back as 0, while button 1 keeps its 0.5.
    m_pad->UpdateCounts(2, 2);
    m_pad->UpdateCounts(4, 2);
    EXPECT_EQ(m_pad->ButtonValue(1), 0.5f);
    EXPECT_EQ(m_pad->ButtonValue(3), 0.0f) << "a grown button starts at zero";
    m_pad->UpdateCounts(4, 0);
    EXPECT_EQ(m_pad->AxisCount(), 0);
    EXPECT_EQ(m_pad->AxisValue(0), 0.0f);

    // Of 600 characters 511 are kept. A null id then leaves the stored text as it was, rather than
    // clearing it.
    m_pad->SetDeviceId(std::string(600, 'x').c_str());
    EXPECT_EQ(std::string(m_pad->deviceId), std::string(511, 'x'));
    m_pad->SetDeviceId(nullptr);
    EXPECT_EQ(std::string(m_pad->deviceId).size(), 511u);

    const struct {
        float given;
        float kept;
    } speeds[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {3.0f, 1.0f}, {kNaN, 0.0f}};
    // Speeds are clamped to 0..1 and a NaN becomes 0, so the stored motor values are valid
    // whatever the caller passes.
    for (const auto& s : speeds) {
        m_pad->SetMotorSpeeds(s.given, s.given);
        EXPECT_EQ(m_pad->leftMotor, s.kept) << s.given;
        EXPECT_EQ(m_pad->rightMotor, s.kept) << s.given;
    }
}

// GamePadRestart repeats the "discovered" event for a connected pad without touching its state.
// ForgetAllGamePads posts a "lost" event, after which a restart has nothing to announce. From
// there on the test watches events alone and doesn't read m_pad again.
TEST_F(GamepadPad, ForgettingLosesEveryPadAndARestartAnnouncesTheConnectedOnesAgain)
{
    GamePadRestart();
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered 0"});
    EXPECT_TRUE(m_pad->connected) << "a restart changes nothing";
    ForgetAllGamePads();
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad lost 0"});
    GamePadRestart();
    EXPECT_TRUE(TakePostedEvents().empty());
}

// ===================================================== system back end

// The system back end (no helper library) over virtual controllers.
class GamepadSystem : public GamepadTest {
protected:
    void SetUp() override
    {
        GamepadTest::SetUp();
        // Must be set before GamepadInitM, which looks for the library at this path and picks the
        // back end from the outcome.
        Gamepad_LibraryPath = kMissingLibrary;
        GamepadInitM();
    }
    // One poll, as the input update runs it once per frame.
    void Poll() { GamepadUpdateM(); }

    // Declared first, so that the pads outlive the back end's own reset.
    CVirtualPads m_pads;
};

TEST_F(GamepadSystem, WithoutTheLibraryFourEmptySlotsServeUntilShutdown)
{
    EXPECT_TRUE(Gamepad_UsingSystemBackEnd());
    // The text after "Error " comes from the system's loader and differs between machines, so the
    // comparison stops there.
    EXPECT_TRUE(m_log.Holds(std::string("Unable to find libRuvoGamepad.so at path ") + kMissingLibrary + ". Error "));
    EXPECT_TRUE(m_log.Holds("Attempting to set gamepadcount to 4\nGamepadInitM\n"));
    // A poll with no controllers present keeps the four pads in place, unconnected and unnamed,
    // and posts nothing.
    Poll();
    ASSERT_EQ(LCGamePad::msGamePadCount, 4);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NE(LCGamePad::ms_ppGamePads[i], nullptr);
        EXPECT_FALSE(LCGamePad::ms_ppGamePads[i]->connected) << i;
        EXPECT_STREQ(LCGamePad::ms_ppGamePads[i]->deviceId, "") << i;
    }
    EXPECT_TRUE(TakePostedEvents().empty());
    // TearDown resets once more after this, so a reset has to work on a back end that is already
    // shut down.
    GamepadQuitM();
    EXPECT_EQ(LCGamePad::msGamePadCount, 0);
    EXPECT_TRUE(m_log.Holds("Attempting to set gamepadcount to 0\nGamepadQuitM\n"));
}

// A game loaded again starts the back end again: the same line with the
// loader's reason, fresh pads, and the controller present opened again.
TEST_F(GamepadSystem, StartingAgainGivesFreshPadsThatFindTheControllersPresent)
{
    m_pads.Attach(EHarnessPad::kExtended);
    Poll();
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered 0"});
    const std::string line = std::string("Unable to find libRuvoGamepad.so at path ") + kMissingLibrary + ". Error ";
    const size_t first = m_log.text.find(line);
    ASSERT_NE(first, std::string::npos);
    // Takes the whole line, loader's reason included, since that reason can't be written down in
    // advance. The second start must produce the same line in full.
    const std::string reason = m_log.text.substr(first, m_log.text.find('\n', first) - first);
    // Emptied so that the line from the first start can't satisfy the check on the second.
    m_log.text.clear();
    // Called without a GamepadQuitM before it. The old pad goes without a "lost" event: the list
    // taken at the end of the test covers everything since the first discovery and holds just a
    // new "discovered 0".
    GamepadInitM();
    EXPECT_TRUE(m_log.Holds(reason + "\n")) << m_log.text;
    ASSERT_EQ(LCGamePad::msGamePadCount, 4);
    EXPECT_FALSE(LCGamePad::ms_ppGamePads[0]->connected);
    Poll();
    EXPECT_TRUE(LCGamePad::ms_ppGamePads[0]->connected);
    EXPECT_STREQ(LCGamePad::ms_ppGamePads[0]->deviceId, "Extended Controller");
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered 0"});
}

TEST_F(GamepadSystem, SlotsTranslateTheNamedCodesByTheirKind)
{
    m_pads.Attach(EHarnessPad::kExtended);
    m_pads.Attach(EHarnessPad::kNoAxes);
    m_pads.Attach(EHarnessPad::kJoystick);
    Poll();
    // Slots follow the order of attachment: 0 is the extended controller, 1 the one without axes,
    // 2 the unmapped joystick, and 3 stays empty.
    constexpr int32_t E = 0, S = 1, U = 2, None = 3;
    const struct {
        int32_t code;
        int32_t extended, standard;
    } buttons[] = {
        {kGpFace1, 11, 11},      {kGpFace2, 12, 12},      {kGpFace3, 13, 13},     {kGpFace4, 14, 14},
        {kGpShoulderL, 15, 15},  {kGpShoulderR, 16, 16},  {kGpShoulderLB, 21, -1}, {kGpShoulderRB, 22, -1},
        {kGpSelect, -1, -1},     {kGpStart, 6, 6},        {kGpStickL, -1, -1},    {kGpStickR, -1, -1},
        {kGpPadU, 17, 17},       {kGpPadD, 18, 18},       {kGpPadL, 19, 19},      {kGpPadR, 20, 20},
        {kGpAxisLH, -1, -1},     {32768, -1, -1},         {40000, -1, -1},
    };
    // A named code becomes the pad's own button index, or -1 where the kind has no such button.
    // The standard kind has 21 buttons, 0 to 20, so 21 and 22 for the lower shoulders exist on the
    // extended kind alone. 32768 and 40000 lie in the named range without being buttons and give
    // -1 as well.
    for (const auto& b : buttons) {
        EXPECT_EQ(Gamepad_TranslateButton(E, b.code), b.extended) << b.code;
        EXPECT_EQ(Gamepad_TranslateButton(S, b.code), b.standard) << b.code;
        for (int32_t pad : {U, None, 4, -1}) EXPECT_EQ(Gamepad_TranslateButton(pad, b.code), -1) << b.code << " " << pad;
    }
    // The four axis codes run from 32785 to 32788 and map to 0 to 3 on the extended kind. The
    // others have no axes to offer, so they give -1.
    for (int32_t axis = 0; axis < 4; ++axis) {
        EXPECT_EQ(Gamepad_TranslateAxis(E, kGpAxisLH + axis), axis);
        EXPECT_EQ(Gamepad_TranslateAxis(S, kGpAxisLH + axis), -1);
        EXPECT_EQ(Gamepad_TranslateAxis(U, kGpAxisLH + axis), -1);
    }
    EXPECT_EQ(Gamepad_TranslateAxis(E, kGpFace1), -1);
    // Codes up to 32767 are raw indexes and come back unchanged, even for an empty slot or a pad
    // number outside the table. Translation alone is therefore no check that a pad exists.
    for (int32_t pad : {E, U, None, 4, -1}) {
        EXPECT_EQ(Gamepad_TranslateButton(pad, 5), 5) << "a raw code passes, pad " << pad;
        EXPECT_EQ(Gamepad_TranslateAxis(pad, 32767), 32767) << pad;
    }
}

TEST_F(GamepadSystem, AControllerIsDiscoveredAndReadWithStartAsAOneFramePause)
{
    // The number returned names the virtual controller for m_pads. The back end's slot is a
    // separate number, 0 here as the first controller found.
    const int32_t pad = m_pads.Attach(EHarnessPad::kExtended);
    Poll();
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered 0"});
    LCGamePad* state = LCGamePad::ms_ppGamePads[0];
    EXPECT_STREQ(state->deviceId, "Extended Controller");
    EXPECT_EQ(state->ButtonCount(), 23);
    EXPECT_EQ(state->AxisCount(), 4);

    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_START, true);
    // The raw range is lopsided: -32768 / 32767 would print as -1.000031. The expected text of
    // -1.000000 shows that full deflection lands on -1 exactly.
    m_pads.SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    m_pads.SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    std::vector<std::string> frames;
    // Everything stays held for three polls. Face 1 is down in each but pressed in the first
    // alone, while start reads as down for the first poll and then drops by itself.
    for (int32_t frame = 0; frame < 3; ++frame) {
        Poll();
        const int32_t face1 = Gamepad_TranslateButton(0, kGpFace1);
        const int32_t start = Gamepad_TranslateButton(0, kGpStart);
        frames.push_back(std::to_string(state->ButtonDown(face1)) + std::to_string(state->ButtonPressed(face1)) + " " +
                         std::to_string(state->ButtonDown(start)) + " " +
                         std::to_string(state->AxisValue(Gamepad_TranslateAxis(0, kGpAxisLV))) + " " +
                         std::to_string(state->ButtonValue(Gamepad_TranslateButton(0, kGpShoulderLB))));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"11 1 -1.000000 1.000000", "10 0 -1.000000 1.000000",
                                                 "10 0 -1.000000 1.000000"}))
        << "face1 down and pressed, start, left stick y (up negative), left trigger";
    // Start has to be seen released by a poll before holding it again counts as a new press.
    // Without the poll in between, the back end would see one long hold.
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_START, false);
    Poll();
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_START, true);
    Poll();
    EXPECT_TRUE(state->ButtonDown(6)) << "a second press pauses again";
    EXPECT_TRUE(TakePostedEvents().empty());
}

TEST_F(GamepadSystem, APadWithoutAxesIsStandard)
{
    const int32_t pad = m_pads.Attach(EHarnessPad::kNoAxes);
    m_pads.SetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Poll();
    const LCGamePad* state = LCGamePad::ms_ppGamePads[0];
    EXPECT_STREQ(state->deviceId, "Standard Controller");
    EXPECT_EQ(state->ButtonCount(), 21);
    EXPECT_EQ(state->AxisCount(), 0);
    EXPECT_TRUE(state->ButtonDown(Gamepad_TranslateButton(0, kGpPadL)));
    // The lower shoulder translates to -1 on this kind, and the pad reads -1 as not down. Game
    // code can thus pass a translated code on without checking it first.
    EXPECT_FALSE(state->ButtonDown(Gamepad_TranslateButton(0, kGpShoulderLB)));
    EXPECT_EQ(state->AxisValue(Gamepad_TranslateAxis(0, kGpAxisLH)), 0.0f);
}

// Slots are numbered by the controllers present at each poll, not tied to a device. When the first
// goes, the second moves to slot 0, which stays connected and posts nothing, so the loss is
// announced for slot 1.
TEST_F(GamepadSystem, RemovingTheFirstOfTwoLosesTheSecondSlot)
{
    const int32_t first = m_pads.Attach(EHarnessPad::kExtended);
    const int32_t second = m_pads.Attach(EHarnessPad::kNoAxes);
    m_pads.SetButton(second, SDL_CONTROLLER_BUTTON_B, true);
    Poll();
    EXPECT_EQ(TakePostedEvents(), (std::vector<std::string>{"75 gamepad discovered 0", "75 gamepad discovered 1"}));
    m_pads.Detach(first);
    Poll();
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad lost 1"});
    EXPECT_STREQ(LCGamePad::ms_ppGamePads[0]->deviceId, "Standard Controller") << "the second moved down";
    EXPECT_TRUE(LCGamePad::ms_ppGamePads[0]->ButtonDown(Gamepad_TranslateButton(0, kGpFace2)));
    EXPECT_STREQ(LCGamePad::ms_ppGamePads[1]->deviceId, "");
    EXPECT_FALSE(LCGamePad::ms_ppGamePads[1]->connected);
}

TEST_F(GamepadSystem, AJoystickIsUnrecognisedUntilGameCodeMapsItsGUID)
{
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    // Besides filling the table this starts the back end again, so the joystick is attached after
    // it.
    InitGamepadFunctions();
    const int32_t pad = m_pads.Attach(EHarnessPad::kJoystick);
    // Button 1 in the joystick's own numbering. It is held from here to the end, so the two button
    // checks differ through the mapping alone.
    m_pads.SetButton(pad, 1, true);
    Poll();
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered 0"});
    EXPECT_EQ(CallText("gamepad_get_description", {0}), "Unrecognised Controller");
    EXPECT_EQ(CallReal("gamepad_button_check", {0, kGpFace2}), 0.0);

    // An SDL mapping line: the GUID, a name, then pairs of controller part and raw input. "b:b1"
    // makes raw button 1 the controller's b, which is face 2. No axis is mapped, hence the
    // standard kind afterwards.
    const std::string line = m_pads.GUID(pad) + ",Harness Stick,a:b0,b:b1,x:b2,y:b3,platform:Linux,";
    CallGamepadBuiltin("gamepad_add_hardware_mapping_from_string", {line.c_str()});
    Poll();
    EXPECT_EQ(CallText("gamepad_get_description", {0}), "Standard Controller");
    EXPECT_EQ(CallReal("gamepad_button_check", {0, kGpFace2}), 1.0) << "raw button 1 mapped as b";
    EXPECT_TRUE(TakePostedEvents().empty()) << "the slot stayed connected";
    Code_Function_Free();
}

// ================================================== the helper library

// The path of the fake library's own record, found in the loaded library.
std::string LibraryCalls(const char* path)
{
    // RTLD_NOLOAD yields a handle only if the library is already in memory, so asking never loads
    // it, and "<not loaded>" proves that the back end has closed it.
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return "<not loaded>";
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(handle, "fake_gamepad_calls"));
    auto forget = reinterpret_cast<void (*)()>(dlsym(handle, "fake_gamepad_forget"));
    // Copied into a string before the record is cleared, as the pointer belongs to the library.
    // Clearing makes each call return just what happened since the one before.
    std::string text = calls != nullptr ? calls() : "<no record>";
    if (forget != nullptr) forget();
    // The successful dlopen above added a reference. Without this the library would stay in memory
    // after the back end closes it, and the "<not loaded>" checks would fail.
    dlclose(handle);
    return text;
}

TEST_F(GamepadTest, TheLibraryIsEnumeratedFirstThenStartedAndServesThePads)
{
    Gamepad_LibraryPath = TEST_GAMEPAD_LIBRARY;
    GamepadInitM();
    EXPECT_FALSE(Gamepad_UsingSystemBackEnd());
    EXPECT_EQ(LibraryCalls(TEST_GAMEPAD_LIBRARY), "EnumerateGamepads\nRuvoGamepadInitM\n");
    EXPECT_TRUE(m_log.Holds(std::string("libRuvoGamepad.so found at path ") + TEST_GAMEPAD_LIBRARY + "\n"));
    EXPECT_FALSE(m_log.Holds("GamepadInitM\n"));
    // The pad is announced during the start, before any update has run.
    EXPECT_EQ(TakePostedEvents(), std::vector<std::string>{"75 gamepad discovered 0"});

    GamepadUpdateM();
    ASSERT_EQ(LCGamePad::msGamePadCount, 2);
    const LCGamePad* pad = LCGamePad::ms_ppGamePads[0];
    EXPECT_STREQ(pad->deviceId, "Fake Pad");
    EXPECT_TRUE(pad->ButtonDown(Gamepad_TranslateButton(0, kGpFace3)));
    EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_TranslateAxis(0, kGpAxisLV)), -0.5f);
    // Reading a button or axis value leaves no trace in the library's record: the values sit in
    // the pad after the update, and just the update and the two translations are passed on.
    EXPECT_EQ(LibraryCalls(TEST_GAMEPAD_LIBRARY),
              "RuvoGamepadUpdateM\nRuvoTranslateGamepadButtonM\nRuvoTranslateGamepadAxisM\n");

    GamepadQuitM();
    EXPECT_EQ(LibraryCalls(TEST_GAMEPAD_LIBRARY), "<not loaded>") << "closed after its shutdown";
    EXPECT_EQ(LCGamePad::msGamePadCount, 0);
    EXPECT_FALSE(m_log.Holds("GamepadQuitM\n"));
}

// This library records nothing but the enumeration, so start, update, translation and shutdown
// each have to do without their entry point. The start still counts as a library found, and
// closing it works without a shutdown call.
TEST_F(GamepadTest, MissingEntryPointsAreNeverCalled)
{
    Gamepad_LibraryPath = TEST_GAMEPAD_PARTIAL_LIBRARY;
    GamepadInitM();
    EXPECT_EQ(LibraryCalls(TEST_GAMEPAD_PARTIAL_LIBRARY), "EnumerateGamepads\n");
    EXPECT_TRUE(m_log.Holds("libRuvoGamepad.so found at path "));
    GamepadUpdateM();
    EXPECT_EQ(LCGamePad::msGamePadCount, 0);
    EXPECT_EQ(Gamepad_TranslateButton(0, kGpFace1), -1);
    EXPECT_EQ(Gamepad_TranslateAxis(0, 3), -1) << "no translation passes even a raw code";
    Gamepad_Reset();
    EXPECT_EQ(LibraryCalls(TEST_GAMEPAD_PARTIAL_LIBRARY), "<not loaded>");
}

TEST_F(GamepadTest, TheLibraryIsLookedForBesideTheProgramOnly)
{
    // No path was set, so the default applies: the folder of the running program.
    GamepadInitM();
    std::string folder = Platform_GetExecutablePath();
    // Cuts off the last slash as well as the program's name, which is why the expected text puts a
    // slash back.
    folder.resize(folder.rfind('/'));
    EXPECT_TRUE(m_log.Holds("Unable to find libRuvoGamepad.so at path " + folder + "/libRuvoGamepad.so. Error "));
    EXPECT_TRUE(Gamepad_UsingSystemBackEnd());
}

// ============================================================ built-ins

class GamepadBuiltins : public GamepadTest {
protected:
    void SetUp() override
    {
        GamepadTest::SetUp();
        Runner_ShowErrors = false;
        m_table = Code_Function_Table;
        // An empty table, so that the counts and positions checked are those of the gamepad
        // functions alone. The old one is saved on the line before.
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        // Set ahead of InitGamepadFunctions, which starts the back end itself once the functions
        // are registered.
        Gamepad_LibraryPath = kMissingLibrary;
        InitGamepadFunctions();
    }
    void TearDown() override
    {
        // Frees the table this fixture filled. The saved one may be put back only afterwards, or
        // the free would hit that table instead.
        Code_Function_Free();
        Code_Function_Table = m_table;
        GamepadTest::TearDown();
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
};

TEST_F(GamepadBuiltins, RegisterInOrderWithTheirCountsThenStartTheBackEnd)
{
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"gamepad_is_supported", 0},          {"gamepad_get_device_count", 0},
        {"gamepad_is_connected", 1},          {"gamepad_get_description", 1},
        {"gamepad_get_button_threshold", 1},  {"gamepad_set_button_threshold", 2},
        {"gamepad_get_axis_deadzone", 1},     {"gamepad_set_axis_deadzone", 2},
        {"gamepad_button_count", 1},          {"gamepad_button_check", 2},
        {"gamepad_button_check_pressed", 2},  {"gamepad_button_check_released", 2},
        {"gamepad_button_value", 2},          {"gamepad_axis_count", 1},
        {"gamepad_axis_value", 2},            {"gamepad_set_vibration", 3},
        {"gamepad_add_hardware_mapping_from_string", 1}, {"gamepad_add_hardware_mapping_from_file", 1},
        {"gamepad_get_hardware_mappings", 0}, {"gamepad_set_color", 2},
        {"gamepad_set_colour", 2},
    };
    // An assertion rather than an expectation, because the loop below uses the table's count to
    // index the expected list.
    ASSERT_EQ(Code_Function_Table.count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        EXPECT_STREQ(entry.name, expected[i].name) << i;
        EXPECT_EQ(entry.argumentCount, expected[i].count) << expected[i].name;
        EXPECT_EQ(entry.flag, 1) << expected[i].name;
    }
    // The two spellings of the colour function, last in the list, share one implementation.
    EXPECT_EQ(Code_Function_Table.entries[19].function, Code_Function_Table.entries[20].function);
    EXPECT_TRUE(Gamepad_UsingSystemBackEnd());
    EXPECT_EQ(CallReal("gamepad_is_supported"), 1.0);
    EXPECT_EQ(CallReal("gamepad_get_device_count"), 4.0);
    for (int32_t pad = 0; pad < 4; ++pad) {
        EXPECT_EQ(CallReal("gamepad_is_connected", {pad}), 0.0);
        EXPECT_EQ(CallText("gamepad_get_description", {pad}), "");
        EXPECT_EQ(CallReal("gamepad_button_check", {pad, kGpFace1}), 0.0);
    }
}

TEST_F(GamepadBuiltins, SettingsOutsideZeroToOneAreRefusedAndKept)
{
    const struct {
        const char* setter;
        const char* getter;
        const char* message;
    } settings[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold",
         "Button threshold is outside the accepted range"},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", "Axis dead zone is outside the accepted range"},
    };
    // Both ends of the range, 0 and 1, are accepted. 0.25 is then stored as the value that a
    // refused call must leave alone; a float holds it exactly, so it can be compared with
    // equality.
    for (const auto& s : settings) {
        CallGamepadBuiltin(s.setter, {1, 1.0});
        EXPECT_EQ(CallReal(s.getter, {1}), 1.0) << s.setter;
        CallGamepadBuiltin(s.setter, {1, 0.0});
        EXPECT_EQ(CallReal(s.getter, {1}), 0.0) << s.setter;
        CallGamepadBuiltin(s.setter, {1, 0.25});
        for (double bad : {1.01, -0.01, double(kNaN)}) {
            // Marks the end of the log so that the search finds a message from this call and not
            // one left by an earlier bad value.
            const size_t before = m_errors.Logged().size();
            CallGamepadBuiltin(s.setter, {1, bad});
            EXPECT_NE(m_errors.Logged().find(s.message, before), std::string::npos) << s.setter << " " << bad;
            EXPECT_EQ(CallReal(s.getter, {1}), 0.25) << s.setter << " " << bad;
        }
        const size_t before = m_errors.Logged().size();
        for (int32_t pad : {4, -1}) {
            // The value 2.0 is out of range too, yet nothing is logged: the pad index is checked
            // before the value. The getter gives 0 for such a pad.
            CallGamepadBuiltin(s.setter, {pad, 2.0});
            EXPECT_EQ(CallReal(s.getter, {pad}), 0.0);
        }
        EXPECT_EQ(m_errors.Logged().size(), before) << "a bad pad index is silent";
    }
}

TEST_F(GamepadBuiltins, WrongKindsGiveTheGettersTextsAndChangeNothing)
{
    CallGamepadBuiltin("gamepad_set_button_threshold", {0, 0.75});
    CallGamepadBuiltin("gamepad_set_button_threshold", {0, "high"});
    EXPECT_NE(CErrorStateGuard::LastShown().find(
                  "gamepad_set_button_threshold argument 2 incorrect type (string) expecting a Number (ZQGF)"),
              std::string::npos)
        << CErrorStateGuard::LastShown();
    EXPECT_EQ(LCGamePad::ms_ppGamePads[0]->buttonThreshold, 0.75f);

    // Cleared before each further case, so that it starts without the state left by the error
    // before it.
    Error_Quitting = false;
    // The first speed is a good 0.5, but the left motor must stay at 0: both speeds have to be
    // read before either is stored.
    CallGamepadBuiltin("gamepad_set_vibration", {0, 0.5, SPadArg::Undefined()});
    EXPECT_NE(CErrorStateGuard::LastShown().find(
                  "gamepad_set_vibration argument 3 incorrect type (undefined) expecting a Number (ZQGF)"),
              std::string::npos)
        << CErrorStateGuard::LastShown();
    EXPECT_EQ(LCGamePad::ms_ppGamePads[0]->leftMotor, 0.0f);

    Error_Quitting = false;
    EXPECT_EQ(CallReal("gamepad_button_check", {SPadArg::Undefined(), kGpFace1}), 0.0);
    EXPECT_NE(CErrorStateGuard::LastShown().find(
                  "gamepad_button_check argument 1 incorrect type (undefined) expecting a Number (ZQGI32)"),
              std::string::npos)
        << CErrorStateGuard::LastShown();

    Error_Quitting = false;
    // One argument where two are needed. The call reports the wrong count and gives 0 instead of
    // reading a missing argument.
    EXPECT_EQ(CallReal("gamepad_axis_value", {0}), 0.0);
    EXPECT_NE(CErrorStateGuard::LastShown().find("gamepad_axis_value() - wrong number of arguments"),
              std::string::npos);
}

TEST_F(GamepadBuiltins, VibrationIsClampedAndTheColourOnlyLogged)
{
    CallGamepadBuiltin("gamepad_set_vibration", {2, 1.5, 0.25});
    EXPECT_EQ(LCGamePad::ms_ppGamePads[2]->leftMotor, 1.0f);
    EXPECT_EQ(LCGamePad::ms_ppGamePads[2]->rightMotor, 0.25f);
    // This value is logged as 0x1123456: the low 24 bits come through whole, while of the top byte
    // 7F just the lowest bit is left.
    CallGamepadBuiltin("gamepad_set_colour", {1, 0x7F123456});
    EXPECT_TRUE(m_log.Holds("setting pad color to 0x1123456\n"));
    const size_t before = m_log.text.size();
    CallGamepadBuiltin("gamepad_set_color", {9, 0x123456});
    EXPECT_EQ(m_log.text.size(), before) << "a bad pad index does nothing";
}

}  // namespace
