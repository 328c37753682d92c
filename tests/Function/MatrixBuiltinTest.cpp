// The matrix built-ins as game code calls them by name: the builders,
// products and point transforms against numpy, the matrix block they read
// and set, the script's matrix stack, the view frustum, and their error
// texts (the process-ending ones from a child process).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_3D.h"
#include "Function/Function_Matrix.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "../Code/ErrorTestSupport.h"

namespace {

using Numbers = std::vector<double>;

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

// Packs the numbers into one array value, growing it an element at a time. With no numbers the
// loop never runs and the result stays a default ScriptValue, not an array.
ScriptValue Row(const Numbers& values)
{
    ScriptValue array;
    for (size_t i = 0; i < values.size(); ++i) *Array_GetElementForWrite(&array, int32_t(i)) = Real(values[i]);
    return array;
}

// Flattens an answer for comparison: a number becomes a list of one, a single-row array its
// elements, and anything else an empty list. An undefined answer therefore never equals an
// expected matrix or Numbers{1}. Elements are read as reals without a look at their kind.
Numbers RowOf(const ScriptValue& value)
{
    if (value.Kind() == KIND_NUMBER) return {value.real};
    Numbers out;
    if (value.Kind() != KIND_ARRAY || value.arr == nullptr || value.arr->rowCount != 1) return out;
    const ArrayRow& row = value.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.elements[i].real);
    return out;
}

// One argument for each number, where Row makes a single array argument of them all.
std::vector<ScriptValue> Reals(const Numbers& values)
{
    std::vector<ScriptValue> args;
    for (double value : values) args.push_back(Real(value));
    return args;
}

// Matrices are lists of 16 in row order, so row r, column c is element r * 4 + c.
const Numbers kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The move sits in row 3, elements 12 to 14, because points are row vectors multiplied from the
// left: (0, 0, 0, 1) times this matrix gives (x, y, z, 1).
Numbers Translation(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The last element stays 1, so a point's fourth coordinate is not scaled.
Numbers Scaling(double s)
{
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

// Equal within float rounding, relative to the larger magnitude.
void ExpectClose(const Numbers& actual, const Numbers& expected, const std::string& what)
{
    // Stops before the loop can index past the shorter list, for instance when a failed call gave
    // an empty one. It leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        // The floor of 1 keeps the tolerance usable near zero: an expected 10 allows 2e-4, while
        // 0.5 and 0 both allow 2e-5.
        const double tolerance = 2e-5 * std::fmax(1.0, std::fabs(expected[i]));
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " element " << i;
    }
}

std::string JsonList(const Numbers& values)
{
    std::string text = "[";
    char number[40];
    for (size_t i = 0; i < values.size(); ++i) {
        // Nine significant digits are enough to identify any float32, the precision to which the
        // script converts its inputs. The comma goes in front of every number but the first.
        std::snprintf(number, sizeof number, "%s%.9g", i == 0 ? "" : ",", values[i]);
        text += number;
    }
    return text + "]";
}

// The matrix maths written out in numpy, float32 throughout: each input
// line is an operation name and its numbers, each output line the result's
// numbers.
const char* const kMatrixOracle = R"PY(
import json, sys
import numpy as np
f = np.float32
DEG = f(0.017453292)

def rot(axis, degrees):
    a = f(degrees) * DEG
    c, s = np.cos(a, dtype=f), np.sin(a, dtype=f)
    m = np.identity(4, dtype=f)
    i, j = {'x': (1, 2), 'y': (2, 0), 'z': (0, 1)}[axis]
    m[i, i] = c; m[j, j] = c; m[i, j] = -s; m[j, i] = s
    return m

def normalise(v):
    return (v / np.sqrt(np.dot(v, v))).astype(f)

def build(x, y, z, a, b, c, sx, sy, sz):
    m = rot('y', b) @ rot('x', a) @ rot('z', c) @ np.diag(np.array([sx, sy, sz, 1], dtype=f))
    m[3, :3] = [x, y, z]
    return m

def lookat(*v):
    eye, at, up = (np.array(v[i:i + 3], dtype=f) for i in (0, 3, 6))
    z = normalise(at - eye)
    x = normalise(np.cross(normalise(up), z))
    y = normalise(np.cross(z, x))
    m = np.identity(4, dtype=f)
    m[:3, 0], m[:3, 1], m[:3, 2] = x, y, z
    m[3, :3] = [-np.dot(x, eye), -np.dot(y, eye), -np.dot(z, eye)]
    return m

def depth(m, n, far):
    m[2, 2] = far / (far - n); m[2, 3] = 1; m[3, 2] = -n * far / (far - n); m[3, 3] = 0
    return m

def perspective(w, h, n, far):
    m = np.zeros((4, 4), dtype=f); m[0, 0] = 2 * n / w; m[1, 1] = 2 * n / h
    return depth(m, n, far)

def perspective_fov(fov, aspect, n, far):
    t = np.tan(f(fov) * DEG / 2)
    m = np.zeros((4, 4), dtype=f); m[0, 0] = 1 / t / aspect; m[1, 1] = 1 / t
    return depth(m, n, far)

def ortho(w, h, n, far):
    m = np.zeros((4, 4), dtype=f)
    m[0, 0] = 2 / w; m[1, 1] = 2 / h; m[2, 2] = 1 / (far - n); m[3, 2] = n / (n - far); m[3, 3] = 1
    return m

def mat(v):
    return np.array(v, dtype=f).reshape(4, 4)

def multiply(*v):
    return mat(v[:16]) @ mat(v[16:])

def transform(*v):
    return (np.array([v[16], v[17], v[18], 1], dtype=f) @ mat(v[:16]))[:3]

def planes(*v):
    m = mat(v[:16]) @ mat(v[16:])
    c = [m[:, i] for i in range(4)]
    out = []
    for p in (c[0] + c[3], c[3] - c[0], c[3] - c[1], c[1] + c[3], c[2], c[3] - c[2]):
        out.extend(p / np.sqrt(np.dot(p[:3], p[:3])))
    return np.array(out)

ops = dict(build=build, lookat=lookat, perspective=perspective, perspective_fov=perspective_fov, ortho=ortho,
           multiply=multiply, transform=transform, planes=planes)
for name, args in json.load(open(sys.argv[1])):
    print(' '.join(repr(float(x)) for x in np.asarray(ops[name](*[f(a) for a in args])).flatten()))
)PY";

// One line of work for the script: op must be a key of its ops table, and args are unpacked into
// that function's parameters. Matrices are given flat, so multiply takes 32 numbers and transform
// 16 and then 3.
struct SOracleCase {
    const char* op;
    Numbers args;
};

// numpy's answer to each case, in order; empty when the oracle cannot run.
std::vector<Numbers> AskNumpy(const std::vector<SOracleCase>& cases)
{
    // Builds one JSON list of pairs, such as [["ortho",[2,2,0,1]]], which the script loads from
    // the file named by its first argument.
    std::string input = "[";
    for (size_t i = 0; i < cases.size(); ++i)
        input += std::string(i == 0 ? "" : ",") + "[\"" + cases[i].op + "\"," + JsonList(cases[i].args) + "]";
    input += "]";
    std::string out;
    // On failure the output text becomes the test's message. The empty list then fails the
    // caller's size assertion, so no missing result is indexed.
    if (!Oracle_RunPython(kMatrixOracle, input, &out)) {
        ADD_FAILURE() << out;
        return {};
    }
    std::vector<Numbers> results;
    std::istringstream lines(out);
    std::string line;
    // The output lines carry no names, so a result belongs to its case only by position. Every
    // line must be kept, in order.
    while (std::getline(lines, line)) {
        std::istringstream numbers(line);
        Numbers values;
        double value = 0;
        while (numbers >> value) values.push_back(value);
        results.push_back(values);
    }
    return results;
}

// The built-in computing an oracle operation.
std::string BuiltinOf(const std::string& op)
{
    // Maps the script's names to the built-ins' names. Only ortho, perspective and perspective_fov
    // reach the last line, where the operation's name is the built-in's suffix; planes has no
    // built-in of its own and must not come here.
    if (op == "build") return "matrix_build";
    if (op == "lookat") return "matrix_build_lookat";
    if (op == "multiply") return "matrix_multiply";
    if (op == "transform") return "matrix_transform_vertex";
    return "matrix_build_projection_" + op;
}

// Its arguments: matrices as arrays of 16, the rest as reals.
std::vector<ScriptValue> ArgumentsOf(const std::string& op, const Numbers& values)
{
    // The flat 32 numbers are cut at 16 into the left and the right matrix, in the order in which
    // the script multiplies them.
    if (op == "multiply")
        return {Row(Numbers(values.begin(), values.begin() + 16)), Row(Numbers(values.begin() + 16, values.end()))};
    if (op != "transform") return Reals(values);
    // The first 16 numbers form the matrix argument and the remaining three follow as separate
    // reals x, y and z.
    std::vector<ScriptValue> args = {Row(Numbers(values.begin(), values.begin() + 16))};
    for (size_t i = 16; i < values.size(); ++i) args.push_back(Real(values[i]));
    return args;
}

// Calls the built-ins by name and gathers what they log. The matrix block, the stack and the
// frustum planes are global, so the tests count on starting from identity matrices, an empty stack
// and the initial planes.
class MatrixBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        Run_NewFormat = true;
        Init3DFunctions();
        GraphicsDeviceReady = true;
        float identity[16];
        Matrix_BuildIdentity(identity);
        // Resets view, projection and world together, so that a matrix set by one test can't leak
        // into the next. The orthographic frustum test relies on the view being the identity here.
        Graphics_SetMatrices(identity, identity, identity);
    }

    // Answers pass through RowOf, so a test that needs the kind of the result has to use
    // Builtin_Call directly.
    Numbers Call(const char* name, std::vector<ScriptValue> args = {})
    {
        return RowOf(Builtin_Call(name, std::move(args)));
    }

    // The one error report a call made, and whether it ended the game;
    // the game's end is taken back so the next case is reported too.
    std::string ReportOf(const char* name, std::vector<ScriptValue> args, bool* fatal = nullptr)
    {
        // The log keeps growing through a test, so its length before the call marks where this
        // call's report begins.
        const size_t before = m_errors.Logged().size();
        Call(name, std::move(args));
        // The flag must be read before the next line clears it. It is cleared even when the caller
        // passed no pointer.
        if (fatal != nullptr) *fatal = Error_Quitting;
        Error_Quitting = false;
        return m_errors.Logged().substr(before);
    }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

// ============================================================ builders and products

TEST_F(MatrixBuiltins, BuildersProductsAndTransformsAgreeWithNumpy)
{
    const Numbers view = {0.8, 0.1, -0.6, 0, 0, 0.98, 0.2, 0, 0.6, -0.1, 0.8, 0, -3, 2, 10, 1};
    // Its last column is 4, 0, 1, 1, unlike an affine matrix, so the transform case shows that
    // there is no divide by the fourth coordinate. For (1.5, -2, 3), x is 1.5 + 2 + 0.75 + 7 =
    // 11.25, while the fourth coordinate is 6 + 0 + 3 + 1 = 10 and goes unused.
    const Numbers general = {1, 2, 3, 4, -1, 0.5, 2, 0, 0.25, -3, 1, 1, 7, -8, 9, 1};
    // The lambdas only join inputs: view and general make 32 numbers, general and a point make 19.
    // Other cases cover a negative scale, angles beyond 90 degrees and an up vector that is not of
    // unit length.
    const std::vector<SOracleCase> cases = {
        {"build", {1, 2, 3, 0, 0, 0, 2, 3, 4}},
        {"build", {0, 0, 0, 90, 0, 0, 1, 1, 1}},
        {"build", {10, -20, 5, 30, 45, 60, 1, 2, 3}},
        {"build", {-1.5, 0, 2.25, -170, 200, 15, -1, 0.5, 4}},
        {"lookat", {0, 0, -10, 0, 0, 0, 0, 1, 0}},
        {"lookat", {3, 4, 5, -1, 2, 0.5, 0, 0, 3}},
        {"ortho", {640, 480, 1, 32000}},
        {"ortho", {2, 2, 0, 1}},
        {"perspective", {640, 480, 1, 100}},
        {"perspective_fov", {60, 1.3333, 0.5, 500}},
        {"multiply", [&] { Numbers v = view; v.insert(v.end(), general.begin(), general.end()); return v; }()},
        {"transform", [&] { Numbers v = general; v.insert(v.end(), {1.5, -2, 3}); return v; }()},
    };
    const std::vector<Numbers> expected = AskNumpy(cases);
    // Ends the test when the oracle gave nothing or lost a line, as expected[i] is indexed below.
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string op = cases[i].op;
        const std::string what = op + " case " + std::to_string(i);
        ExpectClose(Call(BuiltinOf(op).c_str(), ArgumentsOf(op, cases[i].args)), expected[i], what);
    }
    EXPECT_EQ(m_errors.Logged(), "");
}

// matrix_build's shape, exactly: the scaling on the diagonal and
// the translation unscaled in row 3.
TEST_F(MatrixBuiltins, BuildPutsTheMoveAfterTheScaling)
{
    // With zero angles every cosine is 1 and every sine 0, so exact comparison is possible. Had
    // the move come before the scaling, row 3 would read 2, 6, 12 instead of 1, 2, 3.
    EXPECT_EQ(Call("matrix_build", Reals({1, 2, 3, 0, 0, 0, 2, 3, 4})),
              (Numbers{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}));
    EXPECT_EQ(Call("matrix_build_identity"), kIdentity);
    // A point rotated about x by 90 degrees, then moved: (0, 1, 0) -> (0, 0, -1) + move.
    const Numbers m = Call("matrix_build", Reals({5, 6, 7, 90, 0, 0, 1, 1, 1}));
    // Compared with a tolerance because the cosine of 90 degrees is not exactly zero in float.
    ExpectClose(Call("matrix_transform_vertex", {Row(m), Real(0), Real(1), Real(0)}), {5, 6, 6}, "rotated point");
}

// ============================================================ the block

TEST_F(MatrixBuiltins, GetAndSetReachTheMatrixBlock)
{
    const Numbers world = Translation(4, 5, 6);
    const Numbers view = Scaling(2);
    // The type argument picks the slot: 0 is the view, 1 the projection and 2 the world.
    Call("matrix_set", {Real(2), Row(world)});
    Call("matrix_set", {Real(0), Row(view)});
    EXPECT_EQ(Call("matrix_get", {Real(2)}), world);
    EXPECT_EQ(Call("matrix_get", {Real(0)}), view);
    float worldView[16];
    // Neither call set this product, so it must have been derived from the two. The world's row 3
    // (4, 5, 6, 1) times the scaling gives (8, 10, 12, 1), hence 8 in element 12, and element 0 is
    // 1 * 2.
    Graphics_GetMatrix(MATRIX_WORLD_VIEW, worldView);
    EXPECT_EQ(worldView[12], 8.0f) << "world x view is derived again";
    EXPECT_EQ(worldView[0], 2.0f);
    EXPECT_EQ(m_errors.Logged(), "");
}

// Every error is fatal here, reported once, and changes nothing.
TEST_F(MatrixBuiltins, MisusesReportTheirTextsAndChangeNothing)
{
    // A genuine array with too few elements, so it gets past a check for the array kind and fails
    // on its size.
    const ScriptValue shortRow = Row({1, 2, 3});
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        const char* text;
    } cases[] = {
        {"matrix_get", {Real(3)}, "Illegal matrix type"},
        {"matrix_get", {Real(-1)}, "Illegal matrix type"},
        {"matrix_set", {Real(3), Row(kIdentity)}, "Illegal matrix type"},
        {"matrix_set", {Real(2), shortRow}, "Illegal matrix"},
        {"matrix_set", {Real(2), Real(1)}, "Illegal matrix"},
        {"matrix_build", Reals({1, 2, 3, 4, 5, 6, 7, 8}), "Illegal argument count or type"},
        {"matrix_build_projection_perspective", Reals({0, 480, 1, 100}),
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective", Reals({640, 0, 1, 100}),
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov", Reals({0, 1, 1, 100}),
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_build_projection_perspective_fov", Reals({60, 0, 1, 100}),
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_transform_vertex", {Real(1), Real(1), Real(2), Real(3)}, "Illegal argument type"},
        {"matrix_transform_vertex", {shortRow, Real(1), Real(2), Real(3)}, "Illegal argument type"},
    };
    // Taken before the misuses and compared after them. Three of the cases aim matrix_set or its
    // arguments at a wrong value, and the two that name slot 2 would change this very matrix if
    // they were stored.
    const Numbers world = Call("matrix_get", {Real(2)});
    for (const auto& c : cases) {
        bool fatal = false;
        const std::string logged = ReportOf(c.name, c.args, &fatal);
        // Only the text added by this one call is examined, so a report left by an earlier case
        // can't satisfy a later one.
        EXPECT_TRUE(IsRuntimeReportOf(logged, c.text)) << c.name << ": " << logged;
        EXPECT_TRUE(fatal) << c.name;
    }
    EXPECT_EQ(Call("matrix_get", {Real(2)}), world);
}

// Degenerate projections that pass the zero checks give the identity.
TEST_F(MatrixBuiltins, NearEqualToFarGivesTheIdentity)
{
    // Width and height are non-zero and pass the check, but far - near is 0 and the depth terms
    // divide by it. The identity is the answer in place of infinities, and nothing is logged.
    EXPECT_EQ(Call("matrix_build_projection_perspective", Reals({640, 480, 5, 5})), kIdentity);
    EXPECT_EQ(Call("matrix_build_projection_ortho", Reals({640, 480, 5, 5})), kIdentity);
    EXPECT_EQ(m_errors.Logged(), "");
}

// matrix_multiply's errors end the process, with their texts.
TEST_F(MatrixBuiltins, MultiplyMisusesAreFatalErrors)
{
    const struct {
        std::vector<ScriptValue> args;
        const char* text;
    } cases[] = {
        {{Row(kIdentity)}, "Illegal argument count expected 2 got 1"},
        {{Row(kIdentity), Real(1)}, "Illegal argument type expected array"},
        {{Row(kIdentity), Row({1, 2})}, "Illegal matrix expected array with 16 elements"},
    };
    for (const auto& c : cases) {
        // Without this, the text of the case before would still be there for the comparison below
        // if a call reported nothing.
        Error_ClearLastError();
        Error_Quitting = false;
        // Builtin_Call is used directly because RowOf would turn the undefined answer into an
        // empty list and lose its kind.
        EXPECT_EQ(Builtin_Call("matrix_multiply", c.args).Kind(), KIND_UNDEFINED) << c.text;
        EXPECT_STREQ(Error_GetLastError(), c.text);
    }
}

using MatrixBuiltinsDeathTest = MatrixBuiltins;

TEST_F(MatrixBuiltinsDeathTest, MultiplyOfANonArrayEndsTheProcess)
{
    // The statement runs in a child process, so the console on its stack and the changed globals
    // vanish with it. With Error_FatalEndsProcess set, the call itself has to end the child:
    // returning from it fails the test. The text is matched against the child's standard error.
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Error_FatalEndsProcess = true;
            Call("matrix_multiply", {Row(kIdentity), Real(1)});
        },
        testing::ExitedWithCode(kErrorFatalExitStatus), "Illegal argument type expected array");
}

// ============================================================ stack

TEST_F(MatrixBuiltins, FiftyPushesFitAndTheArgumentAppliesFirst)
{
    // An empty stack still has a top: a base entry below the pushes, which begins as the identity.
    EXPECT_EQ(Call("matrix_stack_is_empty"), Numbers{1});
    EXPECT_EQ(Call("matrix_stack_top"), kIdentity);
    // Nothing has been pushed yet, so this replaces the base entry itself.
    Call("matrix_stack_set", {Row(Scaling(2))});
    // The new top is the argument times the old top. In the other order the move would not be
    // scaled, and element 12 would be 1 instead of 2.
    Call("matrix_stack_push", {Row(Translation(1, 0, 0))});
    // Moved by 1 and then scaled by 2.
    EXPECT_EQ(Call("matrix_stack_top"), (Numbers{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 1}));
    // Counts from 1 because the push above was the first, which makes 50 in all. Without an
    // argument a push repeats the current top.
    for (int32_t i = 1; i < 50; ++i) Call("matrix_stack_push");
    EXPECT_EQ(MatrixStack.top, 50);
    EXPECT_EQ(m_errors.Logged(), "");

    bool fatal = false;
    // Gives entry 50 a value of its own, so that a refused push which still overwrote the top
    // would be noticed.
    Call("matrix_stack_set", {Row(Translation(9, 9, 9))});
    EXPECT_TRUE(IsRuntimeReportOf(ReportOf("matrix_stack_push", {}, &fatal), "matrix_stack_push() - stack is full"));
    EXPECT_TRUE(fatal);
    EXPECT_EQ(Call("matrix_stack_top"), Translation(9, 9, 9)) << "entry 50 is still the top";
    Call("matrix_stack_pop");
    // The pop uncovers entry 49, which still holds the matrix handed up by the argument-less
    // pushes; the set above changed only entry 50.
    EXPECT_EQ(Call("matrix_stack_top"), (Numbers{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 1}));
}

TEST_F(MatrixBuiltinsDeathTest, TheFiftyFirstPushEndsTheGameWithItsText)
{
    // Here the fatal error only raises Error_Quitting, so the child chooses its own exit status:
    // the fatal one if the game is quitting and the top is still 50 after the 51st push, otherwise
    // 0, which fails the test. The backslashes keep the parentheses literal in the pattern.
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            for (int32_t i = 0; i < 51; ++i) Call("matrix_stack_push");
            std::exit(Error_Quitting && MatrixStack.top == 50 ? kErrorFatalExitStatus : 0);
        },
        testing::ExitedWithCode(kErrorFatalExitStatus), "matrix_stack_push\\(\\) - stack is full");
}

TEST_F(MatrixBuiltins, StackMisusesAndTheEmptyPop)
{
    // Starts as true so that the first EXPECT_FALSE proves ReportOf has written to it.
    bool fatal = true;
    EXPECT_TRUE(IsRuntimeReportOf(ReportOf("matrix_stack_push", {Real(3)}, &fatal),
                                  "matrix_stack_push() - argument must be matrix"));
    EXPECT_FALSE(fatal);
    EXPECT_EQ(Call("matrix_stack_is_empty"), Numbers{1});
    // An array of the wrong size gets past the argument check and fails in the multiplication, so
    // the report carries the name matrix_stack_multiply and is fatal, unlike the one for a number.
    // In both cases nothing is pushed.
    EXPECT_TRUE(IsRuntimeReportOf(ReportOf("matrix_stack_push", {Row({1, 2})}, &fatal),
                                  "matrix_stack_multiply() - matrix not valid"));
    EXPECT_TRUE(fatal);
    EXPECT_EQ(Call("matrix_stack_is_empty"), Numbers{1});
    EXPECT_TRUE(IsRuntimeReportOf(ReportOf("matrix_stack_set", {}, &fatal), "matrix_stack_set() - expects matrix"));
    EXPECT_FALSE(fatal);
    EXPECT_TRUE(IsRuntimeReportOf(ReportOf("matrix_stack_set", {Real(1)}, &fatal),
                                  "matrix_stack_set() - expects matrix"));
    EXPECT_TRUE(IsRuntimeReportOf(ReportOf("matrix_stack_set", {Row({1})}, &fatal),
                                  "matrix_stack_set() - Illegal matrix"));
    EXPECT_TRUE(fatal);
    // None of the refused sets reached the base entry.
    EXPECT_EQ(Call("matrix_stack_top"), kIdentity);

    // Popping the empty stack puts the identity back into its base.
    Call("matrix_stack_set", {Row(Translation(1, 2, 3))});
    // The stack is already empty, so there is no entry to remove: the top stays 0 and does not go
    // negative, while the translation in the base is replaced.
    Call("matrix_stack_pop");
    EXPECT_EQ(Call("matrix_stack_top"), kIdentity);
    EXPECT_EQ(MatrixStack.top, 0);
    // Clearing empties the stack and resets the base.
    Call("matrix_stack_push");
    Call("matrix_stack_set", {Row(Scaling(3))});
    Call("matrix_stack_clear");
    EXPECT_EQ(Call("matrix_stack_is_empty"), Numbers{1});
    EXPECT_EQ(Call("matrix_stack_top"), kIdentity);
}

// ============================================================ frustum

TEST_F(MatrixBuiltins, InitialPlanesPassOnlyTheOrigin)
{
    // Before any frustum_build, spheres of radius 0 at the origin and at (-1, -1, -1) pass, while
    // one at (1, 0, 0) is rejected.
    EXPECT_EQ(Call("frustum_test_sphere", Reals({0, 0, 0, 0})), Numbers{1});
    EXPECT_EQ(Call("frustum_test_sphere", Reals({1, 0, 0, 0})), Numbers{0});
    EXPECT_EQ(Call("frustum_test_sphere", Reals({-1, -1, -1, 0})), Numbers{1});
}

TEST_F(MatrixBuiltins, OrthographicFrustumTestsSpheres)
{
    // The view is still the identity, so the volume is the projection's own box: x and y from -1
    // to 1, z from 0 to 1.
    Call("matrix_set", {Real(1), Row(Call("matrix_build_projection_ortho", Reals({2, 2, 0, 1})))});
    EXPECT_EQ(Call("frustum_build"), Numbers{0});
    // A sphere passes when it reaches into the box. The one at x = 1.5 lies 0.5 outside, and
    // radius 0.6 covers that. At z = -0.5 the gap is also 0.5, so radius 0.4 fails and 0.51
    // passes. At y = -1.2 the gap of 0.2 is more than the radius of 0.1.
    const struct {
        Numbers sphere;
        double inside;
    } cases[] = {
        {{0, 0, 0.5, 0}, 1}, {{3, 0, 0.5, 1}, 0}, {{1.5, 0, 0.5, 0.6}, 1}, {{0, 0, -0.5, 0.4}, 0},
        {{0, 0, -0.5, 0.51}, 1}, {{0, 0, 1.5, 0.25}, 0}, {{0, -1.2, 0.5, 0.1}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("frustum_test_sphere", Reals(c.sphere)), Numbers{c.inside})
            << c.sphere[0] << " " << c.sphere[1] << " " << c.sphere[2] << " r " << c.sphere[3];
    }
}

TEST_F(MatrixBuiltins, FrustumPlanesAgreeWithNumpy)
{
    const Numbers view = Call("matrix_build_lookat", Reals({2, 3, -10, 0, 0, 0, 0, 1, 0}));
    const Numbers projection = Call("matrix_build_projection_perspective_fov", Reals({60, 1.5, 1, 200}));
    Call("matrix_set", {Real(0), Row(view)});
    Call("matrix_set", {Real(1), Row(projection)});
    // Has to come after both matrix_set calls, since the planes are taken from the view and
    // projection held in the block.
    Call("frustum_build");
    // The script's planes operation expects the view's 16 numbers first and then the projection's,
    // and multiplies them in that order.
    Numbers both = view;
    both.insert(both.end(), projection.begin(), projection.end());
    const std::vector<Numbers> expected = AskNumpy({{"planes", both}});
    ASSERT_EQ(expected.size(), 1u);
    Numbers actual;
    // Lines up the planes four numbers at a time, in the script's order: x + w, w - x, w - y, y +
    // w, z and w - z, each divided by the length of its normal.
    for (const float* plane : FrustumPlanes) actual.insert(actual.end(), plane, plane + 4);
    ExpectClose(actual, expected[0], "planes");
    // The point looked at is inside; one behind the eye is not.
    EXPECT_EQ(Call("frustum_test_sphere", Reals({0, 0, 0, 0})), Numbers{1});
    // The eye is at (2, 3, -10) and looks towards positive z, so this centre is about 1.9 behind
    // it. The near plane lies 1 in front, leaving a gap of about 2.9 against a radius of 0.5.
    EXPECT_EQ(Call("frustum_test_sphere", Reals({2, 3, -12, 0.5})), Numbers{0});
}

} // namespace
