/*
 * Connects the classic 3D script names to the graphics, primitive, model and light modules, which
 * hold the actual state. Where a script's arguments match an operation's parameters, the table
 * binds the name straight to it through ZQOperation. The other built-ins have a body that reads
 * all its arguments first, asks ZQArgumentsRejected once and only then acts, so a refused call has
 * no partial effect. Models are written to the save area and looked for there before the game's
 * own files. The light built-ins are whole functions with external linkage, so another
 * registration can use them under different names.
 */
#include "Function/Function_D3D.h"

#include <cmath>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_Texture.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Primitive3D.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/Console.h"
#include "Support/LoadSave.h"

namespace {

// Render state 12: blending on (non-zero) or off.
constexpr int32_t kBlendEnableState = 12;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// A texture argument: -1, a texture id or a page entry's handle. Whatever
// else it holds is refused by the texture module's one check where it is
// used, never taken for an address.
int64_t ReadTexture(const ScriptValue* args, int32_t index)
{
    // Kept at 64 bits so that a page entry's handle is not cut short on its way to the texture
    // module.
    return int64_t(ZQGetPtrOrInt(args, index));
}

// A colour given as a real, to the nearest integer; its low 32 bits are
// the colour word. A value no integer is near gives black.
uint32_t RoundedColour(double value)
{
    // The test is written as a negated less-than so that NaN, which fails every comparison, also
    // ends up here. The limit lies just below 2 to the power 63, about 9.22e18, so llrint is never
    // given a value outside its range.
    if (!(std::fabs(value) < 9.0e18)) return 0;
    // Going through uint64_t makes the cut to 32 bits well defined for negative values: -1.0
    // becomes 0xFFFFFFFF. A value of 16711679.6 rounds up to 16711680, which is 0xFF0000, where a
    // plain cast would have dropped the fraction.
    return uint32_t(uint64_t(std::llrint(value)));
}

// ============================================================ state switches

bool Start3D() { return Graphics_Set3DMode(true); }
// Start3D and End3D fix the mode flag so that each is an operation without parameters, matching
// built-ins registered with 0 arguments.
bool End3D() { return Graphics_Set3DMode(false); }

// Start and end stay floats all the way to the fog state: far fog lies
// well beyond what 16 bits hold.
void F_D3dSetFog(ScriptValue*, ScriptValue* args)
{
    const bool on = ZQGetBool(args, 0);
    // Read as a real and not as an integer, so that RoundedColour decides how fractions and
    // out-of-range values are treated.
    const double colour = ZQGetReal(args, 1);
    const float start = ZQGetFloat(args, 2);
    const float end = ZQGetFloat(args, 3);
    // One check after the last read covers all four arguments. If it refuses, the previous fog
    // settings stay in force.
    if (!ZQArgumentsRejected()) Graphics_SetFog(on, RoundedColour(colour), start, end);
}

// The value is passed on as given and not reduced to 0 or 1, so 2 or -1 also turns blending on.
void EnableAlphaBlend(int32_t value) { CRenderStateManager::SetRenderState(kBlendEnableState, uint32_t(value)); }

// ============================================================ primitives

void BeginUntextured(int32_t kind) { Primitive3D_Begin(kind, kTextureHandleNone); }

// The textured counterpart of BeginUntextured. It needs its own body because the texture argument
// has to go through ReadTexture.
void F_D3dPrimitiveBeginTexture(ScriptValue*, ScriptValue* args)
{
    const int32_t kind = ZQGetInt32(args, 0);
    const int64_t texture = ReadTexture(args, 1);
    if (!ZQArgumentsRejected()) Primitive3D_Begin(kind, texture);
}

// The shapes' common arguments: the two corners, the texture, the repeats.
struct SShapeArgs {
    // The corners are kept as given. Nothing here sorts them, so x1 may be greater than x2 when
    // they reach the shape.
    float x1, y1, z1, x2, y2, z2;
    int64_t texture;
    float hrepeat, vrepeat;
};

// Reads arguments 0 to 8 and does not check for rejection; each caller does that after reading its
// own extras. This fixes the registered counts: 9 for the flat shapes, 10 for the ellipsoid with
// its steps, and 11 for the round shapes with closed and steps.
SShapeArgs ReadShape(const ScriptValue* args)
{
    SShapeArgs s{};
    s.x1 = ZQGetFloat(args, 0);
    s.y1 = ZQGetFloat(args, 1);
    s.z1 = ZQGetFloat(args, 2);
    s.x2 = ZQGetFloat(args, 3);
    s.y2 = ZQGetFloat(args, 4);
    s.z2 = ZQGetFloat(args, 5);
    s.texture = ReadTexture(args, 6);
    s.hrepeat = ZQGetFloat(args, 7);
    s.vrepeat = ZQGetFloat(args, 8);
    return s;
}

using TFlatShape = void (*)(int64_t, float, float, float, float, float, float, float, float);
using TRoundShape = void (*)(int64_t, bool, int32_t, float, float, float, float, float, float, float, float);

// Block, wall and floor.
template <TFlatShape Shape>
void F_D3dDrawFlat(ScriptValue*, ScriptValue* args)
{
    // The shape is a template argument, so each one gets its own function with the plain body
    // signature the table needs, and no shape has to be looked up at run time.
    const SShapeArgs s = ReadShape(args);
    if (!ZQArgumentsRejected()) Shape(s.texture, s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.hrepeat, s.vrepeat);
}

// Cylinder and cone: closed and steps follow the repeats.
template <TRoundShape Shape>
void F_D3dDrawRound(ScriptValue*, ScriptValue* args)
{
    const SShapeArgs s = ReadShape(args);
    const bool closed = ZQGetBool(args, 9);
    const int32_t steps = ZQGetInt32(args, 10);
    // The order changes here: scripts give closed and steps last, as arguments 9 and 10, but the
    // shape functions take them right after the texture.
    if (!ZQArgumentsRejected())
        Shape(s.texture, closed, steps, s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.hrepeat, s.vrepeat);
}

// An ellipsoid has no closed flag, so steps moves up to argument 9 and the body cannot share the
// round template.
void F_D3dDrawEllipsoid(ScriptValue*, ScriptValue* args)
{
    const SShapeArgs s = ReadShape(args);
    const int32_t steps = ZQGetInt32(args, 9);
    if (!ZQArgumentsRejected())
        Shape3D_Ellipsoid(s.texture, steps, s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.hrepeat, s.vrepeat);
}

// ============================================================ camera and world transform

void F_D3dTransformVertex(ScriptValue* result, ScriptValue* args)
{
    float x = ZQGetFloat(args, 0);
    float y = ZQGetFloat(args, 1);
    float z = ZQGetFloat(args, 2);
    // A refused call returns before the result is touched, so no array is made from bad
    // coordinates.
    if (ZQArgumentsRejected()) return;
    // Transforms the three floats in place, so they hold the new position from here on. They are
    // then widened to doubles because the result array takes reals.
    Graphics_TransformVertex(&x, &y, &z);
    const double point[3] = {x, y, z};
    Graphics_ResultArrayOfReals(result, 3, point);
}

// ============================================================ models

// The file a model is read from: the save area's copy when there is one,
// else the game's read-only one. False when neither holds it.
bool FindModelFile(const char* name, char (&path)[kLoadSavePathCapacity])
{
    // Checking the save area first lets a model the game has saved take the place of one shipped
    // under the same name. The path is filled in only when the function returns true, so callers
    // must not use it otherwise.
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_MapSavePath(path, name);
        return true;
    }
    if (LoadSave_BundleFileExists(name)) {
        LoadSave_MapBundlePath(path, name);
        return true;
    }
    return false;
}

// 1 when the file was found and read as a model, else 0.
void F_D3dModelLoad(ScriptValue* result, ScriptValue* args)
{
    // Set before anything can fail, so each early return below already answers 0.
    SetReal(result, 0.0);
    const int32_t index = ZQGetInt32(args, 0);
    const char* name = ZQGetString(args, 1);
    if (ZQArgumentsRejected()) return;
    // Keeps a null name away from the file lookups and from the %s in the message below.
    if (name == nullptr) name = "";
    char path[kLoadSavePathCapacity];
    // A missing file is only noted on the console and answered with 0; the script carries on, and
    // Model_Load is not called for that index.
    if (!FindModelFile(name, path)) {
        DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
        return;
    }
    // A file that was found can still fail to read as a model, which also gives 0. The script
    // cannot tell the two cases apart by the result, but only a missing file prints this message.
    SetReal(result, Model_Load(index, path) ? 1.0 : 0.0);
}

// Models are always saved into the save area. 1 when written.
void F_D3dModelSave(ScriptValue* result, ScriptValue* args)
{
    // As in loading, 0 is set first so that a refused call reports that nothing was written.
    SetReal(result, 0.0);
    const int32_t index = ZQGetInt32(args, 0);
    const char* name = ZQGetString(args, 1);
    if (ZQArgumentsRejected()) return;
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name != nullptr ? name : "");
    // The name may contain folders that do not exist yet in the save area, so they have to be made
    // before Model_Save opens the file.
    File_CreateParentDirectory(path);
    SetReal(result, Model_Save(index, path) ? 1.0 : 0.0);
}

// Adds a console trace and passes both arguments on unchanged. The buffer form of saving has no
// such wrapper and is bound directly in the table.
bool ModelLoadBuffer(int32_t index, int32_t buffer)
{
    DebugConsole->Output("Calling d3d_model_load_buffer\n");
    return Model_LoadBuffer(index, buffer);
}

// Scripts give the texture last, as argument 4, while Model_Draw takes it second. That reordering
// and the ReadTexture call are why this is a body and not a plain operation row.
void F_D3dModelDraw(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const float x = ZQGetFloat(args, 1);
    const float y = ZQGetFloat(args, 2);
    const float z = ZQGetFloat(args, 3);
    const int64_t texture = ReadTexture(args, 4);
    if (!ZQArgumentsRejected()) Model_Draw(index, texture, x, y, z);
}

// ============================================================ registration

// Bodies that read exactly their registered count of arguments.
#define BODY(name, body, count) {name, ZQBuiltin<body, count>, count, true}
// Operations whose parameters are the built-in's arguments, in order.
#define OPERATION(name, operation, count) {name, ZQOperation<operation>, count, true}
// For functions that already have the full built-in signature and need no wrapper. The light
// built-ins can be named in the table although they are defined below it, because the header
// declares them.
#define FUNCTION(name, function, count) {name, function, count, true}

// In their fixed order; names that share a built-in sit side by side.
const SBuiltinRow kClassicBuiltins[] = {
    OPERATION("d3d_start", Start3D, 0),
    OPERATION("d3d_end", End3D, 0),
    OPERATION("d3d_set_perspective", Graphics_SetPerspective, 1),
    OPERATION("d3d_set_hidden", Graphics_SetHidden, 1),
    OPERATION("d3d_set_depth", Graphics_SetDepth, 1),
    OPERATION("d3d_set_shading", Graphics_SetShading, 1),
    BODY("d3d_set_fog", F_D3dSetFog, 4),
    OPERATION("d3d_set_culling", Graphics_SetCulling, 1),
    OPERATION("d3d_set_zwriteenable", Graphics_SetZWriteEnable, 1),
    OPERATION("d3d_primitive_begin", BeginUntextured, 1),
    BODY("d3d_primitive_begin_texture", F_D3dPrimitiveBeginTexture, 2),
    OPERATION("d3d_primitive_end", Primitive3D_End, 0),
    OPERATION("d3d_vertex", Primitive3D_Vertex, 3),
    OPERATION("d3d_vertex_color", Primitive3D_VertexColour, 5),
    OPERATION("d3d_vertex_colour", Primitive3D_VertexColour, 5),
    OPERATION("d3d_vertex_texture", Primitive3D_VertexTexture, 5),
    OPERATION("d3d_vertex_texture_color", Primitive3D_VertexTextureColour, 7),
    OPERATION("d3d_vertex_texture_colour", Primitive3D_VertexTextureColour, 7),
    OPERATION("d3d_vertex_normal", Primitive3D_VertexNormal, 6),
    OPERATION("d3d_vertex_normal_color", Primitive3D_VertexNormalColour, 8),
    OPERATION("d3d_vertex_normal_colour", Primitive3D_VertexNormalColour, 8),
    OPERATION("d3d_vertex_normal_texture", Primitive3D_VertexNormalTexture, 8),
    OPERATION("d3d_vertex_normal_texture_color", Primitive3D_VertexNormalTextureColour, 10),
    OPERATION("d3d_vertex_normal_texture_colour", Primitive3D_VertexNormalTextureColour, 10),
    BODY("d3d_draw_block", F_D3dDrawFlat<Shape3D_Block>, 9),
    BODY("d3d_draw_cylinder", F_D3dDrawRound<Shape3D_Cylinder>, 11),
    BODY("d3d_draw_cone", F_D3dDrawRound<Shape3D_Cone>, 11),
    BODY("d3d_draw_ellipsoid", F_D3dDrawEllipsoid, 10),
    BODY("d3d_draw_wall", F_D3dDrawFlat<Shape3D_Wall>, 9),
    BODY("d3d_draw_floor", F_D3dDrawFlat<Shape3D_Floor>, 9),
    OPERATION("d3d_set_projection", Graphics_SetProjection, 9),
    OPERATION("d3d_set_projection_ext", Graphics_SetProjectionExt, 13),
    OPERATION("d3d_set_projection_ortho", Graphics_SetProjectionOrtho, 5),
    OPERATION("d3d_set_projection_perspective", Graphics_SetProjectionPerspective, 5),
    OPERATION("d3d_transform_set_identity", Graphics_TransformSetIdentity, 0),
    OPERATION("d3d_transform_set_translation", Graphics_TransformSetTranslation, 3),
    OPERATION("d3d_transform_set_scaling", Graphics_TransformSetScaling, 3),
    OPERATION("d3d_transform_set_rotation_x", Graphics_TransformSetRotationX, 1),
    OPERATION("d3d_transform_set_rotation_y", Graphics_TransformSetRotationY, 1),
    OPERATION("d3d_transform_set_rotation_z", Graphics_TransformSetRotationZ, 1),
    OPERATION("d3d_transform_set_rotation_axis", Graphics_TransformSetRotationAxis, 4),
    OPERATION("d3d_transform_add_translation", Graphics_TransformAddTranslation, 3),
    OPERATION("d3d_transform_add_scaling", Graphics_TransformAddScaling, 3),
    OPERATION("d3d_transform_add_rotation_x", Graphics_TransformAddRotationX, 1),
    OPERATION("d3d_transform_add_rotation_y", Graphics_TransformAddRotationY, 1),
    OPERATION("d3d_transform_add_rotation_z", Graphics_TransformAddRotationZ, 1),
    OPERATION("d3d_transform_add_rotation_axis", Graphics_TransformAddRotationAxis, 4),
    OPERATION("d3d_transform_stack_clear", Graphics_TransformStackClear, 0),
    OPERATION("d3d_transform_stack_empty", Graphics_TransformStackEmpty, 0),
    OPERATION("d3d_transform_stack_push", Graphics_TransformStackPush, 0),
    OPERATION("d3d_transform_stack_pop", Graphics_TransformStackPop, 0),
    OPERATION("d3d_transform_stack_top", Graphics_TransformStackTop, 0),
    OPERATION("d3d_transform_stack_discard", Graphics_TransformStackDiscard, 0),
    BODY("d3d_transform_vertex", F_D3dTransformVertex, 3),
    OPERATION("d3d_model_create", Model_Create, 0),
    OPERATION("d3d_model_destroy", Model_Destroy, 1),
    OPERATION("d3d_model_clear", Model_Clear, 1),
    BODY("d3d_model_load", F_D3dModelLoad, 2),
    BODY("d3d_model_save", F_D3dModelSave, 2),
    OPERATION("d3d_model_load_buffer", ModelLoadBuffer, 2),
    OPERATION("d3d_model_save_buffer", Model_SaveBuffer, 2),
    BODY("d3d_model_draw", F_D3dModelDraw, 5),
    OPERATION("d3d_model_primitive_begin", Model_PrimitiveBegin, 2),
    OPERATION("d3d_model_primitive_end", Model_PrimitiveEnd, 1),
    OPERATION("d3d_model_vertex", Model_Vertex, 4),
    OPERATION("d3d_model_vertex_color", Model_VertexColour, 6),
    OPERATION("d3d_model_vertex_colour", Model_VertexColour, 6),
    OPERATION("d3d_model_vertex_texture", Model_VertexTexture, 6),
    OPERATION("d3d_model_vertex_texture_color", Model_VertexTextureColour, 8),
    OPERATION("d3d_model_vertex_texture_colour", Model_VertexTextureColour, 8),
    OPERATION("d3d_model_vertex_normal", Model_VertexNormal, 7),
    OPERATION("d3d_model_vertex_normal_color", Model_VertexNormalColour, 9),
    OPERATION("d3d_model_vertex_normal_colour", Model_VertexNormalColour, 9),
    OPERATION("d3d_model_vertex_normal_texture", Model_VertexNormalTexture, 9),
    OPERATION("d3d_model_vertex_normal_texture_color", Model_VertexNormalTextureColour, 11),
    OPERATION("d3d_model_vertex_normal_texture_colour", Model_VertexNormalTextureColour, 11),
    OPERATION("d3d_model_block", Model_Block, 9),
    OPERATION("d3d_model_cylinder", Model_Cylinder, 11),
    OPERATION("d3d_model_cone", Model_Cone, 11),
    OPERATION("d3d_model_ellipsoid", Model_Ellipsoid, 10),
    OPERATION("d3d_model_wall", Model_Wall, 9),
    OPERATION("d3d_model_floor", Model_Floor, 9),
    FUNCTION("d3d_light_define_ambient", F_D3dLightDefineAmbient, 1),
    FUNCTION("d3d_light_define_direction", F_D3dLightDefineDirection, 5),
    FUNCTION("d3d_light_define_point", F_D3dLightDefinePoint, 6),
    FUNCTION("d3d_light_enable", F_D3dLightEnable, 2),
    FUNCTION("d3d_set_lighting", F_D3dSetLighting, 1),
    {"Ruvo_EnableAlphaBlend", ZQOperation<EnableAlphaBlend>, 1, false},
    {"draw_enable_alphablend", ZQOperation<EnableAlphaBlend>, 1, false},
};
// Stops the build when a row is added or lost by accident. A deliberate change to the table has to
// update this number as well. Both spellings of color count, since each has its own row.
static_assert(sizeof kClassicBuiltins / sizeof kClassicBuiltins[0] == 89, "the classic interface has 89 names");

#undef BODY
#undef OPERATION
#undef FUNCTION

} // namespace

// The only way into the table from outside, as the rows and most of the bodies have internal
// linkage. The rows are added in one call, which keeps their order.
void Function_D3D_RegisterClassic()
{
    Code_Function_AddRows(kClassicBuiltins);
}

// ============================================================ lights
// Complete built-ins, registered under both their d3d_ and draw_light_
// names.

void F_D3dLightDefineAmbient(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                             ScriptValue* arguments)
{
    // Passes the complete built-in call through, so the ZQOperation wrapper does the argument
    // reading here just as it does for the rows that name it directly.
    ZQOperation<Light_ScriptDefineAmbient>(result, self, other, argumentCount, arguments);
}

// Five arguments in its table row, passed to the light module in script order.
void F_D3dLightDefineDirection(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                               ScriptValue* arguments)
{
    ZQOperation<Light_ScriptDefineDirection>(result, self, other, argumentCount, arguments);
}

// Takes one argument more than the directional form, six in its table row. Any change to the
// parameters of the operation must be matched in that row's count.
void F_D3dLightDefinePoint(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments)
{
    ZQOperation<Light_ScriptDefinePoint>(result, self, other, argumentCount, arguments);
}

// Two arguments in its table row. It stays a named function, not a direct operation row, so that
// both sets of names lead to the same code.
void F_D3dLightEnable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments)
{
    ZQOperation<Light_ScriptEnable>(result, self, other, argumentCount, arguments);
}

// Unlike F_D3dLightEnable, which takes two arguments, this takes a single one and goes to a
// separate operation of the light module.
void F_D3dSetLighting(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments)
{
    ZQOperation<Light_ScriptSetLighting>(result, self, other, argumentCount, arguments);
}
