/*
 * Turns a block of 8-bit pixels into a PNG held in memory. Png_Encode has each row filtered, packs
 * all rows into one zlib stream, and frames the result as chunks with their own length and CRC.
 * The functions pass byte vectors along and share no state. The order of signature, IHDR, IDAT and
 * IEND is fixed by the format.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

void PutU32BE(std::vector<uint8_t>& out, uint32_t value)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
    PutU32BE(out, uint32_t(body.size()));
    // Kept as an offset, since the inserts may move the buffer. The CRC covers type and body but
    // not the length before them.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    PutU32BE(out, uint32_t(crc));
}

// Ties go to a, then b, then c, the order a decoder also uses. For a = 10, b = 20, c = 15, p is 15
// and c wins.
int32_t Paeth(int32_t a, int32_t b, int32_t c)
{
    const int32_t p = a + b - c;
    const int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one row with filter `kind` (0-4) into `out`; `prior` is the
// unfiltered row above, all zeros for the first row.
void FilterRow(int32_t kind, const uint8_t* row, const uint8_t* prior, size_t bytes, int32_t bpp, uint8_t* out)
{
    for (size_t i = 0; i < bytes; ++i) {
        const int32_t a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int32_t b = prior[i];
        const int32_t c = i >= size_t(bpp) ? prior[i - bpp] : 0;
        int32_t predicted = 0;
        switch (kind) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = Paeth(a, b, c); break;
            default: break;
        }
        // Wraps modulo 256, which decoding undoes: 5 - 250 is stored as 11, and 250 + 11 wraps
        // back to 5.
        out[i] = uint8_t(row[i] - predicted);
    }
}

// Each row takes the filter whose output has the smallest sum of absolute
// signed bytes, the usual heuristic for what deflate packs best.
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t bpp)
{
    const size_t bytes = size_t(width) * size_t(bpp);
    std::vector<uint8_t> out;
    out.reserve((bytes + 1) * size_t(height));
    std::vector<uint8_t> zeros(bytes, 0), trial(bytes), best(bytes);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + size_t(y) * bytes;
        const uint8_t* prior = y > 0 ? row - bytes : zeros.data();
        uint64_t bestCost = UINT64_MAX;
        int32_t bestKind = 0;
        for (int32_t kind = 0; kind <= 4; ++kind) {
            FilterRow(kind, row, prior, bytes, bpp, trial.data());
            uint64_t cost = 0;
            // Read as signed, so 255 costs 1, like a difference of -1.
            for (uint8_t v : trial) cost += uint64_t(std::abs(int32_t(int8_t(v))));
            // Filter 0 always beats the starting value, so best is filled for every row; on a tie
            // the lower number stays.
            if (cost < bestCost) {
                bestCost = cost;
                bestKind = kind;
                // The old best lands in trial, which the next FilterRow overwrites completely.
                best.swap(trial);
            }
        }
        out.push_back(uint8_t(bestKind));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> Png_Encode(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                int32_t channels)
{
    const std::vector<uint8_t> raw = FilteredRows(pixels, width, height, channels);
    // Goes in as the buffer's capacity, the worst case for this input; compress2 replaces it with
    // the length really used, hence the resize.
    uLongf packedLength = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedLength);
    if (compress2(packed.data(), &packedLength, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
    packed.resize(packedLength);

    std::vector<uint8_t> header;
    PutU32BE(header, uint32_t(width));
    PutU32BE(header, uint32_t(height));
    header.push_back(8);                             // bits per channel
    header.push_back(channels == 4 ? 6 : 2);         // colour type: RGBA or RGB
    header.insert(header.end(), {0, 0, 0});          // deflate, adaptive filters, no interlace

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}
