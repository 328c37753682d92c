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

// SSE2 is part of every x86-64 target; elsewhere the tests run one entry
// at a time.
#if defined(__SSE2__)
#include <emmintrin.h>
#define RTREE_VECTORS 1
#else
#define RTREE_VECTORS 0
#endif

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

// One entry of a node: in a leaf the datum's rectangle and the datum, in an
// inner node the cover of the child and the child. Nodes keep their entries
// field by field (RTreeNode); this is an entry taken out or put in whole.
template <typename TData, typename TCoord, int32_t kMaxNodes>
struct RTreeNode;

template <typename TData, typename TCoord, int32_t kMaxNodes>
struct RTreeBranch {
    RTreeRect<TCoord> rect;
    RTreeNode<TData, TCoord, kMaxNodes>* child;
    TData data;
};

// level is 0 for a leaf and one more for each level above; a node fresh
// from the pool has count 0 and level -1 until its user sets the level.
//
// The entries are stored side by side, one array per rectangle side, so
// that the tests of one node compare all its rectangles at once, four to a
// vector; each array has room for whole vectors, and the lanes from count
// on hold anything (every test masks them off). child is used in inner
// nodes, data in leaves.
template <typename TData, typename TCoord, int32_t kMaxNodes>
struct RTreeNode {
    typedef RTreeBranch<TData, TCoord, kMaxNodes> Branch;
    static constexpr int32_t kLanes = (kMaxNodes + 3) / 4 * 4;

    int32_t count;
    int32_t level;
    TCoord minX[kLanes];
    TCoord minY[kLanes];
    TCoord maxX[kLanes];
    TCoord maxY[kLanes];
    RTreeNode* child[kMaxNodes];
    TData data[kMaxNodes];

    RTreeRect<TCoord> RectAt(int32_t i) const { return RTreeRect<TCoord>{minX[i], minY[i], maxX[i], maxY[i]}; }

    void SetRect(int32_t i, const RTreeRect<TCoord>& rect)
    {
        minX[i] = rect.minX;
        minY[i] = rect.minY;
        maxX[i] = rect.maxX;
        maxY[i] = rect.maxY;
    }

    Branch Entry(int32_t i) const { return Branch{RectAt(i), child[i], data[i]}; }

    void SetEntry(int32_t i, const Branch& entry)
    {
        SetRect(i, entry.rect);
        child[i] = entry.child;
        data[i] = entry.data;
    }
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
    static_assert(kMinNodes >= 1 && kMinNodes * 2 <= kMaxNodes + 1 && kMaxNodes < 32);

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
        return RemoveUnder([&rect](const Node* node) { return OverlapMask(node, rect); }, data);
    }

    // As Remove, looking only under inner entries whose rectangle contains
    // rect. An entry still under the rectangle it was entered with is found
    // as Remove finds it (every inner rectangle contains its child's), along
    // far fewer paths; one whose rectangle has changed may be missed, which
    // Remove over the whole cover then finds. The tree afterwards is the
    // same either way: a datum has one entry.
    bool RemoveContained(const Rect& rect, TData data)
    {
        return RemoveUnder([&rect](const Node* node) { return ContainingMask(node, rect); }, data);
    }

    // The removal under the inner entries that qualify; qualifying(node)
    // answers the mask of a node's qualifying entries, bit i for entry i.
    template <typename TQualifying>
    bool RemoveUnder(const TQualifying& qualifying, TData data)
    {
        SReinsertList dissolved;
        if (!RemoveFrom(qualifying, data, m_root, &dissolved)) return false;
        for (int32_t i = dissolved.count - 1; i >= 0; --i) {
            Node* node = dissolved.nodes[i];
            for (int32_t j = 0; j < node->count; ++j) Insert(node->Entry(j), &m_root, node->level);
            m_pool.Free(node);
        }
        if (m_root->count == 1 && m_root->level > 0) {
            Node* old = m_root;
            m_root = old->child[0];
            m_pool.Free(old);
        }
        return true;
    }

    // Calls the callback with every leaf datum under node whose rectangle
    // overlaps rect, adding one to *count for each; false as soon as a
    // callback answers false. A null callback only counts.
    bool Search(const Node* node, const Rect& rect, int32_t* count, Callback callback, void* context) const
    {
        return Walk(node, [&rect](const Node* n) { return OverlapMask(n, rect); }, count, callback, context);
    }

    // As Search, for the leaf entries whose rectangle the segment crosses
    // (SegmentCrossesRect).
    bool SearchSegment(const Node* node, const RTreeSegment& segment, int32_t* count, Callback callback,
                       void* context) const
    {
        const auto crossed = [&segment](const Node* n) {
            uint32_t mask = 0;
            for (int32_t i = 0; i < n->count; ++i) mask |= uint32_t(SegmentCrossesRect(segment, n->RectAt(i))) << i;
            return mask;
        };
        return Walk(node, crossed, count, callback, context);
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
        Rect cover = node->RectAt(0);
        for (int32_t i = 1; i < node->count; ++i) cover = Combine(cover, node->RectAt(i));
        return cover;
    }

    // The entries of the node whose rectangle overlaps rect (Overlap), bit
    // i for entry i.
    static uint32_t OverlapMask(const Node* node, const Rect& rect)
    {
#if RTREE_VECTORS
        if constexpr (kVectors) {
            const __m128i qMinX = _mm_set1_epi32(rect.minX), qMinY = _mm_set1_epi32(rect.minY);
            const __m128i qMaxX = _mm_set1_epi32(rect.maxX), qMaxY = _mm_set1_epi32(rect.maxY);
            uint32_t apart = 0;
            for (int32_t v = 0; v < Node::kLanes; v += 4) {
                const __m128i x = _mm_or_si128(_mm_cmpgt_epi32(Lanes(node->minX, v), qMaxX),
                                               _mm_cmpgt_epi32(qMinX, Lanes(node->maxX, v)));
                const __m128i y = _mm_or_si128(_mm_cmpgt_epi32(Lanes(node->minY, v), qMaxY),
                                               _mm_cmpgt_epi32(qMinY, Lanes(node->maxY, v)));
                apart |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(x, y)))) << v;
            }
            return ~apart & UsedMask(node);
        }
#endif
        uint32_t mask = 0;
        for (int32_t i = 0; i < node->count; ++i) mask |= uint32_t(Overlap(node->RectAt(i), rect)) << i;
        return mask;
    }

    // The entries of the node whose rectangle contains rect (Contains), bit
    // i for entry i.
    static uint32_t ContainingMask(const Node* node, const Rect& rect)
    {
#if RTREE_VECTORS
        if constexpr (kVectors) {
            const __m128i qMinX = _mm_set1_epi32(rect.minX), qMinY = _mm_set1_epi32(rect.minY);
            const __m128i qMaxX = _mm_set1_epi32(rect.maxX), qMaxY = _mm_set1_epi32(rect.maxY);
            uint32_t outside = 0;
            for (int32_t v = 0; v < Node::kLanes; v += 4) {
                const __m128i x = _mm_or_si128(_mm_cmpgt_epi32(Lanes(node->minX, v), qMinX),
                                               _mm_cmpgt_epi32(qMaxX, Lanes(node->maxX, v)));
                const __m128i y = _mm_or_si128(_mm_cmpgt_epi32(Lanes(node->minY, v), qMinY),
                                               _mm_cmpgt_epi32(qMaxY, Lanes(node->maxY, v)));
                outside |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(x, y)))) << v;
            }
            return ~outside & UsedMask(node);
        }
#endif
        uint32_t mask = 0;
        for (int32_t i = 0; i < node->count; ++i) mask |= uint32_t(Contains(node->RectAt(i), rect)) << i;
        return mask;
    }

private:
    // Nodes dissolved by one removal, at most one a level; the last added
    // (the highest) is the front.
    struct SReinsertList {
        Node* nodes[64];
        int32_t count = 0;
    };

    static uint32_t UsedMask(const Node* node) { return (uint32_t(1) << node->count) - 1; }

    // ------------------------------------------------------- vectors ---

    // The vector forms need 32-bit coordinates; with single-precision
    // areas, the choice of a branch computes the areas four at a time
    // exactly as Area does one at a time.
#if RTREE_VECTORS
    static constexpr bool kVectors = std::is_same_v<TCoord, int32_t>;
    static constexpr bool kVectorAreas = kVectors && std::is_same_v<TArea, float>;

    // Lanes v to v + 3 of one side's array (no alignment assumed: pool
    // blocks are only 8-byte aligned).
    [[gnu::always_inline]] static __m128i Lanes(const TCoord* side, int32_t v)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(side + v));
    }

    [[gnu::always_inline]] static __m128i Min32(__m128i a, __m128i b)
    {
        const __m128i aGreater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(aGreater, b), _mm_andnot_si128(aGreater, a));
    }

    [[gnu::always_inline]] static __m128i Max32(__m128i a, __m128i b)
    {
        const __m128i aGreater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(aGreater, a), _mm_andnot_si128(aGreater, b));
    }

    // The lanes as unsigned 32-bit values, each rounded once to the
    // nearest single, as the conversion of the 64-bit difference in Area:
    // both halves convert exactly, and their sum is rounded once. A side's
    // difference max - min of a normalised rectangle is below 2^32, so its
    // 32-bit wrap-around is that value unsigned.
    [[gnu::always_inline]] static __m128 UnsignedToFloat(__m128i u)
    {
        const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(u, 16));
        const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(u, _mm_set1_epi32(0xFFFF)));
        return _mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(65536.0f)), low);
    }
#endif

    // The entry whose rectangle grows least to take rect; on equal growth
    // the smaller, then the earlier. The areas of all entries are computed
    // first, in a loop without branches.
    static int32_t ChooseBranch(const Rect& rect, const Node* node)
    {
        TArea areas[Node::kLanes], increases[Node::kLanes];
#if RTREE_VECTORS
        if constexpr (kVectorAreas) {
            const __m128i rMinX = _mm_set1_epi32(rect.minX), rMinY = _mm_set1_epi32(rect.minY);
            const __m128i rMaxX = _mm_set1_epi32(rect.maxX), rMaxY = _mm_set1_epi32(rect.maxY);
            for (int32_t v = 0; v < Node::kLanes; v += 4) {
                const __m128i minX = Lanes(node->minX, v), minY = Lanes(node->minY, v);
                const __m128i maxX = Lanes(node->maxX, v), maxY = Lanes(node->maxY, v);
                const __m128 area = _mm_mul_ps(UnsignedToFloat(_mm_sub_epi32(maxX, minX)),
                                               UnsignedToFloat(_mm_sub_epi32(maxY, minY)));
                const __m128 grown =
                    _mm_mul_ps(UnsignedToFloat(_mm_sub_epi32(Max32(maxX, rMaxX), Min32(minX, rMinX))),
                               UnsignedToFloat(_mm_sub_epi32(Max32(maxY, rMaxY), Min32(minY, rMinY))));
                _mm_storeu_ps(areas + v, area);
                _mm_storeu_ps(increases + v, _mm_sub_ps(grown, area));
            }
        } else
#endif
        {
            for (int32_t i = 0; i < node->count; ++i) {
                const Rect current = node->RectAt(i);
                areas[i] = Area(current);
                increases[i] = Area(Combine(rect, current)) - areas[i];
            }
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
        Node* child = node->child[i];
        Node* split = InsertInto(entry, child, level);
        if (split == nullptr) {
            node->SetRect(i, Combine(entry.rect, node->RectAt(i)));
            return nullptr;
        }
        node->SetRect(i, NodeCover(child));
        return AddEntry(node, Branch{NodeCover(split), split, TData{}});
    }

    // Stores the entry; a full node splits and the new sibling is answered.
    Node* AddEntry(Node* node, const Branch& entry)
    {
        if (node->count < kMaxNodes) {
            node->SetEntry(node->count++, entry);
            return nullptr;
        }
        return Split(node, entry);
    }

    static void DisconnectBranch(Node* node, int32_t index)
    {
        node->SetEntry(index, node->Entry(node->count - 1));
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
        for (int32_t i = 0; i < kMaxNodes; ++i) p.candidates[i] = node->Entry(i);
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

    template <typename TQualifying>
    bool RemoveFrom(const TQualifying& qualifying, TData data, Node* node, SReinsertList* dissolved)
    {
        if (node->level == 0) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (node->data[i] != data) continue;
                DisconnectBranch(node, i);
                return true;
            }
            return false;
        }
        for (uint32_t mask = qualifying(node); mask != 0; mask &= mask - 1) {
            const int32_t i = __builtin_ctz(mask);
            Node* child = node->child[i];
            if (!RemoveFrom(qualifying, data, child, dissolved)) continue;
            if (child->count >= kMinNodes) {
                node->SetRect(i, NodeCover(child));
            } else {
                dissolved->nodes[dissolved->count++] = child;
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    // --------------------------------------------------------- search ---

    // Entries are visited in index order; the count is read again after
    // every recursion and callback. All entries of a node are tested first,
    // without branches: that costs less than a mispredicted branch per
    // entry.
    template <typename TQualifying>
    bool Walk(const Node* node, const TQualifying& qualifying, int32_t* count, Callback callback,
              void* context) const
    {
        const bool leaf = node->level == 0;
        for (uint32_t mask = qualifying(node); mask != 0; mask &= mask - 1) {
            const int32_t i = __builtin_ctz(mask);
            if (i >= node->count) break;
            if (!leaf) {
                if (!Walk(node->child[i], qualifying, count, callback, context)) return false;
                continue;
            }
            ++*count;
            if (callback != nullptr && !callback(node->data[i], context)) return false;
        }
        return true;
    }

    // ------------------------------------------------------- checking ---

    static int32_t CountUnder(const Node* node)
    {
        if (node->level == 0) return node->count;
        int32_t total = 0;
        for (int32_t i = 0; i < node->count; ++i) total += CountUnder(node->child[i]);
        return total;
    }

    static bool ValidateUnder(const Node* node)
    {
        if (node->level == 0) return true;
        for (int32_t i = 0; i < node->count; ++i) {
            const Node* child = node->child[i];
            if (child == nullptr || child->level != node->level - 1) return false;
            if (child->count < kMinNodes || child->count > kMaxNodes) return false;
            for (int32_t j = 0; j < child->count; ++j)
                if (!Contains(node->RectAt(i), child->RectAt(j))) return false;
            if (!ValidateUnder(child)) return false;
        }
        return true;
    }

    RTreeNodePool<Node> m_pool;
    Node* m_root;
};
