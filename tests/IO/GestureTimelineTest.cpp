// Gesture events in a running game, frame by frame: the mouse (device 0)
// and two touch-screen fingers (devices 1 and 2) driven through the media
// library's events with the engine clock stepped, and every gesture event
// the one instance under them performed, with the values of its map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "IO/Gesture.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "GestureRecorder.h"

namespace {

const char* const kKindNames[] = {"tap",         "double tap", "drag start", "dragging",     "drag end",
                                  "flick",       "pinch start", "pinch in",  "pinch out",    "pinch end",
                                  "rotate start", "rotating",   "rotate end"};

std::string Number(double value, bool fraction)
{
    char text[32];
    snprintf(text, sizeof text, fraction ? "%.4f" : "%.0f", value);
    return text;
}

// "<kind> key=value ..." with the keys that tell the kinds apart; scales
// and angles to four places.
std::string Line(const SRecordedGesture& seen)
{
    static const char* const kOneFinger[] = {"touch", "rawposX", "rawposY", "rawdiffX", "rawdiffY", "tapcount",
                                             "isflick"};
    static const char* const kTwoFingers[] = {"touch1",        "touch2",        "relativescale",
                                              "absolutescale", "relativeangle", "absoluteangle"};
    std::string line = seen.subtype >= 0 && seen.subtype <= kGestureLastKind ? kKindNames[seen.subtype] : "?";
    const bool two = seen.subtype >= kGesturePinchStart;
    for (const char* key : two ? std::vector<const char*>(std::begin(kTwoFingers), std::end(kTwoFingers))
                               : std::vector<const char*>(std::begin(kOneFinger), std::end(kOneFinger))) {
        const auto found = seen.map.find(key);
        if (found == seen.map.end()) continue;
        const bool fraction = std::string(key).find("scale") != std::string::npos ||
                              std::string(key).find("angle") != std::string::npos;
        line += std::string(" ") + key + "=" + Number(found->second, fraction);
    }
    return line;
}

// One instance covering the 640 x 480 room with every local gesture event.
SHarnessGame CoveredGame(bool newFormat)
{
    SHarnessGame game;
    game.newFormat = newFormat;
    game.sprites = {{640, 480, 1}};
    SHarnessObject object{"obj_g", GestureEvents(0)};
    object.sprite = 0;
    game.objects = {object};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    game.rooms[0].speed = 60;
    return game;
}

void SetTapCount(bool on) { Builtin_Call("gesture_tap_count", Builtin_Reals({on ? 1.0 : 0.0})); }

TEST(GestureTimeline, TheOlderFormatHasNoGestureEventsAndNoGestureNames)
{
    GestureRecord().clear();
    CEngineHarness harness(CoveredGame(false));
    ASSERT_TRUE(harness.Booted());
    int32_t id = 0;
    EXPECT_FALSE(Code_Function_Find("gesture_drag_time", &id));
    EXPECT_FALSE(Code_Function_Find("gesture_get_tap_count", &id));
    harness.MouseMove(100, 100);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.Step(1);
    harness.MouseUp(EHarnessButton::kLeft);
    harness.Step(1);
    harness.TouchDown(1, 200, 200);
    harness.AdvanceClock(500000);
    harness.Step(2);
    harness.TouchMove(1, 300, 200);
    harness.Step(1);
    harness.TouchUp(1, 300, 200);
    harness.Step(2);
    EXPECT_TRUE(GestureRecord().empty());
    EXPECT_EQ(Gesture_TouchCount() + Gesture_RecogniserCount() + Gesture_EventCount(), 0);
    harness.Stop();
}

// One row a frame: the input pushed before it, how much further the clock
// moves, and the gesture events the frame performs.
struct STimelineRow {
    const char* what;
    std::function<void(CEngineHarness&)> input;
    int64_t extraClock;
    std::vector<std::string> events;
};

TEST(GestureTimeline, EveryGestureFromTapsToRotations)
{
    GestureRecord().clear();
    CEngineHarness harness(CoveredGame(true));
    ASSERT_TRUE(harness.Booted());
    int32_t id = 0;
    ASSERT_TRUE(Code_Function_Find("gesture_get_tap_count", &id));
    harness.Step(1);

    using H = CEngineHarness;
    const auto none = [](H&) {};
    const STimelineRow rows[] = {
        // A click released in the next frame: one tap.
        {"press", [](H& h) { h.MouseMove(100, 100); h.MouseDown(EHarnessButton::kLeft); }, 0, {}},
        {"release", [](H& h) { h.MouseUp(EHarnessButton::kLeft); }, 0,
         {"tap touch=0 rawposX=100 rawposY=100 rawdiffX=0 rawdiffY=0 tapcount=1"}},
        // A second click at once and on the spot: the second tap and the
        // double tap on its release.
        {"second press", [](H& h) { h.MouseDown(EHarnessButton::kLeft); }, 0, {}},
        {"second release", [](H& h) { h.MouseUp(EHarnessButton::kLeft); }, 0,
         {"tap touch=0 rawposX=100 rawposY=100 rawdiffX=0 rawdiffY=0 tapcount=2",
          "double tap touch=0 rawposX=100 rawposY=100 rawdiffX=0 rawdiffY=0"}},
        {"the tap ends unseen", none, 100000, {}},
        // Tap counting off (set between frames, read from the next one):
        // the single tap waits out the double-tap time.
        {"press, counting off", [](H& h) { SetTapCount(false); h.MouseDown(EHarnessButton::kLeft); }, 0, {}},
        {"release", [](H& h) { h.MouseUp(EHarnessButton::kLeft); }, 0, {}},
        {"within the double-tap time", none, 0, {}},
        {"past it", none, 100000, {"tap touch=0 rawposX=100 rawposY=100 rawdiffX=0 rawdiffY=0 tapcount=1"}},
        // Held still past the drag time: a drag, dragging only on frames
        // that moved, and a slow release.
        {"press, counting on", [](H& h) { SetTapCount(true); h.MouseMove(200, 200); h.MouseDown(EHarnessButton::kLeft); },
         0, {}},
        {"held 0.16 s", none, 160000, {"drag start touch=0 rawposX=200 rawposY=200 rawdiffX=0 rawdiffY=0"}},
        {"moved", [](H& h) { h.MouseMove(210, 200); }, 0,
         {"dragging touch=0 rawposX=210 rawposY=200 rawdiffX=10 rawdiffY=0"}},
        {"still", none, 0, {}},
        {"released still", [](H& h) { h.MouseUp(EHarnessButton::kLeft); }, 0,
         {"drag end touch=0 rawposX=210 rawposY=200 rawdiffX=0 rawdiffY=0 isflick=0"}},
        // Moved beyond 0.1 inch: a drag from the press; released while
        // moving 20 pixels a frame: a flick.
        {"press", [](H& h) { h.MouseMove(300, 300); h.MouseDown(EHarnessButton::kLeft); }, 0, {}},
        {"moved 10", [](H& h) { h.MouseMove(310, 300); }, 0,
         {"drag start touch=0 rawposX=300 rawposY=300 rawdiffX=0 rawdiffY=0"}},
        {"moved 20", [](H& h) { h.MouseMove(330, 300); }, 0,
         {"dragging touch=0 rawposX=330 rawposY=300 rawdiffX=20 rawdiffY=0"}},
        {"released moving", [](H& h) { h.MouseUp(EHarnessButton::kLeft); }, 0,
         {"drag end touch=0 rawposX=330 rawposY=300 rawdiffX=20 rawdiffY=0 isflick=1",
          "flick touch=0 rawposX=330 rawposY=300 rawdiffX=20 rawdiffY=0"}},
        // Two fingers moving apart along their line: each finger drags, and
        // the pair pinches out until one is lifted.
        {"two fingers", [](H& h) { h.TouchDown(1, 200, 240); h.TouchDown(2, 300, 240); }, 0, {}},
        {"apart 10 each", [](H& h) { h.TouchMove(1, 190, 240); h.TouchMove(2, 310, 240); }, 0,
         {"drag start touch=1 rawposX=200 rawposY=240 rawdiffX=0 rawdiffY=0",
          "drag start touch=2 rawposX=300 rawposY=240 rawdiffX=0 rawdiffY=0"}},
        {"apart again", [](H& h) { h.TouchMove(1, 180, 240); h.TouchMove(2, 320, 240); }, 0,
         {"dragging touch=1 rawposX=180 rawposY=240 rawdiffX=-10 rawdiffY=0",
          "dragging touch=2 rawposX=320 rawposY=240 rawdiffX=10 rawdiffY=0",
          "pinch start touch1=1 touch2=2 relativescale=1.0000 absolutescale=1.0000"}},
        {"apart again", [](H& h) { h.TouchMove(1, 170, 240); h.TouchMove(2, 330, 240); }, 0,
         {"dragging touch=1 rawposX=170 rawposY=240 rawdiffX=-10 rawdiffY=0",
          "dragging touch=2 rawposX=330 rawposY=240 rawdiffX=10 rawdiffY=0",
          "pinch out touch1=1 touch2=2 relativescale=1.1429 absolutescale=1.1429"}},
        {"one finger out", [](H& h) { h.TouchMove(1, 160, 240); }, 0,
         {"dragging touch=1 rawposX=160 rawposY=240 rawdiffX=-10 rawdiffY=0",
          "pinch out touch1=1 touch2=2 relativescale=1.0625 absolutescale=1.2143"}},
        {"lift finger 2", [](H& h) { h.TouchUp(2, 330, 240); }, 0,
         {"drag end touch=2 rawposX=330 rawposY=240 rawdiffX=0 rawdiffY=0 isflick=0",
          "pinch end touch1=1 touch2=2 relativescale=1.0000 absolutescale=1.0000"}},
        {"lift finger 1", [](H& h) { h.TouchUp(1, 160, 240); }, 0,
         {"drag end touch=1 rawposX=160 rawposY=240 rawdiffX=0 rawdiffY=0 isflick=0"}},
        // Finger 2 below finger 1 and left of it, turning right across the
        // angle 0 (straight down): rotation steps stay small.
        {"two fingers", [](H& h) { h.TouchDown(1, 300, 200); h.TouchDown(2, 280, 280); }, 0, {}},
        {"held past the drag time", none, 200000,
         {"drag start touch=1 rawposX=300 rawposY=200 rawdiffX=0 rawdiffY=0",
          "drag start touch=2 rawposX=280 rawposY=280 rawdiffX=0 rawdiffY=0"}},
        {"turned 5.5 degrees", [](H& h) { h.TouchMove(2, 288, 280); }, 0,
         {"dragging touch=2 rawposX=288 rawposY=280 rawdiffX=8 rawdiffY=0"}},
        {"turned on", [](H& h) { h.TouchMove(2, 296, 280); }, 0,
         {"dragging touch=2 rawposX=296 rawposY=280 rawdiffX=8 rawdiffY=0",
          "rotate start touch1=1 touch2=2 relativeangle=0.0000 absoluteangle=0.0000"}},
        {"across 0", [](H& h) { h.TouchMove(2, 304, 280); }, 0,
         {"dragging touch=2 rawposX=304 rawposY=280 rawdiffX=8 rawdiffY=0",
          "rotating touch1=1 touch2=2 relativeangle=5.7248 absoluteangle=5.7248"}},
        {"on", [](H& h) { h.TouchMove(2, 312, 280); }, 0,
         {"dragging touch=2 rawposX=312 rawposY=280 rawdiffX=8 rawdiffY=0",
          "rotating touch1=1 touch2=2 relativeangle=5.6684 absoluteangle=11.3932"}},
        // Apart along their line: a pinch joins the rotation.
        {"apart", [](H& h) { h.TouchMove(1, 300, 170); h.TouchMove(2, 312, 340); }, 0,
         {"dragging touch=1 rawposX=300 rawposY=170 rawdiffX=0 rawdiffY=-30",
          "dragging touch=2 rawposX=312 rawposY=340 rawdiffX=0 rawdiffY=60",
          "rotating touch1=1 touch2=2 relativeangle=-4.4931 absoluteangle=6.9001"}},
        {"still", none, 0, {"pinch start touch1=1 touch2=2 relativescale=1.0000 absolutescale=1.0000"}},
        // A lifted finger ends both.
        {"lift finger 2", [](H& h) { h.TouchUp(2, 312, 340); }, 0,
         {"drag end touch=2 rawposX=312 rawposY=340 rawdiffX=0 rawdiffY=0 isflick=0",
          "rotate end touch1=1 touch2=2 relativeangle=0.0000 absoluteangle=6.9001",
          "pinch end touch1=1 touch2=2 relativescale=1.0000 absolutescale=1.0000"}},
        {"lift finger 1", [](H& h) { h.TouchUp(1, 300, 170); }, 0,
         {"drag end touch=1 rawposX=300 rawposY=170 rawdiffX=0 rawdiffY=0 isflick=0"}},
        {"nothing left", none, 0, {}},
    };
    for (const STimelineRow& row : rows) {
        GestureRecord().clear();
        row.input(harness);
        harness.AdvanceClock(row.extraClock);
        ASSERT_EQ(harness.Step(1), 1);
        std::vector<std::string> seen;
        for (const SRecordedGesture& event : GestureRecord()) {
            EXPECT_EQ(event.instance, "obj_g 100001");
            seen.push_back(Line(event));
        }
        EXPECT_EQ(seen, row.events) << "frame " << harness.Frame() << ": " << row.what;
    }
    EXPECT_EQ(Gesture_TouchCount(), 0);
    EXPECT_EQ(Gesture_RecogniserCount(), 0);
    harness.Stop();
}

// Ten fingers spreading from the centre (the tenth has no device), lifted
// one by one while their pinches run; then two fingers on one point moving
// together and parting. Every map stays free of NaN and everything is gone
// once the fingers are.
TEST(GestureTimeline, TenFingersLiftedMidPinchAndTwoOnOnePointStayFinite)
{
    GestureRecord().clear();
    CEngineHarness harness(CoveredGame(true));
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    const auto at = [](int32_t finger, int32_t radius, int32_t* x, int32_t* y) {
        const double turn = finger * 0.6283185307179586;
        *x = 320 + int32_t(std::lround(radius * std::cos(turn)));
        *y = 240 + int32_t(std::lround(radius * std::sin(turn)));
    };
    int32_t x = 0, y = 0;
    for (int32_t finger = 0; finger < 10; ++finger) {
        at(finger, 20, &x, &y);
        harness.TouchDown(finger, x, y);
    }
    harness.Step(1);
    EXPECT_EQ(Gesture_TouchCount(), 9) << "a tenth finger has no device";
    for (int32_t radius = 30; radius <= 90; radius += 10) {
        for (int32_t finger = 0; finger < 10; ++finger) {
            at(finger, radius, &x, &y);
            harness.TouchMove(finger, x, y);
        }
        harness.Step(1);
    }
    for (int32_t finger = 0; finger < 10; ++finger) {
        at(finger, 90, &x, &y);
        harness.TouchUp(finger, x, y);
        harness.Step(1);
    }
    harness.Step(2);
    int32_t pinchStarts = 0, pinchEnds = 0;
    for (const SRecordedGesture& g : GestureRecord()) {
        pinchStarts += g.subtype == kGesturePinchStart;
        pinchEnds += g.subtype == kGesturePinchEnd;
    }
    EXPECT_GT(pinchStarts, 0);
    EXPECT_EQ(pinchEnds, pinchStarts) << "every pinch ends when a finger goes";

    // A rotate angle that lets a rotation start on one point, without an
    // angle; a pinch that starts as one finger returns onto the other, so
    // its first distance is 0.
    Builtin_Call("gesture_rotate_angle", Builtin_Reals({-1}));
    const size_t before = GestureRecord().size();
    harness.TouchDown(1, 300, 300);
    harness.TouchDown(2, 300, 300);
    harness.Step(1);
    harness.AdvanceClock(200000);
    harness.Step(1);
    const int32_t path[][2] = {{310, 300}, {300, 300}, {320, 300}, {330, 290}};
    for (const auto& p : path) {
        harness.TouchMove(1, p[0], p[1]);
        harness.Step(1);
    }
    harness.TouchUp(1, 330, 290);
    harness.Step(1);
    harness.TouchUp(2, 300, 300);
    harness.Step(2);
    std::vector<int32_t> twoFinger;
    for (size_t i = before; i < GestureRecord().size(); ++i)
        if (GestureRecord()[i].subtype >= kGesturePinchStart) twoFinger.push_back(GestureRecord()[i].subtype);
    // The pinch's distances stay 0, so it reports only its start and end.
    EXPECT_EQ(std::count(twoFinger.begin(), twoFinger.end(), kGesturePinchStart), 1);
    EXPECT_EQ(std::count(twoFinger.begin(), twoFinger.end(), kGesturePinchEnd), 1);
    EXPECT_EQ(std::count(twoFinger.begin(), twoFinger.end(), kGesturePinchOut), 0);
    EXPECT_EQ(std::count(twoFinger.begin(), twoFinger.end(), kGestureRotateStart), 1);
    EXPECT_EQ(std::count(twoFinger.begin(), twoFinger.end(), kGestureRotateEnd), 1);

    ASSERT_FALSE(GestureRecord().empty());
    for (const SRecordedGesture& g : GestureRecord())
        for (const auto& [key, value] : g.map) EXPECT_TRUE(std::isfinite(value)) << g.subtype << " " << key;
    EXPECT_EQ(Gesture_TouchCount(), 0);
    EXPECT_EQ(Gesture_RecogniserCount(), 0);
    harness.Stop();
}

}  // namespace
