// Game shaders: the "SHDR" chunk read from bytes laid out word by word from
// the record table (and refused, naming the chunk, when an offset or count
// points outside the file), compiled on Mesa, and selected for drawing:
// binds counted, uniforms read back with glGetUniform*, pictures read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Code/Code_Load.h"
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"
#include "support/ShaderChunkWriter.h"
#include "support/ShaderTestGame.h"
#include "../Code/ErrorTestSupport.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// ============================================================ the chunk

constexpr uint32_t kChunkData = 16;
// Set in a record's type word when extension words follow the attribute names; the remaining bits
// are the type itself, so 0x80000005 reads as type 5 with an extension.
constexpr uint32_t kExtension = 0x80000000u;

// Its two attribute names are the ones the fixture's records declare, so a program built from this
// pair has both attributes to bind.
const char* const kGoodVertex =
    "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nvarying vec4 c;\n"
    "void main() { c = in_Colour; gl_Position = vec4(in_Position, 1.0); }\n";
const char* const kGoodFragment = "#version 120\nvarying vec4 c;\nvoid main() { gl_FragColor = c; }\n";
// Uses the undeclared name missing, so compiling fails and leaves a log for the error checks.
const char* const kBadFragment = "#version 120\nvoid main() { gl_FragColor = missing; }\n";

// The chunk's data, laid out by hand: the slot table first, then texts,
// blobs and records appended in any order; every offset a word holds is a
// file offset (the chunk's data starts at 16).
class CShaderBytes {
public:
    // Reserves the table with zero entries so that its size is fixed before anything is appended;
    // SetSlot fills entries in once the record offsets are known.
    explicit CShaderBytes(uint32_t slots)
    {
        Word(slots);
        for (uint32_t i = 0; i < slots; ++i) Word(0);
    }
    // Appends the text, its terminator and zero padding up to a multiple of 4, so that whatever is
    // appended next starts on a word boundary. For example "sh_a" takes 5 bytes with its
    // terminator and is padded to 8. Returns the file offset of the first character.
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = Here();
        m_data.insert(m_data.end(), text.begin(), text.end());
        m_data.push_back(0);
        while (m_data.size() % 4 != 0) m_data.push_back(0);
        return at;
    }
    // The argument list is complete before Here() is read, so texts appended while building the
    // list land ahead of the record and the returned offset is that of its first word.
    uint32_t Words(const std::vector<uint32_t>& words)
    {
        const uint32_t at = Here();
        for (uint32_t w : words) Word(w);
        return at;
    }
    // The slot count fills the first word, so slot 2 is the word at 16 + 4 + 8 = 28. The slot must
    // be below the count given to the constructor, or the write lands in the data after the table.
    void SetSlot(uint32_t slot, uint32_t offset) { Patch(kChunkData + 4 + 4 * slot, offset); }
    // Rewrites the word at a file offset.
    void Patch(uint32_t fileOffset, uint32_t value) { memcpy(&m_data[fileOffset - kChunkData], &value, 4); }
    // "FORM", its size, "SHDR", the chunk size, the data, ending in any
    // extra bytes (no terminator among them).
    std::vector<uint8_t> File(size_t extraBytes = 0) const
    {
        std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'H', 'D', 'R', 0, 0, 0, 0};
        // The extra bytes count as part of the chunk, so the chunk size stays true and only the
        // missing terminator is wrong.
        const uint32_t size = uint32_t(m_data.size() + extraBytes);
        memcpy(&file[12], &size, 4);
        file.insert(file.end(), m_data.begin(), m_data.end());
        file.insert(file.end(), extraBytes, 'x');
        // The outer size leaves out the 8 bytes holding "FORM" and the size itself.
        const uint32_t total = uint32_t(file.size() - 8);
        memcpy(&file[4], &total, 4);
        return file;
    }
    // The file offset the next appended byte will get; once the data is complete it equals the
    // size of the file without extra bytes.
    uint32_t Here() const { return kChunkData + uint32_t(m_data.size()); }

private:
    void Word(uint32_t value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_data.insert(m_data.end(), bytes, bytes + 4);
    }
    std::vector<uint8_t> m_data;
};

// Where each field of the fixture landed, for the expectations and for
// damaging it.
struct SShaderFixture {
    // Four slots, to match the four table entries MakeFixture describes.
    CShaderBytes bytes{4};
    uint32_t recordA = 0, recordB = 0, recordC = 0;
    uint32_t blob1 = 0, blob2 = 0, further = 0;
};

// Slots (A, 0, B, C): A plain with the good GLSL pair in words 4 and 5,
// other pairs' texts in the other source words, two attributes; B with
// the version-1 extension and no GLSL; C with the version-2 extension, one
// attribute and a GLSL pair whose fragment does not compile.
SShaderFixture MakeFixture()
{
    // Builds the same bytes on each call, so offsets taken from one fixture are valid in another.
    // Referenced items are appended before the record that points at them, because a record stores
    // their finished offsets.
    SShaderFixture f;
    CShaderBytes& b = f.bytes;
    // A braced list is evaluated left to right, so these texts are appended in the order shown and
    // become words 2 to 9 of the record.
    const std::vector<uint32_t> sourcesA = {b.Text("pair 0 vertex"), b.Text("pair 0 fragment"), b.Text(kGoodVertex),
                                            b.Text(kGoodFragment),   b.Text("pair 2 vertex"),   b.Text("pair 2 fragment"),
                                            b.Text("pair 3 vertex"), b.Text("pair 3 fragment")};
    std::vector<uint32_t> a = {b.Text("sh_a"), 2};
    a.insert(a.end(), sourcesA.begin(), sourcesA.end());
    // Word 10 is the attribute count, and the name offsets follow it as words 11 and 12.
    a.insert(a.end(), {2, b.Text("in_Position"), b.Text("in_Colour")});
    f.recordA = b.Words(a);

    f.blob1 = b.Words({0x11111111, 0x22222222});
    f.blob2 = b.Words({0x33333333});
    f.further = b.Words({0x44444444});
    // Eight empty source words and an attribute count of 0 put the extension version in word 11.
    // The four pairs of offset and size after it take words 12 to 19, so the size of blob1 is word
    // 13.
    std::vector<uint32_t> record = {b.Text("sh_b"), kExtension | 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    record.insert(record.end(), {f.blob1, 8, 0, 0, f.blob2, 4, 0, 0});
    f.recordB = b.Words(record);

    // One attribute name in word 11 pushes the version to word 12, so a reader that took the
    // version from a fixed position would go wrong here.
    record = {b.Text("sh_c"), kExtension | 7, 0, 0, b.Text(kGoodVertex), b.Text(kBadFragment), 0, 0, 0, 0, 1,
              b.Text("in_Position"), 2};
    // The four offset and size pairs fill words 13 to 20, and version 2 adds two further offsets
    // in words 21 and 22.
    record.insert(record.end(), {0, 0, f.blob2, 4, 0, 0, 0, 0, f.further, 0});
    f.recordC = b.Words(record);
    b.SetSlot(0, f.recordA);
    b.SetSlot(2, f.recordB);
    b.SetSlot(3, f.recordC);
    return f;
}

// Makes a null text comparable and printable, since building a std::string from a null pointer is
// undefined.
std::string TextOr(const char* text)
{
    return text != nullptr ? text : "<null>";
}

// Hands the chunk straight to the shader loader, without the walk over the whole data file. The
// context is needed because loading also compiles.
class ShaderChunkTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_gl.Ok()) << m_gl.Error(); }

    bool Load(const std::vector<uint8_t>& file)
    {
        // The image must be in place before the next line reads GameDataImage. The data pointer is
        // fixed at 16, so SHDR has to be the first chunk of any file passed in.
        m_guard.UseImage(file);
        return Shader_LoadChunk(GameDataImage + kChunkData, ChunkSize(file, 0), GameDataImage);
    }

    // Declared before the guard, so it is destroyed after it and the context still exists while
    // the guard is taken down.
    CTestGLContext m_gl{16, 16};
    CLoadStateGuard m_guard;
};

TEST_F(ShaderChunkTest, ReadsRecordsLaidOutFromTheTable)
{
    const SShaderFixture f = MakeFixture();
    ASSERT_TRUE(Load(f.bytes.File())) << m_guard.Errors();
    ASSERT_EQ(Shader_Count(), 3) << "the 0 slot takes no index";
    const CShader* a = Shader_Get(0);
    const CShader* b = Shader_Get(1);
    const CShader* c = Shader_Get(2);
    EXPECT_STREQ(a->name, "sh_a");
    EXPECT_STREQ(b->name, "sh_b");
    EXPECT_STREQ(c->name, "sh_c");
    // B sits in slot 2 but gets index 1, because indices count the filled slots only.
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(c->index, 2);
    EXPECT_EQ(Shader_Find("sh_c"), 2);
    EXPECT_EQ(Shader_Find("SH_C"), -1) << "names compare exactly";

    // A: types, every source word kept in place, the attributes declared.
    EXPECT_EQ(a->type, 2u);
    const char* const kSourcesA[8] = {"pair 0 vertex", "pair 0 fragment", kGoodVertex,     kGoodFragment,
                                      "pair 2 vertex", "pair 2 fragment", "pair 3 vertex", "pair 3 fragment"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TextOr(a->sources[i]), kSourcesA[i]) << i;
    // Reads the name's offset back out of record A in the image. The pointer comparison below then
    // shows that the name was not copied, so the image has to stay in memory for as long as the
    // shaders are used.
    uint32_t nameAt = 0;
    memcpy(&nameAt, GameDataImage + f.recordA, 4);
    EXPECT_EQ(a->name, reinterpret_cast<const char*>(GameDataImage) + nameAt) << "texts are used in place";
    ASSERT_EQ(a->attributeCount, 2);
    EXPECT_EQ(TextOr(a->attributeNames[0]) + "," + TextOr(a->attributeNames[1]), "in_Position,in_Colour");
    EXPECT_GE(a->program, 0) << m_guard.Debug();
    EXPECT_EQ(a->errorText, nullptr);
    const GLShaderProgram* program = ShaderManager_GetProgram(a->program);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->declaredCount, 2);
    EXPECT_EQ(a->baseTextureStage, -1) << "no lc_BaseTexture sampler";

    // B: version 1 keeps the four pairs, nothing of version 2.
    EXPECT_EQ(b->type, 5u) << "bit 31 only marks the extension";
    // Blobs are used in place like the texts: the pointer is the image start plus the offset in
    // the record, and an offset of 0 gives a null pointer.
    EXPECT_EQ(b->data[0], GameDataImage + f.blob1);
    EXPECT_EQ(b->dataSizes[0], 8u);
    EXPECT_EQ(b->data[1], nullptr);
    EXPECT_EQ(b->data[2], GameDataImage + f.blob2);
    EXPECT_EQ(b->dataSizes[2], 4u);
    EXPECT_EQ(b->further[0], nullptr);
    EXPECT_EQ(b->further[1], nullptr);
    // With no GLSL text there is nothing to compile, so no log exists and the fixed text stands in
    // for one.
    EXPECT_EQ(b->program, -1);
    EXPECT_STREQ(b->errorText, "Invalid shader");
    const std::string kInvalidLine = "Invalid shader (is it marked as incompatible type for this target?) \"sh_b\":\n";
    EXPECT_NE(m_guard.Debug().find(kInvalidLine), std::string::npos) << m_guard.Debug();

    // C: version 2 after one attribute, and a fragment that fails.
    EXPECT_EQ(c->type, 7u);
    ASSERT_EQ(c->attributeCount, 1);
    // The first pair of C is empty and blob2 is in the second, so this also shows that the pairs
    // start after the version word and not one word off.
    EXPECT_EQ(c->data[1], GameDataImage + f.blob2);
    EXPECT_EQ(c->further[0], GameDataImage + f.further);
    EXPECT_EQ(c->further[1], nullptr);
    EXPECT_EQ(c->program, -1);
    ASSERT_NE(c->errorText, nullptr);
    EXPECT_NE(std::string(c->errorText), "Invalid shader") << "the compiler's log is kept";
    EXPECT_NE(std::string(c->errorText), "");
    EXPECT_EQ(m_guard.Debug().find("\"sh_c\""), std::string::npos) << "a shader with a log is not called invalid";
}

TEST_F(ShaderChunkTest, ReadsTheWritersRecordsOfBothExtensionVersions)
{
    // Optional entries allow for empty slots; both are filled here, so the shader's index equals
    // its position in the list.
    std::vector<std::optional<SWrittenShader>> shaders;
    for (uint32_t version : {1u, 2u}) {
        SWrittenShader shader;
        shader.name = "sh_v" + std::to_string(version);
        shader.sources[2] = kGoodVertex;
        shader.sources[3] = kGoodFragment;
        shader.attributes = {"in_Colour", "in_Position"};
        shader.extension = SWrittenShaderExtension{};
        shader.extension->version = version;
        shader.extension->data[3] = {5, 6, 7};
        // Set for both versions, though the check below expects the loaded version 1 shader to
        // have none.
        shader.extension->further[0] = {9};
        shaders.push_back(shader);
    }
    CDataFileWriter writer;
    writer.AddChunk("SHDR", ShaderChunk_Write(shaders));
    ASSERT_TRUE(Load(writer.Build())) << m_guard.Errors();
    ASSERT_EQ(Shader_Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const CShader* shader = Shader_Get(i);
        EXPECT_EQ(shader->errorText, nullptr) << i;
        ASSERT_NE(shader->data[3], nullptr) << i;
        EXPECT_EQ(shader->dataSizes[3], 3u);
        EXPECT_EQ(shader->data[3][2], 7);
        // Index 0 holds version 1 and index 1 version 2, so the pointer must be null for the first
        // and set for the second.
        EXPECT_EQ(shader->further[0] != nullptr, i == 1) << "only version 2 has the further offsets";
        EXPECT_STREQ(shader->attributeNames[1], "in_Position");
    }
}

// Every damaged variant fails the load naming the chunk, through the chunk
// walk as the runner reads a data file, and leaves no shader behind.
// A load of the same chunk takes the previous load's programs back instead
// of linking them again: the program table does not grow, a failing
// shader reports its log again, and a load without them deletes them.
TEST_F(ShaderChunkTest, LoadingAgainTakesBackTheSamePrograms)
{
    const SShaderFixture f = MakeFixture();
    ASSERT_TRUE(Load(f.bytes.File())) << m_guard.Errors();
    // This is the index in the program table; name below is OpenGL's own name for the program.
    // Both are compared, since an equal index alone could hide a program that was linked again.
    const int32_t program = Shader_Get(0)->program;
    ASSERT_GE(program, 0);
    const uint32_t name = ShaderManager_GetProgram(program)->program;
    const int32_t count = ShaderManager_ProgramCount();
    // Copied into a string because the comparison comes after further loads, which may replace the
    // text the pointer refers to.
    const std::string log = TextOr(Shader_Get(2)->errorText);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Load(f.bytes.File())) << m_guard.Errors();
        EXPECT_EQ(Shader_Get(0)->program, program) << round;
        EXPECT_EQ(ShaderManager_GetProgram(program)->program, name) << round;
        EXPECT_EQ(ShaderManager_ProgramCount(), count) << round;
        EXPECT_EQ(TextOr(Shader_Get(2)->errorText), log) << round;
        EXPECT_EQ(Shader_Get(2)->program, -1) << round;
    }
    // A chunk with no shaders is still a valid load, and it leaves the earlier program without a
    // user.
    CDataFileWriter writer;
    writer.AddChunk("SHDR", ShaderChunk_Write({}));
    ASSERT_TRUE(Load(writer.Build())) << m_guard.Errors();
    EXPECT_EQ(ShaderManager_GetProgram(program), nullptr) << "a program no load took back is deleted";
    // OpenGL keeps the name of a deleted program valid for as long as that program is current, so
    // this check also needs the program not to be bound.
    EXPECT_EQ(glIsProgram(name), GLboolean(GL_FALSE));
}

TEST_F(ShaderChunkTest, OffsetsAndCountsOutsideTheFileFailTheLoad)
{
    const SShaderFixture good = MakeFixture();
    // The first offset past the undamaged data, from which the cases below derive values that lie
    // just outside the file.
    const uint32_t end = good.bytes.Here();
    struct SCase {
        const char* what;
        uint32_t word;  // file offset of the damaged word; 0 none
        uint32_t value;
        size_t extraBytes;  // unterminated bytes ending the chunk
    };
    // Word n of a record is at record + 4n. In A, 16 is the good vertex text, 40 the attribute
    // count and 44 the first attribute name. In B, 52 is the size of blob1; in C, 88 is the second
    // further offset. A record placed at end - 8 has room for two words only. In the last case the
    // name points at three extra bytes that run to the end of the file with no terminator.
    const SCase kCases[] = {
        {"slot past the file", kChunkData + 4, 0x7FFFFFF0u, 0},
        {"record running past the file", kChunkData + 4, end - 8, 0},
        {"slot count past the chunk", kChunkData, 1000, 0},
        {"name past the file", good.recordA, end + 100, 0},
        {"GLSL source past the file", good.recordA + 16, 0xFFFFFFFFu, 0},
        {"attribute count 2^31 - 1", good.recordA + 40, 0x7FFFFFFFu, 0},
        {"attribute name past the file", good.recordA + 44, end + 4, 0},
        {"blob running past the file", good.recordB + 52, end, 0},
        {"further offset past the file", good.recordC + 88, end + 1, 0},
        {"name without its terminator", good.recordA, end, 3},
    };
    for (const SCase& c : kCases) {
        // Built anew for each case so that damage does not add up; the offsets taken from good
        // still fit, since the layout is the same.
        SShaderFixture f = MakeFixture();
        if (c.word != 0) f.bytes.Patch(c.word, c.value);
        CLoadStateGuard guard;
        guard.UseImage(f.bytes.File(c.extraBytes));
        // Must succeed, so that the failure checked next comes from reading the chunks and not
        // from this earlier step.
        ASSERT_TRUE(Code_Load(GameDataImage, GameDataImageSize)) << c.what;
        EXPECT_FALSE(LoadGameData()) << c.what;
        EXPECT_EQ(Shader_Count(), 0) << c.what;
        const std::string errors = guard.Errors();
        EXPECT_NE(errors.find("Bad data in the shader chunk: "), std::string::npos) << c.what << ": " << errors;
        // Offset 8 is where the SHDR tag starts, right after "FORM" and its size.
        EXPECT_NE(errors.find("The chunk SHDR at offset 8 cannot be read"), std::string::npos)
            << c.what << ": " << errors;
    }
    ASSERT_TRUE(Load(good.bytes.File())) << "the undamaged fixture loads";
    EXPECT_EQ(Shader_Count(), 3);
}

// ============================================================ selection

constexpr int32_t kSize = 32;

// Counts glUseProgram calls that change the bound program.
class CBindCounter {
public:
    // Keeps the current entry and puts a counting function in its place until the destructor
    // restores it. The lambda becomes a plain function pointer and cannot capture, so what it
    // needs is static. Only one counter may be alive at a time: a second would take the counting
    // function for the real one, and that function would then call itself.
    CBindCounter() : m_real(glEntry_UseProgram)
    {
        s_real = m_real;
        s_changes = 0;
        glEntry_UseProgram = [](GLuint program) {
            GLint bound = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
            // The bound program is read before the call is passed on; afterwards the two would
            // match and no change would be counted.
            if (GLuint(bound) != program) ++s_changes;
            s_real(program);
        };
    }
    ~CBindCounter() { glEntry_UseProgram = m_real; }
    int Changes() const { return s_changes; }

private:
    PFNGLUSEPROGRAMPROC m_real;
    static inline PFNGLUSEPROGRAMPROC s_real = nullptr;
    static inline int s_changes = 0;
};

class ShaderSelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Runner_ShowErrors = false;
        DebugConsole = &m_log;
        Test_StartDrawing();
        // Held in an optional so that the game is built here, once the context and the drawing
        // path are up, and not together with the fixture's members.
        m_game.emplace();
        ASSERT_TRUE(m_game->Loaded()) << m_errors.Logged();
        // Other tests rely on this shader having no program, so a driver that accepted it would
        // make their results meaningless.
        ASSERT_EQ(Shader_Get(kBrokenShader)->program, -1) << "the broken shader fails on Mesa";
    }
    void TearDown() override
    {
        // Shaders and batch are cleared before the game they were loaded from goes away, and all
        // of it happens while the context in m_gl still exists.
        Shader_Reset();
        Batch_Reset();
        m_game.reset();
        Textures_Reset();
    }

    // Only for a shader that compiled: the program object is used without a null check, so the
    // broken shader must not be passed.
    GLuint ProgramName(int32_t shader) const
    {
        return ShaderManager_GetProgram(Shader_Get(shader)->program)->program;
    }

    // A copy of all matrices in a row, 16 floats each, in the same layout as MatricesUniform so
    // that the two compare directly.
    std::vector<float> Block() const
    {
        const float* block = Graphics_GetMatrixBlock();
        return std::vector<float>(block, block + 16 * MATRICES_MAX);
    }

    // Asks for each element by its own name, because OpenGL returns a single array element per
    // uniform query.
    std::vector<float> MatricesUniform() const
    {
        std::vector<float> out;
        for (int i = 0; i < MATRICES_MAX; ++i) {
            const std::string name = "lc_Matrices[" + std::to_string(i) + "]";
            const std::vector<float> m = ShaderTest_UniformFloats(name.c_str(), 16);
            out.insert(out.end(), m.begin(), m.end());
        }
        return out;
    }

    CTestGLContext m_gl{kSize, kSize};
    CErrorStateGuard m_errors;
    CRecordingConsole m_log;
    std::optional<CShaderTestGame> m_game;
};

TEST_F(ShaderSelectionTest, SettingAShaderTwiceBindsOnce)
{
    CBindCounter binds;
    Shader_Set(kProbeShader);
    Shader_Set(kProbeShader);
    EXPECT_EQ(binds.Changes(), 1);
    GLint bound = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    EXPECT_EQ(GLuint(bound), ProgramName(kProbeShader));
    EXPECT_EQ(Shader_CurrentProgram(), Shader_Get(kProbeShader));

    // No shader set and none pending: nothing is flushed.
    Shader_Set(-1);
    // Three vertices wait in the batch, so a flush by the second Shader_Set(-1) would show as a
    // changed count.
    ASSERT_NE(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, kBatchTexturedLayout, 3), nullptr);
    Shader_Set(-1);
    EXPECT_EQ(Batch_GetState().count, 3);
    // Drops the vertices, which were queued only to be counted.
    Batch_Reset();
}

TEST_F(ShaderSelectionTest, ApplyUploadsTheMatricesAndTheShaderLights)
{
    // The low byte is red: 0x80FF4020 gives red 0x20, green 0x40, blue 0xFF and alpha 0x80, each
    // divided by 255 in the uniform.
    Light_ScriptDefineAmbient(int32_t(0x80FF4020u));
    ASSERT_TRUE(Light_ScriptDefineDirection(1, 0.0f, 0.0f, 2.0f, 0x0000FF));
    ASSERT_TRUE(Light_ScriptEnable(1, true));
    // Defined but not enabled, so its position and range are uploaded while its colour stays zero.
    ASSERT_TRUE(Light_ScriptDefinePoint(2, 1.0f, 2.0f, 3.0f, 50.0f, 0x00FF00));
    Light_ScriptSetLighting(true);
    Shader_Set(kProbeShader);

    EXPECT_EQ(MatricesUniform(), Block());
    const std::vector<float> kAmbient = {0x20 / 255.0f, 0x40 / 255.0f, 1.0f, 0x80 / 255.0f};
    const std::vector<float> ambient = ShaderTest_UniformFloats("lc_AmbientColour", 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ambient[size_t(i)], kAmbient[size_t(i)], 1e-6f) << i;
    EXPECT_EQ(ShaderTest_UniformFloats("lc_Lights_Colour[1]", 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(ShaderTest_UniformFloats("lc_Lights_Colour[2]", 4), (std::vector<float>{0, 0, 0, 0}))
        << "a disabled light adds no colour";
    // The direction (0, 0, 2) arrives scaled to length 1 and reversed. A negative zero compares
    // equal to zero, so the exact comparison holds.
    EXPECT_EQ(ShaderTest_UniformFloats("lc_Lights_Direction[1]", 4), (std::vector<float>{0, 0, -1, 1}));
    EXPECT_EQ(ShaderTest_UniformFloats("lc_Lights_PosRange[2]", 4), (std::vector<float>{1, 2, 3, 50}));
    EXPECT_EQ(ShaderTest_UniformInts("lc_LightingEnabled", 1)[0], 1);

    // A matrix change reaches the shader that is set.
    float world[16];
    // A rotation with a shift differs from an identity matrix, so an upload that did not happen
    // could not pass unnoticed.
    Matrix_BuildRotationZ(world, 30.0f);
    world[12] = 5.0f;
    Graphics_SetMatrix(MATRIX_WORLD, world);
    EXPECT_EQ(MatricesUniform(), Block());
    EXPECT_EQ(ShaderTest_UniformFloats("lc_Matrices[2]", 16), std::vector<float>(world, world + 16));
}

TEST_F(ShaderSelectionTest, TheBaseTextureStageFollowsTheCurrentShader)
{
    EXPECT_EQ(Shader_GetSamplerStage(Shader_Get(kProbeShader), "lc_BaseTexture"), 0);
    EXPECT_EQ(Shader_GetSamplerStage(Shader_Get(kProbeShader), "s_detail"), 1);
    // The broken shader follows one whose stage is -1, so its 0 has to be set afresh and cannot be
    // left over. It gets the same stage as no shader at all, because it draws through the built-in
    // programs.
    const struct {
        int32_t shader;
        int32_t stage;
    } kCases[] = {{kProbeShader, 0}, {kUntexturedShader, -1}, {kBrokenShader, 0}, {-1, 0}};
    for (const auto& c : kCases) {
        Shader_Set(c.shader);
        EXPECT_EQ(Batch_GetBaseTextureStage(), c.stage) << c.shader;
    }
}

TEST_F(ShaderSelectionTest, IllegalHandleChangesNothing)
{
    // A valid shader is set first, so the checks below can tell an unchanged selection from one
    // that was cleared.
    Shader_Set(kProbeShader);
    const std::string before = m_errors.Logged();
    Shader_Set(3);
    // Looks only at the text logged after the snapshot, so earlier messages cannot satisfy the
    // check.
    EXPECT_TRUE(IsRuntimeReportOf(m_errors.Logged().substr(before.size()), "Illegal shader handle"))
        << m_errors.Logged();
    EXPECT_EQ(Shader_GetPending(), Shader_Get(kProbeShader));
    EXPECT_EQ(Shader_CurrentProgram(), Shader_Get(kProbeShader));
}

// Colour x texture read back at the quad's centre: the probe shader swaps
// red and blue; the broken one draws as no shader does, through the
// built-in programs; the untextured one ignores the texture.
TEST_F(ShaderSelectionTest, PicturesOfShaderDrawnQuads)
{
    const uint32_t texel = 0xFF3264C8u;  // R 200, G 100, B 50
    STextureInfo info{};
    GLTexture* texture = GLTexture_CreateFromPixels(&texel, 1, 1, &info);
    const uint32_t colour = 0xFFFF80FFu;  // R 255, G 128, B 255
    auto draw = [&](int32_t shader) {
        // Clearing first makes a quad that was not drawn read back as 0 instead of as the picture
        // before it.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Shader_Set(shader);
        ShaderTest_DrawQuad(texture, colour);
        return ShaderTest_CentrePixel(kSize, kSize);
    };
    const uint32_t builtin = draw(-1);
    // Each channel is texel times colour over 255: red 200 * 255 / 255 = 200, green 100 * 128 /
    // 255 = 50.2, blue 50 * 255 / 255 = 50. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(int(builtin & 0xFF), 200, 1);
    EXPECT_NEAR(int((builtin >> 8) & 0xFF), 50, 1);
    EXPECT_NEAR(int((builtin >> 16) & 0xFF), 50, 1);
    const uint32_t probe = draw(kProbeShader);
    // Built from the pixel read back above, so rounding cancels out and the match can be exact.
    // Green and alpha stay, red and blue change places: 0xFF3232C8 becomes 0xFFC83232.
    EXPECT_EQ(probe, (builtin & 0xFF00FF00u) | (builtin & 0xFF) << 16 | (builtin >> 16 & 0xFF))
        << std::hex << probe << " vs " << builtin;
    EXPECT_EQ(draw(kBrokenShader), builtin) << "a failed shader draws through the built-in programs";
    EXPECT_EQ(draw(kUntexturedShader), colour);
}

}  // namespace
