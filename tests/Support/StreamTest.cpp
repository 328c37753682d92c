// CStream: stored forms against Python's struct, compressed sub-streams
// against Python's zlib, the byte substitution against a Python model of
// its permutation, and refusals of truncated or lying input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"
#include "Support/oracles/OracleRecords.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// Answers the whole buffer up to GetSize, which may include spare room from growth. Callers that
// want only what was written cut the result at GetPosition.
std::string Bytes(const CStream& stream)
{
    const void* memory = stream.GetMemory();
    return memory != nullptr ? std::string(static_cast<const char*>(memory), size_t(stream.GetSize())) : "";
}

// A stream that owns a copy of the bytes, positioned at 0.
void Fill(CStream* stream, const std::string& bytes)
{
    // Meant for a new stream, whose size then equals the number of bytes. The position is put back
    // to 0 so that the next read starts at the first byte.
    stream->SetPosition(0);
    stream->Write(bytes.data(), int64_t(bytes.size()));
    stream->SetPosition(0);
}

std::string Hex(const CStream& stream)
{
    // ConvertToHex covers the bytes before the stream's position and hands over a block that the
    // caller frees.
    char* text = nullptr;
    stream.ConvertToHex(&text);
    std::string hex = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return hex;
}

std::string RandomBytes(size_t count, uint32_t seed)
{
    // A fixed seed gives the same bytes in every run. Such bytes hardly compress, so the packed
    // form is about as long as the input.
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = char(generator() >> 24);
    return bytes;
}

std::string Repeating(size_t count)
{
    std::string bytes(count, '\0');
    // The text has 14 characters, so the remainder never reaches its terminator. The short cycle
    // compresses very well.
    for (size_t i = 0; i < count; ++i) bytes[i] = char("engine stream "[i % 14]);
    return bytes;
}

std::string PackInts(std::initializer_list<int32_t> values)
{
    std::string bytes;
    // Copies the integers in the machine's own byte order, which has to be little-endian to match
    // the stored form.
    for (int32_t value : values) bytes.append(reinterpret_cast<const char*>(&value), 4);
    return bytes;
}

// Swaps the debug console for a collector while alive.
class CCapturedDebugConsole {
public:
    // The old pointer is saved before it is replaced. The destructor body puts it back before
    // m_text is destroyed, so the global does not point to a dead console.
    CCapturedDebugConsole() : m_saved(DebugConsole) { DebugConsole = &m_text; }
    ~CCapturedDebugConsole() { DebugConsole = m_saved; }
    std::string Text() const { return m_text.Text(); }

private:
    tagIConsole* m_saved;
    TErrStreamConsole m_text;
};

} // namespace

// ------------------------------------------------------------ typed forms ---

namespace {

// The kind selects the field in use: integer for 'i', 'q' and 'b', real for 'd', text for 's'. The
// other fields are ignored.
struct STypedValue {
    char kind;
    int64_t integer;
    double real;
    const char* text;
};

void WriteTyped(CStream* stream, const STypedValue& value)
{
    switch (value.kind) {
    case 'i': stream->WriteInteger(int32_t(value.integer)); break;
    case 'q': stream->WriteInt64(value.integer); break;
    case 'd': stream->WriteReal(value.real); break;
    case 'b': stream->WriteBoolean(value.integer != 0); break;
    default: stream->WriteString(value.text); break;
    }
}

// Writes the value as the line of text the Python script packs. It has to describe the same value
// as WriteTyped stores, or the two byte sequences differ.
std::string OracleLine(const STypedValue& value)
{
    char line[128];
    if (value.kind == 'd') {
        // The %a form is hexadecimal and exact, so no digits are lost on the way to Python. NaN
        // gets a fixed spelling because printf may add a sign or other detail.
        if (std::isnan(value.real)) snprintf(line, sizeof line, "d nan\n");
        else snprintf(line, sizeof line, "d %a\n", value.real);
    } else if (value.kind == 's') {
        // "-" stands for a null text and nothing for an empty one, so the two stay distinct on the
        // line.
        std::string hex = value.text == nullptr ? "-" : "";
        for (const char* c = value.text; c != nullptr && *c != 0; ++c) {
            char pair[3];
            // The cast to uint8_t avoids sign extension where char is signed: the byte C3 must
            // print as "c3", not "ffffffc3".
            snprintf(pair, sizeof pair, "%02x", unsigned(uint8_t(*c)));
            hex += pair;
        }
        // Returned directly because a text of unknown length might not fit the fixed buffer.
        return std::string("s ") + hex + "\n";
    } else {
        snprintf(line, sizeof line, "%c %lld\n", value.kind, (long long)value.integer);
    }
    return line;
}

// Reads one value back and says whether it is the one written. A stored
// empty text has the length 0, which reads as no text.
bool ReadsBack(CStream* stream, const STypedValue& value)
{
    switch (value.kind) {
    case 'i': return stream->ReadInteger() == int32_t(value.integer);
    case 'q': return stream->ReadInt64() == value.integer;
    case 'b': return stream->ReadBoolean() == (value.integer != 0);
    case 'd': {
        const double read = stream->ReadReal();
        // Comparing bytes tells -0.0 from 0.0, which == would not. NaN is only tested for being
        // NaN, as its bits may differ.
        return std::isnan(value.real) ? std::isnan(read) : memcmp(&read, &value.real, sizeof read) == 0;
    }
    default: {
        char* text = nullptr;
        const bool ok = stream->ReadString(&text);
        // Null and empty texts are stored alike, as length 0, so both are expected back as null.
        const bool same = (value.text == nullptr || value.text[0] == 0) ? text == nullptr
                                                                         : text != nullptr && strcmp(text, value.text) == 0;
        MemoryManager_Free(text);
        return ok && same;
    }
    }
}

// The values sit at the ends of each type's range or are awkward to carry: 0x0123456789ABCDEF has
// eight different bytes, so a wrong byte order shows, and the last text mixes UTF-8, quotes and a
// newline.
const STypedValue kTypedValues[] = {
    {'i', 0, 0, nullptr},
    {'i', 1, 0, nullptr},
    {'i', -2, 0, nullptr},
    {'i', INT32_MAX, 0, nullptr},
    {'i', INT32_MIN, 0, nullptr},
    {'q', INT64_MIN, 0, nullptr},
    {'q', INT64_MAX, 0, nullptr},
    {'q', 0x0123456789ABCDEFll, 0, nullptr},
    {'d', 0, 0.1, nullptr},
    {'d', 0, -0.0, nullptr},
    {'d', 0, 1e308, nullptr},
    {'d', 0, std::numeric_limits<double>::denorm_min(), nullptr},
    {'d', 0, -std::numeric_limits<double>::infinity(), nullptr},
    {'d', 0, std::numeric_limits<double>::quiet_NaN(), nullptr},
    {'b', 1, 0, nullptr},
    {'b', 0, 0, nullptr},
    {'s', 0, 0, "abc"},
    {'s', 0, 0, nullptr},
    {'s', 0, 0, ""},
    {'s', 0, 0, "caf\xC3\xA9 \xE2\x9C\x93, \"quoted\"\n"},
};

} // namespace

TEST(Stream, TypedFormsMatchPythonStructBothWays)
{
    CStream written;
    std::string lines;
    for (const STypedValue& value : kTypedValues) {
        // One stream takes all values in a row, so a form of the wrong width would shift
        // everything after it.
        WriteTyped(&written, value);
        lines += OracleLine(value);
    }
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(ReadWholeFile(TEST_SOURCE_DIR "/Support/oracles/stream_struct.py"), lines, &expected))
        << expected;
    // Drops the line end printed by Python, which is not part of the hex text.
    expected.erase(expected.find_last_not_of('\n') + 1);
    EXPECT_EQ(Hex(written), expected);

    // Python's bytes read back as the values they were packed from.
    CStream read;
    // Decoding leaves the position at 0 and the size at the exact byte count, which the final
    // check needs.
    ASSERT_TRUE(read.ConvertFromHex(expected.c_str()));
    for (const STypedValue& value : kTypedValues) EXPECT_TRUE(ReadsBack(&read, value)) << OracleLine(value);
    // Ending exactly at the size shows that the reads took as many bytes as Python packed.
    EXPECT_EQ(read.GetPosition(), read.GetSize());
}

TEST(Stream, WritesGrowByDoublingAndStoreLittleEndian)
{
    CStream stream;
    stream.WriteInteger(1);
    stream.WriteInteger(-2);
    EXPECT_EQ(Bytes(stream), std::string("\x01\0\0\0\xFE\xFF\xFF\xFF", 8));
    EXPECT_EQ(stream.GetPosition(), 8);
    EXPECT_EQ(stream.GetSize(), 8);
    stream.WriteInteger(3);
    // The third integer needs 12 bytes; the full buffer of 8 doubles to 16. Size is therefore
    // room, while the position tells how much was written.
    EXPECT_EQ(stream.GetSize(), 16);
    EXPECT_EQ(stream.GetPosition(), 12);

    CStream text;
    text.WriteString("abc");
    // The size is 7, so room for the length word and the text is made in one go; growing for each
    // in turn would double 4 to 8.
    EXPECT_EQ(Bytes(text), std::string("\x03\0\0\0abc", 7));
    CStream none;
    none.WriteString(nullptr);
    EXPECT_EQ(Bytes(none), std::string(4, '\0'));

    // A write past the end leaves zeros in the gap.
    CStream gap;
    // A boolean takes four bytes, so writing at 3 ends at 7.
    gap.SetPosition(3);
    gap.WriteBoolean(true);
    EXPECT_EQ(Bytes(gap), std::string("\0\0\0\x01\0\0\0", 7));
}

TEST(Stream, SeekOriginsAndReadsAtTheEnd)
{
    CStream stream(10);
    // Origin 2 counts from the end, 10 - 4 = 6; origin 1 from the current position, 6 + 3 = 9;
    // origin 0 from the start.
    EXPECT_EQ(stream.Seek(-4, 2), 6);
    EXPECT_EQ(stream.Seek(3, 1), 9);
    EXPECT_EQ(stream.Seek(2, 0), 2);
    EXPECT_EQ(stream.Seek(5, 7), 2);  // unknown origin
    EXPECT_EQ(stream.Seek(INT64_MAX, 1), 2);  // past the int64 range
    // Adds up to 2 - 20 = -18. A negative position is kept as it is, and it is the reads and
    // writes that refuse to work there.
    EXPECT_EQ(stream.Seek(-20, 1), -18);  // no clamping

    stream.SetPosition(10);
    // The typed reads have no error result: at the end they answer zero or false, which looks the
    // same as a stored zero.
    EXPECT_EQ(stream.ReadInteger(), 0);
    EXPECT_EQ(stream.ReadInt64(), 0);
    EXPECT_EQ(stream.ReadReal(), 0.0);
    EXPECT_FALSE(stream.ReadBoolean());
    EXPECT_EQ(stream.GetPosition(), 10);
    char byte;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(stream.Read(nullptr, 4), 0);
}

// Reads at a position below 0, and fixed-width reads that start inside
// but would run past the end, read nothing and leave the position.
TEST(Stream, ReadsOutsideTheBufferTakeNothing)
{
    const std::string bytes = "\x11\x22\x33\x44\x55\x66";
    struct Case {
        int64_t position;
        const char* what;
    };
    // From position 3 only three of the six bytes are left, too few for a 4-byte or 8-byte value.
    const Case cases[] = {{-1, "below 0"}, {-8, "far below 0"}, {3, "straddling"}, {5, "last byte"}, {7, "past the end"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStream stream;
        Fill(&stream, bytes);
        stream.SetPosition(c.position);
        EXPECT_EQ(stream.ReadInteger(), 0);
        EXPECT_EQ(stream.ReadInt64(), 0);
        EXPECT_EQ(stream.ReadReal(), 0.0);
        EXPECT_FALSE(stream.ReadBoolean());
        EXPECT_EQ(stream.GetPosition(), c.position);
        // A sub-stream is answered even when nothing can be read; it is empty and belongs to the
        // caller. The compressed form below answers null instead.
        CStream* sub = stream.ReadStream();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetSize(), 0);
        delete sub;
        EXPECT_EQ(stream.ReadCompressedStream(), nullptr);
        EXPECT_EQ(stream.GetPosition(), c.position);
    }
    CStream stream;
    Fill(&stream, bytes);
    stream.SetPosition(-2);
    char out[8] = {};
    EXPECT_EQ(stream.Read(out, 4), 0);
    // Writing at a negative position is refused as well and must not touch the bytes.
    EXPECT_EQ(stream.Write("x", 1), 0);
    EXPECT_EQ(Bytes(stream), bytes);
}

TEST(Stream, StringsRefuseLengthsBeyondTheBytesLeft)
{
    struct Case {
        std::string bytes;
        bool accepted;
        const char* text;  // null: no text
        int32_t positionAfter;
        const char* what;
    };
    // The length word takes 4 bytes, so "abc" ends at 7 and the full text at 10. A refused row
    // leaves the position at 0, before the length word, so nothing is half consumed.
    const Case cases[] = {
        {PackInts({3}) + "abcdef", true, "abc", 7, "ordinary"},
        {PackInts({6}) + "abcdef", true, "abcdef", 10, "exactly the rest"},
        {PackInts({0}) + "abc", true, nullptr, 4, "length 0: no text"},
        {PackInts({7}) + "abcdef", false, nullptr, 0, "one byte short"},
        {PackInts({INT32_MAX}) + "abc", false, nullptr, 0, "huge length"},
        {PackInts({-1}) + "abc", false, nullptr, 0, "negative length"},
        {std::string("\x02\0", 2), false, nullptr, 0, "length word cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStream stream;
        Fill(&stream, c.bytes);
        // Starts as a non-null dummy so that the check below can see null being stored for refused
        // and empty texts. It must be overwritten before the text is freed.
        char* text = reinterpret_cast<char*>(1);
        EXPECT_EQ(stream.ReadString(&text), c.accepted);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr);
        } else {
            EXPECT_STREQ(text, c.text);
        }
        EXPECT_EQ(stream.GetPosition(), c.positionAfter);
        MemoryManager_Free(text);
    }
    // No length word left at all: a new empty text.
    CStream empty;
    // Unlike ReadString, this form answers an allocated empty text when there is nothing to read,
    // and the caller frees it.
    char* text = empty.ReadStringPtr();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    MemoryManager_Free(text);
}

TEST(Stream, SubStreamsCopyWhatIsThere)
{
    struct Case {
        std::string bytes;
        std::string copied;
        const char* what;
    };
    // Where ReadString refuses a length beyond the end, ReadStream copies what there is: a length
    // of 10 with two bytes left gives "ab".
    const Case cases[] = {
        {PackInts({3}) + "abcdef", "abc", "ordinary"},
        {PackInts({10}) + "ab", "ab", "source ends first"},
        {PackInts({0}) + "ab", "", "length 0"},
        {PackInts({-5}) + "ab", "", "negative length"},
        {"ab", "", "no length word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStream stream;
        Fill(&stream, c.bytes);
        CStream* sub = stream.ReadStream();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(Bytes(*sub), c.copied);
        EXPECT_EQ(sub->GetPosition(), 0);
        delete sub;
    }
}

TEST(Stream, WritesBeyondTheLargestSizeChangeNothing)
{
    CStream stream;
    stream.WriteInteger(5);
    // Two bytes below the limit, so four more would end two bytes past it. The write is refused
    // whole, not shortened.
    stream.SetPosition(kStreamMaxSize - 2);
    EXPECT_EQ(stream.Write("abcd", 4), 0);
    // No length word may be left behind without its text; the size and position checks below cover
    // this call too.
    stream.WriteString("abc");
    EXPECT_EQ(stream.GetSize(), 4);
    EXPECT_EQ(stream.GetPosition(), kStreamMaxSize - 2);
    EXPECT_EQ(Bytes(stream), PackInts({5}));
}

// ------------------------------------------------------------- copying ---

TEST(Stream, CopyFromSharesAppendsOrTakesTheWhole)
{
    const std::string bytes = "0123456789";
    CStream source;
    Fill(&source, bytes);
    source.SetPosition(2);

    CStream shared;
    // With true as the last argument no bytes are copied: the new stream points at offset 2 of the
    // source's block, so the source has to outlive it or lend until it grows. Both positions move
    // by 5, the source from 2 to 7.
    EXPECT_EQ(shared.CopyFrom(&source, 5, true), 5);
    EXPECT_EQ(shared.GetMemory(), static_cast<char*>(source.GetMemory()) + 2);
    EXPECT_EQ(shared.GetSize(), 5);
    EXPECT_EQ(shared.GetPosition(), 5);
    EXPECT_TRUE(shared.IsBorrowed());
    EXPECT_EQ(source.GetPosition(), 7);

    // Growing a borrowed buffer moves its bytes into a block of its own;
    // the lender's bytes stay as they were.
    shared.WriteInteger(-1);
    EXPECT_FALSE(shared.IsBorrowed());
    EXPECT_EQ(Bytes(shared).substr(0, 9), std::string("23456\xFF\xFF\xFF\xFF"));
    EXPECT_EQ(Bytes(source), bytes);

    // More than remains takes what remains.
    CStream appended;
    appended.WriteInteger(0x41414141);
    // The source stands at 7 of 10, so a request for 100 takes 3.
    EXPECT_EQ(appended.CopyFrom(&source, 100, false), 3);
    EXPECT_EQ(Bytes(appended).substr(0, 7), "AAAA789");
    EXPECT_EQ(source.GetPosition(), 10);
    // Nothing is left at the end, and a negative count copies nothing.
    EXPECT_EQ(appended.CopyFrom(&source, 4, false), 0);
    EXPECT_EQ(appended.CopyFrom(&source, -1, false), 0);

    // n = 0 appends the whole source from its start.
    CStream whole;
    // Placed in the middle to show that a count of 0 ignores the position, then leaves it at the
    // end.
    source.SetPosition(4);
    EXPECT_EQ(whole.CopyFrom(&source, 0, false), 10);
    EXPECT_EQ(Bytes(whole), bytes);
    EXPECT_EQ(source.GetPosition(), 10);
}

TEST(Stream, AppendingToABorrowedStreamTakesOwnership)
{
    char lent[4] = {'a', 'b', 'c', 'd'};
    CStream stream;
    stream.SetMemory(lent, 4);
    // The array lives on the stack, so the stream must be marked as a borrower or it would free
    // memory it does not own.
    stream.SetBorrowed(true);
    stream.SetPosition(4);
    CStream other;
    Fill(&other, "xy");
    // Two more bytes do not fit in the four lent ones. The stream moves to its own block first, so
    // the array stays unchanged.
    EXPECT_EQ(stream.CopyFrom(&other, 2, false), 2);
    EXPECT_FALSE(stream.IsBorrowed());
    EXPECT_EQ(Bytes(stream).substr(0, 6), "abcdxy");
    EXPECT_EQ(std::string(lent, 4), "abcd");
}

// ------------------------------------------------------------ compression ---

namespace {

std::vector<std::string> CompressionPayloads()
{
    // Sizes just below, at and just above one zlib chunk test the loop's edges. The 70000 random
    // bytes stay long when packed, while the 200000 repeating ones expand many times over on
    // reading.
    return {"",
            "a",
            RandomBytes(kStreamZlibChunk - 1, 1),
            RandomBytes(kStreamZlibChunk, 2),
            RandomBytes(kStreamZlibChunk + 1, 3),
            RandomBytes(70000, 4),
            Repeating(200000)};
}

} // namespace

TEST(Stream, CompressedSubStreamsDecompressWithPythonZlib)
{
    // The first record tells the script what to do; after it come pairs of plain payload and
    // stored bytes.
    std::vector<std::string> records = {"check"};
    for (const std::string& payload : CompressionPayloads()) {
        CStream source;
        Fill(&source, payload);
        // Writing must compress the source from its start whatever its position, and put that
        // position back afterwards.
        source.SetPosition(3);
        CStream stream;
        // An integer in front makes the compressed part start at offset 4, so it is shown to work
        // away from the start of a stream.
        stream.WriteInteger(77);
        ASSERT_TRUE(stream.WriteCompressedStream(&source));
        EXPECT_EQ(source.GetPosition(), 3);
        records.push_back(payload);
        // Cut at the position, since growth by doubling may leave spare bytes behind the data.
        records.push_back(Bytes(stream).substr(0, size_t(stream.GetPosition())));
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(OracleRecords_Run("stream_zlib.py", records, &lines)) << lines[0];
    ASSERT_EQ(lines.size(), CompressionPayloads().size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "ok") << "payload " << i;
}

TEST(Stream, PythonZlibStreamsReadBack)
{
    const std::vector<std::string> payloads = CompressionPayloads();
    // One pair for each payload, matched by index; a new payload needs a new pair here.
    const int32_t settings[][2] = {{6, 0}, {9, 0}, {1, 5}, {0, 0}, {6, 3}, {9, 100}, {6, 0}};
    std::vector<std::string> records = {"make"};
    for (size_t i = 0; i < payloads.size(); ++i) {
        records.push_back(payloads[i]);
        records.push_back(PackInts({settings[i][0], settings[i][1]}));
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(OracleRecords_Run("stream_zlib.py", records, &lines)) << lines[0];
    ASSERT_EQ(lines.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE(i);
        CStream stream;
        ASSERT_TRUE(stream.ConvertFromHex(lines[i].c_str()));
        // Moves to the end to append a marker, so that the read after inflation shows where the
        // position came to rest.
        stream.SetPosition(stream.GetSize());
        stream.WriteInteger(99);
        stream.SetPosition(0);
        CStream* inflated = stream.ReadCompressedStream();
        ASSERT_NE(inflated, nullptr);
        EXPECT_EQ(inflated->GetPosition(), 0);
        EXPECT_TRUE(Bytes(*inflated) == payloads[i]);
        EXPECT_EQ(stream.ReadInteger(), 99);  // the whole stored length was passed
        delete inflated;
    }
}

TEST(Stream, CompressedRoundTripAndItsConsoleLines)
{
    CStream source;
    Fill(&source, Repeating(50000));
    CStream stream;
    ASSERT_TRUE(stream.WriteCompressedStream(&source));
    stream.SetPosition(0);
    // The stored length is read only to build the expected console line, and the position is then
    // put back for the real read.
    const int32_t stored = stream.ReadInteger();
    stream.SetPosition(0);

    // Created after the writing, so the collected text holds only what reading prints.
    CCapturedDebugConsole console;
    CStream* inflated = stream.ReadCompressedStream();
    ASSERT_NE(inflated, nullptr);
    EXPECT_TRUE(Bytes(*inflated) == Bytes(source));
    EXPECT_EQ(console.Text(), "ZDecompressStream " + std::to_string(stored) + "\nDone ZDecompressStream\n");
    delete inflated;
}

TEST(Stream, BadCompressedSubStreamsAreRefused)
{
    CStream good;
    {
        CStream source;
        Fill(&source, RandomBytes(40000, 9));
        good.WriteCompressedStream(&source);
    }
    // Holds the length word and the zlib data without the spare room behind them.
    const std::string stored = Bytes(good).substr(0, size_t(good.GetPosition()));
    std::string corrupt = stored;
    // Offset 20 lies past the 4-byte length and the 2-byte zlib header, inside the compressed
    // data. XOR with a non-zero value is sure to change the byte.
    corrupt[20] = char(corrupt[20] ^ 0x5A);
    std::string dictionary = PackInts({6}) + "\x78\xBB\x00\x00\x00\x01";

    struct Case {
        std::string bytes;
        // True where the length itself is refused and the position has to stay at 0. When false,
        // the position is not checked.
        bool positionLeft;
        const char* what;
    };
    // The first rows fail on the length word. In the "cut short" row the length is rewritten to
    // agree with the halved data, so the missing end is found only while inflating.
    const Case cases[] = {
        {stored.substr(0, stored.size() / 2), true, "length beyond the bytes left"},
        {PackInts({-4}) + "abcd", true, "negative length"},
        {PackInts({INT32_MAX}), true, "huge length, nothing after it"},
        {PackInts({0}), false, "length 0"},
        {PackInts({8}) + std::string(8, '\0'), false, "not a zlib stream"},
        {PackInts({int32_t(stored.size() / 2 - 4)}) + stored.substr(4, stored.size() / 2 - 4), false,
         "zlib stream cut short"},
        {corrupt, false, "corrupt zlib data"},
        {dictionary, false, "preset dictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStream stream;
        Fill(&stream, c.bytes);
        EXPECT_EQ(stream.ReadCompressedStream(), nullptr);
        if (c.positionLeft) {
            EXPECT_EQ(stream.GetPosition(), 0);
        }
    }
}

TEST(Stream, InflationStopsAtItsLimit)
{
    const std::string payload = Repeating(100000);
    CStream source;
    Fill(&source, payload);
    CStream packed;
    ASSERT_EQ(ZCompressStream(&source, &packed, 6), 0);
    EXPECT_EQ(source.GetPosition(), source.GetSize());
    const int64_t length = packed.GetPosition();
    // The limit is inclusive: 100000 bytes pass with a limit of 100000 and fail with 99999.
    for (int64_t limit : {int64_t(100000), int64_t(99999)}) {
        SCOPED_TRACE(limit);
        // Both rounds read the same packed stream, so it is rewound first.
        packed.SetPosition(0);
        CStream inflated;
        const int code = ZDecompressStream(&packed, &inflated, limit);
        EXPECT_EQ(code, limit >= int64_t(payload.size()) ? 0 : -1);
        if (code == 0) {
            // On success the whole packed length has been used up, with nothing left unread.
            EXPECT_EQ(packed.GetPosition(), length);
        }
    }
}

// Deflate turns a run of zeros into about a thousandth of its size: a
// stored stream a quarter of a megabyte long that would inflate past the
// cap is refused.
TEST(Stream, CompressedSubStreamsInflatingPastTheCapAreRefused)
{
    const std::vector<char> zeros(1 << 20, 0);
    std::string body;
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 9), Z_OK);
    std::vector<unsigned char> out(1 << 16);
    // One block of 1 MiB more than the cap holds in full, so the total is above it: a cap of 3 MiB
    // would give 4 blocks.
    const int64_t blocks = kStreamMaxInflatedSize / int64_t(zeros.size()) + 1;
    for (int64_t i = 0; i < blocks; ++i) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = uInt(zeros.size());
        // Only the last block finishes the stream; finishing earlier would end it after that
        // block.
        const int flush = i + 1 == blocks ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room.
        do {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            deflate(&zs, flush);
            body.append(reinterpret_cast<char*>(out.data()), out.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    CStream stream;
    // Lays the stream out as a stored sub-stream, length word first, so that the refusal comes
    // from the inflated size and not from a wrong length.
    stream.WriteInteger(int32_t(body.size()));
    stream.Write(body.data(), int64_t(body.size()));
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadCompressedStream(), nullptr);
}

// ----------------------------------------------------------- hexadecimal ---

TEST(Stream, HexadecimalBothWays)
{
    CStream stream;
    stream.Write("\x0A\xFF", 2);
    EXPECT_EQ(Hex(stream), "0AFF");
    // Only the bytes before the position are converted, so position 1 gives one byte and position
    // 0 an empty text.
    stream.SetPosition(1);
    EXPECT_EQ(Hex(stream), "0A");
    stream.SetPosition(0);
    EXPECT_EQ(Hex(stream), "");
    stream.SetPosition(50);  // bytes past the size are not there
    EXPECT_EQ(Hex(stream), "0AFF");

    CStream decoded;
    ASSERT_TRUE(decoded.ConvertFromHex("0aff"));
    EXPECT_EQ(Bytes(decoded), "\x0A\xFF");
    EXPECT_EQ(decoded.GetPosition(), 0);
    // Upper and lower case may be mixed. The earlier two bytes are replaced, not added to.
    ASSERT_TRUE(decoded.ConvertFromHex("00112233445566778899AaBbCcDdEeFf"));
    // The count is given because the first byte is zero, which would end a plain C string.
    EXPECT_EQ(Bytes(decoded), std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16));
}

// Only a wholly valid text is decoded; anything else leaves the stream.
TEST(Stream, InvalidHexadecimalIsRefused)
{
    // These fail on a character that is no hex digit, on a space or colon between the pairs, or on
    // an odd number of digits, as in "0aff1".
    const char* const texts[] = {"0g", "abc", "0a f", "zz00", "0aff1", "0a:f", "\xC3\xA9", "GG"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CStream stream;
        Fill(&stream, "keep");
        // A position other than 0 shows that a refused text does not rewind the stream either.
        stream.SetPosition(2);
        EXPECT_FALSE(stream.ConvertFromHex(text));
        EXPECT_EQ(Bytes(stream), "keep");
        EXPECT_EQ(stream.GetPosition(), 2);
    }
    CStream stream;
    Fill(&stream, "keep");
    // An empty text counts as valid but brings no bytes, and the old contents stay; null is
    // refused.
    EXPECT_TRUE(stream.ConvertFromHex(""));
    EXPECT_FALSE(stream.ConvertFromHex(nullptr));
    EXPECT_EQ(Bytes(stream), "keep");
}

// ------------------------------------------------------------ whole files ---

TEST(Stream, LoadFromFileSkipsAHeader)
{
    CTempDir dir;
    CGameFolderScope folders(dir.Path());
    const std::string path = dir.File("data.bin");
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Four header bytes and seven of payload, 11 in all, which is also the skip that leaves
    // nothing to load below.
    fwrite("HEADpayload", 1, 11, file);
    fclose(file);

    CStream stream;
    stream.WriteInteger(1);
    // Loading replaces the bytes but keeps the position, so a caller has to seek to 0 before
    // reading from the start.
    stream.SetPosition(3);
    EXPECT_TRUE(stream.LoadFromFile("data.bin", 4));
    EXPECT_EQ(Bytes(stream), "payload");
    EXPECT_EQ(stream.GetPosition(), 3);

    struct Case {
        std::string name;
        int64_t skip;
    };
    // A skip of 11 leaves no bytes, 50 lies past the end and -1 is below 0. A refused load does
    // not keep the old contents: the stream ends up empty, without a buffer.
    const Case refused[] = {{"missing.bin", 0}, {"data.bin", 11}, {"data.bin", 50}, {"data.bin", -1}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name + " skip " + std::to_string(c.skip));
        EXPECT_FALSE(stream.LoadFromFile(c.name.c_str(), c.skip));
        EXPECT_EQ(stream.GetSize(), 0);
        EXPECT_EQ(stream.GetMemory(), nullptr);
    }
}

// ------------------------------------------------------ byte substitution ---

namespace {

std::string UnpermuteRecord(int32_t seed, int64_t first, int64_t count, const std::string& data)
{
    // The record is the seed at 0, the first index at 4, the count at 12 and the data from 20 on.
    // memcpy is used because the 8-byte fields are not aligned.
    std::string record(20, '\0');
    memcpy(&record[0], &seed, 4);
    memcpy(&record[4], &first, 8);
    memcpy(&record[12], &count, 8);
    return record + data;
}

std::string LowerHex(const std::string& bytes)
{
    std::string hex;
    for (char c : bytes) {
        char pair[3];
        // Lower case, since the result is compared as text with the lines the model prints.
        snprintf(pair, sizeof pair, "%02x", unsigned(uint8_t(c)));
        hex += pair;
    }
    return hex;
}

std::string AllByteValues()
{
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[size_t(i)] = char(i);
    return bytes;
}

} // namespace

TEST(Stream, UnpermuteBytesMatchesThePythonModel)
{
    struct Case {
        int32_t seed;
        int64_t first;
        int64_t count;
    };
    // Seeds around the remainder and quotient edges, down to the lowest
    // seed whose swaps the model proves stay inside the table; ranges with
    // and without a count, clipped at the end and wholly outside.
    const Case cases[] = {{0, 0, 0},        {1, 0, 0},          {12345, 0, 0},     {-1, 0, 0},
                          {-6, 0, 0},       {-7, 0, 0},         {-249, 0, 0},      {-250, 0, 0},
                          {-251, 0, 0},     {-64505, 0, 0},     {-64256, 0, 0},    {INT32_MAX, 0, 0},
                          {987654, 10, 100}, {987654, 200, 1000}, {987654, 300, -3}, {987654, 400, 5},
                          {987654, -1, 5}};
    // 400 bytes, with each byte value at least once, so each table entry is used when the whole is
    // converted. A start of 200 with a count of 1000 is clipped at 400, and a start of 400 lies
    // just outside.
    const std::string data = AllByteValues() + RandomBytes(144, 77);
    std::vector<std::string> records;
    for (const Case& c : cases) records.push_back(UnpermuteRecord(c.seed, c.first, c.count, data));
    std::vector<std::string> lines;
    ASSERT_TRUE(OracleRecords_Run("unpermute.py", records, &lines)) << lines[0];
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].seed);
        CStream stream;
        // Filled anew for each case, because the substitution changes the bytes in place.
        Fill(&stream, data);
        stream.UnpermuteBytes(cases[i].seed, cases[i].first, cases[i].count);
        EXPECT_EQ(LowerHex(Bytes(stream)), lines[i]);
    }
}

// Below -64505 the plain remainder would swap outside the table; the
// substitution stays a permutation of the byte values there too.
TEST(Stream, UnpermuteBytesWithLowSeedsStaysInsideTheTable)
{
    // Starts at the first seed below the bound and goes down to the lowest int32_t.
    for (int32_t seed : {-64506, -64750, -100000, -1000000, INT32_MIN}) {
        SCOPED_TRACE(seed);
        CStream stream;
        Fill(&stream, AllByteValues());
        stream.UnpermuteBytes(seed, 0, 0);
        std::string image = Bytes(stream);
        // Compared as unsigned, since with a signed char the values from 0x80 up would sort before
        // 0.
        std::sort(image.begin(), image.end(), [](char a, char b) { return uint8_t(a) < uint8_t(b); });
        // The sorted image equals the 256 values in order only if each occurs exactly once, which
        // is what makes the table a permutation.
        EXPECT_EQ(image, AllByteValues());
    }
}
