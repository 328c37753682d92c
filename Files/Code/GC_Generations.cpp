/*
 * Collects garbage by generation: a run for generation g marks from the roots and from remembered
 * older owners, then sweeps only the table span recorded for generations 0 to g.
 * GC_GenerationalStep drives this, running the chosen generation and letting the resulting
 * statistics pick the next one. Between runs GC_GenerationsNoteStore fills the remembered set of
 * generation 0. Runs of generation 2 and up also promote survivors and compact the object table,
 * so table indexes change there. GC_RestartGenerations has to come before the first step, as it
 * gives the objects already in the table their range.
 */
#include "Code/GC_Generations.h"

#include <algorithm>

#include "Code/GC_Internal.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

GCGeneration GC_Generations[kObjectGenerationCount];
SGCPolicy GC_Policy;

namespace {

constexpr int32_t kMemberSetSlots = 16;
constexpr int32_t kOldest = kObjectGenerationCount - 1;
// Policy thresholds.
constexpr int32_t kFewMarked = 200;
constexpr int32_t kOldAge = 30;

SGCBitmap s_bitmap;

}  // namespace

// False means the remembered sets are empty; true only means one may hold something, since Reset
// empties a set without touching the flag.
bool GC_RememberedSetsInUse = false;

// =========================================================== generation ===

bool GCGeneration::AddMember(ZQObjectBase* object)
{
    // The set is made on first use and kept from then on; Reset only empties it. Without memory
    // for it the owner is not recorded and the answer is false.
    if (members == nullptr) {
        void* block = MemoryManager_Alloc(sizeof(CGCMemberSet), __FILE__, __LINE__, false);
        if (block == nullptr) return false;
        members = new (block) CGCMemberSet(kMemberSetSlots);
    }
    GC_RememberedSetsInUse = true;
    // Looking first keeps repeated stores by one owner from inserting it twice; an owner already
    // present counts as success.
    return members->Find(object) != nullptr || members->Insert(object, object);
}

bool GCGeneration::IsMember(ZQObjectBase* object) const
{
    return members != nullptr && members->Find(object) != nullptr;
}

int32_t GCGeneration::MemberCount() const
{
    return members != nullptr ? members->Count() : 0;
}

// The range only grows until Reset or CompactTable starts it afresh, so it may also span entries
// of other generations.
void GCGeneration::Widen(int32_t index)
{
    minIndex = std::min(minIndex, index);
    maxIndex = std::max(maxIndex, index);
}

void GCGeneration::Reset()
{
    if (members != nullptr) members->Reset();
    // An empty range has its minimum above its maximum, so the first Widen sets both ends:
    // Widen(7) gives 7 to 7.
    minIndex = 0x7FFFFFFF;
    maxIndex = -1;
    stats = SGCGenerationStats();
}

// MarkRemembered reads through the member pointers, so an object must leave the sets before its
// memory goes. The flag is worked out again on the way and drops once the last set is empty.
void GCGeneration::RemoveFromAll(ZQObjectBase* object)
{
    if (!GC_RememberedSetsInUse) return;
    bool kept = false;
    for (GCGeneration& g : GC_Generations) {
        if (g.members == nullptr || g.members->Count() == 0) continue;
        g.members->Remove(object);
        kept = kept || g.members->Count() > 0;
    }
    GC_RememberedSetsInUse = kept;
}

void GC_GenerationsNoteStore(ZQObjectBase* owner)
{
    // The stored value's generation is not looked at: set 0 takes the owner in any case, and
    // MarkRemembered reads set 0 whichever generation runs. Owners of generation 0 need no record,
    // as they are not older than anything.
    if (owner->generation > 0 && owner->tableIndex >= 0) GC_Generations[0].AddMember(owner);
}

void GC_GenerationsForget(ZQObjectBase* object)
{
    GCGeneration::RemoveFromAll(object);
}

// Generational mode begins: stores made before it were not recorded, so no
// object may count as older than another.
void GC_RestartGenerations()
{
    for (GCGeneration& generation : GC_Generations) generation.Reset();
    GC_Policy = SGCPolicy();
    const SGlobalObjectTable& t = GlobalObjectTable;
    for (int32_t i = 0; t.entries != nullptr && i < t.capacity; ++i) {
        if (t.entries[i] == nullptr) continue;
        t.entries[i]->generation = 0;
        GC_Generations[0].Widen(i);
    }
}

// ============================================================ collection ===

namespace {

// Marks the members of the sets 0 to g older than g; members of generation g
// itself raise the run's maximum age.
int32_t MarkRemembered(int32_t g, uint32_t* bitmap, int32_t bits)
{
    int32_t maxAge = 0;
    const SGCMarkBatch batch = GC_BeginMarkBatch();
    for (int32_t k = 0; k <= g; ++k) {
        CGCMemberSet* set = GC_Generations[k].members;
        if (set == nullptr) continue;
        set->ForEach([&](ZQObjectBase* member, ZQObjectBase*) {
            if (member->generation == g) maxAge = std::max(maxAge, int32_t(CollectionEpoch - member->creationEpoch));
            if (member->generation > g) GC_MarkObject(member, bitmap, bits);
        });
    }
    GC_EndMarkBatch(batch, bitmap, bits);
    return maxAge;
}

// The sets 0 to g - 2 move up by one, as their objects' targets were
// promoted.
void ShiftMemberSets(int32_t g)
{
    // Going downwards empties a set before the one below moves into it. With g = 3, set 1 moves
    // into set 2, then set 0 into set 1; upwards, the members of set 0 would end up in set 2.
    for (int32_t l = g - 2; l >= 0; --l) {
        CGCMemberSet* set = GC_Generations[l].members;
        if (set == nullptr) continue;
        set->ForEach([l](ZQObjectBase* member, ZQObjectBase*) { GC_Generations[l + 1].AddMember(member); });
        set->Reset();
    }
}

// Moves every object down into the first free entry above the last one
// filled, promoting those younger than g - 1, and rebuilds the ranges.
void CompactTable(int32_t g)
{
    for (GCGeneration& generation : GC_Generations) {
        generation.minIndex = 0x7FFFFFFF;
        generation.maxIndex = -1;
    }
    GC_ForgetInstanceEntries();
    SGlobalObjectTable& t = GlobalObjectTable;
    int32_t filled = 0;
    for (int32_t i = 0; i < t.capacity; ++i) {
        ZQObjectBase* object = t.entries[i];
        if (object == nullptr) continue;
        // With g = 2, generation 0 becomes 1 and generation 1 stays.
        if (object->generation < g - 1) object->generation += 1;
        // Cleared before the write below, because filled equals i until the first gap. As filled
        // never passes i, no unread entry is overwritten.
        t.entries[i] = nullptr;
        t.entries[filled] = object;
        object->tableIndex = filled;
        if (object->classKind == OBJECT_KIND_INSTANCE) GC_NoteInstanceEntry(filled);
        GC_Generations[std::clamp(object->generation, 0, kOldest)].Widen(filled);
        ++filled;
    }
    GlobalObjectTable_NoteCompacted(filled);
}

void UpdateStatistics(int32_t g, int32_t runCounter, int32_t maxAge, int32_t freed, int64_t elapsed)
{
    SGCGenerationStats& s = GC_Generations[g].stats;
    if (s.lastRunCounter == -1) {
        s.baselineMarked = GC_MarkCount;
        s.suggestedGeneration = g;
    } else if (s.lastRunCounter + 1 < runCounter) {
        // Other runs came between. If generation 0 last ran at 3, generation 1 at 4 and this is
        // run 5, generation 1 is suggested; with several older ones, the highest wins. The freed
        // count and maximum age read here are still those of this generation's previous run, so
        // the fields below must be overwritten last.
        s.suggestedGeneration = g;
        for (int32_t k = g + 1; k < kObjectGenerationCount; ++k) {
            if (GC_Generations[k].stats.lastRunCounter <= s.lastRunCounter) continue;
            s.baselineMarked = GC_MarkCount;
            s.survivalFactor = GC_MarkCount > 0 ? float(s.freedCount) / float(GC_MarkCount) : 4096.0f;
            s.ageLimit = s.maxAge;
            s.suggestedGeneration = k;
        }
    }
    s.maxAge = maxAge;
    s.lastRunCounter = runCounter;
    s.markedCount = GC_MarkCount;
    s.freedCount = freed;
    s.elapsed = elapsed;
}

}  // namespace

void GC_CollectGeneration(int32_t g, int32_t runCounter, bool withRoots)
{
    if (!GC_Enabled || GC_IsCollecting() || g < 0 || g > kOldest || GlobalObjectTable.entries == nullptr) return;
    GC_FinishIncremental();
    const int32_t n = GlobalObjectTable.capacity;
    uint32_t* bitmap = s_bitmap.Cleared(n);
    if (bitmap == nullptr) return;
    GC_SetCollecting(true);
    CollectionEpoch += 1;
    const int64_t start = Timing_Time();
    int32_t from = 0x7FFFFFFF;
    int32_t to = -1;
    for (int32_t k = 0; k <= g; ++k) {
        from = std::min(from, GC_Generations[k].minIndex);
        to = std::max(to, GC_Generations[k].maxIndex);
    }
    // Turns the last index into an exclusive end within the table: ranges 10 to 20 and 15 to 40
    // give 10 to 41. If the ranges are all empty, from stays above to and nothing is swept.
    to = std::min(to + 1, n);
    // Each root and remembered owner is entered whatever its age; below
    // them marking stops at objects older than g.
    GC_MarkCount = 0;
    GC_GenerationLimit = g;
    if (withRoots) GC_GatherRoots(nullptr, bitmap, n, from, to);
    const int32_t maxAge = MarkRemembered(g, bitmap, n);
    GC_GenerationLimit = kObjectGenerationCount;
    GC_BeginSweep();
    int32_t freed = 0;
    if (from < to) freed = GC_SweepRange(bitmap, from, to, g, false) + GC_SweepRange(bitmap, from, to, g, true);
    GC_EndSweep();
    // Below 2 there is nothing to promote: with g = 1, CompactTable would leave generation 0 where
    // it is.
    if (g >= 2) {
        ShiftMemberSets(g);
        CompactTable(g);
    }
    UpdateStatistics(g, runCounter, maxAge, freed, Timing_Time() - start);
    GC_SetCollecting(false);
}

// =============================================================== policy ===

int32_t GC_ChooseNextGeneration(SGCGenerationStats stats[kObjectGenerationCount], int32_t current)
{
    SGCGenerationStats& x = stats[current];
    if (x.baselineMarked == 0 || x.markedCount <= kFewMarked) return 0;
    int32_t p = 0;
    bool fromRatios = false;
    if (float(x.markedCount) / float(x.baselineMarked) > 2.0f) {
        p = 1;
    } else if (x.markedCount > 0 && x.survivalFactor > 0.0f) {
        const float r = float(x.freedCount) / float(x.markedCount);
        p = r >= 4.0f || r / x.survivalFactor >= 0.5f ? 0 : 1;
        // Raising the factor makes a steady yield count for less each time. With 300 freed, 600
        // marked and a factor of 1.0, 0.5 just keeps p at 0; at 1.1 the quotient is about 0.45 and
        // p becomes 1.
        x.survivalFactor *= 1.1f;
        fromRatios = true;
    } else {
        fromRatios = true;
    }
    if (p == 0 && fromRatios && current == 1 && stats[0].elapsed > 0 && stats[1].elapsed > 2 * stats[0].elapsed) p = 1;
    int32_t next = p == 1 ? current + 1 : 0;
    // Old remembered owners override the choice above, even a return to 0. Two generations up are
    // taken only when an older one was suggested and the age has reached its limit.
    if (current <= 1 && x.maxAge > kOldAge)
        next = x.suggestedGeneration <= current || x.maxAge < x.ageLimit ? current + 1 : current + 2;
    if (next >= kObjectGenerationCount) {
        next = 0;
        // Past the oldest generation the cycle restarts at 0, and later growth of the oldest is
        // measured from its latest mark count.
        stats[kOldest].baselineMarked = stats[kOldest].markedCount;
    }
    return next;
}

void GC_GenerationalStep()
{
    if (!GC_Enabled) return;
    SGCGenerationStats stats[kObjectGenerationCount];
    const int32_t current = GC_Policy.next;
    GC_CollectGeneration(current, GC_Policy.runCounter, true);
    for (int32_t k = 0; k < kObjectGenerationCount; ++k) stats[k] = GC_Generations[k].stats;
    GC_Policy.next = GC_ChooseNextGeneration(stats, current);
    for (int32_t k = 0; k < kObjectGenerationCount; ++k) GC_Generations[k].stats = stats[k];
    GC_Policy.runCounter += 1;
}

// ============================================================ validation ===

bool GC_ValidateGenerations()
{
    const SGlobalObjectTable& t = GlobalObjectTable;
    for (int32_t i = 0; t.entries != nullptr && i < t.capacity; ++i) {
        const ZQObjectBase* object = t.entries[i];
        if (object == nullptr) continue;
        bool covered = false;
        // A run for g sweeps the joined ranges of 0 to g, so an object may lie in the range of its
        // own generation or of any younger one.
        for (int32_t k = 0; k <= std::clamp(object->generation, 0, kOldest); ++k)
            covered = covered || (GC_Generations[k].minIndex <= i && i <= GC_Generations[k].maxIndex);
        if (!covered) return false;
    }
    for (GCGeneration& g : GC_Generations) {
        bool registered = true;
        if (g.members != nullptr)
            g.members->ForEach([&registered](ZQObjectBase* member, ZQObjectBase*) {
                const SGlobalObjectTable& table = GlobalObjectTable;
                registered = registered && member->tableIndex >= 0 && member->tableIndex < table.capacity &&
                             table.entries[member->tableIndex] == member;
            });
        if (!registered) return false;
    }
    return true;
}
