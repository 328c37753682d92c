/*
 * Lays out the debug font image in a static buffer on first request and hands out its bytes, its
 * length or a texture over it. Initialising early is optional, as DebugFont() builds the image for
 * whichever call comes first. Other image numbers give null or 0.
 */
#include "Graphics/BuiltinImage.h"

#include <cstring>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"

namespace {

constexpr uint32_t kRawHeaderBytes = 16;
constexpr uint32_t kDebugFontBytes = kRawHeaderBytes + uint32_t(kDebugFontImageWidth * kDebugFontImageHeight * 4);

// The debug font as a "RAW " blob, laid out once; textures point into it
// for the rest of the run.
uint8_t s_debugFont[kDebugFontBytes];
// Takes no lock, so the first use must not run on two threads at once.
bool s_debugFontReady = false;

void PutU32(uint8_t* at, uint32_t value)
{
    // Lowest byte first on any host: 256 is stored as 0, 1, 0, 0.
    for (int32_t i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

const uint8_t* DebugFont()
{
    if (!s_debugFontReady) {
        std::memcpy(s_debugFont, "RAW ", 4);
        PutU32(s_debugFont + 4, uint32_t(kDebugFontImageWidth));
        PutU32(s_debugFont + 8, uint32_t(kDebugFontImageHeight));
        PutU32(s_debugFont + 12, 0);
        Graphics_DebugFontWriteImage(s_debugFont + kRawHeaderBytes);
        s_debugFontReady = true;
    }
    return s_debugFont;
}

}  // namespace

void BuiltinImage_Init() { DebugFont(); }

const uint8_t* BuiltinImage_GetData(int32_t n) { return n == kBuiltinImageDebugFont ? DebugFont() : nullptr; }

int32_t BuiltinImage_GetLength(int32_t n) { return n == kBuiltinImageDebugFont ? int32_t(kDebugFontBytes) : 0; }

GLTexture* BuiltinImage_CreateTexture(int32_t n, STextureInfo* info)
{
    const uint8_t* data = BuiltinImage_GetData(n);
    if (data == nullptr) return nullptr;
    return GLTexture_CreateFromData(data, uint32_t(BuiltinImage_GetLength(n)), info, 0, true);
}
