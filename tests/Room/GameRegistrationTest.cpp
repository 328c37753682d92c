// The game module's registration: its 102 names in order with their
// argument counts and flags, group by group and whole, and the newer data
// format, which has no instance_create.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Function/Function_Game.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"

namespace {

// Checks what the game module puts in the built-in table against an expected list of names,
// argument counts and flags. Each group's registration function is run alone and compared with its
// slice of that list, then the module's whole initialisation is compared with all of it, and once
// more in the newer format with one row left out. The fixture sets the format flag before each
// test registers anything and restores it afterwards, since that flag is shared by the whole
// program.
struct SRow {
    const char* name;
    int32_t argumentCount;  // -1: any number
    int32_t flag;
};

// The registration, in registration order.
const SRow kRows[] = {
    // motion
    {"move_random", 2, 0}, {"place_free", 2, 0}, {"place_empty", 2, 0}, {"place_meeting", 3, 0},
    {"place_snapped", 2, 0}, {"move_snap", 2, 0}, {"move_towards_point", 3, 0}, {"move_contact", 1, 0},
    {"move_contact_solid", 2, 0}, {"move_contact_all", 2, 0}, {"move_outside_solid", 2, 0},
    {"move_outside_all", 2, 0}, {"move_bounce", 1, 0}, {"move_bounce_solid", 1, 0}, {"move_bounce_all", 1, 0},
    {"move_wrap", 3, 0}, {"motion_set", 2, 0}, {"motion_add", 2, 0}, {"distance_to_point", 2, 0},
    {"distance_to_object", 1, 0}, {"path_start", 4, 0}, {"path_end", 0, 0},
    // linear and potential planning
    {"mp_linear_step", 4, 0}, {"mp_linear_path", 5, 1}, {"mp_linear_step_object", 4, 0},
    {"mp_linear_path_object", 5, 1}, {"mp_potential_settings", 4, 0}, {"mp_potential_step", 4, 0},
    {"mp_potential_path", 6, 1}, {"mp_potential_step_object", 4, 0}, {"mp_potential_path_object", 6, 1},
    // the planning grid
    {"mp_grid_create", 6, 1}, {"mp_grid_destroy", 1, 1}, {"mp_grid_clear_all", 1, 1}, {"mp_grid_clear_cell", 3, 1},
    {"mp_grid_clear_rectangle", 5, 1}, {"mp_grid_add_cell", 3, 1}, {"mp_grid_get_cell", 3, 1},
    {"mp_grid_add_rectangle", 5, 1}, {"mp_grid_add_instances", 3, 1}, {"mp_grid_path", 7, 1},
    {"mp_grid_draw", 1, 1}, {"mp_grid_to_ds_grid", 2, 1},
    // collision shapes
    {"collision_point", 5, 0}, {"collision_point_list", 7, 0}, {"collision_rectangle", 7, 0},
    {"collision_rectangle_list", 9, 0}, {"collision_circle", 6, 0}, {"collision_circle_list", 8, 0},
    {"collision_ellipse", 7, 0}, {"collision_ellipse_list", 9, 0}, {"collision_line", 7, 0},
    {"collision_line_list", 9, 0},
    // instances and positions
    {"instance_find", 2, 0}, {"instance_exists", 1, 0}, {"instance_number", 1, 0}, {"instance_position", 3, 0},
    {"instance_position_list", 4, 0}, {"instance_nearest", 3, 0}, {"instance_furthest", 3, 0},
    {"instance_place", 3, 0}, {"instance_place_list", 5, 0}, {"instance_create", 3, 0},
    {"instance_create_depth", 4, 0}, {"instance_create_layer", 4, 0}, {"instance_copy", 1, 0},
    {"instance_change", 2, 0}, {"instance_destroy", -1, 0}, {"instance_sprite", 1, 0}, {"position_empty", 2, 0},
    {"position_meeting", 3, 0}, {"position_destroy", 2, 0}, {"position_change", 4, 0}, {"instance_id_get", 1, 0},
    // activation
    {"instance_deactivate_all", 1, 0}, {"instance_deactivate_object", 1, 0}, {"instance_deactivate_region", 6, 0},
    {"instance_activate_all", 0, 0}, {"instance_activate_object", 1, 0}, {"instance_activate_region", 5, 0},
    {"instance_deactivate_region_special", 5, 0},
    // rooms, the game, sleep and geometry
    {"room_goto", 1, 0}, {"room_goto_previous", 0, 0}, {"room_goto_next", 0, 0}, {"room_previous", 1, 0},
    {"room_next", 1, 0}, {"room_restart", 0, 0}, {"game_end", 0, 0}, {"game_restart", 0, 0}, {"game_load", 1, 0},
    {"game_save", 1, 0}, {"game_save_buffer", 1, 0}, {"game_load_buffer", 1, 0}, {"transition_define", 2, 1},
    {"transition_exists", 1, 1}, {"sleep", 1, 0}, {"point_in_rectangle", 6, 1}, {"point_in_triangle", 8, 1},
    {"point_in_circle", 5, 1}, {"rectangle_in_rectangle", 8, 1}, {"rectangle_in_triangle", 10, 1},
    {"rectangle_in_circle", 7, 1},
};
// Pins the total, so adding or dropping a row fails to compile until this number is changed as
// well; the runs in kGroups must then be adjusted by hand.
static_assert(std::size(kRows) == 102);

// Each group's rows: a run of the table.
struct SGroup {
    const char* label;
    void (*registration)();
    int32_t first;
    int32_t count;
};

// The runs must meet without gap or overlap: 0+22=22, 22+21=43, 43+10=53, 53+28=81, 81+21=102. A
// row added to one group raises its count and the first of every later group.
const SGroup kGroups[] = {
    {"motion", Game_RegisterMotionFunctions, 0, 22},
    {"planning", Game_RegisterPlanningFunctions, 22, 21},
    {"collision", Game_RegisterCollisionFunctions, 43, 10},
    {"instances", Game_RegisterInstanceFunctions, 53, 28},
    {"rooms", Game_RegisterRoomFunctions, 81, 21},
};

// GoogleTest finds this by argument-dependent lookup, so a failing parameter is shown by its label
// instead of as raw bytes.
void PrintTo(const SGroup& group, std::ostream* out)
{
    *out << group.label;
}

// The rows as the table should hold them from `first` on.
void ExpectRows(const std::vector<SRow>& rows, int32_t first = 0)
{
    // A fatal check, because the loop below indexes the table by the expected rows and must not
    // run when the counts differ. It leaves only this helper, not the calling test.
    ASSERT_EQ(Code_Function_Table.count, first + int32_t(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[size_t(first) + i];
        // Compares the characters, not the pointers. The row number counts from 1, so index 0 is
        // reported as row 1.
        EXPECT_STREQ(entry.name, rows[i].name) << "row " << i + 1;
        EXPECT_EQ(entry.argumentCount, rows[i].argumentCount) << rows[i].name;
        EXPECT_EQ(entry.flag, rows[i].flag) << rows[i].name;
        // Only the presence of a function is checked, not which one it is.
        EXPECT_NE(entry.function, nullptr) << rows[i].name;
    }
}

// Keeps the order of the remaining rows. A name that matches no row leaves all 102 in place.
std::vector<SRow> RowsWithout(const char* skipped)
{
    std::vector<SRow> rows;
    for (const SRow& row : kRows)
        if (std::string(row.name) != skipped) rows.push_back(row);
    return rows;
}

class GameRegistration : public ::testing::Test {
protected:
    void SetUp() override { Run_NewFormat = false; }
    // GoogleTest runs this even after a fatal failure in the test body, so the flag does not leak
    // into later tests.
    void TearDown() override { Run_NewFormat = m_newFormat; }

    // Initialised when the fixture is constructed, before SetUp overwrites the flag, so it holds
    // the value to restore.
    bool m_newFormat = Run_NewFormat;
    // The row checks start at index 0 and demand an exact count, so the tests depend on the table
    // being empty when registration begins.
    CBuiltinTableScope m_table;
};

class GameRegistrationGroup : public GameRegistration, public ::testing::WithParamInterface<SGroup> {};

TEST_P(GameRegistrationGroup, RegistersItsRowsInOrder)
{
    const SGroup& group = GetParam();
    group.registration();
    // The end pointer is exclusive: collision takes rows 43 to 52.
    ExpectRows(std::vector<SRow>(kRows + group.first, kRows + group.first + group.count));
}

// The label becomes the last part of the test name, so labels must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Groups, GameRegistrationGroup, testing::ValuesIn(kGroups),
                         [](const testing::TestParamInfo<SGroup>& group) { return std::string(group.param.label); });

TEST_F(GameRegistration, AllGroupsInTheModuleOrder)
{
    InitGameFunctions();
    ExpectRows(std::vector<SRow>(std::begin(kRows), std::end(kRows)));
}

TEST_F(GameRegistration, NewerFormatHasNoInstanceCreate)
{
    // Has to come after SetUp, which clears the flag, and before the registration that depends on
    // it.
    Run_NewFormat = true;
    InitGameFunctions();
    // Expects 101 rows: instance_create sat at index 62, so instance_create_depth moves up from 63
    // to 62.
    ExpectRows(RowsWithout("instance_create"));
    int32_t id = -1;
    // The lookup must match whole names, as instance_create is also the beginning of two names
    // that stay registered.
    EXPECT_FALSE(Code_Function_Find("instance_create", &id));
    EXPECT_TRUE(Code_Function_Find("instance_create_depth", &id));
}

}  // namespace
