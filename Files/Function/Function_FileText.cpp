// Text files (indices 1 to 31: LoadSave handles, written back at the
// close) and the legacy single file (index 0: a stdio stream).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Function_FileParts.h"
#include "IO/LoadSaveFOpen.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

constexpr int32_t kClosed = 0;
constexpr int32_t kReading = 1;
constexpr int32_t kWriting = 2;
constexpr int32_t kLegacy = 0;
// Longest text one legacy read returns.
constexpr int32_t kLegacyLineLimit = 1023;

struct STextFile {
    char* path;  // owned
    LoadSaveHandle* handle;
};

STextFile TextFiles[kFileSlots];
int32_t TextState[kFileSlots];
// The legacy file's stream; its path and state are those of index 0.
FILE* LegacyStream;

// ============================================================ text table

int32_t FreeSlot()
{
    for (int32_t i = 1; i < kFileSlots; ++i)
        if (TextState[i] == kClosed) return i;
    return -1;
}

// True, after the report, when every slot is taken.
bool SlotsFull()
{
    if (FreeSlot() >= 0) return false;
    Error_ShowRuntime("Cannot open another file (maximum exceeded).", false);
    return true;
}

// Puts an opened handle in the lowest free slot (the caller checked that
// there is one); -1, dropping the handle unwritten, when memory runs out.
int32_t TakeSlot(LoadSaveHandle* handle, const char* path)
{
    const int32_t slot = FreeSlot();
    char* kept = String_Duplicate(path);
    if (slot < 0 || kept == nullptr) {
        handle->write = 0;
        LoadSave_FClose(handle);
        MemoryManager_Free(kept);
        return -1;
    }
    MemoryManager_Free(TextFiles[slot].path);
    TextFiles[slot] = {kept, handle};
    TextState[slot] = handle->write != 0 ? kWriting : kReading;
    return slot;
}

void CloseSlot(int32_t index, bool writeBack)
{
    STextFile& file = TextFiles[index];
    if (!writeBack && file.handle != nullptr) file.handle->write = 0;
    LoadSave_FClose(file.handle);
    MemoryManager_Free(file.path);
    file = {};
    TextState[index] = kClosed;
}

// The file of the first argument when it is in `state`; else null after
// the report.
LoadSaveHandle* FileIn(const ScriptValue* args, int32_t state, const char* message)
{
    const int64_t index = ZQGetInt64(args, 0);
    if (index >= 1 && index < kFileSlots && TextState[index] == state) return TextFiles[index].handle;
    Error_ShowRuntime(message, false);
    return nullptr;
}

LoadSaveHandle* ReadingFile(const ScriptValue* args)
{
    return FileIn(args, kReading, "File is not opened for reading.");
}

LoadSaveHandle* WritingFile(const ScriptValue* args)
{
    return FileIn(args, kWriting, "File not opened for writing.");
}

void ReportFailedOpen(const char* what)
{
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", what != nullptr ? what : "");
}

// Opens the name's save-area place for writing with the mode, its folders
// made first; -1 with the failure on the console when it maps nowhere.
int32_t OpenForWriting(const char* name, const char* mode)
{
    if (SlotsFull()) return -1;
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    LoadSaveHandle* handle = nullptr;
    if (path[0] != 0 && File_CreateParentDirectory(path)) handle = LoadSave_FOpen(path, mode);
    if (handle == nullptr) {
        ReportFailedOpen(name);
        return -1;
    }
    return TakeSlot(handle, path);
}

// A reading handle, never written back, whose buffer takes over the
// memory-manager block of length bytes (freed here when no handle can be
// made).
LoadSaveHandle* HandleOver(uint8_t* bytes, int32_t length)
{
    auto* buffer = bytes != nullptr ? new Buffer_Standard() : nullptr;
    auto* handle = static_cast<LoadSaveHandle*>(MemoryManager_Alloc(sizeof(LoadSaveHandle), __FILE__, __LINE__, true));
    if (buffer == nullptr || handle == nullptr) {
        delete buffer;
        MemoryManager_Free(handle);
        MemoryManager_Free(bytes);
        return nullptr;
    }
    buffer->InitWithMemory(bytes, length, BUFFER_GROW, 1, true);
    *handle = {buffer, 1, nullptr, 0};
    return handle;
}

// The file at an existing path as a reading handle, positioned after a
// UTF-8 byte-order mark. The block read is the handle's buffer: a large
// file is not copied a second time.
LoadSaveHandle* OpenForReading(const char* path)
{
    int32_t length = 0;
    uint8_t* bytes = _ReadFile(path, &length);
    LoadSaveHandle* handle = HandleOver(bytes, length);
    if (handle != nullptr && length >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) handle->buffer->position = 3;
    return handle;
}

void F_FileTextOpenRead(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetReal(result, -1.0);
    if (SlotsFull()) return;
    const char* name = ZQGetString(args, 0);
    char path[kLoadSavePathCapacity];
    if (!File_MapExisting(path, name)) {
        ReportFailedOpen(name);
        return;
    }
    LoadSaveHandle* handle = OpenForReading(path);
    if (handle == nullptr) ReportFailedOpen(path);
    else File_SetReal(result, TakeSlot(handle, path));
}

void F_FileTextOpenWrite(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetReal(result, OpenForWriting(ZQGetString(args, 0), "w"));
}

void F_FileTextOpenAppend(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetReal(result, -1.0);
    if (SlotsFull()) return;
    const char* name = ZQGetString(args, 0);
    // A game file is appended to as its copy in the save area.
    if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
        int32_t length = 0;
        uint8_t* bytes = LoadSave_ReadBundleFile(name, &length);
        if (bytes != nullptr) LoadSave_WriteSaveFile(name, bytes, length);
        MemoryManager_Free(bytes);
    }
    File_SetReal(result, OpenForWriting(name, "a+"));
}

void F_FileTextOpenFromString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetReal(result, -1.0);
    if (args[0].Kind() != KIND_STRING) {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    if (SlotsFull()) return;
    const char* text = ScriptValue_GetText(&args[0]);
    LoadSaveHandle* handle = HandleOver(reinterpret_cast<uint8_t*>(String_Duplicate(text != nullptr ? text : "")),
                                        text != nullptr ? int32_t(strlen(text)) : 0);
    if (handle != nullptr) File_SetReal(result, TakeSlot(handle, "FileFromString"));
}

void F_FileTextClose(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int64_t index = ZQGetInt64(args, 0);
    if (index < 1 || index >= kFileSlots) {
        Error_ShowRuntime("Trying to close text file that has not been opened.", false);
        return;
    }
    if (TextState[index] != kClosed) CloseSlot(int32_t(index), true);
}

// ----------------------------------------------------------- reading

// The unread bytes of a handle: from its position to the end of the data.
struct SUnread {
    const uint8_t* bytes;
    int32_t length;
};

SUnread Unread(const LoadSaveHandle* handle)
{
    const IBuffer* buffer = handle->buffer;
    const int32_t end = buffer->usedSize < buffer->size ? buffer->usedSize : buffer->size;
    if (buffer->position < 0 || buffer->position >= end) return {nullptr, 0};
    return {buffer->data + buffer->position, end - buffer->position};
}

void F_FileTextEof(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (LoadSaveHandle* handle = ReadingFile(args)) File_SetReal(result, LoadSave_FEof(handle) ? 1.0 : 0.0);
}

void F_FileTextEoln(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (LoadSaveHandle* handle = ReadingFile(args)) File_SetReal(result, LoadSave_FEoln(handle) ? 1.0 : 0.0);
}

// The text up to the next CR or LF, which stays unread.
void F_FileTextReadString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    LoadSaveHandle* handle = ReadingFile(args);
    if (handle == nullptr) return;
    const SUnread unread = Unread(handle);
    int32_t length = 0;
    while (length < unread.length && unread.bytes[length] != '\r' && unread.bytes[length] != '\n') ++length;
    File_SetStringBytes(result, unread.bytes, length);
    handle->buffer->position += length;
}

// The text up to and including the next LF (CR kept); empty at the end.
void F_FileTextReadln(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    LoadSaveHandle* handle = ReadingFile(args);
    if (handle == nullptr) return;
    const SUnread unread = Unread(handle);
    const void* lineFeed = unread.length > 0 ? memchr(unread.bytes, '\n', size_t(unread.length)) : nullptr;
    const int32_t length =
        lineFeed != nullptr ? int32_t(static_cast<const uint8_t*>(lineFeed) - unread.bytes) + 1 : unread.length;
    File_SetStringBytes(result, unread.bytes, length);
    handle->buffer->position += length;
}

void F_FileTextReadReal(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    LoadSaveHandle* handle = ReadingFile(args);
    if (handle == nullptr) return;
    double value = 0.0;
    LoadSave_FReadReal(handle, &value);
    File_SetReal(result, value);
}

// ----------------------------------------------------------- writing

void F_FileTextWriteString(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    LoadSaveHandle* handle = WritingFile(args);
    const char* text = handle != nullptr ? ZQGetString(args, 1) : nullptr;
    if (text != nullptr) LoadSave_FPutS(handle, text);
}

void F_FileTextWriteReal(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    LoadSaveHandle* handle = WritingFile(args);
    if (handle == nullptr) return;
    char text[64];
    snprintf(text, sizeof text, "%g ", ZQGetReal(args, 1));
    LoadSave_FPutS(handle, text);
}

void F_FileTextWriteln(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (LoadSaveHandle* handle = WritingFile(args)) LoadSave_FPutS(handle, "\n");
}

// ======================================================== legacy file

void CloseLegacy()
{
    if (TextState[kLegacy] == kClosed) return;
    if (LegacyStream != nullptr) fclose(LegacyStream);
    LegacyStream = nullptr;
    MemoryManager_Free(TextFiles[kLegacy].path);
    TextFiles[kLegacy] = {};
    TextState[kLegacy] = kClosed;
}

void OpenLegacy(const char* path, const char* mode, int32_t state)
{
    CloseLegacy();
    LegacyStream = path[0] != 0 ? LoadSave_OpenStream(path, mode) : nullptr;
    if (LegacyStream == nullptr) return;
    TextFiles[kLegacy].path = String_Duplicate(path);
    TextState[kLegacy] = state;
}

// The legacy stream when it is in `state`; else null after the report.
FILE* LegacyIn(int32_t state, const char* message)
{
    if (TextState[kLegacy] == state) return LegacyStream;
    Error_ShowRuntime(message, false);
    return nullptr;
}

// Reads from the file's place: the save area, else the game folder.
void F_FileOpenRead(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    char path[kLoadSavePathCapacity];
    CloseLegacy();
    if (File_MapExisting(path, ZQGetString(args, 0))) OpenLegacy(path, "rt", kReading);
}

// Writes always go to the save area, so no name can empty a file
// elsewhere.
void OpenLegacyForWriting(const ScriptValue* args, const char* mode, const char* message)
{
    const char* name = ZQGetString(args, 0);
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    if (name == nullptr || path[0] == 0 || !File_CreateParentDirectory(path)) {
        CloseLegacy();
        Error_ShowRuntime(message, false);
        return;
    }
    OpenLegacy(path, mode, kWriting);
}

void F_FileOpenWrite(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    OpenLegacyForWriting(args, "w+", "Error opening file for writing.");
}

void F_FileOpenAppend(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    OpenLegacyForWriting(args, "a+", "Error opening file for appending.");
}

void F_FileClose(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    CloseLegacy();
}

void F_FileEof(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    FILE* stream = LegacyIn(kReading, "File is not opened for reading.");
    if (stream == nullptr) return;
    const int c = fgetc(stream);
    if (c != EOF) ungetc(c, stream);
    File_SetReal(result, c == EOF ? 1.0 : 0.0);
}

// Up to kLegacyLineLimit characters up to the line end; `keepEnd` keeps
// CR and stops after LF, else the line end is read and dropped.
void ReadLegacyLine(ScriptValue* result, bool keepEnd)
{
    FILE* stream = LegacyIn(kReading, "File not opened for reading.");
    if (stream == nullptr) return;
    uint8_t line[kLegacyLineLimit];
    int32_t length = 0;
    int c = 0;
    while (length < kLegacyLineLimit && (c = fgetc(stream)) != EOF) {
        const bool end = c == '\r' || c == '\n';
        if (end && !keepEnd) break;
        line[length++] = uint8_t(c);
        if (c == '\n') break;
    }
    File_SetStringBytes(result, line, length);
}

void F_FileReadString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ReadLegacyLine(result, false);
}

void F_FileReadln(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ReadLegacyLine(result, true);
}

void F_FileReadReal(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    FILE* stream = LegacyIn(kReading, "File not opened for reading.");
    double value = 0.0;
    if (stream != nullptr && fscanf(stream, "%lf", &value) != 1) value = 0.0;
    if (stream != nullptr) File_SetReal(result, value);
}

FILE* LegacyWriting()
{
    return LegacyIn(kWriting, "File not opened for writing.");
}

void F_FileWriteString(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    FILE* stream = LegacyWriting();
    const char* text = stream != nullptr ? ZQGetString(args, 0) : nullptr;
    if (text != nullptr) fputs(text, stream);
}

void F_FileWriteReal(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (FILE* stream = LegacyWriting()) fprintf(stream, "%10.4f", ZQGetReal(args, 0));
}

void F_FileWriteln(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    if (FILE* stream = LegacyWriting()) fputc('\n', stream);
}

const SFileBuiltin kTextBuiltins[] = {
    {"file_text_open_from_string", F_FileTextOpenFromString, 1, false},
    {"file_text_open_read", F_FileTextOpenRead, 1, false},
    {"file_text_open_write", F_FileTextOpenWrite, 1, false},
    {"file_text_open_append", F_FileTextOpenAppend, 1, false},
    {"file_text_close", F_FileTextClose, 1, false},
    {"file_text_read_string", F_FileTextReadString, 1, false},
    {"file_text_read_real", F_FileTextReadReal, 1, false},
    {"file_text_readln", F_FileTextReadln, 1, false},
    {"file_text_eof", F_FileTextEof, 1, false},
    {"file_text_eoln", F_FileTextEoln, 1, false},
    {"file_text_write_string", F_FileTextWriteString, 2, false},
    {"file_text_write_real", F_FileTextWriteReal, 2, false},
    {"file_text_writeln", F_FileTextWriteln, 1, false},
    {"file_open_read", F_FileOpenRead, 1, false},
    {"file_open_write", F_FileOpenWrite, 1, false},
    {"file_open_append", F_FileOpenAppend, 1, false},
    {"file_close", F_FileClose, 0, false},
    {"file_read_string", F_FileReadString, 0, false},
    {"file_read_real", F_FileReadReal, 0, false},
    {"file_readln", F_FileReadln, 0, false},
    {"file_eof", F_FileEof, 0, false},
    {"file_write_string", F_FileWriteString, 1, false},
    {"file_write_real", F_FileWriteReal, 1, false},
    {"file_writeln", F_FileWriteln, 0, false},
};

}  // namespace

void FileText_Register()
{
    File_AddBuiltins(kTextBuiltins);
}

void FileText_CloseAll(bool writeBack)
{
    for (int32_t i = 1; i < kFileSlots; ++i)
        if (TextState[i] != kClosed) CloseSlot(i, writeBack);
    // What the stream wrote is on the disk already; closing flushes the
    // rest.
    CloseLegacy();
}
