// Legacy tiles of a running room: the array operations against a plain
// reference model over random sequences, and the cases that pin down the
// box, the order and the array's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Room/Room.h"
#include "Room/Room_Main.h"
#include "Room/Room_Tiles.h"

namespace {

// Exercises the tile array of a room in two ways. A random test drives CRoomTiles and the plain
// SModel through the same operations and compares contents, answers and storage after each step,
// so a disagreement shows up at the step that caused it. The other tests fix single cases by hand:
// id numbering, the lookup cache, sort order, box edges, nearest-centre search, array growth and
// release, and copying. Tiles added with AddTile take their ids from one counter outside the
// array, which is why the tests share a fixture that saves the counter and puts it back.
SRoomTile Tile(float x, float y, int32_t width, int32_t height, float depth, float xscale = 1.0f, float yscale = 1.0f)
{
    // Zeroing leaves left, top and id at 0; a test that cares about the id sets it afterwards or
    // lets AddTile number the tile.
    SRoomTile tile = {};
    tile.x = x;
    tile.y = y;
    tile.background = 3;
    tile.width = width;
    tile.height = height;
    tile.depth = depth;
    tile.xscale = xscale;
    tile.yscale = yscale;
    tile.blend = 0xFFFFFF;
    tile.alpha = 1.0f;
    tile.visible = true;
    return tile;
}

bool SameTile(const SRoomTile& a, const SRoomTile& b)
{
    // Floats are compared exactly, which works because both sides do the same exactly
    // representable arithmetic. A NaN in any field would make a tile differ even from itself.
    return a.x == b.x && a.y == b.y && a.background == b.background && a.left == b.left && a.top == b.top &&
           a.width == b.width && a.height == b.height && a.depth == b.depth && a.id == b.id &&
           a.xscale == b.xscale && a.yscale == b.yscale && a.blend == b.blend && a.alpha == b.alpha &&
           a.visible == b.visible;
}

std::vector<int32_t> IdsOf(const CRoomTiles& tiles)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < tiles.Count(); ++i) ids.push_back(tiles.Get(i)->id);
    return ids;
}

// The reference: a vector and the rules written out plainly.
struct SModel {
    std::vector<SRoomTile> tiles;
    int32_t lastId;

    // The box is half-open: the smaller edge belongs to it, the larger does not. A negative scale
    // puts x2 or y2 before the origin, hence min and max: x 10, width 16, xscale -1 gives x2 = -6
    // and the range -6 up to but not including 10.
    static bool Inside(const SRoomTile& t, float px, float py)
    {
        const float x2 = t.x + float(t.width) * t.xscale;
        const float y2 = t.y + float(t.height) * t.yscale;
        return std::min(t.x, x2) <= px && px < std::max(t.x, x2) && std::min(t.y, y2) <= py &&
               py < std::max(t.y, y2);
    }
    // Works on its own copy, so the caller's tile keeps its id. The counter holds the last id
    // given out, so it is raised before use.
    int32_t Add(SRoomTile tile)
    {
        tile.id = ++lastId;
        tiles.push_back(tile);
        return int32_t(tiles.size()) - 1;
    }
    // Scans from the front. Ids within one model are unique because each comes from a fresh count,
    // so a cached lookup in the real array cannot give a different answer.
    int32_t Find(int32_t id) const
    {
        for (size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i].id == id) return int32_t(i);
        return -1;
    }
    // An index below 0 or past the end is ignored; the sign is tested first because the cast would
    // turn a negative index into a huge one.
    void Delete(int32_t index)
    {
        if (index >= 0 && size_t(index) < tiles.size()) tiles.erase(tiles.begin() + index);
    }
    // Larger depths come first and equal depths keep their order. The comparison is not a valid
    // ordering for NaN, so model depths must be real numbers.
    void Sort()
    {
        std::stable_sort(tiles.begin(), tiles.end(), [](const SRoomTile& a, const SRoomTile& b) { return a.depth > b.depth; });
    }
    template <typename F>
    void Erase(F&& test)
    {
        tiles.erase(std::remove_if(tiles.begin(), tiles.end(), test), tiles.end());
    }
    // Measures from the point to each box centre using the signed scale, so a mirrored tile's
    // centre falls on its mirrored side: x 16, width 16, xscale -1 gives 8. The strict comparison
    // keeps the lower index on a tie, and -1 means no tile of that depth contains the point.
    int32_t FindInLayer(float depth, float px, float py) const
    {
        int32_t best = -1;
        double bestDistance = 1e300;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const SRoomTile& t = tiles[i];
            if (t.depth != depth || !Inside(t, px, py)) continue;
            const double cx = double(t.x) + double(t.width) * t.xscale / 2.0;
            const double cy = double(t.y) + double(t.height) * t.yscale / 2.0;
            const double d = (cx - px) * (cx - px) + (cy - py) * (cy - py);
            if (d < bestDistance) {
                best = int32_t(i);
                bestDistance = d;
            }
        }
        return best;
    }
};

class RoomTilesTest : public ::testing::Test {
protected:
    // The counter outlives each test. TearDown also runs after a failed ASSERT has left the test
    // body early, so the old value still comes back.
    void SetUp() override { m_savedLastId = Room_GetLastTileId(); }
    void TearDown() override { Room_SetLastTileId(m_savedLastId); }

private:
    int32_t m_savedLastId = 0;
};

}  // namespace

// Random sequences of every operation; after each the array, the answers
// and the tile id counter agree with the model. Depths, positions and
// scales are exact in float, so the box and distance arithmetic is too.
TEST_F(RoomTilesTest, AgreesWithTheModel)
{
    const float kDepths[] = {100.0f, 50.0f, 0.0f, -10.0f};
    const float kScales[] = {1.0f, -1.0f, 2.0f, 0.5f, -2.0f};
    // Fixed seeds let the same build replay a failing sequence from the seed and step in the
    // message.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        std::mt19937 random(seed);
        // Yields 0 to n - 1; n must be above 0 because it is the divisor.
        auto pick = [&random](int32_t n) { return int32_t(random() % uint32_t(n)); };
        // Each seed numbers from its own thousand, so at most 400 additions never reach the next
        // seed's range. The model must read the counter after this line to start level with it.
        Room_SetLastTileId(int32_t(1000 * seed));
        SModel model{{}, Room_GetLastTileId()};
        CRoomTiles tiles;
        for (int32_t step = 0; step < 400; ++step) {
            const float depth = kDepths[pick(4)];
            const float px = float(pick(128) - 32) + 0.5f * float(pick(2));
            const float py = float(pick(128) - 32) + 0.5f * float(pick(2));
            // A few dozen tiles first, so that sorts meet long arrays.
            const int32_t op = step < 40 ? 0 : pick(11);
            // Values 0 and 1 both add a tile, and 10 has no label of its own and lands in the
            // default case.
            switch (op) {
            case 0:
            case 1: {
                const SRoomTile tile =
                    Tile(float(pick(64)), float(pick(64)), 1 + pick(32), 1 + pick(32), depth, kScales[pick(5)], kScales[pick(5)]);
                ASSERT_EQ(tiles.AddTile(tile), model.Add(tile));
                break;
            }
            case 2: {
                // Reaches from the newest id back to 11 before it, so the lookup meets both
                // present tiles and ids already deleted.
                const int32_t id = model.lastId - pick(12);
                ASSERT_EQ(tiles.FindTile(id), model.Find(id)) << id;
                break;
            }
            case 3: {
                // Runs from -1 to the tile count, so both ends lie just outside the array: with 5
                // tiles the range is -1 to 5.
                const int32_t index = pick(int32_t(model.tiles.size()) + 2) - 1;
                tiles.DeleteTile(index);
                model.Delete(index);
                break;
            }
            case 4:
                tiles.SortTiles();
                model.Sort();
                break;
            case 5: {
                // May equal the hidden depth. Hiding comes first on both sides, so the tiles then
                // end up visible.
                const float shown = kDepths[pick(4)];
                tiles.HideTileLayer(depth);
                tiles.ShowTileLayer(shown);
                for (SRoomTile& t : model.tiles) {
                    if (t.depth == depth) t.visible = false;
                    if (t.depth == shown) t.visible = true;
                }
                break;
            }
            case 6:
                tiles.DeleteTileLayer(depth);
                model.Erase([depth](const SRoomTile& t) { return t.depth == depth; });
                break;
            case 7:
                tiles.ShiftTileLayer(depth, px, -py);
                for (SRoomTile& t : model.tiles) {
                    if (t.depth != depth) continue;
                    t.x += px;
                    t.y -= py;
                }
                break;
            case 8:
                ASSERT_EQ(tiles.FindTileInLayer(depth, px, py), model.FindInLayer(depth, px, py));
                break;
            case 9:
                tiles.DeleteTileInLayerAt(depth, px, py);
                // Every tile of the layer under the point goes, not just the nearest one.
                model.Erase([=](const SRoomTile& t) { return t.depth == depth && SModel::Inside(t, px, py); });
                break;
            default: {
                const float newDepth = kDepths[pick(4)];
                // The layer may merge into one that exists already. Tiles keep their places until
                // the next sort, which the element-by-element comparison below confirms.
                tiles.SetTileLayerDepth(depth, newDepth);
                for (SRoomTile& t : model.tiles)
                    if (t.depth == depth) t.depth = newDepth;
                break;
            }
            }
            ASSERT_TRUE(tiles.Validate()) << "seed " << seed << " step " << step;
            // Must hold before the loop below, which uses the array's count to index the model.
            ASSERT_EQ(tiles.Count(), int32_t(model.tiles.size())) << "seed " << seed << " step " << step;
            for (int32_t i = 0; i < tiles.Count(); ++i)
                ASSERT_TRUE(SameTile(*tiles.Get(i), model.tiles[size_t(i)])) << "seed " << seed << " step " << step << " tile " << i;
            ASSERT_EQ(Room_GetLastTileId(), model.lastId);
            // Checks both directions: no tiles means no storage, and no storage means no tiles.
            ASSERT_EQ(tiles.Count() == 0, tiles.Capacity() == 0) << "an empty array is freed";
        }
    }
}

TEST_F(RoomTilesTest, IdsComeFromTheRoomCounter)
{
    // The next id is one above the counter, so the two additions get 42 and 43 and the 7 set in
    // the tile is overwritten.
    Room_SetLastTileId(41);
    CRoomTiles tiles;
    SRoomTile given = Tile(0, 0, 8, 8, 0);
    given.id = 7;
    EXPECT_EQ(tiles.AddTile(given), 0);
    EXPECT_EQ(tiles.AddTile(given), 1);
    EXPECT_EQ(IdsOf(tiles), (std::vector<int32_t>{42, 43}));
    EXPECT_EQ(Room_GetLastTileId(), 43);

    // Tiles of a placed record or a saved game keep their ids and take none.
    EXPECT_EQ(tiles.AppendTile(given), 2);
    EXPECT_EQ(tiles.Get(2)->id, 7);
    EXPECT_EQ(Room_GetLastTileId(), 43);
}

TEST_F(RoomTilesTest, FindAsksTheCacheFirst)
{
    CRoomTiles tiles;
    SRoomTile twin = Tile(0, 0, 8, 8, 0);
    twin.id = 5;
    tiles.AppendTile(twin);
    tiles.AppendTile(Tile(0, 0, 8, 8, 0));
    EXPECT_EQ(tiles.AppendTile(twin), 2);
    EXPECT_EQ(tiles.Cache(), 2);
    // Two tiles share the id: the one just added answers, not the first.
    EXPECT_EQ(tiles.FindTile(5), 2);
    // The second twin moves from index 2 to 1 and the count drops to 2, so the remembered index 2
    // is no longer valid. The search then starts from the front, finds the first twin at 0 and
    // remembers that.
    tiles.DeleteTile(1);
    EXPECT_EQ(tiles.FindTile(5), 0) << "the cache now points past the array";
    EXPECT_EQ(tiles.Cache(), 0);
    EXPECT_EQ(tiles.FindTile(6), -1);
    EXPECT_EQ(tiles.Cache(), 0) << "a miss keeps the cache";
    tiles.Clear();
    EXPECT_EQ(tiles.Cache(), -1);
    EXPECT_EQ(tiles.FindTile(5), -1);
}

TEST_F(RoomTilesTest, SortIsStableAndDescending)
{
    struct SCase {
        std::vector<float> depths;
        std::vector<int32_t> order;  // original indices after the sort
    } cases[] = {
        {{100.0f, 0.0f, 100.0f, 50.0f}, {0, 2, 3, 1}},
        {{-5.0f, -5.0f, -5.0f}, {0, 1, 2}},
        {{}, {}},
        {{}, {}},  // filled below
        // A depth that is not a number goes last, its own kind in order.
        {{NAN, 3.0f, NAN, 7.0f, -0.0f, 0.0f}, {3, 1, 4, 5, 0, 2}},
    };
    // Long enough that a sort which is not stable shows it.
    SCase& longRun = cases[3];
    // Depths repeat 0, 1, 2, giving 30 tiles of each. The expected order is 2, 5, 8 up to 89, then
    // 1, 4, 7 and so on, then 0, 3, 6.
    for (int32_t i = 0; i < 90; ++i) longRun.depths.push_back(float(i % 3));
    for (int32_t depth = 2; depth >= 0; --depth)
        for (int32_t i = depth; i < 90; i += 3) longRun.order.push_back(i);
    for (const SCase& c : cases) {
        CRoomTiles tiles;
        for (size_t i = 0; i < c.depths.size(); ++i) {
            SRoomTile tile = Tile(0, 0, 1, 1, c.depths[i]);
            // The id records the original index, and AppendTile keeps it, so the ids read back
            // after the sort are the permutation itself.
            tile.id = int32_t(i);
            tiles.AppendTile(tile);
        }
        tiles.SortTiles();
        EXPECT_EQ(IdsOf(tiles), c.order);
        tiles.SortTiles();
        EXPECT_EQ(IdsOf(tiles), c.order) << "sorting again changes nothing";
    }
}

TEST_F(RoomTilesTest, BoxesWithEveryScale)
{
    struct SCase {
        SRoomTile tile;
        float px;
        float py;
        bool inside;
    } cases[] = {
        {Tile(10, 10, 16, 16, 0), 10.0f, 10.0f, true},
        {Tile(10, 10, 16, 16, 0), 25.9f, 25.9f, true},
        {Tile(10, 10, 16, 16, 0), 26.0f, 10.0f, false},
        {Tile(10, 10, 16, 16, 0), 9.99f, 10.0f, false},
        {Tile(10, 10, 16, 16, 0, -1.0f), -6.0f, 12.0f, true},
        {Tile(10, 10, 16, 16, 0, -1.0f), 9.99f, 12.0f, true},
        {Tile(10, 10, 16, 16, 0, -1.0f), 10.0f, 12.0f, false},
        {Tile(10, 10, 16, 16, 0, -1.0f), -6.01f, 12.0f, false},
        {Tile(10, 10, 16, 16, 0, 1.0f, -2.0f), 12.0f, -22.0f, true},
        {Tile(10, 10, 16, 16, 0, 1.0f, -2.0f), 12.0f, 10.0f, false},
        {Tile(10, 10, 16, 16, 0, 0.0f), 10.0f, 12.0f, false},  // no width left
    };
    for (const SCase& c : cases)
        EXPECT_EQ(RoomTile_Contains(c.tile, c.px, c.py), c.inside) << c.tile.xscale << " " << c.px << "," << c.py;

    // Mirrored on both axes: x runs from 10 to 10 - 16 = -6 and y from 10 to 10 - 4 = 6. The box
    // comes back with its edges already in ascending order.
    const SRoomTileBox box = RoomTile_Box(Tile(10, 10, 16, 8, 0, -1.0f, -0.5f));
    EXPECT_EQ(box.left, -6.0f);
    EXPECT_EQ(box.right, 10.0f);
    EXPECT_EQ(box.top, 6.0f);
    EXPECT_EQ(box.bottom, 10.0f);
}

// The nearest box centre wins; a mirrored tile's centre lies on its
// mirrored side; equal distances go to the lower index.
TEST_F(RoomTilesTest, FindInLayerTakesTheNearestCentre)
{
    CRoomTiles tiles;
    tiles.AddTile(Tile(0, 0, 20, 20, 5));           // centre (10, 10)
    tiles.AddTile(Tile(16, 0, 16, 16, 5, -1.0f));   // box 0..16, centre (8, 8)
    tiles.AddTile(Tile(0, 0, 40, 40, 6));           // another depth
    tiles.AddTile(Tile(0, 0, 16, 16, 5));           // the same centre as index 1
    // Squared distances are 18 to index 0 and 2 to both 1 and 3, so the tie goes to 1.
    EXPECT_EQ(tiles.FindTileInLayer(5.0f, 7.0f, 7.0f), 1);
    EXPECT_EQ(tiles.FindTileInLayer(5.0f, 12.0f, 12.0f), 0);
    // Index 0 wins despite its distant centre, because x 18 lies outside the two 16-wide boxes.
    EXPECT_EQ(tiles.FindTileInLayer(5.0f, 18.0f, 2.0f), 0);
    EXPECT_EQ(tiles.FindTileInLayer(6.0f, 7.0f, 7.0f), 2);
    // The point is inside the 40-wide tile, but that one has depth 6.
    EXPECT_EQ(tiles.FindTileInLayer(5.0f, 30.0f, 30.0f), -1);
    EXPECT_EQ(tiles.FindTileInLayer(7.0f, 7.0f, 7.0f), -1);
}

TEST_F(RoomTilesTest, TheArrayLivesWhileItHoldsTiles)
{
    CRoomTiles tiles;
    // The eleventh tile overflows the first block of 10, which takes the capacity to 20.
    for (int32_t i = 0; i < 11; ++i) tiles.AddTile(Tile(float(i), 0, 4, 4, 1));
    EXPECT_EQ(tiles.Capacity(), 20) << "grows by 10";
    // The tile at x 3 starts beyond 2.5, so three of the eleven go. Storage does not shrink while
    // tiles remain.
    tiles.DeleteTileInLayerAt(1.0f, 2.5f, 1.0f);  // tiles at x 0, 1 and 2 contain it
    EXPECT_EQ(tiles.Count(), 8);
    EXPECT_EQ(tiles.Get(0)->x, 3.0f) << "the rest keep their order";
    EXPECT_EQ(tiles.Capacity(), 20);
    tiles.DeleteTileLayer(1.0f);
    EXPECT_EQ(tiles.Count(), 0);
    EXPECT_EQ(tiles.Capacity(), 0);
    EXPECT_TRUE(tiles.Validate());

    EXPECT_EQ(tiles.AddTile(Tile(0, 0, 4, 4, 1)), 0);
    EXPECT_EQ(tiles.Capacity(), 10) << "a new array";
    tiles.DeleteTile(1);
    tiles.DeleteTile(-1);
    EXPECT_EQ(tiles.Count(), 1) << "an index outside the array does nothing";
    tiles.DeleteTile(0);
    EXPECT_EQ(tiles.Capacity(), 0) << "deleting the last tile frees the array";
    EXPECT_EQ(tiles.Get(0), nullptr);
    EXPECT_TRUE(tiles.Validate());
}

TEST_F(RoomTilesTest, PlacedRecordsAndCopies)
{
    // The last value packs two things: the low 24 bits are the blend colour, and the top byte,
    // 0x80 or 128, becomes alpha as 128 / 255.
    const SRoomTileRecord record = {-4, 12, 2, 8, 16, 32, 24, -100, 77, -1.0f, 0.5f, 0x80FF8040u};
    const SRoomTile tile = RoomTile_FromRecord(record);
    EXPECT_EQ(tile.x, -4.0f);
    EXPECT_EQ(tile.y, 12.0f);
    EXPECT_EQ(tile.background, 2);
    EXPECT_EQ(tile.left, 8);
    EXPECT_EQ(tile.top, 16);
    EXPECT_EQ(tile.width, 32);
    EXPECT_EQ(tile.height, 24);
    EXPECT_EQ(tile.depth, -100.0f);
    EXPECT_EQ(tile.id, 77);
    EXPECT_EQ(tile.xscale, -1.0f);
    EXPECT_EQ(tile.yscale, 0.5f);
    EXPECT_EQ(tile.blend, 0xFF8040u);
    EXPECT_EQ(tile.alpha, 128.0f / 255.0f);
    EXPECT_TRUE(tile.visible);

    // A running room's tiles: the room's array, copied for another room.
    CRoom room;
    Room_SetLastTileId(500);
    // A placed tile keeps its 77 and leaves the counter at 500, so the AddTile after it gets 501
    // although its argument also carries 77.
    EXPECT_EQ(room.tiles.AddPlacedTile(record), 0);
    EXPECT_EQ(room.tiles.AddTile(tile), 1);
    EXPECT_EQ(IdsOf(room.tiles), (std::vector<int32_t>{77, 501}));

    CRoomTiles copy;
    // Gives the target a tile beforehand, so a count of 2 after the copy shows that the old
    // contents are replaced, not added to.
    copy.AddTile(Tile(0, 0, 1, 1, 0));
    ASSERT_TRUE(copy.CopyFrom(room.tiles));
    ASSERT_EQ(copy.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) EXPECT_TRUE(SameTile(*copy.Get(i), *room.tiles.Get(i)));
    EXPECT_EQ(copy.Cache(), -1);
    copy.Get(0)->x = 99.0f;
    EXPECT_EQ(room.tiles.Get(0)->x, -4.0f) << "the copy owns its tiles";
    CRoomTiles none;
    // Copying an empty array over a filled one must release the storage as well as the tiles.
    ASSERT_TRUE(copy.CopyFrom(none));
    EXPECT_EQ(copy.Capacity(), 0);
    EXPECT_TRUE(copy.Validate());
}
