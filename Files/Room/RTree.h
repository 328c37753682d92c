// A two-dimensional R-tree of rectangles with a datum each (Guttman's tree
// with the quadratic split), its nodes handed out from a pool of blocks.
//
// Invariants (checked by Validate):
// - every node but the root holds between kMinNodes and kMaxNodes entries;
//   an inner root holds at least 2, a leaf root 0 to kMaxNodes;
// - all leaves are on level 0 and every child is one level below its
//   parent;
// - an inner entry's rectangle contains every rectangle of its child.
//
// Rectangles are inclusive on every side and given normalised (min <= max):
// rectangles that only touch overlap. Areas are (maxX - minX) x (maxY -
// minY) in TArea, with no +1, so a one-pixel-wide rectangle has area 0; the
// differences are taken in 64 bits, so no coordinates can overflow them.
//
// Searches visit depth first, entries in index order, and may stop early.
// A callback must not change the tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/MemoryManager.h"

template <typename TCoord>
struct RTreeRect {
    TCoord minX;
    TCoord minY;
    TCoord maxX;
    TCoord maxY;
};

// A segment from (x, y) to (x + dx, y + dy), dx >= 0.
struct RTreeSegment {
    float x;
    float y;
    float dx;
    float dy;
};

template <typename TData, typename TCoord, int32_t kMaxNodes>
struct RTreeNode;

// One entry of a node: in a leaf the datum's rectangle and the datum, in an
// inner node the cover of the child and the child.
template <typename TData, typename TCoord, int32_t kMaxNodes>
struct RTreeBranch {
    RTreeRect<TCoord> rect;
    RTreeNode<TData, TCoord, kMaxNodes>* child;
    TData data;
};

// level is 0 for a leaf and one more for each level above; a node fresh
// from the pool has count 0 and level -1 until its user sets the level.
template <typename TData, typename TCoord, int32_t kMaxNodes>
struct RTreeNode {
    int32_t count;
    int32_t level;
    RTreeBranch<TData, TCoord, kMaxNodes> branches[kMaxNodes];
};

// Nodes are handed out from blocks of nodesPerBlock (from the memory
// manager, zero-filled) and recycled through a free list linked through
// the first word of each free node. Blocks are released only by the
// destructor, all at once.
template <typename TNode>
class RTreeNodePool {
    static_assert(std::is_trivially_copyable_v<TNode> && sizeof(TNode) >= sizeof(TNode*));

public:
    explicit RTreeNodePool(int32_t nodesPerBlock) : m_nodesPerBlock(nodesPerBlock)
    {
        m_blocks = static_cast<TNode**>(MemoryManager_Alloc(sizeof(TNode*), __FILE__, __LINE__, true));
        m_blocks[0] = NewBlock();
    }

    ~RTreeNodePool()
    {
        for (int32_t i = 0; i < m_blockCount; ++i) MemoryManager_Free(m_blocks[i]);
        MemoryManager_Free(m_blocks);
    }

    RTreeNodePool(const RTreeNodePool&) = delete;
    RTreeNodePool& operator=(const RTreeNodePool&) = delete;

    // A node with count 0 and level -1.
    TNode* Alloc()
    {
        TNode* node = m_freeList;
        if (node != nullptr) {
            std::memcpy(&m_freeList, static_cast<const void*>(node), sizeof m_freeList);
        } else {
            if (m_usedInLastBlock == m_nodesPerBlock) AppendBlock();
            node = m_blocks[m_blockCount - 1] + m_usedInLastBlock++;
        }
        node->count = 0;
        node->level = -1;
        return node;
    }

    void Free(TNode* node)
    {
        std::memcpy(static_cast<void*>(node), &m_freeList, sizeof m_freeList);
        m_freeList = node;
    }

    int32_t BlockCount() const { return m_blockCount; }

private:
    TNode* NewBlock()
    {
        return static_cast<TNode*>(
            MemoryManager_Alloc(uint64_t(sizeof(TNode)) * uint64_t(m_nodesPerBlock), __FILE__, __LINE__, true));
    }

    void AppendBlock()
    {
        MemoryManager_ReallocPtr(reinterpret_cast<void**>(&m_blocks), sizeof(TNode*) * size_t(m_blockCount + 1),
                                 __FILE__, __LINE__);
        m_blocks[m_blockCount++] = NewBlock();
        m_usedInLastBlock = 0;
    }

    int32_t m_nodesPerBlock;
    TNode** m_blocks;
    int32_t m_blockCount = 1;
    int32_t m_usedInLastBlock = 0;
    TNode* m_freeList = nullptr;
};

template <typename TData, typename TCoord, typename TArea, int32_t kMaxNodes, int32_t kMinNodes>
class RTree {
    static_assert(std::is_integral_v<TCoord> && sizeof(TCoord) <= 4);
    static_assert(kMinNodes >= 1 && kMinNodes * 2 <= kMaxNodes + 1);

public:
    typedef RTreeRect<TCoord> Rect;
    typedef RTreeBranch<TData, TCoord, kMaxNodes> Branch;
    typedef RTreeNode<TData, TCoord, kMaxNodes> Node;
    // Answers false to stop the search.
    typedef bool (*Callback)(TData data, void* context);

    // An empty tree: its root is a leaf with no entries.
    explicit RTree(int32_t nodesPerBlock) : m_pool(nodesPerBlock)
    {
        m_root = m_pool.Alloc();
        m_root->level = 0;
    }

    // Releases the pool's blocks without walking the tree.
    virtual ~RTree() = default;

    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    static void* operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
    static void operator delete(void* block) noexcept { MemoryManager_Free(block); }

    Node* Root() const { return m_root; }
    // Levels from the root to the leaves, 1 for a lone leaf.
    int32_t Depth() const { return m_root->level + 1; }
    const RTreeNodePool<Node>& Pool() const { return m_pool; }

    // Adds a leaf entry.
    void Insert(const Rect& rect, TData data) { Insert(Branch{rect, nullptr, data}, &m_root, 0); }

    // Inserts the entry into the node at the given level (0 for data),
    // splitting full nodes on the way back up; a split root is replaced by
    // a new root one level higher.
    void Insert(const Branch& entry, Node** root, int32_t level)
    {
        Node* split = InsertInto(entry, *root, level);
        if (split == nullptr) return;
        Node* grown = m_pool.Alloc();
        grown->level = (*root)->level + 1;
        AddEntry(grown, Branch{NodeCover(*root), *root, TData{}});
        AddEntry(grown, Branch{NodeCover(split), split, TData{}});
        *root = grown;
    }

    // Removes the leaf entry holding data, looking only under inner entries
    // that overlap rect (leaf rectangles are not compared). Nodes left with
    // fewer than kMinNodes entries are dissolved and their entries inserted
    // again; a root left with one child gives way to it. False, with the
    // tree unchanged, when no leaf under rect holds data.
    bool Remove(const Rect& rect, TData data)
    {
        return RemoveUnder([&rect](const Rect& r) { return Overlap(rect, r); }, data);
    }

    // As Remove, looking only under inner entries whose rectangle contains
    // rect. An entry still under the rectangle it was entered with is found
    // as Remove finds it (every inner rectangle contains its child's), along
    // far fewer paths; one whose rectangle has changed may be missed, which
    // Remove over the whole cover then finds. The tree afterwards is the
    // same either way: a datum has one entry.
    bool RemoveContained(const Rect& rect, TData data)
    {
        return RemoveUnder([&rect](const Rect& r) { return Contains(r, rect); }, data);
    }

    // The removal under the inner entries that qualify.
    template <typename TQualifies>
    bool RemoveUnder(const TQualifies& qualifies, TData data)
    {
        SReinsertList dissolved;
        if (!RemoveFrom(qualifies, data, m_root, &dissolved)) return false;
        for (int32_t i = dissolved.count - 1; i >= 0; --i) {
            Node* node = dissolved.nodes[i];
            for (int32_t j = 0; j < node->count; ++j) Insert(node->branches[j], &m_root, node->level);
            m_pool.Free(node);
        }
        if (m_root->count == 1 && m_root->level > 0) {
            Node* old = m_root;
            m_root = old->branches[0].child;
            m_pool.Free(old);
        }
        return true;
    }

    // Calls the callback with every leaf datum under node whose rectangle
    // overlaps rect, adding one to *count for each; false as soon as a
    // callback answers false. A null callback only counts.
    bool Search(const Node* node, const Rect& rect, int32_t* count, Callback callback, void* context) const
    {
        return Walk(node, [&rect](const Rect& r) { return Overlap(r, rect); }, count, callback, context);
    }

    // As Search, for the leaf entries whose rectangle the segment crosses
    // (SegmentCrossesRect).
    bool SearchSegment(const Node* node, const RTreeSegment& segment, int32_t* count, Callback callback,
                       void* context) const
    {
        return Walk(node, [&segment](const Rect& r) { return SegmentCrossesRect(segment, r); }, count, callback,
                    context);
    }

    // Whether the segment's bounding rectangle meets the rectangle, with the
    // comparisons of the instance line test: the rectangle covers
    // [minX, maxX + 1) by [minY, maxY + 1), and the ends are x + dx and
    // y + dy in single precision, compared with the integer sides exactly. Nothing finer is tested on purpose: the tree only
    // narrows the candidates of the exact line test, and clipping the
    // segment to the rectangle's sides with any slope other than that test's
    // own would drop entries it accepts, so that collision_line would answer
    // differently with the tree on and off.
    static bool SegmentCrossesRect(const RTreeSegment& segment, const Rect& r)
    {
        const float right = segment.x + segment.dx;
        const float end = segment.y + segment.dy;
        const float low = std::min(segment.y, end);
        const float high = std::max(segment.y, end);
        return segment.x < double(r.maxX) + 1.0 && double(right) >= double(r.minX) && low < double(r.maxY) + 1.0 &&
               double(high) >= double(r.minY);
    }

    // Leaf entries in the tree.
    int32_t Count() const { return CountUnder(m_root); }

    // Checks the invariants of the header comment over the whole tree.
    bool Validate() const
    {
        if (m_root->level < 0 || m_root->count < 0 || m_root->count > kMaxNodes) return false;
        if (m_root->level > 0 && m_root->count < 2) return false;
        return ValidateUnder(m_root);
    }

    // ------------------------------------------------------- geometry ---

    static TArea Area(const Rect& r)
    {
        return TArea(int64_t(r.maxX) - int64_t(r.minX)) * TArea(int64_t(r.maxY) - int64_t(r.minY));
    }

    [[gnu::always_inline]] static Rect Combine(const Rect& a, const Rect& b)
    {
        return Rect{std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
                    std::max(a.maxY, b.maxY)};
    }

    // Without short-circuits: the outcome of each comparison is hard to
    // predict, and four cheap comparisons cost less than a mispredicted
    // branch.
    static bool Overlap(const Rect& a, const Rect& b)
    {
        return (a.minX <= b.maxX) & (b.minX <= a.maxX) & (a.minY <= b.maxY) & (b.minY <= a.maxY);
    }

    // Without short-circuits, as Overlap.
    static bool Contains(const Rect& outer, const Rect& inner)
    {
        return (outer.minX <= inner.minX) & (outer.minY <= inner.minY) & (inner.maxX <= outer.maxX) &
               (inner.maxY <= outer.maxY);
    }

    // The combination of the node's entries; a node has at least one.
    [[gnu::always_inline]] static Rect NodeCover(const Node* node)
    {
        Rect cover = node->branches[0].rect;
        for (int32_t i = 1; i < node->count; ++i) cover = Combine(cover, node->branches[i].rect);
        return cover;
    }

private:
    // Nodes dissolved by one removal, at most one a level; the last added
    // (the highest) is the front.
    struct SReinsertList {
        Node* nodes[64];
        int32_t count = 0;
    };

    // The entry whose rectangle grows least to take rect; on equal growth
    // the smaller, then the earlier. The areas of all entries are computed
    // first, in a loop without branches.
    static int32_t ChooseBranch(const Rect& rect, const Node* node)
    {
        TArea areas[kMaxNodes], increases[kMaxNodes];
        for (int32_t i = 0; i < node->count; ++i) {
            const Rect& current = node->branches[i].rect;
            areas[i] = Area(current);
            increases[i] = Area(Combine(rect, current)) - areas[i];
        }
        int32_t best = 0;
        for (int32_t i = 1; i < node->count; ++i) {
            if (increases[i] < increases[best] || (increases[i] == increases[best] && areas[i] < areas[best]))
                best = i;
        }
        return best;
    }

    // The new sibling when node split, null otherwise.
    Node* InsertInto(const Branch& entry, Node* node, int32_t level)
    {
        if (node->level == level) return AddEntry(node, entry);
        const int32_t i = ChooseBranch(entry.rect, node);
        Branch& chosen = node->branches[i];
        Node* split = InsertInto(entry, chosen.child, level);
        if (split == nullptr) {
            chosen.rect = Combine(entry.rect, chosen.rect);
            return nullptr;
        }
        chosen.rect = NodeCover(chosen.child);
        return AddEntry(node, Branch{NodeCover(split), split, TData{}});
    }

    // Stores the entry; a full node splits and the new sibling is answered.
    Node* AddEntry(Node* node, const Branch& entry)
    {
        if (node->count < kMaxNodes) {
            node->branches[node->count++] = entry;
            return nullptr;
        }
        return Split(node, entry);
    }

    static void DisconnectBranch(Node* node, int32_t index)
    {
        node->branches[index] = node->branches[node->count - 1];
        --node->count;
    }

    // ---------------------------------------------------------- split ---

    static constexpr int32_t kCandidates = kMaxNodes + 1;

    struct SPartition {
        Branch candidates[kCandidates];
        TArea areas[kCandidates];
        int32_t group[kCandidates];  // -1 while unassigned
        Rect cover[2];
        TArea coverArea[2];
        int32_t count[2] = {0, 0};

        void Classify(int32_t index, int32_t to)
        {
            group[index] = to;
            cover[to] = count[to] == 0 ? candidates[index].rect : Combine(candidates[index].rect, cover[to]);
            coverArea[to] = Area(cover[to]);
            ++count[to];
        }
    };

    // The pair whose combination wastes most area seeds the two groups.
    static void PickSeeds(SPartition* p)
    {
        Rect all = p->candidates[0].rect;
        for (int32_t i = 0; i < kCandidates; ++i) {
            p->areas[i] = Area(p->candidates[i].rect);
            all = Combine(all, p->candidates[i].rect);
        }
        TArea worst = TArea(-1) - Area(all);
        int32_t seed0 = 0, seed1 = 1;
        bool taken = false;
        for (int32_t a = 0; a < kCandidates - 1; ++a) {
            for (int32_t b = a + 1; b < kCandidates; ++b) {
                const TArea waste =
                    Area(Combine(p->candidates[a].rect, p->candidates[b].rect)) - p->areas[a] - p->areas[b];
                if (waste > worst || (!taken && waste == worst)) {
                    worst = waste;
                    seed0 = a;
                    seed1 = b;
                    taken = true;
                }
            }
        }
        p->Classify(seed0, 0);
        p->Classify(seed1, 1);
    }

    // The growth of each unassigned candidate's group cover, were it to
    // join group g.
    static void MeasureGrowth(SPartition* p, int32_t g, TArea* growth)
    {
        for (int32_t i = 0; i < kCandidates; ++i)
            if (p->group[i] < 0) growth[i] = Area(Combine(p->candidates[i].rect, p->cover[g])) - p->coverArea[g];
    }

    // Repeatedly assigns the candidate with the strongest preference for
    // one group, until every candidate is placed or one group must take
    // the rest to leave the other kMinNodes. Only the cover of the group
    // that took the last candidate changes, so only its growths are
    // measured again.
    static void DistributeRest(SPartition* p)
    {
        constexpr int32_t kMaxGroup = kCandidates - kMinNodes;
        TArea growth[2][kCandidates];
        MeasureGrowth(p, 0, growth[0]);
        MeasureGrowth(p, 1, growth[1]);
        while (p->count[0] + p->count[1] < kCandidates && p->count[0] < kMaxGroup && p->count[1] < kMaxGroup) {
            // Every difference is at least 0, so the first candidate is
            // always taken.
            TArea biggest = -1;
            int32_t chosen = 0, chosenGroup = 0;
            for (int32_t i = 0; i < kCandidates; ++i) {
                if (p->group[i] >= 0) continue;
                TArea diff = growth[1][i] - growth[0][i];
                int32_t preferred = 0;
                if (diff < 0) {
                    preferred = 1;
                    diff = -diff;
                }
                if (diff > biggest || (diff == biggest && p->count[preferred] < p->count[chosenGroup])) {
                    biggest = diff;
                    chosen = i;
                    chosenGroup = preferred;
                }
            }
            p->Classify(chosen, chosenGroup);
            MeasureGrowth(p, chosenGroup, growth[chosenGroup]);
        }
        if (p->count[0] + p->count[1] == kCandidates) return;
        const int32_t rest = p->count[0] >= kMaxGroup ? 1 : 0;
        for (int32_t i = 0; i < kCandidates; ++i)
            if (p->group[i] < 0) p->Classify(i, rest);
    }

    // Quadratic split of a full node and one more entry: group 0 stays in
    // node, group 1 goes to the new sibling answered, both in candidate
    // order.
    Node* Split(Node* node, const Branch& entry)
    {
        SPartition p;
        std::copy(node->branches, node->branches + kMaxNodes, p.candidates);
        p.candidates[kMaxNodes] = entry;
        std::fill(p.group, p.group + kCandidates, -1);
        PickSeeds(&p);
        DistributeRest(&p);
        Node* sibling = m_pool.Alloc();
        sibling->level = node->level;
        node->count = 0;
        for (int32_t i = 0; i < kCandidates; ++i) AddEntry(p.group[i] == 0 ? node : sibling, p.candidates[i]);
        return sibling;
    }

    // -------------------------------------------------------- removal ---

    template <typename TQualifies>
    bool RemoveFrom(const TQualifies& qualifies, TData data, Node* node, SReinsertList* dissolved)
    {
        if (node->level == 0) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (node->branches[i].data != data) continue;
                DisconnectBranch(node, i);
                return true;
            }
            return false;
        }
        for (uint32_t mask = Qualifying(node, qualifies); mask != 0; mask &= mask - 1) {
            const int32_t i = __builtin_ctz(mask);
            Branch& branch = node->branches[i];
            if (!RemoveFrom(qualifies, data, branch.child, dissolved)) continue;
            if (branch.child->count >= kMinNodes) {
                branch.rect = NodeCover(branch.child);
            } else {
                dissolved->nodes[dissolved->count++] = branch.child;
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    // --------------------------------------------------------- search ---

    // The count is read again after every recursion and callback.
    // The qualifying entries of a node, bit i for entry i: testing every
    // entry first, without branches, costs less than a mispredicted branch
    // per entry.
    template <typename TQualifies>
    static uint32_t Qualifying(const Node* node, const TQualifies& qualifies)
    {
        uint32_t mask = 0;
        for (int32_t i = 0; i < node->count; ++i) mask |= uint32_t(qualifies(node->branches[i].rect)) << i;
        return mask;
    }

    // Entries are visited in index order; the count is read again after
    // every recursion and callback.
    template <typename TQualifies>
    bool Walk(const Node* node, const TQualifies& qualifies, int32_t* count, Callback callback,
              void* context) const
    {
        const bool leaf = node->level == 0;
        for (uint32_t mask = Qualifying(node, qualifies); mask != 0; mask &= mask - 1) {
            const int32_t i = __builtin_ctz(mask);
            if (i >= node->count) break;
            const Branch& branch = node->branches[i];
            if (!leaf) {
                if (!Walk(branch.child, qualifies, count, callback, context)) return false;
                continue;
            }
            ++*count;
            if (callback != nullptr && !callback(branch.data, context)) return false;
        }
        return true;
    }

    // ------------------------------------------------------- checking ---

    static int32_t CountUnder(const Node* node)
    {
        if (node->level == 0) return node->count;
        int32_t total = 0;
        for (int32_t i = 0; i < node->count; ++i) total += CountUnder(node->branches[i].child);
        return total;
    }

    static bool ValidateUnder(const Node* node)
    {
        if (node->level == 0) return true;
        for (int32_t i = 0; i < node->count; ++i) {
            const Node* child = node->branches[i].child;
            if (child == nullptr || child->level != node->level - 1) return false;
            if (child->count < kMinNodes || child->count > kMaxNodes) return false;
            for (int32_t j = 0; j < child->count; ++j)
                if (!Contains(node->branches[i].rect, child->branches[j].rect)) return false;
            if (!ValidateUnder(child)) return false;
        }
        return true;
    }

    RTreeNodePool<Node> m_pool;
    Node* m_root;
};
