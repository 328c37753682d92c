// Legacy tiles of a running room: rectangles cut from a background image,
// placed at a position and depth, scaled and tinted. A running room keeps
// them in one array; a tile layer is no record of its own but the set of
// tiles that share one depth (compared as float).
//
// Invariants (Validate): 0 <= count <= capacity; the block exists exactly
// when capacity is above 0, and it is freed whenever the last tile goes.
// The cache is a hint for FindTile and may point anywhere.
//
// Main thread only.
#pragma once

#include <cstdint>

// A placed tile of a room definition, as the ROOM chunk's 48-byte record
// holds it: the colour word's low 24 bits are the blend, its top 8 bits
// the alpha times 255.
struct SRoomTileRecord {
    int32_t x;
    int32_t y;
    int32_t background;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t id;
    float xscale;
    float yscale;
    uint32_t colour;
};

struct SRoomTile {
    float x;
    float y;
    int32_t background;
    int32_t left;  // source rectangle, pixels of the background
    int32_t top;
    int32_t width;
    int32_t height;
    float depth;
    int32_t id;
    float xscale;
    float yscale;
    uint32_t blend;  // 0x00BBGGRR
    float alpha;     // 0 to 1
    bool visible;
};

// The runtime tile a placed record starts as: visible, its id kept.
SRoomTile RoomTile_FromRecord(const SRoomTileRecord& record);

// The tile's box in room pixels; a negative scale mirrors it about x or y.
// A point is inside when left <= px < right and top <= py < bottom.
struct SRoomTileBox {
    float left;
    float top;
    float right;
    float bottom;
};
SRoomTileBox RoomTile_Box(const SRoomTile& tile);
bool RoomTile_Contains(const SRoomTile& tile, float px, float py);

class CRoomTiles {
public:
    CRoomTiles() = default;
    ~CRoomTiles();
    CRoomTiles(const CRoomTiles&) = delete;
    CRoomTiles& operator=(const CRoomTiles&) = delete;

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    // The tile most recently added or found; -1 after Clear.
    int32_t Cache() const { return m_cache; }
    // The tile at the index, null outside the array. Valid until the array
    // next changes size.
    SRoomTile* Get(int32_t index);
    const SRoomTile* Get(int32_t index) const;

    // Appends a copy of the tile with the next tile id (Room_NextTileId
    // raises the room module's counter); answers the new index, -1 without
    // memory (no id is taken then). The array grows by 10 tiles when full.
    int32_t AddTile(const SRoomTile& tile);
    // Appends a copy keeping its id and leaving the counter alone (room
    // start, saved games); answers the index or -1.
    int32_t AppendTile(const SRoomTile& tile);
    int32_t AddPlacedTile(const SRoomTileRecord& record) { return AppendTile(RoomTile_FromRecord(record)); }
    // Replaces the tiles by copies of the source's; false, leaving this
    // empty, without memory.
    bool CopyFrom(const CRoomTiles& source);
    // Frees the array; the cache becomes -1.
    void Clear();

    // The index of the tile with the id, -1 when none. The cache is asked
    // first, then the array from index 0; a hit becomes the cache.
    int32_t FindTile(int32_t id);
    // An index outside the array does nothing; the order of the rest stays.
    void DeleteTile(int32_t index);
    // Stable, by descending depth: the first tile has the largest. A depth
    // that is not a number sorts after all others.
    void SortTiles();

    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void DeleteTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    // Among the tiles of the depth containing the point, the one whose box
    // centre is nearest to it (the lower index on a tie); -1 when none.
    int32_t FindTileInLayer(float depth, float px, float py) const;
    // Removes every tile of the depth that contains the point.
    void DeleteTileInLayerAt(float depth, float px, float py);

    bool Validate() const;

private:
    bool Grow();
    // Keeps the tiles the predicate refuses, in order; frees the array
    // when none remain.
    template <typename F>
    void RemoveWhere(F&& remove);
    template <typename F>
    void ForLayer(float depth, F&& change);

    SRoomTile* m_tiles = nullptr;  // memory-manager block of m_capacity tiles
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_cache = -1;
};
