// Sprite frames built at run time, against Pillow and numpy: PNG, JPEG and
// GIF strips read from files and cut into frames, refused and mistaken
// files, frames appended, merged and given alpha from another sprite with
// the refusals for frames that live on texture pages, and data-file frames
// read back from a real Mesa context's pages into images of their own.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Platform/Bitmap.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/PageReadBack.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "support/SpriteChunkWriter.h"
#include "../Code/ErrorTestSupport.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// ------------------------------------------------------------ oracles

// Writes a 96 x 32 strip of 8 x 8 blocks of flat colour as strip.png,
// strip.jpg and strip.gif into the folder named by the input, and prints,
// for each in that order, Pillow's own RGBA decoding of the file in hex.
const char kStripFiles[] = R"(
import io, os, sys
import numpy as np
from PIL import Image
folder = open(sys.argv[1]).read()
ys, xs = np.mgrid[0:32, 0:96]
rgb = np.zeros((32, 96, 3), np.uint8)
rgb[..., 0] = (xs // 8) * 20
rgb[..., 1] = (ys // 8) * 60
rgb[..., 2] = 255 - (xs // 8) * 20
image = Image.fromarray(rgb, 'RGB')
image.save(os.path.join(folder, 'strip.png'))
image.save(os.path.join(folder, 'strip.jpg'), quality=90)
image.quantize(64).save(os.path.join(folder, 'strip.gif'))
for name in ('strip.png', 'strip.jpg', 'strip.gif'):
    print(np.asarray(Image.open(os.path.join(folder, name)).convert('RGBA')).tobytes().hex())
)";

// Images as little-endian RGBA words: each line of the input names a
// width, a height and a seed; the output gives that many random opaque
// and half-transparent pixels in hex, one image a line.
const char kRandomImages[] = R"(
import sys
import numpy as np
for line in open(sys.argv[1]).read().split('\n'):
    if not line.strip():
        continue
    w, h, seed = map(int, line.split())
    rgba = np.random.default_rng(seed).integers(0, 256, (h, w, 4), dtype=np.uint8)
    print(rgba.tobytes().hex())
)";

std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::vector<std::vector<uint32_t>> RandomImages(const std::string& request)
{
    std::string printed;
    EXPECT_TRUE(Oracle_RunPython(kRandomImages, request, &printed)) << printed;
    std::vector<std::vector<uint32_t>> images;
    std::istringstream lines(printed);
    for (std::string hex; lines >> hex;) images.push_back(WordsOf(Test_BytesFromHex(hex)));
    return images;
}

std::vector<uint32_t> FrameWords(const CSprite& sprite, int32_t frame)
{
    const CBitmap32* bitmap = sprite.bitmaps.bitmaps[frame];
    const uint32_t* pixels = bitmap->GetData().pixels;
    return std::vector<uint32_t>(pixels, pixels + int64_t(bitmap->GetWidth()) * bitmap->GetHeight());
}

// Columns [x, x + w) of a strip `stripWidth` wide.
std::vector<uint32_t> Columns(const std::vector<uint32_t>& strip, int32_t stripWidth, int32_t x, int32_t w)
{
    std::vector<uint32_t> cut;
    for (size_t row = 0; row < strip.size() / size_t(stripWidth); ++row)
        cut.insert(cut.end(), strip.begin() + int64_t(row) * stripWidth + x,
                   strip.begin() + int64_t(row) * stripWidth + x + w);
    return cut;
}

// A sprite cut from words in memory, keeping their alpha.
void Build(CSprite* sprite, const std::vector<uint32_t>& words, int32_t width, int32_t height, int32_t frames,
           bool transparent = false)
{
    ASSERT_TRUE(sprite->BuildFromImage(reinterpret_cast<const uint8_t*>(words.data()), width, height, frames, true,
                                       transparent, false, 0, 0, true));
}

// A TBitmap over a copy of the words.
TBitmap* BitmapOf(const std::vector<uint32_t>& words, int32_t width, int32_t height)
{
    return BitmapLoader(words.data(), width, height).GetBitmap(0);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

class SpriteFramesTest : public ::testing::Test {
protected:
    void TearDown() override { Texture_FreeAll(); }
};

}  // namespace

// A 96 x 32 strip in each format cut at 3, 0 and 5 frames: 32, 96 and 19
// pixels wide (the strip's last column unused), each frame Pillow's pixels.
// The JPEG is decoded by the same library Pillow uses.
TEST_F(SpriteFramesTest, FileStripsInEveryFormatAreCutIntoPillowsFrames)
{
    CTempDir folder;
    CGameFolderScope scope(folder.Path(), folder.Path() + "/save");
    const std::string save = folder.Path() + "/save";
    ASSERT_EQ(mkdir(save.c_str(), 0700), 0);
    std::string printed;
    ASSERT_TRUE(Oracle_RunPython(kStripFiles, save, &printed)) << printed;
    std::istringstream lines(printed);
    const char* const names[] = {"strip.png", "strip.jpg", "strip.gif"};
    for (const char* name : names) {
        std::string hex;
        lines >> hex;
        const std::vector<uint32_t> pillow = WordsOf(Test_BytesFromHex(hex));
        ASSERT_EQ(pillow.size(), 96u * 32u) << name;
        const struct {
            int32_t asked, count, width;
        } cuts[] = {{3, 3, 32}, {0, 1, 96}, {5, 5, 19}};
        for (const auto& cut : cuts) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(cut.asked));
            CSprite sprite;
            ASSERT_TRUE(sprite.LoadFromFile(name, cut.asked, true, false, false, 2, 3, true));
            ASSERT_EQ(sprite.frameCount, cut.count);
            EXPECT_EQ(sprite.width, cut.width);
            EXPECT_EQ(sprite.height, 32);
            EXPECT_EQ(sprite.xorigin, 2);
            EXPECT_EQ(sprite.ownPageEntryCount, cut.count);
            for (int32_t f = 0; f < cut.count; ++f)
                EXPECT_EQ(FrameWords(sprite, f), Columns(pillow, 96, f * cut.width, cut.width)) << "frame " << f;
        }
    }

    // Bytes in memory (downloads) go through the one decoder named, with
    // no fall-back to another.
    typedef bool (CSprite::*TBuilder)(const uint8_t*, size_t, int32_t, bool, bool, bool, int32_t, int32_t, bool);
    const TBuilder builders[] = {&CSprite::LoadFromPNGData, &CSprite::LoadFromJPEGData, &CSprite::LoadFromGIFData};
    for (int32_t file = 0; file < 3; ++file) {
        const std::string bytes = ReadWholeFile(save + "/" + names[file]);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        for (int32_t builder = 0; builder < 3; ++builder) {
            CSprite sprite;
            EXPECT_EQ((sprite.*builders[builder])(data, bytes.size(), 2, true, false, false, 0, 0, true),
                      builder == file)
                << names[file] << " through builder " << builder;
            EXPECT_EQ(sprite.frameCount, builder == file ? 2 : 0);
        }
    }
}

// Data that its signature's decoder refuses is tried as PNG, and the load
// fails as such; a name ending ".JSON" is tried as a skeleton, which no
// file yet gives, and then read as the image it holds.
TEST_F(SpriteFramesTest, RefusedAndMistakenFilesFallBackToPng)
{
    // The game's own files are looked up in lower case: mixed-case names
    // live in the save area.
    CTempDir folder;
    CGameFolderScope scope(folder.Path(), folder.File("save"));
    ASSERT_EQ(mkdir(folder.File("save").c_str(), 0700), 0);
    CConsoleStateGuard consoles;
    CRecordingConsole debug;
    DebugConsole = &debug;
    std::string printed;
    ASSERT_TRUE(Oracle_RunPython(kStripFiles, folder.File("save"), &printed)) << printed;

    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"fake.gif", std::string("GIF89a\x10\x00\x10\x00", 10) + std::string(40, '\x7F')},
        {"fake.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(40, '\x11')},
        {"walk.Json", "{\"skeleton\": {}, \"bones\": []}"},
    };
    for (const auto& file : refused) {
        SCOPED_TRACE(file.name);
        WriteFile(folder.File("save/") + file.name, file.bytes);
        debug.text.clear();
        CSprite sprite;
        EXPECT_FALSE(sprite.LoadFromFile(file.name, 1, true, false, false, 0, 0, true));
        EXPECT_EQ(sprite.frameCount, 0);
        EXPECT_TRUE(debug.Holds("Not a PNG")) << debug.text;
    }

    ASSERT_EQ(rename(folder.File("save/strip.png").c_str(), folder.File("save/hero.JSON").c_str()), 0);
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromFile("hero.JSON", 3, true, false, false, 0, 0, true));
    EXPECT_EQ(sprite.kind, kSpriteKindBitmap);
    EXPECT_EQ(sprite.frameCount, 3);
    EXPECT_EQ(sprite.skeleton, nullptr);
}

// Appending stretches the image to the sprite's size by nearest neighbour
// (a 64 x 64 image onto 32 x 32 frames takes every second pixel), and the
// frame draws and collides as the others; an empty sprite takes the
// image's size.
TEST_F(SpriteFramesTest, AppendedFramesAreStretchedToTheSpritesSize)
{
    const auto images = RandomImages("64 32 1\n64 64 2\n");
    ASSERT_EQ(images.size(), 2u);
    CSprite sprite;
    Build(&sprite, images[0], 64, 32, 2, true);
    TBitmap* big = BitmapOf(images[1], 64, 64);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(sprite.AddFrameFromBitmap(big, false, false, true));
    ASSERT_EQ(sprite.frameCount, 3);
    EXPECT_EQ(sprite.width, 32);
    std::vector<uint32_t> everySecond;
    for (int32_t y = 0; y < 64; y += 2)
        for (int32_t x = 0; x < 64; x += 2) everySecond.push_back(images[1][size_t(y * 64 + x)]);
    EXPECT_EQ(FrameWords(sprite, 2), everySecond);
    EXPECT_EQ(FrameWords(sprite, 0), Columns(images[0], 64, 0, 32)) << "earlier frames stay";
    EXPECT_EQ(sprite.ownPageEntryCount, 3);
    EXPECT_TRUE(Texture_Exists(sprite.GetTextureId(2)));
    EXPECT_EQ(sprite.masks.count, 3);

    CSprite empty;
    ASSERT_TRUE(empty.AddFrameFromBitmap(big, false, false, true));
    EXPECT_EQ(empty.frameCount, 1);
    EXPECT_EQ(empty.width, 64);
    EXPECT_EQ(empty.height, 64);
    EXPECT_EQ(FrameWords(empty, 0), images[1]);
    EXPECT_FALSE(empty.AddFrameFromBitmap(nullptr, false, false, true));
    EXPECT_EQ(empty.frameCount, 1);
    delete big;
}

// Frame i of the destination takes as alpha the smaller of its own and
// the mean of source frame i mod 2's colour bytes, truncated: a two-frame
// source over five frames gives frames 0, 1, 0, 1, 0.
TEST_F(SpriteFramesTest, AlphaFromTwoFramesOntoFive)
{
    const auto images = RandomImages("40 8 3\n16 8 4\n");
    ASSERT_EQ(images.size(), 2u);
    CSprite destination, source;
    Build(&destination, images[0], 40, 8, 5);
    Build(&source, images[1], 16, 8, 2);
    destination.SetAlphaFromSprite(&source);
    for (int32_t f = 0; f < 5; ++f) {
        const std::vector<uint32_t> own = Columns(images[0], 40, f * 8, 8);
        const std::vector<uint32_t> other = Columns(images[1], 16, (f % 2) * 8, 8);
        std::vector<uint32_t> expected;
        for (size_t p = 0; p < own.size(); ++p) {
            const uint32_t mean = ((other[p] & 0xFF) + ((other[p] >> 8) & 0xFF) + ((other[p] >> 16) & 0xFF)) / 3;
            expected.push_back((own[p] & 0xFFFFFF) | (std::min(own[p] >> 24, mean) << 24));
        }
        EXPECT_EQ(FrameWords(destination, f), expected) << "frame " << f;
    }
    EXPECT_EQ(destination.frameCount, 5);
    EXPECT_TRUE(Texture_Exists(destination.GetTextureId(4)));
    EXPECT_EQ(destination.ownPageEntryCount, 5);
}

// Merging appends copies of the source's frames stretched to the
// destination's size; an empty destination takes the source's size, and a
// sprite merged with itself doubles its frames.
TEST_F(SpriteFramesTest, MergeAppendsStretchedCopies)
{
    const auto images = RandomImages("32 16 5\n32 32 6\n");
    CSprite destination, source, empty;
    Build(&destination, images[0], 32, 16, 2);
    Build(&source, images[1], 32, 32, 1);
    destination.Merge(&source);
    ASSERT_EQ(destination.frameCount, 3);
    std::vector<uint32_t> everySecond;
    for (int32_t y = 0; y < 32; y += 2)
        for (int32_t x = 0; x < 32; x += 2) everySecond.push_back(images[1][size_t(y * 32 + x)]);
    EXPECT_EQ(FrameWords(destination, 2), everySecond);
    EXPECT_EQ(source.frameCount, 1);
    EXPECT_EQ(FrameWords(source, 0), images[1]) << "the source is not changed";

    empty.Merge(&source);
    EXPECT_EQ(empty.frameCount, 1);
    EXPECT_EQ(empty.width, 32);
    EXPECT_EQ(empty.height, 32);
    destination.Merge(&destination);
    ASSERT_EQ(destination.frameCount, 6);
    EXPECT_EQ(FrameWords(destination, 5), everySecond);
    EXPECT_EQ(destination.ownPageEntryCount, 6);
}

// Frames that live on texture pages cannot be merged or given alpha: the
// runtime-error report names the sprite that was not duplicated, and
// neither sprite changes.
TEST_F(SpriteFramesTest, FramesOnPagesAreRefusedWithTheirTexts)
{
    CLoadStateGuard guard;
    SSpriteRecordFields fields;
    fields.pageEntries = {0, 0};
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0}}));
    writer.AddChunk("SPRT", SpriteChunk({fields}, 1));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    CDataImage image(GameDataImage, GameDataImageSize);
    uint32_t record;
    memcpy(&record, GameDataImage + ChunkDataOffset(file, 1) + 4, 4);
    CSprite paged;
    ASSERT_TRUE(paged.LoadFromChunk(image, record));
    ASSERT_EQ(paged.frameCount, 2);
    // Reports go to the console only, so none can be made fatal by a panel.
    CErrorStateGuard reports;
    Runner_ShowErrors = false;

    const auto images = RandomImages("16 16 7\n");
    CSprite own;
    Build(&own, images[0], 16, 16, 1);
    const struct {
        const char* message;
        CSprite* destination;
        CSprite* source;
        bool merge;
    } cases[] = {
        {"sprite_merge() requires the destination sprite to have been duplicated", &paged, &own, true},
        {"sprite_merge() requires the source sprite to have been duplicated", &own, &paged, true},
        {"sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", &paged, &own,
         false},
        {"sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", &own, &paged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const size_t before = reports.Logged().size();
        if (c.merge)
            c.destination->Merge(c.source);
        else
            c.destination->SetAlphaFromSprite(c.source);
        const std::string report = reports.Logged().substr(before);
        EXPECT_TRUE(IsRuntimeReportOf(report, c.message)) << report;
        EXPECT_EQ(paged.frameCount, 2);
        EXPECT_EQ(paged.bitmaps.count, 0);
        EXPECT_FALSE(paged.ownsPageEntries);
        EXPECT_EQ(own.frameCount, 1);
        EXPECT_EQ(FrameWords(own, 0), images[0]);
    }
    EXPECT_EQ(own.GetFrameImage32(1), nullptr);
    EXPECT_EQ(paged.GetFrameImage32(0), nullptr) << "frames on pages have no image";
    TBitmap* frame = own.GetFrameImage32(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 16);
    EXPECT_EQ(memcmp(frame->GetPixels(), images[0].data(), 16 * 16 * 4), 0);
    delete frame;

    // Without a readable page nothing can be appended to the paged sprite.
    TBitmap* bitmap = BitmapOf(images[0], 16, 16);
    EXPECT_FALSE(paged.AddFrameFromBitmap(bitmap, false, false, true));
    EXPECT_EQ(paged.frameCount, 2);
    EXPECT_EQ(paged.bitmaps.count, 0);
    delete bitmap;
}

// ------------------------------------------------------------ read-back

namespace {

// Frames of a 16 x 16 sprite on the oracle's page: a crop at full scale,
// one held at half scale, one whose rectangle runs past its image (cut to
// it), one whose crop is narrower than its page rectangle (read unscaled).
const std::vector<TPageEntryFields> kFrameEntries = {
    {8, 4, 12, 10, 2, 3, 12, 10, 16, 16, 0},
    {30, 20, 6, 5, 4, 2, 12, 10, 16, 16, 0},
    {40, 40, 10, 10, 10, 10, 10, 10, 16, 16, 0},
    {0, 40, 8, 8, 0, 0, 4, 4, 16, 16, 0},
};

class SpriteReadBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        std::string error;
        ASSERT_TRUE(PageOracle_Run(kFrameEntries, &m_oracle, &error)) << error;
        SSpriteRecordFields fields;
        fields.name = "spr_paged";
        fields.collisionKind = 0;
        fields.pageEntries = {0, 1, 2, 3};
        CDataFileWriter writer;
        writer.AddChunk("TPAG", TexturePageChunk(kFrameEntries));
        writer.AddChunk("TXTR", TextureChunk({{0, 0, m_oracle.png}}, false));
        writer.AddChunk("SPRT", SpriteChunk({fields}, uint32_t(kFrameEntries.size())));
        m_file = writer.Build();
        m_guard.UseImage(m_file);
        ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(m_file, 0), ChunkSize(m_file, 0),
                                            GameDataImage));
        ASSERT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(m_file, 1), ChunkSize(m_file, 1), GameDataImage));
        ASSERT_TRUE(Sprite_Load(GameDataImage + ChunkDataOffset(m_file, 2), ChunkSize(m_file, 2), GameDataImage))
            << m_guard.Errors();
    }
    void TearDown() override { Sprite_Shutdown(); }

    CTestGLContext m_gl{32, 32};
    CLoadStateGuard m_guard;
    CTestDrawingDevice m_device{32, 32};
    SPageOracle m_oracle;
    std::vector<uint8_t> m_file;
};

}  // namespace

// A duplicate reads every frame back at its page's scale, equal to numpy's
// crops, and its own entries draw each at the frame's full 16 x 16.
TEST_F(SpriteReadBackTest, DuplicatesReadTheirFramesBackAsPillowsCrops)
{
    const int32_t copy = Sprite_Duplicate(0);
    ASSERT_EQ(copy, 1);
    const CSprite* sprite = Sprite_Get(copy);
    ASSERT_EQ(sprite->bitmaps.count, 4);
    ASSERT_TRUE(sprite->ownsPageEntries);
    const int32_t scales[] = {1, 2, 1, 1};
    for (int32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const SPageReadBack& expected = m_oracle.entries[size_t(f)];
        EXPECT_EQ(sprite->bitmaps.bitmaps[f]->GetWidth(), expected.width);
        EXPECT_EQ(sprite->bitmaps.bitmaps[f]->GetHeight(), expected.height);
        EXPECT_EQ(FrameWords(*sprite, f), expected.words);
        const ZQTPageEntry* entry = sprite->pageEntries[f];
        EXPECT_EQ(entry->width, expected.width);
        EXPECT_EQ(entry->cropWidth, expected.width * scales[f]);
        EXPECT_EQ(entry->originalWidth, 16);
        EXPECT_EQ(entry->originalHeight, 16);
        EXPECT_TRUE(Texture_Exists(entry->textureId));
    }
    EXPECT_FALSE(Sprite_Get(0)->ownsPageEntries) << "the source keeps its pages";
    EXPECT_TRUE(Sprite_Validate());
}

// Appending to a sprite whose frames live on pages reads them back first,
// each stretched to the sprite's size (the half-scale frame doubled).
TEST_F(SpriteReadBackTest, AppendingReadsPagedFramesBackFirst)
{
    CSprite* sprite = Sprite_Get(0);
    const auto images = RandomImages("16 16 8\n");
    TBitmap* bitmap = BitmapOf(images[0], 16, 16);
    ASSERT_TRUE(sprite->AddFrameFromBitmap(bitmap, false, false, true));
    delete bitmap;
    ASSERT_EQ(sprite->frameCount, 5);
    ASSERT_TRUE(sprite->ownsPageEntries);
    EXPECT_EQ(FrameWords(*sprite, 0), m_oracle.entries[0].words);
    const SPageReadBack& half = m_oracle.entries[1];
    std::vector<uint32_t> doubled;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) doubled.push_back(half.words[size_t((y / 2) * half.width + x / 2)]);
    EXPECT_EQ(FrameWords(*sprite, 1), doubled);
    EXPECT_EQ(FrameWords(*sprite, 4), images[0]);
    EXPECT_EQ(sprite->packedMaskCount, 0);
}
