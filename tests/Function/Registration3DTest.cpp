// The 3D group's registration for each value of the version-2 flag: the
// names in their order with their counts and flags, the names that share
// one function, the default draw colour, the matrix stack's base, and the
// flush built-ins.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_3D.h"
#include "Function/Function_D3D.h"
#include "Function/Function_Matrix.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"

namespace {

// One expected row of the built-in table. A row's place in its list matters as much as its
// content, because ExpectTable compares by position: moving a row here without moving the
// registration fails the tests.
struct SName {
    const char* name;
    int32_t count;  // checked where this group sets it
};

// Must differ from -1, which kGpu uses as a real expected count. With -1 here, rows such as
// gpu_set_fog would slip past the count check in ExpectTable.
constexpr int32_t kAnyCount = -2;  // the count belongs to the classic module

// The classic interface, in its order.
const std::vector<SName> kClassic = {
    {"d3d_start", kAnyCount}, {"d3d_end", kAnyCount}, {"d3d_set_perspective", kAnyCount},
    {"d3d_set_hidden", kAnyCount}, {"d3d_set_depth", kAnyCount}, {"d3d_set_shading", kAnyCount},
    {"d3d_set_fog", kAnyCount}, {"d3d_set_culling", kAnyCount}, {"d3d_set_zwriteenable", kAnyCount},
    {"d3d_primitive_begin", kAnyCount}, {"d3d_primitive_begin_texture", kAnyCount},
    {"d3d_primitive_end", kAnyCount}, {"d3d_vertex", kAnyCount}, {"d3d_vertex_color", kAnyCount},
    {"d3d_vertex_colour", kAnyCount}, {"d3d_vertex_texture", kAnyCount}, {"d3d_vertex_texture_color", kAnyCount},
    {"d3d_vertex_texture_colour", kAnyCount}, {"d3d_vertex_normal", kAnyCount},
    {"d3d_vertex_normal_color", kAnyCount}, {"d3d_vertex_normal_colour", kAnyCount},
    {"d3d_vertex_normal_texture", kAnyCount}, {"d3d_vertex_normal_texture_color", kAnyCount},
    {"d3d_vertex_normal_texture_colour", kAnyCount}, {"d3d_draw_block", kAnyCount},
    {"d3d_draw_cylinder", kAnyCount}, {"d3d_draw_cone", kAnyCount}, {"d3d_draw_ellipsoid", kAnyCount},
    {"d3d_draw_wall", kAnyCount}, {"d3d_draw_floor", kAnyCount}, {"d3d_set_projection", kAnyCount},
    {"d3d_set_projection_ext", kAnyCount}, {"d3d_set_projection_ortho", kAnyCount},
    {"d3d_set_projection_perspective", kAnyCount}, {"d3d_transform_set_identity", kAnyCount},
    {"d3d_transform_set_translation", kAnyCount}, {"d3d_transform_set_scaling", kAnyCount},
    {"d3d_transform_set_rotation_x", kAnyCount}, {"d3d_transform_set_rotation_y", kAnyCount},
    {"d3d_transform_set_rotation_z", kAnyCount}, {"d3d_transform_set_rotation_axis", kAnyCount},
    {"d3d_transform_add_translation", kAnyCount}, {"d3d_transform_add_scaling", kAnyCount},
    {"d3d_transform_add_rotation_x", kAnyCount}, {"d3d_transform_add_rotation_y", kAnyCount},
    {"d3d_transform_add_rotation_z", kAnyCount}, {"d3d_transform_add_rotation_axis", kAnyCount},
    {"d3d_transform_stack_clear", kAnyCount}, {"d3d_transform_stack_empty", kAnyCount},
    {"d3d_transform_stack_push", kAnyCount}, {"d3d_transform_stack_pop", kAnyCount},
    {"d3d_transform_stack_top", kAnyCount}, {"d3d_transform_stack_discard", kAnyCount},
    {"d3d_transform_vertex", kAnyCount}, {"d3d_model_create", kAnyCount}, {"d3d_model_destroy", kAnyCount},
    {"d3d_model_clear", kAnyCount}, {"d3d_model_load", kAnyCount}, {"d3d_model_save", kAnyCount},
    {"d3d_model_load_buffer", kAnyCount}, {"d3d_model_save_buffer", kAnyCount}, {"d3d_model_draw", kAnyCount},
    {"d3d_model_primitive_begin", kAnyCount}, {"d3d_model_primitive_end", kAnyCount},
    {"d3d_model_vertex", kAnyCount}, {"d3d_model_vertex_color", kAnyCount}, {"d3d_model_vertex_colour", kAnyCount},
    {"d3d_model_vertex_texture", kAnyCount}, {"d3d_model_vertex_texture_color", kAnyCount},
    {"d3d_model_vertex_texture_colour", kAnyCount}, {"d3d_model_vertex_normal", kAnyCount},
    {"d3d_model_vertex_normal_color", kAnyCount}, {"d3d_model_vertex_normal_colour", kAnyCount},
    {"d3d_model_vertex_normal_texture", kAnyCount}, {"d3d_model_vertex_normal_texture_color", kAnyCount},
    {"d3d_model_vertex_normal_texture_colour", kAnyCount}, {"d3d_model_block", kAnyCount},
    {"d3d_model_cylinder", kAnyCount}, {"d3d_model_cone", kAnyCount}, {"d3d_model_ellipsoid", kAnyCount},
    {"d3d_model_wall", kAnyCount}, {"d3d_model_floor", kAnyCount}, {"d3d_light_define_ambient", 1},
    {"d3d_light_define_direction", 5}, {"d3d_light_define_point", 6}, {"d3d_light_enable", 2},
    {"d3d_set_lighting", 1}, {"Ruvo_EnableAlphaBlend", 1}, {"draw_enable_alphablend", kAnyCount},
};

// Registered for every data file.
const std::vector<SName> kMatrix = {
    {"matrix_get", 1}, {"matrix_set", 2}, {"matrix_build_identity", 0}, {"matrix_build", 9},
    {"matrix_build_lookat", 9}, {"matrix_build_projection_ortho", 4}, {"matrix_build_projection_perspective", 4},
    {"matrix_build_projection_perspective_fov", 4}, {"matrix_multiply", 2}, {"matrix_transform_vertex", 4},
    {"frustum_build", 0}, {"frustum_test_sphere", 4}, {"draw_texture_flush", 0}, {"draw_flush", 0},
};

// These six follow kMatrix directly in the version-2 table, so they hold entries 14 to 19. The
// classic table has none of them.
const std::vector<SName> kStack = {
    {"matrix_stack_push", 0}, {"matrix_stack_pop", 0},    {"matrix_stack_set", 1},
    {"matrix_stack_clear", 0}, {"matrix_stack_top", 0}, {"matrix_stack_is_empty", 0},
};

// Both spellings of a name, such as gpu_set_texfilter and gpu_set_tex_filter, take an entry of
// their own, so both are listed. A count of -1 is compared like any other number, so the
// registration has to hold -1 there too.
const std::vector<SName> kGpu = {
    {"gpu_set_blendenable", 1}, {"gpu_set_ztestenable", 1}, {"gpu_set_zfunc", 1}, {"gpu_set_zwriteenable", 1},
    {"gpu_set_fog", -1}, {"gpu_set_cullmode", 1}, {"gpu_set_blendmode", 1}, {"gpu_set_blendmode_ext", -1},
    {"gpu_set_blendmode_ext_sepalpha", -1}, {"gpu_set_colorwriteenable", -1}, {"gpu_set_colourwriteenable", -1},
    {"gpu_set_alphatestenable", 1}, {"gpu_set_alphatestref", 1}, {"gpu_set_alphatestfunc", 1},
    {"gpu_set_texfilter", 1}, {"gpu_set_texfilter_ext", 2}, {"gpu_set_texrepeat", 1}, {"gpu_set_texrepeat_ext", 2},
    {"gpu_set_tex_filter", 1}, {"gpu_set_tex_filter_ext", 2}, {"gpu_set_tex_repeat", 1},
    {"gpu_set_tex_repeat_ext", 2}, {"gpu_set_tex_mip_filter", 1}, {"gpu_set_tex_mip_filter_ext", 2},
    {"gpu_set_tex_mip_bias", 1}, {"gpu_set_tex_mip_bias_ext", 2}, {"gpu_set_tex_min_mip", 1},
    {"gpu_set_tex_min_mip_ext", 2}, {"gpu_set_tex_max_mip", 1}, {"gpu_set_tex_max_mip_ext", 2},
    {"gpu_set_tex_max_aniso", 1}, {"gpu_set_tex_max_aniso_ext", 2}, {"gpu_set_tex_mip_enable", 1},
    {"gpu_set_tex_mip_enable_ext", 2}, {"gpu_get_blendenable", 0}, {"gpu_get_ztestenable", 0},
    {"gpu_get_zfunc", 0}, {"gpu_get_zwriteenable", 0}, {"gpu_get_fog", 0}, {"gpu_get_cullmode", 0},
    {"gpu_get_blendmode", 0}, {"gpu_get_blendmode_ext", 0}, {"gpu_get_blendmode_ext_sepalpha", 0},
    {"gpu_get_blendmode_src", 0}, {"gpu_get_blendmode_dest", 0}, {"gpu_get_blendmode_srcalpha", 0},
    {"gpu_get_blendmode_destalpha", 0}, {"gpu_get_colorwriteenable", 0}, {"gpu_get_colourwriteenable", 0},
    {"gpu_get_alphatestenable", 0}, {"gpu_get_alphatestref", 0}, {"gpu_get_alphatestfunc", 0},
    {"gpu_get_texfilter", 0}, {"gpu_get_texfilter_ext", 1}, {"gpu_get_texrepeat", 0}, {"gpu_get_texrepeat_ext", 1},
    {"gpu_get_tex_filter", 0}, {"gpu_get_tex_filter_ext", 1}, {"gpu_get_tex_repeat", 0},
    {"gpu_get_tex_repeat_ext", 1}, {"gpu_get_tex_mip_filter", 0}, {"gpu_get_tex_mip_filter_ext", 1},
    {"gpu_get_tex_mip_bias", 0}, {"gpu_get_tex_mip_bias_ext", 1}, {"gpu_get_tex_min_mip", 0},
    {"gpu_get_tex_min_mip_ext", 1}, {"gpu_get_tex_max_mip", 0}, {"gpu_get_tex_max_mip_ext", 1},
    {"gpu_get_tex_max_aniso", 0}, {"gpu_get_tex_max_aniso_ext", 1}, {"gpu_get_tex_mip_enable", 0},
    {"gpu_get_tex_mip_enable_ext", 1}, {"gpu_push_state", 0}, {"gpu_pop_state", 0}, {"gpu_get_state", 0},
    {"gpu_set_state", 1},
};

// The first five repeat the counts of the d3d_light_define_*, d3d_light_enable and
// d3d_set_lighting rows in kClassic: 1, 5, 6, 2, 1. SharedFunctions checks that they also reach
// the same functions. The last three read the lighting back and have no row in kClassic.
const std::vector<SName> kLights = {
    {"draw_light_define_ambient", 1}, {"draw_light_define_direction", 5}, {"draw_light_define_point", 6},
    {"draw_light_enable", 2},         {"draw_set_lighting", 1},           {"draw_light_get_ambient", 0},
    {"draw_light_get", 1},            {"draw_get_lighting", 0},
};

// Takes pointers because an initializer_list of vectors would copy each list before it is joined.
// The order of the arguments is the expected registration order.
std::vector<SName> Joined(std::initializer_list<const std::vector<SName>*> parts)
{
    // Copying the rows is cheap and leaves nothing dangling, since each name points to a string
    // literal that lives as long as the program.
    std::vector<SName> all;
    for (const std::vector<SName>* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

// Flag 0 only for the alpha-blend switches and the flushes.
bool FlagOf(const std::string& name)
{
    // Comparing a std::string with a literal compares the characters, not the pointers. All other
    // names, whichever list they come from, are expected to carry flag 1.
    return name != "Ruvo_EnableAlphaBlend" && name != "draw_enable_alphablend" && name != "draw_texture_flush" &&
           name != "draw_flush";
}

// Checks the whole table against the list, entry by entry from index 0. That only works when the
// group under test was the first to register, so the table has to be empty before Init3DFunctions
// runs.
void ExpectTable(const std::vector<SName>& expected)
{
    // A different size ends the check here, because the loop below would otherwise index entries
    // that were not registered. ASSERT_EQ leaves only this helper; the calling test carries on
    // with its own checks.
    ASSERT_EQ(Code_Function_Table.count, int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        EXPECT_STREQ(entry.name, expected[i].name) << "entry " << i;
        if (expected[i].count != kAnyCount) {
            EXPECT_EQ(entry.argumentCount, expected[i].count) << expected[i].name;
        }
        EXPECT_EQ(entry.flag, FlagOf(expected[i].name) ? 1 : 0) << expected[i].name;
    }
}

// Answers null for a name that is not registered, which the tests use as the sign of absence.
// Comparing two results is therefore meaningful only once one of them is known not to be null.
TBuiltinFunction FunctionOf(const char* name)
{
    // The id is read only after a successful find, so the -1 never reaches Code_Function_Entry.
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) return nullptr;
    return Code_Function_Entry(id)->function;
}

class Registration3D : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test body runs inside a table
    // scope of its own. ExpectTable relies on this, as it expects the group's entries to start at
    // index 0.
    CBuiltinTableScope m_table;
};

TEST_F(Registration3D, WithoutTheVersion2FlagTheClassicInterface)
{
    // The flag has to be set before Init3DFunctions, which chooses the names by it. Each test sets
    // it for itself and so does not depend on the order in which the tests run.
    Run_NewFormat = false;
    Init3DFunctions();
    ExpectTable(Joined({&kClassic, &kMatrix}));
    // A second count, written by hand. ExpectTable only compares the table with the lists, so a
    // name dropped from both would pass there but fail here, where the sum must be 103.
    EXPECT_EQ(Code_Function_Table.count, 89 + 14);
    // Samples from the stack, gpu and light lists, asked through the lookup by name rather than by
    // position.
    for (const char* absent : {"matrix_stack_push", "gpu_set_fog", "draw_light_enable", "draw_light_get"}) {
        EXPECT_EQ(FunctionOf(absent), nullptr) << absent;
    }
    EXPECT_EQ(Graphics_GetDrawColour(), 0xFF000000u) << "black stays the default";
    // Element 0 tells the two cases apart: an identity matrix would have 1 there, an untouched
    // entry has 0.
    EXPECT_EQ(MatrixStack.entries[0][0], 0.0f) << "no stack, so no base";
}

TEST_F(Registration3D, WithTheVersion2FlagTheMatrixStackGpuStateAndLightNames)
{
    Run_NewFormat = true;
    Init3DFunctions();
    ExpectTable(Joined({&kMatrix, &kStack, &kGpu, &kLights}));
    // The sum is 104: matrix, stack, gpu and light names in the order they are joined above.
    EXPECT_EQ(Code_Function_Table.count, 14 + 6 + 76 + 8);
    // The classic light name is gone although its function is still registered, under
    // draw_light_enable.
    EXPECT_EQ(FunctionOf("d3d_light_enable"), nullptr);
    EXPECT_EQ(FunctionOf("d3d_start"), nullptr);
    EXPECT_EQ(Graphics_GetDrawColour(), 0xFFFFFFFFu) << "white, opaque";
    EXPECT_EQ(MatrixStack.top, 0);
    for (int32_t i = 0; i < 16; ++i) {
        // The 16 floats are a flat 4 by 4 matrix whose diagonal lies at 0, 5, 10 and 15, the
        // indices divisible by 5. This is the identity whether the matrix is stored by rows or by
        // columns.
        EXPECT_EQ(MatrixStack.entries[0][i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

// Two spellings, one function; and the light names reach the classic
// functions.
TEST_F(Registration3D, SharedFunctions)
{
    Run_NewFormat = true;
    Init3DFunctions();
    const std::pair<const char*, const char*> pairs[] = {
        {"gpu_set_colorwriteenable", "gpu_set_colourwriteenable"},
        {"gpu_get_colorwriteenable", "gpu_get_colourwriteenable"},
        {"gpu_set_texfilter", "gpu_set_tex_filter"},
        {"gpu_set_texfilter_ext", "gpu_set_tex_filter_ext"},
        {"gpu_set_texrepeat", "gpu_set_tex_repeat"},
        {"gpu_set_texrepeat_ext", "gpu_set_tex_repeat_ext"},
        {"gpu_get_texfilter", "gpu_get_tex_filter"},
        {"gpu_get_texfilter_ext", "gpu_get_tex_filter_ext"},
        {"gpu_get_texrepeat", "gpu_get_tex_repeat"},
        {"gpu_get_texrepeat_ext", "gpu_get_tex_repeat_ext"},
    };
    for (const auto& [one, other] : pairs) {
        // Needed before the comparison below: if both spellings were missing, both lookups would
        // give null and compare as equal.
        EXPECT_NE(FunctionOf(one), nullptr) << one;
        EXPECT_EQ(FunctionOf(one), FunctionOf(other)) << one;
    }
    // The d3d_ names are not registered with this flag, so the light names are compared with the
    // functions themselves and not with a second lookup.
    EXPECT_EQ(FunctionOf("draw_light_define_ambient"), &F_D3dLightDefineAmbient);
    EXPECT_EQ(FunctionOf("draw_light_define_direction"), &F_D3dLightDefineDirection);
    EXPECT_EQ(FunctionOf("draw_light_define_point"), &F_D3dLightDefinePoint);
    EXPECT_EQ(FunctionOf("draw_light_enable"), &F_D3dLightEnable);
    EXPECT_EQ(FunctionOf("draw_set_lighting"), &F_D3dSetLighting);
}

// draw_flush empties the batch; both answer 0.
TEST_F(Registration3D, FlushesAnswerZeroAndEmptyTheBatch)
{
    // The flush names are in kMatrix, which both values of the flag register, so either value
    // would do here.
    Run_NewFormat = false;
    Init3DFunctions();
    uint8_t* vertices = Batch_AllocVertices(1, nullptr, 16, 4);
    ASSERT_NE(vertices, nullptr);
    // Four vertices of 16 bytes, 64 bytes in all. They are cleared because the flush below submits
    // them, and nothing else in the test fills them.
    std::memset(vertices, 0, 4 * 16);
    // Read after the allocation, so that the difference below counts the flush alone.
    const int32_t draws = Batch_GetDrawCount();
    const ScriptValue flushed = Builtin_Call("draw_flush");
    EXPECT_EQ(flushed.Kind(), KIND_NUMBER);
    EXPECT_EQ(flushed.real, 0.0);
    EXPECT_EQ(Batch_GetDrawCount(), draws + 1);
    // This call has to come second. The batch was emptied by draw_flush, so an unchanged count
    // shows that nothing is drawn for an empty batch; with vertices still waiting, the check would
    // mean something else.
    const ScriptValue textures = Builtin_Call("draw_texture_flush");
    EXPECT_EQ(textures.real, 0.0);
    EXPECT_EQ(Batch_GetDrawCount(), draws + 1) << "an empty batch is no draw";
}

} // namespace
