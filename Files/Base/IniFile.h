// INI texts: sections of key/value pairs, parsed from a file or a text.
//
// So far only reading, which the data-file loader needs for "options.ini":
// parsing and the lookups. Changing keys and writing the text back come
// with the ini built-ins.
//
// The text format as parsed (LF, CR and CR LF all end a line):
//   - a UTF-8 byte-order mark at the start is skipped;
//   - tab, LF, CR, blank, ';' and '#' are skipped between items, and a ';'
//     or '#' met there starts a comment that runs to the end of its line;
//   - a section header is "[name]" (the name kept as written); text before
//     the first '[' is ignored, and a '[' without a ']' ends the parse;
//   - a key runs to the next '=' (across line ends when its line has none),
//     with trailing skippable characters cut; with no '=' left the rest is
//     consumed and no key made;
//   - after '=' the skippable characters are skipped; crossing an LF or a
//     comment there drops the key (it has no value);
//   - a value starting with '"' or '\'' runs to the same quote or the end
//     of the line, the rest of the line ignored; any other value runs to
//     ';', '#' or the end of the line, trailing blanks and tabs cut.
// Lists are newest first: a lookup takes the first section of a name in
// list order (the one read last) and the first key of a name in it.
// Names and values compare byte for byte.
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
    // no file name. Null when no memory is left.
    static IniFile* FromText(const char* text);

    IniKey* FindKey(const char* section, const char* key) const;
    // The value, or `fallback` when the key is absent.
    const char* ReadString(const char* section, const char* key, const char* fallback) const;
    // atoi of the value, or `fallback` when the key is absent.
    int32_t ReadInt(const char* section, const char* key, int32_t fallback) const;

    const IniSection* FirstSection() const { return m_firstSection; }

private:
    IniFile() = default;
    // Parses m_text[0, m_length) into the lists, then frees the text.
    void Parse();
    bool ParseSectionHeader();
    void ParseKeys(IniSection* section);
    // Skips skippable characters and comments; true when an LF or a
    // comment was crossed.
    bool SkipBlanks();

    char* m_fileName = nullptr;
    char* m_text = nullptr;
    int32_t m_length = 0;
    int32_t m_position = 0;
    IniSection* m_firstSection = nullptr;
};
