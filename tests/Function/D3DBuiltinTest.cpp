// The classic 3D built-ins as game code calls them, by name through the
// built-in table: the registration list, every built-in against a direct
// call of its back end with the arguments converted (the state of the back
// ends read after each and compared), the conversions themselves, the
// results, the start-up switches, and the model files in the save area.
#include "Function/Function_D3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_Primitive3D.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// The registration list, transcribed: name, argument count; the last two
// are registered with the flag clear.
const char* const kClassicNames =
    "d3d_start 0 d3d_end 0 d3d_set_perspective 1 d3d_set_hidden 1 d3d_set_depth 1 d3d_set_shading 1 "
    "d3d_set_fog 4 d3d_set_culling 1 d3d_set_zwriteenable 1 d3d_primitive_begin 1 d3d_primitive_begin_texture 2 "
    "d3d_primitive_end 0 d3d_vertex 3 d3d_vertex_color 5 d3d_vertex_colour 5 d3d_vertex_texture 5 "
    "d3d_vertex_texture_color 7 d3d_vertex_texture_colour 7 d3d_vertex_normal 6 d3d_vertex_normal_color 8 "
    "d3d_vertex_normal_colour 8 d3d_vertex_normal_texture 8 d3d_vertex_normal_texture_color 10 "
    "d3d_vertex_normal_texture_colour 10 d3d_draw_block 9 d3d_draw_cylinder 11 d3d_draw_cone 11 "
    "d3d_draw_ellipsoid 10 d3d_draw_wall 9 d3d_draw_floor 9 d3d_set_projection 9 d3d_set_projection_ext 13 "
    "d3d_set_projection_ortho 5 d3d_set_projection_perspective 5 d3d_transform_set_identity 0 "
    "d3d_transform_set_translation 3 d3d_transform_set_scaling 3 d3d_transform_set_rotation_x 1 "
    "d3d_transform_set_rotation_y 1 d3d_transform_set_rotation_z 1 d3d_transform_set_rotation_axis 4 "
    "d3d_transform_add_translation 3 d3d_transform_add_scaling 3 d3d_transform_add_rotation_x 1 "
    "d3d_transform_add_rotation_y 1 d3d_transform_add_rotation_z 1 d3d_transform_add_rotation_axis 4 "
    "d3d_transform_stack_clear 0 d3d_transform_stack_empty 0 d3d_transform_stack_push 0 "
    "d3d_transform_stack_pop 0 d3d_transform_stack_top 0 d3d_transform_stack_discard 0 d3d_transform_vertex 3 "
    "d3d_model_create 0 d3d_model_destroy 1 d3d_model_clear 1 d3d_model_load 2 d3d_model_save 2 "
    "d3d_model_load_buffer 2 d3d_model_save_buffer 2 d3d_model_draw 5 d3d_model_primitive_begin 2 "
    "d3d_model_primitive_end 1 d3d_model_vertex 4 d3d_model_vertex_color 6 d3d_model_vertex_colour 6 "
    "d3d_model_vertex_texture 6 d3d_model_vertex_texture_color 8 d3d_model_vertex_texture_colour 8 "
    "d3d_model_vertex_normal 7 d3d_model_vertex_normal_color 9 d3d_model_vertex_normal_colour 9 "
    "d3d_model_vertex_normal_texture 9 d3d_model_vertex_normal_texture_color 11 "
    "d3d_model_vertex_normal_texture_colour 11 d3d_model_block 9 d3d_model_cylinder 11 d3d_model_cone 11 "
    "d3d_model_ellipsoid 10 d3d_model_wall 9 d3d_model_floor 9 d3d_light_define_ambient 1 "
    "d3d_light_define_direction 5 d3d_light_define_point 6 d3d_light_enable 2 d3d_set_lighting 1 "
    "Ruvo_EnableAlphaBlend 1 draw_enable_alphablend 1";

// Everything the built-ins reach, by part, as bytes.
using TSnapshot = std::vector<std::pair<std::string, std::string>>;

template <typename T>
void Put(std::string* out, const T& value)
{
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The guard keeps an empty run from touching v at all, and keeps a negative count from turning
// into a huge size in the cast.
void PutVertices(std::string* out, const SRecorderVertex* v, int32_t n)
{
    if (n > 0) out->append(reinterpret_cast<const char*>(v), size_t(n) * sizeof *v);
}

// Copies the state into strings, so a snapshot stays valid after the next StartWorld destroys the
// recorder it was read from. The parts are pushed in a fixed order, which lets two snapshots be
// compared by position; a new part must be pushed unconditionally to keep that true.
TSnapshot Snapshot(const GraphicsRecorder& capture)
{
    TSnapshot s;
    std::string m;
    for (int32_t slot : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION}) {
        float matrix[16];
        Graphics_GetMatrix(slot, matrix);
        Put(&m, matrix);
    }
    s.push_back({"matrices", m});
    std::string r;
    for (int32_t id = 0; id < kRenderStateCount; ++id) Put(&r, CRenderStateManager::GetRenderState(id));
    s.push_back({"render states", r});
    const SSavedDrawSettings& d = Graphics_GetSavedDrawSettings();
    std::string t;
    // The braced list needs one common type, so the flags stand apart from the floats and the fog
    // colour below. Graphics_TransformStackEmpty() is the one trace of the transform stack here: a
    // push onto a stack that already holds something does not show in this part.
    for (bool flag : {Graphics3DModeFlag, HandSetProjectionFlag, Graphics_TransformStackEmpty(), d.hiddenWanted,
                      d.perspectiveWanted, d.fogOn, ShaderLights.lighting})
        Put(&t, flag);
    for (float f : {CurrentDrawDepth, d.fogStart, d.fogEnd}) Put(&t, f);
    Put(&t, d.fogColour);
    s.push_back({"3D and draw settings", t});
    const Primitive3DStaging& staging = Primitive3D_GetStaging();
    std::string p;
    for (int32_t v : {staging.kind, staging.textureId, staging.count}) Put(&p, v);
    // Just the first staging.count vertices are taken, so leftovers of an earlier primitive beyond
    // the count cannot make two equal states look different.
    PutVertices(&p, staging.vertices, staging.count);
    s.push_back({"staging", p});
    std::string c;
    PutVertices(&c, capture.triangles, capture.triangleCount);
    PutVertices(&c, capture.lines, capture.lineCount);
    PutVertices(&c, capture.points, capture.pointCount);
    s.push_back({"recorded", c});
    std::string l;
    Put(&l, RendererLights);
    Put(&l, ShaderLights.ambient);
    Put(&l, ShaderLights.direction);
    Put(&l, ShaderLights.position);
    Put(&l, ShaderLights.colour);
    Put(&l, ShaderLights.enabled);
    Put(&l, ShaderLights.kind);
    s.push_back({"lights", l});
    std::string o;
    // Three slots are enough for the cases: StartWorld makes model 0 and the d3d_model_create case
    // adds model 1, so a stray further model would show in slot 2.
    for (int32_t index = 0; index < 3; ++index) {
        const C3DModel* model = Model_Get(index);
        // The presence byte goes in before the skip, so a destroyed model and an existing but
        // empty one give different bytes.
        Put(&o, model != nullptr);
        if (model == nullptr) continue;
        Put(&o, model->RecordingCount());
        // Reads the commands as one contiguous run of 44 bytes apiece. The number has to follow
        // the size of a model command if its layout changes, or the comparison covers too little
        // or runs past the end.
        o.append(reinterpret_cast<const char*>(model->Commands()), size_t(model->CommandCount()) * 44);
    }
    s.push_back({"models", o});
    return s;
}

// One built-in to compare: args go through the table as script reals, while direct calls the back
// end with those same values already converted by hand. A wrong conversion or a swapped argument
// in the built-in then shows as a difference between the two runs.
struct SCase {
    const char* name;
    std::vector<double> args;
    std::function<void()> direct;
    // Optional; an empty function means the case starts from the plain world. It runs before the
    // recorder is put in place, so whatever it emits stays out of the snapshot.
    std::function<void()> prepare;
};

// SetUp asserts that the texture it creates gets this id, so the cases can name it as a constant.
constexpr int32_t kTexture = 0;   // the one texture the world holds

// Lists the built-ins whose effect a snapshot can show. The "color" spellings are left to the test
// that proves them equal to their "colour" twins, and the stack-empty query, d3d_transform_vertex
// and the four model load and save calls have tests of their own further down.
std::vector<SCase> Cases()
{
    // Without 3D mode on beforehand, d3d_end would have nothing to switch off and would fail the
    // check that a case changes something.
    const auto on3D = [] { Graphics_Set3DMode(true); };
    // Opens a primitive of kind 1 for the vertex cases to add to. The -1 stands for no texture,
    // the same value d3d_primitive_begin is expected to pass on.
    const auto begin = [] { Primitive3D_Begin(1, -1); };
    // Four vertices at (0,0), (1,1), (2,4) and (3,9), at a height of 1. They lie on a parabola, so
    // no three are in line and the triangles that d3d_primitive_end emits have an area.
    const auto strip = [] {
        Primitive3D_Begin(5, -1);
        for (int32_t i = 0; i < 4; ++i) Primitive3D_VertexColour(float(i), float(i * i), 1, 0xFF, 1);
    };
    // Leaves a translation on the stack and a scaling as the current transform. Since the two
    // differ, pop and top visibly change the matrix, while clear and discard empty a stack of one.
    // For the add cases the current transform is not the identity, so adding gives another result
    // than setting.
    const auto pushed = [] {
        Graphics_TransformSetTranslation(1, 2, 3);
        Graphics_TransformStackPush();
        Graphics_TransformSetScaling(2, 2, 2);
    };
    // Gives model 0 one command, so that clearing has something to drop and drawing has something
    // to replay.
    const auto filled = [] { Model_Vertex(0, 1, 2, 3); };
    // The values are picked to expose conversions and argument order. 0.4 must arrive as false and
    // 0.6 as true, and a fog colour of 255.6 must arrive as 256. Script order differs from
    // back-end order in places: d3d_draw_cylinder takes its texture seventh and its closed flag
    // and step count last, where Shape3D_Cylinder takes these three first; d3d_model_draw has its
    // texture last, Model_Draw second.
    return {
        {"d3d_start", {}, [] { Graphics_Set3DMode(true); }, {}},
        {"d3d_end", {}, [] { Graphics_Set3DMode(false); }, on3D},
        {"d3d_set_perspective", {0}, [] { Graphics_SetPerspective(false); }, {}},
        {"d3d_set_hidden", {0.4}, [] { Graphics_SetHidden(false); }, on3D},
        {"d3d_set_depth", {123.5}, [] { Graphics_SetDepth(123.5f); }, on3D},
        {"d3d_set_shading", {0}, [] { Graphics_SetShading(false); }, {}},
        {"d3d_set_fog", {1, 255.6, 10.5, 40000}, [] { Graphics_SetFog(true, 256, 10.5f, 40000.0f); }, {}},
        {"d3d_set_culling", {0.6}, [] { Graphics_SetCulling(true); }, {}},
        {"d3d_set_zwriteenable", {0}, [] { Graphics_SetZWriteEnable(false); }, {}},
        {"d3d_primitive_begin", {5}, [] { Primitive3D_Begin(5, -1); }, {}},
        {"d3d_primitive_begin_texture", {4, kTexture}, [] { Primitive3D_Begin(4, kTexture); }, {}},
        {"d3d_primitive_end", {}, [] { Primitive3D_End(); }, strip},
        {"d3d_vertex", {1, 2, 3}, [] { Primitive3D_Vertex(1, 2, 3); }, begin},
        {"d3d_vertex_colour", {1, 2, 3, 0x123456, 0.5}, [] { Primitive3D_VertexColour(1, 2, 3, 0x123456, 0.5f); },
         begin},
        {"d3d_vertex_texture", {1, 2, 3, 4, 5}, [] { Primitive3D_VertexTexture(1, 2, 3, 4, 5); }, begin},
        {"d3d_vertex_texture_colour", {1, 2, 3, 4, 5, 0xABCDEF, 0.25},
         [] { Primitive3D_VertexTextureColour(1, 2, 3, 4, 5, 0xABCDEF, 0.25f); }, begin},
        {"d3d_vertex_normal", {1, 2, 3, 4, 5, 6}, [] { Primitive3D_VertexNormal(1, 2, 3, 4, 5, 6); }, begin},
        {"d3d_vertex_normal_colour", {1, 2, 3, 4, 5, 6, 0x010203, 0.75},
         [] { Primitive3D_VertexNormalColour(1, 2, 3, 4, 5, 6, 0x010203, 0.75f); }, begin},
        {"d3d_vertex_normal_texture", {1, 2, 3, 4, 5, 6, 7, 8},
         [] { Primitive3D_VertexNormalTexture(1, 2, 3, 4, 5, 6, 7, 8); }, begin},
        {"d3d_vertex_normal_texture_colour", {1, 2, 3, 4, 5, 6, 7, 8, 0x0F0F0F, 1},
         [] { Primitive3D_VertexNormalTextureColour(1, 2, 3, 4, 5, 6, 7, 8, 0x0F0F0F, 1); }, begin},
        {"d3d_draw_block", {1, 2, 3, 4, 6, 8, kTexture, 2, 3},
         [] { Shape3D_Block(kTexture, 1, 2, 3, 4, 6, 8, 2, 3); }, {}},
        {"d3d_draw_cylinder", {1, 2, 3, 4, 6, 8, -1, 2, 3, 1, 24},
         [] { Shape3D_Cylinder(-1, true, 24, 1, 2, 3, 4, 6, 8, 2, 3); }, {}},
        {"d3d_draw_cone", {1, 2, 3, 4, 6, 8, kTexture, 2, 3, 0, 7},
         [] { Shape3D_Cone(kTexture, false, 7, 1, 2, 3, 4, 6, 8, 2, 3); }, {}},
        {"d3d_draw_ellipsoid", {1, 2, 3, 4, 6, 8, -1, 2, 3, 9},
         [] { Shape3D_Ellipsoid(-1, 9, 1, 2, 3, 4, 6, 8, 2, 3); }, {}},
        {"d3d_draw_wall", {1, 2, 3, 4, 6, 8, -1, 2, 3}, [] { Shape3D_Wall(-1, 1, 2, 3, 4, 6, 8, 2, 3); }, {}},
        {"d3d_draw_floor", {1, 2, 3, 4, 6, 8, kTexture, 2, 3},
         [] { Shape3D_Floor(kTexture, 1, 2, 3, 4, 6, 8, 2, 3); }, {}},
        {"d3d_set_projection", {1, 2, 3, 4, 5, 6, 0, 0, 1},
         [] { Graphics_SetProjection(1, 2, 3, 4, 5, 6, 0, 0, 1); }, {}},
        {"d3d_set_projection_ext", {1, 2, 3, 4, 5, 6, 0, 0, 1, 60, 1.5, 1, 1000},
         [] { Graphics_SetProjectionExt(1, 2, 3, 4, 5, 6, 0, 0, 1, 60, 1.5f, 1, 1000); }, {}},
        {"d3d_set_projection_ortho", {10, 20, 300, 200, 30},
         [] { Graphics_SetProjectionOrtho(10, 20, 300, 200, 30); }, {}},
        {"d3d_set_projection_perspective", {10, 20, 300, 200, 30},
         [] { Graphics_SetProjectionPerspective(10, 20, 300, 200, 30); }, {}},
        {"d3d_transform_set_identity", {}, [] { Graphics_TransformSetIdentity(); }, pushed},
        {"d3d_transform_set_translation", {1, 2, 3}, [] { Graphics_TransformSetTranslation(1, 2, 3); }, {}},
        {"d3d_transform_set_scaling", {1, 2, 3}, [] { Graphics_TransformSetScaling(1, 2, 3); }, {}},
        {"d3d_transform_set_rotation_x", {30}, [] { Graphics_TransformSetRotationX(30); }, {}},
        {"d3d_transform_set_rotation_y", {30}, [] { Graphics_TransformSetRotationY(30); }, {}},
        {"d3d_transform_set_rotation_z", {30}, [] { Graphics_TransformSetRotationZ(30); }, {}},
        {"d3d_transform_set_rotation_axis", {1, 2, 3, 40}, [] { Graphics_TransformSetRotationAxis(1, 2, 3, 40); }, {}},
        {"d3d_transform_add_translation", {1, 2, 3}, [] { Graphics_TransformAddTranslation(1, 2, 3); }, pushed},
        {"d3d_transform_add_scaling", {1, 2, 3}, [] { Graphics_TransformAddScaling(1, 2, 3); }, pushed},
        {"d3d_transform_add_rotation_x", {30}, [] { Graphics_TransformAddRotationX(30); }, pushed},
        {"d3d_transform_add_rotation_y", {30}, [] { Graphics_TransformAddRotationY(30); }, pushed},
        {"d3d_transform_add_rotation_z", {30}, [] { Graphics_TransformAddRotationZ(30); }, pushed},
        {"d3d_transform_add_rotation_axis", {1, 2, 3, 40}, [] { Graphics_TransformAddRotationAxis(1, 2, 3, 40); },
         pushed},
        {"d3d_transform_stack_clear", {}, [] { Graphics_TransformStackClear(); }, pushed},
        {"d3d_transform_stack_push", {}, [] { Graphics_TransformStackPush(); }, {}},
        {"d3d_transform_stack_pop", {}, [] { Graphics_TransformStackPop(); }, pushed},
        {"d3d_transform_stack_top", {}, [] { Graphics_TransformStackTop(); }, pushed},
        {"d3d_transform_stack_discard", {}, [] { Graphics_TransformStackDiscard(); }, pushed},
        {"d3d_model_create", {}, [] { Model_Create(); }, {}},
        {"d3d_model_destroy", {0}, [] { Model_Destroy(0); }, {}},
        {"d3d_model_clear", {0}, [] { Model_Clear(0); }, filled},
        {"d3d_model_draw", {0, 1, 2, 3, kTexture}, [] { Model_Draw(0, kTexture, 1, 2, 3); }, filled},
        {"d3d_model_primitive_begin", {0, 4}, [] { Model_PrimitiveBegin(0, 4); }, {}},
        {"d3d_model_primitive_end", {0}, [] { Model_PrimitiveEnd(0); }, {}},
        {"d3d_model_vertex", {0, 1, 2, 3}, [] { Model_Vertex(0, 1, 2, 3); }, {}},
        {"d3d_model_vertex_colour", {0, 1, 2, 3, 0x123456, 0.5},
         [] { Model_VertexColour(0, 1, 2, 3, 0x123456, 0.5f); }, {}},
        {"d3d_model_vertex_texture", {0, 1, 2, 3, 4, 5}, [] { Model_VertexTexture(0, 1, 2, 3, 4, 5); }, {}},
        {"d3d_model_vertex_texture_colour", {0, 1, 2, 3, 4, 5, 6, 0.5},
         [] { Model_VertexTextureColour(0, 1, 2, 3, 4, 5, 6, 0.5f); }, {}},
        {"d3d_model_vertex_normal", {0, 1, 2, 3, 4, 5, 6}, [] { Model_VertexNormal(0, 1, 2, 3, 4, 5, 6); }, {}},
        {"d3d_model_vertex_normal_colour", {0, 1, 2, 3, 4, 5, 6, 7, 0.5},
         [] { Model_VertexNormalColour(0, 1, 2, 3, 4, 5, 6, 7, 0.5f); }, {}},
        {"d3d_model_vertex_normal_texture", {0, 1, 2, 3, 4, 5, 6, 7, 8},
         [] { Model_VertexNormalTexture(0, 1, 2, 3, 4, 5, 6, 7, 8); }, {}},
        {"d3d_model_vertex_normal_texture_colour", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5},
         [] { Model_VertexNormalTextureColour(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5f); }, {}},
        {"d3d_model_block", {0, 1, 2, 3, 4, 5, 6, 7, 8}, [] { Model_Block(0, 1, 2, 3, 4, 5, 6, 7, 8); }, {}},
        {"d3d_model_cylinder", {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 24},
         [] { Model_Cylinder(0, 1, 2, 3, 4, 5, 6, 7, 8, true, 24); }, {}},
        {"d3d_model_cone", {0, 1, 2, 3, 4, 5, 6, 7, 8, 0.7, 5}, [] { Model_Cone(0, 1, 2, 3, 4, 5, 6, 7, 8, true, 5); },
         {}},
        {"d3d_model_ellipsoid", {0, 1, 2, 3, 4, 5, 6, 7, 8, 13},
         [] { Model_Ellipsoid(0, 1, 2, 3, 4, 5, 6, 7, 8, 13); }, {}},
        {"d3d_model_wall", {0, 1, 2, 3, 4, 5, 6, 7, 8}, [] { Model_Wall(0, 1, 2, 3, 4, 5, 6, 7, 8); }, {}},
        {"d3d_model_floor", {0, 1, 2, 3, 4, 5, 6, 7, 8}, [] { Model_Floor(0, 1, 2, 3, 4, 5, 6, 7, 8); }, {}},
        {"d3d_light_define_ambient", {0x102030}, [] { Light_ScriptDefineAmbient(0x102030); }, {}},
        {"d3d_light_define_direction", {1, 1, 2, 3, 0xFF},
         [] { Light_ScriptDefineDirection(1, 1, 2, 3, 0xFF); }, {}},
        {"d3d_light_define_point", {2, 1, 2, 3, 50, 0xFF00},
         [] { Light_ScriptDefinePoint(2, 1, 2, 3, 50, 0xFF00); }, {}},
        {"d3d_light_enable", {3, 1}, [] { Light_ScriptEnable(3, true); }, {}},
        {"d3d_set_lighting", {1}, [] { Light_ScriptSetLighting(true); }, {}},
        {"Ruvo_EnableAlphaBlend", {7}, [] { CRenderStateManager::SetRenderState(12, 7); }, {}},
        {"draw_enable_alphablend", {1}, [] { CRenderStateManager::SetRenderState(12, 1); }, {}},
    };
}

// Gives each test a freshly reset engine with the classic built-ins registered. StartWorld can be
// called again within a test to return to the same starting state, which is what makes the
// snapshots of two runs comparable.
class D3DBuiltinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs without
        // a GL context; TearDown still runs.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Test_ResetEngine();
        Runner_ShowErrors = false;
        // Comes after the engine reset, as do the other settings here. The file tests read m_log
        // to check the exact text a built-in prints.
        DebugConsole = &m_log;
        Function_D3D_RegisterClassic();
        Test_StartDrawing();
        const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        // The id must be 0, which holds because this is the first texture made after the reset.
        // Creating another texture earlier in SetUp would break kTexture.
        ASSERT_EQ(Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels), kTexture);
        StartWorld();
    }
    void TearDown() override
    {
        Test_ResetEngine();
    }

    // The world every case starts from: what the 3D built-ins reach back
    // at its start, drawing up, one empty model, the texture, and a
    // recorder catching what the 3D primitives emit.
    void StartWorld()
    {
        // Has to come before Model_Create below: with the models gone, the new one gets index 0,
        // the index the model cases use.
        Model_Reset();
        Graphics3D_Reset();
        Primitive3D_Reset();
        Light_Reset();
        Graphics_ResetSavedDrawSettings();
        CRenderStateManager::SetDefaults();
        // Clears state 12, the one both alpha-blend built-ins write, after the defaults are set.
        // The cases store 7 and 1 there, so both count as a change whatever the default is.
        CRenderStateManager::SetRenderState(12, 0);
        float identity[16];
        Matrix_BuildIdentity(identity);
        Graphics_SetMatrices(identity, identity, identity);
        // Sends off what an earlier run left in the batch before the next recorder exists, so it
        // cannot end up in the new run.
        Batch_Flush();
        Graphics_SetDrawColour(0x405060);
        ASSERT_EQ(Model_Create(), 0);
        // Replaces the recorder instead of emptying it, so the counts start from zero. Pointers to
        // the previous one are dead after this; on the first call m_capture is still null.
        GraphicsRecorder_Destroy(m_capture);
        m_capture = GraphicsRecorder_Create(0, -1, nullptr);
    }

    // Plays one case from a fresh world and returns the state it leaves. Both ways share the same
    // preparation, recording and flush, so a difference between two snapshots can come from
    // nothing but the built-in call itself.
    TSnapshot Run(const SCase& c, bool throughBuiltin)
    {
        StartWorld();
        if (c.prepare) c.prepare();
        // Set after prepare, so the recorder catches what the call under test emits and nothing
        // else.
        GraphicsRecorder_Current = m_capture;
        if (throughBuiltin) {
            std::vector<ScriptValue> args;
            for (double a : c.args) args.push_back(ScriptValue::FromReal(a));
            ScriptValue result = Builtin_Call(c.name, args);
            // The result does not matter here, but it is owned by the caller and may hold more
            // than a number, so it is released.
            ScriptValue_Free(&result);
        } else {
            c.direct();
        }
        // The recorder is taken out before the flush and read afterwards; m_capture still owns
        // what it caught.
        GraphicsRecorder_Current = nullptr;
        Batch_Flush();
        return Snapshot(*m_capture);
    }

    // The destructor body runs after TearDown but before the members are destroyed, so the
    // recorder is freed while the GL context still exists.
    ~D3DBuiltinTest() override { GraphicsRecorder_Destroy(m_capture); }

    // Declared first, so the context is built before the other members and destroyed after them.
    CTestGLContext m_gl{16, 16};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
    CBuiltinTableScope m_table;
    // Owned by the fixture: StartWorld swaps it and the destructor frees the last one.
    // GraphicsRecorder_Current merely borrows it during a run.
    GraphicsRecorder* m_capture = nullptr;
};

// Walks the transcribed list and the table side by side, so a built-in that is missing, renamed or
// registered out of order fails at its own index.
TEST_F(D3DBuiltinTest, RegistersTheEightyNineNamesInOrder)
{
    std::istringstream words(kClassicNames);
    std::string name;
    int32_t count = 0, index = 0;
    while (words >> name >> count) {
        // Stops the test before it reads beyond the table when fewer built-ins are registered than
        // the list names.
        ASSERT_LT(index, Code_Function_Table.count);
        const SBuiltinFunction& entry = Code_Function_Table.entries[index];
        EXPECT_EQ(std::string(entry.name), name) << "entry " << index;
        EXPECT_EQ(entry.argumentCount, count) << name;
        // Entries 0 to 86 carry the flag; 87 and 88, the two alpha-blend names, do not.
        EXPECT_EQ(entry.flag, index < 87 ? 1 : 0) << name;
        ++index;
    }
    // Proves that the loop read the whole list and did not stop early at a malformed pair. The
    // next check proves that the table holds nothing beyond the list.
    EXPECT_EQ(index, 89);
    EXPECT_EQ(Code_Function_Table.count, 89);
}

// Names spelled "color" and "colour" are one function, and so are the two
// alpha-blend switches.
TEST_F(D3DBuiltinTest, SpellingsShareOneFunction)
{
    const auto function = [](const std::string& name) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        return Code_Function_Entry(id)->function;
    };
    int32_t pairs = 0;
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const std::string name = Code_Function_Table.entries[i].name;
        // "_color" is not a part of "_colour", where a u stands before the r, so this finds the
        // American spellings alone and each pair is visited once.
        const size_t at = name.find("_color");
        if (at == std::string::npos) continue;
        std::string other = name;
        // Swaps six characters for seven: d3d_vertex_color becomes d3d_vertex_colour, and a name
        // with more text in front, such as d3d_model_vertex_normal_color, works the same way.
        other.replace(at, 6, "_colour");
        EXPECT_EQ(function(name), function(other)) << name;
        ++pairs;
    }
    // Four vertex forms take a colour, once for direct drawing and once for models. Without this
    // count the loop would also pass if it matched no name at all.
    EXPECT_EQ(pairs, 8);
    EXPECT_EQ(function("Ruvo_EnableAlphaBlend"), function("draw_enable_alphablend"));
}

// Each built-in leaves every back end as a direct call of its operation
// with the converted arguments does, and changes something.
TEST_F(D3DBuiltinTest, EachBuiltinReachesItsBackEnd)
{
    const std::vector<SCase> cases = Cases();
    // 89 registered names less 8 second spellings and the 6 built-ins tested elsewhere leave 75. A
    // newly registered built-in needs a case here or a test of its own.
    EXPECT_EQ(cases.size(), 75u);
    for (const SCase& c : cases) {
        // Builds the prepared state without making the call, as the reference for whether the case
        // did anything. Run starts over from StartWorld, so this pass does not leak into the two
        // that follow.
        StartWorld();
        if (c.prepare) c.prepare();
        GraphicsRecorder_Current = m_capture;
        const TSnapshot before = Snapshot(*m_capture);
        GraphicsRecorder_Current = nullptr;

        const TSnapshot direct = Run(c, false);
        const TSnapshot builtin = Run(c, true);
        bool changed = false;
        for (size_t part = 0; part < direct.size(); ++part) {
            // Compares with == inside EXPECT_TRUE, so a failure prints the built-in and the part
            // that differs instead of a long dump of raw bytes.
            EXPECT_TRUE(builtin[part].second == direct[part].second) << c.name << ": " << direct[part].first << " differ";
            changed = changed || before[part].second != direct[part].second;
        }
        // Catches a case whose starting state already equals its result. Such a case would pass
        // the comparison even if the built-in did nothing.
        EXPECT_TRUE(changed) << c.name << " changed nothing";
    }
}

TEST_F(D3DBuiltinTest, ConversionsOfTheArguments)
{
    // Fog: the colour rounded from a real, start and end kept whole
    // however far they reach.
    Builtin_Call("d3d_set_fog", Builtin_Reals({1, 255.4, -70000.5, 40000}));
    // The reference is kept across the second fog call below, and the later checks rely on it
    // showing the new settings.
    const SSavedDrawSettings& d = Graphics_GetSavedDrawSettings();
    EXPECT_TRUE(d.fogOn);
    // 255.4 rounds to 255, or 0x0000FF, and the stored colour has its top byte filled with 0xFF.
    EXPECT_EQ(d.fogColour, 0xFF0000FFu);
    EXPECT_EQ(d.fogStart, -70000.5f);
    EXPECT_EQ(d.fogEnd, 40000.0f);
    // 65535.5 rounds up to 65536, or 0x010000; cutting off the fraction would give 0x00FFFF
    // instead. The colour is stored even though the same call turns fog off.
    Builtin_Call("d3d_set_fog", Builtin_Reals({0, 65535.5, 0, 1}));
    EXPECT_FALSE(d.fogOn);
    EXPECT_EQ(d.fogColour, 0xFF010000u);

    // A colour keeps its low bits; alpha is clamped into the top byte.
    Builtin_Call("d3d_primitive_begin", Builtin_Reals({1}));
    Builtin_Call("d3d_vertex_colour", Builtin_Reals({1, 2, 3, 0x1000000 + 0x2040, 2.0}));
    EXPECT_EQ(Primitive3D_GetStaging().vertices[0].colour, 0xFF002041u);

    // On/off flags are true above 0.5.
    Builtin_Call("d3d_set_culling", Builtin_Reals({0.5}));
    // Exactly 0.5 still counts as off. State 8 holds the culling mode, which reads 0 when off and
    // 2 when on.
    EXPECT_EQ(CRenderStateManager::GetRenderState(8), 0u);
    Builtin_Call("d3d_set_culling", Builtin_Reals({0.51}));
    EXPECT_EQ(CRenderStateManager::GetRenderState(8), 2u);
}

TEST_F(D3DBuiltinTest, Results)
{
    // Called twice on purpose: starting when 3D is already on, or ending when it is already off,
    // answers 1 as well.
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Builtin_Call("d3d_start").real, 1.0);
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Builtin_Call("d3d_end").real, 1.0);

    EXPECT_EQ(Builtin_Call("d3d_transform_stack_empty").real, 1.0);
    // On an empty stack, pop, top and discard answer 0 rather than fail.
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_pop").real, 0.0);
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_top").real, 0.0);
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_discard").real, 0.0);
    // The stack takes exactly kTransformStackSize pushes; the one after that is refused with 0.
    // The three calls that follow succeed because the refused push left the stack full.
    for (int32_t i = 0; i < kTransformStackSize; ++i) EXPECT_EQ(Builtin_Call("d3d_transform_stack_push").real, 1.0);
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_push").real, 0.0);
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_empty").real, 0.0);
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_top").real, 1.0);
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_discard").real, 1.0);
    EXPECT_EQ(Builtin_Call("d3d_transform_stack_pop").real, 1.0);

    // Setting replaces whatever transform the stack calls left behind, so the result below depends
    // on these two calls alone.
    Builtin_Call("d3d_transform_set_rotation_z", Builtin_Reals({90}));
    Builtin_Call("d3d_transform_add_translation", Builtin_Reals({10, 0, 5}));
    ScriptValue point = Builtin_Call("d3d_transform_vertex", Builtin_Reals({1, 0, 0}));
    ASSERT_EQ(point.Kind(), KIND_ARRAY);
    ASSERT_EQ(point.arr->rows[0].length, 3);
    // The point (1, 0, 0) is turned by 90 degrees to (0, -1, 0) and then moved by (10, 0, 5),
    // giving (10, -1, 5). With the translation applied first it would come out as (0, -11, 5), so
    // this fixes both the direction of the turn and the order of adding.
    const double want[3] = {10, -1, 5};
    // The turn is computed in floating point, where the cosine of 90 degrees is not exactly zero,
    // hence the tolerance.
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(point.arr->rows[0].elements[i].real, want[i], 1e-5);
    ScriptValue_Free(&point);

    // Model 0 already exists from StartWorld, so the new one is 1. Once 0 is destroyed, its index
    // is handed out again.
    EXPECT_EQ(Builtin_Call("d3d_model_create").real, 1.0);
    Builtin_Call("d3d_model_destroy", Builtin_Reals({0}));
    EXPECT_EQ(Builtin_Call("d3d_model_create").real, 0.0);
}

// What the game does at start: six switches off, leaving the render
// states the manager reads back.
TEST_F(D3DBuiltinTest, TheGamesSixSwitches)
{
    // 3D mode and lighting go on first, so that the checks for unlit drawing and no depth test see
    // a real change and not just the starting state.
    Builtin_Call("d3d_start");
    Builtin_Call("d3d_set_lighting", Builtin_Reals({1}));
    for (const char* name : {"d3d_set_shading", "d3d_set_lighting", "d3d_set_depth", "d3d_set_hidden",
                             "d3d_set_perspective", "d3d_set_zwriteenable"})
        Builtin_Call(name, Builtin_Reals({0}));
    EXPECT_EQ(CRenderStateManager::GetRenderState(3), 1u);   // flat shading
    EXPECT_EQ(CRenderStateManager::GetRenderState(21), 0u);  // no lighting
    EXPECT_EQ(CRenderStateManager::GetRenderState(1), 0u);   // no depth test
    EXPECT_EQ(CRenderStateManager::GetRenderState(4), 0u);   // no depth writes
    EXPECT_EQ(CurrentDrawDepth, 0.0f);
    EXPECT_FALSE(Graphics_GetSavedDrawSettings().hiddenWanted);
    EXPECT_FALSE(Graphics_GetSavedDrawSettings().perspectiveWanted);
    EXPECT_FALSE(ShaderLights.lighting);
}

// Model files live in the save area; loading also finds the game's own.
class D3DModelFileTest : public D3DBuiltinTest {
protected:
    // The engine reset forgets the folders: they are pinned after it.
    void SetUp() override
    {
        D3DBuiltinTest::SetUp();
        // Two separate folders under one temporary root, so a test can tell whether a file came
        // from the save area or from the game.
        ASSERT_TRUE(Platform_SetGameDirectory(m_root.File("game").c_str()));
        ASSERT_TRUE(Platform_SetSaveDirectory(m_root.File("save").c_str()));
    }
    void TearDown() override
    {
        // Drops the pinned folders before the base teardown, so that later tests do not go on
        // using paths inside this test's temporary root.
        Platform_MarkFoldersStale();
        D3DBuiltinTest::TearDown();
    }

    // Calls a built-in that takes a model index and a file name. The second argument starts as a
    // plain number, so it is a valid value when the string is stored in it; the string is then
    // owned here and freed after the call, while the number in the first needs no release.
    ScriptValue Call(const char* name, double index, const char* file)
    {
        std::vector<ScriptValue> args = {ScriptValue::FromReal(index), ScriptValue::FromReal(0)};
        ScriptValue_SetString(&args[1], file);
        ScriptValue result = Builtin_Call(name, args);
        ScriptValue_Free(&args[1]);
        return result;
    }
    // Makes the parent folders first, since opening a file does not create them. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before the next
    // call reads it; binary mode keeps the line ends as written.
    static void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    CTempDir m_root;
};

TEST_F(D3DModelFileTest, SaveAndLoadThroughTheSaveArea)
{
    Model_Cylinder(0, 0, 0, 0, 1, 1, 2, 1, 1, true, 24);
    // The test does not create the "models" folder itself, so saving has to make it.
    EXPECT_EQ(Call("d3d_model_save", 0, "models/tube.txt").real, 1.0);
    EXPECT_EQ(ReadWholeFile(m_root.File("save/models/tube.txt")).substr(0, 9), "100\n1\n11 ");

    const int32_t copy = Model_Create();
    EXPECT_EQ(Call("d3d_model_load", copy, "models/tube.txt").real, 1.0);
    ASSERT_EQ(Model_Get(copy)->CommandCount(), 1);
    // The ten values follow the order of the arguments after the model index: two corners, two
    // repeats, the closed flag and the step count. The step count is therefore values[9], and it
    // is kept as an integer.
    EXPECT_EQ(Model_Get(copy)->Commands()[0].values[9].i, 24);

    // The game's read-only files are found too.
    Write(m_root.File("game/box.txt"), "100\n1\n10 0 0 0 1 1 1 1 1\n");
    EXPECT_EQ(Call("d3d_model_load", copy, "box.txt").real, 1.0);
    // The copy held the cylinder until now. Finding a block in first place shows that loading
    // replaces the commands instead of adding to them.
    EXPECT_EQ(Model_Get(copy)->Commands()[0].type, MODEL_BLOCK);
}

// A missing file answers 0 with one line; a file that is no model answers
// 0 too and leaves the model empty.
TEST_F(D3DModelFileTest, FilesThatAreNoModels)
{
    // Whatever was logged during set-up is dropped, so the message can be compared as a whole.
    m_log.text.clear();
    EXPECT_EQ(Call("d3d_model_load", 0, "nowhere.txt").real, 0.0);
    EXPECT_EQ(m_log.text, "d3d_model_load - unable to find file nowhere.txt\n");

    Write(m_root.File("save/notes.txt"), "hello\n1\n2 1 2 3\n");
    // Puts a command in the model first; otherwise the count of 0 below would hold even if the
    // failed load left the model alone.
    Model_Vertex(0, 1, 2, 3);
    EXPECT_EQ(Call("d3d_model_load", 0, "notes.txt").real, 0.0);
    EXPECT_EQ(Model_Get(0)->CommandCount(), 0);
    // No model at that index: nothing read.
    Write(m_root.File("save/good.txt"), "100\n0\n");
    // The same file fails for index 7 and then loads for index 0, so the 0 answered here is due to
    // the index and not the file. A model of zero commands is a valid one.
    EXPECT_EQ(Call("d3d_model_load", 7, "good.txt").real, 0.0);
    EXPECT_EQ(Call("d3d_model_load", 0, "good.txt").real, 1.0);
}

TEST_F(D3DModelFileTest, BufferRoundTrip)
{
    Model_Wall(0, 0, 0, 0, 4, 0, 2, 1, 1);
    // Starts at 8 bytes, too few for a saved model, so saving depends on the buffer being able to
    // grow.
    const int32_t buffer = Buffer_CreateOfType(8, BUFFER_GROW, 1);
    EXPECT_EQ(Builtin_Call("d3d_model_save_buffer", Builtin_Reals({0, double(buffer)})).real, 1.0);
    const int32_t copy = Model_Create();
    m_log.text.clear();
    // The buffer is not rewound between saving and loading, so the load has to find the start of
    // the model by itself.
    EXPECT_EQ(Builtin_Call("d3d_model_load_buffer", Builtin_Reals({double(copy), double(buffer)})).real, 1.0);
    // This built-in logs a line even when it succeeds, and the exact text is part of what is
    // checked.
    EXPECT_EQ(m_log.text, "Calling d3d_model_load_buffer\n");
    ASSERT_EQ(Model_Get(copy)->CommandCount(), 1);
    // values[3] is the second corner's x, 4 in the wall above, and is read as a float, unlike the
    // step count of a cylinder.
    EXPECT_EQ(Model_Get(copy)->Commands()[0].values[3].f, 4.0f);
    EXPECT_EQ(Builtin_Call("d3d_model_load_buffer", Builtin_Reals({double(copy), 99})).real, 0.0);
}

}  // namespace
