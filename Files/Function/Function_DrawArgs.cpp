/*
 * Reads the argument groups of the drawing built-ins into plain structures returned by value. The
 * larger readers build on DrawArgs_Rect, DrawArgs_Scale and DrawArgs_Tint at fixed offsets from
 * `at`, so moving one field means moving the offsets after it. No reader here tests whether an
 * argument was rejected.
 */
#include "Function/Function_DrawArgs.h"

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Graphics_API/Graphics_DrawSettings.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

} // namespace

SDrawTint DrawArgs_Tint(ScriptValue* args, int32_t at, bool given)
{
    if (!given) return {kWhite, Graphics_GetDrawAlpha()};
    const uint32_t colour = ZQGetUint32(args, at);
    return {colour, ZQGetFloat(args, at + 1)};
}

SDrawScale DrawArgs_Scale(ScriptValue* args, int32_t at, bool given)
{
    if (!given) return {};
    const float x = ZQGetFloat(args, at);
    return {x, ZQGetFloat(args, at + 1)};
}

SDrawRect DrawArgs_Rect(ScriptValue* args, int32_t at)
{
    // Braces evaluate left to right, so the four reads keep argument order; the parentheses of a
    // function call would not promise that.
    return {ZQGetFloat(args, at), ZQGetFloat(args, at + 1), ZQGetFloat(args, at + 2), ZQGetFloat(args, at + 3)};
}

SDrawTransform DrawArgs_Transform(ScriptValue* args, int32_t at)
{
    SDrawTransform t;
    t.x = ZQGetFloat(args, at);
    t.y = ZQGetFloat(args, at + 1);
    t.scale = DrawArgs_Scale(args, at + 2, true);
    t.angle = ZQGetFloat(args, at + 4);
    t.tint = DrawArgs_Tint(args, at + 5, true);
    return t;
}

SDrawPart DrawArgs_Part(ScriptValue* args, int32_t at, bool given)
{
    SDrawPart p;
    p.part = DrawArgs_Rect(args, at);
    p.x = ZQGetFloat(args, at + 4);
    p.y = ZQGetFloat(args, at + 5);
    // With `given` false the last argument read is at + 5, so the plain form takes six arguments.
    p.scale = DrawArgs_Scale(args, at + 6, given);
    p.tint = DrawArgs_Tint(args, at + 8, given);
    return p;
}

SDrawGeneral DrawArgs_General(ScriptValue* args, int32_t at)
{
    SDrawGeneral g;
    g.part = DrawArgs_Rect(args, at);
    g.x = ZQGetFloat(args, at + 4);
    g.y = ZQGetFloat(args, at + 5);
    g.scale = DrawArgs_Scale(args, at + 6, true);
    g.angle = ZQGetFloat(args, at + 8);
    // The colours take at + 9 to at + 12 and the alpha at + 13, fourteen arguments in all.
    for (int32_t i = 0; i < 4; ++i) g.colours[i] = ZQGetUint32(args, at + 9 + i);
    g.alpha = ZQGetFloat(args, at + 13);
    return g;
}

SDrawTiled DrawArgs_Tiled(ScriptValue* args, int32_t at, bool given)
{
    SDrawTiled t;
    t.x = ZQGetFloat(args, at);
    t.y = ZQGetFloat(args, at + 1);
    t.scale = DrawArgs_Scale(args, at + 2, given);
    t.tint = DrawArgs_Tint(args, at + 4, given);
    return t;
}
