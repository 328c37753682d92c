// INI texts: sections of key/value pairs, parsed from a file or a text,
// changed by section and key, and rendered back to text.
//
// The text format as parsed (LF, CR and CR LF all end a line; the text ends
// at its first zero byte):
//   - a UTF-8 byte-order mark at the start is skipped;
//   - tab, LF, CR, blank, ';' and '#' are skipped between items, and a ';'
//     or '#' met there starts a comment that runs to the end of its line;
//   - a section header is "[name]" (the name kept as written); text before
//     the first '[' is ignored, and a '[' without a ']' ends the parse;
//   - a key runs to the next '=' (across line ends when its line has none),
//     with trailing skippable characters cut; with no '=' left the rest is
//     consumed and no key made;
//   - after '=' the skippable characters are skipped; crossing an LF or a
//     comment there drops the key (it has no value), a lone CR does not;
//   - a value starting with '"' or '\'' runs to the same quote or the end
//     of the line, the rest of the line ignored; any other value runs to
//     ';', '#' or the end of the line, trailing blanks and tabs cut.
// Lists are newest first: a lookup takes the first section of a name in
// list order (the one read last) and the first key of a name in it.
// Names and values compare byte for byte.
//
// The text as written: "[name]" CR LF per section, then "key=value" CR LF
// per key, both OLDEST first, so that reading a written text rebuilds the
// same lists (order and the winner of a repeated name kept). A value goes
// in double quotes; one holding '"' in single quotes, or bare when that
// reads back the same. Every name and value that WriteString accepts, and
// every one the parser makes, reads back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

struct IniKey {
    IniKey* next;
    char* name;   // memory-manager copies
    char* value;
};

struct IniSection {
    IniSection* next;
    IniKey* firstKey;
    char* name;
};

class IniFile {
public:
    // Reads the named file (from the save area when it is there, else as
    // named or from the game's read-only folder) and parses it; a file that
    // cannot be read leaves the INI empty. `read` is accepted for the
    // callers that pass it; the file is read either way.
    IniFile(const char* fileName, bool read);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // An INI parsed from a copy of the text (null reads as empty); it has
    // no file name, so it is never written to a file. Null when no memory
    // is left.
    static IniFile* FromText(const char* text);

    // Reads the file when no text is held, parses the text into the lists
    // (in front of what they hold) and frees it; false when there was
    // nothing to read.
    bool Parse();

    IniKey* FindKey(const char* section, const char* key) const;
    IniSection* FindSection(const char* section) const;
    // The value, or `fallback` when the key is absent.
    const char* ReadString(const char* section, const char* key, const char* fallback) const;
    // atoi of the value, or `fallback` when the key is absent.
    int32_t ReadInt(const char* section, const char* key, int32_t fallback) const;

    // Sets the key of the first section of that name (made when missing),
    // a null value as the empty text, and marks the INI changed. Section
    // "SYSTEM_COMMAND" is a command channel, never stored: key
    // "INI_FILE_FLUSH" with value "NOW" writes the file at once. A name or
    // value the text cannot carry (a line break in a value, '=' in a key,
    // ']' in a section name, a key with skippable characters at either
    // end or a '[' in front) is refused with a line on the error console,
    // the INI left as it was. True when the key was stored.
    bool WriteString(const char* section, const char* key, const char* value);
    // Remove the first key of that name in the first section of that name,
    // or that section with its keys; true (and the INI changed) when
    // something was removed.
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // The whole text as a new memory-manager block the caller frees (null
    // when no memory is left). When the INI changed and has a file name,
    // the text is first written to that name's place in the save area;
    // the INI stays changed when that write fails (with a line on the
    // error console), so a later flush or close tries again.
    char* WriteOut();

    bool IsDirty() const { return m_dirty; }
    const char* FileName() const { return m_fileName; }
    const IniSection* FirstSection() const { return m_firstSection; }

private:
    IniFile() = default;
    void ReadFile();
    bool ParseSectionHeader();
    void ParseKeys(IniSection* section);
    // Skips skippable characters and comments; true when an LF or a
    // comment was crossed.
    bool SkipBlanks();
    IniSection* AddSection(const char* name);
    void SaveText(const char* text, size_t length);

    char* m_fileName = nullptr;
    char* m_text = nullptr;
    int32_t m_length = 0;
    int32_t m_position = 0;
    IniSection* m_firstSection = nullptr;
    bool m_dirty = false;
};
