// 3D mode, the 2D drawing depth, the camera setters and the world
// transform with its stack of saved matrices: the back end of the script's
// classic 3D interface.
//
// Every matrix change goes through Graphics_SetMatrix, which flushes the
// vertex batch and marks the culling rectangle stale. Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

// The switches that take a sprite off its quick path, side by side so that
// the sprite draw tests them all in one 4-byte read (Graphics_AnyDrawSwitch):
// - threeD (Graphics3DModeFlag): on between the game's start and end of 3D
//   drawing; depth testing may be on and sprites are not culled against
//   the view.
// - handSetProjection (HandSetProjectionFlag): on while the game has set
//   the projection by hand; the view rectangle no longer says what is
//   visible, so nothing is culled against it.
// - viewStale: the world view bounds (Graphics_WorldView) must be
//   recomputed before the next cull; kept by the device.
// - spare: always false.
struct alignas(4) SDrawSwitches {
    bool threeD;
    bool handSetProjection;
    bool viewStale;
    bool spare;
};
static_assert(sizeof(SDrawSwitches) == sizeof(uint32_t), "one read tests every switch");
extern SDrawSwitches Graphics_DrawSwitches;
inline constexpr bool& Graphics3DModeFlag = Graphics_DrawSwitches.threeD;
inline constexpr bool& HandSetProjectionFlag = Graphics_DrawSwitches.handSetProjection;

// Whether any switch above is on.
inline bool Graphics_AnyDrawSwitch()
{
    uint32_t word;
    std::memcpy(&word, &Graphics_DrawSwitches, sizeof word);
    return word != 0;
}

// The z that 2D drawing writes into every vertex (the depth the draw-depth
// setter stores); 0 at start.
extern float CurrentDrawDepth;

// Saved world matrices: pushes beyond this many are refused.
constexpr int32_t kTransformStackSize = 51;
// The drawing depth is held within +-this, the room views' own near and
// far planes sitting just beyond.
constexpr float kDrawDepthLimit = 16000.0f;

// ---- mode and depth

// Switches 3D mode, asking for perspective and hidden-surface removal with
// it (or dropping both). A call that changes nothing does not flush.
// Always true.
bool Graphics_Set3DMode(bool on);
// The depth of 2D drawing: z clamped to +-16000 in 3D mode or with the
// newer data format, else 0.
void Graphics_SetDepth(float z);

// ---- cameras

// View from `from` towards `to`; the projection stays.
void Graphics_SetProjection(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                            float upY, float upZ);
// View as above and a perspective of the given field of view (degrees),
// aspect and planes; inside a render target both field of view and aspect
// are negated, flipping the image there.
void Graphics_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                               float upY, float upZ, float angle, float aspect, float zNear, float zFar);
// The room rectangle (x, y, w, h) turned by angle degrees, seen straight on
// from z -16000, orthographic; culling against the view is bypassed.
void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle);
// The same rectangle in perspective, seen from z -w.
void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// ---- the world matrix: setters replace it, adders append (applied after
// what it already holds). Angles in degrees.

void Graphics_TransformSetIdentity();
void Graphics_TransformSetTranslation(float x, float y, float z);
void Graphics_TransformSetScaling(float x, float y, float z);
void Graphics_TransformSetRotationX(float angle);
void Graphics_TransformSetRotationY(float angle);
void Graphics_TransformSetRotationZ(float angle);
void Graphics_TransformSetRotationAxis(float x, float y, float z, float angle);
void Graphics_TransformAddTranslation(float x, float y, float z);
void Graphics_TransformAddScaling(float x, float y, float z);
void Graphics_TransformAddRotationX(float angle);
void Graphics_TransformAddRotationY(float angle);
void Graphics_TransformAddRotationZ(float angle);
void Graphics_TransformAddRotationAxis(float x, float y, float z, float angle);

// ---- the stack: a full push and an empty pop, top or discard answer
// false and change nothing.

void Graphics_TransformStackClear();
bool Graphics_TransformStackEmpty();
bool Graphics_TransformStackPush();
// The world matrix becomes the top entry, which is removed.
bool Graphics_TransformStackPop();
// The world matrix becomes the top entry, which stays.
bool Graphics_TransformStackTop();
// The top entry goes; the world matrix stays.
bool Graphics_TransformStackDiscard();

// The point through the world matrix, in place (no divide by w).
void Graphics_TransformVertex(float* x, float* y, float* z);

// Back to the start values: 2D mode, depth 0, no bypass, empty stack
// (tests; a game restart keeps them).
void Graphics3D_Reset();
