#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerFailure.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include <sys/mman.h>

#include "Platform/Console.h"
#include "Platform/Mutex.h"

namespace {

// The sanitizer build serves every request from the C library (see
// MemoryManager.h); the pools remain for release builds and their tests.
// ZQ_MEMORY_POOLS=1 starts that build with the pools on, so that the
// test suites can run the pooled paths release builds take as well.
#if defined(ENGINE_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolsAtStartUp = false;
bool PoolsAskedFor()
{
    const char* asked = getenv("ZQ_MEMORY_POOLS");
    return asked != nullptr && strcmp(asked, "1") == 0;
}
#else
constexpr bool kPoolsAtStartUp = true;
bool PoolsAskedFor() { return false; }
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
    bool mapped;  // mapped from the system directly (MappedBytes)
};

uintptr_t HiddenKey(const void* block) { return ~reinterpret_cast<uintptr_t>(block); }
const void* BlockOfKey(uintptr_t key) { return reinterpret_cast<const void*>(~key); }

// The system blocks by hidden key: open addressing with linear probing over
// a power-of-two slot array from the C library, at most half full, deletion
// by shifting followers back (no tombstones). Key 0 marks an empty slot; no
// block's hidden key is 0. Every system allocation and free passes through
// here under the lock, so it makes no allocation of its own per entry.
// Constant-initialised and never torn down: blocks may be freed by
// destructors that run during process exit.
class CSystemBlockTable {
public:
    SSystemBlock* Find(uintptr_t key)
    {
        if (m_slots == nullptr) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key) return &m_slots[i].entry;
            if (m_slots[i].key == 0) return nullptr;
        }
    }

    // False, with the table unchanged, when it cannot grow.
    bool Insert(uintptr_t key, const SSystemBlock& entry)
    {
        if (2 * (m_count + 1) > m_mask + 1 && !Grow()) return false;
        Place(key, entry);
        ++m_count;
        return true;
    }

    void Erase(uintptr_t key)
    {
        if (m_slots == nullptr) return;
        size_t hole = Home(key);
        while (m_slots[hole].key != key) {
            if (m_slots[hole].key == 0) return;
            hole = (hole + 1) & m_mask;
        }
        // Each follower of the run whose home does not lie in (hole, at]
        // moves back into the hole.
        for (size_t at = (hole + 1) & m_mask; m_slots[at].key != 0; at = (at + 1) & m_mask) {
            const size_t home = Home(m_slots[at].key);
            if (((at - home) & m_mask) >= ((at - hole) & m_mask)) {
                m_slots[hole] = m_slots[at];
                hole = at;
            }
        }
        m_slots[hole].key = 0;
        --m_count;
    }

    // fn(key, entry) for every entry; fn must not change the table.
    template <typename F>
    void ForEach(F&& fn) const
    {
        for (size_t i = 0; m_slots != nullptr && i <= m_mask; ++i)
            if (m_slots[i].key != 0) fn(m_slots[i].key, m_slots[i].entry);
    }

private:
    struct SSlot {
        uintptr_t key;
        SSystemBlock entry;
    };
    static constexpr size_t kFirstSlots = 1024;

    // Blocks are at least 8-byte aligned, so the low bits carry nothing.
    size_t Home(uintptr_t key) const { return size_t((~key >> 4) * 0x9E3779B97F4A7C15ull >> 20) & m_mask; }

    void Place(uintptr_t key, const SSystemBlock& entry)
    {
        size_t i = Home(key);
        while (m_slots[i].key != 0) i = (i + 1) & m_mask;
        m_slots[i] = SSlot{key, entry};
    }

    bool Grow()
    {
        const size_t oldSlots = m_slots != nullptr ? m_mask + 1 : 0;
        const size_t slots = oldSlots != 0 ? 2 * oldSlots : kFirstSlots;
        auto* grown = static_cast<SSlot*>(calloc(slots, sizeof(SSlot)));
        if (grown == nullptr) return false;
        SSlot* old = m_slots;
        m_slots = grown;
        m_mask = slots - 1;
        for (size_t i = 0; i < oldSlots; ++i)
            if (old[i].key != 0) Place(old[i].key, old[i].entry);
        free(old);
        return true;
    }

    SSlot* m_slots = nullptr;
    size_t m_mask = 0;
    size_t m_count = 0;
};
static_assert(std::is_trivially_destructible_v<CSystemBlockTable>);

// The lock is built on first use in static storage and never destroyed:
// blocks may be freed by destructors that run during process exit.
alignas(Mutex) unsigned char g_lockStorage[sizeof(Mutex)];
Mutex* g_lock = nullptr;

CSystemBlockTable g_systemBlocks;

// Read without the lock by the unregistered pools, which the game thread
// alone uses; only tests change it once start-up is over.
std::atomic<bool> g_poolsOn{false};
bool g_poolsReady = false;
uint64_t g_totalBytes = 0;
int64_t g_blockCount = 0;
// Requests left until the planned failure (MemoryManager_FailAfter); 0
// while none is planned, which is all the serving path reads.
std::atomic<int32_t> g_failCountdown{0};

// Counts one request down; true for the one that is to fail. Kept out of
// line: the serving path only calls it while a failure is planned.
__attribute__((noinline, cold)) bool PlannedFailure()
{
    int32_t left = g_failCountdown.load(std::memory_order_relaxed);
    while (left > 0 && !g_failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 1;
}

Mutex& Lock()
{
    if (g_lock == nullptr) g_lock = new (g_lockStorage) Mutex("MemoryManagerMutex");
    return *g_lock;
}

// The table entry of a live system block, or null. Callers hold the lock.
const SSystemBlock* SystemBlockOf(const void* block)
{
    return g_systemBlocks.Find(HiddenKey(block));
}

// Blocks of at least this many bytes (pair lists of deep hierarchies, data
// images) start on a huge-page boundary and ask for huge pages: a new block
// is written once right after it is made, and with small pages its first
// touch costs a fault every 4 KiB, more than the writing itself.
constexpr size_t kHugePageBytes = size_t(2) << 20;
constexpr size_t kHugeBlockBytes = kHugePageBytes;

// `bytes` from the C library; freed with free() whichever way it was made.
void* SystemBytes(size_t bytes)
{
    if (bytes < kHugeBlockBytes) return malloc(bytes);
    void* raw = nullptr;
    if (posix_memalign(&raw, kHugePageBytes, bytes) != 0) return nullptr;
    // Advice only: where the kernel has no huge pages the block works as any.
    madvise(raw, bytes & ~(kHugePageBytes - 1), MADV_HUGEPAGE);
    return raw;
}

// Header blocks of at least this many bytes are mapped from the system
// directly, as the C library would map them anyway (MemoryManager_Init):
// fresh mappings read as zeros, so a cleared block is not written twice,
// by the kernel's zeroing and again by a memset that touches every page.
constexpr size_t kMappedBlockBytes = size_t(4) << 20;

size_t MappedLength(size_t bytes)
{
    return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// A zero-filled mapping of `bytes` (rounded up to whole huge pages) that
// starts on a huge-page boundary; null when the system has none.
void* MappedBytes(size_t bytes)
{
    const size_t length = MappedLength(bytes);
    if (length < bytes) return nullptr;
    void* mapped = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (at + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    // The slack before the boundary and after the length goes back.
    if (start > at) munmap(mapped, start - at);
    const size_t after = kHugePageBytes - (start - at);
    if (after > 0) munmap(reinterpret_cast<void*>(start + length), after);
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

// A new system block of `size` bytes, behind a header when `header` is set;
// null when the system has none. The manager's own blocks (no owner) count
// in the statistics. *zeroed tells whether the caller's bytes read as
// zeros already.
void* SystemAlloc(uint64_t size, bool header, const CBucketBase* owner, bool* zeroed = nullptr)
{
    const size_t extra = header ? kHeaderSize : 0;
    if (size > UINT64_MAX - extra || size + extra > SIZE_MAX) return nullptr;
    // Bare blocks stay the C library's: the sanitizer build guards them.
    const bool mapped = header && size + extra >= kMappedBlockBytes;
    if (zeroed != nullptr) *zeroed = mapped;
    MutexScope scope(Lock());
    uint8_t* raw = static_cast<uint8_t*>(mapped ? MappedBytes(size_t(size + extra)) : SystemBytes(size_t(size + extra)));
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
    if (!g_systemBlocks.Insert(HiddenKey(block), SSystemBlock{size, owner, header, mapped})) {
        if (mapped) munmap(raw, MappedLength(size_t(size + extra)));
        else free(raw);
        return nullptr;
    }
    if (owner == nullptr) {
        g_totalBytes += size;
        ++g_blockCount;
    }
    return block;
}

// `entry` may be the table's own slot, so it is read before the erase.
void SystemFree(void* block, const SSystemBlock& entry)
{
    if (entry.owner == nullptr) {
        g_totalBytes -= entry.size;
        --g_blockCount;
    }
    void* raw = entry.header ? static_cast<void*>(HeaderOf(block)) : block;
    const bool mapped = entry.mapped;
    const size_t length = MappedLength(size_t(entry.size) + (entry.header ? kHeaderSize : 0));
    g_systemBlocks.Erase(HiddenKey(block));
    if (mapped) munmap(raw, length);
    else free(raw);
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
    g_systemBlocks.ForEach([&count, owner](uintptr_t, const SSystemBlock& entry) { count += entry.owner == owner; });
    return count;
}

// --------------------------------------------------------------- chunk map --

// Finds the registered pool of any address in constant time. Registered
// pages are allocated aligned to kChunkBytes and rounded up to whole chunks,
// so a chunk belongs wholly to one page or to none. The map is a two-level
// table over 48-bit addresses: the root, indexed by address bits 47..32,
// holds leaves made on first use; a leaf, indexed by bits 31..14, holds one
// word a chunk:
//
//   bits 63..3  owning pool (pools are 8-byte aligned)
//   bits  2..0  the manager's size class + 1, or 0 for a pool of its shape
//               that the manager does not allocate from (tests' own pools)
//
// A zero word is a chunk of no registered page. Entries are written under
// the lock before the page's first cell is handed out and never change
// afterwards (pages are never returned), so readers need no lock: a thread
// holding a cell saw its page registered.
constexpr int kChunkShift = 14;
constexpr uintptr_t kChunkBytes = uintptr_t(1) << kChunkShift;
constexpr int kLeafBits = 32 - kChunkShift;
constexpr int kRootBits = 16;
constexpr uintptr_t kTagMask = 7;

std::atomic<uintptr_t*> g_chunkRoot[size_t(1) << kRootBits];

size_t RoundToChunks(size_t bytes) { return (bytes + kChunkBytes - 1) & ~(kChunkBytes - 1); }

uintptr_t ChunkMap_Word(const void* block)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t root = at >> 32;
    if (root >> kRootBits != 0) return 0;
    const uintptr_t* leaf = g_chunkRoot[root].load(std::memory_order_acquire);
    if (leaf == nullptr) return 0;
    return leaf[(at >> kChunkShift) & ((uintptr_t(1) << kLeafBits) - 1)];
}

int32_t ManagerClassOf(const CBucketBase* pool);

// Enters every chunk of a registered page [first, first + bytes). Callers
// hold the lock; `first` and `bytes` are whole chunks.
void ChunkMap_Insert(uintptr_t first, size_t bytes, const CBucketBase* owner)
{
    const uintptr_t word = reinterpret_cast<uintptr_t>(owner) | uintptr_t(ManagerClassOf(owner) + 1);
    for (uintptr_t at = first; at < first + bytes; at += kChunkBytes) {
        const uintptr_t root = at >> 32;
        if (root >> kRootBits != 0) {
            fprintf(stderr, "MemoryManager: a pool page lies beyond the 48-bit address space\n");
            abort();
        }
        uintptr_t* leaf = g_chunkRoot[root].load(std::memory_order_relaxed);
        if (leaf == nullptr) {
            leaf = static_cast<uintptr_t*>(calloc(size_t(1) << kLeafBits, sizeof(uintptr_t)));
            if (leaf == nullptr) {
                fprintf(stderr, "MemoryManager: cannot grow the chunk map\n");
                abort();
            }
            g_chunkRoot[root].store(leaf, std::memory_order_release);
        }
        leaf[(at >> kChunkShift) & ((uintptr_t(1) << kLeafBits) - 1)] = word;
    }
}

CBucketBase* PoolOfWord(uintptr_t word) { return reinterpret_cast<CBucketBase*>(word & ~kTagMask); }

CBucketBase* PoolOf(const void* block) { return PoolOfWord(ChunkMap_Word(block)); }

}  // namespace

// ------------------------------------------------------------------ pools ---

// What every byte of a pool cell reads when the cell is first handed out.
constexpr int kFreshCellByte = 0x78;

template <size_t C, size_t P, bool R>
void CBucket<C, P, R>::Init()
{
    m_pages = nullptr;
    m_lastOwner = nullptr;
    m_freeList = nullptr;
    m_batches = nullptr;
    m_batchCells = 0;
    m_used = 0;
    m_free = 0;
    m_bare = 0;
    m_carve = nullptr;
    m_carveEnd = nullptr;
}

template <size_t C, size_t P, bool R>
void CBucket<C, P, R>::AllocPage()
{
    const size_t bytes = sizeof(SPage) + P + C;
    uint8_t* raw = nullptr;
    if constexpr (R) {
        void* aligned = nullptr;
        if (posix_memalign(&aligned, kChunkBytes, RoundToChunks(bytes)) == 0) raw = static_cast<uint8_t*>(aligned);
    } else {
        raw = static_cast<uint8_t*>(malloc(bytes));
    }
    if (raw == nullptr) {
        fprintf(stderr, "MemoryManager: out of memory for a pool page of %zu bytes\n", bytes);
        abort();
    }
    SPage* page = reinterpret_cast<SPage*>(raw);
    page->next = m_pages;
    page->owner = this;
    m_pages = page;

    // The cells are carved in address order as they are taken, each filled
    // with kFreshCellByte then: a page written whole at once (a fill, a
    // free list through every cell) would be resident whole however few of
    // its cells the program uses.
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(SPage);
    start = (start + C - 1) / C * C;
    m_carve = reinterpret_cast<uint8_t*>(start);
    m_carveEnd = m_carve + size_t(kCellsPerPage) * C;
    m_free += kCellsPerPage;
    if constexpr (R) ChunkMap_Insert(reinterpret_cast<uintptr_t>(raw), RoundToChunks(bytes), this);
}

template <size_t C, size_t P, bool R>
void* CBucket<C, P, R>::Alloc()
{
    if constexpr (!R) {
        if (!g_poolsOn.load(std::memory_order_relaxed)) return AllocBare();
    }
    if (m_freeList == nullptr) {
        if (m_batches != nullptr) {
            // A batch's chain ends in null, so it becomes the free list as
            // it stands.
            void** batch = static_cast<void**>(m_batches);
            m_batches = batch[1];
            m_freeList = batch;
        } else {
            if (m_carve == m_carveEnd) {
                if constexpr (!R) MemoryManager_NoteBucketChunk(P, C);
                AllocPage();
            }
            // A cell reads as the filler when first handed out, as it
            // would had the page been filled when it came.
            void* cell = memset(m_carve, kFreshCellByte, C);
            m_carve += C;
            --m_free;
            ++m_used;
            return cell;
        }
    }
    void** cell = static_cast<void**>(m_freeList);
    m_freeList = *cell;
    --m_free;
    ++m_used;
    return cell;
}

template <size_t C, size_t P, bool R>
void* CBucket<C, P, R>::TakeChain(int32_t n)
{
    if (n <= 0) return nullptr;
    if (n == m_batchCells && m_batches != nullptr) {
        void** batch = static_cast<void**>(m_batches);
        m_batches = batch[1];
        m_free -= n;
        m_used += n;
        return batch;
    }
    void* first = Alloc();
    void** link = static_cast<void**>(first);
    for (int32_t i = 1; i < n; ++i) {
        void* cell = Alloc();
        *link = cell;
        link = static_cast<void**>(cell);
    }
    *link = nullptr;
    return first;
}

template <size_t C, size_t P, bool R>
void CBucket<C, P, R>::PutChain(void* first, void* last, int32_t n)
{
    if (n <= 0) return;
    if (m_batchCells == 0) m_batchCells = n;
    if constexpr (C >= 2 * sizeof(void*)) {
        if (n == m_batchCells) {
            *static_cast<void**>(last) = nullptr;
            static_cast<void**>(first)[1] = m_batches;
            m_batches = first;
            m_free += n;
            m_used -= n;
            return;
        }
    }
    *static_cast<void**>(last) = m_freeList;
    m_freeList = first;
    m_free += n;
    m_used -= n;
}

namespace {

// Merges two chains, each in rising address order, into one.
void* MergeCellChains(void* a, void* b)
{
    void* head = nullptr;
    void** tail = &head;
    while (a != nullptr && b != nullptr) {
        void*& lower = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? a : b;
        *tail = lower;
        tail = static_cast<void**>(lower);
        lower = *static_cast<void**>(lower);
    }
    *tail = a != nullptr ? a : b;
    return head;
}

// Sorts a chain by address, bottom-up: bin i holds a sorted run of 2^i
// cells (the last bin takes whatever is longer), so nothing is allocated.
void* SortCellChain(void* chain)
{
    constexpr int32_t kBins = 64;
    void* bins[kBins] = {};
    while (chain != nullptr) {
        void* run = chain;
        chain = *static_cast<void**>(chain);
        *static_cast<void**>(run) = nullptr;
        int32_t i = 0;
        for (; i < kBins - 1 && bins[i] != nullptr; ++i) {
            run = MergeCellChains(bins[i], run);
            bins[i] = nullptr;
        }
        bins[i] = i == kBins - 1 ? MergeCellChains(bins[i], run) : run;
    }
    void* sorted = nullptr;
    for (void* bin : bins) sorted = MergeCellChains(bin, sorted);
    return sorted;
}

}  // namespace

template <size_t C, size_t P, bool R>
void CBucket<C, P, R>::SortFreeList()
{
    while (m_batches != nullptr) {
        void** batch = static_cast<void**>(m_batches);
        m_batches = batch[1];
        void** last = batch;
        while (*last != nullptr) last = static_cast<void**>(*last);
        *last = m_freeList;
        m_freeList = batch;
    }
    // The page's cells not yet carved join the list, so that every free
    // cell comes out in address order (other pages may lie above them).
    while (m_carve != m_carveEnd) {
        m_carveEnd -= C;
        memset(m_carveEnd, kFreshCellByte, C);
        *reinterpret_cast<void**>(m_carveEnd) = m_freeList;
        m_freeList = m_carveEnd;
    }
    m_freeList = SortCellChain(m_freeList);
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
    const uintptr_t at = reinterpret_cast<uintptr_t>(cell);
    const auto holds = [at](const SPage* page) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(page) + sizeof(SPage);
        return at >= first && at < first + P;
    };
    if (m_lastOwner != nullptr && holds(m_lastOwner)) return true;
    for (const SPage* page = m_pages; page != nullptr; page = page->next) {
        if (holds(page)) {
            m_lastOwner = page;
            return true;
        }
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
    for (void* batch = m_batches; batch != nullptr; batch = static_cast<void**>(batch)[1]) {
        for (void* cell = batch; cell != nullptr; cell = *static_cast<void**>(cell)) {
            if (!Owns(cell)) MemoryManager_PoolCorrupt(P, C);
        }
    }
}

template <size_t C, size_t P, bool R>
bool CBucket<C, P, R>::Validate() const
{
    int64_t pages = 0;
    for (const SPage* page = m_pages; page != nullptr; page = page->next) {
        if (page->owner != this) return false;
        if constexpr (R) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(page);
            for (uintptr_t at = first; at < first + RoundToChunks(sizeof(SPage) + P + C); at += kChunkBytes)
                if (PoolOf(reinterpret_cast<const void*>(at)) != this) return false;
        }
        ++pages;
    }
    int64_t listed = 0;
    for (void* cell = m_freeList; cell != nullptr; cell = *static_cast<void**>(cell)) {
        if (!Owns(cell) || reinterpret_cast<uintptr_t>(cell) % C != 0 || ++listed > m_free) return false;
    }
    for (void* batch = m_batches; batch != nullptr; batch = static_cast<void**>(batch)[1]) {
        int32_t inBatch = 0;
        for (void* cell = batch; cell != nullptr; cell = *static_cast<void**>(cell)) {
            if (!Owns(cell) || reinterpret_cast<uintptr_t>(cell) % C != 0 || ++listed > m_free) return false;
            ++inBatch;
        }
        if (inBatch != m_batchCells) return false;
    }
    const int64_t uncarved = (m_carveEnd - m_carve) / int64_t(C);
    if (m_carve > m_carveEnd || (m_carve != nullptr && !Owns(m_carve) && m_carve != m_carveEnd)) return false;
    return listed + uncarved == m_free && int64_t(m_used) - m_bare + m_free == pages * kCellsPerPage &&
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
template class CBucket<160, 1048576, false>;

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

constexpr int32_t kClassCount = int32_t(std::size(g_registeredPools));
constexpr size_t kClassCellSize[kClassCount] = {8, 16, 32, 64, 128, 256, 16384};
static_assert(std::size(kMemoryCellCacheLimits) == size_t(kClassCount));

// The size class of a request of 1 to 256 bytes, indexed by (size - 1) / 8.
constexpr uint8_t kSmallClass[32] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                     5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// The manager's size class of a request, -1 for the header path.
int32_t ClassOf(uint64_t size)
{
    if (size - 1 < 256) return kSmallClass[(size - 1) >> 3];
    return size == 16384 ? kClassCount - 1 : -1;
}

int32_t ManagerClassOf(const CBucketBase* pool)
{
    for (int32_t c = 0; c < kClassCount; ++c)
        if (g_registeredPools[c] == pool) return c;
    return -1;
}

// Calls `fn` with the manager's pool of class `c` as its own type, so the
// pool operations are direct calls.
template <typename F>
auto WithPool(int32_t c, F&& fn)
{
    switch (c) {
    case 0: return fn(g_pool8);
    case 1: return fn(g_pool16);
    case 2: return fn(g_pool32);
    case 3: return fn(g_pool64);
    case 4: return fn(g_pool128);
    case 5: return fn(g_pool256);
    default: return fn(g_pool16384);
    }
}

// Empties the registered pools on the first pool request after start-up.
// Callers hold the lock.
void PoolsReady()
{
    if (g_poolsReady) return;
    for (CBucketBase* pool : g_registeredPools) pool->Init();
    g_poolsReady = true;
}

// ------------------------------------------------------- thread cell caches --

// Free cells a thread keeps of each size class, threaded through their first
// word, so that most allocations and frees take no lock. The pools count
// cached cells as used. A cell freed on another thread than the one that
// took it joins the freeing thread's cache: cells of one class are
// interchangeable. The cache is constant-initialised and trivially
// destructible, so the fast paths read it without a guard, and it stays
// readable while the thread's other thread-locals are destroyed.
enum ECacheState : uint8_t { CACHE_UNUSED, CACHE_ACTIVE, CACHE_RETIRED };

// While a class holds more than half its limit plus one cells, runEnd is
// the cell at depth count - half - 1 from the head: the last of the cells
// pushed since the count passed half + 1. When the cache overflows
// (count = limit + 1) the cells from the head to runEnd are exactly half
// the limit, and go back to the pool as one chain without a walk.
struct SCellCache {
    void* head[kClassCount];
    int32_t count[kClassCount];
    void* runEnd[kClassCount];
    ECacheState state;
};

constexpr int32_t HalfLimit(int32_t c) { return kMemoryCellCacheLimits[c] / 2; }
static_assert(kMemoryCellCacheLimits[kClassCount - 1] >= 4, "every cache holds half plus two cells below its limit");

thread_local SCellCache t_cache;

// Hands a class's cached cells back to its pool until `keep` remain.
// Callers hold the lock.
void ReturnCells(SCellCache& cache, int32_t c, int32_t keep)
{
    WithPool(c, [&](auto& pool) {
        while (cache.count[c] > keep) {
            void* cell = cache.head[c];
            cache.head[c] = *static_cast<void**>(cell);
            --cache.count[c];
            pool.Free(cell);
        }
    });
}

// At thread exit, gives every cached cell back and retires the cache: what
// the thread frees after that (later thread-local destructors, and the
// destructors of statics when the main thread exits) goes to the pools
// under the lock.
struct SCacheRetirer {
    bool armed = false;
    ~SCacheRetirer()
    {
        MutexScope scope(Lock());
        for (int32_t c = 0; c < kClassCount; ++c) ReturnCells(t_cache, c, 0);
        t_cache.state = CACHE_RETIRED;
    }
};

thread_local SCacheRetirer t_retirer;

// True when the thread's cache takes cells; its first use arms the retirer.
// Callers hold the lock.
bool CacheActive(SCellCache& cache)
{
    if (cache.state == CACHE_UNUSED) {
        t_retirer.armed = true;
        cache.state = CACHE_ACTIVE;
    }
    return cache.state == CACHE_ACTIVE;
}

// An empty cache takes half its limit from the pool in one step under the
// lock (a batch another cache gave back, or cells in the pool's order) and
// hands out the first.
[[gnu::noinline]] void* TakeCellSlow(int32_t c)
{
    MutexScope scope(Lock());
    PoolsReady();
    SCellCache& cache = t_cache;
    return WithPool(c, [&](auto& pool) -> void* {
        if (!CacheActive(cache)) return pool.Alloc();
        void* cell = pool.TakeChain(HalfLimit(c));
        cache.head[c] = *static_cast<void**>(cell);
        cache.count[c] = HalfLimit(c) - 1;
        return cell;
    });
}

// A cell of a pool the manager does not allocate from, a cell freed before
// the thread's cache is in use or after it retired, or a cache past its
// limit.
[[gnu::noinline]] void FreeCellSlow(CBucketBase* pool, int32_t c, void* cell)
{
    MutexScope scope(Lock());
    SCellCache& cache = t_cache;
    if (c < 0 || !CacheActive(cache)) {
        pool->Free(cell);
        return;
    }
    if (cache.count[c] == HalfLimit(c) + 1) cache.runEnd[c] = cell;
    *static_cast<void**>(cell) = cache.head[c];
    cache.head[c] = cell;
    if (++cache.count[c] > kMemoryCellCacheLimits[c]) {
        void* first = cache.head[c];
        void* last = cache.runEnd[c];
        cache.head[c] = *static_cast<void**>(last);
        cache.count[c] -= HalfLimit(c);
        WithPool(c, [&](auto& bucket) { bucket.PutChain(first, last, HalfLimit(c)); });
    }
}

// True when every cell in the calling thread's cache lies in its class's
// pool and the counts match the lists. Callers hold the lock.
bool CacheValid(const SCellCache& cache)
{
    for (int32_t c = 0; c < kClassCount; ++c) {
        int32_t listed = 0;
        for (void* cell = cache.head[c]; cell != nullptr; cell = *static_cast<void**>(cell)) {
            if (PoolOf(cell) != g_registeredPools[c] || ++listed > cache.count[c]) return false;
        }
        if (listed != cache.count[c] || listed > g_registeredPools[c]->Used()) return false;
    }
    return true;
}

// --------------------------------------------------------- system blocks ---

[[gnu::noinline]] void FreeSystemBlock(void* block)
{
    MutexScope scope(Lock());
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

// The recorded size of one of the manager's system blocks; any other
// address stops the program.
uint64_t SystemCapacity(void* block)
{
    MutexScope scope(Lock());
    const SSystemBlock* entry = SystemBlockOf(block);
    if (entry == nullptr || entry->owner != nullptr) {
        DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        abort();
    }
    return entry->size;
}

}  // namespace

// -------------------------------------------------------------- interface ---

void MemoryManager_Init()
{
    // Blocks past the cell classes come from the C library. Left to its
    // defaults it maps blocks from 128 KiB up afresh and hands the top of
    // its heap back to the system as soon as a little is free there, so a
    // game that keeps freeing and taking buffers of a few hundred
    // kilobytes (HTTP bodies, surfaces) pays a page fault on every page of
    // every new one. Blocks up to 4 MiB come from the heap, and up to
    // 64 MiB of free heap top is kept for the next ones.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    Lock();
    if (kPoolsAtStartUp || PoolsAskedFor()) g_poolsOn = true;
}

bool MemoryManager_SetPoolsEnabled(bool on)
{
    MutexScope scope(Lock());
    return g_poolsOn.exchange(on);
}

bool MemoryManager_PoolsEnabled() { return g_poolsOn.load(std::memory_order_relaxed); }

void MemoryManager_FailAfter(int32_t n) { g_failCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed); }

void MemoryManager_Reset() { g_failCountdown.store(0, std::memory_order_relaxed); }

namespace {

// The next cell of class c from the thread's cache, which holds one. The
// next cell out was freed long ago, maybe among thousands, and its first
// word, the link read when it is handed out, is asked for now so as to be
// there by then. Null is a harmless address to ask for.
__attribute__((always_inline)) inline void* PopCachedCell(SCellCache& cache, int32_t c, void* cell)
{
    void* next = *static_cast<void**>(cell);
    cache.head[c] = next;
    __builtin_prefetch(next, 1);
    --cache.count[c];
    return cell;
}

// MemoryManager_Alloc past its common case: a cell to clear, an empty
// cache, a block past the cell classes or pools off. Out of line, so that
// the common case saves no registers.
__attribute__((noinline)) void* AllocSlow(uint64_t size, bool clear, bool poolsOn, int32_t c)
{
    if (poolsOn && c >= 0) {
        SCellCache& cache = t_cache;
        void* cell = cache.head[c];
        cell = cell != nullptr ? PopCachedCell(cache, c, cell) : TakeCellSlow(c);
        if (clear) memset(cell, 0, kClassCellSize[c]);
        return cell;
    }
    bool zeroed = false;
    void* block = SystemAlloc(size, poolsOn || kPoolsAtStartUp, nullptr, &zeroed);
    if (block != nullptr && clear && !zeroed) memset(block, 0, size_t(size));
    return block;
}

}  // namespace

void* MemoryManager_Alloc(uint64_t size, const char* file, int32_t line, bool clear)
{
    (void)file;
    (void)line;
    if (size == 0) return nullptr;
    if (__builtin_expect(g_failCountdown.load(std::memory_order_relaxed) != 0, 0) && PlannedFailure()) return nullptr;
    const bool poolsOn = g_poolsOn.load(std::memory_order_relaxed);
    const int32_t c = ClassOf(size);
    if (poolsOn && c >= 0 && !clear) {
        SCellCache& cache = t_cache;
        if (void* cell = cache.head[c]; cell != nullptr) return PopCachedCell(cache, c, cell);
    }
    return AllocSlow(size, clear, poolsOn, c);
}

void MemoryManager_Free(void* block)
{
    if (block == nullptr) return;
    const uintptr_t word = ChunkMap_Word(block);
    if (word == 0) {
        FreeSystemBlock(block);
        return;
    }
    const int32_t c = int32_t(word & kTagMask) - 1;
    SCellCache& cache = t_cache;
    if (c >= 0 && cache.state == CACHE_ACTIVE && cache.count[c] < kMemoryCellCacheLimits[c]) {
        if (cache.count[c] == HalfLimit(c) + 1) cache.runEnd[c] = block;
        *static_cast<void**>(block) = cache.head[c];
        cache.head[c] = block;
        ++cache.count[c];
        return;
    }
    FreeCellSlow(PoolOfWord(word), c, block);
}

void* MemoryManager_Realloc(void* block, uint64_t size, const char* file, int32_t line)
{
    if (block == nullptr) return size == 0 ? nullptr : MemoryManager_Alloc(size, file, line, true);
    const CBucketBase* pool = PoolOf(block);
    const uint64_t capacity = pool != nullptr ? pool->CellSize() : SystemCapacity(block);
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
    if (block == nullptr || PoolOf(block) != nullptr) return false;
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
    if (!CacheValid(t_cache)) return false;
    for (CBucketBase* pool : g_registeredPools) {
        pool->CheckFreeList();
        if (!pool->Validate()) return false;
    }
    uint64_t bytes = 0;
    int64_t blocks = 0;
    bool headersIntact = true;
    g_systemBlocks.ForEach([&](uintptr_t key, const SSystemBlock& entry) {
        if (entry.header) {
            const SBlockHeader* header = HeaderOf(BlockOfKey(key));
            headersIntact = headersIntact && header->marker1 == kMarker1 && header->marker2 == kMarker2 &&
                            header->zero == 0 && header->fullSize == entry.size &&
                            header->size == uint32_t(entry.size);
        }
        if (entry.owner == nullptr) {
            bytes += entry.size;
            ++blocks;
        }
    });
    return headersIntact && bytes == g_totalBytes && blocks == g_blockCount;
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
void MemoryManager_SortFreeLists()
{
    MutexScope scope(Lock());
    if (!g_poolsReady) return;
    if (t_cache.state == CACHE_ACTIVE)
        for (int32_t c = 0; c < kClassCount; ++c) ReturnCells(t_cache, c, 0);
    for (int32_t c = 0; c < kClassCount; ++c) WithPool(c, [](auto& pool) { pool.SortFreeList(); });
}

void MemoryManager_MainLoopStarted() {}
void MemoryManager_NextFrame() {}
void* MemoryManager_GetContext() { return nullptr; }
