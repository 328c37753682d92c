#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Hash.h"

namespace {

typedef CRobinHoodMap<int32_t, int32_t> CIntMap;
typedef CRobinHoodMap<const void*, int32_t> CPointerMap;
typedef CRobinHoodMap<const char*, int32_t> CNameMap;

template <typename Map>
std::vector<int32_t> ValuesInSlotOrder(Map& map)
{
    std::vector<int32_t> values;
    map.ForEach([&](const auto&, int32_t value) { values.push_back(value); });
    return values;
}

std::optional<int32_t> Stored(const int32_t* value) { return value != nullptr ? std::optional(*value) : std::nullopt; }

std::optional<int32_t> Expected(const std::unordered_map<int32_t, int32_t>& peer, int32_t n)
{
    auto it = peer.find(n);
    return it != peer.end() ? std::optional(it->second) : std::nullopt;
}

// Mixed inserts, finds and removes on the map and on std::unordered_map,
// keyed by the same index n. The first half of the run mostly inserts, the
// second mostly removes, so the map grows through several sizes and then
// drains.
template <typename Key>
void RunDifferential(const std::function<Key(int32_t, std::mt19937&)>& keyOf, int32_t keyRange, int32_t ops,
                     uint32_t seed)
{
    CRobinHoodMap<Key, int32_t> map(8);
    std::unordered_map<int32_t, int32_t> peer;
    std::mt19937 rng(seed);
    for (int32_t op = 0; op < ops; ++op) {
        const int32_t n = int32_t(rng() % uint32_t(keyRange));
        const Key key = keyOf(n, rng);
        const uint32_t roll = rng() % 100;
        const uint32_t insertShare = op < ops / 2 ? 60 : 20;
        const uint32_t removeShare = op < ops / 2 ? 15 : 50;
        if (roll < insertShare) {
            const int32_t value = int32_t(rng());
            ASSERT_TRUE(map.Insert(key, value));
            peer[n] = value;
        } else if (roll < insertShare + removeShare) {
            ASSERT_EQ(map.Remove(key), peer.erase(n) == 1) << "op " << op;
        } else {
            ASSERT_EQ(Stored(map.Find(key)), Expected(peer, n)) << "op " << op;
        }
        ASSERT_EQ(size_t(map.Count()), peer.size()) << "op " << op;
        if (op % 1000 == 0) {
            ASSERT_TRUE(map.Validate()) << "op " << op;
        }
    }
    ASSERT_TRUE(map.Validate());
    for (int32_t n = 0; n < keyRange; ++n) ASSERT_EQ(Stored(map.Find(keyOf(n, rng))), Expected(peer, n)) << n;
    int32_t visited = 0;
    map.ForEach([&](const Key&, int32_t) { ++visited; });
    EXPECT_EQ(size_t(visited), peer.size());
}

// Two texts whose hashes agree in the 31 stored bits, found by trying
// numbered names until two meet (about 2^16 tries by the birthday bound).
std::pair<std::string, std::string> CollidingNames()
{
    std::unordered_map<uint32_t, std::string> seen;
    for (uint32_t i = 0;; ++i) {
        std::string name = "name_" + std::to_string(i);
        const uint32_t h = Hash_String(name.c_str()) & 0x7FFFFFFFu;
        auto [it, added] = seen.emplace(h, name);
        if (!added) return {it->second, name};
    }
}

}  // namespace

// ------------------------------------------------------- Robin Hood map ---

TEST(RobinHoodMap, KeyHashes)
{
    EXPECT_EQ(Hash_IntKey(0), 1);
    EXPECT_EQ(Hash_IntKey(41), 42);
    EXPECT_EQ(Hash_IntKey(-1), 0);
    EXPECT_EQ(Hash_IntKey(INT32_MAX), 0);
    EXPECT_EQ(Hash_IntKey(-2), 0x7FFFFFFF);
    EXPECT_EQ(Hash_Pointer(reinterpret_cast<const void*>(uintptr_t(0x12345))), 0x124);
    EXPECT_EQ(Hash_Pointer(reinterpret_cast<const void*>(uintptr_t(0xFFFFFFFFFF00))), 0);
}

TEST(RobinHoodMap, CapacityRoundingAndThresholds)
{
    struct Case {
        int32_t requested;
        int32_t capacity;
        int32_t threshold;
    };
    const Case cases[] = {{-3, 4, 2}, {0, 4, 2}, {1, 4, 2}, {5, 8, 4}, {8, 8, 4}, {16, 16, 9}, {32, 32, 19}, {128, 128, 76}};
    for (const Case& c : cases) {
        CIntMap map(c.requested);
        EXPECT_EQ(map.Capacity(), c.capacity) << c.requested;
        EXPECT_EQ(map.GrowThreshold(), c.threshold) << c.requested;
        EXPECT_EQ(map.Count(), 0);
        EXPECT_TRUE(map.Validate());
    }
}

// The growth test runs before the new entry is counted: a map grows when
// it already holds threshold + 1 entries.
TEST(RobinHoodMap, GrowsOnTheEntryAfterThresholdPlusOne)
{
    struct Case {
        int32_t capacity;
        int32_t lastEntryBeforeGrowth;
    };
    for (const Case c : {Case{8, 5}, Case{16, 10}, Case{32, 20}}) {
        CIntMap map(c.capacity);
        for (int32_t k = 0; k < c.lastEntryBeforeGrowth; ++k) ASSERT_TRUE(map.Insert(k * 7, k));
        EXPECT_EQ(map.Capacity(), c.capacity);
        ASSERT_TRUE(map.Insert(1000, -1));
        EXPECT_EQ(map.Capacity(), c.capacity * 2);
        EXPECT_EQ(map.Count(), c.lastEntryBeforeGrowth + 1);
        EXPECT_TRUE(map.Validate());
        for (int32_t k = 0; k < c.lastEntryBeforeGrowth; ++k) ASSERT_NE(map.Find(k * 7), nullptr);
    }
}

TEST(RobinHoodMap, ReinsertReplacesWithoutCounting)
{
    CIntMap map(8);
    for (int32_t k = 0; k < 4; ++k) map.Insert(k, k);
    ASSERT_TRUE(map.Insert(2, 200));
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(Stored(map.Find(2)), 200);
    EXPECT_EQ(map.Capacity(), 8);

    // At its threshold plus one the map grows even though the key exists.
    map.Insert(4, 4);
    ASSERT_EQ(map.Count(), 5);
    ASSERT_TRUE(map.Insert(3, 300));
    EXPECT_EQ(map.Count(), 5);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(Stored(map.Find(3)), 300);
    EXPECT_TRUE(map.Validate());
}

// Keys 0, 8 and 16 share home slot 1 in an 8-slot map; key 1 has home 2.
// The later key 16 is poorer than key 1 at slot 3 and takes its place,
// while equal distances never swap.
TEST(RobinHoodMap, RicherEntryYieldsItsSlot)
{
    CIntMap map(8);
    for (int32_t key : {0, 8, 1, 16}) map.Insert(key, key);
    EXPECT_EQ(ValuesInSlotOrder(map), (std::vector<int32_t>{0, 8, 16, 1}));
    EXPECT_TRUE(map.Validate());

    // Removing the head of the run shifts the followers back one slot.
    ASSERT_TRUE(map.Remove(0));
    EXPECT_EQ(ValuesInSlotOrder(map), (std::vector<int32_t>{8, 16, 1}));
    EXPECT_TRUE(map.Validate());
    EXPECT_FALSE(map.Remove(0));
    EXPECT_EQ(map.Find(0), nullptr);
}

// Keys whose hash is 0 would read as empty slots, and -2 and 0x7FFFFFFE
// share a 31-bit hash: every one of them must still be stored and found
// as itself.
TEST(RobinHoodMap, KeysWithZeroOrSharedHashes)
{
    const int32_t keys[] = {-1, INT32_MAX, 0, -2, 0x7FFFFFFE, INT32_MIN, 1};
    CIntMap map(8);
    for (int32_t i = 0; i < 7; ++i) ASSERT_TRUE(map.Insert(keys[i], i));
    EXPECT_EQ(map.Count(), 7);
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(Stored(map.Find(keys[i])), i) << keys[i];
    }
    EXPECT_TRUE(map.Validate());
    ASSERT_TRUE(map.Remove(-1));
    EXPECT_EQ(map.Find(-1), nullptr);
    EXPECT_EQ(Stored(map.Find(0)), 2);
    EXPECT_EQ(map.Count(), 6);
    EXPECT_TRUE(map.Validate());

    CPointerMap pointers(16);
    ASSERT_TRUE(pointers.Insert(nullptr, 5));
    EXPECT_EQ(Stored(pointers.Find(nullptr)), 5);
}

TEST(RobinHoodMap, ResetKeepsCapacity)
{
    CIntMap map(8);
    for (int32_t k = 0; k < 40; ++k) map.Insert(k, k);
    const int32_t capacity = map.Capacity();
    map.Reset();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Capacity(), capacity);
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_TRUE(map.Validate());
    map.Insert(3, 33);
    EXPECT_EQ(Stored(map.Find(3)), 33);
    EXPECT_EQ(map.Count(), 1);
}

// A map filled from a model's slots answers every key as the model does and
// keeps the invariants; a map of another slot count, or one holding
// entries, is refused unchanged.
TEST(RobinHoodMap, CopyLayoutTakesTheModelsSlots)
{
    CIntMap model(16);
    for (int32_t key : {3, 19, 35, 4, 100, 7, 8, 51, 2}) model.Insert(key, 0);
    CIntMap copy(16);
    std::vector<int32_t> order;
    ASSERT_TRUE(copy.CopyLayout(model, [&order](int32_t j, int32_t& value) {
        order.push_back(j);
        value = 1000 + j;
    }));
    EXPECT_TRUE(copy.Validate());
    EXPECT_EQ(copy.Count(), model.Count());
    std::vector<int32_t> keysInSlotOrder;
    model.ForEach([&keysInSlotOrder](int32_t key, int32_t) { keysInSlotOrder.push_back(key); });
    for (size_t j = 0; j < keysInSlotOrder.size(); ++j) {
        EXPECT_EQ(order[j], int32_t(j));
        EXPECT_EQ(Stored(copy.Find(keysInSlotOrder[j])), 1000 + int32_t(j)) << keysInSlotOrder[j];
    }
    copy.Insert(64, 1);
    EXPECT_TRUE(copy.Validate());

    const auto untouched = [](int32_t, int32_t&) { ADD_FAILURE() << "refused copy set a value"; };
    CIntMap other(32);
    EXPECT_FALSE(other.CopyLayout(model, untouched));
    EXPECT_EQ(other.Count(), 0);
    CIntMap holding(16);
    holding.Insert(5, 50);
    EXPECT_FALSE(holding.CopyLayout(model, untouched));
    EXPECT_EQ(holding.Count(), 1);
    EXPECT_EQ(Stored(holding.Find(5)), 50);
    EXPECT_EQ(holding.Find(3), nullptr);
}

// The copy through the model's occupied slots sets the same values under
// the same keys as the walking copy, wrapped runs included, and refuses
// the same maps.
TEST(RobinHoodMap, CopyLayoutAtMatchesTheWalkingCopy)
{
    const std::vector<std::vector<int32_t>> cases = {
        {3, 19, 35, 4, 100, 7, 8, 51, 2},  // collisions and a run
        {14, 30, 46, 0},                   // a run wrapping past the last slot
        {0},
        {},
    };
    for (const std::vector<int32_t>& keys : cases) {
        CIntMap model(16);
        for (int32_t key : keys) model.Insert(key, 0);
        std::vector<int32_t> positions(keys.size() + 1, -1);
        model.OccupiedSlots(positions.data());
        CIntMap walked(16);
        CIntMap at(16);
        ASSERT_TRUE(walked.CopyLayout(model, [](int32_t j, int32_t& value) { value = 1000 + j; }));
        ASSERT_TRUE(at.CopyLayoutAt(model, positions.data(), [](int32_t j, int32_t& value) { value = 1000 + j; }));
        EXPECT_TRUE(at.Validate());
        EXPECT_EQ(at.Count(), int32_t(keys.size()));
        EXPECT_EQ(positions[keys.size()], -1) << "wrote past the count";
        for (int32_t key : keys) EXPECT_EQ(Stored(at.Find(key)), Stored(walked.Find(key))) << key;
        const auto untouched = [](int32_t, int32_t&) { ADD_FAILURE() << "refused copy set a value"; };
        CIntMap other(32);
        EXPECT_FALSE(other.CopyLayoutAt(model, positions.data(), untouched));
        EXPECT_FALSE(at.Count() > 0 && at.CopyLayoutAt(model, positions.data(), untouched));
    }
}

// Draining visits every entry once, in slot order, and leaves the map as
// Reset would: empty, its slot count kept, every slot free again, even
// after removals shifted runs and across a run wrapping past the last slot.
TEST(RobinHoodMap, DrainVisitsEachEntryAndEmpties)
{
    const std::vector<std::vector<int32_t>> cases = {
        {3, 19, 35, 4, 100, 7, 8, 51, 2},
        {14, 30, 46, 0},
        {0},
        {},
    };
    for (const std::vector<int32_t>& keys : cases) {
        CIntMap map(16);
        for (int32_t key : keys) map.Insert(key, key * 10);
        map.Insert(1000, 1);
        map.Remove(1000);
        std::vector<std::pair<int32_t, int32_t>> walked;
        map.ForEach([&](int32_t key, int32_t value) { walked.emplace_back(key, value); });
        std::vector<std::pair<int32_t, int32_t>> drained;
        map.Drain([&](int32_t key, int32_t value) { drained.emplace_back(key, value); });
        EXPECT_EQ(drained, walked);
        EXPECT_EQ(map.Count(), 0);
        EXPECT_EQ(map.Capacity(), 16);
        EXPECT_TRUE(map.Validate());
        for (int32_t key : keys) EXPECT_EQ(map.Find(key), nullptr) << key;
        // Filled again up to its threshold without growing: no slot is left taken.
        for (int32_t key = 0; key <= map.GrowThreshold(); ++key) map.Insert(key * 16 + 1, 5);
        EXPECT_EQ(map.Capacity(), 16);
        EXPECT_TRUE(map.Validate());
        EXPECT_EQ(Stored(map.Find(1)), 5);
    }
}

// An empty map carries a link in its slot array and still reads as empty
// (keys homing at slot 0 too); taking the link answers it once, and the map
// is then filled as a fresh one would be.
TEST(RobinHoodMap, AnEmptyMapCarriesALinkAndStillReadsEmpty)
{
    typedef CRobinHoodMap<int32_t, const int32_t*> CLinkMap;
    CLinkMap first(8);
    CLinkMap second(8);
    first.SetLink(nullptr);
    second.SetLink(&first);
    EXPECT_EQ(second.Count(), 0);
    EXPECT_TRUE(second.Validate());
    for (int32_t key : {-1, 7, 15, 0}) EXPECT_EQ(second.Find(key), nullptr) << key;
    int32_t visited = 0;
    second.ForEach([&visited](int32_t, const int32_t*) { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(second.TakeLink(), &first);
    EXPECT_EQ(second.TakeLink(), nullptr);
    EXPECT_EQ(first.TakeLink(), nullptr);
    const int32_t values[3] = {1, 2, 3};
    for (int32_t k = 0; k < 3; ++k) second.Insert(k * 8 + 7, &values[k]);
    EXPECT_TRUE(second.Validate());
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(*second.Find(k * 8 + 7), &values[k]) << k;
}

TEST(RobinHoodMap, ConstFind)
{
    CIntMap map(8);
    map.Insert(7, 70);
    const CIntMap& view = map;
    EXPECT_EQ(Stored(view.Find(7)), 70);
    EXPECT_EQ(view.Find(8), nullptr);
}

TEST(RobinHoodMap, MatchesUnorderedMapWithIntegerKeys)
{
    // Keys from -2 up, so the two keys whose hash is 0 take part.
    RunDifferential<int32_t>([](int32_t n, std::mt19937&) { return n - 2; }, 30000, 100000, 1);
}

// Object addresses 16 bytes apart share a hash in runs of 16, so runs of
// equal-hash keys pile up and every removal shifts long clusters.
TEST(RobinHoodMap, MatchesUnorderedMapWithPointerKeys)
{
    struct SKeys {
        int32_t stride;
        int32_t range;
        int32_t ops;
    };
    for (const SKeys k : {SKeys{256, 30000, 100000}, SKeys{16, 1500, 30000}}) {
        std::vector<char> objects(size_t(k.range) * size_t(k.stride));
        RunDifferential<const void*>([&](int32_t n, std::mt19937&) { return &objects[size_t(n) * size_t(k.stride)]; },
                                     k.range, k.ops, 2);
    }
}

// Each name exists twice at different addresses and every operation picks
// one of the two copies, so the map must match texts, not pointers.
TEST(RobinHoodMap, MatchesUnorderedMapWithStringKeys)
{
    const int32_t range = 30000;
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (int32_t n = 0; n < range; ++n) {
        first.push_back("var_" + std::to_string(n) + "_long_enough_to_live_on_the_heap");
        second.push_back(first.back());
    }
    RunDifferential<const char*>([&](int32_t n, std::mt19937& rng) { return (rng() & 1 ? first : second)[n].c_str(); },
                                 range, 100000, 3);
}

TEST(RobinHoodMap, CollidingNamesStayApart)
{
    const auto [a, b] = CollidingNames();
    ASSERT_NE(a, b);
    ASSERT_EQ(Hash_String(a.c_str()) & 0x7FFFFFFFu, Hash_String(b.c_str()) & 0x7FFFFFFFu);

    CNameMap map(128);
    ASSERT_TRUE(map.Insert(a.c_str(), 1));
    EXPECT_EQ(map.Find(b.c_str()), nullptr);
    ASSERT_TRUE(map.Insert(b.c_str(), 2));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(Stored(map.Find(a.c_str())), 1);
    EXPECT_EQ(Stored(map.Find(b.c_str())), 2);
    EXPECT_TRUE(map.Validate());
    ASSERT_TRUE(map.Remove(a.c_str()));
    EXPECT_EQ(map.Find(a.c_str()), nullptr);
    EXPECT_EQ(Stored(map.Find(b.c_str())), 2);
    EXPECT_TRUE(map.Validate());
}

// An equal text at another address is the same key: the entry is replaced
// and now refers to the newer text.
TEST(RobinHoodMap, EqualTextsAreOneKey)
{
    char older[] = "speed";
    char newer[] = "speed";
    CNameMap map(128);
    map.Insert(older, 1);
    map.Insert(newer, 2);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(Stored(map.Find("speed")), 2);
    const char* stored = nullptr;
    map.ForEach([&](const char* key, int32_t) { stored = key; });
    EXPECT_EQ(stored, newer);

    // The empty text hashes to 0 and a null key is not the empty text.
    ASSERT_TRUE(map.Insert("", 3));
    ASSERT_TRUE(map.Insert(nullptr, 4));
    EXPECT_EQ(Stored(map.Find("")), 3);
    EXPECT_EQ(Stored(map.Find(nullptr)), 4);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_TRUE(map.Validate());
}

// A look-up and insert with the hash worked out once leave the map as the
// plain Find and Insert do: same answers, same slot order, through growth,
// keys hashing to 0 (stored under 1), colliding names, the empty text and
// a key inserted again.
TEST(RobinHoodMap, HashedFindAndInsertMatchThePlainOnes)
{
    const auto [a, b] = CollidingNames();
    std::vector<std::string> texts = {a, b, "", "speed", a};
    for (int32_t n = 0; n < 40; ++n) texts.push_back("flat_" + std::to_string(n));
    CNameMap plain(4);
    CNameMap hashed(4);
    for (size_t i = 0; i < texts.size(); ++i) {
        const char* key = texts[i].c_str();
        const int32_t hash = CNameMap::HashOf(key);
        EXPECT_EQ(Stored(hashed.FindHashed(key, hash)), Stored(plain.Find(key))) << i;
        ASSERT_TRUE(plain.Insert(key, int32_t(i)));
        ASSERT_TRUE(hashed.InsertHashed(key, hash, int32_t(i)));
        EXPECT_EQ(Stored(hashed.FindHashed(key, hash)), int32_t(i)) << i;
    }
    EXPECT_EQ(hashed.Count(), plain.Count());
    EXPECT_EQ(hashed.Capacity(), plain.Capacity());
    EXPECT_EQ(ValuesInSlotOrder(hashed), ValuesInSlotOrder(plain));
    EXPECT_TRUE(hashed.Validate());
    EXPECT_EQ(CNameMap::HashOf(""), 1) << "the empty text hashes to 0";
    EXPECT_EQ(hashed.FindHashed("absent", CNameMap::HashOf("absent")), nullptr);

    const int32_t ints[] = {-1, INT32_MAX, 0, 7, -2};
    CIntMap intsPlain(4);
    CIntMap intsHashed(4);
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(intsPlain.Insert(ints[i], i));
        ASSERT_TRUE(intsHashed.InsertHashed(ints[i], CIntMap::HashOf(ints[i]), i));
    }
    EXPECT_EQ(ValuesInSlotOrder(intsHashed), ValuesInSlotOrder(intsPlain));
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Stored(intsHashed.FindHashed(ints[i], CIntMap::HashOf(ints[i]))), i);
    EXPECT_TRUE(intsHashed.Validate());
}

// ---------------------------------------------------------- chained hash ---

namespace {

// Records the order in which values are deleted.
struct SLogged {
    int32_t id;
    std::vector<int32_t>* log;
    ~SLogged() { log->push_back(id); }
};

typedef CChainedHash<SLogged> CLoggedHash;

}  // namespace

TEST(ChainedHash, BucketCountRounding)
{
    const std::pair<int32_t, int32_t> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {3, 4}, {500, 512}, {512, 512}};
    for (const auto& [requested, buckets] : cases) {
        CChainedHash<int32_t> map(requested);
        EXPECT_EQ(map.BucketCount(), buckets) << requested;
        EXPECT_TRUE(map.Validate());
    }
}

// Keys 1, 5, 9, 13 and -3 share bucket 1 of a 4-bucket map; deleting from
// the head, the middle and the tail of that chain leaves the rest findable.
TEST(ChainedHash, InsertFindDeleteInOneChain)
{
    int32_t values[5] = {10, 50, 90, 130, -30};
    const int32_t keys[5] = {1, 5, 9, 13, -3};
    CChainedHash<int32_t> map(4);
    for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(map.Insert(keys[i], &values[i]));
    EXPECT_EQ(map.Count(), 5);
    EXPECT_TRUE(map.Validate());

    const struct {
        int32_t key;
        std::vector<int32_t> remaining;
    } steps[] = {{9, {1, 5, 13, -3}}, {1, {5, 13, -3}}, {-3, {5, 13}}, {5, {13}}, {13, {}}};
    for (const auto& step : steps) {
        ASSERT_TRUE(map.Delete(step.key));
        EXPECT_EQ(map.Find(step.key), nullptr) << step.key;
        EXPECT_FALSE(map.Delete(step.key));
        EXPECT_EQ(map.Count(), int32_t(step.remaining.size()));
        EXPECT_TRUE(map.Validate()) << step.key;
        for (int32_t key : step.remaining) {
            const int32_t* found = map.Find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, key * 10);
        }
    }
}

TEST(ChainedHash, DuplicateKeysAnswerFirstInChainOrder)
{
    int32_t first = 1;
    int32_t second = 2;
    CChainedHash<int32_t> map(512);
    map.Insert(77, &first);
    map.Insert(77, &second);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Find(77), &first);
    map.Delete(77);
    EXPECT_EQ(map.Find(77), &second);
    map.Delete(77);
    EXPECT_EQ(map.Find(77), nullptr);
    EXPECT_EQ(map.Count(), 0);
    EXPECT_TRUE(map.Validate());
}

// Keys 3 and 7 share a chain of a 4-bucket map: [3:a, 7:b, 7:c]. Only the
// first node under a key goes, and only when it holds the value; the
// answer is that node's value.
TEST(ChainedHash, DeleteFirstIfValueTakesOnlyAMatchingFirstNode)
{
    int32_t a = 1, b = 2, c = 3;
    CChainedHash<int32_t> map(4);
    map.Insert(3, &a);
    map.Insert(7, &b);
    map.Insert(7, &c);
    const struct {
        int32_t key;
        const int32_t* value;
        const int32_t* answer;
        int32_t count;
        const int32_t* firstUnder7;
    } steps[] = {
        {7, &c, &b, 3, &b},         // c is not first under 7: nothing goes
        {5, &a, nullptr, 3, &b},    // no node has the key
        {7, &b, &b, 2, &c},         // b was first: it goes, c is first now
        {7, &c, &c, 1, nullptr},
        {3, &a, &a, 0, nullptr},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(map.DeleteFirstIfValue(step.key, step.value), step.answer) << step.key;
        EXPECT_EQ(map.Count(), step.count) << step.key;
        EXPECT_EQ(map.Find(7), step.firstUnder7) << step.key;
        EXPECT_TRUE(map.Validate());
    }
}

namespace {

std::vector<int32_t> ChainKeys(CChainedHash<int32_t>& map)
{
    std::vector<int32_t> keys;
    map.ForEach([&](int32_t key, int32_t*) { keys.push_back(key); });
    return keys;
}

}  // namespace

// All keys share bucket 1 of a 4-bucket map. A handle is given only to a
// key above every key entered before, and taking an entry out by its
// handle leaves the chain as DeleteFirstIfValue would.
TEST(ChainedHash, HandlesTakeOutTheFirstEntryUnderTheirKey)
{
    int32_t values[5] = {0, 1, 2, 3, 4};
    const int32_t keys[5] = {5, 9, 1, 13, 9};
    const bool handed[5] = {true, true, false, true, false};
    CChainedHash<int32_t> map(4);
    CChainedHash<int32_t>::SHandle handles[5];
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(map.InsertHandled(keys[i], &values[i], &handles[i]));
        EXPECT_EQ(handles[i].node != nullptr, handed[i]) << i;
    }
    EXPECT_FALSE(map.DeleteHandled(&handles[2], 1));  // none was given
    EXPECT_FALSE(map.DeleteHandled(&handles[1], 5));  // another key: the handle is dropped
    EXPECT_EQ(handles[1].node, nullptr);
    EXPECT_FALSE(map.DeleteHandled(&handles[1], 9));
    EXPECT_EQ(ChainKeys(map), (std::vector<int32_t>{5, 9, 1, 13, 9}));

    ASSERT_TRUE(map.InsertHandled(17, &values[0], &handles[1]));
    EXPECT_TRUE(map.DeleteHandled(&handles[0], 5));
    EXPECT_TRUE(map.DeleteHandled(&handles[3], 13));
    EXPECT_FALSE(map.DeleteHandled(&handles[3], 13));  // used up
    EXPECT_EQ(ChainKeys(map), (std::vector<int32_t>{9, 1, 9, 17}));
    EXPECT_EQ(map.Find(9), &values[1]);
    EXPECT_EQ(map.Count(), 4);
    EXPECT_TRUE(map.Validate());

    // Removing entries that hold no handle leaves the handles good;
    // removing a handed-out entry any other way voids them all.
    map.Delete(1);
    EXPECT_TRUE(map.DeleteHandled(&handles[1], 17));
    CChainedHash<int32_t>::SHandle high, higher;
    ASSERT_TRUE(map.InsertHandled(21, &values[2], &high));
    ASSERT_TRUE(map.InsertHandled(25, &values[3], &higher));
    EXPECT_EQ(map.DeleteFirstIfValue(9, &values[1]), &values[1]);  // its handle was dropped above
    EXPECT_FALSE(map.DeleteHandled(&high, 21));
    EXPECT_FALSE(map.DeleteHandled(&higher, 25));
    EXPECT_EQ(ChainKeys(map), (std::vector<int32_t>{9, 21, 25}));
    map.Delete(25);

    // Once empty, any key is the highest again.
    map.Delete(9);
    map.Delete(21);
    ASSERT_TRUE(map.InsertHandled(-4, &values[3], &high));
    ASSERT_NE(high.node, nullptr);
    EXPECT_TRUE(map.DeleteHandled(&high, -4));
    EXPECT_EQ(map.Count(), 0);
    EXPECT_TRUE(map.Validate());
}

// Keys 1, 9, 5 and 17 share bucket 1 of a 4-bucket map. Growing to 8
// buckets parts 1, 9 and 17 (bucket 1) from 5 (bucket 5), each chain in
// the order it had; the nodes, and the handle to one of them, stay good.
// A count that is not larger is refused.
TEST(ChainedHash, GrowSpreadsTheChainsKeepingTheirOrder)
{
    int32_t values[5] = {10, 90, 50, 170, 91};
    const int32_t keys[5] = {1, 9, 5, 17, 9};
    CChainedHash<int32_t> map(4);
    CChainedHash<int32_t>::SHandle handle;
    for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(map.Insert(keys[i], &values[i]));
    ASSERT_TRUE(map.InsertHandled(33, &values[4], &handle));
    ASSERT_NE(handle.node, nullptr);
    ASSERT_TRUE(map.Insert(keys[4], &values[4]));
    EXPECT_FALSE(map.Grow(4));
    EXPECT_FALSE(map.Grow(3));
    EXPECT_EQ(map.BucketCount(), 4);

    ASSERT_TRUE(map.Grow(5));
    EXPECT_EQ(map.BucketCount(), 8);
    EXPECT_TRUE(map.Validate());
    EXPECT_EQ(ChainKeys(map), (std::vector<int32_t>{1, 9, 17, 33, 9, 5}));
    EXPECT_EQ(map.Count(), 6);
    EXPECT_EQ(map.Find(9), &values[1]);
    EXPECT_EQ(map.Find(5), &values[2]);
    EXPECT_TRUE(map.DeleteHandled(&handle, 33));
    EXPECT_EQ(map.Find(33), nullptr);
    EXPECT_TRUE(map.Validate());
    for (const int32_t key : ChainKeys(map)) map.Delete(key);  // the values are not the map's
}

TEST(ChainedHash, DeleteAllVoidsHandles)
{
    std::vector<int32_t> log;
    CLoggedHash map(4);
    CLoggedHash::SHandle handle;
    ASSERT_TRUE(map.InsertHandled(3, new SLogged{3, &log}, &handle));
    map.DeleteAll();
    EXPECT_EQ(log, (std::vector<int32_t>{3}));
    EXPECT_FALSE(map.DeleteHandled(&handle, 3));
    EXPECT_EQ(map.Count(), 0);
}

TEST(ChainedHash, ForEachVisitsBucketsThenChains)
{
    std::vector<int32_t> log;
    CLoggedHash map(4);
    for (int32_t key : {6, 1, 2, 5, 4}) map.Insert(key, new SLogged{key, &log});
    std::vector<int32_t> visited;
    map.ForEach([&](int32_t key, SLogged* value) {
        EXPECT_EQ(value->id, key);
        visited.push_back(key);
    });
    EXPECT_EQ(visited, (std::vector<int32_t>{4, 1, 5, 6, 2}));
}

// The shutdown pattern: every visited entry deletes itself through the
// map and then its value. Each value goes exactly once and nothing is left.
TEST(ChainedHash, ForEachMayDeleteTheVisitedEntry)
{
    std::vector<int32_t> log;
    CLoggedHash map(8);
    for (int32_t key = 0; key < 40; ++key) map.Insert(key * 3, new SLogged{key * 3, &log});
    map.ForEach([&](int32_t key, SLogged* value) {
        ASSERT_TRUE(map.Delete(value->id));
        EXPECT_EQ(map.Find(key), nullptr);
        delete value;
    });
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(log.size(), 40u);
    EXPECT_TRUE(map.Validate());
}

// Buckets go from the last to the first, each chain from its head; null
// values are skipped.
TEST(ChainedHash, DeleteAllDeletesEveryValueOnce)
{
    std::vector<int32_t> log;
    CLoggedHash map(4);
    for (int32_t key : {0, 4, 1, 3, 7, 2}) map.Insert(key, new SLogged{key, &log});
    map.Insert(9, nullptr);
    map.DeleteAll();
    EXPECT_EQ(log, (std::vector<int32_t>{3, 7, 2, 1, 0, 4}));
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_TRUE(map.Validate());

    map.Insert(5, new SLogged{5, &log});
    ASSERT_NE(map.Find(5), nullptr);
    EXPECT_EQ(map.Find(5)->id, 5);
}

namespace {

// A value that removes its own entry when deleted, as instances do.
struct SSelfRemoving {
    int32_t key;
    CChainedHash<SSelfRemoving>* map;
    int32_t* deleted;
    ~SSelfRemoving()
    {
        EXPECT_FALSE(map->Delete(key));
        ++*deleted;
    }
};

}  // namespace

TEST(ChainedHash, DestructorDeletesValuesThatUnlinkThemselves)
{
    int32_t deleted = 0;
    {
        CChainedHash<SSelfRemoving> map(2);
        for (int32_t key = 0; key < 6; ++key) map.Insert(key, new SSelfRemoving{key, &map, &deleted});
        EXPECT_TRUE(map.Validate());
    }
    EXPECT_EQ(deleted, 6);
}
