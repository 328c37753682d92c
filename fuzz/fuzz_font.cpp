// The font chunk reader over any data file: every "FONT" chunk the
// container walk finds goes to Font_Load. A load that succeeds leaves only
// fonts whose page entry and glyph records lie inside the file on even
// offsets, whose glyphs are sorted and found by the lookup, whose line
// height is their tallest glyph, and whose names Font_Find finds at or
// before their slot; sprite fonts mapped through the loaded character
// table can be added after it. A refused load leaves the table empty.
#include <cstdint>
#include <cstring>

#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Graphics/TexturePages.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "FuzzSupport.h"

namespace {

bool Inside(const void* address, uint64_t length)
{
    const auto* p = static_cast<const uint8_t*>(address);
    return p >= GameDataImage && uint64_t(p - GameDataImage) + length <= GameDataImageSize;
}

bool Even(const void* address) { return (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(GameDataImage)) % 2 == 0; }

void CheckGlyphs(CFontLC* font, int32_t index)
{
    int32_t tallest = 0;
    for (int32_t i = 0; i < font->glyphCount; ++i) {
        const FontGlyph* glyph = font->glyphs[i];
        if (!Inside(glyph, sizeof(FontGlyph)) || !Even(glyph)) Fuzz_Fail("font %d's glyph %d lies outside", index, i);
        if (i > 0 && font->glyphs[i - 1]->code > glyph->code) Fuzz_Fail("font %d's glyphs are not sorted", index);
        if (glyph->height > tallest) tallest = glyph->height;
        const FontGlyph* found = font->GetGlyph(glyph->code);
        if (found == nullptr || found->code != glyph->code) Fuzz_Fail("font %d does not find code %u", index, glyph->code);
    }
    if (font->GetLineHeight() != tallest) Fuzz_Fail("font %d's line height is not its tallest glyph", index);
    uint16_t text[9];
    for (int32_t i = 0; i < 8; ++i) text[i] = uint16_t(font->glyphCount > 0 ? font->glyphs[(i * 7) % font->glyphCount]->code : i);
    text[8] = 0;
    font->StringWidth(text);
}

void CheckFont(int32_t index)
{
    CFontLC* font = Font_Get(index);
    if (font == nullptr) return;
    const ZQTPageEntry* entry = font->GetPageEntry();
    if (entry != nullptr) {
        if (!Inside(entry, sizeof(ZQTPageEntry)) || !Even(entry)) Fuzz_Fail("font %d's page entry lies outside", index);
        if (font->textureWidth != entry->width || font->textureHeight != entry->height)
            Fuzz_Fail("font %d is not its entry's source size", index);
    }
    CheckGlyphs(font, index);
    const int32_t found = Font_Find(Font_GetName(index));
    if (strcmp(Font_GetName(index), "<undefined>") != 0 && (found < 0 || found > index))
        Fuzz_Fail("font %d's name is not found at or before it", index);
}

void LoadChunk(const SDataChunkHeader& chunk)
{
    if (!Font_Load(GameDataImage + chunk.offset, chunk.size, GameDataImage)) {
        if (Font_GetCount() != 0) Fuzz_Fail("a refused chunk left %d slots", Font_GetCount());
        return;
    }
    const int32_t count = Font_GetCount();
    for (int32_t i = 0; i < count; ++i) CheckFont(i);
    // No sprite exists, so the font stays empty, but the map is still
    // read from the table, past its end too.
    const int32_t added = Font_AddSprite(0, 250, false, 0);
    if (added != count || Font_GetCount() != count + 1) Fuzz_Fail("a sprite font was not appended at %d", count);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= UINT32_MAX) return -1;
    Fuzz_WalkChunks(data, size, DataImage_Tag("FONT"), LoadChunk, Font_Shutdown);
    Fuzz_QuietConsoles();
    return 0;
}
