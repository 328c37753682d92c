// Touches and the gesture settings without a running game: the sample ring,
// a touch's life from press to one frame after release, ids that only grow,
// fingers taking devices 1 to 9 in the game's view, and the 22 gesture_*
// built-ins.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Function/Function_Gesture.h"
#include "Graphics_API/Graphics_Device.h"
#include "IO/Gesture.h"
#include "IO/IO_Main.h"
#include "Mac_Runner/ZQGLView.h"
#include "Platform/PlatformLayer.h"
#include "support/BuiltinCall.h"

namespace {

// ============================================================== touches ===

TEST(GestureTouchTest, OneHundredSamplesKeepTheLast63InOrder)
{
    // The clock runs from 1000 to 1099, x from 0 to 99 and y at twice x, so each stored field
    // shows which call wrote it.
    SGestureTouch touch;
    for (int32_t i = 0; i < 100; ++i) Gesture_AddTouchSample(&touch, 1000 + i, i, 2 * i);
    // A full ring holds one sample less than it has slots, here 63 of 64. Samples 0 to 36 have
    // been overwritten.
    ASSERT_EQ(touch.SampleCount(), kGestureTouchSamples - 1);
    // The tail is the oldest kept sample, number 100 - 63 = 37, and walking forward from it gives
    // the samples in time order up to 99.
    int32_t index = touch.tail;
    for (int32_t expected = 100 - 63; expected < 100; ++expected) {
        const SGestureTouchSample& s = touch.samples[index];
        EXPECT_EQ(s.time, 1000 + expected);
        EXPECT_EQ(s.x, expected);
        EXPECT_EQ(s.y, 2 * expected);
        // Inches are derived when the sample is added, each axis with its own DPI, so thresholds
        // given in inches don't depend on the screen's density.
        EXPECT_FLOAT_EQ(s.xInches, float(expected) / Platform_GetDpiX());
        EXPECT_FLOAT_EQ(s.yInches, float(2 * expected) / Platform_GetDpiY());
        index = (index + 1) % kGestureTouchSamples;
    }
    // After 63 steps the walk stands on the head, one slot past the newest sample. Reading the
    // slot at head as the latest would therefore be off by one.
    EXPECT_EQ(index, touch.head);
    EXPECT_EQ(touch.Latest()->x, 99);
    EXPECT_EQ(touch.BeforeLatest()->x, 98);
}

TEST(GestureTouchTest, AnEmptyRingHasNoLatestSample)
{
    // Latest needs one sample and BeforeLatest needs two. Both answer null below that, so callers
    // must check before taking a difference between samples.
    SGestureTouch touch;
    EXPECT_EQ(touch.Latest(), nullptr);
    EXPECT_EQ(touch.BeforeLatest(), nullptr);
    Gesture_AddTouchSample(&touch, 5, 1, 1);
    EXPECT_NE(touch.Latest(), nullptr);
    EXPECT_EQ(touch.BeforeLatest(), nullptr);
}

// Fingers written on the event side as the view writes them, latched once
// a frame, and the gesture step's touch update after it.
class GestureFrameTest : public ::testing::Test {
protected:
    void SetUp() override { IO_Init(); }
    void TearDown() override
    {
        // Tests here end with fingers still down and ids used up. The next one expects its first
        // id to be 0 again, so the gesture state is reset along with the input.
        Gesture_Reset();
        IO_Init();
    }

    static void Finger(int32_t device, bool down, int32_t x = 0, int32_t y = 0)
    {
        SIORawTouch& touch = IO_RawTouches[device];
        // Both edges compare with the old state, so they must be worked out before down is
        // overwritten. A second call with down still true is a move and not a new press. The |=
        // keeps an edge already set, so a press and a lift between two latches both stay recorded.
        touch.wentDown |= down && !touch.down;
        touch.wentUp |= !down && touch.down;
        touch.down = down;
        touch.x = x;
        touch.y = y;
    }

    // One frame's latch and touch update at time `now`.
    static void Frame(int64_t now)
    {
        // The latch comes first because the touch update works on the latched state. The other way
        // round, touches would follow the fingers one frame late.
        IO_Update();
        Gesture_UpdateTouches(now);
    }
};

TEST_F(GestureFrameTest, AReleasedTouchLingersOneFrameAndIdsOnlyGrow)
{
    Finger(3, true, 10, 20);
    Frame(100);
    ASSERT_EQ(Gesture_TouchCount(), 1);
    // The pointer is kept over the next two frames: the same touch object collects the samples and
    // then the release. The second argument -1 finds the touch without naming a value, while below
    // 0 matches it and 1 does not.
    const SGestureTouch* touch = Gesture_FindTouchByDevice(3, -1);
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->id, 0);
    EXPECT_EQ(touch->start.time, 100);
    EXPECT_EQ(touch->start.x, 10);
    EXPECT_TRUE(Gesture_TouchIsActive(3, 0));
    EXPECT_FALSE(Gesture_TouchIsActive(3, 1));

    Finger(3, true, 12, 20);
    Frame(200);
    EXPECT_EQ(touch->SampleCount(), 2);
    EXPECT_EQ(touch->Latest()->x, 12);

    Finger(3, false, 12, 20);
    Frame(300);
    ASSERT_EQ(Gesture_FindTouchById(0), touch) << "a released touch stays for its release frame";
    EXPECT_TRUE(touch->released);
    EXPECT_EQ(touch->releaseTime, 300);
    // Being in the list and being active differ: a released touch can still be found by id during
    // its release frame but no longer counts as active.
    EXPECT_FALSE(Gesture_TouchIsActive(3, -1));
    EXPECT_EQ(touch->SampleCount(), 2) << "no sample once released";

    // Pressed again at once: the released touch goes first, then a new one
    // with the next id.
    Finger(3, true, 40, 40);
    // The update that drops touch 0 also creates touch 1, so the count is 1 and not 2. The old
    // pointer is dead from here on, which is why the touch is looked up anew.
    Frame(400);
    EXPECT_EQ(Gesture_FindTouchById(0), nullptr);
    ASSERT_EQ(Gesture_TouchCount(), 1);
    EXPECT_EQ(Gesture_FindTouchByDevice(3, -1)->id, 1);

    Finger(3, false);
    Frame(500);
    // The frame at 500 marks the release and the one at 600 removes the touch. Its id 1 is not
    // handed out again, so the next press gets 2.
    Frame(600);
    EXPECT_EQ(Gesture_TouchCount(), 0);
    Finger(5, true);
    Finger(1, true);
    Frame(700);
    // Devices are looked at from 0 up, so device 1 takes the lower id.
    EXPECT_EQ(Gesture_FindTouchByDevice(1, -1)->id, 2);
    EXPECT_EQ(Gesture_FindTouchByDevice(5, -1)->id, 3);
    // The list starts with the touch made first, so new touches are added at its end.
    EXPECT_EQ(Gesture_TouchList->device, 1);
}

TEST_F(GestureFrameTest, GestureIdsOnlyGrowAcrossFinishedRecognisers)
{
    std::vector<int32_t> ids;
    for (int32_t round = 0; round < 3; ++round) {
        Finger(2, true, 50, 50);
        Frame(round * 1000);
        // The recogniser is made from a touch, so this has to follow the frame that created the
        // touch.
        Gesture_CreateSingleFingerGestures(round * 1000);
        ASSERT_EQ(Gesture_RecogniserCount(), 1);
        ids.push_back(Gesture_ActiveList->id);
        // State -1 marks the recogniser as finished, and DeleteFinished then takes it out of the
        // list. The id counter must not fall back when the list becomes empty.
        Gesture_ActiveList->state = -1;
        Gesture_DeleteFinished();
        Finger(2, false);
        Frame(round * 1000 + 10);
        Frame(round * 1000 + 20);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Gesture_RecogniserCount(), 0);
}

TEST(GestureKindsTest, GlobalSubtypesAre64Above)
{
    EXPECT_EQ(Gesture_EventSubtype(kGestureTap, false), 0);
    // Rotate end is kind 12, and 12 + 64 = 76.
    EXPECT_EQ(Gesture_EventSubtype(kGestureRotateEnd, true), 76);
    EXPECT_EQ(Gesture_EventSubtype(13, false), -1);
    // The range is checked before the offset is added; otherwise -1 would become 63, which looks
    // like a valid subtype.
    EXPECT_EQ(Gesture_EventSubtype(-1, true), -1);
}

// ============================================================== fingers ===

SDL_Event FingerEvent(uint32_t type, SDL_FingerID finger, float x, float y)
{
    SDL_Event event = {};
    event.type = type;
    // All fingers share one touch device id, so fingerId alone tells them apart. The coordinates
    // are fractions of the window from 0 to 1, as SDL reports them.
    event.tfinger.touchId = 7;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}

TEST(GestureFingerTest, FingersTakeTheLowestFreeDeviceAndATenthIsIgnored)
{
    IO_Init();
    // The size turns fractions into pixels: 0.5 * 640 = 320 and 0.25 * 480 = 120.
    Graphics_SetRenderSize(640, 480);
    ZQGLView view;
    // Fingers 100 to 108 take devices 1 to 9 in order, and 109 finds none free.
    for (SDL_FingerID f = 0; f < 10; ++f) view.handleEvent(FingerEvent(SDL_FINGERDOWN, 100 + f, 0.5f, 0.25f));
    IO_Update();
    for (int32_t device = 1; device < kIOMouseDevices; ++device) {
        EXPECT_TRUE(IO_MouseButtonDown(1, device)) << device;
        EXPECT_TRUE(IO_MouseButtonPressed(1, device)) << device;
        EXPECT_EQ(IO_GetMouseWindowX(device), 320) << device;
        EXPECT_EQ(IO_GetMouseWindowY(device), 120) << device;
    }
    EXPECT_FALSE(IO_MouseButtonDown(1, 0)) << "device 0 stays the mouse";

    // Finger 103 holds device 4; lifted, the device is free only once its
    // release was latched, so a finger pressed at once takes no device.
    view.handleEvent(FingerEvent(SDL_FINGERMOTION, 103, 0.25f, 0.5f));
    view.handleEvent(FingerEvent(SDL_FINGERUP, 103, 0.25f, 0.5f));
    view.handleEvent(FingerEvent(SDL_FINGERDOWN, 200, 0.75f, 0.75f));
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonDown(1, 4));
    EXPECT_TRUE(IO_MouseButtonReleased(1, 4));
    // The position is that of the lifted finger, 0.25 * 640 = 160. Had finger 200 taken the
    // device, it would read 480.
    EXPECT_EQ(IO_GetMouseWindowX(4), 160);
    EXPECT_EQ(IO_GetMouseWindowY(4), 240);
    view.handleEvent(FingerEvent(SDL_FINGERDOWN, 201, 0.75f, 0.75f));
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonDown(1, 4));
    // The freed device goes to the new press at 0.75 * 640 = 480, and not to finger 109, which has
    // been down without a device since the start.
    EXPECT_EQ(IO_GetMouseWindowX(4), 480);

    // The mouse copies SDL makes of touches press nothing.
    SDL_Event copy = {};
    copy.type = SDL_MOUSEBUTTONDOWN;
    // SDL gives this id to mouse events it makes from touches. If they were taken as real clicks,
    // one finger would press both its own device and device 0.
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    view.handleEvent(copy);
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    IO_Init();
}

// ============================================================ built-ins ===

TEST(GestureBuiltinTest, TheTwentyTwoNamesSettersFirstWithCountsAndFlagZero)
{
    // The scope must exist before the functions are registered, as the count of exactly 22 allows
    // no other entries in the table.
    CBuiltinTableScope scope;
    InitGestureFunctions();
    const char* const kNames[] = {"drag_time",         "drag_distance",        "flick_speed",
                                  "double_tap_time",   "double_tap_distance",  "pinch_distance",
                                  "pinch_angle_towards", "pinch_angle_away",   "rotate_time",
                                  "rotate_angle",      "tap_count"};
    ASSERT_EQ(Code_Function_Table.count, 22);
    for (int32_t i = 0; i < 22; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        const bool setter = i < 11;
        // The getters repeat the setters' order 11 entries later, so entry 13 is
        // gesture_get_flick_speed, from kNames[2].
        const std::string expected = std::string(setter ? "gesture_" : "gesture_get_") + kNames[i % 11];
        EXPECT_EQ(std::string(entry.name), expected) << i;
        EXPECT_EQ(entry.argumentCount, setter ? 1 : 0) << expected;
        EXPECT_EQ(entry.flag, 0) << expected;
    }
}

class GestureSettingsTest : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so the functions are registered while m_table is
    // already in place.
    void SetUp() override { InitGestureFunctions(); }

    CBuiltinTableScope m_table;

    static double Get(const std::string& name) { return Builtin_Call(("gesture_get_" + name).c_str()).real; }
    static void Set(const std::string& name, double value)
    {
        Builtin_Call(("gesture_" + name).c_str(), Builtin_Reals({value}));
    }
};

TEST_F(GestureSettingsTest, DefaultsAreTheRecognisersThresholds)
{
    const struct {
        const char* name;
        double value;
    } kDefaults[] = {
        {"drag_time", 0.16},        {"drag_distance", 0.1},         {"flick_speed", 2.0},
        {"double_tap_time", 0.1},   {"double_tap_distance", 0.1},   {"pinch_distance", 0.1},
        {"pinch_angle_towards", 45}, {"pinch_angle_away", 45},      {"rotate_time", 0.16},
        {"rotate_angle", 5},        {"tap_count", 1},
    };
    // Times are read back as microseconds times 0.000001, within a unit in
    // the last place of the seconds; the others as the floats they are.
    for (const auto& d : kDefaults) {
        // The non-time settings pass through a float, so 0.1 comes back as double(0.1f), which
        // differs from 0.1 by more than EXPECT_DOUBLE_EQ allows.
        const bool time = std::string(d.name).find("time") != std::string::npos;
        EXPECT_DOUBLE_EQ(Get(d.name), time ? d.value : double(float(d.value))) << d.name;
    }
}

TEST_F(GestureSettingsTest, TimesAreWholeMicrosecondsAndNothingIsValidated)
{
    const struct {
        const char* name;
        double set;
        double read;
    } kCases[] = {
        {"double_tap_time", 0.25, 0.25},
        {"drag_time", 0.0000015, 0.000001},
        {"rotate_time", -0.5, -0.5},
        {"drag_time", 0.0, 0.0},
        {"drag_distance", -3.0, -3.0},
        {"flick_speed", 0.0, 0.0},
        {"rotate_angle", -720.0, -720.0},
        {"pinch_angle_away", 0.1, double(0.1f)},
    };
    // The cases run in order on shared settings. The last one for drag_time sets 0, which the
    // check after the loop relies on.
    for (const auto& c : kCases) {
        Set(c.name, c.set);
        EXPECT_EQ(Get(c.name), c.read) << c.name << " " << c.set;
    }
    EXPECT_EQ(Gesture_Settings.dragTime, 0);
    Set("drag_time", 0.0000015);
    // 0.0000015 s is 1.5 microseconds, and the fraction is cut off rather than rounded up to 2.
    EXPECT_EQ(Gesture_Settings.dragTime, 1);
    Set("tap_count", 0);
    EXPECT_EQ(Get("tap_count"), 0.0);
    // The setting is kept as a truth value, though scripts read it back as a real.
    EXPECT_FALSE(Gesture_Settings.tapCount);
}

TEST(GestureSettingsConversionTest, SecondsSaturateAndNaNIsZero)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    // Casting NaN or an out-of-range double to an integer is undefined in C++, so these inputs
    // need handling before the cast.
    EXPECT_EQ(Gesture_SecondsToMicroseconds(kNaN), 0);
    EXPECT_EQ(Gesture_SecondsToMicroseconds(kInf), INT64_MAX);
    EXPECT_EQ(Gesture_SecondsToMicroseconds(-kInf), INT64_MIN);
    EXPECT_EQ(Gesture_SecondsToMicroseconds(1e300), INT64_MAX);
    // -1.9 microseconds is cut towards zero to -1; rounding down would give -2.
    EXPECT_EQ(Gesture_SecondsToMicroseconds(-0.0000019), -1);
    EXPECT_EQ(Gesture_SecondsToMicroseconds(12.5), 12500000);
}

}  // namespace
