// Asynchronous buffer saves and loads. Game code collects files into a
// group (buffer_async_group_begin ... buffer_async_group_end), or names one
// file alone, which makes a group "default" at once; a group becomes one
// request of the asynchronous stage (Async/HttpRequest.h) that writes or
// reads every file of the group below the group's folder in the save area
// at the next stage and reports with event 72 {"id", "status", "error"}.
//
// A group holds only saves or only loads. A buffer that a load will fill
// is in use (buffer_delete refuses it) from buffer_load_async until the
// request is deleted after its event.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Async/HttpRequest.h"

class CInstance;
class IBuffer;
struct ScriptValue;

// The asynchronous save and load event's subtype.
constexpr int32_t kAsyncSaveLoadEvent = 72;

// One file of a group: a save carries a copy of its bytes, a load the
// buffer (and its slot) that receives them at `offset`, `size` bytes of
// the file (negative: all of it).
struct AsyncFileEntry {
    AsyncFileEntry* next;
    IBuffer* buffer;
    int32_t bufferIndex;
    char* fileName;  // owned
    uint8_t* data;   // owned
    int32_t size;
    int32_t offset;
};

// A group on its way: the entries (newest first) and their group belong to
// the record, which gives back its uses of the load buffers when deleted.
// result status stays 1 until a file of the group fails.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncFileEntry* fileEntries, char* group, bool isSave);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncFileEntry* entries;
    char* groupName;  // owned
    uint8_t save;
    int32_t resultStatus = 1;
    int32_t error = 0;
};

// The five built-ins, which the buffer module registers among its own:
// buffer_save_async (buffer, file name, offset, size) and buffer_load_async
// (the same) answer the request id when no group is open, else -1;
// buffer_async_group_begin (name); buffer_async_group_option (option,
// value) answers 1 for an option it stored, else 0; buffer_async_group_end
// () answers the group's request id, or -1.
void F_BufferSaveAsync(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_BufferLoadAsync(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_BufferAsyncGroupBegin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_BufferAsyncGroupOption(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_BufferAsyncGroupEnd(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// The group being collected: its name, null when none is open.
const char* BufferAsync_OpenGroup();

// Closes the open group, drops the files collected for it (giving back
// their buffer uses) and puts the group options back to their defaults.
void BufferAsync_Reset();
