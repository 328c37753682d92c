// Vector sprites: shapes converted by the authoring tool into triangle
// meshes with anti-aliasing fringes, kept in a dictionary and a timeline of
// frames, and drawn into the vertex batch.
//
// The record (little-endian 32-bit words) comes from a sprite's "SPRT"
// record or from a ".zqs" file of the save area, so it is untrusted:
// Vec_ reads it through a bounds-checked reader, checks every count
// against the bytes left and every index against the array it names, and
// copies what it keeps, so nothing points into the record afterwards.
//
//   record    head word (bit 31: JPEG-table length in bits 0-30 and a
//             version word follows; else the whole word is that length
//             and the version is 4), the JPEG tables padded to 4 bytes,
//             item count, items, timeline, masks
//   item      type, id; type 1 shape: 4 bound words, subshape count,
//             subshapes; type 2 bitmap: kind, width, height, then from
//             version 8 a page-entry index, before it three lengths and
//             three blocks padded together to 4 bytes; any other: nothing
//   subshape  fill-style count, line-style count, mesh count, the fill
//             styles, one colour per line style, the meshes
//   fill      type 1 solid: colour; 2 gradient: kind (0 linear,
//             1 radial), from version 8 a page-entry index, matrix, stop
//             count, (ratio, colour) stops; 3 bitmap: fill kind, bitmap
//             id, matrix; any other: nothing
//   matrix    9 floats a, c, tx, b, d, ty and three unread words
//   mesh      8 words (unused, fill style, line style, fill vertices,
//             pairs, fill triangles, line vertices, line triangles), from
//             version 5 the fill fringe edge and offset counts, from
//             version 6 the line ones; then fill vertices (x, y floats),
//             pairs (2 words), fill triangles (3 words), line vertices,
//             line triangles, fill fringe edges (2 words), fill fringe
//             offsets (dx, dy floats), line fringe edges, line fringe
//             offsets; index words keep their low 16 bits
//   timeline  unused word, frame count, bounds x min, x max, y min, y max
//             (twips, integers), mask count, mask width, mask height, the
//             frames
//   frame     object count, bounds (4 integer twips), objects of 25 words:
//             present, dictionary index, depth, clip depth, colour
//             multipliers r, g, b, a (256 = 1), additions r, g, b, a,
//             bounds (4 integer twips), matrix
//   masks     per mask a byte length, that many run bytes (bit 7 the value,
//             bits 0-6 the run length less 1) padded to 4 bytes
//
// Colours are words whose bytes in memory are R, G, B, A. Coordinates and
// matrices stay in twips (1/20 pixel); bounds are kept in pixels.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Sprite/Sprite_Class.h"

struct GLTexture;

// The pixel size of one unit of vector data.
constexpr float kVectorTwip = 0.05f;
// The working buffers hold this many transformed points of one mesh.
constexpr int32_t kVectorMaxMeshVertices = 65536;
// Clip masks open at once (the stencil buffer counts in 8 bits).
constexpr int32_t kVectorMaskStackSize = 256;

enum : int32_t {
    VEC_ITEM_NONE = 0,
    VEC_ITEM_SHAPE = 1,
    VEC_ITEM_BITMAP = 2,
};

enum : int32_t {
    VEC_FILL_NONE = 0,
    VEC_FILL_SOLID = 1,
    VEC_FILL_GRADIENT = 2,
    VEC_FILL_BITMAP = 3,
};

struct Vec_GradientStop {
    int32_t ratio;  // 0-255
    uint32_t colour;
};

// One fill style of a subshape; type VEC_FILL_NONE for a style of a type
// the renderer does not know (its meshes draw no fill).
struct Vec_FillStyle {
    int32_t type;
    uint32_t colour;           // solid
    int32_t gradientKind;      // 0 linear, 1 radial
    int32_t pageEntry;         // gradient: index into the sprite's page entries; -1 none
    float matrix[16];          // gradient and bitmap fills, row vectors
    int32_t stopCount;
    Vec_GradientStop* stops;
    int32_t rampTexture;       // gradient: texture id of its ramp; -1 none
    GLTexture* rampGL;
    int32_t fillKind;          // bitmap: 0 and 2 repeat, 1 and 3 clamp
    int32_t bitmapId;
    int32_t bitmapIndex;       // dictionary index of that bitmap; -1 none
};

// One triangulated piece of a subshape. Invariants (checked by the
// loader): every triangle and edge index names a vertex of its list;
// fringe offsets are absent or one per vertex, and present whenever fringe
// edges are; the style indices are -1 or name a style of the subshape.
struct Vec_ShapeMesh {
    int32_t unused;
    int32_t fillStyle;
    int32_t lineStyle;
    int32_t fillVertexCount;
    int32_t fillTriangleCount;
    int32_t lineVertexCount;
    int32_t lineTriangleCount;
    int32_t fillFringeEdgeCount;
    int32_t fillFringeOffsetCount;
    int32_t lineFringeEdgeCount;
    int32_t lineFringeOffsetCount;
    float* fillVertices;       // x, y
    uint16_t* fillTriangles;   // 3 a triangle
    float* lineVertices;
    uint16_t* lineTriangles;
    uint16_t* fillFringeEdges; // 2 an edge
    float* fillFringeOffsets;  // dx, dy a vertex
    uint16_t* lineFringeEdges;
    float* lineFringeOffsets;
};

struct Vec_SubShape {
    Vec_ShapeMesh* meshes;
    Vec_FillStyle* fillStyles;
    uint32_t* lineColours;
    int32_t meshCount;
    int32_t fillStyleCount;
    int32_t lineStyleCount;
};

struct Vec_DictionaryItem {
    int32_t type;
    int32_t id;
    // Shapes.
    Vec_SubShape* subshapes;
    int32_t subshapeCount;
    int32_t bounds[4];
    // Bitmaps.
    int32_t texture;           // texture id; -1 none
    GLTexture* glTexture;
    int32_t pageEntry;         // index into the sprite's page entries; -1 none
    int32_t width;
    int32_t height;
};

struct Vec_FrameObject {
    int32_t present;
    int32_t dictionaryIndex;   // names an item of the dictionary
    int32_t depth;
    int32_t clipDepth;         // above 0: a mask for the objects up to that depth
    int32_t multipliers[4];    // 256 = 1
    int32_t additions[4];
    int32_t fringeAdditions[4];
    float bounds[4];           // pixels: x min, x max, y min, y max
    float matrix[16];
};

struct Vec_Frame {
    Vec_FrameObject* objects;
    int32_t objectCount;
    float bounds[4];
};

struct Vec_Timeline {
    Vec_Frame* frames;
    int32_t unused;
    float bounds[4];           // pixels: x min, x max, y min, y max
    int32_t frameCount;
};

// ------------------------------------------------------------ loading helpers

// The colour of a gradient at a ratio (clamped to 0-255), each channel
// mixed between the two stops around it; 0 without stops.
uint32_t Vec_SampleGradient(const Vec_FillStyle* fill, int32_t ratio);
// Makes the fill's ramp texture: 256 x 1 for a linear gradient, 64 x 64
// for a radial one, none for any other kind.
void Vec_CreateGradientTexture(Vec_FillStyle* fill);

// The pixels of a bitmap item before version 8, by kind (0 JPEG without
// its tables, 1 JPEG, 2 JPEG with zlib alpha, 3 PNG, 4 GIF, 5 and 8
// colour-mapped, 6, 7 and 9 raw 32-bit). False when the blocks do not hold
// the image they claim (the record is bad); an image that merely does not
// decode leaves the item without a texture and answers true.
struct SVecBitmapBlocks {
    const uint8_t* block[3];
    uint32_t length[3];
    const uint8_t* jpegTables;
    uint32_t jpegTableLength;
};
bool Vec_LoadBitmap(Vec_DictionaryItem* item, int32_t kind, const SVecBitmapBlocks& blocks);

// ------------------------------------------------------------ drawing

// What one shape is drawn with: the full transform T (twips to room
// pixels), the gradient matrix G, the colours (red, green, blue, alpha
// each), the fringe scale s and the solid-fill texture.
struct SVecDrawState {
    float transform[16];
    float gradient[16];
    int32_t colour[4];         // C: the draw colour
    int32_t fringeColour[4];   // C0: the same with alpha 0
    int32_t multipliers[4];    // K
    int32_t additions[4];      // A
    int32_t fringeAdditions[4];  // A0
    float fringeScale;
    bool antiAlias;
    bool texturedSolid;
    GLTexture* solidTexture;
    float solidU;
    float solidV;
};

// Draws the item (a shape with subshapes; nothing otherwise) into the
// batch as triangle lists; answers the triangles written.
int32_t Vec_DrawShape(CSprite* sprite, const Vec_DictionaryItem* item, const SVecDrawState& state);

// The fringe scale of a transform: level x 2 / L, L the larger screen
// length of one unit along x and along y through the world, view and
// projection matrices and the viewport; the level when L is 0.
float Vec_FringeScale(const float* transform, float level);

// The first dictionary index whose item has the id; -1 when none.
int32_t Vec_FindItem(const CSprite* sprite, int32_t id);

// ------------------------------------------------------------ settings

// The vector renderer's anti-aliasing: the switch (off at start) and the
// level, the fringe width in screen pixels (1 at start), kept within 0..1.
void Vector_SetAntiAlias(bool enabled);
bool Vector_GetAntiAlias();
void Vector_SetAntiAliasLevel(float level);
float Vector_GetAntiAliasLevel();
// Both back to their start values.
void Vector_ResetAntiAlias();
// The module back to program start: the settings and the shape mask stack
// (tests, game restart).
void Vector_Reset();
// Shapes stacked as masks by draw_shape (tests).
int32_t Vector_MaskStackCount();
// Drops the stacked masks of a sprite whose vector data is being freed.
void Vector_ForgetSprite(const CSprite* sprite);
