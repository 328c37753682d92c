/*
 * Turns an attachment's vertices into world positions for a slot, as x, y pairs. The bone table
 * chooses the path: without one every vertex goes through the slot's bone, with one it is summed
 * over the bones it names. Both read the bones' world matrices as they stand, so these must be
 * computed beforehand.
 */
#include "Animation/Runtime/VertexAttachment.h"

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/extension.h"

namespace {

// Vertices in the frame of the slot's bone, from float `start`, out to
// out[offset .. end).
void ComputePlain(const float* vertices, int32_t start, int32_t end, const Slot* slot, float* out, int32_t offset)
{
    const Bone* bone = slot->bone;
    const Skeleton* skeleton = bone->skeleton;
    for (int32_t v = start, w = offset; w < end; v += 2, w += 2) {
        const float vx = vertices[v], vy = vertices[v + 1];
        out[w] = vx * bone->a + vy * bone->b + bone->worldX + skeleton->x;
        out[w + 1] = vx * bone->c + vy * bone->d + bone->worldY + skeleton->y;
    }
}

// Each vertex the weighted sum of its influences, each in its own bone's
// frame and moved first by its two deform values when the slot has them.
void ComputeWeighted(const VertexAttachment* self, int32_t start, int32_t end, const Slot* slot, float* out,
                     int32_t offset)
{
    const Skeleton* skeleton = slot->bone->skeleton;
    const float* deform = slot->attachmentVerticesCount != 0 ? slot->attachmentVertices : nullptr;
    // Influence lists differ in length, so the place of a vertex is found by walking the table
    // from its beginning. With bones 2, 4, 7, 1, 3 and start 2, v ends at 3 and skipped at 2,
    // which makes b 6 and f 4.
    int32_t v = 0, skipped = 0;
    for (int32_t i = 0; i < start; i += 2) {
        skipped += self->bones[v];
        v += self->bones[v] + 1;
    }
    int32_t b = skipped * 3, f = skipped * 2;
    for (int32_t w = offset; w < end; w += 2) {
        // The skeleton's position is added once, outside the sum, so the weights do not scale it.
        float wx = skeleton->x, wy = skeleton->y;
        // Here v stands on the vertex's bone count. With v at 3 and a count of 1, last is 5: the
        // loop visits index 4 and leaves v on the next count.
        const int32_t last = v + 1 + self->bones[v];
        for (++v; v < last; ++v, b += 3, f += 2) {
            const Bone* bone = skeleton->bones[self->bones[v]];
            float vx = self->vertices[b], vy = self->vertices[b + 1];
            const float weight = self->vertices[b + 2];
            if (deform != nullptr) {
                vx += deform[f];
                vy += deform[f + 1];
            }
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

}  // namespace

void VertexAttachment_Deinit(VertexAttachment* self)
{
    Attachment_Deinit(self);
    Skeletal_Free(self->bones);
    Skeletal_Free(self->vertices);
}

void VertexAttachment_ComputeWorldVerticesRange(VertexAttachment* self, int32_t start, int32_t count, Slot* slot,
                                                float* out, int32_t offset)
{
    if (self->bones != nullptr) {
        // The end is a position in out, not in the vertices: start 4, count 6 and offset 10 fill
        // out[10] to out[15] from floats 4 to 9.
        ComputeWeighted(self, start, offset + count, slot, out, offset);
        return;
    }
    const float* vertices = slot->attachmentVerticesCount > 0 ? slot->attachmentVertices : self->vertices;
    ComputePlain(vertices, start, offset + count, slot, out, offset);
}

void VertexAttachment_ComputeWorldVertices(VertexAttachment* self, Slot* slot, float* out)
{
    VertexAttachment_ComputeWorldVerticesRange(self, 0, self->worldVerticesLength, slot, out, 0);
}
