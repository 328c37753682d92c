#include "Run/Run_SaveLoad.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Instance.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Buffer/Variable_Saved.h"
#include "Debug/DebugLink.h"
#include "IO/IO_Main.h"
#include "IO/IO_VirtualKeys.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/CameraManager.h"
#include "Room/CollisionTree.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Main.h"
#include "Room/Room_Views.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"

namespace {

constexpr int32_t kDebugTagKind = 2;
// A room slot is at least its presence flag.
constexpr int32_t kRoomSlotMinBytes = 4;

IBuffer* s_queuedLoad = nullptr;
int32_t s_queuedLoadSlot = -1;
int32_t s_loadedVersion = 0;
// Bytes of the last save written to a file.
int32_t s_lastSaveBytes = 0;

// ----------------------------------------------------------- the header ---

// Fields 2 to 18 of a save, read before any of them replaces the game's.
struct SSaveHeader {
    int32_t gameId;
    int32_t roomIndex;
    int32_t pendingRoom;
    int32_t transitionKind;
    int32_t score;
    bool showScore;
    bool showScoreAssigned;
    char* captionScore;
    int32_t lives;
    bool showLives;
    char* captionLives;
    double health;
    bool showHealth;
    char* captionHealth;
    int32_t cursorSprite;
    int32_t frameCount;
    bool drawEnabled;
};

// Everything a load reads, held until the whole save has been read and
// checked.
struct SStagedLoad {
    SSaveHeader header;
    SSavedGlobals globals;
    SStagedCameras cameras;
    int32_t roomCount;
    int32_t nextInstanceId;
    int32_t nextTileId;
    CRoom** rooms;  // roomCount slots, memory-manager block
    SStagedVirtualButtons buttons;
};

const char* CaptionText(const RefCountedString* caption)
{
    return caption != nullptr && caption->text != nullptr ? caption->text : "";
}

bool WriteHeader(IBuffer* b)
{
    return Run_WriteS32(b, kSaveFormatVersion) && Run_WriteS32(b, Run_GameId) &&
           Run_WriteS32(b, Run_CurrentRoomIndex) && Run_WriteS32(b, Run_PendingRoom) &&
           Run_WriteS32(b, Run_TransitionKind) && Run_WriteS32(b, Run_Score) && Run_WriteS32(b, Run_ShowScore) &&
           Run_WriteS32(b, Run_ShowScoreAssigned) && Run_WriteText(b, CaptionText(Run_CaptionScore)) &&
           Run_WriteS32(b, Run_Lives) && Run_WriteS32(b, Run_ShowLives) &&
           Run_WriteText(b, CaptionText(Run_CaptionLives)) && Run_WriteF64(b, Run_Health) &&
           Run_WriteS32(b, Run_ShowHealth) && Run_WriteText(b, CaptionText(Run_CaptionHealth)) &&
           Run_WriteS32(b, Run_CursorSprite) && Run_WriteS32(b, Run_FrameCount) && Run_WriteS32(b, Run_DrawEnabled);
}

bool ReadHeader(IBuffer* b, SSaveHeader* h)
{
    return Run_ReadS32(b, &h->gameId) && Run_ReadS32(b, &h->roomIndex) && Run_ReadS32(b, &h->pendingRoom) &&
           Run_ReadS32(b, &h->transitionKind) && Run_ReadS32(b, &h->score) && Run_ReadFlag(b, &h->showScore) &&
           Run_ReadFlag(b, &h->showScoreAssigned) && Run_ReadText(b, &h->captionScore) &&
           Run_ReadS32(b, &h->lives) && Run_ReadFlag(b, &h->showLives) && Run_ReadText(b, &h->captionLives) &&
           Run_ReadF64(b, &h->health) && Run_ReadFlag(b, &h->showHealth) && Run_ReadText(b, &h->captionHealth) &&
           Run_ReadS32(b, &h->cursorSprite) && Run_ReadS32(b, &h->frameCount) && Run_ReadFlag(b, &h->drawEnabled);
}

// A caption takes over the text block; the record comes from the system
// allocator as every string record does.
void SetCaption(RefCountedString** caption, char** text)
{
    RefCountedString::Release(*caption);
    *caption = new RefCountedString{*text, 1, int32_t(strlen(*text))};
    *text = nullptr;
}

void ApplyHeader(SSaveHeader* h)
{
    Run_GameId = h->gameId;
    Run_CurrentRoomIndex = h->roomIndex;
    Run_PendingRoom = h->pendingRoom;
    Run_TransitionKind = h->transitionKind;
    Run_Score = h->score;
    Run_ShowScore = h->showScore;
    Run_ShowScoreAssigned = h->showScoreAssigned;
    SetCaption(&Run_CaptionScore, &h->captionScore);
    Run_Lives = h->lives;
    Run_ShowLives = h->showLives;
    SetCaption(&Run_CaptionLives, &h->captionLives);
    Run_Health = h->health;
    Run_ShowHealth = h->showHealth;
    SetCaption(&Run_CaptionHealth, &h->captionHealth);
    Run_CursorSprite = h->cursorSprite;
    Run_FrameCount = h->frameCount;
    Run_DrawEnabled = h->drawEnabled;
}

// ------------------------------------------------------------- staging ---

// Deletes a room with its instances and no events: a staged room that
// never became the game's, or a room a load replaces (no event runs on a
// load, and the room's own deletion would perform Clean Up).
void DiscardRoom(CRoom* room)
{
    if (room == nullptr) return;
    room->FreeActiveInstances();
    room->FreeDeactivatedInstances();
    delete room;
}

void FreeStaged(SStagedLoad* staged)
{
    for (char* text : {staged->header.captionScore, staged->header.captionLives, staged->header.captionHealth})
        MemoryManager_Free(text);
    Variable_FreeSavedGlobals(&staged->globals);
    CCameraManager::FreeStaged(&staged->cameras);
    // A staged room's views name cameras by the save's ids, which may be
    // those of the running game's cameras: a room that never became the
    // game's owns none of them.
    for (int32_t i = 0; i < staged->roomCount && staged->rooms != nullptr; ++i) {
        CRoom* room = staged->rooms[i];
        if (room != nullptr)
            for (CRoomView& view : room->views) view.camera = -1;
        DiscardRoom(room);
    }
    MemoryManager_Free(staged->rooms);
    *staged = SStagedLoad{};
}

bool ReadRooms(IBuffer* b, SStagedLoad* staged)
{
    int32_t count;
    if (!Run_ReadCount(b, kRoomSlotMinBytes, &count) || !Run_ReadS32(b, &staged->nextInstanceId) ||
        !Run_ReadS32(b, &staged->nextTileId))
        return false;
    if (count > 0) {
        staged->rooms =
            static_cast<CRoom**>(MemoryManager_Alloc(uint64_t(count) * sizeof(CRoom*), __FILE__, __LINE__, true));
        if (staged->rooms == nullptr) return false;
    }
    staged->roomCount = count;
    for (int32_t i = 0; i < count; ++i) {
        bool present;
        if (!Run_ReadFlag(b, &present)) return false;
        if (!present) continue;
        staged->rooms[i] = new CRoom();
        if (staged->rooms[i] == nullptr || !staged->rooms[i]->Deserialise(b)) return false;
    }
    const int32_t current = staged->header.roomIndex;
    return current >= 0 && current < count && staged->rooms[current] != nullptr;
}

// Reads and checks the whole save; false, with a line on the error
// console, when it cannot be used.
bool ReadSave(IBuffer* b, SStagedLoad* staged)
{
    const bool hasVersion = Run_ReadS32(b, &s_loadedVersion);
    if (hasVersion && s_loadedVersion != kSaveFormatVersion) {
        ErrorConsole->Output("WARNING: Game load failed, save format version %d is not %d\n", s_loadedVersion,
                             kSaveFormatVersion);
        return false;
    }
    const ESavedGlobalsRead globals = hasVersion && ReadHeader(b, &staged->header)
                                          ? Variable_ReadGlobals(b, &staged->globals)
                                          : ESavedGlobalsRead::Damaged;
    if (globals == ESavedGlobalsRead::FormatChanged) {
        ErrorConsole->Output("WARNING: Game load failed, Save game format has changed\n");
        return false;
    }
    if (globals != ESavedGlobalsRead::Read || !CameraManager.Deserialise(b, &staged->cameras) || !ReadRooms(b, staged) ||
        !IO_DeserialiseVirtualKeys(b, &staged->buttons)) {
        ErrorConsole->Output("WARNING: Game load failed, the save is damaged\n");
        return false;
    }
    return true;
}

// ----------------------------------------------------------- swapping in ---

// The running game's instances leave: the current room's are taken off
// layers and out of the id map, object lists are emptied, and whatever
// else the map holds is deleted.
void DetachRunningInstances()
{
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->DetachActiveInstances();
        Run_CurrentRoom->DetachInactiveInstances();
    }
    Object_ClearInstanceLists();
    InstanceIdMap.DeleteAll();
}

void DeleteRoomCopies()
{
    for (int32_t i = 0; i < Run_RoomsLength; ++i) {
        CRoom* room = Run_Rooms[i];
        if (room == nullptr) continue;
        // The cameras were replaced by the save's; the room must not free them.
        if (Run_NewFormat)
            for (CRoomView& view : room->views) view.camera = -1;
        Run_Rooms[i] = nullptr;
        DiscardRoom(room);
    }
}

// The restored current room's instances join the id map and a layer, as
// they were when the game was saved: the deactivated ones too, or no id
// could find them to activate them again. Those of the active list also
// join their object's lists (as they are there while a deactivation
// waits). The other rooms' instances stay out of all of these until their
// room is entered again.
void EnterCurrentRoomInstances()
{
    for (const SRoomInstanceList* list : {&Run_CurrentRoom->activeInstances, &Run_CurrentRoom->deactivatedInstances}) {
        const bool active = list == &Run_CurrentRoom->activeInstances;
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->listNext) {
            if (InstanceIdMap.Find(instance->id) == nullptr) InstanceIdMap.Insert(instance->id, instance);
            Layer_AddInstance(Run_CurrentRoom, instance);
            if (active && instance->objectDef != nullptr)
                instance->objectDef->AddInstance(instance);
        }
    }
    Collision_RebuildTree();
}

// Past this point nothing can fail: the room array was already sized.
void SwapIn(SStagedLoad* staged)
{
    IO_Clear();
    ApplyHeader(&staged->header);
    Variable_ApplyGlobals(&staged->globals);
    // The tree is built anew from the restored room at the end; without it
    // the replaced instances leave no entries to search for.
    Collision_DeleteTree();
    DetachRunningInstances();
    DeleteRoomCopies();
    if (Run_NewFormat) CameraManager.AdoptStaged(&staged->cameras);
    RoomArray_SetLength(staged->roomCount);
    for (int32_t i = 0; i < staged->roomCount; ++i) {
        Run_Rooms[i] = staged->rooms[i];
        staged->rooms[i] = nullptr;
    }
    Room_SetLastInstanceId(staged->nextInstanceId);
    Room_SetLastTileId(staged->nextTileId);
    IO_AdoptVirtualButtons(&staged->buttons);
    Run_CurrentRoom = Run_Rooms[Run_CurrentRoomIndex];
    Room_UpdateWindowSize();
    EnterCurrentRoomInstances();
}

// Grows the room array ahead of the swap, so that running out of memory
// there fails the load before anything changed. New slots are empty.
bool ReserveRoomSlots(int32_t count)
{
    const int32_t old = Run_RoomsLength;
    if (count <= old) return true;
    RoomArray_SetLength(count);
    if (Run_RoomsLength < count) return false;
    for (int32_t i = old; i < count; ++i) Run_Rooms[i] = nullptr;
    return true;
}

bool ApplyBuffer(IBuffer* buffer)
{
    const int32_t position = buffer->position;
    buffer->Seek(BUFFER_SEEK_START, 0);
    SStagedLoad staged{};
    bool ok = ReadSave(buffer, &staged) && ReserveRoomSlots(staged.roomCount);
    if (ok) SwapIn(&staged);
    FreeStaged(&staged);
    buffer->Seek(BUFFER_SEEK_START, position);
    return ok;
}

void TagForDebugger(const char* tag)
{
    if (Run_NewFormat) Debug_AddTag(kDebugTagKind, "%s", tag);
}

// ---------------------------------------------------------- file access ---

// The save-area path when the name is there, else the bundle path when it
// is there, else the empty text.
void FindLoadPath(const char* name, char* path)
{
    path[0] = '\0';
    if (LoadSave_SaveFileExists(name))
        LoadSave_MapSavePath(path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_MapBundlePath(path, name);
}

// The whole file in a new buffer slot that owns its block; -1 when it
// cannot be read. The block is not zero-filled first: the file's bytes
// cover all of it, and a save runs to a megabyte and more.
int32_t ReadFileIntoBuffer(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = ftell(file);
    if (length < 0 || length > INT32_MAX || fseek(file, 0, SEEK_SET) != 0) return -1;
    void* bytes = length > 0 ? MemoryManager_Alloc(uint64_t(length), __FILE__, __LINE__, false) : nullptr;
    if (length > 0 && (bytes == nullptr || fread(bytes, 1, size_t(length), file) != size_t(length))) {
        MemoryManager_Free(bytes);
        return -1;
    }
    const int32_t slot = Buffer_CreateFromMemory(bytes, int32_t(length), true);
    if (slot < 0) MemoryManager_Free(bytes);
    return slot;
}

// Writes the whole block to the descriptor; false on a write error.
bool WriteAll(int fd, const uint8_t* bytes, int32_t length)
{
    for (int32_t done = 0; done < length;) {
        const ssize_t n = write(fd, bytes + done, size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += int32_t(n);
    }
    return true;
}

// Makes the entries of the folder holding path durable, so a rename into
// it survives a crash. A file system that cannot sync a folder (EINVAL)
// keeps its entries by other means.
bool SyncFolderOf(const char* path)
{
    char folder[kLoadSavePathCapacity];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (slash == nullptr) return false;
    slash[slash == folder ? 1 : 0] = '\0';
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// Replaces the file at path (absolute, as the save mapping gives it) so
// that wherever the program or the machine stops, the path holds the old
// file whole or the new one whole: the bytes go to a temporary of a name no
// other save or run shares, in the same folder, reach the disk, and only
// then take the path's name; the folder is synced last so the new name
// lasts too. A temporary a stop leaves behind is hidden and never carries
// the save's name, so no load takes it for the save.
bool WriteFileReplacing(const char* path, const uint8_t* bytes, int32_t length)
{
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) return false;
    char temporary[kLoadSavePathCapacity + 16];
    const int written =
        snprintf(temporary, sizeof temporary, "%.*s.%s.XXXXXX", int(slash + 1 - path), path, slash + 1);
    if (written < 0 || size_t(written) >= sizeof temporary) return false;
    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, length) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary, path) == 0;
    if (!ok) {
        unlink(temporary);
        return false;
    }
    return SyncFolderOf(path);
}

// Makes the folders above the path in the save area.
void MakeParentFolders(const char* path)
{
    char folder[kLoadSavePathCapacity];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (slash == nullptr || slash == folder) return;
    *slash = '\0';
    LoadSave_CreateSaveFolder(folder);
}

}  // namespace

// ------------------------------------------------------------------ save ---

bool Run_WriteSaveTo(IBuffer* buffer)
{
    bool ok = WriteHeader(buffer) && Variable_SaveGlobals(buffer) && CameraManager.Serialise(buffer) &&
              Run_WriteS32(buffer, Run_RoomsLength) && Run_WriteS32(buffer, Room_GetLastInstanceId()) &&
              Run_WriteS32(buffer, Room_GetLastTileId());
    for (int32_t i = 0; i < Run_RoomsLength && ok; ++i) {
        CRoom* room = Run_Rooms[i];
        ok = Run_WriteS32(buffer, room != nullptr ? 1 : 0) && (room == nullptr || room->Serialise(buffer));
    }
    ok = ok && IO_SaveVirtualButtons(buffer);
    TagForDebugger("Save game");
    return ok;
}

bool Run_WriteSave(int32_t bufferSlot)
{
    IBuffer* buffer = Buffer_GetByIndex(bufferSlot);
    return buffer != nullptr && Run_WriteSaveTo(buffer);
}

// The buffer is the save's own, in no slot of the game's. A game's saves
// are mostly of a size, so it starts a little above the last one: growing
// by copies through a megabyte costs more than the writing. Its block is
// not zero-filled: only the bytes written before the position reach the
// file.
bool Run_SaveGame(const char* file)
{
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, file);
    const int32_t size = std::max(kSaveBufferSize, s_lastSaveBytes + s_lastSaveBytes / 8);
    IBuffer buffer;
    buffer.InitWithMemory(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, false), size, BUFFER_GROW, 1, true);
    bool ok = buffer.data != nullptr && path[0] != '\0' && Run_WriteSaveTo(&buffer);
    if (ok) {
        s_lastSaveBytes = buffer.position;
        MakeParentFolders(path);
        ok = WriteFileReplacing(path, buffer.data, buffer.position);
    }
    if (!ok) ErrorConsole->Output("ERROR: game_save failed to write %s\n", file != nullptr ? file : "(null)");
    return ok;
}

// ------------------------------------------------------------------ load ---

// One load a frame: the first request of the frame is the one applied,
// whether it came from a file or from a buffer of the game's.
static bool LoadAlreadyQueued()
{
    if (s_queuedLoad == nullptr) return false;
    ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return true;
}

bool Run_QueueLoadFromBuffer(int32_t bufferSlot)
{
    if (LoadAlreadyQueued()) return false;
    IBuffer* buffer = Buffer_GetByIndex(bufferSlot);
    if (buffer == nullptr) {
        ErrorConsole->Output("WARNING: No buffer available for %d\n", bufferSlot);
        return false;
    }
    s_queuedLoad = buffer;
    TagForDebugger("Load game");
    return true;
}

bool Run_LoadGame(const char* file)
{
    if (file == nullptr) {
        ErrorConsole->Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    char path[kLoadSavePathCapacity];
    FindLoadPath(file, path);
    FILE* handle = path[0] != '\0' ? fopen(path, "rb") : nullptr;
    if (handle == nullptr) {
        ErrorConsole->Output("WARNING: Game load failed, %s not found\n", path[0] != '\0' ? path : file);
        return false;
    }
    const int32_t slot = ReadFileIntoBuffer(handle);
    fclose(handle);
    if (LoadAlreadyQueued()) {
        Buffer_Free(slot);
        return false;
    }
    IBuffer* buffer = Buffer_GetByIndex(slot);
    if (buffer == nullptr) {
        ErrorConsole->Output("WARNING: No buffer available for %d\n", slot);
        return false;
    }
    s_queuedLoad = buffer;
    s_queuedLoadSlot = slot;
    TagForDebugger("Load game");
    return true;
}

bool Run_ApplyQueuedLoad()
{
    if (s_queuedLoad == nullptr) return false;
    IBuffer* buffer = s_queuedLoad;
    s_queuedLoad = nullptr;
    const bool ok = ApplyBuffer(buffer);
    Run_ClearQueuedLoad();
    return ok;
}

void Run_ClearQueuedLoad()
{
    s_queuedLoad = nullptr;
    if (s_queuedLoadSlot != -1) Buffer_Free(s_queuedLoadSlot);
    s_queuedLoadSlot = -1;
}

int32_t Run_GetLoadedSaveVersion()
{
    return s_loadedVersion;
}
