/*
 * Lays out rectangles on texture pages and turns a finished canvas into PNG bytes in memory; the
 * two jobs share no state. Packing checks the sizes, sorts their indices, then offers each
 * rectangle to the open pages in turn through PlaceOnPage, which changes a page only when it
 * succeeds. Encoding hands libpng a callback that appends to the caller's vector, and leaves that
 * vector empty on failure.
 */
#include "ArtPages.h"

#include <algorithm>
#include <csetjmp>
#include <numeric>

#include <zlib.h>
#include <png.h>

namespace {

struct SShelf {
    // `used` is where the next image would start, so it already counts the gap after the last one.
    int32_t y = 0, height = 0, used = 0;
};

struct SPage {
    std::vector<SShelf> shelves;
    int32_t nextShelf = 0;  // where a new shelf would start
    SArtSize extent;
};

// A shelf takes the height of its first image, so this relies on being called with the tallest
// images first. An image 1000 wide leaves `used` at 1002, and one 1046 wide still fits, ending
// exactly at 2048; no gap is needed at the page edge.
bool PlaceOnPage(SPage* page, int32_t pageIndex, const SArtSize& size, SArtPlacement* placement)
{
    SShelf* shelf = nullptr;
    for (SShelf& candidate : page->shelves)
        if (size.height <= candidate.height && candidate.used + size.width <= kArtPageSide) {
            shelf = &candidate;
            break;
        }
    if (shelf == nullptr) {
        if (page->nextShelf + size.height > kArtPageSide) return false;
        page->shelves.push_back({page->nextShelf, size.height, 0});
        page->nextShelf += size.height + kArtPageGap;
        // Taken only after the push_back, which may move the shelves.
        shelf = &page->shelves.back();
    }
    *placement = {pageIndex, shelf->used, shelf->y};
    shelf->used += size.width + kArtPageGap;
    // The extent leaves out the trailing gaps.
    page->extent.width = std::max(page->extent.width, placement->x + size.width);
    page->extent.height = std::max(page->extent.height, placement->y + size.height);
    return true;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The vector needs no flushing, but a null callback would make libpng fall back to its own, which
// expects a FILE.
void Flush(png_structp) {}

} // namespace

bool ArtPages_Pack(const std::vector<SArtSize>& sizes, std::vector<SArtPlacement>* placements,
                   std::vector<SArtSize>* pages, std::string* error)
{
    // Checked before any output is touched, so a failure leaves `placements` and `pages` as they
    // were.
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i].width <= 0 || sizes[i].height <= 0 || sizes[i].width > kArtPageSide ||
            sizes[i].height > kArtPageSide) {
            *error = "image " + std::to_string(i) + " of " + std::to_string(sizes[i].width) + " x " +
                     std::to_string(sizes[i].height) + " does not fit a texture page";
            return false;
        }
    // Indices are sorted, not sizes, so each placement lands at its image's input position.
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sizes[a].height != sizes[b].height) return sizes[a].height > sizes[b].height;
        return sizes[a].width > sizes[b].width;
    });
    std::vector<SPage> open;
    placements->assign(sizes.size(), {});
    for (size_t index : order) {
        bool placed = false;
        for (size_t p = 0; p < open.size() && !placed; ++p)
            placed = PlaceOnPage(&open[p], int32_t(p), sizes[index], &(*placements)[index]);
        if (!placed) {
            open.emplace_back();
            // The result can be ignored: a size that passed the check above fits an empty page.
            PlaceOnPage(&open.back(), int32_t(open.size() - 1), sizes[index], &(*placements)[index]);
        }
    }
    pages->clear();
    for (const SPage& page : open) pages->push_back(page.extent);
    return true;
}

bool ArtPages_EncodePNG(const CArtCanvas& canvas, std::vector<uint8_t>* png, std::string* error)
{
    png->clear();
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        *error = "libpng could not start a page";
        return false;
    }
    // libpng reports its errors by a long jump back here; nothing with a
    // destructor is made between this point and the end of the encoding.
    if (setjmp(png_jmpbuf(writer))) {
        // Both pointers are still valid after the jump because neither is assigned after setjmp.
        png_destroy_write_struct(&writer, &info);
        png->clear();
        *error = "libpng could not encode a page";
        return false;
    }
    png_set_write_fn(writer, png, AppendBytes, Flush);
    png_set_compression_level(writer, Z_BEST_COMPRESSION);
    png_set_IHDR(writer, info, png_uint_32(canvas.Width()), png_uint_32(canvas.Height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    const uint8_t* rows = canvas.Pixels().data();
    for (int32_t y = 0; y < canvas.Height(); ++y)
        png_write_row(writer, rows + size_t(y) * size_t(canvas.Width()) * 4);
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}
