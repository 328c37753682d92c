// The shader chunk: shader 0, which the game selects for all its drawing
// once it has compiled. It is the runner's own textured 2D program, so
// selecting it changes no picture: vertex colour times texture, the alpha
// test and linear fog.
//
// The runner builds its programs with the alpha test and fog switched in
// by defines per variant; a game's shader is one program, so here those
// two paths are chosen by the boolean uniforms the runner sets on a game's
// program when the state is on (lc_AlphaTestEnabled, lc_VS_FogEnabled,
// lc_PS_FogEnabled). The runner never sets them back to 0, so once on they
// stay on for this program; the game turns the alpha test on at start and
// never off, and uses no fog.
#include <string>

#include "World.h"
#include "support/ShaderChunkWriter.h"

namespace {

// Type 2: the record's GLSL pair is its second one.
constexpr uint32_t kShaderType = 2;

constexpr const char* kPreamble = "#version 120\n#define LOWPREC \n";

constexpr const char* kVertex = R"(
#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
uniform mat4 lc_Matrices[MATRICES_MAX];
uniform bool lc_VS_FogEnabled;
uniform float lc_FogStart;
uniform float lc_RcpFogRange;
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
float CalcFogFactor(vec4 pos)
{
    if (!lc_VS_FogEnabled) return 0.0;
    vec4 viewpos = lc_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - lc_FogStart) * lc_RcpFogRange;
}
void main()
{
    vec4 p = vec4(in_Position, 1.0);
    gl_Position = lc_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * p;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(p);
}
)";

constexpr const char* kFragment = R"(
uniform sampler2D lc_BaseTexture;
uniform bool lc_PS_FogEnabled;
uniform vec4 lc_FogColour;
uniform bool lc_AlphaTestEnabled;
uniform float lc_AlphaRefValue;
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
void DoAlphaTest(vec4 c)
{
    if (lc_AlphaTestEnabled && c.a <= lc_AlphaRefValue) discard;
}
vec4 DoFog(vec4 c)
{
    if (!lc_PS_FogEnabled) return c;
    return vec4(mix(c.rgb, lc_FogColour.rgb, clamp(v_fFog, 0.0, 1.0)), c.a);
}
void main()
{
    vec4 c = v_vColour * texture2D(lc_BaseTexture, v_vTexcoord);
    DoAlphaTest(c);
    gl_FragColor = DoFog(c);
}
)";

}  // namespace

CChunkBytes World_Shaders()
{
    SWrittenShader shader;
    shader.name = "sh_textured";
    shader.type = kShaderType;
    shader.sources[2 * kShaderGlslPair] = std::string(kPreamble) + kVertex;
    shader.sources[2 * kShaderGlslPair + 1] = std::string(kPreamble) + kFragment;
    shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return ShaderChunk_Write({shader});
}
