// The data-structure built-ins as game code calls them, by name through the
// built-in table: the registration, ds_exists, ds_set_precision, the stack,
// queue and list built-ins with their index checks, and freeing every
// structure at shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Networking/Network.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_Value.h"
#include "support/BuiltinCall.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Indices, positions and kind codes reach the built-ins as script numbers too, so they go through
// here as doubles; whole numbers of the size used here are held exactly.
ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// Many tests name structures by literal index, such as list 1 or stack 0. That holds because a
// fresh fixture object is built for each test and TearDown resets the structures, so numbering
// starts at 0 again. A test that creates an extra structure early shifts the indices used after
// it.
class DSBuiltinTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With this off, the error text is still readable through m_errors, which is where the
        // report counts below come from.
        Runner_ShowErrors = false;
        // The global table is copied out before the next line overwrites it; swapped round, the
        // test would save the empty table and TearDown would restore that.
        m_table = Code_Function_Table;
        // Registration starts from an empty table so that the first ds built-in gets entry 0. The
        // registration test depends on this when it compares entry i with row i of kRegistered.
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        DS_InitFunctions();
    }

    void TearDown() override
    {
        DS_Reset();
        // This has to run while the global still holds the test's own table. After the restore on
        // the next line it would act on the table that was saved.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    // The number a built-in answers; NaN (and a failure) for any other kind.
    static double Number(const char* name, std::vector<ScriptValue> args = {})
    {
        const ScriptValue result = Builtin_Call(name, std::move(args));
        EXPECT_EQ(result.kind, uint32_t(KIND_NUMBER)) << name;
        // NaN compares unequal to everything, itself included, so a caller's EXPECT_EQ fails as
        // well and a result of the wrong kind can't pass as a plausible number. An int32 result
        // counts as the wrong kind here.
        return result.kind == KIND_NUMBER ? result.real : std::nan("");
    }

    // How many runtime errors were shown since the mark, each checked to be
    // the bad-index message.
    int32_t MissingReportsSince(size_t mark) const
    {
        static const std::string kReport = "ERROR!!! :: ";
        // The mark must come from Mark() earlier in the same test. A mark equal to the log's
        // length gives an empty string and a count of 0; one beyond it would make substr throw.
        const std::string logged = m_errors.Logged().substr(mark);
        int32_t count = 0;
        // Counting goes by the error prefix alone, so console lines without it are ignored. A log
        // holding two prefixed messages is cut into two pieces, each searched for the
        // missing-index text, and gives 2.
        for (size_t at = logged.find(kReport); at != std::string::npos; count += 1) {
            // Searching from at + 1 steps past the prefix just found; searching from at would find
            // it again and loop forever.
            const size_t next = logged.find(kReport, at + 1);
            // For the last message next is npos, and npos - at is still longer than what remains,
            // so substr simply runs to the end. An error of another sort fails here but is still
            // counted.
            EXPECT_NE(logged.substr(at, next - at).find(kDSMissingMessage), std::string::npos) << logged;
            at = next;
        }
        return count;
    }

    // A position in the log, not a count of errors. Take it just before the calls under test, or
    // reports from the setup are counted with theirs.
    size_t Mark() const { return m_errors.Logged().size(); }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
};

// ---------------------------------------------------------- registration

struct SRegistered {
    const char* name;
    // A count of -1 marks the built-ins that take any number of values after the index:
    // ds_stack_push, ds_queue_enqueue and ds_list_add.
    int32_t argumentCount;
};

// Every ds built-in in registration order.
const SRegistered kRegistered[] = {
    {"ds_set_precision", 1}, {"ds_exists", 2},
    {"ds_stack_create", 0}, {"ds_stack_destroy", 1}, {"ds_stack_clear", 1}, {"ds_stack_copy", 2},
    {"ds_stack_size", 1}, {"ds_stack_empty", 1}, {"ds_stack_push", -1}, {"ds_stack_pop", 1},
    {"ds_stack_top", 1}, {"ds_stack_write", 1}, {"ds_stack_read", 2},
    {"ds_queue_create", 0}, {"ds_queue_destroy", 1}, {"ds_queue_clear", 1}, {"ds_queue_copy", 2},
    {"ds_queue_size", 1}, {"ds_queue_empty", 1}, {"ds_queue_enqueue", -1}, {"ds_queue_dequeue", 1},
    {"ds_queue_head", 1}, {"ds_queue_tail", 1}, {"ds_queue_write", 1}, {"ds_queue_read", 2},
    {"ds_list_create", 0}, {"ds_list_destroy", 1}, {"ds_list_clear", 1}, {"ds_list_copy", 2},
    {"ds_list_size", 1}, {"ds_list_empty", 1}, {"ds_list_add", -1}, {"ds_list_insert", 3},
    {"ds_list_replace", 3}, {"ds_list_delete", 2}, {"ds_list_find_index", 2}, {"ds_list_find_value", 2},
    {"ds_list_mark_as_list", 2}, {"ds_list_mark_as_map", 2}, {"ds_list_sort", 2}, {"ds_list_shuffle", 1},
    {"ds_list_write", 1}, {"ds_list_read", 2}, {"ds_list_set", 3}, {"ds_list_set_post", 3},
    {"ds_list_set_pre", 3},
    {"ds_map_create", 0}, {"ds_map_destroy", 1}, {"ds_map_clear", 1}, {"ds_map_copy", 2},
    {"ds_map_size", 1}, {"ds_map_empty", 1}, {"ds_map_add", 3}, {"ds_map_set", 3}, {"ds_map_set_pre", 3},
    {"ds_map_set_post", 3}, {"ds_map_add_list", 3}, {"ds_map_add_map", 3}, {"ds_map_replace", 3},
    {"ds_map_replace_list", 3}, {"ds_map_replace_map", 3}, {"ds_map_delete", 2}, {"ds_map_exists", 2},
    {"ds_map_find_value", 2}, {"ds_map_find_previous", 2}, {"ds_map_find_next", 2},
    {"ds_map_find_first", 1}, {"ds_map_find_last", 1}, {"ds_map_write", 1}, {"ds_map_read", 2},
    {"ds_map_secure_save", 2}, {"ds_map_secure_load", 1}, {"ds_map_secure_load_buffer", 1},
    {"ds_map_secure_save_buffer", 2},
    {"ds_priority_create", 0}, {"ds_priority_destroy", 1}, {"ds_priority_clear", 1},
    {"ds_priority_copy", 2}, {"ds_priority_size", 1}, {"ds_priority_empty", 1}, {"ds_priority_add", 3},
    {"ds_priority_change_priority", 3}, {"ds_priority_find_priority", 2}, {"ds_priority_delete_value", 2},
    {"ds_priority_delete_min", 1}, {"ds_priority_find_min", 1}, {"ds_priority_delete_max", 1},
    {"ds_priority_find_max", 1}, {"ds_priority_write", 1}, {"ds_priority_read", 2},
    {"ds_grid_create", 2}, {"ds_grid_destroy", 1}, {"ds_grid_copy", 2}, {"ds_grid_resize", 3},
    {"ds_grid_width", 1}, {"ds_grid_height", 1}, {"ds_grid_clear", 2}, {"ds_grid_set", 4},
    {"ds_grid_set_pre", 4}, {"ds_grid_set_post", 4}, {"ds_grid_add", 4}, {"ds_grid_multiply", 4},
    {"ds_grid_set_region", 6}, {"ds_grid_add_region", 6}, {"ds_grid_multiply_region", 6},
    {"ds_grid_set_disk", 5}, {"ds_grid_add_disk", 5}, {"ds_grid_multiply_disk", 5},
    {"ds_grid_set_grid_region", 8}, {"ds_grid_add_grid_region", 8}, {"ds_grid_multiply_grid_region", 8},
    {"ds_grid_get", 3}, {"ds_grid_get_sum", 5}, {"ds_grid_get_max", 5}, {"ds_grid_get_min", 5},
    {"ds_grid_get_mean", 5}, {"ds_grid_get_disk_sum", 4}, {"ds_grid_get_disk_max", 4},
    {"ds_grid_get_disk_min", 4}, {"ds_grid_get_disk_mean", 4}, {"ds_grid_value_exists", 6},
    {"ds_grid_value_x", 6}, {"ds_grid_value_y", 6}, {"ds_grid_value_disk_exists", 5},
    {"ds_grid_value_disk_x", 5}, {"ds_grid_value_disk_y", 5}, {"ds_grid_shuffle", 1}, {"ds_grid_write", 1},
    {"ds_grid_read", 2}, {"ds_grid_sort", 3},
};

// Position matters as well as content: one built-in registered out of place makes every row from
// there to its proper place fail, so the first failing entry is the one to look at.
TEST_F(DSBuiltinTest, RegistersEveryNameInOrderWithItsCountAndFlag)
{
    constexpr int32_t kExpected = int32_t(std::size(kRegistered));
    // The literal guards the list itself. Without it, a row dropped from kRegistered together with
    // its registration would go unnoticed; adding a built-in means changing the row and this
    // number.
    ASSERT_EQ(kExpected, 130);
    EXPECT_EQ(Code_Function_Table.count, kExpected);
    // The count check above doesn't stop the test, so the loop is bounded by both lengths to keep
    // it from asking for an entry past the end of a shorter table.
    for (int32_t i = 0; i < kExpected && i < Code_Function_Table.count; ++i) {
        const char* name = nullptr;
        int32_t count = 0, flag = 0;
        Code_Function_GetInfo(i, &name, nullptr, &count, &flag);
        EXPECT_STREQ(name, kRegistered[i].name) << "entry " << i;
        EXPECT_EQ(count, kRegistered[i].argumentCount) << kRegistered[i].name;
        EXPECT_EQ(flag, 1) << kRegistered[i].name;
    }
}

// ds_grid_set and ds_grid_get are registered in their checked forms: the
// entries are what switching the checks on installs, and not what
// switching them off does.
TEST_F(DSBuiltinTest, GridSetAndGetStartInTheirCheckedForms)
{
    const char* const kSwitched[] = {"ds_grid_set", "ds_grid_get"};
    TBuiltinFunction registered[2] = {}, checked[2] = {}, unchecked[2] = {};
    // Looks both names up afresh on each call, so it sees whatever function the table holds at
    // that moment. The ASSERT inside leaves only the lambda, not the test; entries not reached
    // stay null and the comparisons below still run.
    const auto read = [&](TBuiltinFunction* out) {
        for (int32_t i = 0; i < 2; ++i) {
            int32_t id = -1;
            ASSERT_TRUE(Code_Function_Find(kSwitched[i], &id)) << kSwitched[i];
            Code_Function_GetInfo(id, nullptr, &out[i], nullptr, nullptr);
        }
    };
    // This read must come before either switch, since it records what registration alone
    // installed. The checks are switched off and then on again, so the last read shows that
    // switching on really puts the checked function back.
    read(registered);
    DS_SetGridChecks(false);
    read(unchecked);
    DS_SetGridChecks(true);
    read(checked);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(registered[i], checked[i]) << kSwitched[i];
        // Without this, a DS_SetGridChecks that changed nothing would pass, because all three
        // reads would then give the same pointer.
        EXPECT_NE(registered[i], unchecked[i]) << kSwitched[i];
    }
}

// ------------------------------------------------------------ bad indices

struct SBadIndexCase {
    // The extra count is the registered count less the index: ds_list_insert is registered with 3
    // and has 2 here. The built-ins registered with -1 get 1, because with no value at all they
    // take a different path, tested separately.
    const char* name;
    // Arguments after the index.
    int32_t extra;
};

// Every stack, queue and list built-in that names a structure.
const SBadIndexCase kIndexed[] = {
    {"ds_stack_destroy", 0}, {"ds_stack_clear", 0}, {"ds_stack_copy", 1}, {"ds_stack_size", 0},
    {"ds_stack_empty", 0}, {"ds_stack_push", 1}, {"ds_stack_pop", 0}, {"ds_stack_top", 0},
    {"ds_stack_write", 0}, {"ds_stack_read", 1},
    {"ds_queue_destroy", 0}, {"ds_queue_clear", 0}, {"ds_queue_copy", 1}, {"ds_queue_size", 0},
    {"ds_queue_empty", 0}, {"ds_queue_enqueue", 1}, {"ds_queue_dequeue", 0}, {"ds_queue_head", 0},
    {"ds_queue_tail", 0}, {"ds_queue_write", 0}, {"ds_queue_read", 1},
    {"ds_list_clear", 0}, {"ds_list_copy", 1}, {"ds_list_size", 0}, {"ds_list_empty", 0},
    {"ds_list_add", 1}, {"ds_list_insert", 2}, {"ds_list_replace", 2}, {"ds_list_delete", 1},
    {"ds_list_find_index", 1}, {"ds_list_find_value", 1}, {"ds_list_mark_as_list", 1},
    {"ds_list_mark_as_map", 1}, {"ds_list_sort", 1}, {"ds_list_shuffle", 0}, {"ds_list_write", 0},
    {"ds_list_read", 1}, {"ds_list_set", 2}, {"ds_list_set_post", 2}, {"ds_list_set_pre", 2},
};

// Each bad call must give exactly one report and an undefined result, including calls such as
// ds_list_size that normally answer a number. At the end the surviving structures are read back to
// show that none of the calls reached them.
TEST_F(DSBuiltinTest, EveryBuiltinReportsABadIndexAndChangesNothing)
{
    // Of each kind: slot 0 destroyed, slot 1 alive holding one value.
    for (const char* kind : {"stack", "queue", "list"}) {
        const std::string prefix = std::string("ds_") + kind + "_";
        // These are ASSERTs because the rest of the test uses the literals 0 and 1; with other
        // indices the later failures would mean nothing.
        ASSERT_EQ(Number((prefix + "create").c_str()), 0.0);
        ASSERT_EQ(Number((prefix + "create").c_str()), 1.0);
        Builtin_Call((prefix + "destroy").c_str(), {Real(0)});
    }
    Builtin_Call("ds_stack_push", {Real(1), Real(7)});
    Builtin_Call("ds_queue_enqueue", {Real(1), Real(7)});
    Builtin_Call("ds_list_add", {Real(1), Real(7)});

    // Negative, an emptied slot, one past the table; and for the copies a
    // good destination with a bad source.
    for (const double bad : {-1.0, 0.0, 2.0}) {
        // ds_list_destroy is left out of kIndexed because it accepts an emptied slot without a
        // report, so the value 0.0 would fail here. The next test covers it.
        for (const SBadIndexCase& c : kIndexed) {
            std::vector<ScriptValue> args = {Real(bad)};
            // The filler is 1 for a reason: for the copies it names the live structure, so the
            // source is good and the single report must come from the bad destination. It also
            // differs from the stored 7, so a stray write would show in the final checks.
            for (int32_t i = 0; i < c.extra; ++i) args.push_back(Real(1));
            const size_t mark = Mark();
            const ScriptValue result = Builtin_Call(c.name, args);
            EXPECT_EQ(MissingReportsSince(mark), 1) << c.name << "(" << bad << ")";
            EXPECT_EQ(result.kind, uint32_t(KIND_UNDEFINED)) << c.name << "(" << bad << ")";
        }
        for (const char* copy : {"ds_stack_copy", "ds_queue_copy", "ds_list_copy"}) {
            const size_t mark = Mark();
            // Now the destination is good and the source bad. If the copy emptied its destination
            // before checking the source, the sizes and the 7s checked below would be lost.
            Builtin_Call(copy, {Real(1), Real(bad)});
            EXPECT_EQ(MissingReportsSince(mark), 1) << copy << "(1, " << bad << ")";
        }
    }
    for (const char* size : {"ds_stack_size", "ds_queue_size", "ds_list_size"})
        EXPECT_EQ(Number(size, {Real(1)}), 1.0) << size;
    EXPECT_EQ(Number("ds_stack_top", {Real(1)}), 7.0);
    EXPECT_EQ(Number("ds_queue_head", {Real(1)}), 7.0);
    EXPECT_EQ(Number("ds_list_find_value", {Real(1), Real(0)}), 7.0);
}

// The two families differ on a slot that is inside the table but empty: a second destroy is
// reported for a stack or queue and passes silently for a list. Both report an index outside the
// table.
TEST_F(DSBuiltinTest, StaleDestroysReportForStacksAndQueuesButNotForLists)
{
    for (const char* kind : {"stack", "queue"}) {
        const std::string prefix = std::string("ds_") + kind + "_";
        const double index = Number((prefix + "create").c_str());
        size_t mark = Mark();
        Builtin_Call((prefix + "destroy").c_str(), {Real(index)});
        EXPECT_EQ(MissingReportsSince(mark), 0) << kind;
        mark = Mark();
        Builtin_Call((prefix + "destroy").c_str(), {Real(index)});
        EXPECT_EQ(MissingReportsSince(mark), 1) << kind;
    }
    const double list = Number("ds_list_create");
    size_t mark = Mark();
    Builtin_Call("ds_list_destroy", {Real(list)});
    Builtin_Call("ds_list_destroy", {Real(list)});
    EXPECT_EQ(MissingReportsSince(mark), 0);
    // Outside the table it is reported like every other bad index.
    for (const double outside : {-1.0, list + 1}) {
        mark = Mark();
        Builtin_Call("ds_list_destroy", {Real(outside)});
        EXPECT_EQ(MissingReportsSince(mark), 1) << outside;
    }
}

// A call that carries no values must leave its structure empty, whether or not it reports. The
// second half uses the same three structures, so it also depends on those calls having added
// nothing.
TEST_F(DSBuiltinTest, PushAndAddWithTheIndexAloneReportButEnqueueIsSilent)
{
    const double stack = Number("ds_stack_create");
    const double queue = Number("ds_queue_create");
    const double list = Number("ds_list_create");
    size_t mark = Mark();
    Builtin_Call("ds_stack_push", {Real(stack)});
    EXPECT_EQ(MissingReportsSince(mark), 1);
    mark = Mark();
    Builtin_Call("ds_list_add", {Real(list)});
    EXPECT_EQ(MissingReportsSince(mark), 1);
    mark = Mark();
    Builtin_Call("ds_queue_enqueue", {Real(queue)});
    // Even a bad index is silent when no value follows it; with a value, the same -1 is reported,
    // as the bad-index test shows.
    Builtin_Call("ds_queue_enqueue", {Real(-1)});
    EXPECT_EQ(MissingReportsSince(mark), 0);
    EXPECT_EQ(Number("ds_stack_size", {Real(stack)}), 0.0);
    EXPECT_EQ(Number("ds_queue_size", {Real(queue)}), 0.0);
    EXPECT_EQ(Number("ds_list_size", {Real(list)}), 0.0);

    // Several values go in argument order.
    Builtin_Call("ds_stack_push", {Real(stack), Real(1), Real(2), Real(3)});
    Builtin_Call("ds_queue_enqueue", {Real(queue), Real(1), Real(2), Real(3)});
    Builtin_Call("ds_list_add", {Real(list), Real(1), Real(2), Real(3)});
    // With 1, 2, 3 given in order, the stack's top is the last pushed, 3, while the queue's head
    // is the first, 1, and its tail the last, 3. In the list, position 2 holds 3.
    EXPECT_EQ(Number("ds_stack_top", {Real(stack)}), 3.0);
    EXPECT_EQ(Number("ds_queue_head", {Real(queue)}), 1.0);
    EXPECT_EQ(Number("ds_queue_tail", {Real(queue)}), 3.0);
    EXPECT_EQ(Number("ds_list_find_value", {Real(list), Real(2)}), 3.0);
}

// An empty structure or a position outside a list is an ordinary answer, unlike an index that
// names no structure, which is reported. List positions 0 and -1 are both outside an empty list.
TEST_F(DSBuiltinTest, TakingFromAnEmptyStructureGivesUndefinedSilently)
{
    const double stack = Number("ds_stack_create");
    const double queue = Number("ds_queue_create");
    const double list = Number("ds_list_create");
    const std::pair<const char*, std::vector<ScriptValue>> calls[] = {
        {"ds_stack_pop", {Real(stack)}},          {"ds_stack_top", {Real(stack)}},
        {"ds_queue_dequeue", {Real(queue)}},      {"ds_queue_head", {Real(queue)}},
        {"ds_queue_tail", {Real(queue)}},         {"ds_list_find_value", {Real(list), Real(0)}},
        {"ds_list_find_value", {Real(list), Real(-1)}},
    };
    // One mark covers all the calls below, so a report from any of them makes the count nonzero.
    const size_t mark = Mark();
    for (const auto& [name, args] : calls)
        EXPECT_EQ(Builtin_Call(name, args).kind, uint32_t(KIND_UNDEFINED)) << name;
    EXPECT_EQ(MissingReportsSince(mark), 0);
    const std::pair<const char*, double> empties[] = {
        {"ds_stack_empty", stack}, {"ds_queue_empty", queue}, {"ds_list_empty", list}};
    for (const auto& [empty, index] : empties) EXPECT_EQ(Number(empty, {Real(index)}), 1.0) << empty;
}

// ---------------------------------------------------------------- tables

TEST_F(DSBuiltinTest, ADestroyedSlotIsReusedAndTheTableLengthStays)
{
    for (double i = 0; i < 3; ++i) EXPECT_EQ(Number("ds_list_create"), i);
    // Destroying the middle of lists 0, 1 and 2 tells reuse from appending: a reused slot gives
    // index 1, an appended one would give 3. The length counts slots, emptied ones included, so it
    // stays at 3.
    Builtin_Call("ds_list_destroy", {Real(1)});
    EXPECT_EQ(Number("ds_list_create"), 1.0);
    EXPECT_EQ(ListTable.length, 3);
    // Kinds are independent: the first stack is still 0.
    EXPECT_EQ(Number("ds_stack_create"), 0.0);
}

TEST_F(DSBuiltinTest, TheSeventeenthStructureOfAKindGrowsItsTableBySixteen)
{
    // The capacities are held by pointer so that each is read again after the creates; a copy
    // taken here would miss the growth.
    const std::pair<const char*, const int32_t*> kinds[] = {
        {"ds_stack_create", &StackTable.capacity},
        {"ds_queue_create", &QueueTable.capacity},
        {"ds_list_create", &ListTable.capacity},
    };
    for (const auto& [create, capacity] : kinds) {
        // Indices 0 to 15 fill the first sixteen slots exactly. The next create returns 16 and
        // takes the capacity from 16 to 32, so growth happens when a slot is needed, not when the
        // last one is filled.
        for (double i = 0; i < 16; ++i) ASSERT_EQ(Number(create), i) << create;
        EXPECT_EQ(*capacity, 16) << create;
        EXPECT_EQ(Number(create), 16.0) << create;
        EXPECT_EQ(*capacity, 32) << create;
    }
}

// An index says nothing about its kind; the second argument picks the table to look in. The map is
// destroyed to leave an emptied slot, and only grids get a second structure, so index 1 exists for
// kind 5 and for no other kind tried.
TEST_F(DSBuiltinTest, ExistsAnswersPerKindWithoutReporting)
{
    const double list = Number("ds_list_create");  // list 0
    const double grid = DS_CreateGrid(2, 2);  // grid 0
    DS_CreateGrid(2, 2);                      // grid 1
    const int32_t map = DS_MapCreate();
    DS_DestroyMap(map);
    Number("ds_stack_create");
    Number("ds_queue_create");
    DS_PriorityCreate();
    // Kind 1 is maps, 2 lists and 5 grids; 3, 4 and 6 cover the stack, queue and priority. Kinds 0
    // and 7 fall outside and answer 0. The row {grid, 2, 1} answers 1 because the grid's index is
    // 0 and list 0 exists.
    struct {
        double index, kind, exists;
    } const cases[] = {
        {0, 7, 0},    {0, 0, 0},    {-1, 2, 0},   {list, 2, 1}, {list + 1, 2, 0}, {double(map), 1, 0},
        {grid, 5, 1}, {grid, 2, 1}, {1, 5, 1},    {1, 2, 0},    {0, 3, 1},        {0, 4, 1},
        {0, 6, 1},    {1, 6, 0},
    };
    const size_t mark = Mark();
    for (const auto& c : cases)
        EXPECT_EQ(Number("ds_exists", {Real(c.index), Real(c.kind)}), c.exists) << c.index << ", " << c.kind;
    EXPECT_EQ(MissingReportsSince(mark), 0);
}

TEST_F(DSBuiltinTest, SetPrecisionTakesTheMagnitudeAndWidensListSearches)
{
    const double list = Number("ds_list_create");
    Builtin_Call("ds_list_add", {Real(list), Real(1.2)});
    // The values differ by 0.4. The starting precision is too fine for that, so the search answers
    // -1; once the precision is 0.5 the same search matches position 0.
    EXPECT_EQ(Number("ds_list_find_index", {Real(list), Real(1.6)}), -1.0);
    EXPECT_EQ(Builtin_Call("ds_set_precision", {Real(-0.5)}).kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(DSPrecision, 0.5);
    EXPECT_EQ(Number("ds_list_find_index", {Real(list), Real(1.6)}), 0.0);
}

// ------------------------------------------------------------------ lists

TEST_F(DSBuiltinTest, MarkedValuesComeOutAsPlainNumbers)
{
    const double list = Number("ds_list_create");
    const double nested = Number("ds_list_create");
    const double map = DS_MapCreate();
    Builtin_Call("ds_list_add", {Real(list), Real(nested), Real(map)});

    const ScriptValue marked = Builtin_Call("ds_list_mark_as_list", {Real(list), Real(0)});
    EXPECT_EQ(marked.kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(marked.real, nested);
    EXPECT_EQ(Builtin_Call("ds_list_mark_as_map", {Real(list), Real(1)}).kind, uint32_t(KIND_NUMBER));
    // The stored kind is read straight from the list, because the built-ins strip the mark and
    // could not show whether it was set.
    const CDS_List* stored = DS_FindList(int32_t(list));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetItem(0)->kind, DS_MARK_LIST | KIND_NUMBER);
    EXPECT_EQ(stored->GetItem(1)->kind, DS_MARK_MAP | KIND_NUMBER);

    for (double position : {0.0, 1.0}) {
        const ScriptValue found = Builtin_Call("ds_list_find_value", {Real(list), Real(position)});
        EXPECT_EQ(found.kind, uint32_t(KIND_NUMBER)) << position;
    }
    EXPECT_EQ(Number("ds_list_find_value", {Real(list), Real(0)}), nested);

    // Outside the list: nothing marked, nothing answered.
    const size_t mark = Mark();
    // Position 2 is one past the two items. Marking refuses it silently and the size stays at 2,
    // whereas the ds_list_set forms would grow the list.
    EXPECT_EQ(Builtin_Call("ds_list_mark_as_map", {Real(list), Real(2)}).kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(MissingReportsSince(mark), 0);
    EXPECT_EQ(stored->Size(), 2);
}

// The owner holds the nested list and the map, and the nested list holds the owner. Clearing the
// owner destroys both and follows the nested list back to the owner, which must neither recurse
// without end nor destroy the list being cleared.
TEST_F(DSBuiltinTest, ClearingAListDestroysWhatItOwnsOnceEvenInACycle)
{
    const double owner = Number("ds_list_create");
    const double nested = Number("ds_list_create");
    const double map = DS_MapCreate();
    Builtin_Call("ds_list_add", {Real(owner), Real(nested), Real(map)});
    Builtin_Call("ds_list_mark_as_list", {Real(owner), Real(0)});
    Builtin_Call("ds_list_mark_as_map", {Real(owner), Real(1)});
    // The nested list owns its owner back.
    Builtin_Call("ds_list_add", {Real(nested), Real(owner)});
    Builtin_Call("ds_list_mark_as_list", {Real(nested), Real(0)});

    Builtin_Call("ds_list_clear", {Real(owner)});
    // Number fails on an undefined result, so this shows that the owner is still a live list and
    // not merely empty.
    EXPECT_EQ(Number("ds_list_size", {Real(owner)}), 0.0);
    EXPECT_EQ(Number("ds_exists", {Real(map), Real(1)}), 0.0);
    const size_t mark = Mark();
    EXPECT_EQ(Builtin_Call("ds_list_size", {Real(nested)}).kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(MissingReportsSince(mark), 1);
}

// A copy that emptied its destination first would destroy the nested list before reading the
// source, as both are the same list here. The mark is checked after the copy, then the destroy
// shows that the ownership still works.
TEST_F(DSBuiltinTest, CopyingAListOntoItselfKeepsWhatItOwns)
{
    const double owner = Number("ds_list_create");
    const double nested = Number("ds_list_create");
    Builtin_Call("ds_list_add", {Real(owner), Real(nested)});
    Builtin_Call("ds_list_mark_as_list", {Real(owner), Real(0)});
    Builtin_Call("ds_list_copy", {Real(owner), Real(owner)});
    EXPECT_EQ(DS_FindList(int32_t(owner))->GetItem(0)->kind, DS_MARK_LIST | KIND_NUMBER);
    Builtin_Call("ds_list_destroy", {Real(owner)});
    EXPECT_EQ(Number("ds_exists", {Real(nested), Real(2)}), 0.0);
}

TEST_F(DSBuiltinTest, CopiesOfEachKindAreEqualAndIndependent)
{
    for (const char* kind : {"stack", "queue", "list"}) {
        const std::string prefix = std::string("ds_") + kind + "_";
        const double source = Number((prefix + "create").c_str());
        const double copy = Number((prefix + "create").c_str());
        // The call that adds a value has a different name for each kind, so it can't be built from
        // the prefix as the others are.
        const std::string put = std::string(kind) == "stack" ? "ds_stack_push"
                                : std::string(kind) == "queue" ? "ds_queue_enqueue"
                                                               : "ds_list_add";
        Builtin_Call(put.c_str(), {Real(source), Real(1), Text("two")});
        // The 9 shows that a copy replaces the destination's contents: the size afterwards is 2,
        // where appending would give 3.
        Builtin_Call(put.c_str(), {Real(copy), Real(9)});
        Builtin_Call((prefix + "copy").c_str(), {Real(copy), Real(source)});
        // Added after the copy, so the source ends with 3 items and the copy with 2. If they
        // shared storage, the copy would change as well.
        Builtin_Call(put.c_str(), {Real(source), Real(3)});
        EXPECT_EQ(Number((prefix + "size").c_str(), {Real(copy)}), 2.0) << kind;
        EXPECT_EQ(Number((prefix + "size").c_str(), {Real(source)}), 3.0) << kind;
    }
}

// By what they answer, ds_list_set_post gives the value before the write and ds_list_set_pre the
// value after it. The list goes from 10, 20 to 11, 20, then 11, 21, then 11, 22.
TEST_F(DSBuiltinTest, SetFormsAnswerTheValueBeforeOrAfter)
{
    const double list = Number("ds_list_create");
    Builtin_Call("ds_list_add", {Real(list), Real(10), Real(20)});
    EXPECT_EQ(Builtin_Call("ds_list_set", {Real(list), Real(0), Real(11)}).kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Number("ds_list_set_post", {Real(list), Real(1), Real(21)}), 20.0);
    EXPECT_EQ(Number("ds_list_set_pre", {Real(list), Real(1), Real(22)}), 22.0);
    // Past the end the list grows; a slot never used reads 0.
    EXPECT_EQ(Number("ds_list_set_post", {Real(list), Real(4), Real(5)}), 0.0);
    EXPECT_EQ(Number("ds_list_size", {Real(list)}), 5.0);
    EXPECT_EQ(Number("ds_list_find_value", {Real(list), Real(0)}), 11.0);
    EXPECT_EQ(Number("ds_list_find_value", {Real(list), Real(2)}), 0.0);

    // A position whose storage cannot be had: a console line, nothing
    // changed, no result.
    const size_t mark = Mark();
    // 2147483647 is the largest int32, so a list reaching that position would need one item more
    // than an int32 can count.
    for (const char* set : {"ds_list_set", "ds_list_set_post", "ds_list_set_pre"})
        EXPECT_EQ(Builtin_Call(set, {Real(list), Real(2147483647.0), Real(1)}).kind, uint32_t(KIND_UNDEFINED))
            << set;
    EXPECT_GT(m_errors.Logged().size(), mark);
    // The log grew, yet no bad-index error is counted, because the list itself is valid and only
    // the position can't be met.
    EXPECT_EQ(MissingReportsSince(mark), 0);
    EXPECT_EQ(Number("ds_list_size", {Real(list)}), 5.0);
}

TEST_F(DSBuiltinTest, ListEditingBuiltinsPassPositionsAndValuesThrough)
{
    const double list = Number("ds_list_create");
    Builtin_Call("ds_list_add", {Real(list), Real(3), Real(1), Real(2)});
    Builtin_Call("ds_list_insert", {Real(list), Real(0), Text("first")});
    // Position 3 counts the text just inserted: the list is first, 3, 1, 2, so the replaced item
    // is the 2. Deleting position 0 then removes the text.
    Builtin_Call("ds_list_replace", {Real(list), Real(3), Real(5)});
    Builtin_Call("ds_list_delete", {Real(list), Real(0)});
    // 3, 1, 5
    Builtin_Call("ds_list_sort", {Real(list), Real(1)});
    const double sorted[] = {1, 3, 5};
    for (int32_t position = 0; position < 3; ++position)
        EXPECT_EQ(Number("ds_list_find_value", {Real(list), Real(position)}), sorted[position]);
    // An order argument of 0 sorts downwards, so 5, the largest, is found at position 0; the sort
    // with 1 above went upwards.
    Builtin_Call("ds_list_sort", {Real(list), Real(0)});
    EXPECT_EQ(Number("ds_list_find_index", {Real(list), Real(5)}), 0.0);
    // The new order can't be foreseen, so only the size is checked.
    Builtin_Call("ds_list_shuffle", {Real(list)});
    EXPECT_EQ(Number("ds_list_size", {Real(list)}), 3.0);
    Builtin_Call("ds_list_clear", {Real(list)});
    EXPECT_EQ(Number("ds_list_empty", {Real(list)}), 1.0);
}

// Shuffling reorders the list its argument names and no other: a second
// list of twenty numbers comes out in another order, the first as it was.
TEST_F(DSBuiltinTest, ShuffleReordersTheNamedListOnly)
{
    // The untouched list is created first and has index 0, so a shuffle that ignored its argument
    // and took the first list would be caught.
    const double other = Number("ds_list_create");
    const double list = Number("ds_list_create");
    for (int32_t i = 0; i < 20; ++i) {
        Builtin_Call("ds_list_add", {Real(list), Real(i)});
        Builtin_Call("ds_list_add", {Real(other), Real(i)});
    }
    const size_t mark = Mark();
    Builtin_Call("ds_list_shuffle", {Real(list)});
    EXPECT_EQ(MissingReportsSince(mark), 0);
    int32_t moved = 0;
    for (int32_t i = 0; i < 20; ++i) {
        // Each value equals its starting position, so a mismatch means the item moved. With twenty
        // distinct items there are 20! orders, about 2.4 * 10^18, so a shuffle that happens to
        // leave them all in place is not a practical worry.
        moved += Number("ds_list_find_value", {Real(list), Real(i)}) != double(i) ? 1 : 0;
        EXPECT_EQ(Number("ds_list_find_value", {Real(other), Real(i)}), double(i));
    }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(Number("ds_list_size", {Real(list)}), 20.0);
}

// -------------------------------------------------------------- text form

TEST_F(DSBuiltinTest, WrittenTextsReadBackThroughTheBuiltins)
{
    for (const char* kind : {"stack", "queue", "list"}) {
        const std::string prefix = std::string("ds_") + kind + "_";
        const std::string put = std::string(kind) == "stack" ? "ds_stack_push"
                                : std::string(kind) == "queue" ? "ds_queue_enqueue"
                                                               : "ds_list_add";
        const double source = Number((prefix + "create").c_str());
        const double target = Number((prefix + "create").c_str());
        // A real, a string and an int32 are stored so that the text form has to keep each value's
        // kind as well as its contents.
        Builtin_Call(put.c_str(), {Real(source), Real(1.5), Text("two"), ScriptValue::FromInt32(-3)});
        Builtin_Call(put.c_str(), {Real(target), Real(99)});

        const ScriptValue text = Builtin_Call((prefix + "write").c_str(), {Real(source)});
        ASSERT_EQ(text.kind, uint32_t(KIND_STRING)) << kind;
        ASSERT_NE(ScriptValue_GetText(&text), nullptr) << kind;

        // Refused texts change nothing and are not reported.
        const size_t mark = Mark();
        for (const char* refused : {"", "zz", "12"})
            Builtin_Call((prefix + "read").c_str(), {Real(target), Text(refused)});
        // The whole log length is compared, which is stricter than counting reports: a console
        // line would fail here too. The size check then shows that the 99 is still there.
        EXPECT_EQ(m_errors.Logged().size(), mark) << kind;
        EXPECT_EQ(Number((prefix + "size").c_str(), {Real(target)}), 1.0) << kind;

        Builtin_Call((prefix + "read").c_str(), {Real(target), text});
        // Reading replaces what was there: 3 items, where adding to the 99 would give 4.
        EXPECT_EQ(Number((prefix + "size").c_str(), {Real(target)}), 3.0) << kind;
        // Writing the target out again compares all values and their order at once, without
        // popping or dequeuing anything.
        const ScriptValue again = Builtin_Call((prefix + "write").c_str(), {Real(target)});
        EXPECT_STREQ(ScriptValue_GetText(&again), ScriptValue_GetText(&text)) << kind;
    }
    // The values themselves, through the list read back (list 1).
    const ScriptValue second = Builtin_Call("ds_list_find_value", {Real(1), Real(1)});
    EXPECT_STREQ(ScriptValue_GetText(&second), "two");
    const ScriptValue third = Builtin_Call("ds_list_find_value", {Real(1), Real(2)});
    // The int32 comes back as an int32 and not as a real, so Number can't be used here and the
    // integer field is read directly.
    EXPECT_EQ(third.kind, uint32_t(KIND_INT32));
    EXPECT_EQ(third.i32, -3);
}

// --------------------------------------------------------------- shutdown

TEST_F(DSBuiltinTest, FreeAllEmptiesEveryTableAndForgetsTheNetworkMaps)
{
    const double owner = Number("ds_list_create");
    const double nested = Number("ds_list_create");
    const double map = DS_MapCreate();
    Builtin_Call("ds_list_add", {Real(owner), Real(nested), Real(map)});
    Builtin_Call("ds_list_mark_as_list", {Real(owner), Real(0)});
    Builtin_Call("ds_list_mark_as_map", {Real(owner), Real(1)});
    Builtin_Call("ds_list_add", {Real(nested), Real(owner)});
    // The two lists own each other, so freeing one can destroy the other while the tables are
    // still being emptied; each must be destroyed only once.
    Builtin_Call("ds_list_mark_as_list", {Real(nested), Real(0)});
    Number("ds_stack_create");
    Number("ds_queue_create");
    DS_PriorityCreate();
    DS_CreateGrid(3, 3);
    // Any value other than -1 would do, since the test only checks that both are put back to -1.
    NetworkEventMap = 4;
    NetworkCurrentEventMap = 4;

    DS_FreeAll();
    EXPECT_EQ(NetworkEventMap, -1);
    EXPECT_EQ(NetworkCurrentEventMap, -1);
    // The slots are emptied but the table keeps its length, as after a single destroy.
    EXPECT_EQ(ListTable.length, 2);
    // No kind was given more than two structures, so indices 0 and 1 cover everything made above,
    // across kinds 1 to 6.
    for (int32_t kind = 1; kind <= 6; ++kind)
        for (double index = 0; index < 2; ++index)
            EXPECT_EQ(Number("ds_exists", {Real(index), Real(kind)}), 0.0) << index << ", " << kind;
    // New structures start again at 0, which shows that the emptied slots can be used after the
    // shutdown.
    EXPECT_EQ(Number("ds_map_create"), 0.0);
    EXPECT_EQ(Number("ds_list_create"), 0.0);
}

}  // namespace
