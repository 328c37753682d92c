// The skeletal runtime's atlas parser over the input as the atlas text, in
// a block of exactly its length with no terminator, so a read past the end
// is caught. Page images are named to a hook of the target's own, which
// checks each path and gives the page a size of its own (no file is read).
// An atlas that parses must hold together: every region on a page of the
// atlas, every name present, pads only after splits, and every region's name
// finding that region or an earlier one of its name or of its last part.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Animation/Runtime/Atlas.h"
#include "Animation/SkeletonHooks.h"
#include "FuzzSupport.h"

namespace {

// Odd pages take a size, so texture coordinates are worked out both from a
// page size the text gave and from one the hook gave.
void CreateTexture(AtlasPage* page, const char* path)
{
    if (strncmp(path, "pages/", 6) != 0 || strcmp(path + 6, page->name) != 0)
        Fuzz_Fail("page %s has the image path %s", page->name, path);
    if (strlen(page->name) % 2 == 1) {
        page->width = 64;
        page->height = 32;
    }
}

bool OnPage(const Atlas* atlas, const AtlasPage* wanted)
{
    for (const AtlasPage* page = atlas->pages; page != nullptr; page = page->next) {
        if (page->name == nullptr) Fuzz_Fail("a page without a name");
        if (page->atlas != atlas) Fuzz_Fail("a page of another atlas");
        if (page == wanted) return true;
    }
    return false;
}

bool FoundBefore(const Atlas* atlas, const AtlasRegion* region, const AtlasRegion* found)
{
    const char* slash = strrchr(region->name, '/');
    const bool named = strcmp(found->name, region->name) == 0 ||
                       (slash != nullptr && slash[1] != 0 && strcmp(found->name, slash + 1) == 0);
    for (const AtlasRegion* r = atlas->regions; named && r != region->next; r = r->next)
        if (r == found) return true;
    return false;
}

void CheckAtlas(const Atlas* atlas)
{
    for (const AtlasRegion* region = atlas->regions; region != nullptr; region = region->next) {
        if (region->name == nullptr) Fuzz_Fail("a region without a name");
        if (!OnPage(atlas, region->page)) Fuzz_Fail("region %s lies on no page of the atlas", region->name);
        if (region->pads != nullptr && region->splits == nullptr) Fuzz_Fail("pads without splits");
        const AtlasRegion* found = Atlas_FindRegion(atlas, region->name);
        if (found == nullptr || !FoundBefore(atlas, region, found))
            Fuzz_Fail("region %s is not found by its name", region->name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    SkeletonHooks_Install();
    Atlas_SetPageHooks(CreateTexture, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    std::unique_ptr<char[]> text(new char[size > 0 ? size : 1]);
    memcpy(text.get(), data, size);
    Atlas* atlas = Atlas_Create(text.get(), int32_t(size), "pages", nullptr);
    if (atlas == nullptr) return 0;
    CheckAtlas(atlas);
    Atlas_Dispose(atlas);
    return 0;
}
