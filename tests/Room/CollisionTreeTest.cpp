// The collision tree: the R-tree's insertion, split, removal and searches
// (against a Python model of the same rules and against brute force), and
// the upkeep that keeps instance entries equal to their boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Animation/SkeletonAnimation_Class.h"
#include "support/SkeletonTestSprite.h"
#include "Base/Instance.h"
#include "Room/InstanceGeometry.h"
#include "Base/InstanceTestSupport.h"
#include "Object/Object_Class.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Room.h"
#include "support/Oracle.h"

namespace {

// A tree of the collision tree's shape holding plain ids.
typedef RTree<int32_t, int32_t, float, 6, 2> CIdTree;
typedef CIdTree::Rect Rect;
typedef CIdTree::Node Node;
typedef CIdTree::Branch Branch;

bool CollectId(int32_t id, void* context)
{
    static_cast<std::vector<int32_t>*>(context)->push_back(id);
    return true;
}

std::vector<int32_t> Sorted(std::vector<int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int32_t> Found(const CIdTree& tree, const Rect& rect)
{
    std::vector<int32_t> ids;
    int32_t count = 0;
    EXPECT_TRUE(tree.Search(tree.Root(), rect, &count, CollectId, &ids));
    EXPECT_EQ(count, int32_t(ids.size()));
    return Sorted(ids);
}

std::vector<int32_t> LeafIds(const Node* node)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < node->count; ++i) ids.push_back(node->data[i]);
    return ids;
}

// Text form of a tree: a leaf is its ids, an inner node its entries'
// rectangles each followed by the child.
std::string Dump(const Node* node)
{
    std::string text = node->level == 0 ? "L[" : "N" + std::to_string(node->level) + "[";
    for (int32_t i = 0; i < node->count; ++i) {
        const Branch b = node->Entry(i);
        if (i > 0) text += " ";
        if (node->level == 0) {
            text += std::to_string(b.data);
            continue;
        }
        text += std::to_string(b.rect.minX) + "," + std::to_string(b.rect.minY) + "," + std::to_string(b.rect.maxX) +
                "," + std::to_string(b.rect.maxY) + ":" + Dump(b.child);
    }
    return text + "]";
}

}  // namespace

// ---------------------------------------------------------------- tree ---

TEST(CollisionRTreeTest, NewTreeIsAnEmptyLeaf)
{
    CIdTree tree(kCollisionTreeNodesPerBlock);
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.Depth(), 1);
    EXPECT_TRUE(tree.Validate());
    int32_t count = 0;
    EXPECT_TRUE(tree.Search(tree.Root(), Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &count, nullptr, nullptr));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(tree.Remove(Rect{0, 0, 10, 10}, 1));
}

// Every pair of seven equal boxes wastes the same, so 0 and 1 seed the
// groups; every later difference is 0 and the earlier candidate wins, so
// 2 to 5 join group 0 until it is full and 6 goes to group 1.
TEST(CollisionRTreeTest, SevenEqualBoxesSplitAsTheRulesSay)
{
    CIdTree tree(kCollisionTreeNodesPerBlock);
    const Rect box{10, 20, 25, 35};
    for (int32_t id = 0; id < 7; ++id) tree.Insert(box, id);
    const Node* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    EXPECT_EQ(LeafIds(root->child[0]), (std::vector<int32_t>{0, 2, 3, 4, 5}));
    EXPECT_EQ(LeafIds(root->child[1]), (std::vector<int32_t>{1, 6}));
    for (int32_t i = 0; i < 2; ++i) {
        const Rect cover = root->RectAt(i);
        EXPECT_TRUE(cover.minX == box.minX && cover.minY == box.minY && cover.maxX == box.maxX &&
                    cover.maxY == box.maxY);
    }
    EXPECT_TRUE(tree.Validate());

    // Taking 6 leaves its node with one entry: the node is dissolved, 1 goes
    // back into the other leaf and the root gives way to that leaf.
    ASSERT_TRUE(tree.Remove(box, 6));
    EXPECT_EQ(tree.Depth(), 1);
    EXPECT_EQ(Sorted(LeafIds(tree.Root())), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(tree.Validate());
}

// The entry chosen for a new box: least growth, then the smaller area (a
// zero-width box has area 0), then the earlier entry.
TEST(CollisionRTreeTest, ChoiceOfSubtreeOnEqualGrowth)
{
    struct SCase {
        const char* name;
        Rect first, second, added;
        int32_t expected;
    };
    const SCase cases[] = {
        {"less growth wins", {0, 0, 10, 10}, {30, 0, 40, 10}, {12, 2, 12, 2}, 0},
        {"equal growth, the zero-width entry is smaller", {0, 0, 10, 10}, {20, 0, 20, 10}, {15, 5, 15, 5}, 1},
        {"full tie, the earlier entry", {0, 0, 10, 10}, {20, 0, 30, 10}, {15, 5, 15, 5}, 0},
        {"inside both, the smaller", {0, 0, 40, 40}, {5, 5, 15, 15}, {8, 8, 9, 9}, 1},
    };
    CIdTree tree(kCollisionTreeNodesPerBlock);
    for (const SCase& c : cases) {
        // A hand-made two-level tree; inserting into it takes no node from
        // the pool, as neither leaf is full.
        Node leaves[2] = {};
        Node root = {};
        root.level = 1;
        const Rect boxes[2] = {c.first, c.second};
        for (int32_t i = 0; i < 2; ++i) {
            leaves[i].count = 2;
            leaves[i].SetEntry(0, Branch{Rect{boxes[i].minX, boxes[i].minY, boxes[i].minX, boxes[i].minY}, nullptr, 1});
            leaves[i].SetEntry(1, Branch{Rect{boxes[i].maxX, boxes[i].maxY, boxes[i].maxX, boxes[i].maxY}, nullptr, 2});
            root.SetEntry(root.count++, Branch{boxes[i], &leaves[i], 0});
        }
        Node* rootPointer = &root;
        tree.Insert(Branch{c.added, nullptr, 99}, &rootPointer, 0);
        EXPECT_EQ(rootPointer, &root) << c.name;
        EXPECT_EQ(leaves[c.expected].count, 3) << c.name;
        EXPECT_EQ(leaves[c.expected].data[2], 99) << c.name;
        const Rect grown = CIdTree::Combine(boxes[c.expected], c.added);
        EXPECT_EQ(root.minX[c.expected], grown.minX) << c.name;
        EXPECT_EQ(root.maxX[c.expected], grown.maxX) << c.name;
    }
}

TEST(CollisionRTreeTest, TouchingBoxesOverlap)
{
    CIdTree tree(kCollisionTreeNodesPerBlock);
    tree.Insert(Rect{10, 10, 20, 20}, 1);
    struct SCase {
        Rect query;
        bool found;
    };
    const SCase cases[] = {
        {{20, 15, 30, 16}, true},  {{0, 15, 10, 16}, true},  {{15, 20, 16, 30}, true}, {{15, 0, 16, 10}, true},
        {{20, 20, 20, 20}, true},  {{10, 10, 10, 10}, true}, {{21, 15, 30, 16}, false}, {{0, 15, 9, 16}, false},
        {{15, 21, 16, 30}, false}, {{15, 0, 16, 9}, false},  {{21, 21, 22, 22}, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Found(tree, c.query).size(), c.found ? 1u : 0u)
            << c.query.minX << "," << c.query.minY << "," << c.query.maxX << "," << c.query.maxY;
    }
}

// Overlap and containment, tested without branches, against the point sets
// of every pair of rectangles with corners in a 4 x 4 grid: inclusive
// sides, so rectangles that only touch overlap and a rectangle contains
// itself.
TEST(CollisionRTreeTest, OverlapAndContainmentMatchPointSets)
{
    std::vector<Rect> rects;
    for (int32_t minX = 0; minX < 4; ++minX)
        for (int32_t maxX = minX; maxX < 4; ++maxX)
            for (int32_t minY = 0; minY < 4; ++minY)
                for (int32_t maxY = minY; maxY < 4; ++maxY) rects.push_back(Rect{minX, minY, maxX, maxY});
    auto covers = [](const Rect& r, int32_t x, int32_t y) {
        return r.minX <= x && x <= r.maxX && r.minY <= y && y <= r.maxY;
    };
    for (const Rect& a : rects) {
        for (const Rect& b : rects) {
            bool shared = false, within = true;
            for (int32_t x = 0; x < 4; ++x) {
                for (int32_t y = 0; y < 4; ++y) {
                    shared = shared || (covers(a, x, y) && covers(b, x, y));
                    within = within && (!covers(b, x, y) || covers(a, x, y));
                }
            }
            const std::string pair = std::to_string(a.minX) + "," + std::to_string(a.minY) + "," +
                                     std::to_string(a.maxX) + "," + std::to_string(a.maxY) + " / " +
                                     std::to_string(b.minX) + "," + std::to_string(b.minY) + "," +
                                     std::to_string(b.maxX) + "," + std::to_string(b.maxY);
            ASSERT_EQ(CIdTree::Overlap(a, b), shared) << pair;
            ASSERT_EQ(CIdTree::Contains(a, b), within) << pair;
        }
    }
}

TEST(CollisionRTreeTest, SearchStopsWhenTheCallbackSaysSo)
{
    CIdTree tree(kCollisionTreeNodesPerBlock);
    for (int32_t id = 1; id <= 50; ++id) tree.Insert(Rect{id * 3, 0, id * 3 + 5, 5}, id);
    const Rect everything{0, 0, 1000, 10};
    int32_t count = 0;
    EXPECT_TRUE(tree.Search(tree.Root(), everything, &count, nullptr, nullptr));
    EXPECT_EQ(count, 50) << "a null callback only counts";

    struct SStop {
        int32_t seen = 0;
        int32_t limit = 7;
    } stop;
    auto stopAt = [](int32_t, void* context) {
        SStop* s = static_cast<SStop*>(context);
        return ++s->seen < s->limit;
    };
    count = 0;
    EXPECT_FALSE(tree.Search(tree.Root(), everything, &count, stopAt, &stop));
    EXPECT_EQ(stop.seen, 7);
    EXPECT_EQ(count, 7);

    // The visiting order is depth first, entries in index order.
    std::vector<int32_t> order, expected;
    auto walk = [&expected](const Node* node, auto&& self) -> void {
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->level == 0)
                expected.push_back(node->data[i]);
            else
                self(node->child[i], self);
        }
    };
    walk(tree.Root(), walk);
    count = 0;
    tree.Search(tree.Root(), everything, &count, CollectId, &order);
    EXPECT_EQ(order, expected);
}

// A removal looks only under inner entries that meet the rectangle given:
// with a stale rectangle it fails and changes nothing, with the whole
// tree's cover it succeeds.
TEST(CollisionRTreeTest, RemovalUnderAStaleBox)
{
    CIdTree tree(kCollisionTreeNodesPerBlock);
    for (int32_t id = 1; id <= 40; ++id) tree.Insert(Rect{id * 20, 0, id * 20 + 10, 10}, id);
    ASSERT_GT(tree.Depth(), 1);
    const std::string before = Dump(tree.Root());
    EXPECT_FALSE(tree.Remove(Rect{0, 500, 5, 505}, 17));
    EXPECT_EQ(Dump(tree.Root()), before);
    EXPECT_TRUE(tree.Remove(CIdTree::NodeCover(tree.Root()), 17));
    EXPECT_EQ(tree.Count(), 39);
    EXPECT_TRUE(Found(tree, Rect{340, 0, 350, 10}).empty());
    EXPECT_TRUE(tree.Validate());
}

// The removal that looks only under entries containing the box leaves the
// same tree as the removal under every overlapping entry, move after move;
// a box that only overlaps the entry's is missed by it, the tree left as it
// was, where the removal under overlapping entries finds the entry.
TEST(CollisionRTreeTest, RemovalUnderContainingEntriesLeavesTheSameTree)
{
    std::mt19937 random(4147u);
    auto integer = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    CIdTree overlapping(kCollisionTreeNodesPerBlock), containing(kCollisionTreeNodesPerBlock);
    std::vector<Rect> boxes;
    for (int32_t id = 0; id < 600; ++id) {
        const int32_t x = integer(0, 1000), y = integer(0, 1000);
        boxes.push_back(Rect{x, y, x + 15, y + 15});
        overlapping.Insert(boxes.back(), id);
        containing.Insert(boxes.back(), id);
    }
    for (int32_t move = 0; move < 20000; ++move) {
        const int32_t id = integer(0, int32_t(boxes.size()) - 1);
        const Rect old = boxes[size_t(id)];
        const int32_t dx = integer(-2, 2), dy = integer(-2, 2);
        boxes[size_t(id)] = Rect{old.minX + dx, old.minY + dy, old.maxX + dx, old.maxY + dy};
        ASSERT_TRUE(overlapping.Remove(old, id));
        ASSERT_TRUE(containing.RemoveContained(old, id)) << "move " << move;
        overlapping.Insert(boxes[size_t(id)], id);
        containing.Insert(boxes[size_t(id)], id);
        if (move % 1000 == 0) {
            ASSERT_EQ(Dump(containing.Root()), Dump(overlapping.Root())) << "move " << move;
        }
    }
    EXPECT_EQ(Dump(containing.Root()), Dump(overlapping.Root()));
    EXPECT_TRUE(containing.Validate());

    // A box reaching far past the tree's cover overlaps the entry's but no
    // inner entry contains it.
    const Rect wide{boxes[7].minX - 5000, boxes[7].minY, boxes[7].maxX, boxes[7].maxY};
    const std::string before = Dump(containing.Root());
    EXPECT_FALSE(containing.RemoveContained(wide, 7));
    EXPECT_EQ(Dump(containing.Root()), before);
    EXPECT_TRUE(containing.Remove(wide, 7));
    EXPECT_EQ(containing.Count(), 599);
    EXPECT_TRUE(containing.Validate());
}

// 100,000 random insertions, moves (removal under the old box, then
// insertion) and removals, some under a stale box with the retry over the
// whole tree. The invariants hold after every operation, and searches
// agree with a scan of the live boxes.
TEST(CollisionRTreeTest, InvariantsHoldOverRandomOperations)
{
    std::mt19937 random(4146u);
    auto integer = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    auto randomBox = [&]() {
        const int32_t x = integer(-300, 3000), y = integer(-300, 3000);
        const int32_t w = integer(0, 9) == 0 ? 0 : integer(0, 64), h = integer(0, 9) == 0 ? 0 : integer(0, 64);
        return Rect{x, y, x + w, y + h};
    };
    CIdTree tree(kCollisionTreeNodesPerBlock);
    std::vector<Rect> boxes;
    std::vector<int32_t> live;
    auto removeAt = [&](size_t slot, bool stale) {
        const int32_t id = live[slot];
        const Rect under = stale ? randomBox() : boxes[id];
        if (!tree.Remove(under, id)) {
            ASSERT_TRUE(stale) << "removal under the current box failed for " << id;
            ASSERT_TRUE(tree.Remove(CIdTree::NodeCover(tree.Root()), id));
        }
        live[slot] = live.back();
        live.pop_back();
    };
    auto scan = [&](const Rect& query) {
        std::vector<int32_t> ids;
        for (int32_t id : live)
            if (CIdTree::Overlap(boxes[id], query)) ids.push_back(id);
        return Sorted(ids);
    };
    for (int32_t op = 0; op < 100000; ++op) {
        const int32_t roll = integer(0, 99);
        const bool grow = live.size() < 1500;
        if (live.empty() || roll < (grow ? 40 : 20)) {
            const int32_t id = int32_t(boxes.size());
            boxes.push_back(randomBox());
            tree.Insert(boxes[id], id);
            live.push_back(id);
        } else if (roll < 75) {
            const int32_t id = live[size_t(integer(0, int32_t(live.size()) - 1))];
            const Rect old = boxes[id];
            const int32_t dx = integer(-3, 3), dy = integer(-3, 3);
            boxes[id] = integer(0, 9) == 0 ? randomBox() : Rect{old.minX + dx, old.minY + dy, old.maxX + dx, old.maxY + dy};
            ASSERT_TRUE(tree.Remove(old, id));
            tree.Insert(boxes[id], id);
        } else {
            removeAt(size_t(integer(0, int32_t(live.size()) - 1)), integer(0, 4) == 0);
        }
        ASSERT_TRUE(tree.Validate()) << "operation " << op;
        ASSERT_EQ(tree.Count(), int32_t(live.size())) << "operation " << op;
        if (op % 500 == 0) {
            for (int32_t q = 0; q < 20; ++q) {
                Rect query = randomBox();
                query.maxX += integer(0, 300);
                ASSERT_EQ(Found(tree, query), scan(query)) << "operation " << op;
            }
        }
    }
    // Returned nodes are handed out again before a block is added.
    EXPECT_EQ(tree.Pool().BlockCount(), 1);
    while (!live.empty()) removeAt(live.size() - 1, false);
    EXPECT_EQ(tree.Depth(), 1);
    EXPECT_EQ(tree.Root()->count, 0);
}

// The segment search passes the entries whose rectangle, as the pixels
// [minX, maxX + 1) x [minY, maxY + 1), the segment's bounding rectangle
// meets.
TEST(CollisionRTreeTest, SegmentSearchAgreesWithAScan)
{
    std::mt19937 random(31u);
    std::uniform_int_distribution<int32_t> coordinate(0, 1000), size(0, 40);
    std::uniform_real_distribution<float> position(-20.0f, 1040.0f), extent(-300.0f, 300.0f);
    CIdTree tree(kCollisionTreeNodesPerBlock);
    std::vector<Rect> boxes;
    for (int32_t id = 0; id < 1000; ++id) {
        const int32_t x = coordinate(random), y = coordinate(random);
        boxes.push_back(Rect{x, y, x + size(random), y + size(random)});
        tree.Insert(boxes.back(), id);
    }
    for (int32_t q = 0; q < 500; ++q) {
        RTreeSegment s{position(random), position(random), std::fabs(extent(random)), extent(random)};
        if (q % 5 == 0) s.x = std::round(s.x);
        if (q % 7 == 0) s.dx = 0.0f;
        std::vector<int32_t> expected;
        for (int32_t id = 0; id < int32_t(boxes.size()); ++id) {
            const Rect& b = boxes[id];
            const float low = std::min(s.y, s.y + s.dy), high = std::max(s.y, s.y + s.dy);
            if (s.x < b.maxX + 1.0 && s.x + s.dx >= b.minX && low < b.maxY + 1.0 && high >= b.minY)
                expected.push_back(id);
        }
        std::vector<int32_t> found;
        int32_t count = 0;
        EXPECT_TRUE(tree.SearchSegment(tree.Root(), s, &count, CollectId, &found));
        EXPECT_EQ(count, int32_t(found.size()));
        ASSERT_EQ(Sorted(found), expected) << "segment " << q;
    }
}

// Boxes entered left to right, as a scrolling game creates its instances,
// leave a tree no deeper than the fill rule allows (every node but the
// root holds at least 2 entries, so n entries need at most log2 n levels).
TEST(CollisionRTreeTest, LeftToRightInsertionStaysBalanced)
{
    constexpr int32_t kCount = 10000;
    CIdTree tree(kCollisionTreeNodesPerBlock);
    for (int32_t i = 0; i < kCount; ++i) tree.Insert(Rect{i * 8, i * 37 % 480, i * 8 + 15, i * 37 % 480 + 15}, i);
    EXPECT_TRUE(tree.Validate());
    EXPECT_EQ(tree.Count(), kCount);
    EXPECT_LE(tree.Depth(), int32_t(std::floor(std::log2(double(kCount)))));
    EXPECT_GE(tree.Depth(), int32_t(std::ceil(std::log(double(kCount)) / std::log(6.0))));
}

// ----------------------------------------------------- reference model ---

namespace {

// The insertion, split and removal rules written independently in Python,
// areas in single precision through numpy. Input lines: "I id box" inserts,
// "R id box" removes under the box, "W id" removes under the whole tree's
// cover, "D" prints the tree.
const char* const kModel = R"PY(
import sys
import numpy as np
MAXN, MINN = 6, 2
f32 = np.float32

class Node:
    def __init__(self, level):
        self.level = level
        self.entries = []

def area(r):
    return f32(r[2] - r[0]) * f32(r[3] - r[1])

def comb(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))

def cover(node):
    r = node.entries[0][0]
    for e in node.entries[1:]:
        r = comb(r, e[0])
    return r

def overlap(a, b):
    return a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]

def choose(rect, node):
    best = None
    for i, e in enumerate(node.entries):
        a = area(e[0])
        inc = area(comb(rect, e[0])) - a
        if best is None or inc < binc or (inc == binc and a < barea):
            best, binc, barea = i, inc, a
    return best

def split(node, extra):
    cands = node.entries + [extra]
    n = len(cands)
    areas = [area(c[0]) for c in cands]
    whole = cands[0][0]
    for c in cands:
        whole = comb(whole, c[0])
    worst = f32(-1) - area(whole)
    taken, seeds = False, (0, 1)
    for a in range(n - 1):
        for b in range(a + 1, n):
            waste = area(comb(cands[a][0], cands[b][0])) - areas[a] - areas[b]
            if waste > worst or (not taken and waste == worst):
                worst, seeds, taken = waste, (a, b), True
    group, cov, cova, cnt = [-1] * n, [None, None], [None, None], [0, 0]
    def classify(i, g):
        group[i] = g
        cov[g] = cands[i][0] if cnt[g] == 0 else comb(cands[i][0], cov[g])
        cova[g] = area(cov[g])
        cnt[g] += 1
    classify(seeds[0], 0)
    classify(seeds[1], 1)
    most = n - MINN
    while cnt[0] + cnt[1] < n and cnt[0] < most and cnt[1] < most:
        big, chosen, cg = f32(-1), 0, 0
        for i in range(n):
            if group[i] >= 0:
                continue
            g0 = area(comb(cands[i][0], cov[0])) - cova[0]
            g1 = area(comb(cands[i][0], cov[1])) - cova[1]
            d, pref = g1 - g0, 0
            if d < 0:
                d, pref = -d, 1
            if d > big or (d == big and cnt[pref] < cnt[cg]):
                big, chosen, cg = d, i, pref
        classify(chosen, cg)
    rest = 1 if cnt[0] >= most else 0
    for i in range(n):
        if group[i] < 0:
            classify(i, rest)
    sibling = Node(node.level)
    node.entries = [cands[i] for i in range(n) if group[i] == 0]
    sibling.entries = [cands[i] for i in range(n) if group[i] == 1]
    return sibling

def add(node, e):
    if len(node.entries) < MAXN:
        node.entries.append(e)
        return None
    return split(node, e)

def insert_into(e, node, level):
    if node.level == level:
        return add(node, e)
    i = choose(e[0], node)
    rect, child, _ = node.entries[i]
    s = insert_into(e, child, level)
    if s is None:
        node.entries[i] = (comb(e[0], rect), child, 0)
        return None
    node.entries[i] = (cover(child), child, 0)
    return add(node, (cover(s), s, 0))

def insert(root, e, level):
    s = insert_into(e, root, level)
    if s is None:
        return root
    grown = Node(root.level + 1)
    grown.entries = [(cover(root), root, 0), (cover(s), s, 0)]
    return grown

def disconnect(node, i):
    node.entries[i] = node.entries[-1]
    node.entries.pop()

def remove_from(rect, ident, node, dissolved):
    if node.level == 0:
        for i, e in enumerate(node.entries):
            if e[2] == ident:
                disconnect(node, i)
                return True
        return False
    for i, e in enumerate(list(node.entries)):
        if overlap(rect, e[0]) and remove_from(rect, ident, e[1], dissolved):
            if len(e[1].entries) >= MINN:
                node.entries[i] = (cover(e[1]), e[1], 0)
            else:
                dissolved.insert(0, e[1])
                disconnect(node, i)
            return True
    return False

def remove(root, rect, ident):
    dissolved = []
    if not remove_from(rect, ident, root, dissolved):
        return root, False
    for node in dissolved:
        for e in node.entries:
            root = insert(root, e, node.level)
    if len(root.entries) == 1 and root.level > 0:
        root = root.entries[0][1]
    return root, True

def dump(node):
    parts = []
    for e in node.entries:
        if node.level == 0:
            parts.append(str(e[2]))
        else:
            parts.append("%d,%d,%d,%d:%s" % (e[0][0], e[0][1], e[0][2], e[0][3], dump(e[1])))
    return ("L[" if node.level == 0 else "N%d[" % node.level) + " ".join(parts) + "]"

root = Node(0)
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == "I":
        root = insert(root, (tuple(int(v) for v in w[2:6]), None, int(w[1])), 0)
    elif w[0] == "R" or w[0] == "W":
        rect = tuple(int(v) for v in w[2:6]) if w[0] == "R" else cover(root)
        root, ok = remove(root, rect, int(w[1]))
        print("removed" if ok else "missed")
    else:
        print(dump(root))
)PY";

}  // namespace

// Insertions and removals build exactly the tree that the model builds: on
// a small grid, where equal areas, equal growths and zero-width boxes are
// common; and over the whole coordinate range, where sides longer than
// 2^24 round in single precision and sides of 2^31 or more overflow 32-bit
// differences.
TEST(CollisionRTreeTest, StructureMatchesTheReferenceModel)
{
    std::mt19937 random(271828u);
    auto integer = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    auto gridBox = [&]() {
        const int32_t x = integer(0, 24), y = integer(0, 24);
        return Rect{x, y, x + integer(0, 5), y + integer(0, 5)};
    };
    // Half spanning two random points, half a random size up to 2^30 at a
    // random place.
    auto side = [&](int32_t* low, int32_t* high) {
        if (integer(0, 1) == 0) {
            const int32_t a = integer(INT32_MIN, INT32_MAX), b = integer(INT32_MIN, INT32_MAX);
            *low = std::min(a, b);
            *high = std::max(a, b);
            return;
        }
        const int32_t size = integer(0, int32_t(1) << integer(0, 30));
        *low = integer(INT32_MIN, INT32_MAX - size);
        *high = *low + size;
    };
    auto wideBox = [&]() {
        Rect r;
        side(&r.minX, &r.maxX);
        side(&r.minY, &r.maxY);
        return r;
    };
    struct SCase {
        const char* name;
        bool wide;
    };
    for (const SCase& c : {SCase{"small grid", false}, SCase{"whole range", true}}) {
        CIdTree tree(kCollisionTreeNodesPerBlock);
        std::vector<Rect> boxes;
        std::vector<int32_t> live;
        std::string input, ours;
        auto text = [](const Rect& r) {
            return std::to_string(r.minX) + " " + std::to_string(r.minY) + " " + std::to_string(r.maxX) + " " +
                   std::to_string(r.maxY);
        };
        for (int32_t op = 0; op < 4000; ++op) {
            if (live.empty() || integer(0, 99) < (live.size() < 150 ? 60 : 35)) {
                const int32_t id = int32_t(boxes.size()) + 1;
                boxes.push_back(c.wide ? wideBox() : gridBox());
                live.push_back(id);
                tree.Insert(boxes[id - 1], id);
                input += "I " + std::to_string(id) + " " + text(boxes[id - 1]) + "\n";
            } else {
                const size_t slot = size_t(integer(0, int32_t(live.size()) - 1));
                const int32_t id = live[slot];
                const bool stale = integer(0, 3) == 0;
                const Rect under = stale ? Rect{30, 30, 31, 31} : boxes[id - 1];
                const bool removed = tree.Remove(under, id);
                input += "R " + std::to_string(id) + " " + text(under) + "\n";
                ours += removed ? "removed\n" : "missed\n";
                if (!removed) {
                    input += "W " + std::to_string(id) + "\n";
                    ours += tree.Remove(CIdTree::NodeCover(tree.Root()), id) ? "removed\n" : "missed\n";
                }
                live[slot] = live.back();
                live.pop_back();
            }
            if (op % 50 == 49) {
                input += "D\n";
                ours += Dump(tree.Root()) + "\n";
            }
        }
        std::string model;
        ASSERT_TRUE(Oracle_RunPython(kModel, input, &model)) << c.name << ": " << model;
        ASSERT_EQ(ours, model) << c.name;
    }
}

// -------------------------------------------------------------- upkeep ---

namespace {

// A running room with a tracked and an untracked object, both with a 16 x
// 16 box sprite, and the tree switched on.
class CollisionTreeTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        Collision_DeleteTree();
        m_sprite = AddSprite(tagZQRECT{0, 0, 15, 15});
        m_tracked = AddObject(m_sprite, 0, kObjectFlagVisible | kObjectFlagCollisionTree);
        m_untracked = AddObject(m_sprite);
        Run_CurrentRoom = &m_room;
        CollisionTreeEnabled = true;
    }

    void TearDown() override
    {
        for (CInstance* instance : m_instances) m_room.UnlinkInstance(instance);
        CInstanceWorld::TearDown();
        Collision_DeleteTree();
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
    }

    // As the room creates an instance: in its active list, then added to
    // the collision system.
    CInstance* Create(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object, x, y);
        m_room.InsertInstanceByDepth(instance);
        Collision_AddInstance(instance);
        return instance;
    }

    // As the room destroys an instance.
    void Remove(CInstance* instance)
    {
        m_room.UnlinkInstance(instance);
        Destroy(instance);
    }

    static std::vector<CInstance*> Search(const SCollisionRect& rect)
    {
        std::vector<CInstance*> found;
        if (CollisionTree == nullptr) return found;
        Collision_EnterQueuedEntries();
        auto collect = [](CInstance* instance, void* context) {
            static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
            return true;
        };
        int32_t count = 0;
        CollisionTree->Search(CollisionTree->Root(), rect, &count, collect, &found);
        std::sort(found.begin(), found.end());
        return found;
    }

    // Every entry of the tree in the order a search meets them.
    static std::vector<CInstance*> MetInOrder(CCollisionTree* tree)
    {
        std::vector<CInstance*> met;
        auto collect = [](CInstance* instance, void* context) {
            static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
            return true;
        };
        int32_t count = 0;
        tree->Search(tree->Root(), SCollisionRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &count, collect, &met);
        return met;
    }

    static std::vector<CInstance*> Everything()
    {
        return Search(SCollisionRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    }

    static bool EntryAt(CInstance* instance, const SCollisionRect& box)
    {
        const std::vector<CInstance*> found = Search(box);
        const bool under = std::find(found.begin(), found.end(), instance) != found.end();
        const std::vector<CInstance*> all = Everything();
        return under && std::count(all.begin(), all.end(), instance) == 1;
    }

    static int32_t Length(const CollisionListLink& list)
    {
        int32_t n = 0;
        for (const CollisionListLink* link = list.next; link != &list; link = link->next) ++n;
        return n;
    }

    static bool OnList(const CollisionListLink& list, const CInstance* instance)
    {
        for (const CollisionListLink* link = list.next; link != &list; link = link->next)
            if (link->instance == instance) return true;
        return false;
    }

    CRoom m_room;
    int32_t m_sprite = -1;
    int32_t m_tracked = -1;
    int32_t m_untracked = -1;
};

}  // namespace

TEST_F(CollisionTreeTest, SwitchedOffNothingIsKept)
{
    CollisionTreeEnabled = false;
    CInstance* a = Create(m_tracked, 10.0f, 10.0f);
    a->SetPosition(50.0f, 50.0f);
    Collision_MarkMoved(a);
    Collision_UpdateInstance(a, SCollisionBox{0, 0, 0, 0});
    Collision_RefreshMovedBoxes();
    EXPECT_EQ(CollisionTree, nullptr);
    EXPECT_EQ(Length(CollisionCheckList), 0);
    EXPECT_EQ(Length(CollisionDirtyList), 0);
    EXPECT_FALSE(CollisionList_Contains(&CollisionDirtyList, &a->collisionMovedLink));
}

TEST_F(CollisionTreeTest, NewInstancesAreEnteredAndQueued)
{
    CInstance* a = Create(m_tracked, 10.0f, 20.0f);
    ASSERT_NE(CollisionTree, nullptr) << "the first addition makes the tree";
    EXPECT_TRUE(EntryAt(a, SCollisionRect{10, 20, 25, 35}));
    EXPECT_EQ(a->bbox_right, 25);
    EXPECT_TRUE(OnList(CollisionCheckList, a));

    CInstance* hidden = Create(m_untracked, 10.0f, 20.0f);
    EXPECT_EQ(Everything(), std::vector<CInstance*>{a}) << "untracked instances are never entered";
    EXPECT_TRUE(OnList(CollisionCheckList, hidden));
    Collision_RefreshMovedBoxes();
    EXPECT_EQ(Everything(), std::vector<CInstance*>{a});
}

// A new instance's first entry waits until the tree is next read or
// changed, and then goes in before anything else happens to the tree: the
// tree takes the same insertions and removals in the same order as a tree
// given each at once, so searches meet the entries in the same order.
TEST_F(CollisionTreeTest, QueuedEntriesGoInBeforeAnyOtherChange)
{
    CCollisionTree reference(kCollisionTreeNodesPerBlock);
    std::vector<CInstance*> live;
    for (int32_t i = 0; i < 300; ++i) {
        CInstance* instance = Create(m_tracked, float(i * 37 % 500), float(i * 91 % 300));
        reference.Insert(Collision_InstanceRect(instance), instance);
        live.push_back(instance);
        if (i % 40 != 39) continue;
        CInstance* gone = live[live.size() / 3];
        ASSERT_TRUE(reference.Remove(Collision_InstanceRect(gone), gone));
        std::erase(live, gone);
        Remove(gone);
    }
    Collision_EnterQueuedEntries();
    EXPECT_EQ(MetInOrder(CollisionTree), MetInOrder(&reference));
    EXPECT_TRUE(CollisionTree->Validate());
}

// Queued entries belong to the tree they were made for: a tree dropped
// before they went in takes them along, and the next tree never sees them.
TEST_F(CollisionTreeTest, QueuedEntriesLeaveWithTheirTree)
{
    Create(m_tracked, 0.0f, 0.0f);
    Collision_DeleteTree();
    CInstance* b = Create(m_tracked, 40.0f, 0.0f);
    EXPECT_EQ(Everything(), std::vector<CInstance*>{b});
    Collision_ResetTree();
    Create(m_tracked, 80.0f, 0.0f);
    Collision_ResetTree();
    EXPECT_TRUE(Everything().empty());
}

TEST_F(CollisionTreeTest, MovesAreQueuedAndRefreshedOnce)
{
    CInstance* a = Create(m_tracked, 0.0f, 0.0f);
    CInstance* b = Create(m_tracked, 100.0f, 0.0f);
    Collision_RefreshMovedBoxes();
    CollisionList_Clear(&CollisionCheckList);

    a->SetPosition(200.0f, 300.0f);
    a->SetPosition(210.0f, 300.0f);
    Collision_MarkMoved(a);
    EXPECT_EQ(Length(CollisionDirtyList), 1) << "marking twice costs the same as once";
    EXPECT_EQ(Length(CollisionCheckList), 1);
    EXPECT_TRUE(EntryAt(a, SCollisionRect{0, 0, 15, 15})) << "the entry waits for the refresh";

    b->SetPosition(120.0f, 0.0f);
    EXPECT_EQ(CollisionDirtyList.next->instance, b) << "the latest mark is at the front";
    Collision_RefreshMovedBoxes();
    EXPECT_EQ(Length(CollisionDirtyList), 0);
    EXPECT_EQ(Length(CollisionCheckList), 2) << "the refresh leaves the check list alone";
    EXPECT_TRUE(EntryAt(a, SCollisionRect{210, 300, 225, 315}));
    EXPECT_TRUE(Search(SCollisionRect{0, 0, 15, 15}).empty());
    EXPECT_TRUE(EntryAt(b, SCollisionRect{120, 0, 135, 15}));
    EXPECT_TRUE(CollisionTree->Validate());
}

// Marked and deactivated instances leave the dirty list without being
// refreshed; a deactivated instance keeps the entry it had.
TEST_F(CollisionTreeTest, MarkedAndDeactivatedInstancesKeepTheirEntries)
{
    CInstance* marked = Create(m_tracked, 0.0f, 0.0f);
    CInstance* sleeping = Create(m_tracked, 100.0f, 0.0f);
    Collision_RefreshMovedBoxes();
    marked->SetPosition(500.0f, 500.0f);
    marked->marked = true;
    sleeping->SetPosition(600.0f, 600.0f);
    sleeping->deactivated = true;
    Collision_RefreshMovedBoxes();
    EXPECT_EQ(Length(CollisionDirtyList), 0);
    EXPECT_TRUE(EntryAt(marked, SCollisionRect{0, 0, 15, 15}));
    EXPECT_TRUE(EntryAt(sleeping, SCollisionRect{100, 0, 115, 15}));
    Collision_UpdateInstance(sleeping, SCollisionBox{100, 0, 115, 15});
    EXPECT_TRUE(EntryAt(sleeping, SCollisionRect{100, 0, 115, 15}));
}

// The destructor finds the entry even when the box changed without an
// update, and leaves neither list holding the instance.
TEST_F(CollisionTreeTest, RemovalWithAStaleBoxStillRemoves)
{
    for (int32_t i = 0; i < 30; ++i) Create(m_tracked, float(i * 40), 0.0f);
    CInstance* a = Create(m_tracked, 2000.0f, 2000.0f);
    Collision_RefreshMovedBoxes();
    ASSERT_GT(CollisionTree->Depth(), 1);
    a->bbox_left = -900;
    a->bbox_right = -800;
    EXPECT_FALSE(Collision_RemoveFromTree(-900, 2000, -800, 2015, a, false));
    a->SetPosition(-5000.0f, 0.0f);
    ASSERT_TRUE(OnList(CollisionDirtyList, a));
    Remove(a);
    EXPECT_EQ(CollisionTree->Count(), 30);
    EXPECT_TRUE(CollisionTree->Validate());
    EXPECT_EQ(Length(CollisionDirtyList), 0) << "the instance left the dirty list";
    EXPECT_EQ(Length(CollisionCheckList), 30);

    CInstance* b = m_instances.front();
    EXPECT_TRUE(Collision_RemoveFromTree(5000, 5000, 5001, 5001, b, true)) << "the retry searches the whole tree";
    EXPECT_FALSE(Collision_RemoveFromTree(0, 0, 5000, 5000, b, true)) << "an instance with no entry is not found";
    EXPECT_TRUE(CollisionTree->Validate());
}

TEST_F(CollisionTreeTest, ResetEmptiesTreeAndLists)
{
    CInstance* a = Create(m_tracked, 0.0f, 0.0f);
    a->SetPosition(5.0f, 5.0f);
    CCollisionTree* before = CollisionTree;
    Collision_ResetTree();
    ASSERT_NE(CollisionTree, nullptr);
    EXPECT_NE(CollisionTree, before);
    EXPECT_EQ(CollisionTree->Root()->count, 0);
    EXPECT_EQ(Length(CollisionCheckList), 0);
    EXPECT_EQ(Length(CollisionDirtyList), 0);
    EXPECT_EQ(a->collisionMovedLink.owner, nullptr);
    EXPECT_EQ(a->collisionTreeLink.next, &a->collisionTreeLink);
}

// The rebuild enters the live, tracked instances of the active list, with
// dirty boxes recomputed, and leaves the lists as they were.
TEST_F(CollisionTreeTest, RebuildEntersTheRoomsLiveTrackedInstances)
{
    CInstance* a = Create(m_tracked, 0.0f, 0.0f);
    CInstance* moved = Create(m_tracked, 50.0f, 0.0f);
    CInstance* marked = Create(m_tracked, 100.0f, 0.0f);
    CInstance* sleeping = Create(m_tracked, 150.0f, 0.0f);
    Create(m_untracked, 200.0f, 0.0f);
    Collision_RefreshMovedBoxes();
    marked->marked = true;
    sleeping->deactivated = true;
    moved->SetPosition(400.0f, 0.0f);
    ASSERT_TRUE(moved->bboxDirty);

    const int64_t rebuilds = CollisionTree_RebuildCount();
    Collision_DeleteTree();
    EXPECT_EQ(CollisionTree, nullptr);
    Collision_RebuildTree();
    EXPECT_EQ(CollisionTree_RebuildCount(), rebuilds + 1);
    std::vector<CInstance*> expected{a, moved};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Everything(), expected);
    EXPECT_TRUE(EntryAt(moved, SCollisionRect{400, 0, 415, 15}));
    EXPECT_FALSE(moved->bboxDirty);
    EXPECT_TRUE(OnList(CollisionDirtyList, moved)) << "the lists are left as they are";

    // Without a running room the rebuilt tree is empty.
    Run_CurrentRoom = nullptr;
    Collision_RebuildTree();
    EXPECT_EQ(CollisionTree->Root()->count, 0);
    EXPECT_EQ(CollisionTree_RebuildCount(), rebuilds + 2);
}

// With the switch off a rebuilt tree is never searched, so its entries
// wait in the queue of first entries; a change to the tree enters them
// first, in list order, and leaves the tree as a tree built at once would
// be after the same change.
TEST_F(CollisionTreeTest, SwitchedOffRebuildEntersItsEntriesBeforeAChange)
{
    std::vector<CInstance*> made;
    for (int32_t i = 0; i < 60; ++i) made.push_back(Create(m_tracked, float(i * 37 % 500), float(i * 91 % 300)));
    Collision_RefreshMovedBoxes();
    CollisionTreeEnabled = false;
    CCollisionTree reference(kCollisionTreeNodesPerBlock);
    for (CInstance* in = m_room.activeInstances.first; in != nullptr; in = in->listNext)
        reference.Insert(Collision_InstanceRect(in), in);
    CInstance* gone = made[17];
    ASSERT_TRUE(reference.Remove(Collision_InstanceRect(gone), gone));

    Collision_RebuildTree();
    Remove(gone);
    EXPECT_EQ(MetInOrder(CollisionTree), MetInOrder(&reference));
    EXPECT_TRUE(CollisionTree->Validate());
}

// Destroying with no tree (between the room's deletion of the tree and its
// rebuild) only unlinks the lists.
TEST_F(CollisionTreeTest, DestructionWithoutATree)
{
    CInstance* a = Create(m_tracked, 0.0f, 0.0f);
    CInstance* b = Create(m_tracked, 30.0f, 0.0f);
    Collision_DeleteTree();
    Remove(a);
    EXPECT_FALSE(OnList(CollisionCheckList, a));
    Collision_RebuildTree();
    EXPECT_EQ(Everything(), std::vector<CInstance*>{b});
}

// A skeleton's box is taken with the instance as the current skeleton
// owner, who is restored afterwards; a skeleton that gives no box leaves
// the box, and the entry, as they were.
TEST_F(CollisionTreeTest, SkeletonInstancesAskTheirSkeleton)
{
    Sprite_Get(m_sprite)->kind = kSpriteKindSkeleton;
    Sprite_Get(m_sprite)->skeleton = Test_NewBoxlessSkeletonSprite();
    CInstance* a = Create(m_tracked, 0.0f, 0.0f);
    Collision_RefreshMovedBoxes();
    ASSERT_NE(a->GetSkeletonInstance(), nullptr);
    const SCollisionRect before = Collision_InstanceRect(a);
    CInstance* const drawing = Make(m_untracked, 0.0f, 0.0f);
    CurrentDrawInstance = drawing;
    a->SetPosition(300.0f, 300.0f);
    Collision_RefreshMovedBoxes();
    EXPECT_EQ(CurrentDrawInstance, drawing);
    CurrentDrawInstance = nullptr;
    EXPECT_TRUE(EntryAt(a, before));
    EXPECT_EQ(Length(CollisionDirtyList), 0);
}

// Instances created left to right, as a scrolling game makes them, keep
// the tree balanced.
TEST_F(CollisionTreeTest, ScrollingCreationStaysBalanced)
{
    constexpr int32_t kCount = 10000;
    for (int32_t i = 0; i < kCount; ++i) Create(m_tracked, float(i * 8), float(i * 37 % 480));
    Collision_RefreshMovedBoxes();
    EXPECT_TRUE(CollisionTree->Validate());
    EXPECT_EQ(CollisionTree->Count(), kCount);
    EXPECT_LE(CollisionTree->Depth(), int32_t(std::floor(std::log2(double(kCount)))));
}
