// The locale and folder settings read from the environment: the input is
// up to five zero-separated values for LC_ALL, LC_MESSAGES, LANG,
// XDG_DATA_HOME and HOME (a missing value leaves the variable unset). The
// language must come out as two characters, the region as nothing or up
// to three letters and digits, and the save area as nothing or an
// absolute folder path that ends in the bundle identifier's folder and its
// "/", whatever the lengths of the values. The variables are put back
// after each input.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "FuzzSupport.h"

namespace {

const char* const kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "XDG_DATA_HOME", "HOME"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
// XDG_DATA_HOME and HOME, the folder settings.
constexpr size_t kFirstFolderName = 3;
constexpr size_t kFolderValueLongest = 200;
std::string s_kept[kNameCount];
bool s_wasSet[kNameCount];
// "NAME=value" texts handed to putenv: setenv would keep a copy of every
// value ever set, and the C library's search through them slows each
// input down more than the last.
std::string s_entries[kNameCount];

void Put(size_t i, const std::string& value)
{
    s_entries[i] = std::string(kNames[i]) + "=" + value;
    putenv(s_entries[i].data());
}

void CheckLocale()
{
    const char* language = Platform_GetLanguage();
    if (strlen(language) != 2) Fuzz_Fail("language \"%s\" is not two characters", language);
    const char* region = Platform_GetRegion();
    const size_t length = strlen(region);
    if (length > 3) Fuzz_Fail("region \"%s\" is longer than three characters", region);
    for (size_t i = 0; i < length; ++i)
        if (isalnum(static_cast<unsigned char>(region[i])) == 0) Fuzz_Fail("region \"%s\" is not plain", region);
}

void CheckSaveFolder()
{
    Platform_MarkFoldersStale();
    const std::string save = Platform_GetSaveDirectory();
    if (save.empty()) return;
    if (save[0] != '/' || save.back() != '/') Fuzz_Fail("save area \"%s\" is not an absolute folder", save.c_str());
    const std::string tail = "/" + std::string(Platform_GetBundleIdentifier()) + "/";
    if (save.size() < tail.size() || save.compare(save.size() - tail.size(), tail.size(), tail) != 0)
        Fuzz_Fail("save area \"%s\" does not end in %s", save.c_str(), tail.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    for (size_t i = 0; i < kNameCount; ++i) {
        const char* value = getenv(kNames[i]);
        s_wasSet[i] = value != nullptr;
        s_kept[i] = value != nullptr ? value : "";
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t i = 0; i < kNameCount; ++i) {
        if (start > input.size()) {
            unsetenv(kNames[i]);
            continue;
        }
        const size_t end = std::min(input.find('\0', start), input.size());
        std::string value = input.substr(start, end - start);
        // The save area's folders are made where the folder settings lead:
        // an absolute one is kept inside the process's folder, short and
        // without "..", so no input makes folders anywhere else.
        // HOME is always one: a relative one would send the engine to the
        // password entry's real home.
        if (i == kNameCount - 1 && (value.empty() || value[0] != '/')) value = "/" + value;
        if (i >= kFirstFolderName && !value.empty() && value[0] == '/') {
            if (value.find("..") != std::string::npos || value.size() > kFolderValueLongest) value = "/x";
            value = Fuzz_ProcessFolder() + "/env" + value;
        }
        Put(i, value);
        start = end + 1;
    }
    Platform_ResetLayer();
    CheckLocale();
    CheckSaveFolder();
    for (size_t i = 0; i < kNameCount; ++i) {
        if (s_wasSet[i]) Put(i, s_kept[i]);
        else unsetenv(kNames[i]);
    }
    Platform_ResetLayer();
    Platform_MarkFoldersStale();
    return 0;
}
