// The common part of mesh, bounding-box and path attachments: vertices in
// bone space, either plain (one bone, the slot's) or weighted over several
// bones of the skeleton.
#pragma once

#include <cstdint>

#include "Animation/Runtime/Attachment.h"

struct Slot;

struct VertexAttachment : Attachment {
    // None for a plain attachment. Weighted: per vertex the number n of
    // influencing bones, then n indices into the skeleton's bone table.
    int32_t bonesCount;
    int32_t* bones;
    // Plain: x, y per vertex. Weighted: x, y, weight per influence.
    int32_t verticesCount;
    float* vertices;
    int32_t worldVerticesLength;  // floats of world output, two a vertex
};

// Frees the common part, the bone table and the vertices.
void VertexAttachment_Deinit(VertexAttachment* self);

// World positions, including the skeleton's position, of `count` floats of
// vertices from float `start`, into out from `offset`. A deformed slot's
// deform values replace a plain attachment's vertices and are added to a
// weighted one's influences.
void VertexAttachment_ComputeWorldVerticesRange(VertexAttachment* self, int32_t start, int32_t count, Slot* slot,
                                                float* out, int32_t offset);
// Every vertex: worldVerticesLength floats into out.
void VertexAttachment_ComputeWorldVertices(VertexAttachment* self, Slot* slot, float* out);
