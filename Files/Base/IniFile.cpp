/*
 * Parses ini text once into linked lists of sections and keys, then answers lookups from those
 * lists. The text comes from a file or from FromText, and Parse frees it when done, so names and
 * values are copies of their own. Sections and keys go to the front of their lists, so among
 * duplicates the last one in the text is found first. Parsing stops quietly when no memory is left
 * for a record, and lookups give the fallback for whatever is missing.
 */
#include "Base/IniFile.h"

#include <cstdlib>
#include <cstring>

#include "Support/FileAccess.h"
#include "Platform/MemoryManager.h"

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsSkippable(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';' || c == '#'; }

char* CopyRange(const char* start, int32_t length)
{
    char* copy = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    memcpy(copy, start, size_t(length));
    copy[length] = 0;
    return copy;
}

template <typename T>
T* NewRecord()
{
    // No constructor runs here, so the zero fill is what gives a new record its null links and an
    // empty key list.
    return static_cast<T*>(MemoryManager_Alloc(sizeof(T), __FILE__, __LINE__, true));
}

void FreeSection(IniSection* section)
{
    for (IniKey* key = section->firstKey; key != nullptr;) {
        IniKey* next = key->next;
        MemoryManager_Free(key->name);
        MemoryManager_Free(key->value);
        MemoryManager_Free(key);
        key = next;
    }
    MemoryManager_Free(section->name);
    MemoryManager_Free(section);
}

} // namespace

// Because this is noexcept, a null result makes the new expression give null without running the
// constructor, which FromText tests for.
void* IniFile::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void IniFile::operator delete(void* block) noexcept { MemoryManager_Free(block); }

IniFile::IniFile(const char* fileName, bool)
{
    if (fileName == nullptr) return;
    m_fileName = CopyRange(fileName, int32_t(strlen(fileName)));
    int32_t length = 0;
    uint8_t* text = Support_ReadGameFile(fileName, &length);
    m_text = reinterpret_cast<char*>(text);
    m_length = text != nullptr ? length : 0;
    Parse();
}

IniFile* IniFile::FromText(const char* text)
{
    IniFile* ini = new IniFile();
    if (ini == nullptr) return nullptr;
    if (text == nullptr) text = "";
    ini->m_length = int32_t(strlen(text));
    ini->m_text = CopyRange(text, ini->m_length);
    if (ini->m_text == nullptr) ini->m_length = 0;
    ini->Parse();
    return ini;
}

IniFile::~IniFile()
{
    for (IniSection* section = m_firstSection; section != nullptr;) {
        IniSection* next = section->next;
        FreeSection(section);
        section = next;
    }
    MemoryManager_Free(m_fileName);
    MemoryManager_Free(m_text);
}

// Answers true when a newline or a comment was passed, which tells ParseKeys that a value is
// missing. A lone carriage return does not count.
bool IniFile::SkipBlanks()
{
    bool crossed = false;
    while (m_position < m_length && IsSkippable(m_text[m_position])) {
        const char c = m_text[m_position];
        if (c == ';' || c == '#') {
            while (m_position < m_length && !IsLineEnd(m_text[m_position])) ++m_position;
            crossed = true;
            continue;
        }
        crossed |= c == '\n';
        ++m_position;
    }
    return crossed;
}

void IniFile::Parse()
{
    m_position = 0;
    // Skips the UTF-8 byte order mark. Left in place it would stop SkipBlanks, and a bracket in a
    // comment on the first line could pass for a section header.
    if (m_length >= 3 && memcmp(m_text, "\xEF\xBB\xBF", 3) == 0) m_position = 3;
    while (ParseSectionHeader()) {}
    MemoryManager_Free(m_text);
    m_text = nullptr;
    m_length = 0;
}

// Reads "[name]" and the keys after it; false when no header is left.
bool IniFile::ParseSectionHeader()
{
    SkipBlanks();
    while (m_position < m_length && m_text[m_position] != '[') ++m_position;
    if (m_position >= m_length) return false;
    const int32_t start = ++m_position;
    while (m_position < m_length && m_text[m_position] != ']') ++m_position;
    if (m_position >= m_length) return false;
    IniSection* section = NewRecord<IniSection>();
    if (section == nullptr) return false;
    // The name is taken exactly as it stands between the brackets, blanks included, so a lookup
    // for "a" does not match "[ a ]".
    section->name = CopyRange(m_text + start, m_position - start);
    ++m_position;
    section->next = m_firstSection;
    m_firstSection = section;
    ParseKeys(section);
    return true;
}

// The value after "=": quoted to the same quote or the line's end, else to
// a comment or the line's end with trailing blanks and tabs cut.
static char* ReadValue(const char* text, int32_t length, int32_t* position)
{
    int32_t at = *position;
    int32_t start = at;
    int32_t end;
    // Inside quotes, comment signs and outer blanks belong to the value, and whatever follows the
    // closing quote is dropped: "a;b" x gives a;b, while a;b without quotes gives a.
    if (at < length && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at++];
        start = at;
        while (at < length && text[at] != quote && !IsLineEnd(text[at])) ++at;
        end = at;
        while (at < length && !IsLineEnd(text[at])) ++at;
    } else {
        while (at < length && text[at] != ';' && text[at] != '#' && !IsLineEnd(text[at])) ++at;
        end = at;
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    }
    *position = at;
    return CopyRange(text + start, end - start);
}

void IniFile::ParseKeys(IniSection* section)
{
    for (;;) {
        SkipBlanks();
        if (m_position >= m_length || m_text[m_position] == '[') return;
        const int32_t start = m_position;
        while (m_position < m_length && m_text[m_position] != '=') ++m_position;
        if (m_position >= m_length) return;
        int32_t end = m_position++;
        while (end > start && IsSkippable(m_text[end - 1])) --end;
        // For "a=" followed by a line "b=2", the newline is crossed, so no key a is stored and the
        // loop goes on at b. Otherwise "b=2" would become the value of a.
        if (SkipBlanks()) continue;
        IniKey* key = NewRecord<IniKey>();
        if (key == nullptr) return;
        key->name = CopyRange(m_text + start, end - start);
        key->value = ReadValue(m_text, m_length, &m_position);
        key->next = section->firstKey;
        section->firstKey = key;
    }
}

IniKey* IniFile::FindKey(const char* section, const char* key) const
{
    if (section == nullptr || key == nullptr) return nullptr;
    // Only the first matching section is searched: with two [a] sections, a key that stands just
    // in the earlier one is not found. Names must match in case too.
    const IniSection* found = m_firstSection;
    while (found != nullptr && (found->name == nullptr || strcmp(found->name, section) != 0)) found = found->next;
    if (found == nullptr) return nullptr;
    for (IniKey* k = found->firstKey; k != nullptr; k = k->next)
        if (k->name != nullptr && strcmp(k->name, key) == 0) return k;
    return nullptr;
}

// The text found belongs to this object and ends with it; the fallback comes back as given.
const char* IniFile::ReadString(const char* section, const char* key, const char* fallback) const
{
    const IniKey* found = FindKey(section, key);
    return found != nullptr && found->value != nullptr ? found->value : fallback;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t fallback) const
{
    const char* value = ReadString(section, key, nullptr);
    // atoi gives 0 for text that does not start with a number, so the fallback covers only a
    // missing key or value.
    return value != nullptr ? atoi(value) : fallback;
}
