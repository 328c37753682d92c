// The ds_map: iteration order against a Python model of the buckets, small
// maps gaining their buckets, key equality across kinds, the text form
// (current and older), the index beside the chains, destruction of maps
// that own each other, event maps built from several threads, and the
// queue access of platform code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "tests/support/Oracle.h"

namespace {

// Kept at namespace scope because the lambda installed in SetUp captures nothing and can only
// reach a variable that outlives the test object. Tests compare it with the exact number of
// messages they expect.
std::vector<std::string> Reports;

class DSMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts each test with empty structure tables. The thread test needs this, since it
        // expects its first map to get index 0 and its last 7999.
        DS_Reset();
        Reports.clear();
        // Copies the message into a std::string, so a test can compare it long after the reporting
        // call has returned.
        DS_SetErrorReporter([](const char* message) { Reports.emplace_back(message); });
    }
    // Removes whatever a test leaves behind, such as the 8000 maps of the thread test.
    void TearDown() override { DS_Reset(); }
};

// The returned value holds one reference to its text. A null text is allowed and makes a string
// value without text, which the hash test uses.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// Builds an ownership mark: a real number holding a structure's index, with the mark bits or-ed
// into its kind. Marked(DS_MARK_MAP, 3) is the number 3.0 that also says "this entry owns map 3".
// DS_MARK_MAP and DS_MARK_LIST may be combined.
ScriptValue Marked(uint32_t mark, int32_t index)
{
    ScriptValue value = ScriptValue::FromReal(index);
    value.kind |= mark;
    return value;
}

std::string TextOf(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "<none>";
}

// Keys in iteration order as the model names them: "s <hex of text>" or
// "n <hex of the double>".
std::string KeyName(const ScriptValue& key)
{
    std::string bytes;
    if (key.Kind() == KIND_STRING) {
        bytes = TextOf(key);
    } else {
        // Int32 and int64 keys are widened to a double and every other non-string kind is read
        // through real, so numerically equal keys share one name. Int32 3 and 3.0 both become "n
        // 0000000000000840" on a little-endian machine.
        double real = key.Kind() == KIND_INT32 ? double(key.i32) : key.Kind() == KIND_INT64 ? double(key.i64) : key.real;
        bytes.assign(reinterpret_cast<const char*>(&real), sizeof real);
    }
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    // The unsigned char matters: with a signed char, a byte of 0x80 or more would give a negative
    // index into the digit table.
    for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
    return std::string(key.Kind() == KIND_STRING ? "s " : "n ") + hex;
}

// Each step passes only the entry's key to FindNext, so the map has to look its place up again. A
// wrong lookup therefore shows here as well as a wrong link.
std::string Walk(const CDS_Map& map)
{
    std::string order;
    for (const CDS_MapEntry* entry = map.FindFirst(); entry != nullptr; entry = map.FindNext(&entry->key))
        order += KeyName(entry->key) + "\n";
    return order;
}

std::string WalkBackwards(const CDS_Map& map)
{
    std::vector<std::string> names;
    for (const CDS_MapEntry* entry = map.FindLast(); entry != nullptr; entry = map.FindPrevious(&entry->key))
        names.insert(names.begin(), KeyName(entry->key) + "\n");
    std::string order;
    for (const std::string& name : names) order += name;
    return order;
}

// Buckets of insertion-ordered chains over the CRC-32 register; a key is
// its kind class and hashed bytes, so an int32 3 and a number 3.0 are one.
constexpr const char* kBucketModel = R"(
import sys, zlib
lines = open(sys.argv[1]).read().split('\n')
mask = int(lines[0]) - 1
buckets = [[] for _ in range(mask + 1)]
for line in lines[1:]:
    if not line:
        continue
    op, key = line[0], line[2:]
    crc = zlib.crc32(bytes.fromhex(key.split(' ')[1])) ^ 0xFFFFFFFF
    chain = buckets[crc & mask]
    if op in 'AS' and key not in chain:
        chain.append(key)
    elif op == 'D' and key in chain:
        chain.remove(key)
for chain in buckets:
    for key in chain:
        print(key)
)";

// Draws from a small pool so that adds often repeat and deletes often hit: 4 + 16 + 64 = 84
// possible texts and 40 small numbers. The number kinds overlap on purpose, for instance int32 1,
// int64 1, 1.0 and true are all one key.
ScriptValue RandomKey(std::mt19937& rng)
{
    const int32_t small = int32_t(rng() % 40);
    switch (rng() % 6) {
    case 0:
    case 1: {
        std::string text;
        for (uint32_t n = 1 + rng() % 3; n > 0; --n) text += char('a' + rng() % 4);
        return Text(text.c_str());
    }
    case 2:
        // A quarter is exact in binary, so 3.25 has the same bytes each time it is drawn and a
        // later delete can find it.
        return ScriptValue::FromReal(small + ((rng() & 1) != 0 ? 0.25 : 0.0));
    case 3:
        return ScriptValue::FromInt32(small);
    case 4:
        return ScriptValue::FromInt64(small);
    default:
        return ScriptValue::FromBool((rng() & 1) != 0);
    }
}

TEST_F(DSMapTest, IterationOrderFollowsTheBucketModelThroughAddsSetsAndDeletes)
{
    // Buckets are chosen with hash & (count - 1), which also fixes what an odd count does. 256
    // gives mask 255, 1 gives mask 0 and a single chain, and 7 gives mask 6, so only buckets 0, 2,
    // 4 and 6 are ever used.
    for (int32_t buckets : {256, 1, 7}) {
        SCOPED_TRACE(buckets);
        CDS_Map map(buckets);
        std::mt19937 rng(uint32_t(1000 + buckets));
        // The script for the model has the bucket count on its first line, then one operation per
        // line, such as "A s 6162" for adding "ab".
        std::string script = std::to_string(buckets) + "\n";
        for (int32_t step = 0; step < 700; ++step) {
            const ScriptValue key = RandomKey(rng);
            const ScriptValue value = ScriptValue::FromReal(step);
            const uint32_t op = rng() % 10;
            // Half of the steps add, a fifth set and three tenths delete. The model treats A and S
            // alike because only keys and their order are compared, and neither operation moves a
            // key that is already there.
            const char code = op < 5 ? 'A' : op < 7 ? 'S' : 'D';
            if (code == 'A') map.Add(&key, &value);
            if (code == 'S') map.Set(&key, &value, nullptr);
            if (code == 'D') map.Delete(&key);
            script += std::string(1, code) + " " + KeyName(key) + "\n";
            // Validating after each step names the operation that broke the structure; the final
            // comparison could only say that some step did.
            ASSERT_TRUE(map.Validate()) << "step " << step;
        }
        std::string expected;
        ASSERT_TRUE(Oracle_RunPython(kBucketModel, script, &expected)) << expected;
        EXPECT_EQ(Walk(map), expected);
        EXPECT_EQ(WalkBackwards(map), expected);
        // The model prints one line for each key, so the number of newlines is the expected size.
        EXPECT_EQ(map.Size(), int32_t(std::count(expected.begin(), expected.end(), '\n')));
    }
}

// A small map is one list; past kDSMapSmallEntries it gains its buckets
// and index. Through the change, deletes, a clear and a copy, the walk
// (step by step and key by key, both ways) stays in bucket order with
// insertion order inside each bucket.
TEST_F(DSMapTest, SmallMapsGainTheirBucketsWithoutChangingTheOrder)
{
    for (int32_t buckets : {256, 1, 7}) {
        SCOPED_TRACE(buckets);
        CDS_Map map(buckets);
        std::vector<ScriptValue> added;
        // A stable sort by bucket number keeps keys of one bucket in the order they were added,
        // which is the order the map promises. It relies on the map's own HashKey, whose values
        // are compared with zlib in the test before this one.
        const auto expected = [&] {
            std::vector<ScriptValue> order = added;
            std::stable_sort(order.begin(), order.end(), [&](const ScriptValue& a, const ScriptValue& b) {
                const uint32_t mask = uint32_t(buckets - 1);
                return (CDS_Map::HashKey(&a) & mask) < (CDS_Map::HashKey(&b) & mask);
            });
            std::string names;
            for (const ScriptValue& key : order) names += KeyName(key) + "\n";
            return names;
        };
        const auto check = [&](const char* when) {
            std::string stepped;
            // NextEntry goes on from the entry itself, while Walk looks each key up again. Both
            // have to give the same order before and after the buckets appear.
            for (const CDS_MapEntry* e = map.FindFirst(); e != nullptr; e = map.NextEntry(e))
                stepped += KeyName(e->key) + "\n";
            const std::string model = expected();
            // A failed ASSERT leaves the enclosing function, here the lambda alone, so the
            // remaining comparisons of this call are skipped while the test body carries on.
            ASSERT_TRUE(map.Validate()) << when;
            ASSERT_EQ(stepped, model) << when;
            ASSERT_EQ(Walk(map), model) << when;
            ASSERT_EQ(WalkBackwards(map), model) << when;
        };
        std::mt19937 rng{uint32_t(buckets)};
        // Going to three times the limit and checking after every add covers the small form, the
        // step at which the buckets appear and the growth beyond it.
        for (int32_t i = 0; i < 3 * kDSMapSmallEntries; ++i) {
            const ScriptValue key =
                i % 4 == 3 ? ScriptValue::FromReal(i + 0.5) : Text(("k" + std::to_string(rng() % 1000)).c_str());
            const ScriptValue value = ScriptValue::FromReal(i);
            // The random texts can repeat, and Add returns false for a key already present.
            // Recording only accepted keys keeps the expected order free of duplicates.
            if (map.Add(&key, &value)) added.push_back(key);
            check("adding");
        }
        std::vector<ScriptValue> kept;
        // Deletes the entries at positions 0, 3, 6 and so on. The survivors go to a second vector,
        // so added does not change while its elements are being passed to Delete.
        for (size_t i = 0; i < added.size(); ++i) {
            if (i % 3 == 0)
                map.Delete(&added[i]);
            else
                kept.push_back(added[i]);
        }
        added = kept;
        check("deleting");

        CDS_Map copy(buckets);
        // The copy is taken before the clear and has to keep its own entries while the map is
        // emptied and refilled.
        copy.Assign(&map);
        map.Clear();
        // The expected order is computed from added, so the vector is cut to the keys about to be
        // put back, five at most.
        added.resize(std::min(added.size(), size_t(5)));
        for (const ScriptValue& key : added) map.Add(&key, &key);
        check("refilled after a clear");
        // Assign here replaces the entries of a map already in use. From this point added no
        // longer describes the map, so it is compared with the copy, which has the same bucket
        // count.
        map.Assign(&copy);
        ASSERT_EQ(map.Size(), copy.Size());
        ASSERT_EQ(Walk(map), Walk(copy));
        ASSERT_TRUE(map.Validate());
    }
}

// The JSON writer walks a map of string keys entry by entry; any other key
// makes it gather the members first.
TEST_F(DSMapTest, OnlyStringKeysHoldsUntilAnotherKindIsStored)
{
    CDS_Map map;
    const ScriptValue a = Text("a"), one = ScriptValue::FromReal(1);
    EXPECT_TRUE(map.OnlyStringKeys());
    map.Add(&a, &one);
    EXPECT_TRUE(map.OnlyStringKeys());
    map.Add(&one, &one);
    EXPECT_FALSE(map.OnlyStringKeys());
    map.Delete(&one);
    EXPECT_FALSE(map.OnlyStringKeys()) << "kept until the map is emptied";
    map.Clear();
    EXPECT_TRUE(map.OnlyStringKeys());
    map.Set(&a, &one, nullptr);
    ScriptValue markedKey = Text("b");
    // Both keys in the map are strings at this point, so the mark alone turns the answer to false.
    markedKey.kind |= DS_MARK_LIST;
    map.Add(&markedKey, &one);
    EXPECT_FALSE(map.OnlyStringKeys()) << "a marked string key is no plain string";
}

TEST_F(DSMapTest, KeysAreEqualByHashAndComparison)
{
    CDS_Map map;
    const ScriptValue one = ScriptValue::FromReal(1.0);
    const ScriptValue two = ScriptValue::FromReal(2.0);

    const ScriptValue a = Text("a");
    EXPECT_TRUE(map.Add(&a, &one));
    EXPECT_FALSE(map.Add(&a, &two)) << "a repeated key is refused";
    EXPECT_EQ(map.Find(&a)->value.real, 1.0);

    const ScriptValue three = ScriptValue::FromReal(3.0);
    const ScriptValue int3 = ScriptValue::FromInt32(3);
    map.Add(&three, &one);
    // A lookup needs an equal hash as well as an equal key. Int32 3 is hashed as the double 3.0,
    // so it meets both conditions.
    ASSERT_NE(map.Find(&int3), nullptr) << "int32 3 finds the number 3.0";

    const ScriptValue tenth = ScriptValue::FromReal(0.1);
    // The hash covers the bytes of the double, and a difference of 1e-12 changes them. The two
    // numbers are therefore separate keys, whatever a comparison of their values would say.
    const ScriptValue nearTenth = ScriptValue::FromReal(0.1 + 1e-12);
    map.Add(&tenth, &one);
    EXPECT_EQ(map.Find(&nearTenth), nullptr) << "close numbers hash apart";
    EXPECT_TRUE(map.Add(&nearTenth, &two));

    // CRC-32 ends by inverting its register, and HashKey returns the register before that step.
    // For "a" this is 0x174841BC, so in a map of 256 buckets the key belongs to bucket 0xBC, or
    // 188.
    EXPECT_EQ(CDS_Map::HashKey(&a), 0xFFFFFFFFu ^ 0xE8B7BE43u) << "the register, not the check value";
    const ScriptValue absent = Text(nullptr);
    const ScriptValue empty = Text("");
    EXPECT_EQ(CDS_Map::HashKey(&absent), CDS_Map::HashKey(&empty));
    const ScriptValue unset = ScriptValue::Unset();
    // Unset and undefined keys have the fixed hash 0, which puts them in bucket 0 for any bucket
    // count.
    EXPECT_EQ(CDS_Map::HashKey(&unset), 0u);
    const ScriptValue undefined;
    EXPECT_EQ(CDS_Map::HashKey(&undefined), 0u);
    const ScriptValue bools = ScriptValue::FromBool(true);
    const ScriptValue int64One = ScriptValue::FromInt64(1);
    EXPECT_EQ(CDS_Map::HashKey(&bools), CDS_Map::HashKey(&one));
    EXPECT_EQ(CDS_Map::HashKey(&int64One), CDS_Map::HashKey(&one));
    EXPECT_TRUE(map.Validate());
}

TEST_F(DSMapTest, SetAndReplaceKeepTheEntrysPlace)
{
    // With a single bucket the walk shows plain insertion order, so an entry moved by Set or
    // Replace would be visible.
    CDS_Map map(1);
    const ScriptValue keys[] = {Text("x"), Text("y"), Text("z")};
    for (int32_t i = 0; i < 3; ++i) {
        const ScriptValue value = ScriptValue::FromReal(i);
        map.Add(&keys[i], &value);
    }
    ScriptValue previous;
    const ScriptValue nine = ScriptValue::FromReal(9);
    // The third argument receives the value the key had before, here 0. For a key that was not
    // there it receives the value just stored, so it cannot tell a caller whether the key was new.
    map.Set(&keys[0], &nine, &previous);
    EXPECT_EQ(previous.real, 0.0) << "the old value";
    // Replace returns true when it overwrote an entry and false when it had to add one, as it does
    // for "v" below. In both cases the value is stored.
    EXPECT_TRUE(map.Replace(&keys[1], &nine));
    const ScriptValue w = Text("w");
    map.Set(&w, &nine, &previous);
    EXPECT_EQ(previous.real, 9.0) << "the new value for a new key";
    const ScriptValue v = Text("v");
    EXPECT_FALSE(map.Replace(&v, &nine)) << "added";

    std::string order;
    for (const CDS_MapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->key)) order += TextOf(e->key);
    EXPECT_EQ(order, "xyzwv") << "one bucket keeps insertion order";
    EXPECT_EQ(TextOf(map.FindFirst()->key), "x");
    EXPECT_EQ(map.FindNext(&v), nullptr) << "after the last";
    const ScriptValue missing = Text("q");
    // FindNext returns null for an absent key just as it does after the last one. A loop that
    // deletes the current key before stepping would therefore end early.
    EXPECT_EQ(map.FindNext(&missing), nullptr);
    EXPECT_EQ(map.FindPrevious(&keys[0]), nullptr);
    EXPECT_EQ(map.FindPrevious(&missing), nullptr);
    EXPECT_TRUE(map.Validate());
}

TEST_F(DSMapTest, DeletingOneOfTwoKeysWithEqualHashesKeepsTheOther)
{
    const ScriptValue first = Text("k97872");
    const ScriptValue second = Text("k15860000");
    // The two texts were picked because their hashes collide. If the hash ever changed, the rest
    // of the test would no longer exercise a collision, so it stops here.
    ASSERT_EQ(CDS_Map::HashKey(&first), CDS_Map::HashKey(&second));
    CDS_Map map;
    const ScriptValue one = ScriptValue::FromReal(1);
    const ScriptValue two = ScriptValue::FromReal(2);
    map.Add(&first, &one);
    map.Add(&second, &two);
    EXPECT_EQ(map.Find(&second)->value.real, 2.0);
    // The hash alone cannot choose between the two entries; Delete has to compare the keys, or it
    // could remove the wrong one.
    map.Delete(&first);
    EXPECT_EQ(map.Find(&first), nullptr);
    ASSERT_NE(map.Find(&second), nullptr);
    EXPECT_EQ(map.Find(&second)->value.real, 2.0);
    EXPECT_EQ(map.Size(), 1);
    EXPECT_TRUE(map.Validate());
}

TEST_F(DSMapTest, CopyReordersByTheDestinationsBucketsAndDropsMarks)
{
    CDS_Map source;
    const int32_t nested = DS_MapCreate();
    const ScriptValue owner = Marked(DS_MARK_MAP, nested);
    std::vector<ScriptValue> keys;
    for (const char* name : {"delta", "alpha", "charlie", "bravo"}) keys.push_back(Text(name));
    // All four entries carry a mark for the same nested map.
    for (const ScriptValue& key : keys) source.Add(&key, &owner);

    CDS_Map copy(1);
    copy.Assign(&source);
    std::string sourceOrder, copyOrder;
    for (const CDS_MapEntry* e = source.FindFirst(); e != nullptr; e = source.FindNext(&e->key))
        sourceOrder += TextOf(e->key) + " ";
    for (const CDS_MapEntry* e = copy.FindFirst(); e != nullptr; e = copy.FindNext(&e->key)) {
        copyOrder += TextOf(e->key) + " ";
        // The whole kind field is compared, not the result of Kind(), so a mark bit left on the
        // value would fail the check.
        EXPECT_EQ(e->value.kind, uint32_t(KIND_NUMBER)) << "a copy owns nothing";
    }
    EXPECT_EQ(copyOrder, sourceOrder) << "one bucket takes the source's order as it comes";

    CDS_Map reordered(1);
    // Adds the same keys in the opposite order. The comparison after Assign holds only if the four
    // names fall into different buckets, because two names sharing one would come out swapped.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) reordered.Add(&*it, &owner);
    source.Assign(&reordered);
    std::string afterCopy;
    for (const CDS_MapEntry* e = source.FindFirst(); e != nullptr; e = source.FindNext(&e->key))
        afterCopy += TextOf(e->key) + " ";
    EXPECT_EQ(afterCopy, sourceOrder) << "256 buckets order by hash whatever the source's order";

    copy.Clear();
    source.Clear();
    // The source held marks of its own until Assign replaced its entries, and the nested map has
    // outlived that as well. Only clearing the map whose marks came in through Add destroys it.
    EXPECT_NE(DS_FindMap(nested), nullptr) << "clearing copies destroys nothing";
    reordered.Clear();
    EXPECT_EQ(DS_FindMap(nested), nullptr) << "the map that added the marks owned the nested map";
    EXPECT_TRUE(source.Validate());
}

// ----------------------------------------------------------- text form ---

TEST_F(DSMapTest, RecordMatchesAStructFixtureAndReadsBack)
{
    // One bucket makes the written order the order of the adds, which the byte-exact fixture
    // needs.
    CDS_Map map(1);
    const ScriptValue a = Text("a"), xy = Text("xy"), half = ScriptValue::FromReal(1.5), two = ScriptValue::FromReal(2);
    const ScriptValue seven = ScriptValue::FromInt32(7), big = ScriptValue::FromInt64(int64_t(1) << 40);
    map.Add(&a, &half);
    map.Add(&two, &xy);
    map.Add(&seven, &big);
    char* text = map.WriteToString();
    ASSERT_NE(text, nullptr);
    std::string expected;
    // Builds the expected record independently: little-endian header 402 and count, then each key
    // and value as a kind number followed by its data. Strings carry a length before their bytes.
    // The first key, "a", becomes 01000000 01000000 61, and 402 itself becomes 92010000.
    ASSERT_TRUE(Oracle_RunPython(R"(
import struct
b = struct.pack('<ii', 402, 3)
b += struct.pack('<ii', 1, 1) + b'a' + struct.pack('<id', 0, 1.5)
b += struct.pack('<id', 0, 2.0) + struct.pack('<ii', 1, 2) + b'xy'
b += struct.pack('<ii', 7, 7) + struct.pack('<iq', 10, 1 << 40)
print(b.hex().upper(), end='')
)",
                                 "", &expected))
        << expected;
    EXPECT_EQ(std::string(text), expected);

    // The reading map has the default number of buckets, not one. The fixture has no field for the
    // bucket count, so the entries are checked by lookup and not by order.
    CDS_Map back;
    ASSERT_TRUE(back.ReadFromString(text));
    // The caller owns the buffer from WriteToString and gives it back through MemoryManager_Free,
    // here only after it has been read.
    MemoryManager_Free(text);
    EXPECT_EQ(back.Size(), 3);
    EXPECT_EQ(back.Find(&a)->value.real, 1.5);
    EXPECT_EQ(TextOf(back.Find(&two)->value), "xy");
    EXPECT_EQ(back.Find(&seven)->value.i64, int64_t(1) << 40);
    EXPECT_TRUE(back.Validate());
}

TEST_F(DSMapTest, ReaderKeepsTheFirstValueOfARepeatedKeyAndAccepts401)
{
    // 401, two entries with the key "k": 1.0 then 2.0.
    const std::string entry1 = "01000000" "01000000" "6B" "00000000" "000000000000F03F";
    // Each entry is kind 1, length 1 and the byte 6B for "k", then kind 0 and a double. The two
    // differ only in the double, 1.0 against 2.0. The header 91010000 below is 401, low byte
    // first.
    const std::string entry2 = "01000000" "01000000" "6B" "00000000" "0000000000000040";
    CDS_Map map;
    EXPECT_TRUE(map.ReadFromString(("91010000" "02000000" + entry1 + entry2).c_str()));
    EXPECT_EQ(map.Size(), 1);
    EXPECT_EQ(map.FindValue("k")->real, 1.0);
}

TEST_F(DSMapTest, OlderTextFormReadsTypedEntriesAndRefusesMalformedFields)
{
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString("1:61:3FF0000000000000"));
    ASSERT_EQ(map.Size(), 1);
    EXPECT_EQ(TextOf(map.FindFirst()->key), "a");
    EXPECT_EQ(map.FindFirst()->value.real, 1.0);

    // The entry's type tells which sides are text: 0 neither, 1 the key, 2 the value, 3 both.
    // Numbers are written high byte first and padded with zeros, so 4000 and 40 both give 2.0. The
    // size of 3 thus counts two entries with the key 2.0, and the lookup below meets the one
    // holding 1.0.
    ASSERT_TRUE(map.ReadFromString("3:6B:76,0:4000:3FF0,2:40:6869"));
    EXPECT_EQ(map.Size(), 3);
    EXPECT_EQ(TextOf(map.FindValue("k") != nullptr ? *map.FindValue("k") : ScriptValue()), "v");
    const ScriptValue two = ScriptValue::FromReal(2.0);
    EXPECT_EQ(map.Find(&two)->value.real, 1.0) << "bytes not given are 0";

    // Repeated keys are linked as they come; a lookup meets the first.
    ASSERT_TRUE(map.ReadFromString("1:6B:3FF0,1:6B:4000"));
    // This differs from the 401 record above, where the second "k" was dropped and the size stayed
    // 1.
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.FindValue("k")->real, 1.0);
    EXPECT_TRUE(map.Validate());

    const char* refused[] = {
        "0:00:3FF000000000000000",  // more than 8 bytes
        "0:00:3FF",                 // odd digit count
        "1:6:00",                   // half a byte of text
        "1:6G:00",                  // not a digit
        "X:00:00",                  // type not a digit
        "1:61:3FF0,2:00:ZZ",        // the second entry spoils the whole text
    };
    for (const char* text : refused) {
        const ScriptValue a = Text("a");
        // An entry is put in before each attempt, so the size of 0 afterwards proves that a
        // refused text still empties the map. In the last case it also proves that the valid first
        // entry was not kept.
        map.Add(&a, &two);
        EXPECT_FALSE(map.ReadFromString(text)) << text;
        EXPECT_EQ(map.Size(), 0) << text;
        EXPECT_TRUE(map.Validate());
    }
}

TEST_F(DSMapTest, BadRecordsAreRefusedBeforeAnythingIsMade)
{
    // The leading 92010000 is the valid header 402, so those texts fail on what follows it.
    // FFFFFF7F is 2147483647, which as an entry count cannot fit in the four bytes that are left.
    const char* refused[] = {
        nullptr,
        "",
        "9",
        "920100000",                        // odd length
        "92010000XX000000",                 // not hexadecimal
        "93010000" "00000000",              // header 403
        "92010000" "FFFFFFFF",              // negative count
        "92010000" "FFFFFF7F" "00000000",   // a count the bytes cannot hold
        "92010000" "01000000" "02000000" "FFFFFF7F" "00000000",  // an array row count too large
    };
    CDS_Map map;
    for (const char* text : refused) {
        const ScriptValue a = Text("a");
        // As with the older form, the map holds an entry before each attempt, and a refused record
        // leaves it empty but valid.
        map.Add(&a, &a);
        EXPECT_FALSE(map.ReadFromString(text)) << (text != nullptr ? text : "null");
        EXPECT_EQ(map.Size(), 0);
        EXPECT_TRUE(map.Validate());
    }
}

// ------------------------------------------------------------ ownership ---

TEST_F(DSMapTest, MapsOwningThemselvesOrEachOtherAreDestroyedOnce)
{
    // Itself.
    const int32_t self = DS_MapCreate();
    const ScriptValue selfKey = Text("me");
    const ScriptValue selfMark = Marked(DS_MARK_MAP, self);
    DS_FindMap(self)->Add(&selfKey, &selfMark);
    // While clearing, the map meets a mark that names itself. It has to pass over that mark, or it
    // would be destroyed in the middle of its own Clear.
    DS_FindMap(self)->Clear();
    EXPECT_NE(DS_FindMap(self), nullptr) << "clearing a map does not destroy it";
    DS_FindMap(self)->Add(&selfKey, &selfMark);
    // The mark is back in the map, so destruction meets it again and must not start a second
    // destruction of the same map.
    EXPECT_TRUE(DS_DestroyMap(self));
    EXPECT_EQ(DS_FindMap(self), nullptr);

    // Two maps owning each other, and a ring map -> list -> map.
    const int32_t m1 = DS_MapCreate();
    const int32_t m2 = DS_MapCreate();
    const int32_t list = DS_CreateList();
    const int32_t m3 = DS_MapCreate();
    const ScriptValue to1 = Marked(DS_MARK_MAP, m1), to2 = Marked(DS_MARK_MAP, m2);
    const ScriptValue toList = Marked(DS_MARK_LIST, list), to3 = Marked(DS_MARK_MAP, m3);
    DS_FindMap(m1)->Add(&selfKey, &to2);
    DS_FindMap(m2)->Add(&selfKey, &to1);
    DS_FindMap(m3)->Add(&selfKey, &toList);
    DS_FindList(list)->Add(&to3);
    // Joins the two rings: m1 and m2 own each other, m3 and the list own each other, and now m1
    // owns m3. The mark is on both the key and the value, so m3 is named three times in all and
    // must still be destroyed once. Destroying m1 has to reach all four structures.
    DS_FindMap(m1)->Add(&to3, &to3);

    EXPECT_TRUE(DS_DestroyMap(m1));
    EXPECT_EQ(DS_FindMap(m1), nullptr);
    EXPECT_EQ(DS_FindMap(m2), nullptr);
    EXPECT_EQ(DS_FindMap(m3), nullptr);
    EXPECT_EQ(DS_FindList(list), nullptr);
    // Meeting a structure that is already gone or being destroyed counts as normal here and is not
    // reported as a missing one.
    EXPECT_TRUE(Reports.empty());
}

TEST_F(DSMapTest, ClearingDestroysOwnedStructuresAndPassesOverStaleMarks)
{
    const int32_t owner = DS_MapCreate();
    const int32_t nestedMap = DS_MapCreate();
    const int32_t nestedList = DS_CreateList();
    const ScriptValue keys[] = {Text("m"), Text("l"), Text("gone"), Text("nan"), Text("both")};
    // A marked value that is not a number gives no usable index, so it must be passed over without
    // touching any map.
    ScriptValue notANumber = ScriptValue::FromReal(std::nan(""));
    notANumber.kind |= DS_MARK_MAP;
    // Index 500 names a list that does not exist. The "both" entry carries two marks and repeats
    // the index used by "m", so clearing also has to cope with a structure named twice.
    const ScriptValue values[] = {Marked(DS_MARK_MAP, nestedMap), Marked(DS_MARK_LIST, nestedList),
                                  Marked(DS_MARK_LIST, 500), notANumber,
                                  Marked(DS_MARK_MAP | DS_MARK_LIST, nestedMap)};
    for (int32_t i = 0; i < 5; ++i) DS_FindMap(owner)->Add(&keys[i], &values[i]);
    DS_FindMap(owner)->Clear();
    EXPECT_EQ(DS_FindMap(nestedMap), nullptr);
    EXPECT_EQ(DS_FindList(nestedList), nullptr);
    EXPECT_EQ(DS_FindMap(owner)->Size(), 0);
    EXPECT_NE(DS_FindMap(owner), nullptr);
}

TEST_F(DSMapTest, ReadingAMapDestroysWhatItOwned)
{
    const int32_t owner = DS_MapCreate();
    const int32_t nested = DS_CreateList();
    const ScriptValue key = Text("l");
    const ScriptValue mark = Marked(DS_MARK_LIST, nested);
    DS_FindMap(owner)->Add(&key, &mark);
    // The text is refused, yet the owned list is destroyed, because reading gives up the old
    // contents whether or not the new text is valid.
    EXPECT_FALSE(DS_FindMap(owner)->ReadFromString("not a record"));
    EXPECT_EQ(DS_FindList(nested), nullptr);
}

// ----------------------------------------------------------- event maps ---

TEST_F(DSMapTest, PairsMakeNumbersAndTextsAndARepeatedKeyKeepsItsFirstValue)
{
    const char* noText = nullptr;
    // Every pair takes three arguments: key, number and text. A null text selects the number; any
    // other text wins over it, so "e" becomes an empty string and not 7.0. The second "n" is
    // refused, which leaves three entries from four pairs.
    const int32_t index = DS_MapCreateFromPairs(4, "n", 2.5, noText, "s", 0.0, "text", "e", 7.0, "", "n", 9.0, noText);
    const CDS_Map* map = DS_GetMap(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 3);
    EXPECT_EQ(map->FindValue("n")->real, 2.5);
    EXPECT_EQ(TextOf(*map->FindValue("s")), "text");
    EXPECT_EQ(map->FindValue("e")->Kind(), uint32_t(KIND_STRING));
    EXPECT_EQ(TextOf(*map->FindValue("e")), "");

    const int32_t empty = DS_MapCreateFromPairs(0);
    ASSERT_NE(DS_GetMap(empty), nullptr);
    EXPECT_EQ(DS_GetMap(empty)->Size(), 0);
    EXPECT_NE(empty, index);
    EXPECT_EQ(DS_GetMap(5), nullptr) << "between length and capacity";
    EXPECT_EQ(DS_GetMap(-1), nullptr);
    EXPECT_TRUE(Reports.empty());
}

TEST_F(DSMapTest, EightThreadsMakeCompleteMapsUnderDistinctIndices)
{
    constexpr int32_t kThreads = 8;
    constexpr int32_t kMaps = 1000;
    // The outer vector has its final size before the threads start, and each thread appends only
    // to its own inner vector, so the results need no lock.
    std::vector<std::vector<int32_t>> made(kThreads);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &made] {
            const char* noText = nullptr;
            for (int32_t i = 0; i < kMaps; ++i)
                made[t].push_back(DS_MapCreateFromPairs(3, "thread", double(t), noText, "map", double(i), noText,
                                                        "name", 0.0, "event"));
        });
    // All threads are joined before made is read, and before the vector they hold by reference can
    // go out of scope.
    for (std::thread& thread : threads) thread.join();
    std::set<int32_t> indices;
    for (int32_t t = 0; t < kThreads; ++t)
        for (int32_t i = 0; i < kMaps; ++i) {
            const int32_t index = made[t][i];
            ASSERT_TRUE(indices.insert(index).second) << "index " << index << " handed out twice";
            const CDS_Map* map = DS_GetMap(index);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(map->Size(), 3);
            EXPECT_EQ(map->FindValue("thread")->real, double(t));
            EXPECT_EQ(map->FindValue("map")->real, double(i));
        }
    EXPECT_EQ(*indices.begin(), 0);
    // There are 8000 distinct indices, the lowest is 0 and the highest 7999, so together these
    // checks prove that no index was skipped.
    EXPECT_EQ(*indices.rbegin(), kThreads * kMaps - 1);
}

TEST_F(DSMapTest, TypedAddsMakeTheirKindsAndRefuseMissingMaps)
{
    const int32_t index = DS_MapCreate();
    CDS_Map* map = DS_FindMap(index);
    EXPECT_TRUE(DS_MapAddReal(index, "r", 1.5));
    EXPECT_TRUE(DS_MapAddInt64(index, "i", int64_t(1) << 40));
    const ScriptValue value = Text("held");
    EXPECT_TRUE(DS_MapAddValue(index, "v", &value));
    EXPECT_TRUE(DS_MapAddString(index, "s", "text"));
    EXPECT_TRUE(DS_MapAddRealWithRealKey(index, 4.0, 8.0));
    EXPECT_TRUE(DS_MapAddStringWithRealKey(index, 5.0, "five"));
    EXPECT_FALSE(DS_MapAddReal(index, "r", 2.0)) << "a repeated key";
    EXPECT_EQ(map->FindValue("r")->real, 1.5);
    EXPECT_EQ(map->FindValue("i")->Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(TextOf(*map->FindValue("v")), "held");
    EXPECT_EQ(TextOf(*map->FindValue("s")), "text");
    const ScriptValue four = ScriptValue::FromInt32(4), five = ScriptValue::FromReal(5);
    EXPECT_EQ(map->Find(&four)->value.real, 8.0);
    EXPECT_EQ(TextOf(map->Find(&five)->value), "five");

    // The Try form reports that the key is present, not that it was added, which is why it returns
    // true where DS_MapAddReal returned false for the same key.
    EXPECT_TRUE(DS_MapTryAddReal(index, "r", 3.0)) << "true also when the key was there";
    EXPECT_FALSE(DS_MapTryAddReal(index, nullptr, 3.0));
    // Covers a negative index, the first index not handed out and one far beyond it. The adds
    // refuse all three silently, as the check on Reports below shows.
    for (int32_t bad : {-1, index + 1, 1000}) {
        EXPECT_FALSE(DS_MapAddReal(bad, "x", 1));
        EXPECT_FALSE(DS_MapAddString(bad, "x", "y"));
        EXPECT_FALSE(DS_MapAddRealWithRealKey(bad, 1, 1));
        EXPECT_FALSE(DS_MapTryAddReal(bad, "x", 1));
    }
    EXPECT_TRUE(Reports.empty());

    EXPECT_TRUE(DS_MapDestroy(index));
    EXPECT_FALSE(DS_MapDestroy(index)) << "an empty slot is passed over";
    EXPECT_TRUE(Reports.empty());
    EXPECT_FALSE(DS_MapDestroy(-1));
    EXPECT_FALSE(DS_MapDestroy(index + 1));
    // Only the two indices outside the table are reported. The repeated destroy of an emptied slot
    // returned false without a message.
    EXPECT_EQ(Reports, std::vector<std::string>(2, kDSMissingMessage));
}

TEST_F(DSMapTest, PlatformQueueAccessActsAsTheQueueBuiltins)
{
    const int32_t queue = DS_QueueCreate();
    ASSERT_GE(queue, 0);
    const char* noText = nullptr;
    // Each queued value is a number and a text; as with the map pairs, a null text selects the
    // number.
    DS_QueueEnqueueValues(queue, 2, 4.0, noText, 0.0, "four");
    EXPECT_EQ(DS_QueueSize(queue), 2);
    ScriptValue out;
    DS_QueueDequeue(queue, &out);
    EXPECT_EQ(out.real, 4.0);
    DS_QueueDequeue(queue, &out);
    EXPECT_EQ(TextOf(out), "four");
    DS_QueueDequeue(queue, &out);
    EXPECT_EQ(out.Kind(), uint32_t(KIND_UNDEFINED)) << "empty";
    EXPECT_TRUE(Reports.empty());

    EXPECT_EQ(DS_QueueSize(-1), 0);
    DS_QueueEnqueueValues(-1, 1, 1.0, noText);
    DS_QueueDequeue(-1, &out);
    // This is the reverse of DS_MapDestroy, which reports a negative index. For queues it is the
    // destroyed index further down that is reported.
    EXPECT_TRUE(Reports.empty()) << "a negative index is passed over silently";

    ASSERT_TRUE(DS_DestroyQueue(queue));
    EXPECT_EQ(DS_QueueSize(queue), 0);
    EXPECT_EQ(Reports, std::vector<std::string>{kDSMissingMessage});
    // Puts a number into out first, so the undefined value checked below must have been written by
    // the call and cannot be left from an earlier one.
    out = ScriptValue::FromReal(1);
    DS_QueueDequeue(queue, &out);
    EXPECT_EQ(out.Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Reports.size(), 2u);
}

// -------------------------------------------------------------- collector ---

TEST_F(DSMapTest, MarkingPassesKeyThenValueInIterationOrder)
{
    CDS_Map map(1);
    const ScriptValue k1 = Text("k1"), v1 = Text("v1"), k2 = Text("k2"), v2 = ScriptValue::FromReal(2);
    map.Add(&k1, &v1);
    map.Add(&k2, &v2);
    // Static, so that the callback can reach it without a capture. The clear below keeps pointers
    // from an earlier run out when the test is repeated in one process.
    static std::vector<const ScriptValue*> seen;
    seen.clear();
    // The callback gets the address of every key and value, the plain number 2 included. The
    // pointers lead into the map's own entries, so they are read before the map changes.
    map.GCMark([](const ScriptValue* value, uint32_t*, int32_t) { seen.push_back(value); }, nullptr, 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(TextOf(*seen[0]), "k1");
    EXPECT_EQ(TextOf(*seen[1]), "v1");
    EXPECT_EQ(TextOf(*seen[2]), "k2");
    EXPECT_EQ(seen[3]->real, 2.0);
}

TEST_F(DSMapTest, TheIndexGrowsAndShrinksWithThousandsOfKeys)
{
    CDS_Map map;
    std::vector<ScriptValue> keys;
    for (int32_t i = 0; i < 5000; ++i) keys.push_back(Text(("key" + std::to_string(i)).c_str()));
    for (int32_t i = 0; i < 5000; ++i) {
        const ScriptValue value = ScriptValue::FromReal(i);
        ASSERT_TRUE(map.Add(&keys[i], &value));
    }
    EXPECT_TRUE(map.Validate());
    // Removes the even keys, which leaves 2500 odd ones. Every key is then looked up, so both an
    // entry lost in the shrinking and one that survived its delete would be found.
    for (int32_t i = 0; i < 5000; i += 2) map.Delete(&keys[i]);
    EXPECT_TRUE(map.Validate());
    EXPECT_EQ(map.Size(), 2500);
    for (int32_t i = 0; i < 5000; ++i) {
        const CDS_MapEntry* entry = map.Find(&keys[i]);
        if (i % 2 == 0)
            EXPECT_EQ(entry, nullptr);
        else
            ASSERT_TRUE(entry != nullptr && entry->value.real == double(i)) << i;
    }
}

// Clearing releases every live entry's key and value exactly once, however
// deletes and re-adds left the map's nodes: sizes on both sides of where
// the map takes more node memory, deleted nodes left free, and free nodes
// taken again. The texts are held by the test, so each reference count
// shows how many entries still hold the text.
TEST_F(DSMapTest, ClearingReleasesEveryLiveEntryOnce)
{
    struct SCase {
        int32_t added;
        int32_t deleteEvery;  // keys i with i % deleteEvery == 0 deleted; 0: none
        // With 300 keys and every third deleted, 100 go and the 50 with even i come back, so 250
        // are live.
        bool readdHalf;       // the deleted keys of even i added again
    };
    const SCase cases[] = {{1, 0, false},  {4, 0, false},  {5, 0, false},   {12, 0, false},  {13, 0, false},
                           {17, 0, false}, {300, 3, false}, {300, 3, true}, {300, 1, false}, {300, 1, true},
                           {61, 2, true},  {5, 5, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE("added " + std::to_string(c.added) + ", every " + std::to_string(c.deleteEvery) +
                     (c.readdHalf ? ", re-added" : ""));
        std::vector<ScriptValue> keys, values;
        for (int32_t i = 0; i < c.added; ++i) {
            keys.push_back(Text(("k" + std::to_string(i)).c_str()));
            values.push_back(Text(("v" + std::to_string(i)).c_str()));
        }
        std::vector<bool> held(size_t(c.added), true);
        CDS_Map map;
        for (int32_t i = 0; i < c.added; ++i) ASSERT_TRUE(map.Add(&keys[i], &values[i]));
        // The test on deleteEvery is part of the loop condition, so the remainder below is never
        // taken with 0.
        for (int32_t i = 0; c.deleteEvery > 0 && i < c.added; ++i) {
            if (i % c.deleteEvery != 0) continue;
            map.Delete(&keys[i]);
            held[size_t(i)] = false;
        }
        for (int32_t i = 0; c.readdHalf && i < c.added; i += 2) {
            if (held[size_t(i)]) continue;
            ASSERT_TRUE(map.Add(&keys[i], &values[i]));
            held[size_t(i)] = true;
        }
        int32_t live = 0;
        for (int32_t i = 0; i < c.added; ++i) {
            // One reference belongs to the test's own vector and a second to the map while it
            // holds the entry. Keys and values are checked alike, because an entry keeps both
            // alive.
            const int32_t expected = held[size_t(i)] ? 2 : 1;
            live += held[size_t(i)] ? 1 : 0;
            ASSERT_EQ(keys[i].str->refCount, expected) << "key " << i;
            ASSERT_EQ(values[i].str->refCount, expected) << "value " << i;
        }
        ASSERT_EQ(map.Size(), live);
        map.Clear();
        EXPECT_EQ(map.Size(), 0);
        EXPECT_EQ(map.FindFirst(), nullptr);
        for (int32_t i = 0; i < c.added; ++i) {
            // Exactly 1 has to remain: 2 would mean that the clear missed an entry, and less than
            // 1 that it released one twice.
            ASSERT_EQ(keys[i].str->refCount, 1) << "key " << i;
            ASSERT_EQ(values[i].str->refCount, 1) << "value " << i;
        }
        // The emptied map takes entries again.
        ASSERT_TRUE(map.Add(&keys[0], &values[0]));
        EXPECT_EQ(keys[0].str->refCount, 2);
        // This second clear works on a map that was emptied before, so it also covers entries
        // added after a full release.
        map.Clear();
        EXPECT_EQ(keys[0].str->refCount, 1);
    }
}

#if defined(ENGINE_SANITIZE)
// Reads an entry of a three-entry map after deleting its key.
void ReadDeletedEntry()
{
    CDS_Map* map = new CDS_Map();
    for (double k : {1.0, 2.0, 3.0}) {
        const ScriptValue key = ScriptValue::FromReal(k);
        const ScriptValue value = ScriptValue::FromReal(k * 10);
        map->Add(&key, &value);
    }
    const ScriptValue key = ScriptValue::FromReal(2);
    const CDS_MapEntry* entry = map->Find(&key);
    map->Delete(&key);
    // The volatile target keeps the compiler from dropping the read as unused; without the read
    // there would be nothing to detect.
    volatile double seen = entry->value.real;
    static_cast<void>(seen);
}

// Each node is a block of its own in the sanitizer build: an entry read
// after its delete is reported, though its neighbours still live.
TEST(DSMapSanitizerDeathTest, AnEntryReadAfterItsDeleteIsReported)
{
    // The statement runs in a child process, which is expected to end with AddressSanitizer's
    // message. The test process itself goes on.
    EXPECT_DEATH(ReadDeletedEntry(), "heap-use-after-free");
}
#endif

}  // namespace
