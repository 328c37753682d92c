// The named table on its own: which slot a new resource takes, what every
// query answers for slots that are out of range or emptied, finding by
// name, and what a refused growth or a damaged load leaves behind.
#include "Base/NamedTable.h"

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A resource that counts the live ones, so the tests see what the table
// destroys.
struct SThing {
    static inline int32_t live = 0;
    int32_t value = 0;
    SThing() { ++live; }
    ~SThing() { --live; }
};

// The memory manager, until a test makes it refuse.
struct SRefusingBlocks {
    static inline bool refuse = false;
    static void* Realloc(void* block, uint64_t bytes)
    {
        return refuse ? nullptr : SNamedTableBlocks::Realloc(block, bytes);
    }
    static void Free(void* block) { SNamedTableBlocks::Free(block); }
};

using CThingTable = CNamedTable<SThing, SRefusingBlocks>;

bool CopyValue(SThing& to, const SThing& from)
{
    to.value = from.value;
    return true;
}

class NamedTableTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SRefusingBlocks::refuse = false;
        table.FreeAll();
        EXPECT_EQ(SThing::live, 0) << "every resource is destroyed with its table";
    }

    // Three named things, the middle one emptied.
    void FillWithGap()
    {
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(table.Append(new SThing(), "thing"), i);
        ASSERT_TRUE(table.Empty(1));
    }

    CThingTable table;
};

// The data image's readers over a chunk of u32 words, as much of them as
// Load asks for. A null file start is an image that has failed already.
struct SWordImage {
    bool failed = false;
    static SWordImage OfFile(const uint8_t* fileStart) { return SWordImage{fileStart == nullptr}; }
    bool Failed() const { return failed; }
    bool Report(const char*) const { return !failed; }
};

struct SWordChunk {
    SWordChunk(SWordImage* of, const uint8_t* data, uint32_t size)
        : image(of), words(reinterpret_cast<const uint32_t*>(data)), count(size / 4)
    {
    }
    SWordImage& Image() { return *image; }
    uint32_t U32(uint32_t at) { return words[at / 4]; }
    // The count at `at`, when that many records of `stride` bytes follow it.
    uint32_t CountedTable(uint32_t at, uint32_t stride)
    {
        const uint32_t after = (count - at / 4 - 1) * 4;
        if (words[at / 4] > after / stride) image->failed = true;
        return image->failed ? 0 : words[at / 4];
    }

    SWordImage* image;
    const uint32_t* words;
    uint32_t count;
};

// Loads the words as a chunk; a fresh image unless `failedImage`.
bool LoadWords(CThingTable& table, const std::vector<uint32_t>& words, bool failedImage = false)
{
    static const uint8_t file = 0;
    // Each record is named "r" and its offset, but the record at 40 is
    // unnamed and the one at 99 refused.
    auto load = [](SWordChunk&, SThing& thing, uint32_t record, const char*& name) {
        static char text[16];
        snprintf(text, sizeof text, "r%u", record);
        thing.value = int32_t(record);
        name = record == 40 ? nullptr : text;
        return record != 99;
    };
    const auto* data = reinterpret_cast<const uint8_t*>(words.data());
    return table.Load<SWordImage, SWordChunk>(data, uint32_t(words.size() * 4), failedImage ? nullptr : &file,
                                              "thing chunk", load);
}

}  // namespace

TEST_F(NamedTableTest, AppendNeverReusesAnEmptySlotAndAddFirstFreeFillsTheLowest)
{
    FillWithGap();
    EXPECT_EQ(table.Append(new SThing(), "thing"), 3);
    EXPECT_STREQ(table.GetName(3), "thing3") << "named after its own index";

    EXPECT_EQ(table.AddFirstFree(new SThing(), "other"), 1);
    EXPECT_STREQ(table.GetName(1), "other1");
    EXPECT_EQ(table.AddFirstFree(new SThing(), "other"), 4) << "no empty slot: a new last one";
    EXPECT_EQ(table.Count(), 5);
    EXPECT_EQ(table.Append(nullptr, "thing"), -1);
    EXPECT_EQ(table.Count(), 5);
    EXPECT_TRUE(table.Validate());
}

TEST_F(NamedTableTest, OutOfRangeAndEmptiedSlotsAnswerNeutrally)
{
    FillWithGap();
    for (int32_t index : {-1, 1, 3, INT32_MAX, INT32_MIN}) {
        EXPECT_FALSE(table.IsValid(index)) << index;
        EXPECT_EQ(table.Get(index), nullptr) << index;
        EXPECT_STREQ(table.GetName(index), "<undefined>") << index;
        EXPECT_FALSE(table.SetName(index, "named")) << index;
        EXPECT_FALSE(table.Empty(index)) << index;
    }
    EXPECT_FALSE(table.Put(7, new SThing())) << "the resource is destroyed, not kept";
    EXPECT_EQ(SThing::live, 2);
    EXPECT_EQ(table.Count(), 3) << "emptying leaves the slot in place";
    EXPECT_TRUE(table.IsValid(0) && table.IsValid(2));

    ASSERT_TRUE(table.Put(1, new SThing()));
    EXPECT_TRUE(table.IsValid(1));
    EXPECT_STREQ(table.GetName(1), "<undefined>") << "a refilled slot is unnamed";
    ASSERT_TRUE(table.Put(1, nullptr));
    EXPECT_FALSE(table.IsValid(1));
    EXPECT_TRUE(table.Validate());
}

TEST_F(NamedTableTest, FindMatchesExactNamesOfHeldResourcesOnly)
{
    FillWithGap();
    ASSERT_TRUE(table.SetName(2, "thing0"));
    EXPECT_EQ(table.Find("thing0"), 0) << "the first of equal names";
    EXPECT_EQ(table.Find("thing1"), -1) << "the emptied slot's name went with it";
    EXPECT_EQ(table.Find("THING0"), -1);
    EXPECT_EQ(table.Find("thing"), -1);
    EXPECT_EQ(table.Find(nullptr), -1);
    ASSERT_TRUE(table.SetName(0, nullptr));
    EXPECT_EQ(table.Find("thing0"), 2);
    EXPECT_STREQ(table.GetName(0), "<undefined>");
}

TEST_F(NamedTableTest, RefusedGrowthLeavesTheTableAsItWas)
{
    FillWithGap();
    table.Get(0)->value = 7;
    SRefusingBlocks::refuse = true;
    EXPECT_FALSE(table.Grow(100));
    EXPECT_EQ(table.Append(new SThing(), "thing"), -1);
    EXPECT_EQ(table.AddFirstFree(new SThing(), "thing"), 1) << "an empty slot needs no growth";
    EXPECT_EQ(table.AppendCopy(0, "copy", CopyValue), -1);
    EXPECT_EQ(SThing::live, 3) << "refused resources are destroyed";
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Get(0)->value, 7);
    EXPECT_STREQ(table.GetName(2), "thing2");
    EXPECT_TRUE(table.Grow(2)) << "no growth needed";
    EXPECT_TRUE(table.Validate());

    SRefusingBlocks::refuse = false;
    ASSERT_EQ(table.AppendCopy(0, "copy", CopyValue), 3);
    EXPECT_EQ(table.Get(3)->value, 7);
    EXPECT_STREQ(table.GetName(3), "copy3");
    EXPECT_EQ(table.AppendCopy(0, "copy", [](SThing&, const SThing&) { return false; }), -1);
    EXPECT_EQ(table.AppendCopy(5, "copy", [](SThing&, const SThing&) { return true; }), -1);
    EXPECT_EQ(table.Count(), 4);
}

TEST_F(NamedTableTest, FreeAllEmptiesTheTable)
{
    FillWithGap();
    table.FreeAll();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(SThing::live, 0);
    EXPECT_FALSE(table.IsValid(0));
    EXPECT_TRUE(table.Validate());
    EXPECT_EQ(table.Append(new SThing(), "thing"), 0) << "an emptied table starts again at 0";
}

// A table of 4 record offsets, the second 0.
TEST_F(NamedTableTest, LoadFillsSlotsFromRecordOffsetsAndEmptiesTheTableOnFailure)
{
    ASSERT_EQ(table.Append(new SThing(), "old"), 0);
    ASSERT_TRUE(LoadWords(table, {4, 20, 0, 30, 40}));
    EXPECT_EQ(table.Count(), 4);
    EXPECT_EQ(table.Find("old0"), -1) << "the old table is replaced";
    EXPECT_EQ(table.Get(0)->value, 20);
    EXPECT_FALSE(table.IsValid(1));
    EXPECT_EQ(table.Find("r30"), 2);
    EXPECT_TRUE(table.IsValid(3));
    EXPECT_STREQ(table.GetName(3), "<undefined>");
    EXPECT_EQ(SThing::live, 3);
    EXPECT_TRUE(table.Validate());

    const struct {
        const char* label;
        std::vector<uint32_t> words;
        bool failedImage;
    } refused[] = {
        {"a refused record", {3, 20, 99, 30}, false},
        {"a count past the chunk", {5, 20, 0}, false},
        {"an image that failed already", {1, 20}, true},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(LoadWords(table, {1, 20}));
        EXPECT_FALSE(LoadWords(table, c.words, c.failedImage)) << c.label;
        EXPECT_EQ(table.Count(), 0) << c.label;
        EXPECT_EQ(SThing::live, 0) << c.label;
        EXPECT_TRUE(table.Validate()) << c.label;
    }
}
