#include "Function/Function_BufferAsync.h"

#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

const char kDefaultGroup[] = "default";

// What buffer_async_group_option keeps; only the temporary location acts
// on this platform (through the save whitelist), the rest is held for
// game code that sets it.
struct SGroupOptions {
    char* subtitle = nullptr;
    char* slotTitle = nullptr;
    bool showDialog = true;
    int32_t savePadIndex = -1;
    int32_t saveSlotSize = -1;
    int32_t outOfSpaceMessage = -1;
    int32_t accountIndex = -1;
};

// Entries are pushed at the head, so each list runs newest first.
AsyncFileEntry* s_pendingSaves = nullptr;
AsyncFileEntry* s_pendingLoads = nullptr;
char* s_groupName = nullptr;
SGroupOptions s_options;

// ============================================================== entries

// The buffer of a load entry, while its slot still holds the buffer the
// entry took a use of.
IBuffer* HeldBuffer(const AsyncFileEntry* entry)
{
    if (entry->buffer == nullptr || Buffer_GetByIndex(entry->bufferIndex) != entry->buffer) return nullptr;
    return entry->buffer;
}

void FreeEntries(AsyncFileEntry* entry)
{
    while (entry != nullptr) {
        AsyncFileEntry* next = entry->next;
        IBuffer* buffer = HeldBuffer(entry);
        if (buffer != nullptr && buffer->useCount > 0) buffer->useCount -= 1;
        MemoryManager_Free(entry->fileName);
        MemoryManager_Free(entry->data);
        MemoryManager_Free(entry);
        entry = next;
    }
}

// A new entry for the file name; null without memory.
AsyncFileEntry* NewEntry(const char* fileName)
{
    auto* entry = static_cast<AsyncFileEntry*>(MemoryManager_Alloc(sizeof(AsyncFileEntry), __FILE__, __LINE__, true));
    if (entry == nullptr) return nullptr;
    *entry = {nullptr, nullptr, -1, String_Duplicate(fileName != nullptr ? fileName : ""), nullptr, 0, 0};
    if (entry->fileName == nullptr) {
        MemoryManager_Free(entry);
        return nullptr;
    }
    return entry;
}

// A copy of the buffer's bytes that IBuffer::Save would write for the
// range: the offset clamped into the buffer, a negative size meaning all
// of it, the size cut at the end.
AsyncFileEntry* NewSaveEntry(const char* fileName, const IBuffer* buffer, int32_t offset, int32_t size)
{
    int32_t count = 0;
    if (buffer->size > 0) {
        offset = offset < 0 ? 0 : (offset >= buffer->size ? buffer->size - 1 : offset);
        count = size < 0 || size > buffer->size - offset ? buffer->size - offset : size;
    }
    AsyncFileEntry* entry = NewEntry(fileName);
    if (entry == nullptr) return nullptr;
    entry->data = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(count > 0 ? count : 1), __FILE__, __LINE__, false));
    if (entry->data == nullptr) {
        FreeEntries(entry);
        return nullptr;
    }
    if (count > 0) memcpy(entry->data, buffer->data + offset, size_t(count));
    entry->size = count;
    return entry;
}

// The path of a group's file: "<folder>/<file>"; false when it does not
// fit a mapped path.
bool JoinPath(char* path, const char* folder, const char* fileName)
{
    const int written = snprintf(path, size_t(kLoadSavePathCapacity), "%s/%s", folder, fileName);
    return written >= 0 && written < kLoadSavePathCapacity;
}

// ============================================================= requests

bool SaveEntry(const char* folder, const AsyncFileEntry* entry)
{
    char path[kLoadSavePathCapacity];
    return folder[0] != 0 && JoinPath(path, folder, entry->fileName) &&
           LoadSave_WriteSaveFile(path, entry->data, entry->size);
}

// A file the save area holds is read from there; any other name the way
// game files are read.
uint8_t* ReadGroupFile(const char* name, int32_t* length)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, length);
    return LoadSave_ReadFile(name, length);
}

// The entry's file below the group's folder, else (when the save area has
// no such file) the file name alone, into the entry's buffer.
bool LoadEntry(const char* group, const AsyncFileEntry* entry)
{
    IBuffer* buffer = HeldBuffer(entry);
    char path[kLoadSavePathCapacity];
    if (buffer == nullptr || !JoinPath(path, group, entry->fileName)) return false;
    int32_t length = 0;
    uint8_t* data = ReadGroupFile(path, &length);
    if (data == nullptr && !LoadSave_SaveFileExists(path)) data = ReadGroupFile(entry->fileName, &length);
    if (data == nullptr) return false;
    const bool grow = buffer->type == BUFFER_GROW || buffer->size == 0;
    Buffer_CopyMemoryToHeldBuffer(buffer, data, length, 0, entry->size, entry->offset, grow,
                                  buffer->type == BUFFER_WRAP, false);
    MemoryManager_Free(data);
    return true;
}

// The group's files are written or read in the first stage that sees the
// request; the same stage then reports it.
void SaveLoadPerFrame(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (request->status == kHttpStatusComplete) return;
    char folder[kLoadSavePathCapacity];
    if (request->save != 0) LoadSave_MapSavePath(folder, request->groupName);
    for (const AsyncFileEntry* entry = request->entries; entry != nullptr; entry = entry->next) {
        const bool done = request->save != 0 ? SaveEntry(folder, entry) : LoadEntry(request->groupName, entry);
        if (!done) request->resultStatus = 0;
    }
    request->status = kHttpStatusComplete;
}

int32_t SaveLoadProcess(HTTP_REQ_CONTEXT* record, void*, int32_t* map)
{
    const auto* request = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    *map = DS_MapCreateFromPairs(3, "id", double(request->id), static_cast<const char*>(nullptr), "status",
                                 double(request->resultStatus), static_cast<const char*>(nullptr), "error",
                                 double(request->error), static_cast<const char*>(nullptr));
    return kAsyncSaveLoadEvent;
}

// A load group may take its newest file from the game's read-only folder,
// but no older one: the files of one group come from one place.
bool LoadsFromOnePlace(const AsyncFileEntry* entries)
{
    int32_t count = 0;
    int32_t position = 0;
    for (const AsyncFileEntry* entry = entries; entry != nullptr; entry = entry->next) {
        ++count;
        DebugConsole->Output("LOAD: checking file %s\n", entry->fileName);
        if (LoadSave_BundleFileExists(entry->fileName)) {
            position = count;
            break;
        }
    }
    const bool found = position > 0;
    DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", found ? position : count, found ? 1 : 0);
    if (found && position != 1) {
        Error_Fatal("Do not mix buffer loads from bundle and savedata in one group.");
        return false;
    }
    return true;
}

// Both pending lists are taken: the kind asked for goes to the new request,
// the other (only there after a mixing report) is dropped. The request id,
// or -1.
int32_t MakeRequest(bool save, const char* group)
{
    AsyncFileEntry* entries = save ? s_pendingSaves : s_pendingLoads;
    FreeEntries(save ? s_pendingLoads : s_pendingSaves);
    s_pendingSaves = nullptr;
    s_pendingLoads = nullptr;
    char* groupCopy = String_Duplicate(group);
    if (groupCopy == nullptr || (!save && !LoadsFromOnePlace(entries))) {
        MemoryManager_Free(groupCopy);
        FreeEntries(entries);
        return -1;
    }
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, groupCopy, save);
    if (request == nullptr) {
        MemoryManager_Free(groupCopy);
        FreeEntries(entries);
        return -1;
    }
    return request->id;
}

// =============================================================== groups

bool IsGroupNameCharacter(char c)
{
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\\' && c != '/';
}

void ReplaceText(char** kept, const char* text)
{
    MemoryManager_Free(*kept);
    *kept = String_Duplicate(text != nullptr ? text : "");
}

// An index naming no buffer is reported as the buffer built-ins report it.
IBuffer* CheckedBuffer(int32_t index)
{
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) Error_Fatal("Illegal Buffer Index %d", index);
    return buffer;
}

}  // namespace

// ============================================================== records

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncFileEntry* fileEntries, char* group, bool isSave)
    : HTTP_REQ_CONTEXT(nullptr, 0, SaveLoadProcess, nullptr, nullptr, false),
      entries(fileEntries),
      groupName(group),
      save(isSave ? 1 : 0)
{
    perFrame = SaveLoadPerFrame;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    FreeEntries(entries);
    MemoryManager_Free(groupName);
}

// =========================================================== built-ins

void F_BufferSaveAsync(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromReal(-1.0);
    const IBuffer* buffer = CheckedBuffer(ZQGetInt32(args, 0));
    if (buffer == nullptr) return;
    if (s_pendingLoads != nullptr) Error_Fatal("mixing async save and loads in the same group");
    AsyncFileEntry* entry = NewSaveEntry(ZQGetString(args, 1), buffer, ZQGetInt32(args, 2), ZQGetInt32(args, 3));
    if (entry == nullptr) return;
    entry->next = s_pendingSaves;
    s_pendingSaves = entry;
    if (s_groupName == nullptr) *result = ScriptValue::FromReal(double(MakeRequest(true, kDefaultGroup)));
}

void F_BufferLoadAsync(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromReal(-1.0);
    const int32_t index = ZQGetInt32(args, 0);
    IBuffer* buffer = CheckedBuffer(index);
    if (buffer == nullptr) return;
    if (s_pendingSaves != nullptr) {
        Error_Fatal("mixing async save and loads in the same group");
        return;
    }
    AsyncFileEntry* entry = NewEntry(ZQGetString(args, 1));
    if (entry == nullptr) return;
    entry->buffer = buffer;
    entry->bufferIndex = index;
    entry->offset = ZQGetInt32(args, 2);
    entry->size = ZQGetInt32(args, 3);
    buffer->useCount += 1;
    entry->next = s_pendingLoads;
    s_pendingLoads = entry;
    if (s_groupName == nullptr) *result = ScriptValue::FromReal(double(MakeRequest(false, kDefaultGroup)));
}

void F_BufferAsyncGroupBegin(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (s_groupName != nullptr) {
        Error_Fatal("only one buffer group at a time");
        return;
    }
    const char* name = ZQGetString(args, 0);
    if (name == nullptr) name = "";
    for (const char* c = name; *c != 0; ++c) {
        if (!IsGroupNameCharacter(*c)) {
            Error_Fatal("Group name should not contain whitespace or slash characters.");
            return;
        }
    }
    s_groupName = String_Duplicate(name);
}

void F_BufferAsyncGroupOption(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromReal(0.0);
    const char* option = ZQGetString(args, 0);
    if (option == nullptr) option = "";
    struct SIntegerOption {
        const char* name;
        int32_t* kept;
    };
    const SIntegerOption integers[] = {
        {"savepadindex", &s_options.savePadIndex},
        {"saveslotsize", &s_options.saveSlotSize},
        {"vita_outofspace_msg", &s_options.outOfSpaceMessage},
        {"accountindex", &s_options.accountIndex},
    };
    struct STextOption {
        const char* name;
        char** kept;
    };
    const STextOption texts[] = {{"subtitle", &s_options.subtitle}, {"slottitle", &s_options.slotTitle}};
    for (const SIntegerOption& integer : integers) {
        if (strcmp(option, integer.name) != 0) continue;
        *integer.kept = ZQGetInt32(args, 1);
        return;
    }
    for (const STextOption& text : texts) {
        if (strcmp(option, text.name) != 0) continue;
        ReplaceText(text.kept, ZQGetString(args, 1));
        *result = ScriptValue::FromReal(1.0);
        return;
    }
    if (strcmp(option, "showdialog") == 0) {
        s_options.showDialog = ZQGetBool(args, 1);
        *result = ScriptValue::FromReal(1.0);
    } else if (strcmp(option, "temprloc") == 0) {
        const char* folder = ZQGetString(args, 1);
        if (folder != nullptr) LoadSave_AddToWhitelist(&LoadSaveSaveWhitelist, folder, true);
    } else {
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

void F_BufferAsyncGroupEnd(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue::FromReal(-1.0);
    if (s_groupName == nullptr) {
        Error_Fatal("no matching buffer_group_begin");
        return;
    }
    if (s_pendingLoads != nullptr)
        *result = ScriptValue::FromReal(double(MakeRequest(false, s_groupName)));
    else if (s_pendingSaves != nullptr)
        *result = ScriptValue::FromReal(double(MakeRequest(true, s_groupName)));
    else
        Error_Fatal("no content in group to save");
    s_options.accountIndex = -1;
    MemoryManager_Free(s_groupName);
    s_groupName = nullptr;
}

const char* BufferAsync_OpenGroup() { return s_groupName; }

void BufferAsync_Reset()
{
    FreeEntries(s_pendingSaves);
    FreeEntries(s_pendingLoads);
    s_pendingSaves = nullptr;
    s_pendingLoads = nullptr;
    MemoryManager_Free(s_groupName);
    s_groupName = nullptr;
    MemoryManager_Free(s_options.subtitle);
    MemoryManager_Free(s_options.slotTitle);
    s_options = SGroupOptions();
}
