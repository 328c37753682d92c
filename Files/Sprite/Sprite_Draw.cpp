#include "Sprite/Sprite_Draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TextureQuad.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Console.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Skeleton.h"
#include "Support/ProfileScope.h"

namespace {

// White, as the simple draw hands it to vector and skeleton frames (-1).
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// frame modulo count into 0..count-1 (count > 0); frames in range, the
// common case, skip the division.
int32_t WrapFrame(int32_t frame, int32_t count)
{
    if (uint32_t(frame) < uint32_t(count)) return frame;
    const int32_t wrapped = frame % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

// The cull reach of a sprite drawn at a scale: its radius scaled by the
// larger scale.
[[gnu::always_inline]] inline float CullReach(const CSprite* sprite, float xscale, float yscale)
{
    const float radius = float(sprite->cullRadius);
    return std::max(std::fabs(radius * xscale), std::fabs(radius * yscale));
}

// Whether (x, y) lies within `reach` of the visible rectangle.
bool WithinVisibleRectangle(float x, float y, float reach)
{
    Graphics_UpdateViewBounds();
    return Texture_WithinCull(Graphics_WorldView.cull, x, y, reach) || Texture_SeenThroughCamera();
}

[[gnu::cold]] [[gnu::noinline]] void ReportDrawFailure(const CSprite* sprite)
{
    ErrorConsole->Output("Error attempting to draw sprite %s\n", sprite->name != nullptr ? sprite->name : "");
}

void Check(const CSprite* sprite, bool drawn)
{
    if (!drawn) ReportDrawFailure(sprite);
}

bool IsSkeleton(const CSprite* sprite) { return sprite->kind == kSpriteKindSkeleton; }

void DrawSkeleton(CSprite* sprite, int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale,
                  float angle, float alpha)
{
    if (sprite->skeleton != nullptr)
        Sprite_SkeletonHooks.draw(sprite->skeleton, frame, colour, x, y, xscale, yscale, angle, alpha);
}

// CSprite::GetPageEntry for a sprite with page entries and a frame
// already in range.
ZQTPageEntry* FramePageEntry(const CSprite* sprite, int32_t f)
{
    if (sprite->kind != kSpriteKindBitmap || (sprite->ownsPageEntries && f >= sprite->ownPageEntryCount))
        return nullptr;
    return sprite->pageEntries[f];
}

// A bitmap frame (already in range) placed by (xorigin, yorigin) at (x, y);
// angle in radians.
bool DrawBitmapExt(CSprite* sprite, int32_t frame, uint32_t colour, float xorigin, float yorigin, float x, float y,
                   float xscale, float yscale, float radians, float alpha)
{
    if (sprite->pageEntries != nullptr)
        return Texture_DrawEntryExt(FramePageEntry(sprite, frame), colour, xorigin, yorigin, x, y, xscale, yscale,
                                    radians, alpha);
    return Texture_DrawExt(sprite->GetTextureId(frame), colour, xorigin, yorigin, x, y, xscale, yscale, radians,
                           alpha);
}

} // namespace

// ============================================================ plain and transformed

namespace {

// Every frame not on texture pages, and page frames while 3D mode or a
// hand-set projection leaves them unculled.
[[gnu::noinline]] void SpriteDrawOther(CSprite* sprite, int32_t f, uint32_t colour, float x, float y, float xscale,
                                       float yscale, float angle, float alpha)
{
    if (IsSkeleton(sprite)) {
        DrawSkeleton(sprite, f, colour, x, y, xscale, yscale, angle, alpha);
        return;
    }
    if (!Graphics3DModeFlag && !HandSetProjectionFlag &&
        !WithinVisibleRectangle(x, y, CullReach(sprite, xscale, yscale)))
        return;
    const float xorigin = float(sprite->xorigin);
    const float yorigin = float(sprite->yorigin);
    if (sprite->kind == kSpriteKindVector) {
        sprite->DrawVector(f, colour, xorigin, yorigin, x, y, xscale, yscale, angle, alpha);
        return;
    }
    Check(sprite, DrawBitmapExt(sprite, f, colour, xorigin, yorigin, x, y, xscale, yscale,
                                angle * kSpriteDegreesToRadians, alpha));
}

// The origin {xorigin, yorigin, xorigin, yorigin}, read as one pair and
// converted in one step.
[[gnu::always_inline]] inline TextureOriginLanes OriginLanes(const CSprite* sprite)
{
    using Lanes = int32_t __attribute__((vector_size(16)));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CSprite, yorigin) == offsetof(CSprite, xorigin) + sizeof(int32_t), "the origin is a pair");
#pragma GCC diagnostic pop
#if defined(__SSE2__)
    const Lanes pair = Lanes(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sprite->xorigin)));
#else
    Lanes pair{};
    std::memcpy(&pair, &sprite->xorigin, 2 * sizeof(int32_t));
#endif
    return __builtin_convertvector(__builtin_shufflevector(pair, pair, 0, 1, 0, 1), TextureOriginLanes);
}

// A frame on texture pages (in range), nearly every sprite drawn: culled
// and written. kInPlace: the whole draw without a call, for the common
// case, entered only while no draw switch is on (so with fresh view
// bounds); anything that needs a call (a batch that must be flushed or
// switched, an angle for the library sine, an error) goes to the general
// draw below, reached by a jump with nothing yet changed. kFused: the
// in-place draw of code built for fused multiply-add; kTurn and rows as
// Texture_TryWriteEntryExt takes them.
using TextureQuadDetail::ETextureTurn;
using TextureQuadDetail::STurnRows;
template <bool kInPlace, bool kFused = false, ETextureTurn kTurn = ETextureTurn::kByAngle>
[[gnu::always_inline]] inline void DrawPageFrame(CSprite* sprite, int32_t f, uint32_t colour, float x, float y,
                                                 float xscale, float yscale, float angle, float alpha,
                                                 const STurnRows* rows = nullptr);

[[gnu::noinline]] void DrawPageFrameGeneral(CSprite* sprite, int32_t f, uint32_t colour, float x, float y,
                                            float xscale, float yscale, float angle, float alpha)
{
    DrawPageFrame<false>(sprite, f, colour, x, y, xscale, yscale, angle, alpha);
}

template <bool kInPlace, bool kFused, ETextureTurn kTurn>
[[gnu::always_inline]] inline void DrawPageFrame(CSprite* sprite, int32_t f, uint32_t colour, float x, float y,
                                                 float xscale, float yscale, float angle, float alpha,
                                                 const STurnRows* rows)
{
    if constexpr (!kInPlace) Graphics_UpdateViewBounds();
    if (!Texture_WithinCull(Graphics_WorldView.cull, x, y, CullReach(sprite, xscale, yscale)) &&
        !Texture_SeenThroughCamera())
        return;
    ZQTPageEntry* entry = FramePageEntry(sprite, f);
    const TextureEntry* page = Texture_PageOfEntry(entry);
    if (page == nullptr) [[unlikely]]
        return ReportDrawFailure(sprite);
    const float radians = angle * kSpriteDegreesToRadians;
    if constexpr (kInPlace) {
        if (!Texture_TryWriteEntryExt<kFused, kTurn>(entry, page, colour, OriginLanes(sprite), x, y, xscale, yscale,
                                                     radians, alpha, rows)) [[unlikely]]
            return DrawPageFrameGeneral(sprite, f, colour, x, y, xscale, yscale, angle, alpha);
    } else {
        Texture_WriteEntryExt(entry, page, colour, float(sprite->xorigin), float(sprite->yorigin), x, y, xscale,
                              yscale, radians, alpha);
    }
}

// A frame (in range) that is not on texture pages, or any frame while a
// draw switch is on.
[[gnu::noinline]] void SpriteDrawSwitched(CSprite* sprite, int32_t f, uint32_t colour, float x, float y, float xscale,
                                          float yscale, float angle, float alpha)
{
    if (sprite->kind != kSpriteKindBitmap || sprite->pageEntries == nullptr || Graphics3DModeFlag ||
        HandSetProjectionFlag)
        return SpriteDrawOther(sprite, f, colour, x, y, xscale, yscale, angle, alpha);
    DrawPageFrameGeneral(sprite, f, colour, x, y, xscale, yscale, angle, alpha);
}

template <bool kFused, ETextureTurn kTurn = ETextureTurn::kByAngle>
[[gnu::always_inline]] inline void SpriteDrawUnprofiled(CSprite* sprite, int32_t frame, uint32_t colour, float x,
                                                        float y, float xscale, float yscale, float angle, float alpha,
                                                        const STurnRows* rows = nullptr)
{
    if (sprite == nullptr || sprite->frameCount <= 0) return;
    const int32_t f = WrapFrame(frame, sprite->frameCount);
    if (sprite->kind != kSpriteKindBitmap || sprite->pageEntries == nullptr || Graphics_AnyDrawSwitch()) [[unlikely]]
        return SpriteDrawSwitched(sprite, f, colour, x, y, xscale, yscale, angle, alpha);
    DrawPageFrame<true, kFused, kTurn>(sprite, f, colour, x, y, xscale, yscale, angle, alpha, rows);
}

// SpriteDraw's usual path built for fused multiply-add: the same quads
// (its contractions are only the sine and cosine's own, as this file is
// built without contracting a x b + c elsewhere). A turned sprite's rows
// come first, before any check: they depend on the angle alone and are
// the longest chain of the draw, so the processor works on them while the
// checks and the corners go by. The empty asm keeps the compiler from
// moving them back down to where they are used. Unturned sprites skip
// them; angles beyond the polynomials' reach take the general draw.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("fma")]] [[gnu::noinline]] void SpriteDrawFused(CSprite* sprite, int32_t frame, uint32_t colour,
                                                              float x, float y, float xscale, float yscale,
                                                              float angle, float alpha)
{
    const float radians = angle * kSpriteDegreesToRadians;
    const uint32_t magnitude = std::bit_cast<uint32_t>(radians) & 0x7FFFFFFFu;
    if (magnitude - std::bit_cast<uint32_t>(kTextureRotationThreshold) <=
        std::bit_cast<uint32_t>(kTextureSinCosReach) - std::bit_cast<uint32_t>(kTextureRotationThreshold)) {
        STurnRows rows = TextureQuadDetail::TurnRows<true>(radians);
        asm("" : "+x"(rows.first), "+x"(rows.second));
        return SpriteDrawUnprofiled<true, ETextureTurn::kGiven>(sprite, frame, colour, x, y, xscale, yscale, angle,
                                                                alpha, &rows);
    }
    if (magnitude < std::bit_cast<uint32_t>(kTextureRotationThreshold))
        return SpriteDrawUnprofiled<true, ETextureTurn::kNone>(sprite, frame, colour, x, y, xscale, yscale, angle,
                                                               alpha);
    SpriteDrawUnprofiled<true>(sprite, frame, colour, x, y, xscale, yscale, angle, alpha);
}
#endif

[[gnu::noinline]] void SpriteDrawProfiled(CSprite* sprite, int32_t frame, uint32_t colour, float x, float y,
                                          float xscale, float yscale, float angle, float alpha)
{
    CProfileScope profile(kProfileSpriteDraw);
    SpriteDrawUnprofiled<false>(sprite, frame, colour, x, y, xscale, yscale, angle, alpha);
}

} // namespace

// Unprofiled, no scope is kept open across each sprite's draw.
void SpriteDraw(CSprite* sprite, int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale,
                float angle, float alpha)
{
    if (Profiler_IsActive()) [[unlikely]]
        return SpriteDrawProfiled(sprite, frame, colour, x, y, xscale, yscale, angle, alpha);
#if defined(__x86_64__) || defined(__i386__)
    if (Texture_FusedPathOn) return SpriteDrawFused(sprite, frame, colour, x, y, xscale, yscale, angle, alpha);
#endif
    SpriteDrawUnprofiled<false>(sprite, frame, colour, x, y, xscale, yscale, angle, alpha);
}

void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y)
{
    CProfileScope profile(kProfileSpriteDrawSimple);
    if (sprite == nullptr || sprite->frameCount <= 0) return;
    const int32_t f = WrapFrame(frame, sprite->frameCount);
    if (IsSkeleton(sprite)) {
        DrawSkeleton(sprite, f, kWhite, x, y, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    }
    // Unlike SpriteDraw, culled in 3D mode too.
    if (!HandSetProjectionFlag && !WithinVisibleRectangle(x, y, float(sprite->cullRadius))) return;
    const float xorigin = float(sprite->xorigin);
    const float yorigin = float(sprite->yorigin);
    if (sprite->kind == kSpriteKindVector) {
        sprite->DrawVector(f, kWhite, xorigin, yorigin, x, y, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    }
    if (sprite->pageEntries != nullptr)
        Check(sprite, Texture_DrawEntry(sprite->GetPageEntry(f), x - xorigin, y - yorigin));
    else
        Check(sprite, Texture_Draw(sprite->GetTextureId(f), x - xorigin, y - yorigin));
}

// ============================================================ the drawing built-ins' draws

// A skeleton sprite has no frames to stretch or tile (no page entries, no
// texture ids), so it draws nothing here.
void CSprite::DrawStretched(int32_t frame, uint32_t colour, float x, float y, float w, float h, float alpha)
{
    if (frameCount <= 0 || kind == kSpriteKindSkeleton) return;
    if (!(w > 0.0f) || !(h > 0.0f) || width < 1 || height < 1) return;
    const int32_t f = WrapFrame(frame, frameCount);
    const float xscale = w / float(width);
    const float yscale = h / float(height);
    if (kind == kSpriteKindVector) {
        DrawVector(f, colour, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, alpha);
        return;
    }
    Check(this, DrawBitmapExt(this, f, colour, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, alpha));
}

void CSprite::DrawPart(int32_t frame, uint32_t colour, float left, float top, float partWidth, float partHeight,
                       float x, float y, float xscale, float yscale, float alpha)
{
    if (frameCount <= 0 || kind != kSpriteKindBitmap) return;
    const int32_t f = WrapFrame(frame, frameCount);
    if (pageEntries != nullptr)
        Check(this, Texture_DrawEntryPart(GetPageEntry(f), colour, left, top, partWidth, partHeight, x, y, xscale,
                                          yscale, 0.0f, alpha));
    else
        Check(this, Texture_DrawPart(GetTextureId(f), colour, left, top, partWidth, partHeight, x, y, xscale, yscale,
                                     0.0f, alpha));
}

void CSprite::DrawGeneral(int32_t frame, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR, uint32_t colourBL,
                          float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                          float yscale, float angle, float alpha)
{
    if (frameCount <= 0 || kind != kSpriteKindBitmap) return;
    const int32_t f = WrapFrame(frame, frameCount);
    const float radians = angle * kSpriteDegreesToRadians;
    if (!HandSetProjectionFlag) {
        // The part's centre, turned with it, and the radius of its circle.
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        const float k = std::max(xscale, yscale) / 2.0f;
        const float reach = std::sqrt(partWidth * partWidth + partHeight * partHeight) * k;
        const float cx = x + (c * partWidth + s * partHeight) * k;
        const float cy = y + (c * partHeight - s * partWidth) * k;
        if (!WithinVisibleRectangle(cx, cy, reach)) return;
    }
    if (pageEntries != nullptr)
        Check(this, Texture_DrawEntryGeneral(GetPageEntry(f), colourTL, colourTR, colourBR, colourBL, left, top,
                                             partWidth, partHeight, x, y, xscale, yscale, radians, alpha));
    else
        Check(this, Texture_DrawGeneral(GetTextureId(f), colourTL, colourTR, colourBR, colourBL, left, top, partWidth,
                                        partHeight, x, y, xscale, yscale, radians, alpha));
}

// Only frames on texture pages can be placed by four points.
void CSprite::DrawPos(int32_t frame, uint32_t colour, float x1, float y1, float x2, float y2, float x3, float y3,
                      float x4, float y4, float alpha)
{
    if (frameCount <= 0 || kind != kSpriteKindBitmap || pageEntries == nullptr) return;
    Check(this,
          Texture_DrawEntryPos(GetPageEntry(WrapFrame(frame, frameCount)), colour, x1, y1, x2, y2, x3, y3, x4, y4,
                               alpha));
}

// A page-entry frame tiles over the current view area; the area arguments
// serve the whole-texture and vector frames.
void CSprite::DrawTiled(int32_t frame, bool horizontal, bool vertical, uint32_t colour, float x, float y, float xscale,
                        float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha)
{
    if (frameCount <= 0 || kind == kSpriteKindSkeleton) return;
    const int32_t f = WrapFrame(frame, frameCount);
    if (kind == kSpriteKindVector) {
        DrawTiledVector(f, horizontal, vertical, colour, x, y, xscale, yscale, areaLeft, areaTop, areaWidth,
                        areaHeight, alpha);
        return;
    }
    const float xo = float(xorigin);
    const float yo = float(yorigin);
    if (pageEntries != nullptr)
        Check(this, Texture_DrawEntryTiled(GetPageEntry(f), horizontal, vertical, colour, xo, yo, x, y, xscale,
                                           yscale, alpha));
    else
        Check(this, Texture_DrawTiled(GetTextureId(f), horizontal, vertical, colour, xo, yo, x, y, xscale, yscale,
                                      areaLeft, areaTop, areaWidth, areaHeight, alpha));
}
