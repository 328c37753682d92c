// The game view's frame bracket on an empty 640 x 480 frame (beginRender,
// endRender presenting with no refresh wait) against the least a frame
// costs: a bare clear and a buffer swap on the same window and context.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>

#include "BenchGoals.h"
#include "Graphics_API/GL_Entry.h"
#include "Host/Window.h"
#include "Mac_Runner/ZQGLView.h"
#include "Run/Run_Loop.h"

namespace {

constexpr int32_t kFrames = 2000;

void FrameBracket(benchmark::State& state)
{
    const bool peer = state.range(0) != 0;
    if (!HostWindow_InitVideo(true)) {
        state.SkipWithError("frame_bracket: FAILED no video");
        return;
    }
    {
        CHostWindow window;
        ZQGLView view;
        if (!window.Create("bench", 640, 480) || !view.prepareGL(window.Handle())) {
            state.SkipWithError("frame_bracket: FAILED no OpenGL view");
        } else {
            const int32_t interval = Run_PresentInterval;
            Run_PresentInterval = 0;
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                for (int32_t i = 0; i < kFrames; ++i) {
                    if (peer) {
                        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                        SDL_GL_SwapWindow(window.Handle());
                    } else {
                        view.beginRender(false);
                        view.endRender(640, 480, true);
                    }
                }
                const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
                state.SetIterationTime(spent.count() / kFrames);
            }
            Run_PresentInterval = interval;
        }
    }
    HostWindow_QuitVideo();
}

} // namespace

// Goal: ratio at most 1.25.
BENCH_GOAL_RATIO("frame_bracket", 1.25);
BENCHMARK(FrameBracket)->Name("frame_bracket/ours")->Arg(0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameBracket)->Name("frame_bracket/peer")->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
