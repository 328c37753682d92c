// 3D models.
//
// model_draw_recorded: one frame of a 1,000-command model (a textured
// triangle strip: the begin, 998 vertices, the end) drawn 1,000 times at
// as many positions with one texture, after its recording was made. The
// peer draws the same 2,988 recorded vertices from a prepared array, one
// glDrawArrays each, moving each copy by setting the world matrix once;
// the texture is bound once for the frame. The time column is CPU
// microseconds per frame, from the first draw to the last call; the GPU's
// work is waited for outside the timing. Goal: ours at most 1.5 times the
// peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/GraphicsRecorder.h"

namespace {

constexpr int32_t kStripVertices = 998;   // with the begin and end: 1,000 commands
constexpr int32_t kDrawsPerFrame = 1000;
constexpr int32_t kFrames = 30;
constexpr int32_t kLayout36 = 36;

// Where copy i goes, in clip coordinates.
float CopyX(int32_t i) { return float(i % 40) * 0.04f - 0.8f; }
float CopyY(int32_t i) { return float(i / 40) * 0.06f - 0.8f; }

// A thin zigzag strip a few pixels across, so the frame costs its calls
// and vertices rather than fill.
int32_t MakeModel()
{
    const int32_t model = Model_Create();
    Model_PrimitiveBegin(model, BATCH_KIND_TRIANGLESTRIP);
    for (int32_t i = 0; i < kStripVertices; ++i) {
        const float t = float(i / 2) / float(kStripVertices / 2);
        Model_VertexTexture(model, t * 0.1f, (i % 2) * 0.02f, 0, t, float(i % 2));
    }
    Model_PrimitiveEnd(model);
    return model;
}

// Each side frees its texture before its context goes: the world's end
// frees whatever the texture table still holds.
int32_t MakeTexture()
{
    std::vector<uint32_t> pixels(16 * 16, 0xFF4080C0u);
    return Texture_CreateFromData(16, 16, reinterpret_cast<const uint8_t*>(pixels.data()),
                                  uint32_t(pixels.size() * sizeof(uint32_t)));
}

template <typename Frame>
void RunFrames(benchmark::State& state, Frame frame)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        glFinish();
    }
}

void ModelDrawOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int32_t texture = MakeTexture();
    const int32_t model = MakeModel();
    Model_Draw(model, texture, 0, 0, 0);
    Batch_Flush();
    glFinish();
    RunFrames(state, [&] {
        for (int32_t i = 0; i < kDrawsPerFrame; ++i) Model_Draw(model, texture, CopyX(i), CopyY(i), 0);
        Batch_Flush();
    });
    Model_Reset();
    Texture_Free(texture);
}

void ModelDrawPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int32_t texture = MakeTexture();
    const int32_t model = MakeModel();
    Model_Draw(model, texture, 0, 0, 0);
    const GraphicsRecorder& recording = *Model_Get(model)->FirstRecording();
    const std::vector<SRecorderVertex> vertices(recording.triangles, recording.triangles + recording.triangleCount);
    Model_Reset();
    Batch_Flush();
    glFinish();
    GLTexture* glTexture = Texture_GetGLTexture(texture);
    float moved[16];
    RunFrames(state, [&] {
        GLTexture_SetStage(0, glTexture);
        for (int32_t i = 0; i < kDrawsPerFrame; ++i) {
            Matrix_BuildIdentity(moved);
            moved[12] = CopyX(i);
            moved[13] = CopyY(i);
            Graphics_SetMatrix(MATRIX_WORLD, moved);
            Batch_Draw(BATCH_KIND_TRIANGLELIST, int32_t(vertices.size()), vertices.data(), kLayout36);
        }
    });
    Texture_Free(texture);
}

}  // namespace

BENCH_GOAL_RATIO("model_draw_recorded", 1.5);
BENCHMARK(ModelDrawOurs)->Name("model_draw_recorded/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(ModelDrawPeer)->Name("model_draw_recorded/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
