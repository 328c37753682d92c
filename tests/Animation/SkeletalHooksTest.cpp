// The skeletal runtime's allocation hooks and its whole-file reader: a debug
// hook serves every allocation with the runtime module's path and line, a
// failing hook makes creation fail cleanly, and files are read whole or not
// at all.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Json.h"
#include "Animation/Runtime/extension.h"
#include "Animation/SkeletonHooks.h"
#include "Platform/MemoryManager.h"
#include "support/Oracle.h"

namespace {

// The module is copied into a string, so a record does not depend on how long the caller's pointer
// stays valid.
struct SAllocation {
    size_t size;
    std::string module;
    int line;
};

// The hooks are plain functions that can carry no state of their own, so they record into these
// globals, which SetUp clears before each test.
std::vector<SAllocation> s_allocations;
int s_plainMallocs = 0;

void* RecordingMalloc(size_t size, const char* module, int line)
{
    s_allocations.push_back({size, module, line});
    return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
}

void* CountingMalloc(size_t size)
{
    ++s_plainMallocs;
    return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
}

void* FailingMalloc(size_t) { return nullptr; }

// Blocks that are anything but zero, so zero-filling shows.
void* DirtyMalloc(size_t size)
{
    // The fill is skipped for a null block, so a failed allocation is passed on as null.
    void* block = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
    if (block != nullptr) memset(block, 0xAB, size);
    return block;
}

class SkeletalHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_allocations.clear();
        s_plainMallocs = 0;
    }
    // This runs even when an ASSERT leaves a test early, so a hook installed there does not stay
    // in place for the next test.
    void TearDown() override { SkeletonHooks_Reset(); }
};

}  // namespace

TEST_F(SkeletalHooks, ADebugHookAloneServesEveryAllocationWithTheModulePathAndLine)
{
    // Both hooks are installed at once; the zero count checked below shows that the plain one is
    // passed over while a debug hook is set.
    Skeletal_SetMalloc(CountingMalloc);
    Skeletal_SetDebugMalloc(RecordingMalloc);
    AtlasRegion* region = AtlasRegion_Create();
    Json* tree = Json_Create("[\"a\"]");
    void* block = Skeletal_Calloc(3, 5, "caller", 77);
    // One allocation for the region, three for the tree (the array node, the string node and its
    // characters) and one for the calloc, in that order. The checks by index rely on it.
    ASSERT_EQ(s_allocations.size(), 5u);
    EXPECT_EQ(s_allocations[0].module, "Files/Animation/Runtime/Atlas");
    EXPECT_EQ(s_allocations[0].size, sizeof(AtlasRegion));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(s_allocations[i].module, "Files/Animation/Runtime/Json") << i;
    EXPECT_EQ(s_allocations[3].size, 2u) << "the string and its terminator";
    EXPECT_EQ(s_allocations[4].module, "caller");
    EXPECT_EQ(s_allocations[4].line, 77);
    EXPECT_EQ(s_allocations[4].size, 15u);
    for (const SAllocation& a : s_allocations) EXPECT_GT(a.line, 0);
    EXPECT_EQ(s_plainMallocs, 0);

    Skeletal_Free(block);
    Json_Dispose(tree);
    AtlasRegion_Dispose(region);
    // Clearing the debug hook hands allocation back to the plain hook set at the start, so its
    // count goes from 0 to 1.
    Skeletal_SetDebugMalloc(nullptr);
    Skeletal_Free(Skeletal_Malloc(4, "caller", 1));
    EXPECT_EQ(s_plainMallocs, 1);
}

TEST_F(SkeletalHooks, CallocZeroFillsWhatItGetsAndGivesNoneWhenTheHookFails)
{
    Skeletal_SetMalloc(DirtyMalloc);
    uint8_t* block = static_cast<uint8_t*>(Skeletal_Calloc(6, 7, "caller", 1));
    ASSERT_NE(block, nullptr);
    // 6 times 7 is 42 bytes, each of which DirtyMalloc left as 0xAB.
    for (int i = 0; i < 42; ++i) EXPECT_EQ(block[i], 0) << i;
    Skeletal_Free(block);
    // A product past the size range asks the hook for nothing.
    EXPECT_EQ(Skeletal_Calloc(SIZE_MAX / 2, 3, "caller", 1), nullptr);

    Skeletal_SetMalloc(FailingMalloc);
    EXPECT_EQ(Skeletal_Calloc(1, 16, "caller", 1), nullptr);
    EXPECT_EQ(BoneData_Create(0, "root", nullptr), nullptr);
    // 26 is the length of the text without its terminator.
    EXPECT_EQ(Atlas_Create("page.png\nformat: RGBA8888\n", 26, "", nullptr), nullptr);
    const char* text = "[1]";
    EXPECT_EQ(Json_Create(text), nullptr);
    // This compares addresses, not characters: with no memory for even the first node, the error
    // position is the start of the text.
    EXPECT_EQ(Json_GetError(), text);
}

TEST_F(SkeletalHooks, FilesAreReadWholeOrNotAtAllAndAMissingOneLeavesTheLength)
{
    CTempDir dir;
    // The explicit length keeps the zero byte inside the data; without it the string would end
    // after "a".
    const std::string bytes("a\0b\nc", 5);
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // anything reads them.
    std::ofstream(dir.File("data.bin"), std::ios::binary) << bytes;
    std::ofstream(dir.File("empty.bin"), std::ios::binary).flush();

    // A value that no read here produces, so a failed read that wrote to the length would show.
    int32_t length = 1234;
    EXPECT_EQ(Skeletal_ReadFile(dir.File("missing.bin").c_str(), &length), nullptr);
    EXPECT_EQ(length, 1234);
    EXPECT_EQ(Skeletal_UtilReadFile(dir.Path().c_str(), &length), nullptr) << "a folder reads nothing";
    EXPECT_EQ(length, 1234);

    char* data = Skeletal_ReadFile(dir.File("data.bin").c_str(), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(data, 5), bytes);
    EXPECT_EQ(data[5], 0) << "a text read whole ends with a zero byte";
    Skeletal_Free(data);

    data = Skeletal_UtilReadFile(dir.File("empty.bin").c_str(), &length);
    // An empty file is a success: a block with length 0, unlike the null that a missing file
    // gives.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 0);
    Skeletal_Free(data);
}
