/*
 * Reads script arguments into 4 x 4 float matrices held in local arrays, computes there and hands
 * the outcome back as script arrays. The usual path of a built-in is to read its arguments, stop
 * if one was rejected, compute, and finish in ResultMatrix. Two pieces of state outlive a call.
 * MatrixStack is shared by the matrix_stack_ functions, and FrustumPlanes is written by
 * frustum_build and read by frustum_test_sphere, so a script has to build the frustum again after
 * it changes the view or the projection.
 */
#include "Function/Function_Matrix.h"

#include <cstdint>
#include <cstring>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Texture.h"
#include "Graphics_API/Graphics_Matrix.h"

// Starts with top 0 but with zeros in entry 0. MatrixStack_Clear has to run before the stack is
// used, because a matrix pushed onto the zeroed base would be multiplied to zeros.
SMatrixStack MatrixStack = {};
// All zeros until frustum_build runs. With zero planes the sum in the sphere test is just the
// radius, so a sphere of positive radius then tests as visible.
float FrustumPlanes[kFrustumPlaneCount][4] = {};

namespace {

constexpr int32_t kMatrixElements = 16;
constexpr int32_t kMatrixTypeCount = 3;   // view, projection, world
constexpr bool kFatal = true;

// ============================================================ matrix values

enum EMatrixArgument { MATRIX_READ, MATRIX_NOT_ARRAY, MATRIX_BAD_ROW };

// The matrix an argument holds: its first row must hold exactly 16 values
// (at least 16 when not `exact`; only the first 16 are read). Each value is
// taken as a real and kept as a float.
EMatrixArgument ReadMatrix(ScriptValue* value, float out[kMatrixElements], bool exact = true)
{
    if (value->Kind() != KIND_ARRAY) return MATRIX_NOT_ARRAY;
    const RefCountedArray* array = value->arr;
    // A missing array counts as a bad row, not as a wrong type; matrix_stack_push reports the two
    // differently.
    if (array == nullptr || array->rowCount < 1) return MATRIX_BAD_ROW;
    const ArrayRow& row = array->rows[0];
    // The length is settled before the loop, so element 15 exists when it is read and a failure
    // leaves out untouched. A row of 15 fails either way, a row of 17 only when exact.
    if (row.length < kMatrixElements || (exact && row.length != kMatrixElements)) return MATRIX_BAD_ROW;
    for (int32_t i = 0; i < kMatrixElements; ++i) out[i] = float(ScriptValue_ToReal(&row.elements[i]));
    return MATRIX_READ;
}

void ResultMatrix(ScriptValue* result, const float m[kMatrixElements])
{
    double values[kMatrixElements];
    // Widening a float to a double is exact, so a matrix given back to a script and read again
    // keeps its values.
    for (int32_t i = 0; i < kMatrixElements; ++i) values[i] = double(m[i]);
    Graphics_ResultArrayOfReals(result, kMatrixElements, values);
}

// `count` float arguments from `first` on.
void ReadFloats(const ScriptValue* args, int32_t first, int32_t count, float* out)
{
    // The loop does not stop at a bad argument. Callers ask ZQArgumentsRejected once after their
    // last read and before they use the numbers.
    for (int32_t i = 0; i < count; ++i) out[i] = ZQGetFloat(args, first + i);
}

// The type of matrix_get and matrix_set: 0 view, 1 projection, 2 world,
// compared unsigned so that negative types are refused too.
bool MatrixTypeGiven(int32_t type)
{
    // As unsigned, -1 becomes 4294967295 and fails the same test as 3.
    if (uint32_t(type) < uint32_t(kMatrixTypeCount)) return true;
    Error_ShowRuntime("Illegal matrix type", kFatal);
    return false;
}

// ============================================================ the block

void F_MatrixGet(ScriptValue* result, ScriptValue* args)
{
    const int32_t type = ZQGetInt32(args, 0);
    // The rejection is asked first, so an argument that could not be read is not reported a second
    // time as an illegal type.
    if (ZQArgumentsRejected() || !MatrixTypeGiven(type)) return;
    float m[kMatrixElements];
    Graphics_GetMatrix(type, m);
    ResultMatrix(result, m);
}

// The renderer flushes what was drawn under the old matrix and marks the
// visible rectangle stale itself.
void F_MatrixSet(ScriptValue*, ScriptValue* args)
{
    const int32_t type = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected() || !MatrixTypeGiven(type)) return;
    float m[kMatrixElements];
    // The whole matrix is read before the renderer is called, so a bad array leaves the renderer's
    // matrix as it was.
    if (ReadMatrix(&args[1], m) != MATRIX_READ) {
        Error_ShowRuntime("Illegal matrix", kFatal);
        return;
    }
    Graphics_SetMatrix(type, m);
}

// ============================================================ builders

void F_MatrixBuildIdentity(ScriptValue* result, ScriptValue*)
{
    float m[kMatrixElements];
    Matrix_BuildIdentity(m);
    ResultMatrix(result, m);
}

// Rotation about y, then x, then z, then the scaling, and the move last:
// the upper 3 x 3 is Ry x Rx x Rz x S, row 3 the unscaled translation.
void BuildTransform(float out[kMatrixElements], const float v[9])
{
    // Each product goes into an array that is not one of its own inputs, so nothing here depends
    // on Matrix_Multiply coping with overlap.
    float ry[kMatrixElements], rx[kMatrixElements], rz[kMatrixElements], yx[kMatrixElements];
    // The nine values are the position in v[0] to v[2], the angles about x, y and z in v[3] to
    // v[5], and the scales in v[6] to v[8]. The calls follow the order of rotation, not the order
    // of the arguments.
    Matrix_BuildRotationY(ry, v[4]);
    Matrix_BuildRotationX(rx, v[3]);
    Matrix_BuildRotationZ(rz, v[5]);
    Matrix_Multiply(yx, ry, rx);
    Matrix_Multiply(out, yx, rz);
    // Multiplying column c by scale c is the same as multiplying by a diagonal matrix on the
    // right. An x scale of 2 doubles elements 0, 4 and 8. With row vectors this scales along the
    // fixed axes after the rotation, not along the object's own axes.
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column) out[row * 4 + column] *= v[6 + column];
    // The loop above stops at row 2, so the move is not scaled: a move of 10 stays 10 with a scale
    // of 2.
    out[12] = v[0];
    out[13] = v[1];
    out[14] = v[2];
    out[15] = 1.0f;
}

void F_MatrixBuild(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // ReadFloats below reads nine arguments whatever argc says, so the count has to be settled
    // first.
    if (argc != 9) {
        Error_ShowRuntime("Illegal argument count or type", kFatal);
        return;
    }
    float v[9];
    ReadFloats(args, 0, 9, v);
    if (ZQArgumentsRejected()) return;
    float m[kMatrixElements];
    BuildTransform(m, v);
    ResultMatrix(result, m);
}

void F_MatrixBuildLookat(ScriptValue* result, ScriptValue* args)
{
    float eye[3], at[3], up[3];
    // Arguments 0-2 are the eye, 3-5 the point looked at and 6-8 the up direction. One rejection
    // check after the three reads covers all nine.
    ReadFloats(args, 0, 3, eye);
    ReadFloats(args, 3, 3, at);
    ReadFloats(args, 6, 3, up);
    if (ZQArgumentsRejected()) return;
    float m[kMatrixElements];
    Matrix_BuildLookAt(m, eye, at, up);
    ResultMatrix(result, m);
}

void F_MatrixBuildProjectionOrtho(ScriptValue* result, ScriptValue* args)
{
    float p[4];
    ReadFloats(args, 0, 4, p);
    if (ZQArgumentsRejected()) return;
    float m[kMatrixElements];
    Matrix_BuildOrtho(m, p[0], p[1], p[2], p[3]);
    ResultMatrix(result, m);
}

void F_MatrixBuildProjectionPerspective(ScriptValue* result, ScriptValue* args)
{
    float p[4];
    ReadFloats(args, 0, 4, p);
    if (ZQArgumentsRejected()) return;
    // A perspective matrix divides by the width and the height, so zero is stopped here. Negative
    // values do go through to the builder.
    if (p[0] == 0.0f || p[1] == 0.0f) {
        Error_ShowRuntime("matrix_build_projection_perspective() - can't have width or height of zero", kFatal);
        return;
    }
    float m[kMatrixElements];
    Matrix_BuildPerspective(m, p[0], p[1], p[2], p[3]);
    ResultMatrix(result, m);
}

void F_MatrixBuildProjectionPerspectiveFov(ScriptValue* result, ScriptValue* args)
{
    float p[4];
    ReadFloats(args, 0, 4, p);
    if (ZQArgumentsRejected()) return;
    if (p[0] == 0.0f || p[1] == 0.0f) {
        Error_ShowRuntime("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", kFatal);
        return;
    }
    float m[kMatrixElements];
    // Scripts give the angle in degrees and the builder takes radians, so 60 becomes about 1.047.
    // The other three values pass unchanged.
    Matrix_BuildPerspectiveFov(m, p[0] * kDegreesToRadians, p[1], p[2], p[3]);
    ResultMatrix(result, m);
}

// ============================================================ arithmetic

// a x b: a applies first.
void F_MatrixMultiply(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc != 2) {
        Error_Fatal("Illegal argument count expected 2 got %d", int(argc));
        return;
    }
    // Tested ahead of ReadMatrix so that a value of the wrong type gets its own message; after
    // this only a bad row can fail.
    if (args[0].Kind() != KIND_ARRAY || args[1].Kind() != KIND_ARRAY) {
        Error_Fatal("Illegal argument type expected array");
        return;
    }
    // Both operands are read into their own floats, so a script may pass the same array twice.
    float a[kMatrixElements], b[kMatrixElements], m[kMatrixElements];
    if (ReadMatrix(&args[0], a) != MATRIX_READ || ReadMatrix(&args[1], b) != MATRIX_READ) {
        Error_Fatal("Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix_Multiply(m, a, b);
    ResultMatrix(result, m);
}

// The point as a row vector times the matrix, without the divide by w. A
// row shorter than a matrix is refused like a value that is no array.
void F_MatrixTransformVertex(ScriptValue* result, ScriptValue* args)
{
    float m[kMatrixElements];
    // The one caller that relaxes the length: a row of 20 values is accepted here but refused by
    // matrix_set.
    if (ReadMatrix(&args[0], m, false) != MATRIX_READ) {
        Error_ShowRuntime("Illegal argument type", kFatal);
        return;
    }
    float p[3];
    ReadFloats(args, 1, 3, p);
    if (ZQArgumentsRejected()) return;
    // The point's w is taken as 1, so row 3 is added as it stands. With no rotation, a scale of 1
    // and a move of (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3).
    const double out[3] = {
        double(p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]),
        double(p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]),
        double(p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]),
    };
    Graphics_ResultArrayOfReals(result, 3, out);
}

// ============================================================ frustum

// Each plane from the columns of view x projection: the sign times one
// column, plus column 3 (w) when the plane bounds against w.
struct SPlaneOfColumns {
    int32_t column;
    float sign;
    bool withW;
};

// The row index is also the index into FrustumPlanes, so the order has to match the one the header
// gives.
constexpr SPlaneOfColumns kPlaneColumns[kFrustumPlaneCount] = {
    {0, 1.0f, true},    // left: x >= -w
    {0, -1.0f, true},   // right: x <= w
    {1, -1.0f, true},   // top: y <= w
    {1, 1.0f, true},    // bottom: y >= -w
    {2, 1.0f, false},   // near: z >= 0, the projections' depth running 0-1
    {2, -1.0f, true},   // far: z <= w
};

void F_FrustumBuild(ScriptValue* result, ScriptValue*)
{
    float view[kMatrixElements], projection[kMatrixElements], m[kMatrixElements];
    Graphics_GetMatrix(MATRIX_VIEW, view);
    Graphics_GetMatrix(MATRIX_PROJECTION, projection);
    // The world matrix is left out, so the planes lie in world space and spheres must be given in
    // world coordinates.
    Matrix_Multiply(m, view, projection);
    for (int32_t plane = 0; plane < kFrustumPlaneCount; ++plane) {
        const SPlaneOfColumns& rule = kPlaneColumns[plane];
        float* out = FrustumPlanes[plane];
        for (int32_t e = 0; e < 4; ++e) {
            // Row e holds the factors of x, y, z or, for e = 3, the constant. Walking down the
            // rows therefore collects (a, b, c, d); for the right plane d is m[15] - m[12].
            const float* row = &m[e * 4];
            out[e] = rule.withW ? row[3] + rule.sign * row[rule.column] : rule.sign * row[rule.column];
        }
        // The length is that of the normal alone, but d is scaled with it, which keeps the plane
        // in place and turns the sphere test's sum into a distance. A plane (0, 3, 4, 10) becomes
        // about (0, 0.6, 0.8, 2).
        const float r = Matrix_RefinedRsqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        for (int32_t e = 0; e < 4; ++e) out[e] *= r;
    }
    *result = ScriptValue::FromReal(0.0);
}

// 0 as soon as the sphere lies wholly outside one plane.
void F_FrustumTestSphere(ScriptValue* result, ScriptValue* args)
{
    float s[4];
    ReadFloats(args, 0, 4, s);
    if (ZQArgumentsRejected()) return;
    for (const float* p : FrustumPlanes) {
        // The signed distance of the centre plus the radius. At distance -3 a radius of 2 gives -1
        // and ends the test, while a radius of 4 gives 1 and goes on to the next plane. A sphere
        // that just touches from outside gives 0 and still counts as visible.
        if (p[0] * s[0] + p[1] * s[1] + p[2] * s[2] + p[3] + s[3] < 0.0f) {
            *result = ScriptValue::FromReal(0.0);
            return;
        }
    }
    *result = ScriptValue::FromReal(1.0);
}

// ============================================================ stack

float* StackTop()
{
    // Points into the stack itself: writing through it changes the top entry, and the pointer no
    // longer means the top once the index moves.
    return MatrixStack.entries[MatrixStack.top];
}

// Registered taking no arguments; an optional matrix is multiplied in
// before what the stack held (it applies first).
void F_MatrixStackPush(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // From index 49 a push may still reach 50, the last entry. At 50 it is refused before the
    // entry above is addressed.
    if (MatrixStack.top >= kMatrixStackEntries - 1) {
        Error_ShowRuntime("matrix_stack_push() - stack is full", kFatal);
        return;
    }
    float* below = StackTop();
    float* above = MatrixStack.entries[MatrixStack.top + 1];
    // A plain push copies the top, so a matrix_stack_set that follows changes only the copy and a
    // pop brings the old matrix back.
    if (argc == 0) {
        std::memcpy(above, below, sizeof(float) * kMatrixElements);
        ++MatrixStack.top;
        return;
    }
    float m[kMatrixElements];
    switch (ReadMatrix(&args[0], m)) {
    // Reported without kFatal, and nothing has been pushed. A pop meant to match this push would
    // take off an older entry.
    case MATRIX_NOT_ARRAY:
        Error_ShowRuntime("matrix_stack_push() - argument must be matrix", false);
        return;
    case MATRIX_BAD_ROW:
        Error_ShowRuntime("matrix_stack_multiply() - matrix not valid", kFatal);
        return;
    case MATRIX_READ:
        break;
    }
    Matrix_Multiply(above, m, below);
    // The index is raised only once the new entry is complete, so the failing paths above leave
    // the stack as it was.
    ++MatrixStack.top;
}

// Popping the base puts the identity back into it.
void F_MatrixStackPop(ScriptValue*, ScriptValue*)
{
    // A popped entry needs no wiping, since a push fills its slot before raising the index.
    if (MatrixStack.top > 0) --MatrixStack.top;
    else MatrixStack_Clear();
}

void F_MatrixStackSet(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The count is tested first, so args[0] is looked at only when it was given.
    if (argc != 1 || args[0].Kind() != KIND_ARRAY) {
        Error_ShowRuntime("matrix_stack_set() - expects matrix", false);
        return;
    }
    float m[kMatrixElements];
    if (ReadMatrix(&args[0], m) != MATRIX_READ) {
        Error_ShowRuntime("matrix_stack_set() - Illegal matrix", kFatal);
        return;
    }
    // Replaces the top in place and keeps the depth. On an empty stack this changes the base, and
    // matrix_stack_is_empty still gives 1.
    std::memcpy(StackTop(), m, sizeof m);
}

void F_MatrixStackClear(ScriptValue*, ScriptValue*)
{
    MatrixStack_Clear();
}

void F_MatrixStackTop(ScriptValue* result, ScriptValue*)
{
    ResultMatrix(result, StackTop());
}

void F_MatrixStackIsEmpty(ScriptValue* result, ScriptValue*)
{
    *result = ScriptValue::FromReal(MatrixStack.top == 0 ? 1.0 : 0.0);
}

// ============================================================ registration

#define MATRIX(name, body, count) {name, ZQBuiltin<body, count>, count, true}
// For bodies that receive argc and check it themselves: ZQBuiltin gets 0 where MATRIX passes the
// count, while the row still carries the real one.
#define MATRIX_OWN_COUNT(name, body, count) {name, ZQBuiltin<body, 0>, count, true}

const SBuiltinRow kMatrixBuiltins[] = {
    MATRIX("matrix_get", F_MatrixGet, 1),
    MATRIX("matrix_set", F_MatrixSet, 2),
    MATRIX("matrix_build_identity", F_MatrixBuildIdentity, 0),
    MATRIX_OWN_COUNT("matrix_build", F_MatrixBuild, 9),
    MATRIX("matrix_build_lookat", F_MatrixBuildLookat, 9),
    MATRIX("matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4),
    MATRIX("matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4),
    MATRIX("matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4),
    MATRIX_OWN_COUNT("matrix_multiply", F_MatrixMultiply, 2),
    MATRIX("matrix_transform_vertex", F_MatrixTransformVertex, 4),
    MATRIX("frustum_build", F_FrustumBuild, 0),
    MATRIX("frustum_test_sphere", F_FrustumTestSphere, 4),
};

const SBuiltinRow kMatrixStackBuiltins[] = {
    MATRIX_OWN_COUNT("matrix_stack_push", F_MatrixStackPush, 0),
    MATRIX("matrix_stack_pop", F_MatrixStackPop, 0),
    MATRIX_OWN_COUNT("matrix_stack_set", F_MatrixStackSet, 1),
    MATRIX("matrix_stack_clear", F_MatrixStackClear, 0),
    MATRIX("matrix_stack_top", F_MatrixStackTop, 0),
    MATRIX("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0),
};

#undef MATRIX
#undef MATRIX_OWN_COUNT

} // namespace

void Function_Matrix_Register()
{
    Code_Function_AddRows(kMatrixBuiltins);
}

void Function_Matrix_RegisterStack()
{
    Code_Function_AddRows(kMatrixStackBuiltins);
}

void MatrixStack_Clear()
{
    // Entries above the base keep their old values, which are not read before a push overwrites
    // them.
    MatrixStack.top = 0;
    Matrix_BuildIdentity(MatrixStack.entries[0]);
}
