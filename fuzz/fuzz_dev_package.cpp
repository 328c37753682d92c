// The development download's package check and expansion: the input is a
// digest text up to its first zero byte, then the package. The check must
// accept the package exactly when the text, blanks around it dropped and
// in any case, is the SHA-256 of its bytes (computed here over the input),
// and must name that digest. The expansion, into a fresh folder, must
// answer success exactly when assets/game.ios is then a file there, and
// nothing may be written beside that folder.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Support/SHA256.h"
#include "FuzzSupport.h"

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::string out = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(tolower(c)); });
    return out;
}

// The names in the folder, "." and ".." left out, sorted.
std::string Listing(const std::string& folder)
{
    std::string names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names += std::string(entry->d_name) + "\n";
    closedir(dir);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t textLength = zero != nullptr ? size_t(zero - data) : size;
    const std::string digestText(reinterpret_cast<const char*>(data), textLength);
    const uint8_t* package = data + std::min(textLength + 1, size);
    const size_t packageSize = size - size_t(package - data);

    CFuzzFolder folder;
    const std::string archive = folder.File("package.zip");
    Fuzz_WriteFile(archive, package, packageSize);
    SHA256Context context;
    SHA256_Reset(&context);
    SHA256_Input(&context, package, packageSize);
    char digest[65];
    SHA256_ResultHex(&context, digest);
    const std::string expected = digest;
    std::string actual;
    const bool matches = Mac_PackageMatchesDigest(archive.c_str(), digestText, &actual);
    if (actual != expected) Fuzz_Fail("the check names the digest %s, not %s", actual.c_str(), expected.c_str());
    if (matches != (Trimmed(digestText) == expected))
        Fuzz_Fail("the check %s a package for the text \"%s\"", matches ? "accepts" : "refuses", digestText.c_str());

    const std::string game = folder.File("game");
    const char* refusal = Mac_ExpandPackage(game, archive);
    struct stat info {};
    const bool dataFile = stat((game + "/assets/game.ios").c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if ((refusal == nullptr) != dataFile)
        Fuzz_Fail("the expansion answers %s with%s a data file", refusal != nullptr ? refusal : "success",
                  dataFile ? "" : "out");
    if (Listing(folder.Path()) != "game\npackage.zip\n" && Listing(folder.Path()) != "package.zip\ngame\n")
        Fuzz_Fail("the expansion wrote beside its folder: %s", Listing(folder.Path()).c_str());
    return 0;
}
