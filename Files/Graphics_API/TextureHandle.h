// Texture handles and the texture-table records as the back end sees them.
//
// The texture table and the page entries of the data file belong to the
// graphics module above (Graphics/TexturePages.h), which installs the
// resolver below at start-up; the back end's primitives take game-code
// handles through it. Main thread only.
#pragma once

#include <cstdint>

struct GLTexture;

// A texture-page entry inside the data image: eleven int16, 22 bytes.
struct ZQTPageEntry {
    int16_t x;              // the image's rectangle on its page
    int16_t y;
    int16_t width;
    int16_t height;
    int16_t xOffset;        // where that rectangle lies inside the original image
    int16_t yOffset;
    int16_t cropWidth;      // the size it covers in original-image pixels
    int16_t cropHeight;
    int16_t originalWidth;  // the image's full size
    int16_t originalHeight;
    int16_t textureId;      // the page index in the file; the page's texture id once loaded
};
static_assert(sizeof(ZQTPageEntry) == 22, "page entries are eleven int16");
constexpr uint32_t kTPageEntryTextureIdOffset = 20;

// One texture id: a texture object of the GL layer, which decodes and
// uploads its image on first use, and the scales from pixels to texture
// coordinates. A freed entry keeps its block, with texture null and used
// 0, until Texture_Init or Texture_FreeAll.
struct TextureEntry {
    GLTexture* texture;     // owned; may be null
    int16_t width;          // as created
    int16_t height;
    float uScale;           // 1 / the width the GL layer allocated
    float vScale;
    uint8_t used;
    uint32_t extraValue;    // a newer-format page's extra value, 0 none
};

// A texture handle, as game code holds one: -1 names no texture; a
// texture id names itself; a texture-page entry of the data file is named
// by its index in the page-entry chunk with kTextureHandleEntryTag added.
// Any other value names no texture.
constexpr int64_t kTextureHandleNone = -1;
constexpr int64_t kTextureHandleEntryTag = int64_t(1) << 32;

struct STextureHandle {
    int32_t id;              // the texture id that holds the image
    ZQTPageEntry* entry;     // the page entry, or null for a whole texture
};

// The texture table's answers the back end asks for: Texture_ResolveHandle
// and Texture_GetEntry of Graphics/TexturePages.h. Until they are
// installed no handle names a texture and no id is valid.
struct STextureResolver {
    bool (*resolveHandle)(int64_t handle, STextureHandle* out) = nullptr;
    TextureEntry* (*getEntry)(int32_t id) = nullptr;
};
void Texture_SetResolver(const STextureResolver& resolver);
// Through the installed resolver: true, with *out filled, when the handle
// names a texture.
bool TextureResolver_ResolveHandle(int64_t handle, STextureHandle* out);
// The entry of a valid id, null otherwise (and without a resolver).
TextureEntry* TextureResolver_GetEntry(int32_t id);
