// jpeg_decode_1080p: a 1920 x 1080 photo-like picture (smooth gradients
// under fixed-seed noise, coded by libjpeg at quality 90 with 4:2:0
// chroma, as cameras and image editors write them) decoded through
// JPEG_Decode and freed again. Milliseconds per picture.
//
// The peer is libjpeg itself over the same bytes, from its own memory
// source straight into a fresh RGBA block (JCS_EXT_RGBA): the cost of the
// decode alone. Its block comes from the memory manager too, as any
// engine block of that size does, so that both sides pay the same for
// fresh pages (which, on a virtual machine, can cost more than the decode).
// Goal: ratio at most 1.2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/Image_Jpeg.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kQuality = 90;

uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// Three slow gradients, one per channel, with noise of +-16 on top.
std::vector<uint8_t> Photo()
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t state = 2024;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t base[3] = {x * 255 / kWidth, y * 255 / kHeight, (x + y) * 255 / (kWidth + kHeight)};
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = base[c] + int32_t(Next(&state) % 33) - 16;
                rgb[(size_t(y) * kWidth + x) * 3 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return rgb;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(info.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
}

const std::vector<uint8_t>& Picture()
{
    static const std::vector<uint8_t> picture = Encode(Photo());
    return picture;
}

void DecodeOurs(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<uint8_t>& picture = Picture();
    for (auto _ : state) {
        int32_t width = 0, height = 0;
        uint8_t* pixels = JPEG_Decode(picture.data(), int32_t(picture.size()), &width, &height);
        if (pixels == nullptr || width != kWidth || height != kHeight) {
            state.SkipWithError("the picture did not decode");
            break;
        }
        benchmark::DoNotOptimize(pixels[0]);
        MemoryManager_Free(pixels);
    }
    state.counters["bytes"] = double(picture.size());
}

void DecodePeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<uint8_t>& picture = Picture();
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, picture.data(), picture.size());
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&info);
        const size_t rowBytes = size_t(info.output_width) * 4;
        auto* pixels =
            static_cast<uint8_t*>(MemoryManager_Alloc(rowBytes * info.output_height, __FILE__, __LINE__, false));
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + info.output_scanline * rowBytes;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels[0]);
        MemoryManager_Free(pixels);
    }
    state.counters["bytes"] = double(picture.size());
}

}  // namespace

BENCH_GOAL_RATIO("jpeg_decode_1080p", 1.2);
BENCHMARK(DecodeOurs)->Name("jpeg_decode_1080p/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePeer)->Name("jpeg_decode_1080p/peer")->Unit(benchmark::kMillisecond);
