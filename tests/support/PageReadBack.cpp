/*
 * Hands page entries to a Python script as text and turns what it prints back into structs: first
 * the page's PNG as one hex word, then a width, a height and pixels for each entry. Answers are
 * matched to entries by order alone, so the script has to print one line for each entry it reads.
 */
#include "support/PageReadBack.h"

#include <cstring>
#include <sstream>

#include "support/Oracle.h"

namespace {

// Input: one line of eleven numbers per entry. Output: the page's PNG in
// hex, then per entry its width, height and pixel words in hex.
const char kPageOracle[] = R"(
import io, sys
import numpy as np
from PIL import Image
page = np.zeros((64, 64, 4), np.uint8)
ys, xs = np.mgrid[0:64, 0:64]
page[..., 0] = 4 * xs + 2
page[..., 1] = 4 * ys + 2
page[..., 2] = (xs * 37 + ys * 11) % 256
page[..., 3] = np.where((xs + ys) % 5 == 0, 128, 255)
out = io.BytesIO()
Image.fromarray(page, 'RGBA').save(out, 'PNG')
print(out.getvalue().hex())
for line in open(sys.argv[1]).read().split('\n'):
    if not line.strip():
        continue
    x, y, w, h, xo, yo, cw, ch, ow, oh, _ = map(int, line.split())
    f = max(1, cw // w) if w > 0 else 1
    W, H = ow // f, oh // f
    image = np.zeros((max(H, 0), max(W, 0), 4), np.uint8)
    left, top = xo // f, yo // f
    for row in range(h):
        for col in range(w):
            tx, ty = left + col, top + row
            if 0 <= tx < W and 0 <= ty < H:
                image[ty, tx] = page[y + row, x + col]
    print(W, H, image.tobytes().hex() or '-')
)";

}  // namespace

// Takes two digits at a time and drops a lone last one, so the "-" printed for an image without
// pixels gives no bytes.
std::vector<uint8_t> Test_BytesFromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool PageOracle_Run(const std::vector<TPageEntryFields>& entries, SPageOracle* out, std::string* error)
{
    std::string input;
    for (const TPageEntryFields& entry : entries) {
        for (int16_t field : entry) input += std::to_string(field) + " ";
        input += "\n";
    }
    std::string printed;
    if (!Oracle_RunPython(kPageOracle, input, &printed)) {
        *error = printed;
        return false;
    }
    std::istringstream lines(printed);
    std::string hex;
    lines >> hex;
    out->png = Test_BytesFromHex(hex);
    out->entries.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        SPageReadBack image;
        lines >> image.width >> image.height >> hex;
        const std::vector<uint8_t> bytes = Test_BytesFromHex(hex);
        image.words.resize(bytes.size() / 4);
        // Copies the bytes as they lie, so on a little-endian machine red ends up in the low byte.
        // The check keeps memcpy away from the null pointers that empty vectors may hold.
        if (!bytes.empty()) memcpy(image.words.data(), bytes.data(), image.words.size() * 4);
        out->entries.push_back(image);
    }
    // Once one read fails the stream stays failed, so a single test after the loop covers all
    // entries.
    if (!lines) *error = "the oracle printed too little: " + printed.substr(0, 200);
    return bool(lines);
}
