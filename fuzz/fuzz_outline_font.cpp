// Outline fonts over FreeType: the input's first three bytes are the pixel
// size (1 to 64), and the first and last characters asked for; the rest is
// the font file, in a private save area. Without a graphics device the
// glyph cache lives in memory only, so the font's glyphs are asked for
// (up to kGlyphsAsked of them) and rasterised into their cells. A loaded
// font must have its glyphs sorted by code, every glyph placed in the
// cache lies in a cell inside the cache texture, and a text of the
// characters asked for measures without harm. The font and its texture are freed after each input.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Font/Font_Class.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics/TexturePages.h"
#include "Platform/PlatformPaths.h"
#include "FuzzSupport.h"

namespace {

std::string s_game;
std::string s_save;

// Glyphs asked for an input: each placement clears a whole cell, and a
// font's metrics can make cells as large as the cache, so asking for all
// of a large font's glyphs would take minutes.
constexpr int32_t kGlyphsAsked = 48;

void CheckFont(CFontLC& font)
{
    const int32_t count = font.glyphCount;
    for (int32_t i = 1; i < count; ++i)
        if (font.glyphs[i - 1]->code > font.glyphs[i]->code) Fuzz_Fail("glyphs %d and %d out of order", i - 1, i);
    GLTexture* texture = Texture_GetGLTexture(int32_t(font.textureId));
    std::vector<uint16_t> text;
    for (int32_t i = 0; i < count && i < kGlyphsAsked; ++i) {
        const uint16_t code = font.glyphs[i]->code;
        if (code != 0) text.push_back(code);
        const FontGlyph* glyph = font.GetGlyph(code);
        if (glyph == nullptr || glyph->x == -1 || texture == nullptr) continue;
        if (glyph->x < 0 || glyph->y < 0 || glyph->x + font.cache.cellWidth > texture->width ||
            glyph->y + font.cache.cellHeight > texture->height)
            Fuzz_Fail("glyph %u placed at %d,%d outside a %dx%d cache", code, glyph->x, glyph->y, texture->width,
                      texture->height);
    }
    text.push_back(0);
    font.StringWidth(text.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    s_game = Fuzz_ProcessFolder() + "/game";
    s_save = Fuzz_ProcessFolder() + "/save";
    mkdir(s_game.c_str(), 0700);
    mkdir(s_save.c_str(), 0700);
    // A small cache texture to start from: the cells are laid out as in a
    // large one, at a sixteenth of the memory each input fills and frees.
    Font_DynamicTextureSize = 512;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const int32_t pixels = 1 + data[0] % 64;
    const int32_t first = data[1];
    const int32_t last = data[2];
    Platform_SetGameDirectory(s_game.c_str());
    Platform_SetSaveDirectory(s_save.c_str());
    Fuzz_WriteFile(s_save + "/input.ttf", data + 3, size - 3);
    {
        CFontLC font;
        font.CreateFromFile("input.ttf", pixels, false, false, first, last);
        if (font.IsOutline()) CheckFont(font);
    }
    Platform_MarkFoldersStale();
    return 0;
}
