// Skeletons drawn in a running game and read back from Mesa, against a
// numpy rasterisation of the posed attachments with the page sampled
// nearest: an instance's default drawing, draw_skeleton (mirrored),
// draw_skeleton_time (scaled and rotated), draw_skeleton_instance (rotated)
// and draw_sprite of the skeleton sprite, at three frames. Pixels away from
// triangle edges (and from texel boundaries, which nearest sampling may
// take from either side) must be equal; the others may differ in at most
// 2 % of the drawn pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/SkeletonAnimation_Class.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"
#include "support/PaintedGame.h"
#include "support/SkeletonTestSprite.h"
#include "support/SpriteChunkWriter.h"

namespace {

// The test reads this area back from (0, 0), and the Python model reshapes the bytes with the same
// two numbers.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// Set by the test before each step and read by DrawCalls during it, so the built-ins and the
// expected poses work from the same frame.
int32_t s_frame = 0;

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// Appends the numbers after the values in head, which suits built-ins that take their sprite and
// names first and numbers after.
std::vector<ScriptValue> Args(std::vector<ScriptValue> head, std::vector<double> reals)
{
    for (double r : reals) head.push_back(ScriptValue::FromReal(r));
    return head;
}

// The drawer's Draw event: the four built-ins, each somewhere of its own.
void DrawCalls(CInstance* self, CInstance*)
{
    // White at alpha 1 leaves the page's colours unchanged, which the model relies on: it copies
    // texels without tinting or blending them.
    const double f = s_frame, white = 0xFFFFFF;
    // The positions, scales and angles in these four calls are repeated by hand for the expected
    // poses in the test, so a change here needs the same change there.
    PaintedGame_Call(self, "draw_skeleton", Args({ScriptValue::FromReal(0), Text("walk"), Text("")},
                                                 {f, 330, 110, -1, 1, 0, white, 1}));
    // This call takes a time in seconds, not a frame: at frame 7 it is 0.5 + 7/30, about 0.733.
    PaintedGame_Call(self, "draw_skeleton_time", Args({ScriptValue::FromReal(0), Text("idle"), Text("")},
                                                      {0.5 + f / 30, 120, 330, 1.5, 1.5, 30, white, 1}));
    // 100001 is the id the room gives to the placed skeleton object, so this draws from that
    // instance rather than from sprite 0.
    PaintedGame_Call(self, "draw_skeleton_instance", Args({ScriptValue::FromReal(100001), Text("walk"), Text("")},
                                                          {f, 330, 330, 1, 1, 45, white, 1}));
    PaintedGame_Call(self, "draw_sprite", {ScriptValue::FromReal(0), ScriptValue::FromReal(f),
                                           ScriptValue::FromReal(520), ScriptValue::FromReal(110)});
}

// The triangles a posed skeleton draws, in draw order: x, y, u, v of each
// corner, as JSON.
std::string Triangles(const Skeleton* skeleton)
{
    std::string out;
    // Nine significant digits are enough to bring a float back exactly. Four such numbers with
    // their commas take at most 63 characters, so the buffer cannot cut them short.
    auto corner = [&](const float* world, const float* uvs, int32_t i) {
        char text[96];
        snprintf(text, sizeof text, "%.9g,%.9g,%.9g,%.9g", world[2 * i], world[2 * i + 1], uvs[2 * i], uvs[2 * i + 1]);
        return std::string(text);
    };
    // Walks drawOrder and not slots, because the model lets a later triangle overwrite an earlier
    // one.
    for (int32_t s = 0; s < skeleton->slotsCount; ++s) {
        Slot* slot = skeleton->drawOrder[s];
        if (slot->attachment == nullptr) continue;
        std::vector<float> world;
        const float* uvs = nullptr;
        std::vector<int32_t> order;
        if (slot->attachment->type == ATTACHMENT_REGION) {
            auto* region = static_cast<RegionAttachment*>(slot->attachment);
            world.resize(8);
            RegionAttachment_ComputeWorldVertices(region, slot->bone, world.data());
            uvs = region->uvs;
            // Two triangles that share the diagonal between corners 1 and 3, counted from 0.
            order = {1, 2, 3, 3, 0, 1};
        } else if (slot->attachment->type == ATTACHMENT_MESH) {
            auto* mesh = static_cast<MeshAttachment*>(slot->attachment);
            // The length counts floats, two for each vertex, as corner() reads them at 2 * i and 2
            // * i + 1.
            world.resize(size_t(mesh->worldVerticesLength));
            MeshAttachment_ComputeWorldVertices(mesh, slot, world.data());
            uvs = mesh->uvs;
            for (int32_t i = 0; i < mesh->trianglesCount; ++i) order.push_back(mesh->triangles[i]);
        }
        // Attachments of other types leave order empty, so the loop does not run and the null uvs
        // are never read. Writing the bound as t + 2 keeps an empty list from wrapping round, as
        // size() - 2 would.
        for (size_t t = 0; t + 2 < order.size(); t += 3)
            out += std::string(out.empty() ? "" : ",") + "[" + corner(world.data(), uvs, order[t]) + "," +
                   corner(world.data(), uvs, order[t + 1]) + "," + corner(world.data(), uvs, order[t + 2]) + "]";
    }
    return out;
}

// Runs after the page's own Python, which supplies page_rgba. Each triangle is filled by
// barycentric weights and overwrites what came before; u = 0.5 on the 64-pixel page gives 32,
// exactly a texel boundary, so that pixel joins the edge mask. The background is taken from pixel
// (0, 0), so nothing may be drawn there. A channel may be off by 1 before a pixel counts as
// different. It prints three counts: differing pixels away from edges, differing pixels on edges,
// and pixels drawn in either picture.
const char* const kRasterModel = R"(
import json, sys
import numpy as np
d = json.load(open(sys.argv[1]))
W, H = d['width'], d['height']
page = page_rgba().astype(np.float64)
drawn = np.frombuffer(bytes.fromhex(d['drawn']), dtype=np.uint8).reshape(H, W, 4)[:, :, :3].astype(np.float64)
# The room's colour, where nothing is drawn.
back = drawn[0, 0].copy()
want = np.zeros((H, W, 3)) + back
cx = np.arange(W)[None, :] + 0.5
cy = np.arange(H)[:, None] + 0.5
edge = np.zeros((H, W), dtype=bool)
for t in d['triangles']:
    p = [t[0:4], t[4:8], t[8:12]]
    (x0, y0, u0, v0), (x1, y1, u1, v1), (x2, y2, u2, v2) = p
    det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if abs(det) < 1e-9:
        continue
    b1 = ((cx - x0) * (y2 - y0) - (x2 - x0) * (cy - y0)) / det
    b2 = ((x1 - x0) * (cy - y0) - (cx - x0) * (y1 - y0)) / det
    b0 = 1 - b1 - b2
    inside = (b0 >= 0) & (b1 >= 0) & (b2 >= 0)
    u = b0 * u0 + b1 * u1 + b2 * u2
    v = b0 * v0 + b1 * v1 + b2 * v2
    ui = np.clip(np.floor(u * 64).astype(int), 0, 63)
    vi = np.clip(np.floor(v * 64).astype(int), 0, 63)
    want[inside] = page[vi, ui][inside][:, :3]
    # Pixel centres on a texel boundary may be sampled from either side.
    ru, rv = u * 64, v * 64
    edge |= inside & ((np.abs(ru - np.round(ru)) < 0.01) | (np.abs(rv - np.round(rv)) < 0.01))
    # Pixels within a pixel of an edge, where rasterisers may differ.
    for (ax, ay, _, _), (bx, by, _, _) in ((p[0], p[1]), (p[1], p[2]), (p[2], p[0])):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        s = np.clip(((cx - ax) * dx + (cy - ay) * dy) / max(length2, 1e-12), 0, 1)
        dist = np.hypot(cx - (ax + s * dx), cy - (ay + s * dy))
        edge |= dist < 1.0
differ = np.any(np.abs(drawn - want) > 1, axis=2)
covered = np.any(want != back, axis=2) | np.any(drawn != back, axis=2)
if d.get('keep'):
    from PIL import Image
    Image.fromarray(np.concatenate([want, drawn], axis=1).astype(np.uint8)).save(d['keep'])
print(int((differ & ~edge).sum()), int((differ & edge).sum()), int(covered.sum()))
)";

}  // namespace

TEST(SkeletonSpriteDraw, ReadBackMatchesTheRasterisedPose)
{
    const STestSkeletonParts parts = TestSkeletonParts();
    ASSERT_FALSE(parts.png.empty());
    SHarnessGame game;
    game.newFormat = false;
    SHarnessSprite skeleton;
    // The lambda keeps its own copy of the parts, so it does not depend on when the record is
    // written.
    skeleton.written = [parts](SSpriteRecordFields* record) {
        SetSkeletonBlob(record, parts.json, parts.atlas, parts.png, 64, 64);
    };
    game.sprites = {skeleton};
    SHarnessObject skel;
    skel.name = "obj_skel";
    skel.sprite = 0;
    // With the speed at 0 the step does not advance image_index, and the frame set by the test is
    // the one drawn.
    skel.events = {{EVENT_CREATE, 0, [](CInstance* self, CInstance*) { self->image_speed = 0; }}};
    SHarnessObject drawer;
    drawer.name = "obj_drawer";
    drawer.events = {{EVENT_DRAW, 0, DrawCalls}};
    game.objects = {skel, drawer};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001, 110, 110), HarnessPlaced(1, 100002)})};
    CEngineHarness harness(std::move(game));
    ASSERT_TRUE(harness.Booted());
    CSkeletonSprite* sprite = Sprite_Get(0)->skeleton;
    ASSERT_TRUE(sprite->IsValid());
    CInstance* own = harness.Instances(0).at(0);
    // The default drawing is rotated too; its expected triangles come from the instance's own
    // skeleton after the step.
    own->SetImageAngle(20);

    for (int32_t frame : {0, 7, 19}) {
        SCOPED_TRACE(frame);
        s_frame = frame;
        // Must come before Step, which draws with it.
        own->image_index = float(frame);
        harness.Step(1);
        const std::vector<uint32_t> pixels = harness.ReadPixels(0, 0, kWidth, kHeight);
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));

        // The same poses, made through the same runtime, in drawing order.
        std::string triangles = Triangles(own->GetSkeletonInstance()->GetSkeleton());
        // No animation is set here although the built-in is passed "walk": the match relies on a
        // new instance starting with that animation.
        CSkeletonInstance mirrored(sprite);
        mirrored.SetSkin("");
        mirrored.UpdateForFrame(frame, nullptr, 330, 110, -1, 1, 0);
        CSkeletonInstance timed(sprite);
        timed.SetAnimation("idle");
        timed.SetSkin("");
        timed.UpdateForTime(0.5f + float(frame) / 30, 120, 330, 1.5f, 1.5f, 30);
        // Starts without a sprite and takes its state from the placed instance, the counterpart of
        // draw_skeleton_instance.
        CSkeletonInstance copy(nullptr);
        copy.CopyFrom(own->GetSkeletonInstance());
        copy.SetSkin("");
        copy.UpdateForFrame(frame, nullptr, 330, 330, 1, 1, 45);
        CSkeletonInstance plain(sprite);
        plain.UpdateForFrame(frame, nullptr, 520, 110, 1, 1, 0);
        // A bare comma joins the parts, so each pose must give at least one triangle for the list
        // to stay valid JSON.
        for (const CSkeletonInstance* si : {&mirrored, &timed, &copy, &plain})
            triangles += "," + Triangles(si->GetSkeleton());

        std::string hex;
        hex.reserve(pixels.size() * 8);
        char word[9];
        for (uint32_t p : pixels) {
            // Writes the low byte first, so the model finds red, green, blue and alpha in that
            // order: 0xFF804020 becomes "204080ff".
            snprintf(word, sizeof word, "%02x%02x%02x%02x", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += word;
        }
        // SKELETON_DRAW_KEEP=<folder> keeps the expected and drawn pictures.
        const char* keep = getenv("SKELETON_DRAW_KEEP");
        // Begins with its own comma because it follows the last member; when the variable is unset
        // it is empty and the model saves no picture.
        const std::string kept = keep != nullptr ? ",\"keep\":\"" + std::string(keep) + "/frame" +
                                                       std::to_string(frame) + ".png\""
                                                 : "";
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(std::string(kTestSkeletonPagePython) + kRasterModel,
                                     "{\"width\":" + std::to_string(kWidth) + ",\"height\":" + std::to_string(kHeight) +
                                         ",\"triangles\":[" + triangles + "],\"drawn\":\"" + hex + "\"" + kept + "}",
                                     &out))
            << out;
        // If the output holds no numbers, covered stays 0 and the first check below fails.
        int inner = -1, edges = -1, covered = 0;
        std::istringstream(out) >> inner >> edges >> covered;
        // Without this, two blank pictures would agree and pass.
        EXPECT_GT(covered, 2000) << "five skeletons drawn";
        EXPECT_EQ(inner, 0) << "pixels away from edges";
        // Integer form of the 2 % limit: with 10000 covered pixels, at most 200 edge pixels may
        // differ.
        EXPECT_LE(edges * 50, covered) << "edge pixels within 2 %";
    }

    // skeleton_collision_draw_set: the default drawing also outlines the
    // box and the bounding polygon, in the draw colour (black here), around
    // the instance and nowhere else.
    auto blackAround = [&](int32_t x0, int32_t y0) {
        // A 60 by 60 square, so (80, 80) surrounds the instance at (110, 110). The count ignores
        // the alpha byte.
        const std::vector<uint32_t> area = harness.ReadPixels(x0, y0, 60, 60);
        return std::count_if(area.begin(), area.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; });
    };
    // The baseline: neither the skeleton nor the room has black pixels here, so any found later
    // belong to the outline.
    EXPECT_EQ(blackAround(80, 80), 0);
    PaintedGame_Call(own, "skeleton_collision_draw_set", {ScriptValue::FromReal(1)});
    // The switch shows only in a new drawing, so another step is needed before reading again.
    harness.Step(1);
    EXPECT_GT(blackAround(80, 80), 20) << "the outline is drawn";
    // This square surrounds the mirrored skeleton at (330, 110), drawn in the same step.
    EXPECT_EQ(blackAround(300, 80), 0) << "draw_skeleton draws no outline";
}
