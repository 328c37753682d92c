// Vertex buffers through their built-ins: the bytes the checked and the
// unchecked writers leave against Python's struct encoding of the same
// calls, growth and sizes, every report of the failure table word for word
// (the Error_Fatal ones from a child process), the release-mode exchange of
// the writers, bad input to the unchecked writers under the sanitizers, and
// the copies to and from binary buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../Code/ErrorTestSupport.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_VertexBuffer.h"
#include "Graphics_API/Buffer_Vertex.h"
#include "Graphics_API/VertexFormat.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"

namespace {

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

// The format of the listed (type, usage) elements.
int32_t MakeFormat(std::initializer_list<std::pair<int32_t, int32_t>> elements)
{
    // Elements are gathered between Begin and End, and their order here is their order in the
    // vertex. End returns the id that vertex_begin and the copying built-ins take.
    VertexFormat_Begin();
    for (const auto& [type, usage] : elements) VertexFormat_AddElement(type, usage);
    return VertexFormat_End();
}

// Fixture that gives each test empty buffer and format tables with the built-ins registered. Tests
// go through Call when they want to look at the report of one built-in, and through Builtin_Call
// directly when several calls should share one stretch of the log.
class VertexBuffers : public testing::Test {
protected:
    void SetUp() override
    {
        // The tables are emptied before the built-ins are registered, so ids and formats made by
        // an earlier test cannot be found by this one.
        Buffer_Reset();
        VertexBuffer_Reset();
        VertexFormat_Reset();
        Buffer_InitFunctions();
        InitVertexBufferFunctions();
    }
    void TearDown() override
    {
        VertexBuffer_Reset();
        VertexFormat_Reset();
        Buffer_Reset();
    }

    // Each call starts as the first of a run, so its report is shown.
    ScriptValue Call(const char* name, std::vector<ScriptValue> args)
    {
        Error_Quitting = false;
        Error_ClearLastError();
        // Marking the end of the log before the call lets Reported return only what this call
        // adds. A direct Builtin_Call leaves the mark alone, so its reports pile up behind those
        // of the last Call.
        m_logged = m_errors.Logged().size();
        return Builtin_Call(name, std::move(args));
    }
    std::string Reported() const { return m_errors.Logged().substr(m_logged); }
    bool ReportedText(const std::string& text) const { return Reported().find(text) != std::string::npos; }

    int32_t NewBuffer()
    {
        const ScriptValue id = Call("vertex_create_buffer", {});
        EXPECT_GE(id.real, 0.0);
        return int32_t(id.real);
    }
    std::string Bytes(int32_t id) const
    {
        const VertexBuffer* b = VertexBuffer_Get(id);
        // The length comes from writeOffset, not capacity, so unused room in the block is left
        // out. It is passed explicitly because vertex data contains zero bytes that would end a C
        // string early.
        return std::string(reinterpret_cast<const char*>(b->data), b->writeOffset);
    }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
    // Length of the log when the latest Call began; Reported cuts the log there.
    size_t m_logged = 0;
};

// The calls of the oracle test, as (name, arguments) with the buffer
// argument prepended.
struct SWrite {
    const char* name;
    // Arguments after the buffer id, which Write puts in front, so one list can be replayed on
    // different buffers.
    std::vector<double> values;
};

void Write(VertexBuffers* test, int32_t buffer, const std::vector<SWrite>& writes)
{
    // Builtin_Call is used instead of Call, so neither the error state nor the log mark is reset
    // between the writes of one list.
    for (const SWrite& w : writes) {
        std::vector<ScriptValue> args = {Real(buffer)};
        for (double v : w.values) args.push_back(Real(v));
        Builtin_Call(w.name, args);
    }
    (void)test;
}

}  // namespace

TEST_F(VertexBuffers, RegistersTheTwentyThreeNamesInOrder)
{
    const char* names[] = {"vertex_create_buffer", "vertex_create_buffer_ext", "vertex_delete_buffer", "vertex_begin",
                           "vertex_end", "vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color",
                           "vertex_argb", "vertex_texcoord", "vertex_normal", "vertex_float1", "vertex_float2",
                           "vertex_float3", "vertex_float4", "vertex_ubyte4", "vertex_submit", "vertex_freeze",
                           "vertex_get_number", "vertex_get_buffer_size", "vertex_create_buffer_from_buffer",
                           "vertex_create_buffer_from_buffer_ext"};
    // Argument counts include the buffer id: vertex_position has 3 for the buffer, x and y.
    const int32_t counts[] = {0, 1, 1, 2, 1, 3, 4, 3, 3, 2, 3, 4, 2, 3, 4, 5, 5, 3, 1, 1, 1, 2, 4};
    int32_t first = -1;
    // Only the first name is looked up. The others must sit at the following ids, so a built-in
    // registered in between or out of turn shows up as a wrong name.
    ASSERT_TRUE(Code_Function_Find(names[0], &first));
    for (int32_t i = 0; i < 23; ++i) {
        const char* name = nullptr;
        int32_t count = 0;
        Code_Function_GetInfo(first + i, &name, nullptr, &count, nullptr);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(count, counts[i]) << names[i];
    }
}

// The same writer calls as the Python struct encoding: a 3D position,
// colour and texcoord format written in two element orders, a format of two
// colours filled first then second, and the unchecked writers in format
// order; vertex_colour and vertex_argb both leave R, G, B, A.
TEST_F(VertexBuffers, WrittenBytesMatchPythonStruct)
{
    // 24 bytes a vertex: position at 0, colour at 12, texcoord at 16.
    const int32_t pct = MakeFormat({{VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION},
                                    {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                    {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}});
    // Also 24 bytes: position at 0, the colours at 8 and 12, the four bytes at 16 and the single
    // float at 20. The two elements of the same type and usage test that a second colour call goes
    // to the second slot.
    const int32_t two = MakeFormat({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
                                    {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                    {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                    {VERTEX_TYPE_UBYTE4, 5},
                                    {VERTEX_TYPE_FLOAT1, 6}});
    // Six calls make two vertices, the first written back to front. Its texcoord call comes first
    // yet must land at offset 16, because the checked writers place an element by the format and
    // not by the call order.
    const std::vector<SWrite> checked = {
        {"vertex_texcoord", {0.25, 0.75}}, {"vertex_colour", {0x3366CC, 0.5}}, {"vertex_position_3d", {1.5, -2, 3}},
        {"vertex_position_3d", {4, 5, 6}}, {"vertex_argb", {double(0x80112233u)}}, {"vertex_texcoord", {1, 0}},
    };
    // vertex_float1 is called second but belongs last in the vertex. The byte values are cut to
    // eight bits, so 258 is stored as 2 and -1 as 255.
    const std::vector<SWrite> twoColours = {
        {"vertex_colour", {0x0000FF, 1.0}}, {"vertex_float1", {9.5}}, {"vertex_argb", {double(0x40AABBCCu)}},
        {"vertex_position", {7, 8}},        {"vertex_ubyte4", {1, 258, -1, 4}},
    };
    // The first vertex of the checked list again, now in format order, so buffer c must hold the
    // same 24 bytes as the start of buffer a.
    const std::vector<SWrite> unchecked = {
        {"vertex_position_3d", {1.5, -2, 3}}, {"vertex_colour", {0x3366CC, 0.5}}, {"vertex_texcoord", {0.25, 0.75}},
    };
    const int32_t a = NewBuffer(), b = NewBuffer(), c = NewBuffer();
    for (const auto& [id, format, writes] : {std::tuple{a, pct, checked}, std::tuple{b, two, twoColours}}) {
        Call("vertex_begin", {Real(id), Real(format)});
        Write(this, id, writes);
        Call("vertex_end", {Real(id)});
        EXPECT_EQ(Reported(), "");
    }
    // The switch changes what the registered names lead to, so the same calls by name now reach
    // the unchecked writers. It is turned back below once buffer c is finished.
    VertexBuffer_SelectWriters(false);
    Call("vertex_begin", {Real(c), Real(pct)});
    Write(this, c, unchecked);
    Call("vertex_end", {Real(c)});
    VertexBuffer_SelectWriters(true);

    // Packs the expected vertices without using the engine's code. An alpha of 0.5 becomes
    // int(127.5) = 127, so colour 0x3366CC gives the bytes CC 66 33 7F, while argb 0x80112233
    // gives 11 22 33 80. Three lines are printed, for buffers a, b and c in that order.
    const char* oracle = R"(
import struct
def colour(c, a): return struct.pack('<I', max(0, min(255, int(a * 255))) << 24 | (c & 0xFFFFFF))
def argb(v): return bytes([(v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24])
v1 = struct.pack('<3f', 1.5, -2, 3) + colour(0x3366CC, 0.5) + struct.pack('<2f', 0.25, 0.75)
v2 = struct.pack('<3f', 4, 5, 6) + argb(0x80112233) + struct.pack('<2f', 1, 0)
two = struct.pack('<2f', 7, 8) + colour(0x0000FF, 1.0) + argb(0x40AABBCC) + bytes([1, 2, 255, 4]) + struct.pack('<f', 9.5)
print((v1 + v2).hex()); print(two.hex()); print(v1.hex())
)";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(oracle, "", &out)) << out;
    auto hex = [](const std::string& bytes) {
        std::string text;
        char digits[3];
        // Reading the bytes as unsigned char matters: a negative char would be widened with its
        // sign and would print as more than two digits.
        for (unsigned char ch : bytes) {
            snprintf(digits, sizeof digits, "%02x", ch);
            text += digits;
        }
        return text;
    };
    // One comparison covers all three buffers, with a line break after each to match Python's
    // print.
    EXPECT_EQ(hex(Bytes(a)) + "\n" + hex(Bytes(b)) + "\n" + hex(Bytes(c)) + "\n", out);
    EXPECT_EQ(VertexBuffer_Get(a)->vertexCount, 2u);
    EXPECT_EQ(VertexBuffer_Get(b)->vertexCount, 1u);
    EXPECT_EQ(VertexBuffer_Get(c)->vertexCount, 1u);
    EXPECT_TRUE(VertexBuffer_Validate());
}

TEST_F(VertexBuffers, SizesAndGrowth)
{
    // Requests below 256 bytes, negative ones included, get 256; a larger one such as 1000 is kept
    // as it is.
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {Real(10)})}).real, 256.0);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {Real(-5)})}).real, 256.0);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {Real(1000)})}).real, 1000.0);
    // 4294967296 is 2^32, one more than a 32-bit size can hold. It must be refused with -1 and not
    // wrap round to a small buffer.
    EXPECT_EQ(Call("vertex_create_buffer_ext", {Real(4294967296.0)}).real, -1.0);
    EXPECT_TRUE(ReportedText("vertex_create_buffer_ext: could not create vertex buffer"));

    // 36-byte vertices: the one starting at 32,760 no longer fits.
    const int32_t format = MakeFormat({{VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION},
                                       {VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL},
                                       {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                       {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}});
    const int32_t id = NewBuffer();
    Call("vertex_begin", {Real(id), Real(format)});
    // 32760 / 36 = 910 whole vertices with no remainder, which leaves 8 bytes free in a block of
    // 32,768.
    const uint32_t vertices = 32760 / 36;
    for (uint32_t i = 0; i < vertices; ++i) {
        // These direct calls keep the log mark set by vertex_begin, so the check after the loop
        // covers the reports of all 3,640 writes.
        Builtin_Call("vertex_position_3d", {Real(id), Real(i), Real(0), Real(0)});
        Builtin_Call("vertex_normal", {Real(id), Real(0), Real(0), Real(1)});
        Builtin_Call("vertex_colour", {Real(id), Real(0xFFFFFF), Real(1)});
        Builtin_Call("vertex_texcoord", {Real(id), Real(0), Real(1)});
    }
    EXPECT_EQ(Reported(), "");
    EXPECT_EQ(VertexBuffer_Get(id)->writeOffset, 32760u);
    EXPECT_EQ(VertexBuffer_Get(id)->capacity, 32768u);
    // The first element of vertex 911 needs room up to 32,796, past the 32,768 available, so the
    // block grows now. The new capacity of 49,188 equals 32,768 + 16,384 + 36: the old size, half
    // of it again and one vertex.
    Call("vertex_normal", {Real(id), Real(0), Real(0), Real(1)});
    EXPECT_EQ(VertexBuffer_Get(id)->capacity, 49188u);
    // Vertex 911 has only its normal so far, and an unfinished vertex is not counted.
    EXPECT_EQ(Call("vertex_get_number", {Real(id)}).real, double(vertices));
}

// Every report of the built-ins that end the game through the runtime-error
// report, word for word, and nothing changed by the refused call.
TEST_F(VertexBuffers, FailureTableWordForWord)
{
    const int32_t pc = MakeFormat({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    const int32_t gone = MakeFormat({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}});
    // Four states for the refusals: building has a position but still lacks its colour, idle was
    // never begun, ended is finished without vertices, and orphan is finished in a format that is
    // deleted below.
    const int32_t building = NewBuffer(), idle = NewBuffer(), ended = NewBuffer(), orphan = NewBuffer();
    Call("vertex_begin", {Real(building), Real(pc)});
    Call("vertex_position", {Real(building), Real(1), Real(2)});
    Call("vertex_begin", {Real(ended), Real(pc)});
    Call("vertex_end", {Real(ended)});
    Call("vertex_begin", {Real(orphan), Real(gone)});
    Call("vertex_end", {Real(orphan)});
    // The format is deleted only after vertex_end, since orphan needs it to be begun and ended
    // properly. Submitting orphan then meets a format id that no longer exists.
    VertexFormat_Delete(gone);
    const IBuffer* none = nullptr;
    (void)none;
    // A real binary buffer, so that the copying built-ins get past their buffer check and reach
    // the one for the format.
    const int32_t binary = Buffer_CreateOfType(8, BUFFER_FIXED, 1);

    // Each row is wrong in the one respect its text names, apart from that using ids that pass the
    // earlier checks. The second vertex_position on building fails, for example, because the
    // colour of that vertex is still owed.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* text;
    } cases[] = {
        {"vertex_position", {double(building), 1}, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {double(idle), 1, 2}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_normal", {double(building), 1, 2, 3}, "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"vertex_position", {double(building), 1, 2},
         "VERTEX BUILDER: element already written, must write the whole vertex first"},
        {"vertex_submit", {double(ended), 4}, "vertex_submit: Illegal argument count"},
        {"vertex_submit", {-1, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_submit", {double(idle), 4, -1}, "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_submit", {double(ended), 7, -1}, "vertex_submit: Primitive type error."},
        {"vertex_submit", {double(ended), 0, -1}, "vertex_submit: Primitive type error."},
        {"vertex_submit", {double(orphan), 4, -1}, "vertex_submit: vertex format invalid"},
        {"vertex_freeze", {}, "vertex_freeze: Illegal argument count"},
        {"vertex_freeze", {77}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_freeze", {double(building)}, "vertex_freeze: must end the vertex builder first"},
        {"vertex_get_number", {}, "vertex_get_number: Illegal argument count"},
        {"vertex_get_number", {55}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_delete_buffer", {}, "vertex_delete_buffer: Illegal argument count"},
        {"vertex_delete_buffer", {55}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer", {double(binary)},
         "vertex_create_buffer_from_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer", {40, double(pc)},
         "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer", {double(binary), 5},
         "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext", {double(binary), double(pc), 0},
         "vertex_create_buffer_from_buffer_ext: Illegal argument count"},
        {"vertex_create_buffer_from_buffer_ext", {40, double(pc), 0, 1},
         "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer_ext", {double(binary), 5, 0, 1},
         "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptValue> args;
        for (double v : c.args) args.push_back(Real(v));
        // The struct itself is copied, so the later memcmp compares the buffer's fields, such as
        // its data pointer, offset and counts, and not the bytes in its block.
        const VertexBuffer before = *VertexBuffer_Get(building);
        Call(c.name, args);
        EXPECT_TRUE(ReportedText(c.text)) << Reported();
        // Call clears the flag first, so finding it set shows that this very call asked the game
        // to end.
        EXPECT_TRUE(Error_Quitting);
        EXPECT_EQ(std::memcmp(&before, VertexBuffer_Get(building), sizeof before), 0);
    }
    // The refused calls still return a value: 0 for a count and -1 for a deletion.
    EXPECT_EQ(Call("vertex_get_number", {Real(55)}).real, 0.0);
    EXPECT_EQ(Call("vertex_delete_buffer", {Real(55)}).real, -1.0);
}

using VertexBuffersDeathTest = VertexBuffers;

// The fixture alias ends in DeathTest, a suffix that makes googletest run the suite ahead of the
// ordinary ones. Each case runs in a child process because a fatal report ends the process it
// happens in.
TEST_F(VertexBuffersDeathTest, FatalReportsEndTheGame)
{
    const int32_t format = MakeFormat({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    const int32_t id = NewBuffer();
    const struct {
        const char* name;
        std::vector<double> args;
        // Matched as a regular expression against the child's standard error, hence the escaped
        // full stops.
        const char* text;
    } cases[] = {
        {"vertex_begin", {double(id), 12345}, "Illegal vertex format specified"},
        {"vertex_begin", {77, double(format)}, "Illegal vertex buffer specified"},
        {"vertex_end", {77}, "Illegal vertex buffer specified\\."},
        {"vertex_end", {double(id)}, "Must finish writing vertex before end\\."},
        {"vertex_get_buffer_size", {77}, "Vertex Buffer index is out of range"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptValue> args;
        for (double v : c.args) args.push_back(Real(v));
        // The statement runs in the child only, so its console, its fatal setting and the
        // half-written vertex never reach the parent or the next case. Position without colour
        // leaves the vertex open, which is what makes vertex_end on a valid id fail. The test
        // passes only if the exit status and the text both match.
        EXPECT_EXIT(
            {
                CStandardErrorConsole console;
                ErrorConsole = &console;
                Error_FatalEndsProcess = true;
                Builtin_Call("vertex_begin", {Real(id), Real(format)});
                Builtin_Call("vertex_position", {Real(id), Real(1), Real(2)});
                Call(c.name, args);
            },
            testing::ExitedWithCode(kErrorFatalExitStatus), c.text)
            << c.name;
    }
}

// lcl_release_mode's switch points the writers, vertex_submit and
// vertex_freeze at the unchecked forms and back; the rest stay.
TEST_F(VertexBuffers, ReleaseModeSwapsTheWritersAndBack)
{
    // Returns the function a name leads to at this moment, so calling it before and after the
    // switch shows whether the entry was changed.
    auto function = [](const char* name) {
        int32_t id = -1;
        Code_Function_Find(name, &id);
        return Code_Function_Entry(id)->function;
    };
    // Twelve writers, counting both spellings of colour, with vertex_submit and vertex_freeze.
    const char* swapped[] = {"vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color",
                             "vertex_argb",     "vertex_texcoord",    "vertex_normal", "vertex_float1",
                             "vertex_float2",   "vertex_float3",      "vertex_float4", "vertex_ubyte4",
                             "vertex_submit",   "vertex_freeze"};
    std::vector<TBuiltinFunction> checked;
    for (const char* name : swapped) checked.push_back(function(name));
    // vertex_begin serves as the counterexample: its entry must stay the same while the others
    // change.
    const TBuiltinFunction begin = function("vertex_begin");
    VertexBuffer_SelectWriters(false);
    for (size_t i = 0; i < checked.size(); ++i) EXPECT_NE(function(swapped[i]), checked[i]) << swapped[i];
    EXPECT_EQ(function("vertex_begin"), begin);
    // Unchecked: no report for a write before vertex_begin.
    const int32_t id = NewBuffer();
    Call("vertex_position", {Real(id), Real(1), Real(2)});
    EXPECT_EQ(Reported(), "");
    VertexBuffer_SelectWriters(true);
    for (size_t i = 0; i < checked.size(); ++i) EXPECT_EQ(function(swapped[i]), checked[i]) << swapped[i];
    // The same kind of call on the same buffer, which was never begun, is reported again once the
    // checked forms are back.
    Call("vertex_position", {Real(id), Real(1), Real(2)});
    EXPECT_TRUE(ReportedText("Must use vertex_begin()"));
}

// Release mode trusts the caller, but bad calls still write nothing
// outside the block (the sanitizers watch): a bad id, a write before
// vertex_begin, too few arguments, an element wider than the format, an
// empty format, and copies with negative or huge counts.
TEST_F(VertexBuffers, BadInputWritesNothingOutside)
{
    VertexBuffer_SelectWriters(false);
    // A vertex of only 4 bytes, so a single vertex_float4 with its 16 bytes is four times as wide
    // as the whole format.
    const int32_t narrow = MakeFormat({{VERTEX_TYPE_FLOAT1, 5}});
    VertexFormat_Begin();
    const int32_t empty = VertexFormat_End();
    // Copying one vertex from a 4-byte buffer gives a block of exactly 4 bytes that is already
    // full, so any stray write would pass its end at once.
    const int32_t tiny = Call("vertex_create_buffer_from_buffer_ext",
                              {Real(Buffer_CreateOfType(4, BUFFER_FIXED, 1)), Real(narrow), Real(0), Real(1)})
                             .real;
    ASSERT_GE(tiny, 0);
    EXPECT_EQ(VertexBuffer_Get(tiny)->capacity, 4u);
    // A negative id, an id beyond the buffers made here, and a number too large for a 32-bit
    // integer.
    for (double bad : {-1.0, 99.0, 1e12}) Call("vertex_float4", {Real(bad), Real(1), Real(2), Real(3), Real(4)});
    // The copy has not been opened with vertex_begin, so the write must be dropped and the offset
    // must stay at the 4 bytes copied.
    Call("vertex_float4", {Real(tiny), Real(1), Real(2), Real(3), Real(4)});
    EXPECT_EQ(VertexBuffer_Get(tiny)->writeOffset, 4u);
    Call("vertex_begin", {Real(tiny), Real(narrow)});
    // With its four values missing this call adds nothing; the total checked below leaves no room
    // for it.
    Call("vertex_float4", {Real(tiny)});
    for (int32_t i = 0; i < 100; ++i) Call("vertex_float4", {Real(tiny), Real(i), Real(2), Real(3), Real(4)});
    // 100 writes of 16 bytes make 1600, counted from zero after vertex_begin. The offset moves by
    // the width of the element written, not by the 4 bytes of the format, and the block has to
    // grow to match.
    EXPECT_EQ(VertexBuffer_Get(tiny)->writeOffset, 1600u);
    EXPECT_GE(VertexBuffer_Get(tiny)->capacity, 1600u);
    Call("vertex_end", {Real(tiny)});
    // These submits have no expected result. They are run so that the sanitizers can see a valid
    // kind and then the unknown kind 99 over data wider than its format.
    Call("vertex_submit", {Real(tiny), Real(4), Real(-1)});
    Call("vertex_submit", {Real(tiny), Real(99), Real(-1)});

    const int32_t hollow = NewBuffer();
    Call("vertex_begin", {Real(hollow), Real(empty)});
    // The format has no elements, so its vertex size is zero; writing, ending and submitting must
    // cope with a vertex that never advances by format size.
    for (int32_t i = 0; i < 10; ++i) Call("vertex_ubyte4", {Real(hollow), Real(1), Real(2), Real(3), Real(4)});
    Call("vertex_end", {Real(hollow)});
    Call("vertex_submit", {Real(hollow), Real(4), Real(-1)});
    VertexBuffer_SelectWriters(true);

    const int32_t binary = Buffer_CreateOfType(64, BUFFER_FIXED, 1);
    // In turn: a zero vertex size, a negative count, a count too large for 32 bits, a negative
    // offset, an offset at the very end of the 64 bytes, and a count whose size, 2147483647 * 4,
    // overflows 32 bits. Each must give -1 with a report and make no buffer.
    const struct {
        double format, offset, count;
    } copies[] = {{double(empty), 0, 1}, {double(narrow), 0, -1}, {double(narrow), 0, 1e10},
                  {double(narrow), -4, 1}, {double(narrow), 64, 1}, {double(narrow), 0, 2147483647.0}};
    for (const auto& c : copies) {
        EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Real(binary), Real(c.format), Real(c.offset), Real(c.count)}).real, -1.0);
        EXPECT_TRUE(ReportedText("vertex_create_buffer_from_buffer_ext: could not create vertex buffer")) << c.count;
    }
    // The form without offset and count has to work out the count itself, which a vertex size of
    // zero makes impossible.
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer", {Real(binary), Real(empty)}).real, -1.0);
    EXPECT_TRUE(ReportedText("vertex_create_buffer_from_buffer: could not create vertex buffer"));
    EXPECT_TRUE(VertexBuffer_Validate());
}

// Vertex buffer -> binary buffer -> vertex buffer keeps every byte; the
// sized form reads round a wrapping buffer.
TEST_F(VertexBuffers, BinaryBufferCopiesRoundTrip)
{
    const int32_t format = MakeFormat({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    const int32_t id = NewBuffer();
    Call("vertex_begin", {Real(id), Real(format)});
    // Five vertices of 12 bytes, with values and alpha changing by vertex so that swapped or
    // shifted vertices would show in the comparison.
    for (int32_t i = 0; i < 5; ++i) {
        Call("vertex_position", {Real(id), Real(i * 1.5), Real(-i)});
        Call("vertex_colour", {Real(id), Real(0x102030 * i), Real(0.25 * i)});
    }
    Call("vertex_end", {Real(id)});
    const ScriptValue binary = Call("buffer_create_from_vertex_buffer", {Real(id), Real(BUFFER_FIXED), Real(1)});
    ASSERT_GE(binary.real, 0.0);
    const ScriptValue copy = Call("vertex_create_buffer_from_buffer", {binary, Real(format)});
    ASSERT_GE(copy.real, 0.0);
    EXPECT_EQ(Bytes(int32_t(copy.real)), Bytes(id));
    EXPECT_EQ(Call("vertex_get_number", {copy}).real, 5.0);
    // The copy holds 60 bytes but reports the 256-byte minimum; the sized form below reports
    // exactly what it copied.
    EXPECT_EQ(Call("vertex_get_buffer_size", {copy}).real, 256.0);

    // A 36-byte wrapping buffer: 3 vertices from offset 24 run 24..35, then
    // 0..11 again.
    const int32_t wrap = Buffer_CreateOfType(36, BUFFER_WRAP, 1);
    IBuffer* ring = Buffer_GetByIndex(wrap);
    // Each byte holds its own index, so the copied bytes tell which offsets they were read from.
    for (int32_t i = 0; i < 36; ++i) ring->data[i] = uint8_t(i);
    const ScriptValue ext = Call("vertex_create_buffer_from_buffer_ext", {Real(wrap), Real(format), Real(24), Real(3)});
    ASSERT_GE(ext.real, 0.0);
    std::string expected;
    // Three vertices of 12 bytes are 36 in all: the first takes offsets 24 to 35, and the other
    // two continue at 0 and run to 23.
    for (int32_t i = 0; i < 36; ++i) expected += char((24 + i) % 36);
    EXPECT_EQ(Bytes(int32_t(ext.real)), expected);
    EXPECT_EQ(Call("vertex_get_buffer_size", {ext}).real, 36.0);
    EXPECT_EQ(Call("vertex_get_number", {ext}).real, 3.0);
}

// A buffer ended in a 36-byte format and begun again in a 4-byte one counts
// 4-byte vertices under the 36-byte contents format: copies into binary
// buffers take only the whole vertices its block holds (the sanitizers
// watch the block's end).
TEST_F(VertexBuffers, CopiesToBinaryBuffersStayInsideTheBlock)
{
    const int32_t wide = MakeFormat({{VERTEX_TYPE_FLOAT4, 5}, {VERTEX_TYPE_FLOAT4, 6}, {VERTEX_TYPE_FLOAT1, 7}});
    const int32_t narrow = MakeFormat({{VERTEX_TYPE_FLOAT1, 5}});
    const int32_t id = int32_t(Call("vertex_create_buffer_ext", {Real(256)}).real);
    // Ending the buffer at once, without vertices, is enough to fix the 36-byte format as that of
    // its contents.
    Call("vertex_begin", {Real(id), Real(wide)});
    Call("vertex_end", {Real(id)});
    Call("vertex_begin", {Real(id), Real(narrow)});
    // 64 vertices of 4 bytes fill the 256 bytes exactly. The block must not grow, as the counts
    // below are worked out from this capacity.
    for (int32_t i = 0; i < 64; ++i) Call("vertex_float1", {Real(id), Real(i)});
    ASSERT_EQ(VertexBuffer_Get(id)->vertexCount, 64u);
    ASSERT_EQ(VertexBuffer_Get(id)->capacity, 256u);

    const ScriptValue all = Call("buffer_create_from_vertex_buffer", {Real(id), Real(BUFFER_FIXED), Real(1)});
    ASSERT_GE(all.real, 0.0);
    // 256 / 36 gives 7 whole vertices, or 252 bytes. Taking the count of 64 at 36 bytes each would
    // read 2,304 bytes from a block of 256.
    EXPECT_EQ(Buffer_GetByIndex(int32_t(all.real))->size, 7 * 36);
    // Ten vertices are asked for from vertex 5 on, but only 5 and 6 lie wholly inside the block,
    // so two are copied.
    const ScriptValue part =
        Call("buffer_create_from_vertex_buffer_ext", {Real(id), Real(BUFFER_FIXED), Real(1), Real(5), Real(10)});
    ASSERT_GE(part.real, 0.0);
    EXPECT_EQ(Buffer_GetByIndex(int32_t(part.real))->size, 2 * 36);
    // The target starts empty and can grow, so its final size shows how much was copied and not a
    // limit of its own.
    const int32_t grow = Buffer_CreateOfType(0, BUFFER_GROW, 1);
    Call("buffer_copy_from_vertex_buffer", {Real(id), Real(0), Real(64), Real(grow), Real(0)});
    EXPECT_EQ(Buffer_GetByIndex(grow)->size, 7 * 36);
    const std::string block(reinterpret_cast<const char*>(VertexBuffer_Get(id)->data), 7 * 36);
    // Checks the contents as well as the size: the 252 bytes must be the start of the vertex
    // block, unchanged.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_GetByIndex(grow)->data), 7 * 36), block);
}
