/*
 * Builds a data file in memory with three GLSL 1.20 shaders, installs it as the global game image
 * and hands its chunk to the shader loader; the destructor undoes this. The free functions then
 * observe the result: they read uniforms of the bound program, draw a quad through the vertex
 * batch and read back a pixel. They need a current OpenGL context, and the uniform readers need
 * the wanted shader bound first.
 */
#include "support/ShaderTestGame.h"

#include <cstring>

#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Platform/MemoryManager.h"
#include "Runner/LoadGame.h"
#include "support/DataFileWriter.h"
#include "support/ShaderChunkWriter.h"

namespace {

// Every uniform adds a term to v_probe, and the fragment stages add v_probe
// times a factor too small to show: nothing is optimised away, and the
// picture is colour x texture alone.
constexpr const char* kProbeVertex = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
uniform mat4 lc_Matrices[5];
uniform vec4 lc_AmbientColour;
uniform vec4 lc_Lights_Direction[8];
uniform vec4 lc_Lights_PosRange[8];
uniform vec4 lc_Lights_Colour[8];
uniform bool lc_LightingEnabled;
uniform vec2 u_pair;
uniform vec3 u_triples[2];
uniform mat4 u_matrices[2];
uniform mat4 u_world;
uniform int u_count;
uniform ivec2 u_ints[2];
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_probe;
void main()
{
    float probe = dot(lc_AmbientColour, vec4(1.0)) + (lc_LightingEnabled ? 1.0 : 0.0);
    for (int i = 0; i < 8; ++i)
        probe += dot(lc_Lights_Direction[i] + lc_Lights_PosRange[i] + lc_Lights_Colour[i], vec4(1.0));
    for (int i = 0; i < 5; ++i) probe += dot(lc_Matrices[i] * vec4(1.0), vec4(1.0));
    probe += u_pair.x + u_pair.y + dot(u_triples[0] + u_triples[1], vec3(1.0));
    probe += dot((u_matrices[0] + u_matrices[1] + u_world) * vec4(1.0), vec4(1.0));
    probe += float(u_count + u_ints[0].x + u_ints[0].y + u_ints[1].x + u_ints[1].y);
    v_probe = probe;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    gl_Position = lc_Matrices[4] * vec4(in_Position, 1.0);
}
)";

// With ordinary uniform values the 1e-30 term stays far below one 8-bit colour step (1/255), so it
// keeps the uniforms in use without changing a pixel.
constexpr const char* kProbeFragment = R"(#version 120
uniform sampler2D s_detail;
uniform sampler2D lc_BaseTexture;
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_probe;
void main()
{
    vec4 c = v_vColour * texture2D(lc_BaseTexture, v_vTexcoord);
    gl_FragColor = c.bgra + (texture2D(s_detail, v_vTexcoord) + vec4(v_probe)) * 1e-30;
}
)";

// Paired with the working probe vertex stage, so the failure comes from the fragment stage alone,
// through its undeclared name.
constexpr const char* kBrokenFragment = "#version 120\nvoid main() { gl_FragColor = no_such_colour; }\n";

constexpr const char* kUntexturedVertex = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
uniform mat4 lc_Matrices[5];
varying vec4 v_vColour;
void main()
{
    v_vColour = in_Colour;
    gl_Position = lc_Matrices[4] * vec4(in_Position, 1.0);
}
)";

constexpr const char* kUntexturedFragment = R"(#version 120
varying vec4 v_vColour;
void main() { gl_FragColor = v_vColour; }
)";

// Fills the GLSL pair only, which is sources[2] and sources[3]; the other six texts stay empty.
SWrittenShader Shader(const char* name, const char* vertex, const char* fragment,
                      std::vector<std::string> attributes)
{
    SWrittenShader shader;
    shader.name = name;
    shader.type = 2;
    shader.sources[2 * kShaderGlslPair] = vertex;
    shader.sources[2 * kShaderGlslPair + 1] = fragment;
    shader.attributes = std::move(attributes);
    return shader;
}

}  // namespace

// The old image and size are saved before the body replaces them. Objects that overlap must
// therefore be destroyed in reverse order of creation, as nested scopes do.
CShaderTestGame::CShaderTestGame() : m_savedImage(GameDataImage), m_savedSize(GameDataImageSize)
{
    CDataFileWriter writer;
    // The position in this list is the shader's index, so it must agree with kProbeShader,
    // kBrokenShader and kUntexturedShader.
    writer.AddChunk("SHDR", ShaderChunk_Write({
                                Shader("sh_probe", kProbeVertex, kProbeFragment,
                                       {"in_Position", "in_Colour", "in_TextureCoord"}),
                                Shader("sh_broken", kProbeVertex, kBrokenFragment, {}),
                                Shader("sh_untextured", kUntexturedVertex, kUntexturedFragment,
                                       {"in_Position", "in_Colour"}),
                            }));
    const std::vector<uint8_t> file = writer.Build();
    // The image needs its own allocation: `file` dies with the constructor, while the loaded
    // records go on pointing into the image. It comes from the memory manager because the
    // destructor gives it back there.
    GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
    std::memcpy(GameDataImage, file.data(), file.size());
    GameDataImageSize = uint32_t(file.size());
    // The chunk is the file's first: its size at 12, its data from 16.
    uint32_t size = 0;
    std::memcpy(&size, file.data() + 12, 4);
    // The image start goes along with the chunk data because the references in the records count
    // from the start of the file, not of the chunk.
    m_loaded = Shader_LoadChunk(GameDataImage + 16, size, GameDataImage);
}

CShaderTestGame::~CShaderTestGame()
{
    Shader_FreeAll();
    MemoryManager_Free(GameDataImage);
    GameDataImage = m_savedImage;
    GameDataImageSize = m_savedSize;
}

namespace {

GLint BoundProgram()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

}  // namespace

std::vector<float> ShaderTest_UniformFloats(const char* name, int32_t count)
{
    // GL writes the whole uniform whatever `count` says, so the buffer holds at least 16 floats,
    // enough for a mat4 even when fewer are asked for. The value -999 marks what was not read: it
    // comes back when no program is bound or the name has no location. `count` must not be
    // negative.
    std::vector<float> values(size_t(count > 16 ? count : 16), -999.0f);
    const GLint program = BoundProgram();
    const GLint location = glGetUniformLocation(GLuint(program), name);
    if (program != 0 && location >= 0) glGetUniformfv(GLuint(program), location, values.data());
    values.resize(size_t(count));
    return values;
}

std::vector<int32_t> ShaderTest_UniformInts(const char* name, int32_t count)
{
    // Same scheme as the float reader, with the same -999 marker; "u_ints[1]" with a count of 2
    // gives that element's x and y.
    std::vector<int32_t> values(size_t(count > 16 ? count : 16), -999);
    const GLint program = BoundProgram();
    const GLint location = glGetUniformLocation(GLuint(program), name);
    if (program != 0 && location >= 0) glGetUniformiv(GLuint(program), location, values.data());
    values.resize(size_t(count));
    return values;
}

void ShaderTest_DrawQuad(GLTexture* texture, uint32_t colour)
{
    // Two triangles sharing one diagonal. Coordinates of -0.5 to 0.5 cover half of the -1 to 1
    // clip range as long as the transform in force is the identity.
    const float corners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f},
                                 {0.5f, -0.5f},  {0.5f, 0.5f},  {-0.5f, 0.5f}};
    uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, kBatchTexturedLayout, 6);
    if (out == nullptr) return;
    for (const auto& corner : corners) {
        // Adding 0.5 turns positions into texture coordinates from 0 to 1: corner (-0.5, 0.5) gets
        // (0, 1).
        const SBatchVertex vertex = {corner[0], corner[1], 0.0f, colour, corner[0] + 0.5f, corner[1] + 0.5f};
        std::memcpy(out, &vertex, sizeof vertex);
        out += sizeof vertex;
    }
    // Without the flush the vertices could still be waiting in the batch when the caller reads a
    // pixel.
    Batch_Flush();
}

uint32_t ShaderTest_CentrePixel(int32_t width, int32_t height)
{
    uint32_t rgba = 0;
    // GL stores the bytes as red, green, blue, alpha, so on a little-endian machine opaque red
    // reads as 0xFF0000FF.
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
    return rgba;
}
