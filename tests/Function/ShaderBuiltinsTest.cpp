// The shader built-ins as game code calls them, through the built-in table
// by name, on the test shaders of a written "SHDR" chunk compiled on Mesa:
// what they set is read back from OpenGL (glGetUniform*, the texture bound
// on a stage), what they refuse from the error console.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Shader.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "support/BuiltinCall.h"
#include "support/EngineReset.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"
#include "support/ShaderTestGame.h"
#include "../Code/ErrorTestSupport.h"

namespace {

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// A one-row array of the numbers; an empty list gives an array of no rows.
ScriptValue ArrayOf(const std::vector<double>& entries)
{
    // Starts out as no array at all. With entries, the first element write turns it into one;
    // without any, the loop below runs zero times.
    ScriptValue value;
    if (entries.empty()) {
        // Kind and array are set by hand here. Left alone, the value would be refused for its type
        // and the "Illegal array count" cases would never reach the count check.
        value.kind = KIND_ARRAY;
        value.arr = Array_Create(&value);
    }
    // Runs from the last index down, so the first write already asks for the full length and the
    // later ones fall inside it.
    for (int32_t i = int32_t(entries.size()) - 1; i >= 0; --i)
        *Array_GetElementForWrite(&value, i) = Real(entries[size_t(i)]);
    return value;
}

// The numbers 1 to count in order, so a read-back value tells which element it came from: in a
// matrix upload, 17 could only be the first element of a second matrix.
std::vector<double> Counting(int32_t count)
{
    std::vector<double> values;
    for (int32_t i = 1; i <= count; ++i) values.push_back(i);
    return values;
}

// Each test gets its own OpenGL context, built-in table and game, so uniform values and bindings
// start fresh. Members are destroyed in reverse order, which keeps the context alive longest.
class ShaderBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Checked before anything else because the steps below need a working context. A failed
        // assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Runner_ShowErrors = false;
        DebugConsole = &m_log;
        InitShaderFunctions();
        Test_StartDrawing();
        // Built only now, after the context is known to work and drawing has started, which is why
        // m_game is an optional and not a plain member.
        m_game.emplace();
        ASSERT_TRUE(m_game->Loaded()) << m_errors.Logged();
    }
    void TearDown() override
    {
        // Shader and batch state are dropped while the game still exists. After a SetUp that
        // stopped early m_game is empty, and resetting an empty optional does nothing.
        Shader_Reset();
        Batch_Reset();
        m_game.reset();
        Textures_Reset();
        // The device state and the built-in programs made on this test's
        // context must not outlive it: a later test's game starts its own.
        Test_ResetEngine();
    }

    ScriptValue Call(const char* name, std::vector<ScriptValue> args)
    {
        return Builtin_Call(name, std::move(args));
    }
    double Number(const char* name, std::vector<ScriptValue> args)
    {
        ScriptValue result = Call(name, std::move(args));
        // An expectation and not an assertion, since a function returning a value cannot use
        // ASSERT. After a wrong kind the test goes on with whatever the real field holds.
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << name;
        return result.real;
    }
    // Looks the name up in the probe shader whichever shader is set. The answer is the handle that
    // the upload built-ins take as their first argument, or -1 for an unknown name.
    double Uniform(const char* name)
    {
        return Number("shader_get_uniform", {Real(kProbeShader), Text(name)});
    }
    // What one call wrote to the error console.
    std::string ReportOf(const char* name, std::vector<ScriptValue> args, ScriptValue* result = nullptr)
    {
        // The log only grows during a test, so its length before the call marks where this call's
        // text begins: with 40 characters logged before, the report is everything from position
        // 40.
        const size_t before = m_errors.Logged().size();
        ScriptValue value = Call(name, std::move(args));
        if (result != nullptr) *result = value;
        return m_errors.Logged().substr(before);
    }

    CTestGLContext m_gl{16, 16};
    CBuiltinTableScope m_table;
    CErrorStateGuard m_errors;
    CRecordingConsole m_log;
    std::optional<CShaderTestGame> m_game;
};

// Pins names, order and argument counts together. A count of -1 marks the two built-ins that take
// a varying number of values; shader_set_uniform_f is called in these tests with two, three and
// four arguments.
TEST_F(ShaderBuiltinsTest, RegistersSeventeenBuiltinsInOrder)
{
    const struct {
        const char* name;
        int32_t count;
    } kRows[] = {
        {"shader_set", 1},
        {"shader_get_name", 1},
        {"shader_reset", 1},
        {"shader_current", 0},
        {"shader_get_uniform", 2},
        {"shader_get_sampler_index", 2},
        {"shader_set_uniform_i", -1},
        {"shader_set_uniform_i_array", 2},
        {"shader_set_uniform_f", -1},
        {"shader_set_uniform_f_array", 2},
        {"shader_set_uniform_matrix", 1},
        {"shader_set_uniform_matrix_array", 2},
        {"shader_is_compiled", 1},
        {"shaders_are_supported", 0},
        {"texture_set_stage", 2},
        {"texture_get_texel_width", 1},
        {"texture_get_texel_height", 1},
    };
    // Must stop the test on a mismatch, because the loop indexes both tables up to 16. A built-in
    // added to the registration needs a row above and a new count here.
    ASSERT_EQ(Code_Function_Table.count, 17);
    for (int32_t i = 0; i < 17; ++i) {
        EXPECT_STREQ(Code_Function_Table.entries[i].name, kRows[i].name) << i;
        EXPECT_EQ(Code_Function_Table.entries[i].argumentCount, kRows[i].count) << kRows[i].name;
    }
}

TEST_F(ShaderBuiltinsTest, SelectionAndQueries)
{
    // Nothing is drawn between setting and asking, so shader_current has to answer for a shader
    // that is set but not yet used by any draw.
    Call("shader_set", {Real(kUntexturedShader)});
    EXPECT_EQ(Number("shader_current", {}), kUntexturedShader) << "before anything is drawn";
    Call("shader_reset", {});
    EXPECT_EQ(Number("shader_current", {}), -1);
    EXPECT_EQ(Shader_CurrentProgram(), nullptr);

    // A shader that failed to compile keeps its place in the table and its name; only the compiled
    // query and the lookups below tell it apart.
    ScriptValue name = Call("shader_get_name", {Real(kBrokenShader)});
    EXPECT_STREQ(ScriptValue_GetText(&name), "sh_broken");
    EXPECT_EQ(Number("shader_is_compiled", {Real(kProbeShader)}), 1.0);
    EXPECT_EQ(Number("shader_is_compiled", {Real(kBrokenShader)}), 0.0);
    EXPECT_EQ(Number("shaders_are_supported", {}), 1.0);

    EXPECT_EQ(Number("shader_get_sampler_index", {Real(kProbeShader), Text("lc_BaseTexture")}), 0.0);
    EXPECT_EQ(Number("shader_get_sampler_index", {Real(kProbeShader), Text("s_detail")}), 1.0);
    // Names match by exact case: s_detail is found at 1, s_Detail gives -1 like any unknown name.
    EXPECT_EQ(Number("shader_get_sampler_index", {Real(kProbeShader), Text("s_Detail")}), -1.0);
    EXPECT_EQ(Number("shader_get_sampler_index", {Real(kBrokenShader), Text("lc_BaseTexture")}), -1.0);
    // The handle's number is left to the driver's program, so only its sign and its being the same
    // on a second call are checked.
    EXPECT_GE(Uniform("u_pair"), 0.0);
    EXPECT_EQ(Uniform("u_pair"), Uniform("u_pair"));
    EXPECT_EQ(Uniform("u_missing"), -1.0);
    EXPECT_EQ(Number("shader_get_uniform", {Real(kBrokenShader), Text("u_pair")}), -1.0);
}

// Each upload, read back from the probe shader's program with the shader
// set the way game code sets it.
TEST_F(ShaderBuiltinsTest, UniformValuesReachTheProgram)
{
    Call("shader_set", {Real(kProbeShader)});
    Call("shader_set_uniform_f", {Real(Uniform("u_pair")), Real(1), Real(2), Real(3)});
    EXPECT_EQ(ShaderTest_UniformFloats("u_pair", 2), (std::vector<float>{1, 2})) << "the third value is dropped";

    // Six numbers fill two three-component elements, 1 to 3 and 4 to 6, so one upload has to reach
    // past the first array element.
    Call("shader_set_uniform_f_array", {Real(Uniform("u_triples")), ArrayOf({1, 2, 3, 4, 5, 6})});
    EXPECT_EQ(ShaderTest_UniformFloats("u_triples[0]", 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(ShaderTest_UniformFloats("u_triples[1]", 3), (std::vector<float>{4, 5, 6}));

    Call("shader_set_uniform_matrix_array", {Real(Uniform("u_matrices")), ArrayOf(Counting(20))});
    const std::vector<double> first16 = Counting(16);
    EXPECT_EQ(ShaderTest_UniformFloats("u_matrices[0]", 16), std::vector<float>(first16.begin(), first16.end()));
    // 20 elements hold one matrix of 16 and 4 left over. OpenGL starts uniforms at zero, so a
    // partly written second matrix would show 17 to 20 here.
    EXPECT_EQ(ShaderTest_UniformFloats("u_matrices[1]", 16), std::vector<float>(16, 0.0f))
        << "one whole matrix from 20 elements";

    Call("shader_set_uniform_i", {Real(Uniform("u_count")), Real(7.9)});
    EXPECT_EQ(ShaderTest_UniformInts("u_count", 1)[0], 7) << "truncated";
    Call("shader_set_uniform_i_array", {Real(Uniform("u_ints")), ArrayOf({1, -2, 3, 4})});
    EXPECT_EQ(ShaderTest_UniformInts("u_ints[0]", 2), (std::vector<int32_t>{1, -2}));
    EXPECT_EQ(ShaderTest_UniformInts("u_ints[1]", 2), (std::vector<int32_t>{3, 4}));

    float world[16];
    Matrix_BuildRotationX(world, 45.0f);
    // An entry off the diagonal whose mirror place, 7, is zero: a transposed upload would swap the
    // two and fail the comparison.
    world[13] = -3.0f;
    Graphics_SetMatrix(MATRIX_WORLD, world);
    // Takes only the handle; the values come from the matrix state set on the line before.
    Call("shader_set_uniform_matrix", {Real(Uniform("u_world"))});
    EXPECT_EQ(ShaderTest_UniformFloats("u_world", 16), std::vector<float>(world, world + 16));

    // Out of range and no current shader: nothing happens.
    Call("shader_set_uniform_f", {Real(99), Real(5)});
    Call("shader_reset", {});
    Call("shader_set_uniform_i", {Real(0), Real(5)});
    // Checked once at the end, so it covers every upload of this test and not just the two ignored
    // ones.
    EXPECT_EQ(m_errors.Logged(), "");
}

// A change pending at the time of an upload is applied first, after what
// was batched has been drawn.
TEST_F(ShaderBuiltinsTest, UploadsApplyAPendingChangeAfterFlushing)
{
    // Looked up before the change is pending, so the upload is the only built-in that runs after
    // the vertices are batched and the extra draw can only be its doing.
    const double pair = Uniform("u_pair");
    Shader_SetPending(Shader_Get(kProbeShader));
    ASSERT_NE(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, kBatchTexturedLayout, 3), nullptr);
    const int32_t draws = Batch_GetDrawCount();
    Call("shader_set_uniform_f", {Real(pair), Real(8), Real(9)});
    // Exactly one more draw: the three waiting vertices go out before the new program takes over.
    // Had the change not been applied, no shader would be current and the upload would be ignored.
    EXPECT_EQ(Batch_GetDrawCount(), draws + 1);
    EXPECT_EQ(Shader_CurrentProgram(), Shader_Get(kProbeShader));
    EXPECT_EQ(ShaderTest_UniformFloats("u_pair", 2), (std::vector<float>{8, 9}));
}

TEST_F(ShaderBuiltinsTest, TextureStagesAndTexelSizes)
{
    std::vector<uint32_t> pixels(256 * 64, 0xFF00FF00u);
    const int32_t id = Texture_CreateFromData(256, 64, reinterpret_cast<const uint8_t*>(pixels.data()),
                                              uint32_t(pixels.size() * 4));
    ASSERT_GE(id, 0);
    // 1/256 is 0.00390625 and, like 1/64, exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(Number("texture_get_texel_width", {Real(id)}), 0.00390625);
    EXPECT_EQ(Number("texture_get_texel_height", {Real(id)}), 1.0 / 64.0);
    // A negative number, the one just past the new texture and one far beyond: each gives the
    // neutral size 1.
    for (double none : {-1.0, double(id + 1), 1e6}) {
        EXPECT_EQ(Number("texture_get_texel_width", {Real(none)}), 1.0) << none;
        EXPECT_EQ(Number("texture_get_texel_height", {Real(none)}), 1.0) << none;
    }

    // OpenGL answers the binding query for the active unit only, so the lambda switches to the
    // asked stage and then puts the former unit back, leaving the engine's binding state as it
    // found it.
    auto boundOn = [](int32_t stage) {
        GLint active = 0, name = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GLenum(GL_TEXTURE0 + stage));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        glActiveTexture(GLenum(active));
        return name;
    };
    Call("texture_set_stage", {Real(1), Real(id)});
    EXPECT_EQ(boundOn(1), Texture_GetGLTexture(id)->glTexture);
    Call("texture_set_stage", {Real(1), Real(-1)});
    EXPECT_EQ(boundOn(1), GLTexture_GetDefault()->glTexture) << "no texture binds the white one";

    // Stage 9 does not exist: the batch is flushed, nothing is bound.
    ASSERT_NE(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, kBatchTexturedLayout, 3), nullptr);
    // Counted after the vertices are batched but before the call. The flush itself binds one
    // texture, so a bind for stage 9 would make it two.
    const int32_t binds = GLTexture_GetBindCount();
    Call("texture_set_stage", {Real(9), Real(id)});
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_EQ(GLTexture_GetBindCount(), binds + 1) << "only the flushed batch's own texture";
}

TEST_F(ShaderBuiltinsTest, MisuseIsReportedAndChangesNothing)
{
    Call("shader_set", {Real(kProbeShader)});
    const double pair = Uniform("u_pair");
    // Known values go in first; reading 4 and 5 back at the end shows that none of the refused
    // uploads wrote anything.
    Call("shader_set_uniform_f", {Real(pair), Real(4), Real(5)});
    struct SCase {
        const char* builtin;
        std::vector<ScriptValue> args;
        const char* report;
        // -2 can serve as the marker because the refused queries answer -1 or 0.
        double result;  // -2: no number expected
    };
    std::vector<SCase> cases;
    cases.push_back({"shader_set", {Real(3)}, "Illegal shader handle", -2});
    cases.push_back({"shader_set", {Real(-2)}, "Illegal shader handle", -2});
    cases.push_back({"shader_get_uniform", {Real(3), Text("u_pair")}, "Illegal shader handle", -1});
    cases.push_back({"shader_get_sampler_index", {Real(-1), Text("s_detail")}, "Illegal shader handle", -1});
    cases.push_back({"shader_is_compiled", {Real(3)}, "Illegal shader handle", 0});
    cases.push_back({"shader_set_uniform_i_array", {Real(pair), Real(5)}, "Illegal argument type", -2});
    cases.push_back({"shader_set_uniform_f_array", {Real(pair), Text("1,2")}, "Illegal argument type", -2});
    cases.push_back({"shader_set_uniform_matrix_array", {Real(pair), Real(1)}, "Illegal argument type", -2});
    cases.push_back({"shader_set_uniform_i_array", {Real(pair), ArrayOf({})}, "Illegal array count", -2});
    cases.push_back({"shader_set_uniform_f_array", {Real(pair), ArrayOf({})}, "Illegal array count", -2});
    // 15 is one short of a matrix. Left-over elements after a whole matrix are dropped quietly,
    // but an array without a single whole one is reported.
    cases.push_back(
        {"shader_set_uniform_matrix_array", {Real(pair), ArrayOf(Counting(15))}, "Illegal array count", -2});
    // Taken by non-const reference because each case's arguments are moved into the call; the
    // name, report and result stay usable afterwards.
    for (SCase& c : cases) {
        ScriptValue result;
        const std::string report = ReportOf(c.builtin, std::move(c.args), &result);
        EXPECT_TRUE(IsRuntimeReportOf(report, c.report)) << c.builtin << ": " << report;
        if (c.result != -2) {
            EXPECT_EQ(result.Kind(), KIND_NUMBER) << c.builtin;
            EXPECT_EQ(result.real, c.result) << c.builtin;
        }
    }
    EXPECT_EQ(Shader_CurrentProgram(), Shader_Get(kProbeShader));
    EXPECT_EQ(ShaderTest_UniformFloats("u_pair", 2), (std::vector<float>{4, 5}));
}

// Without a context: the child process of a death test should not inherit
// the drivers' threads.
TEST(ShaderBuiltinsDeathTest, NameOfAShaderOutsideTheTableEndsTheGame)
{
    CBuiltinTableScope table;
    CErrorStateGuard errors;
    InitShaderFunctions();
    // The statement runs in a child process, so the console and the fatal flag set inside it never
    // reach this one. The pattern is matched against the child's standard error, so the report has
    // to be written there.
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Error_FatalEndsProcess = true;
            Builtin_Call("shader_get_name", {Real(9)});
        },
        testing::ExitedWithCode(1), "Illegal shader index 9");
}

}  // namespace
