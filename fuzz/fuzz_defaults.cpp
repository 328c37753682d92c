// The user-defaults file: the input as runner_defaults.cfg in a private
// save area, read by BundleDefaults. Every key the file's lines give (its
// first line wins) must read back, and after the defaults are written back
// and read again the same keys must still be there.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Host/BundleDefaults.h"
#include "Platform/PlatformPaths.h"
#include "FuzzSupport.h"

namespace {

std::string s_game;
std::string s_save;

// The keys of the lines as the file is meant to be read: split at LF, one
// CR before it dropped, comments, empty keys and lines without "=" passed
// over. Keys holding a zero byte cannot be asked for and are left out.
std::vector<std::string> KeysOf(const uint8_t* data, size_t size)
{
    std::vector<std::string> keys;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos || equals == 0) continue;
        const std::string key = line.substr(0, equals);
        if (key.find('\0') == std::string::npos) keys.push_back(key);
    }
    return keys;
}

void CheckKeys(const std::vector<std::string>& keys, const char* when)
{
    for (const std::string& key : keys) {
        std::string value;
        if (!BundleDefaults_GetString(key.c_str(), &value)) Fuzz_Fail("key \"%s\" not found %s", key.c_str(), when);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    s_game = Fuzz_ProcessFolder() + "/game";
    s_save = Fuzz_ProcessFolder() + "/save";
    mkdir(s_game.c_str(), 0700);
    mkdir(s_save.c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform_SetGameDirectory(s_game.c_str());
    Platform_SetSaveDirectory(s_save.c_str());
    Fuzz_WriteFile(s_save + "/" + kBundleDefaultsFile, data, size);
    BundleDefaults_Reload();
    const std::vector<std::string> keys = KeysOf(data, size);
    CheckKeys(keys, "in the file");
    if (!BundleDefaults_Synchronize()) Fuzz_Fail("the defaults could not be written back");
    BundleDefaults_Reload();
    CheckKeys(keys, "after writing the defaults back");
    BundleDefaults_Reload();
    Platform_MarkFoldersStale();
    return 0;
}
