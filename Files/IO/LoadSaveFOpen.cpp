/*
 * Offers C-style file handles on top of an in-memory buffer. The open parses the mode letters,
 * loads the file if the mode reads, and leaves the position at the start, after a byte-order mark
 * or at the end. Reads, writes and seeks then share that one position, and the close writes the
 * contents out for a writing handle and frees it. A writing handle that is not closed therefore
 * loses its changes.
 */
#include "IO/LoadSaveFOpen.h"

#include "Base/ScriptValue.h"
#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The longest run of characters one number may take: strtod reads a
// terminated copy of at most this many bytes, never the buffer in place,
// whose bytes end without a terminator.
constexpr int32_t kMaxNumberText = 4096;

struct SOpenMode {
    bool read;   // 'r' or 'a': start from the file's contents
    bool write;  // 'w', 'a' or '+'
    bool append;
    bool text;
};

SOpenMode ParseMode(const char* mode)
{
    auto has = [mode](char letter) { return strchr(mode, letter) != nullptr; };
    // Letters count wherever they stand in the mode: "r+" gives read and write, while "w" gives
    // write without read, so the old contents are not loaded.
    return {has('r') || has('a'), has('w') || has('a') || has('+'), has('a'), has('t')};
}

// The whole file for a reading open: as named or in the read-only folder,
// else in the save area. Only places that exist are read, so that opening
// a new file for appending says nothing on the consoles.
uint8_t* ReadForOpen(const char* name, int32_t* length)
{
    struct stat info;
    if (stat(name, &info) == 0 || LoadSave_BundleFileExists(name)) {
        // A file that is there but cannot be read does not end the search; the save area is tried
        // next.
        if (uint8_t* bytes = LoadSave_ReadFile(name, length)) return bytes;
    }
    return LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, length) : nullptr;
}

bool StartsWithByteOrderMark(const uint8_t* bytes, int32_t length)
{
    return length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// A grow buffer of alignment 1 holding a copy of the bytes; null when
// memory runs out.
IBuffer* BufferWith(const uint8_t* bytes, int32_t length)
{
    auto* buffer = new Buffer_Standard(length, BUFFER_GROW, 1);
    // Storage that could not be had shows as null data or a size other than the one asked for, and
    // the copy below must not run into it.
    if (buffer != nullptr && length > 0 && (buffer->data == nullptr || buffer->size != length)) {
        delete buffer;
        return nullptr;
    }
    if (buffer != nullptr && length > 0) memcpy(buffer->data, bytes, size_t(length));
    return buffer;
}

// The end of the file's bytes in the handle's buffer.
int32_t ContentEnd(const IBuffer* buffer) { return buffer->usedSize < buffer->size ? buffer->usedSize : buffer->size; }

void FreeHandle(LoadSaveHandle* handle)
{
    delete handle->buffer;
    MemoryManager_Free(handle->path);
    MemoryManager_Free(handle);
}

}  // namespace

LoadSaveHandle* LoadSave_FOpen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) return nullptr;
    const SOpenMode open = ParseMode(mode);
    if (!open.read && !open.write) return nullptr;

    IBuffer* buffer = nullptr;
    bool found = false;
    if (open.read) {
        int32_t length = 0;
        uint8_t* bytes = ReadForOpen(name, &length);
        found = bytes != nullptr;
        if (found) {
            buffer = BufferWith(bytes, length);
            // The mark is stepped over, not removed, so a writing handle puts it back into the
            // file at the close. Append mode moves on to the end further down.
            if (buffer != nullptr && open.text && StartsWithByteOrderMark(bytes, length))
                buffer->Seek(BUFFER_SEEK_START, 3);
            MemoryManager_Free(bytes);
            // A file that was read but could not be copied fails the open even in a writing mode;
            // going on with an empty buffer would lose its contents at the close.
            if (buffer == nullptr) return nullptr;
        }
    }
    if (!found && !open.write) return nullptr;
    if (buffer == nullptr) buffer = new Buffer_Standard();
    else if (open.append) buffer->Seek(BUFFER_SEEK_END, 0);

    auto* handle = static_cast<LoadSaveHandle*>(MemoryManager_Alloc(sizeof(LoadSaveHandle), __FILE__, __LINE__, true));
    char* path = open.write ? String_Duplicate(name) : nullptr;
    // Each of the three allocations may have failed, so whatever was obtained is released
    // together.
    if (buffer == nullptr || handle == nullptr || (open.write && path == nullptr)) {
        delete buffer;
        MemoryManager_Free(handle);
        MemoryManager_Free(path);
        return nullptr;
    }
    *handle = {buffer, uint8_t(open.text ? 1 : 0), path, uint8_t(open.write ? 1 : 0)};
    return handle;
}

bool LoadSave_FClose(LoadSaveHandle* handle)
{
    if (handle == nullptr) return true;
    bool saved = true;
    if (handle->write != 0 && handle->path != nullptr) {
        const IBuffer* buffer = handle->buffer;
        saved = LoadSave_WriteSaveFile(handle->path, buffer->data, ContentEnd(buffer));
    }
    // The handle is freed even when the write failed, so the caller cannot retry with it.
    FreeHandle(handle);
    return saved;
}

int32_t LoadSave_FTell(const LoadSaveHandle* handle) { return handle != nullptr ? handle->buffer->position : 0; }

int32_t LoadSave_FSeek(LoadSaveHandle* handle, int32_t offset, int32_t origin)
{
    if (handle == nullptr) return 0;
    static const int32_t kBases[] = {BUFFER_SEEK_START, BUFFER_SEEK_RELATIVE, BUFFER_SEEK_END};
    if (origin >= 0 && origin <= 2) handle->buffer->Seek(kBases[origin], offset);
    return handle->buffer->position;
}

bool LoadSave_FEof(const LoadSaveHandle* handle)
{
    return handle == nullptr || handle->buffer->position >= ContentEnd(handle->buffer);
}

bool LoadSave_FEoln(const LoadSaveHandle* handle)
{
    // The end is tested first because there is no byte to look at there.
    if (LoadSave_FEof(handle)) return true;
    const uint8_t byte = handle->buffer->data[handle->buffer->position];
    return byte == '\r' || byte == '\n';
}

int32_t LoadSave_FGetC(LoadSaveHandle* handle)
{
    if (handle == nullptr) return -1;
    IBuffer* buffer = handle->buffer;
    if (LoadSave_FEof(handle)) {
        buffer->Seek(BUFFER_SEEK_RELATIVE, 1);
        return -1;
    }
    return buffer->data[buffer->position++];
}

int32_t LoadSave_FReadReal(LoadSaveHandle* handle, double* value)
{
    if (handle == nullptr) return 0;
    IBuffer* buffer = handle->buffer;
    const int32_t end = ContentEnd(buffer);
    while (buffer->position < end && isspace(buffer->data[buffer->position])) ++buffer->position;
    if (buffer->position >= end) return 0;

    char text[kMaxNumberText + 1];
    int32_t length = 0;
    const uint8_t* from = buffer->data + buffer->position;
    // The run stops at white space, a zero byte, the end of the contents or the size limit,
    // whichever comes first.
    while (length < kMaxNumberText && buffer->position + length < end && from[length] != 0 && !isspace(from[length]))
        ++length;
    memcpy(text, from, size_t(length));
    text[length] = 0;
    char* stop = nullptr;
    const double number = strtod(text, &stop);
    // From " 12.5abc" the space is skipped, "12.5abc" is copied and strtod stops at the "a": the
    // result is 4 and the position rests on the "a". When no number is found the position still
    // stays past the white space.
    const int32_t consumed = int32_t(stop - text);
    if (consumed > 0) {
        *value = number;
        buffer->position += consumed;
    }
    return consumed;
}

int64_t LoadSave_FRead(void* destination, int64_t size, int64_t count, LoadSaveHandle* handle)
{
    return handle != nullptr && destination != nullptr ? handle->buffer->ReadRaw(destination, size, count) : 0;
}

int64_t LoadSave_FWrite(const void* source, int64_t size, int64_t count, LoadSaveHandle* handle)
{
    return handle != nullptr && source != nullptr ? handle->buffer->WriteRaw(source, size, count) : 0;
}

int64_t LoadSave_FPutS(LoadSaveHandle* handle, const char* text)
{
    if (handle == nullptr || text == nullptr || text[0] == 0) return 0;
    const size_t length = strlen(text);
    size_t loneFeeds = 0;
    // Only this text is looked at, so an LF at its start counts as lone even if the previous call
    // ended with a CR.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++loneFeeds;
    if (loneFeeds == 0) return handle->buffer->WriteRaw(text, 1, int64_t(length));

    char* copy = static_cast<char*>(MemoryManager_Alloc(length + loneFeeds, __FILE__, __LINE__, false));
    if (copy == nullptr) return 0;
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        // This must be the same test as in the counting loop, which sized the copy. For "a", LF,
        // "b" the length is 3 with 1 lone feed, and 4 bytes are passed on.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) copy[out++] = '\r';
        copy[out++] = text[i];
    }
    const int64_t written = handle->buffer->WriteRaw(copy, 1, int64_t(out));
    MemoryManager_Free(copy);
    return written;
}
