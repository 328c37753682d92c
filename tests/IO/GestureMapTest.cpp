// The gesture events' maps in a room seen through a view that magnifies it
// twice, in a window that letterboxes the picture, checked key by key
// against a Python model of the map formulas; and who performs the events:
// the instances under the gesture, every instance with the global variant,
// none made while the event runs; event_data around them, and the maps'
// life until the next gesture step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics_API/Graphics_Device.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Command.h"
#include "Platform/PlatformLayer.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "GestureRecorder.h"

namespace {

// ============================================================ the model ===

// The room: 320 x 480, shown by view 0 from (40, 60), 160 x 240, on a port
// of 320 x 480 (twice the size), in the 640 x 480 window: with the aspect
// ratio kept, bars of 160 pixels stand left and right. The GUI layer is
// 160 x 240 over the picture.
constexpr const char* kModel = R"PY(
import json, math, sys

d = json.load(open(sys.argv[1]))
c = d["config"]
W, H = c["windowW"], c["windowH"]
appW, appH = c["appW"], c["appH"]
vx, vy, vw, vh, px, py, pw, ph = c["view"]
gw, gh = c["guiW"], c["guiH"]
dpiX, dpiY = c["dpiX"], c["dpiY"]

# The letterbox: the picture keeps the application surface's aspect.
aspect = appW / appH
if W / aspect >= H:
    bx, by = int((W - H * aspect) * 0.5), 0
else:
    bx, by = 0, int((H - W / aspect) * 0.5)

def trunc(v):
    return int(v)

def room(x, y):
    wx, wy = trunc(x), trunc(y)
    portX = trunc(appW / (W - 2 * bx) * (wx - bx)) - px
    portY = trunc(appH / (H - 2 * by) * (wy - by)) - py
    return trunc(vx + portX * vw / pw), trunc(vy + portY * vh / ph)

def gui(x, y):
    return (x - bx) * gw / (W - 2 * bx), (y - by) * gh / (H - 2 * by)

def one(e):
    x, y, qx, qy, sx, sy = e["at"] + e["previous"] + e["start"]
    (rx, ry), (qrx, qry), (srx, sry) = room(x, y), room(qx, qy), room(sx, sy)
    (gx, gy), (qgx, qgy), (sgx, sgy) = gui(x, y), gui(qx, qy), gui(sx, sy)
    m = {"gesture": e["id"], "touch": e["device"], "posX": rx, "posY": ry, "rawposX": x, "rawposY": y,
         "guiposX": gx, "guiposY": gy, "diffX": rx - qrx, "diffY": ry - qry, "rawdiffX": x - qx,
         "rawdiffY": y - qy, "guidiffX": gx - qgx, "guidiffY": gy - qgy, "rawstartposX": sx,
         "rawstartposY": sy, "guistartposX": sgx, "guistartposY": sgy, "viewstartposX": srx,
         "viewstartposY": sry}
    if e["kind"] == 0:
        m["tapcount"] = e["tapcount"]
    if e["kind"] == 4:
        # Whole pixels a second over the last frame, then inches a second.
        seconds = c["flickMicros"] * 1e-6
        vxs, vys = trunc((x - qx) / seconds), trunc((y - qy) / seconds)
        m["isflick"] = 1 if math.hypot(vxs / dpiX, vys / dpiY) > 2.0 else 0
    return m

def inches(pair):
    (ax, ay), (bx_, by_) = pair
    return math.hypot((bx_ - ax) / dpiX, (by_ - ay) / dpiY)

def angle(pair):
    (ax, ay), (bx_, by_) = pair
    dx, dy = (bx_ - ax) / dpiX, (by_ - ay) / dpiY
    a = math.acos(dy / math.hypot(dx, dy))
    return 2 * math.pi - a if dx < 0 else a

def half_turn(step):
    return step - 2 * math.pi if step > math.pi else step + 2 * math.pi if step <= -math.pi else step

PINCH = ["midpointX", "midpointY", "rawmidpointX", "rawmidpointY", "guimidpointX", "guimidpointY",
         "relativescale", "absolutescale"]
ROTATE = ["pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY", "relativeangle",
          "absoluteangle"]

def values(kind, history):
    if kind in (6, 9):
        return 1.0, 1.0
    if kind in (7, 8):
        return inches(history[-1]) / inches(history[-2]), inches(history[-1]) / inches(history[0])
    steps = [half_turn(angle(history[i]) - angle(history[i - 1])) for i in range(1, len(history))]
    if kind == 10:
        return 0.0, 0.0
    if kind == 11:
        return math.degrees(steps[-1]), math.degrees(sum(steps))
    return 0.0, math.degrees(sum(steps))

def two(e):
    m = {"gesture": e["id"], "touch1": e["devices"][0], "touch2": e["devices"][1]}
    for n, (x, y) in ((1, e["a"]), (2, e["b"])):
        (rx, ry), (gx, gy) = room(x, y), gui(x, y)
        m.update({"posX%d" % n: rx, "posY%d" % n: ry, "rawposX%d" % n: x, "rawposY%d" % n: y,
                  "guiposX%d" % n: gx, "guiposY%d" % n: gy})
    cx, cy = e["centre"]
    (crx, cry), (cgx, cgy) = room(cx, cy), gui(cx, cy)
    v1, v2 = values(e["kind"], e["history"])
    names = PINCH if e["kind"] <= 9 else ROTATE
    m.update(dict(zip(names, [crx, cry, cx, cy, cgx, cgy, v1, v2])))
    return m

for e in d["events"]:
    for key, value in sorted((one if e["kind"] <= 5 else two)(e).items()):
        print(key, repr(float(value)))
    print("--")
)PY";

// What the test did, event by event, as the model reads it.
constexpr const char* kScenario = R"JSON([
 {"kind": 2, "id": 1, "device": 0, "at": [201, 101], "previous": [201, 101], "start": [201, 101]},
 {"kind": 3, "id": 1, "device": 0, "at": [231, 171], "previous": [211, 131], "start": [201, 101]},
 {"kind": 4, "id": 1, "device": 0, "at": [231, 171], "previous": [211, 131], "start": [201, 101]},
 {"kind": 5, "id": 1, "device": 0, "at": [231, 171], "previous": [211, 131], "start": [201, 101]},
 {"kind": 0, "id": 3, "device": 1, "at": [301, 201], "previous": [301, 201], "start": [301, 201], "tapcount": 1},
 {"kind": 2, "id": 6, "device": 1, "at": [233, 241], "previous": [233, 241], "start": [233, 241]},
 {"kind": 2, "id": 7, "device": 2, "at": [333, 241], "previous": [333, 241], "start": [333, 241]},
 {"kind": 3, "id": 6, "device": 1, "at": [213, 241], "previous": [223, 241], "start": [233, 241]},
 {"kind": 3, "id": 7, "device": 2, "at": [353, 241], "previous": [343, 241], "start": [333, 241]},
 {"kind": 6, "id": 8, "devices": [1, 2], "a": [213, 241], "b": [353, 241], "centre": [283, 241],
  "history": [[[213, 241], [353, 241]]]},
 {"kind": 3, "id": 6, "device": 1, "at": [203, 241], "previous": [213, 241], "start": [233, 241]},
 {"kind": 3, "id": 7, "device": 2, "at": [363, 243], "previous": [353, 241], "start": [333, 241]},
 {"kind": 8, "id": 8, "devices": [1, 2], "a": [203, 241], "b": [363, 243], "centre": [283, 241],
  "history": [[[213, 241], [353, 241]], [[203, 241], [363, 243]]]},
 {"kind": 4, "id": 7, "device": 2, "at": [363, 243], "previous": [353, 241], "start": [333, 241]},
 {"kind": 5, "id": 7, "device": 2, "at": [363, 243], "previous": [353, 241], "start": [333, 241]},
 {"kind": 9, "id": 8, "devices": [1, 2], "a": [203, 241], "b": [363, 243], "centre": [283, 241],
  "history": []},
 {"kind": 4, "id": 6, "device": 1, "at": [203, 241], "previous": [203, 241], "start": [233, 241]},
 {"kind": 2, "id": 11, "device": 1, "at": [301, 201], "previous": [301, 201], "start": [301, 201]},
 {"kind": 2, "id": 12, "device": 2, "at": [281, 281], "previous": [281, 281], "start": [281, 281]},
 {"kind": 3, "id": 12, "device": 2, "at": [289, 281], "previous": [281, 281], "start": [281, 281]},
 {"kind": 3, "id": 12, "device": 2, "at": [297, 283], "previous": [289, 281], "start": [281, 281]},
 {"kind": 10, "id": 13, "devices": [1, 2], "a": [301, 201], "b": [297, 283], "centre": [299, 242],
  "history": [[[301, 201], [297, 283]]]},
 {"kind": 3, "id": 12, "device": 2, "at": [305, 283], "previous": [297, 283], "start": [281, 281]},
 {"kind": 11, "id": 13, "devices": [1, 2], "a": [301, 201], "b": [305, 283], "centre": [299, 242],
  "history": [[[301, 201], [297, 283]], [[301, 201], [305, 283]]]},
 {"kind": 4, "id": 12, "device": 2, "at": [305, 283], "previous": [305, 283], "start": [281, 281]},
 {"kind": 12, "id": 13, "devices": [1, 2], "a": [301, 201], "b": [305, 283], "centre": [299, 242],
  "history": [[[301, 201], [297, 283]], [[301, 201], [305, 283]]]},
 {"kind": 4, "id": 11, "device": 1, "at": [301, 201], "previous": [301, 201], "start": [301, 201]}
])JSON";

using TMaps = std::vector<std::map<std::string, double>>;

// Reads the model's output, pairs of key and number with "--" after each event. The model prints
// numbers with repr, which reads back to the same double, so positions can later be compared for
// equality.
TMaps ParseModel(const std::string& text)
{
    // One map is open from the start and each "--" opens another, so the last is always an empty
    // extra. Two events leave three maps and the final pop_back makes it two; empty output gives
    // no maps.
    TMaps maps(1);
    std::istringstream in(text);
    std::string key;
    while (in >> key) {
        if (key == "--") {
            maps.emplace_back();
            continue;
        }
        double value = 0.0;
        in >> value;
        maps.back()[key] = value;
    }
    maps.pop_back();
    return maps;
}

// Scales and angles come out of float arithmetic; positions are exact.
bool Fractional(const std::string& key)
{
    // Picks out relativescale, absolutescale, relativeangle and absoluteangle. The other keys are
    // compared exactly.
    return key.find("scale") != std::string::npos || key.find("angle") != std::string::npos;
}

// One object with the local gesture events lies over the picture, and a second sets up the window,
// GUI and camera from its create event, which runs inside the started game. The numbers here are
// repeated in the model's config in the test, so change both together.
SHarnessGame LetterboxedGame()
{
    SHarnessGame game;
    // As large as the view's port and placed at the origin, so that each touch of the scenario
    // falls on the one instance.
    game.sprites = {{320, 480, 1}};
    SHarnessObject object{"obj_g", GestureEvents(0)};
    object.sprite = 0;
    SHarnessObject setup{"obj_setup",
                         {{EVENT_CREATE, 0, [](CInstance*, CInstance*) {
                               // A global of the engine, as is the GUI size: the test has to set
                               // both back once the game has stopped. With the ratio kept, the
                               // picture is 480 * 320 / 480 = 320 wide, which leaves (640 - 320) /
                               // 2 = 160 pixels on either side.
                               KeepAspectRatioFlag = true;
                               GUIWidth = 160;
                               GUIHeight = 240;
                               // The view sees the room through a camera of its
                               // own view rectangle, as room cameras do.
                               const ScriptValue camera =
                                   Builtin_Call("camera_create_view", Builtin_Reals({40, 60, 160, 240}));
                               Builtin_Call("view_set_camera", {ScriptValue::FromReal(0), camera});
                           }}}};
    game.objects = {object, setup};
    SHarnessRoom room = HarnessRoom("room", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)});
    room.width = 320;
    room.speed = 60;
    room.written = [](SWrittenRoom* written) {
        written->flags |= 1;
        // The port is twice the view in both directions, so one room pixel covers two on screen,
        // and an odd screen position falls on half a room pixel that has to be cut off.
        SWrittenRoomView view;
        view.viewX = 40;
        view.viewY = 60;
        view.viewW = 160;
        view.viewH = 240;
        view.portW = 320;
        view.portH = 480;
        written->views = {view};
    };
    game.rooms = {room};
    return game;
}

// Drives the scenario the model describes.
void PlayScenario(CEngineHarness& h)
{
    // Runs one frame, after moving the clock on by the extra time. The long steps let a held touch
    // age without running many frames.
    const auto step = [&h](int64_t extra = 0) {
        h.AdvanceClock(extra);
        h.Step(1);
    };
    h.MouseMove(201, 101);
    h.MouseDown(EHarnessButton::kLeft);
    step();
    // No drag event is expected at this position. The first one comes at (231, 171) and carries
    // (211, 131) as its previous position.
    h.MouseMove(211, 131);
    step();
    h.MouseMove(231, 171);
    step();
    // The move comes in the same frame as the release and doesn't count: the drag ends at (231,
    // 171), with the speed of the movement before.
    h.MouseMove(251, 211);
    h.MouseUp(EHarnessButton::kLeft);
    step();
    // A touch held still and lifted in place: the tap, with a count of 1.
    h.TouchDown(1, 301, 201);
    step(200000);
    h.TouchUp(1, 301, 201);
    step();
    // A pause with nothing down, so that the next touches aren't taken together with the tap.
    step(200000);
    // Two fingers draw apart on one line, 100, 120, 140, then about 160 pixels. The pinch starts
    // at 140, so the last move gives a scale of about 160 / 140 = 1.14. The midpoint stays at
    // (283, 241), where it was at the start, though the last move drops one finger by two pixels.
    h.TouchDown(1, 233, 241);
    h.TouchDown(2, 333, 241);
    step();
    h.TouchMove(1, 223, 241);
    h.TouchMove(2, 343, 241);
    step();
    h.TouchMove(1, 213, 241);
    h.TouchMove(2, 353, 241);
    step();
    h.TouchMove(1, 203, 241);
    h.TouchMove(2, 363, 243);
    step();
    // The finger just moved is lifted first, so its drag ends as a flick, and the pinch ends with
    // it. The other has stood still for a frame by the time it is lifted, so its drag ends without
    // one.
    h.TouchUp(2, 363, 243);
    step();
    h.TouchUp(1, 203, 241);
    step();
    // Now one finger stays put and the other swings round below it. Two long frames without
    // movement come first, and both touches then count as drags.
    h.TouchDown(1, 301, 201);
    h.TouchDown(2, 281, 281);
    step(200000);
    step(200000);
    h.TouchMove(2, 289, 281);
    step();
    h.TouchMove(2, 297, 283);
    step();
    // Seen from the still finger, the other goes from (-4, 82) to (4, 82), past the point straight
    // below, where the angle jumps from just under 360 degrees to just over 0. With equal DPI on
    // both axes that is a turn of about 5.6 degrees, not -354.4, so this move tests the wrap to
    // half a turn.
    h.TouchMove(2, 305, 283);
    step();
    // A frame without movement makes the previous position equal the current one, so the drag that
    // ends next has no speed and no flick follows it.
    step();
    h.TouchUp(2, 305, 283);
    step();
    h.TouchUp(1, 301, 201);
    step();
}

// Worked through for the first touch at (201, 101): less the bar of 160 it is (41, 101) on the
// port, halved and added to the view's corner (60.5, 110.5), cut to room position (60, 110). The
// GUI position isn't cut and stays (20.5, 50.5).
TEST(GestureMap, TwentyAndTwentyThreeKeysThroughATwiceViewAndALetterbox)
{
    // The record is shared between tests, so what an earlier one left would shift each index
    // below.
    GestureRecord().clear();
    CEngineHarness harness(LetterboxedGame());
    ASSERT_TRUE(harness.Booted());
    // Lets the room start and the setup object run before the first input.
    harness.Step(2);
    PlayScenario(harness);
    const std::vector<SRecordedGesture> seen = GestureRecord();
    harness.Stop();
    // Engine globals outlive the harness, so both are put back for the tests that follow.
    KeepAspectRatioFlag = false;
    Room_ResetGUI();

    // The drag end's speed is its last movement over the last frame.
    int64_t flickMicros = 0;
    // Takes the first drag end and the event just before it, which is the drag of the preceding
    // frame, so the gap is the length of one frame. Measuring it spares the model from assuming an
    // exact sixtieth of a second.
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i].subtype == kGestureDragEnd && flickMicros == 0) flickMicros = seen[i].time - seen[i - 1].time;
    std::ostringstream input;
    // The DPI comes from the platform that the engine runs on, since the model turns pixels into
    // inches for flicks, scales and angles.
    input << R"({"config": {"windowW": 640, "windowH": 480, "appW": 320, "appH": 480,)"
          << R"( "view": [40, 60, 160, 240, 0, 0, 320, 480], "guiW": 160, "guiH": 240,)"
          << " \"dpiX\": " << Platform_GetDpiX() << ", \"dpiY\": " << Platform_GetDpiY()
          << ", \"flickMicros\": " << flickMicros << "}, \"events\": " << kScenario << "}";
    std::string out;
    // The model's output is shown on failure, as it may hold the reason.
    ASSERT_TRUE(Oracle_RunPython(kModel, input.str(), &out)) << out;
    const TMaps expected = ParseModel(out);

    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i) + " subtype " + std::to_string(seen[i].subtype));
        EXPECT_EQ(seen[i].instance, "obj_g 100001");
        // Equal sizes, together with each expected key being found below, mean that the engine's
        // map has no extra keys either.
        EXPECT_EQ(seen[i].map.size(), expected[i].size());
        for (const auto& [key, value] : expected[i]) {
            const auto found = seen[i].map.find(key);
            ASSERT_NE(found, seen[i].map.end()) << key;
            if (Fractional(key)) {
                // The tolerance covers single precision in the engine against double precision in
                // the model.
                EXPECT_NEAR(found->second, value, 1e-4) << key;
            } else {
                EXPECT_EQ(found->second, value) << key;
            }
        }
    }
    ASSERT_GE(seen.size(), 4u);
    // Without this, the engine and the model could agree on "no flick" and the speed formula would
    // go untested.
    EXPECT_EQ(seen[2].map.at("isflick"), 1.0) << "the scenario's drag ends as a flick";
}

// ============================================================ dispatch ===

// obj_local covers the left half and has the local events; obj_global sits
// off to the right with only the global variants; obj_plain has none. The
// local tap makes one more obj_global, which must not see that tap's
// global event but does see the next event's.
SHarnessGame DispatchGame(std::vector<int32_t>* maps)
{
    // The local handler keeps the pointer to maps, so the vector must live as long as the game
    // does.
    SHarnessGame game;
    game.sprites = {{320, 480, 1}, {10, 10, 1}};
    SHarnessObject local{"obj_local", GestureEvents(0, [maps](CInstance*, CInstance*) {
                             // Notes the map behind event_data while the event runs, as the test
                             // needs the ids after the events are over.
                             maps->push_back(Variable_EventDataMap);
                             // Just the tap makes an instance, not the double tap, so two taps add
                             // exactly two. They appear away from the tapped point.
                             if (Event_CurrentSubtype == kGestureTap) Command_CreateInstance(1, 600, 400);
                         })};
    local.sprite = 0;
    SHarnessObject global{"obj_global", GestureEvents(kGestureGlobalOffset)};
    global.sprite = 1;
    // Covers the same area as obj_local, so an instance without gesture events also lies under the
    // tap.
    SHarnessObject plain{"obj_plain", {{EVENT_STEP, 0, nullptr}}};
    plain.sprite = 0;
    game.objects = {local, global, plain};
    game.rooms = {HarnessRoom(
        "room", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002, 500, 100), HarnessPlaced(2, 100003)})};
    return game;
}

TEST(GestureDispatch, GlobalVariantsReachEveryInstanceAndNewOnesWait)
{
    GestureRecord().clear();
    // Declared before the harness and so destroyed after it, as the game's handler writes to it.
    std::vector<int32_t> maps;
    CEngineHarness harness(DispatchGame(&maps));
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    // A double tap: tap, then tap and double tap in one frame.
    harness.MouseMove(50, 50);
    // Each round is two frames, press and release. With the one frame run before, the taps fall in
    // frames 3 and 5, the numbers that open the expected lines.
    for (int32_t i = 0; i < 2; ++i) {
        harness.MouseDown(EHarnessButton::kLeft);
        harness.Step(1);
        harness.MouseUp(EHarnessButton::kLeft);
        harness.Step(1);
    }
    std::vector<std::string> lines;
    for (const SRecordedGesture& g : GestureRecord())
        lines.push_back(std::to_string(g.frame) + " " + std::to_string(g.subtype) + " " + g.instance);
    // Each line holds frame, subtype and instance; the global variants are the local subtypes plus
    // 64. In frame 5 the tap's handler makes 100005, which misses that tap's global event (64) and
    // then receives the double tap's (65). The local event runs before its global variant in each
    // pair.
    const std::vector<std::string> expected = {
        "3 0 obj_local 100001",
        "3 64 obj_global 100002",
        // The first tap's new instance (100004) waits for the next event.
        "5 0 obj_local 100001",
        "5 64 obj_global 100002",
        "5 64 obj_global 100004",
        "5 1 obj_local 100001",
        "5 65 obj_global 100002",
        "5 65 obj_global 100004",
        "5 65 obj_global 100005",
    };
    EXPECT_EQ(lines, expected);
    for (const SRecordedGesture& g : GestureRecord()) EXPECT_EQ(g.map.count("gesture"), 1u) << g.subtype;

    // event_data only while an event runs; the maps live until the next
    // gesture step.
    EXPECT_EQ(harness.BuiltinVariable("event_data").real, -1.0);
    // obj_local saw three events: the first tap, the second tap and the double tap.
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_NE(maps[1], maps[2]);
    // The first tap's map is left out because it belongs to frame 3, and gesture steps have run
    // since.
    for (int32_t map : {maps[1], maps[2]}) EXPECT_NE(DS_FindMap(map), nullptr) << map;
    EXPECT_EQ(Gesture_EventCount(), 2);
    // A frame without gestures is enough to drop the maps and bring the event count back to 0.
    harness.Step(1);
    for (int32_t map : maps) EXPECT_EQ(DS_FindMap(map), nullptr) << map;
    EXPECT_EQ(Gesture_EventCount(), 0);
    harness.Stop();
}

}  // namespace
