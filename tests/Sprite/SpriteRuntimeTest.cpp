// Sprites made at run time: 32-bit bitmaps, PNG strips cut into frames,
// their textures and own page entries, boxes and masks, checked against
// Pillow and numpy.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// A 96 x 32 RGBA strip from Pillow: three 32-pixel frames, each a
// transparent field with an opaque rectangle and a half-transparent dot
// at its own place, then for frame counts 3, 0 and 5 the frame size, the
// union box of pixels with alpha above 0 and each frame's mask.
const char kStripModel[] = R"(
import io, numpy as np
from PIL import Image
rgba = np.zeros((32, 96, 4), np.uint8)
rgba[..., 0] = np.arange(96)[None, :]
rgba[..., 1] = np.arange(32)[:, None] * 7
rgba[..., 2] = 200
for f, (l, t, r, b) in enumerate([(4, 6, 12, 20), (10, 2, 30, 9), (0, 25, 5, 31)]):
    rgba[t:b + 1, 32 * f + l:32 * f + r + 1, 3] = 255
rgba[30, 33, 3] = 1
buffer = io.BytesIO()
Image.fromarray(rgba, 'RGBA').save(buffer, 'PNG')
print(buffer.getvalue().hex())
for n in (3, 0, 5):
    count = max(n, 1)
    w = 96 // count
    frames = [rgba[:, i * w:(i + 1) * w] for i in range(count)]
    alpha = np.stack([f[..., 3] for f in frames]) > 0
    ys, xs = np.nonzero(alpha.any(axis=0))
    print(count, w, xs.min(), ys.min(), xs.max(), ys.max())
    for f in range(count):
        print(''.join('1' if a else '0' for a in alpha[f].flatten()))
    print(' '.join(str(int(v)) for v in np.ascontiguousarray(np.stack(frames)).view('<u4').flatten()[::97]))
)";

// The parsed output of kStripModel: the encoded strip, then one SCut for each frame count the
// script tries, in the script's order 3, 0, 5.
struct SStripOracle {
    std::vector<uint8_t> png;
    struct SCut {
        int32_t count, width;
        // Inclusive edges of the union over the frames, since the script prints the largest column
        // and row themselves. For three frames that is left 0, top 2, right 30, bottom 31.
        tagZQRECT box;
        std::vector<std::string> masks;
        // The index runs on through the stacked frames. With 32-pixel rows 97 is three rows and
        // one pixel, so successive samples move one column to the right instead of staying in the
        // same one.
        std::vector<uint32_t> sampledWords;  // every 97th pixel word of the frames in order
    };
    std::vector<SCut> cuts;
};

// Runs Python on the first call only and hands every later caller the same parsed result. The
// lambda returns a value, so it has to use EXPECT: gtest's ASSERT macros return without one. A
// failed run is therefore reported here and the caller goes on.
const SStripOracle& StripOracle()
{
    static SStripOracle oracle = [] {
        SStripOracle o;
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(kStripModel, "", &out)) << out;
        std::istringstream lines(out);
        std::string hex;
        lines >> hex;
        // Two hex digits make one byte; the bound i + 1 keeps a stray odd digit at the end from
        // being read as a pair.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            o.png.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        for (int32_t n = 0; n < 3; ++n) {
            SStripOracle::SCut cut;
            lines >> cut.count >> cut.width >> cut.box.left >> cut.box.top >> cut.box.right >> cut.box.bottom;
            cut.masks.resize(size_t(cut.count));
            for (std::string& mask : cut.masks) lines >> mask;
            std::string line;
            // Extraction with >> stops before the newline of the last mask, so the first getline
            // takes only that empty remainder and the second reads the line of sampled words.
            std::getline(lines, line);
            std::getline(lines, line);
            std::istringstream words(line);
            for (uint32_t word; words >> word;) cut.sampledWords.push_back(word);
            o.cuts.push_back(cut);
        }
        return o;
    }();
    return oracle;
}

// Writes a mask in the script's notation, one character a pixel, row by row. A byte other than 0
// or 1 becomes some other character, and a mask of the wrong size a string of another length, so
// both fail the comparison.
std::string MaskText(const CMask& mask)
{
    std::string text;
    for (int32_t p = 0; p < mask.byteCount; ++p) text += char('0' + mask.bytes[p]);
    return text;
}

// The sprites are locals of the test bodies and are gone before TearDown runs, which then empties
// the texture table so that no test sees another's textures.
class SpriteRuntimeTest : public ::testing::Test {
protected:
    void TearDown() override { Texture_FreeAll(); }
};

} // namespace

// Uses no fixture because bitmaps alone create no textures. It covers refused sizes, the box of
// visible pixels, cutting a rectangle out of another bitmap, and copies of valid and invalid
// bitmaps.
TEST(Bitmap32, SizesSubRectanglesAndOpaqueBounds)
{
    EXPECT_FALSE(CBitmap32(0, 5).IsValid());
    EXPECT_FALSE(CBitmap32(5, -1).IsValid());
    // 65536 x 32768 is 2^31 pixels, already one more than an int32_t can hold before the four
    // bytes of each are counted.
    EXPECT_FALSE(CBitmap32(0x10000, 0x8000).IsValid()) << "2^31 bytes do not fit the byte length";
    CBitmap32 image(10, 8);
    ASSERT_TRUE(image.IsValid());
    // 10 x 8 pixels of 4 bytes each.
    EXPECT_EQ(image.GetData().byteLength, 320);

    // A new bitmap has alpha 0 everywhere, and the box then comes back inverted: left and top at
    // the last column and row, right and bottom at 0. Callers can tell "nothing visible" by left
    // being greater than right. The rectangle is allocated for the caller, who frees it with
    // MemoryManager_Free.
    tagZQRECT* bounds = image.GetOpaqueBounds();
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->left, 9);
    EXPECT_EQ(bounds->top, 7);
    EXPECT_EQ(bounds->right, 0);
    EXPECT_EQ(bounds->bottom, 0);
    MemoryManager_Free(bounds);
    // Pixels are indexed y * width + x, so these are (3, 2), (6, 5) and (9, 7). Alpha 1 is enough
    // to count as visible; the third pixel has none and must not stretch the box to 9 and 7.
    image.GetData().pixels[2 * 10 + 3] = 0x01000000u;
    image.GetData().pixels[5 * 10 + 6] = 0xFF123456u;
    image.GetData().pixels[7 * 10 + 9] = 0x00FFFFFFu;  // alpha 0 whatever the colour
    bounds = image.GetOpaqueBounds();
    EXPECT_EQ(bounds->left, 3);
    EXPECT_EQ(bounds->top, 2);
    EXPECT_EQ(bounds->right, 6);
    EXPECT_EQ(bounds->bottom, 5);
    MemoryManager_Free(bounds);

    // The arguments are x, y, width and height: 6 + 4 = 10 and 5 + 3 = 8 just reach the edges, and
    // the first pixel copied is the source's (6, 5).
    CBitmap32 corner(image, 6, 5, 4, 3);
    ASSERT_TRUE(corner.IsValid()) << "ends exactly at the right and bottom edges";
    EXPECT_EQ(corner.GetData().pixels[0], 0xFF123456u);
    // One column too many (6 + 5 = 11), one row too many (5 + 4 = 9) and a negative x each give an
    // invalid bitmap; the rectangle is refused, not clipped.
    EXPECT_FALSE(CBitmap32(image, 6, 5, 5, 3).IsValid());
    EXPECT_FALSE(CBitmap32(image, 6, 5, 4, 4).IsValid());
    EXPECT_FALSE(CBitmap32(image, -1, 0, 2, 2).IsValid());

    // An invalid bitmap still returns an allocated rectangle, all zeros, so callers read and free
    // it as usual. Copying it or cutting from it gives another invalid bitmap.
    CBitmap32 invalid;
    bounds = invalid.GetOpaqueBounds();
    EXPECT_EQ(bounds->left + bounds->top + bounds->right + bounds->bottom, 0);
    MemoryManager_Free(bounds);
    CBitmap32 copy(invalid);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.GetData().pixels, nullptr);
    EXPECT_FALSE(CBitmap32(invalid, 0, 0, 1, 1).IsValid());
    // Assigning over an invalid bitmap makes it valid with a pixel buffer of its own, so later
    // changes to one do not reach the other.
    copy = corner;
    EXPECT_TRUE(copy.IsValid());
    EXPECT_NE(copy.GetData().pixels, corner.GetData().pixels);
    EXPECT_EQ(copy.GetData().pixels[0], 0xFF123456u);
}

// Loads the same strip once for each cut and compares everything derived from it: size, box,
// pixels, masks, textures and page entries.
TEST_F(SpriteRuntimeTest, PngStripsAreCutIntoFramesWithTexturesBoxesAndMasks)
{
    const SStripOracle& oracle = StripOracle();
    ASSERT_FALSE(oracle.png.empty());
    // Must keep the order of the script's loop, because the same index picks the oracle's cut.
    // Asking for 0 gives one frame of 96; asking for 5 gives 96 / 5 = 19 pixels each and leaves
    // the last column out.
    const int32_t asked[] = {3, 0, 5};
    for (size_t c = 0; c < oracle.cuts.size(); ++c) {
        const SStripOracle::SCut& cut = oracle.cuts[c];
        SCOPED_TRACE(asked[c]);
        CSprite sprite;
        ASSERT_TRUE(sprite.LoadFromPNGData(oracle.png.data(), oracle.png.size(), asked[c], true, true, false, 3, 4,
                                           true));
        ASSERT_EQ(sprite.frameCount, cut.count);
        EXPECT_EQ(sprite.width, cut.width);
        EXPECT_EQ(sprite.height, 32);
        EXPECT_EQ(sprite.xorigin, 3);
        EXPECT_EQ(sprite.yorigin, 4);
        EXPECT_EQ(sprite.bboxMode, kSpriteBoxAutomatic);
        EXPECT_EQ(sprite.bbox.left, cut.box.left);
        EXPECT_EQ(sprite.bbox.top, cut.box.top);
        EXPECT_EQ(sprite.bbox.right, cut.box.right);
        EXPECT_EQ(sprite.bbox.bottom, cut.box.bottom);

        std::vector<uint32_t> sampled;
        // Counts pixels through all frames as the script's flattened stack does. With 32-pixel
        // frames, frame 1 starts at 1024 and its first sample is 11 * 97 = 1067, pixel 43 of that
        // frame, at (11, 1).
        for (int32_t f = 0; f < sprite.frameCount; ++f)
            for (int32_t p = 0; p < cut.width * 32; ++p)
                if ((f * cut.width * 32 + p) % 97 == 0)
                    sampled.push_back(sprite.bitmaps.bitmaps[f]->GetData().pixels[p]);
        EXPECT_EQ(sampled, cut.sampledWords);

        ASSERT_TRUE(sprite.masksPresent);
        ASSERT_EQ(sprite.masks.count, cut.count);
        for (int32_t f = 0; f < cut.count; ++f) EXPECT_EQ(MaskText(sprite.masks.masks[f]), cut.masks[size_t(f)]) << f;

        ASSERT_TRUE(sprite.ownsPageEntries);
        ASSERT_EQ(sprite.ownPageEntryCount, cut.count);
        // Every frame has a texture of its own, and its entry covers that texture whole with no
        // offset. The entry holds 16-bit fields, hence the casts, and memcmp compares them all at
        // once.
        for (int32_t f = 0; f < cut.count; ++f) {
            const int32_t id = sprite.GetTextureId(f);
            EXPECT_TRUE(Texture_Exists(id));
            EXPECT_EQ(sprite.GetTexture(f), id);
            const ZQTPageEntry* e = sprite.GetPageEntry(f);
            ASSERT_NE(e, nullptr);
            const int16_t w = int16_t(cut.width);
            const ZQTPageEntry expected = {0, 0, w, 32, 0, 0, w, 32, w, 32, int16_t(id)};
            EXPECT_EQ(memcmp(e, &expected, sizeof expected), 0);
        }
        // GetTexture wraps its index, so -1 means the last frame.
        EXPECT_EQ(sprite.GetTexture(-1), sprite.GetTextureId(cut.count - 1));
    }
}

TEST_F(SpriteRuntimeTest, FullImageModeOnATransparentRuntimeSpriteIsTheWholeFrame)
{
    const SStripOracle& oracle = StripOracle();
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromPNGData(oracle.png.data(), oracle.png.size(), 3, true, true, false, 0, 0, true));
    ASSERT_TRUE(sprite.transparent);
    // The visible pixels end at column 30. If they reached 31, the automatic and full-image boxes
    // would share that edge and the switch below would not show there.
    ASSERT_NE(sprite.bbox.right, 31);
    sprite.SetBoundingBox(0, 0, 1, 1);
    EXPECT_EQ(sprite.bbox.left, oracle.cuts[0].box.left) << "automatic mode ignores a box";
    // Changing the mode recomputes the box at once, and going back to automatic derives it from
    // the pixels again.
    sprite.SetBoundingBoxMode(kSpriteBoxFullImage);
    EXPECT_EQ(sprite.bbox.left, 0);
    EXPECT_EQ(sprite.bbox.top, 0);
    EXPECT_EQ(sprite.bbox.right, 31);
    EXPECT_EQ(sprite.bbox.bottom, 31);
    sprite.SetBoundingBoxMode(kSpriteBoxAutomatic);
    EXPECT_EQ(sprite.bbox.left, oracle.cuts[0].box.left);
}

// The last argument, false, drops the strip's alpha. Pixel (0, 0), transparent in the PNG, then
// counts as solid, so the box reaches column 31 and the mask starts with 1.
TEST_F(SpriteRuntimeTest, OpaqueLoadsPreciseSwitchAndCopies)
{
    const SStripOracle& oracle = StripOracle();
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromPNGData(oracle.png.data(), oracle.png.size(), 3, true, true, false, 0, 0, false));
    EXPECT_EQ(sprite.bitmaps.bitmaps[0]->GetData().pixels[0] >> 24, 0xFFu) << "without keep-alpha frames are opaque";
    EXPECT_EQ(sprite.bbox.right, 31);
    EXPECT_EQ(sprite.masks.masks[0].bytes[0], 1);

    // Turning precise off discards the masks; turning it on again builds them anew.
    sprite.SetPrecise(false);
    EXPECT_FALSE(sprite.masksPresent);
    sprite.SetPrecise(true);
    EXPECT_TRUE(sprite.masksPresent);

    CSprite copy;
    // The copy gets its own bitmaps and textures, and its page entries must name the new textures:
    // entries still carrying the source's ids would draw from textures the source may free.
    copy.Assign(&sprite);
    EXPECT_EQ(copy.frameCount, 3);
    EXPECT_EQ(copy.width, 32);
    EXPECT_TRUE(copy.ownsPageEntries);
    EXPECT_TRUE(copy.masksPresent);
    for (int32_t f = 0; f < 3; ++f) {
        EXPECT_NE(copy.bitmaps.bitmaps[f], sprite.bitmaps.bitmaps[f]);
        EXPECT_NE(copy.GetTextureId(f), sprite.GetTextureId(f));
        EXPECT_TRUE(Texture_Exists(copy.GetTextureId(f)));
        EXPECT_EQ(copy.GetPageEntry(f)->textureId, copy.GetTextureId(f));
    }
    // The id is saved first because GetTextureId answers -1 once the textures are freed.
    const int32_t id = copy.GetTextureId(0);
    copy.FreeTextures();
    EXPECT_FALSE(Texture_Exists(id));
    EXPECT_EQ(copy.GetTextureId(0), -1);
    copy.Clear();
    EXPECT_EQ(copy.frameCount, 0);
    EXPECT_EQ(copy.pageEntries, nullptr);
    EXPECT_EQ(copy.GetTexture(0), -1);
}

// Starts from a good two-frame sprite, 48 pixels wide, so that a refused load which had already
// cleared or resized it would show in the checks that follow.
TEST_F(SpriteRuntimeTest, UnreadableImagesLeaveTheSpriteUnchanged)
{
    const SStripOracle& oracle = StripOracle();
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromPNGData(oracle.png.data(), oracle.png.size(), 2, true, true, false, 0, 0, true));
    const uint8_t garbage[] = {'G', 'I', 'F', '8', 0, 1, 2, 3};
    // The signature and header chunk of a PNG take 33 bytes, so 60 bytes pass the header checks
    // and fail only when the image data breaks off.
    std::vector<uint8_t> cut(oracle.png.begin(), oracle.png.begin() + 60);
    EXPECT_FALSE(sprite.LoadFromPNGData(garbage, sizeof garbage, 1, true, true, false, 0, 0, true));
    EXPECT_FALSE(sprite.LoadFromPNGData(cut.data(), cut.size(), 1, true, true, false, 0, 0, true));
    EXPECT_FALSE(sprite.LoadFromPNGData(nullptr, 10, 1, true, true, false, 0, 0, true));
    EXPECT_FALSE(sprite.LoadFromPNGData(oracle.png.data(), oracle.png.size(), 97, true, true, false, 0, 0, true))
        << "97 frames of a 96-pixel strip would be 0 wide";
    EXPECT_EQ(sprite.frameCount, 2);
    EXPECT_EQ(sprite.width, 48);

    CTempDir folder;
    CGameFolderScope scope(folder.Path(), folder.Path() + "/save");
    EXPECT_FALSE(sprite.LoadFromFile("missing.png", 1, true, true, false, 0, 0, true));
    EXPECT_FALSE(sprite.LoadFromFile(nullptr, 1, true, true, false, 0, 0, true));
    EXPECT_EQ(sprite.frameCount, 2);

    FILE* file = fopen((folder.Path() + "/strip.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(oracle.png.data(), 1, oracle.png.size(), file);
    fclose(file);
    // A successful load replaces the frames the sprite already holds instead of adding to them:
    // two of 48 pixels become three of 32.
    ASSERT_TRUE(sprite.LoadFromFile("strip.png", 3, true, true, false, 0, 0, true));
    EXPECT_EQ(sprite.frameCount, 3);
    EXPECT_EQ(sprite.width, 32);
}

TEST_F(SpriteRuntimeTest, ComputedMasksFillShapesJoinFramesAndTrimOwnPageEntries)
{
    const SStripOracle& oracle = StripOracle();
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromPNGData(oracle.png.data(), oracle.png.size(), 3, true, true, false, 0, 0, true));

    // Shape 1 fills the given box. The box reaches beyond the 32 x 32 frame on each side and must
    // be clipped to it, giving exactly 1024 set pixels.
    sprite.ComputeMasks(true, kSpriteBoxManual, {-5, -5, 100, 100}, 1, 0);
    ASSERT_TRUE(sprite.masksPresent);
    for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(MaskText(sprite.masks.masks[f]), std::string(32 * 32, '1')) << f;

    // Joined masks: the last is the union of every frame's pixels.
    sprite.ComputeMasks(false, kSpriteBoxAutomatic, {0, 0, 0, 0}, 0, 0);
    // Only the last mask holds the whole union; frame 0 keeps its own pixels, so code that wants
    // the joined shape has to read the last one.
    std::string joined(32 * 32, '0');
    for (const std::string& mask : oracle.cuts[0].masks)
        for (size_t p = 0; p < mask.size(); ++p)
            if (mask[p] == '1') joined[p] = '1';
    EXPECT_EQ(MaskText(sprite.masks.masks[2]), joined);
    EXPECT_EQ(MaskText(sprite.masks.masks[0]), oracle.cuts[0].masks[0]);

    // Each own entry now covers its frame's visible pixels only (frame 1
    // has a faint dot at (1, 30) besides its rectangle).
    const int16_t trimmed[3][4] = {{4, 6, 9, 15}, {1, 2, 30, 29}, {0, 25, 6, 7}};
    // Sizes come from inclusive edges: frame 0 spans columns 4 to 12 and rows 6 to 20, so 9 x 15.
    // In frame 1 the dot pulls the left edge from 10 to 1 and the bottom from 9 to 30, giving 30 x
    // 29.
    for (int32_t f = 0; f < 3; ++f) {
        const ZQTPageEntry* e = sprite.GetPageEntry(f);
        const int16_t* t = trimmed[f];
        // Position on the texture and offset within the frame are equal because the texture still
        // holds the untrimmed frame; the original size stays 32 x 32, so drawing keeps its place.
        const ZQTPageEntry expected = {t[0], t[1], t[2], t[3], t[0], t[1], t[2], t[3], 32, 32, e->textureId};
        EXPECT_EQ(memcmp(e, &expected, sizeof expected), 0) << f;
    }

    // Masks of a vector sprite or of frames on shared pages are not built.
    CSprite vector;
    // This sprite claims a frame but has no bitmaps, so the kind has to be checked before any
    // frame is touched.
    vector.kind = kSpriteKindVector;
    vector.frameCount = 1;
    vector.ComputeMasks(true, kSpriteBoxFullImage, {0, 0, 0, 0}, 1, 0);
    EXPECT_FALSE(vector.masksPresent);
    // Clearing the flag by hand stands in for frames on shared pages. The masks built above are
    // dropped too, not left behind out of date.
    sprite.ownsPageEntries = false;
    sprite.ComputeMasks(true, kSpriteBoxFullImage, {0, 0, 0, 0}, 1, 0);
    EXPECT_FALSE(sprite.masksPresent);
    sprite.CreateMasksFromBitmaps();
    EXPECT_FALSE(sprite.masksPresent);
    // The entries are still the sprite's own, so the flag is set back before the sprite is
    // destroyed.
    sprite.ownsPageEntries = true;
}
