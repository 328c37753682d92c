// The engine's memory manager. Every heap block of the engine comes from
// here. Requests of 1 to 256 bytes and of exactly 16384 bytes are served by
// fixed-size cell pools; every other request is a system block behind a
// 32-byte header:
//
//   offset  0  u32  size requested
//   offset  4  u32  0xDEADC0DE
//   offset  8  u32  0xBAADB00B
//   offset 12  u32  (not written)
//   offset 16  u64  0
//   offset 24  u64  (not written)
//   offset 32       the caller's bytes
//
// Header blocks of 4 MiB and more (header included) are mapped from the
// system directly, starting on a huge-page boundary, and read as zeros
// when made: a cleared one is not written again.
//
// Pool cells cost no lock: each thread keeps a few free cells of every size
// class (kMemoryCellCacheLimits) and goes to the shared pools, under the
// manager's lock, for a batch at a time. Any thread may free a block that
// another allocated. The owning pool of a cell is found by address
// arithmetic in a chunk map, not by a search.
//
// Blocks never shrink: reallocating within a block's capacity (cell size or
// recorded size) answers the same block. Callers pass their source file and
// line; the manager accepts and ignores them.
//
// While the pools are off every request is a system block: behind the header
// above in release builds (requests before MemoryManager_Init), and a bare
// C-library block of exactly the requested size in the sanitizer build,
// whose start-up leaves the pools off, so that AddressSanitizer guards both
// ends of every engine block and LeakSanitizer reports the ones lost. The
// unregistered pools hand out bare cells the same way while the pools are off.
#pragma once

#include <cstddef>
#include <cstdint>

class CBucketBase;

// Free cells one thread keeps of each of the manager's size classes (8, 16,
// 32, 64, 128, 256 and 16384 bytes). An empty cache takes half its limit
// from the pool at once; a full one gives half back.
constexpr int32_t kMemoryCellCacheLimits[] = {256, 256, 256, 128, 64, 64, 4};

// Turns the pools on (before this every request takes the header path) and
// creates the manager's lock. Engine start-up calls it once. The sanitizer
// build leaves the pools off unless ZQ_MEMORY_POOLS is 1 in the environment.
void MemoryManager_Init();

// Switches the pools on or off and answers the previous setting. Only tests
// and benchmarks of the pools call it, restoring the setting afterwards;
// blocks handed out under either setting are freed and grown correctly
// under the other.
bool MemoryManager_SetPoolsEnabled(bool on);
bool MemoryManager_PoolsEnabled();

// A block of `size` bytes, null for 0 or when the system has none; zeroed
// over `size` bytes when `clear` is set.
void* MemoryManager_Alloc(uint64_t size, const char* file, int32_t line, bool clear);

// Null is ignored; a pool cell goes back to its pool, a header block to the
// system; any other address is handed to the system allocator unchanged.
void MemoryManager_Free(void* block);

// Grows a block (never shrinks it). Within the block's capacity the same
// block is answered as it is; past it, a new block holds the old contents
// and zeros after them, and the old block is freed. A null block gives a new
// zero-filled block (null for size 0). An address the manager did not hand
// out stops the program.
void* MemoryManager_Realloc(void* block, uint64_t size, const char* file, int32_t line);

// Reallocates the block whose address the slot holds and stores the result
// back in the slot.
void* MemoryManager_ReallocPtr(void** slot, uint64_t size, const char* file, int32_t line);

// True for system blocks of the manager (header blocks, and bare blocks
// while the pools are off); pool cells and null answer false.
bool MemoryManager_IsAllocated(const void* block);

// Checks the pools, the chunk map, the calling thread's cell cache and the
// system-block statistics (tests and the sanitizer build only).
bool MemoryManager_Validate();

// Prints the system-block byte total on the error console.
void MemoryManager_DumpMemory();

// System-block statistics: bytes and blocks currently allocated. Pool
// cells, and the bare cells of the unregistered pools, are not counted.
uint64_t MemoryManager_TotalBytes();
int64_t MemoryManager_BlockCount();

// Reports a corrupt pool (a free cell outside every page) once and stops
// the program.
[[noreturn]] void MemoryManager_PoolCorrupt(size_t pageSize, size_t cellSize);

// Hooks that have no effect in this runner, kept for their callers.
void MemoryManager_LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MemoryManager_PushContext(const char* label);
void MemoryManager_PopContext();
void MemoryManager_NoteBucketChunk(size_t bytes, size_t cellSize);
void MemoryManager_MainLoopStarted();

// Gives the calling thread's cached cells back and puts every pool's free
// cells in address order, so the next requests walk the pages from the
// lowest up as fresh pools do. Benchmark tear-downs call it between
// benchmarks; nothing in a running game needs it.
void MemoryManager_SortFreeLists();
void MemoryManager_NextFrame();
void* MemoryManager_GetContext();

// ------------------------------------------------------------- cell pools ---

// A pool of equal cells carved from large pages. Page layout:
//   [next page | owning pool] (16 bytes), then pageSize + cellSize bytes;
//   cells start at the first multiple of cellSize beyond the 16-byte
//   header, so every cell is aligned to its own size, and
//   pageSize / cellSize - 1 cells are usable. Pages of registered pools
//   are aligned to, and padded to whole, chunks of the manager's chunk map.
// A new page's cells are carved in address order as they are first taken
// and nothing else of the page is written, so the untouched rest of a
// page holding few cells takes no memory of the system's. Freed cells are
// threaded through their first word. While the pools are
// off, an unregistered pool hands out bare system cells instead, still
// counted as used, and takes them back in Free.
class CBucketBase {
public:
    virtual void Init() = 0;
    virtual void CheckFreeList() = 0;
    virtual size_t CellSize() const = 0;
    // Puts a cell back. An unregistered pool first checks that the cell is
    // one of its own and answers false, changing nothing, when it is not.
    virtual bool Free(void* cell) = 0;
    virtual bool Validate() const = 0;

    int32_t Used() const { return m_used; }
    int32_t FreeCount() const { return m_free; }

protected:
    // Pools are never destroyed through the base, and a trivial destructor
    // keeps the manager's static pools alive while other statics are torn
    // down at exit (their destructors still free cells).
    ~CBucketBase() = default;

    struct SPage {
        SPage* next;
        CBucketBase* owner;
    };
    SPage* m_pages = nullptr;
    void* m_freeList = nullptr;
    // Whole runs of m_batchCells free cells handed back by a thread cache,
    // kept apart so that the next cache to run dry takes one in a step.
    // A batch is a chain through the cells' first words; its first cell's
    // second word links the next batch. m_free counts their cells too.
    void* m_batches = nullptr;
    int32_t m_batchCells = 0;
    int32_t m_used = 0;
    int32_t m_free = 0;
    int32_t m_bare = 0;  // bare cells among the used ones
    // The newest page's cells not yet taken, [m_carve, m_carveEnd); m_free
    // counts them too. Taken only once the free list and batches are empty.
    uint8_t* m_carve = nullptr;
    uint8_t* m_carveEnd = nullptr;
    // The page Owns last found a cell in, looked at first: frees come in
    // runs from one page (a purge of objects made one after another).
    mutable const SPage* m_lastOwner = nullptr;
};

// Implemented in MemoryManager.cpp for the sizes the engine uses.
template <size_t CellSizeT, size_t PageSizeT, bool RegisteredT>
class CBucket : public CBucketBase {
public:
    static constexpr size_t kCellSize = CellSizeT;
    static constexpr size_t kPageSize = PageSizeT;
    static constexpr int32_t kCellsPerPage = int32_t(PageSizeT / CellSizeT) - 1;

    void Init() override;
    void CheckFreeList() override;
    size_t CellSize() const override { return CellSizeT; }
    bool Free(void* cell) override;

    // Pops a free cell, adding a page first when none is free.
    void* Alloc();

    // Takes `n` free cells as one chain through their first words, ending
    // in null: a kept batch of that size when there is one, else cell by
    // cell.
    void* TakeChain(int32_t n);
    // Puts back the `n` cells of a chain from `first` to `last`. Runs of
    // the batch size are kept whole (cells of 16 bytes and up).
    void PutChain(void* first, void* last, int32_t n);

    // True when the cell lies inside one of this pool's pages.
    bool Owns(const void* cell) const;

    // Joins the kept batches to the free list and orders it by address.
    void SortFreeList();

    // Checks the counts against the pages and the free list (tests only).
    bool Validate() const override;

private:
    void AllocPage();
    void* AllocBare();
};

// The 16-byte value cells of script-object properties and the 32 KiB
// stack slices of the interpreter: unregistered pools, used only from the
// thread that runs game code.
typedef CBucket<16, 1048576, false> CValueCellBucket;
typedef CBucket<32768, 1048576, false> CStackSliceBucket;
// The cells of plain script objects, of the thread that runs game code:
// a plain object fills 144 bytes, which the 256-byte class would round up,
// and the objects a game makes by the thousand lie densest in cells of
// their own.
typedef CBucket<160, 1048576, false> CObjectCellBucket;
