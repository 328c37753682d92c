// The sprite resource built-ins: queries, origin, box and collision
// settings, sprites made from files, the screen and surfaces, copies,
// merges, saving as PNG files, texture prefetch and flush, and playback
// speed.
#include "Function/Function_ResGroups.h"

#include "Function/Function_Resource.h"

#include <cstdio>
#include <cstring>

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Support.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Bitmap.h"
#include "Platform/Console.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/RunSwitches.h"

namespace {

// A strip starts opaque black (0xFF000000) where no frame covers it.
constexpr uint32_t kStripColour = 0x000000;

CSprite* ArgSprite(ScriptValue* args, int32_t index)
{
    // The index here is a position in the argument list, not a sprite index; the sprite index is
    // the value found at that position.
    return Sprite_Get(ZQGetInt32(args, index));
}

bool ArgFlag(ScriptValue* args, int32_t index)
{
    // Only values above zero count as true, so -1 reads as false here, unlike in a plain test for
    // non-zero.
    return ZQGetInt32(args, index) > 0;
}

bool IsBitmap(const CSprite* sprite)
{
    // Vector and skeleton sprites both fail this test, so RefuseVector turns skeletons away too,
    // with the message written for vector sprites.
    return sprite->kind == kSpriteKindBitmap;
}

// Reports the text and answers true for a sprite that is not a bitmap.
bool RefuseVector(const CSprite* sprite, const char* message)
{
    // The sprite must not be null, because its kind is read at once. Callers test for null first
    // and rely on || stopping there.
    if (IsBitmap(sprite)) return false;
    Error_ShowRuntime(message, false);
    return true;
}

// ================================================================ queries

template <double (*Field)(const CSprite&)>
void F_SpriteQuery(ScriptValue* result, ScriptValue* args)
{
    const CSprite* sprite = ArgSprite(args, 0);
    // A missing sprite answers -1, which can also be a real value: an origin set to -1 reads the
    // same. A script that must tell them apart has to ask sprite_exists.
    Resource_SetReal(result, sprite != nullptr ? Field(*sprite) : -1.0);
}

// The queries return the stored field widened to double and compute nothing, so they are only as
// current as the last setter left them.
double FrameCount(const CSprite& s) { return s.frameCount; }
double Width(const CSprite& s) { return s.width; }
double Height(const CSprite& s) { return s.height; }
double Transparent(const CSprite& s) { return s.transparent; }
double Smooth(const CSprite& s) { return s.smooth; }
double Preload(const CSprite& s) { return s.preload; }
double XOrigin(const CSprite& s) { return s.xorigin; }
double YOrigin(const CSprite& s) { return s.yorigin; }
double BoxMode(const CSprite& s) { return s.bboxMode; }
double BoxLeft(const CSprite& s) { return s.bbox.left; }
double BoxRight(const CSprite& s) { return s.bbox.right; }
double BoxTop(const CSprite& s) { return s.bbox.top; }
double BoxBottom(const CSprite& s) { return s.bbox.bottom; }
double Precise(const CSprite& s) { return s.precise; }

void F_SpriteExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, Sprite_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

void F_SpriteName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, Sprite_GetName(ZQGetInt32(args, 0)));
}

// ================================================================ setters

void F_SpriteSetOffset(ScriptValue*, ScriptValue* args)
{
    // The index is kept beside the pointer because the sprite is changed through the pointer,
    // while Sprite_RefreshInstanceBoxes finds the instances by index.
    const int32_t index = ZQGetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    sprite->xorigin = ZQGetInt32(args, 1);
    sprite->yorigin = ZQGetInt32(args, 2);
    // The radius is computed after both origin fields are written, so it never sees a half-changed
    // origin. The instance boxes come last, once the sprite is consistent again.
    sprite->ComputeCullRadius();
    Sprite_RefreshInstanceBoxes(index);
}

void F_SpriteSetBoxMode(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    // The mode has to change before the refresh, or instances would be given boxes worked out
    // under the old mode.
    sprite->SetBoundingBoxMode(ZQGetInt32(args, 1));
    Sprite_RefreshInstanceBoxes(index);
}

void F_SpriteSetBox(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    // The four numbers go on in the order the script gave them; no sorting or clipping happens at
    // this level.
    sprite->SetBoundingBox(ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4));
    Sprite_RefreshInstanceBoxes(index);
}

void F_SpriteSetPrecise(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    const bool precise = ArgFlag(args, 1);
    // Only switching precision on is refused, and only for a non-bitmap sprite without masks.
    // Switching it off is allowed for each kind. The return comes before any change, so a refused
    // call leaves the sprite and its instances as they were.
    if (precise && !IsBitmap(sprite) && !sprite->masksPresent) {
        Error_ShowRuntime(
            "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
            false);
        return;
    }
    // A bitmap sprite goes through SetPrecise, while for other kinds just the flag is written and
    // the masks they already have are left alone.
    if (IsBitmap(sprite))
        sprite->SetPrecise(precise);
    else
        sprite->precise = precise;
    Sprite_RefreshInstanceBoxes(index);
}

void F_SpriteSetAlphaFromSprite(ScriptValue*, ScriptValue* args)
{
    CSprite* sprite = ArgSprite(args, 0);
    const CSprite* source = ArgSprite(args, 1);
    if (sprite == nullptr || source == nullptr) return;
    // The first refusal ends the chain, so two non-bitmap sprites give one message, about the
    // sprite to change. A missing sprite has already returned without a message.
    if (RefuseVector(sprite, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change "
                             "is a vector sprite") ||
        RefuseVector(source, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                             "transparency from is a vector sprite"))
        return;
    sprite->SetAlphaFromSprite(source);
    // The masks must be rebuilt after the alpha is replaced; built earlier, they would describe
    // the old picture.
    sprite->RebuildMasks();
}

void F_SpriteCollisionMask(ScriptValue*, ScriptValue* args)
{
    CSprite* sprite = ArgSprite(args, 0);
    // The frame test comes before the kind test, so a vector sprite without frames is passed over
    // with no message.
    if (sprite == nullptr || !sprite->HasFrames()) return;
    if (RefuseVector(sprite, "sprite_collision_mask: not supported for vector sprites")) return;
    // Arguments 3 to 6 fill the rectangle by position, in the order its fields are declared.
    const tagZQRECT box = {ZQGetInt32(args, 3), ZQGetInt32(args, 4), ZQGetInt32(args, 5), ZQGetInt32(args, 6)};
    // The flag is set before ComputeMasks runs, so the sprite already counts as precise while its
    // masks are being made. Argument 8 is read as a signed number and then converted, so -1
    // arrives as 4294967295.
    sprite->precise = true;
    sprite->ComputeMasks(ArgFlag(args, 1), ZQGetInt32(args, 2), box, ZQGetInt32(args, 7),
                         uint32_t(ZQGetInt32(args, 8)));
}

// =============================================================== creation

// The flags of the two argument layouts of the add, replace and create
// built-ins: the short one gives remove background and smooth (precise and
// preload fixed by the built-in, transparent = remove background), the
// long one all four.
struct SSpriteFlags {
    // The field order is part of the contract: ShortFlags and LongFlags fill the struct by
    // position, so moving a field would swap flags without a compile error.
    bool precise;
    bool transparent;
    bool smooth;
    bool preload;
};

SSpriteFlags ShortFlags(ScriptValue* args, int32_t at, bool precise, bool preload)
{
    // One argument serves as the transparent flag and the next as smooth; the other two come from
    // the caller. For sprite_add with arguments 2 and 3 being 1 and 0, the result is precise
    // false, transparent true, smooth false, preload false.
    const bool removeBackground = ArgFlag(args, at);
    return {precise, removeBackground, ArgFlag(args, at + 1), preload};
}

SSpriteFlags LongFlags(ScriptValue* args, int32_t at)
{
    // Four arguments in a row are used, so the one after the flags is at + 4; callers take the x
    // origin from there.
    return {ArgFlag(args, at), ArgFlag(args, at + 1), ArgFlag(args, at + 2), ArgFlag(args, at + 3)};
}

// (file, frames, remove background, smooth, x origin, y origin), or with 8
// arguments (file, frames, precise, transparent, smooth, preload, x origin,
// y origin).
void F_SpriteAdd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // Anything below 8 arguments is read in the short layout, so a call with 7 uses the first six
    // and ignores the last.
    const bool extended = argc >= 8;
    const SSpriteFlags flags = extended ? LongFlags(args, 2) : ShortFlags(args, 2, false, false);
    // The origin follows the flags, which start at 2: two flags put it at 4, four flags at 6. A
    // change to either layout has to move this number as well.
    const int32_t at = extended ? 6 : 4;
    Resource_SetReal(result, Sprite_Add(ZQGetString(args, 0), ZQGetInt32(args, 1), flags.precise, flags.transparent,
                                        flags.smooth, flags.preload, ZQGetInt32(args, at), ZQGetInt32(args, at + 1)));
}

void F_SpriteReplace(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The failure value is written first, so each early return below leaves -1 in place. It is
    // replaced only by what Sprite_Replace answers.
    Resource_SetReal(result, -1);
    // The count must match a layout exactly, where sprite_add accepts a range: 8 arguments fit
    // neither form and give -1.
    if (argc != 7 && argc != 9) return;
    const int32_t index = ZQGetInt32(args, 0);
    if (!Sprite_Exists(index)) return;
    const bool extended = argc == 9;
    // The short form here fixes precise and preload to true, while sprite_add fixes both to false.
    // The flags start at 3, so the origin sits at 5 or 7.
    const SSpriteFlags flags = extended ? LongFlags(args, 3) : ShortFlags(args, 3, true, true);
    const int32_t at = extended ? 7 : 5;
    Resource_SetReal(result, Sprite_Replace(index, ZQGetString(args, 1), ZQGetInt32(args, 2), flags.precise,
                                            flags.transparent, flags.smooth, flags.preload, ZQGetInt32(args, at),
                                            ZQGetInt32(args, at + 1)));
}

// A rectangle of the screen as an image the caller frees (TBitmap_Free);
// null when nothing of it can be read.
TBitmap* GrabScreen(ScriptValue* args, int32_t at)
{
    SScreenGrab* grab =
        Graphics_GrabScreenRect(ZQGetInt32(args, at), ZQGetInt32(args, at + 1), ZQGetInt32(args, at + 2),
                                ZQGetInt32(args, at + 3));
    if (grab == nullptr) return nullptr;
    // The grab is freed before the bitmap is turned into the result, so this order relies on the
    // CBitmap32 constructor taking its own copy of the pixels.
    const CBitmap32 bitmap(grab->pixels, grab->width, grab->height);
    Graphics_FreeScreenGrab(grab);
    return bitmap.CreateTBitmap32();
}

TBitmap* ReadSurface(ScriptValue* args, int32_t at)
{
    // Five arguments are read from at: the surface, then x, y, w and h. As with GrabScreen, the
    // caller has to free the image.
    return Surface_ReadBitmap(ZQGetInt32(args, at), ZQGetInt32(args, at + 1), ZQGetInt32(args, at + 2),
                              ZQGetInt32(args, at + 3), ZQGetInt32(args, at + 4));
}

// A new empty sprite (the result whatever follows) takes the image, when
// there is one, as its only frame; the image is freed.
void CreateFromImage(ScriptValue* result, TBitmap* image, const SSpriteFlags& flags, int32_t xorigin,
                     int32_t yorigin, bool keepAlpha)
{
    // The sprite is made whether or not there is an image, so a grab that failed still uses up an
    // index, and the script has to delete that empty sprite itself.
    const int32_t index = Sprite_CreateEmpty();
    Resource_SetReal(result, index);
    CSprite* sprite = Sprite_Get(index);
    if (image != nullptr && sprite != nullptr)
        sprite->CreateFromBitmap(image, flags.precise, flags.transparent, flags.smooth, flags.preload, xorigin,
                                 yorigin, keepAlpha);
    // This is reached with a null image too. The image goes away here, so the sprite must not hold
    // on to the pointer it was given.
    TBitmap_Free(image);
}

// (x, y, w, h, remove background, smooth, x origin, y origin), or with 10
// arguments (x, y, w, h, precise, transparent, smooth, preload, x origin,
// y origin) made opaque.
void F_SpriteCreateFromScreen(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    const bool extended = argc >= 10;
    const SSpriteFlags flags = extended ? LongFlags(args, 4) : ShortFlags(args, 4, true, true);
    // The flags start at 4, after the rectangle, so the origin is at 4 + 2 = 6 in the short layout
    // and 4 + 4 = 8 in the long one.
    const int32_t at = extended ? 8 : 6;
    // Alpha survives in one case only, the short form with the background left in. The long form
    // drops it even when its transparent flag is 0.
    const bool keepAlpha = !extended && !flags.transparent;
    // C++ does not fix the order in which call arguments are evaluated. Reading the origin into
    // locals makes sure both values are fetched before the screen is grabbed.
    const int32_t xorigin = ZQGetInt32(args, at);
    const int32_t yorigin = ZQGetInt32(args, at + 1);
    CreateFromImage(result, GrabScreen(args, 0), flags, xorigin, yorigin, keepAlpha);
}

// (surface, x, y, w, h, remove background, smooth, x origin, y origin), or
// with 11 arguments (surface, x, y, w, h, precise, transparent, smooth,
// preload, x origin, y origin) keeping the alpha.
void F_SpriteCreateFromSurface(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    const bool extended = argc >= 11;
    // The short form fixes preload to false, where the screen version fixes it to true; precise is
    // true in both.
    const SSpriteFlags flags = extended ? LongFlags(args, 5) : ShortFlags(args, 5, true, false);
    // The surface index shifts everything one place on from the screen version: flags at 5, origin
    // at 7 or 9.
    const int32_t at = extended ? 9 : 7;
    // The long form keeps the alpha whatever its flags say, the reverse of the screen version. The
    // short forms agree: alpha is kept unless the background is removed.
    const bool keepAlpha = extended || !flags.transparent;
    const int32_t xorigin = ZQGetInt32(args, at);
    const int32_t yorigin = ZQGetInt32(args, at + 1);
    CreateFromImage(result, ReadSurface(args, 0), flags, xorigin, yorigin, keepAlpha);
}

// Appends the image as a frame, opaque when the background is removed.
void AppendImage(CSprite* sprite, TBitmap* image, bool removeBackground, bool smooth)
{
    // A null image adds no frame and gives no message, so a failed read leaves the sprite
    // unchanged. The image is freed on both routes, which makes this function its last owner.
    if (image != nullptr) sprite->AddFrameFromBitmap(image, removeBackground, smooth, !removeBackground);
    TBitmap_Free(image);
}

void F_SpriteAddFromScreen(ScriptValue*, ScriptValue* args)
{
    CSprite* sprite = ArgSprite(args, 0);
    // The null test has to stand on the left, because RefuseVector reads the sprite. Both tests
    // come before the grab, so a refused call never leaves an image to free.
    if (sprite == nullptr || RefuseVector(sprite, "sprite_add_from_screen: not supported with vector sprites"))
        return;
    AppendImage(sprite, GrabScreen(args, 1), ArgFlag(args, 5), ArgFlag(args, 6));
}

void F_SpriteAddFromSurface(ScriptValue*, ScriptValue* args)
{
    CSprite* sprite = ArgSprite(args, 0);
    if (sprite == nullptr || RefuseVector(sprite, "sprite_add_from_surface: not supported with vector sprites"))
        return;
    // A sprite can have frames to draw and yet no bitmaps in memory to append to; such a sprite is
    // turned away before the surface is read.
    if (sprite->bitmaps.count == 0) {
        Error_ShowRuntime("sprite_add_from_surface() requires the destination sprite to have been duplicated", false);
        return;
    }
    // Arguments 1 to 5 go to ReadSurface and the flags follow at 6 and 7, one place later than for
    // the screen.
    AppendImage(sprite, ReadSurface(args, 1), ArgFlag(args, 6), ArgFlag(args, 7));
}

void F_SpriteDuplicate(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        Resource_SetReal(result, -1);
        return;
    }
    // Skeletons are tested before RefuseVector, which would refuse them as well but call them
    // vector sprites.
    if (sprite->kind == kSpriteKindSkeleton) {
        Error_ShowRuntime("sprite_duplicate: not supported for skeleton based sprites", false);
        return;
    }
    if (RefuseVector(sprite, "sprite_duplicate: not supported for vector sprites")) return;
    Resource_SetReal(result, Sprite_Duplicate(index));
}

// The checks sprite_assign and sprite_merge make in order; the first that
// applies is reported and answers false.
bool PairAllowed(const CSprite* destination, const CSprite* source, const char* verb, const char* missing)
{
    // This test must come first: the loop below reads the kind of both sprites.
    if (destination == nullptr || source == nullptr) {
        Error_ShowRuntime(missing, false);
        return false;
    }
    struct SCheck {
        const CSprite* sprite;
        int32_t kind;
        const char* format;
    };
    // The order of the entries decides which message wins. With a skeleton destination and a
    // vector source, the first entry does not match and the second does, so the script hears about
    // the vector source and not the skeleton.
    const SCheck checks[] = {
        {destination, kSpriteKindVector, "%s: not supported for vector sprites - destination sprite is a vector sprite"},
        {source, kSpriteKindVector, "%s: not supported for vector sprites - source sprite is a vector sprite"},
        {destination, kSpriteKindSkeleton,
         "%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {source, kSpriteKindSkeleton, "%s: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const SCheck& check : checks) {
        if (check.sprite->kind != check.kind) continue;
        // The longest format with sprite_assign filled in stays under 100 characters, so it fits.
        // A longer text would be cut by snprintf, not written past the end.
        char message[160];
        snprintf(message, sizeof message, check.format, verb);
        Error_ShowRuntime(message, false);
        return false;
    }
    return true;
}

void F_SpriteAssign(ScriptValue*, ScriptValue* args)
{
    const int32_t destination = ZQGetInt32(args, 0);
    const int32_t source = ZQGetInt32(args, 1);
    // The pointers serve the check only; Sprite_Assign works on the two indices and may still
    // fail, which has its own message.
    if (!PairAllowed(Sprite_Get(destination), Sprite_Get(source), "sprite_assign",
                     "Cannot assign to or from non-existing sprite"))
        return;
    if (!Sprite_Assign(destination, source)) Error_ShowRuntime("Error assigning a sprite.", false);
}

void F_SpriteMerge(ScriptValue*, ScriptValue* args)
{
    CSprite* destination = ArgSprite(args, 0);
    const CSprite* source = ArgSprite(args, 1);
    // The merge changes the destination in place, and the source is only read. PairAllowed has
    // ruled out null for both by the time Merge is called.
    if (PairAllowed(destination, source, "sprite_merge", "Cannot merge to or from non-existing sprite"))
        destination->Merge(source);
}

void F_SpriteDelete(ScriptValue* result, ScriptValue* args)
{
    // Failure answers -1 here, where path_delete and timeline_delete answer 0, and no error is
    // shown.
    Resource_SetReal(result, Sprite_Delete(ZQGetInt32(args, 0)) ? 1 : -1);
}

// ================================================================= saving

void WriteBitmap(const char* fileName, const CBitmap32& bitmap)
{
    // The writer takes bytes, so the 32-bit pixels are passed as a byte pointer, while width and
    // height stay in pixels.
    write_png_file(fileName, reinterpret_cast<const uint8_t*>(bitmap.GetData().pixels), bitmap.GetWidth(),
                   bitmap.GetHeight());
}

const CBitmap32* FrameBitmap(const CSprite* sprite, int32_t frame)
{
    // The range is tested against the bitmap list itself and not frameCount, since the two need
    // not agree. A slot that is null or holds an invalid bitmap counts as no picture too.
    if (frame < 0 || frame >= sprite->bitmaps.count) return nullptr;
    const CBitmap32* bitmap = sprite->bitmaps.bitmaps[frame];
    return bitmap != nullptr && bitmap->IsValid() ? bitmap : nullptr;
}

void F_SpriteSave(ScriptValue*, ScriptValue* args)
{
    const CSprite* sprite = ArgSprite(args, 0);
    if (sprite == nullptr || RefuseVector(sprite, "sprite_save: not supported for vector sprites")) return;
    const int32_t frame = ZQGetInt32(args, 1);
    // The frame has to be inside both frameCount and the bitmap list. A negative number passes
    // this comparison and is rejected in FrameBitmap.
    const CBitmap32* bitmap = frame < sprite->frameCount ? FrameBitmap(sprite, frame) : nullptr;
    if (bitmap == nullptr) {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    WriteBitmap(ZQGetString(args, 2), *bitmap);
}

// Frame i lands at x = i x width; each row copies as much of the frame's
// own row as fits.
bool FillStrip(const CSprite* sprite, CBitmap32* strip)
{
    uint32_t* out = strip->GetData().pixels;
    // The stride is counted in pixels, because out is a pixel pointer. The strip has to be
    // frameCount x width wide and at least as tall as the sprite, or the copies below would run
    // outside it.
    const int32_t stride = strip->GetWidth();
    for (int32_t i = 0; i < sprite->frameCount; ++i) {
        const CBitmap32* frame = FrameBitmap(sprite, i);
        // Frames already copied stay in the strip, so after false it is incomplete and the caller
        // must not save it.
        if (frame == nullptr) return false;
        // The smaller size wins in both directions. In a sprite 32 wide, a frame 30 wide leaves
        // two columns of the strip's starting colour, and one 40 wide is cut at 32 so that it
        // cannot spill into its neighbour.
        const int32_t w = frame->GetWidth() < sprite->width ? frame->GetWidth() : sprite->width;
        const int32_t h = frame->GetHeight() < sprite->height ? frame->GetHeight() : sprite->height;
        // With 4 frames of width 32 the stride is 128, so row 3 of frame 2 starts at 3 x 128 + 2 x
        // 32 = 448. The source advances by the frame's own width, which may differ from the
        // sprite's. The casts to size_t come before the products, so these are not computed in
        // 32-bit signed arithmetic.
        for (int32_t y = 0; y < h; ++y)
            memcpy(out + size_t(y) * stride + size_t(i) * sprite->width,
                   frame->GetData().pixels + size_t(y) * frame->GetWidth(), size_t(w) * sizeof(uint32_t));
    }
    return true;
}

void F_SpriteSaveStrip(ScriptValue*, ScriptValue* args)
{
    const CSprite* sprite = ArgSprite(args, 0);
    // The name is left null for a missing sprite, so the single null test on the next line covers
    // both cases and makes sprite usable after it.
    const char* fileName = sprite != nullptr ? ZQGetString(args, 1) : nullptr;
    if (fileName == nullptr || !sprite->HasFrames()) return;
    if (RefuseVector(sprite, "sprite_save_strip: not supported for vector sprites")) return;
    // Four frames of 32 by 16 need a strip of 128 by 16. If the bitmap cannot be made, the
    // function ends with no file and no message.
    CBitmap32 strip(sprite->frameCount * sprite->width, sprite->height, kStripColour);
    if (!strip.IsValid()) return;
    if (!FillStrip(sprite, &strip)) {
        DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    WriteBitmap(fileName, strip);
}

// ====================================================== prefetch and flush

enum class ETextureWalk { kDone, kMissing, kNotBitmap };

// A missing or non-bitmap sprite is reported through the return value before a texture is touched;
// printing is left to ReportWalk, so the single and the multi built-ins share both steps.
ETextureWalk WalkTextures(int32_t index, bool flush)
{
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return ETextureWalk::kMissing;
    if (!IsBitmap(sprite)) return ETextureWalk::kNotBitmap;
    for (int32_t frame = 0; frame < sprite->frameCount; ++frame) {
        const int64_t handle = sprite->GetTexture(frame);
        if (flush)
            Resource_FlushHandle(handle);
        else
            Resource_PrefetchHandle(handle);
    }
    return ETextureWalk::kDone;
}

// The walk's message for a sprite it could not serve; true when the
// caller goes on.
bool ReportWalk(const char* builtin, int32_t index, ETextureWalk walk)
{
    if (walk == ETextureWalk::kMissing) DebugConsole->Output("%s: Sprite id %d not found\n", builtin, index);
    if (walk == ETextureWalk::kNotBitmap)
        DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", builtin, index);
    // Only a non-bitmap sprite answers false. A missing id is logged and then counts as served, so
    // sprite_prefetch gives 0 for it but -1 for a vector sprite.
    return walk != ETextureWalk::kNotBitmap;
}

// Making the choice a template parameter gives prefetch and flush a plain function each, which can
// be handed to Resource_ForEachIndex without carrying a flag along.
template <bool Flush>
bool EachSprite(const char* builtin, int32_t index)
{
    return ReportWalk(builtin, index, WalkTextures(index, Flush));
}

template <bool Flush>
void F_SpriteTextures(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // Drawing still waiting in the batch may use these textures, so it is sent off before they are
    // flushed. Prefetching skips this, and so does a flush of a sprite that does not exist.
    if (Flush && Sprite_Exists(index)) Batch_Flush();
    const bool done = ReportWalk(Flush ? "sprite_flush" : "sprite_prefetch", index, WalkTextures(index, Flush));
    Resource_SetReal(result, done ? 0 : -1);
}

template <bool Flush>
void F_SpriteTexturesMulti(ScriptValue* result, ScriptValue* args)
{
    // The result starts as failure and turns to 0 only when Resource_ForEachIndex answers true for
    // the list in the first argument.
    Resource_SetReal(result, -1);
    // One batch flush ahead of the walk covers the whole list, so it is not repeated for each
    // sprite.
    if (Flush) Batch_Flush();
    const char* builtin = Flush ? "sprite_flush_multi" : "sprite_prefetch_multi";
    if (Resource_ForEachIndex(&args[0], builtin, EachSprite<Flush>)) Resource_SetReal(result, 0);
}

// ================================================================== speed

// The sprite named by the first argument, or null after the not-found line.
CSprite* SpeedSprite(ScriptValue* args)
{
    CSprite* sprite = ArgSprite(args, 0);
    // The line is printed here so that the three speed built-ins need only a null test. It does
    // not say which of them was called.
    if (sprite == nullptr) DebugConsole->Output("Sprite id %d not found\n", ZQGetInt32(args, 0));
    return sprite;
}

void F_SpriteSetSpeed(ScriptValue*, ScriptValue* args)
{
    CSprite* sprite = SpeedSprite(args);
    if (sprite == nullptr) return;
    // Speed and type are stored as given, and neither is converted when the other changes:
    // sprite_get_speed returns the number last set, to be read together with
    // sprite_get_speed_type.
    sprite->playbackSpeed = ZQGetFloat(args, 1);
    sprite->playbackSpeedType = ZQGetInt32(args, 2);
}

void F_SpriteGetSpeedType(ScriptValue* result, ScriptValue* args)
{
    const CSprite* sprite = SpeedSprite(args);
    Resource_SetReal(result, sprite != nullptr ? sprite->playbackSpeedType : -1);
}

void F_SpriteGetSpeed(ScriptValue* result, ScriptValue* args)
{
    const CSprite* sprite = SpeedSprite(args);
    // A stored speed of -1 looks the same as a missing sprite to the script; only the console line
    // tells them apart.
    Resource_SetReal(result, sprite != nullptr ? double(sprite->playbackSpeed) : -1.0);
}

// ============================================================ registration

const SBuiltinRow kSpriteBuiltins[] = {
    RESOURCE_ROW("sprite_name", F_SpriteName, 1),
    RESOURCE_ROW("sprite_exists", F_SpriteExists, 1),
    RESOURCE_ROW("sprite_get_name", F_SpriteName, 1),
    RESOURCE_ROW("sprite_get_number", F_SpriteQuery<FrameCount>, 1),
    RESOURCE_ROW("sprite_get_width", F_SpriteQuery<Width>, 1),
    RESOURCE_ROW("sprite_get_height", F_SpriteQuery<Height>, 1),
    RESOURCE_ROW("sprite_get_transparent", F_SpriteQuery<Transparent>, 1),
    RESOURCE_ROW("sprite_get_smooth", F_SpriteQuery<Smooth>, 1),
    RESOURCE_ROW("sprite_get_preload", F_SpriteQuery<Preload>, 1),
    RESOURCE_ROW("sprite_get_xoffset", F_SpriteQuery<XOrigin>, 1),
    RESOURCE_ROW("sprite_get_yoffset", F_SpriteQuery<YOrigin>, 1),
    RESOURCE_ROW("sprite_get_bbox_mode", F_SpriteQuery<BoxMode>, 1),
    RESOURCE_ROW("sprite_get_bbox_left", F_SpriteQuery<BoxLeft>, 1),
    RESOURCE_ROW("sprite_get_bbox_right", F_SpriteQuery<BoxRight>, 1),
    RESOURCE_ROW("sprite_get_bbox_top", F_SpriteQuery<BoxTop>, 1),
    RESOURCE_ROW("sprite_get_bbox_bottom", F_SpriteQuery<BoxBottom>, 1),
    RESOURCE_ROW("sprite_get_precise", F_SpriteQuery<Precise>, 1),
    RESOURCE_ROW("sprite_collision_mask", F_SpriteCollisionMask, 9),
    RESOURCE_ROW_MIN("sprite_set_cache_size", Resource_NoEffect, 0, 2),
    RESOURCE_ROW_MIN("sprite_set_cache_size_ext", Resource_NoEffect, 0, 3),
    RESOURCE_ROW_MIN("font_set_cache_size", Resource_NoEffect, 0, 2),
    RESOURCE_ROW_MIN("sprite_get_tpe", Resource_NoEffect, 0, 2),
    RESOURCE_ROW("sprite_set_offset", F_SpriteSetOffset, 3),
    RESOURCE_ROW("sprite_set_bbox_mode", F_SpriteSetBoxMode, 2),
    RESOURCE_ROW("sprite_set_bbox", F_SpriteSetBox, 5),
    RESOURCE_ROW("sprite_set_precise", F_SpriteSetPrecise, 2),
    RESOURCE_ROW("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2),
    RESOURCE_ROW("sprite_add", F_SpriteAdd, 6),
    RESOURCE_ROW("sprite_create_from_screen", F_SpriteCreateFromScreen, 8),
    RESOURCE_ROW("sprite_add_from_screen", F_SpriteAddFromScreen, 7),
    RESOURCE_ROW("sprite_create_from_surface", F_SpriteCreateFromSurface, 9),
    RESOURCE_ROW("sprite_add_from_surface", F_SpriteAddFromSurface, 8),
    RESOURCE_ROW_MIN("sprite_replace", F_SpriteReplace, 0, 7),
    RESOURCE_ROW_MIN("sprite_add_sprite", Resource_Unsupported, 0, 1),
    RESOURCE_ROW_MIN("sprite_replace_sprite", Resource_Unsupported, 0, 2),
    RESOURCE_ROW("sprite_save_strip", F_SpriteSaveStrip, 2),
    RESOURCE_ROW("sprite_delete", F_SpriteDelete, 1),
    RESOURCE_ROW("sprite_duplicate", F_SpriteDuplicate, 1),
    RESOURCE_ROW("sprite_assign", F_SpriteAssign, 2),
    RESOURCE_ROW("sprite_merge", F_SpriteMerge, 2),
    RESOURCE_ROW("sprite_save", F_SpriteSave, 3),
    RESOURCE_ROW("sprite_prefetch", F_SpriteTextures<false>, 1),
    RESOURCE_ROW("sprite_prefetch_multi", F_SpriteTexturesMulti<false>, 1),
    RESOURCE_ROW("sprite_flush", F_SpriteTextures<true>, 1),
    RESOURCE_ROW("sprite_flush_multi", F_SpriteTexturesMulti<true>, 1),
};

// Registered with the newer data format only.
const SBuiltinRow kSpriteSpeedBuiltins[] = {
    RESOURCE_ROW("sprite_set_speed", F_SpriteSetSpeed, 3),
    RESOURCE_ROW("sprite_get_speed_type", F_SpriteGetSpeedType, 1),
    RESOURCE_ROW("sprite_get_speed", F_SpriteGetSpeed, 1),
};

}  // namespace

void Resource_RegisterSpriteFunctions()
{
    Code_Function_AddRows(kSpriteBuiltins);
    // Run_NewFormat is read once, at this call, so it must already hold its final value. When it
    // is false, the three speed names are not added.
    if (Run_NewFormat) Code_Function_AddRows(kSpriteSpeedBuiltins);
}
