// The keyboard and mouse built-ins in a running game: input pushed through
// the media library's event queue between frames, read by an instance's
// Step event through the built-in table, one golden trace for the whole
// timeline.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"

namespace {

// One built-in call made from the Step event. The arguments are kept as doubles and turned into
// real values just before the call.
struct SCall {
    const char* name;
    std::vector<double> args;
};

// One frame: what arrives before it, and the calls its Step makes between
// two readings.
struct SMoment {
    const char* note;
    // Runs before the frame is stepped, so its events are waiting in the queue when that frame
    // begins.
    std::function<void(CEngineHarness&)> input;
    std::vector<SCall> calls;
};

// Asks one built-in about several codes and joins the answers, each with a leading space, so codes
// 65 and 66 with only A held give " 1 0".
std::string Flags(const char* name, std::initializer_list<double> codes)
{
    std::string text;
    for (double code : codes) text += " " + std::to_string(int(Builtin_Call(name, Builtin_Reals({code})).real));
    return text;
}

// Columns: keys A, B, 255, vk_nokey, vk_anykey; buttons mb_left, mb_right,
// mb_none, mb_any.
void TraceReadings(CEngineHarness& harness)
{
    // Braces with auto deduce an initializer_list<double>, the type Flags takes. All elements must
    // be doubles, as mixed types would not deduce.
    const auto keys = {65.0, 66.0, 255.0, 0.0, 1.0};
    const auto buttons = {1.0, 2.0, 0.0, -1.0};
    // The golden trace compares this text exactly, so a change to wording, spacing or column order
    // needs a new golden trace.
    harness.Trace("keys held" + Flags("keyboard_check", keys) + "  pressed" + Flags("keyboard_check_pressed", keys) +
                  "  released" + Flags("keyboard_check_released", keys));
    harness.Trace("mouse held" + Flags("mouse_check_button", buttons) + "  pressed" +
                  Flags("mouse_check_button_pressed", buttons) + "  released" +
                  Flags("mouse_check_button_released", buttons) + "  wheel " +
                  std::to_string(int(Builtin_Call("mouse_wheel_up").real)) + " " +
                  std::to_string(int(Builtin_Call("mouse_wheel_down").real)));
}

// Gives the call as it stands in the trace, for example "call keyboard_set_map(65, 255)".
// Arguments are cut to integers, which loses nothing for the whole numbers used in the timeline.
std::string CallText(const SCall& call)
{
    std::string text = std::string("call ") + call.name + "(";
    for (size_t i = 0; i < call.args.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(int(call.args[i]));
    return text + ")";
}

void Key(CEngineHarness& h, bool down) { down ? h.KeyDown(SDLK_a) : h.KeyUp(SDLK_a); }

}  // namespace

TEST(InputBuiltinTimeline, KeysButtonsWheelMapAndClearsFrameByFrame)
{
    using H = CEngineHarness;
    const auto none = [](H&) {};
    // Rows run in order and build on each other: a key stays down until a later row releases it,
    // and a map set by one row's calls applies to the input of the next. Inserting or moving a row
    // changes the readings after it.
    const std::vector<SMoment> timeline = {
        {"nothing down", none, {}},
        {"A down and up between frames",
         [](H& h) {
             // Both events arrive before the same frame, so the trace records how a tap shorter
             // than a frame is seen.
             Key(h, true);
             Key(h, false);
         },
         {}},
        {"A goes down", [](H& h) { Key(h, true); }, {}},
        {"A held", none, {}},
        {"A still held", none, {}},
        {"A goes up", [](H& h) { Key(h, false); }, {{"keyboard_set_map", {65, 255}}}},
        {"A goes down, mapped to 255", [](H& h) { Key(h, true); }, {}},
        {"255 held", none, {}},
        {"A goes up as 255", [](H& h) { Key(h, false); }, {{"keyboard_set_map", {65, 66}}}},
        {"A goes down, mapped to B", [](H& h) { Key(h, true); }, {}},
        {"A goes up as B", [](H& h) { Key(h, false); }, {{"keyboard_unset_map", {}}}},
        {"A goes down, then io_clear", [](H& h) { Key(h, true); }, {{"io_clear", {}}}},
        {"A held again, not pressed", none, {}},
        {"A goes up, B pressed by the game", [](H& h) { Key(h, false); }, {{"keyboard_key_press", {66}}}},
        {"B from the game, released by it", none, {{"keyboard_key_release", {66}}}},
        {"B up", none, {}},
        {"left goes down", [](H& h) { h.MouseDown(EHarnessButton::kLeft); }, {}},
        {"left up, right down",
         [](H& h) {
             h.MouseUp(EHarnessButton::kLeft);
             h.MouseDown(EHarnessButton::kRight);
         },
         {}},
        {"right goes up", [](H& h) { h.MouseUp(EHarnessButton::kRight); }, {}},
        {"left goes down, then mouse_clear(mb_any)", [](H& h) { h.MouseDown(EHarnessButton::kLeft); },
         {{"mouse_clear", {-1}}}},
        {"left held again, not pressed", none, {}},
        {"left goes up", [](H& h) { h.MouseUp(EHarnessButton::kLeft); }, {}},
        {"two wheel-ups and a wheel-down",
         [](H& h) {
             h.MouseWheel(1);
             h.MouseWheel(1);
             h.MouseWheel(-1);
         },
         {}},
        {"wheel at rest", none, {}},
    };

    const THarnessAction step = [&timeline](CInstance*, CInstance*) {
        CEngineHarness& harness = *CEngineHarness::Current();
        // Frame 1 takes row 0, so the row read here is the one whose input was just pushed by the
        // loop below.
        const size_t row = size_t(harness.Frame() - 1);
        // Frames past the last row trace nothing. A frame count of 0 would wrap to a huge row and
        // leave here too.
        if (row >= timeline.size()) return;
        const SMoment& moment = timeline[row];
        harness.Trace(std::string("-- ") + moment.note);
        TraceReadings(harness);
        // Rows without calls get a single reading; a second one would repeat the first.
        if (moment.calls.empty()) return;
        for (const SCall& call : moment.calls) {
            harness.Trace(CallText(call));
            std::vector<ScriptValue> args;
            for (double arg : call.args) args.push_back(ScriptValue::FromReal(arg));
            Builtin_Call(call.name, std::move(args));
        }
        // Still inside the same Step, so this reading shows what the calls changed at once, before
        // the next frame takes in new input.
        TraceReadings(harness);
    };

    SHarnessGame game;
    game.objects = {{"obj_input", {{EVENT_STEP, 0, step}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    for (const SMoment& moment : timeline) {
        // Input first, then one frame: the other order would move each reading one row behind its
        // note.
        moment.input(harness);
        harness.Step(1);
    }
    harness.Stop();
    // A built-in that reports an error might still leave the trace unchanged, so the error output
    // is checked separately.
    EXPECT_EQ(harness.ErrorOutput().find("ERROR"), std::string::npos) << harness.ErrorOutput();
    EngineHarness_ExpectGolden("input_builtins_timeline", harness.TraceText());
}
