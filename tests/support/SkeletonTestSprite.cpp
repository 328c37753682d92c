/*
 * Describes one small skeleton, its atlas and its page image, and turns them into a loaded sprite.
 * The written structs become JSON and atlas text, Python supplies the PNG bytes, and the three
 * parts are packed into one block for the sprite's loader. The PNG is made once and kept for later
 * calls. The sprites are created with new and handed to the caller.
 */
#include "support/SkeletonTestSprite.h"

#include <gtest/gtest.h>

#include "Animation/SkeletonAnimation_Class.h"
#include "Animation/SkeletonScramble.h"
#include "support/Oracle.h"

namespace {

SWrittenAttachment Attachment(const std::string& key, const std::string& type)
{
    SWrittenAttachment a;
    a.key = key;
    a.type = type;
    return a;
}

SWrittenAttachment Body(const std::string& path)
{
    SWrittenAttachment a = Attachment("body", "region");
    a.path = path;
    a.width = 16;
    a.height = 16;
    return a;
}

SWrittenAttachment Hand()
{
    SWrittenAttachment a = Attachment("hand", "mesh");
    // Three columns (x 0, 8, 16) by two rows (y -8, 8), so a vertex's index is row x 3 + column.
    // Each of the two squares is split into two triangles, and v runs against y: the row at -8 has
    // v 1. All six vertices lie on the outline, hence the hull of 6.
    a.vertices = {0, -8, 8, -8, 16, -8, 0, 8, 8, 8, 16, 8};
    a.uvs = {0, 1, 0.5f, 1, 1, 1, 0, 0, 0.5f, 0, 1, 0};
    a.triangles = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    a.hull = 6;
    return a;
}

SWrittenAttachment HitBox()
{
    SWrittenAttachment a = Attachment("hitbox", "boundingbox");
    a.vertexCount = 4;
    // x, y pairs: vertexCount x 2 numbers, which marks the vertices as unweighted.
    a.vertices = {-5.1f, -4, 5.1f, -4, 5.1f, 6, -5.1f, 6};
    return a;
}

SWrittenAttachment Trail()
{
    SWrittenAttachment a = Attachment("trail", "path");
    a.vertexCount = 6;
    a.vertices = {0, 0, 4, 4, 8, 0, 12, -4, 16, 0, 20, 4};
    // One length for each three vertices: 6 / 3 = 2.
    a.lengths = {10, 20};
    return a;
}

SWrittenAnimation Turning(const std::string& name, float duration, float degrees)
{
    SWrittenAnimation a{name};
    // Neither key has a curve, so the turn is linear: "walk" has reached 45 degrees at 0.5 s.
    a.bones = {{"arm", {{"rotate", {SWrittenKey{0}.Real("angle", 0), SWrittenKey{duration}.Real("angle", degrees)}}}}};
    return a;
}

}  // namespace

// The formula stays within a byte over the page: pixel (63, 63) is red 252, green 252, blue 3.
const char* const kTestSkeletonPagePython = R"(
def page_rgba():
    import numpy as np
    y, x = np.mgrid[0:64, 0:64]
    return np.stack([4 * x, 4 * y, 255 - 2 * (x + y), np.full((64, 64), 255)], axis=-1).astype(np.uint8)
)";

SWrittenSkeleton TestSkeleton()
{
    SWrittenSkeleton s;
    SWrittenBone root, arm;
    root.name = "root";
    arm.name = "arm";
    arm.parent = "root";
    arm.x = 10;
    arm.length = 20;
    s.bones = {root, arm};
    // The order matters beyond drawing: Test_NewBoxlessSkeletonSprite finds the "hit" slot by its
    // index 2. The third member is the colour, left out of the JSON when empty.
    s.slots = {{"body", "root", "", "body"},
               {"arm", "arm", "", "hand"},
               {"hit", "root", "", "hitbox"},
               {"trail", "root", "", "trail"},
               {"empty", "root"}};
    // Both skins use the key "body", so changing the skin swaps the picture; the empty path in
    // "default" is left out, and the region is then found by the key.
    s.skins = {{"default", {{"body", {Body("")}}, {"arm", {Hand()}}, {"hit", {HitBox()}}, {"trail", {Trail()}}}},
               {"alt", {{"body", {Body("hand")}}}}};
    s.events = {{"step", 7, 2.5f, "left"}};
    SWrittenAnimation walk = Turning("walk", 1, 90);
    walk.events = {SWrittenKey{0.5f}.Text("name", "step")};
    s.animations = {walk, Turning("idle", 2, 45)};
    return s;
}

SWrittenAtlas TestSkeletonAtlas()
{
    SWrittenAtlasPage page;
    page.name = "skel.png";
    page.width = 64;
    page.height = 64;
    page.filter = {"Nearest", "Nearest"};
    page.regions = {{"body", false, 0, 0, 16, 16, {}, {}, 16, 16, 0, 0},
                    {"hand", false, 32, 0, 16, 16, {}, {}, 16, 16, 0, 0}};
    return {{page}};
}

STestSkeletonParts TestSkeletonParts()
{
    static std::vector<uint8_t> png;
    // Only a successful run fills the cache; after a failure the next call tries Python again.
    if (png.empty()) {
        const std::string script = std::string(kTestSkeletonPagePython) +
                                   "import io, sys\nfrom PIL import Image\nout = io.BytesIO()\n"
                                   "Image.fromarray(page_rgba(), 'RGBA').save(out, 'PNG')\n"
                                   "sys.stdout.write(out.getvalue().hex())\n";
        std::string hex;
        EXPECT_TRUE(Oracle_RunPython(script, "", &hex)) << hex;
        // Two hex digits make one byte: "89" becomes 137, the first byte of a PNG.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) png.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return {SkeletonJsonText(TestSkeleton()), AtlasText(TestSkeletonAtlas()), png};
}

CSkeletonSprite* Test_NewSkeletonSprite(const STestSkeletonParts& parts)
{
    // The texts are scrambled in copies, so the same parts can be used for more sprites.
    std::vector<uint8_t> block(parts.json.begin(), parts.json.end());
    SkeletonSprite_Scramble(block.data(), int32_t(block.size()));
    std::vector<uint8_t> atlas(parts.atlas.begin(), parts.atlas.end());
    SkeletonSprite_Scramble(atlas.data(), int32_t(atlas.size()));
    // The loader gets one block and three sizes, so the order must be JSON, atlas, PNG with no
    // gaps. Each text was scrambled separately before being joined; the PNG goes in as it is.
    block.insert(block.end(), atlas.begin(), atlas.end());
    block.insert(block.end(), parts.png.begin(), parts.png.end());
    auto* sprite = new CSkeletonSprite();
    sprite->LoadFromMemory(block.data(), int32_t(parts.json.size()), int32_t(parts.atlas.size()),
                           int32_t(parts.png.size()), 64, 64);
    return sprite;
}

CSkeletonSprite* Test_NewBoxlessSkeletonSprite()
{
    SWrittenSkeleton written = TestSkeleton();
    // An empty attachment name is left out of the slot's JSON, so the slot starts with nothing
    // shown although the skin still holds the box.
    written.slots[2].attachment.clear();
    return Test_NewSkeletonSprite({SkeletonJsonText(written), AtlasText(TestSkeletonAtlas()), {}});
}
