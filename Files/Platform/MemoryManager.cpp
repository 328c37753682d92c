#include "Platform/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "Base/Console.h"
#include "Platform/Mutex.h"

namespace {

// The sanitizer build serves every request from the C library (see
// MemoryManager.h); the pools remain for release builds and their tests.
#if defined(ENGINE_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolsAtStartUp = false;
#else
constexpr bool kPoolsAtStartUp = true;
#endif

// ------------------------------------------------------------ header blocks --

constexpr size_t kHeaderSize = 32;
constexpr uint32_t kMarker1 = 0xDEADC0DE;
constexpr uint32_t kMarker2 = 0xBAADB00B;

// The header's words, as laid out in MemoryManager.h. The full 64-bit size
// sits in the word at offset 24, which the 32-bit size field cannot hold for
// blocks of 4 GiB and more.
struct SBlockHeader {
    uint32_t size;
    uint32_t marker1;
    uint32_t marker2;
    uint32_t unused;
    uint64_t zero;
    uint64_t fullSize;
};
static_assert(sizeof(SBlockHeader) == kHeaderSize);

SBlockHeader* HeaderOf(const void* block)
{
    return reinterpret_cast<SBlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(block)) - kHeaderSize);
}

// ------------------------------------------------------------ manager state --

// Every live system block: the manager's header and bare blocks, and the bare
// cells of the unregistered pools (owner set). Addresses are kept
// complemented: LeakSanitizer takes any heap word holding a block's address
// for a reference to it, and plain keys here would hide every lost block.
struct SSystemBlock {
    uint64_t size;
    const CBucketBase* owner;
    bool header;
};
typedef std::unordered_map<uintptr_t, SSystemBlock> SystemBlockTable;

uintptr_t HiddenKey(const void* block) { return ~reinterpret_cast<uintptr_t>(block); }
const void* BlockOfKey(uintptr_t key) { return reinterpret_cast<const void*>(~key); }

// The lock and the block table are built on first use in static storage and
// never destroyed: blocks may be freed by destructors that run during
// process exit.
alignas(Mutex) unsigned char g_lockStorage[sizeof(Mutex)];
Mutex* g_lock = nullptr;

alignas(SystemBlockTable) unsigned char g_systemBlocksStorage[sizeof(SystemBlockTable)];
SystemBlockTable* g_systemBlocks = nullptr;

// Read without the lock by the unregistered pools, which the game thread
// alone uses; only tests change it once start-up is over.
std::atomic<bool> g_poolsOn{false};
bool g_poolsReady = false;
uint64_t g_totalBytes = 0;
int64_t g_blockCount = 0;

Mutex& Lock()
{
    if (g_lock == nullptr) g_lock = new (g_lockStorage) Mutex("MemoryManagerMutex");
    return *g_lock;
}

SystemBlockTable& SystemBlocks()
{
    if (g_systemBlocks == nullptr) g_systemBlocks = new (g_systemBlocksStorage) SystemBlockTable();
    return *g_systemBlocks;
}

// The table entry of a live system block, or null. Callers hold the lock.
const SSystemBlock* SystemBlockOf(const void* block)
{
    auto found = SystemBlocks().find(HiddenKey(block));
    return found == SystemBlocks().end() ? nullptr : &found->second;
}

// A new system block of `size` bytes, behind a header when `header` is set;
// null when the system has none. The manager's own blocks (no owner) count
// in the statistics.
void* SystemAlloc(uint64_t size, bool header, const CBucketBase* owner)
{
    const size_t extra = header ? kHeaderSize : 0;
    if (size > UINT64_MAX - extra || size + extra > SIZE_MAX) return nullptr;
    MutexScope scope(Lock());
    uint8_t* raw = static_cast<uint8_t*>(malloc(size_t(size + extra)));
    if (raw == nullptr) return nullptr;
    void* block = raw + extra;
    if (header) {
        SBlockHeader* fields = HeaderOf(block);
        fields->size = uint32_t(size);
        fields->marker1 = kMarker1;
        fields->marker2 = kMarker2;
        fields->zero = 0;
        fields->fullSize = size;
    }
    SystemBlocks()[HiddenKey(block)] = {size, owner, header};
    if (owner == nullptr) {
        g_totalBytes += size;
        ++g_blockCount;
    }
    return block;
}

void SystemFree(void* block, const SSystemBlock& entry)
{
    if (entry.owner == nullptr) {
        g_totalBytes -= entry.size;
        --g_blockCount;
    }
    void* raw = entry.header ? static_cast<void*>(HeaderOf(block)) : block;
    SystemBlocks().erase(HiddenKey(block));
    free(raw);
}

// Takes back a bare cell of an unregistered pool; false when the cell is
// not one of `owner`'s.
bool SystemFreeCell(void* cell, const CBucketBase* owner)
{
    MutexScope scope(Lock());
    const SSystemBlock* entry = SystemBlockOf(cell);
    if (entry == nullptr || entry->owner != owner) return false;
    SystemFree(cell, *entry);
    return true;
}

int64_t SystemCellCount(const CBucketBase* owner)
{
    MutexScope scope(Lock());
    int64_t count = 0;
    for (const auto& [key, entry] : SystemBlocks()) count += entry.owner == owner;
    return count;
}

// ---------------------------------------------------------------- page map --

// One {first byte, last byte} pair per page of a registered pool, sorted by
// address, so the pairs read as one sorted array of 2 * count addresses.
struct SPageRange {
    uintptr_t first;
    uintptr_t last;
};

struct SPageMap {
    SPageRange* ranges = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
} g_pageMap;

void PageMap_Create()
{
    if (g_pageMap.ranges != nullptr) return;
    g_pageMap.capacity = 16;
    g_pageMap.count = 0;
    g_pageMap.ranges = static_cast<SPageRange*>(malloc(sizeof(SPageRange) * size_t(g_pageMap.capacity)));
    if (g_pageMap.ranges == nullptr) {
        fprintf(stderr, "MemoryManager: cannot create the page map\n");
        abort();
    }
}

void PageMap_Insert(uintptr_t first, uintptr_t last)
{
    PageMap_Create();
    if (g_pageMap.count + 1 >= g_pageMap.capacity) {
        int32_t grown = g_pageMap.capacity * 3 / 2;
        void* moved = realloc(g_pageMap.ranges, sizeof(SPageRange) * size_t(grown));
        if (moved == nullptr) {
            fprintf(stderr, "MemoryManager: cannot grow the page map\n");
            abort();
        }
        g_pageMap.ranges = static_cast<SPageRange*>(moved);
        g_pageMap.capacity = grown;
    }
    int32_t at = 0;
    while (at < g_pageMap.count && g_pageMap.ranges[at].first <= first) ++at;
    memmove(&g_pageMap.ranges[at + 1], &g_pageMap.ranges[at], sizeof(SPageRange) * size_t(g_pageMap.count - at));
    g_pageMap.ranges[at] = {first, last};
    ++g_pageMap.count;
}

// The registered page holding the block, or null.
const SPageRange* PageMap_Find(const void* block)
{
    if (g_pageMap.count == 0) return nullptr;
    const uintptr_t* addresses = &g_pageMap.ranges[0].first;
    const uintptr_t* end = addresses + 2 * size_t(g_pageMap.count);
    uintptr_t key = reinterpret_cast<uintptr_t>(block);
    size_t position = size_t(std::lower_bound(addresses, end, key) - addresses);
    if (position >= 2 * size_t(g_pageMap.count) || (position & 1) == 0) return nullptr;
    return &g_pageMap.ranges[position / 2];
}

CBucketBase* PoolOf(const void* block)
{
    const SPageRange* page = PageMap_Find(block);
    if (page == nullptr) return nullptr;
    // The page starts with {next page, owning pool}.
    return reinterpret_cast<CBucketBase* const*>(page->first)[1];
}

}  // namespace

// ------------------------------------------------------------------ pools ---

template <size_t C, size_t P, bool R>
void CBucket<C, P, R>::Init()
{
    m_pages = nullptr;
    m_freeList = nullptr;
    m_used = 0;
    m_free = 0;
    m_bare = 0;
}

template <size_t C, size_t P, bool R>
void CBucket<C, P, R>::AllocPage()
{
    const size_t bytes = sizeof(SPage) + P + C;
    uint8_t* raw = static_cast<uint8_t*>(malloc(bytes));
    if (raw == nullptr) {
        fprintf(stderr, "MemoryManager: out of memory for a pool page of %zu bytes\n", bytes);
        abort();
    }
    memset(raw + sizeof(SPage), 0x78, bytes - sizeof(SPage));
    SPage* page = reinterpret_cast<SPage*>(raw);
    page->next = m_pages;
    page->owner = this;
    m_pages = page;

    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(SPage);
    start = (start + C - 1) / C * C;
    // Pushed from the last cell down, so cells are handed out in address order.
    for (int32_t i = kCellsPerPage - 1; i >= 0; --i) {
        void** cell = reinterpret_cast<void**>(start + size_t(i) * C);
        *cell = m_freeList;
        m_freeList = cell;
    }
    m_free += kCellsPerPage;
    if constexpr (R) PageMap_Insert(reinterpret_cast<uintptr_t>(raw), reinterpret_cast<uintptr_t>(raw) + bytes - 1);
}

template <size_t C, size_t P, bool R>
void* CBucket<C, P, R>::Alloc()
{
    if constexpr (!R) {
        if (!g_poolsOn.load(std::memory_order_relaxed)) return AllocBare();
    }
    if (m_freeList == nullptr) {
        if constexpr (!R) MemoryManager_NoteBucketChunk(P, C);
        AllocPage();
    }
    void** cell = static_cast<void**>(m_freeList);
    m_freeList = *cell;
    --m_free;
    ++m_used;
    return cell;
}

template <size_t C, size_t P, bool R>
void* CBucket<C, P, R>::AllocBare()
{
    void* cell = SystemAlloc(C, false, this);
    if (cell == nullptr) {
        fprintf(stderr, "MemoryManager: out of memory for a cell of %zu bytes\n", C);
        abort();
    }
    ++m_used;
    ++m_bare;
    return cell;
}

template <size_t C, size_t P, bool R>
bool CBucket<C, P, R>::Owns(const void* cell) const
{
    uintptr_t at = reinterpret_cast<uintptr_t>(cell);
    for (const SPage* page = m_pages; page != nullptr; page = page->next) {
        uintptr_t first = reinterpret_cast<uintptr_t>(page) + sizeof(SPage);
        if (at >= first && at < first + P) return true;
    }
    return false;
}

template <size_t C, size_t P, bool R>
bool CBucket<C, P, R>::Free(void* cell)
{
    if constexpr (!R) {
        if (!Owns(cell)) {
            if (!SystemFreeCell(cell, this)) return false;
            --m_used;
            --m_bare;
            return true;
        }
    }
    *static_cast<void**>(cell) = m_freeList;
    m_freeList = cell;
    ++m_free;
    --m_used;
    return true;
}

template <size_t C, size_t P, bool R>
void CBucket<C, P, R>::CheckFreeList()
{
    for (void* cell = m_freeList; cell != nullptr; cell = *static_cast<void**>(cell)) {
        if (!Owns(cell)) MemoryManager_PoolCorrupt(P, C);
    }
}

template <size_t C, size_t P, bool R>
bool CBucket<C, P, R>::Validate() const
{
    int64_t pages = 0;
    for (const SPage* page = m_pages; page != nullptr; page = page->next) {
        if (page->owner != this) return false;
        ++pages;
    }
    int64_t listed = 0;
    for (void* cell = m_freeList; cell != nullptr; cell = *static_cast<void**>(cell)) {
        if (!Owns(cell) || reinterpret_cast<uintptr_t>(cell) % C != 0 || ++listed > m_free) return false;
    }
    return listed == m_free && int64_t(m_used) - m_bare + m_free == pages * kCellsPerPage &&
           m_bare == SystemCellCount(this);
}

template class CBucket<8, 131072, true>;
template class CBucket<16, 262144, true>;
template class CBucket<32, 262144, true>;
template class CBucket<64, 524288, true>;
template class CBucket<128, 524288, true>;
template class CBucket<256, 1048576, true>;
template class CBucket<16384, 262144, true>;
template class CBucket<16, 1048576, false>;
template class CBucket<32768, 1048576, false>;

namespace {

// Constant-initialised and never torn down: blocks may be freed by the
// destructors of other statics at exit.
static_assert(std::is_trivially_destructible_v<CBucket<8, 131072, true>>);
CBucket<8, 131072, true> g_pool8;
CBucket<16, 262144, true> g_pool16;
CBucket<32, 262144, true> g_pool32;
CBucket<64, 524288, true> g_pool64;
CBucket<128, 524288, true> g_pool128;
CBucket<256, 1048576, true> g_pool256;
CBucket<16384, 262144, true> g_pool16384;

CBucketBase* const g_registeredPools[] = {&g_pool8,   &g_pool16,  &g_pool32,   &g_pool64,
                                          &g_pool128, &g_pool256, &g_pool16384};

// The pool for a request, or null for the header path.
void* PoolAlloc(uint64_t size)
{
    if (size > 256) return size == 16384 ? g_pool16384.Alloc() : nullptr;
    if (size <= 8) return g_pool8.Alloc();
    if (size <= 16) return g_pool16.Alloc();
    if (size <= 32) return g_pool32.Alloc();
    if (size <= 64) return g_pool64.Alloc();
    if (size <= 128) return g_pool128.Alloc();
    return g_pool256.Alloc();
}

}  // namespace

// -------------------------------------------------------------- interface ---

void MemoryManager_Init()
{
    Lock();
    if (kPoolsAtStartUp) g_poolsOn = true;
}

bool MemoryManager_SetPoolsEnabled(bool on)
{
    MutexScope scope(Lock());
    return g_poolsOn.exchange(on);
}

bool MemoryManager_PoolsEnabled() { return g_poolsOn.load(std::memory_order_relaxed); }

void* MemoryManager_Alloc(uint64_t size, const char* file, int32_t line, bool clear)
{
    (void)file;
    (void)line;
    if (size == 0) return nullptr;
    MutexScope scope(Lock());
    const bool poolsOn = g_poolsOn.load(std::memory_order_relaxed);
    void* block = nullptr;
    if (poolsOn) {
        if (!g_poolsReady) {
            PageMap_Create();
            for (CBucketBase* pool : g_registeredPools) pool->Init();
            g_poolsReady = true;
        }
        block = PoolAlloc(size);
        if (block != nullptr) {
            if (clear) memset(block, 0, PoolOf(block)->CellSize());
            return block;
        }
    }
    block = SystemAlloc(size, poolsOn || kPoolsAtStartUp, nullptr);
    if (block != nullptr && clear) memset(block, 0, size_t(size));
    return block;
}

void MemoryManager_Free(void* block)
{
    if (block == nullptr) return;
    MutexScope scope(Lock());
    if (CBucketBase* pool = PoolOf(block)) {
        pool->Free(block);
        return;
    }
    if (const SSystemBlock* entry = SystemBlockOf(block)) {
        // A bare cell of an unregistered pool goes back through its pool,
        // which counts it.
        if (entry->owner != nullptr) {
            const_cast<CBucketBase*>(entry->owner)->Free(block);
            return;
        }
        SystemFree(block, *entry);
        return;
    }
    free(block);
}

void* MemoryManager_Realloc(void* block, uint64_t size, const char* file, int32_t line)
{
    if (block == nullptr) return size == 0 ? nullptr : MemoryManager_Alloc(size, file, line, true);
    MutexScope scope(Lock());
    uint64_t capacity = 0;
    const SSystemBlock* entry = nullptr;
    if (CBucketBase* pool = PoolOf(block)) {
        capacity = pool->CellSize();
    } else if ((entry = SystemBlockOf(block)) != nullptr && entry->owner == nullptr) {
        capacity = entry->size;
    } else {
        DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        abort();
    }
    if (capacity >= size) return block;
    void* grown = MemoryManager_Alloc(size, file, line, true);
    // On failure the old block stays valid and owned by the caller.
    if (grown == nullptr) return nullptr;
    memcpy(grown, block, size_t(std::min(size, capacity)));
    MemoryManager_Free(block);
    return grown;
}

void* MemoryManager_ReallocPtr(void** slot, uint64_t size, const char* file, int32_t line)
{
    void* grown = MemoryManager_Realloc(*slot, size, file, line);
    if (grown != nullptr || size == 0) *slot = grown;
    return grown;
}

bool MemoryManager_IsAllocated(const void* block)
{
    if (block == nullptr) return false;
    MutexScope scope(Lock());
    const SSystemBlock* entry = SystemBlockOf(block);
    return entry != nullptr && entry->owner == nullptr;
}

uint64_t MemoryManager_TotalBytes()
{
    MutexScope scope(Lock());
    return g_totalBytes;
}

int64_t MemoryManager_BlockCount()
{
    MutexScope scope(Lock());
    return g_blockCount;
}

bool MemoryManager_Validate()
{
    MutexScope scope(Lock());
    for (int32_t i = 1; i < g_pageMap.count; ++i) {
        if (g_pageMap.ranges[i - 1].last >= g_pageMap.ranges[i].first) return false;
    }
    for (CBucketBase* pool : g_registeredPools) {
        pool->CheckFreeList();
        if (!pool->Validate()) return false;
    }
    uint64_t bytes = 0;
    int64_t blocks = 0;
    for (const auto& [key, entry] : SystemBlocks()) {
        if (entry.header) {
            const SBlockHeader* header = HeaderOf(BlockOfKey(key));
            if (header->marker1 != kMarker1 || header->marker2 != kMarker2 || header->zero != 0 ||
                header->fullSize != entry.size || header->size != uint32_t(entry.size))
                return false;
        }
        if (entry.owner == nullptr) {
            bytes += entry.size;
            ++blocks;
        }
    }
    return bytes == g_totalBytes && blocks == g_blockCount;
}

void MemoryManager_DumpMemory()
{
    uint64_t total = MemoryManager_TotalBytes();
    ErrorConsole->Output("Total memory used = %" PRIu64 "(0x%08" PRIx64 ") bytes\n", total, total);
}

void MemoryManager_PoolCorrupt(size_t pageSize, size_t cellSize)
{
    static bool noted = false;
    if (!noted) {
        noted = true;
        fprintf(stderr, "MemoryManager: pool corrupt (page size %zu, cell size %zu)\n", pageSize, cellSize);
    }
    abort();
}

void MemoryManager_LogEvent(const char* format, ...) { (void)format; }
void MemoryManager_PushContext(const char* label) { (void)label; }
void MemoryManager_PopContext() {}
void MemoryManager_NoteBucketChunk(size_t bytes, size_t cellSize)
{
    (void)bytes;
    (void)cellSize;
}
void MemoryManager_MainLoopStarted() {}
void MemoryManager_NextFrame() {}
void* MemoryManager_GetContext() { return nullptr; }
