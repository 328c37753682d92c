// A picture drawn and its resource freed within one Draw event: the quads
// wait in the vertex batch, the texture under them goes, and the batch
// must not bind the freed texture record at its next flush. One case for
// each kind of resource that owns a texture: surfaces, sprites,
// backgrounds and fonts. The sanitizer build reports a freed record that
// is bound; every build checks that the batch no longer names it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Event.h"
#include "Graphics_API/Graphics_Batch.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"

namespace {

double Real(const char* name, std::initializer_list<double> args)
{
    return Builtin_Call(name, Builtin_Reals(args)).real;
}

// An 8 x 8 surface, or a resource copied from one (the surface freed).
double Surface() { return Real("surface_create", {8, 8}); }

double FromSurface(const char* creator, std::initializer_list<double> rest)
{
    const double surface = Surface();
    std::vector<double> args = {surface};
    args.insert(args.end(), rest);
    std::vector<ScriptValue> values;
    for (double value : args) values.push_back(ScriptValue::FromReal(value));
    const double made = Builtin_Call(creator, values).real;
    Real("surface_free", {surface});
    return made;
}

void DrawText(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    Builtin_Call("draw_text", {ScriptValue::FromReal(0), ScriptValue::FromReal(0), value});
    ScriptValue_Free(&value);
}

struct SCase {
    const char* kind;
    // Makes the resource and draws it; answers what to free it with.
    std::function<std::function<void()>()> drawThenFree;
};

const SCase kCases[] = {
    {"surface",
     [] {
         const double surface = Surface();
         Real("draw_surface", {surface, 0, 0});
         return std::function<void()>([surface] { Real("surface_free", {surface}); });
     }},
    {"sprite",
     [] {
         const double sprite = FromSurface("sprite_create_from_surface", {0, 0, 8, 8, 0, 0, 0, 0});
         Real("draw_sprite", {sprite, 0, 0, 0});
         return std::function<void()>([sprite] { Real("sprite_delete", {sprite}); });
     }},
    {"background",
     [] {
         const double background = FromSurface("background_create_from_surface", {0, 0, 8, 8, 0, 0});
         Real("draw_background", {background, 0, 0});
         return std::function<void()>([background] { Real("background_delete", {background}); });
     }},
    {"font",
     [] {
         const double sprite = FromSurface("sprite_create_from_surface", {0, 0, 8, 8, 0, 0, 0, 0});
         const double font = Real("font_add_sprite", {sprite, 65, 1, 1});
         Real("draw_set_font", {font});
         DrawText("A");
         return std::function<void()>([font, sprite] {
             Real("font_delete", {font});
             Real("sprite_delete", {sprite});
         });
     }},
};

}  // namespace

TEST(FreedWhileBatched, TheBatchLetsGoOfATextureFreedUnderItsQuads)
{
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> seen;
        SHarnessGame game;
        SHarnessObject object;
        object.name = "obj_draw";
        object.events = {SHarnessEvent{EVENT_DRAW, 0, [&c, &seen](CInstance*, CInstance*) {
                                           const std::function<void()> free = c.drawThenFree();
                                           const GLTexture* drawn = Batch_GetState().texture;
                                           if (drawn == nullptr || Batch_GetState().count == 0) seen.push_back("nothing batched");
                                           free();
                                           if (Batch_GetState().texture == drawn) seen.push_back("batch still names it");
                                       }}};
        game.objects = {object};
        game.rooms = {HarnessRoom("room_draw", {HarnessPlaced(0, 100001)})};
        // Backgrounds are drawn as such in the older format only.
        game.newFormat = false;
        CEngineHarness harness(game);
        ASSERT_TRUE(harness.Booted());
        EXPECT_EQ(harness.Step(2), 2);
        harness.Stop();
        EXPECT_EQ(seen, std::vector<std::string>{}) << harness.ErrorOutput();
    }
}
