// The pictures of the built-in image table, drawn by formula.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kShapeSide = 64;
constexpr int32_t kShapeCount = 14;
constexpr int32_t kSplashWidth = 1920;
constexpr int32_t kSplashHeight = 1080;

// Particle shape n (0-13: pixel, disk, square, line, star, circle, ring,
// sphere, flare, spark, explosion, cloud, smoke, snow) as 64 x 64 RGBA
// bytes: white, the shape in the alpha. Outside 0-13: fully transparent.
std::vector<uint8_t> Images_Shape(int32_t n);

// The splash picture, 1920 x 1080 RGB bytes: the game's title over its
// intro scene (an evening sky and sun, hills, and a rhino chasing a
// runner in silhouette).
std::vector<uint8_t> Images_Splash();
