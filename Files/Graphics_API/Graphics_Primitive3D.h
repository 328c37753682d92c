// The script's immediate 3D drawing: primitives built vertex by vertex and
// six ready-made shapes, all in the batch's 36-byte layout (position,
// normal, colour word, texture coordinates).
//
// Vertices gather in one static staging area and leave it when a primitive
// ends or the area is full: to the vertex batch, or, while a model is being
// recorded (GraphicsRecorder_Current set), to that recorder instead.
//
// Colour words carry their origin in bit 0 of red: clear when the vertex
// took the draw colour, set when the caller gave one. A recorded model
// finds the vertices to recolour by that bit.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Graphics_API/GraphicsRecorder.h"

struct ZQTPageEntry;

constexpr int32_t kPrimitive3DMaxVertices = 1000;

// Invariant (Primitive3D_Validate): count and threshold lie within 0-1000,
// so the next vertex always has a slot (it flushes first at the
// threshold); an entry is set only with a texture id and a page size of at
// least 1.
struct Primitive3DStaging {
    int32_t kind;          // pr_* kind 1-6; anything else draws nothing
    int32_t textureId;     // texture-table id, -1 untextured
    ZQTPageEntry* entry;   // set when the texture was a page entry
    float pageWidth;       // that entry's texture size, mapping u and v
    float pageHeight;
    int32_t threshold;     // a vertex added at this count flushes first
    int32_t count;
    SRecorderVertex vertices[kPrimitive3DMaxVertices];
};

// ---- primitives

// Starts a primitive: the staging area empties, and the texture handle
// (Texture_ResolveHandle: -1, a texture id or a page entry) is taken. A
// handle that names no texture draws untextured, with a console line.
void Primitive3D_Begin(int32_t kind, int64_t texture);

// The eight vertex forms. Forms without colour take the draw colour with
// bit 0 cleared; with colour, (colour & 0xFFFFFF) with bit 0 set and the
// alpha (clamped to 0-1, x 255 truncated) in the top byte. Unnamed fields
// are 0; u and v go through the page entry when there is one.
void Primitive3D_Vertex(float x, float y, float z);
void Primitive3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void Primitive3D_VertexTexture(float x, float y, float z, float u, float v);
void Primitive3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void Primitive3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void Primitive3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                                    float alpha);
void Primitive3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Primitive3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u,
                                           float v, int32_t colour, float alpha);

// Emits what is gathered. The count stays, so a second end emits the same
// vertices again.
void Primitive3D_End();
// Emits what is gathered and keeps the vertices the rest of the primitive
// builds on: a line strip's last vertex, a fan's first and last, a
// triangle strip's last two (the first of them twice after an odd count,
// so the winding goes on).
void Primitive3D_FlushFull();

// ---- shapes: each flushes the batch, draws with texture repeat on, and
// flushes again with the repeat setting restored. The staging area is left
// holding the shape's last primitive. Steps are clamped to 3-128.

void Shape3D_Block(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                   float vrepeat);
void Shape3D_Cylinder(int64_t texture, bool closed, int32_t steps, float x1, float y1, float z1, float x2,
                      float y2, float z2, float hrepeat, float vrepeat);
void Shape3D_Cone(int64_t texture, bool closed, int32_t steps, float x1, float y1, float z1, float x2, float y2,
                  float z2, float hrepeat, float vrepeat);
void Shape3D_Ellipsoid(int64_t texture, int32_t steps, float x1, float y1, float z1, float x2, float y2, float z2,
                       float hrepeat, float vrepeat);
// Nothing at all (no flush, no state change) when x and y of both ends
// coincide.
void Shape3D_Wall(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                  float vrepeat);
// Nothing at all when x and z of both ends coincide.
void Shape3D_Floor(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                   float vrepeat);

// ---- tests and debug

const Primitive3DStaging& Primitive3D_GetStaging();
bool Primitive3D_Validate();
// Nothing gathered, kind 0, untextured (program start).
void Primitive3D_Reset();
