/*
 * Sends allocations, frees and error messages through replaceable process-wide hooks, and builds
 * zero-filled blocks, text copies and whole-file reads on top of them. A block does not record
 * which hook made it, so the free hook in place when it is released must suit the malloc or debug
 * hook that supplied it.
 */
#include "Animation/Runtime/extension.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/extension";

void* CMalloc(size_t size) { return malloc(size); }
void CFree(void* block) { free(block); }

SkeletalMallocHook s_malloc = CMalloc;
SkeletalFreeHook s_free = CFree;
SkeletalDebugMallocHook s_debugMalloc = nullptr;

void PrintError(const char* message) { fprintf(stderr, "Skeleton Error:%s\n", message); }

SkeletalErrorHook s_reportError = PrintError;

// The file's length from its end position; -1 when it has none or it does
// not fit the length's type (a folder, a device).
long FileLength(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = ftell(file);
    // The seek back to the start is part of the check, because the read that follows must begin at
    // the first byte. INT32_MAX itself is refused, so the length plus the closing zero byte still
    // fits 32 bits.
    if (length < 0 || length >= INT32_MAX || fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

}  // namespace

void Skeletal_SetMalloc(SkeletalMallocHook hook) { s_malloc = hook; }
void Skeletal_SetFree(SkeletalFreeHook hook) { s_free = hook; }
void Skeletal_SetDebugMalloc(SkeletalDebugMallocHook hook) { s_debugMalloc = hook; }

void Skeletal_SetErrorHook(SkeletalErrorHook hook) { s_reportError = hook != nullptr ? hook : PrintError; }

// A missing message becomes an empty text, so a hook is never handed null.
void Skeletal_ReportError(const char* message) { s_reportError(message != nullptr ? message : ""); }

void* Skeletal_Malloc(size_t size, const char* module, int line)
{
    return s_debugMalloc != nullptr ? s_debugMalloc(size, module, line) : s_malloc(size);
}

void* Skeletal_Calloc(size_t count, size_t size, const char* module, int line)
{
    // A product that wrapped round would yield a block smaller than asked for. The test for size 0
    // keeps the division valid.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* block = Skeletal_Malloc(count * size, module, line);
    if (block != nullptr) memset(block, 0, count * size);
    return block;
}

void Skeletal_Free(void* block)
{
    if (block != nullptr) s_free(block);
}

char* Skeletal_CopyText(const char* text, const char* module, int line)
{
    if (text == nullptr) return nullptr;
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(Skeletal_Malloc(size, module, line));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

void Skeletal_SetText(char** slot, const char* text, const char* module, int line)
{
    // The old text goes before the new one is copied, so text must not point into it.
    Skeletal_Free(*slot);
    *slot = Skeletal_CopyText(text, module, line);
}

char* Skeletal_ReadFile(const char* path, int32_t* length)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return nullptr;
    const long size = FileLength(file);
    char* data = size < 0 ? nullptr : static_cast<char*>(Skeletal_Malloc(size_t(size) + 1, kSkeletalModule, __LINE__));
    // A short read counts as a failure. An empty file does not: 0 bytes are wanted and read, and
    // the result is a block holding just the zero byte.
    if (data != nullptr && fread(data, 1, size_t(size), file) != size_t(size)) {
        Skeletal_Free(data);
        data = nullptr;
    }
    fclose(file);
    if (data == nullptr) return nullptr;
    data[size] = 0;
    *length = int32_t(size);
    return data;
}

char* Skeletal_UtilReadFile(const char* path, int32_t* length)
{
    return Skeletal_ReadFile(path, length);
}
