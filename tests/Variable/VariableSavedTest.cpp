// The global section of saved games, the value debug text and the
// variable list.

#include <gtest/gtest.h>

#include <string>

#include "Base/Array.h"
#include "Base/ZQObjectBase.h"
#include "Buffer/IBuffer.h"
#include "Buffer/Variable_Saved.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "Variable/Variable.h"
#include "support/ConsoleGuard.h"

namespace {

// Prints into a console created for this one call, so the text returned belongs to this value
// alone. It is copied into the returned string before the console goes away.
std::string PrintText(const ScriptValue& value)
{
    TErrStreamConsole console;
    Variable_PrintValue(&console, &value);
    return console.Text();
}

// An element holds its column number plus one whatever its row, so ArrayOf(2, 3) has two rows of
// 1, 2, 3.
ScriptValue ArrayOf(int32_t rows, int32_t columns)
{
    ScriptValue array;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            ScriptValue element = ScriptValue::FromReal(c + 1);
            // Elements are addressed by one flat index: row 1, column 2 is kArrayRowLength + 2.
            // The first assignment goes to a value that is not an array yet.
            Array_AssignElement(&array, &element, r * kArrayRowLength + c);
        }
    }
    return array;
}

std::string Repeat(const std::string& piece, int32_t n)
{
    std::string text;
    for (int32_t i = 0; i < n; ++i) text += piece;
    return text;
}

}  // namespace

TEST(VariablePrintValue, TextOfEachKind)
{
    ScriptValue text;
    ScriptValue_SetString(&text, "hi there");
    ScriptValue unset = ScriptValue::Unset();
    ScriptValue odd;
    // A kind the printer has no text for, which must reach its fallback text.
    odd.kind = 0x123;
    ScriptValue iterator;
    iterator.kind = KIND_ITERATOR;
    // Whole reals lose their decimals while 2.5 prints with six. The 64-bit case, 2 to the 40th,
    // has no bits in its low 32, so a value narrowed on the way would print as 0.
    const std::pair<ScriptValue, const char*> cases[] = {
        {ScriptValue::FromReal(3.0), "3"},
        {ScriptValue::FromReal(-7.0), "-7"},
        {ScriptValue::FromReal(2.5), "2.500000"},
        {ScriptValue::FromBool(true), "true"},
        {ScriptValue::FromBool(false), "false"},
        {text, "\"hi there\""},
        {ScriptValue(), "undefined"},
        {ScriptValue::FromInt32(-12), "-12"},
        {ScriptValue::FromInt64(int64_t(1) << 40), "1099511627776"},
        {unset, "unset"},
        {iterator, "iterator"},
        {odd, "UNKNOWN TYPE!!!"},
        {ArrayOf(1, 2), "{ { 1 ,2},   }"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(PrintText(value), expected);
}

// 30 rows of 30 elements each print whole; one more of either is cut.
TEST(VariablePrintValue, ArraysStopAtThirtyRowsAndThirtyElements)
{
    // The closing brace is left off, so the same prefix serves for the whole row and for the cut
    // one.
    std::string row30 = "{ 1";
    for (int32_t c = 2; c <= 30; ++c) row30 += " ," + std::to_string(c);
    EXPECT_EQ(PrintText(ArrayOf(1, 30)), "{ " + row30 + "},   }");
    EXPECT_EQ(PrintText(ArrayOf(1, 31)), "{ " + row30 + " ... },   }");
    // A row ends in two spaces and the array closes with a space and a brace, which makes the
    // three spaces before the last brace.
    EXPECT_EQ(PrintText(ArrayOf(30, 1)), "{ " + Repeat("{ 1},  ", 30) + " }");
    EXPECT_EQ(PrintText(ArrayOf(31, 1)), "{ " + Repeat("{ 1},  ", 30) + " ...  }");
}

// Swaps the game's globals for an object of three unset slots and puts the saved state back
// afterwards, so a test may overwrite globals, marks and the quit state freely.
class VariableSavedGlobals : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_count = Code_GlobalVariableCount;
        m_global = GlobalObject;
        m_quitting = Error_Quitting;
        m_pending = Run_PendingRoom;
        // Must agree with the slot count passed to Alloc below, as saving and loading go by this
        // count.
        Code_GlobalVariableCount = 3;
        GlobalObject = ZQObjectBase::Alloc(3, KIND_UNSET, false);
        ErrorConsole = &m_errors;
    }
    void TearDown() override
    {
        // The fixture's own object is freed before the saved pointer returns; the other way round
        // the game's object would be freed.
        ZQObjectBase::Free(GlobalObject);
        GlobalObject = m_global;
        Code_GlobalVariableCount = m_count;
        // Marks live outside the global object, so they need their own release to keep them out of
        // the next test.
        Variable_FreeGlobalVarFlags();
        Error_Quitting = m_quitting;
        Run_PendingRoom = m_pending;
    }
    // Looks the cell up in the current GlobalObject at each call; writing through the pointer
    // changes the global itself.
    ScriptValue* Global(int32_t slot) { return Variable_GetSlotCell(GlobalObject, slot); }

    // Declared before m_errors, so it is constructed first and destroyed last.
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;

private:
    int32_t m_count = 0;
    ZQObjectBase* m_global = nullptr;
    bool m_quitting = false;
    int32_t m_pending = 0;
};

// Saves a real, a string, an array and one mark, disturbs the state, then loads and compares.
TEST_F(VariableSavedGlobals, RoundTripRestoresValuesArraysAndMarks)
{
    *Global(0) = ScriptValue::FromReal(2.5);
    ScriptValue_SetString(Global(1), "name");
    *Global(2) = ArrayOf(2, 3);
    Variable_ResetGlobalVarFlags();
    Variable_MarkGlobalVar(kVariableSlotIdBase + 2);
    // Eight bytes cannot hold the section, so saving also has to make the buffer grow.
    IBuffer buffer(8, BUFFER_GROW, 1);
    ASSERT_TRUE(Variable_SaveGlobals(&buffer));

    *Global(0) = ScriptValue();
    *Global(2) = ScriptValue::FromReal(1);
    // With slots 0 and 2 overwritten and the marks dropped, the checks on them can pass only
    // through what the load restores.
    Variable_FreeGlobalVarFlags();
    // Saving leaves the position at the end of the section; loading reads from the position.
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(Variable_LoadGlobals(&buffer));
    EXPECT_EQ(PrintText(*Global(0)), "2.500000");
    EXPECT_EQ(PrintText(*Global(1)), "\"name\"");
    EXPECT_EQ(PrintText(*Global(2)), "{ { 1 ,2 ,3},  { 1 ,2 ,3},   }");
    EXPECT_EQ(GlobalVarFlags.count, 10000);
    EXPECT_TRUE(Variable_IsGlobalVar(kVariableSlotIdBase + 2));
    EXPECT_FALSE(Variable_IsGlobalVar(kVariableSlotIdBase + 1));
}

// Reading never applies part of a section: a count of another game, a
// count beyond the bytes, or a cut value leave globals and marks alone. A
// count of another game is a save to refuse, told apart from a damaged
// one; it neither reports a fatal error nor asks the game to end.
TEST_F(VariableSavedGlobals, RefusedSectionsChangeNothing)
{
    *Global(0) = ScriptValue::FromReal(7);
    Variable_ResetGlobalVarFlags();
    IBuffer good(8, BUFFER_GROW, 1);
    ASSERT_TRUE(Variable_SaveGlobals(&good));
    // After the save the position equals the number of bytes written, which the cases below cut or
    // patch.
    const int32_t length = good.position;
    // A case keeps the first cutTo bytes of the good section and then overwrites four bytes at
    // offset at with word; an offset of -1 patches nothing.
    struct SCase {
        const char* name;
        int32_t cutTo;
        int32_t at;
        int32_t word;
        ESavedGlobalsRead result;
    };
    // The mark count lies at 4 + 12 + 4 + 4 = 24: the global count takes 4 bytes, the real in slot
    // 0 takes 12 and the two unset slots 4 each. A cut at 10 therefore falls inside the real,
    // which spans bytes 4 to 15.
    const SCase cases[] = {
        {"global count of another game", length, 0, 2, ESavedGlobalsRead::FormatChanged},
        {"huge global count", length, 0, 0x7FFFFFFF, ESavedGlobalsRead::Damaged},
        {"cut inside a value", 10, -1, 0, ESavedGlobalsRead::Damaged},
        {"huge mark count", length, 4 + 12 + 4 + 4, 0x7FFFFFFF, ESavedGlobalsRead::Damaged},
        {"cut inside the marks", length - 1, -1, 0, ESavedGlobalsRead::Damaged},
    };
    const int32_t pending = Run_PendingRoom;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is exactly as long as the cut, so a read beyond it meets the end and not
        // leftover bytes.
        IBuffer buffer(c.cutTo, BUFFER_FIXED, 1);
        memcpy(buffer.data, good.data, size_t(c.cutTo));
        if (c.at >= 0) memcpy(buffer.data + c.at, &c.word, 4);
        *Global(0) = ScriptValue::FromReal(8);
        // The live value 8 and this mark differ from the section, which holds 7 and was saved
        // before the mark was set, so a partly applied load would show.
        Variable_MarkGlobalVar(kVariableSlotIdBase + 1);
        SSavedGlobals saved;
        EXPECT_EQ(Variable_ReadGlobals(&buffer, &saved), c.result);
        // A refused read hands back an empty result, leaving the caller nothing to apply.
        EXPECT_EQ(saved.count, 0);
        EXPECT_EQ(saved.flags, nullptr);
        // The read above moved the position; the load must meet the same bytes from the start.
        buffer.Seek(BUFFER_SEEK_START, 0);
        EXPECT_FALSE(Variable_LoadGlobals(&buffer));
        EXPECT_EQ(PrintText(*Global(0)), "8");
        EXPECT_TRUE(Variable_IsGlobalVar(kVariableSlotIdBase + 1));
        EXPECT_FALSE(Error_Quitting);
        EXPECT_EQ(Run_PendingRoom, pending);
    }
    EXPECT_STREQ(m_errors.Text(), "");
}

// Defines var0 to var2 in slots 0 to 2, giving the ids from kVariableSlotIdBase on names that
// saving, loading and printing can use.
class VariableListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Variable_Init(0, 3);
        for (int32_t slot = 0; slot < 3; ++slot)
            Code_Variable_Define(("var" + std::to_string(slot)).c_str(), kVariableScopeInstance, slot);
        DebugConsole = &m_debug;
    }
    // A test that frees the table midway must set up another, as this releases whichever one is
    // current.
    void TearDown() override { Code_Variable_Free(); }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_debug;
};

TEST_F(VariableListTest, SetAndGetById)
{
    CVariableList list;
    ScriptValue value = ScriptValue::FromReal(4);
    list.SetById(kVariableSlotIdBase + 1, kArrayNoIndex, &value);
    value = ScriptValue::FromReal(5);
    // Setting the same id again replaces the value in its node, so the count stays 1.
    list.SetById(kVariableSlotIdBase + 1, kArrayNoIndex, &value);
    EXPECT_EQ(list.Count(), 1);
    ScriptValue out;
    ASSERT_TRUE(list.GetById(kVariableSlotIdBase + 1, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 5.0);
    // A miss also writes to the output: the 5 from the earlier hit must give way to a real 0.
    EXPECT_FALSE(list.GetById(kVariableSlotIdBase + 2, kArrayNoIndex, &out));
    EXPECT_EQ(out.Kind(), KIND_NUMBER);
    EXPECT_EQ(out.real, 0.0);
    list.Link(CVariableList::NewByName("by name"));
    EXPECT_NE(list.FindByName("by name"), nullptr);
    // A name matches whole; a prefix of it finds nothing.
    EXPECT_EQ(list.FindByName("by nam"), nullptr);
    ScriptValue key = ScriptValue::FromReal(9);
    list.Link(CVariableList::NewByValueKey(&key));
    EXPECT_NE(list.FindByValue(&key), nullptr);
    EXPECT_TRUE(list.Validate());
}

// A removed node leaves the all chain and the count, so clearing the list
// afterwards releases every node once (the sanitizer build would report a
// node released twice as a use after free on the pool's chain).
TEST_F(VariableListTest, RemoveThenClearReleasesEachNodeOnce)
{
    // Starting from an empty pool makes the pool counts below exact.
    CVariableList::FreePool();
    CVariableList other;
    other.FindOrAddById(1);
    CVariableList list;
    for (int32_t id = 0; id < 9; ++id) list.FindOrAddById(kVariableSlotIdBase + id);
    // Takes out a node from the middle of the insertion order, the first and the last, leaving 9 -
    // 3 = 6.
    for (int32_t id : {4, 0, 8}) list.Remove(list.FindById(kVariableSlotIdBase + id));
    EXPECT_EQ(list.Count(), 6);
    EXPECT_TRUE(list.Validate());
    EXPECT_EQ(list.FindById(kVariableSlotIdBase + 4), nullptr);
    list.Remove(other.FindById(1));
    EXPECT_EQ(other.Count(), 1) << "a node of another list is left alone";
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Three removed nodes and six cleared ones make nine; the node still held by the other list is
    // not among them.
    EXPECT_EQ(CVariableList::PoolCount(), 9);
    for (int32_t id = 0; id < 9; ++id) list.FindOrAddById(id);
    EXPECT_EQ(CVariableList::PoolCount(), 0) << "the pool hands out each node once";
    EXPECT_TRUE(list.Validate());
}

TEST_F(VariableListTest, SaveAndLoadSkipUnknownNames)
{
    CVariableList list;
    for (int32_t slot = 0; slot < 3; ++slot) {
        ScriptValue value = ScriptValue::FromReal(10 + slot);
        list.SetById(kVariableSlotIdBase + slot, kArrayNoIndex, &value);
    }
    IBuffer buffer(8, BUFFER_GROW, 1);
    ASSERT_TRUE(list.Save(&buffer));
    // The game that loads has no variable named var1.
    Code_Variable_Free();
    // The slot count stays 3 and var2 keeps slot 2, so var1 is the one name that no longer
    // resolves.
    Code_Variable_Init(0, 3);
    Code_Variable_Define("var0", kVariableScopeInstance, 0);
    Code_Variable_Define("var2", kVariableScopeInstance, 2);
    buffer.Seek(BUFFER_SEEK_START, 0);
    CVariableList loaded;
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_NE(std::string(m_debug.Text()).find("WARNING: Load game failed to find variable \"var1\"\n"),
              std::string::npos);
    EXPECT_EQ(loaded.Count(), 2);
    ScriptValue out;
    ASSERT_TRUE(loaded.GetById(kVariableSlotIdBase + 2, kArrayNoIndex, &out));
    // The value of the skipped var1 lies before this one in the save order, so 10 + 2 = 12 shows
    // that skipping still consumed its bytes.
    EXPECT_EQ(out.real, 12.0);
    TErrStreamConsole printed;
    loaded.Print(&printed);
    EXPECT_NE(std::string(printed.Text()).find("var2(100002) = 12\n"), std::string::npos) << printed.Text();

    // The count claims far more entries than the four bytes after it could hold. The load must
    // fail and leave the list empty, without the two variables from before.
    IBuffer huge(8, BUFFER_FIXED, 1);
    const int32_t count = 0x7FFFFFFF;
    memcpy(huge.data, &count, 4);
    EXPECT_FALSE(loaded.Load(&huge));
    EXPECT_EQ(loaded.Count(), 0);
}
