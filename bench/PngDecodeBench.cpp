// png_page_decode: a 2048 x 2048 RGBA texture page, laid out like a real
// one (sprite-like patches with gradients and outlines on a transparent
// ground, so it compresses as pages do, unlike noise), decoded through
// Image_DecodePNG and freed again. Milliseconds per page.
//
// The peer is libpng's own simplified reader (png_image_begin_read_from_memory
// and png_image_finish_read into a fresh RGBA buffer) over the same bytes:
// the cost of the decode itself. Goal: ratio at most 1.1.
#include <benchmark/benchmark.h>

#include <zlib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "Graphics_API/Image_Decode.h"

namespace {

constexpr int32_t kPageSize = 2048;

uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// Patches of 16 to 143 pixels: an ellipse or a rectangle, each with a
// two-colour gradient, a darker one-pixel outline and soft alpha at the
// rim, packed row by row as a page packer would.
void DrawPatch(std::vector<uint8_t>* page, int32_t left, int32_t top, int32_t w, int32_t h, uint32_t* state)
{
    const bool round = (Next(state) & 1) != 0;
    uint8_t from[3], to[3];
    for (int32_t c = 0; c < 3; ++c) {
        from[c] = uint8_t(Next(state));
        to[c] = uint8_t(Next(state));
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
            const double r = round ? dx * dx + dy * dy : (dx * dx > dy * dy ? dx * dx : dy * dy);
            if (r > 1.0) continue;
            const bool edge = r > 0.85;
            uint8_t* p = &(*page)[(size_t(top + y) * kPageSize + size_t(left + x)) * 4];
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = from[c] + (to[c] - from[c]) * y / h;
                p[c] = uint8_t(edge ? v / 3 : v);
            }
            p[3] = uint8_t(r > 0.95 ? 128 : 255);
        }
}

std::vector<uint8_t> EncodedPage()
{
    std::vector<uint8_t> page(size_t(kPageSize) * kPageSize * 4, 0);
    uint32_t state = 12345;
    for (int32_t top = 0, rowHeight = 0; top < kPageSize; top += rowHeight + 2) {
        rowHeight = 16 + int32_t(Next(&state) % 128);
        for (int32_t left = 0; left < kPageSize;) {
            const int32_t w = 16 + int32_t(Next(&state) % 128), h = 16 + int32_t(Next(&state) % uint32_t(rowHeight - 15));
            if (left + w > kPageSize || top + h > kPageSize) break;
            DrawPatch(&page, left, top, w, h, &state);
            left += w + 2;
        }
    }
    return BenchEncodePNG(page, kPageSize, kPageSize);
}

const std::vector<uint8_t>& Page()
{
    static const std::vector<uint8_t> page = EncodedPage();
    return page;
}

void DecodeOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& page = Page();
    for (auto _ : state) {
        int32_t width = 0, height = 0;
        const uint8_t* pixels = Image_DecodePNG(page.data(), int32_t(page.size()), &width, &height, false);
        if (pixels == nullptr || width != kPageSize) {
            state.SkipWithError("the page did not decode");
            break;
        }
        benchmark::DoNotOptimize(pixels[0]);
        Image_FreeDecoded();
    }
    state.counters["bytes"] = double(page.size());
}

void DecodePeer(benchmark::State& state)
{
    const std::vector<uint8_t>& page = Page();
    for (auto _ : state) {
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, page.data(), page.size())) {
            state.SkipWithError("libpng cannot read the page");
            break;
        }
        image.format = PNG_FORMAT_RGBA;
        auto* pixels = static_cast<uint8_t*>(malloc(PNG_IMAGE_SIZE(image)));
        const bool read = pixels != nullptr && png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0;
        benchmark::DoNotOptimize(pixels);
        free(pixels);
        if (!read) {
            state.SkipWithError("libpng cannot read the page");
            break;
        }
    }
    state.counters["bytes"] = double(page.size());
}

}  // namespace

BENCH_GOAL_RATIO("png_page_decode", 1.1);
BENCHMARK(DecodeOurs)->Name("png_page_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePeer)->Name("png_page_decode/peer")->Unit(benchmark::kMillisecond);
