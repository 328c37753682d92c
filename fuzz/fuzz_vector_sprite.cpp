// The vector sprite reader (CSprite::LoadVectorData) over the input as a
// whole record, read as a sprite of the data file when the input's length
// is odd and as a ".zqs" file otherwise. A load that succeeds leaves a
// dictionary and timeline whose every index names an element of its array,
// masks of exactly width x height bytes, and as many frames as the
// timeline; every shape is then hit-tested once. A refused load leaves no
// vector data behind.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"
#include "FuzzSupport.h"

namespace {

void CheckMesh(const Vec_SubShape& sub, const Vec_ShapeMesh& m)
{
    if (m.fillStyle >= sub.fillStyleCount || m.lineStyle >= sub.lineStyleCount) Fuzz_Fail("a style index runs past");
    for (int32_t i = 0; i < 3 * m.fillTriangleCount; ++i)
        if (m.fillTriangles[i] >= m.fillVertexCount) Fuzz_Fail("a fill triangle names no vertex");
    for (int32_t i = 0; i < 3 * m.lineTriangleCount; ++i)
        if (m.lineTriangles[i] >= m.lineVertexCount) Fuzz_Fail("a line triangle names no vertex");
    for (int32_t i = 0; i < 2 * m.fillFringeEdgeCount; ++i)
        if (m.fillFringeEdges[i] >= m.fillVertexCount || m.fillFringeOffsetCount != m.fillVertexCount)
            Fuzz_Fail("a fill fringe edge has no vertex or offset");
    for (int32_t i = 0; i < 2 * m.lineFringeEdgeCount; ++i)
        if (m.lineFringeEdges[i] >= m.lineVertexCount || m.lineFringeOffsetCount != m.lineVertexCount)
            Fuzz_Fail("a line fringe edge has no vertex or offset");
}

void CheckLoaded(CSprite& sprite)
{
    for (int32_t i = 0; i < sprite.vectorDictionaryCount; ++i) {
        const Vec_DictionaryItem* item = sprite.vectorDictionary[i];
        for (int32_t s = 0; s < item->subshapeCount; ++s) {
            const Vec_SubShape& sub = item->subshapes[s];
            for (int32_t f = 0; f < sub.fillStyleCount; ++f)
                if (sub.fillStyles[f].bitmapIndex >= i) Fuzz_Fail("a bitmap fill names a later item");
            for (int32_t m = 0; m < sub.meshCount; ++m) CheckMesh(sub, sub.meshes[m]);
        }
        sprite.ShapeCollision(item->id, 10.0f, 20.0f, 30.0f, 1.0f, 2.0f, 12.0f, 22.0f);
    }
    const Vec_Timeline* timeline = sprite.vectorTimeline;
    if (timeline == nullptr || sprite.frameCount != timeline->frameCount) Fuzz_Fail("frames and timeline disagree");
    for (int32_t f = 0; f < timeline->frameCount; ++f)
        for (int32_t o = 0; o < timeline->frames[f].objectCount; ++o) {
            const Vec_FrameObject& object = timeline->frames[f].objects[o];
            if (object.present != 0 && uint32_t(object.dictionaryIndex) >= uint32_t(sprite.vectorDictionaryCount))
                Fuzz_Fail("a frame object names no item");
        }
    for (int32_t m = 0; m < sprite.masks.count; ++m)
        if (int64_t(sprite.masks.masks[m].byteCount) != int64_t(sprite.width) * sprite.height)
            Fuzz_Fail("a mask is not width x height bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= UINT32_MAX) return -1;
    // Exactly the input's bytes, so that a read past its end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    CDataImage image(bytes.empty() ? nullptr : bytes.data(), uint32_t(size));
    auto* sprite = new CSprite();
    sprite->kind = kSpriteKindVector;
    sprite->vectorFlag = (size & 1) != 0;
    if (sprite->LoadVectorData(image, 0, 3, 4)) {
        if (image.Failed()) Fuzz_Fail("a load succeeded over a failed image");
        CheckLoaded(*sprite);
    } else if (!image.Failed() && size > 0) {
        Fuzz_Fail("a refused load recorded no failure");
    }
    delete sprite;
    Fuzz_QuietConsoles();
    return 0;
}
