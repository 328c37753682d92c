// Layer begin and end scripts and draw events in layer order, in booted
// newer-format games: what a layer script sees, a layer shader over the
// scripts' drawing and the layer's own, scripts and Draw events that
// destroy the layer being drawn, and the single-instance shortcut of the
// draw events against the full walk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Code/Script_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Room.h"
#include "support/EngineHarness.h"
#include "support/PaintedGame.h"
#include "support/RoomChunkWriter.h"
#include "support/ShaderTestGame.h"

namespace {

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

std::vector<std::string>& ScriptRuns()
{
    static std::vector<std::string> runs;
    return runs;
}

ScriptValue Real(double value) { return ScriptValue::FromReal(value); }

// Each script a layer may run: what it saw, a red rectangle, its own
// layer destroyed (in the layer pass only).
ScriptValue* TraceScript(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CEngineHarness* harness = CEngineHarness::Current();
    std::string line;
    for (const char* name : {"event_object", "event_type", "event_number"}) {
        ScriptValue value = harness->BuiltinVariable(name);
        line += std::to_string(int32_t(ScriptValue_ToReal(&value))) + " ";
    }
    line += self != nullptr && self == LayerScriptInstance && other == self ? "script instance" : "other self";
    ScriptRuns().push_back(line);
    return result;
}

ScriptValue* RectangleScript(CInstance* self, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    PaintedGame_Call(self, "draw_set_colour", {Real(kRed)});
    PaintedGame_Call(self, "draw_rectangle", {Real(100), Real(100), Real(139), Real(139), Real(0)});
    return result;
}

ScriptValue* DestroyOwnLayerScript(CInstance* self, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    if (Event_CurrentSubtype != 0) return result;
    ScriptRuns().push_back("destroy " + std::to_string(Event_CurrentObject));
    PaintedGame_Call(self, "layer_destroy", {Real(Event_CurrentObject)});
    return result;
}

TCompiledCodeFunction Unit(ScriptValue* (*script)(CInstance*, CInstance*, ScriptValue*, int32_t, ScriptValue**))
{
    return reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(script));
}

const SCompiledFunction kScriptUnits[] = {
    {"lcl_layer_trace", Unit(TraceScript)},
    {"lcl_layer_rectangle", Unit(RectangleScript)},
    {"lcl_layer_destroy", Unit(DestroyOwnLayerScript)},
};
enum : int32_t { kTraceScript, kRectangleScript, kDestroyScript };

// The scripts above as the running game's scripts 0 to 2; the game's
// shutdown frees them with its script table.
void InstallScripts()
{
    Script_Reset();
    const int32_t count = int32_t(std::size(kScriptUnits));
    Script_Table.scripts = static_cast<CScript**>(
        MemoryManager_Alloc(sizeof(CScript*) * size_t(count), __FILE__, __LINE__, true));
    Script_Table.names = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * size_t(count), __FILE__, __LINE__, true));
    for (int32_t n = 0; n < count; ++n) {
        Script_Table.scripts[n] = new CScript(kScriptUnits[n].unitName, n);
        Script_Table.scripts[n]->compiled = &kScriptUnits[n];
    }
    Script_Table.count = count;
    ScriptRuns().clear();
}

SWrittenLayer SpriteLayer(int32_t id, int32_t depth, std::vector<int32_t> xs)
{
    SWrittenLayer layer;
    layer.name = "layer_" + std::to_string(id);
    layer.id = id;
    layer.type = 3;
    layer.depth = depth;
    for (int32_t x : xs) {
        SWrittenLayerSprite sprite;
        sprite.x = x;
        sprite.y = 200;
        sprite.speed = 0.0f;
        layer.sprites.push_back(sprite);
    }
    return layer;
}

// One red 24 x 24 sprite; layers 10 (depth 0, a sprite at x 200) and 20
// (depth 100, one at 300), plus what the test adds.
SPaintedGame RedSpriteGame(std::vector<SWrittenLayer> more = {})
{
    SPaintedGame game;
    game.newFormat = true;
    const int32_t entry = PaintedGame_AddImage(&game, PaintedImage_Filled(24, 24, 0xFF000000u | kRed));
    game.sprites = {{"spr_red", 24, 24, 0, 0, {entry}}};
    game.instanceX = 400;
    game.instanceY = 300;
    game.room = [more](SWrittenRoom* room) {
        room->layers = {SpriteLayer(10, 0, {200}), SpriteLayer(20, 100, {300})};
        room->layers.insert(room->layers.end(), more.begin(), more.end());
    };
    return game;
}

uint32_t Pixel(CEngineHarness& harness, int32_t x, int32_t y)
{
    const std::vector<uint32_t> pixel = harness.ReadPixels(x, y, 1, 1);
    return pixel.empty() ? 0xDEADu : pixel[0] & 0xFFFFFFu;
}

}  // namespace

// Both scripts run with event_object the layer's id and event type 8; in
// the layer pass the number is 0. The probe shader swaps red and blue: the
// rectangle the begin script draws and the layer's sprite come out blue,
// the other layer's sprite stays red.
TEST(LayerScripts, SeeTheLayerAndDrawThroughItsShader)
{
    CPaintedGame game(RedSpriteGame());
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    CShaderTestGame shaders;
    ASSERT_TRUE(shaders.Loaded());
    InstallScripts();
    CInstance* self = PaintedGame_Instance();
    PaintedGame_Call(self, "layer_script_begin", {Real(10), Real(kRectangleScript)});
    PaintedGame_Call(self, "layer_script_end", {Real(10), Real(kTraceScript)});
    PaintedGame_Call(self, "layer_shader", {Real(10), Real(kProbeShader)});
    ASSERT_NE(LayerScriptInstance, nullptr);
    const int32_t outer = Event_CurrentObject;
    harness.Step(1);

    EXPECT_EQ(Pixel(harness, 120, 120), kBlue);
    EXPECT_EQ(Pixel(harness, 210, 210), kBlue);
    EXPECT_EQ(Pixel(harness, 310, 210), kRed);
    // The layer pass's run among the draw events' runs (begin, end, ...).
    int32_t drawPass = 0;
    for (const std::string& run : ScriptRuns()) {
        EXPECT_EQ(run.rfind("10 8 ", 0), 0u) << run;
        EXPECT_NE(run.find("script instance"), std::string::npos) << run;
        drawPass += run == "10 8 0 script instance";
    }
    EXPECT_EQ(drawPass, 1);
    EXPECT_EQ(Event_CurrentObject, outer);
}

// A begin script destroys its own layer, and an instance's Draw event the
// layer it stands on with sprites still to be drawn after it: the pass
// goes on with the next layer, and the next frame draws what is left.
TEST(LayerScripts, DestroyingTheLayerBeingDrawnIsSafe)
{
    SPaintedGame painted = RedSpriteGame({SpriteLayer(30, 50, {20, 60})});
    painted.draw = [](CInstance* self) {
        ScriptRuns().push_back("draw on " + std::to_string(self->layerId));
        PaintedGame_Call(self, "layer_destroy", {Real(self->layerId)});
    };
    CPaintedGame game(std::move(painted));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    InstallScripts();
    CInstance* self = PaintedGame_Instance();
    PaintedGame_Call(self, "layer_script_begin", {Real(10), Real(kDestroyScript)});
    PaintedGame_Call(self, "layer_script_end", {Real(10), Real(kTraceScript)});
    // The instance joins layer 30 last: it is drawn before the sprites.
    PaintedGame_Call(self, "layer_add_instance", {Real(30), Real(self->id)});
    CRoom* room = Run_CurrentRoom;
    ASSERT_EQ(Layer_FindById(room, 30)->last->kind, kLayerElementInstance);
    harness.Step(2);

    EXPECT_TRUE(Layer_Validate(room));
    EXPECT_EQ(Layer_FindById(room, 10), nullptr);
    EXPECT_EQ(Layer_FindById(room, 30), nullptr);
    EXPECT_EQ(InstanceIdMap.Find(100001), nullptr);
    EXPECT_EQ(Pixel(harness, 310, 210), kRed);
    EXPECT_EQ(Pixel(harness, 210, 210), 0x402010u);
    EXPECT_EQ(Pixel(harness, 30, 210), 0x402010u);
    // Layer 30 lies deeper than 10: its instance's Draw comes first. The end
    // script still runs for the layer its begin script destroyed.
    const std::vector<std::string>& runs = ScriptRuns();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(runs.end() - 3, runs.end()),
              (std::vector<std::string>{"draw on 30", "destroy 10", "10 8 0 script instance"}));
}

namespace {

// obj_a and obj_b, both with a draw-begin event; the room's layers 10
// (depth 0) and 20 (depth 100) and placed instances of the case.
struct SShortcutCase {
    const char* what;
    std::vector<SHarnessInstance> placed;
    std::vector<int32_t> onLayer10, onLayer20;
    bool layer10Visible;
    std::vector<std::string> expected;
};

std::vector<std::string> NewLines(CEngineHarness& harness, size_t* seen)
{
    const std::vector<std::string>& lines = harness.TraceLines();
    std::vector<std::string> fresh(lines.begin() + ptrdiff_t(*seen), lines.end());
    *seen = lines.size();
    return fresh;
}

}  // namespace

// The shortcut (one object with the event, one instance of it) and the
// full walk agree: the same instances run the event in the same order, and
// the clearing walk clears only when one of them runs it.
TEST(LayerDrawEvents, ShortcutAndFullWalkGiveOneTrace)
{
    const SShortcutCase cases[] = {
        {"one instance", {HarnessPlaced(0, 100001)}, {100001}, {}, true, {"Draw 72 obj_a 100001"}},
        {"its layer invisible", {HarnessPlaced(0, 100001)}, {100001}, {}, false, {}},
        {"two instances, deeper first",
         {HarnessPlaced(0, 100001), HarnessPlaced(0, 100002)},
         {100001},
         {100002},
         true,
         {"Draw 72 obj_a 100002", "Draw 72 obj_a 100001"}},
        {"two objects",
         {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)},
         {100002},
         {100001},
         true,
         {"Draw 72 obj_a 100001", "Draw 72 obj_b 100002"}},
    };
    for (const SShortcutCase& c : cases) {
        SCOPED_TRACE(c.what);
        SHarnessGame game;
        for (const char* name : {"obj_a", "obj_b"}) {
            SHarnessObject object;
            object.name = name;
            object.events = {{EVENT_DRAW, 72, nullptr}};
            game.objects.push_back(object);
        }
        SHarnessRoom room = HarnessRoom("rm_layers", c.placed);
        room.written = [&c](SWrittenRoom* written) {
            SWrittenLayer front, back;
            front.id = 10;
            front.visible = c.layer10Visible;
            front.instances = c.onLayer10;
            back.id = 20;
            back.depth = 100;
            back.instances = c.onLayer20;
            written->layers = {front, back};
        };
        game.rooms = {room};
        CEngineHarness harness(std::move(game));
        ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
        harness.Step(1);
        ASSERT_EQ(LayerScriptInstance, nullptr);
        const int32_t bounds[4] = {0, 0, 640, 480};
        size_t seen = harness.TraceLines().size();
        Room_PerformDrawEvent(bounds, EVENT_DRAW, 72);
        const std::vector<std::string> shortcut = NewLines(harness, &seen);
        Room_PerformDrawEventClearing(bounds, EVENT_DRAW, 72, false);
        EXPECT_EQ(shortcut, c.expected);
        EXPECT_EQ(NewLines(harness, &seen), c.expected);
        // Clearing happens only when some instance performs the event.
        EXPECT_EQ(Room_PerformDrawEventClearing(bounds, EVENT_DRAW, 72, true), !c.expected.empty());
        EXPECT_EQ(NewLines(harness, &seen), c.expected);
    }
}
