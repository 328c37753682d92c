/*
 * Keeps the older audio system's sounds in two parallel vectors, one of sounds and one of names,
 * where a sound's index is its identity. Sound_Init fills the list from the data file, Wave_Init
 * then gives each sound a pointer to its wave bytes, and Sound_Prepare creates the back end and
 * loads the preloaded sounds into it; the three depend on that order. Sounds without the preload
 * flag get their hardware entry on the first GetSoundId. Run-time adds, replacements and deletions
 * work on the same vectors and never shift an index.
 */
#include "Sound/Sound_Main.h"

#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Assets.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Stream.h"

namespace {

// Parallel slots: a slot may hold a name without a sound (a failed add)
// or neither (an empty "SOND" slot, a deleted sound). Never destroyed: the
// process can end from inside a frame (a headless screenshot exits at
// once); the shutdown and the resets empty them.
std::vector<CSound*>& SoundList = *new std::vector<CSound*>;
std::vector<char*>& SoundNames = *new std::vector<char*>;

void FreeText(char** text)
{
    MemoryManager_Free(*text);
    *text = nullptr;
}

// Leaves the name alone: Sound_Replace keeps it, and the deleting callers free it themselves. An
// already empty slot is fine, since deleting null does nothing.
void DeleteSlot(size_t index)
{
    delete SoundList[index];
    SoundList[index] = nullptr;
}

// The "AUDO" entry at `offset`: its u32 length and that many bytes must lie
// in the file.
const uint8_t* CheckedWave(CDataImage* image, uint32_t offset)
{
    if (!image->Has(offset, 4)) return nullptr;
    const uint32_t length = image->U32(offset);
    // The sum is made in 64 bits because 4294967292 + 4 would wrap to 0 in 32. The pointer
    // returned is to the length field, not to the bytes after it.
    return image->Has(uint64_t(offset) + 4, length) ? image->Base() + offset : nullptr;
}

} // namespace

// ------------------------------------------------------------ CSound ---

CSound::CSound() { Clear(); }

CSound::~CSound() { Clear(); }

// The constructor runs this too; the member initialisers have by then set soundId to -1 and the
// pointers to null, so no hardware entry is released.
void CSound::Clear()
{
    if (soundId >= 0 && TheSoundHardware != nullptr) TheSoundHardware->FreeSound(soundId);
    soundId = -1;
    kind = -1;
    FreeText(&extension);
    FreeText(&fileName);
    delete stream;
    stream = nullptr;
    effects = 0;
    volume = 1.0;
    pan = 0.0;
    preload = true;
    // Not freed, as it points into the data file's memory.
    wavData = nullptr;
    audioIndex = 0;
}

// Expects a fresh sound, since the two strings are overwritten without being freed. The record's
// first field, the name's offset, is read by Sound_Init.
bool CSound::LoadFromChunk(CDataImage* image, uint32_t record)
{
    kind = image->I32(record + 4);
    extension = String_Duplicate(image->String(image->U32(record + 8)));
    fileName = String_Duplicate(image->String(image->U32(record + 12)));
    effects = image->I32(record + 16);
    volume = image->F32(record + 20);
    pan = image->F32(record + 24);
    preload = image->U32(record + 28) != 0;
    audioIndex = image->U32(record + 32);
    return !image->Failed();
}

bool CSound::LoadFromFile(const char* path, int32_t newKind, bool newPreload)
{
    Clear();
    if (!File_Exists(path)) return false;
    extension = File_ExtractExt(path);
    fileName = File_ExtractName(path);
    stream = new CStream();
    stream->LoadFromFile(path, 0);
    kind = newKind;
    preload = newPreload;
    // Comes last because Prepare chooses its path by kind, extension and stream.
    PrepareIfPreload();
    return true;
}

void CSound::PrepareIfPreload()
{
    if (preload) Prepare();
}

void CSound::Prepare()
{
    if (TheSoundHardware == nullptr) return;
    // Set before the create calls, which use it to name their buffers. A null pointer must not be
    // assigned to a std::string, hence the empty text.
    CurrentSoundFileName = fileName != nullptr ? fileName : "";
    // Case matters: ".MP3" does not match and is handled by its kind alone. An ".mp3" of kind 0
    // also goes on to the sample branch, while kind 1 gets an entry without data.
    const bool mp3 = extension != nullptr && strncmp(extension, ".mp3", 4) == 0;
    if (kind != 0 && mp3)
        soundId = TheSoundHardware->CreateSound(nullptr, kind);
    else if (kind >= 0 && kind <= 2) {
        // Data from the file wins over a stream. With neither, soundId stays -1 and the next
        // GetSoundId tries again.
        if (wavData != nullptr)
            soundId = TheSoundHardware->CreateSound(wavData, kind);
        else if (stream != nullptr)
            soundId = TheSoundHardware->CreateSoundFromStream(stream, kind);
    } else if (kind == 3)
        soundId = TheSoundHardware->CreateSound(nullptr, 3);
    if (soundId >= 0) Sound_SetVolume(soundId, 0, float(volume));
}

int32_t CSound::GetSoundId()
{
    if (soundId < 0) Prepare();
    return soundId;
}

// ----------------------------------------------------------- loaders ---

bool Sound_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    DebugConsole->Output("Sound_Init()\n");
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    // Emptied first so that resize fills every slot with null.
    Sound_FreeAll();
    SoundList.resize(count, nullptr);
    SoundNames.resize(count, nullptr);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t record = body.U32(4 + 4 * i);
        // The empty slot still counts, so later sounds keep the index the data file gives them.
        if (record == 0) continue;
        CSound* sound = new CSound();
        // Stored before loading, so a sound whose record fails is still owned by the list and
        // freed with it.
        SoundList[i] = sound;
        SoundNames[i] = String_Duplicate(image.String(image.U32(record)));
        sound->LoadFromChunk(&image, record);
    }
    return image.Report("sound chunk");
}

bool Wave_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    DebugConsole->Output("Wave_Init()\n");
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    if (image.Failed()) return image.Report("audio chunk");
    for (size_t i = 0; i < SoundList.size(); ++i) {
        CSound* sound = SoundList[i];
        if (sound == nullptr) continue;
        // The table follows a 4-byte count, so entry 3 is read at 4 + 4 * 3 = 16. Offset 0 means
        // no data and gets no message.
        const uint32_t offset = sound->audioIndex < count ? body.U32(4 + 4 * sound->audioIndex) : 0;
        // Prepare may read these bytes much later, so the data file has to stay in memory as long
        // as the sounds use it.
        sound->wavData = offset != 0 ? CheckedWave(&image, offset) : nullptr;
        if (sound->audioIndex >= count)
            ErrorConsole->Output("Sound %s: its audio entry %u is not among the %u entries; it has no data\n",
                                 Sound_GetName(int32_t(i)), sound->audioIndex, count);
        else if (offset != 0 && sound->wavData == nullptr)
            ErrorConsole->Output("Sound %s: its audio entry %u does not lie inside the file; it has no data\n",
                                 Sound_GetName(int32_t(i)), sound->audioIndex);
    }
    return true;
}

bool Sound_Prepare()
{
    if (AudioDisabled) return true;
    if (TheSoundHardware == nullptr) TheSoundHardware = new SoundHardware();
    for (CSound* sound : SoundList) {
        if (sound != nullptr) sound->PrepareIfPreload();
    }
    return true;
}

// ------------------------------------------------------------- lookup ---

bool Sound_Exists(int32_t index) { return Sound_Data(index) != nullptr; }

CSound* Sound_Data(int32_t index)
{
    return index >= 0 && size_t(index) < SoundList.size() ? SoundList[size_t(index)] : nullptr;
}

const char* Sound_GetName(int32_t index)
{
    const bool named = index >= 0 && size_t(index) < SoundNames.size() && SoundNames[size_t(index)] != nullptr;
    return named ? SoundNames[size_t(index)] : "<undefined>";
}

int32_t Sound_Count() { return int32_t(SoundList.size()); }

int32_t Sound_Find(const char* name)
{
    for (size_t i = 0; i < SoundList.size(); ++i) {
        if (SoundList[i] != nullptr && SoundNames[i] != nullptr && strcmp(SoundNames[i], name) == 0)
            return int32_t(i);
    }
    return -1;
}

// ---------------------------------------------------- run-time changes ---

int32_t Sound_Add(const char* path, int32_t kind, bool preload)
{
    // The slot is added before the load and stays if that fails: with 5 slots, a missing file
    // returns -1 but leaves 6, and the next successful add returns 6.
    SoundList.push_back(new CSound());
    SoundNames.push_back(String_Duplicate(path));
    return SoundList.back()->LoadFromFile(path, kind, preload) ? int32_t(SoundList.size()) - 1 : -1;
}

bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload)
{
    if (index < 0 || size_t(index) >= SoundList.size()) return false;
    DeleteSlot(size_t(index));
    SoundList[size_t(index)] = new CSound();
    return SoundList[size_t(index)]->LoadFromFile(path, kind, preload);
}

// The slot stays, empty, so the indices after it hold and Sound_Count does not drop.
bool Sound_Delete(int32_t index)
{
    if (!Sound_Exists(index)) return false;
    DeleteSlot(size_t(index));
    FreeText(&SoundNames[size_t(index)]);
    return true;
}

void Sound_FreeAll() { Sound_DeleteAll(); }

// The names go with the sounds, so the two arrays stay in step.
void Sound_DeleteAll()
{
    // Each destructor hands its entry back through TheSoundHardware, so that pointer must still be
    // valid, or null, here.
    for (size_t i = 0; i < SoundList.size(); ++i) DeleteSlot(i);
    for (char*& name : SoundNames) FreeText(&name);
    SoundList.clear();
    SoundNames.clear();
}

void Sound_RegisterAssetKind()
{
    // Sound_Count includes empty slots, so a walk over the indices needs Sound_Exists as well.
    Asset_RegisterKind(ASSET_SOUND, SAssetKind{Sound_Count, Sound_Exists, Sound_GetName, Sound_Find});
}
