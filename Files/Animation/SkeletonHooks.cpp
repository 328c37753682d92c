/*
 * Connects the skeletal runtime to the engine's allocator, error report and textures. Installing
 * the hooks hands the runtime a set of callbacks; from then on, parsing an atlas calls back here
 * to give each page a texture, and disposing of one calls back to release it. Two file-wide states
 * steer those callbacks: the registered image, which takes the place of page files, and the
 * disposal switch. Both must be set before the atlas call they are meant to affect.
 */
#include "Animation/SkeletonHooks.h"

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/extension.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Image_Decode.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

struct SPageImage {
    const uint8_t* data;
    int32_t length;
    int32_t width;
    int32_t height;
};

// A null data pointer means that no image is registered and pages read their own files.
SPageImage s_pageImage = {nullptr, 0, 0, 0};
bool s_textureDisposal = false;

void* ManagerMalloc(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }

// The decoded PNG as the page's texture, the image's size in *width and
// *height; false when it does not decode.
bool MakeTexture(AtlasPage* page, const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    const uint8_t* pixels = Image_DecodePNG(data, length, width, height, false);
    if (pixels != nullptr) {
        // Four bytes a pixel: a 256 by 128 image gives 131072.
        const uint32_t bytes = uint32_t(*width) * uint32_t(*height) * 4;
        page->rendererObject = Texture_CreateFromData(*width, *height, pixels, bytes);
    }
    // Runs after a failed decode too, and after the texture is made, because the pixels are read
    // until then.
    Image_FreeDecoded();
    return pixels != nullptr;
}

// The image file, from the save area when it is there, else from the bundle.
uint8_t* ReadPageFile(const char* path, int32_t* length)
{
    if (LoadSave_SaveFileExists(path)) return LoadSave_ReadSaveFile(path, length);
    if (LoadSave_BundleFileExists(path)) return LoadSave_ReadFile(path, length);
    return nullptr;
}

}  // namespace

void SkeletonHooks_Install()
{
    Skeletal_SetMalloc(ManagerMalloc);
    Skeletal_SetFree(MemoryManager_Free);
    Skeletal_SetErrorHook(Skeleton_ReportError);
    Atlas_SetPageHooks(AtlasPage_CreateTexture, AtlasPage_DisposeTexture);
}

void SkeletonHooks_Reset()
{
    SkeletonHooks_Install();
    Skeletal_SetDebugMalloc(nullptr);
    SkeletonHooks_ClearPageImage();
    s_textureDisposal = false;
    Bone_SetYDown(0);
}

void SkeletonHooks_RegisterPageImage(const uint8_t* data, int32_t length, int32_t pageWidth, int32_t pageHeight)
{
    s_pageImage = {data, length, pageWidth, pageHeight};
}

void SkeletonHooks_ClearPageImage() { s_pageImage = {nullptr, 0, 0, 0}; }

void SkeletonHooks_SetTextureDisposal(bool enabled) { s_textureDisposal = enabled; }

Atlas* SkeletonHooks_ParseAtlas(const char* text, int32_t length)
{
    // The previous setting is put back, so a parse made while disposal is on leaves it on.
    const bool disposal = s_textureDisposal;
    s_textureDisposal = true;
    Atlas* atlas = Atlas_Create(text, length, "", nullptr);
    s_textureDisposal = disposal;
    return atlas;
}

// Texture ids start at 0, so a page without a texture of its own holds -1.
void AtlasPage_CreateTexture(AtlasPage* page, const char* path)
{
    // Set first, so that a page that fails below is skipped by AtlasPage_DisposeTexture.
    page->rendererObject = -1;
    int32_t width = 0, height = 0;
    if (s_pageImage.data != nullptr) {
        if (MakeTexture(page, s_pageImage.data, s_pageImage.length, &width, &height)) {
            page->width = s_pageImage.width;
            page->height = s_pageImage.height;
        }
        // A registered image that does not decode is not replaced by the page's file.
        return;
    }
    int32_t length = 0;
    uint8_t* data = ReadPageFile(path, &length);
    if (data == nullptr) return;
    if (MakeTexture(page, data, length, &width, &height)) {
        page->width = width;
        page->height = height;
    }
    MemoryManager_Free(data);
}

void AtlasPage_DisposeTexture(AtlasPage* page)
{
    if (page->rendererObject >= 0 && s_textureDisposal) Texture_Free(page->rendererObject);
}
