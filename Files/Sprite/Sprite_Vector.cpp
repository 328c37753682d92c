/*
 * Loads a vector sprite's binary record, frees it again, and makes the pictures it needs.
 * LoadVectorData drives a load in record order: head, dictionary of shapes and bitmaps, timeline
 * of frames, then run-length masks; ShapeSprite at last derives the sprite's size, box, origin and
 * cull radius. The readers share one SVecLoad, whose single reader keeps the position, so a word
 * read out of turn shifts what follows. The first failure sticks in the CDataImage, and each array
 * is hung on the sprite as it is made, so that FreeVectorData can reach a half-finished load.
 * Gradient ramps, bitmap decoding and the anti-alias settings follow at the end.
 */
#include "Sprite/Sprite_Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "Graphics/TexturePages.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/Image_Gif.h"
#include "Graphics_API/Image_Jpeg.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Mask.h"
#include "Support/DataImage.h"
#include "Support/LoadSave.h"

namespace {

// Bytes of the fixed parts, the least a counted entry can take.
constexpr uint64_t kFrameObjectBytes = 100;
// Five words: a frame's object count and its four bounds. ReadTimeline checks the frame count
// against this.
constexpr uint64_t kFrameHeadBytes = 20;
// One word: a line colour takes just that, and a fill style at least its type.
constexpr uint64_t kSubshapeEntryBytes = 4;
// The eight words ReadMeshCounts takes in any version; versions 5 and 6 each add two more.
constexpr uint64_t kMeshLeastBytes = 32;
// An item's type and id, which are also the whole of an item of unknown type.
constexpr uint64_t kItemLeastBytes = 8;

// Null stands for a count of zero as well as for no memory, so callers treat null as a failure
// only when the count is above zero.
template <typename T>
T* AllocArray(int64_t count)
{
    if (count <= 0) return nullptr;
    return static_cast<T*>(MemoryManager_Alloc(uint64_t(count) * sizeof(T), __FILE__, __LINE__, true));
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. The 64-bit type keeps a 32-bit length
// near its limit from wrapping to a small number.
uint64_t Padded4(uint64_t length)
{
    return (length + 3) & ~uint64_t(3);
}

// ============================================================ the reader

// Reads the record word by word from a position; every read past the
// record fails the image (and answers 0), every count is checked against
// the bytes left before anything is allocated for it.
class CVecReader {
public:
    // The start may lie past the image's end: Left() then answers 0, and the bounds test is left
    // to the first Take.
    CVecReader(CDataImage& image, uint64_t at) : m_image(image), m_at(at) {}

    uint64_t At() const { return m_at; }
    bool Failed() const { return m_image.Failed(); }
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // number for a position past the end.
    uint64_t Left() const { return m_at < m_image.Size() ? m_image.Size() - m_at : 0; }

    // Copied with memcpy since the record can start at any offset, so the word need not be
    // aligned. After a failure it answers 0, so callers may read several words and test Failed()
    // once.
    uint32_t U32()
    {
        uint32_t value = 0;
        const uint8_t* bytes = Take(4);
        if (bytes != nullptr) std::memcpy(&value, bytes, 4);
        return value;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // An index word of a 16-bit array: its low 16 bits.
    uint16_t Index() { return uint16_t(U32()); }

    // The next `length` bytes, or null after failing the image.
    const uint8_t* Take(uint64_t length)
    {
        // Once the image has failed the position no longer moves, so later reads cannot pick up
        // from a wrong place.
        if (Failed()) return nullptr;
        if (!m_image.Has(m_at, length)) {
            m_image.Fail(DATA_IMAGE_OUTSIDE, m_at, length);
            return nullptr;
        }
        // The pointer leads into the image's own bytes, not to a copy, so it is good only while
        // those bytes are.
        const uint8_t* bytes = m_image.Base() + m_at;
        m_at += length;
        return bytes;
    }

    // A value that cannot be right, read just before the position.
    bool Bad(uint64_t back = 4)
    {
        // Keeps the first failure and does not overwrite it. `back` is how many bytes before the
        // position the bad value began; the answer is always false so that a reader can return it
        // directly.
        if (!Failed()) m_image.Fail(DATA_IMAGE_BAD_VALUE, m_at - back, back);
        return false;
    }
    // The count just read: not negative, and its entries of at least
    // `stride` bytes fit in what is left.
    bool Counted(int64_t count, uint64_t stride)
    {
        if (Failed()) return false;
        // Dividing what is left avoids the overflow that count times stride could meet. With 100
        // bytes left and a stride of 8, 12 entries pass and 13 fail.
        if (count < 0 || (stride > 0 && uint64_t(count) > Left() / stride)) return Bad();
        return true;
    }

private:
    CDataImage& m_image;
    uint64_t m_at;
};

// What the whole record shares while it loads.
struct SVecLoad {
    // A reference, so that the nested readers all advance the same position.
    CVecReader& in;
    CSprite* sprite;
    int32_t version;
    // Points into the image's bytes; null when the record has no tables. ReadBitmap passes it on
    // with each bitmap that carries its own blocks.
    const uint8_t* jpegTables;
    uint32_t jpegTableLength;
    int32_t pageEntryCount;
    // Raised only once an item is complete, so a fill looking for its bitmap does not see the item
    // being read.
    int32_t itemsRead;
};

// A row-major 3 x 3 affine matrix (a, c, tx, b, d, ty, 3 unread words) as a
// 4 x 4 matrix for row vectors.
void ReadMatrix(CVecReader& in, float* m)
{
    float w[9];
    for (float& value : w) value = in.F32();
    // The words arrive as a, c, tx, b, d, ty, so a row vector gets x' = a*x + c*y + tx and y' =
    // b*x + d*y + ty. The translation therefore sits in the last row, from w[2] and w[5].
    const float rows[16] = {w[0], w[3], 0, 0, w[1], w[4], 0, 0, 0, 0, 1, 0, w[2], w[5], 0, 1};
    std::memcpy(m, rows, sizeof rows);
}

// A page-entry index: negative (none), or one of the sprite's entries.
bool ReadPageEntry(SVecLoad& load, int32_t* index)
{
    *index = load.version >= 8 ? load.in.I32() : -1;
    // Below version 8 no word is read and the index is already -1, so this test passes. From
    // version 8 on, a sprite without page entries accepts only negative indices.
    if (*index >= load.pageEntryCount) return load.in.Bad();
    if (*index < 0) *index = -1;
    return !load.in.Failed();
}

// ============================================================ fill styles

bool ReadGradient(SVecLoad& load, Vec_FillStyle* fill)
{
    CVecReader& in = load.in;
    fill->gradientKind = in.I32();
    if (!ReadPageEntry(load, &fill->pageEntry)) return false;
    ReadMatrix(in, fill->matrix);
    const int32_t stops = in.I32();
    // A stop is two words, its ratio and its colour.
    if (!in.Counted(stops, 8)) return false;
    fill->stops = AllocArray<Vec_GradientStop>(stops);
    if (stops > 0 && fill->stops == nullptr) return in.Bad();
    fill->stopCount = stops;
    for (int32_t i = 0; i < stops; ++i) {
        // Both words are read before the ratio is judged, so Bad(8) points back to the start of
        // this stop.
        fill->stops[i].ratio = in.I32();
        fill->stops[i].colour = in.U32();
        if (fill->stops[i].ratio < 0 || fill->stops[i].ratio > 255) return in.Bad(8);
    }
    if (in.Failed()) return false;
    // The ramp is sampled from the stops, so it has to wait until they are all read. Failing to
    // make it does not fail the load; the fill then keeps the -1 that ReadFill gave it.
    Vec_CreateGradientTexture(fill);
    return true;
}

// The bitmap is the first item read so far with the id; -1 when none.
int32_t EarlierItem(const SVecLoad& load, int32_t id)
{
    // Goes from the front, so of two items with the same id the first one wins. The answer is an
    // index into the dictionary, not an id.
    for (int32_t i = 0; i < load.itemsRead; ++i) {
        const Vec_DictionaryItem* item = load.sprite->vectorDictionary[i];
        if (item != nullptr && item->id == id) return i;
    }
    return -1;
}

bool ReadFill(SVecLoad& load, Vec_FillStyle* fill)
{
    CVecReader& in = load.in;
    // Set before the type is looked at, so that each way out of this function leaves -1 where
    // there is no texture, bitmap or page entry.
    fill->rampTexture = -1;
    fill->bitmapIndex = -1;
    fill->pageEntry = -1;
    const int32_t type = in.I32();
    switch (type) {
    case VEC_FILL_SOLID:
        fill->colour = in.U32();
        break;
    case VEC_FILL_GRADIENT:
        if (!ReadGradient(load, fill)) return false;
        break;
    case VEC_FILL_BITMAP:
        fill->fillKind = in.I32();
        fill->bitmapId = in.I32();
        ReadMatrix(in, fill->matrix);
        // A bitmap that is not among the items already read gives -1 and is no failure, so the
        // order of the dictionary decides which fills find theirs.
        fill->bitmapIndex = EarlierItem(load, fill->bitmapId);
        break;
    default:
        // An unknown type uses up just its own word and leaves the fill's type field as it was;
        // the load goes on with the next style.
        return !in.Failed();
    }
    // Stored last, so a gradient that fails partway does not get its type set.
    fill->type = type;
    return !in.Failed();
}

// ============================================================ meshes

// Bytes of the mesh's arrays, from its counts.
uint64_t MeshBytes(const Vec_ShapeMesh& m, int64_t pairs)
{
    // A point or an offset is two floats, a triangle three index words and an edge two. Four fill
    // vertices and two fill triangles alone need 32 + 24 = 56 bytes. The counts must already be
    // known not to be negative, or the casts would turn them into huge numbers.
    return 8 * uint64_t(m.fillVertexCount) + 8 * uint64_t(pairs) + 12 * uint64_t(m.fillTriangleCount) +
           8 * uint64_t(m.lineVertexCount) + 12 * uint64_t(m.lineTriangleCount) +
           8 * uint64_t(m.fillFringeEdgeCount) + 8 * uint64_t(m.fillFringeOffsetCount) +
           8 * uint64_t(m.lineFringeEdgeCount) + 8 * uint64_t(m.lineFringeOffsetCount);
}

// Reads x and y as separate floats, so `count` points fill 2 * count of them. With no points the
// output pointer is left untouched.
bool ReadPoints(CVecReader& in, float** out, int32_t count)
{
    if (count == 0) return true;
    *out = AllocArray<float>(2 * int64_t(count));
    if (*out == nullptr) return in.Bad();
    for (int64_t i = 0; i < 2 * int64_t(count); ++i) (*out)[i] = in.F32();
    return !in.Failed();
}

// `count` groups of `per` index words, each naming one of `vertices`.
bool ReadIndices(CVecReader& in, uint16_t** out, int32_t count, int32_t per, int32_t vertices)
{
    if (count == 0) return true;
    *out = AllocArray<uint16_t>(int64_t(count) * per);
    // No memory is reported through Bad as well, so that the image carries a failure whenever a
    // reader answers false.
    if (*out == nullptr) return in.Bad();
    for (int64_t i = 0; i < int64_t(count) * per; ++i) {
        (*out)[i] = in.Index();
        // The value tested is the 16-bit one that is stored, so what ends up in the array lies
        // below the vertex count. A mesh without vertices can have no indices at all.
        if ((*out)[i] >= vertices) return in.Bad();
    }
    return !in.Failed();
}

// Offsets are absent or one per vertex, and edges need them.
bool FringeFits(int32_t vertices, int32_t edges, int32_t offsets)
{
    // For 10 vertices the offsets number 0 or 10, and any edge calls for 10. With no vertices an
    // edge passes here, but ReadIndices then refuses its first index.
    return (offsets == 0 || offsets == vertices) && (edges == 0 || offsets == vertices);
}

bool ReadMeshCounts(SVecLoad& load, const Vec_SubShape& subshape, Vec_ShapeMesh* m, int32_t* pairs)
{
    CVecReader& in = load.in;
    m->unused = in.I32();
    m->fillStyle = in.I32();
    m->lineStyle = in.I32();
    m->fillVertexCount = in.I32();
    *pairs = in.I32();
    m->fillTriangleCount = in.I32();
    m->lineVertexCount = in.I32();
    m->lineTriangleCount = in.I32();
    // Older records go straight from the counts to the arrays, so reading these words for them
    // would swallow the first vertices.
    if (load.version >= 5) {
        m->fillFringeEdgeCount = in.I32();
        m->fillFringeOffsetCount = in.I32();
    }
    if (load.version >= 6) {
        m->lineFringeEdgeCount = in.I32();
        m->lineFringeOffsetCount = in.I32();
    }
    const int32_t counts[] = {m->fillVertexCount,     *pairs, m->fillTriangleCount, m->lineVertexCount,
                              m->lineTriangleCount,   m->fillFringeEdgeCount,        m->fillFringeOffsetCount,
                              m->lineFringeEdgeCount, m->lineFringeOffsetCount};
    if (in.Failed()) return false;
    // Has to come before MeshBytes, which takes the counts as unsigned.
    for (int32_t count : counts)
        if (count < 0) return in.Bad();
    // Checks the arrays together, so a mesh that overruns the record is refused before any of them
    // is allocated.
    if (MeshBytes(*m, *pairs) > in.Left()) return in.Bad();
    // The style counts are those of the enclosing subshape, which ReadSubshape fills in before it
    // reads its meshes. Negative styles pass and become -1, meaning none.
    if (m->fillStyle >= subshape.fillStyleCount || m->lineStyle >= subshape.lineStyleCount) return in.Bad();
    if (m->fillStyle < 0) m->fillStyle = -1;
    if (m->lineStyle < 0) m->lineStyle = -1;
    return FringeFits(m->fillVertexCount, m->fillFringeEdgeCount, m->fillFringeOffsetCount) &&
                   FringeFits(m->lineVertexCount, m->lineFringeEdgeCount, m->lineFringeOffsetCount)
               ? true
               : in.Bad();
}

bool ReadMesh(SVecLoad& load, const Vec_SubShape& subshape, Vec_ShapeMesh* m)
{
    CVecReader& in = load.in;
    int32_t pairs = 0;
    if (!ReadMeshCounts(load, subshape, m, &pairs)) return false;
    if (!ReadPoints(in, &m->fillVertices, m->fillVertexCount)) return false;
    // The pairs are stepped over and not kept. The result needs no test, since ReadMeshCounts has
    // found room for the whole mesh.
    in.Take(8 * uint64_t(pairs));
    // The && chain runs left to right and so fixes the order in the record. Fill indices are held
    // against the fill vertices and line indices against the line vertices, which is why the
    // counts must be known first.
    return ReadIndices(in, &m->fillTriangles, m->fillTriangleCount, 3, m->fillVertexCount) &&
           ReadPoints(in, &m->lineVertices, m->lineVertexCount) &&
           ReadIndices(in, &m->lineTriangles, m->lineTriangleCount, 3, m->lineVertexCount) &&
           ReadIndices(in, &m->fillFringeEdges, m->fillFringeEdgeCount, 2, m->fillVertexCount) &&
           ReadPoints(in, &m->fillFringeOffsets, m->fillFringeOffsetCount) &&
           ReadIndices(in, &m->lineFringeEdges, m->lineFringeEdgeCount, 2, m->lineVertexCount) &&
           ReadPoints(in, &m->lineFringeOffsets, m->lineFringeOffsetCount);
}

// ============================================================ items

bool ReadSubshape(SVecLoad& load, Vec_SubShape* s)
{
    CVecReader& in = load.in;
    // The declarations are initialised from left to right, which gives the record's order: fills,
    // lines, meshes.
    const int32_t fills = in.I32(), lines = in.I32(), meshes = in.I32();
    if (in.Failed()) return false;
    if (fills < 0 || lines < 0 || meshes < 0) return in.Bad(12);
    // The three counts are weighed together, since each might fit alone but not with the others.
    // Two fills, one line and one mesh need at least 4 * 3 + 32 = 44 bytes.
    const uint64_t least = kSubshapeEntryBytes * (uint64_t(fills) + uint64_t(lines)) + kMeshLeastBytes * uint64_t(meshes);
    if (least > in.Left()) return in.Bad(12);
    s->fillStyles = AllocArray<Vec_FillStyle>(fills);
    s->lineColours = AllocArray<uint32_t>(lines);
    s->meshes = AllocArray<Vec_ShapeMesh>(meshes);
    if ((fills > 0 && s->fillStyles == nullptr) || (lines > 0 && s->lineColours == nullptr) ||
        (meshes > 0 && s->meshes == nullptr))
        return in.Bad(12);
    // No style owns a texture until it is read.
    for (int32_t i = 0; i < fills; ++i) s->fillStyles[i].rampTexture = -1;
    // Set only after the loop above: FreeSubshape releases a ramp texture for each style counted
    // here, so a style must hold -1 by then.
    s->fillStyleCount = fills;
    for (int32_t i = 0; i < fills; ++i)
        if (!ReadFill(load, &s->fillStyles[i])) return false;
    s->lineStyleCount = lines;
    for (int32_t i = 0; i < lines; ++i) s->lineColours[i] = in.U32();
    // Set before the meshes are read, so that a mesh failing halfway still has its arrays freed by
    // FreeSubshape.
    s->meshCount = meshes;
    for (int32_t i = 0; i < meshes; ++i)
        if (!ReadMesh(load, *s, &s->meshes[i])) return false;
    return !in.Failed();
}

bool ReadShape(SVecLoad& load, Vec_DictionaryItem* item)
{
    CVecReader& in = load.in;
    for (int32_t& bound : item->bounds) bound = in.I32();
    const int32_t count = in.I32();
    // A subshape takes at least 12 bytes, its three counts.
    if (!in.Counted(count, 12)) return false;
    item->subshapes = AllocArray<Vec_SubShape>(count);
    if (count > 0 && item->subshapes == nullptr) return in.Bad();
    item->subshapeCount = count;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadSubshape(load, &item->subshapes[i])) return false;
    return true;
}

bool ReadBitmap(SVecLoad& load, Vec_DictionaryItem* item)
{
    CVecReader& in = load.in;
    const int32_t kind = in.I32();
    item->width = in.I32();
    item->height = in.I32();
    // From version 8 a bitmap is named by a page entry and no blocks follow it in the record.
    if (load.version >= 8) return ReadPageEntry(load, &item->pageEntry);
    SVecBitmapBlocks blocks = {{nullptr, nullptr, nullptr}, {0, 0, 0}, load.jpegTables, load.jpegTableLength};
    for (uint32_t& length : blocks.length) length = in.U32();
    if (in.Failed()) return false;
    // The three blocks lie back to back and are padded once, after the last. Lengths 5, 2 and 0
    // give a total of 7 and one byte of padding. The sum is taken in 64 bits because three 32-bit
    // lengths can pass 32.
    const uint64_t total = uint64_t(blocks.length[0]) + blocks.length[1] + blocks.length[2];
    if (Padded4(total) > in.Left()) return in.Bad(12);
    for (int32_t i = 0; i < 3; ++i) blocks.block[i] = in.Take(blocks.length[i]);
    in.Take(Padded4(total) - total);
    if (in.Failed()) return false;
    // Bad points back to the first block, since the position is already past the padding.
    return Vec_LoadBitmap(item, kind, blocks) ? true : in.Bad(Padded4(total));
}

bool ReadItem(SVecLoad& load, Vec_DictionaryItem* item)
{
    CVecReader& in = load.in;
    const int32_t type = in.I32();
    const int32_t id = in.I32();
    *item = Vec_DictionaryItem{VEC_ITEM_NONE, 0, nullptr, 0, {0, 0, 0, 0}, -1, nullptr, -1, 0, 0};
    if (in.Failed()) return false;
    // An item of another type keeps VEC_ITEM_NONE and its place in the dictionary, so the indices
    // used by frame objects and fills do not shift.
    if (type == VEC_ITEM_SHAPE || type == VEC_ITEM_BITMAP) {
        item->type = type;
        item->id = id;
    }
    if (type == VEC_ITEM_SHAPE) return ReadShape(load, item);
    if (type == VEC_ITEM_BITMAP) return ReadBitmap(load, item);
    return true;
}

bool ReadDictionary(SVecLoad& load)
{
    CVecReader& in = load.in;
    const int32_t count = in.I32();
    if (!in.Counted(count, kItemLeastBytes)) return false;
    CSprite* sprite = load.sprite;
    sprite->vectorDictionary = AllocArray<Vec_DictionaryItem*>(count);
    if (count > 0 && sprite->vectorDictionary == nullptr) return in.Bad();
    // Set before the items exist, so a failure in the loop leaves entries not yet made within the
    // count; FreeItem skips the null ones.
    sprite->vectorDictionaryCount = count;
    for (int32_t i = 0; i < count; ++i) {
        sprite->vectorDictionary[i] = AllocArray<Vec_DictionaryItem>(1);
        if (sprite->vectorDictionary[i] == nullptr) return in.Bad();
        if (!ReadItem(load, sprite->vectorDictionary[i])) return false;
        // From here on the fills of later shapes can find this item by its id.
        load.itemsRead = i + 1;
    }
    return true;
}

// ============================================================ timeline

void ToPixels(const int32_t* twips, float* pixels)
{
    for (int32_t i = 0; i < 4; ++i) pixels[i] = float(twips[i]) * kVectorTwip;
}

// Takes 25 words, the 100 bytes of kFrameObjectBytes, so the Bad at the end points back to the
// object's first word.
bool ReadObject(SVecLoad& load, Vec_FrameObject* o)
{
    CVecReader& in = load.in;
    o->present = in.I32();
    o->dictionaryIndex = in.I32();
    o->depth = in.I32();
    o->clipDepth = in.I32();
    for (int32_t& k : o->multipliers) k = in.I32();
    for (int32_t& a : o->additions) a = in.I32();
    int32_t bounds[4];
    for (int32_t& b : bounds) b = in.I32();
    ToPixels(bounds, o->bounds);
    ReadMatrix(in, o->matrix);
    // Each fringe fades out in its fill's own colour: the additions
    // without their alpha.
    const int32_t fringe[4] = {o->additions[0], o->additions[1], o->additions[2], 0};
    std::memcpy(o->fringeAdditions, fringe, sizeof fringe);
    if (in.Failed()) return false;
    // As unsigned, a negative index becomes a very large one (-1 is 4294967295), so one comparison
    // covers both ends. An object that is not present may hold any index, so the index must not be
    // used before `present` is checked.
    if (o->present != 0 && uint32_t(o->dictionaryIndex) >= uint32_t(load.sprite->vectorDictionaryCount))
        return in.Bad(kFrameObjectBytes);
    return true;
}

bool ReadFrame(SVecLoad& load, Vec_Frame* frame)
{
    CVecReader& in = load.in;
    const int32_t count = in.I32();
    int32_t bounds[4];
    for (int32_t& b : bounds) b = in.I32();
    ToPixels(bounds, frame->bounds);
    // The count precedes the bounds in the record but is tested after them, when what is left
    // begins with the objects themselves.
    if (!in.Counted(count, kFrameObjectBytes)) return false;
    frame->objects = AllocArray<Vec_FrameObject>(count);
    if (count > 0 && frame->objects == nullptr) return in.Bad();
    frame->objectCount = count;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadObject(load, &frame->objects[i])) return false;
    return true;
}

// One size serves all the masks. LoadVectorData checks the size only when the count is not zero,
// and ShapeSprite uses it only when the count is above zero.
struct SVecMaskHead {
    int32_t count;
    int32_t width;
    int32_t height;
};

bool ReadTimeline(SVecLoad& load, SVecMaskHead* masks)
{
    CVecReader& in = load.in;
    auto* timeline = AllocArray<Vec_Timeline>(1);
    if (timeline == nullptr) return in.Bad(0);
    // Handed to the sprite before anything is read into it, so that a failure further on leaves it
    // where FreeVectorData finds it.
    load.sprite->vectorTimeline = timeline;
    timeline->unused = in.I32();
    const int32_t frames = in.I32();
    int32_t bounds[4];
    for (int32_t& b : bounds) b = in.I32();
    ToPixels(bounds, timeline->bounds);
    *masks = SVecMaskHead{in.I32(), in.I32(), in.I32()};
    // The mask head just above is read in the order count, width, height, as a braced list is
    // evaluated from left to right. Its values are only stored here; LoadVectorData judges them
    // after the frames.
    if (!in.Counted(frames, kFrameHeadBytes)) return false;
    timeline->frames = AllocArray<Vec_Frame>(frames);
    if (frames > 0 && timeline->frames == nullptr) return in.Bad();
    timeline->frameCount = frames;
    for (int32_t i = 0; i < frames; ++i)
        if (!ReadFrame(load, &timeline->frames[i])) return false;
    return true;
}

// The run bytes of each mask; each must cover the whole mask (runs past it
// are cut off when unpacked), so a mask costs at most 128 times its bytes.
bool ReadMasks(CVecReader& in, const SVecMaskHead& head, const uint8_t** blocks, uint32_t* lengths)
{
    // The caller has made sure that both sides are positive and that the product fits 31 bits.
    const uint64_t pixels = uint64_t(head.width) * uint64_t(head.height);
    for (int32_t i = 0; i < head.count; ++i) {
        lengths[i] = in.U32();
        if (in.Failed()) return false;
        if (Padded4(lengths[i]) > in.Left()) return in.Bad();
        blocks[i] = in.Take(lengths[i]);
        in.Take(Padded4(lengths[i]) - lengths[i]);
        uint64_t covered = 0;
        // The low seven bits of a run byte hold its length less one. A 10 x 2 mask is covered by
        // 0x8F and 0x03: 16 + 4 = 20 pixels.
        for (uint32_t b = 0; b < lengths[i]; ++b) covered += (blocks[i][b] & 0x7Fu) + 1;
        if (covered < pixels) return in.Bad(Padded4(lengths[i]) + 4);
    }
    return !in.Failed();
}

// The head word, the version and the JPEG tables.
bool ReadHead(SVecLoad& load)
{
    CVecReader& in = load.in;
    const uint32_t head = in.U32();
    // The top bit says that a version word follows; without it the record is version 4. A head of
    // 0x80000010 means a version word and then 16 bytes of JPEG tables.
    load.version = (head & 0x80000000u) != 0 ? in.I32() : 4;
    load.jpegTableLength = head & 0x7FFFFFFFu;
    if (in.Failed()) return false;
    if (Padded4(load.jpegTableLength) > in.Left()) return in.Bad();
    load.jpegTables = load.jpegTableLength > 0 ? in.Take(load.jpegTableLength) : nullptr;
    in.Take(Padded4(load.jpegTableLength) - load.jpegTableLength);
    return !in.Failed();
}

// ============================================================ the sprite

float CornerDistance(float ox, float oy, float x, float y)
{
    return std::sqrt((x - ox) * (x - ox) + (y - oy) * (y - oy));
}

// Steps 4 to 7 of a load: size, masks, flags, box, origin, frames, radius.
void ShapeSprite(CSprite* sprite, const SVecMaskHead& masks, const uint8_t* const* blocks, const uint32_t* lengths,
                 int32_t xorigin, int32_t yorigin)
{
    // With vectorFlag set, the sprite's own precise flag, box mode and preload are left as they
    // stand.
    const bool fromFile = !sprite->vectorFlag;
    const float* bounds = sprite->vectorTimeline->bounds;
    if (masks.count > 0) {
        sprite->width = masks.width;
        sprite->height = masks.height;
        if (fromFile) sprite->precise = true;
    } else {
        // Without masks the size is the timeline's right and lower bound, not the difference
        // between opposite bounds, with fractions cut off.
        sprite->width = int32_t(bounds[1]);
        sprite->height = int32_t(bounds[3]);
        if (fromFile) sprite->precise = false;
    }
    // Has to follow the lines above, because unpacking reads the sprite's width, height and
    // precise flag.
    sprite->UnpackVectorMasks(blocks, lengths, masks.count);
    if (fromFile) {
        sprite->bboxMode = kSpriteBoxAutomatic;
        sprite->preload = true;
    }
    // A sprite with vectorFlag set that is not precise keeps the box and origin it already has.
    // The radius below is taken from whichever box and origin hold after this.
    if (fromFile || sprite->precise) {
        sprite->bbox = {int32_t(bounds[0]), int32_t(bounds[2]), int32_t(bounds[1]), int32_t(bounds[3])};
        sprite->xorigin = xorigin;
        sprite->yorigin = yorigin;
    }
    sprite->frameCount = sprite->vectorTimeline->frameCount;
    sprite->transparent = true;
    const float ox = float(sprite->xorigin), oy = float(sprite->yorigin);
    const tagZQRECT& b = sprite->bbox;
    // The distance from the origin to the farthest corner of the box. An origin at (0, 0) with a
    // box from (0, 0) to (30, 40) gives 50.
    const float radius = std::max(
        std::max(CornerDistance(ox, oy, float(b.left), float(b.top)), CornerDistance(ox, oy, float(b.right), float(b.top))),
        std::max(CornerDistance(ox, oy, float(b.left), float(b.bottom)),
                 CornerDistance(ox, oy, float(b.right), float(b.bottom))));
    sprite->cullRadius = int32_t(radius);
}

// ============================================================ freeing

void FreeMesh(Vec_ShapeMesh& m)
{
    void* arrays[] = {m.fillVertices,    m.fillTriangles,     m.lineVertices,    m.lineTriangles,
                      m.fillFringeEdges, m.fillFringeOffsets, m.lineFringeEdges, m.lineFringeOffsets};
    for (void* array : arrays) MemoryManager_Free(array);
}

void FreeSubshape(Vec_SubShape& s)
{
    // What the meshes and styles own goes first, as the arrays that lead to it are freed below.
    for (int32_t i = 0; i < s.meshCount; ++i) FreeMesh(s.meshes[i]);
    for (int32_t i = 0; i < s.fillStyleCount; ++i) {
        Texture_Free(s.fillStyles[i].rampTexture);
        MemoryManager_Free(s.fillStyles[i].stops);
    }
    MemoryManager_Free(s.meshes);
    MemoryManager_Free(s.fillStyles);
    MemoryManager_Free(s.lineColours);
}

void FreeItem(Vec_DictionaryItem* item)
{
    if (item == nullptr) return;
    for (int32_t i = 0; i < item->subshapeCount; ++i) FreeSubshape(item->subshapes[i]);
    MemoryManager_Free(item->subshapes);
    // Only a bitmap item is given a texture of its own; a shape's ramp textures went with its
    // subshapes.
    if (item->type == VEC_ITEM_BITMAP) Texture_Free(item->texture);
    MemoryManager_Free(item);
}

void FreeTimeline(Vec_Timeline* timeline)
{
    if (timeline == nullptr) return;
    for (int32_t i = 0; i < timeline->frameCount; ++i) MemoryManager_Free(timeline->frames[i].objects);
    MemoryManager_Free(timeline->frames);
    MemoryManager_Free(timeline);
}

// What a vector load leaves in a sprite, handed from the sprite it was
// loaded into to the one that keeps it.
void MoveVectorData(CSprite* to, CSprite* from)
{
    // The name and index belong to the receiving sprite, so they are kept across Clear and put
    // back.
    const char* name = to->name;
    const int32_t index = to->index;
    // Comes before the pointers are overwritten, since the sprite's earlier data could not be
    // reached through it afterwards.
    to->Clear();
    to->name = name;
    to->index = index;
    to->kind = kSpriteKindVector;
    to->vectorDictionary = from->vectorDictionary;
    to->vectorDictionaryCount = from->vectorDictionaryCount;
    to->vectorTimeline = from->vectorTimeline;
    to->masks = from->masks;
    to->masksPresent = from->masksPresent;
    // Ownership has passed on. The caller deletes `from` next, and without these lines that would
    // free the data `to` now holds.
    from->vectorDictionary = nullptr;
    from->vectorDictionaryCount = 0;
    from->vectorTimeline = nullptr;
    from->masks = {0, nullptr};
    from->masksPresent = false;
    to->width = from->width;
    to->height = from->height;
    to->precise = from->precise;
    to->bboxMode = from->bboxMode;
    to->preload = from->preload;
    to->bbox = from->bbox;
    to->xorigin = from->xorigin;
    to->yorigin = from->yorigin;
    to->frameCount = from->frameCount;
    to->transparent = from->transparent;
    to->cullRadius = from->cullRadius;
}

}  // namespace

// ============================================================ CSprite

bool CSprite::LoadVectorData(CDataImage& image, uint32_t data, int32_t xoriginGiven, int32_t yoriginGiven)
{
    // On failure the sprite may be left with part of the dictionary or timeline, which it still
    // owns and which FreeVectorData releases.
    if (image.Base() == nullptr) return false;
    CVecReader in(image, data);
    SVecLoad load = {in, this, 4, nullptr, 0, vectorPageEntryCount, 0};
    SVecMaskHead maskHead = {0, 0, 0};
    if (!ReadHead(load) || !ReadDictionary(load) || !ReadTimeline(load, &maskHead)) return false;
    // The product is limited to 31 bits because a mask's byte count is an int32_t. Both sides are
    // tested as positive first, so the casts cannot turn a negative side into a large one.
    const bool sized = maskHead.count == 0 || (maskHead.width > 0 && maskHead.height > 0 &&
                                            uint64_t(maskHead.width) * uint64_t(maskHead.height) <= uint64_t(INT32_MAX));
    if (!sized || !in.Counted(maskHead.count, 4)) return sized ? false : in.Bad(12);
    const uint8_t** blocks = AllocArray<const uint8_t*>(maskHead.count);
    uint32_t* lengths = AllocArray<uint32_t>(maskHead.count);
    // With no masks both arrays are null, and that is not a failure.
    bool read = maskHead.count == 0 || (blocks != nullptr && lengths != nullptr);
    read = read && ReadMasks(in, maskHead, blocks, lengths);
    // Runs only when the whole record has been read. The blocks still point into the image, so the
    // masks are unpacked before returning.
    if (read) ShapeSprite(this, maskHead, blocks, lengths, xoriginGiven, yoriginGiven);
    MemoryManager_Free(blocks);
    MemoryManager_Free(lengths);
    // Bad(0) adds a failure only if none is recorded yet, which covers the case of no memory for
    // the two arrays.
    return read || in.Bad(0);
}

bool CSprite::LoadVectorFile(const char* path, int32_t xoriginGiven, int32_t yoriginGiven)
{
    if (path == nullptr) return false;
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    // A save file is preferred over a bundle file at the same path.
    if (LoadSave_SaveFileExists(path))
        bytes = LoadSave_ReadSaveFile(path, &length);
    else if (LoadSave_BundleFileExists(path))
        bytes = LoadSave_ReadBundleFile(path, &length);
    if (bytes == nullptr) return false;
    CDataImage image(bytes, uint32_t(std::max(length, 0)));
    // Loading goes into a separate sprite, so that this one is left unchanged when the file turns
    // out bad.
    auto* loaded = new CSprite();
    bool ok = loaded != nullptr;
    if (ok) {
        // The vector kind first, so that a load that fails frees what it
        // made when the sprite goes.
        loaded->kind = kSpriteKindVector;
        ok = loaded->LoadVectorData(image, 0, xoriginGiven, yoriginGiven);
    }
    if (ok) MoveVectorData(this, loaded);
    else image.Report("vector sprite file");
    // After a success this sprite has been emptied by MoveVectorData; after a failure it takes the
    // partly loaded data with it. The bytes go last, because the image reads from them and is
    // reported on above.
    delete loaded;
    MemoryManager_Free(bytes);
    return ok;
}

void CSprite::FreeVectorData()
{
    // Called while the dictionary and timeline still exist, before anything they hold is freed.
    Vector_ForgetSprite(this);
    for (int32_t i = 0; i < vectorDictionaryCount; ++i) FreeItem(vectorDictionary[i]);
    MemoryManager_Free(vectorDictionary);
    // Pointers and count are reset so that a second call finds nothing left to free.
    vectorDictionary = nullptr;
    vectorDictionaryCount = 0;
    FreeTimeline(vectorTimeline);
    vectorTimeline = nullptr;
}

void CSprite::UnpackVectorMasks(const uint8_t* const* blocks, const uint32_t* lengths, int32_t count)
{
    FreeMasks();
    // A sprite that is not precise ends up with no masks, even if the record holds some; the old
    // ones are gone by now either way.
    if (count <= 0 || !precise) return;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    masks.masks = AllocArray<CMask>(count);
    if (masks.masks == nullptr) return;
    masks.count = count;
    for (int32_t m = 0; m < count; ++m) {
        uint8_t* out = AllocArray<uint8_t>(int64_t(pixels));
        if (out == nullptr) {
            // Gives up the masks already unpacked, so the sprite has either the full set or none.
            FreeMasks();
            return;
        }
        masks.masks[m] = CMask{int32_t(pixels), out};
        uint64_t at = 0;
        for (uint32_t b = 0; b < lengths[m] && at < pixels; ++b) {
            // Cut to the pixels that remain: at pixel 16 of 20, a byte of 0xFF asks for 128 and
            // writes 4.
            const uint64_t run = std::min<uint64_t>((blocks[m][b] & 0x7Fu) + 1, pixels - at);
            // The top bit is the pixel value, so a mask byte is 0 or 1. 0x83 writes four ones and
            // 0x03 four zeros.
            std::memset(out + at, blocks[m][b] >> 7, run);
            at += run;
        }
    }
    // Reached only when each mask has been unpacked.
    masksPresent = true;
}

// ============================================================ gradients

uint32_t Vec_SampleGradient(const Vec_FillStyle* fill, int32_t ratio)
{
    if (fill->stopCount <= 0) return 0;
    ratio = std::clamp(ratio, 0, 255);
    const Vec_GradientStop* stops = fill->stops;
    // Ratios before the first stop take its colour, and those past the last stop take the last
    // colour below.
    if (ratio < stops[0].ratio) return stops[0].colour;
    int32_t i = 1;
    while (i < fill->stopCount && stops[i].ratio < ratio) ++i;
    if (i >= fill->stopCount) return stops[fill->stopCount - 1].colour;
    const int32_t r0 = stops[i - 1].ratio, r1 = stops[i].ratio;
    // The weight of the later stop in 256ths. Between stops at 0 and 255, ratio 51 gives 51 * 256
    // / 255 = 51. Two stops at the same ratio would divide by zero, so the earlier one is taken
    // there.
    const int32_t e = r1 == r0 ? 0 : ((ratio - r0) * 256) / (r1 - r0);
    uint32_t colour = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const int32_t c0 = int32_t(stops[i - 1].colour >> shift & 0xFFu), c1 = int32_t(stops[i].colour >> shift & 0xFFu);
        // Each product is rounded down by itself. With a weight of 51, a channel going from 0 to
        // 255 gives 0 + 50, and one that is 255 at both stops gives 204 + 50 = 254.
        const int32_t channel = ((c0 * (256 - e)) >> 8) + ((c1 * e) >> 8);
        colour |= uint32_t(std::clamp(channel, 0, 255)) << shift;
    }
    return colour;
}

void Vec_CreateGradientTexture(Vec_FillStyle* fill)
{
    // Kind 0 is a strip of 256 x 1, one texel a ratio, and kind 1 a square of 64 x 64. Any other
    // kind gets no texture.
    const int32_t size = fill->gradientKind == 0 ? 256 : fill->gradientKind == 1 ? 64 : 0;
    if (size == 0) return;
    const int32_t rows = fill->gradientKind == 0 ? 1 : 64;
    uint32_t* texels = AllocArray<uint32_t>(int64_t(size) * rows);
    if (texels == nullptr) return;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // Radial: the distance from texel (31, 31), 31 texels reaching 255.
            const float dx = float(x - 31), dy = float(y - 31);
            // Ten texels from the centre give 82. The corner (0, 0) gives 360, which
            // Vec_SampleGradient clamps to 255, so the area outside the circle takes the colour
            // for 255.
            const int32_t ratio = rows == 1 ? x : int32_t(std::sqrt(dx * dx + dy * dy) * 8.225806f);
            texels[y * size + x] = Vec_SampleGradient(fill, ratio);
        }
    fill->rampTexture = Texture_CreateFromData(size, rows, reinterpret_cast<const uint8_t*>(texels),
                                               uint32_t(size) * uint32_t(rows) * 4);
    fill->rampGL = Texture_Exists(fill->rampTexture) ? Texture_GetGLTexture(fill->rampTexture) : nullptr;
    MemoryManager_Free(texels);
}

// ============================================================ bitmaps

namespace {

// Pixels of a bitmap, whichever way they were made: a memory-manager block
// or the PNG decoder's holder.
struct SVecPixels {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool png = false;
    // Frees the pixels on each way out of Vec_LoadBitmap, including the early returns. The flag
    // picks the owner, because a decoded PNG belongs to the decoder and must not go to the memory
    // manager.
    ~SVecPixels()
    {
        if (png) Image_FreeDecoded();
        else MemoryManager_Free(pixels);
    }
};

// The decoders take their length as an int32_t, so an empty or longer block is not handed to them.
bool FitsInt(uint64_t length)
{
    return length > 0 && length <= uint64_t(INT32_MAX);
}

void DecodeJPEG(const uint8_t* data, uint64_t length, SVecPixels* out)
{
    if (FitsInt(length)) out->pixels = JPEG_Decode(data, int32_t(length), &out->width, &out->height);
}

// Tables and body of a kind-0 bitmap as one JPEG.
void DecodeSplitJPEG(const SVecBitmapBlocks& b, SVecPixels* out)
{
    // Without shared tables the first block is decoded as it stands and no joined copy is needed.
    if (b.jpegTableLength == 0) {
        DecodeJPEG(b.block[0], b.length[0], out);
        return;
    }
    const uint64_t total = uint64_t(b.jpegTableLength) + b.length[0];
    uint8_t* joined = AllocArray<uint8_t>(int64_t(total));
    if (joined == nullptr) return;
    std::memcpy(joined, b.jpegTables, b.jpegTableLength);
    if (b.length[0] > 0) std::memcpy(joined + b.jpegTableLength, b.block[0], b.length[0]);
    DecodeJPEG(joined, total, out);
    MemoryManager_Free(joined);
}

// The alpha of every pixel from block 2, which must inflate to exactly one
// byte a pixel.
bool InflateAlpha(const SVecBitmapBlocks& b, SVecPixels* image)
{
    const uint64_t pixels = uint64_t(image->width) * uint64_t(image->height);
    // The one spare byte shows up data that is too long: for 100 pixels, a stream of 101 bytes
    // inflates to 101 and is refused rather than passing as 100.
    uint8_t* alpha = AllocArray<uint8_t>(int64_t(pixels) + 1);
    if (alpha == nullptr) return false;
    uLongf inflated = uLongf(pixels + 1);
    const bool exact = uncompress(alpha, &inflated, b.block[1], uLong(b.length[1])) == Z_OK && inflated == pixels;
    // The alpha is the fourth byte of each pixel. Nothing is written unless the length was exact.
    for (uint64_t i = 0; exact && i < pixels; ++i) image->pixels[4 * i + 3] = alpha[i];
    MemoryManager_Free(alpha);
    return exact;
}

// width x height pixels of the item's own size, from index bytes (rows
// padded to 4) and a colour table, or from raw words.
bool BuildPixels(const Vec_DictionaryItem* item, int32_t kind, const SVecBitmapBlocks& b, SVecPixels* out)
{
    const int64_t w = item->width, h = item->height;
    // The sides are limited before they are multiplied, which keeps the sizes below within range.
    if (w <= 0 || h <= 0 || w > kImageMaxTextureSize || h > kImageMaxTextureSize) return false;
    const bool mapped = kind == 5 || kind == 8;
    const uint64_t row = mapped ? Padded4(uint64_t(w)) : uint64_t(w) * 4;
    // The length must match exactly. A 5 x 3 picture takes 8 * 3 = 24 bytes as indices and 20 * 3
    // = 60 as raw words.
    if (b.length[0] != row * uint64_t(h)) return false;
    out->pixels = AllocArray<uint8_t>(w * h * 4);
    if (out->pixels == nullptr) return false;
    out->width = int32_t(w);
    out->height = int32_t(h);
    if (!mapped) {
        std::memcpy(out->pixels, b.block[0], size_t(w * h * 4));
        return true;
    }
    const uint32_t colours = b.length[2] / 4;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t index = b.block[0][uint64_t(y) * row + uint64_t(x)];
            // An index past the colour table refuses the picture; the pixels made so far are freed
            // by their holder.
            if (index >= colours) return false;
            std::memcpy(out->pixels + 4 * (y * w + x), b.block[2] + 4 * uint32_t(index), 4);
        }
    return true;
}

}  // namespace

// False, which ReadBitmap turns into a failed load, comes from bad alpha data or from pixel blocks
// that do not fit the item. A picture that cannot be decoded, or one of unknown kind, answers true
// and simply leaves the item without a texture.
bool Vec_LoadBitmap(Vec_DictionaryItem* item, int32_t kind, const SVecBitmapBlocks& blocks)
{
    SVecPixels image;
    switch (kind) {
    case 0:
        DecodeSplitJPEG(blocks, &image);
        break;
    case 1:
    case 2:
        DecodeJPEG(blocks.block[0], blocks.length[0], &image);
        if (kind == 2 && image.pixels != nullptr && !InflateAlpha(blocks, &image)) return false;
        break;
    case 3:
        if (FitsInt(blocks.length[0])) {
            // Set before decoding, so that the decoder's holder is released whatever the decoder
            // returns.
            image.png = true;
            image.pixels = Image_DecodePNG(blocks.block[0], int32_t(blocks.length[0]), &image.width, &image.height,
                                           false);
        }
        break;
    case 4:
        if (FitsInt(blocks.length[0])) image.pixels = GIF_Decode(blocks.block[0], int32_t(blocks.length[0]), &image.width, &image.height);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        if (!BuildPixels(item, kind, blocks, &image)) return false;
        break;
    default:
        return true;
    }
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return true;
    item->texture = Texture_CreateFromData(image.width, image.height, image.pixels,
                                           uint32_t(image.width) * uint32_t(image.height) * 4);
    item->glTexture = Texture_Exists(item->texture) ? Texture_GetGLTexture(item->texture) : nullptr;
    // The decoded size replaces the one from the record, so the item agrees with its texture.
    item->width = image.width;
    item->height = image.height;
    return true;
}

// ============================================================ settings

namespace {

bool s_antiAlias = false;
// Kept within 0 to 1 by Vector_SetAntiAliasLevel. Both settings are shared by all vector sprites,
// not held per sprite.
float s_antiAliasLevel = 1.0f;

}  // namespace

void Vector_SetAntiAlias(bool enabled)
{
    s_antiAlias = enabled;
}

bool Vector_GetAntiAlias()
{
    return s_antiAlias;
}

// Raised to 0 before it is lowered to 1, so a NaN level becomes 0.
void Vector_SetAntiAliasLevel(float level)
{
    if (!(level >= 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    s_antiAliasLevel = level;
}

float Vector_GetAntiAliasLevel()
{
    return s_antiAliasLevel;
}

// Restores the start-up values, off and 1, which are written out a second time here and must be
// changed together with the definitions above.
void Vector_ResetAntiAlias()
{
    s_antiAlias = false;
    s_antiAliasLevel = 1.0f;
}
