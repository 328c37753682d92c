#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerFailure.h"

#if ENGINE_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Allocated during static initialisation, before the test main initialises
// the manager: it must stay a system block and free correctly afterwards.
void* g_beforeInit = MemoryManager_Alloc(24, __FILE__, __LINE__, true);

// Sets the pools for a scope and restores the previous setting.
class CPoolsSetting {
public:
    explicit CPoolsSetting(bool on) : m_saved(MemoryManager_SetPoolsEnabled(on)) {}
    ~CPoolsSetting() { MemoryManager_SetPoolsEnabled(m_saved); }

private:
    bool m_saved;
};

// The pool tests run with the pools on whatever the build starts with.
class MemoryManager : public testing::Test {
    CPoolsSetting m_pools{true};
};

void* Alloc(uint64_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }

void* Realloc(void* block, uint64_t size) { return MemoryManager_Realloc(block, size, __FILE__, __LINE__); }

bool AlignedTo(const void* p, uintptr_t n) { return reinterpret_cast<uintptr_t>(p) % n == 0; }

bool AllZero(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

// A fresh pool for one run of a test. Pages are never returned, so every
// pool stays reachable to the end like the manager's own pools do; a test
// run again gets a new one rather than dropping the old one's pages.
template <typename TPool>
TPool& NewKeptPool()
{
    static std::vector<TPool*>* kept = new std::vector<TPool*>;
    kept->push_back(new TPool);
    kept->back()->Init();
    return *kept->back();
}

}  // namespace

TEST_F(MemoryManager, SizeClassesAndHeaderBlocks)
{
    EXPECT_EQ(Alloc(0), nullptr);

    struct Case {
        uint64_t size;
        bool header;     // header block rather than a pool cell
        uintptr_t align; // every cell is aligned to its own size
    };
    const Case cases[] = {
        {1, false, 8},      {8, false, 8},       {9, false, 16},     {20, false, 32},  {64, false, 64},
        {65, false, 128},   {256, false, 256},   {257, true, 16},    {1000, true, 16}, {16383, true, 16},
        {16384, false, 16384}, {16385, true, 16}, {uint64_t(5) << 20, true, 16},
    };
    for (const Case& c : cases) {
        uint64_t before = MemoryManager_TotalBytes();
        void* p = MemoryManager_Alloc(c.size, __FILE__, __LINE__, true);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(MemoryManager_IsAllocated(p), c.header) << c.size;
        EXPECT_TRUE(AlignedTo(p, c.align)) << c.size;
        EXPECT_TRUE(AllZero(p, size_t(c.size))) << c.size;
        EXPECT_EQ(MemoryManager_TotalBytes() - before, c.header ? c.size : 0) << c.size;
        memset(p, 0xAB, size_t(c.size));
        MemoryManager_Free(p);
        EXPECT_EQ(MemoryManager_TotalBytes(), before) << c.size;
    }
    EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
    MemoryManager_Free(nullptr);
    EXPECT_TRUE(MemoryManager_Validate());
}

TEST_F(MemoryManager, ManySystemBlocksStayKnownUntilEachIsFreed)
{
    // Thousands of live system blocks at once, freed in a shuffled order:
    // each stays a block of the manager until its own free, whatever was
    // freed before it.
    std::mt19937 rng(851);
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i) blocks.push_back(Alloc(300 + uint64_t(i % 7)));
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (size_t k = 0; k < blocks.size(); ++k) {
        MemoryManager_Free(blocks[k]);
        if (k % 97 != 0) continue;
        for (size_t m = k + 1; m < blocks.size(); m += 13) ASSERT_TRUE(MemoryManager_IsAllocated(blocks[m])) << k;
        ASSERT_TRUE(MemoryManager_Validate()) << k;
    }
}

TEST_F(MemoryManager, HeaderLayout)
{
    uint8_t* p = static_cast<uint8_t*>(Alloc(300));
    uint32_t words[3];
    uint64_t zero;
    memcpy(words, p - 32, sizeof(words));
    memcpy(&zero, p - 16, sizeof(zero));
    EXPECT_EQ(words[0], 300u);
    EXPECT_EQ(words[1], 0xDEADC0DEu);
    EXPECT_EQ(words[2], 0xBAADB00Bu);
    EXPECT_EQ(zero, 0u);
    MemoryManager_Free(p);
}

TEST_F(MemoryManager, ReallocGrowsOnlyPastCapacity)
{
    uint8_t* p = static_cast<uint8_t*>(Alloc(20));
    for (int i = 0; i < 32; ++i) p[i] = uint8_t(i + 1);
    EXPECT_EQ(Realloc(p, 30), p);
    EXPECT_EQ(Realloc(p, 0), p);

    uint8_t* q = static_cast<uint8_t*>(Realloc(p, 40));
    ASSERT_NE(q, p);
    EXPECT_TRUE(AlignedTo(q, 64));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(q[i], i + 1);
    EXPECT_TRUE(AllZero(q + 32, 32));
    EXPECT_EQ(Realloc(q, 64), q);

    uint8_t* big = static_cast<uint8_t*>(Realloc(q, 5000));
    EXPECT_TRUE(MemoryManager_IsAllocated(big));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(big[i], i + 1);
    EXPECT_TRUE(AllZero(big + 32, 5000 - 32));
    EXPECT_EQ(Realloc(big, 100), big);

    void* fresh = Realloc(nullptr, 10);
    EXPECT_TRUE(AllZero(fresh, 16));
    EXPECT_EQ(Realloc(nullptr, 0), nullptr);

    void* slot = big;
    void* grown = MemoryManager_ReallocPtr(&slot, 9000, __FILE__, __LINE__);
    EXPECT_EQ(slot, grown);
    MemoryManager_Free(slot);
    MemoryManager_Free(fresh);
    EXPECT_TRUE(MemoryManager_Validate());
}

// A planned failure answers null for the n-th next request that needs a
// new block, cell or system block alike, and for no other: a reallocation
// within the block's capacity needs none and does not count, a failed one
// leaves the old block whole, and the reset cancels what is still planned.
TEST_F(MemoryManager, APlannedFailureRefusesOnlyTheNthRequest)
{
    const struct {
        int32_t n;
        uint64_t size;
        const char* answered;  // of the next four requests: '+' a block, '-' null
    } cases[] = {{1, 16, "-+++"}, {3, 16, "++-+"}, {2, 5000, "+-++"}, {0, 16, "++++"}, {-2, 5000, "++++"}};
    for (const auto& c : cases) {
        MemoryManager_FailAfter(c.n);
        std::string answered;
        for (int32_t i = 0; i < 4; ++i) {
            void* block = Alloc(c.size);
            answered += block != nullptr ? '+' : '-';
            MemoryManager_Free(block);
        }
        EXPECT_EQ(answered, c.answered) << c.n << ", " << c.size;
    }

    uint8_t* p = static_cast<uint8_t*>(Alloc(40));
    memset(p, 7, 40);
    MemoryManager_FailAfter(1);
    EXPECT_EQ(Realloc(p, 60), p) << "within the cell: no new block asked for";
    EXPECT_EQ(Realloc(p, 3000), nullptr);
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(p[i], 7) << "the old block stays whole";
    uint8_t* grown = static_cast<uint8_t*>(Realloc(p, 3000));
    ASSERT_NE(grown, nullptr) << "one failure only";
    EXPECT_EQ(grown[39], 7);
    MemoryManager_Free(grown);

    MemoryManager_FailAfter(1);
    MemoryManager_Reset();
    void* after = Alloc(16);
    EXPECT_NE(after, nullptr) << "the reset cancels the planned failure";
    MemoryManager_Free(after);
    EXPECT_TRUE(MemoryManager_Validate());
}

// Blocks of several megabytes are mapped from the system: cleared ones
// read as zeros without a write, a grown one keeps its contents and reads
// zeros after them, and each one freed gives its bytes back to the count.
TEST_F(MemoryManager, LargeBlocksReadZeroGrowAndGiveTheirBytesBack)
{
    const uint64_t bytes = MemoryManager_TotalBytes();
    const int64_t blocks = MemoryManager_BlockCount();
    constexpr uint64_t kSizes[] = {(4u << 20) - 32, 4u << 20, (6u << 20) + 5};
    for (int round = 0; round < 2; ++round) {
        for (uint64_t size : kSizes) {
            uint8_t* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(MemoryManager_IsAllocated(p));
            EXPECT_EQ(MemoryManager_TotalBytes(), bytes + size);
            EXPECT_TRUE(AllZero(p, size_t(size))) << size;
            memset(p, 0x5A, size_t(size));
            uint8_t* q = static_cast<uint8_t*>(Realloc(p, size * 2));
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q[0], 0x5A);
            EXPECT_EQ(q[size - 1], 0x5A);
            EXPECT_TRUE(AllZero(q + size, size_t(size))) << size;
            EXPECT_TRUE(MemoryManager_Validate());
            MemoryManager_Free(q);
            EXPECT_EQ(MemoryManager_TotalBytes(), bytes);
        }
    }
    EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

// The start-up block frees only once: a repeated run takes one made with
// the pools switched off, which is the path the manager takes before it is
// initialised.
static void* TakeBlockFromBeforeInit()
{
    if (g_beforeInit != nullptr) return std::exchange(g_beforeInit, nullptr);
    CPoolsSetting off(false);
    return MemoryManager_Alloc(24, __FILE__, __LINE__, true);
}

TEST(MemoryManagerBlocks, BlockFromBeforeInitFreesAsASystemBlock)
{
    void* block = TakeBlockFromBeforeInit();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(MemoryManager_IsAllocated(block));
    uint64_t before = MemoryManager_TotalBytes();
    MemoryManager_Free(block);
    EXPECT_EQ(before - MemoryManager_TotalBytes(), 24u);
    EXPECT_TRUE(MemoryManager_Validate());
}

TEST_F(MemoryManager, FirstPageYieldsAllButOneCell)
{
    // A pool of the manager's 8-byte shape: 16383 cells, then a new page.
    auto& pool = NewKeptPool<CBucket<8, 131072, true>>();
    std::vector<void*> cells;
    for (int i = 0; i < 16383; ++i) cells.push_back(pool.Alloc());
    EXPECT_EQ(pool.Used(), 16383);
    EXPECT_EQ(pool.FreeCount(), 0);
    for (size_t i = 1; i < cells.size(); ++i) EXPECT_EQ(static_cast<char*>(cells[i]) - static_cast<char*>(cells[i - 1]), 8);
    cells.push_back(pool.Alloc());
    EXPECT_EQ(pool.FreeCount(), 16382);
    EXPECT_TRUE(pool.Validate());
    // The manager routes frees of this pool's cells back to it.
    for (void* c : cells) MemoryManager_Free(c);
    EXPECT_EQ(pool.Used(), 0);
    EXPECT_TRUE(pool.Validate());
}

// A page is carved as its cells are taken: a pool that has handed out a
// few cells has written (and made the system map) only the first pages of
// its page, still in address order and fully counted as free.
TEST_F(MemoryManager, APageIsWrittenOnlyAsFarAsItsCellsAreTaken)
{
    auto& pool = NewKeptPool<CBucket<256, 1048576, true>>();
    void* first = pool.Alloc();
    void* second = pool.Alloc();
    EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 256);
    EXPECT_EQ(pool.FreeCount(), 4095 - 2);
    // A cell first handed out reads as the filler throughout.
    const auto* bytes = static_cast<const unsigned char*>(second);
    EXPECT_EQ(std::count(bytes, bytes + 256, 0x78), 256);
    EXPECT_TRUE(pool.Validate());
    const long pageBytes = sysconf(_SC_PAGESIZE);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(first) + 4 * uintptr_t(pageBytes)) & ~uintptr_t(pageBytes - 1);
    const size_t length = 1048576 - 8 * size_t(pageBytes);
    std::vector<unsigned char> resident(length / size_t(pageBytes));
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), length, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }), 0)
        << "the cells not yet taken were written";
    // A freed cell comes out again before the page is carved further.
    pool.Free(first);
    EXPECT_EQ(pool.Alloc(), first);
    EXPECT_EQ(static_cast<char*>(pool.Alloc()) - static_cast<char*>(second), 256);
    EXPECT_TRUE(pool.Validate());
}

TEST_F(MemoryManager, ChainsGoBackWholeAndComeOutWhole)
{
    // A run of the batch size is kept whole and handed out again as it was
    // given; other runs, and every run of the 8-byte class (no room for a
    // batch link), join the free list.
    auto& pool = NewKeptPool<CBucket<16, 262144, true>>();
    void* chain = pool.TakeChain(5);
    std::vector<void*> cells;
    for (void* c = chain; c != nullptr; c = *static_cast<void**>(c)) cells.push_back(c);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(pool.Used(), 5);
    pool.PutChain(cells.front(), cells.back(), 5);
    EXPECT_EQ(pool.Used(), 0);
    EXPECT_TRUE(pool.Validate());
    std::vector<void*> again;
    for (void* c = pool.TakeChain(5); c != nullptr; c = *static_cast<void**>(c)) again.push_back(c);
    EXPECT_EQ(again, cells);
    pool.PutChain(again.front(), again.back(), 5);
    // A cell-by-cell request drains the kept batch through the free list.
    for (int i = 0; i < 7; ++i) cells.push_back(pool.Alloc());
    EXPECT_EQ(pool.Used(), 7);
    EXPECT_TRUE(pool.Validate());

    auto& small = NewKeptPool<CBucket<8, 131072, true>>();
    void* first = small.TakeChain(3);
    void* last = *static_cast<void**>(*static_cast<void**>(first));
    small.PutChain(first, last, 3);
    EXPECT_EQ(small.Used(), 0);
    EXPECT_EQ(small.Alloc(), first);
    EXPECT_TRUE(small.Validate());
}

TEST_F(MemoryManager, SortedFreeListHandsCellsOutInAddressOrder)
{
    // Cells freed in a shuffled order, some one by one and some as kept
    // batches, over two pages: once sorted, every free cell comes out in
    // rising address order and the counts still hold.
    auto& pool = NewKeptPool<CBucket<256, 1048576, true>>();
    std::vector<void*> cells;
    for (int i = 0; i < 5000; ++i) cells.push_back(pool.Alloc());
    std::mt19937 random(17);
    std::shuffle(cells.begin(), cells.end(), random);
    const size_t keep = 300;
    size_t at = keep;
    while (at + 5 <= 2000) {
        for (size_t k = at; k + 1 < at + 5; ++k) *static_cast<void**>(cells[k]) = cells[k + 1];
        pool.PutChain(cells[at], cells[at + 4], 5);
        at += 5;
    }
    for (; at < cells.size(); ++at) pool.Free(cells[at]);
    const int32_t free = pool.FreeCount();
    pool.SortFreeList();
    EXPECT_EQ(pool.FreeCount(), free);
    EXPECT_TRUE(pool.Validate());
    std::vector<void*> again;
    for (int32_t i = 0; i < free; ++i) again.push_back(pool.Alloc());
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end()));
    std::vector<void*> freed(cells.begin() + keep, cells.end());
    std::sort(freed.begin(), freed.end());
    EXPECT_TRUE(std::includes(again.begin(), again.end(), freed.begin(), freed.end()));
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_TRUE(pool.Validate());

    // The manager's own pools, with the thread's cache given back first.
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i) blocks.push_back(Alloc(48));
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (void* b : blocks) MemoryManager_Free(b);
    MemoryManager_SortFreeLists();
    EXPECT_TRUE(MemoryManager_Validate());
    void* a = Alloc(48);
    void* b = Alloc(48);
    EXPECT_NE(a, b);
    MemoryManager_Free(a);
    MemoryManager_Free(b);
    EXPECT_TRUE(MemoryManager_Validate());
}

TEST_F(MemoryManager, CacheOverflowsAndRefillsKeepEveryCellDistinct)
{
    // Freeing thousands of cells of one class overflows the thread's cache
    // again and again, each time sending half its limit back as one chain;
    // taking them again refills it from those chains.
    for (uint64_t size : {8u, 16u, 64u, 256u}) {
        std::vector<uint8_t*> blocks;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3000; ++i) {
                auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
                memset(p, i & 0xFF, size_t(size));
                blocks.push_back(p);
            }
            std::vector<uint8_t*> sorted = blocks;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "size " << size;
            for (size_t i = 0; i < blocks.size(); ++i) {
                EXPECT_EQ(blocks[i][size - 1], uint8_t(i & 0xFF)) << "size " << size;
                MemoryManager_Free(blocks[i]);
            }
            blocks.clear();
            EXPECT_TRUE(MemoryManager_Validate()) << "size " << size;
        }
    }
}

TEST_F(MemoryManager, UnregisteredPoolRefusesForeignCells)
{
    auto& values = NewKeptPool<CValueCellBucket>();
    void* cell = values.Alloc();
    EXPECT_EQ(values.FreeCount(), 65534);
    uint64_t foreign[2] = {};
    EXPECT_FALSE(values.Free(foreign));
    EXPECT_EQ(values.Used(), 1);
    EXPECT_TRUE(values.Free(cell));
    EXPECT_EQ(values.Used(), 0);
    EXPECT_TRUE(values.Validate());
}

TEST(MemoryManagerBlocks, PoolsOffServesEverySizeAsASystemBlock)
{
    CPoolsSetting pools(false);
    const uint64_t sizes[] = {1, 8, 20, 256, 257, 16384, 16385};
    for (uint64_t size : sizes) {
        const uint64_t bytes = MemoryManager_TotalBytes();
        const int64_t blocks = MemoryManager_BlockCount();
        uint8_t* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_TRUE(MemoryManager_IsAllocated(p)) << size;
        EXPECT_TRUE(AllZero(p, size_t(size))) << size;
        EXPECT_EQ(MemoryManager_TotalBytes() - bytes, size) << size;
        EXPECT_EQ(MemoryManager_BlockCount() - blocks, 1) << size;
        memset(p, 0xAB, size_t(size));

        // The capacity is the size asked for: growing past it moves the
        // block, keeps its bytes and zeroes the rest.
        EXPECT_EQ(Realloc(p, size), p) << size;
        EXPECT_EQ(Realloc(p, 0), p) << size;
        uint8_t* q = static_cast<uint8_t*>(Realloc(p, size + 1));
        ASSERT_NE(q, p) << size;
        EXPECT_EQ(q[size - 1], 0xAB) << size;
        EXPECT_EQ(q[size], 0) << size;
        EXPECT_EQ(MemoryManager_TotalBytes() - bytes, size + 1) << size;
        MemoryManager_Free(q);
        EXPECT_EQ(MemoryManager_TotalBytes(), bytes) << size;
        EXPECT_EQ(MemoryManager_BlockCount(), blocks) << size;
    }
    EXPECT_TRUE(MemoryManager_Validate());
}

TEST(MemoryManagerBlocks, UnregisteredPoolHandsOutSystemCellsWhilePoolsAreOff)
{
    auto& values = NewKeptPool<CValueCellBucket>();
    const int64_t blocks = MemoryManager_BlockCount();
    void* bare = nullptr;
    {
        CPoolsSetting pools(false);
        bare = values.Alloc();
        EXPECT_FALSE(values.Owns(bare));
    }
    void* paged = nullptr;
    {
        CPoolsSetting pools(true);
        paged = values.Alloc();
        EXPECT_TRUE(values.Owns(paged));
    }
    EXPECT_EQ(values.Used(), 2);
    EXPECT_EQ(values.FreeCount(), 65534);
    EXPECT_FALSE(MemoryManager_IsAllocated(bare));
    EXPECT_EQ(MemoryManager_BlockCount(), blocks) << "cells are not counted as blocks";
    EXPECT_TRUE(values.Validate());

    uint64_t foreign[2] = {};
    EXPECT_FALSE(values.Free(foreign));
    EXPECT_TRUE(values.Free(bare));
    EXPECT_FALSE(values.Free(bare)) << "a cell given back is no longer the pool's";
    EXPECT_TRUE(values.Free(paged));
    EXPECT_EQ(values.Used(), 0);
    EXPECT_TRUE(values.Validate());

    // A bare cell handed to the manager goes back through its pool.
    {
        CPoolsSetting pools(false);
        bare = values.Alloc();
    }
    MemoryManager_Free(bare);
    EXPECT_EQ(values.Used(), 0);
    EXPECT_TRUE(values.Validate());
}

TEST(MemoryManagerBlocks, RandomTraceKeepsContentsAcrossPoolSettings)
{
    // Allocate, grow and free blocks of every path while a model holds what
    // each block must contain. The pools are switched on and off along the
    // way, so blocks of either setting are grown and freed under the other.
    CPoolsSetting restore(true);
    std::mt19937 rng(20261212);
    const uint64_t sizes[] = {1, 7, 8, 9, 31, 33, 100, 255, 256, 257, 4000, 16383, 16384, 16385, 70000};
    std::map<uint8_t*, std::vector<uint8_t>> live;
    auto pickSize = [&] {
        return rng() % 3 == 0 ? sizes[rng() % std::size(sizes)] : uint64_t(rng() % 600 + 1);
    };
    auto fill = [&](uint8_t* p, std::vector<uint8_t>& model, size_t from) {
        for (size_t i = from; i < model.size(); ++i) model[i] = p[i] = uint8_t(rng());
    };
    for (int step = 0; step < 10000; ++step) {
        if (step % 1000 == 999) MemoryManager_SetPoolsEnabled(!MemoryManager_PoolsEnabled());
        unsigned op = rng() % 4;
        if (live.empty() || op == 0 || (op == 1 && live.size() < 200)) {
            uint64_t n = pickSize();
            uint8_t* p = static_cast<uint8_t*>(Alloc(n));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(live.count(p), 0u) << "a live block was handed out twice";
            std::vector<uint8_t> model(n);
            fill(p, model, 0);
            live[p] = model;
            continue;
        }
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        for (size_t i = 0; i < it->second.size(); ++i) ASSERT_EQ(it->first[i], it->second[i]) << "byte " << i;
        if (op == 2) {
            uint64_t n = pickSize();
            std::vector<uint8_t> model = it->second;
            size_t kept = model.size();
            uint8_t* q = static_cast<uint8_t*>(Realloc(it->first, n));
            live.erase(it);
            if (n > kept) {
                model.resize(n);
                fill(q, model, kept);
            }
            live[q] = model;
        } else {
            MemoryManager_Free(it->first);
            live.erase(it);
        }
    }
    for (auto& [p, model] : live) {
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(p[i], model[i]);
        MemoryManager_Free(p);
    }
    EXPECT_TRUE(MemoryManager_Validate());
}

TEST(MemoryManagerBlocks, ThreadsShareTheManager)
{
    auto work = [](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<void*> held;
        for (int i = 0; i < 20000; ++i) {
            if (held.size() < 64 && rng() % 2 == 0) {
                held.push_back(Alloc(rng() % 300 + 1));
            } else if (!held.empty()) {
                MemoryManager_Free(held.back());
                held.pop_back();
            }
        }
        for (void* p : held) MemoryManager_Free(p);
    };
    for (bool on : {true, false}) {
        CPoolsSetting pools(on);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, 100 + t);
        for (std::thread& t : threads) t.join();
        EXPECT_TRUE(MemoryManager_Validate()) << on;
    }
}

namespace {

// Blocks handed from one thread to the next: filled with a stamp by the
// sender, checked and freed by the receiver.
struct SSentBlock {
    uint8_t* block;
    size_t size;
    uint8_t stamp;
};

class CMailbox {
public:
    void Send(const SSentBlock& sent)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_blocks.push_back(sent);
        m_ready.notify_one();
    }
    SSentBlock Receive()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_ready.wait(hold, [this] { return !m_blocks.empty(); });
        auto front = m_blocks.front();
        m_blocks.pop_front();
        return front;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<SSentBlock> m_blocks;
};

}  // namespace

TEST(MemoryManagerBlocks, ThreadsFreeWhatOtherThreadsAllocated)
{
    // A ring of threads: each allocates blocks of every pool class, stamps
    // them and sends them on; the next thread checks the stamps and frees
    // them, so every cell returns through a thread that never took it.
    // A cell handed out twice while live would carry another stamp.
    CPoolsSetting pools(true);
    constexpr int kThreads = 4;
    constexpr int kBlocks = 30000;
    const size_t sizes[] = {1, 8, 16, 24, 40, 64, 100, 128, 200, 256, 16384};
    CMailbox mailboxes[kThreads];
    std::atomic<int> damaged{0};
    auto work = [&](int t) {
        std::mt19937 rng(500 + t);
        CMailbox& out = mailboxes[(t + 1) % kThreads];
        CMailbox& in = mailboxes[t];
        for (int i = 0; i < kBlocks; ++i) {
            const size_t size = sizes[rng() % std::size(sizes)];
            auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
            const uint8_t stamp = uint8_t(i * kThreads + t);
            memset(block, stamp, size);
            out.Send({block, size, stamp});
            // Receive as fast as the ring sends, so cells cross threads
            // while every cache is in use.
            if (i % 2 == 1) {
                for (int k = 0; k < 2; ++k) {
                    const SSentBlock got = in.Receive();
                    for (size_t b = 0; b < got.size; ++b) damaged += got.block[b] != got.stamp;
                    MemoryManager_Free(got.block);
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_TRUE(MemoryManager_Validate());
}

TEST(MemoryManagerBlocks, DumpMemoryPrintsTheSixtyFourBitTotal)
{
    TErrStreamConsole collector;
    tagIConsole* saved = ErrorConsole;
    ErrorConsole = &collector;
    void* p = Alloc(4096);
    uint64_t total = MemoryManager_TotalBytes();
    MemoryManager_DumpMemory();
    ErrorConsole = saved;
    MemoryManager_Free(p);
    char expected[96];
    snprintf(expected, sizeof(expected), "Total memory used = %llu(0x%08llx) bytes\n", (unsigned long long)total,
             (unsigned long long)total);
    EXPECT_STREQ(collector.Text(), expected);
}

TEST(MemoryManagerDeathTest, ReallocOfForeignBlockStops)
{
    static uint64_t foreign[8];
    EXPECT_EXIT(Realloc(&foreign[4], 1000), testing::KilledBySignal(SIGABRT), "");
}

#if ENGINE_SANITIZE
// ------------------------------------------------------- sanitizer build ---

namespace {

// Loses a block on a thread that then ends, so that no stack or register
// of a live thread still holds its address when the leak check scans them.
void LoseBlock(uint64_t size)
{
    std::thread([size] {
        void* volatile block = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
        block = nullptr;
        static_cast<void>(block);
    }).join();
}

}  // namespace

TEST(MemoryManagerSanitizer, StartUpLeavesThePoolsOff)
{
    EXPECT_FALSE(MemoryManager_PoolsEnabled());
}

TEST(MemoryManagerSanitizerDeathTest, FaultsInEngineBlocksAreReported)
{
    static CValueCellBucket values;
    struct Case {
        const char* what;
        void (*fault)();
        const char* report;
    };
    const Case cases[] = {
        {"write past a 24-byte block",
         [] {
             volatile char* p = static_cast<char*>(Alloc(24));
             p[24] = 1;
         },
         "heap-buffer-overflow.*0 bytes (to the right of|after) 24-byte region"},
        {"write before a 200-byte block",
         [] {
             volatile char* p = static_cast<char*>(Alloc(200));
             p[-1] = 1;
         },
         "heap-buffer-overflow.*1 bytes (to the left of|before) 200-byte region"},
        {"read of a freed 40-byte block",
         [] {
             volatile char* p = static_cast<char*>(Alloc(40));
             MemoryManager_Free(const_cast<char*>(p));
             (void)p[0];
         },
         "heap-use-after-free"},
        {"write past a property cell",
         [] {
             // Of two cells, the lower one's neighbour is always mapped: the
             // sanitizer maps its small-block regions a piece at a time, and a
             // lone cell can end the mapped piece.
             char* a = static_cast<char*>(values.Alloc());
             char* b = static_cast<char*>(values.Alloc());
             volatile char* p = a < b ? a : b;
             p[16] = 1;
         },
         "heap-buffer-overflow.*0 bytes (to the right of|after) 16-byte region"},
    };
    for (const Case& c : cases) EXPECT_DEATH(c.fault(), c.report) << c.what;
}

TEST(MemoryManagerSanitizerDeathTest, LostEngineBlockIsReportedAsALeak)
{
    EXPECT_DEATH(
        {
            LoseBlock(100);
            __lsan_do_leak_check();
        },
        "detected memory leaks.*Direct leak of 100 byte.*MemoryManager_Alloc");
}
#endif
