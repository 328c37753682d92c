// "hiscore.dat" as the high-score table reads it: the input as the file's
// bytes over a fresh table. Every name read stays within the file's limit,
// and a table read from any input writes out a file that reads back to the
// same table. The input as a text is also decoded as an entry's letter
// code, whose name never passes 240 bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "IO/HighScore.h"
#include "FuzzSupport.h"

namespace {

struct SPlace {
    std::string name;
    bool named;
    int32_t score;
    bool operator==(const SPlace&) const = default;
};

std::vector<SPlace> Table()
{
    std::vector<SPlace> places;
    for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
        const char* name = HighScore_GetName(place);
        places.push_back({name != nullptr ? name : "", name != nullptr && name[0] != 0, HighScore_GetScore(place)});
    }
    return places;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    HighScore_Init();
    const int32_t placesRead = HighScore_ReadBytes(data, int32_t(size));
    if (placesRead < -1 || placesRead > kHighScorePlaces) Fuzz_Fail("%d places read", placesRead);
    const std::vector<SPlace> read = Table();
    for (const SPlace& place : read)
        if (place.name.size() > size_t(kHighScoreNameMax)) Fuzz_Fail("a name of %zu bytes was read", place.name.size());

    const std::vector<uint8_t> written = HighScore_WriteBytes();
    HighScore_Init();
    if (HighScore_ReadBytes(written.data(), int32_t(written.size())) != kHighScorePlaces)
        Fuzz_Fail("a written table does not read back whole");
    if (Table() != read) Fuzz_Fail("a written table reads back differently");

    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string name;
    int32_t score = 0;
    HighScore_DecodeEntry(text.c_str(), &name, &score);
    if (name.size() > 240) Fuzz_Fail("a letter code decoded to a name of %zu bytes", name.size());
    HighScore_Reset();
    return 0;
}
