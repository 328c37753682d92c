/*
 * Gives game code its draw colour and alpha, its colour arithmetic, and its clearing, shape, path
 * and vertex drawing. A body that draws first reads its arguments into locals, then calls the
 * graphics layer only if none was rejected, so a bad call draws nothing. Built-ins whose arguments
 * already match a function's parameters have no body here and are bound straight to that function,
 * the Fast_ functions at the end among them. One table ties each name to its code and argument
 * count, and Graphic_RegisterDrawStateFunctions hands that table to the function registry.
 */
#include "Function/Function_DrawState.h"

#include "Function/Function_GraphicGroups.h"

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Room/Room_Draw.h"
#include "Room/Room_WindowMapping.h"
#include "Support/Colour.h"

namespace {

// The bodies that answer a number do so through here, so even a packed colour reaches the script
// as a real. A double holds every 32-bit integer exactly, so no bits are lost.
void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// Radii of draw_roundrect and draw_roundrect_colour.
constexpr float kRoundRectRadius = 10.0f;
// Keeps the 24 colour bits and drops the top byte: 0xFF0000FF becomes 0x0000FF. It also serves as
// the template argument that separates draw_getpixel from draw_getpixel_ext, which keeps all 32
// bits.
constexpr uint32_t kColourMask = 0xFFFFFFu;
// Sets the top byte, the alpha, to 255.
constexpr uint32_t kOpaque = 0xFF000000u;

// The box most shapes start with: x1, y1, x2, y2 from argument `first` on.
struct SBox {
    float x1, y1, x2, y2;
};

// The reads go into locals one at a time, so the arguments are converted in script order, starting
// at `first`. It does not test for rejection; the caller does that once after its own last read.
SBox ReadBox(const ScriptValue* args, int32_t first)
{
    const float x1 = ZQGetFloat(args, first);
    const float y1 = ZQGetFloat(args, first + 1);
    const float x2 = ZQGetFloat(args, first + 2);
    const float y2 = ZQGetFloat(args, first + 3);
    return {x1, y1, x2, y2};
}

// Goes through a signed read, so -1 becomes 0xFFFFFFFF. The top byte is not masked off here: a
// caller that needs only the 24 colour bits, or a given alpha, has to see to it.
uint32_t ReadColour(const ScriptValue* args, int32_t index)
{
    return uint32_t(ZQGetInt32(args, index));
}

// The outline flags of draw_roundrect_ext and draw_triangle are reals set
// above 0, not flags set above 0.5.
bool ReadOutlineReal(const ScriptValue* args, int32_t index)
{
    // A flag of 0.3 is therefore true here, though it would be false for a shape that reads its
    // flag with ZQGetBool. Swapping one reader for the other changes what existing games draw.
    return ZQGetReal(args, index) > 0.0;
}

// ============================================================ draw state

void F_DrawGetColour(ScriptValue* result, ScriptValue*)
{
    // The mask keeps the answer between 0 and 16777215, whatever the stored colour holds in its
    // top byte.
    SetReal(result, Graphics_GetDrawColour() & kColourMask);
}

// ============================================================ colours

// Each component keeps its low byte.
void F_MakeColourHSV(ScriptValue* result, ScriptValue* args)
{
    const int32_t hue = ZQGetInt32(args, 0);
    const int32_t saturation = ZQGetInt32(args, 1);
    const int32_t value = ZQGetInt32(args, 2);
    // The casts wrap instead of clamping: 256 becomes 0, 300 becomes 44 and -1 becomes 255.
    SetReal(result, Colour_HSVToColour(uint8_t(hue), uint8_t(saturation), uint8_t(value)));
}

// Byte `Shift` / 8 of the packed hue, saturation and value.
template <int32_t Shift>
void F_ColourGetHSV(ScriptValue* result, ScriptValue* args)
{
    const uint32_t colour = ReadColour(args, 0);
    // The table uses shift 0 for the hue, 8 for the saturation and 16 for the value. A packed
    // 0x80FF20 thus answers hue 32, saturation 255 and value 128.
    SetReal(result, (Colour_ToHSV(colour) >> Shift) & 0xFF);
}

// ============================================================ clearing and reading back

void F_DrawClear(ScriptValue*, ScriptValue* args)
{
    const uint32_t colour = ReadColour(args, 0);
    // The plain clear takes no alpha from the script, so it forces an opaque one: colour 0x0000FF
    // clears with 0xFF0000FF. The form with an alpha is bound directly to Graphics_DrawClearAlpha.
    if (!ZQArgumentsRejected()) Graphics_DrawClear(colour | kOpaque);
}

// The pixel under a room position, through the view being drawn (view 0
// outside the drawing of views); 0 when the position maps to no pixel.
template <uint32_t Mask>
void F_DrawGetPixel(ScriptValue* result, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    // Starting at -1 means that, if the mapping leaves these unset, the pixel asked for is (-1,
    // -1) and not one picked by uninitialised memory.
    int32_t windowX = -1, windowY = -1;
    Window_RoomToWindowForView(Draw_CurrentView, x, y, &windowX, &windowY);
    SetReal(result, Graphics_GetPixel(windowX, windowY) & Mask);
}

// ============================================================ points and lines

void F_DrawPointColour(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const uint32_t colour = ReadColour(args, 2);
    if (!ZQArgumentsRejected()) Graphics_DrawPointColour(colour, x, y);
}

// The script gives the coordinates first and the colours last, while the graphics call wants the
// colours first. This swap is why the built-in needs a body and is not bound directly like
// draw_line.
void F_DrawLineColour(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const uint32_t c1 = ReadColour(args, 4);
    const uint32_t c2 = ReadColour(args, 5);
    if (!ZQArgumentsRejected()) Graphics_DrawLineColour(c1, c2, b.x1, b.y1, b.x2, b.y2);
}

// Here the width moves as well: it is argument 4 in the script, before the colours, but the last
// parameter of the graphics call.
void F_DrawLineWidthColour(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const float width = ZQGetFloat(args, 4);
    const uint32_t c1 = ReadColour(args, 5);
    const uint32_t c2 = ReadColour(args, 6);
    if (!ZQArgumentsRejected()) Graphics_DrawLineWidthColour(c1, c2, b.x1, b.y1, b.x2, b.y2, width);
}

// ============================================================ shapes

void F_DrawRectangle(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const bool outline = ZQGetBool(args, 4);
    if (!ZQArgumentsRejected()) Graphics_DrawRectangle(outline, b.x1, b.y1, b.x2, b.y2);
}

// The four colours are passed on in script order, arguments 4 to 7, so which corner each one tints
// is settled by the graphics call. The outline flag comes last in the script but sits between
// colours and coordinates in the call.
void F_DrawRectangleColour(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const uint32_t c1 = ReadColour(args, 4);
    const uint32_t c2 = ReadColour(args, 5);
    const uint32_t c3 = ReadColour(args, 6);
    const uint32_t c4 = ReadColour(args, 7);
    const bool outline = ZQGetBool(args, 8);
    if (!ZQArgumentsRejected()) Graphics_DrawRectangleColour(c1, c2, c3, c4, outline, b.x1, b.y1, b.x2, b.y2);
}

void F_DrawRoundrect(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const bool outline = ZQGetBool(args, 4);
    // The same operation as draw_roundrect_ext with both radii fixed, so a change to
    // Graphics_DrawRoundRect shows in both built-ins.
    if (!ZQArgumentsRejected())
        Graphics_DrawRoundRect(outline, b.x1, b.y1, b.x2, b.y2, kRoundRectRadius, kRoundRectRadius);
}

void F_DrawRoundrectExt(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const float rx = ZQGetFloat(args, 4);
    const float ry = ZQGetFloat(args, 5);
    // This flag is true for anything above 0, unlike that of draw_roundrect and of both coloured
    // forms, which go through ZQGetBool.
    const bool outline = ReadOutlineReal(args, 6);
    if (!ZQArgumentsRejected()) Graphics_DrawRoundRect(outline, b.x1, b.y1, b.x2, b.y2, rx, ry);
}

// draw_roundrect_colour with the radii 10 and its _ext form with the radii
// given before the colours.
template <bool Ext>
void F_DrawRoundrectColour(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    // A running index, because the radii push the later arguments back by two. The plain form
    // reads its colours at 4 and 5 and the outline at 6, seven arguments; the _ext form reads
    // radii at 4 and 5, colours at 6 and 7 and the outline at 8, nine arguments. Both totals must
    // match the counts in the table.
    int32_t at = 4;
    float rx = kRoundRectRadius, ry = kRoundRectRadius;
    if (Ext) {
        rx = ZQGetFloat(args, at++);
        ry = ZQGetFloat(args, at++);
    }
    // Each colour is read in a statement of its own, so the increments of `at` happen in a fixed
    // order.
    const uint32_t c1 = ReadColour(args, at++);
    const uint32_t c2 = ReadColour(args, at++);
    const bool outline = ZQGetBool(args, at);
    if (!ZQArgumentsRejected()) Graphics_DrawRoundRectColour(c1, c2, outline, b.x1, b.y1, b.x2, b.y2, rx, ry);
}

struct STriangle {
    float x1, y1, x2, y2, x3, y3;
};

// The first two corners have the same layout as a box, so ReadBox reads them and only the third
// corner, arguments 4 and 5, is read here. Whatever a triangle built-in adds starts at argument 6.
STriangle ReadTriangle(const ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const float x3 = ZQGetFloat(args, 4);
    const float y3 = ZQGetFloat(args, 5);
    return {b.x1, b.y1, b.x2, b.y2, x3, y3};
}

void F_DrawTriangle(ScriptValue*, ScriptValue* args)
{
    const STriangle t = ReadTriangle(args);
    // Uses the above-0 rule, while draw_triangle_colour uses ZQGetBool: a flag of 0.3 outlines the
    // plain triangle but fills the coloured one.
    const bool outline = ReadOutlineReal(args, 6);
    if (!ZQArgumentsRejected()) Graphics_DrawTriangle(outline, t.x1, t.y1, t.x2, t.y2, t.x3, t.y3);
}

void F_DrawTriangleColour(ScriptValue*, ScriptValue* args)
{
    const STriangle t = ReadTriangle(args);
    const uint32_t c1 = ReadColour(args, 6);
    const uint32_t c2 = ReadColour(args, 7);
    const uint32_t c3 = ReadColour(args, 8);
    const bool outline = ZQGetBool(args, 9);
    if (!ZQArgumentsRejected()) Graphics_DrawTriangleColour(c1, c2, c3, outline, t.x1, t.y1, t.x2, t.y2, t.x3, t.y3);
}

void F_DrawCircle(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const float radius = ZQGetFloat(args, 2);
    const bool outline = ZQGetBool(args, 3);
    if (!ZQArgumentsRejected()) Graphics_DrawCircle(outline, x, y, radius);
}

// A circle is given by x, y and a radius, three arguments where the box shapes take four, so its
// colours start at argument 3 and its outline flag is argument 5.
void F_DrawCircleColour(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const float radius = ZQGetFloat(args, 2);
    const uint32_t c1 = ReadColour(args, 3);
    const uint32_t c2 = ReadColour(args, 4);
    const bool outline = ZQGetBool(args, 5);
    if (!ZQArgumentsRejected()) Graphics_DrawCircleColour(c1, c2, outline, x, y, radius);
}

void F_DrawEllipse(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const bool outline = ZQGetBool(args, 4);
    if (!ZQArgumentsRejected()) Graphics_DrawEllipse(outline, b.x1, b.y1, b.x2, b.y2);
}

void F_DrawEllipseColour(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const uint32_t c1 = ReadColour(args, 4);
    const uint32_t c2 = ReadColour(args, 5);
    const bool outline = ZQGetBool(args, 6);
    if (!ZQArgumentsRejected()) Graphics_DrawEllipseColour(c1, c2, outline, b.x1, b.y1, b.x2, b.y2);
}

// The fifth argument is handed on as `up`, the state of the button, and not as an outline flag,
// although it is read the same way as in the other box shapes.
void F_DrawButton(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const bool up = ZQGetBool(args, 4);
    if (!ZQArgumentsRejected()) Graphics_DrawButton(up, b.x1, b.y1, b.x2, b.y2);
}

// The bar's middle colour is the even mix of its end colours.
void F_DrawHealthbar(ScriptValue*, ScriptValue* args)
{
    const SBox b = ReadBox(args, 0);
    const float amount = ZQGetFloat(args, 4);
    const uint32_t back = ReadColour(args, 5);
    const uint32_t low = ReadColour(args, 6);
    const uint32_t high = ReadColour(args, 7);
    const int32_t direction = ZQGetInt32(args, 8);
    const bool showBack = ZQGetBool(args, 9);
    const bool showBorder = ZQGetBool(args, 10);
    // Returns before the call so that Colour_Merge never mixes colours from a rejected argument
    // list.
    if (ZQArgumentsRejected()) return;
    // The script order is back, low, high; the call takes back, low, middle, high, and wants the
    // amount after the box. The amount and direction are passed on as read, with no range check
    // here.
    Graphics_DrawHealthBar(back, low, Colour_Merge(low, high, 0.5f), high, direction, showBack, b.x1, b.y1, b.x2,
                           b.y2, amount, showBorder);
}

// An absolute path is drawn where it lies, and x and y are not read.
void F_DrawPath(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // Read before x and y because it decides whether they are read at all. With an absolute path,
    // a value of the wrong kind in argument 1 or 2 therefore goes unreported, and if both the flag
    // and x are bad, the flag is met first.
    const bool absolute = ZQGetBool(args, 3);
    // For an absolute path these zeros are what Draw receives.
    float x = 0.0f, y = 0.0f;
    if (!absolute) {
        x = ZQGetFloat(args, 1);
        y = ZQGetFloat(args, 2);
    }
    if (ZQArgumentsRejected()) return;
    // Looked up only once the arguments are accepted, so a rejected index does not also raise the
    // error for a path that does not exist. An unknown index reports that error and draws nothing.
    const CPath* path = Path_Get(index);
    if (path == nullptr) {
        Error_ShowRuntime("Trying to drawn non-existing path.", false);
        return;
    }
    path->Draw(absolute, x, y);
}

// ============================================================ the game's own primitives

void F_DrawPrimitiveBegin(ScriptValue*, ScriptValue* args)
{
    const int32_t kind = ZQGetInt32(args, 0);
    // kTextureHandleNone makes this the untextured case of the same call that
    // draw_primitive_begin_texture makes. The kind is passed on unchecked.
    if (!ZQArgumentsRejected()) Graphics_PrimitiveBegin(kind, kTextureHandleNone);
}

// The handle passes the texture module's one check: a texture id, a page
// entry's handle or -1; any other number is refused there, never taken for
// an address.
void F_DrawPrimitiveBeginTexture(ScriptValue*, ScriptValue* args)
{
    const int32_t kind = ZQGetInt32(args, 0);
    // Kept at 64 bits, because a handle may be a pointer-sized value; reading it with ZQGetInt32
    // would cut it down.
    const int64_t texture = ZQGetPtrOrInt(args, 1);
    if (!ZQArgumentsRejected()) Graphics_PrimitiveBegin(kind, texture);
}

void F_DrawVertexColour(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const uint32_t colour = ReadColour(args, 2);
    const float alpha = ZQGetFloat(args, 3);
    if (!ZQArgumentsRejected()) Graphics_DrawVertexColour(colour, x, y, alpha);
}

// The texture coordinates sit between the position and the colour in the script, so the colour is
// argument 4 here, not 2 as in draw_vertex_colour. Both u and v go on unscaled.
void F_DrawVertexTextureColour(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const float u = ZQGetFloat(args, 2);
    const float v = ZQGetFloat(args, 3);
    const uint32_t colour = ReadColour(args, 4);
    const float alpha = ZQGetFloat(args, 5);
    if (!ZQArgumentsRejected()) Graphics_DrawVertexTextureColour(colour, x, y, u, v, alpha);
}

// ============================================================ registration

// Every body reads exactly its registered count of arguments.
#define DRAW(name, body, count) {name, ZQBuiltin<body, count>, count, true}
// The built-ins whose arguments are exactly the operation's parameters.
#define OPERATION(name, operation, count) {name, ZQOperation<operation>, count, true}

// In their fixed order; names that share a built-in sit side by side.
const SBuiltinRow kDrawStateBuiltins[] = {
    DRAW("draw_getpixel", F_DrawGetPixel<kColourMask>, 2),
    DRAW("draw_getpixel_ext", F_DrawGetPixel<0xFFFFFFFFu>, 2),
    OPERATION("draw_set_color", Graphics_SetDrawColour, 1),
    OPERATION("draw_set_colour", Graphics_SetDrawColour, 1),
    OPERATION("draw_set_alpha", Graphics_SetDrawAlpha, 1),
    DRAW("draw_get_color", F_DrawGetColour, 0),
    DRAW("draw_get_colour", F_DrawGetColour, 0),
    OPERATION("draw_get_alpha", Graphics_GetDrawAlpha, 0),
    OPERATION("make_color", Fast_MakeColour, 3),
    OPERATION("make_colour", Fast_MakeColour, 3),
    OPERATION("make_color_rgb", Fast_MakeColour, 3),
    OPERATION("make_colour_rgb", Fast_MakeColour, 3),
    DRAW("make_color_hsv", F_MakeColourHSV, 3),
    DRAW("make_colour_hsv", F_MakeColourHSV, 3),
    OPERATION("color_get_red", Fast_ColourGetRed, 1),
    OPERATION("colour_get_red", Fast_ColourGetRed, 1),
    OPERATION("color_get_green", Fast_ColourGetGreen, 1),
    OPERATION("colour_get_green", Fast_ColourGetGreen, 1),
    OPERATION("color_get_blue", Fast_ColourGetBlue, 1),
    OPERATION("colour_get_blue", Fast_ColourGetBlue, 1),
    DRAW("color_get_hue", F_ColourGetHSV<0>, 1),
    DRAW("colour_get_hue", F_ColourGetHSV<0>, 1),
    DRAW("color_get_saturation", F_ColourGetHSV<8>, 1),
    DRAW("colour_get_saturation", F_ColourGetHSV<8>, 1),
    DRAW("color_get_value", F_ColourGetHSV<16>, 1),
    DRAW("colour_get_value", F_ColourGetHSV<16>, 1),
    OPERATION("merge_color", Colour_Merge, 3),
    OPERATION("merge_colour", Colour_Merge, 3),
    OPERATION("draw_set_blend_mode", Fast_DrawSetBlendMode, 1),
    OPERATION("draw_set_blend_mode_ext", Graphics_SetBlendModeExt, 2),
    OPERATION("draw_set_color_write_enable", Graphics_SetColourWriteEnable, 4),
    OPERATION("draw_set_colour_write_enable", Graphics_SetColourWriteEnable, 4),
    OPERATION("draw_set_alpha_test", Graphics_SetAlphaTest, 1),
    OPERATION("draw_set_alpha_test_ref_value", Graphics_SetAlphaTestRef, 1),
    OPERATION("draw_get_alpha_test", Graphics_GetAlphaTest, 0),
    OPERATION("draw_get_alpha_test_ref_value", Graphics_GetAlphaTestRef, 0),
    DRAW("draw_clear", F_DrawClear, 1),
    OPERATION("draw_clear_alpha", Graphics_DrawClearAlpha, 2),
    OPERATION("draw_point", Graphics_DrawPoint, 2),
    OPERATION("draw_line", Graphics_DrawLine, 4),
    OPERATION("draw_line_width", Graphics_DrawLineWidth, 5),
    DRAW("draw_rectangle", F_DrawRectangle, 5),
    DRAW("draw_roundrect", F_DrawRoundrect, 5),
    DRAW("draw_roundrect_ext", F_DrawRoundrectExt, 7),
    DRAW("draw_triangle", F_DrawTriangle, 7),
    DRAW("draw_circle", F_DrawCircle, 4),
    DRAW("draw_ellipse", F_DrawEllipse, 5),
    OPERATION("draw_arrow", Graphics_DrawArrow, 5),
    DRAW("draw_button", F_DrawButton, 5),
    DRAW("draw_healthbar", F_DrawHealthbar, 11),
    DRAW("draw_path", F_DrawPath, 4),
    DRAW("draw_point_color", F_DrawPointColour, 3),
    DRAW("draw_point_colour", F_DrawPointColour, 3),
    DRAW("draw_line_color", F_DrawLineColour, 6),
    DRAW("draw_line_colour", F_DrawLineColour, 6),
    DRAW("draw_line_width_color", F_DrawLineWidthColour, 7),
    DRAW("draw_line_width_colour", F_DrawLineWidthColour, 7),
    DRAW("draw_rectangle_color", F_DrawRectangleColour, 9),
    DRAW("draw_rectangle_colour", F_DrawRectangleColour, 9),
    DRAW("draw_roundrect_color", F_DrawRoundrectColour<false>, 7),
    DRAW("draw_roundrect_colour", F_DrawRoundrectColour<false>, 7),
    DRAW("draw_roundrect_color_ext", F_DrawRoundrectColour<true>, 9),
    DRAW("draw_roundrect_colour_ext", F_DrawRoundrectColour<true>, 9),
    DRAW("draw_triangle_color", F_DrawTriangleColour, 10),
    DRAW("draw_triangle_colour", F_DrawTriangleColour, 10),
    DRAW("draw_circle_color", F_DrawCircleColour, 6),
    DRAW("draw_circle_colour", F_DrawCircleColour, 6),
    DRAW("draw_ellipse_color", F_DrawEllipseColour, 7),
    DRAW("draw_ellipse_colour", F_DrawEllipseColour, 7),
    OPERATION("draw_set_circle_precision", Graphics_SetCirclePrecision, 1),
    DRAW("draw_primitive_begin", F_DrawPrimitiveBegin, 1),
    DRAW("draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2),
    OPERATION("draw_primitive_end", Graphics_PrimitiveEnd, 0),
    OPERATION("draw_vertex", Graphics_DrawVertex, 2),
    DRAW("draw_vertex_color", F_DrawVertexColour, 4),
    DRAW("draw_vertex_colour", F_DrawVertexColour, 4),
    OPERATION("draw_vertex_texture", Graphics_DrawVertexTexture, 4),
    DRAW("draw_vertex_texture_color", F_DrawVertexTextureColour, 6),
    DRAW("draw_vertex_texture_colour", F_DrawVertexTextureColour, 6),
};

#undef DRAW
#undef OPERATION

}  // namespace

// Adds the whole table in one call and in table order, so a new built-in needs only a row there,
// with a count equal to the number of arguments its code takes.
void Graphic_RegisterDrawStateFunctions()
{
    Code_Function_AddRows(kDrawStateBuiltins);
}

// Adds nothing to the call it makes; the table binds draw_set_blend_mode to it as an operation
// with a single parameter.
void Fast_DrawSetBlendMode(int32_t mode)
{
    Graphics_SetBlendMode(mode);
}

// 32-bit arithmetic that wraps: done unsigned, where a signed overflow
// would be undefined.
int32_t Fast_MakeColour(int32_t red, int32_t green, int32_t blue)
{
    // Red 255, green 128, blue 0 gives 255 + 32768 = 33023. Components are not clamped, so an
    // excess carries into the next one: red 300 alone gives 300, which reads back as red 44 and
    // green 1.
    return int32_t(uint32_t(red) + uint32_t(green) * 256u + uint32_t(blue) * 65536u);
}

// The inverse of Fast_MakeColour for components from 0 to 255: 33023 % 256 is 255. A signed
// remainder keeps the sign of the colour, so -1 answers -1.
int32_t Fast_ColourGetRed(int32_t colour)
{
    return colour % 256;
}

// The division drops the red byte and the remainder drops blue: 33023 / 256 is 128, and 128 % 256
// stays 128. Division truncates toward zero, so -1 answers 0.
int32_t Fast_ColourGetGreen(int32_t colour)
{
    return colour / 256 % 256;
}

// The remainder matters only when bits are set above the 24 colour bits: 0x01FF0000 / 65536 is
// 511, and 511 % 256 is 255.
int32_t Fast_ColourGetBlue(int32_t colour)
{
    return colour / 65536 % 256;
}
