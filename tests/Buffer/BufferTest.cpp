// Binary buffers: each data type's bytes and read-back kind against
// Python's struct, alignment, growth, the wrap rule with its alignment
// phase, reads past the end, texts, Peek and Poke, seeks, Resize, raw byte
// copies, fast buffers and the int32 limits of sizes and positions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "support/Oracle.h"

namespace {

ScriptValue Real(double d)
{
    return ScriptValue::FromReal(d);
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// Puts the high four bits of each byte first, two digits per byte in memory order, so the result
// compares directly with what Python's bytes.hex() prints: the byte 0x2c gives "2c". An n of zero
// or less gives an empty text.
std::string Hex(const uint8_t* bytes, int64_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (int64_t i = 0; i < n; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// Takes the half-open range from..to straight out of b.data, ignoring position, alignment and
// phase. Nothing is range-checked here, so a caller has to keep `to` within b.size.
std::string Bytes(const IBuffer& b, int32_t from, int32_t to)
{
    return Hex(b.data + from, to - from);
}

// The value a read gave, in the form Python prints it.
std::string Printed(const ScriptValue& v)
{
    // Every other kind becomes the fixed word "real": the struct test compares reals as doubles,
    // since their decimal text could differ for equal values.
    switch (v.Kind()) {
    case KIND_INT32: return std::to_string(v.i32);
    case KIND_INT64: return std::to_string(v.i64);
    case KIND_STRING: return ScriptValue_GetText(&v);
    default: return "real";
    }
}

// A buffer filled with `fill`, position 0.
void FillWith(IBuffer& b, uint8_t fill)
{
    // Sized buffers start out zeroed, so a fill such as 0xAA is what makes bytes skipped by
    // alignment visible in a later dump.
    memset(b.data, fill, size_t(b.size));
}

// ------------------------------------------------------------ data types

struct SDataCase {
    int32_t type;
    // A function rather than a stored value, so the ScriptValue, texts included, is built only
    // when the test loop reaches the case.
    ScriptValue (*make)();
    // Python: the bytes the value becomes, and what reading them gives.
    const char* pack;
    // An expression over `b`, the name the generated script gives to the bytes of `pack`.
    const char* unpack;
    // Kept apart from the Python text because Python has one int type and cannot tell a 32-bit
    // result from a 64-bit one.
    uint32_t readKind;
};

// The values sit where conversion matters. A u8 keeps the low byte, 300 & 0xFF = 44, and s8 reads
// 200 back as -56. A u32 reads back as int64, since 4000000000 does not fit an int32, while u64 is
// compared with the signed '<q' reading, so -5 survives. 2**53 + 1 has no exact double and is
// stored as 2**53. For bool, 0.7 counts as true and 0.3 as false.
const SDataCase kDataCases[] = {
    {BUFFER_U8, [] { return Real(300); }, "struct.pack('<B', 300 & 0xFF)", "struct.unpack('<B', b)[0]", KIND_INT32},
    {BUFFER_U8, [] { return ScriptValue::FromInt32(-1); }, "struct.pack('<B', -1 & 0xFF)", "struct.unpack('<B', b)[0]",
     KIND_INT32},
    {BUFFER_S8, [] { return Real(-2); }, "struct.pack('<b', -2)", "struct.unpack('<b', b)[0]", KIND_INT32},
    {BUFFER_S8, [] { return ScriptValue::FromInt32(200); }, "struct.pack('<B', 200)", "struct.unpack('<b', b)[0]",
     KIND_INT32},
    {BUFFER_U16, [] { return Real(70000); }, "struct.pack('<H', 70000 & 0xFFFF)", "struct.unpack('<H', b)[0]",
     KIND_INT32},
    {BUFFER_S16, [] { return ScriptValue::FromInt32(-300); }, "struct.pack('<h', -300)", "struct.unpack('<h', b)[0]",
     KIND_INT32},
    {BUFFER_S16, [] { return ScriptValue::FromInt32(40000); }, "struct.pack('<H', 40000)",
     "struct.unpack('<h', b)[0]", KIND_INT32},
    {BUFFER_U32, [] { return Real(4000000000.0); }, "struct.pack('<I', 4000000000)", "struct.unpack('<I', b)[0]",
     KIND_INT64},
    {BUFFER_U32, [] { return ScriptValue::FromInt32(-1); }, "struct.pack('<I', -1 & 0xFFFFFFFF)",
     "struct.unpack('<I', b)[0]", KIND_INT64},
    {BUFFER_S32, [] { return Real(-123456.9); }, "struct.pack('<i', int(-123456.9))", "struct.unpack('<i', b)[0]",
     KIND_INT32},
    {BUFFER_F32, [] { return Real(1.1); }, "struct.pack('<f', 1.1)", "struct.unpack('<f', b)[0]", KIND_NUMBER},
    {BUFFER_F64, [] { return Real(-2.75e300); }, "struct.pack('<d', -2.75e300)", "struct.unpack('<d', b)[0]",
     KIND_NUMBER},
    {BUFFER_F64, [] { return ScriptValue::FromInt64((int64_t(1) << 53) + 1); }, "struct.pack('<d', float(2**53 + 1))",
     "struct.unpack('<d', b)[0]", KIND_NUMBER},
    {BUFFER_BOOL, [] { return Real(0.7); }, "b'\\x01'", "b[0]", KIND_INT32},
    {BUFFER_BOOL, [] { return Real(0.3); }, "b'\\x00'", "b[0]", KIND_INT32},
    {BUFFER_U64, [] { return ScriptValue::FromInt64(-5); }, "struct.pack('<q', -5)", "struct.unpack('<q', b)[0]",
     KIND_INT64},
    {BUFFER_U64, [] { return Real(1e15); }, "struct.pack('<Q', 10**15)", "struct.unpack('<q', b)[0]", KIND_INT64},
    {BUFFER_STRING, [] { return Text("ab"); }, "b'ab\\x00'", "b[:-1].decode()", KIND_STRING},
    {BUFFER_STRING, [] { return ScriptValue::FromInt32(7); }, "b'7\\x00'", "b[:-1].decode()", KIND_STRING},
    {BUFFER_TEXT, [] { return Text("ab"); }, "b'ab'", "b.decode()", KIND_STRING},
};

}  // namespace

// Each value goes into a buffer of its own that starts empty, so a text
// read stops at the end of what was written.
TEST(Buffer, DataTypesMatchStructAndReadBackTheirKind)
{
    // One script collects all cases, so Python is started once, after the loop. Each case has to
    // add exactly one output line, because the comparison below pairs lines with `read` by index.
    std::string script = "import struct, sys\n";
    std::string ours;
    std::vector<ScriptValue> read;
    for (const SDataCase& c : kDataCases) {
        // Prints the hex, a space, then the value. Floats go through repr, whose digits turn back
        // into the identical double; ints and texts print plainly, so that texts carry no quotes.
        script += std::string("b = ") + c.pack + "\nprint(b.hex(), repr(" + c.unpack + ") if isinstance(" + c.unpack +
                  ", float) else " + c.unpack + ")\n";
        IBuffer b;
        ScriptValue value = c.make();
        ASSERT_EQ(b.Write(c.type, &value), 0) << "type " << c.type;
        // The buffer began at position 0, so the position after the write is also the number of
        // bytes written.
        const int32_t written = b.position;
        ours += Bytes(b, 0, written) + "\n";
        EXPECT_EQ(b.Seek(BUFFER_SEEK_START, 0), 0);
        ScriptValue back;
        EXPECT_EQ(b.Read(c.type, &back), 0) << "type " << c.type;
        EXPECT_EQ(back.Kind(), c.readKind) << "type " << c.type;
        // A text is written without a terminator, yet reading it steps one past its end: "ab"
        // writes 2 bytes and the read leaves position 3. A string wrote its own zero byte, so both
        // positions agree there.
        EXPECT_EQ(b.position, c.type == BUFFER_TEXT ? written + 1 : written) << "type " << c.type;
        read.push_back(back);
    }
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(script, "", &expected)) << expected;
    std::istringstream lines(expected);
    std::istringstream ourLines(ours);
    for (size_t i = 0; i < read.size(); ++i) {
        std::string line, ourHex;
        ASSERT_TRUE(std::getline(lines, line));
        std::getline(ourLines, ourHex);
        // Hex contains no space, so the first space is the separator and the value keeps any of
        // its own.
        const size_t space = line.find(' ');
        const std::string hex = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        EXPECT_EQ(ourHex, hex) << "case " << i;
        // Exact equality is intended even for f32: both sides round 1.1 to a float and widen it
        // again, which gives the same double.
        if (read[i].Kind() == KIND_NUMBER)
            EXPECT_EQ(read[i].real, strtod(value.c_str(), nullptr)) << "case " << i;
        else
            EXPECT_EQ(Printed(read[i]), value) << "case " << i;
    }
}

TEST(Buffer, SizeOfTypeAndUnsupportedTypes)
{
    // Indexed by type number. Zero marks a type without a fixed size; 0 and 14, which Write
    // refuses below, are among them, and a negative type gives zero as well.
    const int32_t sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
    for (int32_t type = 0; type <= 14; ++type) EXPECT_EQ(Buffer_SizeOfType(type), sizes[type]) << type;
    EXPECT_EQ(Buffer_SizeOfType(-1), 0);

    IBuffer b(8, BUFFER_FIXED, 1);
    ScriptValue one = Real(1);
    // A text value made from a null pointer. Write refuses it with -1, whereas WriteString given a
    // null pointer directly stores a substitute text.
    ScriptValue undefinedText = Text(nullptr);
    EXPECT_EQ(b.Write(BUFFER_F16, &one), -1);
    EXPECT_EQ(b.Write(0, &one), -1);
    EXPECT_EQ(b.Write(14, &one), -1);
    EXPECT_EQ(b.Write(BUFFER_STRING, &undefinedText), -1);
    // Refused writes must neither advance the position nor touch a byte, so the checks cover both.
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(Bytes(b, 0, 8), "0000000000000000");

    // f16 consumes its two bytes and converts nothing; an unknown type
    // consumes nothing.
    ScriptValue result = Real(9);
    // The result starts as 9 to show that a failed read still overwrites it, here with a real 0.
    EXPECT_EQ(b.Read(BUFFER_F16, &result), -1);
    EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(result.real, 0.0);
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.Read(99, &result), -1);
    EXPECT_EQ(result.real, 0.0);
    EXPECT_EQ(b.position, 2);
}

TEST(Buffer, SizedConstructorRoundsTheAlignment)
{
    // Requests round up to a power of two, 3 to 4 and 257 to 512. The larger ones fit taking the
    // low nine bits first: 600 & 511 = 88 gives 128, 512 and 1024 leave 0 and give 1, and -1
    // leaves 511 and gives 512.
    const struct {
        int32_t requested;
        int32_t alignment;
    } cases[] = {{0, 1},   {1, 1},     {2, 2},     {3, 4},   {4, 4},   {5, 8},     {9, 16},   {17, 32},
                 {64, 64}, {100, 128}, {200, 256}, {257, 512}, {511, 512}, {512, 1}, {600, 128}, {1024, 1}, {-1, 512}};
    for (const auto& c : cases) {
        IBuffer b(5, BUFFER_FIXED, c.requested);
        EXPECT_EQ(b.alignment, c.alignment) << c.requested;
        // Checks the real address, because the alignment field alone would not show that the block
        // was placed accordingly.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % uintptr_t(c.alignment), 0u) << c.requested;
        EXPECT_EQ(b.size, 5);
        EXPECT_EQ(b.usedSize, 5);
        EXPECT_EQ(Bytes(b, 0, 5), "0000000000");
    }
    // The default constructor allocates nothing, so the first write has to obtain the memory.
    IBuffer empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.type, BUFFER_GROW);
    EXPECT_EQ(empty.usedSize, 0);
}

TEST(Buffer, GrowBuffersDouble)
{
    IBuffer b(1, BUFFER_GROW, 1);
    ScriptValue value = Real(0x1234);
    // 100 values of 2 bytes need 200 bytes; doubling from 1 passes 128 and stops at 256, the first
    // size that fits.
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(b.Write(BUFFER_U16, &value), 0);
    EXPECT_EQ(b.size, 256);
    EXPECT_EQ(b.position, 200);
    EXPECT_EQ(b.usedSize, 200);
    // Covers the last value, low byte first, and two bytes after it, which shows that grown memory
    // is zeroed.
    EXPECT_EQ(Bytes(b, 198, 202), "34120000");

    // From size 0 doubling starts at 1: 1, 2, 4 for an s32, then 8.
    IBuffer empty;
    EXPECT_EQ(empty.Write(BUFFER_S32, &value), 0);
    EXPECT_EQ(empty.size, 4);
    // The fifth byte no longer fits in 4, so the size doubles once more; the u8 stores only the
    // low byte, 0x34.
    EXPECT_EQ(empty.Write(BUFFER_U8, &value), 0);
    EXPECT_EQ(empty.size, 8);
    EXPECT_EQ(empty.usedSize, 5);
    EXPECT_EQ(Bytes(empty, 0, 5), "3412000034");
}

TEST(Buffer, AlignmentSkipsToTheGrid)
{
    IBuffer b(12, BUFFER_FIXED, 4);
    FillWith(b, 0xAA);
    ScriptValue small = Real(1);
    ScriptValue wide = Real(0x04030201);
    // The u8 at 0 leaves position 1. The u32 moves on to 4 and ends at 8, and the skipped bytes 1
    // to 3 keep their fill instead of being cleared.
    EXPECT_EQ(b.Write(BUFFER_U8, &small), 0);
    EXPECT_EQ(b.Write(BUFFER_U32, &wide), 0);
    EXPECT_EQ(b.position, 8);
    EXPECT_EQ(Bytes(b, 0, 8), "01aaaaaa01020304");

    // A fixed buffer refuses a value past its end, after aligning.
    EXPECT_EQ(b.Write(BUFFER_U8, &small), 0);
    // Position 9 is aligned to 12 and the value would end at 16, past the size of 12. The position
    // stays at 12, so a failed write can still have moved it.
    EXPECT_EQ(b.Write(BUFFER_U32, &wide), -2);
    EXPECT_EQ(b.position, 12);
    EXPECT_EQ(Bytes(b, 8, 12), "01aaaaaa");

    b.Seek(BUFFER_SEEK_START, 1);
    ScriptValue read;
    // Seek itself does not align; the read does, going from 1 to 4 before it takes bytes 4 to 7.
    EXPECT_EQ(b.Read(BUFFER_U32, &read), 0);
    EXPECT_EQ(read.i64, 0x04030201);
    EXPECT_EQ(b.position, 8);
}

TEST(Buffer, WrapBuffersRunOnWithTheirPhase)
{
    IBuffer b(10, BUFFER_WRAP, 4);
    FillWith(b, 0xAA);
    ScriptValue wide = Real(0x04030201);
    b.Seek(BUFFER_SEEK_START, 8);
    // Bytes 8 and 9 take 01 02 and the rest goes to 0 and 1, leaving position 2. Ten bytes round a
    // buffer aligned to 4 leave a remainder of 2, which becomes the phase.
    EXPECT_EQ(b.Write(BUFFER_U32, &wide), 0);
    EXPECT_EQ(Bytes(b, 0, 10), "0304aaaaaaaaaaaa0102");
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.alignmentPhase, 2);
    ScriptValue pair = Real(0xBBCC);
    // Alignment works on position plus phase: 2 + 2 = 4 is already on the grid, so nothing is
    // skipped. Without the phase this value would land at 4 instead of 2.
    EXPECT_EQ(b.Write(BUFFER_U16, &pair), 0);
    EXPECT_EQ(Bytes(b, 2, 4), "ccbb");
    EXPECT_EQ(b.position, 4);

    // Reading runs across the end the same way.
    b.Seek(BUFFER_SEEK_START, 8);
    ScriptValue read;
    // Starting at 8 again relies on the absolute seek having cleared the phase of 2; otherwise the
    // read would first skip ahead to reach the grid.
    EXPECT_EQ(b.Read(BUFFER_U32, &read), 0);
    EXPECT_EQ(read.i64, 0x04030201);
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.alignmentPhase, 2);

    // A wider value that ends exactly at the end wraps the position; a
    // single byte leaves it at the end until the next aligned access.
    IBuffer w(8, BUFFER_WRAP, 1);
    w.Seek(BUFFER_SEEK_START, 4);
    EXPECT_EQ(w.WriteBits(0x11223344, 4), 0);
    EXPECT_EQ(w.position, 0);
    w.Seek(BUFFER_SEEK_START, 4);
    EXPECT_EQ(w.Write(BUFFER_U32, &wide), 0);
    EXPECT_EQ(w.position, 0);
    w.Seek(BUFFER_SEEK_START, 7);
    EXPECT_EQ(w.Write(BUFFER_U8, &pair), 0);
    EXPECT_EQ(w.position, 8);
    EXPECT_EQ(w.Write(BUFFER_U8, &pair), 0);
    EXPECT_EQ(w.position, 1);
    // 0xBBCC written as a u8 leaves cc, once at 7 and once at 0. The u32 replaced the WriteBits
    // bytes at 4 to 7 before the first cc overwrote its last byte.
    EXPECT_EQ(Bytes(w, 0, 8), "cc000000010203cc");

    // A text longer than the buffer goes round more than once.
    IBuffer t(4, BUFFER_WRAP, 1);
    ScriptValue text = Text("abcdefghij");
    // Ten characters in four bytes: "abcd", then "efgh", then "ij" over the front. The position is
    // 10 mod 4 = 2, as a text adds no terminator.
    EXPECT_EQ(t.Write(BUFFER_TEXT, &text), 0);
    EXPECT_EQ(t.position, 2);
    // The length is given explicitly because the buffer holds no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.data), 4), "ijgh");
}

TEST(Buffer, ReadsPastTheEndOfAFixedBuffer)
{
    IBuffer b(6, BUFFER_FIXED, 1);
    const struct {
        int32_t position;
        int32_t type;
    } cases[] = {{4, BUFFER_U32}, {6, BUFFER_U8}, {3, BUFFER_F64}, {6, BUFFER_STRING}};
    for (const auto& c : cases) {
        b.Seek(BUFFER_SEEK_START, c.position);
        // Starts as a text so that the checks prove both kind and value were replaced. A read past
        // the end leaves a real -3, unlike an unsupported type, which leaves 0.
        ScriptValue result = Text("old");
        EXPECT_EQ(b.Read(c.type, &result), -1) << c.position;
        EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
        EXPECT_EQ(result.real, -3.0);
        // The refused read puts nothing in motion: an f64 at 3 would need bytes up to 11 of 6, and
        // the position stays 3.
        EXPECT_EQ(b.position, c.position);
    }
}

TEST(Buffer, StringsAndTextsStopAtTheirEnds)
{
    IBuffer b;
    ScriptValue ab = Text("ab");
    ScriptValue cd = Text("cd");
    EXPECT_EQ(b.Write(BUFFER_STRING, &ab), 0);
    EXPECT_EQ(b.position, 3);
    EXPECT_EQ(b.Write(BUFFER_TEXT, &cd), 0);
    EXPECT_EQ(b.position, 5);
    // Five bytes were written, but doubling made room for 8. The three zero bytes behind "cd" are
    // what ends the reads that start at 3 and 4 in the table below.
    EXPECT_EQ(b.size, 8);
    EXPECT_EQ(b.usedSize, 5);

    const struct {
        int32_t from;
        int32_t type;
        const char* text;
        // The position after the read, which counts the zero byte that ended it: from 3, "cd"
        // takes 3 and 4 and its zero 5, giving 6.
        int32_t after;
    } cases[] = {
        {0, BUFFER_STRING, "ab", 3}, {0, BUFFER_TEXT, "ab", 3},  {3, BUFFER_STRING, "cd", 6},
        {4, BUFFER_TEXT, "d", 6},    {5, BUFFER_STRING, "", 6}, {7, BUFFER_TEXT, "", 8},
    };
    for (const auto& c : cases) {
        b.Seek(BUFFER_SEEK_START, c.from);
        ScriptValue read;
        EXPECT_EQ(b.Read(c.type, &read), 0) << c.from;
        ASSERT_EQ(read.Kind(), uint32_t(KIND_STRING)) << c.from;
        EXPECT_STREQ(ScriptValue_GetText(&read), c.text) << c.from;
        EXPECT_EQ(b.position, c.after) << c.from;
    }

    // A null text is written as the one-character text of the byte 4.
    IBuffer s;
    EXPECT_EQ(s.WriteString(nullptr), 0);
    // One byte for the character and one for the terminator.
    EXPECT_EQ(s.position, 2);
    s.Seek(BUFFER_SEEK_START, 0);
    // The caller owns the returned text and has to release it with MemoryManager_Free.
    char* text = s.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\x04");
    MemoryManager_Free(text);
    // Once the only string is consumed, another read gives null rather than an empty text.
    EXPECT_EQ(s.ReadString(), nullptr);
}

TEST(Buffer, PeekReadsInPlace)
{
    // Position 1 and alignment 4 are chosen so that a Peek which used or changed either would show
    // up: offset 1 has to give the bytes 11 12 as they lie.
    Buffer_Standard b(6, BUFFER_FIXED, 4);
    for (int32_t i = 0; i < 6; ++i) b.data[i] = uint8_t(0x10 + i);
    b.Seek(BUFFER_SEEK_START, 1);
    const struct {
        int32_t offset;
        int32_t type;
        // False means the offset or the value's end lies outside the buffer and the result keeps
        // its 42. Unsupported types at a valid offset do touch it, setting 0.
        bool touched;
        double value;
    } cases[] = {
        {1, BUFFER_U16, true, 0x1211},  {5, BUFFER_U8, true, 0x15},    {5, BUFFER_U16, false, 0},
        {6, BUFFER_U8, false, 0},        {-1, BUFFER_U8, false, 0},     {0, BUFFER_F16, true, 0},
        {2, BUFFER_STRING, true, 0},     {3, BUFFER_S16, true, 0x1413},
    };
    for (const auto& c : cases) {
        ScriptValue result = Real(42);
        b.Peek(c.offset, c.type, &result);
        // The integer types in this table read back as int32 and untouched or zeroed results as
        // reals, so both are brought to double for one comparison.
        const double got = result.Kind() == KIND_NUMBER ? result.real : double(result.i32);
        EXPECT_EQ(got, c.touched ? c.value : 42.0) << c.offset << " type " << c.type;
        EXPECT_EQ(b.position, 1);
    }

    // A wrap buffer reduces the offset and reads across the end.
    IBuffer w(6, BUFFER_WRAP, 1);
    memcpy(w.data, "\x01\x02\x03\x04\x05\x06", 6);
    ScriptValue result;
    // 11 mod 6 = 5, so the value takes the byte 06 at the end and then 01 02 03 from the front.
    w.Peek(11, BUFFER_U32, &result);
    EXPECT_EQ(result.i64, 0x03020106);

    // Past the end a fast buffer answers 0 where a standard one keeps the
    // result.
    Buffer_Fast fast(4, 1);
    result = Real(42);
    fast.Peek(4, BUFFER_U8, &result);
    EXPECT_EQ(result.real, 0.0);
}

TEST(Buffer, PokeWritesInPlace)
{
    IBuffer b;
    b.Resize(12);
    // Resize adds room, not content, so the used size stays 0 until something is written.
    EXPECT_EQ(b.usedSize, 0);
    ScriptValue half = Real(1.5);
    ScriptValue big = ScriptValue::FromInt64(0x0102030405060708);
    b.Poke(0, BUFFER_F64, &half);
    b.Poke(8, BUFFER_U32, &big);
    ScriptValue read;
    b.Peek(0, BUFFER_F64, &read);
    EXPECT_EQ(read.real, 1.5);
    // Poke raises the used size to the end of what it wrote, 8 + 4 = 12, though the position stays
    // put.
    EXPECT_EQ(b.usedSize, 12);
    // A u32 keeps the low four bytes of the 64-bit value, lowest first.
    EXPECT_EQ(Bytes(b, 8, 12), "08070605");
    // Offset 2 is off any 8-byte grid; Poke writes there as asked, without aligning.
    b.Poke(2, BUFFER_U64, &big);
    EXPECT_EQ(Bytes(b, 2, 10), "0807060504030201");
    b.Peek(2, BUFFER_U64, &read);
    EXPECT_EQ(read.Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(read.i64, 0x0102030405060708);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.size, 12);

    // Nothing past the end, at a negative offset or for f16; a wrap buffer
    // writes across its end.
    const std::string before = Bytes(b, 0, 12);
    b.Poke(9, BUFFER_U32, &big);
    b.Poke(12, BUFFER_U8, &big);
    b.Poke(-1, BUFFER_U8, &big);
    b.Poke(0, BUFFER_F16, &big);
    EXPECT_EQ(Bytes(b, 0, 12), before);

    IBuffer w(4, BUFFER_WRAP, 4);
    // 6 mod 4 = 2, so 08 07 go to bytes 2 and 3 and 06 05 to 0 and 1. Unlike Write, crossing the
    // end changes neither position nor phase.
    w.Poke(6, BUFFER_U32, &big);
    EXPECT_EQ(Bytes(w, 0, 4), "06050807");
    EXPECT_EQ(w.position, 0);
    EXPECT_EQ(w.alignmentPhase, 0);
}

TEST(Buffer, Seeks)
{
    // An end seek counts backwards, 10 - 3 = 7, and is held within 0 and the size. Start and
    // relative seeks stop at 0 below but may pass the size of a fixed buffer, 4 + 30 = 34. An
    // unknown base leaves the position alone. At size 0 a fixed or wrap buffer stays at 0, while a
    // grow buffer may move on.
    const struct {
        uint32_t type;
        int32_t size;
        int32_t alignment;
        int32_t from;
        int32_t base;
        int32_t offset;
        int32_t position;
        // Bytes gone round, modulo the alignment. Moving 13 in a buffer of 10 goes round once:
        // position 3, phase 10 mod 4 = 2. Moving 23 goes round twice, 20 mod 4 = 0. Backwards, -25
        // is -30 + 5, giving position 5 and phase 2.
        int32_t phase;
    } cases[] = {
        {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_END, 3, 7, 0},
        {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_END, -5, 10, 0},
        {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_END, 20, 0, 0},
        {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_START, -4, 0, 0},
        {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_START, 50, 50, 0},
        {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_RELATIVE, -7, 0, 0},
        {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_RELATIVE, 30, 34, 0},
        {BUFFER_FIXED, 10, 1, 4, 3, 2, 4, 0},
        {BUFFER_FIXED, 0, 1, 0, BUFFER_SEEK_START, 5, 0, 0},
        {BUFFER_WRAP, 0, 1, 0, BUFFER_SEEK_RELATIVE, 5, 0, 0},
        {BUFFER_GROW, 0, 1, 0, BUFFER_SEEK_START, 5, 5, 0},
        {BUFFER_WRAP, 10, 1, 0, BUFFER_SEEK_RELATIVE, -25, 5, 0},
        {BUFFER_WRAP, 10, 4, 0, BUFFER_SEEK_RELATIVE, -25, 5, 2},
        {BUFFER_WRAP, 10, 4, 0, BUFFER_SEEK_RELATIVE, 13, 3, 2},
        {BUFFER_WRAP, 10, 4, 0, BUFFER_SEEK_RELATIVE, 23, 3, 0},
        {BUFFER_WRAP, 10, 4, 0, BUFFER_SEEK_RELATIVE, INT32_MAX, 7, 0},
        {BUFFER_WRAP, 3, 8, 0, BUFFER_SEEK_RELATIVE, INT32_MIN, 1, 7},
        // Past the largest position a relative seek is refused.
        {BUFFER_GROW, 10, 1, 5, BUFFER_SEEK_RELATIVE, INT32_MAX, 5, 0},
    };
    for (const auto& c : cases) {
        IBuffer b(c.size, c.type, c.alignment);
        b.Seek(BUFFER_SEEK_START, c.from);
        EXPECT_EQ(b.Seek(c.base, c.offset), c.position) << "type " << c.type << " offset " << c.offset;
        EXPECT_EQ(b.position, c.position);
        EXPECT_EQ(b.alignmentPhase, c.phase) << "type " << c.type << " offset " << c.offset;
    }
}

TEST(Buffer, ResizeKeepsTheFrontAndZeroesTheRest)
{
    IBuffer b(8, BUFFER_FIXED, 16);
    for (int32_t i = 0; i < 8; ++i) b.data[i] = uint8_t(i + 1);
    b.Seek(BUFFER_SEEK_START, 6);
    // Position 6 lies outside the new size of 4 and goes back to 0, not to the new end; the used
    // size is cut to 4.
    b.Resize(4);
    EXPECT_EQ(b.size, 4);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.usedSize, 4);
    EXPECT_EQ(Bytes(b, 0, 4), "01020304");
    b.Seek(BUFFER_SEEK_START, 3);
    b.Resize(10);
    // Growing keeps a position that is still inside and does not raise the used size.
    EXPECT_EQ(b.position, 3);
    EXPECT_EQ(b.usedSize, 4);
    // The new block has to honour the original alignment as well.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 16, 0u);
    EXPECT_EQ(Bytes(b, 0, 10), "01020304000000000000");

    // A size that cannot be had leaves the buffer as it was.
    const uint8_t* data = b.data;
    b.Resize(-1);
    // The same pointer shows that the old block was not replaced, so memory addresses held
    // elsewhere stay valid after a refused resize.
    EXPECT_EQ(b.data, data);
    EXPECT_EQ(b.size, 10);
}

TEST(Buffer, RawCopies)
{
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    IBuffer fixed(8, BUFFER_FIXED, 4);
    fixed.Seek(BUFFER_SEEK_START, 5);
    // Arguments are element size and count, but the result counts bytes. Only 8 - 5 = 3 fit and
    // are copied, starting at 5 itself: raw copies ignore the alignment of 4.
    EXPECT_EQ(fixed.WriteRaw(ten, 1, 10), 3);
    EXPECT_EQ(fixed.position, 8);
    EXPECT_EQ(Bytes(fixed, 0, 8), "0000000000010203");
    EXPECT_EQ(fixed.WriteRaw(ten, 1, 1), 0);
    EXPECT_EQ(fixed.WriteRaw(nullptr, 1, 4), 0);
    fixed.Seek(BUFFER_SEEK_START, 0);
    EXPECT_EQ(fixed.WriteRaw(ten, 2, 0), 0);
    EXPECT_EQ(fixed.WriteRaw(ten, -1, 3), 0);
    EXPECT_EQ(fixed.position, 0);

    uint8_t out[10] = {};
    fixed.Seek(BUFFER_SEEK_START, 6);
    // Ten bytes are asked for and two remain, so the copy is cut short rather than refused.
    EXPECT_EQ(fixed.ReadRaw(out, 2, 5), 2);
    EXPECT_EQ(Hex(out, 2), "0203");
    EXPECT_EQ(fixed.position, 8);
    EXPECT_EQ(fixed.ReadRaw(out, 1, 1), 0);

    // A grow buffer grows to exactly what the copy needs.
    IBuffer grow(4, BUFFER_GROW, 1);
    grow.Seek(BUFFER_SEEK_START, 3);
    // 3 + 5 * 2 = 13, where a typed write would have doubled the size to 16.
    EXPECT_EQ(grow.WriteRaw(ten, 5, 2), 10);
    EXPECT_EQ(grow.size, 13);
    EXPECT_EQ(grow.position, 13);
    EXPECT_EQ(grow.usedSize, 13);
    grow.Seek(BUFFER_SEEK_START, 10);
    EXPECT_EQ(grow.ReadRaw(out, 1, 10), 3);
    EXPECT_EQ(Hex(out, 3), "08090a");

    // A wrap buffer copies in pieces across its end, both ways.
    IBuffer wrap(8, BUFFER_WRAP, 1);
    wrap.Seek(BUFFER_SEEK_START, 6);
    // Two bytes fill 6 and 7, the other three go to 0 to 2.
    EXPECT_EQ(wrap.WriteRaw(ten, 1, 5), 5);
    EXPECT_EQ(wrap.position, 3);
    EXPECT_EQ(Bytes(wrap, 0, 8), "0304050000000102");
    wrap.Seek(BUFFER_SEEK_START, 6);
    // A read may be longer than the buffer: 2 bytes to the end, then all 8, so 01 02 appear twice.
    EXPECT_EQ(wrap.ReadRaw(out, 1, 10), 10);
    EXPECT_EQ(Hex(out, 10), "01020304050000000102");
    EXPECT_EQ(wrap.position, 0);
    wrap.Seek(BUFFER_SEEK_START, 2);
    EXPECT_EQ(wrap.ReadRaw(out, 3, 2), 6);
    // This copy reaches the end without crossing it, so the position rests at 8; the one before
    // had gone round and ended at 0.
    EXPECT_EQ(wrap.position, 8);

    // A wrap buffer of size 0 has nowhere to go round to, so both directions have to return at
    // once with nothing copied.
    IBuffer none(0, BUFFER_WRAP, 1);
    EXPECT_EQ(none.WriteRaw(ten, 1, 4), 0);
    EXPECT_EQ(none.ReadRaw(out, 1, 4), 0);
}

TEST(Buffer, MemoryBuffersUseTheMemoryAsGiven)
{
    alignas(8) uint8_t memory[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    IBuffer b;
    // The address is odd on purpose: the alignment of 8 is recorded, but the given memory is
    // neither moved nor copied. The final false leaves ownership with the caller.
    b.InitWithMemory(memory + 1, 8, BUFFER_FIXED, 8, false);
    EXPECT_EQ(b.data, memory + 1);
    EXPECT_EQ(b.alignment, 8);
    EXPECT_EQ(b.usedSize, 8);
    EXPECT_FALSE(b.ownsData);
    ScriptValue read;
    EXPECT_EQ(b.Read(BUFFER_U8, &read), 0);
    EXPECT_EQ(read.i32, 8);

    // A refused size changes nothing; Resize copies out and owns the copy.
    b.InitWithMemory(nullptr, 4, BUFFER_GROW, 1, true);
    // Both refused calls ask for a grow buffer that owns its data, so the checks on pointer and
    // type would reveal a partly applied call.
    b.InitWithMemory(memory, -1, BUFFER_GROW, 1, true);
    EXPECT_EQ(b.data, memory + 1);
    EXPECT_EQ(b.type, BUFFER_FIXED);
    b.Resize(4);
    // From here on the buffer has its own block; the caller's array keeps its contents.
    EXPECT_TRUE(b.ownsData);
    EXPECT_NE(b.data, memory + 1);
    EXPECT_EQ(Bytes(b, 0, 4), "08070605");
    EXPECT_EQ(memory[1], 8);
}

TEST(Buffer, FastBuffersMoveSingleBytes)
{
    Buffer_Fast b(2, 4);
    ScriptValue value = Real(300);
    // Fast buffers take only u8. Even the one-byte s8 gives -4, while running out of room gives
    // -2.
    EXPECT_EQ(b.Write(BUFFER_S8, &value), -4);
    EXPECT_EQ(b.Write(BUFFER_U8, &value), 0);
    EXPECT_EQ(b.Write(BUFFER_U8, &value), 0);
    EXPECT_EQ(b.Write(BUFFER_U8, &value), -2);
    EXPECT_EQ(b.position, 2);
    // 300 is stored as 0x2c twice in adjacent bytes, so the requested alignment of 4 skips
    // nothing.
    EXPECT_EQ(Bytes(b, 0, 2), "2c2c");

    b.Seek(BUFFER_SEEK_START, 1);
    ScriptValue read = Text("old");
    EXPECT_EQ(b.Read(BUFFER_U16, &read), -4);
    EXPECT_EQ(read.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(read.real, 0.0);
    // The refused u16 read did not move the position, so this still finds byte 1. A fast read
    // gives a real, where other buffers give an int32 for u8.
    EXPECT_EQ(b.Read(BUFFER_U8, &read), 0);
    EXPECT_EQ(read.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(read.real, 44.0);
    EXPECT_EQ(b.Read(BUFFER_U8, &read), -2);

    ScriptValue seven = Real(7);
    b.Poke(0, BUFFER_U8, &seven);
    // A wrong type and an offset past the end are both ignored silently, as Poke's result is not
    // an error code.
    b.Poke(0, BUFFER_U16, &value);
    b.Poke(2, BUFFER_U8, &value);
    EXPECT_EQ(Bytes(b, 0, 2), "072c");
    read = Real(42);
    b.Peek(0, BUFFER_U16, &read);
    EXPECT_EQ(read.real, 0.0);
    b.Peek(0, BUFFER_U8, &read);
    EXPECT_EQ(read.real, 7.0);
}

// Sizes and positions never pass int32: a value or copy that would need
// one fails and leaves the buffer as it was.
TEST(Buffer, LimitsRefuseWithoutChange)
{
    ScriptValue value = Real(1);
    IBuffer grow(4, BUFFER_GROW, 1);
    // A grow buffer accepts a position far past its size without allocating; memory would be
    // needed only at the write.
    grow.Seek(BUFFER_SEEK_START, INT32_MAX - 2);
    const uint8_t* data = grow.data;
    EXPECT_EQ(grow.Write(BUFFER_U32, &value), -2);
    EXPECT_EQ(grow.WriteBits(1, 4), -2);
    EXPECT_EQ(grow.WriteRaw("abcd", 1, 4), 0);
    // Three characters and the terminator need four bytes, ending two past INT32_MAX.
    EXPECT_EQ(grow.WriteString("abc"), -2);
    EXPECT_EQ(grow.position, INT32_MAX - 2);
    EXPECT_EQ(grow.size, 4);
    EXPECT_EQ(grow.data, data);

    // Aligning past the largest position is refused the same way.
    IBuffer aligned(4, BUFFER_GROW, 8);
    aligned.Seek(BUFFER_SEEK_START, INT32_MAX - 1);
    // The next multiple of 8 after INT32_MAX - 1 is 2^31, one more than an int32 holds, so
    // aligning fails before the byte is considered.
    EXPECT_EQ(aligned.Write(BUFFER_U8, &value), -2);
    EXPECT_EQ(aligned.position, INT32_MAX - 1);
    ScriptValue read;
    EXPECT_EQ(aligned.Read(BUFFER_U8, &read), -1);
    EXPECT_EQ(read.real, -3.0);
    EXPECT_EQ(aligned.position, INT32_MAX - 1);
    EXPECT_EQ(aligned.alignmentPhase, 0);

    const uint8_t bytes[4] = {};
    IBuffer wrap(4, BUFFER_WRAP, 1);
    // Size times count overflows even 64 bits here, and in the next call is 2^31, just past int32.
    // Both must be refused before copying, as the source has only 4 bytes.
    EXPECT_EQ(wrap.WriteRaw(bytes, INT64_MAX, 2), 0);
    EXPECT_EQ(wrap.WriteRaw(bytes, int64_t(1) << 31, 1), 0);
    EXPECT_EQ(wrap.position, 0);
}
