// Texture atlases: pages (images) cut into named regions, read from the
// line-oriented text the skeleton's export tool writes beside the skeleton.
//
// A page header is the page's image name, an optional size line, then the
// format, filter and repeat lines; each region is its name and the rotate,
// xy, size, optional split and pad, orig, offset and index lines. An empty
// line ends a page. Only the position of a line and its number of values
// give it its meaning; the key before the ':' is never read.
//
// The engine makes each page's texture through the page hooks: the parser
// calls the create hook once at the end of each page header, with the page's
// image path, and the dispose hook when a page is released.
#pragma once

#include <cstdint>

struct Atlas;

enum AtlasFormat : int32_t {
    ATLAS_FORMAT_UNKNOWN = 0,
    ATLAS_FORMAT_ALPHA = 1,
    ATLAS_FORMAT_INTENSITY = 2,
    ATLAS_FORMAT_LUMINANCE_ALPHA = 3,
    ATLAS_FORMAT_RGB565 = 4,
    ATLAS_FORMAT_RGBA4444 = 5,
    ATLAS_FORMAT_RGB888 = 6,
    ATLAS_FORMAT_RGBA8888 = 7,
};

enum AtlasFilter : int32_t {
    ATLAS_FILTER_UNKNOWN = 0,
    ATLAS_FILTER_NEAREST = 1,
    ATLAS_FILTER_LINEAR = 2,
    ATLAS_FILTER_MIPMAP = 3,
    ATLAS_FILTER_MIPMAP_NEAREST_NEAREST = 4,
    ATLAS_FILTER_MIPMAP_LINEAR_NEAREST = 5,
    ATLAS_FILTER_MIPMAP_NEAREST_LINEAR = 6,
    ATLAS_FILTER_MIPMAP_LINEAR_LINEAR = 7,
};

// The parser never gives mirrored repeat.
enum AtlasWrap : int32_t { ATLAS_WRAP_MIRRORED_REPEAT = 0, ATLAS_WRAP_CLAMP_TO_EDGE = 1, ATLAS_WRAP_REPEAT = 2 };

struct AtlasPage {
    Atlas* atlas;
    char* name;  // the image name as written
    int32_t format;  // AtlasFormat
    int32_t minFilter, magFilter;  // AtlasFilter
    int32_t uWrap, vWrap;  // AtlasWrap
    int32_t rendererObject;  // the engine's texture id; -1 for none (set by the page hook)
    int32_t width, height;   // pixels, for texture coordinates
    AtlasPage* next;
};

struct AtlasRegion {
    char* name;
    int32_t x, y, width, height;  // pixels on the page; the unrotated size
    float u, v, u2, v2;
    int32_t offsetX, offsetY;  // pixels trimmed at the left and bottom
    int32_t originalWidth, originalHeight;
    int32_t index;  // frame of a numbered sequence, -1 for none
    int32_t rotate;  // stored turned a quarter on the page
    int32_t flip;
    int32_t* splits;  // four nine-patch split lines, or none
    int32_t* pads;    // four nine-patch paddings, or none; only after splits
    AtlasPage* page;
    AtlasRegion* next;
};

struct Atlas {
    AtlasPage* pages;
    AtlasRegion* regions;
    void* rendererObject;
};

using AtlasPageCreateTextureHook = void (*)(AtlasPage* page, const char* path);
using AtlasPageDisposeTextureHook = void (*)(AtlasPage* page);
// Installs the engine's page hooks; none leaves pages without textures.
void Atlas_SetPageHooks(AtlasPageCreateTextureHook create, AtlasPageDisposeTextureHook dispose);

// Parses `length` bytes of atlas text (no terminator needed). The folder is
// put before each page name to make its image path, with a '/' between when
// it is not empty and ends in neither '/' nor '\'. None when the text is
// malformed, after everything made from it is released.
Atlas* Atlas_Create(const char* text, int32_t length, const char* folder, void* rendererObject);
// The file read through the runtime's reader, pages looked for in its
// folder; none when it cannot be read.
Atlas* Atlas_CreateFromFile(const char* path, void* rendererObject);
// Releases every page (its texture through the dispose hook) and region.
void Atlas_Dispose(Atlas* self);

// The first region, in file order, named exactly `name` or, when the name
// has a '/' that is not its last character, named as the text after its last
// '/'.
AtlasRegion* Atlas_FindRegion(const Atlas* self, const char* name);

AtlasPage* AtlasPage_Create(Atlas* atlas, const char* name);
void AtlasPage_Dispose(AtlasPage* self);
AtlasRegion* AtlasRegion_Create();
void AtlasRegion_Dispose(AtlasRegion* self);
