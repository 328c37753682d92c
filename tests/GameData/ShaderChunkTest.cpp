// The shader chunk: the writer's bytes against a layout made from the
// chunk's table (slots with a gap, a record with attributes, a record with
// the version-2 extension and its blobs), and the game's shader 0 taken
// from its written record, linked on Mesa with its declared attributes
// and drawing the same pixels as the runner's built-in textured program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "World.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"
#include "support/ShaderChunkWriter.h"

namespace {

// The chunk is the file's only one: its data starts at offset 16.
constexpr uint32_t kChunkData = 16;

uint32_t Word(const std::vector<uint8_t>& file, uint32_t at)
{
    uint32_t value = 0;
    if (at + 4 <= file.size()) memcpy(&value, file.data() + at, 4);
    return value;
}

// The zero-terminated text at a file offset; "<none>" for offset 0.
std::string TextAt(const std::vector<uint8_t>& file, uint32_t at)
{
    if (at == 0) return "<none>";
    if (at >= file.size()) return "<outside>";
    const char* start = reinterpret_cast<const char*>(file.data() + at);
    return std::string(start, strnlen(start, file.size() - at));
}

std::vector<uint8_t> FileOf(const CChunkBytes& chunk)
{
    CDataFileWriter writer;
    writer.AddChunk("SHDR", chunk);
    return writer.Build();
}

TEST(ShaderChunk, BytesFollowTheTable)
{
    SWrittenShader plain;
    plain.name = "sh_a";
    plain.type = 2;
    plain.sources[2] = "vertex text";
    plain.sources[3] = "fragment text";
    plain.attributes = {"in_Position", "in_Colour"};
    SWrittenShader extended;
    extended.name = "sh_b";
    extended.type = 5;
    extended.extension = SWrittenShaderExtension{};
    extended.extension->data[0] = {1, 2, 3};
    extended.extension->data[3] = {9};
    extended.extension->further[1] = {7, 7};
    const std::vector<uint8_t> file = FileOf(ShaderChunk_Write({plain, std::nullopt, extended}));

    // Chunk data: count 3, slots at 4, 8, 12; record A at 16 (13 words:
    // name, type, 8 sources, n = 2, 2 names); record B at 68 (22 words:
    // name, type, 8 sources, n = 0, version, 4 pairs, 2 offsets); blobs at
    // 156 (3 bytes), 160 (1 byte), 164 (2 bytes), each at a word boundary.
    const uint32_t a = kChunkData + 16;
    const uint32_t b = kChunkData + 68;
    EXPECT_EQ(Word(file, kChunkData), 3u);
    EXPECT_EQ(Word(file, kChunkData + 4), a);
    EXPECT_EQ(Word(file, kChunkData + 8), 0u);
    EXPECT_EQ(Word(file, kChunkData + 12), b);

    EXPECT_EQ(TextAt(file, Word(file, a)), "sh_a");
    EXPECT_EQ(Word(file, a + 4), 2u) << "no extension: bit 31 clear";
    const char* const kSources[8] = {"<none>", "<none>", "vertex text", "fragment text",
                                     "<none>", "<none>", "<none>",      "<none>"};
    for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(TextAt(file, Word(file, a + 8 + 4 * w)), kSources[w]) << w;
    EXPECT_EQ(Word(file, a + 40), 2u);
    EXPECT_EQ(TextAt(file, Word(file, a + 44)), "in_Position");
    EXPECT_EQ(TextAt(file, Word(file, a + 48)), "in_Colour");

    EXPECT_EQ(TextAt(file, Word(file, b)), "sh_b");
    EXPECT_EQ(Word(file, b + 4), 0x80000005u);
    for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(Word(file, b + 8 + 4 * w), 0u) << w;
    EXPECT_EQ(Word(file, b + 40), 0u);
    EXPECT_EQ(Word(file, b + 44), 2u) << "the version stands at word 11 + n";
    const uint32_t kPairs[8] = {kChunkData + 156, 3, 0, 0, 0, 0, kChunkData + 160, 1};
    for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(Word(file, b + 48 + 4 * w), kPairs[w]) << w;
    EXPECT_EQ(Word(file, b + 80), 0u);
    EXPECT_EQ(Word(file, b + 84), kChunkData + 164);
    EXPECT_EQ(Word(file, kChunkData + 156), 0x030201u);
    EXPECT_EQ(file[kChunkData + 160], 9);
    EXPECT_EQ(Word(file, kChunkData + 164) & 0xFFFF, 0x0707u);
    EXPECT_EQ(Word(file, 12), 168u) << "the chunk ends after the last blob's padding";
}

// ------------------------------------------------------------ shader 0 ---

constexpr int32_t kStateAlphaTest = 5;
constexpr int32_t kStateAlphaRef = 10;

// Shader 0 as the game's file holds it, linked through the program table
// beside the built-in programs of the drawing start.
class GameShaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        Test_StartDrawing();
        const std::vector<uint8_t> file = FileOf(World_Shaders());
        ASSERT_EQ(Word(file, kChunkData), 1u);
        const uint32_t record = Word(file, kChunkData + 4);
        // Source words: 2 + 2 x pair, then its fragment source.
        const uint32_t glsl = record + 4 * (2 + 2 * kShaderGlslPair);
        m_vertex = TextAt(file, Word(file, glsl));
        m_fragment = TextAt(file, Word(file, glsl + 4));
        const uint32_t count = Word(file, record + 40);
        for (uint32_t i = 0; i < count; ++i) m_attributes.push_back(TextAt(file, Word(file, record + 44 + 4 * i)));
    }
    void TearDown() override
    {
        ShaderManager_RequestProgram(-1);
        Batch_Reset();
        Textures_Reset();
    }

    int32_t Link()
    {
        std::vector<const char*> names;
        for (const std::string& name : m_attributes) names.push_back(name.c_str());
        char* error = nullptr;
        const int32_t index = ShaderManager_AddProgram(m_vertex.c_str(), m_fragment.c_str(), &error,
                                                       int32_t(names.size()), names.data());
        EXPECT_EQ(error, nullptr) << error;
        MemoryManager_Free(error);
        return index;
    }

    // A centred quad of one texel's colour times the vertex colour, drawn
    // through the batch with the program (-1: the built-in ones) and read
    // back at the centre over a cleared target.
    uint32_t Draw(int32_t program, uint32_t colour, uint32_t texel)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ShaderManager_RequestProgram(program);
        ShaderManager_CommitProgram();
        if (program >= 0) {
            // The matrices a game's shader receives when it is set.
            const GLShaderProgram* record = ShaderManager_GetProgram(program);
            glUseProgram(record->program);
            const GLint matrices = glGetUniformLocation(record->program, "lc_Matrices");
            glUniformMatrix4fv(matrices, 5, GL_FALSE, Graphics_GetMatrixBlock());
        }
        STextureInfo info{};
        GLTexture* texture = GLTexture_CreateFromPixels(&texel, 1, 1, &info);
        const float corners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f},
                                     {0.5f, -0.5f},  {0.5f, 0.5f},  {-0.5f, 0.5f}};
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, 24, 6);
        if (out == nullptr) return 0xDEADBEEF;
        for (const auto& corner : corners) {
            const float position[3] = {corner[0], corner[1], 0.0f};
            const float uv[2] = {0.5f, 0.5f};
            memcpy(out, position, 12);
            memcpy(out + 12, &colour, 4);
            memcpy(out + 16, uv, 8);
            out += 24;
        }
        Batch_Flush();
        uint32_t rgba = 0;
        glReadPixels(16, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
        return rgba;
    }

    CTestGLContext m_gl{32, 8};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
    std::string m_vertex;
    std::string m_fragment;
    std::vector<std::string> m_attributes;
};

TEST_F(GameShaderTest, LinksWithItsDeclaredAttributes)
{
    const int32_t index = Link();
    ASSERT_GE(index, 0) << m_log.text;
    const GLShaderProgram* program = ShaderManager_GetProgram(index);
    EXPECT_EQ(program->declaredCount, 3);
    for (int32_t i = 0; i < program->declaredCount; ++i) EXPECT_GE(program->declaredLocations[i], 0) << i;
}

TEST_F(GameShaderTest, DrawsWhatTheBuiltInTexturedProgramDraws)
{
    const int32_t shader = Link();
    ASSERT_GE(shader, 0) << m_log.text;
    struct SCase {
        const char* name;
        uint32_t colour, texel;
        bool alphaTest;
        int32_t alphaRef;
    };
    const SCase kCases[] = {
        {"colour x texture", 0xFF40FF80, 0xFF3264C8, false, 0},
        {"alpha above the reference kept", 0x81FFFFFF, 0xFFFFFFFF, true, 128},
        {"alpha at the reference discarded", 0x80FFFFFF, 0xFFFFFFFF, true, 128},
        {"transparent texel discarded", 0xFFFFFFFF, 0x00FFFFFF, true, 0},
    };
    for (const SCase& c : kCases) {
        CRenderStateManager::SetRenderState(kStateAlphaTest, c.alphaTest ? 1 : 0);
        CRenderStateManager::SetRenderState(kStateAlphaRef, uint32_t(c.alphaRef));
        const uint32_t builtin = Draw(-1, c.colour, c.texel);
        const uint32_t game = Draw(shader, c.colour, c.texel);
        for (int32_t channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int32_t((game >> (8 * channel)) & 0xFF), int32_t((builtin >> (8 * channel)) & 0xFF), 1)
                << c.name << ", channel " << channel;
    }
}

}  // namespace
