// A small set of game shaders for the shader tests, written as a data
// file's "SHDR" chunk and loaded through the chunk's loader with the file
// as the game's data image, on the test's OpenGL context.
//
//   0 "sh_probe"    reads every engine uniform a game shader may declare
//                   (matrices, lights, ambient colour, lighting flag) and a
//                   few uniforms of its own, samples lc_BaseTexture and a
//                   second sampler, and draws colour x texture with red and
//                   blue swapped, so its pictures tell it from the built-in
//                   programs'.
//   1 "sh_broken"   a fragment source that does not compile.
//   2 "sh_untextured" vertex colour only: no sampler at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kProbeShader = 0;
constexpr int32_t kBrokenShader = 1;
constexpr int32_t kUntexturedShader = 2;

class CShaderTestGame {
public:
    // Loads the chunk; Loaded() tells whether the loader took it.
    CShaderTestGame();
    // Frees the shader records, then the image they point into.
    ~CShaderTestGame();
    CShaderTestGame(const CShaderTestGame&) = delete;
    CShaderTestGame& operator=(const CShaderTestGame&) = delete;

    bool Loaded() const { return m_loaded; }

private:
    uint8_t* m_savedImage;
    uint32_t m_savedSize;
    bool m_loaded = false;
};

// The values of a float (or float vector, or matrix) uniform of the bound
// program, `count` floats read with glGetUniformfv; the name may index an
// array element ("u_triples[1]").
std::vector<float> ShaderTest_UniformFloats(const char* name, int32_t count);
std::vector<int32_t> ShaderTest_UniformInts(const char* name, int32_t count);

// A centred quad covering half the viewport each way, colour x the texture
// (null: none), drawn through the vertex batch and flushed.
void ShaderTest_DrawQuad(struct GLTexture* texture, uint32_t colour);
// The pixel at the centre of a viewport of the given size, as a colour word
// (red low).
uint32_t ShaderTest_CentrePixel(int32_t width, int32_t height);
