// The path chunk: seven closed paths. Every user starts its path with the
// restart end action, which jumps back to the first point, so a closed
// path keeps that jump invisible.
#include <iterator>
#include <vector>

#include "World.h"
#include "support/TimeLinePathChunkWriter.h"

namespace {

constexpr int32_t kStraight = 0;
constexpr int32_t kSmooth = 1;
constexpr int32_t kPrecision = 4;

struct SBox {
    float left, top, right, bottom;
};

struct SPathRow {
    const char* name;
    SBox box;
};

// Smooth paths pass through the midpoints of their control polygon's
// sides, so the box's corners as control points give a rounded loop that
// touches all four sides of the box. The decoration ship's sprite hangs
// left of its origin, so its loop keeps 140 px clear on the left.
constexpr SPathRow kSmoothPaths[] = {
    {"path_boss_loop", {420, 140, 560, 340}},
    {"path_gph_vorle", {80, 40, 560, 180}},
    {"path_gph_turtle", {100, 150, 300, 200}},
    {"path_gph_mask", {340, 40, 600, 140}},
    {"path_gph_ship", {180, 60, 600, 110}},
    {"path_ship_oval", {480, 100, 600, 400}},
};

static_assert(1 + std::size(kSmoothPaths) == kWorldPathCount, "the diamond and the loops");

SWrittenPath Path(const char* name, int32_t kind, std::vector<SWrittenPathPoint> points)
{
    SWrittenPath path;
    path.name = name;
    path.kind = kind;
    path.closed = 1;
    path.precision = kPrecision;
    path.points = std::move(points);
    return path;
}

SWrittenPath Loop(const SPathRow& row)
{
    const SBox& b = row.box;
    return Path(row.name, kSmooth,
                {{b.left, b.top, 100}, {b.right, b.top, 100}, {b.right, b.bottom, 100}, {b.left, b.bottom, 100}});
}

}  // namespace

CChunkBytes World_Paths()
{
    std::vector<std::optional<SWrittenPath>> paths;
    paths.push_back(Path("path_boss_diamond", kStraight,
                         {{520, 120, 100}, {600, 240, 100}, {520, 360, 100}, {440, 240, 100}}));
    for (const SPathRow& row : kSmoothPaths) paths.push_back(Loop(row));
    return PathChunk_Write(paths);
}
