// The workspace: opening web addresses and files with the desktop's own
// handler, xdg-open. It is started with posix_spawnp, the address or path
// as its one argument, never through a shell, so no character of the
// address is ever read as a command. The handler runs on its own; nothing
// waits for it.
//
// Main thread only.
#pragma once

// Whether the address opens in a browser: "http://" or "https://" (the
// scheme in any case) followed by at least one character.
bool HostWorkspace_IsWebAddress(const char* url);

// Whether `path` names an existing file (links followed) whose real path
// lies inside the real path of `folder`. Null or empty texts, and the root
// folder, hold nothing.
bool HostWorkspace_IsFileInside(const char* path, const char* folder);

// Starts xdg-open on a web address; anything else is refused on the error
// console. True when the handler was started.
bool HostWorkspace_OpenURL(const char* url);

// Starts xdg-open on an existing file. True when the handler was started.
bool HostWorkspace_OpenFile(const char* path);

// Collects handlers that have ended; with `wait`, waits for every one
// started so far to end first (tests).
void HostWorkspace_ReapHandlers(bool wait);
