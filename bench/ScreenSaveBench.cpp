// Screen save.
//
// screen_save_png: the built-in screen_save, called through the built-in
// table as game code calls it, on a 1280 x 720 window holding a picture
// (blocks of graded colour, so the rows neither repeat nor compress to
// nothing): read back, made opaque, encoded as PNG and written to the save
// area. Milliseconds per save. The peer is zlib's compress2 at the default
// level of the same pixels into a block allocated once: the deflate work
// that any PNG of the picture needs. Goal: ratio at most 2.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr const char* kFileName = "shot.png";

// A private folder serving as the save area, removed with its file when
// the program ends.
struct SShotFolder {
    std::string path;
    SShotFolder()
    {
        char pattern[] = "/tmp/screen_save_bench_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~SShotFolder()
    {
        remove((path + "/" + kFileName).c_str());
        remove(path.c_str());
    }
};

const std::string& Folder()
{
    static SShotFolder folder;
    return folder.path;
}

// The window: a 1280 x 720 render target standing for the drawable, bound
// for drawing and reading, with the render size the window reports. Every
// 16 x 16 block has its own colour, graded across the picture, and alpha
// below 255 so the save has opaque pixels to make.
class CShotWindow {
public:
    CShotWindow() : m_target(kWidth, kHeight)
    {
        glEnable(GL_SCISSOR_TEST);
        for (int32_t y = 0; y < kHeight; y += 16)
            for (int32_t x = 0; x < kWidth; x += 16) {
                glScissor(x, y, 16, 16);
                glClearColor(float(x) / kWidth, float(y) / kHeight, float((x * 7 + y * 3) % 256) / 255.0f,
                             float((x + y) % 128) / 255.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        glDisable(GL_SCISSOR_TEST);
        glFinish();
    }
    bool Ok() const { return m_target.Ok(); }

private:
    CBenchRenderTarget m_target;
};

void ScreenSaveOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CShotWindow window;
    if (!window.Ok()) {
        state.SkipWithError("no render target");
        return;
    }
    if (!Platform_SetSaveDirectory(Folder().c_str())) {
        state.SkipWithError("no save area");
        return;
    }
    Window_ResetState();
    InitGraphicFunctions();
    int32_t index = -1;
    if (!Code_Function_Find("screen_save", &index)) {
        state.SkipWithError("screen_save is not registered");
        return;
    }
    ScriptValue name;
    ScriptValue_SetString(&name, kFileName);
    ScriptValue* arguments[1] = {&name};
    ScriptValue result;
    for (auto _ : state) VM_CallBuiltin(nullptr, nullptr, &result, 1, index, arguments);
    ScriptValue_Free(&result);
    ScriptValue_Free(&name);
    Window_ResetState();
    Platform_MarkFoldersStale();
    FILE* file = fopen((Folder() + "/" + kFileName).c_str(), "rb");
    if (file == nullptr) {
        state.SkipWithError("screen_save wrote no file");
        return;
    }
    fclose(file);
}

void ScreenSavePeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CShotWindow window;
    if (!window.Ok()) {
        state.SkipWithError("no render target");
        return;
    }
    int32_t w = kWidth;
    int32_t h = kHeight;
    uint8_t* pixels = Graphics_ReadScreenPixels(0, 0, &w, &h);
    if (pixels == nullptr) {
        state.SkipWithError("no pixels read");
        return;
    }
    const uLong size = uLong(w) * uLong(h) * 4;
    for (uLong i = 3; i < size; i += 4) pixels[i] = 0xFF;
    std::vector<Bytef> packed(compressBound(size));
    uLongf packedSize = 0;
    for (auto _ : state) {
        packedSize = uLongf(packed.size());
        if (compress2(packed.data(), &packedSize, pixels, size, Z_DEFAULT_COMPRESSION) != Z_OK) {
            state.SkipWithError("compress2 failed");
            break;
        }
        benchmark::DoNotOptimize(packed.data());
    }
    MemoryManager_Free(pixels);
}

}  // namespace

BENCH_GOAL_RATIO("screen_save_png", 2);
BENCHMARK(ScreenSaveOurs)->Name("screen_save_png/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenSavePeer)->Name("screen_save_png/peer")->Unit(benchmark::kMillisecond);
