// render_target_switch: one surface_set_target / surface_set_target_ext /
// surface_reset_target round as the surface code makes it: push, bind a
// surface's framebuffer in slot 0, hang a second surface on slot 1, then
// pop back to the window, detaching it. Nanoseconds per round; state
// changes only, nothing is drawn.
//
// The peer makes the same OpenGL calls by hand with nothing recorded:
// bind, attach, draw buffers, detach, bind the window, its draw buffer.
// Goal: ratio at most 1.5 (the stack's bookkeeping and the batch flush it
// must make before a switch are all it adds).
//
// Both run on an offscreen Mesa context of their own.
#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"

namespace {

// Two 64 x 64 surfaces, freed with the context.
struct SSurfaces {
    GLTexture* main = GLTexture_Create(64, 64, 1, kTextureCreateRenderTarget, kTextureFormatRGBA);
    GLTexture* extra = GLTexture_Create(64, 64, 1, kTextureCreateRenderTarget, kTextureFormatRGBA);
    bool Ok() const { return main->framebuffer >= 0 && extra->glTexture >= 0; }
};

void SwitchOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL context;
    if (!context.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SSurfaces surfaces;
    if (!surfaces.Ok()) {
        state.SkipWithError("no surfaces");
        return;
    }
    for (auto _ : state) {
        const bool done = RenderTarget_Push() && RenderTarget_SetColourAttachment(0, surfaces.main) &&
                          RenderTarget_SetColourAttachment(1, surfaces.extra) && RenderTarget_PopAndRestore();
        if (!done) {
            state.SkipWithError("a switch was refused");
            break;
        }
    }
}

void SwitchPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL context;
    if (!context.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SSurfaces surfaces;
    if (!surfaces.Ok()) {
        state.SkipWithError("no surfaces");
        return;
    }
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(surfaces.main->framebuffer));
        glDrawBuffers(1, buffers);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                               GLuint(surfaces.extra->glTexture), 0);
        glDrawBuffers(2, buffers);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
    }
}

}  // namespace

BENCH_GOAL_RATIO("render_target_switch", 1.5);
BENCHMARK(SwitchOurs)->Name("render_target_switch/ours");
BENCHMARK(SwitchPeer)->Name("render_target_switch/peer");
