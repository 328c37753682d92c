// Collision masks: one solidity byte per frame pixel, unpacked from the data
// file's 1-bit rows or built from the frames' pixels, and the per-pixel
// tests that look mask bytes up under an instance's position, scale and
// rotation.
//
// The tests work on a placed frame (SMaskedFrame), so the sprite only picks
// the mask (Sprite_MaskIndex) and hands over its geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sprite/Sprite_Class.h"

// Kinds of mask built from the frames at run time.
constexpr int32_t kMaskKindPrecise = 0;
constexpr int32_t kMaskKindRectangle = 1;
constexpr int32_t kMaskKindEllipse = 2;
constexpr int32_t kMaskKindDiamond = 3;

// Bounding-box modes of Sprite_ComputeMasks.
constexpr int32_t kMaskBoxAutomatic = 0;
constexpr int32_t kMaskBoxFullImage = 1;
constexpr int32_t kMaskBoxManual = 2;

// Frees every mask and leaves the array empty.
void Sprite_FreeMasks(DynamicArrayOfCMask* masks);

// The mask a frame uses: frame modulo count, made non-negative; 0 when
// there are no masks.
int32_t Sprite_MaskIndex(int32_t frame, int32_t count);

// Unpacks `maskCount` packed masks (height rows of ceil(width / 8) bytes
// each, bit 7 of a row's first byte being pixel 0) from `packed`, of which
// `available` bytes may be read. Existing masks in *out are freed first.
// A count of 0 or no data is no masks and no error. Sizes <= 0, a
// width x height that overflows, or masks running past the data are
// refused with a line on the debug console: false, *out left empty.
bool Sprite_UnpackMasks(const uint8_t* packed, size_t available, int32_t maskCount, int32_t width, int32_t height,
                        DynamicArrayOfCMask* out);

// Builds one mask per frame from 32-bit pixel words (alpha in the top
// byte), `frames[f]` holding width x height words. `box` is the manual box
// in mode 2 and receives the box used; kinds and modes as the constants
// above; with `separate` false each mask is ORed with the previous one, so
// the last holds the union of all frames. Bad sizes or an unknown kind are
// refused as in Sprite_UnpackMasks.
bool Sprite_ComputeMasks(const uint32_t* const* frames, int32_t frameCount, int32_t width, int32_t height,
                         bool separate, int32_t mode, tagZQRECT* box, int32_t kind, uint32_t tolerance,
                         DynamicArrayOfCMask* out);

// A frame placed in the room: its mask (null: every pixel inside the frame
// is solid), size and origin, and the instance's position and transform.
struct SMaskedFrame {
    const CMask* mask;
    int32_t width;
    int32_t height;
    int32_t xorigin;
    int32_t yorigin;
    int32_t x;
    int32_t y;
    float xscale;
    float yscale;
    float angle;  // degrees, counter-clockwise
};

// Per-pixel tests in room pixels; boxes and rectangles are inclusive.
bool Sprite_MaskPointCollision(const SMaskedFrame& frame, int32_t pointX, int32_t pointY);
bool Sprite_MaskRectangleCollision(const SMaskedFrame& frame, const tagZQRECT& box, const tagZQRECT& rectangle);
bool Sprite_MaskEllipseCollision(const SMaskedFrame& frame, const tagZQRECT& box, const tagZQRECT& rectangle);
bool Sprite_MaskLineCollision(const SMaskedFrame& frame, const tagZQRECT& box, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2);
bool Sprite_MaskPreciseCollision(const SMaskedFrame& frame1, const tagZQRECT& box1, const SMaskedFrame& frame2,
                                 const tagZQRECT& box2);
