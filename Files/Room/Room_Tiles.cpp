/*
 * Keeps a room's legacy tiles in one growable array and edits them by index, by id or by depth,
 * where a layer is simply the set of tiles with one depth. Removals go through RemoveWhere and the
 * other layer edits through ForLayer. Removing or sorting moves tiles to other indices, so an
 * index holds only until the next such call, while the id travels with its tile.
 */
#include "Room/Room_Tiles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"

namespace {

constexpr int32_t kTileGrowth = 10;
constexpr uint32_t kBlendMask = 0x00FFFFFF;

// Descending depth, with depths that are not numbers after every other:
// a strict weak order even when NaN is present, which the plain
// comparison is not.
bool DrawsBefore(const SRoomTile& a, const SRoomTile& b)
{
    // Two NaN depths thus compare as equal, neither before the other.
    if (std::isnan(a.depth)) return false;
    return std::isnan(b.depth) || a.depth > b.depth;
}

bool OfDepth(const SRoomTile& tile, float depth)
{
    // Exact comparison: a tile whose depth is NaN belongs to no layer, even when NaN is asked for.
    return tile.depth == depth;
}

}  // namespace

SRoomTile RoomTile_FromRecord(const SRoomTileRecord& record)
{
    SRoomTile tile = {};
    tile.x = float(record.x);
    tile.y = float(record.y);
    tile.background = record.background;
    tile.left = record.left;
    tile.top = record.top;
    tile.width = record.width;
    tile.height = record.height;
    tile.depth = float(record.depth);
    tile.id = record.id;
    tile.xscale = record.xscale;
    tile.yscale = record.yscale;
    tile.blend = record.colour & kBlendMask;
    // The top byte is the opacity: colour 0x80FFFFFF gives blend 0xFFFFFF and alpha 128/255, about
    // 0.5.
    tile.alpha = float(record.colour >> 24) / 255.0f;
    tile.visible = true;
    return tile;
}

SRoomTileBox RoomTile_Box(const SRoomTile& tile)
{
    // A negative scale puts the far edge before x: x 100, width 32, xscale -1 gives 68, hence the
    // min and max below.
    const float farX = tile.x + float(tile.width) * tile.xscale;
    const float farY = tile.y + float(tile.height) * tile.yscale;
    return {std::min(tile.x, farX), std::min(tile.y, farY), std::max(tile.x, farX), std::max(tile.y, farY)};
}

bool RoomTile_Contains(const SRoomTile& tile, float px, float py)
{
    const SRoomTileBox box = RoomTile_Box(tile);
    // Right and bottom edges are excluded, so a point on the edge shared by two abutting tiles
    // hits just one, and a box of zero width or height contains nothing.
    return box.left <= px && px < box.right && box.top <= py && py < box.bottom;
}

// ================================================================ storage ===

CRoomTiles::~CRoomTiles()
{
    MemoryManager_Free(m_tiles);
}

SRoomTile* CRoomTiles::Get(int32_t index)
{
    return index >= 0 && index < m_count ? &m_tiles[index] : nullptr;
}

const SRoomTile* CRoomTiles::Get(int32_t index) const
{
    return index >= 0 && index < m_count ? &m_tiles[index] : nullptr;
}

bool CRoomTiles::Grow()
{
    if (m_capacity > INT32_MAX - kTileGrowth) return false;
    const int32_t capacity = m_capacity + kTileGrowth;
    void* block = MemoryManager_Realloc(m_tiles, uint64_t(capacity) * sizeof(SRoomTile), __FILE__, __LINE__);
    // Members change only after success, so a failed growth leaves count, capacity and pointer as
    // they were.
    if (block == nullptr) return false;
    m_tiles = static_cast<SRoomTile*>(block);
    m_capacity = capacity;
    return true;
}

int32_t CRoomTiles::AppendTile(const SRoomTile& tile)
{
    if (m_count == m_capacity && !Grow()) return -1;
    m_tiles[m_count] = tile;
    // Lets a FindTile for the tile just added succeed without a scan.
    m_cache = m_count;
    return m_count++;
}

int32_t CRoomTiles::AddTile(const SRoomTile& tile)
{
    const int32_t index = AppendTile(tile);
    if (index < 0) return -1;
    // Replaces whatever id the caller passed. It is drawn after the append, so a failed append
    // uses up no id; AppendTile alone keeps the given id, as loading a saved room needs.
    m_tiles[index].id = Room_NextTileId();
    return index;
}

bool CRoomTiles::CopyFrom(const CRoomTiles& source)
{
    // Clear would otherwise free the very tiles to be copied.
    if (&source == this) return true;
    Clear();
    if (source.m_count == 0) return true;
    void* block = MemoryManager_Alloc(uint64_t(source.m_capacity) * sizeof(SRoomTile), __FILE__, __LINE__, true);
    // The old tiles are already gone here, so a failed copy leaves this array empty.
    if (block == nullptr) return false;
    m_tiles = static_cast<SRoomTile*>(block);
    m_capacity = source.m_capacity;
    m_count = source.m_count;
    memcpy(m_tiles, source.m_tiles, size_t(m_count) * sizeof(SRoomTile));
    return true;
}

void CRoomTiles::Clear()
{
    MemoryManager_Free(m_tiles);
    m_tiles = nullptr;
    m_count = m_capacity = 0;
    m_cache = -1;
}

bool CRoomTiles::Validate() const
{
    return m_count >= 0 && m_count <= m_capacity && (m_tiles != nullptr) == (m_capacity > 0);
}

// ============================================================= operations ===

int32_t CRoomTiles::FindTile(int32_t id)
{
    // The remembered index may be stale after a removal or sort, so range and id are checked
    // before it is used.
    if (m_cache >= 0 && m_cache < m_count && m_tiles[m_cache].id == id) return m_cache;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_tiles[i].id != id) continue;
        m_cache = i;
        return i;
    }
    return -1;
}

template <typename F>
void CRoomTiles::RemoveWhere(F&& remove)
{
    // Compacts in place, keeping the order. The predicate sees the index from before the removal:
    // deleting 1 of 4 moves 2 to 1 and 3 to 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if (!remove(i, m_tiles[i])) m_tiles[kept++] = m_tiles[i];
    m_count = kept;
    // An empty array gives up its block and its capacity together, as Validate demands.
    if (m_count == 0) {
        MemoryManager_Free(m_tiles);
        m_tiles = nullptr;
        m_capacity = 0;
    }
}

void CRoomTiles::DeleteTile(int32_t index)
{
    if (index < 0 || index >= m_count) return;
    RemoveWhere([index](int32_t i, const SRoomTile&) { return i == index; });
}

void CRoomTiles::SortTiles()
{
    // Once sorted, the array stays so from frame to frame.
    if (std::is_sorted(m_tiles, m_tiles + m_count, DrawsBefore)) return;
    // Stable, so tiles of equal depth keep their relative order.
    std::stable_sort(m_tiles, m_tiles + m_count, DrawsBefore);
}

template <typename F>
void CRoomTiles::ForLayer(float depth, F&& change)
{
    for (int32_t i = 0; i < m_count; ++i)
        if (OfDepth(m_tiles[i], depth)) change(m_tiles[i]);
}

void CRoomTiles::HideTileLayer(float depth)
{
    ForLayer(depth, [](SRoomTile& tile) { tile.visible = false; });
}

void CRoomTiles::ShowTileLayer(float depth)
{
    ForLayer(depth, [](SRoomTile& tile) { tile.visible = true; });
}

void CRoomTiles::ShiftTileLayer(float depth, float dx, float dy)
{
    ForLayer(depth, [dx, dy](SRoomTile& tile) {
        tile.x += dx;
        tile.y += dy;
    });
}

void CRoomTiles::SetTileLayerDepth(float depth, float newDepth)
{
    // Tiles already at newDepth merge with the moved ones, and the array is not re-sorted here.
    ForLayer(depth, [newDepth](SRoomTile& tile) { tile.depth = newDepth; });
}

void CRoomTiles::DeleteTileLayer(float depth)
{
    RemoveWhere([depth](int32_t, const SRoomTile& tile) { return OfDepth(tile, depth); });
}

void CRoomTiles::DeleteTileInLayerAt(float depth, float px, float py)
{
    // Removes every tile of the layer under the point, where FindTileInLayer picks one.
    RemoveWhere([=](int32_t, const SRoomTile& tile) { return OfDepth(tile, depth) && RoomTile_Contains(tile, px, py); });
}

int32_t CRoomTiles::FindTileInLayer(float depth, float px, float py) const
{
    int32_t nearest = -1;
    double nearestDistance = 0.0;
    for (int32_t i = 0; i < m_count; ++i) {
        const SRoomTile& tile = m_tiles[i];
        if (!OfDepth(tile, depth) || !RoomTile_Contains(tile, px, py)) continue;
        const SRoomTileBox box = RoomTile_Box(tile);
        const double dx = (double(box.left) + double(box.right)) / 2.0 - double(px);
        const double dy = (double(box.top) + double(box.bottom)) / 2.0 - double(py);
        const double distance = dx * dx + dy * dy;
        // Squared distance to the box centre is enough for comparing. On a tie the lower index
        // stays: centres 16 and 32 with px 24 and equal heights both give 64, so the first wins.
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}
