// Extraction of the input as a zip archive (Run_Unzip's extraction, with
// size limits small enough for one input to stay quick) into a fresh save
// area. Nothing may appear outside the destination folder: after each
// input the whole temporary folder is walked, and anything there other than
// the archive, the game and save folders and what lies inside the
// destination stops the run, as does an extracted file with more than
// plain read and write permissions, a folder with more than the folder
// mask, or a recorded name without its terminator.
#include <ftw.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "Platform/PlatformPaths.h"
#include "FuzzSupport.h"
#include "Support/Run_Unzip.h"

namespace {

constexpr int32_t kNames = 16;
constexpr int32_t kNameStride = 64;
constexpr SUnzipLimits kLimits = {uint64_t(1) << 20, uint64_t(4) << 20};

// What the walk of one input's folder may meet.
std::set<std::string> s_allowed;
std::string s_destination;
std::string s_found;

bool Inside(const std::string& path, const std::string& folder)
{
    return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

int CheckEntry(const char* path, const struct stat* info, int kind, struct FTW*)
{
    const std::string name = path;
    if (name == s_destination || s_allowed.count(name) != 0) return 0;
    if (!Inside(name, s_destination)) {
        s_found = "something outside the destination: " + name;
        return 1;
    }
    const uint32_t mode = info->st_mode & 07777;
    const bool folder = kind == FTW_D || kind == FTW_DP;
    if (!folder && kind != FTW_F) {
        s_found = "an entry that is neither file nor folder: " + name;
        return 1;
    }
    if ((mode & ~(folder ? kUnzipFolderModeMask : kUnzipFileModeMask)) != 0) {
        s_found = "wider permissions than allowed on " + name;
        return 1;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzFolder root;
    // The save area lies two folders down, so names climbing out of it
    // would still land inside the walked folder.
    const std::string top = root.File("a");
    const std::string middle = top + "/b";
    const std::string game = middle + "/game";
    const std::string save = middle + "/save";
    const std::string archive = root.File("archive.zip");
    for (const std::string& folder : {top, middle, game, save}) mkdir(folder.c_str(), 0700);
    Fuzz_WriteFile(archive, data, size);
    Platform_SetGameDirectory(game.c_str());
    Platform_SetSaveDirectory(save.c_str());

    char names[kNames * kNameStride];
    memset(names, 'x', sizeof names);
    const int32_t count = Run_UnzipWithLimits(archive.c_str(), "out", kNames, kNameStride, names, kLimits);
    for (int32_t i = 0; i < count && i < kNames; ++i)
        if (memchr(names + i * kNameStride, 0, kNameStride) == nullptr) Fuzz_Fail("name %d has no terminator", i);

    s_allowed = {root.Path(), archive, top, middle, game, save};
    s_destination = save + "/out";
    s_found.clear();
    nftw(root.Path().c_str(), CheckEntry, 16, FTW_PHYS);
    if (!s_found.empty()) Fuzz_Fail("%s", s_found.c_str());
    Platform_MarkFoldersStale();
    return 0;
}
