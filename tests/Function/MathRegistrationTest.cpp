// The maths module's registration: its 117 names in order with their
// argument counts and flags, the aliases sharing their functions, and its
// place in the start-up registration, right after the game group.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Function/Function_Game.h"
#include "Function/Function_Math.h"
#include "Runner/Runner_Startup.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace {

// One expected registration. The tests compare a row with the table entry at the same index, so a
// row's place in kRows is checked as much as its contents.
struct SRow {
    const char* name;
    int32_t argumentCount;
};

// The registration table, in registration order (-1: any number).
const SRow kRows[] = {
    {"is_bool", 1}, {"is_real", 1}, {"is_string", 1}, {"is_array", 1}, {"is_undefined", 1}, {"is_int32", 1},
    {"is_int64", 1}, {"is_ptr", 1}, {"is_vec3", 1}, {"is_vec4", 1}, {"is_matrix", 1}, {"typeof", 1},
    {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1}, {"array_get", 2}, {"array_set", 3},
    {"array_set_pre", 3}, {"array_set_post", 3}, {"array_get_2D", 3}, {"array_set_2D", 4}, {"array_set_2D_pre", 4},
    {"array_set_2D_post", 4}, {"array_equals", 2}, {"array_create", -1}, {"array_copy", 5}, {"random", 1},
    {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_use_old_version", 1},
    {"random_set_seed", 1}, {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0}, {"abs", 1}, {"round", 1},
    {"floor", 1}, {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1},
    {"log2", 1}, {"log10", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1},
    {"arctan2", 2}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1},
    {"darctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1},
    {"min3", 3}, {"max3", 3}, {"mean", -1}, {"median", -1}, {"choose", -1}, {"clamp", 3}, {"lerp", 3}, {"real", 1},
    {"bool", 1}, {"string", 1}, {"int64", 1}, {"ptr", 1}, {"string_format", 3}, {"chr", 1}, {"ansi_char", 1},
    {"ord", 1}, {"string_length", 1}, {"string_pos", 2}, {"string_copy", 3}, {"string_char_at", 2},
    {"string_ord_at", 2}, {"string_byte_length", 1}, {"string_byte_at", 2}, {"string_set_byte_at", 3},
    {"string_delete", 3}, {"string_insert", 3}, {"string_lower", 1}, {"string_upper", 1}, {"string_repeat", 2},
    {"string_letters", 1}, {"string_digits", 1}, {"string_lettersdigits", 1}, {"string_replace", 3},
    {"string_replace_all", 3}, {"string_count", 2}, {"string_hash_to_newline", 1}, {"point_distance", 4},
    {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2}, {"point_distance_3d", 6}, {"dot_product", 4},
    {"dot_product_normalised", 4}, {"dot_product_normalized", 4}, {"dot_product_3d", 6},
    {"dot_product_3d_normalised", 6}, {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1},
    {"math_get_epsilon", 0}, {"angle_difference", 2},
};

// Names registered with the function of an earlier name.
const std::map<std::string, std::string> kAliases = {
    {"randomise", "randomize"},
    {"min3", "min"},
    {"max3", "max"},
    {"dot_product_normalized", "dot_product_normalised"},
    {"dot_product_3d_normalized", "dot_product_3d_normalised"},
};

// Runs the maths registration with DebugConsole pointed at a recorder. The first test expects
// exactly 117 entries after a single Math_InitFunctions, so each test has to begin with an empty
// table.
class MathRegistration : public testing::Test {
protected:
    void SetUp() override { DebugConsole = &m_console; }

    // The function registered under a name.
    static TBuiltinFunction FunctionOf(const std::string& name)
    {
        // Starts outside the table's indices, so a lookup that leaves it untouched can't pass for
        // entry 0.
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        const SBuiltinFunction* entry = Code_Function_Entry(id);
        // A missing entry gives null instead of a crash. Two missing names would then compare
        // equal, but the lookup check above has already failed the test for each.
        return entry != nullptr ? entry->function : nullptr;
    }

    // Declared first, so it is built before SetUp redirects DebugConsole and is destroyed after
    // the recorder and the table scope.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_console;
    CBuiltinTableScope m_table;
};

}  // namespace

TEST_F(MathRegistration, RegistersTheRowsInOrderWithCountsAndFlags)
{
    // Together with the count assertion below, this keeps the loop's index inside kRows, because
    // the loop runs to the table's count and not to the list's.
    static_assert(std::size(kRows) == 117);
    Math_InitFunctions();
    ASSERT_EQ(Code_Function_Table.count, 117);
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        EXPECT_STREQ(entry.name, kRows[i].name) << "row " << i + 1;
        EXPECT_EQ(entry.argumentCount, kRows[i].argumentCount) << entry.name;
        const std::string name = entry.name;
        // The comparison binds before the conditional, so clamp and lerp expect flag 1 and the
        // other 115 names expect 0.
        EXPECT_EQ(entry.flag, name == "clamp" || name == "lerp" ? 1 : 0) << entry.name;
        EXPECT_NE(entry.function, nullptr) << entry.name;
    }
}

// Each alias shares its name's function; no two other names share one.
TEST_F(MathRegistration, AliasesShareOneFunctionAndOthersHaveTheirOwn)
{
    Math_InitFunctions();
    for (const auto& [alias, name] : kAliases) EXPECT_EQ(FunctionOf(alias), FunctionOf(name)) << alias;
    // Holds the functions met so far. insert reports false in its second member when the function
    // was already there, which means two names share it.
    std::set<TBuiltinFunction> seen;
    for (const SRow& row : kRows) {
        // The five aliases would collide by design, so they are passed over and 112 distinct
        // functions must remain.
        if (kAliases.count(row.name) != 0) continue;
        EXPECT_TRUE(seen.insert(FunctionOf(row.name)).second) << row.name << " shares another name's function";
    }
}

// In the full registration the group follows "Game.." and no earlier group
// claims one of its names.
TEST_F(MathRegistration, TheMathGroupFollowsTheGameGroupAtStartUp)
{
    // The game group is registered alone just to measure it: its entry count is the index at which
    // the maths group must start in the full registration.
    InitGameFunctions();
    const int32_t first = Code_Function_Table.count;
    Code_Function_Free();
    // Back to an empty table, so that the full registration counts from index 0 and first stays a
    // valid offset.
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};

    InitLCLFunctions();
    EXPECT_TRUE(m_console.Holds("Game..Math..Graphic.."));
    // At least, not exactly, because the graphics group comes after. Stopping here also keeps
    // entries[first + i] inside the table.
    ASSERT_GE(Code_Function_Table.count, first + 117);
    for (int32_t i = 0; i < 117; ++i) {
        EXPECT_STREQ(Code_Function_Table.entries[first + i].name, kRows[i].name) << "row " << i + 1;
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(kRows[i].name, &id));
        // The lookup by name must come back to this very position. If a game-group entry answered
        // for the name, the id would be below first.
        EXPECT_EQ(id, first + i) << kRows[i].name;
    }
}
