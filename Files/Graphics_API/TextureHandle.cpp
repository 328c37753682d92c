/*
 * Forwards handle and id lookups to two installed function pointers, each tested on its own, so a
 * missing one answers false or null.
 */
#include "Graphics_API/TextureHandle.h"

namespace {

STextureResolver s_resolver;

} // namespace

void Texture_SetResolver(const STextureResolver& resolver) { s_resolver = resolver; }

bool TextureResolver_ResolveHandle(int64_t handle, STextureHandle* out)
{
    return s_resolver.resolveHandle != nullptr && s_resolver.resolveHandle(handle, out);
}

TextureEntry* TextureResolver_GetEntry(int32_t id)
{
    return s_resolver.getEntry != nullptr ? s_resolver.getEntry(id) : nullptr;
}
