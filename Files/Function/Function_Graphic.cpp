/*
 * Implements the display, timing, window, screen-saving and text built-ins as short bodies that
 * read script arguments and pass them to the window, device and text modules. A body sees only its
 * result and arguments; ZQBuiltin wraps it with the argument count when the row tables are filled.
 * Where a body asks ZQArgumentsRejectedFatally(), it does so after reading its arguments and
 * before changing anything. InitGraphicFunctions enters the two tables among the other drawing
 * groups, and the Fast_ functions at the end reach the text settings without script values.
 */
#include "Function/Function_Graphic.h"

#include "Function/Function_GraphicGroups.h"
#include "Function/Function_Texture.h"

#include <cstdint>
#include <cstdlib>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_Dialog.h"
#include "Graphics/Graphics_Support.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/Room_WindowMapping.h"
#include "Run/Run_Loop.h"
#include "Sprite/Sprite_Vector.h"

namespace {

// The buffer a drawn value's text form starts in.
constexpr int32_t kValueTextStartSize = 1024;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// ================================================================ display

template <int32_t Value>
void F_Constant(ScriptValue* result, ScriptValue*)
{
    // The table uses this with 0 for state that is fixed here, such as the orientation or the
    // window border.
    SetReal(result, Value);
}

// Leaves the result alone as well, so the caller's default stands; F_ResultZero is the variant
// that answers with a number.
void F_Nothing(ScriptValue*, ScriptValue*) {}

void F_DisplayGetWidth(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Graphics_GetDisplayWidth());
}

void F_DisplayGetHeight(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Graphics_GetDisplayHeight());
}

void F_DisplayGetColourDepth(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Display_GetColourDepth());
}

void F_DisplayGetFrequency(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Display_GetFrequency());
}

// The display mode itself never changes here; the device is reset as it
// would be after a change.
void F_DisplaySetSize(ScriptValue* result, ScriptValue* args)
{
    Display_SetSize(ZQGetInt32(args, 0), ZQGetInt32(args, 1));
    SetReal(result, 1.0);
    // Comes last, after the new size has been handed over. The result of 1 is fixed and does not
    // depend on what Display_SetSize did.
    Graphics_ResetDevice();
}

void F_DisplaySetColourDepth(ScriptValue* result, ScriptValue* args)
{
    Display_SetColourDepth(ZQGetInt32(args, 0));
    SetReal(result, 1.0);
    // The same sequence as for the size: store the wish, answer 1, then reset the device.
    Graphics_ResetDevice();
}

void F_DisplaySetFrequency(ScriptValue* result, ScriptValue* args)
{
    Display_SetFrequency(ZQGetInt32(args, 0));
    SetReal(result, 1.0);
    Graphics_ResetDevice();
}

void F_DisplaySetAll(ScriptValue* result, ScriptValue* args)
{
    // All four numbers go over in one call, so the device is reset once and not once per setting.
    Display_SetAll(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3));
    SetReal(result, 1.0);
    Graphics_ResetDevice();
}

void F_DisplayTestAll(ScriptValue* result, ScriptValue* args)
{
    // No device reset follows, unlike in display_set_all, and the answer is 1 whatever the four
    // numbers are.
    Display_TestAll(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3));
    SetReal(result, 1.0);
}

// The vsync wish takes effect at the reset that starts the next frame.
void F_DisplayReset(ScriptValue*, ScriptValue* args)
{
    const int32_t antialias = ZQGetInt32(args, 0);
    const bool vsync = ZQGetBool(args, 1);
    // Both arguments are read before this test, so a rejected one leaves the antialias level, the
    // vsync setting and the pending reset untouched.
    if (ZQArgumentsRejectedFatally()) return;
    Display_Reset(antialias, vsync);
    Run_VsyncSetting = vsync ? 1 : 0;
    // Assigned and not added to, so several calls before the next reset still ask for a single
    // one, with the last vsync wish in force.
    Run_GraphicsResetCount = 1;
}

void F_DisplayMouseGetX(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Display_MouseGetX());
}

void F_DisplayMouseGetY(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Display_MouseGetY());
}

void F_DisplayMouseSet(ScriptValue*, ScriptValue* args)
{
    Display_MouseSet(ZQGetInt32(args, 0), ZQGetInt32(args, 1));
}

// For setters that have no effect here but still answer with a number.
void F_ResultZero(ScriptValue* result, ScriptValue*)
{
    SetReal(result, 0.0);
}

void F_DrawEnableDrawEvent(ScriptValue*, ScriptValue* args)
{
    const bool enabled = ZQGetBool(args, 0);
    if (!ZQArgumentsRejectedFatally()) Run_DrawEnabled = enabled;
}

// ================================================================ timing

constexpr int32_t kTimingMethodSleep = 0;
// These are the numbers scripts pass and get back; the run loop's own state is the single bool
// Run_TimingMethodSleep.
constexpr int32_t kTimingMethodVBlank = 1;

void F_DisplaySetTimingMethod(ScriptValue*, ScriptValue* args)
{
    const int32_t method = ZQGetInt32(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    // A method other than 0 or 1 matches neither test, so passing 2 keeps the current choice and
    // reports nothing.
    if (method == kTimingMethodSleep) Run_TimingMethodSleep = true;
    if (method == kTimingMethodVBlank) Run_TimingMethodSleep = false;
}

void F_DisplayGetTimingMethod(ScriptValue* result, ScriptValue*)
{
    // Turns the bool back into the script's number: 0 for sleep, 1 for vertical blank.
    SetReal(result, Run_TimingMethodSleep ? kTimingMethodSleep : kTimingMethodVBlank);
}

void F_DisplaySetSleepMargin(ScriptValue*, ScriptValue* args)
{
    const int32_t margin = ZQGetInt32(args, 0);
    // No range is tested here; the margin is passed on as given.
    if (!ZQArgumentsRejectedFatally()) Timing_SetSleepMargin(margin);
}

void F_DisplayGetSleepMargin(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Timing_GetSleepMargin());
}

// ======================================================= vector drawing

void F_DrawEnableSwfAA(ScriptValue*, ScriptValue* args)
{
    const bool enabled = ZQGetBool(args, 0);
    // The antialias switch and its level are stored by separate calls, so a script can change
    // either without passing the other.
    if (!ZQArgumentsRejectedFatally()) Vector_SetAntiAlias(enabled);
}

void F_DrawSetSwfAALevel(ScriptValue*, ScriptValue* args)
{
    const float level = ZQGetFloat(args, 0);
    if (!ZQArgumentsRejectedFatally()) Vector_SetAntiAliasLevel(level);
}

void F_DrawGetSwfAALevel(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Vector_GetAntiAliasLevel());
}

// ================================================================ window

void F_WindowGetVisible(ScriptValue* result, ScriptValue*)
{
    // Reports the window's flag. window_set_visible is bound to F_Nothing, so calling it does not
    // change this answer.
    SetReal(result, WindowVisibleFlag ? 1.0 : 0.0);
}

void F_WindowSetFullscreen(ScriptValue*, ScriptValue* args)
{
    const bool fullscreen = ZQGetBool(args, 0);
    if (!ZQArgumentsRejectedFatally()) Window_SetFullscreen(fullscreen);
}

void F_WindowGetFullscreen(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Window_GetFullscreen() ? 1.0 : 0.0);
}

void F_WindowSetCaption(ScriptValue*, ScriptValue* args)
{
    const char* caption = ZQGetString(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    // The window and the dialogs each get the caption, which keeps the two in step. Code that sets
    // only one of them would let them drift apart.
    Window_SetCaptionText(caption);
    Dialog_SetCaption(caption);
}

void F_WindowGetCaption(ScriptValue* result, ScriptValue*)
{
    ScriptValue_SetString(result, Window_GetCaptionText().c_str());
}

void F_WindowSetCursor(ScriptValue*, ScriptValue* args)
{
    const int32_t kind = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejectedFatally()) Window_SetCursor(kind);
}

void F_WindowGetCursor(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Window_GetCursor());
}

void F_WindowSetColour(ScriptValue*, ScriptValue* args)
{
    const uint32_t colour = ZQGetUint32(args, 0);
    if (!ZQArgumentsRejectedFatally()) Window_SetColour(colour);
}

void F_WindowGetColour(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Window_GetColour());
}

// Set is a template argument, so the minimum and maximum setters for width and height share one
// body and the same rejection test.
template <void (*Set)(int32_t)>
void F_WindowSetLimit(ScriptValue*, ScriptValue* args)
{
    const int32_t limit = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejectedFatally()) Set(limit);
}

// Serves the position, the size and the mouse position. Both numbers are read before the test, so
// a rejected second one does not leave the first applied. window_set_size is bound to
// Window_RequestSize, not to a function that takes its own name.
template <void (*Set)(int32_t, int32_t)>
void F_WindowSetPair(ScriptValue*, ScriptValue* args)
{
    const int32_t a = ZQGetInt32(args, 0), b = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejectedFatally()) Set(a, b);
}

void F_WindowSetRectangle(ScriptValue*, ScriptValue* args)
{
    const int32_t x = ZQGetInt32(args, 0), y = ZQGetInt32(args, 1);
    const int32_t width = ZQGetInt32(args, 2), height = ZQGetInt32(args, 3);
    // Position and size travel in a single call, so a rejected argument leaves both as they were.
    if (!ZQArgumentsRejectedFatally()) Window_SetRectangle(x, y, width, height);
}

void F_WindowCenter(ScriptValue*, ScriptValue*)
{
    Window_Center();
}

// Fits getters that take nothing and return an int32_t. Those that return a bool or text have
// bodies of their own.
template <int32_t (*Get)()>
void F_WindowGet(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Get());
}

template <int32_t (*Get)(int32_t)>
void F_WindowGetOf(ScriptValue* result, ScriptValue* args)
{
    // The view number is not tested here, so what an unknown view answers is up to Get.
    SetReal(result, Get(ZQGetInt32(args, 0)));
}

// window_views_mouse_get_x takes no argument while the window function wants a device; fixing
// device 0 here gives it the shape F_WindowGet needs.
int32_t ViewsMouseX()
{
    return Window_DeviceMouseRoomX(0);
}

// The vertical counterpart, also tied to device 0.
int32_t ViewsMouseY()
{
    return Window_DeviceMouseRoomY(0);
}

void F_WindowGetVisibleRects(ScriptValue* result, ScriptValue* args)
{
    const double x1 = ZQGetReal(args, 0), y1 = ZQGetReal(args, 1);
    const double x2 = ZQGetReal(args, 2), y2 = ZQGetReal(args, 3);
    double* block = nullptr;
    const int32_t screens = Window_GetVisibleRects(&block, x1, y1, x2, y2);
    // Each screen fills eight doubles, so two screens give an array of 16 reals. Without a block
    // the length is 0 and the script gets an empty array, whatever count was returned.
    Graphics_ResultArrayOfReals(result, block != nullptr ? screens * 8 : 0, block);
    // The block is released here with free, not with MemoryManager_Free, and only after the result
    // has been filled from it. When there is no block, free does nothing.
    free(block);
}

// ============================================================ screen save

// Saves a rectangle of the back buffer, every pixel made opaque: the
// picture's alpha is what blending left there, not what the player sees.
void SaveScreenRect(const char* fileName, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Width and height go in by pointer because the reader may change them. The loop and the PNG
    // writer below rely on the values it leaves, not on those asked for.
    uint8_t* pixels = Graphics_ReadScreenPixels(x, y, &width, &height);
    // Without pixels there is nothing to write or release, so no file is made.
    if (pixels == nullptr) return;
    // Widened before multiplying: 65536 by 65536 is 2 to the power 32, which a 32-bit product
    // could not hold.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    // A pixel is four bytes with alpha last, so the alpha of pixel 2 is byte 11.
    for (uint64_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 0xFF;
    write_png_file(fileName, pixels, width, height);
    // The pixels belong to this function once read, and they come from the memory manager, so they
    // go back to it.
    MemoryManager_Free(pixels);
}

// The application surface's picture, without the bars of a kept aspect
// ratio.
void F_ScreenSave(ScriptValue*, ScriptValue* args)
{
    const char* fileName = ZQGetString(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterbox(&left, &top, &right, &bottom);
    // The letterbox gives edges, and the saver wants a size. Edges of 160 and 1760 make a picture
    // 1600 pixels wide that starts at column 160.
    SaveScreenRect(fileName, left, top, right - left, bottom - top);
}

// Back-buffer pixels as given, cut to the window; the letterbox is not
// taken into account.
void F_ScreenSavePart(ScriptValue*, ScriptValue* args)
{
    const char* fileName = ZQGetString(args, 0);
    // Held in 64 bits so that the sums and differences below cannot overflow, even for the extreme
    // values a script may pass.
    int64_t x = ZQGetInt32(args, 1), y = ZQGetInt32(args, 2);
    int64_t width = ZQGetInt32(args, 3), height = ZQGetInt32(args, 4);
    if (ZQArgumentsRejectedFatally()) return;
    // The part left of the window is cut from the width as well, so the right edge stays put: x
    // -10 with width 100 becomes x 0 with width 90.
    if (x < 0) {
        width += x;
        x = 0;
    }
    // The same cut at the top edge, taken from the height.
    if (y < 0) {
        height += y;
        y = 0;
    }
    // Has to follow the cuts above, since it uses the final x. In a 640-pixel window, x 600 with
    // width 100 is cut to 40; an x past the right edge makes the width zero or negative.
    if (width > Window_GetWidth() - x) width = Window_GetWidth() - x;
    if (height > Window_GetHeight() - y) height = Window_GetHeight() - y;
    // Catches a rectangle that lies wholly outside the window as well as one given without a size;
    // no file is written. What passes lies inside the window, so narrowing to 32 bits below loses
    // nothing.
    if (width < 1 || height < 1) return;
    SaveScreenRect(fileName, int32_t(x), int32_t(y), int32_t(width), int32_t(height));
}

// ================================================================ text

void F_DrawSetFont(ScriptValue*, ScriptValue* args)
{
    const int32_t font = ZQGetInt32(args, 0);
    // Font and alignments are lasting settings of the text module, shared with the Fast_ functions
    // at the end; the index is not tested here.
    if (!ZQArgumentsRejectedFatally()) Text_SetFont(font);
}

void F_DrawSetHAlign(ScriptValue*, ScriptValue* args)
{
    const int32_t alignment = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejectedFatally()) Text_SetHAlign(alignment);
}

void F_DrawSetVAlign(ScriptValue*, ScriptValue* args)
{
    const int32_t alignment = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejectedFatally()) Text_SetVAlign(alignment);
}

using TTextMeasure = int32_t (*)(const char* text, int32_t separation, int32_t wrapWidth);

// string_width and string_height, and with Ext their separation and
// wrap-width forms.
template <TTextMeasure Measure, bool Ext>
void F_StringMeasure(ScriptValue* result, ScriptValue* args)
{
    // The argument is read as a string here, whereas the draw_text forms turn the value they are
    // given into text themselves.
    const char* text = ZQGetString(args, 0);
    // The short forms have one argument, so Ext keeps them from reading past it; they pass -1 for
    // both numbers, the same defaults F_DrawText uses.
    const int32_t separation = Ext ? ZQGetInt32(args, 1) : -1;
    const int32_t wrapWidth = Ext ? ZQGetInt32(args, 2) : -1;
    SetReal(result, Measure(text, separation, wrapWidth));
}

// The eight draw_text forms share one argument layout: x, y, the value,
// then separation and wrap width (Ext), x scale, y scale and angle
// (Transformed), and the four corner colours and alpha (Colour).
template <bool Ext, bool Transformed, bool Colour>
void F_DrawText(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    // Walks the optional arguments, which start after the value in args[2]. With all three flags
    // on, separation and wrap width are 3 and 4, the scales and angle 5 to 7, the colours 8 to 11
    // and alpha 12, which makes the 13 arguments of draw_text_ext_transformed_color.
    int32_t at = 3;
    int32_t separation = -1, wrapWidth = -1;
    if (Ext) {
        separation = ZQGetInt32(args, at++);
        wrapWidth = ZQGetInt32(args, at++);
    }
    // A form without these arguments keeps a scale of 1 and no rotation.
    float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
    if (Transformed) {
        xscale = ZQGetFloat(args, at++);
        yscale = ZQGetFloat(args, at++);
        angle = ZQGetFloat(args, at++);
    }
    // Placeholders for the forms without Colour, whose draw calls below do not take them.
    uint32_t colours[4] = {0, 0, 0, 0};
    float alpha = 1.0f;
    if (Colour) {
        // The four corners keep the order in which the script gave them, all the way to the draw
        // call.
        for (uint32_t& colour : colours) colour = ZQGetUint32(args, at++);
        alpha = ZQGetFloat(args, at++);
    }
    // Tested before the text is made, so this return has nothing to release.
    if (ZQArgumentsRejectedFatally()) return;
    // The value may be of a kind other than string, hence the conversion. The buffer is this
    // function's to release, so no return may be added between here and the end.
    char* text = Graphics_ValueToText(&args[2], kValueTextStartSize);
    // The combined case has to be tested first; with Colour alone ahead of it, the coloured
    // transformed forms would lose their scale and angle.
    if (Colour && Transformed)
        Text_DrawTransformedColour(text, separation, wrapWidth, colours[0], colours[1], colours[2], colours[3], x,
                                   y, xscale, yscale, angle, alpha);
    else if (Colour)
        Text_DrawColour(text, separation, wrapWidth, colours[0], colours[1], colours[2], colours[3], x, y, alpha);
    else if (Transformed)
        Text_DrawTransformed(text, separation, wrapWidth, x, y, xscale, yscale, angle);
    else
        Text_Draw(text, separation, wrapWidth, x, y);
    // Reached from all four branches, once the draw call has returned.
    MemoryManager_Free(text);
}

// ========================================================== registration

#define GRAPHIC(name, body, count, flag) {name, ZQBuiltin<body, count>, count, flag}
// A body that reads no argument takes any number.
#define GRAPHIC_ANY(name, body, count, flag) {name, ZQBuiltin<body, 0>, count, flag}

// In their fixed order; names that share a built-in sit side by side.
const SBuiltinRow kDisplayBuiltins[] = {
    GRAPHIC("display_get_width", F_DisplayGetWidth, 0, false),
    GRAPHIC("display_get_height", F_DisplayGetHeight, 0, false),
    GRAPHIC("display_get_colordepth", F_DisplayGetColourDepth, 0, false),
    GRAPHIC("display_get_frequency", F_DisplayGetFrequency, 0, false),
    GRAPHIC("display_get_orientation", F_Constant<0>, 0, false),
    GRAPHIC("display_set_size", F_DisplaySetSize, 2, true),
    GRAPHIC("display_set_colordepth", F_DisplaySetColourDepth, 1, true),
    GRAPHIC("display_set_frequency", F_DisplaySetFrequency, 1, true),
    GRAPHIC("display_set_all", F_DisplaySetAll, 4, true),
    GRAPHIC("display_test_all", F_DisplayTestAll, 4, true),
    GRAPHIC("display_reset", F_DisplayReset, 2, true),
    GRAPHIC("display_mouse_get_x", F_DisplayMouseGetX, 0, false),
    GRAPHIC("display_mouse_get_y", F_DisplayMouseGetY, 0, false),
    GRAPHIC("display_mouse_set", F_DisplayMouseSet, 2, false),
    GRAPHIC("draw_enable_drawevent", F_DrawEnableDrawEvent, 1, false),
    GRAPHIC("display_get_windows_vertex_buffer_method", F_Constant<0>, 0, false),
    GRAPHIC("display_get_windows_alternate_sync", F_Constant<0>, 0, false),
    GRAPHIC_ANY("display_set_windows_vertex_buffer_method", F_ResultZero, 1, false),
    GRAPHIC_ANY("display_set_windows_alternate_sync", F_ResultZero, 1, false),
    GRAPHIC_ANY("display_set_ui_visibility", F_ResultZero, 1, false),
    GRAPHIC("display_set_timing_method", F_DisplaySetTimingMethod, 1, false),
    GRAPHIC("display_get_timing_method", F_DisplayGetTimingMethod, 0, false),
    GRAPHIC("display_set_sleep_margin", F_DisplaySetSleepMargin, 1, false),
    GRAPHIC("display_get_sleep_margin", F_DisplayGetSleepMargin, 0, false),
    GRAPHIC_ANY("window_set_visible", F_Nothing, 1, false),
    GRAPHIC("window_get_visible", F_WindowGetVisible, 0, false),
    GRAPHIC("window_set_fullscreen", F_WindowSetFullscreen, 1, false),
    GRAPHIC("window_get_fullscreen", F_WindowGetFullscreen, 0, false),
    GRAPHIC_ANY("window_set_showborder", F_Nothing, 1, false),
    GRAPHIC("window_get_showborder", F_Constant<0>, 0, false),
    GRAPHIC_ANY("window_set_showicons", F_Nothing, 1, false),
    GRAPHIC("window_get_showicons", F_Constant<0>, 0, false),
    GRAPHIC_ANY("window_set_stayontop", F_Nothing, 1, false),
    GRAPHIC("window_get_stayontop", F_Constant<0>, 0, false),
    GRAPHIC_ANY("window_set_sizeable", F_Nothing, 1, false),
    GRAPHIC("window_get_sizeable", F_Constant<0>, 0, false),
    GRAPHIC("window_set_caption", F_WindowSetCaption, 1, false),
    GRAPHIC("window_get_caption", F_WindowGetCaption, 0, false),
    GRAPHIC("window_set_cursor", F_WindowSetCursor, 1, false),
    GRAPHIC("window_get_cursor", F_WindowGetCursor, 0, false),
    GRAPHIC("window_set_color", F_WindowSetColour, 1, false),
    GRAPHIC("window_set_colour", F_WindowSetColour, 1, false),
    GRAPHIC("window_get_color", F_WindowGetColour, 0, false),
    GRAPHIC("window_get_colour", F_WindowGetColour, 0, false),
    GRAPHIC("window_set_min_width", F_WindowSetLimit<Window_SetMinWidth>, 1, false),
    GRAPHIC("window_set_max_width", F_WindowSetLimit<Window_SetMaxWidth>, 1, false),
    GRAPHIC("window_set_min_height", F_WindowSetLimit<Window_SetMinHeight>, 1, false),
    GRAPHIC("window_set_max_height", F_WindowSetLimit<Window_SetMaxHeight>, 1, false),
    GRAPHIC("window_set_position", F_WindowSetPair<Window_SetPosition>, 2, false),
    GRAPHIC("window_set_size", F_WindowSetPair<Window_RequestSize>, 2, false),
    GRAPHIC("window_set_rectangle", F_WindowSetRectangle, 4, false),
    GRAPHIC("window_center", F_WindowCenter, 0, false),
    GRAPHIC_ANY("window_default", F_Nothing, 0, false),
    GRAPHIC("window_get_x", F_WindowGet<Window_GetX>, 0, false),
    GRAPHIC("window_get_y", F_WindowGet<Window_GetY>, 0, false),
    GRAPHIC("window_get_width", F_WindowGet<Window_GetWidth>, 0, false),
    GRAPHIC("window_get_height", F_WindowGet<Window_GetHeight>, 0, false),
    GRAPHIC("window_get_visible_rects", F_WindowGetVisibleRects, 4, false),
    GRAPHIC("window_mouse_get_x", F_WindowGet<Window_MouseX>, 0, false),
    GRAPHIC("window_mouse_get_y", F_WindowGet<Window_MouseY>, 0, false),
    GRAPHIC("window_mouse_set", F_WindowSetPair<Window_SetMousePosition>, 2, false),
    GRAPHIC("window_view_mouse_get_x", F_WindowGetOf<Window_ViewMouseX>, 1, false),
    GRAPHIC("window_view_mouse_get_y", F_WindowGetOf<Window_ViewMouseY>, 1, false),
    GRAPHIC_ANY("window_view_mouse_set", F_Nothing, 3, false),
    GRAPHIC("window_views_mouse_get_x", F_WindowGet<ViewsMouseX>, 0, false),
    GRAPHIC("window_views_mouse_get_y", F_WindowGet<ViewsMouseY>, 0, false),
    GRAPHIC_ANY("window_views_mouse_set", F_Nothing, 2, false),
    GRAPHIC("screen_save", F_ScreenSave, 1, false),
    GRAPHIC("screen_save_part", F_ScreenSavePart, 5, false),
    GRAPHIC("draw_enable_swf_aa", F_DrawEnableSwfAA, 1, true),
    GRAPHIC("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1, true),
    GRAPHIC("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0, true),
};

// Each row's count has to agree with its flags: 3 to begin with, 2 more for Ext, 3 for Transformed
// and 5 for Colour, so draw_text_ext_color takes 10. The bodies with several template arguments
// stand in parentheses because the preprocessor would otherwise split them at their commas.
const SBuiltinRow kTextBuiltins[] = {
    GRAPHIC("draw_set_font", F_DrawSetFont, 1, false),
    GRAPHIC("draw_set_halign", F_DrawSetHAlign, 1, false),
    GRAPHIC("draw_set_valign", F_DrawSetVAlign, 1, false),
    GRAPHIC("string_width", (F_StringMeasure<Text_StringWidth, false>), 1, false),
    GRAPHIC("string_height", (F_StringMeasure<Text_StringHeight, false>), 1, false),
    GRAPHIC("string_width_ext", (F_StringMeasure<Text_StringWidth, true>), 3, false),
    GRAPHIC("string_height_ext", (F_StringMeasure<Text_StringHeight, true>), 3, false),
    GRAPHIC("draw_text", (F_DrawText<false, false, false>), 3, false),
    GRAPHIC("draw_text_ext", (F_DrawText<true, false, false>), 5, false),
    GRAPHIC("draw_text_transformed", (F_DrawText<false, true, false>), 6, false),
    GRAPHIC("draw_text_ext_transformed", (F_DrawText<true, true, false>), 8, false),
    GRAPHIC("draw_text_color", (F_DrawText<false, false, true>), 8, false),
    GRAPHIC("draw_text_colour", (F_DrawText<false, false, true>), 8, false),
    GRAPHIC("draw_text_transformed_color", (F_DrawText<false, true, true>), 11, false),
    GRAPHIC("draw_text_transformed_colour", (F_DrawText<false, true, true>), 11, false),
    GRAPHIC("draw_text_ext_color", (F_DrawText<true, false, true>), 10, false),
    GRAPHIC("draw_text_ext_colour", (F_DrawText<true, false, true>), 10, false),
    GRAPHIC("draw_text_ext_transformed_color", (F_DrawText<true, true, true>), 13, false),
    GRAPHIC("draw_text_ext_transformed_colour", (F_DrawText<true, true, true>), 13, false),
};

#undef GRAPHIC
#undef GRAPHIC_ANY

}  // namespace

// The groups in their fixed order.
void InitGraphicFunctions()
{
    // The two local tables are not entered together: the draw-state and texture groups come
    // between them. Moving a call changes the place of the names registered after it.
    Code_Function_AddRows(kDisplayBuiltins);
    Graphic_RegisterDrawStateFunctions();
    Graphic_RegisterTextureFunctions();
    Code_Function_AddRows(kTextBuiltins);
    Graphic_RegisterSpriteDrawFunctions();
    Graphic_RegisterTileFunctions();
    Graphic_RegisterSurfaceFunctions();
    Graphic_RegisterSkeletonFunctions();
    Graphic_RegisterTextureScaleFunctions();
}

// Takes a plain integer, so there is no argument to convert or reject. It ends in the same
// Text_SetFont as draw_set_font, and the two therefore change one shared setting.
void Fast_DrawSetFont(int32_t font)
{
    Text_SetFont(font);
}

// The direct counterpart of draw_set_halign, writing the same setting.
void Fast_DrawSetHAlign(int32_t alignment)
{
    Text_SetHAlign(alignment);
}

// The direct counterpart of draw_set_valign, likewise with no test of the value.
void Fast_DrawSetVAlign(int32_t alignment)
{
    Text_SetVAlign(alignment);
}
