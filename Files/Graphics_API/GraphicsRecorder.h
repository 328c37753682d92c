// The model recorder: the primitives of a 3D model recorded once as plain
// lists of 36-byte vertices, its triangles kept in OpenGL buffer objects,
// and the model drawn at a position with one bind and one draw per chunk
// instead of replaying every primitive through the vertex batch.
//
// A recorder is filled while it is GraphicsRecorder_Current, drawn many
// times, and rebuilds its buffer objects at the first draw after a
// recolour. Main thread only.
#pragma once

#include <cstdint>

struct GLTexture;

// One 36-byte vertex: position, normal, colour word (red in the low byte),
// texture coordinates; the vertex batch's 36 layout.
struct SRecorderVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SRecorderVertex) == 36);

// A chunk never holds more vertices than this (333,333 triangles).
constexpr int32_t kRecorderChunkVertices = 999999;

struct SRecorderBufferObject {
    uint32_t buffer;   // OpenGL buffer name
    int32_t count;     // vertices in it
};

// Invariant (GraphicsRecorder_Validate): each list's count lies between 0
// and its capacity and the array is null only with capacity 0; the chunks,
// when built, are full but the last and sum to the triangle count.
struct GraphicsRecorder {
    GraphicsRecorder* next;        // the owner's list
    GraphicsRecorder* previous;
    // The colour it was made with: vertices that took the draw colour hold
    // it with bit 0 cleared; bit 0 set here means never recolour.
    uint32_t colourTag;
    int64_t texture;               // the owner's texture handle (its key)
    GLTexture* glTexture;          // bound for drawing; null untextured

    SRecorderVertex* triangles;
    int32_t bufferObjectCount;
    SRecorderBufferObject* bufferObjects;
    int32_t triangleCount;         // vertices, three per triangle
    int32_t triangleCapacity;

    SRecorderVertex* lines;
    int32_t lineCount;             // vertices, two per line
    int32_t lineCapacity;

    SRecorderVertex* points;
    int32_t pointCount;
    int32_t pointCapacity;
};

// The recorder the 3D primitives hand their vertices to instead of the
// vertex batch; null when none is being filled.
extern GraphicsRecorder* GraphicsRecorder_Current;

// A new empty recorder (memory-manager block) with its colour tag and
// texture; null when no memory is left.
GraphicsRecorder* GraphicsRecorder_Create(uint32_t colourTag, int64_t texture, GLTexture* glTexture);

// Most vertices one list holds.
constexpr int32_t kRecorderMaxVertices = 0x7FFFFFFF / int32_t(sizeof(SRecorderVertex));

// Appends a primitive of n vertices of a batch kind: line lists to the
// lines, line strips as n - 1 lines, triangle lists as they are, strips and
// fans as n - 2 triangles that keep the winding, point lists and any other
// kind to the points. Too few vertices for one line or triangle add
// nothing; a list that would pass kRecorderMaxVertices is refused with a
// console line and left as it was.
void GraphicsRecorder_AddPrimitive(GraphicsRecorder* recorder, int32_t kind, int32_t n,
                                   const SRecorderVertex* vertices);

// Makes room for n more vertices in one list and adds n to its count;
// n = -1 shrinks the array to the count, n = 0 does nothing. The capacity
// starts at n and doubles. False, with nothing changed, for any other
// negative n, past kRecorderMaxVertices or when memory runs out.
bool GraphicsRecorder_Grow(GraphicsRecorder* recorder, SRecorderVertex** array, int32_t* capacity,
                           int32_t* count, int32_t n);

// Gives every vertex whose colour equals the tag the new colour with bit 0
// cleared, which becomes the tag; the buffer objects are rebuilt at the
// next draw. Nothing when the tag has bit 0 set.
void GraphicsRecorder_Recolour(GraphicsRecorder* recorder, uint32_t colour);

// Draws the recorded model moved by (x, y, z) in front of the world
// matrix, with texture repeat on; the world matrix and repeat setting come
// back as they were.
void GraphicsRecorder_Draw(GraphicsRecorder* recorder, float x, float y, float z);

// Deletes the buffer objects (when there is a context to delete them in)
// and frees their list.
void GraphicsRecorder_ReleaseObjects(GraphicsRecorder* recorder);
// Releases the objects and frees the three arrays and the recorder itself.
void GraphicsRecorder_Destroy(GraphicsRecorder* recorder);

// Checks the invariant above.
bool GraphicsRecorder_Validate(const GraphicsRecorder* recorder);

// No recorder being filled (tests, and a game restart).
void GraphicsRecorder_Reset();
