// Sprites from the older stream-based game files: the sprite record of
// versions 542 and 800 with its mask records, and the table layouts 400
// and 800 (slots in zlib blocks), laid out by sprite_stream_writer.py from
// their tables; damaged streams are refused with a line.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_Stream.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// The bytes the writer makes of a Python expression over its functions
// (imported as w).
std::vector<uint8_t> Written(const std::string& expression)
{
    const std::string script = std::string("import sys\nsys.path.insert(0, '") + TEST_SOURCE_DIR +
                               "/Sprite')\nimport sprite_stream_writer as w\nprint((" + expression + ").hex())\n";
    std::string hex;
    EXPECT_TRUE(Oracle_RunPython(script, "", &hex)) << hex;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A stream borrowing the bytes.
struct SStream {
    explicit SStream(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        stream.SetMemory(bytes.data(), int64_t(bytes.size()));
        stream.SetBorrowed(true);
    }
    std::vector<uint8_t> bytes;
    CStream stream{0};
};

uint32_t Pixel(const CSprite& s, int32_t frame, int32_t x, int32_t y)
{
    return s.bitmaps.bitmaps[frame]->GetData().pixels[y * s.width + x];
}

std::vector<uint8_t> MaskBytes(const CSprite& s, int32_t m)
{
    return std::vector<uint8_t>(s.masks.masks[m].bytes, s.masks.masks[m].bytes + s.masks.masks[m].byteCount);
}

// Two 3 x 2 frames: red in the top-left corner of the first, green in the
// bottom-right of the second, the rest clear.
const char* kFrames = "[w.image(3, 2, [0xFF0000FF, 0, 0, 0, 0, 0]), w.image(3, 2, [0, 0, 0, 0, 0, 0x8000FF00])]";

class SpriteStream : public testing::Test {
protected:
    void SetUp() override
    {
        Test_ResetEngine();
        DebugConsole = &m_debug;
    }
    void TearDown() override { Test_ResetEngine(); }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
};

// Every setting in the record's order (the box as left, right, bottom,
// top), the frames' pixels, and masks built from the frames' alpha.
TEST_F(SpriteStream, AVersion542RecordReadsItsSettingsFramesAndBuildsMasks)
{
    SStream in(Written(std::string("w.sprite542(3, 2, (1, 0, 2, 1), True, True, False, 2, True, (1, 2), ") +
                       kFrames + ") + w.word(77)"));
    CSprite s;
    ASSERT_TRUE(s.LoadFromStream(&in.stream)) << m_debug.text;
    EXPECT_EQ(in.stream.ReadInteger(), 77) << "the record ends where its frames end";
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.bbox.left, 1);
    EXPECT_EQ(s.bbox.top, 0);
    EXPECT_EQ(s.bbox.right, 2);
    EXPECT_EQ(s.bbox.bottom, 1);
    EXPECT_TRUE(s.transparent);
    EXPECT_TRUE(s.smooth);
    EXPECT_FALSE(s.preload);
    EXPECT_EQ(s.bboxMode, 2);
    EXPECT_TRUE(s.precise);
    EXPECT_EQ(s.xorigin, 1);
    EXPECT_EQ(s.yorigin, 2);
    ASSERT_EQ(s.frameCount, 2);
    ASSERT_EQ(s.bitmaps.count, 2);
    EXPECT_EQ(Pixel(s, 0, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(s, 1, 2, 1), 0x8000FF00u);
    ASSERT_TRUE(s.masksPresent);
    ASSERT_EQ(s.masks.count, 2);
    EXPECT_EQ(MaskBytes(s, 0), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(MaskBytes(s, 1), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
}

// The size comes from the frames; the masks are read, one per frame or
// one shared; the box is measured over the frames' opaque pixels.
TEST_F(SpriteStream, AVersion800RecordReadsItsMasksPerFrameOrShared)
{
    struct SCase {
        bool perFrame;
        const char* masks;
        std::vector<std::vector<uint8_t>> expected;
    } cases[] = {
        {true, "[w.mask(3, 2, [0, 1, 0, 0, 0, 0]), w.mask(3, 2, [0, 0, 0, 1, 0, 0])]",
         {{0, 1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}}},
        {false, "[w.mask(3, 2, [1, 1, 1, 0, 0, 0])]", {{1, 1, 1, 0, 0, 0}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.perFrame);
        SStream in(Written(std::string("w.sprite800((2, 1), ") + kFrames + ", " + (c.perFrame ? "True" : "False") +
                           ", " + c.masks + ") + w.word(77)"));
        CSprite s;
        ASSERT_TRUE(s.LoadFromStream(&in.stream)) << m_debug.text;
        EXPECT_EQ(in.stream.ReadInteger(), 77);
        EXPECT_EQ(s.width, 3);
        EXPECT_EQ(s.height, 2);
        EXPECT_EQ(s.xorigin, 2);
        EXPECT_EQ(s.yorigin, 1);
        EXPECT_EQ(s.frameCount, 2);
        EXPECT_EQ(s.oneMaskPerFrame, c.perFrame);
        ASSERT_TRUE(s.masksPresent);
        ASSERT_EQ(s.masks.count, int32_t(c.expected.size()));
        for (size_t m = 0; m < c.expected.size(); ++m) EXPECT_EQ(MaskBytes(s, int32_t(m)), c.expected[m]);
        EXPECT_EQ(s.bbox.left, 0);
        EXPECT_EQ(s.bbox.top, 0);
        EXPECT_EQ(s.bbox.right, 2);
        EXPECT_EQ(s.bbox.bottom, 1);
    }
}

// Both layouts: named sprites in their slots, an empty slot, the name map.
TEST_F(SpriteStream, TheTableReadsPlainAndCompressedSlots)
{
    for (int version : {400, 800}) {
        SCOPED_TRACE(version);
        SStream in(Written("w.table(" + std::to_string(version) +
                           ", [w.slot('spr_old', w.sprite542(3, 2, (0, 0, 2, 1), True, False, True, 0, False, (0, 0), " +
                           kFrames + ")), w.slot(None, b''), w.slot('spr_new', w.sprite800((1, 1), " + kFrames +
                           ", False, [w.mask(3, 2, [1] * 6)]))])"));
        ASSERT_TRUE(Sprite_LoadFromStream(&in.stream)) << m_debug.text;
        ASSERT_EQ(Sprite_GetCount(), 3);
        EXPECT_EQ(Sprite_Get(1), nullptr);
        EXPECT_EQ(Sprite_Find("spr_old"), 0);
        EXPECT_EQ(Sprite_Find("spr_new"), 2);
        ASSERT_NE(Sprite_Get(2), nullptr);
        EXPECT_EQ(Sprite_Get(2)->index, 2);
        EXPECT_STREQ(Sprite_Get(2)->name, "spr_new");
        EXPECT_EQ(Sprite_Get(2)->frameCount, 2);
        EXPECT_EQ(Sprite_Get(0)->width, 3);
        Sprite_Init();
    }
}

// Each damage refuses the record (or the table, which is left empty) with
// a line naming it.
TEST_F(SpriteStream, DamagedStreamsAreRefusedWithALine)
{
    const std::string frame = "w.image(3, 2, [0] * 6)";
    struct SCase {
        const char* what;
        std::string bytes;
        bool table;
        const char* line;
    } cases[] = {
        {"unknown record version", "w.word(541) + w.word(0) * 20", false, "version 541"},
        {"huge frame count", "w.sprite800((0, 0), [], False, [], count=0x10000000)", false, "more frames"},
        {"negative frame count", "w.sprite800((0, 0), [], False, [], count=-1)", false, "negative frame count"},
        {"cut frame", "w.sprite800((0, 0), [" + frame + "], False, [])[:-12]", false, "image record"},
        {"frame of another size in 542", "w.sprite542(4, 2, (0, 0, 1, 1), 1, 0, 1, 0, 1, (0, 0), [" + frame + "])",
         false, "size differs"},
        {"frames of two sizes in 800", "w.sprite800((0, 0), [" + frame + ", w.image(2, 2, [0] * 4)], False, [])",
         false, "size differs"},
        {"mask of another size", "w.sprite800((0, 0), [" + frame + "], True, [w.mask(2, 2, [1] * 4)])", false,
         "Mask stream refused: 2 x 2"},
        {"cut mask", "w.sprite800((0, 0), [" + frame + "], True, [w.mask(3, 2, [1] * 6)])[:-8]", false,
         "pass the stream's end"},
        {"cut settings", "w.word(542) + w.word(3) * 5", false, "settings"},
        {"unknown table version", "w.word(500) + w.word(0)", true, "version 500"},
        {"more slots than bytes", "w.word(400) + w.word(1000)", true, "1000 slots"},
        {"bad compressed slot", "w.word(800) + w.word(1) + w.word(8) + b'notzlib!'", true, "compressed block"},
        {"cut name", "w.word(400) + w.word(1) + w.boolean(True) + w.word(50) + b'abc'", true, "slot 0 is bad"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_debug.text.clear();
        SStream in(Written(c.bytes));
        if (c.table) {
            EXPECT_FALSE(Sprite_LoadFromStream(&in.stream));
            EXPECT_EQ(Sprite_GetCount(), 0);
        } else {
            CSprite s;
            EXPECT_FALSE(s.LoadFromStream(&in.stream));
            EXPECT_EQ(s.frameCount, 0);
            EXPECT_EQ(s.bitmaps.count, 0);
        }
        EXPECT_TRUE(m_debug.Holds(c.line)) << m_debug.text;
    }
}

// A frame's own box: its image's opaque bounds, a page entry's cropped
// rectangle, all 0 for a frame outside the sprite.
TEST_F(SpriteStream, AFramesBoxComesFromItsImageOrItsPageEntry)
{
    SStream in(Written(std::string("w.sprite800((0, 0), ") + kFrames + ", False, [w.mask(3, 2, [1] * 6)])"));
    CSprite s;
    ASSERT_TRUE(s.LoadFromStream(&in.stream)) << m_debug.text;
    struct SCase {
        int32_t frame;
        tagZQRECT box;
    } cases[] = {{0, {0, 0, 0, 0}}, {1, {2, 1, 2, 1}}, {2, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}};
    for (const SCase& c : cases) {
        tagZQRECT* box = s.GetFrameBoundingBox(c.frame);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(std::vector<int32_t>({box->left, box->top, box->right, box->bottom}),
                  std::vector<int32_t>({c.box.left, c.box.top, c.box.right, c.box.bottom}))
            << c.frame;
        MemoryManager_Free(box);
    }

    // One frame on a page: 5 x 6 source pixels placed at (2, 3).
    CSprite paged;
    auto* entry = static_cast<ZQTPageEntry*>(MemoryManager_Alloc(sizeof(ZQTPageEntry), __FILE__, __LINE__, true));
    *entry = ZQTPageEntry{40, 50, 5, 6, 2, 3, 5, 6, 9, 9, 0};
    paged.pageEntries = static_cast<ZQTPageEntry**>(MemoryManager_Alloc(sizeof(ZQTPageEntry*), __FILE__, __LINE__, true));
    paged.pageEntries[0] = entry;
    paged.ownsPageEntries = true;
    paged.ownPageEntryCount = 1;
    paged.frameCount = 1;
    tagZQRECT* box = paged.GetFrameBoundingBox(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::vector<int32_t>({box->left, box->top, box->right, box->bottom}), std::vector<int32_t>({2, 3, 7, 9}));
    MemoryManager_Free(box);
}

// Pixels in memory become a new named slot with their alpha as given; bad
// input leaves the table as it was.
TEST_F(SpriteStream, PixelsInMemoryBecomeANewSlot)
{
    ASSERT_GE(Sprite_CreateEmpty(), 0);
    const uint32_t pixels[8] = {0x80FF0000, 0, 0, 0x400000FF, 0, 0, 0, 0xFFFFFFFF};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
    const int32_t index = Sprite_AddFromMemory(bytes, 4, 2, 2, true, false, 1, 1);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    const CSprite* s = Sprite_Get(index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->width, 2);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ(s->xorigin, 1);
    EXPECT_EQ(Pixel(*s, 0, 0, 0), 0x80FF0000u);
    EXPECT_EQ(Pixel(*s, 1, 1, 0), 0x400000FFu);

    EXPECT_EQ(Sprite_AddFromMemory(nullptr, 4, 2, 2, true, false, 0, 0), -1);
    EXPECT_EQ(Sprite_AddFromMemory(bytes, 1, 2, 2, true, false, 0, 0), -1);
    EXPECT_EQ(Sprite_GetCount(), 2);
}

} // namespace
