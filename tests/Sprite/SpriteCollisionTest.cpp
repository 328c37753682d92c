// Precise collision of sprites read from "SPRT" records with packed masks:
// the sprite's tests and PreciseCollision against the numpy model of the
// frame mapping, and the instance collision queries on such sprites.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Room/InstanceGeometry.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "support/DataFileWriter.h"
#include "support/Oracle.h"
#include "support/SpriteChunkWriter.h"
#include "../Base/InstanceTestSupport.h"
#include "../Runner/LoadTestSupport.h"
#include "MaskCollisionModel.h"

namespace {

// Three precise sprites: 8 x 6 with a mask per frame (three frames),
// 16 x 16 with one mask shared by two frames, 5 x 7 with one frame whose
// top-left quarter is empty.
struct SRecordSprites {
    // The unpacked description stays beside the written file, because Bits answers the model from
    // it while the sprites load the packed form from bytes. The image is built on the storage of
    // bytes, so bytes must be filled first and left alone afterwards.
    std::vector<SSpriteRecordFields> fields;
    std::vector<uint8_t> bytes;
    CDataImage image;

    SRecordSprites()
    {
        // A fixed seed gives the same masks on every run, so a disagreement can be repeated. The
        // sprites draw from it in list order, so changing the size or mask count of one changes
        // the masks after it.
        std::mt19937 random(31);
        auto sprite = [&](int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t frames, int32_t masks) {
            SSpriteRecordFields s;
            s.width = w, s.height = h, s.xorigin = ox, s.yorigin = oy;
            s.left = 0, s.top = 0, s.right = w - 1, s.bottom = h - 1;
            s.pageEntries.assign(size_t(frames), -1);
            for (int32_t m = 0; m < masks; ++m) {
                std::vector<uint8_t> mask(size_t(w) * size_t(h));
                // Remainders 0 and 1 of 5 set the bit, so about two pixels in five are solid and
                // both answers can come up.
                for (uint8_t& bit : mask) bit = uint8_t(random() % 5 < 2);
                s.masks.push_back(mask);
            }
            return s;
        };
        fields = {sprite(8, 6, 3, 2, 3, 3), sprite(16, 16, 8, 8, 2, 1), sprite(5, 7, 0, 6, 1, 1)};
        // Clears columns 0 and 1 of rows 0 to 2, which are indices 0, 1, 5, 6, 10 and 11 of the
        // 5-wide mask. It has to happen before the chunk is written.
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t i = 0; i < 2; ++i) fields[2].masks[0][size_t(j * 5 + i)] = 0;
        CDataFileWriter writer;
        writer.AddChunk("SPRT", SpriteChunk(fields, 0));
        bytes = writer.Build();
        image = CDataImage(bytes.data(), uint32_t(bytes.size()));
    }

    // Skips the first word of the chunk data and reads entry i of the words behind it; for i = 2
    // that is 12 bytes in. Copying the bytes works at any alignment.
    uint32_t Record(uint32_t i) const
    {
        uint32_t at;
        memcpy(&at, bytes.data() + ChunkDataOffset(bytes, 0) + 4 + 4 * i, 4);
        return at;
    }

    // The mask bits a frame of sprite s uses: frame modulo the mask count,
    // made non-negative.
    std::string Bits(size_t s, int32_t frame) const
    {
        const int32_t count = int32_t(fields[s].masks.size());
        // The remainder of a negative frame is negative in C++, hence the second step: frame -4 of
        // 3 masks gives -1, then 2. The mask count must not be zero.
        const std::vector<uint8_t>& mask = fields[s].masks[size_t(((frame % count) + count) % count)];
        std::string bits;
        for (uint8_t bit : mask) bits += char('0' + bit);
        return bits;
    }
};

// The frame number stays unwrapped for the sprite's own methods, while placed.bits already holds
// the mask it wraps to, so the model needs no frame numbers.
struct SCase {
    size_t sprite;
    int32_t frame;
    SPlaced placed;
    tagZQRECT box;
};

// Gathers the queries so that one Python run answers them together. Input line k belongs to answer
// line k, so a query must be a single line.
class CQueries {
public:
    void Add(const std::string& line, bool answer)
    {
        m_input += line + "\n";
        m_answers += answer ? "1\n" : "0\n";
    }
    void ExpectModelAgrees() const
    {
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(kCollisionModel, m_input, &out)) << out;
        EXPECT_EQ(out, m_answers);
    }

private:
    std::string m_input;
    std::string m_answers;
};

} // namespace

// Each of the 80 rounds puts four questions to one placed sprite and a fifth to a pair. The
// sprites answer at once; the model answers the 400 lines at the end.
TEST(SpriteCollision, TestsOfRecordSpritesAgreeWithTheNumpyModel)
{
    SRecordSprites file;
    CSprite sprites[3];
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(sprites[i].LoadFromChunk(file.image, file.Record(i)));
    EXPECT_TRUE(sprites[0].oneMaskPerFrame);
    EXPECT_FALSE(sprites[1].oneMaskPerFrame);

    std::mt19937 random(57);
    // 1 and 0 are listed twice so that unscaled, unrotated frames, which the model maps in their
    // own way, come up in about one placement in 27 rather than one in 125.
    const float scales[] = {1.0f, 1.0f, -1.0f, 2.0f, 0.5f, -1.5f};
    const float angles[] = {0.0f, 0.0f, 30.0f, 90.0f, -45.0f, 180.0f};
    auto place = [&]() {
        SCase c;
        c.sprite = size_t(random() % 3);
        // Runs from -4 to 4, so negative frames and frames past the last are asked for too.
        c.frame = int32_t(random() % 9) - 4;
        const CSprite& s = sprites[c.sprite];
        c.placed = {{nullptr, s.width, s.height, s.xorigin, s.yorigin, int32_t(random() % 21) - 10,
                     int32_t(random() % 21) - 10, scales[random() % 6], scales[random() % 6], angles[random() % 6]},
                    file.Bits(c.sprite, c.frame)};
        // Wide enough that the box cuts off no pixel at the largest scale, 2, at any angle. The 5
        // x 7 sprite is the tightest: its far corner lies about 15.6 from the origin and the reach
        // is 16.
        const int32_t reach = 2 * std::max(s.width, s.height) + 2;
        c.box = {c.placed.frame.x - reach, c.placed.frame.y - reach, c.placed.frame.x + reach,
                 c.placed.frame.y + reach};
        return c;
    };
    auto coordinate = [&]() { return int32_t(random() % 41) - 20; };

    CQueries queries;
    for (int32_t n = 0; n < 80; ++n) {
        SCase c = place();
        CSprite& s = sprites[c.sprite];
        const SMaskedFrame& f = c.placed.frame;
        const std::string frame = FrameText(c.placed);
        int32_t a = coordinate(), b = coordinate(), x2 = coordinate(), y2 = coordinate();
        // The added 2 keeps both half-axes of the ellipse at 1 or more even when the coordinates
        // coincide; the model divides by them.
        tagZQRECT rect = {std::min(a, x2), std::min(b, y2), std::max(a, x2) + 2, std::max(b, y2) + 2};
        queries.Add("P " + frame + " " + std::to_string(a) + " " + std::to_string(b),
                    s.PointCollision(c.frame, f.x, f.y, a, b, f.xscale, f.yscale, f.angle));
        queries.Add("R " + frame + BoxText(c.box) + BoxText(rect),
                    s.RectangleCollision(c.frame, c.box, f.x, f.y, rect, f.xscale, f.yscale, f.angle));
        queries.Add("E " + frame + BoxText(c.box) + BoxText(rect),
                    s.EllipseCollision(c.frame, c.box, f.x, f.y, rect, f.xscale, f.yscale, f.angle));
        // BoxText only serves to print the two end points here; they are not sorted, so lines run
        // in all directions.
        queries.Add("L " + frame + BoxText(c.box) + BoxText({a, b, x2, y2}),
                    s.LineCollision(c.frame, c.box, f.x, f.y, a, b, x2, y2, f.xscale, f.yscale, f.angle));
        SCase d = place();
        // Every third pair loses its rotation and every sixth its scaling as well, so all three
        // pair mappings of the model are reached. The text made earlier keeps the old values, so
        // the pair's text is built anew below.
        if (n % 3 == 0) c.placed.frame.angle = d.placed.frame.angle = 0.0f;
        if (n % 6 == 0) c.placed.frame.xscale = c.placed.frame.yscale = d.placed.frame.xscale = 1.0f;
        if (n % 6 == 0) d.placed.frame.yscale = 1.0f;
        const SMaskedFrame& g = d.placed.frame;
        const SMaskedFrame& h = c.placed.frame;
        queries.Add("S " + FrameText(c.placed) + BoxText(c.box) + " " + FrameText(d.placed) + BoxText(d.box),
                    PreciseCollision(&s, c.frame, c.box, h.x, h.y, h.xscale, h.yscale, h.angle, &sprites[d.sprite],
                                     d.frame, d.box, g.x, g.y, g.xscale, g.yscale, g.angle));
    }
    queries.ExpectModelAgrees();

    // The empty top-left quarter of the third sprite: boxes that meet only
    // there do not collide, one pixel further in they may.
    CSprite& corner = sprites[2];
    // The boxes share only the pixel (0, -6). In the first placement that is column 0, row 0 of
    // the mask, which was cleared; in the second it is column 4, row 6.
    EXPECT_FALSE(PreciseCollision(&corner, 0, {0, -6, 4, 0}, 0, 0, 1.0f, 1.0f, 0.0f, &corner, 0, {-4, -12, 0, -6},
                                  -4, -6, 1.0f, 1.0f, 0.0f));
    // The two boxes coincide, so the answer comes from the null sprite and not from boxes that
    // miss.
    EXPECT_FALSE(PreciseCollision(&corner, 0, {0, 0, 4, 6}, 0, 0, 1.0f, 1.0f, 0.0f, nullptr, 0, {0, 0, 4, 6}, 0, 0,
                                  1.0f, 1.0f, 0.0f));
    CSprite empty;
    EXPECT_FALSE(empty.PointCollision(0, 0, 0, 0, 0, 1.0f, 1.0f, 0.0f)) << "no frames";
    EXPECT_FALSE(PreciseCollision(&corner, 0, {0, 0, 4, 6}, 0, 0, 1.0f, 1.0f, 0.0f, &empty, 0, {0, 0, 4, 6}, 0, 0,
                                  1.0f, 1.0f, 0.0f));
}

// Masks that lie in the record but cannot be unpacked (here a frame size
// changed after loading) leave the sprite without masks: box collision.
TEST(SpriteCollision, MasksThatCannotBeUnpackedAreDroppedOnce)
{
    SRecordSprites file;
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromChunk(file.image, file.Record(1)));
    // Over a million columns by 16 rows is far more than the 16 x 16 mask in the record can fill.
    // The change must precede the first query, which does the unpacking.
    sprite.width = 1 << 20;
    // The point lies far below the 16 rows of the frame, yet it counts as a hit, because no pixel
    // test is left to refuse it.
    EXPECT_TRUE(sprite.PointCollision(0, 0, 0, 100, 100, 1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(sprite.masksPresent);
    EXPECT_EQ(sprite.packedMasks, nullptr);
}

namespace {

class SpriteInstanceCollisionTest : public CInstanceWorld {
protected:
    // The record's sprite in a new slot of the sprite table.
    int32_t AddRecordSprite(SRecordSprites& file, uint32_t i)
    {
        const int32_t index = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_Get(index);
        // The name is saved before the load and put back after it, and the index is set last, so
        // the sprite keeps the identity of its table slot.
        const char* name = sprite->name;
        EXPECT_TRUE(sprite->LoadFromChunk(file.image, file.Record(i)));
        sprite->name = name;
        sprite->index = index;
        return index;
    }
};

} // namespace

TEST_F(SpriteInstanceCollisionTest, InstanceQueriesOnPreciseSpritesAgreeWithTheModel)
{
    SRecordSprites file;
    // Sprite, object and record share one index, so a single random number later picks the object
    // and its matching mask bits.
    int32_t sprites[3];
    for (uint32_t i = 0; i < 3; ++i) sprites[i] = AddRecordSprite(file, i);
    int32_t objects[3];
    for (int32_t i = 0; i < 3; ++i) objects[i] = AddObject(sprites[i]);

    std::mt19937 random(91);
    const float scales[] = {1.0f, 1.0f, -1.0f, 2.0f, 0.5f};
    const float angles[] = {0.0f, 0.0f, 0.0f, 90.0f, 30.0f};
    struct SInstance {
        CInstance* instance;
        SPlaced placed;
    };
    auto make = [&]() {
        const size_t s = size_t(random() % 3);
        CInstance* instance = Make(objects[s], float(int32_t(random() % 17) - 8), float(int32_t(random() % 17) - 8));
        // Up to 3, which is past the last frame of all three sprites, so wrapping is covered:
        // frame 3 of the first sprite uses mask 0.
        const int32_t frame = int32_t(random() % 4);
        instance->image_index = float(frame);
        instance->SetImageXScale(scales[random() % 5]);
        instance->SetImageYScale(scales[random() % 5]);
        instance->SetImageAngle(angles[random() % 5]);
        // Has to follow the frame, scale and angle changes, because the box is read straight from
        // the instance's fields below.
        Compute_BoundingBox(instance, false);
        const CSprite* sprite = Sprite_Get(sprites[s]);
        SInstance made = {instance,
                          {{nullptr, sprite->width, sprite->height, sprite->xorigin, sprite->yorigin,
                            int32_t(instance->x), int32_t(instance->y), instance->image_xscale,
                            instance->image_yscale, instance->image_angle},
                           file.Bits(s, frame)}};
        return made;
    };
    auto box = [](const CInstance* i) {
        return tagZQRECT{i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
    };
    // Edges are inclusive, so boxes spanning 0 to 4 and 4 to 8 meet in one column.
    auto meets = [](const tagZQRECT& a, const tagZQRECT& b) {
        return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    };

    CQueries queries;
    int32_t precisePairs = 0;
    for (int32_t n = 0; n < 60; ++n) {
        SInstance a = make();
        SInstance b = make();
        const tagZQRECT boxA = box(a.instance), boxB = box(b.instance);
        const int32_t px = int32_t(random() % 31) - 15, py = int32_t(random() % 31) - 15;
        // Boxes that miss answer false before any pixel is looked at; the
        // model decides the rest.
        const bool pointInBox = meets(boxA, {px, py, px, py});
        const bool point = a.instance->CollisionPoint(true, float(px), float(py));
        if (pointInBox)
            queries.Add("P " + FrameText(a.placed) + " " + std::to_string(px) + " " + std::to_string(py), point);
        else
            EXPECT_FALSE(point);
        // An added size of 0 still leaves one row or column, as the edges are inclusive.
        const tagZQRECT rect = {px, py, px + int32_t(random() % 6), py + int32_t(random() % 6)};
        const bool rectangle = a.instance->CollisionRectangle(true, float(rect.left), float(rect.top),
                                                              float(rect.right), float(rect.bottom));
        if (meets(boxA, rect))
            queries.Add("R " + FrameText(a.placed) + BoxText(boxA) + BoxText(rect), rectangle);
        else
            EXPECT_FALSE(rectangle);
        const bool pair = Collision_Instance(a.instance, b.instance, true);
        if (meets(boxA, boxB)) {
            ++precisePairs;
            queries.Add("S " + FrameText(a.placed) + BoxText(boxA) + " " + FrameText(b.placed) + BoxText(boxB),
                        pair);
        } else {
            EXPECT_FALSE(pair);
        }
    }
    // Guards against a run that agrees only because few pairs got as far as the pixels: more than
    // 20 of the 60 must have boxes that meet.
    EXPECT_GT(precisePairs, 20);
    queries.ExpectModelAgrees();
}
