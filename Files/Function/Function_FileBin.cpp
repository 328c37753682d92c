// Binary files: whole files in memory behind LoadSave handles, written
// back at the close.
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Function_FileParts.h"
#include "IO/LoadSaveFOpen.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

// The mode passed to file_bin_open is kept with the record and later decides whether single bytes
// may be read or written.
constexpr int32_t kModeRead = 0;
constexpr int32_t kModeWrite = 1;
constexpr int32_t kModeReadWrite = 2;

// One open file. The path is kept because a rewrite opens the same file again; the handle is
// closed through CloseSlot or replaced by a rewrite.
struct SBinaryFile {
    char* path;  // owned
    int32_t mode;
    LoadSaveHandle* handle;
};

// The index is the number game code holds. A record means something only while its BinaryOpen flag
// is set.
SBinaryFile BinaryFiles[kFileSlots];
bool BinaryOpen[kFileSlots];

// The lowest free number, or -1 when all are taken. Slot 0 is never handed out, and a closed
// number is given out again by a later open.
int32_t FreeSlot()
{
    for (int32_t i = 1; i < kFileSlots; ++i)
        if (!BinaryOpen[i]) return i;
    return -1;
}

// The open record the first argument names; null when there is none.
SBinaryFile* OpenRecord(const ScriptValue* args)
{
    // Kept in 64 bits until the range check: cut to 32 bits first, 4294967297 would pass as slot
    // 1.
    const int64_t index = ZQGetInt64(args, 0);
    if (index < 1 || index >= kFileSlots || !BinaryOpen[index]) return nullptr;
    return &BinaryFiles[index];
}

// As OpenRecord, but reports a missing file. Rewrite and close call OpenRecord directly because
// they have messages of their own.
SBinaryFile* CheckedRecord(const ScriptValue* args)
{
    SBinaryFile* file = OpenRecord(args);
    if (file == nullptr) Error_ShowRuntime("File is not opened.", false);
    return file;
}

void CloseSlot(int32_t index, bool writeBack)
{
    SBinaryFile& file = BinaryFiles[index];
    // Clearing the handle's write flag before the close is what discards the changes.
    if (!writeBack && file.handle != nullptr) file.handle->write = 0;
    LoadSave_FClose(file.handle);
    MemoryManager_Free(file.path);
    file = {};
    BinaryOpen[index] = false;
}

// Modes other than 0 and 1 open like 2; they keep their number, which then
// allows neither reading nor writing a byte.
const char* OpenMode(int32_t mode)
{
    if (mode == kModeRead) return "rb";
    return mode == kModeWrite ? "wb" : "rw";
}

void F_FileBinOpen(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Set first, so that each early return below leaves -1 as the answer.
    File_SetReal(result, -1.0);
    const int32_t slot = FreeSlot();
    if (slot < 0) {
        Error_ShowRuntime("Cannot open another file (maximum exceeded).", false);
        return;
    }
    const char* name = ZQGetString(args, 0);
    const int32_t mode = ZQGetInt32(args, 1);
    char path[kLoadSavePathCapacity];
    // An existing save or bundle file is preferred; a name found in neither is placed in the save
    // area, where a write mode can create it.
    if (!File_MapExisting(path, name)) LoadSave_MapSavePath(path, name);
    LoadSaveHandle* handle = nullptr;
    if (path[0] != 0) {
        if (mode != kModeRead) File_CreateParentDirectory(path);
        handle = LoadSave_FOpen(path, OpenMode(mode));
    }
    // Null here means either the open or the path copy failed. Both end in the branch below, and
    // the slot stays free because its flag is not yet set.
    char* kept = handle != nullptr ? String_Duplicate(path) : nullptr;
    if (kept == nullptr) {
        LoadSave_FClose(handle);
        DebugConsole->Output("Error opening binary file %s\n", name != nullptr ? name : "");
        return;
    }
    BinaryFiles[slot] = {kept, mode, handle};
    BinaryOpen[slot] = true;
    File_SetReal(result, slot);
}

void F_FileBinRewrite(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SBinaryFile* file = OpenRecord(args);
    if (file == nullptr) {
        Error_ShowRuntime("Trying to rewrite unopened file.", false);
        return;
    }
    // The old handle is closed before the same path is opened again, so two handles never hold the
    // file at once.
    LoadSave_FClose(file->handle);
    // "w" always starts empty at 0, so the handle cannot fail to open.
    file->handle = LoadSave_FOpen(file->path, "wb+");
    // Reading a byte after a rewrite is therefore refused, even if the file was opened with mode
    // 2.
    file->mode = kModeWrite;
}

void F_FileBinClose(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SBinaryFile* file = OpenRecord(args);
    if (file == nullptr) {
        Error_ShowRuntime("Trying to close unopened file.", false);
        return;
    }
    CloseSlot(int32_t(file - BinaryFiles), true);
}

void F_FileBinPosition(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SBinaryFile* file = CheckedRecord(args);
    if (file != nullptr) File_SetReal(result, LoadSave_FTell(file->handle));
}

void F_FileBinSize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SBinaryFile* file = CheckedRecord(args);
    if (file == nullptr) return;
    // The size is what seeking to the end returns, so the position is saved and put back: at 3 in
    // a 10-byte file the answer is 10 and the next read is still at 3.
    const int32_t position = LoadSave_FTell(file->handle);
    File_SetReal(result, LoadSave_FSeek(file->handle, 0, 2));
    LoadSave_FSeek(file->handle, position, 0);
}

void F_FileBinSeek(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SBinaryFile* file = CheckedRecord(args);
    if (file != nullptr) LoadSave_FSeek(file->handle, ZQGetInt32(args, 1), 0);
}

void F_FileBinReadByte(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SBinaryFile* file = CheckedRecord(args);
    if (file == nullptr) return;
    uint8_t byte = 0;
    const bool readable = file->mode == kModeRead || file->mode == kModeReadWrite;
    // A mode that forbids reading is tested first, so the refusal leaves the position alone. Both
    // failures report and answer 0.
    if (!readable || LoadSave_FRead(&byte, 1, 1, file->handle) != 1) {
        Error_ShowRuntime("Error reading byte.", false);
        byte = 0;
    }
    File_SetReal(result, byte);
}

void F_FileBinWriteByte(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SBinaryFile* file = CheckedRecord(args);
    // Unlike a refused read, a write in the wrong mode is dropped without a report.
    if (file == nullptr || (file->mode != kModeWrite && file->mode != kModeReadWrite)) return;
    // Only the low eight bits are kept: 300 writes 44 and -1 writes 255.
    const uint8_t byte = uint8_t(ZQGetInt64(args, 1) & 0xFF);
    LoadSave_FWrite(&byte, 1, 1, file->handle);
}

// The handlers ignore their argument count, so the number in each row has to cover the highest
// argument its handler reads.
const SFileBuiltin kBinaryBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2, false},
    {"file_bin_rewrite", F_FileBinRewrite, 1, false},
    {"file_bin_close", F_FileBinClose, 1, false},
    {"file_bin_position", F_FileBinPosition, 1, false},
    {"file_bin_size", F_FileBinSize, 1, false},
    {"file_bin_seek", F_FileBinSeek, 2, false},
    {"file_bin_read_byte", F_FileBinReadByte, 1, false},
    {"file_bin_write_byte", F_FileBinWriteByte, 2, false},
};

}  // namespace

void FileBin_Register()
{
    File_AddBuiltins(kBinaryBuiltins);
}

// Shutdown passes true to keep written data, File_Reset false to drop it; either way every slot is
// free afterwards.
void FileBin_CloseAll(bool writeBack)
{
    for (int32_t i = 1; i < kFileSlots; ++i)
        if (BinaryOpen[i]) CloseSlot(i, writeBack);
}
