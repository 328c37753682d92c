/*
 * Writes the counts, the entry names and one row per language, with no table of row offsets. That
 * works because the rows are equally long: two words plus one per entry, so 20 bytes with three
 * entries.
 */
#include "support/LanguageChunkWriter.h"

namespace {

void WriteText(CChunkBytes* body, const std::optional<std::string>& text)
{
    if (text)
        body->StringRef(*text);
    else
        body->U32(0);
}

} // namespace

CChunkBytes LanguageChunk_Write(const std::vector<std::optional<std::string>>& entryNames,
                                const std::vector<SWrittenLanguage>& languages)
{
    CChunkBytes body;
    body.U32(0);
    body.I32(int32_t(languages.size()));
    body.I32(int32_t(entryNames.size()));
    for (const std::optional<std::string>& name : entryNames) WriteText(&body, name);
    for (const SWrittenLanguage& language : languages) {
        WriteText(&body, language.name);
        WriteText(&body, language.region);
        // Runs over the entries, not the strings, to keep rows equal: one string for three entries
        // is followed by two zeros, and strings beyond the entry count are left out.
        for (size_t i = 0; i < entryNames.size(); ++i)
            WriteText(&body, i < language.strings.size() ? language.strings[i] : std::nullopt);
    }
    return body;
}
