#include "Function/Function_Texture.h"

#include "Background/Background_Main.h"
#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Function/Function_GraphicGroups.h"
#include "Function/Function_SpriteDraw.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

// ============================================================ shared helpers

namespace {

// A new one-row array of `count` elements as the result, each filled by
// put(element, index). The last element is written first, so the row grows
// once.
template <typename Put>
void ResultRow(ScriptValue* result, int32_t count, Put put)
{
    ScriptValue_Free(result);
    *result = ScriptValue();
    RefCountedArray* record = Array_Create(result);
    if (record == nullptr) return;
    result->kind = KIND_ARRAY;
    result->arr = record;
    record->rows = static_cast<ArrayRow*>(MemoryManager_Alloc(sizeof(ArrayRow), __FILE__, __LINE__, true));
    if (record->rows == nullptr) return;
    record->rowCount = 1;
    for (int32_t i = count - 1; i >= 0; --i) {
        ScriptValue element;
        put(&element, i);
        Array_SetElement(result, &element, i);
    }
}

} // namespace

void Graphics_ResultArrayOfReals(ScriptValue* result, int32_t count, const double* values)
{
    ResultRow(result, count,
              [values](ScriptValue* element, int32_t i) { *element = ScriptValue::FromReal(values[i]); });
}

void Graphics_ResultArrayOfRealsOrStrings(ScriptValue* result, int32_t count, const SRealOrString* elements)
{
    ResultRow(result, count, [elements](ScriptValue* element, int32_t i) {
        if (elements[i].text != nullptr)
            ScriptValue_CreateString(element, elements[i].text);
        else
            *element = ScriptValue::FromReal(elements[i].real);
    });
}

namespace {

// =============================================================== results

// A texture handle is a value of the kind "ptr".
void SetHandle(ScriptValue* result, int64_t handle)
{
    *result = ScriptValue();
    result->i64 = handle;
    result->kind = KIND_PTR;
}

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// An argument rejected by its getter was reported as a fatal error; a
// setter then leaves its state as it was rather than act on the fallback.
bool ArgumentRejected()
{
    return Error_Quitting;
}

// ============================================================ coordinates

constexpr int32_t kUVCount = 8;
constexpr int32_t kFontUVCount = 4;
constexpr double kDefaultUVs[kUVCount] = {0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0};

// A stored size over the original one; an entry of no original size
// stores it whole.
double SizeRatio(int16_t stored, int16_t original)
{
    return original != 0 ? double(stored) / double(original) : 1.0;
}

// The first `count` elements of the UV array of the page entry a handle
// names: the rectangle's edges as fractions of the page texture it is
// sampled from (single precision, as the quad writers compute them), the
// crop offsets and the stored-over-original size. Any handle that names no
// page entry (an id, -1, a number that names nothing) gives the default.
void SetUVs(ScriptValue* result, int64_t handle, int32_t count)
{
    STextureHandle resolved;
    const TextureEntry* page = nullptr;
    if (Texture_ResolveHandle(handle, &resolved) && resolved.entry != nullptr) page = Texture_GetEntry(resolved.id);
    if (page == nullptr) {
        Graphics_ResultArrayOfReals(result, count, kDefaultUVs);
        return;
    }
    const ZQTPageEntry& e = *resolved.entry;
    const double uvs[kUVCount] = {
        float(e.x) * page->uScale,
        float(e.y) * page->vScale,
        float(e.x + e.cropWidth) * page->uScale,
        float(e.y + e.cropHeight) * page->vScale,
        double(e.xOffset),
        double(e.yOffset),
        SizeRatio(e.width, e.originalWidth),
        SizeRatio(e.height, e.originalHeight),
    };
    Graphics_ResultArrayOfReals(result, count, uvs);
}

// The texture id a handle draws from, -1 when it names none.
int32_t TextureIdOf(int64_t handle)
{
    STextureHandle resolved;
    return Texture_ResolveHandle(handle, &resolved) ? resolved.id : -1;
}

// ================================================================ lookups

// The sprite of argument 0 with the frame of argument 1; null, reported,
// when it names no sprite.
CSprite* TexturedSprite(CInstance* self, ScriptValue* args, int32_t* frame)
{
    CSprite* sprite = Sprite_Get(ZQGetInt32(args, 0));
    *frame = SpriteDraw_Subimage(self, ZQGetInt32(args, 1));
    if (sprite == nullptr) Error_ShowRuntime("Trying to get texture from non-existing sprite.", false);
    return sprite;
}

CBackground* TexturedBackground(ScriptValue* args)
{
    CBackground* background = Background_Get(ZQGetInt32(args, 0));
    if (background == nullptr) Error_ShowRuntime("Trying to get texture from non-existing background.", false);
    return background;
}

CFontLC* TexturedFont(ScriptValue* args)
{
    CFontLC* font = Font_Get(ZQGetInt32(args, 0));
    if (font == nullptr) Error_ShowRuntime("trying to get texture from non-existing font", false);
    return font;
}

// ============================================================== built-ins

// Vector and skeleton sprites keep no texture: real -1 with the report.
void F_SpriteGetTexture(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    int32_t frame = 0;
    CSprite* sprite = TexturedSprite(self, args, &frame);
    if (sprite == nullptr) return;
    if (sprite->kind != kSpriteKindBitmap) {
        SetReal(result, -1.0);
        SpriteDraw_ReportUnsupported("sprite_get_texture", sprite->kind);
        return;
    }
    SetHandle(result, sprite->GetTexture(frame));
}

// Skeleton sprites are refused with the vector sprites' text.
void F_SpriteGetUvs(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    int32_t frame = 0;
    CSprite* sprite = TexturedSprite(self, args, &frame);
    if (sprite == nullptr) return;
    if (sprite->kind != kSpriteKindBitmap) {
        SpriteDraw_ReportUnsupported("sprite_get_uvs", kSpriteKindVector);
        return;
    }
    SetUVs(result, sprite->GetTexture(frame), kUVCount);
}

void F_BackgroundGetTexture(ScriptValue* result, CInstance*, ScriptValue* args)
{
    if (CBackground* background = TexturedBackground(args)) SetHandle(result, background->GetTexture());
}

void F_BackgroundGetUvs(ScriptValue* result, CInstance*, ScriptValue* args)
{
    if (CBackground* background = TexturedBackground(args)) SetUVs(result, background->GetTexture(), kUVCount);
}

void F_FontGetTexture(ScriptValue* result, CInstance*, ScriptValue* args)
{
    if (CFontLC* font = TexturedFont(args)) SetHandle(result, font->GetTexture());
}

void F_FontGetUvs(ScriptValue* result, CInstance*, ScriptValue* args)
{
    if (CFontLC* font = TexturedFont(args)) SetUVs(result, font->GetTexture(), kFontUVCount);
}

void F_TextureGetUvs(ScriptValue* result, CInstance*, ScriptValue* args)
{
    SetUVs(result, ZQGetPtrOrInt(args, 0), kUVCount);
}

void F_TextureExists(ScriptValue* result, CInstance*, ScriptValue* args)
{
    SetReal(result, Texture_ResolveHandle(ZQGetPtrOrInt(args, 0), nullptr) ? 1.0 : 0.0);
}

// The fraction of the texture the handle draws from (its page for a page
// entry) that its image covers; 1 for a handle that names nothing.
template <float (*Fraction)(int32_t)>
void F_TextureGetSize(ScriptValue* result, CInstance*, ScriptValue* args)
{
    SetReal(result, Fraction(TextureIdOf(ZQGetPtrOrInt(args, 0))));
}

template <void (*Set)(bool)>
void F_TextureSetSwitch(ScriptValue*, CInstance*, ScriptValue* args)
{
    const bool on = ZQGetBool(args, 0);
    if (!ArgumentRejected()) Set(on);
}

// Stages outside 0-7 are ignored by the setting itself.
template <void (*Set)(int32_t, bool)>
void F_TextureSetStageSwitch(ScriptValue*, CInstance*, ScriptValue* args)
{
    const int32_t stage = ZQGetInt32(args, 0);
    const bool on = ZQGetBool(args, 1);
    if (!ArgumentRejected()) Set(stage, on);
}

// Preloading and priorities are hints this platform's GL layer ignores.
void F_TexturePreload(ScriptValue*, CInstance*, ScriptValue* args)
{
    Texture_Preload(TextureIdOf(ZQGetPtrOrInt(args, 0)));
}

void F_TextureSetPriority(ScriptValue*, CInstance*, ScriptValue* args)
{
    const int32_t id = TextureIdOf(ZQGetPtrOrInt(args, 0));
    Texture_SetPriority(id, ZQGetReal(args, 1));
}

// Pages decoded from now on are reduced by the scale; a scale that is not a
// positive power of two ends the game.
void F_TextureGlobalScale(ScriptValue*, CInstance*, ScriptValue* args)
{
    const int32_t scale = ZQGetInt32(args, 0);
    if (ArgumentRejected()) return;
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        Error_Fatal("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    TextureGlobalScale = scale;
}

// ========================================================== registration

#define TEXTURE(name, body, count) {name, ZQBuiltin<body, count>, count, true}
// Registered with a second argument that the body never reads.
#define TEXTURE_OF_FIRST(name, body) {name, ZQBuiltin<body, 1>, 2, true}

const SBuiltinRow kTextureBuiltins[] = {
    TEXTURE("sprite_get_uvs", F_SpriteGetUvs, 2),
    TEXTURE_OF_FIRST("background_get_uvs", F_BackgroundGetUvs),
    TEXTURE_OF_FIRST("font_get_uvs", F_FontGetUvs),
    TEXTURE("sprite_get_texture", F_SpriteGetTexture, 2),
    TEXTURE("background_get_texture", F_BackgroundGetTexture, 1),
    TEXTURE("font_get_texture", F_FontGetTexture, 1),
    TEXTURE("texture_exists", F_TextureExists, 1),
    TEXTURE("texture_set_interpolation", F_TextureSetSwitch<Graphics_SetTextureInterpolation>, 1),
    TEXTURE("texture_set_interpolation_ext", F_TextureSetStageSwitch<Graphics_SetTextureInterpolationExt>, 2),
    TEXTURE("texture_set_blending", F_TextureSetSwitch<Graphics_SetTextureBlending>, 1),
    TEXTURE("texture_set_repeat", F_TextureSetSwitch<Graphics_SetTextureRepeat>, 1),
    TEXTURE("texture_set_repeat_ext", F_TextureSetStageSwitch<Graphics_SetTextureRepeatExt>, 2),
    TEXTURE("texture_get_width", F_TextureGetSize<Texture_GetWidthFraction>, 1),
    TEXTURE("texture_get_height", F_TextureGetSize<Texture_GetHeightFraction>, 1),
    TEXTURE("texture_preload", F_TexturePreload, 1),
    TEXTURE("texture_set_priority", F_TextureSetPriority, 2),
};

const SBuiltinRow kTextureScaleBuiltins[] = {
    TEXTURE("texture_global_scale", F_TextureGlobalScale, 1),
    TEXTURE("texture_get_uvs", F_TextureGetUvs, 1),
};

#undef TEXTURE
#undef TEXTURE_OF_FIRST

} // namespace

void Graphic_RegisterTextureFunctions()
{
    Code_Function_AddRows(kTextureBuiltins);
}

void Graphic_RegisterTextureScaleFunctions()
{
    Code_Function_AddRows(kTextureScaleBuiltins);
}
