// The special built-ins of object-style code: the 26 rows close the
// services group of the start-up registration, in order, with their
// counts and flag 1.
#include <gtest/gtest.h>

#include <iterator>

#include "Code/Code_Function.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Special.h"
#include "Runner/Runner_Startup.h"
#include "support/ConsoleGuard.h"

namespace {

struct SRow {
    const char* name;
    int32_t argumentCount;
};

// Order matters as much as content: row i is compared with the table entry at first + i, so a row
// added in the middle shifts the ids after it. The flag is the same for all and is checked in the
// loop.
const SRow kRows[] = {
    {"$PRINT", 1},          {"$FAIL", 1},           {"$ERROR", 1},           {"ERROR", 1},
    {"testFailed", 1},      {"@@typeof@@", 1},      {"@@new@@", 1},          {"@@delete@@", 1},
    {"@@try_hook@@", 2},    {"@@try_unhook@@", 0},  {"@@throw@@", 1},        {"@@finish_catch@@", 0},
    {"@@finish_finally@@", 0}, {"@@script_ref@@", 0}, {"@@instanceof@@", 2}, {"@@This@@", 0},
    {"@@Null@@", 0},        {"@@Other@@", 0},       {"@@GlobalScope@@", 0},  {"@@NewLCLArray@@", 0},
    {"@@NewArray@@", 0},    {"@@NewObject@@", 0},   {"@@NewProperty@@", 0},  {"@@ForInIterator@@", 0},
    {"@@ForInIteratorGetNext@@", 0}, {"@@ForInIteratorDelete@@", 0},
};

class JSRegistrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The built-in table is process-wide. Its header is copied aside and replaced by an empty
        // one, so ids are counted from this registration alone.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitLCLFunctions();
    }
    void TearDown() override
    {
        // Must run before the saved table is put back; the other way round it would free the saved
        // entries and lose those made by SetUp.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    // Null for an unregistered name. The pointer leads into the table and holds only until
    // TearDown frees it.
    static const SBuiltinFunction* Entry(const char* name)
    {
        int32_t id = -1;
        return Code_Function_Find(name, &id) ? &Code_Function_Table.entries[id] : nullptr;
    }

    CConsoleStateGuard m_consoles;
    SBuiltinTable m_table{};
};

}  // namespace

TEST_F(JSRegistrationTest, TheRowsCloseTheServicesGroupInOrder)
{
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("$PRINT", &first));
    int32_t lastServices = -1;
    ASSERT_TRUE(Code_Function_Find("md5_string_unicode", &lastServices));
    EXPECT_LT(lastServices, first) << "the services' own names come first";
    for (int32_t i = 0; i < int32_t(std::size(kRows)); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[first + i];
        EXPECT_STREQ(entry.name, kRows[i].name) << i;
        EXPECT_EQ(entry.argumentCount, kRows[i].argumentCount) << kRows[i].name;
        EXPECT_EQ(entry.flag, 1) << kRows[i].name;
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(kRows[i].name, &id));
        EXPECT_EQ(id, first + i) << "no earlier group claims " << kRows[i].name;
    }
    // With 26 rows the last one has id first + 25, and layer_create must lie above that.
    int32_t layer = -1;
    ASSERT_TRUE(Code_Function_Find("layer_create", &layer));
    EXPECT_GT(layer, first + int32_t(std::size(kRows)) - 1) << "the groups after it stay after it";
}

TEST_F(JSRegistrationTest, FailureNamesShareOneFunctionAndLiteralsBuildTheirKinds)
{
    // Comparing function pointers shows that the four failure names are aliases, while the two
    // array literals have a function each.
    for (const char* name : {"$ERROR", "ERROR", "testFailed"}) EXPECT_EQ(Entry(name)->function, JS_Builtin_Fail) << name;
    EXPECT_EQ(Entry("$FAIL")->function, JS_Builtin_Fail);
    EXPECT_EQ(Entry("@@NewArray@@")->function, JS_Builtin_NewArray);
    EXPECT_EQ(Entry("@@NewLCLArray@@")->function, JS_Builtin_NewLCLArray);
    EXPECT_EQ(Entry("@@NewArray@@")->argumentCount, 0);
}
