#include "Support/IniFile.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsSkippable(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';' || c == '#'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char* CopyRange(const char* start, int32_t length)
{
    char* copy = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    memcpy(copy, start, size_t(length));
    copy[length] = 0;
    return copy;
}

char* CopyText(const char* text)
{
    return CopyRange(text, int32_t(strlen(text)));
}

template <typename T>
T* NewRecord()
{
    return static_cast<T*>(MemoryManager_Alloc(sizeof(T), __FILE__, __LINE__, true));
}

void FreeKey(IniKey* key)
{
    MemoryManager_Free(key->name);
    MemoryManager_Free(key->value);
    MemoryManager_Free(key);
}

void FreeSection(IniSection* section)
{
    for (IniKey* key = section->firstKey; key != nullptr;) {
        IniKey* next = key->next;
        FreeKey(key);
        key = next;
    }
    MemoryManager_Free(section->name);
    MemoryManager_Free(section);
}

bool SameName(const char* stored, const char* wanted)
{
    return stored != nullptr && strcmp(stored, wanted) == 0;
}

// Unlinks and answers the first record of the list whose name matches;
// null when none does. Serves sections and keys alike.
template <typename T>
T* Unlink(T** link, const char* name)
{
    for (; *link != nullptr; link = &(*link)->next) {
        if (!SameName((*link)->name, name)) continue;
        T* found = *link;
        *link = found->next;
        return found;
    }
    return nullptr;
}

// ======================================================= written form ===

// A value read bare runs to ';', '#' or the line's end with trailing blanks
// cut, after the blanks and comments following '=' were skipped, and is
// read as quoted when it starts with a quote.
bool ReadsBackBare(const char* value)
{
    const size_t length = strlen(value);
    if (length == 0 || IsSkippable(value[0]) || value[0] == '"' || value[0] == '\'') return false;
    if (IsBlank(value[length - 1])) return false;
    return strpbrk(value, ";#\r\n") == nullptr;
}

// The quote a value is written in ('"', '\'' or 0 for none), or -1 when no
// form reads back as the same text: a quoted value runs to its own quote
// or the line's end, so a line break cannot be carried at all.
int32_t ValueQuote(const char* value)
{
    if (strpbrk(value, "\r\n") != nullptr) return -1;
    if (strchr(value, '"') == nullptr) return '"';
    if (strchr(value, '\'') == nullptr) return '\'';
    return ReadsBackBare(value) ? 0 : -1;
}

// A key is read from its first non-skippable character to the next '=',
// trailing skippable characters cut; a '[' in front starts a header.
bool KeyReadsBack(const char* key)
{
    const size_t length = strlen(key);
    if (strchr(key, '=') != nullptr) return false;
    return length == 0 || (!IsSkippable(key[0]) && key[0] != '[' && !IsSkippable(key[length - 1]));
}

// Why a section, key and value cannot be written as given; null when they
// can.
const char* Uncarried(const char* section, const char* key, const char* value)
{
    if (strchr(section, ']') != nullptr) return "a section name holding ']'";
    if (!KeyReadsBack(key)) return "a key holding '=', starting with '[', or with blanks, ';' or '#' at an end";
    if (ValueQuote(value) < 0) return "a value holding a line break";
    return nullptr;
}

// Appends text to the cursor and answers the new cursor.
char* Put(char* cursor, const char* text, size_t length)
{
    memcpy(cursor, text, length);
    return cursor + length;
}

// Reverses a newest-first list in place; done twice it is as it was.
// Writing walks each list reversed, so the text is oldest first.
template <typename T>
T* Reverse(T* first)
{
    T* reversed = nullptr;
    while (first != nullptr) {
        T* next = first->next;
        first->next = reversed;
        reversed = first;
        first = next;
    }
    return reversed;
}

// Bytes of a section as written: "[name]" CR LF, then "key=value" CR LF
// per key with the value's quotes.
size_t SectionLength(const IniSection* section)
{
    size_t length = strlen(section->name) + 4;
    for (const IniKey* key = section->firstKey; key != nullptr; key = key->next)
        length += strlen(key->name) + strlen(key->value) + (ValueQuote(key->value) > 0 ? 5 : 3);
    return length;
}

char* PutKey(char* cursor, const IniKey* key)
{
    const char quote = char(ValueQuote(key->value));
    cursor = Put(cursor, key->name, strlen(key->name));
    *cursor++ = '=';
    if (quote > 0) *cursor++ = quote;
    cursor = Put(cursor, key->value, strlen(key->value));
    if (quote > 0) *cursor++ = quote;
    return Put(cursor, "\r\n", 2);
}

char* PutSection(char* cursor, IniSection* section)
{
    *cursor++ = '[';
    cursor = Put(cursor, section->name, strlen(section->name));
    cursor = Put(cursor, "]\r\n", 3);
    section->firstKey = Reverse(section->firstKey);
    for (const IniKey* key = section->firstKey; key != nullptr; key = key->next) cursor = PutKey(cursor, key);
    section->firstKey = Reverse(section->firstKey);
    return cursor;
}

} // namespace

void* IniFile::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void IniFile::operator delete(void* block) noexcept { MemoryManager_Free(block); }

IniFile::IniFile(const char* fileName, bool)
{
    if (fileName == nullptr) return;
    m_fileName = CopyText(fileName);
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

// ============================================================= parsing ===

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

bool IniFile::Parse()
{
    if (m_text == nullptr && m_fileName != nullptr) ReadFile();
    if (m_text == nullptr) return false;
    // Names and values are zero-terminated texts: a zero byte ends the
    // text, so what is parsed is what is written back.
    m_length = int32_t(strnlen(m_text, size_t(m_length)));
    m_position = 0;
    if (m_length >= 3 && memcmp(m_text, "\xEF\xBB\xBF", 3) == 0) m_position = 3;
    while (ParseSectionHeader()) {}
    MemoryManager_Free(m_text);
    m_text = nullptr;
    m_length = 0;
    return true;
}

// The save area's copy first, else the file as named or in the game's
// folder. An INI that does not exist yet (a game's first save) is normal,
// so it is looked for before it is read and no read failure is logged.
void IniFile::ReadFile()
{
    struct stat info;
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(m_fileName))
        bytes = LoadSave_ReadSaveFile(m_fileName, &length);
    else if (LoadSave_BundleFileExists(m_fileName) || stat(m_fileName, &info) == 0)
        bytes = LoadSave_ReadFile(m_fileName, &length);
    m_text = reinterpret_cast<char*>(bytes);
    m_length = bytes != nullptr ? length : 0;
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
    char* name = CopyRange(m_text + start, m_position - start);
    IniSection* section = name != nullptr ? AddSection(name) : nullptr;
    MemoryManager_Free(name);
    if (section == nullptr) return false;
    ++m_position;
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
    if (at < length && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at++];
        start = at;
        while (at < length && text[at] != quote && !IsLineEnd(text[at])) ++at;
        end = at;
        while (at < length && !IsLineEnd(text[at])) ++at;
    } else {
        while (at < length && text[at] != ';' && text[at] != '#' && !IsLineEnd(text[at])) ++at;
        end = at;
        while (end > start && IsBlank(text[end - 1])) --end;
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
        if (SkipBlanks()) continue;
        IniKey* key = NewRecord<IniKey>();
        if (key == nullptr) return;
        key->name = CopyRange(m_text + start, end - start);
        key->value = ReadValue(m_text, m_length, &m_position);
        if (key->name == nullptr || key->value == nullptr) {
            FreeKey(key);
            return;
        }
        key->next = section->firstKey;
        section->firstKey = key;
    }
}

// ============================================================= lookups ===

IniSection* IniFile::FindSection(const char* section) const
{
    if (section == nullptr) return nullptr;
    IniSection* found = m_firstSection;
    while (found != nullptr && !SameName(found->name, section)) found = found->next;
    return found;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const
{
    const IniSection* found = FindSection(section);
    if (found == nullptr || key == nullptr) return nullptr;
    for (IniKey* k = found->firstKey; k != nullptr; k = k->next)
        if (SameName(k->name, key)) return k;
    return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* fallback) const
{
    const IniKey* found = FindKey(section, key);
    return found != nullptr && found->value != nullptr ? found->value : fallback;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t fallback) const
{
    const char* value = ReadString(section, key, nullptr);
    return value != nullptr ? atoi(value) : fallback;
}

// ============================================================ changing ===

IniSection* IniFile::AddSection(const char* name)
{
    IniSection* section = NewRecord<IniSection>();
    if (section == nullptr) return nullptr;
    section->name = CopyText(name);
    if (section->name == nullptr) {
        MemoryManager_Free(section);
        return nullptr;
    }
    section->next = m_firstSection;
    m_firstSection = section;
    return section;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value)
{
    if (value == nullptr) value = "";
    if (section != nullptr && strcmp(section, "SYSTEM_COMMAND") == 0) {
        m_dirty = true;
        if (key != nullptr && strcmp(key, "INI_FILE_FLUSH") == 0 && strcmp(value, "NOW") == 0)
            MemoryManager_Free(WriteOut());
        return false;
    }
    if (section == nullptr || key == nullptr) return false;
    if (const char* why = Uncarried(section, key, value)) {
        ErrorConsole->Output("INI: key %s of [%s] not written: %s cannot be read back\n", key, section, why);
        return false;
    }
    char* copy = CopyText(value);
    if (copy == nullptr) return false;
    IniKey* found = FindKey(section, key);
    if (found == nullptr) {
        IniSection* owner = FindSection(section);
        if (owner == nullptr) owner = AddSection(section);
        found = owner != nullptr ? NewRecord<IniKey>() : nullptr;
        if (found != nullptr) found->name = CopyText(key);
        if (found == nullptr || found->name == nullptr) {
            MemoryManager_Free(found);
            MemoryManager_Free(copy);
            return false;
        }
        found->next = owner->firstKey;
        owner->firstKey = found;
    }
    MemoryManager_Free(found->value);
    found->value = copy;
    m_dirty = true;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* owner = FindSection(section);
    IniKey* removed = owner != nullptr && key != nullptr ? Unlink(&owner->firstKey, key) : nullptr;
    if (removed == nullptr) return false;
    FreeKey(removed);
    m_dirty = true;
    return true;
}

bool IniFile::DeleteSection(const char* section)
{
    IniSection* removed = section != nullptr ? Unlink(&m_firstSection, section) : nullptr;
    if (removed == nullptr) return false;
    FreeSection(removed);
    m_dirty = true;
    return true;
}

// ============================================================= writing ===

char* IniFile::WriteOut()
{
    size_t length = 0;
    for (const IniSection* section = m_firstSection; section != nullptr; section = section->next)
        length += SectionLength(section);
    char* text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (text == nullptr) return nullptr;
    char* cursor = text;
    m_firstSection = Reverse(m_firstSection);
    for (IniSection* section = m_firstSection; section != nullptr; section = section->next)
        cursor = PutSection(cursor, section);
    m_firstSection = Reverse(m_firstSection);
    *cursor = 0;
    if (m_dirty && m_fileName != nullptr) SaveText(text, length);
    return text;
}

// The save mapping decides where the file goes and makes its folders there;
// nothing is made outside the save area.
void IniFile::SaveText(const char* text, size_t length)
{
    if (LoadSave_WriteSaveFile(m_fileName, text, int64_t(length)))
        m_dirty = false;
    else
        ErrorConsole->Output("ini: could not write %s; the changes are kept in memory\n", m_fileName);
}
