// Skeleton sprites: the texts' key stream against a Python model, loading
// from a record's block and from files (the save area first, page images
// by their page names, the diagnostic lines), texts that do not parse, and
// the vertex words a posed skeleton writes into the batch.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/SkeletonAnimation_Class.h"
#include "Animation/SkeletonHooks.h"
#include "Animation/SkeletonScramble.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Support/LoadSave.h"
#include "support/ConsoleGuard.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "support/SkeletonTestSprite.h"

namespace {

// Stops at the newline that Python's print adds. A character that is not a hex digit at the start
// of a pair makes stoi throw, which fails the test.
std::vector<uint8_t> Hex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Takes the getter as a member pointer so that one loop serves both animations and skins.
std::vector<std::string> Names(int32_t count, const char* (CSkeletonSprite::*name)(int32_t) const,
                               const CSkeletonSprite& sprite)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back((sprite.*name)(i));
    return names;
}

// Animations, skins and slot triples of a sprite, one text.
std::string Listing(const CSkeletonSprite& sprite)
{
    std::string out;
    for (const std::string& n : Names(sprite.GetAnimationCount(), &CSkeletonSprite::GetAnimationName, sprite))
        out += "animation " + n + "\n";
    for (const std::string& n : Names(sprite.GetSkinCount(), &CSkeletonSprite::GetSkinName, sprite))
        out += "skin " + n + "\n";
    const char *name, *bone, *attachment;
    // There is no slot count to ask for here: GetSlot returns false past the last slot, and that
    // ends the loop.
    for (int32_t i = 0; sprite.GetSlot(i, &name, &bone, &attachment); ++i)
        out += std::string("slot ") + name + " " + bone + " " + attachment + "\n";
    return out;
}

// The order is part of the check: animations, then skins, then each slot with its bone and
// attachment. A slot with no attachment is listed as "(none)".
const char* const kListing = "animation walk\nanimation idle\nskin default\nskin alt\nslot body root body\n"
                             "slot arm arm hand\nslot hit root hitbox\nslot trail root trail\nslot empty root (none)\n";

// Loads sprites without a GL context of its own. The hooks go in before any sprite is loaded, and
// the console is redirected so that tests can compare the lines a load writes; they clear
// m_log.text first when only the next load matters.
class SkeletonSpriteLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        SkeletonHooks_Install();
        // An empty table: the sprite's page texture takes id 0.
        Texture_FreeAll();
        m_parts = TestSkeletonParts();
        ASSERT_FALSE(m_parts.png.empty());
        DebugConsole = &m_log;
    }
    void TearDown() override { Texture_FreeAll(); }

    STestSkeletonParts m_parts;
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

}  // namespace

TEST(SkeletonSprite, TheKeyStreamMatchesThePythonModel)
{
    // 300 bytes are more than one full round of byte values: the steps of 7 (3, 10, 17, ...) reach
    // all 256 before repeating.
    std::vector<uint8_t> plain(300);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 3);
    // The key depends on the position only, never on the data: each byte has the key added, then
    // the key becomes k * (k + 1) modulo 256. A key of 3, for example, is followed by 12 and then
    // 156.
    const std::string script = "import sys\nk = " + std::to_string(kSkeletonScrambleSeed) +
                               "\nout = bytearray()\nfor b in open(sys.argv[1], 'rb').read():\n"
                               "    out.append((b + k) % 256)\n    k = k * (k + 1) % 256\nprint(out.hex())\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, std::string(plain.begin(), plain.end()), &out)) << out;
    std::vector<uint8_t> bytes = Hex(out);
    ASSERT_EQ(bytes.size(), plain.size());
    std::vector<uint8_t> written = plain;
    // Works in place, so it is given a copy and plain stays as the reference for the checks below.
    SkeletonSprite_Scramble(written.data(), int32_t(written.size()));
    EXPECT_EQ(written, bytes) << "the writers' scramble is the model's";
    SkeletonSprite_Unscramble(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(bytes, plain);
    // The key is added one way and taken off the other, so a second pass takes it off again; it
    // does not toggle as an exclusive-or would.
    SkeletonSprite_Unscramble(bytes.data(), int32_t(bytes.size()));
    EXPECT_NE(bytes, plain) << "unscrambling twice is not the plain text";
    std::vector<uint8_t> untouched = plain;
    // A length of zero or less must leave the buffer alone.
    SkeletonSprite_Unscramble(untouched.data(), 0);
    SkeletonSprite_Unscramble(untouched.data(), -5);
    EXPECT_EQ(untouched, plain);
}

// The block is read, never changed: a second load of the same bytes gives
// the same sprite. The page texture lives exactly as long as the sprite.
TEST_F(SkeletonSpriteLoad, ARecordBlockLoadsAndIsLeftAsItWas)
{
    std::vector<uint8_t> blob;
    {
        CSkeletonSprite* sprite = Test_NewSkeletonSprite(m_parts);
        ASSERT_TRUE(sprite->IsValid()) << m_log.text;
        EXPECT_EQ(Listing(*sprite), kListing);
        delete sprite;
    }
    // Made from the same m_parts as the first sprite, so a load that altered its input would show
    // up here.
    CSkeletonSprite* again = Test_NewSkeletonSprite(m_parts);
    ASSERT_TRUE(again->IsValid());
    CSkeletonInstance si(again);
    ASSERT_NE(si.GetSkeleton(), nullptr);
    // The texture id is reached from the posed attachment: the region's rendererObject is the
    // atlas region, whose page holds the id in its own rendererObject.
    const auto* region = static_cast<RegionAttachment*>(si.GetSkeleton()->slots[0]->attachment);
    // Copied as a number because region and its page must not be followed once the sprite is
    // deleted; the last texture check still needs the id.
    const int32_t texture = region->rendererObject->page->rendererObject;
    ASSERT_TRUE(Texture_Exists(texture));
    EXPECT_EQ(Texture_GetEntry(texture)->width, 64);
    EXPECT_EQ(region->rendererObject->page->width, 64);
    // The instance is built on the sprite's data, so it is released before the sprite is deleted.
    si.Release();
    delete again;
    EXPECT_FALSE(Texture_Exists(texture)) << "the page texture goes with the sprite";

    // The page image was registered only for the load: a later atlas finds
    // its page by file, and there is none.
    const std::string text = "x.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    Atlas* atlas = SkeletonHooks_ParseAtlas(text.c_str(), int32_t(text.size()));
    ASSERT_NE(atlas, nullptr);
    // -1 marks a page that got no texture; the atlas itself still parses.
    EXPECT_EQ(atlas->pages->rendererObject, -1);
    Atlas_Dispose(atlas);
}

TEST_F(SkeletonSpriteLoad, TextsThatDoNotParseLeaveASpriteThatDrawsNothing)
{
    const std::string json = m_parts.json, atlas = m_parts.atlas;
    // Both texts are well formed in this case. The second skin's first attachment names a region
    // the atlas lacks, so the load can fail only when the two are brought together.
    SWrittenSkeleton missingRegion = TestSkeleton();
    missingRegion.skins[1].slots[0].attachments[0].path = "nowhere";
    const struct {
        const char* what;
        std::string json, atlas;
    } cases[] = {
        {"JSON cut short, with no terminator in the block", json.substr(0, json.size() / 2), atlas},
        {"no JSON at all", "", atlas},
        {"JSON that is not an object", "[1, 2", atlas},
        {"an atlas cut inside a region", json, atlas.substr(0, atlas.find("xy:") + 2)},
        {"a region the atlas does not have", SkeletonJsonText(missingRegion), atlas},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.text.clear();
        // The page image is the good one in every case, which leaves the texts as the only cause
        // of failure.
        CSkeletonSprite* sprite = Test_NewSkeletonSprite({c.json, c.atlas, m_parts.png});
        EXPECT_FALSE(sprite->IsValid());
        EXPECT_TRUE(m_log.Holds("Skeleton Error:")) << m_log.text;
        // A sprite that failed to load must still answer queries: it has no animations, and an
        // instance made from it has a null skeleton.
        EXPECT_EQ(sprite->GetAnimationCount(), 0);
        CSkeletonInstance si(sprite);
        EXPECT_EQ(si.GetSkeleton(), nullptr);
        delete sprite;
    }
    // Some cases fail with a good atlas, so a page texture may already have been made; none may
    // outlive its sprite. The table can keep its length, so each id is checked and not the count.
    for (int32_t id = 0; id < Texture_Table.count; ++id) EXPECT_FALSE(Texture_Exists(id)) << id;
}

// "<folder><base>.atlas" and ".json" beside each other, the page image by
// its page name from the game's folder; the save area is read first.
TEST_F(SkeletonSpriteLoad, FilesComeFromThePathsFolderAndTheSaveAreaFirst)
{
    CTempDir dir;
    const std::string game = dir.File("game") + "/", save = dir.File("save") + "/";
    std::filesystem::create_directories(game + "sk");
    std::filesystem::create_directories(save);
    CGameFolderScope folders(game, save);
    // The assertion returns from this lambda only: a failed write is recorded, but the test goes
    // on.
    auto put = [](const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(_WriteFile(path.c_str(), bytes.data(), int64_t(bytes.size()))) << path;
    };
    put(game + "sk/hero.atlas", m_parts.atlas);
    put(game + "sk/hero.json", m_parts.json);
    // Put in the game's folder and not in sk/ beside the atlas, because the page name is looked up
    // from there.
    put(game + "skel.png", std::string(m_parts.png.begin(), m_parts.png.end()));

    CSkeletonSprite sprite;
    m_log.text.clear();
    // Only the .json path is passed; the atlas is found from the same folder and base name.
    ASSERT_TRUE(sprite.LoadFromFile("sk/hero.json")) << m_log.text;
    EXPECT_TRUE(sprite.IsValid());
    EXPECT_EQ(Listing(sprite), kListing) << "the files give what the record gives";
    const std::string lines = "First region name: body, x: 0, y: 0\nFirst page name: skel.png, size: 64, 64\n"
                              "Default skin name: default\n";
    EXPECT_TRUE(m_log.text.ends_with(lines)) << m_log.text << "(after the page texture's own line)";
    CSkeletonInstance si(&sprite);
    ASSERT_NE(si.GetSkeleton(), nullptr);
    EXPECT_TRUE(Texture_Exists(static_cast<RegionAttachment*>(si.GetSkeleton()->slots[0]->attachment)
                                   ->rendererObject->page->rendererObject));
    // The same sprite object is loaded again below, so no instance may still be using its present
    // data.
    si.Release();

    // The save area's atlas, with its regions the other way round, wins.
    SWrittenAtlas turned = TestSkeletonAtlas();
    // Swapping the first two regions changes the "First region name" line from body at x 0 to hand
    // at x 32, which tells the two atlas files apart.
    std::swap(turned.pages[0].regions[0], turned.pages[0].regions[1]);
    const std::string turnedText = AtlasText(turned);
    std::filesystem::create_directories(save + "sk");
    put(save + "sk/hero.atlas", turnedText);
    m_log.text.clear();
    // The save area holds only the atlas, so the JSON still comes from the game's folder: each
    // file is looked up separately. The capitals also show that the extension's case does not
    // matter.
    ASSERT_TRUE(sprite.LoadFromFile("sk/hero.JSON"));
    EXPECT_TRUE(m_log.Holds("First region name: hand, x: 32, y: 0\n")) << m_log.text;

    // A bare name is a name of the save area, then of the game's folder.
    put(game + "solo.atlas", m_parts.atlas);
    // The pair is split on purpose, atlas in the game's folder and JSON in the save area, so both
    // places must be searched for one load.
    put(save + "solo.json", m_parts.json);
    EXPECT_TRUE(sprite.LoadFromFile("solo.json"));

    m_log.text.clear();
    // The sprite was valid before this call; a failed load must not leave the earlier skeleton in
    // place.
    EXPECT_FALSE(sprite.LoadFromFile("sk/nobody.json"));
    EXPECT_FALSE(sprite.IsValid());
    EXPECT_EQ(m_log.text, "") << "a missing file says nothing";
    put(game + "sk/bad.atlas", m_parts.atlas);
    // Valid JSON with a number where the bone's name should be text. Unlike a missing file, this
    // has to write an error line.
    put(game + "sk/bad.json", "{\"bones\": [{\"name\": 5}]}");
    EXPECT_FALSE(sprite.LoadFromFile("sk/bad.json"));
    EXPECT_TRUE(m_log.Holds("Error: ")) << m_log.text;
    EXPECT_FALSE(sprite.IsValid());
}

// ------------------------------------------------------------ vertex words

namespace {

// Draws into the batch and reads the vertices back before they are flushed. The context is
// declared before the device, so it is made first and destroyed last, and TearDown deletes the
// sprite while both still exist.
class SkeletonSpriteWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        SkeletonHooks_Install();
        const STestSkeletonParts parts = TestSkeletonParts();
        ASSERT_FALSE(parts.png.empty());
        m_sprite = Test_NewSkeletonSprite(parts);
        ASSERT_TRUE(m_sprite->IsValid());
        Bone_SetYDown(1);
        // Empties the batch so that the tests count only their own vertices.
        Batch_Flush();
    }
    void TearDown() override
    {
        // Drops vertices still waiting in the batch before the sprite that owns their texture is
        // deleted.
        Batch_Reset();
        delete m_sprite;
        // The depth is a global, so it is put back for the tests that follow.
        CurrentDrawDepth = 0;
    }

    CConsoleStateGuard m_consoles;
    CTestGLContext m_gl{64, 64};
    CTestDrawingDevice m_device{64, 64};
    CSkeletonSprite* m_sprite = nullptr;
};

}  // namespace

// The body's region gives six vertices (corners 2, 3, 4 and 4, 1, 2), the
// arm's twelve-index mesh twelve; the box, the path and the empty slot
// none. Every vertex takes the drawing depth and the tinted colour.
TEST_F(SkeletonSpriteWords, RegionsAndMeshesWriteTheirTrianglesInTheTintedColour)
{
    // A value other than the default 0, so that a vertex which ignored the depth would be noticed.
    CurrentDrawDepth = 7.5f;
    // The colour has red in its low byte: 0x0080FF is red 255, green 128, blue 0. The alpha of 0.5
    // becomes 127, since 127.5 is cut and not rounded up.
    m_sprite->DrawFrame(nullptr, nullptr, 0, 0x0080FF, nullptr, 20, 30, 1, 1, 0, 0.5f);
    const std::vector<STestQuadVertex> drawn = Test_BatchQuadVertices();
    ASSERT_EQ(drawn.size(), 18u);
    for (const STestQuadVertex& v : drawn) {
        EXPECT_EQ(v.z, 7.5f);
        EXPECT_EQ(v.colour & 0xFF, 255u);
        EXPECT_EQ((v.colour >> 8) & 0xFF, 128u);
        EXPECT_EQ((v.colour >> 16) & 0xFF, 0u);
        EXPECT_EQ(v.colour >> 24, 127u);
    }
    // A separate instance posed with the same frame, position and scale supplies the expected
    // corners, so no coordinates are written out by hand.
    CSkeletonInstance si(m_sprite);
    si.UpdateForFrame(0, nullptr, 20, 30, 1, 1, 0);
    Slot* body = si.GetSkeleton()->slots[0];
    auto* region = static_cast<RegionAttachment*>(body->attachment);
    float world[8];
    RegionAttachment_ComputeWorldVertices(region, body->bone, world);
    // Counted from 0 here, so these are the corners 2, 3, 4 and 4, 1, 2 named above the test.
    const int32_t corners[6] = {1, 2, 3, 3, 0, 1};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].x, world[2 * corners[i]]);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].y, world[2 * corners[i] + 1]);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].u, region->uvs[2 * corners[i]]);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].v, region->uvs[2 * corners[i] + 1]);
    }
    // Vertices 0 and 2 are corners 1 and 3, which lie opposite each other. Their midpoint is the
    // region's centre, so at x 20 the two add up to 40.
    EXPECT_FLOAT_EQ(drawn[0].x + drawn[2].x, 40.0f) << "the region is centred on the root at x 20";
}

// The collision outline: four lines round the box and one a polygon edge,
// each as Graphics_DrawLine writes it.
TEST_F(SkeletonSpriteWords, TheCollisionOutlineIsTheBoxAndTheBoxPolygons)
{
    // Measures how many vertices one line takes instead of assuming a number; the reset then
    // clears it away so that it is not counted with the outline.
    Graphics_DrawLine(0, 0, 10, 10);
    const int32_t perLine = Batch_GetState().count;
    ASSERT_GT(perLine, 0);
    Batch_Reset();
    m_sprite->DrawCollisionFrame(nullptr, 0, 20, 30, 1, 1, 0);
    EXPECT_EQ(Batch_GetState().count, 8 * perLine) << "4 box sides and 4 polygon edges";
}

// A mesh larger than the batch goes in runs of whole triangles: the last
// run is what the batch holds at the end.
TEST_F(SkeletonSpriteWords, AMeshLargerThanTheBatchIsDrawnInWholeTriangles)
{
    SWrittenSkeleton big = TestSkeleton();
    std::vector<int>& triangles = big.skins[0].slots[1].attachments[0].triangles;
    // A copy, because inserting a vector's own range into itself is not allowed. The twelve
    // indices are repeated until there are 16500, which is 1375 copies.
    const std::vector<int> one = triangles;
    while (triangles.size() < 16500) triangles.insert(triangles.end(), one.begin(), one.end());
    const int32_t indices = int32_t(triangles.size());
    STestSkeletonParts parts = TestSkeletonParts();
    parts.json = SkeletonJsonText(big);
    CSkeletonSprite* sprite = Test_NewSkeletonSprite(parts);
    ASSERT_TRUE(sprite->IsValid());
    CSkeletonInstance si(sprite);
    si.UpdateForFrame(0, nullptr, 20, 30, 1, 1, 0);
    Slot* arm = Skeleton_FindSlot(si.GetSkeleton(), "arm");
    // Draws this one slot directly, with a colour that is already packed, so the batch receives
    // nothing but the mesh.
    CSkeletonSprite::DrawMesh(arm, 0xFFFFFFFF);
    // The division rounds down to whole triangles: a batch of 16384 vertices would take runs of
    // 16383 and leave 117 of the 16500 indices for the last one.
    const int32_t run = Batch_GetMaxVertices() / 3 * 3;
    // Makes sure the mesh really overflows the batch. The remainder checked below also assumes a
    // single full run, so the index count must stay within two runs if the batch size changes.
    ASSERT_GT(indices, run);
    const std::vector<STestQuadVertex> last = Test_BatchQuadVertices();
    EXPECT_EQ(int32_t(last.size()), indices - run);
    EXPECT_EQ(last.size() % 3, 0u);
    EXPECT_EQ(last.back().colour, 0xFFFFFFFFu);
    si.Release();
    delete sprite;
}
