#include "Support/Run_Unzip.h"

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The archive library, opened on the first extraction rather than at
// launch: it brings its compression and cryptography libraries, which
// would be mapped and relocated in every run, and most runs never extract
// anything. Its functions by the names of its header; `loaded` only when
// every one was found. Opened once and never closed.
constexpr const char* kUnzipLibrary = "libzip.so.4";

struct SZip {
    decltype(&::zip_close) close;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_open) open;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_stat_init) stat_init;
    bool loaded = false;

    template <typename TFunction>
    static bool Take(void* library, const char* name, TFunction* function)
    {
        *function = reinterpret_cast<TFunction>(dlsym(library, name));
        return *function != nullptr;
    }

    SZip()
    {
        void* library = dlopen(kUnzipLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ErrorConsole->Output("UNZIP: the archive library is not available: %s\n", dlerror());
            return;
        }
        loaded = true;
        loaded = Take(library, "zip_close", &close) && loaded;
        loaded = Take(library, "zip_fclose", &fclose) && loaded;
        loaded = Take(library, "zip_file_get_external_attributes", &file_get_external_attributes) && loaded;
        loaded = Take(library, "zip_fopen_index", &fopen_index) && loaded;
        loaded = Take(library, "zip_fread", &fread) && loaded;
        loaded = Take(library, "zip_get_name", &get_name) && loaded;
        loaded = Take(library, "zip_get_num_entries", &get_num_entries) && loaded;
        loaded = Take(library, "zip_open", &open) && loaded;
        loaded = Take(library, "zip_stat_index", &stat_index) && loaded;
        loaded = Take(library, "zip_stat_init", &stat_init) && loaded;
        if (!loaded) ErrorConsole->Output("UNZIP: %s lacks functions it needs\n", kUnzipLibrary);
    }
};

const SZip& Zip()
{
    static const SZip zip;
    return zip;
}

constexpr uint64_t kUnzipReadChunk = 64 * 1024;
// The largest first block a stored size may ask for: past it the block
// grows with what the entry really holds, so a few bytes claiming a huge
// size cost no huge allocation.
constexpr uint64_t kUnzipFirstBlockLargest = 4 * 1024 * 1024;

// An entry's bytes as read: a memory-manager block (null for none).
struct SEntryBytes {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    ~SEntryBytes() { MemoryManager_Free(bytes); }
};

enum class EReadResult { Read, TooLarge, Failed };

// A name that stays inside the destination: not empty, not absolute, no ".."
// component, no backslash (another system's separator).
bool IsSafeEntryName(const char* name)
{
    if (name[0] == 0 || name[0] == '/' || strchr(name, '\\') != nullptr) return false;
    for (const char* part = name; *part != 0;) {
        size_t length = strcspn(part, "/");
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        if (*part == '/') ++part;
    }
    return true;
}

// The entry's name, null when it may not be written.
const char* SafeEntryName(zip_t* archive, zip_uint64_t index)
{
    const char* name = Zip().get_name(archive, index, ZIP_FL_ENC_RAW);
    return name != nullptr && IsSafeEntryName(name) ? name : nullptr;
}

// Reads the open entry whole, never more than limit bytes whatever the
// archive says its size is: the stored size only sizes the first block (up
// to kUnzipFirstBlockLargest), and
// one byte past the limit tells an entry over it from one that fills it.
// "read underflow detected" marks an entry that ended before its stored
// size.
EReadResult ReadEntry(zip_file_t* file, uint64_t storedSize, uint64_t limit, SEntryBytes* out)
{
    const uint64_t firstBlock = std::clamp(storedSize, kUnzipReadChunk, kUnzipFirstBlockLargest);
    uint64_t capacity = std::min(firstBlock, limit) + 1;
    for (uint64_t allocated = 0;;) {
        if (out->length == capacity) {
            if (capacity > limit) return EReadResult::TooLarge;
            capacity = std::min(capacity * 2, limit + 1);
        }
        if (allocated < capacity) {
            if (MemoryManager_ReallocPtr(reinterpret_cast<void**>(&out->bytes), capacity, __FILE__, __LINE__) ==
                nullptr)
                return EReadResult::Failed;
            allocated = capacity;
        }
        zip_int64_t n = Zip().fread(file, out->bytes + out->length, capacity - out->length);
        if (n < 0) return EReadResult::Failed;
        if (n == 0) break;
        out->length += uint64_t(n);
    }
    if (out->length < storedSize) DebugConsole->Output("read underflow detected\n");
    return EReadResult::Read;
}

// The Unix permission bits of the entry's external attributes, narrowed to
// mask; 0 when it carries none.
uint32_t EntryMode(zip_t* archive, zip_uint64_t index, uint32_t mask)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (Zip().file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return 0;
    return (attributes >> 16) & 0777 & mask;
}

void ApplyMode(const char* name, uint32_t mode)
{
    if (mode == 0) return;
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    if (path[0] != 0) chmod(path, mode);
}

// One archive's extraction: where it goes, what it may write, what it wrote.
struct SUnzipRun {
    zip_t* archive;
    const char* folder;
    SUnzipLimits limits;
    uint64_t written;
};

// Writes the file entry's bytes; false, with a line, when it was skipped.
bool ExtractFile(SUnzipRun& run, zip_uint64_t index, const char* path)
{
    zip_stat_t info;
    Zip().stat_init(&info);
    Zip().stat_index(run.archive, index, 0, &info);
    uint64_t storedSize = (info.valid & ZIP_STAT_SIZE) != 0 ? info.size : 0;
    zip_file_t* file = Zip().fopen_index(run.archive, index, 0);
    if (file == nullptr) {
        ErrorConsole->Output("UNZIP: Unable to open entry %s\n", path);
        return false;
    }
    uint64_t room = run.limits.totalBytes - run.written;
    SEntryBytes data;
    EReadResult result = ReadEntry(file, storedSize, room < run.limits.entryBytes ? room : run.limits.entryBytes, &data);
    Zip().fclose(file);
    if (result != EReadResult::Read) {
        ErrorConsole->Output(result == EReadResult::TooLarge ? "UNZIP: Entry %s is over the size limit, skipped\n"
                                                             : "UNZIP: Unable to read entry %s\n",
                             path);
        return false;
    }
    if (!LoadSave_WriteSaveFile(path, data.bytes, int64_t(data.length))) {
        ErrorConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
        return false;
    }
    run.written += data.length;
    ApplyMode(path, EntryMode(run.archive, index, kUnzipFileModeMask));
    return true;
}

bool ExtractFolder(SUnzipRun& run, zip_uint64_t index, const char* path)
{
    if (!LoadSave_CreateSaveFolder(path)) {
        ErrorConsole->Output("UNZIP: Failed to make folder %s\n", path);
        return false;
    }
    ApplyMode(path, EntryMode(run.archive, index, kUnzipFolderModeMask));
    return true;
}

// Extracts entry index; false when it was skipped.
bool ExtractEntry(SUnzipRun& run, zip_uint64_t index)
{
    const char* name = SafeEntryName(run.archive, index);
    if (name == nullptr) {
        const char* raw = Zip().get_name(run.archive, index, ZIP_FL_ENC_RAW);
        ErrorConsole->Output("UNZIP: Refusing entry %s: its name leaves the folder\n", raw != nullptr ? raw : "");
        return false;
    }
    char path[kUnzipMaxPathLength + 1];
    if (snprintf(path, sizeof path, "%s/%s", run.folder, name) >= int(sizeof path)) {
        ErrorConsole->Output("UNZIP: Refusing entry %s: its path is too long\n", name);
        return false;
    }
    bool folderEntry = name[strlen(name) - 1] == '/';
    return folderEntry ? ExtractFolder(run, index, path) : ExtractFile(run, index, path);
}

// Records entry index's written path (the empty text when skipped) in slot
// index of the caller's name buffer.
void RecordName(SUnzipRun& run, zip_uint64_t index, bool extracted, int32_t nameStride, char* slot)
{
    if (nameStride <= 0) return;
    const char* name = extracted ? Zip().get_name(run.archive, index, ZIP_FL_ENC_RAW) : nullptr;
    if (name != nullptr) snprintf(slot, size_t(nameStride), "%s/%s", run.folder, name);
    else slot[0] = 0;
}

} // namespace

int32_t Run_UnzipWithLimits(const char* archive, const char* folder, int32_t maxNames, int32_t nameStride,
                            char* names, const SUnzipLimits& limits)
{
    int error = 0;
    zip_t* opened = archive != nullptr && Zip().loaded ? Zip().open(archive, ZIP_RDONLY, &error) : nullptr;
    if (opened == nullptr) {
        ErrorConsole->Output("Unable to open %s for decompression\n", archive != nullptr ? archive : "");
        return 0;
    }
    SUnzipRun run = {opened, folder != nullptr ? folder : "", limits, 0};
    zip_int64_t count = Zip().get_num_entries(opened, 0);
    if (count > INT32_MAX) count = INT32_MAX;
    if (count > zip_int64_t(limits.entries))
        ErrorConsole->Output("UNZIP: %s holds %lld entries; those past the first %u are skipped\n", archive,
                             static_cast<long long>(count), limits.entries);
    for (zip_int64_t i = 0; i < count; ++i) {
        const bool looked = i < zip_int64_t(limits.entries);
        if (!looked && (names == nullptr || i >= maxNames)) break;
        const bool extracted = looked && ExtractEntry(run, zip_uint64_t(i));
        if (names != nullptr && i < maxNames)
            RecordName(run, zip_uint64_t(i), extracted, nameStride, names + i * int64_t(nameStride));
    }
    Zip().close(opened);
    return int32_t(count);
}

int32_t Run_Unzip(const char* archive, const char* folder, int32_t maxNames, int32_t nameStride, char* names)
{
    return Run_UnzipWithLimits(archive, folder, maxNames, nameStride, names,
                               SUnzipLimits{kUnzipMaxEntryBytes, kUnzipMaxTotalBytes});
}

int64_t Run_ZipEntryAttributes(zip_t* archive, int32_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (archive == nullptr || !Zip().loaded || index < 0 || index >= Zip().get_num_entries(archive, 0)) return -1;
    if (Zip().file_get_external_attributes(archive, zip_uint64_t(index), 0, &system, &attributes) != 0) return -1;
    return attributes;
}

const zip_stat_t* Run_ZipEntry(zip_t* archive, int32_t index, zip_stat_t* record)
{
    if (archive == nullptr || !Zip().loaded || index < 0 || index >= Zip().get_num_entries(archive, 0))
        return nullptr;
    return Zip().stat_index(archive, zip_uint64_t(index), 0, record) == 0 ? record : nullptr;
}
