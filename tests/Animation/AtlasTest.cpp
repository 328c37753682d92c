// Texture atlases: texts laid out line by line from the atlas grammar
// (pages with and without a size line, regions with and without nine-patch
// lines, CRLF line ends), the name tables, region lookup, every malformed
// form, and the engine's page textures from a registered PNG or from files.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Animation/Runtime/Atlas.h"
#include "Animation/SkeletonHooks.h"
#include "Graphics/TexturePages.h"
#include "Support/LoadSave.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// The fixture that several tests parse, whose region order they rely on: "head" has neither split
// nor pad, "images/head" has a split only, "dir/" has both. A blank line comes first, two blank
// lines stand between the pages, and the last line has no line end, so those cases run wherever
// this text is parsed.
const char* const kTwoPages =
    "\n"
    "one.png\n"
    "size: 256,128\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "head\n"
    "  rotate: true\n"
    "  xy: 10, 20\n"
    "  size: 30, 40\n"
    "  orig: 30, 40\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "images/head\n"
    "  rotate: false\n"
    "  xy: 50, 60\n"
    "  size: 5, 6\n"
    "  split: 1, 2, 3, 4\n"
    "  orig: 7, 8\n"
    "  offset: 1, 2\n"
    "  index: 3\n"
    "\n"
    "\n"
    "two.png\n"
    "format: Alpha\n"
    "filter: Nearest\n"
    "repeat: xy\n"
    "dir/\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 1, 1\n"
    "  split: 1,1,1,1\n"
    "  pad: 2,2,2,2\n"
    "  orig: 9, 9\n"
    "  offset: 0, 0\n"
    "  index: 0";

// Only the line feeds already there gain a carriage return, so a text whose last line is open, as
// in kTwoPages, stays open.
std::string WithCrlf(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Owns one parsed atlas for the length of a scope, so a failed ASSERT that leaves the test early
// still disposes it. The pointer is null when the text was refused, so tests check it before use.
// Do not copy one: each copy's destructor would dispose the same atlas.
struct SAtlas {
    explicit SAtlas(const std::string& text, const char* folder = "")
        : atlas(Atlas_Create(text.c_str(), int32_t(text.size()), folder, nullptr))
    {
    }
    ~SAtlas() { Atlas_Dispose(atlas); }
    Atlas* atlas;
};

// Flattens the atlas's linked list so tests can index it. The regions of all pages hang on this
// one list in file order: for kTwoPages, 0 and 1 belong to the first page and 2 to the second. The
// pointers are borrowed and end with the atlas.
std::vector<const AtlasRegion*> Regions(const Atlas* atlas)
{
    std::vector<const AtlasRegion*> regions;
    for (const AtlasRegion* r = atlas->regions; r != nullptr; r = r->next) regions.push_back(r);
    return regions;
}

// One page with the given header lines and one plain region.
std::string OnePage(const std::string& header)
{
    // The header is pasted in as it stands, so it must end in its own line end, or the region's
    // name "r" would run into the last header line. The result ends in a line end too, so appended
    // text starts a new line, and an added "\n" makes the empty line that ends the page.
    return "p.png\n" + header + "r\n  rotate: false\n  xy: 0, 0\n  size: 1, 1\n  orig: 1, 1\n  offset: 0, 0\n"
                                "  index: -1\n";
}

// Makes a real PNG of one solid colour by running Pillow in Python, so the image decoder is tried
// on a file it did not write. Needs Python with Pillow. The bytes travel as hexadecimal text
// because the script hands its result back by printing it.
std::string PillowPng(int width, int height)
{
    static const char* kScript = R"(
import io, sys
from PIL import Image
width, height = (int(t) for t in open(sys.argv[1]).read().split())
image = Image.new('RGBA', (width, height), (200, 40, 10, 255))
out = io.BytesIO()
image.save(out, 'PNG')
print(out.getvalue().hex())
)";
    std::string hex;
    // EXPECT rather than ASSERT, since a gtest ASSERT can only be used in a function that returns
    // void. After a failed run the code goes on and decodes whatever the script gave.
    EXPECT_TRUE(Oracle_RunPython(kScript, std::to_string(width) + " " + std::to_string(height), &hex)) << hex;
    std::string bytes;
    // Two digits make one byte, so "89" becomes 0x89. The loop ends at the line end that print
    // adds, and the i + 1 bound keeps a lone last digit from being read as a pair.
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        bytes += char(strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// Page textures on an empty texture table: the first page takes id 0, a
// real texture that must go with its atlas like any other; a page without
// one holds -1.
class AtlasTextures : public ::testing::Test {
protected:
    // Empties the table before the test as well as after, so textures left by tests outside this
    // fixture cannot shift the ids or be counted.
    void SetUp() override { Texture_FreeAll(); }
    void TearDown() override { Texture_FreeAll(); }
};

}  // namespace

TEST(SkeletonAtlas, PagesAndRegionsAsTheGrammarReadsThemWithEitherLineEnd)
{
    // Both forms go through the same checks, so a carriage return left on a name or a value would
    // show up in the second round.
    for (const std::string& text : {std::string(kTwoPages), WithCrlf(kTwoPages)}) {
        SAtlas parsed(text);
        ASSERT_NE(parsed.atlas, nullptr);
        const AtlasPage* one = parsed.atlas->pages;
        ASSERT_NE(one, nullptr);
        const AtlasPage* two = one->next;
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->next, nullptr);
        EXPECT_STREQ(one->name, "one.png");
        EXPECT_EQ(one->width, 256);
        EXPECT_EQ(one->height, 128);
        EXPECT_EQ(one->format, ATLAS_FORMAT_RGBA8888);
        EXPECT_EQ(one->minFilter, ATLAS_FILTER_LINEAR);
        EXPECT_EQ(one->magFilter, ATLAS_FILTER_LINEAR);
        EXPECT_EQ(one->uWrap, ATLAS_WRAP_CLAMP_TO_EDGE);
        EXPECT_EQ(one->vWrap, ATLAS_WRAP_CLAMP_TO_EDGE);
        EXPECT_EQ(one->atlas, parsed.atlas);
        // No size line: the first line after the name is the format.
        EXPECT_STREQ(two->name, "two.png");
        EXPECT_EQ(two->width, 0);
        EXPECT_EQ(two->format, ATLAS_FORMAT_ALPHA);
        EXPECT_EQ(two->minFilter, ATLAS_FILTER_NEAREST);
        EXPECT_EQ(two->magFilter, ATLAS_FILTER_UNKNOWN) << "decided: one filter value leaves the other 0";
        EXPECT_EQ(two->uWrap, ATLAS_WRAP_REPEAT);
        EXPECT_EQ(two->vWrap, ATLAS_WRAP_REPEAT);

        const auto regions = Regions(parsed.atlas);
        ASSERT_EQ(regions.size(), 3u);
        const AtlasRegion* head = regions[0];
        EXPECT_STREQ(head->name, "head");
        EXPECT_EQ(head->page, one);
        EXPECT_EQ(head->rotate, 1);
        // The corners are pixels divided by the page size. This region is rotated, so its width
        // and height change places on the page: the right edge is x 10 + height 40 = 50 of 256,
        // the bottom edge y 20 + width 30 = 50 of 128. Unrotated they would be 40 and 60.
        EXPECT_FLOAT_EQ(head->u, 10.0f / 256);
        EXPECT_FLOAT_EQ(head->v, 20.0f / 128);
        EXPECT_FLOAT_EQ(head->u2, 50.0f / 256);
        EXPECT_FLOAT_EQ(head->v2, 50.0f / 128);
        EXPECT_EQ(head->index, -1);
        EXPECT_EQ(head->splits, nullptr);
        // A split line without a pad line: the next line is the original size.
        const AtlasRegion* images = regions[1];
        ASSERT_NE(images->splits, nullptr);
        EXPECT_EQ(std::vector<int32_t>(images->splits, images->splits + 4), (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(images->pads, nullptr);
        EXPECT_EQ(images->originalWidth, 7);
        EXPECT_EQ(images->originalHeight, 8);
        EXPECT_EQ(images->offsetX, 1);
        EXPECT_EQ(images->offsetY, 2);
        EXPECT_EQ(images->index, 3);
        EXPECT_EQ(images->rotate, 0);
        // Not rotated, so the width counts along x: 50 + 5 = 55.
        EXPECT_FLOAT_EQ(images->u2, 55.0f / 256);
        const AtlasRegion* dir = regions[2];
        EXPECT_EQ(dir->page, two);
        // With both split and pad present, the line after them must still be taken as the original
        // size, which the 9 below confirms.
        ASSERT_NE(dir->pads, nullptr);
        EXPECT_EQ(dir->pads[3], 2);
        EXPECT_EQ(dir->originalWidth, 9);
    }
}

// The expected numbers are written out rather than named, so renumbering the enums fails here. A
// value that is only the beginning of names, such as "RGB", "MipMap" or nothing at all, is
// expected as 7, while one that begins no name, such as "Foo" or "Bad", gives 0. For repeat, "x"
// sets only uWrap to 2, "y" only vWrap and "xy" both; the other values, "yx" and an empty one
// included, leave both at 1.
TEST(SkeletonAtlas, NameTablesAndRepeatValues)
{
    struct SCase {
        const char* header;
        int32_t format, minFilter, magFilter, uWrap, vWrap;
    } cases[] = {
        {"format: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n", 7, 2, 2, 1, 1},
        {"format: Foo\nfilter: Nearest,MipMap\nrepeat: x\n", 0, 1, 7, 2, 1},
        {"format:\nfilter: ,Bad\nrepeat: y\n", 7, 7, 0, 1, 2},
        {"format: RGB\nfilter: MipMapNearestNearest,Linear\nrepeat: xy\n", 7, 4, 2, 2, 2},
        {"format: Alpha,x,y\nfilter: Linear\nrepeat:\n", 1, 2, 0, 1, 1},
        {"size: 4,4\nformat: RGB565\nfilter: a,b,c,d\nrepeat: n\n", 4, 0, 0, 1, 1},
        {"format: RGBA4444\nfilter: Nearest,Nearest\nrepeat: yx\n", 5, 1, 1, 1, 1},
    };
    for (const SCase& c : cases) {
        // Each row's header stands between the page name and one valid region, so only the header
        // differs from case to case.
        SAtlas parsed(OnePage(c.header));
        ASSERT_NE(parsed.atlas, nullptr) << c.header;
        const AtlasPage* page = parsed.atlas->pages;
        EXPECT_EQ(page->format, c.format) << c.header;
        EXPECT_EQ(page->minFilter, c.minFilter) << c.header;
        EXPECT_EQ(page->magFilter, c.magFilter) << c.header;
        EXPECT_EQ(page->uWrap, c.uWrap) << c.header;
        EXPECT_EQ(page->vWrap, c.vWrap) << c.header;
    }
}

TEST(SkeletonAtlas, RegionsAreFoundByNameOrByTheLastPartOfAPath)
{
    SAtlas parsed(kTwoPages);
    ASSERT_NE(parsed.atlas, nullptr);
    const auto regions = Regions(parsed.atlas);
    // Region by region, in file order: "head" answers "images/head" before
    // the later region of that exact name is reached.
    EXPECT_EQ(Atlas_FindRegion(parsed.atlas, "images/head"), regions[0]);
    EXPECT_EQ(Atlas_FindRegion(parsed.atlas, "head"), regions[0]);
    // A path is also tried by what follows its last slash, here "head", whatever folders come
    // before it.
    EXPECT_EQ(Atlas_FindRegion(parsed.atlas, "a/b/head"), regions[0]);
    EXPECT_EQ(Atlas_FindRegion(parsed.atlas, "dir/"), regions[2]);
    EXPECT_EQ(Atlas_FindRegion(parsed.atlas, "head/"), nullptr) << "a name ending in '/' is matched whole only";
    // Letter case counts.
    EXPECT_EQ(Atlas_FindRegion(parsed.atlas, "Head"), nullptr);
    EXPECT_EQ(Atlas_FindRegion(parsed.atlas, nullptr), nullptr);

    // The plain "r" from OnePage comes first and "images/r" is added after it on the same page,
    // since no empty line stands between them.
    const std::string reordered = OnePage("format: Alpha\nfilter: Linear,Linear\nrepeat: none\n") +
                                  "images/r\n  rotate: false\n  xy: 0, 0\n  size: 1, 1\n  orig: 1, 1\n"
                                  "  offset: 0, 0\n  index: -1\n";
    SAtlas other(reordered);
    ASSERT_NE(other.atlas, nullptr);
    EXPECT_EQ(Atlas_FindRegion(other.atlas, "images/r"), other.atlas->regions) << "the earlier \"r\" wins";
}

TEST(SkeletonAtlas, EmptyLinesEndPagesAndAnEmptyTextIsAnEmptyAtlas)
{
    SAtlas empty("");
    ASSERT_NE(empty.atlas, nullptr);
    EXPECT_EQ(empty.atlas->pages, nullptr);
    // Lines holding only blanks, a tab or a carriage return count as empty, so none of them starts
    // a page.
    SAtlas blank("\n\n \r\n\t\n");
    ASSERT_NE(blank.atlas, nullptr);
    EXPECT_EQ(blank.atlas->pages, nullptr);
    // A text need not end in a line end, and the length bounds it: what
    // lies after it is never read.
    const std::string text = OnePage("format: Alpha\nfilter: Linear,Linear\nrepeat: none\n") +
                             "\n\nsecond.png\nformat: A\nfilter: L\nrepeat: none" + "\nnot a region";
    // The 13 bytes left out are "\nnot a region", so the given length ends right after "repeat:
    // none", with no line end. Were the length ignored, "not a region" would be read as the start
    // of a region.
    Atlas* cut = Atlas_Create(text.c_str(), int32_t(text.size() - 13), "", nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_STREQ(cut->pages->next->name, "second.png");
    // The second page has no region, so the only one in the list is the first page's "r".
    EXPECT_EQ(cut->regions->next, nullptr);
    Atlas_Dispose(cut);
}

// Each text is a complete page followed by a broken one, so the parser has already made a texture
// when it meets the fault. It must then give back null and leave no texture in the table.
TEST_F(AtlasTextures, EveryMalformedFormGivesNoneAndFreesThePagesTexturesMadeSoFar)
{
    const std::string png = PillowPng(2, 2);
    // Registered once, before the loop, so that pages get a texture although no image file exists.
    SkeletonHooks_RegisterPageImage(reinterpret_cast<const uint8_t*>(png.data()), int32_t(png.size()), 2, 2);
    const std::string good = OnePage("format: Alpha\nfilter: Linear,Linear\nrepeat: none\n") + "\n";
    // The tails follow the grammar downwards: each loses a colon or breaks off at a page line or a
    // region line, the later ones after the optional split and pad lines.
    const char* const malformed[] = {
        "q.png\nsize 1,2\nformat: A\nfilter: L,L\nrepeat: none\n",
        "q.png\nsize: 1,2\n",
        "q.png\nsize: 1,2\nformat A\nfilter: L,L\nrepeat: none\n",
        "q.png\nformat: A\nfilter L,L\nrepeat: none\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat none\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate false\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate: false\n  xy: 5\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate: false\n  xy: 5, 5\n  size: 1, 2, 3\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate: false\n  xy: 5, 5\n  size: 1, 2\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate: false\n  xy: 5, 5\n  size: 1, 2\n"
        "  split: 1,2,3,4\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate: false\n  xy: 5, 5\n  size: 1, 2\n"
        "  split: 1,2,3,4\n  pad: 1,2,3,4\n  orig 1, 2\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate: false\n  xy: 5, 5\n  size: 1, 2\n"
        "  orig: 1, 2\n  offset: 0, 0\n",
        "q.png\nformat: A\nfilter: L,L\nrepeat: none\nr2\n  rotate: false\n  xy: 5, 5\n  size: 1, 2\n"
        "  orig: 1, 2\n  offset: 0, 0\n  index -1\n",
    };
    for (const char* tail : malformed) {
        const std::string text = good + tail;
        EXPECT_EQ(SkeletonHooks_ParseAtlas(text.c_str(), int32_t(text.size())), nullptr) << tail;
        // Looks at the whole table instead of known ids, because a refused text returns no atlas
        // to read ids from.
        for (int32_t id = 0; id < Texture_Table.count; ++id) EXPECT_FALSE(Texture_Exists(id)) << tail << "texture " << id;
    }
    // Guards the loop above, which would pass without checking anything if no texture had ever
    // been made. The count still covers slots whose texture is gone.
    EXPECT_GE(Texture_Table.count, 1) << "the first page was given a texture each time";
}

TEST_F(AtlasTextures, ARegisteredImageTexturesEveryPageAndSetsTheirSize)
{
    const std::string png = PillowPng(8, 4);
    // The image is 8 by 4 but is registered as 64 by 32, so the test can tell the texture's size
    // from the page's.
    SkeletonHooks_RegisterPageImage(reinterpret_cast<const uint8_t*>(png.data()), int32_t(png.size()), 64, 32);
    std::string text = kTwoPages;
    Atlas* atlas = SkeletonHooks_ParseAtlas(text.c_str(), int32_t(text.size()));
    ASSERT_NE(atlas, nullptr);
    const AtlasPage* one = atlas->pages;
    const AtlasPage* two = one->next;
    for (const AtlasPage* page : {one, two}) {
        ASSERT_TRUE(Texture_Exists(page->rendererObject));
        EXPECT_EQ(Texture_GetEntry(page->rendererObject)->width, 8);
        EXPECT_EQ(Texture_GetEntry(page->rendererObject)->height, 4);
        EXPECT_EQ(page->width, 64) << "the registered size replaces the size line";
        EXPECT_EQ(page->height, 32);
    }
    // One registered image serves both pages, yet each page has a texture of its own, so disposing
    // one page's texture cannot take the other's.
    EXPECT_NE(one->rendererObject, two->rendererObject);
    // Divided by the registered 64 and not by the 256 of the size line, so the page size must be
    // replaced before the regions' corners are worked out.
    EXPECT_FLOAT_EQ(atlas->regions->u, 10.0f / 64);

    // Released with disposal off, the textures stay; with it on, they go.
    const int32_t ids[] = {one->rendererObject, two->rendererObject};
    Atlas_Dispose(atlas);
    for (int32_t id : ids) EXPECT_TRUE(Texture_Exists(id));
    atlas = Atlas_Create(text.c_str(), int32_t(text.size()), "", nullptr);
    const int32_t again[] = {atlas->pages->rendererObject, atlas->pages->next->rendererObject};
    // The switch belongs to no atlas, so it is turned on for this one disposal and off again at
    // once. Left on, it would also act on atlases disposed later.
    SkeletonHooks_SetTextureDisposal(true);
    Atlas_Dispose(atlas);
    SkeletonHooks_SetTextureDisposal(false);
    for (int32_t id : again) EXPECT_FALSE(Texture_Exists(id));

    // A registration that does not decode leaves the page untextured, at
    // the size its text gave.
    SkeletonHooks_RegisterPageImage(reinterpret_cast<const uint8_t*>("not a png"), 9, 64, 32);
    // The 9 passed above is the length of "not a png", without its terminating zero.
    SAtlas broken(text);
    ASSERT_NE(broken.atlas, nullptr);
    EXPECT_EQ(broken.atlas->pages->rendererObject, -1);
    EXPECT_EQ(broken.atlas->pages->width, 256);
}

// The two page.png files differ in size, 8 by 8 in the bundle and 4 by 2 in the save area, so the
// page's size tells which one was read.
TEST_F(AtlasTextures, PageImagesComeFromTheSaveAreaFirstThenTheBundle)
{
    CTempDir dir;
    const std::string game = dir.File("game") + "/", save = dir.File("save") + "/";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(save);
    // Declared after the temporary directory, so it is destroyed first and the folders are put
    // back before the directory goes.
    CGameFolderScope folders(game, save);
    const std::string bundled = PillowPng(8, 8), saved = PillowPng(4, 2);
    ASSERT_TRUE(_WriteFile((game + "page.png").c_str(), bundled.data(), int64_t(bundled.size())));
    ASSERT_TRUE(_WriteFile((game + "bad.png").c_str(), "junk", 4));
    const std::string header = "size: 100,50\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    const std::string text = "page.png\n" + header + "\nbad.png\n" + header + "\nmissing.png\n" + header;

    // Parses the text afresh on each call, so the files are looked up again. The first page must
    // take its image's size in place of 100 by 50; the page with junk bytes and the page with no
    // file keep the text's size and hold -1, without making the whole parse fail.
    auto check = [&](int32_t width, int32_t height) {
        SAtlas parsed(text);
        ASSERT_NE(parsed.atlas, nullptr);
        const AtlasPage* page = parsed.atlas->pages;
        ASSERT_TRUE(Texture_Exists(page->rendererObject));
        EXPECT_EQ(page->width, width);
        EXPECT_EQ(page->height, height);
        for (const AtlasPage* unread : {page->next, page->next->next}) {
            EXPECT_EQ(unread->rendererObject, -1) << unread->name;
            EXPECT_EQ(unread->width, 100) << unread->name;
        }
    };
    // Runs before the save file is written, when only the bundle has the page. The second call
    // repeats it with both files present.
    check(8, 8);
    ASSERT_TRUE(LoadSave_WriteSaveFile("page.png", saved.data(), int64_t(saved.size())));
    check(4, 2);
}

TEST(SkeletonAtlas, PageImagePathsJoinTheFolderAndTheFileReaderFindsIt)
{
    // Static because the hook is a lambda without captures, which can only reach variables of
    // static duration. It outlives a run of the test, so it is cleared first.
    static std::vector<std::string> s_paths;
    s_paths.clear();
    Atlas_SetPageHooks([](AtlasPage*, const char* path) { s_paths.push_back(path); }, nullptr);
    const std::string text = OnePage("format: Alpha\nfilter: Linear,Linear\nrepeat: none\n");
    // A slash is added only when the folder is not empty and does not already end in a separator
    // of either kind: "f" gives "f/p.png", while "f\\" keeps its backslash.
    for (const char* folder : {"", "f", "f/", "f\\"}) SAtlas parsed(text, folder);
    EXPECT_EQ(s_paths, (std::vector<std::string>{"p.png", "f/p.png", "f/p.png", "f\\p.png"}));

    CTempDir dir;
    const std::string file = dir.File("skin.atlas");
    ASSERT_TRUE(_WriteFile(file.c_str(), text.data(), int64_t(text.size())));
    // Where the backslash is an ordinary character in file names, as on POSIX systems, this is one
    // file with a backslash in its name, and no folder "back" is needed.
    ASSERT_TRUE(_WriteFile(dir.File("back\\slash.atlas").c_str(), text.data(), int64_t(text.size())));
    s_paths.clear();
    Atlas* atlas = Atlas_CreateFromFile(file.c_str(), nullptr);
    ASSERT_NE(atlas, nullptr);
    EXPECT_STREQ(atlas->regions->name, "r");
    Atlas_Dispose(atlas);
    {
        // Bare names need the working directory to be the temporary one. The first has no
        // separator, so its folder is empty and the page path is just "p.png".
        CWorkingDirectoryScope here(dir.Path());
        Atlas_Dispose(Atlas_CreateFromFile("skin.atlas", nullptr));
        Atlas_Dispose(Atlas_CreateFromFile("back\\slash.atlas", nullptr));
    }
    // The folder is what comes before the last separator of either kind.
    EXPECT_EQ(s_paths, (std::vector<std::string>{dir.Path() + "/p.png", "p.png", "back/p.png"}));
    EXPECT_EQ(Atlas_CreateFromFile(dir.File("missing.atlas").c_str(), nullptr), nullptr);
    // The page hook set above is tied to no atlas, so it must not outlast this test, or later
    // parses would go on adding to s_paths.
    SkeletonHooks_Reset();
}

TEST(SkeletonAtlas, NumbersReadAsStrtolReadsThemHeldToTheIntRange)
{
    // Leading zeros do not mean octal, so "0064" is 64. Reading stops at the first character that
    // is no digit, so "-4abc" is -4 and "12 frames" is 12, and a value with no digits at its
    // start, "x1", is 0.
    const std::string text = "p.png\nsize: 0064,-0\nformat: A\nfilter: L\nrepeat: none\n"
                             "r\n  rotate: truex\n  xy: +3, -4abc\n  size: 99999999999, -99999999999\n"
                             "  orig: 00000000000000000000000000000000007, x1\n  offset: 5\n  index: 12 frames\n";
    SAtlas parsed(text);
    ASSERT_NE(parsed.atlas, nullptr);
    EXPECT_EQ(parsed.atlas->pages->width, 64);
    EXPECT_EQ(parsed.atlas->pages->height, 0);
    const AtlasRegion* r = parsed.atlas->regions;
    EXPECT_EQ(r->rotate, 0) << "only a beginning of \"true\" is true";
    EXPECT_EQ(r->x, 3);
    EXPECT_EQ(r->y, -4);
    // 99999999999 does not fit 32 bits; it is held at the nearest limit instead of wrapping round,
    // and its negative likewise at the lower end.
    EXPECT_EQ(r->width, INT32_MAX);
    EXPECT_EQ(r->height, INT32_MIN);
    EXPECT_EQ(r->originalWidth, 7);
    EXPECT_EQ(r->originalHeight, 0);
    EXPECT_EQ(r->offsetX, 5);
    EXPECT_EQ(r->offsetY, 0) << "a missing second value reads as 0";
    EXPECT_EQ(r->index, 12);
}
