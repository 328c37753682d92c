// Object definitions: the "OBJT" chunk from byte fixtures laid out by hand
// and from written data files of each format version, the refusal of
// damaged records, bad event subtypes and cyclic parents, the table's
// operations, inherited look-ups checked against the brute-force model of
// ObjectReference.h on generated graphs, and parent changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Load.h"
#include "Code/ErrorTestSupport.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/ObjectReference.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Runner/LoadTestSupport.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A plain substring search. The console text may hold several messages, so tests look for the
// wanted one inside it instead of comparing the whole.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives -1 both for a missing handler and for a handler without code, so a comparison of two
// CodeOf results treats these two states as equal. The records in these tests use positive code
// indices, which keeps -1 from being mistaken for a real one. Where the difference matters, a test
// compares the CEvent pointer itself.
int32_t CodeOf(const CEvent* event) { return event != nullptr && event->code != nullptr ? event->code->codeIndex : -1; }

// Console capture and the loader's state for one test; the objects go at
// the end.
class CObjectLoadGuard : public CLoadStateGuard {
public:
    // The base class is built first and destroyed last, so the object table is set up after the
    // loader state has been taken over, and the objects are freed while that state is still in
    // place.
    CObjectLoadGuard() { Object_Init(); }
    ~CObjectLoadGuard() { Object_FreeAll(); }
    CObjectLoadGuard(const CObjectLoadGuard&) = delete;
    CObjectLoadGuard& operator=(const CObjectLoadGuard&) = delete;
};

// --------------------------------------------------------- byte fixture ---

// Little-endian words at file offsets of a growing file.
class CFixtureBytes {
public:
    // Grows the file just far enough for the word and leaves longer files alone, so words may be
    // put in any order and a later Put overwrites an earlier one. Gaps are zero, because resize
    // fills new bytes with 0.
    void Put(uint32_t at, uint32_t value)
    {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        // Lowest byte first whatever the host's order: 0x80000002 becomes 02 00 00 80.
        for (int i = 0; i < 4; ++i) bytes[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    }
    void PutF(uint32_t at, float value)
    {
        // The float's bits are copied unchanged and go through Put, so floats and integers share
        // one byte order: 1.5f is written as the word 0x3FC00000.
        uint32_t bits;
        memcpy(&bits, &value, 4);
        Put(at, bits);
    }
    // Writes the terminating zero too. Both fixtures put their name last, so that zero is the last
    // byte of the file, and the damaged-record test relies on this when it overwrites the last
    // byte to leave a name unterminated.
    void PutText(uint32_t at, const char* text)
    {
        if (bytes.size() < at + strlen(text) + 1) bytes.resize(at + strlen(text) + 1);
        memcpy(bytes.data() + at, text, strlen(text) + 1);
    }
    // An action record at `at` whose code index is `code`: 36 bytes.
    void PutAction(uint32_t at, int32_t code)
    {
        // Words 0 to 7 are zero and the code index is the ninth word, at 32. An action at 216 thus
        // has its code at 248 and ends at 252, where the version 9 fixture places its next event
        // record.
        for (uint32_t w = 0; w < 8; ++w) Put(at + 4 * w, 0);
        Put(at + 32, uint32_t(code));
    }
    // The container and chunk headers around everything from offset 16.
    void Close()
    {
        // Call it last: both sizes are computed from the bytes present now. The version 9 fixture
        // is 368 bytes long (the name at 356 takes 11 characters and a zero), which gives 360 for
        // the outer size and 352 for the chunk. The header bytes exist already, since a Put at
        // offset 16 or later has grown the file past them.
        memcpy(bytes.data(), "FORM", 4);
        Put(4, uint32_t(bytes.size() - 8));
        memcpy(bytes.data() + 8, "OBJT", 4);
        Put(12, uint32_t(bytes.size() - 16));
    }
    std::vector<uint8_t> bytes;
};

// A version 9 "OBJT" chunk, file offsets:
//    16 slot count 2: object record at 28, no object (0)
//    28 record: name at 356, sprite word 0x80000002 (marker set), visible 0,
//       solid 1, depth 5, persistent 1, parent -1, mask 9
//    60 physics: uses 1, sensor 0, shape 1, density 1.5, restitution 0.5,
//       group -2, linear 0.25, angular 0.75, 2 points, friction 0.125,
//       awake 1, kinematic 1
//   108 points (10, 20), (30, 40)
//   124 event table: 16 types (only 15 read; the 16th offset is garbage):
//       type 0 at 192, type 8 at 300, the others 0
//   192 Create list: 2 records at 204 and 252, both subtype 0, codes 21 and
//       22 (the later loads into the same handler)
//   300 Draw list: 1 record at 308, subtype 5, code 23
//   356 "obj_fixture"
std::vector<uint8_t> Version9Fixture()
{
    CFixtureBytes f;
    // The count includes the empty slot. Two offsets follow it, and 0 in the second means that
    // index 1 has no object.
    f.Put(16, 2);
    f.Put(20, 28);
    f.Put(24, 0);
    // Eleven words from 28 to 71: the eight common fields up to the mask, then the first three
    // physics words at 60, 64 and 68. The floats from 72 on need PutF and are therefore written
    // one by one.
    const uint32_t record[] = {356, 0x80000002u, 0, 1, 5, 1, 0xFFFFFFFFu, 9, 1, 0, 1};
    for (uint32_t k = 0; k < 11; ++k) f.Put(28 + 4 * k, record[k]);
    f.PutF(72, 1.5f);
    f.PutF(76, 0.5f);
    f.Put(80, uint32_t(-2));
    f.PutF(84, 0.25f);
    f.PutF(88, 0.75f);
    f.Put(92, 2);
    f.PutF(96, 0.125f);
    f.Put(100, 1);
    f.Put(104, 1);
    const float points[] = {10, 20, 30, 40};
    for (uint32_t k = 0; k < 4; ++k) f.PutF(108 + 4 * k, points[k]);
    // The count word is followed by 16 list offsets at 128 to 191, so the Create list can begin
    // right at 192. The loop clears them and the next lines fill in the ones in use.
    f.Put(124, 16);
    for (uint32_t t = 0; t < 16; ++t) f.Put(128 + 4 * t, 0);
    f.Put(128 + 4 * 0, 192);
    f.Put(128 + 4 * 8, 300);
    // The sixteenth offset, at 188, points far outside the file. The load can succeed only if this
    // entry is not followed.
    f.Put(128 + 4 * 15, 0xFFFFFFF0u);
    f.Put(192, 2);
    f.Put(196, 204);
    f.Put(200, 252);
    // Both records have subtype 0 but different codes, so the handler's final code tells which one
    // was applied last. A record is three words (subtype, action count, action offset) with its
    // action directly behind: 204 + 12 = 216, and 216 + 36 = 252, the start of the second.
    const std::pair<uint32_t, int32_t> creates[] = {{204, 21}, {252, 22}};
    for (const auto& [at, code] : creates) {
        f.Put(at, 0);
        f.Put(at + 4, 1);
        f.Put(at + 8, at + 12);
        f.PutAction(at + 12, code);
    }
    // The same layout once more with a single entry: list at 300, record at 308, action at 320 to
    // 355, and the name right after it at 356. The subtype is 5 so that the row needs empty slots
    // before the handler.
    f.Put(300, 1);
    f.Put(304, 308);
    f.Put(308, 5);
    f.Put(312, 1);
    f.Put(316, 320);
    f.PutAction(320, 23);
    f.PutText(356, "obj_fixture");
    f.Close();
    return f.bytes;
}

// A version 5 chunk: no physics fields, the event table right after the
// mask. Offsets: 16 slot count 1, record at 24; 24 record: name at 104,
// sprite -1, visible 1, solid 0, depth -3, persistent 0, parent 7 (no such
// object), mask -1; 56 event table: 4 types, Step at 76, the others 0;
// 76 Step list: 1 record at 84, subtype 1, code 31 (action at 96, 36
// bytes); 132 "obj_old".
std::vector<uint8_t> Version5Fixture()
{
    CFixtureBytes f;
    f.Put(16, 1);
    f.Put(20, 24);
    // Eight words from 24 to 55, with the event table following at 56. The name word is 132, where
    // the text is put below, just behind the action that fills 96 to 131.
    const uint32_t record[] = {132, 0xFFFFFFFFu, 1, 0, uint32_t(-3), 0, 7, 0xFFFFFFFFu};
    for (uint32_t k = 0; k < 8; ++k) f.Put(24 + 4 * k, record[k]);
    // The table is shorter than the number of event types, so the load must leave the types past
    // the fourth without handlers. The Step list sits at position 3 of the table, whose offsets
    // fill 60 to 75.
    f.Put(56, 4);
    const uint32_t types[] = {0, 0, 0, 76};
    for (uint32_t t = 0; t < 4; ++t) f.Put(60 + 4 * t, types[t]);
    f.Put(76, 1);
    f.Put(80, 84);
    f.Put(84, 1);
    f.Put(88, 1);
    f.Put(92, 96);
    f.PutAction(96, 31);
    f.PutText(132, "obj_old");
    f.Close();
    return f.bytes;
}

// Calls the object loader directly on the chunk's contents, which start at 16 behind the two
// 8-byte headers. A fixture has no "GEN8" chunk, so the format version is set by hand, and that
// has to happen before Object_Load because the record layout depends on it.
bool LoadFixture(CObjectLoadGuard& guard, const std::vector<uint8_t>& file, uint8_t version)
{
    guard.UseImage(file);
    GeneralInfo.version = version;
    return Object_Load(CLoadStateGuard::At(16), ChunkSize(file, 0), GameDataImage);
}

// ---------------------------------------------------------- written files ---

SWrittenObject Wall()
{
    // The body fields differ from what a new definition holds and from what the loader fills in
    // for older formats, so a field that is skipped or read from the wrong place shows up.
    // Friction, for instance, is 0.625 here, against 0.2 filled in and 0 untouched. The collision
    // subtype 2 is an object index, so a game holding this object needs at least three slots.
    SWrittenObject wall;
    wall.name = "obj_wall";
    wall.spriteWord = 3;
    wall.solid = true;
    wall.depth = -10;
    wall.persistent = true;
    wall.mask = 7;
    wall.usesPhysics = true;
    wall.sensor = true;
    wall.shape = 2;
    wall.density = 0.75f;
    wall.restitution = 0.25f;
    wall.group = 3;
    wall.linearDamping = 0.5f;
    wall.angularDamping = 0.125f;
    wall.friction = 0.625f;
    wall.awake = false;
    wall.kinematic = true;
    wall.points = {{1, 2}, {3, 4}, {5, 6}};
    wall.events = {{EVENT_CREATE, 0, 11}, {EVENT_ALARM, 3, 12},          {EVENT_STEP, 2, std::nullopt},
                   {EVENT_COLLISION, 2, 13}, {EVENT_DRAW, 64, 14},      {EVENT_KEY_PRESS, 255, 15}};
    return wall;
}

SWrittenObject Child(int32_t parent)
{
    // Has no handlers of its own, so a handler found for it must come from the parent. The sprite
    // word has its top bit set and should load as sprite 4 with the marker noted.
    SWrittenObject child;
    child.name = "obj_child";
    child.spriteWord = 0x80000004u;
    child.visible = false;
    child.parent = parent;
    return child;
}

// An entry without a value becomes a slot without an object, which lets a test leave gaps between
// indices. The version goes into the general chunk and also to the object writer: the loader
// learns the layout from the first, so the two have to agree.
std::vector<uint8_t> WrittenGame(const std::vector<std::optional<SWrittenObject>>& objects, uint8_t version)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = version;
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OBJT", ObjectChunk_Write(objects, version));
    return writer.Build();
}

bool LoadWritten(CObjectLoadGuard& guard, const std::vector<uint8_t>& file)
{
    guard.UseImage(file);
    // Goes through the whole game load, not just the object chunk, so parents are linked and
    // cyclic graphs are refused here as well. Code_Load comes first, and if it fails the rest is
    // not tried.
    return Code_Load(GameDataImage, GameDataImageSize) && LoadGameData();
}

}  // namespace

// ============================================================== loading ===

TEST(ObjectLoad, Version9FixtureByteByByte)
{
    CObjectLoadGuard guard;
    ASSERT_TRUE(LoadFixture(guard, Version9Fixture(), 9)) << guard.Errors();
    // The count is the number of slots, not of objects: slot 1 is empty and still counts.
    EXPECT_EQ(Object_Count(), 2);
    EXPECT_FALSE(Object_Exists(1));
    const CObject* o = Object_Get(0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "obj_fixture");
    // The sprite word 0x80000002 splits in two: the low part is the sprite index 2, the top bit
    // shows up as the marker.
    EXPECT_EQ(o->sprite, 2);
    EXPECT_TRUE(Object_SpriteMarker);
    // The visible word is 0, so that flag must be gone although new objects start with it. The
    // collision tree flag has no word in the record and stays from the defaults.
    EXPECT_EQ(o->flags, kObjectFlagSolid | kObjectFlagPersistent | kObjectFlagCollisionTree);
    EXPECT_EQ(o->depth, 5);
    EXPECT_EQ(o->parent, -1);
    EXPECT_EQ(o->mask, 9);
    EXPECT_TRUE(o->usesPhysics);
    EXPECT_FALSE(o->sensor);
    EXPECT_EQ(o->shape, 1);
    EXPECT_EQ(o->density, 1.5f);
    EXPECT_EQ(o->restitution, 0.5f);
    EXPECT_EQ(o->group, -2);
    EXPECT_EQ(o->linearDamping, 0.25f);
    EXPECT_EQ(o->angularDamping, 0.75f);
    EXPECT_EQ(o->friction, 0.125f);
    EXPECT_TRUE(o->awake);
    EXPECT_TRUE(o->kinematic);
    ASSERT_EQ(o->pointCount, 2);
    EXPECT_EQ(o->points[1].x, 30.0f);
    EXPECT_EQ(o->points[1].y, 40.0f);
    // Two records of subtype 0 share one handler; the later one's code wins.
    EXPECT_EQ(o->events[EVENT_CREATE].count, 1);
    EXPECT_EQ(CodeOf(Object_Get(0)->GetEvent(EVENT_CREATE, 0)), 22);
    // The row has to reach subtype 5, which takes slots 0 to 5. A larger row would be allowed
    // here. The slots below 5 hold no handler, as the look-up of subtype 4 shows.
    EXPECT_GE(o->events[EVENT_DRAW].count, 6);
    EXPECT_EQ(CodeOf(Object_Get(0)->GetEvent(EVENT_DRAW, 5)), 23);
    EXPECT_EQ(Object_Get(0)->GetEvent(EVENT_DRAW, 4), nullptr);
    EXPECT_EQ(guard.Errors(), "");
}

TEST(ObjectLoad, Version5FixtureHasNoPhysicsFields)
{
    CObjectLoadGuard guard;
    ASSERT_TRUE(LoadFixture(guard, Version5Fixture(), 5)) << guard.Errors();
    // Parent 7 names no object. The load accepts that: the number is kept as read and the link
    // stays null.
    const CObject* o = Object_Get(0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "obj_old");
    EXPECT_EQ(o->sprite, -1);
    EXPECT_FALSE(Object_SpriteMarker) << "-1 has bits 28 to 30 set: no marker";
    EXPECT_EQ(o->flags, kObjectFlagVisible | kObjectFlagCollisionTree);
    EXPECT_EQ(o->depth, -3);
    EXPECT_EQ(o->parent, 7);
    EXPECT_EQ(o->parentObject, nullptr);
    EXPECT_FALSE(o->usesPhysics);
    EXPECT_EQ(o->pointCount, 0);
    EXPECT_EQ(CodeOf(Object_Get(0)->GetEvent(EVENT_STEP, 1)), 31);
}

// A record loaded into a definition already in use clears it first: the
// older format reads no physics fields, so every field, handler and row the
// definition held before must be gone, and it equals the one the chunk's
// load made new from the same record.
TEST(ObjectLoad, ARecordLoadedOverAUsedDefinitionKeepsNothingOfIt)
{
    CObjectLoadGuard guard;
    const std::vector<uint8_t> file = Version5Fixture();
    ASSERT_TRUE(LoadFixture(guard, file, 5)) << guard.Errors();
    const CObject* made = Object_Get(0);
    ASSERT_NE(made, nullptr);
    // Lives on the stack, outside the table, with the same index as the loaded object. The fields
    // below are then set to values that differ from those the version 5 record gives, so anything
    // left over shows in the comparison.
    CObject used(0);
    used.SetName("obj_used");
    used.sprite = 4;
    used.flags = 0;
    used.depth = 99;
    used.parent = 3;
    used.mask = 8;
    used.usesPhysics = used.sensor = used.kinematic = true;
    used.awake = false;
    used.density = used.friction = 2.0f;
    // The test does not free this block itself: the load has to let go of it, and points is
    // expected to be null afterwards.
    used.points = static_cast<SObjectShapePoint*>(
        MemoryManager_Alloc(sizeof(SObjectShapePoint), __FILE__, __LINE__, true));
    used.pointCount = 1;
    // Handlers of types the version 5 record does not have. Their rows must be empty after the
    // load, which the row counts compared below show.
    ASSERT_NE(used.MakeEvent(EVENT_CREATE, 0), nullptr);
    ASSERT_NE(used.MakeEvent(EVENT_DRAW, 3), nullptr);
    CDataImage image(GameDataImage, GameDataImageSize);
    // Offset 20 is the first slot of the chunk and holds the record's own offset, 24. The format
    // version is still 5 from LoadFixture, so both definitions read the same bytes in the same
    // layout.
    const uint32_t record = image.U32(20);
    ASSERT_TRUE(used.LoadFromChunk(image, record)) << guard.Errors();
    EXPECT_STREQ(used.name, made->name);
    EXPECT_EQ(used.sprite, made->sprite);
    EXPECT_EQ(used.flags, made->flags);
    EXPECT_EQ(used.depth, made->depth);
    EXPECT_EQ(used.parent, made->parent);
    EXPECT_EQ(used.mask, made->mask);
    EXPECT_EQ(used.usesPhysics, made->usesPhysics);
    EXPECT_EQ(used.sensor, made->sensor);
    EXPECT_EQ(used.kinematic, made->kinematic);
    EXPECT_EQ(used.awake, made->awake);
    EXPECT_EQ(used.density, made->density);
    EXPECT_EQ(used.friction, made->friction);
    EXPECT_EQ(used.pointCount, 0);
    EXPECT_EQ(used.points, nullptr);
    // Both the row lengths and the slots have to match. The inner loop runs over the rows of the
    // object made new, so for a type without handlers there the equal count of 0 is the whole
    // check.
    for (int32_t type = 0; type < kObjectEventTypeCount; ++type) {
        EXPECT_EQ(used.events[type].count, made->events[type].count) << type;
        for (int32_t subtype = 0; subtype < made->events[type].count; ++subtype)
            EXPECT_EQ(CodeOf(used.events[type].events[subtype]), CodeOf(made->events[type].events[subtype]))
                << type << " " << subtype;
    }
}

// A chunk loaded over the objects of an earlier one (no reset between)
// and over a table left empty by deletions replaces them whole: count,
// definitions, the sprite marker and the per-event lists all start again.
TEST(ObjectLoad, ALoadReplacesEveryObjectOfTheOneBefore)
{
    CObjectLoadGuard guard;
    ASSERT_TRUE(LoadFixture(guard, Version9Fixture(), 9)) << guard.Errors();
    // The lists must be built before the next load, otherwise there would be nothing old for that
    // load to throw away.
    Object_BuildEventLists();
    int32_t listed = 0;
    ASSERT_NE(Object_GetEventList(EVENT_CREATE, 0, &listed), nullptr);
    EXPECT_EQ(listed, 1);
    // The first pass loads over the version 9 object with its event lists. The second pass loads
    // version 9 again, since the table then holds the version 5 object, and deletes index 0. Slot
    // 1 was empty from the start, so no object is left and the walk limit drops to 0.
    for (const bool emptied : {false, true}) {
        SCOPED_TRACE(emptied ? "over a table emptied by deletions" : "over loaded objects");
        if (emptied) {
            ASSERT_TRUE(LoadFixture(guard, Version9Fixture(), 9)) << guard.Errors();
            Object_BuildEventLists();
            ASSERT_TRUE(Object_Delete(0));
            ASSERT_EQ(Object_WalkLimit(), 0);
        }
        ASSERT_TRUE(LoadFixture(guard, Version5Fixture(), 5)) << guard.Errors();
        EXPECT_EQ(Object_Count(), 1);
        EXPECT_EQ(Object_WalkLimit(), 1);
        EXPECT_STREQ(Object_GetName(0), "obj_old");
        EXPECT_FALSE(Object_SpriteMarker);
        EXPECT_EQ(Object_Get(0)->GetEvent(EVENT_CREATE, 0), nullptr);
        EXPECT_EQ(CodeOf(Object_Get(0)->GetEvent(EVENT_STEP, 1)), 31);
        // The version 5 object has no Create handler, so a list found here would be one from the
        // earlier load. The count must be written as 0 as well, not left at its former value.
        EXPECT_EQ(Object_GetEventList(EVENT_CREATE, 0, &listed), nullptr);
        EXPECT_EQ(listed, 0);
        EXPECT_TRUE(Object_ValidateEventLists());
    }
}

// The table starts with few buckets and grows as indices rise. At every
// size its walk meets the objects as a table made with all 512 buckets
// does (kept beside it here with the same keys), past index 512 too, where
// indices share buckets; Object_Find, which answers the first name match
// in walk order, answers alike.
TEST(ObjectLoad, TheTableWalksAsAFullTableAsItGrows)
{
    CObjectLoadGuard guard;
    CChainedHash<CObject> full(512);  // keys only: its values are null
    // Collects the keys in the order the walk meets them. Comparing these vectors checks the order
    // as well as the set of keys.
    auto keys = [](CChainedHash<CObject>& table) {
        std::vector<int32_t> walked;
        table.ForEach([&walked](int32_t key, CObject*) { walked.push_back(key); });
        return walked;
    };
    // Twenty slots with objects at 1, 4, 7, 10, 13, 16 and 19. The gaps make the loaded table
    // sparse, and the reference table gets the same seven keys in the same order.
    std::vector<std::optional<SWrittenObject>> written(20);
    for (int32_t i = 1; i < 20; i += 3) {
        written[size_t(i)].emplace();
        written[size_t(i)]->name = "obj_" + std::to_string(i);
        full.Insert(i, nullptr);
    }
    ASSERT_TRUE(LoadWritten(guard, WrittenGame(written, 14))) << guard.Errors();
    EXPECT_LT(ObjectTable->BucketCount(), 512);
    EXPECT_EQ(keys(*ObjectTable), keys(full));

    // Most checkpoints lie at or next to powers of two, so that a change of size is seen just
    // before and just after it. The loaded file leaves the count at 20, so the first round adds
    // exactly one object, index 20.
    const int32_t checkpoints[] = {21, 32, 33, 64, 65, 300, 511, 512, 513, 700};
    for (const int32_t count : checkpoints) {
        while (Object_Count() < count) {
            const int32_t added = Object_Add();
            ASSERT_GE(added, 0);
            full.Insert(added, nullptr);
        }
        // One object from the file and one added later leave the table in the middle of its
        // growth. The later checkpoints then show that removed keys do not come back when the
        // table grows and that the order of the others is kept.
        if (count == 300) {
            ASSERT_TRUE(Object_Delete(4));
            ASSERT_TRUE(Object_Delete(200));
            full.Delete(4);
            full.Delete(200);
        }
        SCOPED_TRACE(count);
        EXPECT_LE(ObjectTable->BucketCount(), 512);
        EXPECT_TRUE(ObjectTable->Validate());
        EXPECT_EQ(keys(*ObjectTable), keys(full));
    }
    // With 512 buckets, index 600 falls into bucket 88 and is met before 100, although its index
    // is higher. 519 shares bucket 7 with 7, and 531 shares bucket 19 with 19; there the lower
    // index, entered first, is met first. The third pair is listed in reverse to show that the
    // order of naming does not matter.
    const struct {
        int32_t a;
        int32_t b;
        int32_t found;
    } twins[] = {{100, 600, 600}, {7, 519, 7}, {531, 19, 19}};
    for (const auto& twin : twins) {
        Object_Get(twin.a)->SetName("obj_twin");
        Object_Get(twin.b)->SetName("obj_twin");
        EXPECT_EQ(Object_Find("obj_twin"), twin.found) << twin.a << " " << twin.b;
        // Takes the shared name away again, so the next pair is the only one Object_Find can meet
        // under it.
        Object_Get(twin.a)->SetName("a");
        Object_Get(twin.b)->SetName("b");
    }
}

// The written file's physics fields, by format version: none below 6;
// from 6 the body fields with friction 0.2, awake and not kinematic; from
// 9 all of them.
TEST(ObjectLoad, WrittenFilesByFormatVersion)
{
    const struct {
        uint8_t version;
        bool physics;
        bool material;
    } cases[] = {{5, false, false}, {6, true, false}, {8, true, false}, {9, true, true}, {14, true, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.version));
        // A new guard for each version: the objects and messages of one round cannot influence the
        // next.
        CObjectLoadGuard guard;
        // Slot 1 is left empty between the parent at 0 and the child at 2, which also makes 2 a
        // valid collision subtype for the wall.
        ASSERT_TRUE(LoadWritten(guard, WrittenGame({Wall(), std::nullopt, Child(0)}, k.version))) << guard.Errors();
        ASSERT_EQ(Object_Count(), 3);
        EXPECT_FALSE(Object_Exists(1));
        EXPECT_STREQ(Object_GetName(1), "<undefined>");
        CObject* wall = Object_Get(0);
        CObject* child = Object_Get(2);
        ASSERT_NE(wall, nullptr);
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(wall->name, "obj_wall");
        EXPECT_EQ(wall->sprite, 3);
        EXPECT_EQ(wall->flags,
                  kObjectFlagSolid | kObjectFlagVisible | kObjectFlagPersistent | kObjectFlagCollisionTree);
        EXPECT_EQ(wall->depth, -10);
        EXPECT_EQ(wall->mask, 7);
        EXPECT_EQ(wall->usesPhysics, k.physics);
        EXPECT_EQ(wall->sensor, k.physics);
        // Below version 6 the record has no physics fields, so the values expected are those a new
        // definition starts with.
        EXPECT_EQ(wall->shape, k.physics ? 2 : kObjectShapeCircle);
        EXPECT_EQ(wall->density, k.physics ? 0.75f : 0.0f);
        EXPECT_EQ(wall->group, k.physics ? 3 : 0);
        EXPECT_EQ(wall->angularDamping, k.physics ? 0.125f : 0.0f);
        EXPECT_EQ(wall->pointCount, k.physics ? 3 : 0);
        if (k.physics) {
            EXPECT_EQ(wall->points[2].y, 6.0f);
        }
        // Three sources by version: 0.625 from the file at 9 and 14, 0.2 filled in by the loader
        // at 6 and 8, and 0 from the constructor at 5.
        EXPECT_EQ(wall->friction, k.material ? 0.625f : k.physics ? 0.2f : 0.0f);
        // The wall is written as not awake, so true can appear only where the loader fills the
        // value in, at versions 6 and 8. At 5 the constructor's false remains, and from 9 on the
        // file's false is read.
        EXPECT_EQ(wall->awake, k.physics && !k.material);
        EXPECT_EQ(wall->kinematic, k.material);

        EXPECT_EQ(CodeOf(wall->GetEvent(EVENT_CREATE, 0)), 11);
        EXPECT_EQ(CodeOf(wall->GetEvent(EVENT_ALARM, 3)), 12);
        EXPECT_EQ(wall->GetEvent(EVENT_STEP, 2), nullptr) << "a handler without actions has no code";
        // The record without actions still counts for the size of the row: subtype 2 needs three
        // slots, even though a look-up finds nothing there.
        EXPECT_EQ(wall->events[EVENT_STEP].count, 3);
        EXPECT_EQ(CodeOf(wall->GetEvent(EVENT_COLLISION, 2)), 13);
        EXPECT_EQ(CodeOf(wall->GetEvent(EVENT_DRAW, 64)), 14);
        EXPECT_EQ(CodeOf(wall->GetEvent(EVENT_KEY_PRESS, 255)), 15);

        EXPECT_EQ(child->sprite, 4);
        EXPECT_TRUE(Object_SpriteMarker);
        EXPECT_EQ(child->flags, kObjectFlagCollisionTree);
        EXPECT_EQ(child->parentObject, wall);
        // Starts at -1 so that the expected 0, the wall's index, has to be written by the look-up.
        int32_t holder = -1;
        EXPECT_EQ(CodeOf(child->GetEventInherited(EVENT_DRAW, 64, &holder)), 14);
        EXPECT_EQ(holder, 0);
        EXPECT_EQ(guard.Errors(), "");
    }
}

TEST(ObjectLoad, ACyclicParentGraphIsRefusedNamingAnObjectOfTheCycle)
{
    // In the first case 0 leads to 2, 2 to 1 and 1 back to 0, while object 3 hangs on the loop
    // from outside. In the second, 1 leads into the loop of 2 and 3; the message must name 2,
    // because 1 is only the way in. The third is the shortest loop, 1 to 1.
    const struct {
        const char* what;
        std::vector<int32_t> parents;  // by object index
        const char* named;
    } cases[] = {
        {"three objects", {2, 0, 1, 0}, "object obj_0 (index 0)"},
        {"a tail into a loop", {-1, 2, 3, 2}, "object obj_2 (index 2)"},
        {"its own parent", {-1, 1}, "object obj_1 (index 1)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::optional<SWrittenObject>> objects;
        for (size_t i = 0; i < k.parents.size(); ++i) {
            SWrittenObject object;
            object.name = "obj_" + std::to_string(i);
            object.parent = k.parents[i];
            objects.push_back(object);
        }
        CObjectLoadGuard guard;
        EXPECT_FALSE(LoadWritten(guard, WrittenGame(objects, 14)));
        EXPECT_TRUE(Contains(guard.Errors(), std::string("The parent chain of ") + k.named + " loops back on itself\n"))
            << guard.Errors();
        // The refusal is reported twice: once with the object's name, once for the chunk it came
        // from.
        EXPECT_TRUE(Contains(guard.Errors(), "The chunk OBJT at offset")) << guard.Errors();
        // Nothing was linked, so no instance walk can loop.
        for (size_t i = 0; i < k.parents.size(); ++i) EXPECT_EQ(Object_Get(int32_t(i))->parentObject, nullptr);
    }
}

TEST(ObjectLoad, EventSubtypesOutsideTheirRangeAreRefused)
{
    // The bound depends on the type. Collision subtypes are object indices, and with three objects
    // in the file 2 is the last one allowed; other types allow 0 to 255. The value 1 << 30 stands
    // for a size that must be refused before a row is made: with 8-byte pointers that row would
    // need more than 8 billion bytes.
    const struct {
        int32_t type;
        int32_t subtype;
        bool loads;
    } cases[] = {
        {EVENT_STEP, -1, false},     {EVENT_STEP, 255, true},         {EVENT_STEP, 256, false},
        {EVENT_KEYBOARD, 1 << 30, false}, {EVENT_COLLISION, 2, true},  {EVENT_COLLISION, 3, false},
        {EVENT_COLLISION, -5, false}, {EVENT_OTHER, 75, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.subtype));
        SWrittenObject bad;
        bad.name = "obj_bad";
        bad.events = {{k.type, k.subtype, 5}};
        CObjectLoadGuard guard;
        // The object sits in the middle of three, so the index in the message is 1 and cannot be
        // confused with a default of 0.
        EXPECT_EQ(LoadWritten(guard, WrittenGame({SWrittenObject{}, bad, SWrittenObject{}}, 14)), k.loads);
        if (k.loads) {
            EXPECT_EQ(CodeOf(Object_Get(1)->GetEvent(k.type, k.subtype)), 5);
            continue;
        }
        // The upper bound the message has to give: the last object index for collisions, the last
        // subtype for the other types.
        const int32_t last = k.type == EVENT_COLLISION ? 2 : 255;
        EXPECT_TRUE(Contains(guard.Errors(), "Object obj_bad (index 1): event type " + std::to_string(k.type) +
                                                 " has subtype " + std::to_string(k.subtype) + ", outside 0 to " +
                                                 std::to_string(last) + "\n"))
            << guard.Errors();
    }
}

// Damaged records: every count and offset is checked before it is used.
TEST(ObjectLoad, DamagedRecordsAreRefusedWithoutReadingOutsideTheFile)
{
    // Each case changes one word of an otherwise valid file, so a refusal can be traced to that
    // word. 0x10000000 points of two floats would need 0x80000000 bytes, and 100 slots need 400
    // bytes of offsets where the chunk has 352. Offset 212 is the action offset of the first
    // Create record, which starts at 204.
    const struct {
        const char* what;
        uint32_t at;  // file offset patched in the version 9 fixture
        uint32_t value;
    } cases[] = {
        {"record past the end", 20, 0xFFFFFF00u},
        {"record running off the end", 20, 0},  // replaced below by the file size - 8
        {"negative point count", 92, 0xFFFFFFFFu},
        {"huge point count", 92, 0x10000000u},
        {"type list outside", 128, 0x7FFFFFF0u},
        {"event count past the end", 192, 0x40000000u},
        {"event record outside", 196, 0xFFFFFFF8u},
        {"action outside", 212, 0xFFFFFFF0u},
        {"name without terminator", 28, 0},  // replaced below by the last byte
        {"slot table longer than the chunk", 16, 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> file = Version9Fixture();
        uint32_t value = k.value;
        // A value of 0 means that the real one depends on the file size, 368. The record case gets
        // 360, leaving 8 bytes for a record that needs far more. The name case gets 367, the last
        // byte, and the next line replaces the zero there, so no terminator follows before the
        // end.
        if (value == 0) value = uint32_t(file.size() - (k.at == 20 ? 8 : 1));
        if (k.at == 28) file.back() = 'x';
        memcpy(file.data() + k.at, &value, 4);
        CObjectLoadGuard guard;
        EXPECT_FALSE(LoadFixture(guard, file, 9));
        EXPECT_TRUE(Contains(guard.Errors(), "Bad data in the object chunk: ")) << guard.Errors();
    }
}

// ================================================================ table ===

class ObjectTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        Object_Init();
        // The former value was saved in m_tree when the fixture object was built, which happens
        // before SetUp. Saving it here after the assignment would lose it.
        CollisionTreeEnabled = false;
    }
    void TearDown() override
    {
        Object_FreeAll();
        CollisionTreeEnabled = m_tree;
    }

    // The parent has to be in the table already, since SetParent is expected to succeed at once.
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    static int32_t Add(const char* name, int32_t parent = -1)
    {
        const int32_t index = Object_Add();
        Object_Get(index)->SetName(name);
        if (parent >= 0) {
            EXPECT_EQ(Object_Get(index)->SetParent(parent), OBJECT_PARENT_SET);
        }
        return index;
    }

    // Meant for slots that have no code yet: the pointer is overwritten without deleting an entry
    // that was there. A failed ASSERT leaves this helper but not the test that called it.
    static void Handle(int32_t object, int32_t type, int32_t subtype, int32_t code)
    {
        CEvent* event = Object_Get(object)->MakeEvent(type, subtype);
        ASSERT_NE(event, nullptr);
        event->code = new CCode(code, 0);
    }

    // Walks the list of an object's own and its descendants' instances and compares pointers. The
    // object must exist, as the result of Object_Get is used unchecked.
    static bool InAll(int32_t object, const CInstance* instance)
    {
        for (const SObjectInstanceNode* n = Object_Get(object)->allInstances.first; n != nullptr; n = n->next)
            if (n->instance == instance) return true;
        return false;
    }

    // Built before SetUp and destroyed after TearDown, as members of the fixture are, so it spans
    // the freeing of the objects too.
    CErrorStateGuard m_errors;
    bool m_tree = CollisionTreeEnabled;
};

TEST_F(ObjectTableTest, AddFindNameAndExist)
{
    // Indices 0 to 39 are taken here, so the next one added is 40 and 41 is the first that names
    // nothing.
    for (int i = 0; i < 40; ++i) Object_Add();
    EXPECT_EQ(Object_Add(), 40);
    EXPECT_STREQ(Object_GetName(40), "__newobject40");
    EXPECT_STREQ(Object_GetName(-1), "<undefined>");
    EXPECT_STREQ(Object_GetName(41), "<undefined>");
    Object_Get(7)->SetName("obj_twin");
    Object_Get(9)->SetName("obj_twin");
    Object_Get(3)->SetName("");
    // Two objects carry the name and the lower index is met first. In a table with more than 512
    // indices this need not hold, as the walk order test above shows.
    EXPECT_EQ(Object_Find("obj_twin"), 7);
    EXPECT_EQ(Object_Find("__newobject12"), 12);
    EXPECT_EQ(Object_Find("__newobject3"), -1);
    EXPECT_EQ(Object_Find("OBJ_TWIN"), -1);
    EXPECT_EQ(Object_Find(nullptr), -1);
    EXPECT_STREQ(Object_GetName(3), "<undefined>");

    EXPECT_TRUE(Object_Delete(12));
    EXPECT_FALSE(Object_Delete(12));
    EXPECT_FALSE(Object_Exists(12));
    // The next index comes from the count, which a deletion does not lower: 41 follows 40 although
    // 12 is free.
    EXPECT_EQ(Object_Add(), 41) << "a deleted index is not given again";
    EXPECT_FALSE(Object_Exists(-1));
}

// A new definition's memory is not cleared first: the constructor gives
// every field its start value. The cell it is made in is filled with other
// bytes beforehand (the sanitizer build's blocks come filled as well).
TEST_F(ObjectTableTest, ANewObjectStartsFromItsDefaultsInUsedMemory)
{
    // Allocating, filling and freeing a block of exactly the object's size makes it likely that
    // Object_Add gets the same memory back. A field the constructor forgot would then show 0xA5
    // bytes. The two rounds leave objects 0 and 1 for the checks after the loop.
    for (int round = 0; round < 2; ++round) {
        void* used = MemoryManager_Alloc(sizeof(CObject), __FILE__, __LINE__, false);
        ASSERT_NE(used, nullptr);
        memset(used, 0xA5, sizeof(CObject));
        MemoryManager_Free(used);
        const int32_t index = Object_Add();
        const CObject* object = Object_Get(index);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->index, index);
        EXPECT_EQ(object->flags, kObjectFlagVisible | kObjectFlagCollisionTree);
        EXPECT_EQ(object->sprite, -1);
        EXPECT_EQ(object->depth, 0);
        EXPECT_EQ(object->parent, -1);
        EXPECT_EQ(object->mask, -1);
        EXPECT_STREQ(object->name, ("__newobject" + std::to_string(index)).c_str());
        EXPECT_FALSE(object->usesPhysics || object->sensor || object->awake || object->kinematic);
        EXPECT_EQ(object->shape, kObjectShapeCircle);
        EXPECT_EQ(object->group, 0);
        for (float value : {object->density, object->restitution, object->linearDamping, object->angularDamping,
                            object->friction})
            EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(object->pointCount, 0);
        EXPECT_EQ(object->points, nullptr);
        for (const SObjectEventRow& row : object->events) {
            EXPECT_EQ(row.count, 0);
            EXPECT_EQ(row.events, nullptr);
        }
        EXPECT_EQ(object->parentObject, nullptr);
        for (const SObjectInstanceList* list : {&object->ownInstances, &object->allInstances}) {
            EXPECT_EQ(list->first, nullptr);
            EXPECT_EQ(list->last, nullptr);
            EXPECT_EQ(list->count, 0);
            EXPECT_EQ(list->index, 0u);
        }
        EXPECT_EQ(object->ownArray.instances, nullptr);
        EXPECT_EQ(object->ownArray.nodes, nullptr);
        // One sum for three fields: the array starts without entries, holes or reserved space.
        EXPECT_EQ(object->ownArray.count + object->ownArray.holes + object->ownArray.capacity, 0);
    }
    // In use as any definition: a handler, a parent, an instance.
    Handle(1, EVENT_STEP, 3, 9);
    EXPECT_EQ(Object_Get(1)->SetParent(0), OBJECT_PARENT_SET);
    EXPECT_EQ(CodeOf(Object_Get(1)->GetEventInherited(EVENT_STEP, 3)), 9);
    EXPECT_EQ(Object_Get(0)->GetEvent(EVENT_STEP, 3), nullptr);
    // The fourth check on the used memory: with true as its third argument, the instance is
    // entered in the lists at once, its own object's and those of the ancestors. Deleting it takes
    // it out again, which the parent's count of 0 confirms.
    auto* instance = new CInstance(100001, 1, true, 0, 0);
    EXPECT_TRUE(InAll(0, instance) && InAll(1, instance));
    EXPECT_EQ(Object_Get(1)->ownInstances.count, 1);
    delete instance;
    EXPECT_EQ(Object_Get(0)->allInstances.count, 0);
}

// An object's rows are its own: making a row of one object leaves every
// other object's rows empty (objects without a row read shared empty
// rows), a refused slot makes none, and Clear empties them for a new start.
TEST_F(ObjectTableTest, EventRowsBelongToTheirObjectFromTheFirstRowMade)
{
    const int32_t a = Object_Add(), b = Object_Add();
    CObject* first = Object_Get(a);
    CObject* second = Object_Get(b);
    // Checks the rows of one object, leaving out the type given. With -1 no type is left out.
    auto expectEmpty = [](const CObject* object, int32_t except) {
        for (int32_t type = 0; type < kObjectEventTypeCount; ++type) {
            if (type == except) continue;
            EXPECT_EQ(object->events[type].count, 0) << object->index << " type " << type;
            EXPECT_EQ(object->events[type].events, nullptr) << object->index << " type " << type;
        }
    };
    // One past the last type, a negative subtype and one past the last subtype are refused, and
    // the look-up of a handler that was not made returns null. None of the four may leave a row
    // behind, which the next check covers.
    EXPECT_EQ(first->MakeEvent(kObjectEventTypeCount, 0), nullptr);
    EXPECT_EQ(first->MakeEvent(EVENT_STEP, -1), nullptr);
    EXPECT_EQ(first->MakeEvent(EVENT_STEP, kObjectEventSubtypeLimit), nullptr);
    EXPECT_EQ(first->GetEvent(EVENT_ALARM, 4), nullptr);
    expectEmpty(first, -1);

    CEvent* alarm = first->MakeEvent(EVENT_ALARM, 4);
    ASSERT_NE(alarm, nullptr);
    // A row is as long as its highest subtype plus one: subtype 4 gives 5 slots, with the handler
    // in the last.
    EXPECT_EQ(first->events[EVENT_ALARM].count, 5);
    EXPECT_EQ(first->events[EVENT_ALARM].events[4], alarm);
    expectEmpty(first, EVENT_ALARM);
    expectEmpty(second, -1);
    for (int32_t type = 0; type < kObjectEventTypeCount; ++type) {
        // The type number serves as the subtype too, so the rows have lengths 1, 2, 3 and so on. A
        // row mixed up with its neighbour would have the wrong length.
        CEvent* event = second->MakeEvent(type, type);
        ASSERT_NE(event, nullptr) << type;
        EXPECT_EQ(second->MakeEvent(type, type), event) << "the slot's handler again";
        EXPECT_EQ(second->events[type].count, type + 1);
    }
    expectEmpty(first, EVENT_ALARM);
    // An object added after others have made rows must still start with empty ones.
    expectEmpty(Object_Get(Object_Add()), -1);

    // Clearing one object must not touch the other's rows, and afterwards the cleared one must be
    // able to make a row again.
    first->Clear();
    expectEmpty(first, -1);
    EXPECT_EQ(second->events[EVENT_OTHER].count, EVENT_OTHER + 1);
    Handle(a, EVENT_STEP, 2, 6);
    EXPECT_EQ(CodeOf(first->GetEvent(EVENT_STEP, 2)), 6);
    expectEmpty(first, EVENT_STEP);
}

// A row's slots past its handlers are empty whatever its memory held
// before: a row made new, grown inside its block and grown into a larger
// one keeps its handlers and no other slot holds one.
TEST_F(ObjectTableTest, NewRowSlotsAreEmptyInUsedMemory)
{
    CObject* object = Object_Get(Object_Add());
    // Holds the pointer expected in each slot, null where no handler was made. Comparing pointers
    // shows that growing the row keeps the same handlers and does not make new ones in their
    // place.
    std::vector<CEvent*> made(kObjectEventSubtypeLimit, nullptr);
    // The rows become 3, 4, 10, 41 and 201 slots long. Before each step a block of just that size
    // is filled and freed, so the allocator is likely to hand out used memory if the row has to
    // move.
    for (int32_t subtype : {2, 3, 9, 40, 200}) {
        const uint64_t bytes = uint64_t(subtype + 1) * sizeof(CEvent*);
        void* used = MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
        ASSERT_NE(used, nullptr);
        memset(used, 0xA5, size_t(bytes));
        MemoryManager_Free(used);
        made[size_t(subtype)] = object->MakeEvent(EVENT_STEP, subtype);
        ASSERT_NE(made[size_t(subtype)], nullptr);
        const SObjectEventRow& row = object->events[EVENT_STEP];
        ASSERT_EQ(row.count, subtype + 1);
        for (int32_t s = 0; s <= subtype; ++s) EXPECT_EQ(row.events[s], made[size_t(s)]) << subtype << " slot " << s;
    }
}

TEST_F(ObjectTableTest, EdgeCasesOfTheInheritedLookUp)
{
    const int32_t a = Add("A");
    const int32_t b = Add("B", a);
    const int32_t c = Add("C");
    const int32_t d = Add("D", a);
    Handle(a, EVENT_STEP, 0, 1);
    // C handles collisions with A, not with D. The look-up of C against D below finds no handler
    // for D, goes on to D's parent A and finds this one. The holder is C, because C owns the
    // handler, not the object collided with.
    Handle(c, EVENT_COLLISION, a, 2);

    int32_t holder = -1;
    EXPECT_EQ(CodeOf(Object_Get(b)->GetEventInherited(EVENT_STEP, 0, &holder)), 1);
    EXPECT_EQ(holder, a);
    EXPECT_TRUE(Object_Get(b)->HasEvent(EVENT_STEP, 0));
    EXPECT_EQ(Object_Get(b)->GetEvent(EVENT_STEP, 0), nullptr);
    EXPECT_EQ(CodeOf(Object_Get(c)->GetEventInherited(EVENT_COLLISION, d, &holder)), 2);
    EXPECT_EQ(holder, c);
    EXPECT_FALSE(Object_Get(c)->HasEvent(EVENT_COLLISION, d)) << "HasEvent has no collision fallback";
    EXPECT_FALSE(Error_Occurred);

    // Kept at the end on purpose of order: an event type out of range raises an error that sets
    // Error_Quitting, and the check that no error occurred has to come before it.
    EXPECT_EQ(Object_Get(a)->GetEventInherited(kObjectEventTypeCount, 0), nullptr);
    EXPECT_TRUE(Error_Quitting);
    EXPECT_NE(CErrorStateGuard::LastShown().find("Invalid event argument"), std::string::npos);
}

TEST_F(ObjectTableTest, InheritanceAgreesWithTheModelOnGeneratedGraphs)
{
    // The shapes cover the default mix, a denser graph with more deletions, a single object that
    // can collide only with itself, and a graph without deletions, where no parent is missing.
    // Fields not named keep the defaults of SGraphShape.
    const SGraphShape shapes[] = {
        {.objects = 200, .levels = 4},
        {.objects = 60, .levels = 3, .handlersPerObject = 10, .deletedPercent = 15},
        {.objects = 1, .levels = 1, .handlersPerObject = 4},
        {.objects = 37, .levels = 4, .handlersPerObject = 2, .deletedPercent = 0},
    };
    uint32_t seed = 1000;
    for (const SGraphShape& shape : shapes) {
        // The seed goes on counting across the shapes, from 1000 to 1011, so the twelve graphs
        // come from different seeds and the trace names the one that failed.
        for (int round = 0; round < 3; ++round, ++seed) {
            SCOPED_TRACE(seed);
            // The generator matches the model to the engine by index and expects Object_Add to
            // give out 0, 1, 2 and so on, so each graph has to start from an empty table.
            Object_Init();
            const CObjectReference model = Reference_Generate(seed, shape);
            std::vector<int32_t> subtypes = shape.subtypes;
            // The generator does not use subtype 3 for these types, so these look-ups must come
            // back empty after following the whole chain.
            subtypes.push_back(3);
            for (int32_t o = 0; o < shape.objects; ++o) {
                CObject* object = Object_Get(o);
                ASSERT_EQ(object != nullptr, model.Exists(o));
                if (object == nullptr) continue;
                for (int32_t type = 0; type < kObjectEventTypeCount; ++type) {
                    if (type == EVENT_COLLISION) continue;
                    for (int32_t s : subtypes) {
                        // The model answers with an index or -1, so -2 can survive only if the
                        // look-up did not write the holder, and the comparison then fails.
                        int32_t holder = -2;
                        CEvent* event = object->GetEventInherited(type, s, &holder);
                        ASSERT_EQ(holder, model.Holder(o, type, s)) << o << " " << type << " " << s;
                        ASSERT_EQ(event != nullptr, holder >= 0);
                        ASSERT_EQ(object->HasEvent(type, s), holder >= 0);
                    }
                }
                // Runs three indices past the last object: a collision with an object that does
                // not exist must agree with the model too.
                for (int32_t j = 0; j < shape.objects + 3; ++j) {
                    int32_t holder = -2;
                    object->GetEventInherited(EVENT_COLLISION, j, &holder);
                    ASSERT_EQ(holder, model.HolderWithFallback(o, EVENT_COLLISION, j)) << o << " with " << j;
                    // Compared with Holder, not HolderWithFallback: HasEvent follows the object's
                    // own parents but not those of the other object.
                    ASSERT_EQ(object->HasEvent(EVENT_COLLISION, j), model.Holder(o, EVENT_COLLISION, j) >= 0);
                }
                // Includes -1 and the first index past the end, neither of which may count as an
                // ancestor. The object itself is not its own ancestor in the model either.
                for (int32_t a = -1; a <= shape.objects; ++a)
                    ASSERT_EQ(object->HasAncestor(a), model.HasAncestor(o, a)) << o << " ancestor " << a;
            }
        }
    }
    EXPECT_FALSE(Error_Occurred);
}

TEST_F(ObjectTableTest, SetParentRefusesCyclesAndMovesTheInstanceLists)
{
    const int32_t a = Add("A");
    const int32_t b = Add("B", a);
    const int32_t c = Add("C", b);
    const int32_t x = Add("X");
    auto* instance = new CInstance(100001, c, true, 0, 0);
    EXPECT_TRUE(InAll(a, instance) && InAll(b, instance) && InAll(c, instance));

    // The cases run in order on the same objects. The refused ones must leave the parent as it
    // was, and the last one really moves C from B to A, which the checks below build on. A under C
    // is a cycle because C's chain already runs over B to A.
    const struct {
        int32_t object;
        int32_t parent;
        EObjectParentChange result;
        int32_t parentAfter;
    } cases[] = {
        {a, c, OBJECT_PARENT_CYCLE, -1},   {a, a, OBJECT_PARENT_CYCLE, -1}, {b, c, OBJECT_PARENT_CYCLE, a},
        {c, 99, OBJECT_PARENT_MISSING, b}, {c, a, OBJECT_PARENT_SET, a},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Object_Get(k.object)->SetParent(k.parent), k.result) << k.object << " " << k.parent;
        EXPECT_EQ(Object_Get(k.object)->parent, k.parentAfter);
    }
    EXPECT_FALSE(Object_Get(c)->HasAncestor(b));
    EXPECT_EQ(Object_Get(c)->parentObject, Object_Get(a));
    // A stays an ancestor of C, now directly, and must still list the instance; B is no longer on
    // the way and must have lost it.
    EXPECT_TRUE(InAll(a, instance));
    EXPECT_FALSE(InAll(b, instance));

    // Moves B with no children from A to X, then C with its instance below B. The second step has
    // to enter the instance in B and also in X, two levels up, and take it out of A.
    EXPECT_EQ(Object_Get(b)->SetParent(x), OBJECT_PARENT_SET);
    EXPECT_EQ(Object_Get(c)->SetParent(b), OBJECT_PARENT_SET);
    EXPECT_TRUE(InAll(x, instance) && InAll(b, instance) && InAll(c, instance));
    EXPECT_FALSE(InAll(a, instance));
    EXPECT_EQ(Object_Get(c)->SetParent(-1), OBJECT_PARENT_CLEARED);
    EXPECT_EQ(Object_Get(c)->parentObject, nullptr);
    EXPECT_FALSE(InAll(x, instance) || InAll(b, instance));
    delete instance;
    for (int32_t o : {a, b, c, x}) EXPECT_EQ(Object_Get(o)->allInstances.count, 0);
}

// Deleting an object leaves nothing pointing at it; its instances and its
// children's can still be destroyed afterwards.
TEST_F(ObjectTableTest, DeletingAnObjectDetachesItsInstancesAndChildren)
{
    const int32_t g = Add("G");
    const int32_t p = Add("P", g);
    const int32_t c = Add("C", p);
    // The handler has to exist before the lists are built. By the model's rule it gives pairs with
    // P and, since C descends from P, also G with C and C with C. The loop below thus meets pairs
    // that lose P and pairs that stay active.
    Handle(g, EVENT_COLLISION, p, 1);
    Object_BuildEventLists();
    auto* ofParent = new CInstance(100001, p, true, 0, 0);
    auto* ofChild = new CInstance(100002, c, true, 0, 0);
    ASSERT_EQ(Object_Get(g)->allInstances.count, 2);

    EXPECT_TRUE(Object_Delete(p));
    // The instance of the deleted object loses its definition, while the child's instance keeps
    // its own. The child keeps the parent number P but not the pointer, so its chain ends there.
    EXPECT_EQ(ofParent->objectDef, nullptr);
    EXPECT_EQ(ofChild->objectDef, Object_Get(c));
    EXPECT_EQ(Object_Get(c)->parentObject, nullptr);
    EXPECT_EQ(Object_Get(c)->parent, p);
    // Both instances were listed in G by way of P. With P gone neither descends from G any more,
    // so the count falls from 2 to 0.
    EXPECT_EQ(Object_Get(g)->allInstances.count, 0);
    EXPECT_FALSE(Object_Get(c)->HasAncestor(g));
    int32_t count = 0;
    const SObjectCollisionPair* pairs = Object_GetCollisionPairs(&count);
    ASSERT_GT(count, 0);
    for (int32_t k = 0; k < count; ++k) {
        EXPECT_EQ(pairs[k].active, pairs[k].i != p && pairs[k].j != p);
        EXPECT_EQ(pairs[k].objectI, pairs[k].i == p ? nullptr : Object_Get(pairs[k].i));
        EXPECT_EQ(pairs[k].objectJ, pairs[k].j == p ? nullptr : Object_Get(pairs[k].j));
    }
    EXPECT_TRUE(Object_ValidateEventLists());
    // Destroyed after their object or its parent has gone: one has no definition left, the other
    // must still leave its own object's list.
    delete ofParent;
    delete ofChild;
    EXPECT_EQ(Object_Get(c)->ownInstances.count, 0);
}

TEST_F(ObjectTableTest, PrepareListsAndCompilesEveryObject)
{
    // Adds the console capture to the fixture's state. Its constructor initialises the object
    // table again, so it has to come before the objects are added.
    CObjectLoadGuard consoles;
    Add("obj_a");
    Add("obj_b", 0);
    // Adds index 2 and deletes it at once. The text below still says 3 objects, since deleted
    // slots count, but has no line for the missing one.
    Object_Add();
    Object_Delete(2);
    // An arbitrary value that must be the same after the preparation, whatever the preparation
    // does with it in between.
    Event_CurrentObject = 17;
    EXPECT_TRUE(Object_Prepare());
    EXPECT_EQ(consoles.Debug(), "Preparing 3 objects:\n\tObjects 0: obj_a\n\tObjects 1: obj_b\n");
    EXPECT_EQ(Event_CurrentObject, 17);
    EXPECT_EQ(Object_Get(1)->parentObject, Object_Get(0));
}

// Long instance lists find nodes through their index: a random sequence of
// adds and removes keeps both lists equal to a plain model in order and
// count, and an instance listed twice needs two removes. Freed lists void
// the index entries their instances hold: listed anew, they are found
// through the new index.
TEST_F(ObjectTableTest, LongInstanceListsMatchAModelThroughAddsAndRemoves)
{
    const int32_t parent = Add("P");
    const int32_t child = Add("C", parent);
    CObject* object = Object_Get(child);
    ASSERT_NE(object, nullptr);
    std::vector<CInstance*> model;
    std::mt19937 rng(4242);
    // Instances of the object that are in no list until the test adds them.
    std::vector<std::unique_ptr<CInstance>> made;
    // The false argument keeps the instance out of the lists, so that AddInstance and
    // RemoveInstance are the only calls that change them.
    auto fresh = [&made, child] {
        made.emplace_back(new CInstance(100001 + int32_t(made.size()), child, false, 0.0f, 0.0f));
        return made.back().get();
    };
    auto listed = [](const SObjectInstanceList& list) {
        std::vector<CInstance*> out;
        for (SObjectInstanceNode* node = list.first; node != nullptr; node = node->next) out.push_back(node->instance);
        return out;
    };
    // The own list's array, holes left out; each entry's node names it.
    auto arrayed = [object] {
        std::vector<CInstance*> out;
        const SObjectInstanceArray& array = object->ownArray;
        for (int32_t k = 0; k < array.count; ++k) {
            if (array.instances[k] == nullptr) continue;
            EXPECT_EQ(array.nodes[k]->slot, k);
            EXPECT_EQ(array.nodes[k]->instance, array.instances[k]);
            out.push_back(array.instances[k]);
        }
        EXPECT_LT(2 * array.holes, std::max(array.count, 1)) << "holes are closed up outside walks";
        return out;
    };
    for (int step = 0; step < 3000; ++step) {
        // Three steps in five add and two remove, so the list grows by about one entry in five
        // steps, to roughly 600 after 3000. An empty model forces an add, as there is nothing to
        // remove.
        if (model.empty() || rng() % 5 < 3) {
            CInstance* instance = fresh();
            object->AddInstance(instance);
            model.push_back(instance);
        } else {
            const size_t at = rng() % model.size();
            object->RemoveInstance(model[at]);
            // Erasing from the vector keeps the order of the rest, and the engine's lists are held
            // to the same order: a removed entry may not be replaced by the last one.
            model.erase(model.begin() + std::ptrdiff_t(at));
        }
        // Comparing whole lists takes time in proportion to their length, so it is done every 250
        // steps and once more at the end.
        if (step % 250 == 0 || step == 2999) {
            ASSERT_EQ(listed(object->ownInstances), model) << "step " << step;
            ASSERT_EQ(arrayed(), model) << "step " << step;
            ASSERT_EQ(listed(Object_Get(parent)->allInstances), model) << "step " << step;
            ASSERT_EQ(object->ownInstances.count, int32_t(model.size()));
        }
    }
    ASSERT_GT(model.size(), 100u);
    EXPECT_NE(object->ownInstances.index, 0u) << "a long list keeps an index";
    CInstance* twice = model[model.size() / 2];
    auto timesListed = [&](CInstance* instance) {
        const std::vector<CInstance*> now = listed(object->ownInstances);
        return std::count(now.begin(), now.end(), instance);
    };
    // The instance is now listed twice. One remove may take out only one of the two entries, and
    // the index must still lead to the other.
    object->AddInstance(twice);
    object->RemoveInstance(twice);
    EXPECT_EQ(timesListed(twice), 1);
    EXPECT_EQ(arrayed(), listed(object->ownInstances));
    object->RemoveInstance(twice);
    EXPECT_EQ(timesListed(twice), 0);
    EXPECT_EQ(arrayed(), listed(object->ownInstances));
    // The model still contains the instance that both removes have taken out, hence the difference
    // of 1.
    EXPECT_EQ(object->ownInstances.count, int32_t(model.size()) - 1);
    // The loop runs over a copy of the list, so the nodes can be removed while it goes on.
    for (CInstance* instance : listed(object->ownInstances)) object->RemoveInstance(instance);
    EXPECT_EQ(object->ownInstances.count, 0);
    EXPECT_EQ(object->ownInstances.first, nullptr);

    model.assign(made.size() > 80 ? 80 : made.size(), nullptr);
    for (size_t k = 0; k < model.size(); ++k) model[k] = made[k].get();
    for (CInstance* instance : model) object->AddInstance(instance);
    // Freed in the child and in the parent, since AddInstance enters an instance in both. The
    // instances themselves live on and still carry entries of the old index, which must not be
    // taken for valid when they are added again.
    object->FreeInstanceLists();
    Object_Get(parent)->FreeInstanceLists();
    for (CInstance* instance : model) object->AddInstance(instance);
    // Removing from the back of a shuffled vector takes nodes from all over the list. Of 80
    // entries 70 go, which brings a long list down to a short one.
    std::shuffle(model.begin(), model.end(), rng);
    while (model.size() > 10) {
        object->RemoveInstance(model.back());
        model.pop_back();
        ASSERT_EQ(object->ownInstances.count, int32_t(model.size()));
    }
    std::vector<CInstance*> left = listed(object->ownInstances);
    EXPECT_EQ(arrayed(), left);
    // The shuffle has destroyed the model's order, so what is left is compared as a set, by
    // sorting both sides.
    std::sort(left.begin(), left.end());
    std::sort(model.begin(), model.end());
    EXPECT_EQ(left, model);
    for (CInstance* instance : model) object->RemoveInstance(instance);
    EXPECT_EQ(Object_Get(parent)->allInstances.count, 0);
}

// A list's row is sized once for its largest subtype, whatever the records'
// order; a subtype met again loads into the same handler, and a bad record
// after good ones is still refused by name. Types whose lists are empty
// get no row.
TEST(ObjectLoad, EventRowsReachTheLargestSubtypeOfTheirList)
{
    SWrittenObject object;
    object.name = "obj_rows";
    // The largest subtype comes last and one subtype appears twice. The row must have 41 slots for
    // subtype 40, and subtype 7 must end with code 3, not 1.
    object.events = {{EVENT_STEP, 7, 1}, {EVENT_STEP, 2, 2}, {EVENT_STEP, 7, 3}, {EVENT_STEP, 40, 4},
                     {EVENT_ALARM, 0, 5}};
    CObjectLoadGuard guard;
    ASSERT_TRUE(LoadWritten(guard, WrittenGame({object}, 14))) << guard.Errors();
    const CObject* loaded = Object_Get(0);
    EXPECT_EQ(loaded->events[EVENT_STEP].count, 41);
    EXPECT_EQ(loaded->events[EVENT_ALARM].count, 1);
    for (int32_t type : {EVENT_CREATE, EVENT_DRAW, EVENT_OTHER}) {
        EXPECT_EQ(loaded->events[type].count, 0) << type;
        EXPECT_EQ(loaded->events[type].events, nullptr) << type;
    }
    CObject* rows = Object_Get(0);
    EXPECT_EQ(CodeOf(rows->GetEvent(EVENT_STEP, 2)), 2);
    EXPECT_EQ(CodeOf(rows->GetEvent(EVENT_STEP, 7)), 3) << "the later record replaces the code";
    EXPECT_EQ(CodeOf(rows->GetEvent(EVENT_STEP, 40)), 4);
    EXPECT_EQ(rows->GetEvent(EVENT_STEP, 39), nullptr);
    EXPECT_EQ(CodeOf(rows->GetEvent(EVENT_ALARM, 0)), 5);

    // The bad subtype stands third, after good records and before another good one, so the refusal
    // cannot depend on its being first or last.
    object.events = {{EVENT_STEP, 3, 1}, {EVENT_STEP, 9, 2}, {EVENT_STEP, 300, 3}, {EVENT_STEP, 12, 4}};
    // This second guard sets up the object table anew while the first is still alive, so the
    // pointers taken from the first load must not be used after this line.
    CObjectLoadGuard refused;
    EXPECT_FALSE(LoadWritten(refused, WrittenGame({object}, 14)));
    EXPECT_TRUE(Contains(refused.Errors(), "Object obj_rows (index 0): event type 3 has subtype 300, outside 0 to 255\n"))
        << refused.Errors();
}

// A loaded handler and its code entry share one block. The entry is
// replaced by a later record of the same subtype, dropped by one without
// actions, and replaced by hand; the objects' end takes every entry off
// the list of entries, and the sanitizer build sees each block freed once
// and none lost.
TEST(ObjectLoad, LoadedHandlersAndTheirCodeEntriesAreReplacedAndFreedWhole)
{
    // The list of entries is global, so the test counts from what was there before and does not
    // expect it to be empty.
    const int32_t listedBefore = Code_List.count;
    SWrittenObject object;
    object.name = "obj_blocks";
    // Six records leave three code entries: Step ends with code 2, Draw has 3 and Alarm has 5. The
    // Create handler first gets code 4 and then loses it to the record without actions.
    object.events = {{EVENT_STEP, 0, 1},   {EVENT_STEP, 0, 2},             {EVENT_DRAW, 0, 3},
                     {EVENT_CREATE, 0, 4}, {EVENT_CREATE, 0, std::nullopt}, {EVENT_ALARM, 2, 5}};
    {
        // Declared in an inner scope so that its destructor has freed the objects before the last
        // count is taken.
        CObjectLoadGuard guard;
        ASSERT_TRUE(LoadWritten(guard, WrittenGame({object}, 14))) << guard.Errors();
        CObject* loaded = Object_Get(0);
        EXPECT_EQ(CodeOf(loaded->GetEvent(EVENT_STEP, 0)), 2);
        EXPECT_EQ(CodeOf(loaded->GetEvent(EVENT_DRAW, 0)), 3);
        EXPECT_EQ(loaded->GetEvent(EVENT_CREATE, 0), nullptr) << "a record without actions leaves no code";
        EXPECT_EQ(Code_List.count, listedBefore + 3);
        CEvent* draw = loaded->MakeEvent(EVENT_DRAW, 0);
        // The old entry is deleted before the pointer is set anew, so the count stays at three;
        // deleting the alarm's entry without a replacement then brings it to two. Deleting the
        // entry must leave the handler around it usable, although they share a block.
        delete draw->code;
        draw->code = new CCode(7, 0);
        EXPECT_EQ(CodeOf(loaded->GetEvent(EVENT_DRAW, 0)), 7);
        CEvent* alarm = loaded->MakeEvent(EVENT_ALARM, 2);
        delete alarm->code;
        alarm->code = nullptr;
        EXPECT_EQ(Code_List.count, listedBefore + 2);
        ASSERT_TRUE(LoadWritten(guard, WrittenGame({object}, 14))) << guard.Errors();
        EXPECT_EQ(Code_List.count, listedBefore + 3) << "the earlier load's entries are gone";
    }
    EXPECT_EQ(Code_List.count, listedBefore);
}

// The objects a load reads cut their rows, slots and handlers from shared
// blocks, an object too large for what is left taking blocks of its own
// for the rest. Rows are sized as before, every handler is found where it
// was, a row grown later leaves with its handlers, and deleting one object
// or loading again over used objects leaves the others' handlers whole and
// every code entry freed once.
TEST(ObjectLoad, LoadedObjectsShareBlocksAndFindTheirHandlersAsBefore)
{
    const int32_t listedBefore = Code_List.count;
    SWrittenObject small;
    small.name = "obj_small";
    // Alarm 3 comes before Alarm 1, so a row sized by the last record would be too short. The Step
    // record has no actions and yields a row of one slot without code.
    small.events = {{EVENT_CREATE, 0, 1}, {EVENT_ALARM, 3, 2}, {EVENT_ALARM, 1, 3}, {EVENT_STEP, 0, std::nullopt}};
    // About 19K of handlers: more than one block holds.
    SWrittenObject large;
    large.name = "obj_large";
    // Codes 100 to 199, one for each subtype, so a handler found in the wrong slot shows its true
    // place. The key press with subtype 255 adds a row of 256 slots for a single handler.
    for (int32_t i = 0; i < 100; ++i) large.events.push_back({EVENT_OTHER, i, 100 + i});
    large.events.push_back({EVENT_KEY_PRESS, 255, 9});
    SWrittenObject after;
    after.name = "obj_after";
    after.events = {{EVENT_DRAW, 0, 4}, {EVENT_COLLISION, 0, 5}};
    const std::vector<uint8_t> file = WrittenGame({small, large, after}, 14);
    {
        CObjectLoadGuard guard;
        ASSERT_TRUE(LoadWritten(guard, file)) << guard.Errors();
        CObject* a = Object_Get(0);
        CObject* b = Object_Get(1);
        CObject* c = Object_Get(2);
        const struct {
            CObject* object;
            int32_t type;
            int32_t count;
        } rows[] = {{a, EVENT_CREATE, 1}, {a, EVENT_ALARM, 4},     {a, EVENT_STEP, 1},      {b, EVENT_OTHER, 100},
                    {b, EVENT_KEY_PRESS, 256}, {c, EVENT_DRAW, 1}, {c, EVENT_COLLISION, 1}, {a, EVENT_DRAW, 0}};
        for (const auto& row : rows) {
            EXPECT_EQ(row.object->events[row.type].count, row.count) << row.object->name << " " << row.type;
#if defined(__SANITIZE_ADDRESS__)
            if (row.count > 0) {
                // Rows lie next to other data in a shared block, where a read past the end would
                // still hit valid memory. The slot right behind the row must therefore be marked
                // as unreadable for the sanitizer.
                EXPECT_TRUE(__asan_address_is_poisoned(row.object->events[row.type].events + row.count))
                    << "a read past the row's end is caught";
            }
#endif
        }
        EXPECT_EQ(CodeOf(a->GetEvent(EVENT_CREATE, 0)), 1);
        EXPECT_EQ(CodeOf(a->GetEvent(EVENT_ALARM, 3)), 2);
        EXPECT_EQ(CodeOf(a->GetEvent(EVENT_ALARM, 1)), 3);
        EXPECT_EQ(a->GetEvent(EVENT_ALARM, 2), nullptr);
        EXPECT_EQ(a->GetEvent(EVENT_STEP, 0), nullptr) << "a record without actions leaves no code";
        for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(CodeOf(b->GetEvent(EVENT_OTHER, i)), 100 + i) << i;
        EXPECT_EQ(CodeOf(b->GetEvent(EVENT_KEY_PRESS, 255)), 9);
        EXPECT_EQ(CodeOf(c->GetEvent(EVENT_COLLISION, 0)), 5);
        // 3 entries from the small object, 101 from the large and 2 from the last: 106.
        EXPECT_EQ(Code_List.count, listedBefore + 106);
        // A small object's rows, slots and handlers lie in one block.
        const uintptr_t base = uintptr_t(a->events.begin());
        for (const CEvent* event : {a->GetEvent(EVENT_CREATE, 0), a->GetEvent(EVENT_ALARM, 1)})
            EXPECT_LT(uintptr_t(event) - base, 16384u);

        // The row has to grow from 4 to 10 slots after the load. The new handler gets no code,
        // which is why GetEvent below still returns null for subtype 9 and the count of entries
        // does not change.
        CEvent* grown = a->MakeEvent(EVENT_ALARM, 9);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(a->events[EVENT_ALARM].count, 10);
        EXPECT_EQ(CodeOf(a->GetEvent(EVENT_ALARM, 3)), 2) << "the grown row keeps its handlers";
        EXPECT_EQ(CodeOf(a->GetEvent(EVENT_ALARM, 1)), 3);
        EXPECT_EQ(a->GetEvent(EVENT_ALARM, 9), nullptr);

        ASSERT_TRUE(Object_Delete(0));
        // Only the small object's three entries go: 106 - 3 = 103. The other objects' handlers are
        // looked up afterwards to show that their shared memory is still in use.
        EXPECT_EQ(Code_List.count, listedBefore + 103);
        EXPECT_EQ(CodeOf(b->GetEvent(EVENT_OTHER, 99)), 199);
        EXPECT_EQ(CodeOf(c->GetEvent(EVENT_DRAW, 0)), 4);

        // Loads over a table with one object deleted and two in use. The count must be 106 again:
        // 209 would mean that the 103 remaining entries had been kept.
        ASSERT_TRUE(LoadWritten(guard, file)) << guard.Errors();
        EXPECT_EQ(Code_List.count, listedBefore + 106) << "the earlier load's entries are gone";
        EXPECT_EQ(CodeOf(Object_Get(0)->GetEvent(EVENT_ALARM, 3)), 2);
        EXPECT_EQ(CodeOf(Object_Get(1)->GetEvent(EVENT_OTHER, 0)), 100);
        EXPECT_EQ(CodeOf(Object_Get(2)->GetEvent(EVENT_COLLISION, 0)), 5);
    }
    EXPECT_EQ(Code_List.count, listedBefore);
}
