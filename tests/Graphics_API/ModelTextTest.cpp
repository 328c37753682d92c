// 3D models without drawing: the model table, the command appenders, the
// text format written to files and buffers (against Python's own "%10.4f"
// and "%.4f"), and reading texts laid out by hand, bad ones included.
#include "Graphics/Graphics_3D_Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "support/EngineReset.h"
#include "support/Oracle.h"

namespace {

// Checks that a model's command list survives being written as text and read back, and that a bad
// handle or bad text does no harm. EveryCommandModel fills a model through the appenders.
// CommandList hands its exact values to a Python script, whose output must match the saved file
// and buffer byte for byte. TextCases goes the other way, pairing handwritten texts with the
// commands they must give. Models and buffers live in engine-wide tables named by index, so the
// fixture resets the engine before and after each test, and a test may then count on its first
// model being index 0.
class ModelTextTest : public ::testing::Test {
protected:
    void SetUp() override { Test_ResetEngine(); }
    void TearDown() override { Test_ResetEngine(); }

    // A new model holding the text's commands; the load's answer in *loaded.
    static int32_t LoadText(const std::string& text, bool* loaded)
    {
        const int32_t index = Model_Create();
        *loaded = Model_Get(index)->LoadFromText(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
        return index;
    }

    CTempDir m_dir;
};

// One model with every command type through its appender, the values
// chosen to hit the printer's edges: negatives, rounding at the fourth
// decimal, wide numbers, negative zero.
int32_t EveryCommandModel()
{
    const int32_t m = Model_Create();
    Model_PrimitiveBegin(m, 5);
    Model_PrimitiveEnd(m);
    // As a float, 0.00005 lies slightly below the halfway point, so it must print as 0.0000 and
    // not 0.0001.
    Model_Vertex(m, 1.5f, -2.25f, 0.00005f);
    Model_VertexColour(m, 3, 4, 5, 255, 0.5f);
    // Negative zero keeps its sign as -0.0000. The float nearest 123456.789 is 123456.7890625,
    // which prints as 123456.7891: eleven characters, one more than the file's column width, so
    // the column must widen and not cut the number.
    Model_VertexTexture(m, -0.0f, 1e-6f, 123456.789f, 0.33333334f, 0.66666669f);
    Model_VertexTextureColour(m, 1, 2, 3, 0.25f, 0.75f, 0x123456, 1.0f);
    Model_VertexNormal(m, 10, 20, 30, 0, 0, -1);
    // Colour -1 covers a negative integer, which is printed as -1.0000 and has to come back as -1.
    Model_VertexNormalColour(m, 1, 1, 1, 0.57735026f, 0.57735026f, 0.57735026f, -1, 0.1f);
    Model_VertexNormalTexture(m, -99999.5f, 7, 8, 1, 0, 0, 2, 3);
    // 16777215 is the largest 24-bit colour and still exact as a float, so it can pass through the
    // decimal text without loss.
    Model_VertexNormalTextureColour(m, 9, 8, 7, 0, 1, 0, 0.125f, 0.875f, 16777215, 0.0f);
    Model_Block(m, 0, 0, 0, 10, 20, 30, 2, 3);
    Model_Cylinder(m, -5, -5, 0, 5, 5, 10, 1, 1, true, 24);
    Model_Cone(m, 0, 0, 0, 1, 1, 1, 4, 4, false, 200);
    Model_Ellipsoid(m, -1, -2, -3, 1, 2, 3, 1, 1, 17);
    Model_Wall(m, 0, 0, 0, 100, 0, 50, 5, 1);
    Model_Floor(m, 0, 0, 0, 100, 100, 0, 10, 10);
    return m;
}

// The commands as Python reads them: type, then each value as an exact
// number ("i" marks an integer).
std::string CommandList(const C3DModel& model)
{
    std::string out;
    for (int32_t i = 0; i < model.CommandCount(); ++i) {
        const C3DModelCommand& c = model.Commands()[i];
        out += std::to_string(c.type);
        for (int32_t k = 0; k < kModelCommandValues; ++k) {
            char word[64];
            // Each value is a union, so the member read must match the one stored. Colour 255 read
            // as a float would be about 3.6e-43 and print as zero.
            if (Model_IsIntegerValue(c.type, k)) std::snprintf(word, sizeof word, " i%d", c.values[k].i);
            else std::snprintf(word, sizeof word, " %.17g", double(c.values[k].f));
            out += word;
        }
        out += "\n";
    }
    return out;
}

// The file text, then the buffer bytes as hexadecimal, from the command
// list alone.
const char* const kTextOracle = R"(
import sys
rows = [l.split() for l in open(sys.argv[1]).read().splitlines()]
def num(w): return float(int(w[1:])) if w.startswith('i') else float(w)
head = ["%d\n" % 100, "%d\n" % len(rows)]
fileText = "".join(head) + "".join("%d" % int(r[0]) + "".join(" %10.4f" % num(w) for w in r[1:]) + "\n" for r in rows)
lines = head + [("%d" + " %.4f" * 10 + "\n") % tuple([int(r[0])] + [num(w) for w in r[1:]]) for r in rows]
sys.stdout.write(fileText)
sys.stdout.write("=\n" + b"".join(l.encode() + b"\0" for l in lines).hex() + "\n")
)";

std::string Hex(const uint8_t* bytes, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // High half first, lowercase and without separators, as Python's bytes.hex() writes it.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

TEST_F(ModelTextTest, SavedTextsEqualPythonsFormatting)
{
    const int32_t m = EveryCommandModel();
    // One command for each of the types 0 to 15.
    ASSERT_EQ(Model_Get(m)->CommandCount(), 16);
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kTextOracle, CommandList(*Model_Get(m)), &expected)) << expected;
    // The file text holds only numbers, blanks and line ends, so the first equals sign is the
    // script's separator. What precedes it is the file, and what follows the two separator
    // characters is the buffer in hexadecimal.
    const size_t split = expected.find("=\n");
    ASSERT_NE(split, std::string::npos);

    const std::string path = m_dir.File("every.txt");
    ASSERT_TRUE(Model_Save(m, path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), expected.substr(0, split));

    // Sixteen bytes cannot hold even the first command line, so the save succeeds only if the
    // buffer grows while it is written.
    const int32_t buffer = Buffer_CreateOfType(16, BUFFER_GROW, 1);
    ASSERT_TRUE(Model_SaveBuffer(m, buffer));
    const IBuffer* b = Buffer_GetByIndex(buffer);
    // The save leaves the position at the start, so a load can follow without a seek.
    EXPECT_EQ(b->position, 0);
    // The script ends its hexadecimal with a line end, which is added here to match. In the buffer
    // form each line carries its line end and then a NUL.
    EXPECT_EQ(Hex(b->data, size_t(b->usedSize)) + "\n", expected.substr(split + 2));
}

// Both forms read back as the commands, each value rounded to four
// decimals; the integers (colours, closed, steps) come back exactly.
TEST_F(ModelTextTest, FileAndBufferRoundTrips)
{
    const int32_t m = EveryCommandModel();
    const std::string path = m_dir.File("model.txt");
    ASSERT_TRUE(Model_Save(m, path.c_str()));
    const int32_t buffer = Buffer_CreateOfType(1, BUFFER_GROW, 1);
    ASSERT_TRUE(Model_SaveBuffer(m, buffer));

    const C3DModel& original = *Model_Get(m);
    for (bool fromFile : {true, false}) {
        const int32_t copy = Model_Create();
        // The buffer is loaded just as the save left it, with no seek in between.
        ASSERT_TRUE(fromFile ? Model_Load(copy, path.c_str()) : Model_LoadBuffer(copy, buffer));
        const C3DModel& read = *Model_Get(copy);
        ASSERT_EQ(read.CommandCount(), original.CommandCount());
        EXPECT_TRUE(read.Validate());
        for (int32_t i = 0; i < read.CommandCount(); ++i) {
            const C3DModelCommand& a = read.Commands()[i];
            const C3DModelCommand& b = original.Commands()[i];
            ASSERT_EQ(a.type, b.type);
            for (int32_t k = 0; k < kModelCommandValues; ++k) {
                if (Model_IsIntegerValue(a.type, k)) {
                    EXPECT_EQ(a.values[k].i, b.values[k].i) << "command " << i << " value " << k;
                } else {
                    // Rounding is done in double, so that scaling by 10000 adds no float error of
                    // its own: 0.33333334 becomes 3333.3333, then 3333, then 0.3333.
                    const float rounded = float(std::round(double(b.values[k].f) * 1e4) / 1e4);
                    // The tolerance is absolute up to magnitude 1 and relative above it, as the
                    // spacing between floats grows with their size.
                    EXPECT_NEAR(a.values[k].f, rounded, 1e-4f * std::max(1.0f, std::fabs(rounded)))
                        << "command " << i << " value " << k;
                }
            }
        }
        Model_Destroy(copy);
    }
}

TEST_F(ModelTextTest, ClosedCylinderOfTwentyFourStepsComesBack)
{
    const int32_t m = Model_Create();
    Model_Cylinder(m, 0, 0, 0, 10, 10, 20, 1, 1, true, 24);
    const std::string path = m_dir.File("cylinder.txt");
    ASSERT_TRUE(Model_Save(m, path.c_str()));
    // Written out by hand, so this check does not depend on Python. After the format number, the
    // command count and the type, each value takes a blank and a column of ten: 0.0000 has six
    // characters and therefore five blanks before it.
    EXPECT_EQ(ReadWholeFile(path),
              "100\n1\n11     0.0000     0.0000     0.0000    10.0000    10.0000    20.0000     1.0000     1.0000"
              "     1.0000    24.0000\n");
    const int32_t buffer = Buffer_CreateOfType(8, BUFFER_GROW, 1);
    ASSERT_TRUE(Model_SaveBuffer(m, buffer));
    for (bool fromFile : {true, false}) {
        const int32_t copy = Model_Create();
        ASSERT_TRUE(fromFile ? Model_Load(copy, path.c_str()) : Model_LoadBuffer(copy, buffer));
        ASSERT_EQ(Model_Get(copy)->CommandCount(), 1);
        const C3DModelCommand& c = Model_Get(copy)->Commands()[0];
        EXPECT_EQ(c.type, MODEL_CYLINDER);
        // Closed and steps were written as 1.0000 and 24.0000, yet must be stored through the
        // integer member.
        EXPECT_EQ(c.values[8].i, 1);
        EXPECT_EQ(c.values[9].i, 24);
        EXPECT_EQ(c.values[5].f, 20.0f);
    }
}

// Texts laid out by hand from the format's rules.
struct STextCase {
    const char* name;
    // A std::string and not a char pointer, because one of the texts contains NUL bytes.
    std::string text;
    // Only the format number decides this: a text with a missing, negative or unreadable count
    // still loads, as an empty model.
    bool loaded;
    std::vector<std::vector<float>> commands;   // type, then the values read as floats or integers
};

std::vector<STextCase> TextCases()
{
    using namespace std::string_literals;
    // In the terminator case the s suffix keeps the text beyond its first NUL. The second NUL is
    // spelled with three octal digits so that the 2 after it stays a character of its own. Both
    // commands are expected there with a count of 2, so blank lines do not use up the count. In
    // the short-line case, the word x ends the reading of its line: the 4 and 5 after it are
    // dropped and those values stay 0.
    return {
        {"empty model", "100\n0\n", true, {}},
        {"wrong format number", "101\n1\n2 1 2 3\n", false, {}},
        {"format number with a blank", "100 \n1\n2 1 2 3\n", false, {}},
        {"nothing at all", "", false, {}},
        {"no count line", "100", true, {}},
        {"negative count", "100\n-5\n2 1 2 3\n", true, {}},
        {"count that is no number", "100\nmany\n2 1 2 3\n", true, {}},
        {"every terminator, blank lines, no final line end",
         "\r\n100\r\n\r\n2\0\0002 1 2 3\r\r3 4 5 6 255.9 0.5"s,
         true,
         {{2, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}, {3, 4, 5, 6, 255, 0.5f, 0, 0, 0, 0, 0}}},
        {"integers truncate toward zero",
         "100\n3\n9 0 0 0 0 0 1 0 0 -3.7 1\n11 0 0 0 1 1 1 1 1 0.9 24.99\n13 0 0 0 1 1 1 1 1 -8.5\n",
         true,
         {{9, 0, 0, 0, 0, 0, 1, 0, 0, -3, 1}, {11, 0, 0, 0, 1, 1, 1, 1, 1, 0, 24}, {13, 0, 0, 0, 1, 1, 1, 1, 1, -8, 0}}},
        {"a count far beyond the lines",
         "100\n2147483647\n2 1 2 3\n2 4 5 6\n2 7 8 9\n",
         true,
         {{2, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}, {2, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0}, {2, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0}}},
        {"short lines read missing numbers as 0",
         "100\n3\n4 1.5\n0\n4 1 2 x 4 5\n",
         true,
         {{4, 1.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {4, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"types outside 0-15 and lines without a type are skipped",
         "100\n5\n99 1 2 3\n-1 1 2 3\nabc\n16\n1\n",
         true,
         {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"lines past the count are not read", "100\n1\n2 1 1 1\n2 2 2 2\n", true, {{2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}}},
        {"a huge type", "100\n1\n99999999999999999999 1\n", true, {}},
    };
}

TEST_F(ModelTextTest, TextsLaidOutByHand)
{
    for (const STextCase& t : TextCases()) {
        // The model held something before: a load always starts empty.
        bool loaded = false;
        const int32_t m = LoadText("100\n1\n1\n", &loaded);
        ASSERT_TRUE(loaded);
        C3DModel& model = *Model_Get(m);
        EXPECT_EQ(model.LoadFromText(reinterpret_cast<const uint8_t*>(t.text.data()), int64_t(t.text.size())),
                  t.loaded)
            << t.name;
        EXPECT_TRUE(model.Validate()) << t.name;
        // Fatal on a mismatch, because the loop below indexes the model's commands by the expected
        // count.
        ASSERT_EQ(size_t(model.CommandCount()), t.commands.size()) << t.name;
        for (size_t i = 0; i < t.commands.size(); ++i) {
            const C3DModelCommand& c = model.Commands()[i];
            EXPECT_EQ(c.type, int32_t(t.commands[i][0])) << t.name;
            for (int32_t k = 0; k < kModelCommandValues; ++k) {
                // Entry 0 of the expected row is the type, so value k sits at k + 1.
                const float want = t.commands[i][size_t(k) + 1];
                const float got = Model_IsIntegerValue(c.type, k) ? float(c.values[k].i) : c.values[k].f;
                EXPECT_EQ(got, want) << t.name << ": command " << i << " value " << k;
            }
        }
        // The stated count reserves nothing: the array grows as lines come.
        EXPECT_LE(model.CommandCapacity(), 32) << t.name;
        Model_Destroy(m);
    }
}

// A file and a buffer that cannot be read leave the model empty.
TEST_F(ModelTextTest, MissingSourcesAnswerFalse)
{
    bool loaded = false;
    const int32_t m = LoadText("100\n1\n1\n", &loaded);
    EXPECT_FALSE(Model_Load(m, m_dir.File("missing.txt").c_str()));
    EXPECT_EQ(Model_Get(m)->CommandCount(), 0);
    // Puts a command back after the failed file load, so that the failed buffer load below also
    // has something to clear.
    Model_PrimitiveEnd(m);
    EXPECT_FALSE(Model_LoadBuffer(m, 12345));
    EXPECT_EQ(Model_Get(m)->CommandCount(), 0);
    EXPECT_FALSE(Model_SaveBuffer(m, 12345));
    // The save does not create missing folders.
    EXPECT_FALSE(Model_Save(m, m_dir.File("no/such/folder/model.txt").c_str()));
    EXPECT_FALSE(Model_Save(m, ""));
}

// A fixed buffer too small for the text refuses a line: the save says so.
TEST_F(ModelTextTest, BufferThatRefusesALineAnswersFalse)
{
    const int32_t m = EveryCommandModel();
    // The two header lines take 5 and 4 bytes with their NULs, leaving 55. A command line needs at
    // least 73: one digit of type, ten values of seven characters, a line end and a NUL. The first
    // command is therefore the line refused.
    const int32_t buffer = Buffer_CreateOfType(64, BUFFER_FIXED, 1);
    EXPECT_FALSE(Model_SaveBuffer(m, buffer));
    // The position returns to the start even when the save fails.
    EXPECT_EQ(Buffer_GetByIndex(buffer)->position, 0);
}

TEST_F(ModelTextTest, TableReusesSlotsAndIgnoresBadIndices)
{
    const int32_t a = Model_Create();
    const int32_t b = Model_Create();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    Model_Destroy(a);
    EXPECT_EQ(Model_Get(a), nullptr);
    // The freed slot is handed out again before a new index, so an index kept after a destroy may
    // come to name a different model.
    EXPECT_EQ(Model_Create(), a);
    // Beyond the first 16 slots the table grows.
    for (int32_t i = 2; i < 40; ++i) EXPECT_EQ(Model_Create(), i);

    const std::string path = m_dir.File("x.txt");
    // One below the table, the first index never handed out, and one far beyond.
    for (int32_t bad : {-1, 40, 1000}) {
        Model_Vertex(bad, 1, 2, 3);
        Model_Clear(bad);
        Model_Destroy(bad);
        Model_Draw(bad, -1, 0, 0, 0);
        EXPECT_FALSE(Model_Save(bad, path.c_str()));
        EXPECT_FALSE(Model_Load(bad, path.c_str()));
        EXPECT_FALSE(Model_SaveBuffer(bad, 0));
        EXPECT_FALSE(Model_LoadBuffer(bad, 0));
    }
    // Index 5 lies inside the table but is now empty, a different case from the indices above:
    // appending must neither fail nor bring the model back.
    Model_Destroy(5);
    Model_Vertex(5, 1, 2, 3);
    EXPECT_EQ(Model_Get(5), nullptr);
}

// The array starts at 32 commands and doubles; clear empties it.
TEST_F(ModelTextTest, CommandsGrowByDoublingAndClear)
{
    const int32_t m = Model_Create();
    for (int32_t i = 0; i < 100; ++i) Model_Vertex(m, float(i), 0, 0);
    // The reference stays usable while the commands grow, but the array may move, so Commands() is
    // called afresh for each check.
    const C3DModel& model = *Model_Get(m);
    ASSERT_EQ(model.CommandCount(), 100);
    EXPECT_TRUE(model.Validate());
    // The last command is number 99, added after the array had grown from 32 to 64 and then to
    // 128.
    EXPECT_EQ(model.Commands()[99].values[0].f, 99.0f);
    Model_PrimitiveBegin(m, 4);
    // The primitive kind is stored through the float member, although it is passed as an integer.
    EXPECT_EQ(model.Commands()[100].values[0].f, 4.0f);
    UModelValue none[kModelCommandValues] = {};
    // 16 and -1 are the nearest types outside the valid range on either side.
    EXPECT_FALSE(Model_Get(m)->AddCommand(16, none));
    EXPECT_FALSE(Model_Get(m)->AddCommand(-1, none));
    Model_Clear(m);
    EXPECT_EQ(model.CommandCount(), 0);
    EXPECT_TRUE(model.Validate());
}

TEST(ModelIntegerValues, AreTheColoursClosedAndSteps)
{
    // Pairs of command type and value index. The colour follows whatever precedes it: index 3
    // after a position, 5 with texture coordinates, 6 with a normal, 8 with both. Cylinder and
    // cone hold closed and steps at 8 and 9; the ellipsoid has no closed flag, so its steps are at
    // 8.
    const std::vector<std::pair<int32_t, int32_t>> integers = {{3, 3}, {5, 5}, {7, 6}, {9, 8},  {11, 8},
                                                               {11, 9}, {12, 8}, {12, 9}, {13, 8}};
    // Both loops run one step past each end, so types and indices out of range must answer false
    // as well.
    for (int32_t type = -1; type <= kModelCommandTypes; ++type)
        for (int32_t k = -1; k <= kModelCommandValues; ++k) {
            const bool want = std::find(integers.begin(), integers.end(), std::make_pair(type, k)) != integers.end();
            EXPECT_EQ(Model_IsIntegerValue(type, k), want) << type << " " << k;
        }
}

}  // namespace
