// The background and font resource built-ins: queries, backgrounds made
// from colours, gradients, the screen, surfaces and image files, copies,
// saving, texture prefetch and flush, and fonts added from files and
// sprites with the two settings outline fonts are made with.
#include "Function/Function_ResGroups.h"

#include "Background/Background_Main.h"
#include "Code/Code_Error.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Support.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Bitmap.h"
#include "Platform/Console.h"
#include "Sprite/Sprite_Main.h"

namespace {

// Looks up the background whose index is in the given argument. The answer may be null, and each
// caller here tests it before use.
CBackground* ArgBackground(ScriptValue* args, int32_t index)
{
    return Background_Get(ZQGetInt32(args, index));
}

// ======================================================= background queries

template <double (*Field)(const CBackground&)>
void F_BackgroundQuery(ScriptValue* result, ScriptValue* args)
{
    // One body serves all five numeric queries: the field reader is a template argument, so each
    // instantiation is its own built-in. A missing background answers -1 without calling the
    // reader.
    const CBackground* background = ArgBackground(args, 0);
    Resource_SetReal(result, background != nullptr ? Field(*background) : -1.0);
}

// The readers return double whatever the getter's own type is, because F_BackgroundQuery accepts a
// single function signature.
double Width(const CBackground& b) { return b.GetWidth(); }
double Height(const CBackground& b) { return b.GetHeight(); }
double Transparent(const CBackground& b) { return b.GetTransparent(); }
double Smooth(const CBackground& b) { return b.GetSmooth(); }
double Preload(const CBackground& b) { return b.GetPreload(); }

void F_BackgroundExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, Background_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

// Entered under two names, background_name and background_get_name. The index is not checked here;
// Background_GetName decides what a missing one is called.
void F_BackgroundName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, Background_GetName(ZQGetInt32(args, 0)));
}

// Needs both backgrounds: argument 0 is changed, argument 1 only read. If either is missing the
// call does nothing and reports nothing.
void F_BackgroundSetAlphaFromBackground(ScriptValue*, ScriptValue* args)
{
    CBackground* background = ArgBackground(args, 0);
    const CBackground* source = ArgBackground(args, 1);
    if (background != nullptr && source != nullptr) background->SetAlphaFrom(source);
}

// ====================================================== background changes

void F_BackgroundDelete(ScriptValue* result, ScriptValue* args)
{
    // The error call does not replace the answer: a failed delete is reported and the result is
    // still set to 0.
    const bool deleted = Background_Delete(ZQGetInt32(args, 0));
    if (!deleted) Error_ShowRuntime("Trying to delete non-existing background.", false);
    Resource_SetReal(result, deleted ? 1 : 0);
}

void F_BackgroundDuplicate(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // Checked before duplicating, so a bad index is reported and answered with -1 instead of
    // reaching Background_Duplicate.
    if (!Background_Exists(index)) {
        Error_ShowRuntime("Trying to duplicate non-existing background.", false);
        Resource_SetReal(result, -1);
        return;
    }
    Resource_SetReal(result, Background_Duplicate(index));
}

void F_BackgroundAssign(ScriptValue*, ScriptValue* args)
{
    // Both indices go on unchecked in the script's order. Background_Assign's answer is the only
    // test, so one message covers every way it can fail.
    if (!Background_Assign(ZQGetInt32(args, 0), ZQGetInt32(args, 1)))
        Error_ShowRuntime("Error assigning a background.", false);
}

void F_BackgroundSave(ScriptValue*, ScriptValue* args)
{
    const CBackground* background = ArgBackground(args, 0);
    const char* fileName = ZQGetString(args, 1);
    // A null file name takes the same exit, and gives the same message, as a missing background.
    if (background == nullptr || fileName == nullptr) {
        Error_ShowRuntime("Trying to save non-existing background bitmap.", false);
        return;
    }
    const CBitmap32* bitmap = background->GetBitmap();
    // A background can exist without a usable bitmap. That case is only logged on the error
    // console, not raised as a runtime error like the one above.
    if (bitmap == nullptr || !bitmap->IsValid()) {
        ErrorConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    // The writer takes bytes, so the bitmap's pixel pointer is reinterpreted, not converted. Width
    // and height come from the same bitmap and must describe that buffer.
    write_png_file(fileName, reinterpret_cast<const uint8_t*>(bitmap->GetData().pixels), bitmap->GetWidth(),
                   bitmap->GetHeight());
}

// ======================================== backgrounds with two argument forms
// The short form is registered; the long one adds a preload flag at the end.

CBackground* NewBackground(ScriptValue* result)
{
    // The slot is made and its index stored in the result before any image is put in. A script
    // therefore gets the new index even when the caller has nothing to fill the background with.
    const int32_t index = Background_Create();
    Resource_SetReal(result, index);
    return Background_Get(index);
}

void F_BackgroundCreateColour(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The fourth argument may be read only when it was passed, hence the count test. With (64, 32,
    // colour) argc is 3 and preload is true; with (64, 32, colour, 0) argc is 4 and preload is
    // false.
    const bool preload = argc >= 4 ? ZQGetBool(args, 3) : true;
    CBackground* background = NewBackground(result);
    if (background != nullptr)
        background->CreateFromColour(ZQGetInt32(args, 0), ZQGetInt32(args, 1), uint32_t(ZQGetInt32(args, 2)), preload);
}

void F_BackgroundCreateGradient(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // Same rule as for the plain colour, with preload as the sixth argument: five arguments give
    // true, six give whatever args[5] holds.
    const bool preload = argc >= 6 ? ZQGetBool(args, 5) : true;
    CBackground* background = NewBackground(result);
    if (background != nullptr)
        background->CreateGradient(ZQGetInt32(args, 0), ZQGetInt32(args, 1), uint32_t(ZQGetInt32(args, 2)),
                                   uint32_t(ZQGetInt32(args, 3)), ZQGetInt32(args, 4), preload);
}

// The new background (the result whatever follows) takes the image when
// there is one; the image is freed.
void CreateFromImage(ScriptValue* result, TBitmap* image, bool removeBackground, bool smooth, bool preload,
                     bool keepAlpha)
{
    // Runs even when the image is null, so the script receives an index either way; the background
    // is then left as Background_Create made it.
    CBackground* background = NewBackground(result);
    if (image != nullptr && background != nullptr)
        background->CreateFromBitmap(image, removeBackground, smooth, preload, keepAlpha);
    // Reached on both paths, whether or not the background took the image. Callers hand over
    // ownership and must not use or free the image afterwards.
    TBitmap_Free(image);
}

// Short form: preload off and the alpha kept unless the background is
// removed; long form: preload as given and the image made opaque.
void F_BackgroundCreateFromScreen(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The seventh argument does more than set preload: its mere presence also changes how alpha is
    // treated. Passing 0 there is not the same as leaving it out.
    const bool extended = argc >= 7;
    // Kept as a number and compared with zero, so a negative value counts as off here, as it does
    // for smooth and preload below.
    const int32_t removeBackground = ZQGetInt32(args, 4);
    const bool smooth = ZQGetInt32(args, 5) > 0;
    const bool preload = extended && ZQGetInt32(args, 6) > 0;
    // Example: six arguments with removal 0 keep the alpha; six with removal 1 do not; seven never
    // do, whatever the removal argument says.
    const bool keepAlpha = !extended && removeBackground <= 0;
    TBitmap* image = nullptr;
    // A null grab skips the block and leaves the image null, so CreateFromImage still answers with
    // a new index but fills nothing.
    if (SScreenGrab* grab = Graphics_GrabScreenRect(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2),
                                                    ZQGetInt32(args, 3))) {
        // The bitmap is built from the grab's pixels, so the conversion has to finish before the
        // grab is freed on the next line.
        image = CBitmap32(grab->pixels, grab->width, grab->height).CreateTBitmap32();
        Graphics_FreeScreenGrab(grab);
    }
    CreateFromImage(result, image, removeBackground > 0, smooth, preload, keepAlpha);
}

void F_BackgroundCreateFromSurface(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The first five arguments choose the surface and the area to read; the flags follow from
    // argument 5 on.
    const bool removeBackground = ZQGetBool(args, 5);
    const bool smooth = ZQGetBool(args, 6);
    // Unlike the screen version, a missing preload argument means true here, and passing it has no
    // influence on the alpha.
    const bool preload = argc >= 8 ? ZQGetBool(args, 7) : true;
    TBitmap* image = Surface_ReadBitmap(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2),
                                        ZQGetInt32(args, 3), ZQGetInt32(args, 4));
    // Alpha is kept exactly when the background is not removed, in the short and the long form
    // alike. CreateFromImage also frees the bitmap.
    CreateFromImage(result, image, removeBackground, smooth, preload, !removeBackground);
}

void F_BackgroundAdd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // Three arguments give preload true; a fourth overrides it. The result is whatever
    // Background_Add answers, with no check of the file name here.
    const bool preload = argc >= 4 ? ZQGetBool(args, 3) : true;
    Resource_SetReal(result, Background_Add(ZQGetString(args, 0), ZQGetBool(args, 1), ZQGetBool(args, 2), preload));
}

void F_BackgroundReplace(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // The target must already exist. Otherwise the call ends with an error and 0 before the file
    // name or flags are read.
    if (!Background_Exists(index)) {
        Error_ShowRuntime("Trying to replace non-existing background.", false);
        Resource_SetReal(result, 0);
        return;
    }
    // The index takes argument 0, which moves every later argument one place on from
    // background_add: preload is argument 4 and needs a count of at least five.
    const bool preload = argc >= 5 ? ZQGetBool(args, 4) : true;
    Resource_SetReal(result,
                     Background_Replace(index, ZQGetString(args, 1), ZQGetBool(args, 2), ZQGetBool(args, 3), preload));
}

// ====================================================== prefetch and flush

template <bool Flush>
bool EachBackground(const char* builtin, int32_t index)
{
    const CBackground* background = Background_Get(index);
    // A missing id is logged and the answer is still true, because false would stop
    // Resource_ForEachIndex and leave the rest of the array untouched.
    if (background == nullptr) {
        DebugConsole->Output("%s: Background id %d not found\n", builtin, index);
        return true;
    }
    // Flush is fixed at compile time, so each instantiation does one of the two jobs and can be
    // passed to the array walk as a plain function pointer.
    if (Flush)
        Resource_FlushHandle(background->GetTexture());
    else
        Resource_PrefetchHandle(background->GetTexture());
    return true;
}

template <bool Flush>
void F_BackgroundTextures(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // Batched drawing may still refer to the texture, so it is sent out before the texture is
    // flushed. Prefetching needs no such step, and neither does an id that names nothing.
    if (Flush && Background_Exists(index)) Batch_Flush();
    EachBackground<Flush>(Flush ? "background_flush" : "background_prefetch", index);
    // The answer is 0 even when the id was not found; only the debug line tells the difference.
    Resource_SetReal(result, 0);
}

template <bool Flush>
void F_BackgroundTexturesMulti(ScriptValue* result, ScriptValue* args)
{
    // Set to failure first and changed to 0 only after a complete walk. EachBackground never stops
    // the walk, so -1 remains only when the argument itself was refused.
    Resource_SetReal(result, -1);
    // Once before the walk is enough for the whole array, since nothing is drawn between the
    // elements. It happens before the argument is checked.
    if (Flush) Batch_Flush();
    const char* builtin = Flush ? "background_flush_multi" : "background_prefetch_multi";
    if (Resource_ForEachIndex(&args[0], builtin, EachBackground<Flush>)) Resource_SetReal(result, 0);
}

// The number in each row is the registered argument count. Built-ins with a longer form are listed
// with the short count and find the extra argument through argc. The two unsupported names read no
// argument, hence their minimum of 0.
const SBuiltinRow kBackgroundBuiltins[] = {
    RESOURCE_ROW("background_name", F_BackgroundName, 1),
    RESOURCE_ROW("background_exists", F_BackgroundExists, 1),
    RESOURCE_ROW("background_get_name", F_BackgroundName, 1),
    RESOURCE_ROW("background_get_width", F_BackgroundQuery<Width>, 1),
    RESOURCE_ROW("background_get_height", F_BackgroundQuery<Height>, 1),
    RESOURCE_ROW("background_get_transparent", F_BackgroundQuery<Transparent>, 1),
    RESOURCE_ROW("background_get_smooth", F_BackgroundQuery<Smooth>, 1),
    RESOURCE_ROW("background_get_preload", F_BackgroundQuery<Preload>, 1),
    RESOURCE_ROW("background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2),
    RESOURCE_ROW("background_create_color", F_BackgroundCreateColour, 3),
    RESOURCE_ROW("background_create_colour", F_BackgroundCreateColour, 3),
    RESOURCE_ROW("background_replace", F_BackgroundReplace, 4),
    RESOURCE_ROW("background_create_from_screen", F_BackgroundCreateFromScreen, 6),
    RESOURCE_ROW("background_create_from_surface", F_BackgroundCreateFromSurface, 7),
    RESOURCE_ROW("background_create_gradient", F_BackgroundCreateGradient, 5),
    RESOURCE_ROW("background_add", F_BackgroundAdd, 3),
    RESOURCE_ROW_MIN("background_add_background", Resource_Unsupported, 0, 1),
    RESOURCE_ROW_MIN("background_replace_background", Resource_Unsupported, 0, 2),
    RESOURCE_ROW("background_delete", F_BackgroundDelete, 1),
    RESOURCE_ROW("background_duplicate", F_BackgroundDuplicate, 1),
    RESOURCE_ROW("background_assign", F_BackgroundAssign, 2),
    RESOURCE_ROW("background_save", F_BackgroundSave, 2),
    RESOURCE_ROW("background_prefetch", F_BackgroundTextures<false>, 1),
    RESOURCE_ROW("background_prefetch_multi", F_BackgroundTexturesMulti<false>, 1),
    RESOURCE_ROW("background_flush", F_BackgroundTextures<true>, 1),
    RESOURCE_ROW("background_flush_multi", F_BackgroundTexturesMulti<true>, 1),
};

// ================================================================== fonts

CFontLC* ArgFont(ScriptValue* args)
{
    // The font is looked up from argument 0 only, which suits every caller here; null means there
    // is no such font.
    return Font_Get(ZQGetInt32(args, 0));
}

// A font's field, or `missing` when the index holds no font.
template <double (*Field)(const CFontLC&), int32_t Missing>
void F_FontQuery(ScriptValue* result, ScriptValue* args)
{
    // The fallback differs by field: size, bold and italic answer 0 for a missing font, first and
    // last answer -1. It is an integer template argument, converted to double to match the field's
    // type.
    const CFontLC* font = ArgFont(args);
    Resource_SetReal(result, font != nullptr ? Field(*font) : double(Missing));
}

double Size(const CFontLC& f) { return f.GetSize(); }
double Bold(const CFontLC& f) { return f.GetBold(); }
double Italic(const CFontLC& f) { return f.GetItalic(); }
double First(const CFontLC& f) { return f.GetFirst(); }
double Last(const CFontLC& f) { return f.GetLast(); }

void F_FontExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, Font_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

void F_FontName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, Font_GetName(ZQGetInt32(args, 0)));
}

void F_FontFamilyName(ScriptValue* result, ScriptValue* args)
{
    // A missing font gives an empty string, not an error, so the result is a string in both cases.
    const CFontLC* font = ArgFont(args);
    Resource_SetString(result, font != nullptr ? font->GetFamilyName() : "");
}

void F_FontAddEnableAA(ScriptValue*, ScriptValue* args)
{
    // Only stores the setting. Fonts that already exist are not touched here.
    Font_AntialiasNewFonts = ZQGetBool(args, 0);
}

void F_FontAddGetEnableAA(ScriptValue* result, ScriptValue*)
{
    Resource_SetReal(result, Font_AntialiasNewFonts ? 1 : 0);
}

void F_FontAdd(ScriptValue* result, ScriptValue* args)
{
    // The arguments are passed on in the script's order without checks, and Font_Add's answer
    // becomes the result.
    Resource_SetReal(result, Font_Add(ZQGetString(args, 0), ZQGetInt32(args, 1), ZQGetBool(args, 2),
                                      ZQGetBool(args, 3), ZQGetInt32(args, 4), ZQGetInt32(args, 5)));
}

// Shared check for adding and replacing. The caller supplies the message so the error names the
// operation that failed, and must stop using the sprite when this answers false.
bool SpriteForFont(int32_t sprite, const char* message)
{
    if (Sprite_Exists(sprite)) return true;
    Error_ShowRuntime(message, false);
    return false;
}

// The sprite fonts' two forms: the first character code, or (Ext) a text
// that maps the frames to characters.
template <bool Ext>
int32_t AddSpriteFont(int32_t sprite, ScriptValue* args, int32_t at)
{
    // `at` is where the form's own arguments begin: 1 when adding, after the sprite, and 2 when
    // replacing, after the font and sprite. For (sprite, "AB", 1, 2) with at = 1, the text is
    // args[1], the flag args[2] and the last number args[3].
    if constexpr (Ext)
        return Font_AddSpriteExt(sprite, ZQGetString(args, at), ZQGetBool(args, at + 1), ZQGetInt32(args, at + 2));
    else
        return Font_AddSprite(sprite, ZQGetInt32(args, at), ZQGetBool(args, at + 1), ZQGetInt32(args, at + 2));
}

template <bool Ext>
bool ReplaceSpriteFont(int32_t index, int32_t sprite, ScriptValue* args, int32_t at)
{
    // Same three arguments as AddSpriteFont, but the answer is success or failure, not a font
    // index.
    if constexpr (Ext)
        return Font_ReplaceSpriteExt(index, sprite, ZQGetString(args, at), ZQGetBool(args, at + 1),
                                     ZQGetInt32(args, at + 2));
    else
        return Font_ReplaceSprite(index, sprite, ZQGetInt32(args, at), ZQGetBool(args, at + 1),
                                  ZQGetInt32(args, at + 2));
}

template <bool Ext>
void F_FontAddSprite(ScriptValue* result, ScriptValue* args)
{
    const int32_t sprite = ZQGetInt32(args, 0);
    const bool exists = SpriteForFont(sprite, "Trying to create font from non-existing sprite.");
    // With no sprite the result is -1 and the remaining arguments are not read.
    Resource_SetReal(result, exists ? AddSpriteFont<Ext>(sprite, args, 1) : -1);
}

// A slot that holds no font is reported and then filled all the same.
template <bool Ext>
void F_FontReplaceSprite(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const int32_t sprite = ZQGetInt32(args, 1);
    if (!Font_Exists(index)) Error_ShowRuntime("Trying to replace non-existing font.", false);
    const bool exists = SpriteForFont(sprite, "Trying to replace font from non-existing sprite.");
    // The && is evaluated before the ?:, so the result is 1 only if the sprite exists and the
    // replacement succeeded. A missing sprite skips the replacement, leaving the font slot as it
    // was.
    Resource_SetReal(result, exists && ReplaceSpriteFont<Ext>(index, sprite, args, 2) ? 1 : 0);
}

void F_FontDelete(ScriptValue* result, ScriptValue* args)
{
    const bool deleted = Font_Delete(ZQGetInt32(args, 0));
    if (!deleted) Error_ShowRuntime("Trying to delete non-existing font.", false);
    Resource_SetReal(result, deleted ? 1 : 0);
}

void F_FontSetDynamicTextureSize(ScriptValue*, ScriptValue* args)
{
    // Stored as given in a shared setting; nothing is rebuilt here. font_get_dynamic_texture_size
    // reads the same value back.
    Font_DynamicTextureSize = ZQGetInt32(args, 0);
}

void F_FontGetDynamicTextureSize(ScriptValue* result, ScriptValue*)
{
    Resource_SetReal(result, Font_DynamicTextureSize);
}

// The query entries stand in extra parentheses because RESOURCE_ROW is a macro: without them the
// comma inside F_FontQuery<Size, 0> would split it into two macro arguments.
const SBuiltinRow kFontBuiltins[] = {
    RESOURCE_ROW("font_name", F_FontName, 1),
    RESOURCE_ROW("font_exists", F_FontExists, 1),
    RESOURCE_ROW("font_get_name", F_FontName, 1),
    RESOURCE_ROW("font_get_fontname", F_FontFamilyName, 1),
    RESOURCE_ROW("font_get_size", (F_FontQuery<Size, 0>), 1),
    RESOURCE_ROW("font_get_bold", (F_FontQuery<Bold, 0>), 1),
    RESOURCE_ROW("font_get_italic", (F_FontQuery<Italic, 0>), 1),
    RESOURCE_ROW("font_get_first", (F_FontQuery<First, -1>), 1),
    RESOURCE_ROW("font_get_last", (F_FontQuery<Last, -1>), 1),
    RESOURCE_ROW("font_add_enable_aa", F_FontAddEnableAA, 1),
    RESOURCE_ROW("font_add_get_enable_aa", F_FontAddGetEnableAA, 0),
    RESOURCE_ROW("font_add", F_FontAdd, 6),
    RESOURCE_ROW("font_add_sprite", F_FontAddSprite<false>, 4),
    RESOURCE_ROW("font_add_sprite_ext", F_FontAddSprite<true>, 4),
    RESOURCE_ROW("font_replace_sprite", F_FontReplaceSprite<false>, 5),
    RESOURCE_ROW("font_replace_sprite_ext", F_FontReplaceSprite<true>, 5),
    RESOURCE_ROW("font_delete", F_FontDelete, 1),
    RESOURCE_ROW("font_set_dynamic_texture_size", F_FontSetDynamicTextureSize, 1),
    RESOURCE_ROW("font_get_dynamic_texture_size", F_FontGetDynamicTextureSize, 0),
};

}  // namespace

// Backgrounds and fonts are registered by separate functions, so the caller can put each group at
// its own place in the registration order.
void Resource_RegisterBackgroundFunctions()
{
    Code_Function_AddRows(kBackgroundBuiltins);
}

void Resource_RegisterFontFunctions()
{
    Code_Function_AddRows(kFontBuiltins);
}
