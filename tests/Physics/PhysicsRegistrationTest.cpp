// The physics built-ins' registration: names, argument counts and flags in
// the fixed order by which compiled game code calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Code/Code_Function.h"
#include "Function/Function_Physics.h"
#include "support/BuiltinCall.h"

namespace {

// Checks the table that InitPhysicsFunctions fills against a hand-written list, row by row and in
// order. Each expected row holds a name, an argument count and a flag, and its position in the
// array is part of the expectation too. The test registers the built-ins inside a table scope,
// compares the number of entries first, then walks both lists with one index. A built-in that is
// added, dropped or moved therefore fails here, even when its own data are right.
struct SRow {
    const char* name;
    // From 0, as for physics_fixture_create, up to 13 for physics_joint_prismatic_create.
    int32_t count;
    // Either 0 or 1 in the rows below. It does not follow the groups: the joints have 1 except
    // physics_joint_friction_create, and the particles have both values.
    uint8_t flag;
};

// Five groups: world (6), fixtures (19), bodies (16), joints (13),
// particles (44).
constexpr SRow kRows[] = {
    {"physics_world_create", 1, 1}, {"physics_world_gravity", 2, 1}, {"physics_world_update_speed", 1, 1},
    {"physics_world_update_iterations", 1, 1}, {"physics_world_draw_debug", 1, 1}, {"physics_pause_enable", 1, 1},

    {"physics_fixture_create", 0, 1}, {"physics_fixture_set_kinematic", 1, 1}, {"physics_fixture_set_awake", 2, 1},
    {"physics_fixture_set_density", 2, 1}, {"physics_fixture_set_restitution", 2, 1},
    {"physics_fixture_set_friction", 2, 1}, {"physics_fixture_set_collision_group", 2, 1},
    {"physics_fixture_set_sensor", 2, 1}, {"physics_fixture_set_linear_damping", 2, 1},
    {"physics_fixture_set_angular_damping", 2, 1}, {"physics_fixture_set_circle_shape", 2, 1},
    {"physics_fixture_set_box_shape", 3, 1}, {"physics_fixture_set_edge_shape", 5, 1},
    {"physics_fixture_set_polygon_shape", 1, 1}, {"physics_fixture_set_chain_shape", 2, 1},
    {"physics_fixture_add_point", 3, 1}, {"physics_fixture_bind", 2, 1}, {"physics_fixture_bind_ext", 4, 1},
    {"physics_fixture_delete", 1, 1},

    {"physics_apply_force", 4, 1}, {"physics_apply_impulse", 4, 1}, {"physics_apply_angular_impulse", 1, 1},
    {"physics_apply_local_force", 4, 1}, {"physics_apply_local_impulse", 4, 1}, {"physics_apply_torque", 1, 1},
    {"physics_mass_properties", 4, 1}, {"physics_draw_debug", 0, 1}, {"physics_test_overlap", 4, 1},
    {"physics_remove_fixture", 2, 1}, {"physics_get_friction", 1, 1}, {"physics_get_density", 1, 1},
    {"physics_get_restitution", 1, 1}, {"physics_set_friction", 2, 1}, {"physics_set_density", 2, 1},
    {"physics_set_restitution", 2, 1},

    {"physics_joint_distance_create", 7, 1}, {"physics_joint_rope_create", 8, 1},
    {"physics_joint_revolute_create", 11, 1}, {"physics_joint_prismatic_create", 13, 1},
    {"physics_joint_pulley_create", 12, 1}, {"physics_joint_wheel_create", 12, 1},
    {"physics_joint_gear_create", 5, 1}, {"physics_joint_weld_create", 8, 1},
    {"physics_joint_friction_create", 7, 0}, {"physics_joint_enable_motor", 2, 1},
    {"physics_joint_get_value", 2, 1}, {"physics_joint_set_value", 3, 1}, {"physics_joint_delete", 1, 1},

    {"physics_particle_create", 8, 1}, {"physics_particle_delete", 1, 1},
    {"physics_particle_delete_region_circle", 3, 0}, {"physics_particle_delete_region_box", 4, 0},
    {"physics_particle_delete_region_poly", 1, 0}, {"physics_particle_set_flags", 2, 0},
    {"physics_particle_set_category_flags", 2, 0}, {"physics_particle_draw", 4, 1},
    {"physics_particle_draw_ext", 9, 1}, {"physics_particle_count", 0, 1}, {"physics_particle_get_data", 2, 1},
    {"physics_particle_get_data_particle", 3, 1}, {"physics_particle_group_begin", 12, 1},
    {"physics_particle_group_circle", 2, 1}, {"physics_particle_group_box", 3, 1},
    {"physics_particle_group_polygon", 1, 1}, {"physics_particle_group_add_point", 3, 1},
    {"physics_particle_group_end", 0, 1}, {"physics_particle_group_join", 2, 1},
    {"physics_particle_group_delete", 1, 1}, {"physics_particle_group_count", 1, 1},
    {"physics_particle_group_get_data", 3, 1}, {"physics_particle_group_get_mass", 1, 0},
    {"physics_particle_group_get_inertia", 1, 0}, {"physics_particle_group_get_centre_x", 1, 0},
    {"physics_particle_group_get_centre_y", 1, 0}, {"physics_particle_group_get_vel_x", 1, 0},
    {"physics_particle_group_get_vel_y", 1, 0}, {"physics_particle_group_get_ang_vel", 1, 0},
    {"physics_particle_group_get_x", 1, 0}, {"physics_particle_group_get_y", 1, 0},
    {"physics_particle_group_get_angle", 1, 0}, {"physics_particle_set_group_flags", 2, 0},
    {"physics_particle_get_group_flags", 1, 0}, {"physics_particle_get_max_count", 0, 0},
    {"physics_particle_get_radius", 0, 0}, {"physics_particle_get_density", 0, 0},
    {"physics_particle_get_damping", 0, 0}, {"physics_particle_get_gravity_scale", 0, 0},
    {"physics_particle_set_max_count", 1, 0}, {"physics_particle_set_radius", 1, 0},
    {"physics_particle_set_density", 1, 0}, {"physics_particle_set_damping", 1, 0},
    {"physics_particle_set_gravity_scale", 1, 0},
};
// Ties the group sizes to the rows: 98 in all, the groups starting at indices 0, 6, 25, 41 and 54.
// A row added without raising its group's number stops the build; two swapped rows still compile
// and are left to the test.
static_assert(std::size(kRows) == 6 + 19 + 16 + 13 + 44);

} // namespace

TEST(PhysicsRegistration, NinetyEightBuiltinsInTheirFixedOrder)
{
    // Stands before the registration, since the checks below expect the physics entries to begin
    // at index 0 with nothing else in the table.
    CBuiltinTableScope table;
    InitPhysicsFunctions();
    // Fatal, because the loop runs to the table's own count and indexes kRows with it: a 99th
    // entry would read past the array.
    ASSERT_EQ(Code_Function_Table.count, int32_t(std::size(kRows)));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        // Adds the expected name to each failure of this pass, which shows where a shift in the
        // order begins.
        SCOPED_TRACE(kRows[i].name);
        EXPECT_STREQ(entry.name, kRows[i].name);
        EXPECT_EQ(entry.argumentCount, kRows[i].count);
        EXPECT_EQ(entry.flag, kRows[i].flag);
        // kRows does not say which handler belongs to a name, so only its presence is checked.
        EXPECT_NE(entry.function, nullptr);
    }
}
