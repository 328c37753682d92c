#include "Graphics/Graphics_Support.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <zlib.h>
#include <png.h>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

// The encoded file as it grows; written out whole once complete.
struct SPngBuffer {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    uint64_t capacity = 0;
    bool failed = false;
    ~SPngBuffer() { MemoryManager_Free(bytes); }
};

void WriteBlock(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<SPngBuffer*>(png_get_io_ptr(png));
    if (out->failed) return;
    if (out->length + length > out->capacity) {
        uint64_t wanted = (out->capacity + length) * 2;
        if (MemoryManager_ReallocPtr(reinterpret_cast<void**>(&out->bytes), wanted, __FILE__, __LINE__) == nullptr) {
            out->failed = true;
            return;
        }
        out->capacity = wanted;
    }
    memcpy(out->bytes + out->length, data, length);
    out->length += length;
}

void FlushNothing(png_structp) {}

// libpng reports errors by a long jump back into this function, so nothing
// here may need destruction between setjmp and the jump: the row table is
// made before the first stage and freed after the last.
bool Encode(png_structp png, png_infop info, png_bytep* rows, SPngBuffer* out, int32_t width, int32_t height)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        DebugConsole->Output("[write_png_file] Error during init_io\n");
        return false;
    }
    png_set_write_fn(png, out, WriteBlock, FlushNothing);
    // One filter for every row: libpng's default tries all five on each
    // row and keeps the best guess, which costs more than the deflate
    // itself on a screen-sized picture and saves little on drawn frames.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    if (setjmp(png_jmpbuf(png)) != 0) {
        DebugConsole->Output("[write_png_file] Error during writing header\n");
        return false;
    }
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (setjmp(png_jmpbuf(png)) != 0) {
        DebugConsole->Output("[write_png_file] Error during writing bytes\n");
        return false;
    }
    png_write_image(png, rows);
    if (setjmp(png_jmpbuf(png)) != 0) {
        DebugConsole->Output("[write_png_file] Error during end of write\n");
        return false;
    }
    png_write_end(png, nullptr);
    return !out->failed;
}

// The pixels as a PNG in a new block of out (the caller frees out->bytes).
bool EncodePixels(const uint8_t* pixels, int32_t width, int32_t height, SPngBuffer* out)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    auto* rows = static_cast<png_bytep*>(
        MemoryManager_Alloc(uint64_t(height) * sizeof(png_bytep), __FILE__, __LINE__, false));
    for (int32_t i = 0; rows != nullptr && i < height; ++i)
        rows[i] = const_cast<png_bytep>(pixels + uint64_t(i) * uint64_t(width) * 4);
    // Sized for the raw rows up front, which deflate rarely exceeds, so the
    // file is not copied over and over as it grows.
    const uint64_t rawBytes = uint64_t(height) * (uint64_t(width) * 4 + 1);
    out->bytes = static_cast<uint8_t*>(MemoryManager_Alloc(rawBytes + 1024, __FILE__, __LINE__, false));
    if (out->bytes != nullptr) out->capacity = rawBytes + 1024;
    const bool encoded = rows != nullptr && Encode(png, info, rows, out, width, height);
    MemoryManager_Free(rows);
    png_destroy_write_struct(&png, &info);
    return encoded;
}

} // namespace

bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height)
{
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, fileName);
    if (path[0] == 0) return false;
    SPngBuffer out;
    const bool written = EncodePixels(pixels, width, height, &out) &&
                         LoadSave_WriteSaveFile(path, out.bytes, int64_t(out.length));
    return written;
}

bool Graphics_WritePNGToPath(const char* path, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (path == nullptr || path[0] == 0) return false;
    SPngBuffer out;
    if (!EncodePixels(pixels, width, height, &out)) return false;
    FILE* file = fopen(path, "wb");
    if (file == nullptr) return false;
    const bool wrote = fwrite(out.bytes, 1, out.length, file) == out.length;
    return fclose(file) == 0 && wrote;
}
