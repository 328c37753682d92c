#include "Support/LoadSave.h"

#include "Base/ScriptValue.h"
#include "Platform/Console.h"
#include "Platform/FileAccess.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Support/GameImage.h"
#include "Support/Run_Unzip.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

LoadSaveWhitelistEntry* LoadSaveReadWhitelist = nullptr;
LoadSaveWhitelistEntry* LoadSaveSaveWhitelist = nullptr;

namespace {

constexpr size_t kPathCapacity = kLoadSavePathCapacity;

// ================================================== lexical reduction ===

bool IsSeparator(char c, bool backslashSeparates) { return c == '/' || (backslashSeparates && c == '\\'); }

// Appends the components of a path to the reduced path out[0..*length):
// empty and "." components go, ".." removes the component before it (at
// the root it stays at the root). A game-given name may be written with
// either separator, and its ".." must be reduced whichever it uses, before
// anything checks where the path lies; the folders the runner itself holds
// are taken as they are. False when the result would not fit in capacity
// bytes with its terminator.
bool AppendComponents(const char* path, bool backslashSeparates, char* out, size_t* length, size_t capacity)
{
    while (*path != 0) {
        while (IsSeparator(*path, backslashSeparates)) ++path;
        const char* start = path;
        while (*path != 0 && !IsSeparator(*path, backslashSeparates)) ++path;
        size_t n = size_t(path - start);
        if (n == 0 || (n == 1 && start[0] == '.')) continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            while (*length > 0 && out[*length - 1] != '/') --*length;
            if (*length > 0) --*length;
            continue;
        }
        if (*length + 1 + n >= capacity) return false;
        out[(*length)++] = '/';
        memcpy(out + *length, start, n);
        *length += n;
    }
    return true;
}

// The home folder for a leading "~": $HOME, else the password database's.
const char* HomeFolder()
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

// The reduced absolute path of `name` taken relative to the absolute folder
// `base`, into out (capacity bytes); "/" for the root. `backslashSeparates`
// says whether the name is a game's (either separator) or a file system
// path as given (a "\" is part of a file name).
bool ReducePath(const char* name, const char* base, bool backslashSeparates, char* out, size_t capacity)
{
    size_t length = 0;
    const bool home = name[0] == '~' && (name[1] == 0 || IsSeparator(name[1], backslashSeparates));
    if (home) {
        if (!AppendComponents(HomeFolder(), false, out, &length, capacity)) return false;
        ++name;
    } else if (!IsSeparator(name[0], backslashSeparates) &&
               !AppendComponents(base, false, out, &length, capacity)) {
        return false;
    }
    if (!AppendComponents(name, backslashSeparates, out, &length, capacity)) return false;
    if (length == 0) out[length++] = '/';
    out[length] = 0;
    return true;
}

// ============================================================ folders ===

// A folder text in out, made absolute against the current folder, reduced
// and ending in "/"; false when it cannot be had.
bool CurrentFolder(char* out)
{
    if (getcwd(out, kPathCapacity - 1) == nullptr) return false;
    const size_t length = strlen(out);
    if (length == 0 || out[length - 1] != '/') {
        out[length] = '/';
        out[length + 1] = 0;
    }
    return true;
}

bool FolderOf(const char* folder, char* out)
{
    char current[kPathCapacity];
    if (folder[0] != '/' && !CurrentFolder(current)) return false;
    if (!ReducePath(folder, current, false, out, kPathCapacity - 1)) return false;
    const size_t length = strlen(out);
    if (out[length - 1] != '/') {
        out[length] = '/';
        out[length + 1] = 0;
    }
    return true;
}

// W: the data file's folder as the loader read it (a relative one taken
// from the current folder), else the program folder.
bool WorkingFolder(char* out)
{
    const char* folder = LoadSave_GetWorkingDirectory();
    if (folder != nullptr && folder[0] != 0 && FolderOf(folder, out)) return true;
    const char* program = Platform_GetGameDirectory();
    if (strlen(program) >= kPathCapacity) return false;
    strcpy(out, program);
    return true;
}

// ============================================================ mapping ===

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// out = folder followed by tail; false when that does not fit. tail may
// lie inside out.
bool Join(char* out, const char* folder, const char* tail)
{
    size_t folderLength = strlen(folder);
    size_t tailLength = strlen(tail);
    if (folderLength + tailLength >= kPathCapacity) return false;
    memmove(out + folderLength, tail, tailLength + 1);
    memcpy(out, folder, folderLength);
    return true;
}

// The game's files are stored lower-case with "_" for a blank.
void Lower(char* from)
{
    for (char* c = from; *c != 0; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
        else if (*c == ' ') *c = '_';
    }
}

bool Standardise(const char* name, char* out)
{
    char working[kPathCapacity];
    return WorkingFolder(working) && ReducePath(name, working, true, out, kPathCapacity);
}

// When both W and D hold the path, the inner one decides: the save area
// lies inside the game folder while no data file is known (W is then
// "/"), and a downloaded game's folder lies inside the save area.
bool MapSavePath(const char* name, char* out)
{
    const char* saveFolder = Platform_GetSaveDirectory();
    char working[kPathCapacity];
    if (saveFolder[0] == 0 || !WorkingFolder(working) || !ReducePath(name, working, true, out, kPathCapacity))
        return false;
    const bool saveIsInner = StartsWith(out, saveFolder) && strlen(saveFolder) > strlen(working);
    if (StartsWith(out, working) && !saveIsInner) return Join(out, saveFolder, out + strlen(working));
    return StartsWith(out, saveFolder) || LoadSave_IsWhitelisted(LoadSaveSaveWhitelist, out);
}

// Where a read may look: the game's folders, the save area and what the
// user chose.
bool LiesInReadPlace(const char* path, const char* program, const char* working)
{
    const char* saveFolder = Platform_GetSaveDirectory();
    return StartsWith(path, program) || StartsWith(path, working) ||
           (saveFolder[0] != 0 && StartsWith(path, saveFolder)) ||
           LoadSave_IsWhitelisted(LoadSaveReadWhitelist, path) || LoadSave_IsWhitelisted(LoadSaveSaveWhitelist, path);
}

// A runner started from a shell inside the game folder (C above P) reads
// names below C where they are; one started elsewhere reads a path below C
// at the same place below P. The rule waits for a known program folder:
// with P "/" every path below C would land at the root.
bool MapBundlePath(const char* name, char* out)
{
    const char* program = Platform_GetGameDirectory();
    char working[kPathCapacity];
    char current[kPathCapacity];
    if (!WorkingFolder(working) || !ReducePath(name, working, true, out, kPathCapacity)) return false;
    const size_t programLength = strlen(program);
    if (strcmp(program, "/") != 0 && CurrentFolder(current) && strcmp(current, "/") != 0 && StartsWith(out, current)) {
        if (!StartsWith(program, current)) {
            if (!Join(out, program, out + strlen(current))) return false;
            Lower(out + programLength);
        } else if (StartsWith(out, program)) {
            Lower(out + programLength);
        }
    } else if (StartsWith(out, working)) {
        if (!Join(out, program, out + strlen(working))) return false;
        Lower(out + programLength);
    } else if (!LoadSave_IsWhitelisted(LoadSaveReadWhitelist, out)) {
        return false;
    }
    return LiesInReadPlace(out, program, working);
}

bool PathExists(const char* path)
{
    struct stat info;
    return path[0] != 0 && stat(path, &info) == 0;
}

// A name read as given, when it exists and lies where reads may look: its
// reduced absolute path in out.
bool GivenPlace(const char* name, char* out)
{
    char current[kPathCapacity];
    char working[kPathCapacity];
    if (name[0] != '/' && !CurrentFolder(current)) return false;
    if (!ReducePath(name, current, false, out, kPathCapacity) || !WorkingFolder(working)) return false;
    return PathExists(out) && LiesInReadPlace(out, Platform_GetGameDirectory(), working);
}

// ================================================ inside the save area ===
//
// A path below the save folder is reached from a descriptor of that folder,
// never by its text alone: a symbolic link planted in the save area cannot
// lead a write, a removal or a read out of it. With openat2 the kernel
// resolves the path beneath the folder (links that stay inside are
// followed); without it every component is opened in turn, following no
// link at all.

// Whether openat2 is used: -1 not yet known, 0 no (the kernel lacks it, or
// a test asked for the walk), 1 yes.
std::atomic<int> OpenAt2Usable{-1};

// Keeps errno across the close of a descriptor.
void CloseKeepingErrno(int descriptor)
{
    const int error = errno;
    if (descriptor >= 0) close(descriptor);
    errno = error;
}

// The part of an absolute path below the save folder (no leading "/"; ""
// for the folder itself); null when it does not lie there.
const char* BelowSaveFolder(const char* path)
{
    const char* save = Platform_GetSaveDirectory();
    const size_t length = strlen(save);
    if (path == nullptr || length < 2 || save[length - 1] != '/') return nullptr;
    if (strncmp(path, save, length) == 0) return path + length;
    if (strncmp(path, save, length - 1) == 0 && path[length - 1] == 0) return path + length - 1;
    return nullptr;
}

int OpenSaveRoot() { return open(Platform_GetSaveDirectory(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// Opens `relative` below the folder descriptor, one component at a time,
// following no link; a ".." component is refused.
int WalkBeneath(int root, const char* relative, int flags, mode_t mode)
{
    int folder = fcntl(root, F_DUPFD_CLOEXEC, 0);
    const char* part = relative;
    while (folder >= 0) {
        while (*part == '/') ++part;
        const size_t length = strcspn(part, "/");
        const char* next = part + length;
        while (*next == '/') ++next;
        const std::string name = length == 0 ? std::string(".") : std::string(part, length);
        if (name == "..") {
            close(folder);
            errno = EXDEV;
            return -1;
        }
        if (*next == 0) {
            const int opened = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            CloseKeepingErrno(folder);
            return opened;
        }
        const int child = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        CloseKeepingErrno(folder);
        folder = child;
        part = next;
    }
    return -1;
}

// Opens `relative` below the folder descriptor without leaving it.
int OpenBeneath(int root, const char* relative, int flags, mode_t mode)
{
    if (relative[0] == 0) relative = ".";
    if (OpenAt2Usable.load() != 0) {
        open_how how = {};
        how.flags = uint64_t(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long opened = syscall(SYS_openat2, root, relative, &how, sizeof how);
        if (opened >= 0 || (errno != ENOSYS && errno != EPERM)) {
            OpenAt2Usable = 1;
            return int(opened);
        }
        // No openat2 here (or a filter forbids it): the walk from now on.
        OpenAt2Usable = 0;
    }
    return WalkBeneath(root, relative, flags, mode);
}

// Opens the save-area path `below` (relative to the save folder).
int OpenInSaveArea(const char* below, int flags, mode_t mode)
{
    const int root = OpenSaveRoot();
    if (root < 0) return -1;
    const int opened = OpenBeneath(root, below, flags, mode);
    CloseKeepingErrno(root);
    return opened;
}

// The folder holding the save-area path `below`, as a descriptor, and the
// path's last component in *leaf; -1 for the save folder itself, or when
// the folder cannot be reached without leaving the save area.
int OpenSaveParent(const char* below, std::string* leaf)
{
    std::string relative = below;
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    const size_t slash = relative.rfind('/');
    *leaf = relative.substr(slash == std::string::npos ? 0 : slash + 1);
    if (leaf->empty() || *leaf == "." || *leaf == "..") {
        errno = EINVAL;
        return -1;
    }
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    return OpenInSaveArea(folder.c_str(), O_PATH | O_DIRECTORY, 0);
}

// Makes the save-area folder `below` and its missing parents, one component
// at a time from the save folder (made first when missing), following no
// link; true when it is a folder afterwards.
bool MakeSaveFolders(const char* below)
{
    int folder = OpenSaveRoot();
    if (folder < 0 && errno == ENOENT) {
        // The save area itself is made on first use, by its own text.
        char saveFolder[kPathCapacity];
        snprintf(saveFolder, sizeof saveFolder, "%s", Platform_GetSaveDirectory());
        if (File_CreateDirectoryTree(saveFolder)) folder = OpenSaveRoot();
    }
    const char* part = below;
    while (folder >= 0) {
        while (*part == '/') ++part;
        if (*part == 0) {
            close(folder);
            return true;
        }
        const size_t length = strcspn(part, "/");
        const std::string name(part, length);
        part += length;
        if (name == "." ) continue;
        if (name == "..") break;
        if (mkdirat(folder, name.c_str(), 0775) != 0 && errno != EEXIST) break;
        const int child = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        CloseKeepingErrno(folder);
        folder = child;
    }
    CloseKeepingErrno(folder);
    return false;
}

// Folders deeper than this are not walked when a tree is removed.
constexpr int kMaxTreeDepth = 256;

// Removes `name` in the folder descriptor, and everything inside it when it
// is a folder; a link is removed, never followed. True when it is gone.
bool RemoveTreeAt(int parent, const char* name, int depth)
{
    struct stat info;
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return unlinkat(parent, name, 0) == 0;
    if (depth >= kMaxTreeDepth) return false;
    const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    DIR* folder = fdopendir(descriptor);
    if (folder == nullptr) {
        close(descriptor);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    bool removed = true;
    for (const std::string& child : names) removed = RemoveTreeAt(dirfd(folder), child.c_str(), depth + 1) && removed;
    closedir(folder);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

// ======================================================== whole files ===

void ReportOpenFailure(const char* path, int error)
{
    ErrorConsole->Output("_ReadFile : %.1024s : %s\n", path, strerror(error));
    DebugConsole->Output("filename is %s\n", path);
}

// Reads the whole open file into a new block; see _ReadFile. The length is
// the one the open file has now, and the bytes are read straight into the
// block: a whole-file read needs no stream buffer and no seeks.
uint8_t* ReadDescriptor(int descriptor, const char* path, int32_t* length)
{
    struct stat info;
    const int64_t end = fstat(descriptor, &info) == 0 ? int64_t(info.st_size) : -1;
    if (end < 0 || end > INT32_MAX) {
        ErrorConsole->Output("_ReadFile : %.1024s : cannot take its length\n", path);
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(end > 0 ? uint64_t(end) : 1, __FILE__, __LINE__, true));
    size_t done = 0;
    while (bytes != nullptr && done < size_t(end)) {
        const ssize_t n = read(descriptor, bytes + done, size_t(end) - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // A file that shrank under us is a failed read: a block of zeros handed
    // out as the file's contents would be taken for real data.
    if (bytes != nullptr && done < size_t(end)) {
        ErrorConsole->Output("_ReadFile : %.1024s : read underflow detected (%zu of %lld bytes)\n", path, done,
                             static_cast<long long>(end));
        MemoryManager_Free(bytes);
        return nullptr;
    }
    if (bytes != nullptr && length != nullptr) *length = int32_t(end);
    return bytes;
}

// Writes the whole block to the descriptor, resuming after interruptions.
bool WriteAll(int descriptor, const uint8_t* bytes, int64_t length)
{
    while (length > 0) {
        const size_t chunk = length > (int64_t(1) << 30) ? size_t(1) << 30 : size_t(length);
        const ssize_t written = write(descriptor, bytes, chunk);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= written;
    }
    return true;
}

// A fresh file in the folder of `path` for the new contents, its path in
// tempPath and its name alone in *tempName; the name is short, so any file
// name that fits the folder has a temporary one that fits too. With a
// folder descriptor (not -1) the file is made in that folder.
int OpenTemporary(const char* path, char* tempPath, int folder, const char** tempName)
{
    static std::atomic<uint32_t> serial{0};
    const char* slash = strrchr(path, '/');
    const int folderLength = slash != nullptr ? int(slash - path) + 1 : 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int n = snprintf(tempPath, kPathCapacity + 32, "%.*s.save-%d-%u.tmp", folderLength, path, int(getpid()),
                               serial++);
        if (n < 0 || n >= int(kPathCapacity + 32)) return -1;
        *tempName = tempPath + folderLength;
        const int descriptor = folder >= 0 ? openat(folder, *tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)
                                           : open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

bool WriteFailed(const char* path, const char* what, int error)
{
    ErrorConsole->Output("_WriteFile : %.1024s : %s: %s\n", path, what, strerror(error));
    return false;
}

}  // namespace

// ============================================================= mapping ===

bool LoadSave_StandardisePath(const char* name, char* destination, int32_t size)
{
    if (destination == nullptr || size <= 0) return false;
    char path[kPathCapacity];
    if (name != nullptr && Standardise(name, path) && strlen(path) < size_t(size)) {
        strcpy(destination, path);
        return true;
    }
    destination[0] = 0;
    return false;
}

void LoadSave_MapSavePath(char* destination, const char* name)
{
    if (name == nullptr || !MapSavePath(name, destination)) destination[0] = 0;
}

void LoadSave_MapBundlePath(char* destination, const char* name)
{
    if (name == nullptr || !MapBundlePath(name, destination)) destination[0] = 0;
}

// ========================================================== whitelists ===

bool LoadSave_IsUnderWhitelistedFolder(const LoadSaveWhitelistEntry* list, const char* path)
{
    for (const LoadSaveWhitelistEntry* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->isFolder == 0) continue;
        const size_t length = strlen(entry->text);
        if (length == 0 || strncmp(path, entry->text, length) != 0) continue;
        // Whole components: a folder "/a/b" holds "/a/b/c", not "/a/bc".
        if (entry->text[length - 1] == '/' || path[length] == '/' || path[length] == 0) return true;
    }
    return false;
}

bool LoadSave_IsWhitelisted(const LoadSaveWhitelistEntry* list, const char* path)
{
    if (path == nullptr || path[0] == 0) return false;
    for (const LoadSaveWhitelistEntry* entry = list; entry != nullptr; entry = entry->next)
        if (entry->isFolder == 0 && strcmp(path, entry->text) == 0) return true;
    return LoadSave_IsUnderWhitelistedFolder(list, path);
}

bool LoadSave_AddToWhitelist(LoadSaveWhitelistEntry** list, const char* path, bool isFolder)
{
    char standard[kPathCapacity];
    if (list == nullptr || !LoadSave_StandardisePath(path, standard, int32_t(sizeof standard))) return false;
    auto* entry = static_cast<LoadSaveWhitelistEntry*>(
        MemoryManager_Alloc(sizeof(LoadSaveWhitelistEntry), __FILE__, __LINE__, true));
    char* text = String_Duplicate(standard);
    if (entry == nullptr || text == nullptr) {
        MemoryManager_Free(entry);
        MemoryManager_Free(text);
        return false;
    }
    *entry = {*list, text, isFolder ? 1 : 0};
    *list = entry;
    return true;
}

void LoadSave_ResetWhitelists()
{
    for (LoadSaveWhitelistEntry** list : {&LoadSaveReadWhitelist, &LoadSaveSaveWhitelist}) {
        while (*list != nullptr) {
            LoadSaveWhitelistEntry* entry = *list;
            *list = entry->next;
            MemoryManager_Free(entry->text);
            MemoryManager_Free(entry);
        }
    }
}

// ========================================================= whole files ===

// Opened without blocking (a FIFO or a device put in a file's place cannot
// hold the frame) and without following a last link, then judged by what
// was opened: nothing is checked before the open that could change after
// it.
uint8_t* _ReadFile(const char* path, int32_t* length)
{
    if (path == nullptr || path[0] == 0) {
        ReportOpenFailure("", ENOENT);
        return nullptr;
    }
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW;
    const char* below = BelowSaveFolder(path);
    const int descriptor = below != nullptr ? OpenInSaveArea(below, kFlags, 0) : open(path, kFlags | O_CLOEXEC);
    if (descriptor < 0) {
        ReportOpenFailure(path, errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        ErrorConsole->Output("_ReadFile : %.1024s : not a file\n", path);
        DebugConsole->Output("filename is %s\n", path);
        return nullptr;
    }
    uint8_t* bytes = ReadDescriptor(descriptor, path, length);
    close(descriptor);
    return bytes;
}

// A path below the save folder is written from a descriptor of its folder
// reached beneath the save folder, and the new file renamed over the old
// name there: a link in the way is replaced, never followed.
bool _WriteFile(const char* path, const void* bytes, int64_t length)
{
    if (path == nullptr || path[0] == 0) return WriteFailed("", "no place to write", ENOENT);
    if (length < 0 || (length > 0 && bytes == nullptr)) return WriteFailed(path, "no bytes to write", EINVAL);
    const char* below = BelowSaveFolder(path);
    std::string leaf;
    const int folder = below != nullptr ? OpenSaveParent(below, &leaf) : -1;
    if (below != nullptr && folder < 0) return WriteFailed(path, "cannot reach its folder in the save area", errno);
    char tempPath[kPathCapacity + 32];
    const char* tempName = tempPath;
    const int descriptor = OpenTemporary(path, tempPath, folder, &tempName);
    if (descriptor < 0) {
        const int error = errno;
        CloseKeepingErrno(folder);
        return WriteFailed(path, "cannot create", error);
    }
    const bool written = WriteAll(descriptor, static_cast<const uint8_t*>(bytes), length);
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    const int closeError = errno;
    bool replaced = false;
    int error = written ? closeError : writeError;
    if (written && closed) {
        replaced = folder >= 0 ? renameat(folder, tempName, folder, leaf.c_str()) == 0 : rename(tempPath, path) == 0;
        error = errno;
    }
    if (!replaced) {
        if (folder >= 0) unlinkat(folder, tempName, 0);
        else unlink(tempPath);
    }
    if (folder >= 0) close(folder);
    if (!written || !closed) return WriteFailed(path, "cannot write", error);
    if (!replaced) return WriteFailed(path, "cannot replace", error);
    return true;
}

uint8_t* LoadSave_ReadFile(const char* name, int32_t* length)
{
    if (name == nullptr) return nullptr;
    char path[kPathCapacity];
    if (GivenPlace(name, path)) return _ReadFile(path, length);
    LoadSave_MapBundlePath(path, name);
    return _ReadFile(path, length);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* length)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    return _ReadFile(path, length);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* length)
{
    char path[kPathCapacity];
    LoadSave_MapBundlePath(path, name);
    return _ReadFile(path, length);
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t length)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    if (path[0] != 0 && !File_CreateParentDirectory(path))
        return WriteFailed(path, "cannot make its folder", errno);
    return _WriteFile(path, bytes, length);
}

bool LoadSave_SaveFileExists(const char* name)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    const char* below = BelowSaveFolder(path);
    if (below == nullptr) return PathExists(path);
    const int descriptor = OpenInSaveArea(below, O_PATH, 0);
    struct stat info;
    const bool exists = descriptor >= 0 && fstat(descriptor, &info) == 0 && !S_ISLNK(info.st_mode);
    if (descriptor >= 0) close(descriptor);
    return exists;
}

bool LoadSave_BundleFileExists(const char* name)
{
    char path[kPathCapacity];
    LoadSave_MapBundlePath(path, name);
    return PathExists(path);
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    const char* below = BelowSaveFolder(path);
    if (below == nullptr) return path[0] != 0 && remove(path) == 0;
    std::string leaf;
    const int folder = OpenSaveParent(below, &leaf);
    if (folder < 0) return false;
    const bool removed = unlinkat(folder, leaf.c_str(), 0) == 0 ||
                         ((errno == EISDIR || errno == EPERM) && unlinkat(folder, leaf.c_str(), AT_REMOVEDIR) == 0);
    close(folder);
    return removed;
}

bool LoadSave_CreateSaveFolder(const char* name)
{
    char path[kPathCapacity];
    LoadSave_MapSavePath(path, name);
    const char* below = BelowSaveFolder(path);
    if (below != nullptr) return MakeSaveFolders(below);
    return path[0] != 0 && File_CreateDirectoryTree(path);
}

bool LoadSave_RenameSaveFile(const char* from, const char* to)
{
    char source[kPathCapacity];
    char destination[kPathCapacity];
    LoadSave_MapSavePath(source, from);
    LoadSave_MapSavePath(destination, to);
    if (source[0] == 0 || destination[0] == 0) return false;
    const char* sourceBelow = BelowSaveFolder(source);
    const char* destinationBelow = BelowSaveFolder(destination);
    if (sourceBelow == nullptr && destinationBelow == nullptr) return rename(source, destination) == 0;
    // One end in the save area and one outside it (a path the user chose):
    // the end outside is reached by its text, as the user named it.
    std::string sourceLeaf = source;
    std::string destinationLeaf = destination;
    const int sourceFolder = sourceBelow != nullptr ? OpenSaveParent(sourceBelow, &sourceLeaf) : AT_FDCWD;
    const int destinationFolder =
        destinationBelow != nullptr ? OpenSaveParent(destinationBelow, &destinationLeaf) : AT_FDCWD;
    const bool renamed = sourceFolder != -1 && destinationFolder != -1 &&
                         renameat(sourceFolder, sourceLeaf.c_str(), destinationFolder, destinationLeaf.c_str()) == 0;
    if (sourceFolder >= 0) close(sourceFolder);
    if (destinationFolder >= 0) close(destinationFolder);
    return renamed;
}

bool LoadSave_RemoveSaveTree(const char* path)
{
    const char* below = BelowSaveFolder(path);
    if (below == nullptr) return false;
    std::string leaf;
    const int folder = OpenSaveParent(below, &leaf);
    if (folder < 0) return false;
    const bool removed = RemoveTreeAt(folder, leaf.c_str(), 0);
    close(folder);
    return removed;
}

int LoadSave_OpenFolder(const char* path)
{
    if (path == nullptr || path[0] == 0) return -1;
    const char* below = BelowSaveFolder(path);
    if (below != nullptr) return OpenInSaveArea(below, O_RDONLY | O_DIRECTORY, 0);
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FILE* LoadSave_OpenStream(const char* path, const char* mode)
{
    if (path == nullptr || path[0] == 0 || mode == nullptr) return nullptr;
    const char* below = BelowSaveFolder(path);
    if (below == nullptr) return fopen(path, mode);
    const bool update = strchr(mode, '+') != nullptr;
    int flags = update ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w') flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    else if (mode[0] == 'a') flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    const int descriptor = OpenInSaveArea(below, flags | O_NOFOLLOW, 0666);
    if (descriptor < 0) return nullptr;
    FILE* stream = fdopen(descriptor, mode);
    if (stream == nullptr) close(descriptor);
    return stream;
}

void LoadSave_UseOpenAt2(bool use) { OpenAt2Usable = use ? -1 : 0; }

bool File_CreateParentDirectory(const char* path)
{
    if (path == nullptr) return false;
    const char* cut = strrchr(path, '\\');
    if (cut == nullptr) cut = strrchr(path, '/');
    if (cut == nullptr) return true;
    if (cut == path) return true;
    const size_t length = size_t(cut - path);
    const char* below = BelowSaveFolder(path);
    if (below != nullptr && strchr(path, '\\') == nullptr) {
        const std::string folder = below < cut ? std::string(below, size_t(cut - below)) : std::string();
        return MakeSaveFolders(folder.c_str());
    }
    char* folder = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (folder == nullptr) return false;
    memcpy(folder, path, length);
    folder[length] = 0;
    const bool made = File_CreateDirectoryTree(folder);
    MemoryManager_Free(folder);
    return made;
}

char* LoadSave_GetCurrentDirectory()
{
    char current[PATH_MAX];
    return getcwd(current, sizeof current) != nullptr ? String_Duplicate(current) : nullptr;
}

void LoadSave_Init()
{
    static const SFileAccess kAccess = {LoadSave_SaveFileExists, LoadSave_BundleFileExists, LoadSave_ReadSaveFile,
                                        LoadSave_ReadBundleFile};
    Support_InstallFileAccess(&kAccess);
}

// =================================================== platform routines ===

int32_t LoadSave_ExpandZip(const char* folder, const char* zipPath, char* names, int32_t nameStride,
                           int32_t nameCount)
{
    return Run_Unzip(zipPath, folder, nameCount, nameStride, names);
}

void LoadSave_ReadOptions(IniFile*) {}

// ===================================================== working folder ===

namespace {

// The directory of the game data file; null until computed.
char* s_workingDirectory = nullptr;

} // namespace

void LoadSave_InitWorkingDirectory()
{
    if (s_workingDirectory != nullptr) return;
    const char* path = Runner_GameFilePath != nullptr ? Runner_GameFilePath : "";
    const char* separator = strrchr(path, '/');
    if (separator == nullptr) separator = strrchr(path, '\\');
    const size_t length = separator != nullptr && separator > path ? size_t(separator - path) + 1 : 0;
    s_workingDirectory = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (s_workingDirectory == nullptr || length == 0) return;
    memcpy(s_workingDirectory, path, length);
    const char* rule = "#########################################################################";
    SilentConsole->Output("%s\n", rule);
    SilentConsole->Output("####!!!!$$$$$$ pwd - %s\n", s_workingDirectory);
    SilentConsole->Output("%s\n", rule);
}

const char* LoadSave_GetWorkingDirectory() { return s_workingDirectory; }

void LoadSave_FreeWorkingDirectory()
{
    MemoryManager_Free(s_workingDirectory);
    s_workingDirectory = nullptr;
}
