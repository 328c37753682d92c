// GL shader programs, with Mesa as the oracle: what the program table
// records is checked against what OpenGL itself reports for the same
// program (active uniforms, locations, sampler values, the bound program).
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"

namespace {

// Writes both varyings that the fragment shaders here read, so these link against it. A fragment
// that reads any other varying fails to link, which the error test relies on.
const char* const kVertexSource =
    "#version 120\n"
    "attribute vec3 in_Position;\n"
    "attribute vec4 in_Colour;\n"
    "attribute vec2 in_TextureCoord;\n"
    "varying vec4 v_vColour;\n"
    "varying vec2 v_vTexcoord;\n"
    "void main() {\n"
    "  v_vColour = in_Colour;\n"
    "  v_vTexcoord = in_TextureCoord;\n"
    "  gl_Position = vec4(in_Position, 1.0);\n"
    "}\n";

// Has no uniforms or samplers, for tests that need just some valid program.
const char* const kPlainFragment =
    "#version 120\n"
    "varying vec4 v_vColour;\n"
    "void main() { gl_FragColor = v_vColour; }\n";

// A fragment shader sampling the named 2D samplers (declared in this
// order) and adding the given extra declarations and terms.
std::string SamplingFragment(const std::vector<std::string>& samplers, const std::string& extraDeclarations = "",
                             const std::string& extraTerms = "")
{
    // The version directive has to come before anything else in GLSL, so the extra declarations go
    // after it.
    std::string text = "#version 120\nvarying vec4 v_vColour;\nvarying vec2 v_vTexcoord;\n" + extraDeclarations;
    for (const std::string& name : samplers) text += "uniform sampler2D " + name + ";\n";
    text += "void main() {\n  vec4 c = v_vColour;\n";
    // Each sampler adds to the output colour because a linker may drop uniforms that have no
    // effect, and a dropped one would be missing from the enumeration.
    for (const std::string& name : samplers) text += "  c += texture2D(" + name + ", v_vTexcoord);\n";
    // The extra terms are whole statements run after the sampling; they may change c, and should
    // use each extra uniform so that it stays active.
    text += extraTerms + "  gl_FragColor = c;\n}\n";
    return text;
}

// One active uniform as OpenGL reports it. An array appears once, under its first element's name
// such as "u_Full[0]", with its length in size.
struct SActive {
    std::string name;
    GLenum type;
    GLint size;
};

// What OpenGL enumerates as the program's active uniforms.
std::vector<SActive> ActiveUniforms(GLuint program)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::vector<SActive> out;
    for (GLint i = 0; i < count; ++i) {
        // Longer names would be cut to 127 characters, so the test shaders must keep theirs
        // shorter.
        char name[128] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        out.push_back(SActive{name, type, size});
    }
    return out;
}

GLint BoundProgram()
{
    // Starts at -1 so that a failed query cannot pass for 0, which means no program bound.
    GLint bound = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    return bound;
}

// Counts glUseProgram calls while it is alive, passing each on.
class CUseProgramCounter {
public:
    // Swaps the entry pointer for a lambda that counts and then calls the real function. Only one
    // counter may be alive at a time: a second would take the lambda itself for the real function,
    // and it would call itself without end.
    CUseProgramCounter() : m_real(glEntry_UseProgram)
    {
        s_real = m_real;
        s_calls = 0;
        // A lambda must capture nothing to become a plain function pointer, which is why the count
        // and the real pointer are static.
        glEntry_UseProgram = [](GLuint program) {
            ++s_calls;
            s_real(program);
        };
    }
    ~CUseProgramCounter() { glEntry_UseProgram = m_real; }
    int Calls() const { return s_calls; }

private:
    // Kept in the object for the destructor, which puts it back.
    PFNGLUSEPROGRAMPROC m_real;
    static inline PFNGLUSEPROGRAMPROC s_real = nullptr;
    static inline int s_calls = 0;
};

// Gives each test an OpenGL context and a console that records its output. TearDown empties the
// program table, so tests may count on their first program getting index 0.
class GLShaderProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
    }
    void TearDown() override
    {
        // Deletes the OpenGL programs before freeing the table, since the records hold their
        // names. Both steps need the context, which is still alive during TearDown.
        ShaderManager_DeletePrograms();
        ShaderManager_FreePrograms();
        // The hook is global, so one set by a test would otherwise carry over into the next.
        GLShader_FlushBatch = nullptr;
    }

    // Adds a program from the shared vertex shader and the given fragment, and fails the test if
    // an error text comes back. Returns the table index. With no attributes given, a null list and
    // a count of 0 are passed.
    int32_t Add(const std::string& fragment, std::vector<const char*> attributes = {})
    {
        // On failure this receives a text the caller owns and must free through the memory
        // manager.
        char* error = nullptr;
        const int32_t index = ShaderManager_AddProgram(kVertexSource, fragment.c_str(), &error,
                                                       int32_t(attributes.size()),
                                                       attributes.empty() ? nullptr : attributes.data());
        EXPECT_EQ(error, nullptr) << error;
        MemoryManager_Free(error);
        return index;
    }

    // Declared first so that it is destroyed last, after the console members.
    CTestGLContext m_gl{16, 16};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// ---------------------------------------------------------------- tables ---

TEST_F(GLShaderProgramTest, SamplerStagesPutBaseTextureFirst)
{
    struct SCase {
        std::vector<std::string> declared;
    } cases[] = {
        {{"lc_BaseTexture", "u_Second", "u_Third"}},
        {{"u_Second", "u_Third"}},
        {{"u_Alpha", "lc_BaseTexture", "u_Omega"}},
        {{"u_Omega", "lc_BaseTexture", "u_Alpha"}},
    };
    // If lc_BaseTexture came first in each enumeration, plain numbering would give the same stages
    // and the rule would go untested. The driver chooses the order, so the test records whether
    // the telling case really occurred.
    bool baseEnumeratedSecond = false;
    for (const SCase& c : cases) {
        const int32_t index = Add(SamplingFragment(c.declared));
        ASSERT_GE(index, 0);
        const GLShaderProgram* program = ShaderManager_GetProgram(index);
        // The expected stages from OpenGL's own enumeration order.
        const std::vector<SActive> active = ActiveUniforms(program->program);
        // Has to be known before the stages are handed out, because a sampler listed ahead of
        // lc_BaseTexture must already leave stage 0 free.
        bool hasBase = false;
        for (const SActive& a : active) hasBase = hasBase || a.name == "lc_BaseTexture";
        // Others are numbered in enumeration order, after the base texture if there is one. For
        // u_Alpha, lc_BaseTexture, u_Omega the stages are 1, 0, 2; for u_Second, u_Third they are
        // 0, 1.
        int32_t nextStage = hasBase ? 1 : 0, position = 0;
        ASSERT_EQ(program->samplerCount, int32_t(c.declared.size()));
        for (const SActive& a : active) {
            if (a.type != GL_SAMPLER_2D) continue;
            const bool isBase = a.name == "lc_BaseTexture";
            baseEnumeratedSecond = baseEnumeratedSecond || (isBase && position == 1);
            ++position;
            const int32_t stage = isBase ? 0 : nextStage++;
            const GLShaderSampler& sampler = program->samplers[stage];
            EXPECT_STREQ(sampler.name, a.name.c_str());
            EXPECT_EQ(sampler.stage, stage);
            EXPECT_EQ(sampler.location, glGetUniformLocation(program->program, a.name.c_str()));
            // OpenGL starts sampler uniforms at 0, so a non-zero stage read back here shows that
            // building the table really set it.
            GLint value = -1;
            glGetUniformiv(program->program, sampler.location, &value);
            EXPECT_EQ(value, stage) << a.name << " is set to its stage";
        }
        EXPECT_EQ(program->uniformCount, 0) << "samplers are not uniforms";
        // In the case without lc_BaseTexture both sides are -1.
        EXPECT_EQ(program->uniformLocations[SHADER_UNIFORM_BASE_TEXTURE],
                  glGetUniformLocation(program->program, "lc_BaseTexture"));
    }
    EXPECT_TRUE(baseEnumeratedSecond) << "some case must enumerate lc_BaseTexture second";
    EXPECT_EQ(BoundProgram(), 0) << "table work leaves no program bound";
}

TEST_F(GLShaderProgramTest, UniformTableSkipsSamplersAndSizesTypes)
{
    // Covers one matrix array, one plain matrix, float, integer and boolean types, and a cube
    // sampler, which belongs in neither the sampler table nor the uniform table.
    const std::string declarations =
        "uniform samplerCube u_Sky;\n"
        "uniform mat3 u_Turn;\n"
        "uniform mat4 u_Full[2];\n"
        "uniform vec2 u_Shift;\n"
        "uniform ivec3 u_Counts;\n"
        "uniform float u_Scale;\n"
        "uniform bool lc_AlphaTestEnabled;\n";
    // Uses each uniform so that none is optimised away. Reading u_Full[1] matters too: with only
    // the first element in use, OpenGL may report a shorter array.
    const std::string terms =
        "  c += textureCube(u_Sky, vec3(v_vTexcoord, 1.0));\n"
        "  c.xyz += u_Turn * c.xyz + (u_Full[0] * u_Full[1] * c).xyz + vec3(u_Shift, float(u_Counts.z));\n"
        "  c *= u_Scale;\n"
        "  if (lc_AlphaTestEnabled) c.a = 0.5;\n";
    const int32_t index = Add(SamplingFragment({"lc_BaseTexture"}, declarations, terms));
    ASSERT_GE(index, 0);
    const GLShaderProgram* program = ShaderManager_GetProgram(index);
    EXPECT_EQ(program->samplerCount, 1) << "the cube sampler is no 2D sampler";

    // The floats per element are components times columns, 3 x 3 = 9 for u_Turn. The array length
    // is kept apart, so u_Full has 16 floats and a size of 2, not 32.
    struct SExpect {
        const char* name;
        GLenum type;
        int32_t components, columns, floats, arraySize;
    } expected[] = {
        {"u_Turn", GL_FLOAT_MAT3, 3, 3, 9, 1},   {"u_Full[0]", GL_FLOAT_MAT4, 4, 4, 16, 2},
        {"u_Shift", GL_FLOAT_VEC2, 2, 1, 2, 1},  {"u_Counts", GL_INT_VEC3, 3, 1, 3, 1},
        {"u_Scale", GL_FLOAT, 1, 1, 1, 1},       {"lc_AlphaTestEnabled", GL_BOOL, 1, 1, 1, 1},
    };
    // Eight uniforms are active; leaving out lc_BaseTexture and u_Sky makes six.
    ASSERT_EQ(program->uniformCount, 6);
    // Enumeration order is OpenGL's: match entries by name.
    std::vector<std::string> order;
    // Builds the expected order by dropping both kinds of sampler from OpenGL's list, as the table
    // does.
    for (const SActive& a : ActiveUniforms(program->program))
        if (a.type != GL_SAMPLER_2D && a.type != GL_SAMPLER_CUBE) order.push_back(a.name);
    for (const SExpect& e : expected) {
        int32_t at = -1;
        for (int32_t i = 0; i < program->uniformCount; ++i)
            if (std::strcmp(program->uniforms[i].name, e.name) == 0) at = i;
        ASSERT_GE(at, 0) << e.name;
        // An entry's position in the table must equal its position among the non-sampler uniforms.
        EXPECT_EQ(order[size_t(at)], e.name) << "enumeration order";
        const GLShaderUniform& u = program->uniforms[at];
        EXPECT_EQ(u.type, uint32_t(e.type)) << e.name;
        EXPECT_EQ(u.components, e.components) << e.name;
        EXPECT_EQ(u.columns, e.columns) << e.name;
        EXPECT_EQ(u.floatsPerElement, e.floats) << e.name;
        EXPECT_EQ(u.arraySize, e.arraySize) << e.name;
        EXPECT_EQ(u.location, glGetUniformLocation(program->program, e.name)) << e.name;
    }
    // A built-in uniform appears twice: as an ordinary entry in the table and in a fixed slot of
    // its own, which is -1 when the shader lacks it.
    EXPECT_NE(program->uniformLocations[SHADER_UNIFORM_ALPHA_TEST_ENABLED], -1);
    EXPECT_EQ(program->uniformLocations[SHADER_UNIFORM_FOG_START], -1) << "absent";
    EXPECT_EQ(program->uniformLocations[SHADER_UNIFORM_MATRICES], -1) << "absent";
}

TEST_F(GLShaderProgramTest, DeclaredAttributesMapToUsages)
{
    // All four attributes feed the output, so they stay active and have real locations.
    const std::string vertex =
        "#version 120\n"
        "attribute vec3 in_Position;\n"
        "attribute vec2 in_TextureCoord;\n"
        "attribute vec2 in_TextureCoord1;\n"
        "attribute vec4 in_Colour;\n"
        "varying vec4 v_vColour;\n"
        "void main() {\n"
        "  v_vColour = in_Colour + vec4(in_TextureCoord, in_TextureCoord1);\n"
        "  gl_Position = vec4(in_Position, 1.0);\n"
        "}\n";
    // The last five are not in the shader: their locations are -1, their
    // usages still follow their names.
    const char* const names[] = {"in_Position", "in_TextureCoord", "in_TextureCoord1", "in_Colour",
                                 "in_Color16",  "in_Colour17",     "in_Normal",        "in_Colour0",
                                 "in_Bones"};
    // Names that match no known form fall to usage 4, the one texture coordinates have:
    // in_Colour17 and in_Bones do, while in_Color16 and in_Colour0 still count as colours.
    const int32_t usages[] = {1, 4, 4, 2, 2, 4, 3, 2, 4};
    // The index counts earlier attributes of the same usage and ignores the digits in the name.
    // Colours run 0, 1, 2 for in_Colour, in_Color16 and in_Colour0; usage 4 runs 0, 1, 2, 3 and
    // ends with in_Bones.
    const int32_t usageIndices[] = {0, 0, 1, 0, 1, 2, 0, 2, 3};
    char* error = nullptr;
    const int32_t index = ShaderManager_AddProgram(vertex.c_str(), kPlainFragment, &error, 9, names);
    ASSERT_GE(index, 0) << error;
    const GLShaderProgram* program = ShaderManager_GetProgram(index);
    ASSERT_EQ(program->declaredCount, 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(program->declaredUsages[i], usages[i]) << names[i];
        EXPECT_EQ(program->declaredUsageIndices[i], usageIndices[i]) << names[i];
        EXPECT_EQ(program->declaredLocations[i], glGetAttribLocation(program->program, names[i])) << names[i];
    }
    EXPECT_NE(program->declaredLocations[0], -1);
    // An absent attribute keeps its place in the declared list, so the lists stay parallel to the
    // names passed in.
    EXPECT_EQ(program->declaredLocations[4], -1);
    EXPECT_EQ(program->attributeLocations[SHADER_ATTRIBUTE_POSITION], program->declaredLocations[0]);
    EXPECT_EQ(program->attributeLocations[SHADER_ATTRIBUTE_NORMAL], -1);
}

// ----------------------------------------------------------- reuse ---

// A released program comes back for the same sources and declared
// attributes, at its index and with its OpenGL program, every uniform as
// linking left it; one in use, or asked for with other attributes, does
// not; dropping deletes what was not taken back and frees the slot.
TEST_F(GLShaderProgramTest, AReleasedProgramIsTakenBackAsLinkingLeftIt)
{
    // u_gain has an initialiser and the others have none, so setting everything to zero would not
    // be enough to bring the linked state back. The mix of float, vector, integer, matrix and
    // array covers the different ways a value has to be written.
    const std::string fragment = SamplingFragment(
        {"lc_BaseTexture", "u_Second"},
        "uniform float u_gain = 0.5;\nuniform vec4 u_tint;\nuniform int u_mode;\nuniform mat2 u_turn;\n"
        "uniform vec2 u_pair[3];\n",
        "  c = c * u_gain + u_tint + vec4(float(u_mode)) + vec4(u_turn * u_pair[0], u_pair[2]);\n");
    const std::vector<const char*> attributes = {"in_Position", "in_Colour"};
    const int32_t index = Add(fragment, attributes);
    ASSERT_GE(index, 0);
    const GLuint name = ShaderManager_GetProgram(index)->program;
    auto location = [name](const char* uniform) { return glGetUniformLocation(name, uniform); };
    // Checks through OpenGL that each uniform holds its value from just after the link. It runs
    // once on the new program, to prove the expectations themselves, and once after reuse.
    auto fresh = [&](const char* when) {
        SCOPED_TRACE(when);
        // Filled with -1 so that a read that stores nothing fails the zero checks.
        GLfloat f[4] = {-1, -1, -1, -1};
        glGetUniformfv(name, location("u_gain"), f);
        EXPECT_FLOAT_EQ(f[0], 0.5f) << "the initialiser's value";
        glGetUniformfv(name, location("u_tint"), f);
        EXPECT_EQ(std::vector<GLfloat>(f, f + 4), std::vector<GLfloat>(4, 0.0f));
        glGetUniformfv(name, location("u_turn"), f);
        EXPECT_EQ(std::vector<GLfloat>(f, f + 4), std::vector<GLfloat>(4, 0.0f));
        glGetUniformfv(name, location("u_pair[2]"), f);
        EXPECT_EQ(std::vector<GLfloat>(f, f + 2), std::vector<GLfloat>(2, 0.0f));
        GLint n = -1;
        glGetUniformiv(name, location("u_mode"), &n);
        EXPECT_EQ(n, 0);
        glGetUniformiv(name, location("u_Second"), &n);
        // lc_BaseTexture takes stage 0, so u_Second must hold 1. This is neither OpenGL's starting
        // value nor the 5 written below.
        EXPECT_EQ(n, 1) << "the sampler's stage";
    };
    fresh("after linking");

    // The game changes them, then its shaders are freed.
    glUseProgram(name);
    glUniform1f(location("u_gain"), 3.0f);
    glUniform4f(location("u_tint"), 1, 2, 3, 4);
    glUniform1i(location("u_mode"), 7);
    const GLfloat turn[4] = {1, 2, 3, 4};
    glUniformMatrix2fv(location("u_turn"), 1, GL_FALSE, turn);
    glUniform2f(location("u_pair[2]"), 9, 9);
    glUniform1i(location("u_Second"), 5);
    // Unbound again so that the later check for 0 shows what reuse did to the binding.
    glUseProgram(0);
    ShaderManager_ReleaseProgram(index);

    // Asked for while the first program is released and free to take, so a different index can
    // only come from the attributes differing.
    const int32_t otherAttributes = Add(fragment, {"in_Position"});
    EXPECT_NE(otherAttributes, index) << "other declared attributes link anew";
    EXPECT_EQ(Add(fragment, attributes), index);
    EXPECT_EQ(ShaderManager_GetProgram(index)->program, name);
    EXPECT_EQ(ShaderManager_GetProgram(index)->declaredCount, 2);
    EXPECT_EQ(BoundProgram(), 0) << "the bound program is left as it was";
    fresh("taken back");
    // The first program is in use again after the call above, so the same request must now link a
    // separate one.
    const int32_t inUse = Add(fragment, attributes);
    EXPECT_NE(inUse, index) << "a program in use is not handed out twice";

    // Dropping deletes the released program nobody took back and empties
    // its slot, which the next new program takes.
    ShaderManager_ReleaseProgram(otherAttributes);
    // Read before the drop, because afterwards the slot gives no record to read it from.
    const GLuint dropped = ShaderManager_GetProgram(otherAttributes)->program;
    // The count covers slots, emptied ones included. Three exist here, and the new program below
    // must fill the gap without adding a fourth.
    const int32_t count = ShaderManager_ProgramCount();
    ShaderManager_DropReleased();
    EXPECT_EQ(ShaderManager_GetProgram(otherAttributes), nullptr);
    EXPECT_EQ(glIsProgram(dropped), GLboolean(GL_FALSE));
    EXPECT_EQ(ShaderManager_GetProgram(index)->program, name) << "programs in use stay";
    EXPECT_EQ(Add(kPlainFragment), otherAttributes);
    EXPECT_EQ(ShaderManager_ProgramCount(), count);
    ShaderManager_DeletePrograms();
    ShaderManager_RestorePrograms();
    EXPECT_NE(ShaderManager_GetProgram(index)->program, kGLNoName) << "a restore relinks every record left";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---------------------------------------------------------------- errors ---

TEST_F(GLShaderProgramTest, FailingFragmentShaderLeavesTableUnchanged)
{
    // A valid program goes in first, so that a failure has something it could disturb.
    ASSERT_EQ(Add(kPlainFragment), 0);
    const char* broken = "#version 120\nvoid main() { gl_FragColor = undeclared_thing; }\n";

    // The compiler's own log for the same source is the expected text.
    const GLuint oracle = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(oracle, 1, &broken, nullptr);
    glCompileShader(oracle);
    char expected[4096] = {};
    glGetShaderInfoLog(oracle, sizeof expected, nullptr, expected);
    glDeleteShader(oracle);
    ASSERT_NE(expected[0], '\0');

    char* error = nullptr;
    // The failure has three results: -1 is returned, the caller gets the compiler's log, and no
    // slot is taken.
    EXPECT_EQ(ShaderManager_AddProgram(kVertexSource, broken, &error, 0, nullptr), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, expected);
    MemoryManager_Free(error);
    EXPECT_EQ(ShaderManager_ProgramCount(), 1);
    EXPECT_EQ(ShaderManager_GetProgram(1), nullptr);
    // The same log reaches the console twice under different headings, once for the compile and
    // once for the copy handed to the caller.
    EXPECT_TRUE(m_log.Holds(std::string("Error compiling shader:\n") + expected)) << m_log.text;
    EXPECT_TRUE(m_log.Holds(std::string("Copying error ") + expected)) << m_log.text;
    EXPECT_TRUE(m_log.Holds(broken)) << "the source follows the log";

    // A link failure: a varying the fragment reads and no vertex writes.
    const char* unlinked = "#version 120\nvarying vec3 v_never;\nvoid main() { gl_FragColor = vec4(v_never, 1.0); }\n";
    // The pointer still holds the freed text from the compile failure. Without clearing it, the
    // check for a new error would pass even if none was written.
    error = nullptr;
    EXPECT_EQ(ShaderManager_AddProgram(kVertexSource, unlinked, &error, 0, nullptr), -1);
    EXPECT_NE(error, nullptr);
    MemoryManager_Free(error);
    EXPECT_TRUE(m_log.Holds("Error linking program:\n")) << m_log.text;

    // A null source is refused, and the error pointer itself may be null.
    EXPECT_EQ(ShaderManager_AddProgram(nullptr, kPlainFragment, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ShaderManager_AddProgram(kVertexSource, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ShaderManager_ProgramCount(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ----------------------------------------------------------- binding ---

TEST_F(GLShaderProgramTest, RequestsBetweenDrawsBindOnce)
{
    const int32_t a = Add(kPlainFragment), b = Add(SamplingFragment({"lc_BaseTexture"}));
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    const GLuint nameA = ShaderManager_GetProgram(a)->program, nameB = ShaderManager_GetProgram(b)->program;
    // Created after the programs are added, because building sampler tables binds programs as well
    // and would upset the count.
    CUseProgramCounter counter;

    // Requests only replace one another, so the last one, for b, is what the commit binds.
    ShaderManager_RequestProgram(a);
    ShaderManager_RequestProgram(b);
    ShaderManager_RequestProgram(a);
    ShaderManager_RequestProgram(b);
    EXPECT_TRUE(ShaderManager_ProgramChangePending());
    EXPECT_EQ(BoundProgram(), 0) << "nothing binds before the commit";
    ShaderManager_CommitProgram();
    // With nothing pending, a second commit must not call OpenGL.
    ShaderManager_CommitProgram();
    EXPECT_EQ(counter.Calls(), 1);
    EXPECT_EQ(BoundProgram(), GLint(nameB));
    EXPECT_EQ(ShaderManager_CurrentProgram(), b);
    EXPECT_FALSE(ShaderManager_ProgramChangePending());

    // Away and back before the commit: nothing to do.
    ShaderManager_RequestProgram(a);
    ShaderManager_RequestProgram(b);
    EXPECT_FALSE(ShaderManager_ProgramChangePending());
    ShaderManager_CommitProgram();
    EXPECT_EQ(counter.Calls(), 1);

    ShaderManager_RequestProgram(a);
    ShaderManager_CommitProgram();
    EXPECT_EQ(BoundProgram(), GLint(nameA));
    // An index outside the table binds nothing.
    ShaderManager_RequestProgram(7);
    ShaderManager_CommitProgram();
    EXPECT_EQ(ShaderManager_CurrentProgram(), -1);
    EXPECT_EQ(BoundProgram(), 0);
    // One bind for b, one for a and one to unbind: dropping to no program also goes through
    // glUseProgram.
    EXPECT_EQ(counter.Calls(), 3);
}

// Building a later program's tables binds it for a moment; the program the
// table says is bound must be bound again afterwards.
TEST_F(GLShaderProgramTest, AddingAProgramKeepsTheCurrentOneBound)
{
    const int32_t a = Add(kPlainFragment);
    ShaderManager_RequestProgram(a);
    ShaderManager_CommitProgram();
    // The added shader has two samplers, and setting their stages is what needs the temporary
    // bind.
    ASSERT_EQ(Add(SamplingFragment({"u_One", "u_Two"})), 1);
    EXPECT_EQ(BoundProgram(), GLint(ShaderManager_GetProgram(a)->program));
}

// The shader objects would only keep the driver's copy of each compiled
// stage alive: a linked program stands without them, and a restored one too.
TEST_F(GLShaderProgramTest, ALinkedProgramKeepsNoShaderObjects)
{
    const int32_t a = Add(SamplingFragment({"u_One"}));
    ASSERT_GE(a, 0);
    // The first pass checks the program as added, the second after it was deleted and linked
    // again, so both paths must drop their shader objects.
    for (bool restored : {false, true}) {
        if (restored) {
            ShaderManager_DeletePrograms();
            ShaderManager_RestorePrograms();
        }
        // Fetched again on each pass because the restore gives the record a new OpenGL program.
        const GLShaderProgram* program = ShaderManager_GetProgram(a);
        ASSERT_NE(program->program, kGLNoName);
        GLint attached = -1;
        glGetProgramiv(program->program, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 0) << (restored ? "restored" : "added");
        EXPECT_EQ(program->vertexShader, kGLNoName);
        EXPECT_EQ(program->fragmentShader, kGLNoName);
        // Detaching and deleting the shaders must leave the link result intact.
        GLint linked = GL_FALSE;
        glGetProgramiv(program->program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
    }
}

TEST_F(GLShaderProgramTest, DeleteAndRestoreRelinksAndRebinds)
{
    const char* names[] = {"in_Position", "in_Colour"};
    char* error = nullptr;
    const int32_t a = ShaderManager_AddProgram(kVertexSource, kPlainFragment, &error, 2, names);
    // The base texture is declared second, so the restore has to work out the stage order again
    // and not merely follow the declarations.
    const int32_t b = Add(SamplingFragment({"u_One", "lc_BaseTexture"}));
    ASSERT_EQ(a, 0);
    ShaderManager_RequestProgram(b);
    ShaderManager_CommitProgram();

    // Deletes the OpenGL objects but keeps the records, whose sources the restore needs. The names
    // are set to kGLNoName so that stale ones are not used.
    ShaderManager_DeletePrograms();
    EXPECT_EQ(BoundProgram(), 0);
    for (int32_t i : {a, b}) {
        const GLShaderProgram* program = ShaderManager_GetProgram(i);
        EXPECT_EQ(program->program, kGLNoName);
        EXPECT_EQ(program->vertexShader, kGLNoName);
        EXPECT_EQ(program->fragmentShader, kGLNoName);
    }
    // Made while no OpenGL program exists. The restore must drop this request and bind b, which
    // was current before the deletion.
    ShaderManager_RequestProgram(a);
    ShaderManager_RestorePrograms();
    EXPECT_FALSE(ShaderManager_ProgramChangePending()) << "the request is cancelled";
    const GLShaderProgram* restored = ShaderManager_GetProgram(b);
    ASSERT_NE(restored->program, kGLNoName);
    EXPECT_TRUE(glIsProgram(restored->program));
    EXPECT_EQ(BoundProgram(), GLint(restored->program));
    EXPECT_EQ(ShaderManager_CurrentProgram(), b);
    ASSERT_EQ(restored->samplerCount, 2);
    EXPECT_STREQ(restored->samplers[0].name, "lc_BaseTexture");
    // The two names passed for a are not given again, so the count must survive in the record.
    EXPECT_EQ(ShaderManager_GetProgram(a)->declaredCount, 2) << "kept from the first link";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---------------------------------------------------------- uniforms ---

TEST_F(GLShaderProgramTest, UniformHelpersSendValuesAndFlushForIntsAndMatrices)
{
    const std::string declarations = "uniform vec2 u_Shift;\nuniform ivec2 u_Counts;\nuniform mat3 u_Turn;\n";
    const std::string terms = "  c.xyz += u_Turn * vec3(u_Shift, float(u_Counts.y));\n";
    const int32_t index = Add(SamplingFragment({}, declarations, terms));
    ASSERT_GE(index, 0);
    const GLuint name = ShaderManager_GetProgram(index)->program;
    ShaderManager_RequestProgram(index);
    ShaderManager_CommitProgram();
    // Static because the hook is a plain function pointer and its lambda cannot capture a local.
    // It is set to 0 separately since a static keeps its value if the test is run again in the
    // same process.
    static int flushes;
    flushes = 0;
    GLShader_FlushBatch = [] { ++flushes; };
    const GLint shift = glGetUniformLocation(name, "u_Shift"), counts = glGetUniformLocation(name, "u_Counts"),
                turn = glGetUniformLocation(name, "u_Turn");

    const float shiftValue[2] = {1.5f, -2.0f};
    // Float values are sent without a flush, while the integer and matrix helpers below flush the
    // batch once per call.
    GLShader_SetUniformFloatv(shift, 2, 1, shiftValue);
    EXPECT_EQ(flushes, 0);
    const int32_t countValue[2] = {3, 9};
    GLShader_SetUniformIntv(counts, 2, 1, countValue);
    EXPECT_EQ(flushes, 1);
    const float turnValue[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    GLShader_SetUniformMatrixv(turn, 3, 1, turnValue);
    EXPECT_EQ(flushes, 2);

    // Refused: location -1, null values, counts out of range.
    const int32_t other[2] = {100, 100};
    // Differs from the values already sent, so a call that got through would show in the read-back
    // at the end.
    const float otherFloats[9] = {};
    GLShader_SetUniformIntv(-1, 2, 1, other);
    // Five components are too many for a vector, and zero too few. Matrices of size 1 and 5 are
    // refused in the same way.
    GLShader_SetUniformIntv(counts, 5, 1, other);
    GLShader_SetUniformIntv(counts, 2, 1, nullptr);
    GLShader_SetUniformFloatv(shift, 0, 1, otherFloats);
    GLShader_SetUniformMatrixv(turn, 1, 1, otherFloats);
    GLShader_SetUniformMatrixv(turn, 5, 1, otherFloats);
    // The count has not moved, so the integer and matrix helpers check their arguments before they
    // flush.
    EXPECT_EQ(flushes, 2);

    // Read only now, after the refused calls, so the values show both that the first sends arrived
    // and that the refused ones changed nothing.
    float readFloats[9] = {};
    glGetUniformfv(name, shift, readFloats);
    EXPECT_EQ(readFloats[0], 1.5f);
    EXPECT_EQ(readFloats[1], -2.0f);
    GLint readInts[2] = {};
    glGetUniformiv(name, counts, readInts);
    EXPECT_EQ(readInts[0], 3);
    EXPECT_EQ(readInts[1], 9);
    glGetUniformfv(name, turn, readFloats);
    // Element i must come back at place i. Had the matrix been transposed on the way, place 1
    // would hold 4 and not 2.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(readFloats[i], turnValue[i]) << "not transposed, " << i;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
