// The twelve trophy decorations of the menu, obj_gph_* (objects 36-47 in
// trophy order). Each shows itself from the first Step after its trophy
// is won (nothing hides it again) and moves whether shown or not:
// animating in place, running across the room and coming back in at the
// other side, or looping a path of the room.
#include <cstdint>

#include "game/GameFrame.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr double kNone = -1e9;

// How a runner comes back: from past room_width + margin on the right to
// −margin, from past −margin on the left to room_width + margin, or by
// action_wrap, which moves by the sprite's width.
enum EWrap : int32_t { kStays, kRight, kLeft, kActionWrap };

struct SDecoration {
    int32_t trophy;
    double speed;
    double imageSpeed;
    int32_t path;
    double pathSpeed;
    EWrap wrap;
    double margin;
};

enum EDecoration : int32_t {
    kBlock, kRhino, kChicken, kJogger, kVorle, kTurtle, kExavolt, kBees, kSkunk, kShip, kMask, kMonkey,
};
constexpr SDecoration kDecorations[] = {
    {0, kNone, 0.2, -1, 0, kStays, 0},  {1, 10, 0.26, -1, 0, kRight, 135}, {2, 10, kNone, -1, 0, kActionWrap, 0},
    {3, -2, 0.2, -1, 0, kLeft, 39},      {4, kNone, 0.2, 2, 11, kStays, 0}, {5, kNone, 0.4, 3, 6, kStays, 0},
    {6, kNone, 0.2, -1, 0, kStays, 0},  {7, -2, 0.2, -1, 0, kLeft, 55},    {8, 2, 0.2, -1, 0, kRight, 82},
    {9, kNone, kNone, 5, 6, kStays, 0}, {10, kNone, 0.2, 4, 7, kStays, 0}, {11, kNone, 0.2, -1, 0, kStays, 0},
};

// Paths restart from their beginning at the end and run at their own
// coordinates.
void CreateDecoration(CInstance* self, CInstance* other, const SDecoration& decoration)
{
    if (decoration.speed != kNone) Game_SetBuiltin(self, B::speed, decoration.speed);
    if (decoration.imageSpeed != kNone) Game_SetBuiltin(self, B::image_speed, decoration.imageSpeed);
    if (decoration.path >= 0) Game_Call(self, other, F::path_start, decoration.path, decoration.pathSpeed, 1, 1);
}

void Wrap(CInstance* self, const SDecoration& decoration)
{
    const ScriptValue x = Game_Builtin(self, B::x);
    const double width = Game_Real(Game_Builtin(self, B::room_width));
    if (decoration.wrap == kRight && Game_Above(x, width + decoration.margin))
        Game_SetBuiltin(self, B::x, -decoration.margin);
    else if (decoration.wrap == kLeft && Game_Below(x, -decoration.margin))
        Game_SetBuiltin(self, B::x, width + decoration.margin);
}

void StepDecoration(CInstance* self, CInstance* other, const SDecoration& decoration)
{
    if (decoration.wrap == kActionWrap) Game_Call(self, other, F::action_wrap, 0);
    if (Game_Equals(*Game_Element(Game_Global(V::award), decoration.trophy), 1))
        Game_SetBuiltin(self, B::visible, 1.0);
    Wrap(self, decoration);
}

} // namespace

#define DECORATION_EVENTS(object, kind)                                    \
    void lcl_Object_##object##_Create_0(CInstance* self, CInstance* other) \
    {                                                                      \
        CGameUnitFrame frame("lcl_Object_" #object "_Create_0");          \
        frame.Statement(1);                                                \
        CreateDecoration(self, other, kDecorations[kind]);                 \
    }                                                                      \
    void lcl_Object_##object##_Step_0(CInstance* self, CInstance* other)   \
    {                                                                      \
        CGameUnitFrame frame("lcl_Object_" #object "_Step_0");            \
        frame.Statement(1);                                                \
        StepDecoration(self, other, kDecorations[kind]);                   \
    }
DECORATION_EVENTS(obj_gph_block, kBlock)
DECORATION_EVENTS(obj_gph_rhino, kRhino)
DECORATION_EVENTS(obj_gph_chicken, kChicken)
DECORATION_EVENTS(obj_gph_jogger, kJogger)
DECORATION_EVENTS(obj_gph_vorle, kVorle)
DECORATION_EVENTS(obj_gph_turtle, kTurtle)
DECORATION_EVENTS(obj_gph_exavolt, kExavolt)
DECORATION_EVENTS(obj_gph_bees, kBees)
DECORATION_EVENTS(obj_gph_skunk, kSkunk)
DECORATION_EVENTS(obj_gph_ship, kShip)
DECORATION_EVENTS(obj_gph_mask, kMask)
DECORATION_EVENTS(obj_gph_monkey, kMonkey)
