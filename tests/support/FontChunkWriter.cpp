/*
 * Appends a table of reserved words, the font records behind it and the character table at the
 * end. Each font record repeats the pattern for its own glyphs, so a font's glyph records lie
 * between it and the next font. A reserved word is set when the body has grown to where its record
 * starts.
 */
#include "support/FontChunkWriter.h"

#include "support/GeneralChunkWriter.h"

namespace {

uint32_t PackedWord(const SWrittenFont& font)
{
    // With first 32 and charset 0 the word is 0x00000020. An antialias of 0 makes it 0x01000020,
    // so an explicit 0 still differs from the -1 that leaves the top byte clear.
    uint32_t word = font.first | uint32_t(font.charset) << 16;
    if (font.antialias >= 0) word |= uint32_t(font.antialias + 1) << 24;
    return word;
}

void Record(CChunkBytes* body, const SWrittenFont& font, uint32_t pageEntryCount)
{
    body->StringRef(font.name);
    body->StringRef(font.family);
    body->I32(font.size);
    body->I32(font.bold);
    body->I32(font.italic);
    body->U32(PackedWord(font));
    body->I32(font.last);
    TexturePageEntryRef(body, font.pageEntry, pageEntryCount);
    body->F32(font.xscale);
    body->F32(font.yscale);
    body->U32(uint32_t(font.glyphs.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < font.glyphs.size(); ++i) words.push_back(body->ReserveU32());
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const SWrittenGlyph& glyph = font.glyphs[i];
        body->SetLocalRef(words[i], body->Size());
        body->U16(glyph.code);
        // The kerning count is the eighth field, directly before its pairs. Negative values keep
        // their 16-bit two's complement pattern through the cast.
        for (int16_t field : {glyph.x, glyph.y, glyph.width, glyph.height, glyph.shift, glyph.offset,
                              int16_t(glyph.kerning.size())})
            body->U16(uint16_t(field));
        for (const auto& [character, amount] : glyph.kerning) {
            body->U16(uint16_t(character));
            body->U16(uint16_t(amount));
        }
    }
}

}  // namespace

std::array<uint16_t, 256> FontChunk_IdentityTable()
{
    std::array<uint16_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t(i);
    return table;
}

CChunkBytes FontChunk_Write(const std::vector<SWrittenFont>& fonts, uint32_t pageEntryCount,
                            const std::array<uint16_t, 256>& characterTable)
{
    CChunkBytes body;
    body.U32(uint32_t(fonts.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < fonts.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < fonts.size(); ++i) {
        // An absent font still has its table word, so the fonts after it keep their indexes.
        if (!fonts[i].present) continue;
        body.SetLocalRef(words[i], body.Size());
        Record(&body, fonts[i], pageEntryCount);
    }
    // Must stay after the last record, since the table is defined as the chunk's final 512 bytes.
    // Without fonts it follows the count word directly.
    for (uint16_t code : characterTable) body.U16(code);
    return body;
}
