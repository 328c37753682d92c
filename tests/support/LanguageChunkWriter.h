// Writes the language chunk "LANG" for test data files (layout in
// Files/Language/Language_Manager.h): an unread word, the language and
// entry counts, the entry-name offsets, then one record per language of its
// name and region offsets and one string offset per entry. Texts become
// StringRefs; a missing string is written as offset 0, while an empty text
// is a real (empty) string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

struct SWrittenLanguage {
    std::optional<std::string> name;
    std::optional<std::string> region;
    // One per entry name; missing entries are written as 0.
    std::vector<std::optional<std::string>> strings;
};

CChunkBytes LanguageChunk_Write(const std::vector<std::optional<std::string>>& entryNames,
                                const std::vector<SWrittenLanguage>& languages);
