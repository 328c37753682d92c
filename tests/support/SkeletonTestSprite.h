// The skeleton sprite of the skeleton tests: its written skeleton, its atlas
// and a Pillow-made page, and a skeleton sprite loaded from them.
//
// Bones "root" and "arm" (at x 10 on the root); slots in order "body" (a
// 16 x 16 region), "arm" (a 16 x 16 six-vertex mesh of twelve triangle indices
// on the arm), "hit" (a four-point bounding box 10.2 wide around the root),
// "trail" (a path) and "empty" (nothing). Skins "default" and "alt" (the body
// as the hand's region). Animations "walk" (1 s: the arm turns 0 to 90
// degrees, event "step" at 0.5 s) and "idle" (2 s: 0 to 45 degrees). Event
// "step" has int 7, float 2.5 and text "left".
//
// The page is 64 x 64: pixel (x, y) is red 4x, green 4y, blue 255 - 2(x + y),
// opaque; regions "body" at (0, 0) and "hand" at (32, 0), 16 x 16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/SkeletonWriter.h"

class CSkeletonSprite;

SWrittenSkeleton TestSkeleton();
SWrittenAtlas TestSkeletonAtlas();

// The three parts as a skeleton sprite is made from them.
struct STestSkeletonParts {
    std::string json;
    std::string atlas;
    std::vector<uint8_t> png;  // empty when Python could not make it
};
STestSkeletonParts TestSkeletonParts();

// The page image's Python expression, for oracles that rebuild it with
// numpy: the pixel formula above as `page_rgba()`.
extern const char* const kTestSkeletonPagePython;

// A new skeleton sprite loaded from the parts as a data-file record holds
// them (the texts scrambled).
CSkeletonSprite* Test_NewSkeletonSprite(const STestSkeletonParts& parts);
// The test skeleton showing no bounding box and with no page image: a
// valid skeleton sprite that gives its instances no box.
CSkeletonSprite* Test_NewBoxlessSkeletonSprite();
