/*
 * Turns script calls on surfaces into calls to the graphics layer. A handler reads its arguments,
 * and those that change or draw something stop when a getter has rejected one. Many then check
 * that the surface exists before passing the values on. Surfaces are named by integer id, and
 * reads and copies turn that id into a texture first. The handlers are private to this file and
 * are reached through one table that a registration call adds to the built-ins, while compiled
 * code has a direct entry for setting the target.
 */
#include "Function/Function_Surface.h"

#include "Function/Function_GraphicGroups.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Debug/DebugLink.h"
#include "Function/Function_DrawArgs.h"
#include "Graphics/Graphics_Support.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Graphics_API/RenderStateManager.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Room.h"
#include "Support/RunSwitches.h"

namespace {

// Also serves as the mask that keeps the low 24 bits of a pixel word, so 0x80FF2010 becomes
// 0xFF2010 with the top byte gone.
constexpr uint32_t kWhite = 0xFFFFFF;
// The debugger's tag kind for surface creation, resizing and freeing.
constexpr int32_t kSurfaceTagKind = 4;

// Render states a copy draws without: culling, depth test, lighting, fog,
// blending, alpha test and stencil test, so that the source's pixels land
// as they are.
constexpr int32_t kCopyStatesOff[] = {8, 1, 21, 13, 12, 5, 25};

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

bool DebugTagsWanted()
{
    // Both conditions must hold. Callers test this before adding a tag, so the tag's arguments are
    // not passed on when tags are off.
    return Run_NewFormat && !DebugDisabled;
}

// True for a surface that exists; otherwise the report, and false.
bool SurfaceGiven(int32_t id)
{
    // The report is not fatal, so the script goes on and the caller must return by itself. Callers
    // test their arguments for rejection first, so a rejected id brings no second report.
    if (Surface_Exists(id)) return true;
    Error_ShowRuntime(kSurfaceMissingMessage, false);
    return false;
}

// Goes from surface id to texture id to texture object. The id is looked up at each call and no
// pointer is kept here, so a surface whose texture was replaced is seen with its current one.
GLTexture* TextureOf(int32_t id)
{
    return Texture_GetGLTexture(int32_t(Surface_GetTexture(id)));
}

// ========================================================== create, free

template <bool Special>
void F_SurfaceCreate(ScriptValue* result, ScriptValue* args)
{
    const int32_t width = ZQGetInt32(args, 0);
    const int32_t height = ZQGetInt32(args, 1);
    // The plain form is registered with two arguments, so the third must not be read there and 0
    // stands in for it.
    const int32_t format = Special ? ZQGetInt32(args, 2) : 0;
    // One test after all the reads answers for every getter above it. Returning here leaves the
    // result as the caller set it up.
    if (ZQArgumentsRejectedFatally()) return;
    // Set before the size checks so that both refusals below answer -1. A creation that goes ahead
    // overwrites it with the id.
    SetReal(result, -1.0);
    // A zero in either dimension is fatal, whereas the other sizes refused below are only reported
    // and the game goes on.
    if (width == 0 || height == 0) {
        Error_Fatal("Can't create a surface with either a width or height of 0");
        return;
    }
    if (!Surface_SizeAllowed(width, height)) {
        Error_ShowRuntime("Invalid surface dimensions", false);
        return;
    }
    const int32_t id = Special ? Surface_CreateSpecial(width, height, -1, format) : Surface_Create(width, height, -1);
    SetReal(result, id);
    if (DebugTagsWanted()) Debug_AddTag(kSurfaceTagKind, "Create %ix%i surface (id %i)", width, height, id);
}

// Registered for three arguments but bound to a body that reads none, so a script calling it gets
// the report and -1 whatever it passes.
void F_SurfaceCreateExt(ScriptValue* result, ScriptValue*)
{
    Error_ShowRuntime("surface_create_ext() not supported", false);
    SetReal(result, -1.0);
}

// The application surface is only asked to resize: the room drawing does
// it at its next frame, between uses.
void F_SurfaceResize(ScriptValue* result, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const int32_t width = ZQGetInt32(args, 1);
    const int32_t height = ZQGetInt32(args, 2);
    if (ZQArgumentsRejectedFatally()) return;
    // The upper limit is tested here in addition to the check shared with creation, so a resize
    // can be refused for a size that creation would take. A refusal leaves the result unset.
    if (width > kSurfaceResizeLimit || height > kSurfaceResizeLimit || !Surface_SizeAllowed(width, height)) {
        Error_ShowRuntime("Invalid surface dimensions", false);
        return;
    }
    // Tested before the existence check, so the request is recorded without looking the surface
    // up. The answer 1 means that the request was accepted, not that the size has changed yet. A
    // second request before the resize happens replaces the first.
    if (id == ApplicationSurface.id) {
        ApplicationSurface.resizePending = true;
        ApplicationSurface.pendingWidth = width;
        ApplicationSurface.pendingHeight = height;
        SetReal(result, 1.0);
        return;
    }
    if (!Surface_Exists(id)) {
        Error_ShowRuntime("Surface does not exist", false);
        return;
    }
    // When the resize fails, the result stays unset and no tag is added. Only a completed resize
    // answers 1.
    if (!Surface_Resize(id, width, height)) return;
    SetReal(result, 1.0);
    if (DebugTagsWanted()) Debug_AddTag(kSurfaceTagKind, "Resize surface to %ix%i (id %i)", width, height, id);
}

void F_SurfaceFree(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    Surface_Free(id, false);
    if (DebugTagsWanted()) Debug_AddTag(kSurfaceTagKind, "Free surface (id %i)", id);
}

// ================================================================ queries

template <bool (*Query)(int32_t)>
void F_SurfaceTruth(ScriptValue* result, ScriptValue* args)
{
    // The query is a template parameter, so one body can serve different yes-or-no questions.
    // Nothing is changed here, so there is no test for a rejected argument.
    SetReal(result, Query(ZQGetInt32(args, 0)) ? 1.0 : 0.0);
}

// The size comes back as a real, which holds every int32 exactly.
template <int32_t (*Query)(int32_t)>
void F_SurfaceSize(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, Query(ZQGetInt32(args, 0)));
}

// A pointer value carrying the texture id, as the texture built-ins take
// handles.
void F_SurfaceGetTexture(ScriptValue* result, ScriptValue* args)
{
    const int64_t texture = Surface_GetTexture(ZQGetInt32(args, 0));
    *result = ScriptValue();
    // The pointer field holds a number and not an address: texture id 5 is stored as the pointer
    // value 5. It must not be dereferenced. Going through intptr_t gives the integer the width of
    // a pointer before the cast.
    result->kind = KIND_PTR;
    result->ptr = reinterpret_cast<void*>(intptr_t(texture));
}

// The pixel's 32 bits, red in the low byte; 0 outside the surface or when
// it cannot be read.
uint32_t ReadPixelWord(int32_t id, int32_t x, int32_t y)
{
    // Reads a block of one by one pixel. The buffer belongs to this function afterwards and must
    // be freed once its four bytes are taken.
    uint8_t* pixel = Graphics_ReadSurfacePixels(TextureOf(id), x, y, 1, 1);
    if (pixel == nullptr) return 0;
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // run into a sign bit. Bytes 0x10, 0x20, 0x30, 0xFF give 0xFF302010, whatever the byte order
    // of the machine.
    const uint32_t word = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 |
                          uint32_t(pixel[3]) << 24;
    MemoryManager_Free(pixel);
    return word;
}

// surface_getpixel_ext, and without Ext its colour alone (0 for a missing
// surface, whose report leaves the _ext result as it was).
template <bool Ext>
void F_SurfaceGetPixel(ScriptValue* result, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const int32_t x = ZQGetInt32(args, 1);
    const int32_t y = ZQGetInt32(args, 2);
    if (ZQArgumentsRejectedFatally()) return;
    if (!SurfaceGiven(id)) {
        if (!Ext) SetReal(result, 0.0);
        return;
    }
    const uint32_t word = ReadPixelWord(id, x, y);
    // The word is unsigned, so a pixel with a high top byte gives a large positive real rather
    // than a negative one. A double holds all 32 bits exactly.
    SetReal(result, Ext ? word : word & kWhite);
}

// ================================================================ targets

void F_SurfaceSetTarget(ScriptValue* result, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    // Slot 0 is the same slot that the copy and the direct entry for compiled code use. A rejected
    // argument leaves both the target and the result alone.
    if (!ZQArgumentsRejectedFatally()) SetReal(result, Surface_SetTarget(0, id) ? 1.0 : 0.0);
}

// Does the same with the slot chosen by the script. The slot's range is not tested here but left
// to the target call.
void F_SurfaceSetTargetExt(ScriptValue* result, ScriptValue* args)
{
    const int32_t slot = ZQGetInt32(args, 0);
    const int32_t id = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejectedFatally()) SetReal(result, Surface_SetTarget(slot, id) ? 1.0 : 0.0);
}

void F_SurfaceResetTarget(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Surface_ResetTarget() ? 1.0 : 0.0);
}

void F_SurfaceDepthDisable(ScriptValue*, ScriptValue* args)
{
    // The value is read before the test because reading it is what can cause the rejection. The
    // switch then keeps its old state instead of taking the getter's fallback.
    const bool disabled = ZQGetBool(args, 0);
    if (!ZQArgumentsRejectedFatally()) Surface_SetDepthDisabled(disabled);
}

void F_SurfaceGetDepthDisable(ScriptValue* result, ScriptValue*)
{
    SetReal(result, Surface_GetDepthDisabled() ? 1.0 : 0.0);
}

void F_ShaderEnableCornerId(ScriptValue*, ScriptValue* args)
{
    const bool on = ZQGetBool(args, 0);
    if (!ZQArgumentsRejectedFatally()) Texture_SetCornerIds(on);
}

// ================================================================ drawing

void F_DrawSurface(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const float x = ZQGetFloat(args, 1);
    const float y = ZQGetFloat(args, 2);
    if (!ZQArgumentsRejectedFatally() && SurfaceGiven(id)) Surface_Draw(id, x, y);
}

// After the surface, the argument groups of the sprite draws
// (Function_DrawArgs.h); the plain forms draw at scale 1 in white and the
// draw alpha.
void F_DrawSurfaceExt(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    // The group starts at argument 1, right after the surface id, and fills the other seven of the
    // eight registered arguments.
    const SDrawTransform t = DrawArgs_Transform(args, 1);
    if (ZQArgumentsRejectedFatally() || !SurfaceGiven(id)) return;
    Surface_DrawExt(id, t.tint.colour, t.x, t.y, t.scale.x, t.scale.y, t.angle, t.tint.alpha);
}

template <bool Ext>
void F_DrawSurfaceStretched(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const SDrawRect r = DrawArgs_Rect(args, 1);
    // The tint starts at 5 because the id takes 0 and the rectangle takes 1 to 4. The plain form
    // is registered with five arguments and has no tint to read, which is why Ext is passed along.
    const SDrawTint tint = DrawArgs_Tint(args, 5, Ext);
    if (ZQArgumentsRejectedFatally() || !SurfaceGiven(id)) return;
    Surface_DrawStretched(id, tint.colour, r.x, r.y, r.w, r.h, tint.alpha);
}

// Surface_DrawPart reports a missing surface itself.
template <bool Ext>
void F_DrawSurfacePart(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const SDrawPart p = DrawArgs_Part(args, 1, Ext);
    // There is no existence test after this, unlike in the neighbouring draws, since testing here
    // too would report a missing surface twice.
    if (ZQArgumentsRejectedFatally()) return;
    Surface_DrawPart(id, p.tint.colour, p.part.x, p.part.y, p.part.w, p.part.h, p.x, p.y, p.scale.x, p.scale.y,
                     p.tint.alpha);
}

void F_DrawSurfaceGeneral(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const SDrawGeneral g = DrawArgs_General(args, 1);
    // Four colours go to the draw in array order, and the single alpha of the group applies to the
    // whole call.
    const uint32_t* c = g.colours;
    if (ZQArgumentsRejectedFatally() || !SurfaceGiven(id)) return;
    Surface_DrawGeneral(id, c[0], c[1], c[2], c[3], g.part.x, g.part.y, g.part.w, g.part.h, g.x, g.y, g.scale.x,
                        g.scale.y, g.angle, g.alpha);
}

// Tiled both ways over the room.
template <bool Ext>
void F_DrawSurfaceTiled(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const SDrawTiled t = DrawArgs_Tiled(args, 1, Ext);
    if (ZQArgumentsRejectedFatally() || !SurfaceGiven(id)) return;
    // There may be no current room. The area is then 0 by 0 instead of the pointer being followed.
    const CRoom* room = Run_CurrentRoom;
    const float width = room != nullptr ? float(room->width) : 0.0f;
    const float height = room != nullptr ? float(room->height) : 0.0f;
    Surface_DrawTiled(id, true, true, t.tint.colour, t.x, t.y, t.scale.x, t.scale.y, 0.0f, 0.0f, width, height,
                      t.tint.alpha);
}

// ========================================================== save and copy

// The rectangle cut to the surface, as a PNG of the size left; nothing
// when nothing is left or nothing could be read.
void SaveRect(int32_t id, const char* fileName, int64_t x, int64_t y, int64_t width, int64_t height)
{
    // The sums are made in 64 bits, so a large x plus a large width cannot overflow. For x = -10
    // and width 50 on a surface 30 wide, left is 0 and right is min(40, 30) = 30, giving a PNG 30
    // wide.
    const int64_t left = x > 0 ? x : 0, top = y > 0 ? y : 0;
    const int64_t right = std::min<int64_t>(x + width, Surface_GetWidth(id));
    const int64_t bottom = std::min<int64_t>(y + height, Surface_GetHeight(id));
    // Also catches zero and negative sizes and rectangles wholly outside the surface, so the read
    // below gets a width and height of at least 1.
    if (right <= left || bottom <= top) return;
    // The narrowing loses nothing, since left and top are at least 0 and right and bottom are no
    // larger than the surface's own size.
    const int32_t w = int32_t(right - left), h = int32_t(bottom - top);
    uint8_t* pixels = Graphics_ReadSurfacePixels(TextureOf(id), int32_t(left), int32_t(top), w, h);
    if (pixels == nullptr) return;
    write_png_file(fileName, pixels, w, h);
    MemoryManager_Free(pixels);
}

template <bool Part>
void F_SurfaceSave(ScriptValue*, ScriptValue* args)
{
    const int32_t id = ZQGetInt32(args, 0);
    const char* fileName = ZQGetString(args, 1);
    int32_t rect[4] = {0, 0, 0, 0};
    // The rectangle follows the id and the file name, so its four values are arguments 2 to 5. The
    // whole-surface form has no such arguments and reads none.
    if (Part)
        for (int32_t i = 0; i < 4; ++i) rect[i] = ZQGetInt32(args, i + 2);
    if (ZQArgumentsRejectedFatally() || !SurfaceGiven(id)) return;
    // The size is asked for only after the surface is known to exist. The corner stays at the 0, 0
    // set above.
    if (!Part) {
        rect[2] = Surface_GetWidth(id);
        rect[3] = Surface_GetHeight(id);
    }
    SaveRect(id, fileName, rect[0], rect[1], rect[2], rect[3]);
}

// The copy draws into the destination as the target of slot 0. A
// destination that cannot be targeted gets nothing, and only a set that
// left a frame is reset.
void CopyRegion(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy, int32_t w,
                int32_t h)
{
    // Taken before the set, because a failed set can still have pushed a frame. Comparing depths
    // afterwards tells whether there is one to pop; popping without that test could undo the
    // target of the calling script.
    const int32_t depth = Surface_StackDepth();
    if (!Surface_SetTarget(0, destination)) {
        if (Surface_StackDepth() > depth) Surface_ResetTarget();
        return;
    }
    // Holds the old value of each state at the same index as in the list, so a state added to the
    // list is saved and restored without further changes.
    uint32_t saved[std::size(kCopyStatesOff)];
    for (size_t i = 0; i < std::size(kCopyStatesOff); ++i) {
        saved[i] = CRenderStateManager::GetRenderState(kCopyStatesOff[i]);
        CRenderStateManager::SetRenderState(kCopyStatesOff[i], 0);
    }
    Graphics_CopySurfaceRegion(TextureOf(destination), x, y, TextureOf(source), sx, sy, w, h);
    // Restored after the copy and before the target is reset, so the states are put back while the
    // destination is still the target, the reverse of the order in which they were changed.
    for (size_t i = 0; i < std::size(kCopyStatesOff); ++i)
        CRenderStateManager::SetRenderState(kCopyStatesOff[i], saved[i]);
    Surface_ResetTarget();
}

// surface_copy takes the whole source; the part form its rectangle.
template <bool Part>
void F_SurfaceCopy(ScriptValue*, ScriptValue* args)
{
    // The order is destination, x, y, source, then source x, source y, width and height. The short
    // form reads the first four, and the rest hold nothing usable until they are filled in below.
    int32_t values[8];
    const int32_t count = Part ? 8 : 4;
    for (int32_t i = 0; i < count; ++i) values[i] = ZQGetInt32(args, i);
    // The tests stop at the first failure, so when both surfaces are missing only the destination
    // is reported. Both must exist before the source's size is asked for.
    if (ZQArgumentsRejectedFatally() || !SurfaceGiven(values[0]) || !SurfaceGiven(values[3])) return;
    if (!Part) {
        values[4] = 0;
        values[5] = 0;
        values[6] = Surface_GetWidth(values[3]);
        values[7] = Surface_GetHeight(values[3]);
    }
    CopyRegion(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]);
}

// ========================================================== registration

#define SURFACE(name, body, count) {name, ZQBuiltin<body, count>, count, true}

// In their fixed order.
const SBuiltinRow kSurfaceBuiltins[] = {
    SURFACE("shader_enable_corner_id", F_ShaderEnableCornerId, 1),
    SURFACE("surface_create", F_SurfaceCreate<false>, 2),
    {"surface_create_ext", ZQBuiltin<F_SurfaceCreateExt, 0>, 3, true},
    SURFACE("surface_create_special", F_SurfaceCreate<true>, 3),
    SURFACE("surface_resize", F_SurfaceResize, 3),
    SURFACE("surface_free", F_SurfaceFree, 1),
    SURFACE("surface_exists", F_SurfaceTruth<Surface_Exists>, 1),
    SURFACE("surface_get_width", F_SurfaceSize<Surface_GetWidth>, 1),
    SURFACE("surface_get_height", F_SurfaceSize<Surface_GetHeight>, 1),
    SURFACE("surface_get_texture", F_SurfaceGetTexture, 1),
    SURFACE("surface_set_target", F_SurfaceSetTarget, 1),
    SURFACE("surface_set_target_ext", F_SurfaceSetTargetExt, 2),
    SURFACE("surface_reset_target", F_SurfaceResetTarget, 0),
    SURFACE("surface_depth_disable", F_SurfaceDepthDisable, 1),
    SURFACE("surface_get_depth_disable", F_SurfaceGetDepthDisable, 0),
    SURFACE("draw_surface", F_DrawSurface, 3),
    SURFACE("draw_surface_ext", F_DrawSurfaceExt, 8),
    SURFACE("draw_surface_stretched", F_DrawSurfaceStretched<false>, 5),
    SURFACE("draw_surface_stretched_ext", F_DrawSurfaceStretched<true>, 7),
    SURFACE("draw_surface_part", F_DrawSurfacePart<false>, 7),
    SURFACE("draw_surface_part_ext", F_DrawSurfacePart<true>, 11),
    SURFACE("draw_surface_general", F_DrawSurfaceGeneral, 15),
    SURFACE("draw_surface_tiled", F_DrawSurfaceTiled<false>, 3),
    SURFACE("draw_surface_tiled_ext", F_DrawSurfaceTiled<true>, 7),
    SURFACE("surface_save", F_SurfaceSave<false>, 2),
    SURFACE("surface_save_part", F_SurfaceSave<true>, 6),
    SURFACE("surface_getpixel", F_SurfaceGetPixel<false>, 3),
    SURFACE("surface_getpixel_ext", F_SurfaceGetPixel<true>, 3),
    SURFACE("surface_copy", F_SurfaceCopy<false>, 4),
    SURFACE("surface_copy_part", F_SurfaceCopy<true>, 8),
};

#undef SURFACE

}  // namespace

// The only way the handlers above become reachable by name. A new built-in needs a row in the
// table with the right argument count, but no change here.
void Graphic_RegisterSurfaceFunctions()
{
    Code_Function_AddRows(kSurfaceBuiltins);
}

bool Fast_SurfaceSetTarget(int32_t id)
{
    // The id arrives as a plain integer, so there are no script arguments to convert or test.
    // Otherwise this matches the built-in, so a change to the slot or the call must be made in
    // both places.
    return Surface_SetTarget(0, id);
}
