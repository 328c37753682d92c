/*
 * Routes game file lookups through one installed table of callbacks, trying the save area before
 * the read-only folder and treating a missing callback as finding nothing.
 */
#include "Platform/FileAccess.h"

namespace {

SFileAccess s_access = {};

}  // namespace

void Support_InstallFileAccess(const SFileAccess* access) { s_access = access != nullptr ? *access : SFileAccess{}; }

bool Support_GameFileExists(const char* name)
{
    if (name == nullptr) return false;
    return (s_access.saveFileExists != nullptr && s_access.saveFileExists(name)) ||
           (s_access.bundleFileExists != nullptr && s_access.bundleFileExists(name));
}

uint8_t* Support_ReadGameFile(const char* name, int32_t* length)
{
    if (name == nullptr) return nullptr;
    // A save file that exists but cannot be read answers null; the read-only folder is not tried.
    if (s_access.saveFileExists != nullptr && s_access.readSaveFile != nullptr && s_access.saveFileExists(name))
        return s_access.readSaveFile(name, length);
    if (s_access.readBundleFile != nullptr) return s_access.readBundleFile(name, length);
    return nullptr;
}
