// A textured triangle mesh cut from an atlas region. A linked mesh shares
// its parent's bones, vertices, region coordinates, triangles and edges and
// owns none of them.
#pragma once

#include <cstdint>

#include "Animation/Runtime/VertexAttachment.h"

struct AtlasRegion;

struct MeshAttachment : VertexAttachment {
    AtlasRegion* rendererObject;
    int32_t regionOffsetX, regionOffsetY;
    int32_t regionWidth, regionHeight;
    int32_t regionOriginalWidth, regionOriginalHeight;
    float regionU, regionV, regionU2, regionV2;  // the region's texture rectangle
    int32_t regionRotate;
    char* path;
    float* regionUVs;  // two a vertex, 0 to 1 within the region
    float* uvs;        // two a vertex on the page; owned by every mesh
    int32_t trianglesCount;
    uint16_t* triangles;  // three vertex indices a triangle
    float r, g, b, a;
    int32_t hullLength;
    MeshAttachment* parentMesh;
    int32_t inheritDeform;
    int32_t edgesCount;
    int32_t* edges;
    float width, height;
};

// White, no vertices.
MeshAttachment* MeshAttachment_Create(const char* name);
// Page coordinates of every vertex from its region coordinates, turned a
// quarter for a region stored rotated.
void MeshAttachment_UpdateUVs(MeshAttachment* self);
// Shares the parent's tables (none keeps the mesh's own).
void MeshAttachment_SetParentMesh(MeshAttachment* self, MeshAttachment* parentMesh);
void MeshAttachment_ComputeWorldVertices(MeshAttachment* self, Slot* slot, float* out);
