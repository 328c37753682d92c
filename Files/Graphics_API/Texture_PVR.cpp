/*
 * Decodes a PVR picture in main memory and uploads it uncompressed to the bound texture.
 */
#include "Graphics_API/Texture_PVR.h"

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Image_Decode.h"
#include "Platform/MemoryManager.h"

bool Texture_UploadPVR(const uint8_t* data, uint64_t length)
{
    int32_t width, height;
    uint8_t* pixels = Image_DecodePVR(data, length, &width, &height);
    if (pixels == nullptr) return false;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // OpenGL has copied the pixels by the time glTexImage2D returns.
    MemoryManager_Free(pixels);
    return true;
}
