#include "Function/Function_SpriteDraw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_DrawArgs.h"
#include "Function/Function_GraphicGroups.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"
#include "Support/RunSwitches.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// The four-point draw passes its colour with an alpha byte.
constexpr uint32_t kWhiteWithAlpha = 0xFFFFFFFFu;
// Image indices beyond this name frames by wrapping all the same; the
// bound keeps the conversion to an integer defined.
constexpr float kImageIndexLimit = 2.0e9f;

// The instance's image index as a frame, rounded down or toward zero;
// frame 0 without an instance.
int32_t InstanceFrame(const CInstance* instance, bool roundDown)
{
    if (instance == nullptr) return 0;
    const float index = instance->image_index;
    if (!(index == index)) return 0;
    const float whole = roundDown ? std::floor(index) : std::trunc(index);
    return int32_t(std::clamp(whole, -kImageIndexLimit, kImageIndexLimit));
}

// The sprite a drawing call names; null, reported, when none.
CSprite* DrawnSprite(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) Error_ShowRuntime("Trying to draw non-existing sprite.", false);
    return sprite;
}

// The sprite of a call that draws bitmap frames only; null, reported,
// for a missing sprite or one of another kind.
CSprite* DrawnBitmapSprite(int32_t index, const char* builtin)
{
    CSprite* sprite = DrawnSprite(index);
    if (sprite == nullptr || sprite->kind == kSpriteKindBitmap) return sprite;
    SpriteDraw_ReportUnsupported(builtin, sprite->kind);
    return nullptr;
}

// An argument rejected by its getter was reported as a fatal error; the
// call then draws nothing rather than draw with the fallback.
bool ArgumentRejected()
{
    return Error_Quitting;
}

int32_t RoomWidth() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : 0; }

int32_t RoomHeight() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : 0; }

// =========================================================== what is drawn
// Every drawing built-in draws either a frame of a sprite or, in the older
// format, a background; the argument groups (Function_DrawArgs.h) are read
// the same way for both, and each draw picks the call for what it was
// given.

struct STarget {
    CSprite* sprite = nullptr;
    int32_t frame = 0;
    CBackground* background = nullptr;
};

void DrawSimple(const STarget& target, float x, float y)
{
    if (target.sprite != nullptr)
        SpriteDrawSimple(target.sprite, target.frame, x, y);
    else
        target.background->Draw(x, y);
}

void DrawTransformed(const STarget& target, const SDrawTransform& t)
{
    if (target.sprite != nullptr)
        SpriteDraw(target.sprite, target.frame, t.tint.colour, t.x, t.y, t.scale.x, t.scale.y, t.angle, t.tint.alpha);
    else
        target.background->DrawExt(t.tint.colour, t.x, t.y, t.scale.x, t.scale.y, t.angle, t.tint.alpha);
}

// x, y, width, height, then colour and alpha when Ext.
template <bool Ext>
void DrawStretched(const STarget& target, ScriptValue* args, int32_t at)
{
    const SDrawRect r = DrawArgs_Rect(args, at);
    const SDrawTint tint = DrawArgs_Tint(args, at + 4, Ext);
    if (ArgumentRejected()) return;
    if (target.sprite != nullptr)
        target.sprite->DrawStretched(target.frame, tint.colour, r.x, r.y, r.w, r.h, tint.alpha);
    else
        target.background->DrawStretched(tint.colour, r.x, r.y, r.w, r.h, tint.alpha);
}

template <bool Ext>
void DrawPart(const STarget& target, ScriptValue* args, int32_t at)
{
    const SDrawPart p = DrawArgs_Part(args, at, Ext);
    if (ArgumentRejected()) return;
    if (target.sprite != nullptr)
        target.sprite->DrawPart(target.frame, p.tint.colour, p.part.x, p.part.y, p.part.w, p.part.h, p.x, p.y,
                                p.scale.x, p.scale.y, p.tint.alpha);
    else
        target.background->DrawPart(p.part.x, p.part.y, p.part.w, p.part.h, p.x, p.y, p.scale.x, p.scale.y,
                                    p.tint.colour, p.tint.alpha);
}

void DrawGeneral(const STarget& target, ScriptValue* args, int32_t at)
{
    const SDrawGeneral g = DrawArgs_General(args, at);
    const uint32_t* c = g.colours;
    if (ArgumentRejected()) return;
    if (target.sprite != nullptr)
        target.sprite->DrawGeneral(target.frame, c[0], c[1], c[2], c[3], g.part.x, g.part.y, g.part.w, g.part.h, g.x,
                                   g.y, g.scale.x, g.scale.y, g.angle, g.alpha);
    else
        target.background->DrawGeneral(g.part.x, g.part.y, g.part.w, g.part.h, g.x, g.y, g.scale.x, g.scale.y,
                                       g.angle, c[0], c[1], c[2], c[3], g.alpha);
}

// Tiled both ways over the room so that one copy lies at (x, y).
template <bool Ext>
void DrawTiled(const STarget& target, ScriptValue* args, int32_t at)
{
    const SDrawTiled t = DrawArgs_Tiled(args, at, Ext);
    if (ArgumentRejected()) return;
    if (target.sprite != nullptr)
        target.sprite->DrawTiled(target.frame, true, true, t.tint.colour, t.x, t.y, t.scale.x, t.scale.y, 0.0f, 0.0f,
                                 float(RoomWidth()), float(RoomHeight()), t.tint.alpha);
    else
        target.background->DrawTiled(true, true, t.x, t.y, t.scale.x, t.scale.y, t.tint.colour, t.tint.alpha);
}

// ================================================================ sprites

using TTargetDraw = void (*)(const STarget& target, ScriptValue* args, int32_t at);

// Sprite, subimage, then the draw's own arguments. Bitmap-only draws name
// their built-in for the refusal of other kinds.
template <TTargetDraw Draw>
void F_DrawSpriteWith(ScriptValue*, CInstance* self, ScriptValue* args)
{
    STarget target;
    target.sprite = DrawnSprite(ZQGetInt32(args, 0));
    target.frame = SpriteDraw_Subimage(self, ZQGetInt32(args, 1));
    if (target.sprite != nullptr) Draw(target, args, 2);
}

template <TTargetDraw Draw>
void F_DrawBitmapSpriteWith(ScriptValue*, CInstance* self, ScriptValue* args)
{
    STarget target;
    target.sprite = DrawnBitmapSprite(ZQGetInt32(args, 0), Code_Function_CurrentName());
    target.frame = SpriteDraw_Subimage(self, ZQGetInt32(args, 1));
    if (target.sprite != nullptr) Draw(target, args, 2);
}

void DrawSimpleAt(const STarget& target, ScriptValue* args, int32_t at)
{
    const float x = ZQGetFloat(args, at), y = ZQGetFloat(args, at + 1);
    if (!ArgumentRejected()) DrawSimple(target, x, y);
}

void DrawTransformedAt(const STarget& target, ScriptValue* args, int32_t at)
{
    const SDrawTransform t = DrawArgs_Transform(args, at);
    if (!ArgumentRejected()) DrawTransformed(target, t);
}

void F_DrawSelf(ScriptValue*, CInstance* self, ScriptValue*)
{
    Fast_DrawSelf(self);
}

// The frame's image on four corner points; the subimage is taken as given,
// a negative one wrapping to the last frames.
void F_DrawSpritePos(ScriptValue*, CInstance*, ScriptValue* args)
{
    CSprite* sprite = DrawnBitmapSprite(ZQGetInt32(args, 0), "draw_sprite_pos");
    if (sprite == nullptr) return;
    const int32_t frame = ZQGetInt32(args, 1);
    float p[8];
    for (int32_t i = 0; i < 8; ++i) p[i] = ZQGetFloat(args, 2 + i);
    const float alpha = ZQGetFloat(args, 10);
    if (ArgumentRejected()) return;
    sprite->DrawPos(frame, kWhiteWithAlpha, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], alpha);
}

// ========================================================= vector shapes

void F_CollisionShape(ScriptValue* result, CInstance*, ScriptValue* args)
{
    CSprite* sprite = DrawnSprite(ZQGetInt32(args, 0));
    if (sprite == nullptr) return;
    const int32_t shape = ZQGetInt32(args, 1);
    float v[7];
    for (int32_t i = 0; i < 7; ++i) v[i] = ZQGetFloat(args, 2 + i);
    *result = ScriptValue::FromBool(sprite->ShapeCollision(shape, v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
}

void F_DrawShape(ScriptValue*, CInstance*, ScriptValue* args)
{
    CSprite* sprite = DrawnSprite(ZQGetInt32(args, 0));
    if (sprite == nullptr) return;
    const int32_t shape = ZQGetInt32(args, 1), depth = ZQGetInt32(args, 2), clipDepth = ZQGetInt32(args, 3);
    float v[5];
    for (int32_t i = 0; i < 5; ++i) v[i] = ZQGetFloat(args, 4 + i);
    const uint32_t colour1 = ZQGetUint32(args, 9), colour2 = ZQGetUint32(args, 10);
    const float alpha = ZQGetFloat(args, 11);
    if (ArgumentRejected()) return;
    sprite->DrawShapeById(shape, depth, clipDepth, colour1, colour2, v[0], v[1], v[2], v[3], v[4], alpha);
}

// Text drawn with shapes has no renderer on this platform: the arguments
// are read (their kinds checked) and nothing is drawn.
void F_DrawShapeString(ScriptValue*, CInstance*, ScriptValue* args)
{
    if (DrawnSprite(ZQGetInt32(args, 0)) == nullptr) return;
    ZQGetInt32(args, 1);
    ZQGetString(args, 2);
    for (int32_t i = 3; i < 8; ++i) ZQGetFloat(args, i);
    ZQGetInt32(args, 8);
    ZQGetInt32(args, 9);
    ZQGetFloat(args, 10);
}

// ============================================================ backgrounds

// Argument 0 of the background built-ins: a background, or while the
// newer-format flag is set a sprite drawn at frame 0 whatever its kind.
template <TTargetDraw Draw>
void F_DrawBackgroundWith(ScriptValue*, CInstance*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    STarget target;
    if (Run_NewFormat)
        target.sprite = Sprite_Get(index);
    else
        target.background = Background_Get(index);
    if (target.sprite == nullptr && target.background == nullptr) {
        Error_ShowRuntime("Trying to draw non-existing background.", false);
        return;
    }
    Draw(target, args, 1);
}

// ========================================================== registration

#define DRAW(name, body, count) {name, ZQBuiltin<body, count>, count, true}
#define SPRITE(name, draw, count) DRAW(name, F_DrawSpriteWith<draw>, count)
#define BITMAP(name, draw, count) DRAW(name, F_DrawBitmapSpriteWith<draw>, count)
#define BACKGROUND(name, draw, count) DRAW(name, F_DrawBackgroundWith<draw>, count)

const SBuiltinRow kSpriteDrawBuiltins[] = {
    DRAW("collision_shape", F_CollisionShape, 9),
    DRAW("draw_self", F_DrawSelf, 0),
    SPRITE("draw_sprite", DrawSimpleAt, 4),
    DRAW("draw_shape", F_DrawShape, 12),
    DRAW("draw_shape_string", F_DrawShapeString, 11),
    SPRITE("draw_sprite_ext", DrawTransformedAt, 9),
    DRAW("draw_sprite_pos", F_DrawSpritePos, 11),
    SPRITE("draw_sprite_stretched", DrawStretched<false>, 6),
    SPRITE("draw_sprite_stretched_ext", DrawStretched<true>, 8),
    BITMAP("draw_sprite_part", DrawPart<false>, 8),
    BITMAP("draw_sprite_part_ext", DrawPart<true>, 12),
    BITMAP("draw_sprite_general", DrawGeneral, 16),
    SPRITE("draw_sprite_tiled", DrawTiled<false>, 4),
    SPRITE("draw_sprite_tiled_ext", DrawTiled<true>, 8),
    BACKGROUND("draw_background", DrawSimpleAt, 3),
    BACKGROUND("draw_background_ext", DrawTransformedAt, 8),
    BACKGROUND("draw_background_stretched", DrawStretched<false>, 5),
    BACKGROUND("draw_background_stretched_ext", DrawStretched<true>, 7),
    BACKGROUND("draw_background_part", DrawPart<false>, 7),
    BACKGROUND("draw_background_part_ext", DrawPart<true>, 11),
    BACKGROUND("draw_background_general", DrawGeneral, 15),
    BACKGROUND("draw_background_tiled", DrawTiled<false>, 3),
    BACKGROUND("draw_background_tiled_ext", DrawTiled<true>, 7),
};

#undef DRAW
#undef SPRITE
#undef BITMAP
#undef BACKGROUND

} // namespace

void Graphic_RegisterSpriteDrawFunctions()
{
    Code_Function_AddRows(kSpriteDrawBuiltins);
}

// ========================================================== shared forms

int32_t SpriteDraw_Subimage(const CInstance* instance, int32_t subimage)
{
    return subimage < 0 ? InstanceFrame(instance, true) : subimage;
}

void SpriteDraw_ReportUnsupported(const char* builtin, int32_t kind)
{
    const char* what = kind == kSpriteKindVector ? "vector sprites" : "skeleton based sprites";
    const std::string message = std::string(builtin) + ": not supported for " + what;
    Error_ShowRuntime(message.c_str(), false);
}

// ========================================================== direct forms

// The instance is the current draw instance while its sprite draws, so a
// skeleton sprite takes the instance's own pose; whatever was current
// before (none within a Draw event) is current again after.
void Fast_DrawSelf(CInstance* instance)
{
    CSprite* sprite = DrawnSprite(instance != nullptr ? instance->sprite_index : -1);
    if (sprite == nullptr) return;
    CInstance* const outer = CurrentDrawInstance;
    CurrentDrawInstance = instance;
    SpriteDraw(sprite, InstanceFrame(instance, true), instance->image_blend, instance->x, instance->y,
               instance->image_xscale, instance->image_yscale, instance->image_angle, instance->image_alpha);
    CurrentDrawInstance = outer;
}

namespace {

int32_t FastFrame(const CInstance* instance, int32_t subimage)
{
    return subimage < 0 ? InstanceFrame(instance, false) : subimage;
}

} // namespace

void Fast_DrawSprite(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y)
{
    if (CSprite* drawn = DrawnSprite(sprite)) SpriteDrawSimple(drawn, FastFrame(instance, subimage), x, y);
}

void Fast_DrawSpriteExt(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha)
{
    if (CSprite* drawn = DrawnSprite(sprite))
        SpriteDraw(drawn, FastFrame(instance, subimage), colour, x, y, xscale, yscale, angle, alpha);
}

void Fast_DrawSpritePart(CInstance* instance, int32_t sprite, int32_t subimage, float left, float top, float width,
                         float height, float x, float y)
{
    if (CSprite* drawn = DrawnBitmapSprite(sprite, "draw_sprite_part"))
        drawn->DrawPart(FastFrame(instance, subimage), kWhite, left, top, width, height, x, y, 1.0f, 1.0f,
                        Graphics_GetDrawAlpha());
}
