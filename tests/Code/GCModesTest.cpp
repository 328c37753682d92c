// The collector's generational and incremental modes and its disposer, on
// seeded random heaps that a mutator changes between collector steps: no
// step frees what the test's own reachability walk reaches (the sanitizers
// would see it used), and a full collection afterwards leaves nothing the
// walk does not reach. Then the generation policy as a table, the bounds
// of an incremental cycle, the disposer against the main thread, and a
// game played in every mode to the trace of the full collection.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "Base/ObjectTestSupport.h"
#include "Base/ZQObjectBase.h"
#include "Code/GC_Disposer.h"
#include "Code/GC_Generations.h"
#include "Code/GC_Incremental.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_StandardObjects.h"
#include "Platform/Timing.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/EngineHarness.h"

namespace {

// ============================================================ the heap ===

// A heap built and changed at random, with the mutator's own view of what
// is reachable: the test roots, one ds_list and the live instances.
class CRandomHeap {
public:
    explicit CRandomHeap(uint32_t seed) : m_rng(seed), m_list(DS_CreateList()) {}
    ~CRandomHeap()
    {
        DS_DestroyList(m_list);
        for (CInstance* instance : m_instances) delete instance;
    }

    // One round of mutation: picks only among objects reachable now or made
    // in this round, as a program holding no hidden references would.
    void Mutate(int32_t operations)
    {
        m_held = Reachable();
        for (int32_t i = 0; i < operations; ++i) Operation();
        m_held.clear();
    }

    // Every object the roots reach, by the test's own walk.
    std::vector<ZQObjectBase*> Reachable() const
    {
        std::vector<ZQObjectBase*> work(TestRoots().begin(), TestRoots().end());
        for (CInstance* instance : m_instances) work.push_back(instance);
        // The object runtime's standard objects (the instances' shared
        // accessor pairs among them) are roots as well.
        for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) work.push_back(*JS_StandardObjectGlobals[i]);
        const CDS_List* list = DS_FindList(m_list);
        for (int32_t i = 0; list != nullptr && i < list->Size(); ++i) Push(&work, list->GetItem(i));
        std::unordered_set<ZQObjectBase*> seen;
        std::vector<ZQObjectBase*> out;
        while (!work.empty()) {
            ZQObjectBase* o = work.back();
            work.pop_back();
            if (o == nullptr || !seen.insert(o).second) continue;
            out.push_back(o);
            work.push_back(o->prototype);
            work.push_back(o->outerScope);
            if (o->classKind == OBJECT_KIND_FUNCTION) {
                Push(&work, &static_cast<CScriptRef*>(o)->scope);
                Push(&work, &static_cast<CScriptRef*>(o)->boundSelf);
            }
            if (o->properties != nullptr) o->properties->ForEach([&work](int32_t, ScriptValue* v) { Push(&work, v); });
            for (uint32_t s = 0; o->slots != nullptr && s < o->slotCapacity; ++s) Push(&work, &o->slots[s]);
        }
        return out;
    }

    // Nothing reachable was freed.
    void ExpectReachableLive(const char* when) const
    {
        for (ZQObjectBase* o : Reachable()) {
            ASSERT_TRUE(IsLive(o)) << when << ": a reachable object was freed";
            ASSERT_EQ(o->flags & OBJECT_FLAG_ON_FREE_LIST, 0u) << when;
        }
    }

private:
    static void Push(std::vector<ZQObjectBase*>* work, const ScriptValue* v)
    {
        if (v->Kind() == KIND_OBJECT || v->Kind() == KIND_ACCESSOR) work->push_back(v->obj);
    }

    int32_t Pick(int32_t n) { return int32_t(m_rng() % uint32_t(n)); }
    ZQObjectBase* Any() { return m_held.empty() ? nullptr : m_held[size_t(Pick(int32_t(m_held.size())))]; }

    static ScriptValue ObjectValue(ZQObjectBase* o)
    {
        ScriptValue v;
        v.kind = KIND_OBJECT;
        v.obj = o;
        return v;
    }

    // Prototype chains stay free of cycles, as the object runtime keeps them.
    static bool OnPrototypeChain(const ZQObjectBase* from, const ZQObjectBase* object)
    {
        for (const ZQObjectBase* at = from; at != nullptr; at = at->prototype)
            if (at == object) return true;
        return false;
    }

    ZQObjectBase* Make()
    {
        ZQObjectBase* o = nullptr;
        switch (Pick(4)) {
        case 0:
            o = ZQObjectBase::Alloc(3, KIND_UNDEFINED, true);
            break;
        case 1:
            o = new CScriptRef(kObjectStandardSlotCount, KIND_UNSET);
            break;
        default:
            o = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
            break;
        }
        m_held.push_back(o);
        return o;
    }

    // Stores target into holder by one of the ways the engine stores: a
    // property copied with the holder as owner, a slot, a function's scope
    // or bound self, or a field set directly and announced to the barrier.
    void Store(ZQObjectBase* holder, ZQObjectBase* target)
    {
        const ScriptValue v = ObjectValue(target);
        const std::string name = "p" + std::to_string(Pick(6));
        const int32_t way = Pick(5);
        if (way == 0 && holder->slots != nullptr) {
            GC_PushOwner(holder);
            holder->slots[Pick(int32_t(holder->slotCapacity))] = v;
            GC_PopOwner();
        } else if (way == 1 && holder->classKind == OBJECT_KIND_FUNCTION) {
            GC_PushOwner(holder);
            (Pick(2) == 0 ? static_cast<CScriptRef*>(holder)->scope : static_cast<CScriptRef*>(holder)->boundSelf) = v;
            GC_PopOwner();
        } else if (way == 2 && !OnPrototypeChain(target, holder)) {
            holder->prototype = target;
            GC_WriteBarrier(holder);
        } else {
            holder->AddValueProperty(name.c_str(), &v, 0);
        }
    }

    void Drop(ZQObjectBase* holder)
    {
        if (Pick(3) == 0) {
            holder->prototype = nullptr;
        } else if (holder->slots != nullptr && Pick(2) == 0) {
            holder->slots[Pick(int32_t(holder->slotCapacity))] = ScriptValue::Unset();
        } else {
            holder->AddNullProperty(("p" + std::to_string(Pick(6))).c_str(), 0);
        }
    }

    // Instances hold objects but are never held: their rooms delete them
    // whatever refers to them.
    ZQObjectBase* AnyTarget()
    {
        ZQObjectBase* o = Any();
        return o != nullptr && o->classKind == OBJECT_KIND_INSTANCE ? nullptr : o;
    }

    void Operation()
    {
        ZQObjectBase* a = Any();
        ZQObjectBase* b = AnyTarget();
        switch (Pick(12)) {
        case 0:
        case 1:
            if (a != nullptr) Store(a, Make());  // young into whatever holds it
            break;
        case 2:
            Make();  // garbage at once
            break;
        case 3:
        case 4:
        case 5:
            if (a != nullptr && b != nullptr) Store(a, b);
            break;
        case 6:
        case 7:
            if (a != nullptr) Drop(a);
            break;
        case 8:
            if (TestRoots().size() < 8) {
                TestRoots().push_back(Make());
            } else {
                TestRoots().erase(TestRoots().begin() + Pick(int32_t(TestRoots().size())));
            }
            break;
        case 9: {
            const ScriptValue v = ObjectValue(Pick(2) == 0 || b == nullptr ? Make() : b);
            CDS_List* list = DS_FindList(m_list);
            if (list->Size() > 6) list->Delete(Pick(list->Size()));
            list->Add(&v);
            break;
        }
        case 10:
            if (m_instances.size() < 3) {
                m_instances.push_back(new CInstance(100001 + m_nextInstance++, 0, false, 0, 0));
                m_held.push_back(m_instances.back());
            } else if (Pick(4) == 0) {
                const size_t gone = size_t(Pick(int32_t(m_instances.size())));
                std::erase(m_held, static_cast<ZQObjectBase*>(m_instances[gone]));
                delete m_instances[gone];
                m_instances.erase(m_instances.begin() + int32_t(gone));
            }
            break;
        default:
            if (!m_instances.empty() && b != nullptr) {
                const ScriptValue v = ObjectValue(b);
                m_instances[size_t(Pick(int32_t(m_instances.size())))]->AddValueProperty("held", &v, 0);
            }
            break;
        }
    }

    std::mt19937 m_rng;
    int32_t m_list;
    std::vector<CInstance*> m_instances;
    int32_t m_nextInstance = 0;
    std::vector<ZQObjectBase*> m_held;
};

class GCModesTest : public CObjectHeapTest {
protected:
    // The clock stands still, so that no incremental call stops on time
    // unless a test moves the clock itself.
    void SetUp() override
    {
        CObjectHeapTest::SetUp();
        GC_SetStressInterval(0);
        Timing_SetClock(StillClock);
    }
    void TearDown() override
    {
        GC_Reset();
        Timing_SetClock(nullptr);
        CObjectHeapTest::TearDown();
    }

    static int64_t StillClock() { return 0; }

    // Rounds of mutation, each followed by `step`; then a full collection
    // must leave exactly what the walk reaches. A rooted chain of objects,
    // linked by a property the mutator also stores and cuts, makes the heap
    // larger than a marking round's budget, so an incremental cycle spans
    // several rounds of mutation with parts of the chain still unmarked.
    template <typename TStep>
    static void Play(uint32_t seed, int32_t rounds, TStep step)
    {
        ZQObjectBase* chain = NewRootedObject();
        for (int32_t i = 0; i < 4000; ++i) {
            ZQObjectBase* next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
            next->AddObjectProperty("p0", chain, 0);
            chain = next;
        }
        TestRoots().push_back(chain);
        CRandomHeap heap(seed);
        for (int32_t round = 0; round < rounds; ++round) {
            heap.Mutate(60);
            step(round);
            heap.ExpectReachableLive(("seed " + std::to_string(seed) + " round " + std::to_string(round)).c_str());
            if (::testing::Test::HasFatalFailure()) return;
            ASSERT_TRUE(GC_ValidateGenerations()) << "seed " << seed << " round " << round;
        }
        GC_Collect(nullptr);
        heap.ExpectReachableLive("after the full collection");
        EXPECT_EQ(GlobalObjectTable.count, int32_t(heap.Reachable().size())) << "seed " << seed;
    }
};

}  // namespace

TEST_F(GCModesTest, GenerationalCollectionsOfEveryGenerationFreeNothingReachable)
{
    GC_SetMode(kGCModeGenerational);
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 pick(seed * 7919u);
        int32_t counter = 0;
        Play(seed, 60, [&](int32_t) { GC_CollectGeneration(int32_t(pick() % 4), counter++, true); });
    }
}

TEST_F(GCModesTest, GenerationalStepsFollowThePolicyAndFreeNothingReachable)
{
    GC_SetMode(kGCModeGenerational);
    for (uint32_t seed : {11u, 12u}) Play(seed, 120, [](int32_t) { GC_FrameStep(); });
}

// The walk above only shows that nothing reachable goes. A collection of
// any generation also frees the unreachable young objects it covers, dead
// functions among them, and counts them all for the policy; a policy step
// frees the garbage made since the step before it; an object stored into
// an older one stays.
TEST_F(GCModesTest, EachGenerationalCollectionFreesTheGarbageItCovers)
{
    GC_SetMode(kGCModeGenerational);
    ZQObjectBase* root = NewRootedObject();
    GC_CollectGeneration(kObjectGenerationCount - 1, 0, true);
    for (int32_t g = 0; g < kObjectGenerationCount; ++g) {
        const int32_t before = GlobalObjectTable.count;
        ZQObjectBase* kept = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        root->AddObjectProperty(("kept" + std::to_string(g)).c_str(), kept, 0);
        for (int32_t i = 0; i < 50; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
        // Dead functions are swept apart, last, and counted with the rest.
        for (int32_t i = 0; i < 5; ++i) new CScriptRef(kObjectStandardSlotCount, KIND_UNSET);
        ASSERT_EQ(GlobalObjectTable.count, before + 56);
        GC_CollectGeneration(g, g + 1, true);
        EXPECT_EQ(GlobalObjectTable.count, before + 1) << "generation " << g;
        EXPECT_TRUE(IsLive(kept)) << "generation " << g;
        EXPECT_EQ(GC_Generations[g].stats.freedCount, 55) << "generation " << g;
    }
    const int32_t before = GlobalObjectTable.count;
    for (int32_t i = 0; i < 50; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
    GC_FrameStep();
    EXPECT_EQ(GlobalObjectTable.count, before) << "a policy step frees the young garbage";
    EXPECT_TRUE(GC_ValidateGenerations());
}

// The statistics a collection leaves for the policy. A generation's first
// collection takes its marked count as the baseline and suggests itself;
// the next run straight after keeps that baseline. After a gap in which an
// older generation ran, the baseline moves to the new count, the survival
// factor becomes the last run's freed count over it, the age limit the
// last run's maximum age, and the suggestion that older generation.
TEST_F(GCModesTest, ACollectionLeavesTheStatisticsThePolicyReads)
{
    GC_SetMode(kGCModeGenerational);
    ZQObjectBase* root = NewRootedObject();
    for (int32_t i = 0; i < 10; ++i)
        root->AddObjectProperty(("a" + std::to_string(i)).c_str(), ZQObjectBase::Alloc(0, KIND_UNSET, false), 0);
    const SGCGenerationStats& s = GC_Generations[1].stats;
    GC_CollectGeneration(1, 0, true);
    EXPECT_EQ(s.lastRunCounter, 0);
    ASSERT_GT(s.markedCount, 0);
    EXPECT_EQ(s.baselineMarked, s.markedCount);
    EXPECT_EQ(s.suggestedGeneration, 1);
    const int32_t baseline = s.baselineMarked;

    for (int32_t i = 0; i < 5; ++i)
        root->AddObjectProperty(("b" + std::to_string(i)).c_str(), ZQObjectBase::Alloc(0, KIND_UNSET, false), 0);
    for (int32_t i = 0; i < 7; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
    GC_CollectGeneration(1, 1, true);
    EXPECT_EQ(s.lastRunCounter, 1);
    EXPECT_EQ(s.markedCount, baseline + 5);
    EXPECT_EQ(s.baselineMarked, baseline) << "a run straight after keeps the baseline";
    EXPECT_EQ(s.freedCount, 7);
    EXPECT_EQ(s.suggestedGeneration, 1);
    const int32_t lastMaxAge = s.maxAge;

    GC_CollectGeneration(2, 2, true);
    GC_CollectGeneration(1, 4, true);
    EXPECT_EQ(s.lastRunCounter, 4);
    EXPECT_EQ(s.suggestedGeneration, 2) << "generation 2 ran in the gap";
    EXPECT_EQ(s.baselineMarked, s.markedCount);
    EXPECT_FLOAT_EQ(s.survivalFactor, 7.0f / float(s.markedCount));
    EXPECT_EQ(s.ageLimit, lastMaxAge);
    EXPECT_EQ(s.freedCount, 0);
}

TEST_F(GCModesTest, IncrementalRoundsFreeNothingReachable)
{
    GC_SetMode(kGCModeIncremental);
    for (uint32_t seed : {21u, 22u, 23u, 24u}) Play(seed, 60, [](int32_t) { GC_FrameStep(); });
}

TEST_F(GCModesTest, AnObjectStoredOnlyIntoAnOlderOneSurvivesAYoungCollection)
{
    GC_SetMode(kGCModeGenerational);
    // The owner made first holds the table's first entry through every
    // compaction; that entry is remembered as any other.
    for (bool ownerFirst : {false, true}) {
        SCOPED_TRACE(ownerFirst ? "the owner at the table's first entry" : "the owner after the root");
        // The root is marked whatever its age; the object it holds is not
        // entered by a young collection once it is older.
        ZQObjectBase* old = ownerFirst ? ZQObjectBase::Alloc(0, KIND_UNSET, false) : nullptr;
        ZQObjectBase* root = NewRootedObject();
        if (old == nullptr) old = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        root->AddObjectProperty("old", old, 0);
        // Two collections of generation 2 promote it past generation 0.
        GC_CollectGeneration(2, 0, true);
        GC_CollectGeneration(2, 1, true);
        ASSERT_GE(old->generation, 1);
        if (ownerFirst) {
            ASSERT_EQ(old->tableIndex, 0);
        }
        ZQObjectBase* young = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        ScriptValue v;
        v.kind = KIND_OBJECT;
        v.obj = young;
        old->AddValueProperty("young", &v, 0);
        EXPECT_TRUE(GC_Generations[0].IsMember(old)) << "the barrier remembers the owner";
        GC_CollectGeneration(0, 2, true);
        EXPECT_TRUE(IsLive(young));
        Unroot(root);
        GC_Collect(nullptr);
        EXPECT_FALSE(IsLive(young));
        for (const GCGeneration& g : GC_Generations) EXPECT_FALSE(g.IsMember(old)) << "a freed object leaves every set";
        ASSERT_EQ(GlobalObjectTable.count, 0);
    }
}

// A remembered owner is entered as a root only while it is older than the
// collected generation: once nothing holds it, a collection of its own
// generation frees it and what it held.
TEST_F(GCModesTest, ARememberedOwnerOfTheCollectedGenerationIsFreedWhenUnreachable)
{
    GC_SetMode(kGCModeGenerational);
    ZQObjectBase* root = NewRootedObject();
    ZQObjectBase* old = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    root->AddObjectProperty("old", old, 0);
    GC_CollectGeneration(2, 0, true);
    GC_CollectGeneration(2, 1, true);
    ASSERT_GE(old->generation, 1);
    ScriptValue v;
    v.kind = KIND_OBJECT;
    v.obj = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    old->AddValueProperty("young", &v, 0);
    ASSERT_TRUE(GC_Generations[0].IsMember(old));
    root->AddNullProperty("old", 0);
    const int32_t before = GlobalObjectTable.count;
    GC_CollectGeneration(old->generation, 2, true);
    EXPECT_EQ(GlobalObjectTable.count, before - 2) << "the owner and the object it held";
}

TEST_F(GCModesTest, APolicyTableChoosesTheNextGeneration)
{
    struct SCase {
        const char* name;
        int32_t current;
        SGCGenerationStats stats;
        int64_t elapsed0;
        int64_t elapsed1;
        int32_t next;
        float factorAfter;
    };
    auto stats = [](int32_t baseline, int32_t marked, int32_t freed, float factor, int32_t maxAge, int32_t ageLimit,
                    int32_t suggested) {
        SGCGenerationStats s;
        s.baselineMarked = baseline;
        s.markedCount = marked;
        s.freedCount = freed;
        s.survivalFactor = factor;
        s.maxAge = maxAge;
        s.ageLimit = ageLimit;
        s.suggestedGeneration = suggested;
        return s;
    };
    const SCase cases[] = {
        {"no baseline", 1, stats(0, 5000, 0, 1, 0, 0, 0), 0, 0, 0, 1},
        {"few marked", 1, stats(300, 200, 0, 1, 0, 0, 0), 0, 0, 0, 1},
        {"marked more than doubled", 0, stats(300, 601, 0, 1, 0, 0, 0), 0, 0, 1, 1},
        {"most survive", 0, stats(300, 400, 40, 1, 0, 0, 0), 0, 0, 1, 1.1f},
        {"many freed", 0, stats(300, 400, 1600, 1, 0, 0, 0), 0, 0, 0, 1.1f},
        {"freed against the factor", 0, stats(300, 400, 300, 1, 0, 0, 0), 0, 0, 0, 1.1f},
        {"slow generation 1 goes on", 1, stats(300, 400, 1600, 1, 0, 0, 0), 10, 25, 2, 1.1f},
        {"generation 0 unmeasured: no comparison", 1, stats(300, 400, 1600, 1, 0, 0, 0), 0, 25, 0, 1.1f},
        {"generation 1 just twice as slow", 1, stats(300, 400, 1600, 1, 0, 0, 0), 10, 20, 0, 1.1f},
        {"old run, suggested below", 0, stats(300, 400, 1600, 1, 31, 0, 0), 0, 0, 1, 1.1f},
        {"old run, past the age limit", 1, stats(300, 400, 1600, 1, 31, 20, 3), 0, 0, 3, 1.1f},
        {"old run, under the age limit", 1, stats(300, 400, 1600, 1, 31, 40, 3), 0, 0, 2, 1.1f},
        {"past generation 3 wraps", 3, stats(300, 700, 0, 1, 0, 0, 0), 0, 0, 0, 1},
        {"no factor", 2, stats(300, 400, 40, 0, 0, 0, 0), 0, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SGCGenerationStats all[kObjectGenerationCount];
        all[c.current] = c.stats;
        all[0].elapsed = c.elapsed0;
        all[1].elapsed = c.elapsed1;
        EXPECT_EQ(GC_ChooseNextGeneration(all, c.current), c.next) << c.name;
        EXPECT_FLOAT_EQ(all[c.current].survivalFactor, c.factorAfter) << c.name;
        if (c.current == 3) {
            EXPECT_EQ(all[3].baselineMarked, all[3].markedCount) << c.name << ": wrapping resets the baseline";
        }
    }
}

TEST_F(GCModesTest, AnIncrementalCycleEndsWithinItsPlannedCallsAndKeepsWhatItMade)
{
    GC_SetMode(kGCModeIncremental);
    ZQObjectBase* head = NewRootedObject();
    for (int32_t i = 0; i < 30000; ++i) {
        ZQObjectBase* next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        next->outerScope = head->outerScope;
        head->outerScope = next;
    }
    ZQObjectBase::Alloc(0, KIND_UNSET, false);
    std::vector<ZQObjectBase*> madeDuring;
    int32_t calls = 0;
    do {
        GC_IncrementalStep();
        ++calls;
        madeDuring.push_back(ZQObjectBase::Alloc(0, KIND_UNSET, false));
    } while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle && calls < 2 * kGCIncrementalRounds);
    EXPECT_LE(calls, kGCIncrementalRounds);
    EXPECT_GT(calls, kGCIncrementalMarkRounds) << "a long chain is marked over every marking round";
    // The dead object's memory may serve one made later, so the count tells.
    for (ZQObjectBase* o : madeDuring) EXPECT_TRUE(IsLive(o)) << "made during the cycle";
    EXPECT_EQ(GlobalObjectTable.count, 30001 + int32_t(madeDuring.size()));
    for (int32_t i = 0; i < kGCIncrementalRounds; ++i) GC_IncrementalStep();
    EXPECT_EQ(GlobalObjectTable.count, 30001);
}

// A cycle under way is finished, not left half done, by a full collection
// and by leaving the incremental mode: afterwards no cycle runs, and the
// garbage it was to free is gone.
TEST_F(GCModesTest, AFullCollectionOrAnotherModeFinishesTheRunningCycle)
{
    for (const bool leaveMode : {false, true}) {
        GC_SetMode(kGCModeIncremental);
        ZQObjectBase* head = NewRootedObject();
        for (int32_t i = 0; i < 3000; ++i) {
            ZQObjectBase* next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
            next->outerScope = head->outerScope;
            head->outerScope = next;
        }
        const int32_t live = GlobalObjectTable.count;
        for (int32_t i = 0; i < 10; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
        GC_IncrementalStep();
        ASSERT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kMarking) << leaveMode;
        if (leaveMode) {
            GC_SetMode(kGCModeFull);
        } else {
            GC_Collect(nullptr);
        }
        EXPECT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kIdle) << leaveMode;
        GC_MergeDisposer();
        EXPECT_EQ(GlobalObjectTable.count, live) << leaveMode;
        TestRoots().clear();
        GC_Collect(nullptr);
    }
}

// A first cycle has no earlier one to foretell its scans: the objects made
// between its calls are foreseen from those made so far, so they do not
// pile up on the last marking call. Counts, not times: the first call scans
// a marking call's part of the objects registered, rounded up, and each
// marking call after it about the same.
TEST_F(GCModesTest, AFirstIncrementalCycleSpreadsTheObjectsMadeDuringItOverItsMarkingCalls)
{
    GC_SetMode(kGCModeIncremental);
    ZQObjectBase* chain = NewRootedObject();
    for (int32_t i = 0; i < 40000; ++i) {
        ZQObjectBase* next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        next->AddObjectProperty("p0", chain, 0);
        chain = next;
    }
    TestRoots().push_back(chain);
    ZQObjectBase* holder = NewRootedObject();
    GC_Collect(nullptr);
    const int32_t registered = GlobalObjectTable.count;
    std::vector<int32_t> scans;
    for (int32_t call = 0; call < kGCIncrementalMarkRounds; ++call) {
        if (call > 0) {
            ZQObjectBase* head = nullptr;
            for (int32_t i = 0; i < 2000; ++i) {
                ZQObjectBase* o = ZQObjectBase::Alloc(0, KIND_UNSET, false);
                if (head != nullptr) o->AddObjectProperty("next", head, 0);
                head = o;
            }
            holder->AddObjectProperty(call % 2 == 0 ? "made0" : "made1", head, 0);
        }
        const int32_t before = call == 0 ? 0 : GC_IncrementalScanned();
        GC_IncrementalStep();
        scans.push_back(GC_IncrementalScanned() - before);
    }
    ASSERT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kSweeping);
    EXPECT_EQ(scans[0], registered / kGCIncrementalMarkRounds + 1)
        << "the first call scans its even part of the objects registered, rounded up";
    const auto [low, high] = std::minmax_element(scans.begin() + 1, scans.end());
    EXPECT_LE(*high, *low * 6 / 5) << "calls 2 to " << kGCIncrementalMarkRounds << " scanned " << *low << " to "
                                   << *high;
}

// The sweep's calls come a frame apart, sooner than the paced disposer takes
// a request, so the cycle frees on the main thread: with the disposer on,
// its dead objects are back on the free list, map and all, when it ends,
// and nothing waits for the thread.
TEST_F(GCModesTest, AnIncrementalCycleFreesItsDeadObjectsItselfWithTheDisposerOn)
{
    GC_Multithreaded = true;
    GC_SetMode(kGCModeIncremental);
    ZQObjectBase* keeper = NewRootedObject();
    std::vector<ZQObjectBase*> dying;
    for (int32_t i = 0; i < 3000; ++i) {
        ZQObjectBase* o = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        o->AddRealProperty("i", i, 0);
        if (i % 2 == 0) keeper->AddObjectProperty("kept", o, 0);
        dying.push_back(o);
    }
    ZQObjectBase* kept = keeper->GetPropertyByName("kept")->obj;
    dying.erase(std::find(dying.begin(), dying.end(), kept));
    int32_t calls = 0;
    do GC_IncrementalStep();
    while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle && ++calls < 2 * kGCIncrementalRounds);
    for (ZQObjectBase* o : dying) {
        ASSERT_TRUE(IsOnFreeList(o));
        EXPECT_EQ(o->properties, nullptr);
    }
    EXPECT_TRUE(IsLive(kept));
    EXPECT_EQ(GC_QueuedDeadObjects(), 0);
    EXPECT_EQ(GC_DisposedWaiting(), 0);
    EXPECT_TRUE(ObjectHeap_Validate());
}

// Each incremental call first merges part of what the disposer has
// finished (here, the larger slot arrays a full collection sent it), paced
// by the last cycle: about the part of that cycle's sweep that comes to one
// call (its freed objects over kGCIncrementalRounds, plus one), whole when
// no more than that waits, at most twice it while the waiting are fewer
// than kGCIncrementalRounds such parts, and never less than a
// kGCIncrementalRounds-th of what waits, so a backlog is gone within a
// cycle's calls.
TEST_F(GCModesTest, AnIncrementalCallMergesTheDisposersWorkInPartsOfTheLastCyclesSweep)
{
    GC_Multithreaded = true;
    GC_SettleEachSweep = false;
    GC_SetMode(kGCModeIncremental);
    NewRootedObject();
    const struct {
        int32_t swept;
        int32_t waiting;
        int32_t merged;
    } cases[] = {
        {2199, 50, 50},      // a call's part is 2199 / 22 + 1 = 100: less waits, all of it
        {2199, 100, 100},    // exactly a call's part
        {2199, 600, 100},    // 6 parts: a 6th, one part
        {2199, 650, 109},    // 6 whole parts: a 6th, between one part and two
        {2199, 8000, 364},   // over 22 parts: a 22nd of it, rounded up
        {0, 600, 28},        // nothing swept: a 22nd of what waits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("swept " + std::to_string(c.swept) + ", waiting " + std::to_string(c.waiting));
        GC_Collect(nullptr);
        GC_MergeDisposer();
        for (int32_t i = 0; i < c.swept; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
        const int32_t before = GlobalObjectTable.count;
        int32_t calls = 0;
        do GC_IncrementalStep();
        while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle && ++calls < 2 * kGCIncrementalRounds);
        ASSERT_EQ(before - GlobalObjectTable.count, c.swept) << "the cycle the merging is paced by";
        for (int32_t i = 0; i < c.waiting; ++i) ZQObjectBase::Alloc(kGCSweepKeepsSlotsUpTo + 1, KIND_UNDEFINED, true);
        GC_Collect(nullptr);
        GC_FinishDisposerWork();
        ASSERT_EQ(GC_DisposedWaiting(), c.waiting);
        GC_IncrementalStep();
        EXPECT_EQ(c.waiting - GC_DisposedWaiting(), c.merged);
    }
    GC_Collect(nullptr);
    GC_MergeDisposer();
    EXPECT_EQ(GC_DisposedWaiting(), 0);
    EXPECT_TRUE(ObjectHeap_Validate());
}

// A tree wider than the walk's pipeline and larger than a round's budget:
// each marking round stops with objects in flight and children not yet
// read, which later rounds take up. Some nodes hold eight children, more
// slot lines than are fetched ahead. A detached branch of the same shape
// is freed; every node of the tree is kept, and counted as marked.
TEST_F(GCModesTest, AnIncrementalCycleOverAWideTreeKeepsEveryNodeOfIt)
{
    constexpr int32_t kNodes = 20000;
    const char* const names[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"};
    GC_SetMode(kGCModeIncremental);
    auto grow = [&names](ZQObjectBase* root, int32_t count) {
        std::vector<ZQObjectBase*> nodes{root};
        for (size_t i = 0; int32_t(nodes.size()) < count; ++i) {
            const int32_t children = i % 7 == 0 ? 8 : 3;
            for (int32_t c = 0; c < children && int32_t(nodes.size()) < count; ++c) {
                nodes.push_back(ZQObjectBase::Alloc(0, KIND_UNSET, false));
                nodes[i]->AddObjectProperty(names[c], nodes.back(), 0);
            }
        }
        return nodes;
    };
    const std::vector<ZQObjectBase*> tree = grow(NewRootedObject(), kNodes);
    ZQObjectBase* branch = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    grow(branch, 3000);
    tree[5]->AddObjectProperty("branch", branch, 0);
    GC_Collect(nullptr);
    ASSERT_EQ(GlobalObjectTable.count, kNodes + 3000);
    tree[5]->AddNullProperty("branch", 0);
    int32_t calls = 0;
    do {
        GC_IncrementalStep();
        ++calls;
    } while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle && calls < 2 * kGCIncrementalRounds);
    EXPECT_GT(calls, kGCIncrementalMarkRounds) << "the tree is marked over several rounds";
    EXPECT_EQ(GlobalObjectTable.count, kNodes);
    EXPECT_EQ(GC_MarkCount, kNodes) << "with nothing made during it, the cycle marked what it kept";
    for (ZQObjectBase* node : tree) ASSERT_TRUE(IsLive(node));
}

// The sweep frees an even share of the dead each planned call, counted
// when the marking ends: the objects made while it marked are no part of
// it, so many made then neither end the sweep early nor leave a large rest
// to its last planned call.
TEST_F(GCModesTest, TheSweepSpreadsTheDeadOverItsPlannedCallsWhateverTheMarkingSawMade)
{
    constexpr int32_t kDead = 12000;
    constexpr int32_t kMadePerCall = 1500;
    GC_SetMode(kGCModeIncremental);
    ZQObjectBase* holder = NewRootedObject();
    // A live chain the marking takes several calls over.
    for (ZQObjectBase *at = NewRootedObject(), *next = nullptr; GlobalObjectTable.count < 20000; at = next) {
        next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        at->AddObjectProperty("next", next, 0);
    }
    for (int32_t i = 0; i < kDead; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
    std::vector<int32_t> freed;
    int32_t markingCalls = 0;
    while (true) {
        const bool sweeping = GC_IncrementalPhase() == EGCIncrementalPhase::kSweeping;
        const int32_t count = GlobalObjectTable.count;
        GC_IncrementalStep();
        if (sweeping) freed.push_back(count - GlobalObjectTable.count);
        else ++markingCalls;
        if (GC_IncrementalPhase() == EGCIncrementalPhase::kIdle) break;
        if (GC_IncrementalPhase() == EGCIncrementalPhase::kMarking) {
            ZQObjectBase* head = nullptr;
            for (int32_t i = 0; i < kMadePerCall; ++i) {
                ZQObjectBase* o = ZQObjectBase::Alloc(0, KIND_UNSET, false);
                if (head != nullptr) o->AddObjectProperty("next", head, 0);
                head = o;
            }
            holder->AddObjectProperty("made", head, 0);
        }
        ASSERT_LT(freed.size(), size_t(2 * kGCIncrementalRounds));
    }
    ASSERT_GT(markingCalls, kGCIncrementalMarkRounds / 2) << "objects were made between marking calls";
    ASSERT_EQ(int32_t(freed.size()), kGCIncrementalSweepRounds);
    const auto [low, high] = std::minmax_element(freed.begin(), freed.end());
    EXPECT_LE(*high - *low, 8) << "from " << *low << " to " << *high << " a call";
}

// Every call is given a share of what a full collection of the heap would
// take, from the first cycle on, and a call that runs out stops with its
// work left to the calls after it, once it has done its least share: with
// a clock that leaps at every reading, each marking call stops at its
// first look past half a planned call's part of the cycle's scans, and
// each sweep call past a kGCIncrementalRoundsAtMost-th of its planned
// share. Both take more calls than planned, fewer than allowed, and the
// cycle keeps the live chain and frees the dead one, in the first cycle
// as in a later one.
TEST_F(GCModesTest, EveryIncrementalCallStopsOnTimeOnceItHasDoneItsLeastShare)
{
    constexpr int32_t kLive = 12000;
    constexpr int32_t kDead = 16000;
    // The clock below is the main thread's alone.
    const bool multithreaded = std::exchange(GC_Multithreaded, false);
    GC_SetMode(kGCModeIncremental);
    auto chain = [](ZQObjectBase* head, int32_t length) {
        for (int32_t i = 0; i < length; ++i) {
            ZQObjectBase* next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
            head->AddObjectProperty("next", next, 0);
            head = next;
        }
    };
    ZQObjectBase* live = NewRootedObject();
    chain(live, kLive);
    ZQObjectBase* holder = NewRootedObject();
    static int64_t now = 0;
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first cycle" : "a later cycle");
        if (!first) {
            // A cycle on a still clock before: no call of it stops on time.
            int32_t calls = 0;
            do {
                GC_IncrementalStep();
                ++calls;
            } while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle && calls < 2 * kGCIncrementalRounds);
            EXPECT_LE(calls, kGCIncrementalRounds);
        }
        ZQObjectBase* dead = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        chain(dead, kDead);
        holder->AddObjectProperty("dead", dead, 0);
        GC_Collect(nullptr);
        holder->AddNullProperty("dead", 0);
        const int32_t before = GlobalObjectTable.count;
        now = 0;
        Timing_SetClock([] { return now += 1000; });
        int32_t markCalls = 0;
        int32_t sweepCalls = 0;
        int32_t mostScanned = 0;
        int32_t mostFreed = 0;
        do {
            const bool marking = GC_IncrementalPhase() != EGCIncrementalPhase::kSweeping;
            const int32_t scanned = markCalls == 0 ? 0 : GC_IncrementalScanned();
            const int32_t count = GlobalObjectTable.count;
            GC_IncrementalStep();
            ++(marking ? markCalls : sweepCalls);
            if (marking) mostScanned = std::max(mostScanned, GC_IncrementalScanned() - scanned);
            if (!marking && GC_IncrementalPhase() == EGCIncrementalPhase::kSweeping)
                mostFreed = std::max(mostFreed, count - GlobalObjectTable.count);
        } while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle && markCalls + sweepCalls < 1000);
        Timing_SetClock(StillClock);
        EXPECT_LT(mostScanned, kGCIncrementalMinimumBudget) << "each marking call stopped on time";
        EXPECT_LE(markCalls, 2 * kGCIncrementalMarkRounds + 1) << "each did its least share";
        EXPECT_LT(mostFreed, kDead / kGCIncrementalSweepRounds) << "each sweep call stopped on time";
        EXPECT_GT(sweepCalls, kGCIncrementalSweepRounds);
        EXPECT_LT(sweepCalls, kGCIncrementalRoundsAtMost * kGCIncrementalSweepRounds) << "each did its least share";
        EXPECT_EQ(GlobalObjectTable.count, before - kDead - 1);
        for (ZQObjectBase* o = live; o != nullptr;) {
            ASSERT_TRUE(IsLive(o));
            const ScriptValue* next = o->GetPropertyByName("next");
            o = next != nullptr && next->Kind() == KIND_OBJECT ? next->obj : nullptr;
        }
    }
    GC_Multithreaded = multithreaded;
}

// A call's time is a tenth of what a full collection of the heap would
// take: the last full collection's time per object (50 ns before one of at
// least kGCTimedCollectionObjects was timed) times the objects the last
// cycle marked (every object registered, in a first cycle), and never less
// than 100 microseconds. Seen from the clock: it moves on by a fixed step
// at every reading, and the first call of a cycle reads it once when it
// begins and then at every look, until a reading is at least that time on.
TEST_F(GCModesTest, AnIncrementalCallIsGivenATenthOfWhatAFullCollectionWouldTake)
{
    const bool multithreaded = std::exchange(GC_Multithreaded, false);
    static int64_t now = 0;
    static int64_t step = 0;
    static int32_t reads = 0;
    Timing_SetClock([] {
        ++reads;
        return now += step;
    });
    ZQObjectBase* head = NewRootedObject();
    auto grow = [&head](int32_t objects) {
        for (int32_t i = 0; i < objects; ++i) {
            ZQObjectBase* next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
            head->AddObjectProperty("next", next, 0);
            head = next;
        }
    };
    // The clock's readings after the first of the cycle's first call.
    auto looks = [](int64_t clockStep) {
        step = clockStep;
        reads = 0;
        GC_IncrementalStep();
        EXPECT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kMarking);
        step = 0;
        return reads - 1;
    };
    auto finishCycle = [] {
        while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle) GC_IncrementalStep();
    };

    // No full collection timed, a small heap: 100 microseconds.
    grow(3000);
    GC_SetMode(kGCModeIncremental);
    EXPECT_EQ(looks(50), 2) << "a small heap";
    GC_Reset();

    // No full collection timed: 50 ns an object registered, 200 microseconds.
    grow(40000 - GlobalObjectTable.count);
    GC_SetMode(kGCModeIncremental);
    EXPECT_EQ(looks(50), 4) << "the guess";
    EXPECT_GE(GC_IncrementalScanned(), 40000 / (2 * kGCIncrementalMarkRounds) + 3 * kGCDeadlineStride)
        << "the first look comes after the call's least share, then one every kGCDeadlineStride objects";
    GC_Reset();

    // A full collection that marked the heap and freed half as many took
    // 4000 microseconds (its marking and its sweep are timed apart, 2000
    // each here): 4000 * 2 / 3 / 10, 266.
    for (int32_t i = 0; i < 20000; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
    step = 2000;
    GC_Collect(nullptr);
    GC_SetMode(kGCModeIncremental);
    EXPECT_EQ(looks(100), 3) << "a full collection timed";
    finishCycle();

    // As many dead objects again: the last cycle's marking, not the table,
    // tells what a full collection would take.
    for (int32_t i = 0; i < 40000; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
    EXPECT_EQ(looks(100), 3) << "the last cycle's marked objects";
    finishCycle();

    // The collector's reset forgets the timed collection.
    GC_Reset();
    GC_SetMode(kGCModeIncremental);
    EXPECT_EQ(looks(50), 4) << "the guess again";
    Timing_SetClock(StillClock);
    GC_Multithreaded = multithreaded;
}

// The call that finds the grey list empty marks the roots again and
// empties the list once more; when that takes longer than the call has,
// the rest goes to the next calls, and the mutator runs in between. Here a
// chain, moved out of the heap into a new root once the cycle began, is
// first found by that look at the roots, and the clock leaps so that the
// call stops a look's worth into the chain. Then its tail is cut off and
// stored into a root the cycle scanned long before (only the barrier tells
// of it), or into another new root (only a later look at the roots finds
// it). The cycle must keep the whole chain.
TEST_F(GCModesTest, WhatIsStoredWhileTheMarkingFinishesOverSeveralCallsIsKept)
{
    constexpr int32_t kChain = 1000;
    constexpr int32_t kCut = 900;
    const bool multithreaded = std::exchange(GC_Multithreaded, false);
    GC_SetMode(kGCModeIncremental);
    for (const bool intoRoot : {false, true}) {
        SCOPED_TRACE(intoRoot ? "the tail into a new root" : "the tail into a marked root");
        // The grey list is worked from its end: the roots made last first,
        // over several calls, then the holder and the marked root.
        ZQObjectBase* marked = NewRootedObject();
        ZQObjectBase* holder = NewRootedObject();
        for (int32_t i = 0; i < 8 * kGCDeadlineStride; ++i) NewRootedObject();
        std::vector<ZQObjectBase*> moved;
        for (int32_t i = 0; i < kChain; ++i) {
            moved.push_back(ZQObjectBase::Alloc(0, KIND_UNSET, false));
            if (i > 0) moved[size_t(i - 1)]->AddObjectProperty("next", moved.back(), 0);
        }
        holder->AddObjectProperty("chain", moved[0], 0);
        GC_Collect(nullptr);
        static int64_t now = 0;
        now = 0;
        Timing_SetClock([] { return now += 1000; });
        GC_IncrementalStep();
        ASSERT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kMarking);
        ASSERT_LT(moved[0]->markEpoch, CollectionEpoch) << "the holder is queued, not yet scanned";
        TestRoots().push_back(moved[0]);
        holder->AddNullProperty("chain", 0);
        int32_t calls = 1;
        while (moved[0]->markEpoch < CollectionEpoch && calls < 1000) {
            GC_IncrementalStep();
            ++calls;
        }
        ASSERT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kMarking) << "the look at the roots stopped on time";
        ASSERT_LT(moved[kCut]->markEpoch, CollectionEpoch);
        moved[kCut - 1]->AddNullProperty("next", 0);
        if (intoRoot) {
            TestRoots().push_back(moved[kCut]);
        } else {
            marked->AddObjectProperty("tail", moved[kCut], 0);
        }
        while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle && calls < 1000) {
            GC_IncrementalStep();
            ++calls;
        }
        Timing_SetClock(StillClock);
        ASSERT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kIdle);
        for (int32_t i = 0; i < kChain; ++i) ASSERT_TRUE(IsLive(moved[size_t(i)])) << "link " << i;
        TestRoots().clear();
        GC_Collect(nullptr);
    }
    GC_Multithreaded = multithreaded;
}

// A game that makes more each frame than a call of the marking can scan in
// its time would hold the marking off for ever: the last marking call the
// cycle may take finishes it whatever the clock says, and the sweep then
// frees what the frames before the cycle made and let go.
TEST_F(GCModesTest, AMarkingThatNeverCatchesUpEndsAtItsLastAllowedCall)
{
    constexpr int32_t kMarkCalls = kGCIncrementalRoundsAtMost * kGCIncrementalMarkRounds;
    const bool multithreaded = std::exchange(GC_Multithreaded, false);
    GC_SetMode(kGCModeIncremental);
    ZQObjectBase* holder = NewRootedObject();
    auto frame = [holder] {
        ZQObjectBase* head = nullptr;
        for (int32_t i = 0; i < 2 * kGCDeadlineStride; ++i) {
            ZQObjectBase* o = ZQObjectBase::Alloc(0, KIND_UNSET, false);
            if (head != nullptr) o->AddObjectProperty("next", head, 0);
            head = o;
        }
        holder->AddObjectProperty("recent", head, 0);
        return head;
    };
    ZQObjectBase* dropped = frame();
    GC_Collect(nullptr);
    const int32_t live = GlobalObjectTable.count;
    frame();
    static int64_t now = 0;
    now = 0;
    Timing_SetClock([] { return now += 1000; });
    int32_t calls = 0;
    ZQObjectBase* recent = nullptr;
    do {
        GC_IncrementalStep();
        ++calls;
        if (GC_IncrementalPhase() == EGCIncrementalPhase::kMarking) recent = frame();
    } while (GC_IncrementalPhase() == EGCIncrementalPhase::kMarking && calls < 2 * kMarkCalls);
    Timing_SetClock(StillClock);
    EXPECT_EQ(calls, kMarkCalls);
    ASSERT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kSweeping);
    while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle) GC_IncrementalStep();
    EXPECT_FALSE(IsLive(dropped)) << "let go before the cycle began";
    // The frames' chains made during the marking all stay for the next cycle.
    EXPECT_EQ(GlobalObjectTable.count, live + (calls - 1) * 2 * kGCDeadlineStride);
    for (ZQObjectBase* o = recent; o != nullptr;) {
        ASSERT_TRUE(IsLive(o));
        const ScriptValue* next = o->GetPropertyByName("next");
        o = next != nullptr && next->Kind() == KIND_OBJECT ? next->obj : nullptr;
    }
    GC_Multithreaded = multithreaded;
}

// A reference moves, during a cycle's marking, out of a root not scanned
// yet into a holder the cycle has scanned already, and the root lets go:
// only the barrier keeps what moved. The holder is a root the first round
// scanned, or an object or instance made between rounds and scanned in the
// next; what moves is an old object, or a new one holding it. The heap was
// collected once before, so what is made between rounds takes the low
// table entries, below the instances the marking rounds have passed.
TEST_F(GCModesTest, AStoreDuringACycleIntoWhatItScannedKeepsTheStoredObject)
{
    enum EHolder { kScannedRoot, kObjectMadeBetweenRounds, kInstanceMadeBetweenRounds };
    const char* const holderNames[] = {"a root scanned", "an object made between rounds",
                                       "an instance made between rounds"};
    GC_SetMode(kGCModeIncremental);
    for (EHolder holderKind : {kScannedRoot, kObjectMadeBetweenRounds, kInstanceMadeBetweenRounds}) {
        for (bool newValue : {false, true}) {
            SCOPED_TRACE(std::string(holderNames[holderKind]) + (newValue ? ", a new object" : ", an old object"));
            for (int32_t i = 0; i < 64; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
            // The grey list is worked from its end: the last root is scanned
            // in the first round, the first long after.
            ZQObjectBase* carrier = NewRootedObject();
            for (int32_t i = 0; i < 5000; ++i) NewRootedObject();
            ZQObjectBase* scannedRoot = NewRootedObject();
            ZQObjectBase* moving = ZQObjectBase::Alloc(0, KIND_UNSET, false);
            carrier->AddObjectProperty("m", moving, 0);
            GC_Collect(nullptr);
            GC_IncrementalStep();
            ZQObjectBase* holder = scannedRoot;
            CInstance* instance = nullptr;
            if (holderKind == kObjectMadeBetweenRounds) {
                holder = ZQObjectBase::Alloc(0, KIND_UNSET, false);
                scannedRoot->AddObjectProperty("made", holder, 0);
            } else if (holderKind == kInstanceMadeBetweenRounds) {
                holder = instance = new CInstance(100001, 0, false, 0, 0);
            }
            if (holder != scannedRoot) GC_IncrementalStep();
            ASSERT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kMarking);
            ZQObjectBase* value = moving;
            if (newValue) {
                value = ZQObjectBase::Alloc(0, KIND_UNSET, false);
                value->AddObjectProperty("m", moving, 0);
            }
            holder->AddObjectProperty("m", value, 0);
            carrier->AddNullProperty("m", 0);
            while (GC_IncrementalPhase() != EGCIncrementalPhase::kIdle) GC_IncrementalStep();
            EXPECT_TRUE(IsLive(moving));
            EXPECT_TRUE(IsLive(value));
            EXPECT_TRUE(IsLive(holder));
            EXPECT_EQ(holder->GetPropertyByName("m")->obj, value);
            delete instance;
            TestRoots().clear();
            GC_Collect(nullptr);
        }
    }
}

// ============================================================ disposer ===

namespace {

pthread_t s_disposeThread;
int32_t s_disposeCalls = 0;

void ThreadNotingDispose(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    s_disposeThread = pthread_self();
    ++s_disposeCalls;
}

}  // namespace

TEST_F(GCModesTest, TheDisposerClearsSweptObjectsAfterDisposeRanOnTheMainThread)
{
    GC_Multithreaded = true;
    s_disposeCalls = 0;
    ZQObjectBase* keeper = NewRootedObject();
    keeper->AddStringProperty("shared", "a text both share", 0);
    for (int32_t round = 0; round < 3; ++round) {
        std::vector<ZQObjectBase*> dying;
        for (int32_t i = 0; i < 50; ++i) {
            ZQObjectBase* o = NewRootedObject();
            GiveDispose(o, ThreadNotingDispose);
            o->AddValueProperty("shared", keeper->GetPropertyByName("shared"), 0);
            ZQObjectBase* slotted = ZQObjectBase::Alloc(2, KIND_UNDEFINED, true);
            slotted->slots[0] = *keeper->GetPropertyByName("shared");
            o->AddObjectProperty("slotted", slotted, 0);
            Unroot(o);
            dying.push_back(o);
        }
        GC_Collect(nullptr);
        EXPECT_TRUE(GC_DisposerRunning());
        for (ZQObjectBase* o : dying) {
            EXPECT_TRUE(IsOnFreeList(o));
            EXPECT_EQ(o->properties, nullptr);
        }
        EXPECT_TRUE(pthread_equal(s_disposeThread, pthread_self()));
        EXPECT_STREQ(ScriptValue_GetText(keeper->GetPropertyByName("shared")), "a text both share");
        // Start, stop, start: the next collection starts the thread again.
        GC_StopDisposerThread();
        EXPECT_FALSE(GC_DisposerRunning());
    }
    EXPECT_EQ(s_disposeCalls, 150) << "dispose runs once for each dead object";
    EXPECT_TRUE(ObjectHeap_Validate());
}

namespace {

int32_t s_stepsFromDispose = 0;

void StepFromDispose(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ++s_stepsFromDispose;
    GC_IncrementalStep();
}

}  // namespace

// An incremental call does nothing while the collector is off, nor from a
// "dispose" method while a collection runs: no cycle starts, and the
// garbage waits for a call that may collect.
TEST_F(GCModesTest, AnIncrementalCallWhileTheCollectorIsOffOrBusyDoesNothing)
{
    GC_SetMode(kGCModeIncremental);
    NewRootedObject();
    for (int32_t i = 0; i < 10; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
    const int32_t before = GlobalObjectTable.count;
    GC_Enabled = false;
    for (int32_t i = 0; i < 2 * kGCIncrementalRounds; ++i) GC_IncrementalStep();
    GC_Enabled = true;
    EXPECT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kIdle);
    EXPECT_EQ(GlobalObjectTable.count, before) << "nothing freed with the collector off";

    s_stepsFromDispose = 0;
    ZQObjectBase* dying = NewRootedObject();
    GiveDispose(dying, StepFromDispose);
    Unroot(dying);
    GC_Collect(nullptr);
    EXPECT_EQ(s_stepsFromDispose, 1);
    EXPECT_EQ(GC_IncrementalPhase(), EGCIncrementalPhase::kIdle) << "no cycle started inside the collection";
    EXPECT_EQ(GC_IncrementalRound(), 0);
    EXPECT_TRUE(ObjectHeap_Validate());
}

// ================================================================ game ===

namespace {

// A game whose one instance keeps a chain of objects in its property
// "bag", growing it each Step and leaving garbage behind; each Step traces
// the chain's length.
SHarnessGame ChainGame(std::vector<std::string> arguments)
{
    SHarnessObject object;
    object.name = "obj_chain";
    object.events.push_back({EVENT_STEP, 0, [](CInstance* self, CInstance*) {
                                 for (int32_t i = 0; i < 40; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
                                 ScriptValue* bag = self->GetOrAddPropertyByName("bag");
                                 ZQObjectBase* link = ZQObjectBase::Alloc(0, KIND_UNSET, false);
                                 if (bag->Kind() == KIND_OBJECT) link->AddValueProperty("next", bag, 0);
                                 ScriptValue v;
                                 v.kind = KIND_OBJECT;
                                 v.obj = link;
                                 self->AddValueProperty("bag", &v, 0);
                                 int32_t length = 0;
                                 for (const ScriptValue* at = self->GetPropertyByName("bag");
                                      at != nullptr && at->Kind() == KIND_OBJECT; ++length)
                                     at = at->obj->HasOwnProperty("next") ? at->obj->GetPropertyByName("next") : nullptr;
                                 CEngineHarness::Current()->Trace("chain " + std::to_string(length));
                             }});
    SHarnessGame game;
    game.objects = {object};
    game.rooms = {HarnessRoom("room_chain", {HarnessPlaced(0, 100001)})};
    game.boot.arguments = std::move(arguments);
    return game;
}

std::string PlayChain(std::vector<std::string> arguments, bool disposer)
{
    CEngineHarness harness(ChainGame(std::move(arguments)));
    EXPECT_TRUE(harness.Booted()) << harness.ErrorOutput();
    GC_Enabled = true;
    GC_Multithreaded = disposer;
    harness.Step(60);
    harness.Stop();
    GC_Enabled = false;
    GC_Multithreaded = true;
    return harness.TraceText();
}

}  // namespace

TEST(GCModesGame, EveryModePlaysTheGameAsTheFullCollectionDoes)
{
    const std::string full = PlayChain({}, false);
    EXPECT_NE(full.find("chain 60\n"), std::string::npos) << full;
    const struct {
        std::vector<std::string> arguments;
        bool disposer;
    } runs[] = {
        {{}, true},
        {{"-gcmode", "generational"}, false},
        {{"-gcmode", "generational"}, true},
        {{"-gcmode", "incremental"}, false},
        {{"-gcmode", "incremental"}, true},
    };
    for (const auto& run : runs) {
        EXPECT_EQ(PlayChain(run.arguments, run.disposer), full)
            << (run.arguments.empty() ? "full" : run.arguments[1]) << (run.disposer ? " with the disposer" : "");
        GC_Reset();
    }
}

// With the disposer on, only a slot array larger than the sweep keeps is
// worth the thread's trip: an object without slots (its map comes back to
// the main thread whole anyway) or with a few, texts or not, is freed by
// the sweep and is on the free list when the collection returns; a larger
// array goes to the thread and its object comes back at the merge. Either
// way a text the dead share with a live value loses exactly their holds.
TEST_F(GCModesTest, TheSweepFreesObjectsWithFewSlotsItselfAndSendsLargerArraysToTheDisposer)
{
    GC_Multithreaded = true;
    GC_SettleEachSweep = false;
    ZQObjectBase* keeper = NewRootedObject();
    keeper->AddStringProperty("shared", "a text the dead share", 0);
    const ScriptValue* shared = keeper->GetPropertyByName("shared");
    const struct {
        uint32_t slots;
        bool text;
        bool toThread;
    } cases[] = {
        {0, false, false},
        {2, true, false},
        {kGCSweepKeepsSlotsUpTo, false, false},
        {kGCSweepKeepsSlotsUpTo, true, false},
        {kGCSweepKeepsSlotsUpTo + 1, false, true},
        {kGCSweepKeepsSlotsUpTo + 1, true, true},
    };
    std::vector<std::pair<ZQObjectBase*, bool>> dying;
    for (const auto& c : cases) {
        for (int32_t i = 0; i < 40; ++i) {
            ZQObjectBase* o = ZQObjectBase::Alloc(c.slots, KIND_UNDEFINED, c.slots > 0);
            o->AddValueProperty("shared", shared, 0);
            if (c.text) o->slots[c.slots - 1].CopyConstruct(*shared);
            dying.emplace_back(o, c.toThread);
        }
    }
    ASSERT_EQ(shared->str->refCount, 1 + 40 * 6 + 40 * 3);
    GC_Collect(nullptr);
    ASSERT_TRUE(GC_DisposerRunning());
    for (const auto& [o, toThread] : dying) {
        EXPECT_EQ(IsOnFreeList(o), !toThread) << "object of " << o->slotCapacity << " slots";
        if (!toThread) {
            EXPECT_EQ(o->properties, nullptr);
        }
    }
    EXPECT_EQ(GC_QueuedDeadObjects(), 0) << "the larger arrays were handed to the thread";
    GC_MergeDisposer();
    for (const auto& [o, toThread] : dying) {
        EXPECT_TRUE(IsOnFreeList(o));
        EXPECT_EQ(o->slots, nullptr);
        EXPECT_EQ(o->properties, nullptr);
    }
    EXPECT_EQ(shared->str->refCount, 1);
    EXPECT_STREQ(ScriptValue_GetText(shared), "a text the dead share");
    EXPECT_TRUE(ObjectHeap_Validate());
}
