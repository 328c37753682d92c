/*
 * Checks an address or path and starts the desktop's handler on it as a child process.
 * Platform_OpenURL sorts its text into a file in one of two permitted folders or a web address;
 * both routes end in StartHandler, which records the child's process id. Ended children have to be
 * collected, which happens at the next start or through HostWorkspace_ReapHandlers.
 */
#include "Host/Workspace.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Console.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"

extern char** environ;

namespace {

constexpr const char* kHandler = "xdg-open";

// Handlers started and not yet collected.
std::vector<pid_t> s_handlers;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    // A text shorter than the prefix differs at its terminator, so it never matches and the caller
    // may index just past the prefix.
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool StartHandler(const char* argument)
{
    // Collecting without waiting at each start keeps ended children from piling up as zombies.
    HostWorkspace_ReapHandlers(false);
    char* argv[] = {const_cast<char*>(kHandler), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, kHandler, nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, so the message is made from that and not from
    // errno.
    if (error != 0) {
        ErrorConsole->Output("Cannot start %s for %s: %s\n", kHandler, argument, strerror(error));
        return false;
    }
    s_handlers.push_back(pid);
    return true;
}

std::string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    // Empty when the path cannot be resolved, for example because it does not exist. A resolved
    // path is absolute, without links or ".." parts, which the prefix comparison below relies on.
    return realpath(path, resolved) != nullptr ? resolved : "";
}

}  // namespace

bool HostWorkspace_IsWebAddress(const char* url)
{
    if (url == nullptr) return false;
    for (const char* scheme : {"http://", "https://"})
        if (StartsWithNoCase(url, scheme) && url[strlen(scheme)] != '\0') return true;
    return false;
}

bool HostWorkspace_IsFileInside(const char* path, const char* folder)
{
    if (path == nullptr || folder == nullptr || path[0] == '\0' || folder[0] == '\0') return false;
    const std::string file = RealPath(path);
    const std::string inside = RealPath(folder);
    struct stat info;
    if (file.empty() || inside.empty() || inside == "/" || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The slash test stops a sibling with the same beginning: for the folder /data/save,
    // /data/save2/a matches the first ten characters but has "2" where the slash must be.
    return file.size() > inside.size() && file.compare(0, inside.size(), inside) == 0 && file[inside.size()] == '/';
}

bool HostWorkspace_OpenURL(const char* url)
{
    if (!HostWorkspace_IsWebAddress(url)) {
        ErrorConsole->Output("Not opened: %s is not an http or https address\n", url != nullptr ? url : "");
        return false;
    }
    return StartHandler(url);
}

bool HostWorkspace_OpenFile(const char* path)
{
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        ErrorConsole->Output("Not opened: %s is not a file\n", path != nullptr ? path : "");
        return false;
    }
    return StartHandler(path);
}

void HostWorkspace_ReapHandlers(bool wait)
{
    for (size_t i = 0; i < s_handlers.size();) {
        pid_t ended;
        do {
            ended = waitpid(s_handlers[i], nullptr, wait ? 0 : WNOHANG);
        } while (ended < 0 && errno == EINTR);
        // Only a call with WNOHANG answers 0, for a child still running. An ended child, or an id
        // that can no longer be waited for, is erased; the index then stays, because the next
        // entry has moved into its place.
        if (ended == 0) {
            ++i;
        } else {
            s_handlers.erase(s_handlers.begin() + std::ptrdiff_t(i));
        }
    }
}

// The platform layer's URL opening: a web address, or a file the save-area
// mapping has placed in the save area or the game folder, given as its path
// or as "file:" and its path (url_open writes "file:/" before an absolute
// path, so the path may start with "//").
bool Platform_OpenURL(const char* url)
{
    const char* path = url;
    if (path != nullptr && strncmp(path, "file:", 5) == 0)
        for (path += 5; path[0] == '/' && path[1] == '/';) ++path;
    if (path != nullptr && path[0] == '/' &&
        (HostWorkspace_IsFileInside(path, Platform_GetSaveDirectory()) ||
         HostWorkspace_IsFileInside(path, Platform_GetGameDirectory())))
        return HostWorkspace_OpenFile(path);
    // The text goes on unchanged, so a file outside both folders is refused there as not being a
    // web address.
    return HostWorkspace_OpenURL(url);
}
