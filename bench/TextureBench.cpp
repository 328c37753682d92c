// texture_first_bind: the first bind of a 1024 x 1024 PNG texture page
// marked for mipmaps, on a stage whose mipmap use is "marked only": the
// lazy upload decodes the page, sends level 0 and builds every mip level.
// Milliseconds per bind, glFinish included.
//
// The peer does the same work with the usual tools over the same bytes:
// libpng's simplified reader, glTexImage2D and glGenerateMipmap. Goal:
// ratio at most 1.5.
//
// Both run on an offscreen Mesa context of their own (llvmpipe without a
// GPU), made and destroyed by each benchmark.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/RenderStateManager.h"

namespace {

constexpr int32_t kPageSize = 1024;

// Rectangles of two-colour gradients on a transparent ground, so that the
// page compresses as texture pages do.
std::vector<uint8_t> EncodedPage()
{
    std::vector<uint8_t> page(size_t(kPageSize) * kPageSize * 4, 0);
    uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int32_t top = 0; top + 80 < kPageSize; top += 82)
        for (int32_t left = 0; left + 80 < kPageSize; left += 82) {
            const int32_t w = 16 + int32_t(next() % 64), h = 16 + int32_t(next() % 64);
            const uint8_t r = uint8_t(next()), g = uint8_t(next()), b = uint8_t(next());
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* p = &page[(size_t(top + y) * kPageSize + size_t(left + x)) * 4];
                    p[0] = uint8_t(r + y);
                    p[1] = uint8_t(g + x);
                    p[2] = b;
                    p[3] = 255;
                }
        }
    return BenchEncodePNG(page, kPageSize, kPageSize);
}

const std::vector<uint8_t>& Page()
{
    static const std::vector<uint8_t> page = EncodedPage();
    return page;
}

void FirstBindOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL context;
    const std::vector<uint8_t>& page = Page();
    if (!context.Ok() || page.empty()) {
        state.SkipWithError("no OpenGL context or page");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        GLTexture* texture = GLTexture_CreateFromData(page.data(), uint32_t(page.size()), nullptr, 0, false);
        texture->flags |= kTextureFlagWantsMipmaps;
        state.ResumeTiming();
        GLTexture_SetStage(0, texture);
        glFinish();
        state.PauseTiming();
        const bool built = texture->glTexture >= 0 && (texture->flags & kTextureFlagHasMipmaps) != 0;
        GLTexture_SetStage(0, nullptr);
        GLTexture_Free(texture);
        state.ResumeTiming();
        if (!built) {
            state.SkipWithError("the page was not uploaded with mipmaps");
            break;
        }
    }
}

void FirstBindPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL context;
    const std::vector<uint8_t>& page = Page();
    if (!context.Ok() || page.empty()) {
        state.SkipWithError("no OpenGL context or page");
        return;
    }
    for (auto _ : state) {
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, page.data(), page.size())) {
            state.SkipWithError("libpng cannot read the page");
            break;
        }
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError("libpng cannot decode the page");
            break;
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glFinish();
        state.PauseTiming();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
        state.ResumeTiming();
    }
}

}  // namespace

BENCH_GOAL_RATIO("texture_first_bind", 1.5);
BENCHMARK(FirstBindOurs)->Name("texture_first_bind/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FirstBindPeer)->Name("texture_first_bind/peer")->Unit(benchmark::kMillisecond);
