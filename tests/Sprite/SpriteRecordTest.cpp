// Sprite records of the "SPRT" chunk: every layout of the record read into
// a CSprite, records laid out word by word from the record's table next to
// the writer's, and damaged records refused without a crash.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Animation/SkeletonAnimation_Class.h"
#include "Graphics/TexturePages.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "support/GeneralChunkWriter.h"
#include "support/SpriteChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// Sets the global format flag for one scope and puts the old value back in the destructor, so an
// ASSERT that returns early from a test cannot leave the flag changed for the next one.
class CNewFormatScope {
public:
    explicit CNewFormatScope(bool on) : m_saved(Run_NewFormat) { Run_NewFormat = on; }
    ~CNewFormatScope() { Run_NewFormat = m_saved; }

private:
    bool m_saved;
};

// Eleven 16-bit words make an entry of 22 bytes, the stride that the hand-laid file below relies
// on.
std::array<int16_t, 11> Entry(int16_t page) { return {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, page}; }

// A file of a "TPAG" chunk of three entries and an "SPRT" chunk.
struct SSpriteFile {
    // The image reads from this buffer, and loaded sprites point into it, so the struct must
    // outlive the sprites and the vector must not be resized after construction. SetWord patches
    // in place, which is why damage made after construction is seen by the loader.
    std::vector<uint8_t> bytes;
    CDataImage image;

    explicit SSpriteFile(const std::vector<SSpriteRecordFields>& sprites)
    {
        CDataFileWriter writer;
        // The order of the two chunks matters: Record and PageEntry look them up as chunk 1 and
        // chunk 0.
        writer.AddChunk("TPAG", TexturePageChunk({Entry(0), Entry(0), Entry(0)}));
        writer.AddChunk("SPRT", SpriteChunk(sprites, 3));
        bytes = writer.Build();
        image = CDataImage(bytes.data(), uint32_t(bytes.size()));
    }
    uint32_t Word(uint32_t at) const
    {
        // Copied rather than read through a cast pointer, since an offset need not be aligned for
        // a 32-bit word. Nothing is range-checked, so the caller must leave four bytes after the
        // offset.
        uint32_t v;
        memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    void SetWord(uint32_t at, uint32_t v) { memcpy(bytes.data() + at, &v, 4); }
    // A chunk's data begins with a count, followed by a table of offsets from the start of the
    // file, so the offset of record i stands at 4 + 4 * i.
    uint32_t Record(uint32_t i) const { return Word(ChunkDataOffset(bytes, 1) + 4 + 4 * i); }
    const ZQTPageEntry* PageEntry(uint32_t i) const
    {
        return reinterpret_cast<const ZQTPageEntry*>(bytes.data() + Word(ChunkDataOffset(bytes, 0) + 4 + 4 * i));
    }
};

// One byte per pixel, not yet packed. Phases 0 and 1 are opposites at every pixel, so the two
// masks of a sprite cannot be mistaken for each other.
std::vector<uint8_t> Checker(int32_t w, int32_t h, int32_t phase)
{
    std::vector<uint8_t> mask(size_t(w) * size_t(h));
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) mask[size_t(j) * size_t(w) + size_t(i)] = uint8_t((i + j + phase) % 2);
    return mask;
}

// The four box words are 1, 8, 2 and 0, all different, so a loader that swapped two of them would
// show. The page entries skip number 1, so taking consecutive entries instead of following the
// offsets would show as well.
SSpriteRecordFields TwoFrames()
{
    SSpriteRecordFields s;
    s.width = 10;
    s.height = 3;
    s.left = 1, s.right = 8, s.bottom = 2, s.top = 0;
    s.xorigin = 4, s.yorigin = 1;
    s.pageEntries = {0, 2};
    s.masks = {Checker(10, 3, 0), Checker(10, 3, 1)};
    return s;
}

// ------------------------------------------------------------ hand layout

void Put(std::vector<uint8_t>* bytes, size_t at, int32_t v)
{
    // Writing past the end grows the buffer and zero-fills any gap; writing inside it overwrites.
    if (bytes->size() < at + 4) bytes->resize(at + 4);
    memcpy(bytes->data() + at, &v, 4);
}

// A record at offset 0 of a buffer, laid out from the record table: box
// words in the order left, right, bottom, top.
std::vector<uint8_t> HandRecord(const SSpriteRecordFields& s, uint32_t nameOffset)
{
    // Covers the 56 bytes that the layouts have in common. What follows from offset 56 depends on
    // the layout, and each test adds it.
    std::vector<uint8_t> r;
    Put(&r, 0, int32_t(nameOffset));
    Put(&r, 4, s.width);
    Put(&r, 8, s.height);
    Put(&r, 12, s.left);
    Put(&r, 16, s.right);
    Put(&r, 20, s.bottom);
    Put(&r, 24, s.top);
    Put(&r, 28, s.transparent);
    Put(&r, 32, s.smooth);
    Put(&r, 36, s.preload);
    Put(&r, 40, s.boxMode);
    Put(&r, 44, s.collisionKind);
    Put(&r, 48, s.xorigin);
    Put(&r, 52, s.yorigin);
    return r;
}

} // namespace

TEST(SpriteRecord, WriterLaysRecordsOutAsTheTableSays)
{
    // Page entries written as offset 0 and masks appended by hand, so the
    // bytes do not depend on where the chunk lands.
    SSpriteRecordFields plain = TwoFrames();
    plain.pageEntries = {-1, -1};
    std::vector<uint8_t> expected = HandRecord(plain, 0);
    // The plain tail: frame count at 56, one offset per frame, then the mask count at 68 and the
    // packed masks from 72.
    Put(&expected, 56, 2);
    Put(&expected, 60, 0);
    Put(&expected, 64, 0);
    Put(&expected, 68, 2);
    // 10 pixels a row: 2 bytes, pixel 0 in bit 7; checker rows 1010101010.
    for (int32_t m = 0; m < 2; ++m)
        for (int32_t j = 0; j < 3; ++j) {
            // An even row is 0101010101: its first eight pixels make 0x55, and the remaining 01
            // sits in the top two bits of the next byte, giving 0x40. An odd row gives 10101010 =
            // 0xAA and 10 = 0x80.
            bool odd = (j + m) % 2 == 1;
            expected.push_back(odd ? 0xAA : 0x55);
            expected.push_back(odd ? 0x80 : 0x40);
        }
    SSpriteRecordFields extended = plain;
    extended.layout = ESpriteLayout::Extended;
    extended.newFormat = true;
    extended.playbackSpeed = 12.5f;
    extended.playbackSpeedType = 1;
    std::vector<uint8_t> expectedExtended = HandRecord(extended, 0);
    // In the extended layout -1 takes the place of the frame count and the kind follows at 64. The
    // newer format puts the speed and its type at 68 and 72, which moves the frame count from 68
    // to 76.
    Put(&expectedExtended, 56, -1);
    Put(&expectedExtended, 60, 1);
    Put(&expectedExtended, 64, 0);
    float speed = 12.5f;
    int32_t speedWord;
    memcpy(&speedWord, &speed, 4);
    Put(&expectedExtended, 68, speedWord);
    Put(&expectedExtended, 72, 1);
    Put(&expectedExtended, 76, 2);
    Put(&expectedExtended, 80, 0);
    Put(&expectedExtended, 84, 0);
    // From the mask count on, both layouts are the same, so the bytes built for the plain record
    // are reused and land at offset 88.
    expectedExtended.insert(expectedExtended.end(), expected.begin() + 68, expected.end());

    for (const auto& [fields, bytes] : {std::pair{plain, expected}, std::pair{extended, expectedExtended}}) {
        CChunkBytes body;
        SpriteRecord(&body, fields, 0);
        std::vector<uint8_t> written = body.Data();
        memset(written.data(), 0, 4);  // the name's place is filled with the file
        EXPECT_EQ(written, bytes);
    }
}

TEST(SpriteRecord, HandLaidRecordsLoad)
{
    // A file of its own: 8 bytes of header room, a name, three page entries
    // at 16, 38 and 60, then the record at 84.
    struct SCase {
        const char* what;
        bool newFormat;
        std::vector<int32_t> tail;  // the words from offset 56 on
        int32_t frames;
        bool perFrameMasks;
    };
    // A 0 at offset 56 means that the count follows at 60 in the newer format, but no frames at
    // all in the older one. One mask for two frames is shared, while zero masks still leave
    // oneMaskPerFrame true. The word 0x41000000 is the float 8.0 that is checked at the end.
    const SCase cases[] = {
        {"n = 2, two masks", false, {2, 16, 38, 2}, 2, true},
        {"n = 2, one shared mask", false, {2, 16, 38, 1}, 2, false},
        {"newer format, count at 60", true, {0, 3, 16, 38, 60, 0}, 3, true},
        {"older format, n = 0 is no frames", false, {0, 0}, 0, true},
        {"extended kind 0, older format", false, {-1, 1, 0, 0}, 0, true},
        {"extended kind 0, newer format", true, {-1, 1, 0, 0x41000000, 3, 1, 16, 0}, 1, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CNewFormatScope format(c.newFormat);
        SSpriteRecordFields s;
        s.width = 8;
        s.height = 2;
        s.left = 1, s.right = 6, s.bottom = 1, s.top = 0;
        s.collisionKind = 2;
        // Three entries of 22 bytes from offset 16 end at 82, and two bytes of padding bring the
        // record to 84. The name takes 5 bytes with its terminator.
        std::vector<uint8_t> file(84, 0);
        memcpy(file.data() + 8, "hand", 5);
        std::vector<uint8_t> record = HandRecord(s, 8);
        for (size_t i = 0; i < c.tail.size(); ++i) Put(&record, 56 + 4 * i, c.tail[i]);
        // Each mask is 2 rows of 1 byte.
        const int32_t maskCount = c.tail.back() == 0 ? 0 : c.tail.back();
        for (int32_t m = 0; m < maskCount * 2; ++m) record.push_back(0xF0);
        file.insert(file.end(), record.begin(), record.end());
        // Made only after the record is appended, because the insert may move the vector's
        // storage.
        CDataImage image(file.data(), uint32_t(file.size()));

        CSprite sprite;
        ASSERT_TRUE(sprite.LoadFromChunk(image, 84));
        EXPECT_FALSE(image.Failed());
        EXPECT_EQ(sprite.frameCount, c.frames);
        EXPECT_EQ(sprite.bbox.left, 1);
        EXPECT_EQ(sprite.bbox.right, 6);
        EXPECT_EQ(sprite.bbox.bottom, 1);
        EXPECT_EQ(sprite.bbox.top, 0);
        // Follows from the collisionKind of 2 set above, which selects the rotated rectangle and
        // excludes the per-pixel test.
        EXPECT_TRUE(sprite.rotatedRectangle);
        EXPECT_FALSE(sprite.precise);
        EXPECT_EQ(sprite.oneMaskPerFrame, c.perFrameMasks);
        EXPECT_EQ(sprite.packedMaskCount, maskCount);
        // Compares addresses, not contents: the sprite keeps pointers into the file's bytes, so
        // those bytes must stay in place as long as the sprite is used.
        for (int32_t f = 0; f < c.frames; ++f)
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(sprite.GetPageEntry(f)), file.data() + 16 + 22 * f);
        if (c.tail[0] == -1 && c.newFormat) {
            EXPECT_EQ(sprite.playbackSpeed, 8.0f);
            EXPECT_EQ(sprite.playbackSpeedType, 3);
        }
    }
}

TEST(SpriteRecord, WriterRecordsOfEveryKindLoad)
{
    SSpriteRecordFields plain = TwoFrames();
    SSpriteRecordFields shared = TwoFrames();
    // Leaves one mask for two frames, which the loader must take as shared.
    shared.masks.pop_back();
    SSpriteRecordFields vector = TwoFrames();
    vector.layout = ESpriteLayout::Extended;
    vector.kind = 1;
    // The least vector record: head word 0, no items, an empty timeline.
    vector.vectorData.assign(44, 0);
    SSpriteRecordFields oldVector = vector;
    // Differs from the vector record above in its version alone; it still loads, but without page
    // entries.
    oldVector.vectorVersion = 7;
    SSpriteRecordFields skeleton = TwoFrames();
    skeleton.layout = ESpriteLayout::Extended;
    skeleton.kind = 2;
    // The first three words add up to the blob's six bytes: 3 for the braces and newline, 2 for
    // the letter and newline, 1 for the final byte.
    skeleton.skeletonWords[0] = 3;
    skeleton.skeletonWords[1] = 2;
    skeleton.skeletonWords[2] = 1;
    skeleton.skeletonWords[3] = 64;
    skeleton.skeletonWords[4] = 32;
    skeleton.skeletonBlob = {'{', '}', '\n', 'a', '\n', 0x89};
    SSpriteRecordFields unknown = TwoFrames();
    unknown.layout = ESpriteLayout::Extended;
    unknown.kind = 5;

    CNewFormatScope format(false);
    SSpriteFile file({plain, shared, vector, oldVector, skeleton, unknown});
    // Declared after the file so that the sprites are destroyed first, while the bytes they point
    // into still exist.
    CSprite sprites[6];
    for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(sprites[i].LoadFromChunk(file.image, file.Record(i))) << i;

    EXPECT_EQ(sprites[0].frameCount, 2);
    EXPECT_EQ(sprites[0].GetPageEntry(0), file.PageEntry(0));
    EXPECT_EQ(sprites[0].GetPageEntry(1), file.PageEntry(2));
    // Frame -1 wraps to the last of two frames, which uses page entry 2.
    EXPECT_EQ(sprites[0].GetPageEntry(-1), file.PageEntry(2));
    EXPECT_TRUE(sprites[0].oneMaskPerFrame);
    EXPECT_TRUE(sprites[0].precise);
    EXPECT_FALSE(sprites[0].rotatedRectangle);
    EXPECT_FALSE(sprites[1].oneMaskPerFrame);
    EXPECT_EQ(sprites[1].packedMaskCount, 1);

    EXPECT_EQ(sprites[2].kind, kSpriteKindVector);
    EXPECT_TRUE(sprites[2].vectorFlag);
    ASSERT_NE(sprites[2].pageEntries, nullptr);
    EXPECT_EQ(sprites[2].pageEntries[1], file.PageEntry(2));
    // A vector sprite has page entries but offers no texture for a frame, so callers must be ready
    // for -1.
    EXPECT_EQ(sprites[2].GetTexture(0), -1);
    EXPECT_EQ(sprites[3].pageEntries, nullptr);
    EXPECT_TRUE(sprites[3].vectorFlag);

    EXPECT_EQ(sprites[4].kind, kSpriteKindSkeleton);
    // The frame count of a skeleton sprite is a constant, not a value read from the record.
    EXPECT_EQ(sprites[4].frameCount, kSpriteSkeletonFrames);
    EXPECT_EQ(sprites[4].pageEntries, nullptr);
    ASSERT_NE(sprites[4].skeleton, nullptr);
    EXPECT_FALSE(sprites[4].skeleton->IsValid()) << "texts that do not parse: a sprite that draws nothing";

    // An unknown kind is no damage: the load succeeds and leaves an empty bitmap sprite.
    EXPECT_EQ(sprites[5].frameCount, 0);
    EXPECT_EQ(sprites[5].kind, kSpriteKindBitmap);
    EXPECT_EQ(sprites[5].GetTexture(0), -1);
}

TEST(SpriteRecord, CullRadiusIsTheFarthestCornerRoundedUp)
{
    struct SCase { int32_t w, h, ox, oy, radius; };
    // A centred 32x32 frame gives hypot(16, 16) = 22.6, so 23; with the origin at a corner it is
    // 45.3, so 46. For 10x1 at (10, 0) the farthest corner is 10 to the left and 1 down: 10.05, so
    // 11.
    const SCase cases[] = {{32, 32, 16, 16, 23}, {32, 32, 0, 0, 46}, {10, 1, 10, 0, 11}, {1, 1, 0, 0, 2}};
    for (const SCase& c : cases) {
        SSpriteRecordFields s;
        s.width = c.w, s.height = c.h, s.xorigin = c.ox, s.yorigin = c.oy;
        SSpriteFile file({s});
        CSprite sprite;
        ASSERT_TRUE(sprite.LoadFromChunk(file.image, file.Record(0)));
        EXPECT_EQ(sprite.cullRadius, c.radius) << c.w << "x" << c.h << " at " << c.ox << "," << c.oy;
    }
}

// The radius measures only the farthest corner where the offsets are small;
// it must round to what measuring all four corners gives, for origins
// inside, on the edge of and outside the frame, and for offsets on both
// sides of the exact range.
TEST(SpriteRecord, CullRadiusMatchesMeasuringEveryCorner)
{
    // Works in double because a size minus an origin can leave the int32 range, as INT32_MAX -
    // INT32_MIN does. The result is capped before the conversion, since converting a double too
    // large for int32_t is undefined.
    const auto everyCorner = [](int32_t w, int32_t h, int32_t ox, int32_t oy) {
        const double x0 = ox, y0 = oy, x1 = double(w) - ox, y1 = double(h) - oy;
        double radius = 0.0;
        for (double d : {std::hypot(x0, y0), std::hypot(x1, y0), std::hypot(x0, y1), std::hypot(x1, y1)})
            radius = std::max(radius, std::ceil(d));
        return int32_t(std::min(radius, double(INT32_MAX)));
    };
    std::vector<int32_t> sizes, origins;
    for (int32_t v = 0; v <= 20; ++v) sizes.push_back(v);
    // 2^20 is tested with its neighbours on both sides, and 46341 is the smallest integer whose
    // square no longer fits in an int32.
    for (int32_t v : {255, 1000, 4095, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 46341, 3000000, INT32_MAX}) sizes.push_back(v);
    for (int32_t v = -4; v <= 24; ++v) origins.push_back(v);
    for (int32_t v : {-(1 << 20), 1 << 20, -3000000, 700000, INT32_MIN, INT32_MAX}) origins.push_back(v);
    CSprite sprite;
    int32_t mismatches = 0;
    for (int32_t w : sizes)
        for (int32_t h : sizes)
            for (int32_t ox : origins)
                for (int32_t oy : origins) {
                    // One sprite serves all 1,102,500 combinations, as each pass overwrites the
                    // four fields the radius is computed from. Setting them directly also allows
                    // sizes of 0, which the loader refuses.
                    sprite.width = w, sprite.height = h, sprite.xorigin = ox, sprite.yorigin = oy;
                    sprite.ComputeCullRadius();
                    // Every mismatch is counted, but only the first five are printed, so that a
                    // broken formula does not flood the log.
                    if (sprite.cullRadius != everyCorner(w, h, ox, oy) && ++mismatches <= 5)
                        ADD_FAILURE() << w << "x" << h << " at " << ox << "," << oy << ": " << sprite.cullRadius;
                }
    EXPECT_EQ(mismatches, 0);
}

TEST(SpriteRecord, GetTextureNamesPageEntriesAndWrapsNegativeFrames)
{
    CLoadStateGuard guard;
    SSpriteRecordFields s;
    s.pageEntries = {0, 1, 2};
    SSpriteFile file({s});
    guard.UseImage(file.bytes);
    ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file.bytes, 0), ChunkSize(file.bytes, 0),
                                        GameDataImage));
    // Loads through GameDataImage, the same base that Texture_KeepPageEntries was given, so the
    // sprite's entry pointers and the kept entries refer to one buffer. file.image is not used for
    // this.
    CDataImage image(GameDataImage, GameDataImageSize);
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromChunk(image, file.Record(0)));
    // With three frames, -1 wraps to 2 and 4 wraps to 1. Frame i uses entry i here, so the handle
    // is the tag plus the wrapped frame number.
    EXPECT_EQ(sprite.GetTexture(-1), kTextureHandleEntryTag + 2);
    EXPECT_EQ(sprite.GetTexture(0), kTextureHandleEntryTag + 0);
    EXPECT_EQ(sprite.GetTexture(4), kTextureHandleEntryTag + 1);
    EXPECT_EQ(sprite.GetTextureId(0), -1);
}

TEST(SpriteRecord, BoxSettersFollowTheMode)
{
    SSpriteRecordFields s = TwoFrames();
    SSpriteFile file({s});
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromChunk(file.image, file.Record(0)));
    const tagZQRECT record = sprite.bbox;
    sprite.SetBoundingBox(0, 0, 2, 2);
    EXPECT_EQ(memcmp(&sprite.bbox, &record, sizeof record), 0) << "automatic mode keeps its box";
    // Frames on texture pages have no pixels to measure.
    sprite.ComputeBoundingBox();
    EXPECT_EQ(memcmp(&sprite.bbox, &record, sizeof record), 0);
    // A mode that does not exist is ignored, and the sprite stays in mode 0.
    sprite.SetBoundingBoxMode(7);
    EXPECT_EQ(sprite.bboxMode, 0);
    // Box edges are inclusive, so a frame of 10x3 ends at column 9 and row 2.
    sprite.SetBoundingBoxMode(kSpriteBoxFullImage);
    EXPECT_EQ(sprite.bbox.right, 9);
    EXPECT_EQ(sprite.bbox.bottom, 2);
    // The mode has to be set first, since SetBoundingBox has no effect in automatic mode. Its
    // arguments run left, top, right, bottom, unlike the record's left, right, bottom, top.
    sprite.SetBoundingBoxMode(kSpriteBoxManual);
    sprite.SetBoundingBox(2, 1, 5, 2);
    EXPECT_EQ(sprite.bbox.left, 2);
    EXPECT_EQ(sprite.bbox.top, 1);
    EXPECT_EQ(sprite.bbox.right, 5);
    EXPECT_EQ(sprite.bbox.bottom, 2);
}

TEST(SpriteRecord, DamagedRecordsAreRefusedWithTheImageFailed)
{
    // Stands for the offset of a page entry that starts 10 bytes before
    // the end of the file.
    constexpr uint32_t kAcrossTheEnd = 0xABCDEF01u;
    struct SCase {
        const char* what;
        bool newFormat;
        uint32_t recordShift;  // added to the record's offset
        int32_t word;          // record offset of a word to overwrite, -1 none
        uint32_t value;
        EDataImageFailure failure;
    };
    // In a plain record of two frames, offset 56 holds the frame count, 60 and 64 the entry
    // offsets and 68 the mask count. CountAt60 moves the count to 60, so the last row damages a
    // count where earlier rows damage an entry. 0x40000000 offsets of 4 bytes make 2^32, which
    // would wrap to 0 in 32 bits.
    const SCase cases[] = {
        {"record past the file", false, 0x40000000u, -1, 0, DATA_IMAGE_OUTSIDE},
        {"record near 2^32", false, 0xFFFFFFF0u, -1, 0, DATA_IMAGE_OUTSIDE},
        {"name without terminator", false, 0, 0, 0xFFFFFF00u, DATA_IMAGE_OUTSIDE},
        {"width 0", false, 0, 4, 0, DATA_IMAGE_BAD_VALUE},
        {"negative height", false, 0, 8, uint32_t(-3), DATA_IMAGE_BAD_VALUE},
        {"width x height overflows", false, 0, 4, 0x10000, DATA_IMAGE_BAD_VALUE},
        {"frame count below -1", false, 0, 56, uint32_t(-2), DATA_IMAGE_BAD_VALUE},
        {"frame count past the file", false, 0, 56, 0x3FFFFFFF, DATA_IMAGE_OUTSIDE},
        {"page entry past the file", false, 0, 60, 0x7FFFFFF0, DATA_IMAGE_OUTSIDE},
        {"page entry across the end", false, 0, 60, kAcrossTheEnd, DATA_IMAGE_OUTSIDE},
        {"negative mask count", false, 0, 68, uint32_t(-1), DATA_IMAGE_BAD_VALUE},
        {"masks past the file", false, 0, 68, 1000, DATA_IMAGE_OUTSIDE},
        {"mask count near 2^31", false, 0, 68, 0x7FFFFFFF, DATA_IMAGE_OUTSIDE},
        {"newer count at 60 past the file", true, 0, 60, 0x40000000, DATA_IMAGE_OUTSIDE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CNewFormatScope format(c.newFormat);
        SSpriteRecordFields s = TwoFrames();
        if (c.newFormat) s.layout = ESpriteLayout::CountAt60;
        // Built anew for each case, because both the overwritten word and the image's failure
        // state would carry over to the next.
        SSpriteFile file({s});
        const uint32_t record = file.Record(0);
        if (c.word >= 0) {
            uint32_t value = c.value;
            // An entry that starts inside the file and runs past it.
            if (c.value == kAcrossTheEnd) value = uint32_t(file.bytes.size() - 10);
            // A width of 0x10000 with the height of 3 would still fit, so the height is raised
            // too: the product is then 2^32.
            if (c.word == 4 && c.value == 0x10000) file.SetWord(record + 8, 0x10000);
            file.SetWord(record + uint32_t(c.word), value);
        }
        CSprite sprite;
        sprite.ComputeCullRadius();
        EXPECT_FALSE(sprite.LoadFromChunk(file.image, record + c.recordShift));
        EXPECT_TRUE(file.image.Failed());
        EXPECT_EQ(int(file.image.Failure()), int(c.failure));
        // A refused load must leave the sprite empty, without pointers into the damaged file.
        EXPECT_EQ(sprite.frameCount, 0);
        EXPECT_EQ(sprite.pageEntries, nullptr);
        EXPECT_EQ(sprite.packedMasks, nullptr);
    }
}

TEST(SpriteRecord, DamagedExtendedRecordsAreRefused)
{
    struct SCase {
        const char* what;
        int32_t kind;
        int32_t word;  // record offset of a word to overwrite
        uint32_t value;
    };
    // For a skeleton, 72 and 76 hold the first two lengths of its blob; for a vector sprite, 72
    // holds the page-entry count.
    const SCase cases[] = {
        {"skeleton blob past the file", 2, 72, 0x7FFFFFFF},
        {"skeleton negative length", 2, 76, uint32_t(-1)},
        {"vector page-entry count past the file", 1, 72, 0x40000000},
        {"vector negative page-entry count", 1, 72, uint32_t(-4)},
        {"bitmap width 0", 0, 4, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The older format has no speed words in an extended record. With them, the offsets in the
        // table would name other fields.
        CNewFormatScope format(false);
        SSpriteRecordFields s = TwoFrames();
        s.layout = ESpriteLayout::Extended;
        s.kind = c.kind;
        // The length agrees with the one-byte blob, so the word overwritten below is the record's
        // only damage.
        s.skeletonWords[0] = 1;
        s.skeletonBlob = {'x'};
        SSpriteFile file({s});
        file.SetWord(file.Record(0) + uint32_t(c.word), c.value);
        CSprite sprite;
        EXPECT_FALSE(sprite.LoadFromChunk(file.image, file.Record(0)));
        EXPECT_TRUE(file.image.Failed());
        EXPECT_EQ(sprite.skeleton, nullptr);
        EXPECT_EQ(sprite.pageEntries, nullptr);
        // The kind must not keep the value read from the refused record, or the sprite would claim
        // skeleton or vector data it does not have.
        EXPECT_EQ(sprite.kind, kSpriteKindBitmap);
    }
}

TEST(SpriteRecord, EmbeddedImageChunkLoads)
{
    CLoadStateGuard guard;
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({Entry(0), Entry(0)}));
    // The second image names no page entry: it must still be found by name, with a null entry.
    writer.AddChunk("EMBI", EmbeddedImageChunk({{"first", 1}, {"none", -1}}, 2));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(EmbeddedImage_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage));
    ASSERT_EQ(EmbeddedImage_Table.count, 2);
    EmbeddedImage* first = EmbeddedImage_Find("first", false);
    ASSERT_NE(first, nullptr);
    uint32_t second;
    // Offset 8 is the count word plus one table slot, so this reads where page entry 1 lies, the
    // one "first" refers to.
    memcpy(&second, GameDataImage + ChunkDataOffset(file, 0) + 8, 4);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(first->entry), GameDataImage + second);
    EXPECT_EQ(EmbeddedImage_Find("none", false)->entry, nullptr);
    // The table is global and its entries point into this test's image, so it is emptied before
    // the guard goes out of scope.
    EmbeddedImage_FreeAll();
}

TEST(SpriteRecord, WrapFloatWrapsIntoOnePeriod)
{
    struct SCase { float value, period, wrapped; };
    // A negative value moves up into the period, and an exact multiple gives 0, not the period
    // itself. With a period of zero or less the value comes back unchanged. All these results are
    // exact in float, so comparing with EXPECT_EQ is sound.
    const SCase cases[] = {{370.0f, 360.0f, 10.0f}, {-30.0f, 360.0f, 330.0f}, {720.0f, 360.0f, 0.0f},
                           {2.5f, 1.0f, 0.5f},      {5.0f, 0.0f, 5.0f},       {5.0f, -2.0f, 5.0f}};
    for (const SCase& c : cases)
        EXPECT_EQ(Sprite_WrapFloat(c.value, c.period), c.wrapped) << c.value << " " << c.period;
}
