// Textured quads: the writers that turn an image into vertices of the
// vertex batch. Every 2D image reaches the screen through them.
//
// An image is named by a texture id of the texture table (a whole texture)
// or by a texture-page entry (a rectangle of a page, with the crop
// placement that lets the page store the image without its transparent
// border). Vertices are {x, y, z, colour, u, v}, 24 bytes; the colour word
// is alpha in bits 24-31 over the engine colour 0xBBGGRR. Angles are in
// radians; rotation is about (x, y).
//
// A writer answers true when its image exists, whether or not anything was
// written (a fully clipped part writes nothing), and false when the id is
// outside the texture table or free, or the page entry is null or names
// such a texture. The writers never flush the batch themselves.
//
// Main thread only (the thread that owns the GL context).
#pragma once

#include <cstdint>

struct GLTexture;
struct ZQTPageEntry;

// While on (shader_enable_corner_id), the writers that carry corner ids
// put the vertex slot's corner number into the low bits of the red and
// blue bytes of each vertex colour.
void Texture_SetCornerIds(bool on);
bool Texture_GetCornerIds();
// The sprite path built for fused multiply-add (Texture_FusedMultiplyAdd)
// taken or not; it cannot be turned on where the processor lacks it.
// Answers whether it is on. Both paths write the same quads.
bool Texture_SetFusedPath(bool on);
// The writers' own state back to program start: corner ids off, the
// fused path on where the processor has it.
void Texture_ResetDrawState();

// The is-2D flag of the camera drawn through (newer format), null while
// there is none. The camera manager (Room/CameraManager.h) points it at
// its active camera's flag, so that culling reads it without a call.
extern const bool* Texture_ActiveCameraIs2D;

// The whole texture at (x, y), white, in the current draw alpha.
bool Texture_Draw(int32_t id, float x, float y);
// The entry's image at (x, y): its crop rectangle at (x + crop x offset,
// y + crop y offset), white, in the current draw alpha.
bool Texture_DrawEntry(ZQTPageEntry* entry, float x, float y);
// The whole texture stretched into (x, y)-(x + w, y + h).
bool Texture_DrawStretched(int32_t id, uint32_t colour, float x, float y, float w, float h, float alpha);
// Scaled and rotated about the origin (xorigin, yorigin) placed at (x, y).
bool Texture_DrawExt(int32_t id, uint32_t colour, float xorigin, float yorigin, float x, float y, float xscale,
                     float yscale, float angle, float alpha);
bool Texture_DrawEntryExt(ZQTPageEntry* entry, uint32_t colour, float xorigin, float yorigin, float x, float y,
                          float xscale, float yscale, float angle, float alpha);
// As Texture_DrawEntryExt, but nothing is written, and true answered, when
// (x, y) lies farther than `reach` outside the visible rectangle (the
// world view bounds; a NaN reach reaches nothing) and no 3D camera looks
// on. (SpriteDraw itself culls and writes inline, through
// Graphics/Graphics_TextureQuad.h.)
bool Texture_DrawEntryExtCulled(ZQTPageEntry* entry, uint32_t colour, float xorigin, float yorigin, float x, float y,
                                float xscale, float yscale, float angle, float alpha, float reach);
// The rectangle (left, top, width, height) of the image with its top-left
// corner at (x, y); for a page entry in original-image pixels, clipped to
// the crop rectangle.
bool Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float angle, float alpha);
bool Texture_DrawEntryPart(ZQTPageEntry* entry, uint32_t colour, float left, float top, float width, float height,
                           float x, float y, float xscale, float yscale, float angle, float alpha);
// As the part writers with one colour per corner (top-left, top-right,
// bottom-right, bottom-left).
bool Texture_DrawGeneral(int32_t id, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR, uint32_t colourBL,
                         float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, float alpha);
bool Texture_DrawEntryGeneral(ZQTPageEntry* entry, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                              uint32_t colourBL, float left, float top, float width, float height, float x, float y,
                              float xscale, float yscale, float angle, float alpha);
// The entry's source rectangle with its corners TL, TR, BR, BL at points
// 1 to 4; no crop placement.
bool Texture_DrawEntryPos(ZQTPageEntry* entry, uint32_t colour, float x1, float y1, float x2, float y2, float x3,
                          float y3, float x4, float y4, float alpha);
// (The four-colour quad of a texture object, Texture_DrawQuad, is the
// batch's: Graphics_API/Graphics_Batch.h.)
// Tiles over the given area (one triangle fan per tile). False for tiles
// under one pixel.
bool Texture_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float xorigin, float yorigin,
                       float x, float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                       float areaHeight, float alpha);
// Tiles over the current view area. False for a scale below 0.0001 or
// tiles under one pixel.
bool Texture_DrawEntryTiled(ZQTPageEntry* entry, bool horizontal, bool vertical, uint32_t colour, float xorigin,
                            float yorigin, float x, float y, float xscale, float yscale, float alpha);
