// Allocation and whole-file reading for the skeletal-animation runtime.
//
// Every record of the runtime is allocated and freed through three
// process-wide hooks (and failed reads are reported through a fourth), so the runtime itself reaches no allocator: a malloc
// hook (size) and a free hook, which default to the C library's, and a
// debug hook (size, module, line) that, when installed, serves every
// allocation in place of the malloc hook. The engine installs its memory
// manager as the malloc and free hooks before it makes any record.
//
// Each allocation names the runtime module that makes it ("Files/Animation/
// Runtime/Atlas") and its line: a module defines kSkeletalModule and uses
// the SKELETAL_ macros below.
#pragma once

#include <cstddef>
#include <cstdint>

using SkeletalMallocHook = void* (*)(size_t size);
using SkeletalFreeHook = void (*)(void* block);
using SkeletalDebugMallocHook = void* (*)(size_t size, const char* module, int line);
using SkeletalErrorHook = void (*)(const char* message);

void Skeletal_SetMalloc(SkeletalMallocHook hook);
void Skeletal_SetFree(SkeletalFreeHook hook);
// None removes the debug hook.
void Skeletal_SetDebugMalloc(SkeletalDebugMallocHook hook);

// The debug hook's block when one is installed, else the malloc hook's.
void* Skeletal_Malloc(size_t size, const char* module, int line);
// count x size bytes as Skeletal_Malloc, zero-filled; none when the hook
// gives none or the product does not fit a size.
void* Skeletal_Calloc(size_t count, size_t size, const char* module, int line);
// The free hook; none is ignored.
void Skeletal_Free(void* block);

// An owned copy of a terminated text; none for none.
char* Skeletal_CopyText(const char* text, const char* module, int line);
// Frees *slot and stores an owned copy of the text (none clears it).
void Skeletal_SetText(char** slot, const char* text, const char* module, int line);

// Where the runtime reports a failed read (the skeleton reader's messages).
// Without a hook, and after none is set, messages go to the C library's
// standard error as "Skeleton Error:" and the message.
void Skeletal_SetErrorHook(SkeletalErrorHook hook);
void Skeletal_ReportError(const char* message);

// The whole file at the path through the hooks: the block holds `*length`
// bytes and one zero byte after them, so a text can be read to its end. None,
// with *length untouched, when the file cannot be opened or read whole.
char* Skeletal_ReadFile(const char* path, int32_t* length);
// The runtime's reader of skeleton and atlas files; reads as
// Skeletal_ReadFile.
char* Skeletal_UtilReadFile(const char* path, int32_t* length);

#define SKELETAL_NEW(Type) static_cast<Type*>(Skeletal_Calloc(1, sizeof(Type), kSkeletalModule, __LINE__))
#define SKELETAL_TABLE(Type, count) \
    static_cast<Type*>(Skeletal_Calloc(size_t(count), sizeof(Type), kSkeletalModule, __LINE__))
#define SKELETAL_COPY(text) Skeletal_CopyText(text, kSkeletalModule, __LINE__)
#define SKELETAL_SET_TEXT(slot, text) Skeletal_SetText(slot, text, kSkeletalModule, __LINE__)
