// The vertex-format built-ins as game code calls them: through the built-in
// table by name, with the formats they make read back from the registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_VertexFormat.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/VertexFormat.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Gives each test an empty built-in table filled by InitVertexFormatFunctions alone. Call runs one
// built-in by name, ReportOf adds what that call logged, and Make goes through a whole begin, add
// and end sequence.
class VertexFormatBuiltinTest : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        m_table = Code_Function_Table;
        // Starting from an empty table is what lets the registration test expect exactly 11
        // entries, counted from index 0.
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitVertexFormatFunctions();
    }

    void TearDown() override
    {
        // Has to precede the restore, so that the entries let go are the ones SetUp registered.
        Code_Function_Free();
        Code_Function_Table = m_table;
        // The delete test installs a hook that counts into its own variable; clearing it keeps
        // later tests from calling it.
        VertexFormat_FlushBatch = nullptr;
    }

    // Arguments are numbers only, and every built-in called here must answer with a number,
    // including those whose result a test ignores.
    double Call(const char* name, std::vector<double> args = {})
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        const SBuiltinFunction* entry = Code_Function_Entry(id);
        // Neither an id nor the -1 that a refused call returns, so a missing entry cannot pass for
        // either.
        if (entry == nullptr) return -999.0;
        std::vector<ScriptValue> values;
        for (double arg : args) values.push_back(ScriptValue::FromReal(arg));
        ScriptValue result;
        entry->function(&result, nullptr, nullptr, int32_t(values.size()), values.data());
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << name;
        return result.real;
    }

    // What one call reported on the error console.
    std::string ReportOf(const char* name, std::vector<double> args = {}, double* result = nullptr)
    {
        // The log is only added to, so its length before the call marks where this call's report
        // starts.
        const size_t before = m_errors.Logged().size();
        const double value = Call(name, std::move(args));
        if (result != nullptr) *result = value;
        return m_errors.Logged().substr(before);
    }

    // One format of the named add built-ins, ended; its id.
    int32_t Make(const std::vector<const char*>& adds)
    {
        // Needs that no format is open, since a second begin is refused. The adds are called
        // without arguments, so vertex_format_add_custom, which takes a type and a usage, cannot
        // be made this way.
        Call("vertex_format_begin");
        for (const char* add : adds) Call(add);
        return int32_t(Call("vertex_format_end"));
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
};

TEST_F(VertexFormatBuiltinTest, RegistersElevenBuiltinsInOrder)
{
    const char* const names[] = {
        "vertex_format_begin",          "vertex_format_delete",         "vertex_format_end",
        "vertex_format_add_position",   "vertex_format_add_position_3d", "vertex_format_add_colour",
        "vertex_format_add_color",      "vertex_format_add_normal",     "vertex_format_add_textcoord",
        "vertex_format_add_texcoord",   "vertex_format_add_custom",
    };
    const int32_t counts[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    ASSERT_EQ(Code_Function_Table.count, 11);
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_STREQ(Code_Function_Table.entries[i].name, names[i]);
        EXPECT_EQ(Code_Function_Table.entries[i].argumentCount, counts[i]) << names[i];
    }
    // The two spellings of colour, and textcoord with texcoord, are one function each. This is why
    // a report can carry the other spelling, as the misuse test expects.
    EXPECT_EQ(Code_Function_Table.entries[6].function, Code_Function_Table.entries[5].function);
    EXPECT_EQ(Code_Function_Table.entries[9].function, Code_Function_Table.entries[8].function);
}

TEST_F(VertexFormatBuiltinTest, PositionColourTexcoordLayout)
{
    // Begin returns -1 even when it succeeds, so its result does not tell success from refusal;
    // the report does.
    EXPECT_EQ(Call("vertex_format_begin"), -1.0);
    for (const char* add : {"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"})
        Call(add);
    const int32_t id = int32_t(Call("vertex_format_end"));
    // Ids count up from 1 << 24. The exact value holds only while nothing has made a format
    // earlier in the run.
    EXPECT_EQ(id, 16777216) << "the first format of a run";
    EXPECT_TRUE(VertexFormat_IsId(id));

    const VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->elementCount, 3);
    // Three floats, four bytes and two floats: 12 + 4 + 8 = 24.
    EXPECT_EQ(format->byteSize, 24);
    // Usage n sets bit n, so usages 1, 2 and 4 give 2 + 4 + 16. The element bits on the next line
    // go by position instead: three elements fill the lowest three.
    EXPECT_EQ(format->usageMask, 0b10110u);
    EXPECT_EQ(format->elementBits, 0b111u);
    // One row for each element in the order added. An offset is the sum of the sizes before it (0,
    // 12, 12 + 4 = 16), and bit is 1 shifted by the element's position.
    struct SExpect {
        int32_t offset, type, usage;
        uint32_t bit, glType;
        int32_t components;
        uint8_t normalised;
    } expected[] = {
        {0, 3, 1, 1, GL_FLOAT, 3, 0},
        {12, 5, 2, 2, GL_UNSIGNED_BYTE, 4, 1},
        {16, 2, 4, 4, GL_FLOAT, 2, 0},
    };
    for (int32_t i = 0; i < 3; ++i) {
        const SExpect& e = expected[i];
        EXPECT_EQ(format->elements[i].offset, e.offset) << i;
        EXPECT_EQ(format->elements[i].type, e.type) << i;
        EXPECT_EQ(format->elements[i].usage, e.usage) << i;
        EXPECT_EQ(format->elements[i].bit, e.bit) << i;
        EXPECT_EQ(format->attributes[i].glType, e.glType) << i;
        EXPECT_EQ(format->attributes[i].components, e.components) << i;
        EXPECT_EQ(format->attributes[i].normalised, e.normalised) << i;
        EXPECT_EQ(format->attributes[i].usageIndex, 0) << i;
    }
    // The format was closed above, so a second end has nothing to close. It reports, returns -1
    // and uses up no id: the next format gets the very next number.
    double result = 0;
    EXPECT_NE(ReportOf("vertex_format_end", {}, &result).find("Can't end format, you haven't started one yet."),
              std::string::npos);
    EXPECT_EQ(result, -1.0);
    EXPECT_EQ(Make({"vertex_format_add_position"}), 16777217) << "ids run on";
}

// An attribute's usage index is the number of earlier elements with the same usage, whatever their
// types. The usages added here are 1, 2, 2, 2, 4, 14, which gives 0, 0, 1, 2, 0, 0.
TEST_F(VertexFormatBuiltinTest, UsageIndicesCountRepeatsOfAUsage)
{
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_color");
    Call("vertex_format_add_custom", {6, 2});
    Call("vertex_format_add_texcoord");
    Call("vertex_format_add_custom", {1, 14});
    const VertexFormat* format = VertexFormat_Find(int32_t(Call("vertex_format_end")));
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->elementCount, 6);
    const int32_t usageIndices[] = {0, 0, 1, 2, 0, 0};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(format->attributes[i].usageIndex, usageIndices[i]) << i;
    // The custom type 6 element: four plain unsigned bytes.
    EXPECT_EQ(format->attributes[3].glType, uint32_t(GL_UNSIGNED_BYTE));
    EXPECT_EQ(format->attributes[3].components, 4);
    // The colour built-ins give the same four bytes with normalised set to 1. Without it OpenGL
    // passes a byte on as 0 to 255 and does not scale it to 0 to 1.
    EXPECT_EQ(format->attributes[3].normalised, 0);
    // The 2D position takes 8 bytes, the two colours and the custom element 4 each, the texture
    // coordinate 8, so the last element starts at 28. Its type 1 adds 4, which makes 32.
    EXPECT_EQ(format->elements[5].offset, 8 + 4 + 4 + 4 + 8);
    EXPECT_EQ(format->byteSize, 32);
    // Usage 2 occurs three times but sets its bit once.
    EXPECT_EQ(format->usageMask, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 14));
}

TEST_F(VertexFormatBuiltinTest, DeleteFlushesFirstAndTwiceDoesNothing)
{
    // Static so that the lambda can count without a capture. It is set to 0 on each run because a
    // static keeps its value when the test is repeated in one process.
    static int flushes;
    flushes = 0;
    VertexFormat_FlushBatch = [] { ++flushes; };
    const int32_t kept = Make({"vertex_format_add_normal"});
    const int32_t gone = Make({"vertex_format_add_position"});
    Call("vertex_format_delete", {double(gone)});
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(VertexFormat_Find(gone), nullptr);
    // Deleting an id already gone, or one that was never given out, is accepted without a report.
    Call("vertex_format_delete", {double(gone)});
    Call("vertex_format_delete", {12345.0});
    EXPECT_EQ(m_errors.Logged(), "") << "no report";
    // The other format must survive the deletes: a normal is three floats, 12 bytes.
    ASSERT_NE(VertexFormat_Find(kept), nullptr);
    EXPECT_EQ(VertexFormat_Find(kept)->byteSize, 12);
}

// The one-entry cache must not outlive the format it holds: a lookup,
// then a delete, then the same lookup answers no format (under the
// sanitizer a stale cache reads freed memory).
TEST_F(VertexFormatBuiltinTest, LookupAfterDeleteFindsNothing)
{
    const int32_t id = Make({"vertex_format_add_position_3d"});
    // More than a check: this lookup puts the format in the cache, and without it the lookup after
    // the delete would not exercise a stale entry.
    ASSERT_NE(VertexFormat_Find(id), nullptr);
    Call("vertex_format_delete", {double(id)});
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
    const int32_t next = Make({"vertex_format_add_position"});
    EXPECT_NE(next, id) << "ids are never reused";
    ASSERT_NE(VertexFormat_Find(next), nullptr);
    // Size 8 shows that the new format was found, as the deleted one had 12 bytes.
    EXPECT_EQ(VertexFormat_Find(next)->byteSize, 8);
}

TEST_F(VertexFormatBuiltinTest, MisuseReportsAndChangesNothing)
{
    // A call, its arguments and the text its report must contain. The rows for the color and
    // texcoord spellings expect the name of the function they share, add_colour and add_textcoord.
    struct SCase {
        const char* builtin;
        std::vector<double> args;
        const char* message;
    } notBegun[] = {
        {"vertex_format_add_position", {}, "vertex_format_add_position(): haven't started a new format."},
        {"vertex_format_add_position_3d", {}, "vertex_format_add_position_3d(): haven't started a new format."},
        {"vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_add_colour", {}, "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_color", {}, "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_textcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
        {"vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
        {"vertex_format_add_custom", {1, 1}, "vertex_format_add_custom(): haven't started a new format."},
        {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_begin", {1}, "vertex_format_begin(): Illegal argument count"},
    };
    for (const SCase& c : notBegun) {
        double result = 0;
        const std::string report = ReportOf(c.builtin, c.args, &result);
        EXPECT_NE(report.find(c.message), std::string::npos) << c.builtin << ": " << report;
        EXPECT_EQ(result, -1.0) << c.builtin;
        // No refused call may open a format on the way. If one did, the rows after it would no
        // longer meet the state they are meant to test.
        EXPECT_FALSE(VertexFormat_IsBuilding()) << c.builtin;
    }
    EXPECT_EQ(Run_PendingRoom, kRoomChangeNone) << "not fatal";

    // Inside a format: the refused calls leave it as it was.
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    // These values lie just outside the accepted ranges. Types 1 and 6 and usages 1 to 14 border
    // them: the usage index test adds type 6 and usage 14 without trouble, while 0, 7 and 15 are
    // refused here.
    SCase building[] = {
        {"vertex_format_begin", {}, "vertex_format_begin(): Can't start a new format, still creating another one."},
        {"vertex_format_add_custom", {0, 1}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {1, 0}, "vertex_format_add_custom(): illegal usage"},
        {"vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
    };
    for (const SCase& c : building) {
        const std::string report = ReportOf(c.builtin, c.args);
        EXPECT_NE(report.find(c.message), std::string::npos) << c.builtin << ": " << report;
    }
    // One element of 8 bytes is the position added before the refusals, so the second begin did
    // not start over and the bad custom adds left nothing behind.
    const VertexFormat* format = VertexFormat_Find(int32_t(Call("vertex_format_end")));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->elementCount, 1);
    EXPECT_EQ(format->byteSize, 8);
}

TEST_F(VertexFormatBuiltinTest, ThirtyTwoElementsFillAFormat)
{
    Call("vertex_format_begin");
    // Fills the format to its limit with one-float elements that all share usage 5.
    for (int32_t i = 0; i < 32; ++i) Call("vertex_format_add_custom", {1, 5});
    // Names whose report carries the same name. The color and texcoord spellings are left out
    // because they report under the other spelling, and the search below uses the name called.
    const char* const adds[] = {"vertex_format_add_position", "vertex_format_add_position_3d",
                                "vertex_format_add_normal",   "vertex_format_add_colour",
                                "vertex_format_add_textcoord", "vertex_format_add_custom"};
    for (const char* add : adds) {
        // Custom needs its type and usage even here, so that the refusal is about the number of
        // elements and not the arguments.
        const bool custom = std::string(add) == "vertex_format_add_custom";
        const std::string report = ReportOf(add, custom ? std::vector<double>{1, 5} : std::vector<double>{});
        EXPECT_NE(report.find(std::string(add) + "(): Too many elements"), std::string::npos) << report;
    }
    const VertexFormat* format = VertexFormat_Find(int32_t(Call("vertex_format_end")));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->elementCount, 32);
    // One bit for each element, so 32 elements use the whole 32-bit mask. They take 32 * 4 = 128
    // bytes, and the last one has 31 of the same usage before it.
    EXPECT_EQ(format->elementBits, 0xFFFFFFFFu);
    EXPECT_EQ(format->byteSize, 128);
    EXPECT_EQ(format->attributes[31].usageIndex, 31);
}

}  // namespace
