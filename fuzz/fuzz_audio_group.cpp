// The audio-group file reader: the input is "audiogroup1.dat" of a fixed
// data file whose three sounds (one of each data kind) belong to group 1
// and name entries 0, 1 and 5 of the group file's data table. A load is
// either refused or ends loaded (the sanitizers catch a read of an entry
// past the file), and an unload leaves no sound pointing into the file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Option/Options.h"
#include "Platform/PlatformPaths.h"
#include "Runner/LoadGame.h"
#include "Sound/Audio_Main.h"
#include "FuzzSupport.h"

namespace {

// A little-endian word at the end of the image.
void Put(std::vector<uint8_t>& image, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) image.push_back(uint8_t(value >> shift));
}

// "SOND" with three nine-word records of group 1 and "AGRP" with two
// groups, every text the empty one at offset 8 + 8 (the "STRG" chunk).
std::vector<uint8_t> DataFile()
{
    std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'T', 'R', 'G', 4, 0, 0, 0, 'g', 0, 0, 0};
    const int32_t kinds[] = {101, 102, 100};
    const uint32_t indices[] = {0, 1, 5};
    const uint32_t sond = uint32_t(image.size()) + 8;
    image.insert(image.end(), {'S', 'O', 'N', 'D'});
    Put(image, 4 + 3 * 4 + 3 * 36);
    Put(image, 3);
    for (uint32_t i = 0; i < 3; ++i) Put(image, sond + 16 + 36 * i);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t words[9] = {16, uint32_t(kinds[i]), 0, 16, 0, 0x3f800000u, 0, 1, indices[i]};
        for (uint32_t word : words) Put(image, word);
    }
    const uint32_t agrp = uint32_t(image.size()) + 8;
    image.insert(image.end(), {'A', 'G', 'R', 'P'});
    Put(image, 4 + 2 * 4 + 2 * 4);
    Put(image, 2);
    Put(image, agrp + 12);
    Put(image, agrp + 16);
    Put(image, 16);
    Put(image, 16);
    const uint32_t formSize = uint32_t(image.size()) - 8;
    memcpy(image.data() + 4, &formSize, 4);
    return image;
}

std::vector<uint8_t> g_dataFile;

void LoadDataFile()
{
    GameDataImage = g_dataFile.data();
    GameDataImageSize = uint32_t(g_dataFile.size());
    const uint8_t* sond = g_dataFile.data() + 28;
    Audio_Load(sond, 4 + 3 * 4 + 3 * 36, g_dataFile.data());
    const uint8_t* agrp = sond + 4 + 3 * 4 + 3 * 36 + 8;
    AudioGroup_Load(agrp, 4 + 2 * 4 + 2 * 4, g_dataFile.data());
    Audio_Prepare();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    g_dataFile = DataFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_QuietConsoles();
    CFuzzFolder folder;
    Fuzz_WriteFile(folder.File("audiogroup1.dat"), data, size);
    Platform_SetGameDirectory(folder.Path().c_str());
    NewAudioFlag = true;
    LoadDataFile();
    if (AudioGroup_StartLoad(1)) {
        while (!AudioGroup_IsLoaded(1)) AudioGroup_Update();
        if (!AudioGroup_StartUnload(1)) Fuzz_Fail("a loaded group cannot be unloaded");
        AudioGroup_Update();
        if (AudioGroup_IsLoaded(1)) Fuzz_Fail("the group stayed loaded");
        for (int32_t id = 0; id < 3; ++id)
            if (Audio_GetSound(id)->rawData != nullptr) Fuzz_Fail("an unloaded sound keeps its data");
    }
    Audio_ResetAssets();
    HttpRequest_Reset();  // the posted "audiogroup_load" event and its map
    GameDataImage = nullptr;
    GameDataImageSize = 0;
    NewAudioFlag = false;
    Platform_MarkFoldersStale();
    return 0;
}
