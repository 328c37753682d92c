/*
 * Keeps user defaults as an ordered list of key and value pairs in memory, filled from a text file
 * in the save folder. Reads, sets and Synchronize all go through Loaded, which reloads when the
 * folder's path differs from the one it last used. Sets reach the disk only through Synchronize,
 * so a reload or a folder change before it drops them.
 */
#include "Host/BundleDefaults.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/Console.h"
#include "Platform/PlatformPaths.h"

namespace {

struct SDefaults {
    bool loaded = false;
    std::string path;  // the file the copy was loaded from
    std::vector<std::pair<std::string, std::string>> entries;
};

SDefaults& Defaults()
{
    static SDefaults defaults;
    return defaults;
}

void ParseLine(std::string line, SDefaults* defaults)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    // Only the first "=" splits the line: "a=b=c" gives key "a" and value "b=c", while "=x" has no
    // key and is passed over.
    if (line.empty() || line[0] == '#' || equals == std::string::npos || equals == 0) return;
    std::string key = line.substr(0, equals);
    for (const auto& entry : defaults->entries)
        if (entry.first == key) return;
    defaults->entries.emplace_back(std::move(key), line.substr(equals + 1));
}

// The loaded copy for the current save folder.
SDefaults& Loaded()
{
    SDefaults& defaults = Defaults();
    const std::string path = BundleDefaults_Path();
    if (defaults.loaded && defaults.path == path) return defaults;
    defaults = SDefaults{};
    // Marked before the file is opened, so a missing file counts as an empty set and is not tried
    // again on every read.
    defaults.loaded = true;
    defaults.path = path;
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (file == nullptr) return defaults;
    std::string line;
    for (int c; (c = fgetc(file)) != EOF;) {
        if (c != '\n') {
            line.push_back(char(c));
            continue;
        }
        ParseLine(line, &defaults);
        line.clear();
    }
    // The last line may lack a newline; after a final newline this passes an empty line, which
    // ParseLine ignores.
    ParseLine(line, &defaults);
    fclose(file);
    return defaults;
}

bool HasLineBreak(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

} // namespace

std::string BundleDefaults_Path()
{
    const char* folder = Platform_GetSaveDirectory();
    return folder[0] != 0 ? std::string(folder) + kBundleDefaultsFile : std::string();
}

bool BundleDefaults_GetString(const char* key, std::string* value)
{
    if (key == nullptr) return false;
    for (const auto& entry : Loaded().entries) {
        if (entry.first != key) continue;
        *value = entry.second;
        return true;
    }
    return false;
}

bool BundleDefaults_SetString(const char* key, const char* value)
{
    // Each refused form would read back differently: "=" in a key moves the split, a leading "#"
    // turns the entry into a comment, and a line break cuts it in two.
    if (key == nullptr || key[0] == 0 || key[0] == '#' || strchr(key, '=') != nullptr || HasLineBreak(key) ||
        value == nullptr || HasLineBreak(value)) {
        ErrorConsole->Output("User defaults: refused to set \"%s\": a key must be a non-empty line without \"=\" "
                             "or a leading \"#\", and a value a single line\n",
                             key != nullptr ? key : "(null)");
        return false;
    }
    SDefaults& defaults = Loaded();
    for (auto& entry : defaults.entries) {
        if (entry.first != key) continue;
        entry.second = value;
        return true;
    }
    defaults.entries.emplace_back(key, value);
    return true;
}

bool BundleDefaults_Synchronize()
{
    SDefaults& defaults = Loaded();
    if (defaults.path.empty()) {
        ErrorConsole->Output("User defaults: there is no save area to keep them in\n");
        return false;
    }
    const std::string temporary = defaults.path + ".new";
    FILE* file = fopen(temporary.c_str(), "wb");
    bool written = file != nullptr;
    for (size_t i = 0; written && i < defaults.entries.size(); ++i)
        written = fprintf(file, "%s=%s\n", defaults.entries[i].first.c_str(), defaults.entries[i].second.c_str()) > 0;
    // Buffered text may reach the disk only at the close, so a full disk can first show here.
    if (file != nullptr && fclose(file) != 0) written = false;
    // The old file stays untouched until the rename, so a failed write costs only the temporary
    // file.
    if (written && rename(temporary.c_str(), defaults.path.c_str()) == 0) return true;
    remove(temporary.c_str());
    ErrorConsole->Output("User defaults: cannot write %s\n", defaults.path.c_str());
    return false;
}

void BundleDefaults_Reload() { Defaults() = SDefaults{}; }
