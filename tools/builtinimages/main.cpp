// builtinimages: writes the built-in image table as a C++ source file.
//
//   builtinimages OUTPUT.cpp
//
// The table: an int32 count (18), then per image its length and its offset
// from the table's start (int32 each, little-endian), zeros up to offset
// 256, then the blobs. Every blob but the last starts on a 128-byte
// boundary; the last follows the one before it directly.
//
//   0       "RAW " 64 x 64, 32-bit: fully transparent white (unused)
//   1-14    "RAW " 64 x 64, 32-bit: particle shape n - 1
//   15      "RAW " 256 x 128, 32-bit: the debug font's glyphs
//   16      PNG 64 x 64 RGBA: the disk shape (unused)
//   17      PNG 1920 x 1080 RGB: the splash picture
//
// The debug font comes from the runner's own drawing of it, compiled into
// this tool, so the table and the glyph table cannot disagree.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Images.h"
#include "PngWriter.h"

namespace {

using Blob = std::vector<uint8_t>;

constexpr size_t kFirstBlobOffset = 256;
constexpr size_t kBlobAlignment = 128;
constexpr uint32_t kRawFormatRGBA8 = 0;

void PutU32LE(uint8_t* at, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

Blob Raw(int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    // Sized once for header and pixels: growing a 16-byte vector by insert
    // makes the optimiser see a copy past its end that never happens.
    Blob out(16 + rgba.size());
    std::memcpy(out.data(), "RAW ", 4);
    PutU32LE(out.data() + 4, uint32_t(width));
    PutU32LE(out.data() + 8, uint32_t(height));
    PutU32LE(out.data() + 12, kRawFormatRGBA8);
    if (!rgba.empty()) std::memcpy(out.data() + 16, rgba.data(), rgba.size());
    return out;
}

std::vector<Blob> Blobs()
{
    std::vector<Blob> blobs;
    blobs.push_back(Raw(kShapeSide, kShapeSide, Images_Shape(-1)));
    for (int32_t shape = 0; shape < kShapeCount; ++shape)
        blobs.push_back(Raw(kShapeSide, kShapeSide, Images_Shape(shape)));
    std::vector<uint8_t> font(size_t(kDebugFontImageWidth) * kDebugFontImageHeight * 4);
    Graphics_DebugFontWriteImage(font.data());
    blobs.push_back(Raw(kDebugFontImageWidth, kDebugFontImageHeight, font));
    blobs.push_back(Png_Encode(Images_Shape(1), kShapeSide, kShapeSide, 4));
    blobs.push_back(Png_Encode(Images_Splash(), kSplashWidth, kSplashHeight, 3));
    return blobs;
}

Blob Table(const std::vector<Blob>& blobs)
{
    Blob table(kFirstBlobOffset, 0);
    PutU32LE(table.data(), uint32_t(blobs.size()));
    for (size_t n = 0; n < blobs.size(); ++n) {
        if (n + 1 < blobs.size()) table.resize((table.size() + kBlobAlignment - 1) / kBlobAlignment * kBlobAlignment, 0);
        PutU32LE(table.data() + 4 + 8 * n, uint32_t(blobs[n].size()));
        PutU32LE(table.data() + 8 + 8 * n, uint32_t(table.size()));
        table.insert(table.end(), blobs[n].begin(), blobs[n].end());
    }
    return table;
}

bool WriteSource(const char* path, const Blob& table)
{
    std::string text =
        "// Written by tools/builtinimages at build time: the built-in image table.\n"
        "#include \"Graphics_API/BuiltinImage.h\"\n\n"
        "alignas(16) const uint8_t BuiltinImage_CompiledTable[] = {\n";
    char number[8];
    for (size_t i = 0; i < table.size(); ++i) {
        std::snprintf(number, sizeof number, "%u,", unsigned(table[i]));
        text += number;
        if (i % 32 == 31) text += '\n';
    }
    text += "\n};\nconst int32_t BuiltinImage_CompiledTableSize = " + std::to_string(table.size()) + ";\n";

    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: builtinimages OUTPUT.cpp\n");
        return 2;
    }
    const std::vector<Blob> blobs = Blobs();
    for (size_t n = 0; n < blobs.size(); ++n) {
        if (blobs[n].empty()) {
            std::fprintf(stderr, "builtinimages: image %zu could not be encoded\n", n);
            return 1;
        }
    }
    if (!WriteSource(argv[1], Table(blobs))) {
        std::fprintf(stderr, "builtinimages: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
