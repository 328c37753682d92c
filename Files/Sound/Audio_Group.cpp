// Audio groups: sets of sounds whose data lives in "audiogroup%d.dat" beside
// the data file, prepared on a loader thread per group and released again
// once none of their sounds plays. Group 0 is the data file itself and is
// always loaded.
//
// Threads: the state field is only touched on the main thread; the loader
// writes the records of its own group's sounds (which play refuses until
// the group is loaded) and the progress, under the group's mutex. The main
// thread joins the loader before the group counts as loaded, so every
// write of the loader is visible from then on.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Async/HttpRequest.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/DataImage.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

enum EGroupState : int32_t { GROUP_UNLOADED, GROUP_LOADING, GROUP_LOADED, GROUP_UNLOADING };

const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

constexpr int32_t kAudioGroupLoadEvent = 72;
// "FORM", its length, "AUDO", the chunk length, then the body.
constexpr uint32_t kGroupFileHeader = 16;

struct CAudioGroup {
    EGroupState state = GROUP_UNLOADED;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t soundsListed = 0;
    int32_t soundsLoaded = 0;
    int32_t progress = 0;  // under mutex while the loader runs
    uint8_t* fileData = nullptr;
    int32_t fileSize = 0;
    std::string name;
    std::unique_ptr<CThread> loader;
    std::mutex mutex;  // "TermMutex"
    std::vector<int32_t> soundIds;
};

// The tables are never destroyed: the process can end from inside a frame
// (a headless screenshot exits at once), and loader threads may still be
// looking at them then; the shutdown and the resets empty them.
std::vector<std::unique_ptr<CAudioGroup>>& g_groups = *new std::vector<std::unique_ptr<CAudioGroup>>;

CAudioGroup* GroupAt(int32_t index)
{
    return index >= 0 && size_t(index) < g_groups.size() ? g_groups[size_t(index)].get() : nullptr;
}

// A group that load and unload may act on: not group 0, inside the table.
CAudioGroup* ChangeableGroup(int32_t index) { return index > 0 ? GroupAt(index) : nullptr; }

void SetState(CAudioGroup* group, EGroupState state)
{
    if (group->state == state) return;
    group->state = state;
    DebugConsole->Output("Audio group %d -> %s\n", group->index, kStateNames[state]);
}

int LoaderMain(CThread* thread)
{
    auto* group = static_cast<CAudioGroup*>(thread->UserData());
    for (int32_t id : group->soundIds) {
        Audio_PrepareSound(Audio_GetSound(id), group->index);
        ++group->soundsLoaded;
        std::lock_guard<std::mutex> lock(group->mutex);
        group->progress = group->soundsLoaded * 100 / group->soundCount;
    }
    return 0;
}

void JoinLoader(CAudioGroup* group)
{
    if (group->loader != nullptr) group->loader->Join();
}

// Drops everything the group's sounds hold of its image, then the image:
// buffers read their samples in place, so they go first.
void ReleaseGroupData(CAudioGroup* group)
{
    for (int32_t id : group->soundIds) {
        CSoundAsset* sound = Audio_GetSound(id);
        if (sound == nullptr) continue;
        if (sound->alBuffer > 0 && alIsBuffer(ALuint(sound->alBuffer))) {
            const ALuint buffer = ALuint(sound->alBuffer);
            alDeleteBuffers(1, &buffer);
        }
        sound->alBuffer = -1;
        sound->rawData = nullptr;
        sound->compressedData = nullptr;
        sound->compressedSize = 0;
    }
    MemoryManager_Free(group->fileData);
    group->fileData = nullptr;
    group->fileSize = 0;
}

// The group file read and checked, or null with a line.
uint8_t* ReadGroupFile(int32_t index, int32_t* size)
{
    char name[128];
    snprintf(name, sizeof name, "audiogroup%d.dat", index);
    uint8_t* image = LoadSave_ReadFile(name, size);
    if (image == nullptr) {
        DebugConsole->Output("Failed to load %s\n", name);
        return nullptr;
    }
    uint32_t tag = 0;
    uint32_t chunkSize = 0;
    if (uint32_t(*size) >= kGroupFileHeader) {
        memcpy(&tag, image + 8, 4);
        memcpy(&chunkSize, image + 12, 4);
    }
    if (tag != DataImage_Tag("AUDO") || chunkSize == 0) {
        DebugConsole->Output("Format error loading %s\n", name);
        MemoryManager_Free(image);
        return nullptr;
    }
    return image;
}

void FinishLoad(CAudioGroup* group)
{
    JoinLoader(group);
    SetState(group, GROUP_LOADED);
    const int32_t map = DS_MapCreateFromPairs(2, "type", 0.0, "audiogroup_load", "group_id", double(group->index),
                                              static_cast<const char*>(nullptr));
    if (map >= 0 && Async_PostEvent(map, kAudioGroupLoadEvent) < 0) DS_MapDestroy(map);
}

// True while a voice of the group's sounds still stops, or a sync group
// still decodes one of them from the group's image; every active voice is
// asked to stop softly.
bool GroupStillSounds(CAudioGroup* group)
{
    bool sounding = false;
    for (int32_t id : group->soundIds) {
        sounding = Audio_ReleaseSoundVoices(id) || sounding;
        sounding = g_OggAudio.SyncGroupsUse(Audio_GetSound(id)) || sounding;
    }
    return sounding;
}

}  // namespace

int32_t AudioGroup_Count() { return int32_t(g_groups.size()); }

bool AudioGroup_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    SilentConsole->Output("AudioGroup_Load()\n");
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    if (count == 0) return image.Report("audio group chunk");
    AudioGroup_DestroyTable();
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        auto group = std::make_unique<CAudioGroup>();
        group->index = int32_t(i);
        const char* name = image.String(image.U32(body.U32(4 + 4 * i)));
        group->name = name != nullptr ? name : "";
        g_groups.push_back(std::move(group));
    }
    return image.Report("audio group chunk");
}

void AudioGroup_ListSounds()
{
    const std::vector<CSoundAsset*>& assets = Audio_AssetTable();
    // Each list grows once, by its group's count of sounds (counted here
    // for the first groups, which is all a game mostly has).
    constexpr size_t kCountedGroups = 64;
    size_t counts[kCountedGroups] = {};
    for (const CSoundAsset* sound : assets)
        if (sound != nullptr && sound->audioGroup >= 0 && size_t(sound->audioGroup) < kCountedGroups)
            ++counts[size_t(sound->audioGroup)];
    for (size_t index = 0; index < kCountedGroups; ++index) {
        CAudioGroup* group = counts[index] > 0 ? GroupAt(int32_t(index)) : nullptr;
        if (group != nullptr) group->soundIds.reserve(group->soundIds.size() + counts[index]);
    }
    for (size_t id = 0; id < assets.size(); ++id) {
        CAudioGroup* group = assets[id] != nullptr ? GroupAt(assets[id]->audioGroup) : nullptr;
        if (group == nullptr) continue;
        group->soundIds.push_back(int32_t(id));
        group->soundCount = group->soundsListed = int32_t(group->soundIds.size());
    }
}

bool AudioGroup_StartLoad(int32_t index)
{
    CAudioGroup* group = ChangeableGroup(index);
    if (group == nullptr || group->soundCount == 0 || group->state != GROUP_UNLOADED) return false;
    int32_t size = 0;
    uint8_t* image = ReadGroupFile(index, &size);
    if (image == nullptr) return false;
    group->fileData = image;
    group->fileSize = size;
    SetState(group, GROUP_LOADING);
    group->soundsLoaded = 0;
    group->progress = 0;
    uint32_t chunkSize = 0;
    memcpy(&chunkSize, image + 12, 4);
    Audio_WAVsInImage(image, uint32_t(size), image + kGroupFileHeader, chunkSize, index);
    if (group->loader == nullptr) group->loader = std::make_unique<CThread>();
    if (group->loader->Start(LoaderMain, group)) return true;
    // Without a thread nothing was prepared: back to unloaded.
    ReleaseGroupData(group);
    SetState(group, GROUP_UNLOADED);
    return false;
}

bool AudioGroup_StartUnload(int32_t index)
{
    CAudioGroup* group = ChangeableGroup(index);
    if (group == nullptr || group->state != GROUP_LOADED) return false;
    SetState(group, GROUP_UNLOADING);
    GroupStillSounds(group);
    return true;
}

bool AudioGroup_IsLoaded(int32_t index)
{
    if (index == 0) return true;
    const CAudioGroup* group = GroupAt(index);
    return group != nullptr && group->state == GROUP_LOADED;
}

int32_t AudioGroup_GetProgress(int32_t index)
{
    if (index == 0) return 100;
    CAudioGroup* group = GroupAt(index);
    if (group == nullptr) return 0;
    if (group->state == GROUP_LOADED) return 100;
    if (group->state != GROUP_LOADING) return 0;
    std::lock_guard<std::mutex> lock(group->mutex);
    return group->progress;
}

const char* AudioGroup_GetName(int32_t index)
{
    const CAudioGroup* group = GroupAt(index);
    return group != nullptr ? group->name.c_str() : "<undefined>";
}

void AudioGroup_Update()
{
    for (size_t i = 1; i < g_groups.size(); ++i) {
        CAudioGroup* group = g_groups[i].get();
        if (group->state == GROUP_LOADING && group->loader != nullptr && !group->loader->IsRunning()) {
            FinishLoad(group);
        } else if (group->state == GROUP_UNLOADING && !GroupStillSounds(group)) {
            ReleaseGroupData(group);
            SetState(group, GROUP_UNLOADED);
        }
    }
}

void AudioGroup_DestroyTable()
{
    for (auto& group : g_groups) {
        JoinLoader(group.get());
        if (group->fileData != nullptr) ReleaseGroupData(group.get());
    }
    g_groups.clear();
}
