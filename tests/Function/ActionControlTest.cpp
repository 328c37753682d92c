// The control actions in a running game, called through the built-in table
// with the calling instance as self: alarms and timelines frame by frame
// (one trace), the room actions at both ends of the room order (one
// trace), the condition actions over tables of cases (dice against the
// WELL512 model), the mouse condition as input arrives, and game control:
// input cleared by the dialog actions, saving and loading, sleeping with
// and without the extra frame, ending the game.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Event.h"
#include "Function/Function_ActionControl.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Frame.h"
#include "IO/IO_Main.h"
#include "Platform/Timing.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Runner/Loomcraft.h"
#include "Support/Random.h"
#include "support/EngineHarness.h"
#include "ActionTestSupport.h"
#include "support/Oracle.h"
#include "support/PanelAnswers.h"
#include "../Room/InstanceBuiltinsTestSupport.h"

namespace {

using namespace action_test;

// Objects of the game, by index: the controller, a plain object and its
// child; all with the 10 x 10 sprite.
constexpr int32_t kCtrl = 0;
constexpr int32_t kBlock = 1;
constexpr int32_t kChild = 2;
constexpr int32_t kCtrlId = 100001;

std::string Alarms(const CInstance* self)
{
    std::string text = "alarms";
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i) text += " " + std::to_string(self->GetAlarm(i));
    return text;
}

std::string TimeLine(const CInstance* self)
{
    return "timeline " + std::to_string(self->timeline_index) + ", position " + Show(self->timeline_position) +
           ", speed " + Show(self->timeline_speed) + ", running " + Show(self->timeline_running) + ", loop " +
           Show(self->timeline_loop);
}

// A game whose controller at (100, 50) runs `step` in every Step event,
// with reports written rather than shown in a dialog whose answer ends the
// game;
// obj_block and its child obj_child have the controller's 10 x 10 sprite.
// Timeline tl_a has moments at steps 0 and 2; the controller's alarm 0 and
// 1 events are traced.
SHarnessGame ControlGame(THarnessAction step, std::vector<SHarnessInstance> placed = {})
{
    SHarnessGame game;
    const THarnessAction quietStep = [step](CInstance* self, CInstance* other) {
        Runner_ShowErrors = false;
        step(self, other);
    };
    game.sprites = {SHarnessSprite{}};
    game.objects = {
        {"obj_ctrl", {{EVENT_STEP, 0, quietStep}, {EVENT_ALARM, 0}, {EVENT_ALARM, 1}}},
        {"obj_block"},
        {"obj_child"},
    };
    for (SHarnessObject& object : game.objects) object.sprite = 0;
    game.objects[kChild].parent = kBlock;
    game.timelines = {{"tl_a", {{0}, {2}}}};
    placed.insert(placed.begin(), HarnessPlaced(kCtrl, kCtrlId, 100, 50));
    game.rooms = {HarnessRoom("room_a", placed)};
    return game;
}

// Boots the game, runs up to `frames` frames and stops; the trace.
std::vector<std::string> RunGame(SHarnessGame game, int32_t frames,
                                 const std::function<void(CEngineHarness&)>& before = {})
{
    CEngineHarness harness(std::move(game));
    EXPECT_TRUE(harness.Booted()) << harness.ErrorOutput();
    if (!harness.Booted()) return {};
    for (int32_t i = 0; i < frames; ++i) {
        if (before) before(harness);
        if (harness.Step() == 0) break;
    }
    harness.Stop();
    return harness.TraceLines();
}

int32_t Frame()
{
    return CEngineHarness::Current()->Frame();
}

}  // namespace

// With the relative flag an alarm that runs gains the steps and a stopped
// one (-1) starts afresh, so 10 on -1 gives 10 and on 5 gives 15; alarms
// outside 0 to 11 change nothing. action_timeline_set(tl_a, 0, 1, 1)
// selects the timeline stopped and looping: no moment runs until
// action_timeline_start, then the moments loop; position and speed honour
// the flag; pausing keeps the place, stopping rewinds to 0, and
// action_set_timeline starts at once from the position given.
TEST(ActionControl, AlarmsAndTimelinesTrace)
{
    const auto step = [](CInstance* self, CInstance*) {
        switch (Frame()) {
        case 1:
            self->SetAlarm(1, 5);
            Trace(Alarms(self));
            SetRelative(self, true);
            Action("action_set_alarm", self, {Real(10), Real(0)});
            Action("action_set_alarm", self, {Real(10), Real(1)});
            Action("action_set_alarm", self, {Real(4), Real(12)});
            Action("action_set_alarm", self, {Real(4), Real(-1)});
            SetRelative(self, false);
            Action("action_set_alarm", self, {Real(3), Real(2)});
            Trace("relative 10 on alarms 0 and 1, 4 on alarms 12 and -1, then 3 on alarm 2");
            Trace(Alarms(self));
            Action("action_timeline_set", self, {Real(0), Real(0), Real(1), Real(1)});
            Trace("action_timeline_set(tl_a, 0, 1, 1): " + TimeLine(self));
            break;
        case 3:
            Action("action_timeline_start", self);
            Trace("action_timeline_start: " + TimeLine(self));
            break;
        case 8:
            SetRelative(self, true);
            Action("action_set_timeline_position", self, {Real(0.5)});
            Action("action_set_timeline_speed", self, {Real(1)});
            SetRelative(self, false);
            Trace("relative position 0.5 and speed 1: " + TimeLine(self));
            Action("action_timeline_pause", self);
            Trace("action_timeline_pause: " + TimeLine(self));
            break;
        case 10:
            Action("action_timeline_stop", self);
            Trace("action_timeline_stop: " + TimeLine(self));
            Action("action_set_timeline", self, {Real(0), Real(2)});
            Trace("action_set_timeline(tl_a, 2): " + TimeLine(self));
            break;
        default: break;
        }
    };
    const std::vector<std::string> expected = {
        "frame 1",
        "Step obj_ctrl 100001",
        "alarms -1 5 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1",
        "relative 10 on alarms 0 and 1, 4 on alarms 12 and -1, then 3 on alarm 2",
        "alarms 10 15 3 -1 -1 -1 -1 -1 -1 -1 -1 -1",
        "action_timeline_set(tl_a, 0, 1, 1): timeline 0, position 0, speed 1, running 0, loop 1",
        "frame 2",
        "Step obj_ctrl 100001",
        "frame 3",
        "Step obj_ctrl 100001",
        "action_timeline_start: timeline 0, position 0, speed 1, running 1, loop 1",
        "frame 4",
        "Moment tl_a 0 obj_ctrl 100001",
        "Step obj_ctrl 100001",
        "frame 5",
        "Step obj_ctrl 100001",
        "frame 6",
        "Moment tl_a 2 obj_ctrl 100001",
        "Step obj_ctrl 100001",
        "frame 7",
        "Moment tl_a 0 obj_ctrl 100001",
        "Step obj_ctrl 100001",
        "frame 8",
        "Step obj_ctrl 100001",
        "relative position 0.5 and speed 1: timeline 0, position 2.5, speed 2, running 1, loop 1",
        "action_timeline_pause: timeline 0, position 2.5, speed 2, running 0, loop 1",
        "frame 9",
        "Step obj_ctrl 100001",
        "frame 10",
        "Step obj_ctrl 100001",
        "action_timeline_stop: timeline 0, position 0, speed 2, running 0, loop 1",
        "action_set_timeline(tl_a, 2): timeline 0, position 2, speed 2, running 1, loop 1",
        "frame 11",
        "Moment tl_a 2 obj_ctrl 100001",
        "Alarm 0 obj_ctrl 100001",
        "Step obj_ctrl 100001",
        "stop",
    };
    EXPECT_EQ(RunGame(ControlGame(step), 11), expected);
}

namespace {

// Three rooms whose order is room_c, room_a, room_b, each holding a
// controller that traces where it is and what the room tests answer, then
// does the frame's move.
std::vector<std::string> RoomTrace(std::vector<std::pair<const char*, std::vector<double>>> moves)
{
    const auto step = [moves](CInstance* self, CInstance*) {
        const size_t frame = size_t(Frame());
        Trace("if_previous_room " + Show(Number(Action("action_if_previous_room", self))) + ", if_next_room " +
              Show(Number(Action("action_if_next_room", self))));
        if (frame > moves.size()) return;
        const auto& [name, arguments] = moves[frame - 1];
        std::vector<ScriptValue> args;
        for (double a : arguments) args.push_back(Real(a));
        Trace(name);
        Action(name, self, args);
    };
    SHarnessGame game = ControlGame(step);
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(kCtrl, 100001)}),
                  HarnessRoom("room_b", {HarnessPlaced(kCtrl, 100002)}),
                  HarnessRoom("room_c", {HarnessPlaced(kCtrl, 100003)})};
    for (SHarnessRoom& room : game.rooms) room.creationCode = HarnessCode();
    game.roomOrder = {2, 0, 1};
    CEngineHarness harness(std::move(game));
    EXPECT_TRUE(harness.Booted()) << harness.ErrorOutput();
    if (!harness.Booted()) return {};
    harness.Step(int32_t(moves.size()) + 1);
    std::vector<std::string> trace = harness.TraceLines();
    const std::string errors = harness.ErrorOutput();
    for (const char* text : {"Moving to previous room before the first room.",
                             "Moving to next room after the last room."})
        if (errors.find(text) != std::string::npos) trace.push_back(std::string("reported: ") + text);
    return trace;
}

}  // namespace

// The room tests follow the room order, not the indexes: room_c (index 2)
// has no previous room and room_b (index 1) no next one. Moving, jumping
// and restarting happen at the end of the frame; moving beyond either end
// of the order is the room change's own error, which ends the game.
TEST(ActionControl, RoomActionsFollowTheRoomOrder)
{
    const std::vector<std::string> forward = RoomTrace({{"action_next_room", {}},
                                                        {"action_another_room", {1}},
                                                        {"action_current_room", {}},
                                                        {"action_previous_room", {}},
                                                        {"action_another_room", {2}},
                                                        {"action_previous_room", {}}});
    const std::vector<std::string> expected = {
        "Room Creation Code room_c",
        "frame 1",
        "Step obj_ctrl 100003",
        "if_previous_room 0, if_next_room 1",
        "action_next_room",
        "Room Creation Code room_a",
        "frame 2",
        "Step obj_ctrl 100001",
        "if_previous_room 1, if_next_room 1",
        "action_another_room",
        "Room Creation Code room_b",
        "frame 3",
        "Step obj_ctrl 100002",
        "if_previous_room 1, if_next_room 0",
        "action_current_room",
        "Room Creation Code room_b",
        "frame 4",
        "Step obj_ctrl 100002",
        "if_previous_room 1, if_next_room 0",
        "action_previous_room",
        "Room Creation Code room_a",
        "frame 5",
        "Step obj_ctrl 100001",
        "if_previous_room 1, if_next_room 1",
        "action_another_room",
        "Room Creation Code room_c",
        "frame 6",
        "Step obj_ctrl 100003",
        "if_previous_room 0, if_next_room 1",
        "action_previous_room",
        "loop stopped",
        "reported: Moving to previous room before the first room.",
    };
    EXPECT_EQ(forward, expected);

    const std::vector<std::string> beyond = RoomTrace({{"action_another_room", {1}}, {"action_next_room", {}}});
    ASSERT_GE(beyond.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(beyond.end() - 3, beyond.end()),
              (std::vector<std::string>{"action_next_room", "loop stopped",
                                        "reported: Moving to next room after the last room."}));
}

namespace {

// obj_block at (200, 50) and (300, 50), obj_child (an obj_block) at
// (400, 50); the controller at (100, 50).
std::vector<SHarnessInstance> Blocks()
{
    return {HarnessPlaced(kBlock, 100002, 200, 50), HarnessPlaced(kBlock, 100003, 300, 50),
            HarnessPlaced(kChild, 100004, 400, 50)};
}

// Runs `check` in the controller's first Step; false when it never ran.
bool RunInFirstStep(const std::function<void(CInstance*)>& check)
{
    bool ran = false;
    const auto step = [&ran, check](CInstance* self, CInstance*) {
        if (Frame() != 1) return;
        check(self);
        ran = true;
    };
    RunGame(ControlGame(step, Blocks()), 1);
    return ran;
}

}  // namespace

// Counting counts descendants; the comparison of values is the data
// structures' within Math_Epsilon; the direct-call forms agree with the
// built-ins.
TEST(ActionControl, NumberAndVariableConditions)
{
    const bool ran = RunInFirstStep([](CInstance* self) {
        const struct {
            int32_t object;
            double number;
            int32_t operation;
            bool expected;
        } numbers[] = {
            {kBlock, 3, 0, true},  {kBlock, 3, 1, false}, {kBlock, 4, 1, true}, {kBlock, 2, 2, true},
            {kBlock, 3, 2, false}, {kChild, 1, 0, true},  {kCtrl, 1, 7, true},  {99, 0, 0, true},
            {kBlock, 2.5, 2, true},
        };
        for (const auto& c : numbers) {
            const std::string where = std::to_string(c.object) + " " + Show(c.number) + " " + Show(c.operation);
            EXPECT_EQ(Number(Action("action_if_number", self, {Real(c.object), Real(c.number), Real(c.operation)})),
                      c.expected ? 1.0 : 0.0)
                << where;
            EXPECT_EQ(Fast_ActionIfNumber(self, c.object, c.number, c.operation), c.expected) << where;
        }
        const struct {
            ScriptValue variable;
            ScriptValue value;
            int32_t operation;
            bool expected;
        } variables[] = {
            {Real(1), Real(1.00000000001), 0, true}, {Real(1), Real(1.001), 0, false}, {Real(1), Real(2), 1, true},
            {Real(2), Real(1), 1, false},            {Real(2), Real(1), 2, true},      {Real(1), Real(1), 3, true},
            {Real(2), Real(1), 3, false},            {Real(1), Real(1), 4, true},      {Real(0), Real(1), 4, false},
            {Text("a"), Text("b"), 1, true},         {Text("b"), Text("b"), 9, true},  {Real(1), Text("1"), 0, false},
        };
        for (const auto& c : variables) {
            const std::string where = Show(c.operation) + " expecting " + Show(c.expected);
            EXPECT_EQ(Number(Action("action_if_variable", self, {c.variable, c.value, Real(c.operation)})),
                      c.expected ? 1.0 : 0.0)
                << where;
            EXPECT_EQ(Fast_ActionIfVariable(self, &c.variable, &c.value, c.operation), c.expected) << where;
        }
        const ScriptValue text = Action("action_if", self, {Text("yes")});
        ASSERT_EQ(text.Kind(), KIND_STRING);
        EXPECT_STREQ(ScriptValue_GetText(&text), "yes");
        EXPECT_EQ(Number(Action("action_if", self, {Real(0)})), 0.0);
        EXPECT_EQ(Action("action_if", self, {ScriptValue()}).Kind(), KIND_UNDEFINED);
    });
    EXPECT_TRUE(ran);
}

// On the grid within 0.001, a size of 0 or less untested; placing self
// with and without the relative flag, against any instance or only solid
// ones (none of these is solid).
TEST(ActionControl, PlaceAndAlignmentConditions)
{
    const bool ran = RunInFirstStep([](CInstance* self) {
        const struct {
            float x, y;
            double hsnap, vsnap;
            bool expected;
        } aligned[] = {
            {32.0005f, 48, 16, 16, true}, {33, 48, 16, 16, false},      {33, 47, 0, 0, true},
            {33, 48, 16, 0, false},       {33, 48, 0, 16, true},        {32, -48, 16, 16, true},
            {33, 48, -16, 16, true},      {32, 47.9995f, 16, 16, true}, {32, 47.99f, 16, 16, false},
        };
        for (const auto& c : aligned) {
            self->SetPosition(c.x, c.y);
            EXPECT_EQ(Number(Action("action_if_aligned", self, {Real(c.hsnap), Real(c.vsnap)})), c.expected ? 1.0 : 0.0)
                << c.x << ", " << c.y << " on " << c.hsnap << " x " << c.vsnap;
        }
        self->SetPosition(100, 50);

        const struct {
            const char* action;
            std::vector<double> args;
            bool relative;
            bool expected;
        } places[] = {
            {"action_if_object", {kBlock, 200, 50}, false, true},
            {"action_if_object", {kBlock, 150, 50}, false, false},
            {"action_if_object", {kBlock, 100, 0}, true, true},
            {"action_if_object", {kChild, 400, 50}, false, true},
            {"action_if_object", {kChild, 200, 50}, false, false},
            {"action_if_empty", {200, 50, 1}, false, false},
            {"action_if_empty", {200, 50, 0}, false, true},
            {"action_if_empty", {150, 50, 1}, false, true},
            {"action_if_empty", {100, 0, 1}, true, false},
            {"action_if_collision", {200, 50, 1}, false, true},
            {"action_if_collision", {200, 50, 0}, false, false},
            {"action_if_collision", {100, 0, 1}, true, true},
        };
        for (const auto& c : places) {
            std::vector<ScriptValue> args;
            for (double a : c.args) args.push_back(Real(a));
            SetRelative(self, c.relative);
            EXPECT_EQ(Number(Action(c.action, self, args)), c.expected ? 1.0 : 0.0)
                << c.action << " " << c.args[0] << " " << c.args[1] << " relative " << c.relative;
        }
        SetRelative(self, false);
        EXPECT_EQ(Number(CallBuiltin("action_if_aligned", nullptr, nullptr, {Real(0), Real(0)})), 0.0) << "no self";
        EXPECT_EQ(Number(CallBuiltin("action_if_empty", nullptr, nullptr, {Real(0), Real(0), Real(1)})), 0.0);
    });
    EXPECT_TRUE(ran);
}

namespace {

// The WELL512 model throwing the dice of each case from the seed: 1
// without a draw for sides of 1 or less (or not a number), else a draw
// modulo round(sides x 1000) (at most 2^31 - 1) that wins up to 1000.
constexpr const char* kDiceModel = R"(
import math, sys
sys.path.insert(0, ORACLES)
import well512
lines = open(sys.argv[1]).read().split()
gen = well512.Well512()
gen.state, gen.index = well512.seeded(int(lines[0])), 0
out = []
for word in lines[1:]:
    sides = float.fromhex(word)
    if not sides > 1:
        out.append(1)
        continue
    faces = min(math.floor(sides * 1000 + 0.5), 2**31 - 1)
    out.append(1 if gen.step() % faces <= 1000 else 0)
print(''.join(str(x) for x in out))
)";

std::string Hex(double value)
{
    char text[64];
    snprintf(text, sizeof text, "%a", value);
    return text;
}

}  // namespace

// action_if_dice(1) and (0.5) always win without a draw; larger dice draw
// once each, as the model of the generator does from the same seed.
TEST(ActionControl, DiceFollowTheGenerator)
{
    constexpr int32_t kSeed = 4321;
    std::vector<double> sides = {0.5, 1, 2, 3.7, 100, 1e10, -3, std::nan("")};
    for (int32_t i = 0; i < 200; ++i) sides.push_back(2);
    std::string thrown;
    const bool ran = RunInFirstStep([&](CInstance* self) {
        Random_UseOldVersion(false);
        Random_SetSeed(kSeed);
        for (double s : sides) thrown += Number(Action("action_if_dice", self, {Real(s)})) == 1.0 ? "1" : "0";
    });
    ASSERT_TRUE(ran);
    std::string script = kDiceModel;
    script.replace(script.find("ORACLES"), 7, "'" TEST_SOURCE_DIR "/Support/oracles'");
    std::string input = std::to_string(kSeed), out;
    for (double s : sides) input += " " + Hex(s);
    ASSERT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    EXPECT_EQ(thrown + "\n", out);
    EXPECT_EQ(thrown.substr(0, 2), "11");
    const size_t wins = size_t(std::count(thrown.begin() + 8, thrown.end(), '1'));
    EXPECT_TRUE(wins > 70 && wins < 130) << wins << " of 200 throws of 2 won";
}

// Buttons 1 to 3 answer while held and in the frame they are released;
// any other value answers whether no button is held as mouse_button tells,
// which only game code sets.
TEST(ActionControl, MouseConditionFollowsTheButtons)
{
    const auto step = [](CInstance* self, CInstance*) {
        if (Frame() == 9) IO_SetMouseButton(1, 0);
        std::string line = "if_mouse 1 2 3 0 -1:";
        for (double button : {1, 2, 3, 0, -1})
            line += " " + Show(Number(Action("action_if_mouse", self, {Real(button)})));
        Trace(line);
    };
    const auto input = [](CEngineHarness& harness) {
        switch (harness.Frame() + 1) {
        case 2: harness.MouseDown(EHarnessButton::kLeft); break;
        case 4: harness.MouseUp(EHarnessButton::kLeft); break;
        case 6: harness.MouseDown(EHarnessButton::kRight); break;
        case 7: harness.MouseUp(EHarnessButton::kRight); break;
        default: break;
        }
    };
    std::vector<std::string> lines;
    for (const std::string& line : RunGame(ControlGame(step), 9, input))
        if (line.rfind("if_mouse", 0) == 0) lines.push_back(line);
    const std::vector<std::string> expected = {
        "if_mouse 1 2 3 0 -1: 0 0 0 1 1",  // nothing held
        "if_mouse 1 2 3 0 -1: 1 0 0 1 1",  // left goes down
        "if_mouse 1 2 3 0 -1: 1 0 0 1 1",  // left held
        "if_mouse 1 2 3 0 -1: 1 0 0 1 1",  // left released this frame
        "if_mouse 1 2 3 0 -1: 0 0 0 1 1",
        "if_mouse 1 2 3 0 -1: 0 1 0 1 1",  // right goes down
        "if_mouse 1 2 3 0 -1: 0 1 0 1 1",  // right released this frame
        "if_mouse 1 2 3 0 -1: 0 0 0 1 1",
        "if_mouse 1 2 3 0 -1: 0 0 0 0 0",  // mouse_button set to 1
    };
    EXPECT_EQ(lines, expected);
}

namespace {

bool KeyAHeld()
{
    return IO_KeyDown('A');
}

// The fixed text among what was reported, line breaks shown as \r.
std::string Reported(const std::string& reported)
{
    for (const char* text : {"Failed to open the webpage.", "Video file not found (or name too long).",
                             "The message box cannot be shown before the application has launched (one\rtwo)"}) {
        if (reported.find(text) == std::string::npos) continue;
        std::string shown = text;
        const size_t at = shown.find('\r');
        if (at != std::string::npos) shown.replace(at, 1, "\\r");
        return shown;
    }
    return reported;
}

int32_t s_presents = 0;

// Runs the action and traces what it answered, reported and left of the
// held key A.
void TraceControl(CInstance* self, const char* name, std::vector<ScriptValue> args)
{
    ScriptValue result;
    const std::string reported = ReportedBy([&] { result = Action(name, self, std::move(args)); });
    std::string line = std::string(name) + ": A held " + Show(KeyAHeld());
    if (result.Kind() == KIND_NUMBER) line += ", answer " + Show(result.real);
    if (!reported.empty()) line += ", reported \"" + Reported(reported) + "\"";
    Trace(line);
}

}  // namespace

// The dialog actions clear the input they interrupt (the key A stays down
// throughout and is latched again each frame); the question takes the
// panel's answers; showing a video succeeds without showing anything;
// opening a web page always fails here; sleeping with redraw ends one
// extra frame before the wait, the wait moves the engine clock; a save
// taken and loaded again puts self back; ending the game stops the loop.
TEST(ActionControl, GameControlTrace)
{
    const auto step = [](CInstance* self, CInstance*) {
        switch (Frame()) {
        case 1: TraceControl(self, "action_show_info", {}); break;
        case 2: TraceControl(self, "action_message", {Text("one#two")}); break;
        case 3: TraceControl(self, "action_if_question", {Text("Go on?")}); break;
        case 4: TraceControl(self, "action_if_question", {Text("Again?")}); break;
        case 5: TraceControl(self, "action_show_video", {Text("intro.mp4"), Real(1), Real(0)}); break;
        case 6: TraceControl(self, "action_webpage", {Text("http://localhost/")}); break;
        case 7:
            // The shell's present, counted: the extra frame is shown before
            // the next frame's start withdraws the request.
            s_presents = 0;
            Graphics_InstallPresentNowCall([] { ++s_presents; });
            for (const auto& [milliseconds, redraw] : {std::pair{500.0, 1.0}, {0.0, 0.0}, {250.4, 0.0}, {-5.0, 0.0}}) {
                const int32_t frames = Graphics_GetFrameNumber();
                const int32_t presents = s_presents;
                const int64_t time = Timing_Time();
                Action("action_sleep", self, {Real(milliseconds), Real(redraw)});
                Trace("action_sleep(" + Show(milliseconds) + ", " + Show(redraw) + "): " +
                      std::to_string(Graphics_GetFrameNumber() - frames) + " frame ended, " +
                      std::to_string(s_presents - presents) + " shown, " + std::to_string(Timing_Time() - time) +
                      " us slept");
            }
            Graphics_InstallPresentNowCall(nullptr);
            break;
        case 8:
            self->SetPosition(10, 20);
            TraceControl(self, "action_save_game", {Text("act.sav")});
            self->SetPosition(99, 99);
            TraceControl(self, "action_load_game", {Text("act.sav")});
            Trace("x " + Show(self->x) + " until the load is applied");
            break;
        case 9:
            Trace("x " + Show(self->x) + " after the load");
            TraceControl(self, "action_end_game", {});
            break;
        default: Trace("running on"); break;
        }
    };
    SHarnessGame game = ControlGame(step);
    game.newFormat = false;
    CPanelAnswersScope answers("question: yes\nquestion: no\n");
    const auto holdA = [](CEngineHarness& harness) {
        if (harness.Frame() == 0) harness.KeyDown(SDLK_a);
    };
    const std::vector<std::string> expected = {
        "frame 1",
        "Step obj_ctrl 100001",
        "action_show_info: A held 0",
        "frame 2",
        "Step obj_ctrl 100001",
        "action_message: A held 0, reported \"The message box cannot be shown before the application has launched "
        "(one\\rtwo)\"",
        "frame 3",
        "Step obj_ctrl 100001",
        "action_if_question: A held 0, answer 1",
        "frame 4",
        "Step obj_ctrl 100001",
        "action_if_question: A held 0, answer 0",
        "frame 5",
        "Step obj_ctrl 100001",
        "action_show_video: A held 0",
        "frame 6",
        "Step obj_ctrl 100001",
        // The error report lets go of the keys held while it showed.
        "action_webpage: A held 0, reported \"Failed to open the webpage.\"",
        "frame 7",
        "Step obj_ctrl 100001",
        "action_sleep(500, 1): 1 frame ended, 1 shown, 500000 us slept",
        "action_sleep(0, 0): 0 frame ended, 0 shown, 0 us slept",
        "action_sleep(250.4, 0): 0 frame ended, 0 shown, 250400 us slept",
        "action_sleep(-5, 0): 0 frame ended, 0 shown, 0 us slept",
        "frame 8",
        "Step obj_ctrl 100001",
        "action_save_game: A held 1",
        "action_load_game: A held 1",
        "x 99 until the load is applied",
        "frame 9",
        "Step obj_ctrl 100001",
        "x 10 after the load",
        "action_end_game: A held 1",
        "loop stopped",
        "stop",
    };
    EXPECT_EQ(RunGame(std::move(game), 12, holdA), expected);
}

namespace {

// Writes into the game's folder: "strip.png", two 10 x 10 frames side by
// side; "wide.png", 32 x 16; "beep.wav", a short mono tone.
constexpr const char* kResourceFiles = R"(
import struct, sys, wave
from PIL import Image
folder = open(sys.argv[1]).read()
strip = Image.new('RGBA', (20, 10), (255, 0, 0, 255))
strip.paste((0, 0, 255, 255), (10, 0, 20, 10))
strip.save(folder + 'strip.png')
Image.new('RGBA', (32, 16), (0, 255, 0, 255)).save(folder + 'wide.png')
with wave.open(folder + 'beep.wav', 'wb') as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(22050)
    out.writeframes(b''.join(struct.pack('<h', 8000 if (i // 25) % 2 else -8000) for i in range(2205)))
)";

std::string SpriteState(const CSprite* sprite)
{
    return "sprite frames " + std::to_string(sprite->frameCount) + ", width " + std::to_string(sprite->width) +
           ", origin " + std::to_string(sprite->xorigin) + "," + std::to_string(sprite->yorigin) + ", precise " +
           Show(sprite->precise) + ", smooth " + Show(sprite->smooth);
}

std::string BackgroundState(const CBackground* background)
{
    return "background width " + std::to_string(background->width) + ", removed " + Show(background->transparent) +
           ", smooth " + Show(background->smooth) + ", preload " + Show(background->preload);
}

std::string SoundState(int32_t index)
{
    const CSound* sound = Sound_Data(index);
    return sound == nullptr ? "no sound"
                            : std::string("sound ") + (sound->fileName != nullptr ? sound->fileName : "(none)") +
                                  ", kind " + std::to_string(sound->kind) + ", preload " + Show(sound->preload);
}

}  // namespace

// A resource that does not exist is reported before the file is looked at;
// a missing file is reported and changes nothing; a replaced resource
// takes the file and keeps its own settings.
TEST(ActionControl, ReplacingResources)
{
    const auto step = [](CInstance* self, CInstance*) {
        if (Frame() != 1) return;
        const int32_t background = Background_Add("wide.png", false, true, false);
        const int32_t sound = Sound_Add("beep.wav", 1, false);
        CSprite* sprite = Sprite_Get(0);
        sprite->xorigin = 3;
        sprite->yorigin = 4;
        sprite->smooth = true;
        Trace(SpriteState(sprite));
        Trace(BackgroundState(Background_Get(background)));
        Trace(SoundState(sound));
        const struct {
            const char* action;
            double index;
            const char* file;
        } calls[] = {
            {"action_replace_sprite", 99, "strip.png"},
            {"action_replace_sprite", -1, "nope.png"},
            {"action_replace_background", 99, "nope.png"},
            {"action_replace_sound", 99, "beep.wav"},
            {"action_replace_sprite", 0, "nope.png"},
            {"action_replace_background", double(background), ""},
            {"action_replace_sound", double(sound), "nope.wav"},
            {"action_replace_sprite", 0, "strip.png"},
            {"action_replace_background", double(background), "strip.png"},
            {"action_replace_sound", double(sound), "beep.wav"},
        };
        for (const auto& c : calls) {
            std::vector<ScriptValue> args = {Real(c.index), Text(c.file)};
            if (std::string(c.action) == "action_replace_sprite") args.push_back(Real(2));
            const std::string reported = ReportedBy([&] { Action(c.action, self, args); });
            std::string line = std::string(c.action) + "(" + Show(c.index) + ", \"" + c.file + "\")";
            for (const char* text : {"Trying to replace non-existing resource.", "File does not exist."})
                if (reported.find(text) != std::string::npos) line += ": " + std::string(text);
            Trace(line);
        }
        Trace(SpriteState(Sprite_Get(0)));
        Trace(BackgroundState(Background_Get(background)));
        Trace(SoundState(sound));
    };
    CEngineHarness harness(ControlGame(step));
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kResourceFiles, harness.Folder(), &out)) << out;
    harness.Step();
    const std::vector<std::string> expected = {
        "frame 1",
        "Step obj_ctrl 100001",
        "sprite frames 1, width 10, origin 3,4, precise 0, smooth 1",
        "background width 32, removed 0, smooth 1, preload 0",
        "sound beep.wav, kind 1, preload 0",
        "action_replace_sprite(99, \"strip.png\"): Trying to replace non-existing resource.",
        "action_replace_sprite(-1, \"nope.png\"): Trying to replace non-existing resource.",
        "action_replace_background(99, \"nope.png\"): Trying to replace non-existing resource.",
        "action_replace_sound(99, \"beep.wav\"): Trying to replace non-existing resource.",
        "action_replace_sprite(0, \"nope.png\"): File does not exist.",
        "action_replace_background(0, \"\"): File does not exist.",
        "action_replace_sound(0, \"nope.wav\"): File does not exist.",
        "action_replace_sprite(0, \"strip.png\")",
        "action_replace_background(0, \"strip.png\")",
        "action_replace_sound(0, \"beep.wav\")",
        "sprite frames 2, width 10, origin 3,4, precise 0, smooth 1",
        "background width 20, removed 0, smooth 1, preload 0",
        "sound beep.wav, kind 1, preload 0",
    };
    EXPECT_EQ(harness.TraceLines(), expected);
}

// action_inherited runs the parent's handler of the running event on self,
// as event_inherited does; an object without a parent runs nothing more.
TEST(ActionControl, InheritedRunsTheParentsEvent)
{
    const auto inherit = [](CInstance* self, CInstance*) {
        if (Frame() != 1) return;
        Trace("action_inherited");
        Action("action_inherited", self);
        Trace("returned");
    };
    SHarnessGame game;
    const auto parentStep = [](CInstance*, CInstance*) { Trace("  obj_parent's handler"); };
    game.objects = {{"obj_parent", {{EVENT_STEP, 0, parentStep}}}, {"obj_kid", {{EVENT_STEP, 0, inherit}}},
                    {"obj_alone", {{EVENT_STEP, 0, inherit}}}};
    game.objects[1].parent = 0;
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(1, 100001), HarnessPlaced(2, 100002)})};
    const std::vector<std::string> expected = {
        "frame 1",
        "Step obj_kid 100001",
        "action_inherited",
        "Step obj_kid 100001",
        "  obj_parent's handler",
        "returned",
        "Step obj_alone 100002",
        "action_inherited",
        "returned",
        "stop",
    };
    EXPECT_EQ(RunGame(std::move(game), 1), expected);
}
